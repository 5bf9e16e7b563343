// Browser tests of the built screens as a new user and a keyboard user meet them, on the real back
// end: no plan phase and a low header band on built screens, a Portuguese page inside the frame
// for an unknown address, error texts readable in the dark theme, dialogs that take the focus and
// give it back, a manual lead that shows once saved and a workbook picked as CSV that says so; and a
// contrast scan of every screen in both themes.
//
//   node --test e2e/primeiro_uso.test.mjs     (the executable must embed the built page)
//
// With PRIMEIRO_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke, screen_checks, screen_start, screen_stop } from "./page.mjs";

const today = day_shift(0);
const ids = {};
let s = {};
const page = () => s.t.page;
const { until, settled, shots } = screen_checks("PRIMEIRO_SHOTS", page);

function seed(ws) {
  const company = call(ws, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
  call(ws, "crm_opp_save", { opp: { id: null, companyId: company, title: "Site novo", value: 120000, stage: "proposta", chance: 60, followUpAt: null }, today });
  call(ws, "finance_save", {
    tx: { id: null, scope: "personal", kind: "in", description: "Consultoria avulsa", amount: 45000, due: day_shift(-2), paidAt: null },
  });
  call(ws, "mkt_campaign_save", { campaign: { id: null, scope: "personal", name: "Verão", slug: "", channel: "Meta Ads", paid: true, notes: "", archived: false } });
  call(ws, "social_post_save", {
    post: { id: null, scope: "personal", title: "Pães de sábado", caption: "", hashtags: "", networks: ["instagram"], status: "rascunho", scheduledAt: `${today}T09:00`, media: [] },
    now: `${today}T08:00`,
  });
  call(ws, "auto_save", {
    automation: {
      id: null,
      name: "Depoimento",
      enabled: true,
      trigger: { kind: "task_done", contains: "site" },
      conditions: [],
      actions: [{ kind: "followup", text: "Pedir depoimento", inDays: 1 }],
      recipe: "",
    },
  });
  const p = call(ws, "prospect_profile", { scope: "personal" });
  call(ws, "prospect_profile_save", {
    profile: { ...p, offer: "Agenda on-line", segments: ["academias", "bares"], cities: ["Americana, SP", "Limeira"], sources: ["csv", "manual"], step: 6 },
  });
  ids.gyms = call(ws, "prospect_campaign_ensure", { scope: "personal", segment: "academias", city: "Americana, SP" });
  ids.bars = call(ws, "prospect_campaign_ensure", { scope: "personal", segment: "bares", city: "Limeira" });
  call(ws, "prospect_import", { scope: "personal", campaignId: ids.gyms, source: "manual", rows: [{ name: "Academia Fit", city: "Americana", phone: "(19) 3333-0001" }] });
  call(ws, "prospect_import", { scope: "personal", campaignId: ids.bars, source: "manual", rows: [{ name: "Bar do Zé", city: "Limeira", phone: "(19) 3444-0001" }] });
}

before(async () => {
  s = await screen_start("/", { seed });
});

after(() => screen_stop(s));

// The theme switched at once: colour transitions would leave the scan reading colours half-way.
const theme = (th) =>
  page().evaluate((x) => {
    if (!document.getElementById("no-transitions")) {
      const style = document.createElement("style");
      style.id = "no-transitions";
      style.textContent = "*, *::before, *::after { transition: none !important; }";
      document.head.append(style);
    }
    document.documentElement.setAttribute("data-theme", x);
  }, th);
const focused_inside = (locator) => locator.evaluate((el) => el.contains(document.activeElement));
const has_focus = (locator) => locator.evaluate((el) => el === document.activeElement).catch(() => false);
const go = async (route) => {
  await page().goto(s.door.at(route));
  await page().reload();
};

// The built screens, each with what shows once it has loaded.
const SCREENS = [
  ["/financas", "Finanças", () => page().getByRole("button", { name: "Lançamento", exact: true })],
  ["/bots", "Bots", () => page().getByRole("button", { name: "Rodar a rotina de hoje" })],
  ["/crm", "CRM", () => page().getByLabel("Números do funil")],
  ["/prospeccao", "Prospecção", () => page().locator("[data-search-form]")],
  ["/contratos", "Contratos", () => page().locator("main h1")],
  ["/social", "Social", () => page().locator(`[data-day="${today}"]`)],
  ["/campanhas", "Campanhas", () => page().getByRole("tablist", { name: "Visão" })],
  ["/briefing", "Briefing", () => page().locator("main h1")],
  ["/modelos", "Modelos", () => page().locator("main h1")],
  ["/automacoes", "Automações", () => page().getByText("Depoimento").first()],
  ["/importar", "Importar", () => page().locator("main h1")],
];

const visible = async (locator) => (await locator().count()) > 0 && (await locator().first().isVisible());

// Every shown text of the page, scrolled into view or not, whose contrast with what is behind it is under the WCAG minimum
// (4.5:1, 3:1 for large text). The background is the first opaque one up the tree, with the
// translucent ones on the way laid over it; text over a picture or a gradient (the header band),
// disabled controls and hidden text are left out.
const low_contrast = () =>
  page().evaluate(() => {
    const probe = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
    const rgba = (css) => {
      probe.clearRect(0, 0, 1, 1);
      probe.fillStyle = "rgba(0,0,0,0)";
      probe.fillStyle = css;
      probe.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = probe.getImageData(0, 0, 1, 1).data;
      return [r, g, b, a / 255];
    };
    const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
    const lum = (c) => {
      const [r, g, b] = c.map((v) => {
        const x = v / 255;
        return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const background = (el) => {
      const layers = [];
      for (let n = el; n; n = n.parentElement) {
        const st = getComputedStyle(n);
        if (st.backgroundImage !== "none" || n.tagName === "IMG") return null;
        const c = rgba(st.backgroundColor);
        if (c[3] > 0) layers.push(c);
        if (c[3] >= 1) break;
      }
      let base = [255, 255, 255];
      for (const l of layers.reverse()) base = over(l, base);
      return base;
    };
    const out = [];
    let checked = 0;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const seen = new Set();
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const el = t.parentElement;
      if (!el || seen.has(el) || t.textContent.trim() === "") continue;
      seen.add(el);
      if (el.closest("header[class*='overflow-hidden'], svg, [aria-hidden='true'], :disabled, [aria-disabled='true'], option")) continue;
      const box = el.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const st = getComputedStyle(el);
      if (st.visibility !== "visible") continue;
      let opacity = 1;
      for (let n = el; n; n = n.parentElement) opacity *= Number(getComputedStyle(n).opacity);
      if (opacity < 0.05) continue;
      const bg = background(el);
      if (!bg) continue;
      checked++;
      const [r, g, b, a] = rgba(st.color);
      const fg = over([r, g, b, a * opacity], bg);
      const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
      const ratio = (hi + 0.05) / (lo + 0.05);
      const size = parseFloat(st.fontSize);
      const large = size >= 24 || (size >= 18.66 && Number(st.fontWeight) >= 700);
      if (ratio < (large ? 3 : 4.5)) out.push(`${t.textContent.trim().slice(0, 40)} · ${st.color} on rgb(${bg.map(Math.round)}) · ${ratio.toFixed(2)}:1`);
    }
    return { checked, out };
  });

describe("the built screens' headers", () => {
  test("no plan phase on a built screen, and its working area starts within the first 200 px", async () => {
    for (const [route, name, ready] of SCREENS) {
      await go(route);
      await settled(() => visible(ready), `${name} loaded`);
      const band = page().locator("main header").first();
      assert.equal(await band.getByText(/^Fase /).count(), 0, `${name} shows a plan phase`);
      // The working area: the first text or control after the band.
      const start = await band.evaluate((head) => {
        let top = Infinity;
        for (const el of document.querySelectorAll("main *")) {
          if (head.contains(el) || !(head.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
          const own = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
          if (!own && !el.matches("button, input, select, textarea, [role=tab]")) continue;
          const box = el.getBoundingClientRect();
          if (box.height > 0 && box.width > 0 && getComputedStyle(el).visibility === "visible") top = Math.min(top, box.top);
        }
        return top;
      });
      assert.ok(start <= 200, `${name}: the working area starts at ${start} px`);
    }
  });

  test("the generic page of a module still to come keeps its phase", async () => {
    await go("/chat");
    await until(async () => (await page().getByText("Fase 3", { exact: true }).count()) === 1, "the phase of Chat");
  });
});

describe("an address no screen answers", () => {
  test("shows a Portuguese page inside the frame with a way back to Início", async () => {
    await go("/inicio");
    const lost = page().locator("[data-not-found]");
    await until(async () => (await lost.count()) === 1, "the not-found page");
    assert.ok(await page().getByRole("navigation", { name: "Módulos" }).isVisible(), "the frame's sidebar");
    assert.ok(await lost.getByText("Página não encontrada").isVisible());
    assert.match(await lost.innerText(), /\/inicio/);
    assert.equal(await page().getByText(/Unexpected Application Error|404 Not Found/).count(), 0);
    await shots("nao-encontrada");
    await lost.getByRole("button", { name: "Voltar ao Início" }).click();
    await until(async () => (await page().evaluate(() => location.hash)).endsWith("#/") || (await page().evaluate(() => location.hash)) === "", "back home");
    await until(async () => (await page().getByRole("button", { name: "Editar painel" }).count()) === 1, "the home screen");
  });
});

describe("Prospecção", () => {
  const form = () => page().locator("[data-search-form]");
  const status_line = () => page().locator("[role=status] span").first().textContent({ timeout: 2_000 }).catch(() => null);
  const error_line = () => page().locator("main [role=alert]").filter({ hasText: /./ }).first();

  test("a manual lead saved while the list shows another campaign is shown and named", async () => {
    await go("/prospeccao");
    await settled(() => visible(() => form()), "Prospecção loaded");
    await page().getByLabel("Campanha").selectOption(String(ids.bars));
    await page().getByRole("button", { name: /^Pulados/ }).click();
    await form().getByLabel("Segmento").fill("academias");
    await form().getByLabel("Cidade").fill("Americana, SP");
    await form().getByLabel("Fonte").selectOption("manual");
    await form().getByRole("button", { name: "Adicionar lead" }).click();
    const f = page().locator("[data-lead-form]");
    await f.getByLabel("Nome da empresa").fill("Studio Nove");
    await f.getByRole("button", { name: "Salvar" }).click();
    await until(async () => (await status_line()) === "Lead salvo: Studio Nove.", "the saved line");
    const leads = await invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] });
    const nine = leads.find((l) => l.name === "Studio Nove");
    assert.equal(nine.campaignId, ids.gyms);
    await until(() => page().locator(`[data-lead="${nine.id}"]`).isVisible(), "the new lead in the table");
    await until(async () => (await page().locator("[data-lead-detail]").getAttribute("data-lead-detail")) === String(nine.id), "the new lead in the detail");
    assert.equal(await page().getByLabel("Campanha").inputValue(), String(ids.gyms));
  });

  test("a workbook picked as a spreadsheet says it is not CSV text and points to Importar dados, in red that reads in both themes", async () => {
    await go("/prospeccao");
    await settled(() => visible(() => form()), "Prospecção loaded");
    await form().getByLabel("Fonte").selectOption("csv");
    const before_imports = (await invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] })).length;
    const workbook = Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04, 0x14, 0x00]), Buffer.from("[Content_Types].xml xl/worksheets/sheet1.xml Name,City")]);
    await form().locator("input[type=file]").setInputFiles({ name: "leads.xlsx", mimeType: "text/csv", buffer: workbook });
    await until(async () => /não é uma planilha em texto \(CSV\)/.test((await error_line().textContent().catch(() => "")) ?? ""), "the workbook message");
    const text = await error_line().textContent();
    assert.ok(text.includes('"Importar dados"'), text);
    assert.ok(!text.includes("Não achei a coluna"), text);
    assert.equal((await invoke(page(), "prospect_leads", { scope: "personal", campaignId: null, status: [] })).length, before_imports);
    for (const [th, red] of [
      ["light", "rgb(179, 38, 30)"],
      ["dark", "rgb(255, 138, 128)"],
    ]) {
      await theme(th);
      const color = await error_line().evaluate((el) => getComputedStyle(el.querySelector("span") ?? el).color);
      assert.equal(color, red, `${th} error colour`);
      const scan = await low_contrast();
      assert.ok(scan.checked > 20, `${th}: only ${scan.checked} texts looked at`);
      assert.deepEqual(scan.out, [], `${th}: text under the contrast minimum`);
    }
    await theme("light");
    await page().evaluate(() => document.fonts.ready);
    await shots("prospeccao-planilha");
  });
});

