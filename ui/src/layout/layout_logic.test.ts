import { describe, expect, it } from "vitest";
import { PAGE_INITIAL, type PageSnapshot } from "../store/page_store";
import { install_model_write, layout_view } from "./layout_logic";

const loaded = (settings: Record<string, unknown>, more: Partial<PageSnapshot> = {}): PageSnapshot => ({
  ...PAGE_INITIAL,
  ready: true,
  loaded: true,
  settings,
  ...more,
});
const set_up = { "vault.path": "/notas", "ui.segment": "tudo" };

describe("layout_view", () => {
  const cases: Array<[string, PageSnapshot, boolean | null, boolean, string]> = [
    ["store not ready: the frame with empty settings", PAGE_INITIAL, null, false, "frame"],
    ["ready, app_mode not answered: nothing", loaded(set_up), null, false, "nothing"],
    ["a set-up workspace", loaded(set_up), false, false, "frame"],
    ["no notes folder, never skipped: the first opening", loaded({ "ui.segment": "tudo" }), false, false, "first-opening"],
    ["an empty notes folder counts as none", loaded({ "vault.path": "", "ui.segment": "tudo" }), false, false, "first-opening"],
    ["skipped the notes folder", loaded({ "onboarding.skipped": true, "ui.segment": "tudo" }), false, false, "frame"],
    ["fresh install with a notes folder", loaded(set_up), true, false, "first-opening"],
    ["answered in this mounting", loaded({ "ui.segment": "tudo" }), true, true, "frame"],
    ["a skip stored as text is no skip", loaded({ "onboarding.skipped": "true", "ui.segment": "tudo" }), false, false, "first-opening"],
    ["a notes folder that is not a text counts as none", loaded({ "vault.path": 5, "ui.segment": "tudo" }), false, false, "first-opening"],
    ["skipped and fresh install: the first opening still shows", loaded({ "onboarding.skipped": true, "ui.segment": "tudo" }), true, false, "first-opening"],
    ["answered, no operation model yet: the chooser", loaded({}), false, true, "chooser"],
    ["no operation model yet", loaded({ "vault.path": "/notas" }), false, false, "chooser"],
    ["an operation model of another version shows the frame", loaded({ ...set_up, "ui.segment": "outro" }), false, false, "frame"],
    ["a segment that is not a text brings the chooser", loaded({ ...set_up, "ui.segment": 3 }), false, false, "chooser"],
    ["an empty operation model brings the chooser back", loaded({ ...set_up, "ui.segment": "" }), false, false, "chooser"],
    // A workspace whose settings never loaded must not look new.
    [
      "the first load failed",
      { ...PAGE_INITIAL, ready: true, error: "banco indisponível" },
      false,
      false,
      "load-failed",
    ],
    ["the first load failed before app_mode answered", { ...PAGE_INITIAL, ready: true, error: "x" }, null, false, "load-failed"],
    ["the first load failed on a fresh install", { ...PAGE_INITIAL, ready: true, error: "x" }, true, false, "load-failed"],
    ["a later reload failed: the settings held are used", loaded(set_up, { error: "banco ocupado" }), false, false, "frame"],
  ];
  it.each(cases)("%s", (_name, store, fresh, chosen, want) => {
    expect(layout_view(store, fresh, chosen)).toBe(want);
  });
});

describe("install_model_write", () => {
  const cases: Array<[string, PageSnapshot, string | null, string | null]> = [
    ["no model from the installer", loaded({}), null, null],
    ["unset local model takes the installer's", loaded({}), "qwen3:4b", "qwen3:4b"],
    ["empty local model takes the installer's", loaded({ "ai.localModel": "" }), "qwen3:4b", "qwen3:4b"],
    ["a chosen local model is never overwritten", loaded({ "ai.localModel": "llama3" }), "qwen3:4b", null],
    ["store not ready", PAGE_INITIAL, "qwen3:4b", null],
    ["settings never loaded", { ...PAGE_INITIAL, ready: true, error: "x" }, "qwen3:4b", null],
  ];
  it.each(cases)("%s", (_name, store, model, want) => {
    expect(install_model_write(store, model)).toBe(want);
  });
});
