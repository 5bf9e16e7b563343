import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShellBridge } from "../bridge/shell";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import { ReleaseNotes, release_notes_between, version_compare, whats_new_decide } from "./notes";
import { UpdateBanner, progress_text } from "./UpdateBanner";
import { UpdateCard } from "./UpdateCard";
import { INSTALL_INITIAL, type UpdateAvailable, UpdateInstallState, UpdateStatus, progress_percent, update_install_run, whats_new_open } from "./updates";
import { whats_new_mark_seen } from "./whats_new";

const SIGNATURE = "a assinatura da atualização não confere: o arquivo baixado não é o original. Nada foi instalado.";
const offer = (over: Partial<UpdateAvailable> = {}): UpdateAvailable => ({ version: "0.4.0", current: "0.3.1", notes: null, todos: [], seguranca: false, ...over });

let fake: FakeBridge;
function install(handlers: Record<string, Handler> = {}, extra: Partial<ShellBridge> = {}) {
  fake = bridge_install({ setting_set: answer(null), update_check: answer({ channel: "oficial", available: null }), ...handlers }, { version: "0.3.1", ...extra });
}
const calls = (cmd: string) => fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
async function acting(fn: () => unknown) {
  await act(async () => {
    await fn();
    await settle();
  });
}

beforeEach(() => {
  localStorage.clear();
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  UpdateStatus.set(null);
  UpdateInstallState.set(INSTALL_INITIAL);
  install();
});
afterEach(() => {
  cleanup();
  bridge_remove();
  vi.useRealTimers();
});

describe("versions and notes", () => {
  it.each([
    ["0.3", "0.3.0", 0],
    ["0.10.0", "0.9.5", 1],
    ["0.9.5", "0.10.0", -1],
    ["1.x", "1.0", 0],
    ["0.3.1", "0.3.1.1", -1],
  ])("%s against %s is %i", (a, b, sign) => {
    expect(Math.sign(version_compare(a, b))).toBe(sign);
  });

  it("picks the entries above one version and up to another, never a draft", () => {
    const table = [{ version: "0.4.0", date: "", seguranca: false, todos: ["x"], rascunho: true }, ...ReleaseNotes];
    expect(release_notes_between(table, "0.2.0", "0.3.1").map((e) => e.version)).toEqual(["0.3.1", "0.3.0"]);
    expect(release_notes_between(table, "0.0.0", "9.0.0").map((e) => e.version)).toEqual(["0.3.1", "0.3.0"]);
    expect(release_notes_between(table, "0.3.0", "0.3.1").map((e) => e.version)).toEqual(["0.3.1"]);
  });

  it("the first note names the Linux web view", () => {
    expect(ReleaseNotes[0].todos[0]).toBe("Instalador: se faltar o WebKitGTK, ele oferece instalar, em vez de mostrar um erro em inglês");
    expect(JSON.stringify(ReleaseNotes)).not.toContain("WebView2");
  });

  it.each([
    ["stored 0.2.0", "0.2.0", false, false, ["0.3.1", "0.3.0"], "0.3.1"],
    ["nothing stored, worked before", null, true, false, ["0.3.1"], "0.3.1"],
    ["nothing stored, a new installation", null, false, false, [], "0.3.1"],
    ["a downgrade", "0.4.0", false, false, [], "0.3.1"],
    ["already seen", "0.3.1", true, false, [], null],
    ["settled by the first opening", "0.2.0", true, true, [], "0.3.1"],
  ] as const)("the dialog after an update: %s", (_, stored, worked, fresh, versions, store) => {
    const d = whats_new_decide(ReleaseNotes, "0.3.1", stored, worked, fresh);
    expect(d.entries.map((e) => e.version)).toEqual(versions);
    expect(d.store).toBe(store);
  });

  it.each([
    [{ done: 0, total: 0 }, null, "Baixando a atualização…"],
    [{ done: 1, total: 200 }, 1, "Baixando a atualização 1%"],
    [{ done: 1, total: 201 }, 0, "Baixando a atualização 0%"],
    [{ done: 50, total: 100 }, 50, "Baixando a atualização 50%"],
  ])("progress %o reads %s", (p, pct, text) => {
    expect(progress_percent(p)).toBe(pct);
    expect(progress_text(p)).toBe(text);
  });
});

