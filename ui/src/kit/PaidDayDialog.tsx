import { useState } from "react";
import { Button } from "./Button";
import { day_read } from "./days";
import { Dialog, Field, input_class } from "./forms";
import { money_text } from "./format";

export const PAID_DAY_INVALID = "Dia do recebimento: data inválida.";
export const PAID_DAY_AHEAD = "O dia do recebimento não pode ser depois de hoje.";

/** The day typed for "Recebi", or why it cannot be: money received has a day that has come. */
export function paid_day_check(text: string, today: string): { day: string } | { error: string } {
  const day = day_read(text);
  if (day === null) return { error: PAID_DAY_INVALID };
  if (day > today) return { error: PAID_DAY_AHEAD };
  return { day };
}

/** "Quando o dinheiro entrou?": the day an income is marked received, today unless the user says otherwise. */
export function PaidDayDialog({
  what,
  amount,
  today,
  onClose,
  onPaid,
}: {
  what: string;
  amount: number;
  today: string;
  onClose: () => void;
  onPaid: (day: string) => Promise<void>;
}) {
  const [day, setDay] = useState(today);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    const read = paid_day_check(day, today);
    if ("error" in read) return setError(read.error);
    setBusy(true);
    await onPaid(read.day);
  };
  return (
    <Dialog label="Quando o dinheiro entrou?" onClose={onClose} outsideCloses width={420}>
      <form
        noValidate
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void confirm();
        }}
      >
        <p className="text-[14px] text-muted">
          {what} · {money_text(amount)}. Use o dia em que o pagamento caiu na conta.
        </p>
        <Field label="Dia do recebimento">
          <input
            type="date"
            autoFocus
            className={input_class}
            value={day}
            max={today}
            onChange={(e) => {
              setDay(e.target.value);
              setError(null);
            }}
          />
        </Field>
        {error && (
          <p role="alert" className="text-[13.5px] text-error">
            {error}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" type="submit" disabled={busy}>
            Confirmar recebimento
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
