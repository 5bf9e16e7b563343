// The platform side of the app lock: the biometric commands over a scripted consent verifier and
// over a fake fprintd on a private bus, the session-lock monitor over a fake logind there, and the
// private notices. Through the
// real dispatcher on a live encrypted database.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "fakes/private_bus.h"
#include "fixtures/live.h"
#include "platform/names.h"
#include "platform/vault.h"
#include "security.h"
#include "security/crypto.h"

namespace {

using platform::ConsentEnding;
const std::string pw = "senha-boa-1";

// Every platform edge is replaced here by something the test holds: a memory vault, a clock that
// stands still, a scripted verifier, and two vectors that collect what the app would have sent to
// the page and to the desktop.
struct LockPlatform : LiveApp {
  // In seconds, and it moves only when a test adds to it. That makes the wait after wrong attempts
  // exact: 12 s into a wait of 30 leaves 18.
  uint64_t now = 1'700'000'010;
  // Answers are queued with push before the command that prompts. shown() keeps the message of
  // each prompt, so its size tells whether a command prompted at all.
  platform::ConsentScript consent;
  std::vector<std::pair<std::string, Json>> events;
  std::vector<std::pair<std::string, std::string>> notices;

  void SetUp() override {
    LiveApp::SetUp();
    platform::vault_use_memory();
    // The lambda reads the field at each call, so a later `now += 12` counts without setting the
    // clock again.
    sec.clock = [this] { return now; };
    sec_state_load(sec, conn(), dir);
    sec_consent_set(consent.verifier());
    app.emit = [this](const std::string& e, const Json& payload) { events.emplace_back(e, payload); };
    app.notify = [this](const std::string& t, const std::string& b) {
      notices.emplace_back(t, b);
      return std::string();
    };
  }
  void TearDown() override {
    // sec_consent_set takes no app or state, so what it sets outlives the fixture, while the
    // scripted verifier came from `consent`, which is destroyed with it. The system verifier is
    // therefore put back here.
    sec_consent_set(platform::consent_system());
    LiveApp::TearDown();
  }

  // Expects success and returns the parsed answer, or a null Json when the text does not parse. It
  // uses EXPECT because ASSERT cannot be used in a function that returns a value, so after a
  // failure the test goes on.
  Json call_ok(const std::string& name, const Json& args = Json::object()) {
    Answer a = send_json(name, args);
    EXPECT_TRUE(a.ok) << name << " " << json_write(args) << " → " << a.text;
    auto j = json_parse(a.text);
    return j.ok() ? *j : Json();
  }
  // Returns the answer's text even when the command succeeded against expectation; the caller's
  // comparison then fails as well and shows what came back.
  std::string call_err(const std::string& name, const Json& args = Json::object()) {
    Answer a = send_json(name, args);
    EXPECT_FALSE(a.ok) << name << " " << json_write(args) << " → " << a.text;
    return a.text;
  }
  // Reads the configuration back from the database and not from `sec`, so a check on it proves
  // what was written.
  Config stored() {
    auto c = sec_config_read(conn());
    EXPECT_TRUE(c.ok());
    return c.ok() ? *c : Config{};
  }
  // The newest log item is at index 0. An item with an empty `how` still gets the separator, which
  // is why some expected texts end in " / ".
  std::string last_log() {
    Config c = stored();
    return c.log.empty() ? "<vazio>" : c.log[0].what + " / " + c.log[0].how;
  }
  // The lock with the password and the biometric check, set up through the wizard's commands.
  void setup_with_hello() {
    call_ok("sec_setup_password", {{"password", pw}});
    // The answer has to be queued before the check, which takes it from the script.
    consent.push(ConsentEnding::verified);
    EXPECT_EQ(call_ok("sec_hello_check"), Json(true));
    auto codes = call_ok("sec_codes_new").get<std::vector<std::string>>();
    // Finishing is confirmed with one of the codes just issued, here the fourth; at() throws if
    // fewer came.
    call_ok("sec_setup_finish", {{"confirm", codes.at(3)}});
  }
  void setup_password_only() {
    call_ok("sec_setup_password", {{"password", pw}});
    // No second step was checked and no codes were made, so there is nothing to confirm with and
    // the text is empty.
    call_ok("sec_setup_finish", {{"confirm", ""}});
  }
  // Locked and past the password, at the second step.
  void at_second_step() {
    // Needs a second step to be due: the biometric check set up, or the totp flag written into the
    // stored configuration. With a password alone the unlock is complete after the password, and
    // the stage check below would fail.
    call_ok("sec_lock", {{"reason", "botao"}});
    Json s = call_ok("sec_unlock_password", {{"password", pw}});
    EXPECT_EQ(s["stage"], "segundo");
  }
};

// --- the consent layer and its commands ---

const std::string not_set_up =
    "a biometria não está configurada neste computador (configurações do sistema › Usuários › Login por impressão "
    "digital)";

TEST(Consent, TheSystemVerifierWithoutTheServiceIsUnavailable) {
  PrivateBus bus;
  // The address has to be in place before the verifier asks. A private bus without services also
  // keeps a fingerprint service of the machine running the tests from answering.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
  auto v = platform::consent_system();
  EXPECT_FALSE(v.available());
  // No reader to be verified on: the person was not verified, and nothing failed.
  EXPECT_EQ(v.verify("x").value(), false);
  // The environment belongs to the whole process, so a later test would otherwise look for this
  // test's bus after it has ended.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(LockPlatform, WithoutAVerifierEveryStatusSaysUnavailable) {
  PrivateBus bus;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
  // Takes the place of the scripted verifier from SetUp, so the commands below ask the empty
  // private bus.
  sec_consent_set(platform::consent_system());
  EXPECT_EQ(call_ok("sec_status")["helloAvailable"], false);
  call_ok("sec_setup_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_hello_check"), not_set_up);
  EXPECT_FALSE(sec.setup.hello_ok);
  // The refused check does not block the set-up: it can still be finished, with the password as
  // the only step.
  Json s = call_ok("sec_setup_finish", {{"confirm", ""}});
  EXPECT_EQ(s["helloAvailable"], false);
  EXPECT_EQ(s["hello"], false);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(LockPlatform, CheckRemembersTheAnswerInTheSetUp) {
  struct Case {
    ConsentEnding ending;
    bool ok;
    // The whole text of the answer: JSON when the command succeeds, the error's own words when it
    // fails.
    const char* answer;
  } cases[] = {
      {ConsentEnding::verified, true, "true"},
      {ConsentEnding::refused, true, "false"},
      {ConsentEnding::error, false, "o leitor sumiu"},
  };
  call_ok("sec_setup_password", {{"password", pw}});
  for (const auto& c : cases) {
    // Each round starts from true, so the refusal shows the value being cleared and the platform
    // failure shows it being kept.
    sec.setup.hello_ok = true;
    // The text is pushed with all three endings but comes out only in the error's answer; the
    // other two answer with a bare true or false.
    consent.push(c.ending, "o leitor sumiu");
    Answer a = send_json("sec_hello_check");
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.text, c.answer);
    // A platform failure leaves the remembered answer as it was.
    EXPECT_EQ(sec.setup.hello_ok, c.ok ? std::string(c.answer) == "true" : true);
  }
  EXPECT_EQ(consent.shown().back(), "Confirme para usar a biometria no Quorvelle");
  consent.available_set(false);
  EXPECT_EQ(call_err("sec_hello_check"), not_set_up);
  EXPECT_EQ(call_ok("sec_status")["helloAvailable"], false);
  // The status follows the verifier both ways, so a reader that comes back is offered again
  // without a new set-up.
  consent.available_set(true);
  EXPECT_EQ(call_ok("sec_status")["helloAvailable"], true);
}

