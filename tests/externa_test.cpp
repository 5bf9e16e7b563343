// External AI providers: keys in the vault, base addresses, the guard of allowed hosts and the
// monthly limit, the usage file, and the chat request itself against a fake provider over HTTPS.
// Unit cases use the in-memory vault; one child of this binary runs the key commands against a
// Secret Service of its own (tests/fakes/with-keyring), never the user's keyring.
#include "business/externa.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai.h"
#include "common/transfer.h"
#include "db.h"
#include "extras.h"
#include "fakes/fake_openai.h"
#include "fixtures/live.h"
#include "lib/gate.h"
#include "lib/settings.h"
#include "platform/vault.h"
#include "security.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Sent wherever a test looks only at the outcome of a call and not at the question; the accent
// puts a multi-byte UTF-8 character into those calls.
const Json hello = Json::parse(R"([{"role":"user","content":"olá"}])");
// Long and distinctive, so finding it anywhere in the audit, the log or an answer can only mean
// that the key itself got there.
const std::string secret_key = "gsk_SECRET-0123456789abcdef";

// Binary mode keeps the bytes as they are, since callers compare the usage file byte for byte. A
// file that can't be opened reads as an empty string, which then shows up as a failed comparison.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream closes on return, so a guard_init() right after it
// sees the complete text.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// A real encrypted database migrated to the latest schema, its data folder, the dispatcher.
struct Externa : ::testing::Test {
  // A folder of its own for each test, holding the database, the backups path and the usage file;
  // TearDown deletes it whole.
  fs::path dir;
  AppMode mode;
  // db, mode and sec stand before app because app keeps pointers to them: members are destroyed in
  // reverse order, so app goes first.
  AppDb db;
  Sec sec;
  App app;
  // The sink writes into this stream by reference, so the stream is declared first and the sink
  // has to leave the logger before the fixture dies.
  std::ostringstream log;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> log_sink;

  // The order matters: the database must be migrated before anything reads settings, and the
  // vault, the seams and the month are put in a known state before guard_init() comes last and
  // loads the guard from them.
  void SetUp() override {
    char tmpl[] = "/tmp/quorvelle-externa-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable array and not a string
    // literal.
    dir = mkdtemp(tmpl);
    db.db_path = dir / "quorvelle.db";
    db.backups_dir = dir / "backups";
    auto c = db_open(db.db_path, std::string(64, 'e'));
    ASSERT_TRUE(c.ok()) << c.error();
    auto m = db_migrate(c->get());
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(*db_schema_version(c->get()), db_latest_schema);
    // The checks above still go through c, so the handle moves only after them. From here db owns
    // the connection and conn() reaches it.
    db.conn = std::move(*c);
    mode.data_dir = dir.string();
    mode.test = true;
    app.db = &db;
    app.sec = &sec;
    app.mode = &mode;
    platform::vault_use_memory();
    external_test_seams_allow(true);
    // No override: the guard takes the real current month unless a test names another.
    ai_guard_month_override(std::nullopt);
    log_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    logger("app_lib")->sinks().push_back(log_sink);
    // At trace level even the most detailed message lands in log, so the searches for a leaked key
    // cover every level.
    logger("app_lib")->set_level(spdlog::level::trace);
    guard_init();
  }
  // Logger, guard, seams and environment belong to the process and not to the fixture, so what a
  // test changed there is put back for the tests that follow in the same run.
  void TearDown() override {
    auto& sinks = logger("app_lib")->sinks();
    // Takes out only this fixture's sink. Left in place, it would write to a destroyed stream at
    // the next log line.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), log_sink), sinks.end());
    logger("app_lib")->set_level(spdlog::level::info);
    ai_guard_unload();
    ai_guard_month_override(std::nullopt);
    external_test_seams_allow(false);
    // Provider sets this variable and never clears it, because a test may need it after the fake
    // is gone; the clearing happens here.
    unsetenv("QUORVELLE_TEST_EXTERNAL_CA_FILE");
    unsetenv("QUORVELLE_TEST_EXTERNAL_BASE");
    // The connection closes before its files are deleted.
    db.conn.reset();
    fs::remove_all(dir);
  }

  // Borrowed handle: db keeps the ownership, and it is null once TearDown has reset the
  // connection.
  sqlite3* conn() { return db.conn.get(); }
  // Stands for a program start: the guard reads the stored preferences and the usage file in dir
  // again. Tests call it after changing either of them behind the guard's back.
  void guard_init() {
    auto g = db_lock(db);
    ASSERT_TRUE(g.ok());
    ai_guard_init(g->conn(), dir);
  }
  // Writes the record straight into the settings, past the checks of extras_prefs_set, so
  // malformed shapes can be stored too. A loaded guard doesn't notice until guard_init() runs.
  void prefs(const std::string& json) {
    auto v = json_parse(json);
    ASSERT_TRUE(v.ok()) << json;
    ASSERT_TRUE(setting_put(conn(), "extras.prefs", *v).ok());
  }
  fs::path usage_file() const { return dir / "ia-uso.json"; }
  // One line per row, action and detail, oldest first, so a single comparison checks the number of
  // entries, their order and their exact content.
  std::string audit() {
    Stmt s(conn(), "SELECT action || ' ' || detail FROM audit_log WHERE action LIKE 'ai.%' ORDER BY id");
    std::string out;
    while (s.step()) out += s.text(0) + "\n";
    return out;
  }
  // Covers every action, not just those starting with ai. COALESCE is needed because in SQL
  // joining text with a NULL detail gives NULL, and the action would be lost with it.
  std::string all_audit() {
    Stmt s(conn(), "SELECT action || ' ' || COALESCE(detail, '') FROM audit_log ORDER BY id");
    std::string out;
    while (s.step()) out += s.text(0) + "\n";
    return out;
  }
  // Sends a command through the dispatcher as a client would and waits for its answer. The
  // callback holds done by reference, so the function must not return before the answer arrives;
  // f.get() ensures that, and a command that never answers would block the test here.
  Answer send(const std::string& name, const std::string& args) {
    std::promise<Answer> done;
    auto f = done.get_future();
    Call c;
    c.name = name;
    auto parsed = json_parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    // Arguments that don't parse are already reported above; the empty object only keeps the test
    // from dereferencing a failed result.
    c.args = parsed.ok() ? *parsed : Json::object();
    c.respond = [&done](Answer a) { done.set_value(std::move(a)); };
    serve_call(app, std::move(c));
    return f.get();
  }
};

// A fake provider whose certificate this process trusts through the test seam.
struct Provider {
  fakes::FakeOpenAi fake;
  // The default host lies in the loopback network, so nothing leaves the machine, yet
  // external_base_check reports loopback as false for it. Calls to it are therefore checked and
  // counted like calls to a real provider. A test of the exempt case passes the first loopback
  // address instead.
  explicit Provider(const std::string& host = "127.0.0.2") : fake(host) {
    // Naming the certificate file is not enough: it counts only while
    // external_test_seams_allow(true) is in force. With several providers alive the last one
    // constructed wins, since the value is overwritten.
    setenv("QUORVELLE_TEST_EXTERNAL_CA_FILE", fake.ca_file().c_str(), 1);
  }
};

// --- providers and keys ---

