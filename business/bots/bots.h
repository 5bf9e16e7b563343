#pragma once
// Bots: the catalogue of bots (six built in, the user's own beside them), the store of their runs
// and recommendations, and the commands that manage both.
//
// Operations that take a `sqlite3*` run on the connection they are handed while the caller holds
// db_lock for the whole call; none takes it and none writes an audit entry. They answer one
// Portuguese message or the database's own error text. Listings leave out a row whose columns
// cannot be read and go on; an error while stepping ends the list with the rows read so far.
//
// Other subsystems take their bot from bots_load by key: prospecting's outreach the sales bot
// `ven`, social media's captions the marketing bot `mkt`. Built-in bots are inserted again when
// missing and can never be archived, so both lookups always find their bot.
//
// Command bodies (the functions that take `AppDb&`) hold db_lock for their whole work and write
// their "bot." audit entry after the change; a failed audit write is the answer while the change
// stays.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "common/rows.h"
#include "db.h"
#include "lib/ai_settings.h"
#include "semantic.h"

// --- records ---

// What a bot may read and do.
struct BotPerms {
  bool finance;
  bool tasks;
  bool brain;
  bool app;
  bool crm;
  bool prospect;
  bool mkt;
  bool docs;
  bool suggest;
  bool external;
  bool routine;
};

// As an argument: an object whose missing keys read false and whose unknown keys are skipped, a
// value that is not a boolean refused; or an array of at most eleven booleans in field order.
template <>
struct decode::Record<BotPerms> {
  static constexpr std::string_view name = "BotPerms";
  static constexpr auto fields = std::make_tuple(
      field("finance", &BotPerms::finance, Rule::defaulted), field("tasks", &BotPerms::tasks, Rule::defaulted),
      field("brain", &BotPerms::brain, Rule::defaulted), field("app", &BotPerms::app, Rule::defaulted),
      field("crm", &BotPerms::crm, Rule::defaulted), field("prospect", &BotPerms::prospect, Rule::defaulted),
      field("mkt", &BotPerms::mkt, Rule::defaulted), field("docs", &BotPerms::docs, Rule::defaulted),
      field("suggest", &BotPerms::suggest, Rule::defaulted), field("external", &BotPerms::external, Rule::defaulted),
      field("routine", &BotPerms::routine, Rule::defaulted));
};

// The eleven keys in field order with true or false and no white space, as stored.
std::string perms_text(const BotPerms& p);

// A stored `perms` text read by the argument's rules, except that a key given twice is refused
// too; none when it cannot be read that way.
std::optional<BotPerms> perms_parse(std::string_view text);

struct Bot {
  int64_t id;
  std::string key;
  std::string name;
  std::string role;
  std::string instructions;
  BotPerms perms;
  bool builtin;
  std::optional<std::string> last_run;  // the latest run's created_at
  int64_t new_recs;                     // recommendations still 'new'
  std::vector<std::string> examples;
};

// One stored recommendation; its fields are the columns of REC_COLUMNS in order.
struct BotRec {
  int64_t id;
  int64_t bot_id;
  std::string bot_name;  // the bot's current name
  int64_t run_id;
  std::string title;
  std::string why;
  std::string fact;
  std::string inference;
  int64_t priority;  // 0 none .. 4 urgent
  std::optional<int64_t> project_id;
  std::string status;  // new, later, task or dismissed
  std::optional<int64_t> task_id;
  std::string created_at;
  std::optional<std::string> scope;  // personal or org:<id>
  int64_t rating;                    // 1 good, -1 bad, 0 none
};

template <>
struct decode::Record<BotRec> {
  static constexpr std::string_view name = "BotRec";
  static constexpr auto fields = std::make_tuple(
      field("id", &BotRec::id), field("botId", &BotRec::bot_id), field("botName", &BotRec::bot_name),
      field("runId", &BotRec::run_id), field("title", &BotRec::title), field("why", &BotRec::why),
      field("fact", &BotRec::fact), field("inference", &BotRec::inference), field("priority", &BotRec::priority),
      field("projectId", &BotRec::project_id, Rule::optional), field("status", &BotRec::status),
      field("taskId", &BotRec::task_id, Rule::optional), field("createdAt", &BotRec::created_at),
      field("scope", &BotRec::scope, Rule::optional), field("rating", &BotRec::rating));
};

