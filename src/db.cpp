#include "db.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/log.h"
#include "extras.h"
#include "platform/secrets.h"
#include "platform/vault.h"

namespace fs = std::filesystem;

// Generated from migrations/*.sql by the build, in position order.
extern const std::string_view migration_scripts[];
extern const size_t migration_script_count;

namespace {

constexpr std::string_view key_account = "banco.chave";

std::string path_text(const fs::path& p) {
  // Paths are bytes on Linux; the library takes them as UTF-8 and replaces what is not.
  Json j = p.string();
  std::string quoted = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(quoted).get<std::string>();
}

Result<Conn> open_raw(const fs::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path_text(path).c_str(), &raw, flags, nullptr);
  Conn conn(raw);
  if (rc != SQLITE_OK) return fail(sql_error(raw));
  return conn;
}

Result<void> run_key_pragma(sqlite3* db, std::string_view pragma, const std::string& key) {
  std::string sql = "PRAGMA " + std::string(pragma) + " = " + sql_quote(key) + ";";
  auto r = sql_exec(db, sql);
  platform::secret_wipe(sql);
  return r;
}

}  // namespace

void to_json(OJson& j, const StartupReport& r) {
  j = OJson::object();
  j["migrationsApplied"] = r.migrations_applied;
  j["backupBeforeMigration"] = r.backup_before_migration;
  j["autoBackup"] = r.auto_backup;
  j["backupBeforeEncryption"] = r.backup_before_encryption;
}

void to_json(OJson& j, const DbInfo& d) {
  j = OJson::object();
  j["path"] = d.path;
  j["backupsDir"] = d.backups_dir;
  j["bytes"] = d.bytes;
  j["schemaVersion"] = d.schema_version;
  j["latestSchema"] = d.latest_schema;
  j["startup"] = d.startup;
}

Result<DbGuard> db_lock(AppDb& db) {
  auto g = db.lock.lock();
  if (g.poisoned() || !db.conn) return fail("banco indisponível");
  return DbGuard(std::move(g), db.conn.get());
}

// --- the data folder's lock ---

namespace db_detail {
// One lock file of this process, by its identity on disk, whatever path led to it.
struct FolderLock {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  int shares = 0;  // DataLock holders
  int swaps = 0;   // DataSwap holders; above 0 the lock is held alone
};
}  // namespace db_detail

