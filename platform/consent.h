#pragma once
// The user-consent check that can serve as the app lock's second factor: the system asks the
// person at the computer to prove who they are and tells whether they did.
//
// On Linux this is the fingerprint service fprintd on the system bus (net.reactivated.Fprint):
// available when it has a default reader and the user has an enrolled finger; a verification
// claims the reader for the user, waits for a finger ("any" of the enrolled ones) and lets the
// reader go. Faces and a PIN have no such service. The bus address is the usual one
// (DBUS_SYSTEM_BUS_ADDRESS when set), so tests point it at a private bus with a fake service.
// Tests may also use the scripted verifier, in process or, in test mode, through the file named by
// QUORVELLE_TEST_CONSENT.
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
  // Ends a prompt being shown as not verified (the person turned away from it); nothing when none
  // is shown. May be unset.
  std::function<void()> cancel;
};

// The verifier of this system, over fprintd. `available` asks the service each time (a few
// seconds at most on a bus that hangs). `verify` answers false for a service that is not there,
// no reader, no enrolled finger, a reader another program holds, a finger that does not match,
// the reader gone, and a cancel; other failures of the bus or the reader are its error text. The
// message is not shown: fprintd draws nothing. One verification at a time.
ConsentVerifier consent_system();

// One scripted ending of a prompt.
enum class ConsentEnding { verified, refused, error, hold };

// A verifier for unit tests. Each prompt takes the next queued ending; `hold` keeps the prompt
// open until release() gives its real ending (or its cancel, refused), so a test can act while the
// prompt is shown. An empty queue is a platform error.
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
