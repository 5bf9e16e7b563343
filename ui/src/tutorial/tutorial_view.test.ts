import { describe, expect, it } from "vitest";
import { type TutorialState, catalogue_build, tutorials } from "../data/tutorials";
import {
  chip_tone,
  done_click,
  episode_kicker,
  episode_open,
  guide_finish,
  guide_view,
  model_chosen,
  model_progress,
  search_hits,
  stop_target,
} from "./tutorial_view";

const model = (id: string) => tutorials().find((m) => m.id === id)!;
const ids = (m: string, ...n: number[]) => new Set(n.map((k) => `${m}-${k}`));

/** A small trail: a one-step episode of `/`, one of `/projetos` with three steps, one outside and one without steps. */
const TINY = catalogue_build({
  "consultor.md": [
    "# Mini",
    "## Episódios",
    "### Ep. 1: Casa",
    "- **Telas:** Início",
    "| 1 | Abra | | |",
    "### Ep. 2: Quadro",
    "- **Telas:** Projetos",
    "| 1 | a | b | c |",
    "| 2 | d | | |",
    "| 3 | e | | |",
    "### Ep. 3: Site",
    "- **Telas:** o site",
    "| 1 | baixe | | |",
    "### Ep. 4: Vazio",
    "- **Telas:** Finanças",
  ].join("\n"),
});

const state = (guide: TutorialState["guide"], done: string[] = []): TutorialState => ({ done, model: "consultor", guide });

function recorder() {
  const calls: string[] = [];
  return {
    calls,
    markDone: (id: string) => calls.push(`markDone ${id}`),
    toggleDone: (id: string) => calls.push(`toggleDone ${id}`),
    start: (id: string) => calls.push(`start ${id}`),
    pick: (id: string) => calls.push(`pick ${id}`),
    stop: () => calls.push("stop"),
  };
}

describe("search_hits", () => {
  it("needs two characters", () => {
    expect(search_hits(tutorials(), " i ")).toEqual([]);
  });

  it("finds ICP in any case, across models", () => {
    const hits = search_hits(tutorials(), "icp").map((h) => h.episode.id);
    expect(hits).toEqual(search_hits(tutorials(), " ICP ").map((h) => h.episode.id));
    expect(hits).toContain("academia-clinica-1");
    expect(hits).toContain("vendas-b2b-1");
  });

  it("shows at most 12, the first in catalogue order", () => {
    const hits = search_hits(tutorials(), "a");
    expect(hits).toEqual([]);
    const many = search_hits(tutorials(), "de");
    expect(many).toHaveLength(12);
    expect(many[0].model.id).toBe("primeiros-passos");
  });
});

describe("the trail's state", () => {
  it("counts progress, ignoring ids of no episode", () => {
    const m = model("freelancer");
    expect(model_progress(m, new Set(["freelancer-1", "freelancer-2", "nada-1"]))).toEqual({ done: 2, total: 9, pct: 22 });
    expect(model_progress({ ...m, episodes: [] }, new Set())).toEqual({ done: 0, total: 0, pct: 0 });
  });

  it("shows the first model for an unknown id", () => {
    expect(model_chosen(tutorials(), "nenhum")?.id).toBe("primeiros-passos");
    expect(model_chosen(tutorials(), "agencia")?.id).toBe("agencia");
    expect(model_chosen([], "agencia")).toBeNull();
  });

  it.each([
    [undefined, [], 1],
    [undefined, [1, 2], 3],
    [undefined, [1, 2, 3, 4, 5, 6, 7, 8, 9], 1],
    [5, [], 5],
    [42, [1], 1],
  ])("opened %s with %j done shows %d", (opened, done, n) => {
    expect(episode_open(model("primeiros-passos"), opened, ids("primeiros-passos", ...done))?.n).toBe(n);
  });

  it("a stop opens its first episode not done, or its first", () => {
    const m = model("primeiros-passos");
    const config = m.stops.find((s) => s.label === "Configurações")!;
    expect(stop_target(m, config, ids("primeiros-passos", 4, 5))).toBe(6);
    expect(stop_target(m, config, ids("primeiros-passos", 4, 5, 6, 8))).toBe(4);
  });

  it("writes the kicker with the time in capitals", () => {
    expect(episode_kicker(model("primeiros-passos").episodes[2])).toBe("EPISÓDIO 3 · 1 MIN 30 S");
    expect(episode_kicker({ ...model("freelancer").episodes[2], time: "" })).toBe("EPISÓDIO 3");
  });

  it.each([
    [9, [], null, "markDone"],
    [4, [5], 6, "markDone"],
    [3, [4, 5, 6, 7, 8, 9], 4, "markDone"],
    [2, [2], null, "toggleDone"],
  ])("done on episode %d with %j done opens %s", (n, done, next, op) => {
    const m = model("primeiros-passos");
    const r = recorder();
    expect(done_click(r, m, m.episodes[n - 1], ids("primeiros-passos", ...done))?.n ?? null).toBe(next);
    expect(r.calls).toEqual([`${op} primeiros-passos-${n}`]);
  });
});

