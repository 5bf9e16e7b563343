import { describe, expect, it } from "vitest";
import { type KeyPress, combo_of_key, shortcut_for, shortcuts_effective } from "./shortcuts";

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
