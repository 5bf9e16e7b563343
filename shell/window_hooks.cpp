/*
 * Narrows window and shortcut events to the case each hook acts on, then runs the callback on the
 * calling thread.
 */
#include "shell/window_hooks.h"

namespace shell {

void main_window_event(const App& app, std::string_view label, WindowEvent event,
                       const std::function<void(const App&)>& on_close) {
  if (event != WindowEvent::close_requested) return;
  if (label != "main") return;
  // A given `on_close` replaces the automatic backup; with neither set, nothing runs.
  if (on_close)
    on_close(app);
  else if (app.backup_auto)
    app.backup_auto(app, true);
}

void capture_shortcut_handler(const App& app, std::string_view, ShortcutState state,
                              const std::function<void(const App&)>& capture_open) {
  if (state == ShortcutState::released) return;
  if (capture_open) capture_open(app);
}

}  // namespace shell
