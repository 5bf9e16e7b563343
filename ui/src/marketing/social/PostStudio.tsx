// "Estúdio do post": one post written, previewed per network, checked, sent through approval,
// scheduled, published with the assisted publishing and given its metrics. Edits stay in the
// working copy until a save step; a refused save leaves the copy as it was.
import { Check, Copy, ImagePlus, LoaderCircle, type LucideIcon, Send, Sparkles, Trash2, X } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { error_text } from "../../bridge/command";
import { provider_name } from "../../chat/chat_logic";
import { Button } from "../../kit/Button";
import { clipboard_write } from "../../kit/clipboard";
import { openDialog } from "../../kit/dialogs";
import { Field, area_class, icon_button, input_class } from "../../kit/forms";
import { Modal } from "../../kit/modal";
import { LineTabs } from "../../kit/Tabs";
import { type VariationsPrep, social_post_delete, social_post_save, social_publish_open, social_variations, social_variations_prepare } from "./api";
import {
  NETWORKS,
  POST_METRICS,
  type Post,
  checklist,
  counters,
  examples_note,
  file_name,
  localNow,
  media_added,
  media_removed,
  metric_set,
  network_info,
  network_toggled,
  over_limit_line,
  preview_network,
  preview_networks,
  preview_text,
  publish_success,
  publish_text,
  published_success,
  schedule_fields,
  schedule_value,
  status_actions,
  status_info,
} from "./social";

// The kit's button draws its icon as given; this one turns while the variations are being written.
const Spinner = ((props: { size?: number; strokeWidth?: number }) => <LoaderCircle {...props} className="animate-spin" aria-hidden />) as unknown as LucideIcon;

const MEDIA_EXTS = ["jpg", "jpeg", "png", "webp", "gif", "mp4", "mov"];

export interface PostStudioProps {
  start: Post;
  /** A save (the post's id), or -1 after a delete. */
  onSaved: (id: number) => void;
  onError: (message: string) => void;
  onClose: () => void;
  /** The screen's notice, drawn in the studio's own layer while it is open. */
  notice?: ReactNode;
}

