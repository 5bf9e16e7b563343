// Reviewing the merge's conflicts: the page's view of a conflict, stored values back as SQL values,
// and switching a conflict through the real dispatcher on an encrypted live database.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "business/sync/resolve.h"
#include "common/files.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// Builds a conflict record for the view and dispatcher tests. Cells line up with `cols` by
// position, and a side given as nullopt is one where the row was deleted, which is not the same as
// a row of nulls. The key is fixed to row 1, so a test about another row sets `c.key` afterwards.
Conflict conflict(std::vector<std::string> cols, std::optional<std::vector<Json>> local,
                  std::optional<std::vector<Json>> remote, std::vector<std::string> clash = {},
                  std::string table = "tasks") {
  Conflict c;
  c.table = std::move(table);
  c.key = "[1]";
  c.cols = std::move(cols);
  c.local = std::move(local);
  c.remote = std::move(remote);
  // Starting on the remote side makes taking the local one a real switch in the tests below, while
  // taking the remote first is a choice already made.
  c.chosen = "remote";
  c.clash = std::move(clash);
  return c;
}

// Pins what the page is shown. Ids and the created_at and updated_at stamps stay out of the diff
// even where they differ, and the title comes from the local side unless that side is deleted.
TEST(ConflictView, TitleDiffAndLabels) {
  // With 300 characters and a cut at 140, the expected text holds only 'a'; a cut past 150 would
  // let a 'b' through.
  const std::string long_text = std::string(150, 'a') + std::string(150, 'b');
  struct Case {
    const char* why;
    Conflict c;
    std::string what, title, diff;
  };
  // Two near-alike results are kept apart here: a null cell reads "vazio", while a cell missing
  // from a short list reads as empty text. In the clash case the notes differ as well, "aqui"
  // against "lá", yet only `amount` is listed because the clash names it alone.
  const Case cases[] = {
      {"a long text is cut, a number written as JSON",
       conflict({"id", "title", "cost", "updated_at"}, std::vector<Json>{1, long_text, 12.5, "x"},
                std::vector<Json>{1, "curto", 3, "y"}),
       "Tarefa", std::string(140, 'a'),
       R"([["title",")" + std::string(140, 'a') + R"(","curto"],["cost","12.5","3"]])"},
      {"a settings row is titled by its key",
       conflict({"key", "value", "updated_at"}, std::vector<Json>{"profile.name", "\"A\"", "1"},
                std::vector<Json>{"profile.name", "\"B\"", "2"}, {}, "settings"),
       "Configuração", "profile.name", R"([["value","\"A\"","\"B\""]])"},
      {"a null title, a blob",
       conflict({"id", "title", "photo", "created_at"}, std::vector<Json>{1, nullptr, Json{{"blob", "AQI="}}, "a"},
                std::vector<Json>{1, nullptr, nullptr, "b"}, {}, "companies"),
       "Cliente", "vazio", R"([["photo","{\"blob\":\"AQI=\"}","vazio"]])"},
      {"the clash limits the diff",
       conflict({"id", "amount", "notes"}, std::vector<Json>{1, 100, "aqui"}, std::vector<Json>{1, 200, "lá"},
                {"amount"}, "transactions"),
       "Lançamento", "", R"([["amount","100","200"]])"},
      {"one side deleted: no diff, title from the other side",
       conflict({"id", "name"}, std::nullopt, std::vector<Json>{1, "Só lá"}, {}, "import_items"), "Item", "Só lá",
       "[]"},
      {"an integer and a real of one value differ",
       conflict({"id", "rate"}, std::vector<Json>{1, 2}, std::vector<Json>{1, 2.0}, {}, "project_rates"), "Item", "",
       R"([["rate","2","2.0"]])"},
      {"a shorter list than the columns",
       conflict({"id", "title", "extra"}, std::vector<Json>{1, "t"}, std::vector<Json>{1, "t", 5}, {}, "board_columns"),
       "Coluna do quadro", "t", R"([["extra","","5"]])"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    // The 3 is just a position to be handed through to the JSON; it selects nothing in this table.
    ConflictView v = conflict_view_make(3, k.c);
    EXPECT_EQ(v.what, k.what);
    EXPECT_EQ(v.title, k.title);
    OJson j = conflict_view_json(v);
    // Comparing the written text pins the order of the entries and of local before remote, and
    // that cells are strings: 12.5 must arrive as "12.5".
    EXPECT_EQ(json_write(j["diff"]), k.diff);
    EXPECT_EQ(j["index"], 3);
    EXPECT_EQ(j["localDeleted"], !k.c.local.has_value());
    EXPECT_EQ(j["remoteDeleted"], !k.c.remote.has_value());
  }
  // Key order is part of the check, so the names are joined in the order the object yields them.
  // The trailing space in the expected text comes from the loop adding one after every key.
  std::string keys;
  const OJson first = conflict_view_json(conflict_view_make(0, cases[0].c));
  for (const auto& [key, value] : first.items()) keys += key + " ";
  EXPECT_EQ(keys, "index table what title diff localDeleted remoteDeleted chosen ");
}

