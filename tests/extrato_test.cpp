// Bank-statement import into the ledger, on a real encrypted database through the command
// dispatcher.
#include "business/extrato.h"

#include <gtest/gtest.h>

#include "fixtures/live.h"

namespace {

struct Statement : LiveApp {
  // The expected and realised transactions every case starts from.
  void seed() {
    exec("DELETE FROM transactions");
    exec(R"(INSERT INTO transactions (id, scope, kind, description, category, account, amount, due, paid_at,
                                      import_key) VALUES
      (1, 'personal', 'out', 'Aluguel', 'Casa', '', 150000, '2024-03-05', NULL, NULL),
      (2, 'personal', 'in', 'Cliente X', 'Serviços', 'Itaú', 500000, '2024-03-10', NULL, NULL),
      (3, 'personal', 'out', 'Luz', 'Casa', '', 9000, '2024-03-01', '2024-03-01', NULL),
      (4, 'org:acme', 'out', 'Aluguel', 'Sede', '', 150000, '2024-03-05', NULL, 'ofx:acme'),
      (5, 'personal', 'out', 'Mercado', 'Comida', '', 100, '2024-01-01', '2024-01-01', NULL),
      (6, 'personal', 'out', 'Mercado', 'Feira', '', 100, '2024-01-02', '2024-01-02', NULL),
      (7, 'personal', 'out', 'Mercado', '', '', 100, '2024-01-03', '2024-01-03', NULL),
      (8, 'personal', 'in', 'Antigo', '', '', 100, '2024-02-01', '2024-02-01', 'ofx:1'))");
    exec("UPDATE transactions SET created_at = '2020-01-01T00:00:00.000Z', updated_at = '2020-01-01T00:00:00.000Z'");
  }
  std::string import(const std::string& rows, const std::string& scope = "personal",
                     const std::string& account = " Nubank ") {
    return ok("finance_import", R"({"scope":")" + scope + R"(","account":")" + account + R"(","rows":)" + rows + "}");
  }
  // A row as "id kind|description|category|account|amount|due|paid_at|import_key".
  std::string rows_where(const std::string& condition) {
    std::string out;
    for (const auto& line :
         column("SELECT id || ' ' || kind || '|' || description || '|' || category || '|' || account || '|' || "
                "amount || '|' || due || '|' || coalesce(paid_at, 'NULL') || '|' || coalesce(import_key, 'NULL') || "
                "'|' || notes FROM transactions WHERE " +
                condition + " ORDER BY id"))
      out += line + "\n";
    return out;
  }
};

