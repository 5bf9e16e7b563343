#pragma once
// CRM: client companies of a scope with their contacts, each company's history of interactions,
// the ten funnel stages and the opportunities that move through them.
//
// Operations that take a `sqlite3*` run on the connection they are handed: the caller holds
// db_lock for the whole call (none takes it), and a caller inside its own transaction gets the
// writes inside it. They validate before their first write and answer one Portuguese message, or
// the database's own error text with no lead-in. Only crm_opp_mark_won is atomic (a savepoint);
// the others write statement by statement, so a caller that needs all or nothing (business
// models, prospecting) runs them inside its own transaction. None writes an audit entry.
//
// Command bodies (the functions that take `AppDb&`) take db_lock first ("banco indisponível"
// when it is poisoned), run one operation and write the audit entry where one is due while still
// holding the lock; a failed audit write is the answer although the change stays.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---
// Read from the page with every key optional (WinIncome's `due` excepted): an absent key takes
// the member's empty value, unknown keys are skipped, a wrong JSON type or a null where none is
// allowed rejects the argument before the body runs. Written with every key in declared order,
// none as null.

struct Interaction {
  std::optional<int64_t> id;
  int64_t company_id;
  std::optional<int64_t> opportunity_id;
  std::string kind;
  std::string text;
  std::string at;
};

// `open_value`, `open_count` and `last_contact` are derived by the list; a save ignores them.
struct Company {
  std::optional<int64_t> id;
  std::string scope;
  std::string name;
  std::string segment;
  std::string city;
  std::string site;
  std::string instagram;
  std::string phone;
  std::string notes;
  std::string source;
  std::optional<int64_t> icp_score;
  std::string legal_basis;
  std::optional<std::string> note_path;
  int64_t open_value;
  int64_t open_count;
  std::optional<std::string> last_contact;
};

struct Contact {
  std::optional<int64_t> id;
  int64_t company_id;
  std::string name;
  std::string role;
  std::string phone;
  std::string email;
  bool decides;
  std::string notes;
};

// One deal. The save reads only id, companyId, contactId, title, value, monthly, stage, chance,
// followUpAt, followUp and notePath; the other keys carry what the listing fills in.
struct Opportunity {
  std::optional<int64_t> id;
  int64_t company_id;
  std::optional<int64_t> contact_id;
  std::string title;
  int64_t value;  // cents; of one month when `monthly`
  bool monthly;
  std::string stage;
  int64_t chance;
  std::string stage_at;
  std::optional<std::string> follow_up_at;
  std::string follow_up;
  std::string lost_reason;
  std::optional<std::string> closed_at;
  std::optional<int64_t> finance_tx;
  std::optional<std::string> note_path;
  int64_t ord;
  std::string created_at;
  std::string company;                 // the company's name
  std::optional<std::string> contact;  // the contact's name
  std::string scope;                   // the company's scope
};

// The expected income a win records in the ledger.
struct WinIncome {
  std::string due;
  std::string category;
  std::string account;
};

template <>
struct decode::Record<Interaction> {
  static constexpr std::string_view name = "Interaction";
  static constexpr auto fields = std::make_tuple(
      field("id", &Interaction::id, Rule::optional_defaulted),
      field("companyId", &Interaction::company_id, Rule::defaulted),
      field("opportunityId", &Interaction::opportunity_id, Rule::optional_defaulted),
      field("kind", &Interaction::kind, Rule::defaulted), field("text", &Interaction::text, Rule::defaulted),
      field("at", &Interaction::at, Rule::defaulted));
};

