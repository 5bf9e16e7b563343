// The biometric second factor: the consent layer behind it and its three commands. No lock is
// held while a prompt is shown; what the person answered is judged against the state found
// after it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/names.h"
#include "security.h"
#include "security/internal.h"

using namespace sec_detail;

namespace {

const std::string consent_prompt = "Confirme para usar a " + std::string(platform::names::consent) + " no Quorvelle";
const std::string unlock_prompt = "Destravar o Quorvelle";
const std::string consent_label(platform::names::consent_label);

std::mutex consent_mutex;

platform::ConsentVerifier& consent_slot() {
  static platform::ConsentVerifier v = platform::consent_system();
  return v;
}

// Which verifier is in place; an answer about an earlier one is dropped.
uint64_t consent_epoch = 0;

platform::ConsentVerifier consent() {
  std::lock_guard g(consent_mutex);
  return consent_slot();
}

// Whether a prompt can be shown, as the verifier last said, asked on a thread of its own: asking
// means reaching a service over the system bus, which may hang. A command waits for a fresh
// answer only as long as an answer takes on a bus that answers; while the bus is slow it gets
// the answer kept from before at once.
struct Availability {
  std::mutex m;
  std::condition_variable asked, answered;
  std::optional<bool> known;
  uint64_t wanted = 0;  // asks made so far
  uint64_t done = 0;    // asks the latest answer covers
  bool slow = false;    // the latest ask took longer than a command waits
  std::thread worker;

  static constexpr auto command_wait = std::chrono::seconds(2);

  Availability() {
    worker = std::thread([this] { run(); });
    worker.detach();
  }

  void run() {
    std::unique_lock g(m);
    for (;;) {
      asked.wait(g, [&] { return wanted > done; });
      const uint64_t covers = wanted;
      g.unlock();
      platform::ConsentVerifier v;
      uint64_t epoch;
      {
        std::lock_guard c(consent_mutex);
        v = consent_slot();
        epoch = consent_epoch;
      }
      const auto started = std::chrono::steady_clock::now();
      const bool answer = v.available && v.available();
      const bool took_long = std::chrono::steady_clock::now() - started > command_wait;
      bool current;
      {
        std::lock_guard c(consent_mutex);
        current = epoch == consent_epoch;
      }
      g.lock();
      // An answer about a verifier since replaced is no answer: the ask goes again.
      if (!current) continue;
      known = answer;
      done = covers;
      slow = took_long;
      answered.notify_all();
    }
  }

  bool get(bool wait) {
    std::unique_lock g(m);
    const uint64_t mine = ++wanted;
    asked.notify_one();
    if (wait && !slow) answered.wait_for(g, command_wait, [&] { return done >= mine; });
    return known.value_or(false);
  }

  void forget() {
    std::lock_guard g(m);
    known.reset();
    slow = false;
  }
};

// Never destroyed: its thread waits on it until the process ends.
Availability& availability() {
  static Availability& a = *new Availability;
  return a;
}

}  // namespace

void sec_consent_set(platform::ConsentVerifier verifier) {
  {
    std::lock_guard g(consent_mutex);
    consent_slot() = std::move(verifier);
    ++consent_epoch;
  }
  availability().forget();
}

void sec_detail::hello_learn() { (void)availability().get(false); }

void sec_hello_cancel() {
  auto v = consent();
  if (v.cancel) v.cancel();
}

// Never waits on the bus itself: a caller waits up to 2 s for a fresh answer while the layer
// answers that fast, and otherwise gets the answer kept from before (false until one came), so
// the command thread may ask.
bool sec_hello_available() { return availability().get(true); }

Result<bool> sec_hello_check(Sec& sec) {
  auto v = consent();
  if (!v.available || !v.available())
    return fail("a " + std::string(platform::names::consent) + " não está configurada neste computador (" +
                std::string(platform::names::consent_settings) + ")");
  auto verified = v.verify(consent_prompt);
  if (!verified) return std::move(verified).take_error();
  auto held = lock_sec(sec);
  if (!held) return std::move(held).take_error();
  sec.setup.hello_ok = *verified;
  return *verified;
}

Result<SecStatus> sec_hello_set(AppDb& db, Sec& sec, const std::string& password, bool on) {
  {
    auto held = lock_turn(db, sec);
    if (!held) return std::move(held).take_error();
    auto c = read_config(held->conn, sec);
    if (!c) return std::move(c).take_error();
    TRY(password_check(held->conn, *c, sec, password));
  }
  if (on) {
    auto verified = consent().verify(consent_prompt);
    if (!verified) return std::move(verified).take_error();
    if (!*verified) return fail("a " + std::string(platform::names::consent) + " não confirmou");
  }
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  TRY(refuse_if_locked(*c, sec));
  // Without the authenticator nothing is left for a recovery code to stand in for.
  if (!on && !c->totp) c->codes.clear();
  c->hello = on;
  sec_log_add(*c, now_of(sec), consent_label + (on ? " ligada" : " desligada"), "");
  TRY(sec_config_write(held->conn, *c));
  TRY(held->turn.commit());
  return status_of(held->conn, *c, sec);
}

Result<SecStatus> sec_unlock_hello(AppDb& db, Sec& sec) {
  {
    auto held = lock_both(db, sec);
    if (!held) return std::move(held).take_error();
    auto c = read_config(held->conn, sec);
    if (!c) return std::move(c).take_error();
    TRY(second_step_due(sec));
    TRY(wait_test(*c, now_of(sec)));
    if (!c->hello) return fail("a " + std::string(platform::names::consent) + " não está ligada");
  }
  auto verified = consent().verify(unlock_prompt);
  if (!verified) return std::move(verified).take_error();
  auto held = lock_turn(db, sec);
  if (!held) return std::move(held).take_error();
  auto c = read_config(held->conn, sec);
  if (!c) return std::move(c).take_error();
  // The page may have gone back to the password while the prompt was open.
  TRY(second_step_due(sec));
  if (!*verified) return fail(attempt_failed(held->conn, *c, consent_label, now_of(sec)));
  TRY(unlock_done(*held, *c, sec, "senha + " + std::string(platform::names::consent)));
  return status_of(held->conn, *c, sec);
}
