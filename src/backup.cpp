#include "backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "common/files.h"
#include "common/sql.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view name_prefix = "quorvelle-";
constexpr std::string_view name_suffix = ".db";
constexpr uint64_t default_keep = 10;
constexpr uint64_t most_kept = 100;

bool is_backup_name(std::string_view name) {
  return name.size() >= name_prefix.size() && name.starts_with(name_prefix) && name.ends_with(name_suffix);
}

std::string os_error(int err) { return std::generic_category().message(err); }

// Paths are bytes on Linux; the library takes them as UTF-8 text, with invalid bytes replaced.
std::string path_text(const fs::path& p) {
  Json j = p.string();
  return Json::parse(j.dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// The record of `folder`/`name` from the entry itself (a link is not followed).
Result<BackupFile> file_record(const fs::path& folder, const std::string& name) {
  fs::path path = folder / name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error(errno));
  BackupFile b;
  b.name = name;
  b.path = path.string();
  b.bytes = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  b.modified = st.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(st.st_mtim.tv_sec) : 0;
  return b;
}

}  // namespace

void to_json(OJson& j, const BackupFile& b) {
  j = OJson::object();
  j["name"] = b.name;
  j["path"] = b.path;
  j["bytes"] = b.bytes;
  j["modified"] = b.modified;
}

Result<BackupFile> db_backup_unpruned(sqlite3* conn, const fs::path& folder, std::string_view label) {
  TRY(folder_make_private(folder));

  std::string stamp;
  {
    // Finished before the copy: VACUUM refuses to run beside a statement in progress.
    Stmt q(conn, "SELECT strftime('%Y%m%d-%H%M%S', 'now', 'localtime')");
    if (!q.ok()) return fail(q.error());
    if (!q.step()) return fail(q.failed() ? q.error() : "o banco não deu a hora");
    stamp = q.text(0);
  }
  const std::string base = std::string(name_prefix) + stamp + "-" + std::string(label);

  std::error_code ec;
  std::string name = base + std::string(name_suffix);
  for (uint64_t n = 2; fs::exists(fs::symlink_status(folder / name, ec)); ++n)
    name = base + "-" + std::to_string(n) + std::string(name_suffix);
  const fs::path target = folder / name;
  // The process id tells the start-up clean-up whose copy is still being written.
  const fs::path part = folder / (name + "." + std::to_string(::getpid()) + ".part");

  // A ".part" left by an interrupted copy would make VACUUM INTO refuse the target.
  fs::remove(part, ec);
  // A plain file name (not a "file:" URI) makes the copy encrypted like the source connection.
  Stmt vacuum(conn, "VACUUM INTO ?1");
  if (!vacuum.ok()) return fail(vacuum.error());
  vacuum.bind(1, path_text(part));
  if (auto r = vacuum.run(); !r) {
    fs::remove(part, ec);
    return std::move(r).take_error();
  }
  test_crash_point("backup-part-written");
  if (auto r = path_flush(part, false); !r) {
    fs::remove(part, ec);
    return std::move(r).take_error();
  }
  fs::rename(part, target, ec);
  if (ec) {
    std::string why = ec.message();
    fs::remove(part, ec);
    return fail(why);
  }
  (void)path_flush(folder, true);  // the copy is complete either way; this only orders the rename
  return file_record(folder, name);
}

void backups_prune(const fs::path& folder, uint64_t keep, const std::vector<fs::path>& spared) {
  const std::vector<BackupFile> all = backup_files_list(folder);
  const size_t kept = static_cast<size_t>(std::max<uint64_t>(keep, 1));
  std::error_code ec;
  for (size_t i = kept; i < all.size(); ++i) {
    bool spare = false;
    for (const auto& s : spared) spare = spare || fs::path(all[i].path) == s || fs::equivalent(all[i].path, s, ec);
    if (!spare) fs::remove(all[i].path, ec);
  }
}

Result<BackupFile> db_backup(sqlite3* conn, const fs::path& folder, std::string_view label, uint64_t keep) {
  auto made = db_backup_unpruned(conn, folder, label);
  if (!made) return made;
  backups_prune(folder, keep);
  return file_record(folder, made->name);
}

