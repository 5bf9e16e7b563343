// Browser tests of the Importar dados screen against the real back end: the empty screen, a
// Trello board dropped under another source, imported and undone, a second file arriving while the
// first is still read, similar companies settled, a destination changed and back, Google Keep notes
// with and without a notes folder, a real address book, and the scope tabs.
//
//   node --test e2e/importar.test.mjs     (the executable must embed the built page)
//
// With IMPORTAR_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { keepNote, takeoutZip, trelloBoard } from "../tests/fixtures/import/make.mjs";
import { call, invoke as invoke_in, root, screen_checks, screen_start, screen_stop } from "./page.mjs";

let s;
let org;
let notes;
const sent = [];
const page = () => s.t.page;
const { until, settled, shots } = screen_checks("IMPORTAR_SHOTS", page);
const invoke = (cmd, args) => invoke_in(page(), cmd, args);
const text_of = (loc) => loc.innerText().catch(() => "");
const main = () => page().getByRole("region", { name: "Importação" });
const bar = () => page().getByRole("region", { name: "Resumo" });
const history = () => page().getByRole("region", { name: "Feitas" });
const similar = () => page().getByRole("region", { name: "Parecidas com o que você já tem" });
const error_line = () => main().getByRole("alert");
const sent_count = (cmd) => sent.filter((b) => b.cmd === cmd).length;
const shows = (loc, text, what = text) => until(async () => (await text_of(loc)).includes(text), what);

/** Drops one file on the screen as a person drags it from the desktop. */
async function drop(name, data) {
  const bytes = Array.from(typeof data === "string" ? new TextEncoder().encode(data) : data);
  const dt = await page().evaluateHandle(([n, b]) => {
    const t = new DataTransfer();
    t.items.add(new File([new Uint8Array(b)], n));
    return t;
  }, [name, bytes]);
  await main().dispatchEvent("dragover", { dataTransfer: dt });
  await main().dispatchEvent("drop", { dataTransfer: dt });
}

/** Picks a file through the drop area's "escolha no computador". */
async function pick(name, data) {
  const chooser = page().waitForEvent("filechooser");
  await page().getByRole("button", { name: "escolha no computador" }).click();
  await (await chooser).setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(data) });
}

const board = trelloBoard({
  name: "Quadro",
  lists: [
    { id: "l1", name: "A fazer" },
    { id: "l2", name: "Em andamento" },
  ],
  cards: [
    { name: "Briefing", idList: "l1", labels: [{ name: "Urgente", color: "green" }] },
    { name: "Layout", idList: "l1", due: "2024-05-31T23:00:00.000Z" },
    { name: "Revisão", idList: "l2" },
  ],
});

const people = "Nome,E-mail\nAna Souza,ana@souza.com\nBruno Lima,bruno@lima.com\nCarla Dias,carla@dias.com\n";

