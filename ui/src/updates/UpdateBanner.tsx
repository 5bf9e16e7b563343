import { ChevronDown, ChevronUp, Download, ShieldAlert, Sparkles, X } from "lucide-react";
import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { shell_version } from "../bridge/shell";
import { page_event_listen } from "../events/page_events";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { Button } from "../kit/Button";
import { icon_button } from "../kit/forms";
import { Modal } from "../kit/modal";
import { useHolder } from "../store/holder";
import { PageStore, setting_text, usePageStore } from "../store/page_store";
import { type ReleaseEntry, ReleaseNotes, release_date_text, release_notes_between, whats_new_decide } from "./notes";
import { AUTO_CHECK_DELAY_MS, UpdateInstallState, UpdateStatus, auto_check_applies, progress_percent, update_check_run, update_install_run } from "./updates";
import { whats_new_fresh } from "./whats_new";

/** The notes of a version: a column of texts, each after an accent dot. */
export function ReleaseNotesList({ items }: { items: string[] }) {
  return (
    <ul className="flex flex-col gap-1.5 text-[13.5px]">
      {items.map((t, i) => (
        <li key={i} className="flex gap-2.5">
          <span aria-hidden className="mt-[7px] size-1.5 shrink-0 rounded-full bg-accent" />
          <span>{t}</span>
        </li>
      ))}
    </ul>
  );
}

/** The download's state in words: "Baixando a atualização…" or "Baixando a atualização 42%". */
export function progress_text(p: { done: number; total: number }): string {
  const pct = progress_percent(p);
  return pct === null ? "Baixando a atualização…" : `Baixando a atualização ${pct}%`;
}

