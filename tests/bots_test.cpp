// The bots: catalogue and management, the store of runs and recommendations and the
// recommendation commands, on a real encrypted database through the command dispatcher.
#include "business/bots/bots.h"

#include <gtest/gtest.h>

#include "common/sql.h"
#include "fixtures/live.h"

// The array is declared without its size, so nothing here can check an index against its end. The
// migration test below relies on at least 25 entries, with script number p at index p - 1.
extern const std::string_view migration_scripts[];

namespace {

// The eleven keys stand in the order in which permissions are stored, because one test compares
// this text byte for byte with the perms column. A reordered key would fail there even though the
// JSON means the same.
const char* const all_false =
    R"({"finance":false,"tasks":false,"brain":false,"app":false,"crm":false,"prospect":false,"mkt":false,)"
    R"("docs":false,"suggest":false,"external":false,"routine":false})";

// The piece is appended whole, so n counts letters and not bytes: repeat("é", 40) is 40 letters in
// 80 bytes of UTF-8. The length limits below are tested with such texts to show which of the two
// is counted.
std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The draft is value-initialised, so the fields not set here stay empty. Priority defaults to 2,
// the middle of the values 1 to 3 that the tests store with success.
RecDraft draft(const std::string& title, const std::string& project = "", int64_t priority = 2) {
  RecDraft d{};
  d.title = title;
  d.project = project;
  d.priority = priority;
  return d;
}

// Fixture for all tests here. Most steps go through the commands, while runs are stored by calling
// bot_run_save directly, and rows are read or altered by plain SQL where a test needs a state or a
// time that it could not get through a command.
struct Bots : LiveApp {
  // Fetches the list anew on each call, so a result reflects the rows at that moment. A failed
  // parse is reported and yields an empty array, which callers can still loop over. Several tests
  // call it first and drop the result, so that the built-in rows are in place before they update
  // by key or count rows.
  Json bots() {
    auto list = json_parse(ok("bots_list"));
    EXPECT_TRUE(list.ok());
    return list.ok() ? *list : Json::array();
  }
  // The listed bot with that key; null when it is not listed.
  Json listed(const std::string& key) {
    for (const auto& b : bots())
      if (b["key"] == key) return b;
    // The null pointer becomes a JSON null. Indexing that temporary with a key gives null again,
    // so a check such as listed("tec")["lastRun"].is_null() would also hold for a bot that is not
    // listed; the newRecs check beside it is what proves that the bot is there.
    return nullptr;
  }
  // For a key that is not listed, the id is null and get throws, which fails the test at once
  // instead of letting it go on with a made-up id.
  int64_t id_of(const std::string& key) { return listed(key)["id"].get<int64_t>(); }
  // Sends a complete, valid bot in which the test replaces just the keys it cares about. The null
  // id asks for a new bot. The answer is returned unchecked, so the same helper serves accepted
  // and refused saves; on success its text is the bot's id.
  Answer save(Json args) {
    Json base = {{"id", nullptr},
                 {"name", "Meu bot"},
                 {"role", "papel"},
                 {"instructions", "Faça isso."},
                 {"perms", Json::object()}};
    // save({}) hands over a JSON null, not an empty object, and update would throw on it, hence
    // the check. The update replaces top-level keys whole: {"perms": {"crm": true}} takes the
    // place of the default perms object and is not merged into it.
    if (args.is_object()) base.update(args);
    return send_json("bot_save", base);
  }
  // A stored run of the bot with these recommendations; the run's id.
  int64_t run_of(int64_t bot_id, const std::vector<RecDraft>& recs, const std::vector<std::string>& reads = {}) {
    // Only the id is filled in; the other fields of the bot stay at their defaults.
    Bot b{};
    b.id = bot_id;
    auto r = bot_run_save(conn(), b, "routine", "", "resposta", "ollama", "llama3.2:3b", reads, recs);
    EXPECT_TRUE(r.ok()) << r.error();
    // On failure -1 stands in for the run id. No stored run has it, so later lookups find nothing
    // instead of reading another run's rows.
    return r.ok() ? *r : -1;
  }
  // Ordering by id gives the drafts back in the order they were saved, so element i belongs to
  // draft i. Tests depend on this when they pick a recommendation by index.
  std::vector<int64_t> rec_ids(int64_t run_id) {
    std::vector<int64_t> out;
    for (const auto& id : column("SELECT id FROM bot_recs WHERE run_id = " + std::to_string(run_id) + " ORDER BY id"))
      out.push_back(std::stoll(id));
    return out;
  }
  // The second argument is pasted in as an SQL expression, so it may be more than a column name,
  // for example "status || coalesce(decided_at, '-')". Nullable columns need the coalesce, since
  // || with a NULL makes the whole result NULL.
  std::string rec_field(int64_t id, const std::string& col) {
    return text("SELECT " + col + " FROM bot_recs WHERE id = " + std::to_string(id));
  }
  // Organisation ids are texts, so the answer is a JSON string that has to be parsed to lose its
  // quotes; project ids below are plain numbers.
  std::string org(const std::string& name) {
    auto a = ok("org_save", json_write(Json{{"id", nullptr}, {"name", name}}));
    return json_parse(a)->get<std::string>();
  }
  // The scope is either "personal" or "org:" followed by an organisation id, the same form that
  // recommendations carry in their own scope column.
  int64_t project(const std::string& name, const std::string& scope = "personal") {
    return ok_id("project_save", json_write(Json{{"scope", scope}, {"name", name}}));
  }
};

// --- the catalogue ---

TEST_F(Bots, FreshDatabaseListsTheSixBuiltInBotsOnceAndAgain) {
  // The raw answer is kept beside the parsed one, because a second listing is compared with it
  // byte for byte and the order of keys is checked in it.
  const std::string first = ok("bots_list");
  auto list = *json_parse(first);
  // An assertion that stops the test, since the loop below indexes six elements without looking at
  // the size again.
  ASSERT_EQ(list.size(), 6u);
  const char* keys[] = {"seg", "jur", "mkt", "ven", "fin", "tec"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i]["key"], keys[i]);
    EXPECT_EQ(list[i]["builtin"], true);
    EXPECT_TRUE(list[i]["lastRun"].is_null());
    EXPECT_EQ(list[i]["newRecs"], 0);
    EXPECT_EQ(list[i]["examples"], Json::array());
    // The list order and the order of builtin_bots must agree position by position. Other tests
    // lean on it: index 3 is "ven", 2 is "mkt" and 1 is "jur".
    EXPECT_EQ(list[i]["name"], std::string(builtin_bots[i].name));
    EXPECT_EQ(list[i]["instructions"], std::string(builtin_bots[i].instructions));
  }
  // A second listing has to give the same bytes and add no rows, so loading the catalogue can be
  // repeated without effect.
  EXPECT_EQ(ok("bots_list"), first);
  EXPECT_EQ(count("SELECT count(*) FROM bots"), 6);
  // The position is a real number, which SQLite turns into text as "0.0", "1.0" and so on; an
  // integer column would print "0".
  EXPECT_EQ(text("SELECT group_concat(ord || ':' || builtin || ':' || examples, ' ') FROM bots"),
            "0.0:1:[] 1.0:1:[] 2.0:1:[] 3.0:1:[] 4.0:1:[] 5.0:1:[]");
  // Reading the list leaves no audit entry, even on the first call on a fresh database.
  EXPECT_EQ(audit(), "");
  // Keys in record order, permissions as stored.
  EXPECT_NE(first.find(R"({"id":1,"key":"seg","name":"Segurança","role":"backups, acessos e privacidade",)"
                       R"("instructions":")"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find(R"(,"perms":{"finance":false,"tasks":false,"brain":false,"app":true,"crm":false,)"
                       R"("prospect":false,"mkt":false,"docs":false,"suggest":true,"external":false,"routine":true},)"
                       R"("builtin":true,"lastRun":null,"newRecs":0,"examples":[]})"),
            std::string::npos)
      << first;
  EXPECT_EQ(text("SELECT perms FROM bots WHERE key = 'ven'"),
            R"({"finance":false,"tasks":true,"brain":true,"app":false,"crm":true,"prospect":true,"mkt":false,)"
            R"("docs":false,"suggest":true,"external":false,"routine":true})");
}

