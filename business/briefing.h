#pragma once
// Meeting briefings: the dossier of one client company (numbered facts gathered from the CRM, its
// documents and installments, payment reminders, hours, projects and linked note), the store that
// keeps each company's ten newest briefings, and the synchronous briefing commands.
//
// Operations that take a `sqlite3*` run on a connection whose db_lock the caller holds; they take
// no lock and open no transaction. Command bodies (the functions that take `AppDb&`) take the lock
// through with_db_lock and hold it to their end, file work included.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "db.h"

// --- dossier entries ---
// Written for the page as compact text with every key in declared order, an absent optional as
// null. Stored inside a briefing's `data` with the keys of every object in ascending byte order.

// One numbered fact; lines of a briefing cite facts by `id`.
struct Fact {
  uint64_t id = 0;     // position in the dossier's facts, from 1
  std::string kind;    // conversa, funil, documento, recebido, dinheiro, horas, projeto or nota
  std::string at;      // AAAA-MM-DD
  std::string label;   // caption in the timeline ("Venceu")
  std::string text;    // the sentence
  std::string source;  // where it came from, in words
  std::string link;    // a route of the page, or "brain:" and a note path
};

// The client's installments: received, late (due before the day of the gathering), to come.
struct Money {
  int64_t paid = 0;
  int64_t late = 0;
  int64_t upcoming = 0;
  int64_t late_count = 0;
  std::optional<std::string> oldest_late;
  std::optional<std::string> next_due;
};

// One opportunity row as the CRM keeps it; `stage` is the key, not the caption.
struct Opp {
  int64_t id = 0;
  std::string title;
  std::string stage;
  int64_t value = 0;  // cents
  bool monthly = false;
  int64_t chance = 0;
  std::string stage_at;
  std::optional<std::string> follow_up_at;
  std::string follow_up;
};

struct ProjectInfo {
  int64_t id = 0;
  std::string name;
  int64_t done = 0;
  int64_t total = 0;
};

// --- briefing records ---

// The dossier of one client at one moment.
struct Gathered {
  int64_t company_id = 0;
  std::string scope;
  std::string client;
  std::string city;
  std::string segment;
  std::string since;  // AAAA-MM-DD the company was registered
  std::string contact;
  std::string role;
  std::string phone;  // the main contact's, else the company's
  std::string email;
  int64_t closed_total = 0;  // cents of accepted proposals and signed contracts
  int64_t closed_count = 0;
  Money money;
  std::vector<Opp> opps;  // open ones only
  std::vector<ProjectInfo> projects;
  int64_t minutes_month = 0;
  std::optional<std::string> last_meeting;
  std::optional<std::string> note_path;
  std::string note;
  std::vector<Fact> facts;  // at most 80, newest first
};

// One sentence of a briefing with the numbers of the facts behind it.
struct Line {
  std::string text;
  std::vector<uint64_t> sources;
};

// One briefing. `id`, `company_id`, `meeting_at`, `meeting_title`, `provider` and `created_at`
// live in columns of `briefings`; the rest in its `data` text.
struct Briefing {
  std::optional<int64_t> id;
  int64_t company_id = 0;
  std::optional<std::string> meeting_at;
  std::string meeting_title;
  std::vector<Line> summary;
  std::vector<Line> bring;
  std::string provider;  // empty when the rules wrote it
  std::optional<std::string> ai_error;
  bool completed = false;
  bool bring_by_ai = false;
  Gathered gathered;
  std::optional<std::string> created_at;
};

void write_json(const Fact& f, std::string& out);
void write_json(const Money& m, std::string& out);
void write_json(const Opp& o, std::string& out);
void write_json(const ProjectInfo& p, std::string& out);
void write_json(const Line& l, std::string& out);
void write_json(const Gathered& g, std::string& out);
void write_json(const Briefing& b, std::string& out);
// `null` for none.
void write_json(const std::optional<Briefing>& b, std::string& out);

// The `data` text of a stored briefing: compact, keys sorted at every depth, holding aiError,
// bring, bringByAi, completed, gathered and summary and none of the column fields.
std::string briefing_data_text(const Briefing& b);

// Reads a stored `data` text strictly: a repeated known key, a value of the wrong type at any
// depth (null outside the optional fields, an integer with a fraction or exponent or out of range,
// a negative fact number or source), a positional array longer than its record and text after
// the value all fail. Unknown keys are skipped with their values. The message names the fault.
Result<Briefing> briefing_data_read(std::string_view text);

