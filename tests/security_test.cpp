// The app lock through the real dispatcher and gate on a live encrypted database, with the
// in-memory vault and a clock the tests move.
#include "security.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "business/cloud/config.h"
#include "common/text.h"
#include "fixtures/live.h"
#include "lib/settings.h"
#include "platform/vault.h"
#include "security/crypto.h"

namespace {

// Eleven characters, so it clears the minimum of eight that PasswordRules checks.
const std::string pw = "senha-boa-1";

// Tests send commands through the dispatcher with call_ok and call_err, then look beneath it with
// stored, stored_text and vault_entry. A locked app refuses gated commands, but these direct reads
// still work, so a test can compare what a page is told with what was really written.
struct Lock : LiveApp {
  uint64_t now = 1'700'000'010;  // 10 s into a 30-second step

  void SetUp() override {
    LiveApp::SetUp();
    // The vault mode and its forced failure are set by free functions and so outlive a test.
    // Clearing the failure here keeps one test's broken vault out of the next, even if that test
    // stopped before its own reset.
    platform::vault_use_memory();
    platform::vault_memory_fail_with(std::nullopt);
    // The lambda reads `now` on each call, so a test moves time by changing the field. Waits and
    // authenticator steps then follow at once, without sleeping.
    sec.clock = [this] { return now; };
    sec_state_load(sec, conn(), dir);
  }

  // Uses EXPECT because an ASSERT cannot return from a function with a result; a refused command
  // is reported and the test goes on. An answer that does not parse comes back as a null Json, so
  // a later lookup may fail as a consequence of the first error.
  Json call_ok(const std::string& name, const Json& args = Json::object()) {
    Answer a = send_json(name, args);
    EXPECT_TRUE(a.ok) << name << " " << json_write(args) << " → " << a.text;
    auto j = json_parse(a.text);
    return j.ok() ? *j : Json();
  }
  // Errors are plain text rather than JSON, so the answer is returned unparsed for an exact
  // comparison.
  std::string call_err(const std::string& name, const Json& args = Json::object()) {
    Answer a = send_json(name, args);
    EXPECT_FALSE(a.ok) << name << " " << json_write(args) << " → " << a.text;
    return a.text;
  }
  Json status() { return call_ok("sec_status"); }
  // Reads the record straight from the database, past the gate. On a failed read it reports the
  // failure and returns a default Config, whose values (15 idle minutes, no fails) should then not
  // be taken for stored ones.
  Config stored() {
    auto c = sec_config_read(conn());
    EXPECT_TRUE(c.ok());
    return c.ok() ? *c : Config{};
  }
  // The raw text lets a test prove that a record was not rewritten at all. With no row the helper
  // answers "<nenhuma linha>", which tests use to show that a step has stored nothing yet.
  std::string stored_text() { return text("SELECT value FROM settings WHERE key = 'security'"); }
  // A failing vault and a missing entry both give "<nenhum>", so check this only while the vault
  // is not set to fail.
  std::string vault_entry() {
    auto r = platform::vault_read(sec_totp_entry(sec.tag));
    return r.ok() && *r ? **r : std::string("<nenhum>");
  }
  // The first log item as "what / how".
  std::string last_log() {
    // The log is kept newest first, so index 0 is the latest event.
    Config c = stored();
    return c.log.empty() ? "<vazio>" : c.log[0].what + " / " + c.log[0].how;
  }

