import { describe, expect, it } from "vitest";
import { type Task, checklist_progress, task_apply, task_blank, task_edit_of } from "./task";

const MEMBERS = [
  "id", "projectId", "columnId", "title", "notes", "priority", "due", "estimateMin", "labels", "checklist", "notePath",
  "ord", "doneAt", "createdAt", "quadrant", "focusDay", "focusSlot", "spentMin", "schedStart", "schedMin", "milestone",
  "gtdList", "context", "energy", "waitingFor", "waitingSince", "points", "sprintId", "krId", "scopeId", "prio",
];

describe("task_blank", () => {
  it("has the 31 members in the back end's order, at their empty values", () => {
    const t = task_blank(7, 3, "Ligar");
    expect(Object.keys(t)).toEqual(MEMBERS);
    expect(t).toMatchObject({ id: null, projectId: 7, columnId: 3, title: "Ligar", notes: "", priority: 0, labels: [], checklist: [], milestone: false, spentMin: 0 });
  });
});

describe("the full-record rule", () => {
  const read: Task = {
    ...task_blank(1, 2, "Escrever"),
    id: 9,
    notes: "antes",
    labels: ["cliente"],
    checklist: [{ done: true, text: "rascunho" }],
    focusDay: "2026-12-27",
    focusSlot: 1,
    quadrant: 2,
    gtdList: "next",
    spentMin: 30,
    ord: 4.5,
  };

  it("changing only the notes keeps column, labels, checklist and focus place", () => {
    const opened = task_edit_of(read);
    const out = task_apply(read, opened, { ...opened, notes: "depois" });
    expect(out).toEqual({ ...read, notes: "depois" });
  });

  it("takes unchanged members from the board as read last, not from when the panel opened", () => {
    const opened = task_edit_of(read);
    const moved = { ...read, columnId: 3, spentMin: 55, labels: ["outra"] };
    const out = task_apply(moved, opened, { ...opened, title: "Novo título" });
    expect(out).toMatchObject({ columnId: 3, spentMin: 55, labels: ["outra"], title: "Novo título", focusSlot: 1 });
  });

  it("a changed column, checklist or due goes from the draft", () => {
    const opened = task_edit_of(read);
    const draft = { ...opened, columnId: 5, due: "2027-01-02", checklist: [...opened.checklist, { text: "b", done: false }] };
    const out = task_apply(read, opened, draft);
    expect(out.columnId).toBe(5);
    expect(out.due).toBe("2027-01-02");
    expect(out.checklist).toHaveLength(2);
    expect(Object.keys(out)).toEqual(MEMBERS);
  });

  it("the methods' members edited in the panel go from the draft; a quadrant moved elsewhere meanwhile stays", () => {
    const opened = task_edit_of(read);
    const latest = { ...read, quadrant: 4 };
    const out = task_apply(latest, opened, { ...opened, gtdList: "waiting", waitingFor: "Maria", prio: '{"moscow":"must"}' });
    expect(out).toMatchObject({ gtdList: "waiting", waitingFor: "Maria", prio: '{"moscow":"must"}', quadrant: 4, focusDay: "2026-12-27", focusSlot: 1 });
  });
});

describe("checklist progress", () => {
  it.each([
    [[], 0, 0],
    [[{ text: "a", done: true }, { text: "b", done: false }], 1, 2],
    [["solto", { done: true }, null, 3], 1, 4],
  ])("%j", (list, done, total) => {
    expect(checklist_progress(list)).toEqual({ done, total });
  });
});
