// Notes and task descriptions shown as React elements.
//
// Contract:
// - `markdown_render(text, options)` answers one element, a column of blocks. The text is read as
//   CommonMark with tables; wiki links ("[[target|alias]]", "[[target#heading]]") and highlights
//   ("==text==") are ours. It builds elements only, never HTML text, so whatever a note holds
//   (`<script>`, `<img onerror=…>`) shows as the characters written. Markdown links and images
//   are coloured text with the address as hover title, never working links nor loaded pictures.
//   Struck text ("~~text~~") is struck through. A block id at the end of a paragraph ("… ^b15695")
//   is not shown. A quote whose first line is a callout marker ("> [!tip]- Título") shows that
//   line's title (or the kind when it has none) as its heading, without the marker.
//   Wiki links call `options.onLink` with their target (the part before any "#", trimmed) and the
//   heading after the "#" (null for none or a block), which each heading carries as `data-heading`;
//   without a handler they are coloured text, and so is a link that `options.fileOf` says names a
//   file that is no note (an attachment), with that file's path as hover title. Inside code a wiki
//   link is text. `options.hideTitle` drops the level-one heading that opens the note when it is
//   equal to it (both trimmed), for screens that show the title; a heading further down stays.
// It is pure and runs in time proportional to the text. The parser comes with this module only,
// so it loads with the screens that show notes.
import MarkdownIt, { type StateCore, type StateInline, type Token } from "markdown-it";
import type { ReactNode } from "react";
import { wiki_heading, wiki_label, wiki_target } from "./markdown_plain";

export interface MarkdownOptions {
  /** Called with a wiki link's target, and the heading it names if any, when the user clicks it. */
  onLink?: (target: string, heading: string | null) => void;
  /** The path of the file a wiki link's target names when that file is no note, else null. */
  fileOf?: (target: string) => string | null;
  /** The level-one heading that opens the note is not shown when equal to this text. */
  hideTitle?: string;
}

const HEADING_SIZES = [24, 20, 17, 15.5, 15, 14.5];
const FRONT_MATTER = /^---\r?\n(?:[\s\S]*?\r?\n)?---(?:\r?\n|$)/;
const TASK = /^\[([ xX])\][ \t]+(?=\S|$)/;
const BLOCK_ID = /(?:^|[ \t])\^[A-Za-z0-9-]+[ \t]*$/;
const CALLOUT = /^\[!([^\]\s]+)\][+-]?(?:[ \t]+(.*))?$/;

/**
 * `src.indexOf(closer, from)`, remembering the last answer: an answer found from an earlier start
 * stays valid for any later start up to it, so many openers that never close cost one scan.
 */
function closer_finder(closer: string) {
  let src = "";
  let from = -1;
  let at = -1;
  return (s: string, start: number): number => {
    if (s !== src || start < from || (at !== -1 && at < start)) {
      src = s;
      from = start;
      at = s.indexOf(closer, start);
    }
    return at;
  };
}

const find_wiki_end = closer_finder("]]");
const find_mark_end = closer_finder("==");

/** "[[" inside "]]" on one line, not blank. */
function wiki_rule(state: StateInline, silent: boolean): boolean {
  const { src, pos } = state;
  // "![[…]]" embeds: the mark belongs to the link and shows as nothing.
  const embed = src.charCodeAt(pos) === 0x21;
  const open = embed ? pos + 1 : pos;
  if (src.charCodeAt(open) !== 0x5b || src.charCodeAt(open + 1) !== 0x5b) return false;
  const end = find_wiki_end(src, open + 2);
  if (end < 0 || end + 2 > state.posMax) return false;
  const inside = src.slice(open + 2, end);
  if (inside.trim() === "" || inside.includes("\n")) return false;
  if (!silent) {
    const token = state.push("wiki", "", 0);
    token.content = inside;
    token.meta = { embed };
  }
  state.pos = end + 2;
  return true;
}

/** "==" text "==", shown as written inside. */
function mark_rule(state: StateInline, silent: boolean): boolean {
  const { src, pos } = state;
  if (src.charCodeAt(pos) !== 0x3d || src.charCodeAt(pos + 1) !== 0x3d) return false;
  const end = find_mark_end(src, pos + 2);
  if (end <= pos + 2 || end + 2 > state.posMax) return false;
  if (!silent) state.push("mark", "mark", 0).content = src.slice(pos + 2, end);
  state.pos = end + 2;
  return true;
}

