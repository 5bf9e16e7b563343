// The campaign and spend dialogs. A failed command keeps the dialog open with what was typed;
// its message goes to the screen's error line.
import { Trash2 } from "lucide-react";
import { type ReactNode, useState } from "react";
import { Badge } from "../../kit/Badge";
import { Button } from "../../kit/Button";
import { Dialog, Field, area_class, icon_button, input_class } from "../../kit/forms";
import { today_text } from "../../kit/format";
import { mkt_campaign_delete, mkt_campaign_save, mkt_spend_add, mkt_spend_delete } from "./api";
import { channel_options, is_paid_channel, mkt_money, short_day, slugify, typed_cents } from "./format";
import type { Campaign, MktData } from "./records";

/** Runs a command; on success the screen reloads. False when it failed (the message is shown). */
export type Act = (run: () => Promise<unknown>) => Promise<boolean>;

/** The frame the screen's dialogs share: at most 460 px, closed by a press outside. */
export function MktDialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <Dialog label={title} onClose={onClose} outsideCloses width={460}>
      <div className="flex flex-col gap-4 px-6 py-5">{children}</div>
    </Dialog>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <label className="flex items-start gap-2 text-[13.5px]">
      <input type="checkbox" className="mt-0.5" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function CampaignDialog({ start, data, act, onClose }: { start: Campaign; data: MktData; act: Act; onClose: () => void }) {
  const [c, setC] = useState(start);
  const [asking, setAsking] = useState(false);
  const stored = start.id !== null;
  const spend = stored ? data.spend.filter((s) => s.campaignId === start.id) : [];
  const links = stored ? data.links.filter((l) => l.campaignId === start.id).length : 0;
  const slug = stored ? `${start.slug} (fixo, para não quebrar links já usados)` : slugify(c.name) || "…";
  const choose_channel = (channel: string) => setC((v) => ({ ...v, channel, paid: stored ? v.paid : is_paid_channel(channel) }));
  const save = () =>
    void act(() => mkt_campaign_save(c)).then((ok) => {
      if (ok) onClose();
    });
  const remove = () =>
    void act(() => mkt_campaign_delete(start.id ?? 0)).then((ok) => {
      if (ok) onClose();
    });
  return (
    <MktDialog title={stored ? "Campanha" : "Nova campanha"} onClose={onClose}>
      <Field label="Nome">
        <input
          autoFocus
          className={input_class}
          value={c.name}
          placeholder="Ex.: Sites para academias"
          onChange={(e) => {
            const name = e.target.value;
            setC((v) => ({ ...v, name }));
          }}
        />
      </Field>
      <p className="-mt-2 font-mono text-[12px] break-all text-muted" data-mkt-slug="">
        utm_campaign={slug}
      </p>
      <Field label="Canal">
        <select className={input_class} value={c.channel} onChange={(e) => choose_channel(e.target.value)}>
          {channel_options(start.channel).map((ch) => (
            <option key={ch} value={ch}>
              {ch}
            </option>
          ))}
        </select>
      </Field>
      <Check label="Tem gasto (anúncio, impulsionamento, patrocínio)" checked={c.paid} onChange={(paid) => setC((v) => ({ ...v, paid }))} />
      <Field label="Anotações">
        <textarea
          rows={2}
          className={area_class}
          value={c.notes}
          onChange={(e) => {
            const notes = e.target.value;
            setC((v) => ({ ...v, notes }));
          }}
        />
      </Field>
      {stored && (
        <>
          <Check label="Arquivada (sai do painel quando não tem gasto no período)" checked={c.archived} onChange={(archived) => setC((v) => ({ ...v, archived }))} />
          <div>
            <h3 className="mb-1.5 text-[13px] font-medium text-muted">Gastos lançados</h3>
            {spend.length === 0 ? (
              <p className="text-[13px] text-faint">Nenhum gasto ainda.</p>
            ) : (
              <ul className="flex flex-col" aria-label="Gastos lançados">
                {spend.map((s) => (
                  <li key={s.id} className="flex items-center gap-3 border-t border-line py-1.5 text-[13px]" data-mkt-spend={s.id}>
                    <span className="w-11 font-mono text-[12px] text-muted">{short_day(s.day)}</span>
                    <span className="tabular-nums">{mkt_money(s.amount)}</span>
                    <span className="min-w-0 flex-1 truncate text-muted">{s.note}</span>
                    {s.financeTx !== null && <Badge tone="muted">em Finanças</Badge>}
                    <button type="button" className={icon_button} aria-label="Apagar gasto" title="Apagar gasto" onClick={() => void act(() => mkt_spend_delete(s.id ?? 0))}>
                      <Trash2 size={15} aria-hidden />
                    </button>
                  </li>
                ))}
              </ul>
            )}
            {spend.some((s) => s.financeTx !== null) && <p className="mt-1.5 text-[12.5px] text-faint">Apagar um gasto aqui não apaga a despesa em Finanças.</p>}
          </div>
          <p className="text-[13px] text-muted">{links} link(s) com rastreio nesta campanha.</p>
        </>
      )}
      <div className="flex flex-wrap items-center justify-end gap-2 border-t border-line pt-4">
        {stored && !asking && (
          <Button variant="ghost" icon={Trash2} onClick={() => setAsking(true)}>
            Apagar
          </Button>
        )}
        {asking && (
          <div className="flex flex-1 flex-wrap items-center gap-2" role="group" aria-label="Apagar a campanha">
            <span className="text-[13px]">Apagar a campanha, os gastos e os links? Os toques ficam, sem campanha.</span>
            <Button onClick={remove}>Apagar</Button>
            <Button variant="ghost" onClick={() => setAsking(false)}>
              Não
            </Button>
          </div>
        )}
        <span className="flex-1" />
        <Button variant="primary" onClick={save}>
          Salvar
        </Button>
      </div>
    </MktDialog>
  );
}

