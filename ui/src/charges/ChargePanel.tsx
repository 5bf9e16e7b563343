import { Copy, FileText, Mail, MessageCircle, Undo2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { day_short } from "../kit/days";
import { Field, area_class, input_class } from "../kit/forms";
import { money_text } from "../kit/format";
import { PaidDayDialog } from "../kit/PaidDayDialog";
import { charge_email, charge_history, charge_log, charge_undo, charge_whatsapp, doc_receipt, finance_paid } from "./api";
import {
  type Brand,
  CHANNEL_LABEL,
  type ChargeEvent,
  type ChargeItem,
  TONES,
  TONE_LABEL,
  type Tone,
  brand_pix,
  email_subject,
  message_text,
  name_line,
  origin_line,
  state_text,
  tone_initial,
} from "./charges";

/** One action of the panel: its work answers the notice to show once the screen has reloaded. */
export type Run = (work: () => Promise<string | null>) => Promise<void>;

export const NOTICES = {
  whatsapp: "WhatsApp aberto com a mensagem. Revise e aperte enviar lá; a cobrança ficou no histórico.",
  email: "E-mail aberto com o texto. Envie por lá; a cobrança ficou no histórico.",
  copy: "Texto copiado. A cobrança ficou no histórico.",
  manual: "Marcado como cobrado hoje.",
  receipt: "Recebido: baixado em Finanças e o recibo saiu emitido.",
  generated: "Recibo emitido.",
};

export const blank = (text: string) => text.trim() === "";

/**
 * The panel of one receivable. Created afresh (by its key) whenever the receivable's id, paid day
 * or number of charges changes, so the tone, the message and the history start again.
 */
export function ChargePanel({
  item,
  brand,
  today,
  busy,
  error,
  notice,
  run,
  onError,
}: {
  item: ChargeItem;
  brand: Brand | null;
  today: string;
  busy: boolean;
  error: string | null;
  notice: string | null;
  run: Run;
  onError: (message: string) => void;
}) {
  const navigate = useNavigate();
  const has_pix = brand_pix(brand) !== "";
  const [tone, setTone] = useState<Tone>(() => tone_initial(item, today));
  const [pix, setPix] = useState(has_pix);
  const [message, setMessage] = useState(() => message_text(item, tone_initial(item, today), brand, has_pix, today));
  const [phone, setPhone] = useState(item.phone);
  const [email, setEmail] = useState(item.email);
  const [history, setHistory] = useState<ChargeEvent[]>([]);
  const [receipt, setReceipt] = useState<number | null>(item.receiptId);
  const [receiving, setReceiving] = useState(false);
  const paid = item.paidAt !== null;
  const state = state_text(item, today);

  useEffect(() => {
    let live = true;
    charge_history(item.txId).then(
      (h) => live && setHistory(h),
      (e) => live && onError(error_text(e)),
    );
    return () => {
      live = false;
    };
  }, [item.txId, onError]);

  const rewrite = (t: Tone, with_pix: boolean) => {
    setTone(t);
    setPix(with_pix);
    setMessage(message_text(item, t, brand, with_pix, today));
  };

  const whatsapp = () => run(async () => (await charge_whatsapp(item.txId, phone, message, tone, today), NOTICES.whatsapp));
  const mail = () =>
    run(async () => (await charge_email(item.txId, email, email_subject(item, tone), message, tone, today), NOTICES.email));
  const copy = () =>
    run(async () => {
      await clipboard_write(message);
      await charge_log(item.txId, tone, "copiado", message, today);
      return NOTICES.copy;
    });
  const manual = () => run(async () => (await charge_log(item.txId, tone, "manual", "", today), NOTICES.manual));
  // Marked on the day the money came in, which the user gives: the receipt takes that day too.
  const received = (day: string) =>
    run(async () => {
      await finance_paid(item.txId, day);
      if (item.installmentId === null) return `Recebido: ${money_text(item.amount)} baixado em Finanças ${day === today ? "hoje" : `em ${day_short(day)}/${day.slice(0, 4)}`}.`;
      try {
        await doc_receipt(item.installmentId, today);
        return NOTICES.receipt;
      } catch (e) {
        return `Recebido e baixado em Finanças. O recibo não saiu: ${error_text(e)}`;
      }
    });
  const generate = () =>
    run(async () => {
      if (item.installmentId === null) return null;
      setReceipt(await doc_receipt(item.installmentId, today));
      return NOTICES.generated;
    });
  const undo = (event: ChargeEvent) =>
    run(async () => {
      await charge_undo(event.id);
      setHistory((h) => h.filter((e) => e.id !== event.id));
      return null;
    });

  return (
    <div className="flex flex-col gap-4">
      <div>
        <div className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">{paid ? "Recebida" : "Cobrar"}</div>
        <h2 className="mt-1 font-serif text-[22px] leading-tight break-words">{name_line(item)}</h2>
        <p className="mt-1 text-[13.5px] text-muted">
          <span className="font-mono text-fg">{money_text(item.amount)}</span> · {origin_line(item)} ·{" "}
          <span className={state.late ? "text-error" : paid ? "text-ok" : ""}>{state.text}</span>
        </p>
      </div>
      {error && (
        <p role="alert" className="rounded-md border border-line bg-card px-3 py-2 text-[13.5px] text-error">
          {error}
        </p>
      )}
      {notice && (
        <p role="status" className="rounded-md border border-line bg-ok-bg px-3 py-2 text-[13.5px] text-ok">
          {notice}
        </p>
      )}
      {paid ? (
        <div className="flex flex-col items-start gap-3">
          <p className="text-[14px]">Entrou em {day_short(item.paidAt ?? "")}. Nada a cobrar.</p>
          {item.installmentId !== null &&
            (receipt !== null ? (
              <Button icon={FileText} onClick={() => navigate(`/contratos?doc=${receipt}`)} disabled={busy}>
                Abrir o recibo
              </Button>
            ) : (
              <Button icon={FileText} onClick={() => void generate()} disabled={busy}>
                Gerar recibo
              </Button>
            ))}
        </div>
      ) : (
        <div className="flex flex-col gap-3">
          <div role="radiogroup" aria-label="Tom da mensagem" className="flex flex-wrap gap-1 rounded-lg border border-line bg-raised p-1">
            {TONES.map((t) => (
              <button
                key={t}
                type="button"
                role="radio"
                aria-checked={t === tone}
                onClick={() => rewrite(t, pix)}
                className={`h-8 flex-1 rounded-md px-3 text-[13.5px] font-medium transition-colors ${
                  t === tone ? "bg-card text-fg shadow-sm" : "text-muted hover:text-fg"
                }`}
              >
                {TONE_LABEL[t]}
              </button>
            ))}
          </div>
          <Field label="Mensagem (pode editar)">
            <textarea rows={9} className={area_class} value={message} onChange={(e) => setMessage(e.target.value)} />
          </Field>
          <label className={`flex items-center gap-2 text-[13.5px] ${has_pix ? "" : "text-faint"}`}>
            <input type="checkbox" checked={has_pix && pix} disabled={!has_pix} onChange={(e) => rewrite(tone, e.target.checked)} />
            {has_pix ? "Pix da sua marca no fim" : "Sem Pix na sua marca (cadastre em Contratos › Sua marca)"}
          </label>
          <div className="grid grid-cols-2 gap-3">
            <Field label="WhatsApp">
              <input className={input_class} value={phone} placeholder="(11) 9xxxx-xxxx" onChange={(e) => setPhone(e.target.value)} />
            </Field>
            <Field label="E-mail">
              <input className={input_class} value={email} placeholder="financeiro@cliente.com.br" onChange={(e) => setEmail(e.target.value)} />
            </Field>
          </div>
          <div className="flex flex-wrap gap-2">
            <Button variant="primary" icon={MessageCircle} onClick={() => void whatsapp()} disabled={busy || blank(phone) || blank(message)}>
              Abrir no WhatsApp
            </Button>
            <Button icon={Mail} onClick={() => void mail()} disabled={busy || blank(email) || blank(message)}>
              E-mail
            </Button>
            <Button icon={Copy} onClick={() => void copy()} disabled={busy || blank(message)}>
              Copiar
            </Button>
          </div>
          <div className="flex flex-wrap gap-2">
            <Button variant="ghost" onClick={() => void manual()} disabled={busy}>
              Marcar como cobrado
            </Button>
            <Button variant="ghost" onClick={() => setReceiving(true)} disabled={busy}>
              {item.installmentId === null ? "Recebi · dar baixa" : "Recebi · gerar recibo"}
            </Button>
          </div>
        </div>
      )}
      {receiving && (
        <PaidDayDialog
          what={item.description}
          amount={item.amount}
          today={today}
          onClose={() => setReceiving(false)}
          onPaid={async (day) => {
            setReceiving(false);
            await received(day);
          }}
        />
      )}
      <section aria-label="Histórico da parcela" className="border-t border-line pt-4">
        <h3 className="mb-2 font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Histórico da parcela</h3>
        <ul className="flex flex-col gap-1.5 text-[13.5px]">
          {paid && (
            <li className="text-ok">
              <span className="font-mono">{day_short(item.paidAt ?? "")}</span> Recebida
            </li>
          )}
          {history.map((e) => (
            <li key={e.id} className="group flex items-center gap-2">
              <span className="font-mono text-faint">{day_short(e.at)}</span>
              <span className="min-w-0 flex-1">
                {TONE_LABEL[e.tone] ?? e.tone} · {CHANNEL_LABEL[e.channel] ?? e.channel}
              </span>
              {!paid && (
                <button
                  type="button"
                  title="Desfazer"
                  aria-label={`Desfazer a cobrança de ${day_short(e.at)}`}
                  disabled={busy}
                  onClick={() => void undo(e)}
                  className="flex size-7 items-center justify-center rounded-md text-muted opacity-0 group-hover:opacity-100 hover:bg-raised hover:text-fg focus:opacity-100"
                >
                  <Undo2 size={14} aria-hidden />
                </button>
              )}
            </li>
          ))}
          {item.due < today && (
            <li className={paid ? "text-muted" : "text-error"}>
              <span className="font-mono">{day_short(item.due)}</span> Venceu
            </li>
          )}
          {!paid && history.length === 0 && <li className="text-faint">Nenhuma cobrança ainda.</li>}
        </ul>
      </section>
      <p className="text-[12.5px] text-faint">
        O Quorvelle não envia nada sozinho: ele abre o WhatsApp ou o e-mail com o texto já escrito, e quem aperta enviar é você.
      </p>
    </div>
  );
}
