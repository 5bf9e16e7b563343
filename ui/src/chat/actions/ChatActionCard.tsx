import { useEffect, useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { day_short } from "../../kit/days";
import { card_button, card_count, card_label, cents_field, cents_typed, done_message } from "./card";
import { KIND_LABELS, type ChatAction, type ChatContext } from "./parse";
import { action_summary, chat_action_run, log_add } from "./run";

export interface ChatActionCardProps {
  actions: ChatAction[];
  ctx: ChatContext;
  compact?: boolean;
  onDone: (message: string) => void;
  onCancel: () => void;
  onAsk?: () => void;
}

const field = "w-full rounded-md border border-line-strong bg-card px-2 py-1 text-[13px] text-fg focus:border-accent focus:outline-none";

/** The orders read from a text, to check, correct and confirm; nothing is written before "confirm". */
export function ChatActionCard({ actions: proposed, ctx, compact = false, onDone, onCancel, onAsk }: ChatActionCardProps) {
  const [actions, setActions] = useState<ChatAction[]>(proposed);
  const [ticks, setTicks] = useState<boolean[]>(() => proposed.map(() => true));
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState<string[]>([]);

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !working) onCancel();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onCancel, working]);

  const count = card_count(actions, ticks);
  const set = (i: number, a: ChatAction) => setActions(actions.map((x, j) => (j === i ? a : x)));

  async function confirm() {
    setWorking(true);
    setError(null);
    const texts = [...done];
    const left = [...ticks];
    try {
      for (let i = 0; i < actions.length; i++) {
        if (!left[i]) continue;
        const entry = await chat_action_run(actions[i], ctx);
        log_add(entry);
        texts.push(entry.text);
        // Done actions stay done: a second confirmation after a failure does not repeat them.
        left[i] = false;
        setTicks([...left]);
        setDone([...texts]);
      }
    } catch (e) {
      setError(error_text(e));
      setWorking(false);
      return;
    }
    setWorking(false);
    onDone(done_message(texts));
  }

  const single = actions.length === 1;
  return (
    <section aria-label="Ação para conferir" className="rounded-lg border border-accent/40 bg-card px-3.5 py-3 text-[13px]" data-kind="actions">
      <p className="text-[11.5px] font-medium tracking-wide text-faint uppercase">{card_label(actions, ctx)}</p>
      {single && actions[0].kind !== "move" && actions[0].kind !== "sprint" && <OneSummary action={actions[0]} ctx={ctx} />}
      {single ? (
        <OneForm action={actions[0]} ctx={ctx} onChange={(a) => set(0, a)} />
      ) : (
        <ul className="mt-2 flex flex-col gap-1.5">
          {actions.map((a, i) => {
            const s = action_summary(a, ctx);
            return (
              <li key={i}>
                <label className="flex items-start gap-2">
                  <input
                    type="checkbox"
                    checked={ticks[i]}
                    disabled={working}
                    onChange={(e) => setTicks(ticks.map((t, j) => (j === i ? e.target.checked : t)))}
                    className="mt-1 accent-[var(--t-accent)]"
                  />
                  <span className="min-w-0">
                    <span>
                      {KIND_LABELS[a.kind]}: <b className="font-medium">{s.title}</b>
                    </span>
                    <span className="block text-[12px] text-muted">{s.line}</span>
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
      )}
      {error !== null && (
        <p role="alert" className="mt-2 rounded-md border border-error/40 px-2 py-1.5 text-[12.5px] text-error">
          {error}
        </p>
      )}
      <div className="mt-3 flex flex-wrap gap-2">
        <Button variant="primary" disabled={working || count === 0} onClick={() => void confirm()}>
          {card_button(actions, count, working, compact)}
        </Button>
        <Button variant="ghost" disabled={working} onClick={onCancel}>
          {compact ? "Cancelar · Esc" : "Cancelar"}
        </Button>
        {onAsk && (
          <Button variant="ghost" disabled={working} onClick={onAsk}>
            Perguntar ao Chat em vez disso
          </Button>
        )}
      </div>
    </section>
  );
}

function OneSummary({ action, ctx }: { action: ChatAction; ctx: ChatContext }) {
  const s = action_summary(action, ctx);
  return (
    <div className="mt-1">
      <p className="font-medium break-words">{s.title}</p>
      <p className="text-[12px] text-muted">{s.line}</p>
    </div>
  );
}

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex flex-col gap-0.5 text-[12px] text-muted">
      {label}
      {children}
    </label>
  );
}

function OneForm({ action: a, ctx, onChange }: { action: ChatAction; ctx: ChatContext; onChange: (a: ChatAction) => void }) {
  const projects = (value: number | null, pick: (id: number | null) => void) => (
    <Field label="Projeto">
      <select className={field} value={value ?? ""} onChange={(e) => pick(e.target.value === "" ? null : Number(e.target.value))}>
        {value === null && <option value="">Escolha…</option>}
        {ctx.projects.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
    </Field>
  );
  const grid = "mt-2 grid grid-cols-2 gap-2";
  switch (a.kind) {
    case "tx": {
      const t = a.tx;
      const tx = (change: Partial<typeof t>) => onChange({ ...a, tx: { ...t, ...change } });
      return (
        <div className={grid}>
          <Field label="Tipo">
            <select className={field} value={t.kind} onChange={(e) => tx({ kind: e.target.value as "in" | "out" })}>
              <option value="out">Despesa</option>
              <option value="in">Receita</option>
            </select>
          </Field>
          <Field label="Valor (R$)">
            <MoneyInput cents={t.amount} onChange={(amount) => tx({ amount })} />
          </Field>
          <Field label="Data">
            <input type="date" className={field} value={t.due} onChange={(e) => tx({ due: e.target.value, paidAt: e.target.value <= ctx.today ? e.target.value : null })} />
          </Field>
          <Field label="Descrição">
            <input className={field} value={t.description} onChange={(e) => tx({ description: e.target.value })} />
          </Field>
          <Field label="Categoria">
            <input className={field} value={t.category} onChange={(e) => tx({ category: e.target.value })} />
          </Field>
          <Field label="Conta">
            <input className={field} value={t.account} placeholder="opcional" onChange={(e) => tx({ account: e.target.value })} />
          </Field>
        </div>
      );
    }
    case "task":
      return (
        <div className={grid}>
          <div className="col-span-2">
            <Field label="Título">
              <input className={field} value={a.title} onChange={(e) => onChange({ ...a, title: e.target.value })} />
            </Field>
          </div>
          <Field label="Quando">
            <input type="date" className={field} value={a.date} onChange={(e) => onChange({ ...a, date: e.target.value })} />
          </Field>
          <Field label="Hora">
            <input type="time" className={field} value={a.time} onChange={(e) => onChange({ ...a, time: e.target.value })} />
          </Field>
          <div className="col-span-2">{projects(a.projectId, (projectId) => onChange({ ...a, projectId }))}</div>
        </div>
      );
    case "followup":
      return (
        <div className={grid}>
          <div className="col-span-2">
            <Field label="O que fazer">
              <input className={field} value={a.title} onChange={(e) => onChange({ ...a, title: e.target.value })} />
            </Field>
          </div>
          <Field label="Dia">
            <input type="date" className={field} value={a.date} onChange={(e) => onChange({ ...a, date: e.target.value })} />
          </Field>
          <Field label="Hora">
            <input type="time" className={field} value={a.time} onChange={(e) => onChange({ ...a, time: e.target.value })} />
          </Field>
        </div>
      );
    case "opp":
      return (
        <div className={grid}>
          <div className="col-span-2">
            <Field label={a.companyId === null ? "Cliente (novo)" : "Cliente"}>
              <input
                className={field}
                value={a.companyName}
                readOnly={a.companyId !== null}
                onChange={(e) => onChange({ ...a, companyName: e.target.value })}
              />
            </Field>
          </div>
          <Field label="Título">
            <input className={field} value={a.title} onChange={(e) => onChange({ ...a, title: e.target.value })} />
          </Field>
          <Field label="Valor (R$)">
            <MoneyInput cents={a.value} onChange={(value) => onChange({ ...a, value })} />
          </Field>
        </div>
      );
    case "hours":
      return (
        <div className={grid}>
          <Field label="Minutos">
            <input
              type="number"
              min={1}
              className={field}
              value={a.minutes}
              onChange={(e) => onChange({ ...a, minutes: Math.max(1, Math.round(Number(e.target.value) || 1)) })}
            />
          </Field>
          <Field label="Dia">
            <input type="date" className={field} value={a.day} onChange={(e) => onChange({ ...a, day: e.target.value })} />
          </Field>
          <div className="col-span-2">{projects(a.projectId, (id) => id !== null && onChange({ ...a, projectId: id }))}</div>
        </div>
      );
    case "move":
      return (
        <p className="mt-2">
          "{a.taskTitle}" vai para a coluna <b className="font-medium">{a.columnName}</b>.
        </p>
      );
    case "sprint":
      return (
        <div className="mt-2 flex flex-col gap-1.5">
          <label className="flex items-center gap-2">
            <input type="checkbox" checked disabled className="accent-[var(--t-accent)]" />
            <span>
              Criar a "{a.name}", {day_short(a.start)} a {day_short(a.end)}
            </span>
          </label>
          {a.items.length === 0 && <p className="text-[12.5px] text-muted">Nenhuma tarefa urgente aberta neste projeto: a sprint nasce vazia.</p>}
          {a.items.map((item, i) => (
            <label key={item.id} className="flex items-start gap-2">
              <input
                type="checkbox"
                checked={item.checked}
                onChange={(e) => onChange({ ...a, items: a.items.map((x, j) => (j === i ? { ...x, checked: e.target.checked } : x)) })}
                className="mt-1 accent-[var(--t-accent)]"
              />
              <span>
                Pôr <b className="font-medium">{item.title}</b> na sprint
              </span>
            </label>
          ))}
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={a.review} onChange={(e) => onChange({ ...a, review: e.target.checked })} className="accent-[var(--t-accent)]" />
            <span>Tarefa "Reunião de revisão" no último dia, 16:00</span>
          </label>
        </div>
      );
  }
}

function MoneyInput({ cents, onChange }: { cents: number; onChange: (cents: number) => void }) {
  const [text, setText] = useState(cents_field(cents));
  return (
    <input
      inputMode="decimal"
      className={field}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onChange(cents_typed(e.target.value));
      }}
      onBlur={() => setText(cents_field(cents))}
    />
  );
}
