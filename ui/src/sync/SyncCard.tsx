import { ArrowLeftRight, FolderOpen, Laptop, Monitor, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { cloudStatusChanged } from "../cloud/cloud_status";
import { page_event_listen } from "../events/page_events";
import { Badge } from "../kit/Badge";
import { Button } from "../kit/Button";
import { folderDialog } from "../kit/dialogs";
import { input_class } from "../kit/forms";
import { useUnsaved } from "../kit/unsaved";
import {
  CARD_LINK as LINK,
  CARD_TILE as TILE,
  CARD_TILE_HEAD as TILE_HEAD,
  CardMessageLine as MessageLine,
  CardTopLine,
  type CardMessage as Message,
  SettingsCard,
} from "../kit/SettingsCard";
import { store_reload } from "../store/page_store";
import { sync_status_ask, sync_status_last, sync_status_refresh, sync_status_subscribe } from "./sync_status";
import {
  type ConflictView,
  type SyncDevice,
  type SyncPassResult,
  type SyncStatus,
  choice_labels,
  clock_text,
  code_shown,
  column_label,
  day_label,
  device_icon,
  join_ready,
  last_action_text,
  last_use_text,
  merged_text,
  other_label,
  pass_changed_data,
  places_text,
  report_text,
  review_position,
  short_date,
  status_read,
  sync_badge,
  turn_text,
} from "./sync_logic";

const KICKER = "Dois computadores";
const TITLE = "Um computador por vez, pela sua pasta";
const POLL_MS = 30_000;
const CODE_MS = 600_000;

function CardBadge({ status }: { status: SyncStatus }) {
  const b = sync_badge(status);
  return <Badge tone={b.tone}>{b.text}</Badge>;
}

function DeviceName({ name }: { name: string }) {
  const Icon = device_icon(name) === "laptop" ? Laptop : Monitor;
  return (
    <p className="flex items-center gap-2 text-[15px] font-semibold">
      <Icon size={16} strokeWidth={1.8} aria-hidden data-icon={device_icon(name)} />
      {name}
    </p>
  );
}

/** "Dois computadores": the computers of the set, pairing, joining, passing the turn and the review. */
export function SyncCard() {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [code, setCode] = useState<{ text: string; until: number } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [joinOpen, setJoinOpen] = useState(false);
  const [joinFolder, setJoinFolder] = useState("");
  const [joinCode, setJoinCode] = useState("");
  const [joinError, setJoinError] = useState("");
  const [removed, setRemoved] = useState<{ key: string; name: string } | null>(null);
  const [keptKey, setKeptKey] = useState(false);
  const [position, setPosition] = useState(0);
  const live = useRef(true);

  // The status is the page's shared read (the sidebar shows the same); a new read tells every user.
  const fetchStatus = useCallback(async () => {
    try {
      await sync_status_refresh();
    } catch {
      // the shared read keeps its last answer
    }
  }, []);

  useEffect(() => {
    live.current = true;
    const stop = sync_status_subscribe((answer) => {
      const s = status_read(answer);
      if (live.current && s) setStatus(s);
    }, POLL_MS);
    // Before any answer the card has nothing to show: a failed first read says why.
    if (sync_status_last() === null)
      void sync_status_ask().catch((e) => live.current && setMessage({ tone: "error", text: error_text(e) }));
    const poll = () => void fetchStatus();
    const stops = [page_event_listen("quorvelle:sync-data", poll), page_event_listen("quorvelle:cloud", poll)];
    return () => {
      live.current = false;
      stop();
      for (const s of stops) s();
    };
  }, [fetchStatus]);

  useEffect(() => {
    if (!code) return;
    const timer = window.setInterval(() => Date.now() >= code.until && setCode(null), 5_000);
    return () => window.clearInterval(timer);
  }, [code]);

  // True once the work went through.
  const act = async (key: string, work: () => Promise<string | void>): Promise<boolean> => {
    setBusy(key);
    setMessage(null);
    try {
      const text = await work();
      if (!live.current) return true;
      if (typeof text === "string") setMessage({ tone: "ok", text });
      await fetchStatus();
      return true;
    } catch (e) {
      if (live.current) setMessage({ tone: "error", text: error_text(e) });
      return false;
    } finally {
      if (live.current) setBusy(null);
    }
  };

  const pass = (key: string, command: "sync_enable" | "sync_now" | "sync_handoff") =>
    void act(key, async () => {
      const r = await command_call<SyncPassResult>(command);
      if (pass_changed_data(r)) await store_reload();
      cloudStatusChanged();
      return report_text(r);
    });

  if (!status)
    return (
      <SettingsCard kicker={KICKER} title={TITLE} desc="">
        <MessageLine message={message} />
      </SettingsCard>
    );
  const s = status;
  const any = busy !== null;
  const me = s.devices.find((d) => d.isMe);
  const others = s.devices.filter((d) => !d.isMe);
  const full = s.devices.length >= s.max;

  const kicker = s.enabled ? `${KICKER} · ${s.devices.length} de ${s.max}` : KICKER;
  const desc = s.enabled
    ? `Ao fechar, este computador grava os dados trancados em ${s.folder}. O outro pega essa versão ao abrir.`
    : "Use o Quorvelle no desktop e no notebook com a mesma pasta e a mesma chave do backup na nuvem. Quando os dois mexem sem passar a vez, ele junta sozinho e pergunta só o que bater no mesmo item.";

  const head = (
    <>
      <CardTopLine message={message} badge={<CardBadge status={s} />} />
      {s.enabled && s.lastError && <p className="text-[13.5px] text-error">Último erro: {s.lastError}</p>}
    </>
  );

  if (!s.enabled) {
    const join = () =>
      void (async () => {
        setBusy("join");
        setMessage(null);
        setJoinError("");
        try {
          const name = await command_call<string>("sync_join", { folder: joinFolder, code: joinCode });
          await store_reload();
          if (!live.current) return;
          setJoinOpen(false);
          setMessage({ tone: "ok", text: `Pareado. Os dados vieram de ${name}; a partir de agora, um computador por vez.` });
          await fetchStatus();
          cloudStatusChanged();
        } catch (e) {
          if (live.current) setJoinError(error_text(e));
        } finally {
          if (live.current) setBusy(null);
        }
      })();
    return (
      <SettingsCard kicker={kicker} title={TITLE} desc={desc}>
        {head}
        {!s.available && (
          <p className="text-[13.5px] text-muted">
            Primeiro, ligue o backup na nuvem acima. Os dois computadores usam a mesma pasta e a mesma chave dele.
          </p>
        )}
        <div className="flex flex-wrap gap-2">
          <Button variant="primary" icon={ArrowLeftRight} disabled={any || !s.available} onClick={() => pass("enable", "sync_enable")}>
            {busy === "enable" ? "Ligando…" : "Ligar neste computador"}
          </Button>
          <Button icon={FolderOpen} disabled={any} onClick={() => setJoinOpen(!joinOpen)}>
            Já uso em outro computador
          </Button>
        </div>
        {joinOpen && (
          <div className={TILE}>
            <p className="text-[13.5px] text-muted">
              No outro computador, abra Configurações › Dois computadores e gere um código. Os dados deste computador são trocados pelos de lá (o estado
              de agora fica guardado como backup local).
            </p>
            <p className={TILE_HEAD}>A mesma pasta da nuvem</p>
            <div className="flex items-end gap-2">
              <label className="flex min-w-0 flex-1 flex-col gap-1 text-[13px] font-medium">
                Pasta
                <input
                  className={input_class}
                  placeholder="/home/você/OneDrive/Quorvelle"
                  value={joinFolder}
                  onChange={(e) => setJoinFolder(e.target.value)}
                />
              </label>
              <Button
                disabled={any}
                onClick={() => void folderDialog("A mesma pasta do outro computador").then((p) => p && setJoinFolder(p), () => {})}
              >
                Escolher
              </Button>
            </div>
            <label className="flex flex-col gap-1 text-[13px] font-medium">
              Código de pareamento
              <input
                className={`${input_class} font-mono`}
                placeholder="XXXX-XXXX-XXXX"
                autoComplete="off"
                spellCheck={false}
                value={joinCode}
                onChange={(e) => setJoinCode(e.target.value.toUpperCase())}
              />
            </label>
            {joinError && (
              <p role="alert" className="text-[13.5px] text-error">
                {joinError}
              </p>
            )}
            <div>
              <Button variant="primary" disabled={any || !join_ready(joinFolder, joinCode)} onClick={join}>
                {busy === "join" ? "Pareando…" : "Parear e pegar os dados"}
              </Button>
            </div>
            <p className="text-[12.5px] text-muted">
              Sem o código? Use “Restaurar com a senha” no backup acima e depois “Ligar neste computador”.
            </p>
          </div>
        )}
      </SettingsCard>
    );
  }

  const rename = (name: string) =>
    act("rename", async () => {
      await command_call("sync_rename", { name });
      setRenaming(null);
    });

  const remove = (d: SyncDevice) =>
    void act("remove", async () => {
      const key = await command_call<string>("sync_remove", { id: d.id, password });
      setRemoving(null);
      setPassword("");
      setKeptKey(false);
      setRemoved({ key, name: d.name });
      cloudStatusChanged();
    });

  const pairCode = () =>
    void act("code", async () => {
      const text = await command_call<string>("sync_pair_code");
      setCode({ text, until: Date.now() + CODE_MS });
    });

  const meCard = me && (
    <div className={TILE}>
      <p className={TILE_HEAD}>{`Este · ${turn_text(me)}`}</p>
      {renaming === me.id ? (
        <RenameForm name={me.name} disabled={any} onSave={rename} onCancel={() => setRenaming(null)} />
      ) : (
        <>
          <DeviceName name={me.name} />
          <p className="text-[12.5px] text-muted">
            {s.openSince ? `aberto desde ${clock_text(s.openSince)}` : "aberto"} · pareado em {short_date(me.pairedAt)}
          </p>
          <div>
            <button type="button" className={LINK} disabled={any} onClick={() => setRenaming(me.id)}>
              Renomear
            </button>
          </div>
        </>
      )}
    </div>
  );

  const otherCard = (d: SyncDevice) =>
    removing === d.id ? (
      <div key={d.id} className={TILE}>
        <p className="text-[13.5px]">
          Para tirar o acesso de {d.name} de verdade, o Quorvelle troca a chave dos backups: o que for gravado daqui em diante ele não abre mais. As
          versões antigas continuam na pasta. Você recebe uma chave de recuperação nova.
        </p>
        <label className="flex flex-col gap-1 text-[13px] font-medium">
          Senha do backup na nuvem
          <input type="password" autoComplete="current-password" className={input_class} value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
        <p className="text-[12.5px] text-muted">
          Se o computador foi perdido ou roubado, encerre também a sessão da nuvem nele (OneDrive, Google Drive ou Dropbox), para ele parar de receber a
          pasta. Se quem usava aquele computador sabe a senha do backup, troque a senha depois, no cartão do backup: a chave nova fica trancada com a
          senha de agora.
        </p>
        <div className="flex gap-2">
          <Button variant="primary" disabled={any || password === ""} onClick={() => remove(d)}>
            {busy ? "Trocando a chave…" : "Remover"}
          </Button>
          <Button
            disabled={any}
            onClick={() => {
              setRemoving(null);
              setPassword("");
            }}
          >
            Cancelar
          </Button>
        </div>
      </div>
    ) : (
      <div key={d.id} className={TILE}>
        <p className={TILE_HEAD}>{d.hasTurn ? "Outro · com a vez" : "Outro"}</p>
        <DeviceName name={d.name} />
        <p className="text-[12.5px] text-muted">
          {d.open ? `aberto agora · ${turn_text(d)}` : `usou ${last_use_text(d.heartbeat)}`} · pareado em{" "}
          {short_date(d.pairedAt)}
        </p>
        <div>
          <button type="button" className={LINK} disabled={any} onClick={() => setRemoving(d.id)}>
            Remover
          </button>
        </div>
      </div>
    );

  const pairing = (
    <div className={`${TILE} md:w-[300px] md:shrink-0 md:self-start`}>
      <p className={TILE_HEAD}>{others.length > 0 ? "Trocar o segundo computador" : "No computador novo"}</p>
      <p className="text-[15px] font-semibold">{others.length > 0 ? "Parear no computador novo" : "Parear em 3 passos"}</p>
      <ol className="list-decimal pl-5 text-[13px] text-muted">
        {others.length > 0 && <li>Remova o antigo ({places_text(s.devices.length, s.max)}).</li>}
        <li>No novo: Configurações › Dois computadores › “Já uso em outro computador” e a mesma pasta.</li>
        <li>Digite o código abaixo.</li>
      </ol>
      {code && (
        <div>
          <p className={TILE_HEAD}>
            Código · vale até {new Date(code.until).toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" })}
          </p>
          <p data-testid="pair-code" className="font-mono text-[22px] font-semibold tracking-wider select-all">
            {code_shown(code.text)}
          </p>
        </div>
      )}
      <div>
        {full ? (
          <Button disabled>{`${s.devices.length} de ${s.max}: remova um antes`}</Button>
        ) : (
          <Button variant={code ? "secondary" : "primary"} disabled={any} onClick={pairCode}>
            {code ? "Gerar outro código" : "Gerar código de pareamento"}
          </Button>
        )}
      </div>
      <p className="text-[12.5px] text-muted">
        O código só funciona com a pasta: sem ela, ninguém pareia de fora. O backup na nuvem continua igual, com a mesma pasta e a mesma chave.
      </p>
    </div>
  );

  return (
    <SettingsCard kicker={kicker} title={TITLE} desc={desc}>
      {head}
      <div className="flex flex-col gap-4 md:flex-row">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          {removed && (
            <RecoveryPanel
              removed={removed}
              kept={keptKey}
              onKept={setKeptKey}
              onDone={() => {
                setMessage({ tone: "ok", text: `${removed.name} removido. A vaga ficou livre e os backups daqui em diante usam a chave nova.` });
                setRemoved(null);
                setKeptKey(false);
              }}
            />
          )}
          <div className="grid gap-3 sm:grid-cols-2">
            {meCard}
            {others.map(otherCard)}
            {others.length === 0 && (
              <div className="flex flex-col gap-1.5 rounded-md border border-dashed border-line-strong p-3.5">
                <p className={TILE_HEAD}>Vaga livre</p>
                <p className="text-[13px] text-muted">Pareie o outro computador com o código ao lado.</p>
              </div>
            )}
          </div>
          {s.conflicts.length > 0 && (
            <ConflictReview
              status={s}
              position={review_position(position, s.conflicts.length)}
              busy={any}
              onMove={setPosition}
              onChoose={(c, takeLocal, at) =>
                void act("resolve", async () => {
                  await command_call("sync_resolve", { index: c.index, takeLocal });
                  await store_reload();
                  if (at < s.conflicts.length - 1) setPosition(at + 1);
                })
              }
              onDone={() =>
                void act("done", async () => {
                  await command_call("sync_conflicts_done");
                  await store_reload();
                  setPosition(0);
                  return "Pronto: ficou valendo o que você marcou.";
                })
              }
            />
          )}
          {s.conflicts.length === 0 && s.mergedAt && (
            <p className="text-[13px] text-muted">
              Última junção: {day_label(s.mergedAt)}, com {s.mergedFrom} · {merged_text(s.mergedAuto)}.
            </p>
          )}
          <div className="flex flex-wrap items-center gap-2">
            <Button variant="primary" icon={ArrowLeftRight} disabled={any} onClick={() => pass("handoff", "sync_handoff")}>
              {busy === "handoff" ? "Gravando…" : "Passar a vez agora"}
            </Button>
            <Button icon={RefreshCw} disabled={any} onClick={() => pass("now", "sync_now")}>
              {busy === "now" ? "Conferindo…" : "Conferir a pasta"}
            </Button>
            <Button
              variant="ghost"
              disabled={any}
              onClick={() =>
                void act("off", async () => {
                  await command_call("sync_disable");
                  return "Desligado neste computador. O backup na nuvem continua.";
                })
              }
            >
              Desligar
            </Button>
          </div>
          <p className="text-[12.5px] text-muted">Grava agora, sem fechar o app.</p>
          {s.lastAt && (
            <p className="text-[12.5px] text-muted">
              Última troca: {day_label(s.lastAt)} · {last_action_text(s.lastAction)}
            </p>
          )}
        </div>
        {pairing}
      </div>
    </SettingsCard>
  );
}

function RenameForm({
  name,
  disabled,
  onSave,
  onCancel,
}: {
  name: string;
  disabled: boolean;
  onSave: (n: string) => Promise<boolean>;
  onCancel: () => void;
}) {
  const [text, setText] = useState(name);
  useUnsaved(text !== name, () => onSave(text));
  // A form, so Enter in the name saves as the button does; Escape gives up.
  return (
    <form
      className="flex flex-col gap-2"
      aria-label="Renomear este computador"
      onSubmit={(e) => {
        e.preventDefault();
        if (!disabled) void onSave(text);
      }}
    >
      <label className="flex flex-col gap-1 text-[13px] font-medium">
        Nome deste computador
        <input
          className={input_class}
          maxLength={40}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape") onCancel();
          }}
        />
      </label>
      <div className="flex gap-2">
        <Button type="submit" variant="primary" disabled={disabled}>
          Salvar
        </Button>
        <Button disabled={disabled} onClick={onCancel}>
          Cancelar
        </Button>
      </div>
    </form>
  );
}