describe("Prospecção's Fontes card", () => {
  test("the download button stays inside the card and clear of the chat button", async () => {
    await go("/prospeccao");
    const tab = page().getByRole("tab", { name: "Campanhas", exact: true });
    await settled(() => visible(() => tab), "Prospecção loaded");
    await tab.click();
    const card = page().locator("[data-sources]");
    const download = card.getByRole("button", { name: "Baixar e instalar (61 MB)" });
    await until(() => visible(() => download), "the download button");
    const chat = page().getByRole("button", { name: "Abrir Quorvelle Chat (Ctrl+J)" });
    for (const where of ["start", "end"]) {
      await card.evaluate((el, w) => el.scrollIntoView({ block: w }), where);
      const [c, b, h] = [await card.boundingBox(), await download.boundingBox(), await chat.boundingBox()];
      assert.ok(b.x >= c.x && b.x + b.width <= c.x + c.width, `the button sticks out of the card: ${JSON.stringify({ b, c })}`);
      const covered = b.x < h.x + h.width && h.x < b.x + b.width && b.y < h.y + h.height && h.y < b.y + b.height;
      assert.ok(!covered, `the chat button covers the download button with the card at the ${where}`);
    }
    await page().evaluate(() => document.fonts.ready);
    await shots("prospeccao-fontes");
  });
});