TEST_F(Statement, EachRowIsSkippedMatchedOrInserted) {
  struct Case {
    const char* name;
    const char* row;
    const char* summary;
    const char* stored;  // the rows carrying the row's key afterwards ("" when none)
  } cases[] = {
      // Skips: rows the import cannot use, and lines seen before in the scope.
      {"empty key", R"({"date":"2024-03-05","description":"Padaria","amount":-500,"key":""})", "0,0,1", ""},
      {"amount zero", R"({"date":"2024-03-05","description":"Padaria","amount":0,"key":"k"})", "0,0,1", ""},
      {"blank description", R"({"date":"2024-03-05","description":" \u00a0 ","amount":-500,"key":"k"})", "0,0,1", ""},
      {"day without padding", R"({"date":"2024-3-05","description":"Padaria","amount":-500,"key":"k"})", "0,0,1", ""},
      {"day as written in Brazil", R"({"date":"05/03/2024","description":"Padaria","amount":-500,"key":"k"})", "0,0,1",
       ""},
      {"day with a time", R"({"date":"2024-03-05T10:00","description":"Padaria","amount":-500,"key":"k"})", "0,0,1",
       ""},
      {"key stored before", R"({"date":"2024-03-05","description":"Padaria","amount":-500,"key":"ofx:1"})", "0,0,1",
       "8 in|Antigo|||100|2024-02-01|2024-02-01|ofx:1|\n"},
      {"key stored before, with a match", R"({"date":"2024-03-05","description":"Aluguel","amount":-150000,
        "key":"ofx:1","matchId":1})",
       "0,0,1", "8 in|Antigo|||100|2024-02-01|2024-02-01|ofx:1|\n"},

      // Matches: an open transaction of the scope and direction.
      {"settles an expected expense and takes the account",
       R"({"date":"2024-03-06","description":"PIX ALUGUEL","amount":-150000,"key":"ofx:a","matchId":1})", "0,1,0",
       "1 out|Aluguel|Casa|Nubank|150000|2024-03-05|2024-03-06|ofx:a|\n"},
      {"keeps its own account and amount",
       R"({"date":"2024-03-11","description":"TED CLIENTE","amount":490000,"key":"ofx:b","matchId":2})", "0,1,0",
       "2 in|Cliente X|Serviços|Itaú|500000|2024-03-10|2024-03-11|ofx:b|\n"},

      // Inserts: everything else, paid on its day.
      {"new expense with the newest category of its description",
       R"({"date":"2024-03-07","description":"Mercado","amount":-12345,"key":"ofx:c"})", "1,0,0",
       "9 out|Mercado|Feira|Nubank|12345|2024-03-07|2024-03-07|ofx:c|\n"},
      {"description trimmed before the guess",
       R"({"date":"2024-03-07","description":"  Mercado\t","amount":-1,"key":"ofx:c"})", "1,0,0",
       "9 out|Mercado|Feira|Nubank|1|2024-03-07|2024-03-07|ofx:c|\n"},
      {"letter case counts in the guess", R"({"date":"2024-03-07","description":"MERCADO","amount":-1,"key":"k"})",
       "1,0,0", "9 out|MERCADO||Nubank|1|2024-03-07|2024-03-07|k|\n"},
      {"positive amount is money in", R"({"date":"2024-02-29","description":"Pix recebido","amount":1,"key":"k"})",
       "1,0,0", "9 in|Pix recebido||Nubank|1|2024-02-29|2024-02-29|k|\n"},
      {"a day the calendar lacks", R"({"date":"2024-02-30","description":"Tarifa","amount":-990,"key":"k"})", "0,0,1",
       ""},
      {"a month the calendar lacks", R"({"date":"2026-13-45","description":"Tarifa","amount":-990,"key":"k"})", "0,0,1",
       ""},
      {"a five-digit year", R"({"date":"22027-02-03","description":"Tarifa","amount":-990,"key":"k"})", "0,0,1", ""},
      {"match already paid, of another amount",
       R"({"date":"2024-03-02","description":"Luz","amount":-9100,"key":"k","matchId":3})", "1,0,0",
       "9 out|Luz|Casa|Nubank|9100|2024-03-02|2024-03-02|k|\n"},
      {"match of the other direction",
       R"({"date":"2024-03-06","description":"Estorno","amount":150000,"key":"k","matchId":1})", "1,0,0",
       "9 in|Estorno||Nubank|150000|2024-03-06|2024-03-06|k|\n"},
      {"match of another scope",
       R"({"date":"2024-03-06","description":"Aluguel","amount":-150000,"key":"k","matchId":4})", "1,0,0",
       "9 out|Aluguel|Casa|Nubank|150000|2024-03-06|2024-03-06|k|\n"},
      {"match that is gone", R"({"date":"2024-03-06","description":"X","amount":-1,"key":"k","matchId":999})", "1,0,0",
       "9 out|X||Nubank|1|2024-03-06|2024-03-06|k|\n"},
      {"null match", R"({"date":"2024-03-06","description":"X","amount":-1,"key":"k","matchId":null})", "1,0,0",
       "9 out|X||Nubank|1|2024-03-06|2024-03-06|k|\n"},
      {"key stored in another scope only", R"({"date":"2024-03-06","description":"Y","amount":-1,"key":"ofx:acme"})",
       "1,0,0",
       "4 out|Aluguel|Sede||150000|2024-03-05|NULL|ofx:acme|\n9 out|Y||Nubank|1|2024-03-06|2024-03-06|ofx:acme|\n"},
      {"the array form", R"(["2024-03-06","Z",-1,"k"])", "1,0,0", "9 out|Z||Nubank|1|2024-03-06|2024-03-06|k|\n"},
  };
  for (const auto& c : cases) {
    seed();
    std::string want_summary = c.summary;
    std::string summary = import(std::string("[") + c.row + "]");
    EXPECT_EQ(summary, R"({"inserted":)" + want_summary.substr(0, 1) + R"(,"matched":)" + want_summary.substr(2, 1) +
                           R"(,"skipped":)" + want_summary.substr(4, 1) + "}")
        << c.name;
    auto parsed = json_parse(std::string("[") + c.row + "]");
    ASSERT_TRUE(parsed.ok());
    const Json& r = (*parsed)[0];
    const std::string key = r.is_array() ? r[3].get<std::string>() : r["key"].get<std::string>();
    EXPECT_EQ(rows_where("import_key = " + sql_quote(key)), c.stored) << c.name;
    EXPECT_EQ(count("SELECT count(*) FROM transactions"), 8 + (want_summary[0] - '0')) << c.name;
    // Nothing else changed.
    EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE id <= 8 AND updated_at <> created_at"),
              want_summary[2] - '0')
        << c.name;
  }
}

