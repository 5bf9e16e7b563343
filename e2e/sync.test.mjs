// Browser tests of the two-computer card and the frame's watcher against two real back ends: two
// data folders (each its own keyring HOME and computer name) through one shared cloud folder.
//
//   node --test e2e/sync.test.mjs     (the executable must embed the built page)
//
// With SYNC_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { browser_start, call, door_start, eventually, invoke, screen_checks, tab_opener, workspace_new, workspace_past_first_run } from "./page.mjs";

const PASSWORD = "Cavalo bateria 42";

const card = (page) => page.getByRole("region", { name: "Um computador por vez, pela sua pasta", exact: true });
const watcher_dialog = (page) => page.getByRole("dialog", { name: "O outro computador ainda está aberto" });

async function settings_tab(open_tab, door) {
  const t = await open_tab(door, "/configuracoes");
  await t.page.getByRole("heading", { level: 1, name: "Configurações" }).waitFor();
  return t;
}

/** Waits for the clock's next second. */
async function next_second() {
  const now = Math.floor(Date.now() / 1000);
  while (Math.floor(Date.now() / 1000) === now) await new Promise((r) => setTimeout(r, 20));
}

/** The title of the task `id` as the page's back end holds it. */
async function task_title(page, projectId, id) {
  const board = await invoke(page, "board_get", { projectId });
  return (board.tasks ?? []).find((x) => x.id === id)?.title;
}

