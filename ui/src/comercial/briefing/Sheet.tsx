// The sheet of a client's briefing: who, what is late, the summary, where things stand, what
// changed, the notes, what to bring and every source.
import type { ReactNode } from "react";
import { money_text } from "../../kit/format";
import {
  SOURCES_MAX,
  changes_title,
  date_full,
  date_short,
  late_sources,
  recentChanges,
  sheet_cards,
  sheet_kicker,
  sheet_people,
} from "./briefing";
import { FactRef, SectionTitle, SourceLink } from "./parts";
import type { Briefing, Gathered, MeetingItem } from "./records";

const red = "text-[#B3261E] dark:text-[#FF8A80]";

export function Sheet({
  briefing,
  dossier: g,
  meeting,
  today,
}: {
  briefing: Briefing | null;
  dossier: Gathered;
  meeting: MeetingItem | null;
  today: string;
}) {
  const facts = g.facts;
  const cards = sheet_cards(g);
  const recent = recentChanges(g, today);
  const people = sheet_people(g);
  const notes = facts.filter((f) => f.kind === "nota").map((f) => f.id);
  return (
    <article aria-label="Folha do briefing" className="flex flex-col gap-6 rounded-[14px] border border-line bg-card px-8 py-7">
      <header>
        <div className="font-mono text-[11px] tracking-[0.14em] text-muted uppercase">{sheet_kicker(briefing, meeting)}</div>
        <h2 className="mt-1 font-serif text-[30px] leading-tight">{g.client}</h2>
        {people !== "" && <p className="mt-1 text-[14px] text-muted">{people}</p>}
      </header>

      {g.money.late > 0 && (
        <p className="rounded-lg bg-[#FBE6DC] px-4 py-3 text-[14px] text-[#142057] dark:bg-[#3A1A14] dark:text-fg">
          <strong className={`font-semibold ${red}`}>Atenção:</strong> {money_text(g.money.late)} em atraso desde {date_full(g.money.oldestLate ?? "")}.{" "}
          <a href="#/cobranca" className="text-link hover:underline">
            Abrir em Cobrança
          </a>
          <FactRef sources={late_sources(facts)} facts={facts} />
        </p>
      )}

      <section aria-label="Em 30 segundos">
        <SectionTitle>Em 30 segundos</SectionTitle>
        {briefing === null ? (
          <p className="text-[15px] text-muted">Clique em "Montar o briefing" para o resumo. Os dados abaixo já são os de agora.</p>
        ) : briefing.summary.length === 0 ? (
          <p className="text-[15px] text-muted">Pouca coisa registrada sobre este cliente ainda.</p>
        ) : (
          <ul className="flex list-disc flex-col gap-1.5 pl-5 text-[15.5px] leading-relaxed">
            {briefing.summary.map((l, i) => (
              <li key={i}>
                {l.text}
                <FactRef sources={l.sources} facts={facts} />
              </li>
            ))}
          </ul>
        )}
      </section>

      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        <Card label="No funil" main={cards.funnel.main} under={cards.funnel.under} />
        <Card label="Em andamento" main={cards.work.main} under={cards.work.under} />
        <Card
          label="Dinheiro"
          main={cards.money.main}
          under={
            <>
              {cards.money.late && <span className={red}>{cards.money.late}</span>}
              {cards.money.under}
            </>
          }
        />
      </div>

      {recent.facts.length > 0 && (
        <section aria-label="O que mudou">
          <SectionTitle>{changes_title(recent)}</SectionTitle>
          <ul className="flex flex-col gap-1 text-[14px]">
            {recent.facts.map((f) => (
              <li key={f.id} className="flex gap-2">
                <span className="w-12 shrink-0 font-mono text-[12.5px] text-muted">{date_short(f.at)}</span>
                <span>
                  {f.text}
                  <FactRef sources={[f.id]} facts={facts} />
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}

      {g.note !== "" && (
        <section aria-label="Das suas notas">
          <SectionTitle>Das suas notas</SectionTitle>
          <p className="rounded-lg bg-raised px-4 py-3 text-[14px] leading-relaxed">
            {g.note}
            <FactRef sources={notes} facts={facts} />
          </p>
        </section>
      )}

      {briefing !== null && briefing.bring.length > 0 && (
        <section aria-label="Para levar">
          <SectionTitle>{`Para levar${briefing.bringByAi ? " (sugestão da IA)" : ""}`}</SectionTitle>
          <ul className="flex flex-col gap-1.5 text-[14.5px]">
            {briefing.bring.map((l, i) => (
              <li key={i}>
                <label className="flex items-start gap-2">
                  <input type="checkbox" className="mt-1" />
                  <span>
                    {l.text}
                    <FactRef sources={l.sources} facts={facts} />
                  </span>
                </label>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section aria-label="Fontes" className="border-t border-line pt-5">
        <SectionTitle>Fontes</SectionTitle>
        {facts.length === 0 ? (
          <p className="text-[14px] text-muted">
            Nada registrado sobre este cliente ainda: conversas no CRM, propostas, pagamentos e horas aparecem aqui.
          </p>
        ) : (
          <ol className="columns-1 gap-8 text-[13px] md:columns-2">
            {facts.slice(0, SOURCES_MAX).map((f) => (
              <li key={f.id} className="mb-1 break-inside-avoid">
                <span className="font-mono text-muted">{f.id}.</span> <SourceLink fact={f} />{" "}
                <span className="text-faint">({date_short(f.at)})</span>
              </li>
            ))}
          </ol>
        )}
      </section>
    </article>
  );
}

function Card({ label, main, under }: { label: string; main: string; under: ReactNode }) {
  return (
    <div aria-label={label} className="flex flex-col gap-1 rounded-[12px] border border-line bg-panel px-4 py-3.5">
      <span className="font-mono text-[10.5px] tracking-[0.14em] text-muted uppercase">{label}</span>
      <span className="text-[15px] leading-snug font-medium break-words">{main}</span>
      <span className="text-[13px] text-muted">{under}</span>
    </div>
  );
}