TEST_F(LockPlatform, SetUpWithTheBiometricCheckLogsItsName) {
  setup_with_hello();
  EXPECT_EQ(last_log(), "Segurança ligada / senha + biometria");
  EXPECT_TRUE(stored().hello);
}

TEST_F(LockPlatform, TurningTheBiometricCheckOnAndOff) {
  setup_password_only();
  // Taken as a base, so that the counts below cover only the prompts of this test: one refused,
  // one failed and two verified give prompts + 4.
  size_t prompts = consent.shown().size();
  // A wrong password: no prompt, and an attempt counted.
  EXPECT_EQ(call_err("sec_hello_set", {{"password", "errada-123"}, {"on", true}}), "Senha não confere");
  EXPECT_EQ(consent.shown().size(), prompts);
  EXPECT_EQ(stored().fails, 1u);

  // Neither of the next two endings turns the check on. A refusal is answered with the command's
  // own words, a platform failure with the text it came with.
  consent.push(ConsentEnding::refused);
  EXPECT_EQ(call_err("sec_hello_set", {{"password", pw}, {"on", true}}), "a biometria não confirmou");
  EXPECT_FALSE(stored().hello);
  consent.push(ConsentEnding::error, "o leitor sumiu");
  EXPECT_EQ(call_err("sec_hello_set", {{"password", pw}, {"on", true}}), "o leitor sumiu");
  EXPECT_FALSE(stored().hello);

  consent.push(ConsentEnding::verified);
  Json s = call_ok("sec_hello_set", {{"password", pw}, {"on", true}});
  EXPECT_EQ(s["hello"], true);
  EXPECT_EQ(s["helloAvailable"], true);
  EXPECT_EQ(last_log(), "Biometria ligada / ");
  // On again while on: a new prompt and a second log item.
  consent.push(ConsentEnding::verified);
  call_ok("sec_hello_set", {{"password", pw}, {"on", true}});
  // The log is newest first, so the two items of turning it on twice sit at 0 and 1.
  Config c = stored();
  EXPECT_EQ(c.log[0].what, "Biometria ligada");
  EXPECT_EQ(c.log[1].what, "Biometria ligada");
  EXPECT_EQ(consent.shown().size(), prompts + 4);

  // Off needs no prompt.
  s = call_ok("sec_hello_set", {{"password", pw}, {"on", false}});
  EXPECT_EQ(s["hello"], false);
  EXPECT_EQ(last_log(), "Biometria desligada / ");
  EXPECT_EQ(consent.shown().size(), prompts + 4);
}

