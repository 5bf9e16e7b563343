import { Trash2 } from "lucide-react";
import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { Dialog, Field, area_class, input_class } from "../kit/forms";
import { finance_delete, finance_save } from "./api";
import {
  ACCOUNT_SUGGESTIONS,
  type FinanceNames,
  type Kind,
  type ProjectRef,
  REPEAT_CHOICES,
  type Tx,
  amount_input_text,
  category_suggestions,
  choice_groups,
  form_check,
  kind_switch,
  paid_tick_day,
  repeat_label,
  repetition_txs,
  suggestion_chips,
} from "./ledger";

const OTHER = "\u0000outro";

/** A list of the suggestions and the used values, or a free text field after "Outro… (escrever)". */
function ChoiceField({ label, empty, value, fixed, used, onChange }: { label: string; empty: string; value: string; fixed: string[]; used: string[]; onChange: (v: string) => void }) {
  const groups = choice_groups(fixed, used);
  const offered = value === "" || groups.fixed.includes(value) || groups.used.includes(value);
  const [free, setFree] = useState(!offered);
  if (free)
    return (
      <Field label={label}>
        <span className="flex items-center gap-2">
          <input aria-label={label} className={input_class} value={value} onChange={(e) => onChange(e.target.value)} autoFocus={offered} />
          <button
            type="button"
            className="shrink-0 text-[13px] text-link hover:underline"
            onClick={() => {
              if (!groups.fixed.includes(value) && !groups.used.includes(value)) onChange("");
              setFree(false);
            }}
          >
            Ver lista
          </button>
        </span>
      </Field>
    );
  return (
    <Field label={label}>
      <select className={input_class} value={value} onChange={(e) => (e.target.value === OTHER ? setFree(true) : onChange(e.target.value))}>
        <option value="">{empty}</option>
        <optgroup label="Sugestões">
          {groups.fixed.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </optgroup>
        {groups.used.length > 0 && (
          <optgroup label="Usadas por você">
            {groups.used.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </optgroup>
        )}
        <option value={OTHER}>Outro… (escrever)</option>
      </select>
    </Field>
  );
}

/** The entry form of one transaction, new or existing. */
export function EntryForm({
  initial,
  names,
  projects,
  today,
  onClose,
  onSaved,
}: {
  initial: Tx;
  names: FinanceNames;
  projects: ProjectRef[];
  today: string;
  onClose: () => void;
  onSaved: () => Promise<void>;
}) {
  const [tx, setTx] = useState(initial);
  const [amount, setAmount] = useState(amount_input_text(initial.amount));
  const [repeat, setRepeat] = useState(1);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const isNew = initial.id === null;
  const chips = suggestion_chips(tx, projects, names);
  const patch = (p: Partial<Tx>) => {
    setTx((t) => ({ ...t, ...p }));
    setError(null);
  };

  const save = async () => {
    const checked = form_check(amount, tx.description);
    if ("error" in checked) return setError(checked.error);
    setBusy(true);
    try {
      for (const one of repetition_txs({ ...tx, amount: checked.amount }, isNew ? repeat : 1)) await finance_save(one);
      await onSaved();
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  const remove = async () => {
    if (tx.id === null) return;
    setBusy(true);
    try {
      await finance_delete(tx.id);
      await onSaved();
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  const kind_button = (k: Kind, label: string) => (
    <button
      type="button"
      aria-pressed={tx.kind === k}
      onClick={() => setTx((t) => kind_switch(t, k))}
      className={`h-9 flex-1 rounded-md text-[14px] font-medium ${tx.kind === k ? "bg-accent text-on-accent shadow-sm" : "text-muted hover:text-fg"}`}
    >
      {label}
    </button>
  );

  return (
    <Dialog label="Lançamento" title={<span className="font-mono text-[12px] tracking-[0.16em] text-muted">{isNew ? "NOVO LANÇAMENTO" : "LANÇAMENTO"}</span>} onClose={onClose}>
      <form
        className="flex flex-col gap-4 px-6 py-5"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="flex gap-1 rounded-lg border border-line bg-raised p-1">
          {kind_button("in", "Entrada")}
          {kind_button("out", "Saída")}
        </div>
        <Field label={tx.kind === "in" ? "De quem (cliente ou projeto)" : "Com o quê"}>
          <input autoFocus className={input_class} value={tx.description} onChange={(e) => patch({ description: e.target.value })} />
        </Field>
        {chips.chips.length > 0 && (
          <div className="-mt-2 flex flex-col gap-1.5">
            <span className="text-[12px] text-faint">{chips.title}</span>
            <div className="flex flex-wrap gap-1.5">
              {chips.chips.map((c) => (
                <button key={c} type="button" onClick={() => patch({ description: c })} className="rounded-full border border-line bg-raised px-2.5 py-0.5 text-[12.5px] hover:bg-hover">
                  {c}
                </button>
              ))}
            </div>
          </div>
        )}
        {chips.hint && <p className="-mt-2 text-[12.5px] text-faint">{chips.hint}</p>}
        <div className="grid grid-cols-2 gap-3">
          <Field label="Valor (R$)">
            <input className={input_class} inputMode="decimal" value={amount} placeholder="0,00" onChange={(e) => (setAmount(e.target.value), setError(null))} />
          </Field>
          <Field label={tx.kind === "in" ? "Previsto para" : "Vence em"}>
            <input type="date" className={input_class} value={tx.due} onChange={(e) => e.target.value && patch({ due: e.target.value })} />
          </Field>
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <label className="flex items-center gap-2 text-[14px]">
            <input type="checkbox" checked={tx.paidAt !== null} onChange={(e) => patch({ paidAt: e.target.checked ? paid_tick_day(tx.due, today) : null })} />
            {tx.kind === "in" ? "Já recebi" : "Já paguei"}
          </label>
          {tx.paidAt !== null && (
            <input type="date" aria-label="Dia em que aconteceu" className={`${input_class} max-w-[12rem]`} value={tx.paidAt} onChange={(e) => patch({ paidAt: e.target.value || null })} />
          )}
        </div>
        <div className="grid grid-cols-2 gap-3">
          <ChoiceField key={`c${tx.kind}`} label="Categoria" empty="Sem categoria" value={tx.category} fixed={category_suggestions(tx.scope, tx.kind)} used={names.categories} onChange={(category) => patch({ category })} />
          <ChoiceField label="Conta" empty="Sem conta" value={tx.account} fixed={ACCOUNT_SUGGESTIONS} used={names.accounts} onChange={(account) => patch({ account })} />
        </div>
        {isNew && (
          <Field label="Repetir" hint="Para contas fixas e parcelas. As próximas nascem como previstas.">
            <select className={input_class} value={repeat} onChange={(e) => setRepeat(Number(e.target.value))}>
              {REPEAT_CHOICES.map((n) => (
                <option key={n} value={n}>
                  {repeat_label(n)}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field label="Notas">
          <textarea className={area_class} rows={2} value={tx.notes} onChange={(e) => patch({ notes: e.target.value })} />
        </Field>
        {error && <Notice tone="error">{error}</Notice>}
        <div className="flex flex-wrap items-center justify-end gap-3 border-t border-line pt-4">
          {!isNew && (
            <span className="mr-auto">
              <Button variant="ghost" icon={Trash2} onClick={() => void remove()} disabled={busy}>
                Excluir
              </Button>
            </span>
          )}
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
