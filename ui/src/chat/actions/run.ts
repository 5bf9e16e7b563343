// What an order looks like on the card, how it is carried out through the ordinary commands, and
// the day's log of what the chat did, with the commands that undo each entry.
import { day_chip } from "../../capture/line_read";
import { money_text } from "../../kit/format";
import { today_text } from "../../kit/format";
import { type Board, type Task, task_blank } from "../../projetos/task";
import { command_call } from "../../bridge/command";
import { PageStore, store_patch } from "../../store/page_store";
import type { Call, ChatAction, ChatContext } from "./parse";

export interface Summary {
  title: string;
  line: string;
}

export type UndoPair = [string, Record<string, unknown>];

export interface ChatLogEntry {
  at: string;
  text: string;
  undo: UndoPair[];
  open: string;
  undone: boolean;
}

const two = (n: number) => String(n).padStart(2, "0");

export function hours_text(minutes: number): string {
  return `${Math.floor(minutes / 60)}h${two(minutes % 60)}`;
}

function project_name(ctx: ChatContext, id: number | null): string | null {
  return ctx.projects.find((p) => p.id === id)?.name ?? null;
}

function company_name(ctx: ChatContext, id: number | null): string {
  return ctx.companies.find((c) => c.id === id)?.name ?? "";
}

export function action_summary(a: ChatAction, ctx: ChatContext): Summary {
  const join = (parts: (string | null | false | undefined)[]) => parts.filter((p): p is string => !!p).join(" · ");
  switch (a.kind) {
    case "tx": {
      const t = a.tx;
      return {
        title: `${t.kind === "in" ? "Receita" : "Despesa"} de ${money_text(t.amount)} · ${t.description}`,
        line: join([t.category, t.account, t.paidAt ? `paga em ${day_chip(t.due)}` : `vence ${day_chip(t.due)}`]),
      };
    }
    case "task":
      return {
        title: a.title,
        line: join([
          project_name(ctx, a.projectId) ?? "sem projeto",
          a.date ? day_chip(a.date) + (a.time ? `, ${a.time}` : "") : "sem prazo",
          a.priority === 4 ? "urgente" : a.priority === 3 ? "prioridade alta" : null,
        ]),
      };
    case "followup":
      return { title: a.title, line: `${company_name(ctx, a.companyId)} · ${day_chip(a.date)}${a.time ? `, ${a.time}` : ""}` };
    case "opp":
      return {
        title: `${a.companyName}: ${a.title}`,
        line: `${a.value > 0 ? money_text(a.value) : "sem valor"} · ${a.companyId !== null ? "cliente do CRM" : "cliente novo no CRM"}`,
      };
    case "hours":
      return { title: `${hours_text(a.minutes)} · ${a.title}`, line: `${project_name(ctx, a.projectId) ?? ""} · ${day_chip(a.day)}` };
    case "move":
      return { title: `"${a.taskTitle}" para ${a.columnName}`, line: project_name(ctx, a.projectId) ?? "" };
    case "sprint": {
      const ticked = a.items.filter((i) => i.checked).length;
      return {
        title: `${a.name}: ${day_chip(a.start)} a ${day_chip(a.end)}`,
        line: `${project_name(ctx, a.projectId) ?? ""} · ${ticked} tarefas${a.review ? " · reunião de revisão" : ""}`,
      };
    }
  }
}

/** A local time with its offset, so the day written is the day the user lived. */
export function local_stamp(now: Date = new Date()): string {
  const off = -now.getTimezoneOffset();
  const sign = off >= 0 ? "+" : "-";
  const abs = Math.abs(off);
  return `${today_text(now)}T${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}${sign}${two(Math.floor(abs / 60))}:${two(abs % 60)}`;
}

async function board_fresh(ctx: ChatContext, projectId: number): Promise<Board> {
  const had = ctx.boards.get(projectId);
  if (had) return had;
  const b = (await ctx.call("board_get", { projectId })) as Board;
  const board = { columns: b?.columns ?? [], tasks: b?.tasks ?? [] };
  ctx.boards.set(projectId, board);
  return board;
}

/** The first column not marked done, else the first column, else none. */
export function open_column(board: Board): number | null {
  const cols = board.columns.filter((c) => c.id !== null);
  return (cols.find((c) => !c.done) ?? cols[0])?.id ?? null;
}

const num = (v: unknown): number => {
  if (typeof v !== "number") throw new Error("resposta inesperada do aplicativo");
  return v;
};

