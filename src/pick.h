#pragma once
// The native file pickers and the dialog-path registry between them and every command that writes
// or reads a path the user chose.
//
// Each path a picker returns is recorded as a grant {path as the dialog gave it, moment on the
// monotonic clock, kind}. The commands that later receive a path from the page accept it only
// through the checks below, which answer the dialog's own form of the path, never the page's. A
// grant lives 600 s; at most 32 are kept (the oldest goes first); a save or folder grant serves
// once, an open grant until it expires. Nothing is stored: a restart forgets every grant.
//
// The registry is process-wide behind its own lock, which each operation holds only for its list
// work; it is never held with db_lock or across a dialog. Any thread may call these functions.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "lib/app.h"

enum class DialogKind { Save = 0, Open = 1, Folder = 2 };

inline constexpr std::chrono::seconds dialog_grant_life{600};
inline constexpr size_t dialog_grants_max = 32;

// The refusal of every check when no live grant of the asked kind matches.
inline constexpr std::string_view dialog_path_refusal =
    "escolha o lugar de novo pela janela do sistema (o caminho não veio dela ou passou do tempo)";

// --- path and name rules ---

// The comparison key of a path: as text (ill-formed UTF-8 becomes U+FFFD), every "/" turned into
// "\", every trailing "\" removed, then full Unicode lower case.
std::string dialog_path_key(std::string_view path);

// The text after the last "." of the final component, lower-cased; empty when the component has
// no ".", or only a leading one (".bashrc"), or is "." or "..".
std::string path_ext_lower(std::string_view path);

// "." + each extension, in order.
std::vector<std::string> exts_dotted(const std::vector<std::string>& exts);

// Each extension trimmed of Unicode white space, stripped of leading dots and lower-cased; kept
// only when then 1 to 10 bytes of ASCII letters and digits. Order and duplicates are kept.
std::vector<std::string> ext_list_normalize(const std::vector<std::string>& exts);

// `name` without any of " * / : < > ? \ | and without control characters (U+0000 to U+001F,
// U+007F to U+009F), cut to its first 120 Unicode scalar values. Nothing else changes. `name`
// must be UTF-8.
std::string file_name_clean(std::string_view name);

// --- the registry ---

// Records `path` (bytes as the dialog gave them) as a grant of `kind`, after dropping the
// expired grants and, when 32 or more remain, the oldest. Never fails.
void dialog_path_record(std::string path, DialogKind kind);

// The recorded path of the first live grant of `kind` whose key equals the key of `text` trimmed
// of Unicode white space; a save or folder grant is used up by this, an open grant stays. Fails
// with dialog_path_refusal.
Result<std::string> dialog_path_check(std::string_view text, DialogKind kind);

// dialog_path_check with Save (the grant is used up either way), then the recorded path's
// extension must equal `ext` lower-cased, else "salve com a extensão .<ext as given>".
Result<std::string> save_path_check(std::string_view text, std::string_view ext);

// dialog_path_check with Open, then the recorded path's extension must equal one of `exts`
// lower-cased, else "escolha um arquivo " + the extensions dotted and joined by " ou ".
Result<std::string> open_path_check(std::string_view text, const std::vector<std::string>& exts);

// Test seams: the registry's clock (none: the monotonic clock again), and emptying it.
void dialog_clock_use(std::function<std::chrono::steady_clock::time_point()> now);
void dialog_paths_clear();

// --- the commands ---
// Task commands: the dialog's wait blocks the worker that runs them, not the command thread or
// the windows, and has no time-out. They take no database lock. Without a dialog service
// (app.dialogs unset) they fail with platform::dialogs_unavailable, never as a cancel. Every
// answered path is text, with U+FFFD for bytes of a name that are not UTF-8, while its grant keeps
// the dialog's own bytes.

// The chosen folder, recorded as a Folder grant; null when cancelled.
Result<Json> pick_folder(App& app, const std::string& title);

// The chosen files: of the first 20 returned, those whose extension is one of `exts` after
// ext_list_normalize, each recorded as an Open grant; [] when cancelled. "extensão inválida"
// before any dialog when no extension survives. With `any_file` true the filter shows every file
// (a program on Linux has no extension), `exts` is not read and no chosen file is dropped for its
// name; absent counts as false.
Result<Json> pick_open(App& app, const std::string& title, const std::string& label,
                       const std::vector<std::string>& exts, bool multiple, const std::optional<bool>& any_file);

// The chosen file with "." + `ext` (normalised) appended when its extension differs, recorded as
// a Save grant; null when cancelled. "extensão inválida" before any dialog when `ext` does not
// survive ext_list_normalize. When the appended name already exists the dialog opens again in that
// folder with that name suggested, so that the system's own overwrite question is asked about it.
Result<Json> pick_save(App& app, const std::string& title, const std::string& default_name, const std::string& ext,
                       const std::string& label);
