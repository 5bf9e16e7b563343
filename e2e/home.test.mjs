// Browser tests of the home panel against the real back end: the default panel of a new
// workspace, the task and finance widgets on data made by the test, the menu's effect on the
// grid, the scope tabs, the week's posts and the cards of commands not built yet.
//
//   node --test e2e/home.test.mjs     (the executable must embed the built page: npm run build in ui/)
//
// With HOME_SHOTS=<folder> it also writes screenshots of the home (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new } from "./page.mjs";

let browser;
let tab;
const shot = shot_taker("HOME_SHOTS");

before(async () => {
  browser = await browser_start();
  tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const two = (n) => String(n).padStart(2, "0");
const day_of = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
const now = new Date();
const TODAY = day_of(now);
const MONTH_FIRST = day_of(new Date(now.getFullYear(), now.getMonth(), 1, 12));
const MONTH_LAST = day_of(new Date(now.getFullYear(), now.getMonth() + 1, 0, 12));
const brl = (text) => text.replace("R$ ", "R$\u00a0");

/** A workspace past the first opening, on the general arrangement. */
function workspace_ready(segment = "tudo") {
  const ws = workspace_new();
  call(ws, "setting_set", { key: "onboarding.skipped", value: true });
  call(ws, "setting_set", { key: "ui.segment", value: segment });
  return ws;
}

function project_with_columns(ws, name) {
  const id = call(ws, "project_save", { id: null, scope: "personal", name, description: "", setup: null });
  const columns = Object.fromEntries(call(ws, "board_get", { projectId: id }).columns.map((c) => [c.name, c.id]));
  return { id, columns };
}

function task_new(ws, projectId, title, fields = {}) {
  return call(ws, "task_save", { task: { id: null, projectId, title, ...fields } });
}

function tx_new(ws, kind, amount, due, paidAt = null, description = "Lançamento", scope = "personal") {
  return call(ws, "finance_save", {
    tx: { id: null, scope, kind, description, category: "", account: "", amount, due, paidAt, notes: "" },
  });
}

const panel_of = (widgets) => ({ current: "dia", boards: [{ id: "dia", name: "Dia a dia", widgets }] });

/** The card of a widget and where the grid put it. */
const card = (page, name) => page.getByRole("region", { name, exact: true });
async function place(page, name) {
  const c = card(page, name);
  return `${await c.getAttribute("data-x")},${await c.getAttribute("data-y")}`;
}

describe("a new workspace on the general arrangement", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_ready();
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  for (const theme of ["light", "dark"]) {
    test(`shows the default panel, honest notes for what is not built yet (${theme})`, async () => {
      const t = await tab(door, "/", theme);
      try {
        await card(t.page, "Tarefas abertas").getByText("Nenhuma tarefa aberta.").waitFor();
        assert.ok(await t.page.getByRole("heading", { name: "Dia a dia" }).isVisible());
        assert.equal(await t.page.getByRole("tablist", { name: "Escopo do painel" }).count(), 0);
        const names = ["Tarefas abertas", "Receita do mês", "Cobranças da semana", "Funil comercial", "Próximos follow-ups", "Conhecimento"];
        const places = [];
        for (const n of names) places.push(await place(t.page, n));
        assert.deepEqual(places, ["0,0", "4,0", "8,0", "0,2", "8,1", "6,3"]);
        // Side by side on the first rows, and Conhecimento at column 7 of row 4, on screen too.
        const tarefas = await card(t.page, "Tarefas abertas").boundingBox();
        const receita = await card(t.page, "Receita do mês").boundingBox();
        const cerebro = await card(t.page, "Conhecimento").boundingBox();
        assert.equal(Math.round(tarefas.y), Math.round(receita.y));
        assert.ok(receita.x > tarefas.x + tarefas.width);
        assert.equal(Math.round(tarefas.height), 92 * 2 + 12);
        assert.equal(Math.round(cerebro.y - tarefas.y), (92 + 12) * 3);

        assert.equal(await card(t.page, "Tarefas abertas").getByRole("link", { name: "Criar em Projetos" }).getAttribute("href"), "#/projetos");
        // Charges, the CRM and the ledger answer for real: nothing to collect, an empty funnel, no follow-ups.
        await card(t.page, "Cobranças da semana").getByText("nada a cobrar").waitFor();
        await card(t.page, "Funil comercial").getByText("Nenhuma oportunidade em aberto.", { exact: false }).waitFor();
        await card(t.page, "Próximos follow-ups").getByText("Nenhum follow-up para os próximos dias.").waitFor();
        await card(t.page, "Receita do mês").getByText("Nenhuma receita lançada neste mês.").waitFor();
        assert.ok(await card(t.page, "Conhecimento").getByRole("link", { name: "Conectar" }).isVisible());
        assert.equal(await t.page.getByText("Não deu para ler agora.").count(), 0);
        assert.equal(await t.page.getByText("Montado para", { exact: false }).count(), 0);
        await shot(t.page, `home-default-${theme}`);
        assert.deepEqual(t.errors, []);
        assert.deepEqual(t.writes, []);
      } finally {
        await t.close();
      }
    });
  }

  test("hiding CRM e Funil lifts Conhecimento; showing it brings both back; ui.home untouched", async () => {
    const t = await tab(door, "/");
    try {
      const nav = t.page.getByRole("navigation", { name: "Módulos" });
      await card(t.page, "Funil comercial").waitFor();
      await nav.getByRole("link", { name: "CRM e Funil", exact: true }).click({ button: "right" });
      await t.page.getByRole("menu", { name: "Opções de CRM e Funil" }).getByRole("menuitem", { name: "Esconder do menu" }).click();
      await card(t.page, "Funil comercial").waitFor({ state: "detached" });
      assert.equal(await card(t.page, "Próximos follow-ups").count(), 0);
      assert.equal(await place(t.page, "Conhecimento"), "6,2");

      await nav.getByRole("button", { name: /Mais módulos/ }).click();
      await nav.getByRole("link", { name: "CRM e Funil", exact: true }).click({ button: "right" });
      await t.page.getByRole("menuitem", { name: "Mostrar no menu" }).click();
      await card(t.page, "Funil comercial").waitFor();
      assert.equal(await place(t.page, "Próximos follow-ups"), "8,1");
      assert.equal(await place(t.page, "Conhecimento"), "6,3");
      assert.deepEqual(
        t.writes.map((w) => w.key),
        ["ui.menu", "ui.menu"],
      );
      assert.equal((await invoke(t.page, "settings_all"))["ui.home"], undefined);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});

describe("the task and finance widgets on real data", () => {
  let ws;
  let door;
  let overdue_bills;
  let lancamentos_shown;

  before(async () => {
    ws = workspace_ready();
    for (const name of ["Alfa", "Beta", "Gama"]) {
      const p = project_with_columns(ws, name);
      task_new(ws, p.id, `Fazer ${name}`, { columnId: p.columns.Fazendo });
    }
    const casa = project_with_columns(ws, "Casa");
    task_new(ws, casa.id, "Pagar o condomínio", { due: TODAY });
    const timed = task_new(ws, casa.id, "Dentista");
    call(ws, "task_schedule", { id: timed, start: `${TODAY}T09:30`, minutes: 60 });
    task_new(ws, casa.id, "Já feita", { due: TODAY, columnId: casa.columns.Feito });

    tx_new(ws, "in", 100000, MONTH_FIRST, MONTH_FIRST, "Projeto recebido");
    tx_new(ws, "in", 50000, MONTH_LAST, null, "Projeto previsto");
    tx_new(ws, "out", 15000, MONTH_FIRST, null, "Internet");
    tx_new(ws, "out", 5000, MONTH_LAST, null, "Software");
    overdue_bills = [MONTH_FIRST, MONTH_LAST].filter((d) => d < TODAY).length;
    // The recent list reaches 15 days ahead: the month's last day may lie beyond.
    const ahead = day_of(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 15, 12));
    lancamentos_shown = 2 + 2 * (MONTH_LAST <= ahead ? 1 : 0);

    call(ws, "setting_set", {
      key: "ui.home",
      value: panel_of([
        { id: "tarefas", x: 0, y: 0, w: 4, h: 2 },
        { id: "quadro", x: 4, y: 0, w: 4, h: 2 },
        { id: "agenda", x: 8, y: 0, w: 4, h: 2 },
        { id: "receita", x: 0, y: 2, w: 4, h: 2 },
        { id: "contas", x: 4, y: 2, w: 4, h: 1 },
        { id: "lancamentos", x: 8, y: 2, w: 4, h: 2 },
        // Stored beyond the right edge: shown at x 8 of the next free row.
        { id: "atalhos", x: 11, y: 4, w: 4, h: 1 },
      ]),
    });
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  for (const theme of ["light", "dark"]) {
    test(`tasks, board columns, today's agenda and this month's money (${theme})`, async () => {
      const t = await tab(door, "/", theme);
      try {
        const tarefas = card(t.page, "Tarefas abertas");
        await tarefas.getByText("Pagar o condomínio").waitFor();
        // Due today first; the others after it.
        const rows = await tarefas.locator("li").allTextContents();
        assert.equal(rows.length, 5);
        assert.match(rows[0], /^Pagar o condomínio/);

        const quadro = card(t.page, "Quadro resumido");
        await quadro.getByText("Fazendo").waitFor();
        assert.deepEqual(await quadro.locator("li").allTextContents(), ["Fazendo3", "A fazer2"]);

        const agenda = card(t.page, "Agenda de hoje");
        await agenda.getByText("Dentista").waitFor();
        assert.deepEqual(await agenda.locator("li").allTextContents(), ["09:30DentistaCasa", "diaPagar o condomínioCasa"]);

        const receita = card(t.page, "Receita do mês");
        await receita.getByText(brl("R$ 1.000,00")).waitFor();
        assert.ok(await receita.getByText(`recebido neste mês · ${brl("R$ 500,00")} ainda previsto`).isVisible());

        const contas = card(t.page, "Contas a pagar");
        await contas.getByText(brl("R$ 200,00")).waitFor();
        const line = overdue_bills > 0 ? `2 em aberto · ${overdue_bills} vencida(s)` : "2 em aberto";
        const text = contas.getByText(line, { exact: true });
        assert.ok(await text.isVisible());
        const colour = await text.evaluate((el) => getComputedStyle(el).color);
        if (overdue_bills > 0) assert.equal(colour, theme === "dark" ? "rgb(255, 179, 138)" : "rgb(154, 59, 18)");

        const lancamentos = card(t.page, "Lançamentos recentes");
        await lancamentos.getByText("Projeto recebido").waitFor();
        assert.equal(await lancamentos.locator("li").count(), lancamentos_shown);
        assert.ok(await lancamentos.getByText(`\u2212 ${brl("R$ 150,00")} · previsto`).isVisible());

        assert.equal(await place(t.page, "Atalhos"), "8,4");
        const atalhos = card(t.page, "Atalhos");
        assert.deepEqual(await atalhos.getByRole("link").allTextContents(), ["Tarefa", "Lançamento", "Oportunidade", "Contrato", "Nota"]);
        assert.equal(await atalhos.getByRole("link", { name: "Abrir" }).count(), 0);
        assert.equal(await card(t.page, "Quadro resumido").getByRole("link", { name: "Abrir" }).getAttribute("href"), "#/projetos");
        await shot(t.page, `home-data-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});

describe("an operation model and a second scope", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_ready("pessoal");
    const org = call(ws, "org_save", { id: null, name: "Acme" });
    tx_new(ws, "in", 70000, TODAY, TODAY, "Consultoria Acme", `org:${org}`);
    const acme = call(ws, "project_save", { id: null, scope: `org:${org}`, name: "Site Acme", description: "", setup: null });
    task_new(ws, acme, "Revisar a marca da Acme", { due: TODAY });
    task_new(ws, project_with_columns(ws, "Casa").id, "Regar as plantas", { due: TODAY });
    tx_new(ws, "out", 3000, MONTH_LAST, null, "Assinatura pessoal");
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("Dia a dia of Vida pessoal, its banner, and the scope tabs reloading the finance cards", async () => {
    const t = await tab(door, "/");
    try {
      await t.page.getByText("Montado para a vida pessoal", { exact: true }).waitFor();
      const places = [];
      for (const n of ["Tarefas abertas", "Agenda de hoje", "Contas a pagar", "Conhecimento"]) places.push(await place(t.page, n));
      assert.deepEqual(places, ["0,0", "4,0", "8,0", "8,1"]);
      const contas = card(t.page, "Contas a pagar");
      await contas.getByText(brl("R$ 30,00")).waitFor();

      const tabs = t.page.getByRole("tablist", { name: "Escopo do painel" });
      assert.deepEqual(await tabs.getByRole("tab").allTextContents(), ["Pessoal", "Acme"]);
      assert.equal(await tabs.getByRole("tab", { name: "Pessoal" }).getAttribute("aria-selected"), "true");
      await shot(t.page, "home-model-light");

      const asked = [];
      t.page.on("request", (req) => {
        if (req.method() === "POST" && req.url().endsWith("/invoke")) asked.push(JSON.parse(req.postData() || "{}"));
      });
      const tarefas = card(t.page, "Tarefas abertas");
      const agenda = card(t.page, "Agenda de hoje");
      await tarefas.getByText("Regar as plantas").waitFor();
      await agenda.getByText("Regar as plantas").waitFor();
      assert.equal(await tarefas.getByText("Revisar a marca da Acme").count(), 0);
      await tabs.getByRole("tab", { name: "Acme" }).click();
      await contas.getByText("nada a pagar", { exact: true }).waitFor();
      // Every card and the header's figures read the new scope: its tasks, its money, its pipeline.
      await tarefas.getByText("Revisar a marca da Acme").waitFor();
      await agenda.getByText("Revisar a marca da Acme").waitFor();
      assert.equal(await tarefas.getByText("Regar as plantas").count(), 0);
      assert.equal(await agenda.getByText("Regar as plantas").count(), 0);
      const kinds = () => [...new Set(asked.map((a) => `${a.cmd} ${a.args.scope}`))].sort();
      await eventually(async () => kinds().length >= 4);
      assert.deepEqual(kinds(), ["calendar_range org:acme", "crm_opportunities org:acme", "finance_list org:acme", "tasks_open org:acme"]);
      assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.home.scope")), "org:acme");

      // The banner closes for good.
      await t.page.getByRole("button", { name: "Fechar aviso" }).click();
      await t.page.getByText("Montado para a vida pessoal").waitFor({ state: "detached" });
      assert.deepEqual(t.writes, [{ key: "ui.banner.closed", value: true }]);
      await t.page.reload();
      await card(t.page, "Contas a pagar").getByText("nada a pagar", { exact: true }).waitFor();
      assert.equal(await t.page.getByText("Montado para a vida pessoal").count(), 0);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});

describe("the week's posts", () => {
  let ws;
  let door;
  const tomorrow = day_of(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 12));

  before(async () => {
    ws = workspace_ready();
    const post = (title, status, scheduledAt) =>
      call(ws, "social_post_save", {
        post: { id: null, scope: "personal", title, status, scheduledAt, networks: ["instagram"] },
        now: `${TODAY}T08:00`,
      });
    post("Carrossel de dicas", "agendado", `${tomorrow}T10:00`);
    post("Já publicado", "publicado", `${tomorrow}T11:00`);
    post("Sem data", "ideia", null);
    call(ws, "setting_set", { key: "ui.home", value: panel_of([{ id: "posts", x: 0, y: 0, w: 6, h: 1 }]) });
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("a post planned for tomorrow and not published shows as its short day and title", async () => {
    const t = await tab(door, "/");
    try {
      const posts = card(t.page, "Posts da semana");
      const chip = `${tomorrow.slice(8, 10)}/${tomorrow.slice(5, 7)} · Carrossel de dicas`;
      await posts.getByText(chip, { exact: true }).waitFor();
      assert.equal(await posts.getByText("Já publicado", { exact: false }).count(), 0);
      assert.equal(await posts.getByText("Sem data", { exact: false }).count(), 0);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});

describe("the new-leads widget on the scope's leads", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_ready();
    // Scored against the default profile: a site 20, a rating of 4.5 or more 25, over 50 reviews 15.
    call(ws, "prospect_import", {
      scope: "personal",
      campaignId: null,
      source: "manual",
      rows: [
        { name: "Padaria Sem Site", city: "Limeira", phone: "19 3456-0001" },
        { name: "Academia Completa", city: "Americana", phone: "19 3456-0002", site: "fit.com", rating: 4.8, reviews: 90 },
        { name: "Bar com Site", city: "Campinas", phone: "19 3456-0003", site: "bar.com" },
        { name: "Oficina Triada", city: "Limeira", phone: "19 3456-0004", site: "x.com", rating: 5, reviews: 99 },
      ],
    });
    const triada = call(ws, "prospect_leads", { scope: "personal", campaignId: null, status: [] }).find(
      (l) => l.name === "Oficina Triada",
    );
    call(ws, "prospect_decide", { id: triada.id, status: "skipped" });
    call(ws, "setting_set", { key: "ui.home", value: panel_of([{ id: "leads", x: 0, y: 0, w: 4, h: 2 }]) });
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  test("lists the new leads best score first, the skipped one left out", async () => {
    const t = await tab(door, "/", "light");
    try {
      const leads = card(t.page, "Leads novos da prospecção");
      await leads.getByText("3 para triar, os melhores pela nota:").waitFor();
      assert.deepEqual(await leads.locator("li").allTextContents(), [
        "60Academia CompletaAmericana",
        "20Bar com SiteCampinas",
        "0Padaria Sem SiteLimeira",
      ]);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});
