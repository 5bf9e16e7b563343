#pragma once
// Work management: projects with their method set-up, Kanban boards and their columns, the task
// record shared by every working method, the writes of single tasks and the cross-project task
// lists (open tasks, calendar range, calendar tray), with the bodies of their commands.
//
// Operations that take a `sqlite3*` expect the caller to hold db_lock for the whole call. They
// validate their arguments before the first write and answer one Portuguese message, or the
// database's own error text with no lead-in. Only two of them are multi-statement writes that
// must be atomic (creating a project, replacing a board's columns); both use a savepoint, so they
// may run inside a caller's open transaction without opening a second one.
//
// Command bodies (the functions that take `AppDb&`) take db_lock themselves ("banco indisponível"
// when it is poisoned), run one operation, write the audit entry where one is due while still
// holding the lock, and answer the operation's value.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// One board column as the page sees it. `done` marks the column whose tasks count as finished.
struct Column {
  std::optional<int64_t> id;
  std::string name;
  std::optional<std::string> color;
  std::optional<int64_t> wip;
  bool done;
};
void to_json(OJson& j, const Column& c);

// The method choice sent when a project is created or reconfigured.
struct MethodSetup {
  std::vector<std::string> methods;
  std::optional<std::string> preset;
  std::optional<std::string> focus_rule;
  std::optional<int64_t> review_day;
  std::vector<Column> columns;
};

template <>
struct decode::Record<Column> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields =
      std::make_tuple(field("id", &Column::id, Rule::optional), field("name", &Column::name),
                      field("color", &Column::color, Rule::optional), field("wip", &Column::wip, Rule::optional),
                      field("done", &Column::done));
};

template <>
struct decode::Record<MethodSetup> {
  static constexpr std::string_view name = "MethodSetup";
  static constexpr auto fields =
      std::make_tuple(field("methods", &MethodSetup::methods), field("preset", &MethodSetup::preset, Rule::optional),
                      field("focusRule", &MethodSetup::focus_rule, Rule::optional),
                      field("reviewDay", &MethodSetup::review_day, Rule::optional),
                      field("columns", &MethodSetup::columns, Rule::defaulted));
};

// One task: a row of `tasks`, with the members of every working method. Members kept up by
// operations of their own (ord, done_at, created_at, spent_min, sched_start, sched_min) are read
// and written like the others but ignored by task_upsert.
struct Task {
  std::optional<int64_t> id;  // none: not stored yet
  int64_t project_id;
  std::optional<int64_t> column_id;
  std::string title;
  std::string notes;
  int64_t priority;  // 0 none .. 4 urgent
  std::optional<std::string> due;
  std::optional<int64_t> estimate_min;
  std::vector<std::string> labels;
  std::vector<Json> checklist;  // elements carried unread; objects with their keys sorted
  std::optional<std::string> note_path;
  double ord;
  std::optional<std::string> done_at;
  std::optional<std::string> created_at;
  std::optional<int64_t> quadrant;
  std::optional<std::string> focus_day;
  std::optional<int64_t> focus_slot;
  int64_t spent_min;
  std::optional<std::string> sched_start;
  std::optional<int64_t> sched_min;
  bool milestone;
  std::optional<std::string> gtd_list;
  std::optional<std::string> context;
  std::optional<int64_t> energy;
  std::optional<std::string> waiting_for;
  std::optional<std::string> waiting_since;
  std::optional<int64_t> points;
  std::optional<int64_t> sprint_id;
  std::optional<int64_t> kr_id;
  std::optional<int64_t> scope_id;
  std::optional<std::string> prio;  // the JSON text of the prioritisation object, never parsed here
};