TEST_F(Statement, KeysRepeatedWithinAndAcrossImportsAreUsedOnce) {
  const std::string rows = R"([{"date":"2024-03-05","description":"Padaria","amount":-500,"key":"ofx:77"},
                               {"date":"2024-03-05","description":"Padaria","amount":-500,"key":"ofx:77"}])";
  EXPECT_EQ(import(rows), R"({"inserted":1,"matched":0,"skipped":1})");
  EXPECT_EQ(import(rows), R"({"inserted":0,"matched":0,"skipped":2})");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  // The same line in another scope is a line of its own.
  EXPECT_EQ(import(rows, "org:acme"), R"({"inserted":1,"matched":0,"skipped":1})");

  // A key that settled a row earlier in the call is stored too.
  ok_id("finance_save", R"({"tx":{"scope":"personal","kind":"out","description":"Aluguel","amount":100,)"
                        R"("due":"2024-03-01"}})");
  EXPECT_EQ(import(R"([{"date":"2024-03-02","description":"Aluguel","amount":-100,"key":"ofx:88","matchId":3},
                       {"date":"2024-03-02","description":"Aluguel","amount":-100,"key":"ofx:88"}])"),
            R"({"inserted":0,"matched":1,"skipped":1})");
  // Deleting the transaction frees its key.
  ok("finance_delete", R"({"id":3})");
  EXPECT_EQ(import(R"([{"date":"2024-03-02","description":"Aluguel","amount":-100,"key":"ofx:88"}])"),
            R"({"inserted":1,"matched":0,"skipped":0})");
}

TEST_F(Statement, TwoRowsCannotSettleOneTransaction) {
  seed();
  EXPECT_EQ(import(R"([{"date":"2024-03-06","description":"A","amount":-150000,"key":"a","matchId":1},
                       {"date":"2024-03-07","description":"B","amount":-150000,"key":"b","matchId":1}])"),
            R"({"inserted":1,"matched":1,"skipped":0})");
  EXPECT_EQ(rows_where("import_key IN ('a', 'b')"),
            "1 out|Aluguel|Casa|Nubank|150000|2024-03-05|2024-03-06|a|\n"
            "9 out|B||Nubank|150000|2024-03-07|2024-03-07|b|\n");
}

