#pragma once
// The import of other tools' data: one plan written as a batch that can be undone, the search for
// incoming companies that already exist, and the list of a scope's batches.
//
// The page reads the files and builds the plan; the back end only writes it. Every command body
// takes db_lock for its whole work, note files included. Database failures come back as the
// database's own text.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/phone.h"  // phone_key, the matching key of company phones
#include "common/result.h"
#include "db.h"

// --- the plan records ---
// Every key is optional (a missing one takes the member's empty value), unknown keys are skipped,
// null is refused except in `existingId`, `mergeId` and `due`, and an integer written with a
// fraction or an exponent refuses the argument. The array form of each record is accepted too.

struct CheckItem {
  std::string text;
  bool done;
};

struct TaskIn {
  std::string title;
  std::string notes;
  std::optional<std::string> due;
  int64_t priority;
  std::vector<std::string> labels;
  std::vector<CheckItem> checklist;
  std::string column;  // todo, doing or done
};

struct ProjectIn {
  std::string name;
  std::optional<int64_t> existing_id;
  std::vector<TaskIn> tasks;
};

struct ContactIn {
  std::string name;
  std::string role;
  std::string email;
  std::string phone;
  std::string notes;  // what the file held beside the one e-mail and phone (other numbers, ...)
};

struct CompanyIn {
  std::string name;
  std::string segment;
  std::string city;
  std::string site;
  std::string phone;
  std::string notes;
  std::vector<ContactIn> contacts;
  std::string decision;  // merge, skip; anything else creates a company
  std::optional<int64_t> merge_id;
};

struct TxIn {
  std::string date;  // the due day, and the paid day unless `planned` or `paid_at` says otherwise
  std::string description;
  int64_t amount;  // signed cents: positive is money in
  std::string key;
  // Sent only for rows our own export wrote, so they come back as they were: a row not paid yet, a
  // paid day other than the due day, and the row's own category, account and notes. Empty texts
  // leave the plain import's choices (a guessed category, the plan's account).
  bool planned;
  std::string paid_at;
  std::string category;
  std::string account;
  std::string notes;
};

struct NoteIn {
  std::string name;
  std::string content;
};

struct Plan {
  std::string scope;
  std::string source;
  std::string file;
  std::string account;
  std::vector<ProjectIn> projects;
  std::vector<CompanyIn> companies;
  std::vector<TxIn> transactions;
  std::vector<NoteIn> notes;
  std::vector<std::string> left_out;
};

struct Probe {
  std::string name;
  std::vector<std::string> emails;
  std::string site;
  std::vector<std::string> phones;
};

template <>
struct decode::Record<CheckItem> {
  static constexpr std::string_view name = "CheckItem";
  static constexpr auto fields = std::make_tuple(field("text", &CheckItem::text, Rule::defaulted),
                                                 field("done", &CheckItem::done, Rule::defaulted));
};

template <>
struct decode::Record<TaskIn> {
  static constexpr std::string_view name = "TaskIn";
  static constexpr auto fields = std::make_tuple(
      field("title", &TaskIn::title, Rule::defaulted), field("notes", &TaskIn::notes, Rule::defaulted),
      field("due", &TaskIn::due, Rule::optional_defaulted), field("priority", &TaskIn::priority, Rule::defaulted),
      field("labels", &TaskIn::labels, Rule::defaulted), field("checklist", &TaskIn::checklist, Rule::defaulted),
      field("column", &TaskIn::column, Rule::defaulted));
};

template <>
struct decode::Record<ProjectIn> {
  static constexpr std::string_view name = "ProjectIn";
  static constexpr auto fields = std::make_tuple(field("name", &ProjectIn::name, Rule::defaulted),
                                                 field("existingId", &ProjectIn::existing_id, Rule::optional_defaulted),
                                                 field("tasks", &ProjectIn::tasks, Rule::defaulted));
};

template <>
struct decode::Record<ContactIn> {
  static constexpr std::string_view name = "ContactIn";
  static constexpr auto fields = std::make_tuple(
      field("name", &ContactIn::name, Rule::defaulted), field("role", &ContactIn::role, Rule::defaulted),
      field("email", &ContactIn::email, Rule::defaulted), field("phone", &ContactIn::phone, Rule::defaulted),
      field("notes", &ContactIn::notes, Rule::defaulted));
};

template <>
struct decode::Record<CompanyIn> {
  static constexpr std::string_view name = "CompanyIn";
  static constexpr auto fields = std::make_tuple(
      field("name", &CompanyIn::name, Rule::defaulted), field("segment", &CompanyIn::segment, Rule::defaulted),
      field("city", &CompanyIn::city, Rule::defaulted), field("site", &CompanyIn::site, Rule::defaulted),
      field("phone", &CompanyIn::phone, Rule::defaulted), field("notes", &CompanyIn::notes, Rule::defaulted),
      field("contacts", &CompanyIn::contacts, Rule::defaulted),
      field("decision", &CompanyIn::decision, Rule::defaulted),
      field("mergeId", &CompanyIn::merge_id, Rule::optional_defaulted));
};

