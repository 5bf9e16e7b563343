import { describe, expect, it } from "vitest";
import {
  type CaptureOutcome,
  type KeyPress,
  NO_COMBO_MESSAGE,
  type ShortcutId,
  capture_decide,
  combo_caps,
  combo_of_key,
  shortcut_for,
  shortcut_overridden,
  shortcut_restored,
  shortcuts_badge,
  shortcuts_effective,
  shortcuts_stored,
} from "./shortcuts";

const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("combo_of_key", () => {
  it.each([
    ["Ctrl+K", press("k", "KeyK", { ctrlKey: true }), "Ctrl+K"],
    ["Meta counts as Ctrl", press("k", "KeyK", { metaKey: true }), "Ctrl+K"],
    ["modifiers in order", press("L", "KeyL", { shiftKey: true, altKey: true, ctrlKey: true }), "Ctrl+Alt+Shift+L"],
    ["a letter by its position, whatever the layout gives", press("a", "KeyQ", { ctrlKey: true }), "Ctrl+Q"],
    ["a digit of the main row", press("!", "Digit1", { altKey: true, shiftKey: true }), "Alt+Shift+1"],
    ["the keypad's 1 by its value", press("1", "Numpad1", { altKey: true }), "Alt+1"],
    ["a comma stays a comma", press(",", "Comma", { ctrlKey: true }), "Ctrl+,"],
    ["ç is upper-cased", press("ç", "Semicolon", { ctrlKey: true }), "Ctrl+Ç"],
    ["space", press(" ", "Space", { ctrlKey: true }), "Ctrl+Espaço"],
    ["an arrow", press("ArrowUp", "ArrowUp", { altKey: true }), "Alt+↑"],
    ["a longer key name stays", press("PageUp", "PageUp", { ctrlKey: true }), "Ctrl+PageUp"],
    ["a function key alone", press("F7", "F7"), "F7"],
    ["a function key with a modifier", press("F7", "F7", { ctrlKey: true }), "Ctrl+F7"],
    ["Shift alone with a letter", press("A", "KeyA", { shiftKey: true }), null],
    ["a plain letter", press("k", "KeyK"), null],
    ["a modifier pressed alone", press("Control", "ControlLeft", { ctrlKey: true }), null],
  ])("%s", (_n, e, want) => {
    expect(combo_of_key(e)).toBe(want);
  });
});

describe("shortcuts_effective", () => {
  it("without a setting every action has its default", () => {
    const m = shortcuts_effective({});
    expect([m.palette, m.timer, m.lock]).toEqual(["Ctrl+K", "Ctrl+Shift+H", "Ctrl+L"]);
    expect(shortcuts_effective({ shortcuts: {} })).toEqual(m);
  });

  it("a stored value overrides; null counts as absent; an empty text disables", () => {
    const m = shortcuts_effective({ shortcuts: { palette: "Ctrl+Shift+P", chat: null, lock: "", nada: "F1" } });
    expect([m.palette, m.chat, m.lock]).toEqual(["Ctrl+Shift+P", "Ctrl+J", ""]);
    expect(shortcut_for("F1", m)).toBeNull();
  });

  it("two actions with one combination: the first in table order wins", () => {
    const m = shortcuts_effective({ shortcuts: { palette: "Ctrl+J" } });
    expect(shortcut_for("Ctrl+J", m)).toBe("palette");
    expect(shortcut_for("Ctrl+K", m)).toBeNull();
  });
});

