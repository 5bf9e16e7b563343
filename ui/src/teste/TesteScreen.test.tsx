import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { type Handler, answer, bridge_install, bridge_remove, refuse } from "../testing/fake_bridge";
import { TesteScreen } from "./TesteScreen";

async function mount(handlers: Record<string, Handler>) {
  const fake = bridge_install(handlers);
  render(
    <MemoryRouter>
      <TesteScreen />
    </MemoryRouter>,
  );
  await act(async () => {});
  return fake;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("the test script's data card", () => {
  it.each([
    ["outside test mode", answer({ test: false, dataDir: "/home/ana/.local/share/dev.quorvelle.app" })],
    ["when app_mode fails", refuse("falhou")],
  ])("%s warns and offers no button", async (_, mode) => {
    await mount({ app_mode: mode });
    const card = screen.getByRole("region", { name: "Dados de teste" });
    expect(within(card).getByText(/Este é o seu banco de verdade/).className).toContain("text-error");
    expect(within(card).queryByRole("button")).toBeNull();
  });

  it("in test mode names the folder; a failing command ends the log with its message", async () => {
    const fake = await mount({
      app_mode: answer({ test: true, dataDir: "/tmp/x/dev.quorvelle.app.teste" }),
      org_save: answer("agencia-exemplo"),
      project_save: refuse("banco indisponível"),
    });
    const card = screen.getByRole("region", { name: "Dados de teste" });
    expect(within(card).getAllByText("/tmp/x/dev.quorvelle.app.teste").length).toBeGreaterThan(0);
    await act(async () => {
      fireEvent.click(within(card).getByRole("button", { name: "Criar dados de teste" }));
    });
    const log = within(card).getByRole("list", { name: "Registro dos dados de teste" });
    expect(within(log).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "Freelancer: Site da Padaria Sol (Kanban + Foco do dia)",
      "Erro: banco indisponível",
    ]);
    expect(within(card).getByRole("button", { name: "Criar dados de teste" })).toBeTruthy();
    expect(fake.names()).not.toContain("orgs_list");
  });
});
