#pragma once
// Bank-statement import into the ledger of one scope. The page reads the bank's file (OFX or CSV),
// turns each entry into an ImportRow with a signed amount and a stable key, and proposes the
// expected transaction each row may settle; this module stores the rows in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// One statement row as the page sends it.
struct ImportRow {
  std::string date;                 // AAAA-MM-DD; another shape makes the row a skip, not an error
  std::string description;          // the bank's text
  int64_t amount;                   // cents, signed: above zero money in, otherwise money out
  std::string key;                  // identity of the entry across imports, stored as import_key
  std::optional<int64_t> match_id;  // the expected transaction this row settles
};

// Read by key (unknown keys ignored; of the missing ones the first of date, description, amount,
// key is reported) or as an array of the five values in this order, matchId optional at the end.
template <>
struct decode::Record<ImportRow> {
  static constexpr std::string_view name = "ImportRow";
  static constexpr auto fields =
      std::make_tuple(field("date", &ImportRow::date), field("description", &ImportRow::description),
                      field("amount", &ImportRow::amount), field("key", &ImportRow::key),
                      field("matchId", &ImportRow::match_id, Rule::optional_defaulted));
};

// What an import did: rows inserted as new transactions, rows that settled an expected one, rows
// not used (unusable, or seen before in the scope). Written in this order.
struct ImportSummary {
  int64_t inserted = 0;
  int64_t matched = 0;
  int64_t skipped = 0;
};
void to_json(OJson& j, const ImportSummary& s);

// `finance_import`. Takes db_lock for the whole call; a scope that is not a scope key fails with
// "escopo inválido" before anything is begun. Then, in one transaction, each row in order:
//  - skipped when its date is not shaped AAAA-MM-DD, its amount is 0, its trimmed description is
//    empty or its key is empty, or when the key is already stored in the scope (rows written
//    earlier in this call included);
//  - with a matchId, settles that transaction when it is open, of the scope and of the row's
//    direction: paid on the row's date, the key recorded, the account filled in when it had none;
//    when nothing changes it falls through to an insert;
//  - otherwise inserted as paid (due = paid_at = the row's date) with the absolute amount, the
//    trimmed description and account, the key, and the category of the newest transaction of the
//    scope with exactly that description and a category ("" when none).
//  - before a match, a row whose direction and exact amount belong to a transaction of the scope
//    that was marked paid by hand (no import key yet) within 7 days of the row's date takes that
//    transaction's place: the key is recorded on it and the row counts as skipped, so a payment
//    marked "Recebi" and then found in the statement enters the ledger once. Rows and such
//    transactions are paired over the whole list, nearest days first, whatever the rows' order;
// Any database failure rolls the whole call back and is the answer, in the database's own words.
// After the commit it writes the audit entry "finance.import" {inserted, matched, scope, skipped};
// a failure there is the answer although the rows stay. Does not go through finance_tx_upsert and
// applies none of its checks.
Result<ImportSummary> statement_import(AppDb& db, const std::string& scope, const std::string& account,
                                       const std::vector<ImportRow>& rows);

// What the import would do with one row, for the preview: "skipped" (unusable), "imported" (its
// key is stored in the scope), "repeated" (its key is used by an earlier row of the list),
// "entered" (it would take the key of the transaction `tx_id`, marked paid by hand) or "new" (it
// would settle its match or enter).
struct RowOutlook {
  std::string state;
  std::optional<int64_t> tx_id;
};
void to_json(OJson& j, const RowOutlook& o);

// `finance_import_preview`: the outlook of each row, in order, by the tests statement_import
// applies, without writing anything. Takes db_lock; "escopo inválido" for a scope that is not one.
Result<std::vector<RowOutlook>> statement_outlook(AppDb& db, const std::string& scope,
                                                  const std::vector<ImportRow>& rows);
