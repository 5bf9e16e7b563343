// The window door: start-up order, the windows, closing, events and the end of the process.
//
// Threads: GTK's (this file and window_gtk_view.cpp) owns the windows and never runs a command;
// the set-up runs on a thread of its own while the first window loads; every call then goes to one
// CommandThread (task commands leave it for the worker pool), and answers and events come back to
// GTK's thread through run_on_context.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/log.h"
#include "platform/dialogs.h"
#include "platform/notices.h"
#include "platform/shortcut.h"
#include "shell/doors.h"
#include "shell/window_gtk.h"
#include "shell/window_handoff.h"
#include "shell/window_hooks.h"

namespace shell {

namespace {

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached background threads may be anywhere in their work; end without running destructors.
  std::_Exit(status);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  window_close_request(*static_cast<Window*>(data));
  return TRUE;  // the close goes on (or not) from window_close_request
}

void on_destroyed(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  Door& d = *w->door;
  std::string label = w->config.label;
  w->view = nullptr;
  w->gtk = nullptr;
  // Kept, not freed: a late signal of the view's content manager may still name it.
  auto it = d.windows.find(label);
  d.closed.push_back(std::move(it->second));
  d.windows.erase(it);
  // The main window ends the program: a hidden capture window must not keep it running.
  if (d.windows.empty() || label == "main") gtk_main_quit();
}

void resized_if_changed(Window& w) {
  if (!w.gtk) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w.gtk), &width, &height);
  bool maximised = gtk_window_is_maximized(GTK_WINDOW(w.gtk));
  if (width == w.last_width && height == w.last_height && maximised == w.last_maximised) return;
  w.last_width = width;
  w.last_height = height;
  w.last_maximised = maximised;
  int scale = gtk_widget_get_scale_factor(w.gtk);
  page_run(w, window_event_script("resized", Json{{"width", width * scale}, {"height", height * scale}}));
}

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) { resized_if_changed(*static_cast<Window*>(data)); }

gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer data) {
  resized_if_changed(*static_cast<Window*>(data));
  return FALSE;
}

Window& window_open(Door& d, const WindowConfig& config) {
  auto owned = std::make_unique<Window>();
  Window& w = *owned;
  w.door = &d;
  w.config = config;
  w.token = bridge_token_new();
  d.windows[config.label] = std::move(owned);

  GtkWindow* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.gtk = GTK_WIDGET(win);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_resizable(win, config.resizable);
  if (config.centred) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (config.keep_above) gtk_window_set_keep_above(win, TRUE);
  if (config.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_skip_pager_hint(win, TRUE);
  }
  if (config.transparent) {
    // Only a compositing desktop can show through; elsewhere the window stays opaque.
    GdkScreen* screen = gtk_widget_get_screen(w.gtk);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (rgba && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(w.gtk, rgba);
      gtk_widget_set_app_paintable(w.gtk, TRUE);
    }
  }
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroyed), &w);
  g_signal_connect_after(win, "size-allocate", G_CALLBACK(on_size_allocate), &w);
  g_signal_connect(win, "window-state-event", G_CALLBACK(on_state), &w);

  w.view = web_view_new(w);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w.view));
  if (config.maximised) gtk_window_maximize(win);
  if (config.fullscreen) gtk_window_fullscreen(win);
  if (config.visible) {
    gtk_widget_show_all(w.gtk);
    if (config.focused) gtk_window_present(win);
  }
  return w;
}

