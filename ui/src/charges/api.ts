// The commands the Cobrança screen calls, typed.
import { command_call } from "../bridge/command";
import type { Brand, ChargeEvent, ChargeItem, Tone } from "./charges";

export const charge_items = (scope: string, from: string, to: string) => command_call<ChargeItem[]>("charge_items", { scope, from, to });
export const charge_history = (tx: number) => command_call<ChargeEvent[]>("charge_history", { tx });
export const charge_log = (tx: number, tone: Tone, channel: "copiado" | "manual", message: string, day: string) =>
  command_call<number>("charge_log", { tx, tone, channel, message, day });
export const charge_undo = (id: number) => command_call<null>("charge_undo", { id });
export const charge_whatsapp = (tx: number, phone: string, text: string, tone: Tone, day: string) =>
  command_call<null>("charge_whatsapp", { tx, phone, text, tone, day });
export const charge_email = (tx: number, to: string, subject: string, text: string, tone: Tone, day: string) =>
  command_call<null>("charge_email", { tx, to, subject, text, tone, day });
export const doc_receipt = (installment: number, today: string) => command_call<number>("doc_receipt", { installment, today });
export const doc_brand_get = (scope: string) => command_call<Brand>("doc_brand_get", { scope });
export { finance_paid } from "../financas/api";