TEST_F(Statement, APaymentMarkedByHandTakesTheRowsKeyInsteadOfASecondRow) {
  // 9 and 10 were marked received by hand; 11 already came from a statement.
  struct Case {
    const char* name;
    const char* row;
    const char* summary;
    const char* stored;  // the rows carrying the row's key afterwards
  } cases[] = {
      {"same direction and amount, paid days apart",
       R"({"date":"2024-03-15","description":"PIX ANA","amount":50000,"key":"k"})", "0,0,1",
       "9 in|Ana|Serviços|Itaú|50000|2024-03-10|2024-03-12|k|\n"},
      {"the nearest paid day of two", R"({"date":"2024-03-19","description":"PIX","amount":50000,"key":"k"})", "0,0,1",
       "10 in|Bia||Itaú|50000|2024-03-20|2024-03-18|k|\n"},
      {"a week away still counts", R"({"date":"2024-03-05","description":"PIX","amount":50000,"key":"k"})", "0,0,1",
       "9 in|Ana|Serviços|Itaú|50000|2024-03-10|2024-03-12|k|\n"},
      {"before a match it was offered", R"({"date":"2024-03-12","description":"PIX","amount":50000,"key":"k",
        "matchId":2})",
       "0,0,1", "9 in|Ana|Serviços|Itaú|50000|2024-03-10|2024-03-12|k|\n"},
      {"eight days away is new", R"({"date":"2024-03-04","description":"PIX","amount":50000,"key":"k"})", "1,0,0",
       "12 in|PIX||Nubank|50000|2024-03-04|2024-03-04|k|\n"},
      {"a cent apart is new", R"({"date":"2024-03-12","description":"PIX","amount":49999,"key":"k"})", "1,0,0",
       "12 in|PIX||Nubank|49999|2024-03-12|2024-03-12|k|\n"},
      {"money out is new", R"({"date":"2024-03-12","description":"PIX","amount":-50000,"key":"k"})", "1,0,0",
       "12 out|PIX||Nubank|50000|2024-03-12|2024-03-12|k|\n"},
      {"one that came from a statement is new", R"({"date":"2024-03-30","description":"PIX","amount":70000,"key":"k"})",
       "1,0,0", "12 in|PIX||Nubank|70000|2024-03-30|2024-03-30|k|\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed();
    exec(R"(INSERT INTO transactions (id, scope, kind, description, category, account, amount, due, paid_at,
                                      import_key) VALUES
      (9, 'personal', 'in', 'Ana', 'Serviços', 'Itaú', 50000, '2024-03-10', '2024-03-12', NULL),
      (10, 'personal', 'in', 'Bia', '', 'Itaú', 50000, '2024-03-20', '2024-03-18', NULL),
      (11, 'personal', 'in', 'Caio', '', '', 70000, '2024-03-30', '2024-03-30', 'ofx:caio'))");
    const std::string want = c.summary;
    EXPECT_EQ(import(std::string("[") + c.row + "]"), R"({"inserted":)" + want.substr(0, 1) + R"(,"matched":)" +
                                                          want.substr(2, 1) + R"(,"skipped":)" + want.substr(4, 1) +
                                                          "}");
    EXPECT_EQ(rows_where("import_key = 'k'"), c.stored);
    EXPECT_EQ(text("SELECT coalesce(paid_at, 'NULL') FROM transactions WHERE id = 2"), "NULL")
        << "the match stays open";
  }

  // Days count across the end of a leap February.
  seed();
  exec(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
      (9, 'personal', 'in', 'Ana', 30000, '2024-03-01', '2024-03-01'),
      (10, 'personal', 'in', 'Bia', 40000, '2024-03-01', '2024-03-01'))");
  EXPECT_EQ(import(R"([{"date":"2024-02-23","description":"PIX","amount":30000,"key":"a"},
                       {"date":"2024-02-22","description":"PIX","amount":40000,"key":"b"}])"),
            R"({"inserted":1,"matched":0,"skipped":1})");
  EXPECT_EQ(column("SELECT id || ' ' || import_key FROM transactions WHERE import_key IN ('a', 'b') ORDER BY id"),
            (std::vector<std::string>{"9 a", "11 b"}));

  // A payment entered by hand is the row's within a week either side, counted on the calendar
  // across month ends, leap days and the year's end; a stored day the calendar lacks is no day.
  struct Near {
    const char* paid;
    const char* row;
    bool entered;
  } near[] = {
      {"2024-02-27", "2024-03-05", true},  {"2024-02-26", "2024-03-05", false}, {"2023-02-26", "2023-03-05", true},
      {"2023-02-25", "2023-03-05", false}, {"2024-03-05", "2024-02-27", true},  {"2024-03-05", "2024-02-26", false},
      {"2024-12-28", "2025-01-04", true},  {"2024-12-27", "2025-01-04", false}, {"2025-01-04", "2024-12-28", true},
      {"2024-04-30", "2024-05-07", true},  {"2024-03-31", "2024-04-08", false}, {"2023-02-31", "2023-03-05", false},
  };
  for (const auto& c : near) {
    seed();
    exec(std::string(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
        (9, 'personal', 'in', 'Ana', 60000, '2023-03-01', ')") +
         c.paid + "')");
    const std::string row =
        std::string(R"([{"date":")") + c.row + R"(","description":"PIX","amount":60000,"key":"a"}])";
    EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":)" + row + "}"),
              c.entered ? R"([{"state":"entered","txId":9}])" : R"([{"state":"new","txId":null}])")
        << c.paid << " " << c.row;
  }

  // One statement reaches payments near its first day and near its last.
  seed();
  exec(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
      (9, 'personal', 'in', 'Ana', 60000, '2023-03-01', '2023-03-03'),
      (10, 'personal', 'in', 'Bia', 20000, '2023-06-01', '2023-06-28'))");
  const std::string ends = R"([{"date":"2023-03-10","description":"PIX","amount":60000,"key":"a"},
                                {"date":"2023-07-05","description":"PIX","amount":20000,"key":"b"}])";
  EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":)" + ends + "}"),
            R"([{"state":"entered","txId":9},{"state":"entered","txId":10}])");
  EXPECT_EQ(import(ends), R"({"inserted":0,"matched":0,"skipped":2})");
  EXPECT_EQ(column("SELECT id || ' ' || import_key FROM transactions WHERE import_key IN ('a', 'b') ORDER BY id"),
            (std::vector<std::string>{"9 a", "10 b"}));
}

