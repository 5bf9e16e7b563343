// Prospecting, part one: lead records and the list, triage, the profile with its signals, the
// score, the profile save and the text and address helpers, on a real encrypted database through
// the command dispatcher. Leads are placed with SQL; the import comes with the campaigns.
#include "business/prospect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/text.h"
#include "fixtures/live.h"

namespace {

// Fixture for the tests that need a database. Leads go straight into the table through conn(),
// while reads and changes under test go through ok() and err(), so the JSON the page would receive
// is what gets compared.
struct Prospect : LiveApp {
  // A lead placed with SQL, `set` (an SQL assignment list) applied after the insert; its id.
  int64_t lead(const std::string& name, const std::string& set = "", const std::string& scope = "personal") {
    // The name is bound as ?2 for both name and match_key, so leads created with equal names also
    // share a match key. Columns not named here keep the table's defaults, which is how a plain
    // lead comes out with status 'new'.
    Stmt s(conn(), "INSERT INTO leads (scope, name, source, match_key) VALUES (?1, ?2, 'csv', ?2)");
    EXPECT_TRUE(s.bind(1, scope).bind(2, name).run().ok());
    // The rowid belongs to the connection and changes with its next insert, so it is read at once.
    // The UPDATE below does not alter it.
    const int64_t id = sqlite3_last_insert_rowid(conn());
    // The assignment list is spliced into the SQL as it stands, so callers must put their own
    // quotes around text values.
    if (!set.empty()) exec("UPDATE leads SET " + set + " WHERE id = " + std::to_string(id));
    return id;
  }
  // The expression may combine columns, as in "score || criteria". A NULL operand makes such a
  // join NULL as a whole, so tests wrap nullable columns in coalesce to get a visible marker.
  std::string col(int64_t id, const std::string& expr) {
    return text("SELECT " + expr + " FROM leads WHERE id = " + std::to_string(id));
  }
  // An empty status list means no filter on status. If the answer does not parse, the failure is
  // recorded and an empty array comes back, so the caller's size checks fail instead of an error
  // being dereferenced.
  Json leads(const std::string& args = R"({"scope":"personal","status":[]})") {
    auto parsed = json_parse(ok("prospect_leads", args));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Json::array();
  }
  // The whole stored profile row of a scope, or "<nenhuma linha>".
  std::string profile_row(const std::string& scope = "personal") {
    // Joining the columns lets one string comparison show that a refused save touched nothing.
    // updated_at is part of the text, so a rewrite of the same values at a later moment would also
    // show.
    return text(
        "SELECT offer || '|' || segments || '|' || cities || '|' || signals || '|' || sources || '|' || approach || "
        "'|' || step || '|' || updated_at FROM prospect_profiles WHERE scope = " +
        sql_quote(scope));
  }
  // Returns the Answer without expecting success, so a test can look at both the ok flag and the
  // text of a refusal.
  Answer save(const Json& profile) { return send_json("prospect_profile_save", Json{{"profile", profile}}); }
};

// The value is a text even for numeric thresholds, because it is stored as typed. It stays empty
// for signals that have no threshold.
Json signal(const char* id, bool on, int64_t weight, const char* value = "") {
  return Json{{"id", id}, {"on", on}, {"weight", weight}, {"value", value}};
}

// The seven default signals as the page sends them back.
Json default_signals() {
  // The five signals that are on weigh 20 + 25 + 15 + 20 + 20 = 100, so each one's maximum equals
  // its weight. Positions matter too: the refusal test reaches employees as element 6.
  return Json::array({signal("site", true, 20), signal("rating", true, 25, "4.5"), signal("reviews", true, 15, "50"),
                      signal("instagram", true, 20), signal("district", true, 20), signal("email", false, 10),
                      signal("employees", false, 10, "10")});
}

// Ids are joined in list order, so comparing the result checks membership and ordering at once.
std::string ids_of(const Json& list) {
  std::string out;
  for (const auto& l : list) out += (out.empty() ? "" : ",") + std::to_string(l["id"].get<int64_t>());
  return out;
}

// A lead input with one datum.
LeadIn rated(double r) {
  // The other fields stay unset, so a single-signal case depends on this datum alone.
  LeadIn l;
  l.rating = r;
  return l;
}
LeadIn reviewed(int64_t n) {
  LeadIn l;
  l.reviews = n;
  return l;
}
LeadIn staffed(int64_t n) {
  LeadIn l;
  l.employees = n;
  return l;
}
LeadIn in_district(const char* d) {
  LeadIn l;
  l.district = d;
  return l;
}
LeadIn with_site(const char* site) {
  LeadIn l;
  l.site = site;
  return l;
}

// --- text and address helpers ---

TEST(ProspectText, Fold) {
  // Folding lowers case, maps the Portuguese accented letters to plain ones and turns each run of
  // other characters into one space, with none at the ends. In the first case the hyphen becomes a
  // space, the double space shrinks to one and the final period vanishes. Letters such as ñ and
  // signs such as ª or ² are kept.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  Padaria São-João  LTDA. ", "padaria sao joao ltda"},
      {"ÓTICA & Cia", "otica cia"},
      {"Peña", "peña"},
      {"Açaí 2000!", "acai 2000"},
      {"R$ 10,50", "r 10 50"},
      {"---", ""},
      {"", ""},
      {"Pe\xCC\x81rola", "pe rola"},  // decomposed: the combining accent separates
      {"Cafe\xCC\x81", "cafe"},
      {"ÅSA Æble Øre ß", "åsa æble øre ß"},  // letters outside the table stay
      {"x ÷ y", "x y"},
      {"ª º ² µ", "ª º ² µ"},
      {"\xC4\xB0stanbul", "i stanbul"},  // capital I with dot: i and a combining dot above
      {"tab\there\u00a0nbsp\nline", "tab here nbsp line"},
      {"ÀÉÎÕÜ Ç", "aeiou c"},
  };
  // The input is added to the failure message because EXPECT_EQ carries on through the table, and
  // a bare mismatch would not tell which case broke.
  for (const auto& c : cases) EXPECT_EQ(text_fold(c.in), c.want) << c.in;
}

TEST(ProspectText, BytesContain) {
  // The bracket is byte 41, the very last one, so a search that stops short of the end or skips a
  // remainder would miss it.
  const std::string long_text = std::string(40, 'a') + "[";
  EXPECT_TRUE(bytes_contain('[', long_text));
  EXPECT_FALSE(bytes_contain('.', long_text));
  EXPECT_TRUE(bytes_contain('.', "a.b"));
  EXPECT_FALSE(bytes_contain('.', ""));
}

TEST(ProspectText, RunReaders) {
  // These readers return the longest accepted run at the start of the text. A handle takes
  // letters, digits, dots and underscores, so the question mark ends this one.
  EXPECT_EQ(text_take_handle("padaria.doce_?x"), "padaria.doce_");
  // The run must start at the first character. An accented letter is not accepted, so the result
  // is empty and the x after it is not reached.
  EXPECT_EQ(text_take_handle("çx"), "");
  EXPECT_EQ(text_take_domain("loja-sp.com.br>contato"), "loja-sp.com.br");
  // An underscore ends a domain, although it is accepted in a handle. The hyphen in the line above
  // is the reverse: part of a domain.
  EXPECT_EQ(text_take_domain("loja_sp"), "loja");
  EXPECT_EQ(text_take_phone_digits("+5519998765432&text=oi"), "5519998765432");
  // A percent-encoded plus is not decoded here, so the percent sign ends the run before any digit
  // is taken.
  EXPECT_EQ(text_take_phone_digits("%2B55"), "");
  // A plus is skipped wherever it stands in the run, while the space ends it: 55, then 19, and the
  // last 9 is left out.
  EXPECT_EQ(text_take_phone_digits("55+19 9"), "5519");
  // The characters come in last to first, as a backward scan collects them. The result is in
  // reading order and encoded as UTF-8, so ã and ç take two bytes each.
  EXPECT_EQ(text_from_reversed_chars({U'o', U'ã', U'ç', U'a'}), "ação");
  EXPECT_EQ(text_from_reversed_chars({}), "");
}

