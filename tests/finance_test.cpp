// The cash-flow ledger and its six commands, on a real encrypted database through the command
// dispatcher.
#include "finance.h"

#include <gtest/gtest.h>

#include "fixtures/live.h"

namespace {

// Expected texts in several tests spell out id 1 and the full audit log, so every test relies on
// starting with empty transactions and audit_log tables. A row saved by shared setup would shift
// those ids.
struct Ledger : LiveApp {
  // Saves a transaction from the given members (JSON object text without braces) over a personal
  // expense of 100 cents due 2024-03-10, and answers its id.
  int64_t save(const std::string& members = "") {
    // The base members come first and the caller's are appended after them. A repeated key relies
    // on the parser keeping the later value: with "amount":5 passed in, the text holds amount
    // twice and 5 is what gets saved.
    std::string tx = R"("scope":"personal","kind":"out","description":"Conta","amount":100,"due":"2024-03-10")";
    // The comma is added only when there is something to follow it, since a trailing comma would
    // not be valid JSON. The members therefore come without a leading comma of their own.
    return ok_id("finance_save", R"({"tx":{)" + tx + (members.empty() ? "" : "," + members) + "}}");
  }
  std::string row(int64_t id) {
    // In SQL, joining with || gives NULL as soon as one operand is NULL, so paid_at and import_key
    // go through coalesce; without it an unpaid row would lose all its text. The default row reads
    // personal|out|Conta|||100|2024-03-10|NULL||NULL, with nothing between the bars for an empty
    // category, account or notes.
    return text(
        "SELECT scope || '|' || kind || '|' || description || '|' || category || '|' || account || '|' || "
        "amount || '|' || due || '|' || coalesce(paid_at, 'NULL') || '|' || notes || '|' || "
        "coalesce(import_key, 'NULL') FROM transactions WHERE id = " +
        std::to_string(id));
  }
  // The ids a list answer holds, in order.
  std::string ids(const std::string& answer) {
    auto parsed = json_parse(answer);
    EXPECT_TRUE(parsed.ok()) << answer;
    std::string out;
    // Keeps the order of the answer, so comparing the joined text checks the sorting as well as
    // the selection. An empty list gives an empty string.
    for (const auto& tx : *parsed) out += (out.empty() ? "" : ",") + std::to_string(tx["id"].get<int64_t>());
    return out;
  }
  // Every later insert into audit_log fails with the trigger's text.
  void refuse_audit() {
    // A TEMP trigger belongs to the connection that created it and goes away with it, so this
    // works because the commands write through the same connection as exec. RAISE(ABORT) undoes
    // the failing insert alone and leaves rows written by earlier statements in place.
    exec(
        "CREATE TEMP TRIGGER audit_refused BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'auditoria "
        "recusada'); END");
  }
};

// --- the record and its checks ---

TEST_F(Ledger, SaveChecksRunInOrderAndWriteNothingOnFailure) {
  const std::string ok_tx = R"("scope":"personal","kind":"in","description":"Venda","amount":500,"due":"2024-03-10")";
  // The cases with two wrong members pin the order of the checks: scope, kind, description,
  // amount, then the days. For example a blank description with amount 0 must answer about the
  // description. Reordering the checks changes which message the user sees, even though the same
  // records are refused.
  struct Case {
    const char* name;
    const char* members;  // replace the members of ok_tx with the same keys
    const char* want;
  } cases[] = {
      {"amount zero", R"("amount":0)", "valor precisa ser maior que zero"},
      {"negative amount", R"("amount":-1)", "valor precisa ser maior que zero"},
      {"amount above the cap", R"("amount":100000000001)", "valor precisa ser de no máximo R$ 1.000.000.000,00"},
      {"kind in capitals", R"("kind":"IN")", "tipo deve ser entrada ou saída"},
      {"kind in Portuguese", R"("kind":"entrada")", "tipo deve ser entrada ou saída"},
      {"empty kind", R"("kind":"")", "tipo deve ser entrada ou saída"},
      {"scope and kind wrong", R"("scope":"org:","kind":"x")", "escopo inválido"},
      {"org: alone", R"("scope":"org:")", "escopo inválido"},
      {"org: with underscore", R"("scope":"org:a_b")", "escopo inválido"},
      {"personal in capitals", R"("scope":"Personal")", "escopo inválido"},
      {"non-ASCII org id", R"("scope":"org:ação")", "escopo inválido"},
      {"kind wrong and day malformed", R"("kind":"x","due":"2024-2-03")", "tipo deve ser entrada ou saída"},
      {"description of spaces", R"("description":"   ")", "dê uma descrição ao lançamento"},
      {"description of Unicode spaces", R"("description":"\u00a0\u2003\n")", "dê uma descrição ao lançamento"},
      {"blank description and amount zero", R"("description":" ","amount":0)", "dê uma descrição ao lançamento"},
      {"amount zero and day malformed", R"("amount":0,"due":"x")", "valor precisa ser maior que zero"},
      {"day without padding", R"("due":"2024-2-03")", "datas no formato AAAA-MM-DD"},
      {"day as written in Brazil", R"("due":"03/02/2024")", "datas no formato AAAA-MM-DD"},
      {"day with a time", R"("due":"2024-02-03T10:00")", "datas no formato AAAA-MM-DD"},
      {"empty paid day", R"("paidAt":"")", "datas no formato AAAA-MM-DD"},
      {"paid day malformed", R"("paidAt":"2024-03-1")", "datas no formato AAAA-MM-DD"},
      {"a day the calendar lacks", R"("due":"2024-02-30")", "datas no formato AAAA-MM-DD"},
      {"the leap day of a common year", R"("due":"2023-02-29")", "datas no formato AAAA-MM-DD"},
      {"month 13", R"("due":"2024-13-01")", "datas no formato AAAA-MM-DD"},
      {"paid on day 00", R"("paidAt":"2024-03-00")", "datas no formato AAAA-MM-DD"},
      {"a five-digit year", R"("due":"22027-02-03")", "datas no formato AAAA-MM-DD"},
  };
  for (const auto& c : cases) {
    // Later duplicate keys replace earlier ones, so the case's members override ok_tx's.
    EXPECT_EQ(err("finance_save", R"({"tx":{)" + ok_tx + "," + c.members + "}}"), c.want) << c.name;
  }
  // Counted after the whole loop, so a row left behind by whichever case would show here.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(audit(), "");

  struct Accepted {
    const char* name;
    const char* members;
  } accepted[] = {
      {"amount at the cap", R"("amount":100000000000)"},
      {"one cent", R"("amount":1)"},
      {"the leap day", R"("due":"2024-02-29","paidAt":"2000-02-29")"},
      {"org id of letters, digits and hyphens", R"("scope":"org:Acme-01")"},
      {"paid day null", R"("paidAt":null)"},
  };
  for (const auto& a : accepted) {
    Answer r = send("finance_save", R"({"tx":{)" + ok_tx + "," + a.members + "}}");
    EXPECT_TRUE(r.ok) << a.name << ": " << r.text;
  }
  // One row for each accepted case and none from the refused ones, so a case added to the list
  // above changes this number.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 5);
}

TEST_F(Ledger, TxArgumentIsReadByTheRecordRules) {
  // Here tx is the whole JSON value rather than extra members. Reading its shape comes before the
  // record checks, so "due":"x" beside a fractional amount goes unmentioned. Values that are
  // present are read before absent ones are reported: the object holding just an oversized amount
  // answers about the amount and not about the missing scope. 9223372036854775808 is one more than
  // a signed 64-bit integer can hold.
  struct Case {
    const char* name;
    const char* tx;
    const char* want;
  } cases[] = {
      {"nothing given", "{}", "`tx.scope` é obrigatório"},
      {"scope given", R"({"scope":"personal"})", "`tx.kind` é obrigatório"},
      {"then description", R"({"scope":"personal","kind":"in"})", "`tx.description` é obrigatório"},
      {"then amount", R"({"scope":"personal","kind":"in","description":"A","due":"2024-01-01"})",
       "`tx.amount` é obrigatório"},
      {"then due", R"({"scope":"personal","kind":"in","description":"A","amount":1})", "`tx.due` é obrigatório"},
      {"null text", R"({"scope":"personal","kind":"in","description":null,"amount":1,"due":"2024-01-01"})",
       "`tx.description` precisa ser um texto"},
      {"null notes", R"({"scope":"personal","kind":"in","description":"A","amount":1,"due":"2024-01-01","notes":null})",
       "`tx.notes` precisa ser um texto"},
      {"amount with a fraction", R"({"scope":"personal","kind":"in","description":"A","amount":1.5,"due":"x"})",
       "`tx.amount` precisa ser um número inteiro, sem casas decimais"},
      {"amount with an exponent", R"({"scope":"personal","kind":"in","description":"A","amount":1e2,"due":"x"})",
       "`tx.amount` precisa ser um número inteiro, sem casas decimais"},
      {"amount as text", R"({"scope":"personal","kind":"in","description":"A","amount":"100","due":"x"})",
       "`tx.amount` precisa ser um número inteiro"},
      {"amount past 64 bits", R"({"amount":9223372036854775808})",
       "`tx.amount` é um número grande demais"},
      {"id written 7.0", R"({"id":7.0})", "`tx.id` precisa ser um número inteiro, sem casas decimais"},
      {"first bad key in byte order", R"({"scope":1,"amount":"x"})", "`tx.amount` precisa ser um número inteiro"},
      {"array cut before amount", R"([null,"personal","in","A","",""])",
       "`tx` precisa ser uma lista de 8 a 10 itens"},
      {"array too long", R"([null,"personal","in","A","","",1,"2024-01-01",null,"",0])",
       "`tx` precisa ser uma lista de 8 a 10 itens"},
      {"not a record", R"("tx")", "`tx` precisa ser um objeto"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(err("finance_save", std::string(R"({"tx":)") + c.tx + "}"), c.want) << c.name;
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);

  // The array form with its tail left off, and unknown keys skipped.
  int64_t a = ok_id("finance_save", R"({"tx":[null,"personal","in","Venda","","",700,"2024-01-05"]})");
  int64_t b = ok_id("finance_save", R"({"tx":{"scope":"personal","kind":"out","description":"X","amount":1,)"
                                    R"("due":"2024-01-05","importKey":"k","createdAt":"ontem","extra":[1]}})");
  // The eight items were id, scope, kind, description, category, account, amount and due. The last
  // two, paid day and notes, may be left off and are stored as NULL and empty text.
  EXPECT_EQ(row(a), "personal|in|Venda|||700|2024-01-05|NULL||NULL");
  // The trailing NULL is the import key: "k" was sent as importKey, but a saved record cannot set
  // that column.
  EXPECT_EQ(row(b), "personal|out|X|||1|2024-01-05|NULL||NULL");
}

TEST_F(Ledger, SavedValuesAreTrimmedExceptNotes) {
  // The trimming covers more than plain blanks: a tab before Casa and a no-break space after
  // Nubank go too. The notes keep both their leading and trailing spaces.
  int64_t id = save(R"("description":" Aluguel ","category":"\tCasa ","account":" Nubank\u00a0",)"
                    R"("notes":"  nota com espaços  ","paidAt":"2024-03-11")");
  EXPECT_EQ(id, 1);
  EXPECT_EQ(ok("finance_list", R"({"scope":"personal","from":"2024-03-01","to":"2024-03-31"})"),
            R"([{"id":1,"scope":"personal","kind":"out","description":"Aluguel","category":"Casa",)"
            R"("account":"Nubank","amount":100,"due":"2024-03-10","paidAt":"2024-03-11",)"
            R"("notes":"  nota com espaços  "}])");
  // In LIKE an underscore stands for exactly one character, so this asks for a day of the form
  // 2024-03-10, then T, and a closing Z.
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE import_key IS NULL AND created_at LIKE '____-__-__T%Z'"), 1);
}

TEST_F(Ledger, CreateIsAuditedOnceAndEditsAreNot) {
  // The scope appears in the audit entry, so the row starts in an organisation's scope and is
  // moved to another below; the entry must go on showing where it was created.
  int64_t id = save(R"("scope":"org:acme")");
  EXPECT_EQ(audit(), "finance.create {\"id\":1,\"scope\":\"org:acme\"}\n");
  // Import key and times are planted by SQL because finance_save offers no way to set them.
  // Putting the times far in the past makes a refreshed updated_at visible even when the create
  // and the edit fall in the same clock tick.
  exec(
      "UPDATE transactions SET import_key = 'ofx:9', created_at = '2020-01-01T00:00:00.000Z', "
      "updated_at = '2020-01-01T00:00:00.000Z'");

  // An edit may move the row to another scope and keeps what the import and the clock wrote.
  EXPECT_EQ(ok("finance_save", R"({"tx":{"id":1,"scope":"personal","kind":"in","description":"Venda",)"
                               R"("category":"Serviços","amount":900,"due":"2024-04-01","paidAt":"2024-04-02"}})"),
            "1");
  // Everything the record carries was replaced, while ofx:9, which it does not carry, is still
  // there.
  EXPECT_EQ(row(id), "personal|in|Venda|Serviços||900|2024-04-01|2024-04-02||ofx:9");
  EXPECT_EQ(text("SELECT created_at FROM transactions"), "2020-01-01T00:00:00.000Z");
  EXPECT_NE(text("SELECT updated_at FROM transactions"), "2020-01-01T00:00:00.000Z");

  // Saving it unchanged answers its id as well.
  EXPECT_EQ(ok("finance_save", R"({"tx":{"id":1,"scope":"personal","kind":"in","description":"Venda",)"
                               R"("category":"Serviços","amount":900,"due":"2024-04-01","paidAt":"2024-04-02"}})"),
            "1");
  EXPECT_EQ(audit(), "finance.create {\"id\":1,\"scope\":\"org:acme\"}\n");
}

TEST_F(Ledger, SavingAnIdThatNamesNoRowFails) {
  // A row with id 1 has to exist first, so that the checks below can tell a plain refusal from a
  // save that overwrote another row or inserted a new one. The single audit entry counted at the
  // end belongs to this save.
  save();
  EXPECT_EQ(err("finance_save", R"({"tx":{"id":42,"scope":"personal","kind":"in","description":"Outro",)"
                                R"("amount":5,"due":"2024-01-01"}})"),
            "lançamento não encontrado");
  EXPECT_EQ(row(1), "personal|out|Conta|||100|2024-03-10|NULL||NULL");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);
}

TEST_F(Ledger, UpsertRunsInsideTheCallersTransaction) {
  // The first member is the id; nullopt asks for a new row. The amount is in cents, so 50000 is R$
  // 500,00.
  Tx tx{std::nullopt, "personal", "in", "Parcela 1/2", "Serviços", "", 50000, "2024-05-10", std::nullopt, ""};
  exec("BEGIN");
  // Called directly rather than through a command, with the transaction already open. The function
  // must neither begin nor commit: SQLite refuses a BEGIN inside a transaction, and a commit of
  // its own would let the row survive the ROLLBACK below.
  auto id = finance_tx_upsert(conn(), tx);
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  exec("ROLLBACK");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(audit(), "") << "the operation writes no audit entry";

  // And it leaves a caller's transaction open after a refusal, for the caller to decide.
  exec("BEGIN");
  tx.amount = 0;
  EXPECT_EQ(finance_tx_upsert(conn(), tx).error(), "valor precisa ser maior que zero");
  // sqlite3_get_autocommit answers 0 while a transaction is open, so this shows that the refusal
  // neither committed nor rolled back.
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 0);
  exec("ROLLBACK");
}

