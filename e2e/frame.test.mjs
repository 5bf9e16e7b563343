// Browser tests of the frame against the real back end: the first opening, the operation-model
// chooser, the sidebar's item menu and the menu editor, on a data folder of the test's own.
//
//   node --test e2e/frame.test.mjs     (the executable must embed the built page: npm run build in ui/)
//
// With FRAME_SHOTS=<folder> it also writes screenshots of the frame (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, page_version, shot_taker, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

let browser;
let tab;
const shot = shot_taker("FRAME_SHOTS");

before(async () => {
  browser = await browser_start();
  tab = tab_opener(browser);
});

after(async () => {
  await browser?.close();
});

describe("the first run of a new workspace", () => {
  let ws;
  let door;
  let t;

  before(async () => {
    ws = workspace_new();
    door = await door_start(ws);
    t = await tab(door);
  });

  after(async () => {
    await t?.close();
    await door?.stop();
    ws?.remove();
  });

  test("a fresh data folder shows the first opening; starting without notes brings the chooser", async () => {
    await t.page.getByText("PRIMEIRA ABERTURA", { exact: true }).waitFor();
    assert.ok(await t.page.getByRole("heading", { name: /^Boas-vindas\.\s*Por onde começamos\?$/ }).isVisible());
    assert.ok(await t.page.getByRole("button", { name: /Criar minha base de conhecimento/ }).isVisible());
    assert.ok(await t.page.getByText("RECOMENDADO", { exact: true }).isVisible());
    await shot(t.page, "first-opening-light");

    await t.page.getByRole("button", { name: "Começar sem notas por enquanto" }).click();
    await t.page.getByRole("radiogroup", { name: "Segmento" }).waitFor();
    assert.equal(await t.page.getByText("PRIMEIRA ABERTURA").count(), 0);
    assert.deepEqual(t.writes, [{ key: "onboarding.skipped", value: true }]);
    const settings = await invoke(t.page, "settings_all");
    assert.equal(settings["onboarding.skipped"], true);
    assert.equal(settings["ui.segment"], undefined);
    // The selection starts at "Vende sites".
    assert.equal(await t.page.getByRole("radio", { name: /Vende sites/ }).getAttribute("aria-checked"), "true");
  });

  test("Vida pessoal previews its menu; confirming creates the board and writes the segment last", async () => {
    await t.page.getByRole("radio", { name: /Vida pessoal/ }).click();
    const preview = t.page.getByRole("region", { name: "Prévia para a vida pessoal" });
    await preview.getByText("6 módulos no menu · 15 guardados em Mais módulos", { exact: true }).waitFor();
    assert.ok(await t.page.getByLabel("Criar o quadro Minhas coisas em Projetos").isChecked());
    await shot(t.page, "chooser-light");

    t.writes.length = 0;
    await t.page.getByRole("button", { name: /Montar meu Quorvelle/ }).click();
    await t.page.getByRole("navigation", { name: "Módulos" }).waitFor();
    assert.deepEqual(
      t.writes.map((w) => w.key),
      ["ui.menu", "ui.home", "ui.banner.closed", "ui.segment"],
    );

    const settings = await invoke(t.page, "settings_all");
    assert.equal(settings["ui.segment"], "pessoal");
    assert.equal(settings["ui.banner.closed"], false);
    assert.deepEqual(settings["ui.menu"].sections.slice(0, 2), [
      { label: "", items: ["/", "/chat", "/cerebro"] },
      { label: "Dia a dia", items: ["/projetos", "/calendario", "/financas"] },
    ]);
    assert.equal(settings["ui.menu"].hidden.length, 15);
    assert.deepEqual(
      settings["ui.home"].boards[0].widgets.map((w) => w.id),
      ["tarefas", "agenda", "contas", "cerebro"],
    );

    const projects = await invoke(t.page, "projects_list");
    const board = projects.filter((p) => p.name === "Minhas coisas");
    assert.equal(board.length, 1);
    assert.equal(board[0].scope, "personal");
    assert.equal(board[0].description, "Quadro montado para a vida pessoal.");
    const got = await invoke(t.page, "board_get", { projectId: board[0].id });
    assert.deepEqual(
      got.columns.map((c) => [c.name, c.color.toUpperCase(), c.done]),
      [
        ["Caixa de entrada", "#8A93B4", false],
        ["Próximas ações", "#E0A800", false],
        ["Esperando", "#E0A800", false],
        ["Feito", "#1D6B45", true],
      ],
    );

    const nav = t.page.getByRole("navigation", { name: "Módulos" });
    assert.ok(await nav.getByText("Dia a dia", { exact: true }).isVisible());
    assert.match(await nav.getByRole("button", { name: /Mais módulos/ }).textContent(), /15$/);
    assert.deepEqual(t.errors, []);
  });

  test("the menu's item menu hides a module for good; Início cannot be hidden", async () => {
    const nav = t.page.getByRole("navigation", { name: "Módulos" });
    await nav.getByRole("link", { name: "Início", exact: true }).click({ button: "right" });
    const home = t.page.getByRole("menu", { name: "Opções de Início" });
    assert.ok(await home.getByRole("menuitem", { name: "Esconder do menu" }).isDisabled());
    await t.page.keyboard.press("Escape");
    await home.waitFor({ state: "detached" });

    await nav.getByRole("link", { name: "Calendário", exact: true }).click({ button: "right" });
    await shot(t.page, "item-menu-light");
    await t.page.getByRole("menu", { name: "Opções de Calendário" }).getByRole("menuitem", { name: "Esconder do menu" }).click();
    await nav.getByRole("link", { name: "Calendário", exact: true }).waitFor({ state: "detached" });
    assert.match(await nav.getByRole("button", { name: /Mais módulos/ }).textContent(), /16$/);

    // The first opening was answered: the reload goes straight to the frame.
    await t.page.reload();
    // Until the store loads, the frame shows the default menu; the stored one has "Dia a dia".
    await nav.getByText("Dia a dia", { exact: true }).waitFor();
    assert.equal(await nav.getByRole("link", { name: "Calendário", exact: true }).count(), 0);
    await nav.getByRole("button", { name: /Mais módulos/ }).click();
    await nav.getByRole("link", { name: "Calendário", exact: true }).waitFor();
    const settings = await invoke(t.page, "settings_all");
    assert.ok(settings["ui.menu"].hidden.includes("/calendario"));

    // Brought back from "Mais módulos" with its own entry.
    await nav.getByRole("link", { name: "Calendário", exact: true }).click({ button: "right" });
    await t.page.getByRole("menuitem", { name: "Mostrar no menu" }).click();
    await nav.getByText("Dia a dia", { exact: true }).waitFor();
    // The count follows once the menu's new value is stored and read back.
    const more = nav.getByRole("button", { name: /Mais módulos/ });
    await eventually(async () => /15$/.test(await more.textContent()));
    assert.match(await more.textContent(), /15$/);
  });

  test("the menu editor reorders by keyboard and by pointer, and each change is stored at once", async () => {
    const nav = t.page.getByRole("navigation", { name: "Módulos" });
    await nav.getByRole("link", { name: "Projetos", exact: true }).click({ button: "right" });
    await t.page.getByRole("menuitem", { name: "Personalizar o menu todo" }).click();
    await t.page.getByRole("heading", { name: "Menu do seu jeito" }).waitFor();
    await shot(t.page, "menu-editor-light");

    const stored = async () => (await invoke(t.page, "settings_all"))["ui.menu"].sections[1].items;
    assert.deepEqual(await stored(), ["/projetos", "/calendario", "/financas"]);

    // Keyboard: pick up Finanças, move it up one row, drop it.
    const handle = t.page.getByRole("button", { name: "Mudar a ordem de Finanças" });
    await handle.focus();
    await t.page.keyboard.press("Space");
    await t.page.waitForTimeout(200);
    await t.page.keyboard.press("ArrowUp");
    await t.page.waitForTimeout(200);
    await t.page.keyboard.press("Space");
    await eventually(async () => (await stored()).join() === "/projetos,/financas,/calendario");
    assert.deepEqual(await stored(), ["/projetos", "/financas", "/calendario"]);

    // Pointer: drag Projetos below Calendário.
    const from = await t.page.getByRole("button", { name: "Mudar a ordem de Projetos" }).boundingBox();
    const to = await t.page.getByRole("button", { name: "Mudar a ordem de Calendário" }).boundingBox();
    await t.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await t.page.mouse.down();
    await t.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + 8, { steps: 4 });
    await t.page.mouse.move(to.x + to.width / 2, to.y + to.height / 2 + 6, { steps: 12 });
    await t.page.mouse.up();
    await eventually(async () => (await stored()).join() === "/financas,/calendario,/projetos");
    assert.deepEqual(await stored(), ["/financas", "/calendario", "/projetos"]);

    // The sidebar follows.
    const ordered = async () => {
      const rows = await nav.locator("a").allTextContents();
      return rows.indexOf("Finanças") < rows.indexOf("Calendário") && rows.indexOf("Calendário") < rows.indexOf("Projetos");
    };
    await eventually(ordered, 15_000, "the sidebar in the new order");
    assert.deepEqual(t.errors, []);
  });
});

