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

bool may_hold_turn(const Device& d, int64_t now) { return d.open && !d.released && fresh(d, now); }

// The one computer that holds the turn. Right after a pairing, and whenever both programs run,
// both may claim it; the turn is then the one whose version is the newest in the folder (it wrote
// last, so the other should take that in before working), and otherwise the one heard from last.
// Both computers read the same files, so both name the same one.
std::optional<std::string> turn_holder(const std::vector<Device>& active, int64_t now, std::string_view newest_by) {
  const Device* holder = nullptr;
  for (const auto& d : active) {
    if (!may_hold_turn(d, now)) continue;
    if (!newest_by.empty() && d.id == newest_by) return d.id;
    if (!holder || d.heartbeat > holder->heartbeat) holder = &d;
  }
  if (!holder) return std::nullopt;
  return holder->id;
}

OJson device_view(const Device& d, const std::string& me, int64_t now, const std::optional<std::string>& holder) {
  OJson v = OJson::object();
  v["id"] = d.id;
  v["name"] = d.name;
  v["pairedAt"] = d.paired_at;
  v["isMe"] = d.id == me;
  v["hasTurn"] = holder == d.id;
  v["open"] = d.open && fresh(d, now);
  v["heartbeat"] = d.heartbeat;
  v["released"] = d.released;
  return v;
}

// The last merge's other computer under the name the computers list shows. The record holds the
// name that computer's version carried (its system name when it wrote), so a computer renamed
// since is found through a version whose Meta has that name and its device id.
std::string merged_from_shown(const SyncState& s, const std::vector<Device>& active, const cloud::Config& c,
                              const std::optional<std::string>& key, bool folder_here) {
  if (s.merged_from.empty()) return s.merged_from;
  for (const auto& d : active)
    if (d.id != s.device_id && d.name == s.merged_from) return s.merged_from;
  if (!key || !folder_here) return s.merged_from;
  for (const auto& v : cloud_versions_scan(c.folder, c.set, key)) {
    if (!v.own_set || !v.meta || v.meta->device != s.merged_from || v.meta->device_id == s.device_id) continue;
    for (const auto& d : active)
      if (d.id == v.meta->device_id && !d.name.empty()) return d.name;
  }
  return s.merged_from;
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
    const std::optional<LatestVersion> latest =
        folder_here && key ? cloud_latest_version(c.folder, c.set, *key) : std::nullopt;
    const auto holder = turn_holder(active, now, latest ? std::string_view(latest->device_id) : std::string_view());

    OJson other_open = nullptr, arriving = nullptr;
    bool newer = false;
    if (s.enabled) {
      for (const auto& d : active)
        if (d.id != s.device_id && holder == d.id) {
          other_open = d.name;
          break;
        }
      if (folder_here)
        if (auto a = sync_arriving_device(active, s.device_id, c.folder, key.value_or(""))) arriving = a->name;
      if (latest) newer = latest->hash != s.base_hash && latest->device_id != s.device_id;
    }

    OJson out = OJson::object();
    out["available"] = !c.set.empty() && !c.wrap_pw.empty() && key.has_value();
    out["enabled"] = s.enabled;
    out["folder"] = c.folder;
    out["me"] = s.device_id;
    out["meName"] = s.device_name.empty() ? device_name() : s.device_name;
    out["openSince"] = s.open_since;
    OJson devices = OJson::array();
    for (const auto& d : active) devices.push_back(device_view(d, s.device_id, now, holder));
    out["devices"] = std::move(devices);
    out["max"] = 2;
    out["otherOpen"] = other_open;
    out["lastAt"] = s.last_at;
    out["lastAction"] = s.last_action;
    out["lastError"] = s.last_error;
    out["mergedAt"] = s.merged_at;
    out["mergedFrom"] = merged_from_shown(s, active, c, key, folder_here);
    out["mergedAuto"] = s.merged_auto;
    out["conflicts"] = conflict_views(s);
    out["behind"] = newer || !arriving.is_null();
    out["arriving"] = arriving;
    return out;
  });
}
