#include "business/cloud/lineage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "business/cloud/file.h"
#include "business/cloud/stamp.h"
#include "business/cloud/versions.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace {

// A chain longer than this would crowd the header; what it leaves out is old enough that both
// computers have exchanged since.
constexpr size_t chain_max = 400;

// Newest first; equal seconds by name, so that both computers pick the same one.
bool newer(const SyncVersion& a, const SyncVersion& b) {
  if (a.utc != b.utc) return a.utc > b.utc;
  return a.file > b.file;
}

bool written_here(const SyncVersion& v, const SyncPosition& here) {
  if (!here.computer.empty() && v.writer == here.computer) return true;
  return !here.device_id.empty() && v.device_id == here.device_id;
}

// This computer's data includes its base and every version it wrote, with all they include.
std::unordered_set<std::string> included_here(const SyncLineage& lineage, const SyncPosition& here) {
  const auto from_base = lineage.ancestry(here.base, here.base_chain);
  std::unordered_set<std::string> out(from_base.begin(), from_base.end());
  for (const auto& v : lineage.versions())
    if (written_here(v, here))
      for (auto& h : lineage.ancestry(v.hash)) out.insert(std::move(h));
  return out;
}

}  // namespace

namespace {

// What one file of the folder gave when its header was read: its version, or none when it is not
// one of the set under the key. Kept while the file keeps its size and modification time, so the
// status polls read only the headers of versions that are new or changed since.
struct HeaderSeen {
  uint64_t bytes = 0;
  fs::file_time_type written;
  std::optional<SyncVersion> version;
};

// By folder, set and a digest of the key (never the key itself); a few folders at most.
using FolderKey = std::tuple<std::string, std::string, std::string>;
constexpr size_t folders_kept = 4;

std::mutex headers_mutex;
std::map<FolderKey, std::map<std::string, HeaderSeen>> headers_seen;

std::optional<SyncVersion> version_of(const fs::directory_entry& entry, std::string_view set, std::string_view key,
                                      const std::string& prefix) {
  auto checked = cloud_file_check(entry.path());
  if (!checked || checked->header.set != set) return std::nullopt;
  auto meta = cloud_header_read(checked->header, key);
  if (!meta || meta->hash.empty()) return std::nullopt;
  SyncVersion v;
  v.file = entry.path().filename().string();
  v.hash = std::move(meta->hash);
  v.base = std::move(meta->base);
  v.device = std::move(meta->device);
  v.device_id = std::move(meta->device_id);
  v.chain = std::move(meta->chain);
  v.writer = std::move(meta->writer);
  v.utc = meta->utc;
  if (v.utc == 0)
    if (auto stamp = backup_stamp_in_set(prefix, entry.path()))
      v.utc = stamp_to_secs(backup_stamp_trailing(*stamp)).value_or(0);
  return v;
}

}  // namespace

std::vector<SyncVersion> sync_versions_read(const fs::path& folder, std::string_view set, std::string_view key) {
  const std::string prefix = backup_set_prefix(set);
  std::lock_guard lock(headers_mutex);
  const FolderKey where{folder.lexically_normal().string(), std::string(set), sha256_hex(key)};
  if (!headers_seen.contains(where) && headers_seen.size() >= folders_kept) headers_seen.clear();
  auto& seen = headers_seen[where];
  std::map<std::string, HeaderSeen> now;
  std::vector<SyncVersion> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!backup_name_in_set(set, it->path())) continue;
    std::error_code stat_ec;
    const uint64_t bytes = fs::file_size(it->path(), stat_ec);
    if (stat_ec) continue;
    const auto written = fs::last_write_time(it->path(), stat_ec);
    if (stat_ec) continue;
    const std::string name = it->path().filename().string();
    auto known = seen.find(name);
    HeaderSeen h;
    if (known != seen.end() && known->second.bytes == bytes && known->second.written == written)
      h = std::move(known->second);
    else
      h = HeaderSeen{bytes, written, version_of(*it, set, key, prefix)};
    if (h.version) out.push_back(*h.version);
    now.emplace(name, std::move(h));
  }
  // Only what the folder holds now is kept: a file gone is forgotten.
  seen = std::move(now);
  return out;
}

SyncLineage::SyncLineage(std::vector<SyncVersion> versions) : versions_(std::move(versions)) {
  for (size_t i = 0; i < versions_.size(); ++i) by_hash_[versions_[i].hash].push_back(i);
}

