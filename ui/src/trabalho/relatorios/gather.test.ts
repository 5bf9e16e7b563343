import { describe, expect, test } from "vitest";
import { type ClientReport, SECTIONS_DEFAULT, clientReportHtml, content_empty } from "./document";
import {
  type Board,
  type BoardTask,
  FEE_REFUSED,
  HOURS_REFUSED,
  type ReportDoc,
  type TimeEntry,
  draft_build,
  minutesByGroup,
  month_range,
  month_step,
  package_args,
  package_fields,
  periodRange,
  projectReportGather,
  project_title,
  reportPaymentsGather,
  report_file_name,
  statementGather,
  statement_month_initial,
  statement_title,
} from "./gather";

const MARCH = { from: "2025-03-01", to: "2025-03-31" };

const task = (title: string, over: Partial<BoardTask> = {}): BoardTask => ({ title, columnId: 1, due: null, ord: 0, doneAt: null, ...over });
const entry = (over: Partial<TimeEntry> = {}): TimeEntry => ({
  projectId: 5,
  companyId: 7,
  minutes: 60,
  billable: true,
  rate: null,
  runningSince: null,
  task: null,
  project: "Site",
  title: "trabalho",
  ...over,
});
const project_input = { projectId: 5, company: 7, client: "Padaria Sol", range: MARCH, sections: SECTIONS_DEFAULT };

describe("periodRange and the statement month", () => {
  const now = new Date(2025, 2, 20, 15, 0);
  test.each([
    ["mes", "2025-03-01", "2025-03-20"],
    ["anterior", "2025-02-01", "2025-02-28"],
    ["quinze", "2025-03-06", "2025-03-20"],
    ["tudo", "2000-01-01", "2025-03-20"],
  ] as const)("%s", (key, from, to) => expect(periodRange(key, now)).toEqual({ from, to }));

  test("last month from January is December of the year before", () => {
    expect(periodRange("anterior", new Date(2025, 0, 3))).toEqual({ from: "2024-12-01", to: "2024-12-31" });
  });

  test.each([
    [new Date(2025, 2, 5), { year: 2025, month: 1 }],
    [new Date(2025, 2, 9, 23, 59), { year: 2025, month: 1 }],
    [new Date(2025, 2, 10), { year: 2025, month: 2 }],
    [new Date(2025, 0, 5), { year: 2024, month: 11 }],
  ])("the statement month on %s", (now, want) => expect(statement_month_initial(now)).toEqual(want));

  test("the month steps across years both ways", () => {
    expect(month_step({ year: 2025, month: 0 }, -1)).toEqual({ year: 2024, month: 11 });
    expect(month_step({ year: 2024, month: 11 }, 1)).toEqual({ year: 2025, month: 0 });
    expect(month_range({ year: 2024, month: 1 })).toEqual({ from: "2024-02-01", to: "2024-02-29" });
  });
});

describe("minutesByGroup", () => {
  test("largest first, ties in first-seen order, more than six groups fold into Outras", () => {
    const of = (names: [string, number][]) => names.map(([task, minutes]) => entry({ task, minutes }));
    expect(minutesByGroup(of([["b", 30], ["a", 30], ["c", 90], ["b", 30]]), (e) => e.task ?? "")).toEqual([
      { name: "c", minutes: 90 },
      { name: "b", minutes: 60 },
      { name: "a", minutes: 30 },
    ]);
    const eight = of([["t1", 80], ["t2", 70], ["t3", 60], ["t4", 50], ["t5", 40], ["t6", 30], ["t7", 20], ["t8", 10]]);
    expect(minutesByGroup(eight, (e) => e.task ?? "")).toEqual([
      { name: "t1", minutes: 80 },
      { name: "t2", minutes: 70 },
      { name: "t3", minutes: 60 },
      { name: "t4", minutes: 50 },
      { name: "t5", minutes: 40 },
      { name: "Outras (3)", minutes: 60 },
    ]);
    expect(minutesByGroup(eight.slice(0, 6), (e) => e.task ?? "")).toHaveLength(6);
  });
});

