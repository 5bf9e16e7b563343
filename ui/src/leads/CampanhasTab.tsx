// The Campanhas tab: the grid of segment × city, the chosen campaign's funnel and the sources.
import { Button } from "../kit/Button";
import { type ScoreClass, bar_share, cell_searches, grid_axes, grid_cell, score_class } from "./scoring";
import type { GmapsStatus, Profile, ProspectCampaign } from "./records";
import { type Act, ScraperState } from "./Sources";

/** A cell's look by its average's class: A strongest, C weakest. */
const CELL_TONE: Record<ScoreClass, string> = {
  A: "bg-accent text-on-accent border-accent",
  B: "bg-accent-soft text-fg border-accent-soft",
  C: "bg-raised text-fg border-line",
};

function Bar({ label, count, leads }: { label: string; count: number; leads: number }) {
  return (
    <div className="flex flex-col gap-1" data-bar={label}>
      <div className="flex justify-between text-[13px]">
        <span>{label}</span>
        <span className="font-mono text-muted">{count}</span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-raised">
        <div className="h-full rounded-full bg-accent" style={{ width: `${bar_share(count, leads)}%` }} />
      </div>
    </div>
  );
}

export function CampanhasTab({
  profile,
  campaigns,
  selected,
  gmaps,
  hasKey,
  act,
  onSelect,
  onSearch,
  onOpen,
}: {
  profile: Profile;
  campaigns: ProspectCampaign[];
  selected: number | null;
  gmaps: GmapsStatus | null;
  hasKey: boolean;
  act: Act;
  onSelect: (id: number) => void;
  /** "+ buscar": the cell's segment and city go to the search form of the Lista tab. */
  onSearch: (segment: string, city: string) => void;
  /** Opens the Lista tab filtered by the campaign. */
  onOpen: (id: number) => void;
}) {
  const { rows, cols } = grid_axes(profile, campaigns);
  const shown = campaigns.find((c) => c.id === selected) ?? campaigns[0] ?? null;
  return (
    <div className="grid grid-cols-1 gap-6 lg:grid-cols-[minmax(0,1fr)_320px]">
      <section aria-label="Grade de campanhas" className="flex min-w-0 flex-col gap-4">
        {rows.length === 0 || cols.length === 0 ? (
          <p className="rounded-lg border border-dashed border-line-strong px-5 py-12 text-center text-[14px] text-muted" data-grid-empty="">
            Adicione segmentos e cidades em "Seu ICP" para montar a grade. Cada quadrado vira uma campanha: um segmento numa cidade.
          </p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full border-separate border-spacing-2" data-grid="">
              <thead>
                <tr>
                  <th />
                  {cols.map((city) => (
                    <th key={city} scope="col" className="px-2 text-left text-[12.5px] font-medium text-muted">
                      {city}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((segment) => (
                  <tr key={segment}>
                    <th scope="row" className="w-[1%] pr-3 text-left text-[14px] font-medium whitespace-nowrap">
                      {segment}
                    </th>
                    {cols.map((city) => {
                      const c = grid_cell(campaigns, segment, city);
                      if (cell_searches(c))
                        return (
                          <td key={city}>
                            <button
                              type="button"
                              data-cell={`${segment} × ${city}`}
                              onClick={() => onSearch(segment, city)}
                              className="flex h-[84px] w-full min-w-[120px] items-center justify-center rounded-lg border border-dashed border-line-strong text-[13.5px] text-muted hover:bg-raised hover:text-fg"
                            >
                              + buscar
                            </button>
                          </td>
                        );
                      const campaign = c as ProspectCampaign;
                      const avg = campaign.avg ?? 0;
                      return (
                        <td key={city}>
                          <button
                            type="button"
                            data-cell={`${segment} × ${city}`}
                            aria-pressed={shown?.id === campaign.id}
                            onClick={() => onSelect(campaign.id)}
                            onDoubleClick={() => onOpen(campaign.id)}
                            className={`flex h-[84px] w-full min-w-[120px] flex-col items-start justify-between rounded-lg border px-3 py-2 text-left ${CELL_TONE[score_class(avg)]} ${
                              shown?.id === campaign.id ? "ring-2 ring-fg/40" : ""
                            }`}
                          >
                            <span className="font-serif text-[26px] leading-none">{avg}</span>
                            <span className="text-[12px] opacity-80">
                              {campaign.leads} leads · {campaign.inCrm} no CRM
                            </span>
                          </button>
                        </td>
                      );
                    })}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
        <div className="flex flex-wrap items-center gap-4 text-[12.5px] text-muted" data-legend="">
          <span className="flex items-center gap-1.5">
            <span className={`size-3 rounded-sm border ${CELL_TONE.A}`} />
            média 70+
          </span>
          <span className="flex items-center gap-1.5">
            <span className={`size-3 rounded-sm border ${CELL_TONE.B}`} />
            45 a 69
          </span>
          <span className="flex items-center gap-1.5">
            <span className={`size-3 rounded-sm border ${CELL_TONE.C}`} />
            abaixo de 45
          </span>
          <span>O número grande é a nota ICP média. Duplo clique abre a lista.</span>
        </div>
      </section>

      <aside aria-label="Campanha" className="flex flex-col gap-4">
        <div className="flex flex-col gap-3 rounded-xl border border-line bg-card p-5" data-campaign-panel="">
          {shown ? (
            <>
              <h3 className="font-serif text-[20px] leading-tight">
                {shown.segment} em {shown.city}
              </h3>
              <Bar label="Encontrados" count={shown.leads} leads={shown.leads} />
              <Bar label="Nota B ou A" count={shown.good} leads={shown.leads} />
              <Bar label="Enviados ao CRM" count={shown.inCrm} leads={shown.leads} />
              <Bar label="Avançaram no funil" count={shown.replied} leads={shown.leads} />
              <p className="text-[12.5px] leading-relaxed text-faint">
                "Avançaram no funil" conta os leads que, no CRM, já passaram de Identificado e Qualificado.
              </p>
              <div>
                <Button onClick={() => onOpen(shown.id)}>Abrir a lista</Button>
              </div>
            </>
          ) : (
            <p className="text-[14px] text-muted">Nenhuma campanha ainda.</p>
          )}
        </div>
        <div className="flex flex-col gap-3 rounded-xl border border-line bg-card p-5" data-sources="">
          <h3 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Fontes</h3>
          <div className="flex flex-wrap items-center justify-between gap-3" data-source-state="gmaps">
            <span className="text-[14px] font-medium whitespace-nowrap">Google Maps</span>
            <ScraperState gmaps={gmaps} act={act} />
          </div>
          <div className="flex items-center justify-between gap-3" data-source-state="apify">
            <span className="text-[14px] font-medium">Apify</span>
            <span className={`text-[13.5px] ${hasKey ? "font-medium text-ok" : "text-muted"}`}>{hasKey ? "pronta" : "precisa da sua chave"}</span>
          </div>
        </div>
      </aside>
    </div>
  );
}
