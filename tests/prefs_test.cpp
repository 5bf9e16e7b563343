// The preferences record through the command dispatcher on a live database: how it reads, the
// limit and host rules of a save, and what is stored.
#include <gtest/gtest.h>

#include <string>

#include "common/json.h"
#include "fixtures/live.h"

namespace {

// The two helpers go around the dispatcher: stored() reads the settings row directly and put()
// plants raw text there, so a test can check what a save really wrote and can also store values
// that a save would refuse.
struct Prefs_ : LiveApp {
  // With no row this gives the text "<nenhuma linha>", which the tests compare with to show that
  // nothing was stored.
  std::string stored() { return sql_text(conn(), "SELECT value FROM settings WHERE key = 'extras.prefs'"); }
  void put(const std::string& text) { setting_raw("extras.prefs", text); }
  // EXPECT stands here because ASSERT cannot be used in a function that returns a value. Text that
  // does not parse is recorded as a failure and goes on as a null Json.
  static Json parsed(const std::string& text) {
    auto j = json_parse(text);
    EXPECT_TRUE(j.ok()) << text;
    return j.ok() ? *j : Json();
  }
  Json prefs_of(const std::string& answer) { return parsed(answer)["prefs"]; }
};

// The keys are in byte order because this text is compared with an object that was parsed and
// written again, which sorts them.
const std::string defaults_text =
    R"({"aiAllowHosts":[],"aiMonthlyLimit":null,"captureProject":null,"notify":true,"notifyBlocks":true,)"
    R"("notifyFollowups":true,"notifyMoney":true,"notifyTasks":true})";

TEST_F(Prefs_, AFreshDatabaseAnswersTheDefaultsWithTheGuardsMonth) {
  Json a = parsed(ok("extras_prefs"));
  ASSERT_TRUE(a["aiMonth"].is_string());
  EXPECT_EQ(a["aiMonth"].get<std::string>().size(), 7u);
  EXPECT_EQ(a["aiUsed"], 0);
  EXPECT_EQ(json_write(a["prefs"]), defaults_text);
  // Reading the defaults must not create the row.
  EXPECT_EQ(stored(), "<nenhuma linha>");
}

TEST_F(Prefs_, AStoredValueIsReadStrictlyAndAnUnreadableOneCountsAsAbsent) {
  // One known member of the wrong type discards the whole record: with notify given as text, the
  // valid limit 5 reads back as null too. Unknown members such as theme do no harm, and 2.0 is no
  // integer.
  struct Case {
    const char* name;
    const char* stored;
    const char* limit;  // the limit read back, as JSON text
    bool notify;
  } cases[] = {
      {"empty object", "{}", "null", true},
      {"limit and a switch off", R"({"aiMonthlyLimit":7,"notify":false,"theme":"x"})", "7", false},
      {"key twice, the last wins", R"({"aiMonthlyLimit":1,"aiMonthlyLimit":2})", "2", true},
      {"a stored string", R"("texto")", "null", true},
      {"switch given as text", R"({"notify":"false","aiMonthlyLimit":5})", "null", true},
      {"limit 2.0", R"({"aiMonthlyLimit":2.0,"notify":false})", "null", true},
      {"not JSON", "{", "null", true},
  };
  for (const auto& c : cases) {
    put(c.stored);
    Json p = prefs_of(ok("extras_prefs"));
    EXPECT_EQ(json_write(p["aiMonthlyLimit"]), c.limit) << c.name;
    EXPECT_EQ(p["notify"], c.notify) << c.name;
  }
}

TEST_F(Prefs_, ASaveAnswersInTableOrderAndStoresInByteOrder) {
  // Only one known switch is sent. The members left out are filled with their defaults and the
  // unknown theme is dropped from both the answer and the row.
  std::string answer = ok("extras_prefs_set", R"({"prefs":{"notify":false,"theme":"escuro"}})");
  EXPECT_EQ(answer,
            R"({"notify":false,"notifyFollowups":true,"notifyTasks":true,"notifyBlocks":true,"notifyMoney":true,)"
            R"("aiMonthlyLimit":null,"aiAllowHosts":[],"captureProject":null})");
  EXPECT_EQ(stored(),
            R"({"aiAllowHosts":[],"aiMonthlyLimit":null,"captureProject":null,"notify":false,"notifyBlocks":true,)"
            R"("notifyFollowups":true,"notifyMoney":true,"notifyTasks":true})");
  EXPECT_EQ(json_write(prefs_of(ok("extras_prefs"))), stored());
}

TEST_F(Prefs_, LimitsOutsideTheRangeAndWrongShapesStoreNothing) {
  struct Case {
    const char* prefs;
    const char* error_start;
  } cases[] = {
      {R"({"aiMonthlyLimit":1000001})", "limite de 0 a 1.000.000 chamadas por mês"},
      {R"({"aiMonthlyLimit":-1,"aiAllowHosts":["https://"]})", "limite de 0 a 1.000.000 chamadas por mês"},
      {R"({"captureProject":"12"})", "`prefs"},
      {R"({"notify":1})", "`prefs"},
      {R"({"aiMonthlyLimit":2.0})", "`prefs"},
      {R"({"aiAllowHosts":null})", "`prefs"},
      {R"("x")", "`prefs"},
  };
  for (const auto& c : cases) {
    std::string e = err("extras_prefs_set", std::string(R"({"prefs":)") + c.prefs + "}");
    // rfind from position 0 finds only a match at the very start, so this is a prefix test.
    EXPECT_EQ(e.rfind(c.error_start, 0), 0u) << c.prefs << " → " << e;
    EXPECT_EQ(stored(), "<nenhuma linha>") << c.prefs;
  }
  EXPECT_EQ(err("extras_prefs_set", "{}").find("`prefs`") != std::string::npos, true);
  // Both ends of the range are allowed, and 0 stays 0 instead of turning into null, the value for
  // no limit set.
  for (const char* limit : {"0", "1000000"}) {
    ok("extras_prefs_set", std::string(R"({"prefs":{"aiMonthlyLimit":)") + limit + "}}");
    EXPECT_EQ(json_write(prefs_of(ok("extras_prefs"))["aiMonthlyLimit"]), limit);
  }
}

TEST_F(Prefs_, HostsAreNormalisedInOrderOrTheWholeSaveIsRefused) {
  // Only neighbours that are equal after normalising are merged: a, a, b, a gives a, b, a, and
  // "A.io", "a.io/x" gives one a.io. Schemes are stripped repeatedly and in either case, the path
  // is cut and a port stays. A blank entry is skipped, but a scheme with nothing behind it refuses
  // the save.
  struct Case {
    Json sent;
    Json saved;  // null: refused with `error`
    // Null means that the refusal is expected but its text is not compared.
    const char* error;
  } cases[] = {
      {{"a", "a", "b", "a"}, {"a", "b", "a"}, ""},
      {{"  https://API.Groq.com/v1  ", "", "   "}, {"api.groq.com"}, ""},
      {{"http://*.Outro.com:8443/"}, {"*.outro.com:8443"}, ""},
      {{"HTTPS://api.x.com/v1"}, {"api.x.com"}, ""},
      {{"https://https://http://a.io"}, {"a.io"}, ""},
      {{"A.io", "a.io/x"}, {"a.io"}, ""},
      // White space is Unicode's: a pasted no-break or ideographic space is no part of the host.
      {{"\u00a0api.groq.com", "https://api.x.com\u2003", "\u3000"}, {"api.groq.com", "api.x.com"}, ""},
      {{"ok.io", "https://"}, nullptr, "endereço inválido: https://"},
      {{" meu host "}, nullptr, "endereço inválido:  meu host "},
      {{"café.com"}, nullptr, "endereço inválido: café.com"},
      {{std::string(200, 'a')}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Without this, the row of an earlier accepted case would still be there when a refused case
    // checks that nothing was stored.
    ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings WHERE key = 'extras.prefs'").ok());
    Json args = {{"prefs", {{"aiAllowHosts", c.sent}}}};
    Answer a = send_json("extras_prefs_set", args);
    if (c.saved.is_null()) {
      EXPECT_FALSE(a.ok) << c.sent.dump();
      if (c.error) {
        EXPECT_EQ(a.text, c.error);
      }
      EXPECT_EQ(stored(), "<nenhuma linha>") << c.sent.dump();
      continue;
    }
    ASSERT_TRUE(a.ok) << c.sent.dump() << " → " << a.text;
    EXPECT_EQ(parsed(a.text)["aiAllowHosts"], c.saved) << c.sent.dump();
    EXPECT_EQ(prefs_of(ok("extras_prefs"))["aiAllowHosts"], c.saved) << c.sent.dump();
  }
  // With the refused 200 letters above, this fixes the longest host at 199.
  ok("extras_prefs_set", std::string(R"({"prefs":{"aiAllowHosts":[")") + std::string(199, 'a') + "\"]}}");
}

}  // namespace
