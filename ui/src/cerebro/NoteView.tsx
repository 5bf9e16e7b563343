import { RotateCcw, Save } from "lucide-react";
import { type KeyboardEvent, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { markdown_render } from "../kit/markdown";
import { heading_matches } from "../kit/markdown_plain";
import { caret_point } from "./caret";
import { NeighboursStar } from "./graph/NeighboursStar";
import {
  type CompletionIndex,
  type NoteGraph,
  type NoteItem,
  backlinks_more,
  completion_insert,
  completion_link,
  completion_options,
  completion_query,
  folder_label,
  is_conflict,
  is_gone,
  is_note_path,
  note_name,
  option_step,
} from "./notes_logic";

interface NoteDoc {
  path: string;
  title: string;
  content: string;
  backlinks: Array<[string, string]>;
  mtime: number | null;
  /** Every note that links here; `backlinks` lists the first of them. */
  backlinks_total?: number;
  /** Of `content`: a save is refused when the file no longer holds it. */
  version: string;
}

/** The answer of `note_write`. */
interface NoteSaved {
  mtime: number;
  version: string;
}

type Status = { kind: "ok" } | { kind: "saving" } | { kind: "dirty" } | { kind: "error"; message: string } | { kind: "conflict"; message: string; gone: boolean };

export const SAVE_DELAY_MS = 900;
const COMPLETION_WIDTH = 330;
const OPTION_HEIGHT = 44;

interface Completion {
  start: number;
  query: string;
  options: NoteItem[];
  create: string | null;
  selected: number;
  left: number;
  top: number;
}

export interface NoteViewProps {
  path: string;
  startEdit: boolean;
  /** Grows each time the note is asked for again; a request in edit mode switches to it. */
  request: number;
  /** The heading the request named ("Nota#Seção"): read mode opens there. */
  heading: string | null;
  /** The list's completion index, made on first use. */
  index: () => CompletionIndex;
  /** The answer of `notes_graph`, or null before it arrives: the star of the note's neighbours. */
  graph: NoteGraph | null;
  /** Changes on every window focus: the note is read again when nothing is unsaved. */
  focusTick: number;
  onOpen: (path: string, edit: boolean, heading?: string | null) => void;
  /** Creates a note in the inbox for a link text that names nothing; opens it in edit mode when asked. */
  onCreate: (name: string, open: boolean) => void;
  /** After a save: the lists are loaded again. */
  onSaved: () => void;
}

/** The open note: header, read or edit mode, and the column of its links. One per path. */
export function NoteView({ path, startEdit, request, heading, index, graph, focusTick, onOpen, onCreate, onSaved }: NoteViewProps) {
  const [doc, setDoc] = useState<NoteDoc | null>(null);
  const [readError, setReadError] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [links, setLinks] = useState<Array<[string, string | null]>>([]);
  const [status, setStatus] = useState<Status>({ kind: "ok" });
  const [edit, setEdit] = useState(startEdit);
  const [completion, setCompletion] = useState<Completion | null>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);
  const article = useRef<HTMLElement | null>(null);
  // The editor's working values, read by timers and answers that outlive a render.
  const live = useRef({ text: "", saved: "", version: null as string | null, conflict: false, saving: false, again: false, loaded: false });
  const timer = useRef<number | undefined>(undefined);
  const closer = useRef<number | undefined>(undefined);
  const mounted = useRef(true);
  const props = useRef({ onSaved, onCreate });
  props.current = { onSaved, onCreate };

  const links_load = useCallback(() => {
    command_call<Array<[string, string | null]>>("note_links", { path }).then(
      (l) => mounted.current && setLinks(Array.isArray(l) ? l : []),
      () => mounted.current && setLinks([]),
    );
  }, [path]);

  const load = useCallback(() => {
    command_call<NoteDoc>("brain_read", { path }).then(
      (d) => {
        if (!mounted.current) return;
        const s = live.current;
        Object.assign(s, { text: d.content, saved: d.content, version: d.version ?? null, conflict: false, loaded: true });
        setDoc(d);
        setText(d.content);
        setReadError(null);
        setStatus({ kind: "ok" });
      },
      (e) => mounted.current && setReadError(error_text(e)),
    );
    links_load();
  }, [path, links_load]);

  // `anew` writes the text without a version: the file was deleted or moved outside and the
  // person asked for it back.
  const save = useCallback(
    async (manual: boolean, anew = false) => {
      const s = live.current;
      window.clearTimeout(timer.current);
      if (!s.loaded || (s.conflict && !manual) || (s.text === s.saved && !anew)) return;
      if (s.saving) {
        s.again = true;
        return;
      }
      s.saving = true;
      const content = s.text;
      if (mounted.current) setStatus({ kind: "saving" });
      try {
        const saved = await command_call<NoteSaved>("note_write", { path, content, version: anew ? null : s.version });
        s.version = typeof saved?.version === "string" ? saved.version : null;
        s.saved = content;
        s.conflict = false;
        if (mounted.current) {
          setStatus(s.text === s.saved ? { kind: "ok" } : { kind: "dirty" });
          links_load();
        }
        props.current.onSaved();
      } catch (e) {
        const message = error_text(e);
        s.conflict = is_conflict(message);
        s.again = false;
        if (mounted.current) setStatus(s.conflict ? { kind: "conflict", message, gone: is_gone(message) } : { kind: "error", message });
      } finally {
        s.saving = false;
      }
      if (s.again) {
        s.again = false;
        void save(false);
      }
    },
    [path, links_load],
  );

  useEffect(() => {
    mounted.current = true;
    load();
    const s = live.current;
    return () => {
      mounted.current = false;
      window.clearTimeout(timer.current);
      window.clearTimeout(closer.current);
      // Leaving the note keeps what was typed: one last save under this path.
      if (s.loaded && !s.conflict && s.text !== s.saved) {
        void command_call("note_write", { path, content: s.text, version: s.version }).then(
          () => props.current.onSaved(),
          () => {},
        );
      }
    };
  }, [path, load]);

  useEffect(() => {
    if (startEdit) setEdit(true);
  }, [request, startEdit]);

  // Once the note is drawn, a request for one of its headings brings that heading into view.
  const drawn = doc !== null;
  useEffect(() => {
    if (!drawn || edit || heading === null) return;
    const found = [...(article.current?.querySelectorAll<HTMLElement>("[data-heading]") ?? [])].find((h) => heading_matches(h.dataset.heading ?? "", heading));
    found?.scrollIntoView({ block: "start" });
  }, [drawn, edit, heading, request]);

  const first_focus = useRef(focusTick);
  useEffect(() => {
    if (focusTick === first_focus.current) return;
    const s = live.current;
    if (s.loaded && !s.saving && s.text === s.saved) load();
  }, [focusTick, load]);

  // The caret after an insertion is placed in the same commit, before the next key press lands.
  const caret_next = useRef<number | null>(null);
  useLayoutEffect(() => {
    const at = caret_next.current;
    if (at === null || !area.current) return;
    caret_next.current = null;
    area.current.setSelectionRange(at, at);
  });

  const completion_update = (value: string, caret: number) => {
    const q = completion_query(value.slice(0, caret));
    const ta = area.current;
    if (!q || !ta) return setCompletion(null);
    const options = completion_options(index(), q.query);
    const create = q.query.trim() !== "" ? q.query.trim() : null;
    const count = options.length + (create ? 1 : 0);
    if (count === 0) return setCompletion(null);
    const at = caret_point(ta, caret);
    const height = count * OPTION_HEIGHT + 8;
    const left = Math.max(0, Math.min(at.x, ta.clientWidth - COMPLETION_WIDTH));
    let top = at.y + at.line + 4;
    if (top + height > ta.clientHeight) top = Math.max(0, Math.min(at.y - height - 4, ta.clientHeight - height));
    setCompletion((c) => ({ start: q.start, query: q.query, options, create, selected: c && c.start === q.start ? Math.min(c.selected, count - 1) : 0, left, top }));
  };

  const change = (value: string, caret: number) => {
    const s = live.current;
    s.text = value;
    setText(value);
    if (!s.conflict) {
      setStatus({ kind: "dirty" });
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => void save(false), SAVE_DELAY_MS);
    }
    completion_update(value, caret);
  };

  const choose = (c: Completion, n: number) => {
    const ta = area.current;
    if (!ta) return;
    const caret = ta.selectionStart;
    const note = c.options[n];
    const link = note ? completion_link(index(), note) : (c.create ?? "");
    const next = completion_insert(ta.value, caret, c.start, link);
    caret_next.current = next.caret;
    change(next.text, next.caret);
    setCompletion(null);
    if (!note && c.create) props.current.onCreate(c.create, false);
  };

  const key = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "s") {
      e.preventDefault();
      e.stopPropagation();
      void save(true);
      return;
    }
    const c = completion;
    if (!c) return;
    const count = c.options.length + (c.create ? 1 : 0);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setCompletion({ ...c, selected: option_step(c.selected, count, e.key === "ArrowDown" ? 1 : -1) });
    } else if (e.key === "Enter" || e.key === "Tab") {
      e.preventDefault();
      choose(c, c.selected);
    } else if (e.key === "Escape") {
      e.preventDefault();
      setCompletion(null);
    }
  };

  // A link to an attachment opens nothing and is never made into a note.
  const follow = (target: string, at: string | null) => {
    command_call<string | null>("brain_resolve", { target }).then(
      (found) => {
        if (typeof found !== "string" || found === "") props.current.onCreate(target, true);
        else if (is_note_path(found)) onOpen(found, false, at);
      },
      () => {},
    );
  };

  const title = doc?.title ?? note_name(path);
  const follow_ref = useRef(follow);
  follow_ref.current = follow;
  // The links that go to a file that is no note, by the answer of `note_links`.
  const files = useMemo(() => new Map(links.filter((l): l is [string, string] => l[1] !== null && !is_note_path(l[1]))), [links]);
  const rendered = useMemo(
    () => markdown_render(text, { onLink: (t, h) => follow_ref.current(t, h), fileOf: (t) => files.get(t) ?? null, hideTitle: title }),
    [text, title, files],
  );

  return (
    // Below 1280 px the links panel moves under the note, which keeps a readable column.
    <div className="flex min-h-0 min-w-0 flex-1 max-xl:flex-col">
      <section aria-label={title} className="flex min-h-0 min-w-0 flex-1 flex-col">
        <header className="flex items-center gap-3 border-b border-line px-6 py-2.5">
          <span className="max-w-[40%] shrink-0 truncate text-[13px] text-faint" title={path}>
            {folder_label(path)}
          </span>
          <span className="flex min-w-0 flex-1 justify-end text-right">
            <StatusLine status={status} />
          </span>
          <div role="group" aria-label="Modo da nota" className="flex rounded-md border border-line-strong p-0.5 text-[13px]">
            {(["Ler", "Editar"] as const).map((label) => {
              const on = (label === "Editar") === edit;
              return (
                <button
                  key={label}
                  type="button"
                  aria-pressed={on}
                  onClick={() => {
                    if (label === "Ler") void save(false);
                    setEdit(label === "Editar");
                  }}
                  className={`rounded-sm px-3 py-1 font-medium ${on ? "bg-accent text-on-accent" : "text-muted hover:text-fg"}`}
                >
                  {label}
                </button>
              );
            })}
          </div>
        </header>
        {status.kind === "conflict" && <ConflictBar message={status.message} gone={status.gone} onReload={load} onSaveAnew={() => void save(true, true)} />}
        {readError !== null ? (
          <div className="px-8 py-8">
            <p role="alert" className="text-[14px] text-error">
              {readError}
            </p>
          </div>
        ) : !doc ? null : edit ? (
          <div className="flex min-h-0 flex-1 flex-col px-6 py-4">
            <div className="relative flex min-h-0 flex-1">
              <textarea
                ref={area}
                aria-label={`Texto de ${title}`}
                spellCheck
                lang="pt-BR"
                value={text}
                autoFocus
                onChange={(e) => change(e.target.value, e.target.selectionStart)}
                onClick={(e) => completion_update(e.currentTarget.value, e.currentTarget.selectionStart)}
                onKeyDown={key}
                onBlur={() => {
                  void save(false);
                  window.clearTimeout(closer.current);
                  closer.current = window.setTimeout(() => mounted.current && setCompletion(null), 150);
                }}
                onFocus={() => window.clearTimeout(closer.current)}
                className="min-h-0 flex-1 resize-none rounded-md border border-line bg-card px-4 py-3 font-mono text-[14px] leading-[1.6] text-fg outline-none focus:border-line-strong"
              />
              {completion && (
                <ul
                  role="listbox"
                  aria-label="Ligar a uma nota"
                  className="absolute z-20 flex flex-col overflow-hidden rounded-md border border-line-strong bg-card py-1 shadow-lg"
                  style={{ left: completion.left, top: completion.top, width: COMPLETION_WIDTH }}
                >
                  {completion.options.map((n, i) => (
                    <li
                      key={n.path}
                      role="option"
                      aria-selected={i === completion.selected}
                      onMouseDown={(e) => {
                        e.preventDefault();
                        choose(completion, i);
                      }}
                      className={`flex h-[44px] cursor-pointer flex-col justify-center px-3 ${i === completion.selected ? "bg-accent-soft" : "hover:bg-hover"}`}
                    >
                      <span className="truncate text-[13.5px] font-medium">{note_name(n.path)}</span>
                      <span className="truncate text-[12px] text-faint">{folder_label(n.path)}</span>
                    </li>
                  ))}
                  {completion.create && (
                    <li
                      role="option"
                      aria-selected={completion.selected === completion.options.length}
                      onMouseDown={(e) => {
                        e.preventDefault();
                        choose(completion, completion.options.length);
                      }}
                      className={`flex h-[44px] cursor-pointer items-center truncate border-t border-line px-3 text-[13.5px] text-link ${
                        completion.selected === completion.options.length ? "bg-accent-soft" : "hover:bg-hover"
                      }`}
                    >
                      {`+ Criar "${completion.create}" em inbox`}
                    </li>
                  )}
                </ul>
              )}
            </div>
            <p className="mt-2 text-[12.5px] text-faint">
              Markdown. [[ liga outra nota, # marca título, - [ ] faz uma tarefa. Ctrl+S salva na hora; salva sozinho ao parar de digitar.
            </p>
          </div>
        ) : (
          <article ref={article} className="min-h-0 flex-1 overflow-y-auto px-8 py-6" onDoubleClick={() => setEdit(true)}>
            <div className="mx-auto max-w-[760px]">
              <h1 className="mb-4 font-serif text-[30px] leading-tight break-words">{title}</h1>
              {text.trim() === "" ? <p className="text-[14px] text-muted">Nota vazia. Clique em Editar para escrever.</p> : rendered}
            </div>
          </article>
        )}
      </section>
      <LinksColumn path={path} graph={graph} doc={doc} links={links} onOpen={onOpen} onCreate={(name) => props.current.onCreate(name, true)} />
    </div>
  );
}

/** Under the header, the width of the note: the message and its way out fit at any size. */
function ConflictBar({ message, gone, onReload, onSaveAnew }: { message: string; gone: boolean; onReload: () => void; onSaveAnew: () => void }) {
  return (
    <div className="flex flex-wrap items-center justify-end gap-x-3 gap-y-2 border-b border-line px-6 py-2">
      <p role="alert" className="min-w-0 flex-1 text-[13px] text-error">
        {message}
      </p>
      {/* A note that is gone cannot be read again: the offer is to write the text that is here. */}
      {gone ? (
        <Button icon={Save} onClick={onSaveAnew} title="Grava o texto que está aqui de novo neste lugar">
          Salvar de novo
        </Button>
      ) : (
        <Button icon={RotateCcw} onClick={onReload}>
          Recarregar
        </Button>
      )}
    </div>
  );
}

function StatusLine({ status }: { status: Status }) {
  if (status.kind === "conflict")
    return (
      <span role="status" className="text-[13px] text-error">
        não salvo
      </span>
    );
  if (status.kind === "error")
    return (
      <span role="alert" className="text-[13px] text-error">
        {status.message}
      </span>
    );
  const words = status.kind === "ok" ? "salvo no arquivo" : status.kind === "saving" ? "salvando…" : "editando";
  return (
    <span role="status" className="text-[13px] text-faint">
      {words}
    </span>
  );
}

function LinksColumn({
  path,
  graph,
  doc,
  links,
  onOpen,
  onCreate,
}: {
  path: string;
  graph: NoteGraph | null;
  doc: NoteDoc | null;
  links: Array<[string, string | null]>;
  onOpen: (path: string, edit: boolean) => void;
  onCreate: (name: string) => void;
}) {
  const backlinks = doc?.backlinks ?? [];
  const more = backlinks_more(backlinks.length, doc?.backlinks_total);
  return (
    <aside
      aria-label="Ligações da nota"
      className="flex shrink-0 flex-col gap-5 overflow-y-auto border-line px-4 py-4 max-xl:max-h-[38%] max-xl:border-t xl:w-[300px] xl:border-l"
    >
      <NeighboursStar graph={graph} path={path} onOpen={(p) => onOpen(p, false)} />
      <section>
        <h2 className="text-[12px] font-semibold tracking-wide text-faint uppercase">{`Quem aponta para esta nota · ${backlinks.length + more}`}</h2>
        {backlinks.length === 0 ? (
          <p className="mt-2 text-[13px] text-muted">Nenhuma nota liga a esta ainda.</p>
        ) : (
          <ul className="mt-1.5 flex flex-col">
            {backlinks.map(([p, t]) => (
              <li key={p}>
                <button type="button" onClick={() => onOpen(p, false)} className="flex w-full flex-col rounded-md px-2 py-1.5 text-left hover:bg-hover">
                  <span className="truncate text-[13.5px] font-medium">{t}</span>
                  <span className="truncate text-[12px] text-faint">{p}</span>
                </button>
              </li>
            ))}
            {more > 0 && <li className="px-2 py-1.5 text-[12.5px] text-faint">{`e mais ${more}`}</li>}
          </ul>
        )}
      </section>
      <section>
        <h2 className="text-[12px] font-semibold tracking-wide text-faint uppercase">{`Esta nota liga · ${links.length}`}</h2>
        <ul className="mt-1.5 flex flex-col">
          {links.map(([target, found]) => (
            <li key={target}>
              {found && !is_note_path(found) ? (
                <div className="flex w-full flex-col px-2 py-1.5" title={found}>
                  <span className="truncate text-[13.5px] font-medium text-muted">{target}</span>
                  <span className="truncate text-[12px] text-faint">{found}</span>
                </div>
              ) : found ? (
                <button type="button" onClick={() => onOpen(found, false)} className="flex w-full flex-col rounded-md px-2 py-1.5 text-left hover:bg-hover">
                  <span className="truncate text-[13.5px] font-medium">{target}</span>
                  <span className="truncate text-[12px] text-faint">{found}</span>
                </button>
              ) : (
                <button
                  type="button"
                  title="Essa nota ainda não existe: clique para criar no inbox"
                  onClick={() => onCreate(target)}
                  className="w-full truncate rounded-md px-2 py-1.5 text-left text-[13.5px] text-muted hover:bg-hover"
                >
                  {target}
                  <span className="text-link"> · criar</span>
                </button>
              )}
            </li>
          ))}
        </ul>
      </section>
      <p className="text-[12.5px] leading-relaxed text-faint">Pergunte a esta nota e às vizinhas no Chat (Ctrl+J), com as fontes.</p>
    </aside>
  );
}