template <>
struct decode::Record<Company> {
  static constexpr std::string_view name = "Company";
  static constexpr auto fields = std::make_tuple(
      field("id", &Company::id, Rule::optional_defaulted), field("scope", &Company::scope, Rule::defaulted),
      field("name", &Company::name, Rule::defaulted), field("segment", &Company::segment, Rule::defaulted),
      field("city", &Company::city, Rule::defaulted), field("site", &Company::site, Rule::defaulted),
      field("instagram", &Company::instagram, Rule::defaulted), field("phone", &Company::phone, Rule::defaulted),
      field("notes", &Company::notes, Rule::defaulted), field("source", &Company::source, Rule::defaulted),
      field("icpScore", &Company::icp_score, Rule::optional_defaulted),
      field("legalBasis", &Company::legal_basis, Rule::defaulted),
      field("notePath", &Company::note_path, Rule::optional_defaulted),
      field("openValue", &Company::open_value, Rule::defaulted),
      field("openCount", &Company::open_count, Rule::defaulted),
      field("lastContact", &Company::last_contact, Rule::optional_defaulted));
};

template <>
struct decode::Record<Contact> {
  static constexpr std::string_view name = "Contact";
  static constexpr auto fields = std::make_tuple(
      field("id", &Contact::id, Rule::optional_defaulted), field("companyId", &Contact::company_id, Rule::defaulted),
      field("name", &Contact::name, Rule::defaulted), field("role", &Contact::role, Rule::defaulted),
      field("phone", &Contact::phone, Rule::defaulted), field("email", &Contact::email, Rule::defaulted),
      field("decides", &Contact::decides, Rule::defaulted), field("notes", &Contact::notes, Rule::defaulted));
};

template <>
struct decode::Record<Opportunity> {
  static constexpr std::string_view name = "Opportunity";
  static constexpr auto fields = std::make_tuple(
      field("id", &Opportunity::id, Rule::optional_defaulted),
      field("companyId", &Opportunity::company_id, Rule::defaulted),
      field("contactId", &Opportunity::contact_id, Rule::optional_defaulted),
      field("title", &Opportunity::title, Rule::defaulted), field("value", &Opportunity::value, Rule::defaulted),
      field("monthly", &Opportunity::monthly, Rule::defaulted), field("stage", &Opportunity::stage, Rule::defaulted),
      field("chance", &Opportunity::chance, Rule::defaulted), field("stageAt", &Opportunity::stage_at, Rule::defaulted),
      field("followUpAt", &Opportunity::follow_up_at, Rule::optional_defaulted),
      field("followUp", &Opportunity::follow_up, Rule::defaulted),
      field("lostReason", &Opportunity::lost_reason, Rule::defaulted),
      field("closedAt", &Opportunity::closed_at, Rule::optional_defaulted),
      field("financeTx", &Opportunity::finance_tx, Rule::optional_defaulted),
      field("notePath", &Opportunity::note_path, Rule::optional_defaulted),
      field("ord", &Opportunity::ord, Rule::defaulted), field("createdAt", &Opportunity::created_at, Rule::defaulted),
      field("company", &Opportunity::company, Rule::defaulted),
      field("contact", &Opportunity::contact, Rule::optional_defaulted),
      field("scope", &Opportunity::scope, Rule::defaulted));
};

// `due` is the one required key; an empty array is refused as too short.
template <>
struct decode::Record<WinIncome> {
  static constexpr std::string_view name = "WinIncome";
  static constexpr auto fields =
      std::make_tuple(field("due", &WinIncome::due), field("category", &WinIncome::category, Rule::defaulted),
                      field("account", &WinIncome::account, Rule::defaulted));
};

void to_json(OJson& j, const Company& c);
void to_json(OJson& j, const Contact& c);
void to_json(OJson& j, const Interaction& i);
void to_json(OJson& j, const Opportunity& o);
// The same objects appended to `out` as compact text, byte for byte what json_write gives.
void company_to_json(const Company& c, std::string& out);
void contact_to_json(const Contact& c, std::string& out);
void interaction_to_json(const Interaction& i, std::string& out);
void opportunity_to_json(const Opportunity& o, std::string& out);

// List answers, written as JSON arrays without building a tree first.
struct CompanyList {
  std::vector<Company> rows;
};
struct ContactList {
  std::vector<Contact> rows;
};
struct InteractionList {
  std::vector<Interaction> rows;
};
struct OpportunityList {
  std::vector<Opportunity> rows;
};
void write_json(const CompanyList& l, std::string& out);
void write_json(const ContactList& l, std::string& out);
void write_json(const InteractionList& l, std::string& out);
void write_json(const OpportunityList& l, std::string& out);

