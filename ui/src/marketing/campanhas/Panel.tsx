// The panel view: the six cards, the campaign table and the leads by origin.
import { Megaphone, Plus } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { type CampaignFigures, type CampaignRow, type Model, UNKNOWN_ORIGIN } from "./figures";
import { mkt_money, roas_text } from "./format";
import type { Campaign, MktData } from "./records";

function Card({ label, value, hint }: { label: string; value: string; hint: string }) {
  return (
    <div className="@container min-w-0 rounded-lg border border-line bg-card px-4 py-3" data-mkt-card={label}>
      <div className="text-[12.5px] font-medium text-muted">{label}</div>
      {/* A figure with its cents shrinks with a narrow card rather than run past it. */}
      <div className="mt-1 font-serif text-[clamp(17px,13cqi,26px)] leading-tight whitespace-nowrap">{value}</div>
      <div className="mt-1 text-[12px] text-faint">{hint}</div>
    </div>
  );
}

/** Horizontal bars of labelled counts; the unknown origin's bar hatched. */
export function BarChart({ entries, one, many }: { entries: ReadonlyArray<[string, number]>; one: string; many: string }) {
  if (entries.length === 0) return <p className="text-[13.5px] text-muted">Nada no período.</p>;
  const top = Math.max(1, ...entries.map((e) => e[1]));
  return (
    <ul className="flex flex-col gap-2.5">
      {entries.map(([label, count]) => (
        <li key={label} data-mkt-bar={label}>
          <div className="flex items-baseline justify-between gap-2 text-[13px]">
            <span className="truncate">{label}</span>
            <span className="shrink-0 text-muted">
              {count} {count === 1 ? one : many}
            </span>
          </div>
          <div className="mt-1 h-2 rounded-full bg-raised">
            <div
              className="h-2 rounded-full"
              style={{
                width: `${Math.round((count / top) * 100)}%`,
                background:
                  label === UNKNOWN_ORIGIN
                    ? "repeating-linear-gradient(135deg, var(--t-faint, #8A93B4) 0 3px, transparent 3px 6px)"
                    : "var(--t-accent, #2238C4)",
              }}
            />
          </div>
        </li>
      ))}
    </ul>
  );
}

// Eight columns where the table has the room; narrower, each campaign is its name over four
// figures a line, each under its own small heading.
const COLUMNS = "grid grid-cols-4 items-center gap-x-3 gap-y-1.5 px-4 @min-[760px]:grid-cols-[minmax(180px,2.2fr)_repeat(7,minmax(70px,1fr))] @min-[760px]:gap-2";
const HEADS = ["Investido", "Leads", "CPL", "Clientes", "CAC", "Receita", "ROAS"];

// The heading is drawn, not written: the row's text stays its figures.
function Figure({ head, children }: { head: string; children: ReactNode }) {
  return (
    <span
      data-head={head}
      className="min-w-0 before:block before:text-[11.5px] before:text-faint before:content-[attr(data-head)] @min-[760px]:before:hidden"
    >
      {children}
    </span>
  );
}

function Row({ row, onOpen }: { row: CampaignRow; onOpen: (c: Campaign) => void }) {
  const c = row.campaign;
  const second = c ? `${c.channel}${c.paid ? "" : " · sem gasto"}` : "sem campanha";
  return (
    <button
      type="button"
      disabled={!c}
      onClick={c ? () => onOpen(c) : undefined}
      data-mkt-row={row.key}
      className={`${COLUMNS} w-full border-t border-line py-2.5 text-left text-[13.5px] tabular-nums enabled:hover:bg-raised disabled:cursor-default`}
    >
      <span className="col-span-4 min-w-0 @min-[760px]:col-span-1">
        <span className={`block truncate font-medium ${row.name === UNKNOWN_ORIGIN ? "text-muted" : ""}`}>{row.name}</span>
        <span className="block truncate text-[12px] text-faint">{second}</span>
      </span>
      {[mkt_money(row.spend), String(row.leads), mkt_money(row.cpl), String(row.clients), mkt_money(row.cac), mkt_money(row.revenue), roas_text(row.roas)].map(
        (v, i) => (
          <Figure key={HEADS[i]} head={HEADS[i]}>
            {v}
          </Figure>
        ),
      )}
    </button>
  );
}

