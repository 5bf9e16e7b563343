// Browser tests of the home's header, quick ask and panel editing against the real back end:
// the summary figures on real tasks, a question handed to the chat panel, a drag, a resize and
// keyboard moves stored in `ui.home` that survive a reload, and "Cancelar" storing nothing.
//
// With HOME_EDIT_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, shot_taker, tab_opener, workspace_new } from "./page.mjs";

let browser;
let tab;
const shot = shot_taker("HOME_EDIT_SHOTS");

before(async () => {
  browser = await browser_start();
  tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

const HOME = {
  current: "dia",
  boards: [
    {
      id: "dia",
      name: "Dia a dia",
      widgets: [
        { id: "tarefas", x: 0, y: 0, w: 4, h: 2 },
        { id: "receita", x: 4, y: 0, w: 4, h: 2 },
        { id: "horas", x: 8, y: 0, w: 4, h: 1 },
        { id: "cerebro", x: 8, y: 1, w: 3, h: 1 },
      ],
    },
  ],
};

const card = (page, name) => page.getByRole("region", { name, exact: true });
async function place(page, name) {
  const c = card(page, name);
  return ["data-x", "data-y", "data-w", "data-h"].map((a) => c.getAttribute(a));
}
const placed = async (page, name) => (await Promise.all(await place(page, name))).map(Number);
const grip = (page, name) => page.getByRole("button", { name: `Mover ${name}. Setas movem; Shift e setas mudam o tamanho` });
const stored_home = (ws) => call(ws, "settings_all")["ui.home"];

describe("the home header, quick ask and editing", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_new();
    call(ws, "setting_set", { key: "onboarding.skipped", value: true });
    call(ws, "setting_set", { key: "ui.segment", value: "tudo" });
    call(ws, "setting_set", { key: "profile.name", value: "Ana" });
    call(ws, "setting_set", { key: "ui.home", value: HOME });
    const due = new Date();
    due.setDate(15);
    const day = `${due.getFullYear()}-${String(due.getMonth() + 1).padStart(2, "0")}-15`;
    call(ws, "finance_save", {
      tx: { id: null, scope: "personal", kind: "in", description: "Site", category: "", account: "", amount: 410000, due: day, paidAt: null, notes: "" },
    });
    const project = call(ws, "project_save", { id: null, scope: "personal", name: "Site", description: "", setup: null });
    for (const title of ["Revisar contrato", "Enviar proposta", "Ligar para Joana"])
      call(ws, "task_save", { task: { id: null, projectId: project, title } });
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  for (const theme of ["light", "dark"]) {
    test(`the header greets by name and counts the real open tasks (${theme})`, async () => {
      const t = await tab(door, "/", theme);
      try {
        const summary = t.page.getByRole("complementary", { name: "Resumo de hoje" });
        const row = (label) => summary.getByRole("link", { name: new RegExp(`^${label}`) });
        // Each figure has a query of its own, so each row is waited for.
        const shows = (label, pattern) => eventually(async () => pattern.test(await row(label).innerText()), 15_000, `${label}: ${pattern}`);
        await shows("Tarefas abertas", /Tarefas abertas\s*3$/);
        assert.equal(await row("Tarefas abertas").getAttribute("href"), "#/projetos");
        await shows("A receber no mês", /R\$\s4\.100,00$/);
        await shows("Pipeline aberto", /R\$\s0,00$/);
        await shows("Conhecimento", /Não conectado$/);
        await shows("Assistente de IA", /Não configurado$/);
        assert.match(await summary.innerText(), /Tudo local, nada enviado para fora/);
        assert.match(await t.page.getByText(/^(Bom dia|Boa tarde|Boa noite), Ana$/).textContent(), /, Ana$/);
        assert.ok(await t.page.getByText("01 · Início").isVisible());
        const links = t.page.getByRole("navigation", { name: "Criar" });
        assert.deepEqual(await links.getByRole("link").allInnerTexts(), ["Tarefa", "Lançamento", "Oportunidade", "Contrato", "Nota"]);
        await shot(t.page, `home-header-${theme}`);
        assert.deepEqual(t.errors, []);
        assert.deepEqual(t.writes, []);
      } finally {
        await t.close();
      }
    });
  }

  test("a question typed in the quick ask opens the chat panel with it", async () => {
    const t = await tab(door, "/");
    try {
      const box = t.page.getByLabel("Peça algo ao Quorvelle");
      await box.fill("quanto recebi este mês?");
      await box.press("Enter");
      const chat = t.page.getByRole("region", { name: "Quorvelle Chat" });
      await chat.waitFor();
      await chat.getByText("quanto recebi este mês?").first().waitFor();
      assert.equal(await box.inputValue(), "");
      assert.ok(await t.page.getByRole("group", { name: "Exemplos" }).isVisible());
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("an order typed in the quick ask is proposed, confirmed with Enter and reported", async () => {
    const t = await tab(door, "/");
    try {
      const box = t.page.getByLabel("Peça algo ao Quorvelle");
      await box.fill("despesa 110 software Figma");
      const proposal = t.page.getByRole("region", { name: "Ação para conferir" });
      await proposal.waitFor();
      await box.press("Enter");
      const status = t.page.getByRole("status").filter({ hasText: "Feito pelo Chat" });
      await status.waitFor();
      assert.match(await status.innerText(), /^Feito: .+ Está em "Feito pelo Chat", com Desfazer\.$/);
      assert.equal(await box.inputValue(), "");
      const month = call(ws, "finance_list", { scope: "personal", from: "2000-01-01", to: "2100-12-31" });
      assert.ok(month.some((r) => r.kind === "out" && r.amount === 11000), "the expense is stored");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("Cancelar after a move and a rename leaves ui.home as stored", async () => {
    const t = await tab(door, "/");
    try {
      await card(t.page, "Horas da semana").waitFor();
      await t.page.getByRole("button", { name: "Editar painel" }).click();
      await grip(t.page, "Tarefas abertas").press("ArrowRight");
      await t.page.getByLabel("Nome deste painel").fill("Outro nome");
      await t.page.getByRole("button", { name: "Adicionar Agenda de hoje" }).click();
      await t.page.getByRole("button", { name: "Cancelar" }).click();
      await t.page.getByRole("heading", { name: "Dia a dia" }).waitFor();
      assert.deepEqual(stored_home(ws), HOME);
      assert.deepEqual(t.writes, []);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  for (const theme of ["light", "dark"]) {
    test(`a drag, a resize and keyboard moves are saved in ui.home and survive a reload (${theme})`, async () => {
      call(ws, "setting_set", { key: "ui.home", value: HOME });
      const t = await tab(door, "/", theme);
      try {
        const page = t.page;
        await card(page, "Horas da semana").waitFor();
        await page.getByRole("button", { name: "Editar painel" }).click();
        await page.getByRole("heading", { name: "Editando o Início" }).waitFor();

        // Drag Tarefas abertas by its grip far to the right: it stops at the right edge.
        await page.getByRole("region", { name: "Painel do Início" }).evaluate((el) => el.scrollIntoView());
        const from = await grip(page, "Tarefas abertas").boundingBox();
        const x = from.x + from.width / 2;
        const y = from.y + from.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(x + 300, y + 10, { steps: 8 });
        await page.getByText("SOLTAR AQUI · 4 × 2").waitFor();
        await shot(page, `home-edit-drag-${theme}`);
        await page.mouse.move(1430, y + 10, { steps: 8 });
        await page.mouse.up();
        assert.deepEqual(await placed(page, "Tarefas abertas"), [8, 0, 4, 2]);
        // The cards it landed on were pushed down below it.
        assert.deepEqual(await placed(page, "Horas da semana"), [8, 2, 4, 1]);

        // Resize Receita do mês with its corner, one column wider and one row higher.
        const receita = card(page, "Receita do mês");
        const corner = await receita.locator("[data-resize]").boundingBox();
        const grid = await receita.locator("xpath=..").boundingBox();
        const col = (grid.width - 11 * 12) / 12 + 12;
        await page.mouse.move(corner.x + corner.width / 2, corner.y + corner.height / 2);
        await page.mouse.down();
        await page.mouse.move(corner.x + col, corner.y + 104, { steps: 8 });
        await page.mouse.up();
        const [, , rw, rh] = await placed(page, "Receita do mês");
        assert.deepEqual([rw, rh], [5, 3]);

        // Keyboard: Shift+Left narrows Conhecimento to its two-column least; Up at the top does nothing.
        const cerebro = grip(page, "Conhecimento");
        await cerebro.focus();
        await page.keyboard.press("Shift+ArrowLeft");
        await page.keyboard.press("Shift+ArrowLeft");
        assert.equal((await placed(page, "Conhecimento"))[2], 2);
        const before = await placed(page, "Receita do mês");
        assert.equal(before[1], 0);
        await grip(page, "Receita do mês").press("ArrowUp");
        assert.deepEqual(await placed(page, "Receita do mês"), before);
        await shot(page, `home-edit-${theme}`);

        const shown = {};
        for (const n of ["Tarefas abertas", "Receita do mês", "Horas da semana", "Conhecimento"]) shown[n] = await placed(page, n);
        await page.getByRole("button", { name: "Salvar disposição" }).click();
        await page.getByRole("button", { name: "Editar painel" }).waitFor();
        assert.deepEqual(
          t.writes.map((w) => w.key),
          ["ui.home"],
        );
        const stored = stored_home(ws);
        const by_id = Object.fromEntries(stored.boards[0].widgets.map((p) => [p.id, [p.x, p.y, p.w, p.h]]));
        assert.deepEqual(by_id.tarefas, shown["Tarefas abertas"]);
        assert.deepEqual(by_id.receita, shown["Receita do mês"]);
        assert.deepEqual(by_id.cerebro, shown.Conhecimento);
        assert.deepEqual((await invoke(page, "settings_all"))["ui.home"], stored);

        await page.reload();
        // The first drawing may come before the settings arrive; wait for the stored layout.
        await eventually(async () => (await placed(page, "Tarefas abertas").catch(() => [])).join() === shown["Tarefas abertas"].join());
        for (const [n, p] of Object.entries(shown)) assert.deepEqual(await placed(page, n), p, n);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