TEST_F(LockPlatform, TurningItOffEmptiesTheCodesOnlyWithoutTheAuthenticator) {
  setup_with_hello();
  EXPECT_EQ(call_ok("sec_status")["codesLeft"], 10);
  std::string salt = stored().code_salt;
  // No authenticator is on, so turning the check off leaves no second step, and the ten codes go
  // down to 0. Their salt stays as it was.
  EXPECT_EQ(call_ok("sec_hello_set", {{"password", pw}, {"on", false}})["codesLeft"], 0);
  EXPECT_EQ(stored().code_salt, salt);

  // With the authenticator on, the codes stay.
  Config c = stored();
  // Written straight to the database to go round the authenticator's own set-up. The next command
  // picks it up, so it works from the stored configuration.
  c.totp = true;
  c.hello = true;
  // Ten filler entries; only their number matters here, since no code is entered.
  c.codes.assign(10, std::string(64, 'a'));
  ASSERT_TRUE(sec_config_write(conn(), c).ok());
  EXPECT_EQ(call_ok("sec_hello_set", {{"password", pw}, {"on", false}})["codesLeft"], 10);
}

TEST_F(LockPlatform, TurningItOnIsRefusedWhileLocked) {
  setup_password_only();
  call_ok("sec_lock", {{"reason", "botao"}});
  // The password given is the right one, so the refusal comes from the lock alone.
  EXPECT_EQ(call_err("sec_hello_set", {{"password", pw}, {"on", true}}), "o Quorvelle está travado");
}

TEST_F(LockPlatform, UnlockingWithTheBiometricCheck) {
  setup_with_hello();
  call_ok("sec_lock", {{"reason", "botao"}});
  // The check is on, yet it cannot be the first step: the password has to come before it.
  EXPECT_EQ(call_err("sec_unlock_hello"), "digite a senha primeiro");
  // This leaves the app at the second step, where the failed check below keeps it; the next check
  // follows without typing the password again.
  call_ok("sec_unlock_password", {{"password", pw}});
  // A platform failure is no wrong attempt.
  consent.push(ConsentEnding::error, "o leitor sumiu");
  EXPECT_EQ(call_err("sec_unlock_hello"), "o leitor sumiu");
  EXPECT_EQ(stored().fails, 0u);
  consent.push(ConsentEnding::verified);
  Json s = call_ok("sec_unlock_hello");
  EXPECT_EQ(s["locked"], false);
  // The status carries the log newest first, so index 0 is the unlock that was just made.
  EXPECT_EQ(s["log"][0]["what"], "Destravado");
  EXPECT_EQ(s["log"][0]["how"], "senha + biometria");
  EXPECT_EQ(consent.shown().back(), "Destravar o Quorvelle");
  EXPECT_EQ(call_err("sec_unlock_hello"), "o Quorvelle já está destravado");
}

TEST_F(LockPlatform, UnlockingWithTheCheckTurnedOff) {
  setup_password_only();
  Config c = stored();
  c.totp = true;  // a second step is due, but not this one
  ASSERT_TRUE(sec_config_write(conn(), c).ok());
  // The totp flag is enough for the password to lead to a second step, where the biometric way is
  // refused because `hello` is off.
  at_second_step();
  EXPECT_EQ(call_err("sec_unlock_hello"), "a biometria não está ligada");
}

TEST_F(LockPlatform, FiveRefusedChecksStartTheWait) {
  setup_with_hello();
  at_second_step();
  // The count has to start at zero, or the fifth refusal below would not be the one that starts
  // the wait.
  ASSERT_EQ(stored().fails, 0u);
  for (int i = 1; i <= 4; ++i) {
    consent.push(ConsentEnding::refused);
    EXPECT_EQ(call_err("sec_unlock_hello"), "Biometria não confere") << i;
  }
  consent.push(ConsentEnding::refused);
  EXPECT_EQ(call_err("sec_unlock_hello"), "Biometria não confere. Muitas tentativas: espere 30 s");
  EXPECT_EQ(last_log(), "Tentativa errada / Biometria");
  size_t prompts = consent.shown().size();
  // The wait of 30 s has 18 left after this. The command is refused before any prompt opens, so
  // the number of prompts stays the same and no answer has to be queued.
  now += 12;
  EXPECT_EQ(call_err("sec_unlock_hello"), "muitas tentativas erradas: espere 18 s");
  EXPECT_EQ(consent.shown().size(), prompts);
}

TEST_F(LockPlatform, GoingBackWhileThePromptIsOpenKeepsTheAppLocked) {
  setup_with_hello();
  at_second_step();
  consent.push(ConsentEnding::hold);
  // Runs on a thread of its own, because a held prompt blocks the command until release is called.
  auto answer = std::async(std::launch::async, [this] { return send_json("sec_unlock_hello"); });
  // Returns once the prompt is open. Without this wait sec_back could run before the unlock had
  // passed its first checks, and the test would say nothing about an open prompt.
  consent.held_wait();
  // No lock is held while the prompt shows: other commands run.
  EXPECT_EQ(call_ok("sec_back")["stage"], "senha");
  // The prompt ends with a yes, but by then the stage is back at the password. The command looks
  // at the state again after the prompt, so the late yes unlocks nothing.
  consent.release(ConsentEnding::verified);
  Answer a = answer.get();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "digite a senha primeiro");
  EXPECT_EQ(call_ok("sec_status")["locked"], true);
  // A command that has nothing to do with the lock is refused too, so the data is still closed and
  // not just the status.
  EXPECT_EQ(send_json("projects_list").text, "o Quorvelle está travado");
}

