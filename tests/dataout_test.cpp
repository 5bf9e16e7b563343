// The data-out commands on a real encrypted database through the command dispatcher; every path
// is one the scripted dialog handed out in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "extras.h"
#include "fixtures/live.h"
#include "pick.h"
#include "platform/dialogs.h"

namespace fs = std::filesystem;

namespace {

struct DataOut : LiveApp {
  fs::path queue;

  void SetUp() override {
    LiveApp::SetUp();
    dialog_paths_clear();
    queue = dir / "picker.json";
    std::ofstream(queue) << "[]";
    app.dialogs = platform::dialogs_scripted(queue);
  }
  // Queues the dialog's answer and asks for a save path through the command; the path answered.
  std::string picked(const fs::path& chosen, const std::string& ext) {
    std::ofstream(queue, std::ios::trunc) << json_write(Json::array({chosen.string()}));
    Answer a =
        send_json("pick_save", Json{{"title", "Salvar"}, {"defaultName", "x." + ext}, {"ext", ext}, {"label", "X"}});
    EXPECT_TRUE(a.ok) << a.text;
    auto path = json_parse(a.text);
    return path && path->is_string() ? path->get<std::string>() : "";
  }
  // A company 42 with a contact, a deal, three interactions (one a stage change, one holding
  // JSON) and a document; another company 7 that must stay as it is.
  void seed() {
    insert(
        "INSERT INTO companies (id, scope, name, segment, city, site, instagram, phone, notes, legal_basis) "
        "VALUES (42, 'personal', 'Acme Ltda', 'varejo', 'Recife', 'acme.com', '@acme', '8199', 'boa', 'contrato')");
    insert("INSERT INTO companies (id, scope, name, phone) VALUES (7, 'personal', 'Outra', '1234')");
    insert(
        "INSERT INTO contacts (id, company_id, name, role, phone, email, decides, notes) "
        "VALUES (1, 42, 'Ana', 'CEO', '81988', 'ana@acme.com', 1, 'gosta de café')");
    insert("INSERT INTO contacts (id, company_id, name, email) VALUES (2, 7, 'Bia', 'bia@outra.com')");
    insert(
        "INSERT INTO opportunities (id, company_id, contact_id, title, value, stage_at, follow_up_at, follow_up) "
        "VALUES (5, 42, 1, 'Site', 150000, '2025-03-01', '2025-03-12T10:00', 'ligar')");
    insert(
        "INSERT INTO interactions (company_id, kind, text, at) VALUES "
        "(42, 'ligacao', 'falou do orçamento', '2025-03-02'), (42, 'estagio', 'contato → proposta', '2025-03-01'), "
        "(42, 'nota', '{\"b\": [1, 2], \"a\": true}', '2025-03-03'), (7, 'nota', 'fica', '2025-03-03')");
    insert(
        "INSERT INTO documents (id, scope, kind, number, title, company_id, contact_id, client_name, client_doc, "
        "issued_at) "
        "VALUES (9, 'personal', 'proposta', 1, 'Proposta site', 42, 1, 'Acme Ltda', '12.345.678/0001-90', "
        "'2025-03-04')");
  }
  std::string audit(const std::string& action) {
    return text("SELECT coalesce(group_concat(detail, ';'), '') FROM audit_log WHERE action = '" + action + "'");
  }
};

TEST_F(DataOut, CompanyExportWritesTheFiveMembersInOrder) {
  seed();
  const fs::path file = dir / "dados.json";
  Answer a = send_json("extras_company_export", Json{{"id", 42}, {"path", picked(file, "json")}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  const std::string body = file_text(file);
  ASSERT_FALSE(body.empty());
  EXPECT_NE(body.back(), '\n');
  EXPECT_EQ(body.substr(0, 17), "{\n  \"contatos\": [");
  auto parsed = json_parse(body);
  ASSERT_TRUE(parsed.ok()) << body;
  std::vector<std::string> keys;
  for (auto& [k, v] : parsed->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"contatos", "documentos", "empresa", "historico", "oportunidades"}));
  EXPECT_LT(body.find("\"contatos\""), body.find("\"documentos\""));
  EXPECT_LT(body.find("\"historico\""), body.find("\"oportunidades\""));
  const Json& d = *parsed;
  EXPECT_EQ(d["empresa"]["name"], "Acme Ltda");
  ASSERT_EQ(d["contatos"].size(), 1u);
  EXPECT_EQ(d["contatos"][0]["email"], "ana@acme.com");
  ASSERT_EQ(d["historico"].size(), 3u);  // oldest first, only this company's
  EXPECT_EQ(d["historico"][0]["kind"], "estagio");
  EXPECT_EQ(d["historico"][2]["text"], (Json{{"a", true}, {"b", {1, 2}}}));  // JSON text as JSON
  ASSERT_EQ(d["documentos"].size(), 1u);
  EXPECT_EQ(d["documentos"][0].size(), 7u);
  EXPECT_EQ(d["oportunidades"][0]["value"], 150000);
  EXPECT_EQ(audit("lgpd.export"), "{\"company\":42}");
}

TEST_F(DataOut, CompanyExportOfABareCompanyGivesEmptyArrays) {
  insert("INSERT INTO companies (id, scope, name) VALUES (3, 'personal', 'Só')");
  const fs::path file = dir / "so.json";
  ASSERT_TRUE(send_json("extras_company_export", Json{{"id", 3}, {"path", picked(file, "json")}}).ok);
  auto d = json_parse(file_text(file));
  ASSERT_TRUE(d.ok());
  for (const char* k : {"contatos", "documentos", "historico", "oportunidades"}) EXPECT_EQ((*d)[k], Json::array()) << k;
  EXPECT_NE(file_text(file).find("\"contatos\": []"), std::string::npos);
}

TEST_F(DataOut, CompanyExportRefusalsWriteNothing) {
  seed();
  const fs::path unknown = dir / "ninguem.json", txt = dir / "dados.txt", stray = dir / "solto.json";
  struct Case {
    const char* name;
    Json args;
    fs::path file;
    std::string want;
  } cases[] = {
      {"unknown company", Json{{"id", 999}, {"path", picked(unknown, "json")}}, unknown, "empresa não encontrada"},
      {"path never granted", Json{{"id", 42}, {"path", stray.string()}}, stray, std::string(dialog_path_refusal)},
      {"wrong extension", Json{{"id", 42}, {"path", picked(txt, "txt")}}, txt, "salve com a extensão .json"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("extras_company_export", c.args);
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
    EXPECT_FALSE(fs::exists(c.file)) << c.name;
  }
  // A grant serves once.
  const fs::path once = dir / "uma.json";
  const std::string path = picked(once, "json");
  ASSERT_TRUE(send_json("extras_company_export", Json{{"id", 42}, {"path", path}}).ok);
  EXPECT_EQ(send_json("extras_company_export", Json{{"id", 42}, {"path", path}}).text, dialog_path_refusal);
  EXPECT_EQ(audit("lgpd.export"), "{\"company\":42}");
}

TEST_F(DataOut, AnonymizeKeepsValuesAndDatesAndIsRepeatable) {
  seed();
  const std::string other_before = text(
      "SELECT group_concat(x, '|') FROM (SELECT name || phone AS x FROM companies WHERE id = 7 UNION ALL "
      "SELECT name || email FROM contacts WHERE company_id = 7 UNION ALL "
      "SELECT text FROM interactions WHERE company_id = 7)");
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 42}, {"scope", "personal"}}).ok);
  auto snapshot = [&] {
    return text(
               "SELECT name || '|' || segment || city || site || instagram || phone || notes || '|' || legal_basis || "
               "'|' || coalesce(note_path, '-') || '|' || scope FROM companies WHERE id = 42") +
           "\n" +
           text("SELECT name || '|' || role || phone || email || notes || '|' || decides FROM contacts WHERE id = 1") +
           "\n" +
           text(
               "SELECT group_concat(kind || ':' || text || ':' || at, ';') FROM "
               "(SELECT * FROM interactions WHERE company_id = 42 ORDER BY at)") +
           "\n" +
           text(
               "SELECT title || '|' || value || '|' || follow_up || '|' || follow_up_at || '|' || "
               "coalesce(note_path, '-') FROM opportunities WHERE id = 5") +
           "\n" +
           text(
               "SELECT coalesce(company_id, '-') || '|' || coalesce(contact_id, '-') || '|' || client_name || '|' || "
               "client_doc FROM documents WHERE id = 9");
  };
  const std::string after = snapshot();
  EXPECT_EQ(after,
            "Anonimizado 42||Anonimizado a pedido|-|personal\n"
            "Contato anonimizado||1\n"
            "estagio:contato → proposta:2025-03-01;ligacao:[removido a pedido do titular]:2025-03-02;"
            "nota:[removido a pedido do titular]:2025-03-03\n"
            "Site|150000||2025-03-12T10:00|-\n"
            "-|-|Acme Ltda|12.345.678/0001-90");
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 42}}).ok);
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(text("SELECT group_concat(x, '|') FROM (SELECT name || phone AS x FROM companies WHERE id = 7 UNION ALL "
                 "SELECT name || email FROM contacts WHERE company_id = 7 UNION ALL "
                 "SELECT text FROM interactions WHERE company_id = 7)"),
            other_before);
  EXPECT_EQ(audit("lgpd.anonymize"), "{\"company\":42};{\"company\":42}");
}

