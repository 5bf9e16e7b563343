import { describe, expect, it } from "vitest";
import {
  WATCH_START,
  type SyncStatus,
  choice_labels,
  column_label,
  day_label,
  device_icon,
  join_ready,
  last_use_text,
  places_text,
  report_text,
  review_position,
  short_date,
  status_read,
  sync_badge,
  watch_dialog,
  watch_polls_fast,
  turn_text,
  watch_step,
} from "./sync_logic";

const NOW = new Date(2026, 2, 10, 15, 0, 0);
const secs = (ms: number) => Math.floor(ms / 1000);

describe("report_text", () => {
  it.each([
    [{ action: "merge", mergedAuto: 1, conflicts: 0 }, "Os dois mexeram: 1 mudança juntada sozinha."],
    [{ action: "merge", mergedAuto: 3, conflicts: 2 }, "Os dois mexeram: 3 mudanças juntadas sozinhas e 2 no mesmo item para você ver."],
    [
      { action: "merge", mergedAuto: 0, conflicts: 1, skipped: ["time_entries: UNIQUE constraint failed"] },
      "Os dois mexeram: 0 mudanças juntadas sozinhas e 1 no mesmo item para você ver. 1 item daqui não coube na junção; está na lista para você ver.",
    ],
    [
      { action: "merge", mergedAuto: 2, conflicts: 2, skipped: ["a", "b"], renumbered: [{ table: "documents", id: 3, from: 2, to: 4 }] },
      "Os dois mexeram: 2 mudanças juntadas sozinhas e 2 no mesmo item para você ver. 2 itens daqui não couberam na junção; estão na lista para você ver. 1 documento daqui ficou com o próximo número livre.",
    ],
    [
      { action: "merge", mergedAuto: 1, conflicts: 0, renumbered: [{}, {}] },
      "Os dois mexeram: 1 mudança juntada sozinha. 2 documentos daqui ficaram com o próximo número livre.",
    ],
    [{ action: "pull", from: "MacBook" }, "Dados atualizados com a versão de MacBook."],
    [{ action: "arriving", from: "" }, "A versão de outro computador ainda está chegando pela pasta. Este pega assim que ela aparecer."],
    [{ action: "push" }, "Gravado na pasta. O outro computador pega ao abrir."],
    [{ action: "nothing" }, "Em dia: nada novo na pasta."],
    [{ action: "" }, "Em dia: nada novo na pasta."],
  ])("%o", (r, text) => expect(report_text(r)).toBe(text));
});

describe("time texts", () => {
  it.each([
    [0, "nunca"],
    [secs(NOW.getTime() - 20_000), "agora"],
    [secs(NOW.getTime() - 30_000), "há 1 min"],
    [secs(NOW.getTime() - 90 * 60_000), "há 2 h"],
    [secs(NOW.getTime() - 3 * 86_400_000), "há 3 dias"],
    [secs(NOW.getTime() + 120_000), "agora"],
  ])("last use of heartbeat %d is %s", (hb, text) => expect(last_use_text(hb, NOW)).toBe(text));

  it.each([
    ["2026-03-10T09:05:00", "hoje, 09:05"],
    ["2026-03-09T23:59:00", "ontem, 23:59"],
    ["2026-02-01T10:00:00", "01/02, 10:00"],
    ["2025-12-31T08:00:00", "31/12/2025, 08:00"],
  ])("day label of %s", (stamp, text) => expect(day_label(stamp, NOW)).toBe(text));

  it.each([
    ["2026-03-05T10:00:00", "05/03"],
    ["", ""],
  ])("short date of %j", (stamp, text) => expect(short_date(stamp)).toBe(text));
});

it.each([
  ["due_date", "Prazo"],
  ["title", "Título"],
  ["follow_up_at", "follow up at"],
  ["constructor", "constructor"],
])("column %s reads %s", (col, label) => expect(column_label(col)).toBe(label));

it.each([
  ["MacBook", "laptop"],
  ["Notebook da sala", "laptop"],
  ["meu LAPTOP", "laptop"],
  ["DESKTOP-01", "monitor"],
])("%s gets the %s icon", (name, icon) => expect(device_icon(name)).toBe(icon));

it.each([
  ["/p", "ABCD-EFGH-IJK", false],
  ["/p", "ABCD-EFGH-IJKL", true],
  ["/p", "abcd efgh ijkl", true],
  ["/p", "ÁBCD-EFGH-IJK", false],
  ["  ", "ABCD-EFGH-IJKL", false],
])("join with folder %j and code %j: %s", (folder, code, ready) => expect(join_ready(folder, code)).toBe(ready));