namespace {

using db_detail::FolderLock;

std::mutex folder_locks_guard;
std::vector<std::unique_ptr<FolderLock>> folder_locks;  // guarded by folder_locks_guard

Err lock_failure(int error) {
  return fail("não foi possível travar a pasta de dados: " + std::string(std::strerror(error)));
}

int flock_retrying(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// Linux lets a flock go before it converts it, so two programs that both try to make their
// shared hold exclusive could let each other in. A try therefore first takes the lock file's
// first byte (an open-file lock, apart from flock) without waiting, and keeps it until its hold is
// shared again: only one program at a time is ever between the two.
// Sets the open-file lock of the lock file's byte `at` to `type` (F_WRLCK, F_RDLCK or F_UNLCK) without
// waiting; EWOULDBLOCK when another program holds it.
bool byte_lock_set(int fd, short type, off_t at) {
  struct flock byte {};
  byte.l_type = type;
  byte.l_whence = SEEK_SET;
  byte.l_start = at;
  byte.l_len = 1;
  int rc;
  do rc = ::fcntl(fd, F_OFD_SETLK, &byte);
  while (rc != 0 && errno == EINTR);
  if (rc != 0 && (errno == EACCES || errno == EAGAIN)) errno = EWOULDBLOCK;
  return rc == 0;
}

bool swap_gate_take(int fd) { return byte_lock_set(fd, F_WRLCK, 0); }

void swap_gate_let_go(int fd) { (void)byte_lock_set(fd, F_UNLCK, 0); }

struct OpenedLockFile {
  int fd;
  struct stat st;
};

Result<OpenedLockFile> lock_file_open(const fs::path& folder) {
  const fs::path path = folder / data_lock_file_name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return lock_failure(errno);
  OpenedLockFile f{fd, {}};
  if (::fstat(fd, &f.st) != 0) {
    const int error = errno;
    ::close(fd);
    return lock_failure(error);
  }
  return f;
}

// Requires folder_locks_guard held.
FolderLock* folder_lock_find(const struct stat& st) {
  for (auto& e : folder_locks)
    if (e->dev == st.st_dev && e->ino == st.st_ino) return e.get();
  return nullptr;
}

// Requires folder_locks_guard held.
FolderLock* folder_lock_add(const OpenedLockFile& f, int shares, int swaps) {
  auto e = std::make_unique<FolderLock>();
  e->fd = f.fd;
  e->dev = f.st.st_dev;
  e->ino = f.st.st_ino;
  e->shares = shares;
  e->swaps = swaps;
  folder_locks.push_back(std::move(e));
  return folder_locks.back().get();
}

// Closing the descriptor lets the lock go. Requires folder_locks_guard held.
void folder_lock_drop_if_unused(FolderLock* e) {
  if (e->shares > 0 || e->swaps > 0) return;
  ::close(e->fd);
  std::erase_if(folder_locks, [e](const auto& held) { return held.get() == e; });
}

}  // namespace

DataLock::DataLock(DataLock&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}

DataLock& DataLock::operator=(DataLock&& other) noexcept {
  if (this != &other) {
    DataLock gone(std::move(*this));
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

DataLock::~DataLock() {
  if (!entry_) return;
  std::lock_guard g(folder_locks_guard);
  --entry_->shares;
  folder_lock_drop_if_unused(entry_);
}

DataSwap::DataSwap(DataSwap&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}

DataSwap& DataSwap::operator=(DataSwap&& other) noexcept {
  if (this != &other) {
    DataSwap gone(std::move(*this));
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

DataSwap::~DataSwap() {
  if (!entry_) return;
  std::lock_guard g(folder_locks_guard);
  if (--entry_->swaps > 0) return;
  // Back to shared while the gate is still held: no other program's swap can come in between.
  if (entry_->shares > 0) {
    if (flock_retrying(entry_->fd, LOCK_SH) != 0)
      logger("app_lib")->warn("a trava da pasta de dados não voltou a compartilhada: {}", std::strerror(errno));
    swap_gate_let_go(entry_->fd);
    return;
  }
  folder_lock_drop_if_unused(entry_);
}

fs::path data_lock_folder(const fs::path& db_path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(db_path, ec);
  return (ec ? db_path : real).parent_path();
}

namespace {

// Tries `take` (true when it got the lock; errno EWOULDBLOCK when another program holds it) until
// it succeeds or data_lock_wait has passed, telling `on_wait` once when it has to wait. 0, or the
// errno of the last try.
int lock_waiting(const std::function<bool()>& take, const std::function<void()>& on_wait) {
  const auto deadline = std::chrono::steady_clock::now() + data_lock_wait;
  bool told = false;
  for (;;) {
    if (take()) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    if (!told && on_wait) on_wait();
    told = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

Result<DataLock> data_lock_share(const fs::path& folder, const std::function<void()>& on_wait) {
  auto f = lock_file_open(folder);
  if (!f) return std::move(f).take_error();
  {
    std::lock_guard g(folder_locks_guard);
    if (FolderLock* e = folder_lock_find(f->st)) {
      ::close(f->fd);
      ++e->shares;
      return DataLock(e);
    }
  }
  // Waited for outside the registry, a bounded time: a swap of another program ends in moments,
  // and whatever else holds the lock alone must not freeze this start.
  const int fd = f->fd;
  if (int error = lock_waiting([fd] { return flock_retrying(fd, LOCK_SH | LOCK_NB) == 0; }, on_wait); error != 0) {
    ::close(fd);
    return error == EWOULDBLOCK ? fail(data_lock_swap_waited) : lock_failure(error);
  }
  std::lock_guard g(folder_locks_guard);
  if (FolderLock* e = folder_lock_find(f->st)) {  // another thread got here first
    ::close(f->fd);
    ++e->shares;
    return DataLock(e);
  }
  return DataLock(folder_lock_add(*f, 1, 0));
}

Result<DataSwap> data_lock_swap(const fs::path& folder) {
  auto f = lock_file_open(folder);
  if (!f) return std::move(f).take_error();
  std::lock_guard g(folder_locks_guard);
  if (FolderLock* e = folder_lock_find(f->st)) {
    ::close(f->fd);
    if (e->swaps > 0) {
      ++e->swaps;
      return DataSwap(e);
    }
    if (!swap_gate_take(e->fd)) {
      const int error = errno;
      return error == EWOULDBLOCK ? fail(data_lock_busy) : lock_failure(error);
    }
    if (flock_retrying(e->fd, LOCK_EX | LOCK_NB) == 0) {
      e->swaps = 1;
      return DataSwap(e);
    }
    const int error = errno;
    // The conversion that failed let the shared lock go: it is taken back (waiting, should a
    // program without a share have come in meanwhile) before the gate and the refusal.
    if (flock_retrying(e->fd, LOCK_SH) != 0)
      logger("app_lib")->warn("a trava da pasta de dados não voltou a compartilhada: {}", std::strerror(errno));
    swap_gate_let_go(e->fd);
    return error == EWOULDBLOCK ? fail(data_lock_busy) : lock_failure(error);
  }
  // Closing the descriptor lets the gate go too.
  if (!swap_gate_take(f->fd) || flock_retrying(f->fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(f->fd);
    return error == EWOULDBLOCK ? fail(data_lock_busy) : lock_failure(error);
  }
  return DataSwap(folder_lock_add(*f, 0, 1));
}

DataSetup::DataSetup(DataSetup&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataSetup& DataSetup::operator=(DataSetup&& other) noexcept {
  if (this != &other) {
    DataSetup gone(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataSetup::~DataSetup() {
  if (fd_ >= 0) ::close(fd_);  // lets the byte go
}

namespace {

// The lock file's second byte, an open-file lock apart from the flock and the swap gate: a
// descriptor of its own, so two threads of one process exclude each other too. Written for the
// set-up, read for a look. The descriptor that holds it.
Result<int> setup_byte_take(const fs::path& folder, short type, const std::function<void()>& on_wait) {
  auto f = lock_file_open(folder);
  if (!f) return std::move(f).take_error();
  const int fd = f->fd;
  auto take = [fd, type] { return byte_lock_set(fd, type, 1); };
  if (int error = lock_waiting(take, on_wait); error != 0) {
    ::close(fd);
    return error == EWOULDBLOCK ? fail(data_lock_setup_waited) : lock_failure(error);
  }
  return fd;
}

}  // namespace

Result<DataSetup> data_lock_setup(const fs::path& folder, const std::function<void()>& on_wait) {
  auto fd = setup_byte_take(folder, F_WRLCK, on_wait);
  if (!fd) return std::move(fd).take_error();
  return DataSetup(*fd);
}

Result<DataSetup> data_lock_setup_look(const fs::path& folder, const std::function<void()>& on_wait) {
  auto fd = setup_byte_take(folder, F_RDLCK, on_wait);
  if (!fd) return std::move(fd).take_error();
  return DataSetup(*fd);
}

Result<DataSetup> data_lock_pass(const fs::path& folder) {
  auto f = lock_file_open(folder);
  if (!f) return std::move(f).take_error();
  if (!byte_lock_set(f->fd, F_WRLCK, 2)) {
    const int error = errno;
    ::close(f->fd);
    return error == EWOULDBLOCK ? fail(sync_pass_busy) : lock_failure(error);
  }
  return DataSetup(f->fd);
}

Result<DataSwap> db_swap_begin(sqlite3* live) {
  const char* file = sqlite3_db_filename(live, "main");
  // A database in memory or in a temporary file: no other program can have it open.
  if (!file || !*file) return DataSwap();
  return data_lock_swap(fs::path(file).parent_path());
}

Result<void> db_swap_check(sqlite3* live) {
  auto swap = db_swap_begin(live);
  if (!swap) return std::move(swap).take_error();
  return {};
}

// --- key ---

Result<std::optional<std::string>> db_key_load() {
  auto r = platform::vault_read(key_account);
  if (!r) return fail("não foi possível ler a chave do banco no chaveiro do sistema: " + r.error());
  return *r;
}

Result<void> db_key_store(const std::string& key) {
  auto r = platform::vault_store(key_account, key);
  if (!r) return fail("não foi possível guardar a chave do banco no chaveiro do sistema: " + r.error());
  return {};
}

Result<std::string> db_key_create() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("não foi possível gerar a chave do banco");
  std::string key = hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  OPENSSL_cleanse(bytes, sizeof bytes);
  TRY(db_key_store(key));
  auto back = db_key_load();
  if (!back) return std::move(back).take_error();
  const bool kept = *back && **back == key;
  if (*back) platform::secret_wipe(**back);
  if (!kept) return fail("a chave do banco não ficou guardada no chaveiro do sistema");
  return key;
}

// --- files and connections ---

namespace {

// KiB of decrypted pages a connection keeps, so the heavy lists decrypt their pages once rather
// than on every call: the lead list of 20,000 leads reads about 17 MB of them, past SQLite's
// default of about 2 MB and just past 16 MiB. The cache fills only as pages are read.
constexpr int64_t cache_kib = 32 * 1024;

}  // namespace

Result<Conn> db_open(const fs::path& path, const std::optional<std::string>& key) {
  auto conn = open_raw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!conn) return conn;
  if (key) TRY(run_key_pragma(conn->get(), "key", *key));
  // The wait comes first: setting the log mode reads the file, and another process's lock met
  // there is waited for like any later one, not a failed start.
  auto pragmas = sql_exec(conn->get(), "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA journal_size_limit = " +
                                           std::to_string(db_wal_size_limit) + "; PRAGMA cache_size = -" +
                                           std::to_string(cache_kib) + "; PRAGMA foreign_keys = ON;");
  if (!pragmas) {
    // Only a file the key does not open is the key's doing; a disk that fails is said as the disk.
    if (key && (sqlite3_errcode(conn->get()) & 0xff) == SQLITE_NOTADB)
      return fail("não foi possível abrir o banco com a chave do chaveiro do sistema: " + pragmas.error());
    return std::move(pragmas).take_error();
  }
  return conn;
}

bool db_readable(sqlite3* db) {
  Stmt s(db, "SELECT count(*) FROM sqlite_master");
  return s.ok() && s.step();
}

void db_wal_trim(sqlite3* db) {
  if (!db) return;
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // Another process still reading or writing keeps the log: its own last connection empties it.
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return;
  if (rc != SQLITE_OK)
    logger("app_lib")->warn("o registro de escrita do banco não foi esvaziado: {}", sql_code_text(rc));
}

void db_wal_trim_at_exit(AppDb& db, std::chrono::milliseconds limit) {
  // On a thread of its own, so a holder that does not let go cannot keep the process from ending.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([&db, done] {
    if (auto g = db_lock(db)) db_wal_trim(g->conn());
    done->set_value();
  }).detach();
  finished.wait_for(limit);
}

Result<OpenProbe> db_open_probe(const fs::path& path, const std::optional<std::string>& key) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec)))
    return fail("arquivo não encontrado: " + text_in_message(path.string()));
  // Opening a FIFO or a device would block or read what is not a file.
  if (!fs::is_regular_file(path, ec)) return fail("o arquivo não é um banco válido (ou está cifrado com outra chave)");
  if (key) {
    auto conn = open_raw(path, SQLITE_OPEN_READONLY);
    if (!conn) return std::move(conn).take_error();
    if (run_key_pragma(conn->get(), "key", *key) && db_readable(conn->get())) return OpenProbe{std::move(*conn), true};
  }
  auto conn = open_raw(path, SQLITE_OPEN_READONLY);
  if (!conn) return std::move(conn).take_error();
  if (db_readable(conn->get())) return OpenProbe{std::move(*conn), false};
  return fail("o arquivo não é um banco válido (ou está cifrado com outra chave)");
}

bool db_file_is_plain(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  return db_open_probe(path, std::nullopt).ok();
}

Result<void> db_encrypt_in_place(const fs::path& path, const std::string& key) {
  {
    auto conn = open_raw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!conn) return std::move(conn).take_error();
    TRY(sql_exec(conn->get(), "PRAGMA journal_mode = DELETE;"));
    TRY(run_key_pragma(conn->get(), "rekey", key));
  }
  auto probe = db_open_probe(path, key);
  if (!probe) return std::move(probe).take_error();
  if (!probe->keyed) return fail("o banco continuou em claro depois de cifrar");
  return {};
}

Result<void> db_attach(sqlite3* db, const fs::path& path, std::string_view alias,
                       const std::optional<std::string>& key) {
  bool valid = !alias.empty();
  for (unsigned char c : alias)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) valid = false;
  if (!valid) return fail("apelido de banco inválido");
  Stmt s(db, "ATTACH DATABASE ?1 AS " + std::string(alias) + " KEY ?2");
  if (!s.ok()) return fail(s.error());
  s.bind(1, path_text(path)).bind(2, key.value_or(""));
  return s.run();
}

std::string db_uri_with_key(const fs::path& path, const std::optional<std::string>& key) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file:";
  for (unsigned char c : path_text(path)) {
    if (c == ' ' || c == '#' || c == '%' || c == '&' || c == '=' || c == '?') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else if (c == '\\') {
      out += '/';
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "?key=";
  if (key)
    for (unsigned char c : *key) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 0xf];
      }
    }
  return out;
}

namespace {
std::once_flag key_once;
// Kept on pages of their own, out of core dumps, for the process's life.
std::atomic<const platform::SecretText*> key_slot{nullptr};
}  // namespace

void db_key_remember(std::string key) {
  std::call_once(key_once, [&] { key_slot.store(new platform::SecretText(key), std::memory_order_release); });
  platform::secret_wipe(key);
}

std::optional<std::string> db_key_current() {
  const platform::SecretText* k = key_slot.load(std::memory_order_acquire);
  if (!k) return std::nullopt;
  return std::string(k->view());
}

// --- schema ---

Result<uint64_t> db_schema_version(sqlite3* db) {
  Stmt s(db, "PRAGMA user_version");
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : "PRAGMA user_version não respondeu");
  return static_cast<uint64_t>(s.int64(0));
}