TEST(Consent, TheScriptFileDrivesThePrompts) {
  TempDir tmp("consent");
  auto file = tmp.path / "consent.json";
  auto v = platform::consent_scripted_file(file);
  // There is no file yet, which counts as unavailable. The verifier reads the file at each ask, so
  // writing it afterwards is enough.
  EXPECT_FALSE(v.available());
  // The temporary stream is closed at the end of the statement, so the whole text is written
  // before the next ask reads it.
  std::ofstream(file) << R"({"available":true,"answers":["verified","refused",{"error":"sem leitor"},"hold"]})";
  EXPECT_TRUE(v.available());
  EXPECT_EQ(v.verify("a").value(), true);
  EXPECT_EQ(v.verify("b").value(), false);
  EXPECT_EQ(v.verify("c").error(), "sem leitor");
  auto held = std::async(std::launch::async, [&] { return v.verify("d"); });
  // No answer after 300 ms shows that "hold" waits for a change of the file and does not end the
  // prompt by itself.
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Rewriting the file lets the held prompt go: "release" ends it with a yes. The answers are now
  // empty, so the next ask fails with the text for an empty script.
  std::ofstream(file) << R"({"available":true,"answers":[],"release":"verified"})";
  EXPECT_EQ(held.get().value(), true);
  EXPECT_EQ(v.verify("e").error(), "roteiro de biometria vazio");
  // One JSON line for each prompt, in order. The last one is there although it found no answer, so
  // the message is recorded even when the ask fails.
  EXPECT_EQ(
      file_text(file.string() + ".shown"),
      "{\"message\":\"a\"}\n{\"message\":\"b\"}\n{\"message\":\"c\"}\n{\"message\":\"d\"}\n{\"message\":\"e\"}\n");
}

// --- the fingerprint service ---

std::filesystem::path fprintd_program() { return std::filesystem::path(QUORVELLE_BIN).parent_path() / "fake_fprintd"; }

// The fake records the user each call names, so the expected calls are built from the account the
// tests run under.
std::string user_name() {
  struct passwd* pw = getpwuid(getuid());
  // getpwuid returns null for an account without an entry; the name is then empty.
  return pw && pw->pw_name ? pw->pw_name : "";
}

// The system verifier against a fake fprintd (or none) on a private bus taken as the system bus.
struct Fingerprint : ::testing::Test {
  // A new fixture is made for each test, so each starts on a bus without a fingerprint service
  // until it starts a fake there.
  PrivateBus bus;
  void SetUp() override { setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1); }
  void TearDown() override { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

TEST_F(Fingerprint, AvailableWithAReaderAndAnEnrolledFinger) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> args;  // none: no service on the bus
    bool want;
  } cases[] = {
      {"a reader and a finger", std::vector<std::string>{}, true},
      {"two fingers", std::vector<std::string>{"--fingers=right-index-finger,left-thumb"}, true},
      {"no reader", std::vector<std::string>{"--no-device"}, false},
      {"no enrolled finger", std::vector<std::string>{"--fingers="}, false},
      {"the reader held by another program", std::vector<std::string>{"--busy"}, true},
      {"no service", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Lives for one round, so the next case finds the bus without a service again.
    std::optional<FakeFprintd> fake;
    // An empty list and no list differ: the empty one starts the fake with its defaults, a reader
    // and an enrolled finger, while none leaves the bus without the service.
    if (c.args) fake.emplace(bus, fprintd_program(), *c.args);
    // A reader held by another program still counts as available, because only a reader and an
    // enrolled finger are looked for; that it is busy comes out at the claim, in a verification.
    EXPECT_EQ(platform::consent_system().available(), c.want) << c.name;
    // Asking claims nothing.
    if (fake) {
      for (const auto& call : fake->calls()) EXPECT_EQ(call.find("Claim"), std::string::npos) << c.name;
    }
  }
  // Here the connection itself cannot be made, a different failure from a bus where nobody offers
  // the service.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvelle-bus", 1);
  EXPECT_FALSE(platform::consent_system().available()) << "no bus";
}

