// `/automacoes`: automations written as WHEN / IF / THEN, started from recipes, rehearsed over the
// last 30 days before they are turned on; the messages waiting for a confirmation and every run.
import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { error_text } from "../bridge/command";
import { shell_listen } from "../bridge/shell";
import { Button } from "../kit/Button";
import { focus_later } from "../kit/focus";
import { today_text } from "../kit/format";
import { DismissibleNotice } from "../kit/Notice";
import { LineTabs, PillTabs } from "../kit/Tabs";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { auto_confirm, auto_delete, auto_list, auto_rerun, auto_run_now, auto_runs, auto_save, auto_undo, outreach_whatsapp, projects_list } from "./api";
import {
  type Automation,
  type AutomationRun,
  type Message,
  type ProjectChoice,
  type RunFilter,
  type SelectionArg,
  WORK_KINDS,
  type WorkKind,
  automation_new,
  editor_key,
  list_line,
  page_action,
  recipe_automation,
  recipes_for,
  run_now_text,
  runs_filtered,
  selection_after,
  summary_sentence,
  waiting_text,
  week_heading,
} from "./automations";
import { Editor } from "./Editor";
import { RunRow } from "./RunRow";

type Tab = "minhas" | "receitas" | "rodou";

const LINE_TONES = { error: "text-error", waiting: "text-amber-fg", muted: "text-muted" } as const;

