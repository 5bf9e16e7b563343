/*
 * Removes another computer by moving this one to a new cloud set under a new key, since a device
 * file alone cannot take back a key the other already holds. One database lock covers the whole
 * sequence: the password is proved, the removal is marked in the old set, the new key and
 * configuration are stored, and then the state, device file and first backup follow. The caller
 * receives the new recovery key as the answer.
 */
#include <algorithm>

#include "ai.h"
#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "business/cloud/writer.h"
#include "business/sync/devices.h"
#include "business/sync/pair.h"
#include "business/sync/pass.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "extras.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* sync_off = "dois computadores está desligado";
constexpr const char* wrong_password =
    "senha do backup errada (a chave de recuperação não serve aqui; se esqueceu a senha, troque-a antes no cartão "
    "do backup)";

int64_t now_secs() { return static_cast<int64_t>(unix_now_secs()); }

// The removal mark in this computer's own device file of the set, built from the state when the
// file is missing or does not open.
Result<void> mark_removed(const CloudReady& ready, const SyncState& s, const std::string& id) {
  const cloud::Config& c = ready.config;
  std::optional<Device> mine;
  // Starting from the existing file keeps its other fields and the ids it already lists as
  // revoked.
  for (auto& d : sync_devices_list(c.folder, c.set, ready.key))
    if (d.id == s.device_id) {
      mine = std::move(d);
      break;
    }
  if (!mine) {
    mine.emplace();
    mine->id = s.device_id;
    mine->name = s.device_name;
    mine->paired_at = s.paired_at;
    mine->base_file = s.base_file;
  }
  // Repeating a removal adds no second entry for the same id.
  if (std::find(mine->revoked.begin(), mine->revoked.end(), id) == mine->revoked.end()) mine->revoked.push_back(id);
  mine->heartbeat = now_secs();
  mine->open = false;
  return sync_device_write(c.folder, c.set, ready.key, *mine);
}

// Built from the state alone, so it carries no revoked ids into the new set.
Device first_device(const SyncState& s) {
  Device d;
  d.id = s.device_id;
  d.name = s.device_name;
  d.paired_at = s.paired_at;
  d.base_file = s.base_file;
  d.open = true;
  d.heartbeat = now_secs();
  return d;
}

}  // namespace

Result<Json> sync_remove(AppDb& db, const std::string& id, const std::string& password) {
  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    const SyncState first = sync_state_read(conn);
    if (id == first.device_id) return fail("para tirar este computador, use Desligar");
    if (!first.enabled) return fail(sync_off);
    {
      auto ready = cloud_ready_check(conn);
      if (!ready) return std::move(ready).take_error();
      // The password must open the stored wrap to the very key in use, and this is settled before
      // anything is written.
      auto proved = cloud_key_unlock(ready->config.wrap_pw, "", password);
      if (!proved || *proved != ready->key) return fail(wrong_password);
    }

    auto ready = cloud_ready_check(conn);
    if (!ready) return std::move(ready).take_error();
    const SyncState s = sync_state_read(conn);
    if (!s.enabled) return fail(sync_off);
    // Kept because the configuration is about to name the new set, while the pairing file and the
    // old credential are still found by this id.
    const std::string old_set = ready->config.set;
    const fs::path folder = ready->config.folder;
    TRY(mark_removed(*ready, s, id));
    std::error_code ec;
    // With the error code overload a missing pairing file or a failed delete does not stop the
    // removal.
    fs::remove(folder / sync_pair_file_name(old_set), ec);
    test_crash_point("sync-remove-marked");

    cloud::Config c = cloud_config_read(conn);
    if (c.set.empty()) return fail("backup na nuvem não configurado");
    auto old_key = cloud_key_load(c.set);
    if (!old_key) return std::move(old_key).take_error();
    if (!*old_key) return fail("a chave do backup não está neste computador");
    auto unwrapped = key_unwrap(c.wrap_pw, password);
    if (!unwrapped || *unwrapped != **old_key) return fail(wrong_password);
    auto made = cloud_new_set(password);
    if (!made) return std::move(made).take_error();
    const std::string* new_key = &made->key;
    const std::string* recovery = &made->recovery;
    c.set = made->set;
    c.wrap_pw = made->wrap_pw;
    c.wrap_rk = made->wrap_rk;
    c.last_file.clear();
    c.last_hash.clear();
    c.last_error.clear();
    // The key goes in before the configuration names its set; in the other order, a stop in
    // between would leave a configuration whose key cannot be loaded.
    TRY(cloud_key_store(c.set, *new_key));
    TRY(cloud_config_write(conn, c));
    test_crash_point("sync-remove-rotated");

    // The base and last hash refer to versions of the old set, so they are emptied; the device id
    // and the enabled flag stay.
    SyncState moved = sync_state_read(conn);
    moved.base_hash.clear();
    moved.base_file.clear();
    moved.last_hash.clear();
    moved.conflicts.clear();
    TRY(sync_state_write(conn, moved));
    TRY(sync_device_write(folder, c.set, *new_key, first_device(moved)));

    // A failed first backup is only logged: the set has already changed, and the caller still
    // needs the recovery key.
    if (auto written = cloud_backup_write(conn, tmp, *new_key, true); written) {
      test_crash_point("sync-remove-first-backup");
      TRY(sync_device_write(folder, c.set, *new_key, first_device(sync_state_read(conn))));
    } else {
      logger("app_lib::sync")->warn("remover computador: primeira versão do conjunto novo falhou: {}", written.error());
    }
    (void)credential_delete("cloud-" + old_set);
    (void)audit_write(conn, "sync.remove", Json{{"id", id}, {"rotated", true}});
    return Json(*recovery);
  });
}
