#include "lib/settings.h"

#include <algorithm>
#include <array>

#include "common/sql.h"
#include "common/text.h"
#include "index.h"

namespace {

// The keys the page may write. Everything else belongs to a module that writes it itself.
// "chat.done" (the chat's day log: titles, names, the commands that undo them) and "mkt.dest" (the
// links' last destination per scope) are user text the page keeps here, encrypted, rather than in
// the web view's storage.
constexpr std::array<std::string_view, 22> settable_keys = {
    "ai.externalBase",   "ai.externalModel",  "ai.localModel",     "ai.mode",
    "ai.provider",       "backup.auto",       "backup.keep",       "chat.done",
    "guide.done",        "mkt.dest",          "onboarding.skipped", "profile.name",
    "profile.role",      "shortcuts",         "ui.banner.closed",  "ui.home",
    "ui.menu",           "ui.segment",        "ui.vocab",          "update.auto",
    "vault.path",        "vault.sensitive",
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

bool setting_is_local(std::string_view key) {
  static constexpr std::string_view exact[] = {
      "cloud.backup",       "vault.path",   "vault.sensitive", "backup.auto", "backup.keep",
      "prospect.gmapsPath", "extras.prefs", "shortcuts",       "seed.done",   "security",
      // The chat's log names this computer's rows by id, as its browser storage did before.
      "chat.done",
  };
  if (key.starts_with("sync.") || key.starts_with("ai.")) return true;
  return std::find(std::begin(exact), std::end(exact), key) != std::end(exact);
}

Result<LocalSettings> settings_local_read(sqlite3* conn) {
  Stmt s(conn, "SELECT key, value FROM settings");
  if (!s.ok()) return fail(s.error());
  LocalSettings out;
  while (s.step()) {
    if (s.is_null(0)) continue;
    std::string key = s.text(0);
    if (setting_is_local(key)) out.emplace_back(std::move(key), s.text(1));
  }
  if (s.failed()) return fail(s.error());
  return out;
}

Result<void> settings_local_restore(sqlite3* conn, const LocalSettings& kept) {
  return sql_atomically<void>(conn, [&]() -> Result<void> {
    std::vector<std::string> gone;
    {
      Stmt s(conn, "SELECT key FROM settings");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        if (s.is_null(0)) continue;
        std::string key = s.text(0);
        if (!setting_is_local(key)) continue;
        bool in_kept = std::any_of(kept.begin(), kept.end(), [&](const auto& kv) { return kv.first == key; });
        if (!in_kept) gone.push_back(std::move(key));
      }
      if (s.failed()) return fail(s.error());
    }
    Stmt del(conn, "DELETE FROM settings WHERE key = ?1");
    if (!del.ok()) return fail(del.error());
    for (const auto& key : gone) TRY(del.reset().bind(1, key).run());
    Stmt put(conn,
             "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value, "
             "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
    if (!put.ok()) return fail(put.error());
    for (const auto& [key, value] : kept) TRY(put.reset().bind(1, key).bind(2, value).run());
    return {};
  });
}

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
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    Stmt s(conn, "SELECT key, value FROM settings");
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
  });
}

Result<void> setting_set(AppDb& db, const std::string& key, const Json& value) {
  if (!settable(key)) return fail("configuração desconhecida: " + text_in_message(key));
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    if (key == "vault.path") {
      auto current = setting_get(conn, key);
      if (!current) return std::move(current).take_error();
      // A different folder makes the whole index stale; it is rebuilt from the new one.
      if (!*current || **current != value) TRY(index_clear(conn));
    }
    TRY(setting_put(conn, key, value));
    return audit_write(conn, "setting.set", Json{{"key", key}});
  });
}
