// Browser tests of what a keyboard user and the theme rules need across the money road, on the real
// back end: stage pills readable in both themes, check boxes with a focus outline, Portuguese drag
// announcements, focus back on the control that opened a dialog, and fields wide enough to read.
//
//   node --test e2e/keyboard.test.mjs     (the executable must embed the built page)
//
// With KEYS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
const today = day_shift(0);
const LONG_STAGE = "Primeiro contato com quem decide a compra";
const HOURS_TITLE = "Revisão do cardápio e das fotos da vitrine";

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/crm", {
    seed: (w) => {
      const company = call(w, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
      call(w, "crm_opp_save", {
        opp: { id: null, companyId: company, title: "Site novo", value: 120000, stage: "qualificado", chance: 10, followUpAt: null },
        today,
      });
      const won = call(w, "crm_opp_save", {
        opp: { id: null, companyId: company, title: "Cardápio impresso", value: 90000, stage: "proposta", chance: 60, followUpAt: null },
        today,
      });
      call(w, "setting_set", { key: "ui.vocab", value: { stages: { contato: { name: LONG_STAGE } } } });
      const doc = call(w, "doc_save", {
        doc: {
          id: null,
          scope: "personal",
          kind: "proposta",
          title: "Cardápio impresso",
          status: "rascunho",
          issuedAt: today,
          validDays: 15,
          companyId: company,
          opportunityId: won,
          clientName: "Padaria Sol",
          items: [{ name: "Identidade visual completa da padaria", qty: 1, value: 90000 }],
          installments: [{ due: today, amount: 90000 }],
        },
      });
      call(w, "doc_status", { id: doc, status: "aceita", today });
      call(w, "hours_rate_set", { kind: "company", id: company, rate: 15000 });
      call(w, "hours_save", {
        entry: { id: null, scope: "personal", companyId: company, title: HOURS_TITLE, day: today, minutes: 90, billable: true, rate: null },
      });
      call(w, "finance_save", {
        tx: { id: null, scope: "personal", kind: "in", description: "Consultoria avulsa", amount: 45000, due: day_shift(-2), paidAt: null },
      });
    },
  }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const { until, settled, shots } = screen_checks("KEYS_SHOTS", page);
const go = async (route, ready, what) => {
  await page().goto(door.at(route));
  await page().reload();
  await settled(ready, what);
};
const theme = (th) => page().evaluate((x) => document.documentElement.setAttribute("data-theme", x), th);
// What has focus, by its label or its text.
const focused = () =>
  page().evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "";
    return (el.getAttribute("aria-label") || el.textContent || "").trim();
  });

