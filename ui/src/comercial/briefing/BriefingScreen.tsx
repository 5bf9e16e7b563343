// `/briefing`: before a meeting, everything the system knows about the client on one sheet, each
// item with its source; written by the AI with citations or by the rules, copied, printed or saved
// as a note, and afterwards what was agreed.
import { Copy, NotebookPen, Printer, Sparkles } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import type { DocBrand } from "../../docs/page";
import { STORAGE_KEYS, scope_read, scope_write, storage_switch_on, storage_write } from "../../events/storage";
import { Button } from "../../kit/Button";
import { clipboard_write } from "../../kit/clipboard";
import { day_add } from "../../kit/days";
import { today_text } from "../../kit/format";
import { input_class } from "../../kit/forms";
import { HowItWorks } from "../../kit/HowItWorks";
import { DismissibleNotice } from "../../kit/Notice";
import { print_html } from "../../kit/print";
import { ScopeTabs } from "../../kit/ScopeTabs";
import { LineTabs } from "../../kit/Tabs";
import { ModuleHeader } from "../../modules/ModuleHeader";
import { module_for_location } from "../../modules/catalogue";
import { useScopeOptions } from "../../store/page_store";
import { useScopeFollow } from "../../store/scope_choice";
import { briefing_build, briefing_gather, briefing_latest, briefing_meetings, briefing_note, crm_companies, doc_brand_get } from "./api";
import {
  briefingMarkdown,
  briefingPrintHtml,
  briefing_line,
  dossier_shown,
  meeting_day,
  meeting_mark,
  meeting_of_company,
  meeting_time,
  needs_consent,
  note_error_text,
} from "./briefing";
import { MeetingAfterForm } from "./MeetingAfterForm";
import type { Briefing, CompanyRef, Gathered, MeetingItem } from "./records";
import { Sheet } from "./Sheet";
import { Timeline } from "./Timeline";

export const BRIEFING_GUIDE = {
  how: [
    "Escolha uma reunião da semana (vem dos follow-ups do CRM) ou qualquer cliente.",
    'Clique em "Montar o briefing": o Quorvelle junta conversas, propostas, contratos, pagamentos, cobranças, horas, projetos e a nota do cliente no Conhecimento. Cada item tem número e fonte.',
    'A IA escreve o "em 30 segundos" e os pontos para levar, sempre citando os números. Frase sem fonte é descartada. Sem IA, o resumo sai pelas regras.',
    "Depois da reunião, anote o combinado: vira reunião no histórico do CRM e, se quiser, tarefa num projeto.",
  ],
  why: "Chegar na reunião sabendo o que está pendente (e quanto está atrasado) muda a conversa. E sem caçar informação em cinco telas.",
  when: "Na manhã da reunião (pode deixar montando sozinho às 8h) ou cinco minutos antes de ligar para o cliente.",
};

/** The two switches the desktop-notice scheduler reads; the notice is named the Linux way. */
const SWITCHES = [
  { key: STORAGE_KEYS.briefingAuto, label: "Montar às 8h do dia da reunião" },
  { key: STORAGE_KEYS.briefingWarn, label: "Avisar no sistema 30 min antes" },
] as const;

const same_meeting = (a: MeetingItem | null, b: MeetingItem) => a !== null && a.opportunityId === b.opportunityId && a.at === b.at;

