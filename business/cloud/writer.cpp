#include "business/cloud/writer.h"

#include <fstream>

#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "business/cloud/lineage.h"
#include "business/cloud/stamp.h"
#include "business/cloud/temp.h"
#include "business/cloud/versions.h"
#include "business/sync/devices.h"
#include "business/sync/state.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"
#include "extras.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

int64_t count_of(sqlite3* conn, const char* sql) {
  Stmt q(conn, sql);
  if (!q.ok() || !q.step()) return 0;
  return q.int64(0);
}

// VACUUM INTO flushes its output as the connection flushes its own database. A snapshot is deleted
// before its command ends, so while one is written the live connection, which only reads, flushes
// nothing; its setting comes back right after.
class FlushesOff {
 public:
  explicit FlushesOff(sqlite3* conn) {
    Stmt was(conn, "PRAGMA synchronous");
    if (!was.ok() || !was.step()) return;
    was_ = was.int64(0);
    if (sql_exec(conn, "PRAGMA synchronous = OFF")) conn_ = conn;
  }
  ~FlushesOff() {
    if (conn_) (void)sql_exec(conn_, "PRAGMA synchronous = " + std::to_string(was_));
  }
  FlushesOff(const FlushesOff&) = delete;
  FlushesOff& operator=(const FlushesOff&) = delete;

 private:
  sqlite3* conn_ = nullptr;
  int64_t was_ = 0;
};

// In one read of the file's size: the snapshot is the size of the whole database.
Result<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail("não foi possível ler " + path.string());
  const std::streamoff size = in.tellg();
  if (size < 0) return fail("não foi possível ler " + path.string());
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return fail("não foi possível ler " + path.string());
  return bytes;
}

