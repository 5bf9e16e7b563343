import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { STORAGE_KEYS, scope_read, scope_write, storage_read_choice, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { HowItWorks } from "../kit/HowItWorks";
import { button_by_label, focus_later, focused_label } from "../kit/focus";
import { DismissibleNotice } from "../kit/Notice";
import { PillTabs } from "../kit/Tabs";
import { ScopeTabs } from "../kit/ScopeTabs";
import { day_short, month_label, month_range } from "../kit/days";
import { money_text, today_text } from "../kit/format";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { charge_items, doc_brand_get } from "./api";
import { CHARGES_GUIDE } from "./guide";
import { ChargePanel, type Run } from "./ChargePanel";
import {
  type Brand,
  type ChargeItem,
  type Groups,
  type View,
  WEEK_HEADS,
  amount_short,
  before_band,
  calendar_days,
  calendar_weeks,
  charges_line,
  compact_when,
  count_text,
  day_distance,
  day_tone,
  item_title,
  later_text,
  month_shift,
  month_totals,
  origin_line,
  queue_cards,
  queue_groups,
  queue_period,
  totals_text,
} from "./charges";

const VIEWS: { id: View; label: string }[] = [
  { id: "fila", label: "Fila" },
  { id: "calendario", label: "Calendário" },
];

interface Loaded {
  period: ChargeItem[];
  month: ChargeItem[];
  brand: Brand | null;
}

/** `/cobranca`: one scope's receivables as a queue or a month calendar, and the charge panel. */
export function ChargesScreen() {
  const scopes = useScopeOptions();
  const [scope, setScope] = useState(() => scope_read("charges"));
  const [view, setView] = useState<View>(() => storage_read_choice(STORAGE_KEYS.chargesView.key, ["fila", "calendario"], "fila"));
  const [month, setMonth] = useState(() => {
    const now = new Date();
    return { year: now.getFullYear(), month: now.getMonth() };
  });
  const [data, setData] = useState<Loaded>({ period: [], month: [], brand: null });
  const [selected, setSelected] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const aside = useRef<HTMLElement>(null);
  const [laterOpen, setLaterOpen] = useState(false);

  const today = today_text();
  const period = queue_period(today);
  const range = month_range(month.year, month.month);

  // Only the newest load may land; the lists keep their content when a load fails.
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++latest.current;
    const p = queue_period(today_text());
    const r = month_range(month.year, month.month);
    try {
      const [period_list, month_list, brand] = await Promise.all([
        charge_items(scope, p.from, p.to),
        charge_items(scope, r.from, r.to),
        doc_brand_get(scope),
      ]);
      if (mine === latest.current) setData({ period: period_list, month: month_list, brand });
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope, month]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const change_scope = (id: string) => {
    scope_write("charges", id);
    setScope(id);
    setSelected(null);
    setError(null);
    setNotice(null);
  };
  useScopeFollow(change_scope);
  const change_view = (v: View) => {
    storage_write(STORAGE_KEYS.chargesView.key, v);
    setView(v);
  };
  const select = (txId: number) => {
    setSelected(txId);
    setError(null);
    setNotice(null);
    // Below the queue (a narrow content box) the panel would open out of sight.
    requestAnimationFrame(() => aside.current?.scrollIntoView?.({ block: "nearest" }));
  };

  const run: Run = useCallback(
    async (work) => {
      // The panel is drawn anew after each action; the button pressed keeps the focus.
      const pressed = focused_label();
      setBusy(true);
      setError(null);
      setNotice(null);
      try {
        const text = await work();
        await reload();
        if (text) setNotice(text);
      } catch (e) {
        setError(error_text(e));
      } finally {
        setBusy(false);
        focus_later(() => button_by_label(aside.current, pressed));
      }
    },
    [reload],
  );
  const panel_error = useCallback((m: string) => setError(m), []);

  const item = useMemo(
    () => (selected === null ? null : (data.period.find((i) => i.txId === selected) ?? data.month.find((i) => i.txId === selected) ?? null)),
    [selected, data],
  );
  const groups = useMemo(() => queue_groups(data.period, today), [data.period, today]);

  return (
    <div>
      <ModuleHeader
        module={module_for_location("/cobranca")}
        title={
          <>
            <span className="mr-3 align-middle font-mono text-[15px] tracking-[0.18em] text-muted">DINHEIRO /</span>
            Cobrança
          </>
        }
      />
      <div className="@container mx-auto flex max-w-[1280px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={change_scope} />
          <PillTabs label="Visão" options={VIEWS} value={view} onChange={change_view} />
        </div>
        <HowItWorks id="cobranca" title="Cobrança sem esquecer" guide={CHARGES_GUIDE} />
        {item === null && <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />}
        {/* The panel sits beside the queue only where both have room: the content box's width counts, not the window's. */}
        <div className="grid grid-cols-1 items-start gap-5 @4xl:grid-cols-[minmax(0,1fr)_400px]">
          <div className="flex min-w-0 flex-col gap-5">
            {view === "fila" ? (
              <Queue
                groups={groups}
                empty={data.period.length === 0}
                today={today}
                periodEnd={period.to}
                laterOpen={laterOpen}
                onLater={() => setLaterOpen((o) => !o)}
                onSelect={select}
                selected={selected}
              />
            ) : (
              <Calendar
                list={data.month}
                period={data.period}
                from={range.from}
                to={range.to}
                today={today}
                onShift={(n) => setMonth((m) => month_shift(m, n))}
                onSelect={select}
              />
            )}
          </div>
          <aside ref={aside} aria-label="Cobrar a parcela" className="rounded-[14px] border border-line bg-card p-5 @4xl:sticky @4xl:top-4">
            {item === null ? (
              <p className="text-[14px] text-muted">Escolha uma parcela para ver a mensagem pronta, cobrar e dar baixa.</p>
            ) : (
              <ChargePanel
                key={`${item.txId}|${item.paidAt ?? ""}|${item.charges}`}
                item={item}
                brand={data.brand}
                today={today}
                busy={busy}
                error={error}
                notice={notice}
                run={run}
                onError={panel_error}
              />
            )}
          </aside>
        </div>
      </div>
    </div>
  );
}

const CARD_TONE = { error: "text-error", warn: "text-amber-fg", ok: "text-ok", muted: "" } as const;

function Queue({
  groups,
  empty,
  today,
  periodEnd,
  laterOpen,
  onLater,
  onSelect,
  selected,
}: {
  groups: Groups;
  empty: boolean;
  today: string;
  periodEnd: string;
  laterOpen: boolean;
  onLater: () => void;
  onSelect: (txId: number) => void;
  selected: number | null;
}) {
  return (
    <>
      <div className="grid grid-cols-1 gap-3 @xl:grid-cols-3">
        {queue_cards(groups, today).map((c) => (
          <div key={c.title} className="flex flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5">
            <span className="text-[13px] font-medium text-muted">{c.title}</span>
            <span className={`font-serif text-[26px] leading-tight ${CARD_TONE[c.tone]}`}>{c.value}</span>
            <span className="text-[13px] text-faint">{c.hint}</span>
          </div>
        ))}
      </div>
      {empty && (
        <p className="rounded-[14px] border border-dashed border-line-strong px-6 py-10 text-center text-[14px] text-muted">
          Nenhuma parcela a receber neste espaço. Elas aparecem aqui quando você lança um "a receber" em Finanças ou quando uma proposta com parcelas é aceita.
        </p>
      )}
      {groups.overdue.length > 0 && (
        <section aria-label="Atrasadas" className="flex flex-col gap-2">
          <GroupHead text={`Atrasadas · ${groups.overdue.length}`} />
          {groups.overdue.map((i) => {
            const line = charges_line(i);
            const late = day_distance(i.due, today);
            return (
              <button
                key={`${i.txId}-${i.installmentId ?? 0}`}
                type="button"
                onClick={() => onSelect(i.txId)}
                aria-pressed={selected === i.txId}
                className={`flex items-center gap-4 rounded-[14px] border bg-card px-5 py-4 text-left transition-colors hover:bg-hover ${
                  selected === i.txId ? "border-accent" : "border-line"
                }`}
              >
                <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                  <span className="truncate text-[15px] font-medium" title={item_title(i)}>
                    {item_title(i)}
                  </span>
                  <span className="truncate text-[13px] text-muted" title={`${origin_line(i)} · venceu ${day_short(i.due)}`}>
                    {origin_line(i)} · venceu {day_short(i.due)}
                  </span>
                  <span className={`truncate text-[12.5px] ${line ? "text-faint" : "text-error"}`} title={line ?? undefined}>
                    {line ?? "Ainda sem nenhuma cobrança"}
                  </span>
                </span>
                <span className="flex shrink-0 flex-col items-end gap-1">
                  <span className="font-mono text-[14.5px]">{money_text(i.amount)}</span>
                  <span className="rounded-full bg-error/15 px-2 py-0.5 text-[12px] font-medium text-error">{count_text(late, "dia", "dias")}</span>
                </span>
              </button>
            );
          })}
        </section>
      )}
      {groups.week.length > 0 && (
        <section aria-label="Vencem nos próximos 7 dias" className="flex flex-col gap-2">
          <GroupHead text={`Vencem nos próximos 7 dias · ${groups.week.length}`} />
          <Compact items={groups.week} today={today} onSelect={onSelect} selected={selected} />
        </section>
      )}
      {groups.later.length > 0 && (
        <section aria-label="Depois" className="flex flex-col gap-2">
          <button type="button" onClick={onLater} aria-expanded={laterOpen} className="self-start text-[13.5px] text-link hover:underline">
            {later_text(groups.later, periodEnd, laterOpen)}
          </button>
          {laterOpen && <Compact items={groups.later} today={today} onSelect={onSelect} selected={selected} />}
        </section>
      )}
      {groups.paid.length > 0 && (
        <section aria-label="Recebidas este mês" className="flex flex-col gap-2">
          <GroupHead text={`Recebidas este mês · ${groups.paid.length}`} />
          <Compact items={groups.paid} today={today} onSelect={onSelect} selected={selected} />
        </section>
      )}
    </>
  );
}

function GroupHead({ text }: { text: string }) {
  return <h3 className="mt-1 font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{text}</h3>;
}

function Compact({ items, today, onSelect, selected }: { items: ChargeItem[]; today: string; onSelect: (txId: number) => void; selected: number | null }) {
  return (
    <ul className="flex flex-col divide-y divide-line rounded-[14px] border border-line bg-card">
      {items.map((i) => (
        <li key={`${i.txId}-${i.installmentId ?? 0}`}>
          <button
            type="button"
            onClick={() => onSelect(i.txId)}
            aria-pressed={selected === i.txId}
            className={`flex w-full items-center gap-3 px-5 py-3 text-left text-[14px] hover:bg-hover ${selected === i.txId ? "bg-accent-soft" : ""}`}
          >
            <span className="min-w-0 flex-1 truncate" title={`${item_title(i)} · ${origin_line(i)}`}>
              <b className="font-semibold">{item_title(i)}</b>
              <span className="text-muted"> · {origin_line(i)}</span>
            </span>
            <span className={`shrink-0 text-[13px] ${i.paidAt !== null ? "text-ok" : "text-faint"}`}>{compact_when(i, today)}</span>
            <span className="w-28 shrink-0 text-right font-mono text-[14px]">{money_text(i.amount)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

const DAY_TONE = {
  paid: "bg-ok-bg text-ok",
  late: "bg-error/15 text-error",
  open: "bg-accent-soft text-link",
} as const;

function Calendar({
  list,
  period,
  from,
  to,
  today,
  onShift,
  onSelect,
}: {
  list: ChargeItem[];
  period: ChargeItem[];
  from: string;
  to: string;
  today: string;
  onShift: (n: number) => void;
  onSelect: (txId: number) => void;
}) {
  const weeks = calendar_weeks(Number(from.slice(0, 4)), Number(from.slice(5, 7)) - 1);
  const days = calendar_days(list, from, to);
  const band = before_band(period, from);
  return (
    <section aria-label="Calendário" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-2">
        <Button icon={ChevronLeft} ariaLabel="Mês anterior" title="Mês anterior" onClick={() => onShift(-1)} />
        <h2 className="font-serif text-[24px] first-letter:uppercase">{month_label(from)}</h2>
        <Button icon={ChevronRight} ariaLabel="Próximo mês" title="Próximo mês" onClick={() => onShift(1)} />
        <span className="ml-auto text-[13.5px] text-muted">{totals_text(month_totals(list, from, to, today))}</span>
      </div>
      {band && (
        <div className="flex items-center gap-3 rounded-lg border border-amber-line bg-amber-bg px-4 py-3 text-[13.5px] text-amber-fg">
          <span className="min-w-0 flex-1">{band.text}</span>
          <Button onClick={() => onSelect(band.first.txId)}>Cobrar</Button>
        </div>
      )}
      <div className="overflow-hidden rounded-[14px] border border-line bg-card">
        <div className="grid grid-cols-7 border-b border-line">
          {WEEK_HEADS.map((h) => (
            <div key={h} className="px-2 py-2 text-center font-mono text-[11px] tracking-[0.14em] text-muted">
              {h}
            </div>
          ))}
        </div>
        {weeks.map((week) => (
          <div key={week.find((d) => d !== null) ?? ""} className="grid grid-cols-7 border-b border-line last:border-b-0">
            {week.map((d, k) => (
              <div
                key={d ?? `x${k}`}
                data-day={d ?? undefined}
                className={`min-h-[92px] min-w-0 border-r border-line p-1.5 last:border-r-0 ${d === null ? "bg-raised/50" : ""} ${
                  d === today ? "outline-2 -outline-offset-2 outline-accent" : ""
                }`}
              >
                {d !== null && (
                  <>
                    <div className={`mb-1 text-right font-mono text-[11.5px] ${d === today ? "text-link" : "text-faint"}`}>{Number(d.slice(8, 10))}</div>
                    <div className="flex flex-col gap-1">
                      {(days.get(d) ?? []).map((i) => (
                        <button
                          key={`${i.txId}-${i.installmentId ?? 0}`}
                          type="button"
                          title={`${item_title(i)} · ${money_text(i.amount)}`}
                          onClick={() => onSelect(i.txId)}
                          className={`rounded px-1.5 py-0.5 text-left text-[11.5px] leading-tight break-words ${DAY_TONE[day_tone(i, today)]}`}
                        >
                          {item_title(i)} {amount_short(i.amount)}
                          {i.paidAt !== null ? " · pago" : ""}
                        </button>
                      ))}
                    </div>
                  </>
                )}
              </div>
            ))}
          </div>
        ))}
      </div>
      <div className="flex flex-wrap gap-4 text-[12.5px] text-muted">
        <Legend tone="late" text="atrasada" />
        <Legend tone="open" text="a receber" />
        <Legend tone="paid" text="paga (no dia em que entrou)" />
      </div>
    </section>
  );
}

function Legend({ tone, text }: { tone: keyof typeof DAY_TONE; text: string }) {
  return (
    <span className="inline-flex items-center gap-1.5">
      <span className={`inline-block size-3 rounded-sm ${DAY_TONE[tone]}`} />
      {text}
    </span>
  );
}
