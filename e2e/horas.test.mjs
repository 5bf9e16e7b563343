// Browser tests of the Horas screen against the real back end: the timer bar and the sidebar
// card, the day view, the entry dialog, the weekly timesheet, the rates dialog and billing into
// a new receipt or a draft proposal. Companies are made through the CRM commands.
//
//   node --test e2e/horas.test.mjs     (the executable must embed the built page)
//
// With HORAS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let acme;
let beta;

const two = (n) => String(n).padStart(2, "0");
const now = new Date();
const today = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
const today_short = `${two(now.getDate())}/${two(now.getMonth() + 1)}`;
const local_now = () => {
  const d = new Date();
  return `${today}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/horas"));
  // The first visit, which opens the guide by itself and remembers it, ends only once the screen
  // is up: its code comes in a chunk of its own after the page has loaded.
  await t.page.getByRole("navigation", { name: "Período" }).waitFor();
  acme = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Acme" } });
  beta = await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Beta" } });
});

after(() => screen_stop({ t, browser, door, ws }));

const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const go = async () => {
  await t.page.goto(door.at("/horas"));
  await t.page.reload();
  await t.page.getByRole("navigation", { name: "Período" }).waitFor();
};
const body_has = async (text) => (await t.page.locator("body").innerText()).includes(text);
const { until, shots } = screen_checks("HORAS_SHOTS", () => t.page);
const bar = () => t.page.getByRole("region", { name: "Cronômetro" });
const records = () => t.page.getByRole("list", { name: "Registros" });
const record = (text) => records().locator("li", { hasText: text });
const tab = (name) => t.page.getByRole("tab", { name, exact: true });
const week_list = () => invoke("hours_list", { scope: "personal", from: "2000-01-01", to: "2100-01-01" });
const dialog = (name) => t.page.getByRole("dialog", { name });
// Documentos opens the document of `?doc=` and then drops the query from the address, so the
// opened editor is what shows the hand-over; leaving before the query goes would be undone by it.
const doc_opened = (title) =>
  until(async () => {
    const url = t.page.url();
    if (!url.includes("/contratos") || url.includes("doc=")) return false;
    const field = t.page.getByLabel("Título", { exact: true });
    return (await field.count()) === 1 && (await field.inputValue()) === title;
  }, `document "${title}" opened`);

describe("the Horas screen", () => {
  test("an empty day shows the guide and the empty texts", async () => {
    await go();
    await until(() => body_has("Nenhuma hora neste dia. Ligue o cronômetro acima ou lance à mão."), "empty day");
    assert.ok(await body_has("Horas e faturamento"));
    assert.ok(await body_has("TRABALHO /"));
    assert.ok(await body_has("Nenhuma hora nesta semana."));
    assert.ok(await body_has("nenhuma hora cobrável esperando"));
    assert.ok(await t.page.getByRole("button", { name: "Faturar horas" }).isDisabled());
    await shots("horas-empty");
    await t.page.getByRole("button", { name: "Como funciona: Horas e faturamento" }).click();
    await until(() => body_has("Hora que não é anotada não é cobrada."), "guide open");
    assert.ok(await body_has('Esqueceu de ligar? Use "Lançar horas à mão" ou preencha a aba Semana como uma planilha.'));
    await shots("horas-guide");
    await t.page.getByRole("button", { name: "Entendi, esconder" }).click();
  });

  test("the rates dialog shows, saves and refuses rates", async () => {
    await invoke("hours_rate_set", { kind: "company", id: acme, rate: 12000 });
    await go();
    await t.page.getByRole("button", { name: "Valores por hora" }).click();
    const d = dialog("Valores por hora · Pessoal");
    await until(() => d.isVisible(), "rates dialog");
    assert.equal(await d.getByLabel("Valor por hora de Acme").inputValue(), "120,00");
    assert.equal(await d.getByLabel("Valor por hora de Beta").getAttribute("placeholder"), "sem valor");
    assert.ok(await d.getByText("Nenhum projeto neste escopo.").isVisible());
    await d.getByLabel("Valor por hora de Beta").fill("150");
    await d.getByLabel("Valor por hora de Beta").press("Tab");
    await until(() => d.getByText("Valor de Beta salvo.").isVisible(), "rate saved");
    assert.equal(await d.getByLabel("Valor por hora de Beta").inputValue(), "150,00");
    await shots("horas-rates");
    await d.getByLabel("Valor por hora de Acme").fill("-5");
    await d.getByLabel("Valor por hora de Acme").press("Tab");
    await until(() => d.getByText("valor por hora inválido").isVisible(), "negative refused");
    await d.getByLabel("Valor por hora de Acme").fill("caro");
    await d.getByLabel("Valor por hora de Acme").press("Tab");
    await until(() => d.getByText('valor de "Acme" como 120,00').isVisible(), "unreadable refused");
    const rates = await invoke("hours_rates", { scope: "personal" });
    assert.deepEqual(
      rates.companies.map((c) => [c.name, c.rate]),
      [
        ["Acme", 12000],
        ["Beta", 15000],
      ],
    );
    await d.getByRole("button", { name: "Pronto" }).click();
    await until(async () => (await d.count()) === 0, "rates dialog closed");
  });

  test("the task choice offers the chosen project's open tasks and goes with the project", async () => {
    const site = await invoke("project_save", { scope: "personal", name: "Site", description: "" });
    const board = await invoke("board_get", { projectId: site });
    const first = board.columns[0].id;
    const last = board.columns.find((c) => c.done).id;
    await invoke("task_save", { task: { projectId: site, title: "Home", columnId: first } });
    const done = await invoke("task_save", { task: { projectId: site, title: "Contato", columnId: first } });
    await invoke("task_move", { id: done, columnId: last, ord: 1 });
    const contato = (await invoke("board_get", { projectId: site })).tasks.find((k) => k.title === "Contato");
    await go();
    assert.equal(await bar().getByLabel("Tarefa").count(), 0);
    await bar().getByLabel("Projeto").selectOption({ label: "Site" });
    await until(() => bar().getByLabel("Tarefa").isVisible(), "task choice");
    const offered = await bar().getByLabel("Tarefa").locator("option").allInnerTexts();
    assert.ok(contato.doneAt);
    assert.deepEqual(offered, ["Sem tarefa", "Home"]);
    await bar().getByLabel("Tarefa").selectOption({ label: "Home" });
    await bar().getByLabel("Projeto").selectOption({ label: "Sem projeto" });
    await until(async () => (await bar().getByLabel("Tarefa").count()) === 0, "task choice gone");
  });

  test("the timer starts from the bar, counts in the bar and the sidebar, and stops into the day", async () => {
    await go();
    await bar().getByLabel("O que você está fazendo?").fill("Revisão do site");
    await bar().getByLabel("Cliente").selectOption({ label: "Acme" });
    await bar().getByRole("button", { name: "Iniciar cronômetro" }).click();
    await until(() => bar().getByRole("button", { name: "Parar cronômetro", exact: true }).isVisible(), "stop shown");
    assert.ok(await t.page.getByText("RODANDO", { exact: true }).isVisible());
    assert.match(await bar().innerText(), /Acme · R\$\s120,00\/h/);
    const first = await bar().getByLabel("Tempo rodando").innerText();
    await until(async () => (await bar().getByLabel("Tempo rodando").innerText()) !== first, "seconds counting");
    assert.match(first, /^\d\d:\d\d:\d\d$/);
    await until(async () => (await record("Revisão do site").innerText()).includes("Rodando"), "running line");
    // The next pending entry keeps the client.
    await shots("horas-running");
    await bar().getByRole("button", { name: "Parar cronômetro", exact: true }).click();
    await until(async () => (await record("Revisão do site").count()) === 1 && (await record("Revisão do site").innerText()).includes("A faturar"), "stopped entry listed");
    assert.equal(await t.page.getByText("RODANDO", { exact: true }).count(), 0);
    assert.equal(await bar().getByLabel("Cliente").inputValue(), String(acme));
    const [e] = await week_list();
    assert.equal(e.source, "timer");
    assert.equal(e.companyId, acme);
    assert.equal(e.rate, 12000);
    assert.ok(e.minutes >= 1);
  });

  test("a timer of another scope shows with its stop and offers no start", async () => {
    await invoke("hours_start", { entry: { scope: "org:outra", title: "Fora daqui", day: today, minutes: 0, billable: false }, now: local_now() });
    await go();
    await until(() => bar().getByText("Fora daqui").isVisible(), "other scope timer");
    assert.ok((await bar().innerText()).includes("sem cliente · não cobrável · em outro escopo"));
    assert.equal(await bar().getByRole("button", { name: "Iniciar cronômetro" }).count(), 0);
    await invoke("hours_stop", { now: local_now() });
    await go();
    await until(() => bar().getByRole("button", { name: "Iniciar cronômetro" }).isVisible(), "start back");
  });

  test("a timer whose start lies ahead of the clock stops, booking nothing and saying so", async () => {
    const d = new Date(Date.now() + 2 * 3600 * 1000);
    const ahead = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    await invoke("hours_start", { entry: { scope: "personal", title: "Relógio atrasado", day: today, minutes: 0, billable: true }, now: ahead });
    await go();
    const stop = bar().getByRole("button", { name: "Parar cronômetro", exact: true });
    await until(() => stop.isVisible(), "stop shown");
    await stop.click();
    await until(() => t.page.getByText("O cronômetro parou sem registrar minutos: o relógio do computador está antes do início dele.", { exact: false }).isVisible(), "the stop says so");
    await until(() => bar().getByRole("button", { name: "Iniciar cronômetro" }).isVisible(), "a new timer can start");
    await shots("horas-stopped-untimed");
    const e = (await week_list()).find((x) => x.title === "Relógio atrasado");
    assert.deepEqual([e.minutes, e.runningSince, e.source], [0, null, "timer"]);
    await invoke("hours_delete", { id: e.id });
  });

  test("the entry dialog refuses a zero duration and an unreadable rate, then saves", async () => {
    await go();
    await t.page.getByRole("button", { name: "Lançar horas à mão" }).click();
    const d = dialog("Lançar horas à mão");
    await until(() => d.isVisible(), "entry dialog");
    await d.getByLabel("O que foi feito").fill("Revisão");
    await d.getByLabel("Cliente").selectOption({ label: "Acme" });
    await d.getByLabel("Duração").fill("0:00");
    await d.getByRole("button", { name: "Salvar" }).click();
    await until(() => d.getByText("duração como 1:30, 1h30 ou 1,5").isVisible(), "duration refused");
    await d.getByLabel("Duração").fill("1h30");
    await d.getByLabel("Valor por hora (R$)").fill("abc");
    await d.getByRole("button", { name: "Salvar" }).click();
    await until(() => d.getByText("valor por hora como 120,00").isVisible(), "rate refused");
    await d.getByLabel("Valor por hora (R$)").fill("");
    await d.getByLabel("Início (opcional)").fill("09:00");
    await shots("horas-entry-dialog");
    await d.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await d.count()) === 0, "dialog closed");
    await until(async () => (await record("Revisão · à mão").count()) === 1, "hand entry listed");
    assert.ok((await record("Revisão · à mão").innerText()).includes("09:00 · 10:30"));
    const saved = (await week_list()).find((e) => e.title === "Revisão");
    assert.deepEqual([saved.minutes, saved.rate, saved.start, saved.source], [90, 12000, "09:00", "manual"]);
    // Editing shows the stored rate; Escape closes.
    await record("Revisão · à mão").getByRole("button", { name: "Editar Revisão" }).click();
    const edit = dialog("Editar horas");
    await until(() => edit.isVisible(), "edit dialog");
    assert.equal(await edit.getByLabel("Valor por hora (R$)").inputValue(), "120,00");
    assert.equal(await edit.getByLabel("Duração").inputValue(), "1:30");
    await t.page.keyboard.press("Escape");
    await until(async () => (await edit.count()) === 0, "edit closed");
    await shots("horas-day");
  });

  test("the timesheet reads typed durations, refuses what it cannot read and keeps the timer's time", async () => {
    await go();
    await tab("Semana").click();
    await until(() => t.page.getByRole("table", { name: "Semana" }).isVisible(), "timesheet");
    await t.page.getByRole("button", { name: "Adicionar linha (cliente e tarefa)" }).click();
    const line = t.page.getByRole("region", { name: "Nova linha" });
    assert.ok(await line.getByRole("button", { name: "Adicionar linha", exact: true }).isDisabled());
    await line.getByLabel("Tarefa ou descrição").fill("  Design  ");
    await line.getByLabel("Cliente").selectOption({ label: "Beta" });
    await line.getByRole("button", { name: "Adicionar linha", exact: true }).click();
    const cell = t.page.getByLabel(`Design ${today_short}`);
    await cell.fill("1h30");
    await cell.press("Enter");
    await until(async () => (await cell.inputValue()) === "1:30", "cell shows 1:30");
    const design = (await week_list()).filter((e) => e.title === "Design");
    assert.deepEqual(
      design.map((e) => [e.minutes, e.companyId, e.rate, e.day]),
      [[90, beta, 15000, today]],
    );
    await cell.fill("abc");
    await cell.press("Tab");
    await until(() => t.page.getByRole("alert").filter({ hasText: 'não entendi "abc": use 1:30, 1h30 ou 1,5' }).isVisible(), "cell message");
    assert.equal(await cell.inputValue(), "1:30");
    await shots("horas-week");
    // The timer's row: clearing its cell removes hand-made time only.
    const timer_cell = t.page.getByLabel(`Revisão do site ${today_short}`);
    const before_minutes = (await week_list()).find((e) => e.title === "Revisão do site").minutes;
    await timer_cell.fill("");
    await timer_cell.press("Enter");
    await until(async () => (await timer_cell.inputValue()) !== "", "timer cell back");
    const timer_entry = (await week_list()).find((e) => e.title === "Revisão do site");
    assert.equal(timer_entry.minutes, before_minutes);
    // Clearing the hand-made cell removes its time.
    await cell.fill("");
    await cell.press("Enter");
    await until(async () => (await week_list()).every((e) => e.title !== "Design"), "design cleared");
    await tab("Dia").click();
  });

  test("Faturar horas bills a client's entries into a new receipt and opens it", async () => {
    await go();
    await t.page.getByRole("button", { name: "Faturar horas" }).click();
    const d = dialog("Faturar horas");
    await until(() => d.isVisible(), "billing panel");
    const acme_entries = (await invoke("hours_unbilled", { scope: "personal" })).filter((e) => e.companyId === acme);
    assert.equal(acme_entries.length, 2);
    const minutes = acme_entries.reduce((s, e) => s + e.minutes, 0);
    const hm = `${Math.floor(minutes / 60)}h ${two(minutes % 60)}`;
    await until(() => d.getByText(`Faturar ${hm} · Acme`).isVisible(), "heading");
    assert.ok(await d.getByText("Revisão (1h 30)").isVisible());
    assert.ok(await d.getByText("Nenhuma proposta em rascunho para este cliente. Crie uma em Documentos para somar horas a ela.").isVisible());
    await shots("horas-billing");
    await d.getByRole("button", { name: `Criar recibo com ${hm}` }).click();
    await doc_opened("Horas · Acme");
    const docs = await invoke("doc_list", { scope: "personal" });
    const receipt = docs.find((x) => x.kind === "recibo" && x.title === "Horas · Acme");
    assert.equal(receipt.kind, "recibo");
    assert.equal(receipt.title, "Horas · Acme");
    assert.equal(receipt.companyId, acme);
    assert.equal(receipt.clientName, "Acme");
    assert.ok(receipt.body.includes("{{itens.lista}}"));
    assert.deepEqual(
      receipt.items.map((i) => i.name).sort(),
      ["Revisão (1h 30)", `Revisão do site (0h ${two(acme_entries.find((e) => e.title === "Revisão do site").minutes)})`].sort(),
    );
    assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.docs.scope")), "personal");
    assert.equal((await invoke("hours_unbilled", { scope: "personal" })).filter((e) => e.companyId === acme).length, 0);
    await go();
    await until(async () => (await record("Revisão · à mão").innerText()).includes("Recibo nº 0001"), "billed badge");
    assert.ok(!(await record("Revisão do site").innerText()).includes("A faturar"));
    assert.equal(await record("Revisão · à mão").getByRole("button", { name: "Editar Revisão" }).count(), 0);
  });

  test("a draft proposal with installments takes the hours and loses its installments", async () => {
    await invoke("hours_save", { entry: { id: null, scope: "personal", companyId: beta, title: "Layout", day: today, minutes: 60, billable: true, rate: null } });
    const proposal = await invoke("doc_save", {
      doc: {
        id: null, scope: "personal", kind: "proposta", number: 0, title: "Site novo", status: "rascunho", companyId: beta, contactId: null, opportunityId: null,
        clientName: "Beta", clientDoc: "", items: [{ name: "Site", qty: 1, value: 100000 }], body: "", validDays: 15, payment: "Pix", account: "", version: 1,
        issuedAt: today, sentAt: null, closedAt: null, receiptOf: null, installments: [{ id: null, n: 1, description: "Entrada", due: today, amount: 100000 }], updatedAt: "",
      },
    });
    await go();
    await t.page.getByRole("button", { name: "Faturar horas" }).click();
    const d = dialog("Faturar horas");
    await until(() => d.getByText("Faturar 1h 00 · Beta").isVisible(), "beta group");
    const choice = d.getByText('Proposta em rascunho "Site novo" · as parcelas serão refeitas');
    await until(() => choice.isVisible(), "proposal offered");
    await choice.click();
    await d.getByLabel("uma linha só").check();
    assert.ok(await d.getByText("Horas de serviço (1h 00)").isVisible());
    await d.getByRole("button", { name: "Adicionar 1h 00 à proposta" }).click();
    await doc_opened("Site novo");
    const saved = (await invoke("doc_list", { scope: "personal" })).find((x) => x.id === proposal);
    assert.deepEqual(saved.installments, []);
    assert.deepEqual(saved.items, [
      { name: "Site", qty: 1, value: 100000 },
      { name: "Horas de serviço (1h 00)", qty: 1, value: 15000 },
    ]);
    assert.equal((await invoke("hours_unbilled", { scope: "personal" })).length, 0);
  });

  test("Faturar a semana opens the panel on this week's entries only", async () => {
    const old_day = (() => {
      const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 14);
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
    })();
    const entry = (title, day, minutes) => ({ id: null, scope: "personal", companyId: acme, title, day, minutes, billable: true, rate: null });
    await invoke("hours_save", { entry: entry("Suporte", today, 30) });
    await invoke("hours_save", { entry: entry("Antigo", old_day, 120) });
    await go();
    await tab("Semana").click();
    await t.page.getByRole("button", { name: "Faturar a semana" }).click();
    const d = dialog("Faturar horas");
    await until(() => d.getByText("Faturar 0h 30 · Acme").isVisible(), "week preselected");
    assert.ok(await d.getByText("há 14 dias").isVisible());
    assert.equal(await d.getByRole("checkbox", { name: /Antigo/ }).isChecked(), false);
    assert.equal(await d.getByRole("checkbox", { name: /Suporte/ }).isChecked(), true);
    await d.getByLabel("Marcar todas").check();
    await until(() => d.getByText("Faturar 2h 30 · Acme").isVisible(), "all marked");
    await d.getByRole("button", { name: "Fechar" }).click();
    await until(async () => (await d.count()) === 0, "panel closed");
    assert.equal((await invoke("hours_unbilled", { scope: "personal" })).length, 2);
    await tab("Dia").click();
  });

  /** The timer key pressed on Finanças goes to Horas with the bar's title field focused. */
  const timer_key_focuses_the_title = async () => {
    await t.page.goto(door.at("/financas"));
    await t.page.reload();
    await t.page.getByRole("button", { name: "Lançamento", exact: true }).waitFor();
    await t.page.keyboard.press("Control+Shift+H");
    await until(async () => t.page.url().endsWith("#/horas"), "went to horas");
    await until(() => bar().getByLabel("O que você está fazendo?").evaluate((el) => el === document.activeElement), "title focused");
  };

  test("the timer key focuses the bar's title field", timer_key_focuses_the_title);

  test("the timer key pressed while the screen's code is still on its way focuses the title when it comes", async () => {
    // The screen's chunk comes a second late, so the request for the focus goes out before it.
    const chunk = /\/HorasScreen-[^/]*\.js$/;
    const context = t.page.context();
    await context.route(chunk, async (r) => {
      await new Promise((done) => setTimeout(done, 1000));
      await r.continue();
    });
    try {
      await timer_key_focuses_the_title();
    } finally {
      await context.unroute(chunk);
    }
  });
});
