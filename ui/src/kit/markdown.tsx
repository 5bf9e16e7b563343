// The page's own Markdown: notes and task descriptions shown as React elements, and Markdown
// reduced to one line of plain text for previews and search snippets.
//
// Contract:
// - `markdown_render(text, options)` answers one element, a column of blocks. It builds elements
//   only, never HTML text, so whatever a note holds (`<script>`, `<img onerror=…>`) shows as the
//   characters written. Markdown links are coloured text with the address as hover title, never
//   working links. Wiki links call `options.onLink` with their target (the part before any "#",
//   trimmed); without a handler they are coloured text. `options.hideTitle` drops a level-one
//   heading equal to it (both trimmed), for screens that show the title themselves.
// - `markdown_plain(text)` answers one line of plain text without Markdown syntax.
// Both are pure and run in time proportional to the text.
import type { ReactNode } from "react";

export interface MarkdownOptions {
  /** Called with a wiki link's target when the user clicks it. */
  onLink?: (target: string) => void;
  /** A level-one heading equal to this text is not shown. */
  hideTitle?: string;
}

const HEADING_SIZES = [24, 20, 17, 15.5, 15, 14.5];
const FRONT_MATTER = /^---\r?\n(?:[\s\S]*?\r?\n)?---(?:\r?\n|$)/;
const HEADING = /^(#{1,6})\s+(\S.*)$/;
const RULE = /^\s*(?:-{3,}|\*{3,}|_{3,})\s*$/;
const LIST_ITEM = /^([ \t]*)([-*+]|\d+[.)])\s+(.*)$/;
const TASK = /^\[([ xX])\]\s+(\S.*)$/;
const TABLE_SEPARATOR = /^\|?\s*:?-{2,}:?\s*(?:\|\s*:?-{2,}:?\s*)*\|?$/;

const is_fence = (line: string) => line.trimStart().startsWith("```");
const is_quote = (line: string) => line.startsWith(">");
const is_table_row = (line: string) => {
  const t = line.trim();
  return t.length >= 2 && t.startsWith("|") && t.endsWith("|");
};
const is_table_start = (lines: string[], i: number) =>
  is_table_row(lines[i]) && i + 1 < lines.length && TABLE_SEPARATOR.test(lines[i + 1].trim());

function table_cells(line: string): string[] {
  let t = line.trim();
  if (t.startsWith("|")) t = t.slice(1);
  if (t.endsWith("|")) t = t.slice(0, -1);
  return t.split("|").map((c) => c.trim());
}

/** The label of a wiki link's inside: the alias, else the target's last part before any "#". */
function wiki_label(inside: string): string {
  const bar = inside.indexOf("|");
  if (bar >= 0) {
    const alias = inside.slice(bar + 1).trim();
    if (alias !== "") return alias;
  }
  const target = bar >= 0 ? inside.slice(0, bar) : inside;
  const page = target.split("#")[0];
  const label = page.slice(page.lastIndexOf("/") + 1).trim();
  return label !== "" ? label : target.trim();
}

/** The target a wiki link's inside hands to the link handler. */
function wiki_target(inside: string): string {
  const bar = inside.indexOf("|");
  return (bar >= 0 ? inside.slice(0, bar) : inside).split("#")[0].trim();
}

/**
 * Finds delimiters left to right without scanning the same stretch twice: an answer found from
 * an earlier start stays valid for any later start up to it. This keeps the inline scan linear
 * even with many openers that never close.
 */
function finder(s: string) {
  const memo = new Map<string, number>();
  const from_of = new Map<string, number>();
  const find = (d: string, from: number): number => {
    const last = memo.get(d);
    const last_from = from_of.get(d);
    if (last !== undefined && last_from !== undefined && from >= last_from && (last === -1 || last >= from)) return last;
    const at = d === " " ? space_at(s, from) : s.indexOf(d, from);
    memo.set(d, at);
    from_of.set(d, from);
    return at;
  };
  return find;
}

function space_at(s: string, from: number): number {
  for (let i = from; i < s.length; i++) if (/\s/.test(s[i])) return i;
  return -1;
}

