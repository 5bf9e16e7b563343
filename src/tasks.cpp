/*
 * Keeps projects, their board columns and their tasks in SQLite and turns them into JSON. A call
 * enters through one of the command bodies at the end, which takes db_lock, hands the connection
 * to the operations above it and in some cases adds an audit record. Task rows come back by column
 * number: task_columns fixes the order, task_read relies on it, and the JSON then leaves either as
 * a tree (task_json) or straight as text (task_to_json), with the same members in the same order.
 * A task's done_at follows the done flag of its column, so whatever moves tasks or changes columns
 * has to bring it up to date.
 */
#include "tasks.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "common/sql.h"
#include "common/text.h"
#include "db.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// Tests the byte range directly, so the answer does not depend on the locale and a negative char
// is simply no digit.
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A due day is looser: ten bytes with "-" as the fifth and eighth, the others not examined.
bool due_shape(std::string_view s) { return s.size() == 10 && s[4] == '-' && s[7] == '-'; }

// AAAA-MM-DDTHH:MM with an hour 00..23 and a minute 00..59; month and day by form only.
bool slot_shape(std::string_view s) {
  // The length is tested first because the fixed positions read afterwards exist only in a text of
  // 16 bytes.
  if (s.size() != 16 || !date_ymd_check(s.substr(0, 10)) || s[10] != 'T' || s[13] != ':') return false;
  // All four time positions must be digits before the arithmetic below, which would otherwise turn
  // other bytes into odd or negative numbers.
  for (size_t i : {11, 12, 14, 15})
    if (!ascii_digit(s[i])) return false;
  int hour = (s[11] - '0') * 10 + (s[12] - '0');
  int minute = (s[14] - '0') * 10 + (s[15] - '0');
  return hour <= 23 && minute <= 59;
}

// The texts trimmed of Unicode white space, the empty ones left out, order and repeats kept.
std::vector<std::string> texts_trim_nonempty(const std::vector<std::string>& texts) {
  // Serves task_upsert for labels: {" a ", "  ", "a"} becomes {"a", "a"}.
  std::vector<std::string> out;
  for (const auto& t : texts) {
    std::string trimmed = trim_unicode_space(t);
    // Emptiness is judged after the trimming, so a text of white space alone is dropped as well.
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

// A savepoint: the outermost one begins an immediate transaction, one inside a caller's
// transaction nests in it. Rolled back and released when dropped without commit().
using Savepoint = SqlSavepoint;

// A prepared query whose rows are read by kind; records the first failure to prepare or bind.
class Query {
 public:
  // The length of the view goes to SQLite, so the text needs no terminating zero. A failure is
  // kept in error_ and not thrown; ready() reports it, and bind() and next() then do nothing.
  Query(sqlite3* conn, std::string_view sql) : conn_(conn) {
    if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK) {
      // The message is copied at once, because the next call on the connection may replace it.
      error_ = sql_error(conn);
      sqlite3_finalize(st_);
      st_ = nullptr;
    }
  }
  // Finalizing a null statement does nothing, so this also fits a query that failed to prepare.
  ~Query() { sqlite3_finalize(st_); }
  // The object owns its statement; a copy would finalize the same one twice.
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Places count from 1. After a first failure the later binds of a chain are skipped, so the
  // error that ready() reports is the one that started the trouble.
  Query& bind(int i, const SqlValue& v) {
    if (!st_ || !error_.empty()) return *this;
    // Picks the SQLite call by the kind held in the value; the last branch takes the text.
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be bound and die before the
    // first step.
    int rc = std::visit(
        [&](const auto& x) -> int {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            return sqlite3_bind_null(st_, i);
          else if constexpr (std::is_same_v<T, int64_t>)
            return sqlite3_bind_int64(st_, i, x);
          else if constexpr (std::is_same_v<T, double>)
            return sqlite3_bind_double(st_, i, x);
          else
            return sqlite3_bind_text(st_, i, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
        },
        v);
    if (rc != SQLITE_OK) error_ = sql_error(conn_);
    return *this;
  }
  // The statement ready to step, or the failure to prepare or bind it.
  Result<void> ready() const {
    // To be asked after the binds and before the first next(), which gives no row for a failed
    // query and does not say why.
    if (!error_.empty()) return fail(error_);
    return {};
  }
  // The highest parameter number in the statement, not the number of times parameters occur: a
  // text using ?1 twice and ?2 once gives 2. Zero when the statement was not prepared.
  int parameters() const { return st_ ? sqlite3_bind_parameter_count(st_) : 0; }
  // True with a row. A failure while stepping ends the rows like their end does; step_error()
  // tells the two apart.
  bool next() {
    // Call it until the first false and then stop: SQLite starts a finished statement again when
    // it is stepped once more.
    if (!st_ || !error_.empty()) return false;
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) step_error_ = sql_error(conn_);
    return false;
  }
  const std::string& step_error() const { return step_error_; }
  sqlite3_stmt* row() const { return st_; }

 private:
  sqlite3* conn_;
  sqlite3_stmt* st_ = nullptr;
  std::string error_;
  std::string step_error_;
};

// --- reading one column by kind; false when the stored value is of another kind ---

bool col_int(sqlite3_stmt* s, int c, int64_t& out) {
  // The stored type is asked first because SQLite would otherwise convert, reading a text "12" as
  // 12 and any other text as 0.
  if (sqlite3_column_type(s, c) != SQLITE_INTEGER) return false;
  out = sqlite3_column_int64(s, c);
  return true;
}
// The overload for columns that may be NULL: NULL empties `out` and counts as read, while a text
// or a real number is still refused.
bool col_int(sqlite3_stmt* s, int c, std::optional<int64_t>& out) {
  int type = sqlite3_column_type(s, c);
  // Resetting matters when the same record is read into again; the value of the previous row would
  // otherwise remain.
  if (type == SQLITE_NULL) {
    out.reset();
    return true;
  }
  if (type != SQLITE_INTEGER) return false;
  out = sqlite3_column_int64(s, c);
  return true;
}
std::string_view col_view(sqlite3_stmt* s, int c) {
  // The text is fetched before its length, since the length asked for afterwards is that of the
  // UTF-8 form. The view points into SQLite's memory and ends with the next step, or with the
  // statement.
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s, c))) : std::string_view();
}
bool col_text(sqlite3_stmt* s, int c, std::string& out) {
  // NULL is refused here; a column that may be NULL goes through the overload with an optional.
  if (sqlite3_column_type(s, c) != SQLITE_TEXT) return false;
  out = col_view(s, c);
  return true;
}
bool col_text(sqlite3_stmt* s, int c, std::optional<std::string>& out) {
  int type = sqlite3_column_type(s, c);
  if (type == SQLITE_NULL) {
    out.reset();
    return true;
  }
  if (type != SQLITE_TEXT) return false;
  // A task read again into the same record keeps its buffers.
  if (out)
    out->assign(col_view(s, c));
  else
    out.emplace(col_view(s, c));
  return true;
}
bool col_real(sqlite3_stmt* s, int c, double& out) {
  int type = sqlite3_column_type(s, c);
  // An integer is accepted too, so a place stored as 2 reads as 2.0.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
  out = sqlite3_column_double(s, c);
  return true;
}
bool col_flag(sqlite3_stmt* s, int c, bool& out) {
  // Only 1 reads as true; 0 and every other integer read as false. NULL, text and reals make the
  // row unreadable.
  int64_t v = 0;
  if (!col_int(s, c, v)) return false;
  out = v == 1;
  return true;
}

// A stored JSON array text, or none when the text is not one JSON array.
std::optional<Json> stored_array(std::string_view text) {
  // The empty array is answered without a parse.
  if (text == "[]") return Json::array();
  auto v = json_parse(text);
  if (!v || !v->is_array()) return std::nullopt;
  return std::move(*v);
}