TEST_F(Statement, RowsPairWithPaymentsByHandByNearestDayWhateverTheirOrder) {
  // 9 was marked received by hand on 01/02; 10 is an installment of the same amount due 10/02.
  const auto seed_two = [&] {
    seed();
    exec(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
        (9, 'personal', 'in', 'Ana', 50000, '2025-02-01', '2025-02-01'),
        (10, 'personal', 'in', 'Contrato 2/3', 50000, '2025-02-10', NULL))");
  };
  const std::string pix6 = R"({"date":"2025-02-06","description":"PIX ANA","amount":50000,"key":"p6"})";
  const std::string pix1 = R"({"date":"2025-02-01","description":"PIX ANA","amount":50000,"key":"p1"})";
  const std::string pix6_matched =
      R"({"date":"2025-02-06","description":"PIX ANA","amount":50000,"key":"p6","matchId":10})";
  struct Case {
    const char* name;
    std::string rows;
    const char* preview;
  } cases[] = {
      {"newest first", "[" + pix6 + "," + pix1 + "]", R"([{"state":"new","txId":null},{"state":"entered","txId":9}])"},
      {"oldest first", "[" + pix1 + "," + pix6 + "]", R"([{"state":"entered","txId":9},{"state":"new","txId":null}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed_two();
    EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":)" + c.rows + "}"), c.preview);
  }
  // The page then proposes the installment for the 06/02 row; the import follows the same pairing.
  for (const auto& rows : {"[" + pix6_matched + "," + pix1 + "]", "[" + pix1 + "," + pix6_matched + "]"}) {
    seed_two();
    EXPECT_EQ(import(rows), R"({"inserted":0,"matched":1,"skipped":1})") << rows;
    EXPECT_EQ(column("SELECT id || ' ' || paid_at || ' ' || import_key FROM transactions WHERE id IN (9, 10) "
                     "ORDER BY id"),
              (std::vector<std::string>{"9 2025-02-01 p1", "10 2025-02-06 p6"}))
        << rows;
  }

  // Over the whole list: a later row nearer to a payment takes it from an earlier, farther one,
  // which then takes the next nearest; two equally near rows give it to the first.
  seed();
  exec(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
      (9, 'personal', 'out', 'Luz', 9000, '2025-03-10', '2025-03-10'),
      (10, 'personal', 'out', 'Luz', 9000, '2025-03-04', '2025-03-04'))");
  EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":[
      {"date":"2025-03-08","description":"LUZ","amount":-9000,"key":"a"},
      {"date":"2025-03-11","description":"LUZ","amount":-9000,"key":"b"},
      {"date":"2025-03-12","description":"LUZ","amount":-9000,"key":"c"}]})"),
            R"([{"state":"entered","txId":10},{"state":"entered","txId":9},{"state":"new","txId":null}])");
  EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":[
      {"date":"2025-03-12","description":"LUZ","amount":-9000,"key":"a"},
      {"date":"2025-03-08","description":"LUZ","amount":-9000,"key":"b"}]})"),
            R"([{"state":"entered","txId":9},{"state":"entered","txId":10}])");
}

