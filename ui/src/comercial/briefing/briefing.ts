// What the Briefing screen computes itself: the display formats, the marks of the week's meetings,
// the recent changes, the citations, the fact groups of the timeline, the author line, and the
// briefing as Markdown (clipboard and note) and as a printed page.
import { brand_colours, html_escape } from "../../docs/page";
import type { DocBrand } from "../../docs/page";
import { day_add, day_short, month_label } from "../../kit/days";
import { money_text, today_text } from "../../kit/format";
import { duration_text } from "../../trabalho/relatorios/document";
import type { Briefing, Fact, Gathered, Line, MeetingItem } from "./records";

export { duration_text };

const WEEKDAYS = ["dom", "seg", "ter", "qua", "qui", "sex", "sáb"];

/** DD/MM/AAAA from a text beginning AAAA-MM-DD; a text shorter than ten characters as it is. */
export function date_full(text: string): string {
  if (text.length < 10) return text;
  return `${text.slice(8, 10)}/${text.slice(5, 7)}/${text.slice(0, 4)}`;
}

/** DD/MM from the first ten characters. */
export const date_short = (text: string): string => day_short(text);

/** The hour of a meeting: "14h", "14h30", "09h"; null when the text has no time. */
export function meeting_time(at: string): string | null {
  const m = /^.{10}T(\d{2}):(\d{2})/.exec(at);
  if (!m) return null;
  return m[2] === "00" ? `${m[1]}h` : `${m[1]}h${m[2]}`;
}

/** Weekday and date: "qui, 13/03"; the weekday of the day at local noon. */
export function meeting_day(at: string): string {
  const d = new Date(Number(at.slice(0, 4)), Number(at.slice(5, 7)) - 1, Number(at.slice(8, 10)), 12);
  return `${WEEKDAYS[d.getDay()] ?? ""}, ${date_short(at)}`;
}

/** "qui, 13/03", and " · 14h30" when the text has a time. */
export function meeting_label(at: string): string {
  const time = meeting_time(at);
  return time === null ? meeting_day(at) : `${meeting_day(at)} · ${time}`;
}

/** "cliente desde março de 2025"; empty without a day. */
export function client_since(since: string): string {
  return since === "" ? "" : `cliente desde ${month_label(since)}`;
}

const STAGE_LABELS: Record<string, string> = {
  identificado: "Identificado",
  qualificado: "Qualificado",
  contato: "Primeiro contato",
  conversa: "Conversa",
  reuniao: "Reunião",
  diagnostico: "Diagnóstico",
  proposta: "Proposta",
  negociacao: "Negociação",
  ganho: "Ganho",
  perdido: "Perdido",
};

/** The briefing's caption of a stage key; any other key as it is. */
export function stage_label(key: string): string {
  return Object.hasOwn(STAGE_LABELS, key) ? STAGE_LABELS[key] : key;
}

/** The local day of a stored UTC time stamp, AAAA-MM-DD; null when it does not read. */
export function stamp_local_day(stamp: string): string | null {
  const t = new Date(stamp);
  return Number.isNaN(t.getTime()) ? null : today_text(t);
}

/** "pronto" when the company's newest briefing was built today (local), else "hoje" for today's meeting. */
export function meeting_mark(m: MeetingItem, today: string): "pronto" | "hoje" | null {
  if (m.builtAt !== null && stamp_local_day(m.builtAt) === today) return "pronto";
  if (m.at.slice(0, 10) === today) return "hoje";
  return null;
}

/** The week's first meeting with the company, or none. */
export function meeting_of_company(meetings: MeetingItem[], company: number): MeetingItem | null {
  return meetings.find((m) => m.companyId === company) ?? null;
}

/** A stored briefing is shown with its own facts; without one, the fresh dossier. */
export function dossier_shown(briefing: Briefing | null, fresh: Gathered | null): Gathered | null {
  return briefing ? briefing.gathered : fresh;
}

