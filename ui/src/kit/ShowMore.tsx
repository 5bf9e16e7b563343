import { useEffect, useState } from "react";

/**
 * How many items of a long list are drawn: `step` at first and `step` more at each press, back to
 * `step` when `reset` changes (another filter, another board). The window runs the page's scripts
 * in an interpreter, where thousands of rows take seconds to draw.
 */
export function useShown(step: number, reset: string): { count: number; more: () => void } {
  const [state, setState] = useState({ reset, count: step });
  if (state.reset !== reset) setState({ reset, count: step });
  const count = state.reset === reset ? state.count : step;
  return { count, more: () => setState({ reset, count: count + step }) };
}

/** The press that draws the next `step` items of a list, while some are not drawn. */
export function ShowMore({ shown, total, step, onMore }: { shown: number; total: number; step: number; onMore: () => void }) {
  if (shown >= total) return null;
  const rest = total - shown;
  return (
    <button
      type="button"
      onClick={onMore}
      className="w-full rounded-md border border-dashed border-line-strong px-3 py-2 text-[13px] text-link hover:bg-hover"
      data-show-more=""
    >
      Mostrar mais {Math.min(step, rest).toLocaleString("pt-BR")} (faltam {rest.toLocaleString("pt-BR")})
    </button>
  );
}

/**
 * How many items of a list the first drawing holds: those a screen of the window's height can
 * show, items at least `itemPx` pixels tall; once that drawing is on screen, every one (Infinity).
 * The count starts once the list is `ready` (its items are in).
 * In the window's script interpreter the items below the fold would hold up the first drawing by
 * hundreds of milliseconds; they follow it a moment later instead.
 */
export function useFirstScreen(itemPx: number, ready = true): number {
  return useFirstDrawn(ready) ? Infinity : Math.ceil(window.innerHeight / itemPx);
}

/** Whether the first drawing is on screen: false until two frames after `ready`, then true for good. */
export function useFirstDrawn(ready = true): boolean {
  const [whole, setWhole] = useState(false);
  useEffect(() => {
    if (whole || !ready) return;
    let frame = 0;
    let timer = 0;
    // Two frames: the first drawing is painted, then the rest is drawn.
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        timer = window.setTimeout(() => setWhole(true), 0);
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [whole, ready]);
  return whole;
}
