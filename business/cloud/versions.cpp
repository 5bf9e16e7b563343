/*
 * Finds, orders and thins the backup files of a folder, going by their names and, where a key
 * opens it, by the Meta inside them. A version's name is the set prefix, an optional writer's tag,
 * a stamp and the ending; the helpers at the top take it apart for the scan and the thinning.
 * cloud_versions reads the record under the database lock, then loads the key and scans without
 * it. cloud_latest_version follows which version builds on which instead. Only
 * cloud_versions_prune deletes.
 */
#include "business/cloud/versions.h"

#include <algorithm>

#include "business/cloud/config.h"
#include "business/cloud/keys.h"
#include "business/cloud/lineage.h"
#include "business/cloud/stamp.h"
#include "common/files.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view backup_ext = ".qbak";

// The file name's bytes, as the system gives them.
std::string name_of(const fs::path& p) { return p.filename().string(); }

// The 15-character stamp and the 5 of ".qbak": "quorvelle-ab-20260301-090500.qbak" gives
// "20260301-090500.qbak". A shorter name is its own key. The result is a view, so the name must
// outlive it.
std::string_view order_key(std::string_view name) { return name.size() > 20 ? name.substr(name.size() - 20) : name; }

}  // namespace

std::string backup_set_prefix(std::string_view set) { return "quorvelle-" + std::string(set) + "-"; }

bool backup_name_in_set(std::string_view set, const fs::path& path) {
  const std::string name = name_of(path);
  if (name.empty() || !utf8_valid(name)) return false;
  return name.starts_with(backup_set_prefix(set)) && name.size() >= backup_ext.size() && name.ends_with(backup_ext);
}

std::vector<fs::path> backup_set_files(const fs::path& folder, std::string_view set) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An error while listing ends the loop, and the entries found so far are still returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (backup_name_in_set(set, it->path())) out.push_back(it->path());
  return out;
}

std::optional<std::string> backup_stamp_in_set(std::string_view prefix, const fs::path& entry) {
  const std::string name = name_of(entry);
  if (!utf8_valid(name) || !name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(prefix.size());
  // Tested on what follows the prefix, so the prefix and the ending can never share characters.
  if (rest.size() < backup_ext.size() || !rest.ends_with(backup_ext)) return std::nullopt;
  return std::string(rest.substr(0, rest.size() - backup_ext.size()));
}

OJson backup_version_json(const BackupVersion& v) {
  OJson j = OJson::object();
  j["file"] = v.file;
  j["bytes"] = v.bytes;
  j["ownSet"] = v.own_set;
  j["meta"] = v.meta ? OJson::parse(meta_json(*v.meta)) : OJson(nullptr);
  return j;
}

void backup_versions_order(std::vector<BackupVersion>& versions) {
  std::stable_sort(versions.begin(), versions.end(), [](const BackupVersion& a, const BackupVersion& b) {
    return order_key(a.file) > order_key(b.file);
  });
}

void backup_paths_order(std::vector<fs::path>& paths) {
  // By folder, then by the stamp at the name's end (a name may carry its writer's tag before it),
  // then by the whole name.
  std::stable_sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
    // The folder comes first, so paths from several folders stay grouped and stamps are compared
    // only within one folder.
    if (int c = a.parent_path().native().compare(b.parent_path().native()); c != 0) return c < 0;
    const std::string na = name_of(a), nb = name_of(b);
    if (int c = order_key(na).compare(order_key(nb)); c != 0) return c < 0;
    return na < nb;
  });
}

std::string backup_stamp_trailing(std::string_view between) {
  constexpr size_t n = 15;
  // "a1-20260301-090500" has 18 characters with a "-" just before the last 15, so the stamp alone
  // is returned. A bare stamp is not longer than 15 and goes back whole, as does a text without
  // that "-".
  if (between.size() > n && between[between.size() - n - 1] == '-')
    return std::string(between.substr(between.size() - n));
  return std::string(between);
}

std::vector<BackupVersion> cloud_versions_scan(const fs::path& folder, std::string_view set,
                                               const std::optional<std::string>& key) {
  // Names kept with their raw bytes for the order, which the lossy form could change.
  std::vector<std::pair<std::string, BackupVersion>> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = name_of(it->path());
    // Only the common start is asked for, not the set: files of other sets are listed too, with
    // own_set false.
    if (!name.starts_with("quorvelle-")) continue;
    const size_t dot = name.rfind('.');
    // The last ending must be exactly ".qbak", which leaves out a ".qbak.part" still being
    // written.
    if (dot == std::string::npos || std::string_view(name).substr(dot) != backup_ext) continue;
    auto checked = cloud_file_check(*it);
    if (!checked) continue;
    BackupVersion v;
    v.file = utf8_lossy(name);
    v.bytes = checked->bytes;
    v.own_set = checked->header.set == set;
    // Without a key, or for another set's file, the version is still listed but has no Meta.
    if (key && v.own_set) v.meta = cloud_header_read(checked->header, *key);
    found.emplace_back(name, std::move(v));
  }
  // By the stamp a version's name ends with; a copy the folder's client renamed ("… (conflicted
  // copy).qbak") by the time written inside it. In one second, a version that builds on the other
  // is the newer; then the name.
  auto stamped = [](std::string_view key) {
    // Tells a real stamp from a renamed file's tail: a name ending in "(conflicted copy).qbak" has
    // the key "onflicted copy).qbak", which has no "-" at position 8 and fails.
    if (key.size() != 20 || key[8] != '-') return false;
    for (size_t i = 0; i < 15; ++i)
      if (i != 8 && (key[i] < '0' || key[i] > '9')) return false;
    return true;
  };
  auto when = [&](const std::pair<std::string, BackupVersion>& f) {
    const std::string_view key = order_key(f.first);
    // A time of 19 characters compacts to 15, the same form as a stamp taken from a name, so both
    // kinds compare as text.
    if (!stamped(key) && f.second.meta && f.second.meta->at.size() == 19) return stamp_compact(f.second.meta->at);
    return std::string(key.substr(0, 15));
  };
  auto includes = [](const BackupVersion& a, const BackupVersion& b) {
    // An empty hash must match nothing, or a version with an empty base would seem to build on it.
    if (!a.meta || !b.meta || b.meta->hash.empty()) return false;
    const auto& c = a.meta->chain;
    return a.meta->base == b.meta->hash || std::find(c.begin(), c.end(), b.meta->hash) != c.end();
  };
  std::vector<std::string> whens;
  for (const auto& f : found) whens.push_back(when(f));
  // Positions are sorted rather than the entries, so whens[i] keeps belonging to found[i]
  // throughout the sort.
  std::vector<size_t> order(found.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    if (whens[x] != whens[y]) return whens[x] > whens[y];
    const bool xy = includes(found[x].second, found[y].second), yx = includes(found[y].second, found[x].second);
    // Decides only when exactly one of the two builds on the other; otherwise the name does.
    if (xy != yx) return xy;
    return order_key(found[x].first) > order_key(found[y].first);
  });
  std::vector<BackupVersion> out;
  out.reserve(found.size());
  for (size_t i : order) out.push_back(std::move(found[i].second));
  return out;
}

