// The places of the frame: the test-mode strip and the two-computer watcher.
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

/** The two-computer watcher's toast and dialog over the frame. */
export function SyncWatcherSlot() {
  return <SyncWatcher />;
}