  // Leaves the lock switched on but the app open, with one log item. Without an authenticator
  // offer the empty `confirm` is accepted.
  void setup_password_only() {
    call_ok("sec_setup_password", {{"password", pw}});
    call_ok("sec_setup_finish", {{"confirm", ""}});
  }
  // Sets the lock up with an authenticator; answers the secret's raw bytes and the ten codes.
  std::pair<std::string, std::vector<std::string>> setup_with_totp() {
    // The order is fixed: a password first, then the offer, its check, the codes, and last the
    // confirmation. The finish step refuses an earlier call with a message naming the step that is
    // missing.
    call_ok("sec_setup_password", {{"password", pw}});
    Json offer = call_ok("sec_totp_new", {{"name", "Ana"}});
    std::string secret = base32_decode(offer["secret"].get<std::string>()).value_or("");
    // This check does not spend the code: `last_step` is still 0 after set-up. Tests can therefore
    // unlock with the code of the same `now` straight afterwards.
    EXPECT_EQ(call_ok("sec_totp_check", {{"code", code_at(secret, now)}}), Json(true));
    auto codes = call_ok("sec_codes_new").get<std::vector<std::string>>();
    // Index 3 is the fourth code, the one the finish step asks for. `at` throws if too few codes
    // came back, where `[]` would read past the end.
    call_ok("sec_setup_finish", {{"confirm", codes.at(3)}});
    return {secret, codes};
  }
  static std::string code_at(const std::string& secret, uint64_t t) {
    char buf[8];
    // The code is a number, so leading zeros must be put back: 81804 becomes "081804". Six digits
    // and the terminator take seven of the eight bytes. Dividing by 30 turns seconds into the step
    // number.
    snprintf(buf, sizeof buf, "%06u", sec_totp_code(secret, t / 30));
    return buf;
  }
  // Needs a lock that is switched on, otherwise the command is refused. Calling it again while
  // already locked is allowed.
  void lock_now() { call_ok("sec_lock", {{"reason", "botao"}}); }
  // Restarts the live state from the stored record, as a new process would.
  void restart() {
    // A new process has no half-finished set-up, so that is cleared before the record is loaded.
    // An enabled record starts locked at the password stage; the test clock and the memory vault
    // carry over.
    sec_setup_clear(sec.setup);
    sec_state_load(sec, conn(), dir);
  }
};

// --- reading and writing the record ---

TEST(SecConfig, StrictReadingRules) {
  // Known fields are strict about type, range and repetition, while unknown ones are skipped with
  // whatever they nest. `fails` stops at 4294967295, the largest 32-bit value, and `last_step` at
  // the largest 64-bit one. `idle_min` is signed and takes null, unlike `pw_salt` or `codes`.
  // Whole numbers written as 1.0 or 1e3 are refused too.
  struct Case {
    const char* text;
    bool readable;
  } cases[] = {
      {R"({})", true},
      {R"({"enabled":true})", true},
      {R"({"enabled":"true"})", false},
      {R"({"enabled":true,"enabled":true})", false},
      {R"({"totp":1})", false},
      {R"({"fails":4294967295})", true},
      {R"({"fails":4294967296})", false},
      {R"({"fails":-1})", false},
      {R"({"fails":1.0})", false},
      {R"({"wait_until":-5})", false},
      {R"({"last_step":1e3})", false},
      {R"({"last_step":18446744073709551615})", true},
      {R"({"idle_min":-3})", true},
      {R"({"idle_min":9223372036854775807})", true},
      {R"({"idle_min":9223372036854775808})", false},
      {R"({"idle_min":null})", true},
      {R"({"idle_min":"5"})", false},
      {R"({"codes":["ab",""]})", true},
      {R"({"codes":["ab",1]})", false},
      {R"({"codes":"ab"})", false},
      {R"({"codes":null})", false},
      {R"({"log":[{"at":1,"what":"x","how":""}]})", true},
      {R"({"log":[{"at":1,"what":"x"}]})", false},
      {R"({"log":[{"at":1,"what":"x","how":"","extra":[1,{"a":2}]}]})", true},
      {R"({"log":[{"at":1,"what":"x","how":"","at":2}]})", false},
      {R"({"log":[{"at":-1,"what":"x","how":""}]})", false},
      {R"({"log":[1]})", false},
      {R"({"outro":{"a":[1,{"b":[2.5,"x"]}]},"enabled":true})", true},
      {R"({"pw_salt":null})", false},
      {R"([])", false},
      {R"("x")", false},
      {R"(null)", false},
      {R"({"enabled":true} x)", false},
      {R"({"enabled":true)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sec_config_parse(c.text).has_value(), c.readable) << c.text;

  // A field missing from the text reads as empty, false or no value, not as the default of a new
  // Config. So {"enabled":true} gives no idle time and `lock_with_windows` false, while Config{}
  // has 15 and true. Starting the parser from Config{} would change what short records mean.
  Config c = sec_config_parse(R"({"enabled":true})").value();
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.idle_min, std::nullopt);
  EXPECT_FALSE(c.lock_with_windows);
  EXPECT_EQ(c.pw_salt, "");
  EXPECT_EQ(c.pw_hash, "");
  Config d = Config{};
  EXPECT_EQ(d.idle_min, 15);
  EXPECT_TRUE(d.lock_with_windows);
}

// Comparing the whole text pins the key order, which is alphabetical inside log items as well. The
// second half parses that text and writes it again, so a field lost on either side shows up as a
// difference.
TEST(SecConfig, WriterSortsKeysAndReadsBack) {
  Config c;
  c.enabled = true;
  // The empty string stands for a spent code and must survive the round trip, because it keeps the
  // other codes at their positions.
  c.codes = {"aa", ""};
  c.fails = 3;
  sec_log_add(c, 7, "Travado", "Travar agora");
  std::string text = json_write(sec_config_json(c));
  EXPECT_EQ(text, R"({"code_salt":"","codes":["aa",""],"enabled":true,"fails":3,"hello":false,"idle_min":15,)"
                  R"("last_step":0,"lock_with_windows":true,"log":[{"at":7,"how":"Travar agora","what":"Travado"}],)"
                  R"("pw_hash":"","pw_salt":"","totp":false,"wait_until":0})");
  Config back = sec_config_parse(text).value();
  EXPECT_EQ(json_write(sec_config_json(back)), text);
}

// The 31st entry pushes out the oldest. With entries 1 to 31 added in turn, the front is "31" and
// the back is "2".
TEST(SecConfig, LogKeepsTheThirtyNewest) {
  Config c;
  for (uint64_t i = 1; i <= 31; ++i) sec_log_add(c, i, "Travado", std::to_string(i));
  ASSERT_EQ(c.log.size(), 30u);
  EXPECT_EQ(c.log.front().how, "31");
  EXPECT_EQ(c.log.back().how, "2");
}

TEST(SecConfig, StatusCountsCodesAndWaits) {
  Config c;
  // Ten slots with three blanks, so seven codes are left.
  c.codes = {"a", "", "b", "", "c", "d", "", "e", "f", "g"};
  c.wait_until = 100;
  sec_log_add(c, 1, "Destravado", "senha");
  SecStatus s = sec_status_build(c, false, UnlockStage::Password, false, 40);
  EXPECT_EQ(s.codes_left, 7u);
  // The wait is the distance from the given time to `wait_until`: 100 − 40 = 60 seconds. At
  // exactly 100 it is already 0, so an attempt in that second is judged again.
  EXPECT_EQ(s.wait_secs, 60u);
  EXPECT_EQ(s.log.size(), 1u);
  EXPECT_EQ(sec_status_build(c, false, UnlockStage::Password, false, 100).wait_secs, 0u);
  EXPECT_EQ(sec_status_build(c, false, UnlockStage::Password, false, 0).wait_secs, 100u);
  // The second argument marks the app as locked, and a locked status carries no log even though
  // the record has an item.
  EXPECT_TRUE(sec_status_build(c, true, UnlockStage::SecondFactor, false, 0).log.empty());
}

// The tag is the first eight hex digits of the path's SHA-256. The authenticator's vault entry is
// named from it, so another derivation would look for stored secrets under a name that does not
// exist.
TEST(SecConfig, FolderTagIsStableAndNamesTheFolder) {
  std::string a = sec_folder_tag("/home/ana/.local/share/dev.quorvelle.app");
  EXPECT_EQ(a, sec_folder_tag("/home/ana/.local/share/dev.quorvelle.app"));
  EXPECT_NE(a, sec_folder_tag("/home/bia/.local/share/dev.quorvelle.app"));
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // SHA-256("abc") begins ba7816bf.
  EXPECT_EQ(sec_folder_tag("abc"), "ba7816bf");
}

// The answer is compared as text, which fixes its key order and its camelCase names, different
// from the record's snake_case ones. `projects_list` serves throughout as the ordinary command
// that a locked app must refuse.
TEST_F(Lock, FreshDatabaseAnswersALockThatIsOff) {
  EXPECT_EQ(send("sec_status").text,
            R"({"enabled":false,"locked":false,"stage":"senha","totp":false,"hello":false,"helloAvailable":false,)"
            R"("idleMin":15,"lockWithWindows":true,"codesLeft":0,"waitSecs":0,"log":[],"cloudBackup":false})");
  EXPECT_TRUE(send("projects_list").ok);
}

// Text that the database returns but the parser refuses counts as the default record, with the
// lock off. A database that cannot return the record at all is a different case and keeps the app
// locked, as the tests below show.
TEST_F(Lock, StoredRecordDecidesTheStartAndTheStatus) {
  struct Case {
    const char* stored;
    bool enabled;
    bool locked;
    Json idle;
    bool with_windows;
  } cases[] = {
      {R"({"enabled":true})", true, true, nullptr, false},
      {R"({"enabled":"true"})", false, false, 15, true},
      {R"({"enabled":false,"idle_min":30,"lock_with_windows":true})", false, false, 30, true},
      {"não é JSON", false, false, 15, true},
  };
  for (const auto& c : cases) {
    // Written beneath the dispatcher, so the live state does not know of it until the restart
    // loads it.
    setting_raw("security", c.stored);
    restart();
    Json s = status();
    EXPECT_EQ(s["enabled"], c.enabled) << c.stored;
    EXPECT_EQ(s["locked"], c.locked) << c.stored;
    EXPECT_EQ(s["idleMin"], c.idle) << c.stored;
    EXPECT_EQ(s["lockWithWindows"], c.with_windows) << c.stored;
    EXPECT_EQ(send("projects_list").ok, !c.locked) << c.stored;
  }
}

// A database that fails while the record is read must not open a lock, nor have the default
// record written over the real one.
TEST_F(Lock, UnreadableRecordFailsClosedAndWritesNothing) {
  // Renaming the table makes reads of the record fail while the rest of the database still
  // answers. The text saved first shows later that no default record replaced the real one.
  setup_password_only();
  std::string before = stored_text();
  exec("ALTER TABLE settings RENAME TO settings_fora");
  std::string e = call_err("sec_status");
  EXPECT_NE(e.find("no such table: settings"), std::string::npos) << e;
  // The database's error comes back in place of a verdict, so a wrong password is neither judged
  // nor counted while the count cannot be read.
  EXPECT_EQ(call_err("sec_unlock_password", {{"password", "errada-123"}}), e);
  EXPECT_EQ(call_err("sec_lock", {{"reason", "botao"}}), e);
  // The app was open before the rename; after the failed reads the gate is shut. The next restart
  // has to lock as well, since it cannot tell whether a lock was set.
  EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
  restart();
  EXPECT_TRUE(sec_is_locked(sec));
  exec("ALTER TABLE settings_fora RENAME TO settings");
  EXPECT_EQ(stored_text(), before);
  // Readable again: the lock is on, so the restart keeps it locked until the password.
  EXPECT_EQ(status()["locked"], true);
  EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_TRUE(send("projects_list").ok);
}

// The same failure on a database with no lock. It is held shut while the record is unreadable,
// then the first status that can read it reports unlocked without asking for a password.
TEST_F(Lock, UnreadableRecordOfALockThatIsOffOpensOnceReadable) {
  exec("ALTER TABLE settings RENAME TO settings_fora");
  restart();
  EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
  exec("ALTER TABLE settings_fora RENAME TO settings");
  EXPECT_EQ(status()["locked"], false);
  EXPECT_TRUE(send("projects_list").ok);
}

// An exception that unwinds through a held guard marks the mutex as broken, since what it protects
// may be half changed. From then on commands that need it are refused instead of working on that
// state.
TEST_F(Lock, BrokenMutexesAreRefused) {
  try {
    auto g = sec.lock.lock();
    throw std::runtime_error("falha com a trava na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call_err("sec_status"), "trava ocupada");
  EXPECT_EQ(call_err("sec_codes_new"), "trava ocupada");
  EXPECT_EQ(call_err("sec_setup_cancel"), "trava ocupada");
  // The security mutex is still broken here, yet the answers below now name the database. These
  // commands therefore take the database mutex first and the security mutex second, an order that
  // code taking both has to keep to avoid a deadlock.
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call_err("sec_status"), "banco ocupado");
  EXPECT_EQ(call_err("sec_lock", {{"reason", "botao"}}), "banco ocupado");
}

// --- set-up ---

TEST_F(Lock, PasswordRules) {
  // The minimum counts characters and the maximum counts bytes. Seven accented letters are
  // fourteen bytes and still too short. The last row has 128 + 43 + 1 + 84 = 256 characters, but
  // its "ç" takes two bytes, which makes 257 and is refused.
  struct Case {
    std::string password;
    const char* error;  // null: accepted
  } cases[] = {
      {"1234567", "a senha precisa de pelo menos 8 caracteres"},
      {"áéíóúãõ", "a senha precisa de pelo menos 8 caracteres"},
      {"áéíóúãõç", nullptr},
      {std::string(256, 'a'), nullptr},
      {std::string(257, 'a'), "senha longa demais"},
      {std::string(128, 'a') + std::string(43, 'x') + "ç" + std::string(84, 'b'), "senha longa demais"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("sec_setup_password", {{"password", c.password}});
    if (c.error)
      EXPECT_EQ(a.text, c.error) << c.password;
    else
      EXPECT_EQ(a.text, "null") << c.password;
  }
  // Accepted passwords are held in memory only; the record is not written before the finish step.
  EXPECT_EQ(stored_text(), "<nenhuma linha>");
}

// With no authenticator offered, `confirm` is not compared with anything, so arbitrary text
// passes.
TEST_F(Lock, FinishWithThePasswordOnly) {
  call_ok("sec_setup_password", {{"password", pw}});
  Json s = call_ok("sec_setup_finish", {{"confirm", "qualquer coisa"}, {"idleMin", 30}});
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["locked"], false);
  EXPECT_EQ(s["codesLeft"], 0);
  EXPECT_EQ(s["idleMin"], 30);
  EXPECT_EQ(s["lockWithWindows"], true);
  EXPECT_EQ(s["waitSecs"], 0);
  EXPECT_EQ(s["log"][0]["what"], "Segurança ligada");
  EXPECT_EQ(s["log"][0]["how"], "só senha");
  EXPECT_EQ(s["log"][0]["at"], now);
  EXPECT_EQ(audit(), "security.enable {\"hello\":false,\"totp\":false}\n");
  EXPECT_TRUE(send("projects_list").ok);
  EXPECT_EQ(call_err("sec_setup_finish", {{"confirm", ""}}), "a segurança já está ligada");
  EXPECT_EQ(call_err("sec_setup_password", {{"password", pw}}),
            "a segurança já está ligada: troque a senha no cartão Segurança");
  // Neither the password nor anything plain of it is stored.
  std::string text = stored_text();
  EXPECT_EQ(text.find(pw), std::string::npos);
  Config c = stored();
  EXPECT_EQ(c.pw_salt.size(), 32u);
  EXPECT_EQ(c.pw_hash.size(), 64u);
  // The stored salt and hash are enough to check a password, and one letter in another case
  // already fails.
  EXPECT_TRUE(sec_password_verify(c, pw));
  EXPECT_FALSE(sec_password_verify(c, "Senha-boa-1"));
  // The page's settings never carry the record.
  EXPECT_EQ(send("settings_all").text.find("pw_hash"), std::string::npos);
}

// Set-up does not refuse a bad idle time: outside 1 to 480, null or absent all become 15.
// `sec_prefs` treats the same values differently, as LockPreferences shows.
TEST_F(Lock, IdleMinutesOfTheSetUp) {
  struct Case {
    Json idle;
    int64_t stored;
  } cases[] = {{1, 1}, {480, 480}, {0, 15}, {481, 15}, {-4, 15}, {nullptr, 15}, {"ausente", 15}};
  for (const auto& c : cases) {
    // The previous pass left the lock on, and the password step would then be refused. An empty
    // record and a restart bring it back to off.
    setting_raw("security", "{}");
    restart();
    call_ok("sec_setup_password", {{"password", pw}});
    Json args = {{"confirm", ""}};
    // "ausente" is a marker of this table and is not sent; it leaves the argument out altogether.
    if (c.idle != "ausente") args["idleMin"] = c.idle;
    call_ok("sec_setup_finish", args);
    EXPECT_EQ(stored().idle_min, c.stored) << c.idle;
  }
}

// The confirmation is proof that the user kept the codes, so the finish step compares it with the
// fourth one before anything is stored.
TEST_F(Lock, FinishWithTheAuthenticatorNeedsTheFourthCode) {
  call_ok("sec_setup_password", {{"password", pw}});
  Json offer = call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret = base32_decode(offer["secret"].get<std::string>()).value();
  EXPECT_EQ(call_ok("sec_totp_check", {{"code", code_at(secret, now)}}), Json(true));
  EXPECT_EQ(call_err("sec_setup_finish", {{"confirm", ""}}), "gere os códigos de recuperação");
  auto codes = call_ok("sec_codes_new").get<std::vector<std::string>>();
  ASSERT_EQ(codes.size(), 10u);
  for (const auto& code : codes) {
    // A code is two groups of four joined by a hyphen. Its alphabet has 32 symbols and leaves out
    // I, O, 0 and 1.
    ASSERT_EQ(code.size(), 9u) << code;
    EXPECT_EQ(code[4], '-');
    for (size_t i : {0, 1, 2, 3, 5, 6, 7, 8})
      EXPECT_NE(std::string("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(code[i]), std::string::npos) << code;
  }
  // Positions on both sides of the fourth are tried, so an index off by one would be caught. These
  // refusals do not count as wrong attempts, and the same codes can still be confirmed afterwards.
  for (size_t i : {0, 2, 4, 9})
    EXPECT_EQ(call_err("sec_setup_finish", {{"confirm", codes[i]}}),
              "o 4º código não confere: confira o que você guardou");
  EXPECT_EQ(stored().fails, 0u);
  // Turns a code like "ABCD-EFGH" into " abcdefgh ". Codes are normalized before the comparison,
  // so hyphen, case and outer spaces do not matter.
  std::string typed = codes[3];
  typed.erase(4, 1);
  for (auto& ch : typed) ch = static_cast<char>(tolower(ch));
  Json s = call_ok("sec_setup_finish", {{"confirm", " " + typed + " "}});
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["totp"], true);
  EXPECT_EQ(s["codesLeft"], 10);
  EXPECT_EQ(s["log"][0]["how"], "senha + app autenticador");
  // The vault keeps the base32 text exactly as offered, not the decoded bytes.
  EXPECT_EQ(vault_entry(), offer["secret"].get<std::string>());
  EXPECT_EQ(audit(), "security.enable {\"hello\":false,\"totp\":true}\n");
  // Only hashes are stored: neither the secret nor a code in the clear.
  std::string text = stored_text();
  EXPECT_EQ(text.find(offer["secret"].get<std::string>()), std::string::npos);
  // Searches for the normalized form, because a code stored without its hyphen would escape a
  // search for the printed one.
  for (const auto& code : codes) EXPECT_EQ(text.find(code_normalize(code)), std::string::npos);
  EXPECT_EQ(sql_count(conn(), "SELECT count(*) FROM audit_log WHERE detail LIKE '%" + codes[0] + "%'"), 0);
}

TEST_F(Lock, SetUpStepsNeedThePasswordFirst) {
  for (const char* cmd : {"sec_setup_finish", "sec_totp_new", "sec_codes_new"}) {
    // One set of arguments serves the three commands; those a command does not use do not disturb
    // it.
    Json args = {{"confirm", ""}, {"name", "Ana"}};
    EXPECT_EQ(call_err(cmd, args), "defina a senha primeiro") << cmd;
  }
  EXPECT_EQ(call_err("sec_totp_check", {{"code", "123456"}}), "gere o código QR primeiro");
  call_ok("sec_setup_password", {{"password", pw}});
  Json first = call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret1 = base32_decode(first["secret"].get<std::string>()).value();
  // A second offer replaces the first, so codes of the first secret stop being accepted.
  Json second = call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret2 = base32_decode(second["secret"].get<std::string>()).value();
  EXPECT_NE(secret1, secret2);
  EXPECT_EQ(call_ok("sec_totp_check", {{"code", code_at(secret1, now)}}), Json(false));
  EXPECT_EQ(call_ok("sec_totp_check", {{"code", code_at(secret2, now)}}), Json(true));
  // The secret is random and "000000" could be its current code, so the expected answer is
  // computed rather than fixed at false.
  EXPECT_EQ(call_ok("sec_totp_check", {{"code", "000000"}}), Json(code_at(secret2, now) == "000000"));
  // A failed check withdraws an earlier success. Without this, set-up could finish on a
  // confirmation that the latest code no longer supports.
  EXPECT_FALSE(sec.setup.totp_ok);
  EXPECT_EQ(call_ok("sec_totp_check", {{"code", code_at(secret2, now)}}), Json(true));
  // A new password step drops the offer, its confirmation and the codes.
  call_ok("sec_codes_new");
  call_ok("sec_setup_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_totp_check", {{"code", code_at(secret2, now)}}), "gere o código QR primeiro");
  EXPECT_TRUE(sec.setup.codes.empty());
  call_ok("sec_setup_cancel");
  EXPECT_EQ(call_err("sec_codes_new"), "defina a senha primeiro");
  EXPECT_EQ(stored_text(), "<nenhuma linha>");
}

// --- the wrong-attempt back-off ---

TEST_F(Lock, WrongPasswordsWaitLongerAndLonger) {
  // Four wrong attempts are free. From the fifth the wait is 30 s and doubles each time: 30, 60,
  // 120, 240, 480. The tenth would give 960 and is capped at 900, where it stays.
  setup_password_only();
  lock_now();
  struct Step {
    uint32_t fails;
    uint64_t wait;  // seconds of waiting after this attempt
  } steps[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 30}, {6, 60}, {7, 120}, {8, 240}, {9, 480}, {10, 900}, {11, 900}};
  for (const auto& s : steps) {
    std::string e = call_err("sec_unlock_password", {{"password", "errada-123"}});
    std::string want = s.wait ? "Senha não confere. Muitas tentativas: espere " + std::to_string(s.wait) + " s"
                              : std::string("Senha não confere");
    EXPECT_EQ(e, want) << s.fails;
    EXPECT_EQ(stored().fails, s.fails);
    if (!s.wait) continue;
    // Stops one second short of the end, where even the right password is turned away and the
    // count stays the same.
    now += s.wait - 1;
    // Inside the wait nothing is judged, not even the right password.
    EXPECT_EQ(call_err("sec_unlock_password", {{"password", pw}}), "muitas tentativas erradas: espere 1 s");
    EXPECT_EQ(stored().fails, s.fails);
    // The wait is kept in the record as an end time, so restarting the program does not shorten
    // it.
    if (s.fails == 11) {
      restart();
      EXPECT_EQ(status()["waitSecs"], 1);
      EXPECT_EQ(status()["locked"], true);
    }
    // Now the wait is exactly over and the next attempt is judged. The count has not been reset by
    // waiting, which is why the next step is longer.
    now += 1;
  }
  EXPECT_EQ(last_log(), "Tentativa errada / Senha");
  call_ok("sec_unlock_password", {{"password", pw}});
  // Opening clears both the count and the end time, so the wrong attempt after the next lock is
  // the first again and brings no wait.
  EXPECT_EQ(stored().fails, 0u);
  EXPECT_EQ(stored().wait_until, 0u);
  lock_now();
  EXPECT_EQ(call_err("sec_unlock_password", {{"password", "errada-123"}}), "Senha não confere");
}

// With a second factor set, the right password alone does not clear the count. Four wrong
// passwords and one wrong code therefore make five, and the wait that follows holds for recovery
// codes as well. Resetting at the password would give someone who knows it unlimited guesses at
// the code.
TEST_F(Lock, OneCountForEveryFactor) {
  auto [secret, codes] = setup_with_totp();
  lock_now();
  for (int i = 0; i < 4; ++i) call_err("sec_unlock_password", {{"password", "errada-123"}});
  Json s = call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(s["stage"], "segundo");
  EXPECT_EQ(stored().fails, 4u);
  std::string wrong = code_at(secret, now) == "111111" ? "222222" : "111111";
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", wrong}}), "Código não confere. Muitas tentativas: espere 30 s");
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[0]}}), "muitas tentativas erradas: espere 30 s");
}

