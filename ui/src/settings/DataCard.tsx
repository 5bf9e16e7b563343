import { DatabaseBackup, RotateCcw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { Notice, type NoticeTone } from "../kit/Notice";
import { SettingsCard } from "../kit/SettingsCard";
import { setting_write, store_reload, usePageStore } from "../store/page_store";
import {
  type BackupFile,
  type DbInfo,
  backup_auto_on,
  keep_parse,
  keep_shown,
  schema_badge,
  size_text,
  stamp_text,
} from "./settings_logic";

type Message = { tone: NoticeTone; text: string } | null;

/** "Dados e backups": where the database lives, manual and daily backups, and restoring one. */
export function DataCard() {
  const settings = usePageStore().settings;
  const [info, setInfo] = useState<DbInfo | null>(null);
  const [backups, setBackups] = useState<BackupFile[]>([]);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const live = useRef(true);

  // Both answers or neither: a half-updated card would pair a list with the wrong database.
  const load = async (): Promise<string | null> => {
    try {
      const [i, b] = await Promise.all([command_call<DbInfo>("db_info"), command_call<BackupFile[]>("backups_list")]);
      if (live.current) {
        setInfo(i);
        setBackups(Array.isArray(b) ? b : []);
      }
      return null;
    } catch (e) {
      return error_text(e);
    }
  };

  useEffect(() => {
    live.current = true;
    void load().then((failed) => {
      if (failed !== null && live.current) setMessage({ tone: "error", text: failed });
    });
    return () => {
      live.current = false;
    };
  }, []);

  const backup = async () => {
    setBusy(true);
    setMessage(null);
    try {
      const made = await command_call<BackupFile>("backup_now");
      if (!live.current) return;
      setMessage({ tone: "ok", text: `Backup criado: ${made.name}` });
      await load();
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const restore = async (name: string) => {
    setBusy(true);
    setMessage(null);
    try {
      const safety = await command_call<string>("backup_restore", { name });
      if (!live.current) return;
      setConfirming(null);
      setMessage({ tone: "ok", text: `Dados restaurados. O estado anterior foi guardado em ${safety}.` });
      await Promise.all([load(), store_reload()]);
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const keep_change = (typed: string) => {
    const n = keep_parse(typed);
    if (n !== null) void setting_write("backup.keep", n).catch(() => {});
  };

  const badge = info ? schema_badge(info) : null;

  return (
    <SettingsCard
      title="Dados e backups"
      desc="Tudo fica num único arquivo cifrado no seu computador. Cada backup é uma cópia completa feita pelo próprio banco de dados, inteira mesmo com o Quorvelle em uso."
      aside={badge && <Badge tone={badge.tone}>{badge.text}</Badge>}
    >
      {info && (
        <dl className="grid gap-x-4 gap-y-1.5 text-[13.5px] sm:grid-cols-[120px_minmax(0,1fr)]">
          <dt className="text-muted">Banco</dt>
          <dd className="truncate font-mono text-[12.5px]" title={info.path}>
            {info.path}
          </dd>
          <dt className="text-muted">Tamanho</dt>
          <dd>{size_text(info.bytes)}</dd>
          <dt className="text-muted">Backups em</dt>
          <dd className="truncate font-mono text-[12.5px]" title={info.backupsDir}>
            {info.backupsDir}
          </dd>
          {info.startup?.backupBeforeMigration && (
            <>
              <dt className="text-muted">Antes de migrar</dt>
              <dd className="truncate font-mono text-[12.5px]" title={info.startup.backupBeforeMigration}>
                {info.startup.backupBeforeMigration}
              </dd>
            </>
          )}
        </dl>
      )}

      <div className="flex flex-wrap items-center gap-x-6 gap-y-3">
        <Button variant="primary" icon={DatabaseBackup} onClick={() => void backup()} disabled={busy}>
          {busy ? "Fazendo backup…" : "Fazer backup agora"}
        </Button>
        <label className="flex items-center gap-2 text-[14px]">
          <input
            type="checkbox"
            checked={backup_auto_on(settings)}
            onChange={(e) => void setting_write("backup.auto", e.target.checked).catch(() => {})}
            className="size-4 accent-[var(--t-accent)]"
          />
          Backup automático diário (ao abrir o app)
        </label>
        <label className="flex items-center gap-2 text-[14px]">
          Manter
          <input
            type="number"
            min={1}
            max={100}
            value={keep_shown(settings)}
            onChange={(e) => keep_change(e.target.value)}
            className="h-9 w-20 rounded-md border border-line-strong bg-raised px-2 text-[14px]"
          />
          mais recentes
        </label>
      </div>

      {message && <Notice tone={message.tone}>{message.text}</Notice>}

      <ul aria-label="Backups" className="divide-y divide-line rounded-md border border-line">
        {backups.length === 0 && <li className="px-4 py-3 text-center text-[13.5px] text-muted">Nenhum backup ainda.</li>}
        {backups.map((b) =>
          b.name === confirming ? (
            <li key={b.name} role="alert" className="flex flex-wrap items-center gap-3 bg-accent-soft px-4 py-3 text-[13.5px]">
              <span className="min-w-0 flex-1">
                Trocar os dados atuais pelo backup de <strong>{stamp_text(b.modified)}</strong>? O estado de agora fica guardado como backup
                antes.
              </span>
              <Button variant="primary" icon={RotateCcw} onClick={() => void restore(b.name)} disabled={busy}>
                {busy ? "Restaurando…" : "Restaurar"}
              </Button>
              <Button variant="ghost" onClick={() => setConfirming(null)}>
                Cancelar
              </Button>
            </li>
          ) : (
            <li key={b.name} className="flex items-center gap-3 py-1 pr-1 pl-4 text-[13.5px]">
              <span className="min-w-0 flex-1 truncate font-mono text-[12.5px]" title={b.path}>
                {b.name}
              </span>
              <span className="shrink-0 text-muted">{size_text(b.bytes)}</span>
              <span className="w-[128px] shrink-0 text-right text-muted">{stamp_text(b.modified)}</span>
              <Button
                variant="ghost"
                icon={RotateCcw}
                title="Restaurar este backup"
                ariaLabel={`Restaurar ${b.name}`}
                disabled={busy}
                onClick={() => {
                  setMessage(null);
                  setConfirming(b.name);
                }}
              />
            </li>
          ),
        )}
      </ul>
    </SettingsCard>
  );
}