// The contrast of an element's text against its own background, both read as the browser computed them.
const contrast = (locator) =>
  locator.evaluate((el) => {
    const probe = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
    const rgb = (css) => {
      probe.clearRect(0, 0, 1, 1);
      probe.fillStyle = css;
      probe.fillRect(0, 0, 1, 1);
      return [...probe.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    };
    const lum = ([r, g, b]) => {
      const c = [r, g, b].map((v) => {
        const s = v / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    const style = getComputedStyle(el);
    const [a, b] = [lum(rgb(style.color)), lum(rgb(style.backgroundColor))].sort((x, y) => y - x);
    return { ratio: (a + 0.05) / (b + 0.05), color: style.color, background: style.backgroundColor };
  });

const outline = (locator) =>
  locator.evaluate((el) => {
    const s = getComputedStyle(el);
    const probe = document.createElement("span");
    probe.style.color = "var(--t-accent)";
    document.body.append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    return { width: s.outlineWidth, style: s.outlineStyle, accent: s.outlineColor === accent };
  });

// Tabs forward until `locator` has focus; fails after `max` presses.
const tab_to = async (locator, max = 40) => {
  for (let i = 0; i < max; i++) {
    if (await locator.evaluate((el) => el === document.activeElement)) return;
    await page().keyboard.press("Tab");
  }
  assert.fail("Tab never reached the element");
};

const crm_ready = async () => (await page().locator("[data-crm-loading]").count()) === 0 && (await page().getByLabel("Números do funil").count()) === 1;
const card = (title) => page().getByLabel(`Padaria Sol: ${title}`, { exact: true });

describe("the funnel by keyboard and in both themes", () => {
  test("stage pills are readable in both themes and a long name stays on one line, whole in its tooltip", async () => {
    await go("/crm", crm_ready, "funnel loaded");
    const board = page().getByLabel("Quadro do funil");
    const pills = board.locator(".chip-pill");
    assert.equal(await pills.count(), 8);
    for (const th of ["light", "dark"]) {
      await theme(th);
      for (let i = 0; i < 8; i++) {
        const c = await contrast(pills.nth(i));
        assert.ok(c.ratio >= 4.5, `${th} pill ${i}: ${c.color} on ${c.background} is ${c.ratio.toFixed(2)}:1`);
      }
    }
    await theme("light");
    const long = board.getByTitle(LONG_STAGE, { exact: true });
    const box = await long.evaluate((el) => {
      const name = el.firstElementChild ?? el;
      return { h: el.clientHeight, line: parseFloat(getComputedStyle(el).lineHeight) || 16, cut: name.scrollWidth > name.clientWidth, text: el.textContent };
    });
    assert.equal(box.text, `${LONG_STAGE}\u00a0· 0`, "the count stays after the cut name");
    assert.ok(box.h < box.line * 2, `the long pill wraps: ${box.h}px high`);
    assert.ok(box.cut, "the long name is cut");
    await board.evaluate((el) => el.scrollIntoView({ block: "center" }));
    await shots("funil");
  });

  test("a card moved with Space and the arrows is announced in Portuguese with its title and the stage", async () => {
    await go("/crm", crm_ready, "funnel loaded");
    const live = page().locator("[id^='DndLiveRegion']");
    await card("Site novo").focus();
    await page().keyboard.press("Space");
    // The pick-up is said first, and at once replaced by where the card is.
    await until(async () => /^Cartão Site novo (pego|sobre Qualificado)\.$/.test(await live.innerText()), "the pick-up announced");
    for (let i = 0; i < 9; i++) await page().keyboard.press("ArrowRight");
    await until(async () => /^Cartão Site novo sobre .+\.$/.test(await live.innerText()), "the move announced");
    const text = await live.innerText();
    assert.ok(!text.includes("Draggable") && !text.includes("stage:"), text);
    assert.ok(/sobre (Qualificado|Primeiro contato com quem decide a compra|Em conversa)\./.test(text), text);
    await page().keyboard.press("Escape");
    await until(async () => (await live.innerText()) === "Movimento cancelado. Site novo ficou onde estava.", "the cancel announced");
  });

  test("the first Tab offers a way past the window's buttons and the menu, and one more reaches the screen's own", async () => {
    await go("/crm", crm_ready, "funnel loaded");
    await page().locator("body").focus();
    await page().keyboard.press("Tab");
    await until(async () => (await focused()) === "Pular para o conteúdo", "the skip link first");
    const skip = page().getByRole("button", { name: "Pular para o conteúdo" });
    const box = await skip.boundingBox();
    assert.ok(box && box.width > 60 && box.height > 16, `the skip link is drawn when focused: ${JSON.stringify(box)}`);
    await shots("skip-link");
    await skip.focus();
    await page().keyboard.press("Enter");
    await page().keyboard.press("Tab");
    await until(
      async () => page().evaluate(() => document.getElementById("conteudo")?.contains(document.activeElement) === true),
      "the next stop inside the screen",
    );
    const inside_nav = await page().evaluate(() => document.activeElement?.closest("nav, aside") !== null);
    assert.equal(inside_nav, false);
  });

  test("the panel and the new-deal dialog give focus back to what opened them", async () => {
    await go("/crm", crm_ready, "funnel loaded");
    const opener = card("Site novo").getByRole("button");
    await opener.focus();
    await page().keyboard.press("Enter");
    const panel = page().getByRole("complementary", { name: "Oportunidade" });
    await until(async () => (await panel.count()) === 1, "the panel open");
    // The monthly box of the panel shows its outline when Tab reaches it.
    const monthly = panel.getByLabel("Valor por mês (contrato recorrente)");
    await tab_to(monthly);
    assert.deepEqual(await outline(monthly), { width: "2px", style: "solid", accent: true });
    await page().keyboard.press("Escape");
    await until(async () => (await panel.count()) === 0, "the panel closed");
    await until(async () => (await focused()).startsWith("Padaria Sol"), "focus back on the card");

    await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
    const dialog = page().getByRole("dialog", { name: "Nova oportunidade" });
    await until(async () => (await dialog.count()) === 1, "the new-deal dialog");
    await page().keyboard.press("Escape");
    await until(async () => (await dialog.count()) === 0, "the dialog closed");
    await until(async () => (await focused()) === "Oportunidade", "focus back on the button after Escape");

    await page().getByRole("button", { name: "Oportunidade", exact: true }).click();
    await dialog.getByLabel("Empresa ou cliente").fill("Oficina Lima");
    await dialog.getByLabel("O que você vai vender").fill("Loja virtual");
    await dialog.getByRole("button", { name: "Criar" }).click();
    await until(async () => (await page().getByRole("complementary", { name: "Oportunidade" }).count()) === 1, "the new deal in the panel");
    await until(async () => (await focused()) === "Oportunidade", "focus on the button after creating");
    await page().keyboard.press("Escape");
    await until(async () => (await page().getByRole("complementary", { name: "Oportunidade" }).count()) === 0, "the panel closed");
    await until(async () => (await focused()) === "Oportunidade", "focus stays on the button after the panel");
  });
});

describe("dialogs and check boxes elsewhere on the money road", () => {
  test("Finanças: Tab reaches the paid box with its outline, and focus returns to the entry button", async () => {
    const add = () => page().getByRole("button", { name: "Lançamento", exact: true });
    await go("/financas", async () => (await add().count()) === 1, "Finanças loaded");
    await add().click();
    const dialog = page().getByRole("dialog", { name: "Lançamento" });
    await until(async () => (await dialog.count()) === 1, "the entry dialog");
    const paid = dialog.getByRole("checkbox").first();
    await tab_to(paid);
    assert.deepEqual(await outline(paid), { width: "2px", style: "solid", accent: true });
    await shots("financas-caixa");
    await page().keyboard.press("Escape");
    await until(async () => (await dialog.count()) === 0, "closed with Escape");
    await until(async () => (await focused()) === "Lançamento", "focus back after Escape");

    await add().click();
    await dialog.getByLabel(/^(De quem \(cliente ou projeto\)|Com o quê)$/).fill("Domínio do site");
    await dialog.getByLabel("Valor (R$)").fill("80,00");
    await dialog.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await dialog.count()) === 0, "closed on save");
    await until(async () => (await focused()) === "Lançamento", "focus back after saving");
  });

  test("Cobrança: after Copiar the button keeps the focus", async () => {
    await go("/cobranca", async () => (await page().getByRole("button", { name: /Consultoria avulsa/ }).count()) > 0, "Cobrança loaded");
    await page().getByRole("button", { name: /Consultoria avulsa/ }).first().click();
    const panel = page().getByRole("complementary", { name: "Cobrar a parcela" });
    const copy = panel.getByRole("button", { name: "Copiar" });
    await until(async () => (await copy.count()) === 1, "the charge panel");
    await copy.focus();
    await page().keyboard.press("Enter");
    await until(async () => (await panel.innerText()).includes("copiad") || (await panel.innerText()).includes("Copiad"), "the copy noted");
    await until(async () => (await focused()) === "Copiar", "focus on Copiar");
  });

  test("Contratos: the item name reads 24 characters and an accepted proposal names its deal", async () => {
    await go("/contratos", async () => (await page().getByText("Cardápio impresso").count()) > 0, "Contratos loaded");
    await page().getByRole("row").filter({ has: page().getByText("Cardápio impresso", { exact: true }) }).click();
    await page().getByRole("button", { name: "Abrir", exact: true }).click();
    const name = page().getByLabel("Item 1", { exact: true });
    await until(async () => (await name.count()) === 1, "the editor");
    const fits = await name.evaluate((el) => {
      const s = getComputedStyle(el);
      const ctx = document.createElement("canvas").getContext("2d");
      ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      return { room, need: ctx.measureText(el.value.slice(0, 24)).width };
    });
    assert.ok(fits.room >= fits.need, `the field has ${fits.room}px for ${fits.need}px`);
    const deal = page().getByLabel("Oportunidade", { exact: true });
    const shown = await deal.evaluate((el) => el.selectedOptions[0]?.textContent ?? "");
    assert.ok(shown.startsWith("Cardápio impresso"), shown);
    await shots("contratos-editor");
  });

  test("Horas: the billing preview shows whole item names with their duration", async () => {
    const bill = () => page().getByRole("button", { name: "Faturar horas" });
    await go("/horas", async () => (await bill().count()) === 1 && !(await bill().isDisabled()), "Horas loaded");
    await bill().click();
    const preview = page().getByRole("region", { name: "Prévia do item" });
    const line = preview.getByText(`${HOURS_TITLE} (1h 30)`, { exact: true });
    await until(async () => (await line.count()) === 1, "the preview line");
    const cut = await line.evaluate((el) => el.scrollWidth > el.clientWidth || getComputedStyle(el).textOverflow === "ellipsis");
    assert.equal(cut, false, "the preview cuts the item name");
    await shots("horas-previa");
  });

  test("Início: the chat button covers no button of the panel's head", async () => {
    const edit = () => page().getByRole("button", { name: "Editar painel" });
    await go("/", async () => (await edit().count()) === 1, "home loaded");
    const chat = page().getByRole("button", { name: "Abrir Quorvelle Chat (Ctrl+J)" });
    const head = edit().locator("xpath=..");
    for (const where of ["start", "end"]) {
      await edit().evaluate((el, w) => el.scrollIntoView({ block: w }), where);
      const c = await chat.boundingBox();
      for (const b of await head.getByRole("button").all()) {
        const r = await b.boundingBox();
        const overlaps = r.x < c.x + c.width && c.x < r.x + r.width && r.y < c.y + c.height && c.y < r.y + r.height;
        assert.ok(!overlaps, `the chat button covers ${await b.innerText()} with the head at the ${where}`);
      }
    }
    await edit().evaluate((el) => el.scrollIntoView({ block: "end" }));
    await shots("inicio-cabeca");
  });

  test("Início: after the proposed action is confirmed or cancelled from its card, the ask box has the focus", async () => {
    const box = page().getByLabel("Peça algo ao Quorvelle");
    await go("/", async () => (await box.count()) === 1, "home loaded");
    const proposal = page().getByRole("region", { name: "Ação para conferir" });
    for (const press of ["confirm", "Cancelar · Esc"]) {
      await box.fill("despesa 110 software Figma");
      await until(async () => (await proposal.count()) === 1, `the proposal before ${press}`);
      const button = press === "confirm" ? proposal.getByRole("button").first() : proposal.getByRole("button", { name: press });
      await button.focus();
      await page().keyboard.press("Enter");
      await until(async () => (await proposal.count()) === 0, `the card gone after ${press}`);
      await until(async () => (await focused()) === "Peça algo ao Quorvelle", `focus in the box after ${press}`);
    }
  });
});
