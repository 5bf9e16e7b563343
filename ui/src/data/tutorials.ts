// The tutorial trails: Markdown texts built into the page, parsed once into immutable records,
// and the progress kept in this computer's browser storage.
import { STORAGE_KEYS, storage_read_json, storage_write } from "../events/storage";
import type { ArtNumber } from "../kit/pictures";
import { useSyncExternalStore } from "react";
import { holder_new } from "../store/holder";

export interface ModelMeta {
  id: string;
  name: string;
  who: string;
  art: ArtNumber;
}

export interface Step {
  do: string;
  see: string;
  say: string;
}

export interface Episode {
  /** The model id, "-" and the number: the key of progress and of the guide. */
  id: string;
  n: number;
  title: string;
  goal: string;
  screens: string;
  time: string;
  privacy: string;
  steps: readonly Step[];
  route: string | null;
}

export interface Stop {
  label: string;
  route: string | null;
  eps: readonly number[];
}

export interface Model extends ModelMeta {
  title: string;
  forWhom: string;
  episodes: readonly Episode[];
  config: readonly string[];
  mistakes: readonly string[];
  stops: readonly Stop[];
  minutes: number;
}

/** The operation models, in display order; a model whose file is missing is dropped. */
export const META: readonly ModelMeta[] = [
  { id: "primeiros-passos", name: "Primeiros passos", who: "Para todo mundo: instalar, montar o app, conhecimento, IA e backup", art: 5 },
  { id: "freelancer", name: "Freelancer", who: "Vários clientes, quadro por cliente e propostas", art: 6 },
  { id: "agencia", name: "Agência", who: "Clientes, sprints e posts com aprovação", art: 3 },
  { id: "academia-clinica", name: "Negócio local", who: "Academia, clínica, estúdio: ICP, Maps e WhatsApp", art: 1 },
  { id: "vendas-b2b", name: "Vendas B2B", who: "Prospecção ativa, bot de Vendas e campanhas", art: 1 },
  { id: "vida-pessoal", name: "Vida pessoal", who: "GTD, Foco do dia e finanças pessoais", art: 5 },
  { id: "produtor-conteudo", name: "Conteúdo", who: "Ideias, produção, marcas e calendário de posts", art: 3 },
  { id: "consultor", name: "Consultor", who: "Cronograma, OKR e reuniões com o cliente", art: 4 },
];

/** Which screen an episode opens, found from its "Telas" line. */
export const SCREEN_ROUTES: readonly { patterns: readonly string[]; route: string; label: string }[] = [
  { patterns: ["início", "inicio", "menu do seu jeito"], route: "/", label: "Início" },
  { patterns: ["boas-vindas", "cérebro", "cerebro", "conhecimento"], route: "/cerebro", label: "Conhecimento" },
  { patterns: ["configurações", "configuracoes", "seletor de escopo"], route: "/configuracoes", label: "Configurações" },
  { patterns: ["atalhos"], route: "/atalhos", label: "Atalhos" },
  {
    patterns: ["projetos", "gtd", "foco do dia", "eisenhower", "backlog", "sprint", "morro", "priorização", "cronograma", "okr"],
    route: "/projetos",
    label: "Projetos",
  },
  { patterns: ["calendário", "calendario"], route: "/calendario", label: "Calendário" },
  { patterns: ["crm"], route: "/crm", label: "CRM e Funil" },
  { patterns: ["prospecção", "prospeccao"], route: "/prospeccao", label: "Prospecção" },
  { patterns: ["contratos", "documentos"], route: "/contratos", label: "Contratos" },
  { patterns: ["finanças", "financas"], route: "/financas", label: "Finanças" },
  { patterns: ["campanhas"], route: "/campanhas", label: "Campanhas" },
  { patterns: ["social"], route: "/social", label: "Social" },
  { patterns: ["bots"], route: "/bots", label: "Bots" },
  { patterns: ["chat"], route: "/chat", label: "Chat" },
];

