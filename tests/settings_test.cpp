// The settings store, the audit log and the two settings commands, on a real migrated database
// and through the command dispatcher.
#include "lib/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fixtures/live.h"
#include "lib/ai_settings.h"

namespace {

// The vault path tests use these two helpers together: they fill the index, make a change, then
// look at whether the row count is 4 or 0.
struct Settings : LiveApp {
  // One row in each table of the notes index.
  void index_fill() {
    // The note goes in first because the chunk and the link refer to it by id 1, and the search
    // row uses the chunk's id as its rowid. The ids are fixed, so the tests fill the index only
    // when it is empty.
    exec(
        "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'a.md', 'A', 0, 0);"
        "INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (1, 1, 0, NULL, 'texto');"
        "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (1, 'A', NULL, 'texto');"
        "INSERT INTO note_links (note_id, target) VALUES (1, 'b');");
  }
  // Adds the four tables into one number: 4 after a fill, 0 after a full clear. A clear that
  // forgot a table would leave something in between.
  int64_t index_rows() {
    return count(
        "SELECT (SELECT count(*) FROM notes) + (SELECT count(*) FROM chunks) + "
        "(SELECT count(*) FROM chunks_fts) + (SELECT count(*) FROM note_links)");
  }
};

TEST_F(Settings, ValuesAreStoredAsCompactJsonWithSortedMembers) {
  // Members come in out of order at both levels, while the array must keep its own order. The
  // accented letter has to come back as itself, not as an escape.
  Json v = *json_parse(R"({"b": 1, "a": [true, null, "é"], "c": {"z": 0, "y": 1.5}})");
  ASSERT_TRUE(setting_put(conn(), "ui.home", v).ok());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'ui.home'"),
            R"({"a":[true,null,"é"],"b":1,"c":{"y":1.5,"z":0}})");
  auto back = setting_get(conn(), "ui.home");
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_TRUE(back->has_value());
  EXPECT_EQ(**back, v);
}

// Text that doesn't parse is no error: the read succeeds with nothing in it, just as for a key
// that was never written. White space around the value is accepted, but anything else after it
// makes the whole text unreadable.
TEST_F(Settings, StoredTextReadsAsOneJsonValueOrAbsent) {
  struct Case {
    const char* name;
    const char* stored;
    const char* want;  // JSON text of the value read, or nullptr for absent
    const char* text;  // what setting_get_text gives
  } cases[] = {
      {"three plain letters", "abc", nullptr, ""},
      {"true then two spaces", "true  ", "true", ""},
      {"true then a space and a letter", "true x", nullptr, ""},
      {"leading and trailing white space", " \t\r\n\"oi\"\n", "\"oi\"", "oi"},
      {"empty text", "", nullptr, ""},
      {"two values", "1 2", nullptr, ""},
      {"a number", "42", "42", ""},
      {"null", "null", "null", ""},
      {"a string", "\"C:/notas\"", "\"C:/notas\"", "C:/notas"},
      {"an empty string", "\"\"", "\"\"", ""},
  };
  // Every case goes under the same key, so each pass depends on setting_raw replacing the text
  // left by the pass before.
  for (const auto& c : cases) {
    setting_raw("k", c.stored);
    auto v = setting_get(conn(), "k");
    ASSERT_TRUE(v.ok()) << c.name << ": " << v.error();
    // A null pointer here means absent, whereas the text "null" is a JSON null that must be
    // present. The two cases must not be merged.
    if (c.want) {
      ASSERT_TRUE(v->has_value()) << c.name;
      EXPECT_EQ(json_write(**v), c.want) << c.name;
    } else {
      EXPECT_FALSE(v->has_value()) << c.name;
    }
    // The text reader folds everything that isn't a JSON string into an empty string: absent,
    // unreadable, null and 42 all give "". A caller that must tell these apart needs setting_get.
    auto t = setting_get_text(conn(), "k");
    ASSERT_TRUE(t.ok()) << c.name;
    EXPECT_EQ(*t, c.text) << c.name;
  }
  auto missing = setting_get(conn(), "nunca.escrita");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_EQ(*setting_get_text(conn(), "nunca.escrita"), "");
}

// Unlike a missing row, a missing table is a real failure, and all three calls must hand on
// SQLite's message unchanged.
TEST_F(Settings, DatabaseFailuresAreTheDatabaseMessage) {
  exec("DROP TABLE settings");
  auto v = setting_get(conn(), "ui.home");
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error(), "no such table: settings");
  EXPECT_EQ(setting_get_text(conn(), "ui.home").error(), "no such table: settings");
  EXPECT_EQ(setting_put(conn(), "ui.home", 1).error(), "no such table: settings");
}

