// The Social screen's and the post studio's logic: the post record, the statuses and networks, the
// month grid, the drops, and what the studio counts, checks and previews. Planned times are local
// wall-clock texts (AAAA-MM-DDTHH:MM) and are never converted between time zones.
import { day_add, day_date, month_name, month_shift as day_month_shift, week_monday } from "../../kit/days";
import { today_text } from "../../kit/format";

export type StatusKey = "ideia" | "rascunho" | "aprovacao" | "agendado" | "publicado";
export type NetworkKey = "instagram" | "linkedin" | "tiktok" | "facebook" | "x" | "youtube";

/** The back end's post record, every key as it travels. */
export interface Post {
  id: number | null;
  scope: string;
  title: string;
  caption: string;
  hashtags: string;
  networks: string[];
  status: string;
  scheduledAt: string | null;
  publishedAt: string | null;
  media: string[];
  approvalNote: string;
  metrics: Record<string, number> | null;
  createdAt?: string;
}

export interface StatusInfo {
  key: StatusKey;
  label: string;
  hint: string;
  /** The classes of a chip, pill or swatch in the status's tone, in both themes. */
  tone: string;
}

export const POST_STATUSES: readonly StatusInfo[] = [
  { key: "ideia", label: "Ideias", hint: "sem data ainda", tone: "border border-dashed border-line-strong bg-card text-fg" },
  { key: "rascunho", label: "Rascunho", hint: "texto e imagem", tone: "border border-dashed border-[#8A93B4] bg-card text-fg" },
  {
    key: "aprovacao",
    label: "Aprovação",
    hint: "com o cliente",
    tone: "border border-transparent bg-[#FBE7C6] text-[#6B4300] dark:bg-[#3A2A0A] dark:text-[#F2C27A]",
  },
  { key: "agendado", label: "Agendado", hint: "data e hora", tone: "border border-transparent bg-accent-soft text-link" },
  { key: "publicado", label: "Publicado", hint: "e a métrica depois", tone: "border border-transparent bg-ok-bg text-ok" },
];

/** A status that is not in the table shows as the first one. */
export function status_info(key: string): StatusInfo {
  return POST_STATUSES.find((s) => s.key === key) ?? POST_STATUSES[0];
}

export const POST_METRICS: ReadonlyArray<{ key: string; label: string }> = [
  { key: "alcance", label: "Alcance" },
  { key: "curtidas", label: "Curtidas" },
  { key: "comentarios", label: "Comentários" },
  { key: "salvos", label: "Salvos" },
  { key: "cliques", label: "Cliques" },
];

export interface NetworkInfo {
  key: NetworkKey;
  name: string;
  short: string;
  limit: number;
}

/** The six networks in their fixed order, with the page's columns of the back end's table. */
export const NETWORKS: readonly NetworkInfo[] = [
  { key: "instagram", name: "Instagram", short: "IG", limit: 2200 },
  { key: "linkedin", name: "LinkedIn", short: "IN", limit: 3000 },
  { key: "tiktok", name: "TikTok", short: "TT", limit: 2200 },
  { key: "facebook", name: "Facebook", short: "FB", limit: 63206 },
  { key: "x", name: "X", short: "X", limit: 280 },
  { key: "youtube", name: "YouTube", short: "YT", limit: 5000 },
];

export function network_info(key: string): NetworkInfo | null {
  return NETWORKS.find((n) => n.key === key) ?? null;
}

/** A new post of `scope`; on `day` it starts as a draft at 09:00, else as an undated idea. */
export function newPost(scope: string, day?: string): Post {
  return {
    id: null,
    scope,
    title: "",
    caption: "",
    hashtags: "",
    networks: ["instagram"],
    status: day ? "rascunho" : "ideia",
    scheduledAt: day ? `${day}T09:00` : null,
    publishedAt: null,
    media: [],
    approvalNote: "",
    metrics: {},
  };
}

const two = (n: number) => String(n).padStart(2, "0");

export const localDay = (d: Date = new Date()): string => today_text(d);

/** The name a calendar day's "+" button reads out: the day as the screen writes dates, "30/11/2026". */
export function new_post_label(day: string): string {
  return `Novo post em ${day.slice(8, 10)}/${day.slice(5, 7)}/${day.slice(0, 4)}`;
}

