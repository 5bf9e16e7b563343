import { ArrowLeft, ScanFace } from "lucide-react";
import { type FormEvent, type ReactNode, useEffect, useRef, useState } from "react";
import { error_text } from "../bridge/command";
import { art_src, logo_src } from "../kit/pictures";
import { useTheme } from "../kit/theme";
import { type ChosenForm, SYSTEM_NAMES, code_digits, error_sentence, lock_form, seconds_left, wait_message } from "./lock_logic";
import { type LockStatus, lock_call } from "./lock_state";

const FORGOT_NOTE =
  "A senha não fica guardada em lugar nenhum, então ninguém consegue recuperá-la, nem o Quorvelle. Os códigos de recuperação substituem o celular, não a senha. Sem a senha, o caminho é restaurar o backup da nuvem num Quorvelle novo, com a senha ou a chave de recuperação do backup.";

const FIELD =
  "h-11 w-full rounded-md border border-line-strong bg-raised px-3 text-[15px] text-fg outline-none focus:border-accent";
const MAIN = "inline-flex h-11 w-full items-center justify-center gap-2 rounded-md bg-accent text-[15px] font-medium text-on-accent hover:bg-accent-strong disabled:opacity-50";
const SECOND = "inline-flex h-11 w-full items-center justify-center gap-2 rounded-md border border-line-strong bg-raised text-[15px] font-medium text-fg hover:bg-hover disabled:opacity-50";
const LINK = "text-[13.5px] text-link hover:underline";

/** What the lock gate shows while the app is locked: the step the back end asks for. */
export function LockScreen({ status }: { status: LockStatus }) {
  const theme = useTheme();
  const [chosen, setChosen] = useState<ChosenForm>("code");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // While the fingerprint reader waits, the way back to the password stays open: it lets the
  // reader go, and the unlock's answer to that is no news.
  const [reading, setReading] = useState(false);
  const backed = useRef(false);
  const [noteOpen, setNoteOpen] = useState(false);
  const stage = status.stage;
  const waitSecs = typeof status.waitSecs === "number" ? status.waitSecs : 0;
  const codesLeft = typeof status.codesLeft === "number" ? status.codesLeft : 0;
  const totp = status.totp === true;
  const hello = status.hello === true;

  useEffect(() => {
    setError(null);
    if (stage === "senha") setChosen("code");
  }, [stage]);
  useEffect(() => {
    if (waitSecs > 0) setError(wait_message(waitSecs));
  }, [waitSecs]);

  const run = async (name: string, args: Record<string, unknown> = {}) => {
    const hello_wait = name === "sec_unlock_hello";
    if (hello_wait) {
      backed.current = false;
      setReading(true);
    } else if (name === "sec_back" && reading) {
      backed.current = true;
    }
    setBusy(true);
    setError(null);
    try {
      await lock_call(name, args);
    } catch (e) {
      if (!(hello_wait && backed.current)) setError(error_sentence(error_text(e)));
    } finally {
      if (hello_wait) setReading(false);
      setBusy(false);
    }
  };
  const choose = (c: ChosenForm) => {
    setError(null);
    setChosen(c);
  };

  const form = lock_form(status, chosen);
  const helloButton = (main: boolean) => (
    <button type="button" className={main ? MAIN : SECOND} disabled={busy} onClick={() => void run("sec_unlock_hello")}>
      <ScanFace size={18} strokeWidth={1.8} aria-hidden />
      Usar a biometria
    </button>
  );

  return (
    <div className="flex h-full min-h-0 bg-bg">
      <LockArt theme={theme} />
      <div className="flex min-w-0 flex-1 overflow-y-auto">
        <div className="m-auto flex w-full max-w-[420px] flex-col gap-5 px-6 py-10">
          {form === "password" && <PasswordForm second={totp || hello} busy={busy} onSend={(p) => void run("sec_unlock_password", { password: p })} />}
          {form === "code" && <CodeForm busy={busy} onSend={(c) => void run("sec_unlock_code", { code: c })} />}
          {form === "recovery" && <RecoveryForm busy={busy} left={codesLeft} onSend={(c) => void run("sec_unlock_recovery", { code: c })} />}
          {form === "hello" && (
            <Heading step="Passo 2 de 2" title="Confirme com a biometria" body="Senha conferida. Agora a digital ou o rosto, como o sistema pedir." />
          )}
          {error !== null && (
            <p role="alert" className="text-[14px] text-error">
              {error}
            </p>
          )}
          {form === "hello" && helloButton(true)}
          {form === "code" && hello && (
            <>
              <div className="flex items-center gap-3 text-[12.5px] text-faint" aria-hidden>
                <span className="h-px flex-1 bg-line" />
                ou
                <span className="h-px flex-1 bg-line" />
              </div>
              {helloButton(false)}
            </>
          )}
          {stage === "segundo" && (
            <div className="flex items-center justify-between gap-3">
              <span>
                {form !== "recovery" && codesLeft > 0 && (
                  <button type="button" className={LINK} onClick={() => choose("recovery")}>
                    Usar um código de recuperação
                  </button>
                )}
                {form === "recovery" && (
                  <button type="button" className={LINK} onClick={() => choose("code")}>
                    {totp ? "Usar o código do app" : "Usar a biometria"}
                  </button>
                )}
              </span>
              <button type="button" className={`${LINK} inline-flex items-center gap-1`} disabled={busy && !reading} onClick={() => void run("sec_back")}>
                <ArrowLeft size={14} aria-hidden />
                Voltar para a senha
              </button>
            </div>
          )}
          {stage !== "segundo" && (
            <div>
              <button type="button" className={LINK} aria-expanded={noteOpen} onClick={() => setNoteOpen((o) => !o)}>
                Esqueci a senha
              </button>
              {noteOpen && <p className="mt-2 rounded-md bg-raised p-3 text-[13px] leading-relaxed text-muted">{FORGOT_NOTE}</p>}
            </div>
          )}
          {status.cloudBackup === true && (
            <p className="text-[12.5px] text-faint">O backup na nuvem continua rodando enquanto o Quorvelle está travado.</p>
          )}
        </div>
      </div>
    </div>
  );
}

