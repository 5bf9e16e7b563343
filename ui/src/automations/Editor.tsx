import { Plus, Trash2, X } from "lucide-react";
import { type ReactNode, useEffect, useRef, useState } from "react";
import { STAGE_DEFAULT_NAMES, STAGE_KEYS } from "../crm/stages";
import { Button } from "../kit/Button";
import { area_class, field_base, icon_button, input_class } from "../kit/forms";
import { useScopeNames } from "../projetos/hooks";
import { auto_rehearse } from "./api";
import {
  ACTION_CHOICES,
  type Act,
  type ActKind,
  type Automation,
  automation_edited,
  type AutomationRun,
  type Condition,
  PRIORITIES,
  type ProjectChoice,
  REHEARSAL_SHOWN,
  type RehearsalLine,
  TRIGGER_CHOICES,
  type Trigger,
  type TriggerKind,
  WEEKDAYS,
  cents_reais,
  days_read,
  days_word,
  fallback_label,
  hour_read,
  project_groups,
  reais_cents,
  rehearsal_head,
  rehearsal_key,
  rehearsal_line,
  run_blocker,
  score_read,
  task_fallback,
  text_condition,
  value_condition,
} from "./automations";
import { RunRow } from "./RunRow";
import { useUnsaved } from "../kit/unsaved";

const select_class = `${field_base} h-9`;
const small_input = `${field_base} h-9`;

function Word({ children }: { children: ReactNode }) {
  return <span className="mt-2.5 w-14 shrink-0 font-mono text-[11.5px] font-semibold tracking-[0.12em] text-link">{children}</span>;
}

function Line({ word, children }: { word: string; children: ReactNode }) {
  return (
    <div className="flex items-start gap-2 text-[14px]">
      <Word>{word}</Word>
      <div className="flex min-w-0 flex-1 flex-wrap items-center gap-2">{children}</div>
    </div>
  );
}

/** A number field whose typed value goes through `read`; what it shows is what was kept. */
function NumberField({ label, value, min, max, read, onValue }: { label: string; value: number; min: number; max: number; read: (t: string) => number; onValue: (n: number) => void }) {
  return (
    <input
      type="number"
      aria-label={label}
      min={min}
      max={max}
      value={value}
      onChange={(e) => onValue(read(e.target.value))}
      className={`${small_input} w-20`}
    />
  );
}

/** "Valor em reais" keeps the typed text while the stored cents follow it. */
function ReaisField({ cents, onValue }: { cents: unknown; onValue: (n: number) => void }) {
  const [text, setText] = useState(() => cents_reais(cents).replace(".", ","));
  return (
    <input
      type="text"
      inputMode="decimal"
      aria-label="Valor em reais"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onValue(reais_cents(e.target.value));
      }}
      className={`${small_input} w-28`}
    />
  );
}

function TriggerFields({ trigger, onChange }: { trigger: Trigger; onChange: (t: Trigger) => void }) {
  switch (trigger.kind) {
    case "opp_stage":
      return (
        <select aria-label="Estágio" value={trigger.stage ?? ""} onChange={(e) => onChange({ ...trigger, stage: e.target.value })} className={select_class}>
          {STAGE_KEYS.map((k) => (
            <option key={k} value={k}>
              {STAGE_DEFAULT_NAMES[k]}
            </option>
          ))}
        </select>
      );
    case "task_done":
      return (
        <>
          <span>com o título contendo </span>
          <input
            aria-label="Título contém"
            placeholder="qualquer"
            value={trigger.contains ?? ""}
            onChange={(e) => onChange({ ...trigger, contains: e.target.value })}
            className={`${small_input} w-44`}
          />
        </>
      );
    case "tx_overdue":
      return (
        <>
          <span>há </span>
          <NumberField label="Dias" value={trigger.days ?? 0} min={0} max={90} read={days_read} onValue={(days) => onChange({ ...trigger, days })} />
          <span> {days_word(trigger.days ?? 0)}</span>
        </>
      );
    case "lead_icp":
      return (
        <>
          <NumberField label="Nota mínima" value={trigger.min ?? 0} min={0} max={100} read={score_read} onValue={(min) => onChange({ ...trigger, min })} />
          <span> ou mais</span>
        </>
      );
    case "weekly":
      return (
        <>
          <select aria-label="Dia" value={trigger.weekday ?? 0} onChange={(e) => onChange({ ...trigger, weekday: Number(e.target.value) })} className={select_class}>
            {WEEKDAYS.map((d, i) => (
              <option key={d} value={i}>
                na {d}
              </option>
            ))}
          </select>
          <span>às </span>
          <NumberField label="Hora" value={trigger.hour ?? 0} min={0} max={23} read={hour_read} onValue={(hour) => onChange({ ...trigger, hour })} />
          <span>h</span>
        </>
      );
    default:
      return null;
  }
}

