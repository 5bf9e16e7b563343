// Documents over a busy scope: 2,000 documents of five installments each and 500 receipts. Each
// command runs through the dispatcher beside the bare SQL its answer needs, measured in the same
// run on the same connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/docs.h"
#include "db.h"
#include "lib/gate.h"

namespace {

// Seeds documents, installments and receipts with plain inserts, then saves one large draft
// through the dispatcher, and times listing, accepting and saving against bare SQL. data() builds
// this once and the benchmarks share it. Saving rewrites the same draft each time, while accepting
// uses up a document, so both acceptance benchmarks ask accept_candidate() for a new one per pass
// with the clock stopped. Those documents stay in the database afterwards.
constexpr int documents = 2000;
constexpr int receipts = 500;
const std::string scope = "personal";
const std::string today = "2026-03-10";

// Returns a JSON array of n items that share one value; n = 0 gives an empty array. The names are
// made only of letters, a space and digits, so nothing needs escaping.
std::string items_json(int n, int64_t value) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    out += "{\"name\":\"Item " + std::to_string(i) + "\",\"qty\":1.0,\"value\":" + std::to_string(value) + "}";
  }
  return out + "]";
}

struct Data : BenchApp {
  int64_t big_draft = 0;         // 200 items, 60 installments, saved again and again
  // Arguments for doc_save that carry the id of big_draft, so sending them updates that document.
  // accept_candidate() removes the id to get a new one instead.
  std::string save_args;

  // The bulk rows are committed before the first send(): SQLite does not nest BEGIN, so a command
  // that opened its own transaction would be refused inside this one.
  Data() : BenchApp("docs", 'd') {
    (void)sql_exec(conn(), "BEGIN");
    Stmt doc(conn(),
             "INSERT INTO documents (scope, kind, number, title, client_name, items, body, issued_at, status) "
             "VALUES (?1, ?2, ?3, ?4, 'Cliente', ?5, 'Texto do documento com {{cliente.nome}}.', '2026-01-05', ?6)");
    Stmt inst(conn(), "INSERT INTO installments (document_id, n, due, amount) VALUES (?1, ?2, '2026-02-01', 1000)");
    const std::string items = items_json(5, 1000);
    // Kinds alternate and each has its own numbering: i = 0 is proposta 1, i = 1 is contrato 1, i
    // = 2 is proposta 2, up to 1,000 of each. One document in three is enviada, the rest are
    // drafts.
    for (int i = 0; i < documents; ++i) {
      (void)doc.reset()
          .bind(1, scope)
          .bind(2, i % 2 ? "contrato" : "proposta")
          .bind(3, int64_t{i / 2 + 1})
          .bind(4, "Documento " + std::to_string(i))
          .bind(5, items)
          .bind(6, i % 3 ? "rascunho" : "enviada")
          .run()
          .ok();
      // Read before the installments go in, since their inserts replace the last rowid.
      const int64_t id = sqlite3_last_insert_rowid(conn());
      for (int n = 1; n <= 5; ++n) (void)inst.reset().bind(1, id).bind(2, int64_t{n}).run().ok();
    }
    Stmt rec(conn(),
             "INSERT INTO documents (scope, kind, number, title, items, issued_at, status, receipt_of) "
             "VALUES (?1, 'recibo', ?2, 'Recibo', ?3, '2026-02-01', 'emitido', ?4)");
    // Receipts are rows of the documents table too, tied to an installment by receipt_of. With
    // five installments per document and ids counted from 1, i * 5 + 1 is the first installment of
    // document i: i = 3 gives 16, the first of 16 to 20.
    for (int i = 0; i < receipts; ++i)
      (void)rec.reset()
          .bind(1, scope)
          .bind(2, int64_t{i + 1})
          .bind(3, items_json(1, 1000))
          .bind(4, int64_t{i * 5 + 1})
          .run()
          .ok();
    (void)sql_exec(conn(), "COMMIT");

    Json d = {{"scope", scope}, {"kind", "proposta"}, {"title", "Grande"}, {"status", "rascunho"},
              {"issuedAt", "2026-03-01"}, {"validDays", 15}};
    // Parsed back into JSON so that the items go into the draft as an array and not as one quoted
    // string.
    d["items"] = json_parse(items_json(200, 300)).value();
    Json inst_list = Json::array();
    for (int n = 0; n < 60; ++n) inst_list.push_back({{"due", "2026-04-01"}, {"amount", 1000}});
    d["installments"] = inst_list;
    // The answer's text is the new document's id. std::stoll throws if the text does not start
    // with a number, so an error message here stops the setup.
    big_draft = std::stoll(send("doc_save", json_write(Json{{"doc", d}})).text);
    d["id"] = big_draft;
    save_args = json_write(Json{{"doc", d}});
  }

