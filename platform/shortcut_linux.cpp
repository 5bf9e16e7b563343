// The capture shortcut on Linux: the desktop's GlobalShortcuts portal over GDBus when the session
// bus offers it, else keybinder-3.0's key grab on X11.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <memory>
#include <string>

#include "common/result.h"
#include "platform/shortcut.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform {

namespace {

using Pressed = std::function<void(unsigned)>;
using Failed = std::function<void(const std::string&)>;

// ---- X11: keybinder ----

constexpr const char* capture_keys = "<Ctrl><Shift>space";

void on_key(const char*, void* data) { (*static_cast<Pressed*>(data))(keybinder_get_current_event_time()); }

Result<void> x11_grab(Pressed pressed) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return fail("esta sessão não é X11 e não oferece o portal de atalhos globais");
  keybinder_init();
  auto* handler = new Pressed(std::move(pressed));  // lives with the grab
  // The library grabs inside its own trap of X errors; a key held elsewhere (BadAccess) still
  // reaches the server only on the next round trip, so the grab is checked in a trap of ours too.
  gdk_x11_display_error_trap_push(display);
  const bool bound = keybinder_bind(capture_keys, on_key, handler);
  gdk_display_sync(display);
  const int error = gdk_x11_display_error_trap_pop(display);
  if (!bound || error != 0) {
    if (bound) keybinder_unbind_all(capture_keys);
    delete handler;
    return fail("outro programa já usa a tecla");
  }
  return {};
#else
  (void)pressed;
  return fail("esta sessão não oferece o portal de atalhos globais");
#endif
}

void x11_or_fail(Pressed pressed, const Failed& failed) {
  if (auto r = x11_grab(std::move(pressed)); !r) failed(r.error());
}

// ---- The GlobalShortcuts portal ----
// Each portal call answers with a request object whose Response signal carries the outcome. The
// request's path is known beforehand (sender and handle_token), so the Response is subscribed to
// before the call: the portal may answer before the call's reply arrives.

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* shortcut_id = "captura";
constexpr const char* shortcut_trigger = "CTRL+SHIFT+space";
constexpr const char* shortcut_description = "Abrir a captura rápida do Quorvelle";
constexpr int probe_timeout_ms = 10000;

std::string dbus_reason(GError* error) {
  if (!error) return "sem resposta";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

// One registration through the portal. It lives for the rest of the process: its subscriptions
// hold it, and a call's late reply may still arrive after a failure.
struct Portal {
  Pressed pressed;
  Failed failed;
  GDBusConnection* bus = nullptr;
  std::string sender;   // our unique name as a path element (":1.42" is "1_42")
  std::string request;  // the path whose Response is awaited, empty when none is
  guint response = 0;
  void (*answered)(Portal&, guint32 code, GVariant* results) = nullptr;
  std::string session;
  guint activated = 0;
  bool over = false;
};

void portal_fail(Portal& p, const std::string& reason) {
  if (p.over) return;
  p.over = true;
  if (p.response) g_dbus_connection_signal_unsubscribe(p.bus, p.response);
  if (p.activated) g_dbus_connection_signal_unsubscribe(p.bus, p.activated);
  p.response = p.activated = 0;
  p.request.clear();
  if (!p.session.empty())
    g_dbus_connection_call(p.bus, portal_name, p.session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  p.failed(reason);
}

std::string token_new() { return "quorvelle_" + std::to_string(g_random_int()); }

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto& p = *static_cast<Portal*>(data);
  if (p.over || p.request != path || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &code, &results);
  g_dbus_connection_signal_unsubscribe(p.bus, p.response);
  p.response = 0;
  p.request.clear();
  p.answered(p, code, results);
  g_variant_unref(results);
}

void response_await(Portal& p, const std::string& path) {
  if (p.response) g_dbus_connection_signal_unsubscribe(p.bus, p.response);
  p.request = path;
  p.response =
      g_dbus_connection_signal_subscribe(p.bus, portal_name, "org.freedesktop.portal.Request", "Response", path.c_str(),
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &p, nullptr);
}

// The reply of a portal call: the request's path. An older portal may pick another path than the
// one announced; the wait then moves to it.
struct Call {
  Portal* portal;
  std::string expected;
  std::string what;
};

void on_call_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  Portal& p = *call->portal;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    if (p.request == call->expected)
      portal_fail(p, call->what + ": " + dbus_reason(error));
    else
      g_clear_error(&error);
    return;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  if (p.request == call->expected && call->expected != handle) response_await(p, handle);
  g_variant_unref(reply);
}

