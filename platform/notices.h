#pragma once
// Desktop notices: one short message shown by the session's notification service
// (org.freedesktop.Notifications over the session D-Bus, through libnotify), under the name
// "Quorvelle".
//
// The texts are shown as given: cutting them and hiding them while the app is locked is the
// caller's work (notify_send). The call blocks until the service has taken the notice or refused
// it, so it is meant for the command thread and background threads, not a window's thread.
#include <string>

namespace platform {

// Shows one notice. Returns the empty text on success, otherwise why it could not be shown (no
// session bus, no notification service, the service's refusal). Callable from any thread; calls
// are serialised.
std::string notice_show(const std::string& title, const std::string& body);

}  // namespace platform