// The briefing of a row whose columns are "id, company_id, meeting_at, meeting_title, data,
// provider, created_at". A `data` text that does not read gives empty content, silently; the six
// column fields are then taken from the row. A column of the wrong type fails with the column's
// error.
Result<Briefing> briefing_from_row(const Stmt& row);

// --- text operations ---

// White space runs (Unicode) become one blank, the ends are trimmed; past `n` characters the text
// is cut there, loses its trailing blank and ends in "…".
std::string text_shorten(std::string_view text, size_t n);
// The briefing's own stage captions ("Proposta"); "Funil" for a text that is not a stage key.
std::string_view briefing_stage_label(std::string_view stage);
// "Reunião", "E-mail"…; "Contato" for an unknown kind.
std::string_view interaction_kind_label(std::string_view kind);
// "Proposta nº 0012", "Contrato nº 0003", "Recibo nº 0001".
std::string doc_display_name(std::string_view kind, int64_t number);
// "março de 2025" from "2025-03"; a month that does not read is janeiro, above 12 dezembro.
std::string month_label(std::string_view month);
// "05/03/2025" from a text of at least ten characters starting AAAA-MM-DD; a shorter text as is.
std::string day_display(std::string_view date);
// The note without its front-matter block ("---" at the very start up to a line "---").
std::string_view front_matter_strip(std::string_view text);
// The lines of a note body without those that begin (after white space) with "#".
std::vector<std::string_view> note_plain_lines(std::string_view body);
// The total of a document's stored `items` text, read leniently: `qty` a number or 1, `value` a
// number or 0, each line rounded half away from zero and saturated; 0 for a text that is not an
// array.
int64_t doc_items_total(std::string_view items);
// A fact with `at` cut to ten characters and number 0.
Fact fact_new(std::string kind, std::string_view at, std::string label, std::string text, std::string source,
              std::string link);
// The client's name for a file name: lower case, Portuguese accents folded, every other
// character a separator, runs of separators one "-", at most 60 characters; "cliente" when empty.
std::string client_slug(std::string_view client);

// --- gathering ---

// The dossier of `company_id` on `today`: "data inválida" for a day without the AAAA-MM-DD shape
// (before any read), "cliente não encontrado no CRM" for an unknown company, the database's text
// for a failed statement. Reads at most one file: the company's linked note inside `notes` (none
// skips it); a refused path or an unreadable note is no failure. Writes nothing.
Result<Gathered> dossier_gather(sqlite3* conn, const std::optional<std::filesystem::path>& notes, int64_t company_id,
                                std::string_view today);

// The gathering's statements in the order it runs them, each binding the company id as ?1.
std::span<const std::string_view> dossier_statements();

// --- the store ---

// Inserts the briefing (scope from its dossier, the meeting title trimmed), then prunes the
// company to its ten highest ids; answers the new row's id. Two statements, no transaction: a
// failed prune is the answer while the new row stays.
Result<int64_t> briefing_store(sqlite3* conn, const Briefing& b);

// The company's newest stored briefing, or none.
Result<std::optional<Briefing>> briefing_load_latest(sqlite3* conn, int64_t company_id);

// --- writing ---
// Pure functions: no database, file or network.

// The facts a briefing may show the AI and cite: the first of the dossier's list.
inline constexpr size_t prompt_facts = 40;

// The tokens a sentence and a fact are compared by. Words: pieces of the lower-cased, accent-folded
// text between characters that are neither letters nor digits, of at least five characters, not
// only ASCII digits and not a stop word. Numbers: runs of digits, ",", "." and "/" without those
// marks at the ends, of at least three characters ("2.000,00", "2025", "20/10"); a DD/MM/AAAA also
// gives its DD/MM; "parcela 2" gives "parcela#2".
struct Tokens {
  std::set<std::string> words;
  std::set<std::string> numbers;
};
Tokens text_tokens(std::string_view text);

// The day's count on the proleptic Gregorian calendar, for differences of two days; a part that is
// missing or not a number counts as 1970, month 1 or day 1.
int64_t day_number(std::string_view date);

// The lines written by the fixed rules: at most three each.
struct RuleLines {
  std::vector<Line> summary;
  std::vector<Line> bring;
};
// Summary: late money, closed work, the last conversation. Bring: settle the late payment, ask
// about the newest proposal or negotiation, the meeting's agenda. Sources ascend.
RuleLines briefing_rules(const Gathered& g, std::string_view meeting_title, std::string_view today);

