import { inline_spans } from "../data/tutorials";

/** A text of the tutorial files with its only two spans: bold and code. */
export function Inline({ text }: { text: string }) {
  return (
    <>
      {inline_spans(text).map((s, i) =>
        s.kind === "bold" ? (
          <strong key={i} className="font-semibold">
            {s.text}
          </strong>
        ) : s.kind === "code" ? (
          <code key={i} className="rounded-sm bg-raised px-1 py-px font-mono text-[0.9em]">
            {s.text}
          </code>
        ) : (
          <span key={i}>{s.text}</span>
        ),
      )}
    </>
  );
}
