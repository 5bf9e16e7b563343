// A stand-in for the desktop's GlobalShortcuts portal on a private session bus: it owns
// org.freedesktop.portal.Desktop and answers CreateSession and BindShortcuts through request
// objects and their Response signals, as the portal does. It appends one JSON line per event to
// the file named by its last argument: {"pid":…} once it owns the name, then {"bind":[…],
// "session_ok":…} for each bind. SIGUSR1 emits Activated and Deactivated of `captura` in the bound
// session; SIGUSR2 emits presses the client must ignore (another shortcut id, another session).
//
//   fake_shortcuts_portal [--refuse | --fail] FILE
//
//   --refuse  BindShortcuts answers with the response code 1 (the user said no).
//   --fail    BindShortcuts fails with a D-Bus error.
//
// Started by D-Bus activation in the window tests, so it never reaches a real desktop.
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The order of the two interfaces matters: main registers interfaces[0] as the portal object and
// request_answer registers interfaces[1] for each request. GDBus also checks incoming arguments
// against these signatures before calling on_call, so its handlers can unpack the parameters
// without testing their types.
const char* const introspection = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response"><arg type="u"/><arg type="a{sv}"/></signal>
  </interface>
</node>)xml";

constexpr const char* desktop_path = "/org/freedesktop/portal/desktop";

// Only BindShortcuts looks at the mode; CreateSession succeeds in all three.
enum class Mode { accept, refuse, fail };
Mode mode = Mode::accept;
std::string log_path;
// The globals from here on need no lock: the D-Bus handlers and the signal handlers are all
// dispatched by the one main loop that main runs.
GDBusConnection* bus = nullptr;
GDBusNodeInfo* node = nullptr;
std::string session;  // the session created last
std::string client;   // the unique name that created it
int tokens = 0;

// The file is opened and closed for each event, so the line is readable by another process as soon
// as this returns. A file that can't be opened drops the line silently.
void record(const nlohmann::json& line) {
  if (FILE* f = std::fopen(log_path.c_str(), "a")) {
    std::fputs((line.dump() + "\n").c_str(), f);
    std::fclose(f);
  }
}

// ":1.42" is "1_42" in the portal's object paths.
std::string path_element(const char* sender) {
  std::string s = sender[0] == ':' ? sender + 1 : sender;
  for (char& c : s)
    if (c == '.') c = '_';
  return s;
}

// The value is copied into the returned string, so the caller may release `options` afterwards. An
// absent key, or one that isn't a string, gets a generated token: a first CreateSession with
// neither token uses "t1" for the request and "t2" for the session.
std::string option_text(GVariant* options, const char* key) {
  const gchar* value = nullptr;
  if (g_variant_lookup(options, key, "&s", &value)) return value;
  return "t" + std::to_string(++tokens);
}

// Serves Close, the one method of a request object, with an empty reply and no other effect.
void on_request_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer) {
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Exports a request object and answers it. The Response goes out before the call's reply, the
// order a client that subscribes only after the reply would miss.
void request_answer(GDBusMethodInvocation* invocation, const std::string& path, guint32 code, GVariant* results) {
  static const GDBusInterfaceVTable vtable = {on_request_call, nullptr, nullptr, {}};
  const guint id =
      g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[1], &vtable, nullptr, nullptr, nullptr);
  // Sent to the caller alone, not broadcast. The sender is read here because returning a value
  // below gives up the invocation. The "@" in the format takes over the floating `results`, so
  // callers don't release it.
  g_dbus_connection_emit_signal(bus, g_dbus_method_invocation_get_sender(invocation), path.c_str(),
                                "org.freedesktop.portal.Request", "Response", g_variant_new("(u@a{sv})", code, results),
                                nullptr);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  if (id) g_dbus_connection_unregister_object(bus, id);
}

// The element type has to be given because an empty array has no child to infer it from. The
// result is floating and is consumed by the g_variant_new call it is passed to.
GVariant* empty_results() { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); }

