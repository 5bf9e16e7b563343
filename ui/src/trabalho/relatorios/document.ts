// The client report as the client sees it: the content snapshot a report stores, its display
// formats, the stand-alone HTML page (preview, PDF, file) and the plain text for the clipboard.
// Pure: they read the report and the brand only, so a sent report renders the same every time.
import { type DocBrand, brand_colours, brand_image_pattern, day_text, html_escape } from "../../docs/page";
import { money_text } from "../../kit/format";

export { html_escape };

export type ReportKind = "projeto" | "extrato";
export type ExcessRule = "cobrar" | "descontar" | "perdoar";

export interface Sections {
  done: boolean;
  next: boolean;
  hours: boolean;
  payments: boolean;
  value: boolean;
}

export interface NextStep {
  title: string;
  due: string | null;
}
export interface StepMinutes {
  name: string;
  minutes: number;
}
export interface Payment {
  label: string;
  amount: number;
  due: string;
  paidAt: string | null;
}
export interface PackageTerms {
  minutes: number;
  fee: number;
}

/** The `data` of a client report. */
export interface ReportContent {
  client: string;
  contact: string;
  sections: Sections;
  progress: number | null;
  total: number;
  doneCount: number;
  done: string[];
  next: NextStep[];
  minutes: number;
  byStep: StepMinutes[];
  value: number;
  payments: Payment[];
  pkg: PackageTerms | null;
  excess: number;
  excessValue: number;
  rule: ExcessRule | string;
}

/** A client report as the back end lists it. */
export interface ClientReport {
  id: number | null;
  scope: string;
  kind: ReportKind;
  number: number;
  projectId: number | null;
  companyId: number | null;
  title: string;
  periodFrom: string;
  periodTo: string;
  note: string;
  data: ReportContent;
  sentAt: string | null;
  channel: string;
  createdAt?: string | null;
}

/** The scope's document brand, as the documents' pages read it. */
export type Brand = DocBrand;

export const SECTIONS_DEFAULT: Sections = { done: true, next: true, hours: true, payments: true, value: false };

/** A content with every key at its empty value, for reading a stored snapshot that lacks some. */
export function content_empty(): ReportContent {
  return {
    client: "",
    contact: "",
    sections: { ...SECTIONS_DEFAULT },
    progress: null,
    total: 0,
    doneCount: 0,
    done: [],
    next: [],
    minutes: 0,
    byStep: [],
    value: 0,
    payments: [],
    pkg: null,
    excess: 0,
    excessValue: 0,
    rule: "cobrar",
  };
}

/** A stored `data` read as a content: missing or mistyped keys take their empty value. */
export function content_read(data: unknown): ReportContent {
  const out = content_empty();
  if (data === null || typeof data !== "object" || Array.isArray(data)) return out;
  const d = data as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  out.client = text(d.client);
  out.contact = text(d.contact);
  if (d.sections && typeof d.sections === "object") {
    const s = d.sections as Record<string, unknown>;
    for (const k of Object.keys(SECTIONS_DEFAULT) as (keyof Sections)[]) if (typeof s[k] === "boolean") out.sections[k] = s[k] as boolean;
  }
  out.progress = typeof d.progress === "number" && Number.isFinite(d.progress) ? d.progress : null;
  out.total = num(d.total);
  out.doneCount = num(d.doneCount);
  out.done = list(d.done).filter((t): t is string => typeof t === "string");
  out.next = list(d.next).map((n) => ({ title: text(n?.title), due: typeof n?.due === "string" ? n.due : null }));
  out.minutes = num(d.minutes);
  out.byStep = list(d.byStep).map((g) => ({ name: text(g?.name), minutes: num(g?.minutes) }));
  out.value = num(d.value);
  out.payments = list(d.payments).map((p) => ({
    label: text(p?.label),
    amount: num(p?.amount),
    due: text(p?.due),
    paidAt: typeof p?.paidAt === "string" ? p.paidAt : null,
  }));
  const pkg = d.pkg as Record<string, unknown> | null | undefined;
  out.pkg = pkg && typeof pkg === "object" ? { minutes: num(pkg.minutes), fee: num(pkg.fee) } : null;
  out.excess = num(d.excess);
  out.excessValue = num(d.excessValue);
  out.rule = typeof d.rule === "string" ? d.rule : "cobrar";
  return out;
}