export function BriefingScreen() {
  const scopes = useScopeOptions();
  const [scopeChoice, setScopeChoice] = useState(() => scope_read("briefing"));
  const scope = scopes.some((s) => s.id === scopeChoice) ? scopeChoice : "personal";
  const [companies, setCompanies] = useState<CompanyRef[]>([]);
  const [meetings, setMeetings] = useState<MeetingItem[]>([]);
  const [brand, setBrand] = useState<DocBrand>({});
  const [company, setCompany] = useState<number | null>(null);
  const [meeting, setMeeting] = useState<MeetingItem | null>(null);
  const [briefing, setBriefing] = useState<Briefing | null>(null);
  const [fresh, setFresh] = useState<Gathered | null>(null);
  const [view, setView] = useState<"folha" | "linha">("folha");
  const [building, setBuilding] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [switches, setSwitches] = useState(() => SWITCHES.map((s) => storage_switch_on(s.key)));
  const today = today_text();
  const week_end = day_add(today, 7);

  const reload_meetings = useCallback(() => briefing_meetings(scope, today, week_end), [scope, today, week_end]);

  // A newer choice (or another scope) wins over the answers of an older one.
  const chosen = useRef(0);

  // Opening and every change of scope start from nothing.
  useEffect(() => {
    let live = true;
    chosen.current++;
    setCompany(null);
    setMeeting(null);
    setBriefing(null);
    setFresh(null);
    setError(null);
    setStatus(null);
    setCompanies([]);
    setMeetings([]);
    void Promise.all([crm_companies(scope), reload_meetings(), doc_brand_get(scope)]).then(
      ([c, m, b]) => {
        if (!live) return;
        setCompanies(c);
        setMeetings(m);
        setBrand(b ?? {});
      },
      (e) => {
        if (live) setError(error_text(e));
      },
    );
    return () => {
      live = false;
    };
    // The day is the one of the opening; only a change of scope loads again.
  }, [scope]);

  const choose = async (id: number, m: MeetingItem | null) => {
    const mine = ++chosen.current;
    setCompany(id);
    setMeeting(m);
    setError(null);
    setStatus(null);
    try {
      const [latest, gathered] = await Promise.all([briefing_latest(id), briefing_gather(id, today)]);
      if (mine !== chosen.current) return;
      setBriefing(latest);
      setFresh(gathered);
    } catch (e) {
      if (mine === chosen.current) setError(error_text(e));
    }
  };

  const build = async (consent: boolean) => {
    if (company === null) return;
    const mine = chosen.current;
    setBuilding(true);
    setError(null);
    setStatus(null);
    try {
      const b = await briefing_build({
        company,
        meetingAt: meeting?.at ?? null,
        meetingTitle: meeting?.title ?? "",
        today,
        consent,
        useAi: true,
      });
      if (mine === chosen.current) {
        setBriefing(b);
        setFresh(b.gathered);
      }
      const m = await reload_meetings();
      setMeetings(m);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBuilding(false);
    }
  };

  /** A button's action: both lines cleared, then its own message. */
  const act = async (run: () => Promise<string>, failure: (message: string) => string = (m) => m) => {
    setError(null);
    setStatus(null);
    try {
      setStatus(await run());
    } catch (e) {
      setError(failure(error_text(e)));
    }
  };

  const copy = (b: Briefing) =>
    act(async () => {
      await clipboard_write(briefingMarkdown(b, today));
      return "Briefing copiado (em Markdown).";
    });
  const pdf = (b: Briefing) => {
    setError(null);
    setStatus(null);
    print_html(briefingPrintHtml(b, brand, today));
  };
  const save = (b: Briefing) =>
    act(async () => {
      const path = await briefing_note(b.gathered.client, briefingMarkdown(b, today), today);
      return `Guardado no Conhecimento em ${path} (nota nova; nada foi sobrescrito).`;
    }, note_error_text);

  const choose_scope = (id: string) => {
    setScopeChoice(id);
    scope_write("briefing", id);
  };

  useScopeFollow(choose_scope);

  const toggle = (i: number) => {
    const next = switches.map((on, j) => (j === i ? !on : on));
    setSwitches(next);
    storage_write(SWITCHES[i].key, next[i] ? "1" : "0");
  };

  const after_done = (text: string) => {
    setStatus(text);
    if (company === null) return;
    const id = company;
    const mine = chosen.current;
    briefing_gather(id, today).then(
      (g) => {
        if (mine === chosen.current) setFresh(g);
      },
      (e) => setError(error_text(e)),
    );
  };

  const dossier = dossier_shown(briefing, fresh);

  return (
    <div>
      <ModuleHeader
        module={module_for_location("/briefing")}
        title={
          <>
            <span className="mr-3 align-middle font-mono text-[15px] tracking-[0.16em] text-muted">COMERCIAL /</span>
            Briefing
          </>
        }
      />
      <div className="mx-auto grid max-w-[1200px] grid-cols-1 gap-6 px-8 pt-8 pb-24 lg:grid-cols-[340px_minmax(0,1fr)]">
        <aside aria-label="Reuniões e clientes" className="flex min-w-0 flex-col gap-5">
          <ScopeTabs scopes={scopes} value={scope} onChange={choose_scope} />
          <HowItWorks id="briefing" title="Briefing antes da reunião" guide={BRIEFING_GUIDE} />

          <section aria-label="Reuniões da semana" className="flex flex-col gap-2">
            <h2 className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Reuniões da semana</h2>
            {meetings.length === 0 ? (
              <p className="rounded-lg border border-dashed border-line-strong px-4 py-4 text-[13.5px] text-muted">
                Nenhum follow-up marcado para os próximos 7 dias. Marque no CRM ou escolha um cliente abaixo.
              </p>
            ) : (
              <ul className="flex flex-col gap-1.5">
                {meetings.map((m) => {
                  const mark = meeting_mark(m, today);
                  const pressed = same_meeting(meeting, m);
                  return (
                    <li key={`${m.opportunityId}-${m.at}`}>
                      <button
                        type="button"
                        aria-pressed={pressed}
                        onClick={() => void choose(m.companyId, m)}
                        className={`flex w-full items-center gap-3 rounded-lg border px-3 py-2.5 text-left transition-colors ${
                          pressed ? "border-accent bg-accent-soft" : "border-line bg-card hover:bg-raised"
                        }`}
                      >
                        <span className="flex w-[84px] shrink-0 flex-col">
                          <span className="font-mono text-[11.5px] whitespace-nowrap text-muted">{meeting_day(m.at)}</span>
                          <span className="font-serif text-[18px] leading-tight">{meeting_time(m.at) ?? "dia"}</span>
                        </span>
                        <span className="flex min-w-0 flex-1 flex-col">
                          <span className="truncate text-[14px] font-medium">{m.client}</span>
                          <span className="truncate text-[13px] text-muted">{m.title}</span>
                        </span>
                        {mark === "pronto" && <span className="shrink-0 text-[12.5px] font-medium text-ok">pronto</span>}
                        {mark === "hoje" && <span className="shrink-0 text-[12.5px] font-medium text-link">hoje</span>}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>

          <label className="flex flex-col gap-1.5">
            <span className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Ou escolha um cliente</span>
            <select
              className={input_class}
              value={company ?? ""}
              onChange={(e) => {
                if (e.target.value === "") return;
                const id = Number(e.target.value);
                void choose(id, meeting_of_company(meetings, id));
              }}
            >
              <option value="">{companies.length === 0 ? "Nenhum cliente no CRM deste espaço" : "Escolha…"}</option>
              {companies.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>

          <fieldset className="flex flex-col gap-2 rounded-lg border border-line bg-card px-4 py-3">
            <legend className="sr-only">Montagem e aviso automáticos</legend>
            {SWITCHES.map((s, i) => (
              <label key={s.key} className="flex items-center gap-2 text-[14px]">
                <input type="checkbox" checked={switches[i]} onChange={() => toggle(i)} />
                {s.label}
              </label>
            ))}
            <p className="text-[12.5px] text-faint">Montagem automática só com IA local; com IA externa, o app pede o seu sim a cada vez.</p>
          </fieldset>
        </aside>

        <div className="flex min-w-0 flex-col gap-4">
          <DismissibleNotice tone="error" text={error} onDismiss={() => setError(null)} />
          <DismissibleNotice tone="ok" text={status} onDismiss={() => setStatus(null)} />
          {dossier === null ? (
            <p className="rounded-lg border border-dashed border-line-strong px-5 py-16 text-center text-[14px] text-muted">
              Escolha uma reunião ou um cliente para ver o briefing.
            </p>
          ) : (
            <>
              <div className="flex flex-wrap items-center gap-2">
                <Button variant="primary" icon={Sparkles} disabled={building} onClick={() => void build(false)}>
                  {building ? "Montando…" : briefing ? "Atualizar" : "Montar o briefing"}
                </Button>
                <span className="flex-1" />
                <Button icon={Copy} disabled={!briefing} onClick={() => briefing && void copy(briefing)}>
                  Copiar
                </Button>
                <Button icon={Printer} disabled={!briefing} onClick={() => briefing && pdf(briefing)}>
                  PDF
                </Button>
                <Button icon={NotebookPen} disabled={!briefing} onClick={() => briefing && void save(briefing)}>
                  Guardar no Conhecimento
                </Button>
              </div>
              {briefing && (
                <p className="text-[13px] text-muted" data-briefing-line="">
                  {briefing_line(briefing)}
                  {needs_consent(briefing) && (
                    <>
                      {" "}
                      <button type="button" disabled={building} className="text-link underline-offset-2 hover:underline" onClick={() => void build(true)}>
                        Usar a IA externa desta vez (envia os fatos numerados)
                      </button>
                    </>
                  )}
                </p>
              )}
              <LineTabs
                label="Vista do briefing"
                options={[
                  { id: "folha", label: "Folha" },
                  { id: "linha", label: `Linha do tempo · ${dossier.facts.length}` },
                ]}
                value={view}
                onChange={setView}
              />
              {view === "folha" ? (
                <Sheet key={briefing?.id ?? "fresh"} briefing={briefing} dossier={dossier} meeting={meeting} today={today} />
              ) : (
                <Timeline facts={dossier.facts} />
              )}
              <MeetingAfterForm
                dossier={dossier}
                opportunity={meeting?.opportunityId ?? null}
                today={today}
                onStart={() => {
                  setError(null);
                  setStatus(null);
                }}
                onError={setError}
                onDone={after_done}
              />
            </>
          )}
        </div>
      </div>
    </div>
  );
}
