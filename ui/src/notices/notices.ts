// The page's desktop-notice scheduler: once a minute while the frame is mounted it looks at what
// is due and asks the back end to show each notice at most once; it also starts the day's
// automatic briefing builds. The clock, the bridge and the storage are injected for the tests.
import { command_call } from "../bridge/command";
import { money_text, today_text } from "../kit/format";

/** The notification members of the extras preferences, with the rest kept as they come. */
export interface Prefs {
  notify: boolean;
  notifyFollowups: boolean;
  notifyTasks: boolean;
  notifyBlocks: boolean;
  notifyMoney: boolean;
  aiMonthlyLimit: number | null;
  aiAllowHosts: string[];
  captureProject: number | null;
}

/** What the page uses when `extras_prefs` fails; the settings card starts from it too. */
export function prefs_defaults(): Prefs {
  return {
    notify: true,
    notifyFollowups: true,
    notifyTasks: true,
    notifyBlocks: true,
    notifyMoney: true,
    aiMonthlyLimit: null,
    aiAllowHosts: [],
    captureProject: null,
  };
}

export interface NoticeDeps {
  call: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  now: () => Date;
  storage: Pick<Storage, "getItem" | "setItem">;
}

export const notice_deps: NoticeDeps = {
  call: (command, args) => command_call(command, args),
  now: () => new Date(),
  storage: {
    getItem: (k) => localStorage.getItem(k),
    setItem: (k, v) => localStorage.setItem(k, v),
  },
};

export const NOTIFIED_KEY = "quorvelle.notified";

/** The sent map: notice key → the local day it was recorded; anything unreadable is empty. */
export function notified_read(deps: NoticeDeps = notice_deps): Record<string, string> {
  try {
    const v: unknown = JSON.parse(deps.storage.getItem(NOTIFIED_KEY) ?? "");
    if (v === null || typeof v !== "object" || Array.isArray(v)) return {};
    return v as Record<string, string>;
  } catch {
    return {};
  }
}

/** Records `key` for today and drops what is older than seven days; a failed write is ignored. */
export function notified_mark(key: string, deps: NoticeDeps = notice_deps): void {
  const now = deps.now();
  const today = today_text(now);
  const cut = today_text(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 7));
  const map = notified_read(deps);
  map[key] = today;
  for (const [k, day] of Object.entries(map)) if (typeof day !== "string" || day < cut) delete map[k];
  try {
    deps.storage.setItem(NOTIFIED_KEY, JSON.stringify(map));
  } catch {
    // storage full or refused: the notice may come again, nothing else breaks
  }
}

/** Shows one desktop notice through the back end; answers whether it was shown. */
export async function notice_show(title: string, body: string, deps: NoticeDeps = notice_deps): Promise<boolean> {
  try {
    await deps.call("app_notify", { title, body });
    return true;
  } catch {
    return false;
  }
}

const two = (n: number) => String(n).padStart(2, "0");
const clock = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

/**
 * The clock time `minutes` away from `now`, clamped to the same day: "00:00" when it falls on the
 * day before, "23:59" when it falls on the next one.
 */
export function clock_shift(now: Date, minutes: number): string {
  const t = new Date(now.getTime() + minutes * 60_000);
  if (today_text(t) < today_text(now)) return "00:00";
  if (today_text(t) > today_text(now)) return "23:59";
  return clock(t);
}

/** The first three names joined by ", ", then "…" when there are more. */
export function names_list(names: string[]): string {
  return names.slice(0, 3).join(", ") + (names.length > 3 ? "…" : "");
}

interface Opportunity {
  id: number;
  companyId: number;
  company: string;
  title: string;
  stage: string;
  followUp: string;
  followUpAt: string | null;
}

interface CalendarItem {
  task: { id: number; title: string; due: string | null; schedStart: string | null };
  project: string;
  done: boolean;
}

