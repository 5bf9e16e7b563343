// Page benchmarks of the client report gathering, each beside the baseline it is held to, measured
// in the same run: `cd ui && npm run bench`. Vitest prints how many times slower each figure is.
//   projectReportGather over 20,000 time entries, a board of 5,000 tasks and 500 documents, and
//   statementGather over the entries and documents: each within 3× of one pass over every list it
//   reads (the entries' minutes summed, the finished tasks counted, the installments' amounts summed)
import { bench, describe } from "vitest";
import { SECTIONS_DEFAULT } from "../../ui/src/trabalho/relatorios/document";
import { type Board, type ReportDoc, type TimeEntry, projectReportGather, statementGather } from "../../ui/src/trabalho/relatorios/gather";

const day = (i: number) => `2025-03-${String((i % 28) + 1).padStart(2, "0")}`;
const RANGE = { from: "2025-03-01", to: "2025-03-31" };

// Through JSON as the page receives the lists, so that the texts are the flat strings it holds.
const entries: TimeEntry[] = JSON.parse(JSON.stringify(Array.from({ length: 20_000 }, (_, i) => ({
  projectId: 1 + (i % 4),
  companyId: 1 + (i % 5),
  minutes: 15 + (i % 120),
  billable: i % 3 !== 0,
  rate: i % 7 ? 12000 + (i % 5) * 1000 : null,
  runningSince: i === 19_999 ? "2025-03-28T10:00:00" : null,
  task: i % 9 ? `Tarefa ${i % 40}` : null,
  project: `Projeto ${1 + (i % 4)}`,
  title: `Lançamento ${i % 60}`,
}))));

const board: Board = JSON.parse(JSON.stringify({
  columns: [
    { id: 1, done: false },
    { id: 2, done: false },
    { id: 3, done: true },
  ],
  tasks: Array.from({ length: 5_000 }, (_, i) => ({
    title: `Tarefa ${i}`,
    columnId: 1 + (i % 3),
    due: i % 4 ? day(i) : null,
    ord: i,
    doneAt: i % 3 === 2 && i % 2 ? `${day(i)}T12:00:00Z` : null,
  })),
}));

const docs: ReportDoc[] = JSON.parse(JSON.stringify(Array.from({ length: 500 }, (_, i) => ({
  companyId: 1 + (i % 5),
  status: ["aceita", "assinado", "enviada", "rascunho"][i % 4],
  title: `Proposta ${i}`,
  installments: Array.from({ length: 3 }, (_, n) => ({
    n: n + 1,
    due: `2025-0${2 + n}-10`,
    amount: 100000,
    financeTx: i % 4 < 2 ? i * 3 + n : null,
    paidAt: n === 0 ? "2025-03-12" : null,
  })),
}))));

let sink = 0;

// The baselines' passes, one per list a gathering reads. Written inline as the first bench, the
// pass over the entries measured several times slower than it runs, and statementGather, which
// makes that pass and more, came out faster than it.
function minutes_sum(): number {
  let m = 0;
  for (const e of entries) m += e.minutes;
  return m;
}
function finished_count(): number {
  let n = 0;
  for (const t of board.tasks) if (t.doneAt) n++;
  return n;
}
function amounts_sum(): number {
  let a = 0;
  for (const d of docs) for (const i of d.installments) a += i.amount;
  return a;
}

describe("a project report over 20,000 entries, a board of 5,000 tasks and 500 documents", () => {
  bench("baseline: one pass each over the entries, the tasks and the installments", () => {
    sink += minutes_sum() + finished_count() + amounts_sum();
  });
  bench("projectReportGather", () => {
    sink += projectReportGather(board, entries, docs, { projectId: 1, company: 1, client: "Padaria", range: RANGE, sections: SECTIONS_DEFAULT }).minutes;
  });
});

describe("a monthly statement over 20,000 entries and 500 documents", () => {
  bench("baseline: one pass each over the entries and the installments", () => {
    sink += minutes_sum() + amounts_sum();
  });
  bench("statementGather", () => {
    sink += statementGather(entries, docs, {
      company: 1,
      client: "Padaria",
      range: RANGE,
      pkg: { minutes: 1200, fee: 0 },
      rule: "cobrar",
      sections: SECTIONS_DEFAULT,
    }).minutes;
  });
});
