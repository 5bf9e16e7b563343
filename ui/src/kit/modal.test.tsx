import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog, Dialog } from "./forms";
import { modal_top } from "./modal";

afterEach(cleanup);

describe("modals", () => {
  it("Escape closes the newest of two open modals only, before the page's own listeners", () => {
    const outer = vi.fn();
    const inner = vi.fn();
    const page = vi.fn();
    window.addEventListener("keydown", page);
    render(
      <Dialog label="Fora" onClose={outer}>
        <input aria-label="campo" />
        <ConfirmDialog label="Dentro" text="?" confirmLabel="Sim" cancelLabel="Não" onConfirm={() => {}} onCancel={inner} />
      </Dialog>,
    );
    expect(modal_top()?.getAttribute("aria-label")).toBe("Dentro");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
    expect(page).not.toHaveBeenCalled();
    window.removeEventListener("keydown", page);
  });

  it("the keyboard starts at the first control after the header; Tab from the last goes back to the first", () => {
    render(
      <Dialog label="Fora" onClose={() => {}}>
        <input aria-label="primeiro" />
        <button type="button">último</button>
      </Dialog>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText("primeiro"));
    screen.getByText("último").focus();
    fireEvent.keyDown(window, { key: "Tab" });
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Fechar" }));
    fireEvent.keyDown(window, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(screen.getByText("último"));
  });
});
