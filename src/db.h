#pragma once
// The live database: one connection behind one lock for the whole process, and the layer that
// opens, probes, encrypts, attaches and migrates database files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "common/json.h"
#include "common/poison.h"
#include "common/result.h"
#include "common/sql.h"

// What this start did to the database; filled once by the set-up and never changed.
struct StartupReport {
  uint64_t migrations_applied = 0;
  std::optional<std::string> backup_before_migration;
  std::optional<std::string> auto_backup;
  std::optional<std::string> backup_before_encryption;
};
void to_json(OJson& j, const StartupReport& r);

// --- the data folder's lock ---
// Every program with a data folder's database open shares the lock file beside it (flock); a swap
// of the database file (a restore, a pull, a merge) holds it alone, so no other program keeps
// writing into content that the swap then replaces. The kernel lets go of a program's lock when it
// ends, however it ends: a killed program leaves no stale lock behind.

inline constexpr char data_lock_file_name[] = "quorvelle.lock";
inline constexpr char data_lock_busy[] =
    "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo";
// What a start that gave up says it waited for: another program's swap, or another start making
// the folder's database and key.
inline constexpr char data_lock_swap_waited[] =
    "esperei 5 s por outro processo do Quorvelle que está restaurando ou sincronizando esta pasta de dados: "
    "tente de novo em instantes";
inline constexpr char data_lock_setup_waited[] =
    "esperei 5 s por outro processo do Quorvelle que está criando o banco desta pasta de dados: tente de novo em "
    "instantes";

namespace db_detail {
struct FolderLock;
}

// This process's share of a folder's lock, held until dropped. All shares of one process on one
// folder go through one descriptor: two descriptors of the same process would block each other.
class DataLock {
 public:
  DataLock() = default;
  DataLock(DataLock&& other) noexcept;
  DataLock& operator=(DataLock&& other) noexcept;
  ~DataLock();
  bool held() const { return entry_ != nullptr; }

 private:
  friend Result<DataLock> data_lock_share(const std::filesystem::path& folder, const std::function<void()>& on_wait);
  explicit DataLock(db_detail::FolderLock* entry) : entry_(entry) {}
  db_detail::FolderLock* entry_ = nullptr;
};

// Sole use of a folder's lock for one swap of its database, until dropped: then this process's
// share is back, or the lock is let go when the process held none. One that holds no folder (a
// database without a file) locks nothing.
class DataSwap {
 public:
  DataSwap() = default;
  DataSwap(DataSwap&& other) noexcept;
  DataSwap& operator=(DataSwap&& other) noexcept;
  ~DataSwap();

 private:
  friend Result<DataSwap> data_lock_swap(const std::filesystem::path& folder);
  explicit DataSwap(db_detail::FolderLock* entry) : entry_(entry) {}
  db_detail::FolderLock* entry_ = nullptr;
};

// The folder whose lock guards the database file at `db_path`: the one the file really lies in,
// links followed, as the library names it (a missing file counts as the one it would create).
std::filesystem::path data_lock_folder(const std::filesystem::path& db_path);

// How long a start waits for another program that holds the folder's lock alone (its swap of the
// database) or is creating the folder's database.
inline constexpr std::chrono::seconds data_lock_wait{5};

// Takes this process's share of `folder`/quorvelle.lock (created when missing, owner-only, closed
// on exec), waiting while another program swaps the folder's database: `on_wait` is told once when
// the lock is not free at once, and after data_lock_wait it fails with data_lock_swap_waited. A
// file that cannot be opened or locked fails with "não foi possível travar a pasta de dados: {}".
Result<DataLock> data_lock_share(const std::filesystem::path& folder, const std::function<void()>& on_wait = {});

// Sole use of a folder's set-up (the creation of its database and key) until dropped. Apart from
// the share and the swap: it keeps out only other set-ups, whatever process they run in.
class DataSetup {
 public:
  DataSetup() = default;
  DataSetup(DataSetup&& other) noexcept;
  DataSetup& operator=(DataSetup&& other) noexcept;
  ~DataSetup();

