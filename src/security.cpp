/*
 * Keeps the live lock state built from the stored `security` setting and decides how much a
 * desktop notice may show. Loading fills `sec.config` and `sec.locked` under the `Sec` mutex.
 * Later readers take the same mutex and count a poisoned one as locked.
 */
#include "security.h"

#include <chrono>
#include <cstdint>

#include "common/log.h"
#include "common/threads.h"
#include "lib/app.h"
#include "lib/settings.h"

void sec_state_init(Sec& sec, const Json& security) {
  auto g = sec.lock.lock();
  sec.config = security;
  // A missing setting arrives as a null value, which is not an object, so the app starts unlocked.
  sec.locked = security.is_object() && security.value("enabled", false) == true;
}

void sec_state_load(Sec& sec, sqlite3* conn, const std::filesystem::path&) {
  auto stored = setting_get(conn, "security");
  sec_state_init(sec, stored && *stored ? **stored : Json());
}

bool sec_is_locked(Sec& sec) {
  auto g = sec.lock.lock();
  return g.poisoned() || sec.locked;
}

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
    // A sequence cut off at the end of the text shrinks to the bytes left, so the read of `s[i +
    // 1]` below stays in range.
    if (i + len > s.size()) len = s.size() - i;
    uint32_t cp = c;
    // Controls 0x80 to 0x9f take two bytes in UTF-8: C2 85 gives 0x85 and is dropped. Longer
    // sequences keep their lead byte, 0xe0 or more, and pass.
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
  // Without a `Sec` the notice stays private. The guard's scope ends before the notifier is
  // called.
  bool private_notice = true;
  if (app.sec) {
    auto g = app.sec->lock.lock();
    private_notice = g.poisoned() || app.sec->locked || app.sec->windows_locked;
  }
  if (!app.notify) return;
  std::string error = private_notice
                          ? app.notify("Quorvelle", "Você tem um aviso novo. Abra o Quorvelle para ver.")
                          : app.notify(notice_text(title, 120), notice_text(body, 400));
  if (!error.empty()) logger("app_lib::security")->warn("notificação: {}", error);
}

Result<OJson> sec_status(AppDb&, Sec& sec) {
  auto g = sec.lock.lock();
  bool poisoned = g.poisoned();
  OJson s = OJson::object();
  s["enabled"] = sec.config.is_object() && sec.config.value("enabled", false) == true;
  s["locked"] = poisoned || sec.locked;
  s["stage"] = "senha";
  s["totp"] = false;
  s["hello"] = false;
  s["helloAvailable"] = false;
  s["idleMin"] = nullptr;
  s["lockWithWindows"] = false;
  s["codesLeft"] = 0;
  s["waitSecs"] = 0;
  s["log"] = OJson::array();
  return s;
}