export function localNow(d: Date = new Date()): string {
  return `${localDay(d)}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** The shown month: its first day at 12:00 local time. */
export function month_start(d: Date = new Date()): Date {
  return new Date(d.getFullYear(), d.getMonth(), 1, 12);
}

export function month_shift(month: Date, n: number): Date {
  return day_date(day_month_shift(localDay(month_start(month)), n));
}

/** The 42 days of the calendar, Monday to Sunday, from the Monday on or before the 1st. */
export function month_grid(month: Date): string[] {
  const first = month_start(month);
  const start = day_add(localDay(first), -((first.getDay() + 6) % 7));
  return Array.from({ length: 42 }, (_, i) => day_add(start, i));
}

/** "Junho" and "2025": the calendar's title in its two parts. */
export function month_title(month: Date): { name: string; year: string } {
  const name = month_name(localDay(month));
  return { name: name.charAt(0).toUpperCase() + name.slice(1), year: String(month.getFullYear()) };
}

export const post_day = (p: Post): string | null => (p.scheduledAt ? p.scheduledAt.slice(0, 10) : null);

/** The posts of the loaded list planned in the current week, Monday to Sunday, whatever their status. */
export function week_count(posts: readonly Post[], now: Date = new Date()): number {
  const monday = week_monday(now);
  const sunday = day_add(monday, 6);
  return posts.filter((p) => {
    const d = post_day(p);
    return d !== null && d >= monday && d <= sunday;
  }).length;
}

export const week_count_text = (n: number) => `Esta semana: ${n} post(s) agendado(s) ou publicado(s)`;

export function visible_posts(posts: readonly Post[], network: string | null): Post[] {
  return network === null ? [...posts] : posts.filter((p) => p.networks.includes(network));
}

/** The visible posts with no date that are not published, for "Sem data". */
export function undated_posts(visible: readonly Post[]): Post[] {
  return visible.filter((p) => p.scheduledAt === null && p.status !== "publicado");
}

export function posts_on(visible: readonly Post[], day: string): Post[] {
  return visible.filter((p) => post_day(p) === day);
}

/** A day's chips: the first three posts and how many more there are. */
export function day_chips(on_day: readonly Post[]): { shown: Post[]; more: number } {
  return { shown: on_day.slice(0, 3), more: Math.max(0, on_day.length - 3) };
}

export const post_drag_id = (id: number) => `post-${id}`;
export const day_drop_id = (day: string) => `day-${day}`;
export const column_drop_id = (status: string) => `col-${status}`;

export type DropCall = { command: "social_post_reschedule"; id: number; day: string } | { command: "social_post_move"; id: number; status: string };

/**
 * What a drop does: null when nothing happens (no target, or a post that is not loaded); else the
 * command to send, or none, after which the list is loaded again either way.
 */
export function drop_decision(posts: readonly Post[], dragged: string, over: string | null): { call: DropCall | null } | null {
  if (over === null || !dragged.startsWith("post-")) return null;
  const post = posts.find((p) => p.id !== null && post_drag_id(p.id) === dragged);
  if (!post || post.id === null) return null;
  if (over.startsWith("day-")) {
    const day = over.slice(4);
    return { call: post_day(post) === day ? null : { command: "social_post_reschedule", id: post.id, day } };
  }
  if (over.startsWith("col-")) {
    const status = over.slice(4);
    return { call: post.status === status ? null : { command: "social_post_move", id: post.id, status } };
  }
  return null;
}

/** The chip's line: the networks' short labels joined by "·", then the title. */
export function chip_text(p: Post): string {
  const nets = p.networks.length === 0 ? "—" : p.networks.map((k) => network_info(k)?.short ?? k).join("·");
  return `${nets} · ${p.title}`;
}

export const chip_tooltip = (p: Post) => `${p.title} · ${status_info(p.status).label}`;

const SCHEDULE_FORMAT = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" });

/** A card's schedule in Brazilian Portuguese, read as local time; "sem data" without one. */
export function schedule_text(scheduledAt: string | null): string {
  if (!scheduledAt) return "sem data";
  const [y, m, d] = scheduledAt.slice(0, 10).split("-").map(Number);
  const [h, min] = scheduledAt.slice(11, 16).split(":").map(Number);
  return SCHEDULE_FORMAT.format(new Date(y, m - 1, d, h, min));
}

const NUMBER = new Intl.NumberFormat("pt-BR");
export const number_text = (n: number) => NUMBER.format(n);

/** A published card's metric line: "métricas a anotar" until the reach is typed in. */
export function reach_text(p: Post): string {
  const reach = p.metrics?.alcance;
  return typeof reach === "number" ? `alcance ${number_text(reach)}` : "métricas a anotar";
}

// --- the studio ---

const TRIM = /^\s+|\s+$/g;

/** The caption trimmed and, when the trimmed hashtags are not empty, a blank line and them. */
export function publish_text(p: Pick<Post, "caption" | "hashtags">): string {
  const caption = p.caption.replace(TRIM, "");
  const tags = p.hashtags.replace(TRIM, "");
  return tags === "" ? caption : `${caption}\n\n${tags}`;
}

/** Lengths on the page are UTF-16 code units: most emoji count two. */
export const text_length = (text: string) => text.length;

/** One counter per network of the post, in the post's order. */
export function counters(p: Post): Array<{ key: string; text: string; over: boolean }> {
  const n = text_length(publish_text(p));
  return p.networks.flatMap((k) => {
    const net = network_info(k);
    return net ? [{ key: k, text: `${net.name} ${n}/${number_text(net.limit)}`, over: n > net.limit }] : [];
  });
}

const CALL_WORDS = ["direct", "link", "comenta", "chama", "clique", "saiba", "agende", "responda", "manda", "me conta"];

export function checklist(p: Post): Array<{ label: string; done: boolean }> {
  const text = publish_text(p);
  const n = text_length(text);
  const caption = p.caption.toLowerCase();
  return [
    { label: "Imagem ou vídeo anexado", done: p.media.length > 0 },
    {
      label: "Legenda dentro do limite de todas as redes",
      done: text !== "" && p.networks.every((k) => n <= (network_info(k)?.limit ?? Infinity)),
    },
    { label: "Chamada para ação no fim", done: CALL_WORDS.some((w) => caption.includes(w)) },
    { label: "Aprovado (quando é de cliente)", done: p.status === "agendado" || p.status === "publicado" },
  ];
}

/** The preview tabs' networks: the post's, or Instagram alone when it has none. */
export function preview_networks(p: Post): string[] {
  const known = p.networks.filter((k) => network_info(k) !== null);
  return known.length === 0 ? ["instagram"] : known;
}

/** The network to preview: the chosen tab while it is still among the post's, else the first. */
export function preview_network(p: Post, chosen: string): string {
  const list = preview_networks(p);
  return list.includes(chosen) ? chosen : list[0];
}

/** The previewed text: Instagram cuts at 125 units behind "… mais", X shows its first 280. */
export function preview_text(text: string, network: string): { text: string; more: boolean } {
  if (network === "instagram" && text_length(text) > 125) return { text: text.slice(0, 125), more: true };
  if (network === "x") return { text: text.slice(0, 280), more: false };
  return { text, more: false };
}

/** The line under a preview whose text passes the network's limit; null within it. */
export function over_limit_line(text: string, network: string): string | null {
  const net = network_info(network);
  const n = text_length(text);
  if (!net || n <= net.limit) return null;
  const line = `Passou do limite do ${net.name} (${n}/${number_text(net.limit)}).`;
  return net.key === "x" ? `${line} No X, vira fio (vários posts) ou corta.` : line;
}

/** The schedule fields: the day (empty without one) and the time ("09:00" without one). */
export function schedule_fields(scheduledAt: string | null): { day: string; time: string } {
  return scheduledAt ? { day: scheduledAt.slice(0, 10), time: scheduledAt.slice(11, 16) } : { day: "", time: "09:00" };
}

/** `scheduledAt` from the two fields; no day clears it, no time takes 09:00. */
export function schedule_value(day: string, time: string): string | null {
  return day === "" ? null : `${day}T${time === "" ? "09:00" : time}`;
}

/** A metric as typed: only its digits count; none removes the metric. */
export function metric_set(metrics: Record<string, number> | null, key: string, typed: string): Record<string, number> {
  const next = { ...(metrics ?? {}) };
  const digits = typed.replace(/\D/g, "");
  if (digits === "") delete next[key];
  else next[key] = Number(digits);
  return next;
}

export const MEDIA_LIMIT = 10;

export function media_added(media: readonly string[], chosen: readonly string[]): string[] {
  return [...media, ...chosen].slice(0, MEDIA_LIMIT);
}

export function media_removed(media: readonly string[], path: string): string[] {
  return media.filter((m) => m !== path);
}

/** The file name: what follows the last "\" or "/". */
export function file_name(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function network_toggled(networks: readonly string[], key: string): string[] {
  return networks.includes(key) ? networks.filter((k) => k !== key) : [...networks, key];
}

export interface StatusAction {
  label: string;
  primary: boolean;
  changes: Partial<Post>;
  success: string;
}

/** The status actions the studio offers for the working copy, in their order. */
export function status_actions(p: Post): StatusAction[] {
  const dated = p.scheduledAt !== null;
  if (p.status === "ideia" || p.status === "rascunho")
    return [
      { label: "Mandar para aprovação", primary: false, changes: { status: "aprovacao" }, success: "Mandado para aprovação." },
      { label: "Agendar sem aprovação", primary: true, changes: { status: "agendado" }, success: "Agendado." },
    ];
  if (p.status === "aprovacao")
    return [
      {
        label: "Aprovado",
        primary: true,
        changes: { status: dated ? "agendado" : "rascunho" },
        success: dated ? "Aprovado e agendado." : "Aprovado. Escolha o dia para agendar.",
      },
      { label: "Pedir ajuste", primary: false, changes: { status: "rascunho" }, success: "Voltou para rascunho com o pedido de ajuste." },
    ];
  return [];
}

export const published_success = "Marcado como publicado. Volte depois para anotar as métricas.";
export const publish_success = (name: string) => `Legenda copiada e ${name} aberto. Cole, anexe a mídia e publique. Depois, marque como publicado.`;

/** What the AI block shows beside its button. */
export function examples_note(examples: number): string {
  return examples > 0 ? `bot de Marketing, no estilo dos seus ${examples} modelo(s)` : "bot de Marketing";
}
