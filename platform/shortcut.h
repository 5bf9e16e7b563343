#pragma once
// The system-wide shortcut of the quick-capture window, Ctrl+Shift+Space. Where the session bus
// offers the desktop's GlobalShortcuts portal, the shortcut is bound through it (the desktop may
// ask the user first, and may refuse). Otherwise, on X11, the key is grabbed on the root window
// (with the Num Lock and Caps Lock variants), so it fires from any program; a key another program
// already holds is a failure. Elsewhere (Wayland without the portal) the registration fails.
#include <functional>
#include <string>

namespace platform {

// The shortcut as the user reads it in messages.
inline constexpr const char* capture_shortcut_text = "ctrl+shift+space";

// Takes the capture shortcut and calls `pressed` on each press with its moment: the X server's time
// of the key event, or 0 when the press came without a time of that clock (then the window code
// uses the current time). Runs on GTK's thread after GTK has started and returns at once; the
// portal's answers come later on that thread. When the shortcut cannot be had, `failed` is called
// once with the reason, before this returns or later. `pressed` and `failed` run on GTK's thread.
void capture_shortcut_register(std::function<void(unsigned time)> pressed,
                               std::function<void(const std::string& reason)> failed);

}  // namespace platform