describe("a new installation", () => {
  test("the first opening of a data folder the program creates settles the release notes: no dialog", async () => {
    const ws = workspace_new();
    // Nothing made the database before: the door's start creates it, as a first start after
    // installing does. The tab keeps no settled release notes of its own.
    const door = await door_start(ws);
    const t = await tab_opener(browser, { whatsNew: true })(door);
    try {
      await t.page.getByText("PRIMEIRA ABERTURA", { exact: true }).waitFor();
      assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.novidades.vista")), null);
      await t.page.getByRole("button", { name: "Começar sem notas por enquanto" }).click();
      await t.page.getByRole("radiogroup", { name: "Segmento" }).waitFor();
      await t.page.getByRole("button", { name: /Montar meu Quorvelle/ }).click();
      await t.page.getByRole("navigation", { name: "Módulos" }).waitFor();
      // The dialog decides as the frame mounts; a greeting would be up by now.
      await t.page.waitForTimeout(1000);
      assert.equal(await t.page.getByRole("dialog", { name: "O que há de novo" }).count(), 0);
      assert.equal(await t.page.evaluate(() => localStorage.getItem("quorvelle.novidades.vista")), page_version);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
      await door.stop();
      ws.remove();
    }
  });
});

describe("an answered first opening", () => {
  test("stays answered for the rest of the run: a reload and the address opened again go straight on", async () => {
    const ws = workspace_new();
    const door = await door_start(ws);
    const open = tab_opener(browser);
    const t = await open(door);
    let again = null;
    try {
      await t.page.getByText("PRIMEIRA ABERTURA", { exact: true }).waitFor();
      await t.page.getByRole("button", { name: "Começar sem notas por enquanto" }).click();
      await t.page.getByRole("radiogroup", { name: "Segmento" }).waitFor();

      // The frame decides once app_mode has answered: either screen showing means it has.
      const decided = (page) => page.getByText("PRIMEIRA ABERTURA", { exact: true }).or(page.getByRole("radiogroup", { name: "Segmento" }));
      await t.page.reload();
      await decided(t.page).waitFor();
      assert.equal(await t.page.getByText("PRIMEIRA ABERTURA").count(), 0, "the first opening came back after a reload");

      again = await open(door);
      await decided(again.page).waitFor();
      assert.equal(await again.page.getByText("PRIMEIRA ABERTURA").count(), 0, "the first opening came back in a new tab");
      assert.deepEqual([...t.errors, ...again.errors], []);
    } finally {
      await again?.close();
      await t.close();
      await door.stop();
      ws.remove();
    }
  });
});