// The common stored form of labels, `[]` or `["a","b"]` with printable ASCII and no escapes, read
// without the JSON reader; false for anything else, which the reader then decides.
bool plain_labels(std::string_view text, std::vector<std::string>& out) {
  // Every way out with false leaves `out` empty, so task_read can append the labels it parses
  // itself without clearing first.
  out.clear();
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  // Drops the two brackets: `["a","b"]` leaves `"a","b"`. For `[]` nothing is left, the loop does
  // not run and the answer is an empty list.
  std::string_view rest = text.substr(1, text.size() - 2);
  const auto refuse = [&out] {
    out.clear();
    return false;
  };
  // Each turn takes one quoted text and the comma after it. White space between elements is not
  // accepted here: in `["a", "b"]` the second turn meets a space instead of a quote and the JSON
  // reader takes over.
  while (!rest.empty()) {
    if (rest.front() != '"') return refuse();
    size_t end = 1;
    while (end < rest.size() && rest[end] != '"') {
      unsigned char c = static_cast<unsigned char>(rest[end]);
      // A backslash would need decoding and bytes outside 0x20 to 0x7e a proper check of the text,
      // so both are left to the JSON reader.
      if (c < 0x20 || c > 0x7e || c == '\\') return refuse();
      ++end;
    }
    // The end was reached without a closing quote.
    if (end == rest.size()) return refuse();
    // With `"a","b"` the closing quote is at 2: one byte is taken from place 1, and dropping three
    // leaves `,"b"`.
    out.emplace_back(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    if (rest.empty()) break;
    // A comma must follow, with something after it; `["a",]` leaves a lone comma here and is
    // refused.
    if (rest.front() != ',' || rest.size() == 1) return refuse();
    rest.remove_prefix(1);
  }
  return true;
}

// The 31 task columns with `t.` before each name, for queries over several tables.
const std::string& task_columns_qualified() {
  // Built at the first call and kept, so callers may hold the reference. "id, project_id" becomes
  // "t.id, t.project_id"; order and number stay those of task_columns, which task_read needs.
  static const std::string list = [] {
    std::string out;
    std::string_view rest = task_columns;
    while (true) {
      // The names are cut at exactly a comma and one space, so task_columns has to be written that
      // way throughout, also where its literal is split over lines.
      size_t cut = rest.find(", ");
      if (!out.empty()) out += ", ";
      out += "t.";
      out += rest.substr(0, cut);
      // The last name has no separator after it; it has just been appended whole, because substr
      // with npos takes the rest.
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
    return out;
  }();
  return list;
}

// Appends a member without the look-up of ordered_json's insertion (each key is new).
template <class V>
void put(OJson::object_t& o, const char* key, V&& value) {
  // A key given twice would stand in the object twice, as nothing here looks for it. Members
  // appear in the order of the calls.
  o.emplace_back(key, OJson(std::forward<V>(value)));
}

// The ids methods_normalize lets through. An id missing here is dropped without an error, both
// when a project is stored and when it is read. The order of this list has no effect on the
// result.
constexpr std::string_view method_ids[] = {"kanban", "lista", "foco",    "eisenhower", "gtd",
                                           "scrum",  "okr",   "shapeup", "cronograma", "priorizacao"};

// One row of the set given to a project without columns. `done` is an integer because it is bound
// as stored, where 1 marks a column whose tasks count as completed.
struct DefaultColumn {
  const char* name;
  const char* color;
  std::optional<int64_t> wip;
  int64_t done;
};
// The order here is the order on the board. The first entry is the one whose id
// default_columns_insert returns, and the last is the only one that completes tasks.
const DefaultColumn default_columns[] = {
    {"A fazer", "#8A93B4", std::nullopt, 0},
    {"Fazendo", "#E0A800", 3, 0},
    {"Feito", "#1D6B45", std::nullopt, 1},
};

}  // namespace

// Gives the project the default columns at places 1, 2 and 3 and returns the id of the first. It
// does not look for columns already there: project_upsert calls it for a project just inserted,
// task_column_resolve after finding none.
Result<int64_t> default_columns_insert(sqlite3* conn, int64_t project_id) {
  Stmt insert(conn,
              "INSERT INTO board_columns (project_id, name, ord, color, wip, done) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!insert.ok()) return fail(insert.error());  // reset() would forget the failure
  std::optional<int64_t> first;
  double ord = 1.0;
  for (const auto& c : default_columns) {
    TRY(insert.reset()
            .bind(1, project_id)
            .bind(2, c.name)
            .bind(3, ord)
            .bind(4, c.color)
            .bind(5, c.wip)
            .bind(6, c.done)
            .run());
    // Read right after the first insert, since each later insert replaces the connection's last
    // row id.
    if (!first) first = sqlite3_last_insert_rowid(conn);
    ord += 1.0;
  }
  return *first;
}

namespace {

// A limit of zero or less is stored as none: 3 stays 3, while 0 and -1 become NULL. Used wherever
// columns sent by a caller are written.
std::optional<int64_t> positive_or_none(const std::optional<int64_t>& wip) {
  if (wip && *wip > 0) return wip;
  return std::nullopt;
}

Result<void> audit(sqlite3* conn, std::string_view action, Json detail) { return audit_write(conn, action, detail); }

// Without a limit 50 rows are asked for; 20 stays 20 and 800 is cut to 500.
int64_t row_limit(const std::optional<int64_t>& limit) { return limit ? std::min<int64_t>(*limit, 500) : 50; }

}  // namespace

// --- records ---

void to_json(OJson& j, const Column& c) {
  j = OJson::object();
  // Works on the object inside the JSON value, so that put() can append to it directly.
  auto& o = j.get_ref<OJson::object_t&>();
  o.reserve(5);
  put(o, "id", c.id);
  put(o, "name", c.name);
  put(o, "color", c.color);
  put(o, "wip", c.wip);
  put(o, "done", c.done);
}

namespace {

// Writes a task, moving its texts and lists out when it is given as an rvalue.
template <class T>
void task_json(OJson& j, T&& t) {
  // True only for an rvalue that is not const. With a const Task& the same code copies, so the
  // caller's record stays whole.
  constexpr bool moving = std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>;
  // Turns one member into JSON, by move or by copy as decided above. An optional is recognised by
  // its has_value(): an empty one becomes null and a filled one its value.
  auto take = [](auto& member) -> OJson {
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (requires { member.has_value(); }) {
      if (!member) return OJson(nullptr);
      if constexpr (moving)
        return OJson(std::move(*member));
      else
        return OJson(*member);
    } else if constexpr (moving) {
      return OJson(std::move(member));
    } else {
      return OJson(static_cast<const M&>(member));
    }
  };
  j = OJson::object();
  auto& o = j.get_ref<OJson::object_t&>();
  // Room for all 31 members, so appending does not move those already written. A new task field
  // raises this number and needs its line in task_to_json at the same place.
  o.reserve(31);
  put(o, "id", t.id);
  put(o, "projectId", t.project_id);
  put(o, "columnId", t.column_id);
  put(o, "title", take(t.title));
  put(o, "notes", take(t.notes));
  put(o, "priority", t.priority);
  put(o, "due", take(t.due));
  put(o, "estimateMin", t.estimate_min);
  OJson labels = OJson::array();
  auto& label_list = labels.get_ref<OJson::array_t&>();
  label_list.reserve(t.labels.size());
  for (auto& l : t.labels) label_list.push_back(take(l));
  put(o, "labels", std::move(labels));
  OJson checklist = OJson::array();
  // The entries are Json values and are converted to the ordered kind one by one; they are copied
  // even when the task is given up.
  for (const auto& e : t.checklist) checklist.push_back(OJson(e));
  put(o, "checklist", std::move(checklist));
  put(o, "notePath", take(t.note_path));
  put(o, "ord", t.ord);
  put(o, "doneAt", take(t.done_at));
  put(o, "createdAt", take(t.created_at));
  put(o, "quadrant", t.quadrant);
  put(o, "focusDay", take(t.focus_day));
  put(o, "focusSlot", t.focus_slot);
  put(o, "spentMin", t.spent_min);
  put(o, "schedStart", take(t.sched_start));
  put(o, "schedMin", t.sched_min);
  put(o, "milestone", t.milestone);
  put(o, "gtdList", take(t.gtd_list));
  put(o, "context", take(t.context));
  put(o, "energy", t.energy);
  put(o, "waitingFor", take(t.waiting_for));
  put(o, "waitingSince", take(t.waiting_since));
  put(o, "points", t.points);
  put(o, "sprintId", t.sprint_id);
  put(o, "krId", t.kr_id);
  put(o, "scopeId", t.scope_id);
  put(o, "prio", take(t.prio));
}

// The tree form of a board. Given as an rvalue it hands over the texts of its tasks, while the
// columns are copied in either case.
template <class B>
void board_json(OJson& j, B&& b) {
  j = OJson::object();
  auto& o = j.get_ref<OJson::object_t&>();
  OJson columns = OJson::array();
  columns.get_ref<OJson::array_t&>().reserve(b.columns.size());
  for (const auto& c : b.columns) columns.push_back(OJson(c));
  OJson tasks = OJson::array();
  auto& list = tasks.get_ref<OJson::array_t&>();
  list.reserve(b.tasks.size());
  for (auto& t : b.tasks) {
    // An empty value is appended first and filled where it stands, which saves building each task
    // aside and moving it in.
    list.emplace_back();
    if constexpr (std::is_rvalue_reference_v<B&&>)
      task_json(list.back(), std::move(t));
    else
      task_json(list.back(), t);
  }
  put(o, "columns", std::move(columns));
  put(o, "tasks", std::move(tasks));
}

// Shared by OpenTask and CalendarTask: both give task, project and column, and only the second
// adds its color and done flag. Five places are reserved to suit the longer one.
template <class R>
void listed_json(OJson& j, R&& r) {
  constexpr bool moving = std::is_rvalue_reference_v<R&&>;
  j = OJson::object();
  auto& o = j.get_ref<OJson::object_t&>();
  o.reserve(5);
  // The member is added empty and filled through back(), so the task has to be written before the
  // next put() makes another member the last.
  o.emplace_back("task", OJson());
  if constexpr (moving)
    task_json(o.back().second, std::move(r.task));
  else
    task_json(o.back().second, r.task);
  put(o, "project", r.project);
  put(o, "column", r.column);
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, CalendarTask>) {
    put(o, "columnColor", r.column_color);
    put(o, "done", r.done);
  }
}

}  // namespace

// Writes the board as text with the members of board_json, without building a tree for the tasks;
// only the few columns go through one.
void write_json(const Board& b, std::string& out) {
  out += "{\"columns\":";
  OJson columns = OJson::array();
  for (const auto& c : b.columns) columns.push_back(OJson(c));
  out += json_write(columns);
  out += ",\"tasks\":[";
  for (size_t i = 0; i < b.tasks.size(); ++i) {
    if (i) out += ',';
    task_to_json(b.tasks[i], out);
  }
  out += "]}";
}

// Appends to `out` and never clears it, so callers can write their brackets and commas around the
// record. Fields that may be none go through value_json. The names and their order have to match
// task_json, as the two forms stand for the same record.
void task_to_json(const Task& t, std::string& out) {
  out += "{\"id\":";
  value_json(out, t.id);
  out += ",\"projectId\":";
  number_json(out, t.project_id);
  out += ",\"columnId\":";
  value_json(out, t.column_id);
  out += ",\"title\":";
  text_json(out, t.title);
  out += ",\"notes\":";
  text_json(out, t.notes);
  out += ",\"priority\":";
  number_json(out, t.priority);
  out += ",\"due\":";
  value_json(out, t.due);
  out += ",\"estimateMin\":";
  value_json(out, t.estimate_min);
  out += ",\"labels\":[";
  for (size_t i = 0; i < t.labels.size(); ++i) {
    if (i) out += ',';
    text_json(out, t.labels[i]);
  }
  out += "],\"checklist\":[";
  for (size_t i = 0; i < t.checklist.size(); ++i) {
    if (i) out += ',';
    // An entry may be any JSON value, so it goes through the general writer.
    out += json_write(t.checklist[i]);
  }
  out += "],\"notePath\":";
  value_json(out, t.note_path);
  out += ",\"ord\":";
  number_json(out, t.ord);
  out += ",\"doneAt\":";
  value_json(out, t.done_at);
  out += ",\"createdAt\":";
  value_json(out, t.created_at);
  out += ",\"quadrant\":";
  value_json(out, t.quadrant);
  out += ",\"focusDay\":";
  value_json(out, t.focus_day);
  out += ",\"focusSlot\":";
  value_json(out, t.focus_slot);
  out += ",\"spentMin\":";
  number_json(out, t.spent_min);
  out += ",\"schedStart\":";
  value_json(out, t.sched_start);
  out += ",\"schedMin\":";
  value_json(out, t.sched_min);
  // Name and value are written in one piece, the comma before them included.
  out += t.milestone ? ",\"milestone\":true" : ",\"milestone\":false";
  out += ",\"gtdList\":";
  value_json(out, t.gtd_list);
  out += ",\"context\":";
  value_json(out, t.context);
  out += ",\"energy\":";
  value_json(out, t.energy);
  out += ",\"waitingFor\":";
  value_json(out, t.waiting_for);
  out += ",\"waitingSince\":";
  value_json(out, t.waiting_since);
  out += ",\"points\":";
  value_json(out, t.points);
  out += ",\"sprintId\":";
  value_json(out, t.sprint_id);
  out += ",\"krId\":";
  value_json(out, t.kr_id);
  out += ",\"scopeId\":";
  value_json(out, t.scope_id);
  out += ",\"prio\":";
  value_json(out, t.prio);
  out += '}';
}

void to_json(OJson& j, const Task& t) { task_json(j, t); }
void to_json(OJson& j, Task&& t) { task_json(j, std::move(t)); }

// The project is const, so its values are copied. `open` and `done` are the counts made by
// projects_load, not stored columns.
void to_json(OJson& j, const Project& p) {
  j = OJson::object();
  auto& o = j.get_ref<OJson::object_t&>();
  o.reserve(14);
  put(o, "id", p.id);
  put(o, "scope", p.scope);
  put(o, "name", p.name);
  put(o, "description", p.description);
  put(o, "archived", p.archived);
  put(o, "open", p.open);
  put(o, "done", p.done);
  put(o, "methods", p.methods);
  put(o, "preset", p.preset);
  put(o, "focusRule", p.focus_rule);
  put(o, "reviewDay", p.review_day);
  put(o, "reviewAt", p.review_at);
  put(o, "paraKind", p.para_kind);
  put(o, "brainPath", p.brain_path);
}

void to_json(OJson& j, const Board& b) { board_json(j, b); }
void to_json(OJson& j, Board&& b) { board_json(j, std::move(b)); }
void to_json(OJson& j, const OpenTask& t) { listed_json(j, t); }
void to_json(OJson& j, OpenTask&& t) { listed_json(j, std::move(t)); }
void to_json(OJson& j, const CalendarTask& t) { listed_json(j, t); }
void to_json(OJson& j, CalendarTask&& t) { listed_json(j, std::move(t)); }

namespace {

// A listing is written as a bare array of its rows; no object with a `rows` member surrounds it.
// An rvalue listing gives up the texts of its tasks row by row.
template <class L>
void listing_json(OJson& j, L&& l) {
  j = OJson::array();
  auto& list = j.get_ref<OJson::array_t&>();
  list.reserve(l.rows.size());
  for (auto& r : l.rows) {
    list.emplace_back();
    if constexpr (std::is_rvalue_reference_v<L&&>)
      listed_json(list.back(), std::move(r));
    else
      listed_json(list.back(), r);
  }
}

}  // namespace

void to_json(OJson& j, const Listing<OpenTask>& l) { listing_json(j, l); }
void to_json(OJson& j, Listing<OpenTask>&& l) { listing_json(j, std::move(l)); }
void to_json(OJson& j, const Listing<CalendarTask>& l) { listing_json(j, l); }
void to_json(OJson& j, Listing<CalendarTask>&& l) { listing_json(j, std::move(l)); }

// The text form of listed_json for a calendar row: same members, same order. calendar_range and
// the listing writer below both use it, which keeps their rows alike.
void calendar_task_to_json(const CalendarTask& r, std::string& out) {
  out += "{\"task\":";
  task_to_json(r.task, out);
  out += ",\"project\":";
  text_json(out, r.project);
  out += ",\"column\":";
  text_json(out, r.column);
  out += ",\"columnColor\":";
  value_json(out, r.column_color);
  out += r.done ? ",\"done\":true}" : ",\"done\":false}";
}

void write_json(const Listing<CalendarTask>& l, std::string& out) {
  // A first guess of 900 bytes a row, so 100 rows reserve 90,000 beyond what `out` holds. Longer
  // rows still fit, as the string grows when needed.
  out.reserve(out.size() + l.rows.size() * 900);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    calendar_task_to_json(l.rows[i], out);
  }
  out += ']';
}

