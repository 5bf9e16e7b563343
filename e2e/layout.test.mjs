// Browser tests of the screens at 1024×700 and 1440×900, in a test-mode workspace the test data
// seeder filled: controls that show their whole text, nothing under the floating chat button, and
// the keyboard's way into what a "+" button opens and across the board.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { held_within, screen_start, screen_stop } from "./page.mjs";

let s;
before(async () => {
  s = await screen_start("/teste", { testMode: true });
  const card = s.t.page.getByRole("region", { name: "Dados de teste" });
  await card.getByRole("button", { name: "Criar dados de teste" }).click();
  await card.getByText("Pronto. Abra o roteiro de teste.").waitFor({ timeout: 180_000 });
});
after(async () => {
  await screen_stop(s);
});

/** Opens `route` afresh at `width`×`height`. */
async function visit(route, width = 1024, height = 700) {
  const { page } = s.t;
  await page.setViewportSize({ width, height });
  await page.goto(s.door.at(route));
  await page.reload();
  await page.locator("main h1").first().waitFor();
  return page;
}

/** How much of each field's text its box leaves out, in px (0 when it fits), with the field's text. */
const text_overflow = (fields) =>
  fields.evaluateAll((els) => {
    const ctx = document.createElement("canvas").getContext("2d");
    return els.map((el) => {
      const s = getComputedStyle(el);
      ctx.font = s.font;
      const text = el.value || el.placeholder;
      const inner = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      return [text, Math.max(0, Math.ceil(ctx.measureText(text).width - inner))];
    });
  });

describe("cut or hidden controls", () => {
  test("Configurações at 1024×700: every funnel stage and loss reason shows its whole name", async () => {
    const page = await visit("/configuracoes");
    const stages = page.getByRole("list", { name: "Estágios do funil" }).locator("input:not([type=checkbox])");
    const reasons = page.getByRole("list", { name: "Motivos de perda" }).locator("input:not([type=checkbox])");
    await reasons.first().waitFor();
    for (const fields of [stages, reasons]) {
      const cut = (await text_overflow(fields)).filter(([, px]) => px > 0);
      assert.deepEqual(cut, []);
    }
  });

  test("a proposal's installment descriptions show their whole text at 1024×700", async () => {
    const page = await visit("/contratos");
    await page.getByRole("tab", { name: "Agência Exemplo" }).click();
    const row = page.getByRole("row").filter({ has: page.getByText("Site com agendamento", { exact: true }) });
    // Enter on the row opens the editor; a double click could land on a button of the row.
    await row.focus();
    await page.keyboard.press("Enter");
    const descriptions = page.locator("[aria-label^='Descrição da parcela']");
    await descriptions.first().waitFor({ state: "attached" }).catch(async (e) => {
      if (process.env.LAYOUT_SHOTS) await page.screenshot({ path: path.join(process.env.LAYOUT_SHOTS, "failed-parcelas.png") });
      throw e;
    });
    await descriptions.first().scrollIntoViewIfNeeded();
    const texts = await text_overflow(descriptions);
    assert.ok(texts.some(([t]) => t === "Entrada") && texts.some(([t]) => t === "Na entrega"), JSON.stringify(texts));
    assert.deepEqual(texts.filter(([, px]) => px > 0), []);
  });

  test("at the end of Finanças the last Recebi is clear of the chat button", async () => {
    const page = await visit("/financas");
    await page.getByRole("tab", { name: "Agência Exemplo" }).click();
    const received = page.getByRole("list", { name: "Lançamentos" }).getByRole("button", { name: "Recebi" });
    await received.first().waitFor();
    await received.last().scrollIntoViewIfNeeded();
    await page.locator("main > div").first().evaluate((el) => (el.scrollTop = el.scrollHeight));
    const a = await received.last().boundingBox();
    const c = await page.locator("button.chat-button").boundingBox();
    const overlap = a.x < c.x + c.width && a.x + a.width > c.x && a.y < c.y + c.height && a.y + a.height > c.y;
    assert.equal(overlap, false, JSON.stringify({ recebi: a, chat: c }));
  });

  test("at 1440×900 a board of four columns shows Feito whole, with no scrollbar", async () => {
    const projects = await s.t.page.evaluate(() => window.__QUORVELLE__.invoke("projects_list"));
    const project = projects.find((p) => p.name === "Site da Padaria Sol");
    const page = await visit(`/projetos?p=${project.id}`, 1440, 900);
    const done = page.getByRole("region", { name: "Feito", exact: true });
    await done.waitFor();
    const row = done.locator("xpath=..");
    assert.ok(await row.evaluate((el) => el.scrollWidth <= el.clientWidth), "the board scrolls sideways");
    const r = await done.boundingBox();
    const box = await row.boundingBox();
    assert.ok(r.x + r.width <= box.x + box.width + 1, JSON.stringify({ feito: r, board: box }));
    await page.setViewportSize({ width: 1024, height: 700 });
  });

  test("a 600-character task title takes three lines on its card and shows whole on hover and in the panel", async () => {
    const page = s.t.page;
    const projects = await page.evaluate(() => window.__QUORVELLE__.invoke("projects_list"));
    const project = projects.find((p) => p.name === "Site da Padaria Sol");
    const board = await page.evaluate((id) => window.__QUORVELLE__.invoke("board_get", { projectId: id }), project.id);
    const title = "Revisar o texto da página inicial com o cliente ".repeat(13).slice(0, 600).trim();
    const id = await page.evaluate(([t, p, c]) => window.__QUORVELLE__.invoke("task_save", { task: { projectId: p, title: t, columnId: c } }), [title, project.id, board.columns[0].id]);
    await visit(`/projetos?p=${project.id}`);
    const card = page.locator(`[data-task="${id}"]`);
    await card.waitFor();
    const button = card.getByRole("button").first();
    assert.equal(await button.getAttribute("title"), title);
    const lines = await button.evaluate((el) => el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight));
    assert.ok(lines <= 3.2, `the card's title takes ${lines} lines`);
    await button.click();
    const field = page.getByRole("complementary", { name: "Tarefa" }).getByLabel("Título");
    assert.equal(await field.inputValue(), title);
    assert.ok(await field.evaluate((el) => el.scrollHeight <= el.clientHeight + 1 && el.scrollWidth <= el.clientWidth + 1), "the panel hides part of the title");
    await page.evaluate((i) => window.__QUORVELLE__.invoke("task_delete", { id: i }), id);
  });
});

