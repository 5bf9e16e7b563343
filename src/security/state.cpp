#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdint>

#include "common/log.h"
#include "common/text.h"
#include "common/threads.h"
#include "lib/app.h"
#include "lib/settings.h"
#include "security.h"

void sec_setup_clear(SecSetup& s) {
  for (auto& code : s.codes) OPENSSL_cleanse(code.data(), code.size());
  if (s.totp_secret) OPENSSL_cleanse(s.totp_secret->data(), s.totp_secret->size());
  s = SecSetup{};
}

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
  return g.poisoned() || sec.locked || sec.unreadable;
}

std::string sec_totp_entry(const std::string& tag) { return "seguranca.totp." + tag; }

bool sec_hello_available() { return false; }

void sec_thread_start(App app) {
  using namespace std::chrono_literals;
  // The session check itself lands with the app lock; the cadence is fixed here.
  start_periodic(3s, 3s, [app] {});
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
