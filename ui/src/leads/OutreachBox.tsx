// The first message to a business: the user's template filled in, rewritten by the AI when asked
// (after consent for an external provider), copied, or opened in WhatsApp for the user to send.
// The back end never sends anything by itself.
import { Copy, MessageCircle, Sparkles } from "lucide-react";
import { useEffect, useState } from "react";
import { Link } from "react-router";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { day_today } from "../kit/days";
import { area_class, input_class } from "../kit/forms";
import { AI_PROVIDERS } from "../settings/ai_logic";

export interface AiChoice {
  kind: string;
  id: string;
  model: string;
}

export interface OutreachPrepared {
  target: {
    name: string;
    city: string;
    phone: string;
    template: string;
    notes: string;
    offer: string;
    facts: string[];
    companyId: number | null;
    examples: string[];
  };
  provider: AiChoice | null;
  providerError: string | null;
}

/** The provider's name for the user: the external list's, else its id; "IA local" for a local model. */
export function provider_name(p: AiChoice): string {
  if (p.kind !== "external") return "IA local";
  return AI_PROVIDERS.find((x) => x.id === p.id)?.name ?? p.id;
}

export const consent_text = (p: AiChoice, facts: readonly string[]) =>
  `Para ${provider_name(p)}: o seu modelo, o que você vende e ${facts.length} dado(s) públicos da empresa (${facts.join("; ")}).`;

export const sales_bot_line = (examples: number) =>
  `Quem escreve é o bot de Vendas${examples > 0 ? `, no estilo dos seus ${examples} modelo(s)` : ", ainda sem modelos seus"}. `;

export const sent_text = (withCompany: boolean) =>
  `WhatsApp aberto com a mensagem. Revise e aperte enviar lá.${withCompany ? " Ficou registrado no histórico da empresa." : ""}`;

export interface OutreachBoxProps {
  leadId?: number | null;
  companyId?: number | null;
  opportunityId?: number | null;
  onSent?: () => void;
}

/** Give it `key={`${leadId}-${whatsapp}`}` so that it prepares again when enrichment finds a number. */
export function OutreachBox({ leadId = null, companyId = null, opportunityId = null, onSent }: OutreachBoxProps) {
  const [prepared, setPrepared] = useState<OutreachPrepared | null>(null);
  const [text, setText] = useState("");
  const [phone, setPhone] = useState("");
  const [busy, setBusy] = useState<"prepare" | "ai" | "send" | null>("prepare");
  const [consent, setConsent] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setBusy("prepare");
    setPrepared(null);
    setError(null);
    command_call<OutreachPrepared>("outreach_prepare", { leadId, companyId }).then(
      (p) => {
        if (!live) return;
        setPrepared(p);
        setText(p.target.template);
        setPhone(p.target.phone);
        setBusy(null);
      },
      (e) => {
        if (!live) return;
        setError(error_text(e));
        setBusy(null);
      },
    );
    return () => {
      live = false;
    };
  }, [leadId, companyId]);

  const provider = prepared?.provider ?? null;

  const generate = async (withConsent: boolean) => {
    if (!prepared || !provider) return;
    setConsent(false);
    setBusy("ai");
    setError(null);
    setStatus(null);
    try {
      const message = await command_call<string>("outreach_generate", {
        leadId,
        companyId,
        template: prepared.target.template,
        consent: withConsent,
      });
      setText(message);
      setStatus(`Personalizada por ${provider_name(provider)} (${provider.model}). Revise antes de enviar.`);
    } catch (e) {
      setError(error_text(e));
    }
    setBusy(null);
  };

  const ask_ai = () => {
    if (!provider) return;
    if (provider.kind === "external") setConsent(true);
    else void generate(false);
  };

  const open_whatsapp = async () => {
    const company = companyId ?? prepared?.target.companyId ?? null;
    setBusy("send");
    setError(null);
    setStatus(null);
    try {
      await command_call("outreach_whatsapp", { phone, text, companyId: company, opportunityId, today: day_today() });
      setStatus(sent_text(company !== null));
      onSent?.();
    } catch (e) {
      setError(error_text(e));
    }
    setBusy(null);
  };

  const copy = async () => {
    try {
      await clipboard_write(text);
      setStatus("Mensagem copiada.");
    } catch (e) {
      setError(error_text(e));
    }
  };

  if (busy === "prepare") return <p className="text-[13.5px] text-muted">Preparando a mensagem…</p>;

  return (
    <div className="flex flex-col gap-3" data-outreach="">
      {error && (
        <p role="alert" className="text-[13.5px] text-error" data-outreach-error="">
          {error}
        </p>
      )}
      {prepared && (
        <>
          <label className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">Mensagem para {prepared.target.name || "a empresa"}</span>
            <textarea
              className={`${area_class} min-h-[120px]`}
              placeholder="Escreva o seu modelo em Prospecção › Seu ICP › Abordagem, ou digite aqui."
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted">WhatsApp</span>
            <input className={input_class} placeholder="(19) 9xxxx-xxxx" value={phone} onChange={(e) => setPhone(e.target.value)} />
          </label>
          {consent && provider && (
            <div className="flex flex-col gap-2 rounded-lg border border-amber-line bg-raised p-3" data-consent="">
              <strong className="text-[13.5px]">Isto vai sair do seu computador</strong>
              <p className="text-[13px] text-muted">{consent_text(provider, prepared.target.facts)}</p>
              <div className="flex gap-2">
                <Button variant="primary" onClick={() => void generate(true)}>
                  Enviar
                </Button>
                <Button variant="ghost" onClick={() => setConsent(false)}>
                  Cancelar
                </Button>
              </div>
            </div>
          )}
          <div className="flex flex-wrap gap-2">
            <Button icon={Sparkles} disabled={busy !== null || !provider} title={prepared.providerError ?? undefined} onClick={ask_ai}>
              {busy === "ai" ? "Personalizando…" : "Personalizar com IA"}
            </Button>
            <Button icon={Copy} disabled={text.trim() === ""} onClick={() => void copy()}>
              Copiar
            </Button>
            <Button variant="primary" icon={MessageCircle} disabled={busy !== null || text.trim() === "" || phone.trim() === ""} onClick={() => void open_whatsapp()}>
              Abrir no WhatsApp
            </Button>
          </div>
          {status && (
            <p role="status" className="text-[13.5px] text-ok" data-outreach-status="">
              {status}
            </p>
          )}
          {!provider && prepared.providerError && <p className="text-[13px] text-muted">Para personalizar com IA: {prepared.providerError}</p>}
          <p className="text-[13px] text-muted">
            {sales_bot_line(prepared.target.examples.length)}
            <Link className="text-link underline" to="/bots">
              {prepared.target.examples.length > 0 ? "Editar modelos" : "Colar modelos"}
            </Link>
          </p>
        </>
      )}
      <p className="text-[12.5px] text-faint">O Quorvelle não envia sozinho: o WhatsApp abre com o texto e você aperta enviar.</p>
      {leadId !== null && (
        <p className="text-[12.5px] text-faint">
          Antes de enviar, confira no WhatsApp se o nome do contato é mesmo da empresa: o número veio de fonte pública (Google Maps, site ou planilha) e pode estar
          desatualizado. Se for de outra pessoa, não envie; troque o número aqui.
        </p>
      )}
    </div>
  );
}
