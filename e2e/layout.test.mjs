// Browser tests of the screens at 1024×700 and 1440×900, in a test-mode workspace the test data
// seeder filled: the layout rules on every screen (no field or select narrower than its text, no
// text cut without an ellipsis and a title, nothing under the floating chat button), controls that
// show their whole text, and the keyboard's way into what a "+" button opens and across the board.
//
// With LAYOUT_SHOTS=<folder> the rules' table also writes screenshots of every screen at 1024×700
// and 1440×900 in both themes.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { day_shift, eventually, held_within, screen_start, screen_stop } from "./page.mjs";

/**
 * The screens, by route; `ready` is a part of the screen that shows only once its records came
 * in, `open` brings the screen to the state whose parts the rules look at.
 */
const SCREENS = [
  { route: "/", ready: (p) => p.getByRole("region", { name: "Tarefas abertas" }).getByText("Responder fornecedor") },
  { route: "/cerebro" },
  { route: "/guia" },
  { route: "/personalizar" },
  { route: "/atalhos" },
  { route: "/projetos", ready: (p) => p.getByText("Site da Padaria Sol") },
  { route: "/calendario", ready: (p) => p.getByText("Responder fornecedor") },
  { route: "/financas", ready: (p) => p.getByRole("list", { name: "Lançamentos" }).getByText("Aluguel") },
  { route: "/contratos", ready: (p) => p.getByText("Nenhum documento em Pessoal.", { exact: false }) },
  { route: "/painel", ready: (p) => p.getByText("R$ 5.300,00") },
  { route: "/horas" },
  { route: "/cobranca", ready: (p) => p.getByRole("region", { name: "Recebidas este mês" }).getByText("Salário") },
  { route: "/relatorios", ready: (p) => p.getByRole("region", { name: "Prévia do relatório" }) },
  { route: "/crm", ready: (p) => p.getByText("Nenhuma oportunidade em Pessoal.") },
  { route: "/prospeccao", ready: (p) => p.getByRole("complementary", { name: "Seu ICP até aqui" }) },
  { route: "/briefing" },
  { route: "/modelos", ready: (p) => p.getByRole("complementary", { name: "Usar o pacote" }) },
  { route: "/automacoes" },
  { route: "/importar" },
  { route: "/bots", ready: (p) => p.getByRole("region", { name: "Bots" }).getByText("Segurança") },
  { route: "/campanhas" },
  { route: "/social" },
  { route: "/configuracoes", ready: (p) => p.getByRole("list", { name: "Motivos de perda" }) },
  { route: "/teste", ready: (p) => p.getByRole("region", { name: "Dados de teste" }) },
  { route: "/tutorial", ready: (p) => p.getByRole("list", { name: "Episódios" }) },
  { route: "/chat" },
];

/**
 * The rules, looked at inside the page; answers one line per fault. Fields and selects must be as
 * wide as their text (up to `FIELD_MIN` px: a longer text may scroll inside its field); a text
 * clipped by a box that does not scroll must end in an ellipsis and carry a title; once every
 * scroller is at its end, no control or text of the screen lies under the chat button.
 */
