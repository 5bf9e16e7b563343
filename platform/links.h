#pragma once
// Opening an address or a file with the desktop's default handler (the browser for web pages,
// the mail program for mailto:, the file manager or viewer for local files).
//
// The address goes to `xdg-open` found on PATH, as the single argument of an argument vector:
// no shell ever reads it, so spaces, quotes and ";" in it are only characters. Its exit code is
// its answer: a link counts as opened only when the opener says so, or when it is still running
// after a few seconds (some openers stay in front as long as the program they started); it is
// reaped either way. Tests put a recording `xdg-open` first on PATH.
#include <string_view>

#include "common/result.h"

namespace platform {

// Hands `target` (an absolute URI such as "https://…" or "mailto:…", or an absolute path) to the
// default handler and returns once the opener has answered (at most a few seconds). Fails, without
// starting anything, when `target` is empty, begins with "-" (which the opener would read as an
// option), or holds a NUL or a line break; when the opener cannot be started or ends with a failure
// (no program for the address, for one), fails with `start_lead` followed by the reason in
// Portuguese (callers that name what they tried to open give their own lead).
Result<void> link_open(std::string_view target, std::string_view start_lead = "não foi possível iniciar o xdg-open: ");

}  // namespace platform
