import { Crosshair, Network } from "lucide-react";
import { type PointerEvent as ReactPointerEvent, type ReactNode, memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { useFirstDrawn } from "../../kit/ShowMore";
import { type NoteGraph, folder_color, top_folders } from "../notes_logic";
import { AREA_H, AREA_W, GRAPH_CAP, type GraphSelection, type Layout, graph_select, layout_fit, layout_start, layout_step } from "./layout";
import {
  type GraphViewState,
  VIEW_HOME,
  adjacency,
  graph_counts,
  label_drawn,
  label_size,
  label_top,
  legend_folders,
  line_width,
  node_label,
  node_radius,
  view_drag,
  view_transform,
  zoom_wheel,
} from "./view";

const CX = AREA_W / 2;
const CY = AREA_H / 2;
const ACCENT = "var(--color-accent)";
/** How long one slice of layout passes may hold the page before it yields. */
const SLICE_MS = 12;
/** While the layout runs, its places so far are drawn again this often. */
const REDRAW_MS = 1500;
/** A press that moves farther than this (screen pixels) is a drag, not a click. */
const DRAG_PX = 4;
/** Room kept around a fitted drawing, so the labels beside the outer dots stay in view. */
const FIT_MARGIN = 60;

interface Placed {
  sel: GraphSelection;
  pos: Float64Array;
  /** The layout is still running: these are the places of its passes so far. */
  settling: boolean;
}

// The last finished layout, by the answer's content: a graph answered again unchanged (each index
// run reloads it) is not laid out twice, also after leaving the tab.
let last: { key: string; placed: Placed } | null = null;

function graph_key(graph: NoteGraph): string {
  return JSON.stringify(graph);
}

/** One slice of layout passes: as many as `SLICE_MS` allows, at least one; answers whether it is finished. */
function layout_slice(l: Layout): boolean {
  const t0 = performance.now();
  let done = layout_step(l, 1);
  while (!done && performance.now() - t0 < SLICE_MS) done = layout_step(l, 1);
  return done;
}

/** The places of a layout as drawn; a copy while it runs, since its passes go on moving its own. */
function placed_of(sel: GraphSelection, l: Layout, done: boolean): Placed {
  return { sel, pos: layout_fit(done ? l.pos : Float64Array.from(l.pos), AREA_W, AREA_H, FIT_MARGIN), settling: !done };
}

/** A graph's layout begun: its start and first slice, with the drawing they give. */
function layout_begin(graph: NoteGraph, key: string) {
  const sel = graph_select(graph);
  const l = layout_start(sel.kept.length, sel.edges);
  const done = layout_slice(l);
  const first = placed_of(sel, l, done);
  if (done) last = { key, placed: first };
  return { sel, l, done, first };
}

/**
 * The layout of a graph answer, run in slices so the page keeps answering. The first slice runs
 * with the render that shows the graph, so that its drawing comes with it; a layout that slice
 * does not finish is drawn as it stands, again every `REDRAW_MS` while it runs, and at its end.
 */
function usePlaced(graph: NoteGraph): Placed | null {
  const key = useMemo(() => graph_key(graph), [graph]);
  const run = useMemo(() => (last && last.key === key ? null : layout_begin(graph, key)), [graph, key]);
  const [placed, setPlaced] = useState<{ key: string; placed: Placed } | null>(null);
  useEffect(() => {
    if (!run || run.done) return;
    let timer = 0;
    let frame = 0;
    let drawn = performance.now();
    // The passes wait until each drawing is on screen (two frames), which they would hold up.
    const after_paint = () => {
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          timer = window.setTimeout(slice, 0);
        });
      });
    };
    const slice = () => {
      const done = layout_slice(run.l);
      if (done) {
        last = { key, placed: placed_of(run.sel, run.l, true) };
        setPlaced(last);
        return;
      }
      const now = performance.now();
      if (now - drawn < REDRAW_MS) {
        timer = window.setTimeout(slice, 0);
        return;
      }
      drawn = now;
      setPlaced({ key, placed: placed_of(run.sel, run.l, false) });
      after_paint();
    };
    after_paint();
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [run, key]);
  if (placed && placed.key === key) return placed.placed;
  if (run) return run.first;
  return last && last.key === key ? last.placed : null;
}

