// The store of runs and recommendations: saving a run with its recommendations' project and
// scope, and reading runs back.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "business/bots/bots.h"
#include "business/bots/internal.h"
#include "common/json.h"
#include "common/sql.h"
#include "common/text.h"

using bots_detail::array_json;
using bots_detail::rows_walk;

namespace {

// U8_PREV and U8_NEXT hand back a negative code point for ill-formed UTF-8. It counts as no letter
// here, so a broken byte next to a word acts as a word boundary. The number categories are tested
// apart because decimal digits lack the Alphabetic property.
bool alphanumeric(UChar32 c) {
  if (c < 0) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t kind = u_charType(c);
  return kind == U_DECIMAL_DIGIT_NUMBER || kind == U_LETTER_NUMBER || kind == U_OTHER_NUMBER;
}

struct Org {
  std::string scope;  // "org:" + id
  std::string name;   // trimmed, lower-cased
};

// The scope a recommendation's text cites: the first organisation found (longest names first),
// else "personal" for the word "pessoal", else none.
std::optional<std::string> scope_cited(const RecDraft& d, const std::vector<Org>& orgs) {
  // The fields are joined with blanks so that the last word of one and the first of the next
  // cannot merge into a false match. The inference field is not searched. Organisation names went
  // through the same lower_full, so both sides compare in one form.
  const std::string haystack = lower_full(d.title + " " + d.why + " " + d.fact);
  for (const auto& o : orgs)
    if (text_has_word(haystack, o.name)) return o.scope;
  if (text_has_word(haystack, "pessoal")) return std::string("personal");
  return std::nullopt;
}

}  // namespace

// --- records ---

void rec_json(const BotRec& r, std::string& out) {
  out += "{\"id\":";
  number_json(out, r.id);
  out += ",\"botId\":";
  number_json(out, r.bot_id);
  out += ",\"botName\":";
  text_json(out, r.bot_name);
  out += ",\"runId\":";
  number_json(out, r.run_id);
  out += ",\"title\":";
  text_json(out, r.title);
  out += ",\"why\":";
  text_json(out, r.why);
  out += ",\"fact\":";
  text_json(out, r.fact);
  out += ",\"inference\":";
  text_json(out, r.inference);
  out += ",\"priority\":";
  number_json(out, r.priority);
  out += ",\"projectId\":";
  value_json(out, r.project_id);
  out += ",\"status\":";
  text_json(out, r.status);
  out += ",\"taskId\":";
  value_json(out, r.task_id);
  out += ",\"createdAt\":";
  text_json(out, r.created_at);
  out += ",\"scope\":";
  value_json(out, r.scope);
  out += ",\"rating\":";
  number_json(out, r.rating);
  out += '}';
}

void run_json(const BotRun& r, std::string& out) {
  out += "{\"id\":";
  number_json(out, r.id);
  out += ",\"botId\":";
  number_json(out, r.bot_id);
  out += ",\"botName\":";
  text_json(out, r.bot_name);
  out += ",\"kind\":";
  text_json(out, r.kind);
  out += ",\"question\":";
  text_json(out, r.question);
  out += ",\"answer\":";
  text_json(out, r.answer);
  out += ",\"provider\":";
  text_json(out, r.provider);
  out += ",\"model\":";
  text_json(out, r.model);
  out += ",\"reads\":";
  array_json(r.reads, out, [](const std::string& t, std::string& o) { text_json(o, t); });
  out += ",\"createdAt\":";
  text_json(out, r.created_at);
  out += ",\"recs\":";
  array_json(r.recs, out, rec_json);
  out += '}';
}

void write_json(const BotRun& r, std::string& out) { run_json(r, out); }
void write_json(const RecList& l, std::string& out) {
  // The reserve is a capacity estimate per row, not a limit: a longer row merely makes the string
  // grow.
  out.reserve(out.size() + l.rows.size() * 400);
  array_json(l.rows, out, rec_json);
}
void write_json(const RunList& l, std::string& out) {
  out.reserve(out.size() + l.rows.size() * 1200);
  array_json(l.rows, out, run_json);
}

// --- whole words ---

bool text_has_word(std::string_view text, std::string_view word) {
  // An organisation name of blanks becomes empty after the trimming in bot_run_save; refusing it
  // here keeps it from matching every text.
  if (word.empty()) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  // Example: "ana" in "banana ana" is first found at byte 1, where the "b" before it makes it part
  // of a longer word. The search resumes at byte 4 and finds byte 7, where the blank before and
  // the end of the text after give true.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) {
    const auto start = static_cast<int32_t>(at);
    const auto end = static_cast<int32_t>(at + word.size());
    if (start > 0) {
      int32_t i = start;
      UChar32 c;
      U8_PREV(p, 0, i, c);
      if (alphanumeric(c)) continue;
    }
    if (end < len) {
      int32_t i = end;
      UChar32 c;
      U8_NEXT(p, i, len, c);
      if (alphanumeric(c)) continue;
    }
    return true;
  }
  return false;
}

// --- saving a run ---