TEST_F(Settings, WritingAKeyTwiceKeepsOneRowStampedAtTheSecondWrite) {
  ASSERT_TRUE(setting_put(conn(), "ui.menu", 1).ok());
  std::string first = text("SELECT updated_at FROM settings WHERE key = 'ui.menu'");
  // Stamps go down to the millisecond. Without the pause both writes could fall in the same one,
  // and the strict comparison below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(setting_put(conn(), "ui.menu", 2).ok());
  EXPECT_EQ(count("SELECT count(*) FROM settings WHERE key = 'ui.menu'"), 1);
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'ui.menu'"), "2");
  std::string second = text("SELECT updated_at FROM settings WHERE key = 'ui.menu'");
  // Comparing as strings works because the stamp has fixed-width fields from year down to
  // millisecond, so text order is time order.
  EXPECT_GT(second, first);
  EXPECT_EQ(second.size(), 24u) << second;  // AAAA-MM-DDTHH:MM:SS.mmmZ
}

TEST_F(Settings, AuditWriteAppendsActionAndCompactDetail) {
  ASSERT_TRUE(audit_write(conn(), "x.test", *json_parse(R"({"z":1,"a":"b"})")).ok());
  EXPECT_EQ(text("SELECT action || ' ' || detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            R"(x.test {"a":"b","z":1})");
  // In LIKE each underscore stands for exactly one character. Equal counts mean that no row in the
  // log, whoever wrote it, has a stamp of another shape.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE at LIKE '____-__-__T__:__:__.___Z'"),
            count("SELECT count(*) FROM audit_log"));
}

// Byte order puts capitals first: Z is 0x5A and a is 0x61, so "Zeta" comes before "alfa". The row
// holding abc doesn't parse and is dropped without failing the others, and an empty table gives an
// empty object.
TEST_F(Settings, SettingsAllGivesEveryReadableKeyInByteOrder) {
  EXPECT_EQ(send("settings_all").text, "{}");
  setting_raw("zeta", "1");
  setting_raw("Zeta", "2");
  setting_raw("alfa", R"({"b":2,"a":1})");
  setting_raw("quebrado", "abc");
  setting_raw("cloud.backup", "{\"on\":true}");
  EXPECT_EQ(send("settings_all").text, R"({"Zeta":2,"alfa":{"a":1,"b":2},"cloud.backup":{"on":true},"zeta":1})");
}

// The record is valid JSON, so it would be listed like any other key if it weren't held back by
// name. Both the function and the command's answer are checked, since the answer is what leaves
// the program.
TEST_F(Settings, SettingsAllLeavesTheSecurityRecordOut) {
  setting_raw("security", R"({"enabled":true,"pw_hash":"$argon2id$v=19$segredo","idle_min":5})");
  setting_raw("ui.home", "[]");
  auto all = settings_all(db);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_FALSE(all->contains("security"));
  EXPECT_EQ(json_write(*all), R"({"ui.home":[]})");
  EXPECT_EQ(send("settings_all").text.find("pw_hash"), std::string::npos);
}

TEST_F(Settings, UnknownKeysAreRefusedBeforeAnyWrite) {
  // Keys must match exactly: case, a trailing space and a bare prefix such as "ui" all count as
  // different. Some of these, like cloud.backup and security, can exist in the table and still
  // can't be written through this command.
  const char* keys[] = {"seed.done", "security", "AI.MODE", "ui.Home", "vault.path ", "", "cloud.backup", "ui"};
  for (const char* key : keys) {
    Json args = {{"key", key}, {"value", true}};
    Answer a = send("setting_set", json_write(args));
    EXPECT_FALSE(a.ok) << key;
    EXPECT_EQ(a.text, std::string("configuração desconhecida: ") + key) << key;
  }
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(Settings, EveryAllowedKeyIsStoredWithAnAuditEntryNamingOnlyTheKey) {
  // This list is written out by hand, and both counts of 22 below are its length. A newly allowed
  // key needs a line here and both counts raised.
  const char* keys[] = {"ai.externalBase", "ai.externalModel", "ai.localModel", "ai.mode",
                        "ai.provider", "backup.auto", "backup.keep", "chat.done",
                        "guide.done", "mkt.dest", "onboarding.skipped", "profile.name",
                        "profile.role", "shortcuts", "ui.banner.closed", "ui.home",
                        "ui.menu", "ui.segment", "ui.vocab", "update.auto",
                        "vault.path", "vault.sensitive"};
  for (const char* key : keys) {
    // The marker word appears only inside the value, so finding it in any audit detail would show
    // that values leak into the log.
    Json args = {{"key", key}, {"value", {{"segredo", "não registrar"}}}};
    Answer a = send("setting_set", json_write(args));
    EXPECT_TRUE(a.ok) << key << ": " << a.text;
    EXPECT_EQ(a.text, "null");
  }
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 22);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'setting.set'"), 22);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE detail LIKE '%segredo%'"), 0);
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE json_extract(detail, '$.key') = 'ui.home'"),
            R"({"key":"ui.home"})");
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'ui.home'"), R"({"segredo":"não registrar"})");
}

