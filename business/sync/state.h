#pragma once
// This computer's record of the two-computer sync, in the setting "sync.state", and the row
// conflicts its merges leave for review. The record belongs to this computer alone.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

struct Conflict {
  std::string table;
  std::string key;
  std::vector<std::string> cols;
  std::optional<std::vector<Json>> local;   // none: no such row on this computer
  std::optional<std::vector<Json>> remote;  // none: no such row on the other one
  std::string chosen;                       // "local" or "remote"
  std::vector<std::string> clash;

  bool operator==(const Conflict&) const = default;
};

struct SyncState {
  bool enabled = false;
  std::string device_id;
  std::string device_name;
  std::string paired_at;
  std::string base_hash;
  std::string base_file;
  std::string last_hash;
  std::string last_at;
  std::string last_action;
  std::string last_error;
  std::string merged_at;
  std::string merged_from;
  uint64_t merged_auto = 0;
  std::vector<Conflict> conflicts;
  std::string open_since;
  // What the base version includes, nearest first: its lineage still reads when its file is gone.
  std::vector<std::string> base_chain;

  bool operator==(const SyncState&) const = default;
};

// The record from its stored text; any wrong field, or one bad conflict, fails the whole of it.
Result<SyncState> sync_state_parse(std::string_view text);

// The stored value: every field, empty texts as "" and an absent side as null.
Json sync_state_json(const SyncState& s);

// The stored record; no row, a database error or a value that does not read give the default
// state, silently. Never fails.
SyncState sync_state_read(sqlite3* conn);

// Stores the whole record; the database's message on failure.
Result<void> sync_state_write(sqlite3* conn, const SyncState& s);

// Records a version this computer wrote as its base: `baseHash` and `lastHash` the hash,
// `baseFile` the file, `baseChain` the version's chain, `lastAt` now, `lastAction` "push",
// `lastError` emptied. A failed write of the record is ignored.
void sync_state_mark_push(sqlite3* conn, const std::string& hash, const std::string& file,
                          const std::vector<std::string>& chain);

// Records a backup written with sync off as the version this computer's data last matched
// (`baseHash`, `baseFile`, `baseChain` and `lastHash`), so that turning sync on again starts
// from it. Nothing else changes; a failed write is ignored.
void sync_state_mark_plain(sqlite3* conn, const std::string& hash, const std::string& file,
                           const std::vector<std::string>& chain);

// Records the version a restore brought in as the one this computer's data came from, with sync
// off: `baseHash`, `baseFile`, `baseChain` from the version, `lastHash` empty (the restore itself
// is a change to share).
void sync_state_mark_restored(sqlite3* conn, const std::string& hash, const std::string& file,
                              const std::vector<std::string>& chain);
