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

// Text that is not JSON is recorded as a failure of the running test, but the function still
// returns a null Json. The caller therefore goes on and may report a second mismatch that only
// echoes the first.
Json parse(const char* text) {
  auto r = json_parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r ? "" : r.error());
  return r ? *r : Json();
}

// Folds a decode into one string, "ok" or the error, so that accepted and refused inputs share one
// table column. The decoded value is dropped, so a test that cares about it has to call
// decode::read itself.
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

// Takes the decoder as a plain function pointer, which an instantiation such as reason<int64_t>
// converts to. EXPECT_EQ instead of an ASSERT lets the remaining rows run after a mismatch, and
// the type and case name in the message tell which row broke.
void run_cases(const char* type, const Case* begin, const Case* end, std::string (*decode)(const char*)) {
  for (auto c = begin; c != end; ++c) EXPECT_EQ(decode(c->json), c->want) << type << ": " << c->name;
}

TEST(Decode, Integers) {
  // Range is judged before wholeness: -1e300 is "too big", while 1.0, 1e3 and -0 are refused for
  // their decimals although their values are whole. 9223372036854775808 is one past the largest
  // int64_t. Values of another JSON type get the shorter reason, without the part about decimals.
  const Case cases[] = {
      {"plain", "7", "ok"},
      {"negative", "-1", "ok"},
      {"minimum", "-9223372036854775808", "ok"},
      {"maximum", "9223372036854775807", "ok"},
      {"2^63 is out of range", "9223372036854775808", "é um número grande demais"},
      {"beyond 64 bits reads as float", "18446744073709551616", "é um número grande demais"},
      {"far below", "-1e300", "é um número grande demais"},
      {"whole float", "1.0", "precisa ser um número inteiro, sem casas decimais"},
      {"exponent", "1e3", "precisa ser um número inteiro, sem casas decimais"},
      {"negative zero", "-0", "precisa ser um número inteiro, sem casas decimais"},
      {"string", "\"7\"", "precisa ser um número inteiro"},
      {"null", "null", "precisa ser um número inteiro"},
      {"boolean", "true", "precisa ser um número inteiro"},
      {"array", "[1]", "precisa ser um número inteiro"},
      {"object", "{}", "precisa ser um número inteiro"},
  };
  run_cases("i64", std::begin(cases), std::end(cases), reason<int64_t>);
  // The table above sees only "ok", so the sign and the top of the range are checked here on the
  // decoded number itself.
  EXPECT_EQ(*decode::read<int64_t>(parse("-1")), -1);
  EXPECT_EQ(*decode::read<int64_t>(parse("9223372036854775807")), INT64_MAX);
}

TEST(Decode, NonNegativeAndNarrowIntegers) {
  // 18446744073709551615 is the largest uint64_t, so the unsigned type must not pass through a
  // signed one. The narrow types name their range in the reason: 2147483648 and 256 are each one
  // past the top of int32_t and uint8_t.
  EXPECT_EQ(reason<uint64_t>("18446744073709551615"), "ok");
  EXPECT_EQ(reason<uint64_t>("-1"), "não pode ser negativo");
  EXPECT_EQ(reason<uint64_t>("0.5"), "precisa ser um número inteiro, sem casas decimais");
  EXPECT_EQ(reason<uint64_t>("\"1\""), "precisa ser um número inteiro não negativo");
  EXPECT_EQ(reason<int32_t>("2147483648"), "precisa ser um número inteiro de -2147483648 a 2147483647");
  EXPECT_EQ(reason<uint8_t>("256"), "precisa ser um número inteiro de 0 a 255");
}

