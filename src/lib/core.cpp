#include "lib/core.h"

#include <filesystem>

#include "common/log.h"
#include "common/text.h"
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

namespace {

// `text` as the log may hold it: well-formed, at most `max` characters, no control characters
// (but line breaks where `lines`), so that a page's text cannot forge a record of its own.
std::string log_piece(const std::string& text, size_t max, bool lines) {
  std::string out;
  for (char c : text_take_chars(utf8_lossy(text), max)) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\n' && lines)
      out += "\n  ";
    else if (b < 0x20 || b == 0x7f)
      out += ' ';
    else
      out += c;
  }
  if (char_count(text) > max) out += "…";
  return out;
}

}  // namespace

Result<void> app_page_error(const std::string& screen, const std::string& message, const std::string& stack) {
  std::string record = "erro na página em " + log_piece(screen, 200, false) + ": " + log_piece(message, 200, false);
  if (!stack.empty()) record += "\n  " + log_piece(stack, 4000, true);
  logger("app_lib::page")->error("{}", record);
  return {};
}
