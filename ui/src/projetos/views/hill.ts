// The hill of Shape Up: 0 to 50 is the way up (working out what to do), 50 to 100 the way down
// (getting it done). Positions map to a point on a smooth bump and back from a pointer's x.
import type { Scope } from "./api";
import { day_distance } from "../../kit/days";

export interface HillBox {
  width: number;
  height: number;
  /** Space left and right of the curve. */
  pad: number;
  /** Height of the top above the base line. */
  rise: number;
}

export const HILL: HillBox = { width: 720, height: 240, pad: 24, rise: 170 };

/** The point of a position (0–100) on the hill. */
export function hill_point(pos: number, box: HillBox = HILL): { x: number; y: number } {
  const p = Math.min(100, Math.max(0, pos));
  const base = box.height - 30;
  const x = box.pad + ((box.width - 2 * box.pad) * p) / 100;
  const y = base - (box.rise * (1 - Math.cos((2 * Math.PI * p) / 100))) / 2;
  return { x, y };
}

/** The whole position under a pointer at `x` (in the drawing's units), held between 0 and 100. */
export function hill_position(x: number, box: HillBox = HILL): number {
  const p = ((x - box.pad) / (box.width - 2 * box.pad)) * 100;
  return Math.round(Math.min(100, Math.max(0, p)));
}

/** The curve as an SVG path. */
export function hill_path(box: HillBox = HILL): string {
  const parts: string[] = [];
  for (let p = 0; p <= 100; p += 2) {
    const { x, y } = hill_point(p, box);
    parts.push(`${p === 0 ? "M" : "L"}${x.toFixed(1)},${y.toFixed(1)}`);
  }
  return parts.join(" ");
}

export function hill_phase(pos: number): string {
  if (pos >= 100) return "Pronto";
  return pos <= 50 ? "Subindo: descobrindo o que fazer" : "Descendo: fazendo";
}

/** A scope that has not moved for this many days, and is not done, is marked as stalled. */
export const STALE_DAYS = 5;

/** Days since the scope last moved when that is at least `STALE_DAYS` and it is not at the end; else null. */
export function scope_stale(scope: Pick<Scope, "hill" | "hillAt">, today: string): number | null {
  if (scope.hill >= 100 || scope.hillAt === null) return null;
  const d = day_distance(scope.hillAt, today);
  return d >= STALE_DAYS ? d : null;
}
