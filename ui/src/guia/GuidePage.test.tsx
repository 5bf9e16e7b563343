import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { GuidePage } from "./GuidePage";

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(() => {
  cleanup();
  bridge_remove();
});

function start(settings: Record<string, unknown>, setting_set: Handler) {
  const bridge = bridge_install({ setting_set });
  store_patch({ ready: true, loaded: true, settings });
  const router = createMemoryRouter([{ path: "/guia", element: <GuidePage /> }], { initialEntries: ["/guia"] });
  render(<RouterProvider router={router} />);
  return bridge;
}

const card = (title: string) => screen.getByRole("listitem", { name: title });

describe("the guide page", () => {
  it("without a folder: 0 de 5, the link to Conhecimento and no toggle on the first card", () => {
    start({}, answer(null));
    expect(screen.getByText("0 de 5")).toBeTruthy();
    const first = card("Crie ou conecte sua base de conhecimento");
    expect(first.querySelector("a")?.getAttribute("href")).toBe("/cerebro");
    expect(first.querySelectorAll("button").length).toBe(0);
  });

  it("a mark is written whole and shown; the badge turns ok at 5 de 5", async () => {
    const bridge = start({ "vault.path": "/notas", "guide.done": ["capturar", "diario", "organizar"] }, answer(null));
    expect(screen.getByText("4 de 5").className).toContain("text-link");
    fireEvent.click(card("Ligue as notas").querySelector("button")!);
    await waitFor(() => expect(screen.getByText("5 de 5").className).toContain("text-ok"));
    expect(bridge.calls[0].args).toEqual({ key: "guide.done", value: ["capturar", "diario", "organizar", "ligar"] });
    expect(card("Ligue as notas").querySelector("button")?.getAttribute("aria-pressed")).toBe("true");
  });

  it("a failed write leaves the card as it was, with no message", async () => {
    start({ "vault.path": "/notas" }, refuse("banco indisponível"));
    fireEvent.click(screen.getAllByRole("button", { name: "Já faço isso" })[0]);
    await settle();
    expect(screen.getByText("1 de 5")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Já faço isso" }).length).toBe(4);
    expect(screen.queryByText("banco indisponível")).toBeNull();
  });
});
