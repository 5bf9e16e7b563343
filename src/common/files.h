#pragma once
// Small file-system helpers for the data folder: owner-only folders and files, flushing, and the
// crash points of the crash tests.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

// The reason a system call failed with `err`, in Portuguese as the user reads it ("o disco está
// cheio"); an error without its own text is named by its number.
std::string sys_error_text(int err);

// Creates `folder` with any missing parents, each new one with `mode` less the write bits of
// group and others, whatever the umask (a umask of 000 leaves no folder others can write into);
// existing folders are left as they are. Fails with the system's text and the folder's path.
Result<void> folders_create(const std::filesystem::path& folder, unsigned mode = 0700);

// Creates `folder` with any missing parents (new ones owner-only too) and makes it owner-only
// (0700) whatever the umask; an existing folder is made 0700 too. Only `folder` itself is changed,
// never a parent that was there.
// Fails with the system's text.
Result<void> folder_make_private(const std::filesystem::path& folder);

// Takes every permission of group and others off `root` and everything below it, without
// following links: folders become 0700, files keep only their owner's bits. Entries that cannot
// be read or changed are skipped. Returns how many entries were changed. Never fails.
size_t tree_make_private(const std::filesystem::path& root);

// The folder `tmp` beside `path` (its parent joined with "tmp"), or the system's temporary
// folder when the path has no parent. Pure path arithmetic: creates nothing.
std::filesystem::path path_tmp_sibling(const std::filesystem::path& path);

// Flushes a file (or, with `folder`, a folder's entries) to the disk. Fails naming the path and,
// in Portuguese, the reason.
Result<void> path_flush(const std::filesystem::path& path, bool folder);

// Writes all of `bytes` to `fd`, again after an interrupted call; 0, or the errno of the failing
// write (EIO when a write takes nothing).
int fd_write_all(int fd, std::string_view bytes);

// Writes `bytes` as a sibling `path` + "." + process id + "-" + random tag + `suffix` (created
// with `mode`), flushes it, renames it over `path` and flushes the folder, so no reader ever sees
// the file half-written. The sibling is this writer's own: two writers of one name at once, in one
// process or two, each put a whole file in place (the last rename stays). Siblings of `path` left
// by writers whose process is gone are removed first. The crash point "file-part-written" lies
// between the flush and the rename. The system's text on failure, after the sibling was removed.
Result<void> file_write_replace(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0644,
                                std::string_view suffix = ".part");

// Moves `from` to `to` unless `to` exists: 0, EEXIST, or the errno of the failure.
int file_rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` into `folder` under the first free name of `name_for(0)`, `name_for(1)`, … (at
// most 100), never replacing a file that is there, even one another process is renaming in at the
// same moment. The sibling ".part" name is this writer's own (a random tag in it), so two writers
// never share one. Flushed before the rename and the folder after it; the crash point
// "file-part-written" lies between. Returns the name taken, or the system's text.
// With `owner`, the sibling's name carries it and the process id, for file_parts_stale_remove.
Result<std::string> file_write_new(const std::filesystem::path& folder, std::string_view bytes,
                                   const std::function<std::string(int)>& name_for, unsigned mode = 0644,
                                   std::string_view owner = {});

// Removes the ".part" siblings in `folder` that file_write_new left for `owner` in processes that
// are gone (killed midway); another owner's are left alone.
void file_parts_stale_remove(const std::filesystem::path& folder, std::string_view owner);

// True when a process with this id runs (also one of another user).
bool process_alive(long pid);

// Crash points for the crash tests. With QUORVELLE_TEST_CRASH_AT naming `point`, the process ends
// there at once with _exit(test_crash_status), leaving the files as a kill would. Honoured only
// after test_crash_points_allow(true) (test mode, or a test binary that asks for it).
inline constexpr int test_crash_status = 86;
void test_crash_points_allow(bool allowed);
void test_crash_point(std::string_view point);
