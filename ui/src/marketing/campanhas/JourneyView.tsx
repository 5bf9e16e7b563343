// The journey view: clients won in the period by channel, their first and last contacts, the
// selected client's way in, and the companies whose origin is still unknown.
import { Link2, Plus } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { Button } from "../../kit/Button";
import { crm_interactions } from "./api";
import { type Model, type Period, clientsByChannel, companiesWithoutOrigin, wonJourneys } from "./figures";
import { mkt_money, short_day } from "./format";
import { type JourneyEntry, type JourneyInteraction, UNKNOWN_SHOWN, journeyTimeline, journey_selected } from "./journey";
import { BarChart } from "./Panel";
import type { MktData, MktOpportunity } from "./records";

const NONE: JourneyInteraction[] = [];
const COLUMNS = "grid grid-cols-[minmax(160px,1.6fr)_minmax(120px,1fr)_minmax(120px,1fr)_100px] items-center gap-3 px-4";

const dot: Record<JourneyEntry["kind"], string> = {
  touch: "border-2 border-accent bg-card",
  crm: "border border-line-strong bg-card",
  won: "bg-ok",
};

function Timeline({ entries }: { entries: readonly JourneyEntry[] }) {
  return (
    <ol className="flex flex-col" aria-label="Linha do tempo">
      {entries.map((e, i) => (
        <li key={i} className="flex gap-3" data-mkt-entry={e.kind} data-mkt-credited={e.credited ? "" : undefined}>
          <span className="flex w-3 shrink-0 flex-col items-center">
            <span className={`mt-1 size-3 shrink-0 rounded-full ${e.credited ? "bg-accent" : dot[e.kind]}`} aria-hidden />
            {i < entries.length - 1 && <span className="w-px flex-1 bg-line-strong" aria-hidden />}
          </span>
          <span className="min-w-0 pb-3">
            <span className={`block text-[13.5px] ${e.kind === "crm" ? "text-muted" : ""}`}>{e.text}</span>
            <span className="block text-[12px] text-faint">
              {short_day(e.day)}
              {e.credited && " · conta neste modelo"}
            </span>
          </span>
        </li>
      ))}
    </ol>
  );
}

export function JourneyView({
  data,
  opps,
  period,
  model,
  onTouch,
}: {
  data: MktData;
  opps: readonly MktOpportunity[];
  period: Period;
  model: Model;
  onTouch: (companyId: number | null) => void;
}) {
  const journeys = useMemo(() => wonJourneys(data, opps, period), [data, opps, period]);
  const chart = useMemo(() => clientsByChannel(journeys, model), [journeys, model]);
  const without = useMemo(() => companiesWithoutOrigin(data), [data]);
  const [chosen, setChosen] = useState<number | null>(null);
  const selected = journey_selected(journeys, chosen);
  const client = selected?.companyId ?? null;

  // The conversations of the client shown, fetched again when the data reload; a failure shows none.
  const [talks, setTalks] = useState<{ companyId: number; list: JourneyInteraction[] } | null>(null);
  useEffect(() => {
    if (client === null) return;
    let live = true;
    crm_interactions(client).then(
      (list) => live && setTalks({ companyId: client, list }),
      () => live && setTalks({ companyId: client, list: [] }),
    );
    return () => {
      live = false;
    };
  }, [client, data]);
  const interactions = talks && talks.companyId === client ? talks.list : NONE;
  const timeline = useMemo(() => (selected ? journeyTimeline(selected, interactions, model) : []), [selected, interactions, model]);

  return (
    <div className="flex items-start gap-5">
      <div className="flex min-w-0 flex-1 flex-col gap-5">
        <section className="rounded-lg border border-line bg-card p-4" aria-label="Clientes por canal">
          <h2 className="mb-3 font-serif text-[17px]">Clientes por canal ({model === "first" ? "primeiro contato" : "último antes de fechar"})</h2>
          <BarChart entries={chart} one="cliente" many="clientes" />
        </section>
        <div className="overflow-x-auto rounded-lg border border-line bg-card">
          <div className="min-w-[560px]" role="table" aria-label="Clientes ganhos">
            <div className={`${COLUMNS} py-2 text-[12px] font-medium text-muted`} role="row">
              {["Cliente", "Primeiro contato", "Último antes de fechar", "Valor"].map((h) => (
                <span key={h} role="columnheader">
                  {h}
                </span>
              ))}
            </div>
            {journeys.length === 0 && <p className="border-t border-line px-4 py-4 text-[13.5px] text-muted">Nenhum cliente ganho no CRM neste período.</p>}
            {journeys.map((j) => (
              <button
                key={j.companyId}
                type="button"
                aria-pressed={j.companyId === client}
                data-mkt-client={j.companyId}
                onClick={() => setChosen(j.companyId)}
                className={`${COLUMNS} w-full border-t border-line py-2.5 text-left text-[13.5px] ${j.companyId === client ? "bg-accent-soft" : "hover:bg-raised"}`}
              >
                <span className="truncate font-medium">{j.name}</span>
                <span className="truncate">{j.first.channel}</span>
                <span className="truncate">{j.last.channel}</span>
                <span className="tabular-nums">{mkt_money(j.value)}</span>
              </button>
            ))}
          </div>
        </div>
        <section className="rounded-lg border border-line bg-card p-4" aria-label="Leads sem origem">
          <div className="mb-2 flex items-center gap-3">
            <h2 className="flex-1 font-serif text-[17px]">Leads sem origem ({without.length})</h2>
            <Button icon={Plus} onClick={() => onTouch(null)}>
              Registrar origem
            </Button>
          </div>
          {without.length === 0 ? (
            <p className="text-[13.5px] text-muted">Todo lead tem origem. Bom trabalho.</p>
          ) : (
            <ul className="flex flex-col">
              {without.slice(0, UNKNOWN_SHOWN).map((c) => (
                <li key={c.id} className="flex items-center gap-3 border-t border-line py-2 text-[13.5px]" data-mkt-unknown={c.id}>
                  <span className="min-w-0 flex-1 truncate">{c.name}</span>
                  <span className="font-mono text-[12px] text-muted">{short_day(c.created)}</span>
                  <button type="button" className="text-[13px] text-link hover:underline" onClick={() => onTouch(c.id)}>
                    dizer de onde veio
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      <aside className="w-[320px] shrink-0 rounded-lg border border-line bg-card p-4" aria-label="Jornada">
        <h2 className="mb-3 text-[12px] font-medium tracking-wide text-muted uppercase">Jornada</h2>
        {!selected ? (
          <p className="text-[13.5px] text-muted">Quando um cliente for ganho no CRM, a jornada dele aparece aqui.</p>
        ) : (
          <div className="flex flex-col gap-3">
            <div>
              <div className="font-serif text-[20px] leading-tight">{selected.name}</div>
              {timeline.length > 0 && (
                <div className="mt-1 text-[12.5px] text-muted" data-mkt-span="">
                  {short_day(timeline[0].day)} até {short_day(selected.closedAt)} · {mkt_money(selected.value)}
                </div>
              )}
            </div>
            <Timeline entries={timeline} />
            <div>
              <Button icon={Link2} onClick={() => onTouch(selected.companyId)}>
                Registrar outro toque
              </Button>
            </div>
            <p className="text-[12.5px] leading-relaxed text-faint">
              A jornada junta os toques registrados aqui (pontos azuis) com as conversas do CRM (cinza). Toque sem origem fica como “desconhecida”, nunca é adivinhado.
            </p>
          </div>
        )}
      </aside>
    </div>
  );
}