TEST_F(Ledger, DatabaseRefusalsComeBackInTheDatabasesWords) {
  // The trigger's own text must reach the caller unchanged, which shows that the command passes on
  // SQLite's message instead of a general one. With the insert refused, no create entry may be
  // logged either.
  exec("CREATE TEMP TRIGGER tx_refused BEFORE INSERT ON transactions BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  EXPECT_EQ(err("finance_save", R"({"tx":{"scope":"personal","kind":"in","description":"A","amount":1,)"
                                R"("due":"2024-01-01"}})"),
            "disco cheio");
  EXPECT_EQ(audit(), "");
}

TEST_F(Ledger, FailedAuditIsTheAnswerWhileTheWriteStays) {
  // Saved before the trigger exists, so that its own entry goes through and there is a row to edit
  // and delete later.
  int64_t kept = save();
  refuse_audit();
  EXPECT_EQ(err("finance_save", R"({"tx":{"scope":"personal","kind":"in","description":"B","amount":1,)"
                                R"("due":"2024-01-01"}})"),
            "auditoria recusada");
  // Two rows, although the second save answered with an error: the row is kept when its audit
  // entry cannot be written. An error answer here does not mean that nothing was stored.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 2);
  // An edit writes no entry, so it is not touched by the refusal.
  EXPECT_EQ(ok("finance_save", R"({"tx":{"id":1,"scope":"personal","kind":"in","description":"B","amount":1,)"
                               R"("due":"2024-01-01"}})"),
            "1");
  EXPECT_EQ(err("finance_delete", "{\"id\":" + std::to_string(kept) + "}"), "auditoria recusada");
  // Deletion follows the same rule: of the two rows one is gone, even though the answer was the
  // audit error.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
}

// --- lists ---

TEST_F(Ledger, PeriodListsRowsDueOrPaidInsideItByDueThenId) {
  // February of a leap year; ids in insertion order.
  int64_t late_paid = save(R"("due":"2024-03-05","paidAt":"2024-02-29")");  // due after, paid inside
  int64_t last_day = save(R"("due":"2024-02-29")");
  int64_t before = save(R"("due":"2024-01-31","paidAt":"2024-02-01")");     // due before, paid inside
  int64_t first_day = save(R"("due":"2024-02-01","paidAt":"2024-03-20")");  // due inside, paid after
  int64_t same_due = save(R"("due":"2024-02-01")");
  save(R"("due":"2024-01-31")");                        // before, open
  save(R"("due":"2024-03-01","paidAt":"2024-03-01")");  // after
  save(R"("due":"2024-02-10","scope":"org:acme")");     // another scope
  // The ids run from 1 in the order of the saves, so this reads 3,4,5,2,1. The due days are
  // January 31, February 1 twice, February 29 and March 5, and the two rows sharing a day are
  // ordered by id.
  const std::string want = std::to_string(before) + "," + std::to_string(first_day) + "," + std::to_string(same_due) +
                           "," + std::to_string(last_day) + "," + std::to_string(late_paid);
  EXPECT_EQ(ids(ok("finance_list", R"({"scope":"personal","from":"2024-02-01","to":"2024-02-29"})")), want);
  // One day.
  EXPECT_EQ(ids(ok("finance_list", R"({"scope":"personal","from":"2024-02-29","to":"2024-02-29"})")),
            std::to_string(last_day) + "," + std::to_string(late_paid));
  // A well-formed scope without rows is an empty list rather than an error; a malformed one is
  // refused, as on saving.
  EXPECT_EQ(ok("finance_list", R"({"scope":"org:nada","from":"2024-01-01","to":"2024-12-31"})"), "[]");
  EXPECT_EQ(err("finance_list", R"({"scope":"qualquer coisa","from":"2024-01-01","to":"2024-12-31"})"),
            "escopo inválido");

  for (const char* bad :
       {R"({"scope":"personal","from":"2024-1-01","to":"2024-01-31"})",
        R"({"scope":"personal","from":"2024-01-01","to":"31/01/2024"})", R"({"scope":"personal","from":"","to":""})"})
    EXPECT_EQ(err("finance_list", bad), "datas no formato AAAA-MM-DD") << bad;
}

TEST_F(Ledger, ListTextIsWhatTheJsonWriterGivesForTheRecords) {
  save(R"("description":"Aspas \" barra \\ e \u0001 controle","notes":"linha\nnova\ttab","category":"Ação")");
  // A text that is not UTF-8, as an older file or another writer might have left it.
  exec(
      "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) "
      "VALUES ('personal', 'in', CAST(x'41ff42' AS TEXT), 1, '2024-03-11', '2024-03-11')");
  std::string answer = ok("finance_list", R"({"scope":"personal","from":"2024-03-01","to":"2024-03-31"})");
  // The same rows are loaded directly and written through a JSON tree. The command's answer must
  // match that text byte for byte, so a change to escaping or member order on one side has to be
  // made on the other.
  auto rows = finance_period_load(conn(), "personal", "2024-03-01", "2024-03-31");
  ASSERT_TRUE(rows.ok()) << rows.error();
  OJson tree = OJson::array();
  for (const auto& tx : *rows) tree.push_back(OJson(tx));
  EXPECT_EQ(answer, json_write(tree));
  // The stored bytes are 41 ff 42: A, a byte that UTF-8 does not allow, and B. The answer holds
  // U+FFFD, bytes ef bf bd, in its place. The literal is split before B because B is also a hex
  // digit and would be taken into the \xbd escape.
  EXPECT_NE(answer.find("\"description\":\"A\xef\xbf\xbd"
                        "B\""),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("description":"Aspas \" barra \\ e \u0001 controle")"), std::string::npos) << answer;
}

TEST_F(Ledger, OverdueLeavesOutTodayAndPaidRows) {
  int64_t older = save(R"("due":"2024-03-01")");
  save(R"("due":"2024-03-10")");                        // today
  save(R"("due":"2024-03-11")");                        // tomorrow
  save(R"("due":"2024-02-01","paidAt":"2024-02-02")");  // paid
  save(R"("due":"2024-02-01","scope":"org:acme")");     // another scope
  int64_t oldest = save(R"("due":"2024-02-29")");
  int64_t year_before = save(R"("due":"2023-12-31","kind":"in")");
  // Overdue means due strictly before today and unpaid, oldest due day first, with incomes and
  // expenses together. The ids are 7,6,1, for 2023-12-31, 2024-02-29 and 2024-03-01.
  EXPECT_EQ(ids(ok("finance_overdue", R"({"scope":"personal","today":"2024-03-10"})")),
            std::to_string(year_before) + "," + std::to_string(oldest) + "," + std::to_string(older));
  // Marked as received, it leaves the list; made expected again, it comes back.
  ok("finance_paid", "{\"id\":" + std::to_string(oldest) + R"(,"day":"2024-03-10"})");
  EXPECT_EQ(ids(ok("finance_overdue", R"({"scope":"personal","today":"2024-03-10"})")),
            std::to_string(year_before) + "," + std::to_string(older));
  // Leaving out the day clears the paid day, which is what brings the row back.
  ok("finance_paid", "{\"id\":" + std::to_string(oldest) + "}");
  EXPECT_EQ(ids(ok("finance_overdue", R"({"scope":"personal","today":"2024-03-10"})")),
            std::to_string(year_before) + "," + std::to_string(oldest) + "," + std::to_string(older));
  // `today` is a day of the calendar, as everywhere else.
  for (const char* today : {"", "hoje", "2024-02-30", "2024-3-10"})
    EXPECT_EQ(err("finance_overdue", json_write(Json{{"scope", "personal"}, {"today", today}})),
              "data no formato AAAA-MM-DD")
        << today;
}

TEST_F(Ledger, NamesComeMostUsedFirstThenNewest) {
  // Casa is used three times; Serviços and Mercado twice each, and Serviços leads because its last
  // use was saved later. The same tie puts Itaú before Nubank and Feira before Aluguel. The
  // org:acme row guards the scope filter: counted in, it would give Aluguel a third use and move
  // it ahead of Feira. Blank categories and accounts are left out.
  for (const char* members : {
           R"("category":"Casa","account":"Itaú","description":"Aluguel")",
           R"("category":"Mercado","account":"Nubank","description":"Feira")",
           R"("category":"Casa","account":"Nubank","description":"Aluguel")",
           R"("category":"Mercado","account":"","description":"Feira")",
           R"("category":"Casa","description":"Condomínio")",
           R"("category":"Lazer","description":"Cinema")",
           R"("category":"Saúde","description":"Farmácia")",
           R"("category":"","kind":"in","description":"Cliente A")",
           R"("category":"Serviços","kind":"in","description":"Cliente B","account":"Itaú")",
           R"("category":"Serviços","kind":"in","description":"Cliente A")",
           R"("category":"Outro escopo","scope":"org:acme","description":"Aluguel","account":"Caixa")",
       })
    save(members);
  EXPECT_EQ(ok("finance_names", R"({"scope":"personal"})"),
            R"({"categories":["Casa","Serviços","Mercado","Saúde","Lazer"],"accounts":["Itaú","Nubank"],)"
            R"("incomes":["Cliente A","Cliente B"],"expenses":["Feira","Aluguel","Farmácia","Cinema","Condomínio"]})");
  EXPECT_EQ(ok("finance_names", R"({"scope":"org:nada"})"),
            R"({"categories":[],"accounts":[],"incomes":[],"expenses":[]})");
}

TEST_F(Ledger, NameListsStopAtThirty) {
  // Forty names used once each, so the count is a tie and the newest come first. Thirty of them
  // run from C40 down to C11, since 40 minus 29 is 11.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
      "INSERT INTO transactions (scope, kind, description, category, amount, due) "
      "SELECT 'personal', 'out', 'D' || i, 'C' || i, 1, '2024-01-01' FROM n");
  auto names = json_parse(ok("finance_names", R"({"scope":"personal"})"));
  ASSERT_TRUE(names.ok());
  EXPECT_EQ((*names)["categories"].size(), 30u);
  EXPECT_EQ((*names)["categories"][0], "C40");
  EXPECT_EQ((*names)["categories"][29], "C11");
  EXPECT_EQ((*names)["expenses"].size(), 30u);
  // The rows are all expenses without an account, so these two lists are empty rather than absent.
  EXPECT_EQ((*names)["incomes"].size(), 0u);
  EXPECT_EQ((*names)["accounts"].size(), 0u);
}

// --- paid day and deletion ---

TEST_F(Ledger, PaidDaySetsAndClears) {
  int64_t id = save();
  // Left without its closing brace, so that each call can add a day or close the object as it
  // stands.
  const std::string at = "{\"id\":" + std::to_string(id);
  EXPECT_EQ(ok("finance_paid", at + R"(,"day":"2024-03-12"})"), "null");
  EXPECT_EQ(text("SELECT paid_at FROM transactions"), "2024-03-12");
  EXPECT_EQ(ok("finance_paid", at + R"(,"day":null})"), "null");
  EXPECT_EQ(text("SELECT paid_at FROM transactions"), "NULL");
  // Sets a day again first, so that the call without one has something to clear.
  ok("finance_paid", at + R"(,"day":"2024-03-13"})");
  EXPECT_EQ(ok("finance_paid", at + "}"), "null") << "an absent day is none, as null";
  EXPECT_EQ(text("SELECT paid_at FROM transactions"), "NULL");

  for (const char* bad : {"", "2024-3-13", "13/03/2024"})
    EXPECT_EQ(err("finance_paid", at + R"(,"day":")" + bad + "\"}"), "data no formato AAAA-MM-DD") << bad;
  // An id that names no row is answered with null, unlike finance_save, which reports it as not
  // found.
  EXPECT_EQ(ok("finance_paid", R"({"id":999,"day":"2024-03-12"})"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE paid_at IS NOT NULL"), 0);
  // Only the create is logged: setting or clearing the paid day writes no audit entry.
  EXPECT_EQ(audit(), "finance.create {\"id\":1,\"scope\":\"personal\"}\n");
}

TEST_F(Ledger, DeletingAReceivableTakesItsChargesAndClearsItsInstallment) {
  int64_t rx = save(R"("kind":"in","description":"Parcela 1/1")");
  int64_t other = save(R"("kind":"in","description":"Outra")");
  int64_t doc = insert(
      "INSERT INTO documents (scope, kind, number, title, status, issued_at) "
      "VALUES ('personal', 'proposta', 1, 'Site', 'aceita', '2024-03-01')");
  // The installment points at the receivable through finance_tx. Deleting the receivable must
  // empty that link and keep both the installment and its document.
  int64_t inst = insert("INSERT INTO installments (document_id, n, due, amount, finance_tx) VALUES (" +
                        std::to_string(doc) + ", 1, '2024-03-10', 100, " + std::to_string(rx) + ")");
  // Two charges for the receivable and one for another transaction, so that a deletion taking just
  // one charge, or taking all of them, would be noticed.
  for (int64_t tx : {rx, rx, other})
    insert("INSERT INTO charge_events (tx_id, tone, channel, at) VALUES (" + std::to_string(tx) +
           ", 'lembrete', 'manual', '2024-03-09')");

  EXPECT_EQ(ok("finance_delete", "{\"id\":" + std::to_string(rx) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(text("SELECT group_concat(tx_id) FROM charge_events"), std::to_string(other));
  EXPECT_EQ(text("SELECT coalesce(finance_tx, 'NULL') FROM installments WHERE id = " + std::to_string(inst)), "NULL");
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 1);

  // Deleting an id that names no row still succeeds and still leaves a finance.delete entry, as
  // the 4242 in the log below shows.
  EXPECT_EQ(ok("finance_delete", R"({"id":4242})"), "null");
  EXPECT_EQ(audit(),
            "finance.create {\"id\":1,\"scope\":\"personal\"}\nfinance.create {\"id\":2,\"scope\":\"personal\"}\n"
            "finance.delete {\"id\":1}\nfinance.delete {\"id\":4242}\n");
}

// --- the command layer ---

TEST_F(Ledger, MalformedArgumentsAreRefusedBeforeTheBodyRuns) {
  // This row has id 1, the number several cases pass as 1.0 or "1". Had such a value been
  // converted instead of refused, the row would be changed or gone in the checks after the loop.
  int64_t id = save();
  // A number written with a fraction, even 1.0, gets the longer message about decimals, while text
  // such as "1" gets the short one. Errors inside a list name the position, as in rows[0].key. A
  // day such as "x" passes at this stage, because only the type is looked at.
  struct Case {
    const char* command;
    const char* args;
    const char* want;
  } cases[] = {
      {"finance_overdue", "{}",
       "`scope` é obrigatório"},
      {"finance_overdue", R"({"scope":"personal"})",
       "`today` é obrigatório"},
      {"finance_list", "{}",
       "`scope` é obrigatório"},
      {"finance_list", R"({"scope":"personal","from":5,"to":"2024-01-01"})",
       "`from` precisa ser um texto"},
      {"finance_list", R"({"scope":null,"from":"2024-01-01","to":"2024-01-01"})",
       "`scope` precisa ser um texto"},
      {"finance_names", R"({"scope":["personal"]})",
       "`scope` precisa ser um texto"},
      {"finance_save", "{}",
       "`tx` é obrigatório"},
      {"finance_delete", R"({"id":7.5})",
       "`id` precisa ser um número inteiro, sem casas decimais"},
      {"finance_delete", R"({"id":1.0})",
       "`id` precisa ser um número inteiro, sem casas decimais"},
      {"finance_delete", R"({"id":"1"})",
       "`id` precisa ser um número inteiro"},
      {"finance_delete", "{}",
       "`id` é obrigatório"},
      {"finance_paid", R"({"id":1.0,"day":"2024-01-01"})",
       "`id` precisa ser um número inteiro, sem casas decimais"},
      {"finance_paid", R"({"id":"1"})",
       "`id` precisa ser um número inteiro"},
      {"finance_paid", R"({"id":1,"day":20240101})",
       "`day` precisa ser um texto"},
      {"finance_import", R"({"scope":"personal","rows":[]})",
       "`account` é obrigatório"},
      {"finance_import", R"({"scope":"personal","account":""})",
       "`rows` é obrigatório"},
      {"finance_import", R"({"scope":"personal","account":"","rows":{}})",
       "`rows` precisa ser uma lista"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[{}]})",
       "`rows[0].date` é obrigatório"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[{"date":"2024-01-01"}]})",
       "`rows[0].description` é obrigatório"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[{"date":"2024-01-01","description":"A"}]})",
       "`rows[0].amount` é obrigatório"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[{"date":"x","description":"A","amount":1}]})",
       "`rows[0].key` é obrigatório"},
      {"finance_import",
       R"({"scope":"personal","account":"","rows":[{"date":"x","description":"A","amount":-1.5,"key":"k"}]})",
       "`rows[0].amount` precisa ser um número inteiro, sem casas decimais"},
      {"finance_import",
       R"({"scope":"personal","account":"","rows":[{"date":"x","description":"A","amount":1,"key":"k","matchId":"1"}]})",
       "`rows[0].matchId` precisa ser um número inteiro"},
      {"finance_import",
       R"({"scope":"personal","account":"","rows":[{"date":"x","description":"A","amount":1,"key":null}]})",
       "`rows[0].key` precisa ser um texto"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[["2024-01-01","A",1]]})",
       "`rows[0]` precisa ser uma lista de 4 a 5 itens"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[["2024-01-01","A",1,"k",null,0]]})",
       "`rows[0]` precisa ser uma lista de 4 a 5 itens"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.want) << c.command << " " << c.args;
  EXPECT_EQ(row(id), "personal|out|Conta|||100|2024-03-10|NULL||NULL");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(audit(), "finance.create {\"id\":1,\"scope\":\"personal\"}\n");

  // Keys the command does not read are ignored.
  EXPECT_EQ(ok("finance_names", R"({"scope":"personal","limit":3,"x":null})"),
            R"({"categories":[],"accounts":[],"incomes":[],"expenses":["Conta"]})");
  EXPECT_EQ(ok("finance_import", R"({"scope":"personal","account":"","rows":[],"dryRun":true})"),
            R"({"inserted":0,"matched":0,"skipped":0})");
}

TEST_F(Ledger, BrokenLockAnswersBeforeAnythingIsRead) {
  save();
  // Throwing while the guard is held makes it unwind with an exception in flight, and that leaves
  // the lock marked as broken for whoever comes next. The exception itself is of no interest and
  // is swallowed.
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  // Several of these arguments would be refused by the command's own checks, such as scope org: or
  // day x. Getting the database message instead shows that the lock is looked at before those
  // checks run.
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"finance_list", R"({"scope":"personal","from":"x","to":"y"})"},
      {"finance_overdue", R"({"scope":"personal","today":"2024-01-01"})"},
      {"finance_names", R"({"scope":"personal"})"},
      {"finance_save", R"({"tx":{"scope":"org:","kind":"x","description":"","amount":0,"due":""}})"},
      {"finance_paid", R"({"id":1,"day":"x"})"},
      {"finance_delete", R"({"id":1})"},
      {"finance_import", R"({"scope":"personal","account":"","rows":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), "banco indisponível") << c.command;
}

}  // namespace
