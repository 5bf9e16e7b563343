// The CRM: companies, contacts, interactions, funnel stages and opportunities, on a real
// encrypted database through the command dispatcher.
#include "business/crm.h"

#include <gtest/gtest.h>

#include "common/sql.h"
#include "fixtures/live.h"

namespace {

// The day most operations under test run on. Records made through `opp()` are saved on 2025-01-02
// instead, so a `stage_at` of 2025-03-07 proves that an operation restamped it, and 2025-01-02
// that it left it alone.
const std::string today = "2025-03-07";

// The helpers work on two levels. Writes go through the commands, so they pass the readers and the
// checks, while `history` and `state` read the tables by SQL and so show what was stored, whatever
// a command answered. Ids are kept as numbers and spliced into SQL as text.
struct Crm : LiveApp {
  // A new company of the scope through the command; its id.
  int64_t company(const std::string& name, const std::string& scope = "personal") {
    // A null id asks for a new row. `ok_id` fits here because a successful save answers with the
    // row's id, which the tests then use as a key for everything hung on the company.
    return ok_id("crm_company_save",
                 json_write(Json{{"company", {{"id", nullptr}, {"scope", scope}, {"name", name}}}}));
  }
  // The `id` key is left out altogether, which the reader takes as a new contact, just as an
  // explicit null does for companies and opportunities.
  int64_t contact(int64_t company_id, const std::string& name, bool decides = false) {
    return ok_id("crm_contact_save",
                 json_write(Json{{"contact", {{"companyId", company_id}, {"name", name}, {"decides", decides}}}}));
  }
  // A new opportunity through the command, with `extra` keys over the defaults; its id.
  int64_t opp(int64_t company_id, const std::string& stage, Json extra = Json::object()) {
    // The defaults hold no `value`, so a deal made without one in `extra` is refused when it is
    // won with an income. Tests that need that refusal rely on this; the others pass a value.
    Json o = {{"id", nullptr}, {"companyId", company_id}, {"title", "Site novo"}, {"stage", stage}};
    // `update` overwrites keys of the same name and adds the rest, so a caller can replace a
    // default such as the title as well as add `value` or `contactId`.
    o.update(extra);
    return ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2025-01-02"}}));
  }
  // The listed record of one opportunity, as the page would send it back.
  Json listed(int64_t id, const std::string& scope = "personal") {
    auto list = json_parse(ok("crm_opportunities", json_write(Json{{"scope", scope}})));
    // The scan goes through the public listing, so it also proves that the deal is visible in that
    // scope. Looking in the wrong scope ends in the failure below.
    for (const auto& o : *list)
      if (o["id"] == id) return o;
    // `ADD_FAILURE` marks the test as failed and goes on. The fatal `ASSERT_` macros can't be used
    // here, because they return without a value and this function must return a `Json`; the empty
    // object stands for the missing record.
    ADD_FAILURE() << "oportunidade " << id << " não listada";
    return Json::object();
  }
  // Returns the raw `Answer` rather than asserting success, so one helper serves both refused and
  // accepted saves. On success its text is the id of the opportunity.
  Answer save(const Json& o, const std::string& day = today) {
    return send_json("crm_opp_save", Json{{"opp", o}, {"today", day}});
  }
  // The stage-change texts of an opportunity, oldest first.
  std::vector<std::string> history(int64_t opp_id) {
    // The kind filter leaves out contacts typed by the user. Order is by id, hence by insertion,
    // because `at` holds only a day for these rows and several changes on one day would tie.
    return column("SELECT text FROM interactions WHERE kind = 'estagio' AND opportunity_id = " +
                  std::to_string(opp_id) + " ORDER BY id");
  }
  // "stage|chance|stage_at|closed_at|lost_reason|finance_tx|ord" of an opportunity.
  std::string state(int64_t id) {
    // In SQLite, joining NULL with `||` makes the whole result NULL, so the two nullable columns
    // go through `coalesce`. An empty reason shows as two bars in a row: a fresh deal with chance
    // 0 reads "proposta|0|2025-03-07|NULL||NULL|1".
    return text(
        "SELECT stage || '|' || chance || '|' || stage_at || '|' || coalesce(closed_at, 'NULL') || '|' || "
        "lost_reason || '|' || coalesce(finance_tx, 'NULL') || '|' || ord FROM opportunities WHERE id = " +
        std::to_string(id));
  }
};

// --- companies ---

TEST_F(Crm, CompanySaveChecksInOrderAndTrims) {
  // The padded name tests the trim, and both ids feed cases in the table below: `acme` is saved
  // again under its own id, `acao` is sent with a different scope.
  const int64_t acme = company(" Acme ");
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = " + std::to_string(acme)), "Acme");
  const int64_t acao = company("ação");
  // The cases run in order on one database, and the accepted ones stay: the clash in the first
  // case needs the row made above, and the re-save changes that row's name to lower case. Where a
  // record has two faults, the expected text shows which check comes first: scope, then name, then
  // score, then note, then the name clash.
  struct Case {
    const char* name;
    Json company;
    const char* want;  // the error, or "" for an accepted save
  } cases[] = {
      {"same name, other case, same scope",
       {{"scope", "personal"}, {"name", "ACME"}},
       "já existe uma empresa com esse nome neste escopo"},
      {"same name in another scope", {{"scope", "org:outra"}, {"name", "Acme"}}, ""},
      {"re-saved with its own id", {{"id", acme}, {"scope", "personal"}, {"name", "acme "}}, ""},
      {"accents are not folded", {{"scope", "personal"}, {"name", "AÇÃO"}}, ""},
      {"moved to another scope", {{"id", acao}, {"scope", "org:outra"}, {"name", "ação"}}, "empresa não encontrada"},
      {"id without a row", {{"id", 9999}, {"scope", "personal"}, {"name", "Zeta"}}, "empresa não encontrada"},
      {"scope trimmed is not a scope", {{"scope", " personal"}, {"name", "Zeta"}}, "escopo inválido"},
      {"scope org without id", {{"scope", "org:"}, {"name", "Zeta"}}, "escopo inválido"},
      {"scope org with a dot", {{"scope", "org:a.b"}, {"name", "Zeta"}}, "escopo inválido"},
      {"scope before name", {{"scope", "x"}, {"name", " "}}, "escopo inválido"},
      {"blank name", {{"scope", "personal"}, {"name", " \u00a0\u3000"}}, "dê um nome à empresa"},
      {"name before score", {{"scope", "personal"}, {"icpScore", 101}}, "dê um nome à empresa"},
      {"score 101", {{"scope", "personal"}, {"name", "Zeta"}, {"icpScore", 101}}, "a nota ICP vai de 0 a 100"},
      {"score -1", {{"scope", "personal"}, {"name", "Zeta"}, {"icpScore", -1}}, "a nota ICP vai de 0 a 100"},
      {"score before note",
       {{"scope", "personal"}, {"name", "Zeta"}, {"icpScore", 101}, {"notePath", "/x.md"}},
       "a nota ICP vai de 0 a 100"},
      {"absolute note",
       {{"scope", "personal"}, {"name", "Zeta"}, {"notePath", "/x.md"}},
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"backslash note",
       {{"scope", "personal"}, {"name", "Zeta"}, {"notePath", "\\x.md"}},
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"dot-dot note",
       {{"scope", "personal"}, {"name", "Zeta"}, {"notePath", "a/../b.md"}},
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"drive note",
       {{"scope", "personal"}, {"name", "Zeta"}, {"notePath", "C:x.md"}},
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"note before the name clash",
       {{"scope", "personal"}, {"name", "Acme"}, {"notePath", "a:b"}},
       "a nota precisa ser um caminho dentro da base de conhecimento"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("crm_company_save", Json{{"company", c.company}});
    // A non-empty `want` is compared with the whole answer. An accepted save answers with an id
    // the table can't know in advance, so there only the `ok` flag is checked and the text is
    // printed on failure.
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_TRUE(a.ok) << c.name << " → " << a.text;
  }
  EXPECT_EQ(count("SELECT count(*) FROM companies"), 4);  // Acme twice (two scopes), ação, AÇÃO
  // The re-save under its own id went through, so the clash check doesn't count the row being
  // saved, and the new spelling was trimmed from "acme " before it replaced "Acme".
  EXPECT_EQ(text("SELECT name FROM companies WHERE id = " + std::to_string(acme)), "acme");
}

TEST_F(Crm, CompanyFieldsAreStoredTrimmedExceptNotesAndScope) {
  // Inside the raw string `\\` is a JSON escape for one backslash, so the path sent is
  // `clientes\beta.md` with spaces around it. It is stored trimmed and with a forward slash. Score
  // 100 is the upper limit and is accepted.
  const int64_t id = ok_id("crm_company_save", R"({"company":{"id":null,"scope":"org:a-1","name":" Beta ",
    "segment":" Padaria ","city":" Recife ","site":" b.com ","instagram":" @b ","phone":" 81 ","notes":"  livre  ",
    "source":" Indicação ","icpScore":100,"legalBasis":" Contrato ","notePath":"  clientes\\beta.md "}})");
  // One string covers twelve columns, and a NULL in any of them would turn the whole string into
  // NULL and fail the comparison. Only the notes keep their outer spaces, as free text.
  EXPECT_EQ(text("SELECT name || '|' || segment || '|' || city || '|' || site || '|' || instagram || '|' || phone || "
                 "'|' || notes || '|' || source || '|' || icp_score || '|' || legal_basis || '|' || note_path || '|' "
                 "|| scope FROM companies WHERE id = " +
                 std::to_string(id)),
            "Beta|Padaria|Recife|b.com|@b|81|  livre  |Indicação|100|Contrato|clientes/beta.md|org:a-1");
  // A blank note path and an absent score store NULL.
  ok("crm_company_save", R"({"company":{"id":)" + std::to_string(id) + R"(,"scope":"org:a-1","name":"Beta",
    "notePath":"   ","icpScore":null}})");
  // No WHERE is needed, because the second save updated the same row and the table holds just that
  // one. The first save had put a path and a score there, so two NULLs mean that they were
  // cleared, not merely never set.
  EXPECT_EQ(text("SELECT coalesce(note_path, 'NULL') || coalesce(icp_score, 'NULL') FROM companies"), "NULLNULL");
  // The whole audit text is compared, so this also shows that the second save, an update, added no
  // line: only the creation is logged.
  EXPECT_EQ(audit(), "crm.company.create {\"id\":" + std::to_string(id) + ",\"scope\":\"org:a-1\"}\n");
}

