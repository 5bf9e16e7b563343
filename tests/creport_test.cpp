// Client reports and hour packages on a real encrypted database through the command dispatcher;
// the report page is written to paths that the scripted save dialog hands out.
#include "business/creport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/live.h"
#include "pick.h"
#include "platform/dialogs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a new fixture with one project and one company in each of two scopes, so that a
// record can be pointed at its own scope or across to the other. The helpers send requests through
// the command dispatcher, while direct SQL prepares rows and checks what was really stored. Report
// pages take one more step: picked() obtains a path from the scripted dialog, and write_html()
// then uses that path.
struct ClientReports : LiveApp {
  // The scripted dialog's answers: a JSON array of paths, empty until picked() fills it.
  fs::path queue;
  int64_t proj = 0;       // a project of personal
  int64_t proj_b = 0;     // a project of org:b
  int64_t acme = 0;       // a company of personal
  int64_t beta = 0;       // a company of org:b

  void SetUp() override {
    LiveApp::SetUp();
    // The paths that dialogs have handed out are kept outside the fixture, so those of an earlier
    // test are dropped here.
    dialog_paths_clear();
    queue = dir / "picker.json";
    std::ofstream(queue) << "[]";
    app.dialogs = platform::dialogs_scripted(queue);
    proj = insert("INSERT INTO projects (scope, name) VALUES ('personal', 'Site')");
    proj_b = insert("INSERT INTO projects (scope, name) VALUES ('org:b', 'Loja')");
    acme = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')");
    beta = insert("INSERT INTO companies (scope, name) VALUES ('org:b', 'Beta')");
  }

  // A record that saves, with `extra` keys over it.
  Json record(Json extra = Json::object()) {
    Json r = {{"id", nullptr},           {"scope", "personal"},     {"kind", "projeto"},
              {"number", 0},             {"projectId", proj},       {"companyId", nullptr},
              {"title", "Relatório de março"}, {"periodFrom", "2025-03-01"}, {"periodTo", "2025-03-31"},
              {"note", ""},              {"data", Json::object()},  {"sentAt", nullptr},
              {"channel", ""}};
    // update() replaces the whole value of a key and does not merge nested objects, so an `extra`
    // with "data" swaps the complete content. A key set to null stays in the record as null, which
    // is not the same as leaving it out.
    r.update(extra);
    return r;
  }
  Answer save(const Json& r) { return send_json("creport_save", Json{{"report", r}}); }
  // The answer to a save is the report's id as text. A refusal is recorded as a failure but does
  // not stop the test, and the caller gets 0, which is no row's id.
  int64_t create(Json extra = Json::object()) {
    Answer a = save(record(std::move(extra)));
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : 0;
  }
  int64_t number_of(int64_t id) {
    return count("SELECT number FROM client_reports WHERE id = " + std::to_string(id));
  }
  Answer sent(int64_t id, const std::string& channel = "WhatsApp", const std::string& day = "2025-04-02") {
    return send_json("creport_sent", Json{{"id", id}, {"channel", channel}, {"day", day}});
  }
  // Every column of every report, one line each, for "nothing changed".
  std::string table() {
    std::string out;
    // NULL columns become "-", because in SQL joining a NULL would turn the whole line into NULL
    // and hide the row's other values.
    for (const auto& line : column(
             "SELECT id || '|' || scope || '|' || kind || '|' || number || '|' || coalesce(project_id, '-') || '|' || "
             "coalesce(company_id, '-') || '|' || title || '|' || period_from || '|' || period_to || '|' || note || "
             "'|' || data || '|' || coalesce(sent_at, '-') || '|' || channel || '|' || created_at "
             "FROM client_reports ORDER BY id"))
      out += line + "\n";
    return out;
  }
  // Queues the dialog's answer and asks for a save path through the command; the path answered.
  std::string picked(const fs::path& chosen) {
    // Truncating drops any answer left over from an earlier call, so the dialog gives exactly the
    // path asked for here.
    std::ofstream(queue, std::ios::trunc) << json_write(Json::array({chosen.string()}));
    Answer a = send_json("pick_save", Json{{"title", "Salvar a página do relatório"},
                                           {"defaultName", "relatorio.html"},
                                           {"ext", "html"},
                                           {"label", "Página"}});
    EXPECT_TRUE(a.ok) << a.text;
    auto path = json_parse(a.text);
    // An answer that is not a JSON string, such as null, becomes an empty path.
    return path && path->is_string() ? path->get<std::string>() : "";
  }
  Answer write_html(const std::string& path, const std::string& html) {
    return send_json("creport_write_html", Json{{"path", path}, {"html", html}});
  }
};

