import { Check, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { PillTabs } from "../kit/Tabs";
import { useScopeOptions } from "../store/page_store";
import { ScopeChoice } from "../store/scope_choice";
import { board_get, project_save, task_save, template_delete, templates_list } from "./api";
import { Dialog, Field, Swatch, area_class, icon_button, input_class } from "./parts";
import { project_name_check } from "./projects";
import { MethodPicker, RulePicker } from "./MethodPicker";
import {
  type GalleryLayout,
  layout_columns,
  layout_counts,
  layout_setup,
  methods_text,
  ready_layouts,
  ritual_text,
  starting_tasks,
  user_layouts,
} from "./templates";

type Gallery = "prontos" | "meus";

const READY = ready_layouts();

/**
 * "Novo projeto": the gallery of layouts (the ready-made boards and the user's own templates) with
 * the chosen one's columns and methods beside it, then the project's name, scope, description and
 * methods. A layout brings its columns, methods, rules and starting tasks.
 */
export function NewProjectDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (id: number) => void }) {
  const scopes = useScopeOptions();
  const [gallery, setGallery] = useState<Gallery>("prontos");
  const [mine, setMine] = useState<GalleryLayout[]>([]);
  const [chosen, setChosen] = useState<GalleryLayout>(READY[0]);
  const [name, setName] = useState("");
  // A new project goes where the sidebar says, while that scope is offered.
  const [scope, setScope] = useState(() => (scopes.some((s) => s.id === ScopeChoice.get()) ? ScopeChoice.get() : "personal"));
  const [description, setDescription] = useState("");
  const [methods, setMethods] = useState<string[]>(READY[0].methods);
  const [focusRule, setFocusRule] = useState(READY[0].focusRule);
  const [reviewDay, setReviewDay] = useState<number | null>(READY[0].reviewDay);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      setMine(user_layouts(await templates_list()));
    } catch {
      // A list that cannot be read shows as an empty tab.
      setMine([]);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const choose = (layout: GalleryLayout) => {
    setChosen(layout);
    setMethods(layout.methods);
    setFocusRule(layout.focusRule);
    setReviewDay(layout.reviewDay);
  };

  const remove = async (layout: GalleryLayout) => {
    try {
      await template_delete(layout.templateId as number);
    } catch (e) {
      setError(error_text(e));
      return;
    }
    if (chosen.key === layout.key) choose(READY[0]);
    await load();
  };

  const create = async () => {
    const refused = project_name_check(name);
    if (refused) return setError(refused);
    setBusy(true);
    try {
      const id = await project_save({ scope, name, description, setup: layout_setup(chosen, methods, focusRule, reviewDay) });
      if (chosen.tasks.length > 0) {
        const board = await board_get(id);
        for (const t of starting_tasks(id, board, chosen.tasks)) await task_save(t);
      }
      onCreated(id);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  const shown = gallery === "prontos" ? READY : mine;

  return (
    <Dialog label="Novo projeto" onClose={onClose} width={980}>
      <form
        className="flex flex-col gap-5 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <div className="flex flex-col gap-3">
          <PillTabs<Gallery>
            label="Galeria"
            options={[
              { id: "prontos", label: "Modelos prontos" },
              { id: "meus", label: `Meus modelos · ${mine.length}` },
            ]}
            value={gallery}
            onChange={setGallery}
          />
          <div className="grid gap-5 md:grid-cols-[minmax(0,1fr)_300px]">
            <ul aria-label={gallery === "prontos" ? "Modelos prontos" : "Meus modelos"} className="flex max-h-[330px] flex-col gap-2 overflow-y-auto pr-1">
              {shown.length === 0 && (
                <li className="rounded-md border border-dashed border-line-strong px-4 py-5 text-center text-[13.5px] text-muted">
                  Nenhum modelo salvo ainda. Num projeto, abra Configurar e use “Salvar como modelo”.
                </li>
              )}
              {shown.map((l) => (
                <LayoutCard key={l.key} layout={l} chosen={chosen.key === l.key} onChoose={() => choose(l)} onDelete={l.templateId === null ? undefined : () => void remove(l)} />
              ))}
            </ul>
            <LayoutPreview layout={chosen} />
          </div>
        </div>

        <div className="grid grid-cols-2 gap-4 border-t border-line pt-4">
          <Field label="Nome">
            <input
              autoFocus
              className={input_class}
              value={name}
              onChange={(e) => {
                setName(e.target.value);
                setError(null);
              }}
              placeholder="Ex.: Site da Padaria Sol"
            />
          </Field>
          <Field label="Escopo">
            <select className={input_class} value={scope} onChange={(e) => setScope(e.target.value)}>
              {scopes.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <Field label="Descrição">
          <textarea className={area_class} rows={2} value={description} onChange={(e) => setDescription(e.target.value)} />
        </Field>
        <MethodPicker methods={methods} onChange={setMethods} />
        <RulePicker focusRule={focusRule} reviewDay={reviewDay} onFocusRule={setFocusRule} onReviewDay={setReviewDay} />
        <div className="flex flex-wrap items-center justify-end gap-3 border-t border-line pt-4">
          {error && (
            <div className="mr-auto">
              <Notice tone="error">{error}</Notice>
            </div>
          )}
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" type="submit" disabled={busy}>
            Criar projeto
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

function LayoutCard({ layout: l, chosen, onChoose, onDelete }: { layout: GalleryLayout; chosen: boolean; onChoose: () => void; onDelete?: () => void }) {
  const [asking, setAsking] = useState(false);
  return (
    <li
      className={`flex items-start gap-2 rounded-md border px-3 py-2.5 ${chosen ? "border-accent bg-accent-soft/40" : "border-line bg-card hover:border-line-strong"}`}
    >
      <button type="button" aria-pressed={chosen} aria-label={l.name} onClick={onChoose} className="flex min-w-0 flex-1 flex-col gap-0.5 text-left">
        <span className="flex items-center gap-1.5 text-[14.5px] font-medium">
          {chosen && <Check size={14} aria-hidden className="text-link" />}
          {l.name}
        </span>
        {l.templateId !== null && <span className="text-[12.5px] text-link">{methods_text(l.methods)}</span>}
        <span className="text-[13px] text-muted">{l.about}</span>
        <span className="text-[12px] text-faint">
          {layout_counts(l)}
          {l.templateId !== null && ` · Ritual: ${ritual_text(l.reviewDay)}`}
        </span>
      </button>
      {onDelete &&
        (asking ? (
          <span role="group" aria-label={`Apagar ${l.name}?`} className="flex shrink-0 items-center gap-1 text-[13px]">
            <span className="mr-1 text-muted">Apagar o modelo?</span>
            <button type="button" className="rounded-sm px-2 py-1 font-medium text-error hover:bg-raised" onClick={onDelete}>
              Apagar
            </button>
            <button type="button" className="rounded-sm px-2 py-1 text-muted hover:bg-raised" onClick={() => setAsking(false)}>
              Cancelar
            </button>
          </span>
        ) : (
          <button type="button" className={icon_button} aria-label={`Apagar ${l.name}`} title="Apagar" onClick={() => setAsking(true)}>
            <Trash2 size={15} aria-hidden />
          </button>
        ))}
    </li>
  );
}

/** The chosen layout's board, methods, ritual and starting tasks. */
function LayoutPreview({ layout }: { layout: GalleryLayout }) {
  const columns = useMemo(() => layout_columns(layout), [layout]);
  return (
    <aside aria-label="Modelo escolhido" className="flex flex-col gap-3 rounded-lg border border-line bg-raised/60 p-4">
      <div>
        <p className="font-mono text-[11px] tracking-[0.18em] text-muted uppercase">Modelo escolhido</p>
        <p className="mt-0.5 text-[15px] font-semibold">{layout.name}</p>
      </div>
      <div className="flex flex-col gap-1.5">
        <p className="text-[12.5px] font-medium text-muted">Colunas</p>
        <ol aria-label="Colunas do modelo" className="flex flex-col gap-1">
          {columns.map((c, i) => (
            <li key={i} className="flex items-center gap-2 text-[13.5px]">
              <Swatch color={c.color} />
              <span className="min-w-0 flex-1 truncate">{c.name}</span>
              {c.wip !== null && <span className="text-[12px] text-faint">limite {c.wip}</span>}
              {c.done && <span className="text-[12px] text-ok">concluída</span>}
            </li>
          ))}
        </ol>
      </div>
      <div className="flex flex-col gap-0.5">
        <p className="text-[12.5px] font-medium text-muted">Métodos</p>
        <p className="text-[13.5px]">{methods_text(layout.methods)}</p>
      </div>
      <div className="flex flex-col gap-0.5">
        <p className="text-[12.5px] font-medium text-muted">Ritual</p>
        <p className="text-[13.5px]">{ritual_text(layout.reviewDay)}</p>
      </div>
      {layout.tasks.length > 0 && (
        <div className="flex flex-col gap-0.5">
          <p className="text-[12.5px] font-medium text-muted">Tarefas de partida</p>
          <ul aria-label="Tarefas de partida" className="list-inside list-disc text-[13.5px]">
            {layout.tasks.map((t, i) => (
              <li key={i} className="truncate">
                {t}
              </li>
            ))}
          </ul>
        </div>
      )}
    </aside>
  );
}
