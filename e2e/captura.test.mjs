// Browser tests of the capture page at #/captura through `quorvelle serve` on the real back end:
// its layout, a line saved to the inbox, as a task with a block, as a follow-up with and without
// an open deal, the user's overrides, the empty line and the locked app.
//
//   node --test e2e/captura.test.mjs     (the executable must embed the built page)
//
// With CAPTURA_SHOTS=<folder> it also writes screenshots (660×340, both themes).
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browser_start, call, day_shift, door_start, invoke, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let ws;
let door;
let ids;
const TODAY = day_shift(0);
const br = (day) => day.split("-").reverse().join("/");

before(async () => {
  browser = await browser_start();
  ws = workspace_new();
  workspace_past_first_run(ws);
  ids = {
    site: call(ws, "project_save", { scope: "personal", name: "Site novo", description: "" }),
    life: call(ws, "project_save", { scope: "personal", name: "Vida pessoal", description: "", setup: { methods: ["gtd"] } }),
    barber: call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Barbearia do Dom" } }),
    optics: call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Ótica Visão" } }),
  };
  ids.deal = call(ws, "crm_opp_save", { opp: { id: null, companyId: ids.barber, title: "Site", value: 0, stage: "proposta", chance: 40 }, today: TODAY });
  door = await door_start(ws);
});

after(async () => {
  await door?.stop();
  await browser?.close();
  ws?.remove();
});

