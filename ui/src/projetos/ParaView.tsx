import { DndContext, type DragEndEvent, KeyboardSensor, PointerSensor, useDraggable, useDroppable, useSensor, useSensors } from "@dnd-kit/core";
import { CSS } from "@dnd-kit/utilities";
import { ArrowLeft } from "lucide-react";
import { useMemo, useState } from "react";
import { Link } from "react-router";
import { command_call, error_text } from "../bridge/command";
import { Notice } from "../kit/Notice";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeNames } from "./hooks";
import { PARA_GROUPS, type ParaGroupId, para_group_of, para_groups, para_move } from "./projects";
import type { Project } from "./task";

/**
 * "Visão PARA": the projects in the drawers Projetos, Áreas, Recursos and Arquivo. Dropping a
 * project on another drawer (or choosing it in the card's menu) files, archives or restores it.
 */
export function ParaView({ projects, reload, onOpen }: { projects: Project[]; reload: () => Promise<void>; onOpen: (id: number) => void }) {
  const groups = useMemo(() => para_groups(projects), [projects]);
  const [error, setError] = useState<{ id: number; text: string } | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }), useSensor(KeyboardSensor));

  const move = async (p: Project, to: ParaGroupId) => {
    try {
      for (const c of para_move(p, to)) await command_call(c.command, c.args);
      setError(null);
    } catch (e) {
      setError({ id: p.id, text: error_text(e) });
    }
    await reload();
  };
  const dropped = (e: DragEndEvent) => {
    const p = projects.find((x) => `project:${x.id}` === e.active.id);
    const to = e.over ? (String(e.over.id).slice(5) as ParaGroupId) : null;
    if (p && to) void move(p, to);
  };

  return (
    <div>
      <ModuleHeader module={module_for_location("/projetos")} title="Visão PARA" />
      <div className="mx-auto flex max-w-[1200px] flex-col gap-4 px-8 py-8">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <Link to="/projetos" className="inline-flex items-center gap-1.5 text-[13.5px] text-muted hover:text-fg">
            <ArrowLeft size={14} aria-hidden />
            Todos os projetos
          </Link>
          <p className="text-[13px] text-muted">Arraste um projeto para outra gaveta, ou use o menu do cartão.</p>
        </div>
        <DndContext sensors={sensors} onDragEnd={dropped}>
          <div className="grid grid-cols-4 gap-4">
            {groups.map((g) => (
              <Drawer key={g.id} id={g.id} label={g.label} hint={g.hint} count={g.projects.length}>
                {g.projects.map((p) => (
                  <ParaCard key={p.id} project={p} onOpen={() => onOpen(p.id)} onMove={(to) => void move(p, to)} error={error?.id === p.id ? error.text : null} />
                ))}
              </Drawer>
            ))}
          </div>
        </DndContext>
      </div>
    </div>
  );
}

function Drawer({ id, label, hint, count, children }: { id: ParaGroupId; label: string; hint: string; count: number; children: React.ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: `para:${id}` });
  return (
    <section
      ref={setNodeRef}
      aria-label={label}
      className={`flex min-h-[320px] min-w-0 flex-col gap-2 rounded-lg border p-3 transition-colors ${isOver ? "border-accent bg-accent-soft/40" : "border-line bg-raised/60"}`}
    >
      <header className="px-1 pb-1">
        <div className="flex items-center justify-between">
          <h2 className="text-[15px] font-semibold">{label}</h2>
          <span className="font-mono text-[12px] text-muted">{count}</span>
        </div>
        <p className="text-[12.5px] text-faint">{hint}</p>
      </header>
      {children}
      {count === 0 && <p className="px-1 py-6 text-center text-[12.5px] text-faint">Nenhum projeto aqui.</p>}
    </section>
  );
}

function ParaCard({ project: p, onOpen, onMove, error }: { project: Project; onOpen: () => void; onMove: (to: ParaGroupId) => void; error: string | null }) {
  const { attributes, listeners, setNodeRef, transform, isDragging } = useDraggable({ id: `project:${p.id}` });
  const scope = useScopeNames().find((s) => s.id === p.scope)?.name ?? p.scope;
  const here = para_group_of(p);
  return (
    <div
      ref={setNodeRef}
      style={{ transform: CSS.Translate.toString(transform) }}
      className={`relative flex flex-col gap-1.5 rounded-md border border-line bg-card p-3 ${isDragging ? "z-10 shadow-lg" : ""}`}
      data-project={p.id}
      {...attributes}
      {...listeners}
      aria-label={p.name}
    >
      <button type="button" onClick={onOpen} className="text-left text-[14px] font-medium break-words hover:underline">
        {p.name}
      </button>
      <span className="text-[12px] text-faint">
        {scope} · {p.open} {p.open === 1 ? "aberta" : "abertas"}
      </span>
      <select
        aria-label={`Mover ${p.name} para`}
        className="h-8 rounded-sm border border-line bg-panel px-1.5 text-[12.5px] text-muted"
        value={here}
        onPointerDown={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.stopPropagation()}
        onChange={(e) => onMove(e.target.value as ParaGroupId)}
      >
        {PARA_GROUPS.map((g) => (
          <option key={g.id} value={g.id}>
            {g.id === here ? `Em ${g.label}` : `Mover para ${g.label}`}
          </option>
        ))}
      </select>
      {error && <Notice tone="error">{error}</Notice>}
    </div>
  );
}
