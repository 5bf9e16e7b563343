import { Search } from "lucide-react";
import { type KeyboardEvent, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { Modal } from "../kit/modal";
import { menu_normalise } from "../menu/menu";
import { module_icon } from "../modules/catalogue";
import { usePageStore } from "../store/page_store";
import { type PaletteEntry, palette_chosen, palette_entries, palette_match, palette_step } from "./palette";

/** The search palette over the frame: finds a module by name and opens it. */
export function Palette({ onClose }: { onClose: () => void }) {
  const store = usePageStore();
  const navigate = useNavigate();
  const entries = useMemo(() => palette_entries(menu_normalise(store.settings["ui.menu"])), [store.settings]);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const rows = useMemo(() => palette_match(entries, query), [entries, query]);
  const list = useRef<HTMLUListElement>(null);

  useEffect(() => {
    list.current?.children[selected]?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);

  const open = (entry: PaletteEntry | null) => {
    if (!entry) return;
    navigate(entry.module.path);
    onClose();
  };

  const key = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((s) => palette_step(s, rows.length, e.key as "ArrowDown" | "ArrowUp"));
    } else if (e.key === "Enter") {
      e.preventDefault();
      open(palette_chosen(rows, selected));
    }
  };

  return (
    <Modal label="Buscar" onClose={onClose} onBackdrop={onClose} className="anim-fade fixed inset-0 z-50 flex items-start justify-center bg-[rgb(8_14_34/0.5)] pt-[18vh] [animation-duration:0.2s]">
      <div
        style={{ animationDuration: "0.25s" }}
        className="anim-rise w-[560px] max-w-[92vw] overflow-hidden rounded-xl border border-line-strong bg-card shadow-xl"
      >
        <div className="flex h-12 items-center gap-3 border-b border-line px-4">
          <Search size={16} aria-hidden className="shrink-0 text-muted" />
          <label htmlFor="palette-query" className="sr-only">
            Buscar
          </label>
          <input
            id="palette-query"
            autoFocus
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={key}
            placeholder="Buscar módulos pelo nome ou pelo assunto..."
            autoComplete="off"
            spellCheck={false}
            className="h-full min-w-0 flex-1 bg-transparent text-[14.5px] outline-none placeholder:text-faint"
          />
          <kbd className="rounded border border-line-strong bg-raised px-1.5 py-0.5 font-mono text-[11px] text-muted">Esc</kbd>
        </div>
        {rows.length === 0 ? (
          <p className="py-8 text-center text-[13.5px] text-muted">Nada encontrado.</p>
        ) : (
          <ul ref={list} role="listbox" aria-label="Módulos" className="max-h-[320px] overflow-y-auto py-1.5">
            {rows.map((entry, i) => {
              const Icon = module_icon(entry.module);
              return (
                <li
                  key={entry.module.path}
                  role="option"
                  aria-selected={i === selected}
                  onMouseMove={() => i !== selected && setSelected(i)}
                  onClick={() => open(entry)}
                  className={`mx-1.5 flex cursor-pointer items-center gap-3 rounded-md px-3 py-2 text-[14px] ${
                    i === selected ? "bg-hover" : ""
                  }`}
                >
                  <Icon size={16} strokeWidth={1.8} aria-hidden className="shrink-0 text-muted" />
                  <span className="shrink-0 font-medium">{entry.name}</span>
                  <span className="ml-auto min-w-0 truncate pl-4 text-right text-[12.5px] text-faint">{entry.module.summary}</span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </Modal>
  );
}