function RecoveryPanel({
  removed,
  kept,
  onKept,
  onDone,
}: {
  removed: { key: string; name: string };
  kept: boolean;
  onKept: (v: boolean) => void;
  onDone: () => void;
}) {
  return (
    <div role="alert" className="flex flex-col gap-2 rounded-md border border-amber-line bg-amber-bg p-3.5 text-amber-fg">
      <p className="text-[14px] font-semibold">{removed.name} foi removido. Guarde a chave de recuperação nova</p>
      <p className="text-[13px]">
        Ela abre os backups gravados daqui em diante se você esquecer a senha. A chave antiga só abre as versões antigas. Esta não aparece de novo.
      </p>
      <div data-testid="recovery-key" className="grid grid-cols-4 gap-2 font-mono text-[14px] select-text">
        {removed.key.split("-").map((g, i) => (
          <span key={i} className="rounded-sm bg-card px-2 py-1 text-fg">
            {g}
          </span>
        ))}
      </div>
      <label className="flex items-center gap-2 text-[13px]">
        <input type="checkbox" checked={kept} onChange={(e) => onKept(e.target.checked)} />
        Guardei a chave nova fora deste computador
      </label>
      <div>
        <Button variant="primary" disabled={!kept} onClick={onDone}>
          Pronto
        </Button>
      </div>
    </div>
  );
}

