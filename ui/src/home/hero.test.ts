import { type Mock, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatAction, ChatContext } from "../chat/actions/parse";
import {
  PARSE_DELAY_MS,
  ai_row,
  ask_key,
  done_line,
  greeting_text,
  open_count,
  parse_scheduler,
  pipeline_open,
  receivable_month,
  today_long,
} from "./hero";

const at = (h: number, m = 0) => new Date(2026, 11, 15, h, m);

describe("the header's texts", () => {
  it.each([
    [at(0), "", "Bom dia"],
    [at(11, 59), "  ", "Bom dia"],
    [at(12), "Ana", "Boa tarde, Ana"],
    [at(17, 59), undefined, "Boa tarde"],
    [at(18), "Ana", "Boa noite, Ana"],
  ])("%s with name %j", (now, name, expected) => expect(greeting_text(now, name)).toBe(expected));

  it("writes today in the long form with a capital", () => {
    expect(today_long(at(9))).toBe("Terça-feira, 15 de dezembro");
  });

  it.each([
    [{}, null],
    [{ "ai.localModel": "llama3" }, "Local · llama3"],
    [{ "ai.mode": "external", "ai.localModel": "llama3", "ai.externalModel": "x", "ai.provider": "groq" }, "Externo · groq"],
    [{ "ai.mode": "local", "ai.externalModel": "x", "ai.provider": "groq" }, null],
    [{ "ai.externalModel": "x" }, "Externo · "],
  ])("AI row of %j", (settings, expected) => expect(ai_row(settings)).toBe(expected));
});

describe("the summary figures", () => {
  const now = at(9);
  it("sums unpaid income due this month", () => {
    const list = [
      { kind: "in", amount: 100000, due: "2026-12-20", paidAt: null },
      { kind: "in", amount: 50000, due: "2026-12-01", paidAt: "2026-12-02" },
      { kind: "in", amount: 7000, due: "2026-11-30", paidAt: null },
      { kind: "out", amount: 9000, due: "2026-12-20", paidAt: null },
      { kind: "in", amount: 300000, due: "2026-12-31" },
    ];
    expect(receivable_month(list, now)).toBe(400000);
    expect(receivable_month("nada", now)).toBe(0);
  });

  it("sums the open deals", () => {
    const list = [
      { stage: "lead", value: 1000 },
      { stage: "ganho", value: 5000 },
      { stage: "perdido", value: 7000 },
      { stage: "proposta", value: 2500 },
    ];
    expect(pipeline_open(list)).toBe(3500);
  });

  it.each([
    [[], 0],
    [Array.from({ length: 60 }, () => ({})), 50],
    [null, 0],
  ])("open tasks %#", (list, n) => expect(open_count(list)).toBe(n));
});

describe("the quick ask", () => {
  it.each([
    ["Enter", false, false, "send"],
    ["Enter", false, true, "confirm"],
    ["Enter", true, true, null],
    ["Escape", false, true, "dismiss"],
    ["Escape", false, false, null],
    ["a", false, true, null],
  ] as const)("%s shift %s proposing %s", (key, shift, proposing, expected) =>
    expect(ask_key(key, shift, proposing)).toBe(expected),
  );

  it("writes the status line", () => {
    expect(done_line("Feito: despesa R$ 110,00.")).toBe('Feito: despesa R$ 110,00. Está em "Feito pelo Chat", com Desfazer.');
  });

  describe("parsing after a pause", () => {
    const board = { columns: [], tasks: [] } as unknown as ChatContext["boards"] extends Map<number, infer B> ? B : never;
    const context: ChatContext = { projects: [], companies: [], today: "2026-12-15", boards: new Map([[1, board]]), call: async () => null };
    const action = { kind: "hours", projectId: 1, minutes: 60, day: "2026-12-15", title: "Site" } as ChatAction;
    let got: unknown[][];
    let parse: Mock<(text: string, context: ChatContext) => Promise<ChatAction[]>>;
    beforeEach(() => {
      vi.useFakeTimers();
      got = [];
      parse = vi.fn(async (_t: string, _c: ChatContext): Promise<ChatAction[]> => [action]);
    });
    afterEach(() => vi.useRealTimers());
    const make = () => parse_scheduler(parse, (a) => got.push(a));

    it("parses 250 ms after the last key, not before, once", async () => {
      const s = make();
      s.update("desp", context, "");
      await vi.advanceTimersByTimeAsync(PARSE_DELAY_MS - 1);
      s.update(" despesa 110 ", context, "");
      await vi.advanceTimersByTimeAsync(PARSE_DELAY_MS - 1);
      expect(parse).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(parse).toHaveBeenCalledTimes(1);
      expect(parse.mock.calls[0][0]).toBe("despesa 110");
      // The board cache goes empty in the copy handed to the parser; the context itself stays.
      expect(parse.mock.calls[0][1]).toEqual({ ...context, boards: new Map() });
      expect(context.boards.size).toBe(1);
      expect(got).toEqual([[action]]);
    });

    it.each([
      ["blank", "   ", context, ""],
      ["dismissed", "despesa 110", context, "despesa 110"],
      ["without context", "despesa 110", null, ""],
    ])("%s text gives no proposals at once", async (_, typed, ctx, dismissed) => {
      const s = make();
      s.update(typed, ctx, dismissed);
      expect(got).toEqual([[]]);
      await vi.advanceTimersByTimeAsync(1000);
      expect(parse).not.toHaveBeenCalled();
    });

    it("a failing parse gives none, a cancelled one is dropped", async () => {
      parse.mockImplementationOnce(async () => {
        throw new Error("x");
      });
      const s = make();
      s.update("a", context, "");
      await vi.advanceTimersByTimeAsync(PARSE_DELAY_MS);
      expect(got).toEqual([[]]);

      let release: (v: ChatAction[]) => void = () => {};
      parse.mockImplementationOnce(() => new Promise((r) => (release = r)));
      s.update("b", context, "");
      await vi.advanceTimersByTimeAsync(PARSE_DELAY_MS);
      s.cancel();
      release([action]);
      await vi.advanceTimersByTimeAsync(0);
      expect(got).toEqual([[]]);
    });
  });
});
