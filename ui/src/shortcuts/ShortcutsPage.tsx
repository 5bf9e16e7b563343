import { Keyboard, RotateCcw } from "lucide-react";
import { useEffect, useState } from "react";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { PageHeader } from "../kit/PageHeader";
import { setting_write, usePageStore } from "../store/page_store";
import {
  type ShortcutAction,
  type ShortcutId,
  ShortcutActions,
  capture_decide,
  combo_caps,
  shortcut_capture,
  shortcut_overridden,
  shortcut_restored,
  shortcuts_badge,
  shortcuts_effective,
  shortcuts_stored,
} from "./shortcuts";

// A failed write leaves the setting and the page as they were.
const write = (stored: Record<string, unknown>) => setting_write("shortcuts", stored).catch(() => {});

/** "Atalhos de teclado": every application shortcut, changed by pressing the new combination. */
export function ShortcutsPage() {
  const store = usePageStore();
  const stored = shortcuts_stored(store.settings);
  const map = shortcuts_effective(store.settings);
  const [capturing, setCapturing] = useState<ShortcutId | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  useEffect(() => {
    if (capturing === null) return;
    shortcut_capture.set(true);
    const take = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const settings = store.settings;
      const outcome = capture_decide(capturing, e, shortcuts_stored(settings), shortcuts_effective(settings));
      if (outcome.kind === "message") {
        setMessage(outcome.text);
        return;
      }
      if (outcome.kind === "store") void write(outcome.stored);
      setCapturing(null);
      setMessage(null);
    };
    window.addEventListener("keydown", take, true);
    return () => {
      window.removeEventListener("keydown", take, true);
      shortcut_capture.set(false);
    };
  }, [capturing, store.settings]);

  const badge = shortcuts_badge(stored);
  return (
    <div className="mx-auto w-full max-w-[900px] px-8 py-10">
      <PageHeader
        title="Atalhos de teclado"
        subtitle="Clique em Mudar e pressione a nova combinação. Esc cancela."
        badge={badge && <Badge>{badge}</Badge>}
        actions={
          badge && (
            <Button variant="ghost" icon={RotateCcw} onClick={() => void write({})}>
              Restaurar todos
            </Button>
          )
        }
      />
      <ul className="anim-rise mt-6 divide-y divide-line overflow-hidden rounded-lg border border-line bg-card">
        {ShortcutActions.map((action) => (
          <ShortcutRow
            key={action.id}
            action={action}
            combo={map[action.id]}
            capturing={capturing === action.id}
            message={capturing === action.id ? message : null}
            overridden={shortcut_overridden(stored, action.id)}
            onChange={() => {
              setMessage(null);
              setCapturing(action.id);
            }}
            onCancel={() => {
              setMessage(null);
              setCapturing(null);
            }}
            onRestore={() => void write(shortcut_restored(stored, action.id))}
          />
        ))}
      </ul>
      <p className="mt-3 text-[12.5px] text-faint">
        Ctrl+C, Ctrl+V, Ctrl+Z e outras combinações de edição ficam reservadas. No Mac, Ctrl vale como ⌘.
      </p>
    </div>
  );
}

interface RowProps {
  action: ShortcutAction;
  combo: string;
  capturing: boolean;
  message: string | null;
  overridden: boolean;
  onChange: () => void;
  onCancel: () => void;
  onRestore: () => void;
}

function ShortcutRow({ action, combo, capturing, message, overridden, onChange, onCancel, onRestore }: RowProps) {
  return (
    <li className={`flex flex-wrap items-center gap-x-4 gap-y-2 px-5 py-3.5 ${capturing ? "bg-accent-soft" : ""}`} data-action={action.id}>
      <div className="min-w-0 flex-1">
        <p className="text-[14.5px] font-medium">{action.label}</p>
        {action.hint && <p className="text-[12.5px] text-muted">{action.hint}</p>}
      </div>
      {capturing ? (
        <span className="flex items-center gap-2 text-[13px] text-link">
          <Keyboard size={16} aria-hidden className="animate-pulse" />
          Pressione a combinação…
        </span>
      ) : (
        <span className="flex items-center gap-1" aria-label={combo || "sem atalho"}>
          {combo_caps(combo).map((cap, i) => (
            <kbd key={i} className="min-w-7 rounded border border-line-strong bg-raised px-1.5 py-0.5 text-center font-mono text-[12px]">
              {cap}
            </kbd>
          ))}
        </span>
      )}
      <div className="flex items-center gap-1">
        {capturing ? (
          <Button variant="ghost" onClick={onCancel}>
            Cancelar
          </Button>
        ) : (
          <Button onClick={onChange}>Mudar</Button>
        )}
        {overridden && !capturing && (
          <Button
            variant="ghost"
            icon={RotateCcw}
            title={`Voltar para ${action.default}`}
            ariaLabel={`Voltar ${action.label} para ${action.default}`}
            onClick={onRestore}
          />
        )}
      </div>
      {capturing && message && (
        <p role="alert" className="w-full text-[13px] text-error">
          {message}
        </p>
      )}
    </li>
  );
}
