/*
 * Runs the system's file dialogs for three commands and remembers what they returned, so that a
 * path arriving later as text can be matched to a real choice. Each pick function asks through
 * show, builds its JSON answer from the text form of the path, and records the raw bytes in the
 * registry. The save and open checks look a grant up by its key, then test the extension on the
 * stored path, not on the text received. All grants sit in one process-wide registry whose lock is
 * taken only after the dialog has returned.
 */
#include "pick.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/poison.h"
#include "common/text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Below dialog_grants_max (20 against 32), so one multiple choice cannot push out grants it has
// just recorded itself.
constexpr size_t open_paths_looked_at = 20;
// Counted in characters, not bytes: 120 two-byte letters give a name of 240 bytes.
constexpr size_t suggested_name_chars = 120;
constexpr std::string_view invalid_extension = "extensão inválida";

struct Grant {
  std::string path;  // as the dialog gave it
  // dialog_path_key of `path`, computed once when recording; lookups compare this and never `path`
  // itself.
  std::string key;
  Clock::time_point time;
  DialogKind kind;
};

struct Registry {
  PoisonMutex lock;
  std::vector<Grant> grants;  // oldest first
  // Empty means the steady clock. Guarded by `lock` like the list.
  std::function<Clock::time_point()> clock;
};

// Built on first use; the language makes that first call safe from several threads at once.
Registry& registry() {
  static Registry r;
  return r;
}

// With the lock held. A holder that failed midway cannot have left the list half-changed (each
// change is one vector operation), so a poisoned lock is simply taken over.
Clock::time_point now_locked(Registry& r) { return r.clock ? r.clock() : Clock::now(); }

// Ages are cut to whole seconds: a grant 599.9 s old counts as 599 and stays, one of exactly 600 s
// goes.
void prune_locked(Registry& r, Clock::time_point now) {
  std::erase_if(r.grants, [now](const Grant& g) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - g.time) >= dialog_grant_life;
  });
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string joined(const std::vector<std::string>& items, std::string_view with) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += with;
    out += items[i];
  }
  return out;
}

// A missing dialog service must be an error here, because the callers read an empty list as a
// cancel.
Result<platform::DialogPaths> show(App& app, const platform::DialogRequest& request) {
  if (!app.dialogs) return fail(std::string(platform::dialogs_unavailable));
  return app.dialogs(request);
}

