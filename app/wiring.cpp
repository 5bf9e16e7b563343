/*
 * Hands the core function pointers into the business modules, then starts and stops those modules'
 * background work. floors_wire fills the hooks before calls are served, subsystems_start runs the
 * set-up that needs the database lock and only then starts the threads, and subsystems_stop ends a
 * search and closes the browsed backup. The timer and the closing window share unattended_backup,
 * which picks its pass from the stored settings.
 */
#include "app/wiring.h"

#include <chrono>

#include "ai.h"
#include "business/automations.h"
#include "business/cloud/cloud.h"
#include "business/cloud/config.h"
#include "business/commands.h"
#include "business/externa.h"
#include "business/importer.h"
#include "business/peek.h"
#include "business/prospect.h"
#include "business/prospect/enrich.h"
#include "business/sync.h"
#include "common/files.h"
#include "common/log.h"
#include "common/threads.h"
#include "lib/gate.h"
#include "security.h"

void floors_wire() {
  commands_register(CommandSets{core_commands(), business_commands(), business_command_names()});
  ai_external_set(AiExternal{external_ask, ai_guard_usage, ai_guard_prefs_set});
  // Locking the app closes the open backup view and deletes its copy.
  sec_backup_view_closer_set([] { peek_close(std::nullopt); });
  sec_cloud_backup_reader_set([](sqlite3* conn) { return cloud_config_read(conn).enabled; });
}

void unattended_backup(const App& app, bool on_close) {
  if (!app.db) return;
  bool pass = false;
  {
    // The guard ends with this block, so the lock is free again before the chosen pass asks for
    // it; without the lock this round is skipped.
    auto g = db_lock(*app.db);
    if (!g) return;
    pass = sync_state_read(g->conn()).enabled && cloud_config_read(g->conn()).enabled;
  }
  // Each takes the lock itself.
  if (pass)
    sync_background_run(app, on_close ? SyncPassMode::closing : SyncPassMode::timer);
  else
    cloud_backup_auto(app, on_close);
}

void leftovers_clear(const std::filesystem::path& data_dir) { gmaps_leftovers_clear(data_dir); }

void subsystems_stop() {
  gmaps_search_stop();
  peek_close(std::nullopt);
}

using namespace std::chrono_literals;

Result<void> subsystems_start(Process& p, bool test_mode) {
  external_test_seams_allow(test_mode);
  site_test_seams_allow(test_mode);
  TRY(with_db_lock(p.db, [&](sqlite3* conn) -> Result<void> {
    ai_guard_init(conn, p.mode.data_dir);
    if (size_t swept = import_leftovers_sweep(conn, path_tmp_sibling(p.db.db_path)))
      logger("app_lib")->warn("{} arquivo(s) de uma importação interrompida apagado(s)", swept);
    return {};
  }));
  p.app.backup_auto = unattended_backup;
  // The closure keeps its own copy of App, so pointers set in p.app later don't reach the timer.
  start_periodic(300s, 300s, [app = p.app] { unattended_backup(app, false); });
  sync_thread_start(p.app);
  auto_thread_start(p.app);
  return {};
}