describe("installing", () => {
  it("ao-fechar follows the progress events, then arms the close", async () => {
    const held = deferred();
    install({ update_install: () => held.promise });
    const arm = vi.fn();
    const run = update_install_run("ao-fechar", { arm });
    expect(UpdateInstallState.get().progress).toEqual({ done: 0, total: 0 });
    fake.emit("update-progress", { done: 10, total: 40 });
    expect(UpdateInstallState.get().progress).toEqual({ done: 10, total: 40 });
    held.resolve(null);
    await run;
    expect(UpdateInstallState.get()).toEqual({ progress: null, armed: true, error: "" });
    expect(arm).toHaveBeenCalledTimes(1);
    expect(calls("update_install")).toEqual([{ when: "ao-fechar" }]);
  });

  it("a refused signature stands as the error and nothing is armed", async () => {
    install({ update_install: refuse(SIGNATURE) });
    const arm = vi.fn();
    await update_install_run("ao-fechar", { arm });
    expect(UpdateInstallState.get()).toEqual({ progress: null, armed: false, error: SIGNATURE });
    expect(arm).not.toHaveBeenCalled();
  });

  it("agora keeps the download showing until the program ends", async () => {
    install({ update_install: answer(null) });
    await update_install_run("agora");
    expect(calls("update_install")).toEqual([{ when: "agora" }]);
    expect(UpdateInstallState.get()).toMatchObject({ armed: false, error: "" });
    expect(UpdateInstallState.get().progress).not.toBeNull();
  });

  it.each([
    ["answers", answer(null)],
    ["fails", refuse("atualização indisponível")],
  ])("a close request installs the kept update first and closes when it %s", async (_, fechando) => {
    vi.resetModules();
    const { close_install_arm } = await import("./updates");
    // The shell's close request as the window door runs it: every handler awaited, then destroyed.
    const log: string[] = [];
    const handlers: Array<(e: unknown) => unknown> = [];
    const shell = {
      invoke: async () => null,
      listen: () => () => {},
      window: { onCloseRequested: (h: (e: unknown) => unknown) => (handlers.push(h), () => {}) },
    } as ShellBridge;
    const call = async (cmd: string, args: Record<string, unknown>) => {
      log.push(`${cmd} ${String(args.when)}`);
      await Promise.resolve();
      return (fechando as Handler)(args);
    };
    close_install_arm(shell, call);
    close_install_arm(shell, call);
    expect(handlers).toHaveLength(1);
    for (const h of handlers) await h({ preventDefault() {} });
    log.push("destroy");
    expect(log).toEqual(["update_install fechando", "destroy"]);
  });
});

