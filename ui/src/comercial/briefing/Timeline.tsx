// The dossier's facts on a line, filtered by group.
import { useState } from "react";
import { type GroupKey, date_full, fact_dot, group_chips, group_facts } from "./briefing";
import { SourceLink } from "./parts";
import type { Fact } from "./records";

export function Timeline({ facts }: { facts: readonly Fact[] }) {
  const [group, setGroup] = useState<GroupKey>("tudo");
  const shown = group_facts(facts, group);
  return (
    <section aria-label="Linha do tempo" className="flex flex-col gap-5 rounded-[14px] border border-line bg-card px-8 py-7">
      <div role="group" aria-label="Filtrar fatos" className="flex flex-wrap gap-1.5">
        {group_chips(facts).map((c) => (
          <button
            key={c.id}
            type="button"
            aria-pressed={c.id === group}
            onClick={() => setGroup(c.id)}
            className={`h-8 rounded-full border px-3 text-[13px] ${
              c.id === group ? "border-accent bg-accent-soft font-medium text-fg" : "border-line-strong text-muted hover:bg-raised hover:text-fg"
            }`}
          >
            {c.label}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <p className="text-[14px] text-muted">Nada aqui.</p>
      ) : (
        <ol aria-label="Fatos" className="relative flex flex-col gap-4 border-l border-line-strong pl-6">
          {shown.map((f) => (
            <li key={f.id} className="relative">
              <span
                aria-hidden
                className="absolute top-[7px] -left-[29.5px] size-2.5 rounded-full ring-4 ring-card"
                style={{ backgroundColor: fact_dot(f) }}
              />
              <div className="flex flex-wrap items-center gap-2 text-[12.5px] text-muted">
                <span className="font-mono">{date_full(f.at)}</span>
                <span className="rounded-full bg-raised px-2 py-px text-[12px] font-medium text-fg">{f.label}</span>
                <span className="font-mono text-faint">#{f.id}</span>
              </div>
              <p className="mt-0.5 text-[14.5px]">{f.text}</p>
              <p className="text-[12.5px]">
                <SourceLink fact={f} />
              </p>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