export const OUTSIDE_LABEL = "Fora do app";

/** The row of `SCREEN_ROUTES` whose pattern begins earliest in the text; ties go to the earlier row. */
function screen_row(screens: string) {
  const text = screens.toLowerCase();
  let best: { at: number; row: (typeof SCREEN_ROUTES)[number] } | null = null;
  for (const row of SCREEN_ROUTES) {
    for (const p of row.patterns) {
      const at = text.indexOf(p);
      if (at >= 0 && (best === null || at < best.at)) best = { at, row };
    }
  }
  return best?.row ?? null;
}

export function screen_route(screens: string): string | null {
  return screen_row(screens)?.route ?? null;
}

export function screen_label(screens: string): string {
  return screen_row(screens)?.label ?? OUTSIDE_LABEL;
}

/** "2 min 30 s" is 2.5; a text without "min" is 0. */
export function time_minutes(time: string): number {
  const m = /(\d+)\s*min(?:\s*(\d+)\s*s)?/.exec(time);
  if (!m) return 0;
  return Number(m[1]) + (m[2] === undefined ? 0 : Number(m[2]) / 60);
}

/** The trail's total, rounded to the nearest minute with halves up. */
export function minutes_total(episodes: readonly Pick<Episode, "time">[]): number {
  const sum = episodes.reduce((s, e) => s + time_minutes(e.time), 0);
  return Math.floor(sum + 0.5);
}

export function stops_of(episodes: readonly Pick<Episode, "n" | "screens">[]): Stop[] {
  const stops: { label: string; route: string | null; eps: number[] }[] = [];
  for (const e of episodes) {
    const row = screen_row(e.screens);
    const label = row?.label ?? OUTSIDE_LABEL;
    const found = stops.find((s) => s.label === label);
    if (found) found.eps.push(e.n);
    else stops.push({ label, route: row?.route ?? null, eps: [e.n] });
  }
  return stops;
}

export type Span = { kind: "text" | "bold" | "code"; text: string };

/** The only inline formatting of the texts: `**bold**` and back-quoted code, never nested. */
export function inline_spans(text: string): Span[] {
  const out: Span[] = [];
  let plain = "";
  let i = 0;
  const flush = () => {
    if (plain !== "") out.push({ kind: "text", text: plain });
    plain = "";
  };
  while (i < text.length) {
    if (text.startsWith("**", i)) {
      const end = text.indexOf("**", i + 2);
      if (end > i + 2) {
        flush();
        out.push({ kind: "bold", text: text.slice(i + 2, end) });
        i = end + 2;
        continue;
      }
    } else if (text[i] === "`") {
      const end = text.indexOf("`", i + 1);
      if (end > i + 1) {
        flush();
        out.push({ kind: "code", text: text.slice(i + 1, end) });
        i = end + 1;
        continue;
      }
    }
    plain += text[i];
    i += 1;
  }
  flush();
  return out;
}

/** The episode list shows the "Telas" line without its bold marks. */
export function screens_plain(screens: string): string {
  return screens.replaceAll("**", "");
}

interface Section {
  heading: string;
  lines: string[];
}

function sections_of(lines: string[]): Section[] {
  const out: Section[] = [];
  for (const line of lines) {
    if (line.startsWith("## ")) out.push({ heading: line.slice(3).trim(), lines: [] });
    else out.at(-1)?.lines.push(line);
  }
  return out;
}

function body_of(s: Section | undefined): string {
  return s ? s.lines.join("\n").trim() : "";
}

function items_of(s: Section | undefined): string[] {
  return body_of(s)
    .split("\n")
    .filter((l) => l.startsWith("- "))
    .map((l) => l.slice(2).trim());
}

const FIELD = /^- \*\*(.+?):\*\*(.*)$/;
const STEP_ROW = /^\|\s*\d+\s*\|/;
const EP_HEADING = /^### Ep\. (\d+)/;

