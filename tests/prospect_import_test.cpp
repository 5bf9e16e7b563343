// Prospecting, part two: campaigns with their counts, the lead import with its match keys and
// look-alikes, and the edit and merge of stored leads, on a real encrypted database through the
// command dispatcher.
#include <gtest/gtest.h>

#include "business/crm.h"
#include "business/prospect.h"
#include "common/text.h"
#include "fixtures/live.h"

namespace {

// Helpers that import rows and read single leads back. The import returns its four counts as JSON
// text, which the tests compare literally.
struct Import : LiveApp {
  // Rows may be objects with named fields or arrays with the fields in a fixed order. A null
  // campaign imports leads that belong to none.
  Answer import(const Json& rows, const std::string& source = "csv", const Json& campaign = nullptr,
                const std::string& scope = "personal") {
    return send_json("prospect_import",
                     Json{{"scope", scope}, {"campaignId", campaign}, {"source", source}, {"rows", rows}});
  }
  // For imports that must succeed. A failure is reported here, and its message is returned in
  // place of the counts.
  std::string counts(const Json& rows, const std::string& source = "csv") {
    Answer a = import(rows, source);
    EXPECT_TRUE(a.ok) << a.text;
    return a.text;
  }
  // Compares the name exactly, including case and inner spaces, so "Academia Fit" and "Academia
  // Fit" are different leads. count() serves here as a reader of one integer.
  int64_t id_of(const std::string& name) { return count("SELECT id FROM leads WHERE name = " + sql_quote(name)); }
  // The expression goes into the statement as it is. Callers wrap nullable columns in coalesce,
  // since one NULL would make a whole concatenation NULL.
  std::string col(int64_t id, const std::string& expr) {
    return text("SELECT " + expr + " FROM leads WHERE id = " + std::to_string(id));
  }
  int64_t campaign(const std::string& segment, const std::string& city, const std::string& scope = "personal") {
    return ok_id("prospect_campaign_ensure", json_write(Json{{"scope", scope}, {"segment", segment}, {"city", city}}));
  }
};

// --- keys ---

TEST(ProspectKeys, MatchKey) {
  // Eight digits or more give a phone key; with fewer, the folded name and city are used. The
  // country code 55 is dropped only from a number long enough to have one: 5519 3456-7890 has
  // twelve digits and loses it, while 55 1234-5678 has ten, so there 55 is the area code and
  // stays.
  struct Case {
    const char* phone;
    const char* name;
    const char* city;
    const char* want;
  } cases[] = {
      {"(19) 99876-5432", "", "", "t:19998765432"},
      {"+55 19 99876-5432", "", "", "t:19998765432"},
      {"9876-5432", "Bar", "X", "t:98765432"},
      {"876-5432", "Bar do Zé", "Americana", "n:bar do ze|americana"},
      {"", "  ACADEMIA Fit ", " São Paulo", "n:academia fit|sao paulo"},
      {"55 1234-5678", "", "", "t:5512345678"},
      {"5519 3456-7890", "", "", "t:1934567890"},
      {"+55 (11) 3456-7890", "", "", "t:1134567890"},
      {"１２３４５６７８", "Bar", "", "n:bar|"},  // full-width digits are not digits here
  };
  // Only the phone, name and city are filled in, as the expected keys contain nothing else.
  for (const auto& c : cases) {
    LeadIn l;
    l.phone = c.phone;
    l.name = c.name;
    l.city = c.city;
    EXPECT_EQ(lead_match_key(l), c.want) << c.phone << " " << c.name;
  }
}

TEST(ProspectKeys, NameFold) {
  // Company endings are removed from the end one after another, so "EIRELI - ME" loses both, but
  // the last remaining word stays: "Ltda ME" gives "ltda" and "ME" stays "me". "S A" counts as one
  // ending in "Bar S A" and is kept when it is the whole name.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Academia Fit Ltda", "academia fit"},
      {"ACADEMIA FIT", "academia fit"},
      {"Auto Peças S.A.", "auto pecas"},
      {"Padaria Pão Quente EIRELI - ME", "padaria pao quente"},
      {"Bar SA", "bar"},
      {"ME", "me"},
      {"Ltda ME", "ltda"},
      {"Bar S A", "bar"},
      {"S A", "s a"},
      {"Oficina EPP MEI", "oficina"},
      {"", ""},
      {"Mercado Ltda.", "mercado"},
  };
  for (const auto& c : cases) EXPECT_EQ(lead_name_fold(c.in), c.want) << c.in;
}