// While the wait runs, no factor is judged, the right one included, and nothing is counted; once it
// is over the right one opens.
struct WaitFactor {
  // Must begin with "sec_unlock_": the suite below cuts those eleven characters off to name the
  // case.
  const char* command;
  bool opens;  // opens the app, rather than leading to the second step
};

struct LockWait : Lock, ::testing::WithParamInterface<WaitFactor> {};

// Four wrong passwords, the right one and a wrong code start the wait at the second stage, where
// the three factors can be tried. Each is then sent one second before the end and again at the
// end.
TEST_P(LockWait, TheWaitHoldsTheRightFactorBack) {
  const WaitFactor& f = GetParam();
  auto [secret, codes] = setup_with_totp();
  lock_now();
  for (int i = 0; i < 4; ++i) call_err("sec_unlock_password", {{"password", "errada-123"}});
  call_ok("sec_unlock_password", {{"password", pw}});
  std::string wrong = code_at(secret, now) == "111111" ? "222222" : "111111";
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", wrong}}), "Código não confere. Muitas tentativas: espere 30 s");
  std::string command = f.command;
  // C++17 does not let a lambda capture structured bindings directly, hence the named captures.
  // The arguments are built at each call, so the authenticator code matches the clock after it has
  // moved.
  auto right = [&, &secret = secret, &codes = codes]() -> Json {
    if (command == "sec_unlock_password") return {{"password", pw}};
    if (command == "sec_unlock_code") return {{"code", code_at(secret, now)}};
    return {{"code", codes[2]}};
  };
  now += 29;
  EXPECT_EQ(call_err(command, right()), "muitas tentativas erradas: espere 1 s");
  EXPECT_EQ(stored().fails, 5u);
  EXPECT_NE(stored().codes[2], "");  // the recovery code is not spent
  EXPECT_EQ(status()["locked"], true);
  now += 1;
  Json s = call_ok(command, right());
  if (f.opens) {
    EXPECT_EQ(s["locked"], false);
    EXPECT_EQ(stored().fails, 0u);
  } else {
    // At the second stage the password is accepted again but leads back to that same stage, so the
    // count is not cleared.
    EXPECT_EQ(s["stage"], "segundo");
  }
}

