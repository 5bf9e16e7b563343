import { Check, Lock } from "lucide-react";
import { Link } from "react-router";
import { Badge } from "../kit/Badge";
import { PageHeader } from "../kit/PageHeader";
import { setting_write, usePageStore } from "../store/page_store";
import { type Habit, KB_HABITS, guide_done, guide_progress, guide_toggle } from "./guide";

/** "Guia da base de conhecimento": six habits, each marked by the user once it is routine. */
export function GuidePage() {
  const store = usePageStore();
  const done = guide_done(store.settings);
  const { done: count, total } = guide_progress(done);
  // A failed write leaves the store, and so the card, as it was.
  const toggle = (h: Habit) => void setting_write("guide.done", guide_toggle(store.settings, h.id)).catch(() => {});
  return (
    <div className="mx-auto w-full max-w-[900px] px-8 py-10">
      <PageHeader
        title="Guia da base de conhecimento"
        subtitle="Seis hábitos para montar e manter o seu. Marque cada passo quando ele virar rotina."
        badge={<Badge tone={count === total ? "ok" : "accent"}>{`${count} de ${total}`}</Badge>}
      />
      <div
        className="mt-5 h-1.5 overflow-hidden rounded-full bg-raised"
        role="progressbar"
        aria-label="Progresso do guia"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={count}
      >
        <div className="h-full rounded-full bg-accent transition-[width] duration-500" style={{ width: `${(count / total) * 100}%` }} />
      </div>
      <ol className="mt-6 flex flex-col gap-3" aria-label="Hábitos">
        {KB_HABITS.map((h, i) => (
          <HabitCard key={h.id} habit={h} index={i} done={done.has(h.id)} onToggle={() => toggle(h)} />
        ))}
      </ol>
    </div>
  );
}

function HabitCard({ habit: h, index, done, onToggle }: { habit: Habit; index: number; done: boolean; onToggle: () => void }) {
  return (
    <li
      aria-label={h.title}
      className={`anim-rise flex gap-4 rounded-xl border bg-card p-5 ${done ? "border-line" : "border-line-strong"} ${h.soon ? "opacity-70" : ""}`}
      style={{ animationDelay: `${index * 0.05}s` }}
    >
      <span
        className={`flex size-9 shrink-0 items-center justify-center rounded-full ${done ? "bg-accent text-on-accent" : "bg-raised font-mono text-[13px] text-muted"}`}
      >
        {done ? <Check size={18} aria-label="Feito" /> : String(index + 1).padStart(2, "0")}
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <div className="flex flex-wrap items-center gap-2.5">
          <h2 className="font-serif text-[22px] leading-snug">{h.title}</h2>
          {h.soon && <Badge tone="muted">Fase 3</Badge>}
        </div>
        <p className="text-[14.5px] leading-relaxed text-muted">{h.why}</p>
        <ul className="flex flex-col gap-1">
          {h.how.map((line) => (
            <li key={line} className="flex gap-2.5 text-[14px] leading-relaxed">
              <span className="mt-[9px] size-1.5 shrink-0 rounded-full bg-accent" aria-hidden />
              <span>{line}</span>
            </li>
          ))}
        </ul>
        {h.example && <p className="rounded-md bg-raised px-3 py-2 font-mono text-[12.5px] break-words">{h.example}</p>}
        {(h.soon || h.id !== "criar" || !done) && (
          <div className="mt-1 flex flex-wrap items-center gap-2">
            {h.action && !done && (
              <Link
                to={h.action.to}
                className="inline-flex h-9 items-center rounded-md bg-accent px-4 text-[14px] font-medium text-on-accent hover:bg-accent-strong"
              >
                {h.action.label}
              </Link>
            )}
            {h.soon ? (
              <span className="inline-flex items-center gap-1.5 text-[13.5px] text-muted">
                <Lock size={14} aria-hidden />
                Em breve
              </span>
            ) : (
              h.id !== "criar" && (
                <button
                  type="button"
                  aria-pressed={done}
                  onClick={onToggle}
                  className={`inline-flex h-9 items-center gap-1.5 rounded-md border px-4 text-[14px] font-medium transition-colors ${
                    done ? "border-line bg-raised text-muted hover:bg-hover" : "border-line-strong bg-card text-fg hover:bg-hover"
                  }`}
                >
                  {done && <Check size={15} aria-hidden />}
                  {done ? "Desmarcar" : "Já faço isso"}
                </button>
              )
            )}
          </div>
        )}
      </div>
    </li>
  );
}
