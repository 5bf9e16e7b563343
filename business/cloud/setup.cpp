#include "business/cloud/setup.h"

#include <filesystem>

#include "ai.h"
#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "business/cloud/stamp.h"
#include "business/cloud/writer.h"
#include "business/sync/devices.h"
#include "business/sync/state.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/text.h"
#include "extras.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t password_min = 10;
constexpr const char* short_password = "use uma senha de pelo menos 10 caracteres";
constexpr const char* wrong_secret = "senha atual ou chave de recuperação errada";

}  // namespace

Result<Json> cloud_setup(AppDb& db, const std::string& folder, const std::string& password) {
  if (char_count(password) < password_min) return fail(short_password);
  auto chosen = cloud_folder_check(folder);
  if (!chosen) return std::move(chosen).take_error();
  fs::path target = *chosen;
  if (target.filename().empty()) target = target.parent_path();  // a trailing "/"
  if (target.filename() != "Quorvelle") target /= "Quorvelle";
  // Another user of this computer must not be able to put files among the backups.
  if (auto made = folders_create(target, 0700); !made)
    return fail("não deu para criar a pasta " + target.string() + ": " + made.error());

  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    auto made = cloud_new_set(password);
    if (!made) return std::move(made).take_error();
    const std::string* data_key = &made->key;

    cloud::Config c;
    c.set = made->set;
    c.wrap_pw = made->wrap_pw;
    c.wrap_rk = made->wrap_rk;
    c.password_at = local_now_stamp();
    c.folder = target.string();
    c.every_hours = 4;
    c.enabled = false;
    c.on_close = true;

    if (auto s = cloud_key_store(c.set, *data_key); !s) return std::move(s).take_error();
    test_crash_point("cloud-key-stored");
    if (auto w = cloud_config_write(conn, c); !w) return std::move(w).take_error();
    // The version the data last matched belongs to the old set.
    if (const SyncState s = sync_state_read(conn); !s.enabled && !s.base_hash.empty())
      (void)sync_state_write(conn, SyncState{});
    (void)audit_write(conn, "cloud.setup", Json{{"folder", c.folder}});
    return Json(made->recovery);
  });
}

Result<Json> cloud_password(AppDb& db, const std::string& current, const std::string& new_password) {
  if (char_count(new_password) < password_min) return fail(short_password);
  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    cloud::Config c = cloud_config_read(conn);
    auto key = cloud_key_unlock(c.wrap_pw, c.wrap_rk, current);
    if (!key) return fail(wrong_secret);
    auto held = cloud_key_load(c.set);
    if (!held) return std::move(held).take_error();
    if (*held && **held != *key) return fail(wrong_secret);
    std::error_code ec;
    const bool folder_here = !c.folder.empty() && fs::is_directory(c.folder, ec);
    SyncState s = sync_state_read(conn);
    bool paired = false;
    if (s.enabled && folder_here)
      for (const auto& d : sync_active_devices(sync_devices_list(c.folder, c.set, *key))) paired |= d.id != s.device_id;

    if (paired) {
      if (auto st = cloud_key_store(c.set, *key); !st) return std::move(st).take_error();
      auto wrap = key_wrap(*key, new_password);
      if (!wrap) return std::move(wrap).take_error();
      c.wrap_pw = *wrap;
      c.password_at = local_now_stamp();
      c.last_hash.clear();  // the next automatic backup is written even with the data unchanged
      if (auto w = cloud_config_write(conn, c); !w) return std::move(w).take_error();
      test_crash_point("cloud-password-written");
      (void)audit_write(conn, "cloud.password", Json::object());
      // Its outcome stays in the record: the password has changed either way.
      if (folder_here) (void)cloud_backup_write(conn, tmp, *key, true);
      return Json(nullptr);
    }

    auto made = cloud_new_set(new_password);
    if (!made) return std::move(made).take_error();
    const std::string* new_key = &made->key;
    const std::string old_set = c.set;
    c.set = made->set;
    c.wrap_pw = made->wrap_pw;
    c.wrap_rk = made->wrap_rk;
    c.password_at = local_now_stamp();
    c.last_file.clear();
    c.last_hash.clear();
    c.last_error.clear();
    // The new key is stored before the record names its set, so the record never names a set
    // whose key is missing; a cut here leaves the old set in use and the password unchanged.
    if (auto st = cloud_key_store(c.set, *new_key); !st) return std::move(st).take_error();
    if (auto w = cloud_config_write(conn, c); !w) return std::move(w).take_error();
    test_crash_point("cloud-password-written");
    // The new set starts from nothing: no version of it is this computer's base yet.
    const std::string old_device = s.enabled ? s.device_id : "";
    s.base_hash.clear();
    s.base_file.clear();
    s.base_chain.clear();
    s.last_hash.clear();
    (void)sync_state_write(conn, s);
    if (folder_here && !old_device.empty()) {
      fs::remove(fs::path(c.folder) / sync_device_file_name(old_set, old_device), ec);
      Device d;
      d.id = s.device_id;
      d.name = s.device_name;
      d.paired_at = s.paired_at;
      d.open = true;
      d.heartbeat = static_cast<int64_t>(unix_now_secs());
      (void)sync_device_write(c.folder, c.set, *new_key, d);
    }
    (void)credential_delete("cloud-" + old_set);
    (void)audit_write(conn, "cloud.password", Json{{"rotated", true}});
    if (folder_here) (void)cloud_backup_write(conn, tmp, *new_key, true);
    return Json(made->recovery);
  });
}