function SideBox({ label, c, local }: { label: string; c: ConflictView; local: boolean }) {
  const deleted = local ? c.localDeleted : c.remoteDeleted;
  return (
    <div className="min-w-0 rounded-md border border-line bg-card p-3">
      <p className={TILE_HEAD}>{label}</p>
      {deleted ? (
        <p className="text-[13px] italic">apagado aqui</p>
      ) : c.diff.length === 0 ? (
        <p className="text-[13px]">mudou</p>
      ) : (
        c.diff.map(([col, l, r]) => (
          <p key={col} className="text-[13px] break-words">
            {column_label(col)}: {local ? l : r}
          </p>
        ))
      )}
    </div>
  );
}

function ConflictReview({
  status: s,
  position,
  busy,
  onMove,
  onChoose,
  onDone,
}: {
  status: SyncStatus;
  position: number;
  busy: boolean;
  onMove: (p: number) => void;
  onChoose: (c: ConflictView, takeLocal: boolean, at: number) => void;
  onDone: () => void;
}) {
  const c = s.conflicts[position];
  const total = s.conflicts.length;
  const other = other_label(s);
  const [mine, theirs] = choice_labels(s.meName, other);
  const choice = (text: string, local: boolean) => {
    const pressed = c.chosen === (local ? "local" : "remote");
    return (
      <button
        type="button"
        aria-pressed={pressed}
        disabled={busy}
        onClick={() => onChoose(c, local, position)}
        className={`h-9 rounded-md border px-3 text-[13.5px] font-medium disabled:opacity-50 ${
          pressed ? "border-accent bg-accent-soft text-link" : "border-line-strong bg-raised text-fg hover:bg-hover"
        }`}
      >
        {text}
        {pressed ? " ✓" : ""}
      </button>
    );
  };
  return (
    <section aria-label="Os dois mexeram" className="flex flex-col gap-2.5 rounded-md border border-amber-line bg-amber-bg p-3.5">
      <p className="text-[14px] font-semibold text-amber-fg">Os dois mexeram desde a última troca</p>
      <p className="text-[12.5px] text-amber-fg">
        {merged_text(s.mergedAuto)} · {total} no mesmo item
      </p>
      <p className="text-[14px] font-medium">
        {c.what}
        {c.title ? ` · ${c.title}` : ""}
      </p>
      <div className="grid gap-2 sm:grid-cols-2">
        <SideBox label={`${s.meName} (este)`} c={c} local />
        <SideBox label={other} c={c} local={false} />
      </div>
      <div className="flex flex-wrap gap-2">
        {choice(mine, true)}
        {choice(theirs, false)}
      </div>
      <div className="flex flex-wrap items-center gap-3 text-[12.5px] text-muted">
        <span className="flex-1">
          {position + 1} de {total} · já vale a marcada; a versão que perder fica guardada no backup e dá para consultar.
        </span>
        {position > 0 && (
          <button type="button" className={LINK} onClick={() => onMove(position - 1)}>
            Anterior
          </button>
        )}
        {position < total - 1 ? (
          <button type="button" className={LINK} onClick={() => onMove(position + 1)}>
            Próximo
          </button>
        ) : (
          <button type="button" className={LINK} disabled={busy} onClick={onDone}>
            Pronto
          </button>
        )}
      </div>
    </section>
  );
}
