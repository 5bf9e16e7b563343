import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { WORKSPACE_SEED, workspace_start } from "./workspace_start";

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(bridge_remove);

describe("workspace_start", () => {
  it("seeds with no organizations, then loads the store", async () => {
    const fake = bridge_install({
      workspace_seed: answer(true),
      orgs_list: answer([]),
      settings_all: answer({ "ui.segment": "tudo" }),
    });
    await workspace_start();
    expect(fake.calls[0]).toEqual({ cmd: "workspace_seed", args: { orgs: [] } });
    expect(fake.names().slice(1).sort()).toEqual(["orgs_list", "settings_all"]);
    expect(PageStore.get()).toMatchObject({ ready: true, loaded: true, error: null, settings: { "ui.segment": "tudo" } });
    expect(WORKSPACE_SEED).toEqual({ owner: "", orgs: [] });
  });

  it("a rejected seed: ready with the message, nothing loaded, no load and no index pass", async () => {
    const fake = bridge_install({ workspace_seed: refuse("disco cheio") });
    await workspace_start();
    await settle();
    expect(fake.names()).toEqual(["workspace_seed"]);
    expect(PageStore.get()).toMatchObject({ ready: true, loaded: false, error: "disco cheio", orgs: [], settings: {} });
  });

  it("with a notes folder, exactly one index pass follows the load", async () => {
    const fake = bridge_install({
      workspace_seed: answer(false),
      orgs_list: answer([]),
      settings_all: answer({ "vault.path": "/notas" }),
      brain_index: answer({ notes: 1 }),
      ai_status: answer({ embedReady: false, vectorsDone: 0, vectorsTotal: 0 }),
    });
    await workspace_start();
    await settle();
    expect(fake.names().filter((n) => n === "brain_index")).toHaveLength(1);
    expect(fake.names().indexOf("brain_index")).toBe(3);
  });

  it.each([
    ["an empty notes folder", { "vault.path": "" }],
    ["no notes folder", {}],
  ])("with %s no index pass starts", async (_name, settings) => {
    const fake = bridge_install({ workspace_seed: answer(false), orgs_list: answer([]), settings_all: answer(settings) });
    await workspace_start();
    await settle();
    expect(fake.names()).not.toContain("brain_index");
  });

  it("a failed load skips the index pass", async () => {
    const fake = bridge_install({ workspace_seed: answer(false), orgs_list: refuse("banco indisponível"), settings_all: answer({ "vault.path": "/n" }) });
    await workspace_start();
    await settle();
    expect(fake.names()).not.toContain("brain_index");
    expect(PageStore.get().error).toBe("banco indisponível");
  });
});
