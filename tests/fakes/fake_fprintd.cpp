// A stand-in for the fingerprint service fprintd on a private bus taken as the system bus
// (DBUS_SYSTEM_BUS_ADDRESS): it owns net.reactivated.Fprint, with the manager and one reader, and
// keeps to the service's rules (a reader claimed before a verification, one claim at a time).
// Prints "ready" once it owns the name.
//
//   fake_fprintd [--no-device] [--busy] [--fingers=a,b] [--results=r1,r2,...]
//
// --no-device: the manager has no default reader. --busy: another program holds the reader, so
// Claim fails. --fingers: the enrolled fingers of every user (default one; empty: none).
// --results: the VerifyStatus results sent one by one after VerifyStart, the last with done true
// (none: the reader waits for a finger that never comes). dev.quorvelle.FakeFprint.Calls on the
// manager's object answers every call so far as "Method arg".
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// GDBus checks incoming calls against this XML, so on_call sees just declared methods with
// matching argument types. The order of the interfaces matters: main registers them by index, the
// first two on the manager's object and the third on the reader's.
const char* const introspection = R"(
<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
  <interface name="dev.quorvelle.FakeFprint">
    <method name="Calls"><arg type="as" direction="out"/></method>
  </interface>
  <interface name="net.reactivated.Fprint.Device">
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="ListEnrolledFingers"><arg type="s" direction="in"/><arg type="as" direction="out"/></method>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>)";

const char* const device_path = "/net/reactivated/Fprint/Device/0";
const std::string error_prefix = "net.reactivated.Fprint.Error.";

bool no_device = false;
bool busy = false;
std::vector<std::string> fingers = {"right-index-finger"};
std::vector<std::string> results;
std::vector<std::string> calls;
// One claim state for the whole process, whoever the caller is. verifying is set just while
// claimed is true, and Release clears both. No lock is needed, since calls and idle callbacks run
// on the one main loop.
bool claimed = false;
bool verifying = false;
GDBusConnection* bus = nullptr;

// Drops empty items: "a,,b," gives a and b, and an empty text gives an empty list, which is how
// "--fingers=" replaces the default finger with none.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Answers the call with a D-Bus error, "NoSuchDevice" becoming
// "net.reactivated.Fprint.Error.NoSuchDevice". Returning an answer gives up the invocation, so
// on_call must leave right after it and never answer twice.
void refuse(GDBusMethodInvocation* invocation, const char* name, const char* why) {
  g_dbus_method_invocation_return_dbus_error(invocation, (error_prefix + name).c_str(), why);
}

// Sends the whole list in one pass: with two results, done is false and then true. Sends nothing
// if the verification was ended before the loop got here. verifying stays true after the last
// result, so the client still has to call VerifyStop or Release before the next VerifyStart.
gboolean send_results(gpointer) {
  for (size_t i = 0; i < results.size() && verifying; ++i)
    g_dbus_connection_emit_signal(bus, nullptr, device_path, "net.reactivated.Fprint.Device", "VerifyStatus",
                                  g_variant_new("(sb)", results[i].c_str(), i + 1 == results.size()), nullptr);
  // Removes the idle source; otherwise the loop would send the results again and again.
  return G_SOURCE_REMOVE;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  std::string arg;
  if (g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
    const gchar* s = nullptr;
    // "&s" borrows the string from params, hence the copy into arg.
    g_variant_get(params, "(&s)", &s);
    arg = s;
  }
  // Recorded before the rules are checked, so refused calls are listed too. Claim with "bob"
  // becomes "Claim bob"; an empty argument leaves the bare method name.
  if (m != "Calls") calls.push_back(arg.empty() ? m : m + " " + arg);
  if (m == "Calls") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& c : calls) g_variant_builder_add(&b, "s", c.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
  } else if (m == "GetDefaultDevice") {
    if (no_device) return refuse(invocation, "NoSuchDevice", "No devices available");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", device_path));
  } else if (m == "Claim") {
    // A second Claim is refused even from the caller that already holds the reader.
    if (busy || claimed) return refuse(invocation, "AlreadyInUse", "Device was already claimed");
    claimed = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "Release") {
    if (!claimed) return refuse(invocation, "ClaimDevice", "Device was not claimed before use");
    claimed = false;
    // Releasing in the middle of a verification ends it, so results not yet sent are dropped and a
    // new claim starts clean.
    verifying = false;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "ListEnrolledFingers") {
    // Needs no claim, and the user name has no effect on the answer beyond being recorded.
    if (fingers.empty()) return refuse(invocation, "NoEnrolledPrints", "Failed to discover prints");
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const auto& f : fingers) g_variant_builder_add(&b, "s", f.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
  } else if (m == "VerifyStart") {
    // The missing claim is checked first, so it is the error reported even when no fingers are
    // enrolled. The finger asked for is not compared with the enrolled ones.
    if (!claimed) return refuse(invocation, "ClaimDevice", "Device was not claimed before use");
    if (verifying) return refuse(invocation, "AlreadyInUse", "Verification already in progress");
    if (fingers.empty()) return refuse(invocation, "NoEnrolledPrints", "No fingers enrolled");
    verifying = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Queued after the reply, so the client gets the answer to VerifyStart before the first
    // VerifyStatus.
    g_idle_add(send_results, nullptr);
  } else if (m == "VerifyStop") {
    if (!claimed) return refuse(invocation, "ClaimDevice", "Device was not claimed before use");
    if (!verifying) return refuse(invocation, "NoActionInProgress", "No verification in progress");
    verifying = false;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-device") no_device = true;
    if (a == "--busy") busy = true;
    // Both prefixes are 10 characters long. A repeated option replaces the earlier list, and
    // unknown options are ignored.
    if (a.rfind("--fingers=", 0) == 0) fingers = split(a.substr(10));
    if (a.rfind("--results=", 0) == 0) results = split(a.substr(10));
  }
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  // Skipped when the XML fails to parse, so that error is kept for the message below.
  bus = node ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error) : nullptr;
  if (!bus) {
    std::fprintf(stderr, "fake_fprintd: %s\n", error ? error->message : "no bus");
    return 1;
  }
  static const GDBusInterfaceVTable methods = {on_call, nullptr, nullptr, {}};
  for (int i = 0; i < 2; ++i)
    g_dbus_connection_register_object(bus, "/net/reactivated/Fprint/Manager", node->interfaces[i], &methods, nullptr,
                                      nullptr, &error);
  g_dbus_connection_register_object(bus, device_path, node->interfaces[2], &methods, nullptr, nullptr, &error);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Requested after the objects are registered, so a client that waits for the name finds the
  // methods in place. Losing the name, or failing to get it, quits the loop and ends the process.
  g_bus_own_name_on_connection(
      bus, "net.reactivated.Fprint", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        // A piped stdout is buffered, so without the flush a parent process waiting for "ready"
        // would not see it.
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