TEST_F(Bots, EditedBuiltInBotKeepsItsChangesAcrossLoads) {
  const int64_t ven = id_of("ven");
  // The perms object names crm alone. Fields left out are stored as false, so tasks, which is true
  // for this bot in the catalogue, has to come back false below.
  save({{"id", ven}, {"name", "Comercial"}, {"instructions", "Outras."}, {"perms", {{"crm", true}}}});
  // An extra load between the save and the check: it would show up here if loading wrote the
  // catalogue's texts back over the user's changes.
  bots();
  auto b = listed("ven");
  EXPECT_EQ(b["name"], "Comercial");
  EXPECT_EQ(b["instructions"], "Outras.");
  EXPECT_EQ(b["perms"]["crm"], true);
  EXPECT_EQ(b["perms"]["tasks"], false);
  EXPECT_EQ(count("SELECT count(*) FROM bots"), 6);
}

TEST_F(Bots, LastRunAndNewRecsComeFromTheBotsOwnRows) {
  const int64_t fin = id_of("fin");
  const int64_t run = run_of(fin, {draft("a"), draft("b"), draft("c"), draft("d")});
  auto recs = rec_ids(run);
  // The four recommendations end up as new, later, dismissed and task, one of each. Only the
  // first, still "new", may be counted, so newRecs has to be 1 and not 4 or 2.
  exec("UPDATE bot_recs SET status = 'later' WHERE id = " + std::to_string(recs[1]));
  exec("UPDATE bot_recs SET status = 'dismissed' WHERE id = " + std::to_string(recs[2]));
  exec("UPDATE bot_recs SET status = 'task' WHERE id = " + std::to_string(recs[3]));
  // The first run is moved into the past so that the two runs cannot share a timestamp and the
  // later one is surely the maximum.
  exec("UPDATE bot_runs SET created_at = '2025-01-01T00:00:00.000Z' WHERE id = " + std::to_string(run));
  // A run without recommendations still counts as the bot's last run, though it adds nothing to
  // newRecs.
  run_of(fin, {});
  // The timestamps are texts of one fixed width, from year down to milliseconds, so the greatest
  // text is also the latest time.
  const std::string latest = text("SELECT max(created_at) FROM bot_runs");
  auto b = listed("fin");
  EXPECT_EQ(b["lastRun"], latest);
  EXPECT_EQ(b["newRecs"], 1);
  // Another bot's figures stay untouched, so both values are taken per bot and not over all runs.
  EXPECT_TRUE(listed("tec")["lastRun"].is_null());
  EXPECT_EQ(listed("tec")["newRecs"], 0);
}

TEST_F(Bots, UnreadableStoredTextsFallBackWithoutFailingTheLoad) {
  bots();
  // The permission text lacks its closing brace, and the examples are valid JSON of the wrong
  // shape, an object where a list of texts is expected.
  exec("UPDATE bots SET perms = '{\"crm\":true', examples = '{\"a\":1}' WHERE key = 'mkt'");
  // A list with a single element that is not text is dropped as a whole: "um" is not rescued, and
  // the bot shows no examples at all.
  exec("UPDATE bots SET examples = '[\"um\", 2]' WHERE key = 'ven'");
  exec("UPDATE bots SET examples = '[\"um\",\"dois\"]' WHERE key = 'fin'");
  auto list = bots();
  ASSERT_EQ(list.size(), 6u);
  // The broken text says crm is true, yet the fallback is all false. A permission text that cannot
  // be read in full grants nothing, rather than the part that could be made out.
  EXPECT_EQ(json_write(listed("mkt")["perms"]), json_write(*json_parse(all_false)));
  EXPECT_EQ(listed("mkt")["examples"], Json::array());
  EXPECT_EQ(listed("ven")["examples"], Json::array());
  EXPECT_EQ(listed("fin")["examples"], Json::parse(R"(["um","dois"])"));
  // A row whose name is not text is left out; the others stay.
  exec("UPDATE bots SET name = x'00ff' WHERE key = 'tec'");
  EXPECT_EQ(bots().size(), 5u);
}

