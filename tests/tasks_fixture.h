#pragma once
// A real encrypted database migrated to the latest schema, reached through the command
// dispatcher, for the work-management tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "db.h"
#include "lib/gate.h"
#include "security.h"
#include "tasks.h"

struct Work : ::testing::Test {
  std::filesystem::path dir;
  AppMode mode;
  AppDb db;
  Sec sec;
  App app;

  void SetUp() override {
    char tmpl[] = "/tmp/quorvelle-tasks-XXXXXX";
    dir = mkdtemp(tmpl);
    db.db_path = dir / "quorvelle.db";
    db.backups_dir = dir / "backups";
    auto c = db_open(db.db_path, std::string(64, 't'));
    ASSERT_TRUE(c.ok()) << c.error();
    auto m = db_migrate(c->get());
    ASSERT_TRUE(m.ok()) << m.error();
    db.conn = std::move(*c);
    mode.data_dir = dir.string();
    app.db = &db;
    app.sec = &sec;
    app.mode = &mode;
  }
  void TearDown() override {
    db.conn.reset();
    std::filesystem::remove_all(dir);
  }

  sqlite3* conn() { return db.conn.get(); }
  void exec(const std::string& sql) {
    auto r = sql_exec(conn(), sql);
    ASSERT_TRUE(r.ok()) << r.error() << " in " << sql;
  }
  int64_t count(const std::string& sql) {
    Stmt s(conn(), sql);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.step() ? s.int64(0) : -1;
  }
  // The first column of the first row as text; "NULL" for a null, "<nenhuma linha>" without rows.
  std::string text(const std::string& sql) {
    Stmt s(conn(), sql);
    EXPECT_TRUE(s.ok()) << s.error() << " in " << sql;
    if (!s.step()) return "<nenhuma linha>";
    return s.is_null(0) ? "NULL" : s.text(0);
  }
  // Every audit entry as "action detail", oldest first, one a line.
  std::string audit() {
    Stmt s(conn(), "SELECT action || ' ' || detail FROM audit_log ORDER BY id");
    std::string out;
    while (s.step()) out += s.text(0) + "\n";
    return out;
  }

  Answer send(const std::string& name, const std::string& args = "{}") {
    std::promise<Answer> done;
    auto f = done.get_future();
    Call c;
    c.name = name;
    auto parsed = json_parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    c.args = parsed.ok() ? *parsed : Json::object();
    c.respond = [&done](Answer a) { done.set_value(std::move(a)); };
    serve_call(app, std::move(c));
    return f.get();
  }
  // The answer's JSON text of a call that must succeed.
  std::string ok(const std::string& name, const std::string& args = "{}") {
    Answer a = send(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args << " → " << a.text;
    return a.text;
  }
  // The message of a call that must fail.
  std::string err(const std::string& name, const std::string& args = "{}") {
    Answer a = send(name, args);
    EXPECT_FALSE(a.ok) << name << " " << args << " → " << a.text;
    return a.text;
  }
  int64_t ok_id(const std::string& name, const std::string& args) { return std::stoll(ok(name, args)); }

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
