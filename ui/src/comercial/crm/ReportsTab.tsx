import { useMemo, useState } from "react";
import { money_text } from "../../kit/format";
import { PillTabs } from "../../kit/Tabs";
import type { Vocab } from "./funnel";
import { Block, CountBars, Figure } from "./parts";
import type { Company, Opportunity } from "./records";
import { PERIODS, type Period, closed_line, cycle_text, rate_text, report_build } from "./tabs";

export const LOSS_COLOR = "#B3261E";
const PERIOD_TABS = PERIODS.map(([id, label]) => ({ id, label }));

/** "Relatórios": the closing figures of a period and how far the deals got. */
export function ReportsTab({ opps, companies, vocab, today }: { opps: Opportunity[]; companies: Map<number, Company>; vocab: Vocab; today: string }) {
  const [period, setPeriod] = useState<Period>("90");
  const r = useMemo(() => report_build(opps, companies, period, today, vocab), [opps, companies, period, today, vocab]);
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center gap-3">
        <PillTabs label="Período" options={PERIOD_TABS} value={period} onChange={setPeriod} />
        <p className="text-[13.5px] text-muted">Fechamentos (ganhos e perdidos) no período. O funil mostra o que está aberto agora.</p>
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        <Figure label="Taxa de fechamento" value={rate_text(r)} line={closed_line(r)} />
        <Figure label="Ganho no período" value={money_text(r.wonValue)} line={`${r.monthly} contrato(s) mensal(is)`} />
        <Figure label="Ciclo médio" value={cycle_text(r)} line="da criação ao ganho" />
        <Figure label="Ticket médio" value={r.ticket === null ? "—" : money_text(r.ticket)} line="valor médio dos ganhos" />
      </div>
      <Block title="Até onde as oportunidades chegaram">
        <ul className="flex flex-col gap-2">
          {r.reach.map((row) => (
            <li key={row.stage} className="grid grid-cols-[minmax(0,11rem)_1fr_minmax(0,12rem)] items-center gap-3 text-[13.5px]">
              <span className="truncate" title={row.name}>
                {row.name}
              </span>
              <span className="h-2.5 overflow-hidden rounded-full bg-raised">
                <span className="block h-full rounded-full" style={{ width: `${row.ratio * 100}%`, background: row.color }} />
              </span>
              <span className="font-mono text-[12.5px] text-muted">{row.text}</span>
            </li>
          ))}
        </ul>
      </Block>
      <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
        <Block title="Por que perdemos">
          <CountBars rows={r.losses} color={LOSS_COLOR} />
        </Block>
        <Block title="De onde vieram os ganhos">
          <CountBars rows={r.sources} color="var(--t-ok)" />
        </Block>
      </div>
    </div>
  );
}