// The first text wins as soon as it holds something other than spaces, and it comes back
// untrimmed. "0" is a text like any other. The fallback is returned as it is, even when it is
// blank.
TEST(ProspectKeys, TextOrFallback) {
  EXPECT_EQ(text_or_fallback("  ", "19 3456"), "19 3456");
  EXPECT_EQ(text_or_fallback("0", "19 3456"), "0");
  EXPECT_EQ(text_or_fallback(" a ", "b"), " a ");
  EXPECT_EQ(text_or_fallback("", " "), " ");
}

// --- campaigns ---

TEST_F(Import, CampaignFindOrCreate) {
  const int64_t a = campaign("Academias", "Americana, SP");
  // Trimming and ignoring case lead back to the same campaign, so a repeated search does not
  // create a second one.
  EXPECT_EQ(campaign(" academias ", "americana, sp"), a);
  EXPECT_EQ(count("SELECT count(*) FROM prospect_campaigns"), 1);
  // The same segment and city in another scope is a campaign of its own.
  EXPECT_NE(campaign("Academias", "Americana, SP", "org:acme"), a);
  // Case is ignored for plain letters only: Ó and ó count as different, so these are two
  // campaigns.
  EXPECT_NE(campaign("ÓTICAS", "Americana"), campaign("óticas", "Americana"));
  const std::string long_segment(100, 's');
  const int64_t l = campaign(long_segment, "X");
  // The stored segment is cut to 80 characters, so the lookup has to compare the cut text as well.
  // With all 100 it would find nothing and create the campaign again.
  EXPECT_EQ(campaign(long_segment, "X"), l);
  EXPECT_EQ(text("SELECT length(segment) FROM prospect_campaigns WHERE id = " + std::to_string(l)), "80");
  // A no-break space counts as blank. The last case has both a bad scope and an empty segment and
  // expects the scope message, so the scope is checked first.
  struct Case {
    const char* scope;
    const char* segment;
    const char* city;
    const char* want;
  } cases[] = {
      {"personal", "   ", "Americana", "informe o segmento e a cidade"},
      {"personal", "Bares", "\u00a0", "informe o segmento e a cidade"},
      {"personal ", "", "Americana", "escopo inválido"},
  };
  // Taken before the refusals and compared after them, across all scopes, so a refused call that
  // still wrote a campaign would be noticed.
  const int64_t before = count("SELECT count(*) FROM prospect_campaigns");
  for (const auto& c : cases)
    EXPECT_EQ(
        err("prospect_campaign_ensure", json_write(Json{{"scope", c.scope}, {"segment", c.segment}, {"city", c.city}})),
        c.want)
        << c.scope << "/" << c.segment;
  EXPECT_EQ(count("SELECT count(*) FROM prospect_campaigns"), before);
  auto list = OJson::parse(ok("prospect_campaigns", R"({"scope":"personal"})"));
  // The spelling of the first call is kept; the lower-case repeat did not rewrite it.
  EXPECT_EQ(list[0]["segment"], "Academias");
  EXPECT_EQ(list[0]["city"], "Americana, SP");
  // The result is the number of campaigns changed, so an unknown id gives 0 and is not an error.
  EXPECT_EQ(prospect_campaign_touch(conn(), a).value(), 1);
  EXPECT_EQ(prospect_campaign_touch(conn(), 999).value(), 0);
  EXPECT_EQ(text("SELECT length(searched_at) FROM prospect_campaigns WHERE id = " + std::to_string(a)), "24");
}

