import { afterEach, describe, expect, test } from "vitest";
import { focus_later } from "./focus";

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));
const frames = async (n: number) => {
  for (let i = 0; i < n; i++) await frame();
};

afterEach(() => {
  document.body.innerHTML = "";
});

describe("focus_later", () => {
  test("a button still disabled by a pending render gets the focus once it is enabled", async () => {
    document.body.innerHTML = `<button disabled>Copiar</button>`;
    const b = document.querySelector("button")!;
    focus_later(() => b);
    await frames(3);
    expect(document.activeElement).not.toBe(b);
    b.disabled = false;
    await frames(2);
    expect(document.activeElement).toBe(b);
  });

  test("focus taken elsewhere in the meantime is left where it is", async () => {
    document.body.innerHTML = `<button disabled>Copiar</button><input aria-label="Mensagem">`;
    const b = document.querySelector("button")!;
    const input = document.querySelector("input")!;
    focus_later(() => b);
    await frame();
    input.focus();
    b.disabled = false;
    await frames(3);
    expect(document.activeElement).toBe(input);
  });

  test("gives up after its frames when the target never appears", async () => {
    let asked = 0;
    focus_later(() => {
      asked++;
      return null;
    }, 4);
    await frames(8);
    expect(asked).toBe(4);
  });
});
