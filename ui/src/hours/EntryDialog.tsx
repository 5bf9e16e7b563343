import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { money_parse } from "../kit/format";
import { Dialog, Field, input_class } from "../kit/forms";
import { hours_save } from "./api";
import { clock_text, entry_form_read, rate_input_text } from "./hours";
import { IdSelect, task_choices, useProjectTasks } from "./choices";
import { timer_reload } from "./running_timer";
import type { Entry, Named, ProjectRef } from "./types";

/** "Lançar horas à mão" for a new entry, "Editar horas" for an existing one. */
export function EntryDialog({ initial, companies, projects, onClose }: { initial: Entry; companies: Named[]; projects: ProjectRef[]; onClose: () => void }) {
  const [entry, setEntry] = useState(initial);
  const [duration, setDuration] = useState(clock_text(initial.minutes));
  const [rate, setRate] = useState(initial.id === null ? "" : rate_input_text(initial.rate));
  const [start, setStart] = useState(initial.start ?? "");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const tasks = useProjectTasks(entry.projectId);
  const title = initial.id === null ? "Lançar horas à mão" : "Editar horas";
  const patch = (p: Partial<Entry>) => {
    setEntry((e) => ({ ...e, ...p }));
    setError(null);
  };

  const save = async () => {
    const read = entry_form_read(entry, duration, rate, start, money_parse);
    if ("error" in read) return setError(read.error);
    setBusy(true);
    try {
      await hours_save(read.entry);
      await timer_reload();
      onClose();
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  return (
    <Dialog label={title} onClose={onClose} outsideCloses>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field label="O que foi feito">
          <input className={input_class} value={entry.title} autoFocus onChange={(e) => patch({ title: e.target.value })} />
        </Field>
        <div className="grid grid-cols-2 gap-4">
          <Field label="Cliente">
            <IdSelect className={input_class} value={entry.companyId} none="Sem cliente" options={companies} onPick={(id) => patch({ companyId: id })} />
          </Field>
          <Field label="Projeto">
            <IdSelect className={input_class} value={entry.projectId} none="Sem projeto" options={projects} onPick={(id) => patch({ projectId: id, taskId: null })} />
          </Field>
        </div>
        {tasks.length > 0 && (
          <Field label="Tarefa">
            <IdSelect className={input_class} value={entry.taskId} none="Sem tarefa" options={task_choices(tasks)} onPick={(id) => patch({ taskId: id })} />
          </Field>
        )}
        <div className="grid grid-cols-3 gap-4">
          <Field label="Dia">
            <input type="date" className={input_class} value={entry.day} onChange={(e) => patch({ day: e.target.value })} />
          </Field>
          <Field label="Início (opcional)">
            <input type="time" className={input_class} value={start} onChange={(e) => setStart(e.target.value)} />
          </Field>
          <Field label="Duração">
            <input className={input_class} value={duration} onChange={(e) => setDuration(e.target.value)} />
          </Field>
        </div>
        <div className="grid grid-cols-2 items-end gap-4">
          <Field label="Valor por hora (R$)">
            <input className={input_class} value={rate} placeholder="o do projeto ou cliente" onChange={(e) => setRate(e.target.value)} />
          </Field>
          <label className="flex h-10 items-center gap-2 text-[14px] text-muted">
            <input type="checkbox" checked={entry.billable} onChange={(e) => patch({ billable: e.target.checked })} />
            Cobrável
          </label>
        </div>
        {error && <Notice tone="error">{error}</Notice>}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" type="submit" disabled={busy}>
            Salvar
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
