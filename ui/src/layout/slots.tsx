// The places of the frame: the test-mode strip, the test-mode fault and the two-computer watcher.
import { Link } from "react-router";
import { SyncWatcher } from "../sync/SyncWatcher";

/** The strip at the top of the page area while the program runs in test mode. */
export function TestModeStrip() {
  return (
    <div className="sticky top-0 z-20 flex items-center gap-1.5 border-b border-amber-line bg-amber-bg px-4 py-1.5 text-[12.5px] text-amber-fg">
      <strong>Modo de teste</strong>
      <span className="flex-1">banco separado: seus dados reais não são tocados.</span>
      <Link to="/teste" className="underline">
        Roteiro de teste
      </Link>
    </div>
  );
}

/** The session key that makes a screen fail to draw in test mode: its value is the screen's route. */
export const TEST_FAULT_KEY = "quorvelle.teste.falha";

/**
 * Drawn inside a screen's boundary in test mode only: throws while the session names `route`, so
 * that the browser tests can see what a screen that fails to draw shows.
 */
export function TestFault({ route }: { route: string }) {
  if (window.sessionStorage.getItem(TEST_FAULT_KEY) === route) throw new Error("falha de teste em " + route);
  return null;
}

/** The two-computer watcher's toast and dialog over the frame. */
export function SyncWatcherSlot() {
  return <SyncWatcher />;
}
