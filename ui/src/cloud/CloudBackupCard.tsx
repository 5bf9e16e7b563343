import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { command_call, error_text } from "../bridge/command";
import { page_event_listen } from "../events/page_events";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { folderDialog, openDialog } from "../kit/dialogs";
import { size_mb_text } from "../kit/format";
import { input_class } from "../kit/forms";
import {
  CARD_LINK as LINK,
  CARD_TILE as TILE,
  CARD_TILE_HEAD as TILE_HEAD,
  CardTopLine,
  type CardMessage as Message,
  SettingsCard,
} from "../kit/SettingsCard";
import { WARN_CLASS } from "../kit/tones";
import { useUnsaved } from "../kit/unsaved";
import { lock_refresh } from "../lock/lock_state";
import { PageStore, setting_text, store_reload } from "../store/page_store";
import { useSyncStatus } from "../sync/sync_status";
import { CloudPeekPanel } from "./CloudPeekPanel";
import { CloudSetupWizard } from "./CloudSetupWizard";
import {
  type BackupVersion,
  type CloudStatus,
  type PeriodKey,
  type Writers,
  NO_WRITERS,
  cloudChanges,
  cloudFrequencies,
  cloudPeriods,
  cloud_badge,
  cloud_set_args,
  own_versions,
  password_line,
  period_rows,
  restored_from_text,
  verified_text,
  version_title,
  version_writer,
  writers_read,
} from "./cloud_logic";
import { cloudStatusChanged } from "./cloud_status";

const TITLE = "Backup criptografado na sua nuvem";
const DESC =
  "Uma cópia trancada com a sua senha vai para uma pasta que você já sincroniza (OneDrive, Google Drive, Dropbox). O Quorvelle não tem servidor: só você abre esse arquivo.";
const KEY_NOTE = "A chave dos arquivos fica no chaveiro do sistema deste computador.";
const KEEPS =
  "Guarda: tudo das últimas 48 h, uma por dia por 30 dias, uma por semana por 6 meses, uma por mês por 2 anos. Os backups locais diários continuam como estão.";

function CardBadge({ status }: { status: CloudStatus }) {
  const b = cloud_badge(status);
  return <Badge tone={b.tone}>{b.text}</Badge>;
}

/** The message line with the badge at the card's top right. */
function TopLine({ status, message }: { status: CloudStatus; message: Message | null }) {
  return <CardTopLine message={message} badge={<CardBadge status={status} />} />;
}

/** Who wrote the version of `file`, as the list shows it; undefined when the list does not know it. */
function peek_writer(versions: BackupVersion[], file: string, device: string, writers: Writers): string | undefined {
  const meta = versions.find((v) => v.file === file)?.meta;
  return meta ? version_writer(meta, device, writers) : undefined;
}

/** The backup file chosen in the system's open dialog, or null when cancelled. */
async function pickBackupFile(): Promise<string | null> {
  const files = await openDialog("Escolha o arquivo de backup (.qbak)", "Backup do Quorvelle", ["qbak"], false);
  return files[0] ?? null;
}

