#pragma once
// The sync pass between this computer and the shared folder, the readiness check of the cloud
// backup it rides on, taking in the other computer's version, and the commands that run a pass
// and switch sync on, off and rename this computer.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business/cloud/config.h"
#include "business/cloud/lineage.h"
#include "business/cloud/temp.h"
#include "business/cloud/versions.h"
#include "business/sync/merge.h"
#include "business/sync/state.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"

// Why a pass runs; the codes are shared with the cloud timer (its own mode plus one).
enum class SyncPassMode : uint8_t { startup = 0, timer = 1, closing = 2, handoff = 3, manual = 4 };

struct SyncPassResult {
  std::string action;  // off, removed, arriving, nothing, waiting, push, pull, merge
  uint64_t conflicts = 0;
  uint64_t merged_auto = 0;
  std::string from;
  std::vector<std::string> damaged;         // versions of the folder that did not open, left out
  std::vector<std::string> skipped;         // merge: the local rows the result refused
  std::vector<MergeRenumbered> renumbered;  // merge: the local rows that took another number
};

// The answer's JSON; `damaged`, `skipped` and `renumbered` are written only when not empty.
OJson sync_pass_result_json(const SyncPassResult& r);

struct CloudReady {
  cloud::Config config;
  std::string key;
};

// The cloud backup has a set, its key is here and its folder is reachable. Writes nothing.
Result<CloudReady> cloud_ready_check(sqlite3* conn);

// Registers this computer in the set: a new device id, a fresh state (with `base_chain` as what
// the base includes) and its first device file.
// Refuses a set that already has two active computers. The caller holds the database lock.
Result<SyncState> sync_device_register(sqlite3* conn, const std::filesystem::path& folder, std::string_view set,
                                       std::string_view key, const std::string& base_hash, const std::string& base_file,
                                       const std::string& last_hash, const std::vector<std::string>& base_chain = {});

// The file a pull installs: the other computer's image with this computer's local settings and
// notes index taken from the local snapshot, and the origins of the records `maker` (the writer of
// the image) made that this computer lacked. Its owner deletes it when dropped.
Result<TempDb> sync_pull_prepare(const std::filesystem::path& tmp, std::string_view remote, std::string_view local,
                                 std::string_view maker = {});

// Replaces the live data with the prepared file, keeping this computer's local settings, its cloud
// record (`lastHash` emptied) and `state`: all are written into the prepared file first so the swap
// brings them in the same commit, and written again after the migrations. Local settings that
// cannot be read fail it before anything changes.
Result<void> sync_install(sqlite3* conn, AppDb& db, const std::filesystem::path& prepared, const SyncState& state);

// Writes the three images, merges them into `result`, and installs the result with the merge
// recorded in the state: `tip` as the base, `chain` (what both sides include) as its chain and
// `from` as the computer merged with; `there_yields` as for `sync_merge`.
Result<MergeOutcome> sync_merge_install(const std::filesystem::path& base, const std::filesystem::path& remote,
                                        const std::filesystem::path& local, const std::filesystem::path& result,
                                        std::string_view base_image, std::string_view remote_image,
                                        std::string_view local_image, const SyncState& state, const SyncVersion& tip,
                                        std::string_view from, std::vector<std::string> chain, bool there_yields,
                                        sqlite3* conn, AppDb& db);

// The decision and the work of one pass, on a connection whose lock the caller holds.
Result<SyncPassResult> sync_engine(sqlite3* conn, SyncState& state, const cloud::Config& config,
                                   const std::filesystem::path& folder, AppDb& db, SyncPassMode mode);

// One whole pass under the database lock, its failure kept in `lastError`.
Result<SyncPassResult> sync_run(AppDb& db, SyncPassMode mode);

// A pass off the page: failures logged, `sync-changed` sent for a pull, a merge or a removal.
// Does nothing in a process whose background passes are off.
void sync_background_run(const App& app, SyncPassMode mode);

// The harness doors make no pass of their own: only their commands' passes run.
void sync_background_passes_allow(bool allowed);

// Starts the detached thread of the start-up pass.
void sync_thread_start(App app);

// Commands.
Result<OJson> sync_now(AppDb& db);
Result<OJson> sync_handoff(AppDb& db);
Result<OJson> sync_enable(AppDb& db);
Result<void> sync_disable(AppDb& db);
// This computer out of the set: its device file deleted and sync off, with the version its data
// last matched kept for the next time sync is turned on.
Result<void> sync_leave(sqlite3* conn);
Result<void> sync_rename(AppDb& db, const std::string& name);