TEST(Decode, TextsBooleansFloatsAndFreeValues) {
  const Case text[] = {
      {"empty", "\"\"", "ok"},
      {"number", "5", "precisa ser um texto"},
      {"null", "null", "precisa ser um texto"},
      {"quotes escaped in the reason", R"("a\"b\\c")", "ok"},
  };
  run_cases("text", std::begin(text), std::end(text), reason<std::string>);
  EXPECT_EQ(reason<std::string>("[\"x\"]"), "precisa ser um texto");
  // There is no conversion between types: 0 is not false and the text "true" is not true. The one
  // widening is below, where the integer 4 reads as the double 4.0 while the text "4" is refused.
  EXPECT_EQ(reason<bool>("0"), "precisa ser verdadeiro ou falso");
  EXPECT_EQ(reason<bool>("\"true\""), "precisa ser verdadeiro ou falso");
  EXPECT_EQ(*decode::read<double>(parse("4")), 4.0);
  EXPECT_EQ(reason<double>("\"4\""), "precisa ser um número");
  EXPECT_EQ(*decode::read<std::string>(parse("\"  Ação  \"")), "  Ação  ");  // no trimming
  // A field declared as Json takes any value that parsed, null included, so whoever uses such a
  // field has to check its type.
  EXPECT_EQ(reason<Json>("null"), "ok");
}

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(Decode, AReasonNeverRepeatsTheValue) {
  // 10u << 20 is 10,485,760 characters. If the reason quoted the offending value, the error would
  // be at least as long; the exact comparison below shows that it stays the fixed sentence. The
  // last line checks the same for a short text that must not leak into a message.
  auto huge = decode::read<bool>(Json(std::string(10u << 20, 'x')));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "precisa ser verdadeiro ou falso");
  EXPECT_EQ(reason<int64_t>(R"("segredo")"), "precisa ser um número inteiro");
}

TEST(Decode, APlaceIsPutInFrontOfTheInnerOne) {
  // The inner reason is merged only when it begins with a backquoted place: a field name is joined
  // with a dot, an index such as [2] without one. In the last line the backquotes come later in
  // the sentence, so `kind` there is no place and the outer name is simply put in front.
  EXPECT_EQ(decode::at("tx", "precisa ser um objeto"), "`tx` precisa ser um objeto");
  EXPECT_EQ(decode::at("tx", "`amount` é obrigatório"), "`tx.amount` é obrigatório");
  EXPECT_EQ(decode::at("rows", "`[2].name` precisa ser um texto"), "`rows[2].name` precisa ser um texto");
  EXPECT_EQ(decode::at("kind", "precisa ser um objeto com `kind`"), "`kind` precisa ser um objeto com `kind`");
}

// Messages that repeat a value cut it to 200 characters, whole sequences only.
TEST(Decode, MessagesCutValuesByTheReadersRule) {
  const std::string a200 = repeat("a", 200);
  // Exactly 200 characters pass untouched and 201 lose the last one and gain the ellipsis. In the
  // third line é is the 200th character but takes two bytes, so counting bytes would cut it in
  // half. A quote counts as one character and is not escaped.
  EXPECT_EQ(text_in_message(a200), a200);
  EXPECT_EQ(text_in_message(a200 + "b"), a200 + "…");
  EXPECT_EQ(text_in_message(repeat("a", 199) + "é😀z"), repeat("a", 199) + "é…");
  EXPECT_EQ(text_in_message(repeat("\"", 201)), repeat("\"", 200) + "…");
}

