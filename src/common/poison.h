#pragma once
// A mutex that remembers a holder that left by an escaping fault (an exception unwinding
// through the guard). Once marked, the mark is never cleared; callers decide what it means.
#include <exception>
#include <mutex>

class PoisonMutex {
 public:
  class Guard {
   public:
    explicit Guard(PoisonMutex& m) : m_(&m), exceptions_(std::uncaught_exceptions()) { m_->mutex_.lock(); }
    Guard(Guard&& o) noexcept : m_(o.m_), exceptions_(o.exceptions_) { o.m_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!m_) return;
      if (std::uncaught_exceptions() > exceptions_) m_->poisoned_ = true;
      m_->mutex_.unlock();
    }
    // True when an earlier holder left by a fault.
    bool poisoned() const { return m_->poisoned_; }

   private:
    PoisonMutex* m_;
    int exceptions_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // read and written only with mutex_ held
};
