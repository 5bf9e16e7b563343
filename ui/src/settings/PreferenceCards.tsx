import { Bell, Check, FolderOutput, ShieldCheck } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { folderDialog } from "../kit/dialogs";
import { sentence_text, today_text } from "../kit/format";
import { SettingsCard } from "../kit/SettingsCard";
import { useClearedElsewhere } from "../kit/stale";
import { useUnsaved } from "../kit/unsaved";
import { type Prefs, notice_show, prefs_defaults } from "../notices/notices";
import {
  type ExportResult,
  type PrefsLoad,
  type ProjectRow,
  capture_choice,
  capture_options,
  capture_value,
  export_text,
  hosts_split,
  hosts_text,
  limit_parse,
  limit_text,
  usage_parts,
} from "./prefs_logic";

type Message = { ok: boolean; text: string } | null;

function Line({ message }: { message: Message }) {
  if (!message) return null;
  return (
    <span role={message.ok ? "status" : "alert"} className={`text-[13px] ${message.ok ? "text-ok" : "text-error"}`}>
      {message.text}
    </span>
  );
}

function CheckRow({ label, hint, checked, onChange }: { label: string; hint?: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex items-start gap-2 text-[14px]">
      <input type="checkbox" className="mt-[3px] size-4 accent-accent" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {label}
        {hint && <span className="block text-[12.5px] text-muted">{hint}</span>}
      </span>
    </label>
  );
}

const SWITCHES: { label: string; hint: string; key: "notifyFollowups" | "notifyBlocks" | "notifyTasks" | "notifyMoney" }[] = [
  { label: "Follow-ups do CRM", hint: "Na hora marcada; de manhã, os do dia e os atrasados.", key: "notifyFollowups" },
  { label: "Blocos de horário", hint: "10 minutos antes de começar.", key: "notifyBlocks" },
  { label: "Tarefas que vencem hoje", hint: "Um resumo de manhã.", key: "notifyTasks" },
  { label: "Contas do dia", hint: "O que vence hoje para pagar e receber.", key: "notifyMoney" },
];

