/*
 * Keeps the backup configuration as one JSON record in the settings table and serves the commands
 * that show and change it. Reading falls back to a default record, in which an empty `set` means
 * that backups were never set up; `cloud_set` refuses to work on such a record. Changes go through
 * read, modify and write of the whole record, so they belong under one hold of the database lock.
 * The path checks and the folder detection look at the disk and need no database.
 */
#include "business/cloud/config.h"

#include <algorithm>
#include <cstdlib>

#include "business/cloud/keys.h"
#include "business/peek.h"
#include "common/json_strict.h"
#include "common/sql.h"
#include "common/text.h"
#include "extras.h"
#include "lib/settings.h"

namespace fs = std::filesystem;
using cloud::Config;

// Keys and members are paired by position, so a new field must take the same place in both lists.
// The order also decides which value goes where when the record is stored as an array.
template <>
struct JsonShape<Config> {
  static constexpr std::array<std::string_view, 12> keys = {"enabled", "folder",   "everyHours", "onClose",
                                                            "set",     "wrapPw",   "wrapRk",     "passwordAt",
                                                            "lastAt",  "lastFile", "lastHash",   "lastError"};
  static constexpr auto members =
      std::make_tuple(&Config::enabled, &Config::folder, &Config::every_hours, &Config::on_close, &Config::set,
                      &Config::wrap_pw, &Config::wrap_rk, &Config::password_at, &Config::last_at, &Config::last_file,
                      &Config::last_hash, &Config::last_error);
};

namespace {

// The error code overload keeps a missing or unreadable path from throwing; it just counts as no
// folder.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);  // links followed
}

// An environment variable that is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !utf8_valid(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace

Result<Config> cloud_config_parse(std::string_view text) { return json_record_parse<Config>(text); }

Config cloud_config_read(sqlite3* conn) {
  Stmt q(conn, "SELECT value FROM settings WHERE key = 'cloud.backup'");
  if (!q.ok() || !q.step() || q.is_null(0)) return Config{};
  auto c = cloud_config_parse(q.text(0));
  return c ? std::move(*c) : Config{};
}

// Replaces the whole record: a caller that changes one field must start from `cloud_config_read`,
// or the wrapped keys and the last backup's data are lost.
Result<void> cloud_config_write(sqlite3* conn, const Config& c) {
  Json j = {
      {"enabled", c.enabled}, {"folder", c.folder},      {"everyHours", c.every_hours}, {"onClose", c.on_close},
      {"set", c.set},         {"wrapPw", c.wrap_pw},     {"wrapRk", c.wrap_rk},         {"passwordAt", c.password_at},
      {"lastAt", c.last_at},  {"lastFile", c.last_file}, {"lastHash", c.last_hash},     {"lastError", c.last_error}};
  return setting_put(conn, "cloud.backup", j);
}

Result<fs::path> cloud_folder_check(std::string_view text) {
  std::string folder = trim_unicode_space(text);
  // The trim comes first, so " /home/a " passes as "/home/a", while "backups" is refused before
  // the disk is looked at.
  if (folder.empty() || folder[0] != '/') return fail("escolha a pasta");
  if (!is_folder(folder)) return fail("a pasta não existe");
  return fs::path(folder);
}

Result<fs::path> cloud_version_path(const fs::path& folder, std::string_view name) {
  const std::string bad = "nome de arquivo inválido";
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return fail(bad);
  // Two dots are refused anywhere in the name, so "a..b.qbak" fails even without a separator.
  if (name.find("..") != std::string_view::npos || name.size() < 5 || !name.ends_with(".qbak")) return fail(bad);
  fs::path p = folder / std::string(name);
  std::error_code ec;
  // Anything that is not a folder goes on to the frame check, which opens only regular files.
  if (!fs::exists(p, ec) || fs::is_directory(p, ec)) return fail("versão não encontrada na pasta");
  return p;
}

Result<OJson> cloud_detect() {
  std::vector<std::pair<std::string, std::string>> candidates;  // (name, path)
  // Order matters here: when two entries give the same path, the earlier one's name is the one
  // shown.
  if (auto v = env_text("OneDriveConsumer")) candidates.emplace_back("OneDrive", *v);
  if (auto v = env_text("OneDrive")) candidates.emplace_back("OneDrive", *v);
  if (auto v = env_text("OneDriveCommercial")) candidates.emplace_back("OneDrive (trabalho)", *v);
  if (auto home = env_text("HOME")) {
    // Where the desktop clients keep their folders on Linux.
    fs::path h = *home;
    candidates.emplace_back("OneDrive", (h / "OneDrive").string());
    candidates.emplace_back("Dropbox", (h / "Dropbox").string());
    candidates.emplace_back("Google Drive", (h / "Google Drive").string());
    candidates.emplace_back("Google Drive", (h / "My Drive").string());
    candidates.emplace_back("iCloud Drive", (h / "iCloudDrive").string());
  }
  OJson out = OJson::array();
  std::vector<std::string> seen;
  for (const auto& [name, path] : candidates) {
    if (path.empty() || !is_folder(path)) continue;
    // Paths are compared as text, so two spellings of one folder would both be listed.
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    OJson entry = OJson::object();
    entry["name"] = name;
    entry["path"] = path;
    out.push_back(std::move(entry));
  }
  return out;
}

Result<OJson> cloud_status(AppDb& db) {
  auto c = with_db_lock(db, [](sqlite3* conn) -> Result<Config> { return cloud_config_read(conn); });
  if (!c) return std::move(c).take_error();
  auto key = cloud_key_load(c->set);
  OJson s = OJson::object();
  s["configured"] = !c->set.empty() && !c->wrap_pw.empty();
  // A key load that fails shows the same as a key that is not on this computer.
  s["keyHere"] = key.ok() && key->has_value();
  s["enabled"] = c->enabled;
  s["folder"] = c->folder;
  s["folderOk"] = !c->folder.empty() && is_folder(c->folder);
  // The default record holds 0 here; it is shown as 4, the interval the timer also falls back to.
  s["everyHours"] = c->every_hours > 0 ? c->every_hours : 4;
  s["onClose"] = c->on_close;
  s["passwordAt"] = c->password_at;
  s["lastAt"] = c->last_at;
  s["lastFile"] = c->last_file;
  s["lastError"] = c->last_error;
  s["device"] = device_name();
  auto peek = peek_status();
  s["peekAt"] = peek ? peek->at : "";
  return s;
}

Result<void> cloud_set(AppDb& db, bool enabled, int64_t every_hours, bool on_close,
                       const std::optional<std::string>& folder) {
  if (every_hours != 1 && every_hours != 4 && every_hours != 24) return fail("frequência inválida");
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // Read and written under the same lock, so the fields not set here keep their stored values.
    Config c = cloud_config_read(conn);
    if (c.set.empty()) return fail("configure o backup antes");
    // No folder keeps the stored one, but an empty text is refused by the check. A refusal returns
    // before the write, so the switch and the frequency stay unchanged too.
    if (folder) {
      auto checked = cloud_folder_check(*folder);
      if (!checked) return std::move(checked).take_error();
      c.folder = checked->string();
    }
    c.enabled = enabled;
    c.every_hours = every_hours;
    c.on_close = on_close;
    return cloud_config_write(conn, c);
  });
}