TEST(ConflictValue, StoredValuesBackAsSqlValues) {
  // Only the payload that belongs to `type` carries a value; the others must stay zero or empty,
  // and the loop checks them too.
  struct Case {
    std::string json;
    int type;
    int64_t i;
    double d;
    std::string s;
  };
  // The integer edge is 9223372036854775807: one more no longer fits int64_t and becomes a real. A
  // blob object with bad base64, a non-text value or no "blob" member gives an empty blob, not an
  // error. Booleans and arrays fall back to their JSON text. The two-byte blob is built with an
  // explicit length because its first byte is zero and would end a plain C string.
  const Case cases[] = {
      {"null", SQLITE_NULL, 0, 0, ""},
      {"-9223372036854775808", SQLITE_INTEGER, INT64_MIN, 0, ""},
      {"9223372036854775807", SQLITE_INTEGER, INT64_MAX, 0, ""},
      {"9223372036854775808", SQLITE_FLOAT, 0, 9223372036854775808.0, ""},
      {"18446744073709551616", SQLITE_FLOAT, 0, 18446744073709551616.0, ""},
      {"12.5", SQLITE_FLOAT, 0, 12.5, ""},
      {"1e3", SQLITE_FLOAT, 0, 1000, ""},
      {"\"texto\"", SQLITE_TEXT, 0, 0, "texto"},
      {R"({"blob":"AAE="})", SQLITE_BLOB, 0, 0, std::string("\x00\x01", 2)},
      {R"({"blob":"AQI"})", SQLITE_BLOB, 0, 0, ""},
      {R"({"blob":"@@@@"})", SQLITE_BLOB, 0, 0, ""},
      {R"({"blob":1})", SQLITE_BLOB, 0, 0, ""},
      {R"({})", SQLITE_BLOB, 0, 0, ""},
      {"true", SQLITE_TEXT, 0, 0, "true"},
      {"[1,\"a\"]", SQLITE_TEXT, 0, 0, "[1,\"a\"]"},
  };
  for (const auto& k : cases) {
    // Starting from text leaves the choice of number kind to the parser, which a C++ literal would
    // have settled beforehand.
    auto j = json_parse(k.json);
    ASSERT_TRUE(j.ok()) << k.json;
    SqlValue v = sql_value_from_json(*j);
    EXPECT_EQ(v.type, k.type) << k.json;
    EXPECT_EQ(v.i, k.i) << k.json;
    // Exact comparison is fine for these doubles: 12.5, 1000 and the two powers of two have no
    // rounding.
    EXPECT_EQ(v.d, k.d) << k.json;
    EXPECT_EQ(v.s, k.s) << k.json;
  }
  EXPECT_EQ(conflict_value_text(nullptr), "vazio");
  EXPECT_EQ(conflict_value_text(std::string(200, 'x')), std::string(140, 'x'));
  EXPECT_EQ(conflict_value_text("ção"), "ção");
}

