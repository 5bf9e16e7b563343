// The hourly rate the panel suggests: the client's own rate in Horas, else the billable average of
// the last six months there.
import { day_add } from "../../kit/days";
import type { HourEntry, RateRow } from "./api";

export interface Suggestion {
  rate: number | null;
  from: string;
}

export interface RateSources {
  rates: (scope: string) => Promise<{ companies: RateRow[] }>;
  entries: (scope: string, from: string, to: string) => Promise<HourEntry[]>;
}

const NONE: Suggestion = { rate: null, from: "" };

export async function suggestRate(scope: string, company: number | null, today: string, sources: RateSources): Promise<Suggestion> {
  try {
    if (company !== null) {
      const row = (await sources.rates(scope)).companies.find((c) => c.id === company);
      if (row && row.rate !== null && row.rate !== 0) return { rate: row.rate, from: "o valor deste cliente em Horas" };
    }
    const kept = (await sources.entries(scope, day_add(today, -183), today)).filter((e) => e.billable && e.rate > 0 && e.minutes > 0);
    const minutes = kept.reduce((s, e) => s + e.minutes, 0);
    if (minutes <= 0) return NONE;
    return { rate: Math.round(kept.reduce((s, e) => s + e.rate * e.minutes, 0) / minutes), from: "sua média em Horas nos últimos 6 meses" };
  } catch {
    return NONE;
  }
}

/**
 * What follows the rate field's value: where a kept suggestion came from, or, while Horas has no
 * rate and none is typed, the ask to type one.
 */
export function rate_words(rate: number | null, suggestion: Suggestion): string {
  if (suggestion.rate !== null) return rate === suggestion.rate ? `, ${suggestion.from}` : "";
  return rate === null || rate === 0 ? " · sem valor por hora em Horas: digite o seu" : "";
}

/**
 * Asks in turn and keeps only the newest question's answer: `ask(work, use)` calls `use` with
 * what `work` answers unless another question was asked meanwhile.
 */
export function latest_only() {
  let asked = 0;
  return <T>(work: Promise<T>, use: (value: T) => void): Promise<void> => {
    const mine = ++asked;
    return work.then((value) => {
      if (mine === asked) use(value);
    });
  };
}
