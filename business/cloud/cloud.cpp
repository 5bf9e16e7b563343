/*
 * Decides whether an automatic backup is due, on the timer or on close, and has it written under
 * one database lock held from reading the configuration to the end.
 */
#include "business/cloud/cloud.h"

#include "business/cloud/stamp.h"
#include "business/cloud/writer.h"
#include "common/files.h"
#include "common/log.h"
#include "extras.h"

namespace {

// Whether the timer finds a backup due: never with a `lastAt` that does not read.
bool backup_due(const cloud::Config& c) {
  if (c.last_at.empty()) return true;
  const int64_t interval = (c.every_hours > 0 ? c.every_hours : 4) * 3600;
  // With 4 hours the interval is 14400 s: 14399 s after the last backup is too early, 14400 s is
  // due.
  auto last = stamp_to_secs(stamp_compact(c.last_at));
  auto current = stamp_to_secs(stamp_compact(local_now_stamp()));
  return last && current && *current - *last >= interval;
}

}  // namespace

void cloud_backup_auto(const App& app, bool on_close) {
  if (!app.db) return;
  auto g = db_lock(*app.db);
  if (!g) return;
  sqlite3* conn = g->conn();
  cloud::Config c = cloud_config_read(conn);
  if (!c.enabled || c.set.empty()) return;
  if (on_close ? !c.on_close : !backup_due(c)) return;
  auto key = cloud_key_load(c.set);
  // A key that fails to load and one that is absent share the else branch, which leaves `last_at`
  // alone.
  if (key && *key) {
    auto written = cloud_backup_write(conn, path_tmp_sibling(app.db->db_path), **key, false);
    if (!written) logger("app_lib::cloud")->warn("backup na nuvem falhou: {}", written.error());
  } else {
    c.last_error = local_now_stamp() + " · a chave do backup não está neste computador";
    (void)cloud_config_write(conn, c);
  }
}
