import { Handshake, Plus } from "lucide-react";
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import type { StageKey } from "../../crm/stages";
import { STORAGE_KEYS, scope_read, scope_write, storage_read_choice, storage_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { EmptyState } from "../../kit/EmptyState";
import { HowItWorks } from "../../kit/HowItWorks";
import { useWaitingTop } from "../../kit/ShowMore";
import { DismissibleNotice } from "../../kit/Notice";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { money_text, today_text } from "../../kit/format";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { store_patch, usePageStore, useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import { crm_companies, crm_contacts, crm_opp_delete, crm_opp_move, crm_opp_save, crm_opportunities, vocab_save } from "./api";
import { CompaniesTab } from "./CompaniesTab";
import { FollowupsTab } from "./FollowupsTab";
import { ReportsTab } from "./ReportsTab";
import { Board } from "./Board";
import { LoseDialog, NewDealDialog, WinDialog } from "./Dialogs";
import {
  board_build,
  capitalised,
  companies_by_id,
  drop_action,
  followup_after_done,
  hidden_stages,
  new_title,
  opps_moved,
  stage_name,
  term,
  vocab_of,
  vocab_stage_write,
  value_text,
  won_month_line,
} from "./funnel";
import { Panel } from "./Panel";
import type { Company, Contact, Opportunity } from "./records";

export const FUNNEL_GUIDE = {
  how: [
    "Cada cartão é uma venda possível: a empresa, o que você vai vender e quanto vale.",
    "Arraste o cartão para a coluna seguinte quando a conversa avançar. O app anota a mudança no histórico.",
    "Todo cartão aberto precisa de um próximo follow-up: o dia (e a hora, se quiser) do próximo contato e o que fazer nele.",
    "Depois de falar com o cliente, abra o cartão e registre o contato. \"Feito, registrar\" anota e já marca o próximo.",
    "Fechou? Solte o cartão em Ganho: a receita entra como prevista em Finanças. Não fechou? Solte em Perdido e diga o motivo.",
  ],
  why: "Venda se perde por esquecimento, não por falta de interesse. Com cada oportunidade num estágio e um próximo passo marcado, nada fica esquecido numa conversa antiga, e a previsão ponderada mostra quanto deve entrar de verdade.",
  when: "Quando você tem mais de uma venda andando ao mesmo tempo. A partir de cinco oportunidades abertas, o quadro paga o tempo que leva.",
};

export type View = "funil" | "empresas" | "followups" | "relatorios";
const VIEWS: readonly View[] = ["funil", "empresas", "followups", "relatorios"];

interface Lists {
  companies: Company[];
  contacts: Contact[];
  opps: Opportunity[];
}

type Dialog = { kind: "new" } | { kind: "win"; opp: Opportunity } | { kind: "lose"; opp: Opportunity } | null;

/** `/crm`: the sales funnel of one scope. */
export function CrmScreen() {
  const scopes = useScopeOptions();
  const settings = usePageStore().settings;
  const vocab = useMemo(() => vocab_of(settings), [settings]);
  const [scopeChoice, setScopeChoice] = useState(() => scope_read("crm"));
  const scope = scopes.some((s) => s.id === scopeChoice) ? scopeChoice : "personal";
  const scope_name = scopes.find((s) => s.id === scope)?.name ?? "Pessoal";
  const [view, setView] = useState<View>(() => storage_read_choice(STORAGE_KEYS.crmView.key, VIEWS, "funil"));
  const [lists, setLists] = useState<Lists | null>(null);
  const [moved, setMoved] = useState<{ lists: Lists; id: number; stage: string } | null>(null);
  const [panel, setPanel] = useState<number | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const today = today_text();

  const latest = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const [companies, contacts, opps] = await Promise.all([crm_companies(scope), crm_contacts(scope), crm_opportunities(scope)]);
      if (mine === latest.current) setLists({ companies, contacts, opps });
    } catch (e) {
      if (mine === latest.current) setError(error_text(e));
    }
  }, [scope]);

  // Asked for before the waiting screen is painted, not after.
  useLayoutEffect(() => {
    setPanel(null);
    void reload();
  }, [reload]);
  // The board's first drawing holds the cards between where it begins and the window's bottom.
  const waiting = useWaitingTop<HTMLParagraphElement>(lists === null);

  const choose_scope = (id: string) => {
    setScopeChoice(id);
    scope_write("crm", id);
  };
  useScopeFollow(choose_scope);
  const choose_view = (v: View) => {
    setView(v);
    storage_write(STORAGE_KEYS.crmView.key, v);
  };

  /** A screen-level action: the error line cleared, the command, then the lists again. */
  const act = async (run: () => Promise<unknown>): Promise<boolean> => {
    setError(null);
    let ok = true;
    try {
      await run();
    } catch (e) {
      setError(error_text(e));
      ok = false;
    }
    await reload();
    return ok;
  };

  const opps = useMemo(() => {
    if (!lists) return [];
    return moved && moved.lists === lists ? opps_moved(lists.opps, moved.id, moved.stage) : lists.opps;
  }, [lists, moved]);
  const by_id = useMemo(() => companies_by_id(lists?.companies ?? []), [lists]);
  const board = useMemo(() => board_build(opps, by_id, vocab, today), [opps, by_id, vocab, today]);
  const figures = board.figures;
  const hidden = hidden_stages(vocab);
  const deal_word = term(vocab, "oportunidade");
  const open_opp = panel === null ? undefined : opps.find((o) => o.id === panel);
  const view_label = (v: View) =>
    v === "funil" ? "Funil" : v === "empresas" ? capitalised(term(vocab, "empresas")) : v === "followups" ? "Follow-ups" : "Relatórios";
  /** An opportunity opened from another tab: the funnel with its panel. */
  const open_in_funnel = (id: number) => {
    choose_view("funil");
    setPanel(id);
  };
  const snooze = (o: Opportunity) => void act(() => crm_opp_save({ ...o, followUpAt: followup_after_done(o.followUpAt, today) }, today));

  const drop = (opp: Opportunity, stage: StageKey) => {
    const d = drop_action(opp, stage, opps);
    if (d.kind === "win") return setDialog({ kind: "win", opp });
    if (d.kind === "lose") return setDialog({ kind: "lose", opp });
    if (d.kind !== "move" || opp.id === null || !lists) return;
    const id = opp.id;
    setMoved({ lists, id, stage: d.stage });
    void act(() => crm_opp_move(id, d.stage, d.ord, today));
  };

  const vocab_change = async (stage: StageKey, change: { name?: string; hidden?: boolean }) => {
    const next = vocab_stage_write(vocab, stage, change);
    setError(null);
    try {
      await vocab_save(next);
      store_patch({ settings: { ...settings, "ui.vocab": next } });
    } catch (e) {
      setError(error_text(e));
    }
  };

  const screen_error = useCallback((text: string) => setError(text), []);
  const close_panel = useCallback(() => setPanel(null), []);
  const close_dialog = () => {
    setDialog(null);
    void reload();
  };

  return (
    <div>
      <ModuleHeader module={module_for_location("/crm")} title={`CRM / ${view === "funil" ? "Funil de vendas" : view_label(view)}`} />
      <div className="mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <div className="flex flex-wrap items-center gap-3">
          <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
          <div role="tablist" aria-label="Vista" className="flex flex-wrap gap-1 rounded-lg border border-line bg-raised p-1">
            {VIEWS.map((v) => (
              <button
                key={v}
                type="button"
                role="tab"
                aria-selected={view === v}
                onClick={() => choose_view(v)}
                className={`inline-flex h-8 items-center gap-1.5 rounded-md px-3 text-[13.5px] font-medium ${view === v ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"}`}
              >
                {view_label(v)}
                {v === "followups" && figures.due > 0 && (
                  <span aria-label={`${figures.due} para hoje`} className="rounded-full bg-[#B3261E] px-1.5 text-[11.5px] leading-[18px] font-semibold text-white">
                    {figures.due}
                  </span>
                )}
              </button>
            ))}
          </div>
          <span className="flex-1" />
          <Button variant="primary" icon={Plus} onClick={() => setDialog({ kind: "new" })}>
            {capitalised(deal_word)}
          </Button>
        </div>

        <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
        <DismissibleNotice tone="ok" text={notice} onDismiss={() => setNotice(null)} />

        {lists !== null && view === "empresas" && (
          <CompaniesTab
            scope={scope}
            companies={lists.companies}
            contacts={lists.contacts}
            opps={lists.opps}
            by_id={by_id}
            vocab={vocab}
            today={today}
            reload={reload}
            onOpenOpp={open_in_funnel}
            onReports={() => choose_view("relatorios")}
          />
        )}
        {lists !== null && view === "followups" && (
          <FollowupsTab opps={lists.opps} companies={by_id} vocab={vocab} today={today} onOpen={open_in_funnel} onSnooze={snooze} />
        )}
        {lists !== null && view === "relatorios" && <ReportsTab opps={lists.opps} companies={by_id} vocab={vocab} today={today} />}
        {lists === null && view !== "funil" && (
          <p className="text-[14px] text-muted" data-crm-loading="">
            Carregando…
          </p>
        )}
        {view === "funil" && (
          <>
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4" aria-label="Números do funil">
              <Figure label="Em aberto" value={money_text(figures.open)} line={`${figures.openCount} oportunidade(s)`} />
              <Figure label="Previsão ponderada" value={money_text(figures.weighted)} line="valor × chance de cada uma" />
              <Figure
                label="Follow-ups hoje"
                value={String(figures.due)}
                line={`${figures.late} atrasado(s) · ${figures.none} sem próximo passo`}
                red={figures.late > 0}
              />
              <Figure label="Ganho no mês" value={money_text(figures.wonMonth)} line={won_month_line(figures)} />
            </div>

            <HowItWorks id="crm" title="Funil de vendas" guide={FUNNEL_GUIDE} />

            {lists === null ? (
              <p ref={waiting.ref} className="text-[14px] text-muted" data-crm-loading="">
                Carregando…
              </p>
            ) : lists.opps.length === 0 ? (
              <EmptyState
                icon={Handshake}
                title={`Nenhuma oportunidade em ${scope_name}.`}
                body="Comece por quem você já está conversando: a empresa, o que você vai vender e o próximo passo."
              >
                <Button variant="primary" icon={Plus} onClick={() => setDialog({ kind: "new" })}>
                  Primeira oportunidade
                </Button>
              </EmptyState>
            ) : (
              <>
                <Board
                  board={board}
                  vocab={vocab}
                  today={today}
                  top={waiting.top}
                  selected={panel}
                  onOpen={setPanel}
                  onDrop={drop}
                  onRename={(s, c) => void vocab_change(s, c)}
                />
                {hidden.length > 0 && (
                  <div className="flex flex-wrap items-center gap-2 text-[13px] text-muted">
                    Escondidos:
                    {hidden.map((s) => (
                      <button
                        key={s}
                        type="button"
                        title="Mostrar de novo"
                        onClick={() => void vocab_change(s, { hidden: false })}
                        className="rounded-full border border-line-strong px-2.5 py-0.5 text-[12.5px] hover:bg-raised"
                      >
                        {stage_name(vocab, s)}
                      </button>
                    ))}
                  </div>
                )}
              </>
            )}
          </>
        )}
      </div>

      {open_opp && lists && (
        <Panel
          key={`${open_opp.id}-${open_opp.stage}-${open_opp.closedAt ?? ""}`}
          opp={open_opp}
          company={by_id.get(open_opp.companyId)}
          contacts={lists.contacts.filter((c) => c.companyId === open_opp.companyId)}
          vocab={vocab}
          today={today}
          onClose={close_panel}
          reload={reload}
          onWin={(o) => setDialog({ kind: "win", opp: o })}
          onLose={(o) => setDialog({ kind: "lose", opp: o })}
          onDelete={(id) =>
            void act(() => crm_opp_delete(id)).then((ok) => {
              if (ok) setPanel(null);
            })
          }
          onScreenError={screen_error}
        />
      )}

      {dialog?.kind === "new" && lists && (
        <NewDealDialog
          title={new_title(deal_word)}
          scope={scope}
          companies={lists.companies}
          contacts={lists.contacts}
          vocab={vocab}
          today={today}
          onClose={() => setDialog(null)}
          onCreated={async (id) => {
            setDialog(null);
            await reload();
            setPanel(id);
          }}
        />
      )}
      {dialog?.kind === "win" && (
        <WinDialog
          opp={dialog.opp}
          today={today}
          onClose={close_dialog}
          onWon={async (recorded, asked) => {
            const o = dialog.opp;
            setDialog(null);
            await reload();
            setNotice(
              recorded
                ? `Ganho! A receita de ${value_text(o)} entrou como prevista em Finanças (${scope_name}).`
                : asked
                  ? "Ganho registrado. As parcelas da proposta aceita já estão em Finanças: nada entrou de novo."
                  : "Ganho registrado.",
            );
          }}
        />
      )}
      {dialog?.kind === "lose" && (
        <LoseDialog
          opp={dialog.opp}
          vocab={vocab}
          today={today}
          onClose={close_dialog}
          onLost={async () => {
            setDialog(null);
            await reload();
          }}
        />
      )}
    </div>
  );
}

function Figure({ label, value, line, red }: { label: string; value: string; line: string; red?: boolean }) {
  return (
    <div className="flex h-full flex-col gap-1.5 rounded-[14px] border border-line bg-card p-5" aria-label={label}>
      <span className="text-[13px] font-medium text-muted">{label}</span>
      <span className={`font-serif text-[26px] leading-tight ${red ? "text-[#B3261E] dark:text-[#FF8A80]" : ""}`}>{value}</span>
      <span className="text-[13px] text-faint">{line}</span>
    </div>
  );
}
