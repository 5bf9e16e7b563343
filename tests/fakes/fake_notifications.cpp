// A recording stand-in for the desktop's notification service on a private session bus: it owns
// org.freedesktop.Notifications, accepts every notice and appends one JSON line per notice
// ({"title":…,"body":…}) to the file named by its only argument. Started by D-Bus activation in
// the browser tests, so it never reaches a real desktop.
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// The eight input arguments of Notify must agree in order and type with the format string that
// on_call unpacks.
const char* const introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

// Set in main before the object is registered, so it is in place when the first call arrives.
std::string log_path;
guint32 next_id = 0;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "Notify") {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    // The "&s" strings are borrowed from params and must not be freed or kept past the call; the
    // null targets skip the actions, hints and timeout.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);
    // dump escapes line breaks inside the values, so a body of two lines still yields one record.
    // The application name is stored too.
    const std::string line = nlohmann::json{{"app", app}, {"title", summary}, {"body", body}}.dump() + "\n";
    // Opening and closing the file for each notice puts the line on record before the reply goes
    // out, so a sender that has its id can already read it.
    if (FILE* f = std::fopen(log_path.c_str(), "a")) {
      std::fputs(line.c_str(), f);
      std::fclose(f);
    }
    // Ids start at 1, as 0 means "replaces nothing" in this protocol. The replaced id is ignored:
    // an update gets a new id and a line of its own.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++next_id));
  } else if (m == "GetCapabilities") {
    // The "^as" format reads up to the null entry, so the array must end with one.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "quorvelle-tests", "1", "1.2"));
  } else {
    // CloseNotification lands here and gets an empty reply; no NotificationClosed signal follows.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, which sets it apart from the 1 of a bus or XML failure.
  if (argc != 2) {
    std::fprintf(stderr, "uso: fake_notifications ARQUIVO\n");
    return 2;
  }
  log_path = argv[1];
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  GDBusConnection* bus = node ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
  if (!bus) {
    std::fprintf(stderr, "fake_notifications: %s\n", error ? error->message : "no bus");
    return 1;
  }
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // Registered before the name is requested: under activation the bus holds the first call until
  // the name is owned, then delivers it at once.
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr, nullptr,
                                    &error);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
