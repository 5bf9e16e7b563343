#pragma once
// Commercial documents of a scope: proposals, contracts and receipts, numbered per scope and kind,
// with their line items, installments, saved versions and the scope's brand for the printed page.
//
// Operations that take a `sqlite3*` run on the connection they are handed, under the caller's
// db_lock. doc_upsert and doc_version_snapshot open no transaction (they run inside the caller's);
// doc_save_tx and doc_status_apply own one each. None writes an audit entry; the command bodies do.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// One line: `qty` units of `value` cents.
struct Item {
  std::string name;
  double qty;
  int64_t value;
};

// `paid_at` and `receipt_id` are derived on every load, never stored with the installment.
struct Installment {
  std::optional<int64_t> id;
  int64_t n;
  std::string description;
  std::string due;
  int64_t amount;  // cents
  std::optional<int64_t> finance_tx;
  std::optional<std::string> paid_at;
  std::optional<int64_t> receipt_id;
};

struct Doc {
  std::optional<int64_t> id;
  std::string scope;
  std::string kind;  // proposta, contrato or recibo
  int64_t number;
  std::string title;
  std::string status;
  std::optional<int64_t> company_id;
  std::optional<int64_t> contact_id;
  std::optional<int64_t> opportunity_id;
  std::string client_name;
  std::string client_doc;
  std::vector<Item> items;
  std::string body;
  int64_t valid_days;
  std::string payment;
  std::string account;
  int64_t version;
  std::string issued_at;
  std::optional<std::string> sent_at;
  std::optional<std::string> closed_at;
  std::optional<int64_t> receipt_of;
  std::vector<Installment> installments;
  std::string updated_at;
};

template <>
struct decode::Record<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields =
      std::make_tuple(field("name", &Item::name, Rule::defaulted), field("qty", &Item::qty, Rule::defaulted),
                      field("value", &Item::value, Rule::defaulted));
};

template <>
struct decode::Record<Installment> {
  static constexpr std::string_view name = "Installment";
  static constexpr auto fields = std::make_tuple(
      field("id", &Installment::id, Rule::optional_defaulted), field("n", &Installment::n, Rule::defaulted),
      field("description", &Installment::description, Rule::defaulted),
      field("due", &Installment::due, Rule::defaulted), field("amount", &Installment::amount, Rule::defaulted),
      field("financeTx", &Installment::finance_tx, Rule::optional_defaulted),
      field("paidAt", &Installment::paid_at, Rule::optional_defaulted),
      field("receiptId", &Installment::receipt_id, Rule::optional_defaulted));
};

template <>
struct decode::Record<Doc> {
  static constexpr std::string_view name = "Doc";
  static constexpr auto fields = std::make_tuple(
      field("id", &Doc::id, Rule::optional_defaulted), field("scope", &Doc::scope, Rule::defaulted),
      field("kind", &Doc::kind, Rule::defaulted), field("number", &Doc::number, Rule::defaulted),
      field("title", &Doc::title, Rule::defaulted), field("status", &Doc::status, Rule::defaulted),
      field("companyId", &Doc::company_id, Rule::optional_defaulted),
      field("contactId", &Doc::contact_id, Rule::optional_defaulted),
      field("opportunityId", &Doc::opportunity_id, Rule::optional_defaulted),
      field("clientName", &Doc::client_name, Rule::defaulted), field("clientDoc", &Doc::client_doc, Rule::defaulted),
      field("items", &Doc::items, Rule::defaulted), field("body", &Doc::body, Rule::defaulted),
      field("validDays", &Doc::valid_days, Rule::defaulted), field("payment", &Doc::payment, Rule::defaulted),
      field("account", &Doc::account, Rule::defaulted), field("version", &Doc::version, Rule::defaulted),
      field("issuedAt", &Doc::issued_at, Rule::defaulted),
      field("sentAt", &Doc::sent_at, Rule::optional_defaulted),
      field("closedAt", &Doc::closed_at, Rule::optional_defaulted),
      field("receiptOf", &Doc::receipt_of, Rule::optional_defaulted),
      field("installments", &Doc::installments, Rule::defaulted),
      field("updatedAt", &Doc::updated_at, Rule::defaulted));
};

// Compact JSON appended to `out`, every key present in record order, nulls for none. A listed
// document also carries `dealInLedger`: doc_opp_receivables_check's answer, which the page's
// acceptance question tells before the user accepts; and `billsHours` last: whether time entries
// are billed to it, which makes an issued receipt record its money (doc_status_apply).
void item_to_json(const Item& i, std::string& out);
void installment_to_json(const Installment& i, std::string& out);
void doc_to_json(const Doc& d, std::string& out, std::optional<bool> deal_in_ledger = std::nullopt,
                 std::optional<bool> bills_hours = std::nullopt);

