#pragma once
// A live database reached through the command dispatcher, with the builders the work-management
// tests make their projects and tasks with.
#include <string>

#include "fixtures/live.h"
#include "tasks.h"

struct Work : LiveApp {
  // A personal project with the default board; its columns get ids 3p-2, 3p-1, 3p in a fresh database.
  int64_t project(const std::string& name = "Projeto") {
    return ok_id("project_save", R"({"scope":"personal","name":")" + name + R"("})");
  }
  int64_t task(int64_t project_id, const std::string& fields = "") {
    return ok_id("task_save", R"({"task":{"projectId":)" + std::to_string(project_id) + R"(,"title":"Tarefa")" +
                                  (fields.empty() ? "" : "," + fields) + "}}");
  }
  // The id of the project's column with that name.
  int64_t column(int64_t project_id, const std::string& name) {
    return count("SELECT id FROM board_columns WHERE project_id = " + std::to_string(project_id) + " AND name = '" +
                 name + "'");
  }
  std::string task_field(int64_t id, const std::string& column) {
    return text("SELECT " + column + " FROM tasks WHERE id = " + std::to_string(id));
  }
};