TEST(ExternaProviders, OnlyTheFourNamesByteForByte) {
  // No trimming and no case folding: a capital letter or a trailing space makes another name. The
  // same text is later the account in the vault, so a tolerant match could read and write
  // different entries.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"groq", true},  {"gemini", true}, {"openrouter", true}, {"custom", true},
               {"Groq", false}, {"", false},      {"groq ", false},     {"ollama", false}};
  for (const auto& c : cases) {
    auto r = provider_check(c.name);
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(r.error(), "provedor de IA desconhecido") << c.name;
    }
  }
}

TEST(ExternaProviders, BaseAddresses) {
  // With the seams off, a test address left in the environment can't replace the fixed ones
  // checked below.
  external_test_seams_allow(false);
  AiSettings s{{"ai.externalBase", "https://llm.example.com/v1/"}};
  EXPECT_EQ(external_base_url(s, "groq"), "https://api.groq.com/openai/v1");
  EXPECT_EQ(external_base_url(s, "gemini"), "https://generativelanguage.googleapis.com/v1beta/openai");
  EXPECT_EQ(external_base_url(s, "openrouter"), "https://openrouter.ai/api/v1");
  // The stored text comes back untouched, final slash included; external_base_check is what tidies
  // it.
  EXPECT_EQ(external_base_url(s, "custom"), "https://llm.example.com/v1/");
  // A missing setting and an unknown provider both give an empty text and no error here. The empty
  // text is refused later, when the address is checked.
  EXPECT_EQ(external_base_url(AiSettings{}, "custom"), "");
  EXPECT_EQ(external_base_url(s, "mistral"), "");
}

TEST(ExternaProviders, TestAddressOnlyForLoopbackAndOnlyWhenSeamsAreAllowed) {
  AiSettings s;
  setenv("QUORVELLE_TEST_EXTERNAL_BASE", "https://127.0.0.2:4443/v1", 1);
  external_test_seams_allow(false);
  EXPECT_EQ(external_base_url(s, "groq"), "https://api.groq.com/openai/v1");
  external_test_seams_allow(true);
  EXPECT_EQ(external_base_url(s, "groq"), "https://127.0.0.2:4443/v1");
  EXPECT_EQ(external_base_url(s, "openrouter"), "https://127.0.0.2:4443/v1");
  // The test address replaces those of the built-in providers only; custom still depends on its
  // setting, which is absent here.
  EXPECT_EQ(external_base_url(s, "custom"), "");
  // Even with the seams allowed, a test address outside the loopback network is ignored and the
  // real one stays in use.
  setenv("QUORVELLE_TEST_EXTERNAL_BASE", "https://attacker.example/v1", 1);
  EXPECT_EQ(external_base_url(s, "groq"), "https://api.groq.com/openai/v1");
  unsetenv("QUORVELLE_TEST_EXTERNAL_BASE");
  external_test_seams_allow(false);
}

TEST(ExternaProviders, PickUsesTheVault) {
  // There is no fixture here, so the test empties the process-wide vault itself, before and after.
  platform::vault_use_memory();
  // Empty provider and model mean that nothing was chosen: the pick then depends on which provider
  // has a key, and the model falls back to that provider's default.
  AiSettings empty{{"ai.provider", ""}, {"ai.externalModel", ""}};
  EXPECT_FALSE(external_pick(empty).has_value());
  ASSERT_TRUE(credential_store("groq", "k-123456789").ok());
  auto c = external_pick(empty);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->kind, "external");
  EXPECT_EQ(c->id, "groq");
  EXPECT_EQ(c->model, "llama-3.3-70b-versatile");
  platform::vault_memory_fail_with("chaveiro trancado");
  // A vault that can't be read counts as having no key: the pick is simply empty and carries no
  // message.
  EXPECT_FALSE(external_pick(empty).has_value());
  platform::vault_memory_fail_with(std::nullopt);
  platform::vault_use_memory();
}

TEST_F(Externa, KeySetStoresTheTrimmedKeyAndAuditsOnlyTheProvider) {
  // The raw string is closed and reopened around the key, so the spaces on both sides sit inside
  // the JSON value and must be trimmed before storing.
  Answer a = send("ai_key_set", R"({"provider":"groq","key":"  )" + secret_key + R"(  "})");
  ASSERT_TRUE(a.ok) << a.text;
  // A command without a result answers with the JSON text null.
  EXPECT_EQ(a.text, "null");
  auto stored = credential_read("groq");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, secret_key);
  EXPECT_EQ(audit(), "ai.key.set {\"provider\":\"groq\"}\n");

  // Setting a key again replaces the old one without a clear in between, and is audited as one
  // more set.
  a = send("ai_key_set", R"({"provider":"groq","key":"replaced-key-000"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(*credential_read("groq"), "replaced-key-000");

  a = send("ai_key_clear", R"({"provider":"groq"})");
  ASSERT_TRUE(a.ok) << a.text;
  // An absent key is a successful read holding nullopt, which callers can tell from a vault
  // failure.
  EXPECT_EQ(*credential_read("groq"), std::nullopt);
  EXPECT_EQ(
      audit(),
      "ai.key.set {\"provider\":\"groq\"}\nai.key.set {\"provider\":\"groq\"}\nai.key.clear {\"provider\":\"groq\"}\n");
  // The search covers the audit rows of every action and the whole log, since the key could slip
  // out in a place the ai rows don't show.
  EXPECT_EQ(all_audit().find(secret_key), std::string::npos);
  EXPECT_EQ(log.str().find(secret_key), std::string::npos);
}

