#include "lib/settings.h"

#include <algorithm>
#include <array>

#include "common/sql.h"
#include "common/text.h"
#include "index.h"

namespace {

// The keys the page may write. Everything else belongs to a module that writes it itself.
constexpr std::array<std::string_view, 20> settable_keys = {
    "ai.externalBase",    "ai.externalModel", "ai.localModel", "ai.mode",
    "ai.provider",        "backup.auto",      "backup.keep",   "guide.done",
    "onboarding.skipped", "profile.name",     "profile.role",  "shortcuts",
    "ui.banner.closed",   "ui.home",          "ui.menu",       "ui.segment",
    "ui.vocab",           "update.auto",      "vault.path",    "vault.sensitive",
};

// Kept away from the page: the app lock's record holds the password hash.
constexpr std::string_view hidden_from_page = "security";

bool settable(std::string_view key) {
  return std::find(settable_keys.begin(), settable_keys.end(), key) != settable_keys.end();
}

// One stored value, or none when the text is not a single JSON value.
std::optional<Json> value_read(const std::string& text) {
  auto v = json_parse(text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

}  // namespace

Result<std::optional<Json>> setting_get(sqlite3* conn, std::string_view key) {
  Stmt s(conn, "SELECT value FROM settings WHERE key = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, key);
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return std::optional<Json>{};
  }
  return value_read(s.text(0));
}

Result<void> setting_put(sqlite3* conn, std::string_view key, const Json& value) {
  Stmt s(conn,
         "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
         "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
  s.bind(1, key).bind(2, json_write(value));
  return s.run();
}

Result<std::string> setting_get_text(sqlite3* conn, std::string_view key) {
  auto v = setting_get(conn, key);
  if (!v) return std::move(v).take_error();
  if (!*v || !(*v)->is_string()) return std::string();
  return (*v)->get<std::string>();
}

Result<void> audit_write(sqlite3* conn, std::string_view action, const Json& detail) {
  Stmt s(conn, "INSERT INTO audit_log (action, detail) VALUES (?1, ?2)");
  s.bind(1, action).bind(2, json_write(detail));
  return s.run();
}

Result<Json> settings_all(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Stmt s(g->conn(), "SELECT key, value FROM settings");
  if (!s.ok()) return fail(s.error());
  Json out = Json::object();
  // A failure while stepping ends the scan with what was read so far.
  while (s.step()) {
    if (s.is_null(0) || s.is_null(1)) continue;
    std::string key = s.text(0);
    if (key == hidden_from_page) continue;
    if (auto v = value_read(s.text(1))) out[key] = std::move(*v);
  }
  return out;
}

Result<void> setting_set(AppDb& db, const std::string& key, const Json& value) {
  if (!settable(key)) return fail("configuração desconhecida: " + text_in_message(key));
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (key == "vault.path") {
    auto current = setting_get(conn, key);
    if (!current) return std::move(current).take_error();
    // A different folder makes the whole index stale; it is rebuilt from the new one.
    if (!*current || **current != value) TRY(index_clear(conn));
  }
  TRY(setting_put(conn, key, value));
  return audit_write(conn, "setting.set", Json{{"key", key}});
}