template <>
struct decode::Record<TxIn> {
  static constexpr std::string_view name = "TxIn";
  static constexpr auto fields = std::make_tuple(
      field("date", &TxIn::date, Rule::defaulted), field("description", &TxIn::description, Rule::defaulted),
      field("amount", &TxIn::amount, Rule::defaulted), field("key", &TxIn::key, Rule::defaulted),
      field("planned", &TxIn::planned, Rule::defaulted), field("paidAt", &TxIn::paid_at, Rule::defaulted),
      field("category", &TxIn::category, Rule::defaulted), field("account", &TxIn::account, Rule::defaulted),
      field("notes", &TxIn::notes, Rule::defaulted));
};

template <>
struct decode::Record<NoteIn> {
  static constexpr std::string_view name = "NoteIn";
  static constexpr auto fields = std::make_tuple(field("name", &NoteIn::name, Rule::defaulted),
                                                 field("content", &NoteIn::content, Rule::defaulted));
};

template <>
struct decode::Record<Plan> {
  static constexpr std::string_view name = "Plan";
  static constexpr auto fields = std::make_tuple(
      field("scope", &Plan::scope, Rule::defaulted), field("source", &Plan::source, Rule::defaulted),
      field("file", &Plan::file, Rule::defaulted), field("account", &Plan::account, Rule::defaulted),
      field("projects", &Plan::projects, Rule::defaulted), field("companies", &Plan::companies, Rule::defaulted),
      field("transactions", &Plan::transactions, Rule::defaulted), field("notes", &Plan::notes, Rule::defaulted),
      field("leftOut", &Plan::left_out, Rule::defaulted));
};

template <>
struct decode::Record<Probe> {
  static constexpr std::string_view name = "Probe";
  static constexpr auto fields =
      std::make_tuple(field("name", &Probe::name, Rule::defaulted), field("emails", &Probe::emails, Rule::defaulted),
                      field("site", &Probe::site, Rule::defaulted), field("phones", &Probe::phones, Rule::defaulted));
};

// --- answers ---

struct ImportResult {
  int64_t batch_id = 0;
  int64_t projects = 0;
  int64_t tasks = 0;
  int64_t companies = 0;
  int64_t merged = 0;
  int64_t contacts = 0;
  int64_t transactions = 0;
  int64_t notes = 0;
  int64_t skipped = 0;
  std::string summary;
};
void to_json(OJson& j, const ImportResult& r);

struct UndoResult {
  int64_t removed = 0;
  int64_t restored = 0;
  int64_t kept = 0;
};
void to_json(OJson& j, const UndoResult& r);

// --- text rules shared with the page's readers ---

// Each of / \ : * ? " < > | # ^ [ ] and each control character (U+0000-U+001F, U+007F-U+009F)
// replaced by one space; nothing else changes.
std::string file_name_chars_clean(std::string_view text);
// The stem of a note's file name: cleaned, white space collapsed, parts made only of dots dropped
// and runs of dots made one (so the note opens again), at most 80 characters and at most 248
// bytes (so that the stem and " 500.md" fit a file name), cut between characters, leading and
// trailing dots and spaces dropped; "Nota" when nothing is left or it is a reserved device name.
std::string note_file_stem(std::string_view name);
// Trimmed and lower-cased; none unless it holds "@".
std::optional<std::string> email_key(std::string_view text);
// The comparison keys of company matching; empty when the text gives no usable key.
std::string name_key(std::string_view text);
// The domain of an e-mail address or a site, without "www."; empty for a personal mailbox's.
std::string site_domain(std::string_view text);

// --- commands ---

Result<ImportResult> import_run(AppDb& db, const Plan& plan);
// The lists a note-writing run keeps in the data folder's `tmp` begin with this.
inline constexpr std::string_view import_journal_prefix = "importacao-";
// At start: what runs killed midway left of their note files — temporary copies, and notes no
// batch records that still hold what the run wrote — is removed, with the runs' lists. A list a
// running process holds is left alone. Returns how many files went.
size_t import_leftovers_sweep(sqlite3* c, const std::filesystem::path& tmp_dir);
// One entry per probe, in order: {id, name, reason, suggest} or null. Reads only. A domain of a
// personal mailbox (gmail.com, hotmail.com.br, …) is no company's; a name that only begins the
// other's, with no phone of that company, is suggested "new" rather than "merge".
Result<OJson> import_matches(AppDb& db, const std::string& scope, const std::vector<Probe>& probes);
// The scope's 30 newest batches.
Result<OJson> import_batches(AppDb& db, const std::string& scope);
Result<UndoResult> import_undo(AppDb& db, int64_t id);
