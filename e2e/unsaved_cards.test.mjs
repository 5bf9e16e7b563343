// Browser tests of typed work kept on leaving, over the settings cards, a new proposal, the brand
// dialog and the side panels that edit a copy: with an edit not saved, going back or following a
// menu link asks "Salvar", "Descartar" or "Continuar editando", and a reload gets the browser's own
// question; an editor closed on its own button goes without asking, as before.
//
//   node --test e2e/unsaved_cards.test.mjs     (the executable must embed the built page)
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { call, invoke as invoke_in, reload_refused, screen_checks, screen_start, screen_stop, unsaved_question } from "./page.mjs";

const PASSWORD = "Cavalo bateria 42";
const today = new Date().toISOString().slice(0, 10);

let browser;
let ws;
let door;
let t;
let shared;
let project;

before(async () => {
  shared = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-pasta-"));
  ({ browser, ws, door, t } = await screen_start("/financas", {
    testMode: true,
    seed: (w) => {
      call(w, "org_save", { id: null, name: "Ateliê Lua" });
      call(w, "setting_set", { key: "ai.mode", value: "external" });
      const company = call(w, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
      call(w, "crm_opp_save", {
        opp: { id: null, companyId: company, title: "Cardápio novo", value: 0, stage: "identificado", chance: 5, followUpAt: null },
        today,
      });
      project = call(w, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
      const column = call(w, "board_get", { projectId: project }).columns[0].id;
      call(w, "task_save", { task: { projectId: project, columnId: column, title: "Revisar cardápio" } });
      call(w, "cloud_setup", { folder: shared, password: PASSWORD });
    },
  }));
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  if (shared) fs.rmSync(shared, { recursive: true, force: true });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until } = screen_checks("UNSAVED_SHOTS", page);
// The route the page shows: its address after "#" (and after the token, on a first load).
const route_now = () => new URL(page().url()).hash.replace(/^#(token=[^&]*&)?/, "").split("?")[0];
const question = () => unsaved_question(page());
const region = (name) => page().getByRole("region", { name, exact: true });
const settings_ready = () => page().getByRole("heading", { level: 1, name: "Configurações" }).waitFor();

// Each screen: the route its menu link leads to, how its editor is opened once there, the field an
// edit is typed into; for some, the editor's own close button and whether the edit is stored.
const screens = [
  {
    name: "the external AI card",
    route: "/configuracoes",
    open: settings_ready,
    field: () => page().getByLabel("Limite de chamadas por mês (vazio = sem limite)"),
    typed: "300",
  },
  {
    name: "an organisation's new name",
    route: "/configuracoes",
    open: async () => {
      await settings_ready();
      await region("Organizações").getByRole("button", { name: "Renomear Ateliê Lua" }).click();
    },
    field: () => region("Organizações").getByLabel("Novo nome"),
    typed: "Ateliê Sol",
  },
  {
    name: "the AI key",
    route: "/configuracoes",
    open: settings_ready,
    field: () => page().getByLabel("Chave da API"),
    typed: "gsk-nova",
  },
  {
    name: "this computer's new name in the two-computer card",
    route: "/configuracoes",
    open: async () => {
      await settings_ready();
      await invoke("sync_enable");
      await page().reload();
      await region("Um computador por vez, pela sua pasta").getByRole("button", { name: "Renomear" }).click();
    },
    field: () => page().getByLabel("Nome deste computador"),
    typed: "Notebook da sala",
  },
  {
    name: "the backup's new password",
    route: "/configuracoes",
    open: async () => {
      await settings_ready();
      await page().getByRole("button", { name: "Trocar a senha", exact: true }).first().click();
    },
    field: () => page().getByRole("group", { name: "Trocar a senha do backup" }).getByLabel("Senha nova", { exact: true }),
    typed: "outra senha bem longa",
  },
  {
    name: "the opportunity's side panel",
    route: "/crm",
    open: async () => {
      await page().getByLabel("Padaria Sol: Cardápio novo", { exact: true }).getByRole("button").first().click();
      await until(() => page().getByRole("complementary", { name: "Oportunidade" }).isVisible(), "the panel");
    },
    field: () => page().getByRole("complementary", { name: "Oportunidade" }).getByLabel("Título", { exact: true }),
    typed: "Cardápio de verão",
  },
  {
    name: "a new proposal",
    route: "/contratos",
    open: async () => {
      await page().getByRole("button", { name: "Novo", exact: true }).click();
      await page().getByRole("menuitem", { name: "Proposta" }).click();
    },
    field: () => page().getByLabel("Título", { exact: true }),
    typed: "Site da padaria",
  },
  {
    name: "the brand dialog",
    route: "/contratos",
    open: async () => {
      await page().getByRole("button", { name: "Sua marca" }).first().click();
    },
    field: () => page().getByRole("dialog", { name: "Sua marca · Pessoal" }).getByLabel("Nome ou empresa", { exact: true }),
    typed: "Estúdio Lua",
    close: () => page().getByRole("dialog", { name: "Sua marca · Pessoal" }).getByRole("button", { name: "Cancelar" }),
    stored: async () => (await invoke("doc_brand_get", { scope: "personal" })).name === "Estúdio Lua",
    // The modal keeps the menu out of reach.
    menu: false,
  },
  {
    name: "the task's side panel",
    route: "/projetos",
    open: async () => {
      await page().getByText("Site da Padaria").first().click();
      await page().getByText("Revisar cardápio").first().click();
      await until(() => page().getByRole("complementary", { name: "Tarefa" }).isVisible(), "the task panel");
    },
    // The title is a text area, whose own text is part of its name.
    field: () => page().getByRole("complementary", { name: "Tarefa" }).getByLabel("Título"),
    typed: "Revisar cardápio de verão",
    close: () => page().getByRole("complementary", { name: "Tarefa" }).getByRole("button", { name: "Fechar tarefa" }),
    stored: async () => (await invoke("board_get", { projectId: project })).tasks.some((k) => k.title === "Revisar cardápio de verão"),
    // Opening the project is a step of its own in the history.
    back: "/projetos",
  },
  {
    name: "a new company's sheet",
    route: "/crm",
    open: async () => {
      await page().getByRole("tab", { name: "Empresas" }).click();
      await page().getByRole("button", { name: "Empresa", exact: true }).click();
    },
    field: () => page().getByRole("complementary", { name: "Nova empresa" }).getByLabel("Nome da empresa"),
    typed: "Floricultura Ipê",
    close: () => page().getByRole("complementary", { name: "Nova empresa" }).getByRole("button", { name: "Fechar ficha" }),
    stored: async () => (await invoke("crm_companies", { scope: "personal" })).some((c) => c.name === "Floricultura Ipê"),
  },
  {
    name: "a company's sheet",
    route: "/crm",
    open: async () => {
      await page().getByRole("tab", { name: "Empresas" }).click();
      await page().getByRole("list", { name: "Empresas" }).getByRole("button", { name: /Padaria Sol/ }).click();
    },
    field: () => page().getByRole("complementary", { name: "Ficha de Padaria Sol" }).getByLabel("Cidade"),
    typed: "Campinas",
    close: () => page().getByRole("complementary", { name: "Ficha de Padaria Sol" }).getByRole("button", { name: "Fechar ficha" }),
    stored: async () => (await invoke("crm_companies", { scope: "personal" })).some((c) => c.name === "Padaria Sol" && c.city === "Campinas"),
  },
  {
    name: "the security card's new password",
    route: "/configuracoes",
    open: async () => {
      await settings_ready();
      await invoke("sec_setup_password", { password: PASSWORD });
      await invoke("sec_setup_finish", { confirm: "", idleMin: 60 });
      await page().reload();
      await page().getByRole("button", { name: "Trocar a senha", exact: true }).last().click();
    },
    field: () => page().getByRole("form", { name: "Trocar a senha" }).getByLabel("Senha nova", { exact: true }),
    typed: "outra senha bem longa",
  },
];

/** From the finance screen through the menu to the row's screen, its editor open with the edit typed. */
async function typed_in(s) {
  // Reached through the menu, so going back is a change of route within the page. A row that saved
  // on leaving lets its guard go a moment after its record is stored: until then the browser's own
  // question (dismissed here) keeps the page.
  await until(() => page().goto("about:blank").then(() => true, () => false), "the page left");
  await page().goto(door.at("/financas"));
  await page().locator("main").first().waitFor();
  await page().locator(`a[href="#${s.route}"]:visible`).first().click();
  await until(() => route_now() === s.route, `at ${s.route}`);
  await s.open();
  await s.field().fill(s.typed);
}

/** Answers the question with Continuar editando: the route and the typed edit stay. */
async function kept_editing(s) {
  await question().getByRole("button", { name: "Continuar editando" }).click();
  await until(async () => (await question().count()) === 0, "question closed");
  assert.equal(route_now(), s.route);
  assert.equal(await s.field().inputValue(), s.typed);
}

describe("leaving an edited copy that is not saved", () => {
  for (const s of screens) {
    test(`${s.name}: going back or a menu link asks, Continuar editando keeps the edit, a reload asks the browser, Descartar goes`, async () => {
      await typed_in(s);

      // Going back and following a menu link both ask; Continuar editando stays with the edit.
      await page().evaluate(() => history.back());
      await until(() => question().isVisible(), "the question");
      for (const name of ["Salvar", "Descartar", "Continuar editando"])
        assert.ok(await question().getByRole("button", { name, exact: true }).isVisible(), name);
      await kept_editing(s);
      if (s.menu !== false) {
        await page().locator(`a[href="#/financas"]:visible`).first().click();
        await until(() => question().isVisible(), "the question on the menu link");
        await kept_editing(s);
      }

      assert.deepEqual(await reload_refused(page(), until), ["beforeunload"]);
      assert.equal(await s.field().inputValue(), s.typed);

      await page().evaluate(() => history.back());
      await until(() => question().isVisible(), "the question again");
      await question().getByRole("button", { name: "Descartar" }).click();
      await until(() => route_now() === (s.back ?? "/financas"), "went back discarding");
    });
  }
});

describe("an editor's own close and the question's Salvar", () => {
  for (const s of screens.filter((r) => r.close)) {
    test(`${s.name}: closed on its own button it goes without asking; Salvar on the question saves, then goes`, async () => {
      await typed_in(s);
      await s.close().click();
      await until(async () => (await s.field().count()) === 0, "the editor closed");
      await page().evaluate(() => history.back());
      await until(() => route_now() === (s.back ?? "/financas"), "went back");
      assert.equal(await question().count(), 0);
      assert.equal(await s.stored(), false, "stored on closing");

      await typed_in(s);
      await page().evaluate(() => history.back());
      await until(() => question().isVisible(), "the question");
      await question().getByRole("button", { name: "Salvar", exact: true }).click();
      await until(() => route_now() === (s.back ?? "/financas"), "went back saving");
      assert.equal(await s.stored(), true, "stored on Salvar");
    });
  }
});