// --- the task record ---

const std::string_view task_columns =
    "id, project_id, column_id, title, notes, priority, due, estimate_min, labels, checklist, note_path, ord, "
    "done_at, created_at, quadrant, focus_day, focus_slot, spent_min, sched_start, sched_min, milestone, gtd_list, "
    "context, energy, waiting_for, waiting_since, points, sprint_id, kr_id, scope_id, prio";

Result<Task> task_from_json(const Json& value) { return decode::read<Task>(value); }

// Reads the columns 0 to 30 of the current row into `t`. On false the record may be partly
// overwritten and must not be used, but it can be read into again, because a read that succeeds
// sets or clears every one of these fields.
bool task_read(sqlite3_stmt* s, Task& t) {
  // These two borrow the row's memory and are used up before the function returns, so no copy of
  // the stored text is made.
  std::string_view labels, checklist;
  const auto col_stored = [s](int c, std::string_view& out) {
    if (sqlite3_column_type(s, c) != SQLITE_TEXT) return false;
    out = col_view(s, c);
    return true;
  };
  // The numbers are the places in task_columns; a name inserted in the middle shifts all that
  // follow. Queries that add columns of their own put them from 31 on. The chain stops at the
  // first column of the wrong kind.
  bool ok = col_int(s, 0, t.id) && col_int(s, 1, t.project_id) && col_int(s, 2, t.column_id) &&
            col_text(s, 3, t.title) && col_text(s, 4, t.notes) && col_int(s, 5, t.priority) && col_text(s, 6, t.due) &&
            col_int(s, 7, t.estimate_min) && col_stored(8, labels) && col_stored(9, checklist) &&
            col_text(s, 10, t.note_path) && col_real(s, 11, t.ord) && col_text(s, 12, t.done_at) &&
            col_text(s, 13, t.created_at) && col_int(s, 14, t.quadrant) && col_text(s, 15, t.focus_day) &&
            col_int(s, 16, t.focus_slot) && col_int(s, 17, t.spent_min) && col_text(s, 18, t.sched_start) &&
            col_int(s, 19, t.sched_min) && col_flag(s, 20, t.milestone) && col_text(s, 21, t.gtd_list) &&
            col_text(s, 22, t.context) && col_int(s, 23, t.energy) && col_text(s, 24, t.waiting_for) &&
            col_text(s, 25, t.waiting_since) && col_int(s, 26, t.points) && col_int(s, 27, t.sprint_id) &&
            col_int(s, 28, t.kr_id) && col_int(s, 29, t.scope_id) && col_text(s, 30, t.prio);
  if (!ok) return false;
  // When this succeeds the labels are already in place and nothing more is to do; otherwise the
  // list is empty and the full reader gets its turn.
  if (plain_labels(labels, t.labels)) {
  } else if (auto a = stored_array(labels)) {
    // One element that is no text discards the whole list: `["a",1]` gives no labels. The task
    // itself is still read.
    bool all_texts = std::all_of(a->begin(), a->end(), [](const Json& e) { return e.is_string(); });
    if (all_texts)
      for (auto& e : *a) t.labels.push_back(std::move(e.get_ref<std::string&>()));
  }
  // Needed because the record is reused: a stored "[]" or an unreadable text adds nothing below,
  // and the entries of the row before would remain.
  t.checklist.clear();
  if (checklist != "[]")
    if (auto a = stored_array(checklist)) t.checklist.assign(a->begin(), a->end());
  return true;
}

