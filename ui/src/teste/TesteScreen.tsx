import { Check, Copy, Database, Loader2, type LucideIcon, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { store_reload } from "../store/page_store";
import { type Checklist, type StepStatus, checked_count, checklist_read, checklist_write, note_set, report_text, status_toggle } from "./checklist";
import { test_seed } from "./seed";
import { TEST_STEPS, type TestStep } from "./steps";

interface Mode {
  test: boolean;
  dataDir: string;
}

const CARD = "rounded-lg border border-line bg-card p-5";
const OK_CARD = "border-[color-mix(in_srgb,var(--color-ok)_24%,var(--color-card))] bg-[color-mix(in_srgb,var(--color-ok)_8%,var(--color-card))]";
const BUG_CARD = "border-[color-mix(in_srgb,var(--color-error)_40%,transparent)] bg-card";

/** "/teste": the test script, the test data card, sixteen checks and the copied report. */
export function TesteScreen() {
  const [mode, setMode] = useState<Mode | null>(null);
  const [state, setState] = useState<Checklist>(() => checklist_read());
  const [log, setLog] = useState<string[]>([]);
  const [running, setRunning] = useState(false);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    let live = true;
    command_call<Mode>("app_mode")
      .then((m) => live && setMode({ test: m?.test === true, dataDir: typeof m?.dataDir === "string" ? m.dataDir : "" }))
      .catch(() => live && setMode({ test: false, dataDir: "" }));
    return () => {
      live = false;
      window.clearTimeout(copiedTimer.current);
    };
  }, []);

  const change = (next: Checklist) => {
    setState(next);
    checklist_write(next);
  };

  const seed = async () => {
    setLog([]);
    setRunning(true);
    try {
      await test_seed((line) => setLog((l) => [...l, line]));
      await store_reload();
    } catch (e) {
      setLog((l) => [...l, `Erro: ${error_text(e)}`]);
    } finally {
      setRunning(false);
    }
  };

  const copy = async () => {
    try {
      await clipboard_write(report_text(state, new Date()));
    } catch {
      return;
    }
    setCopied(true);
    window.clearTimeout(copiedTimer.current);
    copiedTimer.current = window.setTimeout(() => setCopied(false), 1600);
  };

  const count = checked_count(state);
  return (
    <div className="mx-auto flex w-full max-w-[960px] flex-col gap-6 px-8 py-10">
      <header className="anim-rise">
        <p className="font-mono text-[11.5px] tracking-[0.16em] text-faint">ROTEIRO DE TESTE · FASE 4</p>
        <h1 className="mt-2 text-[28px] font-semibold tracking-tight">
          Teste tudo em <em className="font-serif text-accent">meia hora</em>
        </h1>
        <p className="mt-1.5 text-[15px] text-muted">
          Crie os dados de teste, siga os passos e marque o que funcionou. No fim, copie o relatório e mande. O progresso fica salvo neste computador.
        </p>
      </header>

      <section className={CARD} aria-label="Dados de teste">
        <div className="flex flex-wrap items-start justify-between gap-4">
          <div className="flex min-w-0 flex-1 gap-3">
            <Database size={20} strokeWidth={1.8} className="mt-0.5 shrink-0 text-accent" aria-hidden />
            <div className="min-w-0">
              <h2 className="text-[16px] font-semibold">1. Dados de teste</h2>
              <ModeText mode={mode} />
            </div>
          </div>
          {mode?.test && (
            <Button variant="primary" icon={running ? Spinner : Database} disabled={running} onClick={() => void seed()}>
              {running ? "Criando…" : "Criar dados de teste"}
            </Button>
          )}
        </div>
        {log.length > 0 && (
          <ul aria-label="Registro dos dados de teste" className="mt-4 flex flex-col gap-1 rounded-md bg-raised p-3 font-mono text-[12.5px] text-muted">
            {log.map((line, i) => (
              <li key={i} className={line.startsWith("Erro: ") ? "text-error" : undefined}>
                {line}
              </li>
            ))}
          </ul>
        )}
        {mode?.test && (
          <p className="mt-3 text-[12.5px] text-faint">
            Crie os dados uma vez só: cada clique cria tudo de novo. Para recomeçar do zero, feche o Quorvelle, apague a pasta do banco de teste (
            <code className="font-mono">{mode.dataDir}</code>) pela linha de comando e abra de novo com{" "}
            <code className="font-mono">quorvelle --test-mode</code>.
          </p>
        )}
      </section>

      <section aria-label="Passos" className="flex flex-col gap-3">
        <div className="flex flex-wrap items-baseline justify-between gap-3">
          <h2 className="text-[16px] font-semibold">2. Passos</h2>
          <span className="text-[13px] text-muted">
            {count} de {TEST_STEPS.length} conferidos
          </span>
        </div>
        <div className="h-1.5 overflow-hidden rounded-full bg-raised" role="progressbar" aria-valuemin={0} aria-valuemax={TEST_STEPS.length} aria-valuenow={count}>
          <div className="h-full rounded-full bg-ok transition-[width]" style={{ width: `${(count / TEST_STEPS.length) * 100}%` }} />
        </div>
        {TEST_STEPS.map((step, i) => (
          <StepCard
            key={step.id}
            n={i + 1}
            step={step}
            status={state[step.id]?.status}
            note={state[step.id]?.note ?? ""}
            onToggle={(s) => change(status_toggle(state, step.id, s))}
            onNote={(text) => change(note_set(state, step.id, text))}
          />
        ))}
      </section>

      <section className={CARD} aria-label="Relatório">
        <h2 className="text-[16px] font-semibold">3. Relatório</h2>
        <p className="mt-1 text-[14px] text-muted">Copia a lista com o que funcionou e o que deu problema, com as suas anotações.</p>
        <div className="mt-4 flex flex-wrap gap-2">
          <Button variant="primary" icon={copied ? Check : Copy} onClick={() => void copy()}>
            {copied ? "Copiado" : "Copiar relatório"}
          </Button>
          <Button variant="ghost" onClick={() => change({})}>
            Recomeçar
          </Button>
        </div>
      </section>
    </div>
  );
}

