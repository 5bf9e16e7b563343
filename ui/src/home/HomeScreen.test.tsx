import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { month_first } from "../kit/days";
import { menu_default, menu_with_hidden } from "../menu/menu";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { HomeScreen } from "./HomeScreen";

let fake: FakeBridge;

function install(handlers: Record<string, Handler> = {}) {
  fake = bridge_install({
    setting_set: answer(null),
    tasks_open: answer([]),
    calendar_range: answer([]),
    finance_list: answer([]),
    projects_list: answer([]),
    crm_companies: answer([]),
    crm_opportunities: answer([]),
    charge_items: answer([]),
    ...handlers,
  });
}

async function mount(settings: Record<string, unknown> = {}) {
  store_patch({ settings });
  render(
    <MemoryRouter>
      <HomeScreen />
    </MemoryRouter>,
  );
  await act(() => settle());
}

const summary = () => within(screen.getByRole("complementary", { name: "Resumo de hoje" }));
const value = (label: string) => summary().getByText(label).nextElementSibling?.textContent;

beforeEach(() => {
  localStorage.clear();
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  install();
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("HomeScreen's header", () => {
  it("counts at most 50 open tasks, sums what is due, dashes what failed to load", async () => {
    install({
      crm_opportunities: refuse("banco indisponível"),
      tasks_open: answer(Array.from({ length: 60 }, () => ({ task: {} }))),
      finance_list: answer([{ kind: "in", amount: 410000, due: `${month_first().slice(0, 8)}15`, paidAt: null }]),
    });
    await mount({ "ai.mode": "external", "ai.localModel": "llama3", "ai.externalModel": "m", "ai.provider": "groq" });
    expect(value("Tarefas abertas")).toBe("50");
    // Cents as the figures beside it show them.
    expect(value("A receber no mês")).toBe("R$\u00a04.100,00");
    expect(value("Pipeline aberto")).toBe("—");
    expect(value("Conhecimento")).toBe("Não conectado");
    expect(value("Assistente de IA")).toBe("Externo · groq");
    expect(fake.calls.find((c) => c.cmd === "tasks_open" && c.args.limit === 50)).toBeTruthy();
  });

  it("an organization's tab counts and lists that organization's tasks only", async () => {
    store_patch({ orgs: [{ id: "o1", name: "Estúdio", archived: false, projects: 1 }] });
    install({
      tasks_open: (args) => (args.scope === "org:o1" ? [{ task: { title: "Logo nova" }, project: "Marca", column: "Fazendo" }] : []),
    });
    await mount({ "ui.segment": "pessoal" });
    fireEvent.click(screen.getByRole("tab", { name: "Estúdio" }));
    await act(() => settle());
    expect(value("Tarefas abertas")).toBe("1");
    expect(within(screen.getByRole("region", { name: "Tarefas abertas" })).getByText("Logo nova")).toBeTruthy();
    const asked = (cmd: string) => new Set(fake.calls.filter((c) => c.cmd === cmd).map((c) => c.args.scope));
    expect(asked("tasks_open")).toEqual(new Set(["personal", "org:o1"]));
    expect(asked("calendar_range")).toEqual(new Set(["personal", "org:o1"]));
  });

  it("a failing task count reads 0", async () => {
    install({ tasks_open: refuse("banco indisponível") });
    await mount();
    expect(value("Tarefas abertas")).toBe("0");
    expect(value("Assistente de IA")).toBe("Não configurado");
  });
});

describe("HomeScreen's quick ask", () => {
  it("Enter sends the trimmed text to the chat and empties the box; Shift+Enter does not", async () => {
    await mount();
    const got: unknown[] = [];
    const listen = (e: Event) => got.push((e as CustomEvent).detail);
    window.addEventListener("quorvelle:ask", listen);
    const box = screen.getByLabelText("Peça algo ao Quorvelle") as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: "  quanto gastei?  " } });
    fireEvent.keyDown(box, { key: "Enter", shiftKey: true });
    expect(got).toEqual([]);
    fireEvent.keyDown(box, { key: "Enter" });
    window.removeEventListener("quorvelle:ask", listen);
    expect(got).toEqual([{ text: "quanto gastei?", onlyAsk: false }]);
    expect(box.value).toBe("");
  });

  it("an example chip fills the box and the chips go while it has text", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "follow-up Joana amanhã 9h" }));
    expect((screen.getByLabelText("Peça algo ao Quorvelle") as HTMLTextAreaElement).value).toBe("follow-up Joana amanhã 9h");
    expect(screen.queryByRole("group", { name: "Exemplos" })).toBeNull();
    expect(screen.getByRole("button", { name: "Enviar" }).hasAttribute("disabled")).toBe(false);
  });

  it("loads the context with every scope; hiding CRM removes the Oportunidade tile", async () => {
    store_patch({ orgs: [{ id: "o1", name: "Estúdio", archived: false, projects: 0 }] });
    await mount({ "ui.menu": menu_with_hidden(menu_default(), "/crm", true) });
    expect(fake.calls.filter((c) => c.cmd === "crm_companies").map((c) => c.args.scope)).toEqual(["personal", "org:o1"]);
    const links = within(screen.getByRole("navigation", { name: "Criar" }));
    expect(links.queryByText("Oportunidade")).toBeNull();
    expect(links.getByText("Tarefa")).toBeTruthy();
  });
});
