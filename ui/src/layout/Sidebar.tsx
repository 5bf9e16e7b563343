import {
  BookOpen,
  ChevronsUpDown,
  Ellipsis,
  Keyboard,
  Lock,
  Moon,
  PanelLeftClose,
  PanelLeftOpen,
  Play,
  Search,
  Square,
  Sun,
  X,
} from "lucide-react";
import { type ReactNode, memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { NavLink, useNavigate } from "react-router";
import { error_text } from "../bridge/command";
import { page_event_send } from "../events/page_events";
import { STORAGE_KEYS, storage_read, storage_write } from "../events/storage";
import { type RunningEntry, elapsed_text, timer_stop, useRunningTimer } from "../hours/running_timer";
import { focus_later } from "../kit/focus";
import { Logo } from "../kit/Logo";
import { theme_toggle, useTheme } from "../kit/theme";
import { useCloudStatus } from "../cloud/cloud_status";
import { lock_now, useLockState } from "../lock/lock_state";
import { type MenuItem, menu_view } from "../menu/menu";
import { SETTINGS_MODULE, module_icon } from "../modules/catalogue";
import { shortcuts_effective } from "../shortcuts/shortcuts";
import { setting_text, usePageStore, useScopeOptions } from "../store/page_store";
import { scope_choose, useScopeChoice } from "../store/scope_choice";
import { PAGE_VERSION } from "../version";
import { ItemMenu, type ItemMenuTarget } from "./ItemMenu";
import { useSyncStatus } from "../sync/sync_status";
import { type LineTone, type StatusLine, type SyncStatus, cloud_line, sync_line, version_label } from "./sidebar_logic";

export interface SidebarProps {
  collapsed: boolean;
  onToggle: () => void;
  onSearch: () => void;
}

/**
 * The left column of the frame: mark, search, the user's menu, fixed links and the footer. Drawn
 * again only when its own inputs change: a move to another screen redraws only its links.
 */
export const Sidebar = memo(function Sidebar({ collapsed, onToggle, onSearch }: SidebarProps) {
  const store = usePageStore();
  const view = useMemo(() => menu_view(store.settings["ui.menu"]), [store.settings]);
  const keys = shortcuts_effective(store.settings);
  const [moreOpen, setMoreOpen] = useState(false);
  const [itemMenu, setItemMenu] = useState<ItemMenuTarget | null>(null);
  const [cardClosed, setCardClosed] = useState(() => storage_read(STORAGE_KEYS.promoClosed, "") === "1");
  const noVault = setting_text(store.settings, "vault.path") === "";
  const nav = useRef<HTMLElement>(null);
  const moreBelow = useMoreBelow(nav);

  const open_menu = (module: MenuItem, hidden: boolean) => (e: React.MouseEvent) => {
    e.preventDefault();
    setItemMenu({ module, hidden, x: e.clientX, y: e.clientY });
  };

  return (
    <aside
      className={`relative flex shrink-0 flex-col px-3 pt-4 pb-3 transition-[width] duration-300 ${collapsed ? "w-[68px]" : "w-[260px]"}`}
    >
      <div className={`flex gap-1 ${collapsed ? "flex-col items-center" : "items-center justify-between"}`}>
        <NavLink to="/" aria-label="Quorvelle, início" className="flex min-w-0 items-center gap-2 rounded-md">
          <Logo className="size-8 shrink-0" />
          {!collapsed && <span className="truncate font-serif text-[18px] text-accent dark:text-link">Quorvelle</span>}
        </NavLink>
        <div className={`flex gap-0.5 ${collapsed ? "flex-col" : ""}`}>
          <ThemeButton />
          <IconButton label={collapsed ? "Expandir menu" : "Recolher menu"} onClick={onToggle}>
            {collapsed ? <PanelLeftOpen size={16} aria-hidden /> : <PanelLeftClose size={16} aria-hidden />}
          </IconButton>
        </div>
      </div>

      {/* On a short window (150 % zoom on a laptop) the entries and the cards below them scroll as
          one, so the entries take the whole height first; taller, the entries scroll alone. */}
      <div className="-mx-1 flex min-h-0 flex-1 flex-col px-1 [@media(max-height:600px)]:overflow-y-auto">
        <nav
          ref={nav}
          aria-label="Módulos"
          className={`-mx-1 mt-5 flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-1 [@media(max-height:600px)]:mx-0 [@media(max-height:600px)]:flex-none [@media(max-height:600px)]:overflow-visible [@media(max-height:600px)]:px-0 ${moreBelow ? "fade-bottom" : ""}`}
        >
          <button
            type="button"
            onClick={onSearch}
            title={collapsed ? `Buscar (${keys.palette})` : undefined}
            aria-label={collapsed ? "Buscar" : undefined}
            className={`${row(collapsed)} text-muted hover:bg-raised`}
          >
            <Search size={16} strokeWidth={1.7} aria-hidden className="shrink-0" />
            {!collapsed && (
              <>
                <span className="flex-1 truncate text-left">Buscar</span>
                <span className="text-[12px] text-faint">{keys.palette}</span>
              </>
            )}
          </button>

          {view.sections.map((s, i) => (
            <div key={`${i}:${s.label}`} className="flex flex-col gap-0.5">
              {s.label !== "" &&
                (collapsed ? (
                  <hr className="mx-2 my-2 border-line" />
                ) : (
                  <p className="truncate px-2.5 pt-3 pb-1 text-[12.5px] text-faint">{s.label}</p>
                ))}
              {s.items.map((m) => (
                <ModuleRow key={m.path} module={m} collapsed={collapsed} onContextMenu={open_menu(m, false)} />
              ))}
            </div>
          ))}

          {view.more.length > 0 && (
            <>
              <button
                type="button"
                aria-expanded={moreOpen}
                onClick={() => setMoreOpen((o) => !o)}
                title={collapsed ? `Mais módulos (${view.more.length})` : undefined}
                aria-label={collapsed ? `Mais módulos (${view.more.length})` : undefined}
                className={`${row(collapsed)} mt-1 text-muted hover:bg-raised`}
              >
                <Ellipsis size={16} strokeWidth={1.7} aria-hidden className="shrink-0" />
                {!collapsed && (
                  <>
                    <span className="flex-1 truncate text-left">Mais módulos</span>
                    <span className="text-[12px] text-faint">{view.more.length}</span>
                  </>
                )}
              </button>
              {moreOpen &&
                view.more.map((m) => <ModuleRow key={m.path} module={m} collapsed={collapsed} onContextMenu={open_menu(m, true)} />)}
            </>
          )}

          <hr className="mx-2 my-2 border-line" />
          <ModuleRow module={{ ...SETTINGS_MODULE, catalogueLabel: SETTINGS_MODULE.label }} collapsed={collapsed} />
          <LinkRow to="/atalhos" label="Atalhos" icon={<Keyboard size={16} strokeWidth={1.7} aria-hidden className="shrink-0" />} collapsed={collapsed} />
          <LinkRow
            to="/guia"
            label="Guia do Quorvelle"
            icon={<BookOpen size={16} strokeWidth={1.7} aria-hidden className="shrink-0" />}
            collapsed={collapsed}
          />
          {/* Below the entries, in their scroll: on a short window the entries show first. */}
          {!collapsed && !cardClosed && noVault && (
            <KnowledgeCard
              onClose={() => {
                storage_write(STORAGE_KEYS.promoClosed, "1");
                setCardClosed(true);
              }}
            />
          )}
        </nav>

        <div className="mt-3 flex flex-col gap-2">
          <TimerCard collapsed={collapsed} combo={keys.timer} />
          <StatusLines collapsed={collapsed} />
          <FooterRow collapsed={collapsed} />
        </div>
      </div>

      {itemMenu && <ItemMenu target={itemMenu} config={view.config} onClose={() => setItemMenu(null)} />}
    </aside>
  );
});

/** True while the element can scroll further down: its last rows then fade out. */
function useMoreBelow(ref: React.RefObject<HTMLElement | null>): boolean {
  const [below, setBelow] = useState(false);
  const check = () => {
    const el = ref.current;
    if (el) setBelow(el.scrollTop + el.clientHeight < el.scrollHeight - 1);
  };
  useLayoutEffect(check);
  useEffect(() => {
    const el = ref.current;
    el?.addEventListener("scroll", check, { passive: true });
    window.addEventListener("resize", check);
    return () => {
      el?.removeEventListener("scroll", check);
      window.removeEventListener("resize", check);
    };
  });
  return below;
}

function row(collapsed: boolean): string {
  return `flex h-9 shrink-0 items-center rounded-md text-[14px] ${collapsed ? "justify-center" : "gap-3 px-2.5"}`;
}

function IconButton({ label, title, onClick, children }: { label: string; title?: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-label={label}
      title={title ?? label}
      className="flex size-8 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
    >
      {children}
    </button>
  );
}

function ThemeButton() {
  const dark = useTheme() === "dark";
  return (
    <IconButton label={dark ? "Usar tema claro" : "Usar tema escuro"} title={dark ? "Tema claro" : "Tema escuro"} onClick={theme_toggle}>
      {dark ? <Sun size={16} aria-hidden /> : <Moon size={16} aria-hidden />}
    </IconButton>
  );
}

function ModuleRow({ module, collapsed, onContextMenu }: { module: MenuItem; collapsed: boolean; onContextMenu?: (e: React.MouseEvent) => void }) {
  const Icon = module_icon(module);
  return (
    <LinkRow
      to={module.path}
      label={module.label}
      collapsed={collapsed}
      onContextMenu={onContextMenu}
      icon={<Icon size={16} strokeWidth={1.7} aria-hidden className="shrink-0" />}
    />
  );
}

function LinkRow({
  to,
  label,
  icon,
  collapsed,
  onContextMenu,
}: {
  to: string;
  label: string;
  icon: ReactNode;
  collapsed: boolean;
  onContextMenu?: (e: React.MouseEvent) => void;
}) {
  return (
    <NavLink
      to={to}
      end={to === "/"}
      title={collapsed ? label : undefined}
      aria-label={collapsed ? label : undefined}
      onContextMenu={onContextMenu}
      className={({ isActive }) => `${row(collapsed)} ${isActive ? "bg-raised text-fg" : "text-muted hover:bg-raised"}`}
    >
      {icon}
      {!collapsed && <span className="truncate">{label}</span>}
    </NavLink>
  );
}

/** The hours timer: start (through the hours screen) or, while one runs, its time and a stop. */
function TimerCard({ collapsed, combo }: { collapsed: boolean; combo: string }) {
  const entry = useRunningTimer();
  const navigate = useNavigate();
  const start = () => {
    navigate("/horas");
    window.setTimeout(() => page_event_send("quorvelle:timer-focus"), 150);
  };
  const disc = "flex size-8 shrink-0 items-center justify-center rounded-full bg-accent text-on-accent hover:bg-accent-strong";
  const card = `flex items-center rounded-lg border border-line bg-card ${collapsed ? "justify-center p-1.5" : "gap-3 p-2"}`;
  if (entry) return <RunningCard entry={entry} collapsed={collapsed} disc={disc} card={card} />;
  if (collapsed)
    return (
      <div className={card}>
        <button type="button" onClick={start} className={disc} aria-label="Iniciar cronômetro" title={`Iniciar cronômetro (${combo})`} data-timer-start>
          <Play size={14} fill="currentColor" aria-hidden />
        </button>
      </div>
    );
  return (
    <button type="button" onClick={start} className={`${card} w-full text-left hover:bg-raised`} data-timer-start>
      <span className={disc}>
        <Play size={14} fill="currentColor" aria-hidden />
      </span>
      <span className="flex min-w-0 flex-col">
        <span className="text-[13px] text-fg">Iniciar cronômetro</span>
        <span className="text-[12px] text-faint">{combo}</span>
      </span>
    </button>
  );
}

function RunningCard({ entry, collapsed, disc, card }: { entry: RunningEntry; collapsed: boolean; disc: string; card: string }) {
  const navigate = useNavigate();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const t = window.setInterval(() => setNow(new Date()), 1000);
    return () => window.clearInterval(t);
  }, []);
  const elapsed = elapsed_text(entry.runningSince, now);
  const who = entry.company ? `${entry.title} · ${entry.company}` : entry.title;
  const stop = (
    <button
      type="button"
      className={disc}
      aria-label={`Parar cronômetro de ${entry.title}`}
      title={collapsed ? `${entry.title} · ${elapsed}` : undefined}
      // The stop goes away with the run: the start that replaces it takes the focus.
      onClick={() => {
        void timer_stop().then(
          () => focus_later(() => document.querySelector<HTMLElement>("[data-timer-start]")),
          () => {},
        );
      }}
    >
      <Square size={12} fill="currentColor" aria-hidden />
    </button>
  );
  return (
    <div className={card}>
      {stop}
      {!collapsed && (
        <button type="button" onClick={() => navigate("/horas")} className="flex min-w-0 flex-1 flex-col text-left">
          <span className="font-mono text-[10px] tracking-wider text-faint">RODANDO</span>
          <span className="font-mono text-[18px] leading-tight tabular-nums">{elapsed}</span>
          <span className="truncate text-[12px] text-muted">{who}</span>
        </button>
      )}
    </div>
  );
}

