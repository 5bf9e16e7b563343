// The Triagem tab: the new leads of the campaign filter one at a time, highest score first,
// decided with the buttons or the keys E, P and X.
import { useEffect, useRef } from "react";
import { Button } from "../kit/Button";
import { decide_action, open_link, to_crm_action } from "./LeadDetail";
import { type TriageAction, criterion_tile, in_campaign, instagram_view, triage_key, triage_queue } from "./lista";
import { OutreachBox } from "./OutreachBox";
import { score_class } from "./scoring";
import type { LeadBrief, ProspectCampaign } from "./records";
import type { Act } from "./Sources";
import { LeadOpening, useWholeLead } from "./whole_lead";

export function triage_header(campaign: ProspectCampaign | null, scopeName: string): string {
  return campaign ? `${campaign.segment} · ${campaign.city}` : `Todas as campanhas · ${scopeName}`;
}

export function TriagemTab({
  scope,
  leads,
  campaigns,
  campaignFilter,
  scopeName,
  busy,
  act,
  onMerge,
}: {
  scope: string;
  leads: LeadBrief[];
  campaigns: ProspectCampaign[];
  campaignFilter: number | null;
  scopeName: string;
  busy: boolean;
  act: Act;
  onMerge: (keep: number, drop: number) => void;
}) {
  const all = in_campaign(leads, campaignFilter);
  const queue = triage_queue(leads, campaignFilter) as LeadBrief[];
  const first = queue[0] ?? null;
  // The lead on the card, whole; the keys decide on `first` also while it is being fetched.
  const whole = useWholeLead(scope, first, leads);
  const lead = whole.lead;
  const decided = all.filter((l) => l.status !== "new").length;
  const in_crm = all.filter((l) => l.status === "crm").length;
  const campaign = campaigns.find((c) => c.id === campaignFilter) ?? null;

  // The key handler reads the newest state without re-subscribing; one action at a time.
  const running = useRef(false);
  const state = useRef({ first, busy });
  state.current = { first, busy };
  const decide = useRef<(a: TriageAction) => void>(() => undefined);
  decide.current = (a: TriageAction) => {
    const l = state.current.first;
    if (!l || running.current || state.current.busy) return;
    running.current = true;
    const done = a === "crm" ? to_crm_action(act, l, campaigns) : decide_action(act, l.id, a);
    void done.finally(() => {
      running.current = false;
    });
  };

  useEffect(() => {
    const on_key = (e: KeyboardEvent) => {
      const el = document.activeElement as HTMLElement | null;
      const action = triage_key(
        { key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, altKey: e.altKey, tag: el?.tagName ?? "", editable: el?.isContentEditable === true },
        running.current || state.current.busy,
      );
      if (!action) return;
      e.preventDefault();
      decide.current(action);
    };
    window.addEventListener("keydown", on_key);
    return () => window.removeEventListener("keydown", on_key);
  }, []);

  const share = all.length > 0 ? Math.round((decided / all.length) * 100) : 0;
  return (
    <div className="flex flex-col gap-5" data-triage="">
      <header className="flex flex-col gap-2 rounded-xl border border-line bg-card p-5">
        <h2 className="font-serif text-[20px]">{triage_header(campaign, scopeName)}</h2>
        <p className="text-[13.5px] text-muted" data-triage-count="">
          {decided} de {all.length} triados · {in_crm} no CRM
        </p>
        <div className="h-1.5 overflow-hidden rounded-full bg-line">
          <div className="h-full bg-accent" style={{ width: `${share}%` }} />
        </div>
        {queue.length > 0 && (
          <ol className="flex flex-wrap gap-2 text-[12.5px] text-muted" aria-label="Fila">
            {queue.map((l) => (
              <li key={l.id} className="rounded-md bg-raised px-2 py-1">
                {l.name} <span className="font-mono">{l.score}</span>
              </li>
            ))}
          </ol>
        )}
      </header>
      {!first ? (
        <div className="rounded-xl border border-dashed border-line-strong px-5 py-12 text-center" data-triage-empty="">
          <p className="font-serif text-[20px]">Nada para triar</p>
          <p className="text-[14px] text-muted">
            {all.length > 0 ? `Todos os leads desta lista já foram decididos. ${in_crm} foram para o CRM.` : "Busque ou importe leads na aba Lista."}
          </p>
        </div>
      ) : !lead ? (
        <LeadOpening state={whole} className="rounded-xl border border-line bg-card p-6" />
      ) : (
        <article className="flex flex-col gap-4 rounded-xl border border-line bg-card p-6" data-triage-lead={lead.id}>
          <p className="font-mono text-[11.5px] tracking-wide text-faint uppercase">
            Lead 1 de {queue.length} · classe {score_class(lead.score)}
          </p>
          <h3 className="font-serif text-[26px]">{lead.name}</h3>
          <p className="text-[13.5px] text-muted">
            {[lead.district, lead.city].filter((x) => x !== "").join(", ")}
            {typeof lead.rating === "number" ? ` · ${String(lead.rating).replace(".", ",")} (${lead.reviews ?? 0})` : ""}
          </p>
          {lead.dupOf !== null && (
            <p className="text-[13.5px] text-amber-fg">
              Parece o mesmo que “{lead.dupName}”, que já está na lista.{" "}
              <Button disabled={busy} onClick={() => onMerge(lead.dupOf as number, lead.id)}>
                Juntar os dois
              </Button>
            </p>
          )}
          {lead.criteria.length > 0 && (
            <ul className="grid grid-cols-2 gap-2 md:grid-cols-4">
              {lead.criteria.map((c) => (
                <li key={c.id} className="flex flex-col rounded-lg border border-line p-2 text-[12.5px]" data-tile={c.id}>
                  <span className="text-muted">{c.label}</span>
                  <span className={`font-mono text-[16px] ${c.state === "yes" ? "text-ok" : "text-faint"}`}>{criterion_tile(c)}</span>
                </li>
              ))}
            </ul>
          )}
          <div className="flex flex-col gap-1 text-[13.5px]">
            {lead.phone || lead.email || lead.site || lead.instagram ? (
              <p className="flex flex-wrap gap-3">
                {lead.phone && <span>{lead.phone}</span>}
                {lead.email && <span>{lead.email}</span>}
                {lead.site && (
                  <button type="button" className="text-link underline" onClick={() => open_link(lead.site)}>
                    {lead.site}
                  </button>
                )}
                {lead.instagram && (
                  <button type="button" className="text-link underline" onClick={() => open_link(instagram_view(lead.instagram).url)}>
                    {instagram_view(lead.instagram).text}
                  </button>
                )}
              </p>
            ) : (
              <p className="text-muted">Sem contato na fonte.</p>
            )}
            <p className="text-[12.5px] text-faint">Base legal: legítimo interesse</p>
          </div>
          <section className="flex flex-col gap-2">
            <h4 className="text-[13.5px] font-medium">Primeira mensagem</h4>
            <OutreachBox key={`${lead.id}-${lead.whatsapp}`} leadId={lead.id} />
          </section>
          <div className="flex flex-wrap items-center gap-2">
            <Button variant="primary" ariaLabel="Enviar ao CRM" disabled={busy} onClick={() => decide.current("crm")}>
              Enviar ao CRM <kbd className="font-mono text-[11px] opacity-70">E</kbd>
            </Button>
            <Button ariaLabel="Pular" disabled={busy} onClick={() => decide.current("skipped")}>
              Pular <kbd className="font-mono text-[11px] opacity-70">P</kbd>
            </Button>
            <Button variant="ghost" ariaLabel="Descartar" disabled={busy} onClick={() => decide.current("dropped")}>
              Descartar <kbd className="font-mono text-[11px] opacity-70">X</kbd>
            </Button>
            <span className="text-[12.5px] text-faint">Maior nota primeiro</span>
          </div>
        </article>
      )}
    </div>
  );
}