it.each([
  [0, 3, 0],
  [2, 3, 2],
  [2, 2, 1],
  [5, 1, 0],
])("review kept at %d of %d shows %d", (kept, total, shown) => expect(review_position(kept, total)).toBe(shown));

it("choice labels name this computer, or 'daqui' when both names are the same", () => {
  expect(choice_labels("DESKTOP-01", "MacBook")).toEqual(["Ficar com a do DESKTOP-01", "Ficar com a do MacBook"]);
  expect(choice_labels("PC", "PC")).toEqual(["Ficar com a daqui", "Ficar com a do PC"]);
});

it.each([
  [{ hasTurn: true, released: false }, "com a vez"],
  [{ hasTurn: false, released: true }, "passou a vez"],
  [{ hasTurn: false, released: false }, "sem a vez"],
  [{ hasTurn: false }, "sem a vez"],
])("the turn of %o reads %s", (d, text) => expect(turn_text(d)).toBe(text));

it.each([
  [2, 2, "2 de 2 vagas ocupadas; nenhuma livre"],
  [1, 2, "1 de 2 vagas ocupadas; 1 livre"],
  [1, 3, "1 de 3 vagas ocupadas; 2 livres"],
  [3, 2, "3 de 2 vagas ocupadas; nenhuma livre"],
])("%d computers of %d: %s", (taken, max, text) => expect(places_text(taken, max)).toBe(text));

describe("sync_badge", () => {
  const base = status_read({ enabled: true, devices: [{ id: "a", isMe: true }], max: 2 }) as SyncStatus;
  const conflict = { index: 0, table: "tasks", what: "Tarefa", title: "", diff: [], localDeleted: false, remoteDeleted: false, chosen: "local" };
  it.each<[Partial<SyncStatus>, string, string]>([
    [{ enabled: false, conflicts: [conflict] }, "Desligado", "muted"],
    [{ conflicts: [conflict], lastError: "x" }, "Os dois mexeram · 1 para ver", "amber"],
    [{ lastError: "falhou", arriving: "PC" }, "Com erro", "error"],
    [{ arriving: "PC", behind: true }, "Chegando a versão de PC", "amber"],
    [{ behind: true }, "Versão nova do outro na pasta", "amber"],
    [{}, "Em dia · 1 de 2", "ok"],
  ])("%o", (patch, text, tone) => expect(sync_badge({ ...base, ...patch })).toEqual({ text, tone }));
});

describe("watcher", () => {
  const on = { enabled: true, otherOpen: null, arriving: null };
  it("runs a pass once the other computer closed after the user chose to wait", () => {
    const waiting = { ...WATCH_START, answered: true, waiting: true };
    expect(watch_step({ ...on, otherOpen: "PC" }, waiting)).toEqual({ flags: waiting, pass: false });
    expect(watch_step(on, waiting)).toEqual({ flags: { ...waiting, waiting: false }, pass: true });
  });
  it("remembers a version on its way and runs a pass once it arrived", () => {
    const seen = watch_step({ ...on, arriving: "PC" }, WATCH_START);
    expect(seen).toEqual({ flags: { ...WATCH_START, arrivalSeen: true }, pass: false });
    expect(watch_step(on, seen.flags)).toEqual({ flags: WATCH_START, pass: true });
  });
  it("stays quiet with nothing to wait for", () => {
    expect(watch_step(on, WATCH_START).pass).toBe(false);
    expect(watch_step({ ...on, enabled: false, arriving: "PC" }, WATCH_START).flags.arrivalSeen).toBe(false);
  });
  it.each([
    [on, WATCH_START, false],
    [{ ...on, arriving: "PC" }, WATCH_START, true],
    [{ ...on, enabled: false, arriving: "PC" }, WATCH_START, false],
    [null, { ...WATCH_START, waiting: true }, true],
  ])("fast polling with %o and %o: %s", (s, f, fast) => expect(watch_polls_fast(s, f)).toBe(fast));
  it.each([
    [{ ...on, otherOpen: "PC" }, WATCH_START, "PC ainda está aberto", false],
    [{ ...on, otherOpen: "PC" }, { ...WATCH_START, answered: true }, null, false],
    [{ ...on, otherOpen: "PC" }, { ...WATCH_START, answered: true, waiting: true }, "PC ainda está aberto", true],
    [{ ...on, arriving: "PC" }, { ...WATCH_START, answered: true, waiting: true }, "Chegando a versão de PC", true],
    [{ ...on, arriving: "PC" }, WATCH_START, null, false],
    [{ ...on, enabled: false, otherOpen: "PC" }, WATCH_START, null, false],
  ])("dialog for %o and %o: %s", (s, f, title, waiting) => {
    const d = watch_dialog(s, f);
    expect(d?.title ?? null).toBe(title);
    if (d) expect(d.waiting).toBe(waiting);
  });
});