/** A quote opened by "[!kind]" (and "+" or "-"): its first line becomes a title of its own. */
function callout_rule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 0; i + 2 < tokens.length; i++) {
    if (tokens[i].type !== "blockquote_open" || tokens[i + 1].type !== "paragraph_open" || tokens[i + 2].type !== "inline") continue;
    const inline = tokens[i + 2];
    const nl = inline.content.indexOf("\n");
    const m = CALLOUT.exec(nl < 0 ? inline.content : inline.content.slice(0, nl));
    if (!m) continue;
    const kind = m[1];
    tokens[i].meta = { callout: kind.toLowerCase() };
    const title = new state.Token("inline", "", 0);
    title.content = m[2]?.trim() || kind.charAt(0).toUpperCase() + kind.slice(1).toLowerCase();
    title.children = [];
    const heading = [new state.Token("callout_title_open", "div", 1), title, new state.Token("callout_title_close", "div", -1)];
    const rest = nl < 0 ? "" : inline.content.slice(nl + 1);
    if (rest.trim() === "") {
      tokens.splice(i + 1, 3, ...heading);
    } else {
      inline.content = rest;
      tokens.splice(i + 1, 0, ...heading);
    }
  }
}

/** A paragraph's trailing block id ("^id" after a space, or on a line of its own) is dropped. */
function block_id_rule(state: StateCore): void {
  const tokens = state.tokens;
  for (let i = 1; i < tokens.length; i++) {
    const kids = tokens[i].children;
    if (tokens[i].type !== "inline" || tokens[i - 1].type !== "paragraph_open" || !kids) continue;
    const last = kids[kids.length - 1];
    const m = last?.type === "text" ? BLOCK_ID.exec(last.content) : null;
    if (!m) continue;
    last.content = last.content.slice(0, m.index);
    if (last.content === "") {
      kids.pop();
      while (kids.length > 0 && (kids[kids.length - 1].type === "softbreak" || kids[kids.length - 1].type === "hardbreak")) kids.pop();
    }
    if (kids.length === 0) tokens[i - 1].meta = { empty: true };
  }
}

const md = new MarkdownIt("default", { html: false, linkify: false, typographer: false });
md.core.ruler.before("inline", "callout", callout_rule);
md.core.ruler.push("block_id", block_id_rule);
md.inline.ruler.before("link", "wiki", wiki_rule);
md.inline.ruler.before("emphasis", "mark", mark_rule);
// Addresses are only shown as hover text, never followed: keep them as written.
md.validateLink = () => true;
md.normalizeLink = (url) => url;

/** Tokens as a tree: an opening token holds what lies before its closing one. */
interface Node {
  token: Token;
  children: Node[];
}

function tree(tokens: Token[]): Node[] {
  const root: Node[] = [];
  const stack: Node[][] = [root];
  for (const token of tokens) {
    if (token.nesting === -1) {
      if (stack.length > 1) stack.pop();
      continue;
    }
    const node: Node = { token, children: [] };
    stack[stack.length - 1].push(node);
    if (token.nesting === 1) stack.push(node.children);
  }
  return root;
}

function inline_nodes(nodes: Node[], options: MarkdownOptions, key: string): ReactNode[] {
  return nodes.map((node, n) => inline_node(node, options, `${key}.${n}`));
}

