// Browser tests of the Social screen against the real back end in test mode: the month calendar
// and its drags, the production board, the network filter and the week count; and the post
// studio: counters, previews and checklist, the approval steps and the schedule fields, the
// assisted publishing (a recording xdg-open and the clipboard), the metrics, the media through the
// scripted picker, the AI variations with the consent for an external provider, and delete.
//
//   node --test e2e/social.test.mjs     (the executable must embed the built page)
//
// With SOCIAL_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { local_ai_start, provider_start } from "./fake_ai.mjs";
import { call, day_shift, invoke as invoke_in, mouse_drag, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let fake;
let picker;
let provider;
let local;
const ids = {};
const sent = [];

const NOW = "2025-06-01T10:00";
const opened = () => (fs.existsSync(path.join(fake, "opened")) ? fs.readFileSync(path.join(fake, "opened"), "utf8").split("\n").filter(Boolean) : []);

function seed(ws) {
  const save = (post) =>
    call(ws, "social_post_save", {
      post: { id: null, scope: "personal", caption: "", hashtags: "", networks: ["instagram"], status: "ideia", scheduledAt: null, media: [], ...post },
      now: NOW,
    });
  ids.loose = save({ title: "Ideia solta" });
  ids.draft = save({ title: "Rascunho sem dia", status: "rascunho", networks: ["linkedin"] });
  ids.xonly = save({ title: "Só no X", networks: ["x"] });
  ids.gone = save({ title: "Publicado sem data", status: "publicado" });
  for (const [n, net] of [
    [1, "instagram"],
    [2, "instagram"],
    [3, "x"],
    [4, "instagram"],
  ])
    ids[`busy${n}`] = save({ title: `Dia cheio ${n}`, networks: [net], scheduledAt: `2025-06-20T1${n}:00` });
  // Two posts this week, one on each side of the filter, and one next week.
  save({ title: "Esta semana IG", networks: ["instagram"], scheduledAt: `${day_shift(0)}T08:00`, status: "agendado" });
  save({ title: "Esta semana X", networks: ["x"], scheduledAt: `${day_shift(0)}T09:00`, status: "publicado" });
  save({ title: "Daqui a oito dias", scheduledAt: `${day_shift(8)}T09:00` });
  ids.org = `org:${call(ws, "org_save", { id: null, name: "Agência Norte" })}`;
}

before(async () => {
  fake = fs.mkdtempSync(path.join(os.tmpdir(), "quorvelle-social-"));
  fs.mkdirSync(path.join(fake, "bin"));
  fs.writeFileSync(path.join(fake, "bin/xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >>'${path.join(fake, "opened")}'\n`, { mode: 0o755 });
  picker = path.join(fake, "picker.json");
  fs.writeFileSync(picker, "[]");
  provider = await provider_start();
  local = await local_ai_start(["llama3.2:3b"]);
  ({ browser, ws, door, t } = await screen_start("/social", {
    testMode: true,
    env: {
      PATH: `${path.join(fake, "bin")}:${process.env.PATH}`,
      QUORVELLE_TEST_PICKER: picker,
      QUORVELLE_TEST_OLLAMA_URL: local.url,
      QUORVELLE_TEST_EXTERNAL_BASE: provider.base,
      QUORVELLE_TEST_EXTERNAL_CA_FILE: provider.ca,
    },
    seed,
  }));
  await t.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(door.url).origin });
  t.page.on("request", (req) => {
    if (req.method() !== "POST" || !req.url().endsWith("/invoke")) return;
    try {
      const body = JSON.parse(req.postData() || "{}");
      sent.push({ cmd: body.cmd, args: body.args });
    } catch {
      // not a command of ours
    }
  });
});

after(async () => {
  await screen_stop({ t, browser, door, ws });
  await provider?.stop();
  await local?.stop();
  if (fake) fs.rmSync(fake, { recursive: true, force: true });
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, settled, shots } = screen_checks("SOCIAL_SHOTS", page);
const button = (name, within = page()) => within.getByRole("button", { name, exact: true });
const heading = () => page().locator("h1");
const cell = (day) => page().locator(`[data-day="${day}"]`);
const column = (status) => page().locator(`[data-status="${status}"]`);
const undated = () => page().getByRole("complementary", { name: "Posts sem data" });
const studio = () => page().getByRole("dialog", { name: "Estúdio do post" });
const error_line = () => page().getByRole("alert");
const networks = () => studio().getByRole("group", { name: "Redes do post" });
const publication = () => studio().getByRole("complementary", { name: "Publicação" });
const has = async (loc, text) => ((await loc.count()) > 0 ? (await loc.first().innerText()).includes(text) : false);
const posts = () => invoke("social_posts", { scope: "personal" });
const post_of = async (id) => (await posts()).find((p) => p.id === id);
const sent_of = (cmd) => sent.filter((s) => s.cmd === cmd);

/** The calendar's or the board's top at the top of the window, so a drag needs no scrolling. */
const in_view = (what = "[data-social-weekdays]") => page().locator(what).first().evaluate((e) => e.scrollIntoView({ block: "start" }));

/** Back on the screen's first state: the current month's calendar, no filter, no studio. */
async function revisit() {
  await page().goto(door.at("/"));
  await page().goto(door.at("/social"));
  await until(async () => (await cell(day_shift(0)).count()) === 1, "calendar shown");
}

/** From the current month back to June 2025 with "Mês anterior". */
async function to_june_2025() {
  const now = new Date();
  const steps = now.getFullYear() * 12 + now.getMonth() - (2025 * 12 + 5);
  for (let i = 0; i < steps; i++) await button("Mês anterior").click();
  await until(async () => (await heading().innerText()).includes("Junho 2025"), "June 2025 shown");
}

/** Opens the studio of a post by a click on its chip or card. */
async function open_post(title) {
  await page().locator("[data-post]", { hasText: title }).first().click();
  await until(async () => (await studio().count()) === 1, `studio of ${title}`);
}

describe("the calendar", () => {
  test("the grid starts on the Monday on or before the 1st and the title follows the month buttons", async () => {
    await revisit();
    await to_june_2025();
    const days = await page().locator("[data-day]").evaluateAll((els) => els.map((e) => e.getAttribute("data-day")));
    assert.equal(days.length, 42);
    assert.equal(days[0], "2025-05-26");
    assert.equal(days[41], "2025-07-06");
    assert.match(await heading().innerText(), /^Junho 2025$/);
    assert.equal(await heading().locator(".text-link").innerText(), "2025");
    assert.deepEqual(await page().locator("[data-social-weekdays] > div").allInnerTexts(), ["seg", "ter", "qua", "qui", "sex", "sáb", "dom"]);
    for (let i = 0; i < 3; i++) await button("Próximo mês").click();
    await until(async () => (await heading().innerText()) === "Setembro 2025", "September shown");
    assert.equal(await page().locator("[data-day]").first().getAttribute("data-day"), "2025-09-01");
    await button("Hoje").click();
    await until(async () => (await cell(day_shift(0)).count()) === 1, "back to today's month");
  });

  test("a full day shows three chips and +1; the legend and the undated panel", async () => {
    await revisit();
    await to_june_2025();
    const busy = cell("2025-06-20");
    assert.equal(await busy.locator("[data-post]").count(), 3);
    assert.match(await busy.innerText(), /\+1/);
    assert.equal(await busy.locator("[data-post]").first().getAttribute("title"), "Dia cheio 1 · Ideias");
    assert.match(await page().locator("[data-social-legend]").innerText(), /ideias\s+rascunho\s+aprovação\s+agendado\s+publicado\s+· arraste um post para outro dia/);
    const loose = await undated().innerText();
    assert.match(loose, /Sem data/);
    assert.match(loose, /Arraste para um dia para agendar\./);
    assert.match(loose, /IG · Ideia solta/);
    assert.match(loose, /IN · Rascunho sem dia/);
    assert.doesNotMatch(loose, /Publicado sem data/);
    await shots("social-calendar");
  });

  test("the Instagram filter hides the other posts everywhere; the week still counts them all", async () => {
    await revisit();
    const week = page().locator("[data-social-week]");
    const today = cell(day_shift(0));
    await until(async () => (await today.locator("[data-post]").count()) === 2, "this week's posts listed");
    assert.equal(await week.innerText(), "Esta semana: 2 post(s) agendado(s) ou publicado(s)");
    await button("Instagram").click();
    await until(async () => (await today.locator("[data-post]").count()) === 1, "X post hidden on the calendar");
    assert.equal(await button("Instagram").getAttribute("aria-pressed"), "true");
    assert.equal(await button("Todas as redes").getAttribute("aria-pressed"), "false");
    assert.equal(await week.innerText(), "Esta semana: 2 post(s) agendado(s) ou publicado(s)");
    assert.doesNotMatch(await undated().innerText(), /Só no X|Rascunho sem dia/);
    await to_june_2025();
    assert.equal(await cell("2025-06-20").locator("[data-post]").count(), 3);
    assert.doesNotMatch(await cell("2025-06-20").innerText(), /\+1/);
    await page().getByRole("tab", { name: "Produção" }).click();
    await until(async () => (await column("ideia").count()) === 1, "board shown");
    assert.equal(await page().locator("[data-post]", { hasText: "Só no X" }).count(), 0);
    assert.equal(await page().locator("[data-post]", { hasText: "Ideia solta" }).count(), 1);
    await button("Todas as redes").click();
    await until(async () => (await page().locator("[data-post]", { hasText: "Só no X" }).count()) === 1, "filter off");
  });

  test("dragging an undated idea onto 12 June schedules it at 09:00; its own day sends nothing and reloads", async () => {
    await revisit();
    await to_june_2025();
    await in_view();
    await mouse_drag(page(), undated().locator("[data-post]", { hasText: "Ideia solta" }), cell("2025-06-12"));
    await until(() => has(cell("2025-06-12"), "Ideia solta"), "chip on 12 June");
    const moved = await post_of(ids.loose);
    assert.equal(moved.scheduledAt, "2025-06-12T09:00");
    assert.equal(moved.status, "ideia");
    assert.deepEqual(sent_of("social_post_reschedule").at(-1).args, { id: ids.loose, day: "2025-06-12" });

    const reschedules = sent_of("social_post_reschedule").length;
    const loads = sent_of("social_posts").length;
    await mouse_drag(page(), cell("2025-06-12").locator("[data-post]"), cell("2025-06-12"));
    await until(async () => sent_of("social_posts").length > loads, "list loaded again");
    assert.equal(sent_of("social_post_reschedule").length, reschedules);
    assert.equal(sent_of("social_post_move").length, 0);
  });
});

describe("scopes", () => {
  test("a scope tab lists its own posts and is remembered; a scope no longer offered still lists", async () => {
    await invoke("social_post_save", { post: { id: null, scope: ids.org, title: "Post da agência", networks: ["instagram"], status: "ideia" }, now: NOW });
    await revisit();
    const tabs = page().getByRole("tablist", { name: "Escopo" });
    await tabs.getByRole("tab", { name: "Agência Norte" }).click();
    await until(() => has(undated(), "Post da agência"), "agency posts listed");
    assert.equal(await page().getByText("Social · Agência Norte", { exact: true }).count(), 1);
    assert.doesNotMatch(await undated().innerText(), /Ideia solta/);
    assert.equal(await page().evaluate(() => localStorage.getItem("quorvelle.social.scope")), ids.org);
    await revisit();
    await until(() => has(undated(), "Post da agência"), "remembered");

    const old = await invoke("org_save", { id: null, name: "Antiga" });
    const gone = `org:${old}`;
    await invoke("social_post_save", { post: { id: null, scope: gone, title: "Post arquivado", networks: ["instagram"], status: "ideia" }, now: NOW });
    await invoke("org_archive", { id: old, archived: true });
    await page().evaluate((s) => localStorage.setItem("quorvelle.social.scope", s), gone);
    await revisit();
    await until(() => has(undated(), "Post arquivado"), "archived scope listed");
    assert.equal(await page().getByText("Social · Pessoal", { exact: true }).count(), 1);
    assert.equal(await tabs.getByRole("tab", { selected: true }).count(), 0);
    await tabs.getByRole("tab", { name: "Pessoal" }).click();
    await until(() => has(undated(), "Rascunho sem dia"), "back to personal");
  });
});

describe("the production board", () => {
  test("five columns with their hints; an undated draft dropped on Agendado is refused and stays", async () => {
    await revisit();
    await page().getByRole("tab", { name: "Produção" }).click();
    await until(async () => (await column("agendado").count()) === 1, "board shown");
    assert.match(await heading().innerText(), /^Da ideia ao post publicado$/);
    assert.equal(await heading().locator(".text-link").innerText(), "ideia");
    assert.equal(await button("Mês anterior").count(), 0);
    const heads = [];
    for (const s of ["ideia", "rascunho", "aprovacao", "agendado", "publicado"]) heads.push((await column(s).locator("header").innerText()).replace(/\s+/g, " "));
    assert.deepEqual(heads, ["Ideias sem data ainda", "Rascunho texto e imagem", "Aprovação com o cliente", "Agendado data e hora", "Publicado e a métrica depois"]);
    assert.equal(await button("Nova ideia", column("ideia")).count(), 1);
    const published = column("publicado").locator("[data-post]", { hasText: "Publicado sem data" });
    assert.match(await published.innerText(), /sem data/);
    assert.match(await published.innerText(), /métricas a anotar/);
    await shots("social-board");

    await in_view("[data-status]");
    const moves = sent_of("social_post_move").length;
    await mouse_drag(page(), column("rascunho").locator("[data-post]", { hasText: "Rascunho sem dia" }), column("agendado"));
    await until(() => has(error_line(), "Para agendar, escolha o dia e a hora"), "refusal shown");
    assert.equal(sent_of("social_post_move").length, moves + 1);
    assert.equal(sent_of("social_post_move").at(-1).args.status, "agendado");
    assert.match(sent_of("social_post_move").at(-1).args.now, /^\d{4}-\d\d-\d\dT\d\d:\d\d$/);
    await settled(async () => (await column("rascunho").locator("[data-post]", { hasText: "Rascunho sem dia" }).count()) === 1, "still a draft");
    assert.equal((await post_of(ids.draft)).status, "rascunho");
    await button("OK", error_line()).click();

    await mouse_drag(page(), column("ideia").locator("[data-post]", { hasText: "Só no X" }), column("rascunho"));
    await until(async () => (await column("rascunho").locator("[data-post]", { hasText: "Só no X" }).count()) === 1, "moved to draft");
    assert.equal((await post_of(ids.xonly)).status, "rascunho");
  });
});

describe("the post studio", () => {
  test("a new post opened and closed creates nothing; the backdrop closes too", async () => {
    await revisit();
    const count = (await posts()).length;
    const saves = sent_of("social_post_save").length;
    await button("Novo post").click();
    await until(async () => (await studio().count()) === 1, "studio open");
    assert.match(await studio().innerText(), /Estúdio · Ideias/i);
    assert.equal(await button("Apagar post", studio()).count(), 0);
    await studio().getByLabel("Título").fill("Não vai ficar");
    await button("Fechar", studio()).click();
    await until(async () => (await studio().count()) === 0, "studio closed");
    await cell(day_shift(0)).hover();
    await button(`Novo post em ${day_shift(0).split("-").reverse().join("/")}`).click();
    await until(async () => (await studio().count()) === 1, "studio on a day");
    assert.match(await studio().innerText(), /Estúdio · Rascunho/i);
    assert.equal(await studio().getByLabel("Dia").inputValue(), day_shift(0));
    assert.equal(await studio().getByLabel("Hora").inputValue(), "09:00");
    await page().mouse.click(10, 450);
    await until(async () => (await studio().count()) === 0, "backdrop closed it");
    assert.equal((await posts()).length, count);
    assert.equal(sent_of("social_post_save").length, saves);
  });

  test("281 units on a post with X: red counter, cut preview and the thread hint; Instagram cuts at 125", async () => {
    await revisit();
    await button("Novo post").click();
    await until(async () => (await studio().count()) === 1, "studio open");
    await button("X", networks()).click();
    const caption = studio().getByRole("textbox", { name: "Legenda" });
    await caption.fill("a".repeat(279) + "🙂");
    const x = studio().locator('[data-counter="x"]');
    assert.equal(await x.innerText(), "X 281/280");
    assert.match((await x.getAttribute("class")) ?? "", /font-bold/);
    assert.equal(await studio().locator('[data-counter="instagram"]').innerText(), "Instagram 281/2.200");
    const limit = studio().getByRole("checkbox", { name: "Legenda dentro do limite de todas as redes" });
    assert.equal(await limit.getAttribute("aria-checked"), "false");
    await studio().getByRole("tablist", { name: "Prévia" }).getByRole("tab", { name: "X", exact: true }).click();
    await until(async () => (await studio().locator('[data-preview="x"]').count()) === 1, "X preview");
    const shown = await studio().locator("[data-preview-text]").innerText();
    assert.equal(shown.length, 280);
    assert.match(await studio().locator('[data-preview="x"]').innerText(), /Passou do limite do X \(281\/280\)\. No X, vira fio \(vários posts\) ou corta\./);
    await shots("social-studio-over");

    await studio().getByRole("tablist", { name: "Prévia" }).getByRole("tab", { name: "Instagram" }).click();
    await caption.fill("b".repeat(126));
    await until(async () => (await studio().locator('[data-preview="instagram"] [data-preview-text]').innerText()) === "b".repeat(125) + "… mais", "cut at 125");
    await caption.fill("b".repeat(125));
    await until(async () => (await studio().locator('[data-preview="instagram"] [data-preview-text]').innerText()) === "b".repeat(125), "whole at 125");
    assert.equal(await limit.getAttribute("aria-checked"), "true");
    // X off: the preview falls back to the first network, the counter goes.
    await button("X", networks()).click();
    assert.equal(await studio().locator('[data-counter="x"]').count(), 0);
    await button("Fechar", studio()).click();
  });

  test("approval: Aprovado without a day is a draft, with a day it is scheduled; clearing the day", async () => {
    ids.approval = await invoke("social_post_save", {
      post: { id: null, scope: "personal", title: "Para o cliente", caption: "Saiba mais no link", networks: ["instagram"], status: "aprovacao", approvalNote: "" },
      now: NOW,
    });
    await revisit();
    await page().getByRole("tab", { name: "Produção" }).click();
    await open_post("Para o cliente");
    await studio().getByLabel("Aprovação (o que o cliente disse)").fill("Cliente pediu para trocar a foto");
    await button("Aprovado", studio()).click();
    await until(() => has(studio(), "Aprovado. Escolha o dia para agendar."), "approved without a day");
    assert.match(await studio().innerText(), /Estúdio · Rascunho/i);
    let stored = await post_of(ids.approval);
    assert.equal(stored.status, "rascunho");
    assert.equal(stored.approvalNote, "Cliente pediu para trocar a foto");

    await button("Mandar para aprovação", studio()).click();
    await until(() => has(studio(), "Mandado para aprovação."), "back to approval");
    await until(async () => (await column("aprovacao").locator("[data-post]", { hasText: "Cliente pediu para trocar a foto" }).count()) === 1, "note on the card");
    await studio().getByLabel("Dia").fill("2025-06-18");
    await studio().getByLabel("Hora").fill("14:30");
    await button("Aprovado", studio()).click();
    await until(() => has(studio(), "Aprovado e agendado."), "approved and scheduled");
    stored = await post_of(ids.approval);
    assert.equal(stored.status, "agendado");
    assert.equal(stored.scheduledAt, "2025-06-18T14:30");
    assert.equal(await studio().getByRole("checkbox", { name: "Aprovado (quando é de cliente)" }).getAttribute("aria-checked"), "true");
    assert.equal(await studio().getByRole("checkbox", { name: "Chamada para ação no fim" }).getAttribute("aria-checked"), "true");

    await studio().getByLabel("Dia").fill("");
    await until(async () => await studio().getByLabel("Hora").isDisabled(), "time disabled");
    assert.equal(await studio().getByLabel("Hora").inputValue(), "09:00");
    // Scheduled with no day: the back end refuses and the copy stays scheduled.
    await button("Salvar", studio()).click();
    await until(() => has(error_line(), "Para agendar, escolha o dia e a hora"), "refused save");
    assert.match(await studio().innerText(), /Estúdio · Agendado/i);
    assert.equal((await post_of(ids.approval)).scheduledAt, "2025-06-18T14:30");
    await button("OK", error_line()).click();
    await button("Fechar", studio()).click();
  });

  test("publishing a scheduled post: saved, the page opened, the text copied; then its metrics", async () => {
    ids.ready = await invoke("social_post_save", {
      post: {
        id: null,
        scope: "personal",
        title: "Pronto para sair",
        caption: "  Novidade no ar!  ",
        hashtags: " #novo ",
        networks: ["instagram", "linkedin"],
        status: "agendado",
        scheduledAt: `${day_shift(1)}T10:00`,
      },
      now: NOW,
    });
    await revisit();
    await open_post("Pronto para sair");
    assert.match(await studio().innerText(), /Publicar \(copia a legenda e abre a rede\):/);
    await studio().getByLabel("Hashtags").fill("#novo #agora");
    const saves = sent_of("social_post_save").length;
    await button("Instagram", publication()).click();
    await until(
      () => has(studio(), "Legenda copiada e Instagram aberto. Cole, anexe a mídia e publique. Depois, marque como publicado."),
      "published line",
    );
    assert.equal(sent_of("social_post_save").length, saves + 1);
    assert.equal((await post_of(ids.ready)).hashtags, "#novo #agora");
    await until(async () => opened().length === 1, "page opened");
    assert.equal(opened()[0], "https://www.instagram.com/");
    assert.equal(await page().evaluate(() => navigator.clipboard.readText()), "Novidade no ar!\n\n#novo #agora");
    assert.equal((await post_of(ids.ready)).status, "agendado");
    await shots("social-studio-publish");

    await button("Marquei como publicado", studio()).click();
    await until(() => has(studio(), "Marcado como publicado. Volte depois para anotar as métricas."), "marked published");
    assert.equal((await post_of(ids.ready)).status, "publicado");
    await until(async () => (await studio().getByLabel("Alcance").count()) === 1, "metric fields");
    await studio().getByLabel("Alcance").fill("1.200");
    assert.equal(await studio().getByLabel("Alcance").inputValue(), "1200");
    await studio().getByLabel("Curtidas").fill("abc");
    await button("Salvar", studio()).click();
    await until(() => has(studio(), "Salvo."), "saved");
    assert.deepEqual((await post_of(ids.ready)).metrics, { alcance: 1200 });
    await button("Fechar", studio()).click();
    await page().getByRole("tab", { name: "Produção" }).click();
    await until(() => has(column("publicado").locator("[data-post]", { hasText: "Pronto para sair" }), "alcance 1.200"), "reach on the card");
  });

  test("media: eight paths given three more keep the first two new ones; a file comes off", async () => {
    const media = Array.from({ length: 8 }, (_, i) => `/home/ana/fotos/foto-${i + 1}.jpg`);
    ids.media = await invoke("social_post_save", {
      post: { id: null, scope: "personal", title: "Carrossel", networks: ["instagram"], status: "rascunho", media },
      now: NOW,
    });
    fs.writeFileSync(picker, JSON.stringify([["/home/ana/novas/a.png", "/home/ana/novas/b.mp4", "/home/ana/novas/c.gif"]]));
    await revisit();
    await page().getByRole("tab", { name: "Produção" }).click();
    await open_post("Carrossel");
    assert.equal(await studio().getByRole("checkbox", { name: "Imagem ou vídeo anexado" }).getAttribute("aria-checked"), "true");
    await button("Anexar imagem ou vídeo", studio()).click();
    const files = studio().getByRole("list", { name: "Arquivos anexados" }).getByRole("listitem");
    await until(async () => (await files.count()) === 10, "ten files");
    assert.equal(await files.nth(8).innerText(), "a.png");
    assert.equal(await files.nth(9).innerText(), "b.mp4");
    assert.equal(await files.nth(0).locator("[title]").first().getAttribute("title"), "/home/ana/fotos/foto-1.jpg");
    const shown = JSON.parse(fs.readFileSync(picker + ".shown", "utf8").trim().split("\n").at(-1));
    assert.equal(shown.title, "Imagens ou vídeos do post");
    assert.equal(shown.filterLabel, "Mídia");
    assert.deepEqual(shown.filterExts, ["jpg", "jpeg", "png", "webp", "gif", "mp4", "mov"]);
    assert.match(await studio().locator('[data-preview="instagram"]').innerText(), /10 arquivo\(s\) anexado\(s\)/);
    await button("Tirar arquivo", files.nth(0)).click();
    await until(async () => (await files.count()) === 9, "one off");
    await button("Salvar", studio()).click();
    await until(() => has(studio(), "Salvo."), "saved");
    assert.deepEqual((await post_of(ids.media)).media, [...media.slice(1), "/home/ana/novas/a.png", "/home/ana/novas/b.mp4"]);
    await button("Fechar", studio()).click();
  });

  test("delete asks inline, then removes the post and closes", async () => {
    await revisit();
    await page().getByRole("tab", { name: "Produção" }).click();
    await open_post("Carrossel");
    await button("Apagar post", studio()).click();
    await button("Cancelar", studio()).click();
    assert.equal(await button("Apagar post", studio()).count(), 1);
    await button("Apagar post", studio()).click();
    await button("Apagar", studio()).click();
    await until(async () => (await studio().count()) === 0, "studio closed");
    await until(async () => (await page().locator("[data-post]", { hasText: "Carrossel" }).count()) === 0, "card gone");
    assert.equal(await post_of(ids.media), undefined);
  });
});

describe("the AI block", () => {
  test("with no AI the button is disabled and the reason shows", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "auto" });
    await invoke("setting_set", { key: "ai.localModel", value: "" });
    await revisit();
    await button("Novo post").click();
    await until(async () => (await studio().count()) === 1, "studio open");
    const reason = "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.";
    await until(() => has(studio(), `Para usar a IA: ${reason}`), "reason shown");
    const ai = button("Gerar 3 variações com IA", studio());
    assert.equal(await ai.isDisabled(), true);
    assert.equal(await ai.getAttribute("title"), reason);
    await button("Fechar", studio()).click();
  });

  test("the local AI is asked at once, without consent, while the button says it is working", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "auto" });
    await invoke("setting_set", { key: "ai.localModel", value: "llama3.2:3b" });
    await revisit();
    await button("Novo post").click();
    await until(async () => (await studio().count()) === 1, "studio open");
    await studio().getByRole("textbox", { name: "Legenda" }).fill("  Rascunho do post de segunda  ");
    const ai = button("Gerar 3 variações com IA", studio());
    await until(async () => !(await ai.isDisabled()), "AI ready");
    local.reply(JSON.stringify({ variacoes: ["Segunda — com café.", "Começa a semana."] }), 1500);
    await ai.click();
    const working = button("Criando variações…", studio());
    await until(async () => (await working.count()) === 1, "working label");
    assert.equal(await working.isDisabled(), true);
    assert.equal(await studio().getByRole("alertdialog").count(), 0);
    const list = studio().getByRole("list", { name: "Variações" });
    await until(async () => (await list.getByRole("button").count()) === 2, "variations listed");
    assert.match(await list.getByRole("button").first().innerText(), /Segunda, com café\./);
    assert.deepEqual(sent_of("social_variations").at(-1).args, { title: "", caption: "  Rascunho do post de segunda  ", networks: ["instagram"], consent: false });
    await button("Fechar", studio()).click();
  });

  test("an external AI asks consent each time; Cancelar sends nothing, Enviar lists the variations", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "external" });
    await invoke("setting_set", { key: "ai.provider", value: "groq" });
    await invoke("ai_key_set", { provider: "groq", key: "gsk-teste-123" });
    for (const b of await invoke("bots_list")) {
      if (b.key !== "mkt") continue;
      await invoke("bot_save", { id: b.id, name: b.name, role: b.role, instructions: b.instructions, perms: { ...b.perms, external: true } });
    }
    await revisit();
    await button("Novo post").click();
    await until(async () => (await studio().count()) === 1, "studio open");
    await studio().getByLabel("Título").fill("Promoção de junho");
    await studio().getByRole("textbox", { name: "Legenda" }).fill("Promoção de junho com dez por cento");
    await studio().getByLabel("Hashtags").fill("#junho");
    const ai = button("Gerar 3 variações com IA", studio());
    await until(async () => !(await ai.isDisabled()), "AI ready");
    const consent = studio().getByRole("alertdialog", { name: "Confirmar envio" });
    const before = provider.requests.length;
    const asked = sent_of("social_variations").length;
    await ai.click();
    await until(async () => (await consent.count()) === 1, "consent box");
    assert.match(await consent.innerText(), /Isto vai sair do seu computador/);
    assert.match(await consent.innerText(), /Para Groq: o título e o rascunho da legenda\./);
    await shots("social-studio-consent");
    await button("Cancelar", consent).click();
    await until(async () => (await consent.count()) === 0, "consent closed");
    assert.equal(provider.requests.length, before);
    assert.equal(sent_of("social_variations").length, asked);

    provider.reply(JSON.stringify({ variacoes: ["Junho chegou com dez por cento.", "Dez por cento em junho, só aqui.", "Promoção de junho: dez por cento."] }));
    await ai.click();
    await until(async () => (await consent.count()) === 1, "consent again");
    await button("Enviar", consent).click();
    const list = studio().getByRole("list", { name: "Variações" });
    await until(async () => (await list.getByRole("button").count()) === 3, "variations listed");
    assert.equal(provider.requests.length, before + 1);
    assert.deepEqual(sent_of("social_variations").at(-1).args, {
      title: "Promoção de junho",
      caption: "Promoção de junho com dez por cento",
      networks: ["instagram"],
      consent: true,
    });
    assert.match(await list.getByRole("button").nth(1).innerText(), /^VARIAÇÃO 2 · CLIQUE PARA USAR\s+Dez por cento em junho, só aqui\.$/);
    await list.getByRole("button").nth(1).click();
    await until(async () => (await studio().getByRole("textbox", { name: "Legenda" }).inputValue()) === "Dez por cento em junho, só aqui.", "caption replaced");
    assert.equal(await studio().getByLabel("Hashtags").inputValue(), "#junho");
    assert.equal(await list.count(), 0);
    await button("Fechar", studio()).click();
    await invoke("setting_set", { key: "ai.mode", value: "auto" });
  });
});