TEST_F(Statement, ReceivedInCobrancaThenImportedIsOneIncome) {
  // The installment of an accepted proposal marked "Recebi", then the statement with its Pix, twice.
  const int64_t doc =
      ok_id("doc_save", R"({"doc":{"scope":"personal","kind":"proposta","status":"rascunho","title":"Site",)"
                        R"("clientName":"Ana Lima","issuedAt":"2024-03-01",)"
                        R"("items":[{"name":"Site","qty":1,"value":150000}]}})");
  ok("doc_status", R"({"id":)" + std::to_string(doc) + R"(,"status":"aceita","today":"2024-03-10"})");
  const std::string tx = text("SELECT id FROM transactions");
  ok("finance_paid", R"({"id":)" + tx + R"(,"day":"2024-03-11"})");
  const std::string rows =
      R"([{"date":"2024-03-11","description":"PIX RECEBIDO ANA LIMA","amount":150000,"key":"ofx:p1"},
                               {"date":"2024-03-11","description":"PADARIA","amount":-1200,"key":"ofx:p2"}])";
  auto preview = [&] { return ok("finance_import_preview", R"({"scope":"personal","rows":)" + rows + "}"); };
  EXPECT_EQ(preview(), R"([{"state":"entered","txId":)" + tx + R"(},{"state":"new","txId":null}])");
  EXPECT_EQ(import(rows), R"({"inserted":1,"matched":0,"skipped":1})");
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE kind = 'in'"), 1);
  EXPECT_EQ(text("SELECT paid_at || '|' || import_key || '|' || description FROM transactions WHERE id = " + tx),
            "2024-03-11|ofx:p1|Ana Lima");
  // Seen again, every row is one already imported, in the preview as in the import.
  EXPECT_EQ(preview(), R"([{"state":"imported","txId":null},{"state":"imported","txId":null}])");
  EXPECT_EQ(import(rows), R"({"inserted":0,"matched":0,"skipped":2})");
}