TEST_F(Externa, KeyCommandRefusals) {
  // Each row must be refused before the vault and the audit are touched. In the header row the
  // escapes become a real carriage return and line feed once the arguments are parsed, so the
  // control character check sees the characters themselves.
  struct Case {
    const char* name;
    const char* command;
    std::string args;
    const char* want;
  } cases[] = {
      {"provider with a capital letter", "ai_key_set", R"({"provider":"Groq","key":"abc"})",
       "provedor de IA desconhecido"},
      {"key of spaces", "ai_key_set", R"({"provider":"groq","key":"   "})", "chave vazia ou longa demais"},
      {"key of 401 bytes", "ai_key_set", R"({"provider":"gemini","key":")" + std::string(401, 'k') + R"("})",
       "chave vazia ou longa demais"},
      {"unknown provider to clear", "ai_key_clear", R"({"provider":"apify"})", "provedor de IA desconhecido"},
      {"key carrying a header", "ai_key_set", R"({"provider":"groq","key":"gsk_abc\r\nX-Injected: 1"})",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"missing key", "ai_key_set", R"({"provider":"groq"})",
       "`key` é obrigatório"},
      {"provider not a text", "ai_key_clear", R"({"provider":7})",
       "`provider` precisa ser um texto"},
  };
  for (const auto& c : cases) {
    Answer a = send(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  // Reading the account Groq is valid at this level: the vault functions check only the form of an
  // account, while the list of four providers belongs to provider_check.
  for (const char* p : {"groq", "Groq", "gemini"}) EXPECT_EQ(*credential_read(p), std::nullopt) << p;
  EXPECT_EQ(audit(), "");
}

TEST_F(Externa, KeyClearWithoutAKeySucceedsAndAudits) {
  // Clearing is idempotent: nothing was stored, yet the command succeeds and still leaves its
  // audit row.
  Answer a = send("ai_key_clear", R"({"provider":"openrouter"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(audit(), "ai.key.clear {\"provider\":\"openrouter\"}\n");
}

TEST_F(Externa, KeySetPassesOnTheVaultFailureAndAuditsNothing) {
  platform::vault_memory_fail_with("o chaveiro do sistema está trancado");
  Answer a = send("ai_key_set", R"({"provider":"groq","key":"abc"})");
  // The failure is a process-wide switch, so it is turned off as soon as the command has answered,
  // ahead of the checks.
  platform::vault_memory_fail_with(std::nullopt);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "o chaveiro do sistema está trancado");
  // The audit row follows a successful store, so a failed one must leave no trace of a key that
  // was never set.
  EXPECT_EQ(audit(), "");
}

// --- credential entries ---

TEST(ExternaCredentials, AccountAndSecretRules) {
  platform::vault_use_memory();
  // 200 letters of two bytes make 400 bytes, so this secret passes the limit of 400 whether bytes
  // or characters are counted.
  std::string two_byte;
  for (int i = 0; i < 200; ++i) two_byte += "é";
  // The secret is judged before the account: a.b with an empty secret gets the message about the
  // key, not the one about the provider. Accounts take ASCII letters, digits and hyphens, from 1
  // to 40 characters; a full stop or an accent is refused.
  struct Case {
    const char* name;
    std::string account;
    // White space at the ends is trimmed, the no-break space included, but control characters
    // inside are refused, among them DEL and the C1 range. Two rows are joined from pieces: a
    // plain literal would end at the NUL, and the escape for DEL would swallow the letters def as
    // more hexadecimal digits.
    std::string secret;
    const char* want;  // nullptr: stored
  } cases[] = {
      {"400 ASCII characters", "groq", std::string(400, 'a'), nullptr},
      {"401 ASCII characters", "groq", std::string(401, 'a'), "chave vazia ou longa demais"},
      {"200 two-byte characters", "gemini", two_byte, nullptr},
      {"40-character account", "a-Z-0123456789-abcdefghijklmnopqrstuvwxy", "s", nullptr},
      {"41-character account", std::string(41, 'a'), "s", "provedor inválido"},
      {"account with a full stop", "cloud.1", "s", "provedor inválido"},
      {"account with an accent", "ação", "s", "provedor inválido"},
      {"empty account", "", "s", "provedor inválido"},
      {"empty secret before the account", "a.b", "", "chave vazia ou longa demais"},
      {"secret of white space", "groq", " \t\u00a0 ", "chave vazia ou longa demais"},
      {"line break inside", "groq", "abc\r\nX-Injected: 1",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"bare line feed inside", "apify", "abc\ndef",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"tab inside", "groq", "abc\tdef", "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"NUL inside", "groq", "abc"s + '\0' + "def",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"DEL inside", "groq", "abc\x7f"s + "def",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"C1 control inside", "groq", "abc\u0085def",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"control before the account", "a.b", "a\rb",
       "a chave não pode ter quebra de linha nem outro caractere de controle"},
      {"accented letters and a space inside", "groq", "chave é válida", nullptr},
  };
  for (const auto& c : cases) {
    auto r = credential_store(c.account, c.secret);
    if (!c.want) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
      // Rows share accounts and overwrite each other, so the value is read back right after it is
      // stored.
      EXPECT_EQ(*credential_read(c.account), c.secret) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.want) << c.name;
    }
  }
  // Reading and deleting check the account as storing does, so a bad name is an error and not an
  // absent key.
  EXPECT_EQ(credential_read("x.y").error(), "provedor inválido");
  EXPECT_EQ(credential_delete("").error(), "provedor inválido");
}

TEST(ExternaCredentials, TrimmedAbsentAndDeletedTwice) {
  platform::vault_use_memory();
  EXPECT_EQ(*credential_read("never-written"), std::nullopt);
  ASSERT_TRUE(credential_store("apify", "  token \n").ok());
  EXPECT_EQ(*credential_read("apify"), "token");
  EXPECT_TRUE(credential_delete("apify").ok());
  // The second delete finds nothing and still succeeds, so a caller need not look first.
  EXPECT_TRUE(credential_delete("apify").ok());
  EXPECT_EQ(*credential_read("apify"), std::nullopt);
}

// --- base addresses ---

TEST(ExternaBase, Validation) {
  struct Case {
    const char* base;
    const char* want;  // the message, or nullptr when accepted
    // The host in its normal form: lower case, international names in their ASCII form, short IPv4
    // and IPv6 spellings written out. The guard compares this form, so different spellings of one
    // host can't be judged differently. Refused rows never read it.
    const char* host;
    // True for localhost and the first loopback address, in IPv4 or IPv6. Plain http is accepted
    // in these rows only where this is true; the second loopback address needs https like any
    // other host.
    bool loopback;
  } cases[] = {
      {"https://API.Groq.com/openai/v1", nullptr, "api.groq.com", false},
      {"  https://llm.example.com/v1///  ", nullptr, "llm.example.com", false},
      {"http://127.0.0.1:8080/v1", nullptr, "127.0.0.1", true},
      {"http://localhost:11434", nullptr, "localhost", true},
      {"http://[::1]:9/v1", nullptr, "[::1]", true},
      {"https://[0:0::1]:9/v1", nullptr, "[::1]", true},
      {"https://127.1/v1", nullptr, "127.0.0.1", true},
      {"https://127.0.0.2/v1", nullptr, "127.0.0.2", false},
      {"https://bücher.example/v1", nullptr, "xn--bcher-kva.example", false},
      {"", "endereço do provedor inválido", "", false},
      {"api.groq.com/openai/v1", "endereço do provedor inválido", "", false},
      {"https://ex ample.com", "endereço do provedor inválido", "", false},
      {"https://user:pw@llm.example.com/v1", "o endereço do provedor não pode ter usuário ou senha", "", false},
      {"https://user@llm.example.com/v1", "o endereço do provedor não pode ter usuário ou senha", "", false},
      {"https://llm.example.com/v1?x=1", "o endereço do provedor não pode ter ? nem #", "", false},
      {"https://llm.example.com/v1?", "o endereço do provedor não pode ter ? nem #", "", false},
      {"https://llm.example.com/v1#top", "o endereço do provedor não pode ter ? nem #", "", false},
      {"file:///etc/passwd", "endereço do provedor sem servidor", "", false},
      {"http://llm.example.com/v1", "o endereço do provedor precisa começar com https://", "", false},
      {"http://127.0.0.2/v1", "o endereço do provedor precisa começar com https://", "", false},
      {"ftp://llm.example.com/v1", "o endereço do provedor precisa começar com https://", "", false},
  };
  for (const auto& c : cases) {
    auto r = external_base_check(c.base);
    // The wanted message also fixes which check comes first: the file address fails for having no
    // host before its scheme is judged, while the ftp one has a host and so gets the message about
    // https.
    if (c.want) {
      ASSERT_FALSE(r.ok()) << c.base;
      EXPECT_EQ(r.error(), c.want) << c.base;
    } else {
      ASSERT_TRUE(r.ok()) << c.base << ": " << r.error();
      EXPECT_EQ(r->host, c.host) << c.base;
      EXPECT_EQ(r->loopback, c.loopback) << c.base;
    }
  }
  // White space and the slashes at the end are gone from text, so a path can be appended to it
  // without a double slash.
  EXPECT_EQ(external_base_check("  https://llm.example.com/v1///  ")->text, "https://llm.example.com/v1");
}