// The two chat messages (a JSON array of {role, content}, the system message first) that ask the
// AI for a JSON answer citing the first 40 facts.
Json briefing_prompt(const Gathered& g, const std::optional<std::string>& meeting_at, std::string_view meeting_title,
                     std::string_view requester);

// The AI's lines: at most three each, the summary never empty.
struct AiAnswer {
  std::vector<Line> summary;
  std::vector<Line> bring;
};

// One element of the answer's `resumo` or `levar`: its text without the citation groups, ending
// in ".", citing only facts of `facts` that share a token with it (or, citing none, the facts that
// match it best), and naming no number outside the cited facts and `allowed_numbers`. None when
// the element gives no line.
std::optional<Line> briefing_line_read(const Json& element, std::span<const Fact> facts,
                                       const std::set<std::string>& allowed_numbers);

// Reads the JSON object between the answer's first "{" and last "}"; none when there is none, it
// does not read, or no summary line holds up. `facts` are the facts shown to the AI; the allowed
// texts (the meeting's day as DD/MM/AAAA or empty, the meeting title, today as DD/MM/AAAA) may
// lend their numbers to any sentence.
std::optional<AiAnswer> briefing_answer_read(std::string_view answer, std::span<const Fact> facts,
                                             std::string_view meeting_day, std::string_view meeting_title,
                                             std::string_view today_day);

// The AI summary topped up to three lines with rule lines that cite a fact no line cites yet.
struct CompletedSummary {
  std::vector<Line> summary;
  bool completed = false;  // a rule line was added
};
CompletedSummary summary_complete(std::vector<Line> ai, const std::vector<Line>& rules);

// --- commands ---

// A meeting of the week: an open opportunity with a follow-up.
struct MeetingItem {
  int64_t opportunity_id = 0;
  int64_t company_id = 0;
  std::string client;
  std::string at;                       // follow_up_at as stored
  std::string title;                    // the follow-up text, else the opportunity's title
  std::optional<std::string> built_at;  // created_at of the company's newest briefing
};
struct MeetingList {
  std::vector<MeetingItem> rows;
};
void write_json(const MeetingList& l, std::string& out);

// The query of briefing_meetings: ?1 scope, ?2 and ?3 the first and last day.
extern const std::string_view briefing_meetings_select;

// `briefing_meetings`: the scope's open opportunities whose follow-up day lies from `from` to
// `to`, by follow-up, then id. "período inválido" when a day lacks the AAAA-MM-DD shape; the scope
// is not checked and `from` after `to` lists nothing.
Result<MeetingList> briefing_meetings_body(AppDb& db, const std::string& scope, const std::string& from,
                                           const std::string& to);
// `briefing_gather`: dossier_gather with the connected notes folder, or none when it cannot be read.
Result<Gathered> briefing_gather_body(AppDb& db, int64_t company, const std::string& today);
// `briefing_latest`: the newest stored briefing, null without one.
Result<std::optional<Briefing>> briefing_latest_body(AppDb& db, int64_t company);
// `briefing_note`: saves `markdown` byte for byte as a new note briefings/<slug>-<today>.md (then
// -2, -3… while the name is taken; nothing is ever overwritten) and answers that path. In order:
// "data inválida", the notes-folder failure, "a pasta do Conhecimento não foi encontrada",
// "briefing grande demais" (over 200,000 bytes), then the system's text. Audit "briefing.note"
// {path} after the file is written.
Result<std::string> briefing_note_body(AppDb& db, const std::string& client, const std::string& markdown,
                                       const std::string& today);
// `briefing_build`: gathers the dossier, writes it by the rules and, with `use_ai` and at least
// one fact, by the AI (an external one only with `consent`), stores it and answers the stored
// briefing. The lock is held to gather and read the AI settings, then again to store, audit
// "briefing.build" {company, facts, provider} and reload; never during the AI call. Failures of the
// AI go to `aiError` and leave the rule lines. "briefing não foi salvo" when the reload is not the
// new row.
Result<Briefing> briefing_build_body(AppDb& db, int64_t company, const std::optional<std::string>& meeting_at,
                                     const std::string& meeting_title, const std::string& today, bool consent,
                                     bool use_ai);
// `briefing_after`: records what was agreed as a `reuniao` interaction of the company (the text
// trimmed and cut to 4,000 characters) and answers its id. In order: "escreva o que ficou
// combinado", "data inválida", then the interaction's own checks. Audit "briefing.after" {company}.
Result<int64_t> briefing_after_body(AppDb& db, int64_t company, const std::optional<int64_t>& opportunity,
                                    const std::string& text, const std::string& day);