// std::string's fill constructor repeats a single byte, while "ã" and "é" take two in UTF-8, so
// whole texts are appended instead.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// --- creport_save ---

TEST_F(ClientReports, SaveRefusesInCheckOrderAndWritesNothing) {
  // ClientReports 1 to 7 of personal, the 7th sent; one draft of org:b.
  int64_t seventh = 0;
  // Seven reports are created so that the refusals can be checked to quote the report's number, 7;
  // only the last id is needed.
  for (int i = 0; i < 7; ++i) seventh = create();
  ASSERT_TRUE(sent(seventh).ok);
  const int64_t draft = create();
  const int64_t other = create({{"scope", "org:b"}, {"projectId", proj_b}});
  // Every refused save is measured against this snapshot at the end, so a row added or a column
  // changed by any case shows up.
  const std::string before = table();
  const std::string big = std::string(creport_data_max, 'x');  // with its quotes, over the bound

  // The cases follow the order of the checks, and many carry a second fault that belongs to a
  // later check. The message then shows which check ran first: scope "Personal" with kind "x" must
  // answer about the scope, and an unknown project with an unknown company about the project.
  // Moving a check changes which message the user sees.
  struct Case {
    const char* name;
    Json report;  // the whole argument
    const char* want;
  } cases[] = {
      {"empty object", Json::object(), "escopo inválido"},
      {"org without id", record({{"scope", "org:"}}), "escopo inválido"},
      {"org with an underscore", record({{"scope", "org:a_b"}}), "escopo inválido"},
      {"scope before kind", record({{"scope", "Personal"}, {"kind", "x"}}), "escopo inválido"},
      {"kind", record({{"kind", "Projeto"}, {"title", ""}}), "tipo de relatório inválido"},
      {"blank title", record({{"title", " \u00a0\u3000"}, {"periodFrom", "x"}}), "dê um título ao relatório"},
      {"month of one digit", record({{"periodFrom", "2025-3-01"}, {"projectId", nullptr}}), "período inválido"},
      {"from after to", record({{"periodFrom", "2025-04-01"}}), "período inválido"},
      {"empty period end", record({{"periodTo", ""}}), "período inválido"},
      {"a day not in the calendar", record({{"periodFrom", "2025-02-30"}, {"periodTo", "2025-02-30"}}),
       "período inválido"},
      {"projeto without project", record({{"projectId", nullptr}, {"note", repeat("a", 4001)}}),
       "escolha o projeto"},
      {"extrato without company", record({{"kind", "extrato"}, {"note", repeat("a", 4001)}}), "escolha o cliente"},
      {"note of 4001 characters", record({{"note", repeat("ã", 4001)}, {"data", Json::array()}}),
       "recado longo demais"},
      {"data an array", record({{"data", Json::array()}, {"projectId", 9999}}), "conteúdo do relatório inválido"},
      {"data a string", record({{"data", "{}"}}), "conteúdo do relatório inválido"},
      {"data null", record({{"data", nullptr}}), "conteúdo do relatório inválido"},
      {"data absent", [&] {
         // record() always fills in "data", so the key has to be erased to test its absence, which
         // is refused with the same message as null.
         Json r = record();
         r.erase("data");
         return r;
       }(),
       "conteúdo do relatório inválido"},
      {"data over 500,000 bytes", record({{"data", {{"t", big}}}}), "conteúdo do relatório inválido"},
      {"unknown project", record({{"projectId", 9999}, {"companyId", 9999}}), "projeto não encontrado"},
      {"extrato with a project of another scope", record({{"kind", "extrato"}, {"companyId", acme},
                                                         {"projectId", proj_b}}),
       "o projeto é de outro escopo"},
      {"unknown company", record({{"companyId", 9999}, {"id", 9999}}), "cliente não encontrado"},
      {"company of another scope", record({{"companyId", beta}, {"id", 9999}}), "o cliente é de outro escopo"},
      {"unknown report", record({{"id", 9999}}), "relatório não encontrado"},
      {"sent report", record({{"id", seventh}, {"title", "Outro"}}),
       "o relatório nº 7 já foi enviado e não muda mais: gere um novo"},
      {"sent report of another scope", record({{"id", seventh}, {"scope", "org:b"}, {"projectId", proj_b}}),
       "o relatório nº 7 já foi enviado e não muda mais: gere um novo"},
      {"draft moved to another scope", record({{"id", draft}, {"scope", "org:b"}, {"projectId", proj_b}}),
       "o relatório não muda de escopo"},
      {"draft of org:b saved as personal", record({{"id", other}}), "o relatório não muda de escopo"},
  };
  for (const auto& c : cases) {
    Answer a = save(c.report);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  EXPECT_EQ(table(), before);
}

TEST_F(ClientReports, SaveAcceptsTheEdgesAndStoresWhatTheRuleSays) {
  const std::string note = repeat("é", 3999) + "a";  // 4,000 characters, 7,999 bytes
  // `stored` is the row as the query below joins it. The note appears as its length, and a sent_at
  // of NULL as "-", so "|-|" at the end means not sent and without a channel.
  struct Case {
    const char* name;
    Json extra;
    const char* stored;  // "title|period_from|period_to|note length|data|sent_at|channel"
  } cases[] = {
      {"one-day period", {{"periodFrom", "2025-03-05"}, {"periodTo", "2025-03-05"}},
       "Relatório de março|2025-03-05|2025-03-05|0|{}|-|"},
      {"the leap day", {{"periodFrom", "2024-02-29"}, {"periodTo", "2024-02-29"}},
       "Relatório de março|2024-02-29|2024-02-29|0|{}|-|"},
      {"note of 4,000 accented characters", {{"note", note}}, "Relatório de março|2025-03-01|2025-03-31|4000|{}|-|"},
      {"title trimmed, note as sent", {{"title", "\u00a0 Março \t"}, {"note", "  oi  "}},
       "Março|2025-03-01|2025-03-31|6|{}|-|"},
      {"number, sentAt, channel and createdAt ignored",
       {{"number", 42}, {"sentAt", "2025-04-01"}, {"channel", "WhatsApp"}, {"createdAt", "2020-01-01T00:00:00Z"}},
       "Relatório de março|2025-03-01|2025-03-31|0|{}|-|"},
      {"unknown key skipped", {{"extra", [] { return Json::array({1, 2}); }()}},
       "Relatório de março|2025-03-01|2025-03-31|0|{}|-|"},
      {"data compact with its keys in byte order",
       {{"data", Json::parse(R"({"z": 1, "a": {"d": [1, {"y": 2, "b": "é\n"}], "C": null}, "Z": true})")}},
       "Relatório de março|2025-03-01|2025-03-31|0|{\"Z\":true,\"a\":{\"C\":null,\"d\":[1,{\"b\":\"é\\n\",\"y\":2}]},"
       "\"z\":1}|-|"},
      {"extrato with a company and a project of its scope", {{"kind", "extrato"}, {"companyId", acme}},
       "Relatório de março|2025-03-01|2025-03-31|0|{}|-|"},
  };
  for (const auto& c : cases) {
    const int64_t id = create(c.extra);
    // length() counts characters, not bytes, so the note of 7,999 bytes gives 4000. The note "  oi
    // " gives 6, which shows that it keeps its blanks while the title is trimmed.
    EXPECT_EQ(text("SELECT title || '|' || period_from || '|' || period_to || '|' || length(note) || '|' || data || "
                   "'|' || coalesce(sent_at, '-') || '|' || channel FROM client_reports WHERE id = " +
                   std::to_string(id)),
              c.stored)
        << c.name;
    // Numbered by the body: the 42 of one case is ignored too.
    EXPECT_EQ(number_of(id), &c - cases + 1) << c.name;
  }
}

TEST_F(ClientReports, TheReaderRefusesWrongTypesBeforeTheBody) {
  // A report may also arrive as an array, with its values in the order of the keys that the
  // listing gives: id first, data eleventh, createdAt last.
  Json fourteen = Json::array({nullptr, "personal", "projeto", 0, proj, nullptr, "Por posição", "2025-03-01",
                               "2025-03-31", "", Json::object(), nullptr, "", nullptr});
  Answer by_position = save(fourteen);
  ASSERT_TRUE(by_position.ok) << by_position.text;
  EXPECT_EQ(text("SELECT title FROM client_reports WHERE id = " + by_position.text), "Por posição");
  const std::string before = table();

  // One value more than the fourteen is refused, not skipped, unlike an unknown key in an object.
  Json fifteen = fourteen;
  fifteen.push_back("a mais");
  // There is no expected text per case: the wording may vary with the type, and only its beginning
  // is fixed.
  struct Case {
    const char* name;
    Json report;
  } cases[] = {
      {"title null", record({{"title", nullptr}})},
      {"number a fraction", record({{"number", 1.5}})},
      {"number null", record({{"number", nullptr}})},
      {"id a text", record({{"id", "1"}})},
      {"scope a number", record({{"scope", 1}})},
      {"fifteen values", fifteen},
      {"a text", "relatório"},
  };
  for (const auto& c : cases) {
    Answer a = save(c.report);
    EXPECT_FALSE(a.ok) << c.name;
    // rfind with position 0 tests the start of the text. The reader's errors begin with the
    // argument's name in backquotes, while the body's messages, such as "escopo inválido", do not,
    // so this shows who refused.
    EXPECT_EQ(a.text.rfind("`report", 0), 0u) << c.name << " → " << a.text;
  }
  EXPECT_EQ(save("relatório").text, "`report` precisa ser um objeto");
  // Here the whole argument is absent, and the table must still hold just what it held after the
  // report saved by position.
  Answer missing = send_json("creport_save", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(table(), before);
}

// The cases fit one rule: a new report gets the highest number in its scope plus one. With 1, 2
// and 3, deleting 3 makes the next one 3 again, while deleting 2 makes it 4 and leaves the gap. A
// sent report cannot be deleted, so its number is not given to another.
TEST_F(ClientReports, NumbersRunPerScopeAndOnlyTheHighestDraftIsGivenAgain) {
  // Steps: "p" creates in personal, "b" in org:b, "d<n>" deletes personal's draft number n,
  // "s<n>" marks personal's number n sent. `want` is personal's numbers afterwards, highest
  // first, then "/" and org:b's.
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    const char* want;
  } cases[] = {
      {"first of each scope is 1", {"p", "b"}, "1/1"},
      {"scopes count apart", {"p", "p", "b", "p"}, "3,2,1/1"},
      {"the highest draft deleted is given again", {"p", "p", "p", "d3", "p"}, "3,2,1/"},
      {"a middle draft deleted leaves its gap", {"p", "p", "p", "d2", "p"}, "4,3,1/"},
      {"every draft deleted starts over", {"p", "p", "d2", "d1", "p"}, "1/"},
      {"a sent report keeps its number taken", {"p", "p", "s2", "p"}, "3,2,1/"},
  };
  for (const auto& c : cases) {
    // Plain SQL empties both scopes, since creport_delete refuses sent reports. Each case then
    // starts from number 1.
    exec("DELETE FROM client_reports");
    for (const auto& step : c.steps) {
      if (step == "p") {
        create();
      } else if (step == "b") {
        create({{"scope", "org:b"}, {"projectId", proj_b}});
      } else {
        // The steps speak of numbers but the commands take ids, so the id is looked up in
        // personal; the same number may exist in org:b too.
        const int64_t id = count("SELECT id FROM client_reports WHERE scope = 'personal' AND number = " + step.substr(1));
        Answer a = step[0] == 'd' ? send_json("creport_delete", Json{{"id", id}}) : sent(id);
        EXPECT_TRUE(a.ok) << c.name << " " << step << " → " << a.text;
      }
    }
    std::string got;
    for (const char* scope : {"personal", "org:b"}) {
      // The slash is added before org:b's numbers even when there are none, so "1/" means one
      // report in personal and an empty list in the other scope.
      if (scope[0] == 'o') got += "/";
      auto list = json_parse(ok("creport_list", json_write(Json{{"scope", scope}})));
      std::string numbers;
      for (const auto& r : *list) numbers += (numbers.empty() ? "" : ",") + std::to_string(r["number"].get<int64_t>());
      got += numbers;
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST_F(ClientReports, RewritingADraftKeepsNumberScopeAndCreation) {
  // This first report makes the rewritten one number 2, so neither starting over at 1 nor taking
  // the 9 that is sent could pass unnoticed.
  create();
  const int64_t id = create({{"note", "primeiro"}});
  // A fixed date in the past makes it visible if the rewrite stamps the creation time again.
  exec("UPDATE client_reports SET created_at = '2025-01-01T00:00:00.000Z' WHERE id = " + std::to_string(id));
  // The kind, company, title, project, note and data are taken from the request. The number,
  // sentAt and channel are sent with values that must be ignored, since only creport_sent marks a
  // report. The project may be null here because an "extrato" needs a company instead.
  Answer a = save(record({{"id", id}, {"number", 9}, {"kind", "extrato"}, {"companyId", acme}, {"title", " Novo "},
                          {"projectId", nullptr}, {"note", "segundo"}, {"data", {{"horas", 3}}},
                          {"sentAt", "2025-04-01"}, {"channel", "E-mail"}}));
  ASSERT_TRUE(a.ok) << a.text;
  // A rewrite answers with the id it was given, not with a new one.
  EXPECT_EQ(a.text, std::to_string(id));
  EXPECT_EQ(text("SELECT scope || '|' || kind || '|' || number || '|' || coalesce(project_id, '-') || '|' || "
                 "company_id || '|' || title || '|' || note || '|' || data || '|' || coalesce(sent_at, '-') || '|' || "
                 "channel || '|' || created_at FROM client_reports WHERE id = " +
                 std::to_string(id)),
            "personal|extrato|2|-|" + std::to_string(acme) +
                "|Novo|segundo|{\"horas\":3}|-||2025-01-01T00:00:00.000Z");
}

// --- creport_list ---

TEST_F(ClientReports, ListGivesFourteenKeysHighestFirstWithDataAsAValue) {
  // The keys go in as b, a and must come out as a, b, because data is stored with its keys in byte
  // order.
  const int64_t first = create({{"data", {{"b", 1}, {"a", "x"}}}});
  const int64_t second = create({{"kind", "extrato"}, {"companyId", acme}, {"projectId", nullptr}});
  ASSERT_TRUE(sent(second, " E-mail ").ok);
  // The creation time differs on every run, so it is fixed to allow the whole listing to be
  // compared.
  exec("UPDATE client_reports SET created_at = 'T' WHERE 1");
  // The answer is compared as text and not as parsed JSON. That also fixes the order of the keys,
  // and it shows data as an object, not as a string with escaped quotes.
  const std::string listed = ok("creport_list", R"({"scope":"personal"})");
  EXPECT_EQ(listed, "[{\"id\":" + std::to_string(second) +
                        ",\"scope\":\"personal\",\"kind\":\"extrato\",\"number\":2,\"projectId\":null,\"companyId\":" +
                        std::to_string(acme) +
                        ",\"title\":\"Relatório de março\",\"periodFrom\":\"2025-03-01\",\"periodTo\":\"2025-03-31\","
                        "\"note\":\"\",\"data\":{},\"sentAt\":\"2025-04-02\",\"channel\":\"E-mail\",\"createdAt\":\"T\"},"
                        "{\"id\":" +
                        std::to_string(first) + ",\"scope\":\"personal\",\"kind\":\"projeto\",\"number\":1,"
                        "\"projectId\":" + std::to_string(proj) +
                        ",\"companyId\":null,\"title\":\"Relatório de março\",\"periodFrom\":\"2025-03-01\","
                        "\"periodTo\":\"2025-03-31\",\"note\":\"\",\"data\":{\"a\":\"x\",\"b\":1},\"sentAt\":null,"
                        "\"channel\":\"\",\"createdAt\":\"T\"}]");
  // A stored text that does not read comes back as {}; the listing does not fail.
  exec("UPDATE client_reports SET data = '{não é json' WHERE id = " + std::to_string(first));
  // The damaged report has number 1 and the listing puts the highest first, so it is at index 1.
  auto list = json_parse(ok("creport_list", R"({"scope":"personal"})"));
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1]["data"], Json::object());
  // A well-formed scope without reports gives an empty list, even if nothing was ever stored under
  // it; only a malformed scope is an error.
  for (const char* scope : {"org:b", "org:vazio"})
    EXPECT_EQ(ok("creport_list", json_write(Json{{"scope", scope}})), "[]") << scope;
  for (const char* scope : {"não é escopo", ""})
    EXPECT_EQ(err("creport_list", json_write(Json{{"scope", scope}})), "escopo inválido") << scope;
}

// --- creport_sent and creport_delete ---

TEST_F(ClientReports, SentMarksOnceWithTheTrimmedChannelAndAnAudit) {
  // The cases run in order on the same two reports, so "second time" depends on the mark set just
  // before it. A bad day with an unknown id answers about the day, which shows that the date is
  // checked before the report is looked up.
  const int64_t a = create(), b = create();
  struct Case {
    const char* name;
    Json args;
    const char* want;  // "" = accepted
  } cases[] = {
      {"day of one-digit month", {{"id", a}, {"channel", "x"}, {"day", "2025-4-02"}}, "data no formato AAAA-MM-DD"},
      {"day before the report", {{"id", 9999}, {"channel", "x"}, {"day", "2025/04/02"}}, "data no formato AAAA-MM-DD"},
      {"unknown report", {{"id", 9999}, {"channel", "x"}, {"day", "2025-04-02"}}, "relatório não encontrado"},
      {"channel of blanks", {{"id", a}, {"channel", "   "}, {"day", "2025-04-02"}}, ""},
      {"second time", {{"id", a}, {"channel", "WhatsApp"}, {"day", "2025-04-03"}},
       "este relatório já está marcado como enviado"},
      {"channel trimmed", {{"id", b}, {"channel", " Em mãos "}, {"day", "2025-04-03"}}, ""},
  };
  for (const auto& c : cases) {
    Answer r = send_json("creport_sent", c.args);
    // An empty `want` has the terminator as its first character, so the test is false and the
    // command must answer "null".
    if (*c.want)
      EXPECT_EQ(r.text, c.want) << c.name;
    else
      EXPECT_EQ(r.text, "null") << c.name;
  }
  // The refused second mark asked for 2025-04-03, yet the first day stays. The channel of blanks
  // was accepted and is stored as an empty text.
  EXPECT_EQ(text("SELECT sent_at || '|' || channel FROM client_reports WHERE id = " + std::to_string(a)),
            "2025-04-02|");
  EXPECT_EQ(text("SELECT sent_at || '|' || channel FROM client_reports WHERE id = " + std::to_string(b)),
            "2025-04-03|Em mãos");
  // The audit keeps the channel as it was sent, blanks included, while the table holds it trimmed.
  // Only the two accepted marks leave a line; the four refusals leave none.
  EXPECT_EQ(audit(), "creport.sent {\"channel\":\"   \",\"id\":" + std::to_string(a) +
                         "}\ncreport.sent {\"channel\":\" Em mãos \",\"id\":" + std::to_string(b) + "}\n");
  // Without a channel the reader refuses before anything runs.
  const int64_t c = create();
  // A channel may be blank, as above, but the key itself is required.
  Answer no_channel = send_json("creport_sent", Json{{"id", c}, {"day", "2025-04-02"}});
  EXPECT_FALSE(no_channel.ok);
  EXPECT_NE(no_channel.text.find("`channel`"), std::string::npos) << no_channel.text;
  EXPECT_EQ(text("SELECT coalesce(sent_at, '-') FROM client_reports WHERE id = " + std::to_string(c)), "-");
}

// The mark is written before the audit and is not undone when the audit fails. The caller gets an
// error for a report that now counts as sent, so trying again would be refused as already marked.
TEST_F(ClientReports, AFailedAuditIsTheAnswerButTheMarkStays) {
  const int64_t id = create();
  // Without its table the audit fails, and the error text that comes back names the table.
  exec("DROP TABLE audit_log");
  Answer r = sent(id);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find("audit_log"), std::string::npos) << r.text;
  EXPECT_EQ(text("SELECT sent_at || '|' || channel FROM client_reports WHERE id = " + std::to_string(id)),
            "2025-04-02|WhatsApp");
}

TEST_F(ClientReports, OnlyDraftsAreDeleted) {
  const int64_t draft = create(), kept = create();
  ASSERT_TRUE(sent(kept).ok);
  // The sent report and the unknown id are refused with different messages, and the remaining row
  // is checked below to be the sent one.
  EXPECT_EQ(err("creport_delete", json_write(Json{{"id", kept}})), "relatório enviado fica guardado como histórico");
  EXPECT_EQ(err("creport_delete", R"({"id":9999})"), "relatório não encontrado");
  EXPECT_EQ(ok("creport_delete", json_write(Json{{"id", draft}})), "null");
  EXPECT_EQ(column("SELECT id FROM client_reports"), std::vector<std::string>{std::to_string(kept)});
  // A sent report is not rewritten either.
  EXPECT_EQ(save(record({{"id", kept}})).text, "o relatório nº 2 já foi enviado e não muda mais: gere um novo");
}

// A report outlives what it points to: both references become null and the row stays. A package
// belongs to its company and goes with it.
TEST_F(ClientReports, DeletingAProjectOrCompanyKeepsTheReports) {
  // record() already fills in the project, so this report holds both references and one row covers
  // both deletions.
  const int64_t r = create({{"kind", "extrato"}, {"companyId", acme}});
  ASSERT_TRUE(send_json("creport_package_set", Json{{"company", acme}, {"minutes", 600}, {"fee", 0}}).ok);
  // The rows are deleted by plain SQL and not by a command, so the database's own schema has to
  // clear the references and remove the package.
  exec("DELETE FROM projects WHERE id = " + std::to_string(proj));
  exec("DELETE FROM companies WHERE id = " + std::to_string(acme));
  EXPECT_EQ(text("SELECT coalesce(project_id, '-') || coalesce(company_id, '-') FROM client_reports WHERE id = " +
                 std::to_string(r)),
            "--");
  EXPECT_EQ(count("SELECT count(*) FROM company_packages"), 0);
}

// --- packages ---

TEST_F(ClientReports, PackageSetChecksAndUpserts) {
  // The cases run in order on acme's one row, and `package` is what must be there after each. A
  // refusal therefore has to leave the values of the case before. The upper limit is a month of 31
  // days: 31 × 24 = 744 hours, or 44640 minutes, so 44641 is refused. Minutes that are null or
  // absent remove the package, and then the fee's value is not checked: -5 is accepted there but
  // -1 is refused beside 600 minutes.
  struct Case {
    const char* name;
    Json args;
    const char* want;     // "" = accepted
    const char* package;  // "minutes|fee" of acme afterwards, "-" for none
  } cases[] = {
      {"remove when there is none", {{"company", acme}, {"fee", 0}}, "", "-"},
      {"744 hours without fee", {{"company", acme}, {"minutes", 44640}, {"fee", 0}}, "", "44640|0"},
      {"one minute more", {{"company", acme}, {"minutes", 44641}, {"fee", 0}},
       "pacote inválido: horas por mês entre 1 e 744", "44640|0"},
      {"zero minutes", {{"company", acme}, {"minutes", 0}, {"fee", 0}}, "pacote inválido: horas por mês entre 1 e 744",
       "44640|0"},
      {"negative fee", {{"company", acme}, {"minutes", 600}, {"fee", -1}},
       "pacote inválido: horas por mês entre 1 e 744", "44640|0"},
      {"replaced whole", {{"company", acme}, {"minutes", 1200}, {"fee", 200000}}, "", "1200|200000"},
      {"unknown company", {{"company", 9999}, {"minutes", 600}, {"fee", 0}}, "cliente não encontrado", "1200|200000"},
      {"unknown company when removing", {{"company", 9999}, {"fee", 0}}, "cliente não encontrado", "1200|200000"},
      {"company of another scope is not compared", {{"company", beta}, {"minutes", 60}, {"fee", 5}}, "",
       "1200|200000"},
      {"minutes null removes, fee ignored", {{"company", acme}, {"minutes", nullptr}, {"fee", -5}}, "", "-"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("creport_package_set", c.args);
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_EQ(a.text, "null") << c.name;
    // acme is read after every case, also after those that name another company, so a change to
    // the wrong row is noticed.
    const std::string got =
        text("SELECT minutes || '|' || fee FROM company_packages WHERE company_id = " + std::to_string(acme));
    // text() gives "<nenhuma linha>" when the query finds no row, and the cases write that as "-".
    EXPECT_EQ(got == "<nenhuma linha>" ? "-" : got, c.package) << c.name;
  }
  // The fee is required even for a removal. Absent minutes would remove the package, so beta's 60
  // minutes still being there show that the refusal came before anything was done.
  Answer no_fee = send_json("creport_package_set", Json{{"company", beta}});
  EXPECT_FALSE(no_fee.ok);
  EXPECT_NE(no_fee.text.find("`fee`"), std::string::npos) << no_fee.text;
  EXPECT_EQ(text("SELECT minutes FROM company_packages WHERE company_id = " + std::to_string(beta)), "60");
}

// zeta is created before Bravo, so a listing by id would put them the wrong way round. The
// quotation marks in Bravo's name check that the answer escapes them.
TEST_F(ClientReports, PackagesListTheScopesCompaniesByName) {
  const int64_t zeta = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'zeta')");
  const int64_t bravo = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Bravo \"B\"')");
  // beta gets a package as well, and it must be missing from the list of personal.
  for (auto [company, minutes] : {std::pair{zeta, 60}, {bravo, 120}, {acme, 30}, {beta, 90}})
    ASSERT_TRUE(send_json("creport_package_set", Json{{"company", company}, {"minutes", minutes}, {"fee", 7}}).ok);
  EXPECT_EQ(ok("creport_packages", R"({"scope":"personal"})"),
            "[{\"companyId\":" + std::to_string(acme) + ",\"name\":\"Acme\",\"minutes\":30,\"fee\":7},{\"companyId\":" +
                std::to_string(bravo) + ",\"name\":\"Bravo \\\"B\\\"\",\"minutes\":120,\"fee\":7},{\"companyId\":" +
                std::to_string(zeta) + ",\"name\":\"zeta\",\"minutes\":60,\"fee\":7}]");
  // A valid scope that has no companies gives an empty list, not an error.
  EXPECT_EQ(ok("creport_packages", R"({"scope":"org:outra"})"), "[]");
}

