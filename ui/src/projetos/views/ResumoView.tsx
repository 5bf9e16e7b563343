import { Copy, FileText, Pencil, Plus, Trash2 } from "lucide-react";
import { useCallback, useState } from "react";
import { clipboard_write } from "../../kit/clipboard";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { stamp_parse, today_text } from "../../kit/format";
import { Notice } from "../../kit/Notice";
import { Dialog, Field, area_class, icon_button, input_class } from "../parts";
import type { ViewProps } from "../types";
import { type Report, okr_list, report_delete, report_save, reports_list, sprints_list } from "./api";
import { day_add } from "../../kit/days";
import { day_br, local_day } from "./days";
import { Card, type Outcome, Result, attempt, useLoaded } from "./kit";
import { type Snapshot, report_snapshot, report_text, report_title, snapshot_parse } from "./report";
import { ClosedSprints } from "./SprintView";

interface Loaded {
  reports: Report[];
  sprints: Awaited<ReturnType<typeof sprints_list>>;
}

/** The project's stored reports, newest first; a new one for a chosen period; copy as text. */
export function ResumoView({ project, board }: ViewProps) {
  const scrum = project.methods.includes("scrum");
  const load = useCallback(
    async (): Promise<Loaded> => ({
      reports: await reports_list(project.id),
      sprints: scrum ? await sprints_list(project.id) : [],
    }),
    [project.id, scrum],
  );
  const { data, error, refresh } = useLoaded(load);
  const [making, setMaking] = useState(false);
  const [editing, setEditing] = useState<Report | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!data) return null;

  const copy = (r: Report) => attempt(setOutcome, () => clipboard_write(report_text(r, project.name)), "Resumo copiado como texto.");
  const remove = async (r: Report) => {
    if (await attempt(setOutcome, () => report_delete(r.id as number), "Resumo excluído.")) await refresh();
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="font-serif text-[22px]">Resumos da operação</h2>
        <Button variant="primary" icon={Plus} onClick={() => setMaking(true)}>
          Gerar resumo da operação
        </Button>
      </div>
      <Result outcome={outcome} />
      {data.reports.length === 0 ? (
        <EmptyState
          icon={FileText}
          title="Nenhum resumo guardado"
          body="Um resumo fotografa um período do projeto: entregas, atrasos, sprints e resultados-chave, com um comentário seu."
        />
      ) : (
        <div className="flex flex-col gap-3">
          {data.reports.map((r) => (
            <ReportCard key={r.id} report={r} onCopy={() => void copy(r)} onEdit={() => setEditing(r)} onDelete={() => void remove(r)} />
          ))}
        </div>
      )}
      {scrum && <ClosedSprints sprints={data.sprints} />}
      {making && (
        <NewReport
          project={project}
          board={board}
          onClose={() => setMaking(false)}
          onSaved={async () => {
            setMaking(false);
            setOutcome({ tone: "ok", text: "Resumo guardado." });
            await refresh();
          }}
        />
      )}
      {editing && (
        <EditReport
          report={editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await refresh();
          }}
        />
      )}
    </div>
  );
}

function ReportCard({ report, onCopy, onEdit, onDelete }: { report: Report; onCopy: () => void; onEdit: () => void; onDelete: () => void }) {
  const s = snapshot_parse(report.data);
  const title = report.title === "" ? report_title(report.periodFrom, report.periodTo) : report.title;
  const saved = report.createdAt ? stamp_parse(local_day(report.createdAt)).toLocaleDateString("pt-BR") : "";
  return (
    <Card label={title}>
      <div data-report={report.id} className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-[16px] font-semibold break-words">{title}</h3>
          <p className="text-[12.5px] text-muted">
            {day_br(report.periodFrom)} a {day_br(report.periodTo)}
            {saved && ` · guardado em ${saved}`}
          </p>
        </div>
        <div className="flex items-center gap-1">
          <Button variant="ghost" icon={Copy} onClick={onCopy}>
            Copiar como texto
          </Button>
          <button type="button" className={icon_button} aria-label={`Editar ${title}`} title="Editar título e comentário" onClick={onEdit}>
            <Pencil size={15} aria-hidden />
          </button>
          <button type="button" className={icon_button} aria-label={`Excluir ${title}`} title="Excluir" onClick={onDelete}>
            <Trash2 size={15} aria-hidden />
          </button>
        </div>
      </div>
      {report.note !== "" && <p className="mt-2 text-[14px] whitespace-pre-wrap break-words">{report.note}</p>}
      {s && <Figures s={s} />}
    </Card>
  );
}