/** Notices, the external-AI guard, the capture window and the full export, on one loaded copy. */
export function PreferenceCards() {
  const [load, setLoad] = useState<PrefsLoad | null>(null);
  const [prefs, setPrefs] = useState<Prefs>(prefs_defaults());
  const [hosts, setHosts] = useState("");
  const [limit, setLimit] = useState("");
  const [first, setFirst] = useState<Message>(null);
  const [second, setSecond] = useState<Message>(null);
  const live = useRef(true);
  const stored_now = useRef<Prefs | null>(null);
  const saving = useRef<Promise<unknown>>(Promise.resolve());

  useEffect(() => {
    live.current = true;
    command_call<PrefsLoad>("extras_prefs").then(
      (r) => {
        if (!live.current) return;
        setLoad(r);
        stored_now.current = r.prefs;
        setPrefs(r.prefs);
        setHosts(hosts_text(r.prefs.aiAllowHosts));
        setLimit(limit_text(r.prefs.aiMonthlyLimit));
      },
      (e) => live.current && setFirst({ ok: false, text: error_text(e) }),
    );
    return () => {
      live.current = false;
    };
  }, []);

  // The preferences are stored whole, so saves go one after another, each over what the one before
  // stored: a switch clicked while another card saves would otherwise store that card's old values.
  const store = (change: Partial<Prefs>): Promise<Prefs> => {
    const run = saving.current.then(() =>
      command_call<Prefs>("extras_prefs_set", { prefs: { ...(stored_now.current ?? prefs), ...change } }),
    );
    saving.current = run.then(
      (stored) => (stored_now.current = stored),
      () => undefined,
    );
    return run;
  };

  const save = async (change: Partial<Prefs>) => {
    setFirst(null);
    try {
      const stored = await store(change);
      if (!live.current) return;
      // The external-AI fields are a draft of their own: another card's save leaves them as typed.
      setPrefs(stored);
    } catch (e) {
      if (live.current) setFirst({ ok: false, text: error_text(e) });
    }
  };

  const toggle = (key: keyof Prefs, on: boolean) => {
    setPrefs((p) => ({ ...p, [key]: on }));
    void save({ [key]: on });
  };

  const test_notice = async () => {
    const shown = await notice_show("Quorvelle", "As notificações estão funcionando.");
    setFirst(
      shown
        ? { ok: true, text: "Notificação enviada. Se não apareceu, confira as notificações do sistema para o Quorvelle." }
        : { ok: false, text: "O sistema não deixou mostrar a notificação. Libere em configurações de notificação do sistema." },
    );
  };

  const save_ai = async (): Promise<boolean> => {
    setSecond(null);
    const parsed = limit_parse(limit);
    if ("error" in parsed) {
      setSecond({ ok: false, text: parsed.error });
      return false;
    }
    try {
      const stored = await store({ aiMonthlyLimit: parsed.limit, aiAllowHosts: hosts_split(hosts) });
      if (!live.current) return true;
      setPrefs(stored);
      setHosts(hosts_text(stored.aiAllowHosts));
      setLimit(limit_text(stored.aiMonthlyLimit));
      setSecond({ ok: true, text: "IA externa salva." });
      return true;
    } catch (e) {
      if (live.current) setSecond({ ok: false, text: error_text(e) });
      return false;
    }
  };
  useUnsaved(load !== null && (limit !== limit_text(prefs.aiMonthlyLimit) || hosts !== hosts_text(prefs.aiAllowHosts)), save_ai);

  const usage = load ? usage_parts(load, prefs.aiMonthlyLimit) : null;

  return (
    <>
      <SettingsCard title="Notificações" desc="Avisos do sistema enquanto o Quorvelle está aberto, mesmo minimizado. Cada aviso sai uma vez só.">
        <CheckRow label="Mostrar notificações" checked={prefs.notify} onChange={(on) => toggle("notify", on)} />
        <div className={`ml-6 grid gap-3 ${prefs.notify ? "" : "pointer-events-none opacity-50"}`} aria-disabled={!prefs.notify}>
          {SWITCHES.map((s) => (
            <CheckRow key={s.key} label={s.label} hint={s.hint} checked={prefs[s.key]} onChange={(on) => toggle(s.key, on)} />
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-3">
          <Button icon={Bell} onClick={() => void test_notice()}>
            Testar notificação
          </Button>
          <Line message={first} />
        </div>
      </SettingsCard>

      <SettingsCard title="IA externa" desc="Trava para chamadas a provedores fora do seu computador (chat e bots). A IA local (Ollama) não conta.">
        <label className="grid gap-1 text-[13px] text-muted">
          Limite de chamadas por mês (vazio = sem limite)
          <input
            className="max-w-[200px] rounded-md border border-line-strong bg-raised px-3 py-2 text-[14px] text-fg"
            inputMode="numeric"
            placeholder="ex.: 300"
            value={limit}
            onChange={(e) => setLimit(e.target.value)}
          />
        </label>
        {usage && (
          <p className="text-[13px] text-muted">
            {usage.before}
            <b>{usage.used}</b>
            {usage.after}
          </p>
        )}
        <label className="grid gap-1 text-[13px] text-muted">
          Endereços permitidos, um por linha (vazio = qualquer endereço HTTPS). Um endereço escrito como *.dominio.com também vale para os subdomínios dele.
          <textarea
            className="rounded-md border border-line-strong bg-raised px-3 py-2 font-mono text-[13px] text-fg"
            rows={3}
            placeholder={"api.groq.com\ngenerativelanguage.googleapis.com"}
            value={hosts}
            onChange={(e) => setHosts(e.target.value)}
          />
        </label>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="primary" icon={ShieldCheck} onClick={() => void save_ai()}>
            Salvar IA externa
          </Button>
          <Line message={second} />
        </div>
      </SettingsCard>

      <CaptureCard prefs={prefs} onSave={save} />
      <ExportCard />
    </>
  );
}

/** "Captura rápida": the project of the capture window's inbox, and a button that opens the window. */
export function CaptureCard({ prefs, onSave }: { prefs: Prefs; onSave: (next: Prefs) => Promise<void> }) {
  const [projects, setProjects] = useState<ProjectRow[]>([]);
  const [opened, setOpened] = useState<Message>(null);

  useEffect(() => {
    let live = true;
    command_call<ProjectRow[]>("projects_list").then(
      (r) => live && setProjects(Array.isArray(r) ? r : []),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  const open = async () => {
    setOpened(null);
    try {
      await command_call("extras_capture_open");
    } catch (e) {
      setOpened({ ok: false, text: error_text(e) });
    }
  };

  return (
    <SettingsCard
      title="Captura rápida"
      desc="Aperte Ctrl+Shift+Espaço em qualquer programa: abre uma janelinha para anotar sem sair do que está fazendo."
    >
      <p className="text-[13.5px] text-muted">
        Escreva a frase do jeito que vier. O Quorvelle entende uma data ("amanhã", "sexta", "15/11"), um horário (15h), #etiquetas e o nome
        de um cliente do CRM. Com cliente, vira follow-up; com data, tarefa; sem nada, vai para a caixa de entrada.
      </p>
      <label className="grid gap-1 text-[13px] text-muted">
        Caixa de entrada vai para o projeto
        <select
          className="max-w-[340px] rounded-md border border-line-strong bg-raised px-3 py-2 text-[14px] text-fg"
          value={capture_value(prefs.captureProject, projects)}
          onChange={(e) => void onSave({ ...prefs, captureProject: capture_choice(e.target.value) })}
        >
          {capture_options(projects).map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      </label>
      <div className="flex flex-wrap items-center gap-3">
        <Button onClick={() => void open()}>Abrir a captura agora</Button>
        <Line message={opened} />
      </div>
    </SettingsCard>
  );
}

/** "Exportar tudo": a full copy of the data in open formats, into a folder the user picks. */
export function ExportCard() {
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<ExportResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The picker's refusal is about that one try: whatever the user does next elsewhere ends it.
  const [pickFailed, setPickFailed] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const forget = useCallback(() => {
    setError(null);
    setPickFailed(false);
  }, []);
  useClearedElsewhere(pickFailed, area, forget);

  const run = async () => {
    forget();
    setResult(null);
    let dir: string | null;
    try {
      dir = await folderDialog("Escolha onde salvar a exportação");
    } catch (e) {
      setError(error_text(e));
      setPickFailed(true);
      return;
    }
    if (dir === null) return;
    setRunning(true);
    try {
      setResult(await command_call<ExportResult>("extras_export_all", { dir, day: today_text() }));
    } catch (e) {
      setError(error_text(e));
    } finally {
      setRunning(false);
    }
  };

  return (
    <SettingsCard
      title="Exportar tudo"
      desc="Seus dados são seus: uma cópia completa em formatos abertos, para guardar, abrir no Excel ou levar para outra ferramenta."
    >
      <ul className="list-disc pl-5 text-[13.5px] text-muted">
        <li>
          <b>quorvelle.json</b>: todos os dados, tabela por tabela.
        </li>
        <li>
          <b>csv/</b>: uma planilha por tabela (projetos, tarefas, finanças, CRM, documentos…).
        </li>
        <li>
          <b>markdown/</b>: um arquivo por projeto, com as tarefas por coluna.
        </li>
      </ul>
      <p className="text-[12.5px] text-faint">
        Não vão: o índice de busca (é refeito das suas notas) e as chaves de IA (ficam no chaveiro do sistema). As notas do Conhecimento já são
        Markdown na pasta delas.
      </p>
      <div ref={area} className="flex flex-col gap-3">
        <div>
          <Button variant="primary" icon={FolderOutput} disabled={running} onClick={() => void run()}>
            {running ? "Exportando…" : "Exportar para uma pasta"}
          </Button>
        </div>
        {error && (
          <p role="alert" className="text-[13.5px] text-error">
            {sentence_text(error)}
          </p>
        )}
      </div>
      {result && (
        <p role="status" className="text-[13.5px] text-ok">
          <Check className="mr-1 inline size-4" aria-hidden />
          {export_text(result)}
          <span className="font-mono text-[12.5px] break-all">{result.folder}</span>
        </p>
      )}
    </SettingsCard>
  );
}
