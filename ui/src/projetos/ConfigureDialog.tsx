import { Archive, ArchiveRestore, BookmarkPlus, ChevronDown, ChevronUp, Plus, Trash2 } from "lucide-react";
import { type ReactNode, useState } from "react";
import { createPortal } from "react-dom";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { useScopeOptions } from "../store/page_store";
import { columns_save, project_archive, project_methods, project_para, project_save } from "./api";
import { MethodPicker, RulePicker } from "./MethodPicker";
import { Dialog, Field, area_class, field_base, icon_button, input_class } from "./parts";
import {
  PARA_GROUPS,
  column_add,
  column_change,
  column_remove,
  column_shift,
  columns_draft,
  columns_payload,
  project_name_check,
  wip_parse,
} from "./projects";
import type { Board, Project } from "./task";
import { TemplateSaveDialog } from "./TemplateSaveDialog";

type Section = "details" | "methods" | "columns" | "para" | "archive";

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * "Configurar": the project's data, methods, columns, PARA drawer and archive state. "Salvar" writes
 * each changed part in turn and stops at the first refusal, shown beside that part; closing with
 * unsaved changes asks first.
 */
export function ConfigureDialog({ project, board, reload, onClose }: { project: Project; board: Board; reload: () => Promise<void>; onClose: () => void }) {
  const scopes = useScopeOptions();
  const [name, setName] = useState(project.name);
  const [scope, setScope] = useState(project.scope);
  const [description, setDescription] = useState(project.description);
  const [methods, setMethods] = useState(project.methods);
  const [focusRule, setFocusRule] = useState(project.focusRule);
  const [reviewDay, setReviewDay] = useState(project.reviewDay);
  const [columns, setColumns] = useState(() => columns_draft(board.columns));
  const [columnsBase, setColumnsBase] = useState(() => columns_payload(columns_draft(board.columns)));
  const [kind, setKind] = useState(project.paraKind);
  const [brainPath, setBrainPath] = useState(project.brainPath ?? "");
  const [errors, setErrors] = useState<Partial<Record<Section, string>>>({});
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [templating, setTemplating] = useState(false);

  const dirty = {
    details: name !== project.name || scope !== project.scope || description !== project.description,
    methods: !same(methods, project.methods) || focusRule !== project.focusRule || reviewDay !== project.reviewDay,
    columns: !same(columns_payload(columns), columnsBase),
    para: kind !== project.paraKind || brainPath.trim() !== (project.brainPath ?? ""),
  };
  const anyDirty = dirty.details || dirty.methods || dirty.columns || dirty.para;

  const save = async () => {
    setBusy(true);
    setErrors({});
    const fail = async (section: Section, e: unknown) => {
      setErrors({ [section]: error_text(e) });
      setAsking(false);
      await reload();
    };
    try {
      if (dirty.details) {
        const refused = project_name_check(name);
        if (refused) return await fail("details", refused);
        try {
          await project_save({ id: project.id, scope, name, description });
        } catch (e) {
          return await fail("details", e);
        }
      }
      if (dirty.methods) {
        try {
          // An absent review day clears it, so the current one always goes along.
          await project_methods(project.id, { methods, focusRule, reviewDay });
        } catch (e) {
          return await fail("methods", e);
        }
      }
      if (dirty.columns) {
        try {
          const next = await columns_save(project.id, columns_payload(columns));
          // The new columns now have ids: a second "Salvar" must not insert them again.
          const fresh = columns_draft(next.columns);
          setColumns(fresh);
          setColumnsBase(columns_payload(fresh));
        } catch (e) {
          return await fail("columns", e);
        }
      }
      if (dirty.para) {
        try {
          await project_para(project.id, kind, brainPath.trim() === "" ? null : brainPath);
        } catch (e) {
          return await fail("para", e);
        }
      }
      await reload();
      onClose();
    } finally {
      setBusy(false);
    }
  };

  const archive = async () => {
    try {
      await project_archive(project.id, !project.archived);
      setErrors({});
      await reload();
    } catch (e) {
      setErrors({ archive: error_text(e) });
    }
  };

  // Escape reaches both dialogs: while the template dialog is open, only it closes.
  const close = () => (templating ? undefined : anyDirty ? setAsking(true) : onClose());

  return (
    <Dialog label="Configurar o projeto" onClose={close} wide>
      <div className="flex flex-col gap-6 px-6 py-5">
        <Part title="Projeto" error={errors.details}>
          <div className="grid grid-cols-2 gap-4">
            <Field label="Nome">
              <input className={input_class} value={name} onChange={(e) => setName(e.target.value)} />
            </Field>
            <Field label="Escopo">
              <select className={input_class} value={scope} onChange={(e) => setScope(e.target.value)}>
                {!scopes.some((s) => s.id === scope) && <option value={scope}>{scope}</option>}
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
        </Part>

        <Part title="Métodos" error={errors.methods}>
          <MethodPicker methods={methods} onChange={setMethods} legend={false} />
          <RulePicker focusRule={focusRule} reviewDay={reviewDay} onFocusRule={setFocusRule} onReviewDay={setReviewDay} />
        </Part>

        <Part title="Colunas do quadro" error={errors.columns} hint="As tarefas de uma coluna removida vão para a primeira coluna.">
          <div className="flex flex-col gap-2" role="list" aria-label="Colunas">
            {columns.map((c, i) => (
              <div key={c.key} role="listitem" className="flex items-center gap-2 rounded-md border border-line bg-panel px-2 py-1.5">
                <input
                  type="color"
                  aria-label={`Cor de ${c.name}`}
                  className="h-8 w-9 shrink-0 cursor-pointer rounded-sm border border-line bg-transparent"
                  value={c.color ?? "#8A93B4"}
                  onChange={(e) => setColumns(column_change(columns, c.key, { color: e.target.value }))}
                />
                <input
                  aria-label={`Nome da coluna ${i + 1}`}
                  className={`${field_base} h-9 min-w-0 flex-1`}
                  value={c.name}
                  onChange={(e) => setColumns(column_change(columns, c.key, { name: e.target.value }))}
                />
                <label className="flex shrink-0 items-center gap-1.5 text-[13px] text-muted">
                  WIP
                  <input
                    aria-label={`Limite de ${c.name}`}
                    inputMode="numeric"
                    placeholder="—"
                    className={`${field_base} h-9 w-14 text-center`}
                    value={c.wip ?? ""}
                    onChange={(e) => setColumns(column_change(columns, c.key, { wip: wip_parse(e.target.value) }))}
                  />
                </label>
                <label className="flex shrink-0 items-center gap-1.5 text-[13px] text-muted">
                  <input
                    type="checkbox"
                    className="size-4 accent-[var(--t-accent)]"
                    checked={c.done}
                    onChange={(e) => setColumns(column_change(columns, c.key, { done: e.target.checked }))}
                  />
                  Concluída
                </label>
                <button type="button" className={icon_button} aria-label={`Mover ${c.name} para antes`} disabled={i === 0} onClick={() => setColumns(column_shift(columns, c.key, -1))}>
                  <ChevronUp size={16} aria-hidden />
                </button>
                <button
                  type="button"
                  className={icon_button}
                  aria-label={`Mover ${c.name} para depois`}
                  disabled={i === columns.length - 1}
                  onClick={() => setColumns(column_shift(columns, c.key, 1))}
                >
                  <ChevronDown size={16} aria-hidden />
                </button>
                <button type="button" className={icon_button} aria-label={`Remover ${c.name}`} onClick={() => setColumns(column_remove(columns, c.key))}>
                  <Trash2 size={15} aria-hidden />
                </button>
              </div>
            ))}
            {columns.length === 0 && <p className="text-[13px] text-faint">Nenhuma coluna.</p>}
            <div>
              <Button variant="ghost" icon={Plus} onClick={() => setColumns(column_add(columns))}>
                Adicionar coluna
              </Button>
            </div>
          </div>
        </Part>

        <Part title="PARA e Conhecimento" error={errors.para}>
          <div className="grid grid-cols-2 gap-4">
            <Field label="Gaveta PARA">
              <select className={input_class} value={kind} onChange={(e) => setKind(e.target.value)}>
                {PARA_GROUPS.filter((g) => g.id !== "archive").map((g) => (
                  <option key={g.id} value={g.id}>
                    {g.label}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Pasta na base de conhecimento" hint="Relativa à pasta de notas. Vazia: nenhuma.">
              <input className={input_class} placeholder="Ex.: Clientes/Padaria" value={brainPath} onChange={(e) => setBrainPath(e.target.value)} />
            </Field>
          </div>
        </Part>

        <Part title="Modelo">
          <div className="flex flex-wrap items-center gap-3">
            <Button icon={BookmarkPlus} onClick={() => setTemplating(true)}>
              Salvar como modelo
            </Button>
            <span className="text-[13px] text-muted">Guarda as colunas, os métodos e, se quiser, as tarefas abertas para começar outros projetos assim.</span>
          </div>
        </Part>

        <Part title="Arquivo" error={errors.archive}>
          <div className="flex flex-wrap items-center gap-3">
            <Button icon={project.archived ? ArchiveRestore : Archive} onClick={() => void archive()}>
              {project.archived ? "Restaurar projeto" : "Arquivar projeto"}
            </Button>
            <span className="text-[13px] text-muted">
              {project.archived ? "O projeto está arquivado: suas tarefas saem das listas gerais." : "Arquivar guarda o quadro e as tarefas; dá para restaurar depois."}
            </span>
          </div>
        </Part>
      </div>
      <div className="flex flex-wrap items-center justify-end gap-3 border-t border-line px-6 py-4">
        {asking ? (
          <>
            <span className="mr-auto text-[14px]" role="alert">
              Há mudanças não salvas. Salvar antes de fechar?
            </span>
            <Button variant="ghost" onClick={onClose}>
              Descartar
            </Button>
            <Button variant="ghost" onClick={() => setAsking(false)}>
              Continuar editando
            </Button>
            <Button variant="primary" disabled={busy} onClick={() => void save()}>
              Salvar
            </Button>
          </>
        ) : (
          <>
            <Button variant="ghost" onClick={close}>
              Cancelar
            </Button>
            <Button variant="primary" disabled={busy || !anyDirty} onClick={() => void save()}>
              Salvar
            </Button>
          </>
        )}
      </div>
      {/* Out of this dialog's box, whose rise-in animation would hold a fixed child. */}
      {templating && createPortal(<TemplateSaveDialog project={project} board={board} onClose={() => setTemplating(false)} />, document.body)}
    </Dialog>
  );
}

function Part({ title, error, hint, children }: { title: string; error?: string; hint?: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-3">
      <div>
        <h3 className="font-mono text-[11px] tracking-[0.18em] text-muted uppercase">{title}</h3>
        {hint && <p className="mt-1 text-[12.5px] text-faint">{hint}</p>}
      </div>
      {children}
      {error && <Notice tone="error">{error}</Notice>}
    </section>
  );
}