// --- the guard, without sending anything ---

// A limit of 0 refuses every counted call after the host test passed, so each host of the table
// is judged without any request leaving the machine.
TEST_F(Externa, AllowedHostEntries) {
  // An entry starting with an asterisk matches the bare domain and subdomains at any depth, but
  // only at a dot: badexample.com ends in the same letters and is refused. An entry without the
  // asterisk matches that one host and none below it.
  struct Case {
    const char* base;
    bool allowed;
  } cases[] = {
      {"https://example.com/v1", true},        {"https://api.example.com/v1", true},
      {"https://a.b.example.com/v1", true},    {"https://badexample.com/v1", false},
      {"https://example.org/v1", false},       {"https://exact.host.io/v1", true},
      {"https://sub.exact.host.io/v1", false}, {"https://EXAMPLE.com/v1", true},
  };
  prefs(R"({"aiMonthlyLimit":0,"aiAllowHosts":["*.example.com","exact.host.io"]})");
  // prefs() only wrote the record; the guard has to load again to see the limit and the hosts.
  guard_init();
  for (const auto& c : cases) {
    auto r = external_chat(c.base, "k", "m", hello);
    ASSERT_FALSE(r.ok()) << c.base;
    // The refusal names the host in its normal form, so the expected text takes it from the same
    // check and not from the address as typed.
    const std::string host = external_base_check(c.base)->host;
    if (c.allowed)
      EXPECT_EQ(r.error(), "limite de 0 chamadas à IA externa neste mês atingido (Configurações > IA externa)")
          << c.base;
    else
      EXPECT_EQ(r.error(), host + " não está nos endereços permitidos para IA externa (Configurações > IA externa)")
          << c.base;
  }
  // A refused call costs nothing: the count stays at zero and no usage file is created.
  EXPECT_EQ(ai_guard_usage().used, 0);
  EXPECT_FALSE(fs::exists(usage_file()));
}

TEST_F(Externa, RefusedAddressesSendNothing) {
  Provider p;
  // Plain http to a host that isn't loopback, a query and a user name: each fails in the address
  // check, before the guard counts and before a connection is made, though the fake is listening.
  for (const std::string& base : {"http://127.0.0.2:" + std::to_string(p.fake.port()) + "/v1", p.fake.base() + "?x",
                                  "https://u@127.0.0.2:" + std::to_string(p.fake.port())}) {
    EXPECT_FALSE(external_chat(base, "k", "m", hello).ok()) << base;
  }
  EXPECT_EQ(p.fake.count(), 0u);
  EXPECT_EQ(ai_guard_usage().used, 0);
}

TEST_F(Externa, UsageFileAtStart) {
  // Taken from the guard itself, so the files written below carry the current month in the very
  // form the guard uses.
  const std::string month = ai_guard_usage().month;
  // Only a well-formed object for the current month with a whole number in range is taken over;
  // anything else starts at 0 without an error. The largest value in the table is 2^64 - 1, which
  // doesn't fit the signed 64-bit count.
  struct Case {
    const char* name;
    std::optional<std::string> file;
    int64_t want;
  } cases[] = {
      {"this month", R"({"month":")" + month + R"(","used":12})", 12},
      {"another month", R"({"month":"1999-01","used":12})", 0},
      {"malformed", "{\"month\":", 0},
      {"used not an integer", R"({"month":")" + month + R"(","used":1.5})", 0},
      {"used beyond 64 bits", R"({"month":")" + month + R"(","used":18446744073709551615})", 0},
      {"not an object", "[1,2]", 0},
      {"missing", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // Removed first, so that the row without a file really finds none and not the one of the row
    // before.
    fs::remove(usage_file());
    if (c.file) write_file(usage_file(), *c.file);
    guard_init();
    EXPECT_EQ(ai_guard_usage().used, c.want) << c.name;
    // The month is the current one in each row, so a file from another month doesn't drag the
    // guard back.
    EXPECT_EQ(ai_guard_usage().month, month) << c.name;
  }
}

TEST_F(Externa, PreferencesAsTheGuardReadsThem) {
  // One known field of the wrong type sets the whole record back to its defaults: with hosts given
  // as text, the valid limit of 5 is dropped as well. An unknown key changes nothing. A null limit
  // is valid and means no limit, while null hosts are not, and 2.0 isn't taken as an integer.
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no setting
    std::optional<int64_t> limit;
    std::vector<std::string> hosts;
  } cases[] = {
      {"absent", nullptr, std::nullopt, {}},
      {"empty object", "{}", std::nullopt, {}},
      {"limit and hosts",
       R"({"aiMonthlyLimit":3,"aiAllowHosts":["api.groq.com","*.x.io"]})",
       3,
       {"api.groq.com", "*.x.io"}},
      {"null limit", R"({"aiMonthlyLimit":null,"notify":false})", std::nullopt, {}},
      {"unknown key ignored", R"({"theme":"dark","aiMonthlyLimit":5})", 5, {}},
      {"fractional limit", R"({"aiMonthlyLimit":2.0,"aiAllowHosts":["a"]})", std::nullopt, {}},
      {"limit as text", R"({"aiMonthlyLimit":"300"})", std::nullopt, {}},
      {"switch given 1", R"({"notify":1,"aiMonthlyLimit":5})", std::nullopt, {}},
      {"hosts as text", R"({"aiMonthlyLimit":5,"aiAllowHosts":"a"})", std::nullopt, {}},
      {"host not a text", R"({"aiMonthlyLimit":5,"aiAllowHosts":["a",1]})", std::nullopt, {}},
      {"hosts null", R"({"aiMonthlyLimit":5,"aiAllowHosts":null})", std::nullopt, {}},
      {"capture project as text", R"({"aiMonthlyLimit":5,"captureProject":"12"})", std::nullopt, {}},
      {"a string", R"("x")", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings WHERE key = 'extras.prefs'").ok());
    if (c.stored) prefs(c.stored);
    auto r = extras_prefs_read(conn());
    // Even a malformed record is a successful read; the fallback to the defaults doesn't show up
    // as an error.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->aiMonthlyLimit, c.limit) << c.name;
    EXPECT_EQ(r->aiAllowHosts, c.hosts) << c.name;
  }
}

// --- the preferences saved through the dispatcher reach the guard at once ---

TEST_F(Externa, ASavedLimitOfZeroRefusesTheNextCallWithoutARestart) {
  Provider p;
  // This first call passes and is counted, which proves that the later refusal comes from the
  // saved limit and not from the setup.
  ASSERT_TRUE(external_chat(p.fake.base(), secret_key, "llama", hello).ok());
  // No guard_init() follows, on purpose: the command itself must hand the new limit to the loaded
  // guard.
  Answer saved = serve_wait(app, "extras_prefs_set", Json{{"prefs", {{"aiMonthlyLimit", 0}}}});
  ASSERT_TRUE(saved.ok) << saved.text;
  auto r = external_chat(p.fake.base(), secret_key, "llama", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "limite de 0 chamadas à IA externa neste mês atingido (Configurações > IA externa)");
  EXPECT_EQ(p.fake.count(), 1u);

  // A refused save leaves the guard and the stored record as they were.
  for (const Json& bad : {Json{{"aiMonthlyLimit", -1}}, Json{{"aiMonthlyLimit", nullptr}, {"aiAllowHosts", {"a b"}}}}) {
    Answer a = serve_wait(app, "extras_prefs_set", Json{{"prefs", bad}});
    EXPECT_FALSE(a.ok) << bad.dump();
    EXPECT_FALSE(external_chat(p.fake.base(), secret_key, "llama", hello).ok()) << bad.dump();
  }
  auto stored = setting_get(conn(), "extras.prefs");
  ASSERT_TRUE(stored.ok() && *stored);
  EXPECT_EQ((**stored)["aiMonthlyLimit"], 0);

  // A save replaces the whole record: without the limit field there is no limit any more, so the
  // next call passes.
  Answer lifted = serve_wait(app, "extras_prefs_set", Json{{"prefs", Json::object()}});
  ASSERT_TRUE(lifted.ok) << lifted.text;
  EXPECT_TRUE(external_chat(p.fake.base(), secret_key, "llama", hello).ok());
}

// --- calls that reach the fake provider ---

TEST_F(Externa, MonthlyLimitOfThreeRefusesTheFourthCall) {
  Provider p;
  prefs(R"({"aiMonthlyLimit":3})");
  guard_init();
  for (int i = 0; i < 3; ++i) {
    auto r = external_chat(p.fake.base(), secret_key, "llama", hello);
    ASSERT_TRUE(r.ok()) << r.error();
    // The fake answers ok when no reply was queued for it.
    EXPECT_EQ(*r, "ok");
  }
  auto fourth = external_chat(p.fake.base(), secret_key, "llama", hello);
  ASSERT_FALSE(fourth.ok());
  EXPECT_EQ(fourth.error(), "limite de 3 chamadas à IA externa neste mês atingido (Configurações > IA externa)");
  EXPECT_EQ(p.fake.count(), 3u);
  const std::string month = ai_guard_usage().month;
  // Compared byte for byte: the month first, then the count, without spaces.
  EXPECT_EQ(read_file(usage_file()), R"({"month":")" + month + R"(","used":3})");
  // The new content goes to a sibling file that is then renamed over the real one, so a finished
  // write leaves no temporary behind.
  EXPECT_FALSE(fs::exists(dir / "ia-uso.json.tmp"));
  EXPECT_EQ(ai_guard_usage().used, 3);

  // A restart reads the count back: the fourth call stays refused.
  guard_init();
  EXPECT_EQ(ai_guard_usage().used, 3);
  EXPECT_FALSE(external_chat(p.fake.base(), secret_key, "llama", hello).ok());
  EXPECT_EQ(p.fake.count(), 3u);
}

TEST_F(Externa, TheRequestAsSent) {
  Provider p;
  // Queued replies are handed out in order, one per request.
  p.fake.push(fakes::provider_answer("resposta [1]"));
  const Json messages = Json::parse(R"([{"role":"system","content":"s"},{"role":"user","content":"pergunta"}])");
  // The slashes at the end are dropped before the endpoint is appended; otherwise the path checked
  // below would contain them.
  auto r = external_chat(p.fake.base() + "///", secret_key, "modelo-x", messages);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "resposta [1]");
  auto reqs = p.fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].authorization, "Bearer " + secret_key);
  // Parsed before comparing, so the order of the fields in the body doesn't matter, but an extra
  // or missing field does.
  auto body = Json::parse(reqs[0].body);
  EXPECT_EQ(
      body,
      Json::parse(
          R"({"model":"modelo-x","temperature":0.2,"messages":[{"role":"system","content":"s"},{"role":"user","content":"pergunta"}]})"));
  EXPECT_EQ(ai_guard_usage().used, 1);
}