TEST_F(Statement, PreviewTellsWhatTheImportWillDoWithoutWriting) {
  seed();
  exec(R"(INSERT INTO transactions (id, scope, kind, description, amount, due, paid_at) VALUES
      (9, 'personal', 'in', 'Ana', 50000, '2024-03-10', '2024-03-12'),
      (10, 'personal', 'in', 'Bia', 50000, '2024-03-11', '2024-03-13'))");
  const std::string rows = R"([
      {"date":"2024-03-05","description":"","amount":-500,"key":"k0"},
      {"date":"2024-03-05","description":"Antigo","amount":100,"key":"ofx:1"},
      {"date":"2024-03-12","description":"PIX","amount":50000,"key":"k2"},
      {"date":"2024-03-12","description":"PIX","amount":50000,"key":"k3"},
      {"date":"2024-03-12","description":"PIX","amount":50000,"key":"k4"},
      {"date":"2024-03-12","description":"PIX","amount":50000,"key":"k4"},
      {"date":"2024-03-06","description":"Aluguel","amount":-150000,"key":"k6","matchId":1},
      {"date":"2024-03-05","description":"Antigo","amount":100,"key":"ofx:1"}])";
  const std::string before = rows_where("1 = 1");
  EXPECT_EQ(ok("finance_import_preview", R"({"scope":"personal","rows":)" + rows + "}"),
            R"([{"state":"skipped","txId":null},{"state":"imported","txId":null},{"state":"entered","txId":9},)"
            R"({"state":"entered","txId":10},{"state":"new","txId":null},{"state":"repeated","txId":null},)"
            R"({"state":"new","txId":null},{"state":"imported","txId":null}])");
  EXPECT_EQ(rows_where("1 = 1"), before);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'finance.import'"), 0);
  // The import then does just that: one skip per unusable, seen, repeated or entered row.
  EXPECT_EQ(import(rows), R"({"inserted":1,"matched":1,"skipped":6})");
  EXPECT_EQ(ok("finance_import_preview", R"({"scope":"org:acme","rows":[]})"), "[]");
  EXPECT_EQ(err("finance_import_preview", R"({"scope":"org:","rows":[]})"), "escopo inválido");
}

TEST_F(Statement, GuessesStayTheSameForRowsInsertedInTheSameCall) {
  seed();
  exec(
      "INSERT INTO transactions (scope, kind, description, category, amount, due) "
      "VALUES ('org:acme', 'out', 'Padaria', 'Outro escopo', 1, '2024-01-01')");
  EXPECT_EQ(import(R"([{"date":"2024-03-08","description":"Mercado","amount":-1,"key":"m1"},
                       {"date":"2024-03-09","description":"Padaria","amount":-2,"key":"p1"},
                       {"date":"2024-03-10","description":"Mercado","amount":-3,"key":"m2"},
                       {"date":"2024-03-11","description":"Padaria","amount":-4,"key":"p2"}])"),
            R"({"inserted":4,"matched":0,"skipped":0})");
  EXPECT_EQ(rows_where("import_key IN ('m1', 'p1', 'm2', 'p2')"),
            "10 out|Mercado|Feira|Nubank|1|2024-03-08|2024-03-08|m1|\n"
            "11 out|Padaria||Nubank|2|2024-03-09|2024-03-09|p1|\n"
            "12 out|Mercado|Feira|Nubank|3|2024-03-10|2024-03-10|m2|\n"
            "13 out|Padaria||Nubank|4|2024-03-11|2024-03-11|p2|\n");
}

TEST_F(Statement, AccountIsTrimmedAndMayBeEmpty) {
  seed();
  EXPECT_EQ(import(R"([{"date":"2024-03-06","description":"Pix","amount":-1,"key":"k1"},
                       {"date":"2024-03-06","description":"A","amount":-150000,"key":"k2","matchId":1}])",
                   "personal", ""),
            R"({"inserted":1,"matched":1,"skipped":0})");
  EXPECT_EQ(rows_where("import_key IN ('k1', 'k2')"),
            "1 out|Aluguel|Casa||150000|2024-03-05|2024-03-06|k2|\n"
            "9 out|Pix|||1|2024-03-06|2024-03-06|k1|\n");
}