describe("two computers through one shared folder", () => {
  let browser;
  let shared;
  let a, b; // workspaces
  let doorA, doorB;
  let tA, tB;
  const ids = {};
  let page = () => tA.page;
  const checks = screen_checks("SYNC_SHOTS", () => page());

  before(async () => {
    browser = await browser_start();
    const open_tab = tab_opener(browser);
    shared = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-pasta-"));
    a = workspace_new({ testMode: true });
    b = workspace_new({ testMode: true });
    workspace_past_first_run(a);
    workspace_past_first_run(b);
    ids.project = call(a, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
    const cols = call(a, "board_get", { projectId: ids.project }).columns;
    ids.task = call(a, "task_save", { task: { projectId: ids.project, columnId: cols[0].id, title: "Revisar cardápio" } });
    ids.column = cols[0].id;
    call(a, "cloud_setup", { folder: shared, password: PASSWORD });
    const picker = path.join(b.data, "picker.json");
    fs.writeFileSync(picker, JSON.stringify([shared]));
    doorA = await door_start(a, { env: { COMPUTERNAME: "DESKTOP-01" } });
    doorB = await door_start(b, { env: { COMPUTERNAME: "MacBook", QUORVELLE_TEST_PICKER: picker } });
    tA = await settings_tab(open_tab, doorA);
    tB = await settings_tab(open_tab, doorB);
  });

  after(async () => {
    await tA?.close();
    await tB?.close();
    await browser?.close();
    await doorA?.stop();
    await doorB?.stop();
    a?.remove();
    b?.remove();
    if (shared) fs.rmSync(shared, { recursive: true, force: true });
  });

  test("without a cloud backup the card asks for it first and cannot be switched on", async () => {
    const c = card(tB.page);
    await c.getByText("Primeiro, ligue o backup na nuvem acima. Os dois computadores usam a mesma pasta e a mesma chave dele.").waitFor();
    assert.ok(await c.getByRole("button", { name: "Ligar neste computador" }).isDisabled());
    await c.getByText("Desligado", { exact: true }).waitFor();
  });

  test("switching on pushes to the folder and shows one computer of two with a free place", async () => {
    const c = card(tA.page);
    await c.getByRole("button", { name: "Ligar neste computador" }).click();
    await c.getByRole("status").getByText("Gravado na pasta. O outro computador pega ao abrir.", { exact: true }).waitFor({ timeout: 30_000 });
    await c.getByText("Dois computadores · 1 de 2", { exact: true }).waitFor();
    await c.getByText("Em dia · 1 de 2", { exact: true }).waitFor();
    await c.getByText("Vaga livre", { exact: true }).waitFor();
    await c.getByText("Este · com a vez", { exact: true }).waitFor();
    assert.equal(await c.locator('[data-icon="monitor"]').count(), 1);
    await checks.shots("sync-on");
  });

  test("the pairing code is shown with its end time; the join needs twelve letters and digits", async () => {
    const c = card(tA.page);
    await c.getByRole("button", { name: "Gerar código de pareamento" }).click();
    await c.getByText(/^Código · vale até \d{2}:\d{2}$/).waitFor();
    const shown = await c.getByTestId("pair-code").textContent();
    assert.match(shown, /^[A-Z0-9]{4} · [A-Z0-9]{4} · [A-Z0-9]{4}$/);
    await c.getByRole("button", { name: "Gerar outro código" }).waitFor();
    const code = shown.replaceAll(" · ", "-");

    const cb = card(tB.page);
    await cb.getByRole("button", { name: "Já uso em outro computador" }).click();
    await cb.getByRole("button", { name: "Escolher" }).click();
    await eventually(async () => (await cb.getByLabel("Pasta", { exact: true }).inputValue()) === shared, 10_000, "folder chosen");
    const field = cb.getByLabel("Código de pareamento");
    const send = cb.getByRole("button", { name: "Parear e pegar os dados" });
    await field.fill(code.slice(0, 13).toLowerCase());
    assert.equal(await field.inputValue(), code.slice(0, 13));
    assert.ok(await send.isDisabled());
    page = () => tB.page;
    await checks.shots("sync-join");
    await field.fill(code);
    assert.ok(await send.isEnabled());
    await send.click();
    await cb
      .getByRole("status")
      .getByText("Pareado. Os dados vieram de DESKTOP-01; a partir de agora, um computador por vez.", { exact: true })
      .waitFor({ timeout: 30_000 });
    assert.equal(await task_title(tB.page, ids.project, ids.task), "Revisar cardápio");
    await cb.getByText("Dois computadores · 2 de 2", { exact: true }).waitFor();
    assert.equal(await cb.locator('[data-icon="laptop"]').count(), 1);

    // the first computer sees its set full once it reads the status again
    await tA.page.reload();
    const ca = card(tA.page);
    await ca.getByRole("button", { name: "2 de 2: remova um antes" }).waitFor({ timeout: 30_000 });
    assert.ok(await ca.getByRole("button", { name: "2 de 2: remova um antes" }).isDisabled());
    await ca.getByText("Remova o antigo (2 de 2 vagas ocupadas; nenhuma livre).", { exact: true }).waitFor();
    // one computer has the turn, and both say which: the first one, whose version is the newest
    await ca.getByText("Este · com a vez", { exact: true }).waitFor();
    await ca.getByText(/^aberto agora · sem a vez · pareado em/).waitFor();
    await cb.getByText("Este · sem a vez", { exact: true }).waitFor({ timeout: 30_000 });
    await cb.getByText("Outro · com a vez", { exact: true }).waitFor();
    page = () => tA.page;
    await ca.scrollIntoViewIfNeeded();
    await checks.shots("sync-paired");
  });

  test("the watcher waits for the other computer and takes its version once it handed over", async () => {
    // the second computer came in while the first still holds the turn
    const d = watcher_dialog(tB.page);
    await d.getByText("DESKTOP-01 ainda está aberto", { exact: true }).waitFor({ timeout: 70_000 });
    page = () => tB.page;
    await checks.shots("sync-dialog");
    await d.getByRole("button", { name: "Esperar ele fechar" }).click();
    await d.getByText("Esperando DESKTOP-01 fechar ou passar a vez. Assim que ele gravar, este pega a versão dele.").waitFor();

    // the first computer holds the turn: it is told of no other computer
    const dA = watcher_dialog(tA.page);
    assert.equal(await dA.count(), 0);
    await invoke(tA.page, "task_save", { task: { id: ids.task, projectId: ids.project, columnId: ids.column, title: "Revisar cardápio de verão" } });
    await card(tA.page).getByRole("button", { name: "Passar a vez agora" }).click();
    await card(tA.page).getByRole("status").waitFor({ timeout: 30_000 });

    await tB.page.getByRole("status").getByText("Dados atualizados com a versão de DESKTOP-01.", { exact: true }).waitFor({ timeout: 60_000 });
    await d.waitFor({ state: "detached" });
    assert.equal(await task_title(tB.page, ids.project, ids.task), "Revisar cardápio de verão");
    // the turn went over: now the first computer is told the second one holds it, and goes on anyway
    await dA.getByText("MacBook ainda está aberto", { exact: true }).waitFor({ timeout: 70_000 });
    await dA.getByRole("button", { name: "Usar assim mesmo" }).click();
    await dA.waitFor({ state: "detached" });
  });
  test("both computers change the same task: the review shows both sides and keeps the choice", async () => {
    // the second computer gets a name of the user's: every place on the first one uses it
    const cb = card(tB.page);
    await cb.getByRole("button", { name: "Renomear" }).focus();
    await tB.page.keyboard.press("Enter");
    const field = cb.getByLabel("Nome deste computador");
    await field.waitFor();
    await field.fill("Notebook da sala");
    await field.press("Tab");
    await tB.page.keyboard.press("Enter");
    await cb.getByText("Notebook da sala", { exact: true }).waitFor({ timeout: 30_000 });
    const save = (t, title) => invoke(t.page, "task_save", { task: { id: ids.task, projectId: ids.project, columnId: ids.column, title } });
    await save(tA, "Cardápio do DESKTOP");
    await save(tB, "Cardápio do MacBook");
    await card(tB.page).getByRole("button", { name: "Passar a vez agora" }).click();
    await card(tB.page).getByRole("status").waitFor({ timeout: 30_000 });

    // versions are named by the second: the merged one must not take the name of the one it merges
    await next_second();
    const c = card(tA.page);
    await c.getByRole("button", { name: "Conferir a pasta" }).click();
    await c.getByRole("status").getByText(/^Os dois mexeram: /).waitFor({ timeout: 30_000 });
    await c.getByText("Os dois mexeram · 1 para ver", { exact: true }).waitFor();
    const review = c.getByRole("region", { name: "Os dois mexeram" });
    await review.getByText(/^Tarefa · Cardápio do /).waitFor();
    await review.getByText("Título: Cardápio do DESKTOP", { exact: true }).waitFor();
    await review.getByText("Título: Cardápio do MacBook", { exact: true }).waitFor();
    await review.getByText("Notebook da sala", { exact: true }).waitFor();
    await review.getByText("1 de 1 · já vale a marcada; a versão que perder fica guardada no backup e dá para consultar.").waitFor();
    page = () => tA.page;
    await review.scrollIntoViewIfNeeded();
    await checks.shots("sync-review");

    await review.getByRole("button", { name: /^Ficar com a do DESKTOP-01/ }).click();
    await review.getByRole("button", { name: "Ficar com a do DESKTOP-01 ✓", exact: true, pressed: true }).waitFor();
    assert.equal(await review.getByRole("button", { name: "Ficar com a do Notebook da sala", exact: true, pressed: false }).count(), 1);
    await eventually(async () => (await task_title(tA.page, ids.project, ids.task)) === "Cardápio do DESKTOP", 10_000, "local side kept");
    await review.getByRole("button", { name: "Pronto", exact: true }).click();
    await c.getByRole("status").getByText("Pronto: ficou valendo o que você marcou.", { exact: true }).waitFor();
    await review.waitFor({ state: "detached" });
    await c.getByText(/^Última junção: hoje, \d{2}:\d{2}, com Notebook da sala · /).waitFor();

    // the version list names the other computer's version the same way
    await tA.page.reload();
    const versions = tA.page.getByRole("list", { name: "Versões" });
    await versions.getByRole("listitem", { name: /· Notebook da sala$/ }).first().waitFor({ timeout: 30_000 });
    await versions.getByRole("listitem", { name: /· Notebook da sala$/ }).first().getByRole("button", { name: "Consultar" }).click();
    const peek = tA.page.getByRole("dialog", { name: "Versão do backup aberta só para consultar" });
    await peek.getByText("Versão do backup · Notebook da sala", { exact: true }).waitFor({ timeout: 30_000 });
    page = () => tA.page;
    await checks.shots("sync-peek");
    await tA.page.keyboard.press("Escape");
    await peek.waitFor({ state: "detached" });
  });

  test("removing the other computer asks for the password and shows the new recovery key once", async () => {
    const c = card(tA.page);
    await c.getByRole("button", { name: "Remover", exact: true }).click();
    const send = c.getByRole("button", { name: "Remover", exact: true });
    assert.ok(await send.isDisabled());
    await c.getByLabel("Senha do backup na nuvem").fill("senha errada");
    await send.click();
    await c.getByRole("alert").first().waitFor({ timeout: 30_000 });
    await c.getByLabel("Senha do backup na nuvem").fill(PASSWORD);
    await send.click();
    const panel = c.getByRole("alert").filter({ hasText: "Notebook da sala foi removido. Guarde a chave de recuperação nova" });
    await panel.waitFor({ timeout: 60_000 });
    const groups = await panel.getByTestId("recovery-key").locator("span").allTextContents();
    assert.ok(groups.length >= 4, groups.join("-"));
    page = () => tA.page;
    await panel.scrollIntoViewIfNeeded();
    await checks.shots("sync-removed");
    const done = panel.getByRole("button", { name: "Pronto" });
    assert.ok(await done.isDisabled());
    await panel.getByLabel("Guardei a chave nova fora deste computador").check();
    await done.click();
    await c
      .getByRole("status")
      .getByText("Notebook da sala removido. A vaga ficou livre e os backups daqui em diante usam a chave nova.", { exact: true })
      .waitFor();
    await c.getByText("Vaga livre", { exact: true }).waitFor();
    await c.getByText("Dois computadores · 1 de 2", { exact: true }).waitFor();
  });
});

describe("a door ended while its watcher's pass takes in the other's version", () => {
  let browser;
  let open_tab;
  let shared;
  let a, b;
  let doorA, doorB;
  const ids = {};

  before(async () => {
    browser = await browser_start();
    open_tab = tab_opener(browser);
    shared = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-pasta-"));
    a = workspace_new({ testMode: true });
    b = workspace_new({ testMode: true });
    workspace_past_first_run(a);
    workspace_past_first_run(b);
    ids.project = call(a, "project_save", { scope: "personal", name: "Site da Padaria", description: "" });
    ids.column = call(a, "board_get", { projectId: ids.project }).columns[0].id;
    ids.task = call(a, "task_save", { task: { projectId: ids.project, columnId: ids.column, title: "Revisar cardápio" } });
    call(a, "cloud_setup", { folder: shared, password: PASSWORD });
    doorA = await door_start(a, { env: { COMPUTERNAME: "DESKTOP-01" } });
  });

  after(async () => {
    await browser?.close();
    await doorA?.stop();
    await doorB?.stop();
    a?.remove();
    b?.remove();
    if (shared) fs.rmSync(shared, { recursive: true, force: true });
  });

  test("after a restart the card shows sync on with the other computer's data and no error", async () => {
    const tA = await settings_tab(open_tab, doorA);
    await invoke(tA.page, "sync_enable");
    const code = await invoke(tA.page, "sync_pair_code");
    doorB = await door_start(b, { env: { COMPUTERNAME: "MacBook" } });
    let tB = await settings_tab(open_tab, doorB);
    await invoke(tB.page, "sync_join", { folder: shared, code });
    await tB.close();
    await doorB.stop();

    doorB = await door_start(b, { env: { COMPUTERNAME: "MacBook", QUORVELLE_TEST_CRASH_AT: "sync-installed" } });
    tB = await settings_tab(open_tab, doorB);
    const d = watcher_dialog(tB.page);
    await d.getByRole("button", { name: "Esperar ele fechar" }).click({ timeout: 70_000 });
    await d.getByText("Esperando DESKTOP-01 fechar ou passar a vez. Assim que ele gravar, este pega a versão dele.").waitFor();
    await invoke(tA.page, "task_save", { task: { id: ids.task, projectId: ids.project, columnId: ids.column, title: "Cardápio de inverno" } });
    await card(tA.page).getByRole("button", { name: "Passar a vez agora" }).click();
    await card(tA.page).getByRole("status").waitFor({ timeout: 30_000 });
    // the watcher's pass pulls and the door ends at the crash point
    const ended = () => fetch(doorB.url).then(
      () => false,
      () => true,
    );
    await eventually(ended, 60_000, "door B ended at the crash point");
    await tB.close();
    await doorB.stop();

    doorB = await door_start(b, { env: { COMPUTERNAME: "MacBook" } });
    tB = await settings_tab(open_tab, doorB);
    const dB = watcher_dialog(tB.page);
    if (await dB.count()) await dB.getByRole("button", { name: "Usar assim mesmo" }).click();
    const c = card(tB.page);
    await c.getByText("Dois computadores · 2 de 2", { exact: true }).waitFor({ timeout: 30_000 });
    await c.getByRole("button", { name: "Conferir a pasta" }).click();
    await c.getByRole("status").waitFor({ timeout: 30_000 });
    assert.equal(await c.getByText(/^Último erro:/).count(), 0);
    assert.equal(await task_title(tB.page, ids.project, ids.task), "Cardápio de inverno");
    await tB.close();
    await tA.close();
  });
});
