import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Outlet, RouterProvider, createMemoryRouter, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Model, tutorials, type TutorialStoreApi, catalogue_build, tutorial_store_new } from "../data/tutorials";
import { GuideOverlay } from "./GuideOverlay";
import { TutorialScreen } from "./TutorialScreen";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

/** The tutorial screen and the guide inside a frame like the layout's, on a store of its own. */
function start(path: string, { catalogue = tutorials(), store = tutorial_store_new() }: { catalogue?: readonly Model[]; store?: TutorialStoreApi } = {}) {
  const Frame = () => (
    <>
      <Outlet />
      <GuideOverlay catalogue={catalogue} store={store} />
    </>
  );
  const router = createMemoryRouter(
    [
      {
        path: "/",
        element: <Frame />,
        children: [
          { path: "/tutorial", element: <TutorialScreen catalogue={catalogue} store={store} /> },
          { path: "*", element: <Where /> },
        ],
      },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return { store, router };
}

const panel = () => screen.getByRole("complementary", { name: "Episódio aberto" });
const trail = (name: string) => screen.getByRole("region", { name: `Trilha: ${name}` });
const card = (name: string) => within(screen.getByRole("region", { name: "Modelos de operação" })).getByRole("button", { name: new RegExp(`^${name}`) });
const row = (title: string) => within(screen.getByRole("list", { name: "Episódios" })).getByRole("button", { name: new RegExp(title) });

// Whole screens render here; a loaded machine can take seconds for the first one.
describe("the tutorial screen", { timeout: 20_000 }, () => {
  it("shows the chosen trail with its count, minutes and stops", () => {
    start("/tutorial");
    const t = trail("Primeiros passos");
    expect(within(t).getByText("9 episódios · cerca de 21 min")).toBeTruthy();
    const stops = within(within(t).getByRole("list", { name: "Mapa da operação" })).getAllByRole("listitem");
    expect(stops.map((s) => s.querySelector(".font-semibold")?.textContent)).toEqual(["Fora do app", "Conhecimento", "Configurações", "Atalhos", "Início"]);
    expect(within(stops[2]).getByText("Ep. 4 · 5 · 6 · 8")).toBeTruthy();
    expect(card("Primeiros passos").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(card("Agência"));
    expect(within(trail("Agência")).getByText("9 episódios · cerca de 29 min")).toBeTruthy();
    expect(card("Agência").getAttribute("aria-pressed")).toBe("true");
  });

  it("opens the out-of-app episode without a guide, and an episode's kicker carries its time", () => {
    const { store } = start("/tutorial");
    expect(within(panel()).getByText("EPISÓDIO 1 · 2 MIN")).toBeTruthy();
    expect(within(panel()).queryByRole("button", { name: "Fazer no app com o guia" })).toBeNull();
    expect(within(panel()).getByText("Este episódio acontece fora do app (site ou instalador), por isso não tem guia.")).toBeTruthy();
    fireEvent.click(card("Freelancer"));
    fireEvent.click(row("A semana no Calendário"));
    expect(within(panel()).getByText("EPISÓDIO 3 · 2 MIN 30 S")).toBeTruthy();
    expect(row("A semana no Calendário").getAttribute("aria-current")).toBe("step");
    expect(within(panel()).queryByText(/acontece fora do app/)).toBeNull();
    expect(store.get().model).toBe("freelancer");
  });

  it("keeps the episode opened in each trail while mounted", () => {
    start("/tutorial");
    fireEvent.click(row("Organizações e escopos"));
    fireEvent.click(card("Consultor"));
    expect(within(panel()).getByText("O cronograma do projeto")).toBeTruthy();
    fireEvent.click(card("Primeiros passos"));
    expect(within(panel()).getByText("Organizações e escopos")).toBeTruthy();
  });

  it("searches from two characters, at most 12, and opens a result in its trail", () => {
    const { store } = start("/tutorial");
    const search = screen.getByRole("searchbox", { name: "Buscar nos tutoriais" });
    fireEvent.change(search, { target: { value: "I" } });
    expect(screen.queryByRole("region", { name: "Resultados da busca" })).toBeNull();
    fireEvent.change(search, { target: { value: "de" } });
    expect(within(screen.getByRole("region", { name: "Resultados da busca" })).getAllByRole("button")).toHaveLength(12);
    fireEvent.change(search, { target: { value: "icp" } });
    const results = within(screen.getByRole("region", { name: "Resultados da busca" })).getAllByRole("button");
    expect(results.map((r) => r.textContent)).toContain("Negócio localEp. 1 · Quem é o seu cliente ideal (ICP)");
    fireEvent.click(results.find((r) => r.textContent?.startsWith("Vendas B2B"))!);
    expect(store.get().model).toBe("vendas-b2b");
    expect(within(panel()).getByText("O ICP de quem vende para empresas")).toBeTruthy();
    expect((search as HTMLInputElement).value).toBe("");
  });

  it("marks done and opens the next episode by the rule; undoing opens nothing", () => {
    const store = tutorial_store_new();
    store.toggleDone("primeiros-passos-5");
    start("/tutorial", { store });
    fireEvent.click(row("Escolher a IA"));
    fireEvent.click(within(panel()).getByRole("button", { name: "Marcar como feito" }));
    expect(within(panel()).getByText("Backup, restaurar e exportar tudo")).toBeTruthy();
    expect(card("Primeiros passos").textContent).toContain("2/9");
    fireEvent.click(row("O Início e o menu"));
    fireEvent.click(within(panel()).getByRole("button", { name: "Marcar como feito" }));
    const doneButton = within(panel()).getByRole("button", { name: "Feito" });
    expect(doneButton.getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(doneButton);
    expect(within(panel()).getByRole("button", { name: "Marcar como feito" })).toBeTruthy();
    expect(store.get().done).toEqual(["primeiros-passos-5", "primeiros-passos-4"]);
  });

  it("starts the guide on the episode's screen", () => {
    const { store, router } = start("/tutorial");
    fireEvent.click(card("Freelancer"));
    fireEvent.click(row("O cliente no CRM"));
    fireEvent.click(within(panel()).getByRole("button", { name: "Fazer no app com o guia" }));
    expect(store.get().guide).toEqual({ ep: "freelancer-4", step: 0, min: false });
    expect(router.state.location.pathname).toBe("/crm");
    expect(screen.getByRole("dialog", { name: "Guia: O cliente no CRM" })).toBeTruthy();
  });

  it("with no trail file shows only the heading and the notice", () => {
    start("/tutorial", { catalogue: catalogue_build({}) });
    expect(screen.getByRole("heading", { name: "Tutorial" })).toBeTruthy();
    expect(screen.getByText("Nenhum roteiro encontrado em docs/tutoriais.")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Modelos de operação" })).toBeNull();
  });
});

describe("the guide overlay", { timeout: 20_000 }, () => {
  const guided = (ep: string, step = 0, min = false) => {
    const store = tutorial_store_new();
    store.start(ep);
    store.step(step);
    store.minimize(min);
    return store;
  };
  const dialog = () => screen.getByRole("dialog", { name: /^Guia: / });

  it("is absent on the tutorial screen and away from its screen links back", () => {
    const store = guided("freelancer-1");
    const { router } = start("/tutorial", { store });
    expect(screen.queryByRole("dialog")).toBeNull();
    void router.navigate("/crm");
    return screen.findByRole("dialog").then(() => {
      fireEvent.click(within(dialog()).getByRole("button", { name: "Ir para a tela deste episódio →" }));
      expect(router.state.location.pathname).toBe("/projetos");
      expect(within(dialog()).queryByRole("button", { name: "Ir para a tela deste episódio →" })).toBeNull();
    });
  });

  it("an episode of the home screen never shows the away link", () => {
    start("/crm", { store: guided("primeiros-passos-9") });
    expect(within(dialog()).queryByText("Ir para a tela deste episódio →")).toBeNull();
    expect(within(dialog()).getByText("Primeiros passos · Ep. 9 · O Início e o menu do seu jeito")).toBeTruthy();
  });

  it("steps on and back, and shows the step's texts", () => {
    const store = guided("freelancer-6");
    start("/financas", { store });
    const d = dialog();
    expect(within(d).getByText("PASSO 1 DE 4")).toBeTruthy();
    expect((within(d).getByRole("button", { name: "Voltar" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(d).getByRole("button", { name: "Fiz, próximo" }));
    expect(within(dialog()).getByText("PASSO 2 DE 4")).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Voltar" }));
    expect(store.get().guide?.step).toBe(0);
    const step = tutorials().find((m) => m.id === "freelancer")!.episodes[5].steps[0];
    if (step.see) expect(within(dialog()).getByText(/^Deve aparecer:/)).toBeTruthy();
    if (step.say) expect(within(dialog()).getByText(step.say)).toBeTruthy();
  });

  it("a one-step episode offers only Voltar, disabled, and the finish button", () => {
    const one = catalogue_build({ "consultor.md": "## Episódios\n### Ep. 1: Só um\n- **Telas:** Projetos\n| 1 | Faça | | |" });
    start("/projetos", { catalogue: one, store: guided("consultor-1") });
    const buttons = within(dialog()).getAllByRole("button").map((b) => b.textContent);
    expect(buttons).toEqual(["", "", "Voltar", "Concluir a trilha", "Ver a trilha"]);
    expect(within(dialog()).getByRole("button", { name: "Concluir a trilha" }).getAttribute("title")).toBe("Último episódio da trilha");
  });

  it("finishing goes on to the next episode's guide and screen", () => {
    const store = guided("freelancer-3", 5);
    const { router } = start("/calendario", { store });
    const finish = within(dialog()).getByRole("button", { name: "Feito, próximo episódio" });
    expect(finish.getAttribute("title")).toBe("Próximo: Ep. 4 · O cliente no CRM");
    fireEvent.click(finish);
    expect(store.get()).toMatchObject({ done: ["freelancer-3"], guide: { ep: "freelancer-4", step: 0, min: false } });
    expect(router.state.location.pathname).toBe("/crm");
  });

  it("finishing the last episode stops the guide and opens the trail with it done", () => {
    const store = guided("consultor-4", 3);
    const { router } = start("/contratos", { store });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Concluir a trilha" }));
    expect(store.get()).toMatchObject({ done: ["consultor-4"], model: "consultor", guide: null });
    expect(router.state.location.pathname).toBe("/tutorial");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(row("Contrato de acompanhamento").textContent).not.toContain("4");
  });

  it("minimises to the pill and opens again; Sair stops it", () => {
    const store = guided("freelancer-1", 1);
    start("/projetos", { store });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Minimizar o guia" }));
    const pill = screen.getByRole("button", { name: "Guia · passo 2 de 7" });
    fireEvent.click(pill);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Sair do guia" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store.get().guide).toBeNull();
  });
});