TEST_F(Externa, AnswersAndProviderErrors) {
  Provider p;
  // A reply with status 200 needs a text in its first choice: an empty text is a valid answer, a
  // null or an array is not. For 404 and 500 the provider's own message is quoted after ours, for
  // 401, 403 and 429 it is left out, and a page that isn't JSON is cut to its first 200
  // characters.
  struct Case {
    const char* name;
    fakes::ProviderReply reply;
    bool ok;
    // The answer when ok is true, otherwise the whole error message.
    std::string want;
  } cases[] = {
      {"empty content", fakes::provider_answer(""), true, ""},
      {"empty choices", {200, R"({"choices":[]})"}, false, "o provedor respondeu sem texto"},
      {"no choices", {200, R"({"id":"x"})"}, false, "o provedor respondeu sem texto"},
      {"null content", {200, R"({"choices":[{"message":{"content":null}}]})"}, false, "o provedor respondeu sem texto"},
      {"content not text",
       {200, R"({"choices":[{"message":{"content":[1]}}]})"},
       false,
       "o provedor respondeu sem texto"},
      {"refused key",
       {401, R"({"error":{"message":"invalid api key"}})"},
       false,
       "Provedor: chave recusada (401). Confira a chave em Configurações."},
      {"forbidden",
       {403, "nope", "text/plain"},
       false,
       "Provedor: chave recusada (403). Confira a chave em Configurações."},
      {"rate limited",
       {429, R"({"error":"slow down"})"},
       false,
       "Provedor: limite de uso atingido (429). Tente mais tarde ou troque de provedor."},
      {"unknown model",
       {404, R"({"error":{"message":"model not found"}})"},
       false,
       "Provedor: modelo ou endereço não encontrado (404). model not found"},
      {"server error with text error", {500, R"({"error":"boom"})"}, false, "Provedor: erro 500. boom"},
      {"server error page",
       {502, std::string(300, 'x'), "text/html"},
       false,
       "Provedor: erro 502. " + std::string(200, 'x')},
  };
  int64_t counted = 0;
  for (auto& c : cases) {
    p.fake.push(c.reply);
    auto r = external_chat(p.fake.base(), "k", "m", hello);
    ++counted;
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(r.ok() ? *r : r.error(), c.want) << c.name;
  }
  // Every call that passed the guard counts, those the provider refused too.
  EXPECT_EQ(ai_guard_usage().used, counted);

  // Status 200 with a body that isn't JSON must be an error too. The wording is left open, only
  // that there is some.
  p.fake.push({200, "<html>", "text/html"});
  auto r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

TEST_F(Externa, AnAnswerLargerThanItNeedsIsRefusedUnread) {
  Provider p;
  // 3 MiB of text exceeds the cap of 2 MiB for an answer, so the call fails instead of returning a
  // cut text.
  p.fake.push(fakes::provider_answer(std::string(3u << 20, 'a')));
  auto r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Provedor: a resposta passa de 2 MiB; nada foi lido");

  // The cap doesn't hide an error status: a page of 4 MiB still gives the 502 with its first 200
  // characters.
  p.fake.push({502, std::string(4u << 20, 'x'), "text/html"});
  r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Provedor: erro 502. " + std::string(200, 'x'));

  // A provider's endless error message is quoted at most 200 characters long.
  const std::string endless = R"({"error":{"message":")" + std::string(10u << 20, 'm') + R"("}})";
  p.fake.push({500, endless});
  r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Provedor: erro 500. " + endless.substr(0, 200));
  // This body fits and is parsed, so the message inside is quoted and not the JSON around it: 200
  // of its 5000 characters, then an ellipsis to mark the cut.
  p.fake.push({400, R"({"error":{"message":")" + std::string(5000, 'm') + R"("}})"});
  r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Provedor: erro 400. " + std::string(200, 'm') + "…");

  // Well below the cap, a text of 1 MiB must arrive complete.
  p.fake.push(fakes::provider_answer(std::string(1u << 20, 'b')));
  r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->size(), 1u << 20);
}