// Dropping the first eleven characters leaves "password", "code" and "recovery" as the case names.
INSTANTIATE_TEST_SUITE_P(EveryFactor, LockWait,
                         ::testing::Values(WaitFactor{"sec_unlock_password", false},
                                           WaitFactor{"sec_unlock_code", true},
                                           WaitFactor{"sec_unlock_recovery", true}),
                         [](const auto& info) { return std::string(info.param.command).substr(11); });

// Another process's write of the record is waited for and counted on, never written over.
TEST_F(Lock, AnAttemptWaitsForAnotherConnectionsWriteAndCountsOnIt) {
  // The attempt must read the count inside its own write transaction. Reading 3 before waiting for
  // the lock would store 4 and lose the other connection's attempt; reading after it gives 4 + 1 =
  // 5 and starts the wait.
  setup_password_only();
  lock_now();
  for (int i = 0; i < 3; ++i) call_err("sec_unlock_password", {{"password", "errada-123"}});
  auto other = db_open(db.db_path, live_db_key);
  ASSERT_TRUE(other.ok()) << other.error();
  // IMMEDIATE takes the write lock at once, so the other connection already holds it when the
  // attempt begins.
  ASSERT_TRUE(sql_exec(other->get(), "BEGIN IMMEDIATE").ok());
  Config theirs = stored();
  theirs.fails = 4;
  sec_log_add(theirs, now, "Tentativa errada", "Código");
  ASSERT_TRUE(sec_config_write(other->get(), theirs).ok());
  // Commits while the main thread is waiting inside the attempt. It uses `other` by reference, so
  // it is joined before that connection is used again.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(sql_exec(other->get(), "COMMIT").ok());
  });
  EXPECT_EQ(call_err("sec_unlock_password", {{"password", "errada-123"}}),
            "Senha não confere. Muitas tentativas: espere 30 s");
  release.join();
  EXPECT_EQ(stored().fails, 5u);
  ASSERT_GE(stored().log.size(), 2u);
  // The other connection's item lies just beneath the new one, so the log was extended and not
  // replaced.
  EXPECT_EQ(stored().log[1].how, "Código");

  // A turn that never comes answers in Portuguese and changes nothing.
  now += 30;
  ASSERT_TRUE(sql_exec(other->get(), "BEGIN IMMEDIATE").ok());
  // Shortens SQLite's wait for the lock, since this time the other connection does not let go
  // until the command has failed.
  sqlite3_busy_timeout(conn(), 100);
  EXPECT_EQ(call_err("sec_unlock_password", {{"password", pw}}),
            "banco ocupado por outro processo do Quorvelle; tente de novo");
  ASSERT_TRUE(sql_exec(other->get(), "ROLLBACK").ok());
  // The right password was not judged, so it neither opened the app nor changed the count.
  EXPECT_EQ(stored().fails, 5u);
  EXPECT_EQ(status()["locked"], true);
}

