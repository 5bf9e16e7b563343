#pragma once
// The user-consent check that can serve as the app lock's second factor: the system asks the
// person at the computer to prove who they are (a fingerprint, a face) and tells whether they did.
//
// This Linux desktop has no such verifier for an application: a polkit prompt proves the system
// password, not the user's face or finger to this app, so the system verifier always answers
// "unavailable". Tests use the scripted verifier instead, in process or, in test mode, through
// the file named by QUORVELLE_TEST_CONSENT.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

struct ConsentVerifier {
  // Whether a prompt can be shown here at all.
  std::function<bool()> available;
  // Shows the prompt with `message` above it and waits for the person, with no time-out. True
  // when they were verified; false for every other ending (refused, cancelled, no device). A
  // failure is the platform's own text.
  std::function<Result<bool>(const std::string& message)> verify;
};

// The verifier of this system: unavailable, and a prompt fails with that text.
ConsentVerifier consent_system();

// One scripted ending of a prompt.
enum class ConsentEnding { verified, refused, error, hold };

// A verifier for unit tests. Each prompt takes the next queued ending; `hold` keeps the prompt
// open until release() gives its real ending, so a test can act while the prompt is shown. An
// empty queue is a platform error.
class ConsentScript {
 public:
  void available_set(bool on);
  void push(ConsentEnding ending, std::string error_text = "");
  // Ends the held prompt with `ending` (not `hold`).
  void release(ConsentEnding ending, std::string error_text = "");
  // Blocks until a prompt is being held open.
  void held_wait();
  // The messages of every prompt shown so far, in order.
  std::vector<std::string> shown();
  ConsentVerifier verifier();

 private:
  struct Ending {
    ConsentEnding kind;
    std::string error_text;
  };
  Result<bool> prompt(const std::string& message);

  std::mutex m_;
  std::condition_variable cv_;
  bool available_ = true;
  std::deque<Ending> queue_;
  std::vector<std::string> shown_;
  bool holding_ = false;
  std::optional<Ending> released_;
};

// The scripted verifier of the browser tests. `file` holds a JSON object {"available": bool,
// "answers": [...]}, each answer "verified", "refused", "hold" or {"error": text}; every prompt
// takes the first answer and writes the rest back, and appends {"message"} as one JSON line to
// `file` + ".shown". A held prompt waits until the file gains the member "release" (one answer,
// not "hold"), which it removes and ends with. A missing or unreadable file is unavailable.
ConsentVerifier consent_scripted_file(std::filesystem::path file);

}  // namespace platform