/** A new capture page at the capture window's size. */
async function capture(theme = "light") {
  const context = await browser.newContext({ viewport: { width: 660, height: 340 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript((t) => localStorage.setItem("quorvelle.theme", t), theme);
  await page.goto(door.at("/captura"));
  const line = page.getByLabel("O que você quer guardar");
  await line.waitFor();
  // The lists are loaded when the automatic project is offered.
  await page.getByLabel("Projeto", { exact: true }).locator("option", { hasText: "Vida pessoal" }).waitFor({ state: "attached" });
  return { page, line, errors, close: () => context.close() };
}

const board_tasks = async (page, projectId) => (await invoke(page, "board_get", { projectId })).tasks;

/** The friday after today ("sexta" on a friday is next week's). */
function next_friday() {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  const n = (5 - d.getDay() + 7) % 7 || 7;
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

describe("the capture page", () => {
  test("shows the line, the destination and the hint, and nothing of the main frame", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      await page.getByRole("heading", { name: "CAPTURA RÁPIDA" }).waitFor();
      assert.equal(await line.getAttribute("placeholder"), "Ex.: mandar proposta pra Barbearia do Dom sexta 15h #vendas");
      assert.ok(await line.evaluate((el) => el === document.activeElement));
      await page.getByRole("button", { name: "Guardar · Enter" }).waitFor();
      await page.getByRole("button", { name: "Esc" }).waitFor();
      const where = page.getByRole("region", { name: "Para onde vai" });
      assert.deepEqual(await where.getByLabel("Tipo").locator("option").allTextContents(), ["Caixa de entrada (GTD)", "Tarefa em projeto", "Follow-up no CRM"]);
      await where.getByText("Entendo data, hora, #etiqueta e o nome do cliente. Sem nada disso, vai para a caixa de entrada.", { exact: true }).waitFor();
      assert.equal(await page.getByLabel("Projeto", { exact: true }).inputValue(), String(ids.life));
      assert.equal(await page.locator("aside").count(), 0);
      assert.equal(await page.getByRole("button", { name: /Buscar/ }).count(), 0);
      assert.equal(await page.getByText("Quorvelle", { exact: true }).count(), 0);
      assert.ok(await page.locator("[data-drag-region]").first().isVisible());

      await line.fill("mandar proposta pra Barbearia do Dom sexta 15h #vendas");
      const chips = page.getByRole("list", { name: "O que eu entendi" }).getByRole("listitem");
      await page.getByText("Barbearia do Dom (CRM)", { exact: true }).waitFor();
      assert.deepEqual((await chips.allTextContents()).slice(1), ["Barbearia do Dom (CRM)", "#vendas"]);
      const folder = process.env.CAPTURA_SHOTS;
      if (folder) {
        for (const theme of ["light", "dark"]) {
          await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
          await page.waitForTimeout(300);
          await page.screenshot({ path: path.join(folder, `captura-${theme}.png`) });
        }
      }
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("a plain line goes to the inbox of the capture project, and the page resets", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      await line.fill("revisar contrato");
      await line.press("Enter");
      await page.getByRole("status").filter({ hasText: "Na caixa de entrada de Vida pessoal." }).waitFor();
      await page.getByRole("button", { name: "Guardado" }).waitFor();
      const board = await invoke(page, "board_get", { projectId: ids.life });
      const task = board.tasks.find((x) => x.title === "revisar contrato");
      assert.ok(task, JSON.stringify(board.tasks));
      assert.equal(task.gtdList, "inbox");
      assert.equal(task.columnId, board.columns.find((c) => !c.done).id);
      // 900 ms later the window would hide; the page is emptied for the next capture.
      await page.waitForFunction(() => document.querySelector("textarea").value === "", null, { timeout: 10_000 });
      await page.getByRole("status").waitFor({ state: "detached" });
    } finally {
      await t.close();
    }
  });

  test("a line with a day and an hour becomes a task with a 30-minute block", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      const tomorrow = day_shift(1);
      await line.fill("ligar para o contador amanhã 9h");
      await line.press("Enter");
      await page.getByRole("status").filter({ hasText: `Tarefa em Vida pessoal, prazo ${br(tomorrow)}.` }).waitFor();
      const task = (await board_tasks(page, ids.life)).find((x) => x.title === "ligar para o contador");
      assert.ok(task);
      assert.deepEqual([task.due, task.schedStart, task.schedMin, task.gtdList], [tomorrow, `${tomorrow}T09:00`, 30, null]);
    } finally {
      await t.close();
    }
  });

  test("a client with an open deal gets its follow-up moved; one without gets a history note", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      const friday = next_friday();
      await line.fill("mandar proposta pra Barbearia do Dom sexta 15h #vendas");
      await line.press("Enter");
      await page.getByRole("status").filter({ hasText: `Follow-up de Barbearia do Dom para ${br(friday)}, 15:00.` }).waitFor();
      const deal = (await invoke(page, "crm_opportunities", { scope: "personal" })).find((o) => o.id === ids.deal);
      assert.deepEqual([deal.followUpAt, deal.followUp], [`${friday}T15:00`, "mandar proposta pra Barbearia do Dom"]);

      await page.waitForFunction(() => document.querySelector("textarea").value === "", null, { timeout: 10_000 });
      const tomorrow = day_shift(1);
      await line.fill("ligar Ótica Visão amanhã");
      await line.press("Enter");
      await page
        .getByRole("status")
        .filter({ hasText: `Ótica Visão não tem negócio aberto: guardei como anotação no histórico, para ${br(tomorrow)}.` })
        .waitFor();
      const notes = await invoke(page, "crm_interactions", { companyId: ids.optics });
      assert.ok(
        notes.some((n) => n.kind === "nota" && n.text === `Para ${br(tomorrow)}: ligar Ótica Visão` && n.at.startsWith(TODAY)),
        JSON.stringify(notes),
      );
    } finally {
      await t.close();
    }
  });

  test("the user's choices win over the line's reading", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      await line.fill("comprar domínio");
      await page.getByLabel("Tipo").selectOption({ label: "Tarefa em projeto" });
      await page.getByLabel("Projeto", { exact: true }).selectOption({ label: "Site novo" });
      await page.getByLabel("Data").fill(day_shift(3));
      await line.press("Enter");
      await page.getByRole("status").filter({ hasText: `Tarefa em Site novo, prazo ${br(day_shift(3))}.` }).waitFor();
      const task = (await board_tasks(page, ids.site)).find((x) => x.title === "comprar domínio");
      assert.deepEqual([task?.due, task?.gtdList], [day_shift(3), null]);
    } finally {
      await t.close();
    }
  });

  test("an empty line is refused, and the locked app refuses the save", async () => {
    const t = await capture();
    try {
      const { page, line } = t;
      assert.equal(await page.getByRole("button", { name: "Guardar · Enter" }).isDisabled(), true);
      await line.press("Enter");
      await page.getByRole("alert").filter({ hasText: "Escreva o que você quer guardar." }).waitFor();

      await invoke(page, "sec_setup_password", { password: "cavalo bateria grampo" });
      const codes = await invoke(page, "sec_codes_new");
      await invoke(page, "sec_setup_finish", { confirm: codes[3] });
      await invoke(page, "sec_lock", { reason: "botao" });
      await line.fill("revisar contrato");
      await line.press("Enter");
      await page.getByRole("alert").filter({ hasText: "o Quorvelle está travado" }).waitFor();
      assert.equal(await line.inputValue(), "revisar contrato");
    } finally {
      await t.close();
    }
  });
});
