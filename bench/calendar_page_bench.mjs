// Calendar logic of the page on a month of 2,000 time blocks: placing them into days and side-by-side
// lanes, against one sort of the same blocks by start measured in the same run. The page's
// TypeScript is loaded through the page's own Vite.
//
//   node bench/calendar_page_bench.mjs        (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { paired } from "./page_timing.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const { blocks_place, month_days } = await server.ssrLoadModule("/src/calendario/calendar.ts");
  const { task_blank } = await server.ssrLoadModule("/src/projetos/task.ts");

  const days = month_days("2026-03-01");
  const two = (n) => String(n).padStart(2, "0");
  // Spread over the month's working hours, many overlapping, in no particular order (as the back end answers).
  const items = Array.from({ length: 2000 }, (_, i) => {
    const day = days[(i * 17) % days.length];
    const min = 7 * 60 + ((i * 37) % (12 * 4)) * 15;
    const task = { ...task_blank(1, null, `b${i}`), id: i + 1, schedStart: `${day}T${two(Math.floor(min / 60))}:${two(min % 60)}`, schedMin: 15 + ((i * 13) % 8) * 15 };
    return { task, project: "P", column: "", columnColor: null, done: false };
  });

  let sink = 0;
  // The least any placement does: one sort of the blocks by their start.
  const sort = () => {
    const list = items.slice();
    list.sort((a, b) => (a.task.schedStart < b.task.schedStart ? -1 : a.task.schedStart > b.task.schedStart ? 1 : 0));
    sink += list.length;
  };
  const place = () => {
    sink += blocks_place(items, days).size;
  };

  const { us, base, ratio } = paired(place, sort, { batch: 40, warm: 100 });
  console.log(`one sort of 2000 blocks by start: ${base.toFixed(1)} µs`);
  console.log(`place into days and lanes: ${us.toFixed(1)} µs (${ratio.toFixed(2)}× the sort, median of the rounds' ratios; goal within 3×)`);
  if (sink === 0) console.log("");
  process.exitCode = ratio > 3 ? 1 : 0;
} finally {
  await server.close();
}
