/** A screen's explanation: how to use it, why it is so, when to use it, and where it comes from. */
export interface Guide {
  how: string[];
  why: string;
  when: string;
  origin?: string;
}

function Heading({ children }: { children: string }) {
  return <h3 className="mb-1.5 text-[12px] font-semibold text-muted">{children}</h3>;
}

export function GuideBody({ guide, compact = false }: { guide: Guide; compact?: boolean }) {
  return (
    <div className={`flex flex-col ${compact ? "gap-3" : "gap-4"} text-[14px]`}>
      <div>
        <Heading>Como usar</Heading>
        <ol className="flex flex-col gap-1.5">
          {guide.how.map((step, i) => (
            <li key={i} className="flex items-start gap-2">
              <span className="flex size-5 shrink-0 items-center justify-center rounded-full bg-accent-soft font-mono text-[11px] text-link">
                {i + 1}
              </span>
              <span>{step}</span>
            </li>
          ))}
        </ol>
      </div>
      <div>
        <Heading>Por que é assim</Heading>
        <p>{guide.why}</p>
      </div>
      <div>
        <Heading>Quando usar</Heading>
        <p>{guide.when}</p>
      </div>
      {guide.origin && <p className="text-[12.5px] text-faint">{guide.origin}</p>}
    </div>
  );
}
