#pragma once
// The system-wide shortcut of the quick-capture window, Ctrl+Shift+Space. On X11 the key is
// grabbed on the root window (with the Num Lock and Caps Lock variants), so it fires from any
// program; a key another program already holds is a failure. Other sessions (Wayland) have no
// such grab here: the registration fails with the reason.
#include <functional>

#include "common/result.h"

namespace platform {

// The shortcut as the user reads it in messages.
inline constexpr const char* capture_shortcut_text = "ctrl+shift+space";

// Grabs the capture shortcut and calls `pressed` with the moment of each press (the X server's
// time of the key event, for the window manager's focus rules). Runs on GTK's thread after GTK has
// started; `pressed` is called there too. Fails with the reason when the key cannot be held.
Result<void> capture_shortcut_register(std::function<void(unsigned time)> pressed);

}  // namespace platform