export interface RecentChanges {
  /** AAAA-MM-DD */
  start: string;
  /** The start is the last meeting's day. */
  sinceMeeting: boolean;
  facts: Fact[];
}

/** The facts after the last meeting (else the last 30 days) and not after today, at most four. */
export function recentChanges(g: Gathered, today: string): RecentChanges {
  const sinceMeeting = g.lastMeeting !== null && g.lastMeeting !== "";
  const start = sinceMeeting ? (g.lastMeeting as string) : day_add(today, -30);
  const facts = g.facts.filter((f) => f.at > start && f.at <= today).slice(0, 4);
  return { start, sinceMeeting, facts };
}

/** The cited facts that the dossier holds, in the order cited; other numbers are skipped. */
export function cited_facts(sources: readonly number[], facts: readonly Fact[]): Fact[] {
  const out: Fact[] = [];
  for (const n of sources) {
    const f = facts.find((x) => x.id === n);
    if (f) out.push(f);
  }
  return out;
}

/** The citations of the first two facts labelled "Venceu". */
export function late_sources(facts: readonly Fact[]): number[] {
  return facts
    .filter((f) => f.label === "Venceu")
    .slice(0, 2)
    .map((f) => f.id);
}

/** Where following a fact goes inside the app: a note opens in Conhecimento, anything else is a route. */
export function fact_route(link: string): string {
  return link.startsWith("brain:") ? `/cerebro?nota=${encodeURIComponent(link.slice("brain:".length))}` : link;
}

export type GroupKey = "tudo" | "conversa" | "documento" | "dinheiro" | "projeto" | "nota";

export const FACT_GROUPS: ReadonlyArray<{ key: GroupKey; label: string; kinds: readonly string[] | null }> = [
  { key: "tudo", label: "Tudo", kinds: null },
  { key: "conversa", label: "Conversas", kinds: ["conversa", "funil"] },
  { key: "documento", label: "Documentos", kinds: ["documento"] },
  { key: "dinheiro", label: "Dinheiro", kinds: ["dinheiro", "recebido"] },
  { key: "projeto", label: "Projetos e horas", kinds: ["projeto", "horas"] },
  { key: "nota", label: "Notas", kinds: ["nota"] },
];

/** The facts of a group, in dossier order. */
export function group_facts(facts: readonly Fact[], key: GroupKey): Fact[] {
  const kinds = FACT_GROUPS.find((g) => g.key === key)?.kinds ?? null;
  return kinds === null ? [...facts] : facts.filter((f) => kinds.includes(f.kind));
}

/** The chips of the timeline: each group's label with " · " and its count. */
export function group_chips(facts: readonly Fact[]): Array<{ id: GroupKey; label: string }> {
  return FACT_GROUPS.map((g) => ({ id: g.key, label: `${g.label} · ${group_facts(facts, g.key).length}` }));
}

export const LATE_RED = "#B3261E";
const AMBER = "#B7791F";

/** The colour of a fact's dot on the timeline; an overdue one is always red. */
export function fact_dot(f: Fact): string {
  if (f.label === "Venceu") return LATE_RED;
  switch (f.kind) {
    case "conversa":
    case "funil":
      return "var(--color-accent)";
    case "recebido":
      return "var(--color-ok)";
    case "dinheiro":
    case "projeto":
    case "horas":
      return AMBER;
    case "nota":
      return "var(--color-faint)";
    default:
      return "var(--color-muted)";
  }
}

/** The model of a provider text: what follows its first colon. */
function provider_model(provider: string): string {
  const at = provider.indexOf(":");
  return at < 0 ? "" : provider.slice(at + 1);
}