void portal_call(Portal& p, const char* method, GVariant* params, const std::string& token, std::string what) {
  const std::string path = std::string(portal_path) + "/request/" + p.sender + "/" + token;
  response_await(p, path);
  g_dbus_connection_call(p.bus, portal_name, portal_path, shortcuts_interface, method, params, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_call_reply, new Call{&p, path, std::move(what)});
}

void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                  gpointer data) {
  auto& p = *static_cast<Portal*>(data);
  if (p.over || !g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  g_variant_get(params, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
  // The portal's timestamp is not of the X server's clock, which is what the window code hands the
  // window manager; without one it uses the current time.
  if (p.session == session && std::string(id) == shortcut_id) p.pressed(0);
}

void on_bound(Portal& p, guint32 code, GVariant*) {
  if (code != 0) portal_fail(p, "o portal de atalhos recusou a tecla (resposta " + std::to_string(code) + ")");
}

void on_session(Portal& p, guint32 code, GVariant* results) {
  if (code != 0) {
    portal_fail(p, "o portal de atalhos não abriu a sessão (resposta " + std::to_string(code) + ")");
    return;
  }
  // Documented as a string; some portals send an object path.
  const gchar* session = nullptr;
  if (!g_variant_lookup(results, "session_handle", "&s", &session) &&
      !g_variant_lookup(results, "session_handle", "&o", &session)) {
    portal_fail(p, "o portal de atalhos não deu a sessão");
    return;
  }
  p.session = session;
  // The release (Deactivated) does nothing, so only the press is listened to.
  p.activated = g_dbus_connection_signal_subscribe(p.bus, portal_name, shortcuts_interface, "Activated", portal_path,
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activated, &p, nullptr);
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(shortcut_description));
  g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(shortcut_trigger));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &shortcut);
  const std::string token = token_new();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  p.answered = on_bound;
  portal_call(p, "BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session, &shortcuts, "", &options), token,
              "o portal de atalhos não associou a tecla");
}

void session_create(Portal& p) {
  std::string unique = g_dbus_connection_get_unique_name(p.bus);
  if (!unique.empty() && unique[0] == ':') unique.erase(0, 1);
  for (char& c : unique)
    if (c == '.') c = '_';
  p.sender = unique;
  const std::string token = token_new();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token_new().c_str()));
  p.answered = on_session;
  portal_call(p, "CreateSession", g_variant_new("(a{sv})", &options), token, "o portal de atalhos não abriu a sessão");
}

// The portal is there when it answers for the interface's version (starting it if need be).
void on_probe(GObject* source, GAsyncResult* result, gpointer data) {
  auto& p = *static_cast<Portal*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply) {
    g_variant_unref(reply);
    session_create(p);
    return;
  }
  p.over = true;
  x11_or_fail(std::move(p.pressed), p.failed);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto& p = *static_cast<Portal*>(data);
  p.bus = g_bus_get_finish(result, nullptr);
  if (!p.bus) {
    p.over = true;
    x11_or_fail(std::move(p.pressed), p.failed);
    return;
  }
  g_dbus_connection_call(p.bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, probe_timeout_ms, nullptr, on_probe, &p);
}

}  // namespace

void capture_shortcut_register(Pressed pressed, Failed failed) {
  auto* p = new Portal;  // lives for the process (see Portal)
  p->pressed = std::move(pressed);
  p->failed = std::move(failed);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, p);
}

}  // namespace platform