bool is_folder(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

OJson backup_written_json(const BackupWritten& w) {
  OJson j = OJson::object();
  j["file"] = w.file ? OJson(*w.file) : OJson(nullptr);
  j["at"] = w.at;
  return j;
}

Result<std::string> cloud_snapshot_make(sqlite3* conn, const fs::path& tmp) {
  auto made = temp_db_path(tmp, "nuvem-");
  if (!made) return std::move(made).take_error();
  TempDb copy = std::move(*made);
  std::error_code ec;
  fs::remove(copy.path(), ec);
  {
    const FlushesOff throw_away_copy(conn);
    Stmt vacuum(conn, "VACUUM INTO ?1");
    if (!vacuum.ok()) return fail(vacuum.error());
    vacuum.bind(1, db_uri_with_key(copy.path(), std::nullopt));
    if (auto r = vacuum.run(); !r) {
      // The copy goes beside the database: a full disk there is said as such.
      if ((sqlite3_extended_errcode(conn) & 0xff) == SQLITE_FULL)
        return fail("o disco da pasta de dados está cheio: libere espaço e tente de novo");
      return std::move(r).take_error();
    }
  }
  test_crash_point("cloud-snapshot-made");
  {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(copy.path().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Conn plain(raw);
    if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : "falha ao abrir a cópia");
    // A throw-away copy: no journal and no flushes, and its VACUUM builds the new image in memory
    // rather than in a temporary file before writing it over this one (the same bytes either way).
    constexpr const char* throw_away =
        "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY";
    if (auto r = sql_exec(plain.get(), throw_away); !r) return std::move(r).take_error();
    Stmt del(plain.get(), "DELETE FROM settings WHERE key = ?1 OR key LIKE 'sync.%'");
    if (!del.ok()) return fail(del.error());
    if (auto r = del.bind(1, "cloud.backup").run(); !r) return std::move(r).take_error();
    // The deleted rows must leave no trace in the pages.
    if (auto r = sql_exec(plain.get(), "VACUUM"); !r) return std::move(r).take_error();
  }
  return read_whole(copy.path());
}

Meta backup_counts_read(sqlite3* conn) {
  Meta m;
  m.projects = count_of(conn, "SELECT count(*) FROM projects WHERE archived_at IS NULL");
  m.open_tasks = count_of(conn,
                          "SELECT count(*) FROM tasks t LEFT JOIN board_columns b ON b.id = t.column_id "
                          "WHERE COALESCE(b.done, 0) = 0");
  m.done_tasks =
      count_of(conn, "SELECT count(*) FROM tasks t JOIN board_columns b ON b.id = t.column_id WHERE b.done = 1");
  m.companies = count_of(conn, "SELECT count(*) FROM companies");
  m.documents = count_of(conn, "SELECT count(*) FROM documents");
  m.transactions = count_of(conn, "SELECT count(*) FROM transactions");
  m.hours_min = count_of(conn, "SELECT COALESCE(SUM(minutes), 0) FROM time_entries");
  auto schema = db_schema_version(conn);
  m.schema = schema ? *schema : 0;
  return m;
}

Result<BackupWritten> cloud_backup_write(sqlite3* conn, const fs::path& tmp, std::string_view key, bool manual) {
  cloud::Config c = cloud_config_read(conn);
  if (c.set.empty() || c.folder.empty()) return fail("backup na nuvem não configurado");
  const std::string now = local_now_stamp();

  auto outcome = [&]() -> Result<BackupWritten> {
    if (!is_folder(c.folder))
      return fail("a pasta " + c.folder + " não existe mais; o programa da nuvem está instalado?");
    auto plain = cloud_snapshot_make(conn, tmp);
    if (!plain) return std::move(plain).take_error();
    const std::string hash = sha256_hex(*plain);
    if (!manual && hash == c.last_hash) return BackupWritten{std::nullopt, now};

    const SyncState sync = sync_state_read(conn);
    // With sync on or off, a version says which computer wrote it and what it builds on: a backup
    // made with sync off then joins the line, and the other computer merges on what both hold.
    const SyncLineage lineage(sync_versions_read(c.folder, c.set, key));
    const SyncPosition here{sync.enabled ? sync.device_id : "", sync.base_hash, sync.base_chain, sync.last_hash, hash,
                            computer_id(conn)};
    if (sync.enabled) {
      // A version of the other computer not taken in yet comes first; one that does not open
      // counts as not there. A backup written with sync off stops nothing: the next pass merges it.
      for (const SyncVersion* v : sync_foreign_versions(lineage, here, hash, {}))
        if (!v->device_id.empty() && cloud_file_verify(fs::path(c.folder) / v->file, key))
          return fail("há uma versão mais nova do outro computador na pasta; sincronize antes de gravar");
    }
    const std::vector<std::string> chain = sync_chain_for(lineage, here);
    Meta meta = backup_counts_read(conn);
    meta.at = now;
    meta.device = device_name();
    meta.bytes = static_cast<int64_t>(plain->size());
    meta.hash = hash;
    meta.device_id = here.device_id;
    meta.base = sync.base_hash;
    meta.utc = static_cast<int64_t>(unix_now_secs());
    meta.chain = chain;
    meta.writer = here.computer;
    auto file = cloud_file_assemble(*plain, c.set, c.wrap_pw, c.wrap_rk, meta, key);
    if (!file) return std::move(file).take_error();

    // Never a name the set has had: another writer's version of the same second, or one the other
    // computer keeps as its base, is never replaced. With sync on, the writer's id is in the name,
    // so two computers never pick the same one either.
    const std::string prefix = backup_set_prefix(c.set), stamp = stamp_compact(now);
    const std::string tag = sync.enabled ? sync.device_id : "";
    auto name_for = [&](int i) {
      std::string who = tag;
      if (i > 0) who += (who.empty() ? "" : ".") + std::to_string(i + 1);
      return prefix + (who.empty() ? "" : who + "-") + stamp + ".qbak";
    };
    // What a killed backup of this computer left under a temporary name goes first.
    file_parts_stale_remove(fs::path(c.folder), here.computer);
    auto written = file_write_new(fs::path(c.folder), *file, name_for, 0644, here.computer);
    if (!written) return std::move(written).take_error();
    const std::string name = std::move(*written);
    test_crash_point("cloud-version-renamed");
    c.last_hash = hash;
    c.last_file = name;
    if (sync.enabled)
      sync_state_mark_push(conn, hash, name, chain);
    else
      sync_state_mark_plain(conn, hash, name, chain);
    cloud_versions_prune(c.folder, c.set, now, sync_base_files_in_use(conn, c.folder, c.set, key));
    return BackupWritten{name, now};
  }();

  if (outcome) {
    c.last_at = now;
    c.last_error.clear();
  } else {
    c.last_error = now + " · " + outcome.error();
  }
  if (auto w = cloud_config_write(conn, c); !w) return std::move(w).take_error();
  return outcome;
}

Result<OJson> cloud_backup_now(AppDb& db) {
  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OJson> {
    cloud::Config c = cloud_config_read(conn);
    auto key = cloud_key_load(c.set);
    if (!key) return std::move(key).take_error();
    if (!*key) return fail("a chave do backup não está neste computador; restaure com a senha para continuar");
    auto written = cloud_backup_write(conn, tmp, **key, true);
    if (!written) return std::move(written).take_error();
    (void)audit_write(conn, "cloud.backup", Json{{"file", written->file.value_or("")}});
    return backup_written_json(*written);
  });
}
