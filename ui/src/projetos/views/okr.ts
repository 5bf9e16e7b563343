// Key-result logic: progress, numbers with their unit and the confidence names.
import type { Kr } from "./api";

export const CONFIDENCES: ReadonlyArray<{ id: number; label: string }> = [
  { id: 1, label: "baixa" },
  { id: 2, label: "média" },
  { id: 3, label: "alta" },
];

export function confidence_label(c: number): string {
  return CONFIDENCES.find((x) => x.id === c)?.label ?? "?";
}

/**
 * How far the key result has come from its start to its target, in percent, rounded; it may go
 * below 0 or beyond 100, and it works the same for a target below the start. Null when the target
 * equals the start.
 */
export function kr_progress(kr: Pick<Kr, "startValue" | "target" | "current">): number | null {
  const span = kr.target - kr.startValue;
  if (span === 0 || !Number.isFinite(span)) return null;
  return Math.round(((kr.current - kr.startValue) / span) * 100);
}

/** The bar's width: the progress held between 0 and 100. */
export function bar_width(pct: number | null): number {
  return pct === null ? 0 : Math.min(100, Math.max(0, pct));
}

const number_format = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });

/** A number with the unit after it: "120 horários", "13%", "4,5". */
export function with_unit(n: number, unit: string): string {
  const v = number_format.format(n);
  if (unit === "") return v;
  return unit === "%" ? `${v}%` : `${v} ${unit}`;
}

/** A typed decimal with comma or point; NaN for anything else, null for empty. */
export function decimal_parse(text: string): number | null {
  const t = text.trim().replace(",", ".");
  if (t === "") return null;
  return /^-?\d+(\.\d+)?$/.test(t) ? Number(t) : NaN;
}