/** Invites the user to set up the notes folder; closed for good once closed. */
function KnowledgeCard({ onClose }: { onClose: () => void }) {
  const navigate = useNavigate();
  return (
    <div className="mt-3 shrink-0 overflow-hidden rounded-lg border border-line bg-card">
      <div className="hero-sky relative flex h-24 items-center justify-center">
        <Logo animated className="size-20" />
        <button
          type="button"
          onClick={onClose}
          aria-label="Fechar"
          title="Fechar"
          className="absolute top-1.5 right-1.5 flex size-6 items-center justify-center rounded-md text-on-accent hover:bg-black/15"
        >
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="flex flex-col gap-2 p-3">
        <p className="font-serif text-[14px]">Conecte o que você sabe</p>
        <p className="text-[12.5px] leading-snug text-muted">
          Monte sua base de conhecimento em quatro passos, ou conecte as notas que você já tem.
        </p>
        <button
          type="button"
          onClick={() => navigate("/cerebro")}
          className="h-8 w-full rounded-md bg-accent text-[13px] font-medium text-on-accent hover:bg-accent-strong"
        >
          Começar
        </button>
      </div>
    </div>
  );
}

const TEXT_TONE: Record<LineTone, string> = {
  error: "text-[#B3261E] dark:text-[#FF8A80]",
  amber: "text-[#7A5A00] dark:text-[#F2C14E]",
  ok: "text-faint",
};

