#include "business/sync.h"

#include "common/threads.h"

void sync_background_run(const App&) {
  // Nothing to do until a pairing can exist.
}

void sync_thread_start(App app) {
  start_detached([app] { sync_background_run(app); });
}
