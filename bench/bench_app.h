#pragma once
// A live encrypted database with its app handle, in a temporary folder of one benchmark run:
// what every command benchmark stands on. Removed with everything in it when destroyed.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "db.h"
#include "lib/gate.h"
#include "security.h"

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
};
