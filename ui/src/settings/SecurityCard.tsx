import { Check, Lock, X } from "lucide-react";
import { type InputHTMLAttributes, type ReactNode, useEffect, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { QrCode } from "../kit/QrCode";
import { SettingsCard } from "../kit/SettingsCard";
import { WARN_CLASS } from "../kit/tones";
import { useUnsaved } from "../kit/unsaved";
import {
  IDLE_CHOICES,
  PASSWORD_MIN,
  SYSTEM_NAMES,
  WIZARD_STEPS,
  type WizardStep,
  capitalised,
  code_digits,
  codes_text,
  header_sentence,
  logTimeLabel,
  recovery_symbols,
  secret_groups,
  sign_in_text,
  step1_ready,
  step1_refusal,
  totp_name,
} from "../lock/lock_logic";
import { type LockStatus, lock_call, lock_now, lock_refresh, useLockState } from "../lock/lock_state";
import { PageStore, setting_text } from "../store/page_store";

interface Offer {
  secret: string;
  uri: string;
}
interface LogItem {
  at: number;
  what: string;
  how: string;
}

const FIELD = "h-10 w-full rounded-md border border-line-strong bg-raised px-3 text-[14px] text-fg outline-none focus:border-accent disabled:opacity-60";
const LABEL = "flex flex-col gap-1.5 text-[13px] font-medium";

function Alert({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p role="alert" className="text-[13.5px] text-error">
      {capitalised(text)}
    </p>
  );
}

function Field({ label, ...props }: { label: string } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className={LABEL}>
      {label}
      <input className={FIELD} {...props} />
    </label>
  );
}

function IdleChoices({ value, onPick, disabled }: { value: number | null; onPick: (m: number | null) => void; disabled?: boolean }) {
  return (
    <div role="radiogroup" aria-label="Tempo para travar" className="flex flex-wrap gap-2">
      {IDLE_CHOICES.map((c) => {
        const on = c.minutes === value;
        return (
          <button
            key={c.label}
            type="button"
            role="radio"
            aria-checked={on}
            disabled={disabled}
            onClick={() => onPick(c.minutes)}
            className={`h-8 rounded-full px-3.5 text-[13px] font-medium ${on ? "bg-accent text-on-accent" : "border border-line-strong bg-raised text-fg hover:bg-hover"}`}
          >
            {c.label}
          </button>
        );
      })}
    </div>
  );
}

/** The ten codes and the button that copies them. */
export function CodesPanel({ codes }: { codes: readonly string[] }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = window.setTimeout(() => setCopied(false), 1800);
    return () => window.clearTimeout(t);
  }, [copied]);
  return (
    <div className="flex flex-col gap-3 rounded-md border border-line bg-raised p-4">
      <ol aria-label="Códigos de recuperação" className="grid grid-cols-2 gap-x-4 gap-y-2 font-mono text-[14px] lg:grid-cols-5">
        {codes.map((c, i) => (
          <li key={c + i} title={`${i + 1}º código`}>
            {c}
          </li>
        ))}
      </ol>
      <div>
        <Button icon={copied ? Check : undefined} onClick={() => void clipboard_write(codes_text(codes)).then(() => setCopied(true), () => {})}>
          {copied ? "Copiados" : "Copiar os 10 códigos"}
        </Button>
      </div>
    </div>
  );
}

/** "Segurança": the app lock, its set-up wizard and every later change. */
export function SecurityCard() {
  const status = useLockState();
  const [wizard, setWizard] = useState(false);
  useEffect(() => {
    void lock_refresh().catch(() => {});
  }, []);
  if (!status) return <SettingsCard title="Segurança" desc="">{null}</SettingsCard>;
  const on = status.enabled;
  const log = Array.isArray(status.log) ? (status.log as LogItem[]) : [];
  return (
    <SettingsCard
      title="Segurança"
      aside={<Badge tone={on ? "ok" : "muted"}>{on ? "ligada" : "desligada"}</Badge>}
      desc={header_sentence(status)}
    >
      {on && (
        <div>
          <Button icon={Lock} onClick={() => void lock_now("botao").catch(() => {})}>
            Travar agora · Ctrl+L
          </Button>
        </div>
      )}
      {!on && !wizard && (
        <div>
          <Button variant="primary" onClick={() => setWizard(true)}>
            Ligar a segurança
          </Button>
        </div>
      )}
      {!on && wizard && <Wizard status={status} onClose={() => setWizard(false)} />}
      {on && <Rows status={status} />}
      {log.length > 0 && <RecentLog items={log.slice(0, 8)} />}
    </SettingsCard>
  );
}

