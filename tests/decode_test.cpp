// Argument decoding: value types, record shapes and the exact reasons.
#include <gtest/gtest.h>

#include "business/crm.h"
#include "business/prospect.h"
#include "common/decode.h"
#include "lib/core.h"
#include "notes.h"
#include "scrum.h"
#include "shape.h"
#include "tasks.h"

namespace {

Json parse(const char* text) {
  auto r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r ? "" : r.error());
  return r ? *r : Json();
}

template <class T>
std::string reason(const char* text) {
  auto r = decode::read<T>(parse(text));
  return r ? "ok" : r.error();
}

struct Case {
  const char* name;
  const char* json;
  const char* want;  // "ok" or the reason
};

void run_cases(const char* type, const Case* begin, const Case* end, std::string (*decode)(const char*)) {
  for (auto c = begin; c != end; ++c) EXPECT_EQ(decode(c->json), c->want) << type << ": " << c->name;
}

TEST(Decode, Integers) {
  const Case cases[] = {
      {"plain", "7", "ok"},
      {"negative", "-1", "ok"},
      {"minimum", "-9223372036854775808", "ok"},
      {"maximum", "9223372036854775807", "ok"},
      {"2^63 is out of range", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"beyond 64 bits reads as float", "18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected i64"},
      {"whole float", "1.0", "invalid type: floating point `1.0`, expected i64"},
      {"exponent", "1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"negative zero", "-0", "invalid type: floating point `-0.0`, expected i64"},
      {"string", "\"7\"", "invalid type: string \"7\", expected i64"},
      {"null", "null", "invalid type: null, expected i64"},
      {"boolean", "true", "invalid type: boolean `true`, expected i64"},
      {"array", "[1]", "invalid type: sequence, expected i64"},
      {"object", "{}", "invalid type: map, expected i64"},
  };
  run_cases("i64", std::begin(cases), std::end(cases), reason<int64_t>);
  EXPECT_EQ(*decode::read<int64_t>(parse("-1")), -1);
  EXPECT_EQ(*decode::read<int64_t>(parse("9223372036854775807")), INT64_MAX);
}

TEST(Decode, NonNegativeAndNarrowIntegers) {
  EXPECT_EQ(reason<uint64_t>("18446744073709551615"), "ok");
  EXPECT_EQ(reason<uint64_t>("-1"), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(reason<uint64_t>("0.5"), "invalid type: floating point `0.5`, expected u64");
  EXPECT_EQ(reason<int32_t>("2147483648"), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(reason<uint8_t>("256"), "invalid value: integer `256`, expected u8");
}

TEST(Decode, TextsBooleansFloatsAndFreeValues) {
  const Case text[] = {
      {"empty", "\"\"", "ok"},
      {"number", "5", "invalid type: integer `5`, expected a string"},
      {"null", "null", "invalid type: null, expected a string"},
      {"quotes escaped in the reason", R"("a\"b\\c")", "ok"},
  };
  run_cases("text", std::begin(text), std::end(text), reason<std::string>);
  EXPECT_EQ(reason<std::string>("[\"x\"]"), "invalid type: sequence, expected a string");
  EXPECT_EQ(reason<bool>("0"), "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(reason<bool>("\"true\""), "invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(reason<int64_t>(R"("a\"b\nc")"), "invalid type: string \"a\\\"b\\nc\", expected i64");
  EXPECT_EQ(*decode::read<double>(parse("4")), 4.0);
  EXPECT_EQ(reason<double>("\"4\""), "invalid type: string \"4\", expected f64");
  EXPECT_EQ(*decode::read<std::string>(parse("\"  Ação  \"")), "  Ação  ");  // no trimming
  EXPECT_EQ(reason<Json>("null"), "ok");
}

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(Decode, LongTextsAreQuotedUpTo200CharactersWholeSequencesOnly) {
  struct Long {
    const char* name;
    std::string value;
    std::string quoted;  // what the reason quotes between "invalid type: string " and ", expected i64"
  };
  const std::string a200 = repeat("a", 200);
  const Long cases[] = {
      {"short text whole", "abc", "\"abc\""},
      {"exactly 200 characters whole", a200, "\"" + a200 + "\""},
      {"201 characters cut", a200 + "b", "\"" + a200 + "…\""},
      {"two-byte letters counted once", repeat("ç", 201), "\"" + repeat("ç", 200) + "…\""},
      {"three-byte signs counted once", repeat("€", 200), "\"" + repeat("€", 200) + "\""},
      {"cut before a four-byte sign, never inside it", repeat("a", 199) + "é😀z", "\"" + repeat("a", 199) + "é…\""},
      {"escapes count as the one character they stand for", repeat("\"", 201), "\"" + repeat("\\\"", 200) + "…\""},
      {"a line break past the cut is not written", a200 + "\nsegredo", "\"" + a200 + "…\""},
  };
  for (const auto& c : cases) {
    auto r = decode::read<int64_t>(Json(c.value));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), "invalid type: string " + c.quoted + ", expected i64") << c.name;
  }
  // A 10 MB text gives a short reason, which still names what was expected.
  auto huge = decode::read<bool>(Json(std::string(10u << 20, 'x')));
  ASSERT_FALSE(huge);
  EXPECT_LT(huge.error().size(), 300u);
  EXPECT_EQ(huge.error(), "invalid type: string \"" + std::string(200, 'x') + "…\", expected a boolean");
}