// Centres `w` on the monitor it is on (its work area), keeping its size.
void centre_on_monitor(Window& w) {
  GdkWindow* surface = gtk_widget_get_window(w.gtk);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w.gtk), &width, &height);
  gtk_window_move(GTK_WINDOW(w.gtk), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// Shows the capture window: built the first time; afterwards centred again, shown and given the
// focus with the time of the event that asked (so the window manager lets it take the focus), and
// its page told to start afresh.
void capture_window_open(Door& d, guint32 when = 0) {
  if (Window* w = d.find("captura"); w && w->gtk) {
    centre_on_monitor(*w);
    gtk_widget_show(w->gtk);
    if (!when) when = gtk_get_current_event_time();
    gtk_window_present_with_time(GTK_WINDOW(w->gtk), when ? when : GDK_CURRENT_TIME);
    std::string script = event_script("captura-abrir", nullptr);
    for (auto& [label, open] : d.windows) page_run(*open, script);
    return;
  }
  try {
    window_open(d, capture_window_config());
  } catch (const std::exception& e) {
    logger("app_lib::extras")->warn("não foi possível abrir a captura: {}", e.what());
  }
}

// Takes the capture shortcut once the set-up has run; without it the program goes on (a portal's
// refusal may come later and is logged the same way).
void shortcut_start(Door& d) {
  platform::capture_shortcut_register(
      [&d](unsigned time) {
        capture_shortcut_handler(d.process.app, platform::capture_shortcut_text, ShortcutState::pressed,
                                 [&d, time](const App&) { capture_window_open(d, time); });
      },
      [](const std::string& reason) {
        logger("app_lib")->warn("atalho da captura indisponível ({}): {}", platform::capture_shortcut_text, reason);
      });
}

// Runs the set-up off the window thread; once it has finished, the command thread starts and takes
// the calls that waited for it. A failed set-up ends the process (status 101) with its message.
void setup_start(Door& d) {
  std::thread([&d] {
    auto r = setup_app(d.process, d.test_mode);
    run_on_context(nullptr, [&d, r] {
      if (!r) {
        std::fprintf(stderr, "%s\n", r.error().c_str());
        end_process(101);
      }
      d.commands = std::make_unique<CommandThread>(d.process.app);
      for (auto& call : d.waiting) d.commands->post(std::move(call));
      d.waiting.clear();
      shortcut_start(d);
    });
  }).detach();
}

// The shell's services, in place before the set-up copies the handle into its threads.
void services_register(Door& d) {
  App& app = d.process.app;
  app.emit = [&d](const std::string& event, const Json& payload) {
    std::string script = event_script(event, payload);
    run_on_context(nullptr, [&d, script] {
      for (auto& [label, w] : d.windows) page_run(*w, script);
    });
  };
  app.notify = [](const std::string& title, const std::string& body) { return platform::notice_show(title, body); };
  app.dialogs = platform::dialog_show;
  app.capture_open = [&d] { run_on_context(nullptr, [&d] { capture_window_open(d); }); };
  app.exit = [&d](int status) {
    run_on_context(nullptr, [&d, status] {
      d.exit_status = status;
      gtk_main_quit();
    });
  };
}

bool start_dragging(Window& w) {
  GdkWindow* surface = gtk_widget_get_window(w.gtk);
  if (!surface) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(w.gtk), 1, x, y, GDK_CURRENT_TIME);
  return true;
}

