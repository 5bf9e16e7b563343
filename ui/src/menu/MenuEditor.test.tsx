import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { model_find, model_menu } from "../models/models";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type FakeBridge, answer, bridge_install, bridge_remove, settle } from "../testing/fake_bridge";
import { MENU_MODULES, menu_default, menu_normalise } from "./menu";
import { MenuEditor } from "./MenuEditor";

const stored = () => menu_normalise(PageStore.get().settings["ui.menu"]);

async function mount(settings: Record<string, unknown> = {}) {
  store_patch({ settings });
  render(
    <MemoryRouter>
      <MenuEditor />
    </MemoryRouter>,
  );
  await act(() => settle());
}

async function acting(fn: () => void) {
  await act(async () => {
    fn();
    await settle();
  });
}

let fake: FakeBridge;
beforeEach(() => {
  PageStore.set({ ...PAGE_INITIAL, ready: true, loaded: true });
  fake = bridge_install({ setting_set: answer(null) });
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("MenuEditor", () => {
  it("a module's switch hides and shows it; Início's switch is disabled", async () => {
    await mount();
    expect((screen.getByRole("switch", { name: "Mostrar Início no menu" }) as HTMLButtonElement).disabled).toBe(true);
    await acting(() => fireEvent.click(screen.getByRole("switch", { name: "Mostrar Social no menu" })));
    expect(stored().hidden).toEqual(["/social"]);
    expect(screen.getByRole("switch", { name: "Mostrar Social no menu" }).getAttribute("aria-checked")).toBe("false");
    expect(within(screen.getByRole("region", { name: "Marketing" })).getByText("1 de 2 no menu")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("switch", { name: "Mostrar Social no menu" })));
    expect(stored().hidden).toEqual([]);
  });

  it("a name is stored when the field loses focus, and only when it changes", async () => {
    await mount();
    const field = screen.getByLabelText("Nome de CRM e Funil no menu");
    fireEvent.change(field, { target: { value: " Clientes " } });
    expect(screen.getByText(/^CRM e Funil · /)).toBeTruthy();
    await acting(() => fireEvent.blur(field));
    expect(stored().names).toEqual({ "/crm": "Clientes" });
    await acting(() => fireEvent.blur(screen.getByLabelText("Nome de CRM e Funil no menu")));
    expect(fake.names()).toEqual(["setting_set"]);
    fireEvent.change(screen.getByLabelText("Nome de CRM e Funil no menu"), { target: { value: "  " } });
    await acting(() => fireEvent.blur(screen.getByLabelText("Nome de CRM e Funil no menu")));
    expect(stored().names).toEqual({});
    expect((screen.getByLabelText("Nome de CRM e Funil no menu") as HTMLInputElement).value).toBe("CRM e Funil");
  });

  it("sections move, take a new label, and an empty one can be deleted", async () => {
    await mount();
    const first = screen.getAllByRole("button", { name: "Subir a seção" })[0] as HTMLButtonElement;
    expect(first.disabled).toBe(true);
    const downs = screen.getAllByRole("button", { name: "Descer a seção" }) as HTMLButtonElement[];
    expect(downs.at(-1)!.disabled).toBe(true);
    await acting(() => fireEvent.click(downs[0]));
    expect(stored().sections.slice(0, 2).map((s) => s.label)).toEqual(["Trabalho", ""]);
    await acting(() => fireEvent.click(screen.getByText("Nova seção")));
    expect(stored().sections.at(-1)).toEqual({ label: "Nova seção", items: [] });
    expect(screen.getByText("Seção vazia. Mova módulos para cá pela caixa de seção de cada um.")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Apagar a seção vazia" })));
    expect(stored().sections).toHaveLength(7);
  });

  it("a module changes section through its selector", async () => {
    await mount();
    const select = screen.getByLabelText("Seção de Tutorial") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)[0]).toBe("Sem título (topo)");
    await acting(() => fireEvent.change(select, { target: { value: "0" } }));
    expect(stored().sections[0].items.at(-1)).toBe("/tutorial");
    expect(stored().sections[5].items).toEqual([]);
  });

  it("with a single section the rows have no selector", async () => {
    await mount({ "ui.menu": { sections: [{ label: "", items: MENU_MODULES.map((m) => m.path) }] } });
    expect(screen.queryByLabelText("Seção de Tutorial")).toBeNull();
  });

  it("with a model: Voltar ao modelo restores its menu, dropping the user's names", async () => {
    const clinica = model_find("clinica")!;
    await mount({ "ui.segment": "clinica", "ui.menu": { ...menu_default(), names: { "/social": "Insta" } } });
    expect(screen.getByText("Montado para clínica ou estúdio.")).toBeTruthy();
    await acting(() => fireEvent.click(screen.getByRole("button", { name: /Voltar ao modelo Clínica ou estúdio/ })));
    expect(stored()).toEqual(model_menu(clinica));
    await acting(() => fireEvent.click(screen.getByRole("button", { name: "Mostrar todos os módulos" })));
    expect(stored()).toEqual(menu_default());
  });

  it("an unknown segment offers no model and counts every module for the search", async () => {
    await mount({ "ui.segment": "de-outra-versao" });
    expect(screen.queryByRole("button", { name: /Voltar ao modelo/ })).toBeNull();
    expect(screen.getByText("Nenhum modelo: todos os módulos disponíveis.")).toBeTruthy();
    expect(screen.getByText("A busca (21 módulos) continua achando, e ligar de novo é um clique.")).toBeTruthy();
  });
});
