import { useEffect, useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { input_class } from "../../kit/forms";
import { board_get, projects_list, task_save } from "../../projetos/api";
import type { Project } from "../../projetos/task";
import { task_blank } from "../../projetos/task";
import { task_title_start } from "./funnel";
import type { Opportunity } from "./records";

/** A task in a project of the deal's scope, due on the follow-up's day. */
export function TaskBox({ opp, onClose }: { opp: Opportunity; onClose: () => void }) {
  const [projects, setProjects] = useState<Project[] | null>(null);
  const [project, setProject] = useState<number | null>(null);
  const [title, setTitle] = useState(() => task_title_start(opp));
  const [status, setStatus] = useState<{ error: boolean; text: string } | null>(null);
  const [created, setCreated] = useState(false);
  useEffect(() => {
    let current = true;
    projects_list().then(
      (all) => {
        if (!current) return;
        const open = (Array.isArray(all) ? all : []).filter((p) => !p.archived && p.scope === opp.scope);
        setProjects(open);
        setProject(open[0]?.id ?? null);
      },
      (e) => current && setStatus({ error: true, text: error_text(e) }),
    );
    return () => {
      current = false;
    };
  }, [opp.scope]);

  const create = async () => {
    if (project === null || title.trim() === "") return;
    try {
      const board = await board_get(project);
      const column = board.columns.find((c) => !c.done) ?? board.columns[0];
      const task = { ...task_blank(project, column?.id ?? null, title.trim()), due: opp.followUpAt ? opp.followUpAt.slice(0, 10) : null, priority: 3 };
      await task_save(task);
      setCreated(true);
      setStatus({ error: false, text: "Tarefa criada." });
    } catch (e) {
      setStatus({ error: true, text: error_text(e) });
    }
  };

  return (
    <section aria-label="Criar tarefa num projeto" className="flex flex-col gap-2 rounded-lg border border-line bg-raised/50 p-3">
      <h3 className="text-[13px] font-semibold">Criar tarefa num projeto (prazo = dia do follow-up)</h3>
      {projects !== null && projects.length === 0 ? (
        <p className="text-[13px] text-muted">Nenhum projeto aberto neste escopo.</p>
      ) : (
        <>
          <select
            aria-label="Projeto"
            className={input_class}
            value={project ?? ""}
            onChange={(e) => setProject(e.target.value === "" ? null : Number(e.target.value))}
          >
            {(projects ?? []).map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
          <input aria-label="Título da tarefa" className={input_class} value={title} onChange={(e) => setTitle(e.target.value)} />
        </>
      )}
      {status && <p className={`text-[13px] ${status.error ? "text-error" : "text-ok"}`}>{status.text}</p>}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={onClose}>
          Fechar
        </Button>
        {!created && project !== null && (
          <Button variant="primary" onClick={() => void create()} disabled={title.trim() === ""}>
            Criar
          </Button>
        )}
      </div>
    </section>
  );
}