// Read by key (keys visited in ascending byte order, the first bad one refused; `projectId`, then
// `title`, must be present) or by position (31 values in this order; the tail from `notes` on may
// be left off except `due`, `estimateMin` and `notePath`, and a short array is refused with the
// position of the first missing member without a default).
template <>
struct decode::Record<Task> {
  static constexpr std::string_view name = "Task";
  static constexpr auto fields = std::make_tuple(
      field("id", &Task::id, Rule::optional), field("projectId", &Task::project_id),
      field("columnId", &Task::column_id, Rule::optional), field("title", &Task::title),
      field("notes", &Task::notes, Rule::defaulted), field("priority", &Task::priority, Rule::defaulted),
      field("due", &Task::due, Rule::optional), field("estimateMin", &Task::estimate_min, Rule::optional),
      field("labels", &Task::labels, Rule::defaulted), field("checklist", &Task::checklist, Rule::defaulted),
      field("notePath", &Task::note_path, Rule::optional), field("ord", &Task::ord, Rule::defaulted),
      field("doneAt", &Task::done_at, Rule::optional_defaulted),
      field("createdAt", &Task::created_at, Rule::optional_defaulted),
      field("quadrant", &Task::quadrant, Rule::optional_defaulted),
      field("focusDay", &Task::focus_day, Rule::optional_defaulted),
      field("focusSlot", &Task::focus_slot, Rule::optional_defaulted),
      field("spentMin", &Task::spent_min, Rule::defaulted),
      field("schedStart", &Task::sched_start, Rule::optional_defaulted),
      field("schedMin", &Task::sched_min, Rule::optional_defaulted),
      field("milestone", &Task::milestone, Rule::defaulted),
      field("gtdList", &Task::gtd_list, Rule::optional_defaulted),
      field("context", &Task::context, Rule::optional_defaulted),
      field("energy", &Task::energy, Rule::optional_defaulted),
      field("waitingFor", &Task::waiting_for, Rule::optional_defaulted),
      field("waitingSince", &Task::waiting_since, Rule::optional_defaulted),
      field("points", &Task::points, Rule::optional_defaulted),
      field("sprintId", &Task::sprint_id, Rule::optional_defaulted),
      field("krId", &Task::kr_id, Rule::optional_defaulted),
      field("scopeId", &Task::scope_id, Rule::optional_defaulted),
      field("prio", &Task::prio, Rule::optional_defaulted));
};

// Writes all 31 members in record order, none left out (null for none); `ord` always with a
// fraction or an exponent, `prio` as a JSON string.
void to_json(OJson& j, const Task& t);
// The same object appended to `out` as compact text, byte for byte what json_write gives for the
// tree, without building one.
void task_to_json(const Task& t, std::string& out);
void to_json(OJson& j, Task&& t);  // moves the texts out

// A project as `projects_list` answers it.
struct Project {
  int64_t id;
  std::string scope;
  std::string name;
  std::string description;
  bool archived;
  int64_t open;                      // tasks not in a done column, tasks without a column included
  int64_t done;                      // tasks in a done column
  std::vector<std::string> methods;  // normalised: "kanban" first, known ids only, no repeats
  std::optional<std::string> preset;
  std::string focus_rule;
  std::optional<int64_t> review_day;
  std::optional<std::string> review_at;
  std::string para_kind;
  std::optional<std::string> brain_path;
};
void to_json(OJson& j, const Project& p);

// A project's columns by position and all its tasks by position (any column or none).
struct Board {
  std::vector<Column> columns;
  std::vector<Task> tasks;
};
void to_json(OJson& j, const Board& b);
void to_json(OJson& j, Board&& b);
// The same JSON, written straight to text: a large board costs more as a JSON tree than its query.
void write_json(const Board& b, std::string& out);

// One element of `tasks_open`: the task with its project's and column's names ("" for none).
struct OpenTask {
  Task task;
  std::string project;
  std::string column;
};
void to_json(OJson& j, const OpenTask& t);
void to_json(OJson& j, OpenTask&& t);

// One element of the calendar lists: as OpenTask, plus the column's colour (none when the
// column has none or the task has no column) and whether the column is a done column.
struct CalendarTask {
  Task task;
  std::string project;
  std::string column;
  std::optional<std::string> column_color;
  bool done;
};
void to_json(OJson& j, const CalendarTask& t);
void to_json(OJson& j, CalendarTask&& t);

// A command's list answer: written as a JSON array; given as an rvalue, its rows are moved out.
template <class Row>
struct Listing {
  std::vector<Row> rows;
};
void to_json(OJson& j, const Listing<OpenTask>& l);
void to_json(OJson& j, Listing<OpenTask>&& l);
void to_json(OJson& j, const Listing<CalendarTask>& l);
void to_json(OJson& j, Listing<CalendarTask>&& l);
// The same text, written without the tree: a month of a busy calendar is megabytes.
void write_json(const Listing<CalendarTask>& l, std::string& out);
// One calendar row as the listing writes it.
void calendar_task_to_json(const CalendarTask& r, std::string& out);

// --- the task record ---

// The 31 task columns in record order, unqualified, separated by ", ". A row whose first 31
// columns follow this list can be read with task_from_row.
extern const std::string_view task_columns;

// Reads a Task from a JSON value (object or array; see decode::Record<Task>). Fails with the
// reader's description of the first refusal.
Result<Task> task_from_json(const Json& value);

// Reads columns 0..30 of the current row of `row`. Fails (the row is unreadable) when a column
// holds a value of another kind than its member needs, or NULL where the member has no none:
// title, notes, labels, checklist, project_id, priority, spent_min, ord, milestone. A labels or
// checklist text that is not the JSON array it should be reads as an empty list.
Result<Task> task_from_row(sqlite3_stmt* row);
// The same into a record read before, whose buffers it keeps; false for a row that cannot be read.
bool task_read(sqlite3_stmt* row, Task& into);

// --- projects ---

