// One recommendation of a bot: its rating, the project and due day it would become a task in, and
// the decisions (later, dismissed, back again).
import { Check, Clock, ThumbsDown, ThumbsUp } from "lucide-react";
import { useState } from "react";
import { field_base } from "../kit/forms";
import { useScopeOptions } from "../store/page_store";
import { rec_rate } from "./api";
import { initial_project, project_groups } from "./bots";
import type { BotRec, ProjectRef, RecStatus } from "./records";

const HIGH = "bg-[#FBE7C6] text-[#6B4300] dark:bg-[#3A2A0A] dark:text-[#F2C27A]";
const NEUTRAL = "bg-raised text-muted";

const frame: Record<RecStatus, string> = {
  task: "border-[color-mix(in_srgb,var(--t-ok)_24%,var(--t-card))] bg-[color-mix(in_srgb,var(--t-ok)_8%,var(--t-card))] dark:border-[color-mix(in_srgb,var(--t-ok)_40%,transparent)] dark:bg-[color-mix(in_srgb,var(--t-ok)_10%,var(--t-raised))]",
  dismissed: "border-dashed border-line-strong bg-card opacity-70",
  new: "border-line bg-card",
  later: "border-line bg-card",
};

export function RecCard({
  rec,
  projects,
  onTask,
  onDecide,
}: {
  rec: BotRec;
  projects: readonly ProjectRef[];
  onTask: (rec: BotRec, projectId: number, due: string | null) => Promise<void>;
  onDecide: (rec: BotRec, status: RecStatus) => void;
}) {
  const scopes = useScopeOptions();
  const [project, setProject] = useState<number | null>(() => initial_project(rec, projects));
  // A card shown before any project existed takes the first one that appears.
  const fallback = initial_project(rec, projects);
  if (project === null && fallback !== null) setProject(fallback);
  const [due, setDue] = useState("");
  const [busy, setBusy] = useState(false);
  const [rating, setRating] = useState(rec.rating ?? 0);
  const [seenRating, setSeenRating] = useState(rec.rating);
  if (seenRating !== rec.rating) {
    setSeenRating(rec.rating);
    setRating(rec.rating ?? 0);
  }
  const rate = (value: number) => {
    const before = rating;
    const next = before === value ? 0 : value;
    setRating(next);
    rec_rate(rec.id, next).catch(() => setRating(before));
  };
  const to_task = async () => {
    if (project === null) return;
    setBusy(true);
    try {
      await onTask(rec, project, due === "" ? null : due);
    } finally {
      setBusy(false);
    }
  };
  const priority = rec.priority >= 3 ? "alta" : rec.priority <= 1 ? "baixa" : "média";
  const own = projects.find((p) => p.id === rec.projectId);
  const groups = project_groups(scopes, projects);

  return (
    <article aria-label={`Recomendação: ${rec.title}`} className={`flex flex-col gap-2 rounded-lg border px-4 py-3 ${frame[rec.status]}`}>
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate font-mono text-[10.5px] tracking-[0.14em] text-muted">
          RECOMENDAÇÃO · {rec.botName.toUpperCase()}
        </span>
        <span className={`rounded-sm px-1.5 py-0.5 text-[11.5px] font-medium ${priority === "alta" ? HIGH : NEUTRAL}`}>{priority}</span>
        <span role="group" aria-label="Avaliar a recomendação" className="flex gap-0.5">
          <button
            type="button"
            title="Boa: o bot usa como exemplo"
            aria-label="Boa: o bot usa como exemplo"
            aria-pressed={rating === 1}
            onClick={() => rate(1)}
            className={`rounded p-1 hover:bg-raised ${rating === 1 ? "text-ok" : "text-faint"}`}
          >
            <ThumbsUp size={14} aria-hidden fill={rating === 1 ? "currentColor" : "none"} />
          </button>
          <button
            type="button"
            title="Ruim: o bot evita esse tipo"
            aria-label="Ruim: o bot evita esse tipo"
            aria-pressed={rating === -1}
            onClick={() => rate(-1)}
            className={`rounded p-1 hover:bg-raised ${rating === -1 ? "text-error" : "text-faint"}`}
          >
            <ThumbsDown size={14} aria-hidden fill={rating === -1 ? "currentColor" : "none"} />
          </button>
        </span>
      </div>
      <p className="text-[14px] font-semibold">{rec.title}</p>
      {rec.why !== "" && <p className="text-[13px] text-muted">{rec.why}</p>}
      {(rec.fact !== "" || rec.inference !== "") && (
        <div className="flex flex-col gap-0.5 rounded-md bg-raised px-3 py-2 text-[12.5px]">
          {rec.fact !== "" && (
            <p>
              <span className="font-medium">Fato:</span> {rec.fact}
            </p>
          )}
          {rec.inference !== "" && (
            <p>
              <span className="font-medium">Inferência:</span> <em>{rec.inference}</em>
            </p>
          )}
        </div>
      )}
      {rec.status === "task" && (
        <p className="flex items-center gap-1.5 text-[13px] text-ok">
          <Check size={14} aria-hidden />
          <span>
            Virou tarefa
            {own && (
              <>
                {" em "}
                <a href="#/projetos" className="underline-offset-2 hover:underline">
                  {own.name}
                </a>
              </>
            )}
            .
          </span>
        </p>
      )}
      {rec.status === "dismissed" && (
        <p className="text-[13px] text-muted">
          Dispensada.{" "}
          <button type="button" className="text-link hover:underline" onClick={() => onDecide(rec, "new")}>
            Desfazer
          </button>
        </p>
      )}
      {(rec.status === "new" || rec.status === "later") && (
        <>
          <div className="flex flex-wrap items-center gap-2 text-[13px]">
            <label className="flex items-center gap-1.5">
              <span className="text-muted">Projeto</span>
              <select
                className={`${field_base} h-8 max-w-[170px] px-2 text-[13px]`}
                value={project ?? ""}
                onChange={(e) => setProject(e.target.value === "" ? null : Number(e.target.value))}
              >
                {groups.length === 0 ? (
                  <option value="">nenhum projeto</option>
                ) : (
                  groups.map((g) => (
                    <optgroup key={g.scope.id} label={g.scope.name}>
                      {g.projects.map((p) => (
                        <option key={p.id} value={p.id}>
                          {p.name}
                        </option>
                      ))}
                    </optgroup>
                  ))
                )}
              </select>
            </label>
            <label className="flex items-center gap-1.5">
              <span className="text-muted">Prazo</span>
              <input type="date" className={`${field_base} h-8 px-2 text-[13px]`} value={due} onChange={(e) => setDue(e.target.value)} />
            </label>
          </div>
          <div className="flex items-center gap-3 text-[13px]">
            <button
              type="button"
              disabled={project === null || busy}
              onClick={() => void to_task()}
              className="h-8 rounded-md bg-accent px-3 font-medium text-on-accent hover:bg-accent-strong disabled:opacity-50"
            >
              Virar tarefa
            </button>
            {rec.status === "later" ? (
              <span className="flex items-center gap-1 text-muted">
                <Clock size={13} aria-hidden />
                Para depois
              </span>
            ) : (
              <button type="button" className="text-link hover:underline" onClick={() => onDecide(rec, "later")}>
                Depois
              </button>
            )}
            <span className="flex-1" />
            <button type="button" className="text-muted hover:text-fg hover:underline" onClick={() => onDecide(rec, "dismissed")}>
              Dispensar
            </button>
          </div>
          {projects.length === 0 && (
            <p className="text-[12.5px] text-muted">
              Crie um projeto em{" "}
              <a href="#/projetos" className="text-link hover:underline">
                Projetos
              </a>{" "}
              para receber tarefas.
            </p>
          )}
        </>
      )}
    </article>
  );
}