describe("projectReportGather", () => {
  test("a project without tasks has no progress and no progress card", () => {
    const c = projectReportGather({ columns: [], tasks: [] }, [], [], project_input);
    expect(c.progress).toBeNull();
    expect(c.total).toBe(0);
    const html = clientReportHtml({ ...draft(), data: c }, {});
    expect(html).not.toContain("Andamento");
  });

  test("done by doneAt or by column; only doneAt in the period counts as Feito", () => {
    const board: Board = {
      columns: [
        { id: 1, done: false },
        { id: 2, done: true },
      ],
      tasks: [
        task("na coluna feita, sem data", { columnId: 2 }),
        task("feita antes", { doneAt: "2025-02-27T10:00:00Z" }),
        task("feita depois", { doneAt: "2025-03-30T09:00:00Z" }),
        task("feita antes no mês", { doneAt: "2025-03-02T18:00:00Z" }),
        task("aberta"),
      ],
    };
    const c = projectReportGather(board, [], [], project_input);
    expect(c.progress).toBe(4 / 5);
    expect(c.total).toBe(5);
    expect(c.done).toEqual(["feita antes no mês", "feita depois"]);
    expect(c.doneCount).toBe(2);
    expect(c.next).toEqual([{ title: "aberta", due: null }]);
    const open = projectReportGather({ columns: board.columns, tasks: [task("a"), task("b")] }, [], [], project_input);
    expect(open.progress).toBe(0);
  });

  test("the period holds its first and last day whole; Feito keeps equal stamps in board order", () => {
    const stamps = [
      ["2025-04-01T00:00:00Z", false],
      ["2025-03-31T23:59:59Z", true],
      ["2025-02-28T23:59:59Z", false],
      ["2025-03-31", true],
      ["2025-03-01T00:00:00Z", true],
      ["2025-03-31T23:59:59Z", true],
      ["2025-03-31\uffff", true],
      ["2025-03-31\uffff0", false],
      ["2025-03-32", false],
    ] as const;
    const tasks = stamps.map(([doneAt], i) => task(`t${i}`, { doneAt }));
    const c = projectReportGather({ columns: [], tasks }, [], [], project_input);
    expect(c.done).toEqual(["t4", "t3", "t1", "t5", "t6"]);
    expect(c.doneCount).toBe(stamps.filter(([, kept]) => kept).length);
  });

  test("seven open tasks give six next steps by due day, undated ones last, then by position", () => {
    const tasks = [
      task("sem data 2", { ord: 2 }),
      task("abril", { due: "2025-04-10" }),
      task("sem data 1", { ord: 1 }),
      task("março", { due: "2025-03-28" }),
      task("maio b", { due: "2025-05-01", ord: 9 }),
      task("maio a", { due: "2025-05-01", ord: 3 }),
      task("junho", { due: "2025-06-01" }),
    ];
    const c = projectReportGather({ columns: [{ id: 1, done: false }], tasks }, [], [], project_input);
    expect(c.next.map((n) => n.title)).toEqual(["março", "abril", "maio a", "maio b", "junho", "sem data 1"]);
  });

  test("hours of the project only, a running timer left out, grouped by task or title, valued when billable", () => {
    const entries = [
      entry({ task: "Layout", minutes: 90, rate: 10000 }),
      entry({ task: null, title: "reunião", minutes: 30, rate: 10000, billable: false }),
      entry({ task: "Layout", minutes: 1, rate: 10001 }),
      entry({ task: "Layout", minutes: 0, runningSince: "2025-03-05T10:00:00" }),
      entry({ projectId: 6, task: "Outro projeto", minutes: 500 }),
    ];
    const c = projectReportGather({ columns: [], tasks: [] }, entries, [], project_input);
    expect(c.minutes).toBe(121);
    expect(c.byStep).toEqual([
      { name: "Layout", minutes: 91 },
      { name: "reunião", minutes: 30 },
    ]);
    // 90 min at R$ 100,00/h, plus 1 min at 100,01/h rounded on its own.
    expect(c.value).toBe(15000 + 167);
    expect([c.pkg, c.excess, c.excessValue, c.rule, c.contact, c.client]).toEqual([null, 0, 0, "cobrar", "", "Padaria Sol"]);
  });
});

