import { Building2, FileUp, Plus, Search } from "lucide-react";
import { useMemo, useState } from "react";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { input_class } from "../../kit/forms";
import { money_text } from "../../kit/format";
import { CompanySheet } from "./CompanySheet";
import { CsvImportDialog } from "./CsvImportDialog";
import type { Vocab } from "./funnel";
import { Block, CountBars, StagePill } from "./parts";
import { type Company, type Contact, type Opportunity, company_blank } from "./records";
import { LOSS_COLOR } from "./ReportsTab";
import { NO_PILL, closed_line, company_filter, company_pills, cycle_text, last_contact, rate_text, report_build } from "./tabs";

const RED = "text-[#B3261E] dark:text-[#FF8A80] font-medium";

/** The companies tab: the searchable list, the sheet beside it and the summary of 90 days. */
export function CompaniesTab({
  scope,
  companies,
  contacts,
  opps,
  by_id,
  vocab,
  today,
  reload,
  onOpenOpp,
  onReports,
}: {
  scope: string;
  companies: Company[];
  contacts: Contact[];
  opps: Opportunity[];
  by_id: Map<number, Company>;
  vocab: Vocab;
  today: string;
  reload: () => Promise<void>;
  onOpenOpp: (id: number) => void;
  onReports: () => void;
}) {
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<number | "new" | null>(null);
  const [importing, setImporting] = useState(false);
  const shown = useMemo(() => company_filter(companies, contacts, search), [companies, contacts, search]);
  const pills = useMemo(() => company_pills(opps, vocab), [opps, vocab]);
  const summary = useMemo(() => report_build(opps, by_id, "90", today, vocab), [opps, by_id, today, vocab]);
  const sheet_company = selected === "new" ? company_blank(scope) : selected === null ? undefined : by_id.get(selected);

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center gap-2">
        <label className="relative min-w-[260px] flex-1">
          <Search size={15} aria-hidden className="absolute top-1/2 left-3 -translate-y-1/2 text-faint" />
          <input
            className={`${input_class} pl-9`}
            aria-label="Buscar empresa, contato ou cidade"
            placeholder="Buscar empresa, contato ou cidade"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
        </label>
        <Button icon={FileUp} title="Importar empresas de uma planilha (CSV)" onClick={() => setImporting(true)}>
          Importar
        </Button>
        <Button variant="primary" icon={Plus} onClick={() => setSelected("new")}>
          Empresa
        </Button>
      </div>

      <div className={`grid gap-4 ${sheet_company ? "grid-cols-1 xl:grid-cols-[minmax(0,1fr)_460px]" : "grid-cols-1"}`}>
        {companies.length === 0 ? (
          <EmptyState
            icon={Building2}
            title="Nenhuma empresa ainda"
            body='As empresas nascem junto com as oportunidades do funil. Você também pode cadastrar uma em "+ Empresa" ou importar uma planilha (CSV).'
          />
        ) : (
          <div className="min-w-0 overflow-hidden rounded-[14px] border border-line bg-card">
            <div className="grid grid-cols-[minmax(0,2fr)_minmax(0,1fr)_7rem_8rem] gap-3 border-b border-line px-4 py-2 font-mono text-[11px] tracking-[0.14em] text-muted">
              <span>EMPRESA</span>
              <span>ESTÁGIO</span>
              <span>ÚLTIMO CONTATO</span>
              <span className="text-right">EM ABERTO</span>
            </div>
            <ul aria-label="Empresas" className="flex flex-col divide-y divide-line">
              {shown.map((c) => {
                const pill = pills.get(c.id ?? -1) ?? NO_PILL;
                const last = last_contact(c, today);
                return (
                  <li key={c.id}>
                    <button
                      type="button"
                      onClick={() => setSelected(c.id)}
                      aria-current={selected === c.id ? "true" : undefined}
                      className={`grid w-full grid-cols-[minmax(0,2fr)_minmax(0,1fr)_7rem_8rem] items-center gap-3 px-4 py-2.5 text-left hover:bg-raised/60 ${
                        selected === c.id ? "bg-accent-soft/50" : ""
                      }`}
                    >
                      <span className="flex min-w-0 flex-col">
                        <span className="truncate text-[14px] font-medium">{c.name}</span>
                        <span className="truncate text-[12.5px] text-muted">{[c.segment, c.city].filter(Boolean).join(" · ") || "—"}</span>
                      </span>
                      <span className="min-w-0">
                        <StagePill {...pill} />
                      </span>
                      <span className={`text-[13px] ${last.red ? RED : "text-muted"}`}>{last.text}</span>
                      <span className="text-right font-mono text-[13px]">{c.openValue === 0 ? "—" : money_text(c.openValue)}</span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        )}
        {sheet_company && (
          <CompanySheet
            key={selected ?? "none"}
            company={sheet_company}
            contacts={contacts.filter((c) => c.companyId === sheet_company.id)}
            opps={opps.filter((o) => o.companyId === sheet_company.id)}
            vocab={vocab}
            today={today}
            reload={reload}
            onClose={() => setSelected(null)}
            onSaved={(id) => setSelected(id)}
            onOpenOpp={onOpenOpp}
          />
        )}
      </div>

      {companies.length > 0 && (
        <Block
          title="Relatório · últimos 90 dias"
          aside={
            <button type="button" className="text-[13px] text-link hover:underline" onClick={onReports}>
              abrir Relatórios →
            </button>
          }
        >
          <div className="grid grid-cols-1 gap-5 md:grid-cols-2 xl:grid-cols-4">
            <div aria-label="Taxa de fechamento" className="flex flex-col gap-1">
              <span className="text-[13px] font-medium text-muted">Taxa de fechamento</span>
              <span className="font-serif text-[24px]">{rate_text(summary)}</span>
              <span className="text-[12.5px] text-faint">{closed_line(summary)}</span>
            </div>
            <div aria-label="Ciclo médio" className="flex flex-col gap-1">
              <span className="text-[13px] font-medium text-muted">Ciclo médio</span>
              <span className="font-serif text-[24px]">{cycle_text(summary)}</span>
              <span className="text-[12.5px] text-faint">da criação ao ganho</span>
            </div>
            <div className="flex flex-col gap-2">
              <span className="text-[13px] font-medium text-muted">Por que perdemos</span>
              <CountBars rows={summary.losses} color={LOSS_COLOR} limit={3} />
            </div>
            <div className="flex flex-col gap-2">
              <span className="text-[13px] font-medium text-muted">De onde vieram os ganhos</span>
              <CountBars rows={summary.sources} color="var(--t-ok)" limit={3} />
            </div>
          </div>
        </Block>
      )}

      {importing && (
        <CsvImportDialog
          scope={scope}
          companies={companies}
          onClose={() => setImporting(false)}
          onDone={() => {
            setImporting(false);
            void reload();
          }}
        />
      )}
    </div>
  );
}