TEST_F(Crm, CompanyListCarriesOpenFiguresAndLastContact) {
  const int64_t b = company("beta");
  const int64_t a = company("Alfa");
  const int64_t z = company("Zeta");
  // A company of another scope, which must be absent from the list below.
  company("Outra", "org:x");
  opp(a, "proposta", {{"value", 1000}, {"monthly", true}});
  opp(a, "contato", {{"value", 500}});
  // Made open and then won, so its 7000 must drop out of Alfa's figures. What stays is 1000 + 500
  // = 1500 over two deals; the monthly one counts once, at its plain value.
  const int64_t won = opp(a, "contato", {{"value", 7000}});
  ok("crm_opp_win", json_write(Json{{"id", won}, {"today", today}}));
  const int64_t lost = opp(b, "contato", {{"value", 9000}});
  ok("crm_opp_lose", json_write(Json{{"id", lost}, {"today", today}, {"reason", "Preço"}}));
  // The latest moment is sent second, so neither the first nor the last inserted row gives the
  // right answer. Compared as text, "2025-03-07T09:30" comes after "2025-03-07", since it has the
  // same beginning and is longer.
  for (const char* at : {"2025-03-07", "2025-03-07T09:30", "2025-03-06T23:59"})
    ok("crm_interaction_add",
       json_write(Json{{"interaction", {{"companyId", a}, {"kind", "nota"}, {"text", "x"}, {"at", at}}}}));

  // The raw text is kept beside the parsed form: the figures are checked on parsed values, the key
  // order on the text itself.
  const std::string list = ok("crm_companies", R"({"scope":"personal"})");
  auto parsed = json_parse(list);
  ASSERT_TRUE(parsed.ok());
  // Each row becomes one string, so a mismatch prints readably. The expected order, Alfa, beta,
  // Zeta, ignores case: plain byte order would put "Zeta" before "beta".
  std::vector<std::string> rows;
  for (const auto& c : *parsed)
    rows.push_back(c["name"].get<std::string>() + " " + c["openValue"].dump() + " " + c["openCount"].dump() + " " +
                   c["lastContact"].dump());
  // Alfa's stage changes are later than nothing, yet they are no contact; beta and Zeta only have
  // stage changes, or nothing at all.
  EXPECT_EQ(rows, (std::vector<std::string>{"Alfa 1500 2 \"2025-03-07T09:30\"", "beta 0 0 null", "Zeta 0 0 null"}));
  (void)z;
  // The answer is the record writer's own text, every key in order.
  std::vector<Company> loaded = crm_companies_load(conn(), "personal").value();
  // The array is rebuilt from the records that `crm_companies_load` returns, each written on its
  // own and joined by commas, and must match the command's answer byte for byte.
  std::string expected = "[";
  for (size_t i = 0; i < loaded.size(); ++i) expected += (i ? "," : "") + json_write(OJson(loaded[i]));
  EXPECT_EQ(list, expected + "]");
  // The rebuilt text comes from the same writer as the answer, so a changed key order would alter
  // both alike. This literal beginning fixes `id` and `scope` as the first two keys independently.
  EXPECT_EQ(list.substr(0, list.find(",\"name\"")), "[{\"id\":" + std::to_string(a) + ",\"scope\":\"personal\"");
  EXPECT_EQ(err("crm_companies", R"({"scope":"nenhum escopo"})"), "escopo inválido");
}

TEST_F(Crm, ListingsLeaveOutUnreadableRowsAndReportStepFailures) {
  const int64_t a = company("Alfa");
  // The bad rows go in by SQL, as the commands take text from JSON and can't carry a blob. SQLite
  // lets a text column hold one unless the table is declared strict.
  exec("INSERT INTO companies (scope, name) VALUES ('personal', X'FF00')");                // a blob
  // The cast changes the type to text and leaves the bytes as they are, so this row passes a check
  // of the column type and can only be caught by a check of the encoding.
  exec("INSERT INTO companies (scope, name) VALUES ('personal', CAST(X'C328' AS TEXT))");  // not UTF-8
  exec("INSERT INTO contacts (company_id, name) VALUES (" + std::to_string(a) + ", 'Ana')");
  // The name is readable here and only the e-mail is a blob: one unreadable column is enough to
  // drop the whole row from the list.
  exec("INSERT INTO contacts (company_id, name, email) VALUES (" + std::to_string(a) + ", 'Bia', X'00')");
  exec("INSERT INTO interactions (company_id, kind, text, at) VALUES (" + std::to_string(a) +
       ", 'nota', 'ok', '2025-01-01'), (" + std::to_string(a) + ", 'nota', X'00', '2025-01-02')");
  // Each list holds exactly its one readable row, and the command still succeeds: a bad row is
  // left out without an error, unlike the failures further down.
  EXPECT_EQ(json_parse(ok("crm_companies", R"({"scope":"personal"})"))->size(), 1u);
  EXPECT_EQ(json_parse(ok("crm_contacts", R"({"scope":"personal"})"))->size(), 1u);
  EXPECT_EQ(json_parse(ok("crm_interactions", json_write(Json{{"companyId", a}})))->size(), 1u);

  // A failure while stepping through the rows is the answer, never a shortened list.
  for (int i = 0; i < 50; ++i)
    exec("INSERT INTO companies (scope, name) VALUES ('personal', 'C" + std::to_string(i) + "')");
  // The handler below must convert to a plain C function pointer, so its lambda can't capture
  // anything. A static local can be used without a capture.
  static int ticks;
  // A static keeps its value between runs in one process, so it is set explicitly for when the
  // test is repeated.
  ticks = 0;
  // With an interval of 1 SQLite calls the handler about once per virtual machine instruction, and
  // a non-zero return aborts the running statement with "interrupted". The first 20 calls let it
  // get going and the 21st stops it; the fifty extra companies make sure that the company list is
  // still running by then.
  sqlite3_progress_handler(
      conn(), 1, [](void*) { return ++ticks > 20 ? 1 : 0; }, nullptr);
  for (const auto& [cmd, args] :
       std::vector<std::pair<std::string, std::string>>{{"crm_companies", R"({"scope":"personal"})"},
                                                        {"crm_contacts", R"({"scope":"personal"})"},
                                                        {"crm_interactions", json_write(Json{{"companyId", a}})}}) {
    // Each command gets its own 20 calls. Without the reset the counter would already be past the
    // limit and the next command would be stopped at its first call.
    ticks = 0;
    Answer got = send(cmd, args);
    EXPECT_FALSE(got.ok) << cmd << " → " << got.text;
    EXPECT_EQ(got.text, "interrupted") << cmd;
  }
  // A null callback removes the handler. Left in place, it would go on aborting later statements
  // on this connection.
  sqlite3_progress_handler(conn(), 0, nullptr, nullptr);
}