// --- authenticator codes ---

TEST(SecTotp, KnownCodes) {
  // The 20 ASCII bytes are used as the raw key, not as base32. Codes are compared as numbers, so
  // 81804 stands for "081804".
  const std::string key = "12345678901234567890";
  // RFC 6238 SHA-1 vectors, last six digits.
  struct Vector {
    uint64_t time;
    uint32_t code;
  } vectors[] = {{59, 287082},       {1111111109, 81804},  {1111111111, 50471},
                 {1234567890, 5924}, {2000000000, 279037}, {20000000000, 353130}};
  for (const auto& v : vectors) EXPECT_EQ(sec_totp_code(key, v.time / 30), v.code) << v.time;
  // RFC 4226 HOTP values by counter.
  const uint32_t hotp[] = {755224, 287082, 359152, 969429, 338314, 254676, 287922, 162583, 399871, 520489};
  for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(sec_totp_code(key, i), hotp[i]) << i;

  // A code is accepted for the current step or either neighbour, if that step is later than
  // `last_step`. At 59 s the step is 1, so "359152" of step 2 passes and "969429" of step 3 does
  // not. At 29 s the step is 0 and has no earlier neighbour. Spaces, hyphens and a plus sign are
  // dropped before the six digits are counted.
  struct Case {
    const char* typed;
    uint64_t now;
    uint64_t last_step;
    std::optional<uint64_t> step;
  } cases[] = {
      {"287 082", 59, 0, 1},
      {"359-152", 59, 0, 2},
      {"287082", 59, 1, std::nullopt},
      {"+287082", 59, 0, 1},
      {"28708", 59, 0, std::nullopt},
      {"2870820", 59, 0, std::nullopt},
      {"755224", 59, 0, std::nullopt},  // step 0 is never later than last_step 0
      {"755224", 29, 0, std::nullopt},
      {"287082", 29, 0, 1},
      {"969429", 59, 0, std::nullopt},
      {"287082", 90, 1, std::nullopt},
      {"359152", 90, 1, 2},
      {"969429", 90, 2, 3},
      {"338314", 90, 2, 4},
      {"2８7082", 59, 0, std::nullopt},  // a full-width digit is not one of the six
  };
  for (const auto& c : cases)
    EXPECT_EQ(sec_totp_verify(key, c.typed, c.now, c.last_step), c.step) << c.typed << " @" << c.now;
}

// The encoder writes no padding, so one byte gives just "MY". The decoder is more lenient: lower
// case, spaces and trailing "=" are accepted, but a digit outside the alphabet such as 1, or a
// hyphen, refuses the whole text.
TEST(SecTotp, Base32BothWays) {
  EXPECT_EQ(base32_encode("12345678901234567890"), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  EXPECT_EQ(base32_encode("f"), "MY");
  EXPECT_EQ(base32_encode("foobar"), "MZXW6YTBOI");
  EXPECT_EQ(base32_decode("gezd gnbv gy3t qojq GEZDGNBVGY3TQOJQ"), "12345678901234567890");
  EXPECT_EQ(base32_decode("MZXW6YTBOI======"), "foobar");
  EXPECT_EQ(base32_decode("MY"), "f");
  EXPECT_EQ(base32_decode("MZXW1"), std::nullopt);
  EXPECT_EQ(base32_decode("MZXW-6"), std::nullopt);
}

// Outer whitespace is trimmed, then letters, digits and inner spaces are kept and other characters
// dropped. The last row joins to 43 characters and is cut at 40. If nothing remains, the fixed
// name is used. In the address a space becomes %20 while accented letters stay as they are.
TEST(SecTotp, LabelAndAddress) {
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {
      {"  Ana Souza \n", "Ana Souza"},
      {"ana.souza@exemplo.com", "anasouzaexemplocom"},
      {"!!!", "Quorvelle"},
      {"", "Quorvelle"},
      {"João Conceição", "João Conceição"},
      {"Ana-Maria_2", "AnaMaria2"},
      {"abcdefghij.abcdefghij.abcdefghij.abcdefghij.XYZ", "abcdefghijabcdefghijabcdefghijabcdefghij"},
  };
  for (const auto& c : cases) EXPECT_EQ(sec_totp_label(c.name), c.label) << c.name;
  EXPECT_EQ(sec_totp_uri("João Conceição", "ABC"),
            "otpauth://totp/Quorvelle:João%20Conceição?secret=ABC&issuer=Quorvelle&algorithm=SHA1&digits=6&period=30");
}

// Thirty-two base32 characters carry 20 bytes. An offer lives in memory until set-up finishes, so
// abandoning it leaves nothing in the vault or the database.
TEST_F(Lock, OfferedSecretAndAddress) {
  call_ok("sec_setup_password", {{"password", pw}});
  Json offer = call_ok("sec_totp_new", {{"name", " Ana Souza "}});
  std::string secret = offer["secret"];
  ASSERT_EQ(secret.size(), 32u);
  EXPECT_EQ(secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos);
  EXPECT_EQ(offer["uri"], "otpauth://totp/Quorvelle:Ana%20Souza?secret=" + secret +
                              "&issuer=Quorvelle&algorithm=SHA1&digits=6&period=30");
  EXPECT_EQ(vault_entry(), "<nenhum>");
  EXPECT_EQ(stored_text(), "<nenhuma linha>");
}

// The password moves the stage from "senha" to "segundo" but the gate stays shut; only the second
// factor opens it. `sec_back` returns to the password, which must then be typed again.
TEST_F(Lock, UnlockingWithTheAuthenticator) {
  auto [secret, codes] = setup_with_totp();
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "o Quorvelle já está destravado");
  lock_now();
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "digite a senha primeiro");
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[0]}}), "digite a senha primeiro");
  Json s = call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(s["locked"], true);
  EXPECT_EQ(s["stage"], "segundo");
  EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
  s = call_ok("sec_back");
  EXPECT_EQ(s["stage"], "senha");
  call_ok("sec_unlock_password", {{"password", pw}});
  s = call_ok("sec_unlock_code", {{"code", code_at(secret, now)}});
  EXPECT_EQ(s["locked"], false);
  EXPECT_EQ(s["log"][0]["what"], "Destravado");
  EXPECT_EQ(s["log"][0]["how"], "senha + app autenticador");
  // Storing the accepted step is what makes a code usable once. With time standing still, the same
  // code is then refused and counted as a wrong attempt.
  EXPECT_EQ(stored().last_step, now / 30);
  EXPECT_TRUE(send("projects_list").ok);
  // The code that just opened the app cannot open it again; the next step's can.
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "Código não confere");
  EXPECT_EQ(stored().fails, 1u);
  // The clock has not moved, but the code of the following step lies within the accepted
  // neighbours and is later than the stored step.
  call_ok("sec_unlock_code", {{"code", code_at(secret, now + 30)}});
  EXPECT_EQ(stored().last_step, now / 30 + 1);
}