export interface GraphTabProps {
  /** The answer of `notes_graph`, or null before it arrives. */
  graph: NoteGraph | null;
  /** The path of the open note. */
  open: string | null;
  onOpen: (path: string) => void;
  /** Called once the whole first drawing (dots, lines and names) is on screen, or there is none to make. */
  onDrawn?: () => void;
}

/**
 * The tab "Grafo": the whole knowledge base as dots and lines. Drawn again only when its own
 * props change, not with every change of the workspace around it.
 */
export const GraphTab = memo(function GraphTab({ graph, open, onOpen, onDrawn }: GraphTabProps) {
  const empty = graph !== null && graph.nodes.length === 0;
  useEffect(() => {
    if (empty) onDrawn?.();
  }, [empty, onDrawn]);
  if (!graph) return <Waiting />;
  if (empty)
    return (
      <div className="flex flex-1 items-start justify-center px-8 py-10">
        <EmptyState icon={Network} title="Nenhuma nota ainda." body="" />
      </div>
    );
  return <GraphDrawing graph={graph} open={open} onOpen={onOpen} onDrawn={onDrawn} />;
});

function Waiting() {
  return (
    <div className="flex flex-1 items-center justify-center">
      <p role="status" className="text-[14px] text-muted">
        Montando o grafo…
      </p>
    </div>
  );
}

function GraphDrawing({ graph, open, onOpen, onDrawn }: GraphTabProps & { graph: NoteGraph }) {
  const placed = usePlaced(graph);
  const [view, setView] = useState<GraphViewState>(VIEW_HOME);
  const folders = useMemo(() => top_folders(graph), [graph]);
  const counts = useMemo(() => graph_counts(graph), [graph]);
  return (
    <section aria-label="Grafo" className="flex min-h-0 min-w-0 flex-1 flex-col">
      <header className="flex items-center gap-4 border-b border-line px-6 py-3">
        <div className="min-w-0 flex-1">
          <div className="flex items-baseline gap-3">
            <h2 className="font-serif text-[20px] leading-tight">Sua base, ligada</h2>
            <span className="text-[13px] text-muted">{counts}</span>
          </div>
          <p className="mt-0.5 text-[12.5px] text-faint">Role para aproximar, arraste para mover, clique para abrir.</p>
        </div>
        <Button icon={Crosshair} onClick={() => setView(VIEW_HOME)}>
          Centralizar
        </Button>
      </header>
      {placed ? (
        <Drawing graph={graph} placed={placed} folders={folders} open={open} view={view} setView={setView} onOpen={onOpen} onDrawn={onDrawn} />
      ) : (
        <Waiting />
      )}
    </section>
  );
}