TEST_F(Crm, FailedAuditWriteIsTheAnswerWhileTheChangeStays) {
  // Both records are made while the audit table still exists, since a save that can't write its
  // audit line answers with an error and `ok_id` would fail.
  const int64_t a = company("Alfa");
  const int64_t o = opp(a, "contato", {{"value", 100}});
  // From here each audit write fails with SQLite's own message, while the business tables go on
  // working. That separates the change from its log line: the answer is an error, yet the data is
  // there.
  exec("DROP TABLE audit_log");
  EXPECT_EQ(err("crm_company_save", R"({"company":{"scope":"personal","name":"Beta"}})"), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM companies WHERE name = 'Beta'"), 1);
  // The win writes a deal, a history entry and an income as one unit, but the audit line lies
  // outside it. So the two checks below find the deal at `ganho` and one transaction although the
  // command reported an error. Sending the same win again would be refused, as the deal is already
  // won.
  EXPECT_EQ(err("crm_opp_win", json_write(Json{{"id", o}, {"today", today}, {"income", {{"due", today}}}})),
            "no such table: audit_log");
  EXPECT_EQ(state(o).substr(0, 6), "ganho|");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(err("crm_opp_delete", json_write(Json{{"id", o}})), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 0);
  EXPECT_EQ(err("crm_company_delete", json_write(Json{{"id", a}})), "no such table: audit_log");
  EXPECT_EQ(count("SELECT count(*) FROM companies WHERE id = " + std::to_string(a)), 0);
}

// Two kinds of dependents are told apart here. Rows that mean nothing without the company go with
// it; rows with a value of their own, such as documents, hours and reports, stay and lose only the
// link.
TEST_F(Crm, DeletingACompanyCascadesOrDetaches) {
  const int64_t a = company("Alfa");
  const int64_t keep = company("Fica");
  const std::string id = std::to_string(a);
  const int64_t ct = contact(a, "Ana");
  const int64_t o = opp(a, "contato", {{"value", 5000}, {"contactId", ct}});
  // A win with an income answers with the id of the transaction, kept as text so that it can be
  // compared with the ledger after the deletion.
  const std::string tx = ok("crm_opp_win", json_write(Json{{"id", o}, {"today", today}, {"income", {{"due", today}}}}));
  // A deal of the other company, so the final count of 1 shows that only the deleted company's
  // deals went.
  opp(keep, "contato");
  // One row is put in each dependent table by SQL. The later checks on the detached tables read
  // without a WHERE, which works only as long as each holds this single row.
  exec("INSERT INTO interactions (company_id, kind, text, at) VALUES (" + id + ", 'nota', 'x', '2025-01-01')");
  exec("INSERT INTO mkt_touches (company_id, channel, at) VALUES (" + id + ", 'instagram', '2025-01-01')");
  exec("INSERT INTO company_rates (company_id, rate) VALUES (" + id + ", 10000)");
  exec("INSERT INTO company_packages (company_id, minutes) VALUES (" + id + ", 600)");
  exec("INSERT INTO briefings (scope, company_id, data) VALUES ('personal', " + id + ", '{}')");
  exec("INSERT INTO leads (scope, name, source, match_key, company_id) VALUES ('personal', 'L', 'manual', 'l', " + id +
       ")");
  // The document points to the company, the contact and the deal at once, so it meets both the
  // direct detaching and the loss of the two rows that are deleted along with the company.
  exec(
      "INSERT INTO documents (scope, kind, number, title, company_id, contact_id, opportunity_id, issued_at) VALUES "
      "('personal', 'proposta', 1, 'P', " +
      id + ", " + std::to_string(ct) + ", " + std::to_string(o) + ", '2025-01-01')");
  exec("INSERT INTO time_entries (scope, company_id, title, day) VALUES ('personal', " + id + ", 'T', '2025-01-01')");
  exec(
      "INSERT INTO client_reports (scope, kind, number, company_id, title, period_from, period_to, data) VALUES "
      "('personal', 'extrato', 1, " +
      id + ", 'R', '2025-01-01', '2025-01-31', '{}')");
  exec(
      "INSERT INTO biz_model_uses (scope, model_key, model_name, data, company_id) VALUES ('personal', 'p:x', 'X', "
      "'{}', " +
      id + ")");

  EXPECT_EQ(ok("crm_company_delete", json_write(Json{{"id", a}})), "null");
  for (const char* table :
       {"contacts", "opportunities", "interactions", "mkt_touches", "company_rates", "company_packages", "briefings"})
    EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE company_id = " + id), 0) << table;
  for (const char* table : {"leads", "documents", "time_entries", "client_reports", "biz_model_uses"})
    EXPECT_EQ(text(std::string("SELECT coalesce(company_id, 'NULL') FROM ") + table), "NULL") << table;
  // The contact and the deal disappeared through the company, and their deletion in turn cleared
  // these two links while the document stayed.
  EXPECT_EQ(text("SELECT coalesce(contact_id, 'NULL') || coalesce(opportunity_id, 'NULL') FROM documents"), "NULLNULL");
  EXPECT_EQ(text("SELECT id FROM transactions"), tx);  // the won deal's income stays
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 1);
  // An id without a row answers null like a real deletion, and it is logged as well, as the second
  // search in the audit text below shows.
  EXPECT_EQ(ok("crm_company_delete", R"({"id":4242})"), "null");
  const std::string log = audit();
  EXPECT_NE(log.find("crm.company.delete {\"id\":" + id + "}\n"), std::string::npos) << log;
  EXPECT_NE(log.find("crm.company.delete {\"id\":4242}\n"), std::string::npos) << log;
}

// --- contacts ---

TEST_F(Crm, ContactSaveRulesAndList) {
  const int64_t a = company("Alfa");
  const int64_t b = company("Beta");
  company("Gama", "org:x");
  // The first case shows that the name is checked before the company. The e-mail check asks for an
  // "@" and a "." anywhere: " a.b@c " passes after trimming though its dot comes before the at. An
  // unknown company is caught only by the database's foreign key, so SQLite's message is the
  // answer; a key in the wrong case is ignored, leaves no valid company and ends the same way.
  struct Case {
    const char* name;
    Json contact;
    const char* want;
  } cases[] = {
      {"empty contact names the name first", Json::object(), "dê um nome ao contato"},
      {"blank name", {{"companyId", a}, {"name", "  "}}, "dê um nome ao contato"},
      {"e-mail without a dot", {{"companyId", a}, {"name", "X"}, {"email", "a@b"}}, "e-mail inválido"},
      {"e-mail without an at", {{"companyId", a}, {"name", "X"}, {"email", "a.b"}}, "e-mail inválido"},
      {"dot before the at", {{"companyId", a}, {"name", "Ana"}, {"email", " a.b@c "}}, ""},
      {"empty e-mail", {{"companyId", a}, {"name", "zuleica"}, {"decides", true}}, ""},
      {"another company", {{"companyId", b}, {"name", "Bruno"}}, ""},
      {"unknown company", {{"companyId", 999}, {"name", "Y"}}, "FOREIGN KEY constraint failed"},
      {"capital C key is skipped", {{"CompanyId", a}, {"name", "Y"}}, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    Answer got = send_json("crm_contact_save", Json{{"contact", c.contact}});
    if (*c.want)
      EXPECT_EQ(got.text, c.want) << c.name;
    else
      EXPECT_TRUE(got.ok) << c.name << " → " << got.text;
  }
  const int64_t ana = std::stoll(text("SELECT id FROM contacts WHERE name = 'Ana'"));
  EXPECT_EQ(text("SELECT email FROM contacts WHERE id = " + std::to_string(ana)), "a.b@c");
  // A contact is looked up by id and company together, so sending it with another company doesn't
  // move it but finds nothing.
  EXPECT_EQ(err("crm_contact_save", json_write(Json{{"contact", {{"id", ana}, {"companyId", b}, {"name", "Ana"}}}})),
            "contato não encontrado");
  // The whole text is compared, which fixes the key order and the empty defaults too. Within Alfa,
  // zuleica comes before Ana because she decides, against the alphabet; Bruno of Beta follows
  // after all of Alfa's contacts.
  EXPECT_EQ(ok("crm_contacts", R"({"scope":"personal"})"),
            "[{\"id\":" + text("SELECT id FROM contacts WHERE name = 'zuleica'") +
                ",\"companyId\":" + std::to_string(a) +
                ",\"name\":\"zuleica\",\"role\":\"\",\"phone\":\"\",\"email\":\"\",\"decides\":true,\"notes\":\"\"},"
                "{\"id\":" +
                std::to_string(ana) + ",\"companyId\":" + std::to_string(a) +
                ",\"name\":\"Ana\",\"role\":\"\",\"phone\":\"\",\"email\":\"a.b@c\",\"decides\":false,\"notes\":\"\"},"
                "{\"id\":" +
                text("SELECT id FROM contacts WHERE name = 'Bruno'") + ",\"companyId\":" + std::to_string(b) +
                ",\"name\":\"Bruno\",\"role\":\"\",\"phone\":\"\",\"email\":\"\",\"decides\":false,\"notes\":\"\"}]");
  EXPECT_EQ(ok("crm_contacts", R"({"scope":"org:x"})"), "[]");

  // Deleting a contact leaves its opportunities without one; an unknown id is no error.
  const int64_t o = opp(a, "contato", {{"contactId", ana}});
  EXPECT_EQ(ok("crm_contact_delete", json_write(Json{{"id", ana}})), "null");
  EXPECT_EQ(text("SELECT coalesce(contact_id, 'NULL') FROM opportunities WHERE id = " + std::to_string(o)), "NULL");
  EXPECT_EQ(ok("crm_contact_delete", R"({"id":777})"), "null");
  // Saving and deleting contacts writes no audit line. The search is for the English word, so the
  // stage key "contato" could not match it by accident.
  EXPECT_EQ(audit().find("contact"), std::string::npos);
}

// --- the readers ---

TEST_F(Crm, ArgumentReadersRefuseBeforeTheBody) {
  const int64_t a = company("Alfa");
  const int64_t o = opp(a, "contato");
  // Taken before the table is built, because one case sends this exact text back and expects the
  // deal's own id as the answer.
  const std::string listed_opp = json_write(listed(o));
  // Type errors name the full path of the field, such as `opp.value`, and come before business
  // rules such as a missing title. A whole number written as 4800.0 is refused too, and derived
  // keys like `openValue` are type-checked although they aren't stored. Unknown keys are skipped.
  struct Case {
    const char* cmd;
    // A record may also come as a list, read by position: `[null,999,"Ana"]` fills id, company and
    // name and gets as far as the foreign key. Too many items are refused, as with 21 values for
    // an `opp` of at most 20. The income needs at least its due day, so an empty list fails.
    // 9223372036854775808 is one more than a signed 64-bit integer holds.
    std::string args;
    std::string want;
  } cases[] = {
      {"crm_opp_save", R"({"opp":{"value":4800.0},"today":"2025-03-07"})",
       "`opp.value` precisa ser um número inteiro, sem casas decimais"},
      {"crm_opp_save", R"({"opp":{"value":1.5,"chance":"x"},"today":"2025-03-07"})",
       "`opp.chance` precisa ser um número inteiro"},
      {"crm_opp_save", R"({"opp":{},"today":"2025-03-07"})", "dê um nome à oportunidade"},
      {"crm_opp_save", R"({"opp":{"title":"T","stage":"contato"},"today":"2025-03-07"})", "empresa não encontrada"},
      {"crm_opp_save", R"({"opp":{"title":"T","stage":"contato","CompanyId":1},"today":"2025-03-07"})",
       "empresa não encontrada"},
      {"crm_opp_save", R"({"opp":{"stranger":null,"title":" "},"today":"2025-03-07"})", "dê um nome à oportunidade"},
      {"crm_opp_save", R"({"opp":null,"today":"2025-03-07"})",
       "`opp` precisa ser um objeto"},
      {"crm_opp_save", R"({"opp":{"stageAt":null},"today":"2025-03-07"})",
       "`opp.stageAt` precisa ser um texto"},
      {"crm_opp_save", R"({"opp":{"monthly":1},"today":"2025-03-07"})",
       "`opp.monthly` precisa ser verdadeiro ou falso"},
      {"crm_opp_save", R"({"opp":{"title":"T"}})",
       "`today` é obrigatório"},
      {"crm_opp_save",
       R"({"opp":[null,1,null,"T",0,false,"contato",0,"",null,"","",null,null,null,0,"","",null,"",1],"today":"2025-03-07"})",
       "`opp` precisa ser uma lista de 0 a 20 itens"},
      {"crm_opp_save", "{\"opp\":" + listed_opp + ",\"today\":\"2025-03-07\"}", std::to_string(o)},
      {"crm_opp_win", R"({"id":1,"today":"2025-03-07","income":{}})",
       "`income.due` é obrigatório"},
      {"crm_opp_win", R"({"id":1,"today":"2025-03-07","income":[]})",
       "`income` precisa ser uma lista de 1 a 3 itens"},
      {"crm_opp_win", R"({"id":1,"today":"2025-03-07","income":["a","b","c","d"]})",
       "`income` precisa ser uma lista de 1 a 3 itens"},
      {"crm_opp_win", R"({"id":1,"today":"2025-03-07","income":"2025-04-10"})",
       "`income` precisa ser um objeto"},
      {"crm_opp_win", R"({"id":1,"today":"2025-03-07","income":{"due":null}})",
       "`income.due` precisa ser um texto"},
      {"crm_opp_win", R"({"id":999,"today":"2025-03-07","income":["2025-04-10"]})", "oportunidade não encontrada"},
      {"crm_opp_move", R"({"id":1,"stage":"contato","ord":3.0,"today":"2025-03-07"})",
       "`ord` precisa ser um número inteiro, sem casas decimais"},
      {"crm_opp_move", R"({"id":"1","stage":"contato","ord":3,"today":"2025-03-07"})",
       "`id` precisa ser um número inteiro"},
      {"crm_opp_lose", R"({"id":1,"today":"2025-03-07","reason":null})",
       "`reason` precisa ser um texto"},
      {"crm_contact_save", R"({"contact":{"decides":1}})",
       "`contact.decides` precisa ser verdadeiro ou falso"},
      {"crm_contact_save", R"({"contact":{"id":7.0}})",
       "`contact.id` precisa ser um número inteiro, sem casas decimais"},
      {"crm_contact_save", R"({"contact":{"companyId":9223372036854775808}})",
       "`contact.companyId` é um número grande demais"},
      {"crm_contact_save", R"({"contact":[null,1,"a","","","",false,"",9]})",
       "`contact` precisa ser uma lista de 0 a 8 itens"},
      {"crm_contact_save", R"({"contact":[null,999,"Ana"]})", "FOREIGN KEY constraint failed"},
      {"crm_company_save", R"({"company":{"scope":"personal","name":"N","segment":null}})",
       "`company.segment` precisa ser um texto"},
      {"crm_company_save", R"({"company":{"scope":"personal","name":"N","openValue":null}})",
       "`company.openValue` precisa ser um número inteiro"},
      {"crm_company_save", R"({"company":{"scope":"personal","name":"N","openCount":1.5}})",
       "`company.openCount` precisa ser um número inteiro, sem casas decimais"},
      {"crm_company_save", R"({"company":5})",
       "`company` precisa ser um objeto"},
      {"crm_interactions", R"({"companyId":"5"})",
       "`companyId` precisa ser um número inteiro"},
      {"crm_interaction_add", R"({"interaction":{"at":5}})",
       "`interaction.at` precisa ser um texto"},
      {"crm_companies", R"({"scope":null})", "`scope` precisa ser um texto"},
  };
  // The arguments go out as raw text. Building them through a `Json` value would make it harder to
  // see exactly which spelling of a number reaches the reader.
  for (const auto& c : cases) EXPECT_EQ(send(c.cmd, c.args).text, c.want) << c.cmd << " " << c.args;
  // The company sent back as listed, derived keys included, saves; the derived keys are ignored.
  auto companies = json_parse(ok("crm_companies", R"({"scope":"personal"})"));
  // Alfa is the only company stored, so the first entry is the one to send back; the refused saves
  // in the table left no others.
  Json back = (*companies)[0];
  back["openValue"] = 99;
  back["lastContact"] = "2030-01-01";
  EXPECT_EQ(ok("crm_company_save", json_write(Json{{"company", back}})), std::to_string(a));
  // The one accepted `crm_opp_save` in the table carried an existing id and updated that deal; the
  // refused ones wrote nothing, so the count is still 1.
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 1);
}