function layout_faults() {
  const FIELD_MIN = 96;
  const faults = [];
  const canvas = document.createElement("canvas").getContext("2d");
  const text_width = (el, text) => {
    canvas.font = getComputedStyle(el).font;
    return canvas.measureText(text).width;
  };
  const name = (el) => {
    const label = el.getAttribute("aria-label") || el.getAttribute("placeholder") || el.textContent || "";
    return `<${el.tagName.toLowerCase()}> "${label.trim().replace(/\s+/g, " ").slice(0, 60)}"`;
  };
  const shown = (el) => {
    if (el.closest("svg, [aria-hidden=true] canvas, .sr-only")) return false;
    // A closed <details> keeps boxes for what it hides; the browser knows they are not drawn.
    if (!el.checkVisibility({ contentVisibilityAuto: true })) return false;
    const r = el.getBoundingClientRect();
    if (r.width <= 1 || r.height <= 1) return false;
    for (let a = el; a; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.visibility === "hidden" || s.opacity === "0" || s.clipPath !== "none" || s.clip !== "auto") return false;
    }
    return true;
  };
  const scrolls = (s) => /auto|scroll/.test(s.overflowX) || /auto|scroll/.test(s.overflowY);
  const clips = (s) => /hidden|clip/.test(s.overflowX) || /hidden|clip/.test(s.overflowY);
  const root = document.querySelector("main") ?? document.body;

  // Fields and selects as wide as their text.
  for (const el of root.querySelectorAll("input, select")) {
    if (!shown(el)) continue;
    const type = el.getAttribute("type") ?? "text";
    if (!["text", "search", "email", "tel", "url", "number"].includes(type) && el.tagName !== "SELECT") continue;
    const text = el.tagName === "SELECT" ? (el.selectedOptions[0]?.textContent ?? "") : el.value || el.placeholder;
    if (text.trim() === "") continue;
    const s = getComputedStyle(el);
    // A select's arrow sits in its right padding.
    const inner = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const need = Math.min(text_width(el, text), FIELD_MIN);
    if (inner + 1 < need) faults.push(`narrow: ${name(el)} ${Math.round(inner)} px for ${Math.round(need)} px of text`);
  }

  // Text cut by a box that does not scroll.
  const texts = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.textContent.trim() !== "" && n.parentElement && !texts.includes(n.parentElement)) texts.push(n.parentElement);
  }
  for (const el of texts) {
    if (!shown(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(el);
    const box = range.getBoundingClientRect();
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (scrolls(s)) break;
      if (!clips(s) && s.webkitLineClamp === "none") continue;
      const r = a.getBoundingClientRect();
      const clamped = s.webkitLineClamp !== "none" && a.scrollHeight > a.clientHeight + 1;
      const cut = clamped || box.right > r.right + 1 || box.left < r.left - 1 || (/hidden|clip/.test(s.overflowY) && box.bottom > r.bottom + 1);
      if (!cut) continue;
      const ellipsis = clamped || getComputedStyle(el).textOverflow === "ellipsis" || s.textOverflow === "ellipsis";
      const titled = el.closest("[title]") !== null;
      if (!ellipsis || !titled) faults.push(`cut${ellipsis ? " without a title" : ""}: ${name(el)}`);
      break;
    }
  }

  // Nothing under the chat button once every scroller is at its end.
  const chat = document.querySelector("button.chat-button");
  if (chat) {
    for (const el of root.querySelectorAll("*")) {
      const s = getComputedStyle(el);
      if (scrolls(s) && el.scrollHeight > el.clientHeight) el.scrollTop = el.scrollHeight;
    }
    const c = chat.getBoundingClientRect();
    const parts = [...root.querySelectorAll("button, a[href], input, select, textarea, [role=button], [tabindex='0']"), ...texts];
    for (const el of parts) {
      if (!shown(el)) continue;
      let v = el.getBoundingClientRect();
      v = { left: v.left, top: v.top, right: v.right, bottom: v.bottom };
      for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (!scrolls(s) && !clips(s)) continue;
        const r = a.getBoundingClientRect();
        v = { left: Math.max(v.left, r.left), top: Math.max(v.top, r.top), right: Math.min(v.right, r.right), bottom: Math.min(v.bottom, r.bottom) };
      }
      if (v.left < c.right && v.right > c.left && v.top < c.bottom && v.bottom > c.top) faults.push(`under the chat button: ${name(el)}`);
    }
  }
  return [...new Set(faults)];
}

/**
 * Whether the screen's content fits its window, looked at inside the page; answers one line per
 * fault: content that scrolls sideways (the main area or a box inside it), a control or text past
 * the window's right edge, a field, button or text past the right of the panel (a bordered box)
 * it sits in, a word broken across two lines, and a box under 120 px tall that scrolls its few
 * lines. `sideways` names the boxes meant to scroll sideways (a board of columns).
 */
