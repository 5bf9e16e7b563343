#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bus_linux.h"
#include "platform/session_lock.h"

namespace platform {

namespace {

constexpr int call_timeout_ms = 2000;

// A private connection to one bus: the shared singletons of GIO end the process when their bus
// goes away, which must not happen to a desktop app whose bus restarts.
struct Bus {
  GBusType type;
  GDBusConnection* conn = nullptr;

  ~Bus() { g_clear_object(&conn); }

  GDBusConnection* get() {
    if (conn && g_dbus_connection_is_closed(conn)) g_clear_object(&conn);
    if (conn) return conn;
    GError* error = nullptr;
    conn = bus_connect(type, std::chrono::milliseconds(call_timeout_ms), &error);
    g_clear_error(&error);
    return conn;
  }
};

// One method call without starting a service by activation; the reply, or null.
GVariant* call(GDBusConnection* conn, const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const char* reply_type) {
  if (!conn) {
    if (args) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(conn, dest, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, &error);
  g_clear_error(&error);
  return reply;
}

struct Watch {
  std::mutex m;
  Bus system{G_BUS_TYPE_SYSTEM};
  Bus session{G_BUS_TYPE_SESSION};
  std::string session_path;  // logind's object of our session, once found

  // This process's session object: by our process id, else by XDG_SESSION_ID.
  bool session_find(GDBusConnection* conn) {
    if (!session_path.empty()) return true;
    GVariant* r = call(conn, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                       "GetSessionByPID", g_variant_new("(u)", guint32(getpid())), "(o)");
    if (!r) {
      const char* id = std::getenv("XDG_SESSION_ID");
      if (id && *id)
        r = call(conn, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                 "GetSession", g_variant_new("(s)", id), "(o)");
    }
    if (!r) return false;
    const gchar* path = nullptr;
    g_variant_get(r, "(&o)", &path);
    session_path = path;
    g_variant_unref(r);
    return true;
  }

  std::optional<bool> logind() {
    GDBusConnection* conn = system.get();
    if (!conn || !session_find(conn)) return std::nullopt;
    GVariant* r = call(conn, "org.freedesktop.login1", session_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.freedesktop.login1.Session", "LockedHint"), "(v)");
    if (!r) {
      // The session may have ended and another begun: look it up again next time.
      session_path.clear();
      return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(r, "(v)", &value);
    std::optional<bool> locked;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) locked = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(r);
    return locked;
  }

  std::optional<bool> screensaver() {
    GDBusConnection* conn = session.get();
    struct Service {
      const char* name;
      const char* path;
    };
    for (Service s : {Service{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
                      Service{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}}) {
      GVariant* r = call(conn, s.name, s.path, s.name, "GetActive", nullptr, "(b)");
      if (!r) continue;
      gboolean active = FALSE;
      g_variant_get(r, "(b)", &active);
      g_variant_unref(r);
      return active != FALSE;
    }
    return std::nullopt;
  }

  bool locked() {
    std::lock_guard g(m);
    if (auto l = logind()) return *l;
    if (auto s = screensaver()) return *s;
    return false;
  }
};

}  // namespace

SessionLockWatch session_lock_system() {
  auto watch = std::make_shared<Watch>();
  return [watch] { return watch->locked(); };
}

}  // namespace platform
