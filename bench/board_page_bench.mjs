// Board logic of the projects screen on a board of 5,000 tasks in six columns: grouping by column
// with counts and WIP marks, and the list order, each against one bare pass over the task array
// measured in the same run. The page's TypeScript is loaded through the page's own Vite.
//
//   node bench/board_page_bench.mjs        (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { paired } from "./page_timing.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const { board_group, list_order } = await server.ssrLoadModule("/src/projetos/board.ts");
  const { task_blank } = await server.ssrLoadModule("/src/projetos/task.ts");

  const columns = Array.from({ length: 6 }, (_, i) => ({ id: 100 + i, name: `C${i}`, color: null, wip: i === 2 ? 3 : null, done: i === 5 }));
  // As the back end answers them: every task of the project by ascending `ord`.
  const tasks = Array.from({ length: 5000 }, (_, i) => ({ ...task_blank(1, 100 + ((i * 7) % 6), `t${i}`), id: i + 1, ord: i + 1 }));

  let sink = 0;
  // The least any grouping does: read each task's column and position and copy it into a list.
  const bare = () => {
    const out = [];
    let n = 0;
    for (const t of tasks) {
      n += t.columnId === null ? 0 : t.ord;
      out.push(t);
    }
    sink += n + out.length;
  };
  const group = () => {
    sink += board_group(columns, tasks).length;
  };
  const list = () => {
    sink += list_order(columns, tasks).length;
  };

  let ok = true;
  for (const [name, fn] of [
    ["group by column, counts, WIP marks", group],
    ["list order", list],
  ]) {
    const { us, base, ratio } = paired(fn, bare, { batch: 200, warm: 300 });
    console.log(`${name}: ${us.toFixed(1)} µs; bare pass over 5000 tasks (read and copy each): ${base.toFixed(1)} µs (${ratio.toFixed(2)}×, median of the rounds' ratios; goal within 3×)`);
    if (ratio > 3) ok = false;
  }
  if (sink === 0) console.log("");
  process.exitCode = ok ? 0 : 1;
} finally {
  await server.close();
}