// --- display formats ---

const two = (n: number) => String(n).padStart(2, "0");

export const MONTH_NAMES = [
  "janeiro",
  "fevereiro",
  "março",
  "abril",
  "maio",
  "junho",
  "julho",
  "agosto",
  "setembro",
  "outubro",
  "novembro",
  "dezembro",
];

/** Whole hours, "h", the rest in two digits: 125 → "2h05". */
export function duration_text(minutes: number): string {
  const m = Math.max(0, Math.round(minutes));
  return `${Math.floor(m / 60)}h${two(m % 60)}`;
}

/** The day of the first ten characters as DD/MM/AAAA (that local day at noon). */
export const date_text = (text: string): string => day_text(text);

/** "março de 2025" for any day of that month. */
export function month_label(day: string): string {
  const [y, m] = day.slice(0, 10).split("-").map(Number);
  return `${MONTH_NAMES[m - 1]} de ${y}`;
}

/** "01/03/2025 a 31/03/2025", or "desde o início até 31/03/2025" from 2000-01-01 or earlier. */
export function period_text(from: string, to: string): string {
  if (from.slice(0, 10) <= "2000-01-01") return `desde o início até ${date_text(to)}`;
  return `${date_text(from)} a ${date_text(to)}`;
}

// --- the HTML page ---

const BODY_FONT = "system-ui,'Segoe UI',Arial,sans-serif";

function title_font(font: string | undefined): string {
  if (font === "sans") return BODY_FONT;
  if (font === "mono") return "Consolas,'Courier New',monospace";
  return "Georgia,'Times New Roman',serif";
}

