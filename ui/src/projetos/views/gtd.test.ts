import { describe, expect, it } from "vitest";
import { DONE, ids, task } from "./fixtures";
import { context_normal, gtd_contexts, gtd_group, gtd_process, waiting_text } from "./gtd";

const tasks = [
  task(1, { gtdList: "inbox" }),
  task(2, { gtdList: "next", context: "telefone", estimateMin: 5 }),
  task(3, { gtdList: "next", context: "telefone", estimateMin: 40 }),
  task(4, { gtdList: null, context: "computador", estimateMin: 15 }),
  task(5, { gtdList: "next", context: "telefone" }),
  task(6, { gtdList: "waiting", waitingFor: "Maria", waitingSince: "2025-03-02" }),
  task(7, { gtdList: "someday" }),
  task(8, { gtdList: "next", context: "rua", columnId: 3 }),
  task(9, { gtdList: "inbox", columnId: 4 }),
];

describe("lists and filters", () => {
  it.each([
    ["no filter; outside GTD counts as next", { context: null, maxMin: null }, [2, 3, 4, 5]],
    ["@telefone", { context: "telefone", maxMin: null }, [2, 3, 5]],
    ["até 15 min (no estimate does not fit)", { context: null, maxMin: 15 }, [2, 4]],
    ["@telefone and até 30 min", { context: "telefone", maxMin: 30 }, [2]],
    ["até 60 min", { context: null, maxMin: 60 }, [2, 3, 4]],
    ["a context nobody has", { context: "casa", maxMin: null }, []],
  ])("%s", (_, filter, next) => {
    const g = gtd_group(tasks, DONE, filter);
    expect(ids(g.next)).toEqual(next);
    // The filter narrows only the next actions.
    expect([ids(g.inbox), ids(g.waiting), ids(g.someday)]).toEqual([[1], [6], [7]]);
  });

  it("a task marked done here stays until the view is left", () => {
    const g = gtd_group(tasks, DONE, { context: null, maxMin: null }, new Set([8]));
    expect(ids(g.next)).toEqual([2, 3, 4, 5, 8]);
  });

  it("lists the stored contexts of open tasks once, sorted", () => {
    expect(gtd_contexts(tasks, DONE)).toEqual(["computador", "telefone"]);
  });

  it.each([
    ["@Telefone", "telefone"],
    ["  @@Casa ", "casa"],
    ["Rua", "rua"],
    ["   ", null],
  ])("context %j is stored as %j", (typed, stored) => {
    expect(context_normal(typed)).toBe(stored);
  });
});

describe("processing", () => {
  it.each([
    ["waiting asks whom and since when", "waiting", { waitingFor: " Maria ", waitingSince: "2025-03-10" }, { gtdList: "waiting", waitingFor: "Maria", waitingSince: "2025-03-10" }],
    ["next takes context and energy", "next", { context: "@Telefone", energy: 1 }, { gtdList: "next", context: "@Telefone", energy: 1 }],
    ["someday asks nothing and keeps the rest", "someday", {}, { gtdList: "someday", context: "rua", energy: 2 }],
  ] as const)("%s", (_, to, ask, expected) => {
    expect(gtd_process(task(1, { gtdList: "inbox", context: "rua", energy: 2 }), to, ask)).toMatchObject(expected);
  });

  it.each([
    ["2025-03-02", "Maria", "Aguardando Maria há 8 dias · vale cobrar"],
    ["2025-03-09", "Maria", "Aguardando Maria há 1 dia"],
    ["2025-03-10", null, "Aguardando desde hoje"],
    [null, "João", "Aguardando João"],
  ])("since %s", (since, who, text) => {
    expect(waiting_text(task(1, { waitingSince: since, waitingFor: who }), "2025-03-10")).toBe(text);
  });
});
