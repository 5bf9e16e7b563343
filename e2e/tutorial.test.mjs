// Browser tests of the tutorial trails and the guide that follows the user across screens,
// against the real back end.
//
// With TUTORIAL_SHOTS=<folder> it also writes screenshots (1440×900, both themes).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { eventually, screen_start, screen_stop, shot_taker, tab_opener } from "./page.mjs";

let browser;
let tab;
let ws;
let door;
const shot = shot_taker("TUTORIAL_SHOTS");

before(async () => {
  ({ browser, ws, door } = await screen_start(null));
  tab = tab_opener(browser);
});

after(() => screen_stop({ browser, door, ws }));

const guide = (page) => page.getByRole("dialog", { name: /^Guia: / });
const pill = (page) => page.getByRole("button", { name: /^Guia · passo / });
const away = (page) => page.getByRole("button", { name: "Ir para a tela deste episódio →" });
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("quorvelle.tutorial") ?? "null"));
const go = (page, route) => page.evaluate((r) => (location.hash = `#${r}`), route);
const route_is = async (page, route) => {
  await eventually(async () => new URL(page.url()).hash === `#${route}`);
  assert.equal(new URL(page.url()).hash, `#${route}`);
};
const panel = (page) => page.getByRole("complementary", { name: "Episódio aberto" });
const episodes = (page) => page.getByRole("list", { name: "Episódios" });

describe("the tutorial and its guide", () => {
  test("a trail, its guide across screens, minimised, and back after a reload", async () => {
    const t = await tab(door, "/tutorial");
    try {
      const trail = t.page.getByRole("region", { name: "Trilha: Primeiros passos" });
      await trail.getByText("9 episódios · cerca de 21 min").waitFor();
      await panel(t.page).getByText("Este episódio acontece fora do app (site ou instalador), por isso não tem guia.").waitFor();
      await shot(t.page, "tutorial-light");

      await t.page.getByRole("searchbox", { name: "Buscar nos tutoriais" }).fill("ICP");
      await t.page.getByRole("region", { name: "Resultados da busca" }).waitFor();
      await shot(t.page, "tutorial-search-light");
      await t.page.getByRole("searchbox", { name: "Buscar nos tutoriais" }).fill("");

      await t.page.getByRole("region", { name: "Modelos de operação" }).getByRole("button", { name: /^Freelancer/ }).click();
      await episodes(t.page).getByRole("button", { name: /^2 Foco do dia/ }).click();
      await panel(t.page).getByText("EPISÓDIO 2 · 2 MIN 30 S").waitFor();
      await panel(t.page).getByRole("button", { name: "Fazer no app com o guia" }).click();
      await route_is(t.page, "/projetos");
      const g = guide(t.page);
      await g.getByText("PASSO 1 DE 4").waitFor();
      assert.equal(await g.getAttribute("aria-label"), "Guia: Foco do dia (as 3 mais importantes)");
      assert.equal(await away(t.page).count(), 0);
      await g.getByRole("button", { name: "Fiz, próximo" }).click();
      await g.getByText("PASSO 2 DE 4").waitFor();
      await shot(t.page, "guide-light");

      // Another screen: the guide stays at its step and offers the way back.
      await go(t.page, "/crm");
      await away(t.page).waitFor();
      await g.getByText("PASSO 2 DE 4").waitFor();
      await away(t.page).click();
      await route_is(t.page, "/projetos");
      await away(t.page).waitFor({ state: "detached" });

      await g.getByRole("button", { name: "Minimizar o guia" }).click();
      await pill(t.page).waitFor();
      assert.equal(await pill(t.page).innerText(), "Guia · passo 2 de 4");
      assert.deepEqual((await stored(t.page)).guide, { ep: "freelancer-2", step: 1, min: true });

      await t.page.reload();
      await go(t.page, "/financas");
      await pill(t.page).waitFor();
      assert.equal(await pill(t.page).innerText(), "Guia · passo 2 de 4");
      await shot(t.page, "guide-pill-light");

      // On the tutorial screen the guide hides, and comes back on leaving it.
      await go(t.page, "/tutorial");
      await t.page.getByRole("region", { name: "Trilha: Freelancer" }).waitFor();
      assert.equal(await pill(t.page).count(), 0);
      await go(t.page, "/calendario");
      await pill(t.page).click();
      await guide(t.page).getByText("PASSO 2 DE 4").waitFor();
      await guide(t.page).getByRole("button", { name: "Sair do guia" }).click();
      await guide(t.page).waitFor({ state: "detached" });
      assert.equal((await stored(t.page)).guide, null);
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });

  test("finishing an episode goes on to the next; finishing the trail opens it with the episode done", async () => {
    const t = await tab(door, "/tutorial", "dark");
    try {
      await t.page.getByRole("region", { name: "Modelos de operação" }).getByRole("button", { name: /^Consultor/ }).click();
      await episodes(t.page).getByRole("button", { name: /Reunião com o cliente/ }).click();
      await panel(t.page).getByText("EPISÓDIO 3 · 2 MIN 30 S").waitFor();
      await shot(t.page, "tutorial-dark");
      await panel(t.page).getByRole("button", { name: "Fazer no app com o guia" }).click();
      await route_is(t.page, "/cerebro");
      const g = guide(t.page);
      for (let i = 1; i < 4; i++) {
        await g.getByText(`PASSO ${i} DE 4`).waitFor();
        await g.getByRole("button", { name: "Fiz, próximo" }).click();
      }
      const next = g.getByRole("button", { name: "Feito, próximo episódio" });
      assert.equal(await next.getAttribute("title"), "Próximo: Ep. 4 · Contrato de acompanhamento e resumo mensal");
      await shot(t.page, "guide-dark");
      await next.click();
      await route_is(t.page, "/contratos");
      assert.equal(await g.getAttribute("aria-label"), "Guia: Contrato de acompanhamento e resumo mensal");
      await g.getByText("PASSO 1 DE 4").waitFor();

      for (let i = 1; i < 4; i++) {
        await g.getByText(`PASSO ${i} DE 4`).waitFor();
        await g.getByRole("button", { name: "Fiz, próximo" }).click();
      }
      const finish = g.getByRole("button", { name: "Concluir a trilha" });
      assert.equal(await finish.getAttribute("title"), "Último episódio da trilha");
      await finish.click();
      await route_is(t.page, "/tutorial");
      await t.page.getByRole("region", { name: "Trilha: Consultor" }).waitFor();
      await guide(t.page).waitFor({ state: "detached" });
      assert.deepEqual(await stored(t.page), { done: ["consultor-3", "consultor-4"], model: "consultor", guide: null });
      await t.page.getByRole("region", { name: "Modelos de operação" }).getByRole("button", { name: /^Consultor/ }).getByText("2/4").waitFor();
      assert.equal(await episodes(t.page).getByLabel("feito").count(), 2);
      await shot(t.page, "tutorial-done-dark");
      assert.deepEqual(t.errors, []);
    } finally {
      await t.close();
    }
  });
});
