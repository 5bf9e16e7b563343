import { afterEach, describe, expect, it } from "vitest";
import { answer, bridge_install, bridge_remove, refuse } from "../testing/fake_bridge";
import { command_call, error_text } from "./command";
import { NO_BRIDGE, in_shell, shell_listen, window_label } from "./shell";

afterEach(bridge_remove);

describe("command_call", () => {
  it("makes one call with the name and the arguments, an empty object when none", async () => {
    const fake = bridge_install({ db_info: answer({ path: "/x" }), org_save: answer("acme") });
    await expect(command_call("db_info")).resolves.toEqual({ path: "/x" });
    await expect(command_call("org_save", { id: null, name: "Acme" })).resolves.toBe("acme");
    expect(fake.calls).toEqual([
      { cmd: "db_info", args: {} },
      { cmd: "org_save", args: { id: null, name: "Acme" } },
    ]);
  });

  it("fails with exactly the value the shell delivered", async () => {
    bridge_install({ org_save: refuse("dê um nome à organização") });
    await expect(command_call("org_save", { id: null, name: "" })).rejects.toBe("dê um nome à organização");
  });

  it("fails every call with a Portuguese message when the bridge is missing", async () => {
    await expect(command_call("app_mode")).rejects.toBe(NO_BRIDGE);
    expect(NO_BRIDGE).toMatch(/^o Quorvelle não encontrou a ponte/);
  });

  it("turns a bridge that throws into a failed call", async () => {
    window.__QUORVELLE__ = {
      invoke: () => {
        throw new Error("quebrou");
      },
      listen: () => () => {},
    };
    await expect(command_call("x")).rejects.toThrow("quebrou");
  });
});

describe("error_text", () => {
  it.each<[string, unknown, string]>([
    ["a back-end message unchanged", "banco indisponível", "banco indisponível"],
    ["an error object's message", new Error("falhou"), "falhou"],
    ["an object with a message", { message: "sem rede" }, "sem rede"],
    ["a number", 42, "42"],
    ["nothing", null, "null"],
  ])("%s", (_name, value, want) => {
    expect(error_text(value)).toBe(want);
  });
});

describe("the shell's window and events", () => {
  it.each<[string, unknown, string]>([
    ["a text label", "captura", "captura"],
    ["a function answering one", () => Promise.resolve("main"), "main"],
    ["a failing function", () => Promise.reject("x"), "main"],
    ["no label", undefined, "main"],
  ])("window_label with %s", async (_name, label, want) => {
    bridge_install({}, { window: { label: label as string } });
    await expect(window_label()).resolves.toBe(want);
  });

  it("without the bridge the page is the main window, outside the shell", async () => {
    await expect(window_label()).resolves.toBe("main");
    expect(in_shell()).toBe(false);
  });

  it.each<[string, "window" | "serve" | undefined, boolean]>([
    ["the window door", "window", true],
    ["the loopback door", "serve", false],
    ["a door that does not say, over http", undefined, false],
  ])("in_shell for %s", (_name, door, want) => {
    bridge_install({}, door ? { door } : {});
    expect(in_shell()).toBe(want);
  });

  it("shell_listen delivers payloads until stopped, also when the shell answers its stop later", async () => {
    const got: unknown[] = [];
    let handler: ((p: unknown) => void) | undefined;
    let stopped = false;
    window.__QUORVELLE__ = {
      invoke: () => Promise.resolve(null),
      listen: (_e, h) => {
        handler = h;
        return Promise.resolve(() => {
          stopped = true;
        });
      },
    };
    const stop = shell_listen("sync-changed", (p) => got.push(p));
    handler?.({ action: "pull" });
    stop();
    await Promise.resolve();
    await Promise.resolve();
    expect(got).toEqual([{ action: "pull" }]);
    expect(stopped).toBe(true);
  });
});
