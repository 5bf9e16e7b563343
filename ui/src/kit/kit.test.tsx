import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Plus } from "lucide-react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { HowItWorks } from "./HowItWorks";
import { Notice } from "./Notice";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

describe("Button", () => {
  it("without a label is a square; with one it has side padding", () => {
    render(
      <>
        <Button icon={Plus} ariaLabel="Adicionar" />
        <Button icon={Plus}>Adicionar item</Button>
      </>,
    );
    expect(screen.getByLabelText("Adicionar").className).toContain("w-10");
    expect(screen.getByText("Adicionar item").className).toContain("px-4");
    expect(screen.getByText("Adicionar item").className).not.toContain("w-10");
  });

  it("disabled ignores clicks", () => {
    const click = vi.fn();
    render(
      <Button onClick={click} disabled>
        Salvar
      </Button>,
    );
    fireEvent.click(screen.getByText("Salvar"));
    expect(click).not.toHaveBeenCalled();
  });

  it("is a plain button by default", () => {
    render(<Button>Ok</Button>);
    expect(screen.getByText("Ok").getAttribute("type")).toBe("button");
  });
});

describe("Notice", () => {
  it("announces only errors as alerts", () => {
    render(
      <>
        <Notice tone="error">falhou</Notice>
        <Notice tone="ok">salvo</Notice>
      </>,
    );
    expect(screen.getByRole("alert").textContent).toBe("falhou");
  });
});

describe("HowItWorks", () => {
  const guide = { how: ["Clique", "Arraste"], why: "Porque sim.", when: "Sempre." };

  it("opens by itself on the first visit only, and remembers it at once", () => {
    window.history.pushState({ key: "primeira" }, "", "#/crm");
    const first = render(<HowItWorks id="crm" title="Funil" guide={guide} />);
    expect(screen.getByText("COMO FUNCIONA")).toBeTruthy();
    expect(localStorage.getItem("quorvelle.help.crm")).toBe("1");
    first.unmount();
    // Drawn again within the same visit (the screen's data arriving), it stays open.
    const again = render(<HowItWorks id="crm" title="Funil" guide={guide} />);
    expect(screen.getByText("COMO FUNCIONA")).toBeTruthy();
    again.unmount();
    window.history.pushState({ key: "outra" }, "", "#/");
    window.history.pushState({ key: "volta" }, "", "#/crm");
    render(<HowItWorks id="crm" title="Funil" guide={guide} />);
    expect(screen.queryByText("COMO FUNCIONA")).toBeNull();
    expect(screen.getByText("Como funciona: Funil")).toBeTruthy();
  });

  it("closed by hand, it stays closed when drawn again within the visit", () => {
    window.history.pushState({ key: "fechada" }, "", "#/horas");
    const first = render(<HowItWorks id="horas2" title="Horas" guide={guide} />);
    fireEvent.click(screen.getByText("Entendi, esconder"));
    first.unmount();
    render(<HowItWorks id="horas2" title="Horas" guide={guide} />);
    expect(screen.queryByText("COMO FUNCIONA")).toBeNull();
  });

  it("either button closes it; the small button opens it again without clearing the key", () => {
    render(<HowItWorks id="horas" title="Horas" guide={guide} />);
    fireEvent.click(screen.getByText("Entendi, esconder"));
    expect(screen.queryByText("COMO FUNCIONA")).toBeNull();
    fireEvent.click(screen.getByText("Como funciona: Horas"));
    expect(screen.getByText("COMO FUNCIONA")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Esconder explicação"));
    expect(screen.queryByText("COMO FUNCIONA")).toBeNull();
    expect(localStorage.getItem("quorvelle.help.horas")).toBe("1");
  });

  it("a new id is a new screen: it opens when that screen was not seen", () => {
    localStorage.setItem("quorvelle.help.a", "1");
    const { rerender } = render(<HowItWorks id="a" title="A" guide={guide} />);
    expect(screen.queryByText("COMO FUNCIONA")).toBeNull();
    rerender(<HowItWorks id="b" title="B" guide={guide} />);
    expect(screen.getByText("COMO FUNCIONA")).toBeTruthy();
  });

  it("unreadable storage counts as not seen", () => {
    localStorage.setItem("quorvelle.help.x", "1");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("bloqueado");
    });
    render(<HowItWorks id="x" title="X" guide={guide} />);
    expect(screen.getByText("COMO FUNCIONA")).toBeTruthy();
  });
});