// --- stages ---

TEST_F(Crm, StageChancesAndLabels) {
  // The lookup takes the stage key exactly: a capital letter or a leading space gives `nullopt`,
  // which is different from the valid chance 0 of `perdido`. Callers must test for a value, not
  // for zero.
  EXPECT_EQ(crm_stage_chance("ganho"), 100);
  EXPECT_EQ(crm_stage_chance("perdido"), 0);
  EXPECT_EQ(crm_stage_chance("reuniao"), 35);
  EXPECT_EQ(crm_stage_chance("Perdido"), std::nullopt);
  EXPECT_EQ(crm_stage_chance(""), std::nullopt);
  EXPECT_EQ(crm_stage_chance(" ganho"), std::nullopt);
  EXPECT_EQ(crm_stage_label(conn(), "contato"), "Primeiro contato");
  // Only a `name` that is text and isn't blank after trimming replaces the default label. A wrong
  // type at any level, broken JSON or a missing row falls back to the default instead of failing,
  // and `hidden` has no effect on the label.
  struct Case {
    const char* name;
    const char* vocab;  // the setting's stored text; nullptr: no row
    const char* proposta;
    const char* contato;
  } cases[] = {
      {"no setting", nullptr, "Proposta enviada", "Primeiro contato"},
      {"renamed and trimmed", R"({"stages":{"proposta":{"name":"  Orçamento entregue ","hidden":true}}})",
       "Orçamento entregue", "Primeiro contato"},
      {"name of spaces", R"({"stages":{"proposta":{"name":"   "}}})", "Proposta enviada", "Primeiro contato"},
      {"name of Unicode spaces", R"({"stages":{"proposta":{"name":"\u00a0\u2003"}}})", "Proposta enviada",
       "Primeiro contato"},
      {"name is a number", R"({"stages":{"proposta":{"name":12}}})", "Proposta enviada", "Primeiro contato"},
      {"name is null", R"({"stages":{"proposta":{"name":null}}})", "Proposta enviada", "Primeiro contato"},
      {"stages is an array", R"({"stages":[{"name":"X"}]})", "Proposta enviada", "Primeiro contato"},
      {"entry is a text", R"({"stages":{"proposta":"X"}})", "Proposta enviada", "Primeiro contato"},
      {"not an object", R"(["x"])", "Proposta enviada", "Primeiro contato"},
      {"not JSON", "{stages:", "Proposta enviada", "Primeiro contato"},
      {"hidden keeps its label", R"({"stages":{"contato":{"hidden":true}}})", "Proposta enviada", "Primeiro contato"},
      {"hidden with its own name", R"({"stages":{"contato":{"name":"Oi","hidden":true}}})", "Proposta enviada", "Oi"},
  };
  for (const auto& c : cases) {
    // Removes the row left by the previous case. Without it, the case with a null `vocab` would
    // only be right as long as it stays first.
    exec("DELETE FROM settings WHERE key = 'ui.vocab'");
    if (c.vocab) setting_raw("ui.vocab", c.vocab);
    // Both labels are read in each case, so a renamed stage is also shown to leave the other one
    // at its own label.
    EXPECT_EQ(crm_stage_label(conn(), "proposta"), c.proposta) << c.name;
    EXPECT_EQ(crm_stage_label(conn(), "contato"), c.contato) << c.name;
  }
}

TEST_F(Crm, HistoryTextsCarryTheLabelsCurrentWhenWritten) {
  const int64_t a = company("Alfa");
  const int64_t o = opp(a, "contato");
  // The first entry is already written with the default labels. Renaming the stage now affects
  // just the entries written from here on.
  setting_raw("ui.vocab", R"({"stages":{"proposta":{"name":"  Orçamento entregue "}}})");
  ok("crm_opp_move", json_write(Json{{"id", o}, {"stage", "proposta"}, {"ord", 5}, {"today", today}}));
  // A number isn't a usable name, so the label goes back to the default. The same stage is
  // therefore "Orçamento entregue" in the second entry and "Proposta enviada" in the third: labels
  // are fixed as text when the entry is written, not looked up when it is read.
  setting_raw("ui.vocab", R"({"stages":{"proposta":{"name":12}}})");
  ok("crm_opp_move", json_write(Json{{"id", o}, {"stage", "negociacao"}, {"ord", 5}, {"today", today}}));
  EXPECT_EQ(history(o), (std::vector<std::string>{"Oportunidade criada no estágio Primeiro contato",
                                                  "Movida: Primeiro contato → Orçamento entregue",
                                                  "Movida: Proposta enviada → Negociação"}));
}

// --- opportunities ---

