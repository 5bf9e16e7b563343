#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "business/cloud/versions.h"
#include "business/sync.h"
#include "business/sync/devices.h"
#include "business/sync/resolve.h"
#include "extras.h"
#include "lib/ai_settings.h"

namespace fs = std::filesystem;

namespace {

// A computer holds the turn only while its heartbeat is younger than this.
constexpr int64_t heartbeat_fresh_secs = 900;

bool fresh(const Device& d, int64_t now) { return now - d.heartbeat < heartbeat_fresh_secs; }

OJson device_view(const Device& d, const std::string& me, int64_t now) {
  OJson v = OJson::object();
  v["id"] = d.id;
  v["name"] = d.name;
  v["pairedAt"] = d.paired_at;
  v["isMe"] = d.id == me;
  v["hasTurn"] = d.open && !d.released && fresh(d, now);
  v["open"] = d.open && fresh(d, now);
  v["heartbeat"] = d.heartbeat;
  return v;
}

OJson conflict_views(const SyncState& s) {
  OJson out = OJson::array();
  for (size_t i = 0; i < s.conflicts.size(); ++i) {
    out.push_back(conflict_view_json(conflict_view_make(i, s.conflicts[i])));
  }
  return out;
}

}  // namespace

Result<OJson> sync_status(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OJson> {
    const SyncState s = sync_state_read(conn);
    const cloud::Config c = cloud_config_read(conn);
    std::optional<std::string> key;
    if (auto loaded = cloud_key_load(c.set); loaded && *loaded) key = std::move(**loaded);
    const int64_t now = static_cast<int64_t>(unix_now_secs());
    std::error_code ec;
    const bool folder_here = !c.folder.empty() && fs::is_directory(c.folder, ec);
    const std::vector<Device> active =
        folder_here && key ? sync_active_devices(sync_devices_list(c.folder, c.set, *key)) : std::vector<Device>{};

    OJson other_open = nullptr, arriving = nullptr;
    bool newer = false;
    if (s.enabled) {
      for (const auto& d : active)
        if (d.id != s.device_id && d.open && !d.released && fresh(d, now)) {
          other_open = d.name;
          break;
        }
      if (folder_here)
        if (auto a = sync_arriving_device(active, s.device_id, c.folder, key.value_or(""))) arriving = a->name;
      if (key && folder_here)
        if (auto v = cloud_latest_version(c.folder, c.set, *key))
          newer = v->hash != s.base_hash && v->device_id != s.device_id;
    }

    OJson out = OJson::object();
    out["available"] = !c.set.empty() && !c.wrap_pw.empty() && key.has_value();
    out["enabled"] = s.enabled;
    out["folder"] = c.folder;
    out["me"] = s.device_id;
    out["meName"] = s.device_name.empty() ? device_name() : s.device_name;
    out["openSince"] = s.open_since;
    OJson devices = OJson::array();
    for (const auto& d : active) devices.push_back(device_view(d, s.device_id, now));
    out["devices"] = std::move(devices);
    out["max"] = 2;
    out["otherOpen"] = other_open;
    out["lastAt"] = s.last_at;
    out["lastAction"] = s.last_action;
    out["lastError"] = s.last_error;
    out["mergedAt"] = s.merged_at;
    out["mergedFrom"] = s.merged_from;
    out["mergedAuto"] = s.merged_auto;
    out["conflicts"] = conflict_views(s);
    out["behind"] = newer || !arriving.is_null();
    out["arriving"] = arriving;
    return out;
  });
}
