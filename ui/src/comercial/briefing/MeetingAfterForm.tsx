// After the meeting: what was agreed goes to the company's CRM history and, when asked, becomes a
// task in one of the scope's projects.
import { Check } from "lucide-react";
import { useEffect, useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { area_class, input_class } from "../../kit/forms";
import { task_blank } from "../../projetos/task";
import { board_get, briefing_after, projects_list, task_save } from "./api";
import { after_column, after_status, after_task_title } from "./briefing";
import type { Gathered, ProjectRef } from "./records";

export function MeetingAfterForm({
  dossier,
  opportunity,
  today,
  onStart,
  onError,
  onDone,
}: {
  dossier: Gathered;
  opportunity: number | null;
  today: string;
  /** An action begins: the screen clears its lines. */
  onStart: () => void;
  onError: (text: string) => void;
  /** Recorded: the status to show. */
  onDone: (status: string) => void;
}) {
  const [projects, setProjects] = useState<ProjectRef[]>([]);
  const [project, setProject] = useState<number | null>(null);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const scope = dossier.scope;

  useEffect(() => {
    let live = true;
    projects_list().then(
      (all) => {
        if (!live) return;
        const mine = all.filter((p) => !p.archived && p.scope === scope);
        setProjects(mine);
        setProject((p) => (mine.some((x) => x.id === p) ? p : null));
      },
      () => {
        if (live) setProjects([]);
      },
    );
    return () => {
      live = false;
    };
  }, [scope]);

  const record = async () => {
    onStart();
    setSending(true);
    const chosen = projects.find((p) => p.id === project) ?? null;
    try {
      await briefing_after(dossier.companyId, opportunity, text, today);
      if (chosen) {
        const board = await board_get(chosen.id);
        const task = task_blank(chosen.id, after_column(board), after_task_title(dossier.client, text));
        await task_save({ ...task, notes: text.trim() });
      }
      setText("");
      onDone(after_status(chosen?.name ?? null));
    } catch (e) {
      onError(error_text(e));
    } finally {
      setSending(false);
    }
  };

  return (
    <section aria-label="Depois da reunião" className="flex flex-col gap-3 rounded-[14px] border border-line bg-card p-5">
      <label className="flex flex-col gap-1.5">
        <span className="text-[13px] font-medium text-muted">Depois da reunião: o que ficou combinado (vira reunião no histórico do CRM)</span>
        <textarea
          className={area_class}
          rows={2}
          placeholder="Ex.: aprovou a fase 2; começar dia 10; paga a parcela na sexta"
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </label>
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Criar tarefa no projeto"
          className={`${input_class} w-auto min-w-[220px] flex-1`}
          value={project ?? ""}
          onChange={(e) => setProject(e.target.value === "" ? null : Number(e.target.value))}
        >
          <option value="">Sem tarefa</option>
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {`Criar tarefa em ${p.name}`}
            </option>
          ))}
        </select>
        <Button variant="primary" icon={Check} disabled={sending || text.trim() === ""} onClick={() => void record()}>
          Registrar
        </Button>
      </div>
    </section>
  );
}
