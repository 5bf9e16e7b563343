#include "business/cloud/restore.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ai.h"
#include "backup.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/temp.h"
#include "business/cloud/versions.h"
#include "business/cloud/writer.h"
#include "business/sync/state.h"
#include "common/files.h"
#include "common/sql.h"
#include "extras.h"
#include "lib/settings.h"
#include "pick.h"
#include "src/restore.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* no_key = "a chave do backup não está neste computador";

constexpr const char* corrupted = "o arquivo foi alterado ou está corrompido";

constexpr const char* cut_short = "arquivo de backup incompleto";

// The set a version's name gives ("quorvelle-<16 hex>-…"), for a file whose header cannot be read.
std::string set_of_name(const fs::path& file) {
  const std::string name = file.filename().string();
  constexpr std::string_view head = "quorvelle-";
  if (name.size() < head.size() + 17 || !name.starts_with(head) || name[head.size() + 16] != '-') return {};
  const std::string set = name.substr(head.size(), 16);
  return set.find_first_not_of("0123456789abcdef") == std::string::npos ? set : std::string();
}

// A version that does not open whole leaves the older ones of its set beside it: the refusal
// names the newest of those that opens whole (under the key `key_for` gives for its header), for
// the user to restore instead.
std::string older_whole_named(const std::string& error, const fs::path& file,
                              const std::function<std::optional<std::string>(const Header&)>& key_for) {
  if (error != corrupted && error != cut_short) return error;
  auto checked = cloud_file_check(file);
  const std::string set = checked ? checked->header.set : set_of_name(file);
  if (set.empty()) return error;
  std::vector<fs::path> files = backup_set_files(file.parent_path(), set);
  if (std::none_of(files.begin(), files.end(), [&](const fs::path& f) { return f.filename() == file.filename(); }))
    files.push_back(file.parent_path() / file.filename());
  backup_paths_order(files);
  bool older = false;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (!older) {
      older = it->filename() == file.filename();
      continue;
    }
    auto other = cloud_file_check(*it);
    if (!other) continue;
    auto key = key_for(other->header);
    if (key && cloud_file_verify(*it, *key))
      return error + "; as versões mais antigas da pasta ainda podem ser restauradas, a mais nova inteira é " +
             it->filename().string();
  }
  return error;
}

std::string older_whole_named(const std::string& error, const fs::path& file, std::string_view key) {
  return older_whole_named(error, file, [&](const Header&) { return std::optional<std::string>(std::string(key)); });
}

std::mutex hook_lock;
std::function<void(sqlite3*)>& settings_read_hook() {
  static std::function<void(sqlite3*)> hook;
  return hook;
}

// Puts this computer's settings and then the record into `conn`, in one transaction, so the
// record is never missing between the two writes.
Result<void> local_settings_install(sqlite3* conn, const LocalSettings& kept, const cloud::Config& c,
                                    std::string_view crash_point = {}) {
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    TRY(settings_local_restore(conn, kept));
    if (!crash_point.empty()) test_crash_point(crash_point);
    return cloud_config_write(conn, c);
  });
}

}  // namespace

