#pragma once
// Collection of receivables: the `in` transactions of a scope in a period with the installment,
// document, client and contact they come from, and the log of charges (`charge_events`) made by
// e-mail, WhatsApp, a copied text or by hand.
//
// The system never sends a message: an e-mail or WhatsApp charge builds a link carrying the text
// the page wrote and hands it to the desktop's default program; the user presses send there.
// Those two charges of a receivable whose document has a CRM company also write an interaction
// into the company's history.
//
// Command bodies take db_lock first ("banco indisponível" when it is poisoned) and hold it to the
// end. None opens a database transaction: each write stands on its own, and a failure after an
// earlier write leaves that write in place.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db.h"

// --- records (only written, never read back) ---

// One receivable of the list. Every key is always written, in declared order, none as null.
struct ChargeItem {
  int64_t tx_id;
  std::string description;
  int64_t amount;
  std::string due;
  std::optional<std::string> paid_at;
  std::optional<int64_t> installment_id;
  std::optional<int64_t> n;
  std::optional<int64_t> of;
  std::optional<int64_t> document_id;
  std::optional<std::string> doc_kind;
  std::optional<int64_t> doc_number;
  std::optional<std::string> doc_title;
  std::optional<int64_t> company_id;
  std::string client;
  std::string contact;
  std::string phone;
  std::string email;
  std::optional<int64_t> receipt_id;
  int64_t charges;
  std::optional<std::string> last_at;
  std::optional<std::string> last_channel;
  std::optional<std::string> last_tone;
};

// One row of `charge_events` as the history shows it (without its transaction).
struct ChargeEvent {
  int64_t id;
  std::string tone;
  std::string channel;
  std::string message;
  std::string at;
};

struct ChargeItemList {
  std::vector<ChargeItem> rows;
};
struct ChargeEventList {
  std::vector<ChargeEvent> rows;
};
void charge_item_to_json(const ChargeItem& c, std::string& out);
void write_json(const ChargeItemList& l, std::string& out);
void write_json(const ChargeEventList& l, std::string& out);

// The list statement of charge_items: ?1 scope, ?2 from, ?3 to (for benchmarks beside it).
extern const std::string_view charge_items_select;
// The history statement of charge_history: ?1 the transaction.
extern const std::string_view charge_history_select;

// --- operations on an open connection (the caller holds db_lock) ---

// What a charge needs to know of its transaction: its kind and the CRM company of the document
// its installment belongs to (none without installment, document or company).
struct ChargeTx {
  std::string kind;
  std::optional<int64_t> company_id;
};
// "parcela não encontrada" when no transaction has the id; else the database's own text.
Result<ChargeTx> charge_tx_lookup(sqlite3* conn, int64_t tx);

// The checks of a charge that need no database, in order: tone and channel among the fixed
// lower-case words ("tom ou canal inválido"), then the day's shape ("data inválida").
Result<void> charge_words_check(std::string_view tone, std::string_view channel, std::string_view day);
// Only receivables are charged: "só dá para cobrar o que é a receber" for any other kind.
Result<void> charge_kind_check(const ChargeTx& found);

// Records one charge: charge_words_check, charge_tx_lookup, charge_kind_check, then the message
// trimmed and cut to its first 2,000 characters is inserted. Nothing is written when a check
// fails. Answers the new event's id.
Result<int64_t> charge_event_insert(sqlite3* conn, int64_t tx, std::string_view tone, std::string_view channel,
                                    std::string_view message, std::string_view day);

// --- links ---

// True when a character of `text` is Unicode White_Space or one of < > ? & ; , " '.
bool address_has_forbidden_char(std::string_view text);

// The address trimmed at both ends when it can go into a mailto: link unencoded: at most 254
// bytes, exactly one "@" with something on each side, a "." after it, no forbidden character.
// Otherwise "e-mail inválido; corrija o endereço do contato".
Result<std::string> charge_address_check(std::string_view to);

// "mailto:" + the checked address + "?subject=" + the encoded trimmed subject + "&body=" + the
// encoded trimmed text.
std::string charge_mailto(std::string_view address, std::string_view subject, std::string_view text);

// Hands the link to the desktop's default program without waiting for it. When the opener cannot
// start: "não deu para abrir o " + `label` + ": " + the system's own text.
Result<void> charge_link_open(std::string_view link, std::string_view label);

// --- command bodies ---

// The scope's receivables open and due on or before `to`, due within the period or paid within
// it, by due day then id; "período inválido" unless both days have the AAAA-MM-DD shape and
// `from` <= `to`. The scope is only a filter.
Result<ChargeItemList> charge_items_body(AppDb& db, const std::string& scope, const std::string& from,
                                         const std::string& to);
// The receivable's charges, the newest day first and on one day the last recorded first; an id
// that no transaction has gives an empty list.
Result<ChargeEventList> charge_history_body(AppDb& db, int64_t tx);
// A charge made elsewhere (any of the four channels); opens nothing and writes no interaction.
// Audit "charge.log" {channel, tone, tx}; a failed audit leaves the event. Answers its id.
Result<int64_t> charge_log_body(AppDb& db, int64_t tx, const std::string& tone, const std::string& channel,
                                const std::string& message, const std::string& day);
// Removes one charge; "cobrança não encontrada" when no event has the id. An interaction the
// charge wrote stays. No audit entry.
Result<void> charge_undo_body(AppDb& db, int64_t id);
// Opens the e-mail program with the charge and records it. Every check that would refuse the
// record runs before the link is opened, so nothing opens that is not then recorded. With a CRM
// company: the interaction "Cobrança por e-mail: " + the subject. Audit "charge.email" {tone, tx}.
Result<void> charge_email_body(AppDb& db, int64_t tx, const std::string& to, const std::string& subject,
                               const std::string& text, const std::string& tone, const std::string& day);
// The same through WhatsApp's click-to-chat link to `phone`; the interaction is "Cobrança aberta
// no WhatsApp: " + the first 280 characters of the text. Audit "charge.whatsapp" {tone, tx}.
Result<void> charge_whatsapp_body(AppDb& db, int64_t tx, const std::string& phone, const std::string& text,
                                  const std::string& tone, const std::string& day);
