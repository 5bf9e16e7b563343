// The biometric second factor: the consent layer behind it and its three commands. No lock is
// held while a prompt is shown; what the person answered is judged against the state found
// after it.
#include <mutex>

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

platform::ConsentVerifier consent() {
  std::lock_guard g(consent_mutex);
  return consent_slot();
}

}  // namespace

void sec_consent_set(platform::ConsentVerifier verifier) {
  std::lock_guard g(consent_mutex);
  consent_slot() = std::move(verifier);
}

void sec_hello_cancel() {
  auto v = consent();
  if (v.cancel) v.cancel();
}

bool sec_hello_available() {
  auto v = consent();
  return v.available && v.available();
}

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
  return status_of(*c, sec);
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
  return status_of(*c, sec);
}
