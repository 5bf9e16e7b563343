#include "business/extrato.h"

#include <limits>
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

// A transaction of the scope the user already marked received or paid by hand that a statement
// row stands for: the row's direction and amount exactly, no import key yet, and a paid day
// within the week either side that matching allows for expected ones; the nearest day first.
// Those in `taken` are passed over.
class HandPaidFind {
 public:
  HandPaidFind(sqlite3* conn)
      : s_(conn,
           "SELECT id FROM transactions WHERE scope = ?1 AND kind = ?2 AND amount = ?3 AND paid_at IS NOT NULL "
           "AND import_key IS NULL AND abs(julianday(paid_at) - julianday(?4)) <= 7 "
           "ORDER BY abs(julianday(paid_at) - julianday(?4)), id") {}
  bool ok() const { return s_.ok(); }
  const std::string& error() const { return s_.error(); }

  Result<std::optional<int64_t>> operator()(const std::string& scope, const char* kind, int64_t amount,
                                            const std::string& day, const std::set<int64_t>& taken) {
    s_.reset().bind(1, scope).bind(2, kind).bind(3, amount).bind(4, day);
    std::optional<int64_t> found;
    while (!found && s_.step())
      if (!taken.contains(s_.int64(0))) found = s_.int64(0);
    if (s_.failed()) return fail(s_.error());
    s_.reset();
    return found;
  }

 private:
  Stmt s_;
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
  HandPaidFind hand_paid(conn);
  for (const Stmt* s : {&seen, &settle, &insert, &adopt})
    if (!s->ok()) return fail(s->error());
  if (!hand_paid.ok()) return fail(hand_paid.error());
  CategoryGuess category(conn, scope);
  const std::set<int64_t> none;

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
    auto entered = hand_paid(scope, kind, amount_abs(row.amount), row.date, none);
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
  HandPaidFind hand_paid(conn);
  if (!seen.ok()) return fail(seen.error());
  if (!hand_paid.ok()) return fail(hand_paid.error());
  std::set<std::string> keys;  // used by earlier rows of the list
  std::set<int64_t> taken;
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
    auto entered = hand_paid(scope, row.amount > 0 ? "in" : "out", amount_abs(row.amount), row.date, taken);
    if (!entered) return std::move(entered).take_error();
    if (*entered) {
      taken.insert(**entered);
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
