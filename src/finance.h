#pragma once
// The cash-flow ledger: one row of `transactions` per expected or realised movement of money of a
// scope, in (`in`) or out (`out`), amounts in integer cents and always positive.
//
// Operations that take a `sqlite3*` run on the connection they are handed: the caller holds
// db_lock for the whole call, and a caller that has begun a transaction gets the writes inside
// it. They answer one Portuguese message for a refused argument, or the database's own error text
// with no lead-in. None writes an audit entry.
//
// Command bodies (the functions that take `AppDb&`) take db_lock first ("banco indisponível" when
// it is poisoned, before anything is read), run one operation and write the audit entry where one
// is due while still holding the lock.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "db.h"

// --- records ---

// One transaction as the page sees it. Rows read from the table always have an id; `paid_at` is
// none while the transaction is expected.
struct Tx {
  std::optional<int64_t> id;  // none: a new transaction
  std::string scope;
  std::string kind;  // "in" or "out"
  std::string description;
  std::string category;
  std::string account;
  int64_t amount;  // cents
  std::string due;
  std::optional<std::string> paid_at;
  std::string notes;
};

// Read by key (unknown keys ignored; of the missing required keys the first of scope, kind,
// description, amount, due is reported) or as an array of the ten values in this order, of which
// category, account, paidAt and notes may be left off at the end. Texts refuse null except
// paidAt; id and amount take JSON integers only.
template <>
struct decode::Record<Tx> {
  static constexpr std::string_view name = "Tx";
  static constexpr auto fields = std::make_tuple(
      field("id", &Tx::id, Rule::optional), field("scope", &Tx::scope), field("kind", &Tx::kind),
      field("description", &Tx::description), field("category", &Tx::category, Rule::defaulted),
      field("account", &Tx::account, Rule::defaulted), field("amount", &Tx::amount), field("due", &Tx::due),
      field("paidAt", &Tx::paid_at, Rule::optional_defaulted), field("notes", &Tx::notes, Rule::defaulted));
};

// All ten keys in record order, null for none.
void to_json(OJson& j, const Tx& t);
// The same object appended to `out` as compact text, without building a tree.
void tx_to_json(const Tx& t, std::string& out);

// A list answer of transactions, written as a JSON array of Tx.
struct TxList {
  std::vector<Tx> rows;
};
void write_json(const TxList& l, std::string& out);

// The names already used in a scope, for the entry form: each list at most 30 texts, the most used
// first and, among equals, the one on the newest row first.
struct FinanceNames {
  std::vector<std::string> categories;
  std::vector<std::string> accounts;
  std::vector<std::string> incomes;   // descriptions of `in` rows
  std::vector<std::string> expenses;  // descriptions of `out` rows
};
void to_json(OJson& j, const FinanceNames& n);

// The columns a name list may come from, and the directions; fixed texts of the program, never
// the caller's.
enum class NameColumn { category, account, description };
enum class TxKind { in, out };

// --- the day shape ---
// date_ymd_check (common/text.h) guards every day argument of the ledger.

// --- operations ---

// The ten columns every list query selects, in the order finance_tx_row_read reads them.
extern const std::string_view tx_columns;

// Maps the current row of a statement that selects tx_columns first into a Tx.
Tx finance_tx_row_read(const Stmt& row);

// Validates and inserts (no id) or updates (an id) one transaction; answers its id. The checks, in
// order, the first failure ending the call with nothing written: scope ("escopo inválido"), kind
// exactly "in" or "out" ("tipo deve ser entrada ou saída"), description not blank once trimmed
// ("dê uma descrição ao lançamento"), amount 1..100,000,000,000 ("valor precisa ser maior que
// zero", above it "valor precisa ser de no máximo R$ 1.000.000.000,00"), due and a non-null paidAt shaped AAAA-MM-DD ("datas no formato AAAA-MM-DD").
// Description, category and account are stored trimmed, notes as given. An update rewrites the
// nine fields and updated_at, keeps import_key and created_at, may move the row to another scope,
// and fails with "lançamento não encontrado" when no row has the id.
//
// Takes no lock, opens no transaction and writes no audit entry: the caller holds db_lock, and a
// caller inside its own transaction (documents, CRM, marketing) loses the write on rollback.
Result<int64_t> finance_tx_upsert(sqlite3* conn, const Tx& tx);

// finance_tx_upsert for a run of writes on one connection, each statement prepared once.
class FinanceTxWriter {
 public:
  explicit FinanceTxWriter(sqlite3* conn) : conn_(conn) {}
  Result<int64_t> upsert(const Tx& tx);

 private:
  sqlite3* conn_;
  std::optional<Stmt> insert_, update_;
};

// Transactions of the scope due or paid within [from, to] (both shaped AAAA-MM-DD, else "datas no
// formato AAAA-MM-DD"), by due day, then id. The scope is not checked.
Result<std::vector<Tx>> finance_period_load(sqlite3* conn, std::string_view scope, std::string_view from,
                                            std::string_view to);

// Open transactions of the scope due before `today` (compared as text, not checked), by due day.
Result<std::vector<Tx>> finance_overdue_load(sqlite3* conn, std::string_view scope, std::string_view today);

// One name list of the scope: the column's non-empty values (of rows of `kind` only, when given),
// most used first, ties by the newest row, at most 30.
Result<std::vector<std::string>> finance_names_query(sqlite3* conn, std::string_view scope, NameColumn column,
                                                     std::optional<TxKind> kind);

// The four name lists; the first failing query ends the call.
Result<FinanceNames> finance_names_load(sqlite3* conn, std::string_view scope);

// Sets the paid day (shaped AAAA-MM-DD, else "data no formato AAAA-MM-DD") or, with none, makes the
// transaction expected again. An id that names no row is no error.
Result<void> finance_tx_paid_set(sqlite3* conn, int64_t id, const std::optional<std::string>& day);

// Deletes one transaction; its collection history goes with it and the links of installments,
// opportunities and marketing spend are cleared. An id that names no row is no error.
Result<void> finance_tx_remove(sqlite3* conn, int64_t id);

// --- command bodies ---

Result<TxList> finance_list_body(AppDb& db, const std::string& scope, const std::string& from, const std::string& to);
// `today` must be a calendar day AAAA-MM-DD ("data no formato AAAA-MM-DD").
Result<TxList> finance_overdue_body(AppDb& db, const std::string& scope, const std::string& today);
Result<FinanceNames> finance_names_body(AppDb& db, const std::string& scope);
// Audit "finance.create" {id, scope} after a new row only; a failed audit write is the answer
// although the row stays.
Result<int64_t> finance_save_body(AppDb& db, const Tx& tx);
Result<void> finance_paid_body(AppDb& db, int64_t id, const std::optional<std::string>& day);
// Audit "finance.delete" {id}, also when no row had the id.
Result<void> finance_delete_body(AppDb& db, int64_t id);