TEST_F(Fingerprint, VerificationEndings) {
  const std::string user = user_name();
  // The calls of a verification that got as far as the reader, in order. VerifyStop and Release
  // close it after a failure just as after a match, since a claim left open would keep the reader
  // from other programs.
  const std::vector<std::string> whole = {"GetDefaultDevice", "Claim " + user, "ListEnrolledFingers " + user,
                                          "VerifyStart any",  "VerifyStop",    "Release"};
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> args;
    std::string want;  // "true", "false" or the error text
    // The shorter lists show where a verification stops. A reader that could not be claimed is not
    // released, while one without an enrolled finger was claimed already and is let go without
    // starting a scan.
    std::vector<std::string> calls;
  } cases[] = {
      {"a match", std::vector<std::string>{"--results=verify-match"}, "true", whole},
      {"a match after a scan to do again",
       std::vector<std::string>{"--results=verify-swipe-too-short,verify-finger-not-centered,verify-match"}, "true",
       whole},
      {"no match", std::vector<std::string>{"--results=verify-no-match"}, "false", whole},
      {"the reader gone", std::vector<std::string>{"--results=verify-disconnected"}, "false", whole},
      {"the reader failing", std::vector<std::string>{"--results=verify-unknown-error"},
       "o leitor de impressão digital falhou", whole},
      {"the reader held by another program",
       std::vector<std::string>{"--busy", "--results=verify-match"},
       "false",
       {"GetDefaultDevice", "Claim " + user}},
      {"no reader", std::vector<std::string>{"--no-device"}, "false", {"GetDefaultDevice"}},
      {"no enrolled finger",
       std::vector<std::string>{"--fingers=", "--results=verify-match"},
       "false",
       {"GetDefaultDevice", "Claim " + user, "ListEnrolledFingers " + user, "Release"}},
      {"no service", std::nullopt, "false", {}},
  };
  for (const auto& c : cases) {
    std::optional<FakeFprintd> fake;
    if (c.args) fake.emplace(bus, fprintd_program(), *c.args);
    auto got = platform::consent_system().verify("Destravar o Quorvelle");
    // Folds yes, no and failure into one text, so a single column of the table covers all three.
    EXPECT_EQ(got.ok() ? (*got ? "true" : "false") : got.error(), c.want) << c.name;
    if (fake) {
      // Compares whole lists, so an extra call or a changed order fails, not only a missing call.
      EXPECT_EQ(fake->calls(), c.calls) << c.name;
    }
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvelle-bus", 1);
  auto got = platform::consent_system().verify("x");
  ASSERT_FALSE(got.ok()) << "no bus";
  // rfind from position 0 looks only at the start of the text; the reason that follows it is not
  // fixed here.
  EXPECT_EQ(got.error().rfind("o serviço de impressão digital falhou: ", 0), 0u) << got.error();
}

// Whether the reader, once waiting for a finger, was stopped and then let go (other asks may come
// between and after).
bool stopped_and_released(const std::vector<std::string>& calls) {
  // Each search begins where the one before ended, so a Release ahead of the VerifyStop does not
  // count. If a call is not found, the next search runs over an empty range and ends at end() too.
  auto start = std::find(calls.begin(), calls.end(), "VerifyStart any");
  auto stop = std::find(start, calls.end(), "VerifyStop");
  return start != calls.end() && stop != calls.end() && std::find(stop, calls.end(), "Release") != calls.end();
}

