// The side panel of one lead: its class and status, the look-alike choice, the score's reasons,
// the contacts, the message box and the decisions.
import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { Button } from "../kit/Button";
import { day_today } from "../kit/days";
import { prospect_decide, prospect_delete, prospect_enrich, prospect_keep_separate, prospect_merge, prospect_open, prospect_to_crm } from "./api";
import { criterion_text, enrich_message, enrich_progress, instagram_view, needs_enrich, phone_origin, phones_differ } from "./lista";
import { OutreachBox } from "./OutreachBox";
import { score_class } from "./scoring";
import type { Lead, LeadFull, ProspectCampaign } from "./records";
import type { Act } from "./Sources";

const STATUS_WORD: Record<string, string> = { crm: "no CRM", skipped: "pulado", dropped: "descartado" };

/** Opens a lead's link in the user's program; a failure to open is not shown. */
export const open_link = (url: string) => void prospect_open(url).catch(() => undefined);

export const where_line = (l: Pick<LeadFull, "district" | "city" | "category">) => {
  const place = [l.district, l.city].filter((x) => x !== "").join(", ") || "sem endereço";
  return l.category ? `${place} · ${l.category}` : place;
};

/** The segment a lead takes to the CRM: its campaign's, or the empty text. */
export const lead_segment = (l: Pick<Lead, "campaignId">, campaigns: readonly ProspectCampaign[]) => campaigns.find((c) => c.id === l.campaignId)?.segment ?? "";

export function to_crm_action(act: Act, l: Pick<Lead, "id" | "campaignId">, campaigns: readonly ProspectCampaign[]) {
  return act(async () => {
    await prospect_to_crm(l.id, day_today(), lead_segment(l, campaigns));
    return null;
  });
}

export function decide_action(act: Act, id: number, status: string) {
  return act(async () => {
    await prospect_decide(id, status);
    return null;
  });
}

export function enrich_action(act: Act, ids: number[]) {
  return act(async () => enrich_message(await prospect_enrich(ids)), enrich_progress(ids.length));
}