// --- stages ---

// The default chance of a stage key (the ten keys, compared byte for byte); none for any other
// text, which callers answer with "estágio desconhecido".
std::optional<int64_t> crm_stage_chance(std::string_view stage);

// The label the user sees now: the trimmed, non-blank text at /stages/<key>/name of the setting
// `ui.vocab`, read afresh on every call, else the default label ("Perdido" for a text that is not
// a key). Never fails: any fault reading the setting gives the default. Caller holds db_lock.
std::string crm_stage_label(sqlite3* conn, std::string_view stage);

// --- shapes ---

// True for exactly AAAA-MM-DD (10 bytes) or AAAA-MM-DDTHH:MM (16 bytes), ASCII digits where the
// letters stand; by shape only, no trimming.
bool crm_when_check(std::string_view at);

// A note path linked to a company or opportunity: none for none or a blank text; refused with "a
// nota precisa ser um caminho dentro da base de conhecimento" when the trimmed text begins with
// "/" or "\" or holds ".." or ":"; otherwise the trimmed text with every "\" turned into "/".
// Whether the note exists is not looked at.
Result<std::optional<std::string>> crm_note_path_check(const std::optional<std::string>& path);

// --- companies and contacts (take no lock) ---

// The scope's companies by name (ASCII case folded) with their open value and count (stages
// other than ganho and perdido) and their latest interaction other than a stage change, all from
// one statement. The scope is not checked. Rows that cannot be read as a Company (a NULL or a
// value of another kind where the record wants text or an integer, text that is not UTF-8) are
// left out; a database failure while stepping is the answer, never a shortened list.
Result<std::vector<Company>> crm_companies_load(sqlite3* conn, std::string_view scope);

// Validates and creates (no id) or updates (an id of the same scope) one company; answers its id.
// In order: "escopo inválido", "dê um nome à empresa", "a nota ICP vai de 0 a 100", the note path
// check, "já existe uma empresa com esse nome neste escopo" (ASCII case folded, the company itself
// excluded), then "empresa não encontrada" when an update matches no row of that scope. Notes and
// scope are stored as sent, every other text trimmed; the derived keys are ignored.
Result<int64_t> crm_company_upsert(sqlite3* conn, const Company& c);

// Validates and creates (no id) or updates one contact of its company; answers its id. In order:
// "dê um nome ao contato", "e-mail inválido" (a non-empty trimmed e-mail lacking an "@" or a "."),
// then "contato não encontrado" when an update matches no contact of that company. An unknown
// company fails on the foreign key with the database's text.
Result<int64_t> crm_contact_upsert(sqlite3* conn, const Contact& c);

// --- interactions (take no lock) ---

// Adds one interaction recorded by a person (the record's id is ignored); answers the new id. In
// order: kind one of nota, email, visita, ligacao, reuniao, whatsapp ("tipo de contato
// desconhecido"), `at` by crm_when_check ("data no formato AAAA-MM-DD"), the trimmed text not
// empty ("escreva o que aconteceu"), an opportunity of the same company ("a oportunidade precisa
// ser da mesma empresa"). The text is stored trimmed; an unknown company fails on the foreign key.
Result<int64_t> crm_interaction_insert(sqlite3* conn, const Interaction& i);

// Writes one interaction row exactly as given, with no check of its own (the table's constraints
// still hold); answers the new id. The stage-change entries go through here.
Result<int64_t> crm_interaction_store(sqlite3* conn, int64_t company_id, std::optional<int64_t> opportunity_id,
                                      std::string_view kind, std::string_view text, std::string_view at);

// --- opportunities (take no lock) ---

// The opportunity with its company's name and scope and its contact's name; "oportunidade não
// encontrada" when no row has the id. Writes nothing.
Result<Opportunity> crm_opp_load(sqlite3* conn, int64_t id);

