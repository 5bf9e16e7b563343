/*
 * Reads and writes the cash-flow transactions of a scope, from SQL rows to JSON answers. The list
 * queries pass through one helper that selects the same ten columns and maps them by position, so
 * the column list, the row reader and the writer's parameters must change together. Writes go
 * through a writer that validates first and keeps its prepared statements for reuse. The command
 * bodies at the end take the database lock, call one operation on the locked connection and, for a
 * new or deleted transaction, write an audit entry before the lock is released.
 */
#include "finance.h"

#include "common/text.h"
#include "db.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// The bound is inclusive: 100'000'000'000 is accepted and 100'000'000'001 refused. It does not fit
// in 32 bits, so amounts must stay int64_t along the whole path.
constexpr int64_t max_amount = 100'000'000'000;  // cents: one billion reais

// SQL parameters can stand for values but not for column names, so finance_names_query splices
// this text into its statement; it must only return fixed names.
std::string_view column_name(NameColumn c) {
  switch (c) {
    case NameColumn::category:
      return "category";
    case NameColumn::account:
      return "account";
    case NameColumn::description:
      return "description";
  }
  // Reached only by a value outside the enumerators; the caller still gets a real column to build
  // its SQL with.
  return "category";
}

// `tail` becomes part of the SQL text, so it must be fixed text, with the caller's values passed
// through ?1 (scope), ?2 (`a`) and, only when `b` is given, ?3.
Result<std::vector<Tx>> tx_query(sqlite3* conn, std::string_view tail, std::string_view scope, std::string_view a,
                                 std::optional<std::string_view> b) {
  Stmt s(conn, "SELECT " + std::string(tx_columns) + " FROM transactions " + std::string(tail));
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope).bind(2, a);
  if (b) s.bind(3, *b);
  std::vector<Tx> out;
  while (s.step()) out.push_back(finance_tx_row_read(s));
  // The loop ends both after the last row and on an error; without this check a broken read would
  // pass for a shorter list.
  if (s.failed()) return fail(s.error());
  return out;
}

}  // namespace

// --- records ---

void to_json(OJson& j, const Tx& t) {
  // The keys and their order are repeated by hand in tx_to_json, so a new field has to be added in
  // both.
  j = OJson::object();
  j["id"] = t.id;
  j["scope"] = t.scope;
  j["kind"] = t.kind;
  j["description"] = t.description;
  j["category"] = t.category;
  j["account"] = t.account;
  j["amount"] = t.amount;
  j["due"] = t.due;
  j["paidAt"] = t.paid_at;
  j["notes"] = t.notes;
}

void tx_to_json(const Tx& t, std::string& out) {
  out += "{\"id\":";
  value_json(out, t.id);
  out += ",\"scope\":";
  text_json(out, t.scope);
  out += ",\"kind\":";
  text_json(out, t.kind);
  out += ",\"description\":";
  text_json(out, t.description);
  out += ",\"category\":";
  text_json(out, t.category);
  out += ",\"account\":";
  text_json(out, t.account);
  out += ",\"amount\":";
  number_json(out, t.amount);
  out += ",\"due\":";
  text_json(out, t.due);
  out += ",\"paidAt\":";
  value_json(out, t.paid_at);
  out += ",\"notes\":";
  text_json(out, t.notes);
  out += '}';
}

void write_json(const TxList& l, std::string& out) {
  // 160 bytes a row is only an estimate to save reallocations: 100 rows reserve 16,000 bytes, and
  // longer rows still make the string grow.
  out.reserve(out.size() + l.rows.size() * 160);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    tx_to_json(l.rows[i], out);
  }
  out += ']';
}

void to_json(OJson& j, const FinanceNames& n) {
  j = OJson::object();
  j["categories"] = n.categories;
  j["accounts"] = n.accounts;
  j["incomes"] = n.incomes;
  j["expenses"] = n.expenses;
}

// --- operations ---

const std::string_view tx_columns = "id, scope, kind, description, category, account, amount, due, paid_at, notes";

