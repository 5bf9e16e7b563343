#pragma once
// The Gantt schedule of a project: a planned start day per task and dependencies between tasks
// of one project ("task waits for on"). A bar ends at the task's due day, which this module never
// reads or writes.
//
// Each operation below except task_project_get takes db_lock itself for its whole work ("banco
// indisponível" when the lock is broken), opens no transaction, checks everything before its
// first write, and answers a database failure with the database's own text.
//
// Dependencies form no circle and join tasks of one project, as long as they are written only by
// gantt_dep_insert. Deleting a task removes its start and every dependency it takes part in, by
// the schema's cascades.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// A project's plan, written as {"starts": [[task, day], …], "deps": [[task, on], …]}.
struct GanttPlan {
  std::vector<std::pair<int64_t, std::string>> starts;  // tasks whose start day is set, in no set order
  std::vector<std::pair<int64_t, int64_t>> deps;        // by waiting task, then prerequisite
};
void to_json(OJson& j, const GanttPlan& p);
// The same text as json_write of the tree to_json builds, written straight out: a large project's
// plan holds thousands of pairs, and the tree cost more than the two statements behind it.
void write_json(const GanttPlan& p, std::string& out);

// The planned starts and the dependencies whose waiting task belongs to the project; both empty
// for a project without any or an id that names no project. Rows that cannot be read are left
// out; a failure while stepping ends that list where it stands.
Result<GanttPlan> gantt_plan_load(AppDb& db, int64_t project_id);

// Sets (a day) or clears (none) the task's planned start. A day without the shape AAAA-MM-DD
// (ten bytes, digits, "-" as the fifth and eighth) fails with "data no formato AAAA-MM-DD" before
// the task is looked up; a task that does not exist fails with "tarefa não encontrada". Clearing
// keeps the task's plan row with no day. No audit entry.
Result<void> gantt_start_store(AppDb& db, int64_t task, const std::optional<std::string>& day);

// Records that `task` starts only after `on` has finished, then writes the audit entry
// "gantt.dep" {on, task}, also when the pair was already stored (it then stays as it was).
// Refusals, in this order: "uma tarefa não depende dela mesma" (equal ids, looked up in nothing);
// "tarefa não encontrada" (either task missing, `task` first); "as duas tarefas precisam ser do
// mesmo projeto"; "isso faria um círculo: uma tarefa ficaria esperando a si mesma" when `on`
// already waits for `task`, directly or through a chain. When only the audit entry fails the
// dependency stays and the failure is the answer.
Result<void> gantt_dep_insert(AppDb& db, int64_t task, int64_t on);

// Removes the dependency; a pair that is not stored is no error. No audit entry.
Result<void> gantt_dep_delete(AppDb& db, int64_t task, int64_t on);

// The project of a task, on a connection whose db_lock the caller holds; "tarefa não encontrada"
// when no task has the id.
Result<int64_t> task_project_get(sqlite3* conn, int64_t task);