  // A fresh draft of 60 installments for one acceptance; its id.
  int64_t accept_candidate() {
    Json d = json_parse(save_args).value()["doc"];
    // Without an id the save creates a document, so each acceptance starts from an untouched draft
    // with the same 200 items and 60 installments.
    d.erase("id");
    return std::stoll(send("doc_save", json_write(Json{{"doc", d}})).text);
  }
};

Data& data() {
  static Data d;
  return d;
}

// Both lookups allow for absence: the LEFT JOIN keeps installments that have no transaction yet,
// with paid_at NULL, and the subquery gives NULL where there is no receipt or only cancelled ones.
// LIMIT 1 keeps it to a single id.
const std::string inst_sql =
    "SELECT i.id, i.n, i.description, i.due, i.amount, i.finance_tx, t.paid_at, "
    "(SELECT d.id FROM documents d WHERE d.receipt_of = i.id AND d.status <> 'cancelado' LIMIT 1) "
    "FROM installments i LEFT JOIN transactions t ON t.id = i.finance_tx WHERE i.document_id = ?1 ORDER BY i.n";

void BM_DocList(benchmark::State& state) {
  auto& d = data();
  const std::string args = R"({"scope":"personal"})";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("doc_list", args));
}
BENCHMARK(BM_DocList)->Unit(benchmark::kMillisecond);

void BM_DocListBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql = std::string(document_select) + " WHERE scope = ?1 ORDER BY updated_at DESC, id DESC";
  for (auto _ : state) {
    sqlite3_stmt* docs = bare_sql::prepare(d.conn(), sql, {scope});
    // Prepared once and bound again for each document, so the SQL is not parsed anew for each row
    // of the outer query, which stays open meanwhile.
    sqlite3_stmt* inst = bare_sql::prepare(d.conn(), inst_sql, {});
    size_t n = 0;
    while (sqlite3_step(docs) == SQLITE_ROW) {
      // Asking for the byte length makes SQLite fetch each value, and the sum gives DoNotOptimize
      // something to hold on to.
      for (int c = 0; c < sqlite3_column_count(docs); ++c) n += sqlite3_column_bytes(docs, c);
      bare_sql::bind(inst, {sqlite3_column_int64(docs, 0)});
      n += bare_sql::read_all(inst);
    }
    sqlite3_finalize(inst);
    sqlite3_finalize(docs);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DocListBareSql)->Unit(benchmark::kMillisecond);

void BM_DocStatusAccept60(benchmark::State& state) {
  auto& d = data();
  for (auto _ : state) {
    // Creating the draft costs a full save of its own, so it is kept out of the measured time.
    state.PauseTiming();
    const int64_t id = d.accept_candidate();
    const std::string args = json_write(Json{{"id", id}, {"status", "aceita"}, {"today", today}});
    state.ResumeTiming();
    Answer a = d.send("doc_status", args);
    // Turns a refused acceptance into a reported error; otherwise a quick refusal would pass for a
    // fast result.
    if (!a.ok) state.SkipWithError(a.text.c_str());
  }
}
// The count is fixed because each pass also does an untimed save and leaves an accepted document
// behind; a count chosen from the timed part alone could repeat that many more times.
BENCHMARK(BM_DocStatusAccept60)->Unit(benchmark::kMillisecond)->Iterations(20);

