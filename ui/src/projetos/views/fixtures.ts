// Small boards for the views' tests: columns 1 "A fazer", 2 "Fazendo", 3 "Feito" (done), 4 "Arquivo" (done).
import { type Column, type Task, task_blank } from "../task";

export const col = (id: number, name: string, done = false): Column => ({ id, name, color: null, wip: null, done });
export const COLUMNS: Column[] = [col(1, "A fazer"), col(2, "Fazendo"), col(3, "Feito", true), col(4, "Arquivo", true)];
export const DONE = new Set([3, 4]);

export const task = (id: number, change: Partial<Task> = {}): Task => ({ ...task_blank(1, 1, `t${id}`), id, ord: id, ...change });
export const ids = (list: readonly Task[]) => list.map((t) => t.id);