describe("the banner", () => {
  const banner = () => screen.queryByRole("region", { name: "Atualização" });
  const mount = async () => {
    render(<UpdateBanner testMode={false} />);
    await act(() => settle());
  };

  it("checks 8 s after the store is ready; a switch turned off within those 8 s cancels it", async () => {
    vi.useFakeTimers();
    install({ update_check: answer({ channel: "oficial", available: offer() }) });
    store_patch({ settings: { "update.auto": false } });
    await mount();
    await acting(() => vi.advanceTimersByTime(20_000));
    expect(calls("update_check")).toEqual([]);
    await acting(() => store_patch({ settings: { "update.auto": true } }));
    await acting(() => vi.advanceTimersByTime(7_000));
    await acting(() => store_patch({ settings: { "update.auto": false } }));
    await acting(() => vi.advanceTimersByTime(20_000));
    expect(calls("update_check")).toEqual([]);
    await acting(() => store_patch({ settings: { "update.auto": true } }));
    await acting(() => vi.advanceTimersByTime(7_999));
    expect(calls("update_check")).toEqual([]);
    await acting(() => vi.advanceTimersByTime(1));
    expect(calls("update_check")).toEqual([{}]);
    expect(banner()?.textContent).toContain("Quorvelle 0.4.0 disponível (você tem a 0.3.1)");
  });

  it("in test mode nothing checks by itself", async () => {
    vi.useFakeTimers();
    render(<UpdateBanner testMode />);
    await acting(() => vi.advanceTimersByTime(20_000));
    expect(calls("update_check")).toEqual([]);
  });

  it("a release with notes but no list shows them after a dot; Depois hides it until the next mount", async () => {
    UpdateStatus.set({ channel: "oficial", available: offer({ notes: "Correções no backup" }) });
    await mount();
    expect(banner()?.textContent).toContain(" · Correções no backup");
    expect(screen.queryByRole("button", { name: /O que há de novo/ })).toBeNull();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Depois" })));
    expect(banner()).toBeNull();
    cleanup();
    await mount();
    expect(banner()).not.toBeNull();
  });

  it("opens the list of what is new", async () => {
    UpdateStatus.set({ channel: "oficial", available: offer({ todos: ["Painel do negócio", "Mais rápido"] }) });
    await mount();
    const toggle = screen.getByRole("button", { name: "O que há de novo" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    await acting(() => fireEvent.click(toggle));
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(within(banner()!).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Painel do negócio", "Mais rápido"]);
  });

  it("a security release cannot be put off and says what it fixes", async () => {
    UpdateStatus.set({ channel: "oficial", available: offer({ seguranca: true }) });
    await mount();
    expect(banner()?.textContent).toContain("Atualização de segurança 0.4.0");
    expect(screen.queryByRole("button", { name: "Depois" })).toBeNull();
    expect(screen.getByText("Corrige um problema de segurança. Leva menos de um minuto e seus dados ficam como estão.")).toBeTruthy();
  });

  it("follows a download to ready, or back to the buttons with the error", async () => {
    const held = deferred();
    install({ update_install: () => held.promise });
    UpdateStatus.set({ channel: "oficial", available: offer() });
    await mount();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Ao fechar o app" })));
    expect(banner()?.textContent).toContain("Baixando a atualização…");
    expect(screen.queryByRole("button", { name: "Atualizar agora" })).toBeNull();
    await acting(() => fake.emit("update-progress", { done: 3, total: 4 }));
    expect(banner()?.textContent).toContain("Baixando a atualização 75%");
    await acting(() => held.resolve(null));
    expect(banner()?.textContent).toContain("Pronta: instala quando você fechar o app");
    install({ update_install: refuse(SIGNATURE) });
    await acting(() => UpdateInstallState.set(INSTALL_INITIAL));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Atualizar agora" })));
    expect(banner()?.textContent).toContain(SIGNATURE);
    expect(screen.getByRole("button", { name: "Atualizar agora" })).toBeTruthy();
  });
});

describe("the release-notes dialog", () => {
  const dialog = () => screen.queryByRole("dialog", { name: "O que há de novo" });
  const mount = async () => {
    render(<UpdateBanner testMode={false} />);
    await act(() => settle());
  };

  it("after an update from 0.2.0 shows both versions with their dates, and stores the running one", async () => {
    localStorage.setItem("quorvelle.novidades.vista", "0.2.0");
    await mount();
    const d = dialog()!;
    expect(within(d).getByText("ATUALIZADO PARA A 0.3.1")).toBeTruthy();
    expect(within(d).getAllByRole("heading", { level: 3 }).map((h) => h.textContent)).toEqual(["Versão 0.3.1 · 08/11/2026", "Versão 0.3.0 · 08/11/2026"]);
    expect(localStorage.getItem("quorvelle.novidades.vista")).toBe("0.3.1");
    await acting(() => fireEvent.click(within(d).getByRole("button", { name: "Entendi" })));
    expect(dialog()).toBeNull();
  });

  it("with nothing stored after working with an earlier version shows only 0.3.1, without a heading", async () => {
    store_patch({ settings: { "ui.segment": "freela" } });
    await mount();
    expect(within(dialog()!).getByText("ATUALIZADO PARA A 0.3.1")).toBeTruthy();
    expect(within(dialog()!).queryAllByRole("heading", { level: 3 })).toEqual([]);
    expect(within(dialog()!).getAllByRole("listitem")).toHaveLength(3);
    await acting(() => fireEvent.mouseDown(dialog()!.firstElementChild!));
    expect(dialog()).toBeNull();
  });

  it("in test mode it decides nothing", async () => {
    localStorage.setItem("quorvelle.novidades.vista", "0.2.0");
    render(<UpdateBanner testMode />);
    await act(() => settle());
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("quorvelle.novidades.vista")).toBe("0.2.0");
  });

  it("opens on the page event with the running version's notes; after the first opening settles it, nothing opens by itself", async () => {
    localStorage.setItem("quorvelle.novidades.vista", "0.2.0");
    whats_new_mark_seen();
    await mount();
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("quorvelle.novidades.vista")).toBe("0.3.1");
    await acting(() => whats_new_open());
    expect(within(dialog()!).getByText("VERSÃO 0.3.1")).toBeTruthy();
    await acting(() => fireEvent.mouseDown(within(dialog()!).getByText("VERSÃO 0.3.1")));
    expect(dialog()).not.toBeNull();
    await acting(() => fireEvent.click(within(dialog()!).getByRole("button", { name: "Fechar" })));
    expect(dialog()).toBeNull();
  });
});

describe("the card", () => {
  const card = () => screen.getByRole("region", { name: "Atualizações" });
  const mount = async () => {
    render(<UpdateCard />);
    await act(() => settle());
  };

  it("probes the channel, checks on demand and offers the version it found", async () => {
    const found = deferred();
    install({ update_check: (args) => (args.probe ? { channel: "oficial", available: null } : found.promise) });
    await mount();
    expect(calls("update_check")).toEqual([{ probe: true }]);
    expect(card().textContent).toContain("Versão instalada: 0.3.1");
    await acting(() => fireEvent.click(within(card()).getByRole("button", { name: "Procurar agora" })));
    expect(within(card()).getByRole("button", { name: "Procurando…" }).hasAttribute("disabled")).toBe(true);
    await acting(() => found.resolve({ channel: "oficial", available: offer({ todos: ["Painel"] }) }));
    expect(within(card()).getByRole("button", { name: "Atualizar para a 0.4.0" })).toBeTruthy();
    expect(card().textContent).toContain("O que vem na 0.4.0");
  });

  it.each([
    ["none", answer({ channel: "oficial", available: null }), "Você está na versão mais recente."],
    ["a refused check", refuse("o atualizador não tem chave pública minisign configurada"), "o atualizador não tem chave pública minisign configurada"],
  ])("after %s says so", async (_, check, text) => {
    install({ update_check: (args) => (args.probe ? { channel: "oficial", available: null } : (check as Handler)(args)) });
    await mount();
    await acting(() => fireEvent.click(within(card()).getByRole("button", { name: "Procurar agora" })));
    expect(card().textContent).toContain(text);
  });

  it("writes update.auto from its box", async () => {
    store_patch({ settings: { "update.auto": false } });
    await mount();
    const box = within(card()).getByRole("checkbox", { name: "Procurar atualização ao abrir o app" }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    await acting(() => fireEvent.click(box));
    expect(calls("setting_set")).toEqual([{ key: "update.auto", value: true }]);
  });

  it("a build from the source code points to the releases page", async () => {
    install({ update_check: answer({ channel: "codigo-aberto", available: null }), update_install: refuse("não deu para abrir o navegador: xdg-open ausente") });
    await mount();
    await acting(() => fireEvent.click(within(card()).getByRole("button", { name: "Ver as versões no GitHub" })));
    expect(calls("update_install")).toEqual([{ when: "github" }]);
    expect(card().textContent).toContain("não deu para abrir o navegador: xdg-open ausente");
  });
});
