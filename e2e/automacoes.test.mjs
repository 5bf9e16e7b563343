// Browser tests of the automations screen against the real back end in test mode: the empty
// list, the editor's fields and clamps, a recipe rehearsed and turned on, the runs with "Conferir
// agora", "Abrir", "Desfazer" and "Rodar de novo", a message waiting for its confirmation, and the
// delete. The door's own runner ticks too (20 s after start, then every minute), so waits that
// follow a run accept that a tick got there first.
//
//   node --test e2e/automacoes.test.mjs     (the executable must embed the built page)
//
// With AUTOMACOES_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s;
let project;
// The recording opener: every address the program hands to the desktop lands in a file.
const fake = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-opener-"));
fs.mkdirSync(path.join(fake, "bin"));
fs.writeFileSync(path.join(fake, "bin/xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >>'${path.join(fake, "opened")}'\n`, { mode: 0o755 });
const opened = () => (fs.existsSync(path.join(fake, "opened")) ? fs.readFileSync(path.join(fake, "opened"), "utf8").split("\n").filter(Boolean) : []);
const sent = [];
const page = () => s.t.page;
const { until, shots } = screen_checks("AUTOMACOES_SHOTS", page);
const invoke = (cmd, args) => invoke_in(page(), cmd, args);

/** Adds a task to the project and completes it. */
function task_done(ws, title) {
  const board = call(ws, "board_get", { projectId: project });
  const id = call(ws, "task_save", { task: { projectId: project, title, columnId: board.columns[0].id } });
  call(ws, "task_move", { id, columnId: board.columns.find((c) => c.done).id, ord: 1 });
}

async function task_done_in_page(title) {
  const board = await invoke("board_get", { projectId: project });
  const id = await invoke("task_save", { task: { projectId: project, title, columnId: board.columns[0].id } });
  await invoke("task_move", { id, columnId: board.columns.find((c) => c.done).id, ord: 1 });
}

const text_of = (loc) => loc.innerText().catch(() => "");
const message = () => page().locator("main [role=status], main [role=alert]").first();
const says = (text) => until(async () => (await text_of(message())).includes(text), `message ${text}`);
const tabs = () => page().getByRole("tablist", { name: "Seções" });
const rehearsal = () => page().getByRole("region", { name: "Ensaio · últimos 30 dias" });
const last_rehearse = () => [...sent].reverse().find((b) => b.cmd === "auto_rehearse")?.args.automation;

before(async () => {
  s = await screen_start("/automacoes", {
    testMode: true,
    env: { PATH: `${path.join(fake, "bin")}:${process.env.PATH}` },
    seed: (ws) => {
      project = call(ws, "project_save", { scope: "personal", name: "P", description: "" });
      task_done(ws, "Publicação");
    },
  });
  page().on("request", (req) => {
    if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
    try {
      sent.push(JSON.parse(req.postData() || "{}"));
    } catch {
      // not a command
    }
  });
});

after(async () => {
  await screen_stop(s);
  fs.rmSync(fake, { recursive: true, force: true });
});

describe("the automations screen", () => {
  test("with no automation the list is empty and a new one starts with one task action", async () => {
    await until(async () => (await text_of(tabs())).includes("Minhas · 0"), "tab Minhas · 0");
    await until(
      () => page().getByText("Nenhuma automação ainda. Crie uma ou comece de uma receita do seu tipo de trabalho.").isVisible(),
      "empty text",
    );
    await shots("vazia");
    await page().getByRole("button", { name: "+ Nova automação" }).click();
    const actions = page().getByLabel("Ação", { exact: true });
    await until(async () => (await actions.count()) === 1, "one action");
    assert.equal(await actions.locator("option:checked").innerText(), "criar tarefa");
    await until(() => rehearsal().isVisible(), "rehearsal box");
    await until(async () => (await text_of(rehearsal())).includes("Não teria rodado nenhuma vez nos últimos 30 dias."), "rehearsal of nothing");
  });

  test("the trigger and condition fields hold their values within range", async () => {
    const trigger = page().getByLabel("Gatilho");
    await trigger.selectOption({ label: "toda semana" });
    assert.equal(await page().getByLabel("Dia").locator("option:checked").innerText(), "na segunda");
    assert.equal(await page().getByLabel("Hora").inputValue(), "9");
    await page().getByLabel("Hora").fill("30");
    await until(async () => (await page().getByLabel("Hora").inputValue()) === "23", "hour kept at 23");
    await trigger.selectOption({ label: "chegar um lead com nota ICP" });
    await page().getByLabel("Nota mínima").fill("150");
    await until(async () => (await page().getByLabel("Nota mínima").inputValue()) === "100", "score kept at 100");
    await trigger.selectOption({ label: "uma receita atrasar" });
    await page().getByLabel("Dias").first().fill("-5");
    await until(async () => (await page().getByLabel("Dias").first().inputValue()) === "0", "days kept at 0");

    await page().getByRole("button", { name: "+ condição" }).click();
    const reais = page().getByLabel("Valor em reais");
    for (const [typed, cents] of [
      ["2,50", 250],
      ["1.000", 100000],
    ]) {
      await reais.fill(typed);
      await until(async () => last_rehearse()?.conditions?.[0]?.value === cents, `${typed} sent as ${cents}`);
      assert.deepEqual(last_rehearse().trigger, { kind: "tx_overdue", days: 0 });
    }
    await page().getByRole("button", { name: "Cancelar" }).click();
    await until(() => page().getByText("Nenhuma automação ainda.", { exact: false }).isVisible(), "cancelled");
  });

  test("a recipe is rehearsed, with and without a condition, then saved and turned on", async () => {
    await tabs().getByRole("tab", { name: "Receitas" }).click();
    const area = page().getByRole("tablist", { name: "Área" });
    assert.equal(await area.getByRole("tab", { selected: true }).innerText(), "Vende sites");
    await shots("receitas");
    await page().getByRole("button", { name: /Site no ar: pedir depoimento em 7 dias/ }).click();
    assert.equal(await tabs().getByRole("tab", { selected: true }).innerText(), "Minhas · 0");
    assert.equal(await page().getByLabel("Nome", { exact: true }).inputValue(), "Site no ar: pedir depoimento");
    await until(async () => (await text_of(rehearsal())).includes("Teria rodado 1 vez:"), "rehearsal of one");
    assert.ok((await text_of(rehearsal())).includes("P · Publicação"));

    await page().getByRole("button", { name: "+ condição" }).click();
    assert.equal(await page().getByLabel("Campo").locator("option:checked").innerText(), "o valor");
    assert.equal(await page().getByLabel("Comparação").locator("option:checked").innerText(), "for maior que");
    await page().getByLabel("Valor em reais").fill("1000");
    await until(async () => (await text_of(rehearsal())).includes("Teria rodado 0 vezes (1 pulariam pela condição):"), "rehearsal skipped");
    const line = rehearsal().getByText("P · Publicação · a condição não bateu: pularia");
    assert.match(await line.getAttribute("class"), /text-faint/);
    await rehearsal().scrollIntoViewIfNeeded();
    await shots("ensaio");

    await page().getByRole("button", { name: "Tirar condição" }).click();
    await until(async () => (await text_of(rehearsal())).includes("Teria rodado 1 vez:"), "rehearsal again");
    await page().getByRole("button", { name: "Salvar e ligar" }).click();
    await says("Salva e ligada: vale daqui para frente.");
    await until(async () => (await text_of(tabs())).includes("Minhas · 1"), "tab Minhas · 1");
    const list = await invoke("auto_list", {});
    assert.equal(list.length, 1);
    assert.equal(list[0].recipe, "depoimento");
    assert.equal(list[0].enabled, true);
    // The saved one stays selected, now with its off switch and delete.
    await until(() => page().getByRole("button", { name: "Desligar" }).isVisible(), "saved editor");
    assert.equal(await page().getByRole("button", { name: "Cancelar" }).count(), 0);
    await shots("minhas");

    // Typing a name never asks for a rehearsal (once the saved one's editor has had its own).
    await until(async () => (await text_of(rehearsal())).includes("Teria rodado 1 vez:"), "saved editor rehearsed");
    const rehearsals = sent.filter((b) => b.cmd === "auto_rehearse").length;
    await page().getByLabel("Nome", { exact: true }).fill("Site no ar: pedir depoimento ");
    await page().waitForTimeout(900);
    assert.equal(sent.filter((b) => b.cmd === "auto_rehearse").length, rehearsals);

    const entry = page().getByRole("region", { name: "Suas automações" }).getByRole("button", { name: /Site no ar/ });
    assert.equal(await entry.getAttribute("title"), 'Quando tarefa concluída com "publica": criar tarefa');
    await page().getByRole("button", { name: "Desligar" }).click();
    await says("Salva (desligada).");
    await until(async () => (await text_of(entry)).includes("Desligada · nunca rodou"), "entry off");
    await until(() => page().getByRole("button", { name: "Salvar desligada" }).isVisible(), "off editor");
    await page().getByRole("button", { name: "Salvar e ligar" }).click();
    await says("Salva e ligada: vale daqui para frente.");
    await until(async () => (await text_of(entry)).includes("Ligada · nunca rodou"), "entry on");
  });

  test("in the runs, a new run is found, opened, undone and run again", async () => {
    await tabs().getByRole("tab", { name: "O que rodou" }).click();
    await until(() => page().getByText("Nada por aqui ainda.").isVisible(), "no runs");
    await page().getByRole("button", { name: "Conferir agora" }).click();
    await says("Conferido: nada novo para rodar.");

    await task_done_in_page("Publicação");
    await page().getByRole("button", { name: "Conferir agora" }).click();
    // A tick of the door's runner may have found it first.
    await until(async () => /Rodou 1 vez\.|Conferido: nada novo para rodar\./.test(await text_of(message())), "run now answered");
    const row = page().locator("li[data-run]").first();
    await until(() => row.isVisible(), "a run row");
    await until(() => row.getByRole("button", { name: "Desfazer" }).isVisible(), "undo button");
    assert.ok((await text_of(row)).includes("Site no ar: pedir depoimento"));
    assert.ok((await text_of(row)).includes("P: "));
    await shots("rodou");

    await row.getByRole("button", { name: "Abrir" }).click();
    await until(async () => page().url().includes("/projetos"), "moved to projects");
    await page().goBack();
    await tabs().getByRole("tab", { name: "O que rodou" }).click();

    await page().locator("li[data-run]").first().getByRole("button", { name: "Desfazer" }).click();
    await says("Desfeito.");
    const undone = page().locator("li[data-run]").first();
    await until(async () => (await text_of(undone)).includes("desfeita"), "undone label");
    assert.match(await undone.locator("span.line-through").getAttribute("class"), /line-through/);
    assert.equal(await undone.getByRole("button", { name: "Abrir" }).count(), 0);
    await undone.getByRole("button", { name: "Rodar de novo" }).click();
    await says("Rodou de novo.");
    await until(() => page().locator("li[data-run]").first().getByRole("button", { name: "Desfazer" }).isVisible(), "ran again");
  });

  test("a message waits for a confirmation in a box and can be dismissed", async () => {
    await invoke("auto_save", {
      automation: {
        id: null,
        name: "Mensagem da entrega",
        enabled: true,
        trigger: { kind: "task_done", contains: "entrega" },
        conditions: [],
        actions: [{ kind: "message", text: "Oi! Tudo certo com {titulo}?" }],
        recipe: "",
      },
    });
    await task_done_in_page("Entrega");
    await invoke("auto_run_now", {});
    // The box shows after the page's next reload; an action of the page reloads at once.
    await page().getByRole("button", { name: "Conferir agora" }).click();
    const box = page().getByRole("region", { name: "Esperando confirmação" });
    await until(() => box.isVisible(), "waiting box");
    const text = await text_of(box);
    assert.ok(text.includes("ESPERANDO VOCÊ · Mensagem da entrega"), text);
    assert.ok(text.includes('WhatsApp para P (sem telefone no cadastro): "Oi! Tudo certo com Entrega?"'), text);
    assert.ok(await box.getByRole("button", { name: "Abrir no WhatsApp" }).isDisabled());
    await tabs().getByRole("tab", { name: "Minhas · 2" }).click();
    assert.ok(await box.isVisible(), "the box shows on every tab");
    await shots("esperando");
    await box.getByRole("button", { name: "Não mandar" }).click();
    await says("Mensagem descartada.");
    await until(async () => (await box.count()) === 0, "box gone");
  });

  test("a message with a phone is confirmed and sent on to WhatsApp, whose failure shows in the message line", async () => {
    await invoke("crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol", phone: "(81) 99999-0000" } });
    await invoke("auto_save", {
      automation: {
        id: null,
        name: "Cobrança",
        enabled: true,
        trigger: { kind: "tx_overdue", days: 3 },
        conditions: [],
        actions: [{ kind: "message", text: "Oi! A parcela de {valor} venceu." }],
        recipe: "cobranca",
      },
    });
    await invoke("finance_save", {
      tx: { id: null, scope: "personal", kind: "in", description: "Padaria Sol", amount: 45000, due: day_shift(-3), paidAt: null },
    });
    await tabs().getByRole("tab", { name: "O que rodou" }).click();
    await page().getByRole("button", { name: "Conferir agora" }).click();
    const box = page().getByRole("region", { name: "Esperando confirmação" }).filter({ hasText: "Cobrança" });
    await until(() => box.isVisible(), "waiting box with a phone");
    assert.ok((await text_of(box)).includes('WhatsApp para Padaria Sol: "Oi! A parcela de R$'));
    const filters = page().getByRole("tablist", { name: "Filtro" });
    await filters.getByRole("tab", { name: "Esperando · 1" }).click();
    await until(async () => (await page().locator("li[data-run]").count()) === 1, "only the waiting run");
    assert.ok((await text_of(page().locator("li[data-run]"))).includes("Padaria Sol: WhatsApp para Padaria Sol esperando você"));
    await filters.getByRole("tab", { name: "Com erro · 0" }).click();
    await until(() => page().getByText("Nada por aqui ainda.").isVisible(), "no run in error");
    await filters.getByRole("tab", { name: "Tudo" }).click();
    const sending = sent.length;
    await box.getByRole("button", { name: "Abrir no WhatsApp" }).click();
    await says("WhatsApp aberto com a mensagem. Revise e aperte enviar lá.");
    await until(async () => opened().some((u) => u.startsWith("https://wa.me/5581999990000?text=")), "the opener got the link");
    const call_sent = sent.slice(sending).find((b) => b.cmd === "outreach_whatsapp");
    const company = (await invoke("crm_companies", { scope: "personal" })).find((c) => c.name === "Padaria Sol");
    const runs = await invoke("auto_runs", { automationId: null, limit: 200 });
    const run = runs.find((r) => r.automation === "Cobrança");
    assert.equal(run.status, "sent");
    assert.match(run.detail.pending.text, /^Oi! A parcela de R\$\s450,00 venceu\.$/);
    assert.deepEqual(call_sent.args, {
      phone: "(81) 99999-0000",
      text: run.detail.pending.text,
      companyId: company.id,
      opportunityId: null,
      today: day_shift(0),
    });
  });

  test("deleting the selected automation leaves nothing selected", async () => {
    await tabs().getByRole("tab", { name: "Minhas · 3" }).click();
    await page().getByRole("button", { name: /Site no ar: pedir depoimento/ }).click();
    const did = page().getByRole("region", { name: "O que ela fez" });
    await until(() => did.isVisible(), "what it did");
    const row = did.locator("li[data-run]").first();
    assert.ok(await row.getByRole("button", { name: "Desfazer" }).isVisible());
    assert.equal(await row.getByRole("button", { name: "Abrir" }).count(), 0);
    assert.ok(!(await text_of(row)).includes("· Site no ar"), "no automation name in its own runs");
    await page().getByRole("button", { name: "Apagar" }).click();
    await says("Automação apagada. O que ela já fez continua.");
    await until(async () => (await text_of(tabs())).includes("Minhas · 2"), "two left");
    await until(() => page().getByText("Nenhuma automação ainda.", { exact: false }).isVisible(), "nothing selected");
    assert.deepEqual(s.t.errors, []);
  });
});
