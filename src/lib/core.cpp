#include "lib/core.h"

#include <filesystem>

#include "platform/memory.h"
#include "security.h"

void to_json(OJson& j, const AppMode& m) {
  j = OJson::object();
  j["test"] = m.test;
  j["dataDir"] = m.data_dir;
  j["freshInstall"] = m.fresh_install;
  j["installModel"] = m.install_model;
}

uint32_t ram_gib(uint64_t total_bytes) {
  constexpr uint64_t gib = uint64_t{1} << 30;
  uint64_t whole = total_bytes / gib + ((total_bytes % gib) >= gib / 2 ? 1 : 0);
  return whole > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(whole);
}

Result<uint32_t> ai_ram() {
  auto bytes = platform::physical_memory_bytes();
  return bytes ? ram_gib(*bytes) : 0u;
}

Result<AppMode> app_mode(AppMode& m) { return m; }

Result<void> app_welcome_done(AppMode& m) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(m.data_dir) / "welcome.pending", ec);
  // Every later mounting of the page asks app_mode again (a reload, the return from the lock
  // screen): the answered first opening must not come back before the next start.
  m.fresh_install = false;
  return {};
}

Result<void> app_notify(App& app, const std::string& title, const std::string& body) {
  notify_send(app, title, body);
  return {};
}
