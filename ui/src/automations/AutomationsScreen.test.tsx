import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type Handler, answer, bridge_install, bridge_remove, refuse, settle } from "../testing/fake_bridge";
import { AutomationsScreen } from "./AutomationsScreen";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  bridge_remove();
  vi.useRealTimers();
});

function start(handlers: Record<string, Handler> = {}) {
  const bridge = bridge_install({ auto_list: answer([]), auto_runs: answer([]), auto_rehearse: answer([]), projects_list: answer([]), ...handlers });
  const router = createMemoryRouter([{ path: "/automacoes", element: <AutomationsScreen /> }], { initialEntries: ["/automacoes"] });
  const view = render(<RouterProvider router={router} />);
  return { bridge, view, count: (cmd: string) => bridge.names().filter((n) => n === cmd).length };
}

const flush = () => act(() => settle());

describe("the automations screen's reloads", () => {
  it("loads both lists on opening, on each event and every minute, and stops when left", async () => {
    const { bridge, view, count } = start();
    await flush();
    expect([count("auto_list"), count("auto_runs")]).toEqual([1, 1]);
    expect(bridge.calls.find((c) => c.cmd === "auto_runs")?.args).toEqual({ automationId: null, limit: 200 });
    act(() => bridge.emit("automacoes-rodaram", 2));
    await flush();
    expect([count("auto_list"), count("auto_runs")]).toEqual([2, 2]);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect([count("auto_list"), count("auto_runs")]).toEqual([3, 3]);
    view.unmount();
    bridge.emit("automacoes-rodaram", 1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect([count("auto_list"), count("auto_runs")]).toEqual([3, 3]);
  });

  it("shows a failed opening in the error tone but keeps quiet about the later reloads", async () => {
    let fail = "banco indisponível";
    const { bridge } = start({ auto_list: () => Promise.reject(fail) });
    await flush();
    // The back end's lower-case text reads as a sentence, closed by "OK".
    expect(screen.getByRole("alert").textContent).toContain("Banco indisponível");
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    fail = "outra falha";
    act(() => bridge.emit("automacoes-rodaram", 1));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the rehearsal", () => {
  it("waits 300 ms after the editor opens and after the last change of the trigger, never after the name", async () => {
    const { count } = start({ auto_rehearse: answer([{ subject: "P", title: "Publicação", at: "", value: 0, wouldRun: true, note: "" }]) });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "+ Nova automação" }));
    expect(screen.getByText("Conferindo…")).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(count("auto_rehearse")).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(count("auto_rehearse")).toBe(1);
    // A proposal brings no project, so the new automation's task has nowhere to go yet.
    const box = screen.getByRole("region", { name: "Ensaio · últimos 30 dias" });
    expect(box.textContent).toContain('Do jeito que está, não roda: a tarefa não tem projeto e este gatilho não traz um. Escolha o projeto em "criar tarefa".');
    expect(screen.getByText("Teria disparado 1 vez:")).toBeTruthy();

    fireEvent.change(screen.getByLabelText("Gatilho"), { target: { value: "task_done" } });
    // A finished task brings its project: the warning goes at once, without the back end.
    expect(box.textContent).not.toContain("não roda");
    expect(screen.getByText("Teria rodado 1 vez:")).toBeTruthy();
    expect((screen.getByLabelText("Projeto") as HTMLSelectElement).selectedOptions[0].textContent).toBe("do gatilho");
    await act(() => vi.advanceTimersByTimeAsync(200));
    fireEvent.change(screen.getByLabelText("Título contém"), { target: { value: "pub" } });
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(count("auto_rehearse")).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(count("auto_rehearse")).toBe(2);

    fireEvent.change(screen.getByLabelText("Nome"), { target: { value: "Outro nome" } });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(count("auto_rehearse")).toBe(2);
  });

  it("shows at most six lines and stays at Conferindo… after a failure", async () => {
    const line = (i: number) => ({ subject: `S${i}`, title: "", at: "", value: 0, wouldRun: true, note: "" });
    let rehearse: Handler = answer(Array.from({ length: 9 }, (_, i) => line(i)));
    start({ auto_rehearse: (a) => rehearse(a) });
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "+ Nova automação" }));
    await act(() => vi.advanceTimersByTimeAsync(300));
    const box = screen.getByRole("region", { name: "Ensaio · últimos 30 dias" });
    expect(box.textContent).toContain("Teria disparado 9 vezes:");
    expect(box.querySelectorAll("li").length).toBe(6);
    rehearse = refuse("falhou");
    fireEvent.change(screen.getByLabelText("Gatilho"), { target: { value: "weekly" } });
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(box.textContent).toContain("Conferindo…");
  });
});
