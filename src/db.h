#pragma once
// The live database: one connection behind one lock for the whole process.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/poison.h"
#include "common/result.h"

struct sqlite3;

// What this start did to the database; filled once by the set-up and never changed.
struct StartupReport {
  uint64_t migrations_applied = 0;
  std::optional<std::string> backup_before_migration;
  std::optional<std::string> auto_backup;
  std::optional<std::string> backup_before_encryption;
};
void to_json(OJson& j, const StartupReport& r);

// The main state object. Only `conn` is behind the lock; paths and report are fixed when the
// object is registered and are read without it.
struct AppDb {
  std::filesystem::path db_path;
  std::filesystem::path backups_dir;
  StartupReport startup;

  sqlite3* conn = nullptr;  // guarded by lock
  PoisonMutex lock;
};

// Exclusive use of the connection until the guard is destroyed.
class DbGuard {
 public:
  DbGuard(PoisonMutex::Guard g, sqlite3* conn) : guard_(std::move(g)), conn_(conn) {}
  sqlite3* conn() const { return conn_; }

 private:
  PoisonMutex::Guard guard_;
  sqlite3* conn_;
};

// Waits for the database lock without a time limit. A body that left by an escaping fault
// while holding it broke it for good: from then on every call fails with "banco indisponível".
Result<DbGuard> db_lock(AppDb& db);