describe("guide_view", () => {
  it.each([
    ["no guide", null, "/projetos"],
    ["an unknown episode", { ep: "consultor-99", step: 0, min: false }, "/projetos"],
    ["the tutorial screen", { ep: "consultor-2", step: 0, min: false }, "/tutorial"],
  ])("shows nothing for %s", (_, guide, path) => {
    expect(guide_view(TINY, state(guide), path)).toBeNull();
  });

  it("is away from its screen only off its route", () => {
    const g = { ep: "consultor-2", step: 0, min: false };
    expect(guide_view(TINY, state(g), "/projetos")?.away).toBe(false);
    expect(guide_view(TINY, state(g), "/projetos/x")?.away).toBe(false);
    expect(guide_view(TINY, state(g), "/crm")?.away).toBe(true);
    // Every path begins with "/".
    expect(guide_view(TINY, state({ ep: "consultor-1", step: 0, min: false }), "/crm")?.away).toBe(false);
  });

  it("lowers a step beyond the last one and knows the last", () => {
    const at = (step: number) => guide_view(TINY, state({ ep: "consultor-2", step, min: true }), "/projetos")!;
    expect([at(0).s, at(0).last, at(1).last, at(2).last]).toEqual([0, false, false, true]);
    expect([at(9).s, at(9).last, at(9).count, at(9).min]).toEqual([2, true, 3, true]);
    const one = guide_view(TINY, state({ ep: "consultor-1", step: 0, min: false }), "/")!;
    expect([one.s, one.last, one.count]).toEqual([0, true, 1]);
    const none = guide_view(TINY, state({ ep: "consultor-4", step: 3, min: false }), "/")!;
    expect([none.s, none.last, none.count]).toEqual([0, true, 0]);
  });

  it("names the next episode with the running one counted as done", () => {
    expect(guide_view(TINY, state({ ep: "consultor-1", step: 0, min: false }, ["consultor-2"]), "/")?.next?.n).toBe(3);
    expect(guide_view(TINY, state({ ep: "consultor-4", step: 0, min: false }), "/")?.next).toBeNull();
  });

  it("colours the map's chips", () => {
    const m = model("primeiros-passos");
    const v = guide_view(tutorials(), { done: ["primeiros-passos-1"], model: m.id, guide: { ep: "primeiros-passos-4", step: 0, min: false } }, "/")!;
    const done = new Set(["primeiros-passos-1"]);
    expect(m.stops.map((s) => chip_tone(v, s, done))).toEqual(["ok", "muted", "current", "muted", "muted"]);
  });
});

describe("guide_finish", () => {
  const view = (ep: string, done: string[] = [], path = "/") => guide_view(TINY, state({ ep, step: 5, min: false }, done), path)!;

  it("starts the next episode's guide and goes to its screen", () => {
    const r = recorder();
    expect(guide_finish(r, view("consultor-1"), "/")).toBe("/projetos");
    expect(r.calls).toEqual(["markDone consultor-1", "start consultor-2"]);
  });

  it("stays put when already on the next screen", () => {
    const r = recorder();
    expect(guide_finish(r, view("consultor-1", [], "/projetos"), "/projetos")).toBeNull();
  });

  it.each([
    ["the next has no route", "consultor-2"],
    ["it is the last", "consultor-4"],
  ])("goes back to the trail when %s", (_, ep) => {
    const r = recorder();
    expect(guide_finish(r, view(ep), "/")).toBe("/tutorial");
    expect(r.calls).toEqual([`markDone ${ep}`, "pick consultor", "stop"]);
  });
});
