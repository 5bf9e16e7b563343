/*
 * Stores the app lock's configuration as one JSON record in the settings table and turns it into
 * the status the page gets. Reading goes from the SQL row through the strict parser, whose rules
 * are the two JsonShape tables; writing goes through sec_config_json and replaces the record
 * whole. A change therefore means reading the record, editing it in memory and writing all of it
 * back. sec_status_build joins the record with live state and leaves salts, hashes and recovery
 * codes out.
 */
#include "security/config.h"

#include "common/json_strict.h"
#include "common/sql.h"
#include "lib/settings.h"

// The stored record reads strictly: an object only, every key (known or not) at most once, the
// log items with all three of theirs. Missing keys take the empty value of their type.
template <>
struct JsonShape<LogItem> {
  static constexpr std::array<std::string_view, 3> keys = {"at", "what", "how"};
  static constexpr auto members = std::make_tuple(&LogItem::at, &LogItem::what, &LogItem::how);
  static constexpr std::array<bool, 3> required = {true, true, true};
  static constexpr bool object_only = true;
  static constexpr bool any_repeat_fails = true;
};

template <>
struct JsonShape<Config> {
  static constexpr std::array<std::string_view, 13> keys = {
      "enabled",   "pw_salt", "pw_hash", "totp",       "hello",     "idle_min", "lock_with_windows",
      "code_salt", "codes",   "fails",   "wait_until", "last_step", "log"};
  // Each member pairs with the key at the same position in keys, so both lists must change
  // together and in the same order.
  static constexpr auto members =
      std::make_tuple(&Config::enabled, &Config::pw_salt, &Config::pw_hash, &Config::totp, &Config::hello,
                      &Config::idle_min, &Config::lock_with_windows, &Config::code_salt, &Config::codes, &Config::fails,
                      &Config::wait_until, &Config::last_step, &Config::log);
  static constexpr bool object_only = true;
  static constexpr bool any_repeat_fails = true;
  static Config blank() {
    // A default-made Config has 15 idle minutes and lock_with_windows on. Both are undone here, so
    // that a stored object without idle_min reads as none, not 15.
    Config c;
    c.idle_min.reset();
    c.lock_with_windows = false;
    return c;
  }
};

std::optional<Config> sec_config_parse(std::string_view text) {
  auto c = json_record_parse<Config>(text);
  if (!c) return std::nullopt;
  return std::move(*c);
}

Result<Config> sec_config_read(sqlite3* conn) {
  Stmt s(conn, "SELECT value FROM settings WHERE key = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, "security");
  // A false step means either no row or a database error; failed() tells them apart, so that an
  // error is not answered with the default record.
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return Config{};
  }
  if (s.is_null(0)) return Config{};
  auto c = sec_config_parse(s.text(0));
  return c ? std::move(*c) : Config{};
}

Json sec_config_json(const Config& c) {
  Json log = Json::array();
  for (const auto& item : c.log) log.push_back(Json{{"at", item.at}, {"what", item.what}, {"how", item.how}});
  Json j = Json::object();
  j["enabled"] = c.enabled;
  j["pw_salt"] = c.pw_salt;
  j["pw_hash"] = c.pw_hash;
  j["totp"] = c.totp;
  j["hello"] = c.hello;
  j["idle_min"] = c.idle_min ? Json(*c.idle_min) : Json(nullptr);
  j["lock_with_windows"] = c.lock_with_windows;
  j["code_salt"] = c.code_salt;
  j["codes"] = c.codes;
  j["fails"] = c.fails;
  j["wait_until"] = c.wait_until;
  j["last_step"] = c.last_step;
  j["log"] = std::move(log);
  return j;  // Json keeps its keys sorted, as the stored record wants
}

Result<void> sec_config_write(sqlite3* conn, const Config& c) {
  return setting_put(conn, "security", sec_config_json(c));
}

void sec_log_add(Config& c, uint64_t now, std::string what, std::string how) {
  c.log.insert(c.log.begin(), LogItem{now, std::move(what), std::move(how)});
  // A full log of 30 grows to 31 by the insert, and the resize drops the last item, the oldest.
  if (c.log.size() > sec_log_max) c.log.resize(sec_log_max);
}

uint64_t sec_codes_left(const Config& c) {
  uint64_t n = 0;
  for (const auto& code : c.codes)
    if (!code.empty()) ++n;
  return n;
}

SecStatus sec_status_build(const Config& c, bool locked, UnlockStage stage, bool hello_available, uint64_t now) {
  SecStatus s;
  s.enabled = c.enabled;
  s.locked = locked;
  s.stage = stage;
  s.totp = c.totp;
  s.hello = c.hello;
  s.hello_available = hello_available;
  s.idle_min = c.idle_min;
  s.lock_with_windows = c.lock_with_windows;
  s.codes_left = sec_codes_left(c);
  // The times are unsigned, so a plain subtraction would wrap once the wait is over. With
  // wait_until 1000, now 940 gives 60 and now 1000 gives 0.
  s.wait_secs = c.wait_until > now ? c.wait_until - now : 0;
  if (!locked) s.log = c.log;
  return s;
}

void to_json(OJson& j, const SecStatus& s) {
  OJson log = OJson::array();
  for (const auto& item : s.log) {
    OJson o = OJson::object();
    o["at"] = item.at;
    o["what"] = item.what;
    o["how"] = item.how;
    log.push_back(std::move(o));
  }
  j = OJson::object();
  j["enabled"] = s.enabled;
  j["locked"] = s.locked;
  j["stage"] = s.stage == UnlockStage::Password ? "senha" : "segundo";
  j["totp"] = s.totp;
  j["hello"] = s.hello;
  j["helloAvailable"] = s.hello_available;
  j["idleMin"] = s.idle_min ? OJson(*s.idle_min) : OJson(nullptr);
  j["lockWithWindows"] = s.lock_with_windows;
  j["codesLeft"] = s.codes_left;
  j["waitSecs"] = s.wait_secs;
  j["log"] = std::move(log);
  // sec_status_build does not set this field, so it stays false unless the caller fills it in.
  j["cloudBackup"] = s.cloud_backup;
}
