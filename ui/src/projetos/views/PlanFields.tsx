import { useCallback } from "react";
import { Field, input_class } from "../parts";
import type { Project, Task, TaskEdit } from "../task";
import { type Cycle, type Objective, type Scope, type Sprint, cycles_list, gantt_plan, okr_list, scopes_list, sprints_list } from "./api";
import { PlanEditor } from "./CronogramaView";
import { useLoaded } from "./kit";

interface Choices {
  sprints: Sprint[];
  objectives: Objective[];
  scopes: Scope[];
  cycle: Cycle | null;
}

/** The task panel's fields of the planning methods the project uses: points and sprint, key result, scope. */
export function PlanFields({ project, draft, set }: { project: Project; draft: TaskEdit; set: (c: Partial<TaskEdit>) => void }) {
  const uses = (m: string) => project.methods.includes(m);
  const scrum = uses("scrum");
  const okr = uses("okr");
  const shape = uses("shapeup");
  const load = useCallback(async (): Promise<Choices> => {
    const cycles = shape ? await cycles_list(project.id) : [];
    const cycle = cycles.find((c) => c.closedAt === null) ?? null;
    return {
      sprints: scrum ? await sprints_list(project.id) : [],
      objectives: okr ? await okr_list(project.id) : [],
      scopes: cycle ? await scopes_list(cycle.id as number) : [],
      cycle,
    };
  }, [project.id, scrum, okr, shape]);
  const { data, error } = useLoaded(load);
  if (!scrum && !okr && !shape) return null;
  if (error) return <p className="text-[13px] text-error">{error}</p>;
  if (!data) return null;
  // Open sprints and the task's own one, even when closed.
  const sprints = data.sprints.filter((s) => s.closedAt === null || s.id === draft.sprintId);
  const num = (v: string) => (v === "" ? null : Number(v));
  return (
    <div className="grid grid-cols-2 gap-3">
      {scrum && (
        <>
          <Field label="Pontos">
            <input
              type="number"
              min={0}
              max={100}
              className={input_class}
              value={draft.points ?? ""}
              onChange={(e) => set({ points: e.target.value === "" ? null : Math.round(Number(e.target.value)) })}
            />
          </Field>
          <Field label="Sprint">
            <select className={input_class} value={draft.sprintId ?? ""} onChange={(e) => set({ sprintId: num(e.target.value) })}>
              <option value="">Backlog</option>
              {sprints.map((s) => (
                <option key={s.id} value={s.id ?? ""}>
                  {s.name}
                  {s.closedAt !== null ? " (encerrada)" : ""}
                </option>
              ))}
            </select>
          </Field>
        </>
      )}
      {okr && (
        <Field label="Resultado-chave">
          <select className={input_class} value={draft.krId ?? ""} onChange={(e) => set({ krId: num(e.target.value) })}>
            <option value="">Nenhum</option>
            {data.objectives.map((o) => (
              <optgroup key={o.id} label={o.title}>
                {o.krs.map((k) => (
                  <option key={k.id} value={k.id ?? ""}>
                    {k.title}
                  </option>
                ))}
              </optgroup>
            ))}
          </select>
        </Field>
      )}
      {shape && (
        <Field label="Frente" hint={data.cycle ? undefined : "Nenhum ciclo em andamento."}>
          <select className={input_class} value={draft.scopeId ?? ""} onChange={(e) => set({ scopeId: num(e.target.value) })}>
            <option value="">Nenhuma</option>
            {draft.scopeId !== null && !data.scopes.some((s) => s.id === draft.scopeId) && <option value={draft.scopeId}>Frente de outro ciclo</option>}
            {data.scopes.map((s) => (
              <option key={s.id} value={s.id ?? ""}>
                {s.title}
              </option>
            ))}
          </select>
        </Field>
      )}
    </div>
  );
}

/** The planned start and dependencies of a task, in the panel of a project with a schedule. */
export function PlanSchedule({ project, task, tasks }: { project: Project; task: Task; tasks: Task[] }) {
  const load = useCallback(() => gantt_plan(project.id), [project.id]);
  const { data: plan, error, refresh } = useLoaded(load);
  if (!project.methods.includes("cronograma") || task.id === null) return null;
  if (error) return <p className="text-[13px] text-error">{error}</p>;
  if (!plan) return null;
  return <PlanEditor task={task} tasks={tasks} plan={plan} refresh={refresh} narrow />;
}
