// Small pieces the Mesa, the editor and the dialogs share.
import type { Installment } from "./page/types";
import { DOC_STATUS_NAMES, type DocStatus } from "./page/types";
import { installment_state, type PartDot } from "./desk";
import { Button } from "../kit/Button";

const CHIP: Record<DocStatus, string> = {
  rascunho: "bg-raised text-muted",
  enviada: "bg-[#FBEBC8] text-[#7A4B00] dark:bg-[#3A2A08] dark:text-[#F5C56B]",
  aceita: "bg-ok-bg text-ok",
  assinado: "bg-ok-bg text-ok",
  recusada: "bg-error/15 text-error",
  emitido: "bg-accent-soft text-link",
  cancelado: "bg-raised text-faint line-through",
};

export function StatusChip({ status }: { status: DocStatus }) {
  return <span className={`inline-block rounded-sm px-2 py-0.5 text-[12.5px] font-medium whitespace-nowrap ${CHIP[status]}`}>{DOC_STATUS_NAMES[status]}</span>;
}

const DOT: Record<PartDot["state"], string> = {
  paga: "bg-ok border-ok",
  atrasada: "bg-error border-error",
  "a receber": "bg-transparent border-faint",
};

export function PartDots({ dots }: { dots: PartDot[] }) {
  if (dots.length === 0) return null;
  return (
    <span className="inline-flex flex-wrap gap-1">
      {dots.map((d, i) => (
        <span key={i} title={d.tooltip} data-state={d.state} className={`inline-block size-2.5 rounded-full border-[1.5px] ${DOT[d.state]}`} />
      ))}
    </span>
  );
}

/** The state of a linked installment, with its receipt button. */
export function InstallmentStateView({
  part,
  today,
  busy,
  onIssue,
  onShow,
}: {
  part: Installment;
  today: string;
  busy?: boolean;
  onIssue: (p: Installment) => void;
  onShow: (receiptId: number) => void;
}) {
  const s = installment_state(part, today);
  if (s.kind === "none") return null;
  if (s.kind === "receipt")
    return (
      <Button variant="ghost" onClick={() => onShow(s.receiptId)}>
        Ver recibo
      </Button>
    );
  if (s.kind === "paid")
    return (
      <span className="inline-flex items-center gap-2">
        <span className="text-[13px] text-ok">{s.text}</span>
        <Button disabled={busy} onClick={() => onIssue(part)}>
          Emitir recibo
        </Button>
      </span>
    );
  return <span className={`text-[13px] ${s.kind === "overdue" ? "font-medium text-error" : "text-muted"}`}>{s.text}</span>;
}

export const PDF_TOOLTIP = 'Abre a impressão do sistema: escolha "Salvar como PDF"';
