#include "business/sync/pair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/restore.h"
#include "business/cloud/stamp.h"
#include "business/cloud/versions.h"
#include "business/cloud/writer.h"
#include "business/sync/devices.h"
#include "business/sync/pass.h"
#include "common/base64.h"
#include "common/crypto.h"
#include "common/files.h"
#include "common/text.h"
#include "extras.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view code_alphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr const char* no_pair_here =
    "não achei um código de pareamento nesta pasta; gere um no outro computador e confira se a pasta já "
    "sincronizou";
constexpr const char* bad_pair_file = "arquivo de pareamento inválido";
// A pairing file is a few hundred bytes; anything far larger is not one.
constexpr size_t pair_file_max = 1 << 16;

int64_t now_secs() { return static_cast<int64_t>(unix_now_secs()); }

std::string pair_ad(std::string_view set) { return std::string(sync_pair_label) + std::string(set); }

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Put in place whole under a temporary name and a rename, so nothing is ever written through a
// link at the name; a FIFO, a folder or a link there is refused rather than replaced.
Result<void> write_whole(const fs::path& path, std::string_view bytes) {
  constexpr const char* not_a_file =
      "o arquivo de pareamento na pasta não é um arquivo comum; apague-o e tente de novo";
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_a_file);
  return file_write_replace(path, bytes);
}

// The typed code as the text the key is derived from: groups of four joined by "-".
std::string code_regrouped(std::string_view typed) {
  const std::string plain = code_normalize(typed);
  std::string out;
  for (size_t i = 0; i < plain.size(); i += 4) {
    if (i) out += '-';
    out += plain.substr(i, 4);
  }
  return out;
}

}  // namespace

std::vector<std::string> pair_files_find(const fs::path& folder) {
  constexpr std::string_view head = "quorvelle-", tail = "-pair.qpair";
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!utf8_valid(name) || name.size() < head.size() + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail))
      continue;
    std::string set = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Only a set's own name: a copy the folder's client made ("… (1)") names no set.
    if (sync_pair_file_name(set) == name) out.push_back(std::move(set));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> pair_file_find(const fs::path& folder) {
  auto all = pair_files_find(folder);
  if (all.empty()) return std::nullopt;
  return all.front();
}

Result<Json> sync_pair_code(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    auto ready = cloud_ready_check(conn);
    if (!ready) return std::move(ready).take_error();
    const SyncState s = sync_state_read(conn);
    if (!s.enabled) return fail("ligue os dois computadores neste antes");
    const cloud::Config& c = ready->config;
    const size_t active = sync_active_devices(sync_devices_list(c.folder, c.set, ready->key)).size();
    if (active >= 2) return fail(std::to_string(active) + " de 2: remova o computador antigo antes de parear outro");
    PairFile p;
    p.set = c.set;
    p.expires = now_secs() + sync_pair_valid_secs;
    p.by = s.device_id;

    auto drawn = random_bytes(12);
    if (!drawn) return std::move(drawn).take_error();
    std::string code;
    for (size_t i = 0; i < drawn->size(); ++i) {
      if (i && i % 4 == 0) code += '-';
      code += code_alphabet[static_cast<unsigned char>((*drawn)[i]) % code_alphabet.size()];
    }
    auto salt = random_bytes(16);
    if (!salt) return std::move(salt).take_error();
    auto pair_key = key_derive(code, *salt);
    if (!pair_key) return std::move(pair_key).take_error();
    auto sealed = aead_seal(*pair_key, ready->key, pair_ad(c.set));
    if (!sealed) return std::move(sealed).take_error();
    p.wrap = base64_encode(*salt + *sealed);
    TRY(write_whole(fs::path(c.folder) / sync_pair_file_name(c.set), pair_file_json(p)));
    return Json(code);
  });
}