function dot_tone(line: StatusLine, amberDot: boolean): string {
  if (line.tone === "error") return "bg-[#B3261E]";
  if (line.tone === "amber" || amberDot) return "bg-[#D9A21B]";
  return "bg-ok";
}

function StatusLines({ collapsed }: { collapsed: boolean }) {
  const answer = useSyncStatus();
  const sync = sync_line(answer !== null && typeof answer === "object" ? (answer as SyncStatus) : null);
  const cloud = cloud_line(useCloudStatus());
  return (
    <div className={`flex flex-col gap-1 ${collapsed ? "items-center" : "px-1"}`}>
      {sync && <Line line={sync} collapsed={collapsed} />}
      <Line line={cloud} collapsed={collapsed} amberDot={cloud.tone === "amber"} />
    </div>
  );
}

function Line({ line, collapsed, amberDot = false }: { line: StatusLine; collapsed: boolean; amberDot?: boolean }) {
  return (
    <NavLink
      to="/configuracoes"
      title={line.tooltip}
      aria-label={collapsed ? line.text : undefined}
      className={`flex min-w-0 items-center gap-2 text-[12.5px] hover:underline ${TEXT_TONE[line.tone]} ${collapsed ? "h-4 w-4 justify-center" : ""}`}
    >
      <span className={`size-1.5 shrink-0 rounded-full ${dot_tone(line, amberDot)}`} aria-hidden />
      {!collapsed && <span className="truncate">{line.text}</span>}
    </NavLink>
  );
}