TEST_F(Bots, StoredPermissionTextsAreReadByTheRecordsRules) {
  // Two shapes are readable. An object is read by key, and an array by position in record order
  // with missing tail elements false: [true,false,true] sets positions 0 and 2, finance and brain,
  // and position 10 of eleven is routine. A twelfth element, a value that is not a boolean or a
  // repeated key, even an unknown one, makes the whole text unreadable.
  struct Case {
    const char* name;
    const char* stored;
    const char* want;  // the true fields, or "unreadable"
  } cases[] = {
      {"object", R"({"tasks":true,"crm":false})", "tasks"},
      {"keys in another order", R"({"routine":true,"finance":true})", "finance routine"},
      {"written before the later areas",
       R"({"finance":false,"tasks":true,"brain":true,"app":false,)"
       R"("suggest":true,"external":false,"routine":true})",
       "tasks brain suggest routine"},
      {"unknown key skipped, nested", R"({"zzz":{"a":[1,{"b":2}]},"mkt":true})", "mkt"},
      {"unknown key twice", R"({"zzz":1,"zzz":2})", "unreadable"},
      {"known key twice", R"({"tasks":true,"tasks":false})", "unreadable"},
      {"array", "[true,false,true]", "finance brain"},
      {"eleven elements", "[false,false,false,false,false,false,false,false,false,false,true]", "routine"},
      {"twelve elements", "[false,false,false,false,false,false,false,false,false,false,false,false]", "unreadable"},
      {"a number", "3", "unreadable"},
      {"a number as a value", R"({"crm":1})", "unreadable"},
      {"null as a value", R"({"crm":null})", "unreadable"},
      {"nested array", "[[true]]", "unreadable"},
      {"broken text", R"({"crm":true)", "unreadable"},
      {"trailing text", R"({"crm":true} x)", "unreadable"},
      {"empty text", "", "unreadable"},
  };
  for (const auto& c : cases) {
    auto p = perms_parse(c.stored);
    std::string got;
    // An unreadable text gives no value at all, which is a different result from readable
    // permissions that are all false; those would leave the string empty.
    if (!p) {
      got = "unreadable";
    } else {
      // The pairs stand in record order, not in the order of the stored text, so
      // {"routine":true,"finance":true} is reported as "finance routine".
      const std::pair<const char*, bool> fields[] = {
          {"finance", p->finance}, {"tasks", p->tasks},       {"brain", p->brain},    {"app", p->app},
          {"crm", p->crm},         {"prospect", p->prospect}, {"mkt", p->mkt},        {"docs", p->docs},
          {"suggest", p->suggest}, {"external", p->external}, {"routine", p->routine}};
      for (const auto& [k, v] : fields)
        if (v) got += (got.empty() ? "" : " ") + std::string(k);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// --- management ---

TEST_F(Bots, PermissionArgumentIsReadBeforeTheBodyRuns) {
  // Puts the built-in rows in place first, so that the row counts taken around each save can
  // change only through the save itself.
  bots();
  // The argument follows the same two shapes as the stored text, but a bad one is refused with a
  // message naming the field instead of falling back to false. Whatever shape comes in, the stored
  // text is the full object with all eleven keys.
  struct Case {
    const char* name;
    const char* perms;
    const char* want;  // the listed permissions, or the refusal
  } cases[] = {
      {"one key", R"({"tasks":true})",
       R"({"finance":false,"tasks":true,"brain":false,"app":false,"crm":false,"prospect":false,"mkt":false,)"
       R"("docs":false,"suggest":false,"external":false,"routine":false})"},
      {"one element", "[true]",
       R"({"finance":true,"tasks":false,"brain":false,"app":false,"crm":false,"prospect":false,"mkt":false,)"
       R"("docs":false,"suggest":false,"external":false,"routine":false})"},
      {"unknown key", R"({"other":5,"external":true})",
       R"({"finance":false,"tasks":false,"brain":false,"app":false,"crm":false,"prospect":false,"mkt":false,)"
       R"("docs":false,"suggest":false,"external":true,"routine":false})"},
      {"empty object", "{}", all_false},
      {"twelve elements", "[true,true,true,true,true,true,true,true,true,true,true,true]",
       "`perms` precisa ser uma lista de 0 a 11 itens"},
      {"a number", "3",
       "`perms` precisa ser um objeto"},
      {"a number as a value", R"({"crm":1})",
       "`perms.crm` precisa ser verdadeiro ou falso"},
  };
  for (const auto& c : cases) {
    const int64_t before = count("SELECT count(*) FROM bots");
    Answer a = save({{"perms", *json_parse(c.perms)}});
    // rfind with position 0 can match only at the start, so this is a prefix test. The refusals
    // begin with the field name in backquotes while the accepted texts begin with a brace, which
    // is how one column of the table serves both.
    if (std::string(c.want).rfind("`perms", 0) == 0) {
      EXPECT_FALSE(a.ok) << c.name;
      EXPECT_EQ(a.text, c.want) << c.name;
      EXPECT_EQ(count("SELECT count(*) FROM bots"), before) << c.name;
    } else {
      ASSERT_TRUE(a.ok) << c.name << " " << a.text;
      EXPECT_EQ(text("SELECT perms FROM bots WHERE id = " + a.text), c.want) << c.name;
      const std::string listed_text = ok("bots_list");
      // A new bot goes to the end of the list, so the last "perms" in the answer is the one just
      // saved.
      const size_t last = listed_text.rfind("\"perms\":");
      // The 8 is the length of "perms": with its two quotes and the colon; the rest of the slice
      // is as long as the wanted text, so the comparison covers the permissions and nothing behind
      // them.
      EXPECT_EQ(listed_text.substr(last, 8 + std::string(c.want).size()), "\"perms\":" + std::string(c.want)) << c.name;
    }
  }
}

TEST_F(Bots, SaveChecksNameAndInstructionsInOrder) {
  bots();
  // Limits count letters after trimming: 40 letters inside spaces pass, and so do 40 accented
  // letters of 80 bytes. Trimming also removes the no-break space U+00A0 and the ideographic space
  // U+3000, so a name of nothing else is blank. With both name and instructions bad, the name's
  // message is the one returned.
  struct Case {
    const char* name;
    Json args;
    const char* want;  // the refusal, or "" for a save
  } cases[] = {
      {"40 accented letters", {{"name", repeat("é", 40)}}, ""},
      {"41 accented letters", {{"name", repeat("é", 41)}}, "dê um nome ao bot (até 40 letras)"},
      {"40 letters inside spaces", {{"name", "  " + repeat("a", 40) + "\u00a0"}}, ""},
      {"blank name", {{"name", " \u3000 "}}, "dê um nome ao bot (até 40 letras)"},
      {"name checked first", {{"name", ""}, {"instructions", " "}}, "dê um nome ao bot (até 40 letras)"},
      {"4000 characters", {{"instructions", repeat("ç", 4000)}}, ""},
      {"4001 characters", {{"instructions", repeat("ç", 4001)}}, "instruções longas demais (até 4000 caracteres)"},
      {"white space only", {{"instructions", " \n\t "}}, "escreva as instruções do bot"},
      {"empty role", {{"role", "  "}}, ""},
  };
  for (const auto& c : cases) {
    const int64_t before = count("SELECT count(*) FROM bots");
    Answer a = save(c.args);
    // Looks at the first character of the wanted text: the empty string is the mark for a save
    // that must succeed.
    if (*c.want) {
      EXPECT_FALSE(a.ok) << c.name;
      EXPECT_EQ(a.text, c.want) << c.name;
      EXPECT_EQ(count("SELECT count(*) FROM bots"), before) << c.name;
    } else {
      EXPECT_TRUE(a.ok) << c.name << " " << a.text;
    }
  }
  // The role is trimmed like the other two, but it alone may end up empty, as the last case above
  // shows.
  Answer trimmed = save({{"name", "  Meu  "}, {"role", " um papel "}, {"instructions", "\n Faça. \n"}});
  ASSERT_TRUE(trimmed.ok) << trimmed.text;
  EXPECT_EQ(text("SELECT name || '|' || role || '|' || instructions FROM bots WHERE id = " + trimmed.text),
            "Meu|um papel|Faça.");
}

TEST_F(Bots, NewBotsTakeTheNextKeyAndGoLast) {
  bots();
  // With the six built-in rows present, the new bot gets id 7, key "custom-7" and position 6.0,
  // one past the last built-in position 5.0.
  const int64_t first = std::stoll(save({}).text);
  EXPECT_EQ(text("SELECT key || ' ' || ord || ' ' || builtin FROM bots WHERE id = " + std::to_string(first)),
            "custom-7 6.0 0");
  EXPECT_EQ(bots().back()["key"], "custom-7");
  EXPECT_EQ(ok("bot_archive", json_write(Json{{"id", first}})), "null");
  // The archived bot keeps its row, so its key and position are not handed out again: the next bot
  // is "custom-8" at 7.0, although the list now holds only seven entries.
  const int64_t second = std::stoll(save({}).text);
  EXPECT_EQ(text("SELECT key || ' ' || ord FROM bots WHERE id = " + std::to_string(second)), "custom-8 7.0");
  auto list = bots();
  EXPECT_EQ(list.size(), 7u);
  EXPECT_EQ(list.back()["key"], "custom-8");
  EXPECT_EQ(list.back()["builtin"], false);
  // Equal positions list by id.
  exec("UPDATE bots SET ord = 0 WHERE id = " + std::to_string(second));
  EXPECT_EQ(bots()[1]["key"], "custom-8");
  // The whole log is compared, so the listings in between must not have written entries of their
  // own.
  EXPECT_EQ(audit(), "bot.create {\"id\":7}\nbot.archive {\"id\":7}\nbot.create {\"id\":8}\n");
}

TEST_F(Bots, SaveWithAnIdChangesOnlyAnActiveBot) {
  bots();
  const int64_t mine = std::stoll(save({}).text);
  // Sets an old time that no new write can produce. A changed value afterwards proves that the
  // save renewed it, without waiting for the clock to move.
  exec("UPDATE bots SET updated_at = '2000-01-01T00:00:00.000Z'");
  Answer a = save({{"id", mine}, {"name", "Outro"}, {"perms", {{"routine", true}}}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, std::to_string(mine));
  EXPECT_EQ(listed("custom-7")["name"], "Outro");
  EXPECT_NE(text("SELECT updated_at FROM bots WHERE id = " + std::to_string(mine)), "2000-01-01T00:00:00.000Z");
  ok("bot_archive", json_write(Json{{"id", mine}}));
  // An archived bot and an id that never existed get the same answer, and bot_get applies the same
  // rule as the save command.
  EXPECT_EQ(save({{"id", mine}}).text, "bot não encontrado");
  EXPECT_EQ(save({{"id", 999}}).text, "bot não encontrado");
  EXPECT_EQ(bot_get(conn(), mine).error(), "bot não encontrado");
  EXPECT_EQ(bot_get(conn(), 999).error(), "bot não encontrado");
  EXPECT_EQ(bot_get(conn(), id_of("ven"))->key, "ven");
}

TEST_F(Bots, FailedAuditAnswersItsTextWhileTheBotStays) {
  bots();
  // The trigger makes each insert into the audit log fail with a known text. It is temporary, so
  // it lives only as long as this connection.
  exec("CREATE TEMP TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'auditoria fora'); END");
  // The bot is written before its audit entry and is not taken back when that entry fails. An
  // error from the save therefore does not mean that nothing was stored, and a caller that simply
  // tries again would create a second bot.
  EXPECT_EQ(save({}).text, "auditoria fora");
  EXPECT_EQ(listed("custom-7")["name"], "Meu bot");
}

TEST_F(Bots, ResetGivesBackTheFactoryStateOfABuiltInKey) {
  const int64_t ven = id_of("ven");
  save({{"id", ven}, {"name", "Comercial"}, {"role", "x"}, {"instructions", "Outras."}, {"perms", {{"app", true}}}});
  ok("bot_examples_save", json_write(Json{{"id", ven}, {"examples", {"Olá!"}}}));
  // The builtin flag is cleared on purpose: the reset below must still work, which shows that it
  // recognises a built-in bot by its key and not by this column.
  exec("UPDATE bots SET updated_at = '2000-01-01T00:00:00.000Z', builtin = 0 WHERE id = " + std::to_string(ven));
  EXPECT_EQ(ok("bot_reset", json_write(Json{{"id", ven}})), "null");
  auto b = listed("ven");
  EXPECT_EQ(b["name"], "Vendas");
  EXPECT_EQ(b["role"], "funil, propostas e follow-ups");
  EXPECT_EQ(b["instructions"], std::string(builtin_bots[3].instructions));
  // The wanted permissions are written by perms_text and parsed back, so both sides pass through
  // the same JSON writer before they are compared as text.
  EXPECT_EQ(json_write(b["perms"]), json_write(*json_parse(perms_text(builtin_bots[3].perms))));
  // A reset restores name, role, instructions and permissions, but the examples are the user's own
  // material and survive it.
  EXPECT_EQ(b["examples"], Json::parse(R"(["Olá!"])"));
  EXPECT_NE(text("SELECT updated_at FROM bots WHERE id = " + std::to_string(ven)), "2000-01-01T00:00:00.000Z");
  EXPECT_NE(audit().find("bot.reset {\"id\":" + std::to_string(ven) + "}\n"), std::string::npos);

  const int64_t mine = std::stoll(save({}).text);
  // A user's bot has no catalogue entry to go back to, so the refusal differs from the one for an
  // unknown id.
  EXPECT_EQ(err("bot_reset", json_write(Json{{"id", mine}})), "só os bots padrão têm instruções de fábrica");
  EXPECT_EQ(err("bot_reset", R"({"id":999})"), "bot não encontrado");
}

TEST_F(Bots, ArchiveTakesOnlyAUsersBotOffTheList) {
  const int64_t seg = id_of("seg");
  EXPECT_EQ(err("bot_archive", json_write(Json{{"id", seg}})),
            "os bots padrão não saem da lista; desligue a rotina dele se não quiser usar");
  EXPECT_EQ(err("bot_archive", R"({"id":999})"), "bot não encontrado");
  const int64_t mine = std::stoll(save({}).text);
  // The run is stored before archiving so that the test can check that it outlives the bot's place
  // in the list.
  const int64_t run = run_of(mine, {draft("fica")});
  exec("UPDATE bots SET updated_at = '2000-01-01T00:00:00.000Z' WHERE id = " + std::to_string(mine));
  EXPECT_EQ(ok("bot_archive", json_write(Json{{"id", mine}})), "null");
  EXPECT_TRUE(listed("custom-7").is_null());
  // The text helper gives the word NULL for a null column, so any other result means that an
  // archive time was set.
  EXPECT_NE(text("SELECT archived_at FROM bots WHERE id = " + std::to_string(mine)), "NULL");
  EXPECT_NE(text("SELECT updated_at FROM bots WHERE id = " + std::to_string(mine)), "2000-01-01T00:00:00.000Z");
  // Archiving marks the row and deletes nothing, so the recommendations of the bot remain.
  EXPECT_EQ(rec_ids(run).size(), 1u);
  EXPECT_EQ(err("bot_examples_save", json_write(Json{{"id", mine}, {"examples", Json::array()}})),
            "bot não encontrado");
}

TEST_F(Bots, ExamplesAreTrimmedCountedAndBounded) {
  const int64_t mkt = id_of("mkt");
  auto send_examples = [&](const Json& examples) {
    return send_json("bot_examples_save", Json{{"id", mkt}, {"examples", examples}});
  };
  // Blank entries are dropped and the rest trimmed, and the answer is the list as stored, not as
  // sent.
  Answer a = send_examples({"", "  modelo  "});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"(["modelo"])");
  EXPECT_EQ(text("SELECT examples FROM bots WHERE key = 'mkt'"), R"(["modelo"])");
  EXPECT_EQ(listed("mkt")["examples"], Json::parse(R"(["modelo"])"));
  // The entry holds how many examples were kept and the bot's id, not the texts themselves. The
  // count is taken after blanks are dropped: two were sent, one is logged.
  EXPECT_NE(audit().find("bot.examples {\"count\":1,\"id\":" + std::to_string(mkt) + "}"), std::string::npos);

  Json ten = Json::array(), eleven_one_long = Json::array();
  for (int i = 0; i < 10; ++i) ten.push_back(i == 0 ? repeat("á", 2000) : "m" + std::to_string(i));
  // Breaks both limits at once, eleven entries and one of 2001 letters, to fix the order of the
  // checks: the count is refused first.
  for (int i = 0; i < 11; ++i) eleven_one_long.push_back(i == 0 ? repeat("a", 2001) : "m");
  // Blanks go before the counting, so ten texts and one blank pass as 10. The case order matters
  // as well: the empty list comes last, and the check after the loop expects that stored state.
  struct Case {
    const char* name;
    Json examples;
    const char* want;  // the refusal, or the stored count as text
  } cases[] = {
      {"ten, one of 2000", ten, "10"},
      {"eleven, one too long", eleven_one_long, "no máximo 10 modelos"},
      {"eleven with blanks dropped first", Json{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", " "}, "10"},
      {"one of 2001", Json{repeat("a", 2001)}, "cada modelo pode ter até 2.000 caracteres"},
      {"none", Json::array(), "0"},
  };
  for (const auto& c : cases) {
    Answer r = send_examples(c.examples);
    if (r.ok)
      EXPECT_EQ(std::to_string(json_parse(r.text)->size()), c.want) << c.name;
    else
      EXPECT_EQ(r.text, c.want) << c.name;
  }
  // The last case saved an empty list, which is accepted and clears the examples; the column then
  // holds "[]" and not NULL.
  EXPECT_EQ(text("SELECT examples FROM bots WHERE key = 'mkt'"), "[]");
}

TEST_F(Bots, LaterScriptsRefreshFactoryTextsAndAddTheirPermission) {
  struct Old {
    const char* key;
    const char* name;
    // This must stay exactly the text that the databases held before the script. The script
    // replaces only factory wording, so a changed character here would make the row look edited
    // and the factory pass would fail.
    const char* instructions;  // the factory text before the script
    const char* perm;          // the permission the script turns on
    // An index into builtin_bots, needed because the rows here are not in catalogue order.
    size_t now;                // the row of builtin_bots with today's text
  } olds[] = {
      {"ven", "Vendas",
       "Você é o bot de Vendas. Procure propostas enviadas sem resposta, reuniões próximas e follow-ups atrasados nas "
       "tarefas e nas notas. Desconto, prazo ou condição nova é decisão da pessoa: só aponte. Nunca escreva para "
       "cliente: prepare a sugestão.",
       "crm", 3},
      {"mkt", "Marketing",
       "Você é o bot de Marketing. Olhe o plano de conteúdo nas notas e as tarefas de conteúdo e campanha: o que está "
       "atrasado, o que falta na semana e o que funcionou. Métrica que não está registrada não existe: peça o número "
       "em vez de supor.",
       "mkt", 2},
      {"jur", "Jurídico",
       "Você é o bot Jurídico. Procure nas notas e nas tarefas contratos, propostas e termos com prazo, cláusula "
       "faltando ou dado pessoal sem base legal registrada. Toda sugestão de texto sai com o aviso \"revisar com "
       "advogado\". Você não dá parecer jurídico.",
       "docs", 1},
  };
  // The first pass stores the old factory texts as they were, the second adds a sentence of the
  // user's own. Factory texts must be refreshed and edited ones kept, while the new permission is
  // turned on in both passes.
  for (bool edited : {false, true}) {
    TempDir d("bots-migrate");
    auto c = db_open(d.path / "old.db", live_db_key);
    ASSERT_TRUE(c.ok()) << c.error();
    sqlite3* old = c->get();
    for (size_t p = 1; p <= 25; ++p) ASSERT_TRUE(sql_exec(old, migration_scripts[p - 1]).ok()) << p;
    // The loop runs the scripts directly, so the version has to be set by hand. It tells
    // db_migrate that the first 25 are done and that only later ones remain.
    ASSERT_TRUE(sql_exec(old, "PRAGMA user_version = 25").ok());
    for (const auto& o : olds) {
      Stmt s(old, "INSERT INTO bots (key, name, instructions, perms, builtin) VALUES (?1, ?2, ?3, ?4, 1)");
      const std::string text = edited ? std::string(o.instructions) + " Minha regra." : o.instructions;
      // The stored object has the seven older keys plus the new permission set to false. The
      // script thus has to turn an existing false into true; filling in a missing key would not be
      // enough.
      ASSERT_TRUE(s.bind(1, o.key)
                      .bind(2, o.name)
                      .bind(3, text)
                      .bind(4, R"({"finance":false,"tasks":true,"brain":true,"app":false,"suggest":true,)"
                               R"("external":false,"routine":true,")" +
                                   std::string(o.perm) + R"(":false})")
                      .run()
                      .ok());
    }
    ASSERT_TRUE(db_migrate(old).ok());
    auto list = bots_load(old);
    ASSERT_TRUE(list.ok()) << list.error();
    for (const auto& o : olds) {
      const Bot* b = nullptr;
      for (const auto& x : *list)
        if (x.key == o.key) b = &x;
      // The pointer is used right after this, so a missing bot has to end the test here.
      ASSERT_NE(b, nullptr) << o.key;
      const std::string want =
          edited ? std::string(o.instructions) + " Minha regra." : std::string(builtin_bots[o.now].instructions);
      EXPECT_EQ(b->instructions, want) << o.key << (edited ? " edited" : " factory");
      EXPECT_TRUE(b->perms.tasks) << o.key;
      // For "ven" the script turns on two permissions, crm and prospect, though the table names
      // only crm; the other two bots get the single one named.
      const bool turned_on = std::string(o.perm) == "crm"   ? b->perms.crm && b->perms.prospect
                             : std::string(o.perm) == "mkt" ? b->perms.mkt
                                                            : b->perms.docs;
      EXPECT_TRUE(turned_on) << o.key;
    }
    // Only three rows were inserted by hand. The other three built-in bots are added by the
    // migration and load together, without duplicating those already there.
    EXPECT_EQ(list->size(), 6u);
  }
}

// --- runs and recommendations ---

TEST_F(Bots, WholeWordsAreFoundBetweenNonAlphanumerics) {
  // A match counts only if neither neighbour is a letter or digit in the Unicode sense: "é", "²"
  // and "Ⅻ" block it, while "€", brackets and hyphens do not. A rejected match does not end the
  // search, so "acmeacme acme" is found at its last word. Case is not folded here, so a caller has
  // to fold both texts first. An empty word is never found.
  struct Case {
    const char* text;
    const char* word;
    bool want;
  } cases[] = {
      {"gasto pessoal de março", "pessoal", true},
      {"despesa-pessoal", "pessoal", true},
      {"pessoalmente", "pessoal", false},
      {"pessoal2", "pessoal", false},
      {"cliente acme, atrasado", "acme", true},
      {"acmeria", "acme", false},
      {"acme", "acme", true},
      {"éacme", "acme", false},
      {"acme²", "acme", false},
      {"Ⅻacme", "acme", false},
      {"(acme)", "acme", true},
      {"acme€", "acme", true},
      {"acmeacme acme", "acme", true},
      {"acmeacme", "acme", false},
      {"aaa", "aa", false},
      {"ACME", "acme", false},
      {"qualquer", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text_has_word(c.text, c.word), c.want) << c.text << " / " << c.word;
}

TEST_F(Bots, SavedRecommendationsGetTheirProjectAndScope) {
  const int64_t fin = id_of("fin");
  const std::string acme = org("Acme"), brasil = org("Acme Brasil"), zeta = org("Zeta");
  // Sets the archive mark by SQL, so that a text naming Zeta can show that archived organisations
  // are not matched.
  exec("UPDATE organizations SET archived_at = '2025-01-01' WHERE id = '" + zeta + "'");
  // An organisation whose name is only spaces. It must not be taken as cited by the texts below,
  // which contain spaces and no real mention of it.
  exec("INSERT INTO organizations (id, name) VALUES ('vazia', '   ')");
  const int64_t site = project("Site Novo");
  const int64_t acme_site = project("Portal", "org:" + acme);
  const int64_t old = project("Velho");
  ok("project_archive", json_write(Json{{"id", old}, {"archived", true}}));
  // Only the letters A to Z are folded when project names are compared, so "ação" does not reach
  // this project, while "site novo" does reach "Site Novo".
  project("AÇÃO");
  // The drafts are filled by position: title, why, fact, inference, project, priority. The scope
  // is settled first, by a cited organisation or the word "pessoal", and a project of another
  // scope is then dropped. "Cobrar Acme" with the personal "site novo" keeps Acme's scope and
  // loses the project. Without a citation, the project found gives its scope.
  struct Case {
    const char* name;
    RecDraft d;
    std::string project;  // project id, or "NULL"
    std::string scope;
  } cases[] = {
      {"cites Acme, personal project", {"Cobrar Acme", "", "", "", "site novo", 2}, "NULL", "org:" + acme},
      {"cites Acme, Acme's project",
       {"Cobrar", "cliente acme", "", "", "PORTAL", 2},
       std::to_string(acme_site),
       "org:" + acme},
      {"longest name first", {"Ligar", "", "Acme Brasil atrasou", "", "", 2}, "NULL", "org:" + brasil},
      {"no cite takes the project's scope", {"Revisar", "", "", "", "SITE NOVO", 3}, std::to_string(site), "personal"},
      {"pessoal after a hyphen", {"despesa-pessoal", "", "", "", "", 1}, "NULL", "personal"},
      {"pessoal inside a word", {"pessoalmente", "", "", "", "", 1}, "NULL", "NULL"},
      {"pessoal drops an org project", {"gasto pessoal", "", "", "", "Portal", 2}, "NULL", "personal"},
      {"archived project", {"Arrumar", "", "", "", "Velho", 2}, "NULL", "NULL"},
      {"only ASCII is folded", {"Agir", "", "", "", "ação", 2}, "NULL", "NULL"},
      {"archived organisation", {"Falar com Zeta", "", "", "", "", 2}, "NULL", "NULL"},
      {"inference is not read", {"Nada", "", "", "Acme pessoal", "", 2}, "NULL", "NULL"},
  };
  // All cases go into one run, so each is judged on its own text even when its neighbours cite
  // something else, and the ids come back in the order of the table.
  std::vector<RecDraft> drafts;
  for (const auto& c : cases) drafts.push_back(c.d);
  const int64_t run = run_of(fin, drafts, {"Finanças: resumo", "Tarefas: 3"});
  auto ids = rec_ids(run);
  ASSERT_EQ(ids.size(), std::size(cases));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(rec_field(ids[i], "coalesce(project_id, 'NULL')"), cases[i].project) << cases[i].name;
    EXPECT_EQ(rec_field(ids[i], "coalesce(scope, 'NULL')"), cases[i].scope) << cases[i].name;
  }
  EXPECT_EQ(text("SELECT reads FROM bot_runs WHERE id = " + std::to_string(run)),
            R"(["Finanças: resumo","Tarefas: 3"])");
  // Checks the starting state in one string: status "new", rating 0, no task, no decision time and
  // priority 3 from the fourth case give "new0--3".
  EXPECT_EQ(rec_field(ids[3], "status || rating || coalesce(task_id, '-') || coalesce(decided_at, '-') || priority"),
            "new0--3");
}

TEST_F(Bots, AFailingRecommendationLeavesNoPartOfTheRun) {
  const int64_t fin = id_of("fin");
  Bot b{};
  b.id = fin;
  // The third draft has a priority that the table's CHECK refuses, after the run and two valid
  // recommendations have been written. The counts of 0 below show that all of it is undone
  // together.
  auto r = bot_run_save(conn(), b, "routine", "", "", "", "", {}, {draft("um"), draft("dois"), draft("três", "", 9)});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("CHECK constraint failed"), std::string::npos) << r.error();
  EXPECT_EQ(count("SELECT count(*) FROM bot_runs"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bot_recs"), 0);
  // Autocommit being on again means that no transaction was left open; otherwise the next write on
  // this connection would land inside it.
  EXPECT_TRUE(sqlite3_get_autocommit(conn()));
  // Here the run row itself is refused because of its kind, before there is any recommendation to
  // save.
  auto bad_kind = bot_run_save(conn(), b, "other", "", "", "", "", {}, {});
  EXPECT_FALSE(bad_kind.ok());
  EXPECT_EQ(count("SELECT count(*) FROM bot_runs"), 0);
}

TEST_F(Bots, RunsListNewestFirstWithTheirRecommendations) {
  const int64_t fin = id_of("fin"), tec = id_of("tec");
  const int64_t a = run_of(fin, {draft("primeira", "", 1), draft("segunda", "", 3)}, {"Finanças: x"});
  const int64_t b = run_of(tec, {});
  const int64_t c = run_of(fin, {draft("terceira")});
  // All runs get the same time, so their order rests on the tie-break alone: the higher id first,
  // which gives c, b, a.
  exec("UPDATE bot_runs SET created_at = '2025-03-01T10:00:00.000Z'");
  // A reads text that is not JSON must come back as an empty list without dropping the run or
  // failing the command.
  exec("UPDATE bot_runs SET reads = 'não é json' WHERE id = " + std::to_string(c));
  exec("UPDATE bot_recs SET status = 'dismissed' WHERE title = 'segunda'");
  // Renames the bot after its runs were stored. The listings below show "Dinheiro", so the name is
  // looked up when listing and not kept with the run.
  ok("bot_save",
     json_write(
         Json{{"id", fin}, {"name", "Dinheiro"}, {"role", ""}, {"instructions", "x"}, {"perms", Json::object()}}));

  auto all = *json_parse(ok("bot_runs", "{}"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], c);
  EXPECT_EQ(all[1]["id"], b);
  EXPECT_EQ(all[2]["id"], a);
  EXPECT_EQ(all[0]["reads"], Json::array());
  EXPECT_EQ(all[1]["recs"], Json::array());
  EXPECT_EQ(all[2]["botName"], "Dinheiro");
  ASSERT_EQ(all[2]["recs"].size(), 2u);
  // Within a run the recommendations keep the order they were saved in: priority 1 stands before
  // priority 3. The bot_recs command, in contrast, puts the higher priority first.
  EXPECT_EQ(all[2]["recs"][0]["title"], "primeira");
  EXPECT_EQ(all[2]["recs"][1]["status"], "dismissed");
  EXPECT_EQ(all[2]["recs"][1]["botName"], "Dinheiro");
  EXPECT_EQ(all[2]["reads"], Json::parse(R"(["Finanças: x"])"));
  // Keys in record order.
  const std::string one = ok("bot_runs", json_write(Json{{"botId", tec}}));
  EXPECT_EQ(one, "[{\"id\":" + std::to_string(b) + ",\"botId\":" + std::to_string(tec) +
                     ",\"botName\":\"Tecnologia\",\"kind\":\"routine\",\"question\":\"\",\"answer\":\"resposta\","
                     "\"provider\":\"ollama\",\"model\":\"llama3.2:3b\",\"reads\":[],"
                     "\"createdAt\":\"2025-03-01T10:00:00.000Z\",\"recs\":[]}]");
  // Two recommendations of this bot are still new, "primeira" with priority 1 and "terceira" with
  // 2. With a limit of 1 only the more urgent one is left, so the limit is applied after sorting.
  const std::string rec = ok("bot_recs", json_write(Json{{"status", {"new"}}, {"botId", fin}, {"limit", 1}}));
  EXPECT_EQ(rec.rfind("[{\"id\":", 0), 0u);
  EXPECT_NE(rec.find(",\"botId\":" + std::to_string(fin) + ",\"botName\":\"Dinheiro\",\"runId\":"), std::string::npos);
  EXPECT_NE(rec.find(",\"title\":\"terceira\",\"why\":\"\",\"fact\":\"\",\"inference\":\"\",\"priority\":2,"
                     "\"projectId\":null,\"status\":\"new\",\"taskId\":null,\"createdAt\":\""),
            std::string::npos)
      << rec;
  EXPECT_NE(rec.find("\",\"scope\":null,\"rating\":0}]"), std::string::npos) << rec;
  // Archived bots' runs stay listed.
  const int64_t mine = std::stoll(save({}).text);
  run_of(mine, {draft("x")});
  ok("bot_archive", json_write(Json{{"id", mine}}));
  EXPECT_EQ(json_parse(ok("bot_runs", json_write(Json{{"botId", mine}})))->size(), 1u);
  EXPECT_EQ(json_parse(ok("bot_recs", json_write(Json{{"status", Json::array()}, {"botId", mine}})))->size(), 1u);
}

// --- recommendation commands ---

TEST_F(Bots, RecommendationListingFiltersOrdersAndHoldsItsLimit) {
  const int64_t fin = id_of("fin"), seg = id_of("seg");
  const int64_t run = run_of(fin, {draft("baixa", "", 1), draft("alta", "", 3), draft("média", "", 2)});
  run_of(seg, {draft("outra", "", 3)});
  auto ids = rec_ids(run);
  exec("UPDATE bot_recs SET status = 'later' WHERE id = " + std::to_string(ids[0]));
  exec("UPDATE bot_recs SET status = 'task' WHERE id = " + std::to_string(ids[2]));
  // Builds the day from the id, so the four rows are dated January 1 to 4 and "outra" is the
  // newest. This works because the database is fresh and the ids have a single digit.
  exec("UPDATE bot_recs SET created_at = '2025-01-0' || id || 'T00:00:00.000Z'");
  auto titles = [&](const Json& args) {
    std::string out;
    const Json list = *json_parse(ok("bot_recs", json_write(args)));
    for (const auto& r : list)
      out += (out.empty() ? "" : " ") + r["title"].get<std::string>();
    return out;
  };
  // An empty status list means no filter. Priority decides first, then the newer time: "outra" and
  // "alta" both have 3, and "outra" is of January 4 against January 2.
  EXPECT_EQ(titles({{"status", Json::array()}}), "outra alta média baixa");
  EXPECT_EQ(titles({{"status", {"new", "later"}}}), "outra alta baixa");
  EXPECT_EQ(titles({{"status", {"new", "later"}}, {"botId", fin}}), "alta baixa");
  // A null bot id or limit is treated like one left out.
  EXPECT_EQ(titles({{"status", {"task"}}, {"botId", nullptr}, {"limit", nullptr}}), "média");
  // An unknown status is not an error; it just matches no rows.
  EXPECT_EQ(titles({{"status", {"Nova"}}}), "");

  // Brings the total to 604 recommendations, above the cap of 500. With fewer rows the large
  // limits would return everything and prove nothing.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
      "INSERT INTO bot_recs (bot_id, run_id, title) SELECT " +
      std::to_string(fin) + ", " + std::to_string(run) + ", 'r' || i FROM n");
  // With the two runs already stored this makes 252, above the cap of 200 for runs.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
      "INSERT INTO bot_runs (bot_id, kind) SELECT " +
      std::to_string(fin) + ", 'routine' FROM n");
  // A limit outside the range is pulled to its nearest end and not refused: 0 and -5 become 1, and
  // 10000 becomes 500. Without a limit, recommendations stop at 100 and runs at 30.
  struct Case {
    const char* command;
    const char* args;
    size_t want;
  } cases[] = {
      {"bot_recs", R"({"status":[]})", 100},
      {"bot_recs", R"({"status":[],"limit":0})", 1},
      {"bot_recs", R"({"status":[],"limit":-5})", 1},
      {"bot_recs", R"({"status":[],"limit":10000})", 500},
      {"bot_recs", R"({"status":[],"limit":300})", 300},
      {"bot_runs", "{}", 30},
      {"bot_runs", R"({"limit":0})", 1},
      {"bot_runs", R"({"limit":1000})", 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_parse(ok(c.command, c.args))->size(), c.want) << c.command << " " << c.args;
}

TEST_F(Bots, DecideMovesAmongTheThreeOpenStates) {
  const int64_t run = run_of(id_of("fin"), {draft("a"), draft("b")});
  auto ids = rec_ids(run);
  const std::string a = std::to_string(ids[0]);
  // "task" is refused because that state comes only with a real task, made by rec_to_task. The
  // comparison is exact, so a capital letter or a leading space is refused too.
  for (const char* bad : {"task", "Later", "", " later"})
    EXPECT_EQ(err("rec_decide", json_write(Json{{"id", ids[0]}, {"status", bad}})), "estado inválido") << bad;
  // A refused status changes neither the row nor the audit log.
  EXPECT_EQ(rec_field(ids[0], "status || coalesce(decided_at, '-')"), "new-");
  EXPECT_EQ(audit(), "");

  EXPECT_EQ(ok("rec_decide", json_write(Json{{"id", ids[0]}, {"status", "dismissed"}})), "null");
  EXPECT_EQ(rec_field(ids[0], "status"), "dismissed");
  // An old decision time makes it visible that repeating the same decision still renews it.
  exec("UPDATE bot_recs SET decided_at = '2000-01-01' WHERE id = " + a);
  ok("rec_decide", json_write(Json{{"id", ids[0]}, {"status", "dismissed"}}));
  EXPECT_NE(rec_field(ids[0], "decided_at"), "2000-01-01");
  ok("rec_decide", json_write(Json{{"id", ids[0]}, {"status", "later"}}));
  // Going back to "new" clears the decision time, so the row looks as if it had never been
  // decided.
  ok("rec_decide", json_write(Json{{"id", ids[0]}, {"status", "new"}}));
  EXPECT_EQ(rec_field(ids[0], "status || coalesce(decided_at, '-')"), "new-");
  // Four accepted calls give four entries, including the repeated "dismissed", which changed no
  // status.
  EXPECT_EQ(audit(), "bot.rec.decide {\"id\":" + a + ",\"status\":\"dismissed\"}\nbot.rec.decide {\"id\":" + a +
                         ",\"status\":\"dismissed\"}\nbot.rec.decide {\"id\":" + a +
                         ",\"status\":\"later\"}\nbot.rec.decide {\"id\":" + a + ",\"status\":\"new\"}\n");

  exec("UPDATE bot_recs SET status = 'task' WHERE id = " + std::to_string(ids[1]));
  // Once it has become a task, a recommendation can no longer be reopened. The message is shared
  // with an unknown id, so a caller cannot tell the two cases apart.
  EXPECT_EQ(err("rec_decide", json_write(Json{{"id", ids[1]}, {"status", "new"}})),
            "recomendação não encontrada ou já virou tarefa");
  EXPECT_EQ(rec_field(ids[1], "status"), "task");
  EXPECT_EQ(err("rec_decide", R"({"id":999,"status":"new"})"), "recomendação não encontrada ou já virou tarefa");
}

TEST_F(Bots, RateTakesMinusOneZeroOrOneInAnyStatus) {
  const int64_t run = run_of(id_of("fin"), {draft("a")});
  const int64_t id = rec_ids(run)[0];
  for (int bad : {2, -2})
    EXPECT_EQ(err("rec_rate", json_write(Json{{"id", id}, {"rating", bad}})), "nota inválida") << bad;
  ok("rec_rate", json_write(Json{{"id", id}, {"rating", 1}}));
  EXPECT_EQ(rec_field(id, "rating"), "1");
  // Unlike a decision, a rating is still accepted after the recommendation has become a task.
  exec("UPDATE bot_recs SET status = 'task' WHERE id = " + std::to_string(id));
  ok("rec_rate", json_write(Json{{"id", id}, {"rating", 0}}));
  EXPECT_EQ(rec_field(id, "rating"), "0");
  ok("rec_rate", json_write(Json{{"id", id}, {"rating", -1}}));
  EXPECT_EQ(rec_field(id, "rating"), "-1");
  EXPECT_EQ(err("rec_rate", R"({"id":999,"rating":1})"), "recomendação não encontrada");
  EXPECT_NE(audit().find("bot.rec.rate {\"id\":" + std::to_string(id) + ",\"rating\":0}\n"), std::string::npos);
}

TEST_F(Bots, ARecommendationBecomesATaskOfAnOpenProject) {
  const int64_t fin = id_of("fin");
  const int64_t proj = project("Casa");
  const int64_t run = run_of(fin, {draft("Pagar a luz", "", 3), draft("Completo")});
  auto ids = rec_ids(run);
  // A dismissed recommendation can still be turned into a task; the conversion does not ask for an
  // open status.
  exec("UPDATE bot_recs SET status = 'dismissed' WHERE id = " + std::to_string(ids[0]));
  exec(
      "UPDATE bot_recs SET why = 'Vence amanhã.', fact = 'Conta de R$ 120,00', inference = 'Pode gerar multa' "
      "WHERE id = " +
      std::to_string(ids[1]));

  // The due day's form is checked before anything is read.
  for (const char* due : {"10/03/2025", "", "2025-3-10", "2025-03-10 "})
    EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", 999}, {"projectId", proj}, {"due", due}})),
              "prazo no formato AAAA-MM-DD")
        << due;

  const int64_t task = ok_id("rec_to_task", json_write(Json{{"id", ids[0]}, {"projectId", proj}}));
  const std::string t = std::to_string(task);
  // Empty why, fact and inference leave no headings or blank lines behind; only the line naming
  // the bot remains.
  EXPECT_EQ(text("SELECT notes FROM tasks WHERE id = " + t), "_Sugerido pelo bot Finanças._");
  EXPECT_EQ(text("SELECT labels || ' ' || priority || ' ' || title || ' ' || coalesce(due, '-') FROM tasks "
                 "WHERE id = " +
                 t),
            R"(["bot"] 3 Pagar a luz -)");
  // The task goes into the project's first board column by position.
  EXPECT_EQ(text("SELECT column_id FROM tasks WHERE id = " + t),
            text("SELECT id FROM board_columns WHERE project_id = " + std::to_string(proj) + " ORDER BY ord LIMIT 1"));
  // The recommendation is linked to its task and takes over the chosen project, though it had none
  // before.
  EXPECT_EQ(rec_field(ids[0], "status || ' ' || task_id || ' ' || project_id || ' ' || (decided_at IS NOT NULL)"),
            "task " + t + " " + std::to_string(proj) + " 1");
  EXPECT_NE(audit().find("bot.rec.task {\"id\":" + std::to_string(ids[0]) + ",\"project\":" + std::to_string(proj) +
                         ",\"task\":" + t + "}\n"),
            std::string::npos);
  // A second conversion is refused, so one recommendation cannot produce two tasks; the count
  // after it confirms that no extra row was made.
  EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", ids[0]}, {"projectId", proj}})),
            "essa recomendação já virou tarefa");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 1);

  const int64_t full =
      ok_id("rec_to_task", json_write(Json{{"id", ids[1]}, {"projectId", proj}, {"due", "2025-03-10"}}));
  // The filled parts come in a fixed order, why, fact, inference and the line naming the bot,
  // separated by blank lines.
  EXPECT_EQ(text("SELECT notes || '|' || due FROM tasks WHERE id = " + std::to_string(full)),
            "Vence amanhã.\n\n**Fato:** Conta de R$ 120,00\n\n**Inferência:** Pode gerar multa\n\n"
            "_Sugerido pelo bot Finanças._|2025-03-10");

  const int64_t more = run_of(fin, {draft("Outra")});
  const int64_t other = rec_ids(more)[0];
  const int64_t shelved = project("Guardado");
  ok("project_archive", json_write(Json{{"id", shelved}, {"archived", true}}));
  // An archived project and an unknown one get the same refusal, and neither leaves a task behind.
  EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", other}, {"projectId", shelved}})), "escolha um projeto aberto");
  EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", other}, {"projectId", 999}})), "escolha um projeto aberto");
  EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", 999}, {"projectId", proj}})), "recomendação não encontrada");
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 2);

  // A recommendation that cannot be marked takes its new task away again.
  exec("CREATE TEMP TRIGGER no_mark BEFORE UPDATE ON bot_recs BEGIN SELECT RAISE(ABORT, 'marcação recusada'); END");
  EXPECT_EQ(err("rec_to_task", json_write(Json{{"id", other}, {"projectId", proj}})), "marcação recusada");
  // Still the two tasks from before: the error leaves no task without a recommendation pointing to
  // it, and the recommendation stays "new", open for another try.
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 2);
  EXPECT_EQ(rec_field(other, "status"), "new");
}

}  // namespace
