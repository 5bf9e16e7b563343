import { useNavigate, useSearchParams } from "react-router";
import { setting_text, usePageStore } from "../store/page_store";
import { SetupPage } from "./setup/SetupPage";
import { Workspace } from "./Workspace";

/**
 * The route `/cerebro`: the set-up page until the store holds a notes folder, or while `modo`
 * asks for the wizard or the connect form; the notes workspace otherwise.
 */
export function CerebroScreen() {
  const store = usePageStore();
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const vault = setting_text(store.settings, "vault.path");
  const modo = params.get("modo");
  if (!store.ready || vault === "" || modo === "criar" || modo === "conectar")
    return <SetupPage modo={modo} vault={vault} onDone={() => navigate("/cerebro", { replace: true })} />;
  return <Workspace vault={vault} />;
}