// One stored run with every recommendation of it, whatever its status, by ascending id.
struct BotRun {
  int64_t id;
  int64_t bot_id;
  std::string bot_name;
  std::string kind;  // routine or question
  std::string question;
  std::string answer;
  std::string provider;
  std::string model;
  std::vector<std::string> reads;  // labels of what was read
  std::string created_at;
  std::vector<BotRec> recs;
};

// A recommendation as read from the AI's answer, before it is stored.
struct RecDraft {
  std::string title;
  std::string why;
  std::string fact;
  std::string inference;
  std::string project;  // the project name the AI wrote; may be empty
  int64_t priority;
};

// Each record appended to `out` as compact JSON, keys in field order (none as null).
void perms_json(const BotPerms& p, std::string& out);
void bot_json(const Bot& b, std::string& out);
void rec_json(const BotRec& r, std::string& out);
void run_json(const BotRun& r, std::string& out);
void write_json(const BotRun& r, std::string& out);

// List answers, written as JSON arrays without building a tree first.
struct BotList {
  std::vector<Bot> rows;
};
struct RecList {
  std::vector<BotRec> rows;
};
struct RunList {
  std::vector<BotRun> rows;
};
void write_json(const BotList& l, std::string& out);
void write_json(const RecList& l, std::string& out);
void write_json(const RunList& l, std::string& out);

// --- the catalogue ---

struct BuiltinBot {
  std::string_view key;
  std::string_view name;
  std::string_view role;
  std::string_view instructions;
  BotPerms perms;
};

// The six built-in bots in list order (the index is the `ord` each gets); also the factory state
// bot_reset restores.
extern const std::array<BuiltinBot, 6> builtin_bots;

// Inserts every built-in bot whose key is missing (each its own statement, no audit entry), then
// answers the active bots by `ord`, then id. A `perms` or `examples` text that cannot be read
// gives all false or no examples. A failing insert or a list that cannot be prepared fails.
Result<std::vector<Bot>> bots_load(sqlite3* conn);

// The active bot with that id, from bots_load; "bot não encontrado" for an archived one or none.
Result<Bot> bot_get(sqlite3* conn, int64_t id);

// Creates (no id: key "custom-" + row count + 1, `ord` one past the largest) or changes one active
// bot; answers its id. Checked in order before any write: the trimmed name 1..40 characters ("dê
// um nome ao bot (até 40 letras)"), the trimmed instructions not empty ("escreva as instruções do
// bot") and at most 4000 characters ("instruções longas demais (até 4000 caracteres)"). The role
// is trimmed too. A change of an archived or missing bot fails with "bot não encontrado".
Result<int64_t> bot_upsert(sqlite3* conn, std::optional<int64_t> id, std::string_view name, std::string_view role,
                           std::string_view instructions, const BotPerms& perms);

// --- runs and recommendations ---

// The select list of one recommendation row over bot_recs x joined to bots b.
inline constexpr std::string_view REC_COLUMNS =
    "x.id, x.bot_id, b.name, x.run_id, x.title, x.why, x.fact, x.inference, x.priority, x.project_id, x.status, "
    "x.task_id, x.created_at, x.scope, x.rating";

// The current row, selected by REC_COLUMNS, as a BotRec; a column of another kind makes `r` not
// ok().
inline BotRec rec_row_read(RowReader& r) { return row_read<BotRec>(r); }

// True when `word` occurs in `text` with no letter (Alphabetic) or number (Nd, Nl, No) right
// before or after it; occurrences are looked at left to right without overlapping, byte for
// byte. An empty word is never found.
bool text_has_word(std::string_view text, std::string_view word);

// Stores one finished run and its recommendations, all or nothing (a savepoint, nested in the
// caller's transaction when one is open); answers the run's id. Each recommendation gets the open
// project whose name equals its `project` under ASCII case folding, and the scope its title, why
// and fact cite (an active organisation's name, longest first, else the word "pessoal"); a project
// whose scope contradicts the cited one is dropped, and with no scope cited the project's is taken.
Result<int64_t> bot_run_save(sqlite3* conn, const Bot& bot, std::string_view kind, std::string_view question,
                             std::string_view answer, std::string_view provider, std::string_view model,
                             const std::vector<std::string>& reads, const std::vector<RecDraft>& recs);

// At most `limit` runs, of one bot or of all (archived bots' included), newest first (then by
// descending id), each with its recommendations. Fails only when a statement cannot be prepared.
Result<std::vector<BotRun>> runs_load(sqlite3* conn, std::optional<int64_t> bot_id, int64_t limit);