TEST_F(Statement, AuditAfterTheCommitCountsEveryRow) {
  seed();
  exec("DELETE FROM audit_log");
  import(R"([{"date":"2024-03-06","description":"A","amount":-150000,"key":"a","matchId":1},
             {"date":"2024-03-06","description":"B","amount":-1,"key":"b"},
             {"date":"2024-03-06","description":"C","amount":0,"key":"c"},
             {"date":"2024-03-06","description":"D","amount":-1,"key":"ofx:1"}])");
  import("[]", "org:acme");
  EXPECT_EQ(audit(),
            "finance.import {\"inserted\":1,\"matched\":1,\"scope\":\"personal\",\"skipped\":2}\n"
            "finance.import {\"inserted\":0,\"matched\":0,\"scope\":\"org:acme\",\"skipped\":0}\n");
}

TEST_F(Statement, InvalidScopeIsRefusedBeforeAnythingBegins) {
  for (const char* scope : {"org:", "Personal", "org:a_b", "", "org:ação"}) {
    EXPECT_EQ(err("finance_import", std::string(R"({"scope":")") + scope +
                                        R"(","account":"","rows":[{"date":"2024-03-06","description":"A",)"
                                        R"("amount":-1,"key":"k"}]})"),
              "escopo inválido")
        << scope;
  }
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(audit(), "");
}

TEST_F(Statement, DatabaseFailureRollsTheWholeImportBack) {
  seed();
  exec("DELETE FROM audit_log");
  // The lowest 64-bit amount has no positive counterpart, and the table refuses it.
  EXPECT_EQ(err("finance_import", R"({"scope":"personal","account":"Nubank","rows":[
                  {"date":"2024-03-06","description":"A","amount":-150000,"key":"a","matchId":1},
                  {"date":"2024-03-06","description":"B","amount":-1,"key":"b"},
                  {"date":"2024-03-06","description":"C","amount":-9223372036854775808,"key":"c"}]})"),
            "CHECK constraint failed: amount > 0");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 8);
  EXPECT_EQ(rows_where("id = 1"), "1 out|Aluguel|Casa||150000|2024-03-05|NULL|NULL|\n");
  EXPECT_EQ(audit(), "");
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1) << "no transaction is left open";

  exec(
      "CREATE TEMP TRIGGER tx_refused BEFORE INSERT ON transactions WHEN NEW.description = 'Z' "
      "BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
  EXPECT_EQ(err("finance_import", R"({"scope":"personal","account":"","rows":[
                  {"date":"2024-03-06","description":"Y","amount":-1,"key":"y"},
                  {"date":"2024-03-06","description":"Z","amount":-1,"key":"z"}]})"),
            "disco cheio");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 8);
  // The same rows go in once the cause is gone.
  exec("DROP TRIGGER tx_refused");
  EXPECT_EQ(import(R"([{"date":"2024-03-06","description":"Y","amount":-1,"key":"y"},
                       {"date":"2024-03-06","description":"Z","amount":-1,"key":"z"}])"),
            R"({"inserted":2,"matched":0,"skipped":0})");
}

TEST_F(Statement, FailedAuditIsTheAnswerWhileTheImportStands) {
  exec(
      "CREATE TEMP TRIGGER audit_refused BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'auditoria "
      "recusada'); END");
  const std::string args = R"({"scope":"personal","account":"","rows":[
                  {"date":"2024-03-06","description":"Y","amount":-1,"key":"y"}]})";
  EXPECT_EQ(err("finance_import", args), "auditoria recusada");
  EXPECT_EQ(count("SELECT count(*) FROM transactions WHERE import_key = 'y'"), 1);
  exec("DROP TRIGGER audit_refused");
  EXPECT_EQ(ok("finance_import", args), R"({"inserted":0,"matched":0,"skipped":1})");
}

}  // namespace
