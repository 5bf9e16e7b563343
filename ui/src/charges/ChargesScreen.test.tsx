import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, onTestFinished } from "vitest";
import { today_text } from "../kit/format";
import { PAGE_INITIAL, PageStore, store_patch } from "../store/page_store";
import { type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import type { ChargeItem } from "./charges";
import { ChargesScreen } from "./ChargesScreen";

const today = today_text();

const receivable: ChargeItem = {
  txId: 9,
  description: "Parcela 1/1",
  amount: 50000,
  due: today,
  paidAt: null,
  installmentId: 4,
  n: 1,
  of: 1,
  documentId: 2,
  docKind: "contrato",
  docNumber: 7,
  docTitle: "Manutenção",
  companyId: 1,
  client: "Acme",
  contact: "Ana",
  phone: "11987654321",
  email: "ana@acme.com",
  receiptId: null,
  charges: 0,
  lastAt: null,
  lastChannel: null,
  lastTone: null,
};

beforeEach(() => {
  PageStore.set(PAGE_INITIAL);
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  bridge_remove();
});

function start(extra: Record<string, Handler> = {}) {
  const bridge = bridge_install({
    charge_items: answer([receivable]),
    doc_brand_get: answer({}),
    charge_history: answer([]),
    ...extra,
  });
  store_patch({ ready: true, loaded: true, settings: {} });
  const router = createMemoryRouter([{ path: "/cobranca", element: <ChargesScreen /> }], { initialEntries: ["/cobranca"] });
  render(<RouterProvider router={router} />);
  return bridge;
}

async function open_panel() {
  fireEvent.click(await screen.findByRole("button", { name: /Acme/ }));
  return within(screen.getByRole("complementary", { name: "Cobrar a parcela" }));
}

describe("the charge panel's actions", () => {
  it("a clipboard that refuses the text records nothing and says why", async () => {
    const exec = document.execCommand;
    Object.defineProperty(navigator, "clipboard", { value: { writeText: () => Promise.reject(new Error("negado")) }, configurable: true });
    document.execCommand = () => false;
    onTestFinished(() => {
      document.execCommand = exec;
      Reflect.deleteProperty(navigator, "clipboard");
    });
    const bridge = start({ charge_log: answer(1) });
    const panel = await open_panel();
    fireEvent.click(panel.getByRole("button", { name: "Copiar" }));
    await waitFor(() => expect(panel.getByRole("alert").textContent).toBe("não foi possível copiar para a área de transferência"));
    expect(bridge.names()).not.toContain("charge_log");
  });

  it("a failed action shows the back end's message and does not reload", async () => {
    const bridge = start({ charge_whatsapp: refuse("não deu para abrir o WhatsApp: sem programa") });
    const panel = await open_panel();
    await settle();
    const loads = bridge.names().filter((n) => n === "charge_items").length;
    fireEvent.click(panel.getByRole("button", { name: "Abrir no WhatsApp" }));
    await waitFor(() => expect(panel.getByRole("alert").textContent).toBe("não deu para abrir o WhatsApp: sem programa"));
    expect(bridge.names().filter((n) => n === "charge_items").length).toBe(loads);
    expect(panel.queryByRole("status")).toBeNull();
  });

  it("a receipt that fails after the payment is a notice, not an error", async () => {
    const bridge = start({ finance_paid: answer(null), doc_receipt: refuse("esta parcela já tem recibo") });
    const panel = await open_panel();
    fireEvent.click(panel.getByRole("button", { name: "Recebi · gerar recibo" }));
    // The day the money came in is asked first, today unless changed.
    const ask = within(await screen.findByRole("dialog", { name: "Quando o dinheiro entrou?" }));
    expect((ask.getByLabelText("Dia do recebimento") as HTMLInputElement).value).toBe(today);
    expect(bridge.calls.some((c) => c.cmd === "finance_paid")).toBe(false);
    fireEvent.click(ask.getByRole("button", { name: "Confirmar recebimento" }));
    await waitFor(() =>
      expect(panel.getByRole("status").textContent).toBe("Recebido e baixado em Finanças. O recibo não saiu: esta parcela já tem recibo"),
    );
    expect(panel.queryByRole("alert")).toBeNull();
    expect(bridge.calls.find((c) => c.cmd === "finance_paid")?.args).toEqual({ id: 9, day: today });
    expect(bridge.calls.find((c) => c.cmd === "doc_receipt")?.args).toEqual({ installment: 4, today });
  });

  it("buttons wait for a number, an address and a message", async () => {
    start();
    const panel = await open_panel();
    fireEvent.change(panel.getByLabelText("WhatsApp"), { target: { value: "  " } });
    expect((panel.getByRole("button", { name: "Abrir no WhatsApp" }) as HTMLButtonElement).disabled).toBe(true);
    expect((panel.getByRole("button", { name: "E-mail" }) as HTMLButtonElement).disabled).toBe(false);
    fireEvent.change(panel.getByLabelText("Mensagem (pode editar)"), { target: { value: " \n " } });
    expect((panel.getByRole("button", { name: "E-mail" }) as HTMLButtonElement).disabled).toBe(true);
    expect((panel.getByRole("button", { name: "Copiar" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
