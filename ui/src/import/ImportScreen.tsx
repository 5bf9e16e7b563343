// `/importar`: one file from another tool read in the page, what each part of it becomes, the
// companies that may already exist, one import and the scope's history, each batch undoable.
import { ArrowRight, FileUp, Upload } from "lucide-react";
import { type DragEvent, type ReactNode, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { error_text } from "../bridge/command";
import { scope_read, scope_write } from "../events/storage";
import { Button } from "../kit/Button";
import { HowItWorks } from "../kit/HowItWorks";
import { ScopeTabs } from "../kit/ScopeTabs";
import { input_class } from "../kit/forms";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { notes_index_run, useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { import_batches, import_matches, import_run, import_undo, projects_list } from "./api";
import { type Decision, buildPlan, companiesForCrm, probeOf } from "./plan";
import {
  type Batch,
  DROP_ACCEPT,
  NOTHING_TO_IMPORT,
  type ProjectRef,
  type RunAnswer,
  type ScreenCompany,
  TAKEOUT_ADDRESS,
  batchLine,
  canImport,
  companiesForPlan,
  companiesWithMatches,
  companyContactLine,
  countWord,
  destHint,
  importSources,
  keepArchivedLabel,
  keepLeftOut,
  keepLine,
  newProjectOption,
  planCounts,
  readSource,
  readWithDest,
  resultLinks,
  resultText,
  sameNameWarning,
  sourceName,
  summaryParts,
  trelloCardsLine,
  undoMessage,
  undoQuestion,
} from "./screen";
import { type ImportRead, type ImportTable, type ListColumn, type SourceId, readImportFile } from "./sources";

const GUIDE = {
  how: [
    "Escolha de onde vêm os dados ou solte o arquivo na tela: .zip do Notion (exportado em \"Markdown & CSV\"), .json de um quadro do Trello, .zip do Google Keep (baixado no Google Takeout), ou planilha .csv, .xlsx e .vcf.",
    "Em \"O que vira o quê\", confira para onde vai cada parte: listas do Trello viram colunas do Kanban; bancos do Notion viram projetos, empresas no CRM ou lançamentos; notas do Keep viram notas no Conhecimento.",
    "Empresas parecidas com as que você já tem aparecem antes de entrar. Juntar completa só o que está vazio; pular deixa de fora; criar outra entra como nova.",
    "Nada entra antes de \"Importar\". Depois, \"Desfazer\" no histórico tira só o que aquela importação criou e devolve o que ela completou.",
  ],
  why: "Trocar de ferramenta costuma travar na mudança: ninguém quer redigitar quadro, clientes e planilha. Aqui isso leva uma tarde e pode ser desfeito.",
  when: "Na primeira semana com o Quorvelle, ou quando chegar uma planilha de contatos ou de gastos de outro lugar.",
};

const LIST_COLUMNS: [ListColumn, string][] = [
  ["todo", "A fazer"],
  ["doing", "Fazendo"],
  ["done", "Feito"],
  ["out", "Deixar de fora"],
];

const TABLE_DESTS: [ImportTable["dest"], string][] = [
  ["tarefas", "Projetos e tarefas"],
  ["crm", "Empresas no CRM"],
  ["financas", "Lançamentos em Finanças"],
  ["fora", "Deixar de fora"],
];

const DECISIONS: [Decision, string][] = [
  ["merge", "Juntar"],
  ["skip", "Pular"],
  ["new", "Criar outra"],
];

const WARN = "text-amber-fg";
const select_class = `${input_class} max-w-[260px]`;

function Arrow() {
  return <ArrowRight size={15} className="shrink-0 text-faint" aria-label="vira" />;
}

function Card({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section aria-label={label} className="flex flex-col gap-3 rounded-[14px] border border-line bg-card p-5">
      {children}
    </section>
  );
}

export function ImportScreen() {
  const navigate = useNavigate();
  const scopes = useScopeOptions();
  const [scope, setScope] = useState(() => scope_read("import"));
  const [chosen, setChosen] = useState<SourceId | null>(null);
  const [read, setRead] = useState<ImportRead | null>(null);
  const [companies, setCompanies] = useState<ScreenCompany[]>([]);
  const [projects, setProjects] = useState<ProjectRef[]>([]);
  const [projectFor, setProjectFor] = useState<Record<string, number | null>>({});
  const [account, setAccount] = useState("");
  const [keepArchived, setKeepArchived] = useState(true);
  const [batches, setBatches] = useState<Batch[]>([]);
  const [undoTarget, setUndoTarget] = useState<number | null>(null);
  const [showAll, setShowAll] = useState(false);
  const [busy, setBusy] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<RunAnswer | null>(null);
  const [undone, setUndone] = useState<string | null>(null);
  // Every read and every new matching takes a number; an answer that is not the latest is dropped.
  const latest = useRef(0);
  const live = useRef(true);
  const source_picker = useRef<HTMLInputElement>(null);
  const drop_picker = useRef<HTMLInputElement>(null);
  const picked_source = useRef<SourceId | null>(null);

  const reload = useCallback(async (s: string) => {
    const [list, all] = await Promise.allSettled([import_batches(s), projects_list()]);
    if (!live.current) return;
    if (list.status === "fulfilled") setBatches(list.value);
    else setError(error_text(list.reason));
    setProjects(all.status === "fulfilled" ? all.value.filter((p) => p.scope === s && !p.archived) : []);
  }, []);

  useEffect(() => {
    live.current = true;
    void reload(scope);
    return () => {
      live.current = false;
    };
  }, [reload, scope]);

  const clear_read = () => {
    latest.current++;
    setRead(null);
    setCompanies([]);
    setProjectFor({});
    setShowAll(false);
    setError(null);
    setResult(null);
    setUndone(null);
  };

  /** Asks which of the read's companies exist; the decisions start at the suggestions. */
  const match = async (r: ImportRead, turn: number) => {
    const found = companiesForCrm(r);
    if (found.length === 0) {
      setCompanies([]);
      return;
    }
    const answers = await import_matches(scope, found.map(probeOf));
    if (turn === latest.current && live.current) setCompanies(companiesWithMatches(found, answers));
  };

  const read_file = async (file: File, source: SourceId | null) => {
    clear_read();
    const turn = latest.current;
    setBusy(true);
    try {
      const r = await readImportFile(file, source);
      if (turn !== latest.current || !live.current) return;
      setRead(r);
      await match(r, turn);
    } catch (e) {
      if (turn === latest.current && live.current) setError(error_text(e));
    } finally {
      if (turn === latest.current && live.current) {
        setBusy(false);
        for (const input of [source_picker.current, drop_picker.current]) if (input) input.value = "";
      }
    }
  };

  const change_dest = async (name: string, dest: ImportTable["dest"]) => {
    if (!read) return;
    const next = readWithDest(read, name, dest);
    const turn = ++latest.current;
    setRead(next);
    setCompanies([]);
    setShowAll(false);
    setBusy(true);
    try {
      await match(next, turn);
    } catch (e) {
      if (turn === latest.current && live.current) setError(error_text(e));
    } finally {
      if (turn === latest.current && live.current) setBusy(false);
    }
  };

  const choose_source = (id: SourceId) => {
    setChosen(id);
    picked_source.current = id;
    const input = source_picker.current;
    if (!input) return;
    input.accept = importSources.find((s) => s.id === id)?.accept.join(",") ?? "";
    input.click();
  };

  const change_scope = (s: string) => {
    scope_write("import", s);
    clear_read();
    setBusy(false);
    setUndoTarget(null);
    setScope(s);
  };

  useScopeFollow(change_scope);

  const plan = useMemo(
    () => (read ? buildPlan(read, scope, { projectFor, account, keepArchived }, companiesForPlan(companies)) : null),
    [read, scope, projectFor, account, keepArchived, companies],
  );
  const counts = plan ? planCounts(plan) : null;

  const run = async () => {
    if (!plan) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await import_run(plan);
      if (!live.current) return;
      clear_read();
      setResult(answer);
      void reload(scope);
      if (answer.notes > 0) void notes_index_run();
    } catch (e) {
      if (live.current) setError(error_text(e));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const undo = async (b: Batch) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await import_undo(b.id);
      if (!live.current) return;
      setUndoTarget(null);
      setResult(null);
      setUndone(undoMessage(answer));
      void reload(scope);
      if (b.source === "keep") void notes_index_run();
    } catch (e) {
      if (live.current) setError(error_text(e));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const drag_over = (e: DragEvent) => {
    if (!e.dataTransfer.types.includes("Files")) return;
    e.preventDefault();
    setDragging(true);
  };
  const drag_leave = (e: DragEvent) => {
    if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragging(false);
  };
  const drop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const file = e.dataTransfer.files[0];
    if (file) void read_file(file, chosen);
  };

  const lit = read ? readSource(read) : chosen;
  const set_company = (i: number, decision: Decision) => setCompanies((cs) => cs.map((c, k) => (k === i ? { ...c, decision } : c)));
  const matched = companies.map((c, i) => ({ c, i })).filter(({ c }) => c.match !== null);
  const summary = counts ? summaryParts(counts) : null;

  const project_choice = (name: string) => {
    const picked = projectFor[name] ?? null;
    const warning = read ? sameNameWarning(name, projects, picked) : null;
    return (
      <div key={`p:${name}`} className="flex flex-col gap-1.5">
        <label className="flex flex-wrap items-center gap-3 text-[14px]">
          <span className="text-muted">Entra em</span>
          <select
            aria-label={`Entra em: ${name}`}
            className={`${input_class} max-w-[420px]`}
            value={picked ?? ""}
            onChange={(e) => setProjectFor((m) => ({ ...m, [name]: e.target.value === "" ? null : Number(e.target.value) }))}
          >
            <option value="">{read ? newProjectOption(read, name) : name}</option>
            {projects.map((p) => (
              <option key={p.id} value={p.id}>
                Projeto existente: {p.name}
              </option>
            ))}
          </select>
        </label>
        {warning && <p className={`text-[13px] ${WARN}`}>{warning}</p>}
      </div>
    );
  };

  return (
    <div onDragOver={drag_over} onDragLeave={drag_leave} onDrop={drop} className="min-h-full">
      <ModuleHeader module={module_for_location("/importar")} kicker="Sistema /" title="Importar dados" />
      <input ref={source_picker} type="file" hidden aria-label="Arquivo da fonte" onChange={(e) => e.target.files?.[0] && void read_file(e.target.files[0], picked_source.current)} />
      <input
        ref={drop_picker}
        type="file"
        hidden
        aria-label="Arquivo"
        accept={DROP_ACCEPT.join(",")}
        onChange={(e) => {
          const f = e.target.files?.[0];
          if (!f) return;
          setChosen(null);
          void read_file(f, null);
        }}
      />
      <div className="mx-auto grid max-w-[1200px] grid-cols-[300px_1fr] items-start gap-8 px-8 py-8">
        <aside aria-label="Fontes e histórico" className="flex flex-col gap-4">
          <ScopeTabs scopes={scopes} value={scope} onChange={change_scope} />
          <div className="flex flex-col gap-2">
            {importSources.map((s) => (
              <button
                key={s.id}
                type="button"
                disabled={busy}
                aria-pressed={lit === s.id}
                onClick={() => choose_source(s.id)}
                className={`flex items-center justify-between rounded-lg border bg-card px-3 py-2.5 text-left disabled:opacity-50 ${
                  lit === s.id ? "border-accent ring-1 ring-accent" : "border-line hover:border-line-strong"
                }`}
              >
                <span className="text-[14px] font-semibold">{s.name}</span>
                <span className="font-mono text-[11px] tracking-[0.08em] text-muted">{s.label}</span>
              </button>
            ))}
          </div>
          <p className="text-[13px] text-muted">
            Ou solte qualquer um desses arquivos na tela: o formato é reconhecido sozinho. O arquivo é lido no seu computador.
          </p>
          <section aria-label="Feitas" className="flex flex-col gap-2">
            <h2 className="text-[14px] font-semibold">Feitas</h2>
            {batches.length === 0 ? (
              <p className="text-[13.5px] text-muted">Nenhuma importação ainda.</p>
            ) : (
              <ul className="flex flex-col gap-2">
                {batches.map((b) => (
                  <li key={b.id} className="rounded-lg border border-line bg-card px-3 py-2.5">
                    <div className={`text-[13.5px] font-medium ${b.undoneAt !== null ? "text-muted line-through" : ""}`}>
                      {sourceName(b.source)} · {b.summary}
                    </div>
                    <div className="flex items-center justify-between gap-2">
                      <span className="text-[12.5px] text-muted">{batchLine(b)}</span>
                      {b.undoneAt === null && undoTarget !== b.id && (
                        <button type="button" disabled={busy} onClick={() => setUndoTarget(b.id)} className="text-[13px] text-link hover:underline disabled:opacity-50">
                          Desfazer
                        </button>
                      )}
                    </div>
                    {undoTarget === b.id && (
                      <div role="group" aria-label="Confirmar desfazer" className="mt-2 flex flex-col gap-2 border-t border-line pt-2">
                        <p className="text-[13px]">{undoQuestion(b)}</p>
                        <div className="flex gap-2">
                          <Button variant="primary" disabled={busy} onClick={() => void undo(b)}>
                            Desfazer
                          </Button>
                          <Button variant="ghost" onClick={() => setUndoTarget(null)}>
                            Cancelar
                          </Button>
                        </div>
                      </div>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </section>
        </aside>

        <section aria-label="Importação" className="flex min-w-0 flex-col gap-5">
          <h2 className="font-serif text-[26px]">{read ? `${sourceName(readSource(read))} · ${read.file}` : "Trazer o que você já tem"}</h2>
          {read && (
            <ol aria-label="Passos" className="flex gap-4 font-mono text-[12px] tracking-[0.06em] text-muted">
              <li>1 · Arquivo</li>
              <li>2 · O que vira o quê</li>
              <li aria-current="step" className="font-semibold text-link">
                3 · Conferir
              </li>
            </ol>
          )}
          <HowItWorks id="importar" title="Importar dados" guide={GUIDE} />
          {error && (
            <p role="alert" className="text-[14px] text-error">
              {error}
            </p>
          )}
          {undone && (
            <p role="status" className="text-[14px] text-ok">
              {undone}
            </p>
          )}
          {result && (
            <section aria-label="Resultado" className="flex flex-col gap-3 rounded-[14px] border border-line bg-ok-bg p-5">
              <p role="status" className="text-[14px] text-ok">
                {resultText(result)}
              </p>
              <div className="flex flex-wrap gap-2">
                {resultLinks(result).map((l) => (
                  <Button key={l.route} onClick={() => navigate(l.route)}>
                    {l.label}
                  </Button>
                ))}
              </div>
            </section>
          )}

          {!read && (
            <section
              aria-label="Soltar arquivo"
              className={`flex flex-col items-center gap-2 rounded-[14px] border-2 border-dashed px-6 py-14 text-center ${
                dragging ? "border-accent bg-accent-soft" : "border-line-strong bg-card"
              }`}
            >
              <Upload size={28} className="text-link" aria-hidden />
              <p className="text-[17px] font-semibold">{busy ? "Lendo o arquivo…" : "Solte o arquivo aqui"}</p>
              <p className="text-[13.5px] text-muted">
                ou{" "}
                <button type="button" className="text-link hover:underline" onClick={() => drop_picker.current?.click()}>
                  escolha no computador
                </button>
                : .zip do Notion ou do Google Keep, .json do Trello, .csv, .xlsx ou .vcf
              </p>
            </section>
          )}

          {read && (
            <Card label="O que vira o quê">
              <h3 className="text-[15px] font-semibold">O que vira o quê</h3>
              {read.kind === "keep" && <KeepSection read={read} keepArchived={keepArchived} onKeepArchived={setKeepArchived} />}
              {read.kind === "trello" && (
                <>
                  <ul className="flex flex-col gap-2">
                    {read.lists.map((l) => (
                      <li key={l.id} className="flex flex-wrap items-center gap-3 text-[14px]">
                        <span className="font-medium">{l.name}</span>
                        <span className="text-muted">· {countWord(l.cards, "cartão", "cartões")}</span>
                        <Arrow />
                        <select
                          aria-label={`${l.name} vira`}
                          className={select_class}
                          value={l.col}
                          onChange={(e) =>
                            setRead((r) =>
                              r && r.kind === "trello" ? { ...r, lists: r.lists.map((x) => (x.id === l.id ? { ...x, col: e.target.value as ListColumn } : x)) } : r,
                            )
                          }
                        >
                          {LIST_COLUMNS.map(([id, label]) => (
                            <option key={id} value={id}>
                              {label}
                            </option>
                          ))}
                        </select>
                      </li>
                    ))}
                  </ul>
                  <p className="text-[13.5px] text-muted">{trelloCardsLine(read.archived)}</p>
                  {project_choice(read.board)}
                </>
              )}
              {read.kind === "tables" && (
                <>
                  <ul className="flex flex-col gap-2">
                    {read.tables.map((t, i) => {
                      const hint = destHint(t, companies, projectFor[t.name] ?? null);
                      return (
                        <li key={`${t.name}:${i}`} className="flex flex-wrap items-center gap-3 text-[14px]">
                          <span className="font-medium">{read.source === "notion" ? `Banco “${t.name}”` : t.name}</span>
                          <span className="text-muted">· {countWord(t.rows.length, "linha", "linhas")}</span>
                          <Arrow />
                          <select aria-label={`${t.name} vira`} className={select_class} value={t.dest} disabled={busy} onChange={(e) => void change_dest(t.name, e.target.value as ImportTable["dest"])}>
                            {TABLE_DESTS.map(([id, label]) => (
                              <option key={id} value={id}>
                                {label}
                              </option>
                            ))}
                          </select>
                          <span className={`text-[13px] ${hint.warn ? WARN : "text-muted"}`}>{hint.text}</span>
                        </li>
                      );
                    })}
                    {read.loosePages > 0 && (
                      <li className="flex flex-wrap items-center gap-3 text-[14px]">
                        <span className="font-medium">{countWord(read.loosePages, "página solta", "páginas soltas")}</span>
                        <Arrow />
                        <span>Ficam de fora</span>
                        <span className="text-[13px] text-muted">o Quorvelle só lê a sua base de conhecimento: copie para a pasta dela</span>
                      </li>
                    )}
                  </ul>
                  {[...new Set(read.tables.filter((t) => t.dest === "tarefas").map((t) => t.name))].map(project_choice)}
                  {read.tables.some((t) => t.dest === "financas") && (
                    <label className="flex max-w-[420px] flex-col gap-1.5">
                      <span className="text-[13px] font-medium text-muted">Conta</span>
                      <input className={input_class} value={account} placeholder="ex.: Nubank (opcional)" onChange={(e) => setAccount(e.target.value)} />
                    </label>
                  )}
                </>
              )}
            </Card>
          )}

          {read && matched.length > 0 && (
            <Card label="Parecidas com o que você já tem">
              <h3 className="text-[15px] font-semibold">Parecidas com o que você já tem · {matched.length}</h3>
              <ul className="flex flex-col gap-3">
                {(showAll ? matched : matched.slice(0, 2)).map(({ c, i }) => (
                  <li key={i} className="grid grid-cols-[1fr_1.4fr] gap-4 rounded-lg border border-line px-4 py-3">
                    <div className="min-w-0">
                      <div className="font-mono text-[10.5px] tracking-[0.12em] text-muted uppercase">No arquivo</div>
                      <div className="text-[14px] font-semibold">{c.name}</div>
                      <div className="truncate text-[13px] text-muted">{companyContactLine(c)}</div>
                    </div>
                    <div className="flex min-w-0 flex-col gap-2">
                      <p className="text-[14px]">
                        {c.match?.reason === "mesmo e-mail" ? "É" : "Parece"} <b>{c.match?.name}</b>, do CRM ({c.match?.reason})
                      </p>
                      <div role="radiogroup" aria-label={`O que fazer com ${c.name}`} className="flex flex-wrap gap-2">
                        {DECISIONS.map(([d, label]) => (
                          <button
                            key={d}
                            type="button"
                            role="radio"
                            aria-checked={c.decision === d}
                            onClick={() => set_company(i, d)}
                            className={`rounded-md border px-3 py-1.5 text-[13px] ${c.decision === d ? "border-accent bg-accent-soft font-semibold text-link" : "border-line hover:border-line-strong"}`}
                          >
                            {label}
                          </button>
                        ))}
                      </div>
                      {c.decision === "merge" && <p className="text-[12.5px] text-muted">Completa só o que está vazio na empresa e acrescenta as pessoas novas.</p>}
                    </div>
                  </li>
                ))}
              </ul>
              {matched.length > 2 && (
                <button type="button" className="self-start text-[13.5px] text-link hover:underline" onClick={() => setShowAll((s) => !s)}>
                  {showAll ? "Mostrar menos" : `Ver as ${matched.length}`}
                </button>
              )}
            </Card>
          )}

          {read && counts && (
            <section aria-label="Resumo" className="flex items-center justify-between gap-4 rounded-[14px] border border-line-strong bg-raised px-5 py-4">
              <p className="min-w-0 text-[14px]">
                {summary ? (
                  <>
                    Vão entrar{" "}
                    {summary.parts.map((p, k) => (
                      <span key={k}>
                        {k > 0 && ", "}
                        <b>{p}</b>
                      </span>
                    ))}
                    {summary.tail}
                  </>
                ) : (
                  NOTHING_TO_IMPORT
                )}
              </p>
              <div className="flex shrink-0 gap-2">
                <Button variant="ghost" onClick={clear_read}>
                  Cancelar
                </Button>
                <Button variant="primary" icon={FileUp} disabled={busy || !canImport(counts)} onClick={() => void run()}>
                  {busy ? "Importando…" : "Importar"}
                </Button>
              </div>
            </section>
          )}
        </section>
      </div>
    </div>
  );
}

function KeepSection({
  read,
  keepArchived,
  onKeepArchived,
}: {
  read: Extract<ImportRead, { kind: "keep" }>;
  keepArchived: boolean;
  onKeepArchived: (v: boolean) => void;
}) {
  const archived = read.notes.filter((n) => n.archived).length;
  return (
    <>
      <p className="rounded-lg border border-line bg-raised px-4 py-3 text-[13px] text-muted">
        <b className="text-fg">Recurso de terceiro.</b> Google Keep e Google Takeout são do Google, que não tem ligação com o Quorvelle. O Quorvelle não acessa a sua
        conta: lê só o arquivo que você baixou em {TAKEOUT_ADDRESS}, aqui no computador. Se o Google mudar o formato da exportação, a leitura pode falhar ou deixar algo de
        fora; confira as notas depois de importar.
      </p>
      <p className="flex flex-wrap items-center gap-2 text-[14px]">
        <span className="font-medium">{keepLine(read)}</span>
        <Arrow />
        <span>
          Conhecimento, pasta <b>Importado do Keep</b>, um arquivo .md por nota
        </span>
      </p>
      <p className="text-[13.5px] text-muted">
        Título, texto, listas (com o que já foi marcado), links e etiquetas (viram tags). As datas de criação e de edição vão no topo da nota. Nenhum arquivo do Conhecimento
        é sobrescrito: se o nome já existir, a nota entra como “nome 2”.{keepLeftOut(read)}
      </p>
      {archived > 0 && (
        <label className="flex items-center gap-2 text-[14px]">
          <input type="checkbox" checked={keepArchived} onChange={(e) => onKeepArchived(e.target.checked)} />
          {keepArchivedLabel(archived)}
        </label>
      )}
      <div className="flex flex-col gap-1.5">
        <h4 className="text-[13px] font-semibold text-muted">Algumas notas</h4>
        <ul className="flex flex-col gap-1">
          {read.notes.slice(0, 5).map((n, i) => (
            <li key={i} className="flex flex-wrap gap-2 text-[14px]">
              <span>{n.title || "Sem título"}</span>
              {n.labels.length > 0 && <span className="text-link">{n.labels.map((t) => `#${t}`).join(" ")}</span>}
              {n.archived && <span className="text-muted">arquivada</span>}
            </li>
          ))}
        </ul>
        {read.notes.length > 5 && <p className="text-[13px] text-muted">e mais {read.notes.length - 5}</p>}
      </div>
    </>
  );
}