std::vector<std::string> SyncLineage::ancestry(std::string_view hash, const std::vector<std::string>& extra) const {
  std::vector<std::string> out;
  if (hash.empty()) return out;
  std::unordered_set<std::string> seen;
  std::deque<std::string> queue;
  auto visit = [&](const std::string& h) {
    if (!h.empty() && seen.insert(h).second) queue.push_back(h);
  };
  visit(std::string(hash));
  bool first = true;
  while (!queue.empty()) {
    std::string h = std::move(queue.front());
    queue.pop_front();
    if (auto found = by_hash_.find(h); found != by_hash_.end())
      for (size_t i : found->second) {
        for (const auto& c : versions_[i].chain) visit(c);
        visit(versions_[i].base);
      }
    if (first) {
      for (const auto& c : extra) visit(c);
      first = false;
    }
    out.push_back(std::move(h));
  }
  return out;
}

const SyncVersion* SyncLineage::find(std::string_view hash, const std::set<std::string>& damaged) const {
  auto found = by_hash_.find(std::string(hash));
  if (found == by_hash_.end()) return nullptr;
  const SyncVersion* best = nullptr;
  for (size_t i : found->second) {
    const SyncVersion& v = versions_[i];
    if (damaged.contains(v.file)) continue;
    if (!best || newer(v, *best)) best = &v;
  }
  return best;
}

std::vector<const SyncVersion*> sync_foreign_versions(const SyncLineage& lineage, const SyncPosition& here,
                                                      std::string_view except, const std::set<std::string>& damaged) {
  const auto mine = included_here(lineage, here);
  // For a computer, a backup written with sync off counts only when it builds on something the
  // computer holds.
  const bool someone = !here.device_id.empty() || !here.computer.empty();
  auto shares_nothing = [&](const SyncVersion& v) {
    if (!someone || !v.device_id.empty()) return false;
    for (const auto& h : lineage.ancestry(v.hash))
      if (mine.contains(h)) return false;
    return true;
  };
  std::vector<const SyncVersion*> out;
  for (const auto& v : lineage.versions()) {
    if (written_here(v, here)) continue;
    if (mine.contains(v.hash) || damaged.contains(v.file) || v.hash == except) continue;
    if (shares_nothing(v)) continue;
    out.push_back(&v);
  }
  // A version another one of the list includes is no head.
  std::unordered_set<std::string> included;
  for (const SyncVersion* v : out) {
    auto a = lineage.ancestry(v->hash);
    for (size_t i = 1; i < a.size(); ++i) included.insert(a[i]);
  }
  std::stable_sort(out.begin(), out.end(), [&](const SyncVersion* a, const SyncVersion* b) {
    const bool ha = !included.contains(a->hash), hb = !included.contains(b->hash);
    if (ha != hb) return ha;
    return newer(*a, *b);
  });
  return out;
}

namespace {

// The versions that one of `hashes` builds on: those of them not in it are the newest.
std::unordered_set<std::string> included_by(const SyncLineage& lineage, const std::vector<std::string>& hashes) {
  std::unordered_set<std::string> older;
  for (const auto& h : hashes) {
    const auto a = lineage.ancestry(h);
    older.insert(a.begin() + 1, a.end());
  }
  return older;
}

}  // namespace

SyncPlan sync_plan(const SyncLineage& lineage, const SyncPosition& here, const std::set<std::string>& damaged) {
  SyncPlan plan;
  const auto foreign = sync_foreign_versions(lineage, here, {}, damaged);
  const bool changed = here.local != here.last;
  if (foreign.empty()) {
    // A folder that lost what this computer last shared gets it again.
    const bool shared = lineage.find(here.base, damaged) || lineage.find(here.local, damaged);
    plan.choice = changed || !shared ? SyncChoice::push : SyncChoice::nothing;
    return plan;
  }
  const SyncVersion* tip = foreign.front();
  plan.tip = tip;
  if (tip->hash == here.local) return plan;  // nothing: both hold the same data
  if (here.base.empty()) {
    // Never exchanged: the other version is taken whole, as a first pairing does.
    plan.choice = here.last.empty() || !changed ? SyncChoice::pull : SyncChoice::merge;
    return plan;
  }
  const auto from_tip = lineage.ancestry(tip->hash);
  if (std::find(from_tip.begin(), from_tip.end(), here.base) != from_tip.end()) {
    plan.choice = changed ? SyncChoice::merge : SyncChoice::pull;
    plan.ancestor = here.base;
    return plan;
  }
  // Written without this computer's base: both sides hold changes the other lacks.
  plan.choice = SyncChoice::merge;
  const auto mine = included_here(lineage, here);
  std::vector<std::string> common;
  for (const auto& h : from_tip)
    if (mine.contains(h)) common.push_back(h);
  // A chain names the writer's own versions before the rest, so the first one both include may be
  // older than another they both include (a merge of it): a deletion made since would come back.
  // The newest is one that no other they both include builds on; else the nearest whose file opens.
  const auto older = included_by(lineage, common);
  for (const auto& h : common)
    if (!older.contains(h)) plan.heads.push_back(h);
  for (bool newest : {true, false})
    for (const auto& h : common) {
      if (!plan.ancestor.empty() && lineage.find(plan.ancestor, damaged)) return plan;
      if (newest && older.contains(h)) continue;
      if (plan.ancestor.empty() || lineage.find(h, damaged)) plan.ancestor = h;
    }
  return plan;
}

