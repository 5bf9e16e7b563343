import { ArrowDownLeft, ArrowUpRight, ChevronLeft, ChevronRight, FileUp, PieChart, Plus, Undo2, Wallet } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { EmptyState } from "../kit/EmptyState";
import { HowItWorks } from "../kit/HowItWorks";
import { DismissibleNotice } from "../kit/Notice";
import { PaidDayDialog } from "../kit/PaidDayDialog";
import { ScopeTabs } from "../kit/ScopeTabs";
import { LineTabs } from "../kit/Tabs";
import { month_label, month_range } from "../kit/days";
import { money_text, today_text } from "../kit/format";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeOptions } from "../store/page_store";
import { ScopeChoice, useScopeFollow } from "../store/scope_choice";
import { finance_list, finance_names, finance_overdue, finance_paid, finance_projects } from "./api";
import { EntryForm } from "./EntryForm";
import { ImportDialog } from "./ImportDialog";
import {
  FILTERS,
  type FinanceNames,
  type Filter,
  type ProjectRef,
  type Status,
  type Tx,
  bar_height,
  bars_largest,
  bucket_tooltip,
  category_line,
  day_month_text,
  effective_day,
  list_rows,
  month_figures,
  month_txs,
  overdue_line,
  result_text,
  signed_money,
  tx_new,
  tx_status,
  week_buckets,
} from "./ledger";
import { RevenueDialog } from "./RevenueDialog";

export const FINANCE_GUIDE = {
  how: [
    "Lance o que você espera receber e pagar no mês, com a data prevista. Isso é o previsto.",
    'Quando o dinheiro entrar ou sair de verdade, clique em "Recebi" ou "Paguei". Ele passa a contar como realizado.',
    "Contas fixas (aluguel, internet, mensalidade de cliente): ao criar, peça para repetir nos próximos meses.",
    "Baixe o extrato do banco (OFX ou CSV) e importe. O que bate com um previsto aparece para você confirmar, sem lançar duas vezes.",
    "Use as abas do topo para separar Pessoal de cada empresa. Os números nunca se misturam.",
  ],
  why: "Saldo de banco mostra o passado. Separar previsto de realizado mostra o futuro: quanto ainda vai entrar, quanto ainda vai sair e se o mês fecha no positivo. Os atrasados ficam em vermelho porque são o que mais custa caro esquecer.",
  when: "Todo mês, para quem tem renda variável, atende clientes ou mistura conta pessoal com a da empresa. Cinco minutos por semana bastam.",
};

const EMPTY_NAMES: FinanceNames = { categories: [], accounts: [], incomes: [], expenses: [] };

interface Loaded {
  list: Tx[];
  overdue: Tx[];
  names: FinanceNames;
  projects: ProjectRef[];
}