Result<Task> task_from_row(sqlite3_stmt* s) {
  // Starts from a fresh record for callers that keep the task; loops that only write it out use
  // task_read with one shared record.
  Task t{};
  if (!task_read(s, t)) return fail("linha de tarefa ilegível");
  return t;
}

// --- projects ---

Result<void> method_setup_check(const MethodSetup& setup) {
  // An absent rule or day passes, and so does an empty list of columns. The review day runs from 0
  // to 6. Nothing is written, so callers run this before their first statement.
  if (setup.focus_rule && *setup.focus_rule != "mit3" && *setup.focus_rule != "135" && *setup.focus_rule != "ivy")
    return fail("regra do foco desconhecida");
  if (setup.review_day && (*setup.review_day < 0 || *setup.review_day > 6)) return fail("dia da revisão inválido");
  for (const auto& c : setup.columns)
    if (trim_unicode_space(c.name).empty()) return fail("toda coluna precisa de nome");
  return {};
}

std::vector<std::string> methods_normalize(const std::vector<std::string>& ids) {
  // "kanban" is always present and always first. {"gtd", "x", "kanban", "gtd"} gives {"kanban",
  // "gtd"}: the unknown id and both repeats fall away, and the others keep the order in which they
  // came.
  std::vector<std::string> out = {"kanban"};
  for (const auto& id : ids) {
    bool known = std::find(std::begin(method_ids), std::end(method_ids), id) != std::end(method_ids);
    if (known && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

// With an id this changes scope, name and description only; `setup` is neither checked nor
// applied. Without one it creates the project, its columns and its method settings together and
// gives the new id.
Result<int64_t> project_upsert(sqlite3* conn, std::optional<int64_t> id, std::string_view scope, std::string_view name,
                               std::string_view description, const std::optional<MethodSetup>& setup) {
  std::string trimmed = trim_unicode_space(name);
  if (trimmed.empty()) return fail("dê um nome ao projeto");
  if (!scope_key_check(scope)) return fail("escopo inválido");

  if (id) {
    Stmt update(conn, "UPDATE projects SET scope = ?1, name = ?2, description = ?3 WHERE id = ?4");
    TRY(update.bind(1, scope).bind(2, trimmed).bind(3, description).bind(4, *id).run());
    // SQLite counts the rows matched, even when the new values equal the old ones, so zero means
    // that no project has this id.
    if (sqlite3_changes(conn) == 0) return fail("projeto não encontrado");
    return *id;
  }

  // Checked before the savepoint, so a bad setup is refused without opening a transaction.
  if (setup) TRY(method_setup_check(*setup));
  Savepoint sp(conn, "project_create");
  // From here every early return drops the savepoint and takes back the project with whatever
  // columns it already had.
  TRY(sp.begin());
  Stmt insert(conn, "INSERT INTO projects (scope, name, description) VALUES (?1, ?2, ?3)");
  TRY(insert.bind(1, scope).bind(2, trimmed).bind(3, description).run());
  // Kept now, because the column inserts below change the last row id.
  const int64_t new_id = sqlite3_last_insert_rowid(conn);

  // A setup without columns is treated like no setup in this respect: the project gets the default
  // ones.
  if (setup && !setup->columns.empty()) {
    Stmt column(conn,
                "INSERT INTO board_columns (project_id, name, ord, color, wip, done) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!column.ok()) return fail(column.error());
    double ord = 1.0;
    for (const auto& c : setup->columns) {
      TRY(column.reset()
              .bind(1, new_id)
              .bind(2, trim_unicode_space(c.name))
              .bind(3, ord)
              .bind(4, c.color)
              .bind(5, positive_or_none(c.wip))
              .bind(6, int64_t{c.done ? 1 : 0})
              .run());
      // Places are whole numbers from 1 in the order sent.
      ord += 1.0;
    }
  } else {
    TRY(default_columns_insert(conn, new_id));
  }

  if (setup) {
    // Without a setup this step is skipped and the row keeps the values the table gave it. With
    // one, an absent focus rule becomes 'mit3', while an absent preset or review day is stored as
    // none.
    Json methods = methods_normalize(setup->methods);
    Stmt store(conn,
               "UPDATE projects SET methods = ?1, preset = ?2, focus_rule = COALESCE(?3, 'mit3'), review_day = ?4 "
               "WHERE id = ?5");
    TRY(store.bind(1, json_write(methods))
            .bind(2, setup->preset)
            .bind(3, setup->focus_rule)
            .bind(4, setup->review_day)
            .bind(5, new_id)
            .run());
  }
  TRY(sp.commit());
  return new_id;
}

// The two optional settings differ when absent: the focus rule keeps its stored value through
// COALESCE, while the review day is cleared. The setup's columns are checked like the rest but not
// written; board_columns_store is what changes columns.
Result<void> project_methods_set(sqlite3* conn, int64_t id, const MethodSetup& setup) {
  TRY(method_setup_check(setup));
  Json methods = methods_normalize(setup.methods);
  Stmt update(conn,
              "UPDATE projects SET methods = ?1, focus_rule = COALESCE(?2, focus_rule), review_day = ?3 WHERE id = ?4");
  TRY(update.bind(1, json_write(methods)).bind(2, setup.focus_rule).bind(3, setup.review_day).bind(4, id).run());
  if (sqlite3_changes(conn) == 0) return fail("projeto não encontrado");
  return {};
}

// Archiving stamps the current UTC time and unarchiving clears it; archiving twice renews the
// stamp. An unknown id changes nothing and is no error. The task queries over all projects leave
// archived ones out.
Result<void> project_archived_set(sqlite3* conn, int64_t id, bool archived) {
  Stmt update(conn, archived ? "UPDATE projects SET archived_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1"
                             : "UPDATE projects SET archived_at = NULL WHERE id = ?1");
  return update.bind(1, id).run();
}

// `day` is tested by date_ymd_check and stored as given. An unknown project id changes nothing and
// is no error.
Result<void> project_review_set(sqlite3* conn, int64_t id, std::string_view day) {
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  Stmt update(conn, "UPDATE projects SET review_at = ?1 WHERE id = ?2");
  return update.bind(1, day).bind(2, id).run();
}

// Writes the kind and the folder together: leaving `brain_path` out, or sending a blank one,
// clears the stored folder.
Result<void> project_para_set(sqlite3* conn, int64_t id, std::string_view kind,
                              const std::optional<std::string>& brain_path) {
  if (kind != "project" && kind != "area" && kind != "resource") return fail("gaveta desconhecida");
  std::optional<std::string> path;
  if (brain_path) {
    std::string trimmed = trim_unicode_space(*brain_path);
    // Only a path with text left after trimming is kept, which is also why front() may be read
    // below.
    if (!trimmed.empty()) path = std::move(trimmed);
  }
  // "notas/casa" passes; "/notas", "\notas" and "c:notas" are refused. Two dots are looked for
  // anywhere in the text, so "a..b" is refused along with "../a".
  if (path && (path->find("..") != std::string::npos || path->front() == '/' || path->front() == '\\' ||
               path->find(':') != std::string::npos))
    return fail("a pasta precisa ser um caminho dentro da base de conhecimento");
  Stmt update(conn, "UPDATE projects SET para_kind = ?1, brain_path = ?2 WHERE id = ?3");
  return update.bind(1, kind).bind(2, path).bind(3, id).run();
}

Result<std::vector<Project>> projects_load(sqlite3* conn) {
  // A task counts as open when its column is not done or when it has no column, hence the LEFT
  // JOIN with COALESCE; it counts as done only through an existing done column. Archived projects
  // come after the others, each group by name without regard to ASCII case.
  Query q(conn,
          "SELECT p.id, p.scope, p.name, p.description, p.archived_at IS NOT NULL,\n"
          " (SELECT count(*) FROM tasks t LEFT JOIN board_columns b ON b.id = t.column_id\n"
          "   WHERE t.project_id = p.id AND COALESCE(b.done, 0) = 0),\n"
          " (SELECT count(*) FROM tasks t JOIN board_columns b ON b.id = t.column_id\n"
          "   WHERE t.project_id = p.id AND b.done = 1),\n"
          " p.methods, p.preset, p.focus_rule, p.review_day, p.review_at, p.para_kind, p.brain_path\n"
          "FROM projects p ORDER BY p.archived_at IS NOT NULL, p.name COLLATE NOCASE");
  TRY(q.ready());
  std::vector<Project> out;
  while (q.next()) {
    sqlite3_stmt* s = q.row();
    Project p{};
    std::string methods;
    int64_t archived = 0;
    bool ok = col_int(s, 0, p.id) && col_text(s, 1, p.scope) && col_text(s, 2, p.name) &&
              col_text(s, 3, p.description) && col_int(s, 4, archived) && col_int(s, 5, p.open) &&
              col_int(s, 6, p.done) && col_text(s, 7, methods) && col_text(s, 8, p.preset) &&
              col_text(s, 9, p.focus_rule) && col_int(s, 10, p.review_day) && col_text(s, 11, p.review_at) &&
              col_text(s, 12, p.para_kind) && col_text(s, 13, p.brain_path);
    // A row with a value of an unexpected kind is left out and the list goes on.
    if (!ok) continue;
    p.archived = archived != 0;
    // Stays empty when the stored text is not an array of texts; methods_normalize then gives
    // "kanban" alone, so a project never comes without a method.
    std::vector<std::string> stored;
    if (auto a = stored_array(methods);
        a && std::all_of(a->begin(), a->end(), [](const Json& e) { return e.is_string(); }))
      for (const auto& e : *a) stored.push_back(e.get<std::string>());
    p.methods = methods_normalize(stored);
    out.push_back(std::move(p));
  }
  return out;
}

// --- board columns ---

namespace {

// Shared by both board readers, so the tree and the text form show the same columns in the same
// order.
Result<std::vector<Column>> columns_load(sqlite3* conn, int64_t project_id) {
  std::vector<Column> out;
  Query q(conn, "SELECT id, name, color, wip, done FROM board_columns WHERE project_id = ?1 ORDER BY ord");
  TRY(q.bind(1, project_id).ready());
  while (q.next()) {
    sqlite3_stmt* s = q.row();
    Column c{};
    // The id is an optional in the record, since a new column has none; a stored row without one
    // is skipped.
    if (col_int(s, 0, c.id) && c.id && col_text(s, 1, c.name) && col_text(s, 2, c.color) && col_int(s, 3, c.wip) &&
        col_flag(s, 4, c.done))
      out.push_back(std::move(c));
  }
  return out;
}

// The list of names comes from task_columns so that the rows fit task_read. Both board readers use
// this one text.
const std::string board_tasks_sql =
    "SELECT " + std::string(task_columns) + " FROM tasks WHERE project_id = ?1 ORDER BY ord";

}  // namespace

// Returns the board as records, which columns_save needs for its answer. Rows that cannot be read
// are left out, while a query that cannot be prepared fails the whole call.
Result<Board> board_load(sqlite3* conn, int64_t project_id) {
  Board board;
  auto columns = columns_load(conn, project_id);
  if (!columns) return std::move(columns).take_error();
  board.columns = std::move(*columns);
  Query q(conn, board_tasks_sql);
  TRY(q.bind(1, project_id).ready());
  while (q.next())
    if (auto t = task_from_row(q.row())) board.tasks.push_back(std::move(*t));
  return board;
}

// Gives the same board as text, writing each task while its row is current, so memory holds the
// text and one record but no list of tasks.
Result<JsonText> board_json_load(sqlite3* conn, int64_t project_id) {
  auto columns = columns_load(conn, project_id);
  if (!columns) return std::move(columns).take_error();
  Query q(conn, board_tasks_sql);
  TRY(q.bind(1, project_id).ready());
  JsonText out;
  OJson list = OJson::array();
  for (const auto& c : *columns) list.push_back(OJson(c));
  out.text = "{\"columns\":" + json_write(list) + ",\"tasks\":[";
  // Room for the rows, each taken about as long as the first: a large board's text grows without
  // copies of itself.
  int64_t rows = 0;
  {
    Stmt count(conn, "SELECT count(*) FROM tasks WHERE project_id = ?1");
    // The count only sizes the buffer. If it fails, `rows` stays 0, the reservation below is
    // skipped and the answer is the same.
    if (count.bind(1, project_id).step()) rows = count.int64(0);
  }
  // One record read into again and again: a large board costs its rows, not a record per row.
  Task t{};
  bool first = true;
  while (q.next()) {
    // A skipped row leaves `first` as it was, so the comma still depends on whether a task has
    // really been written.
    if (!task_read(q.row(), t)) continue;
    const size_t before = out.text.size();
    if (!first) out.text += ',';
    task_to_json(t, out.text);
    // Done once, after the first task: its length plus 64, with a quarter added, for each row
    // still to come. A first task of 736 bytes among 101 rows reserves 800 * 5 / 4 * 100 = 100,000
    // bytes more.
    if (first && rows > 1) out.text.reserve(out.text.size() + (out.text.size() - before + 64) * 5 / 4 * (rows - 1));
    first = false;
  }
  out.text += "]}";
  return out;
}

// Takes the full list of columns in board order: those with an id are changed, those without are
// added, and columns of the project not listed are deleted. Tasks of a deleted column move to the
// first one listed.
Result<void> board_columns_store(sqlite3* conn, int64_t project_id, const std::vector<Column>& columns) {
  if (columns.empty()) return fail("o quadro precisa de pelo menos uma coluna");
  for (const auto& c : columns)
    if (trim_unicode_space(c.name).empty()) return fail("toda coluna precisa de nome");

  Savepoint sp(conn, "columns_store");
  // Everything below belongs together; any failure, the foreign column included, puts columns and
  // tasks back as they were.
  TRY(sp.begin());
  Stmt update(conn,
              "UPDATE board_columns SET name = ?1, color = ?2, wip = ?3, done = ?4, ord = ?5 "
              "WHERE id = ?6 AND project_id = ?7");
  Stmt insert(conn,
              "INSERT INTO board_columns (project_id, name, color, wip, done, ord) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!update.ok()) return fail(update.error());
  if (!insert.ok()) return fail(insert.error());
  std::string ids;
  int64_t first = 0;
  double ord = 1.0;
  for (const auto& c : columns) {
    const std::string name = trim_unicode_space(c.name);
    const int64_t done = c.done ? 1 : 0;
    int64_t column_id = 0;
    if (c.id) {
      TRY(update.reset()
              .bind(1, name)
              .bind(2, c.color)
              .bind(3, positive_or_none(c.wip))
              .bind(4, done)
              .bind(5, ord)
              .bind(6, *c.id)
              .bind(7, project_id)
              .run());
      // The update also demands the project, so zero rows means the id is unknown or belongs
      // elsewhere.
      if (sqlite3_changes(conn) == 0) return fail("coluna de outro projeto");
      column_id = *c.id;
    } else {
      TRY(insert.reset()
              .bind(1, project_id)
              .bind(2, name)
              .bind(3, c.color)
              .bind(4, positive_or_none(c.wip))
              .bind(5, done)
              .bind(6, ord)
              .run());
      column_id = sqlite3_last_insert_rowid(conn);
    }
    // The first column written becomes the place for tasks that lose theirs. For columns 4, 9 and
    // 12 the list grows to "4,9,12"; it is never empty afterwards, because an empty request was
    // refused at the top.
    if (ids.empty())
      first = column_id;
    else
      ids += ',';
    ids += std::to_string(column_id);
    ord += 1.0;
  }
  // The id list holds only integers written here, never text from outside.
  Stmt orphans(
      conn, "UPDATE tasks SET column_id = ?1 WHERE project_id = ?2 AND (column_id IS NULL OR column_id NOT IN (" + ids +
                "))");
  TRY(orphans.bind(1, first).bind(2, project_id).run());
  Stmt remove(conn, "DELETE FROM board_columns WHERE project_id = ?1 AND id NOT IN (" + ids + ")");
  TRY(remove.bind(1, project_id).run());
  // Needed last: a column may have changed its done flag and tasks may just have changed column,
  // and either can start or end a completion.
  TRY(task_done_at_sync(conn, project_id));
  return sp.commit();
}

// Tells two cases apart: an empty optional means the project has no columns, or does not exist,
// while a failed result means the query did not run.
Result<std::optional<int64_t>> board_first_column(sqlite3* conn, int64_t project_id) {
  Query q(conn, "SELECT id FROM board_columns WHERE project_id = ?1 ORDER BY ord LIMIT 1");
  TRY(q.bind(1, project_id).ready());
  std::optional<int64_t> id;
  if (q.next())
    id = sqlite3_column_int64(q.row(), 0);
  else if (!q.step_error().empty())
    return fail(q.step_error());
  return id;
}

// Chooses the column a task may really use: the one asked for if it belongs to the project, else
// the project's first one, else the first of a default set created on the spot. A foreign column
// is therefore replaced, not refused; a caller that minds compares the answer with its request.
Result<int64_t> task_column_resolve(sqlite3* conn, int64_t project_id, std::optional<int64_t> column_id) {
  if (column_id) {
    Stmt own(conn, "SELECT id FROM board_columns WHERE id = ?1 AND project_id = ?2");
    if (!own.ok()) return fail(own.error());
    if (own.bind(1, *column_id).bind(2, project_id).step()) return *column_id;
    // No row and a failed step both end step() with false; only the failure stops here, and a
    // missing column goes on to the first one.
    if (own.failed()) return fail(own.error());
  }
  auto first = board_first_column(conn, project_id);
  if (!first) return std::move(first).take_error();
  if (*first) return **first;

  // The project must exist before columns are made for it, so a wrong project id ends in an error
  // and leaves no columns behind.
  Stmt project(conn, "SELECT id FROM projects WHERE id = ?1");
  if (!project.ok()) return fail(project.error());
  if (!project.bind(1, project_id).step()) {
    if (project.failed()) return fail(project.error());
    return fail("projeto não encontrado");
  }
  TRY(default_columns_insert(conn, project_id));
  // Asked again so that the answer follows the board's own order.
  first = board_first_column(conn, project_id);
  if (!first) return std::move(first).take_error();
  if (!*first) return fail("projeto sem colunas");
  return **first;
}

// Brings done_at into line for a whole project after a change of its columns. A completion time
// already present in a done column is kept.
Result<void> task_done_at_sync(sqlite3* conn, int64_t project_id) {
  // Only the rows whose value changes: a task entering a done column without a time, or a task
  // outside one that still carries a time.
  Stmt sync(conn,
            "UPDATE tasks SET done_at = CASE WHEN (SELECT done FROM board_columns b WHERE b.id = tasks.column_id) = 1 "
            "THEN COALESCE(done_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) ELSE NULL END "
            "WHERE project_id = ?1 AND (done_at IS NULL) = "
            "(COALESCE((SELECT done FROM board_columns b WHERE b.id = tasks.column_id), 0) = 1)");
  return sync.bind(1, project_id).run();
}

// --- task writes ---

Result<double> task_next_ord(sqlite3* conn, int64_t project_id, int64_t column_id) {
  Query q(conn, "SELECT COALESCE(MAX(ord), 0) + 1 FROM tasks WHERE project_id = ?1 AND column_id = ?2");
  TRY(q.bind(1, project_id).bind(2, column_id).ready());
  // The aggregate yields one row even for an empty column, so having no row can only be a failure.
  if (!q.next()) return fail(q.step_error());
  return sqlite3_column_double(q.row(), 0);
}

// Creates a task (no id) or edits one and gives its id. The fields are checked first and brought
// to their stored form next; only then come the focus place, the column and the row itself.
Result<int64_t> task_upsert(sqlite3* conn, const Task& task) {
  const std::string title = trim_unicode_space(task.title);
  if (title.empty()) return fail("dê um título à tarefa");
  if (task.due && !due_shape(*task.due)) return fail("prazo no formato AAAA-MM-DD");
  if (task.quadrant && (*task.quadrant < 1 || *task.quadrant > 4)) return fail("quadrante inválido");
  // A day and a slot are each checked if present, even though one without the other is dropped
  // further down.
  if ((task.focus_day && !date_ymd_check(*task.focus_day)) ||
      (task.focus_slot && (*task.focus_slot < 0 || *task.focus_slot > 19)))
    return fail("lugar no foco inválido");
  if (task.gtd_list && *task.gtd_list != "inbox" && *task.gtd_list != "next" && *task.gtd_list != "waiting" &&
      *task.gtd_list != "someday")
    return fail("lista do GTD desconhecida");
  if ((task.energy && (*task.energy < 1 || *task.energy > 3)) ||
      (task.waiting_since && !date_ymd_check(*task.waiting_since)))
    return fail("energia ou data de espera inválida");
  if (task.points && (*task.points < 0 || *task.points > 100)) return fail("pontos entre 0 e 100");
  // Blank text counts as no value. Anything else has to parse as a JSON object, but what is stored
  // is the text as sent, not a rewritten form.
  std::optional<std::string> prio;
  if (task.prio && !trim_unicode_space(*task.prio).empty()) {
    auto parsed = json_parse(*task.prio);
    if (!parsed || !parsed->is_object()) return fail("priorização inválida");
    prio = task.prio;
  }

  std::optional<std::string> context;
  if (task.context) {
    std::string c = trim_unicode_space(*task.context);
    if (!c.empty()) {
      // Leading "@" signs are not part of the context: " @@Casa " is trimmed to "@@Casa", the
      // first other sign is at 2, and "Casa" goes to lower_full.
      size_t at = c.find_first_not_of('@');
      context = lower_full(at == std::string::npos ? std::string_view() : std::string_view(c).substr(at));
    }
  }
  std::optional<std::string> waiting_for;
  if (task.waiting_for) {
    std::string w = trim_unicode_space(*task.waiting_for);
    // A blank name is stored as none.
    if (!w.empty()) waiting_for = std::move(w);
  }
  // Out of range is corrected here and not refused, unlike the checks above: 7 becomes 4 and -1
  // becomes 0.
  const int64_t priority = std::clamp<int64_t>(task.priority, 0, 4);
  // A focus place is a day and a slot together. With only one of them both are stored as none, so
  // a half place never reaches the table.
  const bool has_focus = task.focus_day && task.focus_slot;
  const std::optional<std::string> focus_day = has_focus ? task.focus_day : std::nullopt;
  const std::optional<int64_t> focus_slot = has_focus ? task.focus_slot : std::nullopt;

  // The completion time of the written row is set in the same statement as the row: no other
  // task changes column here, so no other task's time can change.

  // An update must name a task of this project before anything is written, so that a lost edit
  // cannot free another task's focus place or create columns.
  if (task.id) {
    Stmt exists(conn, "SELECT 1 FROM tasks WHERE id = ?1 AND project_id = ?2");
    if (!exists.ok()) return fail(exists.error());
    if (!exists.bind(1, *task.id).bind(2, task.project_id).step()) {
      // A failed lookup must not be reported as a missing task.
      if (exists.failed()) return fail(exists.error());
      return fail("tarefa não encontrada");
    }
  }

  if (has_focus) {
    // A place holds one task per project, so whoever was there loses it. IS NOT is needed for a
    // new task: its id is NULL, `id IS NOT NULL` holds for the rows, whereas `<>` with NULL would
    // match none and leave the place taken. In an edit it spares the task itself.
    Stmt free_place(conn,
                    "UPDATE tasks SET focus_day = NULL, focus_slot = NULL "
                    "WHERE project_id = ?1 AND focus_day = ?2 AND focus_slot = ?3 AND id IS NOT ?4");
    TRY(free_place.bind(1, task.project_id).bind(2, *focus_day).bind(3, *focus_slot).bind(4, task.id).run());
  }
  // The column used from here on is the resolved one, which may differ from the one in the task.
  auto column = task_column_resolve(conn, task.project_id, task.column_id);
  if (!column) return std::move(column).take_error();

  Json labels = texts_trim_nonempty(task.labels);
  const std::string labels_text = json_write(labels);
  const std::string checklist_text = json_write(Json(task.checklist));
  const int64_t milestone = task.milestone ? 1 : 0;

  // Both statements number the written fields alike; ?10 is the task's id in the update and its
  // place in the column in the insert.
  auto bind_fields = [&](Stmt& s) -> Stmt& {
    // Leaves out ?10, so each caller must bind it before running. The statement itself is returned
    // so that the chain can go on.
    return s.bind(1, *column)
        .bind(2, title)
        .bind(3, task.notes)
        .bind(4, priority)
        .bind(5, task.due)
        .bind(6, task.estimate_min)
        .bind(7, labels_text)
        .bind(8, checklist_text)
        .bind(9, task.note_path)
        .bind(11, task.project_id)
        .bind(12, task.quadrant)
        .bind(13, focus_day)
        .bind(14, focus_slot)
        .bind(15, milestone)
        .bind(16, task.gtd_list)
        .bind(17, context)
        .bind(18, task.energy)
        .bind(19, waiting_for)
        .bind(20, task.waiting_since)
        .bind(21, task.points)
        .bind(22, task.sprint_id)
        .bind(23, task.kr_id)
        .bind(24, task.scope_id)
        .bind(25, prio);
  };

  if (task.id) {
    // Does not touch the task's place, its spent time or its schedule, which have operations of
    // their own. The first completion time survives later edits through COALESCE; outside a done
    // column the CASE has no ELSE and gives NULL.
    Stmt update(conn,
                "UPDATE tasks SET column_id = ?1, title = ?2, notes = ?3, priority = ?4, due = ?5, estimate_min = ?6, "
                "labels = ?7, checklist = ?8, note_path = ?9, quadrant = ?12, focus_day = ?13, focus_slot = ?14, "
                "milestone = ?15, gtd_list = ?16, context = ?17, energy = ?18, waiting_for = ?19, "
                "waiting_since = ?20, points = ?21, sprint_id = ?22, kr_id = ?23, scope_id = ?24, prio = ?25, "
                "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
                "done_at = CASE WHEN (SELECT done FROM board_columns b WHERE b.id = ?1) = 1 "
                "THEN COALESCE(done_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) END "
                "WHERE id = ?10 AND project_id = ?11");
    TRY(bind_fields(update).bind(10, *task.id).run());
    return *task.id;
  }

  // Worked out after the column is resolved, because places are counted within a column.
  auto ord = task_next_ord(conn, task.project_id, *column);
  if (!ord) return std::move(ord).take_error();
  // A task created straight in a done column gets its completion time at once; in any other column
  // the CASE gives NULL.
  Stmt insert(conn,
              "INSERT INTO tasks (project_id, column_id, title, notes, priority, due, estimate_min, labels, checklist, "
              "note_path, ord, quadrant, focus_day, focus_slot, milestone, gtd_list, context, energy, waiting_for, "
              "waiting_since, points, sprint_id, kr_id, scope_id, prio, done_at) VALUES (?11, ?1, ?2, ?3, ?4, ?5, ?6, "
              "?7, ?8, ?9, ?10, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, "
              "CASE WHEN (SELECT done FROM board_columns b WHERE b.id = ?1) = 1 "
              "THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END)");
  TRY(bind_fields(insert).bind(10, *ord).run());
  return sqlite3_last_insert_rowid(conn);
}

// Moves a task to a column of its own project at the place given. The other tasks keep theirs, so
// a fractional place puts it between two neighbours: 1.5 stands between 1 and 2.
Result<void> task_reposition(sqlite3* conn, int64_t task_id, int64_t column_id, double ord) {
  int64_t project_id = 0;
  {
    // The block ends the lookup statement before anything is written.
    Stmt lookup(conn, "SELECT project_id FROM tasks WHERE id = ?1");
    if (!lookup.ok() || !lookup.bind(1, task_id).step()) return fail("tarefa não encontrada");
    project_id = lookup.int64(0);
  }
  auto column = task_column_resolve(conn, project_id, column_id);
  if (!column) return std::move(column).take_error();
  // The resolver answers a foreign or unknown column with another one; for a move that is an
  // error, so a difference is refused.
  if (*column != column_id) return fail("coluna de outro projeto");
  // A move between two done columns keeps the completion time, and leaving a done column clears
  // it.
  Stmt move(conn,
            "UPDATE tasks SET column_id = ?1, ord = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
            "done_at = CASE WHEN (SELECT done FROM board_columns b WHERE b.id = ?1) = 1 "
            "THEN COALESCE(done_at, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) END WHERE id = ?3");
  return move.bind(1, column_id).bind(2, ord).bind(3, task_id).run();
}

// Deleting an unknown id is no error. import_items_prune runs after the delete, so that it sees
// the table without the task.
Result<void> task_remove(sqlite3* conn, int64_t task_id) {
  Stmt remove(conn, "DELETE FROM tasks WHERE id = ?1");
  TRY(remove.bind(1, task_id).run());
  return import_items_prune(conn);
}

// Adds minutes and gives the new total: 45 stored and 30 added return 75. Each call takes 1 to
// 600, so time cannot be taken away here.
Result<int64_t> task_time_add(sqlite3* conn, int64_t task_id, int64_t minutes) {
  if (minutes < 1 || minutes > 600) return fail("minutos fora do intervalo");
  Stmt add(
      conn,
      "UPDATE tasks SET spent_min = spent_min + ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?2");
  // The sum is made inside the statement, so no total read earlier can overwrite a newer one.
  TRY(add.bind(1, minutes).bind(2, task_id).run());
  Stmt total(conn, "SELECT spent_min FROM tasks WHERE id = ?1");
  // An unknown id passes the update without a change and is noticed here, where there is no row to
  // read.
  if (!total.ok() || !total.bind(1, task_id).step()) return fail("tarefa não encontrada");
  return total.int64(0);
}

// Sets or clears the block in the calendar. Without a start both values are cleared and `minutes`
// is ignored; start and length are thus written as a pair.
Result<void> task_schedule_set(sqlite3* conn, int64_t task_id, const std::optional<std::string>& start,
                               std::optional<int64_t> minutes) {
  if (!start) {
    Stmt clear(conn,
               "UPDATE tasks SET sched_start = NULL, sched_min = NULL, "
               "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
    return clear.bind(1, task_id).run();
  }
  if (!slot_shape(*start)) return fail("horário no formato AAAA-MM-DDTHH:MM");
  // No length means an hour. The limits are inclusive: 5 and 720 pass, 4 and 721 do not.
  const int64_t length = minutes.value_or(60);
  if (length < 5 || length > 720) return fail("duração entre 5 minutos e 12 horas");
  Stmt set(conn,
           "UPDATE tasks SET sched_start = ?1, sched_min = ?2, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
           "WHERE id = ?3");
  return set.bind(1, *start).bind(2, length).bind(3, task_id).run();
}

// --- task queries ---

namespace {

// Reads the tasks matching `condition` into one record, read into again and again, and hands each
// to `each`: a month of the calendar costs its rows, not a record per row.
Result<void> tasks_each_where(sqlite3* conn, std::string_view condition, const std::vector<SqlValue>& params,
                              const std::function<void(const CalendarTask&)>& each) {
  // The four extra columns follow the 31 of the task, at 31 to 34. LEFT JOIN keeps tasks without a
  // column, with an empty name and not done. `condition` is SQL joined in as it stands, using the
  // names t, p and b; values belong in `params`.
  std::string sql = "SELECT " + task_columns_qualified() +
                    ", p.name, COALESCE(b.name, ''), b.color, COALESCE(b.done, 0)\n"
                    "FROM tasks t JOIN projects p ON p.id = t.project_id "
                    "LEFT JOIN board_columns b ON b.id = t.column_id\n"
                    "WHERE p.archived_at IS NULL AND (";
  // The parentheses around it matter: with "x OR y" and none, the OR would bring back tasks of
  // archived projects.
  sql += condition;
  sql += ")";
  Query q(conn, sql);
  TRY(q.ready());
  // SQLite takes a parameter without a value as NULL and would quietly match nothing, so a wrong
  // number of values is reported instead.
  if (static_cast<size_t>(q.parameters()) != params.size()) return fail(sqlite3_errstr(SQLITE_RANGE));
  for (size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);
  TRY(q.ready());
  CalendarTask row{};
  while (q.next()) {
    sqlite3_stmt* s = q.row();
    int64_t done = 0;
    // A failed read may leave parts of a row in the record, so it is not handed on; the next good
    // row overwrites them.
    if (!task_read(s, row.task) || !col_text(s, 31, row.project) || !col_text(s, 32, row.column) ||
        !col_text(s, 33, row.column_color) || !col_int(s, 34, done))
      continue;
    row.done = done == 1;
    // The record is overwritten by the next row; a receiver that wants to keep it has to copy it.
    each(row);
  }
  return {};
}

// The rows of the days from `from` to `to`: a block's day is its first ten characters; comparing
// the whole start with the day after `to` (its last digit raised by one) selects the same rows and
// lets the block index serve the range. The two index ranges give ids, and the rows are then read
// in id order, page after page.
std::string calendar_day_after(std::string_view to) {
  // The result need not be a real day; it only has to sort rightly. "2024-05-31" gives
  // "2024-05-32", above "2024-05-31T23:59" and below "2024-06-01". A last 9 becomes ":", the sign
  // after "9", so "2024-05-2:" still stands below "2024-05-30". The text must not be empty.
  std::string after_to(to);
  after_to.back() = static_cast<char>(after_to.back() + 1);
  return after_to;
}

// Hands over each task due on a day of the range or with a block starting on one, both ends
// included. The order is that of the query, with no sorting by day.
Result<void> calendar_tasks_each(sqlite3* conn, std::string_view from, std::string_view to,
                                 const std::function<void(const CalendarTask&)>& each,
                                 const std::optional<std::string>& scope = std::nullopt) {
  // Comes first because the text comparisons, and the raised last digit, only work on texts of
  // this form.
  if (!date_ymd_check(from) || !date_ymd_check(to)) return fail("datas no formato AAAA-MM-DD");
  // A task both due and scheduled in the range is given twice by UNION ALL, but IN only asks
  // whether the id is present, so it is handed over once.
  std::string range =
      "t.id IN (SELECT id FROM tasks WHERE due BETWEEN ?1 AND ?2 "
      "UNION ALL SELECT id FROM tasks WHERE sched_start >= ?1 AND sched_start < ?3)";
  // The order follows ?1 to ?3. The scope is added together with its ?4, since tasks_each_where
  // refuses a number of values that differs from the parameters.
  std::vector<SqlValue> params{std::string(from), std::string(to), calendar_day_after(to)};
  if (scope) {
    range += " AND p.scope = ?4";
    params.emplace_back(*scope);
  }
  return tasks_each_where(conn, range, params, each);
}

}  // namespace

Result<std::vector<CalendarTask>> tasks_query_where(sqlite3* conn, std::string_view condition,
                                                    const std::vector<SqlValue>& params) {
  std::vector<CalendarTask> out;
  // push_back copies the row, as the one record behind it is about to be filled again.
  TRY(tasks_each_where(conn, condition, params, [&out](const CalendarTask& row) { out.push_back(row); }));
  return out;
}

Result<std::vector<CalendarTask>> calendar_tasks_load(sqlite3* conn, std::string_view from, std::string_view to) {
  std::vector<CalendarTask> out;
  TRY(calendar_tasks_each(conn, from, to, [&out](const CalendarTask& row) { out.push_back(row); }));
  return out;
}

Result<std::vector<CalendarTask>> tasks_unscheduled_load(sqlite3* conn, int64_t limit) {
  // All matching rows are loaded and the limit is applied after the sort; cutting earlier would
  // keep whichever tasks the query gave first.
  auto rows = tasks_query_where(conn, "t.sched_start IS NULL AND COALESCE(b.done, 0) = 0", {});
  if (!rows) return rows;
  auto& list = *rows;
  // Tasks with a due day come first, earlier days before later ones, then higher priority. Due
  // 05-01 with priority 0 stands before due 05-02 with priority 4, and both before a task without
  // a day. Equal tasks keep the order of the query.
  std::stable_sort(list.begin(), list.end(), [](const CalendarTask& a, const CalendarTask& b) {
    const auto& x = a.task;
    const auto& y = b.task;
    if (x.due.has_value() != y.due.has_value()) return x.due.has_value();
    if (x.due && *x.due != *y.due) return *x.due < *y.due;
    return x.priority > y.priority;
  });
  // A limit below 1 gives an empty list; testing it first also keeps a negative number out of the
  // unsigned comparison.
  if (limit < 1)
    list.clear();
  else if (static_cast<uint64_t>(limit) < list.size())
    list.resize(static_cast<size_t>(limit));
  return rows;
}

Result<std::vector<OpenTask>> tasks_open_load(sqlite3* conn, int64_t limit, const std::optional<std::string>& scope) {
  // Sorts in SQL by the same rule as the unscheduled list: due days first and ascending, then
  // priority downwards. A NULL scope switches its condition off, so one statement serves both
  // cases.
  Query q(conn, "SELECT " + task_columns_qualified() +
                    ", p.name, COALESCE(b.name, '')\n"
                    "FROM tasks t JOIN projects p ON p.id = t.project_id "
                    "LEFT JOIN board_columns b ON b.id = t.column_id\n"
                    "WHERE COALESCE(b.done, 0) = 0 AND p.archived_at IS NULL AND (?2 IS NULL OR p.scope = ?2)\n"
                    "ORDER BY t.due IS NULL, t.due, t.priority DESC LIMIT ?1");
  TRY(q.bind(1, limit).bind(2, scope ? SqlValue(*scope) : SqlValue(nullptr)).ready());
  std::vector<OpenTask> out;
  while (q.next()) {
    sqlite3_stmt* s = q.row();
    auto t = task_from_row(s);
    OpenTask row{};
    // Project and column names follow the task's own columns; a row with any unreadable value is
    // skipped, although it has counted towards the limit.
    if (!t || !col_text(s, 31, row.project) || !col_text(s, 32, row.column)) continue;
    row.task = std::move(*t);
    out.push_back(std::move(row));
  }
  return out;
}

// --- command bodies ---

Result<std::vector<Project>> projects_list(AppDb& db) {
  // The guard holds the lock until the function returns, so the connection is used only while `g`
  // lives. The other command bodies follow the same pattern.
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return projects_load(g->conn());
}

Result<int64_t> project_save(AppDb& db, const std::optional<int64_t>& id, const std::string& scope,
                             const std::string& name, const std::optional<std::string>& description,
                             const std::optional<MethodSetup>& setup) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // An absent description is stored as an empty text, also in an edit, where it replaces the old
  // one.
  auto saved = project_upsert(g->conn(), id, scope, name, description.value_or(""), setup);
  if (!saved) return saved;
  // Whether an id was sent decides the action's name; the record carries the id that came back,
  // which for a new project exists only now.
  TRY(audit(g->conn(), id ? "project.update" : "project.create", Json{{"id", *saved}}));
  return saved;
}

Result<void> project_archive(AppDb& db, int64_t id, bool archived) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  TRY(project_archived_set(g->conn(), id, archived));
  return audit(g->conn(), archived ? "project.archive" : "project.unarchive", Json{{"id", id}});
}

Result<void> project_methods(AppDb& db, int64_t id, const MethodSetup& setup) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  TRY(project_methods_set(g->conn(), id, setup));
  // The record keeps the methods as sent, before methods_normalize has dropped or reordered any.
  return audit(g->conn(), "project.methods", Json{{"id", id}, {"methods", setup.methods}});
}

Result<void> project_para(AppDb& db, int64_t id, const std::string& kind,
                          const std::optional<std::string>& brain_path) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // No audit record is written for this change.
  return project_para_set(g->conn(), id, kind, brain_path);
}

Result<void> project_review_done(AppDb& db, int64_t id, const std::string& day) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return project_review_set(g->conn(), id, day);
}

Result<JsonText> board_get(AppDb& db, int64_t project_id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return board_json_load(g->conn(), project_id);
}

Result<Board> columns_save(AppDb& db, int64_t project_id, const std::vector<Column>& columns) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // The stored board is read back under the same lock, so the answer holds the ids of new columns
  // and the tasks that were moved, with no other holder's change in between.
  TRY(board_columns_store(g->conn(), project_id, columns));
  return board_load(g->conn(), project_id);
}