function step_of(row: string): Step {
  let r = row.trim();
  if (r.startsWith("|")) r = r.slice(1);
  if (r.endsWith("|")) r = r.slice(0, -1);
  const cells = r.split("|").map((c) => c.trim());
  let say = cells[3] ?? "";
  if (say.startsWith('"')) say = say.slice(1);
  if (say.endsWith('"')) say = say.slice(0, -1);
  return { do: cells[1] ?? "", see: cells[2] ?? "", say };
}

function episode_of(modelId: string, block: string[]): Episode | null {
  const m = EP_HEADING.exec(block[0].trim());
  if (!m) return null;
  const n = Number(m[1]);
  // A heading without ": title" keeps whatever follows the number as its title.
  const rest = block[0].trim().slice(m[0].length);
  const title = (rest.startsWith(":") ? rest.slice(1) : rest).trim();
  const fields = new Map<string, string>();
  const steps: Step[] = [];
  for (const line of block.slice(1)) {
    const f = FIELD.exec(line);
    if (f) {
      if (!fields.has(f[1])) fields.set(f[1], f[2].trim());
    } else if (STEP_ROW.test(line)) steps.push(step_of(line));
  }
  const screens = fields.get("Telas") ?? "";
  let time = fields.get("Duração estimada") ?? "";
  if (time.endsWith(".")) time = time.slice(0, -1);
  return {
    id: `${modelId}-${n}`,
    n,
    title,
    goal: fields.get("Objetivo") ?? "",
    screens,
    time,
    privacy: fields.get("Privacidade") ?? "",
    steps,
    route: screen_route(screens),
  };
}

function episodes_of(modelId: string, s: Section | undefined): Episode[] {
  if (!s) return [];
  const blocks: string[][] = [];
  for (const line of s.lines) {
    if (line.startsWith("### ")) blocks.push([line]);
    else blocks.at(-1)?.push(line);
  }
  return blocks.map((b) => episode_of(modelId, b)).filter((e): e is Episode => e !== null);
}

/** One model from its file's text. */
export function model_parse(meta: ModelMeta, raw: string): Model {
  const lines = raw.replaceAll("\r\n", "\n").split("\n");
  const titleLine = lines.find((l) => l.startsWith("# "));
  const sections = sections_of(lines);
  const section = (prefix: string) => sections.find((s) => s.heading.startsWith(prefix));
  const episodes = episodes_of(meta.id, section("Episódios"));
  const forWhom = body_of(section("Para quem é")).split(/\n\s*\n/)[0].trim();
  return {
    ...meta,
    title: titleLine ? titleLine.slice(2).trim() : meta.name,
    forWhom,
    episodes,
    config: items_of(section("Configuração recomendada")),
    mistakes: items_of(section("Erros comuns")),
    stops: stops_of(episodes),
    minutes: minutes_total(episodes),
  };
}

function frozen<T>(value: T): T {
  if (value && typeof value === "object" && !Object.isFrozen(value)) {
    for (const v of Object.values(value)) frozen(v);
    Object.freeze(value);
  }
  return value;
}

/** The catalogue from the texts keyed by file name; only the `META` files count, in its order. */
export function catalogue_build(files: Record<string, string>): readonly Model[] {
  const models = META.filter((m) => typeof files[`${m.id}.md`] === "string").map((m) => model_parse(m, files[`${m.id}.md`]));
  return frozen(models);
}

/** Every `.md` of the folder keyed by its file name. */
function files_built_in(): Record<string, string> {
  const raw = import.meta.glob("../../docs/tutoriais/*.md", { query: "?raw", import: "default", eager: true }) as Record<string, string>;
  const out: Record<string, string> = {};
  for (const [path, text] of Object.entries(raw)) out[path.slice(path.lastIndexOf("/") + 1)] = text;
  return out;
}

let built_in: readonly Model[] | null = null;

/** The shipped catalogue, parsed from its texts on first use (not while the page starts). */
export function tutorials(): readonly Model[] {
  built_in ??= catalogue_build(files_built_in());
  return built_in;
}