TEST(ProspectText, SiteUrlNormalize) {
  struct Case {
    const char* in;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"www.padaria.com.br", "https://www.padaria.com.br"},
      {"  https://Padaria.com.br/contato?x=1 ", "https://Padaria.com.br/contato?x=1"},
      {"http://loja.com.br:8080/a/b", "http://loja.com.br:8080/a/b"},
      {"padaria", nullptr},
      {"padaria .com.br", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"localhost", nullptr},
      {"http://localhost:3000/x", nullptr},
      {"http://LOCALHOST./", "http://LOCALHOST./"},  // a dot after the name is another host text
      {"https://192.168.0.10/", nullptr},
      {"10.0.0.5", nullptr},
      {"127.0.0.1:80", nullptr},
      {"0.0.0.0", nullptr},
      {"169.254.1.1", nullptr},
      {"172.20.1.1", nullptr},
      {"172.16.0.1", nullptr},
      {"172.31.0.1", nullptr},
      {"172.15.0.1", "https://172.15.0.1"},
      {"172.32.0.1", "https://172.32.0.1"},
      {"172.abc.com.br", "https://172.abc.com.br"},
      {"172.300.0.1", "https://172.300.0.1"},
      {"https://impressora.local/status", nullptr},
      {"https://IMPRESSORA.LOCAL", nullptr},
      {"http://[::1]/", nullptr},
      {"http://[2804::1].x/", nullptr},
      {"ftp://arquivos.com.br", nullptr},
      {"HTTPS://LOJA.COM.BR", nullptr},
      {"https://loja.com.br#contato", "https://loja.com.br#contato"},
      {"https://loja.com.br?q=a://b", "https://loja.com.br?q=a://b"},
  };
  for (const auto& c : cases) {
    auto got = site_url_normalize(c.in);
    if (c.want) {
      // This has to be an ASSERT, since dereferencing an empty optional on the next line would be
      // undefined.
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.want) << c.in;
    } else {
      // value_or puts the wrongly accepted address into the message without touching an empty
      // optional.
      EXPECT_FALSE(got.has_value()) << c.in << " → " << got.value_or("");
    }
  }
}

