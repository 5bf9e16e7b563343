// The web sources' place results (Apify dataset items, the map scraper's result file, districts
// and the search-city fallback) and the Apify lead search through the dispatcher, with the
// in-memory vault and a fake Apify over HTTPS on a loopback address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "business/externa.h"
#include "business/prospect.h"
#include "fakes/fake_apify.h"
#include "fixtures/live.h"
#include "platform/vault.h"

namespace {

// The value goes through the JSON writer, so a rating of 5 shows as "5.0". An absent one becomes
// "null", the word row_line uses to leave a field out.
std::string opt(const std::optional<double>& v) { return v ? json_write(Json(*v)) : "null"; }
std::string opt(const std::optional<int64_t>& v) { return v ? std::to_string(*v) : "null"; }

// --- place results ---

TEST(ProspectPlaces, AddressDistrict) {
  // The district is the text between a spaced hyphen and the next comma. In the first case that is
  // "Consolação"; the later "SP, 01305-100" has the same shape but is not taken, being a state and
  // a postcode. Where two places would do, the later wins: "Jardim", not "2º andar".
  struct Case {
    const char* address;
    const char* want;
  } cases[] = {
      {"R. Augusta, 1234 - Consolação, São Paulo - SP, 01305-100", "Consolação"},
      {"Av. Brasil, 500 - Centro, Americana - SP, 13465-000", "Centro"},
      {"Rua X, 10, Campinas - SP, 13000-000", ""},
      {"Rua X, 10 - Campinas - SP, 13000-000", ""},   // of the two pieces the last is only a CEP
      {"Rua X, 10 - Vila Nova,  - SP", "Vila Nova"},  // a blank second piece is allowed
      {"Rua X, 10 - 2º andar, Centro - Jardim, Campinas", "Jardim"},
      {"Rua X - , Campinas", ""},  // blank first piece
      {"Centro, Americana", ""},   // one piece: the street is never taken
      {"", ""},
      {"Rua X-Centro, Y", ""},  // the separator needs its spaces
  };
  for (const auto& c : cases) EXPECT_EQ(address_district(c.address), c.want) << c.address;
}

// The city is what stands before the first comma, trimmed. With nothing before it the result is
// empty; the state is not used in its place.
TEST(ProspectPlaces, SearchCityFallback) {
  EXPECT_EQ(search_city_fallback(" Campinas , SP"), "Campinas");
  EXPECT_EQ(search_city_fallback("  Americana "), "Americana");
  EXPECT_EQ(search_city_fallback(", SP"), "");
}

// One lead row in a line: its fields that are not empty or null, by name.
std::string row_line(const LeadIn& l) {
  std::string out;
  // Skipping "null" as well as empty text lets the optional numbers share this path with the text
  // fields. A count of 0 still shows, as "reviews=0", so it can be told from a missing one.
  auto add = [&](const char* name, const std::string& v) {
    if (v.empty() || v == "null") return;
    if (!out.empty()) out += "; ";
    out += std::string(name) + "=" + v;
  };
  add("name", l.name);
  add("category", l.category);
  add("city", l.city);
  add("district", l.district);
  add("address", l.address);
  add("phone", l.phone);
  add("email", l.email);
  add("site", l.site);
  add("instagram", l.instagram);
  add("rating", opt(l.rating));
  add("reviews", opt(l.reviews));
  add("employees", opt(l.employees));
  add("ref", l.source_ref);
  return out;
}

TEST(ProspectPlaces, ApifyItems) {
  // A website goes to either the site or the instagram field, not both, and the match on the host
  // is case-sensitive, so the upper-case address stays a site. The count 18446744073709551615 is a
  // JSON integer but does not fit int64_t, so it is dropped instead of wrapping round. A missing
  // or blank title, or an item that is no object, gives no lead.
  struct Case {
    const char* item;
    const char* city;
    const char* want;  // empty: no row
  } cases[] = {
      {R"({"title":" Academia Fit ","categoryName":" Academia ","city":" Campinas ","neighborhood":" Cambuí ",
           "address":" Rua A, 1 - Centro, Campinas - SP ","phone":" (19) 3333-4444 ","website":" https://fit.com.br ",
           "totalScore":4.6,"reviewsCount":120,"url":" https://maps.google.com/?cid=1 "})",
       "Americana, SP",
       "name=Academia Fit; category=Academia; city=Campinas; district=Cambuí; address=Rua A, 1 - Centro, Campinas - "
       "SP; "
       "phone=(19) 3333-4444; site=https://fit.com.br; rating=4.6; reviews=120; ref=https://maps.google.com/?cid=1"},
      // district from the address, city from the search, phone from its unformatted form
      {R"({"title":"Bar","neighborhood":"","address":"Av. Brasil, 500 - Centro, Americana - SP, 13465-000",
           "city":"","phone":" ","phoneUnformatted":"+551934567890"})",
       "Americana, SP",
       "name=Bar; city=Americana; district=Centro; address=Av. Brasil, 500 - Centro, Americana - SP, 13465-000; "
       "phone=+551934567890"},
      {R"({"title":"Bar","website":"https://www.instagram.com/bar.do.ze/"})", "X",
       "name=Bar; city=X; instagram=https://www.instagram.com/bar.do.ze/"},
      {R"({"title":"Bar","website":"https://WWW.INSTAGRAM.COM/bar"})", "X",
       "name=Bar; city=X; site=https://WWW.INSTAGRAM.COM/bar"},
      // ratings: 0 and above 5 are null, 5 stays; counts must be JSON integers
      {R"({"title":"A","totalScore":0,"reviewsCount":12.0})", "", "name=A"},
      {R"({"title":"A","totalScore":5.5,"reviewsCount":"12"})", "", "name=A"},
      {R"({"title":"A","totalScore":5,"reviewsCount":12})", "", "name=A; rating=5.0; reviews=12"},
      {R"({"title":"A","totalScore":"4.5","reviewsCount":18446744073709551615})", "", "name=A"},
      // members of the wrong type read as empty
      {R"({"title":"A","city":7,"categoryName":null,"phone":["1"]})", "Rio", "name=A; city=Rio"},
      {R"({"title":"   "})", "X", ""},
      {R"({"name":"Sem título"})", "X", ""},
      {R"(["title","A"])", "X", ""},
      {R"("A")", "X", ""},
  };
  for (const auto& c : cases) {
    auto item = json_parse(c.item);
    ASSERT_TRUE(item.ok()) << c.item;
    auto lead = apify_item_to_lead(*item, c.city);
    // No lead is turned into empty text to match `want`. The two cannot be confused, because an
    // item without a usable title gives no lead and so each lead has at least a name.
    EXPECT_EQ(lead ? row_line(*lead) : "", c.want) << c.item;
  }
}

