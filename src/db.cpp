#include "db.h"

void to_json(OJson& j, const StartupReport& r) {
  j = OJson::object();
  j["migrationsApplied"] = r.migrations_applied;
  j["backupBeforeMigration"] = r.backup_before_migration;
  j["autoBackup"] = r.auto_backup;
  j["backupBeforeEncryption"] = r.backup_before_encryption;
}

Result<DbGuard> db_lock(AppDb& db) {
  auto g = db.lock.lock();
  if (g.poisoned()) return fail("banco indisponível");
  return DbGuard(std::move(g), db.conn);
}
