import { Check, ChevronLeft, ChevronRight, Copy, X } from "lucide-react";
import { type ReactNode, useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { HowItWorks } from "../kit/HowItWorks";
import { ScopeTabs } from "../kit/ScopeTabs";
import { clipboard_write } from "../kit/clipboard";
import { icon_button } from "../kit/forms";
import { Modal } from "../kit/modal";
import { days_between, money_text, money_whole_text, today_text } from "../kit/format";
import { useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { type LoadResult, panel_loader } from "./load";
import {
  type Anchor,
  type BusinessFigures,
  type ClientSort,
  type PeriodKind,
  anchor_of,
  anchor_same,
  anchor_shift,
  clients_sorted,
  panel_period_label,
  period_kind_of,
} from "./panel";
import {
  type Card,
  type Tone,
  client_bars,
  client_cards,
  client_cells,
  client_footer,
  concentration_warning,
  funnel_block_height,
  lost_line,
  overdue_line,
  panel_cards,
  panel_summary,
  pct_text,
  period_word,
  series_aria,
  series_largest,
  series_tooltip,
} from "./texts";

export const PANEL_GUIDE = {
  how: [
    "Escolha o período no topo: um mês, o trimestre ou os 12 meses que terminam no mês escolhido. Cada organização tem o seu painel.",
    "Receita é o que entrou de fato em Finanças. O cliente de cada receita é a descrição do lançamento, que o CRM e os Documentos já preenchem com o nome do cliente.",
    "O funil conta as oportunidades que entraram no CRM nos últimos 90 dias e onde elas estão agora.",
    "Na aba Clientes, o valor por hora cruza o que o cliente pagou com as horas registradas para ele em Horas.",
  ],
  why: "Saber se o negócio vai bem não deveria exigir planilha. Aqui os números saem do que você já registra, sem digitar de novo, e nada sai do seu computador.",
  when: "No fechamento do mês, antes de decidir preço ou onde investir tempo, e quando quiser mandar um resumo para um sócio ou contador.",
};

const VIEWS = [
  { id: "geral", name: "Visão geral" },
  { id: "clientes", name: "Clientes" },
];
const KINDS: { id: PeriodKind; name: string }[] = [
  { id: "mes", name: "Mês" },
  { id: "tri", name: "Trimestre" },
  { id: "ano", name: "12 meses" },
];

// The panel's own amber; the error colour is the theme's.
const AMBER = "text-[#8A5A00] dark:text-[#F2C94C]";
const TONE: Record<Tone, string> = { plain: "", ok: "text-ok", error: "text-error", amber: AMBER };
const HEADING = "font-mono text-[11px] tracking-[0.18em] text-faint uppercase";

const scope_name_of = (scopes: { id: string; name: string }[], scope: string) => scopes.find((s) => s.id === scope)?.name ?? "Pessoal";

/** `/painel`: the business of one scope in a month, a quarter or 12 months. */
export function PainelScreen() {
  const scopes = useScopeOptions();
  const [scope, setScope] = useState(() => storage_read(STORAGE_KEYS.bizScope, "personal"));
  const [kind, setKind] = useState<PeriodKind>(() => period_kind_of(storage_read(STORAGE_KEYS.bizPeriod.key, "mes")));
  const [anchor, setAnchor] = useState<Anchor>(() => anchor_of());
  const [view, setView] = useState("geral");
  const [figures, setFigures] = useState<BusinessFigures | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [summary, setSummary] = useState(false);

  const load = useMemo(
    () =>
      panel_loader((r: LoadResult) => {
        if (r.figures) setFigures(r.figures);
        else setError(r.error);
      }),
    [],
  );
  useEffect(() => {
    setError(null);
    load({ scope, kind, anchor }, today_text());
  }, [load, scope, kind, anchor]);

  const choose_scope = (id: string) => {
    setScope(id);
    storage_write(STORAGE_KEYS.bizScope, id);
  };
  useScopeFollow(choose_scope);
  const choose_kind = (id: string) => {
    const k = period_kind_of(id);
    setKind(k);
    storage_write(STORAGE_KEYS.bizPeriod.key, k);
  };

  const now = anchor_of();
  const title_name = scope_name_of(scopes, scope);
  // Texts about the figures name the scope they were computed for, not a newer choice.
  const figures_scope_name = figures ? scope_name_of(scopes, figures.scope) : title_name;

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <header className="flex flex-wrap items-end justify-between gap-4">
          <div>
            <p className="font-mono text-[11px] tracking-[0.18em] text-faint">{title_name.toUpperCase()} /</p>
            <h1 className="font-serif text-[26px] leading-tight">Painel do negócio</h1>
          </div>
          <div className="flex flex-wrap items-center gap-3">
            <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
            <Button icon={Copy} disabled={figures === null} onClick={() => setSummary(true)}>
              Copiar resumo
            </Button>
          </div>
        </header>

        <div className="flex flex-wrap items-center gap-3">
          <ScopeTabs label="Visão" scopes={VIEWS} value={view} onChange={setView} />
          <ScopeTabs label="Período" scopes={KINDS} value={kind} onChange={choose_kind} />
          <div className="flex items-center gap-1">
            <button type="button" className={icon_button} aria-label="Período anterior" title="Período anterior" onClick={() => setAnchor((a) => anchor_shift(a, -1))}>
              <ChevronLeft size={16} aria-hidden />
            </button>
            <span data-period className="min-w-[150px] text-center text-[14px] font-medium">
              {panel_period_label(kind, anchor)}
            </span>
            <button type="button" className={icon_button} aria-label="Próximo período" title="Próximo período" onClick={() => setAnchor((a) => anchor_shift(a, 1))}>
              <ChevronRight size={16} aria-hidden />
            </button>
          </div>
          {!anchor_same(anchor, now) && (
            <button type="button" className="text-[13.5px] text-link hover:underline" onClick={() => setAnchor(anchor_of())}>
              Este mês
            </button>
          )}
        </div>

        {error && (
          <p role="alert" className="text-[14px] text-error">
            {error}
          </p>
        )}

        <HowItWorks id="painel-negocio" title="Painel do negócio" guide={PANEL_GUIDE} />

        {figures && (view === "geral" ? <Overview f={figures} onClients={() => setView("clientes")} /> : <ClientView f={figures} />)}
      </div>
      {summary && figures && <SummaryDialog text={panel_summary(figures, figures_scope_name)} onClose={() => setSummary(false)} />}
    </div>
  );
}

function Cards({ cards, label, min }: { cards: Card[]; label?: string; min: number }) {
  return (
    <section aria-label={label} className="grid gap-3" style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${min}px, 1fr))` }}>
      {cards.map((c) => (
        <div key={c.title} className="rounded-[12px] border border-line bg-card p-4">
          <p className="text-[12.5px] text-muted">{c.title}</p>
          <p className={`mt-1 font-serif text-[22px] tabular-nums ${TONE[c.tone]}`}>{c.value}</p>
          <p className={`mt-1 text-[12.5px] ${c.tone === "plain" ? "text-faint" : TONE[c.tone]}`}>{c.hint}</p>
        </div>
      ))}
    </section>
  );
}

function Block({ label, heading, side, children }: { label: string; heading: string; side?: ReactNode; children: ReactNode }) {
  return (
    <section aria-label={label} className="rounded-[12px] border border-line bg-card p-5">
      <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
        <h2 className={HEADING}>{heading}</h2>
        {side}
      </div>
      {children}
    </section>
  );
}

function Overview({ f, onClients }: { f: BusinessFigures; onClients: () => void }) {
  const navigate = useNavigate();
  const largest = series_largest(f);
  const bars = client_bars(f);
  const warning = concentration_warning(f);
  const lost = lost_line(f);
  const first = f.funnel[0].count;
  return (
    <div className="flex flex-col gap-5">
      <Cards label="Números do período" cards={panel_cards(f)} min={170} />

      <Block
        label="Receita por mês"
        heading="Receita por mês"
        side={
          <span className="flex items-center gap-3 text-[12px] text-muted">
            <span className="flex items-center gap-1.5">
              <span className="inline-block size-2.5 rounded-sm bg-accent" /> recebido
            </span>
            <span className="flex items-center gap-1.5">
              <span className="inline-block size-2.5 rounded-sm bg-accent opacity-30" /> previsto
            </span>
          </span>
        }
      >
        <div role="img" aria-label={series_aria(f)} className="flex h-[150px] items-end gap-2">
          {f.series.map((m, i) => {
            const got = m.got > 0 ? Math.max(2, (m.got / largest) * 150) : 0;
            const exp = m.expected > 0 ? (m.expected / largest) * 150 : 0;
            return (
              <div key={i} title={series_tooltip(m)} className="flex h-full flex-1 flex-col justify-end">
                {exp > 0 && <div className="rounded-t-sm bg-accent opacity-30" style={{ height: exp }} />}
                {got > 0 && <div className={`bg-accent ${exp > 0 ? "" : "rounded-t-sm"} ${m.current ? "outline-2 outline-offset-1 outline-accent-strong" : ""}`} style={{ height: got }} />}
              </div>
            );
          })}
        </div>
        <div className="mt-2 flex gap-2">
          {f.series.map((m, i) => (
            <span key={i} className={`flex-1 text-center font-mono text-[11px] ${m.current ? "text-fg" : "text-faint"}`}>
              {m.name}
            </span>
          ))}
        </div>
        <p className="mt-3 text-[13.5px] text-muted">
          12 meses: <strong className="text-fg">{money_text(f.total12)}</strong> recebidos · média de {money_text(Math.round(f.total12 / 12))} por mês
        </p>
      </Block>

      <div className="grid gap-5 lg:grid-cols-2">
        <Block
          label="Receita por cliente"
          heading="Por cliente · 12 meses"
          side={
            f.clients.length > 0 && (
              <button type="button" className="text-[13px] text-link hover:underline" onClick={onClients}>
                Ver todos
              </button>
            )
          }
        >
          {bars.length === 0 ? (
            <p className="text-[14px] text-muted">Nenhuma receita recebida nos últimos 12 meses.</p>
          ) : (
            <ul className="flex flex-col gap-3">
              {bars.map((b) => (
                <li key={b.name} className={b.others ? "text-muted" : ""}>
                  <div className="flex justify-between gap-3 text-[13.5px]">
                    <span className="min-w-0 truncate" title={b.name}>
                      {b.name}
                    </span>
                    <span className="shrink-0 tabular-nums">
                      {money_whole_text(b.revenue)} · {pct_text(b.share)}
                    </span>
                  </div>
                  <div className="mt-1 h-1.5 rounded-full bg-raised">
                    <div className={`h-full rounded-full ${b.others ? "bg-line-strong" : "bg-accent"}`} style={{ width: `${b.width * 100}%` }} />
                  </div>
                </li>
              ))}
            </ul>
          )}
          {warning && <p className={`mt-4 text-[13px] ${AMBER}`}>{warning}</p>}
        </Block>

        <Block label="Funil" heading="Funil · últimos 90 dias" side={lost && <span className="text-[12.5px] text-muted">{lost}</span>}>
          {f.entered === 0 ? (
            <p className="text-[14px] text-muted">Nenhuma oportunidade entrou no CRM nos últimos 90 dias.</p>
          ) : (
            <>
              <ol className="flex items-end gap-2">
                {f.funnel.map((s, i) => {
                  const last = i === f.funnel.length - 1;
                  return (
                    <li key={s.name} className="flex min-w-0 flex-1 flex-col items-center gap-1.5">
                      <div
                        className={`flex w-full items-center justify-center rounded-md font-serif text-[16px] tabular-nums ${last ? "bg-accent text-on-accent" : "bg-accent-soft text-fg"}`}
                        style={{ height: funnel_block_height(s.count, first) }}
                      >
                        {s.count}
                      </div>
                      <span className={`text-center text-[11.5px] leading-tight ${last ? "text-ok" : "text-muted"}`}>
                        {s.name}
                        {s.rate !== null && ` · ${pct_text(s.rate)}`}
                      </span>
                    </li>
                  );
                })}
              </ol>
              {f.leak && (
                <p className="mt-4 text-[13.5px]">
                  O maior vazamento está entre{" "}
                  <strong>
                    {f.leak.from} e {f.leak.to}
                  </strong>
                  : {f.leak.stopped} de {f.leak.of} pararam ali.
                </p>
              )}
              <p className="mt-2 text-[12.5px] text-faint">Conta onde cada oportunidade está hoje; as perdidas entram só em "Entraram".</p>
            </>
          )}
        </Block>
      </div>

      <Block label="Para cobrar" heading="Para cobrar">
        {f.overdue.length === 0 ? (
          <p className="text-[14px] text-muted">Nenhuma parcela atrasada.</p>
        ) : (
          <>
            <ul className="flex flex-col divide-y divide-line">
              {f.overdue.slice(0, 5).map((t, i) => (
                <li key={i} className="flex items-center justify-between gap-3 py-2">
                  <div className="min-w-0">
                    <p className="truncate text-[14px]">{t.description || "Sem descrição"}</p>
                    <p className="text-[12.5px] text-error">{overdue_line(t, f.today, days_between)}</p>
                  </div>
                  <span className="shrink-0 tabular-nums">{money_text(t.amount)}</span>
                </li>
              ))}
            </ul>
            {f.overdue.length > 5 && <p className="mt-2 text-[13px] text-muted">e mais {f.overdue.length - 5}</p>}
            <div className="mt-3">
              <Button onClick={() => navigate("/financas")}>Ver em Finanças</Button>
            </div>
          </>
        )}
      </Block>
    </div>
  );
}

const SORTS: { id: ClientSort; label: string }[] = [
  { id: "revenue", label: "receita" },
  { id: "perHour", label: "menor R$ por hora" },
  { id: "overdue", label: "atraso" },
];

function ClientView({ f }: { f: BusinessFigures }) {
  const [sort, setSort] = useState<ClientSort>("revenue");
  const rows = clients_sorted(f.clients, sort);
  const foot = client_footer(f);
  const word = period_word(f);
  const num = "px-3 py-2 text-right font-mono tabular-nums";
  const head = "px-3 py-2 text-right font-medium";
  return (
    <div className="flex flex-col gap-5">
      <Cards cards={client_cards(f)} min={200} />
      <div className="flex flex-wrap items-center gap-2 text-[13.5px]">
        <span className="text-muted">Ordenar por</span>
        {SORTS.map((s) => (
          <button
            key={s.id}
            type="button"
            aria-pressed={sort === s.id}
            onClick={() => setSort(s.id)}
            className={`h-8 rounded-full border px-3 ${sort === s.id ? "border-accent bg-accent-soft font-medium text-link" : "border-line-strong text-muted hover:text-fg"}`}
          >
            {s.label}
          </button>
        ))}
      </div>
      <div className="overflow-x-auto rounded-[12px] border border-line bg-card">
        <table className="w-full min-w-[820px] text-[13.5px]">
          <thead className="text-[12px] text-muted">
            <tr className="border-b border-line">
              <th className="px-3 py-2 text-left font-medium">Cliente</th>
              <th className={head}>Receita 12 m</th>
              <th className={head}>% do total</th>
              <th className={head}>Ticket médio</th>
              <th className={head}>Último pagamento</th>
              <th className={head}>Horas {word}</th>
              <th className={head}>R$ por hora</th>
              <th className={head}>Em atraso</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={8} className="px-3 py-6 text-center text-muted">
                  Nenhum cliente com receita nos últimos 12 meses.
                </td>
              </tr>
            ) : (
              rows.map((c) => {
                const cell = client_cells(c, f.today, days_between);
                return (
                  <tr key={c.name} className="border-b border-line last:border-0">
                    <td className="px-3 py-2">
                      <span className="block max-w-[260px] truncate" title={c.name}>
                        {cell.name}
                      </span>
                    </td>
                    <td className={num}>{cell.revenue}</td>
                    <td className={num}>{cell.share}</td>
                    <td className={num}>{cell.ticket}</td>
                    <td className={`${num} ${cell.lastStale ? AMBER : ""}`}>{cell.last}</td>
                    <td className={num}>{cell.hours}</td>
                    <td className={num}>{cell.perHour}</td>
                    <td className={`${num} ${c.overdue === 0 ? "text-faint" : "text-error"}`}>{cell.overdue}</td>
                  </tr>
                );
              })
            )}
          </tbody>
          {rows.length > 0 && (
            <tfoot>
              <tr className="border-t border-line-strong">
                <td className="px-3 py-2 font-medium">Total</td>
                <td className={`${num} font-semibold`}>{foot.total}</td>
                <td className={num}>100%</td>
                <td className={num}>{foot.ticket}</td>
                <td className={num} />
                <td className={num}>{foot.hours}</td>
                <td className={num}>{foot.perHour}</td>
                <td className={`${num} font-semibold ${f.overdueTotal > 0 ? "text-error" : ""}`}>{foot.overdue}</td>
              </tr>
            </tfoot>
          )}
        </table>
      </div>
      <p className="text-[12.5px] text-faint">
        R$ por hora = o que o cliente pagou {word} dividido pelas horas registradas para ele em Horas. "—" quando falta um dos dois. O cliente é o nome na descrição da receita em
        Finanças.
      </p>
    </div>
  );
}

function SummaryDialog({ text, onClose }: { text: string; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1600);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = async () => {
    try {
      await clipboard_write(text);
      setCopied(true);
    } catch {
      // A failed copy changes nothing on screen.
    }
  };
  return (
    <Modal label="Resumo do período" onClose={onClose} onBackdrop={onClose} className="fixed inset-0 z-50 flex items-center justify-center bg-[#080E22]/40 p-4">
      <div className="anim-rise flex max-h-[88vh] w-full max-w-[620px] flex-col rounded-xl border border-line-strong bg-card shadow-xl">
        <div className="flex items-center justify-between gap-3 border-b border-line px-6 py-4" data-dialog-head="">
          <h2 className="font-serif text-[20px]">Resumo do período</h2>
          <button type="button" onClick={onClose} aria-label="Fechar" title="Fechar" className={icon_button}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="flex-1 overflow-y-auto px-6 py-5">
          <p className="text-[13px] text-muted">Montado só a partir dos números, sem IA. Cole onde quiser: e-mail, WhatsApp, uma nota no Conhecimento.</p>
          <p data-summary className="mt-4 rounded-md border border-line bg-panel p-4 font-sans text-[14px] leading-relaxed whitespace-pre-wrap select-text">
            {text}
          </p>
        </div>
        <div className="flex justify-end gap-2 border-t border-line px-6 py-4">
          <Button variant="ghost" onClick={onClose}>
            Fechar
          </Button>
          <Button variant="primary" icon={copied ? Check : Copy} onClick={() => void copy()}>
            {copied ? "Copiado" : "Copiar como texto"}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