TEST_F(Import, CampaignCountsAndOrder) {
  // Created in an order that differs from the listing. The list goes by segment ignoring case and
  // then by city: the two Academias first, Campinas before Limeira, then Bares.
  const int64_t bares = campaign("Bares", "Americana");
  const int64_t limeira = campaign("Academias", "Limeira");
  const int64_t campinas = campaign("academias", "Campinas");
  Company co{};
  co.scope = "personal";
  co.name = "Academia Fit";
  const int64_t company = crm_company_upsert(conn(), co).value();
  co.name = "Outra";
  const int64_t other = crm_company_upsert(conn(), co).value();
  // A lambda without a result, which ASSERT_TRUE requires. A failed assertion leaves only the
  // lambda, and the test goes on.
  auto opp = [&](int64_t company_id, const char* stage) {
    Opportunity o{};
    o.company_id = company_id;
    o.title = "Site";
    o.stage = stage;
    ASSERT_TRUE(crm_opp_upsert(conn(), o, "2025-01-02").ok());
  };
  // Three opportunities of the CRM lead's company and one of another company. At the stage
  // qualificado they do not count as replied; proposta does.
  opp(company, "proposta");
  opp(company, "contato");
  opp(company, "qualificado");
  opp(other, "qualificado");
  // Closed opportunities count too; the upsert refuses to create them closed, so they move after.
  exec("UPDATE opportunities SET stage = 'perdido' WHERE stage = 'contato'");
  const std::string c = std::to_string(limeira);
  // These two and the next two leads go into the same campaign with scores 40, 45, 44 and 44. That
  // adds up to 173 for the average, and one lead counts as good.
  exec(
      "INSERT INTO leads (scope, campaign_id, name, source, match_key, score) VALUES "
      "('personal', " +
      c + ", 'A', 'csv', 'a', 40), ('personal', " + c + ", 'B', 'csv', 'b', 45)");
  // One lead in the CRM and one dropped, each linked to a company. Both still count among the four
  // leads and in the average, but only the first counts as inCrm.
  exec(
      "INSERT INTO leads (scope, campaign_id, name, source, match_key, score, status, company_id) VALUES "
      "('personal', " +
      c + ", 'C', 'csv', 'c', 44, 'crm', " + std::to_string(company) +
      "), "
      "('personal', " +
      c + ", 'D', 'csv', 'd', 44, 'dropped', " + std::to_string(other) + ")");
  const std::string listed = ok("prospect_campaigns", R"({"scope":"personal"})");
  auto list = OJson::parse(listed);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], campinas);
  EXPECT_EQ(list[1]["id"], limeira);
  EXPECT_EQ(list[2]["id"], bares);
  // Compares the text itself and so fixes the order of the fields too. A campaign without leads
  // has no average, which is null and not 0.
  EXPECT_EQ(json_write(list[0]), R"({"id":)" + std::to_string(campinas) +
                                     R"(,"scope":"personal","segment":"academias","city":"Campinas","searchedAt":null,)"
                                     R"("leads":0,"good":0,"inCrm":0,"replied":0,"avg":null})");
  EXPECT_EQ(list[1]["leads"], 4);
  EXPECT_EQ(list[1]["good"], 1);
  EXPECT_EQ(list[1]["inCrm"], 1);
  EXPECT_EQ(list[1]["replied"], 2);  // proposta and perdido of the CRM lead's company
  EXPECT_EQ(list[1]["avg"], 43);     // 173 / 4 = 43.25
  EXPECT_EQ(err("prospect_campaigns", R"({"scope":"nada"})"), "escopo inválido");

  // Deleting a campaign keeps its leads: they stay in the scope with no campaign.
  EXPECT_EQ(ok("prospect_campaign_delete", R"({"id":)" + c + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM leads WHERE campaign_id IS NULL"), 4);
  EXPECT_EQ(OJson::parse(ok("prospect_campaigns", R"({"scope":"personal"})")).size(), 2u);
  // Deleting a campaign that does not exist succeeds quietly, so repeating a delete does no harm.
  EXPECT_EQ(ok("prospect_campaign_delete", R"({"id":999})"), "null");
  EXPECT_EQ(audit(), "");
}

// The scores 40 and 45 average 42.5, which must become 43. Rounding halves to the even number
// would give 42.
TEST_F(Import, AverageRoundsHalvesAwayFromZero) {
  const int64_t c = campaign("Bares", "Limeira");
  exec(
      "INSERT INTO leads (scope, campaign_id, name, source, match_key, score) VALUES "
      "('personal', " +
      std::to_string(c) + ", 'A', 'csv', 'a', 40), ('personal', " + std::to_string(c) + ", 'B', 'csv', 'b', 45)");
  EXPECT_EQ(OJson::parse(ok("prospect_campaigns", R"({"scope":"personal"})"))[0]["avg"], 43);  // 42.5
}

// --- import ---

TEST_F(Import, RefusalsComeInOrderAndWriteNothing) {
  // One row more than the limit; the next test covers the limit itself.
  Json too_many = Json::array();
  for (int i = 0; i < 5001; ++i) too_many.push_back(Json{{"name", "L" + std::to_string(i)}});
  // The first case breaks both scope and source, so its message shows which is checked first.
  // Source names are case-sensitive: "CSV" is not "csv".
  struct Case {
    const char* name;
    std::string scope;
    std::string source;
    Json rows;
    const char* want;
  } cases[] = {
      {"scope before source", "org:", "CSV", Json::array(), "escopo inválido"},
      {"source in capitals", "personal", "CSV", Json::array(), "fonte desconhecida"},
      {"5,001 rows", "personal", "csv", too_many, "no máximo 5.000 linhas por vez"},
  };
  for (const auto& c : cases) {
    Answer a = import(c.rows, c.source, nullptr, c.scope);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  // A row the argument reader refuses rejects the whole call.
  for (const Json& rows : {Json::parse(R"([{"name":"A"},{"name":null}])"),
                           Json::parse(R"([["A","","","","","","","","","",null,null,null,"x","extra"]])"),
                           Json::parse(R"([{"name":"A","reviews":1.5}])"), Json::parse(R"([7])")}) {
    // The bad rows are a null name after a good row, an array with values past the last field, a
    // fractional count of reviews, and a bare number.
    Answer a = import(rows);
    EXPECT_FALSE(a.ok) << rows;
    // Only the start of the message is compared: it names the argument at fault, and the rest
    // differs from row to row.
    EXPECT_EQ(a.text.rfind("`rows", 0), 0u) << a.text;
  }
  // A campaign of no campaign fails on the foreign key as soon as a row is inserted.
  Answer fk = import(Json::parse(R"([{"name":"A"},{"name":"B"}])"), "csv", 999);
  EXPECT_FALSE(fk.ok);
  // The database's own message reaches the caller unchanged, and the count below shows that no
  // lead stayed.
  EXPECT_EQ(fk.text, "FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM leads"), 0);
  EXPECT_EQ(audit(), "");
  // ...but not when no row is inserted.
  EXPECT_EQ(ok("prospect_import", R"({"scope":"personal","campaignId":999,"source":"csv","rows":[{"name":" "}]})"),
            R"({"inserted":0,"already":0,"similar":0,"skipped":1})");
}

// Exactly the limit, which is still allowed. Each row is an array with just a name, so the fields
// after it may be left out, and the different numbers give each lead its own key.
TEST_F(Import, FiveThousandRowsAreAccepted) {
  Json rows = Json::array();
  for (int i = 0; i < 5000; ++i) rows.push_back(Json::array({"Lead " + std::to_string(i)}));
  EXPECT_EQ(counts(rows), R"({"inserted":5000,"already":0,"similar":0,"skipped":0})");
}

// An import of nothing is still a successful import and leaves its audit row. The audit holds the
// inserted and already counts but not similar and skipped.
TEST_F(Import, EmptyRowsStillAudit) {
  EXPECT_EQ(counts(Json::array(), "manual"), R"({"inserted":0,"already":0,"similar":0,"skipped":0})");
  EXPECT_EQ(audit(), "prospect.import {\"already\":0,\"inserted\":0,\"scope\":\"personal\",\"source\":\"manual\"}\n");
}

TEST_F(Import, DuplicatesAndLookAlikes) {
  // The second row has the first one's number with the country code, so it is "already" despite
  // its other name. The blank name is skipped although a phone is given. The last row is
  // positional, with the city third and the phone sixth.
  EXPECT_EQ(counts(Json::parse(R"([{"name":"Bar do Zé","phone":"(19) 99876-5432"},
                                   {"name":"Outro nome","phone":"+55 19 99876-5432"},
                                   {"name":"   ","phone":"1"},
                                   ["Academia Fit", "", "Americana", "", "", "(19) 3456-7890"]])")),
            R"({"inserted":2,"already":1,"similar":0,"skipped":1})");
  const int64_t fit = id_of("Academia Fit");
  EXPECT_EQ(col(fit, "match_key"), "t:1934567890");
  // A look-alike is inserted with a mark and not turned away, so the first, second and fourth rows
  // count in both inserted and similar. The third is new because its city differs. The last has a
  // known phone and is not inserted.
  EXPECT_EQ(counts(Json::parse(R"([{"name":"ACADEMIA FIT LTDA","city":"americana","phone":"(19) 3456-0000"},
                                   {"name":"Academia  Fit","city":"","phone":"(19) 3456-1111"},
                                   {"name":"Academia Fit","city":"Campinas","phone":"(19) 3456-2222"},
                                   {"name":"Academia Fit ME","city":"Campinas","phone":"(19) 3456-3333"},
                                   {"name":"Bar do Ze","phone":"19998765432"}])"),
                   "gmaps"),
            R"({"inserted":4,"already":1,"similar":3,"skipped":0})");
  // The phones differ, so the keys do too. The match comes from the name without its Ltda and the
  // city compared without case.
  EXPECT_EQ(col(id_of("ACADEMIA FIT LTDA"), "dup_of"), std::to_string(fit));
  EXPECT_EQ(col(id_of("Academia  Fit"), "dup_of"), std::to_string(fit));  // no city: any city
  // Two leads now bear this exact name, so the one in Campinas is looked up by city as well. The
  // -1 matches no lead and makes the next checks fail if id_of no longer finds the first.
  const int64_t campinas = id_of("Academia Fit") == fit ? count(
                                                              "SELECT id FROM leads WHERE city = 'Campinas' "
                                                              "AND name = 'Academia Fit'")
                                                        : -1;
  EXPECT_EQ(col(campinas, "coalesce(dup_of, 'NULL')"), "NULL");                  // another city, no look-alike yet
  EXPECT_EQ(col(id_of("Academia Fit ME"), "dup_of"), std::to_string(campinas));  // a row of the same import
  EXPECT_EQ(col(id_of("Academia Fit ME"), "source"), "gmaps");

  // A lead with an empty city is no look-alike of a row in Campinas.
  counts(Json::parse(R"([{"name":"Padaria Sol"}])"));
  // Not the reverse of the earlier case: a row without a city matches leads of any city, but a row
  // with a city does not match a stored lead that has none.
  EXPECT_EQ(counts(Json::parse(R"([{"name":"Padaria Sol Ltda","city":"Campinas"}])")),
            R"({"inserted":1,"already":0,"similar":0,"skipped":0})");
  // Without phones, the same folded name and city is the same key: already, not similar.
  EXPECT_EQ(counts(Json::parse(R"([{"name":"PADARIA  SOL!","phone":"1234"}])")),
            R"({"inserted":0,"already":1,"similar":0,"skipped":0})");
  // A look-alike of a lead of another city, without a phone, is a new lead with its mark.
  EXPECT_EQ(counts(Json::parse(R"([{"name":"PADARIA SOL","city":" campinas"}])")),
            R"({"inserted":1,"already":0,"similar":1,"skipped":0})");
}