describe("dialogs and the keyboard", () => {
  test("Social: the post studio takes the focus and Escape gives it back to the day's button", async () => {
    await go("/social");
    const cell = page().locator(`[data-day="${today}"]`);
    await settled(() => visible(() => cell), "Social loaded");
    const [y, m, d] = today.split("-");
    const add = page().getByRole("button", { name: `Novo post em ${d}/${m}/${y}`, exact: true });
    await add.focus();
    await page().keyboard.press("Enter");
    const studio = page().getByRole("dialog", { name: "Estúdio do post" });
    await until(async () => (await studio.count()) === 1 && (await focused_inside(studio)), "the studio with the focus");
    await page().keyboard.press("Escape");
    await until(async () => (await studio.count()) === 0, "the studio closed");
    await until(() => has_focus(add), "the focus back on the day's button");
  });

  test("Campanhas: Registrar origem takes the focus into its dialog and gives it back", async () => {
    await go("/campanhas");
    const tab = page().getByRole("tablist", { name: "Visão" }).getByRole("tab", { name: "Jornada", exact: true });
    await settled(() => visible(() => tab), "Campanhas loaded");
    await tab.click();
    const open = page().getByRole("button", { name: "Registrar origem", exact: true });
    await until(() => visible(() => open), "the journey");
    await open.focus();
    await page().keyboard.press("Enter");
    const dialog = page().getByRole("dialog", { name: "De onde veio" });
    await until(async () => (await dialog.count()) === 1 && (await focused_inside(dialog)), "the dialog with the focus");
    await page().keyboard.press("Escape");
    await until(async () => (await dialog.count()) === 0, "the dialog closed");
    await until(() => has_focus(open), "the focus back on Registrar origem");
  });
});

describe("every built screen in both themes", () => {
  test("no text under the contrast minimum", async () => {
    const failures = [];
    const settings = ["/configuracoes", "Configurações", () => page().getByRole("region", { name: "Backup criptografado na sua nuvem", exact: true })];
    for (const [route, name, ready] of [settings, ...SCREENS]) {
      await go(route);
      await settled(() => visible(ready), `${name} loaded`);
      await page().evaluate(() => document.fonts.ready);
      await shots(route.slice(1));
      for (const th of ["light", "dark"]) {
        await theme(th);
        await page().mouse.move(900, 700);
        const scan = await low_contrast();
        if (scan.checked < 20) failures.push(`${name} ${th}: only ${scan.checked} texts looked at`);
        for (const f of scan.out) failures.push(`${name} ${th}: ${f}`);
      }
      await theme("light");
    }
    assert.deepEqual(failures, []);
  });
});