// `project_upsert`. The name is trimmed ("dê um nome ao projeto" when nothing is left), then the
// scope checked ("escopo inválido"). With an id: updates scope, name and description only (the
// setup is ignored) and fails with "projeto não encontrado" when no project has that id. Without
// one, atomically: checks the setup (method_setup_check), inserts the project with the setup's
// columns, or the three default columns when there is no setup or it has no columns, and stores
// the normalised methods, preset, focus rule (default "mit3") and review day. Writes no audit
// entry. Answers the project's id.
Result<int64_t> project_upsert(sqlite3* conn, std::optional<int64_t> id, std::string_view scope, std::string_view name,
                               std::string_view description, const std::optional<MethodSetup>& setup);

// First failure of: focus rule other than "mit3", "135", "ivy" ("regra do foco desconhecida"); a
// review day outside 0..6 ("dia da revisão inválido"); a column whose trimmed name is empty ("toda
// coluna precisa de nome").
Result<void> method_setup_check(const MethodSetup& setup);

// "kanban" first, then each known method id in input order without repeats; others dropped.
std::vector<std::string> methods_normalize(const std::vector<std::string>& ids);

// Stores the setup's normalised methods, its focus rule (kept when none) and review day (cleared
// when none); preset and columns are not stored. "projeto não encontrado" when no project matched.
Result<void> project_methods_set(sqlite3* conn, int64_t id, const MethodSetup& setup);

// Sets archived_at to now (again, when already archived) or clears it. An unknown id is no error.
Result<void> project_archived_set(sqlite3* conn, int64_t id, bool archived);

// Stores the day of the last weekly review; by form only ("data no formato AAAA-MM-DD").
Result<void> project_review_set(sqlite3* conn, int64_t id, std::string_view day);

// Stores the PARA drawer ("gaveta desconhecida" unless "project", "area" or "resource") and the
// knowledge-base folder, trimmed; none or blank clears it; "..", a leading "/" or "\" or any ":"
// fails with "a pasta precisa ser um caminho dentro da base de conhecimento".
Result<void> project_para_set(sqlite3* conn, int64_t id, std::string_view kind,
                              const std::optional<std::string>& brain_path);

// Gives a new project the default board ("A fazer", "Fazendo", "Feito") and answers the id of its
// first column, where new tasks start.
Result<int64_t> default_columns_insert(sqlite3* conn, int64_t project_id);

// Every project of every scope: active ones first, each group by name without ASCII case.
// Unreadable rows are left out; a failure while stepping ends the list.
Result<std::vector<Project>> projects_load(sqlite3* conn);

// --- board columns ---

// The project's columns by `ord` and its tasks by `ord`; an unknown project gives two empty lists.
Result<Board> board_load(sqlite3* conn, int64_t project_id);
// board_load's board as the JSON write_json gives it, written while the rows are read.
Result<JsonText> board_json_load(sqlite3* conn, int64_t project_id);

// Replaces the project's columns atomically: listed columns take positions 1, 2, 3, ... (updated
// by id, inserted without one), tasks in a column that disappears or in none move to the first
// column, unlisted columns are deleted, then completion times are synced. Fails, changing
// nothing, with "o quadro precisa de pelo menos uma coluna", "toda coluna precisa de nome" or
// "coluna de outro projeto" (an id that is not a column of this project).
Result<void> board_columns_store(sqlite3* conn, int64_t project_id, const std::vector<Column>& columns);

// The column a task of the project goes to: the given one when it belongs to the project, else
// the project's first column, creating the default columns when it has none ("projeto não
// encontrado" when the project does not exist). Opens no transaction.
Result<int64_t> task_column_resolve(sqlite3* conn, int64_t project_id, std::optional<int64_t> column_id);

// The project's first column by `ord`, or none.
Result<std::optional<int64_t>> board_first_column(sqlite3* conn, int64_t project_id);

// Gives every task of the project in a done column a completion time (an existing one stays) and
// clears it on every other task of the project. Only rows whose value changes are written;
// updated_at is not touched.
Result<void> task_done_at_sync(sqlite3* conn, int64_t project_id);

// --- task writes (none opens a transaction) ---

// `task_upsert`: checks the record (title, due, quadrant, focus place, GTD list, energy and
// waiting day, points, prioritisation; the first failure is the answer and nothing is written),
// then, for an update, that a task with that id exists in that project ("tarefa não encontrada";
// nothing written). Frees the focus place another task of the project holds on the same day and
// slot, resolves the column, and inserts the task at the end of its column or updates it, with a
// completion time exactly while its column is a done column (an earlier time stays). No other
// task's completion time is touched. Answers the task's id. Writes no audit entry.
Result<int64_t> task_upsert(sqlite3* conn, const Task& task);