// The cases count commas against these ten columns: a row that fills only title and
// complete_address needs nine separators, and emails and link are the eighth and ninth cells.
const std::string header =
    "title,category,address,website,phone,review_count,review_rating,emails,link,complete_address\n";

TEST(ProspectPlaces, ResultFileRows) {
  // Unlike apify_item_to_lead, the reader keeps rows without a name: the line "," has two empty
  // cells and comes out with only the search city, while "Solo" has a single cell and is skipped.
  // When a header name occurs twice the first match counts, so " Title,x, title ,title" reads the
  // third column: " Title" differs in case and the fourth comes too late. An empty borough in
  // complete_address still blocks the district from the address, while an empty city does not
  // block the search city.
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing", "", {}},
      {"only the header", header, {}},
      {"only marks and line feeds", "\xEF\xBB\xBF\xEF\xBB\xBF\n\n\n", {}},
      {"marks before the header",
       "\xEF\xBB\xBF\xEF\xBB\xBFtitle,phone\nBar,123\n",
       {"name=Bar; city=Campinas; phone=123"}},
      {"address over two lines, quoted commas and quotes",
       header + "\"Bar \"\"do Zé\"\"\",Bar,\"Rua A, 1\n - Centro, Campinas - SP\",,,,,,,\n",
       {"name=Bar \"do Zé\"; category=Bar; city=Campinas; district=Centro; address=Rua A, 1\n - Centro, Campinas - "
        "SP"}},
      {"a quoted stretch that opens mid-field, carriage returns dropped outside quotes",
       "title,category\r\nBar \"A,B\"x\r,Y\"\rZ\"\r\n",
       {"name=Bar A,Bx; category=Y\rZ; city=Campinas"}},
      {"blank lines and one-cell rows skipped, the last row without a line feed",
       "title,phone\n\nSolo\nBar,1\n,\nCafé,2",
       {"name=Bar; city=Campinas; phone=1", "city=Campinas", "name=Café; city=Campinas; phone=2"}},
      {"short rows read missing cells as empty", header + "Bar,Pub\n", {"name=Bar; category=Pub; city=Campinas"}},
      {"a header without title gives empty names", "name,phone\nBar,1\n", {"city=Campinas; phone=1"}},
      {"header names matched after trimming, case-sensitively",
       " Title,x, title ,title\nA,B,C,D\n",
       {"name=C; city=Campinas"}},
      {"complete_address: an empty borough is kept, the city taken",
       header + "Bar,,\"Rua A, 1 - Centro, X\",,,,,,,\"{\"\"borough\"\":\"\"\"\",\"\"city\"\":\"\"Campinas\"\"}\"\n",
       {"name=Bar; city=Campinas; address=Rua A, 1 - Centro, X"}},
      {"complete_address: members kept untrimmed",
       header + "Bar,,,,,,,,,\" {\"\"borough\"\":\"\" Cambuí \"\",\"\"city\"\":\"\" Valinhos \"\"} \"\n",
       {"name=Bar; city= Valinhos ; district= Cambuí "}},
      {"complete_address: an empty city falls back, a non-text borough too",
       header + "Bar,,\"R, 1 - Centro, X\",,,,,,,\"{\"\"borough\"\":1,\"\"city\"\":\"\"\"\"}\"\n",
       {"name=Bar; city=Campinas; district=Centro; address=R, 1 - Centro, X"}},
      {"complete_address that is not JSON, or no object, or has text after it",
       header + "A,,\"R, 1 - Centro, X\",,,,,,,{x}\nB,,\"R, 1 - Centro, X\",,,,,,,\"[1]\"\n"
                "C,,\"R, 1 - Centro, X\",,,,,,,\"{\"\"city\"\":\"\"Rio\"\"} x\"\n",
       {"name=A; city=Campinas; district=Centro; address=R, 1 - Centro, X",
        "name=B; city=Campinas; district=Centro; address=R, 1 - Centro, X",
        "name=C; city=Campinas; district=Centro; address=R, 1 - Centro, X"}},
      {"site, Instagram, first e-mail, link",
       header + "A,,,\" https://instagram.com/a \",,,,\"a@x.com; b@y.com\", https://maps/1 ,\n"
                "B,,,https://b.com.br,,,,\" b@x.com , c@y.com\",,\n",
       {"name=A; city=Campinas; email=a@x.com; instagram=https://instagram.com/a; ref=https://maps/1",
        "name=B; city=Campinas; email=b@x.com; site=https://b.com.br"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // The search city is passed as typed, state included, so the expected "Campinas" also goes
    // through the fallback.
    for (const LeadIn& l : gmaps_results_read(c.text, "Campinas, SP")) got.push_back(row_line(l));
    EXPECT_EQ(got, c.want) << c.label;
  }
}

TEST(ProspectPlaces, ResultFileNumbers) {
  // Both columns are read as plain decimal numbers after trimming; hexadecimal, a decimal comma, a
  // double sign or trailing text gives null. A count is cut towards zero, so 12.9 gives 12 and
  // -12.9 gives -12, and one beyond int64_t is held at the nearest end of its range. A rating must
  // be above 0, whereas a count of 0 is kept.
  struct Case {
    const char* rating;
    const char* count;
    const char* want_rating;
    const char* want_reviews;
  } cases[] = {
      {"4.6", "12.9", "4.6", "12"},
      {"4,6", "1,200", "null", "null"},
      {" 4.6 ", "-12.9", "4.6", "-12"},
      {"+4.5e0", "1e3", "4.5", "1000"},
      {"0", "0", "null", "0"},
      {"-1", "", "null", "null"},
      {"7.5", "nan", "7.5", "0"},  // no upper bound here; the import drops it
      {"NaN", "1e30", "null", "9223372036854775807"},
      {"inf", "-1e30", "inf", "-9223372036854775808"},  // the import drops an infinite rating
      {"4.6x", "12 avaliações", "null", "null"},
      {"+-4", "--1", "null", "null"},
      {"0x10", "0x10", "null", "null"},
  };
  for (const auto& c : cases) {
    // Both cells are quoted so that "4,6" and "1,200" reach the number reader whole instead of
    // being split into further columns.
    const std::string text =
        "title,review_rating,review_count\nBar,\"" + std::string(c.rating) + "\",\"" + c.count + "\"\n";
    auto rows = gmaps_results_read(text, "");
    // This has to be an ASSERT, since rows[0] is read right after it.
    ASSERT_EQ(rows.size(), 1u) << c.rating;
    // JSON has no number for infinity, so it is named here before opt() would hand it to the JSON
    // writer.
    const std::string rating = rows[0].rating && std::isinf(*rows[0].rating) ? "inf" : opt(rows[0].rating);
    EXPECT_EQ(rating, c.want_rating) << c.rating;
    EXPECT_EQ(opt(rows[0].reviews), c.want_reviews) << c.count;
  }
}

TEST(ProspectPlaces, UsdText) {
  // The double nearest to 4.755 lies slightly below it, so rounding to cents gives 4,75 and not
  // 4,76. Thousands are not grouped: 1234.5 becomes "1234,50".
  struct Case {
    double usd;
    const char* want;
  } cases[] = {{4.8, "US$ 4,80"}, {12, "US$ 12,00"}, {4.755, "US$ 4,75"}, {0, "US$ 0,00"}, {1234.5, "US$ 1234,50"}};
  for (const auto& c : cases) EXPECT_EQ(usd_text(c.usd), c.want) << c.usd;
}

// --- the Apify account and search ---

struct Apify : LiveApp {
  // Made anew for each test, so the requests it has recorded and the answers scripted on it do not
  // carry over.
  std::unique_ptr<fakes::FakeApify> fake;

  // The fake has to exist before the variables are set, because its address and the path of its
  // certificate authority come from it. The CA file is what lets the client accept the fake's
  // HTTPS certificate.
  void SetUp() override {
    LiveApp::SetUp();
    fake = std::make_unique<fakes::FakeApify>();
    platform::vault_use_memory();
    external_test_seams_allow(true);
    setenv("QUORVELLE_TEST_APIFY_BASE", fake->base().c_str(), 1);
    setenv("QUORVELLE_TEST_EXTERNAL_CA_FILE", fake->ca_file().c_str(), 1);
  }
  // The variables, the seam switch and the vault belong to the process and not to the fixture, so
  // they would leak into the next test. They are put back before the fake goes away, and the
  // forced vault failure is cleared in case a test set one.
  void TearDown() override {
    unsetenv("QUORVELLE_TEST_APIFY_BASE");
    unsetenv("QUORVELLE_TEST_EXTERNAL_CA_FILE");
    external_test_seams_allow(false);
    platform::vault_memory_fail_with(std::nullopt);
    platform::vault_use_memory();
    fake.reset();
    LiveApp::TearDown();
  }

  // A failed ASSERT in a helper leaves only the helper; the test that called it runs on with the
  // failure recorded.
  void key(const std::string& k = "tok") { ASSERT_EQ(ok("prospect_apify_key", json_write(Json{{"key", k}})), "true"); }
  // A null limit leaves the member out of the arguments, which is how the default is tested. The
  // default segment carries spaces so that each search also goes through the trimming.
  Answer search(const Json& limit = nullptr, const std::string& segment = " academias ",
                const std::string& city = "Americana, SP") {
    Json args{{"scope", "personal"}, {"segment", segment}, {"city", city}};
    if (!limit.is_null()) args["limit"] = limit;
    return send_json("prospect_apify_search", args);
  }
  // Reads the stamp of the single campaign a test has made; a campaign not yet stamped gives the
  // text "NULL".
  std::string searched_at() { return text("SELECT searched_at FROM prospect_campaigns"); }
  // A search asks for the account's usage before it runs the actor, so the fake's list holds both
  // kinds of request. This keeps only the actor runs, in the order they came.
  std::vector<fakes::ApifyRequest> actor_requests() {
    std::vector<fakes::ApifyRequest> out;
    for (auto& r : fake->requests())
      if (r.path == fakes::FakeApify::actor_path) out.push_back(r);
    return out;
  }
};

TEST_F(Apify, KeyIsStoredTrimmedDeletedWhenBlankAndNeverWritten) {
  EXPECT_EQ(ok("prospect_apify_status"), "false");
  EXPECT_EQ(ok("prospect_apify_key", R"({"key":"  tok  "})"), "true");
  EXPECT_EQ(ok("prospect_apify_status"), "true");
  // The stored key is not returned by any command used here, so a usage request is made to see it:
  // the Authorization header shows that the spaces around "tok" were removed.
  fake->usage(1, 5);
  ok("prospect_apify_usage");
  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(fake->requests()[0].authorization, "Bearer tok");
  EXPECT_EQ(fake->requests()[0].content_type, "");
  EXPECT_EQ(fake->requests()[0].method, "GET");

  // Blank, null and missing all delete the key. key() stores one again before each form, so that
  // every round has something to delete.
  for (const char* args : {R"({"key":"   "})", R"({"key":null})", R"({})"}) {
    key();
    EXPECT_EQ(ok("prospect_apify_key", args), "false") << args;
    EXPECT_EQ(ok("prospect_apify_status"), "false") << args;
  }
  // The limit of 400 applies after trimming: 401 letters are refused, while 400 with a space on
  // each side, 402 in all, are accepted.
  EXPECT_EQ(err("prospect_apify_key", json_write(Json{{"key", std::string(401, 'k')}})), "chave vazia ou longa demais");
  // This is the eighth audited change: the first store, then a store and a delete for each of the
  // three blank forms, then this one. The refused 401 letters add none.
  EXPECT_EQ(ok("prospect_apify_key", json_write(Json{{"key", " " + std::string(400, 'k') + " "}})), "true");
  EXPECT_NE(err("prospect_apify_key", R"({"key":5})").find("key"), std::string::npos);

  // Eight changes were audited, each with an empty detail and never the key.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'prospect.apify.key' AND detail = '{}'"), 8);
  // The two patterns match the two keys stored above, and the search covers the whole log, not
  // only the key changes.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%tok%' OR detail LIKE '%kkk%'"), 0);
}

TEST_F(Apify, AKeyWithALineBreakIsRefusedAndNeverSent) {
  const std::string message = "a chave não pode ter quebra de linha nem outro caractere de controle";
  // The key is sent in a header, where a carriage return and line feed would end the line and turn
  // the rest into a header of its own. The refusal comes before the vault and the audit log are
  // touched.
  EXPECT_EQ(err("prospect_apify_key", json_write(Json{{"key", "tok\r\nX-Injected: 1"}})), message);
  EXPECT_EQ(ok("prospect_apify_status"), "false");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'prospect.apify.key'"), 0);

  // One that reached the vault another way goes out in no request.
  ASSERT_TRUE(platform::vault_store("apify", "tok\r\nX-Injected: 1").ok());
  // The key is checked again when it is read back, so the rule does not depend on how it got into
  // the vault.
  EXPECT_EQ(err("prospect_apify_usage"), message);
  EXPECT_EQ(search().text, message);
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(Apify, VaultFailures) {
  key();
  platform::vault_memory_fail_with("chaveiro trancado");
  // The status command reports a vault that cannot be read as having no key, whereas the other
  // commands pass on the vault's own message.
  EXPECT_EQ(ok("prospect_apify_status"), "false");
  EXPECT_EQ(err("prospect_apify_usage"), "chaveiro trancado");
  EXPECT_EQ(err("prospect_apify_key", R"({"key":"novo"})"), "chaveiro trancado");
  // The one row comes from key() before the vault was made to fail; the failed store is not
  // audited.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'prospect.apify.key'"), 1);
  EXPECT_EQ(search().text, "chaveiro trancado");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns"), 1);  // made before the vault was asked
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(Apify, UsageWithoutKeyAsksNobody) {
  // A missing key is no error here: the answer is null. A search without a key is refused with a
  // message instead.
  EXPECT_EQ(ok("prospect_apify_usage"), "null");
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(Apify, UsageAndItsBlockingRule) {
  key();
  // 4.76 of 5 leaves 0.24, which is under the 0.25 a search needs. The sentence is written out in
  // full here, so a change of wording has to be made in this test as well.
  const std::string limit_text =
      "Você chegou ao limite do Apify neste mês: usou US$ 4,76 de US$ 5,00. As buscas pelo Apify ficam travadas até "
      "01/02, quando o ciclo do Apify renova, ou até você aumentar o limite na sua conta do Apify. Enquanto isso, use "
      "o Google Maps no seu computador, uma planilha ou o cadastro manual.";
  // The block starts below 0.25 left, not at it. 4.75, 5 and 0.25 are all exact in binary, so the
  // boundary case does not hang on rounding.
  struct Case {
    const char* label;
    std::string body;
    std::string want;
  } cases[] = {
      {"used 4.76 of 5",
       R"({"data":{"monthlyUsageCycle":{"endAt":"2026-02-01T00:00:00.000Z"},"limits":{"maxMonthlyUsageUsd":5},)"
       R"("current":{"monthlyUsageUsd":4.76}}})",
       R"({"usedUsd":4.76,"limitUsd":5,"cycleEnd":"2026-02-01","blocked":)" + json_write(Json(limit_text)) + "}"},
      {"exactly 0.25 left",
       R"({"data":{"monthlyUsageCycle":{"endAt":"2026-02-01T00:00:00.000Z"},"limits":{"maxMonthlyUsageUsd":5},)"
       R"("current":{"monthlyUsageUsd":4.75}}})",
       R"({"usedUsd":4.75,"limitUsd":5,"cycleEnd":"2026-02-01","blocked":null})"},
      {"a limit of 0 never blocks", R"({"data":{"limits":{"maxMonthlyUsageUsd":0},"current":{"monthlyUsageUsd":99}}})",
       R"({"usedUsd":99,"limitUsd":0,"cycleEnd":"","blocked":null})"},
      {"no members at all", R"({})", R"({"usedUsd":0,"limitUsd":0,"cycleEnd":"","blocked":null})"},
      {"members of the wrong kind read as 0", R"({"data":{"limits":{"maxMonthlyUsageUsd":"5"},"current":[]}})",
       R"({"usedUsd":0,"limitUsd":0,"cycleEnd":"","blocked":null})"},
  };
  for (const auto& c : cases) {
    fake->script("GET", fakes::FakeApify::limits_path, {200, c.body});
    EXPECT_EQ(ok("prospect_apify_usage"), c.want) << c.label;
  }

  // Renewal dates: no endAt, and an endAt that is not a text.
  struct Renewal {
    // Raw JSON for the endAt member, which is why the text values carry their own quotes.
    std::string end_at;
    const char* cycle_end;
    // The day and month are given only when the cycle end is a full date. "2026-3" is still passed
    // on as cycleEnd, but the sentence falls back to the next cycle.
    const char* renewal;
  } renewals[] = {
      {R"("2026-02-01T00:00:00.000Z")", "2026-02-01", "até 01/02,"},
      {"", "", "até o próximo ciclo,"},
      {"1769904000", "", "até o próximo ciclo,"},
      {R"("2026-3")", "2026-3", "até o próximo ciclo,"},
  };
  for (const auto& r : renewals) {
    // 6 used of 5 blocks whatever the date, so each round has a sentence to look at.
    fake->usage(6, 5, r.end_at);
    auto answer = json_parse(ok("prospect_apify_usage"));
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ((*answer)["cycleEnd"], r.cycle_end) << r.end_at;
    // The next line converts the member to a string, which would throw if it were null.
    ASSERT_TRUE((*answer)["blocked"].is_string()) << r.end_at;
    const std::string blocked = (*answer)["blocked"];
    EXPECT_EQ(blocked.rfind("Você chegou ao limite do Apify neste mês: usou US$ 6,00 de US$ 5,00.", 0), 0u);
    EXPECT_NE(blocked.find(r.renewal), std::string::npos) << blocked;
  }
}

TEST_F(Apify, ServiceFailures) {
  key();
  // The search cases answer the usage request with "{}": that reads as a limit of 0, which does
  // not block, so the search goes on to the actor and meets the failure under test.
  struct Case {
    const char* label;
    int usage_status;
    std::string usage_body;
    int places_status;
    std::string places_body;
    std::string want;
  } cases[] = {
      {"usage 401", 401, "{}", 200, "[]", "o Apify recusou a chave. Confira em Prospecção › Seu ICP › Fontes."},
      {"usage 403", 403, "{}", 200, "[]", "o Apify recusou a chave. Confira em Prospecção › Seu ICP › Fontes."},
      {"usage 500", 500, "{}", 200, "[]", "o Apify respondeu com erro 500 ao consultar o uso"},
      {"usage not JSON", 200, "<html>", 200, "[]", "o Apify devolveu um formato inesperado"},
      {"search 401", 200, "{}", 401, "{}", "o Apify recusou a chave. Confira em Prospecção › Seu ICP › Fontes."},
      {"search 402", 200, "{}", 402, "{}",
       "Você chegou ao limite do Apify: a conta está sem saldo para esta busca. As buscas pelo Apify ficam travadas "
       "até o ciclo do Apify renovar ou até você aumentar o limite na sua conta do Apify."},
      {"search 503", 200, "{}", 503, "{}", "o Apify respondeu com erro 503. Veja as execuções no painel do Apify."},
      {"search not JSON", 200, "{}", 200, "[{\"title\":", "o Apify devolveu um formato inesperado"},
  };
  for (const auto& c : cases) {
    fake->script("GET", fakes::FakeApify::limits_path, {c.usage_status, c.usage_body});
    fake->places(c.places_status, c.places_body);
    EXPECT_EQ(search().text, c.want) << c.label;
    // Picks the cases where the usage request fails by its status, to show that the usage command
    // and the search give the same text. The usage answer that is not JSON has status 200 and is
    // checked through the search alone.
    if (c.places_status == 200 && c.usage_status != 200) {
      EXPECT_EQ(err("prospect_apify_usage"), c.want) << c.label;
    }
  }
  // Nothing was imported or stamped; the one campaign stays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM leads"), 0);
  // All eight searches used the same segment and city, so they share one campaign, and
  // searched_at() reads a single row.
  EXPECT_EQ(searched_at(), "NULL");
  // The pattern covers the search entry but not the key entry, which key() did write.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'prospect.apify.s%'"), 0);

  // With the server gone the connection itself fails. The reason in brackets depends on the
  // system, so only the start of the message and its closing bracket are compared.
  fake->stop();
  const std::string usage = err("prospect_apify_usage");
  EXPECT_EQ(usage.rfind("não deu para falar com o Apify (", 0), 0u) << usage;
  EXPECT_EQ(usage.back(), ')');
  // The search fails at its usage request, before any actor run, and so gives the very same text.
  EXPECT_EQ(search().text, usage);
}

TEST_F(Apify, AnAnswerLargerThanItNeedsIsRefusedAndNothingImported) {
  key();
  fake->usage(1, 5);
  std::string items = "[";
  // Each place could be imported by itself, so finding no leads below shows that an answer over
  // the limit is dropped whole and not read up to the cut. The padding reaches the size with fewer
  // items.
  const std::string place = R"({"title":"Academia","address":"Rua A, 1","pad":")" + std::string(4000, 'p') + R"("},)";
  while (items.size() < (9u << 20)) items += place;
  // Overwrites the comma after the last place, which leaves a valid JSON list: size is the only
  // thing wrong with it.
  items.back() = ']';
  fake->places(200, items);
  EXPECT_EQ(search().text, "o Apify devolveu uma resposta grande demais (mais de 8 MiB)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM leads"), 0);

  // The usage answer has its own lower limit of 1 MiB. This body is valid JSON of a little over 2
  // MiB, which would pass the limit for places.
  fake->script("GET", fakes::FakeApify::limits_path,
               {200, R"({"data":{},"pad":")" + std::string(2u << 20, 'u') + R"("})"});
  EXPECT_EQ(err("prospect_apify_usage"), "o Apify devolveu uma resposta grande demais (mais de 1 MiB)");
}

TEST_F(Apify, TheActorRequest) {
  key();
  fake->usage(0, 5);
  fake->places(200, "[]");
  // With no limit given 40 places are asked for; a whole number outside 1 to 200 is moved to the
  // nearer end, so -5 becomes 1 and 1000 becomes 200.
  struct Case {
    Json limit;
    int64_t want;
  } cases[] = {{nullptr, 40}, {0, 1}, {-5, 1}, {1000, 200}, {37, 37}};
  for (const auto& c : cases) {
    Answer a = search(c.limit);
    ASSERT_TRUE(a.ok) << a.text;
    auto sent = actor_requests();
    ASSERT_FALSE(sent.empty());
    // The fake keeps the requests of earlier rounds, so the newest is the last one.
    const auto& r = sent.back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.query, "timeout=120&memory=1024");
    EXPECT_EQ(r.authorization, "Bearer tok");
    EXPECT_EQ(r.content_type, "application/json");
    auto body = json_parse(r.body);
    ASSERT_TRUE(body.ok()) << r.body;
    // Both sides are compared as parsed JSON, so the order of members does not matter, but an
    // extra or missing one fails. The options for reviews, images, contacts and social profiles
    // must all be sent as off or 0.
    EXPECT_EQ(*body, Json::parse(R"({"searchStringsArray":["academias"],"locationQuery":"Americana, SP",)"
                                 R"("maxCrawledPlacesPerSearch":)" +
                                 std::to_string(c.want) +
                                 R"(,"language":"pt-BR","maxReviews":0,"maxImages":0,)"
                                 R"("scrapePlaceDetailPage":false,"scrapeContacts":false,)"
                                 R"("maximumLeadsEnrichmentRecords":0,"verifyLeadsEnrichmentEmails":false,)"
                                 R"("scrapeSocialMediaProfiles":{"facebooks":false,"instagrams":false,)"
                                 R"("youtubes":false,"tiktoks":false,"twitters":false}})"))
        << c.limit;
  }
  // The five searches had the same segment and city, so the campaign was found again and not made
  // anew.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns"), 1);
  // Values that are no JSON integer are refused with a message naming the member, not clamped.
  // 1e30 belongs here because its exponent makes it a floating-point number, unlike 1000 above.
  for (const char* limit : {R"(2.5)", R"("40")", R"(1e30)"})
    EXPECT_NE(send("prospect_apify_search",
                   R"({"scope":"personal","segment":"a","city":"b","limit":)" + std::string(limit) + "}")
                  .text.find("limit"),
              std::string::npos)
        << limit;
}

TEST_F(Apify, SearchWithoutKeyOrWithBlankSegment) {
  // The blank segment is refused before a campaign is made; otherwise the query below would find
  // another row.
  Answer blank = search(nullptr, "  ");
  EXPECT_EQ(blank.text, "informe o segmento e a cidade");
  // The campaign is saved before the key is looked for, so it outlasts the refusal. Trying again
  // finds the same one, and the count stays at 1.
  EXPECT_EQ(search(nullptr, "academias", "Rio").text, "guarde a chave do Apify em Seu ICP › Fontes");
  EXPECT_EQ(text("SELECT segment || '|' || city FROM prospect_campaigns"), "academias|Rio");
  EXPECT_EQ(search(nullptr, "academias", "Rio").text, "guarde a chave do Apify em Seu ICP › Fontes");
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns"), 1);
  EXPECT_EQ(send_json("prospect_apify_search", Json{{"scope", "x"}, {"segment", "a"}, {"city", "b"}}).text,
            "escopo inválido");
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(Apify, BlockedSearchAuditsAndStops) {
  key();
  fake->usage(4.76, 5);
  // A place that could be imported is ready, so the empty lead table shows that the block stopped
  // the search and not that there was nothing to find.
  fake->places(200, R"([{"title":"Bar"}])");
  Answer a = search();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind("Você chegou ao limite do Apify neste mês: usou US$ 4,76 de US$ 5,00.", 0), 0u) << a.text;
  EXPECT_NE(a.text.find("até 01/02"), std::string::npos);
  // The detail holds the bare numbers with its members in byte order, limit before used, not the
  // order in which the message names them.
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'prospect.apify.blocked'"), R"({"limit":5,"used":4.76})");
  EXPECT_TRUE(actor_requests().empty());
  EXPECT_EQ(searched_at(), "NULL");
  EXPECT_EQ(count("SELECT COUNT(*) FROM leads"), 0);
}

// Valid JSON that is not a list counts as a list without places: the search succeeds, stamps the
// campaign and is audited with 0 found. Text that is not JSON is an error and leaves no stamp.
TEST_F(Apify, AnswerThatIsNoListImportsNothingButStamps) {
  key();
  fake->usage(1, 5);
  fake->places(200, R"({"title":"Bar"})");
  EXPECT_EQ(search().text, R"({"inserted":0,"already":0,"similar":0,"skipped":0})");
  EXPECT_NE(searched_at(), "NULL");
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'prospect.apify.search'"),
            R"({"found":0,"inserted":0,"scope":"personal"})");
}

TEST_F(Apify, SearchImportsThePlacesIntoTheCampaign) {
  key();
  fake->usage(1, 5);
  // Of the five items the blank title and the number 7 give no lead, which leaves the 3 audited as
  // found. "Academia Fit Ltda" has the phone of the first place and counts as already there,
  // although both came in the same answer, so 2 are inserted. The empty city of the first is
  // filled from the search text and its district from the address.
  fake->places(
      200,
      R"([{"title":"Academia Fit","phone":"(19) 3333-4444","city":"","address":"Av. Brasil, 500 - Centro, Americana - SP",
                        "website":"https://instagram.com/fit","totalScore":4.8,"reviewsCount":80,"url":"https://maps/1"},
                       {"title":"  "}, 7,
                       {"title":"Academia Fit Ltda","phone":"(19) 3333-4444"},
                       {"title":"Corpo Livre","city":"Americana"}])");
  EXPECT_EQ(search().text, R"({"inserted":2,"already":1,"similar":0,"skipped":0})");
  const int64_t campaign = count("SELECT id FROM prospect_campaigns");
  // The instagram address sits in its own column with the site left empty. Both leads carry the
  // source "apify" and the campaign's id.
  EXPECT_EQ(
      column("SELECT name || '|' || city || '|' || district || '|' || instagram || '|' || site || '|' || source || "
             "'|' || campaign_id FROM leads ORDER BY id"),
      (std::vector<std::string>{
          "Academia Fit|Americana|Centro|https://instagram.com/fit||apify|" + std::to_string(campaign),
          "Corpo Livre|Americana||||apify|" + std::to_string(campaign)}));
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'prospect.apify.search'"),
            R"({"found":3,"inserted":2,"scope":"personal"})");
  // A second search finds the same places: already there, the campaign stamped again.
  EXPECT_EQ(search().text, R"({"inserted":0,"already":3,"similar":0,"skipped":0})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'prospect.apify.search'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE detail LIKE '%tok%'"), 0);
}

