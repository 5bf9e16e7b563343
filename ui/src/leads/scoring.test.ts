import { describe, expect, it } from "vitest";
import {
  approach_cadence,
  approach_channel,
  bar_share,
  cell_searches,
  cell_source,
  chip_add,
  grid_axes,
  grid_cell,
  icp_where,
  load_defaults,
  scope_name,
  score_class,
  scraper_ready_text,
  signal_value_text,
  source_toggle,
  triage_label,
  weight_line,
  wizard_next_label,
  wizard_open_step,
  wizard_step_done,
  wizard_step_saved,
} from "./scoring";
import type { GmapsStatus, Lead, Profile, ProspectCampaign, SearchForm, SignalCfg } from "./records";

const campaign = (segment: string, city: string, more: Partial<ProspectCampaign> = {}): ProspectCampaign => ({
  id: 1,
  scope: "personal",
  segment,
  city,
  searchedAt: null,
  leads: 0,
  good: 0,
  inCrm: 0,
  replied: 0,
  avg: null,
  ...more,
});

const profile = (more: Partial<Profile> = {}): Profile => ({
  scope: "personal",
  offer: "",
  segments: [],
  cities: [],
  signals: [],
  sources: ["csv", "manual"],
  approach: { channel: "whatsapp", message: "", cadenceDays: 3 },
  step: 1,
  exists: true,
  ...more,
});

const gmaps = (ready: boolean): GmapsStatus => ({ path: ready ? "/x" : null, ready, error: null, version: "v1.18.1", running: false, waitSecs: 0 });
const lead = (id: number, status: string, campaignId: number | null): Lead => ({ id, scope: "personal", campaignId, name: `L${id}`, status, score: 50 });

describe("score classes", () => {
  it.each([
    [100, "A"],
    [70, "A"],
    [69, "B"],
    [45, "B"],
    [44, "C"],
    [0, "C"],
  ])("%i is %s", (score, want) => expect(score_class(score)).toBe(want));
});

describe("the wizard's steps", () => {
  it.each([
    ["a fresh profile", 1, 1],
    ["left at step 3", 3, 3],
    ["step 5", 5, 5],
    ["finished", 6, 1],
    ["beyond finished", 9, 1],
    ["below the first", 0, 1],
  ])("opens %s at the right page", (_name, stored, want) => expect(wizard_open_step(stored)).toBe(want));

  it.each([
    ["moving on records the next page", 1, 2, 2],
    ["going over an earlier page keeps the progress", 4, 2, 4],
    ["finishing records 6", 5, 6, 6],
    ["a finished profile edited again stays finished", 6, 3, 6],
  ])("%s", (_name, stored, next, want) => expect(wizard_step_saved(stored, next)).toBe(want));

  it.each([
    [1, "Próximo: segmentos e cidades"],
    [2, "Próximo: sinais e pesos"],
    [4, "Próximo: abordagem"],
    [5, null],
  ])("page %i moves on with %s", (step, want) => expect(wizard_next_label(step)).toBe(want));

  it("marks the pages before the furthest one reached as done", () => {
    const done = (stored: number, current: number) => [1, 2, 3, 4, 5].filter((n) => wizard_step_done(n, stored, current));
    expect(done(3, 1)).toEqual([1, 2]);
    expect(done(1, 4)).toEqual([1, 2, 3]);
    expect(done(6, 1)).toEqual([1, 2, 3, 4, 5]);
  });
});

describe("chips", () => {
  it.each([
    ["adds trimmed", ["Bares"], "  Academias ", ["Bares", "Academias"]],
    ["refuses an entry equal ignoring case", ["Academias"], " academias ", ["Academias"]],
    ["refuses a blank entry", ["Bares"], "   ", ["Bares"]],
    ["keeps accents apart", ["Óticas"], "oticas", ["Óticas", "oticas"]],
  ])("%s", (_name, list, entry, want) => expect(chip_add(list, entry)).toEqual(want));
});