/** Who wrote the briefing: "pelas regras, sem IA" or "pela IA local (llama3.2:3b)". */
export function author_text(b: Pick<Briefing, "provider" | "completed">): string {
  if (b.provider === "") return "pelas regras, sem IA";
  const where = b.provider.startsWith("ollama") ? "local" : "externa";
  return `pela IA ${where} (${provider_model(b.provider)})${b.completed ? ", completado pelas regras" : ""}`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** The line under the buttons: when, by whom, and why the AI was not used, when it says. */
export function briefing_line(b: Pick<Briefing, "provider" | "completed" | "aiError" | "createdAt">): string {
  const t = new Date(b.createdAt ?? "");
  const when = Number.isNaN(t.getTime()) ? "" : `${date_full(today_text(t))} às ${two(t.getHours())}:${two(t.getMinutes())}`;
  let line = `Montado em ${when} ${author_text(b)}. Frase da IA sem fonte que confira é descartada.`;
  if (b.aiError !== null && b.aiError !== "") line += ` Motivo: ${b.aiError.replace(/\.+$/, "")}.`;
  return line;
}

/** The build stopped to ask before sending the facts to an external AI. */
export function needs_consent(b: Briefing | null): boolean {
  return b !== null && b.aiError !== null && b.aiError.includes("externa");
}

/** The sheet's small caps line: "Briefing", the meeting's label and title when there are. */
export function sheet_kicker(b: Briefing | null, meeting: MeetingItem | null): string {
  const at = b?.meetingAt ?? meeting?.at ?? null;
  const title = b && b.meetingTitle !== "" ? b.meetingTitle : (meeting?.title ?? "");
  let line = "Briefing";
  if (at) line += ` · ${meeting_label(at)}`;
  if (title !== "") line += ` · ${title}`;
  return line;
}

/** "Marina, sócia · cliente desde março de 2025 · Recife", leaving out empty parts. */
export function sheet_people(g: Gathered): string {
  const contact = g.contact === "" ? "" : g.role === "" ? g.contact : `${g.contact}, ${g.role.toLowerCase()}`;
  return [contact, client_since(g.since), g.city].filter((p) => p !== "").join(" · ");
}

const value_text = (value: number, monthly: boolean) => `${money_text(value)}${monthly ? "/mês" : ""}`;

/** The three cards of the sheet, each a main line and the line under it. */
export function sheet_cards(g: Gathered): {
  funnel: { main: string; under: string };
  work: { main: string; under: string };
  money: { main: string; late: string | null; under: string };
} {
  const o = g.opps[0];
  const funnel = o
    ? {
        main: o.title,
        under: `${stage_label(o.stage)}${o.value !== 0 ? ` · ${value_text(o.value, o.monthly)}` : ""} · ${o.chance}%`,
      }
    : { main: "Nada em aberto", under: `${g.closedCount} trabalho(s) fechado(s)` };
  const p = g.projects[0];
  const work = {
    main: p ? `${p.name}${p.total > 0 ? ` · ${Math.round((p.done / p.total) * 100)}%` : ""}` : "Nenhum projeto com horas",
    under: g.minutesMonth > 0 ? `${duration_text(g.minutesMonth)} neste mês` : "sem horas neste mês",
  };
  const money = {
    main: `${money_text(g.money.paid)} recebido`,
    late: g.money.late > 0 ? `${money_text(g.money.late)} em atraso · ` : null,
    under: `${money_text(g.money.upcoming)} a vencer`,
  };
  return { funnel, work, money };
}

/** "O que mudou desde a reunião de 03/03", or since a date without a meeting. */
export function changes_title(r: RecentChanges): string {
  return `O que mudou desde ${r.sinceMeeting ? `a reunião de ${date_short(r.start)}` : date_short(r.start)}`;
}

/** The facts listed under "Fontes" and in the note. */
export const SOURCES_MAX = 40;

const cites = (l: Line) => (l.sources.length > 0 ? ` [${l.sources.join(", ")}]` : "");

/** The briefing as Markdown, for the clipboard and the note. */
export function briefingMarkdown(b: Briefing, today: string): string {
  const g = b.gathered;
  const out: string[] = [`# Briefing · ${g.client}`, ""];
  const head: string[] = [];
  if (b.meetingAt) head.push(`Reunião: ${meeting_label(b.meetingAt)}${b.meetingTitle !== "" ? ` · ${b.meetingTitle}` : ""}`);
  if (g.contact !== "") head.push(`Contato: ${g.contact}${g.role !== "" ? ` (${g.role})` : ""}`);
  if (g.since !== "") head.push(client_since(g.since));
  out.push(head.join("  \n"), "");
  if (g.money.late > 0) {
    out.push(`> **Atenção:** ${money_text(g.money.late)} em atraso desde ${date_full(g.money.oldestLate ?? "")}.`, "");
  }
  out.push("## Em 30 segundos", ...b.summary.map((l) => `- ${l.text}${cites(l)}`), "");
  out.push("## Onde estamos");
  for (const o of g.opps) {
    out.push(`- Funil: "${o.title}" em ${stage_label(o.stage)}${o.value !== 0 ? `, ${value_text(o.value, o.monthly)}` : ""}, chance de ${o.chance}%`);
  }
  for (const p of g.projects) out.push(`- Projeto: ${p.name}${p.total > 0 ? `, ${p.done} de ${p.total} tarefas feitas` : ""}`);
  out.push(`- Dinheiro: ${money_text(g.money.paid)} recebido · ${money_text(g.money.late)} em atraso · ${money_text(g.money.upcoming)} a vencer`, "");
  const recent = recentChanges(g, today);
  if (recent.facts.length > 0) {
    out.push(`## O que mudou desde ${date_full(recent.start)}`);
    for (const f of recent.facts) out.push(`- ${date_short(f.at)} · ${f.label}: ${f.text} [${f.id}]`);
    out.push("");
  }
  if (g.note !== "") out.push("## Das suas notas", `> ${g.note}`, "");
  if (b.bring.length > 0) out.push("## Para levar", ...b.bring.map((l) => `- [ ] ${l.text}${cites(l)}`), "");
  out.push("## Fontes", ...g.facts.slice(0, SOURCES_MAX).map((f) => `${f.id}. ${f.source} (${date_full(f.at)})`), "");
  const by = b.provider === "" ? ", sem IA" : b.provider.split(":")[0] === "ollama" ? " com IA local" : " com IA externa";
  out.push(`_Montado pelo Quorvelle em ${date_full(today)}${by}._`);
  return out.join("\n");
}

const PRINT_STYLE = (brand: string) => `@page { size: A4; margin: 0; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; padding: 16mm 18mm; font-family: system-ui, -apple-system, "Segoe UI", sans-serif; font-size: 11pt; line-height: 1.5; color: #142057; }
h1 { font-family: Georgia, serif; font-size: 20pt; font-weight: 400; margin: 2mm 0; }
h2 { font-family: ui-monospace, monospace; font-size: 8.5pt; font-weight: 600; letter-spacing: 0.14em; text-transform: uppercase; color: ${brand}; margin: 6mm 0 2mm; }
.kicker { font-family: ui-monospace, monospace; font-size: 8.5pt; letter-spacing: 0.14em; text-transform: uppercase; color: #46547E; }
.muted { font-size: 10pt; color: #46547E; margin: 0; }
ul, ol { padding-left: 5mm; margin: 0; }
li + li { margin-top: 1mm; }
sup { font-size: 7.5pt; color: ${brand}; }
.late { background: #FBE6DC; border-radius: 3mm; padding: 3mm 4mm; margin-top: 4mm; }
.note { background: #F4F1E8; border-radius: 3mm; padding: 3mm 4mm; }
.bring { list-style: none; padding-left: 0; }
.sources { font-size: 8.5pt; color: #46547E; columns: 2; padding-left: 5mm; }`;

const sup = (sources: readonly number[]) => (sources.length > 0 ? `<sup>${sources.join(", ")}</sup>` : "");

/** The briefing as a complete HTML page to print; every inserted text is escaped. */
export function briefingPrintHtml(b: Briefing, brand: DocBrand, today: string): string {
  const g = b.gathered;
  const e = html_escape;
  const colour = brand_colours(brand).main;
  const body: string[] = [];
  body.push(`<div class="kicker">Briefing${b.meetingAt ? ` · ${e(meeting_label(b.meetingAt))}` : ""}</div>`);
  body.push(`<h1>${e(g.client)}</h1>`);
  const contact = g.contact === "" ? "" : g.role === "" ? g.contact : `${g.contact}, ${g.role}`;
  const people = [contact, client_since(g.since), b.meetingTitle].filter((p) => p !== "").join(" · ");
  if (people !== "") body.push(`<p class="muted">${e(people)}</p>`);
  if (g.money.late > 0) {
    body.push(
      `<div class="late"><strong>Atenção:</strong> ${e(money_text(g.money.late))} em atraso desde ${e(date_full(g.money.oldestLate ?? ""))}.</div>`,
    );
  }
  body.push("<h2>Em 30 segundos</h2>", `<ul>${b.summary.map((l) => `<li>${e(l.text)}${sup(l.sources)}</li>`).join("")}</ul>`);
  const where: string[] = [];
  for (const o of g.opps) {
    where.push(`Funil: "${o.title}" em ${stage_label(o.stage)}${o.value !== 0 ? `, ${money_text(o.value)}` : ""}`);
  }
  for (const p of g.projects) where.push(`Projeto: ${p.name}${p.total > 0 ? `, ${p.done} de ${p.total} tarefas` : ""}`);
  where.push(`Dinheiro: ${money_text(g.money.paid)} recebido · ${money_text(g.money.late)} em atraso · ${money_text(g.money.upcoming)} a vencer`);
  body.push("<h2>Onde estamos</h2>", `<ul>${where.map((w) => `<li>${e(w)}</li>`).join("")}</ul>`);
  const recent = recentChanges(g, today);
  if (recent.facts.length > 0) {
    body.push(
      `<h2>O que mudou desde ${e(date_full(recent.start))}</h2>`,
      `<ul>${recent.facts.map((f) => `<li>${e(`${date_short(f.at)} · ${f.text}`)}<sup>${f.id}</sup></li>`).join("")}</ul>`,
    );
  }
  if (g.note !== "") body.push("<h2>Das suas notas</h2>", `<div class="note">${e(g.note)}</div>`);
  if (b.bring.length > 0) {
    body.push("<h2>Para levar</h2>", `<ul class="bring">${b.bring.map((l) => `<li>☐ ${e(l.text)}${sup(l.sources)}</li>`).join("")}</ul>`);
  }
  body.push(
    "<h2>Fontes</h2>",
    `<ol class="sources">${g.facts
      .slice(0, SOURCES_MAX)
      .map((f) => `<li value="${f.id}">${e(`${f.source} (${date_full(f.at)})`)}</li>`)
      .join("")}</ol>`,
  );
  return `<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<title>${e(`Briefing · ${g.client}`)}</title>
<style>
${PRINT_STYLE(colour)}
</style>
</head>
<body>
${body.join("\n")}
</body>
</html>
`;
}

/** The message of a failed save as a note; the missing notes folder gets the one rewritten text. */
export function note_error_text(message: string): string {
  if (message.includes("nenhum cérebro") || message.includes("nenhuma base")) {
    return "Nenhuma base de conhecimento conectada. Conecte a pasta em Conhecimento para guardar o briefing como nota.";
  }
  return message;
}

/** The column a new task goes to: the first that is not done, else the first, else none. */
export function after_column(board: { columns: ReadonlyArray<{ id: number; done: boolean }> }): number | null {
  return (board.columns.find((c) => !c.done) ?? board.columns[0])?.id ?? null;
}

/** The title of the task made from what was agreed: the client and the first line, cut to 120 characters. */
export function after_task_title(client: string, text: string): string {
  const first = text.trim().split(/\r?\n/)[0];
  return `${client}: ${Array.from(first).slice(0, 120).join("")}`;
}

/** "Combinado registrado no histórico do CRM", and where the task went when one was made. */
export function after_status(project: string | null): string {
  return `Combinado registrado no histórico do CRM${project !== null ? ` e virou tarefa em ${project}` : ""}.`;
}