// Validates and creates (no id) or updates one opportunity, with the stage-change entry in the
// company's history when it is created or its stage changes; answers its id. `today` must be
// AAAA-MM-DD. A new one cannot start at ganho or perdido and goes after every other on the board;
// an update cannot change the company, nor close the deal (the win and the loss do that), but may
// reopen it, which clears closed_at and lost_reason and keeps finance_tx. The chance is stored as
// sent. Opens no transaction: a caller's rollback undoes the row and its entry together.
Result<int64_t> crm_opp_upsert(sqlite3* conn, const Opportunity& o, std::string_view today);

// Moves an opportunity to an open stage and a board position: a changed stage takes that stage's
// default chance and is saved through crm_opp_upsert (all its checks, its entry), then `ord` is
// written as given. Refuses "oportunidade não encontrada", "use Ganho ou Perdido para fechar",
// "estágio desconhecido" in that order. Not atomic: a failed position update keeps the new stage.
Result<void> crm_opp_reposition(sqlite3* conn, int64_t id, std::string_view stage, int64_t ord, std::string_view today);

// Wins an opportunity (any stage but ganho); with an income, first records one expected income of
// the deal's value in the ledger (finance_tx_upsert: the company's scope and name, the category or
// "Serviços", the title plus " (por mês)" for a monthly deal) and links it. Answers the new
// transaction's id, or none without income. Income, deal and history entry are all or nothing:
// they run in a savepoint, nested in the caller's transaction when one is open.
Result<std::optional<int64_t>> crm_opp_mark_won(sqlite3* conn, int64_t id, std::string_view today,
                                                const std::optional<WinIncome>& income);

// The deal takes the worth of the document that brought its money into the ledger, so the CRM,
// the campaigns and the ledger tell one value. A monthly deal keeps its value of one month. An id
// that names no row is no error. No check, no entry in the history.
Result<void> crm_opp_value_follow(sqlite3* conn, int64_t id, int64_t value);

// --- command bodies ---

Result<CompanyList> crm_companies_body(AppDb& db, const std::string& scope);
// Audit "crm.company.create" {id, scope} after a creation only.
Result<int64_t> crm_company_save_body(AppDb& db, const Company& company);
// Deletes the company with everything the database cascades; audit "crm.company.delete" {id},
// also when no row had the id.
Result<void> crm_company_delete_body(AppDb& db, int64_t id);
// The contacts of every company of the scope, decision makers first, then by name (ASCII case
// folded); unreadable rows left out, as for the companies.
Result<ContactList> crm_contacts_body(AppDb& db, const std::string& scope);
Result<int64_t> crm_contact_save_body(AppDb& db, const Contact& contact);
Result<void> crm_contact_delete_body(AppDb& db, int64_t id);
// The company's whole history, stage changes included, newest first (`at` as text, then id).
Result<InteractionList> crm_interactions_body(AppDb& db, int64_t company_id);
Result<int64_t> crm_interaction_add_body(AppDb& db, const Interaction& interaction);
// A stage-change row is kept without an error.
Result<void> crm_interaction_delete_body(AppDb& db, int64_t id);
// Every opportunity of the scope's companies, all stages, by board position, then id.
Result<OpportunityList> crm_opportunities_body(AppDb& db, const std::string& scope);
Result<int64_t> crm_opp_save_body(AppDb& db, const Opportunity& opp, const std::string& today);
Result<void> crm_opp_move_body(AppDb& db, int64_t id, const std::string& stage, int64_t ord, const std::string& today);
// Audit "crm.opp.win" {financeTx, id} after the commit.
Result<std::optional<int64_t>> crm_opp_win_body(AppDb& db, int64_t id, const std::string& today,
                                                const std::optional<WinIncome>& income);
// Any stage may be lost; no transaction, no audit entry.
Result<void> crm_opp_lose_body(AppDb& db, int64_t id, const std::string& today, const std::string& reason);
// Audit "crm.opp.delete" {id}, also when no row had the id.
Result<void> crm_opp_delete_body(AppDb& db, int64_t id);
// [reason, count] of the lost opportunities of every scope with a reason, most frequent first.
Result<std::vector<std::pair<std::string, int64_t>>> crm_lost_counts_body(AppDb& db);