/** The campaign a new spend entry starts on: the first paid active one, else the first active. */
export function spend_start(active: readonly Campaign[]): number | null {
  return (active.find((c) => c.paid) ?? active[0])?.id ?? null;
}

export function SpendDialog({ data, act, onClose, onError }: { data: MktData; act: Act; onClose: () => void; onError: (text: string) => void }) {
  const active = data.campaigns.filter((c) => !c.archived);
  const [campaignId, setCampaignId] = useState<number | null>(() => spend_start(active));
  const [day, setDay] = useState(() => today_text());
  const [amount, setAmount] = useState("");
  const [note, setNote] = useState("");
  const [toFinance, setToFinance] = useState(true);
  const send = () => {
    if (campaignId === null) return onError("crie uma campanha primeiro");
    void act(() => mkt_spend_add({ id: null, campaignId, day, amount: typed_cents(amount), note, financeTx: null }, toFinance)).then((ok) => {
      if (ok) onClose();
    });
  };
  return (
    <MktDialog title="Lançar gasto" onClose={onClose}>
      {active.length === 0 ? (
        <p className="text-[14px] text-muted">Crie uma campanha primeiro: o gasto sempre é de uma campanha.</p>
      ) : (
        <>
          <Field label="Campanha">
            <select className={input_class} value={campaignId ?? ""} onChange={(e) => setCampaignId(e.target.value === "" ? null : Number(e.target.value))}>
              {active.map((c) => (
                <option key={c.id} value={c.id ?? ""}>
                  {c.name} · {c.channel}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Dia">
            <input type="date" className={input_class} value={day} onChange={(e) => setDay(e.target.value)} />
          </Field>
          <Field label="Valor (R$)">
            <input autoFocus inputMode="decimal" className={input_class} value={amount} placeholder="900,00" onChange={(e) => setAmount(e.target.value)} />
          </Field>
          <Field label="Anotação (opcional)">
            <input className={input_class} value={note} placeholder="Ex.: recarga do cartão no Google" onChange={(e) => setNote(e.target.value)} />
          </Field>
          <Check label="Lançar também em Finanças (despesa paga, categoria Marketing)" checked={toFinance} onChange={setToFinance} />
          <div className="flex justify-end border-t border-line pt-4">
            <Button variant="primary" onClick={send}>
              Lançar
            </Button>
          </div>
        </>
      )}
    </MktDialog>
  );
}
