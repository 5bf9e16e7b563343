import { RotateCcw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { command_call } from "../bridge/command";
import { type AskDetail, ask_mode, page_event_listen, page_event_send } from "../events/page_events";
import { RunningTimer, timer_stop, useRunningTimer } from "../hours/running_timer";
import { ChatPanel } from "../chat/ChatPanel";
import { chat_session_new, useChatMessages } from "../chat/session";
import { chat_orders } from "../chat/actions/parse";
import { day_today } from "../kit/days";
import { Button } from "../kit/Button";
import { Logo } from "../kit/Logo";
import { Notice } from "../kit/Notice";
import { ScreenBoundary } from "../kit/ScreenBoundary";
import { theme_toggle } from "../kit/theme";
import { lock_now } from "../lock/lock_state";
import { ModelChooser } from "../models/ModelChooser";
import { notice_scheduler } from "../notices/notices";
import { focus_later } from "../kit/focus";
import { modal_top } from "../kit/modal";
import { UnsavedGuard } from "../kit/unsaved";
import { Palette } from "../palette/Palette";
import { FirstOpening } from "../onboarding/FirstOpening";
import { type FirstAnswer, first_answer_handle } from "../onboarding/first_opening";
import { type ShortcutId, combo_of_key, shortcut_capture, shortcut_for, shortcuts_effective } from "../shortcuts/shortcuts";
import { PageStore, scope_options, setting_text, setting_write, store_reload, usePageStore } from "../store/page_store";
import { GuideOverlay } from "../tutorial/GuideOverlay";
import { Sidebar } from "./Sidebar";
import { type AppMode, install_model_write, layout_view } from "./layout_logic";
import { UpdateBanner } from "../updates/UpdateBanner";
import { SyncWatcherSlot, TestFault, TestModeStrip } from "./slots";
import { CONTENT_ID } from "./TitleBar";

/**
 * The frame of every screen: the sidebar and the content box with the route outlet, the chat
 * panel and the overlays. The first opening and the operation-model chooser stand in front of it
 * when the workspace needs them.
 */
export function AppLayout() {
  const store = usePageStore();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const [testMode, setTestMode] = useState(false);
  const [freshInstall, setFreshInstall] = useState<boolean | null>(null);
  const [installModel, setInstallModel] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [chatOpen, setChatOpen] = useState(false);
  const [chosen, setChosen] = useState(false);
  // The conversation lives as long as this mounting of the frame.
  const [chat] = useState(() =>
    chat_session_new({
      call: command_call,
      navigate: (to) => void navigateRef.current(to),
      orders: chat_orders(command_call, () => day_today()),
    }),
  );
  const messages = useChatMessages(chat);
  // Read on every render, as the timer shortcut needs it; the first read loads the store.
  useRunningTimer();

  useEffect(() => {
    let live = true;
    command_call<AppMode>("app_mode").then(
      (m) => {
        if (!live) return;
        setTestMode(m?.test === true);
        setFreshInstall(m?.freshInstall === true);
        setInstallModel(typeof m?.installModel === "string" && m.installModel !== "" ? m.installModel : null);
      },
      () => {
        if (!live) return;
        setTestMode(false);
        setFreshInstall(false);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  // Desktop notices while the layout is mounted; a changed list of scopes starts them afresh.
  const scopes = scope_options(store.orgs)
    .map((s) => s.id)
    .join("|");
  useEffect(() => {
    const scheduler = notice_scheduler(scopes.split("|"));
    return () => scheduler.stop();
  }, [scopes]);

  const model = install_model_write(store, installModel);
  useEffect(() => {
    if (model !== null) void setting_write("ai.localModel", model).catch(() => {});
  }, [model]);

  // The operations the keyboard shortcuts run; kept in a ref so the one listener sees the latest.
  const ops = useRef<(id: ShortcutId) => void>(() => {});
  ops.current = (id) => {
    switch (id) {
      case "palette":
        return setPaletteOpen((o) => !o);
      case "chat":
        return setChatOpen((o) => !o);
      case "sidebar":
        return setCollapsed((c) => !c);
      case "theme":
        theme_toggle();
        return;
      case "home":
        return navigate("/");
      case "brain":
        return navigate("/cerebro");
      case "guide":
        return navigate("/guia");
      case "settings":
        return navigate("/configuracoes");
      case "timer":
        if (RunningTimer.get()) void timer_stop().catch(() => {});
        else {
          navigate("/horas");
          window.setTimeout(() => page_event_send("quorvelle:timer-focus"), 150);
        }
        return;
      case "lock":
        lock_now("atalho").catch(() => navigate("/configuracoes"));
        return;
    }
  };

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (shortcut_capture.get()) return;
      const combo = combo_of_key(e);
      if (combo === null) return;
      const id = shortcut_for(combo, shortcuts_effective(PageStore.get().settings));
      if (id === null) return;
      // An open modal keeps the keyboard: only the lock, and the palette's own key closing it, pass.
      const top = modal_top();
      if (top && id !== "lock" && !(id === "palette" && top.getAttribute("aria-label") === "Buscar")) return;
      e.preventDefault();
      ops.current(id);
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, []);

  useEffect(
    () =>
      page_event_listen("quorvelle:ask", (detail) => {
        const d = detail as Partial<AskDetail> | null;
        if (typeof d?.text !== "string") return;
        const text = d.text;
        setChatOpen(true);
        void chat.send(text, ask_mode(d));
      }),
    [chat],
  );

  // The panel's opener is drawn again once it is gone: the keyboard goes back to it.
  const chat_close = () => {
    setChatOpen(false);
    focus_later(() => document.querySelector<HTMLElement>("button.chat-button"));
  };

  const view = layout_view(store, freshInstall, chosen);
  const sidebar_toggle = useCallback(() => setCollapsed((c) => !c), []);
  const palette_open = useCallback(() => setPaletteOpen(true), []);
  if (view === "nothing") return null;
  if (view === "load-failed") return <LoadFailed message={store.error ?? ""} />;
  if (view === "first-opening")
    return (
      <FirstOpening
        vault={setting_text(store.settings, "vault.path")}
        onChoose={(answer: FirstAnswer) => {
          setChosen(true);
          void first_answer_handle(answer, freshInstall === true, navigate);
        }}
      />
    );
  if (view === "chooser") return <ModelChooser />;
  return (
    <div className="flex h-full min-h-0">
      <Sidebar collapsed={collapsed} onToggle={sidebar_toggle} onSearch={palette_open} />
      <main className="relative my-2.5 mr-2.5 flex min-w-0 flex-1 overflow-hidden rounded-lg border border-line bg-panel">
        {/* Scrolling to a control (Tab, scrollIntoView) keeps it above the floating chat button. */}
        <div className="flex min-w-0 flex-1 scroll-pb-24 flex-col overflow-y-auto">
          {/* One sticky band, so the test strip and the update banner never cover each other. */}
          <div className="sticky top-0 z-20">
            {testMode && <TestModeStrip />}
            <UpdateBanner testMode={testMode} />
          </div>
          {/* Room below the screen's end, so that its last controls scroll clear of the chat button. */}
          <div id={CONTENT_ID} className="flex-1 pb-16 outline-none">
            {/* A new screen gets a new boundary: a failure stays with the screen that had it. */}
            <ScreenBoundary key={pathname} screen={pathname}>
              {testMode && <TestFault route={pathname} />}
              <Outlet />
            </ScreenBoundary>
          </div>
        </div>
        {chatOpen && (
          <ChatPanel
            messages={messages}
            onClose={chat_close}
            onSend={(text) => void chat.send(text, "auto")}
            onConsent={(id, choice, remember) => void chat.consent(id, choice, remember)}
            onOpen={(source) => chat.open(source)}
            onActions={(id, outcome) => void chat.actions(id, outcome)}
            onClient={(id, companyId) => chat.client(id, companyId)}
            call={command_call}
            navigate={(to) => void navigate(to)}
          />
        )}
      </main>
      {paletteOpen && <Palette onClose={() => setPaletteOpen(false)} />}
      <UnsavedGuard />
      <GuideOverlay />
      <SyncWatcherSlot />
      {!chatOpen && (
        <button
          type="button"
          onClick={() => setChatOpen((o) => !o)}
          aria-label="Abrir Quorvelle Chat (Ctrl+J)"
          title="Quorvelle Chat (Ctrl+J)"
          className="chat-button fixed right-6 bottom-6 z-30 flex size-12 items-center justify-center rounded-full border border-line-strong bg-card shadow-[0_6px_20px_-4px_color-mix(in_srgb,var(--t-accent)_45%,transparent)] transition-transform hover:scale-105"
        >
          <Logo className="size-9" />
        </button>
      )}
    </div>
  );
}

/** The first load of the workspace failed: its message and a new attempt, nothing written. */
function LoadFailed({ message }: { message: string }) {
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const retry = () => {
    setBusy(true);
    void store_reload().finally(() => live.current && setBusy(false));
  };
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="anim-rise flex max-w-[32rem] flex-col items-center gap-4 rounded-lg border border-line bg-card px-8 py-10 text-center">
        <Logo className="size-10" />
        <h1 className="font-serif text-[22px]">Não deu para carregar seu espaço de trabalho</h1>
        <Notice tone="error">{message}</Notice>
        <p className="text-[13.5px] text-muted">Nada foi alterado. Tente de novo; se continuar, feche e abra o Quorvelle.</p>
        <Button variant="primary" icon={RotateCcw} onClick={retry} disabled={busy}>
          Tentar de novo
        </Button>
      </div>
    </div>
  );
}