TEST_F(Crm, OpportunitySaveChecksInOrder) {
  const int64_t a = company("Alfa");
  const int64_t b = company("Beta");
  const int64_t ana = contact(a, "Ana");
  const int64_t bia = contact(b, "Bia");
  const int64_t o = opp(a, "contato");
  // Cases with two faults fix the order of the checks: the day before the title, the note before
  // the company, the contact before the closed stage. Values are accepted up to and including
  // 100000000000, and a day must exist in the calendar: 29 February passes in 2028 and fails in
  // 2025.
  struct Case {
    const char* name;
    // An empty `{}` in the table makes this a null value, not an empty object, which matters where
    // the changes are merged below.
    Json changes;  // over a valid new opportunity of Alfa
    std::string day;
    const char* want;
  } cases[] = {
      {"day with slashes", {}, "07/03/2025", "data no formato AAAA-MM-DD"},
      {"day before title", {{"title", ""}}, "2025-3-07", "data no formato AAAA-MM-DD"},
      {"month 13", {}, "2025-13-07", "data no formato AAAA-MM-DD"},
      {"a day February lacks", {}, "2025-02-29", "data no formato AAAA-MM-DD"},
      {"blank title", {{"title", " \t"}}, today, "dê um nome à oportunidade"},
      {"stage with a capital", {{"stage", "Contato"}}, today, "estágio desconhecido"},
      {"empty stage", {{"stage", ""}}, today, "estágio desconhecido"},
      {"chance 101", {{"chance", 101}}, today, "a chance vai de 0 a 100%"},
      {"chance -1", {{"chance", -1}}, today, "a chance vai de 0 a 100%"},
      {"negative value", {{"value", -1}}, today, "valor inválido"},
      {"value too big", {{"value", 100000000001}}, today, "valor inválido"},
      {"largest value", {{"value", 100000000000}}, today, ""},
      {"follow-up with a time", {{"followUpAt", "2025-03-10T09:30"}}, today, ""},
      {"follow-up day only", {{"followUpAt", "2025-03-10"}}, today, ""},
      {"follow-up out of range",
       {{"followUpAt", "2025-13-45"}},
       today,
       "follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM"},
      {"follow-up on a day February lacks",
       {{"followUpAt", "2027-02-31"}},
       today,
       "follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM"},
      {"follow-up on a leap day with a time", {{"followUpAt", "2028-02-29T09:00"}}, today, ""},
      {"follow-up hour one digit",
       {{"followUpAt", "2025-03-10T9:30"}},
       today,
       "follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM"},
      {"follow-up with a space",
       {{"followUpAt", "2025-03-10 09:30"}},
       today,
       "follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM"},
      {"follow-up empty", {{"followUpAt", ""}}, today, "follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM"},
      {"note with dot-dot",
       {{"notePath", "a/../b"}},
       today,
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"note with a colon",
       {{"notePath", "a:b"}},
       today,
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"note absolute", {{"notePath", "/a.md"}}, today, "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"note before company",
       {{"notePath", "/a.md"}, {"companyId", 999}},
       today,
       "a nota precisa ser um caminho dentro da base de conhecimento"},
      {"unknown company", {{"companyId", 999}}, today, "empresa não encontrada"},
      {"contact of another company", {{"contactId", bia}}, today, "o contato precisa ser da mesma empresa"},
      {"unknown contact", {{"contactId", 9999}}, today, "o contato precisa ser da mesma empresa"},
      {"new at ganho", {{"stage", "ganho"}}, today, "crie a oportunidade aberta e depois marque ganho ou perdido"},
      {"new at perdido", {{"stage", "perdido"}}, today, "crie a oportunidade aberta e depois marque ganho ou perdido"},
      {"contact before the closed stage",
       {{"contactId", bia}, {"stage", "ganho"}},
       today,
       "o contato precisa ser da mesma empresa"},
      {"edit of an unknown id", {{"id", 9999}}, today, "oportunidade não encontrada"},
      {"edit changing company", {{"id", o}, {"companyId", b}}, today, "a oportunidade não muda de empresa"},
      {"edit into ganho", {{"id", o}, {"stage", "ganho"}}, today, "use Ganho ou Perdido para fechar"},
      {"edit into perdido", {{"id", o}, {"stage", "perdido"}}, today, "use Ganho ou Perdido para fechar"},
      {"edit with its contact", {{"id", o}, {"contactId", ana}}, today, ""},
  };
  for (const auto& c : cases) {
    // A record that would be accepted as it is, so a refusal can only come from the changes laid
    // over it.
    Json rec = {{"id", nullptr}, {"companyId", a}, {"title", "Site"}, {"stage", "contato"}, {"chance", 15}};
    // `update` throws when given something that isn't an object, and the cases without changes
    // hold null, so those skip the merge.
    if (c.changes.is_object()) rec.update(c.changes);
    Answer got = save(rec, c.day);
    if (*c.want)
      EXPECT_EQ(got.text, c.want) << c.name;
    else
      EXPECT_TRUE(got.ok) << c.name << " → " << got.text;
  }
  // Nothing of a refused save was written: the accepted ones plus the first, each with one entry.
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 5);
  // The count matches the deals, because a creation writes one entry and the accepted edit, which
  // stays in its stage, writes none.
  EXPECT_EQ(count("SELECT count(*) FROM interactions"), 5);
}

TEST_F(Crm, OpportunityFieldsAsStoredAndListed) {
  const int64_t a = company("Alfa");
  const int64_t ana = contact(a, "Ana");
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 0);
  // The record sends all twenty keys, several of them with values the server must decide itself.
  // `stageAt`, `lostReason`, `closedAt`, `financeTx`, `ord` and the names and scope taken from the
  // company are expected to be ignored, while the title, follow-up text and note path are trimmed.
  Answer first = save({{"id", nullptr},
                       {"companyId", a},
                       {"contactId", ana},
                       {"title", " Loja "},
                       {"value", 4800},
                       {"monthly", true},
                       {"stage", "proposta"},
                       {"chance", 0},
                       {"stageAt", "1999-01-01"},
                       {"followUpAt", "2025-03-10T09:30"},
                       {"followUp", " ligar "},
                       {"lostReason", "x"},
                       {"closedAt", "1999-01-01"},
                       {"financeTx", 5},
                       {"notePath", "  clientes\\acme.md "},
                       {"ord", 77},
                       {"createdAt", "x"},
                       {"company", "Outra"},
                       {"contact", nullptr},
                       {"scope", "org:z"}});
  ASSERT_TRUE(first.ok) << first.text;
  const int64_t o = std::stoll(first.text);
  EXPECT_EQ(state(o), "proposta|0|2025-03-07|NULL||NULL|1");  // chance as sent; the first ord is 1
  const int64_t b = company("Beta", "org:b");
  const int64_t second = opp(b, "identificado");
  // `ord` is the last field of `state()`, so the text after the last bar is the number alone.
  EXPECT_EQ(state(second).substr(state(second).rfind('|') + 1), "2");  // one past every scope's highest

  Json l = listed(o);
  const std::string raw = ok("crm_opportunities", R"({"scope":"personal"})");
  // The comparison stops before `createdAt`, whose value the test doesn't fix. Everything up to
  // there must match in content and key order.
  EXPECT_EQ(raw.substr(0, raw.find(",\"createdAt\"")),
            "[{\"id\":" + std::to_string(o) + ",\"companyId\":" + std::to_string(a) +
                ",\"contactId\":" + std::to_string(ana) +
                ",\"title\":\"Loja\",\"value\":4800,\"monthly\":true,\"stage\":\"proposta\",\"chance\":0,"
                "\"stageAt\":\"2025-03-07\",\"followUpAt\":\"2025-03-10T09:30\",\"followUp\":\"ligar\","
                "\"lostReason\":\"\",\"closedAt\":null,\"financeTx\":null,\"notePath\":\"clientes/acme.md\",\"ord\":1");
  // These three are read from the linked rows when listing, not from what was sent: the save had
  // given "Outra", null and "org:z".
  EXPECT_EQ(l["company"], "Alfa");
  EXPECT_EQ(l["contact"], "Ana");
  EXPECT_EQ(l["scope"], "personal");
  EXPECT_EQ(history(o), std::vector<std::string>{"Oportunidade criada no estágio Proposta enviada"});

  // Sent back as listed with the read-only keys changed: nothing of them is stored, no entry.
  l["company"] = "X";
  l["scope"] = "org:q";
  l["ord"] = 99;
  l["closedAt"] = "2020-01-01";
  l["financeTx"] = 3;
  // Unlike the keys above, the note path can be edited: a path of spaces clears it, which the
  // check on `note_path` below confirms.
  l["notePath"] = "  ";
  // Saved on a later day but in the same stage, so `stage_at` must stay 2025-03-07. Were it
  // restamped on each save, the state below would show 2025-04-01.
  ASSERT_TRUE(save(l, "2025-04-01").ok);
  EXPECT_EQ(state(o), "proposta|0|2025-03-07|NULL||NULL|1");
  EXPECT_EQ(text("SELECT coalesce(note_path, 'NULL') FROM opportunities WHERE id = " + std::to_string(o)), "NULL");
  EXPECT_EQ(history(o).size(), 1u);

  // The list holds every stage, by ord then id, and nothing of other scopes.
  exec("UPDATE opportunities SET ord = 1");
  const int64_t third = opp(a, "contato");
  ok("crm_opp_lose", json_write(Json{{"id", third}, {"today", today}, {"reason", "Preço"}}));
  // The newest deal gets the lowest `ord`, so it must be listed first although its id is the
  // highest. It is also lost, which shows that closed deals are listed; the deal of "org:b" is
  // absent.
  exec("UPDATE opportunities SET ord = 0 WHERE id = " + std::to_string(third));
  std::vector<int64_t> ids;
  const Json all = json_parse(ok("crm_opportunities", R"({"scope":"personal"})")).value();
  for (const auto& x : all) ids.push_back(x["id"]);
  EXPECT_EQ(ids, (std::vector<int64_t>{third, o}));
  EXPECT_EQ(ok("crm_opportunities", R"({"scope":"org:nada"})"), "[]");
}