// Polls the fake until the reader waits for a finger.
void reader_waits(FakeFprintd& fake) {
  // Ends only once the call is seen, so a verification must already be under way on another thread
  // when this is called.
  for (;;) {
    auto calls = fake.calls();
    if (std::find(calls.begin(), calls.end(), "VerifyStart any") != calls.end()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(Fingerprint, ACancelLetsTheReaderGoAsNotVerified) {
  FakeFprintd fake(bus, fprintd_program());  // no finger ever comes
  auto v = platform::consent_system();
  // It is not kept for later either: the verification started next still reaches the reader, or
  // reader_waits would not return.
  v.cancel();  // with nothing shown, nothing happens
  auto answer = std::async(std::launch::async, [&] { return v.verify("Destravar o Quorvelle"); });
  reader_waits(fake);
  v.cancel();
  auto got = answer.get();
  // A cancel is an answer, "not verified", and not a failure. ASSERT stops here because the value
  // read next exists only on success.
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_FALSE(*got);
  EXPECT_TRUE(stopped_and_released(fake.calls()));
}

TEST_F(Fingerprint, TheServiceEndingWhileTheReaderWaitsIsAFailure) {
  FakeFprintd fake(bus, fprintd_program());
  auto v = platform::consent_system();
  auto answer = std::async(std::launch::async, [&] { return v.verify("Destravar o Quorvelle"); });
  reader_waits(fake);
  // Ends the fake's process in the middle of the reading, so no result and no goodbye from the
  // reader can come.
  child_stop(fake.pid, fake.out);
  auto got = answer.get();
  ASSERT_FALSE(got.ok());
  // A reader that goes away counts as not verified, but a service that goes away is an error. The
  // difference matters to the unlock, which counts a refusal as a wrong attempt and an error as
  // none.
  EXPECT_EQ(got.error(), "o serviço de impressão digital saiu do ar durante a leitura");
}

// The commands over the fingerprint service: the set-up's check, the unlock, and the page going back
// while the reader waits, which holds no lock meanwhile.
struct LockFingerprint : LockPlatform {
  PrivateBus bus;
  void SetUp() override {
    // The base installs the scripted verifier, and the tests here run the set-up over it before
    // any fake exists. The bus address matters once they change to the system verifier.
    LockPlatform::SetUp();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    LockPlatform::TearDown();
  }
};

TEST_F(LockFingerprint, UnlockingWithAFinger) {
  setup_with_hello();
  // From here on the commands ask the service on the private bus; the script has done its part in
  // the set-up.
  sec_consent_set(platform::consent_system());
  at_second_step();
  {
    // Each fake lives for one block, so that the next can take the service's place on the bus.
    FakeFprintd fake(bus, fprintd_program(), {"--results=verify-no-match"});
    EXPECT_EQ(call_err("sec_unlock_hello"), "Biometria não confere");
    EXPECT_EQ(last_log(), "Tentativa errada / Biometria");
  }
  {
    // A reader in use elsewhere is answered like a finger that does not match, not as a failure.
    // These two refusals stay below the five that start the wait, so the match in the next block
    // is still tried.
    FakeFprintd fake(bus, fprintd_program(), {"--busy"});
    EXPECT_EQ(call_err("sec_unlock_hello"), "Biometria não confere");
  }
  {
    FakeFprintd fake(bus, fprintd_program(), {"--results=verify-match"});
    Json s = call_ok("sec_unlock_hello");
    EXPECT_EQ(s["locked"], false);
    EXPECT_EQ(s["helloAvailable"], true);
    EXPECT_EQ(last_log(), "Destravado / senha + biometria");
  }
  // Without the service the status says so and the set-up's check refuses before any reader.
  EXPECT_EQ(call_ok("sec_status")["helloAvailable"], false);
  EXPECT_EQ(call_err("sec_hello_check"), not_set_up);
}

TEST_F(LockFingerprint, GoingBackWhileTheReaderWaitsLetsItGo) {
  setup_with_hello();
  // Changed after the set-up and before the second step, so only the unlock depends on a fake.
  sec_consent_set(platform::consent_system());
  at_second_step();
  FakeFprintd fake(bus, fprintd_program());  // no finger ever comes
  auto answer = std::async(std::launch::async, [this] { return send_json("sec_unlock_hello"); });
  // Going back has to meet a reading under way; without this wait it could come before the unlock
  // had started one.
  reader_waits(fake);
  // Neither the database nor the lock state is held while the reader waits.
  EXPECT_EQ(call_ok("sec_status")["stage"], "segundo");
  EXPECT_EQ(call_ok("sec_back")["stage"], "senha");
  // Returns only because going back cancelled the reading: the fake sends no result of its own.
  Answer a = answer.get();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "digite a senha primeiro");
  EXPECT_TRUE(stopped_and_released(fake.calls()));
  EXPECT_EQ(call_ok("sec_status")["locked"], true);
  // Going back is not a wrong attempt.
  EXPECT_NE(last_log(), "Tentativa errada / Biometria");
  EXPECT_EQ(stored().fails, 0u);
}

// --- the session-lock monitor ---

struct Monitor : LockPlatform {
  // The time for locking when idle is set as well, but the clock stands still, so a lock in these
  // tests comes from the session and not from idling.
  void lock_prefs(bool with_session) {
    setup_password_only();
    call_ok("sec_prefs", {{"idleMin", 15}, {"lockWithWindows", with_session}});
  }
};

TEST_F(Monitor, LocksOnceWhenTheSessionLocks) {
  lock_prefs(true);
  int closed = 0;
  sec_backup_view_closer_set([&] { ++closed; });
  // The session's state is handed in as a value, so the test plays the session itself. This first
  // check sees it unlocked, and the next one is then a change to locked.
  sec_monitor_check(app, false);
  EXPECT_TRUE(events.empty());
  sec_monitor_check(app, true);
  EXPECT_EQ(call_ok("sec_status")["locked"], true);
  EXPECT_EQ(last_log(), "Travado / sessão bloqueada");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "seguranca-travou");
  // The event carries no payload; the lock's details are in the status and the log.
  EXPECT_TRUE(events[0].second.is_null());
  EXPECT_EQ(closed, 1);

  // Unlocked while the session stays locked: no new lock until it is seen unlocked.
  call_ok("sec_unlock_password", {{"password", pw}});
  // The session was already seen locked, so this is no change. If the state alone locked the app,
  // nobody could stay unlocked while the session reports itself locked.
  sec_monitor_check(app, true);
  EXPECT_EQ(call_ok("sec_status")["locked"], false);
  sec_monitor_check(app, false);
  sec_monitor_check(app, true);
  EXPECT_EQ(call_ok("sec_status")["locked"], true);
  // Two changes to locked, two events; the check in between, which found no change, sent none.
  EXPECT_EQ(events.size(), 2u);
  // The closer holds a reference to the local `closed`, so it has to be taken out before the test
  // returns.
  sec_backup_view_closer_set(nullptr);
}

TEST_F(Monitor, AnAppAlreadyLockedGetsNothing) {
  lock_prefs(true);
  // The command itself sends no event, so one found below could only come from the monitor.
  call_ok("sec_lock", {{"reason", "botao"}});
  size_t items = stored().log.size();
  sec_monitor_check(app, true);
  // A second log item would hide that the person had locked the app by hand before the session
  // did.
  EXPECT_EQ(stored().log.size(), items);
  EXPECT_TRUE(events.empty());
}

TEST_F(Monitor, WithoutLockingWithTheSessionOnlyNoticesTurnPrivate) {
  lock_prefs(false);
  sec_monitor_check(app, true);
  EXPECT_EQ(call_ok("sec_status")["locked"], false);
  EXPECT_TRUE(events.empty());
  // The session's state is remembered even when it does not lock the app: this notice goes out
  // with the private text, and the one after the session is unlocked keeps its own title.
  call_ok("app_notify", {{"title", "Prazo"}, {"body", "Entregar hoje"}});
  sec_monitor_check(app, false);
  call_ok("app_notify", {{"title", "Prazo"}, {"body", "Entregar hoje"}});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].first, "Quorvelle");
  EXPECT_EQ(notices[0].second, "Você tem um aviso novo. Abra o Quorvelle para ver.");
  EXPECT_EQ(notices[1].first, "Prazo");
}

