// The one frame of every modal: the browser's own modal <dialog>, which puts it above the page
// and makes the page behind inert, with the keyboard held inside it.
import { type ReactNode, useLayoutEffect, useRef } from "react";
import { useFocusReturn } from "./focus";

const FOCUSABLE =
  "input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), a[href], [tabindex]:not([tabindex='-1'])";

type Open = { el: HTMLDialogElement; close: () => void };
/** The open modals, the newest last: Escape and Tab belong to the newest only. */
const open_modals: Open[] = [];

/** The modal that holds the keyboard now, if any: shortcuts of the frame wait while one is open. */
export function modal_top(): HTMLDialogElement | null {
  return open_modals.at(-1)?.el ?? null;
}

/** The controls Tab walks through inside the modal `root`, in order, leaving out those of a modal above it. */
export function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.closest("dialog") === root && !el.closest("[inert]") && laid_out(el));
}

// jsdom lays nothing out, so every control counts there.
const laid_out = (el: HTMLElement) => el.getClientRects().length > 0 || navigator.userAgent.includes("jsdom");

/**
 * Escape closes the newest modal only, before any other listener sees it (a side panel under the
 * modal stays open); Tab from its last control goes to its first and back. Listening on the
 * window in the capture phase also catches what arrives while the focus sits nowhere.
 */
function on_key(e: KeyboardEvent) {
  const top = open_modals.at(-1);
  if (!top) return;
  if (e.key === "Escape") {
    if (e.isComposing) return;
    e.preventDefault();
    e.stopPropagation();
    top.close();
    return;
  }
  if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
  const controls = focusables(top.el);
  const active = document.activeElement;
  if (controls.length === 0) {
    e.preventDefault();
    top.el.focus();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const inside = active instanceof HTMLElement && top.el.contains(active);
  if (!inside || (e.shiftKey ? active === first : active === last)) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }
}

function modal_push(m: Open) {
  if (open_modals.length === 0) window.addEventListener("keydown", on_key, true);
  open_modals.push(m);
  // A modal drawn inside this one opened first (children's effects run first): it stays above.
  for (const inner of open_modals.filter((o) => o !== m && m.el.contains(o.el))) {
    open_modals.splice(open_modals.indexOf(inner), 1);
    open_modals.push(inner);
    if (inner.el.open && typeof inner.el.showModal === "function") {
      inner.el.close();
      inner.el.showModal();
      focus_into(inner.el, null);
    }
  }
}

function modal_pop(m: Open) {
  const at = open_modals.indexOf(m);
  if (at >= 0) open_modals.splice(at, 1);
  if (open_modals.length === 0) window.removeEventListener("keydown", on_key, true);
}

/** Where the keyboard goes on opening: a field that took it already, else the first control after the header. */
function focus_into(el: HTMLElement, had: Element | null) {
  if (had instanceof HTMLElement && had !== el && el.contains(had) && !had.closest("[data-dialog-head]")) {
    had.focus();
    return;
  }
  const controls = focusables(el);
  const target = el.querySelector<HTMLElement>("[data-autofocus]") ?? controls.find((c) => !c.closest("[data-dialog-head]")) ?? controls[0] ?? el;
  target.focus();
}

/**
 * A modal: drawn in the browser's top layer, the page behind inert; the keyboard starts at its
 * first control (or a field marked `autoFocus`/`data-autofocus`), Tab stays inside, Escape calls
 * `onClose` (which decides whether it closes) and the focus goes back to the opener once it is
 * gone. `className` lays out the full-window layer that holds the card; `onBackdrop` is called
 * for a press on that layer outside the card.
 */
export function Modal({
  label,
  onClose,
  children,
  className,
  onBackdrop,
  role,
}: {
  label: string;
  onClose: () => void;
  children: ReactNode;
  className: string;
  onBackdrop?: () => void;
  role?: "alertdialog";
}) {
  useFocusReturn();
  const ref = useRef<HTMLDialogElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    // A field that React focused on mounting (autoFocus) keeps the keyboard: showModal moves it.
    const had = document.activeElement;
    if (!el.open) {
      if (typeof el.showModal === "function") el.showModal();
      else el.setAttribute("open", "");
    }
    focus_into(el, had);
    const entry: Open = { el, close: () => close.current() };
    modal_push(entry);
    return () => {
      modal_pop(entry);
      if (el.open && typeof el.close === "function") el.close();
    };
  }, []);

  return (
    <dialog
      ref={ref}
      aria-label={label}
      aria-modal="true"
      role={role}
      tabIndex={-1}
      className="modal-frame"
      // Escape is handled above; a close request that comes another way is only a request.
      onCancel={(e) => {
        e.preventDefault();
        close.current();
      }}
    >
      <div className={className} onMouseDown={onBackdrop ? (e) => e.target === e.currentTarget && onBackdrop() : undefined}>
        {children}
      </div>
    </dialog>
  );
}