// Every row of the stage lifecycle: from a stored state, one operation, what it leaves.
TEST_F(Crm, StageLifecycle) {
  const int64_t a = company("Alfa");
  // Each case starts from a seeded chance of 20, which isn't the chance of the stages used here. A
  // save keeps the 20 it sends back, while a move to another stage takes that stage's own chance,
  // as with 35 for `reuniao`. `stage_at` changes only with the stage, except that losing a lost
  // deal again restamps it. Reopening clears the closing day and the reason but keeps the income
  // link.
  struct Case {
    const char* name;
    const char* from;   // stored stage before the operation
    const char* op;     // "save:<stage>", "move:<stage>", "win", "lose", "delete"
    const char* want;   // the error, or "" when accepted
    const char* after;  // state() afterwards, "" when the opportunity is gone
    const char* entry;  // the new history entry, "" for none
  } cases[] = {
      {"save to another open stage", "contato", "save:reuniao", "", "reuniao|20|2025-03-07|NULL||NULL|1",
       "Movida: Primeiro contato → Reunião marcada"},
      {"move to another open stage takes its chance", "contato", "move:reuniao", "",
       "reuniao|35|2025-03-07|NULL||NULL|9", "Movida: Primeiro contato → Reunião marcada"},
      {"save within its stage", "contato", "save:contato", "", "contato|20|2025-01-01|NULL||NULL|1", ""},
      {"move within its stage changes only ord", "contato", "move:contato", "", "contato|20|2025-01-01|NULL||NULL|9",
       ""},
      {"save a won deal at its own stage", "ganho", "save:ganho", "", "ganho|20|2025-01-01|2025-02-01||7|1", ""},
      {"save a lost deal at its own stage", "perdido", "save:perdido", "",
       "perdido|20|2025-01-01|2025-02-01|Preço|NULL|1", ""},
      {"reopen a won deal", "ganho", "save:negociacao", "", "negociacao|20|2025-03-07|NULL||7|1",
       "Reaberta: Ganho → Negociação"},
      {"reopen a lost deal by a move", "perdido", "move:conversa", "", "conversa|25|2025-03-07|NULL||NULL|9",
       "Reaberta: Perdido → Em conversa"},
      {"save an open deal into ganho", "contato", "save:ganho", "use Ganho ou Perdido para fechar",
       "contato|20|2025-01-01|NULL||NULL|1", ""},
      {"save a won deal into perdido", "ganho", "save:perdido", "use Ganho ou Perdido para fechar",
       "ganho|20|2025-01-01|2025-02-01||7|1", ""},
      {"move into ganho", "contato", "move:ganho", "use Ganho ou Perdido para fechar",
       "contato|20|2025-01-01|NULL||NULL|1", ""},
      {"move into an unknown stage", "contato", "move:fechado", "estágio desconhecido",
       "contato|20|2025-01-01|NULL||NULL|1", ""},
      {"win an open deal", "negociacao", "win", "", "ganho|100|2025-03-07|2025-03-07||NULL|1",
       "Ganho (vinha de Negociação)"},
      {"win a lost deal", "perdido", "win", "", "ganho|100|2025-03-07|2025-03-07||NULL|1", "Ganho (vinha de Perdido)"},
      {"win a won deal", "ganho", "win", "já está como ganho", "ganho|20|2025-01-01|2025-02-01||7|1", ""},
      {"lose an open deal", "diagnostico", "lose", "", "perdido|0|2025-03-07|2025-03-07|Sem verba|NULL|1",
       "Perdido em Diagnóstico: Sem verba"},
      {"lose a won deal keeps its income link", "ganho", "lose", "", "perdido|0|2025-03-07|2025-03-07|Sem verba|7|1",
       "Perdido em Ganho: Sem verba"},
      {"lose a lost deal again", "perdido", "lose", "", "perdido|0|2025-03-07|2025-03-07|Sem verba|NULL|1",
       "Perdido em Perdido: Sem verba"},
      {"delete at any stage", "ganho", "delete", "", "", ""},
  };
  for (const auto& c : cases) {
    // Each case starts from clean tables, so the counts and the queries without a WHERE below see
    // only the rows of the current case.
    exec("DELETE FROM opportunities; DELETE FROM interactions; DELETE FROM transactions");
    // A transaction with the fixed id 7, for the won deals to point to through `finance_tx`. A
    // link to 7 in the resulting state then means that it was kept.
    exec(
        "INSERT INTO transactions (id, scope, kind, description, amount, due) VALUES "
        "(7, 'personal', 'in', 'Alfa', 100, '2025-01-01')");
    const std::string from = c.from;
    const bool won = from == "ganho", lost = from == "perdido";
    // The deal is put straight into its starting state by SQL. That leaves no history entry for
    // its creation, so any entry found afterwards was written by the operation under test.
    const int64_t o = insert(
        "INSERT INTO opportunities (company_id, title, value, stage, chance, stage_at, follow_up_at, follow_up, "
        "closed_at, lost_reason, finance_tx, ord) VALUES (" +
        std::to_string(a) + ", 'Site', 100, '" + from + "', 20, '2025-01-01', '2025-03-10', 'ligar', " +
        (won || lost ? "'2025-02-01'" : "NULL") + ", '" + (lost ? "Preço" : "") + "', " + (won ? "7" : "NULL") +
        ", 1)");
    const std::string op = c.op;
    Answer got;
    // `rfind` with start position 0 matches only at the beginning, which makes it a prefix test.
    // Both prefixes, "save:" and "move:", are five characters long, hence `substr(5)`.
    if (op.rfind("save:", 0) == 0) {
      // The save sends the record back as listed with only the stage changed, so the stored chance
      // of 20 travels with it and is stored again.
      Json rec = listed(o);
      rec["stage"] = op.substr(5);
      got = save(rec);
    } else if (op.rfind("move:", 0) == 0) {
      // The stored `ord` is 1, so a 9 in the resulting state shows that the move took the new
      // position. A refused move leaves the 1.
      got = send_json("crm_opp_move", Json{{"id", o}, {"stage", op.substr(5)}, {"ord", 9}, {"today", today}});
    } else if (op == "win") {
      got = send_json("crm_opp_win", Json{{"id", o}, {"today", today}, {"income", nullptr}});
    } else if (op == "lose") {
      // The reason is sent with spaces around it and expected without them, both in the deal and
      // in the history entry.
      got = send_json("crm_opp_lose", Json{{"id", o}, {"today", today}, {"reason", "  Sem verba "}});
    } else {
      got = send_json("crm_opp_delete", Json{{"id", o}});
    }
    if (*c.want)
      EXPECT_EQ(got.text, c.want) << c.name;
    else
      EXPECT_TRUE(got.ok) << c.name << " → " << got.text;
    // After a deletion there is no row for `state()` to describe, so an empty `after` switches the
    // check to the number of deals, which must be 0.
    EXPECT_EQ(*c.after ? state(o) : std::to_string(count("SELECT count(*) FROM opportunities")),
              *c.after ? c.after : "0")
        << c.name;
    const auto entries = history(o);
    // With no entry expected, an empty history compares equal to "". The next check limits the
    // operation to a single entry, so one that wrote two would fail.
    EXPECT_EQ(entries.empty() ? "" : entries.back(), c.entry) << c.name;
    EXPECT_LE(entries.size(), 1u) << c.name;
    // The win and the loss clear the follow-up; a save keeps the one sent.
    if (*c.after && (op == "win" || op == "lose") && !*c.want) {
      // The day is NULL and the text empty, so the joined result is just "NULL". The row was
      // seeded with '2025-03-10' and 'ligar', so this shows both being cleared.
      EXPECT_EQ(text("SELECT coalesce(follow_up_at, 'NULL') || follow_up FROM opportunities"), "NULL") << c.name;
    }
    if (*c.entry) {
      // The entry carries the day sent with the operation, not the machine's clock.
      EXPECT_EQ(text("SELECT at FROM interactions"), today) << c.name;
    }
  }
}

