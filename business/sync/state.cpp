/*
 * Keeps one computer's sync record as a single JSON value in the settings table and turns it to
 * and from a SyncState. Reading goes from the settings row through the strict parser, guided by
 * the JsonShape tables; writing goes through JSON built by hand. The mark functions read the whole
 * record, change a few fields and store it whole again, so fields they don't touch carry over.
 * They hold no lock or transaction of their own between the read and the write.
 */
#include "business/sync/state.h"

#include "business/cloud/stamp.h"
#include "common/json_strict.h"
#include "common/sql.h"
#include "lib/settings.h"

template <>
struct JsonShape<Conflict> {
  // The three tables go by position: entry 3 is "local" in keys, &Conflict::local in members and
  // false in required. A new field needs the same place in each, and a line in sync_state_json.
  static constexpr std::array<std::string_view, 7> keys = {"table",  "key",    "cols", "local",
                                                           "remote", "chosen", "clash"};
  static constexpr auto members = std::make_tuple(&Conflict::table, &Conflict::key, &Conflict::cols, &Conflict::local,
                                                  &Conflict::remote, &Conflict::chosen, &Conflict::clash);
  static constexpr std::array<bool, 7> required = {true, true, true, false, false, true, false};
};

template <>
struct JsonShape<SyncState> {
  // Keys and members pair up by position here too. sync_state_json spells the same names out
  // again, so a key renamed in one place only would no longer read back.
  static constexpr std::array<std::string_view, 16> keys = {
      "enabled",   "deviceId",   "deviceName", "pairedAt",   "baseHash",  "baseFile",  "lastHash", "lastAt",
      "lastAction", "lastError", "mergedAt",   "mergedFrom", "mergedAuto", "conflicts", "openSince", "baseChain"};
  static constexpr auto members =
      std::make_tuple(&SyncState::enabled, &SyncState::device_id, &SyncState::device_name, &SyncState::paired_at,
                      &SyncState::base_hash, &SyncState::base_file, &SyncState::last_hash, &SyncState::last_at,
                      &SyncState::last_action, &SyncState::last_error, &SyncState::merged_at, &SyncState::merged_from,
                      &SyncState::merged_auto, &SyncState::conflicts, &SyncState::open_since, &SyncState::base_chain);
};

namespace {

// Keeps an absent side (null) apart from a row without values, which gives an empty array.
Json side_json(const std::optional<std::vector<Json>>& side) {
  if (!side) return nullptr;
  Json a = Json::array();
  for (const auto& v : *side) a.push_back(v);
  return a;
}

}  // namespace

Result<SyncState> sync_state_parse(std::string_view text) { return json_record_parse<SyncState>(text); }

Json sync_state_json(const SyncState& s) {
  Json conflicts = Json::array();
  for (const auto& c : s.conflicts)
    conflicts.push_back(Json{{"table", c.table},
                             {"key", c.key},
                             {"cols", c.cols},
                             {"local", side_json(c.local)},
                             {"remote", side_json(c.remote)},
                             {"chosen", c.chosen},
                             {"clash", c.clash}});
  Json j{{"enabled", s.enabled},        {"deviceId", s.device_id}, {"deviceName", s.device_name},
         {"pairedAt", s.paired_at},     {"baseHash", s.base_hash}, {"baseFile", s.base_file},
         {"lastHash", s.last_hash},     {"lastAt", s.last_at},     {"lastAction", s.last_action},
         {"lastError", s.last_error},   {"mergedAt", s.merged_at}, {"mergedFrom", s.merged_from},
         {"mergedAuto", s.merged_auto}, {"conflicts", conflicts},  {"openSince", s.open_since}};
  // Written only when the chain has entries, so a stored record has 15 or 16 keys.
  if (!s.base_chain.empty()) j["baseChain"] = s.base_chain;
  return j;
}

SyncState sync_state_read(sqlite3* conn) {
  Stmt q(conn, "SELECT value FROM settings WHERE key = 'sync.state'");
  if (!q.ok() || !q.step() || q.is_null(0)) return SyncState{};
  auto s = sync_state_parse(q.text(0));
  return s ? std::move(*s) : SyncState{};
}

Result<void> sync_state_write(sqlite3* conn, const SyncState& s) {
  return setting_put(conn, "sync.state", sync_state_json(s));
}

void sync_state_mark_push(sqlite3* conn, const std::string& hash, const std::string& file,
                          const std::vector<std::string>& chain) {
  SyncState s = sync_state_read(conn);
  s.base_hash = hash;
  s.base_chain = chain;
  s.last_hash = hash;
  s.base_file = file;
  s.last_at = local_now_stamp();
  s.last_action = "push";
  s.last_error.clear();
  (void)sync_state_write(conn, s);
}

namespace {

// Shared by the two marks for sync being off; they differ only in what goes into last_hash.
void mark_base(sqlite3* conn, const std::string& hash, const std::string& file, const std::vector<std::string>& chain,
               const std::string& last) {
  SyncState s = sync_state_read(conn);
  // With sync on, the stored base stays as it is and nothing is written.
  if (s.enabled) return;
  s.base_hash = hash;
  s.base_file = file;
  s.base_chain = chain;
  s.last_hash = last;
  (void)sync_state_write(conn, s);
}

}  // namespace

void sync_state_mark_plain(sqlite3* conn, const std::string& hash, const std::string& file,
                           const std::vector<std::string>& chain) {
  mark_base(conn, hash, file, chain, hash);
}

void sync_state_mark_restored(sqlite3* conn, const std::string& hash, const std::string& file,
                              const std::vector<std::string>& chain) {
  // For a hash "h1" this leaves base_hash "h1" and last_hash empty, where sync_state_mark_plain
  // sets both to "h1".
  mark_base(conn, hash, file, chain, "");
}
