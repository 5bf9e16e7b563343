// The biometric check on Linux: the fingerprint service fprintd on the system bus.
#include <gio/gio.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/bus_linux.h"
#include "platform/consent.h"

namespace platform {

namespace {

constexpr const char* service = "net.reactivated.Fprint";
constexpr const char* manager_path = "/net/reactivated/Fprint/Manager";
constexpr const char* manager_iface = "net.reactivated.Fprint.Manager";
constexpr const char* device_iface = "net.reactivated.Fprint.Device";
// Claiming opens the reader, which may take a few seconds; the availability asks are answered
// from the service's memory.
constexpr int quick_ms = 3000;
constexpr int claim_ms = 15000;

std::string user_name() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
  return "";  // fprintd takes the empty name as the caller's own user
}

std::string failure_text(const GError* error) {
  return "o serviço de impressão digital falhou: " + std::string(error && error->message ? error->message : "?");
}

// What a failed call means. The service's own errors (no reader, no enrolled finger, the reader
// in use by another program, not allowed) and a service that is not there are answers: the
// person was not verified. Anything else is a failure of the platform.
enum class Outcome { answer_no, failure };

Outcome outcome_of(const GError* error) {
  gchar* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
  std::string name = remote ? remote : "";
  g_free(remote);
  if (name.rfind("net.reactivated.Fprint.Error.", 0) == 0 || name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return Outcome::answer_no;
  return Outcome::failure;
}

struct Conn {
  GDBusConnection* conn = nullptr;
  GError* error = nullptr;

  // A private connection: GIO's shared one ends the process when its bus goes away.
  Conn() { conn = bus_connect(G_BUS_TYPE_SYSTEM, std::chrono::milliseconds(quick_ms), &error); }
  ~Conn() {
    g_clear_error(&error);
    if (conn) g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_clear_object(&conn);
  }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // The reply, or null with `error` set. The service starts by activation, as fprintd does.
  GVariant* call(const char* path, const char* iface, const char* method, GVariant* args, const char* reply_type,
                 int timeout_ms) {
    g_clear_error(&error);
    return g_dbus_connection_call_sync(conn, service, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                       G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  }

  std::optional<std::string> default_device() {
    GVariant* r = call(manager_path, manager_iface, "GetDefaultDevice", nullptr, "(o)", quick_ms);
    if (!r) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(r, "(&o)", &path);
    std::string out = path;
    g_variant_unref(r);
    return out;
  }

  // The user's enrolled fingers; none (with `error` set) when the call failed.
  std::optional<size_t> enrolled(const std::string& device, const std::string& user) {
    GVariant* r =
        call(device.c_str(), device_iface, "ListEnrolledFingers", g_variant_new("(s)", user.c_str()), "(as)", quick_ms);
    if (!r) return std::nullopt;
    GVariant* list = g_variant_get_child_value(r, 0);
    size_t n = g_variant_n_children(list);
    g_variant_unref(list);
    g_variant_unref(r);
    return n;
  }

  bool plain(const std::string& device, const char* method, GVariant* args, int timeout_ms) {
    GVariant* r = call(device.c_str(), device_iface, method, args, "()", timeout_ms);
    if (r) g_variant_unref(r);
    return r != nullptr;
  }
};

bool available() {
  Conn c;
  if (!c.conn) return false;
  auto device = c.default_device();
  if (!device) return false;
  auto fingers = c.enrolled(*device, user_name());
  return fingers && *fingers > 0;
}

// The verification under way, so that a cancel can reach it from another thread.
struct Pending {
  std::mutex m;
  GMainContext* context = nullptr;  // set while a verification waits
  bool cancelled = false;
};

struct Wait {
  bool done = false;
  std::optional<bool> matched;  // set when done with an answer
  std::string failure;          // set when done with a failure of the reader
};

void on_status(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
               gpointer data) {
  auto* w = static_cast<Wait*>(data);
  if (w->done || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) return;
  const gchar* result = nullptr;
  gboolean done = FALSE;
  g_variant_get(params, "(&sb)", &result, &done);
  const std::string r = result;
  if (r == "verify-match") {
    w->matched = true;
  } else if (r == "verify-unknown-error") {
    w->failure = "o leitor de impressão digital falhou";
  } else if (r == "verify-no-match" || r == "verify-disconnected" || done) {
    // No match, the reader gone, or retries over: not verified.
    w->matched = false;
  } else {
    return;  // a scan to try again (too short, off centre): the service keeps waiting
  }
  w->done = true;
}

void on_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* w = static_cast<Wait*>(data);
  if (w->done) return;
  w->failure = "o serviço de impressão digital saiu do ar durante a leitura";
  w->done = true;
}

Result<bool> verify(Pending& pending) {
  {
    std::lock_guard g(pending.m);
    pending.cancelled = false;
  }
  Conn c;
  if (!c.conn) return fail(failure_text(c.error));
  auto device = c.default_device();
  if (!device) {
    if (outcome_of(c.error) == Outcome::answer_no) return false;
    return fail(failure_text(c.error));
  }
  const std::string user = user_name();
  if (!c.plain(*device, "Claim", g_variant_new("(s)", user.c_str()), claim_ms)) {
    if (outcome_of(c.error) == Outcome::answer_no) return false;
    return fail(failure_text(c.error));
  }
  // From here the reader is ours until Release, whatever happens.
  Result<bool> answer = false;
  auto fingers = c.enrolled(*device, user);
  if (!fingers) {
    if (outcome_of(c.error) == Outcome::failure) answer = fail(failure_text(c.error));
  } else if (*fingers > 0) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Wait w;
    // Only from the service itself: any program on the bus may send a signal of this name.
    guint sub = g_dbus_connection_signal_subscribe(c.conn, service, device_iface, "VerifyStatus", device->c_str(),
                                                   nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_status, &w, nullptr);
    // A service that ends (or a bus that closes) sends no more results.
    guint watch = g_bus_watch_name_on_connection(c.conn, service, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr, on_vanished,
                                                 &w, nullptr);
    bool started = false;
    {
      std::lock_guard g(pending.m);
      pending.context = context;
    }
    if (c.plain(*device, "VerifyStart", g_variant_new("(s)", "any"), quick_ms)) {
      started = true;
      for (;;) {
        {
          std::lock_guard g(pending.m);
          if (pending.cancelled) break;
        }
        if (w.done) break;
        g_main_context_iteration(context, TRUE);
      }
      if (!w.failure.empty())
        answer = fail(w.failure);
      else if (w.matched)
        answer = *w.matched;
      // A cancel is an answer: not verified.
    } else if (outcome_of(c.error) == Outcome::failure) {
      answer = fail(failure_text(c.error));
    }
    {
      std::lock_guard g(pending.m);
      pending.context = nullptr;
    }
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(c.conn, sub);
    // What the watch and the subscription still had queued goes before the context does.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (started) c.plain(*device, "VerifyStop", nullptr, quick_ms);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  c.plain(*device, "Release", nullptr, quick_ms);
  return answer;
}

}  // namespace

ConsentVerifier consent_system() {
  auto pending = std::make_shared<Pending>();
  // One reader, one verification at a time: a second waits for the first to end.
  auto serial = std::make_shared<std::mutex>();
  return {
      [] { return available(); },
      [pending, serial](const std::string&) -> Result<bool> {
        // fprintd shows nothing of its own: the page says what to do, the message has no place.
        std::lock_guard g(*serial);
        return verify(*pending);
      },
      [pending] {
        std::lock_guard g(pending->m);
        pending->cancelled = true;
        if (pending->context) g_main_context_wakeup(pending->context);
      },
  };
}

}  // namespace platform
