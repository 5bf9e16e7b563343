// Browser test of the automations screen against the real back end: a "criar tarefa" on a trigger
// without a project says in the rehearsal that it cannot run until a project is chosen in its menu;
// with one chosen (by keyboard alone) it is saved with that project and its run makes the task there.
//
//   node --test e2e/automacoes_tarefa.test.mjs     (the executable must embed the built page)
//
// With AUTOMACOES_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s = {};
const ids = {};
const today = day_shift(0);
const page = () => s.t.page;
const invoke = (cmd, args = {}) => invoke_in(page(), cmd, args);
const { until, shots } = screen_checks("AUTOMACOES_SHOTS", page);
const text_of = (loc) => loc.innerText().catch(() => "");
const rehearsal = () => page().getByRole("region", { name: "Ensaio · últimos 30 dias" });
const project_menu = () => page().getByLabel("Projeto", { exact: true });
const chosen = () => project_menu().evaluate((sel) => sel.selectedOptions[0]?.textContent ?? "");
const BLOCKED = 'Do jeito que está, não roda: a tarefa não tem projeto e este gatilho não traz um. Escolha o projeto em "criar tarefa".';

before(async () => {
  s = await screen_start("/automacoes", {
    seed: (ws) => {
      ids.project = call(ws, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
      call(ws, "project_save", { scope: "personal", name: "Tarefas internas", description: "" });
      const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
      ids.opp = call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Site novo", value: 250000, stage: "contato", chance: 20 }, today });
    },
  });
});

after(() => screen_stop(s));

describe("a task made by an automation on a trigger without a project", () => {
  test("the rehearsal says it cannot run until a project is chosen; a finished task's trigger brings its own", async () => {
    await page().getByRole("button", { name: "+ Nova automação" }).click();
    await page().getByLabel("Nome", { exact: true }).fill("Reunião marcada: tarefa");
    await page().getByLabel("Gatilho").selectOption({ label: "uma oportunidade entrar no estágio" });
    await until(async () => (await text_of(rehearsal())).includes(BLOCKED), "the rehearsal's warning");
    assert.equal(await chosen(), "(escolha)");
    const offered = await project_menu().evaluate((sel) => [...sel.querySelectorAll("optgroup")].map((g) => `${g.label}: ${[...g.children].map((o) => o.textContent).join(", ")}`));
    assert.deepEqual(offered, ["Pessoal: Site da Padaria, Tarefas internas"]);
    await rehearsal().scrollIntoViewIfNeeded();
    await shots("tarefa-sem-projeto");

    await page().getByLabel("Gatilho").selectOption({ label: "uma tarefa for concluída" });
    await until(async () => !(await text_of(rehearsal())).includes("não roda"), "no warning with the task's project");
    assert.equal(await chosen(), "do gatilho");
    await page().getByLabel("Gatilho").selectOption({ label: "uma oportunidade entrar no estágio" });
    await until(async () => (await text_of(rehearsal())).includes(BLOCKED), "the warning again");
  });

  test("by keyboard alone a project is chosen, saved with the rule, and the run makes the task in it", async () => {
    await project_menu().focus();
    await page().keyboard.press("ArrowDown");
    await until(async () => (await chosen()) === "Site da Padaria", "the project chosen by keyboard");
    await until(async () => !(await text_of(rehearsal())).includes("não roda"), "the warning gone");
    await shots("tarefa-com-projeto");
    await page().getByRole("button", { name: "Salvar e ligar" }).focus();
    await page().keyboard.press("Enter");
    await until(async () => (await text_of(page().locator("main [role=status]").first())).includes("Salva e ligada: vale daqui para frente."), "saved");
    const [saved] = await invoke("auto_list");
    assert.deepEqual(saved.actions, [{ kind: "create_task", title: "Falar com {cliente}", inDays: 0, priority: 0, projectId: ids.project }]);

    await invoke("crm_opp_move", { id: ids.opp, stage: "reuniao", ord: 1, today });
    await page().getByRole("tablist", { name: "Seções" }).getByRole("tab", { name: "O que rodou" }).click();
    await page().getByRole("button", { name: "Conferir agora" }).click();
    // The door's own runner may have found the event first.
    const row = page().locator("li[data-run]").first();
    await until(async () => (await text_of(row)).includes('tarefa "Falar com Padaria Sol"'), "the run that made the task");
    assert.ok(!(await text_of(row)).includes("não rodou"));
    const board = await invoke("board_get", { projectId: ids.project });
    assert.deepEqual(
      board.tasks.map((t) => t.title),
      ["Falar com Padaria Sol"],
    );
    assert.deepEqual(s.t.errors, []);
  });
});
