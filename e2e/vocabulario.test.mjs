// Browser test of the settings card "Do jeito que você fala" against the real back end: the words,
// stage names and loss reasons it stores in `ui.vocab`, as the CRM screen then shows them.
//
//   node --test e2e/vocabulario.test.mjs     (the executable must embed the built page)
//
// With VOCAB_SHOTS=<folder> it also writes screenshots (1440×900, light and dark).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, day_shift, invoke as invoke_in, screen_checks, screen_start, screen_stop } from "./page.mjs";

let browser;
let ws;
let door;
let t;

before(async () => {
  ({ browser, ws, door, t } = await screen_start("/configuracoes", {
    seed: (w) => {
      const id = call(w, "crm_company_save", { company: { id: null, scope: "personal", name: "Padaria Sol" } });
      call(w, "crm_opp_save", {
        opp: { id: null, companyId: id, title: "Site novo", value: 0, stage: "proposta", chance: 60, followUpAt: null },
        today: day_shift(0),
      });
    },
  }));
});

after(() => screen_stop({ t, browser, door, ws }));

const page = () => t.page;
const { until, settled, shots } = screen_checks("VOCAB_SHOTS", page);
const card = () => page().getByRole("region", { name: "Do jeito que você fala" });
const stored = async () => (await invoke_in(page(), "settings_all"))["ui.vocab"];
const save = async () => {
  await card().getByRole("button", { name: "Salvar" }).click();
  await until(() => card().getByRole("status").filter({ hasText: "Vocabulário salvo." }).isVisible(), "saved");
};

describe("the vocabulary card", () => {
  test("its words rename the CRM's tab and stage column; the default name removes the override", async () => {
    await settled(() => card().getByLabel("Nome do estágio Proposta enviada").isVisible(), "card");
    assert.equal(await card().getByLabel("Nome do estágio Proposta enviada").inputValue(), "Proposta enviada");
    assert.equal(await card().getByRole("textbox", { name: "empresas", exact: true }).getAttribute("placeholder"), "empresas");
    await card().getByRole("textbox", { name: "empresa", exact: true }).fill("Cliente");
    await card().getByRole("textbox", { name: "empresas", exact: true }).fill("Clientes");
    await card().getByLabel("Nome do estágio Proposta enviada").fill("Orçamento entregue");
    await card().getByLabel("Novo motivo").fill("Prazo apertado");
    await card().getByRole("button", { name: "Adicionar motivo" }).click();
    await card().getByLabel("Esconder o motivo Preço").check();
    await card().evaluate((el) => el.scrollIntoView({ block: "start" }));
    await shots("vocabulario-card");
    await card().getByLabel("Novo motivo").scrollIntoViewIfNeeded();
    await shots("vocabulario-card-motivos");
    await save();
    const v = await stored();
    assert.deepEqual(v.terms, { empresa: "Cliente", empresas: "Clientes" });
    assert.deepEqual(v.stages, { proposta: { name: "Orçamento entregue" } });
    assert.equal(v.lost.at(-1).name, "Prazo apertado");
    assert.deepEqual(v.lost[0], { name: "Preço", hidden: true });

    await page().goto(door.at("/crm"));
    await until(() => page().getByRole("tab", { name: "Clientes" }).isVisible(), "companies tab renamed");
    await until(() => page().getByRole("region", { name: "Orçamento entregue", exact: true }).isVisible(), "stage column renamed");
    await page().getByRole("region", { name: "Orçamento entregue", exact: true }).evaluate((el) => el.scrollIntoView({ block: "center", inline: "center" }));
    await shots("vocabulario-crm");

    // The lose dialog offers the added reason and not the hidden one.
    await page().getByLabel("Padaria Sol: Site novo", { exact: true }).getByRole("button").first().click();
    await page().getByRole("complementary", { name: "Oportunidade" }).getByRole("button", { name: "Perdido" }).click();
    const lose = page().getByRole("dialog", { name: "Perdido: Padaria Sol" });
    await until(() => lose.getByRole("button", { name: "Prazo apertado" }).isVisible(), "added reason offered");
    assert.equal(await lose.getByRole("button", { name: "Preço", exact: true }).count(), 0);
    assert.ok(await lose.getByRole("button", { name: "Sem resposta" }).isVisible());
    await lose.getByRole("button", { name: "Cancelar" }).click();

    await page().goto(door.at("/configuracoes"));
    await settled(() => card().getByLabel("Nome do estágio Proposta enviada").isVisible(), "card again");
    assert.equal(await card().getByLabel("Nome do estágio Proposta enviada").inputValue(), "Orçamento entregue");
    await card().getByLabel("Nome do estágio Proposta enviada").fill("Proposta enviada");
    await save();
    const back = await stored();
    assert.deepEqual(back.stages, {});
    assert.deepEqual(back.terms, { empresa: "Cliente", empresas: "Clientes" });
    assert.deepEqual(t.errors, []);
  });
});
