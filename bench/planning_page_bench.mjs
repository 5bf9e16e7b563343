// Planning views of the projects screen, each against its least possible pass measured in the same
// run: the report snapshot of 5,000 tasks, 20 sprints and 50 key results against one bare pass over
// the tasks; the daily chart of a 30-day sprint of 500 tasks against one pass computing each task's
// done day; the conflict marks of 5,000 tasks with 5,000 dependencies against one pass over the
// dependencies with a map of due days. The page's TypeScript is loaded through the page's own Vite.
//
//   node bench/planning_page_bench.mjs     (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { paired } from "./page_timing.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const { task_blank } = await server.ssrLoadModule("/src/projetos/task.ts");
  const { report_snapshot } = await server.ssrLoadModule("/src/projetos/views/report.ts");
  const { burndown } = await server.ssrLoadModule("/src/projetos/views/sprint.ts");
  const { gantt_conflicts } = await server.ssrLoadModule("/src/projetos/views/gantt.ts");
  const { local_day } = await server.ssrLoadModule("/src/projetos/views/days.ts");
  const { day_add } = await server.ssrLoadModule("/src/kit/days.ts");

  const columns = Array.from({ length: 5 }, (_, i) => ({ id: 100 + i, name: `C${i}`, color: null, wip: null, done: i === 4 }));
  const stamp = (i) => `2026-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}T${String(i % 24).padStart(2, "0")}:15:00.000Z`;
  // Through JSON, as the page receives the lists, so that the texts are the flat strings it holds
  // rather than the joined pieces a template leaves.
  const received = (value) => JSON.parse(JSON.stringify(value));
  const tasks = received(Array.from({ length: 5000 }, (_, i) => ({
    ...task_blank(1, 100 + (i % 5), `t${i}`),
    id: i + 1,
    ord: i + 1,
    due: i % 3 === 0 ? null : `2026-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + ((i * 7) % 28)).padStart(2, "0")}`,
    createdAt: stamp(i),
    doneAt: i % 5 === 4 ? stamp(i + 3) : null,
    points: i % 4 === 0 ? null : i % 13,
    sprintId: i % 20,
    spentMin: i % 90,
    milestone: i % 97 === 0,
    gtdList: i % 7 === 0 ? "inbox" : null,
  })));
  const sprints = received(Array.from({ length: 20 }, (_, i) => ({
    id: i,
    projectId: 1,
    name: `Sprint ${i}`,
    goal: "",
    startDay: day_add("2026-01-05", i * 14),
    endDay: day_add("2026-01-18", i * 14),
    closedAt: i < 19 ? day_add("2026-01-18", i * 14) : null,
    retro: "",
    report: '{"delivered":["a","b"],"done":13,"krs":["k"],"planned":21,"returned":["c"]}',
    outcome: "hit",
  })));
  const objectives = received(Array.from({ length: 10 }, (_, o) => ({
    id: o,
    title: `O${o}`,
    krs: Array.from({ length: 5 }, (_, k) => ({ id: o * 5 + k, objectiveId: o, title: `K${k}`, startValue: 0, target: 100, current: k * 20, unit: "%", confidence: 2 })),
  })));

  const sprint = { id: 7, startDay: "2026-03-01", endDay: "2026-03-30" };
  const sprintTasks = received(Array.from({ length: 500 }, (_, i) => ({
    ...task_blank(1, 104, `s${i}`),
    id: i + 1,
    sprintId: 7,
    points: i % 8,
    doneAt: i % 3 === 0 ? null : `2026-03-${String(1 + (i % 30)).padStart(2, "0")}T${String(i % 24).padStart(2, "0")}:00:00.000Z`,
  })));

  const deps = Array.from({ length: 5000 }, (_, i) => [i + 1, ((i * 31) % 5000) + 1]).filter(([a, b]) => a !== b);
  const starts = tasks.filter((_, i) => i % 2 === 0).map((t) => [t.id, "2026-04-01"]);
  const plan = received({ starts, deps });

  let sink = 0;
  // The least a snapshot does: read each task's column and copy it into a list.
  const bare_tasks = () => {
    const out = [];
    let n = 0;
    for (const t of tasks) {
      n += t.columnId === null ? 0 : t.spentMin;
      out.push(t);
    }
    sink += n + out.length;
  };
  // The least a chart does: the day on which each task was done.
  const done_days = () => {
    let n = 0;
    for (const t of sprintTasks) if (t.doneAt !== null) n += local_day(t.doneAt).length;
    sink += n;
  };
  // The least the marks do: a map of due days and one look at each dependency.
  const bare_deps = () => {
    const due = new Map();
    for (const t of tasks) due.set(t.id, t.due);
    let n = 0;
    for (const [w, o] of deps) if (due.get(o) !== null && due.get(w) !== null) n++;
    sink += n;
  };

  const snapshot = () => {
    sink += report_snapshot({ columns, tasks, sprints, objectives, gtd: true, from: "2026-03-01", to: "2026-03-31", today: "2026-03-31" }).totals.total;
  };
  const chart = () => {
    sink += burndown(sprint, sprintTasks).length;
  };
  const marks = () => {
    sink += gantt_conflicts(tasks, plan).size;
  };

  let ok = true;
  for (const [name, fn, baseName, base] of [
    ["report snapshot (5000 tasks, 20 sprints, 50 key results)", snapshot, "one bare pass over the tasks", bare_tasks],
    ["daily chart (30 days, 500 tasks)", chart, "one pass computing each done day", done_days],
    ["conflict marks (5000 tasks, 5000 dependencies)", marks, "one pass over the dependencies with a map of due days", bare_deps],
  ]) {
    const { us, base: b, ratio } = paired(fn, base);
    console.log(`${name}: ${us.toFixed(1)} µs; ${baseName}: ${b.toFixed(1)} µs (${ratio.toFixed(2)}×, median of the rounds' ratios; goal within 3×)`);
    if (ratio > 3) ok = false;
  }
  if (sink === 0) console.log("");
  process.exitCode = ok ? 0 : 1;
} finally {
  await server.close();
}
