/*
 * Lists what a scope has to receive together with its charges, and records new charges sent by
 * e-mail or WhatsApp or logged by hand. The listing query gives one row per receivable, the
 * contact is filled in row by row, and the JSON writers turn the result into text for the page.
 * Every new charge goes through the same insert, which repeats the word, day and kind checks. The
 * two commands that open a link check first, open it with the lock released, then take the lock
 * again to write the event, the CRM interaction and the audit.
 */
#include "business/charge.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "business/crm.h"
#include "common/json.h"
#include "common/sql.h"
#include "common/text.h"
#include "common/url.h"
#include "lib/settings.h"
#include "platform/links.h"

namespace {

// A longer message is cut to this when the event is stored, not refused; the opened link is built
// from the uncut text.
constexpr size_t message_max_chars = 2000;
// Limits the quoted message alone; the fixed words before it in the interaction come on top.
constexpr size_t whatsapp_interaction_chars = 280;
// Compared with `size()`, so an accented letter in UTF-8 counts as two.
constexpr size_t address_max_bytes = 254;

bool one_of(std::string_view v, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (same_name(v, w)) return true;
  return false;
}

}  // namespace

// Columns by position as read in charge_items_body.
const std::string_view charge_items_select =
    "SELECT t.id, t.description, t.amount, t.due, t.paid_at, i.id, i.n, "
    "(SELECT COUNT(*) FROM installments x WHERE x.document_id = i.document_id), "
    "d.id, d.kind, d.number, d.title, d.company_id, COALESCE(co.name, NULLIF(d.client_name, ''), ''), "
    "d.contact_id, "
    "(SELECT r.id FROM documents r WHERE r.receipt_of = i.id AND r.status <> 'cancelado' LIMIT 1), "
    "(SELECT COUNT(*) FROM charge_events ev WHERE ev.tx_id = t.id), "
    "(SELECT ev.at || '|' || ev.channel || '|' || ev.tone FROM charge_events ev WHERE ev.tx_id = t.id "
    "ORDER BY ev.at DESC, ev.id DESC LIMIT 1), "
    "COALESCE(co.phone, '') "
    "FROM transactions t LEFT JOIN installments i ON i.finance_tx = t.id "
    "LEFT JOIN documents d ON d.id = i.document_id LEFT JOIN companies co ON co.id = d.company_id "
    "WHERE t.scope = ?1 AND t.kind = 'in' "
    "AND ((t.paid_at IS NULL AND t.due <= ?3) OR t.due BETWEEN ?2 AND ?3 OR t.paid_at BETWEEN ?2 AND ?3) "
    "ORDER BY t.due, t.id";
// `at` holds only a day, so `id DESC` decides between charges of the same day: the last one
// inserted comes first. The last-charge subquery of charge_items_select uses the same order, so
// both agree on which is newest.
const std::string_view charge_history_select =
    "SELECT id, tone, channel, message, at FROM charge_events WHERE tx_id = ?1 ORDER BY at DESC, id DESC";

namespace {

// Reads name, phone and e-mail of the first row into the item; no row leaves them empty.
Result<bool> contact_read(Stmt& s, ChargeItem& item) {
  if (s.step()) {
    item.contact = s.text(0);
    item.phone = s.text(1);
    item.email = s.text(2);
    return true;
  }
  // `step()` is false both at the end of the rows and on an error; only `failed()` tells an absent
  // contact from a broken read.
  if (s.failed()) return fail(s.error());
  return false;
}

}  // namespace

// --- records ---

void charge_item_to_json(const ChargeItem& c, std::string& out) {
  // The `key` given to these helpers carries its own comma, quotes and colon and is appended raw,
  // so it must be a ready piece of JSON; only the value goes through a writer.
  auto text = [&](const char* key, const std::string& v) {
    out += key;
    text_json(out, v);
  };
  auto opt_text = [&](const char* key, const std::optional<std::string>& v) {
    out += key;
    value_json(out, v);
  };
  auto opt_int = [&](const char* key, const std::optional<int64_t>& v) {
    out += key;
    value_json(out, v);
  };
  // The first key has no comma and is always written, which lets every later key begin with one.
  out += "{\"txId\":";
  number_json(out, c.tx_id);
  text(",\"description\":", c.description);
  out += ",\"amount\":";
  number_json(out, c.amount);
  text(",\"due\":", c.due);
  opt_text(",\"paidAt\":", c.paid_at);
  opt_int(",\"installmentId\":", c.installment_id);
  opt_int(",\"n\":", c.n);
  opt_int(",\"of\":", c.of);
  opt_int(",\"documentId\":", c.document_id);
  opt_text(",\"docKind\":", c.doc_kind);
  opt_int(",\"docNumber\":", c.doc_number);
  opt_text(",\"docTitle\":", c.doc_title);
  opt_int(",\"companyId\":", c.company_id);
  text(",\"client\":", c.client);
  text(",\"contact\":", c.contact);
  text(",\"phone\":", c.phone);
  text(",\"email\":", c.email);
  opt_int(",\"receiptId\":", c.receipt_id);
  out += ",\"charges\":";
  number_json(out, c.charges);
  opt_text(",\"lastAt\":", c.last_at);
  opt_text(",\"lastChannel\":", c.last_channel);
  opt_text(",\"lastTone\":", c.last_tone);
  out += '}';
}