TEST_F(Monitor, WithTheLockOffNothingLocks) {
  // No set-up was made, so there is no password to get back in with, and the session's lock has to
  // leave the app open.
  sec_monitor_check(app, true);
  EXPECT_EQ(call_ok("sec_status")["locked"], false);
  EXPECT_TRUE(events.empty());
}

TEST_F(Monitor, BrokenLocksSkipTheCheck) {
  lock_prefs(true);
  try {
    // The exception leaves the block while the guard is alive, which marks the lock as broken, as
    // if a command had failed halfway through a change.
    auto g = sec.lock.lock();
    throw std::runtime_error("falha com a trava na mão");
  } catch (const std::runtime_error&) {
  }
  // Neither locks nor throws: with the state in doubt the check ends without an event, and the
  // newest log item is still the set-up's.
  sec_monitor_check(app, true);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(stored().log[0].what, "Segurança ligada");
}

// The system watch over the fake logind, taken as the system bus; the session bus has no screen
// saver. Without any service the session never counts as locked.
TEST_F(Monitor, LogindsHintThroughThePrivateBus) {
  PrivateBus bus;
  std::filesystem::path fake = std::filesystem::path(QUORVELLE_BIN).parent_path() / "fake_logind";
  // The session bus is the private one too, so a screen saver on the machine running the tests
  // cannot answer in its place.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  {
    // First no bus to connect to, then a bus without logind. Both have to count as not locked, or
    // the app would lock on a machine that lacks the service.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quorvelle-bus", 1);
    auto none = platform::session_lock_system();
    EXPECT_FALSE(none());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    auto no_logind = platform::session_lock_system();
    EXPECT_FALSE(no_logind());
  }
  // Started only now, because the checks above need the bus without it.
  FakeLogind logind(bus, fake);
  auto watch = platform::session_lock_system();
  lock_prefs(true);
  // Seen unlocked first, so that the hint set below reaches the monitor as a change.
  sec_monitor_check(app, watch());
  EXPECT_EQ(call_ok("sec_status")["locked"], false);
  logind.locked_hint_set(true);
  sec_monitor_check(app, watch());
  EXPECT_EQ(call_ok("sec_status")["locked"], true);
  EXPECT_EQ(last_log(), "Travado / sessão bloqueada");
  logind.locked_hint_set(false);
  // The same watch is asked again and follows the hint back, so it does not keep its first answer.
  EXPECT_FALSE(watch());
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// --- a system bus that takes the connection and never answers ---

