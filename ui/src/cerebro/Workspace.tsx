import { BookOpen, CalendarDays, ChevronDown, ChevronRight, FilePlus, FileText, RefreshCw, Search } from "lucide-react";
import { type FormEvent, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { EmptyState } from "../kit/EmptyState";
import { ShowMore, useFirstScreen, useShown } from "../kit/ShowMore";
import { today_text } from "../kit/format";
import { notes_index_run, usePageStore } from "../store/page_store";
import { NoteView } from "./NoteView";
import { GraphTab } from "./graph/GraphTab";
import {
  type CompletionIndex,
  type NoteGraph,
  type NoteItem,
  type PluginReport,
  completion_index,
  count_text,
  daily_label,
  day_list,
  first_note,
  folder_prefixes,
  folder_tree,
  is_note_path,
  new_note,
  note_name,
  plugins_notice,
  unreadable_notice,
  snippet_text,
  tree_rows,
} from "./notes_logic";

type View = "notas" | "grafo" | "diario";

interface Hit {
  path: string;
  title: string;
  snippet: string;
}

export const SEARCH_DELAY_MS = 160;
const SEARCH_LIMIT = 30;
const NOTICE_LIST_MAX = 60;
// Rows of the folder tree drawn at first and at each "Mostrar mais" (a folder of thousands of notes).
const TREE_STEP = 200;
// Each row of the tree is this tall: the first drawing holds as many as the window's height shows.
const TREE_ROW_PX = 28;

/** The notes workspace: the left column and the open note. All data come from commands. */
export function Workspace({ vault }: { vault: string }) {
  const store = usePageStore();
  const [params] = useSearchParams();
  const nota = params.get("nota");
  const [items, setItems] = useState<NoteItem[] | null>(null);
  const [graph, setGraph] = useState<NoteGraph | null>(null);
  const [plugins, setPlugins] = useState<PluginReport | null>(null);
  const [view, setView] = useState<View>("notas");
  const [open, setOpen] = useState<{ path: string; edit: boolean; heading?: string | null; n: number } | null>(nota ? { path: nota, edit: false, n: 0 } : null);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<Hit[] | null>(null);
  const [form, setForm] = useState<{ name: string } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [focusTick, setFocusTick] = useState(0);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const itemsRef = useRef<NoteItem[]>([]);
  itemsRef.current = items ?? [];

  const lists_load = useCallback(() => {
    command_call<NoteItem[]>("notes_list").then(
      (l) => mounted.current && Array.isArray(l) && setItems(l),
      () => mounted.current && setItems((old) => old ?? []),
    );
    command_call<NoteGraph>("notes_graph").then(
      (g) => mounted.current && Array.isArray(g?.nodes) && Array.isArray(g?.edges) && setGraph(g),
      () => {},
    );
  }, []);

  const last = store.index.last;
  useEffect(() => lists_load(), [last, lists_load]);

  useEffect(() => {
    command_call<PluginReport>("notes_plugins").then(
      (p) => mounted.current && p && setPlugins(p),
      () => {},
    );
  }, [vault]);

  const open_note = useCallback((path: string, edit: boolean, heading: string | null = null) => {
    setOpen((o) => ({ path, edit, heading, n: (o?.n ?? 0) + 1 }));
    setView((v) => (v === "grafo" ? "notas" : v));
  }, []);

  useEffect(() => {
    if (nota) open_note(nota, false);
  }, [nota, open_note]);

  useEffect(() => {
    if (open || !items || items.length === 0) return;
    const first = first_note(items);
    // Opened by itself, the first note leaves the tab the user is on.
    if (first) setOpen((o) => ({ path: first, edit: false, n: (o?.n ?? 0) + 1 }));
  }, [items, open]);

  // While the graph makes its first drawing, the tree's growth (the open note's folders opened out,
  // hundreds of rows) waits: in the window's script interpreter it took the frames the dots need.
  const [graphDrawn, setGraphDrawn] = useState(false);
  const graph_drawing = view === "grafo" && !graphDrawn;
  const graph_done = useCallback(() => setGraphDrawn(true), []);
  const graph_open = useCallback((p: string) => open_note(p, false), [open_note]);
  const open_path = open?.path;
  useEffect(() => {
    if (!open_path || graph_drawing) return;
    setExpanded((e) => {
      const add = folder_prefixes(open_path).filter((p) => !e.has(p));
      return add.length === 0 ? e : new Set([...e, ...add]);
    });
  }, [open_path, graph_drawing]);

  useEffect(() => {
    const focus = () => {
      void notes_index_run();
      setFocusTick((t) => t + 1);
    };
    window.addEventListener("focus", focus);
    return () => window.removeEventListener("focus", focus);
  }, []);

  // The search: 160 ms after the text last changed and after each index run; late answers for
  // an older text are dropped.
  const asked = useRef(0);
  useEffect(() => {
    const n = ++asked.current;
    if (query.trim() === "") {
      setHits(null);
      return;
    }
    const t = window.setTimeout(async () => {
      let found: Hit[] = [];
      try {
        const r = await command_call<{ hits: Hit[] }>("brain_search_hybrid", { query, limit: SEARCH_LIMIT });
        found = Array.isArray(r?.hits) ? r.hits : [];
      } catch {
        try {
          const r = await command_call<Hit[]>("brain_search", { query, limit: SEARCH_LIMIT });
          found = Array.isArray(r) ? r : [];
        } catch {
          found = [];
        }
      }
      if (mounted.current && n === asked.current) setHits(found);
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(t);
  }, [query, last]);

  /** Creates a note from a name by the inbox rule, or opens the listed note of that path. */
  const create_named = useCallback(
    async (name: string, openIt: boolean): Promise<boolean> => {
      const plan = new_note(name, itemsRef.current);
      if (plan.kind === "none") return false;
      if (plan.kind === "existing") {
        if (openIt) open_note(plan.path, true);
        return true;
      }
      try {
        await command_call("note_create", { path: plan.path, content: plan.content });
      } catch (e) {
        if (mounted.current) setFailure(error_text(e));
        return false;
      }
      // The count other screens show comes from the last pass: a new note makes it old.
      void notes_index_run();
      lists_load();
      if (openIt) open_note(plan.path, true);
      return true;
    },
    [lists_load, open_note],
  );

  /**
   * Creates the inbox note for a link text, only while neither the text nor the new note's name
   * resolves: a note made under a name some link already goes by would take that link over. A
   * link that does resolve opens its note (an attachment opens nothing).
   */
  const create_linked = useCallback(
    async (target: string, openIt: boolean) => {
      const plan = new_note(target, itemsRef.current);
      const names = plan.kind === "create" ? [target, note_name(plan.path)] : [target];
      for (const name of names) {
        let found: string | null;
        try {
          found = await command_call<string | null>("brain_resolve", { target: name });
        } catch (e) {
          if (mounted.current) setFailure(error_text(e));
          return;
        }
        if (typeof found === "string" && found !== "") {
          if (openIt && is_note_path(found)) open_note(found, false);
          return;
        }
      }
      await create_named(target, openIt);
    },
    [create_named, open_note],
  );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!form) return;
    setFailure(null);
    if (await create_named(form.name, true)) setForm(null);
  };

  const daily = async () => {
    setFailure(null);
    try {
      const path = await command_call<string>("note_daily", { day: today_text(new Date()) });
      void notes_index_run();
      lists_load();
      if (typeof path === "string") open_note(path, true);
    } catch (e) {
      setFailure(error_text(e));
    }
  };

  const list = useMemo(() => items ?? [], [items]);
  const tree = useMemo(() => folder_tree(list), [list]);
  const rows = useMemo(() => tree_rows(tree, expanded), [tree, expanded]);
  const shown = useShown(TREE_STEP, vault);
  const first = useFirstScreen(TREE_ROW_PX, rows.length > 0);
  const limit = Math.min(shown.count, first);
  const rows_drawn = rows.length > limit ? rows.slice(0, limit) : rows;
  const days = useMemo(() => day_list(list), [list]);
  // Made on the first completion: each list (every index run brings one) would otherwise cost
  // tens of milliseconds of a large folder in the window's script interpreter, also on the graph.
  const index = useMemo(() => {
    let made: CompletionIndex | null = null;
    return () => (made ??= completion_index(list));
  }, [list]);
  const notice = plugins_notice(plugins);
  const unreadable = Array.isArray(last?.unreadable) ? last.unreadable.filter((p): p is string => typeof p === "string") : [];
  const unreadable_text = unreadable_notice(unreadable);
  const toggle = (path: string) =>
    setExpanded((e) => {
      const next = new Set(e);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  return (
    // Size containment: a long tree scrolls in its own column instead of stretching the screen
    // (and the graph beside it) past the window.
    <div className="flex h-full min-h-0 contain-size">
      <aside aria-label="Notas" className="flex w-[300px] shrink-0 flex-col border-r border-line">
        <div className="flex flex-col gap-3 px-4 pt-4 pb-3">
          <h1 className="font-serif text-[22px] leading-none">Conhecimento</h1>
          <div role="tablist" aria-label="Vista" className="flex rounded-md bg-raised p-0.5 text-[13px]">
            {(
              [
                ["notas", "Notas"],
                ["grafo", "Grafo"],
                ["diario", "Diário"],
              ] as const
            ).map(([id, label]) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={view === id}
                onClick={() => setView(id)}
                className={`flex-1 rounded-sm px-2 py-1 font-medium ${view === id ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`}
              >
                {label}
              </button>
            ))}
          </div>
          <label className="flex h-9 items-center gap-2 rounded-md border border-line bg-card px-2.5 focus-within:border-line-strong">
            <Search size={15} className="shrink-0 text-faint" aria-hidden />
            <input
              type="search"
              aria-label="Buscar nas notas"
              placeholder="Buscar nas notas"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              className="min-w-0 flex-1 bg-transparent text-[13.5px] outline-none placeholder:text-faint"
            />
          </label>
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() => {
                setFailure(null);
                setForm({ name: "" });
              }}
              className="flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-md bg-accent px-3 text-[13px] font-medium whitespace-nowrap text-on-accent hover:bg-accent-strong"
            >
              <FilePlus size={14} aria-hidden />
              Nota nova
            </button>
            <button
              type="button"
              onClick={() => void daily()}
              className="flex h-8 min-w-0 flex-1 items-center justify-center gap-1.5 rounded-md border border-line-strong bg-raised px-2 text-[13px] font-medium whitespace-nowrap hover:bg-hover"
            >
              <CalendarDays size={14} aria-hidden />
              {daily_label(new Date())}
            </button>
          </div>
          {form && (
            <form onSubmit={(e) => void submit(e)} className="flex flex-col gap-2 rounded-md border border-line bg-card p-2.5">
              <input
                autoFocus
                aria-label="Nome da nota nova (vai para o inbox)"
                placeholder="Nome da nota nova (vai para o inbox)"
                value={form.name}
                onChange={(e) => setForm({ name: e.target.value })}
                onKeyDown={(e) => {
                  if (e.key === "Escape") {
                    e.preventDefault();
                    setForm(null);
                    setFailure(null);
                  }
                }}
                className="h-8 rounded-sm border border-line bg-panel px-2 text-[13.5px] outline-none focus:border-line-strong"
              />
              <div className="flex gap-2">
                <button type="submit" className="h-7 rounded-sm bg-accent px-3 text-[13px] font-medium text-on-accent hover:bg-accent-strong">
                  Criar
                </button>
                <button
                  type="button"
                  onClick={() => {
                    setForm(null);
                    setFailure(null);
                  }}
                  className="h-7 rounded-sm px-3 text-[13px] text-muted hover:bg-hover hover:text-fg"
                >
                  Cancelar
                </button>
              </div>
            </form>
          )}
          {failure && (
            <p role="alert" className="text-[13px] text-error">
              {failure}
            </p>
          )}
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
          {hits !== null ? (
            hits.length === 0 ? (
              <p className="px-2 py-2 text-[13px] text-muted">Nada encontrado.</p>
            ) : (
              <ul aria-label="Resultados da busca" className="flex flex-col">
                {hits.map((h) => (
                  <li key={h.path}>
                    <button
                      type="button"
                      onClick={() => open_note(h.path, false)}
                      className={`flex w-full flex-col gap-0.5 rounded-md px-2 py-1.5 text-left hover:bg-hover ${open?.path === h.path ? "bg-accent-soft" : ""}`}
                    >
                      <span className="truncate text-[13.5px] font-medium">{h.title}</span>
                      <span className="line-clamp-2 text-[12.5px] leading-snug text-muted">{snippet_text(h.snippet)}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )
          ) : view === "diario" ? (
            days.length === 0 ? (
              <p className="px-2 py-2 text-[13px] text-muted">Nenhuma nota do dia ainda.</p>
            ) : (
              <ul aria-label="Notas do dia" className="flex flex-col">
                {days.map((d) => (
                  <li key={d.path}>
                    <button
                      type="button"
                      onClick={() => open_note(d.path, false)}
                      className={`flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-[13.5px] hover:bg-hover ${open?.path === d.path ? "bg-accent-soft" : ""}`}
                    >
                      <CalendarDays size={14} className="shrink-0 text-faint" aria-hidden />
                      {d.label}
                    </button>
                  </li>
                ))}
              </ul>
            )
          ) : (
            <>
              <ul aria-label="Pastas e notas" className="flex flex-col">
                {rows_drawn.map((r) =>
                  r.kind === "folder" ? (
                    <li key={`f:${r.folder.path}`}>
                      <button
                        type="button"
                        aria-expanded={expanded.has(r.folder.path)}
                        onClick={() => toggle(r.folder.path)}
                        style={{ paddingLeft: 8 + r.depth * 14 }}
                        className="flex h-7 w-full items-center gap-1.5 rounded-md pr-2 text-left text-[13.5px] hover:bg-hover"
                      >
                        {expanded.has(r.folder.path) ? <ChevronDown size={14} className="shrink-0 text-faint" aria-hidden /> : <ChevronRight size={14} className="shrink-0 text-faint" aria-hidden />}
                        <span className="min-w-0 flex-1 truncate font-medium">{r.folder.name}</span>
                        <span className="text-[12px] text-faint">{r.folder.count}</span>
                      </button>
                    </li>
                  ) : (
                    <li key={`n:${r.note.path}`}>
                      <button
                        type="button"
                        title={r.note.title}
                        aria-current={open?.path === r.note.path ? "page" : undefined}
                        onClick={() => open_note(r.note.path, false)}
                        style={{ paddingLeft: 8 + r.depth * 14 }}
                        className={`flex h-7 w-full items-center gap-1.5 rounded-md pr-2 text-left text-[13.5px] hover:bg-hover ${open?.path === r.note.path ? "bg-accent-soft text-fg" : "text-muted"}`}
                      >
                        <span className="note-file-icon text-faint" aria-hidden />
                        <span className="min-w-0 flex-1 truncate">{note_name(r.note.path)}</span>
                      </button>
                    </li>
                  ),
                )}
              </ul>
              {limit >= shown.count && <ShowMore shown={rows_drawn.length} total={rows.length} step={TREE_STEP} onMore={shown.more} />}
            </>
          )}
        </div>
        <footer className="flex flex-col gap-2 border-t border-line px-4 py-3 text-[12.5px]">
          {notice && <FooterNotice text={notice} paths={plugins?.notes ?? []} onOpen={(p) => open_note(p, false)} />}
          {unreadable_text && <FooterNotice text={unreadable_text} paths={unreadable} />}
          {store.index.error && (
            <p role="alert" className="text-error">
              {store.index.error}
            </p>
          )}
          <div className="flex items-center gap-1.5 text-faint">
            <span className="min-w-0 flex-1 truncate" title={vault}>
              {count_text(list.length, vault)}
            </span>
            <button
              type="button"
              aria-label="Atualizar o índice das notas"
              title="Atualizar o índice das notas"
              onClick={() => void notes_index_run()}
              className="flex size-7 items-center justify-center rounded-md hover:bg-hover hover:text-fg"
            >
              <RefreshCw size={14} className={store.index.running ? "animate-spin" : undefined} aria-hidden />
            </button>
            <Link
              to="/guia"
              aria-label="Guia da base de conhecimento"
              title="Guia da base de conhecimento"
              className="flex size-7 items-center justify-center rounded-md hover:bg-hover hover:text-fg"
            >
              <BookOpen size={14} aria-hidden />
            </Link>
          </div>
        </footer>
      </aside>
      <div className="flex min-h-0 min-w-0 flex-1">
        {view === "grafo" ? (
          <GraphTab graph={graph} open={open?.path ?? null} onOpen={graph_open} onDrawn={graph_done} />
        ) : open ? (
          <NoteView
            key={open.path}
            path={open.path}
            startEdit={open.edit}
            request={open.n}
            heading={open.heading ?? null}
            index={index}
            graph={graph}
            focusTick={focusTick}
            onOpen={open_note}
            onCreate={(name, openIt) => void create_linked(name, openIt)}
            onSaved={lists_load}
          />
        ) : items !== null ? (
          <div className="flex flex-1 items-start justify-center px-8 py-10">
            <EmptyState icon={FileText} title={list.length === 0 ? "Nenhuma nota ainda." : "Escolha uma nota à esquerda."} body="">
              <Button
                variant="primary"
                icon={FilePlus}
                onClick={() => {
                  setFailure(null);
                  setForm({ name: "" });
                }}
              >
                Nota nova
              </Button>
            </EmptyState>
          </div>
        ) : null}
      </div>
    </div>
  );
}

/** A notice of the footer with the files it is about, listed on request; `onOpen` makes them links. */
function FooterNotice({ text, paths, onOpen }: { text: string; paths: string[]; onOpen?: (path: string) => void }) {
  const [shown, setShown] = useState(false);
  return (
    <div className="rounded-md border border-amber-line bg-amber-bg px-2.5 py-2 text-amber-fg">
      <p>{text}</p>
      {paths.length > 0 && (
        <>
          <button type="button" onClick={() => setShown((s) => !s)} className="mt-1 font-medium underline underline-offset-2">
            {shown ? "Esconder" : "Ver quais"}
          </button>
          {shown && (
            // Focusable so that a long list scrolls by keyboard too.
            <ul tabIndex={0} aria-label="Arquivos do aviso" className="mt-1 flex max-h-32 flex-col gap-0.5 overflow-y-auto">
              {paths.slice(0, NOTICE_LIST_MAX).map((p) => (
                <li key={p} className="truncate" title={p}>
                  {onOpen ? (
                    <button type="button" onClick={() => onOpen(p)} className="max-w-full truncate text-left underline underline-offset-2">
                      {p}
                    </button>
                  ) : (
                    p
                  )}
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