TEST_F(DataOut, AnonymizeOfAnUnknownCompanyChangesNothing) {
  seed();
  Answer a = send_json("extras_company_anonymize", Json{{"id", 999}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "empresa não encontrada");
  EXPECT_EQ(audit("lgpd.anonymize"), "");
  // No transaction was left open: a later write commits.
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 7}}).ok);
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 7"), "Anonimizado 7");
}

// --- the calendar file ---

TEST(IcsRules, BlockEndNextDayAndFold) {
  struct End {
    const char* start;
    int64_t minutes;
    const char* want;
  } ends[] = {
      {"2025-03-10T23:50", 30, "2025-03-10T23:59"},
      {"2025-03-10T09:15", 30, "2025-03-10T09:45"},
      {"2025-03-10T09:50", 75, "2025-03-10T11:05"},
      {"2025-03-10Txx:10", 5, "2025-03-10T00:15"},
  };
  for (const auto& c : ends) EXPECT_EQ(ics_block_end(c.start, c.minutes), c.want) << c.start;
  struct Next {
    const char* day;
    const char* want;
  } days[] = {
      {"2024-02-28", "20240229"}, {"2023-02-28", "20230301"}, {"2024-12-31", "20250101"}, {"2000-02-28", "20000229"},
      {"1900-02-28", "19000301"}, {"2025-04-30", "20250501"}, {"2025-01-31", "20250201"}, {"xxxx-yy-zz", "20000102"},
  };
  for (const auto& c : days) EXPECT_EQ(ics_next_day(c.day), c.want) << c.day;
  EXPECT_EQ(ics_compact_time("2025-03-10T09:05"), "20250310T090500");
  EXPECT_EQ(ics_escape("a\\b;c,d\ne"), "a\\\\b\\;c\\,d\\ne");
  const std::string short_line(73, 'a');
  EXPECT_EQ(ics_fold(short_line), short_line);
  EXPECT_EQ(ics_fold(short_line + "b"), short_line + "\r\n b");
  // An accented letter is one character, however many bytes it takes.
  std::string accented;
  for (int i = 0; i < 74; ++i) accented += "é";
  std::string want;
  for (int i = 0; i < 73; ++i) want += "é";
  EXPECT_EQ(ics_fold(accented), want + "\r\n é");
  std::string long_line(73 * 2 + 1, 'x');
  EXPECT_EQ(ics_fold(long_line), std::string(73, 'x') + "\r\n " + std::string(73, 'x') + "\r\n x");
}