describe("the weight line", () => {
  const sig = (weights: Array<[number, boolean]>): SignalCfg[] => weights.map(([weight, on], i) => ({ id: `s${i}`, on, weight, value: "" }));
  it.each([
    ["the defaults add up to 100", sig([[20, true], [25, true], [15, true], [20, true], [20, true], [10, false], [10, false]]), "Soma dos pesos: 100"],
    [
      "email also on",
      sig([[20, true], [25, true], [15, true], [20, true], [20, true], [10, true], [10, false]]),
      "Soma dos pesos: 110 · tudo bem: a nota usa a proporção de cada peso no total, então ela sempre vai até 100.",
    ],
    ["every signal off", sig([[20, false], [25, false]]), "Soma dos pesos: 0 · ligue pelo menos um sinal."],
    ["signals on with weight 0", sig([[0, true]]), "Soma dos pesos: 0 · ligue pelo menos um sinal."],
  ])("%s", (_name, signals, want) => expect(weight_line(signals)).toBe(want));
});

describe("the campaign grid", () => {
  it("takes the profile's lists, then the campaigns' values, trimmed, without blanks or exact repeats", () => {
    const axes = grid_axes(profile({ segments: ["academias", " "], cities: ["Americana, SP"] }), [
      campaign("Bares", "Limeira"),
      campaign(" academias ", "Americana, SP"),
      campaign("Academias", "Limeira "),
    ]);
    expect(axes).toEqual({ rows: ["academias", "Bares", "Academias"], cols: ["Americana, SP", "Limeira"] });
  });

  it("finds a cell's campaign ignoring case", () => {
    const c = campaign("Bares", "Limeira", { id: 7, leads: 2 });
    expect(grid_cell([c], "bares", "LIMEIRA")?.id).toBe(7);
    expect(grid_cell([c], "bares", "Americana")).toBeNull();
  });

  it.each([
    ["no campaign", null, true],
    ["a campaign without leads", campaign("a", "b"), true],
    ["a campaign with leads", campaign("a", "b", { leads: 2 }), false],
  ])("a cell with %s searches: %s", (_name, c, want) => expect(cell_searches(c)).toBe(want));

  it.each([
    ["ready", gmaps(true), "gmaps"],
    ["not installed", gmaps(false), "csv"],
    ["status not loaded", null, "csv"],
  ])("a cell searches with the scraper %s by %s", (_name, g, want) => expect(cell_source(g)).toBe(want));

  it.each([
    [2, 4, 50],
    [0, 0, 0],
    [5, 4, 100],
  ])("a bar of %i out of %i leads fills %i%%", (count, leads, want) => expect(bar_share(count, leads)).toBe(want));
});

describe("what a load changes", () => {
  const form: SearchForm = { segment: "", city: "", source: "csv" };
  it.each([
    [
      "an empty form takes the first segment and city",
      form,
      { profile: profile({ segments: ["academias", "bares"], cities: ["Americana, SP"] }), leads: [lead(1, "new", null)], gmaps: null },
      { form: { segment: "academias", city: "Americana, SP", source: "csv" }, wizard: false },
    ],
    [
      "a filled form keeps its texts",
      { ...form, segment: "óticas" },
      { profile: profile({ segments: ["academias"], cities: ["Limeira"] }), leads: [], gmaps: null },
      { form: { segment: "óticas", city: "Limeira", source: "csv" }, wizard: false },
    ],
    [
      "a missing profile sets the wizard flag",
      form,
      { profile: profile({ exists: false }), leads: [], gmaps: null },
      { form, wizard: true },
    ],
    [
      "the ready scraper becomes the source of a scope without leads",
      form,
      { profile: profile({ sources: ["gmaps"] }), leads: [], gmaps: gmaps(true) },
      { form: { ...form, source: "gmaps" }, wizard: false },
    ],
    [
      "not while the scope has leads",
      form,
      { profile: profile({ sources: ["gmaps"] }), leads: [lead(1, "new", null)], gmaps: gmaps(true) },
      { form, wizard: false },
    ],
    [
      "not when the profile leaves the scraper out",
      form,
      { profile: profile({ sources: ["csv"] }), leads: [], gmaps: gmaps(true) },
      { form, wizard: false },
    ],
    [
      "not when the scraper is not ready",
      form,
      { profile: profile({ sources: ["gmaps"] }), leads: [], gmaps: gmaps(false) },
      { form, wizard: false },
    ],
    [
      "not once the user chose another source",
      { ...form, source: "manual" as const },
      { profile: profile({ sources: ["gmaps"] }), leads: [], gmaps: gmaps(true) },
      { form: { ...form, source: "manual" }, wizard: false },
    ],
    ["a failed profile load changes nothing", form, { profile: null, leads: [], gmaps: gmaps(true) }, { form, wizard: false }],
  ])("%s", (_name, before, loaded, want) => expect(load_defaults(before, loaded)).toEqual(want));
});

