import { LayoutGrid, X } from "lucide-react";
import { useState } from "react";
import { Link, useNavigate } from "react-router";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { menu_view } from "../menu/menu";
import { MODEL_ICONS } from "../models/ModelChooser";
import { model_find, model_home, segment_reopen } from "../models/models";
import { setting_write, usePageStore, useScopeOptions } from "../store/page_store";
import { widget_body } from "./Widgets";
import {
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

/**
 * The home's widget panel while viewing: head, operation-model banner and grid. It reads the store
 * at every render, so a new `ui.home`, `ui.segment` or `ui.menu` shows at once. `onEdit` enters the
 * editing mode.
 */
export function DashboardPanel({ onEdit }: { onEdit?: () => void }) {
  const store = usePageStore();
  const navigate = useNavigate();
  const options = useScopeOptions();
  const [picked, setPicked] = useState(() => storage_read(STORAGE_KEYS.homeScope, "personal"));
  // A remembered scope that is no longer offered (an organization archived since) reads as personal.
  const scope = options.some((o) => o.id === picked) ? picked : "personal";

  const model = model_find(store.settings["ui.segment"]);
  const layout = home_layout_read(store.settings["ui.home"], model_home(model));
  const panel = home_panel(layout);
  const { visible } = menu_view(store.settings["ui.menu"]);
  const shown = home_shown(layout, visible);
  const rows = grid_rows(shown);
  const banner = model !== null && store.settings["ui.banner.closed"] !== true;
  const ModelIcon = model ? MODEL_ICONS[model.icon] : null;

  const choose_scope = (id: string) => {
    setPicked(id);
    storage_write(STORAGE_KEYS.homeScope, id);
  };

  return (
    <section aria-label="Painel do Início" className="flex flex-col gap-5">
      <div className="flex flex-wrap items-end justify-between gap-4">
        <div className="min-w-0">
          <h2 className="truncate font-serif text-[22px] leading-tight">{panel.name}</h2>
          <p className="mt-1 text-[13.5px] text-muted">Seu painel. Mude o que aparece aqui em Editar painel.</p>
        </div>
        <div className="flex flex-wrap items-center gap-3">
          {options.length > 1 && (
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
                onChange={(e) => quietly(home_layout_save({ ...layout, current: e.target.value }))}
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
          <Button icon={LayoutGrid} onClick={onEdit}>
            Editar painel
          </Button>
        </div>
      </div>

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

      <div
        className="grid"
        style={{
          gridTemplateColumns: "repeat(12, minmax(0, 1fr))",
          gridTemplateRows: `repeat(${rows}, ${ROW_PX}px)`,
          gap: GAP_PX,
        }}
      >
        {shown.length === 0 && (
          <div
            className="flex flex-col items-center justify-center gap-2 rounded-lg border border-dashed border-line-strong text-center"
            style={{ gridColumn: "1 / -1", gridRow: "1 / span 2" }}
          >
            <p className="text-[14px] text-muted">Seu Início está vazio.</p>
            <button type="button" onClick={onEdit} className="text-[14px] font-medium text-link hover:underline">
              Escolher widgets
            </button>
          </div>
        )}
        {shown.map((p, i) => {
          const def = widget_def(p.id)!;
          // A stored panel may hold one widget twice; the others keep their cards when one hides.
          const twin = shown.slice(0, i).filter((q) => q.id === p.id).length;
          return (
            <section
              key={`${p.id}:${twin}`}
              aria-label={def.name}
              data-widget={p.id}
              data-x={p.x}
              data-y={p.y}
              className="flex min-h-0 min-w-0 flex-col overflow-hidden rounded-lg border border-line bg-card"
              style={grid_area(p)}
            >
              <div className="flex items-center justify-between gap-2 px-4 pt-3 pb-2">
                <h3 className="min-w-0 truncate text-[13.5px] font-semibold">{def.name}</h3>
                {p.id !== "atalhos" && (
                  <Link to={def.module} className="shrink-0 text-[12.5px] font-medium text-link hover:underline">
                    Abrir
                  </Link>
                )}
              </div>
              <div className="min-h-0 flex-1 overflow-hidden px-4 pb-3">{widget_body(p.id, scope, visible)}</div>
            </section>
          );
        })}
      </div>
    </section>
  );
}