TEST_F(Crm, WinRecordsTheExpectedIncomeAllOrNothing) {
  const int64_t a = company("Acme Ltda");
  // A monthly deal is recorded as a single income of one month's value, 150000; the repetition
  // appears only in the notes, as "(por mês)".
  const int64_t monthly = opp(a, "negociacao", {{"value", 150000}, {"monthly", true}, {"title", "Gestão"}});
  const std::string tx =
      ok("crm_opp_win", json_write(Json{{"id", monthly}, {"today", today}, {"income", {{"due", "2025-04-10"}}}}));
  // The income is described by the company name and takes its notes from the deal's title. With no
  // category sent it falls under "Serviços", the account stays empty, and `paid_at` is NULL
  // because the money is only expected.
  EXPECT_EQ(text("SELECT id || '|' || scope || '|' || kind || '|' || description || '|' || category || '|' || "
                 "account || '|' || amount || '|' || due || '|' || coalesce(paid_at, 'NULL') || '|' || notes "
                 "FROM transactions"),
            tx + "|personal|in|Acme Ltda|Serviços||150000|2025-04-10|NULL|Gestão (por mês)");
  EXPECT_EQ(state(monthly), "ganho|100|2025-03-07|2025-03-07||" + tx + "|1");
  // A second win is refused before anything is written; the count below would be 2 if the income
  // came first and stayed.
  EXPECT_EQ(err("crm_opp_win", json_write(Json{{"id", monthly}, {"today", today}, {"income", {{"due", today}}}})),
            "já está como ganho");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_NE(audit().find("crm.opp.win {\"financeTx\":" + tx + ",\"id\":" + std::to_string(monthly) + "}"),
            std::string::npos)
      << audit();

  // Category and account trimmed; a one-off deal's notes are its title alone.
  const int64_t once = opp(a, "contato", {{"value", 900}, {"title", "Logo"}});
  const std::string tx2 =
      ok("crm_opp_win",
         json_write(Json{{"id", once}, {"today", today}, {"income", {"2025-05-01", " Design ", " Itaú "}}}));
  // The income was sent as a list, read by position as due day, category and account. The missing
  // "(por mês)" marks the deal as a one-off.
  EXPECT_EQ(text("SELECT category || '|' || account || '|' || notes FROM transactions WHERE id = " + tx2),
            "Design|Itaú|Logo");

  // Refusals inside the win leave the deal, its history and the ledger as they were.
  const int64_t zero = opp(a, "contato");
  const int64_t bad_due = opp(a, "contato", {{"value", 100}});
  // The states are taken before the refused attempts and compared afterwards, so a win that
  // changed the deal before checking the income would show up here.
  const std::string before_zero = state(zero), before_due = state(bad_due);
  EXPECT_EQ(err("crm_opp_win", json_write(Json{{"id", zero}, {"today", today}, {"income", {{"due", today}}}})),
            "dê um valor à oportunidade para criar a receita");
  EXPECT_EQ(
      err("crm_opp_win", json_write(Json{{"id", bad_due}, {"today", today}, {"income", {{"due", "10/04/2025"}}}})),
      "datas no formato AAAA-MM-DD");
  // Two dates can fail in a win, each with its own message: "data" for the day of the win and
  // "datas" for the due day of the income.
  EXPECT_EQ(err("crm_opp_win", json_write(Json{{"id", bad_due}, {"today", "07/03/2025"}})),
            "data no formato AAAA-MM-DD");
  EXPECT_EQ(state(zero), before_zero);
  EXPECT_EQ(state(bad_due), before_due);
  EXPECT_EQ(history(zero).size(), 1u);
  EXPECT_EQ(history(bad_due).size(), 1u);
  // The two incomes are those of the first two wins; none of the three refused attempts added one.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 2);

  // Without income the deal is won, the answer null, an earlier link kept.
  EXPECT_EQ(ok("crm_opp_win", json_write(Json{{"id", zero}, {"today", today}})), "null");
  EXPECT_NE(audit().find("crm.opp.win {\"financeTx\":null,\"id\":" + std::to_string(zero) + "}"), std::string::npos);
  ok("crm_opp_lose", json_write(Json{{"id", monthly}, {"today", today}, {"reason", "Desistiu"}}));
  EXPECT_EQ(ok("crm_opp_win", json_write(Json{{"id", monthly}, {"today", today}, {"income", nullptr}})), "null");
  // Losing the deal and winning it again with a null income left `finance_tx` pointing to the
  // first transaction.
  EXPECT_EQ(state(monthly), "ganho|100|2025-03-07|2025-03-07||" + tx + "|1");

  // Deleting a won deal leaves its income in the ledger.
  EXPECT_EQ(ok("crm_opp_delete", json_write(Json{{"id", monthly}})), "null");
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE id = " + tx), 1);
  EXPECT_EQ(ok("crm_opp_delete", R"({"id":31337})"), "null");
  EXPECT_NE(audit().find("crm.opp.delete {\"id\":31337}"), std::string::npos);
}

TEST_F(Crm, WinningAgainReplacesTheEarlierIncomeWhileItIsStillExpected) {
  const int64_t a = company("Acme Ltda");
  const int64_t o = opp(a, "negociacao", {{"value", 50000}, {"title", "Site"}});
  // Answers with the id of the income as text, so an update in place and a new row can be told
  // apart by comparing ids.
  auto win = [&](const std::string& due) {
    return ok("crm_opp_win", json_write(Json{{"id", o}, {"today", today}, {"income", {{"due", due}}}}));
  };
  // A won deal can't be won again, so each further win needs this step back to an open stage. It
  // goes through a normal save, which keeps `finance_tx`, and that kept link is how the next win
  // finds the earlier income.
  auto reopen = [&](int64_t value) {
    Json r = listed(o);
    r["stage"] = "negociacao";
    r["value"] = value;
    ASSERT_TRUE(save(r).ok);
  };
  auto ledger = [&] {
    return column(
        "SELECT id || '|' || amount || '|' || due || '|' || coalesce(paid_at, 'NULL') FROM transactions "
        "ORDER BY id");
  };
  const std::string first = win("2025-04-10");
  reopen(60000);
  // The same id comes back: the unpaid income was updated, taking the new value 60000 and the new
  // due day, and no second row was added.
  EXPECT_EQ(win("2025-05-10"), first);
  EXPECT_EQ(ledger(), std::vector<std::string>{first + "|60000|2025-05-10|NULL"});
  EXPECT_EQ(state(o), "ganho|100|2025-03-07|2025-03-07||" + first + "|1");
  EXPECT_NE(audit().find("crm.opp.win {\"financeTx\":" + first + ",\"id\":" + std::to_string(o) + "}"),
            std::string::npos);

  // Received money stays as it was; the next win expects new money.
  ASSERT_TRUE(send_json("finance_paid", Json{{"id", std::stoll(first)}, {"day", "2025-05-10"}}).ok);
  reopen(60000);
  const std::string second = win("2025-06-10");
  EXPECT_NE(second, first);
  EXPECT_EQ(ledger(),
            (std::vector<std::string>{first + "|60000|2025-05-10|2025-05-10", second + "|60000|2025-06-10|NULL"}));
  // An earlier income deleted in Finanças leaves nothing to replace.
  ASSERT_TRUE(send_json("finance_delete", Json{{"id", std::stoll(second)}}).ok);
  reopen(60000);
  const std::string third = win("2025-07-10");
  EXPECT_EQ(ledger(),
            (std::vector<std::string>{first + "|60000|2025-05-10|2025-05-10", third + "|60000|2025-07-10|NULL"}));
}

TEST_F(Crm, WinInsideACallersTransactionRollsBackOnlyItsOwnWrites) {
  const int64_t a = company("Alfa");
  const int64_t zero = opp(a, "contato");
  const int64_t good = opp(a, "contato", {{"value", 300}});
  // SQLite has no nested BEGIN, so a win called inside an open transaction can't start another,
  // and a plain ROLLBACK in it would throw away the caller's writes as well.
  exec("BEGIN");
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due) VALUES ('personal', 'out', 'X', 1, "
      "'2025-01-01')");
  // Called directly instead of through the command, so that it runs on this connection within the
  // transaction opened above. The deal has no value, so the income is refused partway through the
  // win.
  auto refused = crm_opp_mark_won(conn(), zero, today, WinIncome{today, "", ""});
  // A success is mapped to "" so that the error is read only when there is one; an unexpected
  // success then fails the comparison.
  EXPECT_EQ(refused.ok() ? "" : refused.error(), "dê um valor à oportunidade para criar a receita");
  // SQLite reports autocommit as off while an explicit transaction is open. If the refused win had
  // rolled back everything, it would be on again here.
  EXPECT_FALSE(sqlite3_get_autocommit(conn()));  // the caller's transaction is still open
  auto won = crm_opp_mark_won(conn(), good, today, WinIncome{today, "", ""});
  ASSERT_TRUE(won.ok()) << won.error();
  // The result has two layers: the outer one says whether the win succeeded, the inner one whether
  // an income id exists. It does here, since an income was asked for.
  EXPECT_TRUE(won->has_value());
  // Undoes the caller's own row and the successful win together, so the win must not have
  // committed anything on its own account.
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(state(good).substr(0, 8), "contato|");
  EXPECT_EQ(history(good).size(), 1u);
}

TEST_F(Crm, MoveAndLoseRules) {
  const int64_t a = company("Alfa");
  // The chance of 0 is sent on purpose: it differs from what the stage would give, so a move that
  // wrongly reset the chance would be visible.
  const int64_t o = opp(a, "proposta", {{"chance", 0}});
  EXPECT_EQ(state(o), "proposta|0|2025-01-02|NULL||NULL|1");
  // The two commands check in different orders. A move looks for the deal first, then at the stage
  // and last at the day, so the bad day "x" goes unnoticed in the first three cases. A loss checks
  // the day, then the reason, and looks for the deal last.
  struct Case {
    const char* cmd;
    Json args;
    const char* want;
  } cases[] = {
      {"crm_opp_move", {{"id", 999}, {"stage", "ganho"}, {"ord", 1}, {"today", "x"}}, "oportunidade não encontrada"},
      {"crm_opp_move",
       {{"id", o}, {"stage", "perdido"}, {"ord", 1}, {"today", "x"}},
       "use Ganho ou Perdido para fechar"},
      {"crm_opp_move", {{"id", o}, {"stage", "Contato"}, {"ord", 1}, {"today", "x"}}, "estágio desconhecido"},
      {"crm_opp_move",
       {{"id", o}, {"stage", "contato"}, {"ord", 1}, {"today", "2025/03/07"}},
       "data no formato AAAA-MM-DD"},
      {"crm_opp_lose", {{"id", 999}, {"today", "7 mar"}, {"reason", ""}}, "data no formato AAAA-MM-DD"},
      {"crm_opp_lose",
       {{"id", 999}, {"today", today}, {"reason", " \u00a0 "}},
       "diga o motivo: ele aparece no relatório"},
      {"crm_opp_lose", {{"id", 999}, {"today", today}, {"reason", "Preço"}}, "oportunidade não encontrada"},
  };
  for (const auto& c : cases) EXPECT_EQ(send_json(c.cmd, c.args).text, c.want) << c.cmd << " " << c.args.dump();
  EXPECT_EQ(state(o), "proposta|0|2025-01-02|NULL||NULL|1");
  // A move within the same stage changes the position only. A negative `ord` is accepted, and no
  // history entry is written.
  EXPECT_EQ(ok("crm_opp_move", json_write(Json{{"id", o}, {"stage", "proposta"}, {"ord", -1}, {"today", today}})),
            "null");
  EXPECT_EQ(state(o), "proposta|0|2025-01-02|NULL||NULL|-1");
  EXPECT_EQ(history(o).size(), 1u);
}