void write_json(const ChargeItemList& l, std::string& out) {
  // A rough size per row that spares repeated growth; longer rows still fit. The current size is
  // added because `out` may already hold text.
  out.reserve(out.size() + l.rows.size() * 420);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    charge_item_to_json(l.rows[i], out);
  }
  out += ']';
}

void write_json(const ChargeEventList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    const ChargeEvent& e = l.rows[i];
    if (i) out += ',';
    out += "{\"id\":";
    number_json(out, e.id);
    out += ",\"tone\":";
    text_json(out, e.tone);
    out += ",\"channel\":";
    text_json(out, e.channel);
    out += ",\"message\":";
    text_json(out, e.message);
    out += ",\"at\":";
    text_json(out, e.at);
    out += '}';
  }
  out += ']';
}

// --- operations ---

Result<ChargeTx> charge_tx_lookup(sqlite3* conn, int64_t tx) {
  // The left joins keep a transaction that has no installment or document: it is found, with no
  // company. Inner joins would report it as "parcela não encontrada".
  Stmt s(conn,
         "SELECT t.kind, d.company_id FROM transactions t LEFT JOIN installments i ON i.finance_tx = t.id "
         "LEFT JOIN documents d ON d.id = i.document_id WHERE t.id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, tx);
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return fail("parcela não encontrada");
  }
  return ChargeTx{s.text(0), s.opt_int64(1)};
}

// The link commands pass a fixed channel, "email" or "whatsapp"; "copiado" and "manual" come in
// through charge_log_body. A bad word is reported before a bad day.
Result<void> charge_words_check(std::string_view tone, std::string_view channel, std::string_view day) {
  if (!one_of(tone, {"lembrete", "venceu", "segunda"}) || !one_of(channel, {"whatsapp", "email", "copiado", "manual"}))
    return fail("tom ou canal inválido");
  if (!date_ymd_check(day)) return fail("data inválida");
  return {};
}

// Kept apart from the lookup so that an unknown transaction and one that is not a receivable give
// different messages.
Result<void> charge_kind_check(const ChargeTx& found) {
  if (!same_name(found.kind, "in")) return fail("só dá para cobrar o que é a receber");
  return {};
}

// Words and day are checked before the transaction is looked up, so a bad tone on an unknown
// transaction answers "tom ou canal inválido"; charge_open_and_record looks up first and answers
// "parcela não encontrada" for the same input.
Result<int64_t> charge_event_insert(sqlite3* conn, int64_t tx, std::string_view tone, std::string_view channel,
                                    std::string_view message, std::string_view day) {
  TRY(charge_words_check(tone, channel, day));
  auto found = charge_tx_lookup(conn, tx);
  if (!found) return std::move(found).take_error();
  TRY(charge_kind_check(*found));
  // Trimming comes before the cut, so leading blanks do not use up the limit. An empty message is
  // accepted here; the link commands refuse one earlier.
  const std::string kept = text_take_chars(trim_unicode_space(message), message_max_chars);
  Stmt s(conn, "INSERT INTO charge_events (tx_id, tone, channel, message, at) VALUES (?1, ?2, ?3, ?4, ?5)");
  TRY(s.bind(1, tx).bind(2, tone).bind(3, channel).bind(4, kept).bind(5, day).run());
  // Must be read before anything else inserts on this connection, which is why the callers write
  // their interaction and audit afterwards.
  return sqlite3_last_insert_rowid(conn);
}

// --- links ---

bool address_has_forbidden_char(std::string_view text) {
  // The address goes into the mailto link unencoded, where "?" and "&" start fields and ","
  // separates recipients, so such characters cannot be part of it.
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    // Moves `i` past a whole code point and gives a negative `c` for ill-formed bytes, hence the
    // `c >= 0` test before the white space lookup.
    U8_NEXT(s, i, len, c);
    if (c >= 0 && u_isUWhiteSpace(c)) return true;
    if (c == '<' || c == '>' || c == '?' || c == '&' || c == ';' || c == ',' || c == '"' || c == '\'') return true;
  }
  return false;
}