// At most `limit` recommendations with one of `statuses` (every status when empty), of one bot or
// of all, highest priority first, then newest first.
Result<std::vector<BotRec>> recs_load(sqlite3* conn, const std::vector<std::string>& statuses,
                                      std::optional<int64_t> bot_id, int64_t limit);

// Moves a recommendation that is not a task to new (clearing decided_at), later or dismissed
// (stamping it): "estado inválido" for any other text, "recomendação não encontrada ou já virou
// tarefa" when no such row changed.
Result<void> rec_status_set(sqlite3* conn, int64_t id, std::string_view status);

// Sets the verdict (-1, 0 or 1, else "nota inválida") in any status; "recomendação não encontrada".
Result<void> rec_rating_set(sqlite3* conn, int64_t id, int64_t rating);

// Turns a recommendation that is not yet a task into a task of an open project (in its first
// column, label "bot", notes from why, fact and inference and the bot's name) and marks it; answers
// the task's id. Refuses in order: a due day not AAAA-MM-DD by shape ("prazo no formato
// AAAA-MM-DD"), "recomendação não encontrada", "essa recomendação já virou tarefa", "escolha um
// projeto aberto", then task_upsert's own messages. When the marking fails the task is removed.
Result<int64_t> rec_task_create(sqlite3* conn, int64_t id, int64_t project_id, const std::optional<std::string>& due);

// --- the routine digest ---

// The application's own state as the run gathers it; only the Segurança section reads it.
struct AppStateFacts {
  std::optional<uint64_t> backup_age_days;  // none: no backup at all
  bool backup_auto;
  bool vault_connected;
  bool vault_sensitive;
  std::string ai_mode;  // may be empty
  uint64_t provider_keys;
};

// What a bot reads before it answers.
struct BotDigest {
  std::string data;                        // the DATA text, every line ending with "\n"
  std::vector<std::string> reads;          // one label per section that ran
  std::vector<std::string> names;          // what a recommendation may cite, duplicates kept
  std::optional<std::string> brain_query;  // with `brain`: name and role
};

// Condenses every area the bot may read into its DATA text, each section with its attention
// points first, and the labels and names that travel with it. Reads only. `today` must be
// AAAA-MM-DD with a month 01 to 12, else "data no formato AAAA-MM-DD" before any query. A
// statement that does not prepare and a single-row count that fails fail the whole digest;
// unreadable list rows are left out and a stepping error ends that list.
Result<BotDigest> bot_digest(sqlite3* conn, const Bot& bot, std::string_view today, const AppStateFacts& facts);

// "[title] PONTOS DE ATENÇÃO: nada urgente.\n" without points, else the block header "(comece
// por aqui):" and one "- " line per point.
std::string digest_section_write(std::string_view title, const std::vector<std::string>& points);
// Calendar days added to an AAAA-MM-DD text whose month is 01 to 12; a day past its month's end
// is carried into the next month.
std::string date_add_days(std::string_view date, int64_t days);
// The day `days` before, as the database counts it; "data no formato AAAA-MM-DD" for a text the
// database cannot read as a date.
Result<std::string> date_minus_days(sqlite3* conn, std::string_view date, int64_t days);
// The first ten characters (all of a shorter text); none gives "".
std::string date_part(const std::optional<std::string>& text);
// "Pessoal", an organisation's name, or the scope text itself when no name is found. Never fails.
std::string scope_label(sqlite3* conn, std::string_view scope);
std::string digest_stage_label(std::string_view stage);
std::string stage_next_step(std::string_view stage);
// "label count (sum)" of the stage's entry among (stage, count, sum) entries; none without one.
struct FunnelEntry {
  std::string stage;
  int64_t count;
  int64_t sum;
};
std::optional<std::string> funnel_piece(std::string_view stage, const std::vector<FunnelEntry>& entries);
// "key value" for each of alcance, curtidas, comentarios, salvos, cliques holding a JSON integer
// within signed 64 bits.
std::vector<std::string> post_metric_pieces(const Json& metrics);
// " · mexida em " and the date part of a last-change stamp.
std::string task_moved_text(std::string_view updated_at);
extern const std::array<std::string_view, 9> security_terms;
extern const std::array<std::string_view, 5> task_priority_labels;

// --- the run context and the AI ---