/** "+" buttons by route: the field the keyboard should land in once the button opened its form. */
const PLUS = [
  { route: "/crm", open: (p) => p.getByRole("tab", { name: "Empresas" }).click(), button: "Empresa", field: "Nome da empresa" },
  { route: "/financas", button: "Lançamento", field: "Com o quê" },
  { route: "/projetos", button: "Novo projeto", field: "Nome" },
  { route: "/social", button: "Novo post", field: null },
  { route: "/campanhas", button: "Nova campanha", field: null },
];

describe("the keyboard", () => {
  for (const plus of PLUS) {
    test(`"+ ${plus.button}" in ${plus.route} puts the keyboard in the first field of what it opens`, async () => {
      const page = await visit(plus.route);
      await plus.open?.(page);
      const button = page.getByRole("button", { name: plus.button, exact: true }).first();
      await button.focus();
      await page.keyboard.press("Enter");
      const focus = () =>
        page.evaluate(() => {
          const el = document.activeElement;
          return { tag: el?.tagName, label: el?.getAttribute("aria-label") ?? el?.closest("label")?.textContent?.trim() ?? el?.id };
        });
      await held_within(async () => ["INPUT", "TEXTAREA", "SELECT"].includes((await focus()).tag), 5_000);
      const focused = await focus();
      assert.ok(["INPUT", "TEXTAREA", "SELECT"].includes(focused.tag), JSON.stringify(focused));
      if (plus.field) assert.match(focused.label ?? "", new RegExp(`^${plus.field}`), JSON.stringify(focused));
    });
  }

  test("on the board, Space then → moves a card one column and ← moves it back", async () => {
    const page = s.t.page;
    const projects = await page.evaluate(() => window.__QUORVELLE__.invoke("projects_list"));
    const project = projects.find((p) => p.name === "Site da Padaria Sol");
    const column_of = async (id) => {
      const b = await page.evaluate((p) => window.__QUORVELLE__.invoke("board_get", { projectId: p }), project.id);
      return b.columns.findIndex((c) => c.id === b.tasks.find((t) => t.id === id).columnId);
    };
    await visit(`/projetos?p=${project.id}`, 1440, 900);
    const first = page.getByRole("region", { name: "A fazer", exact: true }).locator("[data-task]").first();
    const id = Number(await first.getAttribute("data-task"));
    assert.equal(await column_of(id), 0);
    for (const [key, want] of [
      ["ArrowRight", 1],
      ["ArrowRight", 2],
      ["ArrowLeft", 1],
    ]) {
      // The keyboard sensor takes each key on its next frame: the presses are paced, the column polled.
      await page.locator(`[data-task="${id}"]`).focus();
      await page.keyboard.press("Space");
      await page.waitForTimeout(200);
      await page.keyboard.press(key);
      await page.waitForTimeout(200);
      await page.keyboard.press("Space");
      const ok = await held_within(async () => (await column_of(id)) === want, 5_000);
      assert.ok(ok, `after ${key} the card is in column ${await column_of(id)}, not ${want}`);
      await page.waitForTimeout(400);
    }
    await page.setViewportSize({ width: 1024, height: 700 });
  });
});