namespace {
std::string newer_schema(uint64_t v) {
  return "O banco está na versão " + std::to_string(v) + " do esquema, mais nova que esta versão do Quorvelle (" +
         std::to_string(db_latest_schema) + "). Atualize o app.";
}
}  // namespace

Result<uint64_t> db_pending_migrations(sqlite3* db) {
  auto v = db_schema_version(db);
  if (!v) return v;
  if (*v > db_latest_schema) return fail(newer_schema(*v));
  return db_latest_schema - *v;
}

Result<uint64_t> db_migrate(sqlite3* db) {
  static_assert(db_latest_schema > 0);
  auto v = db_schema_version(db);
  if (!v) return v;
  if (*v > db_latest_schema) return fail(newer_schema(*v));
  uint64_t applied = 0;
  for (uint64_t p = *v + 1; p <= db_latest_schema; ++p) {
    TRY(sql_begin(db));
    auto rollback = [&](std::string msg) -> Result<uint64_t> {
      if (!sqlite3_get_autocommit(db)) (void)sql_exec(db, "ROLLBACK");
      return fail(std::move(msg));
    };
    // Read again under the write lock: a process started at the same moment may have applied
    // this script while this one waited.
    auto now = db_schema_version(db);
    if (!now) return rollback(now.error());
    if (*now >= p) {
      (void)sql_exec(db, "ROLLBACK");
      if (*now > db_latest_schema) return fail(newer_schema(*now));
      p = *now;
      continue;
    }
    if (auto r = sql_exec(db, migration_scripts[p - 1]); !r)
      return rollback("migração " + std::to_string(p) + ": " + r.error());
    if (auto r = sql_exec(db, "PRAGMA user_version = " + std::to_string(p)); !r) return rollback(r.error());
    if (auto r = sql_exec(db, "COMMIT"); !r) return rollback(r.error());
    ++applied;
  }
  return applied;
}

Result<void> import_items_prune(sqlite3* conn) {
  return sql_exec(conn,
                  "DELETE FROM main.import_items WHERE "
                  "(tbl = 'projects' AND row_id NOT IN (SELECT id FROM main.projects)) OR "
                  "(tbl = 'tasks' AND row_id NOT IN (SELECT id FROM main.tasks)) OR "
                  "(tbl = 'companies' AND row_id NOT IN (SELECT id FROM main.companies)) OR "
                  "(tbl = 'contacts' AND row_id NOT IN (SELECT id FROM main.contacts)) OR "
                  "(tbl = 'transactions' AND row_id NOT IN (SELECT id FROM main.transactions))");
}

// --- information ---

Result<DbInfo> db_info(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto size_of = [](const fs::path& p) -> uint64_t {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
  };
  DbInfo info;
  info.bytes = size_of(db.db_path) + size_of(fs::path(db.db_path.string() + "-wal"));
  info.path = path_text(db.db_path);
  info.backups_dir = path_text(db.backups_dir);
  auto v = db_schema_version(g->conn());
  if (!v) return std::move(v).take_error();
  info.schema_version = *v;
  info.startup = db.startup;
  return info;
}