describe("the frame's small texts", () => {
  it("counts the new leads of the campaign filter in the Triagem tab", () => {
    const leads = [lead(1, "new", 3), lead(2, "new", 4), lead(3, "skipped", 3)];
    expect(triage_label(leads, null)).toBe("Triagem · 2");
    expect(triage_label(leads, 3)).toBe("Triagem · 1");
    expect(triage_label(leads, 9)).toBe("Triagem");
  });

  it("names the scraper ready with its version, and nothing otherwise", () => {
    expect(scraper_ready_text(gmaps(true))).toBe("pronto (v1.18.1)");
    expect(scraper_ready_text(gmaps(false))).toBeNull();
    expect(scraper_ready_text(null)).toBeNull();
  });

  it("names a scope that no longer exists Pessoal", () => {
    const scopes = [
      { id: "personal", name: "Pessoal" },
      { id: "org:1", name: "Acme" },
    ];
    expect(scope_name(scopes, "org:1")).toBe("Acme");
    expect(scope_name(scopes, "org:9")).toBe("Pessoal");
  });

  it.each([
    ["both lists", { segments: ["a", "b"], cities: ["c"] }, { segments: "a, b", cities: "c" }],
    ["segments only", { segments: ["a"], cities: [] }, { segments: "a", cities: "cidades a definir" }],
    ["cities only", { segments: [], cities: ["c"] }, { segments: "segmentos a definir", cities: "c" }],
    ["neither", { segments: [], cities: [] }, null],
  ])("the side panel's where line with %s", (_name, lists, want) => expect(icp_where(lists)).toEqual(want));

  it("switches sources in catalogue order", () => {
    expect(source_toggle(["manual", "csv"], "gmaps", true)).toEqual(["gmaps", "csv", "manual"]);
    expect(source_toggle(["gmaps", "csv"], "gmaps", false)).toEqual(["csv"]);
  });

  it.each([
    [null, "whatsapp", 3],
    [{}, "whatsapp", 3],
    [{ channel: "ligacao", cadenceDays: 7 }, "ligacao", 7],
    [{ channel: "fax", cadenceDays: 90 }, "whatsapp", 30],
    [{ cadenceDays: "5" }, "whatsapp", 3],
  ])("the approach %j reads channel %s every %i days", (approach, channel, days) => {
    expect(approach_channel(approach)).toBe(channel);
    expect(approach_cadence(approach)).toBe(days);
  });
});

describe("a signal's value in its field", () => {
  it.each([
    ["number", "4.5", "4,5"],
    ["number", "4,5", "4,5"],
    ["number", "50", "50"],
    ["list", "Centro, Jd. Ipiranga", "Centro, Jd. Ipiranga"],
  ])("%s %j shows %j", (kind, value, shown) => expect(signal_value_text(kind, value)).toBe(shown));
});