TEST_F(Import, AnExistingLeadIsLeftAsItIs) {
  // Two campaigns, so that a repeated import which moved the lead to the second one would be
  // noticed.
  const int64_t first = campaign("Bares", "Americana");
  const int64_t second = campaign("Bares", "Limeira");
  ASSERT_TRUE(import(Json::parse(R"([{"name":"Bar","phone":"19 3456-7890"}])"), "csv", first).ok);
  const int64_t bar = id_of("Bar");
  // The user's decision and a score of 3 stand for work done since the first import, which a new
  // import must not undo.
  exec("UPDATE leads SET status = 'dropped', score = 3 WHERE id = " + std::to_string(bar));
  // The same digits in another format give the same key. Name, site, source and campaign are all
  // different, and none of them may reach the stored lead.
  Answer a = import(Json::parse(R"([{"name":"Bar Novo","phone":"1934567890","site":"bar.com"}])"), "apify", second);
  EXPECT_EQ(a.text, R"({"inserted":0,"already":1,"similar":0,"skipped":0})");
  EXPECT_EQ(col(bar, "name || campaign_id || status || score || source"),
            "Bar" + std::to_string(first) + "dropped3csv");
}

TEST_F(Import, StoredTextsAndNumbers) {
  const std::string long_name = std::string(200, 'n');
  // Each field goes past a limit or needs cleaning: long texts, outer spaces, a rating above 5 and
  // negative reviews. The key "other" is no field of a lead and is ignored.
  Json row = {{"name", "  " + long_name + " "},
              {"category", std::string(90, 'c')},
              {"city", " Americana "},
              {"phone", " 876 "},
              {"site", " bar.com "},
              {"rating", 5.5},
              {"reviews", -3},
              {"employees", 0},
              {"sourceRef", std::string(500, 'r')},
              {"other", 1}};
  EXPECT_EQ(counts(Json::array({row, Json{{"name", "R4"}, {"rating", 4}, {"phone", "11"}},
                                Json{{"name", "Rneg"}, {"rating", -1}, {"phone", "12"}}})),
            R"({"inserted":3,"already":0,"similar":0,"skipped":0})");
  // The 200 letters are stored as 160, and that length identifies the lead, since the other two
  // names are short.
  const int64_t id = count("SELECT id FROM leads WHERE length(name) = 160");
  EXPECT_EQ(col(id, "length(category) || '|' || city || '|' || phone || '|' || site || '|' || length(source_ref)"),
            "80|Americana|876|bar.com|400");
  // Numbers out of range become unknown instead of being moved to the nearest limit. Zero
  // employees is a valid number and stays.
  EXPECT_EQ(col(id, "coalesce(rating, 'NULL') || coalesce(reviews, 'NULL') || employees"), "NULLNULL0");
  EXPECT_EQ(col(id, "match_key"), "n:" + long_name + "|americana");  // from the whole name
  // The score comes from what is stored: the rating of 5.5 and the reviews of -3 were thrown
  // away, so neither is known, and only the site counts.
  EXPECT_NE(col(id, "criteria")
                .find(R"("id":"rating","label":"Avaliação 4,5 ou mais","points":0,"max":25,)"
                      R"("state":"unknown")"),
            std::string::npos)
      << col(id, "criteria");
  EXPECT_NE(col(id, "criteria")
                .find(R"("id":"reviews","label":"Mais de 50 avaliações","points":0,"max":15,)"
                      R"("state":"unknown")"),
            std::string::npos)
      << col(id, "criteria");
  // The default profile gives 20 points for a site of one's own, the only criterion this lead
  // meets.
  EXPECT_EQ(col(id, "score"), "20");
  // Saving the profile again scores the stored lead the same.
  const Json profile = json_parse(ok("prospect_profile", R"({"scope":"personal"})")).value();
  // Saving a profile rescores the stored leads of its scope. The same 20 afterwards shows that the
  // import and the rescoring judge the same values.
  ASSERT_TRUE(send_json("prospect_profile_save", Json{{"profile", profile}}).ok);
  EXPECT_EQ(col(id, "score"), "20");
  // The row sent the integer 4, and the column stores it as a real number.
  EXPECT_EQ(col(id_of("R4"), "typeof(rating) || rating"), "real4.0");
  EXPECT_EQ(col(id_of("Rneg"), "coalesce(rating, 'NULL')"), "NULL");
  // What a fresh lead starts with: status new, no decision, no WhatsApp number, no company, and
  // the standing legal basis.
  EXPECT_EQ(col(id, "status || coalesce(decided_at, '-') || whatsapp || coalesce(company_id, '-') || legal_basis"),
            "new--legítimo interesse (dado público de empresa, para oferta B2B)");
}