// A missing or damaged secret is reported as such and not counted against the user, who may have
// typed the right code. Recovery codes are checked against the record alone, so they still open
// the app.
TEST_F(Lock, LostAuthenticatorSecretLeavesTheRecoveryCodes) {
  auto [secret, codes] = setup_with_totp();
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  ASSERT_TRUE(platform::vault_delete(sec_totp_entry(sec.tag)).ok());
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}),
            "o segredo do app autenticador sumiu do chaveiro do sistema: use um código de recuperação");
  ASSERT_TRUE(platform::vault_store(sec_totp_entry(sec.tag), "não é base32").ok());
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "segredo do autenticador inválido");
  EXPECT_EQ(stored().fails, 0u);
  Json s = call_ok("sec_unlock_recovery", {{"code", codes[5]}});
  EXPECT_EQ(s["locked"], false);
}

// --- recovery codes ---

TEST_F(Lock, RecoveryCodeOpensOnce) {
  auto [secret, codes] = setup_with_totp();
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  std::string typed = codes[7];
  for (auto& ch : typed) ch = static_cast<char>(tolower(ch));
  // Turns "ABCD-EFGH" into "  abcd efgh ", which normalizes to the same code.
  typed = "  " + typed.substr(0, 4) + " " + typed.substr(5) + " ";
  Json s = call_ok("sec_unlock_recovery", {{"code", typed}});
  EXPECT_EQ(s["locked"], false);
  EXPECT_EQ(s["codesLeft"], 9);
  EXPECT_EQ(s["log"][0]["how"], "senha + código de recuperação (restam 9)");
  // A spent code is blanked in place and the list stays at ten. Removing it would shift the
  // others.
  EXPECT_EQ(stored().codes[7], "");
  EXPECT_EQ(stored().codes.size(), 10u);
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[7]}}), "Código de recuperação não confere");
  EXPECT_EQ(stored().fails, 1u);
  EXPECT_EQ(last_log(), "Tentativa errada / Código de recuperação");
  // Look-alikes are not mapped: 0 for O, 1 for I.
  std::string alike = codes[1];
  for (auto& ch : alike) ch = ch == 'O' ? '0' : ch == 'I' ? '1' : ch;
  if (alike != codes[1]) {
    EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", alike}}), "Código de recuperação não confere");
  }
}

TEST_F(Lock, SpendingTheLastCode) {
  auto [secret, codes] = setup_with_totp();
  for (size_t i = 0; i < codes.size(); ++i) {
    lock_now();
    call_ok("sec_unlock_password", {{"password", pw}});
    Json s = call_ok("sec_unlock_recovery", {{"code", codes[i]}});
    // `i` codes were spent before this pass and one more in it, so 9 − i remain.
    EXPECT_EQ(s["codesLeft"], 9 - i);
  }
  EXPECT_EQ(last_log(), "Destravado / senha + código de recuperação (restam 0)");
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  // Ten blank slots still count as a list of codes, so the answer is a mismatch. A record whose
  // list is empty answers "sem códigos de recuperação" instead.
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[0]}}), "Código de recuperação não confere");
}

// New codes come with a new salt and replace the whole list, so the old ones stop opening the app.
// The command asks for the password even while the app is open.
TEST_F(Lock, NewRecoveryCodes) {
  auto [secret, codes] = setup_with_totp();
  std::string old_salt = stored().code_salt;
  EXPECT_EQ(call_err("sec_codes_regen", {{"password", "errada-123"}}), "Senha não confere");
  auto fresh = call_ok("sec_codes_regen", {{"password", pw}}).get<std::vector<std::string>>();
  ASSERT_EQ(fresh.size(), 10u);
  EXPECT_NE(stored().code_salt, old_salt);
  EXPECT_EQ(last_log(), "Códigos de recuperação novos / os antigos deixaram de valer");
  EXPECT_EQ(status()["codesLeft"], 10);
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[0]}}), "Código de recuperação não confere");
  EXPECT_EQ(call_ok("sec_unlock_recovery", {{"code", fresh[0]}})["locked"], false);
  lock_now();
  EXPECT_EQ(call_err("sec_codes_regen", {{"password", pw}}), "o Quorvelle está travado");
}

// An authenticator added later through `sec_totp_save` brings no recovery codes with it, which
// leaves the list empty.
TEST_F(Lock, PasswordOnlyLockHasNoRecoveryCodes) {
  setup_password_only();
  call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret;
  {
    // The guard lives in its own block because the next command takes the same mutex; still
    // holding it there would block the test. The secret is read as raw bytes, the form that
    // `code_at` needs.
    auto g = sec.lock.lock();
    secret = *sec.setup.totp_secret;
  }
  call_ok("sec_totp_save", {{"password", pw}, {"code", code_at(secret, now)}});
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", "ABCD-EFGH"}}), "sem códigos de recuperação");
}

// --- locking ---

TEST_F(Lock, LockingByHandAndWhenIdle) {
  EXPECT_EQ(call_err("sec_lock", {{"reason", "botao"}}), "ligue a segurança em Configurações para poder travar");
  EXPECT_EQ(stored_text(), "<nenhuma linha>");
  setup_password_only();
  // Only "parado" names the idle time in the log, taken from the stored preference, with 0
  // standing for none. The other two reasons are logged with the same words.
  struct Case {
    const char* reason;
    Json idle;
    const char* how;
  } cases[] = {{"parado", 15, "15 min parado"},
               {"parado", nullptr, "0 min parado"},
               {"botao", 15, "Travar agora"},
               {"atalho", 15, "Travar agora"}};
  for (const auto& c : cases) {
    call_ok("sec_prefs", {{"idleMin", c.idle}, {"lockWithWindows", true}});
    Json s = call_ok("sec_lock", {{"reason", c.reason}});
    EXPECT_EQ(s["locked"], true);
    // The page gets an empty log while locked, although the item was written: `last_log` finds it
    // in the database.
    EXPECT_EQ(s["log"], Json::array());
    EXPECT_EQ(last_log(), std::string("Travado / ") + c.how);
    EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
    EXPECT_EQ(status()["log"], Json::array());
    EXPECT_EQ(call_err("sec_prefs", {{"idleMin", 10}, {"lockWithWindows", true}}), "o Quorvelle está travado");
    EXPECT_EQ(call_err("sec_totp_new", {{"name", "Ana"}}), "o Quorvelle está travado");
    EXPECT_EQ(send("app_mode").ok, true);
    Json open = call_ok("sec_unlock_password", {{"password", pw}});
    EXPECT_EQ(open["log"][0]["what"], "Destravado");
    EXPECT_EQ(open["log"][0]["how"], "senha");
  }
}

TEST_F(Lock, LockingWhileTheSecondFactorIsDueGoesBackToThePassword) {
  auto [secret, codes] = setup_with_totp();
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  // The app is already locked here, so another lock only drops the passed password stage. It adds
  // no log item.
  size_t items = stored().log.size();
  Json s = call_ok("sec_lock", {{"reason", "botao"}});
  EXPECT_EQ(s["stage"], "senha");
  EXPECT_EQ(stored().log.size(), items);
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "digite a senha primeiro");
}

TEST_F(Lock, LockingClosesTheBackupView) {
  int closed = 0;
  // The closer runs on each lock command, even when the app is already locked, hence two calls.
  sec_backup_view_closer_set([&] { ++closed; });
  setup_password_only();
  lock_now();
  lock_now();
  EXPECT_EQ(closed, 2);
  // The setter is a free function, so the closer would outlive this test and keep a reference to a
  // local that is gone.
  sec_backup_view_closer_set(nullptr);
}

