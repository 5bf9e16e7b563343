import { describe, expect, it } from "vitest";
import {
  type BackupVersion,
  type CloudStatus,
  type Meta,
  cloudChanges,
  cloud_badge,
  cloud_set_args,
  key_confirmed,
  key_print_html,
  password_line,
  passwordStrength,
  peek_copy_text,
  peek_empty_text,
  peek_start,
  period_rows,
  restored_from_text,
  verified_text,
  version_title,
  version_writer,
  writers_read,
} from "./cloud_logic";

const NOW = new Date(2026, 2, 10, 15, 0, 0);

/** A local stamp `h` hours before NOW. */
function ago(h: number): string {
  const d = new Date(NOW.getTime() - h * 3_600_000);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

const STATUS: CloudStatus = {
  configured: true,
  keyHere: true,
  enabled: true,
  folder: "/home/u/Dropbox/Quorvelle",
  folderOk: true,
  everyHours: 4,
  onClose: true,
  passwordAt: "2026-03-05T10:00:00",
  lastAt: ago(1),
  lastFile: "",
  lastError: "",
  device: "mesa",
  peekAt: "",
};

describe("cloud_badge", () => {
  it.each([
    ["not configured", { configured: false, enabled: false }, "Desligado", "muted"],
    ["configured and off", { enabled: false }, "Configurado · desligado", "muted"],
    ["on with an error", { lastError: "pasta sumiu" }, "Com erro", "error"],
    ["on and never written", { lastAt: "" }, "Atrasado · último nunca", "error"],
    ["on, 8 h 1 min with every 4 h", { lastAt: ago(8 + 1 / 60) }, "Atrasado · último há 8 h", "error"],
    ["on, 7 h 59 min with every 4 h", { lastAt: ago(8 - 1 / 60) }, "Ligado · último há 8 h", "ok"],
    ["on and just written", { lastAt: ago(0) }, "Ligado · último agora", "ok"],
  ])("%s", (_, change, text, tone) => {
    expect(cloud_badge({ ...STATUS, ...change }, NOW)).toEqual({ text, tone });
  });
});

describe("cloud_set_args", () => {
  it.each([
    ["the frequency", { everyHours: 24 }, { enabled: true, everyHours: 24, onClose: true, folder: null }],
    ["the on-close box", { onClose: false }, { enabled: true, everyHours: 4, onClose: false, folder: null }],
    ["turning off", { enabled: false }, { enabled: false, everyHours: 4, onClose: true, folder: null }],
    ["the folder", { folder: "/nova" }, { enabled: true, everyHours: 4, onClose: true, folder: "/nova" }],
  ])("changes only %s", (_, change, args) => {
    expect(cloud_set_args(STATUS, change)).toEqual(args);
  });
});

const meta = (m: Partial<Meta> = {}): Meta => ({
  at: ago(1),
  device: "mesa",
  projects: 3,
  openTasks: 5,
  doneTasks: 4,
  companies: 7,
  documents: 2,
  transactions: 10,
  hoursMin: 600,
  ...m,
});

describe("cloudChanges", () => {
  it.each([
    ["no previous version", meta(), null, "primeira versão"],
    ["the same counts", meta(), meta(), "sem mudanças grandes"],
    [
      "one more project, one fewer company, two tasks done and 90 minutes",
      meta({ projects: 4, companies: 6, openTasks: 3, doneTasks: 6, hoursMin: 690 }),
      meta(),
      "+1 projeto, -1 cliente no CRM, 2 tarefas concluídas, 1h30 em Horas",
    ],
    ["two new open tasks", meta({ openTasks: 7 }), meta(), "+2 tarefas"],
    ["one done and one new", meta({ doneTasks: 5, openTasks: 5 }), meta(), "1 tarefa concluída, +1 tarefa"],
    ["plurals and signs", meta({ projects: 1, companies: 9, documents: 3, transactions: 8 }), meta(), "-2 projetos, +2 clientes no CRM, +1 documento, -2 lançamentos"],
    ["falls in tasks and hours are not told", meta({ openTasks: 1, doneTasks: 2, hoursMin: 10 }), meta(), "sem mudanças grandes"],
    ["minutes under an hour", meta({ hoursMin: 605 }), meta(), "0h05 em Horas"],
    ["missing counts read as 0", meta({ projects: 2 }), { at: "", device: "" }, "+2 projetos, +7 clientes no CRM, +2 documentos, +10 lançamentos, 4 tarefas concluídas, +9 tarefas, 10h00 em Horas"],
  ])("%s", (_, now, prev, text) => {
    expect(cloudChanges(now, prev)).toBe(text);
  });
});

describe("period_rows", () => {
  const v = (file: string, hours: number | null, own = true): BackupVersion => ({
    file,
    bytes: 1024,
    ownSet: own,
    meta: hours === null ? null : meta({ at: ago(hours), projects: hours }),
  });
  const list = [v("a", 1), v("x", 2, false), v("b", 47.9), v("n", null), v("c", 49), v("d", 720), v("e", 721), v("f", 5000), v("g", 20000)];
  it.each([
    ["h48", ["a", "b"]],
    ["d30", ["c", "d"]],
    ["m6", ["e"]],
    ["y2", ["f"]],
  ] as const)("%s holds the own versions of its age", (period, files) => {
    expect(period_rows(list, period, NOW).map((r) => r.version.file)).toEqual(files);
  });
  it("each row's previous is the next own version, even in another period", () => {
    const rows = period_rows(list, "h48", NOW);
    expect(rows.map((r) => r.previous?.projects)).toEqual([47.9, 49]);
    expect(period_rows(list, "y2", NOW)[0].previous?.projects).toBe(20000);
    expect(period_rows([v("z", 1)], "h48", NOW)[0].previous).toBeNull();
  });
});

describe("texts of the card", () => {
  it("the password line with and without a date", () => {
    expect(password_line("2026-03-05T10:00:00")).toBe("Definida em 05/03 · chave de recuperação salva");
    expect(password_line("")).toBe("Definida · chave de recuperação salva");
  });
  it("a version's title names this computer", () => {
    expect(version_title(meta({ at: "2026-03-10T09:05:00" }), "mesa", NOW)).toBe("Hoje, 09:05 · este computador");
    expect(version_title(meta({ at: "2026-03-09T23:10:00", device: "notebook" }), "mesa", NOW)).toBe("Ontem, 23:10 · notebook");
  });
  it("a version names its writer by the name the two-computer card shows, through its device id", () => {
    const writers = writers_read({
      me: "aaaaaaaaaaaa",
      devices: [
        { id: "aaaaaaaaaaaa", name: "Mesa da sala" },
        { id: "bbbbbbbbbbbb", name: "Desktop do estúdio" },
        { id: "", name: "sem id" },
        { name: "sem id" },
      ],
    });
    expect(writers.names).toEqual({ aaaaaaaaaaaa: "Mesa da sala", bbbbbbbbbbbb: "Desktop do estúdio" });
    const cases: Array<[string, Partial<Meta>, string]> = [
      ["the other computer, renamed since it wrote", { device: "vm", deviceId: "bbbbbbbbbbbb" }, "Desktop do estúdio"],
      ["this computer by its id", { device: "vm", deviceId: "aaaaaaaaaaaa" }, "este computador"],
      ["a computer no longer listed", { device: "velho", deviceId: "cccccccccccc" }, "velho"],
      ["written before sync, by this computer's system name", { device: "mesa" }, "este computador"],
      ["a listed id wins over a system name like this computer's", { device: "mesa", deviceId: "bbbbbbbbbbbb" }, "Desktop do estúdio"],
    ];
    for (const [why, m, who] of cases) expect(version_writer(meta(m), "mesa", writers), why).toBe(who);
    expect(version_title(meta({ at: "2026-03-10T09:05:00", device: "vm", deviceId: "bbbbbbbbbbbb" }), "mesa", NOW, writers)).toBe(
      "Hoje, 09:05 · Desktop do estúdio",
    );
    expect(writers_read(null)).toEqual({ me: "", names: {} });
  });
  it("the verified message has the date in lower case", () => {
    expect(verified_text("2026-03-10T09:05:00", NOW)).toBe(
      "Conferido: a versão de hoje, 09:05 abre com a sua chave, o banco está íntegro e as contagens batem.",
    );
  });
});

describe("restored_from_text", () => {
  const done = "Dados restaurados e backup na nuvem ligado nesta pasta. O estado anterior foi guardado como backup local (b.db).";
  it.each([
    [
      false,
      false,
      `${done} A pasta das notas não vem no backup: em Conhecimento, escolha onde as notas estão antes de abri-las. O bloqueio do app fica desligado neste computador até você ligá-lo em Segurança.`,
    ],
    [true, true, `${done} A pasta das notas não vem no backup: Conhecimento segue com a pasta deste computador.`],
  ])("notes folder here %s, lock on %s", (notesFolder, lockOn, text) => {
    expect(restored_from_text("b.db", { notesFolder, lockOn })).toBe(text);
  });
});

describe("passwordStrength", () => {
  it.each([
    ["abcdefghi", 0, "pelo menos 10 caracteres"],
    ["abcdefghij", 1, "fraca: misture letras, números ou use uma frase"],
    ["ABCDEFGHIJKL", 1, "fraca: misture letras, números ou use uma frase"],
    ["abcdefghi1", 2, "boa; uma frase longa é ainda melhor"],
    ["abcdefghiJ1x", 3, "forte"],
    ["abcdefghijJ1", 3, "forte"],
    ["abcdefghij1", 2, "boa; uma frase longa é ainda melhor"],
    ["aaaaaaaaaaaaaaaa", 3, "forte"],
    ["aaaaaaaaaaaaaaa", 1, "fraca: misture letras, números ou use uma frase"],
  ])("%s", (pw, level, text) => {
    expect(passwordStrength(pw)).toEqual({ level, text });
  });
});

describe("key_confirmed", () => {
  const KEY = "AB12-CD34-EF56-GH78-IJ90-KL12-MN34-OP56";
  it.each([
    ["both groups in capitals, box ticked", "CD34", "MN34", true, true],
    ["lower case with blanks around", "  cd34 ", " mn34", true, true],
    ["box not ticked", "CD34", "MN34", false, false],
    ["groups swapped", "MN34", "CD34", true, false],
    ["a group empty", "", "MN34", true, false],
    ["a blank inside", "CD 34", "MN34", true, false],
  ])("%s", (_, second, seventh, kept, ok) => {
    expect(key_confirmed(KEY, second, seventh, kept)).toBe(ok);
  });
  it("the printed page carries the key, the headline and the day", () => {
    const html = key_print_html(KEY, NOW);
    expect(html).toContain("<title>Chave de recuperação do Quorvelle</title>");
    expect(html).toContain("Chave de recuperação · backup do Quorvelle");
    expect(html).toContain(KEY);
    expect(html).toContain("Criada em 10/03/2026.");
  });
});

describe("the browsing panel", () => {
  const c = (kind: string, deleted = 0, changed = 0) => ({ kind, total: 5, deleted, changed });
  it.each([
    ["nothing deleted or changed", [c("projects"), c("tasks"), c("companies")], { kind: "tasks", filter: "all" }],
    ["only changed companies", [c("projects"), c("tasks"), c("companies", 0, 1)], { kind: "companies", filter: "changed" }],
    ["a deletion wins over an earlier change", [c("projects", 0, 2), c("tasks"), c("transactions", 1)], { kind: "transactions", filter: "deleted" }],
    ["the first in catalogue order", [c("documents", 1), c("projects", 3)], { kind: "projects", filter: "deleted" }],
  ])("starts on %s", (_, tabs, start) => {
    expect(peek_start(tabs)).toEqual(start);
  });
  it.each([
    [{ title: "T", sub: "S", body: "B" }, "T\n\nS\n\nB"],
    [{ title: "T", sub: "", body: "linha 1\nlinha 2" }, "T\n\nlinha 1\nlinha 2"],
    [{ title: "T", sub: "", body: "" }, "T"],
  ])("copies %j", (item, text) => {
    expect(peek_copy_text(item)).toBe(text);
  });
  it.each([
    ["all", "", "Nada aqui nesta versão."],
    ["deleted", "", "Nada apagado desde esta versão."],
    ["changed", "  ", "Nada mudou desde esta versão."],
    ["deleted", "ana", "Nada com essa busca."],
  ] as const)("an empty %s list with search %j", (filter, q, text) => {
    expect(peek_empty_text(filter, q)).toBe(text);
  });
});
