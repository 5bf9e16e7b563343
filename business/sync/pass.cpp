#include "business/sync/pass.h"

#include <algorithm>
#include <atomic>
#include <fstream>

#include "ai.h"
#include "backup.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/lineage.h"
#include "business/cloud/restore.h"
#include "business/cloud/stamp.h"
#include "business/cloud/writer.h"
#include "business/sync/devices.h"
#include "business/sync/local_settings.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sql.h"
#include "common/text.h"
#include "common/threads.h"
#include "extras.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"
#include "src/restore.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* no_key = "a chave do backup não está neste computador";
constexpr const char* base_gone =
    "os dois computadores mexeram, mas a versão de onde este partiu não está mais na pasta; as duas versões "
    "continuam no backup para consultar";

std::atomic<bool> background_allowed{true};

// How the refusals of a merge name the version they met: a backup written with sync off is no
// other computer's.
std::string tip_named(const SyncVersion& tip, const std::string& from) {
  if (tip.device_id.empty()) return "o backup " + tip.file + ", gravado por " + from + " sem sincronizar,";
  return "a versão " + tip.file + " de " + from;
}

// The merge cannot start: says what the folder holds, never more than was found.
std::string merge_refusal(const SyncLineage& lineage, const SyncPlan& plan, const SyncVersion& tip,
                          const std::string& from) {
  const bool plain = tip.device_id.empty();
  const std::string kept = "; nada foi mudado e as duas versões continuam no backup para consultar";
  if (plan.ancestor.empty())
    return tip_named(tip, from) + " e os dados deste computador não partem de nenhuma versão em comum" + kept;
  if (const SyncVersion* there = lineage.find(plan.ancestor))
    return "a versão " + there->file + " de onde " +
           (plain ? "este computador e " + tip_named(tip, from) : std::string("os dois computadores")) +
           " partiram não abre" + kept;
  if (!plain) return base_gone;
  return "os dados deste computador e " + tip_named(tip, from) +
         " mudaram desde a versão de onde partiram, que não está mais na pasta; as duas versões continuam no backup "
         "para consultar";
}

std::string folder_unreachable(const std::string& folder) { return "a pasta " + folder + " não está acessível agora"; }

bool is_folder(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

int64_t heartbeat_now() { return static_cast<int64_t>(unix_now_secs()); }

Result<TempDb> sync_temp_path(const fs::path& tmp, std::string_view label) {
  return temp_db_path(tmp, "sync-" + std::string(label) + "-");
}

// This computer's local settings, then its cloud record and sync state, in one transaction.
Result<void> keep_this_computer(sqlite3* conn, const LocalSettings& kept, const cloud::Config& c,
                                const SyncState& state) {
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    TRY(settings_local_restore(conn, kept));
    TRY(cloud_config_write(conn, c));
    return sync_state_write(conn, state);
  });
}

// The timer pushes only once the interval since the last backup has passed; a `lastAt` or a
// clock that does not read counts as due, a clock set back as not due.
bool timer_push_due(const cloud::Config& c) {
  const int64_t interval = c.every_hours > 0 ? c.every_hours * 3600 : 14400;
  auto last = stamp_to_secs(stamp_compact(c.last_at));
  auto now = stamp_to_secs(stamp_compact(local_now_stamp()));
  if (!last || !now) return true;
  return *now - *last >= interval;
}

