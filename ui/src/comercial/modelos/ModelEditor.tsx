// The model editor: a working copy of one model's contents in four tabs. It stores nothing; the
// screen saves, exports or drops what it hands back.
import { Copy, Plus, X } from "lucide-react";
import { useState } from "react";
import { AREAS, type ModelPackage, type ModelStage, PLACEHOLDERS, type PayWhen, package_minutes, stage_minutes } from "../../data/models";
import { Button } from "../../kit/Button";
import { LineTabs } from "../../kit/Tabs";
import { clipboard_write } from "../../kit/clipboard";
import { Field, area_class, field_base, icon_button, input_class } from "../../kit/forms";
import {
  SHARES_MAX,
  bounded,
  comparison_text,
  hours_field,
  hours_text,
  hours_typed,
  kind_set,
  new_task,
  rescale,
  rescale_label,
  shares_warning,
  stage_added,
  stat_ratio,
} from "./logic";
import type { EditorState, ModelStat } from "./types";

type EditorTab = "etapas" | "proposta" | "contrato" | "preco";
const EDITOR_TABS: ReadonlyArray<{ id: EditorTab; label: string }> = [
  { id: "etapas", label: "Etapas" },
  { id: "proposta", label: "Proposta" },
  { id: "contrato", label: "Contrato" },
  { id: "preco", label: "Preço e parcelas" },
];

const WHEN: ReadonlyArray<{ id: PayWhen; label: string }> = [
  { id: "inicio", label: "na assinatura" },
  { id: "meio", label: "no meio" },
  { id: "fim", label: "na entrega" },
];

const small_input = `${field_base} h-9`;

