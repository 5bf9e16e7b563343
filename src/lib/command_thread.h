#pragma once
// The command thread: every call a door receives is served here, in arrival order, so that no
// command ever runs on a window's thread. Task commands leave it at once for the worker pool.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "lib/app.h"

class CommandThread {
 public:
  // Starts the thread; `app` must outlive it.
  explicit CommandThread(App& app);
  // Serves what was already posted, then stops.
  ~CommandThread();
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // Queues one call; its responder is called exactly once, from this thread or a worker.
  void post(Call call);

 private:
  void loop();

  App& app_;
  std::mutex m_;
  std::condition_variable wake_;
  std::deque<Call> queue_;
  bool stopping_ = false;
  std::thread thread_;
};
