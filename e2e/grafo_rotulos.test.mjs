// Browser tests of where the note graph puts its names and its legend, against the real back end:
// a note with fourteen neighbours of long names (the star draws twelve of them) and a graph of
// sixty notes in six folders. At 1440×900 and 1024×700, in both themes, no two names of the star
// meet, none leaves the star, and the big graph's legend covers no dot and no name.
//
//   node --test e2e/grafo_rotulos.test.mjs     (the executable must embed the built page)
//
// With GRAFO_SHOTS=<folder> it also writes screenshots.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { notes_screen_start, notes_screen_stop, shot_taker } from "./page.mjs";

const NEAR = [
  "Reunião com fornecedores de março",
  "Planejamento trimestral da equipe",
  "Orçamento do site institucional",
  "Contrato de manutenção mensal",
  "Ideias para a campanha de verão",
  "Lista de clientes prioritários",
  "Processo de cobrança atrasada",
  "Modelo de proposta comercial",
  "Checklist de entrega de projeto",
  "Notas da conversa com a Aurora",
  "Pesquisa de ferramentas de CRM",
  "Rotina semanal de revisão",
  "Treinamento de novos parceiros",
  "Relatório anual de resultados",
];
const FOLDERS = ["clientes", "projetos", "financeiro", "marketing", "processos", "referencias"];

function notes() {
  const out = {};
  out["LEIA-ME.md"] = `# Leia-me\n\n${NEAR.map((n) => `[[${n}]]`).join(", ")}.\n`;
  NEAR.forEach((n, i) => {
    out[`${FOLDERS[i % 6]}/${n}.md`] = `# ${n}\n\nVolta ao [[LEIA-ME]].\n`;
  });
  // A graph that fills the drawing: sixty notes, each linked with the next two of its ring.
  for (let i = 0; i < 60; i++) out[`${FOLDERS[i % 6]}/nota ${i}.md`] = `# Nota ${i}\n\n[[nota ${(i + 1) % 60}]] e [[nota ${(i + 7) % 60}]].\n`;
  return out;
}

let browser;
let ws;
let vault;
let door;
let opener;

before(async () => {
  ({ ws, vault, browser, opener, door } = await notes_screen_start(notes(), "quorvelle-grafo-rotulos-"));
});

after(() => notes_screen_stop({ ws, vault, browser, door }));

const shot = shot_taker("GRAFO_SHOTS");

const meet = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const inside = (a, b) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.width <= b.x + b.width + 0.5 && a.y + a.height <= b.y + b.height + 0.5;
const rect = (el) => {
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
};

const SIZES = [
  { width: 1440, height: 900 },
  { width: 1024, height: 700 },
];

describe("the note graph's names and legend", () => {
  for (const size of SIZES)
    for (const theme of ["light", "dark"]) {
      test(`at ${size.width}×${size.height} in the ${theme} theme the star's names stay apart and the legend covers nothing`, async () => {
        const t = await opener(door, "/cerebro", theme);
        try {
          const page = t.page;
          await page.setViewportSize(size);
          await page.locator("article").getByRole("heading", { name: "Leia-me", level: 1 }).waitFor();
          const star = page.getByRole("region", { name: "Vizinhas no grafo" });
          await star.getByText("e mais 2", { exact: true }).waitFor();
          await page.evaluate(() => document.fonts.ready);
          assert.equal(await star.getByRole("button").count(), 12);

          const drawn = await star.locator("svg").evaluate((svg) => {
            const box = (el) => {
              const r = el.getBoundingClientRect();
              return { x: r.x, y: r.y, width: r.width, height: r.height };
            };
            const column = svg.closest("aside");
            return {
              svg: box(svg),
              column: box(column),
              names: [...svg.querySelectorAll("text")].map((el) => ({ text: el.textContent, box: box(el) })),
              dots: [...svg.querySelectorAll("circle")].map(box),
            };
          });
          assert.equal(drawn.names.length, 13);
          for (const [i, a] of drawn.names.entries()) {
            assert.ok(a.text.length > 3, `"${a.text}" keeps some of its name`);
            assert.ok(inside(a.box, drawn.svg), `"${a.text}" lies inside the star`);
            // The column may scroll up and down, never sideways.
            assert.ok(a.box.x >= drawn.column.x && a.box.x + a.box.width <= drawn.column.x + drawn.column.width, `"${a.text}" lies inside the links column`);
            for (const b of drawn.names.slice(i + 1)) assert.ok(!meet(a.box, b.box), `"${a.text}" and "${b.text}" do not meet`);
            for (const d of drawn.dots) assert.ok(!meet(a.box, d), `"${a.text}" covers no dot`);
          }
          await shot(page, `grafo-estrela-${size.width}-${theme}`);

          await page.getByRole("tab", { name: "Grafo" }).click();
          const drawing = page.getByRole("img", { name: "Grafo das notas" });
          await drawing.waitFor();
          await page.waitForFunction(() => {
            const svg = document.querySelector('svg[aria-label="Grafo das notas"]');
            return svg && !svg.hasAttribute("aria-busy") && svg.querySelectorAll("text").length > 0;
          });
          const legend = await page.getByRole("complementary", { name: "Legenda" }).evaluate(rect);
          const area = await drawing.evaluate(rect);
          const covered = await drawing.evaluate(
            (svg, l) => {
              const meets = (a) => a.x < l.x + l.width && l.x < a.x + a.width && a.y < l.y + l.height && l.y < a.y + a.height;
              return [...svg.querySelectorAll("circle[data-node], text")]
                .filter((el) => {
                  const r = el.getBoundingClientRect();
                  return meets({ x: r.x, y: r.y, width: r.width, height: r.height });
                })
                .map((el) => el.getAttribute("data-path") ?? el.textContent);
            },
            legend,
          );
          assert.deepEqual(covered, [], "the legend covers no dot and no name");
          assert.ok(area.height > 200, `the drawing keeps its room (${area.height} px high)`);
          await shot(page, `grafo-legenda-${size.width}-${theme}`);
          assert.deepEqual(t.errors, []);
        } finally {
          await t.close();
        }
      });
    }
});