export function LeadDetail({
  lead: l,
  campaigns,
  busy,
  act,
  onSelect,
  onEdit,
}: {
  lead: LeadFull | null;
  campaigns: readonly ProspectCampaign[];
  busy: boolean;
  act: Act;
  onSelect: (id: number | null) => void;
  onEdit: (l: LeadFull) => void;
}) {
  const [asking, setAsking] = useState(false);
  // After a decision its buttons give way to others: the keyboard's place moves to the new first one.
  const decision = useRef<HTMLDivElement>(null);
  const [decided, setDecided] = useState<string | null>(null);
  const status = l?.status ?? null;
  useEffect(() => {
    // The buttons stay disabled until the action's reload is over.
    if (decided === null || status === decided || busy) return;
    setDecided(null);
    decision.current?.querySelector<HTMLElement>("a, button:not(:disabled)")?.focus();
  }, [decided, status, busy]);
  if (!l)
    return (
      <aside className="rounded-xl border border-dashed border-line-strong p-5 text-[14px] text-muted" data-lead-detail="">
        Escolha um lead na lista para ver a nota e o contato.
      </aside>
    );
  // The lead decided on stays in the panel, also when the filter no longer lists it.
  const decide = async (run: () => Promise<boolean>) => {
    onSelect(l.id);
    setDecided(l.status);
    if (!(await run())) setDecided(null);
  };
  const insta = l.instagram ? instagram_view(l.instagram) : null;
  const status_word = STATUS_WORD[l.status];
  return (
    <aside className="flex flex-col gap-4 rounded-xl border border-line bg-card p-5" data-lead-detail={l.id}>
      <div>
        <p className="font-mono text-[11.5px] tracking-wide text-faint uppercase" data-lead-kicker="">
          Lead · classe {score_class(l.score)}
          {status_word ? ` · ${status_word}` : ""}
        </p>
        <h3 className="font-serif text-[22px]">{l.name}</h3>
        <p className="text-[13.5px] text-muted">{where_line(l)}</p>
      </div>

      {l.dupOf !== null && (
        <div className="flex flex-col gap-2 rounded-lg border border-amber-line bg-amber-bg p-3 text-[13.5px] text-amber-fg" data-lookalike="">
          <p>Parece o mesmo que {l.dupName}, que já está na lista (mesmo nome na mesma cidade).</p>
          <div className="flex gap-2">
            <Button
              disabled={busy}
              onClick={() => {
                const keep = l.dupOf as number;
                void act(async () => {
                  await prospect_merge(keep, l.id);
                  onSelect(keep);
                  return null;
                });
              }}
            >
              Juntar os dois
            </Button>
            <Button
              variant="ghost"
              disabled={busy}
              onClick={() =>
                void act(async () => {
                  await prospect_keep_separate(l.id);
                  return null;
                })
              }
            >
              Seguir separado
            </Button>
          </div>
        </div>
      )}

      <div className="flex flex-col gap-1.5" data-criteria="">
        <p className="text-[13.5px]">
          <span className="font-serif text-[28px]">{l.score}</span> <span className="text-muted">de 100 · por que essa nota:</span>
        </p>
        {l.criteria.length === 0 ? (
          <p className="text-[13px] text-faint">Nenhum sinal ligado no seu ICP.</p>
        ) : (
          <ul className="flex flex-col gap-1 text-[13px]">
            {l.criteria.map((c) => (
              <li key={c.id} className="flex justify-between gap-3" data-criterion={c.id}>
                <span>{c.label}</span>
                <span className={`font-mono ${c.state === "yes" ? "text-ok" : "text-faint"}`}>{criterion_text(c)}</span>
              </li>
            ))}
          </ul>
        )}
      </div>

      <div className="flex flex-col gap-1 text-[13.5px]" data-contacts="">
        {l.phone === "" && l.email === "" ? (
          <p className="text-muted">Sem telefone nem e-mail.</p>
        ) : (
          <p>
            {l.phone}
            {l.phone && phone_origin(l.source)}
            {l.phone && l.email ? " · " : ""}
            {l.email}
          </p>
        )}
        {l.whatsapp !== "" && <p>{l.whatsapp} · WhatsApp publicado no site</p>}
        {phones_differ(l.whatsapp, l.phone) && (
          <p className="text-amber-fg">O WhatsApp do site é diferente do telefone da fonte. A mensagem usa o do site; o da fonte pode estar desatualizado.</p>
        )}
        {l.site !== "" && (
          <button type="button" className="self-start text-link underline" onClick={() => open_link(l.site)}>
            {l.site}
          </button>
        )}
        {insta && (
          <button type="button" className="self-start text-link underline" onClick={() => open_link(insta.url)}>
            Instagram: {insta.text}
          </button>
        )}
        {l.address !== "" && <p className="text-muted">{l.address}</p>}
        {needs_enrich(l) && (
          <div>
            <Button disabled={busy} onClick={() => void enrich_action(act, [l.id])}>
              Achar Instagram, e-mail e WhatsApp no site
            </Button>
          </div>
        )}
      </div>

      <p className="text-[12.5px] text-faint">Base legal: {l.legalBasis}. Dá para apagar a qualquer momento.</p>

      <details open={l.status === "crm"} className="rounded-lg border border-line p-3">
        <summary className="cursor-pointer text-[13.5px] font-medium">Mensagem de abordagem</summary>
        <div className="mt-3">
          <OutreachBox key={`${l.id}-${l.whatsapp}`} leadId={l.id} />
        </div>
      </details>

      {l.status === "crm" ? (
        <p className="text-[13.5px]" data-in-crm="" ref={decision}>
          Está no CRM, em Identificado.{" "}
          <Link className="text-link underline" to="/crm">
            Abrir o CRM
          </Link>
        </p>
      ) : (
        <div className="flex flex-wrap gap-2" ref={decision}>
          <Button variant="primary" disabled={busy} onClick={() => void decide(() => to_crm_action(act, l, campaigns))}>
            Enviar ao CRM
          </Button>
          {l.status === "new" ? (
            <Button disabled={busy} onClick={() => void decide(() => decide_action(act, l.id, "skipped"))}>
              Pular
            </Button>
          ) : (
            <Button disabled={busy} onClick={() => void decide(() => decide_action(act, l.id, "new"))}>
              Voltar para novos
            </Button>
          )}
          {l.status !== "dropped" && (
            <Button variant="ghost" disabled={busy} onClick={() => void decide(() => decide_action(act, l.id, "dropped"))}>
              Descartar
            </Button>
          )}
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2 border-t border-line pt-3">
        <Button variant="ghost" disabled={busy} onClick={() => onEdit(l)}>
          Editar dados
        </Button>
        {asking ? (
          <span className="flex items-center gap-2 text-[13.5px]" data-delete-ask="">
            Apagar de vez?
            <Button
              disabled={busy}
              onClick={() => {
                setAsking(false);
                void act(async () => {
                  await prospect_delete(l.id);
                  onSelect(null);
                  return null;
                });
              }}
            >
              Apagar
            </Button>
            <Button variant="ghost" onClick={() => setAsking(false)}>
              Cancelar
            </Button>
          </span>
        ) : (
          <Button variant="ghost" onClick={() => setAsking(true)}>
            Apagar (pedido de exclusão)
          </Button>
        )}
      </div>
    </aside>
  );
}
