// Browser tests of the screens a first week goes through, at 1024×700: the document editor's form
// beside its sheet, the task rows of Início, the sidebar's entries before its cards, the last step
// of the notes guide, the notes count of Início after a new note, and pages that load without a
// console error. Widths are measured in the page, never compared as pixels.
//
// With TELAS_SHOTS=<folder> it also writes screenshots of what it looks at.
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";
import { call, day_shift, eventually, notes_folder_connected, screen_start, screen_stop, shot_taker } from "./page.mjs";

const shot = shot_taker("TELAS_SHOTS");
const today = day_shift(0);

/** A tab's console errors and failed loads from now on, and the page's own script errors. */
function console_watch(page) {
  const errors = [];
  page.on("console", (m) => m.type() === "error" && errors.push(`console: ${m.text()}`));
  page.on("pageerror", (e) => errors.push(`script: ${e}`));
  page.on("response", (r) => r.status() >= 400 && errors.push(`${r.status()} ${new URL(r.url()).pathname}`));
  return errors;
}

/**
 * Faults of the labelled fields inside `selector`, looked at in the page: a field narrower than
 * the longest word of its label, and a label whose text runs out of its own box (into the next).
 */
function label_faults(selector) {
  const root = document.querySelector(selector);
  if (!root) return [`nothing matches ${selector}`];
  const ctx = document.createElement("canvas").getContext("2d");
  const faults = [];
  for (const el of root.querySelectorAll("input, select, textarea")) {
    if (["checkbox", "radio", "hidden", "file", "color", "range"].includes(el.type)) continue;
    if (!el.checkVisibility() || el.getBoundingClientRect().width < 1) continue;
    for (const label of el.labels ?? []) {
      // The label's own text: not the options of a select it wraps.
      const parts = [];
      const walker = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (el.contains(n) || n.parentElement.closest("input, select, textarea, button")) continue;
        if (n.textContent.trim() !== "") parts.push(n);
      }
      for (const n of parts) {
        ctx.font = getComputedStyle(n.parentElement).font;
        const longest = Math.max(...n.textContent.split(/\s+/).map((w) => ctx.measureText(w).width));
        const inner = el.clientWidth;
        const name = n.textContent.trim();
        if (inner + 1 < longest) faults.push(`"${name}": its field ${Math.round(inner)} px for a ${Math.round(longest)} px word`);
        const range = document.createRange();
        range.selectNodeContents(n);
        const text = range.getBoundingClientRect();
        const box = n.parentElement.getBoundingClientRect();
        if (text.right > box.right + 1 || text.left < box.left - 1) faults.push(`"${name}": its text runs out of its box`);
      }
    }
  }
  return faults;
}