/** Carries one order out; the log entry it gives, or a failure with the command's message. */
export async function chat_action_run(a: ChatAction, ctx: ChatContext, now: Date = new Date()): Promise<ChatLogEntry> {
  const call: Call = ctx.call;
  const s = action_summary(a, ctx);
  const entry = (text: string, undo: UndoPair[], open: string): ChatLogEntry => ({ at: local_stamp(now), text, undo, open, undone: false });
  switch (a.kind) {
    case "tx": {
      const id = num(await call("finance_save", { tx: a.tx }));
      return entry(s.title, [["finance_delete", { id }]], "/financas");
    }
    case "task": {
      if (a.projectId === null) throw new Error("Escolha o projeto da tarefa.");
      const board = await board_fresh(ctx, a.projectId);
      const timed = a.date !== "" && a.time !== "";
      const task: Task = {
        ...task_blank(a.projectId, open_column(board), a.title),
        labels: a.tags,
        priority: a.priority,
        due: a.date || null,
        schedStart: timed ? `${a.date}T${a.time}` : null,
        schedMin: timed ? 30 : null,
      };
      const id = num(await call("task_save", { task }));
      // A save never writes the time block; only the schedule command does.
      if (timed) await call("task_schedule", { id, start: `${a.date}T${a.time}`, minutes: 30 });
      return entry(`Tarefa: ${s.title}`, [["task_delete", { id }]], "/projetos");
    }
    case "followup": {
      const company = ctx.companies.find((c) => c.id === a.companyId);
      const scope = company?.scope ?? "personal";
      const list = (await call("crm_opportunities", { scope })) as Record<string, unknown>[];
      const open = (Array.isArray(list) ? list : []).find((o) => o.companyId === a.companyId && o.stage !== "ganho" && o.stage !== "perdido");
      const when = day_chip(a.date) + (a.time ? `, ${a.time}` : "");
      const today = ctx.today;
      if (open) {
        const changed = { ...open, followUpAt: a.time ? `${a.date}T${a.time}` : a.date, followUp: a.title };
        await call("crm_opp_save", { opp: changed, today });
        return entry(`Follow-up: ${company?.name ?? ""}, ${when}`, [["crm_opp_save", { opp: open, today }]], "/crm");
      }
      const id = num(
        await call("crm_interaction_add", {
          interaction: { id: null, companyId: a.companyId, opportunityId: null, kind: "nota", text: `Para ${when}: ${a.title}`, at: today },
        }),
      );
      return entry(`Anotação em ${company?.name ?? ""} (sem negócio aberto)`, [["crm_interaction_delete", { id }]], "/crm");
    }
    case "opp": {
      let companyId = a.companyId;
      const undo: UndoPair[] = [];
      if (companyId === null) {
        companyId = num(
          await call("crm_company_save", {
            company: {
              id: null,
              scope: a.scope,
              name: a.companyName,
              segment: "",
              city: "",
              site: "",
              instagram: "",
              phone: "",
              notes: "",
              legalBasis: "",
              source: "Chat",
              icpScore: null,
              notePath: null,
            },
          }),
        );
      }
      const opp = {
        id: null,
        companyId,
        contactId: null,
        title: a.title,
        value: a.value,
        monthly: false,
        stage: "identificado",
        chance: 5,
        stageAt: ctx.today,
        followUpAt: null,
        followUp: "",
        lostReason: "",
        closedAt: null,
        financeTx: null,
        notePath: null,
        ord: 0,
      };
      const id = num(await call("crm_opp_save", { opp, today: ctx.today }));
      undo.push(["crm_opp_delete", { id }]);
      if (a.companyId === null) undo.push(["crm_company_delete", { id: companyId }]);
      return entry(`Oportunidade: ${s.title}`, undo, "/crm");
    }
    case "hours": {
      const scope = ctx.projects.find((p) => p.id === a.projectId)?.scope ?? "personal";
      const id = num(
        await call("hours_save", {
          entry: {
            id: null,
            scope,
            companyId: null,
            projectId: a.projectId,
            taskId: null,
            title: a.title,
            day: a.day,
            start: null,
            minutes: a.minutes,
            billable: true,
            rate: null,
          },
        }),
      );
      return entry(`Horas: ${s.title}`, [["hours_delete", { id }]], "/horas");
    }
    case "move": {
      const board = await board_fresh(ctx, a.projectId);
      const task = board.tasks.find((t) => t.id === a.taskId);
      let ord = 0;
      for (const t of board.tasks) if (t.columnId === a.columnId && t.id !== a.taskId && t.ord + 1 > ord) ord = t.ord + 1;
      await call("task_move", { id: a.taskId, columnId: a.columnId, ord });
      const undo: UndoPair[] = task && task.columnId !== null ? [["task_move", { id: a.taskId, columnId: task.columnId, ord: task.ord }]] : [];
      return entry(`Movida: ${s.title}`, undo, "/projetos");
    }
    case "sprint": {
      const sprintId = num(
        await call("sprint_save", {
          sprint: {
            id: null,
            projectId: a.projectId,
            name: a.name,
            goal: "",
            retro: "",
            report: "",
            startDay: a.start,
            endDay: a.end,
            closedAt: null,
            outcome: null,
          },
        }),
      );
      const board = await board_fresh(ctx, a.projectId);
      for (const item of a.items) {
        if (!item.checked) continue;
        const t = board.tasks.find((x) => x.id === item.id);
        if (t) await call("task_save", { task: { ...t, sprintId } });
      }
      const undo: UndoPair[] = [];
      if (a.review) {
        const start = `${a.end}T16:00`;
        const review: Task = { ...task_blank(a.projectId, open_column(board), "Reunião de revisão"), due: a.end, schedStart: start, schedMin: 60, sprintId };
        const rid = num(await call("task_save", { task: review }));
        await call("task_schedule", { id: rid, start, minutes: 60 });
        undo.push(["task_delete", { id: rid }]);
      }
      undo.push(["sprint_delete", { id: sprintId }]);
      return entry(`${s.title} · ${s.line}`, undo, "/projetos");
    }
  }
}