function inline_node({ token, children }: Node, options: MarkdownOptions, k: string): ReactNode {
  switch (token.type) {
    case "text":
      return token.content;
    case "softbreak":
      return " ";
    case "hardbreak":
      return <br key={k} />;
    case "code_inline":
      return (
        <code key={k} className="rounded-xs bg-raised px-1 py-px font-mono text-[0.9em]">
          {token.content}
        </code>
      );
    case "strong_open":
      return (
        <strong key={k} className="font-semibold">
          {inline_nodes(children, options, k)}
        </strong>
      );
    case "em_open":
      return <em key={k}>{inline_nodes(children, options, k)}</em>;
    case "s_open":
      return <s key={k}>{inline_nodes(children, options, k)}</s>;
    case "mark":
      return (
        <mark key={k} className="rounded-xs bg-chip-bg px-0.5 text-chip-fg">
          {token.content}
        </mark>
      );
    case "link_open": {
      const href = String(token.attrGet("href") ?? "");
      const title = String(token.attrGet("title") ?? "");
      return (
        <span key={k} title={title ? `${title}\n${href}` : href} className="text-link underline decoration-dotted underline-offset-2">
          {inline_nodes(children, options, k)}
        </span>
      );
    }
    case "image": {
      const src = String(token.attrGet("src") ?? "");
      return (
        <span key={k} data-image={src} title={src} className="text-muted italic">
          {token.content !== "" ? token.content : src}
        </span>
      );
    }
    case "wiki": {
      const label = wiki_label(token.content, (token.meta as { embed?: boolean } | null)?.embed === true);
      const target = wiki_target(token.content);
      const link = options.onLink;
      const file = target !== "" ? (options.fileOf?.(target) ?? null) : null;
      if (file !== null)
        return (
          <span key={k} data-wiki={target} data-file={file} title={file} className="font-medium text-muted">
            {label}
          </span>
        );
      return link && target !== "" ? (
        <button
          key={k}
          type="button"
          data-wiki={target}
          onClick={() => link(target, wiki_heading(token.content))}
          className="cursor-pointer rounded-xs font-medium text-link underline decoration-dotted underline-offset-2 hover:decoration-solid"
        >
          {label}
        </button>
      ) : (
        <span key={k} data-wiki={target} className="font-medium text-link">
          {label}
        </span>
      );
    }
    default:
      // Any other token (there are none with html off) shows its text, never markup.
      return children.length > 0 ? inline_nodes(children, options, k) : token.content;
  }
}

/** The inline content of a block: its one inline token's children. */
function inline_of(nodes: Node[], options: MarkdownOptions, key: string): ReactNode[] {
  const inline = nodes.find((n) => n.token.type === "inline");
  return inline ? inline_nodes(tree(inline.token.children ?? []), options, key) : [];
}

/** A list item's tick box, when its first paragraph begins with "[ ]", "[x]" or "[X]" and text. */
function task_of(item: Node): "open" | "done" | null {
  const first = item.children[0];
  if (first?.token.type !== "paragraph_open") return null;
  const inline = first.children.find((n) => n.token.type === "inline")?.token;
  const lead = inline?.children?.[0];
  if (!inline || lead?.type !== "text") return null;
  const m = TASK.exec(lead.content);
  if (!m) return null;
  // "[ ] **forte**": the box's text starts in the next token, which must be more than a line break.
  const rest = lead.content.slice(m[0].length);
  const next = inline.children?.[1];
  if (rest === "" && (!next || next.type === "softbreak" || next.type === "hardbreak")) return null;
  lead.content = rest;
  return m[1] === " " ? "open" : "done";
}

function blocks(nodes: Node[], options: MarkdownOptions, key: string): ReactNode[] {
  const out: ReactNode[] = [];
  nodes.forEach((node, n) => {
    const b = block(node, options, `${key}.${n}`);
    if (b !== null) out.push(b);
  });
  return out;
}

