#pragma once
// The window door's decisions that need no window: which addresses are ours, what happens to a
// navigation, how a page's message reads, and the scripts that carry events into a page. The GTK
// side (window.cpp, window_gtk_view.cpp) only applies them.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace shell {

// True for an address of the pages' origin ("quorvelle://app/…"), as the web view reports it.
bool uri_is_ours(std::string_view uri);

// The catalogue path a request for `uri` asks for ("/index.html"), or nothing when the address is
// not of our origin. Query and fragment are not part of it; nothing is decoded.
std::optional<std::string> uri_asset_path(std::string_view uri);

enum class Navigation {
  allow,         // a page of ours (or a blank frame): load it
  open_outside,  // a web or mail address the user chose: hand it to the system's opener, stay
  block,         // anything else: stay, do nothing
};

// What a window does with a navigation (of the page or of one of its frames) or a request for a new
// window to `uri`. Only pages of our origin (and about:blank or about:srcdoc frames) load; an
// http, https or mailto address goes to the system's opener when the user chose it, and is
// otherwise dropped. A new window is never opened: for it `allow` means nothing to do.
Navigation navigation_decide(std::string_view uri, bool user_gesture);

// One message of a page, as the page bridge sends it.
struct BridgeMessage {
  enum class Kind { invoke, window } kind = Kind::invoke;
  std::string name;  // the command, or the window operation
  Json args = Json::object();
  bool bytes = false;  // the page passed raw bytes instead of an arguments object
};

// Reads a message: a JSON object with the per-window `token` the page bridge was given in member
// "t", "kind" "invoke" with "cmd" and optional "args" (an object) and "bytes" (true), or "kind"
// "window" with "op" and optional "args". Fails with the text the page then gets: a missing or
// wrong token refuses the call (it came from a frame the bridge was not installed in).
Result<BridgeMessage> bridge_message_read(std::string_view json_text, std::string_view token);

// The page's answer to a message, as the page bridge reads it: {"ok":<value>} or {"err":"…"}.
// `value_json` is already JSON text.
std::string bridge_reply_ok(std::string_view value_json);
std::string bridge_reply_err(std::string_view message);

// The user script the web view runs at document start in each frame of our origin: the page
// bridge (shell/bridge_webkit.js) called with this window's facts.
std::string bridge_user_script(std::string_view token, std::string_view label, std::string_view version);

// The script that hands a back-end event to the page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// The script that hands a window event ("resized", "close-requested") to the page bridge.
std::string window_event_script(std::string_view event, const Json& payload);

// True when the device folder `dev_dri` ("/dev/dri") holds a GPU's render node ("renderD128"):
// without one WebKit composites in software, where its DMA-BUF renderer's buffers only cost
// memory, so the window then asks for the shared-memory one.
bool render_node_present(std::string_view dev_dri);

// True when GTK will draw this program's windows on X11: the first backend of GDK_BACKEND that can
// be had ("x11", "wayland,x11" with no Wayland display), or GTK's own order ("*", unset) with no
// Wayland display. Backends other than these two count as not X11.
bool x11_session(const char* wayland_display, const char* gdk_backend);

// Where the print dialog proposes to save a page as PDF: `<documents>/<title>.pdf`, the title made
// a file name (no "/", control characters or leading dots; spaces at the ends trimmed; at most
// 120 bytes, never cutting a character), "documento" when nothing is left. A file address.
std::string print_output_uri(std::string_view title, const std::string& documents);

// A fresh random token for one window's bridge (32 hexadecimal digits).
std::string bridge_token_new();

// The page bridge's source (shell/bridge_webkit.js), compiled into the program.
std::string_view bridge_source();

}  // namespace shell
