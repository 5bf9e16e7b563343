/*
 * Answers for cloud backups while they are off: the status is a fixed record with only the device
 * name looked up, and the timer's call does nothing.
 */
#include "business/cloud.h"

#include <chrono>

#include "common/threads.h"
#include "extras.h"

void cloud_backup_auto(const App&, bool) {
  // Nothing to do until cloud backups and sync can be turned on.
}

void cloud_thread_start(App app) {
  using namespace std::chrono_literals;
  // The lambda holds its own copy of the App, because the timer goes on after this call returns.
  start_periodic(300s, 300s, [app] { cloud_backup_auto(app, false); });
}

Result<OJson> cloud_status(AppDb&) {
  OJson s = OJson::object();
  s["configured"] = false;
  s["keyHere"] = false;
  s["enabled"] = false;
  s["folder"] = "";
  s["folderOk"] = false;
  s["everyHours"] = 4;
  s["onClose"] = false;
  s["passwordAt"] = "";
  s["lastAt"] = "";
  s["lastFile"] = "";
  s["lastError"] = "";
  s["device"] = device_name();
  s["peekAt"] = "";
  return s;
}
