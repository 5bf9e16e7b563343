#include "restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "backup.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"
#include "db.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int pages_per_step = 256;
constexpr char not_ours[] = "o backup está vazio ou não é do Quorvelle: nada foi restaurado";
// The caller holds the only connection to the live file, so a busy step is not expected; this
// only bounds a wait on something outside the program.
constexpr auto busy_give_up = std::chrono::seconds(5);

// Copies every page of `from` into `live` in one go: the library commits only a complete copy.
Result<void> online_copy(sqlite3* live, sqlite3* from) {
  sqlite3_backup* copy = sqlite3_backup_init(live, "main", from, "main");
  if (!copy) return fail(sql_error(live));
  const auto deadline = std::chrono::steady_clock::now() + busy_give_up;
  int rc;
  for (;;) {
    rc = sqlite3_backup_step(copy, pages_per_step);
    if (rc == SQLITE_OK) continue;
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    break;
  }
  int finish = sqlite3_backup_finish(copy);
  if (rc == SQLITE_DONE) return {};
  // finish leaves the step's error on the destination; a busy or locked step leaves nothing.
  return fail(finish != SQLITE_OK ? sql_error(live) : sql_code_text(rc));
}

// The tables of the first schema script, which every later one keeps.
bool core_tables_present(sqlite3* db) {
  Stmt s(db,
         "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
         "('settings', 'organizations', 'projects', 'audit_log')");
  return s.ok() && s.step() && s.int64(0) == 4;
}

}  // namespace

Result<std::string> db_restore_from_file(sqlite3* live, const fs::path& source, const fs::path& folder, uint64_t keep,
                                         const std::optional<std::string>& key) {
  // First of all: while another program has the folder open, nothing here may start.
  auto swapping = db_swap_begin(live);
  if (!swapping) return std::move(swapping).take_error();
  auto probe = db_open_probe(source, key);
  if (!probe) return std::move(probe).take_error();
  Conn src = std::move(probe->conn);

  {
    Stmt check(src.get(), "PRAGMA integrity_check");
    if (!check.ok() || !check.step() || check.is_null(0)) return fail("o arquivo não é um banco válido");
    std::string first = check.text(0);
    if (first != "ok") return fail("backup corrompido: " + first);
  }
  auto version = db_schema_version(src.get());
  if (!version) return std::move(version).take_error();
  if (*version > db_latest_schema)
    return fail("backup de uma versão mais nova do Quorvelle (esquema " + std::to_string(*version) +
                "); atualize o app");
  // An empty file reads as a database at schema 0; copied in, the migrations would make it an
  // empty workspace and the old data would be gone.
  if (*version == 0 || !core_tables_present(src.get())) return fail(not_ours);

  TRY(folder_make_private(folder));
  std::error_code ec;

  const fs::path temp = folder / (".restaurando-" + std::to_string(::getpid()) + ".db");
  fs::remove(temp, ec);

  fs::path safety;
  auto outcome = [&]() -> Result<std::string> {
    {
      // VACUUM INTO flushes its output as the source connection would its own file; the temporary
      // copy is deleted before this returns, so nothing there needs flushing.
      (void)sql_exec(src.get(), "PRAGMA synchronous = OFF");
      Stmt vacuum(src.get(), "VACUUM INTO ?1");
      if (!vacuum.ok()) return fail(vacuum.error());
      vacuum.bind(1, db_uri_with_key(temp, key));
      TRY(vacuum.run());
    }
    auto copy = db_open(temp, key);
    if (!copy) return std::move(copy).take_error();
    // Not pruned yet: the source may be the oldest copy, and it must stay until read in full.
    auto made = db_backup_unpruned(live, folder, "pre-restauracao");
    if (!made) return std::move(made).take_error();
    safety = made->path;
    test_crash_point("restore-safety-copied");
    TRY(online_copy(live, copy->get()));
    test_crash_point("restore-copied");
    auto migrated = db_migrate(live);
    if (!migrated) return std::move(migrated).take_error();
    TRY(import_items_prune(live));
    return made->name;
  }();  // the temporary copy's connection is closed here, before the source's

  src.reset();
  db_wal_trim(live);  // the whole database went through the log
  for (const char* companion : {"", "-wal", "-shm"}) fs::remove(temp.string() + companion, ec);
  // The source and the safety copy are never among the pruned, whatever their stamps.
  if (!safety.empty()) backups_prune(folder, keep + 1, {source, safety});
  return outcome;
}

Result<fs::path> backup_path_resolve(const fs::path& folder, std::string_view name) {
  bool valid = name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
               name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos &&
               name.size() >= 10 && name.starts_with("quorvelle-") && name.ends_with(".db");
  if (!valid) return fail("nome de backup inválido");
  fs::path path = folder / std::string(name);
  // Only a regular file is a copy: a link may lead anywhere, and a FIFO would block the reading
  // with the database lock held.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("backup não encontrado: " + text_in_message(name));
  return path;
}

Result<std::string> backup_restore(AppDb& db, const std::string& name) {
  auto path = backup_path_resolve(db.backups_dir, name);
  if (!path) return std::move(path).take_error();
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Held alone until the settings and the audit entry are back in too.
  auto swapping = db_swap_begin(g->conn());
  if (!swapping) return std::move(swapping).take_error();
  // This computer's settings stay as they are: a copy must never bring back an older app lock.
  auto kept = settings_local_read(g->conn());
  if (!kept) return std::move(kept).take_error();
  auto safety = db_restore_from_file(g->conn(), *path, db.backups_dir, backup_keep_get(g->conn()), db_key_current());
  if (!safety) return safety;
  auto back = settings_local_restore(g->conn(), *kept);
  auto audited = audit_write(g->conn(), "backup.restore", Json{{"from", name}, {"safety", *safety}});
  if (!back)
    return fail(
        "os dados foram restaurados, mas as configurações deste computador (trava do app incluída) não "
        "voltaram: " +
        back.error() + ". Para desfazer, restaure o backup " + *safety);
  TRY(std::move(audited));
  return safety;
}
