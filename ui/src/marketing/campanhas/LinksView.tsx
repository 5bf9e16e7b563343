// The links view: the builder of tracked addresses, the saved links with their figures and the
// QR panel of one link at a time. Rebuilt with fresh fields on every scope.
import { Check, ClipboardCopy, Plus, QrCode as QrIcon, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { error_text } from "../../bridge/command";
import { Button } from "../../kit/Button";
import { clipboard_write, clipboard_write_png } from "../../kit/clipboard";
import { Field, icon_button, input_class } from "../../kit/forms";
import { QrCode, qr_modules, qr_png } from "../../kit/QrCode";
import { mkt_link_delete, mkt_link_save } from "./api";
import type { Act } from "./Dialogs";
import { linkFiguresAll } from "./figures";
import { short_day } from "./format";
import { PLACEMENTS, PLACEMENT_START, campaign_kept, dest_read, dest_write, link_query, placement_label, qr_sizes, utmUrl } from "./links";
import type { MktData, MktOpportunity } from "./records";

export const COPY_FAILED = "o link foi salvo, mas não deu para copiar: use o botão de copiar na lista";
export const SAVED_COPIED = "Link salvo e copiado.";
export const SAVED_NOT_COPIED = "Link salvo. Não deu para copiar daqui: use o botão de copiar na lista.";
export const QR_COPY_FAILED = "não deu para copiar a imagem do QR code";

/** A mark that shows for 1.8 s after `flash(key)`, then goes. */
function useFlash<K>(): [K | null, (key: K) => void] {
  const [on, setOn] = useState<K | null>(null);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const flash = useCallback((key: K) => {
    window.clearTimeout(timer.current);
    setOn(key);
    timer.current = window.setTimeout(() => setOn(null), 1800);
  }, []);
  return [on, flash];
}

const COLUMNS = "grid grid-cols-[minmax(240px,2.6fr)_minmax(130px,1.2fr)_64px_56px_64px_112px] items-center gap-3 px-4";

function QrPanel({ url, onError }: { url: string; onError: (text: string) => void }) {
  const modules = useMemo(() => qr_modules(url), [url]);
  const [copied, flash] = useFlash<true>();
  const copy = async () => {
    const png = qr_png(modules, qr_sizes(modules.length).scale);
    png.catch(() => {});
    try {
      await clipboard_write_png(png);
      flash(true);
    } catch {
      onError(QR_COPY_FAILED);
    }
  };
  return (
    <div className="flex items-center gap-5 border-t border-line bg-raised px-4 py-4" data-mkt-qr="">
      <QrCode text={url} modules={modules} label={`QR code de ${url}`} />
      <div className="flex max-w-[420px] flex-col items-start gap-3">
        <p className="text-[13.5px] leading-relaxed text-muted">
          Quem apontar a câmera abre o link com a campanha. Use no panfleto, no cardápio, no cartaz ou no cartão. Imprima com pelo menos 2 cm de lado.
        </p>
        <Button icon={copied ? Check : ClipboardCopy} onClick={() => void copy()}>
          {copied ? "Imagem copiada" : "Copiar imagem"}
        </Button>
      </div>
    </div>
  );
}

export function LinksView({
  scope,
  data,
  opps,
  act,
  reload,
  onError,
  onNew,
}: {
  scope: string;
  data: MktData;
  opps: readonly MktOpportunity[];
  act: Act;
  reload: () => Promise<void>;
  /** The screen's error line; null clears it. */
  onError: (text: string | null) => void;
  onNew: () => void;
}) {
  const active = useMemo(() => data.campaigns.filter((c) => !c.archived), [data.campaigns]);
  const [dest, setDest] = useState(() => dest_read(scope));
  const [campaignId, setCampaignId] = useState(() => campaign_kept(active, null));
  const [variation, setVariation] = useState("");
  const [placement, setPlacement] = useState(PLACEMENT_START);
  const [qrOpen, setQrOpen] = useState<number | null>(null);
  const [saved, flashSaved] = useFlash<true>();
  // What the last save did, beside its button until the link being built changes.
  const [done, setDone] = useState<string | null>(null);
  const [copied, flashCopied] = useFlash<number>();

  // The chosen campaign follows the data: when it is no longer active, the first active one.
  const kept = campaign_kept(active, campaignId);
  useEffect(() => {
    if (kept !== campaignId) setCampaignId(kept);
  }, [kept, campaignId]);
  const campaign = active.find((c) => c.id === kept) ?? null;
  const preview = campaign ? utmUrl(dest, campaign.slug, placement, variation) : "";
  const figures = useMemo(() => linkFiguresAll(data, opps), [data, opps]);
  const names = useMemo(() => new Map(data.campaigns.map((c) => [c.id, c.name])), [data.campaigns]);

  const save = async () => {
    if (!campaign || campaign.id === null) return;
    setDone(null);
    try {
      await mkt_link_save({ id: null, campaignId: campaign.id, destination: dest, placement, content: variation, url: "", createdAt: "" });
    } catch (e) {
      onError(error_text(e));
      return;
    }
    // The refusal of an earlier try is over once a link is saved.
    onError(null);
    dest_write(scope, dest);
    try {
      await clipboard_write(preview);
      flashSaved(true);
      setDone(SAVED_COPIED);
    } catch {
      setDone(SAVED_NOT_COPIED);
    }
    setVariation("");
    await reload();
  };
  const copy = async (id: number, url: string) => {
    try {
      await clipboard_write(url);
      flashCopied(id);
    } catch {
      onError(COPY_FAILED);
    }
  };

  return (
    <div className="flex flex-col gap-5">
      <div className="rounded-lg border border-line bg-card px-5 py-4 text-[14px] leading-relaxed text-muted">
        Monte o link uma vez e use na bio, no anúncio ou no e-mail. Quando o lead chegar, cole o link que ele usou em “De onde veio” e a campanha é encontrada sozinha.
      </div>
      {active.length === 0 ? (
        <div className="flex flex-col items-start gap-3 rounded-lg border border-line bg-card px-5 py-4">
          <p className="text-[14px]">O link é sempre de uma campanha.</p>
          <Button icon={Plus} onClick={onNew}>
            Nova campanha
          </Button>
        </div>
      ) : (
        <section className="flex flex-col gap-4 rounded-lg border border-line bg-card px-5 py-5" aria-label="Montar link">
          <div className="grid grid-cols-[2fr_1fr_1fr] gap-4">
            <Field label="Página de destino">
              <input
                className={`${input_class} font-mono text-[13px]`}
                value={dest}
                spellCheck={false}
                onChange={(e) => {
                  setDest(e.target.value);
                  setDone(null);
                }}
              />
            </Field>
            <Field label="Campanha">
              <select
                className={input_class}
                value={kept ?? ""}
                onChange={(e) => {
                  setCampaignId(Number(e.target.value));
                  setDone(null);
                }}
              >
                {active.map((c) => (
                  <option key={c.id} value={c.id ?? ""}>
                    {c.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Variação (opcional)">
              <input
                className={input_class}
                value={variation}
                placeholder="Ex.: vídeo curto"
                onChange={(e) => {
                  setVariation(e.target.value);
                  setDone(null);
                }}
              />
            </Field>
          </div>
          <div className="flex flex-col gap-1.5">
            <span className="text-[13px] font-medium text-muted" id="mkt-placement">
              Onde o link vai aparecer
            </span>
            <div className="flex flex-wrap gap-1.5" role="group" aria-labelledby="mkt-placement">
              {PLACEMENTS.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  aria-pressed={p.id === placement}
                  onClick={() => {
                    setPlacement(p.id);
                    setDone(null);
                  }}
                  className={`h-8 rounded-full border px-3 text-[13px] ${
                    p.id === placement ? "border-accent bg-accent-soft font-medium text-fg" : "border-line-strong text-muted hover:text-fg"
                  }`}
                >
                  {p.label}
                </button>
              ))}
            </div>
          </div>
          <div className="flex items-end gap-4">
            <div className="min-h-10 min-w-0 flex-1 rounded-md border border-line bg-raised px-3 py-2 font-mono text-[12.5px] break-all" data-mkt-preview="">
              {preview}
            </div>
            <Button variant="primary" icon={saved ? Check : ClipboardCopy} onClick={() => void save()}>
              {saved ? "Salvo e copiado" : "Salvar e copiar"}
            </Button>
          </div>
          {done && (
            <p role="status" className={`text-[13.5px] ${done === SAVED_COPIED ? "text-ok" : "text-muted"}`}>
              {done}
            </p>
          )}
        </section>
      )}
      <div>
        <div className="overflow-x-auto rounded-lg border border-line bg-card">
          <div className="min-w-[720px]" role="table" aria-label="Links salvos">
            <div className={`${COLUMNS} py-2 text-[12px] font-medium text-muted`} role="row">
              {["Link salvo", "Onde", "Criado", "Leads", "Clientes", ""].map((h, i) => (
                <span key={i} role="columnheader">
                  {h}
                </span>
              ))}
            </div>
            {data.links.length === 0 && <p className="border-t border-line px-4 py-4 text-[13.5px] text-muted">Nenhum link salvo ainda.</p>}
            {data.links.map((l) => {
              const id = l.id ?? 0;
              const n = figures.get(id);
              return (
                <div key={id} className="border-t border-line" data-mkt-link={id}>
                  <div className={`${COLUMNS} py-2.5 text-[13.5px] tabular-nums`} role="row">
                    <span className="min-w-0" role="cell">
                      <span className="block truncate font-medium">
                        {names.get(l.campaignId) ?? ""}
                        {l.content && <span className="font-normal text-muted"> · {l.content}</span>}
                      </span>
                      <span className="block truncate font-mono text-[11.5px] text-faint" title={l.url}>
                        {link_query(l.url)}
                      </span>
                    </span>
                    <span className="truncate" role="cell">
                      {placement_label(l.placement)}
                    </span>
                    <span role="cell">{short_day(l.createdAt.slice(0, 10))}</span>
                    <span role="cell">{n?.leads ?? 0}</span>
                    <span role="cell">{n?.clients ?? 0}</span>
                    <span className="flex justify-end gap-1" role="cell">
                      <button
                        type="button"
                        className={`${icon_button} ${qrOpen === id ? "bg-raised text-fg" : ""}`}
                        aria-label="QR code do link"
                        title="QR code do link"
                        aria-expanded={qrOpen === id}
                        onClick={() => setQrOpen((o) => (o === id ? null : id))}
                      >
                        <QrIcon size={15} aria-hidden />
                      </button>
                      <button
                        type="button"
                        className={icon_button}
                        aria-label={copied === id ? "Copiado" : "Copiar link"}
                        title={copied === id ? "Copiado" : "Copiar link"}
                        onClick={() => void copy(id, l.url)}
                      >
                        {copied === id ? <Check size={15} aria-hidden /> : <ClipboardCopy size={15} aria-hidden />}
                      </button>
                      <button type="button" className={icon_button} aria-label="Apagar link" title="Apagar link" onClick={() => void act(() => mkt_link_delete(id))}>
                        <Trash2 size={15} aria-hidden />
                      </button>
                    </span>
                  </div>
                  {qrOpen === id && <QrPanel url={l.url} onError={onError} />}
                </div>
              );
            })}
          </div>
        </div>
        <p className="mt-2 text-[12.5px] leading-relaxed text-faint">
          Leads e clientes contam pelos toques ligados ao link. O Quorvelle não rastreia cliques nem instala nada no seu site: você cola o link do lead em “De onde veio”, ou marca a origem à mão.
        </p>
      </div>
    </div>
  );
}
