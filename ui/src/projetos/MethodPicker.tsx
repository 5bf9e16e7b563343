import { Field, input_class } from "./parts";
import { method_toggle } from "./projects";
import { FOCUS_RULES, METHODS, WEEKDAYS } from "./task";

const ORDER = METHODS.map((m) => m.id);

/** The ten methods as switches; "Quadro (Kanban)" is always on. */
export function MethodPicker({ methods, onChange, legend = true }: { methods: string[]; onChange: (m: string[]) => void; legend?: boolean }) {
  const on = new Set(methods);
  return (
    <fieldset className="flex flex-col gap-2">
      <legend className={legend ? "mb-1.5 text-[13px] font-medium text-muted" : "sr-only"}>Métodos</legend>
      <div className="grid grid-cols-2 gap-x-4 gap-y-1.5">
        {METHODS.map((m) => (
          <label key={m.id} className="flex items-center gap-2 text-[14px]">
            <input
              type="checkbox"
              className="size-4 accent-[var(--t-accent)]"
              checked={m.id === "kanban" || on.has(m.id)}
              disabled={m.id === "kanban"}
              onChange={() => onChange(method_toggle(methods, m.id, ORDER))}
            />
            {m.label}
          </label>
        ))}
      </div>
    </fieldset>
  );
}

/** The day-focus rule and the weekday of the weekly review (none or a weekday). */
export function RulePicker({
  focusRule,
  reviewDay,
  onFocusRule,
  onReviewDay,
}: {
  focusRule: string;
  reviewDay: number | null;
  onFocusRule: (r: string) => void;
  onReviewDay: (d: number | null) => void;
}) {
  return (
    <div className="grid grid-cols-2 gap-4">
      <Field label="Regra do foco do dia">
        <select className={input_class} value={focusRule} onChange={(e) => onFocusRule(e.target.value)}>
          {FOCUS_RULES.map((r) => (
            <option key={r.id} value={r.id}>
              {r.label}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Revisão semanal">
        <select
          className={input_class}
          value={reviewDay === null ? "" : String(reviewDay)}
          onChange={(e) => onReviewDay(e.target.value === "" ? null : Number(e.target.value))}
        >
          <option value="">Sem revisão</option>
          {WEEKDAYS.map((d, i) => (
            <option key={i} value={i}>
              {d}
            </option>
          ))}
        </select>
      </Field>
    </div>
  );
}
