import { GripVertical, LayoutGrid, X } from "lucide-react";
import { type PointerEvent as ReactPointerEvent, useEffect, useRef, useState } from "react";
import { Link, useNavigate } from "react-router";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { menu_view } from "../menu/menu";
import { MODEL_ICONS } from "../models/ModelChooser";
import { model_find, model_home, segment_reopen } from "../models/models";
import { setting_write, usePageStore, useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { PanelEditorAside } from "./PanelEditorAside";
import { widget_body } from "./Widgets";
import { type DragStart, ROW_STEP_PX, column_step, current_set, default_restore, drag_layout, key_layout, widget_remove, working_copy_make } from "./edit";
import {
  type HomeLayout,
  type WidgetPlacement,
  grid_rows,
  home_layout_read,
  home_layout_save,
  home_panel,
  home_shown,
  widget_def,
} from "./widgets";

/** Every write of the panel is awaited by the store; a failure leaves the screen as it was. */
const quietly = (p: Promise<void>) => void p.catch(() => {});

export const ROW_PX = 92;
export const GAP_PX = 12;

/** Where a placement sits in the CSS grid, counted from 1. */
export function grid_area(p: WidgetPlacement) {
  return { gridColumn: `${p.x + 1} / span ${p.w}`, gridRow: `${p.y + 1} / span ${p.h}` };
}

interface Dragging extends DragStart {
  x0: number;
  y0: number;
  dx: number;
  dy: number;
  width: number;
}

/**
 * The home's widget panel: head, operation-model banner and grid, and its editing mode on a
 * working copy that only "Salvar disposição" stores. It reads the store at every render, so a new
 * `ui.home`, `ui.segment` or `ui.menu` shows at once. Without `scope` it keeps its own choice.
 */
export function DashboardPanel({ scope: given, onScope }: { scope?: string; onScope?: (id: string) => void }) {
  const store = usePageStore();
  const navigate = useNavigate();
  const options = useScopeOptions();
  const [picked, setPicked] = useState(() => storage_read(STORAGE_KEYS.homeScope, "personal"));
  const own = options.some((o) => o.id === picked) ? picked : "personal";
  const scope = given ?? own;
  useScopeFollow(setPicked);
  const [copy, setCopy] = useState<HomeLayout | null>(null);
  const [drag, setDrag] = useState<Dragging | null>(null);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const grid = useRef<HTMLDivElement>(null);
  const dragRef = useRef<Dragging | null>(null);
  dragRef.current = drag;

  const model = model_find(store.settings["ui.segment"]);
  const stored = home_layout_read(store.settings["ui.home"], model_home(model));
  const layout = copy ?? stored;
  const panel = home_panel(layout);
  const { visible } = menu_view(store.settings["ui.menu"]);
  const editing = copy !== null;
  const placed = editing ? panel.widgets : home_shown(layout, visible);
  const shown = drag ? drag_layout(drag, drag.dx, drag.dy, drag.width) : placed;
  const rows = grid_rows(shown, editing);
  const banner = !editing && model !== null && store.settings["ui.banner.closed"] !== true;
  const ModelIcon = model ? MODEL_ICONS[model.icon] : null;

  // While a drag lasts the whole window follows the pointer; the first release ends it.
  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const move = (e: PointerEvent) => {
      const d = dragRef.current;
      if (d) setDrag({ ...d, dx: e.clientX - d.x0, dy: e.clientY - d.y0 });
    };
    const up = (e: PointerEvent) => {
      const d = dragRef.current;
      if (d) {
        const widgets = drag_layout(d, e.clientX - d.x0, e.clientY - d.y0, d.width);
        setCopy((c) => (c ? current_set(c, widgets) : c));
      }
      setDrag(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  }, [dragging]);

  const choose_scope = (id: string) => {
    if (onScope) onScope(id);
    setPicked(id);
    storage_write(STORAGE_KEYS.homeScope, id);
  };
  const edit = () => {
    if (!store.loaded) return;
    setFailed(false);
    setCopy(working_copy_make(stored, visible));
  };
  const set_widgets = (widgets: WidgetPlacement[]) => setCopy((c) => (c ? current_set(c, widgets) : c));
  const save = () => {
    if (!copy || saving) return;
    setSaving(true);
    setFailed(false);
    home_layout_save(copy).then(
      () => {
        setSaving(false);
        setCopy(null);
      },
      () => {
        setSaving(false);
        setFailed(true);
      },
    );
  };
  const drag_begin = (e: ReactPointerEvent, id: string, mode: "move" | "resize") => {
    if (e.button !== 0 || !copy) return;
    e.preventDefault();
    const list = home_panel(copy).widgets;
    const start = list.find((p) => p.id === id);
    if (!start) return;
    const width = grid.current?.getBoundingClientRect().width ?? 0;
    setDrag({ id, mode, list, start, x0: e.clientX, y0: e.clientY, dx: 0, dy: 0, width });
  };
  const step = column_step(drag?.width ?? 0);

  return (
    <section aria-label="Painel do Início" className="flex flex-col gap-5">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div className="min-w-0">
          <h2 className="truncate font-serif text-[22px] leading-tight">{editing ? "Editando o Início" : panel.name}</h2>
          <p className="mt-1 text-[13.5px] text-muted">
            {editing
              ? "Arraste pelo título para mover · puxe o canto para mudar o tamanho · os outros cartões abrem espaço sozinhos"
              : "Seu painel. Mude o que aparece aqui em Editar painel."}
          </p>
        </div>
        <div className="flex flex-wrap items-center gap-3">
          {!editing && options.length > 1 && (
            <div role="tablist" aria-label="Escopo do painel" className="flex rounded-md border border-line bg-raised p-1">
              {options.map((o) => (
                <button
                  key={o.id}
                  type="button"
                  role="tab"
                  aria-selected={o.id === scope}
                  onClick={() => choose_scope(o.id)}
                  className={`h-8 max-w-[180px] truncate rounded px-3 text-[13px] font-medium ${
                    o.id === scope ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"
                  }`}
                >
                  {o.name}
                </button>
              ))}
            </div>
          )}
          {layout.boards.length > 1 && (
            <label className="flex items-center gap-2 text-[13px] text-muted" title="O app abre no último que você usou.">
              Painel
              <select
                value={panel.id}
                onChange={(e) =>
                  copy ? setCopy({ ...copy, current: e.target.value }) : quietly(home_layout_save({ ...layout, current: e.target.value }))
                }
                className="h-10 max-w-[220px] rounded-md border border-line-strong bg-card px-2 text-[14px] text-fg"
              >
                {layout.boards.map((b) => (
                  <option key={b.id} value={b.id}>
                    {b.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          {editing ? (
            <>
              <Button onClick={() => copy && setCopy(current_set(copy, default_restore(model_home(model), visible)))}>
                Restaurar padrão
              </Button>
              <Button onClick={() => setCopy(null)}>Cancelar</Button>
              <Button variant="primary" onClick={save} disabled={saving}>
                Salvar disposição
              </Button>
            </>
          ) : (
            // Editing before the settings arrive would start from the default and could save it over the stored panels.
            <Button icon={LayoutGrid} onClick={edit} disabled={!store.loaded}>
              Editar painel
            </Button>
          )}
        </div>
      </div>
      {failed && (
        <p role="alert" className="text-[13px] font-medium text-error">
          Não deu para salvar a disposição. Suas mudanças continuam aqui; tente de novo.
        </p>
      )}

      {banner && model && (
        <div className="flex flex-wrap items-center gap-4 rounded-lg border border-line bg-card px-4 py-3">
          <span className="flex size-9 shrink-0 items-center justify-center rounded-md bg-accent text-on-accent">
            {ModelIcon && <ModelIcon size={18} strokeWidth={1.8} aria-hidden />}
          </span>
          <div className="min-w-0 flex-1">
            <p className="text-[14px] font-medium">Montado para {model.short}</p>
            <p className="text-[13px] text-muted">
              {`Menu, quadro ${model.board} e estes widgets vieram do modelo. ${model.extra}`}
            </p>
          </div>
          <div className="flex items-center gap-2">
            <Button onClick={() => navigate("/personalizar")}>Ajustar menu</Button>
            <Button onClick={() => quietly(segment_reopen())}>Trocar de modelo</Button>
            <Button
              icon={X}
              variant="ghost"
              ariaLabel="Fechar aviso"
              title="Fechar aviso"
              onClick={() => quietly(setting_write("ui.banner.closed", true))}
            />
          </div>
        </div>
      )}

      <div className={editing ? "flex flex-col gap-5 lg:flex-row lg:items-start" : ""}>
        <div
          ref={grid}
          className="relative grid min-w-0 flex-1"
          style={{
            gridTemplateColumns: "repeat(12, minmax(0, 1fr))",
            gridTemplateRows: `repeat(${rows}, ${ROW_PX}px)`,
            gap: GAP_PX,
          }}
        >
          {editing &&
            Array.from({ length: rows * 12 }, (_, i) => (
              <div
                key={`cell${i}`}
                aria-hidden
                className="rounded-md border border-dashed border-line"
                style={{ gridColumn: (i % 12) + 1, gridRow: Math.floor(i / 12) + 1 }}
              />
            ))}
          {shown.length === 0 && !editing && (
            <div
              className="flex flex-col items-center justify-center gap-2 rounded-lg border border-dashed border-line-strong text-center"
              style={{ gridColumn: "1 / -1", gridRow: "1 / span 2" }}
            >
              <p className="text-[14px] text-muted">Seu Início está vazio.</p>
              <button type="button" onClick={edit} className="text-[14px] font-medium text-link hover:underline">
                Escolher widgets
              </button>
            </div>
          )}
          {shown.map((p, i) => {
            const def = widget_def(p.id)!;
            // A stored panel may hold one widget twice; the others keep their cards when one hides.
            const twin = shown.slice(0, i).filter((q) => q.id === p.id).length;
            const key = `${p.id}:${twin}`;
            if (drag && drag.mode === "move" && drag.id === p.id)
              return (
                <div
                  key={key}
                  data-drop-target
                  className="flex items-center justify-center rounded-lg border-2 border-dashed border-accent bg-accent-soft font-mono text-[10.5px] tracking-[0.12em] text-accent uppercase"
                  style={grid_area(p)}
                >
                  {`SOLTAR AQUI · ${p.w} × ${p.h}`}
                </div>
              );
            const resizing = drag?.mode === "resize" && drag.id === p.id;
            return (
              <section
                key={key}
                aria-label={def.name}
                data-widget={p.id}
                data-x={p.x}
                data-y={p.y}
                data-w={p.w}
                data-h={p.h}
                className={`relative flex min-h-0 min-w-0 flex-col overflow-hidden rounded-lg border bg-card ${
                  editing ? "border-line-strong" : "border-line"
                } ${resizing ? "outline-2 outline-accent" : ""} ${drag && !resizing ? "transition-all duration-150" : ""}`}
                style={grid_area(p)}
              >
                <CardHead
                  name={def.name}
                  module={def.module}
                  link={p.id !== "atalhos"}
                  editing={editing}
                  onGrab={(e) => drag_begin(e, p.id, "move")}
                  onKey={(key, shift) => {
                    const next = key_layout(panel.widgets, p.id, key, shift);
                    if (next) set_widgets(next);
                    return next !== null;
                  }}
                  onRemove={() => set_widgets(widget_remove(panel.widgets, p.id))}
                />
                {/* A body longer than its cell scrolls: a clipped list would hide its last rows and their dates. A one-row card keeps room for two lines. */}
                <div className={`min-h-0 flex-1 overflow-y-auto px-4 ${p.h === 1 ? "pb-2" : "pb-3"} ${editing ? "pointer-events-none opacity-90" : ""}`}>
                  {widget_body(p.id, scope, visible)}
                </div>
                {editing && (
                  <span
                    title="Puxe para mudar o tamanho"
                    data-resize
                    onPointerDown={(e) => drag_begin(e, p.id, "resize")}
                    className="absolute right-0 bottom-0 size-5 cursor-se-resize"
                  >
                    <span className="absolute right-1.5 bottom-1.5 size-2.5 border-r-2 border-b-2 border-accent" />
                  </span>
                )}
              </section>
            );
          })}
          {drag && drag.mode === "move" && (
            <div
              aria-hidden
              className="pointer-events-none absolute z-50 rounded-lg border border-accent bg-card px-4 py-3 shadow-2xl"
              style={{
                left: drag.start.x * step + drag.dx,
                top: drag.start.y * ROW_STEP_PX + drag.dy,
                width: drag.start.w * step - GAP_PX,
                height: drag.start.h * ROW_STEP_PX - GAP_PX,
                transform: "rotate(-1.2deg)",
              }}
            >
              <p className="text-[13.5px] font-semibold">{widget_def(drag.id)?.name}</p>
            </div>
          )}
        </div>
        {copy && <PanelEditorAside copy={copy} visible={visible} onChange={setCopy} onWidgets={set_widgets} />}
      </div>
    </section>
  );
}

interface HeadProps {
  name: string;
  module: string;
  link: boolean;
  editing: boolean;
  onGrab: (e: ReactPointerEvent) => void;
  onKey: (key: string, shift: boolean) => boolean;
  onRemove: () => void;
}

function CardHead({ name, module, link, editing, onGrab, onKey, onRemove }: HeadProps) {
  return (
    <div className="flex items-center justify-between gap-2 px-4 pt-3 pb-2">
      {editing && (
        <button
          type="button"
          title="Arraste para mover"
          aria-label={`Mover ${name}. Setas movem; Shift e setas mudam o tamanho`}
          onPointerDown={onGrab}
          onKeyDown={(e) => {
            if (onKey(e.key, e.shiftKey)) e.preventDefault();
          }}
          className="-ml-1 flex size-6 shrink-0 cursor-grab items-center justify-center rounded text-muted hover:bg-raised"
        >
          <GripVertical size={14} aria-hidden />
        </button>
      )}
      <h3
        onPointerDown={editing ? onGrab : undefined}
        className={`min-w-0 flex-1 truncate text-[13.5px] font-semibold ${editing ? "cursor-grab select-none" : ""}`}
        title={name}
      >
        {name}
      </h3>
      {editing ? (
        <button
          type="button"
          aria-label={`Tirar ${name} do painel`}
          title={`Tirar ${name} do painel`}
          onClick={onRemove}
          className="flex size-6 shrink-0 items-center justify-center rounded text-muted hover:bg-raised hover:text-fg"
        >
          <X size={14} aria-hidden />
        </button>
      ) : (
        link && (
          <Link to={module} className="shrink-0 text-[12.5px] font-medium text-link hover:underline">
            Abrir
          </Link>
        )
      )}
    </div>
  );
}