function style_lines(main: string, support: string, title: string): string[] {
  return [
    "@page{size:A4;margin:0}",
    `*{box-sizing:border-box}html,body{margin:0;background:#fff;color:#1D2433;font:15px/1.55 ${BODY_FONT}}`,
    ".wrap{max-width:794px;margin:0 auto;min-height:100vh;display:flex;flex-direction:column}",
    `header{background:${main};color:#fff;padding:24px 40px;display:flex;justify-content:space-between;align-items:center;gap:16px;-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    ".who{display:flex;align-items:center;gap:12px}.logo{max-height:40px;max-width:150px;object-fit:contain}.chip{background:#fff;padding:4px;border-radius:7px}",
    `.brand{font:20px ${title}}.meta{font-size:12px;opacity:.85;text-align:right}`,
    "main{padding:26px 40px;display:flex;flex-direction:column;gap:18px;flex:1}",
    `h1{font:normal 24px/1.25 ${title};margin:0}.to{color:#5A6378;font-size:13px;margin-top:2px}`,
    ".cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(140px,1fr));gap:10px}",
    ".card{border:1px solid #E5E7EB;border-radius:10px;padding:10px 12px;display:flex;flex-direction:column;gap:2px}.card small{color:#5A6378;font-size:12px}.card b{font-size:19px}",
    ".card.warn{border-color:#F3D3A0;background:#FFF8EC;color:#8A5A12;-webkit-print-color-adjust:exact;print-color-adjust:exact}",
    `.bar{display:block;height:6px;border-radius:4px;background:#E5E7EB;margin-top:4px}.bar i{display:block;height:6px;border-radius:4px;background:${support};-webkit-print-color-adjust:exact;print-color-adjust:exact}`,
    `.note{background:#F4F6FA;border-left:4px solid ${support};border-radius:6px;padding:10px 14px;margin:0;white-space:pre-wrap}`,
    `h2{font-size:12px;letter-spacing:.08em;text-transform:uppercase;color:${main};margin:0 0 6px}`,
    "ul{margin:0;padding:0;list-style:none}li{padding:3px 0 3px 22px;position:relative}",
    `ul.done li::before{content:'✓';position:absolute;left:2px;color:${main};font-weight:700}ul.next li::before{content:'○';position:absolute;left:2px;color:#5A6378}`,
    "table{width:100%;border-collapse:collapse;font-size:14px}td{padding:6px 0;border-bottom:1px solid #EEF0F4}td.n{text-align:right;white-space:nowrap;padding-left:12px}tr.tot td{font-weight:700;border-top:1.5px solid #1D2433;border-bottom:0}",
    ".muted{color:#5A6378;font-size:13px;margin:4px 0 0}",
    "footer{padding:12px 40px 22px;color:#5A6378;font-size:12px;border-top:1px solid #EEF0F4}",
    "@media (max-width:560px){header{padding:18px 18px}main{padding:18px}footer{padding:12px 18px}h1{font-size:20px}}",
    "@media print{.wrap{min-height:0}}",
  ];
}

const card = (caption: string, value: string, extra = "", warn = false) =>
  `<div class="card${warn ? " warn" : ""}"><small>${caption}</small><b>${value}</b>${extra}</div>`;

function cards_html(r: ClientReport, c: ReportContent): string {
  const out: string[] = [];
  if (r.kind === "projeto" && c.progress !== null) {
    const pct = Math.round(c.progress * 100);
    out.push(card("Andamento", `${pct}%`, `<span class="bar"><i style="width:${pct}%"></i></span>`));
  }
  if (r.kind === "projeto" && c.sections.done) out.push(card("Feito no período", `${c.doneCount} ${c.doneCount === 1 ? "tarefa" : "tarefas"}`));
  if (c.sections.hours) out.push(card("Horas no período", duration_text(c.minutes)));
  if (r.kind === "extrato" && c.pkg) {
    out.push(card("Do pacote", duration_text(c.pkg.minutes)));
    if (c.excess > 0)
      out.push(card("Excedente", duration_text(c.excess) + (c.excessValue > 0 ? ` · ${money_text(c.excessValue)}` : ""), "", true));
    else out.push(card("Saldo", `sobram ${duration_text(c.pkg.minutes - c.minutes)}`));
  }
  return out.length ? `<div class="cards">${out.join("")}</div>` : "";
}

/** The sentence about the hours beyond the package, by the rule. */
export function excess_sentence(rule: string, excess: number): string {
  const d = duration_text(excess);
  if (rule === "cobrar") return `As ${d} excedentes entram no próximo recibo.`;
  if (rule === "descontar") return `As ${d} excedentes serão descontadas do pacote do mês seguinte.`;
  return `As ${d} excedentes não serão cobradas desta vez.`;
}

/** How many finished tasks the page lists before "e mais n". */
export const DONE_SHOWN = 12;

function sections_html(r: ClientReport, c: ReportContent): string {
  const done =
    r.kind === "projeto" && c.sections.done && c.done.length
      ? `<section><h2>Feito</h2><ul class="done">${c.done
          .slice(0, DONE_SHOWN)
          .map((t) => `<li>${html_escape(t)}</li>`)
          .join("")}</ul>${c.done.length > DONE_SHOWN ? `<p class="muted">e mais ${c.done.length - DONE_SHOWN}</p>` : ""}</section>`
      : "";
  const next =
    r.kind === "projeto" && c.sections.next && c.next.length
      ? `<section><h2>Próximos passos</h2><ul class="next">${c.next
          .map((n) => `<li>${html_escape(n.title)}${n.due ? ` <span class="muted">· até ${date_text(n.due)}</span>` : ""}</li>`)
          .join("")}</ul></section>`
      : "";
  const hours =
    c.sections.hours && c.byStep.length
      ? `<section><h2>${r.kind === "extrato" ? "Horas por projeto" : "Horas por etapa"}</h2><table>${c.byStep
          .map((g) => `<tr><td>${html_escape(g.name)}</td><td class="n">${duration_text(g.minutes)}</td></tr>`)
          .join("")}<tr class="tot"><td>Total</td><td class="n">${duration_text(c.minutes)}</td></tr></table>${
          c.sections.value && c.value > 0 ? `<p class="muted">Valor das horas no período: ${money_text(c.value)}</p>` : ""
        }</section>`
      : "";
  const payments =
    c.sections.payments && c.payments.length
      ? `<section><h2>Pagamentos</h2><table>${c.payments
          .map(
            (p) =>
              `<tr><td>${html_escape(p.label)}</td><td>${p.paidAt ? `pago em ${date_text(p.paidAt)}` : `vence em ${date_text(p.due)}`}</td><td class="n">${money_text(p.amount)}</td></tr>`,
          )
          .join("")}</table></section>`
      : "";
  const fee = r.kind === "extrato" && c.pkg && c.pkg.fee > 0 ? `<p class="muted">Mensalidade do pacote: ${money_text(c.pkg.fee)}.</p>` : "";
  const empty = done || next || hours || payments ? "" : `<p class="muted">Nada registrado neste período.</p>`;
  return done + next + hours + payments + fee + empty;
}

function footer_text(brand: Brand): string {
  const parts: string[] = [];
  const pix = (brand.pix ?? "").trim();
  if (brand.showPix !== false && pix) parts.push(`Pix: ${html_escape(pix)}`);
  const footer = (brand.footer ?? "").trim();
  if (footer) parts.push(html_escape(footer));
  return parts.join(" · ");
}

/** The complete stand-alone page of a client report in the scope's brand. */
export function clientReportHtml(report: ClientReport, brand: Brand): string {
  const c = content_read(report.data);
  const { main, support } = brand_colours(brand);
  const tfont = title_font(brand.font);
  const logo =
    typeof brand.logoDark === "string" && brand_image_pattern.test(brand.logoDark)
      ? `<img class="logo" src="${brand.logoDark}" alt="Logo">`
      : typeof brand.logo === "string" && brand_image_pattern.test(brand.logo)
        ? `<img class="logo chip" src="${brand.logo}" alt="Logo">`
        : "";
  const title = html_escape(report.title);
  const name = (brand.name ?? "") ? html_escape(brand.name ?? "") : "[Sua marca]";
  const note = report.note.trim();
  const footer = footer_text(brand);
  const lines = [
    `<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1"><title>${title}</title><style>`,
    ...style_lines(main, support, tfont),
    `</style></head><body><div class="wrap">`,
    `<header><div class="who">${logo}<div class="brand">${name}</div></div><div class="meta">Relatório nº ${report.number || "—"}<br>${date_text(report.periodTo)}</div></header>`,
    "<main>",
    `<div><h1>${title}</h1><div class="to">Para ${c.client ? html_escape(c.client) : "[cliente]"}${
      c.contact ? ` · aos cuidados de ${html_escape(c.contact)}` : ""
    } · ${period_text(report.periodFrom, report.periodTo)}</div></div>`,
    cards_html(report, c),
    (note ? `<p class="note">${html_escape(note)}</p>` : "") +
      (report.kind === "extrato" && c.excess > 0 ? `<p class="note">${excess_sentence(c.rule, c.excess)}</p>` : ""),
    sections_html(report, c),
    "</main>",
    footer ? `<footer>${footer}</footer>` : "",
    "</div></body></html>",
  ];
  // A part that renders nothing takes no line of its own.
  return lines.filter((l) => l !== "").join("\n");
}

// --- the text form ---

/** The report as plain text for WhatsApp or e-mail; the value of the hours never appears. */
export function clientReportText(report: ClientReport): string {
  const c = content_read(report.data);
  const lines = [`*${report.title}*`, `Para ${c.client || "o cliente"} · ${period_text(report.periodFrom, report.periodTo)}`, ""];
  const note = report.note.trim();
  if (note) lines.push(note, "");
  const projeto = report.kind === "projeto";
  if (projeto && c.progress !== null) lines.push(`Andamento: ${Math.round(c.progress * 100)}%`);
  if (projeto && c.sections.done && c.done.length) lines.push("", "Feito:", ...c.done.map((t) => `✓ ${t}`));
  if (projeto && c.sections.next && c.next.length)
    lines.push("", "Próximos passos:", ...c.next.map((n) => `○ ${n.title}${n.due ? ` (até ${date_text(n.due)})` : ""}`));
  if (c.sections.hours)
    lines.push(
      "",
      `Horas no período: ${duration_text(c.minutes)}${c.pkg ? ` de ${duration_text(c.pkg.minutes)} do pacote` : ""}${
        c.excess > 0 ? ` (excedente de ${duration_text(c.excess)})` : ""
      }`,
    );
  if (c.sections.payments && c.payments.length)
    lines.push(
      "",
      "Pagamentos:",
      ...c.payments.map((p) => `· ${p.label}: ${money_text(p.amount)}, ${p.paidAt ? `pago em ${date_text(p.paidAt)}` : `vence em ${date_text(p.due)}`}`),
    );
  return lines.join("\n");
}
