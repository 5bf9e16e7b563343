import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../../store/page_store";
import { type Handler, bridge_install, bridge_remove, refuse } from "../../testing/fake_bridge";
import { CerebroScreen } from "../CerebroScreen";

const PICK_FAILED = "o seletor de pastas não abriu";

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(() => {
  cleanup();
  bridge_remove();
});

function start(route: string, handlers: Record<string, Handler> = {}) {
  const bridge = bridge_install(handlers);
  store_patch({ ready: true, loaded: true, settings: {} });
  const router = createMemoryRouter([{ path: "/cerebro", element: <CerebroScreen /> }], { initialEntries: [route] });
  render(<RouterProvider router={router} />);
  return { bridge, router };
}

describe("the set-up page", () => {
  it("follows modo on arrival and on each change", async () => {
    const { router } = start("/cerebro");
    expect(screen.getByRole("region", { name: "Já tenho uma" })).toBeTruthy();
    await router.navigate("/cerebro?modo=conectar");
    await waitFor(() => expect(screen.getByRole("textbox", { name: "Pasta das notas" })).toBeTruthy());
    await router.navigate("/cerebro?modo=criar");
    await waitFor(() => expect(screen.getByRole("heading", { name: "Primeiro, quem é você?" })).toBeTruthy());
  });

  it("a picker that fails shows its message under the field and keeps the typed folder", async () => {
    start("/cerebro?modo=conectar", { pick_folder: refuse(PICK_FAILED) });
    const field = screen.getByRole("textbox", { name: "Pasta das notas" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "/home/ana/notas" } });
    fireEvent.click(screen.getByRole("button", { name: "Escolher" }));
    await waitFor(() => expect(screen.getByText(PICK_FAILED)).toBeTruthy());
    expect(field.value).toBe("/home/ana/notas");
  });

  it("the wizard's Escolher fails the same way, the folder field keeps its text", async () => {
    start("/cerebro?modo=criar", { pick_folder: refuse(PICK_FAILED), brain_check_root: () => null });
    fireEvent.change(screen.getByRole("textbox", { name: "Seu nome" }), { target: { value: "Ana" } });
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByRole("button", { name: /Continuar/ }));
    const root = screen.getByRole("textbox", { name: "Pasta da base" }) as HTMLInputElement;
    fireEvent.change(root, { target: { value: "/tmp/base" } });
    fireEvent.click(screen.getByRole("button", { name: "Escolher" }));
    await waitFor(() => expect(screen.getByText(PICK_FAILED)).toBeTruthy());
    expect(root.value).toBe("/tmp/base");
  });
});
