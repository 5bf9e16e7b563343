import { type ReactNode, useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { type Doc, doc_default_body, item_value } from "../docs/page";
import { error_text } from "../bridge/command";
import { STORAGE_KEYS, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import { money_text } from "../kit/format";
import { Dialog } from "../kit/forms";
import { doc_list, doc_save, hours_bill } from "./api";
import {
  BILLING_LABEL,
  GROUPINGS,
  type Grouping,
  age_text,
  billing_button,
  type BillingTarget,
  billing_entry_text,
  billing_groups,
  billing_heading,
  billing_notices,
  billing_start,
  hours_lines_build,
  proposal_choices,
  proposal_doc,
  preview_qty_text,
  hours_doc,
} from "./billing";
import { clock_text, entry_amount, hm_text } from "./hours";
import type { Entry, Named } from "./types";

/** "Faturar horas": one client's unbilled entries into a new receipt or a draft proposal. */
export function BillingPanel({
  scope,
  unbilled,
  preselected,
  companies,
  today,
  onClose,
  onDone,
}: {
  scope: string;
  unbilled: Entry[];
  preselected: number[] | null;
  companies: Named[];
  today: string;
  onClose: () => void;
  onDone: () => void;
}) {
  const navigate = useNavigate();
  const [grouping, setGrouping] = useState<Grouping>("task");
  const groups = useMemo(() => billing_groups(unbilled, grouping), [unbilled, grouping]);
  const [start] = useState(() => billing_start(groups, unbilled, preselected));
  const [companyId, setCompanyId] = useState(start.companyId);
  const [selected, setSelected] = useState<Set<number>>(() => new Set(start.selected));
  const [target, setTarget] = useState<BillingTarget>("recibo");
  const [docs, setDocs] = useState<Doc[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    doc_list(scope).then(
      (list) => live && setDocs(Array.isArray(list) ? list : []),
      () => live && setDocs([]),
    );
    return () => {
      live = false;
    };
  }, [scope]);

  const group = groups.find((g) => g.companyId === companyId) ?? null;
  const chosen = group ? group.entries.filter((e) => e.id !== null && selected.has(e.id)) : [];
  const minutes = chosen.reduce((s, e) => s + e.minutes, 0);
  const lines = hours_lines_build(chosen, grouping, BILLING_LABEL);
  const total = lines.reduce((s, l) => s + item_value(l), 0);
  const proposals = group ? proposal_choices(docs, group.companyId) : [];
  const proposal = typeof target !== "number" ? null : (proposals.find((p) => p.doc.id === target)?.doc ?? null);
  const all = group !== null && group.entries.length > 0 && group.entries.every((e) => e.id !== null && selected.has(e.id));

  const choose = (id: number) => {
    const g = groups.find((x) => x.companyId === id);
    if (!g) return;
    setCompanyId(id);
    setSelected(new Set(g.entries.map((e) => e.id as number)));
    setTarget("recibo");
  };
  const toggle = (id: number) =>
    setSelected((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });

  const run = async () => {
    if (!group || chosen.length === 0) return;
    setBusy(true);
    setError(null);
    try {
      let id: number;
      if (typeof target !== "number") {
        const company = companies.find((c) => c.id === group.companyId) ?? null;
        id = await doc_save(hours_doc(target, scope, company, lines, doc_default_body(target), today));
      } else {
        if (!proposal || proposal.id === null) throw "proposta não encontrada";
        await doc_save(proposal_doc(proposal, lines));
        id = proposal.id;
      }
      await hours_bill(
        chosen.map((e) => e.id as number),
        id,
      );
      storage_write(STORAGE_KEYS.docsScope, scope);
      onDone();
      navigate(`/contratos?doc=${id}`);
    } catch (e) {
      setError(error_text(e));
      setBusy(false);
    }
  };

  return (
    <Dialog label="Faturar horas" onClose={onClose} outsideCloses width={1080}>
      <div className="grid grid-cols-1 gap-0 md:grid-cols-[minmax(0,1fr)_360px]">
        <div className="flex flex-col gap-4 border-line px-6 py-5 md:border-r">
          {groups.length === 0 ? (
            <p className="text-[14px] text-muted">Nenhuma hora cobrável esperando.</p>
          ) : (
            <div role="radiogroup" aria-label="Clientes" className="grid grid-cols-1 gap-2 sm:grid-cols-2">
              {groups.map((g) => {
                const age = age_text(g.oldest, today);
                const on = g.companyId === companyId;
                return (
                  <button
                    key={g.companyId}
                    type="button"
                    role="radio"
                    aria-checked={on}
                    onClick={() => choose(g.companyId)}
                    className={`flex flex-col gap-0.5 rounded-lg border p-3 text-left ${on ? "border-accent bg-accent-soft" : "border-line hover:bg-raised"}`}
                  >
                    <span className="truncate text-[14.5px] font-medium">{g.name}</span>
                    <span className="font-mono text-[13px]">
                      {money_text(g.amount)} · {hm_text(g.minutes)}
                    </span>
                    <span className={`text-[12.5px] ${age.warn ? "font-medium text-error" : "text-faint"}`}>{age.text}</span>
                  </button>
                );
              })}
            </div>
          )}
          {group && (
            <div className="flex flex-col rounded-lg border border-line">
              <label className="flex items-center gap-3 border-b border-line px-4 py-2 text-[13.5px] font-medium text-muted">
                <input
                  type="checkbox"
                  checked={all}
                  onChange={() => setSelected(all ? new Set() : new Set(group.entries.map((e) => e.id as number)))}
                />
                Marcar todas
              </label>
              <ul aria-label="Horas do cliente" className="flex max-h-[320px] flex-col divide-y divide-line overflow-y-auto">
                {group.entries.map((e) => {
                  const t = billing_entry_text(e);
                  return (
                    <li key={e.id}>
                      <label className="flex items-center gap-3 px-4 py-2 text-[14px]">
                        <input type="checkbox" checked={e.id !== null && selected.has(e.id)} onChange={() => e.id !== null && toggle(e.id)} />
                        <span className="w-12 shrink-0 font-mono text-[12.5px] text-faint">{t.day}</span>
                        <span className="min-w-0 flex-1 truncate">{t.title}</span>
                        <span className="w-12 shrink-0 text-right font-mono text-[13px]">{clock_text(e.minutes)}</span>
                        <span className="w-24 shrink-0 text-right font-mono text-[13px]">{t.value ?? money_text(entry_amount(e))}</span>
                      </label>
                    </li>
                  );
                })}
              </ul>
            </div>
          )}
          <div className="flex flex-col gap-1">
            {billing_notices(group, chosen).map((n) => (
              <Notice key={n}>{n}</Notice>
            ))}
          </div>
        </div>
        <div className="flex flex-col gap-4 px-6 py-5">
          <h3 className="font-serif text-[19px]">{billing_heading(minutes, group?.name ?? "Sem cliente")}</h3>
          <fieldset className="flex flex-col gap-2">
            <legend className="mb-1 text-[13px] font-medium text-muted">Para onde vão as horas?</legend>
            <Choice name="destino" checked={target === "recibo"} onChange={() => setTarget("recibo")} title="Novo recibo" line="Para o que já foi pago: emitido, o valor entra em Finanças como recebido" />
            <Choice
              name="destino"
              checked={target === "proposta"}
              onChange={() => setTarget("proposta")}
              title="Nova proposta"
              line="Para cobrar: aceita, o valor entra em Finanças como a receber"
            />
            {proposals.map((p) => (
              <Choice
                key={p.doc.id}
                name="destino"
                checked={target === p.doc.id}
                onChange={() => setTarget(p.doc.id as number)}
                title="Adicionar à proposta"
                line={p.text}
              />
            ))}
            {proposals.length === 0 && (
              <p className="text-[12.5px] text-faint">Nenhuma proposta em rascunho para este cliente. Crie uma em Documentos para somar horas a ela.</p>
            )}
          </fieldset>
          <fieldset className="flex flex-col gap-1.5">
            <legend className="mb-1 text-[13px] font-medium text-muted">Agrupar</legend>
            {GROUPINGS.map((g) => (
              <label key={g.id} className="flex items-center gap-2 text-[14px]">
                <input type="radio" name="agrupar" checked={grouping === g.id} onChange={() => setGrouping(g.id)} />
                {g.label}
              </label>
            ))}
          </fieldset>
          <section aria-label="Prévia do item" className="flex flex-col gap-1.5 rounded-lg bg-raised p-3">
            <h4 className="text-[13px] font-medium text-muted">Prévia do item</h4>
            {lines.length === 0 ? (
              <p className="text-[13px] text-faint">Marque as horas à esquerda.</p>
            ) : (
              <>
                {lines.map((l) => (
                  <div key={`${l.name}|${l.value}`} className="flex items-baseline gap-2 text-[13.5px]">
                    <span className="min-w-0 flex-1 [overflow-wrap:anywhere]">{preview_name(l.name)}</span>
                    <span className="shrink-0 font-mono text-[12.5px] text-faint">{preview_qty_text(l)}</span>
                    <span className="w-24 shrink-0 text-right font-mono">{money_text(item_value(l))}</span>
                  </div>
                ))}
                <div className="flex justify-between border-t border-line pt-1.5 text-[14px] font-medium">
                  <span>Total</span>
                  <span className="font-mono">{money_text(total)}</span>
                </div>
              </>
            )}
          </section>
          {error && <Notice tone="error">{error}</Notice>}
          <Button variant="primary" disabled={chosen.length === 0 || busy} onClick={() => void run()}>
            {billing_button(minutes, target)}
          </Button>
          <p className="text-[12.5px] text-faint">As horas ficam marcadas como faturadas e ligadas ao documento, que abre em seguida para você conferir.</p>
        </div>
      </div>
    </Dialog>
  );
}

function Choice({ name, checked, onChange, title, line }: { name: string; checked: boolean; onChange: () => void; title: string; line: string }) {
  return (
    <label className={`flex cursor-pointer items-start gap-2.5 rounded-lg border p-3 ${checked ? "border-accent bg-accent-soft" : "border-line"}`}>
      <input type="radio" name={name} checked={checked} onChange={onChange} className="mt-1" />
      <span className="flex min-w-0 flex-col">
        <span className="text-[14px] font-medium">{title}</span>
        <span className="text-[12.5px] text-muted">{line}</span>
      </span>
    </label>
  );
}

// The name wraps where it must; its duration, "(1h 30)", stays whole on one line.
function preview_name(name: string): ReactNode {
  const at = name.search(/ \(\d+h \d{2}\)$/);
  if (at < 0) return name;
  return (
    <>
      {name.slice(0, at)} <span className="whitespace-nowrap">{name.slice(at + 1)}</span>
    </>
  );
}