function ConditionFields({ c, onChange }: { c: Condition; onChange: (c: Condition) => void }) {
  return (
    <>
      <select
        aria-label="Campo"
        value={c.field}
        onChange={(e) => onChange(e.target.value === "text" ? text_condition() : value_condition())}
        className={select_class}
      >
        <option value="value">o valor</option>
        <option value="text">o nome ou título</option>
      </select>
      {c.field === "text" ? (
        <>
          <span>tiver </span>
          <input aria-label="Texto" value={String(c.value ?? "")} onChange={(e) => onChange({ ...c, value: e.target.value })} className={`${small_input} w-44`} />
        </>
      ) : (
        <>
          <select aria-label="Comparação" value={c.op} onChange={(e) => onChange({ ...c, op: e.target.value })} className={select_class}>
            <option value="gt">for maior que</option>
            <option value="lt">for menor que</option>
          </select>
          <ReaisField cents={c.value} onValue={(value) => onChange({ ...c, value })} />
        </>
      )}
    </>
  );
}

/**
 * The project of a "criar tarefa": the projects that are not archived, by scope, after the entry
 * for none, which names where the task then goes. A chosen project that was archived stays listed;
 * one that was deleted shows as such.
 */
function ProjectMenu({
  value,
  fallback,
  projects,
  onValue,
}: {
  value: number | null;
  fallback: "criado" | "gatilho" | null;
  projects: ProjectChoice[] | null;
  onValue: (id: number | null) => void;
}) {
  const scopes = useScopeNames();
  const groups = project_groups(projects ?? [], scopes, value);
  const listed = value !== null && (projects ?? []).some((p) => p.id === value);
  return (
    <>
      <span>no projeto</span>
      <select
        aria-label="Projeto"
        value={value ?? ""}
        onChange={(e) => onValue(e.target.value === "" ? null : Number(e.target.value))}
        className={`${select_class} max-w-56`}
      >
        <option value="">{fallback_label(fallback)}</option>
        {value !== null && !listed && <option value={value}>{projects === null ? "…" : "(apagado)"}</option>}
        {groups.map((g) => (
          <optgroup key={g.scope} label={g.name}>
            {g.projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.archived ? `${p.name} (arquivado)` : p.name}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
    </>
  );
}

function ActionFields({
  a,
  fallback,
  projects,
  onChange,
}: {
  a: Act;
  fallback: "criado" | "gatilho" | null;
  projects: ProjectChoice[] | null;
  onChange: (a: Act) => void;
}) {
  const days = (
    <>
      <span> em </span>
      <NumberField label="Dias" value={a.inDays ?? 0} min={0} max={365} read={days_read} onValue={(inDays) => onChange({ ...a, inDays })} />
      <span> {days_word(a.inDays ?? 0)}</span>
    </>
  );
  switch (a.kind) {
    case "create_task":
      return (
        <>
          <input aria-label="Título da tarefa" value={a.title ?? ""} onChange={(e) => onChange({ ...a, title: e.target.value })} className={`${small_input} w-64`} />
          {days}
          <select aria-label="Prioridade" value={a.priority ?? 0} onChange={(e) => onChange({ ...a, priority: Number(e.target.value) })} className={select_class}>
            {PRIORITIES.map((p) => (
              <option key={p.value} value={p.value}>
                {p.label}
              </option>
            ))}
          </select>
          <ProjectMenu value={a.projectId ?? null} fallback={fallback} projects={projects} onValue={(projectId) => onChange({ ...a, projectId })} />
        </>
      );
    case "create_project":
      return <input aria-label="Nome do projeto" value={a.name ?? ""} onChange={(e) => onChange({ ...a, name: e.target.value })} className={`${small_input} w-64`} />;
    case "notify":
      return <input aria-label="Texto do aviso" value={a.text ?? ""} onChange={(e) => onChange({ ...a, text: e.target.value })} className={`${small_input} w-72`} />;
    case "followup":
      return (
        <>
          <input aria-label="Texto do follow-up" value={a.text ?? ""} onChange={(e) => onChange({ ...a, text: e.target.value })} className={`${small_input} w-64`} />
          {days}
        </>
      );
    case "message":
      return (
        <textarea
          aria-label="Mensagem"
          rows={2}
          value={a.text ?? ""}
          onChange={(e) => onChange({ ...a, text: e.target.value })}
          className={`${area_class} min-w-[min(24rem,100%)] flex-1`}
        />
      );
    default:
      return null;
  }
}

function Rehearsal({ lines, blocker }: { lines: RehearsalLine[] | null; blocker: string | null }) {
  return (
    <section aria-label="Ensaio · últimos 30 dias" className="rounded-lg border border-line bg-raised px-4 py-3">
      <h3 className="font-mono text-[11.5px] font-semibold tracking-[0.12em] text-muted">Ensaio · últimos 30 dias</h3>
      {blocker !== null && <p className="mt-2 text-[14px] font-semibold text-error">Do jeito que está, não roda: {blocker}</p>}
      <p className="mt-2 text-[14px] font-medium">{rehearsal_head(lines, blocker !== null)}</p>
      {lines !== null && lines.length > 0 && (
        <ul className="mt-1 flex flex-col gap-0.5 text-[13.5px]">
          {lines.slice(0, REHEARSAL_SHOWN).map((l, i) => (
            <li key={i} className={l.wouldRun ? "" : "text-faint"}>
              {rehearsal_line(l)}
            </li>
          ))}
        </ul>
      )}
      <p className="mt-2 text-[12.5px] text-muted">Nada é criado no ensaio. Ao ligar, ela vale daqui para frente.</p>
    </section>
  );
}

/** The editor of one automation; made afresh (by its key) when another one is chosen. */
export function Editor({
  automation,
  runs,
  projects,
  busy,
  onSave,
  onCancel,
  onDelete,
  onOpen,
  onUndo,
  onRerun,
}: {
  automation: Automation;
  runs: AutomationRun[];
  /** What a "criar tarefa" may name; null while not loaded. */
  projects: ProjectChoice[] | null;
  busy: boolean;
  /** Resolves true once saved. */
  onSave: (working: Automation, enabled: boolean) => Promise<boolean>;
  onCancel: () => void;
  onDelete: (id: number) => void;
  onOpen: (route: string) => void;
  onUndo: (run: AutomationRun) => void;
  onRerun: (run: AutomationRun) => void;
}) {
  const [working, setWorking] = useState<Automation>(automation);
  const [lines, setLines] = useState<RehearsalLine[] | null>(null);
  const key = rehearsal_key(working);
  const latest = useRef(working);
  latest.current = working;

  // The rehearsal waits for a pause in the edits of the trigger or the conditions.
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      auto_rehearse(latest.current).then(
        (l) => live && setLines(l),
        () => live && setLines(null),
      );
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [key]);

  const saved = automation.id !== null;
  // Leaving with edits asks first; saving from that question keeps an automation on or off as it was.
  useUnsaved(automation_edited(working, automation), () => onSave(latest.current, saved && automation.enabled));
  const set_trigger = (trigger: Trigger) => setWorking((w) => ({ ...w, trigger }));
  const set_condition = (i: number, c: Condition | null) =>
    setWorking((w) => ({ ...w, conditions: c === null ? w.conditions.filter((_, j) => j !== i) : w.conditions.map((x, j) => (j === i ? c : x)) }));
  const set_action = (i: number, a: Act | null) =>
    setWorking((w) => ({ ...w, actions: a === null ? w.actions.filter((_, j) => j !== i) : w.actions.map((x, j) => (j === i ? a : x)) }));
  const mine = runs.filter((r) => r.automationId === automation.id).slice(0, 8);

  return (
    <div className="flex flex-col gap-4" aria-label="Editor da automação" role="group">
      <label className="flex flex-col gap-1.5">
        <span className="text-[13px] font-medium text-muted">Nome</span>
        {/* A new automation starts in its name; picking one from the list leaves the keyboard there. */}
        <input
          autoFocus={working.id === null}
          className={input_class}
          placeholder="ex.: Proposta aceita vira projeto"
          value={working.name}
          onChange={(e) => setWorking((w) => ({ ...w, name: e.target.value }))}
        />
      </label>

      <div className="flex flex-col gap-3 rounded-lg border border-line bg-card px-4 py-4" aria-label="Frase da automação" role="group">
        <Line word="QUANDO">
          <select
            aria-label="Gatilho"
            value={working.trigger.kind}
            onChange={(e) => set_trigger(TRIGGER_CHOICES.find((c) => c.kind === (e.target.value as TriggerKind))!.make())}
            className={select_class}
          >
            {TRIGGER_CHOICES.map((c) => (
              <option key={c.kind} value={c.kind}>
                {c.label}
              </option>
            ))}
          </select>
          <TriggerFields trigger={working.trigger} onChange={set_trigger} />
        </Line>
        {working.conditions.map((c, i) => (
          <Line key={i} word={i === 0 ? "SE" : "E"}>
            <ConditionFields c={c} onChange={(x) => set_condition(i, x)} />
            <button type="button" aria-label="Tirar condição" title="Tirar condição" className={icon_button} onClick={() => set_condition(i, null)}>
              <X size={15} aria-hidden />
            </button>
          </Line>
        ))}
        <div className="pl-16">
          <Button variant="ghost" onClick={() => setWorking((w) => ({ ...w, conditions: [...w.conditions, value_condition()] }))}>
            + condição
          </Button>
        </div>
        {working.actions.map((a, i) => (
          <Line key={i} word={i === 0 ? "ENTÃO" : "E"}>
            <select
              aria-label="Ação"
              value={a.kind}
              onChange={(e) => set_action(i, ACTION_CHOICES.find((c) => c.kind === (e.target.value as ActKind))!.make())}
              className={select_class}
            >
              {ACTION_CHOICES.map((c) => (
                <option key={c.kind} value={c.kind}>
                  {c.label}
                </option>
              ))}
            </select>
            <ActionFields a={a} fallback={task_fallback(working, i)} projects={projects} onChange={(x) => set_action(i, x)} />
            <button type="button" aria-label="Tirar ação" title="Tirar ação" className={icon_button} onClick={() => set_action(i, null)}>
              <X size={15} aria-hidden />
            </button>
          </Line>
        ))}
        <div className="pl-16">
          <Button variant="ghost" icon={Plus} onClick={() => setWorking((w) => ({ ...w, actions: [...w.actions, ACTION_CHOICES[0].make()] }))}>
            ação
          </Button>
        </div>
        <p className="text-[12.5px] text-muted">{"{cliente}, {titulo} e {valor} viram o nome, o título e o valor do que disparou."}</p>
      </div>

      <Rehearsal lines={lines} blocker={run_blocker(working, projects)} />

      <div className="flex flex-wrap items-center gap-2">
        <Button variant="primary" disabled={busy} onClick={() => void onSave(working, true)}>
          Salvar e ligar
        </Button>
        {saved && (
          <Button variant="secondary" disabled={busy} onClick={() => void onSave(working, false)}>
            {automation.enabled ? "Desligar" : "Salvar desligada"}
          </Button>
        )}
        {!saved && (
          <Button variant="ghost" onClick={onCancel}>
            Cancelar
          </Button>
        )}
        {saved && (
          <Button variant="ghost" icon={Trash2} disabled={busy} onClick={() => onDelete(automation.id!)}>
            Apagar
          </Button>
        )}
        {working.actions.some((a) => a.kind === "message") && <span className="text-[13px] text-muted">O WhatsApp fica esperando você confirmar.</span>}
      </div>

      {saved && mine.length > 0 && (
        <section aria-label="O que ela fez" className="flex flex-col gap-2">
          <h3 className="text-[14px] font-semibold">O que ela fez</h3>
          <ul className="flex flex-col divide-y divide-line rounded-lg border border-line bg-card">
            {mine.map((r) => (
              <RunRow key={r.id} run={r} allRuns={false} busy={busy} onOpen={onOpen} onUndo={onUndo} onRerun={onRerun} />
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
