// The capture shortcut on Linux: keybinder-3.0 grabs the key on X11.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <memory>

#include "platform/shortcut.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform {

namespace {

constexpr const char* capture_keys = "<Ctrl><Shift>space";

void on_key(const char*, void* data) {
  (*static_cast<std::function<void(unsigned)>*>(data))(keybinder_get_current_event_time());
}

}  // namespace

Result<void> capture_shortcut_register(std::function<void(unsigned time)> pressed) {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return fail("esta sessão não é X11 e não oferece atalhos globais a programas");
  keybinder_init();
  auto* handler = new std::function<void(unsigned)>(std::move(pressed));  // lives with the grab
  // The library grabs inside its own trap of X errors; a key held elsewhere (BadAccess) still
  // reaches the server only on the next round trip, so the grab is checked in a trap of ours too.
  gdk_x11_display_error_trap_push(display);
  const bool bound = keybinder_bind(capture_keys, on_key, handler);
  gdk_display_sync(display);
  const int error = gdk_x11_display_error_trap_pop(display);
  if (!bound || error != 0) {
    if (bound) keybinder_unbind_all(capture_keys);
    delete handler;
    return fail("outro programa já usa a tecla");
  }
  return {};
#else
  (void)pressed;
  return fail("esta sessão não oferece atalhos globais a programas");
#endif
}

}  // namespace platform