// The lock screen says the cloud backup keeps running only while it is on; every answer a locked
// page gets carries the stored state.
TEST_F(Lock, TheStatusSaysWhetherTheCloudBackupIsOn) {
  // The cloud setting is written directly to the database and shows in the next answer, so it is
  // read each time and not remembered from the start.
  setup_password_only();
  EXPECT_EQ(status()["cloudBackup"], false);
  cloud::Config cloud;
  cloud.enabled = true;
  ASSERT_TRUE(cloud_config_write(conn(), cloud).ok());
  EXPECT_EQ(status()["cloudBackup"], true);
  EXPECT_EQ(call_ok("sec_lock", {{"reason", "botao"}})["cloudBackup"], true);
  EXPECT_EQ(status()["cloudBackup"], true);
  cloud.enabled = false;
  ASSERT_TRUE(cloud_config_write(conn(), cloud).ok());
  EXPECT_EQ(status()["cloudBackup"], false);
  Json unlocked = call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(unlocked["locked"], false);
  EXPECT_EQ(unlocked["cloudBackup"], false);
}

// A write that fails leaves the live state as it was.
TEST_F(Lock, FailedWritesChangeNothing) {
  // The trigger stops updates only, which suffices because set-up has already created the row. Its
  // message comes back as the command's error.
  auto [secret, codes] = setup_with_totp();
  exec(
      "CREATE TRIGGER no_security_write BEFORE UPDATE ON settings WHEN NEW.key = 'security' "
      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  EXPECT_EQ(call_err("sec_lock", {{"reason", "botao"}}), "disco cheio");
  // The record is written before the live state changes, so a lock that could not be stored has
  // not happened.
  EXPECT_TRUE(send("projects_list").ok);
  exec("DROP TRIGGER no_security_write");
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  exec(
      "CREATE TRIGGER no_security_write BEFORE UPDATE ON settings WHEN NEW.key = 'security' "
      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  EXPECT_EQ(call_err("sec_unlock_recovery", {{"code", codes[0]}}), "disco cheio");
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "disco cheio");
  EXPECT_EQ(send("projects_list").text, "o Quorvelle está travado");
  // A wrong attempt is still refused although its record cannot be stored.
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", "12345"}}), "Código não confere");
  exec("DROP TRIGGER no_security_write");
  // The first code still has its 64-character hash and no step was marked as used. The stage
  // survived too, so the recovery code below works without typing the password again.
  EXPECT_EQ(stored().codes[0].size(), 64u);
  EXPECT_EQ(stored().last_step, 0u);
  EXPECT_EQ(call_ok("sec_unlock_recovery", {{"code", codes[0]}})["locked"], false);
}

// --- changes and turning off ---

TEST_F(Lock, ChangingThePassword) {
  setup_password_only();
  // The old password is judged before the new one is looked at: "curta" is too short as well, but
  // the answer names only the wrong password, which also counts as an attempt.
  EXPECT_EQ(call_err("sec_change_password", {{"old", "errada-123"}, {"new", "curta"}}), "Senha não confere");
  EXPECT_EQ(stored().fails, 1u);
  EXPECT_EQ(call_err("sec_change_password", {{"old", pw}, {"new", "1234567"}}),
            "a senha precisa de pelo menos 8 caracteres");
  EXPECT_EQ(call_err("sec_change_password", {{"old", pw}, {"new", std::string(257, 'x')}}), "senha longa demais");
  EXPECT_TRUE(sec_password_verify(stored(), pw));
  EXPECT_EQ(send_json("sec_change_password", {{"old", pw}, {"new", "outra-senha-2"}}).text, "null");
  EXPECT_EQ(stored().fails, 0u);
  EXPECT_EQ(last_log(), "Senha trocada / ");
  EXPECT_EQ(audit(), "security.enable {\"hello\":false,\"totp\":false}\nsecurity.password {}\n");
  EXPECT_EQ(status()["locked"], false);
  lock_now();
  EXPECT_EQ(call_err("sec_unlock_password", {{"password", pw}}), "Senha não confere");
  call_ok("sec_unlock_password", {{"password", "outra-senha-2"}});
}

TEST_F(Lock, SavingANewAuthenticator) {
  auto [old_secret, codes] = setup_with_totp();
  EXPECT_EQ(call_err("sec_totp_save", {{"password", pw}, {"code", "123456"}}), "gere o código QR primeiro");
  Json offer = call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret = base32_decode(offer["secret"].get<std::string>()).value();
  // Ten steps ahead and from the old secret, so it proves nothing about the new app. The password
  // was right, so nothing is counted, and the offer stays for another try.
  EXPECT_EQ(call_err("sec_totp_save", {{"password", pw}, {"code", code_at(old_secret, now + 300)}}),
            "o código do app novo não confere");
  EXPECT_EQ(stored().fails, 0u);
  now += 60;
  Json s = call_ok("sec_totp_save", {{"password", pw}, {"code", code_at(secret, now)}});
  EXPECT_EQ(s["totp"], true);
  EXPECT_EQ(last_log(), "Celular trocado / ");
  EXPECT_EQ(vault_entry(), offer["secret"].get<std::string>());
  // Here the confirming code is spent, unlike at set-up: the same code cannot open the app
  // afterwards, but the next step's can.
  EXPECT_EQ(stored().last_step, now / 30);
  // A successful save uses up the offer, so a repeat needs a new one.
  EXPECT_EQ(call_err("sec_totp_save", {{"password", pw}, {"code", code_at(secret, now)}}), "gere o código QR primeiro");
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_err("sec_unlock_code", {{"code", code_at(secret, now)}}), "Código não confere");
  EXPECT_EQ(call_ok("sec_unlock_code", {{"code", code_at(secret, now + 30)}})["locked"], false);
}

TEST_F(Lock, FirstAuthenticatorWithoutCodesAsksForThem) {
  setup_password_only();
  call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret;
  {
    auto g = sec.lock.lock();
    secret = *sec.setup.totp_secret;
  }
  Json s = call_ok("sec_totp_save", {{"password", pw}, {"code", code_at(secret, now)}});
  EXPECT_EQ(s["totp"], true);
  EXPECT_EQ(s["codesLeft"], 0);
  // Having an authenticator and no recovery codes, the log item itself asks the user to generate
  // them.
  EXPECT_EQ(last_log(), "App autenticador ligado / gere os códigos de recuperação");
}

TEST_F(Lock, TurningTheLockOff) {
  auto [secret, codes] = setup_with_totp();
  call_ok("sec_prefs", {{"idleMin", 60}, {"lockWithWindows", false}});
  // Counted before the wrong password, so that attempt and the switch-off make two more. The log
  // is kept, while password, codes, count and preferences go back to their defaults.
  size_t items = stored().log.size();
  EXPECT_EQ(call_err("sec_disable", {{"password", "errada-123"}}), "Senha não confere");
  Json s = call_ok("sec_disable", {{"password", pw}});
  EXPECT_EQ(s["enabled"], false);
  EXPECT_EQ(s["locked"], false);
  EXPECT_EQ(s["totp"], false);
  EXPECT_EQ(s["idleMin"], 15);
  EXPECT_EQ(s["lockWithWindows"], true);
  EXPECT_EQ(s["codesLeft"], 0);
  EXPECT_EQ(s["log"].size(), items + 2);  // the wrong attempt and the switch-off
  EXPECT_EQ(s["log"][0]["what"], "Segurança desligada");
  EXPECT_EQ(s["log"].back()["what"], "Segurança ligada");
  EXPECT_EQ(vault_entry(), "<nenhum>");
  Config c = stored();
  EXPECT_EQ(c.pw_hash, "");
  EXPECT_EQ(c.code_salt, "");
  EXPECT_TRUE(c.codes.empty());
  EXPECT_EQ(c.fails, 0u);
  EXPECT_NE(audit().find("security.disable {}\n"), std::string::npos);
  EXPECT_EQ(call_err("sec_lock", {{"reason", "botao"}}), "ligue a segurança em Configurações para poder travar");
  // A new set-up starts from the password step.
  EXPECT_EQ(call_err("sec_setup_finish", {{"confirm", ""}}), "defina a senha primeiro");
}

