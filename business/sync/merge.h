#pragma once
// The three-way merge of two computers' databases: a base both started from, this computer's
// (local) and the other's (remote), all plain SQLite files, into a result file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "business/sync/row_merge.h"
#include "common/result.h"

// Makes `result` a copy of `remote` and writes this computer's changes into it table by table,
// in one transaction: local rows that are not the record the other computer holds under their id
// (new ones, or made again under a freed id) move above every id, with every reference to them;
// this computer's local settings and notes index replace the other's; parents that went missing
// come back from the local rows; and the file must pass the integrity check. The three inputs are
// only read; whatever was at `result` is replaced, and a failed merge leaves the file for the
// caller.
//
// With `there_yields` the roles turn: `result` starts as a copy of `here` and the other computer's
// rows are the ones that move and take free numbers, while the conflicts still name this
// computer's side `local`.
//
// Two rows are one record only where the merge can prove it: the same id that both sides took
// from the base (a row made again under a freed id, at another moment, is another record), or the
// same origin recorded in the files' sync_origins, which every merge fills for the new rows it
// takes in (`sides` names whose they are: this computer's device id and the other's) and which
// follows the ids those rows hold. A row each side made is a new record, whatever its moment and
// values.
struct MergeSides {
  std::string here, there;
};
Result<MergeOutcome> sync_merge(const std::filesystem::path& base, const std::filesystem::path& here,
                                const std::filesystem::path& there, const std::filesystem::path& result,
                                bool there_yields = false, const MergeSides& sides = {});

// A pull takes the other computer's file whole, where the records that computer made carry no
// origin: in the pulled file (`main`), beside this computer's snapshot (attached as `l`), each row
// of a table that keeps origins that the snapshot lacks and no merge recorded is recorded as
// `maker`'s, so that a later merge on a base older than the pull knows it for that record.
Result<void> sync_origins_taken(sqlite3* conn, std::string_view maker);

// "PRAGMA user_version" of a plain database file; the database's text on failure.
Result<int64_t> db_file_user_version(const std::filesystem::path& path);
