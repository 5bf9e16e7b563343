import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { scope_read } from "../events/storage";
import { LockState } from "../lock/lock_state";
import { menu_default, menu_normalise } from "../menu/menu";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { ScopeChoice } from "../store/scope_choice";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { Sidebar } from "./Sidebar";

// The frame's status lines ask these on mount; off and idle unless a test says otherwise.
const QUIET = { sync_status: answer({ enabled: false }), cloud_status: answer({ enabled: false }), hours_running: answer(null) };

function mount(collapsed = false) {
  const router = createMemoryRouter([{ path: "*", element: <Sidebar collapsed={collapsed} onToggle={() => {}} onSearch={() => {}} /> }]);
  render(<RouterProvider router={router} />);
}

const nav = () => within(screen.getByRole("navigation", { name: "Módulos" }));

beforeEach(() => {
  localStorage.clear();
  ScopeChoice.set("personal");
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  LockState.set({ enabled: false, locked: false });
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("the sidebar's menu", () => {
  it("shows the default menu's sections and no Mais módulos", async () => {
    bridge_install(QUIET);
    mount();
    await act(() => settle());
    for (const label of ["Trabalho", "Comercial", "Marketing", "Assistentes", "Aprender", "Sistema"]) expect(nav().getByText(label)).toBeTruthy();
    expect(nav().queryByText("Mais módulos")).toBeNull();
    expect(nav().getByText("Configurações")).toBeTruthy();
  });

  it("collapsed, section titles become rules and rows keep their labels as tooltips", async () => {
    bridge_install(QUIET);
    mount(true);
    await act(() => settle());
    expect(nav().queryByText("Trabalho")).toBeNull();
    expect(nav().getByRole("link", { name: "Projetos" }).getAttribute("title")).toBe("Projetos");
    expect(nav().getByRole("button", { name: "Buscar" }).getAttribute("title")).toBe("Buscar (Ctrl+K)");
  });

  it("right-clicking Início offers Esconder do menu disabled", async () => {
    bridge_install(QUIET);
    mount();
    await act(() => settle());
    fireEvent.contextMenu(nav().getByRole("link", { name: "Início" }), { clientX: 40, clientY: 120 });
    const menu = screen.getByRole("menu", { name: "Opções de Início" });
    expect((within(menu).getByRole("menuitem", { name: "Esconder do menu" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("hiding a module moves it under Mais módulos; showing brings it back", async () => {
    const fake = bridge_install({ ...QUIET, setting_set: answer(null) });
    mount();
    await act(() => settle());
    fireEvent.contextMenu(nav().getByRole("link", { name: "Social" }), { clientX: 40, clientY: 300 });
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: "Esconder do menu" }));
      await settle();
    });
    expect(fake.calls.filter((c) => c.cmd === "setting_set").map((c) => c.args)).toEqual([{ key: "ui.menu", value: { ...menu_default(), hidden: ["/social"] } }]);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(nav().queryByRole("link", { name: "Social" })).toBeNull();
    fireEvent.click(nav().getByRole("button", { name: /Mais módulos/ }));
    fireEvent.contextMenu(nav().getByRole("link", { name: "Social" }), { clientX: 40, clientY: 300 });
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: "Mostrar no menu" }));
      await settle();
    });
    expect(menu_normalise(PageStore.get().settings["ui.menu"]).hidden).toEqual([]);
  });

  it("renaming through the menu stores the name; the original is offered back", async () => {
    bridge_install({ ...QUIET, setting_set: answer(null) });
    mount();
    await act(() => settle());
    fireEvent.contextMenu(nav().getByRole("link", { name: "CRM e Funil" }), { clientX: 40, clientY: 300 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Renomear" }));
    expect(screen.getByText("Original: CRM e Funil")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Nome no menu"), { target: { value: "  Clientes " } });
    await act(async () => {
      fireEvent.submit(screen.getByLabelText("Nome no menu").closest("form")!);
      await settle();
    });
    expect(nav().getByRole("link", { name: "Clientes" })).toBeTruthy();
    fireEvent.contextMenu(nav().getByRole("link", { name: "Clientes" }), { clientX: 40, clientY: 300 });
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: "Voltar ao nome CRM e Funil" }));
      await settle();
    });
    expect(nav().getByRole("link", { name: "CRM e Funil" })).toBeTruthy();
  });

  it("a right-click near the bottom opens the menu higher; Escape closes it", async () => {
    bridge_install(QUIET);
    window.innerHeight = 700;
    mount();
    await act(() => settle());
    fireEvent.contextMenu(nav().getByRole("link", { name: "Automações" }), { clientX: 40, clientY: 690 });
    expect(screen.getByRole("menu").style.top).toBe("470px");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("the sidebar's footer", () => {
  it("the lock button shows only with the app lock on, and a failing lock is shown", async () => {
    bridge_install({ ...QUIET, sec_lock: refuse("trava ocupada") });
    mount();
    await act(() => settle());
    expect(screen.queryByLabelText("Travar agora (Ctrl+L)")).toBeNull();
    act(() => LockState.set({ enabled: true, locked: false }));
    await act(async () => {
      fireEvent.click(screen.getByLabelText("Travar agora (Ctrl+L)"));
      await settle();
    });
    expect(screen.getByRole("alert").textContent).toBe("Não deu para travar: trava ocupada");
    expect(LockState.get()).toEqual({ enabled: true, locked: false });
  });

  it("a successful lock replaces the status in LockState", async () => {
    bridge_install({ ...QUIET, sec_lock: answer({ enabled: true, locked: true }) });
    LockState.set({ enabled: true, locked: false });
    mount();
    await act(async () => {
      fireEvent.click(screen.getByLabelText("Travar agora (Ctrl+L)"));
      await settle();
    });
    expect(LockState.get()).toEqual({ enabled: true, locked: true });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("status lines: sync hidden while off, the cloud line local; the scope label names the version", async () => {
    bridge_install({ ...QUIET, sync_status: answer({ enabled: false }), cloud_status: answer({ enabled: false }) });
    mount();
    await act(() => settle());
    expect(screen.getByText("Local · offline")).toBeTruthy();
    expect(screen.queryByText(/Em dia/)).toBeNull();
    expect(screen.getByText("v0.3").getAttribute("title")).toBe("Quorvelle 0.3.1");
  });

  it("the sync line follows a poll asked by the page event", async () => {
    let enabled = false;
    bridge_install({ ...QUIET, sync_status: () => ({ enabled, devices: [], conflicts: [] }) });
    mount();
    await act(() => settle());
    expect(screen.queryByText(/Em dia/)).toBeNull();
    enabled = true;
    await act(async () => {
      window.dispatchEvent(new CustomEvent("quorvelle:sync"));
      await settle();
    });
    expect(screen.getByText("Em dia · ninguém com a vez")).toBeTruthy();
  });

  it("the knowledge card shows without a notes folder and is closed for good", async () => {
    bridge_install(QUIET);
    mount();
    await act(() => settle());
    expect(screen.getByText("Conecte o que você sabe")).toBeTruthy();
    act(() => store_patch({ settings: { "vault.path": "/notas" } }));
    expect(screen.queryByText("Conecte o que você sabe")).toBeNull();
    act(() => store_patch({ settings: {} }));
    fireEvent.click(screen.getByText("Conecte o que você sabe").closest("div.overflow-hidden")!.querySelector("button")!);
    expect(screen.queryByText("Conecte o que você sabe")).toBeNull();
    expect(localStorage.getItem("quorvelle.promo.closed")).toBe("1");
  });

  it("the scope list offers Pessoal and each organization not archived", async () => {
    bridge_install(QUIET);
    store_patch({
      orgs: [
        { id: "aurora", name: "Estúdio Aurora", archived: false, projects: 0 },
        { id: "velha", name: "Velha", archived: true, projects: 0 },
      ],
    });
    mount();
    await act(() => settle());
    fireEvent.click(screen.getByText("Pessoal"));
    const list = screen.getByRole("listbox", { name: "Escopo" });
    expect(within(list).getAllByRole("option").map((o) => o.textContent)).toEqual(["Pessoal", "Estúdio Aurora"]);
    fireEvent.click(within(list).getByText("Estúdio Aurora"));
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByText("E")).toBeTruthy();
  });

  it("the choice is kept by a new sidebar and is where every screen starts", async () => {
    bridge_install(QUIET);
    store_patch({ orgs: [{ id: "ipe", name: "Estúdio Ipê", archived: false, projects: 0 }] });
    mount();
    await act(() => settle());
    fireEvent.click(screen.getByText("Pessoal"));
    fireEvent.click(within(screen.getByRole("listbox", { name: "Escopo" })).getByText("Estúdio Ipê"));
    for (const name of ["crm", "docs", "hours", "charges", "home"]) expect(scope_read(name), name).toBe("org:ipe");
    cleanup();
    mount();
    await act(() => settle());
    expect(screen.getByText("Estúdio Ipê")).toBeTruthy();
    const list_of = () => within(screen.getByRole("listbox", { name: "Escopo" }));
    fireEvent.click(screen.getByText("Estúdio Ipê"));
    expect(list_of().getByRole("option", { name: "Estúdio Ipê" }).getAttribute("aria-selected")).toBe("true");
  });
});