const char* const ics_head =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorvelle//Agenda//PT\r\nCALSCALE:GREGORIAN\r\n"
    "X-WR-CALNAME:Quorvelle\r\n";

TEST_F(DataOut, IcsOfNothingIsTheHeaderAndTheEnd) {
  const fs::path file = dir / "agenda.ics";
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "0");
  EXPECT_EQ(file_text(file), std::string(ics_head) + "END:VCALENDAR\r\n");
}

TEST_F(DataOut, IcsEventsOfBlocksDueDatesFollowUpsAndBills) {
  const int64_t site = insert("INSERT INTO projects (scope, name) VALUES ('org:b', 'Site')");
  const int64_t old =
      insert("INSERT INTO projects (scope, name, archived_at) VALUES ('personal', 'Velho', '2025-01-01')");
  const int64_t open_col =
      insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + std::to_string(site) + ", 'A fazer', 1)");
  const int64_t done_col = insert("INSERT INTO board_columns (project_id, name, ord, done) VALUES (" +
                                  std::to_string(site) + ", 'Feito', 2, 1)");
  const std::string p = std::to_string(site);
  const int64_t both =
      insert("INSERT INTO tasks (project_id, column_id, title, due, sched_start, sched_min, ord) VALUES (" + p + ", " +
             std::to_string(open_col) + ", 'Layout, v2', '2024-02-28', '2025-03-10T23:50', 30, 1)");
  const int64_t bare = insert("INSERT INTO tasks (project_id, title, sched_start, ord) VALUES (" + p +
                              ", 'Sem coluna', '2025-03-11T09:00', 2)");
  insert("INSERT INTO tasks (project_id, column_id, title, due, ord) VALUES (" + p + ", " + std::to_string(done_col) +
         ", 'Pronta', '2025-03-01', 3)");
  insert("INSERT INTO tasks (project_id, title, due, ord) VALUES (" + std::to_string(old) +
         ", 'Arquivada', '2025-03-01', 1)");
  insert("INSERT INTO tasks (project_id, title, due, sched_start, ord) VALUES (" + p +
         ", 'Torta', '2025-3-1', '2025-03-1xT', 4)");
  const int64_t acme = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')");
  const std::string c = std::to_string(acme);
  const int64_t call =
      insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at, follow_up) VALUES (" + c +
             ", 'Site', '2025-03-01', '2025-03-12T10:00', 'ligar')");
  const int64_t day_only =
      insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at, follow_up) VALUES (" + c +
             ", 'Loja', '2025-03-01', '2023-02-28', '   ')");
  insert("INSERT INTO opportunities (company_id, title, stage, stage_at, follow_up_at) VALUES (" + c +
         ", 'Perdida', 'perdido', '2025-03-01', '2025-03-12')");
  insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at) VALUES (" + c +
         ", 'Curta', '2025-03-01', '2025-03')");
  const int64_t rent = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'out', 'Aluguel', 123456, "
      "'2024-12-31')");
  const int64_t tip = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('org:b', 'in', 'Gorjeta', 5, "
      "'2025-03-10')");
  insert(
      "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) VALUES ('personal', 'out', 'Paga', "
      "100, '2025-03-10', '2025-03-10')");

  const fs::path file = dir / "agenda.ics";
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "7");
  const std::string uid = "@agenda.quorvelle.local\r\nDTSTAMP:20250310T143005Z\r\n";
  const std::string want = std::string(ics_head) + "BEGIN:VEVENT\r\nUID:bloco-" + std::to_string(both) + uid +
                           "DTSTART:20250310T235000\r\nDTEND:20250310T235900\r\nSUMMARY:Layout\\, "
                           "v2\r\nDESCRIPTION:Projeto: Site\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:prazo-" +
                           std::to_string(both) + uid +
                           "DTSTART;VALUE=DATE:20240228\r\nDTEND;VALUE=DATE:20240229\r\nSUMMARY:Prazo: Layout\\, "
                           "v2\r\nDESCRIPTION:Projeto: Site\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:bloco-" +
                           std::to_string(bare) + uid +
                           "DTSTART:20250311T090000\r\nDTEND:20250311T093000\r\nSUMMARY:Sem "
                           "coluna\r\nDESCRIPTION:Projeto: Site\r\nEND:VEVENT\r\n"
                           // follow-ups come as the store yields them: here by their moment, through its index
                           "BEGIN:VEVENT\r\nUID:followup-" +
                           std::to_string(day_only) + uid +
                           "DTSTART;VALUE=DATE:20230228\r\nDTEND;VALUE=DATE:20230301\r\nSUMMARY:Follow-up: "
                           "Acme\r\nDESCRIPTION:Loja\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:followup-" +
                           std::to_string(call) + uid +
                           "DTSTART:20250312T100000\r\nDTEND:20250312T101500\r\nSUMMARY:Follow-up: "
                           "Acme\r\nDESCRIPTION:ligar (Site)\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:conta-" +
                           std::to_string(rent) + uid +
                           "DTSTART;VALUE=DATE:20241231\r\nDTEND;VALUE=DATE:20250101\r\nSUMMARY:A pagar: Aluguel (R$ "
                           "1.234\\,56)\r\nEND:VEVENT\r\n"
                           "BEGIN:VEVENT\r\nUID:conta-" +
                           std::to_string(tip) + uid +
                           "DTSTART;VALUE=DATE:20250310\r\nDTEND;VALUE=DATE:20250311\r\nSUMMARY:A receber: Gorjeta (R$ "
                           "0\\,05)\r\nEND:VEVENT\r\n"
                           "END:VCALENDAR\r\n";
  EXPECT_EQ(file_text(file), want);
}

TEST_F(DataOut, IcsRefusalsWriteNothing) {
  const fs::path txt = dir / "agenda.txt", stray = dir / "solta.ics";
  EXPECT_EQ(send_json("extras_ics_save", Json{{"path", picked(txt, "txt")}, {"stamp", "x"}}).text,
            "salve com a extensão .ics");
  EXPECT_EQ(send_json("extras_ics_save", Json{{"path", stray.string()}, {"stamp", "x"}}).text, dialog_path_refusal);
  EXPECT_FALSE(fs::exists(txt));
  EXPECT_FALSE(fs::exists(stray));
}

}  // namespace
