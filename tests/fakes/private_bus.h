#pragma once
// A D-Bus daemon of the test's own (the session configuration, on a socket in /tmp), and the fake
// logind and fprintd of tests/fakes on it as if it were the system bus. All are stopped when
// dropped.
#include <gio/gio.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Starts `argv` with `env_extra` ("NAME=value") added, its standard output on a pipe; answers the
// child's id and the read end.
inline std::pair<pid_t, FILE*> child_start(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& env_extra = {}) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    for (const auto& e : env_extra) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

inline std::string line_read(FILE* f) {
  char buf[512];
  if (!f || !std::fgets(buf, sizeof buf, f)) return {};
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

inline void child_stop(pid_t& pid, FILE*& out) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (out) {
    std::fclose(out);
    out = nullptr;
  }
}

// A bus that takes every connection and never says a word: a unix socket in /tmp that listens and
// is never read (the kernel completes the connects on its own). Removed when dropped.
struct MuteBus {
  std::string path;
  int fd = -1;

  MuteBus() : path("/tmp/quorvelle-mute-bus-" + std::to_string(getpid()) + "-" + std::to_string(next())) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0)
      throw std::runtime_error("mute bus socket");
  }
  ~MuteBus() {
    close(fd);
    unlink(path.c_str());
  }
  MuteBus(const MuteBus&) = delete;
  MuteBus& operator=(const MuteBus&) = delete;
  std::string address() const { return "unix:path=" + path; }

 private:
  static int next() {
    static int n = 0;
    return ++n;
  }
};

struct PrivateBus {
  std::string address;
  pid_t pid = -1;
  FILE* out = nullptr;

  PrivateBus() {
    std::tie(pid, out) = child_start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    address = line_read(out);
    if (address.empty()) throw std::runtime_error("dbus-daemon did not start");
  }
  ~PrivateBus() { child_stop(pid, out); }
};

// The fake logind on `bus`, with its LockedHint set through its test method.
struct FakeLogind {
  pid_t pid = -1;
  FILE* out = nullptr;
  GDBusConnection* conn = nullptr;

  FakeLogind(const PrivateBus& bus, const std::filesystem::path& program) {
    std::tie(pid, out) = child_start({program.string()}, {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address});
    if (line_read(out) != "ready") throw std::runtime_error("fake_logind did not start");
    GError* error = nullptr;
    conn = g_dbus_connection_new_for_address_sync(bus.address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &error);
    g_clear_error(&error);
    if (!conn) throw std::runtime_error("no connection to the private bus");
  }
  ~FakeLogind() {
    g_clear_object(&conn);
    child_stop(pid, out);
  }

  void locked_hint_set(bool on) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.login1", "/org/freedesktop/login1",
                                              "dev.quorvelle.FakeLogind", "SetLockedHint", g_variant_new("(b)", on),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!r) {
      std::string why = error ? error->message : "?";
      g_clear_error(&error);
      throw std::runtime_error("SetLockedHint: " + why);
    }
    g_variant_unref(r);
  }
};

// The fake fprintd on `bus`, started with `args` (see tests/fakes/fake_fprintd.cpp).
struct FakeFprintd {
  pid_t pid = -1;
  FILE* out = nullptr;
  GDBusConnection* conn = nullptr;

  FakeFprintd(const PrivateBus& bus, const std::filesystem::path& program, std::vector<std::string> args = {}) {
    args.insert(args.begin(), program.string());
    std::tie(pid, out) = child_start(args, {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address});
    if (line_read(out) != "ready") throw std::runtime_error("fake_fprintd did not start");
    GError* error = nullptr;
    conn = g_dbus_connection_new_for_address_sync(bus.address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, &error);
    g_clear_error(&error);
    if (!conn) throw std::runtime_error("no connection to the private bus");
  }
  ~FakeFprintd() {
    g_clear_object(&conn);
    child_stop(pid, out);
  }

  // Every call the service answered so far, as "Method arg".
  std::vector<std::string> calls() {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(conn, "net.reactivated.Fprint", "/net/reactivated/Fprint/Manager",
                                              "dev.quorvelle.FakeFprint", "Calls", nullptr, G_VARIANT_TYPE("(as)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!r) {
      std::string why = error ? error->message : "?";
      g_clear_error(&error);
      throw std::runtime_error("Calls: " + why);
    }
    std::vector<std::string> out;
    GVariantIter* it = nullptr;
    const gchar* s = nullptr;
    g_variant_get(r, "(as)", &it);
    while (g_variant_iter_loop(it, "&s", &s)) out.emplace_back(s);
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
  }
};
