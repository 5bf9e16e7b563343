// This computer's sync record in the setting "sync.state": the strict reader that falls back to
// the default state as a whole, and the writer whose every record reads back the same.
#include <gtest/gtest.h>

#include "business/sync/state.h"
#include "fixtures/live.h"

namespace {

// Gives nearly every field a value other than its default, so a field lost between
// sync_state_write and sync_state_read breaks the equality in the round trip test.
SyncState full_state() {
  SyncState s;
  s.enabled = true;
  s.device_id = "a1b2c3d4e5f6";
  s.device_name = "notebook";
  s.paired_at = "2026-01-02T03:04:05";
  s.base_hash = std::string(64, 'b');
  s.base_file = "quorvelle-0123456789abcdef-20260102-030405.qbak";
  s.last_hash = std::string(64, 'c');
  s.last_at = "2026-01-03T00:00:00";
  s.last_action = "merge";
  s.last_error = "";
  s.merged_at = "2026-01-03T00:00:00";
  s.merged_from = "escritório";
  // This is 2^64 - 1, the largest unsigned 64-bit value. A trip through a double or a signed
  // integer would change it.
  s.merged_auto = 18446744073709551615u;
  s.open_since = "2026-01-03T00:00:01";
  Conflict both;
  both.table = "tasks";
  both.key = "[7]";
  both.cols = {"id", "title", "cost", "photo"};
  // The values stand in the order of cols, so 2.5 belongs to "cost". The two sides mix integer,
  // text, fraction, null and object to show that each JSON kind survives storage.
  both.local = std::vector<Json>{7, "Antes", 2.5, Json{{"blob", "AAE="}}};
  both.remote = std::vector<Json>{7, "Depois", nullptr, Json{{"blob", ""}}};
  both.chosen = "remote";
  both.clash = {"title"};
  // This conflict leaves local unset and clash empty, the two cases whose stored form is looked
  // for at the end of the write test.
  Conflict gone;
  gone.table = "notes";
  gone.key = "[\"x\"]#1";
  gone.cols = {"id"};
  gone.remote = std::vector<Json>{"x"};
  gone.chosen = "local";
  s.conflicts = {both, gone};
  return s;
}

// A conflict with neither remote nor clash, which the reader must accept.
const std::string conflict_ok = R"({"table":"t","key":"k","cols":["a"],"local":[1],"chosen":"local"})";

TEST(SyncStateRead, AnyBadFieldGivesTheWholeDefaultState) {
  struct Case {
    const char* why;
    std::string text;
    bool reads;
  };
  // A record may also be an array in field order. Positions left off the end keep their defaults,
  // and a sixteenth value is refused because there are fifteen fields, while an unknown key in an
  // object is ignored. A conflict has seven positions with chosen as the sixth, so six values read
  // and five do not.
  const Case cases[] = {
      {"only enabled", R"({"enabled":true})", true},
      {"an extra key", R"({"enabled":true,"later":{"x":[1]}})", true},
      {"array of three", R"([true,"id","nome"])", true},
      {"array of fifteen", R"([true,"","","","","","","","","","","",0,[],""])", true},
      {"mergedAuto at the top", R"({"mergedAuto":18446744073709551615})", true},
      {"a conflict without clash", R"({"conflicts":[)" + conflict_ok + "]}", true},
      {"a conflict as an array of six", R"({"conflicts":[["t","k",["a"],null,[1],"remote"]]})", true},
      {"array of sixteen", R"([true,"","","","","","","","","","","",0,[],"",""])", false},
      {"enabled as text", R"({"enabled":"true"})", false},
      {"deviceName null", R"({"enabled":true,"deviceName":null})", false},
      {"mergedAuto -1", R"({"enabled":true,"mergedAuto":-1})", false},
      {"mergedAuto 2.5", R"({"enabled":true,"mergedAuto":2.5})", false},
      {"mergedAuto 1e3", R"({"enabled":true,"mergedAuto":1e3})", false},
      {"mergedAuto beyond 64 bits", R"({"mergedAuto":18446744073709551616})", false},
      {"conflicts null", R"({"enabled":true,"conflicts":null})", false},
      {"a conflict without chosen", R"({"enabled":true,"conflicts":[{"table":"t","key":"k","cols":[]}]})", false},
      {"a conflict with clash null",
       R"({"enabled":true,"conflicts":[{"table":"t","key":"k","cols":[],"chosen":"local","clash":null}]})", false},
      {"a conflict whose local is a text",
       R"({"enabled":true,"conflicts":[{"table":"t","key":"k","cols":[],"chosen":"local","local":"x"}]})", false},
      {"a conflict array of five", R"({"enabled":true,"conflicts":[["t","k",[],null,null]]})", false},
      {"a conflict array of eight", R"({"enabled":true,"conflicts":[["t","k",[],null,null,"local",[],1]]})", false},
      {"enabled twice", R"({"enabled":true,"enabled":false})", false},
      {"a string", R"("sync")", false},
      {"null", "null", false},
      {"not JSON", "{enabled}", false},
  };
  TempDir tmp{"sync-state"};
  LiveDb live;
  live.open(tmp.path);
  for (const auto& c : cases) {
    EXPECT_EQ(sync_state_parse(c.text).ok(), c.reads) << c.why;
    // The text is stored as it stands, without sync_state_write, so that malformed records reach
    // the reader.
    live.setting_raw("sync.state", c.text);
    SyncState s = sync_state_read(live.conn());
    // A refused record must leave no trace: with enabled true and deviceName null, enabled must
    // come back false too.
    if (!c.reads) {
      EXPECT_EQ(s, SyncState{}) << c.why;
    }
  }

  SyncState only = *sync_state_parse(R"({"enabled":true})");
  EXPECT_TRUE(only.enabled);
  // Undoing the one field that was given must lead back to the default, which proves that the
  // missing keys changed nothing.
  only.enabled = false;
  EXPECT_EQ(only, SyncState{});
  auto absent = sync_state_parse(R"({"conflicts":[)" + conflict_ok + "]}");
  auto null_local = sync_state_parse(
      R"({"conflicts":[{"table":"t","key":"k","cols":["a"],"local":[1],"remote":null,"chosen":"local"}]})");
  ASSERT_TRUE(absent.ok() && null_local.ok());
  EXPECT_EQ(*absent, *null_local) << "an absent side reads as null";
  EXPECT_TRUE(absent->conflicts[0].clash.empty());
  EXPECT_EQ(sync_state_parse(R"([true,"id","nome"])")->device_name, "nome");
}

TEST(SyncStateRead, NoRowGivesTheDefault) {
  TempDir tmp{"sync-state"};
  LiveDb live;
  live.open(tmp.path);
  // The reader returns a plain record and no error, so a missing row has to look like the default
  // state.
  EXPECT_EQ(sync_state_read(live.conn()), SyncState{});
}

TEST(SyncStateWrite, WritesEveryFieldAndReadsBackTheSameRecord) {
  TempDir tmp{"sync-state"};
  LiveDb live;
  live.open(tmp.path);
  ASSERT_TRUE(sync_state_write(live.conn(), SyncState{}).ok());
  // Pins the exact text: keys in alphabetical order, no spaces, and every field present even at
  // its default.
  EXPECT_EQ(live.text("SELECT value FROM settings WHERE key = 'sync.state'"),
            R"({"baseFile":"","baseHash":"","conflicts":[],"deviceId":"","deviceName":"","enabled":false,)"
            R"("lastAction":"","lastAt":"","lastError":"","lastHash":"","mergedAt":"","mergedAuto":0,)"
            R"("mergedFrom":"","openSince":"","pairedAt":""})");
  // The full record goes last because the checks after the loop read the text it leaves in the
  // setting.
  for (const SyncState& s : {SyncState{}, full_state()}) {
    ASSERT_TRUE(sync_state_write(live.conn(), s).ok());
    EXPECT_EQ(sync_state_read(live.conn()), s);
  }
  std::string stored = live.text("SELECT value FROM settings WHERE key = 'sync.state'");
  EXPECT_NE(stored.find(R"("local":null)"), std::string::npos) << "an absent side is written as null: " << stored;
  EXPECT_NE(stored.find(R"("clash":[])"), std::string::npos) << stored;
}

}  // namespace