function block(node: Node, options: MarkdownOptions, k: string): ReactNode {
  const { token, children } = node;
  switch (token.type) {
    case "paragraph_open":
      if (token.meta?.empty) return null;
      // A tight list's paragraphs carry no block of their own.
      if (token.hidden) return inline_of(children, options, k);
      return (
        <p key={k} className="leading-relaxed">
          {inline_of(children, options, k)}
        </p>
      );
    case "heading_open": {
      const marks = Number(token.tag.slice(1));
      const Tag = `h${Math.min(marks + 1, 6)}` as "h2";
      // A link to "Nota#Seção" finds its heading by this text.
      return (
        <Tag key={k} data-heading={heading_words(node)} className="font-semibold leading-snug" style={{ fontSize: HEADING_SIZES[marks - 1] }}>
          {inline_of(children, options, k)}
        </Tag>
      );
    }
    case "hr":
      return <hr key={k} className="border-line" />;
    case "fence":
    case "code_block":
      return (
        <pre key={k} className="overflow-x-auto rounded-md bg-raised px-3 py-2.5 font-mono text-[13px] leading-relaxed whitespace-pre">
          {token.content.replace(/\n$/, "")}
        </pre>
      );
    case "blockquote_open": {
      const callout = typeof token.meta?.callout === "string" ? (token.meta.callout as string) : undefined;
      return (
        <blockquote
          key={k}
          data-callout={callout}
          className={`flex flex-col gap-2 border-l-2 pl-3 text-muted ${callout ? "rounded-r-md border-accent bg-raised py-2 pr-3" : "border-line-strong"}`}
        >
          {blocks(children, options, k)}
        </blockquote>
      );
    }
    case "callout_title_open":
      return (
        <div key={k} className="font-semibold text-fg">
          {inline_of(children, options, k)}
        </div>
      );
    case "bullet_list_open":
    case "ordered_list_open": {
      const ordered = token.type === "ordered_list_open";
      const List = ordered ? "ol" : "ul";
      const start = ordered ? Number(token.attrGet("start") ?? 1) : 1;
      return (
        <List key={k} start={start !== 1 ? start : undefined} className={`flex flex-col gap-1 pl-5 ${ordered ? "list-decimal" : "list-disc"}`}>
          {children.map((item, n) => list_item(item, options, `${k}.${n}`))}
        </List>
      );
    }
    case "table_open":
      return (
        <div key={k} className="overflow-x-auto">
          <table className="border-collapse text-[14px]">{table_part(children, options, k)}</table>
        </div>
      );
    default:
      return children.length > 0 ? blocks(children, options, k) : null;
  }
}

function list_item(item: Node, options: MarkdownOptions, k: string): ReactNode {
  if (item.children.length === 0)
    return (
      <li key={k}>
        <span className="text-faint italic">vazio</span>
      </li>
    );
  const task = task_of(item);
  if (task === null) return <li key={k}>{blocks(item.children, options, k)}</li>;
  const [first, ...rest] = item.children;
  return (
    <li key={k} className="list-none">
      <span className="-ml-5 inline-flex items-baseline gap-2">
        <input type="checkbox" checked={task === "done"} readOnly disabled className="translate-y-[2px] accent-accent" />
        <span className={task === "done" ? "text-muted line-through" : undefined}>{inline_of(first.children, options, k)}</span>
      </span>
      {blocks(rest, options, k)}
    </li>
  );
}

function table_part(nodes: Node[], options: MarkdownOptions, key: string): ReactNode[] {
  return nodes.map(({ token, children }, n) => {
    const k = `${key}.${n}`;
    switch (token.type) {
      case "thead_open":
        return <thead key={k}>{table_part(children, options, k)}</thead>;
      case "tbody_open":
        return <tbody key={k}>{table_part(children, options, k)}</tbody>;
      case "tr_open":
        return <tr key={k}>{table_part(children, options, k)}</tr>;
      case "th_open":
        return (
          <th key={k} className="border border-line bg-raised px-2.5 py-1.5 text-left font-semibold">
            {inline_of(children, options, k)}
          </th>
        );
      case "td_open":
        return (
          <td key={k} className="border border-line px-2.5 py-1.5 align-top">
            {inline_of(children, options, k)}
          </td>
        );
      default:
        return null;
    }
  });
}

function heading_words(node: Node): string {
  return node.children.find((c) => c.token.type === "inline")?.token.content.trim() ?? "";
}

/** The blocks of a note as elements, in a column. */
export function markdown_render(text: string, options: MarkdownOptions = {}): ReactNode {
  // A byte-order mark that a Windows editor left is no part of the text.
  const body = text.replace(/^\uFEFF/, "").replace(FRONT_MATTER, "");
  const nodes = tree(md.parse(body, {}));
  // Only the heading that opens the note is its title; one further down heads its own section.
  const first = nodes[0]?.token;
  const hide = options.hideTitle?.trim();
  if (first?.type === "heading_open" && first.tag === "h1" && hide !== undefined && heading_words(nodes[0]) === hide) nodes.shift();
  return <div className="flex flex-col gap-3 text-[15px] break-words select-text">{blocks(nodes, options, "b")}</div>;
}
