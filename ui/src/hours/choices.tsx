import { useEffect, useState } from "react";
import { project_tasks } from "./api";
import type { Named, TaskRef } from "./types";

/** The id a choice's value names; "" is none. */
export const choice_id = (value: string) => (value === "" ? null : Number(value));

/** A select of ids with "Sem …" (`none`) first; `onPick` gets the chosen id, or null for none. */
export function IdSelect({
  label,
  className,
  value,
  none,
  options,
  onPick,
}: {
  /** The accessible name, where no field label wraps the select. */
  label?: string;
  className: string;
  value: number | null;
  none: string;
  options: readonly Named[];
  onPick: (id: number | null) => void;
}) {
  return (
    <select aria-label={label} className={className} value={value ?? ""} onChange={(e) => onPick(choice_id(e.target.value))}>
      <option value="">{none}</option>
      {options.map((o) => (
        <option key={o.id} value={o.id}>
          {o.name}
        </option>
      ))}
    </select>
  );
}

/** Tasks as choices: their titles are what the select shows. */
export const task_choices = (tasks: readonly TaskRef[]): Named[] => tasks.map((t) => ({ id: t.id, name: t.title }));

/** The project's tasks as `board_get` gives them, reloaded when the project changes. */
export function useProjectTasks(projectId: number | null): TaskRef[] {
  const [tasks, setTasks] = useState<TaskRef[]>([]);
  useEffect(() => {
    let live = true;
    setTasks([]);
    if (projectId !== null) void project_tasks(projectId).then((t) => live && setTasks(t));
    return () => {
      live = false;
    };
  }, [projectId]);
  return tasks;
}