// A pass reads the whole live database more than once (its snapshot; for a pull also the safety
// copy, the pages the restore overwrites and the new snapshot): with room for all of it in the
// connection's cache each page is read and decrypted once. The usual size comes back at the end.
class WholeDatabaseCache {
 public:
  explicit WholeDatabaseCache(sqlite3* conn) {
    Stmt was(conn, "PRAGMA cache_size");
    Stmt size(conn, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    if (!was.ok() || !was.step() || !size.ok() || !size.step()) return;
    const int64_t kib = std::min<int64_t>(size.int64(0) / 1024 * 5 / 4 + 1024, max_kib);
    if (sql_exec(conn, "PRAGMA cache_size = " + std::to_string(-kib))) {
      conn_ = conn;
      was_ = was.int64(0);
    }
  }
  ~WholeDatabaseCache() {
    if (conn_) (void)sql_exec(conn_, "PRAGMA cache_size = " + std::to_string(was_));
  }
  WholeDatabaseCache(const WholeDatabaseCache&) = delete;
  WholeDatabaseCache& operator=(const WholeDatabaseCache&) = delete;

 private:
  static constexpr int64_t max_kib = 512 * 1024;
  sqlite3* conn_ = nullptr;
  int64_t was_ = 0;
};

// Two merges made at one moment leave two newest versions that both sides include. On only one of
// them the merge would read what the other brought as made on both sides (one record twice) or as
// deleted on one; the base is then those two merged as their merges did it (the side whose version
// has the smaller digest keeps its ids). Empty when that cannot be made: the merge builds on one.
std::string heads_merged(const SyncLineage& lineage, const std::vector<std::string>& heads, const fs::path& folder,
                         const std::string& key, const fs::path& tmp, const std::set<std::string>& damaged) {
  if (heads.size() != 2) return {};
  const std::string under = sync_newest_common(lineage, heads[0], heads[1], damaged);
  if (under.empty()) return {};
  std::vector<TempDb> files;
  const std::string* hashes[3] = {&under, &heads[0], &heads[1]};
  const SyncVersion* versions[3] = {};
  for (int i = 0; i < 3; ++i) {
    versions[i] = lineage.find(*hashes[i], damaged);
    if (!versions[i]) return {};
    auto opened = cloud_file_open(folder / versions[i]->file, key);
    if (!opened || sha256_hex(opened->plain) != *hashes[i]) return {};
    auto t = sync_temp_path(tmp, "cabeca");
    if (!t || !temp_db_write(t->path(), opened->plain)) return {};
    files.push_back(std::move(*t));
  }
  auto out = sync_temp_path(tmp, "cabecas");
  if (!out) return {};
  auto merged = sync_merge(files[0].path(), files[1].path(), files[2].path(), out->path(), heads[0] < heads[1],
                           MergeSides{versions[1]->device_id, versions[2]->device_id});
  if (!merged) {
    logger("app_lib::sync")->warn("dois computadores: as duas versões comuns não se juntaram ({})", merged.error());
    return {};
  }
  std::ifstream in(out->path(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.bad() ? std::string() : bytes;
}

SyncPassResult action(std::string name, std::string from = "") {
  SyncPassResult r;
  r.action = std::move(name);
  r.from = std::move(from);
  return r;
}

}  // namespace

OJson sync_pass_result_json(const SyncPassResult& r) {
  OJson j = OJson::object();
  j["action"] = r.action;
  j["conflicts"] = r.conflicts;
  j["mergedAuto"] = r.merged_auto;
  j["from"] = r.from;
  if (!r.damaged.empty()) j["damaged"] = r.damaged;
  // Only a merge that left rows out or renumbered some says so; every other answer keeps its form.
  if (!r.skipped.empty()) j["skipped"] = r.skipped;
  if (!r.renumbered.empty()) {
    OJson list = OJson::array();
    for (const auto& n : r.renumbered) {
      OJson one = OJson::object();
      one["table"] = n.table;
      one["id"] = n.id;
      one["from"] = n.from;
      one["to"] = n.to;
      list.push_back(std::move(one));
    }
    j["renumbered"] = std::move(list);
  }
  return j;
}

Result<CloudReady> cloud_ready_check(sqlite3* conn) {
  CloudReady r{cloud_config_read(conn), {}};
  if (r.config.set.empty()) return fail("ligue o backup na nuvem antes");
  auto key = cloud_key_load(r.config.set);
  if (!key) return std::move(key).take_error();
  if (!*key) return fail(no_key);
  if (!is_folder(r.config.folder)) return fail(folder_unreachable(r.config.folder));
  r.key = std::move(**key);
  return r;
}

Result<SyncState> sync_device_register(sqlite3* conn, const fs::path& folder, std::string_view set,
                                       std::string_view key, const std::string& base_hash, const std::string& base_file,
                                       const std::string& last_hash, const std::vector<std::string>& base_chain) {
  const auto active = sync_active_devices(sync_devices_list(folder, set, key));
  if (active.size() >= 2) {
    std::string names;
    for (const auto& d : active) names += (names.empty() ? "" : " e ") + d.name;
    return fail("já há 2 computadores (" + names + "); remova um no outro antes");
  }
  auto raw = random_bytes(6);
  if (!raw) return std::move(raw).take_error();
  SyncState s;
  // Conflicts still waiting for review stay with this computer, sync off and on.
  if (const SyncState was = sync_state_read(conn); !was.conflicts.empty()) {
    s.conflicts = was.conflicts;
    s.merged_at = was.merged_at;
    s.merged_from = was.merged_from;
    s.merged_auto = was.merged_auto;
  }
  s.enabled = true;
  s.device_id = hex_lower(*raw);
  s.device_name = device_name();
  s.paired_at = local_now_stamp();
  s.base_hash = base_hash;
  s.base_file = base_file;
  s.base_chain = base_chain;
  s.last_hash = last_hash;
  s.open_since = local_now_stamp();

  Device d;
  d.id = s.device_id;
  d.name = s.device_name;
  d.paired_at = s.paired_at;
  d.open = true;
  d.heartbeat = heartbeat_now();
  d.base_file = base_file;
  TRY(sync_device_write(folder, set, key, d));
  TRY(sync_state_write(conn, s));
  return s;
}

Result<TempDb> sync_pull_prepare(const fs::path& tmp, std::string_view remote, std::string_view local,
                                 std::string_view maker) {
  auto novo = sync_temp_path(tmp, "novo");
  if (!novo) return std::move(novo).take_error();
  // The other computer's image is written once, as the file to install; the local snapshot is only
  // read, for the settings and the notes index it gives, so it is attached from memory as it is.
  TRY(temp_db_write(novo->path(), remote));
  {
    auto conn = cloud_plain_open(novo->path());
    if (!conn) return std::move(conn).take_error();
    TRY(sql_exec(conn->get(), "ATTACH DATABASE ':memory:' AS l"));
    // Read-only and never resized, so the library reads the bytes in place and never writes them.
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(local.data()));
    const auto size = static_cast<sqlite3_int64>(local.size());
    if (sqlite3_deserialize(conn->get(), "l", bytes, size, size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
      return fail(sql_error(conn->get()));
    TRY(sql_exec(conn->get(), "BEGIN"));
    TRY(settings_merge(conn->get()));
    TRY(sync_origins_taken(conn->get(), maker));
    TRY(sql_exec(conn->get(), "COMMIT; DETACH DATABASE l;"));
  }
  test_crash_point("sync-pull-prepared");
  return std::move(*novo);
}

Result<void> sync_install(sqlite3* conn, AppDb& db, const fs::path& prepared, const SyncState& state) {
  cloud::Config c = cloud_config_read(conn);
  c.last_hash.clear();
  // A failed read here would put back no local setting at all: stop before the swap.
  auto kept = settings_local_read(conn);
  if (!kept) return std::move(kept).take_error();
  const uint64_t keep = backup_keep_get(conn);
  {
    auto copy = cloud_plain_open(prepared);
    if (!copy) return std::move(copy).take_error();
    if (copy_takes_settings(copy->get())) TRY(keep_this_computer(copy->get(), *kept, c, state));
  }
  auto safety = db_restore_from_file(conn, prepared, db.backups_dir, keep, db_key_current());
  if (!safety) return std::move(safety).take_error();
  test_crash_point("sync-installed");
  // Again on the live file: the migrations may have touched what the copy held.
  return keep_this_computer(conn, *kept, c, state);
}

Result<MergeOutcome> sync_merge_install(const fs::path& base, const fs::path& remote, const fs::path& local,
                                        const fs::path& result, std::string_view base_image,
                                        std::string_view remote_image, std::string_view local_image,
                                        const SyncState& state, const SyncVersion& tip, std::string_view from,
                                        std::vector<std::string> chain, bool there_yields, sqlite3* conn, AppDb& db) {
  TRY(temp_db_write(base, base_image));
  TRY(temp_db_write(remote, remote_image));
  TRY(temp_db_write(local, local_image));
  auto outcome = sync_merge(base, local, remote, result, there_yields, MergeSides{state.device_id, tip.device_id});
  if (!outcome) return std::move(outcome).take_error();
  SyncState s = state;
  s.base_hash = tip.hash;
  s.base_file = tip.file;
  s.base_chain = std::move(chain);
  s.last_action = "merge";
  s.merged_at = local_now_stamp();
  s.merged_from = std::string(from);
  s.merged_auto = outcome->inserted + outcome->updated + outcome->deleted;
  s.conflicts.insert(s.conflicts.end(), outcome->conflicts.begin(), outcome->conflicts.end());
  TRY(sync_install(conn, db, result, s));
  return outcome;
}

Result<SyncPassResult> sync_engine(sqlite3* conn, SyncState& state, const cloud::Config& config, const fs::path& folder,
                                   AppDb& db, SyncPassMode mode) {
  auto loaded = cloud_key_load(config.set);
  if (!loaded) return std::move(loaded).take_error();
  if (!*loaded) return fail(no_key);
  const std::string key = std::move(**loaded);
  if (!is_folder(config.folder)) return fail(folder_unreachable(config.folder));

  const std::vector<Device> devices = sync_devices_list(folder, config.set, key);
  if (sync_revoked_ids(devices).contains(state.device_id)) {
    state.enabled = false;
    TRY(sync_state_write(conn, state));
    cloud::Config off = config;
    off.enabled = false;
    TRY(cloud_config_write(conn, off));
    (void)credential_delete("cloud-" + config.set);
    std::error_code ec;
    fs::remove(folder / sync_device_file_name(config.set, state.device_id), ec);
    (void)audit_write(conn, "sync.removed", Json::object());
    return action("removed");
  }

  const fs::path tmp = path_tmp_sibling(db.db_path);
  TRY(folders_create(tmp, 0700));
  const WholeDatabaseCache cache(conn);
  auto snapshot = cloud_snapshot_make(conn, tmp);
  if (!snapshot) return std::move(snapshot).take_error();
  const std::string local = std::move(*snapshot);
  const std::string h = sha256_hex(local);
  const SyncLineage lineage(sync_versions_read(folder, config.set, key));
  const auto arriving = sync_arriving_device(devices, state.device_id, folder, key);
  // The other computer as its card names it, whatever its system was called when it wrote.
  auto writer_name = [&](const SyncVersion& v) {
    for (const auto& d : devices)
      if (!v.device_id.empty() && d.id == v.device_id && !d.name.empty()) return d.name;
    return v.device;
  };

  SyncPassResult result;
  bool pushed = false;
  std::set<std::string> damaged;
  // Backups written with sync off that cannot be merged here: kept in the folder for consultation
  // while this computer's own line goes on.
  std::set<std::string> set_aside;
  const std::string computer = computer_id(conn);
  if (arriving) result = action("arriving", arriving->name);
  while (!arriving) {
    const SyncPosition here{state.device_id, state.base_hash, state.base_chain, state.last_hash, h, computer};
    std::set<std::string> left_out = damaged;
    left_out.insert(set_aside.begin(), set_aside.end());
    const SyncPlan plan = sync_plan(lineage, here, left_out);
    if (plan.choice == SyncChoice::nothing) {
      if (plan.tip) {
        state.base_hash = plan.tip->hash;
        state.base_file = plan.tip->file;
        state.base_chain = lineage.ancestry(plan.tip->hash);
        state.base_chain.erase(state.base_chain.begin());
        state.last_hash = h;
      }
      result = action("nothing");
      break;
    }
    if (plan.choice == SyncChoice::push) {
      const bool push = mode == SyncPassMode::startup ? false
                        : mode == SyncPassMode::timer ? timer_push_due(config)
                                                      : true;
      if (!push) {
        result = action("waiting");
        break;
      }
      TRY(sync_state_write(conn, state));
      auto written = cloud_backup_write(conn, tmp, key, false);
      if (!written) return std::move(written).take_error();
      test_crash_point("sync-pushed");
      state = sync_state_read(conn);
      pushed = true;
      result = action("push");
      break;
    }

    // Taking data in swaps the database: refused before anything is read while another program
    // has the data folder open.
    TRY(db_swap_check(conn));
    // A version that does not open counts as not there: the decision is made again without it.
    const SyncVersion& tip = *plan.tip;
    auto remote = cloud_file_open(folder / tip.file, key);
    if (!remote) {
      logger("app_lib::sync")->warn("dois computadores: a versão {} não abre ({})", tip.file, remote.error());
      damaged.insert(tip.file);
      continue;
    }
    const std::string from = writer_name(tip);
    std::vector<std::string> tip_chain = lineage.ancestry(tip.hash);
    tip_chain.erase(tip_chain.begin());

    if (plan.choice == SyncChoice::pull) {
      auto prepared = sync_pull_prepare(tmp, remote->plain, local, tip.device_id);
      if (!prepared) return std::move(prepared).take_error();
      remote->plain = std::string();
      state.base_hash = tip.hash;
      state.base_file = tip.file;
      state.base_chain = std::move(tip_chain);
      state.last_action = "pull";
      {
        TempDb novo = std::move(*prepared);
        TRY(sync_install(conn, db, novo.path(), state));
      }
      (void)audit_write(conn, "sync.pull", Json{{"from", from}, {"file", tip.file}});
      // The data are in: a snapshot that fails now only costs the next pass a push of its own.
      if (auto after = cloud_snapshot_make(conn, tmp))
        state.last_hash = sha256_hex(*after);
      else
        logger("app_lib::sync")->warn("dois computadores: a cópia depois de receber falhou: {}", after.error());
      result = action("pull", from);
      break;
    }

    // A backup written with sync off that cannot be merged stops nothing: it stays for consultation.
    auto refuse = [&](std::string why) -> Result<bool> {
      if (!tip.device_id.empty()) return fail(std::move(why));
      logger("app_lib::sync")->warn("dois computadores: o backup {} fica só para consulta: {}", tip.file, why);
      set_aside.insert(tip.file);
      return true;
    };
    const SyncVersion* ancestor = plan.ancestor.empty() ? nullptr : lineage.find(plan.ancestor, left_out);
    if (!ancestor) {
      TRY(refuse(merge_refusal(lineage, plan, tip, from)));
      continue;
    }
    const std::string parties =
        tip.device_id.empty() ? "este computador e " + tip_named(tip, from) : std::string("os dois computadores");
    auto base = cloud_file_open(folder / ancestor->file, key);
    if (!base) {
      TRY(refuse("a versão " + ancestor->file + " de onde " + parties + " partiram não abre: " + base.error()));
      continue;
    }
    // A file under that name that holds other data would make the merge read changes nobody made.
    if (sha256_hex(base->plain) != plan.ancestor) {
      TRY(refuse("o arquivo " + ancestor->file + " não guarda a versão de onde " + parties +
                 " partiram; nada foi mudado"));
      continue;
    }
    if (std::string both = heads_merged(lineage, plan.heads, folder, key, tmp, left_out); !both.empty()) {
      logger("app_lib::sync")
          ->info("dois computadores: juntando {} sobre as versões {} e {} juntadas", tip.file,
                 plan.heads[0].substr(0, 12), plan.heads[1].substr(0, 12));
      base->plain = std::move(both);
    } else {
      logger("app_lib::sync")->info("dois computadores: juntando {} sobre {}", tip.file, ancestor->file);
    }
    auto b = sync_temp_path(tmp, "base");
    if (!b) return std::move(b).take_error();
    auto la = sync_temp_path(tmp, "la");
    if (!la) return std::move(la).take_error();
    auto aqui = sync_temp_path(tmp, "aqui");
    if (!aqui) return std::move(aqui).take_error();
    auto junto = sync_temp_path(tmp, "junto");
    if (!junto) return std::move(junto).take_error();
    // The merged data include both sides: the tip's lineage and this computer's.
    std::vector<std::string> chain = std::move(tip_chain);
    for (auto& x : lineage.ancestry(state.base_hash, state.base_chain))
      if (x != tip.hash && std::find(chain.begin(), chain.end(), x) == chain.end()) chain.push_back(std::move(x));
    auto outcome = sync_merge_install(b->path(), la->path(), aqui->path(), junto->path(), base->plain, remote->plain,
                                      local, state, tip, from, std::move(chain),
                                      sync_merge_there_yields(lineage, here, tip), conn, db);
    if (!outcome) return std::move(outcome).take_error();
    const uint64_t automatic = outcome->inserted + outcome->updated + outcome->deleted;
    (void)audit_write(conn, "sync.merge", merge_outcome_audit(*outcome, from));
    // The merge is installed: a version that cannot be written now is the next pass's push.
    if (auto written = cloud_backup_write(conn, tmp, key, true); !written)
      logger("app_lib::sync")->warn("dois computadores: a versão juntada não foi gravada: {}", written.error());
    state = sync_state_read(conn);
    result = action("merge", from);
    result.conflicts = outcome->conflicts.size();
    result.merged_auto = automatic;
    // Rows of the other computer that yielded are its to report, and the review holds them.
    if (!outcome->theirs_yielded) {
      result.skipped = outcome->skipped;
      result.renumbered = outcome->renumbered;
    }
    break;
  }
  result.damaged.assign(damaged.begin(), damaged.end());

  // This computer's own entry, the first with its id.
  const Device* own = nullptr;
  for (const auto& d : devices)
    if (d.id == state.device_id) {
      own = &d;
      break;
    }
  Device d;
  d.id = state.device_id;
  d.name = state.device_name;
  d.paired_at = state.paired_at;
  d.open = mode != SyncPassMode::closing;
  d.heartbeat = heartbeat_now();
  d.released = mode == SyncPassMode::handoff ? true
               : mode == SyncPassMode::timer ? (own && own->released && !pushed)
                                             : false;
  if (own) d.revoked = own->revoked;
  d.base_file = state.base_file;
  // After a push, a pull or a merge the pass did its work, and what it took in must be recorded
  // (sync_run writes the state): a device file that cannot be written now is written by the next.
  if (auto written = sync_device_write(folder, config.set, key, d); !written) {
    if (!pushed && result.action != "pull" && result.action != "merge") return std::move(written).take_error();
    logger("app_lib::sync")->warn("dois computadores: o arquivo deste computador não foi gravado: {}", written.error());
  }
  if (mode == SyncPassMode::startup) state.open_since = local_now_stamp();
  return result;
}

Result<SyncPassResult> sync_run(AppDb& db, SyncPassMode mode) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Refused before anything is read or written while another process makes a pass of its own.
  auto sole = data_lock_pass(data_lock_folder(db.db_path));
  if (!sole) return std::move(sole).take_error();
  sqlite3* conn = g->conn();
  SyncState state = sync_state_read(conn);
  const cloud::Config config = cloud_config_read(conn);
  if (!state.enabled || !config.enabled || config.set.empty()) return action("off");

  auto r = sync_engine(conn, state, config, config.folder, db, mode);
  if (!r) {
    SyncState fresh = sync_state_read(conn);
    fresh.last_error = local_now_stamp() + " · " + r.error();
    TRY(sync_state_write(conn, fresh));
    return r;
  }
  if (r->action == "removed") return r;
  state.last_error.clear();
  if (r->action == "push" || r->action == "pull" || r->action == "merge") {
    state.last_action = r->action;
    state.last_at = local_now_stamp();
  }
  TRY(sync_state_write(conn, state));
  return r;
}

void sync_background_run(const App& app, SyncPassMode mode) {
  if (!background_allowed.load() || !app.db) return;
  auto r = sync_run(*app.db, mode);
  if (!r) {
    logger("app_lib::sync")->warn("dois computadores: {}", r.error());
    return;
  }
  if ((r->action == "pull" || r->action == "merge" || r->action == "removed") && app.emit) {
    try {
      app.emit("sync-changed", Json::parse(sync_pass_result_json(*r).dump()));
    } catch (...) {
      // An event that cannot be sent changes nothing of the pass.
    }
  }
}

void sync_background_passes_allow(bool allowed) { background_allowed.store(allowed); }

void sync_thread_start(App app) {
  start_detached([app] { sync_background_run(app, SyncPassMode::startup); });
}

Result<OJson> sync_now(AppDb& db) {
  auto r = sync_run(db, SyncPassMode::manual);
  if (!r) return std::move(r).take_error();
  return sync_pass_result_json(*r);
}

Result<OJson> sync_handoff(AppDb& db) {
  auto r = sync_run(db, SyncPassMode::handoff);
  if (!r) return std::move(r).take_error();
  return sync_pass_result_json(*r);
}

Result<OJson> sync_enable(AppDb& db) {
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    auto ready = cloud_ready_check(conn);
    if (!ready) return std::move(ready).take_error();
    if (sync_state_read(conn).enabled) return fail("já está ligado");
    cloud::Config& c = ready->config;
    if (!c.enabled) {
      c.enabled = true;
      TRY(cloud_config_write(conn, c));
    }
    // The version this computer's data last matched, as its last exchange or backup recorded it:
    // what it wrote since then is pushed or merged on it, never replaced by a version it never held.
    // A computer with no such record, or only a restore's, starts from nothing, as a first pairing.
    SyncState kept = sync_state_read(conn);
    if (kept.last_hash.empty()) kept = SyncState{};
    auto registered = sync_device_register(conn, c.folder, c.set, ready->key, kept.base_hash, kept.base_file,
                                           kept.last_hash, kept.base_chain);
    if (!registered) return std::move(registered).take_error();
    (void)audit_write(conn, "sync.enable", Json::object());
    return {};
  }));
  auto first = sync_now(db);
  if (first) return first;
  // Sync left on after a refused first pass would refuse every later pass and backup: it goes off
  // again, and the backups go on as they did.
  logger("app_lib::sync")->warn("dois computadores: a primeira passada falhou, desligando: {}", first.error());
  if (auto off = with_db_lock(db, [](sqlite3* conn) { return sync_leave(conn); }); !off)
    logger("app_lib::sync")->warn("dois computadores: não foi possível desligar: {}", off.error());
  return fail(first.error() + "; a sincronização continua desligada e os backups seguem como antes");
}

