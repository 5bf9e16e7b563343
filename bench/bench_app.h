#pragma once
// A live encrypted database with its app handle, in a temporary folder of one benchmark run:
// what every command benchmark stands on. Removed with everything in it when destroyed.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/json.h"
#include "db.h"
#include "lib/gate.h"
#include "platform/vault.h"
#include "security.h"

// The in-memory vault for the whole process. Switching to it empties it, so every benchmark asks
// for it here: the keys one workspace stored survive another one being set up before it runs.
inline void bench_vault_use_memory() {
  static const bool once = (platform::vault_use_memory(), true);
  (void)once;
}

struct BenchApp {
  std::filesystem::path dir;
  AppMode mode;
  AppDb db;
  Sec sec;
  App app;

  // `name` marks the folder (/tmp/quorvelle-<name>-bench-…); `key` fills the 64-character key.
  BenchApp(const std::string& name, char key) {
    std::string tmpl = "/tmp/quorvelle-" + name + "-bench-XXXXXX";
    dir = mkdtemp(tmpl.data());
    db.db_path = dir / "quorvelle.db";
    db.conn = db_open(db.db_path, std::string(64, key)).value();
    (void)db_migrate(conn()).value();
    app.db = &db;
    app.sec = &sec;
    app.mode = &mode;
  }
  ~BenchApp() {
    db.conn.reset();
    std::filesystem::remove_all(dir);
  }
  BenchApp(const BenchApp&) = delete;
  BenchApp& operator=(const BenchApp&) = delete;

  sqlite3* conn() { return db.conn.get(); }

  // One command through the real dispatcher; a refusal is printed, since a benchmark of an
  // error answer measures nothing.
  Answer send(const char* name, const std::string& args) {
    Call call;
    call.name = name;
    call.args = json_parse(args).value();
    Answer out;
    call.respond = [&out](Answer a) { out = std::move(a); };
    serve_call(app, std::move(call));
    if (!out.ok) std::fprintf(stderr, "%s falhou: %s\n", name, out.text.c_str());
    return out;
  }
};