function Figures({ s }: { s: Partial<Snapshot> }) {
  const items: Array<[string, string]> = [];
  if (s.totals) items.push(["Tarefas", `${s.totals.done} feitas de ${s.totals.total}`], ["Atrasadas", String(s.totals.overdue)]);
  if (s.delivered) items.push(["Entregues no período", String(s.delivered.length)]);
  if (typeof s.created === "number") items.push(["Criadas no período", String(s.created)]);
  if (s.activeSprint) items.push(["Sprint em andamento", `${s.activeSprint.name}: ${s.activeSprint.done}/${s.activeSprint.planned} pts`]);
  if (items.length === 0) return null;
  return (
    <dl className="mt-3 grid grid-cols-2 gap-3 border-t border-line pt-3 text-[13px] md:grid-cols-5">
      {items.map(([k, v]) => (
        <div key={k}>
          <dt className="text-muted">{k}</dt>
          <dd className="font-medium break-words">{v}</dd>
        </div>
      ))}
    </dl>
  );
}

function NewReport({
  project,
  board,
  onClose,
  onSaved,
}: {
  project: ViewProps["project"];
  board: ViewProps["board"];
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const today = today_text();
  const [from, setFrom] = useState(day_add(today, -6));
  const [to, setTo] = useState(today);
  const [title, setTitle] = useState<string | null>(null);
  const [note, setNote] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  const save = async () => {
    const ok = await attempt(setOutcome, async () => {
      // Read afresh: a project keeps its sprints and key results when a method is switched off.
      const [objectives, all] = await Promise.all([okr_list(project.id), sprints_list(project.id)]);
      const data = report_snapshot({
        columns: board.columns,
        tasks: board.tasks,
        sprints: all,
        objectives,
        gtd: project.methods.includes("gtd"),
        from,
        to,
        today,
      });
      await report_save({
        id: null,
        projectId: project.id,
        createdAt: null,
        periodFrom: from,
        periodTo: to,
        title: title ?? report_title(from, to),
        data: JSON.stringify(data),
        note,
      });
    });
    if (ok) await onSaved();
  };
  return (
    <Dialog label="Gerar resumo da operação" onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="grid grid-cols-2 gap-3">
          <Field label="De">
            <input type="date" className={input_class} value={from} onChange={(e) => setFrom(e.target.value)} />
          </Field>
          <Field label="Até">
            <input type="date" className={input_class} value={to} onChange={(e) => setTo(e.target.value)} />
          </Field>
        </div>
        <Field label="Título">
          <input className={input_class} value={title ?? report_title(from, to)} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        <Field label="Comentário">
          <textarea className={area_class} rows={4} value={note} onChange={(e) => setNote(e.target.value)} />
        </Field>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Guardar resumo
          </Button>
        </div>
      </form>
    </Dialog>
  );
}

function EditReport({ report, onClose, onSaved }: { report: Report; onClose: () => void; onSaved: () => Promise<void> }) {
  const [title, setTitle] = useState(report.title);
  const [note, setNote] = useState(report.note);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const save = async () => {
    if (await attempt(setOutcome, () => report_save({ ...report, title, note }))) await onSaved();
  };
  return (
    <Dialog label="Editar resumo" onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field label="Título">
          <input className={input_class} value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        <Field label="Comentário">
          <textarea className={area_class} rows={4} value={note} onChange={(e) => setNote(e.target.value)} />
        </Field>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Salvar
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
