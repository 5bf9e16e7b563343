import { Copy, Minus, Square, X } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { shell_bridge } from "../bridge/shell";
import { Logo } from "../kit/Logo";

/** Runs one window operation of the shell; a missing operation or a failure does nothing. */
function window_op(name: "minimize" | "toggleMaximize" | "close"): void {
  try {
    void Promise.resolve(shell_bridge()?.window?.[name]?.()).catch(() => {});
  } catch {
    // A browser tab has no window of ours to act on.
  }
}

async function window_maximized(): Promise<boolean> {
  try {
    return (await shell_bridge()?.window?.isMaximized?.()) === true;
  } catch {
    return false;
  }
}

const control =
  "flex h-7 w-9 items-center justify-center rounded-md text-muted transition-colors hover:bg-raised hover:text-fg";

/** The element of the screen's own content, which "Pular para o conteúdo" gives the focus to. */
export const CONTENT_ID = "conteudo";

/**
 * Wraps the main window: the page's own title bar (a drag region of the frameless window; the
 * shell moves the window on a press and toggles maximise on a double-click) over the content.
 */
export function TitleBar({ children }: { children: ReactNode }) {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    const read = () => void window_maximized().then((m) => live && setMaximized(m));
    read();
    let stop: (() => void) | undefined;
    try {
      const r = shell_bridge()?.window?.onResized?.(read);
      if (typeof r === "function") stop = r;
    } catch {
      // No resize events: the first answer stays.
    }
    return () => {
      live = false;
      stop?.();
    };
  }, []);

  const toggle_label = maximized ? "Restaurar" : "Maximizar";
  return (
    <div className="window-frame flex h-full flex-col overflow-hidden bg-bg" data-maximized={maximized ? "" : undefined}>
      {/* The first stop of the keyboard, past the window's buttons and the menu. */}
      <button
        type="button"
        className="sr-only rounded-md bg-accent text-[13px] text-on-accent focus:not-sr-only focus:fixed focus:px-3 focus:py-1.5 focus:left-3 focus:top-1.5 focus:z-[100]"
        onClick={() => {
          // Focusable only while it has the focus, so that a press elsewhere never lands on it.
          const content = document.getElementById(CONTENT_ID);
          if (!content) return;
          content.tabIndex = -1;
          content.addEventListener("blur", () => content.removeAttribute("tabindex"), { once: true });
          content.focus();
        }}
      >
        Pular para o conteúdo
      </button>
      <div data-drag-region className="relative flex h-9 shrink-0 items-center select-none">
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center gap-2">
          <Logo className="size-4" />
          <span className="font-serif text-[12.5px] text-muted">Quorvelle</span>
        </div>
        <div className="relative ml-auto mr-2 flex items-center gap-1">
          <button type="button" aria-label="Minimizar" title="Minimizar" className={control} onClick={() => window_op("minimize")}>
            <Minus size={14} strokeWidth={1.6} aria-hidden />
          </button>
          <button
            type="button"
            aria-label={toggle_label}
            title={toggle_label}
            className={control}
            onClick={() => window_op("toggleMaximize")}
          >
            {maximized ? <Copy size={12} strokeWidth={1.6} aria-hidden /> : <Square size={11} strokeWidth={1.6} aria-hidden />}
          </button>
          <button
            type="button"
            aria-label="Fechar"
            title="Fechar"
            className="flex h-7 w-9 items-center justify-center rounded-md text-muted transition-colors hover:bg-accent hover:text-on-accent"
            onClick={() => window_op("close")}
          >
            <X size={14} strokeWidth={1.6} aria-hidden />
          </button>
        </div>
      </div>
      <div className="min-h-0 flex-1">{children}</div>
    </div>
  );
}
