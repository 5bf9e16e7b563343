import { ChevronLeft, ChevronRight, Coins } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { page_event_listen } from "../events/page_events";
import { STORAGE_KEYS, scope_read, scope_write, storage_read_choice, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { HowItWorks } from "../kit/HowItWorks";
import { DismissibleNotice } from "../kit/Notice";
import { PillTabs } from "../kit/Tabs";
import { ScopeTabs } from "../kit/ScopeTabs";
import { day_add, day_short, day_today } from "../kit/days";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { useScopeOptions } from "../store/page_store";
import { useScopeFollow } from "../store/scope_choice";
import { crm_companies, hours_delete, hours_list, hours_rates, hours_unbilled, projects_list } from "./api";
import { BillingPanel } from "./BillingPanel";
import { DayView } from "./DayView";
import { EntryDialog } from "./EntryDialog";
import { day_title, entry_template, monday_of, week_days } from "./hours";
import { RatesDialog } from "./RatesDialog";
import { useRunningTimer } from "./running_timer";
import { TimerBar } from "./TimerBar";
import type { Entry, HoursData, Named } from "./types";
import { WeekView } from "./WeekView";

export const HOURS_GUIDE = {
  how: [
    "Escreva o que está fazendo, escolha o cliente (do CRM) e, se quiser, o projeto e a tarefa. Aperte o play. Iniciar outro cronômetro para o que estava rodando.",
    'Esqueceu de ligar? Use "Lançar horas à mão" ou preencha a aba Semana como uma planilha.',
    'Defina o valor por hora de cada cliente em "Valores por hora". Um projeto pode ter valor próprio. Horas não cobráveis contam no tempo, mas não no valor.',
    'Em "Faturar horas", marque as horas e mande para um recibo novo (horas já pagas: emitido, o valor entra em Finanças como recebido), para uma proposta nova (horas a cobrar: aceita, o valor fica a receber) ou para uma proposta em rascunho. Elas ficam ligadas ao documento.',
  ],
  why: "Hora que não é anotada não é cobrada. Aqui o tempo nasce junto com a tarefa e o cliente, e vira item de recibo ou proposta sem digitar de novo.",
  when: "Sempre que o seu trabalho é cobrado por hora, ou quando você quer saber quanto tempo cada cliente realmente consome.",
};

export type HoursTab = "dia" | "semana";
const TABS: { id: HoursTab; label: string }[] = [
  { id: "dia", label: "Dia" },
  { id: "semana", label: "Semana" },
];

const EMPTY: HoursData = { week: [], unbilled: [], companies: [], projects: [], rates: { companies: [], projects: [] } };

/** `/horas`: one scope's time, a day or a week at a time, with the timer and the billing. */
export function HorasScreen() {
  const scopes = useScopeOptions();
  const [scope, setScopeState] = useState(() => scope_read("hours"));
  const [tab, setTabState] = useState<HoursTab>(() => storage_read_choice(STORAGE_KEYS.hoursTab.key, STORAGE_KEYS.hoursTab.values, "dia"));
  const [day, setDay] = useState(() => day_today());
  const [data, setData] = useState<HoursData | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Entry | null>(null);
  const [billing, setBilling] = useState<{ preselected: number[] | null } | null>(null);
  const [rates, setRates] = useState(false);
  const running = useRunningTimer();
  const today = day_today();
  const monday = monday_of(day);
  const scope_name = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";

  const setScope = (s: string) => {
    scope_write("hours", s);
    setScopeState(s);
  };
  useScopeFollow(setScope);
  const setTab = (t: HoursTab) => {
    storage_write(STORAGE_KEYS.hoursTab.key, t);
    setTabState(t);
  };

  // Only the newest load lands: quick week changes may answer out of order.
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++latest.current;
    const sunday = day_add(monday, 6);
    try {
      const [week, unbilled, companies, projects, rate_lists] = await Promise.all([
        hours_list(scope, monday, sunday),
        hours_unbilled(scope),
        crm_companies(scope).catch(() => [] as Named[]),
        projects_list(),
        hours_rates(scope),
      ]);
      if (mine !== latest.current) return;
      setData({ week, unbilled, companies, projects: projects.filter((p) => p.scope === scope && !p.archived), rates: rate_lists });
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope, monday]);

  useEffect(() => {
    void reload();
  }, [reload]);
  useEffect(() => page_event_listen("quorvelle:timer-changed", () => void reload()), [reload]);

  /** Clears the message, runs the action and reloads; a failure shows instead. */
  const act = useCallback(
    async (action: () => Promise<unknown>) => {
      setError(null);
      try {
        await action();
      } catch (e) {
        setError(error_text(e));
      }
      await reload();
    },
    [reload],
  );

  const shown = data ?? EMPTY;
  const days = useMemo(() => week_days(monday), [monday]);
  const step = tab === "dia" ? 1 : 7;
  const label = tab === "dia" ? day_title(day) : `${day_short(days[0])} – ${day_short(days[6])}`;

  return (
    <div>
      <ModuleHeader module={module_for_location("/horas")} kicker="TRABALHO /" title="Horas" />
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <div className="flex flex-wrap items-center gap-3">
            <ScopeTabs scopes={scopes} value={scope} onChange={setScope} />
            <PillTabs label="Vista" options={TABS} value={tab} onChange={setTab} />
          </div>
          <Button icon={Coins} onClick={() => setRates(true)}>
            Valores por hora
          </Button>
        </div>
        <HowItWorks id="horas" title="Horas e faturamento" guide={HOURS_GUIDE} />
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <TimerBar key={scope} scope={scope} today={today} running={running} companies={shown.companies} projects={shown.projects} onError={setError} />
        <nav aria-label="Período" className="flex flex-wrap items-center gap-2">
          <h2 className="mr-auto font-serif text-[24px] first-letter:uppercase">{label}</h2>
          <Button
            icon={ChevronLeft}
            ariaLabel={tab === "dia" ? "Dia anterior" : "Semana anterior"}
            title={tab === "dia" ? "Dia anterior" : "Semana anterior"}
            onClick={() => setDay(day_add(day, -step))}
          />
          {day !== today && <Button onClick={() => setDay(today)}>Hoje</Button>}
          <Button
            icon={ChevronRight}
            ariaLabel={tab === "dia" ? "Próximo dia" : "Próxima semana"}
            title={tab === "dia" ? "Próximo dia" : "Próxima semana"}
            onClick={() => setDay(day_add(day, step))}
          />
        </nav>
        {data === null ? (
          <p className="text-[14px] text-muted">Carregando…</p>
        ) : tab === "dia" ? (
          <DayView
            day={day}
            data={shown}
            running={running}
            onEdit={setEditing}
            onDelete={(id) => void act(() => hours_delete(id))}
            onNew={() => setEditing(entry_template(scope, day))}
            onBill={() => setBilling({ preselected: null })}
          />
        ) : (
          <WeekView
            key={`${scope}|${monday}`}
            scope={scope}
            monday={monday}
            data={shown}
            running={running}
            onError={setError}
            act={act}
            onBill={(ids) => setBilling({ preselected: ids })}
          />
        )}
      </div>
      {editing && (
        <EntryDialog
          key={editing.id ?? "new"}
          initial={editing}
          companies={shown.companies}
          projects={shown.projects}
          onClose={() => setEditing(null)}
        />
      )}
      {billing && (
        <BillingPanel
          scope={scope}
          unbilled={shown.unbilled}
          preselected={billing.preselected}
          companies={shown.companies}
          today={today}
          onClose={() => setBilling(null)}
          onDone={() => {
            setBilling(null);
            void reload();
          }}
        />
      )}
      {rates && (
        <RatesDialog
          scopeName={scope_name}
          lists={shown.rates}
          onClose={() => {
            setRates(false);
            void reload();
          }}
        />
      )}
    </div>
  );
}