// Answers the trimmed address; callers must build the link from this result and not from the text
// they passed in.
Result<std::string> charge_address_check(std::string_view to) {
  std::string address = trim_unicode_space(to);
  const size_t at = address.find('@');
  const bool ok = address.size() <= address_max_bytes && at != std::string::npos &&
                  address.find('@', at + 1) == std::string::npos && at > 0 && at + 1 < address.size() &&
                  address.find('.', at + 1) != std::string::npos && !address_has_forbidden_char(address);
  if (!ok) return fail("e-mail inválido; corrija o endereço do contato");
  return address;
}

// Expects an address that charge_address_check has passed, since only the subject and the body are
// encoded here.
std::string charge_mailto(std::string_view address, std::string_view subject, std::string_view text) {
  return "mailto:" + std::string(address) + "?subject=" + url_percent_encode(trim_unicode_space(subject)) +
         "&body=" + url_percent_encode(trim_unicode_space(text));
}

// `label` completes a Portuguese sentence after "o", so it has to be a masculine noun such as
// "e-mail".
Result<void> charge_link_open(std::string_view link, std::string_view label) {
  return platform::link_open(link, "não deu para abrir o " + std::string(label) + ": ");
}

// --- command bodies ---

Result<ChargeItemList> charge_items_body(AppDb& db, const std::string& scope, const std::string& from,
                                         const std::string& to) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<ChargeItemList> {
    // Comparing the texts with `>` gives date order only because both have passed the day check
    // first. A period of one day, `from` equal to `to`, is accepted.
    if (!date_ymd_check(from) || !date_ymd_check(to) || from > to) return fail("período inválido");
    Stmt q(conn, charge_items_select);
    if (!q.ok()) return fail(q.error());
    // Prepared once and reset for each row that needs them.
    Stmt by_id(conn, "SELECT name, phone, email FROM contacts WHERE id = ?1");
    if (!by_id.ok()) return fail(by_id.error());
    // Used when the document names no contact: the highest `decides` wins, then the lowest id.
    Stmt main_of(conn,
                 "SELECT name, phone, email FROM contacts WHERE company_id = ?1 ORDER BY decides DESC, id LIMIT 1");
    if (!main_of.ok()) return fail(main_of.error());

    // Unpaid items due before the period are listed too. For 2025-03-01 to 2025-03-31, one due
    // 2025-01-10 appears if it is unpaid or was paid on 2025-03-05, but not if it was paid on
    // 2025-02-01.
    q.bind(1, scope).bind(2, from).bind(3, to);
    ChargeItemList out;
    while (q.step()) {
      ChargeItem c{};
      c.tx_id = q.int64(0);
      c.description = q.text(1);
      c.amount = q.int64(2);
      c.due = q.text(3);
      c.paid_at = q.opt_text(4);
      c.installment_id = q.opt_int64(5);
      c.n = q.opt_int64(6);
      // The count is 0, not null, for a transaction without an installment; the test leaves `of`
      // empty instead of showing 0.
      if (c.installment_id) c.of = q.int64(7);
      c.document_id = q.opt_int64(8);
      c.doc_kind = q.opt_text(9);
      c.doc_number = q.opt_int64(10);
      c.doc_title = q.opt_text(11);
      c.company_id = q.opt_int64(12);
      c.client = q.text(13);
      const std::optional<int64_t> contact_id = q.opt_int64(14);
      c.receipt_id = q.opt_int64(15);
      c.charges = q.int64(16);
      // "2025-03-10|email|lembrete" has its bars at 10 and 16, giving the day, five characters
      // from 11, and the rest from 17. Splitting on "|" works because the accepted tones and
      // channels contain none. With no charge yet the column is null and the three fields stay
      // empty.
      if (auto last = q.opt_text(17)) {
        const size_t a = last->find('|');
        const size_t b = a == std::string::npos ? a : last->find('|', a + 1);
        c.last_at = last->substr(0, a);
        c.last_channel = a == std::string::npos ? std::string() : last->substr(a + 1, b - a - 1);
        c.last_tone = b == std::string::npos ? std::string() : last->substr(b + 1);
      }
      const std::string company_phone = q.text(18);

      // `false` is a successful answer meaning no contact was read, so a row with neither contact
      // nor company passes the check below, which stops only on an error.
      Result<bool> read = false;
      if (contact_id) {
        // SQLite refuses to bind a statement that has been stepped and not reset, so the reset has
        // to come first.
        by_id.reset().bind(1, *contact_id);
        read = contact_read(by_id, c);
      } else if (c.company_id) {
        main_of.reset().bind(1, *c.company_id);
        read = contact_read(main_of, c);
      }
      if (!read) return std::move(read).take_error();
      // Only the phone falls back to the company's, also when the contact's is just blanks; name
      // and e-mail stay as read.
      if (trim_unicode_space(c.phone).empty()) c.phone = company_phone;
      out.rows.push_back(std::move(c));
    }
    // A read that breaks midway answers the error and drops the rows gathered so far.
    if (q.failed()) return fail(q.error());
    return out;
  });
}

