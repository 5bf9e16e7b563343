import { Check, Pencil, Plus, Target, Trash2 } from "lucide-react";
import { useCallback, useState } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { Notice } from "../../kit/Notice";
import { Dialog, Field, field_base, icon_button, input_class } from "../parts";
import type { ViewProps } from "../types";
import { type Kr, type Objective, kr_delete, kr_save, objective_delete, objective_save, okr_list } from "./api";
import { Card, type Outcome, Result, attempt, useLoaded } from "./kit";
import { CONFIDENCES, bar_width, confidence_label, decimal_parse, kr_progress, with_unit } from "./okr";

/** Objectives with their key results: progress, check-ins and the editing of both. */
export function OkrView({ project }: ViewProps) {
  const load = useCallback(() => okr_list(project.id), [project.id]);
  const { data: objectives, error, refresh } = useLoaded(load);
  const [title, setTitle] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [kr, setKr] = useState<Kr | null>(null);
  if (error) return <Notice tone="error">{error}</Notice>;
  if (!objectives) return null;

  const add = async () => {
    if (await attempt(setOutcome, () => objective_save(project.id, null, title))) {
      setTitle("");
      await refresh();
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 className="font-serif text-[22px]">Objetivos e resultados-chave</h2>
        <form
          className="flex items-center gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            void add();
          }}
        >
          <input aria-label="Novo objetivo" placeholder="Novo objetivo" className={`${field_base} h-10 w-80`} value={title} onChange={(e) => setTitle(e.target.value)} />
          <Button type="submit" icon={Plus}>
            Adicionar objetivo
          </Button>
        </form>
      </div>
      <Result outcome={outcome} />
      {objectives.length === 0 && (
        <EmptyState icon={Target} title="Nenhum objetivo" body="Escreva um objetivo e, dentro dele, os resultados-chave que mostram se ele foi alcançado." />
      )}
      {objectives.map((o) => (
        <ObjectiveCard key={o.id} projectId={project.id} objective={o} refresh={refresh} onKr={setKr} />
      ))}
      {kr && (
        <KrForm
          kr={kr}
          onClose={() => setKr(null)}
          onSaved={async () => {
            setKr(null);
            await refresh();
          }}
        />
      )}
    </div>
  );
}

function ObjectiveCard({ projectId, objective, refresh, onKr }: { projectId: number; objective: Objective; refresh: () => Promise<void>; onKr: (k: Kr) => void }) {
  const [renaming, setRenaming] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const rename = async () => {
    if (renaming === null) return;
    if (await attempt(setOutcome, () => objective_save(projectId, objective.id, renaming))) {
      setRenaming(null);
      await refresh();
    }
  };
  const remove = async () => {
    if (await attempt(setOutcome, () => objective_delete(objective.id))) await refresh();
  };
  const blank: Kr = { id: null, objectiveId: objective.id, title: "", startValue: 0, target: 100, current: 0, unit: "", confidence: 2 };
  return (
    <Card label={objective.title}>
      <div className="flex flex-wrap items-start justify-between gap-3">
        {renaming === null ? (
          <h3 className="min-w-0 text-[17px] font-semibold break-words">{objective.title}</h3>
        ) : (
          <form
            className="flex flex-1 items-center gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              void rename();
            }}
          >
            <input aria-label="Título do objetivo" className={`${field_base} h-9 flex-1`} value={renaming} onChange={(e) => setRenaming(e.target.value)} />
            <Button type="submit" variant="primary">
              Salvar
            </Button>
            <Button variant="ghost" onClick={() => setRenaming(null)}>
              Cancelar
            </Button>
          </form>
        )}
        <div className="flex items-center gap-1">
          <button type="button" className={icon_button} aria-label={`Renomear ${objective.title}`} title="Renomear" onClick={() => setRenaming(objective.title)}>
            <Pencil size={15} aria-hidden />
          </button>
          <button type="button" className={icon_button} aria-label={`Excluir ${objective.title}`} title="Excluir" onClick={() => void remove()}>
            <Trash2 size={15} aria-hidden />
          </button>
        </div>
      </div>
      <Result outcome={outcome} />
      <ul className="mt-3 flex flex-col gap-3">
        {objective.krs.map((k) => (
          <KrRow key={`${k.id}:${k.current}:${k.confidence}`} kr={k} refresh={refresh} onEdit={() => onKr(k)} />
        ))}
      </ul>
      {objective.krs.length === 0 && <p className="text-[13.5px] text-muted">Nenhum resultado-chave ainda.</p>}
      <div className="mt-3">
        <Button variant="ghost" icon={Plus} onClick={() => onKr(blank)}>
          Resultado-chave
        </Button>
      </div>
    </Card>
  );
}

