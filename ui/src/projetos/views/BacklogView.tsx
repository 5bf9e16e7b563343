import { ArrowRight, Inbox } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { Notice } from "../../kit/Notice";
import { task_save } from "../api";
import { field_base } from "../parts";
import type { ViewProps } from "../types";
import type { Task } from "../task";
import { sprints_list } from "./api";
import { type Outcome, Result, attempt, useLoaded } from "./kit";
import { backlog, done_columns, open_sprint, points_parse } from "./sprint";

/** The open tasks without a sprint: their points, and the action that plans one into the open sprint. */
export function BacklogView({ project, board, reload, onOpenTask }: ViewProps) {
  const load = useCallback(() => sprints_list(project.id), [project.id]);
  const { data: sprints, error } = useLoaded(load);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const rows = useMemo(() => backlog(board.tasks, done_columns(board.columns)), [board]);
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!sprints) return null;
  const open = open_sprint(sprints);
  const total = rows.reduce((n, t) => n + (t.points ?? 0), 0);

  const plan = async (t: Task) => {
    if (!open) return;
    if (await attempt(setOutcome, () => task_save({ ...t, sprintId: open.id }), `“${t.title}” foi para ${open.name}.`)) await reload();
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-baseline justify-between gap-3">
        <h2 className="font-serif text-[22px]">Backlog</h2>
        <p className="text-[13px] text-muted">
          {rows.length} {rows.length === 1 ? "tarefa" : "tarefas"} · {total} pontos ·{" "}
          {open ? `sprint aberta: ${open.name}` : "nenhuma sprint aberta"}
        </p>
      </div>
      <Result outcome={outcome} />
      {rows.length === 0 ? (
        <EmptyState icon={Inbox} title="Backlog vazio" body="Toda tarefa aberta sem sprint aparece aqui. Crie tarefas pelo Quadro." />
      ) : (
        <div className="overflow-hidden rounded-lg border border-line bg-card">
          <table className="w-full text-[14px]">
            <thead className="border-b border-line bg-raised text-left text-[12.5px] text-muted">
              <tr>
                <th className="px-4 py-2 font-medium">Tarefa</th>
                <th className="w-32 px-4 py-2 font-medium">Pontos</th>
                <th className="w-56 px-4 py-2 font-medium">
                  <span className="sr-only">Planejar</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rows.map((t) => (
                <tr key={t.id} data-backlog={t.id} className="border-b border-line last:border-b-0">
                  <td className="px-4 py-2">
                    <button type="button" className="text-left break-words hover:underline" onClick={() => t.id !== null && onOpenTask(t.id)}>
                      {t.title}
                    </button>
                  </td>
                  <td className="px-4 py-2">
                    <PointsInput key={`${t.id}:${t.points}`} task={t} reload={reload} onOutcome={setOutcome} />
                  </td>
                  <td className="px-4 py-2 text-right">
                    <Button variant="ghost" icon={ArrowRight} disabled={!open} onClick={() => void plan(t)} ariaLabel={`Mandar ${t.title} para a sprint`}>
                      Para a sprint
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

/** Points typed and saved when the field is left or Enter is pressed. */
function PointsInput({ task, reload, onOutcome }: { task: Task; reload: () => Promise<void>; onOutcome: (o: Outcome) => void }) {
  const [text, setText] = useState(task.points === null ? "" : String(task.points));
  const commit = async () => {
    const points = points_parse(text);
    if (points === task.points) return;
    if (Number.isNaN(points)) {
      onOutcome({ tone: "error", text: "pontos entre 0 e 100" });
      return;
    }
    if (await attempt(onOutcome, () => task_save({ ...task, points }))) await reload();
  };
  return (
    <input
      inputMode="numeric"
      aria-label={`Pontos de ${task.title}`}
      className={`${field_base} h-8 w-20`}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => void commit()}
      onKeyDown={(e) => {
        if (e.key === "Enter") (e.target as HTMLInputElement).blur();
      }}
    />
  );
}
