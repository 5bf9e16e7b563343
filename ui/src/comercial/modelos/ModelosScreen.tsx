// `/modelos`: the built-in packages by area and the user's own models of one scope, with their
// figures, the editor in place of the gallery, `.modelo` files and models made from projects.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { error_text } from "../../bridge/command";
import { STORAGE_KEYS, scope_read, scope_write, storage_read_choice, storage_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { ConfirmDialog } from "../../kit/forms";
import { HowItWorks } from "../../kit/HowItWorks";
import { DismissibleNotice } from "../../kit/Notice";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { PillTabs } from "../../kit/Tabs";
import { saveDialog } from "../../kit/dialogs";
import { today_text } from "../../kit/format";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import { model_delete, model_export, model_from_project, model_save, model_stats, models_list, projects_list } from "./api";
import { ApplyPanel } from "./ApplyPanel";
import { Gallery } from "./Gallery";
import {
  FILE_TOO_BIG,
  MODEL_FILE_MAX_BYTES,
  TABS,
  cards_of,
  editor_for_card,
  editor_from_project,
  editor_from_zero,
  export_file_name,
  export_text,
  import_parse,
  model_to_save,
  selection_kept,
  stat_of,
  tab_labels,
} from "./logic";
import { ModelEditor } from "./ModelEditor";
import { useUnsaved } from "../../kit/unsaved";
import type { Applied, Card, EditorState, ModelStat, ProjectRef, Tab, UserModel } from "./types";
import type { ModelPackage } from "../../data/models";

export const MODELS_GUIDE = {
  how: [
    "Escolha a área e um pacote. Cada um traz as etapas com as tarefas e o tempo de cada uma, a proposta e o contrato já escritos e o jeito de cobrar.",
    "No painel à direita, diga o cliente (do CRM), quando começa e o que entra. O valor sai do seu valor por hora em Horas; digite outro se quiser.",
    '"Criar tudo como rascunho" monta o projeto com as tarefas em "A fazer", a proposta e o contrato em rascunho e a oportunidade no CRM. Nada é enviado.',
    "As parcelas entram em Finanças (e em Cobrança) quando a proposta for aceita ou o contrato assinado; os dois juntos lançam uma vez só.",
    'Em "Meus modelos", ajuste um pacote ao seu jeito ou salve um projeto que deu certo como modelo, com as horas que você de fato gastou.',
  ],
  why: "Montar proposta, contrato e cronograma do zero a cada cliente toma uma tarde e deixa coisa de fora. Com o pacote pronto, o que foi vendido já vira tarefa e cobrança.",
  when: "Quando um cliente pede orçamento de um trabalho que você já faz, ou depois de um projeto que correu bem, para guardar o jeito.",
};

const RESULT_MS = 20_000;

function ResultNotice({ result, onClose }: { result: Applied; onClose: () => void }) {
  const navigate = useNavigate();
  useEffect(() => {
    const timer = window.setTimeout(onClose, RESULT_MS);
    return () => window.clearTimeout(timer);
  }, [result, onClose]);
  const go = (to: string) => {
    onClose();
    navigate(to);
  };
  return (
    // The band spans the window but takes no clicks, and its sides leave the chat button's column free.
    <div role="status" className="pointer-events-none fixed inset-x-0 bottom-6 z-40 flex justify-center px-24">
      <div className="anim-rise pointer-events-auto flex flex-wrap items-center gap-3 rounded-xl border border-line-strong bg-ok-bg px-5 py-3 text-[14px] text-ok shadow-xl">
        <span className="font-medium">{result.message}</span>
        <Button variant="primary" onClick={() => go(`/projetos?p=${result.projectId}`)}>
          Abrir o projeto
        </Button>
        <Button onClick={() => go(`/contratos?doc=${result.proposalId}`)}>Revisar a proposta</Button>
        <Button variant="ghost" onClick={onClose}>
          Fechar
        </Button>
      </div>
    </div>
  );
}

interface Lists {
  models: UserModel[];
  stats: ModelStat[];
  projects: ProjectRef[];
}
const EMPTY: Lists = { models: [], stats: [], projects: [] };

export function ModelosScreen() {
  const scopes = useScopeOptions();
  const [scopeChoice, setScopeChoice] = useState(() => scope_read("models"));
  const scope = scopes.some((s) => s.id === scopeChoice) ? scopeChoice : "personal";
  const [tab, setTabState] = useState<Tab>(() => storage_read_choice(STORAGE_KEYS.modelsTab.key, TABS, "design"));
  const [lists, setLists] = useState<Lists>(EMPTY);
  const [selected, setSelected] = useState<string | null>(null);
  const [editor, setEditorState] = useState<EditorState | null>(null);
  // The editor's copy as it opened: any edit since is unsaved work.
  const [opened, setOpened] = useState<EditorState | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [result, setResult] = useState<Applied | null>(null);
  const [busy, setBusy] = useState(false);
  const close_result = useCallback(() => setResult(null), []);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const today = today_text();

  const latest = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const [models, stats, projects] = await Promise.all([models_list(scope), model_stats(scope), projects_list()]);
      if (mine === latest.current) setLists({ models, stats, projects: projects.filter((p) => p.scope === scope && !p.archived) });
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const choose_scope = (id: string) => {
    scope_write("models", id);
    setScopeChoice(id);
    setSelected(null);
    setEditorState(null);
    setOpened(null);
    setError(null);
    setNotice(null);
    setLists(EMPTY);
  };
  useScopeFollow(choose_scope);
  const choose_tab = (t: Tab) => {
    storage_write(STORAGE_KEYS.modelsTab.key, t);
    setTabState(t);
    setResult(null);
  };
  /** Opening or closing the editor also closes the result notice. */
  const set_editor = (e: EditorState | null) => {
    setEditorState(e);
    setOpened(e);
    setResult(null);
  };
  const open_editor = (e: EditorState) => {
    setError(null);
    setNotice(null);
    set_editor(e);
  };

  const cards = useMemo(() => cards_of(tab, lists.models), [tab, lists.models]);
  const current = selection_kept(selected, cards);
  const current_card = cards.find((c) => c.key === current) ?? null;
  const stat = useCallback((key: string | null) => stat_of(lists.stats, key), [lists.stats]);

  const export_model = async (pkg: ModelPackage, name: string) => {
    setError(null);
    try {
      const path = await saveDialog("Exportar modelo", export_file_name(name), "modelo", "Modelo do Quorvelle");
      if (path === null) return;
      await model_export(path, export_text(pkg, name));
      setNotice(`Modelo exportado para ${path}. Em outro computador, use "Importar arquivo .modelo".`);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const save = async (): Promise<boolean> => {
    if (!editor) return true;
    setBusy(true);
    setError(null);
    try {
      const id = await model_save(model_to_save(editor, scope));
      await reload();
      set_editor(null);
      choose_tab("meus");
      setSelected(`u:${id}`);
      setNotice(`Modelo "${editor.name.trim()}" salvo em Meus modelos.`);
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    } finally {
      setBusy(false);
    }
  };
  useUnsaved(editor !== null && editor !== opened, save);

  // The card whose deletion waits for the user's answer in the kit's question.
  const [deleting, setDeleting] = useState<Card | null>(null);
  const remove = (card: Card) => {
    if (card.userId !== null) setDeleting(card);
  };
  const remove_confirmed = async (card: Card) => {
    setDeleting(null);
    if (card.userId === null) return;
    setError(null);
    try {
      await model_delete(card.userId);
      await reload();
      setNotice("Modelo apagado.");
    } catch (e) {
      setError(error_text(e));
    }
  };

  const import_file = async (file: File) => {
    setError(null);
    try {
      if (file.size > MODEL_FILE_MAX_BYTES) {
        setError(FILE_TOO_BIG);
        return;
      }
      const text = new TextDecoder("utf-8").decode(await file.arrayBuffer());
      const opened = import_parse(text, file.name);
      if (typeof opened === "string") setError(opened);
      else open_editor(opened);
    } catch (e) {
      setError(error_text(e));
    } finally {
      if (fileInput.current) fileInput.current.value = "";
    }
  };

  const applied = async (a: Applied) => {
    setNotice(null);
    await reload();
    setResult(a);
  };

  const from_project = async (id: number) => {
    setError(null);
    try {
      open_editor(editor_from_project(await model_from_project(id)));
    } catch (e) {
      setError(error_text(e));
    }
  };

  return (
    <div>
      <ModuleHeader module={module_for_location("/modelos")} kicker="COMERCIAL /" title="Modelos de negócio" />
      {deleting && (
        <ConfirmDialog
          label="Apagar o modelo"
          text={`Apagar o modelo "${deleting.name}"? Projetos, propostas e contratos criados com ele continuam.`}
          confirmLabel="Apagar"
          cancelLabel="Cancelar"
          onConfirm={() => void remove_confirmed(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <p className="max-w-[46rem] text-[15px] text-muted">
            Escolha um pacote, diga para qual cliente e o Quorvelle monta o projeto, a proposta, o contrato e as parcelas como rascunho.
          </p>
          <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
        </div>
        <HowItWorks id="modelos" title="Modelos de negócio" guide={MODELS_GUIDE} />
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <DismissibleNotice tone="ok" text={notice} onDismiss={() => setNotice(null)} />
        {editor ? (
          <ModelEditor
            state={editor}
            stat={stat(editor.statKey)}
            onChange={setEditorState}
            onSave={() => void save()}
            onCancel={() => set_editor(null)}
            onExport={() => void export_model({ ...editor.pkg, area: editor.area }, editor.name)}
            busy={busy}
          />
        ) : (
          <>
            <PillTabs label="Áreas" options={tab_labels(lists.models)} value={tab} onChange={choose_tab} wrap />
            {/* A narrower panel on a narrow window, so the gallery keeps room for its cards and buttons. */}
            <div className={current_card ? "grid grid-cols-[minmax(0,1fr)_300px] items-start gap-5 @4xl:grid-cols-[minmax(0,1fr)_360px]" : ""}>
              <Gallery
                tab={tab}
                cards={cards}
                stats={stat}
                selected={current}
                projects={lists.projects}
                fileInput={fileInput}
                onSelect={(key) => {
                  setSelected(key);
                  setNotice(null);
                }}
                onEdit={(card) => open_editor(editor_for_card(card, lists.models))}
                onExport={(card) => void export_model(card.pkg, card.name)}
                onDelete={(card) => void remove(card)}
                onZero={() => open_editor(editor_from_zero())}
                onImport={(file) => void import_file(file)}
                onFromProject={(id) => void from_project(id)}
              />
              {current_card && (
                <div className="sticky top-4">
                  <ApplyPanel
                    key={`${scope}|${current_card.key}`}
                    scope={scope}
                    card={current_card}
                    today={today}
                    onEdit={() => open_editor(editor_for_card(current_card, lists.models))}
                    onError={setError}
                    onApplied={(a) => void applied(a)}
                  />
                </div>
              )}
            </div>
          </>
        )}
      </div>
      {result && <ResultNotice result={result} onClose={close_result} />}
    </div>
  );
}