/** An hours field that keeps what is being typed ("1," on the way to "1,25") while it stores minutes. */
function HoursInput({ min, label, onChange }: { min: number; label: string; onChange: (min: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const shown = draft !== null && hours_typed(draft) === min ? draft : hours_field(min);
  return (
    <input
      type="number"
      step={0.5}
      min={0}
      aria-label={label}
      value={shown}
      onChange={(e) => {
        setDraft(e.target.value);
        onChange(hours_typed(e.target.value));
      }}
      onBlur={() => setDraft(null)}
      className={`${small_input} w-20 text-right`}
    />
  );
}

function StageList({
  title,
  list,
  mayEmpty,
  onChange,
}: {
  title: string;
  list: ModelStage[];
  mayEmpty: boolean;
  onChange: (list: ModelStage[]) => void;
}) {
  const set = (i: number, s: ModelStage) => onChange(list.map((x, j) => (j === i ? s : x)));
  return (
    <section aria-label={title} className="flex flex-col gap-3">
      <h3 className="text-[15px] font-semibold">{title}</h3>
      {list.length === 0 && <p className="text-[13.5px] text-muted">Nenhum.</p>}
      {list.map((s, i) => (
        <div key={i} className="flex flex-col gap-2 rounded-lg border border-line bg-card p-3">
          <div className="flex items-center gap-2">
            <input
              aria-label="Nome da etapa"
              value={s.name}
              onChange={(e) => set(i, { ...s, name: e.target.value })}
              className={`${small_input} min-w-0 flex-1 font-medium`}
            />
            <span className="w-14 text-right font-mono text-[12.5px] text-muted">{hours_text(stage_minutes(s))}</span>
            {(mayEmpty || list.length > 1) && (
              <button
                type="button"
                aria-label={`Tirar a etapa ${s.name}`}
                title={`Tirar a etapa ${s.name}`}
                className={icon_button}
                onClick={() => onChange(list.filter((_, j) => j !== i))}
              >
                <X size={15} aria-hidden />
              </button>
            )}
          </div>
          <ul className="flex flex-col gap-1.5 pl-3">
            {s.tasks.map((t, k) => (
              <li key={k} className="flex items-center gap-2">
                <input
                  aria-label="Tarefa"
                  value={t.title}
                  onChange={(e) => set(i, { ...s, tasks: s.tasks.map((x, j) => (j === k ? { ...x, title: e.target.value } : x)) })}
                  className={`${small_input} min-w-0 flex-1`}
                />
                <HoursInput
                  min={typeof t.min === "number" ? t.min : 0}
                  label={`Horas de ${t.title}`}
                  onChange={(min) => set(i, { ...s, tasks: s.tasks.map((x, j) => (j === k ? { ...x, min } : x)) })}
                />
                <span className="text-[13px] text-muted">h</span>
                {s.tasks.length > 1 ? (
                  <button
                    type="button"
                    aria-label={`Tirar a tarefa ${t.title}`}
                    title={`Tirar a tarefa ${t.title}`}
                    className={icon_button}
                    onClick={() => set(i, { ...s, tasks: s.tasks.filter((_, j) => j !== k) })}
                  >
                    <X size={14} aria-hidden />
                  </button>
                ) : (
                  <span className="size-8 shrink-0" />
                )}
              </li>
            ))}
          </ul>
          <div className="pl-3">
            <button type="button" className="text-[13px] text-link hover:underline" onClick={() => set(i, { ...s, tasks: [...s.tasks, new_task()] })}>
              + tarefa
            </button>
          </div>
        </div>
      ))}
      <div>
        <button type="button" className="text-[13.5px] font-medium text-link hover:underline" onClick={() => onChange(stage_added(list))}>
          + etapa
        </button>
      </div>
    </section>
  );
}

function TextTab({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const [copied, setCopied] = useState<string | null>(null);
  return (
    <div className="grid grid-cols-[minmax(0,1fr)_260px] gap-5">
      <textarea
        aria-label={label}
        rows={22}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className={`${area_class} font-mono text-[13px]`}
      />
      <aside className="flex flex-col gap-2">
        <h3 className="font-mono text-[11px] tracking-[0.14em] text-muted uppercase">Campos</h3>
        <ul className="flex flex-col gap-2">
          {PLACEHOLDERS.map((p) => (
            <li key={p.field} className="flex flex-col">
              <button
                type="button"
                title="Copiar o campo"
                onClick={() => {
                  void clipboard_write(p.field).then(
                    () => setCopied(p.field),
                    () => setCopied(null),
                  );
                }}
                className="inline-flex items-center gap-1.5 self-start rounded-md border border-line bg-raised px-2 py-1 font-mono text-[12.5px] hover:bg-hover"
              >
                <Copy size={12} aria-hidden />
                {p.field}
              </button>
              <span className="text-[12.5px] text-muted">
                {p.label}
                {copied === p.field && <span className="ml-1 text-ok">· copiado</span>}
              </span>
            </li>
          ))}
        </ul>
        <p className="mt-2 text-[12.5px] text-faint">
          **negrito** e uma linha em branco entre parágrafos. Colchetes, como [sua cidade], são para você trocar na hora de revisar.
        </p>
      </aside>
    </div>
  );
}

function NumberField({ label, value, lo, hi, onChange }: { label: string; value: number; lo: number; hi: number; onChange: (n: number) => void }) {
  return (
    <Field label={label}>
      <input type="number" min={lo} max={hi} value={value} onChange={(e) => onChange(bounded(e.target.value, lo, hi))} className={`${small_input} w-28`} />
    </Field>
  );
}

function PriceTab({ pkg, onChange }: { pkg: ModelPackage; onChange: (p: ModelPackage) => void }) {
  const fixed = pkg.kind !== "mensal";
  const warning = fixed ? shares_warning(pkg.pay) : null;
  const set_share = (i: number, change: Partial<{ pct: number; when: PayWhen }>) =>
    onChange({ ...pkg, pay: pkg.pay.map((s, j) => (j === i ? { ...s, ...change } : s)) });
  return (
    <div className="flex max-w-[640px] flex-col gap-5">
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-[13px] font-medium text-muted">Como cobra</legend>
        <label className="flex items-center gap-2 text-[14px]">
          <input type="radio" name="kind" checked={fixed} onChange={() => onChange(kind_set(pkg, "fechado"))} /> Projeto fechado
        </label>
        <label className="flex items-center gap-2 text-[14px]">
          <input type="radio" name="kind" checked={!fixed} onChange={() => onChange(kind_set(pkg, "mensal"))} /> Mensal (as etapas são o trabalho de cada mês)
        </label>
      </fieldset>
      {fixed ? (
        <>
          <NumberField label="Duração (semanas)" value={pkg.weeks} lo={1} hi={104} onChange={(weeks) => onChange({ ...pkg, weeks })} />
          <section aria-label="Parcelas" className="flex flex-col gap-2">
            <h3 className="text-[13px] font-medium text-muted">Parcelas</h3>
            {pkg.pay.map((s, i) => (
              <div key={i} className="flex items-center gap-2">
                <input
                  type="number"
                  min={1}
                  max={100}
                  aria-label={`Parcela ${i + 1}, porcentagem`}
                  value={s.pct}
                  onChange={(e) => set_share(i, { pct: bounded(e.target.value, 1, 100) })}
                  className={`${small_input} w-20 text-right`}
                />
                <span className="text-[13px] text-muted">%</span>
                <select
                  aria-label={`Parcela ${i + 1}, quando`}
                  value={s.when}
                  onChange={(e) => set_share(i, { when: e.target.value as PayWhen })}
                  className={`${small_input} w-44`}
                >
                  {WHEN.map((w) => (
                    <option key={w.id} value={w.id}>
                      {w.label}
                    </option>
                  ))}
                </select>
                {pkg.pay.length > 1 && (
                  <button
                    type="button"
                    aria-label={`Tirar a parcela ${i + 1}`}
                    title={`Tirar a parcela ${i + 1}`}
                    className={icon_button}
                    onClick={() => onChange({ ...pkg, pay: pkg.pay.filter((_, j) => j !== i) })}
                  >
                    <X size={14} aria-hidden />
                  </button>
                )}
              </div>
            ))}
            {pkg.pay.length < SHARES_MAX && (
              <div>
                <Button icon={Plus} onClick={() => onChange({ ...pkg, pay: [...pkg.pay, { pct: 10, when: "fim" }] })}>
                  Parcela
                </Button>
              </div>
            )}
            {warning && <p className="text-[13px] text-amber-fg">{warning}</p>}
          </section>
        </>
      ) : (
        <div className="flex flex-wrap gap-4">
          <NumberField label="Meses do contrato" value={pkg.months} lo={1} hi={36} onChange={(months) => onChange({ ...pkg, months })} />
          <NumberField label="Dia do pagamento" value={pkg.payDay} lo={1} hi={28} onChange={(payDay) => onChange({ ...pkg, payDay })} />
        </div>
      )}
      <NumberField label="Validade da proposta (dias)" value={pkg.validDays} lo={0} hi={365} onChange={(validDays) => onChange({ ...pkg, validDays })} />
    </div>
  );
}

/** The editor of the screen's model; `onChange` receives every new state. */
export function ModelEditor({
  state,
  stat,
  onChange,
  onSave,
  onCancel,
  onExport,
  busy,
}: {
  state: EditorState;
  stat: ModelStat | null;
  onChange: (s: EditorState) => void;
  onSave: () => void;
  onCancel: () => void;
  onExport: () => void;
  busy: boolean;
}) {
  const [tab, setTab] = useState<EditorTab>("etapas");
  const pkg = state.pkg;
  const set_pkg = (p: ModelPackage) => onChange({ ...state, pkg: p });
  const ratio = stat_ratio(stat);
  const link = rescale_label(stat);
  return (
    <section aria-label="Editor do modelo" className="anim-rise flex flex-col gap-5 rounded-[14px] border border-line bg-panel p-6">
      <div className="flex flex-wrap items-end gap-3">
        <div className="min-w-[280px] flex-1">
          <Field label="Nome do modelo">
            {/* The editor takes the gallery's place: the keyboard starts in its first field. */}
            <input autoFocus value={state.name} onChange={(e) => onChange({ ...state, name: e.target.value })} className={`${input_class} font-serif text-[17px]`} />
          </Field>
        </div>
        <div className="w-52">
          <Field label="Área">
            <select value={state.area} onChange={(e) => onChange({ ...state, area: e.target.value })} className={input_class}>
              {AREAS.map((a) => (
                <option key={a.key} value={a.key}>
                  {a.label}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <div className="flex gap-2">
          <Button onClick={onExport} disabled={busy}>
            Exportar
          </Button>
          <Button variant="ghost" onClick={onCancel}>
            Cancelar
          </Button>
          <Button variant="primary" onClick={onSave} disabled={busy}>
            Salvar
          </Button>
        </div>
      </div>
      <Field label="Descrição curta (aparece no cartão)">
        <input value={typeof pkg.about === "string" ? pkg.about : ""} onChange={(e) => set_pkg({ ...pkg, about: e.target.value })} className={input_class} />
      </Field>
      {ratio !== null && stat && (
        <div role="note" aria-label="Comparado ao que aconteceu" className="flex flex-wrap items-center gap-x-3 gap-y-1 rounded-lg border border-line bg-accent-soft px-4 py-3 text-[14px]">
          <strong className="font-semibold">Comparado ao que aconteceu:</strong>
          <span>{comparison_text(stat)}</span>
          {link && (
            <button type="button" className="font-medium text-link hover:underline" onClick={() => set_pkg(rescale(pkg, stat))}>
              {link}
            </button>
          )}
        </div>
      )}
      <LineTabs label="Partes do modelo" options={EDITOR_TABS} value={tab} onChange={setTab} />
      {tab === "etapas" && (
        <div className="flex flex-col gap-6">
          <StageList title="Etapas (sempre entram)" list={pkg.stages} mayEmpty={false} onChange={(stages) => set_pkg({ ...pkg, stages })} />
          <StageList title="Extras (a pessoa marca ao usar)" list={pkg.extras} mayEmpty onChange={(extras) => set_pkg({ ...pkg, extras })} />
          <p className="text-[13.5px] text-muted">
            Total das etapas: {hours_text(package_minutes({ stages: pkg.stages, extras: [] }))}. Cada etapa vira uma etiqueta nas tarefas do projeto, e é por ela que
            "salvar como modelo" agrupa depois.
          </p>
        </div>
      )}
      {tab === "proposta" && <TextTab label="Texto da proposta" value={pkg.proposal} onChange={(proposal) => set_pkg({ ...pkg, proposal })} />}
      {tab === "contrato" && <TextTab label="Texto do contrato" value={pkg.contract} onChange={(contract) => set_pkg({ ...pkg, contract })} />}
      {tab === "preco" && <PriceTab pkg={pkg} onChange={set_pkg} />}
    </section>
  );
}
