import { Copy } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { clipboard_write } from "../kit/clipboard";
import { Dialog, Field, input_class } from "../kit/forms";
import { money_text } from "../kit/format";
import { finance_list } from "./api";
import { type Tx, day_br } from "./ledger";
import { type RevenueGroup, type Span, type SpanChoice, SPAN_CHOICES, change_text, previous_span, revenue_summary, revenue_text, span_of, span_text } from "./revenue";

/** "Resumo das receitas": where the period's incomes came from and what is still to come. */
export function RevenueDialog({ scope, scopeName, year, month, today, onClose }: { scope: string; scopeName: string; year: number; month: number; today: string; onClose: () => void }) {
  const [choice, setChoice] = useState<SpanChoice>("mes");
  const [custom, setCustom] = useState<Span>(() => span_of("mes", year, month, { from: "", to: "" }));
  const span = span_of(choice, year, month, custom);
  const [list, setList] = useState<Tx[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const valid = span.from !== "" && span.to !== "" && span.from <= span.to;

  useEffect(() => {
    if (!valid) return;
    let live = true;
    setList(null);
    setError(null);
    finance_list(scope, previous_span(span).from, span.to).then(
      (l) => live && setList(l),
      (e) => live && setError(error_text(e)),
    );
    return () => {
      live = false;
    };
  }, [scope, span.from, span.to, valid]);

  const s = useMemo(() => (list && valid ? revenue_summary(list, span, today) : null), [list, span.from, span.to, today, valid]);

  const copy = async () => {
    if (!s) return;
    try {
      await clipboard_write(revenue_text(scopeName, span, s));
      setCopied(true);
      setTimeout(() => setCopied(false), 1600);
    } catch (e) {
      setError(error_text(e));
    }
  };

  return (
    <Dialog label="Resumo das receitas" onClose={onClose} wide>
      <div className="flex flex-col gap-4 px-6 py-5">
        <p className="text-[13.5px] text-muted">
          {scopeName}
          {valid ? ` · ${span_text(span)}` : ""}
        </p>
        <div role="tablist" aria-label="Período" className="flex flex-wrap gap-1">
          {SPAN_CHOICES.map((c) => (
            <button
              key={c.id}
              type="button"
              role="tab"
              aria-selected={choice === c.id}
              onClick={() => {
                if (c.id === "datas") setCustom(span);
                setChoice(c.id);
              }}
              className={`h-8 rounded-md px-3 text-[13.5px] ${choice === c.id ? "bg-accent-soft font-medium text-link" : "text-muted hover:bg-raised hover:text-fg"}`}
            >
              {c.label}
            </button>
          ))}
        </div>
        {choice === "datas" && (
          <div className="grid grid-cols-2 gap-3">
            <Field label="De">
              <input type="date" className={input_class} value={custom.from} onChange={(e) => setCustom((c) => ({ ...c, from: e.target.value }))} />
            </Field>
            <Field label="Até">
              <input type="date" className={input_class} value={custom.to} onChange={(e) => setCustom((c) => ({ ...c, to: e.target.value }))} />
            </Field>
          </div>
        )}
        {!valid ? null : error ? (
          <Notice tone="error">{error}</Notice>
        ) : !s ? (
          <Notice>Carregando…</Notice>
        ) : s.incomes.length === 0 ? (
          <Notice>{`Nenhuma receita entre ${day_br(span.from)} e ${day_br(span.to)}. Troque o período ou lance o que você espera receber.`}</Notice>
        ) : (
          <>
            <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
              <Figure label="Recebido" value={money_text(s.received)} line={change_text(s.change)} />
              <Figure label="A receber" value={money_text(s.toReceive)} line={`${s.toReceiveCount} lançamento(s)`} />
              <Figure label="Atrasado" value={money_text(s.late)} line={`${s.lateCount} lançamento(s)`} error={s.late > 0} />
              <Figure label="Total do período" value={money_text(s.total)} line={`${s.receivedPercent}% já entrou`} />
            </div>
            {s.concentration && (
              <p role="note" className="rounded-lg border border-amber-line bg-amber-bg px-4 py-3 text-[13.5px] text-amber-fg">
                {s.concentration}
              </p>
            )}
            <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
              <Groups title="De onde veio (cliente ou projeto)" groups={s.byOrigin} />
              <Groups title="Por categoria" groups={s.byCategory} />
              <Groups title="Onde entrou (conta)" groups={s.byAccount} />
            </div>
            {s.overdue.length > 0 && (
              <section>
                <h3 className="mb-1.5 text-[12px] font-semibold text-muted">Atrasados para cobrar</h3>
                <ul className="flex flex-col gap-1 text-[13.5px]">
                  {s.overdue.map((t) => (
                    <li key={t.id} className="flex justify-between gap-3">
                      <span className="truncate">{t.description}</span>
                      <span className="shrink-0 text-error">
                        {money_text(t.amount)} · venceu {day_br(t.due)}
                      </span>
                    </li>
                  ))}
                </ul>
              </section>
            )}
          </>
        )}
        <div className="flex justify-end gap-3 border-t border-line pt-4">
          <Button icon={Copy} onClick={() => void copy()} disabled={!s || s.incomes.length === 0}>
            {copied ? "Copiado" : "Copiar como texto"}
          </Button>
          <Button variant="ghost" onClick={onClose}>
            Fechar
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

function Figure({ label, value, line, error }: { label: string; value: string; line: string; error?: boolean }) {
  return (
    <div className="flex flex-col gap-1 rounded-lg border border-line bg-panel p-3">
      <span className="text-[12.5px] text-muted">{label}</span>
      <span className={`font-serif text-[20px] ${error ? "text-error" : ""}`}>{value}</span>
      <span className="text-[12px] text-faint">{line}</span>
    </div>
  );
}

function Groups({ title, groups }: { title: string; groups: RevenueGroup[] }) {
  return (
    <section className="min-w-0">
      <h3 className="mb-1.5 text-[12px] font-semibold text-muted">{title}</h3>
      {groups.length === 0 ? (
        <p className="text-[13px] text-faint">Nada ainda.</p>
      ) : (
        <ul className="flex flex-col gap-1.5 text-[13.5px]">
          {groups.map((g) => (
            <li key={g.name} className="flex flex-col">
              <span className="flex justify-between gap-2">
                <span className="truncate">{g.name}</span>
                <span className="shrink-0 font-mono text-[12.5px]">
                  {money_text(g.total)} · {g.percent}%
                </span>
              </span>
              <span className="h-1 overflow-hidden rounded-full bg-raised">
                <span className="block h-full bg-accent" style={{ width: `${g.percent}%` }} />
              </span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