export function PanelView({
  data,
  figures,
  model,
  onNew,
  onOpen,
  onJourney,
}: {
  data: MktData;
  figures: CampaignFigures;
  model: Model;
  onNew: () => void;
  onOpen: (c: Campaign) => void;
  onJourney: () => void;
}) {
  if (data.campaigns.length === 0 && figures.rows.length === 0) {
    return (
      <EmptyState
        icon={Megaphone}
        title="Comece pela primeira campanha"
        body="Uma campanha é qualquer coisa que traz lead: um anúncio, um post impulsionado, a bio do Instagram, as indicações. Depois é só lançar o gasto e dizer de onde cada lead veio."
      >
        <Button variant="primary" icon={Plus} onClick={onNew}>
          Nova campanha
        </Button>
      </EmptyState>
    );
  }
  const k = figures.kpi;
  return (
    <div className="flex flex-col gap-5">
      <div className="grid grid-cols-3 gap-3 xl:grid-cols-6" aria-label="Números das campanhas">
        <Card label="Investido" value={mkt_money(k.spend)} hint={`${k.paidCampaigns} ${k.paidCampaigns === 1 ? "campanha" : "campanhas"} com gasto`} />
        <Card label="Leads" value={String(k.leads)} hint={k.unknown > 0 ? `${k.unknown} de origem desconhecida` : "todos com origem"} />
        <Card label="Custo por lead" value={mkt_money(k.cpl)} hint="só leads de campanha com gasto" />
        <Card label="Clientes" value={String(k.clients)} hint="ganhos no CRM no período" />
        <Card label="Custo por cliente" value={mkt_money(k.cac)} hint="só clientes de campanha com gasto" />
        <Card label="Retorno (ROAS)" value={roas_text(k.roas)} hint={`${mkt_money(k.revenue)} de receita no total`} />
      </div>
      <div className="flex flex-col gap-5 @4xl:flex-row @4xl:items-start">
        <div className="min-w-0 flex-1">
          <div className="@container rounded-lg border border-line bg-card">
            <div role="table" aria-label="Campanhas">
              <div className={`${COLUMNS} hidden py-2 text-[12px] font-medium text-muted @min-[760px]:grid`}>
                {["Campanha", ...HEADS].map((h) => (
                  <span key={h}>{h}</span>
                ))}
              </div>
              {figures.rows.map((r) => (
                <Row key={r.key} row={r} onOpen={onOpen} />
              ))}
            </div>
          </div>
          <p className="mt-2 text-[12.5px] leading-relaxed text-faint" data-mkt-footnote="">
            “—” quer dizer sem dado, nunca zero. Sem gasto não há CPL, CAC nem ROAS. Receita vem dos ganhos no CRM; clientes contam pelo{" "}
            {model === "first" ? "primeiro contato" : "último contato antes de fechar"}. Clique numa campanha para editar e ver os gastos.
          </p>
        </div>
        <aside className="shrink-0 rounded-lg border @4xl:w-[260px] border-line bg-card p-4" aria-label="Leads por origem">
          <h2 className="mb-3 font-serif text-[17px]">Leads por origem</h2>
          <BarChart entries={figures.bySource} one="lead" many="leads" />
          {k.unknown > 0 && (
            <div className="mt-4 flex flex-col items-start gap-2">
              <p className="text-[12.5px] leading-relaxed text-muted">Origem desconhecida fica à vista: são leads sem toque registrado nem origem no CRM.</p>
              <Button variant="ghost" onClick={onJourney}>
                Dizer de onde vieram
              </Button>
            </div>
          )}
        </aside>
      </div>
    </div>
  );
}