std::string sync_newest_common(const SyncLineage& lineage, std::string_view a, std::string_view b,
                               const std::set<std::string>& damaged) {
  const auto of_b = lineage.ancestry(b);
  const std::unordered_set<std::string> in_b(of_b.begin(), of_b.end());
  std::vector<std::string> common;
  for (const auto& h : lineage.ancestry(a))
    if (h != a && h != b && in_b.contains(h)) common.push_back(h);
  const auto older = included_by(lineage, common);
  for (const auto& h : common)
    if (!older.contains(h) && lineage.find(h, damaged)) return h;
  return {};
}

bool sync_merge_there_yields(const SyncLineage& lineage, const SyncPosition& here, const SyncVersion& tip) {
  if ((here.device_id.empty() && here.computer.empty()) || written_here(tip, here)) return false;
  const auto from_tip = lineage.ancestry(tip.hash);
  const std::unordered_set<std::string> seen(from_tip.begin(), from_tip.end());
  const SyncVersion* unseen = nullptr;
  for (const auto& v : lineage.versions())
    if (written_here(v, here) && !seen.contains(v.hash) && (!unseen || newer(v, *unseen))) unseen = &v;
  return unseen && unseen->hash < tip.hash;
}

std::vector<std::string> sync_chain_for(const SyncLineage& lineage, const SyncPosition& here) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& h) {
    if (!h.empty() && out.size() < chain_max && seen.insert(h).second) out.push_back(h);
  };
  std::vector<const SyncVersion*> own;
  for (const auto& v : lineage.versions())
    if (written_here(v, here)) own.push_back(&v);
  std::sort(own.begin(), own.end(), [](const SyncVersion* a, const SyncVersion* b) { return newer(*a, *b); });
  const auto from_base = lineage.ancestry(here.base, here.base_chain);
  if (!from_base.empty()) add(from_base.front());
  // What this computer wrote before is in its data, even a version its record never took in.
  for (const SyncVersion* v : own) add(v->hash);
  for (const auto& h : from_base) add(h);
  for (const SyncVersion* v : own)
    for (const auto& h : lineage.ancestry(v->hash)) add(h);
  return out;
}

namespace {

bool is_computer_id(std::string_view t) {
  return t.size() == 12 && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The id in `path`, or empty when the file is missing, a link or holds anything else.
std::string computer_id_read(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return {};
  std::string t(buf, static_cast<size_t>(n));
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return is_computer_id(t) ? t : std::string();
}

}  // namespace

std::string computer_id(sqlite3* conn) {
  const char* name = conn ? sqlite3_db_filename(conn, "main") : nullptr;
  if (!name || !*name) return {};
  const fs::path path = fs::path(name).parent_path() / "computador.id";
  if (auto id = computer_id_read(path); !id.empty()) return id;
  auto raw = random_bytes(6);
  if (!raw) return {};
  const std::string made = hex_lower(*raw);
  // Put in place whole and only where nothing is, so two programs starting at once keep one id;
  // a file that holds no id (cut short, or written by hand) is replaced.
  auto tag = random_bytes(6);
  if (!tag) return {};
  const fs::path part = path.string() + "." + hex_lower(*tag) + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  int err = fd_write_all(fd, made + "\n");
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    err = file_rename_no_replace(part, path);
    if (err == EEXIST) {
      if (auto id = computer_id_read(path); !id.empty()) {
        ::unlink(part.c_str());
        return id;
      }
      err = ::rename(part.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
  }
  if (err != 0) {
    ::unlink(part.c_str());
    return {};
  }
  (void)path_flush(path.parent_path(), true);
  return computer_id_read(path);
}
