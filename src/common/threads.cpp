/*
 * Runs work on detached threads that nothing joins, the periodic form being an endless loop handed
 * to the one-shot starter.
 */
#include "common/threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

void start_detached(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "não foi possível iniciar uma tarefa de fundo: %s\n", e.what());
    std::exit(101);
  }
}

void start_periodic(std::chrono::milliseconds first, std::chrono::milliseconds every, std::function<void()> pass) {
  start_detached([first, every, pass = std::move(pass)] {
    std::this_thread::sleep_for(first);
    for (;;) {
      pass();
      // Counted from the end of a pass, so passes of one loop never overlap.
      std::this_thread::sleep_for(every);
    }
  });
}
