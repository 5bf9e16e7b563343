// Page benchmarks of the notes workspace, each beside the baseline it is held to, measured in the
// same run: `cd ui && npm run bench`. Vitest prints how many times slower each figure is than its
// baseline.
//   tree:        within 3× of splitting every path and one sort of all names
//   completion:  within 3× of one `includes` pass over names and titles folded in advance
//   render:      a 2 MiB note within 2.5× of a 1 MiB note of the same make-up
import { bench, describe } from "vitest";
import {
  COLLATOR,
  completion_index,
  completion_options,
  fold,
  folder_tree,
  note_name,
  type NoteItem,
} from "../../ui/src/cerebro/notes_logic";
import { markdown_render } from "../../ui/src/kit/markdown";

const WORDS = ["ata", "reunião", "proposta", "cliente", "orçamento", "ideia", "plano", "revisão", "entrega", "contrato", "site", "marca"];

/** A fixed pseudo-random sequence, so every run measures the same data. */
function random(seed: number) {
  let s = seed;
  return () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s / 2147483648;
  };
}

function folders_make(count: number, rnd: () => number): string[] {
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const parent = out.length > 0 && rnd() < 0.8 ? out[Math.floor(rnd() * out.length)] : "";
    const depth = parent === "" ? 0 : parent.split("/").length;
    const name = `${WORDS[Math.floor(rnd() * WORDS.length)]} ${i}`;
    out.push(depth >= 6 || parent === "" ? name : `${parent}/${name}`);
  }
  return out;
}

const rnd = random(7);
const FOLDERS = folders_make(2000, rnd);
const ITEMS: NoteItem[] = Array.from({ length: 50_000 }, (_, i) => {
  const w = WORDS[Math.floor(rnd() * WORDS.length)];
  const name = `${w} ${WORDS[i % WORDS.length]} ${i}`;
  return { path: `${FOLDERS[i % FOLDERS.length]}/${name}.md`, title: `${name[0].toUpperCase()}${name.slice(1)}` };
});

describe("folder tree of 50,000 notes in 2,000 folders", () => {
  bench("baseline: split every path and sort all names", () => {
    const names: string[] = [];
    for (const item of ITEMS) {
      const parts = item.path.split("/");
      names.push(parts[parts.length - 1]);
    }
    names.sort(COLLATOR.compare);
  });
  bench("folder_tree", () => {
    folder_tree(ITEMS, COLLATOR);
  });
});

const INDEX = completion_index(ITEMS);
const FOLDED = ITEMS.map((n) => ({ name: fold(note_name(n.path)), title: fold(n.title) }));

describe("completion options for a three-letter query", () => {
  bench("baseline: one includes pass over folded names and titles", () => {
    let hits = 0;
    for (const n of FOLDED) if (n.name.includes("pro") || n.title.includes("pro")) hits++;
    if (hits < 0) throw new Error("unreachable");
  });
  bench("completion_options", () => {
    completion_options(INDEX, "pro");
  });
});

/** A note of about `bytes` characters: headed sections of prose, lists, a table and code, and one long paragraph with stray markers. */
function note_make(bytes: number): string {
  const section = [
    "## Reunião com [[clientes/aurora/overview|Aurora]]",
    "",
    "Falamos do **orçamento** e do _prazo_, com ==destaque== para o `contrato` e o [site](https://exemplo.com/a).",
    "Ficou para a próxima semana 2 * 3 revisões, nome_do_arquivo e [nota solta.",
    "",
    "- [x] enviar a proposta",
    "- [ ] revisar o [[projetos/site/overview]]",
    "  - item de segundo nível",
    "",
    "| item | valor |",
    "| --- | --- |",
    "| site | R$ 1.000 |",
    "",
    "```",
    "const total = itens.reduce((a, b) => a + b, 0);",
    "```",
    "",
    "> uma citação que lembra o combinado",
    "",
  ].join("\n");
  const half = Math.floor(bytes / 2);
  const blocks = section.repeat(Math.ceil(half / section.length));
  const line = "texto corrido com * solto, _ aberto, [[ sem fim, ` e ** que não fecha, e mais palavras comuns ";
  const paragraph = line.repeat(Math.ceil(half / line.length));
  return `${blocks}\n${paragraph}\n`;
}

const ONE = note_make(1 << 20);
const TWO = note_make(2 << 20);

describe("rendering a note", () => {
  bench("baseline: 1 MiB", () => {
    markdown_render(ONE, { onLink: () => {} });
  });
  bench("2 MiB, the same make-up", () => {
    markdown_render(TWO, { onLink: () => {} });
  });
});