export function AutomationsScreen() {
  const navigate = useNavigate();
  const [tab, setTab] = useState<Tab>("minhas");
  const [automations, setAutomations] = useState<Automation[]>([]);
  const [runs, setRuns] = useState<AutomationRun[]>([]);
  const [selected, setSelected] = useState<Automation | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [busy, setBusy] = useState(false);
  const [kind, setKind] = useState<WorkKind>("sites");
  const [filter, setFilter] = useState<RunFilter>("tudo");
  const [projects, setProjects] = useState<ProjectChoice[] | null>(null);
  const live = useRef(true);

  const reload = useCallback(async (selection: SelectionArg) => {
    // Runs make projects too; a failed look-up keeps the list the menus already show.
    projects_list().then(
      (p) => live.current && setProjects(p),
      () => {},
    );
    const [list, all] = await Promise.all([auto_list(), auto_runs()]);
    if (!live.current) return;
    setAutomations(list);
    setRuns(all);
    setSelected((s) => selection_after(s, list, selection));
  }, []);

  useEffect(() => {
    live.current = true;
    reload(undefined).catch((e) => live.current && setMessage({ tone: "error", text: error_text(e) }));
    const quiet = () => void reload(undefined).catch(() => {});
    const stop = shell_listen("automacoes-rodaram", quiet);
    const timer = setInterval(quiet, 60_000);
    return () => {
      live.current = false;
      stop();
      clearInterval(timer);
    };
  }, [reload]);

  const act = (run: () => Promise<string>, selection: SelectionArg = undefined) =>
    void page_action(run, selection, { busy: setBusy, message: setMessage, reload, failure: error_text });

  const save = async (working: Automation, enabled: boolean) => {
    let saved: number | null = null;
    const done = await page_action(async () => {
      const id = await auto_save(working, enabled);
      saved = id;
      setSelected({ ...working, id, enabled });
      return enabled ? "Salva e ligada: vale daqui para frente." : "Salva (desligada).";
    }, undefined, { busy: setBusy, message: setMessage, reload, failure: error_text });
    // The pressed button was disabled while saving (a new automation's editor is drawn anew):
    // the saved automation's row in the list takes the focus.
    if (done) focus_later(() => document.querySelector<HTMLElement>(`[data-automation="${saved}"]`));
    return done;
  };
  const remove = (id: number) =>
    act(async () => {
      await auto_delete(id);
      return "Automação apagada. O que ela já fez continua.";
    }, null);
  const undo = (r: AutomationRun) =>
    act(async () => {
      // What the user built on since stays; the answer says what.
      return (await auto_undo(r.id)) ?? "Desfeito.";
    });
  const rerun = (r: AutomationRun) =>
    act(async () => {
      await auto_rerun(r.id);
      return "Rodou de novo.";
    });
  const run_now = () => act(async () => run_now_text(await auto_run_now()));
  const send = (r: AutomationRun) =>
    act(async () => {
      const m = await auto_confirm(r.id, true);
      if (m === null) return "";
      const event = r.detail?.event ?? {};
      await outreach_whatsapp({
        phone: m.phone ?? "",
        text: m.text ?? "",
        companyId: event.companyId ?? null,
        opportunityId: event.oppId ?? null,
        today: today_text(),
      });
      return "WhatsApp aberto com a mensagem. Revise e aperte enviar lá.";
    });
  const dismiss = (r: AutomationRun) =>
    act(async () => {
      await auto_confirm(r.id, false);
      return "Mensagem descartada.";
    });
  const open = (route: string) => navigate(route);

  const waiting = runs.filter((r) => r.status === "waiting");
  const errors = runs.filter((r) => r.status === "error");
  const rows = runs_filtered(runs, filter);
  const row_props = { busy, onOpen: open, onUndo: undo, onRerun: rerun };

  return (
    <div>
      <ModuleHeader module={module_for_location("/automacoes")} kicker="Assistentes / Automações" title="Quando acontecer, faça" />
      <div className="@container mx-auto flex max-w-[1200px] flex-col gap-5 px-8 py-8">
        <LineTabs
          label="Seções"
          value={tab}
          onChange={setTab}
          options={[
            { id: "minhas", label: `Minhas · ${automations.length}` },
            { id: "receitas", label: "Receitas" },
            { id: "rodou", label: "O que rodou" },
          ]}
        />

        {message && <DismissibleNotice tone={message.tone} text={message.text} onDismiss={() => setMessage(null)} />}

        {waiting.map((r) => {
          const w = waiting_text(r);
          return (
            <section
              key={r.id}
              aria-label="Esperando confirmação"
              className="flex flex-wrap items-center gap-3 rounded-lg border-2 border-[#D9A21B] bg-card px-4 py-3"
            >
              <div className="min-w-0 flex-1">
                <div className="font-mono text-[11.5px] font-semibold tracking-[0.12em] text-amber-fg">ESPERANDO VOCÊ · {r.automation}</div>
                <p className="mt-1 text-[14px]">{w.line}</p>
              </div>
              <Button variant="primary" disabled={busy || !w.phone} onClick={() => send(r)}>
                Abrir no WhatsApp
              </Button>
              <Button variant="ghost" disabled={busy} onClick={() => dismiss(r)}>
                Não mandar
              </Button>
            </section>
          );
        })}

        {tab === "minhas" && (
          // Side by side only where the editor keeps room for its lines; narrower, the list goes above it.
          <div className="grid grid-cols-1 items-start gap-6 @4xl:grid-cols-[320px_minmax(0,1fr)]">
            <section aria-label="Suas automações" className="flex flex-col gap-2">
              <h2 className="text-[14px] font-semibold">Suas automações</h2>
              <ul className="flex flex-col gap-2">
                {automations.map((a) => {
                  const line = list_line(a);
                  const on = selected?.id === a.id;
                  return (
                    <li key={a.id}>
                      <button
                        type="button"
                        title={summary_sentence(a)}
                        data-automation={a.id}
                        aria-current={on ? "true" : undefined}
                        onClick={() => setSelected(a)}
                        className={`flex w-full flex-col rounded-lg border bg-card px-3 py-2.5 text-left ${on ? "border-accent ring-1 ring-accent" : "border-line hover:border-line-strong"}`}
                      >
                        <span className="text-[14px] font-semibold">{a.name}</span>
                        <span className={`text-[12.5px] ${LINE_TONES[line.tone]}`}>{line.text}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
              <div className="flex flex-col items-start gap-1">
                <Button variant="ghost" onClick={() => setSelected(automation_new())}>
                  + Nova automação
                </Button>
                <button type="button" className="px-4 text-[13.5px] text-link hover:underline" onClick={() => setTab("receitas")}>
                  ou começar de uma receita
                </button>
              </div>
            </section>
            {selected === null ? (
              <p className="rounded-lg border border-line bg-card px-5 py-10 text-center text-[14px] text-muted">
                Nenhuma automação ainda. Crie uma ou comece de uma receita do seu tipo de trabalho.
              </p>
            ) : (
              <Editor
                key={editor_key(selected)}
                automation={selected}
                runs={runs}
                projects={projects}
                onSave={save}
                onCancel={() => setSelected(automations[0] ?? null)}
                onDelete={remove}
                {...row_props}
              />
            )}
          </div>
        )}

        {tab === "receitas" && (
          <section aria-label="Receitas" className="flex flex-col gap-4">
            <h2 className="text-[18px] font-semibold">Comece por uma receita do seu tipo de trabalho</h2>
            <div className="self-start">
              <PillTabs label="Área" options={WORK_KINDS} value={kind} onChange={setKind} wrap />
            </div>
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
              {recipes_for(kind).map((r) => (
                <button
                  key={r.id}
                  type="button"
                  onClick={() => {
                    setSelected(recipe_automation(r));
                    setTab("minhas");
                  }}
                  className="flex flex-col gap-1.5 rounded-lg border border-line bg-card px-4 py-3.5 text-left hover:border-line-strong"
                >
                  <span className="text-[15px] font-semibold">{r.card}</span>
                  <span className="text-[13.5px] leading-relaxed text-muted">{r.text}</span>
                  <span className="mt-1 text-[12.5px] text-faint">{r.tags} · ver o ensaio e ligar</span>
                </button>
              ))}
            </div>
          </section>
        )}

        {tab === "rodou" && (
          <section aria-label="O que rodou" className="flex flex-col gap-4">
            <h2 className="text-[18px] font-semibold">{week_heading(runs)}</h2>
            <div className="flex flex-wrap items-center gap-3">
              <PillTabs
                label="Filtro"
                value={filter}
                onChange={setFilter}
                options={[
                  { id: "tudo", label: "Tudo" },
                  { id: "esperando", label: `Esperando · ${waiting.length}` },
                  { id: "erro", label: `Com erro · ${errors.length}` },
                ]}
              />
              <span className="flex-1" />
              <Button variant="ghost" icon={RefreshCw} disabled={busy} onClick={run_now}>
                Conferir agora
              </Button>
            </div>
            {rows.length === 0 ? (
              <p className="text-[14px] text-muted">Nada por aqui ainda.</p>
            ) : (
              <ul className="flex flex-col divide-y divide-line rounded-lg border border-line bg-card">
                {rows.map((r) => (
                  <RunRow key={r.id} run={r} allRuns {...row_props} />
                ))}
              </ul>
            )}
          </section>
        )}

        <p className="border-t border-line pt-4 text-[12.5px] text-faint">
          Tudo roda no seu computador, com o app aberto. O que aconteceu com ele fechado roda ao abrir, uma vez só. WhatsApp e e-mail nunca saem sozinhos: ficam
          esperando você.
        </p>
      </div>
    </div>
  );
}
