// The business panel's figures for 12 months over a large ledger: 60,000 transactions of 400
// clients across 24 months, 3,000 overdue incomes, 10,000 opportunities and 30,000 time entries,
// against one bare pass over the same arrays that reads each record's dates and amount, measured
// in the same run. The page's TypeScript is loaded through the page's own Vite.
//
//   node bench/painel_page_bench.mjs        (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { paired } from "./page_timing.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const { panel_compute } = await server.ssrLoadModule("/src/painel/panel.ts");

  const two = (n) => String(n).padStart(2, "0");
  // 24 months ending March 2026; the anchor is its last month.
  const day = (i) => {
    const m = i % 24;
    const year = 2024 + Math.floor((m + 3) / 12);
    return `${year}-${two(((m + 3) % 12) + 1)}-${two((i % 28) + 1)}`;
  };
  const clients = Array.from({ length: 400 }, (_, i) => `Cliente ${i}`);
  const txs = Array.from({ length: 60_000 }, (_, i) => {
    const d = day(i * 7);
    const income = i % 5 !== 0;
    return { kind: income ? "in" : "out", amount: 1000 + (i % 9000), due: d, paidAt: i % 4 === 0 ? null : d, description: clients[i % 400], notes: "" };
  });
  const overdue = Array.from({ length: 3000 }, (_, i) => ({ kind: "in", amount: 500 + i, due: day(i), paidAt: null, description: clients[(i * 3) % 400], notes: "" }));
  const stages = ["identificado", "qualificado", "contato", "conversa", "reuniao", "diagnostico", "proposta", "negociacao", "ganho", "perdido"];
  const opps = Array.from({ length: 10_000 }, (_, i) => ({ stage: stages[i % 10], createdAt: `${day(i)} 10:00:00`, lostReason: i % 10 === 9 ? `Motivo ${i % 7}` : "" }));
  const hours = Array.from({ length: 30_000 }, (_, i) => ({ minutes: 15 + (i % 120), company: i % 3 === 0 ? null : clients[i % 400], runningSince: i % 997 === 0 ? "2026-03-15T09:00:00" : null, day: day(i) }));
  // The page gets its lists parsed from the bridge's JSON; so do these.
  const parsed = (v) => JSON.parse(JSON.stringify(v));
  const input = { choice: { scope: "personal", kind: "ano", anchor: { year: 2026, month: 2 } }, today: "2026-03-15", txs: parsed(txs), overdue: parsed(overdue), opps: parsed(opps), hours: parsed(hours) };

  let sink = 0;
  // The least any computation does: one pass over every array reading each record's dates and amount.
  const bare = () => {
    let n = 0;
    for (const t of input.txs) {
      if (t.due >= "2025-04-01") n += t.amount;
      if (t.paidAt !== null && t.paidAt >= "2025-04-01") n += t.amount;
    }
    for (const t of input.overdue) if (t.due < "2026-03-15") n += t.amount;
    for (const o of input.opps) if (o.createdAt >= "2025-12-15") n += 1;
    for (const h of input.hours) if (h.day >= "2026-03-01" && h.runningSince === null) n += h.minutes;
    sink += n;
  };
  const compute = () => {
    sink += panel_compute(input).clients.length;
  };

  // Under load the machine's speed drifts, so the two take turns in every round.
  const { us, base: base_us, ratio } = paired(compute, bare, { rounds: 31, batch: 5, warm: 10 });
  const base = base_us / 1000;
  const ms = us / 1000;
  console.log(`one bare pass over 60,000 transactions, 3,000 overdue, 10,000 opportunities, 30,000 time entries: ${base.toFixed(2)} ms`);
  console.log(`panel_compute, 12 months: ${ms.toFixed(2)} ms (${ratio.toFixed(2)}× the bare pass, median of 31 rounds; goal within 4×)`);
  if (sink === 0) console.log("");
  process.exitCode = ratio > 4 ? 1 : 0;
} finally {
  await server.close();
}