TEST_F(Crm, LostCountsOverEveryScope) {
  const int64_t a = company("Alfa");
  const int64_t b = company("Beta", "org:b");
  auto lose = [&](int64_t company_id, const std::string& reason) {
    const int64_t o = opp(company_id, "contato");
    ok("crm_opp_lose", json_write(Json{{"id", o}, {"today", today}, {"reason", reason}}));
    return o;
  };
  lose(a, "Preço");
  lose(b, "Preço");
  lose(a, " Preço ");
  lose(a, "Sem resposta");
  // Lost and then reopened, so it must leave the count: "Sem resposta" ends at 1, not 2.
  const int64_t reopened = lose(a, "Sem resposta");
  ok("crm_opp_move", json_write(Json{{"id", reopened}, {"stage", "contato"}, {"ord", 1}, {"today", today}}));
  const int64_t blank = opp(a, "contato");
  // Forced by SQL, since the command refuses a loss without a reason. Such a row must not appear
  // as a group with an empty name.
  exec("UPDATE opportunities SET stage = 'perdido' WHERE id = " + std::to_string(blank));
  // "Preço" reaches 3 from two companies in different scopes, including the one sent as " Preço ",
  // which was trimmed when it was stored.
  EXPECT_EQ(ok("crm_lost_counts"), R"([["Preço",3],["Sem resposta",1]])");
}

// --- interactions ---

TEST_F(Crm, InteractionAddRulesAndHistoryOrder) {
  const int64_t a = company("Alfa");
  const int64_t b = company("Beta");
  const int64_t mine = opp(a, "contato");
  const int64_t theirs = opp(b, "contato");
  // The kind is checked before the day and the text before the opportunity. The kind `estagio` is
  // refused here because only stage changes may write it. An unknown company is again stopped by
  // the foreign key, not by a check of its own.
  struct Case {
    const char* name;
    Json changes;
    const char* want;
  } cases[] = {
      {"bare day", {{"at", "2025-03-07"}}, ""},
      {"day and time", {{"at", "2025-03-07T09:30"}}, ""},
      {"last day of the year", {{"at", "2025-12-31"}}, ""},
      {"out of range", {{"at", "2025-13-45"}}, "data no formato AAAA-MM-DD"},
      {"a day February lacks, with a time", {{"at", "2025-02-29T10:00"}}, "data no formato AAAA-MM-DD"},
      {"with its opportunity", {{"opportunityId", mine}, {"at", "2025-03-06"}}, ""},
      {"day without padding", {{"at", "2025-3-7"}}, "data no formato AAAA-MM-DD"},
      {"space for the T", {{"at", "2025-03-07 09:30"}}, "data no formato AAAA-MM-DD"},
      {"with seconds", {{"at", "2025-03-07T09:30:00"}}, "data no formato AAAA-MM-DD"},
      {"empty day", {{"at", ""}}, "data no formato AAAA-MM-DD"},
      {"kind with a capital", {{"kind", "Nota"}}, "tipo de contato desconhecido"},
      {"stage-change kind", {{"kind", "estagio"}}, "tipo de contato desconhecido"},
      {"kind before day", {{"kind", ""}, {"at", ""}}, "tipo de contato desconhecido"},
      {"blank text", {{"text", " \n "}}, "escreva o que aconteceu"},
      {"text before opportunity", {{"text", ""}, {"opportunityId", theirs}}, "escreva o que aconteceu"},
      {"another company's opportunity", {{"opportunityId", theirs}}, "a oportunidade precisa ser da mesma empresa"},
      {"unknown company", {{"companyId", 999}}, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    // A valid record with a padded text, which is expected back as "falamos". Cases that don't set
    // a day use 2025-03-01, which isn't in the list below because all of them are refused.
    Json rec = {{"id", nullptr}, {"companyId", a}, {"kind", "ligacao"}, {"text", " falamos "}, {"at", "2025-03-01"}};
    rec.update(c.changes);
    Answer got = send_json("crm_interaction_add", Json{{"interaction", rec}});
    if (*c.want)
      EXPECT_EQ(got.text, c.want) << c.name;
    else
      EXPECT_TRUE(got.ok) << c.name << " → " << got.text;
  }
  const std::string list = ok("crm_interactions", json_write(Json{{"companyId", a}}));
  std::vector<std::string> ats;
  const Json history_list = json_parse(list).value();
  for (const auto& i : history_list) ats.push_back(i["at"].get<std::string>() + " " + i["kind"].get<std::string>());
  // Newest first, compared as text, so on one day the entry with a time precedes the one without.
  // The last row is the entry from creating the deal, dated 2025-01-02 by `opp()`.
  EXPECT_EQ(ats, (std::vector<std::string>{"2025-12-31 ligacao", "2025-03-07T09:30 ligacao", "2025-03-07 ligacao",
                                           "2025-03-06 ligacao", "2025-01-02 estagio"}));
  const std::string first = text("SELECT id FROM interactions WHERE at = '2025-12-31'");
  // Cutting at the first closing brace isolates the first object, whose key order and trimmed text
  // are then compared exactly.
  EXPECT_EQ(list.substr(0, list.find('}') + 1), "[{\"id\":" + first + ",\"companyId\":" + std::to_string(a) +
                                                    ",\"opportunityId\":null,\"kind\":\"ligacao\",\"text\":\"falamos\","
                                                    "\"at\":\"2025-12-31\"}");
  // Same `at`: the higher id first.
  ok("crm_interaction_add",
     json_write(Json{{"interaction", {{"companyId", b}, {"kind", "nota"}, {"text", "1"}, {"at", "2025-01-01"}}}}));
  ok("crm_interaction_add",
     json_write(Json{{"interaction", {{"companyId", b}, {"kind", "nota"}, {"text", "2"}, {"at", "2025-01-01"}}}}));
  std::vector<std::string> texts;
  const Json of_beta = json_parse(ok("crm_interactions", json_write(Json{{"companyId", b}}))).value();
  for (const auto& i : of_beta) texts.push_back(i["text"]);
  // The creation entry comes first because its day, 2025-01-02, is later than that of the two
  // notes; these tie on 2025-01-01 and fall back to the higher id.
  EXPECT_EQ(texts, (std::vector<std::string>{"Oportunidade criada no estágio Primeiro contato", "2", "1"}));
  EXPECT_EQ(ok("crm_interactions", R"({"companyId":4444})"), "[]");

  // Deleting: a stage-change row answers null and stays; an unknown id is no error.
  const std::string stage_row =
      text("SELECT id FROM interactions WHERE kind = 'estagio' AND company_id = " + std::to_string(a));
  // The answer is the same null as for a real deletion, so a caller can't tell from it that the
  // row was kept; the count below shows that it was.
  EXPECT_EQ(ok("crm_interaction_delete", "{\"id\":" + stage_row + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM interactions WHERE id = " + stage_row), 1);
  EXPECT_EQ(ok("crm_interaction_delete", "{\"id\":" + first + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM interactions WHERE id = " + first), 0);
  EXPECT_EQ(ok("crm_interaction_delete", R"({"id":987654})"), "null");
  // Deleting an opportunity takes its interactions with it.
  ok("crm_opp_delete", json_write(Json{{"id", mine}}));
  // This removes the stage-change entry too, which the interaction command had refused to delete:
  // it is protected on its own but goes with its deal.
  EXPECT_EQ(
      count("SELECT count(*) FROM interactions WHERE opportunity_id IS NOT NULL AND company_id = " + std::to_string(a)),
      0);
}

TEST_F(Crm, ShapeHelpers) {
  // The form must match exactly, with ASCII digits, a capital T and nothing around it, and the day
  // must also exist: "0000-99-99T09:30" has the right form and is still refused.
  struct Case {
    const char* at;
    bool ok;
  } whens[] = {
      {"2025-03-07", true},        {"2025-03-07T09:30", true}, {"0000-99-99T09:30", false},  {"2028-02-29T23:59", true},
      {"2025-03-07t09:30", false}, {"2025-03-07T09:3", false}, {"2025-03-07T0930", false},   {" 2025-03-07", false},
      {"2025-03-07 ", false},      {"２０２５-03-07", false},  {"2025-03-07T09:30Z", false},
  };
  for (const auto& c : whens) EXPECT_EQ(crm_when_check(c.at), c.ok) << c.at;
  // Backslashes become slashes, and a path of spaces counts as none. Two dots in a row are refused
  // wherever they stand, so "a..b.md" fails although it names no parent folder.
  struct Note {
    std::optional<std::string> in;
    const char* want;  // the stored path, "NULL" for none, "!" for a refusal
  } notes[] = {
      {std::nullopt, "NULL"}, {" \t", "NULL"}, {" clientes\\acme.md ", "clientes/acme.md"},
      {"a/b.md", "a/b.md"},   {"/x.md", "!"},  {"\\x.md", "!"},
      {"a/../b.md", "!"},     {"C:x.md", "!"}, {"a..b.md", "!"},
  };
  for (const auto& n : notes) {
    auto r = crm_note_path_check(n.in);
    // `r` is unwrapped twice: a failed check gives "!", a successful one without a path gives
    // "NULL", and otherwise the inner string is compared.
    EXPECT_EQ(!r ? "!" : (*r ? **r : "NULL"), std::string(n.want)) << n.in.value_or("(none)");
    if (!r) {
      EXPECT_EQ(r.error(), "a nota precisa ser um caminho dentro da base de conhecimento");
    }
  }
}

}  // namespace
