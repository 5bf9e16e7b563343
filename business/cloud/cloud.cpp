#include "business/cloud/cloud.h"

#include <chrono>

#include "common/threads.h"

void cloud_backup_auto(const App&, bool) {
  // Nothing to do until backups can be written.
}

void cloud_thread_start(App app) {
  using namespace std::chrono_literals;
  start_periodic(300s, 300s, [app] { cloud_backup_auto(app, false); });
}