Result<void> sync_leave(sqlite3* conn) {
  const SyncState s = sync_state_read(conn);
  const cloud::Config c = cloud_config_read(conn);
  if (!s.device_id.empty() && !c.folder.empty()) {
    std::error_code ec;
    fs::remove(fs::path(c.folder) / sync_device_file_name(c.set, s.device_id), ec);
  }
  // What the data last matched stays, so that turning sync on again starts from there, and so do
  // the conflicts still waiting for review: the side that lost lives only there.
  SyncState kept;
  kept.base_hash = s.base_hash;
  kept.base_file = s.base_file;
  kept.base_chain = s.base_chain;
  kept.last_hash = s.last_hash;
  kept.conflicts = s.conflicts;
  if (!s.conflicts.empty()) {
    kept.merged_at = s.merged_at;
    kept.merged_from = s.merged_from;
    kept.merged_auto = s.merged_auto;
  }
  return sync_state_write(conn, kept);
}

Result<void> sync_disable(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    TRY(sync_leave(conn));
    (void)audit_write(conn, "sync.disable", Json::object());
    return {};
  });
}

Result<void> sync_rename(AppDb& db, const std::string& name) {
  const std::string wanted = text_take_chars(trim_unicode_space(name), 40);
  if (wanted.empty()) return fail("escreva um nome");
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    auto ready = cloud_ready_check(conn);
    if (!ready) return std::move(ready).take_error();
    SyncState s = sync_state_read(conn);
    if (!s.enabled) return fail("dois computadores está desligado");
    const cloud::Config& c = ready->config;
    Device d;
    bool found = false;
    for (auto& listed : sync_devices_list(c.folder, c.set, ready->key))
      if (listed.id == s.device_id) {
        d = std::move(listed);
        found = true;
        break;
      }
    if (!found) {
      d.id = s.device_id;
      d.paired_at = s.paired_at;
      d.base_file = s.base_file;
      d.open = true;
    }
    d.name = wanted;
    s.device_name = wanted;
    d.heartbeat = heartbeat_now();
    TRY(sync_device_write(c.folder, c.set, ready->key, d));
    return sync_state_write(conn, s);
  });
}
