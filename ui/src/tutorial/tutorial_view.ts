// What the tutorial screen and the guide work out from the catalogue and the progress.
import { type Episode, type Model, type Stop, type TutorialState, episode_find, episode_next, has_guide } from "../data/tutorials";

export const SEARCH_LIMIT = 12;

export interface SearchHit {
  model: Model;
  episode: Episode;
}

/** Episodes whose title, goal and screens hold the query; nothing under two characters. */
export function search_hits(catalogue: readonly Model[], query: string): SearchHit[] {
  const q = query.trim().toLowerCase();
  if (q.length < 2) return [];
  const hits: SearchHit[] = [];
  for (const model of catalogue) {
    for (const episode of model.episodes) {
      if (`${episode.title} ${episode.goal} ${episode.screens}`.toLowerCase().includes(q)) hits.push({ model, episode });
      if (hits.length === SEARCH_LIMIT) return hits;
    }
  }
  return hits;
}

export function model_progress(model: Model, done: ReadonlySet<string>): { done: number; total: number; pct: number } {
  const total = model.episodes.length;
  const count = model.episodes.filter((e) => done.has(e.id)).length;
  return { done: count, total, pct: total === 0 ? 0 : Math.round((count / total) * 100) };
}

/** The chosen trail, or the first one when the stored id names none. */
export function model_chosen(catalogue: readonly Model[], id: string): Model | null {
  return catalogue.find((m) => m.id === id) ?? catalogue[0] ?? null;
}

/**
 * The episode shown open: the one opened there before when the model has it (its first episode
 * otherwise); with nothing opened, the first not done, or the first of all.
 */
export function episode_open(model: Model, opened: number | undefined, done: ReadonlySet<string>): Episode | null {
  if (opened !== undefined) return model.episodes.find((e) => e.n === opened) ?? model.episodes[0] ?? null;
  return model.episodes.find((e) => !done.has(e.id)) ?? model.episodes[0] ?? null;
}

function stop_episodes(model: Model, stop: Stop): Episode[] {
  return stop.eps.map((n) => model.episodes.find((e) => e.n === n)).filter((e): e is Episode => e !== undefined);
}

export function stop_done(model: Model, stop: Stop, done: ReadonlySet<string>): boolean {
  return stop_episodes(model, stop).every((e) => done.has(e.id));
}

/** A stop opens its first episode not done, or its first one when all are. */
export function stop_target(model: Model, stop: Stop, done: ReadonlySet<string>): number {
  const eps = stop_episodes(model, stop);
  return (eps.find((e) => !done.has(e.id)) ?? eps[0]).n;
}

export function episode_kicker(e: Episode): string {
  return `EPISÓDIO ${e.n}${e.time === "" ? "" : ` · ${e.time.toUpperCase()}`}`;
}

/**
 * The done button: undoes a done episode; marks another one done and answers the episode to
 * open next (with this one counted as done), or null.
 */
export function done_click(
  store: { toggleDone(id: string): void; markDone(id: string): void },
  model: Model,
  e: Episode,
  done: ReadonlySet<string>,
): Episode | null {
  if (done.has(e.id)) {
    store.toggleDone(e.id);
    return null;
  }
  store.markDone(e.id);
  return episode_next(model, e.n, new Set([...done, e.id]));
}

/** Everything the guide shows for the running episode, or null when it shows nothing. */
export interface GuideView {
  model: Model;
  episode: Episode;
  count: number;
  /** The step shown: the stored one, lowered to the last. */
  s: number;
  last: boolean;
  away: boolean;
  next: Episode | null;
  min: boolean;
}

export function guide_view(catalogue: readonly Model[], state: TutorialState, path: string): GuideView | null {
  const g = state.guide;
  if (g === null || path === "/tutorial") return null;
  const found = episode_find(catalogue, g.ep);
  if (!found) return null;
  const { model, episode } = found;
  const count = episode.steps.length;
  const s = count === 0 ? 0 : Math.min(g.step, count - 1);
  const done = new Set([...state.done, episode.id]);
  return {
    model,
    episode,
    count,
    s,
    last: s >= count - 1,
    away: episode.route !== null && !path.startsWith(episode.route),
    next: episode_next(model, episode.n, done),
    min: g.min,
  };
}

/** The chip tone of each stop of the map while the guide runs. */
export function chip_tone(view: GuideView, stop: Stop, done: ReadonlySet<string>): "current" | "ok" | "muted" {
  if (stop.eps.includes(view.episode.n)) return "current";
  return stop_done(view.model, stop, done) ? "ok" : "muted";
}

/** What finishing the episode does: where the next guide starts, or back to the trail. */
export function guide_finish(
  store: { markDone(id: string): void; start(id: string): void; pick(id: string): void; stop(): void },
  view: GuideView,
  path: string,
): string | null {
  store.markDone(view.episode.id);
  const next = view.next;
  if (next && has_guide(next) && next.route !== null) {
    store.start(next.id);
    return path.startsWith(next.route) ? null : next.route;
  }
  store.pick(view.model.id);
  store.stop();
  return "/tutorial";
}
