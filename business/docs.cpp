/*
 * Stores proposals, contracts and receipts, moves them through their statuses and keeps the ledger
 * and the CRM deal in step with them. The functions ending in `_body` take the database lock, work
 * on that one connection and, where an entry is due, write the audit log after the change. A save
 * goes through doc_upsert inside a transaction. A status change goes through doc_status_apply,
 * which loads the document, checks the move, writes money, status and snapshot in one transaction,
 * then lets the deal follow. The link they share is `installments.finance_tx`: booking, handing
 * over, cancelling and receipts read it to know where the money stands. doc_status_apply refuses
 * to start inside an open transaction, so callers must commit their own work first.
 */
#include "business/docs.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "business/crm.h"
#include "common/sql.h"
#include "common/text.h"
#include "db.h"
#include "finance.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// The limit is 1,000,000,000.00 per unit. With a quantity below 1,000,000 one line can near 10^17
// cents, so around ninety such lines pass 64 bits; that is why doc_items_total saturates.
constexpr int64_t max_line_value = 100'000'000'000;  // cents of one unit
// Measured on the whole brand written as JSON. Three images at their own limit take 4,200,000
// characters, which leaves 300,000 for the rest.
constexpr size_t max_brand_bytes = 4'500'000;
// Counts base64 characters after the prefix. Four characters carry three bytes, so 1,400,000 of
// them hold 1,050,000 bytes, about the 1 MB named in the message.
constexpr size_t max_image_chars = 1'400'000;

// An SQL expression spliced into statement text, so it cannot be passed as a bound value. It gives
// UTC with milliseconds at a fixed width, so text order is time order, which the `updated_at` sort
// in doc_list_body relies on.
const char* const now_sql = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// Pads with zeros to at least four digits: 7 gives "0007", while 12345 stays as it is.
std::string pad4(int64_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

// This is the text stored in `documents.items`, and the same bytes go into the page's JSON and the
// version snapshots.
std::string items_text(const std::vector<Item>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    item_to_json(items[i], out);
  }
  out += ']';
  return out;
}

