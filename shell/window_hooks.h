#pragma once
// The two hooks the window door registers besides the set-up and the command handler: what happens
// when a window is asked to close, and what the global capture shortcut does.
#include <functional>
#include <string_view>

#include "lib/app.h"

namespace shell {

enum class WindowEvent { close_requested, resized, focused, destroyed };

// Called by the shell for every event of every window. Only a close request of the window labelled
// exactly "main" does something: the on-close backup (`App::backup_auto` in on-close mode, or
// whatever `on_close` is given), run to its end before this returns. The close is never
// cancelled here, whatever the backup's outcome. Blocks for as long as the backup takes, so the
// shell calls it off its window thread.
void main_window_event(const App& app, std::string_view label, WindowEvent event,
                       const std::function<void(const App&)>& on_close = {});

enum class ShortcutState { pressed, released };

// Called by the global-shortcut service for every registered shortcut. Releasing does nothing;
// pressing opens the capture window through `capture_open` (which shows and focuses it, creating
// it first, and logs its own failures). The shortcut that fired is not looked at: the capture
// shortcut is the only one registered.
void capture_shortcut_handler(const App& app, std::string_view shortcut, ShortcutState state,
                              const std::function<void(const App&)>& capture_open);

}  // namespace shell
