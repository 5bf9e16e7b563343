import { type RefObject, useEffect } from "react";

/**
 * While `on`, the next click or key press outside `area` calls `clear`: a message about one try
 * (a picker that cannot open here) is stale once the user has gone on to something else.
 */
export function useClearedElsewhere(on: boolean, area: RefObject<HTMLElement | null>, clear: () => void): void {
  useEffect(() => {
    if (!on) return;
    const acted = (e: Event) => {
      if (e.target instanceof Node && area.current?.contains(e.target)) return;
      clear();
    };
    document.addEventListener("pointerdown", acted, true);
    document.addEventListener("keydown", acted, true);
    return () => {
      document.removeEventListener("pointerdown", acted, true);
      document.removeEventListener("keydown", acted, true);
    };
  }, [on, area, clear]);
}