// A live database whose sync record holds conflicts, reviewed through the dispatcher.
struct Review : LiveApp {
  // The base fixture goes first because `exec` needs its open database. Project 1 is the parent
  // the task test refers to, and the description 'Venda' matches neither side of the later
  // conflicts, so an unwanted write shows.
  void SetUp() override {
    LiveApp::SetUp();
    exec(
        "INSERT INTO projects (id, scope, name) VALUES (1, 'personal', 'P');"
        "INSERT INTO transactions (id, scope, kind, description, amount, due, notes) VALUES "
        "(1, 'personal', 'in', 'Venda', 200, '2026-01-02', 'juntas')");
  }
  // Read from the live schema, in table order, because a conflict whose columns no longer match
  // the table is refused.
  std::vector<std::string> cols(const std::string& table) {
    return column("SELECT name FROM pragma_table_info('" + table + "')");
  }
  // The table's row `id` as the merge would store one side of it, with `changes` on top.
  std::vector<Json> side(const std::string& table, int64_t id, const Json& changes = Json::object()) {
    auto names = cols(table);
    std::vector<Json> out;
    for (const auto& n : names) {
      // A changed column is taken as given and never read from the table, so a side can describe a
      // row that differs from the stored one, or has another id.
      if (changes.contains(n)) {
        out.push_back(changes[n]);
        continue;
      }
      // json_quote keeps the type through the text: 200 comes back as a number, 'Venda' as a
      // string and NULL as null. Names cannot be bound as parameters, so they are joined into the
      // SQL and only the id is bound.
      Stmt s(conn(), "SELECT json_quote(\"" + n + "\") FROM " + table + " WHERE id = ?1");
      s.bind(1, id);
      out.push_back(s.step() ? *json_parse(s.text(0)) : Json());
    }
    return out;
  }
  // Puts a whole new sync state in place of the earlier one. A failed ASSERT here leaves this
  // helper only, and the calling test goes on.
  void conflicts(std::vector<Conflict> list, uint64_t merged_auto = 7) {
    SyncState s;
    s.enabled = true;
    s.merged_auto = merged_auto;
    s.conflicts = std::move(list);
    ASSERT_TRUE(sync_state_write(conn(), s).ok());
  }
  SyncState state() { return sync_state_read(conn()); }
  // Success is prefixed with "ok ", so "ok null" is a command that worked and returned null, and
  // anything without the prefix is the error message.
  std::string resolve(uint64_t index, bool take_local) {
    Answer a = send_json("sync_resolve", Json{{"index", index}, {"takeLocal", take_local}});
    return a.ok ? "ok " + a.text : a.text;
  }
};

TEST_F(Review, SwitchingADeletedTaskBackAndForth) {
  exec("INSERT INTO tasks (id, project_id, title, ord) VALUES (5, 1, 'Editada lá', 1)");
  // The remote cells are copied while row 5 still exists; after the delete they are the only
  // source it can be restored from.
  Conflict c = conflict(cols("tasks"), std::nullopt, side("tasks", 5));
  c.key = "[5]";
  conflicts({c});
  EXPECT_EQ(resolve(0, true), "ok null");
  EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE id = 5"), 0);
  EXPECT_EQ(state().conflicts[0].chosen, "local");
  EXPECT_EQ(resolve(0, false), "ok null");
  EXPECT_EQ(text("SELECT title FROM tasks WHERE id = 5"), "Editada lá");
  EXPECT_EQ(state().conflicts[0].chosen, "remote");
}

TEST_F(Review, AClashWritesOnlyItsColumns) {
  // Both changed the amount, only this computer the notes; the merge kept the remote amount and
  // the local notes.
  exec("UPDATE transactions SET notes = 'daqui' WHERE id = 1");
  // The stored row now has amount 200 and notes 'daqui', a mix equal to neither side. Writing a
  // full side would therefore show up in one column or the other.
  auto local = side("transactions", 1, {{"amount", 150}, {"notes", "daqui"}});
  auto remote = side("transactions", 1, {{"amount", 200}, {"notes", "juntas"}});
  conflicts({conflict(cols("transactions"), local, remote, {"amount"}, "transactions")});
  EXPECT_EQ(resolve(0, true), "ok null");
  EXPECT_EQ(text("SELECT amount || ' ' || notes FROM transactions WHERE id = 1"), "150 daqui");
  EXPECT_EQ(resolve(0, false), "ok null");
  // The remote side holds 'juntas', so notes still reading 'daqui' proves that the switch back
  // left the column outside the clash alone.
  EXPECT_EQ(text("SELECT amount || ' ' || notes FROM transactions WHERE id = 1"), "200 daqui");
}