/** "Backup criptografado na sua nuvem": state, schedule, versions, and the set-up and restore panels. */
export function CloudBackupCard() {
  const [status, setStatus] = useState<CloudStatus | null>(null);
  const [versions, setVersions] = useState<BackupVersion[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [verified, setVerified] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState<string | null>(null);
  const [period, setPeriod] = useState<PeriodKey>("h48");
  const [passwordOpen, setPasswordOpen] = useState(false);
  const [restoreOpen, setRestoreOpen] = useState(false);
  const [wizard, setWizard] = useState(false);
  const [peekFile, setPeekFile] = useState<string | null>(null);
  const [writers, setWriters] = useState<Writers>(NO_WRITERS);
  const live = useRef(true);

  // `tell` false for a read that answers another's news: telling again would echo back here.
  const telling = useRef(false);
  const refresh = useCallback(async (tell = true) => {
    try {
      const s = await command_call<CloudStatus>("cloud_status");
      let list: BackupVersion[] = [];
      if (s.configured) list = await command_call<BackupVersion[]>("cloud_versions").then((v) => (Array.isArray(v) ? v : []), () => []);
      if (!live.current) return;
      setStatus(s);
      setVersions(list);
    } catch {
      // the last status stays; before the first the card stays empty
    }
    if (tell) {
      telling.current = true;
      cloudStatusChanged();
      telling.current = false;
    }
  }, []);

  // Opening the card changes nothing, so its first read tells nobody.
  useEffect(() => {
    live.current = true;
    void refresh(false);
    return () => {
      live.current = false;
    };
  }, [refresh]);

  // The computers of the two-computer set, so that a version names its writer as their card does.
  const sync = useSyncStatus();
  useEffect(() => {
    if (sync !== null) setWriters(writers_read(sync));
  }, [sync]);

  // A pass of the two computers or a change told by another part of the page (a computer taken
  // out of the set turns backups off) is read at once, not at the next action here; this card's
  // own news is not read twice.
  useEffect(() => {
    const reread = () => {
      if (!telling.current) void refresh(false);
    };
    const stops = [page_event_listen("quorvelle:sync", reread), page_event_listen("quorvelle:cloud", reread)];
    return () => {
      for (const stop of stops) stop();
    };
  }, [refresh]);

  const act = async (key: string, work: () => Promise<string | void>) => {
    setBusy(key);
    setMessage(null);
    try {
      const text = await work();
      if (typeof text === "string") setMessage({ tone: "ok", text });
      await refresh();
    } catch (e) {
      setMessage({ tone: "error", text: error_text(e) });
      await refresh();
    } finally {
      setBusy(null);
    }
  };

  if (!status) return <SettingsCard title={TITLE} desc="">{null}</SettingsCard>;
  const s = status;

  const setChange = (change: Parameters<typeof cloud_set_args>[1]) =>
    void act("set", async () => {
      await command_call("cloud_set", cloud_set_args(s, change));
    });
  const verify = (file: string) =>
    void act(`v:${file}`, async () => {
      const meta = await command_call<{ at: string }>("cloud_verify", { file });
      setVerified((v) => new Set(v).add(file));
      return verified_text(meta.at);
    });
  const restore = (file: string) =>
    void act(`r:${file}`, async () => {
      const safety = await command_call<string>("cloud_restore", { file });
      setConfirming(null);
      await store_reload();
      return `Dados restaurados da nuvem. O estado anterior foi guardado como backup local (${safety}).`;
    });
  const restoreAsked = (file: string) => {
    setPeekFile(null);
    const p = cloudPeriods.find((c) => period_rows(versions, c.key).some((r) => r.version.file === file));
    if (p) setPeriod(p.key);
    setConfirming(file);
  };

  const own = own_versions(versions);
  const rows = period_rows(versions, period);
  const others = versions.length - own.length;
  const allBytes = versions.reduce((sum, v) => sum + (typeof v.bytes === "number" ? v.bytes : 0), 0);
  const running = busy !== null;

  const panels = (
    <>
      {restoreOpen && (
        <CloudRestoreFromPanel
          onClose={() => setRestoreOpen(false)}
          onDone={(safety) => {
            setRestoreOpen(false);
            void (async () => {
              // What this computer keeps of its own is read after the restore, as it stands now.
              await store_reload();
              const lock = await lock_refresh().catch(() => null);
              setMessage({
                tone: "ok",
                text: restored_from_text(safety, {
                  notesFolder: setting_text(PageStore.get().settings, "vault.path") !== "",
                  lockOn: lock?.enabled === true,
                }),
              });
              await refresh();
            })();
          }}
        />
      )}
      {wizard &&
        createPortal(
        <CloudSetupWizard
          onClose={() => {
            setWizard(false);
            void refresh();
          }}
          onDone={(text) => {
            setWizard(false);
            setMessage({ tone: "ok", text });
            void refresh();
          }}
        />,
          document.body,
        )}
    </>
  );

  if (!s.configured) {
    return (
      <SettingsCard title={TITLE} desc={DESC}>
        <TopLine status={s} message={message} />
        <div className="flex flex-wrap gap-2">
          <Button variant="primary" onClick={() => setWizard(true)}>
            Ligar o backup na nuvem
          </Button>
          <Button onClick={() => setRestoreOpen(true)}>Restaurar de um backup (computador novo)</Button>
        </div>
        {panels}
      </SettingsCard>
    );
  }

  return (
    <SettingsCard title={TITLE} desc={DESC}>
      <TopLine status={s} message={message} />
      {!s.keyHere && (
        <p className={`text-[13.5px] ${WARN_CLASS}`}>
          A chave do backup não está neste computador. Use "Restaurar com a senha" para voltar a gravar e abrir as versões.
        </p>
      )}
      {s.lastError && <p className="text-[13.5px] text-error">Último erro: {s.lastError}</p>}
      <div className="grid gap-3 lg:grid-cols-3">
        <div className={TILE}>
          <span className={TILE_HEAD}>Pasta</span>
          <span className="truncate font-mono text-[12.5px]" title={s.folder}>
            {s.folder}
          </span>
          {!s.folderOk && <span className="text-[13px] text-error">A pasta não existe mais.</span>}
          <div>
            <button
              type="button"
              className={LINK}
              disabled={running}
              onClick={() =>
                void folderDialog("Pasta do backup na nuvem").then(
                  (folder) => folder && setChange({ folder }),
                  (e) => setMessage({ tone: "error", text: error_text(e) }),
                )
              }
            >
              Trocar de pasta
            </button>
          </div>
        </div>
        <div className={TILE}>
          <span className={TILE_HEAD}>Senha</span>
          <span className="text-[13.5px]">{password_line(s.passwordAt)}</span>
          <span className="text-[12.5px] text-muted">{KEY_NOTE}</span>
          <div>
            <button type="button" className={LINK} aria-expanded={passwordOpen} onClick={() => setPasswordOpen((o) => !o)}>
              Trocar a senha
            </button>
          </div>
        </div>
        <div className={TILE}>
          <span className={TILE_HEAD}>Quando</span>
          <select
            aria-label="Frequência do backup"
            className={`${input_class} h-9`}
            value={s.everyHours}
            disabled={running}
            onChange={(e) => setChange({ everyHours: Number(e.target.value) })}
          >
            {cloudFrequencies.map((f) => (
              <option key={f.hours} value={f.hours}>
                {f.label}
              </option>
            ))}
          </select>
          <label className="flex items-center gap-2 text-[13.5px]">
            <input type="checkbox" checked={s.onClose} disabled={running} onChange={(e) => setChange({ onClose: e.target.checked })} /> E ao
            fechar o app
          </label>
          <span className="text-[12.5px] text-muted">Só grava se algo mudou.</span>
        </div>
      </div>
      {passwordOpen && (
        <CloudPasswordPanel
          onClose={() => setPasswordOpen(false)}
          onTry={() => setMessage(null)}
          onDone={(rotated) => {
            setPasswordOpen(false);
            setMessage({ tone: "ok", text: password_changed_text(rotated) });
            void refresh();
          }}
        />
      )}
      <div className="flex flex-wrap gap-2">
        <Button
          variant="primary"
          disabled={running || !s.keyHere}
          onClick={() =>
            void act("backup", async () => {
              const w = await command_call<{ file: string | null }>("cloud_backup_now");
              return `Backup feito: ${w.file ?? ""}`;
            })
          }
        >
          {busy === "backup" ? "Fazendo…" : "Fazer backup agora"}
        </Button>
        <Button disabled={running || own.length === 0} onClick={() => verify(own[0].file)}>
          Testar uma restauração
        </Button>
        {s.enabled ? (
          <Button disabled={running} onClick={() => setChange({ enabled: false })}>
            Desligar
          </Button>
        ) : (
          <Button
            disabled={running || !s.keyHere}
            onClick={() =>
              void act("on", async () => {
                await command_call("cloud_set", cloud_set_args(s, { enabled: true }));
                if (own.length === 0) await command_call("cloud_backup_now");
                return "Backup na nuvem ligado.";
              })
            }
          >
            Ligar
          </Button>
        )}
        <Button onClick={() => setRestoreOpen(true)}>Restaurar com a senha</Button>
        {!s.enabled && <Button onClick={() => setWizard(true)}>Recomeçar (senha e chave novas)</Button>}
      </div>
      {panels}
      <div className="flex flex-col gap-3 border-t border-line pt-4">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-[14px] font-semibold">
            Versões · {versions.length} · {size_mb_text(allBytes)}
          </h3>
          <div role="group" aria-label="Período" className="flex gap-1.5">
            {cloudPeriods.map((p) => (
              <button
                key={p.key}
                type="button"
                aria-pressed={period === p.key}
                onClick={() => setPeriod(p.key)}
                className={`h-8 rounded-full px-3 text-[12.5px] font-medium ${
                  period === p.key ? "bg-accent text-on-accent" : "border border-line-strong bg-raised text-fg hover:bg-hover"
                }`}
              >
                {p.label}
              </button>
            ))}
          </div>
        </div>
        {own.length === 0 ? (
          <p className="text-[13.5px] text-muted">Nenhuma versão ainda.</p>
        ) : rows.length === 0 ? (
          <p className="text-[13.5px] text-muted">Nenhuma versão neste período.</p>
        ) : (
          <ul aria-label="Versões" className="flex flex-col gap-2">
            {rows.map((r, i) => {
              const file = r.version.file;
              const first = period === "h48" && i === 0;
              return (
                <li
                  key={file}
                  aria-label={version_title(r.version.meta, s.device, undefined, writers)}
                  className={`flex flex-col gap-2 rounded-md border p-3 ${first ? "border-accent bg-accent-soft" : "border-line bg-raised"}`}
                >
                  <div className="flex items-center justify-between gap-2">
                    <div className="min-w-0 flex-1">
                      <p className="text-[13.5px] font-medium">{version_title(r.version.meta, s.device, undefined, writers)}</p>
                      <p className="text-[12.5px] text-muted">
                        {cloudChanges(r.version.meta, r.previous)} · {size_mb_text(r.version.bytes)}
                        {verified.has(file) ? " · conferido" : ""}
                      </p>
                    </div>
                    <div className="flex shrink-0 gap-1">
                      <Button variant="ghost" disabled={running || !s.keyHere} onClick={() => setPeekFile(file)}>
                        Consultar
                      </Button>
                      <Button variant="ghost" disabled={running} onClick={() => verify(file)}>
                        {busy === `v:${file}` ? "Conferindo…" : "Conferir"}
                      </Button>
                      <Button variant="ghost" disabled={running} onClick={() => setConfirming(file)}>
                        Restaurar
                      </Button>
                    </div>
                  </div>
                  {confirming === file && (
                    <div className="flex flex-wrap items-center gap-2 rounded-md border border-line-strong bg-card p-3">
                      <span className="text-[13.5px]">Trocar os dados de agora por esta versão? O estado atual vira backup local antes.</span>
                      <Button variant="primary" disabled={running} onClick={() => restore(file)}>
                        {busy === `r:${file}` ? "Restaurando…" : "Restaurar"}
                      </Button>
                      <Button disabled={running} onClick={() => setConfirming(null)}>
                        Cancelar
                      </Button>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        )}
        {others > 0 && (
          <p className="text-[13px] text-muted">{others} arquivo(s) de outro conjunto nesta pasta: abra com "Restaurar com a senha".</p>
        )}
        <p className="text-[12.5px] text-faint">{KEEPS}</p>
      </div>
      {peekFile &&
        createPortal(
          <CloudPeekPanel file={peekFile} writer={peek_writer(versions, peekFile, s.device, writers)} onClose={() => setPeekFile(null)} onRestore={restoreAsked} />,
          document.body,
        )}
    </SettingsCard>
  );
}

const PANEL = "flex flex-col gap-3 rounded-md border border-line-strong bg-card p-4";

/** What the card says once the password changed: with a new key (`rotated`) or the same one. */
export function password_changed_text(rotated: boolean): string {
  return rotated
    ? "Senha trocada, com uma chave nova: os backups de agora em diante não abrem com a chave que outro computador guardou. Os de antes abrem com a senha antiga ou com a chave de recuperação antiga."
    : "Senha trocada. Os backups novos usam a senha nova; os antigos abrem com a senha antiga ou com a chave de recuperação. A chave continua a mesma, porque o outro computador pareado ainda a usa: para tirar um computador perdido, use Remover em Dois computadores.";
}

/** Changing the backup password with the current one or the recovery key. */
/** `onTry` runs as each attempt starts: the card's earlier outcome line no longer applies. */
export function CloudPasswordPanel({
  onClose,
  onDone,
  onTry,
}: {
  onClose: () => void;
  onDone: (rotated: boolean) => void;
  onTry?: () => void;
}) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [repeat, setRepeat] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The new recovery key, shown once, when the change moved the backups to a new key.
  const [newKey, setNewKey] = useState<string | null>(null);
  const [kept, setKept] = useState(false);
  const ready = !busy && current !== "" && next.length >= 10;
  const submit = async (): Promise<boolean> => {
    if (!ready) return false;
    setError(null);
    onTry?.();
    if (next !== repeat) {
      setError("as senhas novas não são iguais");
      return false;
    }
    setBusy(true);
    try {
      const recovery = await command_call<string | null>("cloud_password", { current, newPassword: next });
      if (typeof recovery === "string" && recovery !== "") setNewKey(recovery);
      else onDone(false);
      return true;
    } catch (e) {
      setError(error_text(e));
      return false;
    } finally {
      setBusy(false);
    }
  };
  useUnsaved(newKey === null && (next !== "" || repeat !== ""), submit);
  if (newKey !== null)
    return (
      <div className={PANEL} role="group" aria-label="Nova chave de recuperação">
        <p role="status" className="text-[15px] font-semibold text-ok">
          Senha trocada, com uma chave nova
        </p>
        <p className="text-[13.5px]">
          Os backups de agora em diante usam uma chave nova, que nenhum outro computador tem. Guarde a nova chave de recuperação fora deste
          computador: ela não aparece de novo. Os backups de antes abrem com a senha antiga ou com a chave de recuperação antiga.
        </p>
        <p data-testid="new-recovery-key" className="font-mono text-[18px] font-semibold tracking-wider break-all select-all">
          {newKey}
        </p>
        <label className="flex items-center gap-2 text-[13.5px]">
          <input type="checkbox" checked={kept} onChange={(e) => setKept(e.target.checked)} /> Guardei a nova chave fora deste computador
        </label>
        <div className="flex gap-2">
          <Button variant="primary" disabled={!kept} onClick={() => onDone(true)}>
            Concluir
          </Button>
        </div>
      </div>
    );
  return (
    <div className={PANEL} role="group" aria-label="Trocar a senha do backup">
      <PasswordField label="Senha atual ou chave de recuperação" value={current} onChange={setCurrent} />
      <PasswordField label="Senha nova" value={next} onChange={setNext} />
      <PasswordField label="Repita a senha nova" value={repeat} onChange={setRepeat} />
      {error && (
        <p role="alert" className="text-[13.5px] text-error">
          {error}
        </p>
      )}
      <div className="flex gap-2">
        <Button variant="primary" disabled={!ready} onClick={() => void submit()}>
          Trocar a senha
        </Button>
        <Button onClick={onClose}>Cancelar</Button>
      </div>
    </div>
  );
}

function PasswordField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="flex flex-col gap-1.5 text-[13px] font-medium">
      {label}
      <input type="password" className={input_class} value={value} onChange={(e) => onChange(e.target.value)} autoComplete="off" />
    </label>
  );
}

/** Restoring from a chosen backup file with its password or recovery key (a new computer, a lost key). */
export function CloudRestoreFromPanel({ onClose, onDone }: { onClose: () => void; onDone: (safety: string) => void }) {
  const [path, setPath] = useState("");
  const [secret, setSecret] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setError(null);
    setBusy(true);
    try {
      const safety = await command_call<string>("cloud_restore_from", { path, secret });
      onDone(safety);
    } catch (e) {
      setError(error_text(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className={PANEL} role="group" aria-label="Restaurar de um arquivo .qbak">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-[14px] font-semibold">Restaurar de um arquivo .qbak</h3>
        <Button variant="ghost" onClick={onClose}>
          Fechar
        </Button>
      </div>
      <p className="text-[13px] text-muted">
        Computador novo ou chave perdida: escolha o backup na pasta da nuvem e digite a senha ou a chave de recuperação. Os dados de agora viram
        backup local antes.
      </p>
      <div className="flex items-end gap-2">
        <label className="flex min-w-0 flex-1 flex-col gap-1.5 text-[13px] font-medium">
          Arquivo
          <input
            className={`${input_class} font-mono text-[13px]`}
            value={path}
            placeholder="…/OneDrive/Quorvelle/quorvelle-….qbak"
            onChange={(e) => setPath(e.target.value)}
          />
        </label>
        <Button
          onClick={() =>
            void pickBackupFile().then(
              (f) => f && setPath(f),
              (e) => setError(error_text(e)),
            )
          }
        >
          Escolher
        </Button>
      </div>
      <PasswordField label="Senha ou chave de recuperação" value={secret} onChange={setSecret} />
      {error && (
        <p role="alert" className="text-[13.5px] text-error">
          {error}
        </p>
      )}
      <div>
        <Button variant="primary" disabled={busy || path === "" || secret === ""} onClick={() => void submit()}>
          {busy ? "Abrindo…" : "Restaurar"}
        </Button>
      </div>
    </div>
  );
}
