import { Copy, Eye, RotateCcw, Search, Undo2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { command_call, error_text } from "../bridge/command";
import { Button } from "../kit/Button";
import { clipboard_write } from "../kit/clipboard";
import { when_text } from "../kit/format";
import { input_class } from "../kit/forms";
import { Modal } from "../kit/modal";
import { store_reload } from "../store/page_store";
import {
  PEEK_KINDS,
  PEEK_LIST_MAX,
  type PeekFilter,
  type PeekItem,
  type PeekKind,
  type PeekKindCount,
  type PeekTab,
  type PeekText,
  peek_copy_text,
  peek_empty_text,
  peek_start,
} from "./cloud_logic";
import { cloudStatusChanged } from "./cloud_status";

type Message = { tone: "ok" | "error"; text: string };

const PILL = "h-8 rounded-full px-3 text-[12.5px] font-medium";
const PILL_ON = "bg-accent text-on-accent";
const PILL_OFF = "border border-line-strong bg-raised text-fg hover:bg-hover";

/**
 * One backup version opened read-only over the right of the window, to look at and bring items back.
 * `writer` names who wrote it as the version list does; without it, the name the version carries.
 */
export function CloudPeekPanel({
  file,
  writer,
  onClose,
  onRestore,
}: {
  file: string;
  writer?: string;
  onClose: () => void;
  onRestore: (file: string) => void;
}) {
  const [opened, setOpened] = useState<PeekTab | null>(null);
  const [tabs, setTabs] = useState<PeekKindCount[]>([]);
  const [kind, setKind] = useState<PeekKind>("tasks");
  const [filter, setFilter] = useState<PeekFilter>("all");
  const [search, setSearch] = useState("");
  const [applied, setApplied] = useState("");
  const [items, setItems] = useState<PeekItem[] | null>(null);
  const [expanded, setExpanded] = useState<number | null>(null);
  const [bringing, setBringing] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => closeButton.current?.focus(), []);

  // Opens the version; whatever happens to the panel, a view that opened is closed again with its token.
  useEffect(() => {
    let shown = true;
    let token: string | null = null;
    setOpened(null);
    setTabs([]);
    setItems(null);
    void command_call<PeekTab>("cloud_peek_open", { file }).then(
      (t) => {
        token = t.token;
        if (!shown) {
          void command_call("cloud_peek_close", { token }).finally(cloudStatusChanged);
          return;
        }
        setOpened(t);
        setTabs(t.tabs);
        const start = peek_start(t.tabs);
        setKind(start.kind);
        setFilter(start.filter);
        cloudStatusChanged();
      },
      (e) => shown && setMessage({ tone: "error", text: error_text(e) }),
    );
    return () => {
      shown = false;
      if (token !== null) void command_call("cloud_peek_close", { token }).then(cloudStatusChanged, cloudStatusChanged);
      else cloudStatusChanged();
    };
  }, [file]);

  useEffect(() => {
    const t = window.setTimeout(() => setApplied(search), 200);
    return () => window.clearTimeout(t);
  }, [search]);

  const list = async () => {
    const got = await command_call<PeekItem[]>("cloud_peek_list", { kind, filter, q: applied });
    setItems(Array.isArray(got) ? got : []);
  };

  useEffect(() => {
    if (!opened) return;
    setExpanded(null);
    let shown = true;
    void command_call<PeekItem[]>("cloud_peek_list", { kind, filter, q: applied }).then(
      (got) => shown && setItems(Array.isArray(got) ? got : []),
      (e) => shown && setMessage({ tone: "error", text: error_text(e) }),
    );
    return () => {
      shown = false;
    };
  }, [opened, kind, filter, applied]);

  const kindRow = PEEK_KINDS.find((k) => k.kind === kind)!;
  const counts = tabs.find((t) => t.kind === kind) ?? { kind, total: 0, deleted: 0, changed: 0 };

  const bring = async (item: PeekItem) => {
    setMessage(null);
    setBringing(true);
    try {
      await command_call("cloud_peek_bring", { kind, id: item.id });
      const t = await command_call<PeekKindCount[]>("cloud_peek_tabs");
      if (Array.isArray(t)) setTabs(t);
      await list();
      await store_reload();
      setMessage({ tone: "ok", text: `${kindRow.brought ?? ""} ${item.title}` });
    } catch (e) {
      setMessage({ tone: "error", text: error_text(e) });
    } finally {
      setBringing(false);
    }
  };

  const copy = (item: PeekItem) =>
    void clipboard_write(peek_copy_text(item)).then(
      () => setMessage({ tone: "ok", text: `Copiado: ${item.title}` }),
      () => setMessage({ tone: "error", text: "não deu para copiar" }),
    );

  return (
    <Modal label="Versão do backup aberta só para consultar" onClose={onClose} onBackdrop={onClose} className="fixed inset-0 z-50 bg-black/40">
      <div
        className="absolute top-0 right-0 flex h-full w-full max-w-[720px] flex-col border-l border-line-strong bg-card shadow-xl"
      >
        <div className="flex items-center gap-3 bg-[#F2C14E] px-5 py-2.5 text-[13.5px] text-[#241A00]">
          <Eye size={16} aria-hidden />
          <p className="flex-1">
            <b>Só leitura.</b> Nada aqui muda os dados de agora.
          </p>
          <button
            ref={closeButton}
            type="button"
            onClick={onClose}
            className="inline-flex h-8 items-center gap-1.5 rounded-md bg-[#241A00] px-3 text-[13px] font-medium text-[#F2C14E]"
          >
            <X size={14} aria-hidden /> Fechar consulta
          </button>
        </div>
        <div className="flex flex-col gap-1 px-6 pt-5 pb-3">
          <p className="font-mono text-[11px] tracking-[0.16em] text-muted uppercase">
            Versão do backup{opened ? ` · ${writer ?? opened.device}` : ""}
          </p>
          <h2 className="font-serif text-[22px]">{opened ? `Versão de ${when_text(opened.at).toLowerCase()}` : "Abrindo a versão…"}</h2>
        </div>
        {message &&
          (message.tone === "error" ? (
            <p role="alert" className="px-6 pb-2 text-[13.5px] text-[#B3261E] dark:text-[#FF8A80]">
              {message.text}
            </p>
          ) : (
            <p role="status" className="px-6 pb-2 text-[13.5px] font-medium text-ok">
              {message.text}
            </p>
          ))}
        {opened && (
          <div className="flex flex-col gap-3 px-6 pb-3">
            <label className="relative block">
              <span className="sr-only">Buscar nesta versão</span>
              <Search size={15} className="absolute top-3 left-3 text-muted" aria-hidden />
              <input
                className={`${input_class} pl-9`}
                value={search}
                placeholder={`Buscar em ${kindRow.label.toLowerCase()} desta versão`}
                onChange={(e) => setSearch(e.target.value)}
              />
            </label>
            <div role="tablist" aria-label="O que ver" className="flex flex-wrap gap-1 border-b border-line">
              {PEEK_KINDS.map((k) => {
                const c = tabs.find((t) => t.kind === k.kind);
                const marked = c !== undefined && (c.deleted > 0 || c.changed > 0);
                return (
                  <button
                    key={k.kind}
                    type="button"
                    role="tab"
                    aria-selected={kind === k.kind}
                    onClick={() => setKind(k.kind)}
                    className={`-mb-px inline-flex items-center gap-1.5 border-b-2 px-3 py-2 text-[13px] font-medium ${
                      kind === k.kind ? "border-accent text-fg" : "border-transparent text-muted hover:text-fg"
                    }`}
                  >
                    {k.label} · {c?.total ?? 0}
                    {marked && <span className="size-1.5 rounded-full bg-[#D9A21B]" aria-hidden />}
                  </button>
                );
              })}
            </div>
            <div role="group" aria-label="Filtrar" className="flex flex-wrap gap-1.5">
              {(
                [
                  ["all", "Tudo"],
                  ["deleted", `Apagados desde então · ${counts.deleted}`],
                  ["changed", `Mudaram · ${counts.changed}`],
                ] as const
              ).map(([f, label]) => (
                <button key={f} type="button" aria-pressed={filter === f} onClick={() => setFilter(f)} className={`${PILL} ${filter === f ? PILL_ON : PILL_OFF}`}>
                  {label}
                </button>
              ))}
            </div>
          </div>
        )}
        <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-4">
          {opened && items !== null && items.length === 0 && <p className="py-6 text-center text-[13.5px] text-muted">{peek_empty_text(filter, applied)}</p>}
          {opened && items !== null && items.length > 0 && (
            <ul aria-label="Itens da versão" className="flex flex-col gap-2">
              {items.map((item) => (
                <PeekRow
                  key={item.id}
                  item={item}
                  open={expanded === item.id}
                  bringing={bringing}
                  onToggle={() => setExpanded((x) => (x === item.id ? null : item.id))}
                  onBring={() => void bring(item)}
                  onCopy={() => copy(item)}
                />
              ))}
            </ul>
          )}
        </div>
        <div className="flex flex-wrap items-center justify-between gap-3 border-t border-line px-6 py-3">
          <p className="text-[12.5px] text-muted">
            Aberta numa cópia temporária, apagada ao fechar.
            {items !== null && items.length >= PEEK_LIST_MAX ? " Mostrando os 300 primeiros: use a busca." : ""}
          </p>
          <Button
            icon={RotateCcw}
            disabled={!opened}
            onClick={() => {
              onClose();
              onRestore(file);
            }}
          >
            Restaurar esta versão inteira
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function TextBox({ label, text, tone }: { label: string; text: PeekText; tone: string }) {
  return (
    <div className={`flex min-w-0 flex-1 flex-col gap-1 rounded-md p-3 ${tone}`}>
      <span className="font-mono text-[10.5px] tracking-[0.14em] uppercase opacity-80">{label}</span>
      <span className="text-[13.5px] font-semibold">{text.title}</span>
      {text.sub !== "" && <span className="text-[12px] opacity-85">{text.sub}</span>}
      {text.body !== "" && <span className="text-[13px] whitespace-pre-wrap">{text.body}</span>}
    </div>
  );
}

function PeekRow({
  item,
  open,
  bringing,
  onToggle,
  onBring,
  onCopy,
}: {
  item: PeekItem;
  open: boolean;
  bringing: boolean;
  onToggle: () => void;
  onBring: () => void;
  onCopy: () => void;
}) {
  return (
    <li className="rounded-md border border-line bg-raised">
      <button type="button" aria-expanded={open} onClick={onToggle} className="flex w-full flex-col items-start gap-0.5 px-3.5 py-2.5 text-left">
        <span className="flex flex-wrap items-center gap-2">
          <b className="text-[14px]">{item.title}</b>
          {item.state === "deleted" && (
            <span className="rounded-sm bg-[#FBEDE6] px-1.5 py-0.5 text-[11.5px] font-medium text-[#9A3412] dark:bg-[#4A2416] dark:text-[#FFB59A]">
              não existe mais hoje
            </span>
          )}
          {item.state === "changed" && <span className="rounded-sm bg-accent-soft px-1.5 py-0.5 text-[11.5px] font-medium text-link">mudou desde então</span>}
        </span>
        {item.sub !== "" && <span className="text-[12.5px] text-muted">{item.sub}</span>}
      </button>
      {open && (
        <div className="flex flex-col gap-3 border-t border-line px-3.5 py-3">
          {item.state === "changed" && item.now ? (
            <div className="flex flex-col gap-2 md:flex-row">
              <TextBox label="Na versão" text={item} tone="bg-[#FBEDE6] text-[#3B1D10] dark:bg-[#3A2116] dark:text-[#F7DCCF]" />
              <TextBox label="Agora" text={item.now} tone="bg-ok-bg text-fg" />
            </div>
          ) : (
            <p className="text-[13.5px] whitespace-pre-wrap">{item.body !== "" ? item.body : "Sem texto além do título."}</p>
          )}
          <div className="flex flex-wrap items-center gap-2">
            {item.canBring && (
              <Button variant="primary" icon={Undo2} disabled={bringing} onClick={onBring}>
                {bringing ? "Trazendo…" : "Trazer de volta"}
              </Button>
            )}
            <Button icon={Copy} onClick={onCopy}>
              {item.state === "changed" ? "Copiar o texto da versão" : "Copiar texto"}
            </Button>
          </div>
          {item.state === "deleted" && !item.canBring && (
            <p className="text-[12.5px] text-muted">Projetos e documentos só dá para copiar; para tê-los de volta inteiros, restaure a versão.</p>
          )}
        </div>
      )}
    </li>
  );
}