void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  // For the sender ":1.42" and the token "abc" the request path is
  // /org/freedesktop/portal/desktop/request/1_42/abc, which a client can work out before it calls.
  const std::string requests = std::string(desktop_path) + "/request/" + path_element(sender) + "/";
  if (m == "CreateSession") {
    GVariant* options = g_variant_get_child_value(params, 0);
    const std::string request = requests + option_text(options, "handle_token");
    // A later CreateSession replaces the session and its client, after which a bind with the
    // earlier handle counts as unknown.
    session = std::string(desktop_path) + "/session/" + path_element(sender) + "/" +
              option_text(options, "session_handle_token");
    client = sender;
    g_variant_unref(options);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    request_answer(invocation, request, 0, g_variant_builder_end(&results));
  } else if (m == "BindShortcuts") {
    const gchar *handle, *parent;
    GVariant *shortcuts, *options;
    // `handle` and `parent` point into `params` and are not freed; the two "@" values are new
    // references, released below.
    g_variant_get(params, "(&o@a(sa{sv})&s@a{sv})", &handle, &shortcuts, &parent, &options);
    nlohmann::json list = nlohmann::json::array();
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const gchar* id;
    GVariant* details;
    // Unlike g_variant_iter_loop, this leaves each `details` for the body to release; `id` is only
    // borrowed, and the JSON keeps its own copy.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
      nlohmann::json one = {{"id", id}};
      const gchar* text;
      if (g_variant_lookup(details, "description", "&s", &text)) one["description"] = text;
      if (g_variant_lookup(details, "preferred_trigger", "&s", &text)) one["preferred_trigger"] = text;
      list.push_back(one);
      g_variant_unref(details);
    }
    // Both the handle and the caller's unique name must match, so another connection can't bind
    // with a handle it learned.
    const bool session_ok = handle == session && client == sender;
    // Written before any answer goes out, so the line is already in the file when the client hears
    // back. Refused, failed and unknown-session binds are recorded too.
    record({{"bind", list}, {"session_ok", session_ok}});
    const std::string request = requests + option_text(options, "handle_token");
    g_variant_unref(shortcuts);
    g_variant_unref(options);
    // Tested before the mode, so an unknown session gets NotFound even under --fail.
    if (!session_ok) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "sessão desconhecida");
    } else if (mode == Mode::fail) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotAllowed",
                                                 "atalhos globais bloqueados pelo administrador");
    } else {
      // A refusal is still a successful method call: the client gets its request handle, and the 1
      // travels only in the Response signal.
      request_answer(invocation, request, mode == Mode::refuse ? 1 : 0, empty_results());
    }
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                 gpointer) {
  if (std::string(property) == "version") return g_variant_new_uint32(1);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
  return nullptr;
}

// Broadcast to whoever subscribed, with the time in milliseconds (g_get_real_time gives
// microseconds). The cast matters because "t" reads a 64-bit value from the variable arguments.
void shortcut_signal(const char* name, const std::string& in_session, const char* id) {
  g_dbus_connection_emit_signal(bus, nullptr, desktop_path, "org.freedesktop.portal.GlobalShortcuts", name,
                                g_variant_new("(ost@a{sv})", in_session.c_str(), id,
                                              static_cast<guint64>(g_get_real_time() / 1000), empty_results()),
                                nullptr);
}

// Runs from the main loop rather than inside the signal handler, so it can use D-Bus and strings
// freely. G_SOURCE_CONTINUE keeps it installed for the next SIGUSR1.
gboolean on_press(gpointer) {
  if (!session.empty()) {
    shortcut_signal("Activated", session, "captura");
    shortcut_signal("Deactivated", session, "captura");
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_foreign_press(gpointer) {
  if (!session.empty()) shortcut_signal("Activated", session, "outro");
  // Sent even when no session exists yet; it has the right shortcut id, so only the session handle
  // tells it apart.
  shortcut_signal("Activated", std::string(desktop_path) + "/session/1_999/outra", "captura");
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  if (argc == 3 && std::string(argv[1]) == "--refuse") mode = Mode::refuse, arg = 2;
  if (argc == 3 && std::string(argv[1]) == "--fail") mode = Mode::fail, arg = 2;
  // "--refuse FILE" gives argc 3 and arg 2, and passes; an unknown option before FILE leaves arg
  // at 1, so 3 != 2 and the usage is printed.
  if (argc != arg + 1) {
    std::fprintf(stderr, "uso: fake_shortcuts_portal [--refuse | --fail] ARQUIVO\n");
    return 2;
  }
  log_path = argv[arg];
  GError* error = nullptr;
  node = g_dbus_node_info_new_for_xml(introspection, &error);
  // Skipped when the XML didn't parse, so one check of `bus` covers both failures and `error`
  // holds whichever came first.
  bus = node ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
  if (!bus) {
    std::fprintf(stderr, "fake_shortcuts_portal: %s\n", error ? error->message : "no bus");
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  // The object and both signal handlers are in place before the name is requested: a client may
  // call as soon as the name is owned, and a SIGUSR1 without a handler would end the process.
  g_dbus_connection_register_object(bus, desktop_path, node->interfaces[0], &vtable, nullptr, nullptr, &error);
  g_unix_signal_add(SIGUSR1, on_press, nullptr);
  g_unix_signal_add(SIGUSR2, on_foreign_press, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        record({{"pid", static_cast<long>(getpid())}});
      },
      [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
