import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { PRINT_DELAY_MS, PRINT_REMOVE_MS } from "../../kit/print";
import { doc_print } from "./print";
import { doc_sheet_preview, sheet_scale } from "./SheetPreview";

afterEach(cleanup);

describe("sheet_scale", () => {
  test.each([
    [null, 0.5],
    [0, 0.5],
    [397, 0.5],
    [794, 1],
    [1200, 1],
  ])("a region %s pixels wide", (width, want) => expect(sheet_scale(width)).toBe(want));
});

describe("doc_sheet_preview", () => {
  test("a focusable region and a frame that may run nothing", () => {
    render(doc_sheet_preview("<!doctype html><p>Oi</p>"));
    const region = screen.getByRole("region", { name: "Prévia da folha" });
    expect(region.tabIndex).toBe(0);
    const frame = screen.getByTitle("Prévia da folha") as HTMLIFrameElement;
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.getAttribute("srcdoc")).toBe("<!doctype html><p>Oi</p>");
    expect(frame.style.width).toBe("794px");
    expect(frame.style.transformOrigin).toBe("0 0");
    // jsdom measures nothing, so the sheet keeps its unmeasured scale.
    expect(frame.style.transform).toBe("scale(0.5)");
    expect((frame.parentElement as HTMLElement).style.width).toBe("397px");
  });
});

describe("doc_print", () => {
  test("writes the page into a hidden frame, prints after 250 ms and removes it 1000 ms later", () => {
    vi.useFakeTimers();
    try {
      expect([PRINT_DELAY_MS, PRINT_REMOVE_MS]).toEqual([250, 1000]);
      doc_print("<!doctype html><html><body><p>Folha</p></body></html>");
      const frame = document.body.querySelector("iframe") as HTMLIFrameElement;
      expect(frame.getAttribute("aria-hidden")).toBe("true");
      expect(frame.style.position).toBe("fixed");
      expect([frame.style.width, frame.style.height, frame.style.right, frame.style.bottom]).toEqual(["0px", "0px", "0px", "0px"]);
      expect(frame.contentDocument?.body.textContent).toBe("Folha");
      vi.spyOn(frame.contentWindow as Window, "focus").mockImplementation(() => {});
      const print = vi.spyOn(frame.contentWindow as Window, "print").mockImplementation(() => {});
      vi.advanceTimersByTime(249);
      expect(print).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(print).toHaveBeenCalledTimes(1);
      vi.advanceTimersByTime(999);
      expect(frame.isConnected).toBe(true);
      vi.advanceTimersByTime(1);
      expect(frame.isConnected).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
