// The business models screen's arithmetic and texts: cards, usage lines, the editor's rules, the
// `.modelo` file and what a project or a file becomes before it is opened in the editor.
import {
  AREAS,
  type BuiltinPackage,
  type ModelPackage,
  type ModelStage,
  type PayShare,
  area_label,
  blank_model,
  is_area,
  package_copy,
  package_minutes,
  package_task_count,
  packages_of,
} from "../../data/models";
import type { Card, EditorState, FromProject, ModelStat, Tab, UserModel } from "./types";

export const TABS: readonly Tab[] = ["design", "consultoria", "dev", "social", "meus"];

const thousands = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 0 });

/** Minutes as hours to one decimal (halves up), the Brazilian way, then "h": 90 → "1,5h", 600 → "10h". */
export function hours_text(minutes: number): string {
  const tenths = Math.floor((Math.max(0, minutes) + 3) / 6);
  const whole = thousands.format(Math.floor(tenths / 10));
  const decimal = tenths % 10;
  return decimal === 0 ? `${whole}h` : `${whole},${decimal}h`;
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** Contents as the screen may rely on them, whatever a stored model holds. */
export function package_safe(data: unknown, area: string): ModelPackage {
  if (typeof data !== "object" || data === null || Array.isArray(data)) return blank_model(area);
  const p = data as ModelPackage;
  return {
    ...p,
    stages: Array.isArray(p.stages) ? p.stages : [],
    extras: Array.isArray(p.extras) ? p.extras : [],
    pay: Array.isArray(p.pay) ? p.pay : [],
  };
}

export function package_card(p: BuiltinPackage): Card {
  return { key: `p:${p.key}`, name: p.name, pkg: p, userId: null, area: null };
}

export function user_card(m: UserModel): Card {
  return { key: `u:${m.id}`, name: m.name, pkg: package_safe(m.data, m.area), userId: m.id, area: m.area };
}

/** The cards of a tab: the area's packages in catalogue order, or the user's models as listed. */
export function cards_of(tab: Tab, models: UserModel[]): Card[] {
  return tab === "meus" ? models.map(user_card) : packages_of(tab).map(package_card);
}

/** The selection kept when it is among the cards, else the first card, else none. */
export function selection_kept(selected: string | null, cards: Card[]): string | null {
  if (selected !== null && cards.some((c) => c.key === selected)) return selected;
  return cards[0]?.key ?? null;
}

export function tab_labels(models: UserModel[]): Array<{ id: Tab; label: string }> {
  return [
    ...AREAS.filter((a) => a.key !== "outro").map((a) => ({ id: a.key as Tab, label: `${a.label} · ${packages_of(a.key).length}` })),
    { id: "meus" as Tab, label: `Meus modelos · ${models.length}` },
  ];
}

/** "Mensal · 3 meses" or "Projeto fechado · 3 semanas", with the area of a user model. */
export function card_line(card: Card): string {
  const p = card.pkg;
  const base = p.kind === "mensal" ? `Mensal · ${plural(p.months, "mês", "meses")}` : `Projeto fechado · ${plural(p.weeks, "semana", "semanas")}`;
  return card.area === null ? base : `${base} · ${area_label(card.area)}`;
}

export function card_chips(p: ModelPackage): string[] {
  const size = `${plural(p.stages.length, "etapa", "etapas")} · ${plural(package_task_count(p), "tarefa", "tarefas")} · ${hours_text(package_minutes(p))}`;
  const charge = p.kind === "mensal" ? `Cobrança todo dia ${p.payDay}` : plural(Math.max(1, p.pay.length), "parcela", "parcelas");
  return [size, "Proposta", "Contrato", charge];
}

export function stat_of(stats: ModelStat[], key: string | null): ModelStat | null {
  return key === null ? null : (stats.find((s) => s.modelKey === key) ?? null);
}

/** "Usado 1 vez · nos terminados: 12,5h de fato, 10h previstas". */
export function usage_line(s: ModelStat): string {
  const used = `Usado ${s.uses} ${s.uses === 1 ? "vez" : "vezes"}`;
  if (s.realAvgMin === null || s.plannedAvgMin === null) return used;
  return `${used} · nos terminados: ${hours_text(s.realAvgMin)} de fato, ${hours_text(s.plannedAvgMin)} previstas`;
}

// --- opening the editor ---

export function editor_for_card(card: Card, models: UserModel[]): EditorState {
  if (card.userId !== null) {
    const m = models.find((x) => x.id === card.userId);
    return {
      id: card.userId,
      area: m?.area ?? card.pkg.area,
      name: m?.name ?? card.name,
      origin: m?.origin ?? "zero",
      pkg: structuredClone(card.pkg),
      statKey: card.key,
    };
  }
  const p = card.pkg as BuiltinPackage;
  return { id: null, area: p.area, name: `${p.name} · do meu jeito`, origin: "copia", pkg: package_copy(p), statKey: card.key };
}

export function editor_from_zero(): EditorState {
  return { id: null, area: "outro", name: "Novo modelo", origin: "zero", pkg: blank_model("outro"), statKey: null };
}

/** The model `model_save` receives for the editor, in the screen's scope. */
export function model_to_save(e: EditorState, scope: string): UserModel {
  return { id: e.id, scope, area: e.area, name: e.name, origin: e.origin, data: { ...e.pkg, area: e.area, name: e.name }, createdAt: "", updatedAt: "" };
}

/** A project's contents opened as a new model: the area's blank model under the project's. */
export function editor_from_project(result: FromProject): EditorState {
  const { fromProject, ...rest } = result;
  const area = is_area(rest.area) ? rest.area : "outro";
  const about =
    typeof rest.about === "string" && rest.about !== ""
      ? rest.about
      : `Feito a partir do projeto "${fromProject.name}" (${hours_text(fromProject.minutes)} no total).`;
  const pkg = { ...blank_model(area), ...rest, area, extras: [], about } as ModelPackage;
  return { id: null, area, name: fromProject.name, origin: "projeto", pkg, statKey: null };
}

// --- model files ---

export const MODEL_FILE_MAX_BYTES = 400_000;
export const FILE_TOO_BIG = "arquivo grande demais para um modelo";
export const FILE_INVALID = "arquivo inválido: não é um modelo do Quorvelle";

/** The name the save dialog proposes: runs of characters a file name cannot hold become a space. */
export function export_file_name(name: string): string {
  const cleaned = name.replace(/[\\/:*?"<>|]+/g, " ").trim();
  return `${cleaned === "" ? "modelo" : cleaned}.modelo`;
}

/** The `.modelo` text: the marker, the version and the contents under the model's name. */
export function export_text(pkg: ModelPackage, name: string): string {
  return JSON.stringify({ quorvelle: "modelo", v: 1, model: { ...pkg, name } }, null, 2);
}

function is_object(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** A file's text opened as a new model, or the one message of a file that is not a model. */
export function import_parse(text: string, file_name: string): EditorState | string {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    return FILE_INVALID;
  }
  if (!is_object(file) || file.quorvelle !== "modelo") return FILE_INVALID;
  const model = file.model;
  if (!is_object(model) || !Array.isArray(model.stages)) return FILE_INVALID;
  const area = is_area(model.area) ? model.area : "outro";
  // What the file lacks (the installments, the texts) comes from the blank model, so the lists
  // are checked after the overlay.
  const overlaid = { ...blank_model(area), ...model, area } as Record<string, unknown>;
  const pkg = {
    ...overlaid,
    extras: Array.isArray(overlaid.extras) ? overlaid.extras : [],
    pay: Array.isArray(overlaid.pay) ? overlaid.pay : [],
  } as ModelPackage;
  let name = typeof pkg.name === "string" ? pkg.name : "Novo modelo";
  if (typeof model.name === "string" && model.name.trim() === "") name = file_name.replace(/\.[^.]*$/, "");
  return { id: null, area, name, origin: "arquivo", pkg, statKey: null };
}

// --- the editor's rules ---

/** Real over planned average minutes; none without both or with a zero. */
export function stat_ratio(s: ModelStat | null): number | null {
  if (!s || !s.plannedAvgMin || !s.realAvgMin) return null;
  return s.realAvgMin / s.plannedAvgMin;
}

export function comparison_text(s: ModelStat): string {
  const n = s.finished;
  return `nos ${n} ${n === 1 ? "projeto terminado" : "projetos terminados"}, ${hours_text(s.realAvgMin ?? 0)} em média, contra ${hours_text(s.plannedAvgMin ?? 0)} previstas.`;
}

/** The rescaling link's text, or null when real and planned differ by less than 5 %. */
export function rescale_label(s: ModelStat | null): string | null {
  const ratio = stat_ratio(s);
  if (ratio === null || !s?.plannedAvgMin || !s.realAvgMin) return null;
  if (Math.abs(s.realAvgMin - s.plannedAvgMin) * 20 < s.plannedAvgMin) return null;
  const pct = Math.round((ratio - 1) * 100);
  return `Ajustar os tempos em ${ratio > 1 ? "+" : ""}${pct}%`;
}

/** Every task of stages and extras times the ratio, to the nearest 15 minutes (halves up), at least 15. */
export function rescale(pkg: ModelPackage, s: ModelStat): ModelPackage {
  const planned = s.plannedAvgMin ?? 0;
  const real = s.realAvgMin ?? 0;
  if (!planned || !real) return pkg;
  const scaled = (list: ModelStage[]) =>
    list.map((st) => ({
      ...st,
      tasks: st.tasks.map((t) => {
        const min = typeof t.min === "number" ? t.min : 0;
        return { ...t, min: Math.max(15, Math.floor((min * real) / (planned * 15) + 0.5) * 15) };
      }),
    }));
  return { ...pkg, stages: scaled(pkg.stages), extras: scaled(pkg.extras) };
}

/** Hours as the field shows them: minutes ÷ 60 to two decimals. */
export function hours_field(min: unknown): string {
  const m = typeof min === "number" && Number.isFinite(min) ? min : 0;
  return String(Math.round((m / 60) * 100) / 100);
}

/** Typed hours as whole minutes, at least 0; anything that is not a number is 0. */
export function hours_typed(text: string): number {
  const n = Number(text.replace(",", "."));
  if (text.trim() === "" || !Number.isFinite(n)) return 0;
  return Math.max(0, Math.round(n * 60));
}

/** A typed number kept within its bounds; text that is not a number gives the lower bound. */
export function bounded(text: string, lo: number, hi: number): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n)) return lo;
  return Math.min(hi, Math.max(lo, Math.round(n)));
}

export function kind_set(pkg: ModelPackage, kind: "fechado" | "mensal"): ModelPackage {
  if (kind === "fechado") {
    const pay: PayShare[] = pkg.pay.length ? pkg.pay : [{ pct: 50, when: "inicio" }, { pct: 50, when: "fim" }];
    return { ...pkg, kind, pay };
  }
  return { ...pkg, kind, months: pkg.months || 3, payDay: pkg.payDay || 5 };
}

export const SHARES_MAX = 6;

/** The warning under the installments when the shares do not add up to 100, else null. */
export function shares_warning(pay: PayShare[]): string | null {
  const sum = pay.reduce((s, p) => s + (Number(p.pct) || 0), 0);
  return sum === 100 ? null : `As porcentagens somam ${sum}%; o valor é dividido na proporção.`;
}

export function new_task() {
  return { title: "Nova tarefa", min: 60 };
}

export function stage_added(list: ModelStage[]): ModelStage[] {
  return [...list, { name: `Etapa ${list.length + 1}`, tasks: [new_task()] }];
}