Result<ChargeEventList> charge_history_body(AppDb& db, int64_t tx) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<ChargeEventList> {
    Stmt s(conn, charge_history_select);
    if (!s.ok()) return fail(s.error());
    s.bind(1, tx);
    ChargeEventList out;
    while (s.step()) out.rows.push_back(ChargeEvent{s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    // A transaction without charges, or an unknown one, gives an empty list and no error.
    if (s.failed()) return fail(s.error());
    return out;
  });
}

// Records a charge without opening a link and without adding a CRM interaction.
Result<int64_t> charge_log_body(AppDb& db, int64_t tx, const std::string& tone, const std::string& channel,
                                const std::string& message, const std::string& day) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto id = charge_event_insert(conn, tx, tone, channel, message, day);
    if (!id) return id;
    TRY(audit_write(conn, "charge.log", Json{{"channel", channel}, {"tone", tone}, {"tx", tx}}));
    return id;
  });
}

Result<void> charge_undo_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // Deletes from `charge_events` alone; an interaction written along with the charge is not
    // touched here.
    Stmt s(conn, "DELETE FROM charge_events WHERE id = ?1");
    TRY(s.bind(1, id).run());
    // Deleting an unknown id succeeds in SQL, so the change count is what reveals it; it must be
    // read before another statement changes rows.
    if (sqlite3_changes(conn) == 0) return fail("cobrança não encontrada");
    return {};
  });
}

namespace {

// The common road of the e-mail and WhatsApp charges once the link is built: every check the
// record makes runs before the link is opened, then the event, the CRM interaction and the audit.
// The opener's answer can take seconds, so the lock is let go while it is awaited.
Result<void> charge_open_and_record(AppDb& db, int64_t tx, std::string_view link, std::string_view label,
                                    std::string_view channel, const std::string& text, const std::string& tone,
                                    const std::string& day, const std::string& interaction_text,
                                    std::string_view audit_action) {
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    auto found = charge_tx_lookup(conn, tx);
    if (!found) return std::move(found).take_error();
    TRY(charge_words_check(tone, channel, day));
    return charge_kind_check(*found);
  }));
  // Runs between the two locked sections. When the link does not open, the function returns here
  // and nothing is recorded.
  TRY(charge_link_open(link, label));
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // Looked up again because the transaction or its document may have changed while the lock was
    // free; the interaction must use the company as it is now.
    auto found = charge_tx_lookup(conn, tx);
    if (!found) return std::move(found).take_error();
    auto event = charge_event_insert(conn, tx, tone, channel, text, day);
    if (!event) return std::move(event).take_error();
    // A transaction with no company still gets its event and audit, only no interaction.
    if (found->company_id) {
      Interaction i{};
      i.company_id = *found->company_id;
      // The channel's name doubles as the interaction's kind.
      i.kind = std::string(channel);
      i.text = interaction_text;
      i.at = day;
      auto written = crm_interaction_insert(conn, i);
      if (!written) return std::move(written).take_error();
    }
    return audit_write(conn, audit_action, Json{{"tone", tone}, {"tx", tx}});
  });
}

}  // namespace

// Text and address are checked before the database is touched, so their messages come ahead of
// those about the transaction, tone or day. The interaction keeps only the subject; the message
// itself is stored in the event.
Result<void> charge_email_body(AppDb& db, int64_t tx, const std::string& to, const std::string& subject,
                               const std::string& text, const std::string& tone, const std::string& day) {
  if (trim_unicode_space(text).empty()) return fail("escreva a mensagem antes");
  auto address = charge_address_check(to);
  if (!address) return std::move(address).take_error();
  const std::string link = charge_mailto(*address, subject, text);
  return charge_open_and_record(db, tx, link, "e-mail", "email", text, tone, day,
                                "Cobrança por e-mail: " + trim_unicode_space(subject), "charge.email");
}

Result<void> charge_whatsapp_body(AppDb& db, int64_t tx, const std::string& phone, const std::string& text,
                                  const std::string& tone, const std::string& day) {
  const std::string trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return fail("escreva a mensagem antes");
  // Gets the text as typed; `trimmed` serves the emptiness test and the interaction, while the
  // event does its own trimming.
  auto link = whatsapp_url_build(phone, text);
  if (!link) return std::move(link).take_error();
  return charge_open_and_record(db, tx, *link, "WhatsApp", "whatsapp", text, tone, day,
                                "Cobrança aberta no WhatsApp: " + text_take_chars(trimmed, whatsapp_interaction_chars),
                                "charge.whatsapp");
}
