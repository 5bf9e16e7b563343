import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { AppLayout } from "./AppLayout";

function mount() {
  const router = createMemoryRouter([{ path: "/", element: <AppLayout />, children: [{ index: true, element: <p>início</p> }] }]);
  render(<RouterProvider router={router} />);
}

beforeEach(() => PageStore.set(PAGE_INITIAL));
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("AppLayout after a failed first load", () => {
  it("shows the error with a retry, writes nothing, and opens the frame once the retry loads", async () => {
    const fake = bridge_install({
      app_mode: answer({ test: false, dataDir: "/d", freshInstall: false, installModel: "qwen3:4b" }),
      orgs_list: refuse("banco indisponível"),
      settings_all: answer({}),
    });
    store_patch({ ready: true, error: "banco indisponível" });
    mount();
    await act(() => settle());
    expect(screen.getByRole("alert").textContent).toBe("banco indisponível");
    expect(screen.queryByText("Primeira abertura")).toBeNull();

    await act(async () => {
      fireEvent.click(screen.getByText("Tentar de novo"));
      await settle();
    });
    expect(screen.getByText("banco indisponível")).toBeTruthy();
    expect(fake.names().filter((n) => n === "setting_set")).toEqual([]);

    bridge_install({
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
    const fake = bridge_install({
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
