#pragma once
// The three-way merge of the two computers' databases: the base both started from, this
// computer's data and the other computer's newest version, all plain database files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "business/sync/state.h"
#include "common/result.h"

struct MergeOutcome {
  std::vector<std::string> skipped;  // "table: message" for each new local row that was refused
  std::vector<Conflict> conflicts;
  uint64_t inserted = 0;
  uint64_t updated = 0;
  uint64_t deleted = 0;
  uint64_t remapped = 0;
  uint64_t restored = 0;
};

// Writes into `result` (replaced when present) the other computer's data with this computer's
// changes since `base` merged in; reads the three inputs only.
Result<MergeOutcome> sync_merge(const std::filesystem::path& base, const std::filesystem::path& local,
                                const std::filesystem::path& remote, const std::filesystem::path& result);
