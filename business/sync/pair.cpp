#include "business/sync/pair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// In place, as the other computer's join reads it. Only a regular file is written: the open waits
// for no reader, so a FIFO put at the name fails instead of holding the database lock.
Result<void> write_whole(const fs::path& path, std::string_view bytes) {
  constexpr const char* not_a_file =
      "o arquivo de pareamento na pasta não é um arquivo comum; apague-o e tente de novo";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(not_a_file);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return fail(std::strerror(errno));
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  if (err == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(not_a_file);
  }
  if (err == 0 && ::ftruncate(fd, 0) != 0) err = errno;
  if (err == 0) err = fd_write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return fail(std::strerror(err));
  return {};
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

std::optional<std::string> pair_file_find(const fs::path& folder) {
  constexpr std::string_view head = "quorvelle-", tail = "-pair.qpair";
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = utf8_lossy(it->path().filename().string());
    if (name.size() < head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) continue;
    return name.substr(head.size(), name.size() - head.size() - tail.size());
  }
  return std::nullopt;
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
  auto set = pair_file_find(folder);
  if (!set) return fail("código de pareamento não encontrado");
  const int64_t now = now_secs();
  const fs::path pair_path = folder / sync_pair_file_name(*set);
  auto text = sync_folder_file_read(pair_path, pair_file_max);
  if (!text) return fail("não há código de pareamento ativo; gere um no outro computador");
  auto pair = pair_file_parse(*text);
  if (!pair) return fail(bad_pair_file);
  std::error_code ec;
  if (now > pair->expires) {
    fs::remove(pair_path, ec);
    return fail("o código venceu (vale 10 minutos); gere outro no outro computador");
  }
  auto wrap = base64_decode(pair->wrap);
  if (!wrap) return fail("base64 inválido");
  if (wrap->size() < 76) return fail(bad_pair_file);
  auto pair_key = key_derive(code_regrouped(code), std::string_view(*wrap).substr(0, 16));
  if (!pair_key) return std::move(pair_key).take_error();
  auto key = aead_open(*pair_key, std::string_view(*wrap).substr(16), pair_ad(*set));
  if (!key || key->size() != cloud_key_len) return fail("código errado");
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