/** The band at the top of the page area that offers a newer version; it also mounts the dialog. */
export function UpdateBanner({ testMode }: { testMode: boolean }) {
  const status = useHolder(UpdateStatus);
  const install = useHolder(UpdateInstallState);
  const store = usePageStore();
  const [dismissed, setDismissed] = useState(false);
  const [expanded, setExpanded] = useState(false);

  const applies = auto_check_applies(store.ready, store.settings["update.auto"], testMode);
  useEffect(() => {
    if (!applies) return;
    const timer = setTimeout(() => void update_check_run().catch(() => {}), AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [applies]);

  const a = status?.available ?? null;
  const shown = a !== null && !(dismissed && !a.seguranca);
  return (
    <>
      {shown && (
        <div
          role="region"
          aria-label="Atualização"
          className={`border-b px-5 py-2 text-[13px] ${
            a.seguranca ? "border-[#B3261E]/30 bg-[#FBE9E7] dark:bg-[#3A1512]" : "border-accent/30 bg-accent-soft"
          }`}
        >
          <div className="flex flex-wrap items-center gap-3">
            {a.seguranca ? (
              <ShieldAlert size={15} aria-hidden className="text-[#B3261E] dark:text-[#FF8A80]" />
            ) : (
              <Download size={15} aria-hidden className="text-link" />
            )}
            <span>
              <strong>{a.seguranca ? `Atualização de segurança ${a.version}` : `Quorvelle ${a.version} disponível`}</strong>{" "}
              <span className="text-muted">(você tem a {a.current})</span>
            </span>
            {a.todos.length > 0 ? (
              <button type="button" aria-expanded={expanded} onClick={() => setExpanded((e) => !e)} className="inline-flex items-center gap-1 text-link hover:underline">
                O que há de novo
                {expanded ? <ChevronUp size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />}
              </button>
            ) : (
              a.notes && <span className="text-muted"> · {a.notes}</span>
            )}
            <span className="flex-1" />
            {install.error && <span className="text-error">{install.error}</span>}
            {install.progress ? (
              <span className="text-link">{progress_text(install.progress)}</span>
            ) : install.armed ? (
              <span className="text-link">Pronta: instala quando você fechar o app</span>
            ) : (
              <span className="flex items-center gap-2">
                <button type="button" onClick={() => void update_install_run("agora")} className="h-7 rounded-md bg-accent px-3 text-[12.5px] font-medium text-on-accent hover:bg-accent-strong">
                  Atualizar agora
                </button>
                <button
                  type="button"
                  title="Baixa agora e instala quando você fechar o Quorvelle"
                  onClick={() => void update_install_run("ao-fechar")}
                  className="h-7 rounded-md border border-line-strong px-3 text-[12.5px] font-medium hover:bg-hover"
                >
                  Ao fechar o app
                </button>
                {!a.seguranca && (
                  <button type="button" aria-label="Depois" title="Depois" onClick={() => setDismissed(true)} className={`${icon_button} size-7`}>
                    <X size={14} aria-hidden />
                  </button>
                )}
              </span>
            )}
          </div>
          {expanded && a.todos.length > 0 && (
            <div className="mt-2 ml-7 max-w-[760px]">
              <ReleaseNotesList items={a.todos} />
            </div>
          )}
          {a.seguranca && <p className="mt-1 ml-7 text-[12.5px] text-muted">Corrige um problema de segurança. Leva menos de um minuto e seus dados ficam como estão.</p>}
        </div>
      )}
      <WhatsNewDialog testMode={testMode} />
    </>
  );
}

/** "O que há de novo": once after an update, and on the page event for the running version. */
export function WhatsNewDialog({ testMode }: { testMode: boolean }) {
  const ready = usePageStore().ready;
  const [entries, setEntries] = useState<ReleaseEntry[]>([]);
  const [installed, setInstalled] = useState("");
  const [fromEvent, setFromEvent] = useState(false);

  useEffect(() => {
    if (!ready || testMode) return;
    const v = shell_version();
    if (v === "") return;
    setInstalled(v);
    const settings = PageStore.get().settings;
    const stored = storage_read(STORAGE_KEYS.novidadesVista, "");
    const worked = setting_text(settings, "ui.segment") !== "" || setting_text(settings, "vault.path") !== "";
    const d = whats_new_decide(ReleaseNotes, v, stored === "" ? null : stored, worked, whats_new_fresh());
    if (d.store !== null) storage_write(STORAGE_KEYS.novidadesVista, d.store);
    if (d.entries.length > 0) {
      setFromEvent(false);
      setEntries(d.entries);
    }
  }, [ready, testMode]);

  useEffect(
    () =>
      page_event_listen("quorvelle:novidades", () => {
        const v = shell_version();
        if (v === "") return;
        const newest = release_notes_between(ReleaseNotes, "0.0.0", v).slice(0, 1);
        setInstalled(v);
        setFromEvent(true);
        setEntries(newest);
      }),
    [],
  );

  if (entries.length === 0) return null;
  const close = () => setEntries([]);
  // Over the whole window, outside the frame's sticky band.
  return createPortal(
    <Modal label="O que há de novo" onClose={close} onBackdrop={close} className="fixed inset-0 z-50 flex items-center justify-center bg-[#080E22]/45 p-6">
      <div
        className="anim-rise flex max-h-[80vh] w-full max-w-[560px] flex-col gap-4 overflow-y-auto rounded-2xl border border-line-strong bg-card p-7 shadow-xl"
      >
        <div className="flex items-start gap-3" data-dialog-head="">
          <span className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-link">
            <Sparkles size={20} aria-hidden />
          </span>
          <div className="min-w-0 flex-1">
            <p className="font-mono text-[11px] tracking-[0.16em] text-link uppercase">{fromEvent ? `VERSÃO ${installed}` : `ATUALIZADO PARA A ${installed}`}</p>
            <h2 className="font-serif text-[24px] leading-tight">O que há de novo</h2>
          </div>
          <button type="button" aria-label="Fechar" title="Fechar" onClick={close} className={icon_button}>
            <X size={16} aria-hidden />
          </button>
        </div>
        {entries.map((e) => (
          <section key={e.version} className="flex flex-col gap-2">
            {entries.length > 1 && (
              <h3 className="font-mono text-[12px] text-muted">
                Versão {e.version}
                {e.date ? ` · ${release_date_text(e.date)}` : ""}
              </h3>
            )}
            <ReleaseNotesList items={e.todos} />
          </section>
        ))}
        <div className="flex justify-end">
          <Button variant="primary" onClick={close}>
            Entendi
          </Button>
        </div>
      </div>
    </Modal>,
    document.body,
  );
}