// Every window of the process shows the emblem; a picture that does not load leaves the default.
void window_icon_set() {
  std::string_view png = window_icon_png();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace

void window_destroy(Window& w) {
  if (w.gtk) gtk_widget_destroy(w.gtk);
}

void window_close_request(Window& w) {
  if (w.closing) return;
  w.closing = true;
  Door& d = *w.door;
  std::string label = w.config.label;
  auto go_on = [&d, label] {
    Window* w = d.find(label);
    if (!w) return;
    w->closing = false;
    if (w->holds_close)
      page_run(*w, window_event_script("close-requested", Json::object()));
    else
      window_destroy(*w);
  };
  if (!d.commands) {
    // The set-up has not finished: there is nothing to back up yet.
    run_on_context(nullptr, go_on);
    return;
  }
  // The hook runs on the command thread, after every call the pages sent before the request, and
  // holds up only that thread: the windows keep painting meanwhile.
  App app = d.process.app;
  after_posted_calls(*d.commands, [app, label, go_on] {
    main_window_event(app, label, WindowEvent::close_requested);
    run_on_context(nullptr, go_on);
  });
}

void door_invoke(Door& d, const BridgeMessage& m, std::function<void(std::string)> answer) {
  Call call = call_for_page(m.name, m.args, m.bytes, nullptr, [answer = std::move(answer)](Answer a) {
    answer(a.ok ? bridge_reply_ok(a.text) : bridge_reply_err(a.text));
  });
  if (d.commands)
    d.commands->post(std::move(call));
  else
    d.waiting.push_back(std::move(call));
}

void window_operation(Window& w, const BridgeMessage& m, const std::function<void(std::string)>& answer) {
  const std::string& op = m.name;
  if (!window_operation_allowed(w.config.label, op)) {
    answer(bridge_reply_err(window_operation_refusal(op)));
    return;
  }
  GtkWindow* win = GTK_WINDOW(w.gtk);
  auto ok = [&](const Json& v) { answer(bridge_reply_ok(json_write(v))); };
  if (op == "minimize") {
    gtk_window_iconify(win);
  } else if (op == "toggleMaximize") {
    if (gtk_window_is_maximized(win))
      gtk_window_unmaximize(win);
    else
      gtk_window_maximize(win);
  } else if (op == "close") {
    window_close_request(w);
  } else if (op == "destroy") {
    // Answered first: the page goes with the window.
    ok(nullptr);
    Door& d = *w.door;
    run_on_context(nullptr, [&d, label = w.config.label] {
      if (Window* gone = d.find(label)) window_destroy(*gone);
    });
    return;
  } else if (op == "hide") {
    gtk_widget_hide(w.gtk);
  } else if (op == "setFocus") {
    gtk_window_present(win);
  } else if (op == "startDragging") {
    if (!start_dragging(w)) {
      answer(bridge_reply_err("não deu para arrastar a janela"));
      return;
    }
  } else if (op == "isMaximized") {
    return ok(static_cast<bool>(gtk_window_is_maximized(win)));
  } else if (op == "isMinimized") {
    GdkWindow* surface = gtk_widget_get_window(w.gtk);
    return ok(surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  } else if (op == "isFocused") {
    return ok(static_cast<bool>(gtk_window_is_active(win)));
  } else if (op == "isVisible") {
    return ok(static_cast<bool>(gtk_widget_get_visible(w.gtk)));
  } else if (op == "innerSize") {
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    int scale = gtk_widget_get_scale_factor(w.gtk);
    return ok(Json{{"width", width * scale}, {"height", height * scale}});
  } else if (op == "scaleFactor") {
    return ok(gtk_widget_get_scale_factor(w.gtk));
  } else if (op == "holdClose") {
    auto hold = m.args.find("hold");
    w.holds_close = hold != m.args.end() && hold->is_boolean() && hold->get<bool>();
  } else if (op == "documentDir") {
    const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::string dir = docs ? docs : std::string(g_get_home_dir()) + "/Documents";
    return ok(dir);
  } else {
    answer(bridge_reply_err(window_operation_refusal(op)));
    return;
  }
  ok(nullptr);
}

int window_main(Process& p, bool test_mode) {
  if (display_available()) platform::dialogs_prefer_portal();
  // Before GTK and WebKit read them; a value the user set stays.
  bool gl_off_here = false;
  if (!render_node_present("/dev/dri")) {
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // Nothing in this process draws with GL then, yet GTK would load the GL driver (Mesa and the
    // LLVM it compiles with, about 9 MB written at load) only to choose its visuals, and WebKit only
    // to ask it for the render node that is not there. The page's process loads it for itself.
    // On Wayland GTK keeps its GL, which WebKit may draw through there. GDK reads its setting
    // once, in its start; the programs this one opens do not inherit it.
    gl_off_here = !std::getenv("GDK_GL") && x11_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND"));
    if (gl_off_here) setenv("GDK_GL", "disable", 1);
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "none", 0);
  }
  // The page's scripts run in JavaScriptCore's interpreter. Its JIT tiers (their code, compiler
  // threads and the compilers' own pages) hold 25 to 70 MB more in the page's process on an
  // ordinary workspace (bench/window_memory), and on the heavy screens (bench/window_speed) neither
  // the baseline tier alone nor every tier brings one more of them under a second: they spend
  // their time on the DOM they build, and only the graph's layout, plain script, gains much; while
  // after the largest list the web process kept 0.5 to 1.5 GB with a JIT against about 320 MB
  // interpreted. The web process inherits this environment.
  setenv("JSC_useJIT", "0", 0);
  // A large block freed goes back to the system at once. The C library otherwise raises its
  // threshold for blocks mapped on their own the first time such a block is freed, and then keeps
  // the later large answers and their copies on its heap. The web process takes the same setting
  // through the environment.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072", 0);
  // The desktop matches the windows to the program (and its launcher) by this name.
  g_set_prgname("dev.quorvelle.app");
  bool gtk_ready = display_available() && gtk_init_check(nullptr, nullptr);
  if (gl_off_here) unsetenv("GDK_GL");
  if (!gtk_ready) {
    std::fprintf(stderr,
                 "quorvelle: sem tela para a janela (DISPLAY ou WAYLAND_DISPLAY); use `call`, `repl` ou `serve`.\n");
    return 2;
  }
  // The context first, on its own large-stack thread; then the main window; then the set-up, while
  // the page loads; commands are served once it has finished.
  auto* door = new Door(p, test_mode, app_context_create());  // lives until the process ends
  // For window tests only, and only in test mode: QUORVELLE_TEST_PAGE_DIR serves the pages from
  // that folder instead of the catalogue (the stand-in pages of shell/fixture, whatever page is
  // packed), and QUORVELLE_TEST_PAGE names the page the main window opens ("/storage.html").
  if (test_mode) {
    const char* dir = std::getenv("QUORVELLE_TEST_PAGE_DIR");
    if (dir && *dir && g_file_test(dir, G_FILE_TEST_IS_DIR)) door->test_pages = dir;
    const char* page = std::getenv("QUORVELLE_TEST_PAGE");
    if (page && page[0] == '/' && page[1]) door->context.main_window.page = page + 1;
    // QUORVELLE_TEST_SCRIPT names a script file that the pages run once loaded (the window
    // benchmark drives the page's own navigation with it).
    const char* script = std::getenv("QUORVELLE_TEST_SCRIPT");
    gchar* text = nullptr;
    if (script && *script && g_file_get_contents(script, &text, nullptr, nullptr)) door->test_script = text;
    g_free(text);
  }
  window_icon_set();
  services_register(*door);
  door->web = web_context_new(*door);
  window_open(*door, door->context.main_window);
  setup_start(*door);
  gtk_main();

  // The last window has closed (or the program was asked to end): the calls already taken are
  // served, then the process ends; a child a command still runs is ended first.
  if (p.stopping) p.stopping();
  door->commands.reset();
  db_wal_trim_at_exit(p.db, std::chrono::seconds(2));
  end_process(door->exit_status);
}

}  // namespace shell
