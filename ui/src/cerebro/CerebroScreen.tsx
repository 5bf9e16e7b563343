import { PendingScreen } from "../screens/PendingScreen";
import type { PendingScreenInfo } from "../screens/pending";
import { setting_text, usePageStore } from "../store/page_store";
import { Workspace } from "./Workspace";

// Until the set-up page lands, a workspace without a notes folder keeps the stand-in.
const STAND_IN: PendingScreenInfo = { route: "/cerebro", call: () => ({ command: "notes_list", args: {} }) };

/** The route `/cerebro`: the notes workspace once the store is ready and a notes folder is set. */
export function CerebroScreen() {
  const store = usePageStore();
  const vault = setting_text(store.settings, "vault.path");
  if (!store.ready || vault === "") return <PendingScreen screen={STAND_IN} />;
  return <Workspace vault={vault} />;
}
