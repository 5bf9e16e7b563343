/*
 * Keeps the live state of the app lock and decides when it closes. Loading the state sets the
 * initial lock flags from the stored record; after that a check every three seconds compares the
 * desktop session with the previous reading and locks the app when the session becomes locked.
 * Notifications read the same flags, under the same mutex, to choose between their real text and a
 * neutral one.
 */
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include "common/log.h"
#include "common/text.h"
#include "common/threads.h"
#include "lib/app.h"
#include "lib/settings.h"
#include "platform/names.h"
#include "platform/session_lock.h"
#include "security.h"
#include "security/internal.h"

// The bytes are wiped in place before the assignment, which would otherwise let go of the buffers
// with the secrets still in them.
void sec_setup_clear(SecSetup& s) {
  for (auto& code : s.codes) OPENSSL_cleanse(code.data(), code.size());
  if (s.totp_secret) OPENSSL_cleanse(s.totp_secret->data(), s.totp_secret->size());
  s = SecSetup{};
}

// The first 4 digest bytes give 8 hex digits, so the same path string always yields the same tag
// and another spelling of the path yields a different one.
std::string sec_folder_tag(const std::filesystem::path& data_dir) {
  std::string text = data_dir.string();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), 4));
}

void sec_state_load(Sec& sec, sqlite3* conn, const std::filesystem::path& data_dir) {
  auto c = sec_config_read(conn);
  auto g = sec.lock.lock();
  sec_setup_clear(sec.setup);
  sec.tag = sec_folder_tag(data_dir);
  sec.stage = UnlockStage::Password;
  sec.windows_locked = false;
  // A record that cannot be read may belong to a lock that is on: start locked.
  sec.unreadable = !c;
  sec.locked = c ? c->enabled : true;
  if (!c) logger("app_lib::security")->warn("configuração de segurança ilegível: {}", c.error());
}

bool sec_is_locked(Sec& sec) {
  auto g = sec.lock.lock();
  // A poisoned mutex counts as locked, so a failure while the state was being changed cannot open
  // the app.
  return g.poisoned() || sec.locked || sec.unreadable;
}

std::string sec_totp_entry(const std::string& tag) { return "seguranca.totp." + tag; }

namespace {

std::mutex watch_mutex;

platform::SessionLockWatch& watch_slot() {
  static platform::SessionLockWatch w = platform::session_lock_system();
  return w;
}

platform::SessionLockWatch watch_get() {
  std::lock_guard g(watch_mutex);
  return watch_slot();
}

}  // namespace

void sec_session_watch_set(platform::SessionLockWatch watch) {
  std::lock_guard g(watch_mutex);
  watch_slot() = std::move(watch);
}

void sec_monitor_check(App& app, bool session_locked) {
  if (!app.sec || !app.db) return;
  // Database lock first, then the security lock, the same order as the commands; the reverse could
  // deadlock with them.
  auto db = app.db->lock.lock();
  if (db.poisoned() || !app.db->conn) return;
  auto s = app.sec->lock.lock();
  if (s.poisoned()) return;
  Sec& sec = *app.sec;
  bool was_locked = sec.windows_locked;
  sec.windows_locked = session_locked;
  // Only the change from unlocked to locked acts: readings of false, true, true lock once, on the
  // second.
  if (!session_locked || was_locked || sec.locked) return;

  auto turn = sec_detail::Turn::begin(app.db->conn.get());
  auto c = sec_config_read(app.db->conn.get());
  if (!c || !c->enabled || !c->lock_with_windows) return;
  sec.locked = true;
  sec.stage = UnlockStage::Password;
  sec_log_add(*c, sec_detail::now_of(sec), "Travado", std::string(platform::names::session_locked));
  // A failed write leaves the app locked all the same, only without the log item.
  (void)sec_config_write(app.db->conn.get(), *c);
  if (turn) (void)turn->commit();
  // Both locks are still held here and during the emit, so neither callback may wait for them.
  if (const auto& close = sec_detail::backup_view_closer()) close();
  if (app.emit) app.emit("seguranca-travou", Json(nullptr));
}

void sec_thread_start(App app) {
  using namespace std::chrono_literals;
  sec_detail::hello_learn();
  // The session is asked before either lock is taken: a bus that hangs delays only this thread.
  start_periodic(3s, 3s, [app]() mutable { sec_monitor_check(app, watch_get()()); });
}

namespace {

// Drops control characters (line feed kept) and keeps the first `max` characters.
std::string notice_text(const std::string& s, size_t max) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < s.size() && count < max;) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    if (i + len > s.size()) len = s.size() - i;
    uint32_t cp = c;
    if (len == 2) cp = ((c & 0x1f) << 6) | (s[i + 1] & 0x3f);
    // Two-byte sequences are decoded to catch U+0080 to U+009F: C2 85 gives 0x85 and is dropped.
    // Longer sequences keep their lead byte as `cp`, at least 0xE0, and so pass.
    bool control = (cp < 0x20 && cp != '\n') || (cp >= 0x7f && cp <= 0x9f);
    if (!control) {
      out.append(s, i, len);
      ++count;
    }
    i += len;
  }
  return out;
}

}  // namespace

void notify_send(App& app, const std::string& title, const std::string& body) {
  // Stays private when there is no security state to ask.
  bool private_notice = true;
  if (app.sec) {
    auto g = app.sec->lock.lock();
    private_notice = g.poisoned() || app.sec->locked || app.sec->unreadable || app.sec->windows_locked;
  }
  if (!app.notify) return;
  std::string error = private_notice ? app.notify("Quorvelle", "Você tem um aviso novo. Abra o Quorvelle para ver.")
                                     : app.notify(notice_text(title, 120), notice_text(body, 400));
  if (!error.empty()) logger("app_lib::security")->warn("notificação: {}", error);
}
