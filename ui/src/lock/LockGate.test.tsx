import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";

// The gate keeps page-life state in its module: every test loads a fresh page.
async function page() {
  vi.resetModules();
  const gate = await import("./LockGate");
  const lock = await import("./lock_state");
  return { LockGate: gate.LockGate, ...lock };
}

const load = { workspace_seed: answer(true), orgs_list: answer([]), settings_all: answer({}) };
const off = { enabled: false, locked: false };

async function mount(fake: FakeBridge, LockGate: (p: { children: React.ReactNode }) => React.ReactNode) {
  render(
    <LockGate>
      <p>roteador</p>
    </LockGate>,
  );
  await act(() => settle());
  return fake;
}

beforeEach(() => vi.useRealTimers());
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("LockGate", () => {
  it("a failed first status shows the message for good and starts nothing", async () => {
    const { LockGate } = await page();
    const fake = await mount(bridge_install({ sec_status: refuse("banco indisponível"), ...load }), LockGate);
    expect(screen.getByRole("alert").textContent).toBe("Não deu para abrir a trava do app: banco indisponível");
    expect(fake.names()).toEqual(["sec_status"]);
    expect(screen.queryByText("roteador")).toBeNull();
  });

  it("a status asked before the first render is the gate's first: asked once, its failure shown", async () => {
    for (const [status, shown] of [
      [answer(off), "roteador"],
      [refuse("banco indisponível"), "Não deu para abrir a trava do app: banco indisponível"],
    ] as const) {
      const { LockGate, lock_ask_early } = await page();
      const fake = bridge_install({ sec_status: status, ...load });
      lock_ask_early();
      await mount(fake, LockGate);
      expect(screen.getByText(shown)).toBeTruthy();
      expect(fake.names().filter((n) => n === "sec_status")).toHaveLength(1);
      cleanup();
      bridge_remove();
    }
  });

  it("shows a spinner while the status is unknown", async () => {
    const { LockGate } = await page();
    bridge_install({ sec_status: () => new Promise(() => {}) });
    render(<LockGate>roteador</LockGate>);
    expect(screen.getByLabelText("Carregando")).toBeTruthy();
  });

  it("with the lock off, the router shows and the chain runs once: seed, then organizations and settings", async () => {
    const { LockGate, lock_refresh } = await page();
    const fake = await mount(bridge_install({ sec_status: answer(off), ...load }), LockGate);
    expect(screen.getByText("roteador")).toBeTruthy();
    expect(fake.names()[0]).toBe("sec_status");
    expect(fake.names()[1]).toBe("workspace_seed");
    expect(fake.names().slice(2).sort()).toEqual(["orgs_list", "settings_all"]);
    await act(() => lock_refresh());
    await act(() => settle());
    expect(fake.names().filter((n) => n === "workspace_seed")).toHaveLength(1);
  });

  it("locked at start: the lock screen; the first unlock runs the chain, a later one only reloads", async () => {
    const { LockGate, lock_call, lock_now } = await page();
    const fake = await mount(
      bridge_install({
        sec_status: answer({ enabled: true, locked: true }),
        sec_unlock_password: answer({ enabled: true, locked: false, idleMin: 0 }),
        sec_lock: answer({ enabled: true, locked: true }),
        ...load,
      }),
      LockGate,
    );
    expect(screen.getByRole("heading", { name: "Digite a sua senha" })).toBeTruthy();
    expect(fake.names()).toEqual(["sec_status"]);

    await act(() => lock_call("sec_unlock_password", { password: "x" }));
    await act(() => settle());
    expect(screen.getByText("roteador")).toBeTruthy();
    expect(fake.names().filter((n) => n === "workspace_seed")).toHaveLength(1);

    await act(() => lock_now());
    expect(fake.calls.at(-1)).toEqual({ cmd: "sec_lock", args: { reason: "botao" } });
    expect(screen.getByRole("heading", { name: "Digite a sua senha" })).toBeTruthy();

    const before = fake.names().length;
    await act(() => lock_call("sec_unlock_password", { password: "x" }));
    await act(() => settle());
    expect(fake.names().slice(before + 1).sort()).toEqual(["orgs_list", "settings_all"]);
    expect(fake.names().filter((n) => n === "workspace_seed")).toHaveLength(1);
  });

  it("the lock screen says the cloud backup keeps running only when the status says it is on", async () => {
    const NOTE = "O backup na nuvem continua rodando enquanto o Quorvelle está travado.";
    for (const [cloudBackup, shown] of [
      [true, true],
      [false, false],
      [undefined, false],
    ] as const) {
      const { LockGate } = await page();
      await mount(bridge_install({ sec_status: answer({ enabled: true, locked: true, cloudBackup }), ...load }), LockGate);
      expect(screen.getByRole("heading", { name: "Digite a sua senha" })).toBeTruthy();
      expect(screen.queryByText(NOTE) !== null).toBe(shown);
      cleanup();
      bridge_remove();
    }
  });

  it("a failed lock command leaves the status as it was", async () => {
    const { LockGate, LockState, lock_now } = await page();
    await mount(bridge_install({ sec_status: answer(off), sec_lock: refuse("ligue a segurança em Configurações para poder travar"), ...load }), LockGate);
    const before = LockState.get();
    await expect(lock_now("atalho")).rejects.toBe("ligue a segurança em Configurações para poder travar");
    expect(LockState.get()).toBe(before);
  });

  it("answers the shell's lock event by asking the status again", async () => {
    const { LockGate } = await page();
    const fake = await mount(bridge_install({ sec_status: answer(off), ...load }), LockGate);
    const asked = () => fake.names().filter((n) => n === "sec_status").length;
    expect(asked()).toBe(1);
    await act(async () => {
      fake.emit("seguranca-travou");
      await settle();
    });
    expect(asked()).toBe(2);
  });

  it("locks after the idle time at the next 15-second check; any input restarts the count", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"] });
    const { LockGate } = await page();
    const fake = await mount(
      bridge_install({ sec_status: answer({ enabled: true, locked: false, idleMin: 5 }), sec_lock: answer({ enabled: true, locked: true }), ...load }),
      LockGate,
    );
    const locks = () => fake.calls.filter((c) => c.cmd === "sec_lock");
    await act(() => vi.advanceTimersByTimeAsync(4 * 60_000));
    fireEvent.keyDown(window, { key: "a" });
    await act(() => vi.advanceTimersByTimeAsync(4 * 60_000 + 45_000));
    expect(locks()).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(locks()).toEqual([{ cmd: "sec_lock", args: { reason: "parado" } }]);
    expect(screen.getByRole("heading", { name: "Digite a sua senha" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10 * 60_000));
    expect(locks()).toHaveLength(1);
  });

  it("no idle watch with the lock off", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date"] });
    const { LockGate } = await page();
    const fake = await mount(bridge_install({ sec_status: answer({ enabled: false, locked: false, idleMin: 5 }), ...load }), LockGate);
    await act(() => vi.advanceTimersByTimeAsync(30 * 60_000));
    expect(fake.names()).not.toContain("sec_lock");
  });

  it("while the reader waits for a finger, going back to the password stays open and lets the reader go", async () => {
    const { LockGate } = await page();
    const second = { enabled: true, locked: true, stage: "segundo", hello: true, totp: false };
    const reader = deferred();
    const fake = await mount(
      bridge_install({
        sec_status: answer(second),
        sec_unlock_hello: () => reader.promise,
        sec_back: answer({ ...second, stage: "senha" }),
        ...load,
      }),
      LockGate,
    );
    fireEvent.click(screen.getByRole("button", { name: "Usar a biometria" }));
    await act(() => settle());
    const back = screen.getByRole("button", { name: "Voltar para a senha" }) as HTMLButtonElement;
    expect(back.disabled).toBe(false);
    fireEvent.click(back);
    await act(() => settle());
    expect(fake.names()).toContain("sec_back");
    // The back end then answers the unlock with the password step's refusal: no news to show.
    await act(async () => {
      reader.reject("digite a senha primeiro");
      await settle();
    });
    expect(screen.getByRole("heading", { name: "Digite a sua senha" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a finger that does not match is shown as the unlock's error", async () => {
    const { LockGate } = await page();
    const second = { enabled: true, locked: true, stage: "segundo", hello: true, totp: false };
    await mount(bridge_install({ sec_status: answer(second), sec_unlock_hello: refuse("Biometria não confere"), ...load }), LockGate);
    fireEvent.click(screen.getByRole("button", { name: "Usar a biometria" }));
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("Biometria não confere.");
  });
});
