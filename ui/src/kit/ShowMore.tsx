import { useEffect, useLayoutEffect, useRef, useState } from "react";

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
 * How many items of a list the first drawing holds: those the window shows below `top` (where the
 * list begins, 0 when unknown), at least one, items at least `itemPx` pixels tall; once that
 * drawing is on screen (`frames` frames later, see useFirstDrawn), every one (Infinity).
 * The count starts once the list is `ready` (its items are in).
 * In the window's script interpreter the items below the fold would hold up the first drawing by
 * hundreds of milliseconds; they follow it a moment later instead.
 */
export function useFirstScreen(itemPx: number, ready = true, top = 0, frames = 2): number {
  const room = useFirstRoom(ready, top, 1, frames);
  return room === Infinity ? Infinity : Math.ceil(room / itemPx);
}

/**
 * The height the first drawing of a list that begins `top` pixels below the window's top has to
 * fill: the rest of the window, at least one item's worth (`least`) so that a list below the fold
 * still draws its first items; Infinity once that drawing is on screen.
 */
export function useFirstRoom(ready = true, top = 0, least = 1, frames = 2): number {
  return useFirstDrawn(ready, frames) ? Infinity : Math.max(least, window.innerHeight - top);
}

/** How many items, of the least heights `heights(i)` each, fill `room` pixels; all of them for Infinity. */
export function count_filling(room: number, total: number, heights: (i: number) => number): number {
  if (room === Infinity) return total;
  let filled = 0;
  let n = 0;
  while (n < total && filled < room) filled += heights(n++);
  return n;
}

/**
 * Where a list will begin, read while `waiting` for its items: `ref` goes on the element that
 * holds its place meanwhile (a loading line, the empty panel), whose top in the window is read
 * after each drawing. 0 until read.
 */
export function useWaitingTop<T extends HTMLElement>(waiting: boolean): { ref: React.RefObject<T | null>; top: number } {
  const ref = useRef<T | null>(null);
  // Kept out of state: only the drawing that brings the items reads it, and the waiting one is
  // not drawn again for it.
  const top = useRef(0);
  useLayoutEffect(() => {
    if (waiting && ref.current) top.current = Math.max(0, ref.current.getBoundingClientRect().top);
  });
  return { ref, top: top.current };
}

/**
 * Whether the first drawing is on screen: false until `frames` frames after `ready` (two: the
 * first drawing is painted, then the rest is drawn), then true for good. Lists side by side wait
 * a frame more each, so that their rests come one at a time rather than in one long stop.
 */
export function useFirstDrawn(ready = true, frames = 2): boolean {
  const [whole, setWhole] = useState(false);
  useEffect(() => {
    if (whole || !ready) return;
    let frame = 0;
    let timer = 0;
    let left = frames;
    const tick = () => {
      if (--left > 0) frame = requestAnimationFrame(tick);
      else timer = window.setTimeout(() => setWhole(true), 0);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [whole, ready, frames]);
  return whole;
}