// --- the report page written to a file ---

TEST_F(ClientReports, WriteHtmlTakesOnlyADialogPathOnceAndADoctypePage) {
  // The line break and blanks before the doctype and its capitals are all accepted, and the file
  // must hold the page unchanged, leading blanks included.
  const std::string page = "\n  <!DOCTYPE HTML><html><body>Relatório nº 1</body></html>";
  const fs::path target = dir / "relatorio.html";
  // The old content is longer than the page, so a write that did not shorten the file would leave
  // some of it at the end.
  std::ofstream(target) << std::string(10000, 'v');  // replaced whole
  const std::string path = picked(target);
  ASSERT_EQ(path, target.string());
  EXPECT_EQ(write_html(path, page).text, "null");
  EXPECT_EQ(file_text(target), page);

  // The limit counts bytes of the whole page. "<!doctype html>" takes 15, so 15 + 5,999,985 makes
  // exactly 6,000,000, which is written, and one byte more is refused. `from_dialog` tells whether
  // the path is first obtained from the dialog or just typed.
  struct Case {
    const char* name;
    bool from_dialog;
    std::string html;
    const char* want;  // "" = written
  } cases[] = {
      {"typed path", false, page, "escolha o lugar de novo pela janela do sistema (o caminho não veio dela ou passou do tempo)"},
      {"starts at the html element", true, "<html><body></body></html>", "página inválida"},
      {"doctype of another kind", true, "<!doctype svg>", "página inválida"},
      {"empty page", true, "", "página inválida"},
      {"6,000,001 bytes", true, "<!doctype html>" + std::string(6'000'001 - 15, 'x'), "página inválida"},
      {"6,000,000 bytes", true, "<!doctype html>" + std::string(6'000'000 - 15, 'x'), ""},
      {"tab and lower case", true, "\t<!doctype html >", ""},
  };
  for (const auto& c : cases) {
    // Each case has a file of its own, named by its index, so a page written by one case cannot be
    // taken for the result of another.
    const fs::path file = dir / (std::string("c-") + std::to_string(&c - cases) + ".html");
    const std::string p = c.from_dialog ? picked(file) : file.string();
    Answer a = write_html(p, c.html);
    if (*c.want) {
      EXPECT_EQ(a.text, c.want) << c.name;
      // The page is checked before the target is opened, so a refusal does not even leave an empty
      // file.
      EXPECT_FALSE(fs::exists(file)) << c.name;
    } else {
      EXPECT_EQ(a.text, "null") << c.name;
      EXPECT_EQ(fs::file_size(file), c.html.size()) << c.name;
    }
  }
  // The dialog's path serves once, also after a refusal of the page.
  EXPECT_EQ(write_html(path, page).text, std::string(dialog_path_refusal));
  // The refused page uses up the path as well: the second try has a valid page but fails on the
  // path. After a refusal the dialog must be asked again.
  const std::string refused_once = picked(dir / "uma-vez.html");
  EXPECT_EQ(write_html(refused_once, "<html>").text, "página inválida");
  EXPECT_EQ(write_html(refused_once, page).text, std::string(dialog_path_refusal));
}

// The path comes from the dialog and the page is valid, so both earlier checks pass and the
// failure is that of the write itself.
TEST_F(ClientReports, WriteHtmlSaysInPortugueseWhichFileCouldNotBeWrittenAndWhy) {
  // The folder "sem-pasta" is not created, and the write does not create it. The message gives
  // only the file's name and the reason, not the full path.
  const std::string path = picked(dir / "sem-pasta" / "relatorio.html");
  EXPECT_EQ(write_html(path, "<!doctype html>").text,
            "não deu para gravar relatorio.html: o arquivo ou a pasta não existe");
}

}  // namespace
