import "./style.css";
import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router/dom";
import { in_shell, window_label } from "./bridge/shell";
import { CaptureView } from "./capture/CaptureView";
import { page_errors_watch } from "./kit/page_errors";
import { theme_init } from "./kit/theme";
import { TitleBar } from "./layout/TitleBar";
import { LockGate } from "./lock/LockGate";
import { lock_ask_early } from "./lock/lock_state";
import { router_new } from "./modules/routes";
import { type PageView, view_for_hash, view_for_label } from "./view";

async function start(): Promise<void> {
  page_errors_watch();
  theme_init();
  if (in_shell()) document.documentElement.setAttribute("data-shell", "");
  const view: PageView = view_for_hash(window.location.hash) ?? view_for_label(await window_label());
  const root = createRoot(document.getElementById("root")!);
  if (view === "capture") {
    root.render(<CaptureView />);
    return;
  }
  // The gate's first question travels while React renders the page the first time.
  lock_ask_early();
  root.render(
    <TitleBar>
      <LockGate>
        <RouterProvider router={router_new()} />
      </LockGate>
    </TitleBar>,
  );
}

void start();
