import type { ReactNode } from "react";

/** Wraps the main window: the page's own title bar on top, the window content below. */
export function TitleBar({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-full flex-col">
      <div className="min-h-0 flex-1">{children}</div>
    </div>
  );
}
