#include "extras.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "ai.h"
#include "common/text.h"

namespace {

}  // namespace

std::string device_name() {
  for (const char* var : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* v = std::getenv(var);
    if (v && utf8_valid(v)) return v;
  }
  // HOSTNAME is rarely exported on Linux; the kernel's host name is the usual answer there.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] && utf8_valid(host)) return host;
  return "este computador";
}

std::filesystem::path path_tmp_sibling(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  if (path.empty() || parent.empty() || path == path.root_path()) {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
  }
  return parent / "tmp";
}

Result<Json> extras_prefs(AppDb& db) {
  auto month = with_db_lock(db, [](sqlite3* conn) -> Result<std::string> {
    Stmt s(conn, "SELECT strftime('%Y-%m', 'now', 'localtime')");
    if (!s.ok() || !s.step()) return fail(s.error());
    return s.text(0);
  });
  if (!month) return std::move(month).take_error();
  Json prefs = {{"notify", true},          {"notifyFollowups", true}, {"notifyTasks", true},
                {"notifyBlocks", true},    {"notifyMoney", true},     {"aiMonthlyLimit", nullptr},
                {"aiAllowHosts", Json::array()}, {"captureProject", nullptr}};
  AiUsage usage = ai_external_usage();
  return Json{{"prefs", prefs}, {"aiMonth", usage.month.empty() ? *month : usage.month}, {"aiUsed", usage.used}};
}
