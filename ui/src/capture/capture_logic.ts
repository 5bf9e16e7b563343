// Where a captured line goes and how it is saved, through the ordinary commands of projects and
// the CRM. Pure apart from the command call it is given, so tables can test every branch.
import { open_column } from "../chat/actions/run";
import type { Board, Task } from "../projetos/task";
import { task_blank } from "../projetos/task";
import type { LineCompany, LineKind } from "./line_read";

export type Call = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The project fields the capture reads from `projects_list`. */
export interface CaptureProject {
  id: number;
  name: string;
  archived: boolean;
  methods?: string[];
}

/** What the save step is asked to do: the user's overrides over the line's reading. */
export interface CaptureInput {
  kind: LineKind;
  projectId: number | null;
  companyId: number | null;
  /** "AAAA-MM-DD", or empty for none. */
  date: string;
  /** "HH:MM", or empty for none. */
  time: string;
  title: string;
  tags: string[];
}

export const KINDS: { kind: LineKind; label: string }[] = [
  { kind: "inbox", label: "Caixa de entrada (GTD)" },
  { kind: "tarefa", label: "Tarefa em projeto" },
  { kind: "followup", label: "Follow-up no CRM" },
];

/** The project a line goes to by default: the chosen one while open, else the first GTD one, else the first. */
export function capture_project_pick<P extends CaptureProject>(projects: readonly P[], captureProject: number | null): P | null {
  const open = projects.filter((p) => !p.archived);
  return open.find((p) => p.id === captureProject) ?? open.find((p) => (p.methods ?? []).includes("gtd")) ?? open[0] ?? null;
}

/** A day "AAAA-MM-DD" as dd/mm/aaaa. */
export function day_br(day: string): string {
  const [y, m, d] = day.split("-");
  return `${d}/${m}/${y}`;
}

/** Saves the request; answers the sentence shown after it, or fails with the message to show. */
export async function capture_save(
  input: CaptureInput,
  projects: readonly CaptureProject[],
  companies: readonly LineCompany[],
  today: string,
  call: Call,
): Promise<string> {
  const title = input.title.trim();
  if (title === "") throw new Error("Escreva o que você quer guardar.");
  const when = input.date ? day_br(input.date) + (input.time ? `, ${input.time}` : "") : "";

  if (input.kind === "followup") {
    const company = companies.find((c) => c.id === input.companyId);
    if (!company) throw new Error("Escolha o cliente do CRM.");
    const list = await call("crm_opportunities", { scope: company.scope });
    const open = (Array.isArray(list) ? (list as Record<string, unknown>[]) : []).find(
      (o) => o.companyId === company.id && o.stage !== "ganho" && o.stage !== "perdido",
    );
    if (open) {
      const followUpAt = input.date ? (input.time ? `${input.date}T${input.time}` : input.date) : open.followUpAt;
      await call("crm_opp_save", { opp: { ...open, followUpAt, followUp: title }, today });
      return `Follow-up de ${company.name}${when ? ` para ${when}` : ""}.`;
    }
    await call("crm_interaction_add", {
      interaction: { id: null, companyId: company.id, opportunityId: null, kind: "nota", text: when ? `Para ${when}: ${title}` : title, at: today },
    });
    return `${company.name} não tem negócio aberto: guardei como anotação no histórico${when ? `, para ${when}` : ""}.`;
  }

  const project = projects.find((p) => p.id === input.projectId);
  if (!project) throw new Error("Escolha o projeto.");
  const board = (await call("board_get", { projectId: project.id })) as Board | null;
  const timed = input.date !== "" && input.time !== "";
  const task: Task = {
    ...task_blank(project.id, open_column({ columns: board?.columns ?? [], tasks: [] }), title),
    labels: input.tags,
    due: input.date || null,
    schedStart: timed ? `${input.date}T${input.time}` : null,
    schedMin: timed ? 30 : null,
    gtdList: input.kind === "inbox" ? "inbox" : null,
  };
  const id = await call("task_save", { task });
  // A save keeps the block the task had; only the schedule command writes a new one.
  if (timed && typeof id === "number") await call("task_schedule", { id, start: `${input.date}T${input.time}`, minutes: 30 });
  if (input.kind === "inbox") return `Na caixa de entrada de ${project.name}.`;
  return `Tarefa em ${project.name}${input.date ? `, prazo ${day_br(input.date)}` : ""}.`;
}