export function model_find(catalogue: readonly Model[], id: string): Model | null {
  return catalogue.find((m) => m.id === id) ?? null;
}

/** The episode with its model, scanning the models in `META` order. */
export function episode_find(catalogue: readonly Model[], id: string): { model: Model; episode: Episode } | null {
  for (const model of catalogue) {
    const episode = model.episodes.find((e) => e.id === id);
    if (episode) return { model, episode };
  }
  return null;
}

export function has_guide(e: Episode): boolean {
  return e.route !== null && e.steps.length > 0;
}

/** The first later episode not done; failing that the first later one; failing that none. */
export function episode_next(model: Model, n: number, done: ReadonlySet<string>): Episode | null {
  const later = model.episodes.filter((e) => e.n > n);
  return later.find((e) => !done.has(e.id)) ?? later[0] ?? null;
}

export interface GuideState {
  ep: string;
  step: number;
  min: boolean;
}

export interface TutorialState {
  done: readonly string[];
  model: string;
  guide: GuideState | null;
}

export const TUTORIAL_DEFAULTS: TutorialState = { done: [], model: "primeiros-passos", guide: null };

function guide_read(v: unknown): GuideState | null {
  if (!v || typeof v !== "object") return null;
  const g = v as Record<string, unknown>;
  if (typeof g.ep !== "string" || typeof g.step !== "number" || !Number.isInteger(g.step) || g.step < 0) return null;
  return { ep: g.ep, step: g.step, min: g.min === true };
}

/** The defaults overlaid by the stored fields; a field of the wrong shape keeps its default. */
export function tutorial_state_read(): TutorialState {
  const stored = storage_read_json<unknown>(STORAGE_KEYS.tutorial, null);
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return TUTORIAL_DEFAULTS;
  const s = stored as Record<string, unknown>;
  return {
    done: Array.isArray(s.done) ? s.done.filter((x): x is string => typeof x === "string") : TUTORIAL_DEFAULTS.done,
    model: typeof s.model === "string" ? s.model : TUTORIAL_DEFAULTS.model,
    guide: "guide" in s ? guide_read(s.guide) : TUTORIAL_DEFAULTS.guide,
  };
}

export interface TutorialStoreApi {
  get(): TutorialState;
  subscribe(listener: (s: TutorialState) => void): () => void;
  pick(model: string): void;
  toggleDone(ep: string): void;
  markDone(ep: string): void;
  start(ep: string): void;
  step(index: number): void;
  minimize(min: boolean): void;
  stop(): void;
}

/** A store over `quorvelle.tutorial`, read once now; every change writes the whole object. */
export function tutorial_store_new(): TutorialStoreApi {
  const h = holder_new<TutorialState>(tutorial_state_read());
  const change = (patch: Partial<TutorialState>) => {
    const next = { ...h.get(), ...patch };
    // A failed write keeps the progress in memory until the page is loaded again.
    storage_write(STORAGE_KEYS.tutorial, JSON.stringify(next));
    h.set(next);
  };
  return {
    get: h.get,
    subscribe: h.subscribe,
    pick: (model) => change({ model }),
    toggleDone: (ep) => {
      const done = h.get().done;
      change({ done: done.includes(ep) ? done.filter((d) => d !== ep) : [...done, ep] });
    },
    markDone: (ep) => {
      if (!h.get().done.includes(ep)) change({ done: [...h.get().done, ep] });
    },
    start: (ep) => change({ guide: { ep, step: 0, min: false } }),
    step: (index) => {
      const g = h.get().guide;
      if (g) change({ guide: { ...g, step: index } });
    },
    minimize: (min) => {
      const g = h.get().guide;
      if (g) change({ guide: { ...g, min } });
    },
    stop: () => change({ guide: null }),
  };
}

export const TutorialStore = tutorial_store_new();

export function useTutorial(store: TutorialStoreApi = TutorialStore): TutorialState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
