#include "business/extrato.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/days.h"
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

  // One row of the scope, from a reader that walks all of them in place of load().
  void add(int64_t id, std::string description, std::string category) {
    if (category.empty()) return;
    auto [it, fresh] = newest_.try_emplace(std::move(description), id, std::string());
    if (fresh || id > it->second.first) it->second = {id, std::move(category)};
  }
  void loaded() { loaded_ = true; }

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

// The day as a count of days, for distances; none for a text that names no day of the calendar.
std::optional<int64_t> day_number(std::string_view ymd) {
  const auto d = day_read(ymd);
  if (!d) return std::nullopt;
  return d->time_since_epoch().count();
}

// The day a count of days names, as AAAA-MM-DD.
std::string day_text(int64_t n) { return day_write(std::chrono::sys_days{std::chrono::days{n}}); }

// The absolute amount; the lowest has no positive counterpart and goes on as it is.
int64_t amount_abs(int64_t amount) {
  return amount < 0 && amount != std::numeric_limits<int64_t>::min() ? -amount : amount;
}

// How far either side of a row's day a payment entered by hand may lie and still be that row.
constexpr int64_t hand_paid_days = 7;

// The transactions of the scope the user already marked received or paid by hand, without an
// import key, that statement rows may stand for. Read once, on the first row that asks, so a large
// ledger is scanned once per import rather than once per row, and only those paid on days some
// row of `rows` can reach.
class HandPaid {
 public:
  // With `categories`, the one read of the scope fills them too: both read every row of the
  // scope, and reading it twice doubles the import's cost on a large ledger. Nothing the import
  // writes before its first guess changes a description or a category.
  HandPaid(sqlite3* conn, const std::string& scope, const std::vector<ImportRow>& rows,
           CategoryGuess* categories = nullptr)
      : conn_(conn), scope_(scope), categories_(categories) {
    for (const auto& row : rows)
      if (auto d = day_number(row.date)) {
        first_ = std::min(first_.value_or(*d), *d);
        last_ = std::max(last_.value_or(*d), *d);
      }
  }

  // The one each row of `open` (indices into `rows`) stands for: its direction and exact amount,
  // paid within the week either side that matching allows for expected ones. Paired over the
  // whole list, nearest days first (then the earlier row, then the lowest id), so the order of the
  // file does not decide: a statement listed newest first pairs as one listed oldest first. Each
  // is taken once.
  Result<std::vector<std::optional<int64_t>>> pair(const std::vector<ImportRow>& rows,
                                                   const std::vector<size_t>& open) {
    if (!loaded_) TRY(load());
    struct Candidate {
      int64_t distance;
      size_t row;  // place in `open`
      int64_t id;
    };
    std::vector<Candidate> candidates;
    for (size_t k = 0; k < open.size(); ++k) {
      const ImportRow& row = rows[open[k]];
      const auto at = day_number(row.date);
      auto it = pool_.find({row.amount > 0 ? "in" : "out", amount_abs(row.amount)});
      if (!at || it == pool_.end()) continue;
      const auto& list = it->second;  // by day, then id
      for (auto c = std::lower_bound(list.begin(), list.end(), std::pair<int64_t, int64_t>{*at - hand_paid_days, 0});
           c != list.end() && c->first <= *at + hand_paid_days; ++c)
        candidates.push_back({std::abs(c->first - *at), k, c->second});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return std::tie(a.distance, a.row, a.id) < std::tie(b.distance, b.row, b.id);
    });
    std::vector<std::optional<int64_t>> out(open.size());
    std::unordered_set<int64_t> taken;
    for (const auto& c : candidates)
      if (!out[c.row] && taken.insert(c.id).second) out[c.row] = c.id;
    return out;
  }

 private:
  void keep(int64_t id, const std::string& kind, int64_t amount, std::string_view paid_at) {
    auto d = day_number(paid_at);
    if (d && *d >= *first_ - hand_paid_days && *d <= *last_ + hand_paid_days)
      pool_[{kind, amount}].emplace_back(*d, id);
  }

  Result<void> load_with_categories() {
    Stmt s(conn_,
           "SELECT id, kind, amount, paid_at, import_key IS NULL, description, category FROM transactions "
           "WHERE scope = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope_);
    while (s.step()) {
      const int64_t id = s.int64(0);
      if (first_ && !s.is_null(3) && s.int64(4)) keep(id, s.text(1), s.int64(2), s.text(3));
      if (!s.is_null(6)) categories_->add(id, s.text(5), s.text(6));
    }
    if (s.failed()) return fail(s.error());
    categories_->loaded();
    for (auto& [_, list] : pool_) std::sort(list.begin(), list.end());
    loaded_ = true;
    return {};
  }

  Result<void> load() {
    if (categories_) return load_with_categories();
    if (!first_) {
      loaded_ = true;
      return {};
    }
    Stmt s(conn_,
           "SELECT id, kind, amount, paid_at FROM transactions WHERE scope = ?1 AND paid_at IS NOT NULL "
           "AND import_key IS NULL AND paid_at >= ?2 AND paid_at < ?3");
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope_).bind(2, day_text(*first_ - hand_paid_days)).bind(3, day_text(*last_ + hand_paid_days + 1));
    while (s.step()) keep(s.int64(0), s.text(1), s.int64(2), s.text(3));
    if (s.failed()) return fail(s.error());
    for (auto& [_, list] : pool_) std::sort(list.begin(), list.end());
    loaded_ = true;
    return {};
  }

  sqlite3* conn_;
  const std::string& scope_;
  CategoryGuess* categories_;
  std::optional<int64_t> first_, last_;  // the rows' first and last days
  bool loaded_ = false;
  std::map<std::pair<std::string, int64_t>, std::vector<std::pair<int64_t, int64_t>>> pool_;
};

