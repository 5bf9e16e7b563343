// "Usar o pacote": the selected model applied for one client of the CRM. Everything is worked out
// live in the page; one model_apply sends it when the user asks.
import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { error_text } from "../../bridge/command";
import { area_label, is_area, stage_minutes } from "../../data/models";
import { Button } from "../../kit/Button";
import { Field, field_base, input_class } from "../../kit/forms";
import { money_text } from "../../kit/format";
import { crm_companies, crm_contacts, crm_opportunities, hours_list, hours_rates, model_apply } from "./api";
import { hours_text } from "./logic";
import {
  applyPlan,
  calculation_text,
  dmy,
  included_groups,
  installments_summary,
  money_field_read,
  money_field_write,
  planDocument,
  project_description,
  result_message,
} from "./plan";
import { type Suggestion, latest_only, rate_words, suggestRate } from "./suggest";
import type { Applied, Card } from "./types";

interface CrmLists {
  companies: Array<{ id: number; name: string }>;
  contacts: Array<{ id: number; companyId: number; decides: boolean }>;
  opportunities: Array<{ id: number; companyId: number; stage: string; title: string }>;
}
const NO_LISTS: CrmLists = { companies: [], contacts: [], opportunities: [] };

const small = `${field_base} h-10 w-full`;

export function ApplyPanel({
  scope,
  card,
  today,
  onEdit,
  onError,
  onApplied,
}: {
  scope: string;
  card: Card;
  today: string;
  onEdit: () => void;
  onError: (text: string | null) => void;
  onApplied: (a: Applied) => void;
}) {
  const pkg = card.pkg;
  const monthly = pkg.kind === "mensal";
  const [lists, setLists] = useState<CrmLists>(NO_LISTS);
  const [client, setClient] = useState<number | null>(null);
  const [opp, setOpp] = useState<number | "nova">("nova");
  const [start, setStart] = useState(today);
  const [rateText, setRateText] = useState("");
  const [totalText, setTotalText] = useState<string | null>(null);
  const [ticks, setTicks] = useState<boolean[]>(() => pkg.extras.map(() => false));
  const [contract, setContract] = useState(true);
  const [busy, setBusy] = useState(false);
  const [suggestion, setSuggestion] = useState<Suggestion>({ rate: null, from: "" });

  useEffect(() => {
    let live = true;
    Promise.all([crm_companies(scope), crm_contacts(scope), crm_opportunities(scope)]).then(
      ([companies, contacts, opportunities]) => live && setLists({ companies, contacts, opportunities }),
      (e) => live && onError(error_text(e)),
    );
    return () => {
      live = false;
    };
  }, [scope, onError]);

  // Only the latest suggestion fills the field.
  const [ask] = useState(latest_only);
  useEffect(() => {
    void ask(suggestRate(scope, client, today, { rates: hours_rates, entries: hours_list }), (s) => {
      setSuggestion(s);
      setRateText(s.rate === null ? "" : money_field_write(s.rate));
    });
  }, [ask, scope, client, today, lists.opportunities]);

  const open_opps = useMemo(
    () => lists.opportunities.filter((o) => o.companyId === client && o.stage !== "ganho" && o.stage !== "perdido"),
    [lists.opportunities, client],
  );
  const company = lists.companies.find((c) => c.id === client) ?? null;
  const contact = useMemo(() => {
    const mine = lists.contacts.filter((c) => c.companyId === client);
    mine.sort((a, b) => Number(b.decides) - Number(a.decides) || a.id - b.id);
    return mine[0] ?? null;
  }, [lists.contacts, client]);

  const rate = money_field_read(rateText);
  const typed = totalText === null ? null : money_field_read(totalText);
  const plan = useMemo(() => applyPlan({ pkg, extras: ticks, start, total: typed, rate }), [pkg, ticks, start, typed, rate]);
  const typed_in_use = typed !== null && typed >= 0;
  const title = `${typeof pkg.name === "string" ? pkg.name : card.name} · ${company?.name ?? "cliente"}`;
  const chosen_opp = opp === "nova" ? null : (open_opps.find((o) => o.id === opp) ?? null);
  const groups = included_groups(pkg, ticks);

  const choose_client = (id: number | null) => {
    setClient(id);
    const first = lists.opportunities.find((o) => o.companyId === id && o.stage !== "ganho" && o.stage !== "perdido");
    setOpp(first ? first.id : "nova");
  };

  const apply = async () => {
    if (client === null || busy) return;
    setBusy(true);
    onError(null);
    try {
      const input = {
        scope,
        modelKey: card.key,
        modelName: card.name,
        data: pkg,
        companyId: client,
        contactId: contact?.id ?? null,
        opportunityId: chosen_opp?.id ?? null,
        projectName: title,
        projectDescription: project_description(card.name, today, plan),
        tasks: plan.tasks,
        rate,
        monthly,
        proposal: planDocument("proposta", pkg, plan, scope, company?.name ?? "", title, today),
        contract: contract ? planDocument("contrato", pkg, plan, scope, company?.name ?? "", title, today) : null,
        today,
      };
      const r = await model_apply(input);
      onApplied({ message: result_message(plan.tasks.length, contract, r.opportunityCreated), projectId: r.projectId, proposalId: r.proposalId });
    } catch (e) {
      onError(error_text(e));
    } finally {
      setBusy(false);
    }
  };

  const user = card.userId !== null;
  const area = user ? card.area : pkg.area;
  const rate_note = rate_words(rate, suggestion);
  const stage_names = pkg.stages.map((s) => s.name).join(", ");
  const stage_hours = hours_text(pkg.stages.reduce((s, g) => s + stage_minutes(g), 0));

  return (
    <aside aria-label="Usar o pacote" className="flex flex-col gap-4 rounded-[14px] border border-line bg-card p-5">
      <header className="flex flex-col gap-1">
        <span className="font-mono text-[11px] tracking-[0.12em] text-muted uppercase">
          {is_area(area) ? area_label(area) : "Modelo"} · {user ? "meu modelo" : "pacote"}
        </span>
        <h2 className="font-serif text-[22px] leading-snug">{card.name}</h2>
        <button type="button" onClick={onEdit} className="self-start text-[13.5px] font-medium text-link hover:underline">
          {user ? "Editar" : "Duplicar e editar"}
        </button>
      </header>

      <Field label="Cliente (do CRM)">
        <select value={client === null ? "" : String(client)} onChange={(e) => choose_client(e.target.value === "" ? null : Number(e.target.value))} className={small}>
          <option value="">{lists.companies.length === 0 ? "Nenhum cliente no CRM deste espaço" : "Escolha…"}</option>
          {lists.companies.map((c) => (
            <option key={c.id} value={String(c.id)}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>
      {client !== null && (
        <Field label="Oportunidade">
          <select value={String(opp)} onChange={(e) => setOpp(e.target.value === "nova" ? "nova" : Number(e.target.value))} className={small}>
            {open_opps.map((o) => (
              <option key={o.id} value={String(o.id)}>
                {o.title} (aberta)
              </option>
            ))}
            <option value="nova">Criar uma nova</option>
          </select>
        </Field>
      )}
      <Field label="Começa em">
        <input type="date" value={start} onChange={(e) => e.target.value && setStart(e.target.value)} className={small} />
      </Field>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Valor por hora (R$)" hint="ex.: 120,00">
          <input inputMode="decimal" value={rateText} onChange={(e) => setRateText(e.target.value)} className={input_class} />
        </Field>
        <Field label={`Valor ${monthly ? `dos ${pkg.months} meses` : "total"} (R$)`} hint="preencha o valor">
          <input
            inputMode="decimal"
            value={totalText ?? money_field_write(plan.computed)}
            onChange={(e) => setTotalText(e.target.value)}
            className={input_class}
          />
        </Field>
      </div>
      <p className="text-[13px] text-muted" data-calculation>
        {calculation_text(pkg, plan, rate)}
        {rate_note}
        {typed_in_use && (
          <>
            {" · "}
            <button type="button" className="text-link hover:underline" onClick={() => setTotalText(null)}>
              voltar ao calculado
            </button>
          </>
        )}
      </p>

      <fieldset className="flex flex-col gap-1.5">
        <legend className="mb-1 text-[13px] font-medium text-muted">Escopo</legend>
        <label className="flex items-start gap-2 text-[13.5px]">
          <input type="checkbox" checked disabled className="mt-1" />
          <span>
            {stage_names} · {stage_hours}
          </span>
        </label>
        {pkg.extras.map((x, i) => (
          <label key={i} className="flex items-start gap-2 text-[13.5px]">
            <input type="checkbox" className="mt-1" checked={ticks[i] ?? false} onChange={(e) => setTicks(ticks.map((t, j) => (j === i ? e.target.checked : t)))} />
            <span>
              {x.name} + {hours_text(stage_minutes(x))}
            </span>
          </label>
        ))}
        <label className="flex items-center gap-2 text-[13.5px]">
          <input type="checkbox" checked={contract} onChange={(e) => setContract(e.target.checked)} /> Criar o contrato também
        </label>
      </fieldset>

      <section aria-label="O que vai ser criado" className="flex flex-col gap-1.5 rounded-lg border border-line bg-raised px-4 py-3">
        <h3 className="text-[13px] font-semibold">O que vai ser criado</h3>
        <ul className="flex list-disc flex-col gap-1 pl-4 text-[13px]">
          <li>
            Projeto "{title}" com {plan.tasks.length} tarefas em "A fazer", de {dmy(start)} a {dmy(plan.end)}
          </li>
          <li>
            Proposta{contract ? " e contrato" : ""} em rascunho, {money_text(plan.total)} · {installments_summary(plan.installments)}
          </li>
          <li>
            {client === null
              ? "Oportunidade no CRM do cliente escolhido"
              : chosen_opp
                ? `Ligado à oportunidade "${chosen_opp.title}"`
                : 'Oportunidade nova no CRM; vai para "Proposta enviada" quando você enviar'}
          </li>
          <li>As parcelas entram em Cobrança quando a proposta for aceita{contract ? " ou o contrato assinado (uma vez só)" : ""}</li>
        </ul>
        <p className="text-[12.5px] text-muted">Nada vai para o cliente até você revisar e enviar.</p>
      </section>

      <div className="flex flex-col gap-1.5">
        <Button variant="primary" disabled={client === null || busy} onClick={() => void apply()}>
          {busy ? "Criando…" : "Criar tudo como rascunho"}
        </Button>
        {client === null && (
          <p className="text-[12.5px] text-muted">
            Escolha o cliente para criar. Cliente novo? Cadastre antes em{" "}
            <Link to="/crm" className="text-link hover:underline">
              CRM e Funil
            </Link>
            .
          </p>
        )}
      </div>

      <details className="text-[13px]">
        <summary className="cursor-pointer font-medium">Etapas e tarefas ({groups.length})</summary>
        <ol className="mt-2 flex list-decimal flex-col gap-1 pl-5">
          {groups.map((g, i) => (
            <li key={i}>
              {g.name} · {g.tasks.length} tarefas · {hours_text(stage_minutes(g))}
            </li>
          ))}
        </ol>
      </details>
    </aside>
  );
}