Result<Conn> cloud_plain_open(const fs::path& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Conn c(raw);
  if (rc != SQLITE_OK) return fail(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
  return c;
}

bool copy_takes_settings(sqlite3* copy) {
  auto version = db_schema_version(copy);
  if (!version || *version < 1 || *version > db_latest_schema) return false;
  Stmt s(copy, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'");
  return s.ok() && s.step() && s.int64(0) == 1;
}

void cloud_restore_before_settings_read(std::function<void(sqlite3*)> hook) {
  std::lock_guard g(hook_lock);
  settings_read_hook() = std::move(hook);
}

Result<std::string> cloud_restore_file(sqlite3* conn, const fs::path& file, std::string_view key, const fs::path& tmp,
                                       const fs::path& backups, uint64_t keep, std::optional<cloud::Config> config) {
  // Before the costly decryption, and held until this computer's settings are back in.
  auto swapping = db_swap_begin(conn);
  if (!swapping) return std::move(swapping).take_error();
  auto opened = cloud_file_open(file, key);
  if (!opened) return fail(older_whole_named(opened.error(), file, key));
  const Meta came_from = opened->meta;
  cloud::Config c = config ? std::move(*config) : cloud_config_read(conn);
  if (c.set.empty()) c.set = opened->header.set;
  // The next automatic backup is written even when the data look the same.
  c.last_hash.clear();

  auto made = temp_db_path(tmp, "restaurar-");
  if (!made) return std::move(made).take_error();
  TempDb copy = std::move(*made);
  {
    std::string plain = std::move(opened->plain);
    TRY(temp_db_write(copy.path(), plain));
  }
  test_crash_point("cloud-restore-decrypted");

  {
    std::function<void(sqlite3*)> hook;
    {
      std::lock_guard g(hook_lock);
      hook = settings_read_hook();
    }
    if (hook) hook(conn);
  }
  auto kept = settings_local_read(conn);
  if (!kept) return std::move(kept).take_error();

  // The swap brings in this computer's settings with the data, so no moment after it shows the
  // version's app lock, notes folder or a missing cloud record.
  {
    auto plain = cloud_plain_open(copy.path());
    if (plain && copy_takes_settings(plain->get())) TRY(local_settings_install(plain->get(), *kept, c));
  }

  auto safety = db_restore_from_file(conn, copy.path(), backups, keep, db_key_current());
  { TempDb gone = std::move(copy); }
  if (!safety) return safety;
  test_crash_point("cloud-restore-swapped");
  // Again on the live file: the migrations may have touched settings the copy held.
  TRY(local_settings_install(conn, *kept, c, "cloud-restore-settings-back"));
  // With sync off, the data now come from that version: the next backup builds on it, so a
  // computer that syncs merges it instead of meeting a stranger's.
  if (!sync_state_read(conn).enabled && !came_from.hash.empty()) {
    std::vector<std::string> chain = came_from.chain;
    if (!came_from.base.empty() && std::find(chain.begin(), chain.end(), came_from.base) == chain.end())
      chain.push_back(came_from.base);
    sync_state_mark_restored(conn, came_from.hash, file.filename().string(), chain);
  }
  return safety;
}

Result<DataSwap> cloud_key_store_then_swap(sqlite3* conn, std::string_view set, std::string_view data_key) {
  TRY(db_swap_check(conn));
  auto earlier = cloud_key_load(set);
  if (!earlier) return std::move(earlier).take_error();
  TRY(cloud_key_store(set, data_key));
  auto swapping = db_swap_begin(conn);
  if (!swapping) {
    // Another program opened the folder while the keyring answered.
    if (*earlier)
      (void)cloud_key_store(set, **earlier);
    else
      (void)credential_delete("cloud-" + std::string(set));
  }
  return swapping;
}

Result<OJson> cloud_verify(AppDb& db, const std::string& file) {
  auto c = with_db_lock(db, [](sqlite3* conn) -> Result<cloud::Config> { return cloud_config_read(conn); });
  if (!c) return std::move(c).take_error();
  auto key = cloud_key_load(c->set);
  if (!key) return std::move(key).take_error();
  if (!*key) return fail(no_key);
  auto path = cloud_version_path(c->folder, file);
  if (!path) return std::move(path).take_error();
  auto opened = cloud_file_open(*path, **key);
  if (!opened) return std::move(opened).take_error();

  auto made = temp_db_path(path_tmp_sibling(db.db_path), "conferir-");
  if (!made) return std::move(made).take_error();
  TempDb copy = std::move(*made);
  {
    std::string plain = std::move(opened->plain);
    TRY(temp_db_write(copy.path(), plain));
  }
  {
    auto conn = cloud_plain_open(copy.path());
    if (!conn) return std::move(conn).take_error();
    Stmt check(conn->get(), "PRAGMA integrity_check");
    if (!check.ok()) return fail(check.error());
    if (!check.step()) return fail(check.failed() ? check.error() : sql_error(conn->get()));
    const std::string answer = check.is_null(0) ? "" : check.text(0);
    if (answer != "ok") return fail("banco do backup com problema: " + answer);
    const Meta counted = backup_counts_read(conn->get());
    const Meta& m = opened->meta;
    if (counted.projects != m.projects || counted.companies != m.companies || counted.transactions != m.transactions)
      return fail("as contagens não batem com as gravadas");
  }
  return OJson::parse(meta_json(opened->meta));
}

Result<Json> cloud_restore(AppDb& db, const std::string& file) {
  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    cloud::Config c = cloud_config_read(conn);
    auto key = cloud_key_load(c.set);
    if (!key) return std::move(key).take_error();
    if (!*key) return fail(no_key);
    auto path = cloud_version_path(c.folder, file);
    if (!path) return std::move(path).take_error();
    auto safety = cloud_restore_file(conn, *path, **key, tmp, db.backups_dir, backup_keep_get(conn), std::nullopt);
    if (!safety) return std::move(safety).take_error();
    (void)audit_write(conn, "cloud.restore", Json{{"file", file}, {"safety", *safety}});
    return Json(*safety);
  });
}