// Moves a task to a column of its own project at position `ord` ("tarefa não encontrada",
// "coluna de outro projeto"), giving it a completion time as task_upsert does.
Result<void> task_reposition(sqlite3* conn, int64_t task_id, int64_t column_id, double ord);

// Deletes the task; an unknown id is no error. Writes no audit entry.
Result<void> task_remove(sqlite3* conn, int64_t task_id);

// Adds 1..600 minutes ("minutos fora do intervalo") to the task's logged time and answers the new
// total ("tarefa não encontrada" for an unknown id).
Result<int64_t> task_time_add(sqlite3* conn, int64_t task_id, int64_t minutes);

// Sets the calendar block (start "AAAA-MM-DDTHH:MM", else "horário no formato AAAA-MM-DDTHH:MM";
// minutes 5..720, 60 when none, else "duração entre 5 minutos e 12 horas") or, without a start,
// clears it. An unknown id is no error.
Result<void> task_schedule_set(sqlite3* conn, int64_t task_id, const std::optional<std::string>& start,
                               std::optional<int64_t> minutes);

// One more than the largest `ord` of the project's tasks in the column; 1 in an empty column.
Result<double> task_next_ord(sqlite3* conn, int64_t project_id, int64_t column_id);

// --- task queries (read only, archived projects left out) ---

// A value bound to a positional parameter.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Tasks with project name, column name, colour and done flag, for a fixed condition of the
// caller over `t` (tasks), `p` (projects) and `b` (board columns), kept inside parentheses; the
// parameters are bound to ?1, ?2, ... and must match the condition's count. No order.
Result<std::vector<CalendarTask>> tasks_query_where(sqlite3* conn, std::string_view condition,
                                                    const std::vector<SqlValue>& params);

// Tasks due in [from, to], or whose calendar block starts on a day in it; done tasks included.
// Both days by form ("datas no formato AAAA-MM-DD").
Result<std::vector<CalendarTask>> calendar_tasks_load(sqlite3* conn, std::string_view from, std::string_view to);

// Open tasks (no done column) without a calendar block: with a due day first by due day, then
// the others; within a day highest priority first; ties in database order. At most `limit`.
Result<std::vector<CalendarTask>> tasks_unscheduled_load(sqlite3* conn, int64_t limit);

// Open tasks in the same order (ties unpromised), at most `limit`; a negative limit is no limit.
// With `scope`, only the tasks of that scope's projects.
Result<std::vector<OpenTask>> tasks_open_load(sqlite3* conn, int64_t limit,
                                              const std::optional<std::string>& scope = std::nullopt);

// --- command bodies ---

Result<std::vector<Project>> projects_list(AppDb& db);
// Audit "project.create" or "project.update" with {id}. An absent description is "".
Result<int64_t> project_save(AppDb& db, const std::optional<int64_t>& id, const std::string& scope,
                             const std::string& name, const std::optional<std::string>& description,
                             const std::optional<MethodSetup>& setup);
// Audit "project.archive" or "project.unarchive" with {id}.
Result<void> project_archive(AppDb& db, int64_t id, bool archived);
// Audit "project.methods" with {id, methods} (the methods as received, not normalised).
Result<void> project_methods(AppDb& db, int64_t id, const MethodSetup& setup);
Result<void> project_para(AppDb& db, int64_t id, const std::string& kind, const std::optional<std::string>& brain_path);
Result<void> project_review_done(AppDb& db, int64_t id, const std::string& day);

Result<JsonText> board_get(AppDb& db, int64_t project_id);
// The board after the change, read under the same hold of the lock.
Result<Board> columns_save(AppDb& db, int64_t project_id, const std::vector<Column>& columns);
// Audit "task.create" with {id, project} for a new task; none for an update.
Result<int64_t> task_save(AppDb& db, const Task& task);
Result<void> task_move(AppDb& db, int64_t id, int64_t column_id, double ord);
// Audit "task.delete" with {id}, also when no task had that id.
Result<void> task_delete(AppDb& db, int64_t id);
Result<int64_t> task_log_time(AppDb& db, int64_t id, int64_t minutes);
Result<void> task_schedule(AppDb& db, int64_t id, const std::optional<std::string>& start,
                           const std::optional<int64_t>& minutes);
// At most 50 rows without a limit, else at most 500 (0 gives none, a negative value every row).
// A scope given ("escopo inválido" unless a scope's text) keeps the tasks of its projects.
Result<Listing<OpenTask>> tasks_open(AppDb& db, const std::optional<int64_t>& limit,
                                     const std::optional<std::string>& scope);

// A scope as for tasks_open.
Result<JsonText> calendar_range(AppDb& db, const std::string& from, const std::string& to,
                                const std::optional<std::string>& scope);
// The limit as tasks_open works it out.
Result<Listing<CalendarTask>> calendar_unscheduled(AppDb& db, const std::optional<int64_t>& limit);
