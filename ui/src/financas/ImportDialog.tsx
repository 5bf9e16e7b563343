import { useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { Dialog, Field, input_class } from "../kit/forms";
import { money_text } from "../kit/format";
import { finance_import, finance_import_preview, finance_list } from "./api";
import { type Tx, day_br, day_month_text } from "./ledger";
import {
  type LeftOut,
  type SignTrouble,
  type StatementRow,
  file_text_read,
  import_footer,
  import_notice,
  sign_notice,
  statement_empty_text,
  statement_preview,
  statement_read,
  statement_summary,
} from "./statement";
import { month_shift } from "../kit/days";

interface Read {
  rows: StatementRow[];
  /** Lines of the file that are no rows: balance lines and what could not be read. */
  leftOut: LeftOut[];
  /** A sign column whose unreadable cells left their lines out. */
  signs: SignTrouble | null;
  proposals: (Tx | null)[];
  /** A receivable of the row's amount due outside the week: offered, chosen only by the user. */
  offers: (Tx | null)[];
  /** Rows in the ledger already: imported before, or entered by hand (`entered`). */
  already: boolean[];
  /** Rows an earlier row of the same file stands for. */
  repeated: boolean[];
  entered: (Tx | null)[];
}

// A file of unreadable lines lists the first ones; the summary counts them all.
const LEFT_OUT_SHOWN = 200;

/** "Importar extrato": reads a bank file here, proposes matches and sends the rows. */
export function ImportDialog({ scope, accounts, onClose, onImported }: { scope: string; accounts: string[]; onClose: () => void; onImported: (notice: string) => Promise<void> }) {
  const [file, setFile] = useState<File | null>(null);
  const [account, setAccount] = useState(accounts[0] ?? "");
  const [card, setCard] = useState(false);
  const [read, setRead] = useState<Read | null>(null);
  const [refused, setRefused] = useState<Set<number>>(new Set());
  const [taken, setTaken] = useState<Set<number>>(new Set());
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const load = async (f: File, card_bill: boolean) => {
    setMessage(null);
    setRefused(new Set());
    setTaken(new Set());
    try {
      const result = statement_read(await file_text_read(f), card_bill);
      if (result.rows.length === 0) {
        setRead(null);
        setMessage(statement_empty_text(result));
        return;
      }
      const days = result.rows.map((r) => r.date).sort();
      const [list, outlook] = await Promise.all([
        finance_list(scope, month_shift(days[0], -1), month_shift(days[days.length - 1], 1)),
        finance_import_preview(scope, result.rows),
      ]);
      setRead({ rows: result.rows, leftOut: result.leftOut, signs: result.signs, ...statement_preview(result.rows, outlook, list) });
    } catch (e) {
      setRead(null);
      setMessage(error_text(e));
    }
  };

  const proposals = read ? read.proposals.filter((p) => p !== null).length : 0;
  const offers = read ? read.offers.filter((p) => p !== null).length : 0;
  const accepted = read ? read.rows.filter((_, i) => match_of(read, i) !== null).length : 0;
  const already = read ? read.already.filter(Boolean).length : 0;
  const repeated = read ? read.repeated.filter(Boolean).length : 0;

  const send = async () => {
    if (!read) return;
    setBusy(true);
    setMessage(null);
    try {
      const rows = read.rows.map((r, i) => ({ ...r, matchId: match_of(read, i) }));
      const summary = await finance_import(scope, account, rows);
      await onImported(import_notice(summary));
    } catch (e) {
      setMessage(error_text(e));
      setBusy(false);
    }
  };

  // The transaction a row settles: its proposal unless refused, else the offer the user took.
  function match_of(r: Read, i: number): number | null {
    if (r.proposals[i]) return refused.has(i) ? null : r.proposals[i].id;
    return taken.has(i) ? (r.offers[i]?.id ?? null) : null;
  }

  const flip = (set: (f: (s: Set<number>) => Set<number>) => void, i: number, on: boolean) =>
    set((s) => {
      const n = new Set(s);
      if (on) n.add(i);
      else n.delete(i);
      return n;
    });
  const toggle = (i: number, refuse: boolean) => flip(setRefused, i, refuse);
  const take = (i: number, on: boolean) => flip(setTaken, i, on);

  return (
    <Dialog label="Importar extrato" title={<span className="font-mono text-[12px] tracking-[0.16em] text-muted">IMPORTAR EXTRATO</span>} onClose={onClose} wide outsideCloses>
      <div className="flex flex-col gap-4 px-6 py-5">
        <div>
          <h3 className="font-serif text-[22px]">Traga o extrato do banco</h3>
          <p className="mt-1 text-[13.5px] text-muted">No app ou site do banco, exporte o extrato em OFX (melhor) ou CSV. O arquivo é lido aqui, neste computador. Nada é enviado.</p>
        </div>
        <div className="grid grid-cols-2 gap-3">
          <Field label="Arquivo">
            <span className="flex min-w-0 items-center gap-2">
              <Button onClick={() => input.current?.click()}>{file ? file.name : "Escolher arquivo"}</Button>
              <input
                ref={input}
                type="file"
                accept=".ofx,.csv,.txt"
                aria-label="Arquivo"
                className="hidden"
                onChange={(e) => {
                  const f = e.target.files?.[0];
                  if (!f) return;
                  setFile(f);
                  void load(f, card);
                }}
              />
            </span>
          </Field>
          <Field label="Conta ou cartão">
            <input className={input_class} list="import-accounts" value={account} placeholder="Nubank" onChange={(e) => setAccount(e.target.value)} />
            <datalist id="import-accounts">
              {accounts.map((a) => (
                <option key={a} value={a} />
              ))}
            </datalist>
          </Field>
        </div>
        <label className="flex items-center gap-2 text-[14px]">
          <input
            type="checkbox"
            checked={card}
            onChange={(e) => {
              setCard(e.target.checked);
              if (file) void load(file, e.target.checked);
            }}
          />
          É fatura de cartão (CSV com gastos positivos)
        </label>
        {!file && !message && <Notice>Escolha o arquivo para ver o que vai entrar antes de importar.</Notice>}
        {message && <Notice tone="error">{message}</Notice>}
        {read && (
          <>
            {read.signs && <Notice tone="error">{sign_notice(read.signs)}</Notice>}
            <p className="text-[13.5px]" data-summary>
              {statement_summary(read.rows.length, read.leftOut.length, proposals, already, repeated, offers)}
            </p>
            <ul aria-label="Linhas do extrato" className="flex max-h-[40vh] flex-col divide-y divide-line overflow-y-auto rounded-lg border border-line">
              {read.rows.map((r, i) => {
                const p = read.proposals[i];
                const off = refused.has(i);
                const offer = read.offers[i];
                const on = taken.has(i);
                const there = read.already[i];
                const again = read.repeated[i];
                const entered = read.entered[i];
                return (
                  <li key={`${r.key}${i}`} className={`flex flex-col gap-1 px-4 py-2.5 ${there || again ? "text-muted" : ""}`}>
                    <span className="flex items-center gap-3">
                      <span className="w-14 shrink-0 font-mono text-[12.5px] text-faint">{day_month_text(r.date)}</span>
                      <span className="min-w-0 flex-1 truncate text-[14px]">{r.description}</span>
                      <span className={`shrink-0 font-mono text-[13.5px] ${r.amount > 0 ? "text-ok" : ""}`}>
                        {r.amount > 0 ? "+ " : "− "}
                        {money_text(Math.abs(r.amount))}
                      </span>
                    </span>
                    {there && (
                      <span className="pl-[4.25rem] text-[12.5px] text-faint">
                        {entered
                          ? `Já lançado: ${entered.description} (${entered.kind === "in" ? "recebido" : "pago"} em ${day_br(entered.paidAt ?? entered.due)})`
                          : "Já importado antes"}
                      </span>
                    )}
                    {again && <span className="pl-[4.25rem] text-[12.5px] text-faint">Repetido no arquivo; entra uma vez só</span>}
                    {p && (
                      <span className="flex flex-wrap items-center gap-2 pl-[4.25rem] text-[12.5px]">
                        <span className={off ? "text-faint line-through" : "text-link"}>
                          Bate com: {p.description} (previsto {money_text(p.amount)}, {day_br(p.due)})
                        </span>
                        <button type="button" aria-pressed={!off} onClick={() => toggle(i, false)} className={`rounded-sm px-2 py-0.5 ${!off ? "bg-accent-soft text-link" : "text-muted hover:text-fg"}`}>
                          Confirmar
                        </button>
                        <button type="button" aria-pressed={off} onClick={() => toggle(i, true)} className={`rounded-sm px-2 py-0.5 ${off ? "bg-raised text-fg" : "text-muted hover:text-fg"}`}>
                          Não é
                        </button>
                      </span>
                    )}
                    {offer && (
                      <span className="flex flex-wrap items-center gap-2 pl-[4.25rem] text-[12.5px]" data-offer="">
                        <span className={on ? "text-link" : "text-muted"}>
                          Pode ser: {offer.description} (a receber {money_text(offer.amount)}, vence {day_br(offer.due)})
                        </span>
                        <button type="button" aria-pressed={on} onClick={() => take(i, true)} className={`rounded-sm px-2 py-0.5 ${on ? "bg-accent-soft text-link" : "text-muted hover:text-fg"}`}>
                          É esta
                        </button>
                        <button type="button" aria-pressed={!on} onClick={() => take(i, false)} className={`rounded-sm px-2 py-0.5 ${!on ? "bg-raised text-fg" : "text-muted hover:text-fg"}`}>
                          Não é
                        </button>
                      </span>
                    )}
                  </li>
                );
              })}
            </ul>
            {read.leftOut.length > 0 && (
              <div className="flex flex-col gap-1.5">
                <p className="text-[13px] text-muted">Ficam de fora:</p>
                <ul aria-label="Linhas deixadas de fora" className="flex max-h-[20vh] flex-col divide-y divide-line overflow-y-auto rounded-lg border border-line text-muted">
                  {read.leftOut.slice(0, LEFT_OUT_SHOWN).map((l, i) => (
                    <li key={i} className="flex items-center gap-3 px-4 py-2">
                      <span className="min-w-[3.5rem] shrink-0 font-mono text-[12.5px] text-faint">{l.date !== null ? day_month_text(l.date) : l.day}</span>
                      <span className="min-w-0 flex-1 truncate text-[14px]">{l.description}</span>
                      <span className="shrink-0 font-mono text-[13.5px]">{l.cents !== null ? money_text(l.cents) : l.amount}</span>
                      <span className="w-28 shrink-0 text-right text-[12.5px]">{l.reason}</span>
                    </li>
                  ))}
                  {read.leftOut.length > LEFT_OUT_SHOWN && <li className="px-4 py-2 text-[12.5px]">e mais {read.leftOut.length - LEFT_OUT_SHOWN}</li>}
                </ul>
              </div>
            )}
          </>
        )}
        <div className="flex flex-wrap items-center justify-end gap-3 border-t border-line pt-4">
          {read && (
            <span className="mr-auto text-[13px] text-muted">
              {import_footer(read.rows.length, accepted, already, repeated)}
            </span>
          )}
          <Button variant="ghost" onClick={onClose}>
            Cancelar
          </Button>
          <Button variant="primary" onClick={() => void send()} disabled={!read || busy}>
            Importar
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