function Drawing({
  graph,
  placed,
  folders,
  open,
  view,
  setView,
  onOpen,
  onDrawn,
}: {
  graph: NoteGraph;
  placed: Placed;
  folders: string[];
  open: string | null;
  view: GraphViewState;
  setView: (f: (v: GraphViewState) => GraphViewState) => void;
  onOpen: (path: string) => void;
  onDrawn?: () => void;
}) {
  const { sel, pos } = placed;
  const count = sel.kept.length;
  const [hover, setHover] = useState<number | null>(null);
  const svg = useRef<SVGSVGElement | null>(null);
  const press = useRef<{ x: number; y: number; moved: boolean } | null>(null);
  const dragged = useRef(false);

  const paths = useMemo(() => Array.from(sel.kept, (n) => graph.nodes[n][0]), [graph, sel]);
  const colors = useMemo(() => paths.map((p) => folder_color(p, folders)), [paths, folders]);
  const labels = useMemo(() => paths.map(node_label), [paths]);
  // The neighbours are needed only once a dot is hovered.
  const near = useMemo(() => {
    let made: number[][] | null = null;
    return () => (made ??= adjacency(count, sel.edges));
  }, [count, sel]);
  const top = useMemo(() => label_top(sel.degree), [sel]);
  const openAt = open === null ? -1 : paths.indexOf(open);
  const z = view.zoom;

  // The wheel zooms the drawing, never the page around it.
  useEffect(() => {
    const el = svg.current;
    if (!el) return;
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      setView((v) => ({ ...v, zoom: zoom_wheel(v.zoom, e.deltaY) }));
    };
    el.addEventListener("wheel", wheel, { passive: false });
    return () => el.removeEventListener("wheel", wheel);
  }, [setView]);

  const down = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    const el = svg.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    // Screen pixels to area units, as the drawing is fitted into the element.
    const unit = 1 / Math.min(rect.width / AREA_W, rect.height / AREA_H);
    press.current = { x: e.clientX, y: e.clientY, moved: false };
    dragged.current = false;
    let at = { x: e.clientX, y: e.clientY };
    const move = (m: PointerEvent) => {
      const p = press.current;
      if (!p) return;
      if (!p.moved && Math.hypot(m.clientX - p.x, m.clientY - p.y) < DRAG_PX) return;
      p.moved = true;
      dragged.current = true;
      const mx = (m.clientX - at.x) * unit;
      const my = (m.clientY - at.y) * unit;
      at = { x: m.clientX, y: m.clientY };
      setView((v) => view_drag(v, mx, my));
    };
    const up = () => {
      press.current = null;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };

  const node_at = (target: EventTarget | null): number | null => {
    const el = (target as Element | null)?.closest?.("[data-node]");
    return el ? Number(el.getAttribute("data-node")) : null;
  };

  // The first drawing holds the dots; the lines and the names follow it a moment later. The lines
  // are most of the painting, and any text in the drawing makes each later layout of the window
  // measure the dots again (about a tenth of a second with 1,500 of them).
  const later = useFirstDrawn();
  const whole = useFirstDrawn(later);
  useEffect(() => {
    if (whole) onDrawn?.();
  }, [whole, onDrawn]);
  const lines = useMemo(() => {
    if (!later) return "";
    let d = "";
    for (let e = 0; e < sel.edges.length; e += 2) {
      const a = sel.edges[e];
      const b = sel.edges[e + 1];
      d += `M${pos[2 * a].toFixed(1)} ${pos[2 * a + 1].toFixed(1)}L${pos[2 * b].toFixed(1)} ${pos[2 * b + 1].toFixed(1)}`;
    }
    return d;
  }, [sel, pos, later]);

  const dots = useRef<SVGGElement | null>(null);
  useDots(dots, { count, paths, labels, colors, pos, degree: sel.degree, z, openAt });

  const names = useMemo(() => {
    const out: ReactNode[] = [];
    if (!later) return out;
    const size = label_size(z);
    for (let i = 0; i < count; i++) {
      const isOpen = i === openAt;
      if (!label_drawn({ count, zoom: z, degree: sel.degree[i], hovered: false, adjacent: false, open: isOpen }, top[i] === 1)) continue;
      const r = node_radius(sel.degree[i], z);
      out.push(<Label key={i} x={pos[2 * i] + r + 2 / Math.sqrt(z)} y={pos[2 * i + 1]} size={size} text={labels[i]} strong={isOpen} />);
    }
    return out;
  }, [later, count, sel, pos, z, openAt, labels, top]);

  const lit = useMemo(() => {
    if (hover === null || hover >= count) return null;
    const group = new Set([hover, ...near()[hover]]);
    let d = "";
    for (let e = 0; e < sel.edges.length; e += 2) {
      const a = sel.edges[e];
      const b = sel.edges[e + 1];
      if (group.has(a) && group.has(b)) d += `M${pos[2 * a].toFixed(1)} ${pos[2 * a + 1].toFixed(1)}L${pos[2 * b].toFixed(1)} ${pos[2 * b + 1].toFixed(1)}`;
    }
    const size = label_size(z);
    const members = [...group];
    return (
      <g data-lit={paths[hover]} aria-hidden className="pointer-events-none">
        <path d={d} stroke={ACCENT} strokeWidth={1.6 * line_width(z)} fill="none" />
        {members.map((i) => (
          <circle
            key={i}
            data-lit-node={paths[i]}
            cx={pos[2 * i]}
            cy={pos[2 * i + 1]}
            r={node_radius(sel.degree[i], z)}
            fill={i === openAt ? ACCENT : colors[i]}
            stroke={i === openAt ? "var(--color-fg)" : undefined}
            strokeWidth={i === openAt ? 2 * line_width(z) : undefined}
          />
        ))}
        {members.map((i) => (
          <Label key={i} x={pos[2 * i] + node_radius(sel.degree[i], z) + 2 / Math.sqrt(z)} y={pos[2 * i + 1]} size={size} text={labels[i]} strong={i === hover || i === openAt} />
        ))}
      </g>
    );
  }, [hover, count, near, sel, pos, z, paths, colors, labels, openAt]);

  return (
    <div className="flex min-h-0 flex-1 flex-col bg-panel">
      <div className="relative min-h-0 flex-1 overflow-hidden">
        <svg
          ref={svg}
          role="img"
          aria-label="Grafo das notas"
          aria-busy={placed.settling || undefined}
          viewBox={`0 0 ${AREA_W} ${AREA_H}`}
          preserveAspectRatio="xMidYMid meet"
          className="absolute inset-0 size-full cursor-grab touch-none select-none active:cursor-grabbing"
          onPointerDown={down}
          onPointerOver={(e) => setHover(node_at(e.target))}
          onPointerLeave={() => setHover(null)}
          onClick={(e) => {
            if (dragged.current) return;
            const i = node_at(e.target);
            if (i !== null && i < count) onOpen(paths[i]);
          }}
        >
          <rect x={-AREA_W * 20} y={-AREA_H * 20} width={AREA_W * 41} height={AREA_H * 41} fill="transparent" />
          <g transform={view_transform(view, CX, CY)}>
            <g data-base opacity={lit ? 0.25 : 1}>
              <path d={lines} stroke="var(--color-line-strong)" strokeWidth={line_width(z)} fill="none" />
              <g ref={dots} className="[&>circle]:cursor-pointer" />
              {names}
            </g>
            {lit}
          </g>
        </svg>
      </div>
      {/* Below the drawing, never over it: no dot or name hides behind the legend. */}
      <Legend folders={folders} capped={sel.capped} zoom={z} />
    </div>
  );
}

