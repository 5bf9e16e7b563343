// Browser tests of the planning views of a project against the real back end: the sprint with its
// chart and closing, the backlog, objectives and key results, the reports, the hill and the schedule.
//
//   node --test e2e/planejamento.test.mjs     (the executable must embed the built page)
//
// With PLANEJAMENTO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, eventually, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let app;
let cols;
let today;

function seed(ws) {
  const id = call(ws, "project_save", {
    scope: "personal",
    name: "App de agendamento",
    description: "",
    setup: { methods: ["kanban", "lista", "scrum", "okr", "shapeup", "cronograma"] },
  });
  app = call(ws, "projects_list").find((p) => p.id === id);
  cols = call(ws, "board_get", { projectId: id }).columns;
}

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/projetos", { seed }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.at("/")).origin });
  today = await t.page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const board = () => invoke("board_get", { projectId: app.id });
const day_add = (day, n) => new Date(Date.parse(`${day}T12:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
const go = async (tab) => {
  await t.page.goto(door.at(`/projetos?p=${app.id}`));
  await t.page.reload();
  await t.page.getByRole("tab", { name: tab, exact: true }).click();
};
const new_task = (fields) => invoke("task_save", { task: { projectId: app.id, columnId: cols[0].id, ...fields } });
const dialog = (name) => t.page.getByRole("dialog", { name });

const { until, shots } = screen_checks("PLANEJAMENTO_SHOTS", () => t.page);

const ids = {};

describe("the planning views", () => {
  test("the tabs follow the project's methods", async () => {
    await go("Quadro");
    assert.deepEqual(await t.page.getByRole("tab").allTextContents(), ["Quadro", "Lista", "Sprint", "Backlog", "OKR", "Morro", "Cronograma", "Resumo"]);
  });

  test("Sprint: a new sprint, its chart 8, 5, 5, 5, 5 and the refusal of a second one", async () => {
    await go("Sprint");
    await t.page.getByText("Nenhuma sprint em andamento").waitFor();
    await t.page.getByRole("button", { name: "Nova sprint" }).click();
    let d = dialog("Nova sprint");
    await d.getByLabel("Nome").fill("Sprint 1");
    await d.getByLabel("Meta da sprint").fill("Cliente marca horário sozinho");
    await d.getByLabel("Primeiro dia").fill(day_add(today, -1));
    await d.getByLabel("Último dia").fill(day_add(today, 3));
    await d.getByRole("button", { name: "Salvar sprint" }).click();
    await d.waitFor({ state: "detached" });
    const [s1] = await invoke("sprints_list", { projectId: app.id });
    assert.deepEqual([s1.name, s1.startDay, s1.endDay, s1.closedAt], ["Sprint 1", day_add(today, -1), day_add(today, 3), null]);
    ids.s1 = s1.id;

    const o = await invoke("objective_save", { projectId: app.id, id: null, title: "Crescer" });
    ids.vendas = await invoke("kr_save", { kr: { id: null, objectiveId: o, title: "Vendas", target: 10 } });
    ids.A = await new_task({ title: "A", points: 3, sprintId: s1.id, krId: ids.vendas });
    ids.B = await new_task({ title: "B", sprintId: s1.id });
    ids.C = await new_task({ title: "C", points: 5, sprintId: s1.id, krId: ids.vendas });
    for (const [id, ord] of [
      [ids.A, 1],
      [ids.B, 2],
    ])
      await invoke("task_move", { id, columnId: cols[2].id, ord });
    await go("Sprint");
    const chart = t.page.getByRole("img", { name: "Gráfico de pontos restantes por dia" });
    await chart.waitFor();
    assert.equal(await chart.getAttribute("data-burndown"), "8,5,5,5,5");
    await t.page.getByText("3 de 8 (38%)").waitFor();
    await t.page.getByRole("group", { name: "Na sprint: Feito" }).getByText("A", { exact: true }).waitFor();
    await shots("sprint");

    await t.page.getByRole("button", { name: "Nova sprint" }).click();
    d = dialog("Nova sprint");
    await d.getByRole("button", { name: "Salvar sprint" }).click();
    await d.getByText("encerre a sprint atual antes de começar outra").waitFor();
    await d.getByRole("button", { name: "Cancelar" }).click();
    assert.equal((await invoke("sprints_list", { projectId: app.id })).length, 1);
  });

  test("Sprint: closing stores the report and the retrospective; a closed sprint cannot be undone", async () => {
    await t.page.getByRole("button", { name: "Encerrar sprint" }).click();
    const d = dialog("Encerrar Sprint 1");
    await d.getByLabel("O que foi bem").fill("Tarefas pequenas");
    await d.getByLabel("O que melhorar").fill("Revisão parada");
    await d.getByLabel("Uma ação para a próxima sprint").fill("Limite de 2 em Revisão");
    await d.getByLabel("Meta atingida em parte").check();
    await shots("sprint-close");
    await d.getByRole("button", { name: "Encerrar sprint" }).click();
    await t.page.getByText("Sprint “Sprint 1” encerrada. 1 tarefa voltou ao backlog.").waitFor();
    const [s1] = await invoke("sprints_list", { projectId: app.id });
    assert.equal(s1.closedAt, today);
    assert.equal(s1.outcome, "partial");
    assert.deepEqual(JSON.parse(s1.report), { delivered: ["A", "B"], done: 3, krs: ["Vendas"], planned: 8, returned: ["C"] });
    assert.deepEqual(JSON.parse(s1.retro), { bom: "Tarefas pequenas", melhorar: "Revisão parada", acao: "Limite de 2 em Revisão" });
    const card = t.page.getByRole("region", { name: "Sprints encerradas" });
    await card.getByText("3 de 8 pontos").waitFor();
    await card.getByText("Limite de 2 em Revisão").waitFor();
    await card.getByText("Meta atingida em parte").waitFor();
    await t.page.getByText("Nenhuma sprint em andamento").waitFor();
    await shots("sprint-closed");
    await card.getByRole("button", { name: "Desfazer Sprint 1" }).click();
    await t.page.getByText("só dá para desfazer uma sprint que ainda não foi encerrada").waitFor();
    assert.equal((await board()).tasks.find((x) => x.id === ids.C).sprintId, null);
  });

  test("Backlog: C is back; points are checked and saved; a task goes into the open sprint", async () => {
    await go("Backlog");
    const row = t.page.locator(`[data-backlog="${ids.C}"]`);
    await row.waitFor();
    assert.equal(await t.page.locator(`[data-backlog="${ids.A}"]`).count(), 0);
    const points = row.getByLabel("Pontos de C");
    assert.equal(await points.inputValue(), "5");
    await points.fill("101");
    await points.press("Enter");
    await t.page.getByText("pontos entre 0 e 100").waitFor();
    await points.fill("8");
    await points.press("Enter");
    await until(async () => (await board()).tasks.find((x) => x.id === ids.C).points === 8, "points saved");
    assert.equal(await row.getByRole("button", { name: "Mandar C para a sprint" }).isDisabled(), true);
    ids.s2 = await invoke("sprint_save", { sprint: { projectId: app.id, name: "Sprint 2", startDay: today, endDay: day_add(today, 13) } });
    await go("Backlog");
    await shots("backlog");
    await t.page.getByRole("button", { name: "Mandar C para a sprint" }).click();
    await t.page.getByText("“C” foi para Sprint 2.").waitFor();
    const c = (await board()).tasks.find((x) => x.id === ids.C);
    assert.deepEqual([c.sprintId, c.points, c.krId], [ids.s2, 8, ids.vendas]);
    await until(async () => (await t.page.locator(`[data-backlog="${ids.C}"]`).count()) === 0, "C left the backlog");
  });

  test("the task panel plans points, sprint, key result and scope", async () => {
    const d = await new_task({ title: "D" });
    await go("Quadro");
    await t.page.locator(`[data-task="${d}"]`).getByRole("button", { name: "D", exact: true }).click();
    const panel = t.page.getByRole("complementary", { name: "Tarefa" });
    await panel.getByLabel("Pontos").fill("2");
    await panel.getByLabel("Sprint").selectOption(String(ids.s2));
    await panel.getByLabel("Resultado-chave").selectOption(String(ids.vendas));
    await panel.getByRole("button", { name: "Salvar" }).click();
    await panel.getByText("Salvo.").waitFor();
    await panel.getByRole("region", { name: "Cronograma" }).getByLabel("Início planejado").waitFor();
    await shots("panel-plan");
    const x = (await board()).tasks.find((y) => y.id === d);
    assert.deepEqual([x.points, x.sprintId, x.krId, x.scopeId], [2, ids.s2, ids.vendas, null]);
    await panel.getByRole("button", { name: "Fechar tarefa" }).click();
  });

  test("OKR: progress that goes down, the refused target, a check-in, rename and delete", async () => {
    await go("OKR");
    await t.page.getByLabel("Novo objetivo").fill("Ninguém falta");
    await t.page.getByRole("button", { name: "Adicionar objetivo" }).click();
    const card = t.page.getByRole("region", { name: "Ninguém falta" });
    await card.getByRole("button", { name: "Resultado-chave" }).click();
    let d = dialog("Novo resultado-chave");
    await d.getByLabel("Resultado-chave").fill("Faltas caem");
    await d.getByLabel("Ponto de partida").fill("18");
    await d.getByLabel("Meta").fill("18");
    await d.getByLabel("Atual").fill("13");
    await d.getByLabel("Unidade").fill("%");
    await d.getByRole("button", { name: "Salvar resultado-chave" }).click();
    await d.getByText("a meta precisa ser diferente do ponto de partida").waitFor();
    await d.getByLabel("Meta").fill("8");
    await d.getByRole("button", { name: "Salvar resultado-chave" }).click();
    await d.waitFor({ state: "detached" });
    const kr = card.locator("[data-kr]");
    await until(async () => (await kr.locator("[data-pct]").textContent()) === "50 %", "50 %");
    await kr.getByText("18% → 8% · agora 13% · confiança média").waitFor();
    await kr.getByLabel("Valor atual de Faltas caem").fill("10");
    await kr.getByLabel("Confiança em Faltas caem").selectOption("3");
    await kr.getByRole("button", { name: "Registrar" }).click();
    await until(async () => (await card.locator("[data-kr] [data-pct]").textContent()) === "80 %", "80 % after the check-in");
    const stored = (await invoke("okr_list", { projectId: app.id })).find((o) => o.title === "Ninguém falta").krs[0];
    assert.deepEqual([stored.current, stored.confidence, stored.unit], [10, 3, "%"]);
    await shots("okr");

    await card.getByRole("button", { name: "Renomear Ninguém falta" }).click();
    await card.getByLabel("Título do objetivo").fill("  ");
    await card.getByRole("button", { name: "Salvar" }).click();
    await card.getByText("escreva o objetivo").waitFor();
    await card.getByLabel("Título do objetivo").fill("Menos faltas");
    await card.getByRole("button", { name: "Salvar" }).click();
    const renamed = t.page.getByRole("region", { name: "Menos faltas" });
    await renamed.waitFor();
    await renamed.getByRole("button", { name: "Excluir Faltas caem" }).click();
    await renamed.getByText("Nenhum resultado-chave ainda.").waitFor();
    await renamed.getByRole("button", { name: "Excluir Menos faltas" }).click();
    await renamed.waitFor({ state: "detached" });
    assert.deepEqual(
      (await invoke("okr_list", { projectId: app.id })).map((o) => o.title),
      ["Crescer"],
    );
  });

  test("Morro: a cycle, the refusal of a second, scopes dragged to the top, rename, delete and closing", async () => {
    await go("Morro");
    await t.page.getByRole("button", { name: "Novo ciclo" }).click();
    let d = dialog("Novo ciclo");
    await d.getByLabel("Aposta").fill("Painel de vendas");
    await d.getByLabel("Apetite (semanas)").fill("13");
    await d.getByRole("button", { name: "Salvar ciclo" }).click();
    await d.getByText("início ou apetite inválido").waitFor();
    await d.getByLabel("Apetite (semanas)").fill("6");
    await d.getByRole("button", { name: "Salvar ciclo" }).click();
    await d.waitFor({ state: "detached" });
    const [cycle] = await invoke("cycles_list", { projectId: app.id });
    assert.deepEqual([cycle.name, cycle.bet, cycle.appetiteWeeks, cycle.startDay], ["Ciclo 1", "Painel de vendas", 6, today]);
    await t.page.getByRole("button", { name: "Novo ciclo" }).click();
    d = dialog("Novo ciclo");
    await d.getByRole("button", { name: "Salvar ciclo" }).click();
    await d.getByText("encerre o ciclo atual antes de começar outro").waitFor();
    await d.getByRole("button", { name: "Cancelar" }).click();

    for (const title of ["Importar planilhas", "Gráfico por vendedor"]) {
      await t.page.getByLabel("Nova frente").fill(title);
      await t.page.getByRole("button", { name: "Adicionar frente" }).click();
      await t.page.getByRole("slider", { name: title }).waitFor();
    }
    const [s1, s2] = await invoke("scopes_list", { cycleId: cycle.id });
    const old = day_add(today, -7);
    await invoke("scope_move", { id: s2.id, hill: 40, day: old });
    await invoke("task_save", { task: { ...(await board()).tasks.find((x) => x.id === ids.B), scopeId: s1.id } });
    await go("Morro");
    await t.page.locator(`[data-scope-row="${s2.id}"]`).getByText("parada há 7 dias").waitFor();
    await t.page.locator(`[data-scope-row="${s1.id}"]`).getByRole("button", { name: "B", exact: true }).waitFor();

    // Drag the first scope's point to the top of the hill (the middle of the drawing).
    const svg = await t.page.getByRole("group", { name: "Morro das frentes" }).boundingBox();
    const dot = await t.page.locator(`[data-scope="${s1.id}"] circle`).boundingBox();
    const topX = svg.x + svg.width / 2;
    const topY = svg.y + (svg.height * (210 - 170)) / 240;
    await t.page.mouse.move(dot.x + dot.width / 2, dot.y + dot.height / 2);
    await t.page.mouse.down();
    await t.page.mouse.move(topX, topY, { steps: 20 });
    await t.page.mouse.up();
    await until(async () => (await invoke("scopes_list", { cycleId: cycle.id }))[0].hill === 50, "the scope at 50");
    const moved = (await invoke("scopes_list", { cycleId: cycle.id }))[0];
    assert.deepEqual([moved.hill, moved.hillAt], [50, today]);
    await t.page.locator(`[data-scope="${s1.id}"][data-hill="50"]`).waitFor();
    await shots("morro");

    // Keyboard: a focused point moves by 5.
    await t.page.getByRole("slider", { name: "Importar planilhas" }).focus();
    await t.page.keyboard.press("ArrowRight");
    await until(async () => (await invoke("scopes_list", { cycleId: cycle.id }))[0].hill === 55, "moved to 55");

    const row2 = t.page.locator(`[data-scope-row="${s2.id}"]`);
    await row2.getByRole("button", { name: "Renomear Gráfico por vendedor" }).click();
    await row2.getByLabel("Nome da frente").fill("Gráfico por equipe");
    await row2.getByRole("button", { name: "Salvar" }).click();
    await t.page.getByRole("slider", { name: "Gráfico por equipe" }).waitFor();
    await t.page.getByRole("button", { name: "Excluir Gráfico por equipe" }).click();
    await until(async () => (await invoke("scopes_list", { cycleId: cycle.id })).length === 1, "one scope left");

    await t.page.getByRole("button", { name: "Encerrar hoje" }).click();
    await t.page.getByText("“Ciclo 1” encerrado hoje.").waitFor();
    await t.page.getByText("Nenhum ciclo em andamento").waitFor();
    await t.page.getByRole("region", { name: "Ciclos encerrados" }).getByText(`encerrado em`, { exact: false }).waitFor();
    assert.equal((await invoke("cycles_list", { projectId: app.id }))[0].closedAt, today);
  });

  test("Cronograma: bars, a milestone diamond, the circle refused, a start on the prerequisite's due day marked", async () => {
    const x = await new_task({ title: "Xis", due: day_add(today, 8) });
    const y = await new_task({ title: "Ypsilon", due: day_add(today, 5) });
    const z = await new_task({ title: "Zeta", due: day_add(today, 2) });
    const m = await new_task({ title: "Lançamento", due: day_add(today, 10), milestone: true });
    await invoke("gantt_dep_add", { task: x, on: y });
    await invoke("gantt_dep_add", { task: y, on: z });
    await invoke("gantt_start", { task: y, day: day_add(today, 3) });
    await go("Cronograma");
    await t.page.locator(`[data-bar="${m}"] [data-milestone]`).waitFor();
    await t.page.locator(`[data-dep="${x}-${y}"]`).waitFor();
    await t.page.locator(`[data-dep="${y}-${z}"]`).waitFor();
    // Xis has no start: its bar is its due day, after Ypsilon's.
    assert.equal(await t.page.locator(`[data-bar="${x}"]`).getAttribute("data-conflict"), null);
    await t.page.getByRole("region", { name: "Sem prazo" }).getByRole("button", { name: "B", exact: true }).waitFor();

    // Zeta waiting for Xis would close a circle.
    await t.page.getByRole("list", { name: "Tarefas do cronograma" }).getByRole("button", { name: "Zeta" }).click();
    const editor = t.page.getByRole("region", { name: "Planejamento da tarefa" });
    await editor.getByLabel("Tarefa que esta espera").selectOption(String(x));
    await editor.getByRole("button", { name: "Esperar" }).click();
    await editor.getByText("isso faria um círculo: uma tarefa ficaria esperando a si mesma").waitFor();
    assert.equal((await invoke("gantt_plan", { projectId: app.id })).deps.length, 2);

    // Xis planned to start on Ypsilon's due day is marked.
    await t.page.getByRole("list", { name: "Tarefas do cronograma" }).getByRole("button", { name: "Xis" }).click();
    await editor.getByLabel("Início planejado").fill(day_add(today, 5));
    await editor.getByRole("button", { name: "Planejar início" }).click();
    await editor.getByText("Início planejado.").waitFor();
    await t.page.locator(`[data-bar="${x}"][data-conflict]`).waitFor();
    await t.page.getByText("1 tarefa começa antes de terminar o que espera.").waitFor();
    assert.deepEqual(
      (await invoke("gantt_plan", { projectId: app.id })).starts.find(([id]) => id === x),
      [x, day_add(today, 5)],
    );
    await shots("cronograma");

    // The day after is fine; then the dependency goes and the start is cleared.
    await editor.getByLabel("Início planejado").fill(day_add(today, 6));
    await editor.getByRole("button", { name: "Planejar início" }).click();
    await until(async () => (await t.page.locator(`[data-bar="${x}"][data-conflict]`).count()) === 0, "no mark the day after");
    await editor.getByRole("button", { name: "Deixar de esperar Ypsilon" }).click();
    await t.page.locator(`[data-dep="${x}-${y}"]`).waitFor({ state: "detached" });
    await editor.getByRole("button", { name: "Tirar início" }).click();
    await editor.getByText("Início tirado.").waitFor();
    const plan = await invoke("gantt_plan", { projectId: app.id });
    assert.deepEqual(plan.deps, [[y, z]]);
    assert.equal(
      plan.starts.some(([id]) => id === x),
      false,
    );
  });

  test("Resumo: a report for a period comes first with the full snapshot, copies as text, is edited and deleted", async () => {
    await invoke("report_save", {
      report: { projectId: app.id, periodFrom: day_add(today, -30), periodTo: day_add(today, -20), title: "Antigo", data: "{}" },
    });
    await go("Resumo");
    await t.page.getByRole("region", { name: "Sprints encerradas" }).getByText("Sprint 1", { exact: true }).waitFor();
    await t.page.getByRole("button", { name: "Gerar resumo da operação" }).click();
    const d = dialog("Gerar resumo da operação");
    await d.getByLabel("De").fill(day_add(today, 1));
    await d.getByLabel("Até").fill(day_add(today, -1));
    await d.getByLabel("Comentário").fill("Semana boa.");
    await d.getByRole("button", { name: "Guardar resumo" }).click();
    await d.getByText("período inválido").waitFor();
    await d.getByLabel("De").fill(day_add(today, -6));
    await d.getByLabel("Até").fill(today);
    await d.getByRole("button", { name: "Guardar resumo" }).click();
    await d.waitFor({ state: "detached" });
    await t.page.getByText("Resumo guardado.").waitFor();
    const reports = await invoke("reports_list", { projectId: app.id });
    assert.equal(reports.length, 2);
    const r = reports[0];
    assert.equal(r.note, "Semana boa.");
    const data = JSON.parse(r.data);
    assert.deepEqual(Object.keys(data), [
      "v",
      "totals",
      "delivered",
      "created",
      "overdue",
      "upcoming",
      "milestones",
      "focusMin",
      "sprintsClosed",
      "activeSprint",
      "krs",
      "gtd",
      "columns",
    ]);
    assert.equal(data.v, 1);
    assert.deepEqual(
      data.delivered.map((x) => x.title),
      ["A", "B"],
    );
    assert.deepEqual(data.sprintsClosed, [{ name: "Sprint 1", planned: 8, done: 3, outcome: "partial" }]);
    assert.equal(data.activeSprint.name, "Sprint 2");
    assert.equal(data.gtd, null);
    assert.deepEqual(
      data.upcoming.map((x) => x.title),
      ["Zeta", "Ypsilon", "Xis", "Lançamento"],
    );
    const cards = t.page.locator("[data-report]");
    // The list is read again after the save; the new report comes first.
    await eventually(async () => (await cards.first().getAttribute("data-report")) === String(r.id));
    assert.equal(await cards.first().getAttribute("data-report"), String(r.id));
    await shots("resumo");

    await t.page.getByRole("region", { name: r.title }).getByRole("button", { name: "Copiar como texto" }).click();
    await t.page.getByText("Resumo copiado como texto.").waitFor();
    const copied = await t.page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.startsWith(`${r.title}\nProjeto: App de agendamento\n`), copied);
    assert.match(copied, /Semana boa\./);
    assert.match(copied, /- Sprint 1: 3 de 8 pontos · Meta atingida em parte/);

    await t.page.getByRole("button", { name: `Editar ${r.title}` }).click();
    const e = dialog("Editar resumo");
    await e.getByLabel("Título").fill("Semana 1");
    await e.getByLabel("Comentário").fill("Revisto.");
    await e.getByRole("button", { name: "Salvar" }).click();
    await t.page.getByRole("region", { name: "Semana 1" }).getByText("Revisto.").waitFor();
    const edited = (await invoke("reports_list", { projectId: app.id }))[0];
    assert.deepEqual([edited.title, edited.note, edited.data], ["Semana 1", "Revisto.", r.data]);
    await t.page.getByRole("button", { name: "Excluir Semana 1" }).click();
    await t.page.getByText("Resumo excluído.").waitFor();
    assert.deepEqual(
      (await invoke("reports_list", { projectId: app.id })).map((x) => x.title),
      ["Antigo"],
    );
    assert.deepEqual(t.errors, []);
  });
});
