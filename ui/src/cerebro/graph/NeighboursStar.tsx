import { useMemo } from "react";
import { type NoteGraph, top_folders } from "../notes_logic";
import { STAR_CENTRE_FONT, STAR_FONT, STAR_H, STAR_W, type TextWidth, star_layout, width_estimate } from "./view";

/** Text widths as the page's font draws them; the estimate where no canvas can measure. */
function page_text_width(): TextWidth {
  const ctx = typeof document === "undefined" ? null : document.createElement("canvas").getContext?.("2d");
  if (!ctx) return width_estimate;
  const family = getComputedStyle(document.body).fontFamily || "sans-serif";
  return (text, size, bold) => {
    ctx.font = `${bold ? 600 : 400} ${size}px ${family}`;
    return ctx.measureText(text).width;
  };
}

/** "Vizinhas no grafo": the open note among the notes it is linked with. */
export function NeighboursStar({ graph, path, onOpen }: { graph: NoteGraph | null; path: string; onOpen: (path: string) => void }) {
  const folders = useMemo(() => (graph ? top_folders(graph) : []), [graph]);
  const width = useMemo(page_text_width, []);
  const star = useMemo(() => (graph ? star_layout(graph, path, folders, width) : null), [graph, path, folders, width]);
  return (
    <section aria-label="Vizinhas no grafo">
      <h2 className="text-[12px] font-semibold tracking-wide text-faint uppercase">Vizinhas no grafo</h2>
      {star === null ? null : star.kind === "absent" ? (
        <p className="mt-2 text-[13px] text-muted">Esta nota ainda não está no grafo.</p>
      ) : star.kind === "alone" ? (
        <p className="mt-2 text-[13px] text-muted">Nenhuma ligação ainda. Use [[ para ligar outra nota.</p>
      ) : (
        <>
          <svg viewBox={`0 0 ${STAR_W} ${STAR_H}`} width={STAR_W} height={STAR_H} className="mt-1 block max-w-full">
            {star.dots.map((d) => (
              <line key={`l:${d.path}`} x1={star.centre.x} y1={star.centre.y} x2={d.x} y2={d.y} stroke="var(--color-line-strong)" strokeWidth={1} />
            ))}
            <circle cx={star.centre.x} cy={star.centre.y} r={7} fill="var(--color-accent)" stroke="var(--color-fg)" strokeWidth={1.5} />
            <text
              data-star-label
              x={star.centre.label.x}
              y={star.centre.label.y}
              textAnchor="middle"
              fontSize={STAR_CENTRE_FONT}
              fontWeight={600}
              fill="var(--color-fg)"
              stroke="var(--color-panel)"
              strokeWidth={3}
              paintOrder="stroke"
            >
              {star.centre.label.text}
            </text>
            {star.dots.map((d) => (
              <g
                key={d.path}
                role="button"
                tabIndex={0}
                aria-label={d.name}
                data-path={d.path}
                onClick={() => onOpen(d.path)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    onOpen(d.path);
                  }
                }}
                className="cursor-pointer outline-none [&:focus-visible>circle]:stroke-[var(--color-accent)] [&:hover>text]:underline"
              >
                <title>{d.path}</title>
                <circle cx={d.x} cy={d.y} r={5.5} fill={d.color} stroke="var(--color-panel)" strokeWidth={2} />
                <text
                  data-star-label
                  x={d.label.x}
                  y={d.label.y}
                  textAnchor={d.label.anchor}
                  fontSize={STAR_FONT}
                  fill="var(--color-muted)"
                  stroke="var(--color-panel)"
                  strokeWidth={3}
                  paintOrder="stroke"
                >
                  {d.label.text}
                </text>
              </g>
            ))}
          </svg>
          {star.more > 0 && <p className="text-[12.5px] text-faint">{`e mais ${star.more}`}</p>}
        </>
      )}
    </section>
  );
}
