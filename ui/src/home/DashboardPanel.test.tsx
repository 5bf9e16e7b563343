import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { menu_default, menu_with_hidden } from "../menu/menu";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, deferred, refuse, settle } from "../testing/fake_bridge";
import { DashboardPanel } from "./DashboardPanel";

let fake: FakeBridge;

function install(handlers: Record<string, Handler> = {}) {
  fake = bridge_install({
    setting_set: answer(null),
    tasks_open: answer([]),
    calendar_range: answer([]),
    finance_list: answer([]),
    charge_items: answer([]),
    crm_opportunities: answer([]),
    ...handlers,
  });
}

async function mount(settings: Record<string, unknown> = {}) {
  store_patch({ settings });
  render(
    <MemoryRouter>
      <DashboardPanel />
    </MemoryRouter>,
  );
  await act(() => settle());
}

const card = (name: string) => screen.getByRole("region", { name });
const place = (name: string) => {
  const el = card(name);
  return `${el.dataset.x},${el.dataset.y}`;
};

beforeEach(() => {
  localStorage.clear();
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  install();
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("DashboardPanel while viewing", () => {
  it("shows the general default with no tabs for one scope, finance read for personal", async () => {
    await mount({ "ui.segment": "tudo" });
    expect(screen.getByRole("heading", { name: "Dia a dia" })).toBeTruthy();
    expect(screen.queryByRole("tablist", { name: "Escopo do painel" })).toBeNull();
    expect(screen.queryByLabelText("Painel")).toBeNull();
    expect(
      ["Tarefas abertas", "Receita do mês", "Cobranças da semana", "Funil comercial", "Próximos follow-ups", "Conhecimento"].map(place),
    ).toEqual(["0,0", "4,0", "8,0", "0,2", "8,1", "6,3"]);
    expect(within(card("Tarefas abertas")).getByText("Criar em Projetos").getAttribute("href")).toBe("/projetos");
    expect(within(card("Cobranças da semana")).getByText("nada a cobrar")).toBeTruthy();
    expect(within(card("Funil comercial")).getByText("Nenhuma oportunidade em aberto.", { exact: false })).toBeTruthy();
    expect(within(card("Próximos follow-ups")).getByText("Nenhum follow-up para os próximos dias.")).toBeTruthy();
    expect(within(card("Receita do mês")).getByText("Nenhuma receita lançada neste mês.")).toBeTruthy();
    expect(within(card("Conhecimento")).getByText("Conectar")).toBeTruthy();
    expect(fake.calls.find((c) => c.cmd === "finance_list")?.args.scope).toBe("personal");
    expect(screen.queryByText("Montado para", { exact: false })).toBeNull();
  });

  it("a failure shows Não deu para ler agora in that card only", async () => {
    install({ tasks_open: refuse("banco indisponível") });
    await mount({ "ui.segment": "pessoal" });
    expect(within(card("Tarefas abertas")).getByText("Não deu para ler agora.")).toBeTruthy();
    expect(within(card("Agenda de hoje")).getByText("Nada marcado para hoje.", { exact: false })).toBeTruthy();
  });

  it("the banner names the model and its close button writes ui.banner.closed", async () => {
    await mount({ "ui.segment": "pessoal" });
    expect(screen.getByText("Montado para a vida pessoal")).toBeTruthy();
    expect(["Tarefas abertas", "Agenda de hoje", "Contas a pagar", "Conhecimento"].map(place)).toEqual(["0,0", "4,0", "8,0", "8,1"]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Fechar aviso" }));
      await settle();
    });
    expect(fake.calls.at(-1)).toEqual({ cmd: "setting_set", args: { key: "ui.banner.closed", value: true } });
    expect(screen.queryByText("Montado para a vida pessoal")).toBeNull();
  });

  it("a failed close keeps the banner", async () => {
    install({ setting_set: refuse("banco indisponível") });
    await mount({ "ui.segment": "pessoal" });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Fechar aviso" }));
      await settle();
    });
    expect(screen.getByText("Montado para a vida pessoal")).toBeTruthy();
  });

  it("the scope tabs reload the widgets for the tab's scope, and remember the choice", async () => {
    store_patch({ orgs: [{ id: "7", name: "Acme", archived: false, projects: 0 }] });
    const home = {
      current: "dia",
      boards: [{ id: "dia", name: "Dia a dia", widgets: [{ id: "tarefas", x: 0, y: 0, w: 4, h: 2 }, { id: "contas", x: 4, y: 0, w: 4, h: 1 }] }],
    };
    await mount({ "ui.home": home });
    const tabs = screen.getByRole("tablist", { name: "Escopo do painel" });
    expect(within(tabs).getByRole("tab", { name: "Pessoal" }).getAttribute("aria-selected")).toBe("true");
    fake.calls.length = 0;
    await act(async () => {
      fireEvent.click(within(tabs).getByRole("tab", { name: "Acme" }));
      await settle();
    });
    expect(fake.calls).toEqual(
      expect.arrayContaining([
        { cmd: "tasks_open", args: expect.objectContaining({ scope: "org:7" }) },
        { cmd: "finance_list", args: expect.objectContaining({ scope: "org:7" }) },
      ]),
    );
    expect(fake.calls).toHaveLength(2);
    expect(localStorage.getItem("quorvelle.home.scope")).toBe("org:7");
  });

  it("drops a result that lands after the scope changed, keeping the data on screen meanwhile", async () => {
    store_patch({ orgs: [{ id: "7", name: "Acme", archived: false, projects: 0 }] });
    const answers = { personal: deferred(), "org:7": deferred() };
    install({ finance_list: (args) => answers[args.scope as "personal"].promise });
    const home = { current: "dia", boards: [{ id: "dia", name: "Dia a dia", widgets: [{ id: "contas", x: 0, y: 0, w: 4, h: 1 }] }] };
    await mount({ "ui.home": home });
    expect(within(card("Contas a pagar")).getByText("Carregando…")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "Acme" }));
      await settle();
    });
    const today = new Date();
    const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, "0")}-28`;
    await act(async () => {
      answers["org:7"].resolve([{ kind: "out", amount: 4000, due: day, paidAt: null }]);
      await settle();
    });
    expect(within(card("Contas a pagar")).getByText("1 em aberto", { exact: false })).toBeTruthy();
    await act(async () => {
      answers.personal.resolve([]);
      await settle();
    });
    expect(within(card("Contas a pagar")).getByText("1 em aberto", { exact: false })).toBeTruthy();
  });

  it("the panel selector writes ui.home at once with the chosen panel", async () => {
    const home = {
      current: "a",
      boards: [
        { id: "a", name: "Manhã", widgets: [{ id: "tarefas", x: 0, y: 0, w: 4, h: 2 }] },
        { id: "b", name: "Vendas", widgets: [{ id: "agenda", x: 0, y: 0, w: 4, h: 2 }] },
      ],
    };
    await mount({ "ui.home": home });
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Painel"), { target: { value: "b" } });
      await settle();
    });
    expect(fake.calls.filter((c) => c.cmd === "setting_set")).toEqual([
      { cmd: "setting_set", args: { key: "ui.home", value: { ...home, current: "b" } } },
    ]);
    expect(screen.getByRole("heading", { name: "Vendas" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Agenda de hoje" })).toBeTruthy();
  });

  it("an empty panel offers Escolher widgets, which starts editing", async () => {
    await mount({ "ui.home": { current: "dia", boards: [{ id: "dia", name: "Dia a dia", widgets: [] }] } });
    expect(screen.getByText("Seu Início está vazio.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Escolher widgets" }));
    expect(screen.getByRole("heading", { name: "Editando o Início" })).toBeTruthy();
  });

  it("follows the menu at once: hiding CRM lifts Conhecimento, ui.home stays", async () => {
    await mount({ "ui.segment": "tudo" });
    await act(async () => {
      store_patch({ settings: { ...PageStore.get().settings, "ui.menu": menu_with_hidden(menu_default(), "/crm", true) } });
      await settle();
    });
    expect(screen.queryByRole("region", { name: "Funil comercial" })).toBeNull();
    expect(place("Conhecimento")).toBe("6,2");
    expect(PageStore.get().settings["ui.home"]).toBeUndefined();
    // Atalhos is not on this panel; "Abrir" goes to each card's module.
    expect(within(card("Receita do mês")).getByRole("link", { name: "Abrir" }).getAttribute("href")).toBe("/financas");
  });
});

describe("DashboardPanel while editing", () => {
  const two = {
    current: "a",
    boards: [
      { id: "a", name: "Dia a dia", widgets: [{ id: "tarefas", x: 0, y: 0, w: 4, h: 2 }, { id: "funil", x: 4, y: 0, w: 6, h: 2 }] },
      { id: "b", name: "Vendas", widgets: [{ id: "followups", x: 0, y: 0, w: 4, h: 2 }, { id: "horas", x: 4, y: 0, w: 4, h: 1 }] },
    ],
  };
  const writes = () => fake.calls.filter((c) => c.cmd === "setting_set");
  const click = async (name: string) =>
    act(async () => {
      fireEvent.click(screen.getByRole("button", { name }));
      await settle();
    });
  const grip = (name: string) => screen.getByRole("button", { name: `Mover ${name}. Setas movem; Shift e setas mudam o tamanho` });

  it("Cancelar after moves, additions and renamings writes nothing", async () => {
    await mount({ "ui.home": two });
    await click("Editar painel");
    expect(screen.getByRole("heading", { name: "Editando o Início" })).toBeTruthy();
    fireEvent.keyDown(grip("Tarefas abertas"), { key: "ArrowDown" });
    fireEvent.keyDown(grip("Funil comercial"), { key: "ArrowLeft", shiftKey: true });
    await click("Adicionar Agenda de hoje");
    fireEvent.change(screen.getByLabelText("Nome deste painel"), { target: { value: "Outro" } });
    await click("Cancelar");
    expect(writes()).toEqual([]);
    expect(screen.getByRole("heading", { name: "Dia a dia" })).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Agenda de hoje" })).toBeNull();
  });

  it("saving writes the working copy once, hidden modules gone from every panel", async () => {
    await mount({ "ui.home": two, "ui.menu": menu_with_hidden(menu_default(), "/crm", true) });
    await click("Editar painel");
    fireEvent.keyDown(grip("Tarefas abertas"), { key: "ArrowRight", shiftKey: true });
    await click("Adicionar Agenda de hoje");
    await click("Salvar disposição");
    expect(writes()).toEqual([
      {
        cmd: "setting_set",
        args: {
          key: "ui.home",
          value: {
            current: "a",
            boards: [
              { id: "a", name: "Dia a dia", widgets: [{ id: "tarefas", x: 0, y: 0, w: 5, h: 2 }, { id: "agenda", x: 5, y: 0, w: 4, h: 2 }] },
              { id: "b", name: "Vendas", widgets: [{ id: "horas", x: 4, y: 0, w: 4, h: 1 }] },
            ],
          },
        },
      },
    ]);
    expect(screen.getByRole("heading", { name: "Dia a dia" })).toBeTruthy();
  });

  it("a failed save stays in editing with the copy kept", async () => {
    install({ setting_set: refuse("banco indisponível") });
    await mount({ "ui.home": two });
    await click("Editar painel");
    await click("Tirar Tarefas abertas do painel");
    await click("Salvar disposição");
    expect(screen.getByRole("heading", { name: "Editando o Início" })).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain("Não deu para salvar");
    expect(screen.queryByRole("region", { name: "Tarefas abertas" })).toBeNull();
  });

  it("panels: new one current and empty, deleting the current of two, no bin for one", async () => {
    await mount({ "ui.home": { current: "a", boards: [two.boards[0]] } });
    await click("Editar painel");
    expect(screen.queryByRole("button", { name: "Apagar este painel" })).toBeNull();
    await click("Novo painel");
    expect((screen.getByLabelText("Nome deste painel") as HTMLInputElement).value).toBe("Painel 2");
    expect(screen.queryByRole("region", { name: "Tarefas abertas" })).toBeNull();
    await click("Apagar este painel");
    expect((screen.getByLabelText("Nome deste painel") as HTMLInputElement).value).toBe("Dia a dia");
    expect(screen.queryByRole("button", { name: "Apagar este painel" })).toBeNull();
  });

  it("the search lists matching widgets or says there is none", async () => {
    await mount({ "ui.home": two });
    await click("Editar painel");
    const aside = within(screen.getByRole("complementary", { name: "Widgets e painéis salvos" }));
    fireEvent.change(aside.getByLabelText("Buscar widget"), { target: { value: "xyz" } });
    expect(aside.getByText("Nenhum widget com esse nome.")).toBeTruthy();
    fireEvent.change(aside.getByLabelText("Buscar widget"), { target: { value: "tarefas abertas" } });
    expect(aside.getByText("As próximas por prazo · 4 × 2")).toBeTruthy();
    expect(aside.getByRole("button", { name: "Tirar Tarefas abertas" })).toBeTruthy();
  });

  it("a drag ends on release and its listeners go with the screen", async () => {
    await mount({ "ui.home": two });
    await click("Editar painel");
    const removed = vi.spyOn(window, "removeEventListener");
    fireEvent.pointerDown(grip("Tarefas abertas"), { button: 0, clientX: 10, clientY: 10 });
    await act(async () => {
      fireEvent.pointerMove(window, { clientX: 10, clientY: 10 + 3 * 104 });
      await settle();
    });
    expect(screen.getByText("SOLTAR AQUI · 4 × 2")).toBeTruthy();
    cleanup();
    expect(removed.mock.calls.map((c) => c[0])).toEqual(expect.arrayContaining(["pointermove", "pointerup"]));
    removed.mockRestore();
  });
});

describe("DashboardPanel before the settings arrive", () => {
  it("offers no editing, so the default cannot be saved over the stored panels", async () => {
    PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: false });
    await mount();
    const button = screen.getByRole("button", { name: "Editar painel" });
    expect(button.hasAttribute("disabled")).toBe(true);
    fireEvent.click(button);
    expect(screen.queryByRole("heading", { name: "Editando o Início" })).toBeNull();
  });
});
