// A stand-in for logind on a private bus taken as the system bus (DBUS_SYSTEM_BUS_ADDRESS): it
// owns org.freedesktop.login1, answers every process's session with one session object whose
// `LockedHint` starts false, and lets the test flip it with dev.quorvelle.FakeLogind.SetLockedHint
// on /org/freedesktop/login1; dev.quorvelle.FakeLogind.Reads answers how many times `LockedHint`
// was read, so a test can wait for the watch to have looked. Prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// main picks these interfaces by position (0 manager, 1 test control, 2 session), so a reordering
// here has to be matched there.
const char* const introspection = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="dev.quorvelle.FakeLogind">
    <method name="SetLockedHint"><arg type="b" direction="in"/></method>
    <method name="Reads"><arg type="u" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="LockedHint" type="b" access="read"/>
  </interface>
</node>)";

// Both session lookups return this path and main registers the session object on it, so a client
// can follow the reply straight to the property.
const char* const session_path = "/org/freedesktop/login1/session/c1";
// This and the read count need no lock: GDBus runs the handlers from the main loop, on the thread
// that registered the objects.
bool locked_hint = false;
guint32 hint_reads = 0;

// Serves two interfaces on the manager path and tells calls apart by method name alone, so names
// must stay distinct across both. GDBus checks the argument types against the XML before calling.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "GetSessionByPID" || m == "GetSession") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", session_path));
  } else if (m == "SetLockedHint") {
    // The "b" format writes a gboolean, which is an int and wider than a bool, so the value goes
    // through a local first.
    gboolean on = FALSE;
    g_variant_get(params, "(b)", &on);
    // No change signal is sent here; a client sees the new value when it next reads the property.
    locked_hint = on != FALSE;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "Reads") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", hint_reads));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError** error,
                 gpointer) {
  if (std::string(property) == "LockedHint") {
    // A GetAll on the session counts too, since GDBus fetches each readable property through this
    // handler.
    ++hint_reads;
    return g_variant_new_boolean(locked_hint);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", property);
  return nullptr;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  // A failed parse leaves the bus null as well, so the one check below covers both failures.
  GDBusConnection* bus = node ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error) : nullptr;
  if (!bus) {
    std::fprintf(stderr, "fake_logind: %s\n", error ? error->message : "no bus");
    return 1;
  }
  static const GDBusInterfaceVTable methods = {on_call, nullptr, nullptr, {}};
  static const GDBusInterfaceVTable properties = {nullptr, on_get, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[0], &methods, nullptr, nullptr,
                                    &error);
  g_dbus_connection_register_object(bus, "/org/freedesktop/login1", node->interfaces[1], &methods, nullptr, nullptr,
                                    &error);
  g_dbus_connection_register_object(bus, session_path, node->interfaces[2], &properties, nullptr, nullptr, &error);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Objects are registered before the name is requested, so a client that waits for the name finds
  // them in place. Losing the name, or failing to get it, ends the loop and the process exits with
  // 0.
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        // Stdout is fully buffered when it is a pipe; without the flush a waiting parent would not
        // see the line.
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