interface DotsProps {
  count: number;
  paths: string[];
  labels: string[];
  colors: string[];
  pos: Float64Array;
  degree: Uint32Array;
  z: number;
  openAt: number;
}

const SVG_NS = "http://www.w3.org/2000/svg";

/**
 * The dots, one circle a note, made and kept up to date by hand in the group `into` rather than
 * as elements of the page's framework: in the window's script interpreter its bookkeeping of
 * 1,500 elements held the first drawing up by tens of milliseconds. Each attribute is set only
 * when what it shows changed (a zoom sets the radii, a move of the layout the centres).
 */
function useDots(into: { current: SVGGElement | null }, { count, paths, labels, colors, pos, degree, z, openAt }: DotsProps): void {
  const made = useRef<{ dots: SVGCircleElement[]; ringed: number }>({ dots: [], ringed: -1 });
  useLayoutEffect(() => {
    const g = into.current;
    if (!g) return;
    const m = made.current;
    const dots: SVGCircleElement[] = [];
    const all = document.createDocumentFragment();
    for (let i = 0; i < count; i++) {
      const c = document.createElementNS(SVG_NS, "circle");
      c.setAttribute("data-node", String(i));
      c.setAttribute("data-path", paths[i]);
      c.setAttribute("role", "button");
      c.setAttribute("aria-label", labels[i]);
      dots.push(c);
      all.appendChild(c);
    }
    g.replaceChildren(all);
    m.dots = dots;
    m.ringed = -1;
  }, [into, count, paths, labels]);
  useLayoutEffect(() => {
    const { dots } = made.current;
    for (let i = 0; i < dots.length; i++) {
      dots[i].setAttribute("cx", String(pos[2 * i]));
      dots[i].setAttribute("cy", String(pos[2 * i + 1]));
    }
  }, [paths, pos]);
  useLayoutEffect(() => {
    const { dots } = made.current;
    for (let i = 0; i < dots.length; i++) dots[i].setAttribute("r", String(node_radius(degree[i], z)));
  }, [paths, degree, z]);
  useLayoutEffect(() => {
    const { dots } = made.current;
    for (let i = 0; i < dots.length; i++) dots[i].setAttribute("fill", colors[i]);
  }, [paths, colors]);
  // The open note: the accent, ringed in the text colour.
  useLayoutEffect(() => {
    const m = made.current;
    const was = m.ringed;
    if (was >= 0 && was < m.dots.length && was !== openAt) {
      const c = m.dots[was];
      c.setAttribute("fill", colors[was]);
      c.removeAttribute("stroke");
      c.removeAttribute("stroke-width");
    }
    m.ringed = -1;
    if (openAt < 0 || openAt >= m.dots.length) return;
    const c = m.dots[openAt];
    c.setAttribute("fill", ACCENT);
    c.setAttribute("stroke", "var(--color-fg)");
    c.setAttribute("stroke-width", String(2 * line_width(z)));
    m.ringed = openAt;
  }, [paths, colors, openAt, z]);
}

