#include <libnotify/notify.h>

#include <mutex>

#include "platform/notices.h"

namespace platform {

std::string notice_show(const std::string& title, const std::string& body) {
  // libnotify keeps process-wide state (its name, its connection to the service): one caller at
  // a time.
  static std::mutex serial;
  std::lock_guard guard(serial);
  if (!notify_is_initted() && !notify_init("Quorvelle")) return "o serviço de avisos não pôde ser iniciado";

  NotifyNotification* notice = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  notify_notification_set_app_name(notice, "Quorvelle");
  GError* error = nullptr;
  std::string why;
  if (!notify_notification_show(notice, &error)) why = error ? error->message : "o serviço de avisos recusou o aviso";
  g_clear_error(&error);
  g_object_unref(notice);
  return why;
}

}  // namespace platform
