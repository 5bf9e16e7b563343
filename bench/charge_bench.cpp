// Collection over a busy scope: 20,000 receivables over two years, 8,000 of them installments of
// 2,000 accepted documents of 500 companies with three contacts each, and 60,000 charges (600 on
// the busiest receivable). charge_items of one month and charge_history of the busiest receivable
// run through the dispatcher beside the list or history statement alone, measured in the same run
// on the same connection (goal: within 3×).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bare_sql.h"
#include "bench_app.h"
#include "business/charge.h"
#include "common/sql.h"
#include "db.h"
#include "lib/gate.h"

namespace {

// Loads receivables, documents and charges once, then times the month's list and one receivable's
// history through the dispatcher, each beside its bare statement. The Data constructor writes
// everything in one transaction, and data() shares the result among the four benchmarks. Several
// ids are computed rather than read back, which works only when companies, contacts and
// transactions are numbered from 1, so the load needs a fresh database and this order of inserts.
constexpr int receivables = 20000;
constexpr int companies = 500;
constexpr int documents = 2000;  // four installments each
constexpr int events = 60000;
constexpr int busiest_events = 600;
const std::string scope = "personal";
// span_day reaches June 2024 at indexes 308 to 335. The 20,000 receivables pass over those 28 days
// 30 times, so 840 fall due in this range.
const std::string from = "2024-06-01", to = "2024-06-30";

// Day `i` of a two-year span from 2023-07-01, as AAAA-MM-DD (28-day months keep it simple).
std::string span_day(int i) {
  // The offset of 6 makes month 0 July 2023. For i = 350, 350 / 28 is 12 with 14 left over, which
  // gives 2024-07-15; index 672 starts again at 2023-07-01.
  const int month = (i / 28) % 24, d = i % 28 + 1;
  const int y = 2023 + (6 + month) / 12, m = (6 + month) % 12 + 1;
  char out[11];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

struct Data : BenchApp {
  int64_t busiest = 0;
  size_t listed = 0;

  Data() : BenchApp("charge", 'k') {
    sqlite3* c = conn();
    (void)sql_exec(c, "BEGIN");
    Stmt co(c, "INSERT INTO companies (scope, name, phone) VALUES (?1, ?2, '(11) 3333-0000')");
    Stmt ct(c, "INSERT INTO contacts (company_id, name, phone, email, decides) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 0; i < companies; ++i) {
      (void)co.reset().bind(1, scope).bind(2, "Empresa " + std::to_string(i)).run().ok();
      const int64_t id = sqlite3_last_insert_rowid(c);
      // Contact 1 has a blank phone and contact 2 is the one that decides, so the data covers a
      // contact without a usable number.
      for (int k = 0; k < 3; ++k)
        (void)ct.reset()
            .bind(1, id)
            .bind(2, "Pessoa " + std::to_string(k))
            .bind(3, k == 1 ? std::string("  ") : "11 9" + std::to_string(10000000 + i * 3 + k))
            .bind(4, "p" + std::to_string(k) + "@empresa" + std::to_string(i) + ".com.br")
            .bind(5, int64_t{k == 2})
            .run()
            .ok();
    }
    Stmt tx(c,
            "INSERT INTO transactions (scope, kind, description, amount, due, paid_at) "
            "VALUES (?1, 'in', ?2, 150000, ?3, ?4)");
    // Inserts receivable i and returns its id, read at once because the next insert on this
    // connection replaces it.
    auto receivable = [&](int i) {
      const std::string due = span_day(i % (24 * 28));
      // Four of five are paid a few days after their due day; the rest stay open.
      std::optional<std::string> paid;
      // Payment comes three days after the due day, except where that would pass index 671: there
      // span_day would wrap to 2023, so the due day itself is used. Index 7 is paid at 10, index
      // 671 at 671.
      if (i % 5) paid = span_day(i % (24 * 28) + 3 < 24 * 28 ? i % (24 * 28) + 3 : i % (24 * 28));
      (void)tx.reset().bind(1, scope).bind(2, "Receita " + std::to_string(i)).bind(3, due).bind(4, paid).run().ok();
      return sqlite3_last_insert_rowid(c);
    };
    Stmt doc(c,
             "INSERT INTO documents (scope, kind, number, title, status, company_id, contact_id, client_name, "
             "issued_at) VALUES (?1, 'proposta', ?2, ?3, 'aceita', ?4, ?5, 'Cliente', '2023-06-01')");
    Stmt inst(c, "INSERT INTO installments (document_id, n, due, amount, finance_tx) VALUES (?1, ?2, ?3, 150000, ?4)");
    int made = 0;
    for (int d = 0; d < documents; ++d) {
      // Company ids run from 1 to 500 and their contacts three by three, so company 2 owns
      // contacts 4 to 6. For d = 1 the company is 2 and the contact 3 + 1 + 1 = 5.
      const int64_t company = d % companies + 1;
      // Half the documents name their contact; the rest fall back to the company's main one.
      const std::optional<int64_t> contact =
          d % 2 ? std::optional<int64_t>((company - 1) * 3 + 1 + d % 3) : std::nullopt;
      (void)doc.reset()
          .bind(1, scope)
          .bind(2, int64_t{d + 1})
          .bind(3, "Projeto " + std::to_string(d))
          .bind(4, company)
          .bind(5, contact)
          .run()
          .ok();
      const int64_t id = sqlite3_last_insert_rowid(c);
      // made advances with each installment and is also the receivable's index, so the
      // installment's due day equals that of its transaction. It ends at 8,000, and the loop after
      // this one adds the 12,000 receivables without a document.
      for (int n = 1; n <= 4; ++n, ++made) {
        const int64_t t = receivable(made);
        (void)inst.reset().bind(1, id).bind(2, int64_t{n}).bind(3, span_day(made % (24 * 28))).bind(4, t).run().ok();
      }
    }
    while (made < receivables) receivable(made++);
    // Id 10,000 lies past the 8,000 installment transactions, so this receivable belongs to no
    // document.
    busiest = receivables / 2;
    Stmt ev(c, "INSERT INTO charge_events (tx_id, tone, channel, message, at) VALUES (?1, ?2, ?3, ?4, ?5)");
    static const char* tones[] = {"lembrete", "venceu", "segunda"};
    static const char* channels[] = {"whatsapp", "email", "copiado", "manual"};
    for (int e = 0; e < events; ++e) {
      // The first 600 events go to one receivable and the rest are spread over all ids. Events
      // 9,999, 29,999 and 49,999 also land on id 10,000, which makes 603 there, against two or
      // three on each other receivable.
      const int64_t t = e < busiest_events ? busiest : e % receivables + 1;
      (void)ev.reset()
          .bind(1, t)
          .bind(2, tones[e % 3])
          .bind(3, channels[e % 4])
          .bind(4, "Oi! Passando para lembrar da parcela " + std::to_string(e) + ".")
          .bind(5, span_day(e % (24 * 28)))
          .run()
          .ok();
    }
    (void)sql_exec(c, "COMMIT");
    const std::string answer = send("charge_items", items_args()).text;
    for (size_t at = answer.find("\"txId\""); at != std::string::npos; at = answer.find("\"txId\"", at + 1)) ++listed;
  }

  std::string items_args() const { return json_write(Json{{"scope", scope}, {"from", from}, {"to", to}}); }
};

// The library may call a benchmark function several times while it settles the iteration count;
// the static keeps the load from being repeated.
Data& data() {
  static Data d;
  return d;
}

void BM_ChargeItemsMonth(benchmark::State& state) {
  auto& d = data();
  const std::string args = d.items_args();
  for (auto _ : state) benchmark::DoNotOptimize(d.send("charge_items", args));
  state.counters["items"] = static_cast<double>(d.listed);
}
BENCHMARK(BM_ChargeItemsMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs only the list statement, with scope, from and to bound in order, so the difference from the
// command is the cost around that statement.
void BM_ChargeItemsMonthBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql(charge_items_select);
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {scope, from, to}));
}
BENCHMARK(BM_ChargeItemsMonthBareSql)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChargeHistoryBusiest(benchmark::State& state) {
  auto& d = data();
  const std::string args = "{\"tx\":" + std::to_string(d.busiest) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(d.send("charge_history", args));
}
// No fixed iteration count here, unlike the month's list: the call is short enough to let the
// library choose one.
BENCHMARK(BM_ChargeHistoryBusiest)->Unit(benchmark::kMicrosecond);

void BM_ChargeHistoryBusiestBareSql(benchmark::State& state) {
  auto& d = data();
  const std::string sql(charge_history_select);
  for (auto _ : state) benchmark::DoNotOptimize(bare_sql::query(d.conn(), sql, {d.busiest}));
}
BENCHMARK(BM_ChargeHistoryBusiestBareSql)->Unit(benchmark::kMicrosecond);

}  // namespace
