// The task-level views of the projects screen on a project of 5,000 tasks: the focus candidates,
// the Eisenhower quadrants, the GTD lists with both filters, each against one bare pass over the
// tasks, and the prioritisation order against one sort by a number computed in advance, all
// measured in the same run. The page's TypeScript is loaded through the page's own Vite.
//
//   node bench/project_views_bench.mjs        (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { paired } from "./page_timing.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const load = (p) => server.ssrLoadModule(p);
  const { task_blank } = await load("/src/projetos/task.ts");
  const { done_columns } = await load("/src/projetos/views/columns.ts");
  const { focus_layout } = await load("/src/projetos/views/focus.ts");
  const { matrix_group } = await load("/src/projetos/views/eisenhower.ts");
  const { gtd_group } = await load("/src/projetos/views/gtd.ts");
  const { prio_order } = await load("/src/projetos/views/prio.ts");

  const columns = Array.from({ length: 6 }, (_, i) => ({ id: 100 + i, name: `C${i}`, color: null, wip: null, done: i === 5 }));
  const done = done_columns(columns);
  const today = "2025-03-10";
  const lists = [null, "inbox", "next", "waiting", "someday"];
  const contexts = [null, "telefone", "computador", "rua", "casa"];
  const tasks = Array.from({ length: 5000 }, (_, i) => ({
    ...task_blank(1, 100 + ((i * 7) % 6), `t${i}`),
    id: i + 1,
    ord: i + 1,
    quadrant: i % 5 === 0 ? null : (i % 4) + 1,
    focusDay: i % 50 === 0 ? today : i % 7 === 0 ? "2025-03-09" : null,
    focusSlot: i % 50 === 0 ? (i / 50) % 20 : i % 7 === 0 ? 1 : null,
    gtdList: lists[i % 5],
    context: contexts[(i * 3) % 5],
    estimateMin: i % 3 === 0 ? null : (i * 13) % 120,
    prio: i % 9 === 0 ? null : JSON.stringify({ rice: { r: (i * 37) % 1000, i: 1 + (i % 3), c: 50 + (i % 50), e: 1 + (i % 4) } }),
  }));

  let sink = 0;
  // The least any of the lists does: read each task's column and one member and copy it into a list.
  const bare = () => {
    const out = [];
    let n = 0;
    for (const t of tasks) {
      if (t.columnId !== null && !done.has(t.columnId)) n += t.ord;
      out.push(t);
    }
    sink += n + out.length;
  };
  // The least an order does: one sort of the tasks by a number known beforehand.
  const keyed = tasks.map((t, i) => ({ task: t, score: (i * 7919) % 5003 }));
  const bare_sort = () => {
    sink += [...keyed].sort((a, b) => b.score - a.score).length;
  };

  // The first order after a board read of texts never seen: every score is read from its JSON.
  const cold_start = process.hrtime.bigint();
  sink += prio_order("rice", tasks, done).length;
  const cold = Number(process.hrtime.bigint() - cold_start) / 1000;

  const results = [
    ["focus candidates (mit3)", bare, () => (sink += focus_layout("mit3", tasks, done, today).candidates.length)],
    ["Eisenhower quadrants and tray", bare, () => (sink += matrix_group(tasks, done).lists[0].length)],
    ["GTD lists, context and time filters", bare, () => (sink += gtd_group(tasks, done, { context: "telefone", maxMin: 30 }).next.length)],
    ["prioritisation order (RICE)", bare_sort, () => (sink += prio_order("rice", tasks, done).length)],
  ];
  let ok = true;
  for (const [name, against, fn] of results) {
    const { us, base, ratio } = paired(fn, against);
    console.log(`${name}: ${us.toFixed(1)} µs; its baseline (${against === bare ? "bare pass over 5000 tasks" : "one sort by a precomputed number"}): ${base.toFixed(1)} µs (${ratio.toFixed(2)}×, median of the rounds' ratios; goal within 3×)`);
    if (ratio > 3) ok = false;
  }
  console.log(`prioritisation order, first call on unseen texts (not a goal): ${cold.toFixed(1)} µs`);
  if (sink === 0) console.log("");
  process.exitCode = ok ? 0 : 1;
} finally {
  await server.close();
}
