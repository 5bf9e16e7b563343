// Small pieces of the briefing's sheet and timeline: citations, source links and section titles.
import type { ReactNode } from "react";
import { cited_facts, fact_route } from "./briefing";
import type { Fact } from "./records";

/** A fact's origin as a link inside the app. */
export const fact_href = (f: Fact) => `#${fact_route(f.link)}`;

/** The citations of a line: one small raised link per number whose fact is in the dossier. */
export function FactRef({ sources, facts }: { sources: readonly number[]; facts: readonly Fact[] }) {
  const cited = cited_facts(sources, facts);
  if (cited.length === 0) return null;
  return (
    <span className="ml-1 inline-flex flex-wrap gap-0.5 align-[2px]">
      {cited.map((f) => (
        <a
          key={f.id}
          href={fact_href(f)}
          title={f.source}
          aria-label={`Fonte ${f.id}: ${f.source}`}
          className="inline-flex h-[17px] min-w-[17px] items-center justify-center rounded border border-line-strong bg-raised px-1 font-mono text-[10.5px] leading-none text-link hover:bg-hover"
        >
          {f.id}
        </a>
      ))}
    </span>
  );
}

/** A fact's source as a link that follows the fact. */
export function SourceLink({ fact }: { fact: Fact }) {
  return (
    <a href={fact_href(fact)} className="text-link hover:underline">
      {fact.source}
    </a>
  );
}

/** A section title of the sheet, in small capitals. */
export function SectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="mb-2 font-mono text-[11px] font-semibold tracking-[0.14em] text-muted uppercase">{children}</h3>;
}