function Label({ x, y, size, text, strong }: { x: number; y: number; size: number; text: string; strong: boolean }) {
  return (
    <text
      x={x}
      y={y + size * 0.35}
      fontSize={size}
      fill="var(--color-fg)"
      stroke="var(--color-panel)"
      strokeWidth={size * 0.3}
      paintOrder="stroke"
      fontWeight={strong ? 600 : 400}
      className="pointer-events-none"
    >
      {text}
    </text>
  );
}

function Legend({ folders, capped, zoom }: { folders: string[]; capped: boolean; zoom: number }) {
  const shown = legend_folders(folders);
  return (
    <aside aria-label="Legenda" className="flex shrink-0 flex-wrap items-center gap-x-5 gap-y-1.5 border-t border-line bg-card px-6 py-2 text-[12.5px]">
      <p className="font-medium">Cor = pasta</p>
      {shown.length > 0 && (
        <ul className="flex min-w-0 flex-wrap items-center gap-x-3 gap-y-1">
          {shown.map((f) => (
            <li key={f.name} className="flex min-w-0 items-center gap-1.5 text-muted">
              <span className="size-2.5 shrink-0 rounded-full" style={{ background: f.color }} aria-hidden />
              <span className="max-w-[160px] truncate">{f.name}</span>
            </li>
          ))}
        </ul>
      )}
      <p className="flex items-center gap-2 font-medium">
        <span className="flex items-center gap-1" aria-hidden>
          <span className="size-1.5 rounded-full bg-faint" />
          <span className="size-3 rounded-full bg-faint" />
        </span>
        Tamanho = quantas ligações
      </p>
      {capped && <p className="text-faint">{`Mostrando as ${GRAPH_CAP} mais ligadas`}</p>}
      <output aria-label="Zoom" className="ml-auto text-[12px] text-faint tabular-nums">
        {`${Math.round(zoom * 100)}%`}
      </output>
    </aside>
  );
}
