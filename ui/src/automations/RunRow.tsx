import { RotateCw, Undo2 } from "lucide-react";
import { Button } from "../kit/Button";
import { type AutomationRun, run_buttons, run_struck, run_text, status_of, time_label } from "./automations";

/** One run: its dot, time, text and the buttons its status allows. */
export function RunRow({
  run,
  allRuns,
  busy,
  onOpen,
  onUndo,
  onRerun,
}: {
  run: AutomationRun;
  /** In the list of every run: the automation's name after the time, and "Abrir". */
  allRuns: boolean;
  busy: boolean;
  onOpen: (route: string) => void;
  onUndo: (run: AutomationRun) => void;
  onRerun: (run: AutomationRun) => void;
}) {
  const status = status_of(run.status);
  const b = run_buttons(run, allRuns);
  return (
    <li className="flex flex-wrap items-center gap-3 px-4 py-2.5" data-run={run.id}>
      <span aria-hidden className="size-2.5 shrink-0 rounded-full" style={{ background: status.dot }} />
      <span className="shrink-0 text-[13px] text-muted tabular-nums">
        {time_label(run.at)}
        {allRuns && ` · ${run.automation}`}
      </span>
      <span className={`min-w-0 flex-1 text-[14px] ${run_struck(run) ? "text-muted line-through" : ""}`}>{run_text(run)}</span>
      <span className="sr-only">({status.label})</span>
      {b.open && (
        <Button variant="ghost" onClick={() => onOpen(b.open!)}>
          Abrir
        </Button>
      )}
      {b.undo && (
        <Button variant="ghost" icon={Undo2} disabled={busy} onClick={() => onUndo(run)}>
          Desfazer
        </Button>
      )}
      {b.rerun && (
        <Button variant="ghost" icon={RotateCw} disabled={busy} onClick={() => onRerun(run)}>
          Rodar de novo
        </Button>
      )}
    </li>
  );
}
