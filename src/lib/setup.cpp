#include "lib/setup.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "business/automations.h"
#include "business/cloud.h"
#include "business/sync.h"

namespace fs = std::filesystem;

fs::path data_dir_resolve() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / "dev.quorvelle.app";
}

AppMode app_mode_read(const fs::path& data_dir, bool test_mode) {
  AppMode m;
  m.test = test_mode;
  m.data_dir = data_dir.string();
  std::error_code ec;
  fs::path marker = data_dir / "welcome.pending";
  if (!fs::exists(fs::symlink_status(marker, ec))) return m;
  m.fresh_install = true;
  std::ifstream in(marker, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json_parse(text.str());
  if (parsed && parsed->is_object()) {
    auto it = parsed->find("model");
    if (it != parsed->end() && it->is_string()) m.install_model = it->get<std::string>();
  }
  return m;
}

Result<void> setup_app(Process& p, bool test_mode) {
  fs::path dir = data_dir_resolve();
  p.mode = app_mode_read(dir, test_mode);
  p.app.mode = &p.mode;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("Não foi possível abrir o banco em " + dir.string() + ": " + ec.message());
  p.db.db_path = dir / "quorvelle.db";
  p.db.backups_dir = dir / "backups";
  sec_state_init(p.sec, Json());
  p.app.sec = &p.sec;
  p.app.db = &p.db;
  sec_thread_start(p.app);
  background_threads_start(p.app);
  return {};
}

void background_threads_start(const App& app) {
  cloud_thread_start(app);
  sync_thread_start(app);
  auto_thread_start(app);
}