describe("reportPaymentsGather", () => {
  const inst = (n: number, due: string, paidAt: string | null, financeTx: number | null = 10 + n) => ({ n, due, amount: 1000 * n, financeTx, paidAt });
  const docs: ReportDoc[] = [
    {
      companyId: 7,
      status: "aceita",
      title: "Site",
      installments: [
        inst(1, "2025-02-10", "2025-02-12"), // due and paid before: out
        inst(2, "2025-02-20", "2025-03-04"), // paid in the period, due earlier: in
        inst(3, "2025-02-25", null), // unpaid, due before: in
        inst(4, "2025-04-10", null), // due after, unpaid: out
        inst(5, "2025-03-15", null, null), // no transaction yet: out
      ],
    },
    { companyId: 7, status: "assinado", title: "Contrato", installments: [inst(1, "2025-03-01", null)] },
    { companyId: 7, status: "enviada", title: "Proposta", installments: [inst(1, "2025-03-10", null)] },
    { companyId: 8, status: "aceita", title: "De outro", installments: [inst(1, "2025-03-10", null)] },
  ];
  test("which installments concern the period, by due day", () => {
    expect(reportPaymentsGather(docs, 7, MARCH)).toEqual([
      { label: "Site · parcela 2/5", amount: 2000, due: "2025-02-20", paidAt: "2025-03-04" },
      { label: "Site · parcela 3/5", amount: 3000, due: "2025-02-25", paidAt: null },
      { label: "Contrato · parcela 1/1", amount: 1000, due: "2025-03-01", paidAt: null },
    ]);
    expect(reportPaymentsGather(docs, null, MARCH)).toEqual([]);
  });
});

describe("statementGather", () => {
  const pkg = { minutes: 1200, fee: 200000 };
  test.each([
    ["23h30 against 20h: 3h30 beyond", [entry({ minutes: 1410, rate: 12000 })], 1410, 210, 42000],
    ["18h against 20h: nothing beyond", [entry({ minutes: 1080, rate: 12000 })], 1080, 0, 0],
    [
      "the average rate leaves unrated entries out",
      [entry({ minutes: 1200, rate: 10000 }), entry({ minutes: 60, rate: 0 }), entry({ minutes: 60, rate: 16000, billable: false })],
      1320,
      120,
      Math.round((120 * ((10000 * 1200 + 16000 * 60) / 1260)) / 60),
    ],
  ])("%s", (_name, entries, minutes, excess, excessValue) => {
    const c = statementGather(entries, [], { company: 7, client: "Padaria Sol", range: MARCH, pkg, rule: "descontar", sections: SECTIONS_DEFAULT });
    expect([c.minutes, c.excess, c.excessValue]).toEqual([minutes, excess, excessValue]);
    expect(c.pkg).toEqual(pkg);
    expect([c.progress, c.total, c.doneCount, c.done, c.next, c.rule]).toEqual([null, 0, 0, [], [], "descontar"]);
  });

  test("only the company's stopped entries, grouped by project; no package, no excess", () => {
    const entries = [
      entry({ project: "Site", minutes: 100 }),
      entry({ project: null, title: "avulso", minutes: 50 }),
      entry({ companyId: 8, minutes: 999 }),
      entry({ minutes: 0, runningSince: "2025-03-03T09:00:00" }),
    ];
    const c = statementGather(entries, [], { company: 7, client: "Padaria Sol", range: MARCH, pkg: null, rule: "cobrar", sections: SECTIONS_DEFAULT });
    expect(c.byStep).toEqual([
      { name: "Site", minutes: 100 },
      { name: "avulso", minutes: 50 },
    ]);
    expect([c.minutes, c.excess, c.pkg]).toEqual([150, 0, null]);
  });
});

function draft(over: Partial<ClientReport> = {}): ClientReport {
  return {
    id: 4,
    scope: "personal",
    kind: "projeto",
    number: 2,
    projectId: 5,
    companyId: null,
    title: "t",
    periodFrom: "2025-03-01",
    periodTo: "2025-03-31",
    note: "",
    data: content_empty(),
    sentAt: null,
    channel: "",
    ...over,
  };
}