describe("capture_decide", () => {
  const none = shortcuts_effective({});
  type Row = [string, ShortcutId, KeyPress, Record<string, unknown>, CaptureOutcome];
  const rows: Row[] = [
    ["Escape cancels, also with modifiers", "palette", press("Escape", "Escape", { ctrlKey: true }), {}, { kind: "cancel" }],
    ["a modifier alone", "palette", press("Control", "ControlLeft", { ctrlKey: true }), {}, { kind: "message", text: NO_COMBO_MESSAGE }],
    ["Shift with a letter", "palette", press("A", "KeyA", { shiftKey: true }), {}, { kind: "message", text: NO_COMBO_MESSAGE }],
    ["a reserved one", "palette", press("c", "KeyC", { ctrlKey: true }), {}, { kind: "message", text: "Ctrl+C é do sistema ou da edição de texto." }],
    ["Alt+F4 is reserved", "palette", press("F4", "F4", { altKey: true }), {}, { kind: "message", text: "Alt+F4 é do sistema ou da edição de texto." }],
    ["another action's", "palette", press("j", "KeyJ", { ctrlKey: true }), {}, { kind: "message", text: 'Ctrl+J já abre "Quorvelle Chat". Troque aquele antes.' }],
    ["a new one is stored", "palette", press("P", "KeyP", { ctrlKey: true, shiftKey: true }), {}, { kind: "store", stored: { palette: "Ctrl+Shift+P" } }],
    ["the default again removes the key", "palette", press("k", "KeyK", { ctrlKey: true }), { palette: "Ctrl+Shift+P" }, { kind: "store", stored: {} }],
    ["a function key alone", "lock", press("F7", "F7"), { palette: "F9" }, { kind: "store", stored: { palette: "F9", lock: "F7" } }],
    ["Ctrl with a function key", "lock", press("F7", "F7", { ctrlKey: true }), {}, { kind: "store", stored: { lock: "Ctrl+F7" } }],
  ];
  it.each(rows)("%s", (_n, action, p, stored, want) => {
    expect(capture_decide(action, p, stored, shortcuts_effective({ shortcuts: stored }))).toEqual(want);
  });

  it("the action's own combination is no conflict", () => {
    expect(capture_decide("chat", press("j", "KeyJ", { ctrlKey: true }), {}, none)).toEqual({ kind: "store", stored: {} });
  });

  it("leaves the stored object alone", () => {
    const stored = { palette: "Ctrl+Shift+P" };
    capture_decide("palette", press("k", "KeyK", { ctrlKey: true }), stored, shortcuts_effective({ shortcuts: stored }));
    expect(stored).toEqual({ palette: "Ctrl+Shift+P" });
  });
});

describe("restoring and the badge", () => {
  it("chat moved, palette on its old key, chat restored: both share Ctrl+J and palette wins", () => {
    let stored: Record<string, unknown> = { chat: "Ctrl+M" };
    const r = capture_decide("palette", press("j", "KeyJ", { ctrlKey: true }), stored, shortcuts_effective({ shortcuts: stored }));
    expect(r.kind).toBe("store");
    if (r.kind === "store") stored = r.stored;
    stored = shortcut_restored(stored, "chat");
    const m = shortcuts_effective({ shortcuts: stored });
    expect([m.palette, m.chat]).toEqual(["Ctrl+J", "Ctrl+J"]);
    expect(shortcut_for("Ctrl+J", m)).toBe("palette");
  });

  it.each([
    [{}, null],
    [{ palette: "F2" }, "1 personalizado"],
    [{ palette: "F2", nada: "F3" }, "2 personalizados"],
  ])("badge of %j is %s", (stored, want) => {
    expect(shortcuts_badge(stored)).toBe(want);
  });

  it.each([
    [{ lock: "F9" }, true],
    [{ lock: "" }, false],
    [{ lock: null }, false],
    [{}, false],
  ])("restore button for %j: %s", (stored, want) => {
    expect(shortcut_overridden(stored, "lock")).toBe(want);
  });

  it("anything but an object reads as empty", () => {
    expect(shortcuts_stored({ shortcuts: "x" })).toEqual({});
    expect(shortcuts_stored({ shortcuts: [1] })).toEqual({});
  });
});

describe("combo_caps", () => {
  it.each([
    ["Ctrl+Shift+L", ["Ctrl", "Shift", "L"]],
    ["Ctrl+,", ["Ctrl", ","]],
    ["F7", ["F7"]],
    ["Ctrl++", ["Ctrl", "+"]],
    ["", []],
  ])("%s", (combo, want) => {
    expect(combo_caps(combo)).toEqual(want);
  });
});