TEST(ApifyBase, SeamOnlyForLoopbackLiteralsInTestMode) {
  // The override counts only when the switch is on and the address is https with a loopback IP
  // literal; spaces around it are trimmed. localhost is turned down because it is a name that has
  // to be resolved. Anything else falls back to the public Apify address without an error.
  struct Case {
    const char* seam;
    bool allowed;
    const char* want;
  } cases[] = {
      {"https://127.0.0.2:4443", true, "https://127.0.0.2:4443"},
      {" https://[::1]:4443 ", true, "https://[::1]:4443"},
      {"https://127.0.0.2:4443", false, "https://api.apify.com"},
      {"http://127.0.0.2:4443", true, "https://api.apify.com"},
      {"https://localhost:4443", true, "https://api.apify.com"},
      {"https://10.0.0.1", true, "https://api.apify.com"},
      {"", true, "https://api.apify.com"},
  };
  for (const auto& c : cases) {
    setenv("QUORVELLE_TEST_APIFY_BASE", c.seam, 1);
    external_test_seams_allow(c.allowed);
    EXPECT_EQ(apify_base_url(), c.want) << c.seam << " " << c.allowed;
  }
  // This test does not use the fixture, so it has to clear the variable and the switch itself.
  unsetenv("QUORVELLE_TEST_APIFY_BASE");
  external_test_seams_allow(false);
}

}  // namespace
