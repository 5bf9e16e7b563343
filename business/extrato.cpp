#include "business/extrato.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// The category of the newest transaction of the scope with each description, among those with a
// category. Read once, on the first row that needs a guess: description has no index, so asking
// per row would scan the scope once per row. Rows the import inserts later take the category the
// map gives them, so it stays right for them without being updated.
class CategoryGuess {
 public:
  CategoryGuess(sqlite3* conn, const std::string& scope) : conn_(conn), scope_(scope) {}

  Result<std::string> operator()(const std::string& description) {
    if (!loaded_) TRY(load());
    auto it = newest_.find(description);
    return it == newest_.end() ? std::string() : it->second.second;
  }

 private:
  Result<void> load() {
    Stmt s(conn_, "SELECT id, description, category FROM transactions WHERE scope = ?1 AND category <> ''");
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope_);
    while (s.step()) {
      const int64_t id = s.int64(0);
      auto [it, fresh] = newest_.try_emplace(s.text(1), id, std::string());
      if (fresh || id > it->second.first) it->second = {id, s.text(2)};
    }
    if (s.failed()) return fail(s.error());
    loaded_ = true;
    return {};
  }

  sqlite3* conn_;
  const std::string& scope_;
  bool loaded_ = false;
  std::unordered_map<std::string, std::pair<int64_t, std::string>> newest_;
};

// The day as a count of days, for distances; none for a month or day no calendar has. A day past
// its month's end (2024-02-30) counts on into the next, as the database's date functions take it.
std::optional<int64_t> day_number(std::string_view ymd) {
  if (!date_ymd_check(ymd)) return std::nullopt;
  auto num = [&](size_t at, size_t n) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (ymd[i] - '0');
    return v;
  };
  int64_t y = num(0, 4);
  const int64_t m = num(5, 2), d = num(8, 2);
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // Days from the civil calendar (H. Hinnant's algorithm).
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// The transactions of the scope the user already marked received or paid by hand, without an
// import key, that statement rows may stand for. Read once, on the first row that asks, so a large
// ledger is scanned once per import rather than once per row.
class HandPaid {
 public:
  HandPaid(sqlite3* conn, const std::string& scope) : conn_(conn), scope_(scope) {}

  // The one a row stands for: its direction and exact amount, paid within the week either side
  // that matching allows for expected ones, the nearest day first, then the lowest id. It is taken:
  // no later row gets it.
  Result<std::optional<int64_t>> take(const char* kind, int64_t amount, std::string_view day) {
    if (!loaded_) TRY(load());
    const auto at = day_number(day);
    auto it = pool_.find({kind, amount});
    if (!at || it == pool_.end()) return std::optional<int64_t>();
    auto& list = it->second;  // by day, then id
    auto best = list.end();
    for (auto c = std::lower_bound(list.begin(), list.end(), std::pair<int64_t, int64_t>{*at - 7, 0});
         c != list.end() && c->first <= *at + 7; ++c)
      if (best == list.end() || std::abs(c->first - *at) < std::abs(best->first - *at) ||
          (std::abs(c->first - *at) == std::abs(best->first - *at) && c->second < best->second))
        best = c;
    if (best == list.end()) return std::optional<int64_t>();
    const int64_t id = best->second;
    list.erase(best);
    return std::optional<int64_t>(id);
  }

 private:
  Result<void> load() {
    Stmt s(conn_,
           "SELECT id, kind, amount, paid_at FROM transactions WHERE scope = ?1 AND paid_at IS NOT NULL "
           "AND import_key IS NULL");
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope_);
    while (s.step())
      if (auto d = day_number(s.text(3))) pool_[{s.text(1), s.int64(2)}].emplace_back(*d, s.int64(0));
    if (s.failed()) return fail(s.error());
    for (auto& [_, list] : pool_) std::sort(list.begin(), list.end());
    loaded_ = true;
    return {};
  }

  sqlite3* conn_;
  const std::string& scope_;
  bool loaded_ = false;
  std::map<std::pair<std::string, int64_t>, std::vector<std::pair<int64_t, int64_t>>> pool_;
};

// The absolute amount; the lowest has no positive counterpart and goes on as it is.
int64_t amount_abs(int64_t amount) {
  return amount < 0 && amount != std::numeric_limits<int64_t>::min() ? -amount : amount;
}

bool row_usable(const ImportRow& row, const std::string& description) {
  return date_ymd_check(row.date) && row.amount != 0 && !description.empty() && !row.key.empty();
}