// Plans first and deletes after: the stamps are gathered and sorted newest first, each file is put
// in a day, week or month bucket by its age, and every file after the first in its bucket is
// marked. With now at 2026-03-31, two versions of 2026-03-20 share "d20260320"; the later one
// stays and the earlier goes.
void cloud_versions_prune(const fs::path& folder, std::string_view set, std::string_view now,
                          const std::set<std::string>& keep) {
  const std::string prefix = backup_set_prefix(set);
  // (stamp, name): names carry their writer's tag before the stamp, so the name is kept as found.
  std::vector<std::pair<std::string, std::string>> stamps;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (auto s = backup_stamp_in_set(prefix, it->path()))
      stamps.emplace_back(backup_stamp_trailing(*s), name_of(it->path()));
  if (ec && stamps.empty()) return;
  const auto current = stamp_to_secs(stamp_compact(now));
  // Without a current time no age can be told, so nothing is deleted. local_now_stamp gives an
  // empty text when it fails, which ends here.
  if (!current) return;
  // The newest must come first, since the first file to reach a bucket is the one that stays.
  std::sort(stamps.begin(), stamps.end(), std::greater<>());

  constexpr int64_t day = 86400;
  std::set<std::string> seen;
  std::vector<std::string> doomed;
  for (const auto& [stamp, name] : stamps) {
    const auto secs = stamp_to_secs(stamp);
    if (!secs) continue;  // a stamp that does not read stays
    const int64_t age = *current - *secs;
    // Stamps later than now have a negative age and stay here as well.
    if (age < 2 * day) continue;
    if (age >= 731 * day) {
      doomed.push_back(name);
      continue;
    }
    std::string bucket;
    if (age < 30 * day) {
      bucket = "d" + stamp.substr(0, 8);
    } else if (age < 183 * day) {
      // Weeks are blocks of seven days counted from 1970-01-01, a Thursday, so each runs from
      // Thursday to Wednesday.
      bucket = "w" + std::to_string(date_to_days(stamp).value_or(0) / 7);
    } else {
      bucket = "m" + stamp.substr(0, 6);
    }
    // The letter in front keeps the tiers apart: a month crossing the 183-day limit can keep
    // weekly versions and a monthly one.
    if (!seen.insert(bucket).second) doomed.push_back(name);
  }
  bool first = true;
  for (const auto& name : doomed) {
    // Checked only now, so a kept name still takes its place in a bucket, and one that was marked
    // survives beside the bucket's newest.
    if (keep.contains(name)) continue;
    std::error_code rm;
    if (fs::remove(folder / name, rm) && first) {
      first = false;
      test_crash_point("cloud-pruning");
    }
  }
}

std::optional<LatestVersion> cloud_latest_version(const fs::path& folder, std::string_view set, std::string_view key) {
  // What builds on what decides, not the names: a clock set back names a newer version older.
  const SyncLineage lineage(sync_versions_read(folder, set, key));
  // The position and hashes are left empty because the question is about the folder alone, not
  // about what this computer already holds.
  const auto heads = sync_foreign_versions(lineage, SyncPosition{}, {}, {});
  if (heads.empty()) return std::nullopt;
  const SyncVersion& v = *heads.front();
  return LatestVersion{utf8_lossy(v.file), v.hash, v.device, v.device_id};
}

Result<OJson> cloud_versions(AppDb& db) {
  auto c = with_db_lock(db, [](sqlite3* conn) -> Result<cloud::Config> { return cloud_config_read(conn); });
  if (!c) return std::move(c).take_error();
  OJson out = OJson::array();
  // Answered before the key is loaded, so a computer without a set-up gets an empty list rather
  // than a key error.
  if (c->folder.empty()) return out;
  auto key = cloud_key_load(c->set);
  if (!key) return std::move(key).take_error();
  // A key that loads as absent is no error: the files are still listed, with a null "meta".
  for (const auto& v : cloud_versions_scan(c->folder, c->set, *key)) out.push_back(backup_version_json(v));
  return out;
}
