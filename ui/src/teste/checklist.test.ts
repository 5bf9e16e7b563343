import { beforeEach, describe, expect, it } from "vitest";
import { CHECKLIST_KEY, checked_count, checklist_read, checklist_write, note_set, report_text, status_toggle } from "./checklist";
import { TEST_STEPS } from "./steps";

beforeEach(() => localStorage.clear());

describe("the test checklist", () => {
  it("has sixteen steps with unique ids; step 10 opens the PARA view", () => {
    expect(TEST_STEPS).toHaveLength(16);
    expect(new Set(TEST_STEPS.map((s) => s.id)).size).toBe(16);
    expect(TEST_STEPS[9]).toMatchObject({ id: "para", to: "/projetos?para=1" });
    expect(TEST_STEPS[14].how[0]).toBe('Configurações > Notificações: clique em "Testar notificação" e confira o aviso do sistema.');
    expect(TEST_STEPS.some((s) => s.how.some((l) => l.includes("Windows")))).toBe(false);
  });

  it("toggles: ok then bug switches, bug again clears, the note stays", () => {
    let s = status_toggle({}, "quadro", "ok");
    expect(checked_count(s)).toBe(1);
    s = status_toggle(s, "quadro", "bug");
    expect(s.quadro.status).toBe("bug");
    expect(checked_count(s)).toBe(1);
    s = note_set(s, "quadro", "o cartão não mexe");
    s = status_toggle(s, "quadro", "bug");
    expect(s.quadro).toEqual({ note: "o cartão não mexe" });
    expect(checked_count(s)).toBe(0);
    s = status_toggle(s, "quadro", "bug");
    expect(s.quadro).toEqual({ status: "bug", note: "o cartão não mexe" });
    s = status_toggle(s, "quadro", "ok");
    expect(s.quadro).toEqual({ status: "ok", note: "o cartão não mexe" });
  });

  it("reads back what it wrote; unreadable storage is empty", () => {
    checklist_write({ gtd: { status: "ok" }, crm: { note: "x" } });
    expect(checklist_read()).toEqual({ gtd: { status: "ok" }, crm: { note: "x" } });
    for (const bad of ["{not json", "[1,2]", "null", '"texto"', '{"gtd":{"status":"talvez","note":3}}']) {
      localStorage.setItem(CHECKLIST_KEY, bad);
      const read = checklist_read();
      expect(Object.values(read).every((m) => m.status === undefined && m.note === undefined)).toBe(true);
    }
  });

  it("reports nothing checked as sixteen empty boxes", () => {
    const text = report_text({}, new Date(2027, 0, 3, 9, 5, 7));
    const lines = text.split("\n");
    expect(lines[0]).toBe("Teste da fase 4 · 03/01/2027, 09:05:07 · 0 de 16 passos");
    expect(lines[1]).toBe("");
    expect(lines.slice(2)).toEqual(TEST_STEPS.map((s) => `[ ] ${s.title}`));
  });

  it("reports marks and notes, a note under an ok step too", () => {
    const state = { galeria: { status: "ok" as const, note: "tinha um erro, voltou" }, quadro: { status: "bug" as const, note: "não arrasta" }, foco: { note: "" } };
    const lines = report_text(state, new Date(2027, 0, 3)).split("\n");
    expect(lines[0].endsWith("· 2 de 16 passos")).toBe(true);
    expect(lines.slice(2, 7)).toEqual([
      "[ok] Galeria de modelos",
      "    tinha um erro, voltou",
      "[ ] Configurar o projeto",
      "[PROBLEMA] Quadro, Lista e painel da tarefa",
      "    não arrasta",
    ]);
    expect(lines[7]).toBe("[ ] Foco do dia");
  });
});