TEST_F(Externa, RedirectsAreNotFollowed) {
  Provider p;
  // Only the host of the first address went through the guard, so a redirect has to end as an
  // error and must not start a second request carrying the key.
  fakes::ProviderReply moved{302, ""};
  p.fake.push(moved);
  auto r = external_chat(p.fake.base(), "k", "m", hello);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(p.fake.count(), 1u);
}

TEST_F(Externa, TheFakeIsNotTrustedWithoutTheSeam) {
  Provider p;
  // The variable still names the fake's certificate, but with the seams off it is ignored. The
  // connection then fails while TLS is set up, so the fake never sees a request.
  external_test_seams_allow(false);
  auto r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  // Only the start of the message is compared; what follows the bracket describes the failure and
  // isn't fixed here.
  EXPECT_EQ(r.error().rfind("Provedor: não foi possível conectar (", 0), 0u) << r.error();
  EXPECT_EQ(p.fake.count(), 0u);
}

TEST_F(Externa, NoServerIsATransportError) {
  std::string base;
  {
    Provider gone;
    base = gone.fake.base();
  }
  auto r = external_chat(base, "k", "m", hello);
  ASSERT_FALSE(r.ok());
  // In the user's words, with the place: never the transfer library's English.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  ASSERT_EQ(curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0), CURLUE_OK);
  EXPECT_EQ(r.error(),
            "Provedor: não foi possível conectar (nenhum servidor aceitou a conexão em " + url_where(u.get()) + ")");
}

TEST_F(Externa, AKeyNeverComesBackInAnAnswerAMessageOrTheLog) {
  Provider p;
  // The fake puts the header it received in place of the marker, so these replies repeat the key.
  // They cover the three ways back to the user: an answer, a JSON error message and a plain error
  // page.
  p.fake.push({200, R"({"choices":[{"message":{"content":"você mandou {authorization}"}}]})"});
  p.fake.push({400, R"({"error":{"message":"bad key {authorization}"}})"});
  p.fake.push({500, "echo {authorization}", "text/plain"});
  for (int i = 0; i < 3; ++i) {
    auto r = external_chat(p.fake.base(), secret_key, "m", hello);
    const std::string text = r.ok() ? *r : r.error();
    EXPECT_EQ(text.find(secret_key), std::string::npos) << text;
    // The key is masked and not cut out silently: the marker must stand in its place, which also
    // proves that the fake really echoed it.
    EXPECT_NE(text.find("[chave]"), std::string::npos) << text;
  }
  EXPECT_EQ(log.str().find(secret_key), std::string::npos);
  // The requests themselves carried the real key; the masking applies only to what comes back.
  for (const auto& req : p.fake.requests()) EXPECT_EQ(req.authorization, "Bearer " + secret_key);
}

TEST_F(Externa, AKeyWithALineBreakAlreadyInTheVaultSendsNothing) {
  Provider p;
  // The key is passed directly, past the checks of credential_store, as if it had been stored by
  // other means. Inside the Authorization header a line break would end it and begin another
  // header, so external_chat checks again, before counting or connecting.
  for (const std::string key : {"gsk_abc\r\nX-Injected: 1", "gsk_abc\nX-Injected: 1"}) {
    auto r = external_chat(p.fake.base(), key, "m", hello);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "a chave não pode ter quebra de linha nem outro caractere de controle");
  }
  EXPECT_EQ(p.fake.count(), 0u);
  EXPECT_EQ(ai_guard_usage().used, 0);
}

TEST_F(Externa, NoPieceOfTheKeyInAProviderErrorPage) {
  Provider p;
  // 9 characters of prefix and 49 more give 58. The characters after the prefix don't repeat, so a
  // piece found in a message can only come from the key.
  const std::string key = "sk-or-v1-" + std::string("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN").substr(0, 49);
  ASSERT_EQ(key.size(), 58u);
  // Masking comes before the cut: 190 letters and the 10 characters of "Bearer [ch" fill the 200,
  // so the cut falls inside the marker and never inside the key. A reply holding only a part of
  // the key can't be masked that way, so its whole detail is left out. In the last row 13
  // characters of JSON and 30 of the key make 43, and the error names position 44 without quoting
  // the text there.
  struct Case {
    const char* name;
    fakes::ProviderReply reply;
    std::string want;
  } cases[] = {
      {"page repeating the key after 150 characters",
       {502, std::string(150, 'x') + " {authorization} <p>Bad gateway</p>", "text/html"},
       "Provedor: erro 502. " + std::string(150, 'x') + " Bearer [chave] <p>Bad gateway</p>"},
      {"page repeating the key across the cut",
       {500, std::string(190, 'y') + "{authorization}" + std::string(100, 'z'), "text/html"},
       "Provedor: erro 500. " + std::string(190, 'y') + "Bearer [ch"},
      {"error message with the head of the key",
       {400, R"({"error":{"message":"invalid key )" + key.substr(0, 20) + R"(..."}})"},
       "Provedor: erro 400. (detalhe omitido: repetia parte da chave)"},
      {"page with the tail of the key",
       {404, "no such key ..." + key.substr(40), "text/plain"},
       "Provedor: modelo ou endereço não encontrado (404). (detalhe omitido: repetia parte da chave)"},
      {"not JSON, with the key's head as the last token",
       {200, "{\"choices\": \"" + key.substr(0, 30), "text/plain"},
       "JSON inválido perto do caractere 44"},
  };
  for (auto& c : cases) {
    p.fake.push(c.reply);
    auto r = external_chat(p.fake.base(), key, "m", hello);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
    // Tries each run of 8 characters, 51 in a key of 58, so a fragment counts as a leak just as
    // the whole key does.
    for (size_t i = 0; i + 8 <= key.size(); ++i)
      EXPECT_EQ(r.error().find(key.substr(i, 8)), std::string::npos) << c.name << ": " << r.error();
  }
}

TEST_F(Externa, LoopbackHostIsNeitherCheckedNorCounted) {
  Provider p("127.0.0.1");
  // Either of the two settings alone would refuse a checked host: the limit is 0 and the list
  // names another host. Both calls pass only if a loopback host skips the guard altogether.
  prefs(R"({"aiMonthlyLimit":0,"aiAllowHosts":["api.groq.com"]})");
  guard_init();
  const std::string port = std::to_string(p.fake.port());
  for (const std::string& base : {"https://127.0.0.1:" + port + "/v1", "https://localhost:" + port + "/v1"}) {
    auto r = external_chat(base, "k", "m", hello);
    EXPECT_TRUE(r.ok()) << base << ": " << r.error();
  }
  EXPECT_EQ(p.fake.count(), 2u);
  EXPECT_EQ(ai_guard_usage().used, 0);
  EXPECT_FALSE(fs::exists(usage_file()));
}