TEST_F(Import, ScoresAgainstTheScopesProfile) {
  // The single signal has a weight of 10, and weights are scaled to a total of 100, so meeting it
  // gives 100 points out of 100.
  ASSERT_TRUE(send("prospect_profile_save",
                   R"({"profile":{"scope":"org:acme","signals":[{"id":"email","on":true,"weight":10}]}})")
                  .ok);
  // Under the default profile an e-mail alone would not reach this score, so the import must have
  // read the profile of org:acme.
  ASSERT_TRUE(import(Json::parse(R"([{"name":"Com e-mail","email":"a@b.com"}])"), "manual", nullptr, "org:acme").ok);
  EXPECT_EQ(text("SELECT score || criteria FROM leads"),
            R"(100[{"id":"email","label":"Tem e-mail","points":100,"max":100,"state":"yes"}])");
  // The position found equals the length of the first audit line, so the import's entry comes
  // directly after the one for the saved profile. That one rescored 0 leads because none existed
  // yet.
  EXPECT_EQ(audit().find("prospect.import {\"already\":0,\"inserted\":1,\"scope\":\"org:acme\",\"source\":\"manual\"}"),
            std::string("prospect.profile.save {\"rescored\":0,\"scope\":\"org:acme\"}\n").size());
}

TEST_F(Import, InsideACallersTransactionItIsASavepoint) {
  // SQLite refuses a BEGIN inside an open transaction, so the import has to work with the one that
  // the caller already holds.
  ASSERT_TRUE(sql_exec(conn(), "BEGIN IMMEDIATE").ok());
  // Campaign 999 does not exist, so the insert fails on the foreign key and the import undoes its
  // own part only.
  auto r = leads_import(conn(), "personal", 999, "csv", {LeadIn{"A", "", "", "", "", "", "", "", "", {}, {}, {}, ""}});
  EXPECT_FALSE(r.ok());
  ASSERT_FALSE(sqlite3_get_autocommit(conn()));  // the caller's transaction is still open
  // The failed import must leave the connection usable, so that the caller can go on within the
  // same transaction.
  auto ok_r = leads_import(conn(), "personal", std::nullopt, "csv",
                           {LeadIn{"B", "", "", "", "", "", "", "", "", {}, {}, {}, ""}});
  EXPECT_TRUE(ok_r.ok());
  ASSERT_TRUE(sql_exec(conn(), "ROLLBACK").ok());
  // The second import succeeded, yet its lead disappears with the caller's rollback: the import
  // commits nothing by itself here.
  EXPECT_EQ(count("SELECT count(*) FROM leads"), 0);
}

