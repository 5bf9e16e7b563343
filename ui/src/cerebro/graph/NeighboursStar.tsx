import { useMemo } from "react";
import { type NoteGraph, top_folders } from "../notes_logic";
import { STAR_H, STAR_W, star_layout } from "./view";

/** "Vizinhas no grafo": the open note among the notes it is linked with. */
export function NeighboursStar({ graph, path, onOpen }: { graph: NoteGraph | null; path: string; onOpen: (path: string) => void }) {
  const folders = useMemo(() => (graph ? top_folders(graph) : []), [graph]);
  const star = useMemo(() => (graph ? star_layout(graph, path, folders) : null), [graph, path, folders]);
  return (
    <section aria-label="Vizinhas no grafo">
      <h2 className="text-[12px] font-semibold tracking-wide text-faint uppercase">Vizinhas no grafo</h2>
      {star === null ? null : star.kind === "absent" ? (
        <p className="mt-2 text-[13px] text-muted">Esta nota ainda não está no grafo.</p>
      ) : star.kind === "alone" ? (
        <p className="mt-2 text-[13px] text-muted">Nenhuma ligação ainda. Use [[ para ligar outra nota.</p>
      ) : (
        <>
          <svg viewBox={`0 0 ${STAR_W} ${STAR_H}`} width={STAR_W} height={STAR_H} className="mt-1 block max-w-full overflow-visible">
            {star.dots.map((d) => (
              <line key={`l:${d.path}`} x1={star.centre.x} y1={star.centre.y} x2={d.x} y2={d.y} stroke="var(--color-line-strong)" strokeWidth={1} />
            ))}
            <circle cx={star.centre.x} cy={star.centre.y} r={7} fill="var(--color-accent)" stroke="var(--color-fg)" strokeWidth={1.5} />
            <text x={star.centre.x} y={star.centre.y + 20} textAnchor="middle" fontSize={11} fontWeight={600} fill="var(--color-fg)" stroke="var(--color-panel)" strokeWidth={3} paintOrder="stroke">
              {star.centre.name}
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
                  x={d.x}
                  y={d.y + (d.y < star.centre.y ? -9 : 16)}
                  textAnchor="middle"
                  fontSize={10.5}
                  fill="var(--color-muted)"
                  stroke="var(--color-panel)"
                  strokeWidth={3}
                  paintOrder="stroke"
                >
                  {d.name}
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