// `fn`'s result when it came within `limit`; none otherwise (its thread is then left to itself).
template <class F>
auto within(std::chrono::seconds limit, F fn) -> std::optional<decltype(fn())> {
  // Shared with the thread, so a function that ends after the limit still has a place for its
  // value when this call has already returned.
  auto kept = std::make_shared<std::promise<decltype(fn())>>();
  auto got = kept->get_future();
  // Detached because a join, or the destructor of a future from std::async, would wait for the
  // very function that hangs.
  std::thread([kept, fn]() mutable { kept->set_value(fn()); }).detach();
  if (got.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return got.get();
}

// Well past the few seconds each layer may take, far short of "for good".
constexpr auto bound = std::chrono::seconds(20);

TEST(MuteSystemBus, EveryLayerOverItGivesUpWithinAFewSeconds) {
  MuteBus bus;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  struct Case {
    const char* name;
    // Turns each layer's answer into text, so one loop can check a yes or no as well as an error.
    std::function<std::string()> run;
    std::string want;  // the answer, or the start of the failure's text
  } cases[] = {
      {"the availability", [] { return std::string(platform::consent_system().available() ? "sim" : "não"); }, "não"},
      {"a verification",
       [] {
         auto r = platform::consent_system().verify("Destravar o Quorvelle");
         return r.ok() ? std::string(*r ? "sim" : "não") : r.error();
       },
       "o serviço de impressão digital falhou: o barramento não respondeu"},
      {"the session lock", [] { return std::string(platform::session_lock_system()() ? "sim" : "não"); }, "não"},
  };
  // A bus that stays silent counts as no reader and as a session not locked. Only the verification
  // reports it as a failure, so that it is not taken for a refused finger.
  for (const auto& c : cases) {
    auto got = within(bound, c.run);
    // ASSERT, because the line below reads a value that is missing when the limit ran out.
    ASSERT_TRUE(got) << c.name << ": no answer";
    EXPECT_EQ(got->rfind(c.want, 0), 0u) << c.name << ": " << *got;
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(LockPlatform, AHangingSystemBusHoldsNoCommand) {
  MuteBus bus;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  sec_consent_set(platform::consent_system());
  // The page's first asks: the status (which says whether the reader can be used), then others.
  auto got = within(bound, [this] {
    std::vector<std::string> out;
    // The status comes twice, as the first may leave an ask to the bus under way, and the second
    // must not wait behind it. app_mode stands for the commands that need nothing from the reader.
    for (const char* name : {"sec_status", "sec_status", "app_mode"}) {
      Answer a = send_json(name, Json::object());
      out.push_back(a.ok ? "ok" : a.text);
      // For the status only this one field is kept, as text, so the expected list can mix it with
      // the plain "ok".
      if (std::string(name) == "sec_status" && a.ok) out.back() = json_write((*json_parse(a.text))["helloAvailable"]);
    }
    return out;
  });
  ASSERT_TRUE(got) << "a command waited on the bus";
  EXPECT_EQ(*got, (std::vector<std::string>{"false", "false", "ok"}));
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(LockPlatform, AnAvailabilityAskThatHangsKeepsTheAnswerFromBefore) {
  // Shared with the verifier, whose copies may still be read by an ask under way when the test's
  // own scope ends.
  auto hang = std::make_shared<std::atomic<bool>>(false);
  platform::ConsentVerifier v = consent.verifier();
  // `real` takes its copy before the assignment replaces the function, so the wrapper calls the
  // scripted one and not itself.
  v.available = [hang, real = v.available] {
    while (*hang) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return real();
  };
  sec_consent_set(v);
  const auto hello = [this] {
    return within(bound, [this] { return json_write(call_ok("sec_status")["helloAvailable"]); });
  };
  // One answer has to be learnt before the layer hangs, since that is the one kept.
  EXPECT_EQ(hello(), "true");
  *hang = true;
  EXPECT_EQ(hello(), "true") << "kept while the layer does not answer";
  EXPECT_EQ(hello(), "true");
  *hang = false;
  consent.available_set(false);
  // The ask under way when the layer came back may still be the one answering.
  std::optional<std::string> now;
  // Stops at the first "false" and asks at most five times. An empty optional also differs from
  // "false", so the first round always runs.
  for (int i = 0; i < 5 && now != "false"; ++i) now = hello();
  EXPECT_EQ(now, "false") << "a change is learnt";
}

// --- notices ---

TEST_F(LockPlatform, NoticesAreCleanedAndCut) {
  std::string title130(130, 't');
  std::string body400;
  for (int i = 0; i < 200; ++i) body400 += "é";  // two bytes each, counted as one character
  // 200 characters of two bytes and 200 of one: 400 characters in 600 bytes. A limit counted in
  // bytes would cut this body, which has to come through whole.
  body400 += std::string(200, 'b');
  struct Case {
    // Control characters go, U+0085 with its two bytes included, but a line break stays in the
    // body. 130 characters of title are cut to 120, and a body of 401 to 400. The literals in the
    // last case are split because b and c are hex digits and would be read into the escape before
    // them.
    std::string title, body, want_title, want_body;
  } cases[] = {
      {"Prazo\thoje", "linha 1\nlinha 2\r\tfim", "Prazohoje", "linha 1\nlinha 2fim"},
      {title130, body400, std::string(120, 't'), body400},
      {"a\x7f"
       "b\xc2\x85"
       "c",
       body400 + "x", "abc", body400},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the notice at index 0 is the one just sent.
    notices.clear();
    call_ok("app_notify", {{"title", c.title}, {"body", c.body}});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, c.want_title);
    EXPECT_EQ(notices[0].second, c.want_body);
  }
}

TEST_F(LockPlatform, NoticesWhileLockedSayOnlyThatThereIsOne) {
  setup_password_only();
  call_ok("sec_lock", {{"reason", "botao"}});
  // The automation runner's path: notify_send directly, with its own title.
  notify_send(app, "Quorvelle · automação", "Proposta aceita: Padaria Sol");
  // The page's own notices wait at the gate while locked.
  EXPECT_EQ(call_err("app_notify", {{"title", "Prazo"}, {"body", "Entregar hoje"}}), "o Quorvelle está travado");
  notify_send(app, "Prazo", "Entregar hoje");
  // Two and not three: the notice refused at the gate was not sent. Both titles are replaced as
  // well as the bodies, since a title can already give something away.
  ASSERT_EQ(notices.size(), 2u);
  for (const auto& [title, body] : notices) {
    EXPECT_EQ(title, "Quorvelle");
    EXPECT_EQ(body, "Você tem um aviso novo. Abra o Quorvelle para ver.");
  }
  call_ok("sec_unlock_password", {{"password", pw}});
  notify_send(app, "Quorvelle · automação", "Proposta aceita");
  // Once unlocked, the sender's own title goes through again.
  EXPECT_EQ(notices.back().first, "Quorvelle · automação");
}

}  // namespace