Result<int64_t> task_save(AppDb& db, const Task& task) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto saved = task_upsert(g->conn(), task);
  // Failures and edits end here; only a newly created task is audited.
  if (!saved || task.id) return saved;
  TRY(audit(g->conn(), "task.create", Json{{"id", *saved}, {"project", task.project_id}}));
  return saved;
}

Result<void> task_move(AppDb& db, int64_t id, int64_t column_id, double ord) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return task_reposition(g->conn(), id, column_id, ord);
}

Result<void> task_delete(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  TRY(task_remove(g->conn(), id));
  return audit(g->conn(), "task.delete", Json{{"id", id}});
}

Result<int64_t> task_log_time(AppDb& db, int64_t id, int64_t minutes) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return task_time_add(g->conn(), id, minutes);
}

Result<void> task_schedule(AppDb& db, int64_t id, const std::optional<std::string>& start,
                           const std::optional<int64_t>& minutes) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return task_schedule_set(g->conn(), id, start, minutes);
}

Result<Listing<OpenTask>> tasks_open(AppDb& db, const std::optional<int64_t>& limit,
                                     const std::optional<std::string>& scope) {
  // Checked before the lock, so a malformed scope does not wait for the database.
  if (scope && !scope_key_check(*scope)) return fail("escopo inválido");
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto rows = tasks_open_load(g->conn(), row_limit(limit), scope);
  if (!rows) return std::move(rows).take_error();
  return Listing<OpenTask>{std::move(*rows)};
}

