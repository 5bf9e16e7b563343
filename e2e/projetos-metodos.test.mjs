// Browser tests of the projects screen's task-level views against the real back end: the day's
// focus list by rule, the Eisenhower matrix with its tray, the GTD lists and the prioritisation.
//
//   node --test e2e/projetos-metodos.test.mjs     (the executable must embed the built page)
//
// With PROJETOS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, mouse_drag, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;

/** A local day as the page writes it, `back` days before today. */
const day = (back = 0) => day_shift(-back);
const TODAY = day();

let project;
let other;
const ids = {};

function seed(ws) {
  const setup = { methods: ["kanban", "foco", "eisenhower", "gtd", "priorizacao"], focusRule: "mit3", reviewDay: 1 };
  const pid = call(ws, "project_save", { scope: "personal", name: "Site da Padaria", description: "", setup });
  const oid = call(ws, "project_save", { scope: "personal", name: "Outro", description: "" });
  project = call(ws, "projects_list").find((p) => p.id === pid);
  other = call(ws, "projects_list").find((p) => p.id === oid);
  const cols = call(ws, "board_get", { projectId: pid }).columns;
  const save = (projectId, task) => call(ws, "task_save", { task: { projectId, columnId: cols[0].id, ...task } });
  ids.A = save(pid, { title: "Revisar cardápio", focusDay: TODAY, focusSlot: 0 });
  ids.B = save(pid, { title: "Fotos dos pães", estimateMin: 90 });
  ids.C = save(pid, { title: "Textos da home" });
  ids.D = save(pid, { title: "Domínio e hospedagem" });
  ids.done = save(pid, { title: "Briefing antigo", columnId: cols[2].id, quadrant: 1, gtdList: "next" });
  ids.X = call(ws, "task_save", { task: { projectId: oid, title: "Tarefa de outro projeto", focusDay: TODAY, focusSlot: 0 } });
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start(() => `/projetos?p=${project.id}`, { seed }));
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const task_of = async (id, projectId = project.id) => (await invoke("board_get", { projectId })).tasks.find((x) => x.id === id);
const project_now = async () => (await invoke("projects_list")).find((p) => p.id === project.id);
const open_tab = async (name) => {
  await t.page.goto(door.at(`/projetos?p=${project.id}`));
  await t.page.reload();
  await t.page.getByRole("tab", { name, exact: true }).click();
};
const region = (name) => t.page.getByRole("region", { name, exact: true });
const places = () => t.page.locator("[data-slot]");

const { until, shots } = screen_checks("PROJETOS_SHOTS", () => t.page);

