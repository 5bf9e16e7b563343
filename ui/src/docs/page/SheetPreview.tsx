// The page of a document as a scaled A4 sheet, in a frame that may run nothing.
import { type ReactElement, useEffect, useRef, useState } from "react";

export const SHEET_WIDTH = 794;
export const SHEET_HEIGHT = 1123;
// The frame is taller than one sheet so a long document shows whole before its region scrolls.
const FRAME_HEIGHT = SHEET_HEIGHT * 1.6;

/** The scale of a sheet in a region `width` pixels wide: at most 1; 0.5 while unmeasured. */
export function sheet_scale(width: number | null): number {
  if (width === null || !(width > 0)) return 0.5;
  return Math.min(1, width / SHEET_WIDTH);
}

export function DocSheetPreview({ html, className }: { html: string; className?: string }) {
  const region = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);

  useEffect(() => {
    const el = region.current;
    if (!el) return;
    // The sheet fits the region's content box, inside its padding.
    const measure = () => {
      const style = getComputedStyle(el);
      const inner = el.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
      setWidth(inner > 0 ? inner : null);
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);

  const s = sheet_scale(width);
  return (
    <div ref={region} role="region" aria-label="Prévia da folha" tabIndex={0} className={`overflow-auto ${className ?? ""}`}>
      <div style={{ position: "relative", width: SHEET_WIDTH * s, height: FRAME_HEIGHT * s }}>
        {/* A new frame for each page: a frame's document changed in place is a step of the
            browser's history, and going back would then step the preview instead of leaving. */}
        <iframe
          key={html}
          title="Prévia da folha"
          sandbox=""
          srcDoc={html}
          style={{
            position: "absolute",
            left: 0,
            top: 0,
            width: SHEET_WIDTH,
            height: FRAME_HEIGHT,
            transform: `scale(${s})`,
            transformOrigin: "0 0",
            border: 0,
            background: "#fff",
            boxShadow: "0 10px 30px -12px rgba(20,32,87,.35)",
          }}
        />
      </div>
    </div>
  );
}

/** The preview of a page's HTML, for screens that place it as an element. */
export function doc_sheet_preview(html: string, className?: string): ReactElement {
  return <DocSheetPreview html={html} className={className} />;
}
