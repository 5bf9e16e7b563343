// The campaign, spend and touch dialogs. A failed command keeps the dialog open with what was typed;
// its message goes to the screen's error line.
import { Trash2 } from "lucide-react";
import { type ReactNode, useState } from "react";
import { Badge } from "../../kit/Badge";
import { Button } from "../../kit/Button";
import { Dialog, Field, area_class, icon_button, input_class } from "../../kit/forms";
import { today_text } from "../../kit/format";
import { error_text } from "../../bridge/command";
import { mkt_campaign_delete, mkt_campaign_save, mkt_match_url, mkt_spend_add, mkt_spend_delete, mkt_touch_delete, mkt_touch_save } from "./api";
import { channel_options, is_paid_channel, mkt_money, short_day, slugify, typed_cents } from "./format";
import { touch_campaigns, touch_start, touch_with_campaign, touch_with_match } from "./journey";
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

/** "De onde veio": records how a lead came in, by hand or from the address it used. */
export function TouchDialog({ scope, data, companyId, act, onClose }: { scope: string; data: MktData; companyId: number | null; act: Act; onClose: () => void }) {
  const [company, setCompany] = useState<number | null>(() => companyId ?? data.companies[0]?.id ?? null);
  const [touch, setTouch] = useState(() => touch_start(company ?? 0, today_text()));
  const [url, setUrl] = useState("");
  const [message, setMessage] = useState("");
  const touches = data.touches.filter((t) => t.companyId === company);
  const campaigns = touch_campaigns(data.campaigns, touch);
  const read = async () => {
    try {
      const m = await mkt_match_url(scope, url);
      setTouch((t) => touch_with_match(t, m).touch);
      setMessage(touch_with_match(touch, m).message);
    } catch (e) {
      setMessage(error_text(e));
    }
  };
  const choose_campaign = (id: string) => setTouch((t) => touch_with_campaign(t, id === "" ? null : (campaigns.find((c) => String(c.id) === id) ?? null)));
  const save = () =>
    void act(() => mkt_touch_save({ ...touch, companyId: company ?? 0 })).then((ok) => {
      if (ok) onClose();
    });
  if (data.companies.length === 0) {
    return (
      <MktDialog title="De onde veio" onClose={onClose}>
        <p className="text-[14px] text-muted">Ainda não há empresas no CRM deste escopo. Os leads entram por lá.</p>
      </MktDialog>
    );
  }
  return (
    <MktDialog title="De onde veio" onClose={onClose}>
      <Field label="Lead (empresa do CRM)">
        <select className={input_class} value={company ?? ""} onChange={(e) => setCompany(Number(e.target.value))}>
          {data.companies.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>
      {touches.length > 0 && (
        <div>
          <h3 className="mb-1.5 text-[13px] font-medium text-muted">Toques já registrados</h3>
          <ul className="flex flex-col" aria-label="Toques já registrados">
            {touches.map((t) => (
              <li key={t.id} className="flex items-center gap-3 border-t border-line py-1.5 text-[13px]" data-mkt-touch={t.id}>
                <span className="w-11 font-mono text-[12px] text-muted">{short_day(t.at)}</span>
                <span>{t.channel}</span>
                <span className="min-w-0 flex-1 truncate text-muted">{t.note}</span>
                <button type="button" className={icon_button} aria-label="Apagar toque" title="Apagar toque" onClick={() => void act(() => mkt_touch_delete(t.id ?? 0))}>
                  <Trash2 size={15} aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className="flex flex-col gap-1.5">
        <Field label="Colar o link que ele usou (opcional)">
          <input
            className={`${input_class} font-mono text-[12.5px]`}
            value={url}
            spellCheck={false}
            placeholder="https://…?utm_source=…&utm_campaign=…"
            onChange={(e) => setUrl(e.target.value)}
          />
        </Field>
        <div className="flex items-start gap-3">
          <p className="min-w-0 flex-1 text-[12.5px] text-muted" role="status" data-mkt-match="">
            {message}
          </p>
          <Button disabled={url.trim() === ""} onClick={() => void read()}>
            Ler
          </Button>
        </div>
      </div>
      <Field label="Campanha">
        <select className={input_class} value={touch.campaignId ?? ""} onChange={(e) => choose_campaign(e.target.value)}>
          <option value="">Sem campanha</option>
          {campaigns.map((c) => (
            <option key={c.id} value={c.id ?? ""}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Canal">
        <select className={input_class} value={touch.channel} onChange={(e) => setTouch((t) => ({ ...t, channel: e.target.value }))}>
          {channel_options(touch.channel).map((ch) => (
            <option key={ch} value={ch}>
              {ch}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Dia">
        <input type="date" className={input_class} value={touch.at} onChange={(e) => setTouch((t) => ({ ...t, at: e.target.value }))} />
      </Field>
      <Field label="O que aconteceu">
        <input className={input_class} value={touch.note} placeholder="Ex.: mandou direct depois do post" onChange={(e) => setTouch((t) => ({ ...t, note: e.target.value }))} />
      </Field>
      <div className="flex justify-end border-t border-line pt-4">
        <Button variant="primary" onClick={save}>
          Registrar
        </Button>
      </div>
    </MktDialog>
  );
}