bool name_taken(const fs::path& p) {
  std::error_code ec;
  // A dangling link counts: writing would go through it.
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// --- path and name rules ---

std::string dialog_path_key(std::string_view path) {
  // The page gets the lossy text of a path, while the grant holds raw bytes. Applying the same
  // conversion to both sides makes their keys meet even when a name is not UTF-8.
  std::string text = utf8_lossy(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return lower_full(text);
}

// "/a/b.tar.GZ" gives "gz"; "name." gives an empty string, the same as no extension.
std::string path_ext_lower(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower_full(utf8_lossy(name.substr(dot + 1)));
}

std::vector<std::string> exts_dotted(const std::vector<std::string>& exts) {
  std::vector<std::string> out;
  out.reserve(exts.size());
  for (const auto& e : exts) out.push_back("." + e);
  return out;
}

// " .PDF " becomes "pdf"; ".tar.gz" becomes "tar.gz" and is dropped for its inner dot. Bad entries
// vanish silently, so callers must handle an empty result.
std::vector<std::string> ext_list_normalize(const std::vector<std::string>& exts) {
  std::vector<std::string> out;
  for (const auto& raw : exts) {
    std::string e = trim_unicode_space(utf8_lossy(raw));
    size_t dots = e.find_first_not_of('.');
    e = dots == std::string::npos ? std::string() : e.substr(dots);
    e = lower_full(e);
    if (e.empty() || e.size() > 10 || !std::all_of(e.begin(), e.end(), is_ascii_alnum)) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::string file_name_clean(std::string_view name) {
  static constexpr std::string_view removed = "\"*/:<>?\\|";
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool continuation = (c & 0xC0) == 0x80;
    if (!continuation) {
      if (removed.find(static_cast<char>(c)) != std::string_view::npos) continue;
      // Control characters too (C0, DEL, and C1 as U+0080 to U+009F): a terminal listing the
      // folder would obey them.
      if (c < 0x20 || c == 0x7F) continue;
      // In UTF-8, U+0080 to U+009F are the byte C2 followed by 80 to 9F; both bytes must go, or a
      // stray continuation byte would remain.
      if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
          static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
        ++i;
        continue;
      }
      // Tested only at the start of a character, so the 120th keeps all its continuation bytes and
      // the cut never splits one.
      if (chars == suggested_name_chars) break;
      ++chars;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// --- the registry ---

void dialog_path_record(std::string path, DialogKind kind) {
  Registry& r = registry();
  // Must precede the push below, which moves `path` away.
  std::string key = dialog_path_key(path);
  auto guard = r.lock.lock();
  Clock::time_point now = now_locked(r);
  // Expired grants go first, so that a live one is dropped only when the list is full of live
  // ones.
  prune_locked(r, now);
  if (r.grants.size() >= dialog_grants_max) r.grants.erase(r.grants.begin());
  // Appending keeps the list oldest first, which the eviction above relies on. The same path
  // chosen twice makes two grants, so a save path can then be used twice.
  r.grants.push_back(Grant{std::move(path), std::move(key), now, kind});
}

Result<std::string> dialog_path_check(std::string_view text, DialogKind kind) {
  Registry& r = registry();
  std::string key = dialog_path_key(trim_unicode_space(utf8_lossy(text)));
  auto guard = r.lock.lock();
  prune_locked(r, now_locked(r));
  auto it =
      std::find_if(r.grants.begin(), r.grants.end(), [&](const Grant& g) { return g.kind == kind && g.key == key; });
  if (it == r.grants.end()) return fail(std::string(dialog_path_refusal));
  if (kind == DialogKind::Open) return it->path;
  // Taken out before the erase, which destroys the grant and invalidates `it`.
  std::string path = std::move(it->path);
  r.grants.erase(it);
  return path;
}

Result<std::string> save_path_check(std::string_view text, std::string_view ext) {
  auto path = dialog_path_check(text, DialogKind::Save);
  if (!path) return path;
  // `ext` is only lower-cased, not stripped of dots: "PDF" matches "a.pdf", ".pdf" never does.
  if (path_ext_lower(*path) != lower_full(utf8_lossy(ext)))
    return fail("salve com a extensão ." + text_in_message(ext));
  return path;
}

Result<std::string> open_path_check(std::string_view text, const std::vector<std::string>& exts) {
  auto path = dialog_path_check(text, DialogKind::Open);
  if (!path) return path;
  std::string got = path_ext_lower(*path);
  // An empty entry in `exts` would match a file without extension; an empty list refuses every
  // file.
  for (const auto& e : exts)
    if (got == lower_full(utf8_lossy(e))) return path;
  return fail("escolha um arquivo " + text_in_message(joined(exts_dotted(exts), " ou ")));
}

// Grants already held keep the times of the previous clock, and their ages are then measured
// against the new one.
void dialog_clock_use(std::function<Clock::time_point()> now) {
  Registry& r = registry();
  auto guard = r.lock.lock();
  r.clock = std::move(now);
}

// Leaves the clock in place.
void dialog_paths_clear() {
  Registry& r = registry();
  auto guard = r.lock.lock();
  r.grants.clear();
}

// --- the commands ---

Result<Json> pick_folder(App& app, const std::string& title) {
  platform::DialogRequest request;
  request.kind = platform::PickerKind::folder;
  request.title = title;
  auto chosen = show(app, request);
  if (!chosen) return std::move(chosen).take_error();
  if (chosen->empty()) return Json(nullptr);
  std::string path = chosen->front();
  Json answer = utf8_lossy(path);
  dialog_path_record(std::move(path), DialogKind::Folder);
  return answer;
}

Result<Json> pick_open(App& app, const std::string& title, const std::string& label,
                       const std::vector<std::string>& exts, bool multiple, const std::optional<bool>& any_file) {
  const bool every_file = any_file.value_or(false);
  std::vector<std::string> allowed;
  if (!every_file) {
    allowed = ext_list_normalize(exts);
    if (allowed.empty()) return fail(std::string(invalid_extension));
  }
  platform::DialogRequest request;
  request.kind = multiple ? platform::PickerKind::open_many : platform::PickerKind::open_one;
  request.title = title;
  request.filter_label = label;
  request.filter_exts = allowed;
  request.any_file = every_file;
  auto chosen = show(app, request);
  if (!chosen) return std::move(chosen).take_error();
  // The limit applies before the extension filter: of 25 files with 5 unsuitable among the first
  // 20, 15 are answered.
  size_t looked_at = std::min(chosen->size(), multiple ? open_paths_looked_at : size_t{1});
  Json answer = Json::array();
  for (size_t i = 0; i < looked_at; ++i) {
    std::string& path = (*chosen)[i];
    if (!every_file && std::find(allowed.begin(), allowed.end(), path_ext_lower(path)) == allowed.end()) continue;
    // The answer is built before the path is moved into the registry.
    answer.push_back(utf8_lossy(path));
    dialog_path_record(std::move(path), DialogKind::Open);
  }
  return answer;
}

Result<Json> pick_save(App& app, const std::string& title, const std::string& default_name, const std::string& ext,
                       const std::string& label) {
  std::vector<std::string> cleaned = ext_list_normalize({ext});
  if (cleaned.empty()) return fail(std::string(invalid_extension));
  const std::string& wanted = cleaned.front();
  platform::DialogRequest request;
  request.kind = platform::PickerKind::save;
  request.title = title;
  request.filter_label = label;
  request.filter_exts = cleaned;
  request.suggested_name = file_name_clean(default_name);
  // Nothing is recorded until a name is settled, and a cancel in any round ends with null. With
  // "pdf" wanted, "notes.txt" becomes "notes.txt.pdf"; if that exists, the dialog reopens
  // suggesting it, and accepting it passes the extension test and leaves the loop.
  for (;;) {
    auto chosen = show(app, request);
    if (!chosen) return std::move(chosen).take_error();
    if (chosen->empty()) return Json(nullptr);
    std::string path = chosen->front();
    if (path_ext_lower(path) != wanted) {
      std::string longer = path + "." + wanted;
      // The system asked about replacing the name the user typed, not this one: ask again about
      // this one, in the same folder.
      if (name_taken(longer)) {
        fs::path p(longer);
        request.folder = p.parent_path().string();
        request.suggested_name = utf8_lossy(p.filename().string());
        continue;
      }
      path = std::move(longer);
    }
    Json answer = utf8_lossy(path);
    dialog_path_record(std::move(path), DialogKind::Save);
    return answer;
  }
}