// --- edit and merge ---

TEST_F(Import, EditRewritesOnlyTheEditableColumns) {
  ASSERT_TRUE(
      import(Json::parse(R"([{"name":"Bar","phone":"19 3456-7890","sourceRef":"ref","city":"Americana"}])")).ok);
  const int64_t bar = id_of("Bar");
  // An INSERT with RETURNING yields a row, so the helper that reads one integer hands back the id
  // of the new lead.
  const int64_t other = count(
      "INSERT INTO leads (scope, name, source, match_key) VALUES ('personal', 'X', 'csv', 'x') "
      "RETURNING id");
  exec("UPDATE leads SET whatsapp = '5519', status = 'skipped', dup_of = " + std::to_string(other) +
       " WHERE id = " + std::to_string(bar));
  const std::string kept =
      "scope || campaign_id IS NULL || source || source_ref || status || dup_of || whatsapp || "
      "created_at || legal_basis";
  const std::string before = col(bar, kept);
  EXPECT_EQ(err("prospect_lead_update", R"({"id":)" + std::to_string(bar) + R"(,"lead":{"name":"  "}})"),
            "dê um nome ao lead");
  EXPECT_EQ(err("prospect_lead_update", R"({"id":999,"lead":{"name":"Y"}})"), "lead não encontrado");
  // Both things are wrong here and the answer is "lead não encontrado", so the lead is looked up
  // before its name is checked.
  EXPECT_EQ(err("prospect_lead_update", R"({"id":999,"lead":{"name":"  "}})"), "lead não encontrado");
  // The refused edits changed nothing in the lead.
  EXPECT_EQ(col(bar, "name || phone"), "Bar19 3456-7890");

  // The lead is sent in the positional form that the import also takes. The long name, the rating
  // of 7 and the reviews of -3 meet the same limits as on import.
  EXPECT_EQ(ok("prospect_lead_update",
               json_write(Json{{"id", bar},
                               {"lead", Json::array({" " + std::string(200, 'b') + " ", "Bar", " Limeira ", "", "",
                                                     "876-5432", "", "bar.com", "", 7, -3, 12, "novo-ref"})}})),
            "null");
  EXPECT_EQ(col(bar, kept), before);
  EXPECT_EQ(col(bar, "length(name) || '|' || category || '|' || city || '|' || phone || '|' || site"),
            "160|Bar|Limeira|876-5432|bar.com");
  EXPECT_EQ(col(bar, "coalesce(rating, 'NULL') || coalesce(reviews, 'NULL') || employees"), "NULLNULL12");
  // The old key came from the phone. 876-5432 has only seven digits, so the new key falls back to
  // the name and city, and it uses all 200 letters although 160 are stored.
  EXPECT_EQ(col(bar, "match_key"), "n:" + std::string(200, 'b') + "|limeira");
  EXPECT_EQ(col(bar, "score"), "20");  // the site; the rating of 7 is not stored, so not known
  EXPECT_NE(col(bar, "criteria")
                .find(R"("id":"rating","label":"Avaliação 4,5 ou mais","points":0,"max":25,)"
                      R"("state":"unknown")"),
            std::string::npos)
      << col(bar, "criteria");
  // The import's line is the only one: neither the refused edits nor the successful one is
  // audited.
  EXPECT_EQ(audit(), "prospect.import {\"already\":0,\"inserted\":1,\"scope\":\"personal\",\"source\":\"csv\"}\n");
}