describe("at 1024×700 without a notes folder", () => {
  let s;
  let doc;
  let errors;
  before(async () => {
    s = await screen_start("/", {
      seed: (ws) => {
        const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol Nascente" } });
        call(ws, "crm_contact_save", { contact: { companyId: company, name: "Ana Lima", decides: true } });
        call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Site novo", value: 450000, stage: "conversa", chance: 40 }, today });
        doc = call(ws, "doc_save", {
          doc: {
            id: null,
            scope: "personal",
            kind: "proposta",
            number: 0,
            title: "Site institucional",
            status: "rascunho",
            companyId: company,
            clientName: "Padaria Sol Nascente",
            items: [{ name: "Site com agendamento", qty: 1, value: 480000 }],
            body: "",
            validDays: 15,
            payment: "Pix",
            issuedAt: today,
            installments: [],
          },
        });
        const project = call(ws, "project_save", { id: null, scope: "personal", name: "Reforma completa do site institucional da Padaria Sol Nascente", description: "", setup: null });
        call(ws, "task_save", { task: { id: null, projectId: project, title: "Briefing com a cliente" } });
      },
    });
    errors = console_watch(s.t.page);
  });
  after(() => screen_stop(s));

  /** Opens `route` afresh at `width`×`height`, with no console error so far. */
  async function visit(route, width = 1024, height = 700) {
    const { page } = s.t;
    await page.setViewportSize({ width, height });
    await page.goto("about:blank");
    errors.length = 0;
    await page.goto(s.door.at(route));
    await page.locator("main").first().waitFor();
    return page;
  }

  test("the proposal editor keeps its form wide enough for its fields, clear of the sheet", async () => {
    const page = await visit(`/contratos?doc=${doc}`);
    const title = page.getByLabel("Título", { exact: true });
    await eventually(async () => (await title.inputValue()) === "Site institucional", 15_000, "the editor open");
    await page.getByLabel("Contato", { exact: true }).waitFor();
    await shot(page, "editor-1024");
    const form = await page.locator("fieldset").first().boundingBox();
    const sheet = await page.getByText("A FOLHA", { exact: true }).locator("xpath=..").boundingBox();
    const total = await page.getByText(/^Total /).boundingBox();
    // Two fields side by side, each wider than its longest option or label.
    assert.ok(form.width >= 320, `the form is ${Math.round(form.width)} px wide`);
    assert.ok(form.x + form.width <= sheet.x + 1, JSON.stringify({ form, sheet }));
    assert.ok(total.x + total.width <= sheet.x + 1, JSON.stringify({ total, sheet }));
    assert.deepEqual(await page.evaluate(label_faults, "main"), []);
    const select = page.getByLabel("Cliente do CRM", { exact: true });
    const [inner, need] = await select.evaluate((el) => {
      const ctx = document.createElement("canvas").getContext("2d");
      const st = getComputedStyle(el);
      ctx.font = st.font;
      return [el.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight), ctx.measureText(el.selectedOptions[0].textContent).width];
    });
    assert.ok(inner + 1 >= need, `"Cliente do CRM" shows ${Math.round(inner)} px of its ${Math.round(need)} px choice`);
    // At 1440 the list of documents is beside the editor again.
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.getByRole("navigation", { name: "Lista de documentos" }).waitFor();
    await shot(page, "editor-1440");
    assert.deepEqual(await page.evaluate(label_faults, "main"), []);
    assert.deepEqual(errors, []);
  });

  test("Início's open tasks show the task whole and cut the long project name beside it", async () => {
    for (const [width, height] of [
      [1024, 700],
      [1440, 900],
    ]) {
      const page = await visit("/", width, height);
      const row = page.getByRole("region", { name: "Tarefas abertas" }).getByRole("listitem").filter({ hasText: "Briefing com a cliente" });
      await row.waitFor();
      await page.evaluate(() => document.fonts.ready);
      await row.scrollIntoViewIfNeeded();
      await shot(page, `inicio-${width}`);
      const [title, project] = await row.evaluate((li) =>
        [...li.children].map((el) => {
          // The text's own width against its box, to the fraction: a box short by a fraction of a
          // pixel already draws an ellipsis over the last letters.
          const range = document.createRange();
          range.selectNodeContents(el);
          return {
            text: el.textContent,
            title: el.getAttribute("title"),
            shown: el.getBoundingClientRect().width,
            whole: range.getBoundingClientRect().width,
            cut: getComputedStyle(el).textOverflow,
          };
        }),
      );
      assert.ok(title.whole <= title.shown + 0.02, `at ${width} the task shows ${title.shown} px of ${title.whole}`);
      assert.equal(project.text, "Reforma completa do site institucional da Padaria Sol Nascente");
      assert.ok(project.whole > project.shown, "the project name fits: no test of the cut");
      assert.equal(project.cut, "ellipsis");
      assert.equal(project.title, project.text);
    }
    assert.deepEqual(errors, []);
  });

  test("the sidebar shows its entries before the timer and the notes card, also at 150 %", async () => {
    // 910×512 is a laptop's screen of 1366×768 at a zoom of 150 %.
    for (const [width, height] of [
      [1024, 700],
      [910, 512],
      [1440, 900],
    ]) {
      const page = await visit("/", width, height);
      const nav = page.getByRole("navigation", { name: "Módulos" });
      await nav.getByRole("link", { name: "Guia do Quorvelle" }).waitFor();
      await page.getByText("Conecte o que você sabe").waitFor({ state: "attached" });
      await shot(page, `sidebar-${width}`);
      const seen = await nav.evaluate((el) => {
        const box = el.getBoundingClientRect();
        const links = [...el.querySelectorAll("a[href]")];
        // Whole in the nav and in the window: on a short window the nav scrolls with the cards below.
        const bottom = Math.min(box.bottom, window.innerHeight);
        const whole = links.filter((a) => {
          const r = a.getBoundingClientRect();
          return r.top >= box.top - 1 && r.bottom <= bottom + 1;
        });
        return { links: links.length, whole: whole.length, height: Math.round(bottom - box.top) };
      });
      // As many as at 1024×700 even on the shortest window.
      assert.ok(seen.whole >= 8, `at ${width}×${height}: ${JSON.stringify(seen)}`);
      // Rows are 38 px apart: the nav's height shows what fits of them, nothing else takes it.
      assert.ok(seen.whole >= Math.min(seen.links, Math.floor(seen.height / 38) - 3), JSON.stringify(seen));
      assert.ok(seen.height >= height - 260, `the entries have ${seen.height} px of ${height}`);
      // The card follows the last entry.
      const guide = await nav.getByRole("link", { name: "Guia do Quorvelle" }).evaluate((a) => a.getBoundingClientRect().bottom);
      const card = await page.getByText("Conecte o que você sabe").evaluate((p) => p.getBoundingClientRect().top);
      assert.ok(card > guide, JSON.stringify({ guide, card }));
    }
    assert.deepEqual(errors, []);
  });

  test("the notes guide's last step: a labelled folder field, the button inside its card", async () => {
    for (const [width, height] of [
      [1024, 700],
      [1440, 900],
    ]) {
      const page = await visit("/cerebro?modo=criar", width, height);
      await page.getByRole("textbox", { name: "Seu nome" }).fill("Ana Souza");
      for (let i = 0; i < 3; i++) await page.getByRole("button", { name: "Continuar", exact: true }).click();
      const field = page.getByRole("textbox", { name: "Pasta da base" });
      await field.waitFor();
      await shot(page, `guia-${width}`);
      const labels = await field.evaluate((el) => [...el.labels].filter((l) => l.checkVisibility()).map((l) => l.textContent.trim()));
      assert.deepEqual(labels, ["Pasta da base"]);
      assert.notEqual(await field.getAttribute("placeholder"), null);
      const card = await page.getByRole("region", { name: "Criar minha base de conhecimento" }).boundingBox();
      const button = await page.getByRole("button", { name: "Criar minha base de conhecimento", exact: true }).boundingBox();
      assert.ok(button.x >= card.x && button.x + button.width <= card.x + card.width, JSON.stringify({ card, button }));
      assert.deepEqual(await page.evaluate(label_faults, "main"), []);
    }
    assert.deepEqual(errors, []);
  });

  test("a load asks for the page's icon and gets it: no console error", async () => {
    const page = await visit("/");
    await page.getByRole("region", { name: "Tarefas abertas" }).getByText("Briefing com a cliente").waitFor({ state: "attached" });
    // The browser asks for an icon after the load.
    await page.waitForLoadState("networkidle");
    assert.deepEqual(errors, []);
    const href = await page.locator("link[rel=icon]").getAttribute("href", { timeout: 1000 });
    const icon = await page.request.get(new URL(href, s.door.url).href);
    assert.equal(icon.status(), 200);
    assert.equal(icon.headers()["content-type"], "image/png");
  });
});

