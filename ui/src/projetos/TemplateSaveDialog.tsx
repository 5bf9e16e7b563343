import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { template_save } from "./api";
import { Dialog, Field, input_class } from "./parts";
import type { Board, Project } from "./task";
import { type TemplateChoice, open_task_titles, template_data, template_record } from "./templates";

/**
 * "Salvar como modelo": the project's way of working, as it was last saved, becomes a new template
 * of "Meus modelos" in the new-project dialog.
 */
export function TemplateSaveDialog({ project, board, onClose }: { project: Project; board: Board; onClose: () => void }) {
  const open_tasks = open_task_titles(board).length;
  const [name, setName] = useState(project.name);
  const [about, setAbout] = useState("");
  const [choice, setChoice] = useState<TemplateChoice>({ columns: true, methods: true, ritual: project.reviewDay !== null, tasks: false });
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const save = async () => {
    setBusy(true);
    setOutcome(null);
    try {
      await template_save(template_record(name, about, template_data(project, board, choice)));
      setOutcome({ ok: true, text: "Modelo salvo." });
    } catch (e) {
      setOutcome({ ok: false, text: error_text(e) });
    } finally {
      setBusy(false);
    }
  };

  const box = (key: keyof TemplateChoice, label: string, disabled = false) => (
    <label className={`flex items-center gap-2 text-[14px] ${disabled ? "text-faint" : ""}`}>
      <input
        type="checkbox"
        className="size-4 accent-[var(--t-accent)]"
        checked={choice[key] && !disabled}
        disabled={disabled}
        onChange={(e) => setChoice({ ...choice, [key]: e.target.checked })}
      />
      {label}
    </label>
  );

  return (
    <Dialog label="Salvar como modelo" onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim() !== "") void save();
        }}
      >
        <Field label="Nome do modelo">
          <input autoFocus className={input_class} value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Para que serve (aparece na galeria)">
          <input className={input_class} value={about} placeholder="Ex.: sites de uma página, do briefing à publicação" onChange={(e) => setAbout(e.target.value)} />
        </Field>
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1.5 text-[13px] font-medium text-muted">O que vai no modelo</legend>
          {box("columns", `Colunas do quadro, com cores e limites (${board.columns.length})`)}
          {box("methods", "Métodos ligados")}
          {box("ritual", project.reviewDay === null ? "Ritual (o projeto não tem revisão semanal)" : "Ritual", project.reviewDay === null)}
          {box("tasks", open_tasks === 0 ? "Tarefas abertas como passos de partida (nenhuma aberta)" : `Tarefas abertas como passos de partida (${open_tasks})`, open_tasks === 0)}
        </fieldset>
        {outcome &&
          (outcome.ok ? (
            <div role="status" className="flex flex-col gap-0.5 text-[13.5px]">
              <span className="font-medium text-ok">{outcome.text}</span>
              <span className="text-muted">Ele aparece na aba “Meus modelos” ao criar um novo projeto.</span>
            </div>
          ) : (
            <Notice tone="error">{outcome.text}</Notice>
          ))}
        <div className="flex justify-end gap-3 border-t border-line pt-4">
          <Button variant="ghost" onClick={onClose}>
            {outcome?.ok ? "Fechar" : "Cancelar"}
          </Button>
          <Button variant="primary" type="submit" disabled={busy || name.trim() === "" || outcome?.ok === true}>
            Salvar modelo
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