// Every other message repeats a value cut by the same rule, without the reader's quotes and escapes.
TEST(Decode, MessagesCutValuesByTheReadersRule) {
  const std::string a200 = repeat("a", 200);
  EXPECT_EQ(text_in_message(a200), a200);
  EXPECT_EQ(text_in_message(a200 + "b"), a200 + "…");
  EXPECT_EQ(text_in_message(repeat("a", 199) + "é😀z"), repeat("a", 199) + "é…");
  EXPECT_EQ(text_in_message(repeat("\"", 201)), repeat("\"", 200) + "…");
}

TEST(Decode, ListsOptionalsAndPairs) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(reason<Texts>("[]"), "ok");
  EXPECT_EQ(reason<Texts>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(reason<Texts>("[\"a\", 2]"), "invalid type: integer `2`, expected a string");
  EXPECT_FALSE(decode::read<std::optional<int64_t>>(parse("null"))->has_value());
  EXPECT_EQ(decode::read<std::optional<int64_t>>(parse("3"))->value(), 3);
  EXPECT_EQ(reason<std::optional<int64_t>>("3.5"), "invalid type: floating point `3.5`, expected i64");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(reason<Pairs>(R"([["pergunta","resposta"]])"), "ok");
  EXPECT_EQ(reason<Pairs>(R"([["só uma"]])"), "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(reason<Pairs>(R"([["a","b","c"]])"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(reason<Pairs>(R"(["ab"])"), "invalid type: string \"ab\", expected a tuple of size 2");
}