describe("the frame's look", () => {
  let ws;
  let door;

  before(async () => {
    ws = workspace_new();
    workspace_past_first_run(ws);
    door = await door_start(ws);
  });

  after(async () => {
    await door?.stop();
    ws?.remove();
  });

  for (const theme of ["light", "dark"]) {
    test(`in the ${theme} theme the title bar, sidebar and content box do not overlap`, async () => {
      const t = await tab(door, "/", theme);
      try {
        await t.page.getByRole("navigation", { name: "Módulos" }).waitFor();
        await t.page.evaluate(() => document.fonts.ready);
        assert.equal(await t.page.locator("html").getAttribute("data-theme"), theme);
        const bar = await t.page.locator("[data-drag-region]").boundingBox();
        const side = await t.page.locator("aside").first().boundingBox();
        const main = await t.page.locator("main").boundingBox();
        assert.equal(bar.height, 36);
        assert.equal(side.width, 260);
        assert.ok(side.y >= bar.y + bar.height, "the sidebar starts below the title bar");
        assert.equal(main.y, bar.y + bar.height + 10);
        assert.ok(main.x >= side.x + side.width, "the content box starts right of the sidebar");
        assert.equal(Math.round(1440 - (main.x + main.width)), 10);
        assert.equal(Math.round(900 - (main.y + main.height)), 10);
        // Every footer piece lies inside the window.
        for (const text of ["Iniciar cronômetro", "Local · offline", "Pessoal"]) {
          const box = await t.page.getByText(text, { exact: true }).boundingBox();
          assert.ok(box && box.y + box.height <= 900 && box.x + box.width <= side.x + side.width, text);
        }
        for (const name of ["Minimizar", "Maximizar", "Fechar"]) assert.ok(await t.page.getByRole("button", { name, exact: true }).first().isVisible());
        await shot(t.page, `frame-${theme}`);
        await t.page.getByRole("button", { name: "Recolher menu" }).click();
        // The width animates: poll until it rests at the collapsed width.
        await eventually(async () => (await t.page.locator("aside").first().boundingBox()).width === 68, 5_000, "the collapsed sidebar's width");
        await shot(t.page, `frame-collapsed-${theme}`);
        assert.deepEqual(t.errors, []);
      } finally {
        await t.close();
      }
    });
  }
});
