#pragma once
// The application context of the window door: the fixed settings the shell needs before any window
// exists (identity, the main window, the pages' policy, which window operations pages may call).
// Every item is a constant; the context is built once per process, on a thread of its own with a
// large stack, and only read afterwards, from any thread.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace shell {

// How a window is made. The shell creates only `main` from the context; later windows (the capture
// window) bring their own definition and fall under the same policy and permissions.
struct WindowConfig {
  std::string label;
  std::string page;  // the catalogue entry the window opens, without the leading "/"
  std::string title;
  int width = 0, height = 0;          // at creation, in logical pixels
  int min_width = 0, min_height = 0;  // the window cannot be made smaller
  bool centred = true;
  bool decorations = false;  // no system frame or title bar: the page draws its own
  bool transparent = true;   // only what the page paints is visible
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool maximised = false;
  bool fullscreen = false;
  bool keep_above = false;    // stays over every other window
  bool skip_taskbar = false;  // no taskbar button and no place in the pager
};

// The quick-capture window: small, frameless, over the others and out of the taskbar.
WindowConfig capture_window_config();

struct AppContext {
  std::string product_name;
  std::string version;     // the running version, dotted ("0.3.1")
  std::string identifier;  // names the data folder and the keyring entries
  WindowConfig main_window;
  std::string policy;  // the content-security policy of every page served to a window
};

// The scheme and host under which the windows' pages are served; together the pages' origin.
inline constexpr std::string_view page_scheme = "quorvelle";
inline constexpr std::string_view page_host = "app";
inline constexpr std::string_view page_origin = "quorvelle://app";

// Builds the context. Fails when the catalogue holds no entry page or the version is not dotted
// numbers, which only a broken build can cause.
Result<AppContext> app_context_build();

// The stack of the thread that builds the context: 8 MiB.
inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `context_stack_bytes` and waits for it to end.
// Fails with "unable to create thread with 8MiB stack: <the system's reason>" when the thread
// cannot be made; `work` has then not run.
Result<void> run_on_large_stack(const std::function<void()>& work);

// What start-up does with the two: the context, built on the large-stack thread. On any failure it
// writes one line on standard error and ends the process with status 101.
AppContext app_context_create();

// The shell's own operations that a page may ask for besides the program's commands, by the name
// the page bridge sends. They never pass through the lock gate, so a locked app can still be
// minimised, maximised, closed and dragged.
inline constexpr std::array<std::string_view, 15> window_operations = {
    // the seven changes a page may make
    "close",
    "destroy",
    "hide",
    "minimize",
    "setFocus",
    "startDragging",
    "toggleMaximize",
    // queries
    "isMaximized",
    "isMinimized",
    "isFocused",
    "isVisible",
    "innerSize",
    "scaleFactor",
    // the page holds the close request while it has close handlers
    "holdClose",
    // the user's Documents folder
    "documentDir",
};

// The window labels whose pages may call the operations above.
inline constexpr std::array<std::string_view, 2> window_labels = {"main", "captura"};

// Whether the page of the window labelled `label` may call `operation`: only the operations above,
// only from the windows above (labels compared exactly). Everything else a shell could do to a
// window (its title, size, position, decorations…) is refused.
bool window_operation_allowed(std::string_view label, std::string_view operation);

// The refusal a page gets for an operation that is not allowed.
std::string window_operation_refusal(std::string_view operation);

}  // namespace shell