Result<Json> sync_join(AppDb& db, const std::string& folder_typed, const std::string& code) {
  // On the folder, without the database lock: the key derivation is slow.
  const fs::path typed = trim_unicode_space(folder_typed);
  fs::path folder;
  for (const fs::path& candidate : {typed, typed / "Quorvelle"})
    if (is_dir(candidate) && pair_file_find(candidate)) {
      folder = candidate;
      break;
    }
  if (folder.empty()) return fail(no_pair_here);
  const int64_t now = now_secs();
  // The folder's client may bring back pairing files of other sets, expired long ago: the one the
  // code opens is read, whichever comes first in the listing. Live ones are tried first, newest
  // first; when none opens, the answer is the first one's.
  struct Candidate {
    std::string set;
    fs::path path;
    std::optional<PairFile> pair;
    bool read = false;  // a regular file was read whole
  };
  std::vector<Candidate> candidates;
  for (auto& set : pair_files_find(folder)) {
    Candidate c{set, folder / sync_pair_file_name(set), std::nullopt};
    if (auto text = sync_folder_file_read(c.path, pair_file_max)) {
      c.read = true;
      if (auto parsed = pair_file_parse(*text)) c.pair = std::move(*parsed);
    }
    candidates.push_back(std::move(c));
  }
  auto live = [&](const Candidate& c) { return c.pair && now <= c.pair->expires + sync_pair_clock_slack_secs; };
  std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (live(a) != live(b)) return live(a);
    if (a.pair.has_value() != b.pair.has_value()) return a.pair.has_value();
    if (a.read != b.read) return a.read;
    return a.pair && b.pair && a.pair->expires > b.pair->expires;
  });
  auto open_one = [&](const Candidate& c) -> Result<std::string> {
    if (!c.read) return fail("não há código de pareamento ativo; gere um no outro computador");
    if (!c.pair) return fail(bad_pair_file);
    if (!live(c)) return fail("o código venceu (vale 10 minutos); gere outro no outro computador");
    auto wrap = base64_decode(c.pair->wrap);
    if (!wrap) return fail("base64 inválido");
    if (wrap->size() < 76) return fail(bad_pair_file);
    auto pair_key = key_derive(code_regrouped(code), std::string_view(*wrap).substr(0, 16));
    if (!pair_key) return std::move(pair_key).take_error();
    auto key = aead_open(*pair_key, std::string_view(*wrap).substr(16), pair_ad(c.set));
    if (!key || key->size() != cloud_key_len) return fail("código errado");
    return std::move(*key);
  };
  std::optional<std::string> first_error;
  std::optional<std::string> set, opened;
  fs::path pair_path;
  for (const auto& c : candidates) {
    auto k = open_one(c);
    if (k) {
      set = c.set;
      opened = std::move(*k);
      pair_path = c.path;
      break;
    }
    if (!first_error) first_error = k.error();
  }
  std::error_code ec;
  // Expired pairing files are spent: each is removed once no other one opened either.
  if (!opened)
    for (const auto& c : candidates)
      if (c.pair && !live(c)) fs::remove(c.path, ec);
  if (!opened) return fail(first_error.value_or("código de pareamento não encontrado"));
  const std::string* key = &*opened;
  // The pairing file stays until the join is done: a join refused or cut short can be tried again
  // with the same code.
  test_crash_point("sync-join-key-opened");

  auto newest = cloud_latest_version(folder, *set, *key);
  if (!newest) return fail("a pasta ainda não tem nenhuma versão; espere o outro computador gravar");
  const fs::path file = folder / newest->file;
  auto checked = cloud_file_check(file);
  if (!checked) return std::move(checked).take_error();

  const fs::path tmp = path_tmp_sibling(db.db_path);
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    TRY(db_swap_check(conn));  // before anything is stored: a refusal changes nothing
    const std::vector<Device> active = sync_active_devices(sync_devices_list(folder, *set, *key));
    if (active.size() >= 2) return fail("já há 2 computadores; remova um no outro antes");
    // The version carries the system name its computer had when it wrote; the user knows that
    // computer by the name its device file shows, which a rename changed.
    std::string from = newest->device;
    for (const auto& d : active)
      if (d.id == newest->device_id && !d.name.empty()) {
        from = d.name;
        break;
      }
    cloud::Config c;
    c.enabled = true;
    c.folder = folder.string();
    c.every_hours = 4;
    c.on_close = true;
    c.set = *set;
    c.wrap_pw = checked->header.wrap_pw;
    c.wrap_rk = checked->header.wrap_rk;
    c.password_at = local_now_stamp();
    auto swapping = cloud_key_store_then_swap(conn, *set, *key);
    if (!swapping) return std::move(swapping).take_error();
    auto safety = cloud_restore_file(conn, file, *key, tmp, db.backups_dir, backup_keep_get(conn), c);
    if (!safety) return std::move(safety).take_error();
    (void)audit_write(conn, "sync.join", Json{{"from", newest->device}, {"safety", *safety}});
    test_crash_point("sync-join-restored");
    auto snapshot = cloud_snapshot_make(conn, tmp);
    if (!snapshot) return std::move(snapshot).take_error();
    auto registered = sync_device_register(conn, folder, *set, *key, newest->hash, newest->file, sha256_hex(*snapshot));
    if (!registered) return std::move(registered).take_error();
    fs::remove(pair_path, ec);
    return Json(from);
  });
}