describe("the task-level views of a project", () => {
  test("the tabs follow the switched-on methods", async () => {
    await t.page.getByRole("heading", { name: "Site da Padaria", level: 1 }).waitFor();
    assert.deepEqual(await t.page.getByRole("tab").allTextContents(), ["Quadro", "Foco do dia", "Eisenhower", "GTD", "Priorização", "Resumo"]);
  });

  test("Foco do dia with mit3: three places; a task put in a held place sends the holder back", async () => {
    await open_tab("Foco do dia");
    await until(async () => (await places().count()) === 3, "three places");
    await t.page.locator('[data-slot="0"]').getByText("Revisar cardápio").waitFor();
    const candidates = region("Candidatas");
    assert.equal(await candidates.getByText("Briefing antigo").count(), 0, "a done task is never a candidate");
    assert.equal(await candidates.getByText("Tarefa de outro projeto").count(), 0);
    await shots("foco-mit3");

    await candidates.getByLabel("Lugar para Fotos dos pães").selectOption({ value: "0" });
    await until(async () => (await task_of(ids.B)).focusSlot === 0, "B in place 1");
    const a = await task_of(ids.A);
    assert.equal(a.focusDay, null);
    assert.equal(a.focusSlot, null);
    const x = await task_of(ids.X, other.id);
    assert.deepEqual([x.focusDay, x.focusSlot], [TODAY, 0], "another project's place is kept");
    await candidates.getByText("Revisar cardápio").waitFor();

    // "Pôr no foco" takes the first free place.
    await candidates.locator(`[data-candidate="${ids.C}"]`).getByRole("button", { name: "Pôr no foco" }).click();
    await until(async () => (await task_of(ids.C)).focusSlot === 1, "C in place 2");
  });

  test("minutes, done and taking out on the focus list", async () => {
    const c = t.page.locator('[data-slot="1"]');
    await c.getByLabel("Minutos em Textos da home").fill("25");
    await c.getByRole("button", { name: "Adicionar minutos a Textos da home" }).click();
    await until(async () => (await task_of(ids.C)).spentMin === 25, "25 minutes logged");
    await c.getByText("25 min", { exact: true }).waitFor();

    await t.page.getByLabel("Feita: Fotos dos pães").click();
    const board = await invoke("board_get", { projectId: project.id });
    await until(async () => (await task_of(ids.B)).columnId === board.columns[2].id, "B in the done column");
    assert.ok((await task_of(ids.B)).doneAt);
    // It keeps its place, struck.
    await t.page.locator('[data-slot="0"] .line-through').getByText("Fotos dos pães").waitFor();

    await t.page.getByRole("button", { name: "Tirar Textos da home do foco" }).click();
    await until(async () => (await task_of(ids.C)).focusDay === null, "C taken out");
    assert.equal((await task_of(ids.C)).focusSlot, null);
    // Exact: while the focus still holds it, the other candidates' place menus name it too.
    await region("Candidatas").getByText("Textos da home", { exact: true }).waitFor();
  });

  test("switching the rule: 1-3-5 gives 1 + 3 + 5 places, Ivy Lee six with one current", async () => {
    await t.page.getByLabel("Regra do foco").selectOption({ value: "135" });
    await until(async () => (await project_now()).focusRule === "135", "rule 135 stored");
    await until(async () => (await places().count()) === 9, "nine places");
    for (const h of ["1 grande", "3 médias", "5 pequenas"]) await t.page.getByRole("heading", { name: h }).waitFor();
    assert.equal((await project_now()).reviewDay, 1, "the review day stays");
    assert.deepEqual((await project_now()).methods, project.methods);
    await t.page.getByRole("button", { name: "Entendi, esconder" }).click();
    await shots("foco-135");

    await t.page.getByLabel("Regra do foco").selectOption({ value: "ivy" });
    await until(async () => (await project_now()).focusRule === "ivy", "rule ivy stored");
    await until(async () => (await places().count()) === 6, "six places");
    assert.equal((await project_now()).reviewDay, 1);
    // B in place 1 is done, so nothing is current until an unfinished task is placed.
    assert.equal(await t.page.locator("[data-current]").count(), 0);
    await region("Candidatas").getByLabel("Lugar para Domínio e hospedagem").selectOption({ value: "3" });
    await until(async () => (await t.page.locator('[data-current][data-slot="3"]').count()) === 1, "place 4 current");
    await region("Candidatas").getByLabel("Lugar para Textos da home").selectOption({ value: "1" });
    await until(async () => (await t.page.locator('[data-current][data-slot="1"]').count()) === 1, "place 2 current");
    assert.equal(await t.page.locator("[data-current]").count(), 1, "only one current place");
    await shots("foco-ivy");
  });

  test("Eisenhower: dragging from the tray to Agendar stores 2; a drop outside the matrix stores null", async () => {
    await open_tab("Eisenhower");
    const tray = region("Sem quadrante");
    await tray.getByText("Domínio e hospedagem").waitFor();
    assert.equal(await t.page.getByText("Briefing antigo").count(), 0, "done tasks are left out");
    for (const q of ["Fazer", "Agendar", "Delegar", "Eliminar"]) await region(q).waitFor();
    await mouse_drag(t.page, t.page.locator(`[data-task="${ids.D}"]`), region("Agendar"));
    await until(async () => (await task_of(ids.D)).quadrant === 2, "quadrant 2");
    await region("Agendar").getByText("Domínio e hospedagem").waitFor();
    await mouse_drag(t.page, t.page.locator(`[data-task="${ids.A}"]`), region("Fazer"));
    await until(async () => (await task_of(ids.A)).quadrant === 1, "quadrant 1");
    await shots("eisenhower");

    await mouse_drag(t.page, t.page.locator(`[data-task="${ids.D}"]`), t.page.getByRole("heading", { name: "Site da Padaria", level: 1 }));
    await until(async () => (await task_of(ids.D)).quadrant === null, "back to no quadrant");
    await tray.getByText("Domínio e hospedagem").waitFor();
  });

  test("the task panel edits the quadrant of a project that uses the matrix", async () => {
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    // A click that lands while the matrix is still redrawn after the last drop opens nothing: the
    // title is clicked again until the panel is open.
    await until(async () => {
      if ((await panel.count()) > 0) return true;
      await region("Fazer").getByText("Revisar cardápio").click();
      await panel.waitFor({ timeout: 3_000 }).catch(() => {});
      return (await panel.count()) > 0;
    }, "the task panel");
    await panel.getByLabel("Quadrante").selectOption({ value: "3" });
    await panel.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await task_of(ids.A)).quadrant === 3, "quadrant 3 from the panel");
    await region("Delegar").getByText("Revisar cardápio").waitFor();
    for (const f of ["Lista do GTD", "Contexto", "Energia", "Aguardando quem", "Aguardando desde", "MoSCoW"]) await panel.getByLabel(f).first().waitFor();
    await panel.getByLabel("Quadrante").scrollIntoViewIfNeeded();
    await shots("panel");
    await panel.getByRole("button", { name: "Fechar tarefa" }).click();
  });

  test("GTD: capture, process into Aguardando and Próximas ações, filters, done and undone", async () => {
    ids.E = await invoke("task_save", { task: { projectId: project.id, title: "Ligar para o eletricista", gtdList: "inbox", estimateMin: 5 } });
    ids.F = await invoke("task_save", { task: { projectId: project.id, title: "Orçamento da reforma", gtdList: "waiting", waitingFor: "Pedreiro", waitingSince: day(8) } });
    await open_tab("GTD");
    const inbox = region("Caixa de entrada");
    const next = region("Próximas ações");
    const waiting = region("Aguardando");
    await inbox.getByText("Ligar para o eletricista").waitFor();
    await waiting.getByText("Aguardando Pedreiro há 8 dias · vale cobrar").waitFor();
    // No GTD list counts as a next action; done tasks never show.
    await next.getByText("Domínio e hospedagem").waitFor();
    assert.equal(await t.page.getByText("Briefing antigo").count(), 0);

    await inbox.getByRole("button", { name: "Capturar" }).click();
    await inbox.getByLabel("Título do novo item").fill("Pedir fotos ao cliente");
    await inbox.getByRole("button", { name: "Adicionar" }).click();
    let captured;
    await until(async () => {
      captured = (await invoke("board_get", { projectId: project.id })).tasks.find((x) => x.title === "Pedir fotos ao cliente");
      return captured?.gtdList === "inbox";
    }, "captured into the inbox");
    await shots("gtd");

    const item = inbox.locator(`[data-task="${captured.id}"]`);
    await item.getByRole("button", { name: "Processar" }).click();
    await item.getByRole("button", { name: "Aguardando", exact: true }).click();
    assert.equal(await item.getByLabel("Desde").inputValue(), TODAY);
    await item.getByLabel("Aguardando quem").fill("Maria");
    await item.getByRole("button", { name: "Mover para Aguardando" }).click();
    await until(async () => (await task_of(captured.id)).gtdList === "waiting", "in Aguardando");
    const w = await task_of(captured.id);
    assert.deepEqual([w.waitingFor, w.waitingSince], ["Maria", TODAY]);
    await waiting.getByText("Aguardando Maria desde hoje").waitFor();

    const e = inbox.locator(`[data-task="${ids.E}"]`);
    await e.getByRole("button", { name: "Processar" }).click();
    await e.getByRole("button", { name: "Próximas ações", exact: true }).click();
    await e.getByLabel("Contexto da ação").fill("@Telefone");
    await e.getByLabel("Energia").selectOption({ value: "1" });
    await e.getByRole("button", { name: "Mover para Próximas ações" }).click();
    await until(async () => (await task_of(ids.E)).gtdList === "next", "in Próximas ações");
    const n = await task_of(ids.E);
    assert.deepEqual([n.context, n.energy], ["telefone", 1]);

    await next.getByLabel("Contexto", { exact: true }).selectOption({ label: "@telefone" });
    await next.getByText("Ligar para o eletricista").waitFor();
    await until(async () => (await next.getByText("Domínio e hospedagem").count()) === 0, "other contexts filtered out");
    await next.getByLabel("Contexto", { exact: true }).selectOption({ label: "Todos os contextos" });
    await next.getByText("Domínio e hospedagem").waitFor();
    await next.getByLabel("Tempo").selectOption({ label: "até 15 min" });
    await until(async () => (await next.getByText("Domínio e hospedagem").count()) === 0, "no estimate does not fit 15 min");
    await next.getByText("Ligar para o eletricista").waitFor();
    await shots("gtd-filtered");

    const board = await invoke("board_get", { projectId: project.id });
    await next.getByLabel("Feita: Ligar para o eletricista").click();
    await until(async () => (await task_of(ids.E)).columnId === board.columns[2].id, "done");
    // The box is drawn from the screen's own copy of the board: clicked before that copy reads the
    // move, it would ask for "done" again.
    await until(() => next.getByLabel("Feita: Ligar para o eletricista").isChecked(), "shown done");
    await next.getByLabel("Feita: Ligar para o eletricista").click();
    await until(async () => (await task_of(ids.E)).columnId === board.columns[0].id, "undone");
    assert.equal((await task_of(ids.E)).doneAt, null);
  });

  test("Priorização: RICE scores and order, ICE, MoSCoW, and the method survives a reload", async () => {
    ids.P = await invoke("task_save", { task: { projectId: project.id, title: "Cardápio online", prio: JSON.stringify({ rice: { r: 50, i: 1, c: 80, e: 1 }, moscow: "could" }) } });
    await open_tab("Priorização");
    await t.page.getByRole("radio", { name: "RICE", checked: true }).waitFor();
    const row = (id) => t.page.locator(`tr[data-task="${id}"]`);
    await row(ids.P).locator("[data-score]").getByText("40").waitFor();

    const c = "Textos da home";
    for (const [label, v] of [["Alcance (pessoas/mês)", "100"], ["Impacto (0,25–3)", "2"], ["Confiança (%)", "80"], ["Esforço (semanas)", "2"]]) {
      await row(ids.C).getByLabel(`${label}: ${c}`).fill(v);
      await row(ids.C).getByLabel(`${label}: ${c}`).press("Enter");
    }
    await row(ids.C).locator("[data-score]").getByText("80").waitFor();
    const order = () => t.page.locator("tbody tr").evaluateAll((rows) => rows.map((r) => Number(r.getAttribute("data-task"))));
    await until(async () => (await order())[0] === ids.C && (await order())[1] === ids.P, "80 above 40");
    await until(async () => JSON.parse((await task_of(ids.C)).prio ?? "{}").rice?.e === 2, "RICE stored");
    assert.deepEqual(JSON.parse((await task_of(ids.C)).prio), { rice: { r: 100, i: 2, c: 80, e: 2 } });
    await shots("prio-rice");

    await row(ids.C).getByLabel(`Alcance (pessoas/mês): ${c}`).fill("10");
    await row(ids.C).getByLabel(`Alcance (pessoas/mês): ${c}`).press("Enter");
    await until(async () => (await order())[0] === ids.P && (await order())[1] === ids.C, "lowered below 40");

    await t.page.getByRole("radio", { name: "ICE", exact: true }).click();
    for (const [label, v] of [["Impacto (1–10)", "8"], ["Confiança (1–10)", "7"], ["Facilidade (1–10)", "5"]]) {
      await row(ids.C).getByLabel(`${label}: ${c}`).fill(v);
      await row(ids.C).getByLabel(`${label}: ${c}`).press("Tab");
    }
    await row(ids.C).locator("[data-score]").getByText("280").waitFor();
    await until(async () => JSON.parse((await task_of(ids.C)).prio ?? "{}").ice?.e === 5, "ICE stored");
    assert.deepEqual(JSON.parse((await task_of(ids.C)).prio), { rice: { r: 10, i: 2, c: 80, e: 2 }, ice: { i: 8, c: 7, e: 5 } });

    await t.page.reload();
    await t.page.getByRole("tab", { name: "Priorização" }).click();
    await t.page.getByRole("radio", { name: "ICE", exact: true, checked: true }).waitFor();
    assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.prio.mode")), "ice");

    await t.page.getByRole("radio", { name: "MoSCoW" }).click();
    await region("Could (desejável)").getByText("Cardápio online").waitFor();
    await t.page.getByLabel(`MoSCoW: ${c}`).selectOption({ value: "must" });
    await region("Must (obrigatório)").getByText(c).waitFor();
    await until(async () => JSON.parse((await task_of(ids.C)).prio ?? "{}").moscow === "must", "MoSCoW stored");
    assert.equal(JSON.parse((await task_of(ids.C)).prio).ice.i, 8, "the other methods are kept");
    await shots("prio-moscow");
    assert.deepEqual(t.errors, []);
  });
});