bool row_usable(const ImportRow& row, const std::string& description) {
  return date_ymd_check(row.date) && row.amount != 0 && !description.empty() && !row.key.empty();
}

// What becomes of each row, decided over the whole list before anything is written, so the import
// and its preview agree: unusable, already in the scope (stored before), its key used by an
// earlier row of the list, standing for a transaction marked paid by hand, or new (it settles its
// match or comes in).
enum class Fate { unusable, seen, repeated, entered, fresh };
struct RowFate {
  Fate fate = Fate::unusable;
  std::optional<int64_t> tx;  // the hand-paid one, when entered
};

Result<std::vector<RowFate>> row_fates(sqlite3* conn, const std::string& scope, const std::vector<ImportRow>& rows,
                                       HandPaid& hand_paid) {
  Stmt seen(conn, "SELECT id FROM transactions WHERE scope = ?1 AND import_key = ?2");
  if (!seen.ok()) return fail(seen.error());
  std::vector<RowFate> fates(rows.size());
  std::unordered_set<std::string> keys;  // used by earlier rows of the list
  std::vector<size_t> open;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImportRow& row = rows[i];
    if (!row_usable(row, trim_unicode_space(row.description))) continue;
    seen.reset().bind(1, scope).bind(2, row.key);
    const bool stored = seen.step();
    if (seen.failed()) return fail(seen.error());
    if (stored || !keys.insert(row.key).second) {
      fates[i].fate = stored ? Fate::seen : Fate::repeated;
      continue;
    }
    fates[i].fate = Fate::fresh;
    open.push_back(i);
  }
  auto paired = hand_paid.pair(rows, open);
  if (!paired) return std::move(paired).take_error();
  for (size_t k = 0; k < open.size(); ++k)
    if ((*paired)[k]) fates[open[k]] = {Fate::entered, (*paired)[k]};
  return fates;
}

Result<ImportSummary> import_rows(sqlite3* conn, const std::string& scope, const std::string& account,
                                  const std::vector<ImportRow>& rows) {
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
  for (const Stmt* s : {&settle, &insert, &adopt})
    if (!s->ok()) return fail(s->error());
  CategoryGuess category(conn, scope);
  HandPaid hand_paid(conn, scope, rows, &category);
  auto fates = row_fates(conn, scope, rows, hand_paid);
  if (!fates) return std::move(fates).take_error();

  ImportSummary sum;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImportRow& row = rows[i];
    const RowFate& fate = (*fates)[i];
    if (fate.fate == Fate::unusable || fate.fate == Fate::seen || fate.fate == Fate::repeated) {
      ++sum.skipped;
      continue;
    }
    // Already entered by hand ("Recebi" in Finanças or Cobrança): the row only lends it its key,
    // so the next import of the line skips it too. This comes before settling an expected one:
    // the exact amount already paid is this payment, and settling another would count it twice.
    if (fate.fate == Fate::entered) {
      TRY(adopt.reset().bind(1, *fate.tx).bind(2, row.key).run());
      ++sum.skipped;
      continue;
    }
    const char* kind = row.amount > 0 ? "in" : "out";
    const std::string description = trim_unicode_space(row.description);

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

// What import_rows would do with each row, with no write: the same fates.
Result<std::vector<RowOutlook>> rows_outlook(sqlite3* conn, const std::string& scope,
                                             const std::vector<ImportRow>& rows) {
  HandPaid hand_paid(conn, scope, rows);
  auto fates = row_fates(conn, scope, rows, hand_paid);
  if (!fates) return std::move(fates).take_error();
  std::vector<RowOutlook> out;
  out.reserve(rows.size());
  for (const auto& f : *fates) {
    RowOutlook o;
    o.state = f.fate == Fate::unusable   ? "skipped"
              : f.fate == Fate::seen     ? "imported"
              : f.fate == Fate::repeated ? "repeated"
              : f.fate == Fate::entered  ? "entered"
                                         : "new";
    o.tx_id = f.tx;
    out.push_back(std::move(o));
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
