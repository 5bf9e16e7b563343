import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { PageStore, store_patch } from "../../store/page_store";
import { type FakeBridge, answer, bridge_install, bridge_remove } from "../../testing/fake_bridge";
import type { Project } from "../../projetos/task";
import { ChatActionCard } from "./ChatActionCard";
import type { ChatAction, ChatContext } from "./parse";
import { CHAT_LOG_SETTING, LOG_KEY } from "./run";

let bridge: FakeBridge;
afterEach(() => {
  cleanup();
  bridge_remove();
});
beforeEach(() => {
  localStorage.clear();
  store_patch({ settings: {} });
  bridge = bridge_install({ setting_set: answer(null) });
});

// The day's log lives in the encrypted database as a setting, mirrored in the page store; the web
// view's storage never holds it.
const logged = () => (PageStore.get().settings[CHAT_LOG_SETTING] ?? null) as Array<{ text: string }> | null;
const log_saves = () => bridge.calls.filter((c) => c.cmd === "setting_set" && c.args.key === CHAT_LOG_SETTING);

const TODAY = new Date().toISOString().slice(0, 10);
const board = { columns: [{ id: 10, name: "A fazer", color: null, wip: null, done: false }], tasks: [] };

function mount(actions: ChatAction[], fail: string | null = null) {
  const calls: string[] = [];
  const ctx: ChatContext = {
    projects: [{ id: 1, name: "Site", scope: "personal", methods: [], archived: false } as unknown as Project],
    companies: [],
    today: TODAY,
    boards: new Map(),
    call: async (name) => {
      calls.push(name);
      if (name === "board_get") return board;
      if (fail !== null && name === fail) throw new Error(`banco indisponível: ${fail}`);
      return calls.length;
    },
  };
  const out = { done: [] as string[], cancelled: 0, asked: 0 };
  render(
    <ChatActionCard
      actions={actions}
      ctx={ctx}
      onDone={(m) => out.done.push(m)}
      onCancel={() => out.cancelled++}
      onAsk={() => out.asked++}
    />,
  );
  return { calls, out };
}

const task = (title: string): ChatAction => ({ kind: "task", projectId: 1, title, date: "", time: "", tags: [], priority: 0 });
const hours: ChatAction = { kind: "hours", projectId: 1, minutes: 120, day: TODAY, title: "Site" };

describe("ChatActionCard", () => {
  it("the edited title is what is created, and the run is logged", async () => {
    const { out, calls } = mount([task("Comprar café")]);
    fireEvent.change(screen.getByLabelText("Título"), { target: { value: "Comprar pão" } });
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    await waitFor(() => expect(out.done).toEqual(["Feito: Tarefa: Comprar pão."]));
    expect(calls).toEqual(["board_get", "task_save"]);
    expect(logged()?.[0].text).toBe("Tarefa: Comprar pão");
    expect((log_saves().at(-1)?.args.value as Array<{ text: string }>)[0].text).toBe("Tarefa: Comprar pão");
    expect(localStorage.getItem(LOG_KEY)).toBeNull();
  });

  it("a failure shows its message and logs nothing", async () => {
    const { out } = mount([hours], "hours_save");
    fireEvent.click(screen.getByRole("button", { name: "Criar" }));
    expect((await screen.findByRole("alert")).textContent).toBe("banco indisponível: hours_save");
    expect(out.done).toEqual([]);
    expect(logged()).toBeNull();
    expect(log_saves()).toHaveLength(0);
  });

  it("several: unticking all disables the button; the first failure stops, earlier ones stay logged", async () => {
    const { out, calls } = mount([task("A"), hours, task("B")], "hours_save");
    const boxes = screen.getAllByRole("checkbox");
    for (const b of boxes) fireEvent.click(b);
    expect((screen.getByRole("button", { name: "Fazer as 0 marcadas" }) as HTMLButtonElement).disabled).toBe(true);
    for (const b of boxes) fireEvent.click(b);
    fireEvent.click(screen.getByRole("button", { name: "Fazer as 3 marcadas" }));
    await screen.findByRole("alert");
    expect(calls).toEqual(["board_get", "task_save", "hours_save"]);
    expect(logged()).toHaveLength(1);
    expect(localStorage.getItem(LOG_KEY)).toBeNull();
    expect(out.done).toEqual([]);
  });

  it("Escape and Cancelar cancel; asking instead is offered", () => {
    const { out } = mount([task("A")]);
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Cancelar" }));
    fireEvent.click(screen.getByRole("button", { name: "Perguntar ao Chat em vez disso" }));
    expect(out).toMatchObject({ cancelled: 2, asked: 1 });
  });
});