// The listed documents, already written as the JSON array the page reads.
struct DocList {
  std::string json;
};
void write_json(const DocList& l, std::string& out);

// One saved version; `snapshot` is none when the stored text is not JSON.
struct DocVersion {
  int64_t version;
  std::string note;
  std::optional<Json> snapshot;
  std::string created_at;
};
struct DocVersionList {
  std::vector<DocVersion> rows;
};
void write_json(const DocVersionList& l, std::string& out);

// --- money ---

// A line's worth in cents, in integers: the quantity in hundredths (halves upward) times the
// value, divided by 100 with halves upward, saturating at the int64 bounds. The page's
// item_value computes the same, so the sheet, the totals and the receivables agree to the cent.
int64_t item_value(const Item& i);

// Sum of item_value over the lines, saturating at the int64 bounds.
int64_t doc_items_total(const std::vector<Item>& items);

// The lines of a stored `items` text; none when the text does not read as a list of Item.
std::vector<Item> doc_items_parse(const std::string& text);

// --- records on the connection (no lock, no transaction) ---

// The statement every document read starts with: the 22 columns doc_from_row maps.
extern const std::string_view document_select;

// A Doc from the current row of a statement that selects document_select; no installments.
Doc doc_from_row(const Stmt& row);

// The document's installments by `n`, with the receivable's paid day and a live receipt's id.
Result<std::vector<Installment>> doc_installments_load(sqlite3* conn, int64_t document_id);

// One document with its installments; "documento não encontrado" when no row has the id.
Result<Doc> doc_load(sqlite3* conn, int64_t id);

// Validates and creates (no id) or updates one document with its items and installments; answers
// its id. The checks run before any write; the number is one above the scope and kind's highest.
// Runs inside the caller's transaction: opens none and writes no audit entry.
Result<int64_t> doc_upsert(sqlite3* conn, const Doc& d);

// doc_upsert inside a deferred transaction of its own: committed on success, rolled back otherwise.
Result<int64_t> doc_save_tx(sqlite3* conn, const Doc& d);

// Whether the document's opportunity already has its receivables in the ledger: the expected
// income its win in the CRM recorded (while that transaction exists), or another accepted or
// signed document of it holding a linked installment. No opportunity: no.
Result<bool> doc_opp_receivables_check(sqlite3* conn, const Doc& d);

// One status change with its ledger, version and CRM effects. Owns its transaction, so it refuses
// to run when the connection already has one open. The CRM step after the commit never fails it.
// The document that brings its deal's money into the ledger sets the deal's value to its total.
// Issuing a receipt of billed hours (one that is no installment's) records its total in the ledger
// as received on its issue day, or, with `income`, ties it to that received income of the scope,
// of the same amount and of no other document; cancelling it takes out only what it recorded.
Result<void> doc_status_apply(sqlite3* conn, int64_t id, std::string_view status, std::string_view today,
                              std::optional<int64_t> income = std::nullopt);

// Stores the snapshot of the document's current version under `note`, replacing an earlier one
// of the same version. No lock, no transaction.
Result<void> doc_version_snapshot(sqlite3* conn, const Doc& d, std::string_view note);

// --- command bodies ---

Result<DocList> doc_list_body(AppDb& db, const std::string& scope);
// Audit "docs.create" {id, kind, scope} after a creation's commit.
Result<int64_t> doc_save_body(AppDb& db, const Doc& doc);
// Audit "docs.status" {id, status}. `income`: see doc_status_apply.
Result<void> doc_status_body(AppDb& db, int64_t id, const std::string& status, const std::string& today,
                             const std::optional<int64_t>& income);
// A receipt for a received installment, issued at once; audit "docs.receipt" {id, installment}.
// The receipt is created already linked to the installment; a linked draft (left by an issue that
// failed or never ran) is issued instead of a second receipt, and an issued one is refused.
Result<int64_t> doc_receipt_body(AppDb& db, int64_t installment, const std::string& today);
// Audit "docs.delete" {id}, also when no row had the id.
Result<void> doc_delete_body(AppDb& db, int64_t id);
Result<DocVersionList> doc_versions_body(AppDb& db, int64_t id);
// The scope's brand object; {} when none is stored or the stored text does not parse.
Result<Json> doc_brand_get_body(AppDb& db, const std::string& scope);
Result<void> doc_brand_save_body(AppDb& db, const std::string& scope, const Json& data);