// An explicit null is a value and is stored as such; leaving the member out of the command's
// arguments is refused. A word is accepted even for backup.keep, so readers of a setting must
// check its type themselves.
TEST_F(Settings, ValuesOfAnyTypeAreStoredUnchecked) {
  ASSERT_TRUE(setting_set(db, "backup.keep", "dez").ok());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'backup.keep'"), "\"dez\"");
  ASSERT_TRUE(setting_set(db, "update.auto", nullptr).ok());
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'update.auto'"), "null");
  EXPECT_EQ(send("setting_set", R"({"key":"ui.menu"})").text,
            "`value` é obrigatório");
}

TEST_F(Settings, VaultPathEmptiesTheIndexOnlyWhenItChanges) {
  index_fill();
  ASSERT_TRUE(setting_set(db, "vault.path", "/notas").ok());
  EXPECT_EQ(index_rows(), 0) << "absent before: the index is emptied";
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'vault.path'"), "\"/notas\"");

  // The index was just emptied, so it is filled again before each further step. Otherwise a count
  // of 0 would prove nothing.
  index_fill();
  ASSERT_TRUE(setting_set(db, "vault.path", "/notas").ok());
  EXPECT_EQ(index_rows(), 4) << "same path: the index stays";

  ASSERT_TRUE(setting_set(db, "vault.path", "/outras").ok());
  EXPECT_EQ(index_rows(), 0) << "new path: the index is emptied";

  index_fill();
  // Null counts as a change of path, so the index is emptied here too, and the vault reader then
  // reports that nothing is connected.
  ASSERT_TRUE(setting_set(db, "vault.path", nullptr).ok());
  EXPECT_EQ(index_rows(), 0);
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'vault.path'"), "null");
  EXPECT_EQ(vault_settings_read(conn()).error(), "nenhuma base de conhecimento conectada");

  // The value looks like a path on purpose: the clear must depend on the key, not on what is
  // written.
  index_fill();
  ASSERT_TRUE(setting_set(db, "ui.home", "/outras").ok());
  EXPECT_EQ(index_rows(), 4) << "no other key touches the index";
}

// The stored text lacks JSON quotes, so the old path reads as absent and the new one counts as a
// change. Comparing the raw text with the new path would find them equal and leave 4 rows of index
// behind.
TEST_F(Settings, AStoredVaultPathThatDoesNotParseCountsAsAbsent) {
  setting_raw("vault.path", "/notas sem aspas");
  index_fill();
  ASSERT_TRUE(setting_set(db, "vault.path", "/notas sem aspas").ok());
  EXPECT_EQ(index_rows(), 0);
}