// The items as `items_text` writes them, read without building a JSON tree; none when the text
// strays from that exact form in any way (escapes, spaces, other keys or numbers), and the general
// reader takes it instead.
std::optional<std::vector<Item>> items_parse_written(std::string_view t) {
  size_t at = 0;
  // Moves `at` only on a match, so a failed try leaves the place intact for the next alternative,
  // such as "]" and then ",". `at` stays within the text's length, which `substr` needs in order
  // not to throw.
  auto eat = [&](std::string_view word) {
    if (t.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  };
  auto is_digit = [&](size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  // A JSON number in its plain spellings; a leading minus is left to the general reader (-0).
  auto number_end = [&]() -> std::optional<size_t> {
    size_t i = at;
    if (!is_digit(i)) return std::nullopt;
    // A leading zero ends the whole part at once. For "01" the end falls after the 0, and the next
    // expected key then fails to match the 1, so the text goes to the general reader.
    if (t[i] == '0')
      ++i;
    else
      while (is_digit(i)) ++i;
    if (i < t.size() && t[i] == '.') {
      // JSON wants a digit after the point, so "1." is turned away here.
      if (!is_digit(++i)) return std::nullopt;
      while (is_digit(i)) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!is_digit(i)) return std::nullopt;
      while (is_digit(i)) ++i;
    }
    return i;
  };
  std::vector<Item> out;
  if (!eat("[")) return std::nullopt;
  // The closing bracket must be the last byte; anything after it sends the text to the general
  // reader.
  if (eat("]")) return at == t.size() ? std::optional(std::move(out)) : std::nullopt;
  while (true) {
    Item item{};
    if (!eat("{\"name\":\"")) return std::nullopt;
    const size_t quote = t.find('"', at);
    if (quote == std::string_view::npos) return std::nullopt;
    const std::string_view name = t.substr(at, quote - at);
    for (char ch : name)
      if (ch == '\\' || static_cast<unsigned char>(ch) < 0x20) return std::nullopt;
    if (!utf8_valid(name)) return std::nullopt;
    item.name = name;
    at = quote + 1;
    if (!eat(",\"qty\":")) return std::nullopt;
    auto end = number_end();
    if (!end) return std::nullopt;
    // `from_chars` ignores the locale. It must consume exactly the span number_end measured; a
    // number beyond a double's range, such as 1e999, reports an error and falls to the general
    // reader.
    auto [qp, qe] = std::from_chars(t.data() + at, t.data() + *end, item.qty);
    if (qe != std::errc() || qp != t.data() + *end || !std::isfinite(item.qty)) return std::nullopt;
    at = *end;
    if (!eat(",\"value\":")) return std::nullopt;
    const bool negative = eat("-");
    // Refuses a number without digits, a leading zero such as 05, and -0. A plain 0 passes.
    if (!is_digit(at) || (t[at] == '0' && (negative || is_digit(at + 1)))) return std::nullopt;
    size_t digits = at;
    while (is_digit(digits)) ++digits;
    // The value is an integer count of cents, so spellings such as 5.0 or 5e2 are left for the
    // general reader to judge.
    if (digits < t.size() && (t[digits] == '.' || t[digits] == 'e' || t[digits] == 'E')) return std::nullopt;
    // `negative` counts as 1 in the subtraction, which steps back over the minus already eaten so
    // that it is parsed with the digits.
    auto [vp, ve] = std::from_chars(t.data() + at - negative, t.data() + digits, item.value);
    if (ve != std::errc() || vp != t.data() + digits) return std::nullopt;
    at = digits;
    if (!eat("}")) return std::nullopt;
    out.push_back(std::move(item));
    if (eat("]")) return at == t.size() ? std::optional(std::move(out)) : std::nullopt;
    if (!eat(",")) return std::nullopt;
  }
}

// The stored items text: a text that does not read as a list of Item gives no items.
std::vector<Item> items_parse(const std::string& text) {
  // The quick reader's refusal is not a verdict on the text, only a sign that it was spelled some
  // other way. The general reader decides.
  if (auto written = items_parse_written(text)) return std::move(*written);
  auto parsed = json_parse(text);
  if (!parsed) return {};
  auto items = decode::read<std::vector<Item>>(*parsed);
  // An unreadable text leaves the document with a total of zero, and doc_status_apply then refuses
  // to accept, sign or issue it.
  if (!items) return {};
  return std::move(*items);
}

// The LEFT JOIN keeps installments that have no ledger transaction yet, with an empty `paid_at`.
// The subselect skips cancelled receipts, so cancelling a receipt frees its installment for
// another one; a draft receipt does count.
const std::string_view installments_select =
    "SELECT i.id, i.n, i.description, i.due, i.amount, i.finance_tx, t.paid_at, "
    "(SELECT d.id FROM documents d WHERE d.receipt_of = i.id AND d.status <> 'cancelado' LIMIT 1) "
    "FROM installments i LEFT JOIN transactions t ON t.id = i.finance_tx WHERE i.document_id = ?1 ORDER BY i.n";

// The installments of every document of a scope, each document's in order, with its id last.
const std::string_view scope_installments_select =
    "SELECT i.id, i.n, i.description, i.due, i.amount, i.finance_tx, t.paid_at, "
    "(SELECT d.id FROM documents d WHERE d.receipt_of = i.id AND d.status <> 'cancelado' LIMIT 1), i.document_id "
    "FROM installments i JOIN documents x ON x.id = i.document_id LEFT JOIN transactions t ON t.id = i.finance_tx "
    "WHERE x.scope = ?1 ORDER BY i.document_id, i.n";

// Reads columns by position, so the first eight columns of both installment selects must keep this
// order. The ninth column of the scope select is read by doc_list_body itself.
Installment installment_from_row(const Stmt& s) {
  Installment i;
  i.id = s.int64(0);
  i.n = s.int64(1);
  i.description = s.text(2);
  i.due = s.text(3);
  i.amount = s.int64(4);
  i.finance_tx = s.opt_int64(5);
  i.paid_at = s.opt_text(6);
  i.receipt_id = s.opt_int64(7);
  return i;
}

// Runs the prepared installments statement for one document; the statement is reused per call.
Result<std::vector<Installment>> installments_read(Stmt& s, int64_t document_id) {
  // SQLite refuses to bind a statement that has been stepped and not reset, so the reset comes
  // first on each reuse.
  s.reset();
  s.bind(1, document_id);
  std::vector<Installment> out;
  while (s.step()) out.push_back(installment_from_row(s));
  // `step` also ends the loop on an error. Without this check a read that broke off would pass for
  // a complete, shorter list.
  if (s.failed()) return fail(s.error());
  return out;
}

// Commits the work of `work` or rolls it all back; the first failure is the answer.
template <class T, class F>
Result<T> in_transaction(sqlite3* conn, F&& work) {
  // Begins a transaction of its own. SQLite does not nest BEGIN, so a caller must not have one
  // open.
  if (auto b = sql_begin(conn); !b) return std::move(b).take_error();
  Result<T> r = work();
  if (r) {
    auto c = sql_exec(conn, "COMMIT");
    if (c) return r;
    // A failed COMMIT can leave the transaction open, so its error replaces the result and control
    // goes on to the ROLLBACK. The outcome of the rollback is dropped to keep the first error as
    // the answer.
    r = std::move(c).take_error();
  }
  (void)sql_exec(conn, "ROLLBACK");
  return r;
}

// One allowed step of one kind of document. Cancelling is not in the table; transition_allowed
// decides it by itself.
struct Transition {
  std::string_view kind, from, to;
};
// No row starts at `recusada`: a refused document comes back by being saved again, which makes it
// a draft in doc_upsert. No row leads from a status to itself, so repeating an acceptance is
// refused before it could book the money twice.
constexpr Transition transitions[] = {
    {"proposta", "rascunho", "enviada"}, {"proposta", "rascunho", "aceita"},  {"proposta", "enviada", "aceita"},
    {"proposta", "enviada", "recusada"}, {"contrato", "rascunho", "enviada"}, {"contrato", "rascunho", "assinado"},
    {"contrato", "enviada", "assinado"}, {"contrato", "enviada", "recusada"}, {"recibo", "rascunho", "emitido"},
};

bool transition_allowed(std::string_view kind, std::string_view from, std::string_view to) {
  // Decided by the current status alone, whatever the kind. Drafts, sent and refused documents
  // have booked nothing and cannot be cancelled; doc_delete_body removes them directly.
  if (to == "cancelado") return from == "aceita" || from == "assinado" || from == "emitido";
  for (const auto& t : transitions)
    if (t.kind == kind && t.from == from && t.to == to) return true;
  return false;
}

// Used for acceptance, signature, refusal and issue, with `closed_at` taking the caller's day.
// Saving a refused document again clears that date.
Result<void> status_close(sqlite3* conn, int64_t id, std::string_view status, std::string_view today) {
  Stmt s(conn, "UPDATE documents SET status = ?2, closed_at = ?3, updated_at = " + std::string(now_sql) +
                   " WHERE id = ?1");
  return s.bind(1, id).bind(2, status).bind(3, today).run();
}

// Loads the document again because receivables_write may have added the single "À vista"
// installment after the caller's copy was read; a snapshot of the old copy would lack it.
Result<void> snapshot_reloaded(sqlite3* conn, int64_t id, const std::string& note) {
  auto d = doc_load(conn, id);
  if (!d) return std::move(d).take_error();
  return doc_version_snapshot(conn, *d, note);
}

// Installments become receivables, each linked as soon as it is written. Answers whether it wrote
// them: not when the deal's money is already in the ledger.
Result<bool> receivables_write(sqlite3* conn, const Doc& d, int64_t total, std::string_view today) {
  auto held = doc_opp_receivables_check(conn, d);
  if (!held) return std::move(held).take_error();
  if (*held) return false;
  std::vector<Installment> list = d.installments;
  // A document without installments is paid at once: one row for the whole total, due today, is
  // written and read back, because the loop below needs its id for the link.
  if (list.empty()) {
    Stmt ins(conn,
             "INSERT INTO installments (document_id, n, description, due, amount) VALUES (?1, 1, 'À vista', ?2, ?3)");
    TRY(ins.bind(1, *d.id).bind(2, today).bind(3, total).run());
    auto again = doc_installments_load(conn, *d.id);
    if (!again) return std::move(again).take_error();
    list = std::move(*again);
  }
  // The ledger shows the client's name; a blank one gives way to the document's title.
  const std::string description = trim_unicode_space(d.client_name).empty() ? d.title : d.client_name;
  const std::string count = std::to_string(list.size());
  Stmt link(conn, "UPDATE installments SET finance_tx = ?2 WHERE id = ?1");
  FinanceTxWriter writer(conn);
  for (const auto& i : list) {
    // No `paid_at` is set, so the transaction enters as open. Cancelling the document later
    // deletes exactly those of its transactions that are still unpaid.
    Tx tx;
    tx.scope = d.scope;
    tx.kind = "in";
    tx.description = description;
    tx.category = "Serviços";
    tx.account = d.account;
    tx.amount = i.amount;
    tx.due = i.due;
    // The second of three installments of "Site" gets the note "Site (2/3)".
    tx.notes = d.title + " (" + std::to_string(i.n) + "/" + count + ")";
    auto written = writer.upsert(tx);
    if (!written) return std::move(written).take_error();
    link.reset();
    // The link is what later tells the list, the receipts and the cancellation that this
    // installment's money is in the ledger.
    TRY(link.bind(1, *i.id).bind(2, *written).run());
  }
  return true;
}

// The installment a receipt of billed hours keeps for its money says by its description whether
// the receipt recorded that income itself or was tied to one already in the ledger: cancelling the
// receipt takes out the first and leaves the second. Only this file writes receipt installments.
constexpr std::string_view income_recorded = "Recebido";
// Both texts are stored in `installments.description`, and cancelling matches the first one by
// equality. Changing it would leave the income of receipts already issued in the ledger when they
// are cancelled.
constexpr std::string_view income_tied = "Já em Finanças";

// Hours count as billed by this receipt when at least one row of `time_entries` points to it.
Result<bool> receipt_bills_hours(sqlite3* conn, int64_t id) {
  Stmt s(conn, "SELECT EXISTS (SELECT 1 FROM time_entries WHERE document_id = ?1)");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  const bool found = s.step() && s.int64(0) != 0;
  // A failed step also makes `found` false, so the error must be looked at before the answer is
  // believed.
  if (s.failed()) return fail(s.error());
  return found;
}

// A receipt says the money was received: for billed hours that money enters the ledger as received
// on the receipt's day, or the receipt is tied to the received income already there (a
// statement's row), so billed hours are counted once and never vanish from the money screens.
Result<void> receipt_income_write(sqlite3* conn, const Doc& d, int64_t total, std::optional<int64_t> income) {
  // Either path ends by writing this one installment, number 1, with the ledger link. doc_upsert
  // refuses installments on a receipt, so the row is written directly.
  Stmt own(conn,
           "INSERT INTO installments (document_id, n, description, due, amount, finance_tx) "
           "VALUES (?1, 1, ?2, ?3, ?4, ?5)");
  if (!own.ok()) return fail(own.error());
  if (income) {
    // The last column tells whether some installment already holds the transaction, which would
    // mean that another document counts the same money.
    Stmt q(conn,
           "SELECT scope, kind, amount, paid_at, EXISTS (SELECT 1 FROM installments WHERE finance_tx = ?1) "
           "FROM transactions WHERE id = ?1");
    if (!q.ok()) return fail(q.error());
    q.bind(1, *income);
    if (!q.step()) return fail(q.failed() ? q.error() : std::string("lançamento não encontrado"));
    // The transaction must belong to the receipt's scope, be an income and carry a payment date;
    // an expected income does not prove that money came in.
    if (q.text(0) != d.scope || q.text(1) != "in" || !q.opt_text(3))
      return fail("escolha uma entrada já recebida deste escopo");
    // Amounts are compared to the cent: a receipt of 150000 cents does not take a transaction of
    // 149990.
    if (q.int64(2) != total)
      return fail("o lançamento é de " + money_text(q.int64(2)) + " e o recibo de " + money_text(total) +
                  ": escolha um do mesmo valor");
    if (q.int64(4) != 0) return fail("este lançamento já está ligado a outro documento");
    return own.bind(1, *d.id).bind(2, income_tied).bind(3, d.issued_at).bind(4, total).bind(5, *income).run();
  }
  Tx tx;
  tx.scope = d.scope;
  tx.kind = "in";
  tx.description = trim_unicode_space(d.client_name).empty() ? d.title : d.client_name;
  tx.category = "Serviços";
  tx.account = d.account;
  tx.amount = total;
  // Due and paid on the same day, the receipt's own date, so the income enters as already
  // received.
  tx.due = d.issued_at;
  tx.paid_at = d.issued_at;
  tx.notes = d.title;
  auto written = finance_tx_upsert(conn, tx);
  if (!written) return std::move(written).take_error();
  return own.bind(1, *d.id).bind(2, income_recorded).bind(3, d.issued_at).bind(4, total).bind(5, *written).run();
}

// Another accepted or signed document of the same deal, the first by id; none without a deal.
Result<std::optional<int64_t>> deal_heir_find(sqlite3* conn, const Doc& d) {
  // Without a deal there is nothing to inherit, and an empty answer makes the cancellation remove
  // the open receivables.
  if (!d.opportunity_id) return std::optional<int64_t>();
  Stmt s(conn,
         "SELECT id FROM documents WHERE opportunity_id = ?1 AND id <> ?2 AND status IN ('aceita', 'assinado') "
         "ORDER BY id LIMIT 1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, *d.opportunity_id).bind(2, *d.id);
  if (s.step()) return std::optional<int64_t>(s.int64(0));
  if (s.failed()) return fail(s.error());
  return std::optional<int64_t>();
}

// The deal's receivables stay in the ledger when the document holding them is cancelled while
// another document of the deal stands (that one made none, as they enter once per deal). Each
// link goes to the heir's installment of the same number and amount when it has a free one, with
// the receipts issued for it; otherwise the installment itself moves to the heir.
Result<void> receivables_hand_over(sqlite3* conn, const Doc& d, int64_t heir) {
  // Finds a free installment of the heir. If the cancelled document's number 1 of 50000 cents
  // meets an unlinked number 1 of 50000, the link passes over; if the heir's number 1 is 60000,
  // the cancelled document's row itself changes owner.
  Stmt twin(conn,
            "SELECT id FROM installments WHERE document_id = ?1 AND n = ?2 AND amount = ?3 AND finance_tx IS NULL "
            "ORDER BY id LIMIT 1");
  Stmt link(conn, "UPDATE installments SET finance_tx = ?2 WHERE id = ?1");
  Stmt receipts(
      conn, "UPDATE documents SET receipt_of = ?2, updated_at = " + std::string(now_sql) + " WHERE receipt_of = ?1");
  Stmt move(conn, "UPDATE installments SET document_id = ?2 WHERE id = ?1");
  // All four statements are checked before the first write, so a prepare error is reported with
  // nothing changed.
  for (const Stmt* s : {&twin, &link, &receipts, &move})
    if (!s->ok()) return fail(s->error());
  for (const auto& i : d.installments) {
    // An installment without a ledger link has no money to hand over and stays with the cancelled
    // document.
    if (!i.finance_tx) continue;
    twin.reset().bind(1, heir).bind(2, i.n).bind(3, i.amount);
    const bool paired = twin.step();
    if (twin.failed()) return fail(twin.error());
    // The id is copied out before the reset below, after which the row can no longer be read.
    const int64_t to = paired ? twin.int64(0) : 0;
    twin.reset();
    if (!paired) {
      TRY(move.reset().bind(1, *i.id).bind(2, heir).run());
      continue;
    }
    // The old link is cleared before the new one is set, so one transaction is not held by two
    // installments. Other checks here take an installment with that link as the holder of the
    // money.
    TRY(link.reset().bind(1, *i.id).bind(2, nullptr).run());
    TRY(link.reset().bind(1, to).bind(2, *i.finance_tx).run());
    // Receipts follow the money to the heir's installment; otherwise doc_receipt_body would find
    // none there and make a second receipt for the same payment.
    TRY(receipts.reset().bind(1, *i.id).bind(2, to).run());
  }
  return {};
}

// After the commit: sending moves an early deal forward, acceptance wins an open one.
void crm_follow(sqlite3* conn, const Doc& d, std::string_view status, std::string_view today) {
  // The document's change is already committed, so a failure in the CRM is dropped and does not
  // alter the answer. Winning passes no income, because the document's installments bring the
  // money and a second entry would count it twice.
  if (!d.opportunity_id) return;
  auto o = crm_opp_load(conn, *d.opportunity_id);
  if (!o) return;
  // Sending moves a deal only from one of these stages, so one already at `proposta` or at another
  // stage outside the list stays put. The deal keeps its board position through `o->ord`.
  static constexpr std::string_view early[] = {"identificado", "qualificado", "contato",
                                               "conversa",     "reuniao",     "diagnostico"};
  if (status == "enviada") {
    for (auto s : early)
      if (o->stage == s) {
        (void)crm_opp_reposition(conn, *d.opportunity_id, "proposta", o->ord, today);
        return;
      }
  } else if ((status == "aceita" || status == "assinado") && o->stage != "ganho" && o->stage != "perdido") {
    (void)crm_opp_mark_won(conn, *d.opportunity_id, today, std::nullopt);
  }
}

// Takes "#" and six hexadecimal digits in either case; the short form "#fff" is refused. The cast
// is needed because `isxdigit` is undefined for a negative char.
bool hex_colour(const std::string& s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Compares the prefix byte for byte and checks that the rest uses base64 characters; the image
// itself is not decoded.
bool image_data_url(const std::string& s) {
  static constexpr std::string_view prefixes[] = {"data:image/png;base64,", "data:image/jpeg;base64,",
                                                  "data:image/webp;base64,", "data:image/svg+xml;base64,"};
  for (auto p : prefixes) {
    // The comparison with `<=` also passes over a prefix with nothing after it, so an empty image
    // ends in a refusal.
    if (s.size() <= p.size() || std::string_view(s).substr(0, p.size()) != p) continue;
    const size_t len = s.size() - p.size();
    if (len > max_image_chars) return false;
    for (size_t i = p.size(); i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (!std::isalnum(c) && c != '+' && c != '/' && c != '=') return false;
    }
    return true;
  }
  return false;
}

}  // namespace

// --- records ---

void item_to_json(const Item& i, std::string& out) {
  // items_parse_written expects these keys in this order without spaces. A change here must be
  // made there too, or stored texts will go through the slower general reader.
  out += "{\"name\":";
  text_json(out, i.name);
  out += ",\"qty\":";
  number_json(out, i.qty);
  out += ",\"value\":";
  number_json(out, i.value);
  out += '}';
}

void installment_to_json(const Installment& i, std::string& out) {
  out += "{\"id\":";
  value_json(out, i.id);
  out += ",\"n\":";
  number_json(out, i.n);
  out += ",\"description\":";
  text_json(out, i.description);
  out += ",\"due\":";
  text_json(out, i.due);
  out += ",\"amount\":";
  number_json(out, i.amount);
  out += ",\"financeTx\":";
  value_json(out, i.finance_tx);
  out += ",\"paidAt\":";
  value_json(out, i.paid_at);
  out += ",\"receiptId\":";
  value_json(out, i.receipt_id);
  out += '}';
}

void doc_to_json(const Doc& d, std::string& out, std::optional<bool> deal_in_ledger, std::optional<bool> bills_hours) {
  // Each `key` carries its own comma, quotes and colon, so the order of these calls is the order
  // of the keys and the commas need no separate care.
  auto text = [&](const char* key, const std::string& v) {
    out += key;
    text_json(out, v);
  };
  out += "{\"id\":";
  value_json(out, d.id);
  text(",\"scope\":", d.scope);
  text(",\"kind\":", d.kind);
  out += ",\"number\":";
  number_json(out, d.number);
  text(",\"title\":", d.title);
  text(",\"status\":", d.status);
  out += ",\"companyId\":";
  value_json(out, d.company_id);
  out += ",\"contactId\":";
  value_json(out, d.contact_id);
  out += ",\"opportunityId\":";
  value_json(out, d.opportunity_id);
  text(",\"clientName\":", d.client_name);
  text(",\"clientDoc\":", d.client_doc);
  out += ",\"items\":";
  out += items_text(d.items);
  text(",\"body\":", d.body);
  out += ",\"validDays\":";
  number_json(out, d.valid_days);
  text(",\"payment\":", d.payment);
  text(",\"account\":", d.account);
  out += ",\"version\":";
  number_json(out, d.version);
  text(",\"issuedAt\":", d.issued_at);
  out += ",\"sentAt\":";
  value_json(out, d.sent_at);
  out += ",\"closedAt\":";
  value_json(out, d.closed_at);
  out += ",\"receiptOf\":";
  value_json(out, d.receipt_of);
  out += ",\"installments\":[";
  for (size_t i = 0; i < d.installments.size(); ++i) {
    if (i) out += ',';
    installment_to_json(d.installments[i], out);
  }
  out += ']';
  text(",\"updatedAt\":", d.updated_at);
  // The two flags are left out when the caller passes no value, so a missing key means "not looked
  // up" rather than false.
  if (deal_in_ledger) out += *deal_in_ledger ? ",\"dealInLedger\":true" : ",\"dealInLedger\":false";
  if (bills_hours) out += *bills_hours ? ",\"billsHours\":true" : ",\"billsHours\":false";
  out += '}';
}

// The text was already built by doc_list_body, brackets included.
void write_json(const DocList& l, std::string& out) { out += l.json; }

void write_json(const DocVersionList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    const DocVersion& v = l.rows[i];
    if (i) out += ',';
    out += "{\"version\":";
    number_json(out, v.version);
    out += ",\"note\":";
    text_json(out, v.note);
    out += ",\"snapshot\":";
    // A snapshot whose stored text could not be parsed is sent as null, and the version still
    // appears in the history.
    out += v.snapshot ? json_write(*v.snapshot) : std::string("null");
    out += ",\"createdAt\":";
    text_json(out, v.created_at);
    out += '}';
  }
  out += ']';
}

// --- money ---

int64_t item_value(const Item& i) {
  // The quantity in hundredths, halves upward exactly as the page's Math.round takes them, so a
  // quantity such as 1.15 (stored as 1.1499…) counts as 115 hundredths on both sides.
  const double x = i.qty * 100.0;
  // Converting NaN to an integer is undefined, so it is settled before any arithmetic.
  if (std::isnan(x)) return 0;
  double h = std::floor(x);
  if (x - h >= 0.5) h += 1;
  constexpr double bound = 1e15;  // far past any valid quantity; keeps the product inside 128 bits
  // The clamp also brings an infinite quantity to a finite number before the cast.
  const __int128 hundredths = static_cast<__int128>(std::clamp(h, -bound, bound));
  // Adding 50 before dividing by 100 rounds half a cent upward: 1.5 units of 333 cents give 150 *
  // 333 + 50 = 50000, which is 500 cents for 499.5.
  const __int128 p = hundredths * i.value + 50;
  // Division in C++ cuts toward zero, so negative amounts need this form to round downward after
  // the added 50: 1.5 units of -333 give p = -49900 and a worth of -499, again half upward.
  const __int128 worth = p >= 0 ? p / 100 : -((-p + 99) / 100);
  if (worth > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (worth < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(worth);
}

std::vector<Item> doc_items_parse(const std::string& text) { return items_parse(text); }

int64_t doc_items_total(const std::vector<Item>& items) {
  int64_t total = 0;
  for (const auto& i : items) {
    const int64_t v = item_value(i);
    // The builtin leaves the wrapped sum in `total`, which the next line replaces. An overflow
    // needs both numbers on the same side of zero, so the sign of `v` tells which bound was
    // passed.
    if (__builtin_add_overflow(total, v, &total))
      total = v > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return total;
}

// --- records on the connection ---

const std::string_view document_select =
    "SELECT id, scope, kind, number, title, status, company_id, contact_id, opportunity_id, client_name, client_doc, "
    "items, body, valid_days, payment, account, version, issued_at, sent_at, closed_at, receipt_of, updated_at "
    "FROM documents";

// Reads by position, so a column added to `document_select` belongs at its end or every index here
// shifts. The installments are not part of the row; callers add them.
Doc doc_from_row(const Stmt& r) {
  Doc d;
  d.id = r.int64(0);
  d.scope = r.text(1);
  d.kind = r.text(2);
  d.number = r.int64(3);
  d.title = r.text(4);
  d.status = r.text(5);
  d.company_id = r.opt_int64(6);
  d.contact_id = r.opt_int64(7);
  d.opportunity_id = r.opt_int64(8);
  d.client_name = r.text(9);
  d.client_doc = r.text(10);
  d.items = items_parse(r.text(11));
  d.body = r.text(12);
  d.valid_days = r.int64(13);
  d.payment = r.text(14);
  d.account = r.text(15);
  d.version = r.int64(16);
  d.issued_at = r.text(17);
  d.sent_at = r.opt_text(18);
  d.closed_at = r.opt_text(19);
  d.receipt_of = r.opt_int64(20);
  d.updated_at = r.text(21);
  return d;
}

Result<std::vector<Installment>> doc_installments_load(sqlite3* conn, int64_t document_id) {
  Stmt s(conn, installments_select);
  if (!s.ok()) return fail(s.error());
  return installments_read(s, document_id);
}

Result<Doc> doc_load(sqlite3* conn, int64_t id) {
  Stmt s(conn, std::string(document_select) + " WHERE id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return fail("documento não encontrado");
  }
  Doc d = doc_from_row(s);
  auto inst = doc_installments_load(conn, id);
  // A document is not returned without its installments, since callers would take the empty list
  // for a payment at once.
  if (!inst) return std::move(inst).take_error();
  d.installments = std::move(*inst);
  return d;
}

// Opens no transaction, yet an update deletes and rewrites the installments, so the caller must
// provide one: doc_save_tx does it with a transaction, doc_receipt_body with a savepoint. The
// record's number, version and dates of sending and closing are not taken from the caller.
Result<int64_t> doc_upsert(sqlite3* conn, const Doc& d) {
  if (!scope_key_check(d.scope)) return fail("escopo inválido");
  if (d.kind != "proposta" && d.kind != "contrato" && d.kind != "recibo") return fail("tipo de documento desconhecido");
  const std::string title = trim_unicode_space(d.title);
  if (title.empty()) return fail("dê um título ao documento");
  if (!date_ymd_check(d.issued_at)) return fail("data no formato AAAA-MM-DD");
  if (d.valid_days < 0 || d.valid_days > 365) return fail("validade de 0 a 365 dias");
  for (const auto& i : d.items) {
    const std::string name = trim_unicode_space(i.name);
    if (name.empty()) return fail("todo item precisa de um nome");
    // The condition is written as a negated range so that a NaN quantity, which fails every
    // comparison, is refused as well.
    if (!(i.qty > 0 && i.qty < 1'000'000) || i.value < 0 || i.value > max_line_value)
      return fail("quantidade ou valor inválido em \"" + text_in_message(name) + "\"");
  }
  // The one installment a receipt may have is written by receipt_income_write when it is issued.
  if (d.kind == "recibo" && !d.installments.empty()) return fail("recibo não tem parcelas");
  // Installments must meet the total to the cent. For 100000 cents, three of 33333 add up to 99999
  // and are refused; the last one has to be 33334.
  __int128 sum = 0;
  for (const auto& i : d.installments) {
    if (!date_ymd_check(i.due) || i.amount < 1) return fail("cada parcela precisa de vencimento e valor");
    sum += i.amount;
  }
  // Wider than 64 bits, so a sum past the bounds is just unequal to the (saturated) total.
  if (!d.installments.empty() && sum != static_cast<__int128>(doc_items_total(d.items)))
    return fail("a soma das parcelas precisa ser igual ao total");

  const std::string items = items_text(d.items);
  int64_t id = 0;
  if (d.id) {
    // What may be edited is decided by the stored row, not by the status the caller sent.
    Stmt cur(conn, "SELECT status, version, scope, kind FROM documents WHERE id = ?1");
    if (!cur.ok()) return fail(cur.error());
    cur.bind(1, *d.id);
    if (!cur.step()) {
      if (cur.failed()) return fail(cur.error());
      return fail("documento não encontrado");
    }
    const std::string status = cur.text(0);
    const int64_t version = cur.int64(1);
    // Numbers run separately for each scope and kind, so moving a document across would bring a
    // number from another sequence.
    if (cur.text(2) != d.scope || cur.text(3) != d.kind) return fail("o escopo e o tipo não mudam depois de criado");
    if (status != "rascunho" && status != "enviada" && status != "recusada")
      return fail("documento aceito, assinado, emitido ou cancelado não muda mais; crie outro");
    // Saving a sent or refused document opens a new version. A sent version 2 becomes draft
    // version 3 with `sent_at` cleared, and its snapshot under version 2 stays; saving that draft
    // again keeps version 3.
    const bool reopened = status != "rascunho";
    Stmt up(conn,
            "UPDATE documents SET title = ?2, company_id = ?3, contact_id = ?4, opportunity_id = ?5, "
            "client_name = ?6, client_doc = ?7, items = ?8, body = ?9, valid_days = ?10, payment = ?11, "
            "account = ?12, issued_at = ?13, version = ?14, status = 'rascunho', "
            "sent_at = CASE WHEN ?15 THEN NULL ELSE sent_at END, closed_at = NULL, updated_at = " +
                std::string(now_sql) + " WHERE id = ?1");
    if (!up.ok()) return fail(up.error());
    up.bind(1, *d.id)
        .bind(2, title)
        .bind(3, d.company_id)
        .bind(4, d.contact_id)
        .bind(5, d.opportunity_id)
        .bind(6, trim_unicode_space(d.client_name))
        .bind(7, trim_unicode_space(d.client_doc))
        .bind(8, items)
        .bind(9, d.body)
        .bind(10, d.valid_days)
        .bind(11, trim_unicode_space(d.payment))
        .bind(12, trim_unicode_space(d.account))
        .bind(13, d.issued_at)
        .bind(14, reopened ? version + 1 : version)
        .bind(15, static_cast<int64_t>(reopened));
    TRY(up.run());
    // Installments are replaced as a whole, so their ids change on every save. Accepted, signed
    // and issued documents were turned away above, so rows linked to the ledger by this code are
    // not dropped here.
    Stmt del(conn, "DELETE FROM installments WHERE document_id = ?1");
    TRY(del.bind(1, *d.id).run());
    id = *d.id;
  } else {
    if (d.status != "rascunho") return fail("todo documento começa como rascunho");
    // The next number is one past the highest in use: 1, 2 and 5 give 6, and the first document
    // gives 1. Reading and inserting must stay under the same lock, or two saves could take the
    // same number.
    Stmt num(conn, "SELECT COALESCE(MAX(number), 0) + 1 FROM documents WHERE scope = ?1 AND kind = ?2");
    if (!num.ok()) return fail(num.error());
    num.bind(1, d.scope).bind(2, d.kind);
    if (!num.step()) return fail(num.failed() ? num.error() : sql_error(conn));
    const int64_t number = num.int64(0);
    // Status and version are not listed, so the table's defaults fill them.
    Stmt ins(conn,
             "INSERT INTO documents (scope, kind, number, title, company_id, contact_id, opportunity_id, "
             "client_name, client_doc, items, body, valid_days, payment, account, issued_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!ins.ok()) return fail(ins.error());
    ins.bind(1, d.scope)
        .bind(2, d.kind)
        .bind(3, number)
        .bind(4, title)
        .bind(5, d.company_id)
        .bind(6, d.contact_id)
        .bind(7, d.opportunity_id)
        .bind(8, trim_unicode_space(d.client_name))
        .bind(9, trim_unicode_space(d.client_doc))
        .bind(10, items)
        .bind(11, d.body)
        .bind(12, d.valid_days)
        .bind(13, trim_unicode_space(d.payment))
        .bind(14, trim_unicode_space(d.account))
        .bind(15, d.issued_at);
    TRY(ins.run());
    // Has to be read before the installments are inserted, because each insert on the connection
    // replaces this value.
    id = sqlite3_last_insert_rowid(conn);
  }
  if (!d.installments.empty()) {
    Stmt ins(conn, "INSERT INTO installments (document_id, n, description, due, amount) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!ins.ok()) return fail(ins.error());
    // Numbers follow the order of the list from 1; the `n` sent with each installment is ignored.
    int64_t n = 0;
    for (const auto& i : d.installments) {
      ins.reset();
      TRY(ins.bind(1, id).bind(2, ++n).bind(3, trim_unicode_space(i.description)).bind(4, i.due).bind(5, i.amount).run());
    }
  }
  return id;
}

// For callers with no transaction open; a failure on the last installment also undoes the document
// row.
Result<int64_t> doc_save_tx(sqlite3* conn, const Doc& d) {
  return in_transaction<int64_t>(conn, [&] { return doc_upsert(conn, d); });
}

Result<bool> doc_opp_receivables_check(sqlite3* conn, const Doc& d) {
  // The question is whether a second booking would count the deal twice. With a proposal accepted
  // and booked, signing the contract of the same deal finds the proposal's linked installments and
  // answers true.
  if (!d.opportunity_id) return false;
  // The income recorded by the deal's win in the CRM is the deal's money as much as another
  // document's installments are.
  Stmt s(conn,
         "SELECT EXISTS (SELECT 1 FROM opportunities o JOIN transactions t ON t.id = o.finance_tx WHERE o.id = ?1) "
         "OR EXISTS (SELECT 1 FROM documents x WHERE x.opportunity_id = ?1 AND x.id <> ?2 AND x.status IN "
         "('aceita', 'assinado') AND EXISTS (SELECT 1 FROM installments i WHERE i.document_id = x.id AND "
         "i.finance_tx IS NOT NULL))");
  if (!s.ok()) return fail(s.error());
  // The document itself is left out of the search; one without an id yet passes 0.
  s.bind(1, *d.opportunity_id).bind(2, d.id.value_or(0));
  const bool found = s.step() && s.int64(0) != 0;
  if (s.failed()) return fail(s.error());
  return found;
}

Result<void> doc_status_apply(sqlite3* conn, int64_t id, std::string_view status, std::string_view today,
                              std::optional<int64_t> income) {
  // The change commits on its own: inside a caller's transaction it would not be the unit it claims.
  if (!sqlite3_get_autocommit(conn)) return fail("erro interno: mudança de status dentro de outra transação");
  // The day is stored as the sending or closing date and as the due date of a payment at once, so
  // it is checked before anything is read.
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  auto loaded = doc_load(conn, id);
  if (!loaded) return std::move(loaded).take_error();
  const Doc& d = *loaded;
  // Rejects the move before any write, judged by the kind and status stored in the database.
  if (!transition_allowed(d.kind, d.status, status))
    return fail("não dá para passar de \"" + d.status + "\" para \"" + text_in_message(status) + "\"");
  // These three statuses bring money into play, so they need a positive total. A document worth
  // zero may still be sent.
  const bool closing_with_value = status == "aceita" || status == "assinado" || status == "emitido";
  const int64_t total = doc_items_total(d.items);
  if (closing_with_value && total <= 0) return fail("o documento precisa de pelo menos um item com valor");
  // An early refusal by status alone. Whether the receipt bills hours is asked inside the
  // transaction, where the income is tested again.
  if (income && status != "emitido") return fail("só um recibo de horas faturadas se liga a um lançamento");

  TRY(in_transaction<void>(conn, [&]() -> Result<void> {
    const std::string day(today);
    if (status == "enviada") {
      Stmt s(conn, "UPDATE documents SET status = 'enviada', sent_at = ?2, updated_at = " + std::string(now_sql) +
                       " WHERE id = ?1");
      TRY(s.bind(1, id).bind(2, today).run());
      return doc_version_snapshot(conn, d, "Enviada em " + day);
    }
    if (status == "aceita" || status == "assinado") {
      auto booked = receivables_write(conn, d, total, today);
      if (!booked) return std::move(booked).take_error();
      // The deal takes this total only when this document booked the money. If another document or
      // the CRM's win already did, the deal's value stays with that one.
      if (*booked && d.opportunity_id) TRY(crm_opp_value_follow(conn, *d.opportunity_id, total));
      TRY(status_close(conn, id, status, today));
      return snapshot_reloaded(conn, id, std::string(status == "aceita" ? "Aceita" : "Assinado") + " em " + day);
    }
    // A refusal moves no money and records no snapshot; the one written at sending remains.
    if (status == "recusada") return status_close(conn, id, status, today);
    if (status == "emitido") {
      auto hours = receipt_bills_hours(conn, id);
      if (!hours) return std::move(hours).take_error();
      // A receipt of an installment proves money its receivable already holds.
      const bool own_money = *hours && !d.receipt_of;
      if (income && !own_money) return fail("só um recibo de horas faturadas se liga a um lançamento");
      // The income goes in before the status changes, and a refused income rolls the whole issue
      // back, leaving the receipt a draft.
      if (own_money) TRY(receipt_income_write(conn, d, total, income));
      TRY(status_close(conn, id, status, today));
      return snapshot_reloaded(conn, id, "Emitido em " + day);
    }
    // cancelado: open receivables leave the ledger, received ones stay with their links; while
    // another document of the deal stands, they all stay and go over to it
    auto heir = deal_heir_find(conn, d);
    if (!heir) return std::move(heir).take_error();
    // A receipt is handled before the heir is considered, since its installment is its own and
    // does not pass to another document of the deal.
    if (d.kind == "recibo") {
      // Runs before the installments are deleted, because the subselect reads them to find the
      // transaction. The description limits it to income this receipt recorded.
      Stmt recorded(conn,
                    "DELETE FROM transactions WHERE id IN (SELECT finance_tx FROM installments WHERE "
                    "document_id = ?1 AND description = ?2)");
      TRY(recorded.bind(1, id).bind(2, income_recorded).run());
      // Dropping the row also releases a transaction the receipt was merely tied to, which another
      // receipt may then take. A receipt of another document's installment has no rows of its own
      // and loses nothing.
      Stmt own(conn, "DELETE FROM installments WHERE document_id = ?1");
      TRY(own.bind(1, id).run());
      TRY(import_items_prune(conn));
    } else if (*heir) {
      TRY(receivables_hand_over(conn, d, **heir));
    } else {
      // The unpaid transactions go while the installment rows stay as part of the cancelled
      // document.
      Stmt del(conn,
               "DELETE FROM transactions WHERE paid_at IS NULL AND id IN (SELECT finance_tx FROM installments WHERE "
               "document_id = ?1 AND finance_tx IS NOT NULL)");
      TRY(del.bind(1, id).run());
      TRY(import_items_prune(conn));
    }
    Stmt s(conn, "UPDATE documents SET status = 'cancelado', closed_at = ?2, updated_at = " + std::string(now_sql) +
                     " WHERE id = ?1");
    return s.bind(1, id).bind(2, today).run();
  }));
  // Reached only after the commit, since TRY returns on a failure. A refusal, an issue or a
  // cancellation leaves the deal as it was.
  crm_follow(conn, d, status, today);
  return {};
}

Result<void> doc_version_snapshot(sqlite3* conn, const Doc& d, std::string_view note) {
  // Written as the JSON writer would write the tree, keys in alphabetical order, without building
  // it: a draft can hold hundreds of items.
  std::string snap;
  // A rough size to limit regrowing while appending; a wrong guess costs time, not correctness.
  snap.reserve(256 + d.body.size() + 64 * d.items.size() + 64 * d.installments.size());
  auto text = [&](const char* key, std::string_view v) {
    snap += key;
    text_json(snap, v);
  };
  text("{\"body\":", d.body);
  text(",\"clientDoc\":", d.client_doc);
  text(",\"clientName\":", d.client_name);
  snap += ",\"installments\":[";
  for (size_t k = 0; k < d.installments.size(); ++k) {
    const Installment& i = d.installments[k];
    if (k) snap += ',';
    snap += "{\"amount\":";
    number_json(snap, i.amount);
    text(",\"description\":", i.description);
    text(",\"due\":", i.due);
    snap += ",\"n\":";
    number_json(snap, i.n);
    snap += '}';
  }
  snap += ']';
  text(",\"issuedAt\":", d.issued_at);
  snap += ",\"items\":";
  snap += items_text(d.items);
  text(",\"payment\":", d.payment);
  text(",\"title\":", d.title);
  // The total is stored beside the items, so the history shows what was computed on that day.
  snap += ",\"total\":";
  number_json(snap, doc_items_total(d.items));
  snap += ",\"validDays\":";
  number_json(snap, d.valid_days);
  snap += '}';
  const int64_t id = d.id.value_or(0);
  // Keeps one snapshot per version: accepting version 1 after sending it replaces "Enviada em"
  // with "Aceita em". Callers run this inside their transaction, so a failed insert brings the old
  // one back.
  Stmt del(conn, "DELETE FROM document_versions WHERE document_id = ?1 AND version = ?2");
  TRY(del.bind(1, id).bind(2, d.version).run());
  Stmt ins(conn, "INSERT INTO document_versions (document_id, version, note, snapshot) VALUES (?1, ?2, ?3, ?4)");
  return ins.bind(1, id).bind(2, d.version).bind(3, note).bind(4, snap).run();
}

// --- command bodies ---

Result<DocList> doc_list_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // One statement for the scope's installments instead of one run per document, and each document
  // written as it is read: a busy scope lists thousands.
  std::unordered_map<int64_t, std::vector<Installment>> installments;
  Stmt inst(conn, scope_installments_select);
  if (!inst.ok()) return fail(inst.error());
  // Binds the scope once; rows are then grouped by the document id in the ninth column, and the
  // query's order keeps each group sorted by number.
  inst.bind(1, scope);
  while (inst.step()) installments[inst.int64(8)].push_back(installment_from_row(inst));
  if (inst.failed()) return fail(inst.error());
  // doc_opp_receivables_check for every listed document at once, in two reads instead of one run
  // per document: the deals of the scope whose win recorded an income, and every accepted or
  // signed document of a deal holding a linked installment.
  std::unordered_set<int64_t> won_with_income;
  // Joining `transactions` leaves out a deal whose recorded income is no longer in the ledger.
  Stmt won(conn,
           "SELECT DISTINCT d.opportunity_id FROM documents d JOIN opportunities o ON o.id = d.opportunity_id "
           "JOIN transactions t ON t.id = o.finance_tx WHERE d.scope = ?1");
  if (!won.ok()) return fail(won.error());
  won.bind(1, scope);
  while (won.step()) won_with_income.insert(won.int64(0));
  if (won.failed()) return fail(won.error());
  // Not limited to the scope, as doc_opp_receivables_check is not either; the two must give the
  // same answer for a document.
  std::unordered_map<int64_t, std::vector<int64_t>> holders;
  Stmt held(conn,
            "SELECT x.opportunity_id, x.id FROM documents x WHERE x.opportunity_id IS NOT NULL AND x.status IN "
            "('aceita', 'assinado') AND EXISTS (SELECT 1 FROM installments i WHERE i.document_id = x.id AND "
            "i.finance_tx IS NOT NULL)");
  if (!held.ok()) return fail(held.error());
  while (held.step()) holders[held.int64(0)].push_back(held.int64(1));
  if (held.failed()) return fail(held.error());
  // A document does not count as holder against itself. If document 10 alone holds the money of
  // deal 5, document 10 gets false and document 11 of that deal gets true.
  auto deal_in_ledger = [&](const Doc& d) {
    if (!d.opportunity_id) return false;
    if (won_with_income.count(*d.opportunity_id)) return true;
    auto it = holders.find(*d.opportunity_id);
    return it != holders.end() &&
           std::any_of(it->second.begin(), it->second.end(), [&](int64_t x) { return x != *d.id; });
  };
  // Documents of this scope with at least one time entry pointing to them; they fill the
  // `billsHours` flag.
  std::unordered_set<int64_t> billing;
  Stmt hours(conn, "SELECT DISTINCT document_id FROM time_entries WHERE scope = ?1 AND document_id IS NOT NULL");
  if (!hours.ok()) return fail(hours.error());
  hours.bind(1, scope);
  while (hours.step()) billing.insert(hours.int64(0));
  if (hours.failed()) return fail(hours.error());
  Stmt s(conn, std::string(document_select) + " WHERE scope = ?1 ORDER BY updated_at DESC, id DESC");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  DocList out;
  // Only a starting size based on how many documents have installments; the string grows when the
  // list is longer.
  out.json.reserve(1024 * (installments.size() + 1));
  out.json += '[';
  for (bool first = true; s.step(); first = false) {
    Doc d = doc_from_row(s);
    // The list is moved out of the map, which works because each document id appears once in this
    // query.
    if (auto it = installments.find(*d.id); it != installments.end()) d.installments = std::move(it->second);
    if (!first) out.json += ',';
    doc_to_json(d, out.json, deal_in_ledger(d), billing.count(*d.id) != 0);
  }
  // A read that breaks off discards the text built so far, so the page does not get a partial list
  // as a full one.
  if (s.failed()) return fail(s.error());
  out.json += ']';
  return out;
}

Result<int64_t> doc_save_body(AppDb& db, const Doc& doc) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto id = doc_save_tx(g->conn(), doc);
  // Failures and updates return here; only a creation is audited.
  if (!id || doc.id) return id;
  // The document is committed by now, so a failed audit write is answered as an error although the
  // document exists.
  TRY(audit_write(g->conn(), "docs.create", Json{{"id", *id}, {"kind", doc.kind}, {"scope", doc.scope}}));
  return id;
}

Result<void> doc_status_body(AppDb& db, int64_t id, const std::string& status, const std::string& today,
                             const std::optional<int64_t>& income) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Commits before the audit line below, so an error from the audit does not undo the new status.
  TRY(doc_status_apply(g->conn(), id, status, today, income));
  return audit_write(g->conn(), "docs.status", Json{{"id", id}, {"status", status}});
}

namespace {
// Issues a receipt that is a draft linked to `installment`, and notes it in the audit log.
Result<int64_t> receipt_issue(sqlite3* conn, int64_t rid, int64_t installment, const std::string& today) {
  // Needs the connection outside any transaction. The receipt has `receipt_of` set, so issuing it
  // adds no income: the installment's transaction already holds the money.
  TRY(doc_status_apply(conn, rid, "emitido", today));
  TRY(audit_write(conn, "docs.receipt", Json{{"id", rid}, {"installment", installment}}));
  return rid;
}
}  // namespace

Result<int64_t> doc_receipt_body(AppDb& db, int64_t installment, const std::string& today) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // The checks and the receipt, linked to its installment, are one transaction: a crash leaves no
  // receipt or a linked draft, and the next call issues that draft instead of making a second one.
  SqlSavepoint making(conn, "receipt_make");
  TRY(making.begin());
  // Gathers the facts for the checks in one read. An installment without a ledger transaction
  // comes back with an empty `paid_at`, just like an unpaid one, and both are refused below.
  Stmt q(conn,
         "SELECT i.document_id, i.n, i.amount, t.paid_at, (SELECT kind FROM documents WHERE id = i.document_id) "
         "FROM installments i LEFT JOIN transactions t ON t.id = i.finance_tx WHERE i.id = ?1");
  if (!q.ok()) return fail(q.error());
  q.bind(1, installment);
  if (!q.step()) {
    if (q.failed()) return fail(q.error());
    return fail("parcela não encontrada");
  }
  const int64_t source_id = q.int64(0), n = q.int64(1), amount = q.int64(2);
  const std::optional<std::string> paid = q.opt_text(3);
  // The installment of a receipt for billed hours is its own proof of payment, so no second
  // receipt is made for it.
  if (q.text(4) == "recibo") return fail("este recebimento já tem o próprio recibo");
  if (!paid) return fail("a parcela ainda não foi recebida: marque \"Recebi\" em Finanças antes");

  Stmt live(conn, "SELECT id, status FROM documents WHERE receipt_of = ?1 AND status <> 'cancelado' ORDER BY id");
  if (!live.ok()) return fail(live.error());
  live.bind(1, installment);
  if (live.step()) {
    // A draft means an earlier call stopped between making and issuing, or its receipt was not
    // issued; it is taken up again. Any other live status means the installment is already served.
    if (live.text(1) != "rascunho") return fail("esta parcela já tem recibo");
    const int64_t draft = live.int64(0);
    // The savepoint must be closed first, because doc_status_apply refuses to run while a
    // transaction is open.
    TRY(making.commit());
    return receipt_issue(conn, draft, installment, today);
  }
  if (live.failed()) return fail(live.error());

  auto source = doc_load(conn, source_id);
  if (!source) return std::move(source).take_error();
  const Doc& src = *source;
  // The deal is not copied to the receipt, so it neither moves the deal nor counts as one of its
  // documents. The account is left empty too, as this receipt writes nothing to the ledger.
  Doc r{};
  r.scope = src.scope;
  r.kind = "recibo";
  r.title = "Recibo · " + src.title;
  r.status = "rascunho";
  r.company_id = src.company_id;
  r.contact_id = src.contact_id;
  r.client_name = src.client_name;
  r.client_doc = src.client_doc;
  // One unit at the installment's amount makes the receipt's total equal to what was paid. The
  // name reads, for example, Parcela 2/3 de "Site" (proposta nº 0007).
  r.items.push_back(Item{"Parcela " + std::to_string(n) + "/" + std::to_string(src.installments.size()) + " de \"" +
                             src.title + "\" (" + (src.kind == "contrato" ? "contrato" : "proposta") + " nº " +
                             pad4(src.number) + ")",
                         1.0, amount});
  r.payment = src.payment;
  // The receipt carries the day the money came in, not the day it is made.
  r.issued_at = *paid;
  // Calls doc_upsert directly because the savepoint already holds a transaction open, in which the
  // BEGIN of doc_save_tx would fail.
  auto saved = doc_upsert(conn, r);
  if (!saved) return saved;
  const int64_t rid = *saved;

  // doc_upsert does not store `receipt_of`, so the link is written apart, within the same
  // savepoint. An unlinked draft would not be found by the next call.
  Stmt link(conn, "UPDATE documents SET receipt_of = ?2 WHERE id = ?1");
  TRY(link.bind(1, rid).bind(2, installment).run());
  TRY(making.commit());
  return receipt_issue(conn, rid, installment, today);
}

Result<void> doc_delete_body(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  Stmt s(conn, "SELECT status FROM documents WHERE id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  if (s.step()) {
    const std::string status = s.text(0);
    if (status == "aceita" || status == "assinado" || status == "emitido")
      return fail("cancele antes de apagar: as parcelas estão em Finanças");
    // Reached for drafts, sent, refused and cancelled documents. An id with no row skips this, is
    // still audited and counts as success.
    Stmt del(conn, "DELETE FROM documents WHERE id = ?1");
    TRY(del.bind(1, id).run());
  } else if (s.failed()) {
    return fail(s.error());
  }
  return audit_write(conn, "docs.delete", Json{{"id", id}});
}

Result<DocVersionList> doc_versions_body(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Stmt s(g->conn(),
         "SELECT version, note, snapshot, created_at FROM document_versions WHERE document_id = ?1 "
         "ORDER BY version DESC, id DESC");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  DocVersionList out;
  while (s.step()) {
    DocVersion v;
    v.version = s.int64(0);
    v.note = s.text(1);
    // A text that does not parse leaves `snapshot` empty instead of failing the whole history.
    if (auto parsed = json_parse(s.text(2))) v.snapshot = std::move(*parsed);
    v.created_at = s.text(3);
    out.rows.push_back(std::move(v));
  }
  if (s.failed()) return fail(s.error());
  return out;
}

Result<Json> doc_brand_get_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Stmt s(g->conn(), "SELECT data FROM doc_brands WHERE scope = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    // A scope without a saved brand gets an empty object, and so does one whose stored text does
    // not parse; only a database error is a failure.
    return Json::object();
  }
  auto parsed = json_parse(s.text(0));
  if (!parsed) return Json::object();
  return std::move(*parsed);
}

Result<void> doc_brand_save_body(AppDb& db, const std::string& scope, const Json& data) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  if (!scope_key_check(scope) || !data.is_object()) return fail("marca inválida");
  const std::string text = json_write(data);
  // Tested on the written JSON before the single fields, so an oversized brand gets this message
  // even when an image in it is also invalid.
  if (text.size() > max_brand_bytes) return fail("marca grande demais: use imagens de até 1 MB");
  // Gives no pointer for a missing, non-text or empty value, which lets the page clear a colour or
  // an image by sending an empty text. The pointer refers into `data` and stays valid during this
  // call.
  auto filled = [&](const char* key) -> const std::string* {
    auto it = data.find(key);
    if (it == data.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
    return &it->get_ref<const std::string&>();
  };
  for (const char* key : {"color", "color2"})
    if (auto s = filled(key); s && !hex_colour(*s)) return fail("cor no formato #2238C4");
  for (const char* key : {"logo", "logoDark", "signature"})
    if (auto s = filled(key); s && !image_data_url(*s))
      return fail("imagem inválida: use PNG, JPG, WEBP ou SVG de até 1 MB");
  if (auto f = data.find("font"); f != data.end() && f->is_string()) {
    // Unlike a colour or an image, an empty text is refused here; a brand without a chosen font
    // leaves the key out.
    const auto& v = f->get_ref<const std::string&>();
    if (v != "serif" && v != "sans" && v != "mono") return fail("letra dos títulos inválida");
  }
  // Optional map from document kind to sheet model, for example "recibo" to "faixa". One unknown
  // kind or model refuses the whole save.
  if (auto t = data.find("templates"); t != data.end()) {
    if (!t->is_object()) return fail("modelo de folha inválido");
    for (auto it = t->begin(); it != t->end(); ++it) {
      const std::string& k = it.key();
      const bool key_ok = k == "proposta" || k == "contrato" || k == "recibo";
      const bool model_ok = it->is_string() && (*it == "classica" || *it == "faixa" || *it == "minimal");
      if (!key_ok || !model_ok) return fail("modelo de folha inválido");
    }
  }
  // Replaces the stored object as a whole: a key missing from `data` is gone afterwards, so the
  // page must send the complete brand.
  Stmt s(g->conn(),
         "INSERT INTO doc_brands (scope, data) VALUES (?1, ?2) ON CONFLICT(scope) DO UPDATE SET data = excluded.data");
  return s.bind(1, scope).bind(2, text).run();
}