TEST(Decode, ListsOptionalsAndPairs) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(reason<Texts>("[]"), "ok");
  EXPECT_EQ(reason<Texts>("null"), "precisa ser uma lista");
  EXPECT_EQ(reason<Texts>("[\"a\", 2]"), "`[1]` precisa ser um texto");
  // Two layers are unwrapped here: the arrow goes through the decode result, and has_value asks
  // the optional inside it. Null is therefore a successful read of an empty optional, while a
  // present value of the wrong form, such as 3.5, still fails with the inner type's reason.
  EXPECT_FALSE(decode::read<std::optional<int64_t>>(parse("null"))->has_value());
  EXPECT_EQ(decode::read<std::optional<int64_t>>(parse("3"))->value(), 3);
  EXPECT_EQ(reason<std::optional<int64_t>>("3.5"), "precisa ser um número inteiro, sem casas decimais");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A pair is written as an array of exactly two. An array of another length and a value that is
  // no array get different reasons, and a bad half is named by a second index, as in [1][1].
  EXPECT_EQ(reason<Pairs>(R"([["pergunta","resposta"]])"), "ok");
  EXPECT_EQ(reason<Pairs>(R"([["só uma"]])"), "`[0]` precisa ser uma lista de 2 itens");
  EXPECT_EQ(reason<Pairs>(R"([["a","b","c"]])"), "`[0]` precisa ser uma lista de 2 itens");
  EXPECT_EQ(reason<Pairs>(R"([["a","b"],["c",1]])"), "`[1][1]` precisa ser um texto");
  EXPECT_EQ(reason<Pairs>(R"(["ab"])"), "`[0]` precisa ser um par de textos");
}