TEST_F(Review, TheSideAlreadyChosenChangesNoData) {
  auto local = side("transactions", 1, {{"description", "aqui"}});
  auto remote = side("transactions", 1, {{"description", "lá"}});
  conflicts({conflict(cols("transactions"), local, remote, {}, "transactions")});
  EXPECT_EQ(resolve(0, false), "ok null");
  // Had the remote side been written again, this would read 'lá'.
  EXPECT_EQ(text("SELECT description FROM transactions"), "Venda");
  EXPECT_EQ(state().conflicts[0].chosen, "remote");
  EXPECT_EQ(resolve(0, true), "ok null");
  EXPECT_EQ(text("SELECT description FROM transactions"), "aqui");
}

TEST_F(Review, RefusalsChangeNothing) {
  auto row = side("transactions", 1, {{"description", "aqui"}});
  std::vector<std::string> fewer = cols("transactions");
  fewer.pop_back();
  // The cells are shortened along with the columns, so the two agree with each other and the
  // table's shape is the sole mismatch.
  std::vector<Json> shorter(row.begin(), row.end() - 1);
  // One conflict per reason to refuse, in the order of the cases below; index 3 is the first
  // position past the end.
  conflicts({conflict(fewer, shorter, shorter, {}, "transactions"),
             conflict(cols("transactions"), row, row, {}, "gone_table"),
             conflict(cols("transactions"), std::nullopt, std::nullopt, {}, "transactions")});
  const SyncState before = state();
  struct Case {
    uint64_t index;
    std::string error;
  };
  const Case cases[] = {
      {0, "o formato desta tabela mudou; não dá para trocar"},
      {1, "tabela não existe mais"},
      {2, "conflito sem nenhum dos lados"},
      {3, "conflito não encontrado"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(resolve(k.index, true), k.error) << k.index;
    EXPECT_EQ(text("SELECT description FROM transactions"), "Venda");
    EXPECT_EQ(state(), before);
    // Foreign key enforcement belongs to the connection, so a refusal that left it off would let
    // later writes on the same connection break references.
    EXPECT_EQ(text("PRAGMA foreign_keys"), "1");
  }
  conflicts({});
  EXPECT_EQ(resolve(0, false), "conflito não encontrado");
}

// A new row the merge could not fit, a second running timer, goes in once the one in its way has
// stopped; until then the choice is refused with the reason.
TEST_F(Review, ARefusedNewRowGoesInOnceWhatBlockedItIsGone) {
  exec(
      "INSERT INTO time_entries (id, scope, title, day, running_since, source) VALUES "
      "(1, 'personal', 'lá', '2026-01-02', '2026-01-02T10:00:00', 'timer')");
  // Cells not named here are copied from row 1, including the day and source. The two entries then
  // clash by both having `running_since` set.
  auto row = side("time_entries", 1, {{"id", 2}, {"title", "aqui"}, {"running_since", "2026-01-02T09:00:00"}});
  Conflict c = conflict(cols("time_entries"), row, std::nullopt, {}, "time_entries");
  c.key = "[2]";
  conflicts({c});
  EXPECT_EQ(resolve(0, true),
            "já há outro item no lugar deste (como um cronômetro rodando ou o mesmo número de documento); "
            "mude o outro e escolha de novo");
  // The record must stay on remote after a refusal; were it already local, the second attempt
  // would count as chosen and write nothing.
  EXPECT_EQ(state().conflicts[0].chosen, "remote");
  EXPECT_EQ(count("SELECT count(*) FROM time_entries"), 1);
  exec("UPDATE time_entries SET running_since = NULL, minutes = 60 WHERE id = 1");
  EXPECT_EQ(resolve(0, true), "ok null");
  EXPECT_EQ(text("SELECT group_concat(id || ':' || title) FROM (SELECT * FROM time_entries ORDER BY id)"),
            "1:lá,2:aqui");
  EXPECT_EQ(state().conflicts[0].chosen, "local");
  // The remote side has no such row, so going back to it deletes row 2 and leaves the entry that
  // had blocked it.
  EXPECT_EQ(resolve(0, false), "ok null");
  EXPECT_EQ(text("SELECT group_concat(id) FROM time_entries"), "1");
}

TEST_F(Review, DoneEmptiesTheListAndKeepsTheMergeFigures) {
  // The figure 12 differs from the helper's default of 7, so a kept value cannot be confused with
  // the default.
  conflicts({conflict(cols("transactions"), side("transactions", 1), std::nullopt, {}, "transactions")}, 12);
  EXPECT_EQ(ok("sync_conflicts_done"), "null");
  EXPECT_TRUE(state().conflicts.empty());
  EXPECT_EQ(state().merged_auto, 12u);
  EXPECT_TRUE(state().enabled);
  // Emptying a list that is already empty also succeeds.
  EXPECT_EQ(ok("sync_conflicts_done"), "null");
}

// Killed between the row write and the record, through the real executable.
const std::string db_key = std::string(64, 'f');

// The command runs in a separate process that can die midway, and the test opens the same database
// file between runs to see what was left on disk.
struct ReviewKilled : KeyringHome {
  const fs::path data = home / "dev.quorvelle.app.teste";

  void SetUp() override {
    // printf adds no newline, so the stored key is exactly the text that `live` opens the database
    // with.
    Outcome r = shell("sh -c 'printf %s " + db_key +
                      " | secret-tool store --label=\"Quorvelle: teste.banco.chave\" service dev.quorvelle.app "
                      "account teste.banco.chave'");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The arguments sit between single quotes in a shell line, so they must not contain one. The
  // crash point is set for that one process and does not carry over to the next run.
  Outcome run(const std::string& command, const Json& args, const std::string& crash_at = "") {
    std::string env = crash_at.empty() ? "" : "env QUORVELLE_TEST_CRASH_AT=" + crash_at + " ";
    return shell(env + QUORVELLE_BIN + " --test-mode call " + command + " '" + args.dump() + "'");
  }
  Conn live() {
    auto c = db_open(data / "quorvelle.db", db_key);
    EXPECT_TRUE(c.ok()) << c.error();
    return c ? std::move(*c) : Conn();
  }
};

TEST_F(ReviewKilled, TheChoiceIsRecordedOnlyAfterTheRowAndCanBeRepeated) {
  Outcome first = run("sync_conflicts_done", Json::object());
  ASSERT_EQ(first.status, 0) << first.err << first.out;
  {
    // The block closes this connection before the executable opens the file again.
    Conn c = live();
    ASSERT_TRUE(sql_exec(c.get(), "INSERT INTO companies (id, scope, name) VALUES (1, 'personal', 'Lá')").ok());
    std::vector<std::string> cols;
    for (const auto& n : sql_column(c.get(), "SELECT name FROM pragma_table_info('companies')")) cols.push_back(n);
    std::vector<Json> remote, local;
    // Reads the whole row as one JSON array in column order. There is no WHERE, so it relies on
    // the company just inserted being the only one.
    Stmt s(
        c.get(), "SELECT json_array(" + [&] {
          std::string list;
          for (const auto& n : cols) list += (list.empty() ? "" : ", ") + n;
          return list;
        }() + ") FROM companies");
    ASSERT_TRUE(s.step());
    auto row = json_parse(s.text(0));
    ASSERT_TRUE(row.ok());
    for (const auto& v : *row) remote.push_back(v);
    local = remote;
    // Cell 2 has to be `name`, the column the clash lists; if the table's column order changed,
    // this would alter another cell and the switch would write the old name.
    local[2] = "Aqui";
    Conflict k = conflict(cols, local, remote, {"name"}, "companies");
    SyncState st;
    st.enabled = true;
    st.conflicts = {k};
    ASSERT_TRUE(sync_state_write(c.get(), st).ok());
  }
  Outcome killed = run("sync_resolve", {{"index", 0}, {"takeLocal", true}}, "resolve-row-written");
  // A dedicated exit status tells the planned stop apart from an ordinary failure, or from a run
  // that never reached that point.
  ASSERT_EQ(killed.status, test_crash_status) << killed.err << killed.out;
  {
    Conn c = live();
    EXPECT_EQ(sql_text(c.get(), "SELECT name FROM companies"), "Aqui");
    // The row says local while the record still says remote. In that order a repeat is a real
    // switch that writes the same name again; with the record first, a stop in between would leave
    // a choice marked as made but never written.
    EXPECT_EQ(sync_state_read(c.get()).conflicts[0].chosen, "remote");
  }
  Outcome again = run("sync_resolve", {{"index", 0}, {"takeLocal", true}});
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  Conn c = live();
  EXPECT_EQ(sql_text(c.get(), "SELECT name FROM companies"), "Aqui");
  EXPECT_EQ(sync_state_read(c.get()).conflicts[0].chosen, "local");
}

}  // namespace
