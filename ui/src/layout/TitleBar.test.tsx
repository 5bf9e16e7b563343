import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { bridge_install, bridge_remove, settle } from "../testing/fake_bridge";
import { TitleBar } from "./TitleBar";

afterEach(() => {
  cleanup();
  bridge_remove();
});

function shell_window(maximized: { value: boolean }) {
  let resized: () => void = () => {};
  const win = {
    minimize: vi.fn(() => Promise.resolve()),
    toggleMaximize: vi.fn(() => Promise.resolve()),
    close: vi.fn(() => Promise.resolve()),
    isMaximized: vi.fn(() => Promise.resolve(maximized.value)),
    onResized: vi.fn((h: () => void) => {
      resized = h;
      return () => {};
    }),
  };
  bridge_install({}, { window: win });
  return { win, resize: () => resized() };
}

describe("TitleBar", () => {
  it("is a drag region holding the name and the three window buttons", async () => {
    const { win } = shell_window({ value: false });
    render(<TitleBar>conteúdo</TitleBar>);
    await act(() => settle());
    const bar = document.querySelector("[data-drag-region]")!;
    expect(bar.textContent).toContain("Quorvelle");
    fireEvent.click(screen.getByRole("button", { name: "Minimizar" }));
    fireEvent.click(screen.getByRole("button", { name: "Maximizar" }));
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect([win.minimize, win.toggleMaximize, win.close].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    expect(screen.getByText("conteúdo")).toBeTruthy();
  });

  it("reads the maximised state at mount and after every resize", async () => {
    const state = { value: false };
    const { resize } = shell_window(state);
    render(<TitleBar>x</TitleBar>);
    await act(() => settle());
    expect(document.querySelector(".window-frame")!.hasAttribute("data-maximized")).toBe(false);
    state.value = true;
    await act(async () => {
      resize();
      await settle();
    });
    expect(screen.getByRole("button", { name: "Restaurar" }).getAttribute("title")).toBe("Restaurar");
    expect(document.querySelector(".window-frame")!.hasAttribute("data-maximized")).toBe(true);
  });

  it("without window operations (a browser tab) the buttons do nothing and fail nothing", async () => {
    bridge_install({});
    render(<TitleBar>x</TitleBar>);
    await act(() => settle());
    fireEvent.click(screen.getByRole("button", { name: "Fechar" }));
    expect(screen.getByRole("button", { name: "Maximizar" })).toBeTruthy();
  });
});
