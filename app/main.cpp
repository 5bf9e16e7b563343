// Front doors of the executable: the window, the loopback door for browsers, and the headless
// harness (`call`, `repl`). The composition root: the floors are wired here before any door runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "business/sync.h"
#include "lib/gate.h"
#include "lib/setup.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "shell/doors.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "uso: quorvelle [--test-mode]                 (a janela)\n"
               "     quorvelle [--test-mode] serve           (a página no navegador, em 127.0.0.1)\n"
               "     quorvelle [--test-mode] call <comando> [<argumentos JSON>]\n"
               "     quorvelle [--test-mode] repl\n");
  return 2;
}

// Sends one call through the gate and waits for its single answer.
Answer call_and_wait(App& app, std::string name, Json args) {
  std::promise<Answer> done;
  auto answered = done.get_future();
  Call call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.respond = [&done](Answer a) { done.set_value(std::move(a)); };
  serve_call(app, std::move(call));
  return answered.get();
}

int run_call(App& app, const std::string& name, const char* args_text) {
  Json args = Json::object();
  if (args_text) {
    auto parsed = json_parse(args_text);
    if (!parsed) {
      std::fprintf(stderr, "argumentos JSON inválidos: %s\n", parsed.error().c_str());
      return 1;
    }
    args = std::move(*parsed);
  }
  Answer a = call_and_wait(app, name, std::move(args));
  if (!a.ok) {
    std::fprintf(stderr, "%s\n", a.text.c_str());
    return 1;
  }
  std::printf("%s\n", a.text.c_str());
  return 0;
}

// One JSON object {"cmd": …, "args": …} per line in, one {"ok": …} or {"err": …} line out,
// in the order of the calls.
int run_repl(App& app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string out;
    auto parsed = json_parse(line);
    if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
      out = json_write(Json{{"err", "linha inválida: esperado {\"cmd\": \"nome\", \"args\": {…}}" +
                                        (parsed ? std::string() : " (" + parsed.error() + ")")}});
    } else {
      Json args = parsed->contains("args") ? (*parsed)["args"] : Json::object();
      Answer a = call_and_wait(app, (*parsed)["cmd"].get<std::string>(), std::move(args));
      out = a.ok ? "{\"ok\":" + a.text + "}" : json_write(Json{{"err", a.text}});
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    platform::secret_wipe(line);  // it may have carried a password
  }
  return 0;
}

// Before any key or password is read: a crash leaves no core file with them, and, where nothing
// needs the desktop portal (which refuses processes that are not dumpable), no other process of
// the user may attach and read them either.
void secrets_guard(bool portal_in_use) {
  bool refused = !platform::process_cores_refuse();
  if (!portal_in_use) refused = !platform::process_dumps_refuse() || refused;
  if (refused) std::fprintf(stderr, "aviso: o sistema não deixou proteger a memória do Quorvelle contra cópias\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args(argv + 1, argv + argc);
  bool test_mode = false;
  if (!args.empty() && std::strcmp(args[0], "--test-mode") == 0) {
    test_mode = true;
    args.erase(args.begin());
  }
  static Process process;
  floors_wire();
  process.subsystems_start = subsystems_start;
  process.leftovers_clear = leftovers_clear;
  process.stopping = subsystems_stop;
  if (args.empty()) {
    secrets_guard(platform::desktop_portal_offered());
    return shell::window_main(process, test_mode);
  }
  // The doors without a window tell of a wait at start-up on standard error.
  process.say = [](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  };
  std::string door = args[0];
  if (door == "serve" && args.size() == 1) {
    secrets_guard(false);
    return shell::serve_main(process, test_mode);
  }
  if (door != "call" && door != "repl") return usage();
  if (door == "call" && (args.size() < 2 || args.size() > 3)) return usage();
  // A script's command is the only pass it makes, and its end never cuts one short.
  sync_background_passes_allow(false);

  // The harness keeps standard error for the answer's message; diagnostics only when asked for.
  if (!std::getenv("QUORVELLE_LOG")) setenv("QUORVELLE_LOG", "warn", 1);
  // With a display, the file pickers show the system's dialogs from a GTK thread of their own,
  // started at the first one.
  const bool display = shell::display_available();
  secrets_guard(display && platform::desktop_portal_offered());
  if (display) {
    platform::dialogs_prefer_portal();
    process.app.dialogs = [](const platform::DialogRequest& request) -> Result<platform::DialogPaths> {
      if (!platform::dialogs_own_gtk_thread()) return fail(std::string(platform::dialogs_unavailable));
      return platform::dialog_show(request);
    };
  }
  if (auto r = setup_app(process, test_mode); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 101;
  }
  int status =
      door == "call" ? run_call(process.app, args[1], args.size() == 3 ? args[2] : nullptr) : run_repl(process.app);
  std::fflush(stdout);
  if (process.stopping) process.stopping();
  db_wal_trim_at_exit(process.db, std::chrono::seconds(2));
  // Detached background threads may be asleep; end without waiting for them.
  std::_Exit(status);
}
