import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { type MenuConfig, type MenuItem, menu_hide, menu_rename, menu_show } from "../menu/menu";
import { item_menu_entries, item_menu_top } from "./sidebar_logic";

export interface ItemMenuTarget {
  module: MenuItem;
  hidden: boolean;
  x: number;
  y: number;
}

const entry =
  "flex h-8 w-full items-center rounded-md px-2.5 text-left text-[13.5px] text-fg hover:bg-raised disabled:opacity-40 disabled:hover:bg-transparent";

/** The right-click menu of a sidebar module: hide or show it, rename it, or open the editor. */
export function ItemMenu({ target, config, onClose }: { target: ItemMenuTarget; config: MenuConfig; onClose: () => void }) {
  const navigate = useNavigate();
  const box = useRef<HTMLDivElement>(null);
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState(target.module.label);
  const mod = target.module;

  useEffect(() => {
    const key = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);

  useEffect(() => {
    if (!renaming) box.current?.querySelector<HTMLElement>("[role=menuitem]:not(:disabled)")?.focus();
  }, [renaming]);

  const outside = (e: React.MouseEvent) => {
    if (box.current && !box.current.contains(e.target as Node)) {
      e.preventDefault();
      onClose();
    }
  };

  const act = (action: ReturnType<typeof item_menu_entries>[number]["action"]) => {
    if (action === "rename") {
      setRenaming(true);
      return;
    }
    if (action === "hide") void menu_hide(config, mod.path).catch(() => {});
    if (action === "show") void menu_show(config, mod.path).catch(() => {});
    if (action === "restore-name") void menu_rename(config, mod.path, "").catch(() => {});
    if (action === "customise") navigate("/personalizar");
    onClose();
  };

  const save = () => {
    void menu_rename(config, mod.path, name).catch(() => {});
    onClose();
  };

  const entries = item_menu_entries(mod.path, mod.label, mod.catalogueLabel, target.hidden);
  return (
    <div className="fixed inset-0 z-50" onMouseDown={outside} onContextMenu={outside}>
      <div
        ref={box}
        role={renaming ? "dialog" : "menu"}
        aria-label={`Opções de ${mod.label}`}
        className="anim-expand absolute w-[240px] rounded-lg border border-line-strong bg-card p-1.5 shadow-lg"
        style={{ left: target.x, top: item_menu_top(target.y, window.innerHeight) }}
      >
        {renaming ? (
          <form
            className="flex flex-col gap-2 p-1.5"
            onSubmit={(e) => {
              e.preventDefault();
              save();
            }}
          >
            <label className="flex flex-col gap-1 text-[12.5px] text-muted">
              Nome no menu
              <input
                autoFocus
                value={name}
                maxLength={40}
                onChange={(e) => setName(e.target.value)}
                className="h-9 rounded-md border border-line-strong bg-panel px-2.5 text-[14px] text-fg focus:border-accent"
              />
            </label>
            <div className="flex gap-2">
              <button type="submit" className="h-8 flex-1 rounded-md bg-accent text-[13.5px] font-medium text-on-accent hover:bg-accent-strong">
                Salvar
              </button>
              <button type="button" onClick={onClose} className="h-8 flex-1 rounded-md border border-line-strong bg-raised text-[13.5px] hover:bg-hover">
                Cancelar
              </button>
            </div>
            <p className="text-[12px] text-faint">Original: {mod.catalogueLabel}</p>
          </form>
        ) : (
          entries.map((e) => (
            <div key={e.action}>
              {e.action === "customise" && <hr className="my-1 border-line" />}
              <button type="button" role="menuitem" disabled={e.disabled} className={entry} onClick={() => act(e.action)}>
                {e.text}
              </button>
            </div>
          ))
        )}
      </div>
    </div>
  );
}
