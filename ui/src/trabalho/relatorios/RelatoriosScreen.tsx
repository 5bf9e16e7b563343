// `/relatorios`: a project report or a monthly statement assembled from what the system records,
// previewed as the client sees it, delivered as PDF, page or text and kept once sent.
import { ChevronLeft, ChevronRight, Copy, FileDown, Printer, Send, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { DocSheetPreview } from "../../docs/page";
import { scope_read, scope_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { clipboard_write } from "../../kit/clipboard";
import { money_text, today_text } from "../../kit/format";
import { Field, area_class, input_class } from "../../kit/forms";
import { HowItWorks } from "../../kit/HowItWorks";
import { PillTabs } from "../../kit/Tabs";
import { print_html } from "../../kit/print";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import {
  type CompanyRef,
  type ProjectRef,
  board_get,
  creport_delete,
  creport_list,
  creport_packages,
  creport_save,
  creport_sent,
  creport_write_html,
  crm_companies,
  docs_or_none,
  doc_brand_get,
  hours_list,
  pick_save,
  projects_list,
} from "./api";
import {
  type Brand,
  type ClientReport,
  type ExcessRule,
  type ReportKind,
  type Sections,
  SECTIONS_DEFAULT,
  clientReportHtml,
  clientReportText,
  content_read,
  date_text,
  duration_text,
  month_label,
} from "./document";
import {
  type Month,
  PERIODS,
  type Package,
  type PeriodKey,
  draft_build,
  month_range,
  month_step,
  periodRange,
  projectReportGather,
  project_title,
  report_file_name,
  statementGather,
  statement_month_initial,
  statement_title,
} from "./gather";
import { PackageEditor } from "./PackageEditor";

export const REPORTS_GUIDE = {
  how: [
    "Escolha o projeto, o cliente e o período. O relatório se monta sozinho com o que foi concluído, os próximos passos, as horas e os pagamentos.",
    "Escreva o recado e tire o que não quer mostrar. O valor das horas fica de fora por padrão.",
    "Envie como PDF, como página (.html, abre em qualquer celular) ou como texto. Depois marque como enviado: a versão fica guardada em Enviados.",
    'Cliente com pacote mensal de horas? Use "Extrato do mês": ele compara as horas usadas com o pacote e mostra o excedente.',
  ],
  why: "Cliente que vê o andamento confia mais e cobra menos. Aqui o relatório sai do que você já registra, sem montar slide nem planilha.",
  when: 'No fim de cada mês, ao fechar uma etapa, ou sempre que o cliente perguntar "como está?".',
};

const CHANNELS = ["WhatsApp", "E-mail", "Em mãos"];
const RULES: { key: ExcessRule; label: string }[] = [
  { key: "cobrar", label: "Cobrar no próximo recibo" },
  { key: "descontar", label: "Descontar do pacote seguinte" },
  { key: "perdoar", label: "Não cobrar desta vez" },
];

interface Lists {
  scope: string | null; // the scope they were loaded for
  projects: ProjectRef[];
  companies: CompanyRef[];
  packages: Package[];
  brand: Brand;
  reports: ClientReport[];
}
const EMPTY: Lists = { scope: null, projects: [], companies: [], packages: [], brand: {}, reports: [] };

const label_class = "text-[13px] font-medium text-muted";

export function RelatoriosScreen() {
  const scopes = useScopeOptions();
  const [scope, setScope] = useState(() => scope_read("reports"));
  const [view, setView] = useState<"novo" | "enviados">("novo");
  const [kind, setKind] = useState<ReportKind>("projeto");
  const [lists, setLists] = useState<Lists>(EMPTY);
  const [project, setProject] = useState<number | null>(null);
  const [company, setCompany] = useState<number | null>(null);
  const [period, setPeriod] = useState<PeriodKey>("mes");
  const [month, setMonth] = useState<Month>(() => statement_month_initial());
  const [sections, setSections] = useState<Sections>(SECTIONS_DEFAULT);
  const [rule, setRule] = useState<ExcessRule>("cobrar");
  const [note, setNote] = useState("");
  const [contact, setContact] = useState("");
  const [current, setCurrent] = useState<ClientReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [channel, setChannel] = useState(CHANNELS[0]);
  // Bumped where the report is cleared while every input stays as it was, to assemble anew.
  const [anew, setAnew] = useState(0);

  // The rebuild reads these as they are when it ends, not as they were when it began.
  const current_ref = useRef(current);
  current_ref.current = current;
  const note_ref = useRef(note);
  note_ref.current = note;
  const contact_ref = useRef(contact);
  contact_ref.current = contact;

  const reports_reload = useCallback(async () => {
    const reports = await creport_list(scope);
    setLists((l) => ({ ...l, reports }));
    return reports;
  }, [scope]);

  const packages_reload = useCallback(async () => {
    const packages = await creport_packages(scope);
    setLists((l) => ({ ...l, packages }));
  }, [scope]);

  // Loading, on opening and on every change of scope.
  useEffect(() => {
    let live = true;
    setStatus(null);
    setError(null);
    setCurrent(null);
    setNote("");
    setContact("");
    void (async () => {
      try {
        const [projects, companies, packages, brand, reports] = await Promise.all([
          projects_list(),
          crm_companies(scope).catch((): CompanyRef[] => []),
          creport_packages(scope),
          doc_brand_get(scope),
          creport_list(scope),
        ]);
        if (!live) return;
        const mine = projects.filter((p) => p.scope === scope && !p.archived);
        setLists({ scope, projects: mine, companies, packages, brand: brand ?? {}, reports });
        setProject((p) => (mine.some((x) => x.id === p) ? p : (mine[0]?.id ?? null)));
        setCompany((c) => (companies.some((x) => x.id === c) ? c : null));
      } catch (e) {
        if (live) setError(error_text(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [scope]);

  const pkg = lists.packages.find((p) => p.companyId === company) ?? null;
  const sent = current !== null && current.sentAt !== null;

  // Assembling the draft; a rebuild overtaken by newer inputs is dropped.
  const build = useRef(0);
  useEffect(() => {
    if (view !== "novo" || current_ref.current?.sentAt || lists.scope !== scope) return;
    const mine = ++build.current;
    const fresh = () => mine === build.current;
    void (async () => {
      try {
        if (kind === "projeto") {
          const p = lists.projects.find((x) => x.id === project);
          if (!p) {
            if (fresh()) setCurrent(null);
            return;
          }
          const range = periodRange(period, new Date());
          const [board, entries] = await Promise.all([board_get(p.id), hours_list(scope, range.from, range.to)]);
          const docs = company !== null ? await docs_or_none(scope) : [];
          if (!fresh()) return;
          const client = lists.companies.find((c) => c.id === company)?.name ?? "";
          const content = projectReportGather(board, entries, docs, { projectId: p.id, company, client, range, sections });
          setCurrent(
            draft_build(current_ref.current, {
              scope,
              kind,
              projectId: p.id,
              companyId: company,
              title: project_title(p.name, period, range),
              range,
              note: note_ref.current,
              contact: contact_ref.current,
              content,
            }),
          );
        } else {
          const c = lists.companies.find((x) => x.id === company);
          if (!c) {
            if (fresh()) setCurrent(null);
            return;
          }
          const range = month_range(month);
          const entries = await hours_list(scope, range.from, range.to);
          const docs = await docs_or_none(scope);
          if (!fresh()) return;
          const terms = pkg ? { minutes: pkg.minutes, fee: pkg.fee } : null;
          const content = statementGather(entries, docs, { company: c.id, client: c.name, range, pkg: terms, rule, sections });
          setCurrent(
            draft_build(current_ref.current, {
              scope,
              kind,
              projectId: null,
              companyId: c.id,
              title: statement_title(c.name, range),
              range,
              note: note_ref.current,
              contact: contact_ref.current,
              content,
            }),
          );
        }
      } catch (e) {
        if (fresh()) setError(error_text(e));
      }
    })();
    // The package counts by its terms only; a reload with the same terms does not rebuild.
  }, [scope, kind, project, company, period, month, sections, rule, pkg?.minutes, pkg?.fee, view, anew, lists.scope, lists.companies, lists.projects]);

  // The note and the contact only travel into the draft.
  useEffect(() => {
    setCurrent((c) => (c && c.sentAt === null ? { ...c, note, data: { ...c.data, contact } } : c));
  }, [note, contact]);

  const scope_change = (s: string) => {
    scope_write("reports", s);
    setScope(s);
  };

  useScopeFollow(scope_change);

  const clear_report = () => {
    setCurrent(null);
    setNote("");
    setContact("");
  };

  /** Saves the current report when it is a draft; the stored report as the list gives it. */
  const stored = async (): Promise<ClientReport | null> => {
    setError(null);
    setStatus(null);
    const c = current_ref.current;
    if (!c) return null;
    if (c.sentAt !== null) return c;
    try {
      const id = await creport_save(c);
      const reports = await reports_reload();
      const found = reports.find((r) => r.id === id);
      if (!found) throw new Error("relatório não encontrado");
      setCurrent((now) => (now ? { ...now, id, number: found.number } : now));
      return found;
    } catch (e) {
      setError(error_text(e));
      return null;
    }
  };

  const output = (run: (r: ClientReport) => Promise<void> | void) => async () => {
    const r = await stored();
    if (!r) return;
    try {
      await run(r);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const pdf = output((r) => print_html(clientReportHtml(r, lists.brand)));
  const page = output(async (r) => {
    const path = await pick_save("Salvar a página do relatório", report_file_name(r.title), "html", "Página");
    if (!path) return;
    await creport_write_html(path, clientReportHtml(r, lists.brand));
    setStatus(`Página salva em ${path}. Mande o arquivo pelo WhatsApp ou e-mail; ela abre em qualquer celular.`);
  });
  const copy = output(async (r) => {
    await clipboard_write(clientReportText(r));
    setStatus("Texto copiado. Cole no WhatsApp ou no e-mail.");
  });
  const mark_sent = output(async (r) => {
    if (r.id === null) return;
    await creport_sent(r.id, channel, today_text());
    const reports = await reports_reload();
    const now = reports.find((x) => x.id === r.id) ?? null;
    setCurrent(now);
    setStatus(`Relatório nº ${r.number} marcado como enviado por ${channel}. Ele fica guardado em Enviados.`);
  });

  const generate_month = async () => {
    setError(null);
    setStatus(null);
    const range = month_range(month);
    let count = 0;
    try {
      for (const p of lists.packages) {
        const c = lists.companies.find((x) => x.id === p.companyId);
        if (!c) continue;
        const entries = await hours_list(scope, range.from, range.to);
        const docs = await docs_or_none(scope);
        const content = statementGather(entries, docs, {
          company: c.id,
          client: c.name,
          range,
          pkg: { minutes: p.minutes, fee: p.fee },
          rule,
          sections,
        });
        await creport_save(
          draft_build(null, {
            scope,
            kind: "extrato",
            projectId: null,
            companyId: c.id,
            title: statement_title(c.name, range),
            range,
            note: "",
            contact: "",
            content,
          }),
        );
        count++;
      }
      await reports_reload();
      setView("enviados");
      setStatus(`${count} extrato(s) de ${month_label(range.from)} em rascunho. Abra cada um para revisar e enviar.`);
    } catch (e) {
      setError(error_text(e));
      void reports_reload().catch(() => undefined);
    }
  };

  const open_report = (r: ClientReport) => {
    const data = content_read(r.data);
    setCurrent(r);
    setKind(r.kind);
    setNote(r.note);
    setContact(data.contact);
    setSections(data.sections);
    setRule(RULES.some((x) => x.key === data.rule) ? (data.rule as ExcessRule) : "cobrar");
    if (r.kind === "projeto") setProject(r.projectId);
    setCompany(r.companyId);
    if (r.sentAt === null) setView("novo");
  };

  const remove = async (r: ClientReport) => {
    setError(null);
    if (r.id === null) return;
    try {
      await creport_delete(r.id);
      await reports_reload();
      if (current_ref.current?.id === r.id) setCurrent(null);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const go_new = () => {
    if (current?.sentAt) {
      clear_report();
      setAnew((n) => n + 1);
    }
    setView("novo");
  };

  const choose_kind = (k: ReportKind) => {
    setKind(k);
    setCurrent(null);
    setAnew((n) => n + 1);
  };

  const toggle = (key: keyof Sections) => setSections((s) => ({ ...s, [key]: !s[key] }));
  const content = current ? content_read(current.data) : null;
  const module = module_for_location("/relatorios");

  return (
    <div>
      <ModuleHeader
        module={module}
        title={
          <>
            <span className="mr-3 align-middle font-mono text-[15px] tracking-[0.16em] text-muted">TRABALHO /</span>
            Relatórios
          </>
        }
      />
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <ScopeTabs
            scopes={scopes}
            value={scope}
            onChange={(s) => {
              scope_change(s);
            }}
          />
          <PillTabs
            label="Relatórios"
            options={[
              { id: "novo", label: "Novo" },
              { id: "enviados", label: `Histórico (${lists.reports.length})` },
            ]}
            value={view}
            onChange={(id) => (id === "novo" ? go_new() : setView(id))}
          />
        </div>
        <HowItWorks id="relatorios" title="Relatório para o cliente" guide={REPORTS_GUIDE} />
        {error && (
          <p role="alert" className="rounded-lg border border-line bg-card px-4 py-3 text-[14px] text-[#B3261E] dark:text-[#FF8A80]">
            {error}
          </p>
        )}
        {status && (
          <p role="status" className="rounded-lg border border-line bg-ok-bg px-4 py-3 text-[14px] text-ok">
            {status}
          </p>
        )}
        {/* The preview goes beside the form only where the content box leaves it a page's width. */}
        <div className="grid grid-cols-1 gap-6 @4xl:grid-cols-[minmax(340px,420px)_1fr]">
          <div className="flex min-w-0 flex-col gap-4">
            {view === "novo" ? (
              <section aria-label="Montar o relatório" className="flex flex-col gap-4 rounded-[14px] border border-line bg-card p-5">
                <div role="radiogroup" aria-label="Tipo de relatório" className="grid grid-cols-2 gap-2">
                  {(
                    [
                      ["projeto", "Relatório do projeto", "feito, próximos, horas"],
                      ["extrato", "Extrato do mês", "banco de horas do cliente"],
                    ] as const
                  ).map(([k, label, line]) => (
                    <button
                      key={k}
                      type="button"
                      role="radio"
                      aria-checked={kind === k}
                      onClick={() => choose_kind(k)}
                      className={`flex flex-col items-start rounded-lg border px-3 py-2 text-left ${
                        kind === k ? "border-accent bg-accent-soft" : "border-line hover:bg-raised"
                      }`}
                    >
                      <span className="text-[14px] font-medium">{label}</span>
                      <span className="text-[12.5px] text-muted">{line}</span>
                    </button>
                  ))}
                </div>
                {kind === "projeto" ? (
                  <>
                    <Field label="Projeto">
                      <select className={input_class} value={project ?? ""} onChange={(e) => setProject(e.target.value ? Number(e.target.value) : null)}>
                        {lists.projects.length === 0 && <option value="">Nenhum projeto neste escopo</option>}
                        {lists.projects.map((p) => (
                          <option key={p.id} value={p.id}>
                            {p.name}
                          </option>
                        ))}
                      </select>
                    </Field>
                    <Field label="Cliente">
                      <select className={input_class} value={company ?? ""} onChange={(e) => setCompany(e.target.value ? Number(e.target.value) : null)}>
                        <option value="">Sem cliente do CRM</option>
                        {lists.companies.map((c) => (
                          <option key={c.id} value={c.id}>
                            {c.name}
                          </option>
                        ))}
                      </select>
                    </Field>
                    <Field label="Período">
                      <select className={input_class} value={period} onChange={(e) => setPeriod(e.target.value as PeriodKey)}>
                        {PERIODS.map((p) => (
                          <option key={p.key} value={p.key}>
                            {p.label}
                          </option>
                        ))}
                      </select>
                    </Field>
                  </>
                ) : (
                  <>
                    <Field label="Cliente">
                      <select className={input_class} value={company ?? ""} onChange={(e) => setCompany(e.target.value ? Number(e.target.value) : null)}>
                        <option value="">Escolha o cliente</option>
                        {lists.companies.map((c) => (
                          <option key={c.id} value={c.id}>
                            {c.name}
                            {lists.packages.some((p) => p.companyId === c.id) ? " · pacote" : ""}
                          </option>
                        ))}
                      </select>
                    </Field>
                    <div className="flex items-center gap-2">
                      <Button icon={ChevronLeft} ariaLabel="Mês anterior" title="Mês anterior" onClick={() => setMonth((m) => month_step(m, -1))} />
                      <span className="flex-1 text-center font-serif text-[18px] first-letter:uppercase">{month_label(month_range(month).from)}</span>
                      <Button icon={ChevronRight} ariaLabel="Próximo mês" title="Próximo mês" onClick={() => setMonth((m) => month_step(m, 1))} />
                    </div>
                    {company !== null && (
                      <PackageEditor key={company} company={company} pkg={pkg} onChanged={packages_reload} onError={setError} />
                    )}
                    {pkg && (
                      <fieldset className="flex flex-col gap-1.5">
                        <legend className={`${label_class} mb-1.5`}>Se passar do pacote</legend>
                        {RULES.map((r) => (
                          <label key={r.key} className="flex items-center gap-2 text-[14px]">
                            <input type="radio" name="rule" checked={rule === r.key} onChange={() => setRule(r.key)} />
                            {r.label}
                          </label>
                        ))}
                      </fieldset>
                    )}
                    {lists.packages.length > 0 && (
                      <Button onClick={() => void generate_month()}>{`Gerar extratos do mês (${lists.packages.length})`}</Button>
                    )}
                  </>
                )}
                <fieldset className="flex flex-col gap-1.5">
                  <legend className={`${label_class} mb-1.5`}>O que entra</legend>
                  {(kind === "projeto"
                    ? ([
                        ["done", `Feito no período${content && current && !sent ? ` · ${content.doneCount}` : ""}`],
                        ["next", "Próximos passos"],
                        ["hours", `Horas${content && current && !sent ? ` · ${duration_text(content.minutes)}` : ""}`],
                        ["payments", "Parcelas e pagamentos"],
                        ["value", "Valor das horas (interno)"],
                      ] as const)
                    : ([
                        ["hours", "Horas por projeto"],
                        ["payments", "Parcelas e pagamentos"],
                        ["value", "Valor das horas (interno)"],
                      ] as const)
                  ).map(([key, label]) => (
                    <label key={key} className="flex items-center gap-2 text-[14px]">
                      <input type="checkbox" checked={sections[key]} onChange={() => toggle(key)} />
                      {label}
                    </label>
                  ))}
                </fieldset>
                <Field label="Aos cuidados de (opcional)">
                  <input className={input_class} value={contact} onChange={(e) => setContact(e.target.value)} />
                </Field>
                <Field label="Recado para o cliente">
                  <textarea className={area_class} rows={4} placeholder="O que ele precisa saber ou mandar para você" value={note} onChange={(e) => setNote(e.target.value)} />
                </Field>
              </section>
            ) : (
              <section aria-label="Relatórios do escopo" className="rounded-[14px] border border-line bg-card">
                {lists.reports.length === 0 ? (
                  <p className="px-5 py-6 text-[14px] text-muted">Nenhum relatório ainda neste escopo.</p>
                ) : (
                  <ul aria-label="Relatórios" className="flex flex-col divide-y divide-line">
                    {lists.reports.map((r) => (
                      <li key={r.id} className={`flex items-start gap-2 px-4 py-3 ${current?.id === r.id ? "bg-raised" : ""}`}>
                        <button type="button" onClick={() => open_report(r)} className="flex min-w-0 flex-1 items-start gap-2.5 text-left">
                          <span
                            aria-hidden
                            className={`mt-1.5 size-2 shrink-0 rounded-full ${r.sentAt ? "bg-ok" : "bg-accent"}`}
                          />
                          <span className="min-w-0">
                            <span className="block truncate text-[14px] font-medium">{`Nº ${r.number} · ${r.title}`}</span>
                            <span className="block text-[12.5px] text-muted">
                              {r.sentAt ? `enviado em ${date_text(r.sentAt)}${r.channel ? ` por ${r.channel}` : ""}` : "rascunho"}
                            </span>
                          </span>
                        </button>
                        {!r.sentAt && (
                          <Button
                            variant="ghost"
                            icon={Trash2}
                            ariaLabel={`Apagar o rascunho nº ${r.number}`}
                            title={`Apagar o rascunho nº ${r.number}`}
                            onClick={() => void remove(r)}
                          />
                        )}
                      </li>
                    ))}
                  </ul>
                )}
              </section>
            )}
            {current && (
              <section aria-label="Entregar" className="flex flex-col gap-3 rounded-[14px] border border-line bg-card p-5">
                {sent && (
                  <p className="text-[14px]">
                    {`Nº ${current.number} enviado em ${date_text(current.sentAt ?? "")}${current.channel ? ` por ${current.channel}` : ""}: fica como estava. `}
                    <button type="button" className="text-link hover:underline" onClick={go_new}>
                      Fazer um novo
                    </button>
                  </p>
                )}
                <div className="flex flex-wrap gap-2">
                  <Button icon={Printer} onClick={() => void pdf()}>
                    Gerar PDF
                  </Button>
                  <Button icon={FileDown} onClick={() => void page()}>
                    Salvar página (.html)
                  </Button>
                  <Button icon={Copy} onClick={() => void copy()}>
                    Copiar texto
                  </Button>
                </div>
                {!sent && (
                  <div className="flex flex-wrap items-end gap-2">
                    <Field label="Como foi enviado">
                      <select className={`${input_class} w-40`} value={channel} onChange={(e) => setChannel(e.target.value)}>
                        {CHANNELS.map((c) => (
                          <option key={c}>{c}</option>
                        ))}
                      </select>
                    </Field>
                    <Button variant="primary" icon={Send} onClick={() => void mark_sent()}>
                      Marcar como enviado
                    </Button>
                  </div>
                )}
              </section>
            )}
          </div>
          <section aria-label="Prévia do relatório" className="flex min-w-0 flex-col gap-2">
            <h2 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Prévia do relatório</h2>
            {current && content ? (
              <>
                <p className="text-[13.5px] text-muted">
                  {`${current.number ? `Relatório nº ${current.number}` : "Rascunho novo"} · ${sent ? "enviado" : "muda enquanto você edita"}`}
                  {current.kind === "extrato" && content.pkg && (
                    <>
                      {` · ${duration_text(content.minutes)} de ${duration_text(content.pkg.minutes)}`}
                      {content.excess > 0 &&
                        ` · excedente ${duration_text(content.excess)}${content.excessValue > 0 ? ` (${money_text(content.excessValue)})` : ""}`}
                    </>
                  )}
                </p>
                <DocSheetPreview html={clientReportHtml(current, lists.brand)} className="rounded-lg border border-line bg-raised" />
              </>
            ) : (
              <p className="rounded-lg border border-dashed border-line-strong px-5 py-10 text-center text-[14px] text-muted">
                {kind === "projeto" ? "Escolha um projeto para montar o relatório." : "Escolha o cliente para montar o extrato do mês."}
              </p>
            )}
          </section>
        </div>
      </div>
    </div>
  );
}