/** `/financas`: one month of one scope's ledger. */
export function FinancasScreen() {
  const scopes = useScopeOptions();
  const [scope, setScope] = useState(() => ScopeChoice.get());
  useScopeFollow(setScope);
  const [month, setMonth] = useState(() => {
    const now = new Date();
    return { year: now.getFullYear(), month: now.getMonth() };
  });
  const [data, setData] = useState<Loaded | null>(null);
  const [filter, setFilter] = useState<Filter>("todos");
  const [editing, setEditing] = useState<Tx | null>(null);
  const [receiving, setReceiving] = useState<Tx | null>(null);
  const [importing, setImporting] = useState(false);
  const [summary, setSummary] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  const range = month_range(month.year, month.month);
  const today = today_text();
  const scope_name = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";

  // Only the newest load may land: a quick run of month changes answers out of order.
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const { from, to } = month_range(month.year, month.month);
    const mine = ++latest.current;
    try {
      const [list, overdue, names, projects] = await Promise.all([
        finance_list(scope, from, to),
        finance_overdue(scope, today_text()),
        finance_names(scope),
        finance_projects(),
      ]);
      if (mine === latest.current) setData({ list, overdue, names, projects });
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope, month]);

  useEffect(() => {
    setEditing(null);
    void reload();
  }, [reload]);

  const shift = (n: number) =>
    setMonth((m) => {
      const d = new Date(m.year, m.month + n, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });
  const now_month = () => {
    const now = new Date();
    setMonth({ year: now.getFullYear(), month: now.getMonth() });
  };

  const month_list = useMemo(() => (data ? month_txs(data.list, range.from, range.to) : []), [data, range.from, range.to]);
  const figures = useMemo(() => month_figures(month_list, data?.overdue ?? []), [month_list, data]);
  const buckets = useMemo(() => week_buckets(month_list, range.to), [month_list, range.to]);
  const rows = useMemo(() => list_rows(month_list, data?.overdue ?? [], filter, today), [month_list, data, filter, today]);
  const everything = useMemo(() => list_rows(month_list, data?.overdue ?? [], "todos", today), [month_list, data, today]);
  const names = data?.names ?? EMPTY_NAMES;

  const mark_paid = async (t: Tx, day: string | null) => {
    if (t.id === null) return;
    try {
      await finance_paid(t.id, day);
    } catch (e) {
      setError(error_text(e));
    }
    await reload();
  };
  // An income is often paid on another day than the one it is marked: "Recebi" asks for it.
  const toggle_paid = (t: Tx) => {
    if (t.paidAt === null && t.kind === "in") setReceiving(t);
    else void mark_paid(t, t.paidAt === null ? today_text() : null);
  };

  const open_new = () => setEditing(tx_new(scope, names.accounts, today, range.from, range.to));
  const largest = bars_largest(buckets);

  return (
    <div>
      <ModuleHeader module={module_for_location("/financas")} title={`Finanças · ${scope_name}`} />
      <div className="mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={setScope} />
          <div className="flex flex-wrap gap-2">
            <Button icon={PieChart} onClick={() => setSummary(true)}>
              Resumo das receitas
            </Button>
            <Button icon={FileUp} onClick={() => setImporting(true)}>
              Importar extrato (CSV/OFX)
            </Button>
            <Button variant="primary" icon={Plus} onClick={open_new}>
              Lançamento
            </Button>
          </div>
        </div>
        <HowItWorks id="financas" title="Fluxo do mês" guide={FINANCE_GUIDE} />
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <DismissibleNotice tone="ok" text={notice} onDismiss={() => setNotice(null)} />
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="mr-auto font-serif text-[26px] first-letter:uppercase">{month_label(range.from)}</h2>
          <Button icon={ChevronLeft} ariaLabel="Mês anterior" title="Mês anterior" onClick={() => shift(-1)} />
          <Button onClick={now_month}>Hoje</Button>
          <Button icon={ChevronRight} ariaLabel="Próximo mês" title="Próximo mês" onClick={() => shift(1)} />
        </div>
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
          <Card label="Recebido" value={money_text(figures.received)} line={`de ${money_text(figures.incomes)} previstos`} ratio={figures.incomes ? figures.received / figures.incomes : 0} tone="ok" />
          <Card label="Pago" value={money_text(figures.paid)} line={`de ${money_text(figures.expenses)} previstos`} ratio={figures.expenses ? figures.paid / figures.expenses : 0} tone="accent" />
          <button type="button" onClick={() => setFilter("atrasados")} className="text-left">
            <Card label="Atrasado" value={money_text(figures.overdue)} line={overdue_line(figures)} tone={figures.overdue > 0 ? "error" : "muted"} />
          </button>
          <Card
            label="Resultado previsto do mês"
            value={result_text(figures.result)}
            line="entradas menos saídas, se tudo que falta acontecer"
            tone={figures.result < 0 ? "error" : "muted"}
          />
        </div>
        <section aria-label="Por semana" className="rounded-[14px] border border-line bg-card p-5">
          <h3 className="mb-3 font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Por semana</h3>
          <div className="flex h-36 items-end gap-6">
            {buckets.map((b) => (
              <div key={b.label} title={bucket_tooltip(b)} className="flex h-full flex-1 flex-col items-center gap-1.5">
                <div className="flex w-full flex-1 items-end justify-center gap-1.5">
                  <Bar {...bar_height(b.inTotal, b.inPaid, largest)} color="var(--t-ok)" />
                  <Bar {...bar_height(b.outTotal, b.outPaid, largest)} color="var(--t-accent)" />
                </div>
                <span className="font-mono text-[11.5px] text-faint">{b.label}</span>
              </div>
            ))}
          </div>
        </section>
        <LineTabs label="Filtro" options={FILTERS} value={filter} onChange={setFilter} wrap />
        {data === null ? (
          <p className="text-[14px] text-muted">Carregando…</p>
        ) : everything.length === 0 ? (
          <EmptyState icon={Wallet} title={`Nenhum lançamento em ${month_label(range.from)}`} body="Comece pelo que você já sabe que vai entrar e sair.">
            <Button variant="primary" icon={Plus} onClick={open_new}>
              Primeiro lançamento
            </Button>
          </EmptyState>
        ) : rows.length === 0 ? (
          <p className="py-6 text-center text-[14px] text-muted">Nada neste filtro.</p>
        ) : (
          <ul aria-label="Lançamentos" className="flex flex-col divide-y divide-line rounded-[14px] border border-line bg-card">
            {rows.map((t) => (
              <TxLine key={t.id} tx={t} status={tx_status(t, today)} onOpen={() => setEditing(t)} onToggle={() => toggle_paid(t)} />
            ))}
          </ul>
        )}
      </div>
      {receiving && (
        <PaidDayDialog
          what={receiving.description}
          amount={receiving.amount}
          today={today_text()}
          onClose={() => setReceiving(null)}
          onPaid={async (day) => {
            await mark_paid(receiving, day);
            setReceiving(null);
          }}
        />
      )}
      {editing && (
        <EntryForm
          key={editing.id ?? "new"}
          initial={editing}
          names={names}
          projects={data?.projects ?? []}
          today={today}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await reload();
          }}
        />
      )}
      {importing && (
        <ImportDialog
          scope={scope}
          accounts={names.accounts}
          onClose={() => setImporting(false)}
          onImported={async (text) => {
            setImporting(false);
            setNotice(text);
            await reload();
          }}
        />
      )}
      {summary && <RevenueDialog scope={scope} scopeName={scope_name} year={month.year} month={month.month} today={today} onClose={() => setSummary(false)} />}
    </div>
  );
}