namespace {

// A password that opens no wrap of this version but does open a later one of its set: the version
// was saved before a password change, which the refusal says, with the day of the first version
// under the new password.
std::string wrong_secret_for(const fs::path& chosen, const Header& h, const std::string& secret) {
  const std::string plain = "senha ou chave de recuperação errada";
  // A password change may also have moved the backups to a new set: every version of the folder.
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(chosen.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("quorvelle-") && name.ends_with(".qbak")) files.push_back(it->path());
  }
  backup_paths_order(files);
  for (const auto& f : files) {
    auto other = cloud_file_check(f);
    if (!other || other->header.wrap_pw == h.wrap_pw) continue;
    auto key = key_unwrap(other->header.wrap_pw, secret);
    if (!key) continue;
    auto meta = cloud_header_read(other->header, *key);
    std::string day;
    if (meta && meta->at.size() >= 10)
      day = " de " + meta->at.substr(8, 2) + "/" + meta->at.substr(5, 2) + "/" + meta->at.substr(0, 4);
    return "este backup foi gravado antes da troca de senha" + day +
           ": abra-o com a senha antiga ou com a chave de recuperação";
  }
  return plain;
}

}  // namespace

Result<Json> cloud_restore_from(AppDb& db, const std::string& path, const std::string& secret) {
  auto granted = open_path_check(path, {"qbak"});
  if (!granted) return fail("escolha o arquivo .qbak do Quorvelle pela janela do sistema");
  const fs::path chosen = *granted;
  // Either secret, as cloud_key_unlock tries them.
  auto unlock = [&](const Header& o) -> std::optional<std::string> {
    if (auto k = key_unwrap(o.wrap_pw, secret)) return std::move(*k);
    if (auto k = cloud_key_unlock("", o.wrap_rk, secret)) return std::move(*k);
    return std::nullopt;
  };
  auto checked = cloud_file_check(chosen);
  if (!checked) return fail(older_whole_named(checked.error(), chosen, unlock));
  const Header& h = checked->header;
  // As cloud_key_unlock tries it, keeping which of the two the secret was.
  auto key = key_unwrap(h.wrap_pw, secret);
  const bool typed_password = key.has_value();
  if (!key) key = cloud_key_unlock("", h.wrap_rk, secret);
  if (!key) return fail(wrong_secret_for(chosen, h, secret));

  // The newest file of the set in that folder carries the set's current password. The Meta's seal
  // leaves the wraps out, so only a file that opens whole lends them (checked a piece at a time,
  // never held), and only when its wrap of the kind typed gives this very key: a wrap nobody can
  // open again never enters the record.
  auto typed_wrap_opens = [&](const Header& o) {
    auto k = typed_password ? key_unwrap(o.wrap_pw, secret) : cloud_key_unlock("", o.wrap_rk, secret);
    return k && *k == *key;
  };
  std::string wrap_pw = h.wrap_pw, wrap_rk = h.wrap_rk;
  const fs::path folder = chosen.parent_path();
  std::vector<fs::path> candidates = backup_set_files(folder, h.set);
  backup_paths_order(candidates);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    auto other = cloud_file_verify(*it, *key);
    if (!other || !typed_wrap_opens(other->header)) continue;
    wrap_pw = other->header.wrap_pw;
    wrap_rk = other->header.wrap_rk;
    break;
  }

  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    cloud::Config c;
    c.folder = folder.string();
    c.set = h.set;
    c.wrap_pw = wrap_pw;
    c.wrap_rk = wrap_rk;
    c.password_at = cloud_config_read(conn).password_at;
    c.every_hours = 4;
    c.enabled = true;
    c.on_close = true;
    // A refusal leaves everything as it was.
    auto swapping = cloud_key_store_then_swap(conn, c.set, *key);
    if (!swapping) return std::move(swapping).take_error();
    auto safety = cloud_restore_file(conn, chosen, *key, tmp, db.backups_dir, backup_keep_get(conn), c);
    if (!safety) return std::move(safety).take_error();
    Json name = chosen.has_filename() ? Json(chosen.filename().string()) : Json(nullptr);
    (void)audit_write(conn, "cloud.restore_from", Json{{"file", name}, {"safety", *safety}});
    return Json(*safety);
  });
}
