/*
 * Hands calls from other threads to one worker through a mutex-guarded queue; each is served with
 * the mutex released, so post never waits for a running command.
 */
#include "lib/command_thread.h"

#include "lib/gate.h"

CommandThread::CommandThread(App& app) : app_(app), thread_([this] { loop(); }) {}

CommandThread::~CommandThread() {
  {
    std::lock_guard g(m_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void CommandThread::post(Call call) {
  {
    std::lock_guard g(m_);
    queue_.push_back(std::move(call));
  }
  wake_.notify_one();
}

void CommandThread::loop() {
  for (;;) {
    Call call;
    {
      std::unique_lock g(m_);
      wake_.wait(g, [this] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping_ is set; remaining calls are served first.
      if (queue_.empty()) return;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    serve_call(app_, std::move(call));
  }
}
