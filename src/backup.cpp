#include "backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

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

// Flushes a file or a folder to the disk; the caller has finished writing it.
Result<void> flush_path(const fs::path& path, bool folder) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return fail(os_error(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail(os_error(err));
  return {};
}

}  // namespace

void to_json(OJson& j, const BackupFile& b) {
  j = OJson::object();
  j["name"] = b.name;
  j["path"] = b.path;
  j["bytes"] = b.bytes;
  j["modified"] = b.modified;
}

Result<BackupFile> db_backup(sqlite3* conn, const fs::path& folder, std::string_view label, uint64_t keep) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(ec.message());

  std::string stamp;
  {
    // Finished before the copy: VACUUM refuses to run beside a statement in progress.
    Stmt q(conn, "SELECT strftime('%Y%m%d-%H%M%S', 'now', 'localtime')");
    if (!q.ok()) return fail(q.error());
    if (!q.step()) return fail(q.failed() ? q.error() : "o banco não deu a hora");
    stamp = q.text(0);
  }
  const std::string base = std::string(name_prefix) + stamp + "-" + std::string(label);

  std::string name = base + std::string(name_suffix);
  for (uint64_t n = 2; fs::exists(fs::symlink_status(folder / name, ec)); ++n)
    name = base + "-" + std::to_string(n) + std::string(name_suffix);
  const fs::path target = folder / name;
  const fs::path part = folder / (name + ".part");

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
  if (auto r = flush_path(part, false); !r) {
    fs::remove(part, ec);
    return std::move(r).take_error();
  }
  fs::rename(part, target, ec);
  if (ec) {
    std::string why = ec.message();
    fs::remove(part, ec);
    return fail(why);
  }
  (void)flush_path(folder, true);  // the copy is complete either way; this only orders the rename

  const std::vector<BackupFile> all = backup_files_list(folder);
  const size_t kept = static_cast<size_t>(std::max<uint64_t>(keep, 1));
  for (size_t i = kept; i < all.size(); ++i) fs::remove(all[i].path, ec);

  return file_record(folder, name);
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
