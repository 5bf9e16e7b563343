import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { answer, bridge_install, bridge_remove, deferred, settle } from "../../testing/fake_bridge";
import { RelatoriosScreen } from "./RelatoriosScreen";

const board = (title: string) => ({ columns: [{ id: 1, done: false }], tasks: [{ title, columnId: 1, due: null, ord: 0, doneAt: null }] });
const frame_html = () => (screen.getByTitle("Prévia da folha") as HTMLIFrameElement).getAttribute("srcdoc") ?? "";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  bridge_remove();
});

describe("RelatoriosScreen", () => {
  test("a rebuild overtaken by a newer choice is dropped when it answers late", async () => {
    const slow = deferred<unknown>();
    bridge_install({
      projects_list: answer([
        { id: 1, name: "Alfa", scope: "personal", archived: false },
        { id: 2, name: "Beta", scope: "personal", archived: false },
        { id: 3, name: "Arquivado", scope: "personal", archived: true },
        { id: 4, name: "De outro escopo", scope: "org:x", archived: false },
      ]),
      crm_companies: () => Promise.reject("sem CRM"),
      creport_packages: answer([]),
      doc_brand_get: answer({}),
      creport_list: answer([]),
      hours_list: answer([]),
      board_get: (args) => (args.projectId === 1 ? slow.promise : board("Tarefa do Beta")),
    });
    render(<RelatoriosScreen />);
    const select = await screen.findByRole("combobox", { name: /^Projeto/ });
    expect([...(select as HTMLSelectElement).options].map((o) => o.text)).toEqual(["Alfa", "Beta"]);
    // The companies' failure counts as none: the client select offers only "Sem cliente do CRM".
    expect([...(screen.getByRole("combobox", { name: /^Cliente/ }) as HTMLSelectElement).options].map((o) => o.text)).toEqual([
      "Sem cliente do CRM",
    ]);
    fireEvent.change(select, { target: { value: "2" } });
    await act(() => settle());
    expect(frame_html()).toContain("Tarefa do Beta");
    await act(async () => {
      slow.resolve(board("Tarefa do Alfa"));
      await settle();
    });
    expect(frame_html()).toContain("Tarefa do Beta");
    expect(frame_html()).not.toContain("Alfa");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