// With one index table gone the clear fails, and neither the setting nor its audit entry may
// remain. A new path stored beside an index of the old one would look up to date on the next
// identical write, and so never be cleared.
TEST_F(Settings, AFailedIndexClearStoresNothing) {
  exec("DROP TABLE note_links");
  auto r = setting_set(db, "vault.path", "/notas");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no such table: note_links");
  EXPECT_EQ(count("SELECT count(*) FROM settings"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

// The opposite rule to a failed index clear: the value stays even though the call reports an
// error. A caller can't take failure to mean that nothing was written.
TEST_F(Settings, AFailedAuditEntryKeepsTheValueAndReportsTheFailure) {
  exec("DROP TABLE audit_log");
  auto r = setting_set(db, "ui.home", 7);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no such table: audit_log");
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'ui.home'"), "7");
}

TEST_F(Settings, ABrokenDatabaseLockAnswersBancoIndisponivel) {
  try {
    // The guard is destroyed while the exception unwinds, and that marks the lock as broken for
    // whoever asks next. It has to be declared inside the try block for this to happen.
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(send("settings_all").text, "banco indisponível");
  EXPECT_EQ(setting_set(db, "ui.home", 1).error(), "banco indisponível");
  // The key is checked before the lock is taken, so an unknown key gets its own message even when
  // the database is unavailable.
  EXPECT_EQ(setting_set(db, "seed.done", 1).error(), "configuração desconhecida: seed.done");
}

// --- the settings of this computer, carried across a database swap ---

TEST(LocalSettings, WhichKeysBelongToThisComputer) {
  // "sync." and "ai." are prefixes that match even with nothing after the dot. Others, such as
  // vault.path and backup.keep, match only as whole keys.
  for (const char* key :
       {"sync.state", "sync.", "ai.mode", "ai.", "cloud.backup", "vault.path", "vault.sensitive", "backup.auto",
        "backup.keep", "prospect.gmapsPath", "extras.prefs", "shortcuts", "seed.done", "security", "chat.done"})
    EXPECT_TRUE(setting_is_local(key)) << key;
  // Near misses: a prefix without its dot, another case, and whole keys with something added.
  for (const char* key : {"sync", "ai", "aimode", "Security", "vault.path2", "backup.keep.old", "ui.segment",
                          "profile.name", "onboarding.skipped", ""})
    EXPECT_FALSE(setting_is_local(key)) << key;
}

// The stored text is carried as it is, without parsing, so even an unreadable vault.path survives
// the swap.
TEST_F(Settings, LocalSettingsReadGivesOnlyLocalKeysWithTheirStoredText) {
  setting_raw("security", R"({"enabled":true})");
  setting_raw("ai.mode", R"("local")");
  setting_raw("ui.segment", R"("freela")");
  setting_raw("vault.path", "não é JSON");
  auto kept = settings_local_read(conn());
  ASSERT_TRUE(kept.ok()) << kept.error();
  // The order of the rows read isn't part of the contract, so a copy is sorted before comparing.
  LocalSettings sorted = *kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (LocalSettings{
                        {"ai.mode", R"("local")"}, {"security", R"({"enabled":true})"}, {"vault.path", "não é JSON"}}));

  exec("DROP TABLE settings");
  EXPECT_EQ(settings_local_read(conn()).error(), "no such table: settings");
}

TEST_F(Settings, LocalSettingsRestoreReplacesTheLocalKeysOnly) {
  // As a swapped-in copy would hold them: its own local keys and its data.
  setting_raw("security", R"({"enabled":false})");
  // This local key is not in the kept list, so the restore must delete it rather than leave the
  // copy's value in force.
  setting_raw("ai.mode", R"("externo")");
  setting_raw("ui.segment", R"("da-copia")");
  // An old stamp on every row makes an untouched row recognisable: ui.segment must still carry it
  // after the restore.
  exec("UPDATE settings SET updated_at = '2000-01-01T00:00:00.000Z'");
  const LocalSettings kept = {{"security", R"({"enabled":true})"}, {"vault.path", R"("/notas")"}};
  ASSERT_TRUE(settings_local_restore(conn(), kept).ok());
  EXPECT_EQ(
      column("SELECT key || '=' || value FROM settings ORDER BY key"),
      (std::vector<std::string>{R"(security={"enabled":true})", R"(ui.segment="da-copia")", R"(vault.path="/notas")"}));
  EXPECT_EQ(text("SELECT updated_at FROM settings WHERE key = 'ui.segment'"), "2000-01-01T00:00:00.000Z");
  EXPECT_GT(text("SELECT updated_at FROM settings WHERE key = 'security'"), "2000");
  EXPECT_GT(text("SELECT updated_at FROM settings WHERE key = 'vault.path'"), "2000");

  // An empty list takes every local key away and leaves the data alone.
  ASSERT_TRUE(settings_local_restore(conn(), {}).ok());
  EXPECT_EQ(column("SELECT key FROM settings ORDER BY key"), std::vector<std::string>{"ui.segment"});
}

TEST_F(Settings, AFailedLocalSettingsRestoreChangesNothing) {
  setting_raw("ai.mode", R"("externo")");
  setting_raw("security", R"({"enabled":false})");
  // The trigger fires on UPDATE only, so the security row must exist beforehand and the restore
  // must update it in place. If the restore deleted and inserted that row instead, the trigger
  // would stay silent and this test would fail. By the time it aborts, ai.mode has already been
  // deleted, which is what the rollback has to bring back.
  exec(
      "CREATE TRIGGER no_security BEFORE UPDATE ON settings WHEN NEW.key = 'security' "
      "BEGIN SELECT RAISE(ABORT, 'gravação recusada'); END");
  auto r = settings_local_restore(conn(), {{"security", R"({"enabled":true})"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "gravação recusada");
  EXPECT_EQ(column("SELECT key || '=' || value FROM settings ORDER BY key"),
            (std::vector<std::string>{R"(ai.mode="externo")", R"(security={"enabled":false})"}))
      << "the delete before the failure is undone too";
}

}  // namespace