describe("the draft", () => {
  const base = { scope: "personal", title: "x", range: MARCH, note: "n", contact: "Ana", content: content_empty() };
  test.each<[string, ClientReport | null, Parameters<typeof draft_build>[1], [number | null, number]]>([
    ["nothing before", null, { ...base, kind: "projeto", projectId: 5, companyId: null }, [null, 0]],
    ["same project keeps id and number", draft(), { ...base, kind: "projeto", projectId: 5, companyId: 7 }, [4, 2]],
    ["another project starts anew", draft(), { ...base, kind: "projeto", projectId: 6, companyId: null }, [null, 0]],
    ["a statement does not keep a project report", draft(), { ...base, kind: "extrato", projectId: null, companyId: 7 }, [null, 0]],
    ["same company and month", draft({ kind: "extrato", projectId: null, companyId: 7 }), { ...base, kind: "extrato", projectId: null, companyId: 7 }, [4, 2]],
    ["same company, another month", draft({ kind: "extrato", companyId: 7, periodFrom: "2025-02-01" }), { ...base, kind: "extrato", projectId: null, companyId: 7 }, [null, 0]],
    ["a sent report is never kept", draft({ sentAt: "2025-04-01" }), { ...base, kind: "projeto", projectId: 5, companyId: null }, [null, 0]],
  ])("%s", (_name, previous, input, [id, number]) => {
    const d = draft_build(previous, input);
    expect([d.id, d.number]).toEqual([id, number]);
    expect([d.sentAt, d.channel, d.note, d.data.contact, d.periodFrom, d.periodTo]).toEqual([null, "", "n", "Ana", "2025-03-01", "2025-03-31"]);
    if (input.kind === "extrato") expect(d.projectId).toBeNull();
  });

  test("titles", () => {
    expect(project_title("Site novo", "mes", MARCH)).toBe("Site novo · março de 2025");
    expect(project_title("Site novo", "quinze", { from: "2025-03-06", to: "2025-03-20" })).toBe("Site novo · 06/03/2025 a 20/03/2025");
    expect(project_title("Site novo", "tudo", { from: "2000-01-01", to: "2025-03-20" })).toBe("Site novo · desde o início até 20/03/2025");
    expect(statement_title("Padaria Sol", MARCH)).toBe("Padaria Sol · extrato de março de 2025");
  });

  test.each([
    ["Site/novo: <fase 1>", "Site-novo- -fase 1-.html"],
    ['a\\b*c?"d|e', "a-b-c-d-e.html"],
    ["//::<<>>", "-.html"],
    ["x".repeat(100), `${"x".repeat(80)}.html`],
  ])("the file name of %s", (title, want) => expect(report_file_name(title)).toBe(want));
});

describe("the package editor's fields", () => {
  test.each<[string, string, boolean, ReturnType<typeof package_args>]>([
    ["20", "", false, { minutes: 1200, fee: 0 }],
    ["1,5", "2.000,00", false, { minutes: 90, fee: 200000 }],
    ["20h por mês", "R$ 150", false, { minutes: 1200, fee: 15000 }],
    ["0,01", "", false, { minutes: 1, fee: 0 }],
    ["745", "", false, { minutes: 44700, fee: 0 }],
    ["0", "", false, { error: HOURS_REFUSED }],
    ["", "", false, { error: HOURS_REFUSED }],
    ["-3", "", false, { error: HOURS_REFUSED }],
    ["20", "abc", false, { error: FEE_REFUSED }],
    ["", "", true, { minutes: null, fee: 0 }],
    ["", "abc", true, { error: FEE_REFUSED }],
  ])("hours %j, fee %j, removing %s", (hours, fee, removing, want) => expect(package_args(hours, fee, removing)).toEqual(want));

  test("filled from a package", () => {
    expect(package_fields({ companyId: 1, name: "x", minutes: 90, fee: 0 })).toEqual({ hours: "1,5", fee: "" });
    expect(package_fields({ companyId: 1, name: "x", minutes: 1200, fee: 200000 })).toEqual({ hours: "20", fee: "2.000,00" });
    expect(package_fields(null)).toEqual({ hours: "", fee: "" });
  });
});