Result<JsonText> calendar_range(AppDb& db, const std::string& from, const std::string& to,
                                const std::optional<std::string>& scope) {
  if (scope && !scope_key_check(*scope)) return fail("escopo inválido");
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // The answer is written while the rows are read, byte for byte the listing's JSON.
  JsonText out;
  out.text = "[";
  // Room for the rows, each taken about as long as the first: a busy month's text grows without
  // copies of itself. The count reads the two indexes only.
  int64_t rows = 0;
  // This test only protects the count, since calendar_day_after needs a well-formed day. Bad dates
  // are answered with an error by calendar_tasks_each below.
  if (date_ymd_check(from) && date_ymd_check(to)) {
    Stmt count(g->conn(),
               "SELECT (SELECT count(*) FROM tasks WHERE due BETWEEN ?1 AND ?2) + "
               "(SELECT count(*) FROM tasks WHERE sched_start >= ?1 AND sched_start < ?3)");
    // May exceed the rows written: a task both due and scheduled counts twice, and tasks of
    // archived projects or other scopes count too. That is enough for sizing the buffer, and a
    // failure leaves it at 0.
    if (count.bind(1, from).bind(2, to).bind(3, calendar_day_after(to)).step()) rows = count.int64(0);
  }
  TRY(calendar_tasks_each(
      g->conn(), from, to,
      [&out, rows](const CalendarTask& row) {
        // Only the opening bracket is there, so no comma is due. The size is read before the row
        // is appended.
        const bool first = out.text.size() == 1;
        if (!first) out.text += ',';
        calendar_task_to_json(row, out.text);
        // Reserves a total, not an addition: with 801 bytes after the first row and 40 rows
        // counted, 801 * 5 / 4 = 1001 and 1001 * 40 = 40,040 bytes.
        if (first && rows > 1) out.text.reserve(out.text.size() * 5 / 4 * static_cast<size_t>(rows));
      },
      scope));
  out.text += ']';
  return out;
}

Result<Listing<CalendarTask>> calendar_unscheduled(AppDb& db, const std::optional<int64_t>& limit) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto rows = tasks_unscheduled_load(g->conn(), row_limit(limit));
  if (!rows) return std::move(rows).take_error();
  return Listing<CalendarTask>{std::move(*rows)};
}
