// Plain rules of the lock screen and the security card: which form shows, the texts built from the
// status, and the small input clean-ups. The components only draw what these answer.
import type { LockStatus } from "./lock_state";

/** The Linux names of the system parts the lock talks about. */
export const SYSTEM_NAMES = {
  passwordBody: "A senha do Quorvelle, não a do sistema.",
  lockWithSession: "Travar ao bloquear a sessão do sistema",
  hello: "biometria",
  helloUnavailable: "Não está disponível neste sistema.",
} as const;

export type ChosenForm = "code" | "recovery";
export type LockForm = "password" | "recovery" | "code" | "hello";

/** The form the lock screen's right column shows. */
export function lock_form(status: Pick<LockStatus, "stage"> & { totp?: unknown }, chosen: ChosenForm): LockForm {
  if (status.stage !== "segundo") return "password";
  if (chosen === "recovery") return "recovery";
  return status.totp === true ? "code" : "hello";
}

/** A failure's text with an upper-case first letter. */
export function capitalised(text: string): string {
  return text.length === 0 ? text : text.charAt(0).toLocaleUpperCase("pt-BR") + text.slice(1);
}

/** A failure's text as the lock screen shows it: a capital first letter and a closing stop. */
export function error_sentence(text: string): string {
  const t = capitalised(text.trim());
  if (t === "") return t;
  return /[.!?]$/.test(t) ? t : `${t}.`;
}

/** The lock screen's wait message. */
export function wait_message(secs: number): string {
  return `Muitas tentativas erradas: espere ${secs} s.`;
}

/** Only the digits of a typed code, at most six. */
export function code_digits(text: string): string {
  return text.replace(/\D+/g, "").slice(0, 6);
}

/** Seconds left in the authenticator's current 30-second step. */
export function seconds_left(now_ms: number): number {
  return 30 - (Math.floor(now_ms / 1000) % 30);
}

/** The secret in groups of four, for typing it by hand. */
export function secret_groups(secret: string): string {
  return (secret.match(/.{1,4}/g) ?? []).join(" ");
}

/** The letters A to Z and digits of a typed recovery code. */
export function recovery_symbols(text: string): number {
  return (text.toUpperCase().match(/[A-Z0-9]/g) ?? []).length;
}

/** The text "Copiar os 10 códigos" puts on the clipboard. */
export function codes_text(codes: readonly string[]): string {
  const lines = codes.map((c, i) => `${String(i + 1).padStart(2, " ")}. ${c}\n`);
  return `Quorvelle · códigos de recuperação (cada um vale uma vez)\n\n${lines.join("")}`;
}

export interface IdleChoice {
  minutes: number | null;
  label: string;
}

export const IDLE_CHOICES: readonly IdleChoice[] = [
  { minutes: 5, label: "5 min" },
  { minutes: 15, label: "15 min" },
  { minutes: 60, label: "1 hora" },
  { minutes: null, label: "Só ao abrir" },
];

export function idle_label(minutes: number): string {
  return IDLE_CHOICES.find((c) => c.minutes === minutes)?.label ?? `${minutes} min`;
}

/** The second factors that are on, joined for the card's texts. */
export function factor_list(status: { totp?: unknown; hello?: unknown; [member: string]: unknown }): string {
  const f: string[] = [];
  if (status.totp === true) f.push("app autenticador");
  if (status.hello === true) f.push(SYSTEM_NAMES.hello);
  return f.join(" · ");
}

export const LOCK_OFF_TEXT =
  "Trave o Quorvelle com senha e, se quiser, com o código do celular ou a biometria. Vale para quem divide o computador ou leva o notebook para fora.";

/** The sentence under the card's title. */
export function header_sentence(status: { enabled: boolean; totp?: unknown; hello?: unknown; idleMin?: number | null }): string {
  if (!status.enabled) return LOCK_OFF_TEXT;
  const factors = factor_list(status);
  let s = "Senha";
  if (factors) s += ` + ${factors}`;
  s += " ao abrir";
  if (typeof status.idleMin === "number" && status.idleMin > 0) s += ` e depois de ${idle_label(status.idleMin)} parado`;
  return `${s}. Enquanto travado, nada do app responde, só a tela de trava.`;
}

/** How the user signs in, for the card's first row. */
export function sign_in_text(status: { totp?: unknown; hello?: unknown; [member: string]: unknown }): string {
  const factors = factor_list(status);
  return factors ? `Senha · ${factors}` : "Senha (sem 2º fator)";
}

const two = (n: number) => String(n).padStart(2, "0");

/** The label of a security-log time (seconds since 1970), in local time. */
export function logTimeLabel(at: number, now: Date = new Date()): string {
  const d = new Date(at * 1000);
  const time = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const day = (x: Date) => new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime();
  const today = day(now);
  const yesterday = day(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1));
  const that = day(d);
  if (that === today) return `hoje ${time}`;
  if (that === yesterday) return `ontem ${time}`;
  return `${two(d.getDate())}/${two(d.getMonth() + 1)} ${time}`;
}

export type WizardStep = 1 | 2 | 3;

export const WIZARD_STEPS = ["Senha", `App autenticador ou ${SYSTEM_NAMES.hello}`, "Códigos de recuperação"] as const;

export const PASSWORD_MIN = 8;

/** Whether step 1's "Continuar" may be pressed. */
export function step1_ready(password: string, repeat: string, busy: boolean): boolean {
  return !busy && password.length >= PASSWORD_MIN && repeat !== "";
}

/** Step 1's own refusal before any call, or null. */
export function step1_refusal(password: string, repeat: string): string | null {
  return password !== repeat ? "as duas senhas estão diferentes" : null;
}

/** The name offered to the authenticator app. */
export function totp_name(profile_name: string): string {
  return profile_name.trim() || "Quorvelle";
}