TEST(Decode, ReportObjectForm) {
  const Case cases[] = {
      {"complete", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})", "ok"},
      {"key in another case is passed over", R"({"ProjectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "missing field `projectId`"},
      {"unknown key ignored", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d","x":[]})", "ok"},
      {"defaulted note refuses null", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d","note":null})",
       "invalid type: null, expected a string"},
      {"float id", R"({"id":7.0,"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "invalid type: floating point `7.0`, expected i64"},
      {"id out of range", R"({"id":9223372036854775808,"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"first missing field in declaration order", R"({"title":"t"})", "missing field `projectId`"},
      {"first bad key in byte order", R"({"title":1,"data":2,"projectId":1,"periodFrom":"a","periodTo":"b"})",
       "invalid type: integer `2`, expected a string"},
      {"text instead of record", R"("relatório")", "invalid type: string \"relatório\", expected struct Report"},
      {"number instead of record", "5", "invalid type: integer `5`, expected struct Report"},
      {"too long array", R"([null,1,null,"a","b","t","d","n","extra"])", "invalid length 9, expected fewer elements in array"},
  };
  run_cases("Report", std::begin(cases), std::end(cases), reason<Report>);

  auto r = decode::read<Report>(parse(R"({"id":null,"projectId":-1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->id.has_value());
  EXPECT_EQ(r->project_id, -1);
  EXPECT_EQ(r->note, "");
}

TEST(Decode, DuplicateKeysKeepTheLastValue) {
  auto r = decode::read<SeedOrg>(parse(R"({"id":"a","name":"primeiro","name":"último"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "último");
  EXPECT_EQ(reason<SeedOrg>(R"({"id":"a","name":"ok","name":7})"), "invalid type: integer `7`, expected a string");
}

TEST(Decode, ArrayFormLengths) {
  const Case setup[] = {
      {"only the methods", R"([["kanban"]])", "invalid length 1, expected struct MethodSetup with 5 elements"},
      {"methods and three nulls", R"([["kanban"],null,null,null])", "ok"},
      {"all five", R"([["kanban"],"p","f",1,[{"name":"A","done":false}]])", "ok"},
      {"empty array", "[]", "invalid length 0, expected struct MethodSetup with 5 elements"},
      {"columns null", R"({"methods":[],"columns":null})", "invalid type: null, expected a sequence"},
      {"column in array form", R"([[],null,null,null,[[null,"A",null,null,true]]])", "ok"},
      {"short column", R"([[],null,null,null,[[null,"A"]]])", "invalid length 2, expected struct Column with 5 elements"},
  };
  run_cases("MethodSetup", std::begin(setup), std::end(setup), reason<MethodSetup>);
  EXPECT_TRUE(decode::read<MethodSetup>(parse(R"({"methods":["gtd"]})"))->columns.empty());

  // The defaulted `about` is passed over; `data` is the first field that must be present.
  EXPECT_EQ(reason<UserTemplate>(R"([null,"Modelo"])"), "invalid length 3, expected struct UserTemplate with 5 elements");
  EXPECT_EQ(reason<UserTemplate>(R"([null,"Modelo","","{}"])"), "ok");
  EXPECT_EQ(reason<BrainFile>(R"(["a.md"])"), "invalid length 1, expected struct BrainFile with 2 elements");
}

TEST(Decode, RecordsWithEveryFieldDefaulted) {
  for (const char* empty : {"{}", "[]"}) {
    auto i = decode::read<Interaction>(parse(empty));
    ASSERT_TRUE(i.ok()) << empty;
    EXPECT_EQ(i->company_id, 0);
    EXPECT_FALSE(i->opportunity_id.has_value());
    EXPECT_TRUE(decode::read<Company>(parse(empty)).ok()) << empty;
    EXPECT_TRUE(decode::read<LeadIn>(parse(empty)).ok()) << empty;
  }
  EXPECT_EQ(reason<LeadIn>(R"({"rating":"4"})"), "invalid type: string \"4\", expected f64");
  EXPECT_EQ(*decode::read<LeadIn>(parse(R"({"rating":4})"))->rating, 4.0);
  EXPECT_EQ(reason<Company>(R"({"id":"x"})"), "invalid type: string \"x\", expected i64");
  EXPECT_EQ(reason<Interaction>("[1,2,3,\"nota\",\"t\",\"2026-01-01\",7]"),
            "invalid length 7, expected fewer elements in array");
}

TEST(Decode, ProfileAndLists) {
  EXPECT_EQ(reason<Profile>("{}"), "missing field `scope`");
  auto p = decode::read<Profile>(parse(R"({"scope":"personal","approach":null,"signals":[{"id":"site","on":true,"weight":10}]})"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->approach.is_null());
  EXPECT_EQ(p->signals[0].value, "");
  EXPECT_EQ(reason<Profile>(R"({"scope":"personal","signals":[{"id":"x","on":1,"weight":1}]})"),
            "invalid type: integer `1`, expected a boolean");
  // One bad element fails the whole list.
  EXPECT_EQ(reason<std::vector<LeadIn>>(R"([{"name":"a"},{"name":3}])"), "invalid type: integer `3`, expected a string");
  EXPECT_EQ(reason<std::vector<SeedOrg>>("[]"), "ok");
  EXPECT_EQ(reason<std::vector<SeedOrg>>("null"), "invalid type: null, expected a sequence");
  EXPECT_TRUE(decode::read<std::vector<SeedOrg>>(parse(R"([{"id":"a","name":"A"}])"))->at(0).projects.empty());
}

}  // namespace
