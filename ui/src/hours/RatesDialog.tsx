import { useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { Dialog, field_base } from "../kit/forms";
import { hours_rate_set } from "./api";
import { rate_input_text, rate_leave } from "./hours";
import type { RateLists, RateRow } from "./types";

type Kind = "company" | "project";

/** "Valores por hora": the rate of each company and project of the scope, saved on leaving a field. */
export function RatesDialog({ scopeName, lists, onClose }: { scopeName: string; lists: RateLists; onClose: () => void }) {
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const title = `Valores por hora · ${scopeName}`;
  return (
    <Dialog label={title} onClose={onClose} outsideCloses>
      <div className="flex flex-col gap-5 px-6 py-5">
        <p className="text-[14px] text-muted">
          Em reais por hora. O valor do projeto vale sobre o do cliente. Mudar aqui vale para as horas novas; as já lançadas guardam o valor que tinham.
        </p>
        <Section title="Clientes (CRM)" empty="Nenhum cliente neste escopo. Cadastre em CRM e Funil." rows={lists.companies} kind="company" hint="sem valor" onMessage={setMessage} />
        <Section title="Projetos" empty="Nenhum projeto neste escopo." rows={lists.projects} kind="project" hint="o do cliente" onMessage={setMessage} />
        {message && <Notice tone={message.ok ? "ok" : "error"}>{message.text}</Notice>}
        <div className="flex justify-end">
          <Button variant="primary" onClick={onClose}>
            Pronto
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

function Section({
  title,
  empty,
  rows,
  kind,
  hint,
  onMessage,
}: {
  title: string;
  empty: string;
  rows: RateRow[];
  kind: Kind;
  hint: string;
  onMessage: (m: { text: string; ok: boolean }) => void;
}) {
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{title}</h3>
      {rows.length === 0 ? (
        <p className="text-[13.5px] text-faint">{empty}</p>
      ) : (
        <ul className="flex flex-col divide-y divide-line rounded-lg border border-line">
          {rows.map((r) => (
            <RateLine key={r.id} row={r} kind={kind} hint={hint} onMessage={onMessage} />
          ))}
        </ul>
      )}
    </section>
  );
}

function RateLine({ row, kind, hint, onMessage }: { row: RateRow; kind: Kind; hint: string; onMessage: (m: { text: string; ok: boolean }) => void }) {
  const [started, setStarted] = useState(() => rate_input_text(row.rate));
  const [text, setText] = useState(started);
  const leave = async () => {
    const what = rate_leave(text, started, row.name);
    if (what.kind === "none") return;
    if (what.kind === "error") return onMessage({ text: what.message, ok: false });
    try {
      await hours_rate_set(kind, row.id, what.rate);
      const shown = rate_input_text(what.rate);
      setStarted(shown);
      setText(shown);
      onMessage({ text: `Valor de ${row.name} salvo.`, ok: true });
    } catch (e) {
      onMessage({ text: error_text(e), ok: false });
    }
  };
  return (
    <li className="flex items-center justify-between gap-4 px-4 py-2">
      <span className="min-w-0 flex-1 truncate text-[14px]">{row.name}</span>
      <input
        aria-label={`Valor por hora de ${row.name}`}
        className={`${field_base} h-10 w-36 shrink-0 text-right font-mono`}
        value={text}
        placeholder={hint}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => void leave()}
        onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
      />
    </li>
  );
}