/** The scope label with the version, and the lock button while the app lock is on. */
function FooterRow({ collapsed }: { collapsed: boolean }) {
  const options = useScopeOptions();
  const choice = useScopeChoice();
  const [open, setOpen] = useState(false);
  const lock = useLockState();
  const [lockError, setLockError] = useState<string | null>(null);
  const shown = options.find((o) => o.id === choice) ?? options[0];
  const rowRef = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const away = (e: MouseEvent) => rowRef.current && !rowRef.current.contains(e.target as Node) && setOpen(false);
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      // The list that held the focus goes away: back to the button that opened it.
      if (rowRef.current?.contains(document.activeElement)) opener.current?.focus();
      setOpen(false);
    };
    window.addEventListener("mousedown", away);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("mousedown", away);
      window.removeEventListener("keydown", key);
    };
  }, [open]);

  const lock_press = () => {
    setLockError(null);
    lock_now("botao").catch((e) => setLockError(error_text(e)));
  };

  return (
    <div ref={rowRef} className={`relative flex gap-1 ${collapsed ? "flex-col items-center" : "items-center"}`}>
      <button
        ref={opener}
        type="button"
        aria-expanded={open}
        aria-label={collapsed ? `Escopo: ${shown.name}` : undefined}
        title={collapsed ? shown.name : undefined}
        onClick={() => {
          setLockError(null);
          setOpen((o) => !o);
        }}
        className={`flex h-10 min-w-0 items-center gap-2.5 rounded-md hover:bg-raised ${collapsed ? "justify-center px-1" : "flex-1 px-1.5"}`}
      >
        <span className="flex size-7 shrink-0 items-center justify-center rounded-md bg-accent-soft text-[13px] font-semibold text-link">
          {shown.name.slice(0, 1).toUpperCase()}
        </span>
        {!collapsed && (
          <>
            <span className="flex min-w-0 flex-1 flex-col text-left">
              <span className="truncate text-[13.5px] text-fg">{shown.name}</span>
              <span className="font-mono text-[10.5px] text-faint" title={`Quorvelle ${PAGE_VERSION}`}>
                {version_label(PAGE_VERSION)}
              </span>
            </span>
            <ChevronsUpDown size={14} aria-hidden className="shrink-0 text-faint" />
          </>
        )}
      </button>
      {lock?.enabled === true && (
        <button
          type="button"
          onClick={lock_press}
          aria-label="Travar agora (Ctrl+L)"
          title="Travar agora · Ctrl+L"
          className="flex size-9 shrink-0 items-center justify-center rounded-md text-muted hover:bg-raised hover:text-fg"
        >
          <Lock size={16} aria-hidden />
        </button>
      )}
      {open && (
        <div className="absolute bottom-full left-0 z-40 mb-1 w-[224px] rounded-lg border border-line-strong bg-card p-1.5 shadow-lg">
          <p className="px-2 pt-1 pb-1.5 text-[12px] text-faint">Escopo</p>
          <ul role="listbox" aria-label="Escopo">
            {options.map((o) => (
              <li key={o.id}>
                <button
                  type="button"
                  role="option"
                  aria-selected={o.id === shown.id}
                  onClick={() => {
                    scope_choose(o.id);
                    setOpen(false);
                    // The chosen option goes away with the list; the button that shows the choice keeps the focus.
                    opener.current?.focus();
                  }}
                  className="flex h-8 w-full items-center gap-2 rounded-md px-2 text-left text-[13.5px] hover:bg-raised"
                >
                  <span className="flex-1 truncate">{o.name}</span>
                  {o.id === shown.id && <span className="size-1.5 rounded-full bg-accent" aria-hidden />}
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
      {lockError !== null && (
        <div
          role="alert"
          className="absolute bottom-full left-0 z-40 mb-1 flex w-[224px] items-start gap-2 rounded-lg border border-line-strong bg-card p-2.5 text-[12.5px] text-[#B3261E] shadow-lg dark:text-[#FF8A80]"
        >
          <span className="flex-1">Não deu para travar: {lockError}</span>
          <button type="button" onClick={() => setLockError(null)} aria-label="Fechar aviso" className="shrink-0 text-muted hover:text-fg">
            <X size={14} aria-hidden />
          </button>
        </div>
      )}
    </div>
  );
}