function RecentLog({ items }: { items: LogItem[] }) {
  return (
    <div className="rounded-md border border-line p-4">
      <h3 className="mb-2 text-[13.5px] font-semibold">Acessos recentes</h3>
      <table className="w-full table-fixed text-[13px]">
        <tbody>
          {items.map((e, i) => (
            <tr key={i} className={e.what === "Tentativa errada" ? WARN_CLASS : "text-muted"}>
              <td className="w-[110px] py-0.5 font-mono text-[12.5px]">{logTimeLabel(e.at)}</td>
              <td className="w-[160px] py-0.5">{e.what}</td>
              <td className="truncate py-0.5" title={e.how}>
                {e.how}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Wizard({ status, onClose }: { status: LockStatus; onClose: () => void }) {
  const [step, setStep] = useState<WizardStep>(1);
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [idle, setIdle] = useState<number | null>(15);
  const [offer, setOffer] = useState<Offer | null>(null);
  const [code, setCode] = useState("");
  const [totpOk, setTotpOk] = useState(false);
  const [helloOk, setHelloOk] = useState(false);
  const [codes, setCodes] = useState<string[]>([]);
  const [fourth, setFourth] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };
  const cancel = () => {
    void command_call("sec_setup_cancel").catch(() => {});
    onClose();
  };
  const step1 = () => {
    const refusal = step1_refusal(password, repeat);
    if (refusal) return setError(refusal);
    void run(async () => {
      await command_call("sec_setup_password", { password });
      const o = await command_call<Offer>("sec_totp_new", { name: totp_name(setting_text(PageStore.get().settings, "profile.name")) });
      setOffer(o);
      setStep(2);
    });
  };
  const typed = (v: string) => {
    setCode(v);
    if (v.length !== 6) return;
    void run(async () => {
      const ok = await command_call<boolean>("sec_totp_check", { code: v });
      if (ok) setTotpOk(true);
      else throw new Error("código errado: confira se o relógio do celular está certo e digite o código que está na tela agora");
    });
  };
  const helloCheck = () =>
    void run(async () => {
      const ok = await command_call<boolean>("sec_hello_check");
      if (ok) setHelloOk(true);
      else throw new Error("a biometria não confirmou");
    });
  const step2 = () =>
    void run(async () => {
      setCodes(await command_call<string[]>("sec_codes_new"));
      setFourth("");
      setStep(3);
    });
  const passwordOnly = () =>
    void run(async () => {
      await command_call("sec_setup_finish", { confirm: "", idleMin: idle });
      await lock_refresh().catch(() => {});
      onClose();
    });
  const finish = () =>
    void run(async () => {
      await lock_call("sec_setup_finish", { confirm: fourth, idleMin: idle });
      onClose();
    });

  return (
    <div className="flex flex-col gap-4 rounded-md border border-line-strong p-5">
      <div className="flex items-start justify-between gap-3">
        <div className="flex-1">
          <p className="font-mono text-[11px] tracking-[0.16em] text-muted">LIGAR A SEGURANÇA · PASSO {step} DE 3</p>
          <ol className="mt-3 grid grid-cols-3 gap-3 text-[12.5px]">
            {WIZARD_STEPS.map((name, i) => (
              <li
                key={name}
                aria-current={i + 1 === step ? "step" : undefined}
                className={`border-t-2 pt-1.5 ${i + 1 <= step ? "border-accent" : "border-line"} ${i + 1 === step ? "font-semibold text-fg" : "text-muted"}`}
              >
                {i + 1} · {name}
              </li>
            ))}
          </ol>
        </div>
        <Button variant="ghost" icon={X} ariaLabel="Cancelar" title="Cancelar" onClick={cancel} />
      </div>

      {step === 1 && (
        <form
          className="flex flex-col gap-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (step1_ready(password, repeat, busy)) step1();
          }}
        >
          <h3 className="text-[16px] font-semibold">Escolha a senha do Quorvelle</h3>
          <p className="text-[13.5px] text-muted">
            Ela é pedida ao abrir o app e depois de um tempo parado. Fica só neste computador, embaralhada: ninguém consegue recuperar, nem o Quorvelle. Use uma
            frase que você lembre, com pelo menos {PASSWORD_MIN} caracteres.
          </p>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Senha" type="password" autoFocus autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
            <Field label="Repita a senha" type="password" autoComplete="new-password" value={repeat} onChange={(e) => setRepeat(e.target.value)} />
          </div>
          <div className="flex flex-col gap-2">
            <span className="text-[13px] font-medium">Travar depois de parado</span>
            <IdleChoices value={idle} onPick={setIdle} />
          </div>
          <Alert text={error} />
          <div className="flex gap-2">
            <Button type="submit" variant="primary" disabled={!step1_ready(password, repeat, busy)}>
              Continuar
            </Button>
            <Button onClick={cancel}>Cancelar</Button>
          </div>
        </form>
      )}

      {step === 2 && offer && (
        <div className="flex flex-col gap-4">
          <h3 className="text-[16px] font-semibold">Um segundo jeito de provar que é você</h3>
          <div className="grid gap-3 lg:grid-cols-2">
            <div className={`flex flex-col gap-3 rounded-md border p-4 ${totpOk ? "border-ok" : "border-line"}`}>
              <div className="flex items-center gap-2">
                <h4 className="text-[14px] font-semibold">App autenticador</h4>
                <Badge>recomendado</Badge>
              </div>
              <p className="text-[13px] text-muted">Aponte a câmera do Google Authenticator, do Authy ou do seu app de senhas para o código.</p>
              <div className="flex flex-wrap items-start gap-4">
                <QrCode text={offer.uri} label="QR code para o app autenticador" />
                <div className="min-w-0 flex-1 text-[13px]">
                  <p className="text-muted">Sem câmera? Digite a chave:</p>
                  <p className="mt-1 font-mono text-[13px] break-words" data-testid="totp-secret">
                    {secret_groups(offer.secret)}
                  </p>
                </div>
              </div>
              <Field label="Digite o código que apareceu no app" inputMode="numeric" autoComplete="one-time-code" disabled={totpOk} value={code} onChange={(e) => typed(code_digits(e.target.value))} />
              {totpOk && (
                <p className="flex items-center gap-1.5 text-[13px] text-ok">
                  <Check size={15} aria-hidden /> Código certo. O app está ligado ao Quorvelle.
                </p>
              )}
            </div>
            <div className={`flex flex-col gap-3 rounded-md border p-4 ${helloOk ? "border-ok" : "border-line"}`}>
              <h4 className="text-[14px] font-semibold">Biometria</h4>
              <p className="text-[13px] text-muted">Digital ou rosto, pelo sistema. Mais rápido no dia a dia; vale só neste computador.</p>
              {status.helloAvailable === true ? (
                <div>
                  <Button disabled={busy || helloOk} onClick={helloCheck}>
                    Usar a biometria
                  </Button>
                </div>
              ) : (
                <p className="text-[13px] text-muted">{SYSTEM_NAMES.helloUnavailable}</p>
              )}
              {helloOk && <p className="text-[13px] text-ok">Biometria confirmada.</p>}
              <p className="text-[12.5px] text-faint">Dá para ter os dois: a biometria no dia a dia e o app autenticador como reserva.</p>
            </div>
          </div>
          <p className="text-[13px] text-muted">
            <strong className="text-fg">No passo 3</strong> saem 10 códigos de uso único, para o dia em que o celular sumir ou a biometria falhar.
          </p>
          <Alert text={error} />
          <div className="flex flex-wrap gap-2">
            <Button variant="primary" disabled={busy || !(totpOk || helloOk)} onClick={step2}>
              Continuar
            </Button>
            <Button disabled={busy} onClick={passwordOnly}>
              Só senha, sem 2º fator
            </Button>
            <Button onClick={cancel}>Cancelar</Button>
          </div>
        </div>
      )}

      {step === 3 && (
        <form
          className="flex flex-col gap-4"
          onSubmit={(e) => {
            e.preventDefault();
            if (!busy && recovery_symbols(fourth) >= 8) finish();
          }}
        >
          <h3 className="text-[16px] font-semibold">Guarde os códigos de recuperação</h3>
          <p className="text-[13.5px] text-muted">
            Se o celular sumir ou a biometria falhar, cada código abre o Quorvelle uma vez, depois da senha. Guarde fora deste computador: no gerenciador de senhas
            ou escritos no papel. Esquecer a senha e perder os códigos significa perder o acesso.
          </p>
          <CodesPanel codes={codes} />
          <div className="max-w-[320px]">
            <Field label="Para conferir, digite o 4º código" className={`${FIELD} font-mono uppercase`} value={fourth} onChange={(e) => setFourth(e.target.value.toUpperCase())} />
          </div>
          <Alert text={error} />
          <div className="flex gap-2">
            <Button type="submit" variant="primary" disabled={busy || recovery_symbols(fourth) < 8}>
              Guardei · ligar a segurança
            </Button>
            <Button
              onClick={() => {
                setError(null);
                setStep(2);
              }}
            >
              Voltar
            </Button>
          </div>
        </form>
      )}
    </div>
  );
}

type FormName = "password" | "phone" | "hello" | "codes" | "off";

function Row({ title, text, children }: { title: string; text?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3 border-t border-line pt-4 first:border-t-0 first:pt-0">
      <div className="min-w-0">
        <h3 className="text-[14px] font-semibold">{title}</h3>
        {text && <p className="text-[13px] text-muted">{text}</p>}
      </div>
      <div className="flex flex-wrap gap-2">{children}</div>
    </div>
  );
}

function Rows({ status }: { status: LockStatus }) {
  const [form, setForm] = useState<FormName | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [newCodes, setNewCodes] = useState<string[] | null>(null);
  const totp = status.totp === true;
  const hello = status.hello === true;
  const helloShown = status.helloAvailable === true || hello;
  const idle = typeof status.idleMin === "number" ? status.idleMin : null;
  const withWindows = status.lockWithWindows === true;
  const open = (f: FormName | null) => {
    setError(null);
    setForm((cur) => (cur === f ? null : f));
  };
  const prefs = (idleMin: number | null, lockWithWindows: boolean) => {
    setError(null);
    lock_call("sec_prefs", { idleMin, lockWithWindows }).catch((e) => setError(error_text(e)));
  };
  const formFor = (f: FormName) => form === f && <ChangeForm key={f} name={f} status={status} onDone={(codes) => { setForm(null); if (codes) setNewCodes(codes); }} onCancel={() => open(null)} />;
  return (
    <div className="flex flex-col gap-4 rounded-md border border-line p-4">
      <Row title="Como entrar" text={sign_in_text(status)}>
        <Button onClick={() => open("password")}>Trocar a senha</Button>
        <Button onClick={() => open("phone")}>{totp ? "Trocar o celular" : "Ligar o app autenticador"}</Button>
        {helloShown && <Button onClick={() => open("hello")}>{hello ? "Desligar a biometria" : "Ligar a biometria"}</Button>}
      </Row>
      {formFor("password")}
      {formFor("phone")}
      {formFor("hello")}
      <Row title="Travar depois de parado" text="Sem mexer no teclado ou no mouse dentro do Quorvelle.">
        <IdleChoices value={idle} onPick={(m) => prefs(m, withWindows)} />
      </Row>
      <label className="flex items-start gap-2.5 border-t border-line pt-4 text-[14px]">
        <input type="checkbox" className="mt-1 size-4 accent-[var(--color-accent)]" checked={withWindows} onChange={(e) => prefs(idle, e.target.checked)} />
        <span>
          <span className="font-medium">{SYSTEM_NAMES.lockWithSession}</span>
          <span className="block text-[13px] text-muted">Ao voltar, o Quorvelle pede a senha de novo.</span>
        </span>
      </label>
      {(totp || hello) && (
        <Row title="Códigos de recuperação" text={`${String(status.codesLeft ?? 0)} de 10 ainda não usados. Gerar novos invalida os antigos.`}>
          <Button onClick={() => open("codes")}>Gerar novos códigos</Button>
        </Row>
      )}
      {formFor("codes")}
      {newCodes && (
        <div className="flex flex-col gap-3 rounded-md border border-line-strong p-4">
          <h4 className="text-[14px] font-semibold">Códigos novos: guarde agora, eles não aparecem de novo</h4>
          <CodesPanel codes={newCodes} />
          <div>
            <Button variant="primary" onClick={() => setNewCodes(null)}>
              Guardei
            </Button>
          </div>
        </div>
      )}
      <Row title="Desligar a segurança" text="Tira a senha, o 2º fator e os códigos. O app abre direto.">
        <Button onClick={() => open("off")}>Desligar</Button>
      </Row>
      {formFor("off")}
      {form === null && <Alert text={error} />}
    </div>
  );
}

const FORM_TITLES = (name: FormName, totp: boolean, hello: boolean): [string, string] => {
  switch (name) {
    case "password":
      return ["Trocar a senha", "Trocar a senha"];
    case "phone":
      return [totp ? "Trocar o celular" : "Ligar o app autenticador", "Salvar"];
    case "hello":
      return hello ? ["Desligar a biometria", "Desligar"] : ["Ligar a biometria", "Ligar e confirmar no sistema"];
    case "codes":
      return ["Gerar novos códigos de recuperação", "Gerar"];
    default:
      return ["Desligar a segurança", "Desligar"];
  }
};

function ChangeForm({ name, status, onDone, onCancel }: { name: FormName; status: LockStatus; onDone: (codes?: string[]) => void; onCancel: () => void }) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [repeat, setRepeat] = useState("");
  const [offer, setOffer] = useState<Offer | null>(null);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [title, button] = FORM_TITLES(name, status.totp === true, status.hello === true);
  const own =
    name === "password" ? next.length >= PASSWORD_MIN && next === repeat : name === "phone" ? offer !== null && code.length === 6 : true;
  const ready = !busy && current !== "" && own;
  // True once the work went through.
  const run = async (work: () => Promise<void>): Promise<boolean> => {
    setBusy(true);
    setError(null);
    try {
      await work();
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    } finally {
      setBusy(false);
    }
  };
  const submit = async (): Promise<boolean> => {
    if (!ready) return false;
    return run(async () => {
      if (name === "password") {
        await command_call("sec_change_password", { old: current, new: next });
        await lock_refresh().catch(() => {});
        onDone();
      } else if (name === "phone") {
        await lock_call("sec_totp_save", { password: current, code });
        onDone();
      } else if (name === "hello") {
        await lock_call("sec_hello_set", { password: current, on: status.hello !== true });
        onDone();
      } else if (name === "codes") {
        const codes = await command_call<string[]>("sec_codes_regen", { password: current });
        await lock_refresh().catch(() => {});
        onDone(codes);
      } else {
        await lock_call("sec_disable", { password: current });
        onDone();
      }
    });
  };
  // The new password and the new phone are edits; the other forms only confirm an action.
  const edited = (name === "password" && (next !== "" || repeat !== "")) || (name === "phone" && offer !== null);
  useUnsaved(edited, submit);
  const showQr = () =>
    void run(async () => {
      const raw = PageStore.get().settings["profile.name"];
      setOffer(await command_call<Offer>("sec_totp_new", { name: typeof raw === "string" ? raw : "Quorvelle" }));
    });
  return (
    <form
      aria-label={title}
      className="flex flex-col gap-3 rounded-md bg-raised p-4"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <h4 className="text-[14px] font-semibold">{title}</h4>
      {name === "password" && (
        <div className="grid gap-3 sm:grid-cols-2">
          <Field label="Senha nova" type="password" autoComplete="new-password" value={next} onChange={(e) => setNext(e.target.value)} />
          <Field label="Repita a senha nova" type="password" autoComplete="new-password" value={repeat} onChange={(e) => setRepeat(e.target.value)} />
        </div>
      )}
      {name === "phone" && !offer && (
        <div>
          <Button disabled={busy} onClick={showQr}>
            Mostrar o QR code
          </Button>
        </div>
      )}
      {name === "phone" && offer && (
        <div className="flex flex-wrap items-start gap-4">
          <QrCode text={offer.uri} label="QR code para o app autenticador" />
          <div className="flex min-w-0 flex-1 flex-col gap-3 text-[13px]">
            <p className="text-muted">
              Sem câmera? <span className="font-mono text-fg">{secret_groups(offer.secret)}</span>
            </p>
            <Field label="Código do app novo" inputMode="numeric" value={code} onChange={(e) => setCode(code_digits(e.target.value))} />
            <p className="text-faint">O celular antigo deixa de valer quando você salvar.</p>
          </div>
        </div>
      )}
      <div className="max-w-[320px]">
        <Field label="Senha atual" type="password" autoFocus autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
      </div>
      <Alert text={error} />
      <div className="flex gap-2">
        <Button type="submit" variant="primary" disabled={!ready}>
          {button}
        </Button>
        <Button onClick={onCancel}>Cancelar</Button>
      </div>
    </form>
  );
}