// The application's state, the digest and, for a bot that reads the knowledge base, the note
// passages of the question (or of the bot's theme). Lists the backups and asks the vault before it
// takes db_lock for the settings and the digest, embeds the search text without the lock, and takes
// the lock again only for each database step: the caller must not hold it. Fails with the first
// failing step's text; the boolean settings, the vault and the embedding fall back silently.
Result<BotDigest> bot_context_gather(AppDb& db, const Bot& bot, const std::optional<std::string>& question,
                                     std::string_view today);

// Appends each passage to `data` ("[Nota n] title (path)" and the text between <<< and >>>) and
// its title and "Nota n" to `names`, then the knowledge line to `reads`.
void knowledge_block_add(BotDigest& digest, const std::vector<ChunkHit>& hits);

// ai_pick, refused for a bot without `external` when the choice is external. Blocking (the local
// server, the vault): no db_lock held.
Result<AiChoice> bot_ai_route(const AiSettings& settings, const Bot& bot);

// The bot's recommendations rated good and bad, at most five each, newest first, each its title or
// "title (fato citado: fact)".
struct RatedRecs {
  std::vector<std::string> approved;
  std::vector<std::string> refused;
};
Result<RatedRecs> rated_recs_load(sqlite3* conn, int64_t bot_id);

// --- the prompt ---

using TextPair = std::pair<std::string, std::string>;

// The system message (rules, the bot's instructions, examples and verdicts), the last three
// history pairs and the user message with the DATA and the question or the routine request; a
// JSON array of {content, role}.
Json bot_messages_build(const Bot& bot, std::string_view profile_name, std::string_view data,
                        const std::optional<std::string>& question, const std::vector<TextPair>& history,
                        const std::vector<std::string>& approved, const std::vector<std::string>& refused);

// The user's examples as one block for a prompt, numbered from 1; empty without examples.
std::string prompt_examples_block(const std::vector<std::string>& examples);

// --- the answer ---

// The processed answer: at most five recommendations, and how many were dropped for naming no item
// of the data and not redone.
struct BotAnswer {
  std::string summary;
  std::vector<RecDraft> recs;
  uint64_t missing = 0;
};

// The summary and (when allowed) at most five recommendations of the JSON object between the
// first "{" and the last "}"; any other reply is its own trimmed summary.
struct ParsedAnswer {
  std::string summary;
  std::vector<RecDraft> recs;
};
ParsedAnswer bot_answer_parse(std::string_view reply, bool recs_allowed);

// The member's text trimmed, em dashes as commas, and empty for one of the format's placeholders
// or a member that is not a text.
std::string answer_field_text(const Json& object, std::string_view key);

// True when a name of three or more characters occurs in title, why or fact (any case), or when
// there are no names at all.
bool rec_is_grounded(const RecDraft& rec, const std::vector<std::string>& names);

// The corrective user message that lists the dropped recommendations.
std::string rec_retry_prompt(const std::vector<RecDraft>& dropped);

// The kept list, then the redone ones whose title (any case) is new, up to five in all.
std::vector<RecDraft> recs_merge(std::vector<RecDraft> kept, const std::vector<RecDraft>& redone);

// Parses the reply, drops the recommendations that name no item and asks the same AI once to redo
// them (JSON mode); a failed corrective exchange leaves them out. Never fails. Blocking: no
// db_lock held.
BotAnswer bot_answer_process(std::string_view reply, const Json& messages, const std::vector<std::string>& names,
                             bool suggest, const AiChoice& choice, const AiSettings& settings);

// --- the review against the DATA ---

// The item lines of the DATA outside the attention blocks (without "- "), lower-cased too, and the
// item names of three or more characters, trimmed and lower-cased.
struct DataIndex {
  std::vector<std::string> item_lines;
  std::vector<std::string> item_lines_lower;
  std::vector<std::string> names_lower;
};
DataIndex data_index_build(std::string_view data, const std::vector<std::string>& names);

// The positions of the item lines that share a name with `text_lower`, ascending.
std::vector<size_t> lines_citing(const DataIndex& index, std::string_view text_lower);

// A claim the AI makes of line `at` that belongs to another line: claim phrases, looked for in the
// AI's lower-cased text, and the marker the line would hold.
struct ClaimCheck {
  std::vector<std::string_view> phrases;
  std::string_view marker;
};
extern const std::array<ClaimCheck, 7> CLAIM_CHECKS;