function KrRow({ kr, refresh, onEdit }: { kr: Kr; refresh: () => Promise<void>; onEdit: () => void }) {
  const [current, setCurrent] = useState(String(kr.current).replace(".", ","));
  const [confidence, setConfidence] = useState(kr.confidence);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const pct = kr_progress(kr);
  const checkIn = async () => {
    const n = decimal_parse(current);
    if (n === null || Number.isNaN(n)) {
      setOutcome({ tone: "error", text: "escreva o valor atual como número" });
      return;
    }
    if (await attempt(setOutcome, () => kr_save({ ...kr, current: n, confidence }))) await refresh();
  };
  const remove = async () => {
    if (await attempt(setOutcome, () => kr_delete(kr.id as number))) await refresh();
  };
  return (
    <li data-kr={kr.id} className="rounded-md border border-line px-4 py-3">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="min-w-0 flex-1">
          <p className="text-[14.5px] font-medium break-words">{kr.title}</p>
          <p className="text-[13px] text-muted">
            {with_unit(kr.startValue, kr.unit)} → {with_unit(kr.target, kr.unit)} · agora {with_unit(kr.current, kr.unit)} · confiança {confidence_label(kr.confidence)}
          </p>
        </div>
        <span data-pct className={`text-[18px] font-semibold tabular-nums ${pct !== null && pct < 0 ? "text-error" : ""}`}>
          {pct === null ? "—" : `${pct} %`}
        </span>
        <div className="flex items-center gap-1">
          <button type="button" className={icon_button} aria-label={`Editar ${kr.title}`} title="Editar" onClick={onEdit}>
            <Pencil size={15} aria-hidden />
          </button>
          <button type="button" className={icon_button} aria-label={`Excluir ${kr.title}`} title="Excluir" onClick={() => void remove()}>
            <Trash2 size={15} aria-hidden />
          </button>
        </div>
      </div>
      <div className="mt-2 h-2 overflow-hidden rounded-full bg-raised" aria-hidden>
        <div className="h-full rounded-full bg-accent" style={{ width: `${bar_width(pct)}%` }} />
      </div>
      <form
        className="mt-2.5 flex flex-wrap items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void checkIn();
        }}
      >
        <span className="text-[12.5px] font-medium text-muted">Check-in</span>
        <input aria-label={`Valor atual de ${kr.title}`} className={`${field_base} h-8 w-28`} value={current} onChange={(e) => setCurrent(e.target.value)} />
        <select
          aria-label={`Confiança em ${kr.title}`}
          className={`${field_base} h-8`}
          value={confidence}
          onChange={(e) => setConfidence(Number(e.target.value))}
        >
          {CONFIDENCES.map((c) => (
            <option key={c.id} value={c.id}>
              Confiança {c.label}
            </option>
          ))}
        </select>
        <Button type="submit" variant="ghost" icon={Check}>
          Registrar
        </Button>
      </form>
      <Result outcome={outcome} />
    </li>
  );
}

function KrForm({ kr, onClose, onSaved }: { kr: Kr; onClose: () => void; onSaved: () => Promise<void> }) {
  const num = (n: number) => String(n).replace(".", ",");
  const [title, setTitle] = useState(kr.title);
  const [start, setStart] = useState(num(kr.startValue));
  const [target, setTarget] = useState(num(kr.target));
  const [current, setCurrent] = useState(num(kr.current));
  const [unit, setUnit] = useState(kr.unit);
  const [confidence, setConfidence] = useState(kr.confidence);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const save = async () => {
    const values = [start, target, current].map((t) => decimal_parse(t) ?? 0);
    if (values.some(Number.isNaN)) {
      setOutcome({ tone: "error", text: "escreva os valores como números" });
      return;
    }
    const [startValue, targetValue, currentValue] = values;
    if (await attempt(setOutcome, () => kr_save({ ...kr, title, startValue, target: targetValue, current: currentValue, unit, confidence }))) await onSaved();
  };
  return (
    <Dialog label={kr.id === null ? "Novo resultado-chave" : "Editar resultado-chave"} onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field label="Resultado-chave">
          <input className={input_class} value={title} onChange={(e) => setTitle(e.target.value)} placeholder="Ex.: Faltas caem de 18% para 8%" />
        </Field>
        <div className="grid grid-cols-3 gap-3">
          <Field label="Ponto de partida">
            <input className={input_class} value={start} onChange={(e) => setStart(e.target.value)} />
          </Field>
          <Field label="Meta">
            <input className={input_class} value={target} onChange={(e) => setTarget(e.target.value)} />
          </Field>
          <Field label="Atual">
            <input className={input_class} value={current} onChange={(e) => setCurrent(e.target.value)} />
          </Field>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Unidade" hint="Aparece depois dos números.">
            <input className={input_class} value={unit} onChange={(e) => setUnit(e.target.value)} placeholder="%, horários…" />
          </Field>
          <Field label="Confiança">
            <select className={input_class} value={confidence} onChange={(e) => setConfidence(Number(e.target.value))}>
              {CONFIDENCES.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.label}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <Result outcome={outcome} />
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button type="submit" variant="primary">
            Salvar resultado-chave
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