Result<ImportSummary> import_rows(sqlite3* conn, const std::string& scope, const std::string& account,
                                  const std::vector<ImportRow>& rows) {
  Stmt seen(conn, "SELECT id FROM transactions WHERE scope = ?1 AND import_key = ?2");
  Stmt settle(conn,
              "UPDATE transactions SET paid_at = ?1, import_key = ?2, account = CASE WHEN account = '' THEN ?3 ELSE "
              "account END, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
              "WHERE id = ?4 AND scope = ?5 AND paid_at IS NULL AND kind = ?6");
  Stmt insert(conn,
              "INSERT INTO transactions (scope, kind, description, category, account, amount, due, paid_at, "
              "import_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)");
  Stmt adopt(conn,
             "UPDATE transactions SET import_key = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
             "WHERE id = ?1");
  for (const Stmt* s : {&seen, &settle, &insert, &adopt})
    if (!s->ok()) return fail(s->error());
  HandPaid hand_paid(conn, scope);
  CategoryGuess category(conn, scope);

  ImportSummary sum;
  for (const auto& row : rows) {
    const std::string description = trim_unicode_space(row.description);
    if (!row_usable(row, description)) {
      ++sum.skipped;
      continue;
    }
    const char* kind = row.amount > 0 ? "in" : "out";

    seen.reset().bind(1, scope).bind(2, row.key);
    const bool stored = seen.step();
    if (seen.failed()) return fail(seen.error());
    if (stored) {
      ++sum.skipped;
      continue;
    }

    // Already entered by hand ("Recebi" in Finanças or Cobrança): the row only lends it its key,
    // so the next import of the line skips it too. This comes before settling an expected one:
    // the exact amount already paid is this payment, and settling another would count it twice.
    auto entered = hand_paid.take(kind, amount_abs(row.amount), row.date);
    if (!entered) return std::move(entered).take_error();
    if (*entered) {
      TRY(adopt.reset().bind(1, **entered).bind(2, row.key).run());
      ++sum.skipped;
      continue;
    }

    if (row.match_id) {
      settle.reset()
          .bind(1, row.date)
          .bind(2, row.key)
          .bind(3, account)
          .bind(4, *row.match_id)
          .bind(5, scope)
          .bind(6, kind);
      TRY(settle.run());
      if (sqlite3_changes(conn) == 1) {
        ++sum.matched;
        continue;
      }
    }

    auto guessed = category(description);
    if (!guessed) return std::move(guessed).take_error();
    // The lowest amount goes in as it is and the table's check refuses it, which rolls the
    // import back like any other database failure.
    const int64_t amount = amount_abs(row.amount);
    insert.reset()
        .bind(1, scope)
        .bind(2, kind)
        .bind(3, description)
        .bind(4, *guessed)
        .bind(5, account)
        .bind(6, amount)
        .bind(7, row.date)
        .bind(8, row.key);
    TRY(insert.run());
    ++sum.inserted;
  }
  return sum;
}

// What import_rows would do with each row, with no write: the same tests in the same order, the
// rows earlier in the list counted as stored.
Result<std::vector<RowOutlook>> rows_outlook(sqlite3* conn, const std::string& scope,
                                             const std::vector<ImportRow>& rows) {
  Stmt seen(conn, "SELECT id FROM transactions WHERE scope = ?1 AND import_key = ?2");
  if (!seen.ok()) return fail(seen.error());
  HandPaid hand_paid(conn, scope);
  std::set<std::string> keys;  // used by earlier rows of the list
  std::vector<RowOutlook> out;
  for (const auto& row : rows) {
    RowOutlook o;
    if (!row_usable(row, trim_unicode_space(row.description))) {
      o.state = "skipped";
      out.push_back(o);
      continue;
    }
    seen.reset().bind(1, scope).bind(2, row.key);
    const bool stored = seen.step();
    if (seen.failed()) return fail(seen.error());
    if (stored || keys.contains(row.key)) {
      o.state = "imported";
      out.push_back(o);
      continue;
    }
    keys.insert(row.key);
    auto entered = hand_paid.take(row.amount > 0 ? "in" : "out", amount_abs(row.amount), row.date);
    if (!entered) return std::move(entered).take_error();
    if (*entered) {
      o.state = "entered";
      o.tx_id = *entered;
    } else {
      o.state = "new";
    }
    out.push_back(o);
  }
  return out;
}

}  // namespace

void to_json(OJson& j, const RowOutlook& o) {
  j = OJson::object();
  j["state"] = o.state;
  j["txId"] = o.tx_id ? OJson(*o.tx_id) : OJson(nullptr);
}

Result<std::vector<RowOutlook>> statement_outlook(AppDb& db, const std::string& scope,
                                                  const std::vector<ImportRow>& rows) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  if (!scope_key_check(scope)) return fail("escopo inválido");
  return rows_outlook(g->conn(), scope, rows);
}

void to_json(OJson& j, const ImportSummary& s) {
  j = OJson::object();
  j["inserted"] = s.inserted;
  j["matched"] = s.matched;
  j["skipped"] = s.skipped;
}

Result<ImportSummary> statement_import(AppDb& db, const std::string& scope, const std::string& account,
                                       const std::vector<ImportRow>& rows) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  if (!scope_key_check(scope)) return fail("escopo inválido");
  const std::string trimmed_account = trim_unicode_space(account);
  auto sum =
      sql_atomically<ImportSummary>(g->conn(), [&] { return import_rows(g->conn(), scope, trimmed_account, rows); });
  if (!sum) return sum;
  TRY(audit_write(
      g->conn(), "finance.import",
      Json{{"inserted", sum->inserted}, {"matched", sum->matched}, {"scope", scope}, {"skipped", sum->skipped}}));
  return sum;
}
