// Typed work is never lost by leaving: every editor that saves on "Salvar" says here whether it has
// unsaved changes, and the frame asks before the route changes or the page reloads.
import { useEffect, useRef } from "react";
import { useBlocker } from "react-router";
import { Button } from "./Button";
import { Dialog } from "./forms";

type Editor = { dirty: boolean; save: () => Promise<boolean> };
const editors = new Set<{ current: Editor }>();

/** Whether any editor on the page holds changes not saved yet. */
export function unsaved_any(): boolean {
  for (const e of editors) if (e.current.dirty) return true;
  return false;
}

/** Saves every editor with changes, in the order they were drawn; false at the first that fails (it shows why). */
export async function unsaved_save_all(): Promise<boolean> {
  for (const e of [...editors]) if (e.current.dirty && !(await e.current.save())) return false;
  return true;
}

/**
 * Marks this editor's copy as unsaved while `dirty`: leaving the route asks "Salvar", "Descartar"
 * or "Continuar editando", and a reload asks through the browser. `save` resolves true once saved.
 */
export function useUnsaved(dirty: boolean, save: () => Promise<boolean>) {
  // Read at the moment of leaving, so the latest render's state counts.
  const entry = useRef<Editor>({ dirty, save });
  entry.current = { dirty, save };
  useEffect(() => {
    editors.add(entry);
    return () => {
      editors.delete(entry);
    };
  }, []);
}

/** Within the frame, under the router: the question before a route change, and the reload prompt. */
export function UnsavedGuard() {
  const blocker = useBlocker(
    ({ currentLocation, nextLocation }) =>
      (currentLocation.pathname !== nextLocation.pathname || currentLocation.search !== nextLocation.search) && unsaved_any(),
  );
  const saving = useRef(false);

  useEffect(() => {
    const ask = (e: BeforeUnloadEvent) => {
      if (!unsaved_any()) return;
      e.preventDefault();
      // Older engines show their prompt only for a return value.
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", ask);
    return () => window.removeEventListener("beforeunload", ask);
  }, []);

  if (blocker.state !== "blocked") return null;
  const stay = () => blocker.reset?.();
  const save = async () => {
    if (saving.current) return;
    saving.current = true;
    try {
      if (await unsaved_save_all()) blocker.proceed?.();
      else stay();
    } finally {
      saving.current = false;
    }
  };
  return (
    <Dialog label="Mudanças não salvas" onClose={stay} width={460}>
      <div className="flex flex-col gap-4 px-6 py-5">
        <p className="text-[14px] leading-relaxed text-muted">Há mudanças nesta tela que ainda não foram salvas. Salvar antes de sair?</p>
        <div className="flex flex-wrap justify-end gap-2">
          <Button onClick={stay}>Continuar editando</Button>
          <Button variant="ghost" onClick={() => blocker.proceed?.()}>
            Descartar
          </Button>
          <Button variant="primary" onClick={() => void save()}>
            Salvar
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
