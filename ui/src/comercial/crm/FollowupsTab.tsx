import { Clock } from "lucide-react";
import { useMemo } from "react";
import { Button } from "../../kit/Button";
import { FOLLOW_TONE, type Vocab, followup_label, followup_status, stage_color, stage_name } from "./funnel";
import { StagePill } from "./parts";
import type { Company, Opportunity } from "./records";
import { followup_sections } from "./tabs";

/** "Follow-ups": whom to contact and what to do, in five sections. */
export function FollowupsTab({
  opps,
  companies,
  vocab,
  today,
  onOpen,
  onSnooze,
}: {
  opps: Opportunity[];
  companies: Map<number, Company>;
  vocab: Vocab;
  today: string;
  onOpen: (id: number) => void;
  onSnooze: (o: Opportunity) => void;
}) {
  const sections = useMemo(() => followup_sections(opps, companies, today), [opps, companies, today]);
  return (
    <div className="flex flex-col gap-5">
      <p className="text-[14px] text-muted">Quem procurar e o que fazer. Clique para abrir a oportunidade e registrar o contato.</p>
      {sections.map((s) =>
        s.opps.length === 0 && s.empty === null ? null : (
          <section key={s.key} aria-label={s.title} className="flex flex-col gap-2">
            <h3 className={`text-[14px] font-semibold ${s.key === "late" ? "text-[#B3261E] dark:text-[#FF8A80]" : ""}`}>
              {s.title} · {s.opps.length}
            </h3>
            {s.opps.length === 0 ? (
              <p className="text-[13.5px] text-faint">{s.empty}</p>
            ) : (
              <ul className="flex flex-col divide-y divide-line rounded-[14px] border border-line bg-card">
                {s.opps.map((o) => {
                  const status = followup_status(o, today);
                  return (
                    <li key={`${s.key}-${o.id}`} className="flex flex-wrap items-center gap-3 px-4 py-2.5" data-opp={o.id ?? undefined}>
                      <button type="button" className="flex min-w-0 flex-1 flex-col text-left" onClick={() => o.id !== null && onOpen(o.id)}>
                        <span className="truncate text-[14px] font-medium">
                          {o.company}
                          {o.contact ? ` · ${o.contact}` : ""}
                        </span>
                        <span className="truncate text-[13px] text-muted">{o.followUp.trim() || o.title}</span>
                      </button>
                      <StagePill label={stage_name(vocab, o.stage)} color={stage_color(o.stage)} />
                      <span className={`inline-flex w-36 items-center gap-1 text-[12.5px] ${FOLLOW_TONE[status]}`}>
                        <Clock size={12} aria-hidden />
                        {followup_label(o, today)}
                      </span>
                      <Button onClick={() => o.id !== null && onOpen(o.id)}>Registrar</Button>
                      {o.followUpAt && (
                        <Button variant="ghost" title="Adiar para daqui a 2 dias" onClick={() => onSnooze(o)}>
                          Adiar
                        </Button>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        ),
      )}
    </div>
  );
}