interface Transaction {
  kind: string;
  due: string | null;
  paidAt: string | null;
  amount: number;
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

async function each_scope<T>(deps: NoticeDeps, scopes: string[], command: string, args: Record<string, unknown>): Promise<T[]> {
  const answers = await Promise.all(
    scopes.map((scope) =>
      deps.call(command, { scope, ...args }).then(
        (v) => list<T>(v),
        () => [] as T[],
      ),
    ),
  );
  return answers.flat();
}

function read_flag(deps: NoticeDeps, key: string): boolean {
  try {
    return deps.storage.getItem(key) !== "0";
  } catch {
    return true;
  }
}

/** One run over the scopes, in the fixed order of its steps; never throws. */
export async function notice_run(scopes: string[], deps: NoticeDeps = notice_deps): Promise<void> {
  try {
    await run(scopes, deps);
  } catch {
    // a broken run ends quietly; the next tick starts afresh
  }
}

async function run(scopes: string[], deps: NoticeDeps): Promise<void> {
  let prefs = prefs_defaults();
  try {
    const answer = (await deps.call("extras_prefs")) as { prefs?: Partial<Prefs> } | null;
    prefs = { ...prefs, ...(answer?.prefs ?? {}) };
  } catch {
    // the defaults: every notice on
  }
  if (!prefs.notify) return;

  const at = deps.now();
  const today = today_text(at);
  const now = clock(at);
  const morning = now >= "08:00";
  const sent = notified_read(deps);
  const once = async (key: string, title: string, body: string) => {
    if (key in sent) return;
    notified_mark(key, deps);
    await notice_show(title, body, deps);
  };

  if (prefs.notifyFollowups) {
    const all = await each_scope<Opportunity>(deps, scopes, "crm_opportunities", {});
    const kept = all.filter((o) => o.stage !== "ganho" && o.stage !== "perdido" && typeof o.followUpAt === "string" && o.followUpAt !== "");
    const day = (o: Opportunity) => (o.followUpAt as string).slice(0, 10);
    const time = (o: Opportunity) => (o.followUpAt as string).slice(11, 16);
    const timed = (o: Opportunity) => (o.followUpAt as string).length > 10;
    const what = (o: Opportunity) => (o.followUp !== "" && o.followUp != null ? o.followUp : o.title);

    const from = clock_shift(at, -120);
    for (const o of kept)
      if (timed(o) && day(o) === today && time(o) <= now && time(o) >= from)
        await once(`fu-${o.id}-${o.followUpAt}`, `Follow-up: ${o.company}`, what(o));
    if (morning) {
      const late = kept.filter((o) => day(o) < today);
      if (late.length > 0)
        await once(`fu-late-${today}`, `${late.length} follow-up(s) atrasado(s)`, names_list(late.map((o) => o.company)));
      const day_only = kept.filter((o) => o.followUpAt === today);
      if (day_only.length > 0)
        await once(`fu-day-${today}`, `${day_only.length} follow-up(s) para hoje`, names_list(day_only.map((o) => o.company)));
    }
    if (read_flag(deps, "quorvelle.briefing.warn")) {
      const until = clock_shift(at, 30);
      for (const o of kept)
        if (timed(o) && day(o) === today && time(o) > now && time(o) <= until)
          await once(`brief-${o.id}-${o.followUpAt}`, `Às ${time(o)}: ${o.company}`, `${what(o)}. O briefing está em Comercial › Briefing.`);
    }
    if (read_flag(deps, "quorvelle.briefing.auto") && morning) {
      const built = new Set<string>();
      for (const o of kept) {
        if (day(o) !== today) continue;
        const key = `brief-auto-${o.companyId}-${today}`;
        if (key in sent || built.has(key)) continue;
        built.add(key);
        notified_mark(key, deps);
        await deps
          .call("briefing_build", {
            company: o.companyId,
            meetingAt: o.followUpAt,
            meetingTitle: o.followUp !== "" && o.followUp != null ? o.followUp : o.title,
            today,
            consent: false,
            useAi: true,
          })
          .catch(() => {});
      }
    }
  }

  if (prefs.notifyBlocks || prefs.notifyTasks) {
    const items = await deps.call("calendar_range", { from: today, to: today }).then(
      (v) => list<CalendarItem>(v),
      () => [] as CalendarItem[],
    );
    if (prefs.notifyBlocks) {
      const until = clock_shift(at, 10);
      for (const item of items) {
        const start = item.task.schedStart;
        if (item.done || typeof start !== "string" || start.slice(0, 10) !== today) continue;
        const t = start.slice(11, 16);
        if (t > now && t <= until) await once(`block-${item.task.id}-${start}`, `Começa às ${t}: ${item.task.title}`, item.project);
      }
    }
    if (prefs.notifyTasks && morning) {
      const due = items.filter((i) => !i.done && i.task.due === today);
      if (due.length > 0) await once(`due-${today}`, `${due.length} tarefa(s) vencem hoje`, names_list(due.map((i) => i.task.title)));
    }
  }

  if (prefs.notifyMoney && morning) {
    const txs = await each_scope<Transaction>(deps, scopes, "finance_list", { from: today, to: today });
    const open = txs.filter((t) => !t.paidAt && t.due === today);
    const pay = open.filter((t) => t.kind === "out").length;
    const receive = open.filter((t) => t.kind === "in").length;
    if (pay > 0 || receive > 0) {
      const parts = [pay > 0 ? `${pay} a pagar` : "", receive > 0 ? `${receive} a receber` : ""].filter((p) => p !== "");
      await once(`money-${today}`, "Contas de hoje", parts.join(" · "));
    }
    const overdue = (await each_scope<Transaction>(deps, scopes, "finance_overdue", { today })).filter((t) => t.kind === "in");
    if (overdue.length > 0) {
      const cents = overdue.reduce((sum, t) => sum + (Number(t.amount) || 0), 0);
      await once(
        `charge-${today}`,
        `${overdue.length} parcela(s) atrasada(s) para cobrar`,
        `${money_text(cents)} no total. Abra Cobrança para mandar a mensagem pronta.`,
      );
    }
  }
}

/** A started scheduler: `stop()` cancels its timers; a run under way finishes. */
export interface NoticeScheduler {
  stop: () => void;
}

export const FIRST_RUN_MS = 15_000;
export const RUN_EVERY_MS = 60_000;

/** Runs 15 s after the start and then every 60 s; a tick that finds a run going is skipped. */
export function notice_scheduler(scopes: string[], deps: NoticeDeps = notice_deps): NoticeScheduler {
  let running = false;
  const tick = () => {
    if (running) return;
    running = true;
    void notice_run(scopes, deps).finally(() => {
      running = false;
    });
  };
  const first = setTimeout(tick, FIRST_RUN_MS);
  const every = setInterval(tick, RUN_EVERY_MS);
  return {
    stop: () => {
      clearTimeout(first);
      clearInterval(every);
    },
  };
}
