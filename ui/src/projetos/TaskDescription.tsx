import { markdown_render } from "../kit/markdown";

/** A task's notes in read mode: the notes' Markdown renderer, without a link handler. */
export function TaskDescription({ text }: { text: string }) {
  if (text.trim() === "") return <p className="text-[13.5px] text-faint">Sem notas.</p>;
  return <div className="text-[14px] leading-relaxed break-words">{markdown_render(text)}</div>;
}
