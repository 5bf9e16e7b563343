#pragma once
// Pairing a second computer through a short code, joining a set with it, and removing the other
// computer from the set by moving this one to a new backup set.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// Associated data of the pairing seal, followed by the set id; differs from the key wrap's.
inline constexpr std::string_view sync_pair_label = "quorvelle-pair1";
static_assert(sync_pair_label.size() == 15);

// How long a pairing code is accepted, in seconds.
inline constexpr int64_t sync_pair_valid_secs = 600;
// The expiry is written by the other computer's clock: a code is still taken this much later, as
// far apart as the turns let the two clocks be.
inline constexpr int64_t sync_pair_clock_slack_secs = 900;

// The set ids of the pairing files in the folder, each under exactly its set's name, in order.
std::vector<std::string> pair_files_find(const std::filesystem::path& folder);
// The first of them, or none. The file is not opened.
std::optional<std::string> pair_file_find(const std::filesystem::path& folder);

// `sync_pair_code`: a ten-minute code whose pairing file seals the set's data key for a second
// computer; answers the code.
Result<Json> sync_pair_code(AppDb& db);

// `sync_join`: joins the set whose pairing file lies in `folder` (or its "Quorvelle" sub-folder)
// with the code typed; this computer's data become the set's newest version after a safety copy.
// Answers the name of the computer that wrote that version, as its device file shows it (the
// version's own name when that computer is not listed). The pairing file goes once the join is
// done; a refusal after the code opened the key (another program on the data folder, a full set,
// no version yet, a failure midway) leaves it for another try. An expired one is removed.
Result<Json> sync_join(AppDb& db, const std::string& folder, const std::string& code);

// `sync_remove`: takes the computer `id` out of the set for good and moves this one to a new set
// with a new key under the same password; answers the new recovery key.
Result<Json> sync_remove(AppDb& db, const std::string& id, const std::string& password);