const INLINE_START = /[`[*_=]/g;

/** Inline formatting of one block's text. */
function inline(s: string, options: MarkdownOptions, key: string): ReactNode[] {
  const out: ReactNode[] = [];
  const find = finder(s);
  let plain = 0;
  let n = 0;
  const push = (to: number, node: ReactNode) => {
    if (to > plain) out.push(s.slice(plain, to));
    out.push(node);
  };
  INLINE_START.lastIndex = 0;
  let i = 0;
  while (i < s.length) {
    INLINE_START.lastIndex = i;
    const m = INLINE_START.exec(s);
    if (!m) break;
    i = m.index;
    const k = `${key}.${n}`;
    const c = s[i];
    let end = -1;
    let node: ReactNode = null;
    if (c === "`") {
      const j = find("`", i + 1);
      if (j > i + 1) {
        node = (
          <code key={k} className="rounded-xs bg-raised px-1 py-px font-mono text-[0.9em]">
            {s.slice(i + 1, j)}
          </code>
        );
        end = j + 1;
      }
    }
    if (end < 0 && c === "[" && s[i + 1] === "[") {
      const j = find("]]", i + 2);
      if (j > i + 2) {
        const inside = s.slice(i + 2, j);
        const label = wiki_label(inside);
        const target = wiki_target(inside);
        const link = options.onLink;
        node =
          link && target !== "" ? (
            <button
              key={k}
              type="button"
              data-wiki={target}
              onClick={() => link(target)}
              className="cursor-pointer rounded-xs font-medium text-link underline decoration-dotted underline-offset-2 hover:decoration-solid"
            >
              {label}
            </button>
          ) : (
            <span key={k} data-wiki={target} className="font-medium text-link">
              {label}
            </span>
          );
        end = j + 2;
      }
    }
    if (end < 0 && (c === "*" || c === "_") && s[i + 1] === c) {
      const d = c + c;
      const j = find(d, i + 2);
      if (j > i + 2) {
        node = (
          <strong key={k} className="font-semibold">
            {inline(s.slice(i + 2, j), options, k)}
          </strong>
        );
        end = j + 2;
      }
    }
    if (end < 0 && c === "=" && s[i + 1] === "=") {
      const j = find("==", i + 2);
      if (j > i + 2) {
        node = (
          <mark key={k} className="rounded-xs bg-chip-bg px-0.5 text-chip-fg">
            {s.slice(i + 2, j)}
          </mark>
        );
        end = j + 2;
      }
    }
    if (end < 0 && (c === "*" || c === "_") && i + 1 < s.length && !/\s/.test(s[i + 1])) {
      const j = find(c, i + 2);
      if (j > i + 1) {
        node = <em key={k}>{inline(s.slice(i + 1, j), options, k)}</em>;
        end = j + 1;
      }
    }
    if (end < 0 && c === "[") {
      const j = find("](", i + 1);
      if (j > i + 1) {
        const close = find(")", j + 2);
        if (close > j + 2) {
          const space = find(" ", j + 2);
          if (space < 0 || space > close) {
            const address = s.slice(j + 2, close);
            node = (
              <span key={k} title={address} className="text-link underline decoration-dotted underline-offset-2">
                {s.slice(i + 1, j)}
              </span>
            );
            end = close + 1;
          }
        }
      }
    }
    if (end < 0) {
      i += 1;
      continue;
    }
    push(i, node);
    n += 1;
    plain = end;
    i = end;
  }
  if (plain < s.length) out.push(s.slice(plain));
  return out;
}

interface ListItem {
  level: number;
  task: "open" | "done" | null;
  text: string;
}