// The kit's button draws its icon by size and stroke; this one turns while the seeder runs.
const Spinner = ((props: { size?: number; strokeWidth?: number }) => <Loader2 {...props} className="animate-spin" aria-hidden />) as unknown as LucideIcon;

function ModeText({ mode }: { mode: Mode | null }) {
  if (mode === null) return <p className="mt-1 text-[14px] text-muted">Verificando o modo…</p>;
  if (mode.test)
    return (
      <p className="mt-1 text-[14px] text-muted">
        Modo de teste ligado. Banco: <code className="font-mono text-[12.5px] break-all text-fg">{mode.dataDir}</code>. Seus dados reais não são tocados.
      </p>
    );
  return (
    <p className="mt-1 text-[14px] text-error">
      Este é o seu banco de verdade. Para manter os dados de teste longe dele, feche o Quorvelle e abra em modo de teste pela linha de comando (
      <code className="font-mono text-[12.5px]">quorvelle --test-mode</code>).
    </p>
  );
}

const TOGGLE = "inline-flex h-8 items-center gap-1.5 rounded-md border px-3 text-[13px] font-medium transition-colors";

function StepCard(props: {
  n: number;
  step: TestStep;
  status: StepStatus | undefined;
  note: string;
  onToggle: (s: StepStatus) => void;
  onNote: (text: string) => void;
}) {
  const { n, step, status, note } = props;
  const look = status === "ok" ? OK_CARD : status === "bug" ? BUG_CARD : "border-line bg-card";
  return (
    <article aria-label={step.title} className={`rounded-lg border p-5 ${look}`}>
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 items-baseline gap-3">
          <span className="font-mono text-[13px] text-faint">{String(n).padStart(2, "0")}</span>
          <div className="min-w-0">
            <h3 className="text-[15px] font-semibold">{step.title}</h3>
            <Link to={step.to} className="text-[13px] text-link hover:underline">
              Ir para a tela →
            </Link>
          </div>
        </div>
        <div className="flex gap-2">
          <button
            type="button"
            aria-pressed={status === "ok"}
            onClick={() => props.onToggle("ok")}
            className={`${TOGGLE} ${status === "ok" ? "border-ok bg-ok text-on-accent" : "border-line-strong bg-raised text-fg hover:bg-hover"}`}
          >
            <Check size={14} strokeWidth={2} aria-hidden />
            Funcionou
          </button>
          <button
            type="button"
            aria-pressed={status === "bug"}
            onClick={() => props.onToggle("bug")}
            className={`${TOGGLE} ${status === "bug" ? "border-error bg-error text-on-accent" : "border-line-strong bg-raised text-fg hover:bg-hover"}`}
          >
            <X size={14} strokeWidth={2} aria-hidden />
            Deu problema
          </button>
        </div>
      </div>
      <ol className="mt-3 ml-9 list-decimal space-y-1 pl-4 text-[14px] text-muted">
        {step.how.map((line, i) => (
          <li key={i}>{line}</li>
        ))}
      </ol>
      {status === "bug" && (
        <textarea
          rows={2}
          aria-label={`Anotação: ${step.title}`}
          value={note}
          onChange={(e) => props.onNote(e.target.value)}
          placeholder="O que aconteceu? (dá para colar o print no chat depois)"
          className="mt-3 ml-9 w-[calc(100%-2.25rem)] rounded-md border border-line-strong bg-raised px-3 py-2 text-[14px] text-fg outline-none focus:border-accent"
        />
      )}
    </article>
  );
}