function LockArt({ theme }: { theme: "light" | "dark" }) {
  return (
    <div aria-hidden className="relative hidden w-[44%] max-w-[620px] shrink-0 overflow-hidden md:block">
      <img src={art_src(1, theme)} alt="" draggable={false} className="absolute inset-0 size-full object-cover [image-rendering:pixelated]" />
      <div className="absolute inset-0 bg-gradient-to-b from-[#0b1d3acc] via-[#0b1d3a88] to-[#0b1d3af0]" />
      <div className="relative flex h-full flex-col justify-between p-10 text-white">
        <div className="flex items-center gap-3">
          <span className="flex size-10 items-center justify-center rounded-lg bg-white/90">
            <img src={logo_src("light", false)} alt="" draggable={false} className="size-7" />
          </span>
          <span className="text-[18px] font-semibold">Quorvelle</span>
          <span className="rounded-full bg-white/15 px-2.5 py-0.5 font-mono text-[11px] tracking-[0.16em]">TRAVADO</span>
        </div>
        <p className="max-w-[380px] text-[17px] leading-snug text-white/90">
          Seus clientes, contratos e notas ficam neste computador. <em className="font-semibold not-italic text-white">Ninguém abre sem você.</em>
        </p>
      </div>
    </div>
  );
}

function Heading({ step, title, body }: { step: string; title: string; body: ReactNode }) {
  return (
    <div>
      <p className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{step}</p>
      <h1 className="mt-1 text-[26px] font-semibold tracking-tight">{title}</h1>
      <p className="mt-2 text-[14px] leading-relaxed text-muted">{body}</p>
    </div>
  );
}

function PasswordForm({ second, busy, onSend }: { second: boolean; busy: boolean; onSend: (p: string) => void }) {
  const [password, setPassword] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || password === "") return;
    const p = password;
    setPassword("");
    onSend(p);
  };
  return (
    <form aria-label="Destravar" onSubmit={submit} className="flex flex-col gap-4">
      <Heading step={second ? "Passo 1 de 2" : "Quorvelle travado"} title="Digite a sua senha" body={SYSTEM_NAMES.passwordBody} />
      <label className="flex flex-col gap-1.5 text-[13px] font-medium">
        Senha
        <input type="password" autoFocus autoComplete="current-password" className={FIELD} value={password} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <button type="submit" className={MAIN} disabled={busy || password === ""}>
        {busy ? "Conferindo…" : second ? "Continuar" : "Destravar"}
      </button>
    </form>
  );
}

