#include "app/wiring.h"

#include "ai.h"
#include "business/automations.h"
#include "business/cloud/cloud.h"
#include "business/commands.h"
#include "business/externa.h"
#include "business/peek.h"
#include "business/prospect/enrich.h"
#include "business/sync.h"
#include "lib/gate.h"
#include "security.h"

void floors_wire() {
  commands_register(CommandSets{core_commands(), business_commands(), business_command_names()});
  ai_external_set(AiExternal{external_ask, ai_guard_usage, ai_guard_prefs_set});
  // Locking the app closes the open backup view and deletes its copy.
  sec_backup_view_closer_set([] { peek_close(std::nullopt); });
}

Result<void> subsystems_start(Process& p, bool test_mode) {
  external_test_seams_allow(test_mode);
  site_test_seams_allow(test_mode);
  TRY(with_db_lock(p.db, [&](sqlite3* conn) -> Result<void> {
    ai_guard_init(conn, p.mode.data_dir);
    return {};
  }));
  cloud_thread_start(p.app);
  sync_thread_start(p.app);
  auto_thread_start(p.app);
  return {};
}