Result<int64_t> bot_run_save(sqlite3* conn, const Bot& bot, std::string_view kind, std::string_view question,
                             std::string_view answer, std::string_view provider, std::string_view model,
                             const std::vector<std::string>& reads, const std::vector<RecDraft>& recs) {
  // The whole save runs inside one callback: an error returned below, even for the last
  // recommendation, becomes the result of the entire save.
  return sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
    std::string reads_text;
    array_json(reads, reads_text, [](const std::string& t, std::string& o) { text_json(o, t); });
    Stmt run(conn,
             "INSERT INTO bot_runs (bot_id, kind, question, answer, provider, model, reads) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    TRY(run.bind(1, bot.id)
            .bind(2, kind)
            .bind(3, question)
            .bind(4, answer)
            .bind(5, provider)
            .bind(6, model)
            .bind(7, reads_text)
            .run());
    // Read at once, because the inserts into bot_recs below move SQLite's last row id on this
    // connection.
    const int64_t run_id = sqlite3_last_insert_rowid(conn);
    if (recs.empty()) return run_id;

    // Inside the savepoint nothing else writes, so one read of the organisations serves every
    // recommendation of the run.
    Stmt org_list(conn, "SELECT id, name FROM organizations WHERE archived_at IS NULL ORDER BY length(name) DESC");
    if (!org_list.ok()) return fail(org_list.error());
    std::vector<Org> orgs;
    while (org_list.step())
      orgs.push_back({"org:" + org_list.text(0), lower_full(trim_unicode_space(org_list.text(1)))});
    if (org_list.failed()) return fail(org_list.error());

    Stmt match(conn, "SELECT id FROM projects WHERE archived_at IS NULL AND lower(name) = lower(?1) LIMIT 1");
    Stmt project_scope(conn, "SELECT scope FROM projects WHERE id = ?1");
    Stmt rec(conn,
             "INSERT INTO bot_recs (bot_id, run_id, title, why, fact, inference, priority, project_id, scope) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // The three statements are prepared once and rebound for each recommendation, so their
    // preparation is checked here, before the loop writes its first row.
    for (const Stmt* s : {&match, &project_scope, &rec})
      if (!s->ok()) return fail(s->error());
    for (const auto& d : recs) {
      // A plain id and flag rather than an optional: GCC's flow check misreads the optional here.
      int64_t project = 0;
      bool matched = false;
      if (!d.project.empty()) {
        match.reset().bind(1, d.project);
        if (match.step()) {
          project = match.int64(0);
          matched = true;
        }
        if (match.failed()) return fail(match.error());
      }
      std::optional<std::string> scope = scope_cited(d, orgs);
      // The scope cited in the text wins over the named project. With no citation the
      // recommendation takes the project's own scope; with one that differs, or a project without
      // scope, the link is dropped. Example: project 7 in "org:3" and a text citing "org:5" store
      // a null project_id and scope "org:5".
      if (matched) {
        project_scope.reset().bind(1, project);
        std::optional<std::string> own;
        if (project_scope.step()) own = project_scope.opt_text(0);
        if (project_scope.failed()) return fail(project_scope.error());
        if (!scope)
          scope = own;
        else if (!own || *own != *scope)
          matched = false;
      }
      rec.reset();
      // Slot 8 is bound on both branches because SQLite bindings outlast a reset; without the
      // null, the project of the previous recommendation could stay in this row.
      if (matched)
        rec.bind(8, project);
      else
        rec.bind(8, nullptr);
      TRY(rec.bind(1, bot.id)
              .bind(2, run_id)
              .bind(3, d.title)
              .bind(4, d.why)
              .bind(5, d.fact)
              .bind(6, d.inference)
              .bind(7, d.priority)
              .bind(9, scope)
              .run());
    }
    return run_id;
  });
}

// --- reading runs ---

Result<std::vector<BotRun>> runs_load(sqlite3* conn, std::optional<int64_t> bot_id, int64_t limit) {
  // A null bot_id makes the first half of the WHERE true, so runs of every bot come back; the
  // inner join leaves out runs whose bot row is gone. Runs with the same created_at are ordered by
  // id, which keeps the LIMIT cut stable.
  Stmt s(conn,
         "SELECT r.id, r.bot_id, b.name, r.kind, r.question, r.answer, r.provider, r.model, r.reads, r.created_at\n"
         "       FROM bot_runs r JOIN bots b ON b.id = r.bot_id WHERE (?1 IS NULL OR r.bot_id = ?1) "
         "ORDER BY r.created_at DESC, r.id DESC LIMIT ?2");
  s.bind(1, bot_id).bind(2, limit);
  auto runs = rows_walk<BotRun>(s, [](RowReader& r) {
    BotRun run{};
    run.id = r.integer(0);
    run.bot_id = r.integer(1);
    run.bot_name = r.text(2);
    run.kind = r.text(3);
    run.question = r.text(4);
    run.answer = r.text(5);
    run.provider = r.text(6);
    run.model = r.text(7);
    const std::string reads = r.text(8);
    // The list is parsed only while the row has read without a fault, since the text of a failed
    // column cannot be relied on.
    if (r.ok()) bots_detail::texts_parse(reads, run.reads);
    run.created_at = r.text(9);
    return run;
  });
  if (!runs) return runs;
  Stmt recs(conn, "SELECT " + std::string(REC_COLUMNS) +
                      " FROM bot_recs x JOIN bots b ON b.id = x.bot_id WHERE x.run_id = ?1 ORDER BY x.id");
  if (!recs.ok()) return fail(recs.error());
  // One prepared query serves all the runs: it is reset and bound to the next run id, and returns
  // that run's recommendations in id order.
  for (auto& run : *runs) {
    recs.reset().bind(1, run.id);
    auto rows = rows_walk<BotRec>(recs, rec_row_read);
    if (rows) run.recs = std::move(*rows);
  }
  return runs;
}