// The record is written first and the vault entry deleted after. In the other order a failed write
// would leave the lock on with its authenticator secret gone.
TEST_F(Lock, TurningOffKeepsTheSecretWhenTheWriteFails) {
  auto [secret, codes] = setup_with_totp();
  std::string entry = vault_entry();
  exec(
      "CREATE TRIGGER no_security_write BEFORE UPDATE ON settings WHEN NEW.key = 'security' "
      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  EXPECT_EQ(call_err("sec_disable", {{"password", pw}}), "disco cheio");
  EXPECT_EQ(vault_entry(), entry);
  exec("DROP TRIGGER no_security_write");
  EXPECT_EQ(status()["enabled"], true);
  lock_now();
  call_ok("sec_unlock_password", {{"password", pw}});
  EXPECT_EQ(call_ok("sec_unlock_code", {{"code", code_at(secret, now)}})["locked"], false);
}

// Once the record says the lock is off, the vault entry has no use, so failing to delete it does
// not fail the command.
TEST_F(Lock, TurningOffIgnoresAVaultThatFails) {
  setup_password_only();
  platform::vault_memory_fail_with("chaveiro trancado");
  EXPECT_EQ(call_ok("sec_disable", {{"password", pw}})["enabled"], false);
  platform::vault_memory_fail_with(std::nullopt);
}

// Here the vault comes first: a record that asks for an authenticator must not exist without its
// secret. The set-up in memory survives the failure, so the same fourth code finishes it once the
// vault works.
TEST_F(Lock, VaultFailureStopsTheSetUp) {
  call_ok("sec_setup_password", {{"password", pw}});
  Json offer = call_ok("sec_totp_new", {{"name", "Ana"}});
  std::string secret = base32_decode(offer["secret"].get<std::string>()).value();
  call_ok("sec_totp_check", {{"code", code_at(secret, now)}});
  auto codes = call_ok("sec_codes_new").get<std::vector<std::string>>();
  platform::vault_memory_fail_with("chaveiro trancado");
  EXPECT_EQ(call_err("sec_setup_finish", {{"confirm", codes[3]}}), "chaveiro trancado");
  platform::vault_memory_fail_with(std::nullopt);
  EXPECT_EQ(stored_text(), "<nenhuma linha>");
  EXPECT_EQ(call_ok("sec_setup_finish", {{"confirm", codes[3]}})["enabled"], true);
}

TEST_F(Lock, LockPreferences) {
  // Unlike set-up, this command refuses times outside 1 to 480. Null is allowed and stores no idle
  // time; for the refused rows the last column is not used.
  struct Case {
    Json idle;
    const char* error;
    std::optional<int64_t> stored;
  } cases[] = {{1, nullptr, 1},
               {480, nullptr, 480},
               {nullptr, nullptr, std::nullopt},
               {0, "tempo de 1 a 480 minutos", std::nullopt},
               {481, "tempo de 1 a 480 minutos", std::nullopt}};
  for (const auto& c : cases) {
    Answer a = send_json("sec_prefs", {{"idleMin", c.idle}, {"lockWithWindows", false}});
    if (c.error) {
      EXPECT_EQ(a.text, c.error) << c.idle;
      continue;
    }
    EXPECT_TRUE(a.ok) << a.text;
    EXPECT_EQ(stored().idle_min, c.stored) << c.idle;
    EXPECT_FALSE(stored().lock_with_windows);
  }
  // Leaving the argument out means the same as null and does not keep the previous value.
  Answer absent = send_json("sec_prefs", {{"lockWithWindows", true}});
  EXPECT_TRUE(absent.ok) << absent.text;
  EXPECT_EQ(stored().idle_min, std::nullopt);
  // Wrong types are refused with a message that begins with the argument's name. Only that
  // beginning is compared.
  for (Json bad : {Json(-1), Json(2.5)})
    EXPECT_EQ(
        send_json("sec_prefs", {{"idleMin", bad}, {"lockWithWindows", true}}).text.rfind("`idleMin", 0),
        0u)
        << bad;
  EXPECT_EQ(send_json("sec_prefs", {{"idleMin", 5}, {"lockWithWindows", "sim"}})
                .text.rfind("`lockWithWindows", 0),
            0u);
  // Changing preferences adds nothing to the log.
  EXPECT_EQ(stored().log.size(), 0u);
}

// --- many processes on one data folder ---

// Processes started together take turns with the stored count: twenty wrong passwords at once are
// judged five times, the fifth starting the wait, and every judged attempt is in the log.
struct LockProcesses : KeyringHome {
  // Starts the real program as its own process, with `input` as its standard input. Memory is not
  // shared between such runs, so they can agree only through the database.
  Outcome quorvelle(const std::string& args, const std::string& input = "") {
    return shell(std::string(QUORVELLE_BIN) + " " + args, input);
  }
};

TEST_F(LockProcesses, WrongPasswordsAtOnceTakeTurns) {
  // Sets the lock up through the line-by-line interface, one JSON command per line. The process
  // ends with its input, so the later ones find nothing but the stored record.
  Outcome set_up = quorvelle("repl",
                             "{\"cmd\":\"setting_set\",\"args\":{\"key\":\"backup.auto\",\"value\":false}}\n"
                             "{\"cmd\":\"sec_setup_password\",\"args\":{\"password\":\"" +
                                 pw +
                                 "\"}}\n"
                                 "{\"cmd\":\"sec_setup_finish\",\"args\":{\"confirm\":\"\"}}\n");
  ASSERT_EQ(set_up.status, 0) << set_up.err;
  ASSERT_EQ(set_up.out.find("err"), std::string::npos) << set_up.out;

  const int n = 20;
  const std::filesystem::path outs = home / "respostas";
  std::filesystem::create_directories(outs);
  // Each process waits for the others to exist before it starts, so that they all start at once.
  const std::string script = "i=1; while [ $i -le " + std::to_string(n) +
                             " ]; do "
                             "(while [ ! -e '" +
                             (outs / "vai").string() + "' ]; do sleep 0.01; done; exec " + QUORVELLE_BIN +
                             " call sec_unlock_password \"{\\\"password\\\":\\\"errada-$i\\\"}\" >'" + outs.string() +
                             "'/$i 2>&1) & "
                             "i=$((i + 1)); done; sleep 0.3; touch '" +
                             (outs / "vai").string() + "'; wait";
  Outcome all = shell("sh -c '" + [&] {
    // The script itself contains single quotes, so each is written as '\'' : close the quote, add
    // an escaped one, open it again.
    std::string quoted;
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'");
  ASSERT_EQ(all.status, 0) << all.err;

  // Each answer is one line of its own among what the process logged.
  int judged = 0, waited = 0;
  std::string answers;
  for (int i = 1; i <= n; ++i) {
    // Standard error goes to the same file, so other lines may surround the answer; these are
    // skipped by matching the start of each line.
    std::istringstream lines(file_text(outs / std::to_string(i)));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Senha não confere", 0) == 0)
        ++judged;
      else if (line.rfind("muitas tentativas erradas: espere ", 0) == 0)
        ++waited;
      else
        continue;
      answers += line + "\n";
    }
  }
  // Whichever process comes fifth starts the 30-second wait, and the remaining fifteen must arrive
  // within it. More than five judged would mean that some processes read the same old count.
  EXPECT_EQ(judged, 5) << answers;
  EXPECT_EQ(waited, n - 5) << answers;
  EXPECT_NE(answers.find("Senha não confere. Muitas tentativas: espere 30 s\n"), std::string::npos) << answers;

  // The program made its own database key and keeps it in the keyring, so the test fetches it
  // there to open the same database.
  Outcome key = shell("secret-tool lookup service dev.quorvelle.app account banco.chave");
  ASSERT_EQ(key.status, 0) << key.err;
  auto conn = db_open(home / "dev.quorvelle.app" / "quorvelle.db", key.out);
  ASSERT_TRUE(conn.ok()) << conn.error();
  auto c = sec_config_read(conn->get());
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->fails, 5u);
  EXPECT_GT(c->wait_until, 0u);
  std::vector<std::string> log;
  for (const auto& item : c->log) log.push_back(item.what + " / " + item.how);
  // Newest first: five judged attempts, then the set-up at the bottom. The fifteen told to wait
  // leave no item.
  std::vector<std::string> want(5, "Tentativa errada / Senha");
  want.push_back("Segurança ligada / só senha");
  EXPECT_EQ(log, want);
}

}  // namespace
