import { ChevronLeft, ChevronRight, Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { scope_read, scope_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { HowItWorks } from "../../kit/HowItWorks";
import { DismissibleNotice } from "../../kit/Notice";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { PillTabs } from "../../kit/Tabs";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import { crm_opportunities, mkt_data } from "./api";
import { type Act, CampaignDialog, SpendDialog, TouchDialog } from "./Dialogs";
import { type Model, campaignFigures } from "./figures";
import { LAST_90_LABEL, campaign_new, capitalised, last_90_period, month_of, month_period, month_step, period_label } from "./format";
import { JourneyView } from "./JourneyView";
import { LinksView } from "./LinksView";
import { PanelView } from "./Panel";
import { type Campaign, MKT_EMPTY, type MktData, type MktOpportunity } from "./records";

export const MKT_GUIDE = {
  how: [
    "Crie uma campanha para cada coisa em que você investe ou quer acompanhar (anúncio, post impulsionado, indicação, orgânico).",
    "Lance o gasto de cada campanha. Se quiser, ele entra junto em Finanças como despesa de Marketing.",
    "Na aba Links, monte o link com UTM uma vez e use na bio, no anúncio ou no e-mail.",
    "Quando um lead chegar, diga de onde ele veio na aba Jornada: escolha o canal ou cole o link que ele usou.",
    "Clientes e receita vêm dos ganhos no CRM. O painel calcula custo por lead, custo por cliente e retorno.",
  ],
  why: "O Quorvelle não instala nada no seu site nem rastreia cliques. A origem de cada lead é o que você registrou, e o que não tem origem aparece como desconhecido, sem chute.",
  when: "Para saber, no fim do mês, quanto custou cada cliente e em que canal vale a pena colocar mais dinheiro.",
};

export type MktView = "painel" | "links" | "jornada";
const VIEWS: ReadonlyArray<{ id: MktView; label: string }> = [
  { id: "painel", label: "Painel" },
  { id: "links", label: "Links" },
  { id: "jornada", label: "Jornada" },
];
const MODELS: ReadonlyArray<{ id: Model; label: string }> = [
  { id: "first", label: "Primeiro contato" },
  { id: "last", label: "Último antes de fechar" },
];

const TITLES: Record<MktView, [string, string]> = {
  painel: ["Quanto custou ", "cada cliente"],
  links: ["Cada link diz ", "de onde veio"],
  jornada: ["De onde vieram ", "os clientes"],
};

type OpenDialog = { kind: "campaign"; campaign: Campaign } | { kind: "spend" } | { kind: "touch"; companyId: number | null } | null;

const pill = (pressed: boolean) =>
  `h-8 rounded-md px-3 text-[13.5px] font-medium ${pressed ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`;

/** `/campanhas`: what each campaign of one scope cost and brought in one period. */
export function CampanhasScreen() {
  const scopes = useScopeOptions();
  // A stored scope that is no longer offered still loads; it just selects no tab.
  const [scope, setScope] = useState(() => scope_read("mkt"));
  const scope_name = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";
  const [view, setView] = useState<MktView>("painel");
  const [model, setModel] = useState<Model>("first");
  const [month, setMonth] = useState(() => month_of(new Date()));
  const [last90, setLast90] = useState(false);
  const [data, setData] = useState<MktData>(MKT_EMPTY);
  const [opps, setOpps] = useState<MktOpportunity[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<OpenDialog>(null);

  const latest = useRef(0);
  const loadMarketing = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const [d, o] = await Promise.all([mkt_data(scope), crm_opportunities(scope)]);
      if (mine !== latest.current) return;
      setData(d);
      setOpps(o);
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope]);
  useEffect(() => {
    void loadMarketing();
  }, [loadMarketing]);

  const act: Act = useCallback(
    async (run) => {
      try {
        await run();
      } catch (e) {
        setError(error_text(e));
        return false;
      }
      await loadMarketing();
      return true;
    },
    [loadMarketing],
  );

  const period = useMemo(() => (last90 ? last_90_period(new Date()) : month_period(month)), [last90, month]);
  const figures = useMemo(() => campaignFigures(data, opps, period, model), [data, opps, period, model]);

  const choose_scope = (id: string) => {
    setScope(id);
    scope_write("mkt", id);
  };
  useScopeFollow(choose_scope);
  const step = (n: number) => {
    setLast90(false);
    setMonth((m) => month_step(m, n));
  };
  const new_campaign = () => setDialog({ kind: "campaign", campaign: campaign_new(scope) });
  const close = () => setDialog(null);
  const [plain, emphasised] = TITLES[view];
  const kicker = `Marketing · ${scope_name}${view === "links" ? "" : ` · ${period_label(month, last90)}`}`;

  return (
    <div>
      <ModuleHeader
        module={module_for_location("/campanhas")}
        kicker={kicker}
        title={
          <>
            {plain}
            <em>{emphasised}</em>
          </>
        }
      />
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <div className="flex flex-wrap items-center gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
          <span className="flex-1" />
          <PillTabs label="Visão" options={VIEWS} value={view} onChange={setView} />
          <Button icon={Plus} onClick={new_campaign}>
            Nova campanha
          </Button>
          <Button variant="primary" onClick={() => setDialog({ kind: "spend" })}>
            Lançar gasto
          </Button>
        </div>
        <HowItWorks id="mkt" title="Campanhas" guide={MKT_GUIDE} />
        {view !== "links" && (
          <div className="flex flex-wrap items-center gap-2" data-mkt-period="">
            <div className="flex items-center gap-1 rounded-lg border border-line bg-raised p-1">
              <button type="button" className={pill(false)} aria-label="Mês anterior" title="Mês anterior" onClick={() => step(-1)}>
                <ChevronLeft size={16} aria-hidden />
              </button>
              <button
                type="button"
                className={pill(!last90)}
                aria-pressed={!last90}
                onClick={() => {
                  setLast90(false);
                  setMonth(month_of(new Date()));
                }}
              >
                {capitalised(period_label(month, false))}
              </button>
              <button type="button" className={pill(false)} aria-label="Próximo mês" title="Próximo mês" onClick={() => step(1)}>
                <ChevronRight size={16} aria-hidden />
              </button>
              <button type="button" className={pill(last90)} aria-pressed={last90} onClick={() => setLast90(true)}>
                {LAST_90_LABEL}
              </button>
            </div>
            <span className="flex-1" />
            <span className="text-[13px] text-muted">Cliente conta pelo</span>
            <PillTabs label="Modelo de atribuição" options={MODELS} value={model} onChange={setModel} />
          </div>
        )}
        {view === "painel" && (
          <PanelView
            data={data}
            figures={figures}
            model={model}
            onNew={new_campaign}
            onOpen={(campaign) => setDialog({ kind: "campaign", campaign })}
            onJourney={() => setView("jornada")}
          />
        )}
        {view === "links" && (
          <LinksView key={scope} scope={scope} data={data} opps={opps} act={act} reload={loadMarketing} onError={setError} onNew={new_campaign} />
        )}
        {view === "jornada" && (
          <JourneyView data={data} opps={opps} period={period} model={model} onTouch={(companyId) => setDialog({ kind: "touch", companyId })} />
        )}
      </div>
      {dialog?.kind === "campaign" && <CampaignDialog key={dialog.campaign.id ?? "new"} start={dialog.campaign} data={data} act={act} onClose={close} />}
      {dialog?.kind === "spend" && <SpendDialog data={data} act={act} onClose={close} onError={setError} />}
      {dialog?.kind === "touch" && <TouchDialog scope={scope} data={data} companyId={dialog.companyId} act={act} onClose={close} />}
    </div>
  );
}
