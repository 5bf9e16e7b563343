// Reading JSON from outside and writing results.
#include "common/json.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "common/text.h"
#include "db.h"
#include "lib/app.h"

namespace {

TEST(Json, NegativeZeroReadsAsFloatOnlyOutsideStrings) {
  auto v = json_parse(R"({"a":-0,"b":"-0","c":[-0],"d":-0.5,"e":-01})");
  ASSERT_FALSE(v.ok());  // "-01" is not JSON
  v = json_parse(R"({"a":-0,"b":"x\"-0","c":[-0 ],"d":-0.5,"e":-0e1})");
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_TRUE((*v)["a"].is_number_float());
  EXPECT_TRUE(std::signbit((*v)["a"].get<double>()));
  EXPECT_EQ((*v)["b"], "x\"-0");
  EXPECT_TRUE((*v)["c"][0].is_number_float());
  EXPECT_EQ((*v)["d"], -0.5);
}

TEST(Json, NestingIsBounded) {
  std::string deep(json_max_depth, '[');
  deep += std::string(json_max_depth, ']');
  EXPECT_TRUE(json_parse(deep).ok());
  EXPECT_FALSE(json_parse("[" + deep + "]").ok());
  // Brackets inside strings do not count.
  EXPECT_TRUE(json_parse("\"" + std::string(500, '[') + "\"").ok());
}

TEST(Json, AParseErrorIsPortugueseAndRepeatsNothingRead) {
  const std::string token = "\"" + std::string(10u << 20, 'x');  // a string that never ends
  auto v = json_parse("{\"a\":" + token);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), "JSON inválido perto do caractere " + std::to_string(5 + token.size() + 1));
  EXPECT_EQ(json_parse("[tru]").error(), "JSON inválido perto do caractere 5");
  EXPECT_EQ(json_parse("").error(), "JSON inválido perto do caractere 1");
}

// A text that needs more memory than there is gives the reader's message, not std::bad_alloc. The
// parse runs in a child whose address space is capped a little above what it already maps.
TEST(Json, RunningOutOfMemoryIsAMessage) {
  // One huge string: the reader's token buffer outgrows the cap, and nothing large is left to free.
  const std::string text = "[\"" + std::string(size_t{96} << 20, 'a') + "\"]";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{24} << 20);
    rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    auto r = json_parse(text);
    _exit(!r.ok() && r.error() == "memória insuficiente para ler a resposta" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Json, WriterEscapesOnlyWhatItMust) {
  Json v = std::string("aspas \" barra \\ tab \t linha \n cr \r bs \b ff \f sino \x07 / ação");
  EXPECT_EQ(json_write(v), R"("aspas \" barra \\ tab \t linha \n cr \r bs \b ff \f sino \u0007 / ação")");
  EXPECT_EQ(json_write(Json(std::string("\x1f"))), R"("\u001f")");
  EXPECT_EQ(json_write(Json(std::string("\xff"))), "\"\xEF\xBF\xBD\"");  // invalid UTF-8 replaced
}

TEST(Json, MapsSortedRecordsInFieldOrder) {
  Json map = Json::object();
  map["groq"] = true;
  map["custom"] = false;
  map["openrouter"] = true;
  map["gemini"] = false;
  EXPECT_EQ(json_write(map), R"({"custom":false,"gemini":false,"groq":true,"openrouter":true})");

  AppMode m{false, "/d", true, std::nullopt};
  EXPECT_EQ(json_write(OJson(m)), R"({"test":false,"dataDir":"/d","freshInstall":true,"installModel":null})");
  StartupReport r;
  EXPECT_EQ(json_write(OJson(r)),
            R"({"migrationsApplied":0,"backupBeforeMigration":null,"autoBackup":null,"backupBeforeEncryption":null})");

  // A free value nested in a record keeps its own keys sorted.
  OJson rec = OJson::object();
  rec["z"] = 1;
  rec["free"] = Json::parse(R"({"b":1,"a":2})");
  EXPECT_EQ(json_write(rec), R"({"z":1,"free":{"a":2,"b":1}})");
}

TEST(Json, NumbersCompact) {
  EXPECT_EQ(json_write(Json(-5)), "-5");
  EXPECT_EQ(json_write(Json(uint64_t{18446744073709551615u})), "18446744073709551615");
  EXPECT_EQ(json_write(Json(0.1)), "0.1");
  EXPECT_EQ(json_write(Json(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace

// The text writer skips eight plain bytes at a time; every byte that needs escaping or a UTF-8
// check must still be seen wherever it falls in or across those words.
TEST(Json, TextWriterMatchesTheTreeAtEveryPlace) {
  const std::string specials[] = {"\"",
                                  "\\",
                                  "\n",
                                  std::string(1, '\0'),
                                  "\x1f",
                                  "\x7f",
                                  " ",
                                  "é",
                                  "\xe2\x82\xac",
                                  "\xf0\x9f\x98\x80",
                                  "\xc3",
                                  "\xff",
                                  "~",
                                  "!",
                                  "#",
                                  "[",
                                  "]"};
  for (const auto& special : specials)
    for (size_t before = 0; before < 18; ++before)
      for (size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{9}}) {
        const std::string text = std::string(before, 'a') + special + std::string(after, 'z');
        std::string out = "[";
        text_json(out, text);
        EXPECT_EQ(out, "[" + json_write(OJson(text))) << before << " " << after;
      }
}
