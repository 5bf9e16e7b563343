import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { bridge_install, bridge_remove, deferred } from "../../testing/fake_bridge";
import { CsvImportDialog } from "./CsvImportDialog";

afterEach(() => {
  cleanup();
  bridge_remove();
});

// jsdom's files cannot read their bytes; the browser's can.
const csv = (text: string) => {
  const bytes = new TextEncoder().encode(text);
  return Object.assign(new File([bytes], "empresas.csv", { type: "text/csv" }), { arrayBuffer: async () => bytes.buffer });
};

describe("the CSV import dialog", () => {
  it("saves one company after another and stops at the first failure, going on from it later", async () => {
    const first = deferred<number>();
    let n = 0;
    const bridge = bridge_install({
      crm_company_save: () => {
        n++;
        if (n === 1) return first.promise;
        if (n === 2) return Promise.reject("o nome já existe");
        return n;
      },
    });
    const done = vi.fn();
    render(<CsvImportDialog scope="org:x" companies={[]} onClose={() => {}} onDone={done} />);
    fireEvent.change(screen.getByLabelText("Arquivo CSV"), { target: { files: [csv("Empresa;Cidade\nAlfa;Recife\nBeta;\nGama;\n")] } });
    const run = await screen.findByRole("button", { name: "Importar 3" });
    fireEvent.click(run);
    expect(await screen.findByRole("button", { name: "Importando…" })).toBeTruthy();
    first.resolve(1);
    expect(await screen.findByText("o nome já existe")).toBeTruthy();
    expect(bridge.calls.map((c) => (c.args.company as { name: string }).name)).toEqual(["Alfa", "Beta"]);
    expect(bridge.calls[0].args.company).toMatchObject({ id: null, scope: "org:x", name: "Alfa", city: "Recife", source: "Planilha" });
    fireEvent.click(screen.getByRole("button", { name: "Importar 2" }));
    await waitFor(() => expect(done).toHaveBeenCalled());
    expect(bridge.calls.map((c) => (c.args.company as { name: string }).name)).toEqual(["Alfa", "Beta", "Beta", "Gama"]);
  });

  it("says when the sheet holds nothing new", async () => {
    bridge_install({});
    render(<CsvImportDialog scope="personal" companies={[{ id: 1, name: "ALFA" } as never]} onClose={() => {}} onDone={() => {}} />);
    fireEvent.change(screen.getByLabelText("Arquivo CSV"), { target: { files: [csv("Nome\nalfa\n\n")] } });
    expect(await screen.findByText("Nenhuma empresa nova na planilha.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Importar 0" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
