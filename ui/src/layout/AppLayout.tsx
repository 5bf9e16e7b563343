import { RotateCcw } from "lucide-react";
import { type ReactNode, useEffect, useRef, useState } from "react";
import { Outlet } from "react-router";
import { command_call } from "../bridge/command";
import { Button } from "../kit/Button";
import { Logo } from "../kit/Logo";
import { Notice } from "../kit/Notice";
import { proposed_notes_folder } from "../store/notes_folder";
import { setting_write, store_reload, usePageStore } from "../store/page_store";
import { Sidebar } from "./Sidebar";
import { type AppMode, install_model_write, layout_view } from "./layout_logic";

/**
 * The frame of every screen: the sidebar and the content box with the route outlet. The first
 * opening and the operation-model chooser stand in front of it when the workspace needs them.
 */
export function AppLayout() {
  const store = usePageStore();
  const [freshInstall, setFreshInstall] = useState<boolean | null>(null);
  const [installModel, setInstallModel] = useState<string | null>(null);
  const [chosen, setChosen] = useState(false);
  const [chooserPassed, setChooserPassed] = useState(false);

  useEffect(() => {
    let live = true;
    command_call<AppMode>("app_mode").then(
      (m) => {
        if (!live) return;
        setFreshInstall(m.freshInstall === true);
        setInstallModel(typeof m.installModel === "string" ? m.installModel : null);
      },
      () => live && setFreshInstall(false),
    );
    return () => {
      live = false;
    };
  }, []);

  const model = install_model_write(store, installModel);
  useEffect(() => {
    if (model !== null) void setting_write("ai.localModel", model).catch(() => {});
  }, [model]);

  const view = layout_view(store, freshInstall, chosen);
  if (view === "nothing") return null;
  if (view === "load-failed") return <LoadFailed message={store.error ?? ""} />;
  if (view === "first-opening")
    return <FirstOpeningPending onContinue={() => setChosen(true)} />;
  if (view === "chooser" && !chooserPassed)
    return <NotYet title="Modelo de operação" onContinue={() => setChooserPassed(true)} />;
  return (
    <div className="flex h-full min-h-0">
      <Sidebar />
      <main className="my-2.5 mr-2.5 flex min-w-0 flex-1 overflow-hidden rounded-lg border border-line bg-panel">
        <div className="min-w-0 flex-1 overflow-y-auto">
          <Outlet />
        </div>
      </main>
    </div>
  );
}

/** The first load of the workspace failed: its message and a new attempt, nothing written. */
function LoadFailed({ message }: { message: string }) {
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const retry = () => {
    setBusy(true);
    void store_reload().finally(() => live.current && setBusy(false));
  };
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="anim-rise flex max-w-[32rem] flex-col items-center gap-4 rounded-lg border border-line bg-card px-8 py-10 text-center">
        <Logo className="size-10" />
        <h1 className="font-serif text-[22px]">Não deu para carregar seu espaço de trabalho</h1>
        <Notice tone="error">{message}</Notice>
        <p className="text-[13.5px] text-muted">Nada foi alterado. Tente de novo; se continuar, feche e abra o Quorvelle.</p>
        <Button variant="primary" icon={RotateCcw} onClick={retry} disabled={busy}>
          Tentar de novo
        </Button>
      </div>
    </div>
  );
}

/** Stands in for the first-opening screen; shows the notes folder it will propose. */
function FirstOpeningPending({ onContinue }: { onContinue: () => void }) {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void proposed_notes_folder().then((f) => live && setFolder(f));
    return () => {
      live = false;
    };
  }, []);
  return (
    <NotYet title="Primeira abertura" onContinue={onContinue}>
      {folder && <p className="font-mono text-[12.5px] text-faint">{folder}</p>}
    </NotYet>
  );
}

/** Stands in for a screen of the first run that a later version builds; writes nothing. */
function NotYet({ title, onContinue, children }: { title: string; onContinue: () => void; children?: ReactNode }) {
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="anim-rise flex max-w-[32rem] flex-col items-center gap-4 rounded-lg border border-line bg-card px-8 py-10 text-center">
        <Logo className="size-10" />
        <h1 className="font-serif text-[22px]">{title}</h1>
        <p className="text-[14px] text-muted">Esta tela chega numa próxima versão do Quorvelle.</p>
        {children}
        <Button variant="primary" onClick={onContinue}>
          Continuar
        </Button>
      </div>
    </div>
  );
}