/** The blocks of a note as elements, in a column. */
export function markdown_render(text: string, options: MarkdownOptions = {}): ReactNode {
  const body = text.replace(FRONT_MATTER, "").replace(/\r/g, "");
  const lines = body.split("\n");
  const hide = options.hideTitle?.trim();
  const blocks: ReactNode[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const key = `b${i}`;
    if (line.trim() === "") {
      i += 1;
      continue;
    }
    if (is_fence(line)) {
      const code: string[] = [];
      i += 1;
      while (i < lines.length && !is_fence(lines[i])) code.push(lines[i++]);
      i += 1;
      blocks.push(
        <pre key={key} className="overflow-x-auto rounded-md bg-raised px-3 py-2.5 font-mono text-[13px] leading-relaxed whitespace-pre">
          {code.join("\n")}
        </pre>,
      );
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      i += 1;
      const marks = heading[1].length;
      const words = heading[2].trim();
      if (marks === 1 && hide !== undefined && words === hide) continue;
      const Tag = `h${Math.min(marks + 1, 6)}` as "h2";
      blocks.push(
        <Tag key={key} className="font-semibold leading-snug" style={{ fontSize: HEADING_SIZES[marks - 1] }}>
          {inline(words, options, key)}
        </Tag>,
      );
      continue;
    }
    if (RULE.test(line)) {
      i += 1;
      blocks.push(<hr key={key} className="border-line" />);
      continue;
    }
    if (is_quote(line)) {
      const parts: string[] = [];
      while (i < lines.length && is_quote(lines[i])) parts.push(lines[i++].replace(/^> ?/, ""));
      blocks.push(
        <blockquote key={key} className="border-l-2 border-line-strong pl-3 text-muted">
          {inline(parts.join(" "), options, key)}
        </blockquote>,
      );
      continue;
    }
    if (is_table_start(lines, i)) {
      const head = table_cells(line);
      i += 2;
      const rows: string[][] = [];
      while (i < lines.length && is_table_row(lines[i])) rows.push(table_cells(lines[i++]));
      blocks.push(
        <div key={key} className="overflow-x-auto">
          <table className="border-collapse text-[14px]">
            <thead>
              <tr>
                {head.map((cell, c) => (
                  <th key={c} className="border border-line bg-raised px-2.5 py-1.5 text-left font-semibold">
                    {inline(cell, options, `${key}h${c}`)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row, r) => (
                <tr key={r}>
                  {row.map((cell, c) => (
                    <td key={c} className="border border-line px-2.5 py-1.5 align-top">
                      {inline(cell, options, `${key}r${r}c${c}`)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>,
      );
      continue;
    }
    const first = LIST_ITEM.exec(line);
    if (first) {
      const ordered = /\d/.test(first[2][0]);
      const items: ListItem[] = [];
      let m: RegExpExecArray | null;
      while (i < lines.length && (m = LIST_ITEM.exec(lines[i]))) {
        const indent = m[1].replace(/\t/g, "  ").length;
        const words = m[3].trimEnd();
        const task = TASK.exec(words);
        items.push({
          level: Math.floor(indent / 2),
          task: task ? (task[1] === " " ? "open" : "done") : null,
          text: task ? task[2] : words,
        });
        i += 1;
      }
      const List = ordered ? "ol" : "ul";
      blocks.push(
        <List key={key} className={`flex flex-col gap-1 pl-5 ${ordered ? "list-decimal" : "list-disc"}`}>
          {items.map((item, n) => (
            <li
              key={n}
              style={item.level > 0 ? { marginLeft: item.level * 16 } : undefined}
              className={item.task ? "list-none" : undefined}
            >
              {item.task ? (
                <span className="-ml-5 inline-flex items-baseline gap-2">
                  <input type="checkbox" checked={item.task === "done"} readOnly disabled className="translate-y-[2px] accent-accent" />
                  <span className={item.task === "done" ? "text-muted line-through" : undefined}>
                    {inline(item.text, options, `${key}i${n}`)}
                  </span>
                </span>
              ) : item.text === "" ? (
                <span className="text-faint italic">vazio</span>
              ) : (
                inline(item.text, options, `${key}i${n}`)
              )}
            </li>
          ))}
        </List>,
      );
      continue;
    }
    const parts = [line];
    i += 1;
    while (
      i < lines.length &&
      lines[i].trim() !== "" &&
      !HEADING.test(lines[i]) &&
      !is_fence(lines[i]) &&
      !is_quote(lines[i]) &&
      !LIST_ITEM.test(lines[i]) &&
      !is_table_start(lines, i)
    )
      parts.push(lines[i++]);
    blocks.push(
      <p key={key} className="leading-relaxed">
        {inline(parts.join(" "), options, key)}
      </p>,
    );
  }
  return <div className="flex flex-col gap-3 text-[15px] break-words select-text">{blocks}</div>;
}

/** Markdown reduced to one line of plain text. */
export function markdown_plain(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/\[\[(.*?)\]\]/g, (_, inside: string) => wiki_label(inside))
    .replace(/\[([^\]\n]*)\]\([^\s)]*\)/g, "$1")
    .replace(/^ {0,3}#{1,6}[ \t]+/gm, "")
    .replace(/^> ?/gm, "")
    .replace(/^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]*)?/gm, "")
    .replace(/\*\*|__|==|`/g, "")
    .replace(/(^|\s)([*_])([^*_\s][^*_\n]*?)\2(?=\s|$|[.,;:!?])/g, "$1$3")
    .replace(/\|/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}