bool rec_contradicts_line(const DataIndex& index, std::string_view text_lower, size_t at);

// The pieces of `text` (cut at Unicode White_Space and at · ( ) [ ] : ; " ' ! ? /, stripped of
// % , . x at both ends) that hold at least two ASCII digits, in order.
std::vector<std::string> number_tokens(std::string_view text);

// Drops the recommendations that cite one item line and contradict it, and gives a fact that
// carries another line's number the cited line instead.
struct MixedReview {
  std::vector<RecDraft> recs;
  uint64_t mixed = 0;
};
MixedReview recs_review_mixed(std::vector<RecDraft> recs, std::string_view data, const std::vector<std::string>& names);

// The attention points of the DATA first: each joins the recommendation that names its item or
// becomes one of its own; at most five remain.
std::vector<RecDraft> recs_apply_attention(std::vector<RecDraft> recs, std::string_view data,
                                           const std::vector<std::string>& names);

// The sentences of the summary that the DATA bears out, a fixed text for an empty routine
// summary, and the notes in parentheses at the end.
std::string summary_review(std::string_view summary, const std::vector<RecDraft>& recs, std::string_view data,
                           const std::vector<std::string>& names, std::string_view today, bool routine);

// Ascending, in place.
void ids_sort(std::vector<uint64_t>& ids);

// --- the run commands ---

// What `bot_prepare` answers: exactly one of `provider` and `providerError` is set.
struct BotPrep {
  std::vector<std::string> reads;
  std::optional<AiChoice> provider;
  std::optional<std::string> providerError;
};
void to_json(OJson& j, const BotPrep& p);

// The run with that id among the latest 500 of every bot; "rodada não encontrada".
Result<BotRun> bot_run_find(sqlite3* conn, int64_t id);

// Which AI would answer the bot and what it would read. Never contacts an external provider.
Result<BotPrep> bot_prepare_body(AppDb& db, int64_t bot_id, const std::optional<std::string>& question,
                                 const std::string& today);
// One run: context, prompt, AI exchange, review, then the store, the audit entry "bot.run" and the
// read-back under one lock. An external AI only with `consent`, checked before any data is read.
Result<BotRun> bot_run_body(AppDb& db, int64_t bot_id, const std::optional<std::string>& question,
                            const std::string& today, const std::vector<TextPair>& history, bool consent);

// --- command bodies ---

Result<BotList> bots_list_body(AppDb& db);
// Audit "bot.create" or "bot.update" {id}.
Result<int64_t> bot_save_body(AppDb& db, const std::optional<int64_t>& id, const std::string& name,
                              const std::string& role, const std::string& instructions, const BotPerms& perms);
// Back to the factory name, role, instructions and permissions of a built-in key ("bot não
// encontrado", "só os bots padrão têm instruções de fábrica"); examples and `ord` stay. Audit
// "bot.reset" {id}.
Result<void> bot_reset_body(AppDb& db, int64_t id);
// Archives a user's bot ("bot não encontrado", "os bots padrão não saem da lista; desligue a
// rotina dele se não quiser usar"); its runs and recommendations stay. Audit "bot.archive" {id}.
Result<void> bot_archive_body(AppDb& db, int64_t id);
// Stores the trimmed, non-empty examples in order ("no máximo 10 modelos", then "cada modelo pode
// ter até 2.000 caracteres", then "bot não encontrado") and answers them. Audit "bot.examples"
// {count, id}.
Result<std::vector<std::string>> bot_examples_save_body(AppDb& db, int64_t id,
                                                        const std::vector<std::string>& examples);

// Limits: 100 when not given, else held to 1..500.
Result<RecList> bot_recs_body(AppDb& db, const std::vector<std::string>& status, const std::optional<int64_t>& bot_id,
                              const std::optional<int64_t>& limit);
// Limits: 30 when not given, else held to 1..200.
Result<RunList> bot_runs_body(AppDb& db, const std::optional<int64_t>& bot_id, const std::optional<int64_t>& limit);
// Audit "bot.rec.decide" {id, status}.
Result<void> rec_decide_body(AppDb& db, int64_t id, const std::string& status);
// Audit "bot.rec.rate" {id, rating}.
Result<void> rec_rate_body(AppDb& db, int64_t id, int64_t rating);
// Audit "bot.rec.task" {id, project, task}.
Result<int64_t> rec_to_task_body(AppDb& db, int64_t id, int64_t project_id, const std::optional<std::string>& due);