TEST_F(Externa, PlainHttpToTheLoopbackHostIsAccepted) {
  // The shared fake speaks HTTPS, so this test needs a plain HTTP server of its own.
  httplib::Server plain;
  int hits = 0;
  plain.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content(R"({"choices":[{"message":{"content":"local"}}]})", "application/json");
  });
  int port = plain.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks, so it runs on its own thread. The port is already bound, and the
  // loop below waits until the server accepts requests.
  std::thread t([&] { plain.listen_after_bind(); });
  while (!plain.is_running()) std::this_thread::yield();
  auto r = external_chat("http://127.0.0.1:" + std::to_string(port) + "/v1", "k", "m", hello);
  // Stopped and joined before the first ASSERT: an early return with the thread still joinable
  // would end the whole process. The join also makes hits readable here without a race.
  plain.stop();
  t.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "local");
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(ai_guard_usage().used, 0);
}

TEST_F(Externa, NothingLeavesBeforeTheGuardIsLoaded) {
  Provider p;
  // Undoes the load made by SetUp. Without a guard there is neither a host list nor a count, so
  // the call is refused rather than let through.
  ai_guard_unload();
  auto r = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "a proteção da IA externa ainda não foi carregada: nada foi enviado");
  EXPECT_EQ(p.fake.count(), 0u);
  EXPECT_FALSE(fs::exists(usage_file()));
}

TEST_F(Externa, PreferencesLoadAGuardThatWasNotLoaded) {
  Provider p;
  ai_guard_unload();
  // Loads the guard with a limit of 1 and no host list. No data folder is named here, unlike in
  // ai_guard_init.
  ai_guard_prefs_set(1, {});
  EXPECT_TRUE(external_chat(p.fake.base(), "k", "m", hello).ok());
  auto second = external_chat(p.fake.base(), "k", "m", hello);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "limite de 1 chamadas à IA externa neste mês atingido (Configurações > IA externa)");
  EXPECT_EQ(ai_guard_usage().used, 1);
  EXPECT_FALSE(fs::exists(usage_file()));  // a guard loaded this way keeps its count in memory
  // Lifts the limit and sets a host list that the fake's host matches. The count carries on from 1
  // to 2, since new preferences don't reset it.
  ai_guard_prefs_set(std::nullopt, {"127.0.0.2"});
  EXPECT_TRUE(external_chat(p.fake.base(), "k", "m", hello).ok());
  EXPECT_EQ(ai_guard_usage().used, 2);
}

TEST_F(Externa, TheCountStartsAgainInANewMonth) {
  Provider p;
  ai_guard_month_override("2031-01");
  // Written before the guard loads, so it starts the month with 5 calls already used.
  write_file(usage_file(), R"({"month":"2031-01","used":5})");
  guard_init();
  EXPECT_EQ(ai_guard_usage().used, 5);
  ai_guard_month_override("2031-02");
  // Until the next counted call the guard still shows the old month.
  EXPECT_EQ(ai_guard_usage().month, "2031-01");
  EXPECT_EQ(ai_guard_usage().used, 5);
  // The first counted call in the new month drops the old 5 and counts itself, which makes 1 and
  // not 6, in memory and in the file.
  ASSERT_TRUE(external_chat(p.fake.base(), "k", "m", hello).ok());
  EXPECT_EQ(ai_guard_usage().month, "2031-02");
  EXPECT_EQ(ai_guard_usage().used, 1);
  EXPECT_EQ(read_file(usage_file()), R"({"month":"2031-02","used":1})");
}

TEST_F(Externa, AUsageFileThatCannotBeWrittenIsSilent) {
  Provider p;
  fs::create_directory(usage_file());  // a folder under the name: the file can never be renamed into place
  // A count that can't be saved doesn't fail the call; it goes on in memory.
  EXPECT_TRUE(external_chat(p.fake.base(), "k", "m", hello).ok());
  EXPECT_EQ(ai_guard_usage().used, 1);
  EXPECT_FALSE(fs::is_regular_file(usage_file()));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << "the sibling went: " << e.path();
  // With the obstacle gone, the next call writes the full count of 2, so the call made while
  // writing failed isn't lost.
  fs::remove(usage_file());
  EXPECT_TRUE(external_chat(p.fake.base(), "k", "m", hello).ok());
  EXPECT_EQ(read_file(usage_file()), R"({"month":")" + ai_guard_usage().month + R"(","used":2})");
}

TEST_F(Externa, CountIsExactUnderConcurrentCalls) {
  Provider p;
  prefs(R"({"aiMonthlyLimit":5})");
  guard_init();
  std::vector<std::future<bool>> calls;
  // The async policy gives each call its own thread, so the 12 really compete. Checking the limit
  // and taking a place must be one step: otherwise several threads could see 4 used and all pass.
  for (int i = 0; i < 12; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return external_chat(p.fake.base(), "k", "m", hello).ok(); }));
  int passed = 0;
  for (auto& c : calls) passed += c.get() ? 1 : 0;
  EXPECT_EQ(passed, 5);
  EXPECT_EQ(p.fake.count(), 5u);
  EXPECT_EQ(read_file(usage_file()), R"({"month":")" + ai_guard_usage().month + R"(","used":5})");
}

// Two programs on one data folder (the window and a `call`) share one monthly count: a child
// process with the guard as loaded at start and this one make their calls at once.
TEST_F(Externa, TwoProcessesShareTheMonthlyCount) {
  Provider p;
  prefs(R"({"aiMonthlyLimit":3})");
  guard_init();
  const std::string base = p.fake.base();
  // The child starts with a copy of the loaded guard at 0 used, and from then on the two memories
  // are separate. Only what they share through the data folder can hold them to 3 calls together.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int passed = 0;
    for (int i = 0; i < 3; ++i) passed += external_chat(base, "k", "m", hello).ok() ? 1 : 0;
    // The exit status carries the number of calls that passed, at most 3. _exit skips destructors
    // and TearDown, which would otherwise delete the data folder the parent is still using.
    _exit(passed);
  }
  int passed_here = 0;
  for (int i = 0; i < 3; ++i) passed_here += external_chat(base, "k", "m", hello).ok() ? 1 : 0;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // How the 3 are split between the two is left to timing; only the sum is fixed.
  EXPECT_EQ(passed_here + WEXITSTATUS(status), 3);
  EXPECT_EQ(p.fake.count(), 3u);
  EXPECT_EQ(read_file(usage_file()), R"({"month":")" + ai_guard_usage().month + R"(","used":3})");
  // The parent may have made fewer than 3 calls itself, so this count must include those of the
  // child.
  EXPECT_EQ(ai_guard_usage().used, 3);
  // Neither program gets a fourth.
  EXPECT_FALSE(external_chat(base, "k", "m", hello).ok());
  EXPECT_EQ(p.fake.count(), 3u);
}

