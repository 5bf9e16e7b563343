import { ArrowRight, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { Link } from "react-router";
import { panel_delete, panel_new, panel_rename, widget_add, widget_remove, widget_search } from "./edit";
import { type HomeLayout, type WidgetPlacement, home_panel } from "./widgets";

interface Props {
  copy: HomeLayout;
  visible: (path: string) => boolean;
  onChange: (next: HomeLayout) => void;
  onWidgets: (widgets: WidgetPlacement[]) => void;
}

const CARD = "rounded-lg border border-line bg-card p-4";

/** The side column while editing: the catalogue and the saved panels. */
export function PanelEditorAside({ copy, visible, onChange, onWidgets }: Props) {
  const [search, setSearch] = useState("");
  const panel = home_panel(copy);
  const found = widget_search(search, visible);

  return (
    <aside aria-label="Widgets e painéis salvos" className="flex w-full flex-col gap-4 lg:w-[300px] lg:min-w-[260px] lg:max-w-[340px] lg:shrink-0">
      <section aria-label="Widgets" className={CARD}>
        <h3 className="text-[14px] font-semibold">Widgets</h3>
        <p className="mt-1 text-[12.5px] text-muted">Só aparecem os dos módulos que estão no seu menu.</p>
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder="Buscar widget"
          aria-label="Buscar widget"
          className="mt-3 h-9 w-full rounded-md border border-line-strong bg-card px-3 text-[13.5px]"
        />
        <ul className="mt-3 flex flex-col gap-1.5">
          {found.length === 0 && <li className="text-[13px] text-muted">Nenhum widget com esse nome.</li>}
          {found.map((d) => {
            const on = panel.widgets.some((p) => p.id === d.id);
            return (
              <li
                key={d.id}
                data-widget-row={d.id}
                className={`flex items-center gap-2 rounded-md px-2 py-1.5 ${on ? "bg-raised" : ""}`}
              >
                <div className="min-w-0 flex-1">
                  <p className="truncate text-[13.5px] font-medium">{d.name}</p>
                  <p className="truncate text-[12px] text-muted">{`${d.about} · ${d.w} × ${d.h}`}</p>
                </div>
                {on ? (
                  <button
                    type="button"
                    aria-label={`Tirar ${d.name}`}
                    onClick={() => onWidgets(widget_remove(panel.widgets, d.id))}
                    className="h-8 shrink-0 rounded-md border border-line-strong px-2.5 text-[12.5px] font-medium hover:bg-hover"
                  >
                    Tirar
                  </button>
                ) : (
                  <button
                    type="button"
                    aria-label={`Adicionar ${d.name}`}
                    onClick={() => onWidgets(widget_add(panel.widgets, d.id))}
                    className="flex h-8 shrink-0 items-center gap-1 rounded-md border border-line-strong px-2.5 text-[12.5px] font-medium hover:bg-hover"
                  >
                    <Plus size={13} aria-hidden />
                    Adicionar
                  </button>
                )}
              </li>
            );
          })}
        </ul>
        <Link to="/personalizar" className="mt-3 inline-flex items-center gap-1 text-[13px] font-medium text-link hover:underline">
          Ligar outros módulos no menu
          <ArrowRight size={13} aria-hidden />
        </Link>
      </section>

      <section aria-label="Painéis salvos" className={CARD}>
        <h3 className="text-[14px] font-semibold">Painéis salvos</h3>
        <p className="mt-1 text-[12.5px] text-muted">Um Início para cada momento. O app abre no último que você usou.</p>
        <div className="mt-3 flex flex-col gap-1.5">
          {copy.boards.map((b) => {
            const current = b.id === panel.id;
            return (
              <button
                key={b.id}
                type="button"
                aria-pressed={current}
                onClick={() => onChange({ ...copy, current: b.id })}
                className={`flex h-9 items-center justify-between gap-2 rounded-md border px-3 text-left text-[13.5px] ${
                  current ? "border-accent bg-accent-soft" : "border-line hover:bg-raised"
                }`}
              >
                <span className="min-w-0 truncate">{b.name}</span>
                <span className="shrink-0 text-[12px] text-muted">{current ? "editando" : `${b.widgets.length} widgets`}</span>
              </button>
            );
          })}
        </div>
        <label className="mt-3 block text-[12.5px] text-muted">
          Nome deste painel
          <input
            value={panel.name}
            onChange={(e) => onChange(panel_rename(copy, e.target.value))}
            className="mt-1 h-9 w-full rounded-md border border-line-strong bg-card px-3 text-[13.5px] text-fg"
          />
        </label>
        <div className="mt-3 flex gap-2">
          <button
            type="button"
            onClick={() => onChange(panel_new(copy, Date.now()))}
            className="flex h-9 flex-1 items-center justify-center gap-1 rounded-md border border-dashed border-line-strong text-[13px] font-medium hover:bg-raised"
          >
            <Plus size={14} aria-hidden />
            Novo painel
          </button>
          {copy.boards.length > 1 && (
            <button
              type="button"
              aria-label="Apagar este painel"
              title="Apagar este painel"
              onClick={() => onChange(panel_delete(copy))}
              className="flex size-9 items-center justify-center rounded-md border border-line-strong text-muted hover:bg-raised hover:text-fg"
            >
              <Trash2 size={15} aria-hidden />
            </button>
          )}
        </div>
      </section>
      <p className="text-[12px] text-faint">Tamanho de 2 a 12 colunas e de 1 a 4 linhas.</p>
    </aside>
  );
}