/** Six boxes over one invisible input, and the bar of the authenticator's 30-second step. */
export function CodeBoxes({ value, onChange, onEnter, label, disabled }: { value: string; onChange: (v: string) => void; onEnter?: () => void; label: string; disabled?: boolean }) {
  const ref = useRef<HTMLInputElement>(null);
  return (
    <div className="relative" onClick={() => ref.current?.focus()}>
      <div className="grid grid-cols-6 gap-2" aria-hidden>
        {Array.from({ length: 6 }, (_, i) => (
          <span
            key={i}
            className={`flex h-14 items-center justify-center rounded-md border bg-raised font-mono text-[24px] ${
              i <= value.length ? "border-accent" : "border-line-strong"
            }`}
          >
            {value[i] ?? ""}
          </span>
        ))}
      </div>
      <input
        ref={ref}
        autoFocus
        inputMode="numeric"
        autoComplete="one-time-code"
        maxLength={7}
        aria-label={label}
        disabled={disabled}
        value={value}
        onChange={(e) => onChange(code_digits(e.target.value))}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            onEnter?.();
          }
        }}
        className="absolute inset-0 size-full cursor-text opacity-0"
      />
    </div>
  );
}

function StepBar() {
  const [n, setN] = useState(() => seconds_left(Date.now()));
  useEffect(() => {
    const t = window.setInterval(() => setN(seconds_left(Date.now())), 500);
    return () => window.clearInterval(t);
  }, []);
  return (
    <div className="flex items-center gap-3">
      <div className="h-1 flex-1 overflow-hidden rounded-full bg-line">
        <div className="h-full rounded-full bg-accent" style={{ width: `${(n / 30) * 100}%` }} />
      </div>
      <span className="font-mono text-[12px] text-muted">troca em {n} s</span>
    </div>
  );
}

function CodeForm({ busy, onSend }: { busy: boolean; onSend: (c: string) => void }) {
  const [code, setCode] = useState("");
  const send = (c: string) => {
    if (c.length !== 6 || busy) return;
    setCode("");
    onSend(c);
  };
  const change = (c: string) => {
    if (c.length === 6 && !busy) send(c);
    else setCode(c);
  };
  return (
    <form
      aria-label="Código do autenticador"
      onSubmit={(e) => {
        e.preventDefault();
        send(code);
      }}
      className="flex flex-col gap-4"
    >
      <Heading
        step="Passo 2 de 2"
        title="Código do autenticador"
        body="Senha conferida. Abra o Google Authenticator, o Authy ou o app de senhas e digite os 6 números de “Quorvelle”."
      />
      <CodeBoxes value={code} onChange={change} onEnter={() => send(code)} label="Código de 6 dígitos" />
      <StepBar />
      <button type="submit" className={MAIN} disabled={busy || code.length !== 6}>
        {busy ? "Conferindo…" : "Destravar"}
      </button>
    </form>
  );
}

function RecoveryForm({ busy, left, onSend }: { busy: boolean; left: number; onSend: (c: string) => void }) {
  const [code, setCode] = useState("");
  return (
    <form
      aria-label="Código de recuperação"
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy && code.trim() !== "") onSend(code);
      }}
      className="flex flex-col gap-4"
    >
      <Heading
        step="Passo 2 de 2"
        title="Código de recuperação"
        body={`Para quando o celular não está com você. Cada código abre o Quorvelle uma vez; restam ${left}. Depois, gere novos em Configurações › Segurança.`}
      />
      <label className="flex flex-col gap-1.5 text-[13px] font-medium">
        Código (ex.: K7QM-2XPA)
        <input autoFocus className={`${FIELD} font-mono tracking-[0.2em]`} value={code} onChange={(e) => setCode(e.target.value.toUpperCase())} />
      </label>
      <button type="submit" className={MAIN} disabled={busy || code.trim() === ""}>
        {busy ? "Conferindo…" : "Destravar"}
      </button>
    </form>
  );
}