function fit_faults(sideways) {
  const faults = [];
  const root = document.querySelector("main");
  if (!root) return ["no main"];
  const name = (el) => {
    const label = el.getAttribute("aria-label") || el.getAttribute("placeholder") || el.textContent || "";
    return `<${el.tagName.toLowerCase()}> "${label.trim().replace(/\s+/g, " ").slice(0, 50)}"`;
  };
  const shown = (el) => {
    if (el.closest("svg, .sr-only")) return false;
    if (!el.checkVisibility({ contentVisibilityAuto: true, visibilityProperty: true, opacityProperty: true })) return false;
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1;
  };
  const allowed = (el) => sideways.some((sel) => el.closest(sel) !== null);
  const window_right = Math.min(window.innerWidth, root.getBoundingClientRect().right);

  // Sideways scroll of the page, the main area, or a box inside it.
  if (document.scrollingElement.scrollWidth > window.innerWidth + 1) faults.push(`the page scrolls sideways: ${document.scrollingElement.scrollWidth} px`);
  for (const el of [root, ...root.querySelectorAll("*")]) {
    const s = getComputedStyle(el);
    if (!/auto|scroll/.test(s.overflowX) || !shown(el) || allowed(el)) continue;
    if (el.scrollWidth > el.clientWidth + 1) faults.push(`scrolls sideways: ${name(el)} ${el.scrollWidth - el.clientWidth} px`);
  }

  const texts = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.textContent.trim() !== "" && n.parentElement) texts.push(n);
  const parts = new Set([...root.querySelectorAll("input, select, textarea, button"), ...texts.map((n) => n.parentElement)]);
  for (const el of parts) {
    if (!shown(el) || allowed(el)) continue;
    const r = el.getBoundingClientRect();
    // A text's own box: a block's box is as wide as its column whatever its text.
    const box = el.matches("input, select, textarea, button") ? r : (() => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return range.getBoundingClientRect();
    })();
    if (box.width < 1) continue;
    // Inside a box that scrolls, the part out of view is reached by scrolling; a part a box cuts
    // off (an ellipsis) is the layout rules' matter.
    let scroller = null;
    let right = box.right;
    for (let a = el; a && a !== root; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (a !== el && /auto|scroll/.test(s.overflowX)) {
        scroller = a;
        break;
      }
      if (/hidden|clip/.test(s.overflowX)) right = Math.min(right, a.getBoundingClientRect().right);
    }
    if (!scroller && right > window_right + 1) {
      faults.push(`past the window: ${name(el)} ${Math.round(right - window_right)} px`);
      continue;
    }
    for (let a = el.parentElement; a && a !== root && a !== scroller; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (parseFloat(s.borderRightWidth) === 0 || parseFloat(s.borderLeftWidth) === 0) continue;
      const p = a.getBoundingClientRect();
      if (right > p.right + 1) {
        faults.push(`past its panel: ${name(el)} ${Math.round(right - p.right)} px past ${name(a)}`);
        break;
      }
    }
  }

  // A word broken across lines.
  for (const n of texts) {
    const el = n.parentElement;
    if (!shown(el) || allowed(el)) continue;
    const s = getComputedStyle(el);
    if (s.whiteSpace.startsWith("pre") || el.closest("textarea, input, code, pre, .font-mono")) continue;
    const text = n.textContent;
    for (const m of text.matchAll(/[\p{L}\p{N}]{4,}/gu)) {
      const range = document.createRange();
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      const lines = new Set([...range.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top)));
      if (lines.size > 1) {
        faults.push(`word broken: "${m[0]}" in ${name(el)}`);
        break;
      }
    }
  }

  // A box that scrolls a few lines in under 120 px.
  for (const el of root.querySelectorAll("*")) {
    const s = getComputedStyle(el);
    if (!/auto|scroll/.test(s.overflowY) || !shown(el) || allowed(el)) continue;
    if (el.clientHeight < 120 && el.scrollHeight > el.clientHeight + 1) faults.push(`a tiny scroll box: ${name(el)} ${el.clientHeight} px showing ${el.scrollHeight} px`);
  }
  return [...new Set(faults)];
}

/**
 * Answers once the page has settled: its fonts loaded, no command of the page unanswered, and the
 * boxes of the main area the same over two animation frames (a transition or a late record moves
 * them).
 */
