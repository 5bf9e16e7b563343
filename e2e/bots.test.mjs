// Browser tests of the Bots screen against the real back end in test mode: the grid of a fresh
// workspace, a question to the finance bot through the fake local AI and its cards, the routine
// run of every bot, the consent before the fake external provider, a bot of the user's own with
// its settings and models, and coming back to the screen.
//
//   node --test e2e/bots.test.mjs     (the executable must embed the built page)
//
// With BOTS_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { local_ai_start, provider_start } from "./fake_ai.mjs";
import { call, invoke as invoke_in, screen_checks, screen_start, screen_stop, tab_opener } from "./page.mjs";

let browser;
let ws;
let door;
let t;
let local;
let provider;
const sent = [];

before(async () => {
  local = await local_ai_start(["llama3.2:3b"]);
  provider = await provider_start();
  ({ browser, ws, door } = await screen_start(null, {
    testMode: true,
    env: {
      QUORVELLE_TEST_OLLAMA_URL: local.url,
      QUORVELLE_TEST_EXTERNAL_BASE: provider.base,
      QUORVELLE_TEST_EXTERNAL_CA_FILE: provider.ca,
    },
    seed: (w) => {
      call(w, "setting_set", { key: "ai.mode", value: "auto" });
      call(w, "setting_set", { key: "ai.localModel", value: "llama3.2:3b" });
    },
  }));
  t = await tab_opener(browser)(door, "/bots");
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
  await local?.stop();
  await provider?.stop();
});

const page = () => t.page;
const invoke = (cmd, args = {}) => invoke_in(t.page, cmd, args);
const { until, shots } = screen_checks("BOTS_SHOTS", page);
const grid = () => page().getByRole("region", { name: "Bots", exact: true });
const side = (name) => page().getByRole("complementary", { name: `Bot ${name}` });
const latest = () => page().getByRole("region", { name: "Últimas ações" });
const error_line = () => page().getByRole("alert").filter({ hasText: "ok" });
const text_of = (loc) => loc.first().textContent({ timeout: 2_000 }).catch(() => null);
const has = async (loc, text) => (await loc.count()) > 0 && (await loc.first().innerText()).includes(text);
const sent_of = (cmd) => sent.filter((s) => s.cmd === cmd);

/** The screen shown again from elsewhere: conversations start empty. */
async function revisit() {
  await page().goto(door.at("/"));
  await page().goto(door.at("/bots"));
  await grid().getByRole("button", { name: /Finanças/ }).waitFor();
}

/** Every bot's settings as saved, with `change(bot)` applied to its permissions. */
async function perms_set(change) {
  for (const b of await invoke("bots_list")) {
    const perms = { ...b.perms, ...change(b) };
    await invoke("bot_save", { id: b.id, name: b.name, role: b.role, instructions: b.instructions, perms });
  }
}

const ANSWER = JSON.stringify({
  resumo: "O mês fecha no azul.\nSó uma conta pede cuidado.",
  recomendacoes: [
    { titulo: "Pagar a conta de luz", prioridade: "alta", porque: "vence amanhã", fato: "conta de luz de R$ 180", inferencia: "atraso gera multa" },
    { titulo: "Rever o plano do celular", prioridade: "baixa", porque: "", fato: "", inferencia: "" },
  ],
});

