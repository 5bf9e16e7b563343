// Keyboard focus that survives a dialog closing or a panel being drawn again.
import { useEffect, useState } from "react";

/** The element that should get focus back: the focused one, unless focus sits nowhere. */
function focused(): HTMLElement | null {
  const el = typeof document === "undefined" ? null : document.activeElement;
  return el instanceof HTMLElement && el !== document.body ? el : null;
}

/** Focus `el` once the page settles, unless something else took focus in the meantime.
 *  The target may still be disabled while the render that ends a busy state is pending, so this
 *  tries again on the next frames until the focus holds. */
export function focus_later(el: () => HTMLElement | null, frames = 30) {
  requestAnimationFrame(() => {
    const now = document.activeElement;
    if (now && now !== document.body && now.isConnected) return;
    const target = el();
    if (target?.isConnected && !target.matches(":disabled")) target.focus();
    if (document.activeElement === target || frames <= 1) return;
    focus_later(el, frames - 1);
  });
}

/** For dialogs and side panels: the control that opened them gets focus back when they go away.
 *  The opener is read while the first render runs, before a field of the dialog takes focus. */
export function useFocusReturn() {
  const [opener] = useState(focused);
  useEffect(
    () => () =>
      focus_later(() => {
        // Opened from inside a dialog that is gone since: back to where that dialog returned focus.
        const target = opener?.isConnected ? opener : last_return?.isConnected ? last_return : null;
        last_return = target;
        return target;
      }),
    [opener],
  );
}

let last_return: HTMLElement | null = null;

/** The button inside `root` whose text or label is `label`, for focusing a control drawn again. */
export function button_by_label(root: ParentNode | null, label: string): HTMLElement | null {
  if (!root || label === "") return null;
  for (const b of root.querySelectorAll<HTMLElement>("button")) {
    if (b.getAttribute("aria-label") === label || b.textContent?.trim() === label) return b;
  }
  return null;
}

/** The label of the focused button, to find it again after its panel is drawn anew. */
export function focused_label(): string {
  const el = focused();
  if (!el || el.tagName !== "BUTTON") return "";
  return el.getAttribute("aria-label") ?? el.textContent?.trim() ?? "";
}