Tx finance_tx_row_read(const Stmt& row) {
  Tx t;
  t.id = row.int64(0);
  t.scope = row.text(1);
  t.kind = row.text(2);
  t.description = row.text(3);
  t.category = row.text(4);
  t.account = row.text(5);
  t.amount = row.int64(6);
  t.due = row.text(7);
  // Read as optional because NULL has a meaning here: the transaction is not paid yet.
  t.paid_at = row.opt_text(8);
  t.notes = row.text(9);
  return t;
}

// The writer lives for this one call, so its statement is prepared anew each time; loops should
// hold a FinanceTxWriter instead.
Result<int64_t> finance_tx_upsert(sqlite3* conn, const Tx& tx) { return FinanceTxWriter(conn).upsert(tx); }

Result<int64_t> FinanceTxWriter::upsert(const Tx& tx) {
  if (!scope_key_check(tx.scope)) return fail("escopo inválido");
  if (tx.kind != "in" && tx.kind != "out") return fail("tipo deve ser entrada ou saída");
  const std::string description = trim_unicode_space(tx.description);
  if (description.empty()) return fail("dê uma descrição ao lançamento");
  if (tx.amount < 1) return fail("valor precisa ser maior que zero");
  if (tx.amount > max_amount) return fail("valor precisa ser de no máximo R$ 1.000.000.000,00");
  // The fixed shape matters beyond display: the period and overdue queries compare days as text,
  // which follows the calendar only when year, month and day are zero-padded.
  if (!date_ymd_check(tx.due) || (tx.paid_at && !date_ymd_check(*tx.paid_at)))
    return fail("datas no formato AAAA-MM-DD");

  // Picks the slot by whether an id is present and prepares it on first use, so a run of inserts
  // never prepares the UPDATE.
  std::optional<Stmt>& held = tx.id ? update_ : insert_;
  if (!held)
    held.emplace(conn_, tx.id ? "UPDATE transactions SET scope = ?1, kind = ?2, description = ?3, category = ?4, "
                                "account = ?5, amount = ?6, due = ?7, paid_at = ?8, notes = ?9, "
                                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?10"
                              : "INSERT INTO transactions (scope, kind, description, category, account, amount, due, "
                                "paid_at, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  Stmt& s = *held;
  if (!s.ok()) return fail(s.error());
  // The statement may have run in an earlier call, and SQLite refuses new bindings on one that is
  // still mid-run.
  s.reset();
  // Both statements number their first nine parameters alike, which lets one chain of binds serve
  // either.
  s.bind(1, tx.scope)
      .bind(2, tx.kind)
      .bind(3, description)
      .bind(4, trim_unicode_space(tx.category))
      .bind(5, trim_unicode_space(tx.account))
      .bind(6, tx.amount)
      .bind(7, tx.due)
      .bind(8, tx.paid_at)
      .bind(9, tx.notes);
  if (tx.id) s.bind(10, *tx.id);
  TRY(s.run());
  // Must be read before anything else inserts on this connection, as SQLite keeps only the latest
  // rowid.
  if (!tx.id) return sqlite3_last_insert_rowid(conn_);
  // SQLite counts the rows the WHERE matched, even if their values stay the same, so zero means
  // that the id does not exist and not that nothing differed.
  if (sqlite3_changes(conn_) == 0) return fail("lançamento não encontrado");
  return *tx.id;
}

Result<std::vector<Tx>> finance_period_load(sqlite3* conn, std::string_view scope, std::string_view from,
                                            std::string_view to) {
  if (!date_ymd_check(from) || !date_ymd_check(to)) return fail("datas no formato AAAA-MM-DD");
  // Both ends are included. For 2024-03-01 to 2024-03-31, a row due 2024-02-20 and paid 2024-03-05
  // is listed, and one due and paid inside the period appears once. With a NULL paid_at the second
  // BETWEEN is never true, so the due day alone decides.
  return tx_query(conn,
                  "WHERE scope = ?1 AND ((due BETWEEN ?2 AND ?3) OR (paid_at BETWEEN ?2 AND ?3)) ORDER BY due, id",
                  scope, from, to);
}

Result<std::vector<Tx>> finance_overdue_load(sqlite3* conn, std::string_view scope, std::string_view today) {
  // The comparison is strict: a transaction due today is not overdue yet.
  return tx_query(conn, "WHERE scope = ?1 AND paid_at IS NULL AND due < ?2 ORDER BY due", scope, today, std::nullopt);
}

Result<std::vector<std::string>> finance_names_query(sqlite3* conn, std::string_view scope, NameColumn column,
                                                     std::optional<TxKind> kind) {
  const std::string col(column_name(column));
  // Grouping yields each distinct text once. A text on five rows precedes one on three; at equal
  // counts the higher max(id) wins. The `<> ''` test drops NULLs as well as empty texts.
  Stmt s(conn, "SELECT " + col + " FROM transactions WHERE scope = ?1 AND " + col + " <> ''" +
                   (kind ? " AND kind = ?2" : "") + " GROUP BY " + col +
                   " ORDER BY count(*) DESC, max(id) DESC LIMIT 30");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  // ?2 is in the statement only when a kind was given.
  if (kind) s.bind(2, *kind == TxKind::in ? "in" : "out");
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  if (s.failed()) return fail(s.error());
  return out;
}

Result<FinanceNames> finance_names_load(sqlite3* conn, std::string_view scope) {
  FinanceNames n;
  auto list = [&](std::vector<std::string>& into, NameColumn column, std::optional<TxKind> kind) -> Result<void> {
    auto r = finance_names_query(conn, scope, column, kind);
    if (!r) return std::move(r).take_error();
    into = std::move(*r);
    return {};
  };
  // Categories and accounts are drawn from both directions, while descriptions are split by kind
  // below.
  TRY(list(n.categories, NameColumn::category, std::nullopt));
  TRY(list(n.accounts, NameColumn::account, std::nullopt));
  TRY(list(n.incomes, NameColumn::description, TxKind::in));
  TRY(list(n.expenses, NameColumn::description, TxKind::out));
  return n;
}

Result<void> finance_tx_paid_set(sqlite3* conn, int64_t id, const std::optional<std::string>& day) {
  // Singular, unlike the period checks: one day is asked for.
  if (day && !date_ymd_check(*day)) return fail("data no formato AAAA-MM-DD");
  Stmt s(conn,
         "UPDATE transactions SET paid_at = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?2");
  // With no day, NULL is stored, the state finance_overdue_load looks for. The number of changed
  // rows is not examined.
  return s.bind(1, day).bind(2, id).run();
}

Result<void> finance_tx_remove(sqlite3* conn, int64_t id) {
  Stmt s(conn, "DELETE FROM transactions WHERE id = ?1");
  TRY(s.bind(1, id).run());
  // Runs only once the delete has succeeded, and its result becomes the answer.
  return import_items_prune(conn);
}

// --- command bodies ---

Result<TxList> finance_list_body(AppDb& db, const std::string& scope, const std::string& from, const std::string& to) {
  // The guard `g` holds the lock until the function returns, so the rows are fully copied out
  // before another caller gets the connection.
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto rows = finance_period_load(g->conn(), scope, from, to);
  if (!rows) return std::move(rows).take_error();
  return TxList{std::move(*rows)};
}

Result<TxList> finance_overdue_body(AppDb& db, const std::string& scope, const std::string& today) {
  // Checked here because finance_overdue_load compares the day as text without looking at its
  // shape; a malformed day is refused before the lock is taken.
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto rows = finance_overdue_load(g->conn(), scope, today);
  if (!rows) return std::move(rows).take_error();
  return TxList{std::move(*rows)};
}

Result<FinanceNames> finance_names_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return finance_names_load(g->conn(), scope);
}

Result<int64_t> finance_save_body(AppDb& db, const Tx& tx) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto id = finance_tx_upsert(g->conn(), tx);
  // Two cases leave here: a failed save, passed on as it is, and an update, which gets no audit
  // entry.
  if (!id || tx.id) return id;
  TRY(audit_write(g->conn(), "finance.create", Json{{"id", *id}, {"scope", tx.scope}}));
  return id;
}

Result<void> finance_paid_body(AppDb& db, int64_t id, const std::optional<std::string>& day) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return finance_tx_paid_set(g->conn(), id, day);
}

Result<void> finance_delete_body(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // A failure in either step of the removal returns here, so no audit entry is written for it.
  TRY(finance_tx_remove(g->conn(), id));
  return audit_write(g->conn(), "finance.delete", Json{{"id", id}});
}
