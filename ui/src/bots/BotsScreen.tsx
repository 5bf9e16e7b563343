// `/bots`: the user's team of bots, their latest runs, the routine run of every bot at once and the
// side panel of the selected bot with its conversation, settings and history. Conversations live
// in page memory only.
import { Loader2, Plus } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { today_text } from "../kit/format";
import { HowItWorks } from "../kit/HowItWorks";
import { ModuleHeader } from "../modules/ModuleHeader";
import { module_for_location } from "../modules/catalogue";
import { type HistoryPair, bot_prepare, bot_recs, bot_run, bot_runs, bot_save, bots_list, projects_list, rec_decide, rec_to_task } from "./api";
import { BotAvatar } from "./BotAvatar";
import {
  type Entry,
  NEW_BOT,
  type RoutineJob,
  bot_badge,
  count_text,
  entry_new,
  failure_join,
  history_add,
  job_external,
  last_run_text,
  open_projects,
  routine_consent,
  routine_jobs,
  selection_after,
  thinking_text,
} from "./bots";
import { BotPanel } from "./BotPanel";
import { ConsentPanel } from "./ConsentPanel";
import { useFillHeight } from "./fill";
import type { Bot, BotPrep, BotRec, BotRun, ProjectRef, RecStatus } from "./records";

export const BOTS_GUIDE = {
  how: [
    "Escolha um bot na grade. Cada um cuida de uma área e lê só o que você liberou na aba Ajustes.",
    'Pergunte na conversa ou clique em "Rodar a rotina de hoje" para todos os bots com rotina ligada revisarem seus dados.',
    "Cada recomendação mostra o fato registrado separado da inferência do bot. Aceite para virar tarefa no projeto escolhido, deixe para depois ou dispense.",
    'Na aba Ajustes, mude as instruções e as permissões. Os bots padrão voltam ao original com "Restaurar o padrão".',
  ],
  why: 'Os bots usam o mesmo modelo do chat, só com instruções e permissões diferentes. Assim ficam leves para rodar no seu computador, e nada é feito sem o seu "sim".',
  when: "Para uma revisão rápida do dia (contas vencendo, follow-ups atrasados, backup velho) ou para uma pergunta de uma área específica.",
};

const HIGH = "bg-[#FBE7C6] text-[#6B4300] dark:bg-[#3A2A0A] dark:text-[#F2C27A]";

interface Routine {
  step: string;
  consent?: { prep: BotPrep; jobs: RoutineJob[] };
}

