/**
 * A task's notes in read mode. Notes are Markdown shown without a link handler; until the kit's
 * renderer is in place they show as plain text with their line breaks.
 */
export function TaskDescription({ text }: { text: string }) {
  if (text.trim() === "") return <p className="text-[13.5px] text-faint">Sem notas.</p>;
  return <div className="text-[14px] leading-relaxed break-words whitespace-pre-wrap">{text}</div>;
}
