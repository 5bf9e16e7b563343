import { ListTodo } from "lucide-react";
import { useMemo } from "react";
import { EmptyState } from "../kit/EmptyState";
import { list_order } from "./board";
import { Swatch } from "./parts";
import { PRIORITIES } from "./task";
import type { ViewProps } from "./types";

/** Every task of the board in column order, then position; tasks in a done column struck. */
export function ListView({ board, onOpenTask }: ViewProps) {
  const rows = useMemo(() => list_order(board.columns, board.tasks), [board]);
  const columns = useMemo(() => new Map(board.columns.map((c) => [c.id, c])), [board.columns]);
  if (rows.length === 0) return <EmptyState icon={ListTodo} title="Nenhuma tarefa" body="Crie tarefas pelo “+” de uma coluna do Quadro." />;
  return (
    <div className="overflow-hidden rounded-lg border border-line bg-card">
      <table className="w-full text-[14px]">
        <thead className="border-b border-line bg-raised text-left text-[12.5px] text-muted">
          <tr>
            <th className="px-4 py-2 font-medium">Tarefa</th>
            <th className="px-4 py-2 font-medium">Coluna</th>
            <th className="px-4 py-2 font-medium">Prioridade</th>
            <th className="px-4 py-2 font-medium">Prazo</th>
            <th className="px-4 py-2 font-medium">Etiquetas</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((t) => {
            const c = t.columnId === null ? undefined : columns.get(t.columnId);
            const done = c?.done === true;
            return (
              <tr key={t.id} data-done={done ? "" : undefined} className="border-b border-line last:border-b-0 hover:bg-raised/60">
                <td className="px-4 py-2.5">
                  <button
                    type="button"
                    onClick={() => t.id !== null && onOpenTask(t.id)}
                    className={`text-left break-words hover:underline ${done ? "text-muted line-through" : ""}`}
                  >
                    {t.title}
                  </button>
                </td>
                <td className="px-4 py-2.5 text-muted">
                  <span className="inline-flex items-center gap-2">
                    <Swatch color={c?.color ?? null} />
                    {c?.name ?? "Sem coluna"}
                  </span>
                </td>
                <td className="px-4 py-2.5 text-muted">{t.priority > 0 ? PRIORITIES[t.priority] : "—"}</td>
                <td className="px-4 py-2.5 text-muted">{t.due ? `${t.due.slice(8, 10)}/${t.due.slice(5, 7)}/${t.due.slice(0, 4)}` : "—"}</td>
                <td className="px-4 py-2.5">
                  <span className="flex flex-wrap gap-1">
                    {t.labels.map((l) => (
                      <span key={l} className="rounded-sm bg-accent-soft px-1.5 py-px text-[12px] text-link">
                        {l}
                      </span>
                    ))}
                  </span>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