export function BotsScreen() {
  const [bots, setBots] = useState<Bot[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [tab, setTab] = useState(0);
  // The bot "Criar bot" made last: its settings open with the keyboard in its name.
  const [created, setCreated] = useState<number | null>(null);
  const [recs, setRecs] = useState<BotRec[]>([]);
  const [runs, setRuns] = useState<BotRun[]>([]);
  const [projects, setProjects] = useState<ProjectRef[]>([]);
  const [conversations, setConversations] = useState<Record<number, Entry[]>>({});
  const history = useRef<Record<number, HistoryPair[]>>({});
  const [error, setError] = useState<string | null>(null);
  const [routine, setRoutine] = useState<Routine | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const height = useFillHeight(root);
  const selectedRef = useRef<number | null>(null);
  selectedRef.current = selected;

  const load = useCallback(async (choose?: number | null) => {
    try {
      const [b, r, u, p] = await Promise.all([bots_list(), bot_recs(), bot_runs(), projects_list()]);
      setBots(b);
      setRecs(r);
      setRuns(u);
      setProjects(open_projects(p));
      setSelected(selection_after(b, choose === undefined ? selectedRef.current : choose));
    } catch (e) {
      setError(error_text(e));
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const patch = (botId: number, change: (entries: Entry[]) => Entry[]) =>
    setConversations((all) => ({ ...all, [botId]: change(all[botId] ?? []) }));
  const add = (botId: number, e: Entry) => patch(botId, (list) => [...list, e]);
  const drop = (botId: number, id: number) => patch(botId, (list) => list.filter((e) => e.id !== id));

  const run_one = async (bot: Bot, question: string, prep: BotPrep) => {
    const thinking = entry_new({ from: "thinking", text: thinking_text(bot.name, prep) });
    add(bot.id, thinking);
    try {
      const run = await bot_run({
        botId: bot.id,
        question,
        today: today_text(),
        history: history.current[bot.id] ?? [],
        consent: prep.provider?.kind === "external",
      });
      history.current[bot.id] = history_add(history.current[bot.id] ?? [], question, run.answer);
      patch(bot.id, (list) => [...list.filter((e) => e.id !== thinking.id), entry_new({ from: "bot", run })]);
      void load();
    } catch (e) {
      patch(bot.id, (list) => [...list.filter((x) => x.id !== thinking.id), entry_new({ from: "notice", text: error_text(e) })]);
    }
  };

  const ask = async (bot: Bot, question: string) => {
    if (question !== "") add(bot.id, entry_new({ from: "user", text: question }));
    const thinking = entry_new({ from: "thinking", text: "Juntando o que o bot pode ler…" });
    add(bot.id, thinking);
    let prep: BotPrep;
    try {
      prep = await bot_prepare(bot.id, today_text(), question);
    } catch (e) {
      patch(bot.id, (list) => [...list.filter((x) => x.id !== thinking.id), entry_new({ from: "notice", text: error_text(e) })]);
      return;
    }
    drop(bot.id, thinking.id);
    if (!prep.provider) add(bot.id, entry_new({ from: "notice", text: prep.providerError ?? "Nenhuma IA configurada." }));
    else if (prep.provider.kind === "external") add(bot.id, entry_new({ from: "consent", question, prep }));
    else await run_one(bot, question, prep);
  };

  const consent_send = (bot: Bot, entry: Extract<Entry, { from: "consent" }>) => {
    drop(bot.id, entry.id);
    void run_one(bot, entry.question, entry.prep);
  };
  const consent_cancel = (bot: Bot, entry: Entry) =>
    patch(bot.id, (list) => [...list.filter((e) => e.id !== entry.id), entry_new({ from: "notice", text: "Envio cancelado. Nada saiu do computador." })]);

  const jobs_run = async (jobs: RoutineJob[]) => {
    for (let k = 0; k < jobs.length; k++) {
      const job = jobs[k];
      setRoutine({ step: `Rodando ${job.bot.name} (${k + 1} de ${jobs.length})…` });
      try {
        await bot_run({ botId: job.bot.id, today: today_text(), history: [], consent: job_external(job) });
      } catch (e) {
        setError((line) => failure_join(line, `${job.bot.name}: ${error_text(e)}`));
      }
    }
    setRoutine(null);
    void load();
  };

  const routine_start = async () => {
    const chosen = bots.filter((b) => b.perms.routine);
    if (chosen.length === 0) {
      setError('Nenhum bot com a rotina ligada. Ligue em Ajustes > "Entrar na rotina do dia".');
      return;
    }
    setRoutine({ step: "Juntando o que cada bot pode ler…" });
    const results: Array<{ bot: Bot; prep?: BotPrep; error?: string }> = [];
    for (const bot of chosen) {
      try {
        results.push({ bot, prep: await bot_prepare(bot.id, today_text()) });
      } catch (e) {
        results.push({ bot, error: error_text(e) });
      }
    }
    const { jobs, failures } = routine_jobs(results);
    if (failures.length > 0) setError(failures.join(" · "));
    const consent = routine_consent(jobs);
    if (consent) setRoutine({ step: "", consent: { prep: consent, jobs } });
    else await jobs_run(jobs);
  };

  const create = async () => {
    try {
      const id = await bot_save(NEW_BOT);
      await load(id);
      setCreated(id);
      setTab(1);
    } catch (e) {
      setError(error_text(e));
    }
  };

  const to_task = async (rec: BotRec, projectId: number, due: string | null) => {
    try {
      await rec_to_task(rec.id, projectId, due);
      await load();
    } catch (e) {
      setError(error_text(e));
    }
  };
  const decide = async (rec: BotRec, status: RecStatus) => {
    try {
      await rec_decide(rec.id, status);
      await load();
    } catch (e) {
      setError(error_text(e));
    }
  };

  const bot = bots.find((b) => b.id === selected) ?? null;
  const busy_routine = routine !== null;

  return (
    <div ref={root} className="flex" style={{ height }}>
      <div className="min-w-0 flex-1 overflow-y-auto">
        <ModuleHeader
          module={module_for_location("/bots")}
          kicker="BOTS"
          title={
            <>
              Sua <em className="text-link">equipe</em> de especialistas
            </>
          }
        />
        <div className="mx-auto flex max-w-[1200px] flex-col gap-5 px-8 pt-6 pb-24">
          {error !== null && (
            <p role="alert" className="text-[13.5px] text-[#B3261E] dark:text-[#FF8A80]">
              {error}{" "}
              <button type="button" className="font-medium underline-offset-2 hover:underline" onClick={() => setError(null)}>
                ok
              </button>
            </p>
          )}
          <div className="flex flex-wrap items-center gap-3">
            {/* Room for a line of its own before the button: in a narrow column the button goes below. */}
            <p className="min-w-0 flex-[1_1_16rem] text-[14px] text-muted">
              Cada bot lê só o que você liberou e devolve recomendações. Nada é feito sem o seu "sim".
            </p>
            {routine !== null && routine.step !== "" && (
              <span className="flex items-center gap-1.5 text-[13px] text-muted" data-routine-step="">
                <Loader2 size={14} className="animate-spin" aria-hidden />
                {routine.step}
              </span>
            )}
            <Button variant="primary" disabled={busy_routine} onClick={() => void routine_start()}>
              Rodar a rotina de hoje
            </Button>
          </div>
          {routine?.consent && (
            <ConsentPanel
              prep={routine.consent.prep}
              request="a rotina de todos os bots"
              onSend={() => void jobs_run(routine.consent?.jobs ?? [])}
              onCancel={() => setRoutine(null)}
            />
          )}
          <HowItWorks id="bots" title="Bots" guide={BOTS_GUIDE} />
          <section aria-label="Bots" className="grid grid-cols-[repeat(auto-fill,minmax(280px,1fr))] gap-3">
            {bots.map((b) => {
              const on = b.id === selected;
              return (
                <button
                  key={b.id}
                  type="button"
                  aria-pressed={on}
                  onClick={() => setSelected(b.id)}
                  className={`flex flex-col gap-2 rounded-lg border bg-card px-4 py-3 text-left transition-colors hover:bg-raised ${
                    on ? "border-accent outline outline-1 outline-accent" : "border-line"
                  }`}
                >
                  <span className="flex items-center gap-3">
                    <BotAvatar botKey={b.key} name={b.name} size={34} highlight={on} />
                    <span className="flex min-w-0 flex-col">
                      <span className="truncate text-[14.5px] font-semibold">{b.name}</span>
                      <span className="truncate text-[13px] text-muted">{b.role}</span>
                    </span>
                  </span>
                  <span className="flex items-center gap-2">
                    <span className="min-w-0 flex-1 truncate font-mono text-[12px] text-faint">
                      {last_run_text(b.lastRun)}
                      {!b.perms.routine && " · fora da rotina"}
                    </span>
                    {bot_badge(b) !== null && (
                      <span className={`shrink-0 rounded-sm px-2 py-0.5 text-[12px] font-medium ${b.newRecs > 0 ? HIGH : "bg-raised text-muted"}`}>
                        {bot_badge(b)}
                      </span>
                    )}
                  </span>
                </button>
              );
            })}
            <button
              type="button"
              onClick={() => void create()}
              className="flex min-h-[92px] items-center justify-center gap-2 rounded-lg border border-dashed border-line-strong text-[14px] text-muted hover:bg-raised hover:text-fg"
            >
              <Plus size={16} aria-hidden />
              Criar bot
            </button>
          </section>
          <section aria-label="Últimas ações" className="rounded-lg border border-line bg-card px-5 py-4">
            <h2 className="mb-2 font-mono text-[11px] tracking-[0.16em] text-muted">ÚLTIMAS AÇÕES</h2>
            {runs.length === 0 ? (
              <p className="text-[13.5px] text-muted">Nenhum bot rodou ainda.</p>
            ) : (
              <ul className="flex flex-col">
                {runs.slice(0, 8).map((r) => (
                  <li key={r.id} className="grid grid-cols-[110px_130px_minmax(0,1fr)] gap-3 border-b border-line py-1.5 text-[13px] last:border-b-0">
                    <span className="font-mono text-[12px] text-faint">{last_run_text(r.createdAt)}</span>
                    <span className="truncate font-medium">{r.botName}</span>
                    <span className="truncate text-muted">
                      {r.kind === "routine" ? "rotina" : "pergunta"} · {count_text(r.recs.length, "recomendação", "recomendações")} · {r.answer}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      </div>
      {bot && (
        <BotPanel
          bot={bot}
          tab={tab}
          onTab={setTab}
          recs={recs}
          runs={runs}
          projects={projects}
          entries={conversations[bot.id] ?? []}
          onAsk={(q) => void ask(bot, q)}
          onConsentSend={(e) => consent_send(bot, e)}
          onConsentCancel={(e) => consent_cancel(bot, e)}
          onTask={to_task}
          onDecide={(r, s) => void decide(r, s)}
          onReload={() => void load()}
          onArchived={() => {
            setTab(0);
            void load(null);
          }}
          onError={setError}
          onClose={() => setSelected(null)}
          fresh={bot.id === created}
        />
      )}
    </div>
  );
}

