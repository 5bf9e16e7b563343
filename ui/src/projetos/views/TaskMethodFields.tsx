// The task panel's members of the task-level methods, shown for a project that uses each method.
import { Field, input_class } from "../parts";
import type { TaskEdit } from "../task";
import { QUADRANTS } from "./eisenhower";
import { ENERGIES, GTD_LISTS } from "./gtd";
import { NumberCell } from "./parts";
import { MOSCOW, PRIO_FIELDS, prio_number, prio_read, prio_set } from "./prio";

export function TaskMethodFields({ methods, draft, set }: { methods: readonly string[]; draft: TaskEdit; set: (change: Partial<TaskEdit>) => void }) {
  const on = new Set(methods);
  const prio = prio_read(draft.prio);
  return (
    <>
      {on.has("eisenhower") && (
        <Field label="Quadrante">
          <select className={input_class} value={draft.quadrant ?? ""} onChange={(e) => set({ quadrant: e.target.value === "" ? null : Number(e.target.value) })}>
            <option value="">Sem quadrante</option>
            {QUADRANTS.map((q) => (
              <option key={q.id} value={q.id}>
                {q.label} — {q.hint.toLowerCase()}
              </option>
            ))}
          </select>
        </Field>
      )}
      {on.has("gtd") && (
        <fieldset aria-label="GTD" className="grid grid-cols-2 gap-3">
          <Field label="Lista do GTD">
            <select className={input_class} value={draft.gtdList ?? ""} onChange={(e) => set({ gtdList: e.target.value === "" ? null : e.target.value })}>
              <option value="">Fora do GTD</option>
              {GTD_LISTS.map((l) => (
                <option key={l.id} value={l.id}>
                  {l.label}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Contexto">
            <input className={input_class} placeholder="@telefone" value={draft.context ?? ""} onChange={(e) => set({ context: e.target.value === "" ? null : e.target.value })} />
          </Field>
          <Field label="Energia">
            <select className={input_class} value={draft.energy ?? ""} onChange={(e) => set({ energy: e.target.value === "" ? null : Number(e.target.value) })}>
              <option value="">—</option>
              {ENERGIES.map((en) => (
                <option key={en.id} value={en.id}>
                  {en.label}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Aguardando quem">
            <input className={input_class} value={draft.waitingFor ?? ""} onChange={(e) => set({ waitingFor: e.target.value === "" ? null : e.target.value })} />
          </Field>
          <Field label="Aguardando desde">
            <input type="date" className={input_class} value={draft.waitingSince ?? ""} onChange={(e) => set({ waitingSince: e.target.value === "" ? null : e.target.value })} />
          </Field>
        </fieldset>
      )}
      {on.has("priorizacao") && (
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1.5 text-[13px] font-medium text-muted">Priorização</legend>
          {(["rice", "ice"] as const).map((mode) => (
            <div key={mode} className="grid grid-cols-[48px_repeat(4,minmax(0,1fr))] items-center gap-2">
              <span className="font-mono text-[12px] text-muted uppercase">{mode}</span>
              {PRIO_FIELDS[mode].map((f) => (
                <NumberCell
                  key={f.key}
                  wide
                  placeholder={f.label.split(" ")[0]}
                  label={`${mode.toUpperCase()} ${f.label}`}
                  value={prio_number(prio, mode, f.key)}
                  min={f.min}
                  max={f.max}
                  step={f.step}
                  onCommit={(v) => set({ prio: prio_set(draft.prio, mode, f.key, v) })}
                />
              ))}
            </div>
          ))}
          <select aria-label="MoSCoW" className={input_class} value={typeof prio?.moscow === "string" ? prio.moscow : ""} onChange={(e) => set({ prio: prio_set(draft.prio, "moscow", null, e.target.value) })}>
            <option value="">MoSCoW: sem classificação</option>
            {MOSCOW.map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        </fieldset>
      )}
    </>
  );
}