const TONES = { ok: "bg-ok", accent: "bg-accent", error: "bg-error", muted: "bg-line-strong" } as const;

function Card({ label, value, line, ratio, tone }: { label: string; value: string; line: string; ratio?: number; tone: keyof typeof TONES }) {
  return (
    <div className="flex h-full flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5">
      <span className="text-[13px] font-medium text-muted">{label}</span>
      <span className={`font-serif text-[26px] leading-tight ${tone === "error" ? "text-error" : ""}`}>{value}</span>
      <span className="text-[13px] text-faint">{line}</span>
      {ratio !== undefined && (
        <span className="mt-1 h-1.5 overflow-hidden rounded-full bg-raised">
          <span className={`block h-full ${TONES[tone]}`} style={{ width: `${Math.min(100, ratio * 100)}%` }} />
        </span>
      )}
    </div>
  );
}

function Bar({ outer, inner, color }: { outer: number; inner: number; color: string }) {
  return (
    <div className="relative w-5 overflow-hidden rounded-t-sm" style={{ height: `${outer}%`, background: `color-mix(in srgb, ${color} 40%, transparent)` }}>
      <div className="absolute inset-x-0 bottom-0" style={{ height: `${inner}%`, background: color }} />
    </div>
  );
}

const STATUS_TONE: Record<Status, string> = {
  Recebido: "bg-ok-bg text-ok",
  Pago: "bg-ok-bg text-ok",
  Atrasado: "bg-error/15 text-error",
  "A receber": "bg-accent-soft text-link",
  "A pagar": "bg-raised text-muted",
};

function TxLine({ tx: t, status, onOpen, onToggle }: { tx: Tx; status: Status; onOpen: () => void; onToggle: () => void }) {
  return (
    <li className="flex items-center gap-4 px-5 py-3" data-tx={t.id ?? undefined}>
      <span className={`w-14 shrink-0 font-mono text-[12.5px] ${status === "Atrasado" ? "text-error" : "text-faint"}`}>{day_month_text(effective_day(t))}</span>
      <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-raised text-muted">
        {t.kind === "in" ? <ArrowDownLeft size={14} aria-hidden /> : <ArrowUpRight size={14} aria-hidden />}
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <button type="button" onClick={onOpen} className="truncate text-left text-[14.5px] font-medium hover:underline">
          {t.description}
        </button>
        <span className="truncate text-[12.5px] text-faint">{category_line(t)}</span>
      </span>
      <span className={`inline-block rounded-sm px-2 py-0.5 text-[12.5px] font-medium ${STATUS_TONE[status]}`}>{status}</span>
      <span className={`w-32 shrink-0 text-right font-mono text-[14px] ${t.kind === "in" ? "text-ok" : ""}`}>{signed_money(t.amount, t.kind)}</span>
      <span className="w-24 shrink-0 text-right">
        {t.paidAt === null ? (
          <Button onClick={onToggle}>{t.kind === "in" ? "Recebi" : "Paguei"}</Button>
        ) : (
          <Button variant="ghost" icon={Undo2} title="Voltar para previsto" ariaLabel="Voltar para previsto" onClick={onToggle} />
        )}
      </span>
    </li>
  );
}