describe("the Bots screen", () => {
  test("a fresh workspace shows the six bots, Finanças selected and the help open once", async () => {
    await until(async () => (await grid().getByRole("button").count()) === 7, "seven cells");
    const cells = await grid().getByRole("button").allInnerTexts();
    const names = ["Segurança", "Jurídico", "Marketing", "Vendas", "Finanças", "Tecnologia"];
    names.forEach((n, i) => {
      assert.match(cells[i], new RegExp(n));
      assert.match(cells[i], /nunca rodou/);
      // A bot that never ran is not "em dia".
      assert.doesNotMatch(cells[i], /em dia/);
    });
    assert.match(cells[6], /Criar bot/);
    assert.equal(await grid().getByRole("button", { pressed: true }).count(), 1);
    assert.match(await grid().getByRole("button", { pressed: true }).innerText(), /Finanças/);
    assert.match(await side("Finanças").innerText(), /Lê: finanças, tarefas · Pode sugerir tarefas/);
    assert.equal(await side("Finanças").getByRole("img", { name: "Mascote do bot Finanças: porquinho" }).count(), 1);
    assert.match(await latest().innerText(), /Nenhum bot rodou ainda\./);
    assert.equal(await grid().getByRole("img", { name: "Mascote do bot Vendas: cifrão" }).count(), 1);
    const font = await page().evaluate(async () => {
      await document.fonts.load("700 180px 'Fredoka Cifrao'");
      return [document.querySelectorAll("#bot-mascot-font").length, document.fonts.check("700 180px 'Fredoka Cifrao'", "$")];
    });
    assert.deepEqual(font, [1, true]);
    assert.equal(await page().getByText("Como usar").count(), 1);
    await shots("bots-fresh");
    await revisit();
    assert.equal(await page().getByText("Como usar").count(), 0);
    assert.equal(await page().getByRole("button", { name: "Como funciona: Bots" }).count(), 1);
  });

  test("with every routine off, the routine run only tells so", async () => {
    await perms_set(() => ({ routine: false }));
    await revisit();
    const before = sent.length;
    await page().getByRole("button", { name: "Rodar a rotina de hoje" }).click();
    await until(() => has(error_line(), 'Nenhum bot com a rotina ligada. Ligue em Ajustes > "Entrar na rotina do dia".'), "no routine line");
    assert.deepEqual(sent.slice(before).filter((s) => s.cmd.startsWith("bot_")), []);
    await error_line().getByRole("button", { name: "OK" }).click();
    await until(async () => (await error_line().count()) === 0, "line cleared");
    assert.match(await grid().getByRole("button", { pressed: true }).innerText(), /fora da rotina/);
  });

  test("with no AI, the routine says so once, naming the bots", async () => {
    await perms_set((b) => ({ routine: b.key === "seg" || b.key === "jur" || b.key === "tec", external: false }));
    await invoke("setting_set", { key: "ai.localModel", value: "" });
    try {
      await revisit();
      await page().getByRole("button", { name: "Rodar a rotina de hoje" }).click();
      const none = "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.";
      await until(() => has(error_line(), `Segurança, Jurídico e Tecnologia: ${none}`), "one line for the three");
      assert.equal((await error_line().innerText()).split("Nenhuma IA configurada").length, 2);
      await error_line().getByRole("button", { name: "ok" }).click();
    } finally {
      await invoke("setting_set", { key: "ai.localModel", value: "llama3.2:3b" });
      await perms_set(() => ({ routine: false }));
    }
  });

  test("a question to Finanças on the local AI: bubble, thinking line, answer, cards and reads", async () => {
    const panel = side("Finanças");
    local.reply(ANSWER, 1500);
    await panel.getByLabel("Pergunte ao bot").fill("  o que vence esta semana?  ");
    await panel.getByRole("button", { name: "Enviar" }).click();
    await until(() => has(panel, "o que vence esta semana?"), "user bubble");
    await until(() => has(panel, "Finanças pensando no seu computador… (pode levar um minuto)"), "thinking line");
    assert.equal(await panel.getByRole("button", { name: "Enviar" }).isDisabled(), true);
    await until(async () => (await panel.getByRole("article").count()) === 2, "two cards");
    const text = await panel.innerText();
    assert.match(text, /O mês fecha no azul\./);
    assert.doesNotMatch(text, /pensando/);
    const footer = await panel.locator("[data-bot-answer] p.font-mono").innerText();
    const run = (await invoke("bot_runs", { limit: 1 }))[0];
    assert.equal(footer, `Leu: ${run.reads.join(" · ")} · local · llama3.2:3b`);
    assert.equal(sent_of("bot_run").at(-1).args.question, "o que vence esta semana?");
    assert.equal(sent_of("bot_run").at(-1).args.consent, false);
    const first = panel.getByRole("article").first();
    assert.match(await first.innerText(), /RECOMENDAÇÃO · FINANÇAS/);
    assert.match(await first.innerText(), /alta/);
    assert.match(await first.innerText(), /Fato: conta de luz de R\$ 180/);
    assert.equal(await first.getByRole("button", { name: "Virar tarefa" }).isDisabled(), true);
    assert.match(await first.innerText(), /Crie um projeto em Projetos para receber tarefas\./);
    assert.match(await panel.getByRole("article").nth(1).innerText(), /baixa/);
    await until(() => has(latest(), "Finanças"), "latest runs");
    assert.match(await latest().innerText(), /agora\s+Finanças\s+pergunta · 2 recomendações · O mês fecha no azul/);
    await until(() => has(grid().getByRole("button", { pressed: true }), "2 novas"), "badge");
    await shots("bots-answer");

    // Thumbs up twice: 1 then 0.
    const up = first.getByRole("button", { name: "Boa: o bot usa como exemplo" });
    await up.click();
    await until(async () => (await up.getAttribute("aria-pressed")) === "true", "thumbs up");
    await up.click();
    await until(async () => (await up.getAttribute("aria-pressed")) === "false", "thumbs back");
    await until(async () => sent_of("rec_rate").length === 2, "two ratings");
    assert.deepEqual(sent_of("rec_rate").map((s) => s.args.rating), [1, 0]);

    // Dismissed, then back.
    const second = panel.getByRole("article").nth(1);
    await second.getByRole("button", { name: "Dispensar" }).click();
    await until(() => has(second, "Dispensada."), "dismissed");
    await second.getByRole("button", { name: "Desfazer" }).click();
    await until(async () => (await second.getByRole("button", { name: "Virar tarefa" }).count()) === 1, "back again");

    await panel.getByRole("tab", { name: "Histórico" }).click();
    await until(() => has(panel, "Pergunta: o que vence esta semana?"), "history");
    assert.match(await panel.innerText(), /2 abertas · local · llama3\.2:3b/);
    await panel.getByRole("tab", { name: /^Conversa/ }).click();
  });

  test("coming back shows the open recommendations waiting, then one becomes a task", async () => {
    const project = await invoke("project_save", { scope: "personal", name: "Casa em dia" });
    await revisit();
    const panel = side("Finanças");
    await until(() => has(panel, "ESPERANDO VOCÊ"), "waiting label");
    assert.equal(await panel.getByRole("tab", { name: "Conversa · 2" }).count(), 1);
    assert.equal(await panel.locator("[data-bot-answer]").count(), 0);
    const first = panel.getByRole("article").first();
    assert.match(await first.innerText(), /Pagar a conta de luz/);
    await first.getByLabel("Prazo").fill("2030-01-15");
    await first.getByRole("button", { name: "Virar tarefa" }).click();
    await until(async () => (await panel.getByRole("tab", { name: "Conversa · 1" }).count()) === 1, "one open");
    const call = sent_of("rec_to_task").at(-1).args;
    assert.equal(call.projectId, project);
    assert.equal(call.due, "2030-01-15");
    assert.doesNotMatch(await panel.innerText(), /Pagar a conta de luz/);
  });

  test("the day's review adds no bubble and sends the history pairs", async () => {
    const panel = side("Finanças");
    local.reply(JSON.stringify({ resumo: "Tudo em ordem hoje.", recomendacoes: [] }));
    const bubbles = () => panel.locator("p.self-end").count();
    await panel.getByRole("button", { name: "Revisar o dia com o Finanças" }).click();
    await until(async () => (await panel.locator("[data-bot-answer]").count()) === 1, "review answer");
    assert.equal(await bubbles(), 0);
    const call = sent_of("bot_run").at(-1).args;
    assert.equal(call.question, "");
    assert.deepEqual(call.history, []);
    const review = (await invoke("bot_runs", { limit: 1 }))[0];
    assert.equal(review.kind, "routine");

    // A recommendation of the answer becomes a task in the conversation.
    local.reply(
      JSON.stringify({ resumo: "Nada novo.", recomendacoes: [{ titulo: "Conferir a tarefa Pagar a conta de luz", prioridade: "média", fato: "tarefa Pagar a conta de luz" }] }),
    );
    await panel.getByLabel("Pergunte ao bot").fill("e amanhã?");
    await panel.getByLabel("Pergunte ao bot").press("Enter");
    await until(() => has(panel, "Nada novo."), "second answer");
    assert.deepEqual(sent_of("bot_run").at(-1).args.history, [["rotina do dia", review.answer]]);
    const card = panel.locator("[data-bot-answer]").nth(1).getByRole("article");
    await until(async () => (await card.count()) === 1, "its card");
    await card.getByRole("button", { name: "Virar tarefa" }).click();
    await until(() => has(card, "Virou tarefa em Casa em dia."), "task made");
    assert.equal(await card.getByRole("link", { name: "Casa em dia" }).getAttribute("href"), "#/projetos");
  });

  test("a routine run: a bot without AI is named while the external one waits for consent", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "external" });
    await invoke("setting_set", { key: "ai.provider", value: "groq" });
    await invoke("ai_key_set", { provider: "groq", key: "gsk-teste-123" });
    await perms_set((b) => ({ routine: b.key === "seg" || b.key === "fin", external: b.key === "fin" }));
    await revisit();
    const seg = (await invoke("bots_list")).find((b) => b.key === "seg");
    const prep = await invoke("bot_prepare", { botId: seg.id, today: "2030-01-01" });
    assert.equal(prep.provider, null);
    const before = provider.requests.length;
    await page().getByRole("button", { name: "Rodar a rotina de hoje" }).click();
    const consent = page().getByRole("alertdialog", { name: "Confirmar envio" });
    await until(async () => (await consent.count()) === 1, "routine consent");
    await until(() => has(error_line(), `Segurança: ${prep.providerError}`), "failure named");
    assert.match(await consent.innerText(), /Para Groq \(.+\): a rotina de todos os bots e o que o bot leu:/);
    assert.match(await consent.innerText(), /Finanças · /);
    assert.equal(await page().getByRole("button", { name: "Rodar a rotina de hoje" }).isDisabled(), true);
    await shots("bots-routine-consent");
    await consent.getByRole("button", { name: "Cancelar" }).click();
    await until(async () => (await consent.count()) === 0, "consent gone");
    assert.equal(provider.requests.length, before);

    provider.reply(JSON.stringify({ resumo: "Rotina externa feita.", recomendacoes: [] }));
    await page().getByRole("button", { name: "Rodar a rotina de hoje" }).click();
    await until(async () => (await consent.count()) === 1, "routine consent again");
    await consent.getByRole("button", { name: "Enviar" }).click();
    await until(async () => (await page().getByRole("button", { name: "Rodar a rotina de hoje" }).isDisabled()) === false, "routine over");
    await until(() => has(latest(), "rotina · "), "routine run listed");
    assert.equal(provider.requests.length, before + 1);
    assert.equal(sent_of("bot_run").at(-1).args.consent, true);
    await error_line().getByRole("button", { name: "OK" }).click();
  });

  test("a question on the external provider waits for consent; Cancelar sends nothing", async () => {
    const panel = side("Finanças");
    const before = provider.requests.length;
    await panel.getByLabel("Pergunte ao bot").fill("quanto entra?");
    await panel.getByRole("button", { name: "Enviar" }).click();
    const consent = panel.getByRole("alertdialog", { name: "Confirmar envio" });
    await until(async () => (await consent.count()) === 1, "consent panel");
    assert.match(await consent.innerText(), /Isto vai sair do seu computador/);
    assert.match(await consent.innerText(), /Para Groq \(.+\): a pergunta e o que o bot leu:/);
    await shots("bots-consent");
    await consent.getByRole("button", { name: "Cancelar" }).click();
    await until(() => has(panel, "Envio cancelado. Nada saiu do computador."), "cancelled");
    assert.equal(provider.requests.length, before);

    provider.reply(JSON.stringify({ resumo: "Entram dois pagamentos.", recomendacoes: [] }));
    await panel.getByLabel("Pergunte ao bot").fill("quanto entra?");
    await panel.getByRole("button", { name: "Enviar" }).click();
    await until(async () => (await consent.count()) === 1, "consent again");
    await consent.getByRole("button", { name: "Enviar" }).click();
    await until(() => has(panel, "Entram dois pagamentos."), "external answer");
    assert.match(await panel.innerText(), /· externo · /);
    assert.equal(provider.requests.length, before + 1);
    assert.equal(sent_of("bot_run").at(-1).args.consent, true);
    await invoke("setting_set", { key: "ai.mode", value: "auto" });
  });

  test("a bot of one's own: created on Ajustes, its models, then out of the list", async () => {
    await grid().getByRole("button", { name: "Criar bot" }).click();
    const panel = side("Novo bot");
    await until(async () => (await panel.count()) === 1, "new bot selected");
    await until(async () => (await panel.getByRole("tab", { name: "Ajustes", selected: true }).count()) === 1, "settings tab");
    assert.match(await panel.innerText(), /^No/m);
    assert.equal(await panel.getByRole("button", { name: "Tirar da lista" }).count(), 1);
    assert.equal(await panel.getByRole("button", { name: "Restaurar o padrão" }).count(), 0);
    assert.match(await panel.innerText(), /MODELOS QUE VOCÊ JÁ USA/);

    const save = panel.getByRole("button", { name: "Salvar modelos" });
    const add = panel.getByRole("button", { name: "+ Adicionar modelo" });
    assert.equal(await save.isDisabled(), true);
    await panel.getByRole("textbox", { name: "Modelo 1", exact: true }).fill("Oi! Tudo certo por aí?");
    assert.equal(await save.isDisabled(), false);
    for (let n = 2; n <= 10; n++) await add.click();
    await until(async () => (await panel.getByRole("textbox", { name: /^Modelo \d+$/ }).count()) === 10, "ten fields");
    assert.equal(await add.count(), 0);
    await save.click();
    await until(() => has(panel.getByRole("region", { name: "Modelos" }), "Salvo"), "models saved");
    await until(async () => (await panel.getByRole("textbox", { name: /^Modelo \d+$/ }).count()) === 1, "cleaned after reload");
    await panel.getByRole("textbox", { name: "Modelo 1", exact: true }).fill("Oi! Tudo certo por aí? ");
    assert.equal(await save.isDisabled(), true);

    // The editor's own save.
    const salvar = panel.getByRole("button", { name: "Salvar", exact: true });
    assert.equal(await salvar.isDisabled(), true);
    await panel.getByRole("switch", { name: "Ler o CRM" }).click();
    assert.equal(await salvar.isDisabled(), false);
    await salvar.click();
    await until(async () => (await panel.getByRole("switch", { name: "Ler o CRM", checked: true }).count()) === 1, "saved on");
    await until(() => has(panel, "Lê: tarefas, notas, CRM"), "summary follows");
    await shots("bots-settings");

    await panel.getByRole("button", { name: "Tirar da lista" }).click();
    await until(async () => (await side("Finanças").count()) === 1, "finance again");
    assert.equal(await grid().getByRole("button", { name: /Novo bot/ }).count(), 0);
  });

  test("a dismissed recommendation waits under Dispensadas; the sales bot asks for prospecting models", async () => {
    const panel = side("Finanças");
    await revisit();
    const waiting = panel.getByRole("article").filter({ hasText: "Rever o plano do celular" });
    await waiting.getByRole("button", { name: "Dispensar" }).click();
    await until(async () => (await panel.getByRole("tab", { name: "Conversa", exact: true }).count()) === 1, "none open");
    await panel.getByRole("tab", { name: "Histórico" }).click();
    const fold = panel.locator("details");
    await until(async () => (await fold.count()) === 1, "dismissed fold");
    assert.equal(await fold.getAttribute("open"), null);
    await fold.getByText("Dispensadas").click();
    await until(() => has(fold.getByRole("article"), "Dispensada."), "dismissed card");
    assert.match(await panel.innerText(), /1 virou tarefa · 1 dispensada · local · llama3\.2:3b/);
    await panel.getByRole("tab", { name: /^Conversa/ }).click();

    await grid().getByRole("button", { name: /Vendas/ }).click();
    const sales = side("Vendas");
    await sales.getByRole("tab", { name: "Ajustes" }).click();
    await until(() => has(sales, "MODELOS DE PROSPECÇÃO"), "sales models");
    assert.equal(
      await sales.getByRole("textbox", { name: "Modelo 1", exact: true }).getAttribute("placeholder"),
      "Ex.: Oi, [nome]! Vi que a [empresa] tem ótimas avaliações em [cidade]. Eu faço sites que...",
    );
    assert.equal(await sales.getByRole("button", { name: "Restaurar o padrão" }).count(), 1);
    assert.equal(await sales.getByRole("button", { name: "Tirar da lista" }).count(), 0);
  });

  test("a routine run on the local AI names each bot as it runs; Depois puts a card under Para depois", async () => {
    await invoke("setting_set", { key: "ai.mode", value: "local" });
    await perms_set((b) => ({ routine: b.key === "fin" || b.key === "seg", external: false }));
    const names = (await invoke("bots_list")).filter((b) => b.perms.routine).map((b) => b.name);
    assert.equal(names.length, 2);
    // The answers wait until the test lets them go, so each bot's line can be seen while it runs;
    // the recommendation cites a task of the data, as a kept one must.
    const chats = local.chats().length;
    const lamp = { titulo: "Trocar a lâmpada da sala", prioridade: "média", fato: "tarefa Pagar a conta de luz" };
    for (const name of names) local.reply_held(JSON.stringify({ resumo: "Rotina feita.", recomendacoes: name === "Finanças" ? [lamp] : [] }));
    await revisit();
    const step = page().locator("[data-routine-step]");
    await page().getByRole("button", { name: "Rodar a rotina de hoje" }).click();
    await until(async () => (await text_of(step)) === `Rodando ${names[0]} (1 de 2)…`, "the first bot's line");
    local.release();
    await until(async () => (await text_of(step)) === `Rodando ${names[1]} (2 de 2)…`, "the second bot's line");
    local.release();
    await until(async () => (await page().getByRole("button", { name: "Rodar a rotina de hoje" }).isDisabled()) === false, "routine over");
    assert.equal(await step.count(), 0);
    assert.equal(local.chats().length, chats + 2);

    const made = (await invoke("bot_recs", { status: ["new"], limit: 50 })).filter((r) => r.botName === "Finanças" && r.title === "Trocar a lâmpada da sala");
    assert.equal(made.length, 1, JSON.stringify(await invoke("bot_runs", { limit: 3 })));
    // Coming back, the routine's recommendation waits in its bot's panel.
    await revisit();
    const panel = side("Finanças");
    const card = panel.getByRole("article").filter({ hasText: "Trocar a lâmpada da sala" });
    await until(async () => (await card.count()) === 1, "the routine's card");
    await card.getByRole("button", { name: "Depois", exact: true }).click();
    await until(async () => (await card.getByText("Para depois", { exact: true }).count()) === 1, "put off");
    assert.equal(await card.getByRole("button", { name: "Depois", exact: true }).count(), 0);
    const rec = (await invoke("bot_recs", { status: ["new", "later"], limit: 50 })).find((r) => r.id === made[0].id);
    assert.equal(rec.status, "later");
    // Put off, it stays open and can still become a task.
    assert.equal(await card.getByRole("button", { name: "Virar tarefa" }).isDisabled(), false);
  });
});