// The reads and writes an acceptance needs: the document and its installments, 60 receivables and
// their links, the status row and one version, in one transaction.
void BM_DocStatusAccept60BareSql(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  for (auto _ : state) {
    state.PauseTiming();
    const int64_t id = d.accept_candidate();
    state.ResumeTiming();
    // Opened after the candidate is saved, so that the save stays outside this transaction, and
    // after the clock restarts, so that BEGIN and COMMIT are both measured.
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    size_t n = bare_sql::query(c, std::string(document_select) + " WHERE id = ?1", {id});
    n += bare_sql::query(c, inst_sql, {id});
    sqlite3_stmt* ids = bare_sql::prepare(c, "SELECT id, due, amount FROM installments WHERE document_id = ?1", {id});
    sqlite3_stmt* tx = bare_sql::prepare(
        c, "INSERT INTO transactions (scope, kind, description, category, account, amount, due, notes) VALUES "
           "('personal', 'in', 'Grande', 'Serviços', '', ?1, ?2, 'Grande (1/60)')", {});
    sqlite3_stmt* link = bare_sql::prepare(c, "UPDATE installments SET finance_tx = ?2 WHERE id = ?1", {});
    // Updating installments while this query walks them is possible because the update changes
    // only finance_tx, which the query neither selects nor filters by.
    while (sqlite3_step(ids) == SQLITE_ROW) {
      bare_sql::bind(tx, {sqlite3_column_int64(ids, 2), std::string("2026-04-01")});
      sqlite3_step(tx);
      // The rowid is that of the receivable just inserted. The UPDATE that follows leaves it
      // alone, and the next pass inserts before reading it again.
      bare_sql::bind(link, {sqlite3_column_int64(ids, 0), sqlite3_last_insert_rowid(c)});
      sqlite3_step(link);
    }
    sqlite3_finalize(ids);
    sqlite3_finalize(tx);
    sqlite3_finalize(link);
    bare_sql::write(c, "UPDATE documents SET status = 'aceita', closed_at = ?2 WHERE id = ?1", {id, today});
    // Document and installments are read a second time, now with the new status and links in
    // place.
    n += bare_sql::query(c, std::string(document_select) + " WHERE id = ?1", {id});
    n += bare_sql::query(c, inst_sql, {id});
    bare_sql::write(c, "INSERT INTO document_versions (document_id, version, note, snapshot) VALUES (?1, 1, ?2, ?3)",
                    {id, std::string("Aceita em ") + today, items_json(200, 300)});
    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DocStatusAccept60BareSql)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DocSaveDraft200x60(benchmark::State& state) {
  auto& d = data();
  // The arguments carry the draft's id, so repeated saves replace one document and its size stays
  // the same from pass to pass.
  for (auto _ : state) benchmark::DoNotOptimize(d.send("doc_save", d.save_args));
}
BENCHMARK(BM_DocSaveDraft200x60)->Unit(benchmark::kMillisecond);

// The writes a draft save needs: the row with its items text, the installments replaced.
void BM_DocSaveDraft200x60BareSql(benchmark::State& state) {
  auto& d = data();
  sqlite3* c = d.conn();
  // Built once, outside the loop, so that putting the text together is not counted as database
  // work.
  const std::string items = items_json(200, 300);
  for (auto _ : state) {
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    size_t n = bare_sql::query(c, "SELECT status, version, scope, kind FROM documents WHERE id = ?1", {d.big_draft});
    bare_sql::write(c, "UPDATE documents SET title = 'Grande', items = ?2, updated_at = 'x' WHERE id = ?1",
                    {d.big_draft, items});
    // The old installments have to go first; otherwise each pass would add 60 more rows to the
    // draft.
    bare_sql::write(c, "DELETE FROM installments WHERE document_id = ?1", {d.big_draft});
    sqlite3_stmt* ins = bare_sql::prepare(
        c, "INSERT INTO installments (document_id, n, description, due, amount) VALUES (?1, ?2, '', ?3, 1000)", {});
    for (int64_t k = 1; k <= 60; ++k) {
      bare_sql::bind(ins, {d.big_draft, k, std::string("2026-04-01")});
      sqlite3_step(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DocSaveDraft200x60BareSql)->Unit(benchmark::kMillisecond);

}  // namespace
