#include "business/automations.h"

#include <chrono>

#include "common/threads.h"

void auto_run_pass(const App&) {
  // No automation can be stored yet.
}

void auto_thread_start(App app) {
  using namespace std::chrono_literals;
  start_periodic(20s, 60s, [app] { auto_run_pass(app); });
}