// --- the day's log ---

// The log holds task titles, client names and the commands that undo them: it is kept in the
// encrypted database as a setting of this computer, never in the web view's storage, which the
// window writes to disk in plain. The page store mirrors it, so a write is seen at once.
export const CHAT_LOG_SETTING = "chat.done";
/** Where the log was kept before; read once to move it, then removed. */
export const LOG_KEY = "quorvelle.chat.done";
export const LOG_EVENT = "quorvelle:chat-done";
export const LOG_MAX = 30;

export interface LogStore {
  read(): unknown;
  write(list: ChatLogEntry[]): void;
}

function is_entry(v: unknown): v is ChatLogEntry {
  const e = v as ChatLogEntry;
  return v !== null && typeof v === "object" && typeof e.at === "string" && typeof e.text === "string";
}

/** Whether a stamp falls on the local day `today`. */
export function on_day(at: string, today: string): boolean {
  const t = new Date(at);
  if (Number.isNaN(t.getTime())) return at.length === 10 && at === today;
  return today_text(t) === today;
}

/** Today's entries, newest first; an unreadable store counts as empty. */
export function log_today(store: LogStore | null, now: Date = new Date()): ChatLogEntry[] {
  try {
    const list: unknown = store?.read() ?? [];
    if (!Array.isArray(list)) return [];
    const today = today_text(now);
    return list
      .filter(is_entry)
      .filter((e) => on_day(e.at, today))
      .map((e) => ({ ...e, undo: Array.isArray(e.undo) ? e.undo : [], open: typeof e.open === "string" ? e.open : "", undone: e.undone === true }));
  } catch {
    return [];
  }
}

function log_write(store: LogStore | null, list: ChatLogEntry[], signal: () => void) {
  try {
    store?.write(list);
  } catch {
    // Not kept: the list simply shows less.
  }
  signal();
}

export function log_signal() {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(LOG_EVENT));
}

/** The log as the setting of the page store; a refused save leaves it for this session only. */
export function setting_store(): LogStore {
  return {
    read: () => PageStore.get().settings[CHAT_LOG_SETTING] ?? null,
    write: (list) => {
      store_patch({ settings: { ...PageStore.get().settings, [CHAT_LOG_SETTING]: list } });
      // Commands run in the order sent, so the last write is the one kept.
      command_call("setting_set", { key: CHAT_LOG_SETTING, value: list }).catch(() => {});
    },
  };
}

type BrowserStore = Pick<Storage, "getItem" | "removeItem">;

function browser_storage(): BrowserStore | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Moves a log an earlier version left in the web view's storage into the setting (today's
 * entries, when the setting has none) and removes it from the browser.
 */
export function log_move_from_browser(
  browser: BrowserStore | null = browser_storage(),
  store: LogStore = setting_store(),
  now: Date = new Date(),
  signal = log_signal,
) {
  let raw: string | null = null;
  try {
    raw = browser?.getItem(LOG_KEY) ?? null;
    if (raw === null) return;
    browser?.removeItem(LOG_KEY);
  } catch {
    return;
  }
  if (log_today(store, now).length > 0) return;
  let old: unknown;
  try {
    old = JSON.parse(raw);
  } catch {
    return;
  }
  const moved = log_today({ read: () => old, write: () => {} }, now);
  if (moved.length > 0) log_write(store, moved.slice(0, LOG_MAX), signal);
}

/** Logs an entry: it and today's entries, at most 30; earlier days go at this moment. */
export function log_add(entry: ChatLogEntry, store: LogStore | null = setting_store(), now: Date = new Date(), signal = log_signal) {
  log_write(store, [entry, ...log_today(store, now)].slice(0, LOG_MAX), signal);
}

/** Runs an entry's inverse commands in order; marks it undone only when all succeed. */
export async function log_undo(index: number, call: Call, store: LogStore | null = setting_store(), now: Date = new Date(), signal = log_signal) {
  const list = log_today(store, now);
  const e = list[index];
  if (!e || e.undone) return;
  for (const [name, args] of e.undo) await call(name, args);
  const again = log_today(store, now);
  const i = again.findIndex((x) => x.at === e.at && x.text === e.text);
  if (i >= 0) again[i] = { ...again[i], undone: true };
  log_write(store, again, signal);
}
