import { useState } from "react";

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