namespace {

// The decimal number at the start of `text`, and the rest after it.
std::optional<std::pair<long, std::string_view>> leading_number(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && n < 18 && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  return std::make_pair(std::stol(std::string(text.substr(0, n))), text.substr(n));
}

// Whether `name` is a name db_backup_unpruned gives a copy: the prefix, the stamp
// "AAAAMMDD-HHMMSS", "-", a label of lower-case letters, digits and "-", and ".db".
bool is_copy_name(std::string_view name) {
  if (!name.starts_with(name_prefix) || !name.ends_with(name_suffix)) return false;
  name = name.substr(name_prefix.size(), name.size() - name_prefix.size() - name_suffix.size());
  constexpr std::string_view stamp_shape = "00000000-000000-";
  if (name.size() <= stamp_shape.size()) return false;
  for (size_t i = 0; i < stamp_shape.size(); ++i)
    if (stamp_shape[i] == '-' ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  std::string_view label = name.substr(stamp_shape.size());
  if (label.front() == '-') return false;
  return std::all_of(label.begin(), label.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Whether a leftover of an interrupted copy or restore may go: its writer, when the name tells
// it, must not be another process that still runs.
bool leftover_owner_gone(std::optional<long> pid) {
  return !pid || *pid == static_cast<long>(::getpid()) || !process_alive(*pid);
}

// The writer's process id when `name` is a leftover (".part" of a copy, temporary file of a
// restore with its journals); nullopt inside when the name does not tell it. Not a leftover: none.
std::optional<std::optional<long>> leftover_of(std::string_view name) {
  constexpr std::string_view restore_prefix = ".restaurando-";
  if (name.starts_with(restore_prefix)) {
    auto num = leading_number(name.substr(restore_prefix.size()));
    if (!num) return std::nullopt;
    std::string_view rest = num->second;
    if (rest == ".db" || rest == ".db-wal" || rest == ".db-shm" || rest == ".db-journal")
      return std::optional<long>(num->first);
    return std::nullopt;
  }
  constexpr std::string_view part_suffix = ".part";
  // SQLite's rollback journal of a ".part" copy goes with it, under the same writer.
  constexpr std::string_view journal_suffix = "-journal";
  if (name.ends_with(journal_suffix)) name.remove_suffix(journal_suffix.size());
  if (!name.ends_with(part_suffix)) return std::nullopt;
  std::string_view stem = name.substr(0, name.size() - part_suffix.size());
  std::optional<long> writer;
  size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos)
    if (auto num = leading_number(stem.substr(dot + 1)); num && num->second.empty()) {
      writer = num->first;
      stem = stem.substr(0, dot);
    }
  // Only a copy's own name: anything else that merely begins and ends alike is the user's.
  if (!is_copy_name(stem)) return std::nullopt;
  return writer;  // none for an older copy's ".part", written without the writer's id
}

}  // namespace

size_t backups_leftovers_remove(const fs::path& folder) {
  size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto owner = leftover_of(name);
    if (!owner || !leftover_owner_gone(*owner)) continue;
    std::error_code e2;
    if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
    if (fs::remove(it->path(), e2)) ++removed;
  }
  return removed;
}

Result<std::vector<std::string>> backups_encrypt_plain(const fs::path& folder, const std::string& key) {
  std::vector<std::string> done;
  for (const auto& b : backup_files_list(folder)) {
    struct stat st {};
    // A link is not followed (its target is not ours to rewrite) and a FIFO would block the read.
    if (::lstat(b.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
    if (!db_file_is_plain(b.path)) continue;
    if (auto r = db_encrypt_in_place(b.path, key); !r) return fail("cifrar o backup " + b.name + ": " + r.error());
    done.push_back(b.name);
  }
  return done;
}

std::string backup_label_of(std::string_view name) {
  constexpr size_t stamp_size = 15;
  const size_t head = name_prefix.size() + stamp_size + 1;
  if (!is_backup_name(name) || name.size() <= head + name_suffix.size() || name[head - 1] != '-') return "";
  std::string_view label = name.substr(head, name.size() - head - name_suffix.size());
  size_t dash = label.rfind('-');
  if (dash != std::string_view::npos && dash + 1 < label.size() &&
      label.find_first_not_of("0123456789", dash + 1) == std::string_view::npos)
    label = label.substr(0, dash);
  return std::string(label);
}

std::vector<BackupFile> backup_files_list(const fs::path& folder) {
  std::vector<BackupFile> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!is_backup_name(name)) continue;
    // An entry gone between the listing and its reading is no longer a copy.
    if (auto b = file_record(folder, name)) out.push_back(std::move(*b));
  }
  // std::string compares bytes as unsigned values; a longer name after its prefix ascending.
  std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) { return a.name > b.name; });
  return out;
}

uint64_t backup_keep_get(sqlite3* conn) {
  auto v = setting_get(conn, "backup.keep");
  if (!v || !*v) return default_keep;
  const Json& j = **v;
  uint64_t n = 0;
  if (j.is_number_unsigned())
    n = j.get<uint64_t>();
  else if (j.is_number_integer() && j.get<int64_t>() >= 0)
    n = static_cast<uint64_t>(j.get<int64_t>());
  else
    return default_keep;
  return std::clamp<uint64_t>(n, 1, most_kept);
}

bool backup_auto_due(const std::vector<BackupFile>& list, uint64_t now) {
  uint64_t newest = list.empty() ? 0 : list.front().modified;
  uint64_t age = now > newest ? now - newest : 0;
  return age >= backup_auto_age_secs;
}

Result<BackupFile> backup_now(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto made = db_backup(g->conn(), db.backups_dir, "manual", backup_keep_get(g->conn()));
  if (!made) return made;
  TRY(audit_write(g->conn(), "backup.create", Json{{"file", made->name}}));
  return made;
}

Result<std::vector<BackupFile>> backups_list(AppDb& db) { return backup_files_list(db.backups_dir); }
