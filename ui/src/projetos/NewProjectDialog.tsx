import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { useScopeOptions } from "../store/page_store";
import { project_save } from "./api";
import { Dialog, Field, area_class, input_class } from "./parts";
import { project_name_check, setup_of } from "./projects";
import { MethodPicker, RulePicker } from "./MethodPicker";
import { METHODS_DEFAULT } from "./task";

/** "Novo projeto": name, scope, description and the methods; the board starts with the default columns. */
export function NewProjectDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (id: number) => void }) {
  const scopes = useScopeOptions();
  const [name, setName] = useState("");
  const [scope, setScope] = useState("personal");
  const [description, setDescription] = useState("");
  const [methods, setMethods] = useState<string[]>(METHODS_DEFAULT);
  const [focusRule, setFocusRule] = useState("mit3");
  const [reviewDay, setReviewDay] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const create = async () => {
    const refused = project_name_check(name);
    if (refused) return setError(refused);
    setBusy(true);
    try {
      const id = await project_save({ scope, name, description, setup: setup_of(methods, focusRule, reviewDay) });
      onCreated(id);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog label="Novo projeto" onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <Field label="Nome">
          <input autoFocus className={input_class} value={name} onChange={(e) => {
              setName(e.target.value);
              setError(null);
            }}
            placeholder="Ex.: Site da Padaria Sol" />
        </Field>
        <Field label="Escopo">
          <select className={input_class} value={scope} onChange={(e) => setScope(e.target.value)}>
            {scopes.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Descrição">
          <textarea className={area_class} rows={3} value={description} onChange={(e) => setDescription(e.target.value)} />
        </Field>
        <MethodPicker methods={methods} onChange={setMethods} />
        <RulePicker focusRule={focusRule} reviewDay={reviewDay} onFocusRule={setFocusRule} onReviewDay={setReviewDay} />
        <div className="flex flex-wrap items-center justify-end gap-3 border-t border-line pt-4">
          {error && (
            <div className="mr-auto">
              <Notice tone="error">{error}</Notice>
            </div>
          )}
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" type="submit" disabled={busy}>
            Criar projeto
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