before(async () => {
  s = await screen_start("/importar", {
    seed: (ws) => {
      org = `org:${call(ws, "org_save", { id: null, name: "Agência Norte" })}`;
      call(ws, "project_save", { scope: "personal", name: "Quadro", description: "" });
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
  if (notes) fs.rmSync(notes, { recursive: true, force: true });
});

describe("the import screen", () => {
  test("without a read it shows the sources, the drop area and an empty history", async () => {
    for (const name of ["Notion", "Trello", "Google Keep", "Planilha de finanças", "Planilha de contatos"]) {
      await until(() => page().getByRole("button", { name: new RegExp(`^${name}`) }).isVisible(), `source ${name}`);
    }
    await shows(main(), "Trazer o que você já tem");
    await shows(page().locator("body"), "Ou solte qualquer um desses arquivos na tela: o formato é reconhecido sozinho. O arquivo é lido no seu computador.", "drop line");
    await shows(main(), "Solte o arquivo aqui");
    await shows(history(), "Nenhuma importação ainda.");
    await shots("vazia");
    await main().getByRole("button", { name: "Entendi, esconder" }).click();
    await until(() => main().getByRole("button", { name: "Como funciona: Importar dados" }).isVisible(), "guide closed");
  });

  test("a Trello board dropped under the finance source is read as Trello; every list left out imports nothing", async () => {
    const chooser = page().waitForEvent("filechooser");
    await page().getByRole("button", { name: /^Planilha de finanças/ }).click();
    const picker = await chooser;
    assert.deepEqual(await picker.element().evaluate((e) => e.accept), ".csv,.xlsx,.txt");
    await until(async () => (await page().getByRole("button", { name: /^Planilha de finanças/ }).getAttribute("aria-pressed")) === "true", "finance lit");
    await drop("quadro.json", board);
    await shows(main().locator("h2").first(), "Trello · quadro.json");
    await until(async () => (await page().getByRole("button", { name: /^Trello/ }).getAttribute("aria-pressed")) === "true", "Trello lit");
    assert.equal(await page().getByRole("button", { name: /^Planilha de finanças/ }).getAttribute("aria-pressed"), "false");
    await shows(main(), "Já existe um projeto “Quadro”. Se for o mesmo quadro, importar de novo repete as tarefas.", "same-name warning");
    await shots("trello");
    for (const list of ["A fazer", "Em andamento"]) await page().getByLabel(`${list} vira`).selectOption("out");
    await shows(bar(), "Nada para importar com estas escolhas.");
    assert.equal(await bar().getByRole("button", { name: "Importar" }).isDisabled(), true);
  });

  test("a board of 3 open cards is imported and undone from the history", async () => {
    await page().getByLabel("A fazer vira").selectOption("todo");
    await page().getByLabel("Em andamento vira").selectOption("doing");
    await shows(bar(), "Vão entrar 1 projeto novo com 3 tarefas. Dá para desfazer tudo depois.");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(main(), "Importado: 1 projeto, 3 tarefas.");
    await until(() => main().getByRole("button", { name: "Abrir Projetos" }).isVisible(), "Abrir Projetos");
    await shows(history(), "Trello · 1 projeto, 3 tarefas");
    await until(async () => /hoje \d\dh\d\d/.test(await text_of(history())), "hoje HHhMM");
    const projects = (await invoke("projects_list")).filter((p) => p.name === "Quadro");
    assert.equal(projects.length, 2);
    await shots("importado");
    await history().getByRole("button", { name: "Desfazer" }).click();
    await shows(history(), "Tirar 1 projeto, 3 tarefas? Empresas que já existiam voltam como eram.");
    await history().getByRole("group", { name: "Confirmar desfazer" }).getByRole("button", { name: "Desfazer" }).click();
    await shows(main(), "Desfeito: 4 itens tirados.");
    await shows(history(), " · desfeita");
    assert.equal((await invoke("projects_list")).filter((p) => p.name === "Quadro").length, 1);
    const batches = await invoke("import_batches", { scope: "personal" });
    assert.equal(batches.length, 1);
    assert.notEqual(batches[0].undoneAt, null);
  });

  test("a second file arriving while the first is still read wins, with its own companies", async () => {
    // Holds the first read's matching until the second file is on screen.
    let release;
    const held = new Promise((r) => (release = r));
    let first = true;
    let first_answered = false;
    await page().route("**/invoke", async (route) => {
      if (!(route.request().postData() || "").includes('"import_matches"') || !first) return route.continue();
      first = false;
      await held;
      const response = await route.fetch();
      await route.fulfill({ response });
      first_answered = true;
    });
    try {
      const asked = sent_count("import_matches");
      // A pick from the drop area forgets the finance source chosen before: the sheets are contacts.
      await pick("primeira.csv", "Empresa,E-mail\nPrimeira Ltda,contato@primeira.com\nOutra Primeira,o@primeira.com\n");
      await until(async () => sent_count("import_matches") > asked, "first matching asked");
      await drop("segunda.csv", "Empresa,E-mail\nSegunda SA,oi@segunda.com\n");
      await shows(main().locator("h2").first(), "Planilha de contatos · segunda.csv");
    } finally {
      release();
    }
    await until(() => first_answered, "the first read's matching answered");
    await settled(
      async () => (await text_of(main().locator("h2").first())).includes("segunda.csv") && (await bar().getByRole("button", { name: "Importar" }).isEnabled()),
      "second read settled",
    );
    await page().unroute("**/invoke");
    await shows(bar(), "Vão entrar 1 empresa nova, 1 pessoa.");
    assert.equal(await similar().count(), 0);
    assert.equal((await text_of(main())).includes("Primeira"), false);
    await bar().getByRole("button", { name: "Cancelar" }).click();
    await shows(main(), "Trazer o que você já tem");
  });

  test("similar companies: the three known people match, one is new", async () => {
    await pick("pessoas.csv", people);
    await shows(bar(), "Vão entrar 3 empresas novas, 3 pessoas.");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(main(), "Importado: 3 empresas");
    assert.equal((await invoke("crm_companies", { scope: "personal" })).length, 3);

    const matches_before = sent_count("import_matches");
    await pick("pessoas.csv", `${people}Daniel Reis,daniel@reis.com\n`);
    await shows(similar(), "Parecidas com o que você já tem · 3");
    assert.equal(sent_count("import_matches"), matches_before + 1);
    await until(async () => (await similar().locator("li").count()) === 2, "two shown");
    await shows(similar().locator("li").first(), "É Ana Souza, do CRM (mesmo e-mail)");
    assert.equal(await similar().locator("li").first().locator("b").innerText(), "Ana Souza");
    await shows(similar(), "Completa só o que está vazio na empresa e acrescenta as pessoas novas.");
    assert.equal(await similar().getByRole("radio", { name: "Juntar" }).first().getAttribute("aria-checked"), "true");
    await shows(bar(), "Vão entrar 1 empresa nova, 3 juntadas, 4 pessoas. Dá para desfazer tudo depois.");
    await shots("parecidas");
    await similar().getByRole("button", { name: "Ver as 3" }).click();
    await until(async () => (await similar().locator("li").count()) === 3, "three shown");
    await until(() => similar().getByRole("button", { name: "Mostrar menos" }).isVisible(), "Mostrar menos");
    for (const skip of await similar().getByRole("radio", { name: "Pular" }).all()) await skip.click();
    await shows(bar(), "Vão entrar 1 empresa nova, 1 pessoa; 3 puladas. Dá para desfazer tudo depois.");
  });

  test("a table sent out and back is matched again, its decisions back at the suggestions", async () => {
    const matches_before = sent_count("import_matches");
    await page().getByLabel("pessoas vira").selectOption("fora");
    await shows(main(), "não entra");
    assert.equal(await similar().count(), 0);
    await shows(bar(), "Nada para importar com estas escolhas.");
    await page().getByLabel("pessoas vira").selectOption("crm");
    await shows(similar(), "Parecidas com o que você já tem · 3");
    assert.equal(sent_count("import_matches"), matches_before + 1);
    await shows(bar(), "Vão entrar 1 empresa nova, 3 juntadas, 4 pessoas.");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(main(), "Importado:");
    await until(() => main().getByRole("button", { name: "Abrir o CRM" }).isVisible(), "Abrir o CRM");
    assert.equal((await invoke("crm_companies", { scope: "personal" })).length, 4);
  });

  test("Keep notes: the archived box, no notes folder, then the import and its undo refresh the index", async () => {
    const six = [
      ...["Mercado", "Ideias", "Leituras", "Viagem"].map((title) => keepNote({ title, textContent: `Texto de ${title}` })),
      keepNote({ title: "", textContent: "Comprar tinta\nE pincel", labels: [{ name: "#Casa e Obra" }] }),
      keepNote({ title: "Antiga", textContent: "x", isArchived: true }),
    ];
    await drop("takeout.zip", await takeoutZip(six));
    await shows(main().locator("h2").first(), "Google Keep · takeout.zip");
    await shows(main(), "Recurso de terceiro.");
    await shows(main(), "e mais 1");
    const box = main().getByLabel("Trazer também as 1 nota arquivada (entram marcadas como arquivadas)");
    assert.equal(await box.isChecked(), true);
    await shots("keep");
    await box.uncheck();
    await shows(bar(), "Vão entrar 5 notas no Conhecimento. Dá para desfazer tudo depois.");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(error_line(), "nenhuma base de conhecimento conectada");
    await shows(main().locator("h2").first(), "Google Keep · takeout.zip", "read kept");
    assert.equal(await box.isChecked(), false);

    notes = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-notas-"));
    await invoke("setting_set", { key: "vault.path", value: notes });
    const index_before = sent_count("brain_index");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(main(), "Importado: 5 notas.");
    await until(() => main().getByRole("button", { name: "Abrir o Conhecimento" }).isVisible(), "Abrir o Conhecimento");
    await until(async () => sent_count("brain_index") > index_before, "index refreshed after the import");
    const written = fs.readdirSync(path.join(notes, "Importado do Keep")).sort();
    assert.deepEqual(written, ["Comprar tinta.md", "Ideias.md", "Leituras.md", "Mercado.md", "Viagem.md"]);
    assert.match(fs.readFileSync(path.join(notes, "Importado do Keep", "Comprar tinta.md"), "utf8"), /^---\ntitulo: "Comprar tinta"\n/);

    const index_after = sent_count("brain_index");
    // The history may still list only the earlier batches until it reloads: take the Keep batch's own button.
    const keep_batch = history().getByRole("listitem").filter({ hasText: "Google Keep" });
    await keep_batch.getByRole("button", { name: "Desfazer" }).click();
    await shows(history(), "Nota que você mexeu depois fica no Conhecimento.");
    await history().getByRole("group", { name: "Confirmar desfazer" }).getByRole("button", { name: "Desfazer" }).click();
    await shows(main(), "Desfeito: 5 itens tirados.");
    await until(async () => sent_count("brain_index") > index_after, "index refreshed after the undo");
    const left = path.join(notes, "Importado do Keep");
    assert.deepEqual(fs.existsSync(left) ? fs.readdirSync(left) : [], []);
  });

  test("a real address book's vCards become companies of the CRM", async () => {
    const before_count = (await invoke("crm_companies", { scope: "personal" })).length;
    await pick("contacts.vcf", fs.readFileSync(path.join(root, "tests/fixtures/import/real/contacts.vcf")));
    await shows(main().locator("h2").first(), "Planilha de contatos · contacts.vcf");
    await shows(bar(), "Vão entrar 27 empresas novas, 27 pessoas.");
    await bar().getByRole("button", { name: "Importar" }).click();
    await shows(main(), "Importado:");
    const companies = await invoke("crm_companies", { scope: "personal" });
    assert.equal(companies.length, before_count + 27);
    assert.ok(companies.some((c) => c.name === "Moe's Tavern" || c.name === "Moe Szyslak"));
  });

  test("with two scopes the tab clears the file, shows that scope's history and survives a reload", async () => {
    await drop("quadro.json", board);
    await shows(main().locator("h2").first(), "Trello · quadro.json");
    const tabs = page().getByRole("tablist", { name: "Escopo" });
    await tabs.getByRole("tab", { name: "Agência Norte" }).click();
    await shows(main().locator("h2").first(), "Trazer o que você já tem");
    await shows(history(), "Nenhuma importação ainda.");
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.import.scope")), org);
    await page().reload();
    await until(async () => (await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { name: "Agência Norte" }).getAttribute("aria-selected")) === "true", "tab kept");
    await shows(history(), "Nenhuma importação ainda.");
    await page().getByRole("tablist", { name: "Escopo" }).getByRole("tab", { name: "Pessoal" }).click();
    await shows(history(), "Trello · 1 projeto, 3 tarefas");
    await shots("historico");
  });
});