TEST_F(Import, Merge) {
  // The first lead is the one to keep. Its blank phone can be filled by a merge, while its
  // district "0" and rating 0 look empty but are values and have to survive.
  ASSERT_TRUE(import(Json::parse(R"([
      {"name":"Academia Fit","city":"Americana","phone":"  ","district":"0","rating":0},
      {"name":"ACADEMIA FIT LTDA","city":"Americana","phone":"(19) 3456-0000","district":"Centro",
       "site":"fit.com","rating":4.9,"reviews":80,"email":"a@fit.com"},
      {"name":"Fit de novo","city":"Americana"},
      {"name":"Outro","phone":"1"}])"))
                  .ok);
  const int64_t keep = id_of("Academia Fit"), drop = id_of("ACADEMIA FIT LTDA"), third = id_of("Fit de novo");
  const int64_t crm = id_of("Outro");
  // The marks are set by hand so that the third lead points at the one about to go, and the kept
  // lead points at the third.
  exec("UPDATE leads SET dup_of = " + std::to_string(drop) + " WHERE id = " + std::to_string(third));
  exec("UPDATE leads SET dup_of = " + std::to_string(third) +
       ", status = 'skipped' WHERE id = " + std::to_string(keep));
  exec("UPDATE leads SET whatsapp = '5519999' WHERE id = " + std::to_string(drop));
  exec("UPDATE leads SET status = 'crm' WHERE id = " + std::to_string(crm));
  const int64_t elsewhere =
      count("INSERT INTO leads (scope, name, source, match_key) VALUES ('org:acme', 'Y', 'csv', 'y') RETURNING id");
  auto merge = [&](int64_t k, int64_t d) { return send_json("prospect_merge", Json{{"keep", k}, {"drop", d}}); };
  // The last pair fails because of its direction: the lead that goes may not be in the CRM.
  // Further down, a CRM lead is the one kept, and that is allowed.
  struct Case {
    int64_t keep, drop;
    const char* want;
  } refusals[] = {
      {keep, keep, "escolha dois leads diferentes"},
      {keep, 999, "lead não encontrado"},
      {999, keep, "lead não encontrado"},
      {keep, elsewhere, "os dois leads precisam ser do mesmo escopo"},
      {keep, crm, "o lead que sai já está no CRM; junte ao contrário"},
  };
  for (const auto& c : refusals) EXPECT_EQ(merge(c.keep, c.drop).text, c.want) << c.keep << "/" << c.drop;
  // Four imported leads and the one placed in org:acme, all still there after the refusals.
  EXPECT_EQ(count("SELECT count(*) FROM leads"), 5);

  Answer done = merge(keep, drop);
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(count("SELECT count(*) FROM leads WHERE id = " + std::to_string(drop)), 0);
  // Blank fields are filled from the lead that goes, and what the kept lead has stays, including
  // its status. Its own look-alike mark is cleared although the third lead still exists.
  EXPECT_EQ(col(keep,
                "name || '|' || phone || '|' || district || '|' || site || '|' || email || '|' || rating || '|' "
                "|| reviews || '|' || whatsapp || '|' || status || '|' || coalesce(dup_of, 'NULL')"),
            "Academia Fit|(19) 3456-0000|0|fit.com|a@fit.com|0.0|80|5519999|skipped|NULL");
  // The key is computed again from the phone just taken over, so a later import of that number
  // finds this lead.
  EXPECT_EQ(col(keep, "match_key"), "t:1934560000");
  // This lead was marked as a look-alike of the removed one, so its mark goes too instead of
  // pointing at nothing.
  EXPECT_EQ(col(third, "coalesce(dup_of, 'NULL')"), "NULL");
  // site 20 and reviews 15 met; rating 0 is kept and below 4.5.
  EXPECT_EQ(col(keep, "score"), "35");

  // Keeping a CRM lead and dropping another works; a kept whatsapp stays.
  exec("UPDATE leads SET whatsapp = '111' WHERE id = " + std::to_string(crm));
  exec("UPDATE leads SET whatsapp = '222' WHERE id = " + std::to_string(third));
  EXPECT_EQ(merge(crm, third).text, "null");
  // The kept lead had no city and takes Americana from the other one, while its own WhatsApp
  // number and its CRM status stay.
  EXPECT_EQ(col(crm, "whatsapp || status || city"), "111crmAmericana");
  // Merges leave no audit row, so after two of them the log still holds just the import.
  EXPECT_EQ(audit(), "prospect.import {\"already\":0,\"inserted\":4,\"scope\":\"personal\",\"source\":\"csv\"}\n");
}

}  // namespace
