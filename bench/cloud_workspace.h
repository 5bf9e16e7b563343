#pragma once
// The workspace the cloud and sync benchmarks share: about 100 MiB (200,000 tasks with notes,
// 50,000 transactions) in a live database whose key the restores know, with cloud backups set up
// in `cloud` under the in-memory vault.
#include <filesystem>

#include "bench_app.h"
#include "common/sql.h"
#include "platform/vault.h"

inline void cloud_workspace_fill(BenchApp& app, const std::filesystem::path& cloud) {
  bench_vault_use_memory();
  db_key_remember(std::string(64, 'n'));  // the live key, as the restore reads it
  app.db.backups_dir = app.dir / "backups";
  std::filesystem::create_directories(cloud);
  (void)sql_exec(app.conn(), "BEGIN");
  (void)sql_exec(app.conn(), "INSERT INTO projects (scope, name) VALUES ('personal', 'Grande')");
  (void)sql_exec(app.conn(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                 "INSERT INTO tasks (project_id, title, ord, notes) "
                 "SELECT 1, 'Tarefa ' || i, i, hex(randomblob(200)) FROM n");
  (void)sql_exec(app.conn(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                 "INSERT INTO transactions (scope, kind, description, amount, due) "
                 "SELECT 'personal', 'in', 'Lançamento ' || i, 1000 + i, '2026-01-01' FROM n");
  (void)sql_exec(app.conn(), "COMMIT");
  app.send("cloud_setup", Json{{"folder", cloud.string()}, {"password", "senha do benchmark"}}.dump());
}