TEST(ProspectText, ScopeIsValid) {
  // A scope is exactly "personal", or "org:" followed by at least one ASCII letter, digit or
  // hyphen. Nothing is trimmed and the fixed parts are case-sensitive, so "personal " with its
  // trailing space is another, invalid text.
  struct Case {
    const char* scope;
    bool valid;
  } cases[] = {
      {"personal", true},  {"org:acme-2", true}, {"org:ACME", true},   {"org:", false},
      {"org:a_b", false},  {"org:açaí", false},  {"personal ", false}, {"Personal", false},
      {"ORG:acme", false}, {"org:a b", false},   {"", false},          {"org:x.y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope_is_valid(c.scope), c.valid) << c.scope;
}

TEST(ProspectText, SourceLabels) {
  // Source ids are matched exactly. Whatever is not recognised, including the empty text and
  // "GMAPS" in capitals, falls back to the manual label instead of failing.
  EXPECT_EQ(lead_source_label("gmaps"), "Google Maps");
  EXPECT_EQ(lead_source_label("csv"), "planilha");
  EXPECT_EQ(lead_source_label("apify"), "Apify");
  EXPECT_EQ(lead_source_label("GMAPS"), "cadastro manual");
  EXPECT_EQ(lead_source_label("manual"), "cadastro manual");
  EXPECT_EQ(lead_source_label(""), "cadastro manual");
  // The list form maps element by element and keeps order and length: the unknown "x" becomes the
  // manual label rather than being dropped.
  EXPECT_EQ(lead_source_label(std::vector<std::string>{"apify", "x", "csv"}),
            (std::vector<std::string>{"Apify", "cadastro manual", "planilha"}));
}

// --- numbers and scoring ---

TEST(ProspectScore, SignalNumber) {
  // No readable case yields -7, so that result can only mean the fallback was taken. A comma
  // counts as the decimal point, which leaves "1,000.5" with two points and makes it unreadable.
  // Hexadecimal, trailing text and half an exponent are unreadable too, but a number too large
  // becomes infinity, not the fallback.
  struct Case {
    const char* in;
    double want;  // the fallback is -7
  } cases[] = {
      {"4.5", 4.5},          {"4,8", 4.8},    {" 50 ", 50},      {"+3", 3},
      {"-2.5e1", -25},       {"1E2", 100},    {"5.", 5},         {".5", 0.5},
      {"0x4", -7},           {"abc", -7},     {"", -7},          {" ", -7},
      {"4.5abc", -7},        {"1e", -7},      {"e5", -7},        {".", -7},
      {"--1", -7},           {"1,000.5", -7}, {"4 5", -7},       {"1e400", INFINITY},
      {"-1e400", -INFINITY}, {"1e-400", 0},   {"INF", INFINITY}, {"-Infinity", -INFINITY},
      {"infin", -7},
  };
  for (const auto& c : cases) EXPECT_EQ(signal_number(c.in, -7), c.want) << c.in;
  // NaN differs from itself, so these two cannot sit in the table, where EXPECT_EQ would fail even
  // on a correct result.
  EXPECT_TRUE(std::isnan(signal_number("NaN", -7)));
  EXPECT_TRUE(std::isnan(signal_number("-nan", -7)));
}

TEST(ProspectScore, WeightsRoundToAHundred) {
  // The three data used by the signals below are filled in, so the points must equal the maxima
  // and rounding is the one thing that varies.
  LeadIn all_met;
  all_met.site = "x.com";
  all_met.instagram = "@x";
  all_met.email = "a@x.com";
  // Each maximum is the weight's share of 100, rounded, and the last of the largest maxima absorbs
  // the difference. Weights 1/1/1 round to 33 each, 99 in total, so the last gets 34. Weights
  // 50/50/1 round to 50, 50 and 1, 101 in total, so the second drops to 49.
  struct Case {
    const char* name;
    std::vector<SignalCfg> signals;
    std::vector<int64_t> maxima;
    int64_t score;
  } cases[] = {
      {"1/1/1 all met", {{"site", true, 1, ""}, {"instagram", true, 1, ""}, {"email", true, 1, ""}}, {33, 33, 34}, 100},
      {"25/10", {{"site", true, 25, ""}, {"instagram", true, 10, ""}}, {71, 29}, 100},
      {"50/50/1, the second 50 gives up the point",
       {{"site", true, 50, ""}, {"instagram", true, 50, ""}, {"email", true, 1, ""}},
       {50, 49, 1},
       100},
      {"off and weight 0 do not count",
       {{"site", true, 0, ""}, {"instagram", false, 90, ""}, {"email", true, 3, ""}},
       {100},
       100},
      {"no signal", {}, {}, 0},
  };
  for (const auto& c : cases) {
    // A signal that is off or weighs 0 yields no criterion at all, so the vectors compared below
    // can be shorter than the signal list.
    LeadScore s = lead_score(all_met, c.signals);
    std::vector<int64_t> maxima, points;
    // One push for each vector keeps both in criterion order, so they can be compared with the
    // same expected list.
    for (const auto& cr : s.criteria) maxima.push_back(cr.max), points.push_back(cr.points);
    EXPECT_EQ(maxima, c.maxima) << c.name;
    EXPECT_EQ(points, c.maxima) << c.name;  // all met: points follow the corrected maxima
    EXPECT_EQ(s.score, c.score) << c.name;
  }
  // The point taken from a criterion that was not met leaves its points at 0.
  LeadIn only_email;
  // E-mail weighs 1 of 101, about 0.99 percent, which rounds to a maximum of 1 and gives the final
  // score of 1. Instagram loses the surplus point from its maximum, and its points must not turn
  // into -1.
  only_email.email = "a@x.com";
  LeadScore s = lead_score(only_email, {{"site", true, 50, ""}, {"instagram", true, 50, ""}, {"email", true, 1, ""}});
  // Comparing the written text also pins the member order id, label, points, max, state. It shows
  // the two kinds of absence as well: a missing site is "no", a missing Instagram is "unknown".
  EXPECT_EQ(criteria_json(s.criteria),
            R"([{"id":"site","label":"Tem site próprio","points":0,"max":50,"state":"no"},)"
            R"({"id":"instagram","label":"Tem Instagram","points":0,"max":49,"state":"unknown"},)"
            R"({"id":"email","label":"Tem e-mail","points":1,"max":1,"state":"yes"}])");
  EXPECT_EQ(s.score, 1);
}

TEST(ProspectScore, WorkedExampleAndLabels) {
  // These are the five default signals that are on, and their weights add up to 100, so the maxima
  // below equal the weights with no rounding.
  const std::vector<SignalCfg> defaults = signals_merge({{"site", true, 20, ""},
                                                         {"rating", true, 25, "4.5"},
                                                         {"reviews", true, 15, "50"},
                                                         {"instagram", true, 20, ""},
                                                         {"district", true, 20, ""}});
  LeadIn l;
  l.site = "padaria.com.br";
  l.rating = 4.7;
  l.reviews = 30;
  l.district = "Centro";
  LeadScore s = lead_score(l, defaults);
  // The site gives 20 and the rating 25, as 4.7 reaches 4.5. Thirty reviews are not more than 50,
  // Instagram is missing, and the district earns nothing because the signal names no target
  // district, even though the lead has one.
  EXPECT_EQ(s.score, 45);
  // The last literal needs the delimiter j: its label has a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(
      criteria_json(s.criteria),
      R"([{"id":"site","label":"Tem site próprio","points":20,"max":20,"state":"yes"},)"
      R"({"id":"rating","label":"Avaliação 4,5 ou mais","points":25,"max":25,"state":"yes"},)"
      R"({"id":"reviews","label":"Mais de 50 avaliações","points":0,"max":15,"state":"no"},)"
      R"({"id":"instagram","label":"Tem Instagram","points":0,"max":20,"state":"unknown"},)"
      R"j({"id":"district","label":"No bairro-alvo (nenhum escolhido)","points":0,"max":20,"state":"unknown"}])j");

  LeadIn empty;
  // With no data at all the score is 0, yet the states differ: an absent site counts as a known
  // "no", while the other four are merely unknown.
  s = lead_score(empty, defaults);
  EXPECT_EQ(s.score, 0);
  // Stops the test here if the count is off, since the lines below index up to element 4.
  ASSERT_EQ(s.criteria.size(), 5u);
  EXPECT_EQ(s.criteria[0].state, "no");
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(s.criteria[i].state, "unknown") << i;

  // The rating threshold is inclusive, while reviews and employees must exceed theirs. An
  // unreadable or empty threshold falls back to the default, such as 4.5 or 10. Review thresholds
  // are cut to whole numbers, so 50.9 becomes 50 and 51 reviews pass; 1e30 is held at the largest
  // 64-bit integer.
  struct Case {
    const char* name;
    SignalCfg signal;
    LeadIn lead;
    const char* label;
    const char* state;
  } cases[] = {
      {"rating equal to the threshold", {"rating", true, 1, "4.5"}, rated(4.5), "Avaliação 4,5 ou mais", "yes"},
      {"rating below", {"rating", true, 1, "4,2"}, rated(4.1), "Avaliação 4,2 ou mais", "no"},
      {"whole threshold", {"rating", true, 1, "4"}, rated(4), "Avaliação 4 ou mais", "yes"},
      {"rating not a number", {"rating", true, 1, "boa"}, rated(4.4), "Avaliação 4,5 ou mais", "no"},
      {"rating nan", {"rating", true, 1, "nan"}, rated(5), "Avaliação nan ou mais", "no"},
      {"tiny threshold without exponent", {"rating", true, 1, "1e-7"}, rated(0), "Avaliação 0,0000001 ou mais", "no"},
      {"no rating", {"rating", true, 1, "4.5"}, {}, "Avaliação 4,5 ou mais", "unknown"},
      {"reviews equal is no", {"reviews", true, 1, "50"}, reviewed(50), "Mais de 50 avaliações", "no"},
      {"reviews value truncated", {"reviews", true, 1, "50.9"}, reviewed(51), "Mais de 50 avaliações", "yes"},
      {"reviews nan is 0", {"reviews", true, 1, "nan"}, reviewed(1), "Mais de 0 avaliações", "yes"},
      {"reviews huge", {"reviews", true, 1, "1e30"}, reviewed(5), "Mais de 9223372036854775807 avaliações", "no"},
      {"employees", {"employees", true, 1, ""}, staffed(11), "Mais de 10 funcionários", "yes"},
      {"district folded on both sides",
       {"district", true, 1, " Vila São João , CENTRO "},
       in_district("vila sao joao"),
       "No bairro-alvo (Vila São João , CENTRO)",
       "yes"},
      {"district elsewhere", {"district", true, 1, "Centro"}, in_district("Jardim"), "No bairro-alvo (Centro)", "no"},
      {"district only commas", {"district", true, 1, ",,"}, in_district("Centro"), "No bairro-alvo (,,)", "unknown"},
      {"lead without district",
       {"district", true, 1, "Centro"},
       in_district(" - "),
       "No bairro-alvo (Centro)",
       "unknown"},
      {"blank site", {"site", true, 1, ""}, with_site(" \t"), "Tem site próprio", "no"},
      {"no e-mail", {"email", true, 1, ""}, {}, "Tem e-mail", "unknown"},
  };
  // For districts the signal's value is split at commas and the names are compared folded, so
  // "Vila São João" matches "vila sao joao". If either side folds to nothing, as ",," or " - "
  // does, the state is unknown rather than no. The label shows the value as typed, trimmed only at
  // its ends.
  for (const auto& c : cases) {
    LeadScore one = lead_score(c.lead, {c.signal});
    ASSERT_EQ(one.criteria.size(), 1u) << c.name;
    EXPECT_EQ(one.criteria[0].label, c.label) << c.name;
    EXPECT_EQ(one.criteria[0].state, c.state) << c.name;
    // A lone signal takes the whole 100 whatever its weight, so the score can be just 100 or 0,
    // and "no" and "unknown" both give 0.
    EXPECT_EQ(one.score, std::string(c.state) == "yes" ? 100 : 0) << c.name;
  }
}

// --- lead records and the list ---

TEST_F(Prospect, CriteriaTextsAsThePageReadsThem) {
  // The stored text is read all or nothing. An element may be an object with its members in any
  // order, unknown ones ignored, or an array of exactly five values. One repeated, missing or
  // wrongly typed member, or a number not written as an integer, turns the whole list into []
  // without the lead or the command failing.
  struct Case {
    const char* name;
    const char* stored;
    const char* want;
  } cases[] = {
      {"empty list", "[]", "[]"},
      {"empty text", "", "[]"},
      {"not JSON", "oops", "[]"},
      {"reversed members, a sixth one, blanks after",
       R"([{"state":"yes","max":20,"points":20,"label":"Tem site próprio","id":"site","extra":{"a":[1,2]}}]  )",
       R"([{"id":"site","label":"Tem site próprio","points":20,"max":20,"state":"yes"}])"},
      {"positional", "\t[[\"site\",\"Tem site\",0,20,\"no\"]]\r\n",
       R"([{"id":"site","label":"Tem site","points":0,"max":20,"state":"no"}])"},
      {"two elements, both forms",
       R"([["a","A",-1,5,"no"],{"id":"b","label":"B","points":0,"max":95,"state":"unknown"}])",
       R"([{"id":"a","label":"A","points":-1,"max":5,"state":"no"},{"id":"b","label":"B","points":0,"max":95,"state":"unknown"}])"},
      {"a fraction", R"([{"id":"a","label":"A","points":12.5,"max":20,"state":"no"}])", "[]"},
      {"12.0 is not an integer", R"([{"id":"a","label":"A","points":12.0,"max":20,"state":"no"}])", "[]"},
      {"an exponent", R"([{"id":"a","label":"A","points":1e1,"max":20,"state":"no"}])", "[]"},
      {"beyond 64 bits", R"([{"id":"a","label":"A","points":9223372036854775808,"max":20,"state":"no"}])", "[]"},
      {"a member twice", R"([{"id":"a","id":"b","label":"A","points":1,"max":20,"state":"no"}])", "[]"},
      {"a member missing", R"([{"id":"a","label":"A","points":1,"state":"no"}])", "[]"},
      {"a text of the wrong type", R"([{"id":1,"label":"A","points":1,"max":20,"state":"no"}])", "[]"},
      {"a null member", R"([{"id":"a","label":null,"points":1,"max":20,"state":"no"}])", "[]"},
      {"one bad element empties all", R"([{"id":"a","label":"A","points":1,"max":20,"state":"no"},["b","B",1,2]])",
       "[]"},
      {"six positional values", R"([["a","A",1,2,"no","x"]])", "[]"},
      {"nested array in a known member", R"([["a",["A"],1,2,"no"]])", "[]"},
      {"an element that is a text", R"(["a"])", "[]"},
      {"an object, not an array", R"({"id":"a"})", "[]"},
      {"something after the array", R"([] x)", "[]"},
      {"a byte-order mark", "\xEF\xBB\xBF[]", "[]"},
  };
  for (const auto& c : cases) {
    const int64_t id = lead("Lead");
    // The text is bound, not passed through lead()'s assignment list, because the cases contain
    // quotes and control characters that would have to be escaped in SQL.
    Stmt s(conn(), "UPDATE leads SET criteria = ?1 WHERE id = ?2");
    ASSERT_TRUE(s.bind(1, c.stored).bind(2, id).run().ok());
    // Read in the page's member order, not sorted.
    const OJson list = OJson::parse(ok("prospect_leads", R"({"scope":"personal","status":[]})"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(json_write(list[0]["criteria"]), c.want) << c.name;
    // The next case expects exactly one lead in the list and reads element 0, so this one has to
    // go.
    exec("DELETE FROM leads");
  }
}

TEST_F(Prospect, LeadRecordAsThePageReceivesIt) {
  // The rating is the whole number 4 and employees is NULL, to check that an integer reads as a
  // rating and that NULL reaches the page as null, not 0.
  const int64_t a = lead("Academia Fit",
                         "category = 'Academia', city = 'Americana', district = 'Centro', address = 'Rua 1', "
                         "phone = '19 3456-7890', email = 'a@fit.com', site = 'fit.com', instagram = '@fit', "
                         "rating = 4, reviews = 12, employees = NULL, source_ref = 'ref', score = 40, "
                         "whatsapp = '5519'");
  const int64_t b = lead("Academia Fit Ltda", "dup_of = " + std::to_string(a) + ", rating = 4.5");
  auto list = leads();
  ASSERT_EQ(list.size(), 2u);
  const Json& first = list[0];
  std::string keys;
  // leads() returns a type that sorts its keys, so the answer is parsed again into the
  // order-keeping one to check the member order.
  const OJson ordered = OJson::parse(ok("prospect_leads", R"({"scope":"personal","status":[]})"));
  for (const auto& item : ordered[0].items()) keys += item.key() + ",";
  EXPECT_EQ(keys,
            "id,scope,campaignId,name,category,city,district,address,phone,email,site,instagram,rating,reviews,"
            "employees,source,sourceRef,score,criteria,status,dupOf,dupName,companyId,legalBasis,createdAt,whatsapp,");
  EXPECT_EQ(first["id"], a);
  EXPECT_EQ(first["rating"], 4);
  EXPECT_EQ(first["reviews"], 12);
  EXPECT_TRUE(first["employees"].is_null());
  EXPECT_TRUE(first["dupOf"].is_null());
  EXPECT_TRUE(first["dupName"].is_null());
  EXPECT_EQ(first["status"], "new");
  EXPECT_TRUE(first["companyId"].is_null());
  // The insert sets no legal basis, so this text is the default a lead gets when nothing else is
  // given.
  EXPECT_EQ(first["legalBasis"], "legítimo interesse (dado público de empresa, para oferta B2B)");
  EXPECT_EQ(first["whatsapp"], "5519");
  EXPECT_EQ(list[1]["dupOf"], a);
  // dupName is not stored with the lead: it is the name of the lead that dup_of points to, so it
  // is null when dup_of is.
  EXPECT_EQ(list[1]["dupName"], "Academia Fit");
  EXPECT_EQ(list[1]["rating"], 4.5);
  EXPECT_EQ(list[1]["whatsapp"], "");
  // A lead nobody has triaged has no decision time.
  EXPECT_EQ(col(b, "coalesce(decided_at, 'NULL')"), "NULL");

  // A row that cannot be read is left out of the list; loaded by its id it is the error.
  const int64_t bad = lead("Ruim", "rating = 'muito boa'");
  EXPECT_EQ(ids_of(leads()), std::to_string(a) + "," + std::to_string(b));
  auto loaded = lead_load(conn(), bad);
  ASSERT_FALSE(loaded.ok());
  // The index counts from zero in the order of the record's members: id is 0, scope is 1, and
  // rating comes out as 12.
  EXPECT_EQ(loaded.error(), "Invalid column type text at index: 12, name: rating");
  EXPECT_EQ(lead_load(conn(), 999).error(), "lead não encontrado");
  const int64_t other = lead("Outro escopo", "", "org:acme");
  // lead_load takes an id and no scope, so it also finds leads of other scopes. A caller that must
  // stay within one scope has to look at the scope of the result.
  ASSERT_TRUE(lead_load(conn(), other).ok());
  EXPECT_EQ(lead_load(conn(), other)->scope, "org:acme");
}

TEST_F(Prospect, ListOrderAndFilters) {
  exec("INSERT INTO prospect_campaigns (scope, segment, city) VALUES ('personal', 'Academias', 'Americana')");
  // Must be read before the first lead is placed, as that insert replaces the connection's last
  // rowid.
  const int64_t camp = sqlite3_last_insert_rowid(conn());
  // A and C tie at 40 to show the second sort key, and campaign and status vary so that each
  // filter picks a different subset.
  const int64_t a = lead("A", "score = 40");
  const int64_t b = lead("B", "score = 70, status = 'skipped', campaign_id = " + std::to_string(camp));
  const int64_t c = lead("C", "score = 40, status = 'crm'");
  const int64_t d = lead("D", "score = 90, status = 'dropped', campaign_id = " + std::to_string(camp));
  // The best score of all sits in another scope, so a list that forgot the scope would show it
  // first.
  lead("E", "score = 100", "org:acme");
  // Highest score first: D with 90, B with 70, then A and C at 40 in id order.
  const std::string all =
      std::to_string(d) + "," + std::to_string(b) + "," + std::to_string(a) + "," + std::to_string(c);
  struct Case {
    std::string args;
    std::string want;
  } cases[] = {
      {R"({"scope":"personal","status":[]})", all},
      {R"({"scope":"personal","campaignId":null,"status":[]})", all},
      {R"({"scope":"personal","status":["NEW"]})", ""},
      {R"({"scope":"personal","status":["new"]})", std::to_string(a)},
      {R"({"scope":"personal","status":["new","skipped"]})", std::to_string(b) + "," + std::to_string(a)},
      {R"({"scope":"personal","campaignId":)" + std::to_string(camp) + R"(,"status":[]})",
       std::to_string(d) + "," + std::to_string(b)},
  };
  // A null campaignId means the same as none. The statuses act as a set, so their order does not
  // affect the list, and an unknown one such as "NEW" matches nothing instead of being refused.
  for (const auto& cs : cases) EXPECT_EQ(ids_of(leads(cs.args)), cs.want) << cs.args;
  EXPECT_EQ(err("prospect_leads", R"({"scope":"personal ","status":[]})"), "escopo inválido");
  EXPECT_EQ(err("prospect_leads", R"({"scope":"nada","status":[]})"), "escopo inválido");
  // The list of statuses may be empty but not left out, so a caller has to ask for every status
  // explicitly.
  EXPECT_EQ(err("prospect_leads", R"({"scope":"personal"})"), "`status` é obrigatório");
}

TEST_F(Prospect, ShortListAndOneLeadByItsId) {
  exec("INSERT INTO prospect_campaigns (scope, segment, city) VALUES ('personal', 'Academias', 'Americana')");
  const std::string camp = std::to_string(sqlite3_last_insert_rowid(conn()));
  // Nearly every field is filled in, so that a short form that dropped or mixed up a value would
  // differ from the full one.
  const int64_t a = lead("Academia Fit",
                         "category = 'Academia', city = 'Americana', district = 'Centro', address = 'Rua 1', "
                         "phone = '19 3456-7890', email = 'a@fit.com', site = 'fit.com', instagram = '@fit', "
                         "rating = 4.5, reviews = 12, employees = 3, score = 40, whatsapp = '5519', "
                         "criteria = '[{\"id\":\"site\",\"label\":\"Tem site\",\"points\":20,\"max\":20,\"state\":\"yes\"}]', "
                         "campaign_id = " + camp);
  // With 70 against 40 this lead sorts first although it was created later, so in the answers
  // below element 0 is b and element 1 is a.
  const int64_t b = lead("Academia Fit Ltda", "dup_of = " + std::to_string(a) + ", score = 70, status = 'skipped'");
  const int64_t other = lead("Outro escopo", "", "org:acme");
  const std::string full = ok("prospect_leads", R"({"scope":"personal","status":[]})");
  const OJson all_leads = OJson::parse(full);
  ASSERT_EQ(all_leads.size(), 2u);
  // Rebuilds the one-element answer as text, so the comparison by id covers member order and
  // number format too.
  const auto element = [](const OJson& v) { return "[" + v.dump() + "]"; };

  // brief:false answers exactly what no flag does.
  EXPECT_EQ(ok("prospect_leads", R"({"scope":"personal","status":[],"brief":false})"), full);

  // The short form: the same leads in the same order, each field equal to the full answer's.
  const OJson brief = OJson::parse(ok("prospect_leads", R"({"scope":"personal","status":[],"brief":true})"));
  ASSERT_EQ(brief.size(), 2u);
  // Values are checked against the full answer rather than against literals, so the two forms
  // cannot drift apart unnoticed. The key list then fixes which fields the short form has and in
  // what order.
  for (size_t i = 0; i < brief.size(); ++i) {
    std::string keys;
    for (const auto& item : brief[i].items()) {
      keys += item.key() + ",";
      EXPECT_EQ(item.value(), all_leads[i][item.key()]) << item.key();
    }
    EXPECT_EQ(keys, "id,campaignId,name,category,city,district,email,site,instagram,rating,reviews,source,score,status,dupOf,"
                    "dupName,whatsapp,");
  }
  EXPECT_EQ(brief[0]["id"], b);
  EXPECT_EQ(brief[0]["dupName"], "Academia Fit");

  // As a table: the names once, in the form's order, and each lead's values in the same order,
  // whole or brief, alone by its id too; table:false answers what no flag does.
  EXPECT_EQ(ok("prospect_leads", R"({"scope":"personal","status":[],"table":false})"), full);
  struct TableCase {
    std::string args;
    OJson objects;
  } tables[] = {
      {R"({"scope":"personal","status":[],"table":true})", all_leads},
      {R"({"scope":"personal","status":[],"brief":true,"table":true})", brief},
      {R"({"scope":"personal","status":[],"brief":true,"table":true,"id":)" + std::to_string(a) + "}",
       OJson::array({brief[1]})},
  };
  // The object form of the same request serves as the expectation: its member names must be the
  // columns, and row i, cell k must equal member k of object i.
  for (const auto& t : tables) {
    const OJson table = OJson::parse(ok("prospect_leads", t.args));
    ASSERT_EQ(table.size(), 2u) << t.args;
    std::vector<std::string> names;
    for (const auto& item : t.objects[0].items()) names.push_back(item.key());
    EXPECT_EQ(table["columns"], OJson(names)) << t.args;
    ASSERT_EQ(table["rows"].size(), t.objects.size()) << t.args;
    for (size_t i = 0; i < t.objects.size(); ++i)
      for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(table["rows"][i][k], t.objects[i][names[k]]) << t.args;
  }
  // The scope is valid but has no leads. The column names are still sent, so they cannot be taken
  // from a first lead.
  EXPECT_EQ(ok("prospect_leads", R"({"scope":"org:nada","status":[],"brief":true,"table":true})"),
            R"({"columns":["id","campaignId","name","category","city","district","email","site","instagram","rating",)"
            R"("reviews","source","score","status","dupOf","dupName","whatsapp"],"rows":[]})");
  // The flag must be a JSON boolean; the number 1 is refused rather than taken as true.
  EXPECT_FALSE(err("prospect_leads", R"({"scope":"personal","status":[],"table":1})").empty());

  // By id: that lead's element of the full answer, only within the scope and the filters.
  const std::string ia = std::to_string(a);
  // The id narrows the list together with scope, campaign and status. A lead that exists but fails
  // one of them gives an empty array, just like an unknown id, and not an error. A null id or flag
  // counts as absent.
  struct Case {
    std::string args;
    std::string want;
  } cases[] = {
      {R"({"scope":"personal","status":[],"id":)" + ia + "}", element(all_leads[1])},
      {R"({"scope":"personal","status":[],"id":)" + std::to_string(b) + "}", element(all_leads[0])},
      {R"({"scope":"personal","campaignId":)" + camp + R"(,"status":["new"],"id":)" + ia + "}", element(all_leads[1])},
      {R"({"scope":"personal","status":[],"brief":true,"id":)" + ia + "}", element(brief[1])},
      {R"({"scope":"personal","status":["skipped"],"id":)" + ia + "}", "[]"},
      {R"({"scope":"personal","campaignId":)" + camp + R"(,"status":[],"id":)" + std::to_string(b) + "}", "[]"},
      {R"({"scope":"personal","status":[],"id":)" + std::to_string(other) + "}", "[]"},
      {R"({"scope":"personal","status":[],"id":999})", "[]"},
      {R"({"scope":"personal","status":[],"id":null,"brief":null})", full},
  };
  for (const auto& c : cases) EXPECT_EQ(ok("prospect_leads", c.args), c.want) << c.args;
  EXPECT_FALSE(err("prospect_leads", R"({"scope":"personal","status":[],"brief":"sim"})").empty());
  EXPECT_FALSE(err("prospect_leads", R"({"scope":"personal","status":[],"id":"1"})").empty());
}

TEST_F(Prospect, AFailedStepIsTheListsFailureNotAShortList) {
  lead("A");
  lead("B");
  // SQLite calls the handler after about every instruction, and a non-zero return interrupts the
  // running statement. It is installed after the leads are placed, because it would stop those
  // inserts as well.
  sqlite3_progress_handler(
      conn(), 1, [](void*) { return 1; }, nullptr);
  // The step's error must become the command's error. If it were taken for the end of the rows,
  // the page would show an empty or cut list as if it were complete.
  EXPECT_EQ(err("prospect_leads", R"({"scope":"personal","status":[]})"), "interrupted");
  // The handler stays on the connection until removed, so any later statement would be interrupted
  // too.
  sqlite3_progress_handler(conn(), 0, nullptr, nullptr);
}

// --- triage ---

TEST_F(Prospect, Decide) {
  const int64_t a = lead("A");
  const int64_t in_crm = lead("No CRM", "status = 'crm'");
  // "crm" is a real status but not one that triage may set, so it is refused like a misspelt one.
  // The comparison is case-sensitive.
  EXPECT_EQ(err("prospect_decide", R"({"id":)" + std::to_string(a) + R"(,"status":"crm"})"), "estado inválido");
  EXPECT_EQ(err("prospect_decide", R"({"id":)" + std::to_string(a) + R"(,"status":"Skipped"})"), "estado inválido");
  EXPECT_EQ(col(a, "status"), "new");
  // A lead in the CRM is out of triage's reach. It gets the same message as an unknown id, and its
  // status and decision time stay untouched.
  EXPECT_EQ(err("prospect_decide", R"({"id":)" + std::to_string(in_crm) + R"(,"status":"dropped"})"),
            "lead não encontrado ou já está no CRM");
  EXPECT_EQ(col(in_crm, "status || coalesce(decided_at, '-')"), "crm-");
  EXPECT_EQ(err("prospect_decide", R"({"id":999,"status":"new"})"), "lead não encontrado ou já está no CRM");

  EXPECT_EQ(ok("prospect_decide", R"({"id":)" + std::to_string(a) + R"(,"status":"skipped"})"), "null");
  EXPECT_EQ(col(a, "status"), "skipped");
  // The decision time is a UTC text with milliseconds, such as 2000-01-01T00:00:00.000Z, which is
  // 24 characters long.
  EXPECT_EQ(col(a, "length(decided_at)"), "24");
  EXPECT_EQ(ok("prospect_decide", R"({"id":)" + std::to_string(a) + R"(,"status":"new"})"), "null");
  // Going back to "new" undoes the decision, so its time is cleared as well and not left over from
  // the earlier skip.
  EXPECT_EQ(col(a, "status || coalesce(decided_at, '-')"), "new-");
  EXPECT_EQ(ok("prospect_decide", R"({"id":)" + std::to_string(a) + R"(,"status":"dropped"})"), "null");
  EXPECT_EQ(col(a, "status"), "dropped");
  // Triage leaves no trace in the audit log, unlike deleting a lead or saving the profile.
  EXPECT_EQ(audit(), "");
}

TEST_F(Prospect, DeleteUnlinksLookAlikesAndAudits) {
  // Being in the CRM blocks triage but not deletion, so this lead can be removed.
  const int64_t a = lead("A", "status = 'crm'");
  const int64_t b = lead("B", "dup_of = " + std::to_string(a));
  const int64_t c = lead("C", "dup_of = " + std::to_string(a) + ", status = 'skipped'");
  EXPECT_EQ(ok("prospect_delete", R"({"id":)" + std::to_string(a) + "}"), "null");
  auto list = leads();
  // The look-alikes outlive the lead they pointed to. Their scores are equal, so they come in id
  // order.
  EXPECT_EQ(ids_of(list), std::to_string(b) + "," + std::to_string(c));
  for (const auto& l : list) {
    EXPECT_TRUE(l["dupOf"].is_null());
    EXPECT_TRUE(l["dupName"].is_null());
  }
  EXPECT_EQ(col(c, "status"), "skipped");
  EXPECT_EQ(audit(), "prospect.lead.delete {\"id\":" + std::to_string(a) + "}\n");
  EXPECT_EQ(err("prospect_delete", R"({"id":999})"), "lead não encontrado");
  // A delete that found nothing must not add an entry, so the log still holds the single line of
  // the successful one.
  EXPECT_EQ(audit(), "prospect.lead.delete {\"id\":" + std::to_string(a) + "}\n");
}

TEST_F(Prospect, KeepSeparate) {
  const int64_t a = lead("A");
  const int64_t b = lead("B", "dup_of = " + std::to_string(a) + ", status = 'skipped'");
  // Only the link to the other lead is cleared. The status stays, so a skipped lead is not brought
  // back into triage.
  EXPECT_EQ(ok("prospect_keep_separate", R"({"id":)" + std::to_string(b) + "}"), "null");
  EXPECT_EQ(col(b, "coalesce(dup_of, 'NULL') || status"), "NULLskipped");
  // An unknown id succeeds quietly here, whereas prospect_decide and prospect_delete report it.
  EXPECT_EQ(ok("prospect_keep_separate", R"({"id":999})"), "null");
  EXPECT_EQ(audit(), "");
}

// --- the profile ---

TEST_F(Prospect, DefaultProfile) {
  // With no row stored, the defaults are answered with exists false, which is how the page can
  // tell them from a saved profile. The signals that are on add up to a weight of 100.
  EXPECT_EQ(
      ok("prospect_profile", R"({"scope":"personal"})"),
      R"({"scope":"personal","offer":"","segments":[],"cities":[],"signals":[)"
      R"({"id":"site","on":true,"weight":20,"value":""},{"id":"rating","on":true,"weight":25,"value":"4.5"},)"
      R"({"id":"reviews","on":true,"weight":15,"value":"50"},{"id":"instagram","on":true,"weight":20,"value":""},)"
      R"({"id":"district","on":true,"weight":20,"value":""},{"id":"email","on":false,"weight":10,"value":""},)"
      R"({"id":"employees","on":false,"weight":10,"value":"10"}],"sources":["csv","manual"],)"
      R"("approach":{"cadenceDays":3,"channel":"whatsapp","message":""},"step":1,"exists":false})");
  EXPECT_EQ(err("prospect_profile", R"({"scope":"org:"})"), "escopo inválido");
  EXPECT_EQ(err("prospect_profile", R"({"scope":"personal "})"), "escopo inválido");
}

TEST_F(Prospect, StoredProfilesLoadAsTheyCan) {
  // Loading does not fail on damaged columns; each one falls back on its own. Signals come back as
  // the seven known ones in fixed order, with absent ones off at their default weight and value,
  // and one bad element discards the whole stored list. A bad text list becomes [], while the
  // approach keeps any valid JSON, even null, and becomes {} only when it does not parse.
  struct Case {
    const char* name;
    const char* signals;
    const char* lists;  // segments, cities and sources alike
    const char* approach;
    const char* want_signals;  // id:on:weight:value of each
    const char* want_lists;
    const char* want_approach;
  } cases[] = {
      {"lacking email and employees",
       R"([{"id":"site","on":true,"weight":5},{"id":"rating","on":true,"weight":6,"value":"4"},)"
       R"({"id":"reviews","on":false,"weight":7,"value":"9"},{"id":"instagram","on":true,"weight":8,"value":""},)"
       R"({"id":"district","on":true,"weight":9,"value":"Centro"}])",
       R"(["a","b"])", R"({"aiNotes":"x","channel":"email"})",
       "site:1:5: rating:1:6:4 reviews:0:7:9 instagram:1:8: district:1:9:Centro email:0:10: employees:0:10:10 ",
       R"(["a","b"])", R"({"aiNotes":"x","channel":"email"})"},
      {"unknown id dropped, first of two wins, case counts",
       R"([{"id":"bairro","on":true,"weight":50},{"id":"site","on":true,"weight":1},)"
       R"({"id":"site","on":false,"weight":2},{"id":"Email","on":true,"weight":3}])",
       R"([])", "null",
       "site:1:1: rating:0:25:4.5 reviews:0:15:50 instagram:0:20: district:0:20: email:0:10: employees:0:10:10 ", "[]",
       "null"},
      {"not JSON", "oops", "[1,2]", "{oops",
       "site:0:20: rating:0:25:4.5 reviews:0:15:50 instagram:0:20: district:0:20: email:0:10: employees:0:10:10 ", "[]",
       "{}"},
      {"a fractional weight spoils the list", R"([{"id":"site","on":true,"weight":1.5}])", R"("a")", "[]",
       "site:0:20: rating:0:25:4.5 reviews:0:15:50 instagram:0:20: district:0:20: email:0:10: employees:0:10:10 ", "[]",
       "[]"},
  };
  for (const auto& c : cases) {
    // Each case stores its own row for the same scope, so the previous one is removed first.
    exec("DELETE FROM prospect_profiles");
    // The text ?1 goes into segments, cities and sources alike, so one case shows how the list
    // columns treat the same content.
    Stmt s(conn(),
           "INSERT INTO prospect_profiles (scope, offer, segments, cities, signals, sources, approach, step) "
           "VALUES ('personal', 'Sites', ?1, ?1, ?2, ?1, ?3, 4)");
    ASSERT_TRUE(s.bind(1, c.lists).bind(2, c.signals).bind(3, c.approach).run().ok());
    auto p = json_parse(ok("prospect_profile", R"({"scope":"personal"})"));
    ASSERT_TRUE(p.ok());
    std::string sigs;
    // The signals are flattened to one line, so a case can state order, switch, weight and value
    // together and a failure is readable at a glance.
    for (const auto& sg : (*p)["signals"])
      sigs += sg["id"].get<std::string>() + ":" + (sg["on"].get<bool>() ? "1" : "0") + ":" +
              std::to_string(sg["weight"].get<int64_t>()) + ":" + sg["value"].get<std::string>() + " ";
    EXPECT_EQ(sigs, c.want_signals) << c.name;
    EXPECT_EQ(json_write((*p)["segments"]), c.want_lists) << c.name;
    EXPECT_EQ(json_write((*p)["sources"]), c.want_lists) << c.name;
    EXPECT_EQ(json_write((*p)["approach"]), c.want_approach) << c.name;
    EXPECT_EQ((*p)["step"], 4) << c.name;
    EXPECT_EQ((*p)["exists"], true) << c.name;
    EXPECT_EQ((*p)["offer"], "Sites") << c.name;
  }
}

TEST_F(Prospect, SaveRefusalsInCheckOrderWriteNothing) {
  // Answers 0 because the scope has no leads yet. It gives the refused saves an existing row that
  // they could damage.
  ASSERT_EQ(save(Json{{"scope", "personal"}, {"offer", "antes"}, {"signals", default_signals()}}).text, "0");
  // Placed after the save, so its score of 7 is not recomputed. Any rescoring by a refused save
  // would replace it.
  const int64_t a = lead("A", "site = 'x.com', score = 7, criteria = '[]'");
  const std::string before = profile_row();
  const std::string audit_before = audit();
  // Starts from valid defaults and replaces one signal, so that signal is the sole reason for the
  // refusal.
  auto with = [](const char* id, bool on, int64_t weight, const char* value) {
    Json s = default_signals();
    for (auto& e : s)
      if (e["id"] == id) e = signal(id, on, weight, value);
    return s;
  };
  // Cases with two faults pin the order of the checks: scope first, then the weights of all
  // signals, then the values. Weights count even for signals that are off.
  struct Case {
    const char* name;
    Json profile;
    const char* want;
  } cases[] = {
      {"bad scope first", {{"scope", "org:"}, {"signals", with("email", false, 101, "")}}, "escopo inválido"},
      {"a weight of 101 on a signal that is off",
       {{"scope", "personal"}, {"signals", with("email", false, 101, "")}},
       "cada peso vai de 0 a 100"},
      {"a weight of -1", {{"scope", "personal"}, {"signals", with("site", true, -1, "")}}, "cada peso vai de 0 a 100"},
      {"weights before values",
       {{"scope", "personal"},
        {"signals",
         [&] {
           Json s = with("rating", true, 25, "abc");
           // Element 6 is employees, which stands after rating. The weight message must still win,
           // so the weights are checked in a pass of their own and not signal by signal.
           s[6]["weight"] = 500;
           return s;
         }()}},
       "cada peso vai de 0 a 100"},
      {"rating of letters",
       {{"scope", "personal"}, {"signals", with("rating", true, 25, "abc")}},
       "o sinal \"Avaliação mínima no Google\" precisa de um número"},
      {"rating in hexadecimal",
       {{"scope", "personal"}, {"signals", with("rating", true, 25, "0x4")}},
       "o sinal \"Avaliação mínima no Google\" precisa de um número"},
      {"empty reviews value",
       {{"scope", "personal"}, {"signals", with("reviews", true, 15, "")}},
       "o sinal \"Mais avaliações que\" precisa de um número"},
      {"employees value with text after",
       {{"scope", "personal"}, {"signals", with("employees", true, 10, "10 pessoas")}},
       "o sinal \"Mais funcionários que\" precisa de um número"},
  };
  // After each refusal the profile row, the lead and the audit log are compared with their earlier
  // state, so a partial write would be noticed.
  for (const auto& c : cases) {
    Answer r = save(c.profile);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.text, c.want) << c.name;
    EXPECT_EQ(profile_row(), before) << c.name;
    EXPECT_EQ(col(a, "score || criteria"), "7[]") << c.name;
    EXPECT_EQ(audit(), audit_before) << c.name;
  }
  // A value of a signal that is off is not read; a comma passes and is stored as written.
  EXPECT_TRUE(save(Json{{"scope", "personal"}, {"signals", with("employees", false, 10, "muitos")}}).ok);
  Answer comma = save(Json{{"scope", "personal"}, {"signals", with("rating", true, 25, "4,8")}});
  ASSERT_TRUE(comma.ok) << comma.text;
  // The stored text keeps the comma; it is read as a decimal point only when the number is needed.
  EXPECT_NE(profile_row().find(R"({"id":"rating","on":true,"weight":25,"value":"4,8"})"), std::string::npos);
  EXPECT_EQ(text("SELECT criteria FROM leads WHERE id = " + std::to_string(a)).find("Avaliação 4,8 ou mais") !=
                std::string::npos,
            true);
  // Weights of 0 and 100 pass.
  EXPECT_TRUE(save(Json{{"scope", "personal"}, {"signals", with("site", true, 100, "")}}).ok);
  EXPECT_TRUE(save(Json{{"scope", "personal"}, {"signals", with("site", true, 0, "")}}).ok);
  // A wrong JSON type is refused before the body runs.
  EXPECT_NE(save(Json{{"scope", "personal"}, {"step", 1.5}}).text.find("`profile"), std::string::npos);
}

TEST_F(Prospect, SaveCleansStoresAndRescoresOpenLeads) {
  // The score of 3 marks a lead as not rescored. The five leads cover the statuses new, skipped,
  // dropped and crm, plus another scope, to show which of them a save reaches.
  const int64_t fresh = lead("Nova", "site = 'a.com', score = 3");
  const int64_t skipped = lead("Pulada", "status = 'skipped', instagram = '@p', score = 3");
  const int64_t dropped = lead("Descartada", "status = 'dropped', site = 'a.com', score = 3, criteria = 'x'");
  const int64_t in_crm = lead("No CRM", "status = 'crm', site = 'a.com', score = 3, criteria = 'y'");
  const int64_t elsewhere = lead("Outra", "site = 'a.com', score = 3", "org:acme");
  Json p = {{"scope", "personal"},
            {"offer", "  Sites para academias \n"},
            {"segments", {" Academias ", "academias", "Clínicas", ""}},
            {"cities", {"Jundiai", "Jundiaí", std::string(100, 'c')}},
            {"signals", Json::array({signal("site", true, 1), signal("instagram", true, 1)})},
            {"sources", {"gmaps", "Apify", "xls", "gmaps"}},
            {"approach", {{"message", "Oi {empresa}"}, {"channel", "email"}, {"cadenceDays", 5}}},
            {"step", 9},
            {"exists", false}};
  // The answer is the number of rescored leads: the new one and the skipped one.
  EXPECT_EQ(ok("prospect_profile_save", json_write(Json{{"profile", p}})), "2");
  // The offer is trimmed. In the lists blanks go, entries that fold alike keep the first spelling,
  // so "Jundiaí" yields to "Jundiai", and 100 characters are cut to 80. Sources keep exact known
  // ids, repeated ones included, so "Apify" and "xls" are dropped. Step 9 is held at 6.
  EXPECT_EQ(text("SELECT offer || '|' || segments || '|' || cities || '|' || sources || '|' || approach || '|' || step "
                 "FROM prospect_profiles WHERE scope = 'personal'"),
            "Sites para academias|[\"Academias\",\"Clínicas\"]|[\"Jundiai\",\"" + std::string(80, 'c') +
                "\"]|[\"gmaps\",\"gmaps\"]|{\"cadenceDays\":5,\"channel\":\"email\",\"message\":\"Oi {empresa}\"}|6");
  // Two signals were sent but seven are stored. The others are added switched off, with default
  // weights and values, so the page has something to show when one is turned on.
  EXPECT_EQ(
      text("SELECT signals FROM prospect_profiles"),
      R"([{"id":"site","on":true,"weight":1,"value":""},{"id":"rating","on":false,"weight":25,"value":"4.5"},)"
      R"({"id":"reviews","on":false,"weight":15,"value":"50"},{"id":"instagram","on":true,"weight":1,"value":""},)"
      R"({"id":"district","on":false,"weight":20,"value":""},{"id":"email","on":false,"weight":10,"value":""},)"
      R"({"id":"employees","on":false,"weight":10,"value":"10"}])");
  // Two equal weights give 50 each. This lead has a site and no Instagram, the skipped one the
  // reverse, so both reach 50 by different criteria.
  EXPECT_EQ(col(fresh, "score"), "50");
  EXPECT_EQ(col(fresh, "criteria"),
            R"([{"id":"site","label":"Tem site próprio","points":50,"max":50,"state":"yes"},)"
            R"({"id":"instagram","label":"Tem Instagram","points":0,"max":50,"state":"unknown"}])");
  EXPECT_EQ(col(skipped, "score"), "50");
  // Dropped leads and those in the CRM keep score and criteria exactly as they were, even a
  // criteria text that is not JSON.
  EXPECT_EQ(col(dropped, "score || criteria"), "3x");
  EXPECT_EQ(col(in_crm, "score || criteria"), "3y");
  EXPECT_EQ(col(elsewhere, "score"), "3");
  EXPECT_EQ(audit(), "prospect.profile.save {\"rescored\":2,\"scope\":\"personal\"}\n");

  auto loaded = json_parse(ok("prospect_profile", R"({"scope":"personal"})"));
  // The page sent exists false, yet the answer is true: the flag tells whether a row is stored and
  // is not taken from the input.
  EXPECT_EQ((*loaded)["exists"], true);
  EXPECT_EQ((*loaded)["step"], 6);

  // An empty signal list stores all seven off and scores every open lead 0 with no criteria; the
  // update stamps updated_at; a missing approach is stored as null; step 0 as 1.
  exec("UPDATE prospect_profiles SET updated_at = '2000-01-01T00:00:00.000Z'");
  EXPECT_EQ(ok("prospect_profile_save", R"({"profile":{"scope":"personal","step":0}})"), "2");
  EXPECT_EQ(col(fresh, "score || criteria"), "0[]");
  EXPECT_EQ(text("SELECT approach || step || (updated_at > '2000') FROM prospect_profiles"), "null11");
  EXPECT_EQ(text("SELECT signals FROM prospect_profiles").find("\"on\":true"), std::string::npos);

  // The positional form of the record and of a signal.
  EXPECT_EQ(ok("prospect_profile_save", R"({"profile":["org:acme","",[],[],[["site",true,10]],["csv"],{},2,false]})"),
            "1");
  // The only signal weighs 10, but alone it is worth the full 100, and this lead has a site.
  EXPECT_EQ(col(elsewhere, "score"), "100");
}

TEST_F(Prospect, SaveInAScopeWithoutLeadsAndTheListCaps) {
  Json many = Json::array();
  for (int i = 0; i < 40; ++i) many.push_back("Segmento " + std::to_string(i));
  // A valid scope needs no leads or earlier profile to be saved; the count of rescored leads is
  // then 0.
  EXPECT_EQ(ok("prospect_profile_save", json_write(Json{{"profile", {{"scope", "org:vazia"}, {"segments", many}}}})),
            "0");
  auto p = json_parse(ok("prospect_profile", R"({"scope":"org:vazia"})"));
  // Forty distinct segments went in and the first 30 stay, so the last one kept is number 29. The
  // surplus is cut without an error.
  ASSERT_EQ((*p)["segments"].size(), 30u);
  EXPECT_EQ((*p)["segments"][29], "Segmento 29");
  // The three spellings fold to the same text, and the first one survives as it was written.
  EXPECT_EQ(text_list_clean({"ACADEMIAS", " Academias ", "academias"}), std::vector<std::string>{"ACADEMIAS"});
}

TEST_F(Prospect, AFailedRescoreRollsTheSaveBack) {
  ASSERT_TRUE(save(Json{{"scope", "personal"}, {"offer", "antes"}, {"signals", default_signals()}}).ok);
  // Created after the first save, so its score of 9 can change only through the second one.
  const int64_t a = lead("A", "score = 9");
  const std::string before = profile_row();
  // The trigger makes the score update fail inside the save. RAISE(ABORT) undoes just the failing
  // statement, so a profile row written before it returns to its old state only if the save runs
  // in a transaction that is rolled back. As a TEMP trigger it belongs to this connection and not
  // to the database file.
  exec("CREATE TEMP TRIGGER no_rescore BEFORE UPDATE OF score ON leads BEGIN SELECT RAISE(ABORT, 'nota travada'); END");
  Answer r = save(Json{{"scope", "personal"}, {"offer", "depois"}});
  EXPECT_FALSE(r.ok);
  // The database's own message reaches the caller unchanged.
  EXPECT_EQ(r.text, "nota travada");
  EXPECT_EQ(profile_row(), before);
  EXPECT_EQ(col(a, "score"), "9");
  // The one line comes from the first save, when there were no leads to rescore. The failed save
  // must leave no entry of its own.
  EXPECT_EQ(audit(), "prospect.profile.save {\"rescored\":0,\"scope\":\"personal\"}\n");
  exec("DROP TRIGGER no_rescore");
}

TEST_F(Prospect, NewLeadsListedBestFirstForTheHomePanel) {
  const int64_t low = lead("Baixa", "score = 10");
  const int64_t high = lead("Alta", "score = 80");
  // It has the best score but is already triaged, so it would lead the list if the status filter
  // were ignored.
  lead("Triada", "score = 99, status = 'skipped'");
  // The low-scored lead was created first, so an order by id would fail this check.
  EXPECT_EQ(ids_of(leads(R"({"scope":"personal","campaignId":null,"status":["new"]})")),
            std::to_string(high) + "," + std::to_string(low));
}

}  // namespace