export function PostStudio({ start, onSaved, onError, onClose, notice }: PostStudioProps) {
  const [post, setPost] = useState<Post>(start);
  const [tab, setTab] = useState(start.networks[0] ?? "instagram");
  const [prep, setPrep] = useState<VariationsPrep | null>(null);
  const [busy, setBusy] = useState(false);
  const [consent, setConsent] = useState(false);
  const [variations, setVariations] = useState<string[]>([]);
  const [success, setSuccess] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);

  useEffect(() => {
    let live = true;
    // A failure reads as no AI at all, without an explanation.
    social_variations_prepare().then(
      (p) => live && setPrep(p),
      () => live && setPrep(null),
    );
    return () => {
      live = false;
    };
  }, []);

  const edit = (changes: Partial<Post>) => setPost((p) => ({ ...p, ...changes }));

  /** Saves the working copy with `changes`; the post's id, or null when the save was refused. */
  const save = async (changes: Partial<Post>, done?: string): Promise<number | null> => {
    const next = { ...post, ...changes };
    try {
      const id = await social_post_save(next, localNow());
      setPost({ ...next, id });
      if (done !== undefined) setSuccess(done);
      onSaved(id);
      return id;
    } catch (e) {
      onError(error_text(e));
      return null;
    }
  };

  const publish = async (key: string) => {
    const id = await save({});
    if (id === null) return;
    try {
      await clipboard_write(await social_publish_open(id, key));
      setSuccess(publish_success(network_info(key)?.name ?? key));
    } catch (e) {
      onError(error_text(e));
    }
  };

  const attach = async () => {
    try {
      const chosen = await openDialog("Imagens ou vídeos do post", "Mídia", MEDIA_EXTS, true);
      if (chosen.length > 0) setPost((p) => ({ ...p, media: media_added(p.media, chosen) }));
    } catch (e) {
      onError(error_text(e));
    }
  };

  const remove = async () => {
    if (post.id === null) return;
    try {
      await social_post_delete(post.id);
    } catch (e) {
      onError(error_text(e));
      return;
    }
    onSaved(-1);
    onClose();
  };

  const ask = async (withConsent: boolean) => {
    setConsent(false);
    setBusy(true);
    try {
      setVariations(await social_variations(post.title, post.caption, post.networks, withConsent));
    } catch (e) {
      onError(error_text(e));
    } finally {
      setBusy(false);
    }
  };
  const generate = () => {
    if (!prep?.provider) return;
    if (prep.provider.kind === "local") void ask(false);
    else setConsent(true);
  };

  const text = publish_text(post);
  const fields = schedule_fields(post.scheduledAt);
  const shown = preview_network(post, tab);
  const provider = prep?.provider ?? null;

  return (
    // Escape, the X and a press outside all give the keyboard's place back to what opened the studio.
    <Modal
      label="Estúdio do post"
      onClose={onClose}
      onBackdrop={onClose}
      className="fixed inset-0 z-50 flex items-start justify-center overflow-y-auto bg-backdrop py-[4vh]"
    >
      {notice}
      <div
        className="anim-rise mx-6 grid h-[min(880px,92vh)] w-full max-w-[1340px] grid-cols-[400px_minmax(0,1fr)_300px] overflow-hidden rounded-xl border border-line-strong bg-card shadow-xl"
      >
        <section aria-label="Escrita" className="flex flex-col gap-4 overflow-y-auto border-r border-line px-5 py-4">
          <header className="flex items-center justify-between gap-3">
            <span className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">Estúdio · {status_info(post.status).label}</span>
            <button type="button" onClick={onClose} aria-label="Fechar" title="Fechar" className={icon_button}>
              <X size={16} aria-hidden />
            </button>
          </header>
          <input
            autoFocus
            aria-label="Título"
            placeholder="Título do post (só para você)"
            value={post.title}
            onChange={(e) => edit({ title: e.target.value })}
            className="w-full border-0 bg-transparent font-serif text-[22px] text-fg outline-none placeholder:text-faint"
          />
          <div className="flex flex-wrap gap-1.5" role="group" aria-label="Redes do post">
            {NETWORKS.map((n) => {
              const on = post.networks.includes(n.key);
              return (
                <button
                  key={n.key}
                  type="button"
                  aria-pressed={on}
                  onClick={() => edit({ networks: network_toggled(post.networks, n.key) })}
                  className={`h-8 rounded-md border px-2.5 text-[13px] font-medium ${on ? "border-accent bg-accent-soft text-link" : "border-line bg-card text-muted hover:text-fg"}`}
                >
                  {n.name}
                </button>
              );
            })}
          </div>
          <div className="flex flex-col gap-1.5">
            <button
              type="button"
              onClick={() => void attach()}
              className="flex h-11 w-full items-center justify-center gap-2 rounded-md border border-dashed border-line-strong text-[13.5px] text-muted hover:bg-raised hover:text-fg"
            >
              <ImagePlus size={16} aria-hidden />
              Anexar imagem ou vídeo
            </button>
            {post.media.length > 0 && (
              <ul aria-label="Arquivos anexados" className="flex flex-col gap-1">
                {post.media.map((m, i) => (
                  <li key={`${m}-${i}`} className="flex items-center gap-2 rounded-md bg-raised px-2 py-1 text-[13px]">
                    <span title={m} className="min-w-0 flex-1 truncate">
                      {file_name(m)}
                    </span>
                    <button
                      type="button"
                      aria-label="Tirar arquivo"
                      title="Tirar arquivo"
                      className={`${icon_button} size-6`}
                      onClick={() => edit({ media: media_removed(post.media, m) })}
                    >
                      <X size={13} aria-hidden />
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
          <Field label="Legenda">
            <textarea rows={9} className={area_class} value={post.caption} onChange={(e) => edit({ caption: e.target.value })} />
          </Field>
          <div className="-mt-2 flex flex-wrap gap-x-3 gap-y-1 font-mono text-[12px]" aria-label="Caracteres por rede">
            {counters(post).map((c) => (
              <span key={c.key} data-counter={c.key} className={c.over ? "font-bold text-error" : "text-ok"}>
                {c.text}
              </span>
            ))}
          </div>
          <Field label="Hashtags">
            <input className={input_class} placeholder="#exemplo #outra" value={post.hashtags} onChange={(e) => edit({ hashtags: e.target.value })} />
          </Field>
          <div className="flex flex-col gap-2 rounded-lg border border-line bg-raised/50 p-3">
            <div className="flex flex-wrap items-center gap-2">
              <Button icon={busy ? Spinner : Sparkles} disabled={busy || provider === null} title={prep?.providerError ?? undefined} onClick={generate}>
                {busy ? "Criando variações…" : "Gerar 3 variações com IA"}
              </Button>
              <span className="text-[12.5px] text-muted">{examples_note(prep?.examples ?? 0)}</span>
            </div>
            {provider === null && prep?.providerError && <p className="text-[12.5px] text-muted">Para usar a IA: {prep.providerError}</p>}
            {consent && provider && (
              <div
                role="alertdialog"
                aria-label="Confirmar envio"
                className="flex flex-col gap-2 rounded-lg border border-amber-line bg-amber-bg px-4 py-3 text-[13.5px] text-fg"
              >
                <h3 className="font-medium text-amber-fg">Isto vai sair do seu computador</h3>
                <p>Para {provider_name(provider.id)}: o título e o rascunho da legenda.</p>
                <div className="flex gap-2">
                  <Button variant="primary" icon={Send} onClick={() => void ask(true)}>
                    Enviar
                  </Button>
                  <Button onClick={() => setConsent(false)}>Cancelar</Button>
                </div>
              </div>
            )}
            {variations.length > 0 && (
              <ul className="flex flex-col gap-2" aria-label="Variações">
                {variations.map((v, i) => (
                  <li key={i}>
                    <button
                      type="button"
                      onClick={() => {
                        edit({ caption: v });
                        setVariations([]);
                      }}
                      className="flex w-full flex-col gap-1 rounded-md border border-line bg-card px-3 py-2 text-left hover:border-accent"
                    >
                      <span className="font-mono text-[10.5px] tracking-[0.14em] text-link">VARIAÇÃO {i + 1} · CLIQUE PARA USAR</span>
                      <span className="text-[13px] whitespace-pre-wrap">{v}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </section>

        <section aria-label="Prévia do post" className="flex flex-col gap-4 overflow-y-auto bg-panel px-6 py-4">
          <LineTabs
            label="Prévia"
            options={preview_networks(post).map((k) => ({ id: k, label: network_info(k)?.name ?? k }))}
            value={shown}
            onChange={setTab}
          />
          <NetworkPreview network={shown} text={text} media={post.media.length} />
          <p className="text-[12.5px] text-faint">Prévia aproximada. Cada rede mostra do seu jeito.</p>
        </section>

        <aside aria-label="Publicação" className="flex flex-col gap-4 overflow-y-auto border-l border-line px-5 py-4">
          <h3 className="text-[13px] font-semibold tracking-wide text-muted uppercase">Quando</h3>
          <div className="-mt-2 grid grid-cols-[3fr_2fr] gap-2">
            <Field label="Dia">
              <input type="date" className={input_class} value={fields.day} onChange={(e) => edit({ scheduledAt: schedule_value(e.target.value, fields.time) })} />
            </Field>
            <Field label="Hora">
              <input
                type="time"
                className={`${input_class} disabled:opacity-50`}
                value={fields.time}
                disabled={fields.day === ""}
                onChange={(e) => edit({ scheduledAt: schedule_value(fields.day, e.target.value) })}
              />
            </Field>
          </div>
          <h3 className="text-[13px] font-semibold tracking-wide text-muted uppercase">Antes de publicar</h3>
          <ul className="-mt-2 flex flex-col gap-1.5 text-[13px]">
            {checklist(post).map((c) => (
              <li key={c.label} className="flex items-start gap-2">
                <span
                  role="checkbox"
                  aria-checked={c.done}
                  aria-readonly="true"
                  aria-label={c.label}
                  className={`mt-0.5 flex size-4 shrink-0 items-center justify-center rounded-sm border ${c.done ? "border-ok bg-ok text-card" : "border-line-strong bg-card"}`}
                >
                  {c.done && <Check size={12} strokeWidth={3} aria-hidden />}
                </span>
                <span className={c.done ? "" : "text-muted"}>{c.label}</span>
              </li>
            ))}
          </ul>
          <Field label="Aprovação (o que o cliente disse)">
            <textarea rows={2} className={area_class} value={post.approvalNote} onChange={(e) => edit({ approvalNote: e.target.value })} />
          </Field>
          {success && (
            <p role="status" className="flex items-start gap-1.5 text-[13px] text-ok">
              <Check size={14} className="mt-0.5 shrink-0" aria-hidden />
              {success}
            </p>
          )}
          {post.status === "publicado" && (
            <div className="flex flex-col gap-2">
              <h3 className="text-[13px] font-semibold tracking-wide text-muted uppercase">Métricas (anote depois)</h3>
              <div className="grid grid-cols-2 gap-2">
                {POST_METRICS.map((m) => (
                  <Field key={m.key} label={m.label}>
                    <input
                      inputMode="numeric"
                      className={input_class}
                      value={post.metrics?.[m.key] ?? ""}
                      onChange={(e) => edit({ metrics: metric_set(post.metrics, m.key, e.target.value) })}
                    />
                  </Field>
                ))}
              </div>
            </div>
          )}
          <div className="flex flex-col gap-2">
            {status_actions(post).map((a) => (
              <Button key={a.label} variant={a.primary ? "primary" : "secondary"} onClick={() => void save(a.changes, a.success)}>
                {a.label}
              </Button>
            ))}
            {post.status === "agendado" && (
              <>
                <p className="text-[13px] text-muted">Publicar (copia a legenda e abre a rede):</p>
                <div className="flex flex-wrap gap-1.5">
                  {post.networks.map((k) => (
                    <Button key={k} icon={Copy} onClick={() => void publish(k)}>
                      {network_info(k)?.name ?? k}
                    </Button>
                  ))}
                </div>
                <Button variant="primary" onClick={() => void save({ status: "publicado" }, published_success)}>
                  Marquei como publicado
                </Button>
              </>
            )}
          </div>
          <div className="mt-auto flex items-center justify-between gap-2 border-t border-line pt-4">
            <Button variant="primary" onClick={() => void save({}, "Salvo.")}>
              Salvar
            </Button>
            {post.id !== null &&
              (confirming ? (
                <span className="flex items-center gap-1.5">
                  <Button onClick={() => void remove()}>Apagar</Button>
                  <Button variant="ghost" onClick={() => setConfirming(false)}>
                    Cancelar
                  </Button>
                </span>
              ) : (
                <Button variant="ghost" icon={Trash2} ariaLabel="Apagar post" title="Apagar post" onClick={() => setConfirming(true)} />
              ))}
          </div>
        </aside>
      </div>
    </Modal>
  );
}

/** An approximate preview card of one network, at most 420 px wide. */
function NetworkPreview({ network, text, media }: { network: string; text: string; media: number }) {
  const shown = preview_text(text, network);
  const over = over_limit_line(text, network);
  const square = network === "instagram" || network === "tiktok";
  const wide = network === "linkedin" || network === "facebook";
  return (
    <div className="flex flex-col gap-2" data-preview={network}>
      <article className="w-full max-w-[420px] overflow-hidden rounded-xl border border-line bg-card shadow-sm">
        {network !== "x" && (
          <header className="flex items-center gap-2 px-3 py-2.5">
            <span className="size-8 rounded-full bg-accent" aria-hidden />
            <span className="text-[13px] font-semibold">seu perfil</span>
          </header>
        )}
        {square && (
          <div className="flex aspect-square items-center justify-center bg-raised text-[13px] text-muted">
            {media > 0 ? `${media} arquivo(s) anexado(s)` : "[imagem ou vídeo]"}
          </div>
        )}
        <div className="px-3 py-3 text-[13.5px] leading-relaxed break-words whitespace-pre-wrap" data-preview-text="">
          {text === "" ? (
            <span className="text-faint">A legenda aparece aqui.</span>
          ) : (
            <>
              {shown.text}
              {shown.more && <span className="text-muted">… mais</span>}
            </>
          )}
        </div>
        {wide && (
          <div className="flex aspect-[1.91/1] items-center justify-center bg-raised text-[13px] text-muted">
            {media > 0 ? `${media} arquivo(s)` : "[imagem]"}
          </div>
        )}
      </article>
      {over && <p className="max-w-[420px] text-[13px] font-medium text-error">{over}</p>}
    </div>
  );
}