async function settled(page, pending) {
  await page.evaluate(() => document.fonts.ready);
  const boxes = () =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          const take = () => {
            const main = document.querySelector("main");
            if (!main) return "";
            const parts = [document.documentElement.getAttribute("data-theme"), main.scrollHeight, main.scrollWidth];
            for (const el of main.querySelectorAll("*")) {
              const r = el.getBoundingClientRect();
              parts.push(Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height));
            }
            return parts.join(",");
          };
          requestAnimationFrame(() => {
            const a = take();
            requestAnimationFrame(() => resolve(a === take()));
          });
        }),
    );
  await eventually(async () => pending.size === 0 && (await boxes()), 15_000, "the screen settled");
}

let s;
/** The page's commands sent and not yet answered. */
const pending = new Set();
before(async () => {
  s = await screen_start("/teste", { testMode: true });
  const is_command = (req) => req.method() === "POST" && req.url().endsWith("/invoke");
  s.t.page.on("request", (req) => is_command(req) && pending.add(req));
  s.t.page.on("requestfinished", (req) => pending.delete(req));
  s.t.page.on("requestfailed", (req) => pending.delete(req));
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
  await page.locator("main h1, main [role=heading]").first().waitFor();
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

describe("the layout rules on every screen at 1024×700", () => {
  for (const screen of SCREENS) {
    test(screen.route, async () => {
      const page = await visit(screen.route);
      await screen.ready?.(page).first().waitFor();
      await screen.open?.(page);
      await settled(page, pending);
      const dir = process.env.LAYOUT_SHOTS;
      if (dir) {
        const base = screen.route === "/" ? "inicio" : screen.route.slice(1).replaceAll("/", "-");
        for (const [w, h] of [
          [1024, 700],
          [1440, 900],
        ]) {
          await page.setViewportSize({ width: w, height: h });
          for (const theme of ["light", "dark"]) {
            await page.evaluate((th) => document.documentElement.setAttribute("data-theme", th), theme);
            // The content box a page at a time, to its end.
            const scroller = page.locator("main > div").first();
            for (let n = 0; ; n++) {
              const end = await scroller.evaluate((el, i) => {
                el.scrollTop = i * (el.clientHeight - 80);
                return el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
              }, n);
              await settled(page, pending);
              await page.screenshot({ path: path.join(dir, `${base}-${w}-${theme}-${n}.png`) });
              if (end || n === 7) break;
            }
            await scroller.evaluate((el) => (el.scrollTop = 0));
          }
        }
        await page.evaluate(() => document.documentElement.setAttribute("data-theme", "light"));
        await page.setViewportSize({ width: 1024, height: 700 });
        await settled(page, pending);
      }
      assert.deepEqual(await page.evaluate(layout_faults), []);
    });
  }
});

/** The id of the seeded project named `name`. */
const project_id = async (page, name) => (await page.evaluate(() => window.__QUORVELLE__.invoke("projects_list"))).find((p) => p.name === name).id;

/**
 * Records the open states below look at, beside the seeder's: a long task name, a lead, a
 * document with long words, a paid campaign, a week of hours.
 */
async function fit_seed(page) {
  const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__QUORVELLE__.invoke(c, a), [cmd, args]);
  const today = day_shift(0);
  // The agency's scope: the personal one keeps the first views the screens' table waits for.
  const agency = `org:${(await invoke("orgs_list")).find((o) => o.name === "Agência Exemplo").id}`;
  const profile = await invoke("prospect_profile", { scope: agency });
  await invoke("prospect_profile_save", {
    profile: { ...profile, offer: "Site e cardápio on-line", segments: ["Padarias artesanais"], cities: ["São José dos Campos, SP"], sources: ["csv", "manual"], approach: { message: "Oi, {empresa}!" }, step: 6 },
  });
  const leads = await invoke("prospect_campaign_ensure", { scope: agency, segment: "Padarias artesanais", city: "São José dos Campos, SP" });
  await invoke("prospect_import", {
    scope: agency,
    campaignId: leads,
    source: "manual",
    rows: [{ name: "Panificadora Estrela do Vale Comércio de Alimentos", city: "São José dos Campos", phone: "(12) 3456-0001", site: "https://estreladovale.com.br", rating: 4.6, reviews: 120 }],
  });
  await invoke("doc_save", {
    doc: {
      id: null,
      scope: agency,
      kind: "proposta",
      number: 0,
      title: "Reestruturação institucional",
      status: "rascunho",
      companyId: null,
      clientName: "Panificadora Estrela",
      items: [{ name: "Identidade e site", qty: 1, value: 1250000 }],
      body: "",
      validDays: 15,
      payment: "Pix",
      issuedAt: today,
      installments: [],
    },
  });
  // A long task name: the schedule's select in the task panel lists it.
  const project = (await invoke("projects_list")).find((x) => x.name === "Site da Padaria Sol").id;
  const board = await invoke("board_get", { projectId: project });
  await invoke("task_save", { task: { projectId: project, columnId: board.columns[0].id, title: "Revisar com a cliente os textos, as fotos e os preços do cardápio de Natal antes de publicar" } });
  const companies = await invoke("crm_companies", { scope: "personal" });
  const ads = await invoke("mkt_campaign_save", { campaign: { id: null, scope: "personal", name: "Busca Google — Natal", slug: "", channel: "Google Ads", paid: true, notes: "", archived: false } });
  await invoke("mkt_spend_add", { spend: { id: null, campaignId: ads, day: today, amount: 1850000, note: "", financeTx: null }, toFinance: false });
  if (companies[0]) await invoke("mkt_touch_save", { touch: { id: null, companyId: companies[0].id, channel: "Google Ads", campaignId: ads, linkId: null, at: today, note: "" } });
  for (const title of ["Manutenção mensal do site", "Campanha de Natal"])
    await invoke("hours_save", { entry: { id: null, scope: "personal", companyId: companies[0]?.id ?? null, title, day: today, minutes: 420, billable: true, rate: 15000 } });
}

/**
 * The screens with what opens beside or over their first view: Início's one-row cards, the task
 * panel with its schedule, the week sheet, a lead's panel, the automation editor, a document's
 * sheet beside the list and a proposal's editor; `close` puts back what the screen remembers.
 */
const OPENED = [
  {
    route: "Início with the week's hours and charges",
    at: () => "/",
    open: async (p) => {
      const widgets = [
        { id: "horas", x: 0, y: 0, w: 4, h: 1 },
        { id: "cobrancas", x: 4, y: 0, w: 4, h: 1 },
        { id: "contas", x: 8, y: 0, w: 4, h: 1 },
        { id: "tarefas", x: 0, y: 1, w: 4, h: 2 },
      ];
      const value = { current: "dia", boards: [{ id: "dia", name: "Dia a dia", widgets }] };
      await p.evaluate((v) => window.__QUORVELLE__.invoke("setting_set", { key: "ui.home", value: v }), value);
      await p.reload();
      await p.getByRole("region", { name: "Horas da semana" }).getByRole("img", { name: "Horas por dia da semana" }).waitFor();
    },
  },
  {
    route: "the task panel",
    at: async (p) => `/projetos?p=${await project_id(p, "Site da Padaria Sol")}`,
    open: async (p) => {
      await p.locator("[data-task]").filter({ hasText: "Reescrever página Sobre" }).getByRole("button").first().click();
      await p.getByRole("complementary", { name: "Tarefa" }).getByRole("region", { name: "Cronograma" }).getByText("Início planejado").first().waitFor();
    },
  },
  {
    route: "the week sheet of Horas",
    at: () => "/horas",
    open: async (p) => {
      await p.getByRole("tablist", { name: "Vista" }).getByRole("tab", { name: "Semana" }).click();
      await p.getByRole("table", { name: "Semana" }).getByText("Campanha de Natal").waitFor();
    },
    // The screen remembers its view: the day's, which the keyboard's tests start from, again.
    close: (p) => p.getByRole("tablist", { name: "Vista" }).getByRole("tab", { name: "Dia" }).click(),
  },
  {
    route: "a lead's panel",
    at: () => "/prospeccao",
    open: async (p) => {
      await p.getByRole("tab", { name: "Agência Exemplo" }).click();
      await p.getByRole("tab", { name: "Lista" }).click();
      await p.locator("[data-leads] tbody tr").first().click();
      await p.locator("[data-lead-detail]").waitFor();
    },
  },
  {
    route: "the automation editor",
    at: () => "/automacoes",
    open: async (p) => {
      await p.getByRole("button", { name: "+ Nova automação", exact: true }).first().click();
      await p.getByLabel("Nome", { exact: true }).first().waitFor();
    },
  },
  {
    route: "a document's sheet beside the list",
    at: () => "/contratos",
    open: async (p) => {
      await p.getByRole("tab", { name: "Agência Exemplo" }).click();
      await p.getByRole("row").filter({ has: p.getByText("Reestruturação institucional", { exact: true }) }).click();
      await p.getByRole("complementary", { name: "Documento selecionado" }).waitFor();
    },
  },
  {
    route: "a proposal's editor",
    at: () => "/contratos",
    open: async (p) => {
      await p.getByRole("tab", { name: "Agência Exemplo" }).click();
      const row = p.getByRole("row").filter({ has: p.getByText("Site com agendamento", { exact: true }) });
      await row.focus();
      await p.keyboard.press("Enter");
      await p.getByText("A FOLHA", { exact: true }).waitFor();
    },
  },
];

/** Boxes meant to scroll sideways: a project's board of columns, the schedule's time bars. */
const SIDEWAYS = ["div:has(> section[aria-label] [data-task])", "div:has(> svg[aria-label='Barras do cronograma'])"];

// 150 % is a laptop's screen of 1366×768 at a zoom of 1.5: the page lays out in 910×512.
describe("every screen's content fits at 1024×700 and at 150 %", () => {
  before(() => fit_seed(s.t.page));
  // Screen by screen, so that a screen's opened state (a scope chosen) follows its first view.
  for (const screen of [...SCREENS.map((x) => ({ ...x, at: () => x.route })), ...OPENED]) {
    for (const [size, width, height] of [
      ["1024×700", 1024, 700],
      ["150 %", 910, 512],
    ]) {
      test(`${size}: ${screen.route}`, async () => {
        const page = await visit(await screen.at(s.t.page), width, height);
        await screen.ready?.(page).first().waitFor();
        await screen.open?.(page);
        await settled(page, pending);
        if (process.env.LAYOUT_SHOTS) {
          const base = screen.route === "/" ? "inicio" : screen.route.replace(/^\//, "").replace(/[^\p{L}\p{N}]+/gu, "-");
          await page.screenshot({ path: path.join(process.env.LAYOUT_SHOTS, `cabe-${base}-${width}.png`) });
        }
        try {
          assert.deepEqual(await page.evaluate(fit_faults, SIDEWAYS), []);
        } finally {
          await screen.close?.(page);
        }
      });
    }
  }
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

  test("at 1024×700 the notice of a model applied leaves the chat button clear and pressable", async () => {
    const page = await visit("/modelos");
    await page.getByRole("tab", { name: "Agência Exemplo" }).click();
    const apply = page.getByRole("complementary", { name: "Usar o pacote" });
    const client = apply.getByLabel("Cliente (do CRM)");
    await eventually(async () => (await client.locator("option").count()) > 1, 15_000, "the CRM's clients in the list");
    await client.selectOption({ index: 1 });
    await apply.getByRole("button", { name: "Criar tudo como rascunho" }).click();
    const notice = page.getByRole("status").filter({ has: page.getByRole("button", { name: "Abrir o projeto" }) });
    await notice.waitFor();
    const chat = page.locator("button.chat-button");
    const c = await chat.boundingBox();
    const n = await notice.locator("> div").boundingBox();
    const overlap = n.x < c.x + c.width && n.x + n.width > c.x && n.y < c.y + c.height && n.y + n.height > c.y;
    assert.equal(overlap, false, JSON.stringify({ notice: n, chat: c }));
    // What a click at the button's middle lands on.
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest("button.chat-button") !== null, [c.x + c.width / 2, c.y + c.height / 2]);
    assert.ok(hit, "the notice's band lies over the chat button");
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


/**
 * "+" buttons by route (or by what `route(page)` answers): `open` brings the screen to the button,
 * `pick` chooses in what the button opened when it is a menu; `field` is the field the keyboard
 * should land in once the form is open (any field when null).
 */
const PLUS = [
  { route: "/crm", open: (p) => p.getByRole("tab", { name: "Empresas" }).click(), button: "Empresa", field: "Nome da empresa" },
  { route: "/crm", button: "Oportunidade", field: "Empresa ou cliente" },
  {
    route: "/crm",
    open: async (p) => {
      await p.getByRole("tab", { name: "Agência Exemplo" }).click();
      await p.getByRole("tab", { name: "Empresas" }).click();
      await p.getByRole("button", { name: /^Barbearia/ }).first().click();
    },
    button: "Novo contato",
    field: "Nome",
  },
  { route: "/financas", button: "Lançamento", field: "Com o quê" },
  { route: "/projetos", button: "Novo projeto", field: "Nome" },
  { route: async (p) => `/projetos?p=${await project_id(p, "Site da Padaria Sol")}`, button: "Nova tarefa em A fazer", field: "Título da nova tarefa" },
  { route: "/horas", button: "Lançar horas à mão", field: "O que foi feito" },
  { route: "/contratos", button: "Novo", pick: "Proposta", field: "Título" },
  { route: "/modelos", open: (p) => p.getByRole("tab", { name: /^Meus modelos/ }).click(), button: "Criar do zero", field: "Nome do modelo" },
  { route: "/automacoes", button: "+ Nova automação", field: "Nome" },
  { route: "/bots", button: "Criar bot", field: "Nome" },
  { route: "/social", button: "Novo post", field: "Título" },
  { route: "/campanhas", button: "Nova campanha", field: "Nome" },
];

describe("the keyboard", () => {
  for (const plus of PLUS) {
    const where = typeof plus.route === "string" ? plus.route : "a project";
    test(`"${plus.button}" in ${where} puts the keyboard in the first field of what it opens`, async () => {
      const page = await visit(typeof plus.route === "string" ? plus.route : await plus.route(s.t.page));
      await plus.open?.(page);
      const button = page.getByRole("button", { name: plus.button, exact: true }).first();
      await button.focus();
      await page.keyboard.press("Enter");
      if (plus.pick) {
        // A menu opens with the keyboard on its first item.
        const item = page.getByRole("menuitem", { name: plus.pick, exact: true });
        await eventually(() => item.evaluate((el) => el === document.activeElement), 5_000, `the keyboard on ${plus.pick}`);
        await page.keyboard.press("Enter");
      }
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
    const board = await page.evaluate((p) => window.__QUORVELLE__.invoke("board_get", { projectId: p }), project.id);
    const title = board.tasks.find((t) => t.id === id).title;
    // What the board tells a screen reader, the sentence each key press ends with.
    const said = () => page.evaluate(() => [...document.querySelectorAll("[id^=DndLiveRegion]")].map((el) => el.textContent).join(""));
    const card = page.locator(`[data-task="${id}"]`);
    for (const [key, want] of [
      ["ArrowRight", 1],
      ["ArrowRight", 2],
      ["ArrowLeft", 1],
    ]) {
      // Over the target column itself or over one of its cards.
      const targets = [`a coluna ${board.columns[want].name}`, ...board.tasks.filter((t) => t.columnId === board.columns[want].id && t.id !== id).map((t) => t.title)];
      await card.focus();
      await page.keyboard.press("Space");
      await eventually(async () => (await card.getAttribute("aria-pressed")) === "true", 5_000, "the card lifted");
      await page.keyboard.press(key);
      await eventually(
        async () => {
          const words = await said();
          return targets.some((t) => words === `${title} sobre ${t}.`);
        },
        5_000,
        `the card over ${board.columns[want].name}`,
      );
      await page.keyboard.press("Space");
      await eventually(async () => (await said()).startsWith(`${title} solto sobre `), 5_000, "the card dropped");
      const ok = await held_within(async () => (await column_of(id)) === want, 5_000);
      assert.ok(ok, `after ${key} the card is in column ${await column_of(id)}, not ${want}`);
      // The next lift starts from the card drawn in its new column.
      await page.getByRole("region", { name: board.columns[want].name, exact: true }).locator(`[data-task="${id}"]`).waitFor();
    }
    await page.setViewportSize({ width: 1024, height: 700 });
  });
});