describe("at 1024×700 with a notes folder", () => {
  let s;
  let vault;
  before(async () => {
    s = await screen_start("/", {
      seed: (ws) => {
        vault = notes_folder_connected(ws, { "ideias.md": "# Ideias\n", "projetos/site.md": "# Site\n" });
      },
    });
  });
  after(async () => {
    await screen_stop(s);
    if (vault) fs.rmSync(vault, { recursive: true, force: true });
  });

  test("Início counts a note made in Conhecimento without a reload", async () => {
    const { page } = s.t;
    const errors = console_watch(page);
    await page.setViewportSize({ width: 1024, height: 700 });
    const card = page.getByRole("region", { name: "Conhecimento", exact: true });
    const summary = page.getByRole("complementary", { name: "Resumo de hoje" });
    await card.getByText("2", { exact: true }).waitFor();
    await summary.getByText("2 notas", { exact: true }).waitFor();
    // Through the page's own links: a reload would read the count again anyway.
    await page.getByRole("navigation", { name: "Módulos" }).getByRole("link", { name: "Conhecimento", exact: true }).click();
    await page.getByRole("complementary", { name: "Notas" }).getByRole("button", { name: "Nota nova" }).click();
    await page.getByRole("textbox", { name: "Nome da nota nova (vai para o inbox)" }).fill("Reunião com a Ana");
    await page.keyboard.press("Enter");
    await page.getByRole("textbox", { name: "Nome da nota nova (vai para o inbox)" }).waitFor({ state: "detached" });
    await page.getByRole("link", { name: "Quorvelle, início" }).click();
    await card.getByText("3", { exact: true }).waitFor();
    await summary.getByText("3 notas", { exact: true }).waitFor();
    await shot(page, "inicio-notas-1024");
    assert.deepEqual(await page.evaluate(label_faults, "main"), []);
    assert.deepEqual(errors, []);
  });
});