TEST_F(Externa, AskReadsTheKeyAndCountsNothingWithoutOne) {
  Provider p;
  // Sends the built-in providers to the fake, so external_ask can be tested with their real names.
  setenv("QUORVELLE_TEST_EXTERNAL_BASE", p.fake.base().c_str(), 1);
  AiSettings settings{{"ai.externalBase", ""}};
  auto r = external_ask(settings, AiChoice{"external", "groq", "llama"}, hello);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "chave não encontrada");
  EXPECT_EQ(p.fake.count(), 0u);
  // The key is looked up before the guard counts, so a missing one costs nothing from the month.
  EXPECT_EQ(ai_guard_usage().used, 0);

  ASSERT_TRUE(credential_store("groq", secret_key).ok());
  // A second key in the vault, so the header checked below proves that the one of the chosen
  // provider was read.
  ASSERT_TRUE(credential_store("gemini", "gemini-key-0000").ok());
  r = external_ask(settings, AiChoice{"external", "groq", "llama"}, hello);
  ASSERT_TRUE(r.ok()) << r.error();
  auto reqs = p.fake.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].authorization, "Bearer " + secret_key);
  EXPECT_EQ(Json::parse(reqs[0].body)["model"], "llama");

  // The address of custom is empty as well, yet the missing key is reported first; once a key is
  // stored, the address error appears.
  auto custom = external_ask(settings, AiChoice{"external", "custom", "x"}, hello);
  EXPECT_EQ(custom.error(), "chave não encontrada");
  ASSERT_TRUE(credential_store("custom", "custom-key-000").ok());
  custom = external_ask(settings, AiChoice{"external", "custom", "x"}, hello);
  EXPECT_EQ(custom.error(), "endereço do provedor inválido");

  // A vault that fails passes on its own message, so the user isn't told that the key is missing
  // when it merely couldn't be read.
  platform::vault_memory_fail_with("o chaveiro do sistema não respondeu");
  auto broken = external_ask(settings, AiChoice{"external", "groq", "llama"}, hello);
  platform::vault_memory_fail_with(std::nullopt);
  EXPECT_EQ(broken.error(), "o chaveiro do sistema não respondeu");
  EXPECT_EQ(p.fake.count(), 1u);
}

// --- against a Secret Service of its own, in a child process ---

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The flag alone isn't enough: HOME must also be the folder named for the separate keyring, and a
// session bus must be set. This keeps the keyring case from running against the user's own keyring
// if the flag is set by hand.
bool in_keyring_child() {
  return env("QUORVELLE_TEST_EXTERNA_CHILD") == "keyring" && !env("QUORVELLE_TEST_KEYRING_HOME").empty() &&
         env("QUORVELLE_TEST_KEYRING_HOME") == env("HOME") && !env("DBUS_SESSION_BUS_ADDRESS").empty();
}

// The secrets of every item carrying our service and `account`.
std::vector<std::string> keyring_secrets(const char* account) {
  std::vector<std::string> out;
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!s) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return out;
  }
  // The table frees its keys and values with g_free, so each string must be a copy of its own and
  // never a literal.
  GHashTable* a = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(a, g_strdup("service"), g_strdup("dev.quorvelle.app"));
  g_hash_table_insert(a, g_strdup("account"), g_strdup(account));
  // The flag for all matches makes a duplicate entry visible, where otherwise only one would be
  // returned. The one for loading fetches the secrets with the items, so they can be read below
  // without another call.
  GList* found = secret_service_search_sync(
      s, nullptr, a, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
  g_hash_table_unref(a);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  // After an error the list is null, which is a valid empty list: the loop is skipped and the free
  // below does nothing.
  for (GList* i = found; i; i = i->next) {
    // Null when the item's secret wasn't loaded. Otherwise the reference belongs to the caller and
    // is released below, after the text has been copied.
    SecretValue* v = secret_item_get_secret(static_cast<SecretItem*>(i->data));
    if (v) {
      const gchar* text = secret_value_get_text(v);
      out.push_back(text ? text : "");
      secret_value_unref(v);
    }
  }
  g_list_free_full(found, g_object_unref);
  g_object_unref(s);
  return out;
}

// The same fixture on the system vault. The base SetUp selects the memory vault, so the switch has
// to follow it; TearDown goes back to memory before anything else.
struct ExternaKeyring : Externa {
  void SetUp() override {
    Externa::SetUp();
    platform::vault_use_system();
  }
  void TearDown() override {
    platform::vault_use_memory();
    Externa::TearDown();
  }
};

// The test body as a plain function on the fixture. It returns void, as the ASSERT macros require.
void key_set_reaches_the_system_keyring(ExternaKeyring& t) {
  Answer a = t.send("ai_key_set", R"({"provider":"groq","key":" )" + secret_key + R"( "})");
  ASSERT_TRUE(a.ok) << a.text;
  // Exactly one item with the trimmed key: neither a second entry nor the spaces around it.
  EXPECT_EQ(keyring_secrets("groq"), std::vector<std::string>{secret_key});
  EXPECT_EQ(t.audit(), "ai.key.set {\"provider\":\"groq\"}\n");
  a = t.send("ai_key_clear", R"({"provider":"groq"})");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_TRUE(keyring_secrets("groq").empty());
  EXPECT_EQ(t.all_audit().find(secret_key), std::string::npos);
}

// Written by hand instead of with TEST_F, because that macro would register the case in every run.
struct KeyringCase : ExternaKeyring {
  void TestBody() override { key_set_reaches_the_system_keyring(*this); }
};

// Runs while the program's globals are set up, before the tests start, so the case is on the list
// in time. An ordinary run doesn't register it and so doesn't even list it. The test framework
// owns and deletes the object the factory returns.
[[maybe_unused]] const bool registered = [] {
  if (in_keyring_child())
    testing::RegisterTest("ExternaKeyringChild", "KeySetStoresUnderServiceAndAccount", nullptr, nullptr, __FILE__,
                          __LINE__, []() -> testing::Test* { return new KeyringCase; });
  return true;
}();

// Makes one shell word out of any text. Within single quotes only the quote itself is special, so
// it is closed, escaped and opened again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? "'\\''"s : std::string(1, c);
  return out + "'";
}

TEST(ExternaSecretService, KeySetStoresTheKeyUnderServiceAndAccount) {
  char tmpl[] = "/tmp/quorvelle-externa-child-XXXXXX";
  fs::path tmp = mkdtemp(tmpl);
  fs::path out = tmp / "child.txt";
  // Found next to this source file, so the source tree must be present when the test runs.
  fs::path wrapper = fs::path(__FILE__).parent_path() / "fakes" / "with-keyring";
  // Resolved here, because the link always points to the program that reads it: another process
  // following it would find itself and not this binary.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string cmd = "QUORVELLE_TEST_EXTERNA_CHILD=keyring " + shell_quoted(wrapper.string()) + " " +
                    shell_quoted(self) + " --gtest_filter=ExternaKeyringChild.* --gtest_color=no </dev/null >" +
                    shell_quoted(out.string()) + " 2>&1";
  int raw = std::system(cmd.c_str());
  // Read before the folder is deleted, so the child's whole output can be shown if a check fails.
  std::string text = read_file(out);
  fs::remove_all(tmp);
  // A child that didn't exit normally gives -1, which can't be mistaken for success.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << text;
  // A status of 0 alone wouldn't prove that the case was registered and ran, so the summary line
  // must report one passed test. Colours are turned off in the command so that this text appears
  // unbroken.
  EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
}

}  // namespace
