import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { AppLayout } from "./AppLayout";

// The frame's status lines ask these on mount; off and idle unless a test says otherwise.
const QUIET = { sync_status: answer({ enabled: false }), cloud_status: answer({ enabled: false }), hours_running: answer(null) };

function mount() {
  const router = createMemoryRouter([{ path: "/", element: <AppLayout />, children: [{ index: true, element: <p>início</p> }, { path: "*", element: <p>outra tela</p> }] }]);
  render(<RouterProvider router={router} />);
}

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("AppLayout after a failed first load", () => {
  it("shows the error with a retry, writes nothing, and opens the frame once the retry loads", async () => {
    const fake = bridge_install({ ...QUIET,
      app_mode: answer({ test: false, dataDir: "/d", freshInstall: false, installModel: "qwen3:4b" }),
      orgs_list: refuse("banco indisponível"),
      settings_all: answer({}),
    });
    store_patch({ ready: true, error: "banco indisponível" });
    mount();
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("banco indisponível");
    expect(screen.queryByText("PRIMEIRA ABERTURA")).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByText("Tentar de novo"));
      await settle();
    });
    expect(screen.getByText("banco indisponível")).toBeTruthy();
    expect(fake.names().filter((n) => n === "setting_set")).toEqual([]);

    bridge_install({ ...QUIET,
      setting_set: answer(null),
      orgs_list: answer([]),
      settings_all: answer({ "vault.path": "/notas", "ui.segment": "tudo" }),
    });
    await act(async () => {
      fireEvent.click(screen.getByText("Tentar de novo"));
      await settle();
    });
    expect(screen.getByText("início")).toBeTruthy();
  });

  it("writes the installer's model once the settings are loaded and the local model is unset", async () => {
    const fake = bridge_install({ ...QUIET,
      app_mode: answer({ test: false, dataDir: "/d", freshInstall: false, installModel: "qwen3:4b" }),
      setting_set: answer(null),
    });
    store_patch({ ready: true, loaded: true, settings: { "vault.path": "/n", "ui.segment": "tudo" } });
    mount();
    await act(() => settle());
    expect(fake.calls.filter((c) => c.cmd === "setting_set")).toEqual([
      { cmd: "setting_set", args: { key: "ai.localModel", value: "qwen3:4b" } },
    ]);
  });
});

describe("AppLayout on the first run", () => {
  const fresh = () =>
    bridge_install({ ...QUIET,
      app_mode: answer({ test: false, dataDir: "/d", freshInstall: false, installModel: null }),
      setting_set: answer(null),
      projects_list: answer([]),
      project_save: answer(1),
      // The chat's first step stays pending: only the question it was asked is checked.
      chat_prepare: () => new Promise(() => {}),
    });

  it("first opening, then the chooser, then the frame, without a page load", async () => {
    const fake = fresh();
    store_patch({ ready: true, loaded: true, settings: {} });
    mount();
    await act(() => settle());
    expect(screen.getByText("PRIMEIRA ABERTURA")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText("Começar sem notas por enquanto"));
      await settle();
    });
    expect(fake.calls.filter((c) => c.cmd === "setting_set").map((c) => c.args)).toEqual([{ key: "onboarding.skipped", value: true }]);
    expect(screen.getByText("faz")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: /Vida pessoal/ }));
    expect(screen.getByText("6 módulos no menu · 15 guardados em Mais módulos")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: /Montar meu Quorvelle/ }));
      await settle(30);
    });
    expect(screen.getByText("início")).toBeTruthy();
    expect(screen.getByText("Dia a dia")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Mais módulos/ }).textContent).toContain("15");
  });

  it("the answer is not asked again while the layout stays mounted, with no notes folder", async () => {
    fresh();
    store_patch({ ready: true, loaded: true, settings: { "ui.segment": "tudo" } });
    mount();
    await act(() => settle());
    await act(async () => {
      fireEvent.click(screen.getByText("Criar minha base de conhecimento"));
      await settle();
    });
    expect(screen.queryByText("PRIMEIRA ABERTURA")).toBeNull();
    expect(screen.getByRole("navigation", { name: "Módulos" })).toBeTruthy();
    expect(screen.getByText("outra tela")).toBeTruthy();
  });

  it("Ctrl+J pressed while the chooser shows opens the chat as soon as the frame shows", async () => {
    fresh();
    store_patch({ ready: true, loaded: true, settings: { "onboarding.skipped": true } });
    mount();
    await act(() => settle());
    fireEvent.keyDown(window, { key: "j", code: "KeyJ", ctrlKey: true });
    expect(screen.queryByRole("region", { name: "Quorvelle Chat" })).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText("Pular e manter tudo como está"));
      await settle();
    });
    expect(screen.getByRole("region", { name: "Quorvelle Chat" })).toBeTruthy();
    expect(screen.queryByLabelText("Abrir Quorvelle Chat (Ctrl+J)")).toBeNull();
  });

  it("Ctrl+B collapses the sidebar and a stored shortcut replaces the default", async () => {
    fresh();
    store_patch({ ready: true, loaded: true, settings: { "onboarding.skipped": true, "ui.segment": "tudo", shortcuts: { sidebar: "Alt+M" } } });
    mount();
    await act(() => settle());
    fireEvent.keyDown(window, { key: "b", code: "KeyB", ctrlKey: true });
    expect(screen.getByLabelText("Recolher menu")).toBeTruthy();
    fireEvent.keyDown(window, { key: "m", code: "KeyM", altKey: true });
    expect(screen.getByLabelText("Expandir menu")).toBeTruthy();
  });

  it("after a move to another screen the sidebar marks its link, and still collapses and opens the search", async () => {
    fresh();
    store_patch({ ready: true, loaded: true, settings: { "onboarding.skipped": true, "ui.segment": "tudo" } });
    mount();
    await act(() => settle());
    const link = (name: string) => screen.getByRole("link", { name });
    expect(link("Início").getAttribute("aria-current")).toBe("page");
    fireEvent.click(link("Finanças"));
    await act(() => settle());
    expect(screen.getByText("outra tela")).toBeTruthy();
    expect(link("Finanças").getAttribute("aria-current")).toBe("page");
    expect(link("Início").getAttribute("aria-current")).toBeNull();
    fireEvent.click(screen.getByLabelText("Recolher menu"));
    expect(screen.getByLabelText("Expandir menu")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Buscar"));
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("a question from the home screen opens the chat with it", async () => {
    const fake = fresh();
    store_patch({ ready: true, loaded: true, settings: { "onboarding.skipped": true, "ui.segment": "tudo" } });
    mount();
    await act(() => settle());
    act(() => {
      window.dispatchEvent(new CustomEvent("quorvelle:ask", { detail: { text: "quanto entrou?", onlyAsk: true } }));
    });
    expect(screen.getByRole("region", { name: "Quorvelle Chat" }).textContent).toContain("quanto entrou?");
    expect(fake.calls.filter((c) => c.cmd === "chat_prepare").map((c) => c.args)).toEqual([{ question: "quanto entrou?" }]);
  });
});