 private:
  friend Result<DataSetup> data_lock_setup(const std::filesystem::path& folder, const std::function<void()>& on_wait);
  friend Result<DataSetup> data_lock_pass(const std::filesystem::path& folder);
  friend Result<DataSetup> data_lock_setup_look(const std::filesystem::path& folder,
                                                const std::function<void()>& on_wait);
  explicit DataSetup(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Takes `folder`'s set-up, waiting as data_lock_share does (`on_wait` told once,
// data_lock_setup_waited after data_lock_wait) while another start holds it or looks at it; the
// same failures for a lock file that cannot be opened or locked.
Result<DataSetup> data_lock_setup(const std::filesystem::path& folder, const std::function<void()>& on_wait = {});

// A look at `folder`'s set-up, until dropped: kept out only while a start holds the set-up itself
// (data_lock_setup), never by another look, so that starts on a database that exists never wait
// on one another. Waits and fails as data_lock_setup does.
Result<DataSetup> data_lock_setup_look(const std::filesystem::path& folder, const std::function<void()>& on_wait = {});

inline constexpr char sync_pass_busy[] =
    "outro processo do Quorvelle está sincronizando esta pasta de dados agora: tente de novo em instantes";

// Takes `folder`'s sync pass alone (another byte of the lock file, held the same way as the
// set-up), at once or not at all: sync_pass_busy while another process makes one. Two passes at
// once would each write a version from the same one, and the other computer, taking both in,
// could not prove that the records they both carry are one record.
Result<DataSetup> data_lock_pass(const std::filesystem::path& folder);

// Takes `folder`'s lock alone, at once or not at all: while another program holds it, shared or
// alone, fails with data_lock_busy, this process's share kept. A take nested in one already held
// by this process succeeds and the lock stays alone until the outer one is dropped.
Result<DataSwap> data_lock_swap(const std::filesystem::path& folder);

// data_lock_swap on the folder of `live`'s main file. Every replacement of a live database's
// content takes it before changing anything, and holds it until the new content is in.
Result<DataSwap> db_swap_begin(sqlite3* live);

// Whether a swap of `live`'s file could begin now (db_swap_begin, let go at once): for a caller
// about to prepare one at some cost. The swap itself still takes the lock; this only saves work.
Result<void> db_swap_check(sqlite3* live);

// The main state object. Only `conn` is behind the lock; paths, report and the folder's lock are
// fixed when the object is registered and are read without it.
struct AppDb {
  std::filesystem::path db_path;
  std::filesystem::path backups_dir;
  StartupReport startup;
  // Held from before the database opens until after it closes (declared before `conn`), so no
  // swap by another program meets this one's connection. None for a database a test opens itself.
  DataLock data_lock;

  Conn conn;  // guarded by lock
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

namespace db_detail {
struct Deduced;
template <class T, class F>
struct LockResult {
  using type = Result<T>;
};
template <class F>
struct LockResult<Deduced, F> {
  using type = std::invoke_result_t<F&, sqlite3*>;
};
}  // namespace db_detail

// Runs `work(conn)` with the database lock held for its whole length and answers what the work
// answers, or the lock's failure ("banco indisponível") without running it. The Result's type is
// the work's own unless `T` names its value: with_db_lock(db, [&](sqlite3* conn) { ... }).
template <class T = db_detail::Deduced, class F>
typename db_detail::LockResult<T, F>::type with_db_lock(AppDb& db, F&& work) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return work(g->conn());
}

// --- the database key in the credential vault ---

// The stored key, or none when no entry exists. Fails with "não foi possível ler a chave do
// banco no chaveiro do sistema: {}".
Result<std::optional<std::string>> db_key_load();
// Stores (or replaces) the key. Fails with "não foi possível guardar a chave do banco no
// chaveiro do sistema: {}".
Result<void> db_key_store(const std::string& key);
// Makes a new key of 64 lower-case hex digits from 32 random bytes, stores it and reads it back.
Result<std::string> db_key_create();

// --- files and connections ---

// Opens (creating when missing, owner-only) a read-write connection, keyed when `key` is given,
// with WAL (left at most db_wal_size_limit bytes after a checkpoint), foreign keys and a 5000 ms
// busy time-out. A wrong key fails with "não foi possível abrir o
// banco com a chave do Cofre: {}".
Result<Conn> db_open(const std::filesystem::path& path, const std::optional<std::string>& key);

// Bytes a write-ahead log keeps on disk once a checkpoint has emptied it.
inline constexpr int64_t db_wal_size_limit = 16 * 1024 * 1024;

// Copies every page of the write-ahead log into the database and truncates the log to 0 bytes,
// so a large write (a restore, a re-index) leaves no log of its size behind. Waits like any
// writer (the busy time-out) for other connections' readers; when the log cannot be emptied it
// is left as it is (a later checkpoint finishes the job). Never fails. Requires exclusive use of
// `db` (db_lock held, or set-up); a connection without a log is left alone.
void db_wal_trim(sqlite3* db);
inline void db_wal_trim(Conn& db) { db_wal_trim(db.get()); }

struct OpenProbe {
  Conn conn;
  bool keyed = false;  // the key was used
};
// Opens an existing regular file (links followed) read-only, first with the key, then without.
// Nothing at `path` fails with "arquivo não encontrado: {path}"; anything else that is not a
// regular file, or a file that does not read, with "o arquivo não é um banco válido (ou está
// cifrado com outra chave)".
Result<OpenProbe> db_open_probe(const std::filesystem::path& path, const std::optional<std::string>& key);

// True when the schema table can be counted.
bool db_readable(sqlite3* db);
// True when a regular file is at `path` (links followed) and reads as a database without any key
// (a zero-byte file too).
bool db_file_is_plain(const std::filesystem::path& path);
// Encrypts a plain file in place with `key` and checks the result.
Result<void> db_encrypt_in_place(const std::filesystem::path& path, const std::string& key);
// Attaches `path` under `alias` (ASCII letters, digits, "_"), keyed or plain (no key).
Result<void> db_attach(sqlite3* db, const std::filesystem::path& path, std::string_view alias,
                       const std::optional<std::string>& key);
// "file:{path}?key={key}" for VACUUM INTO: encrypted with the key, or plain with none.
std::string db_uri_with_key(const std::filesystem::path& path, const std::optional<std::string>& key);

// The process-wide key slot: written once, then read by any thread.
void db_key_remember(std::string key);
std::optional<std::string> db_key_current();

// --- schema ---

// Number of migration scripts this build knows; the latest schema version.
inline constexpr uint64_t db_latest_schema = 42;

Result<uint64_t> db_schema_version(sqlite3* db);
// Scripts still to run; a database newer than this build is refused.
Result<uint64_t> db_pending_migrations(sqlite3* db);
// Runs every pending script, each with its version in one transaction. Gives how many ran.
Result<uint64_t> db_migrate(sqlite3* db);

// The import records of rows that are gone (deleted, or removed with their parent) leave what an
// import's undo walks through. A deleted row's id is given to the next row of its table (the
// highest id plus one), which the undo would otherwise delete or overwrite as the imported one.
// Run after every delete of a row an import can make.
Result<void> import_items_prune(sqlite3* conn);

// --- information ---

struct DbInfo {
  std::string path;
  std::string backups_dir;
  uint64_t bytes = 0;
  uint64_t schema_version = 0;
  uint64_t latest_schema = db_latest_schema;
  StartupReport startup;
};
void to_json(OJson& j, const DbInfo& d);

// For the end of the process: waits at most `limit` for the database lock (a command or a
// background thread may hold it), then db_wal_trim on the live connection. Gives up quietly when
// the lock is not free in time or is broken. Never fails.
void db_wal_trim_at_exit(AppDb& db, std::chrono::milliseconds limit);

// `db_info`: where the database lives, its size with the write-ahead log, its schema and what
// this start did to it.
Result<DbInfo> db_info(AppDb& db);
