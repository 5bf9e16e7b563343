#pragma once
// What each version of a sync set builds on, and the decision of a pass drawn from it. Versions
// reach a computer late and in any order, under clocks that differ or move back, so nothing here
// reads file names or local time for the order: a version's `chain` (the versions it includes,
// nearest first) and, in files of older builds, its `base` say what came before what; UTC seconds
// only break ties between versions that do not build on each other.
#include <cstdint>
#include <filesystem>
#include <sqlite3.h>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A version of the set whose Meta opens under the data key.
struct SyncVersion {
  std::string file;
  std::string hash;
  std::string base;
  std::string device;
  std::string device_id;
  int64_t utc = 0;  // the Meta's, or the name's stamp read as seconds in files of older builds
  std::vector<std::string> chain;
  std::string writer;  // the writing computer's id; empty in files of older builds
};

// This computer's id, kept in the file "computador.id" of the data folder that holds the database
// of `conn` and made there on first use: what says which versions this computer wrote, with sync
// on or off and whatever the computer is called. Empty for a database outside a folder of its own
// or when the file can be neither read nor made.
std::string computer_id(sqlite3* conn);

// Every version of the set in the folder whose Meta opens under the key, in listing order; the
// headers alone are read. A folder that cannot be listed gives none.
std::vector<SyncVersion> sync_versions_read(const std::filesystem::path& folder, std::string_view set,
                                            std::string_view key);

// The versions the folder knows, with what each builds on.
class SyncLineage {
 public:
  explicit SyncLineage(std::vector<SyncVersion> versions);

  const std::vector<SyncVersion>& versions() const { return versions_; }

  // Every digest the data of `hash` includes, itself first, then nearest first: its own chain and
  // base, and theirs through the listed versions (older files name only their base). `extra` is a
  // chain known from elsewhere (this computer's record), for a version whose file is gone.
  std::vector<std::string> ancestry(std::string_view hash, const std::vector<std::string>& extra = {}) const;

  // The listed version holding `hash` that opens best (a file not in `damaged`), or null.
  const SyncVersion* find(std::string_view hash, const std::set<std::string>& damaged = {}) const;

 private:
  std::vector<SyncVersion> versions_;
  std::unordered_map<std::string, std::vector<size_t>> by_hash_;
};

enum class SyncChoice { nothing, push, pull, merge };

struct SyncPlan {
  SyncChoice choice = SyncChoice::nothing;
  // pull, merge: the version to take in. nothing: a version holding exactly the local data, to
  // adopt as the base; null when there is none.
  const SyncVersion* tip = nullptr;
  // merge: the digest both sides build on; empty when the folder knows none.
  std::string ancestor;
  // merge of a version written without this computer's base: every newest version both include
  // (two merges made at once leave more than one).
  std::vector<std::string> heads;
};

struct SyncPosition {
  std::string device_id;                // this pairing of the computer: its versions are in its data
  std::string base;                     // the version its data last matched
  std::vector<std::string> base_chain;  // what that version builds on, as recorded here
  std::string last;                     // the local digest right after that exchange
  std::string local;                    // the local digest now
  std::string computer;                 // this computer's id: every version it wrote, paired or not
};

// The pass's decision. Versions written by this computer, those its base includes and the files in
// `damaged` are never taken in, nor a backup written with sync off that shares no version with this
// computer's data: nothing can be merged on, so it stays in the folder for consultation. Of the others, the newest that no other one includes is the tip:
// none, and the data changed since the last exchange or the folder holds neither the base nor the
// local data: push, else nothing. The tip holds the local
// data: nothing (adopt it). A computer that never exchanged takes the tip whole. A tip built on this
// computer's base: pull when nothing changed here, else merge on that base. Any other tip was
// written without this computer's last version and is merged on the newest version both include.
SyncPlan sync_plan(const SyncLineage& lineage, const SyncPosition& here, const std::set<std::string>& damaged = {});

// The newest version that both `a` and `b` include, other than themselves, whose file opens: one
// no other such version builds on. Empty when there is none.
std::string sync_newest_common(const SyncLineage& lineage, std::string_view a, std::string_view b,
                               const std::set<std::string>& damaged = {});

// A merge that the other computer may be making at the same moment with the sides turned: this
// computer wrote a version the tip does not include. Then the two must agree on whose new rows
// yield (move to free ids and numbers), or each would keep its own and the two results would
// mirror each other: the side whose unseen version has the smaller digest keeps its rows. True
// when that is this computer, so the other's rows yield; false when this computer's rows yield, as
// in every merge the other cannot be making.
bool sync_merge_there_yields(const SyncLineage& lineage, const SyncPosition& here, const SyncVersion& tip);

// The chain of a version about to be written here on top of `here.base` (with the chain recorded
// for it): the base and what it includes, and every version this computer wrote before, which its
// data includes too; bounded, nearest first.
std::vector<std::string> sync_chain_for(const SyncLineage& lineage, const SyncPosition& here);

// The foreign versions of `sync_plan`: not this computer's, not included in its base, not damaged,
// not holding `except`. Heads first (none of the others includes them), newest first.
std::vector<const SyncVersion*> sync_foreign_versions(const SyncLineage& lineage, const SyncPosition& here,
                                                      std::string_view except, const std::set<std::string>& damaged);
