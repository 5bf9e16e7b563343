#include "extras.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "ai.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The allowed hosts as the guard compares them. The scheme is matched in any case: a pasted
// "HTTPS://" must not leave "https:" behind, which would refuse every call.
Result<std::vector<std::string>> prefs_hosts_normalise(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    std::string_view h = entry;
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.front()))) h.remove_prefix(1);
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.back()))) h.remove_suffix(1);
    if (h.empty()) continue;
    while (starts_with_nocase(h, "https://")) h.remove_prefix(8);
    while (starts_with_nocase(h, "http://")) h.remove_prefix(7);
    h = h.substr(0, h.find('/'));
    std::string host(h);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool good = !host.empty() && host.size() < 200;
    for (unsigned char c : host)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) && c != '*' && c != '-' && c != '.' && c != ':')
        good = false;
    if (!good) return fail("endereço inválido: " + entry);
    if (!out.empty() && out.back() == host) continue;
    out.push_back(std::move(host));
  }
  return out;
}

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

OJson prefs_json(const Prefs& p) {
  OJson j = OJson::object();
  j["notify"] = p.notify;
  j["notifyFollowups"] = p.notifyFollowups;
  j["notifyTasks"] = p.notifyTasks;
  j["notifyBlocks"] = p.notifyBlocks;
  j["notifyMoney"] = p.notifyMoney;
  j["aiMonthlyLimit"] = p.aiMonthlyLimit ? OJson(*p.aiMonthlyLimit) : OJson(nullptr);
  j["aiAllowHosts"] = p.aiAllowHosts;
  j["captureProject"] = p.captureProject ? OJson(*p.captureProject) : OJson(nullptr);
  return j;
}

Result<Prefs> extras_prefs_read(sqlite3* conn) {
  auto stored = setting_get(conn, "extras.prefs");
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return Prefs{};
  auto prefs = decode::read<Prefs>(**stored);
  return prefs ? std::move(*prefs) : Prefs{};
}

Result<Json> extras_prefs(AppDb& db) {
  auto prefs = with_db_lock(db, [](sqlite3* conn) { return extras_prefs_read(conn); });
  if (!prefs) return std::move(prefs).take_error();
  AiUsage usage = ai_external_usage();
  // Through the sorted map: the keys leave in byte order.
  Json stored = Json(prefs_json(*prefs));
  return Json{{"prefs", stored}, {"aiMonth", usage.month}, {"aiUsed", usage.used}};
}

Result<OJson> extras_prefs_set(AppDb& db, Prefs prefs) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OJson> {
    if (prefs.aiMonthlyLimit && (*prefs.aiMonthlyLimit < 0 || *prefs.aiMonthlyLimit > 1'000'000))
      return fail("limite de 0 a 1.000.000 chamadas por mês");
    auto hosts = prefs_hosts_normalise(prefs.aiAllowHosts);
    if (!hosts) return std::move(hosts).take_error();
    prefs.aiAllowHosts = std::move(*hosts);
    OJson answer = prefs_json(prefs);
    TRY(setting_put(conn, "extras.prefs", Json(answer)));
    ai_external_prefs_set(prefs.aiMonthlyLimit, prefs.aiAllowHosts);
    return answer;
  });
}