TEST(Decode, ReportObjectForm) {
  // Two orders matter. Missing fields are reported in declaration order, so {"title":"t"}
  // complains of projectId first. Wrong values are met in byte order of the keys, so with both
  // title and data wrong, data is named. In array form the trailing note may be left out, which
  // gives 7 to 8 items; the row with nine is refused.
  const Case cases[] = {
      {"complete", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})", "ok"},
      {"key in another case is passed over", R"({"ProjectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "`projectId` é obrigatório"},
      {"unknown key ignored", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d","x":[]})", "ok"},
      {"defaulted note refuses null", R"({"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d","note":null})",
       "`note` precisa ser um texto"},
      {"float id", R"({"id":7.0,"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "`id` precisa ser um número inteiro, sem casas decimais"},
      {"id out of range", R"({"id":9223372036854775808,"projectId":1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})",
       "`id` é um número grande demais"},
      {"first missing field in declaration order", R"({"title":"t"})", "`projectId` é obrigatório"},
      {"first bad key in byte order", R"({"title":1,"data":2,"projectId":1,"periodFrom":"a","periodTo":"b"})",
       "`data` precisa ser um texto"},
      {"text instead of record", R"("relatório")", "precisa ser um objeto"},
      {"number instead of record", "5", "precisa ser um objeto"},
      {"too long array", R"([null,1,null,"a","b","t","d","n","extra"])", "precisa ser uma lista de 7 a 8 itens"},
  };
  run_cases("Report", std::begin(cases), std::end(cases), reason<Report>);

  // A null id is accepted because the field is optional, unlike the defaulted note, which refuses
  // null and becomes "" only when absent. The decoder also lets a projectId of -1 through, so any
  // check of its sign belongs to the code that uses the record.
  auto r = decode::read<Report>(parse(R"({"id":null,"projectId":-1,"periodFrom":"a","periodTo":"b","title":"t","data":"d"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->id.has_value());
  EXPECT_EQ(r->project_id, -1);
  EXPECT_EQ(r->note, "");
}

TEST(Decode, DuplicateKeysKeepTheLastValue) {
  // The last duplicate wins for checking as well as for the value: below, a good name followed by
  // 7 is refused, although the first one would have passed.
  auto r = decode::read<SeedOrg>(parse(R"({"id":"a","name":"primeiro","name":"último"})"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "último");
  EXPECT_EQ(reason<SeedOrg>(R"({"id":"a","name":"ok","name":7})"), "`name` precisa ser um texto");
}

TEST(Decode, ArrayFormLengths) {
  // In array form a place can be left out only at the end and only if its field has a default, so
  // the three optional middle values must be spelled as nulls. The object form has no such need:
  // {"methods":["gtd"]} is enough. A default does not make null acceptable, as the columns row
  // shows.
  const Case setup[] = {
      {"only the methods", R"([["kanban"]])", "precisa ser uma lista de 4 a 5 itens"},
      {"methods and three nulls", R"([["kanban"],null,null,null])", "ok"},
      {"all five", R"([["kanban"],"p","f",1,[{"name":"A","done":false}]])", "ok"},
      {"empty array", "[]", "precisa ser uma lista de 4 a 5 itens"},
      {"columns null", R"({"methods":[],"columns":null})", "`columns` precisa ser uma lista"},
      {"column in array form", R"([[],null,null,null,[[null,"A",null,null,true]]])", "ok"},
      {"short column", R"([[],null,null,null,[[null,"A"]]])", "`columns[0]` precisa ser uma lista de 5 itens"},
  };
  run_cases("MethodSetup", std::begin(setup), std::end(setup), reason<MethodSetup>);
  EXPECT_TRUE(decode::read<MethodSetup>(parse(R"({"methods":["gtd"]})"))->columns.empty());

  // The defaulted `about` is passed over; `data` is the first field that must be present.
  EXPECT_EQ(reason<UserTemplate>(R"([null,"Modelo"])"), "precisa ser uma lista de 4 a 5 itens");
  EXPECT_EQ(reason<UserTemplate>(R"([null,"Modelo","","{}"])"), "ok");
  EXPECT_EQ(reason<BrainFile>(R"(["a.md"])"), "precisa ser uma lista de 2 itens");
}

TEST(Decode, RecordsWithEveryFieldDefaulted) {
  // With a default for each field the shortest array has 0 items, so [] and {} read as the same
  // record. The longest is still bounded: Interaction has six places and the seven values below
  // are refused.
  for (const char* empty : {"{}", "[]"}) {
    auto i = decode::read<Interaction>(parse(empty));
    ASSERT_TRUE(i.ok()) << empty;
    EXPECT_EQ(i->company_id, 0);
    EXPECT_FALSE(i->opportunity_id.has_value());
    EXPECT_TRUE(decode::read<Company>(parse(empty)).ok()) << empty;
    EXPECT_TRUE(decode::read<LeadIn>(parse(empty)).ok()) << empty;
  }
  EXPECT_EQ(reason<LeadIn>(R"({"rating":"4"})"), "`rating` precisa ser um número");
  // The star applies to the optional rating, after the arrow has gone through the decode result.
  // The integer 4 is widened to 4.0.
  EXPECT_EQ(*decode::read<LeadIn>(parse(R"({"rating":4})"))->rating, 4.0);
  EXPECT_EQ(reason<Company>(R"({"id":"x"})"), "`id` precisa ser um número inteiro");
  EXPECT_EQ(reason<Interaction>("[1,2,3,\"nota\",\"t\",\"2026-01-01\",7]"),
            "precisa ser uma lista de 0 a 6 itens");
}

TEST(Decode, ProfileAndLists) {
  EXPECT_EQ(reason<Profile>("{}"), "`scope` é obrigatório");
  auto p = decode::read<Profile>(parse(R"({"scope":"personal","approach":null,"signals":[{"id":"site","on":true,"weight":10}]})"));
  ASSERT_TRUE(p.ok());
  // The null in approach is kept as a Json null instead of being refused or dropped. In the next
  // line the signal came without a value key and gets the empty text.
  EXPECT_TRUE(p->approach.is_null());
  EXPECT_EQ(p->signals[0].value, "");
  EXPECT_EQ(reason<Profile>(R"({"scope":"personal","signals":[{"id":"x","on":1,"weight":1}]})"),
            "`signals[0].on` precisa ser verdadeiro ou falso");
  // One bad element fails the whole list.
  EXPECT_EQ(reason<std::vector<LeadIn>>(R"([{"name":"a"},{"name":3}])"), "`[1].name` precisa ser um texto");
  EXPECT_EQ(reason<std::vector<SeedOrg>>("[]"), "ok");
  EXPECT_EQ(reason<std::vector<SeedOrg>>("null"), "precisa ser uma lista");
  EXPECT_TRUE(decode::read<std::vector<SeedOrg>>(parse(R"([{"id":"a","name":"A"}])"))->at(0).projects.empty());
}

}  // namespace
