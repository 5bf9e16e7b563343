// Reading one chat order of 200 characters against 200 projects and 5,000 companies, against one
// bare pass that folds the line and tests each company name folded in advance, measured in the
// same run. The page's TypeScript is loaded through the page's own Vite.
//
//   node bench/chat_orders_bench.mjs        (after scripts/bootstrap, which installs ui/node_modules)
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const { createServer } = await import(pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js")).href);
const server = await createServer({ root: ui, configFile: false, logLevel: "error", server: { middlewareMode: true, hmr: false }, appType: "custom" });
try {
  const { chat_actions_parse } = await server.ssrLoadModule("/src/chat/actions/parse.ts");

  const projects = Array.from({ length: 200 }, (_, i) => ({ id: i + 1, scope: "personal", name: `Projeto número ${i}`, archived: false, methods: i === 7 ? ["gtd"] : [] }));
  const companies = Array.from({ length: 5000 }, (_, i) => ({ id: i + 1, scope: "personal", name: `Cliente Ação ${i} Ltda` }));
  const ctx = { projects, companies, today: "2026-01-15", boards: new Map(), call: async () => [] };
  const orders = [
    "lançar despesa de R$ 1.234,56 com almoço de trabalho no restaurante do centro, pago no cartão Nubank, referente à reunião de planejamento com a equipe toda na última semana ontem",
    "tarefa revisar o contrato de prestação de serviços e mandar as observações para o jurídico antes da reunião com o cliente, prioridade alta, sexta 10h #contratos #jurídico ok",
  ].map((t) => t.padEnd(200, " x").slice(0, 200));

  let sink = 0;
  const folded = companies.map((c) => c.name.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase());
  const bare = (line) => {
    const f = line.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
    for (const name of folded) if (f.includes(name)) sink++;
    sink += f.length;
  };

  async function measure(fn) {
    for (let i = 0; i < 50; i++) await fn();
    const rounds = [];
    for (let r = 0; r < 15; r++) {
      const n = 40;
      const start = process.hrtime.bigint();
      for (let i = 0; i < n; i++) await fn();
      rounds.push(Number(process.hrtime.bigint() - start) / 1000 / n);
    }
    rounds.sort((a, b) => a - b);
    return rounds[Math.floor(rounds.length / 2)];
  }

  let ok = true;
  for (const order of orders) {
    const base = await measure(async () => bare(order));
    const us = await measure(async () => {
      sink += (await chat_actions_parse(order, ctx)).length;
    });
    const ratio = us / base;
    console.log(`"${order.slice(0, 30)}…": bare ${base.toFixed(1)} µs, read ${us.toFixed(1)} µs (${ratio.toFixed(2)}×; goal within 3×)`);
    if (ratio > 3) ok = false;
  }
  if (sink === 0) console.log("");
  process.exitCode = ok ? 0 : 1;
} finally {
  await server.close();
}
