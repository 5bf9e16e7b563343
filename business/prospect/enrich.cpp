// Contact enrichment: the guarded fetch of a lead's page, the contact readers, and the run.
#include "business/prospect/enrich.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/phone.h"
#include "common/text.h"
#include "lib/settings.h"
#include "security/guard.h"

namespace {

constexpr size_t leads_max = 200;

// Handles that are Instagram's own paths, not profiles.
constexpr std::array<std::string_view, 11> instagram_paths = {
    "tv", "reel", "reels", "share", "about", "legal", "sharer", "explore", "stories", "accounts", "developer"};
constexpr std::array<std::string_view, 8> asset_endings = {".png",  ".jpg", ".jpeg", ".gif",
                                                           ".webp", ".svg", ".css",  ".js"};
// Placeholder, monitoring and hosting addresses, by a piece of their domain.
constexpr std::array<std::string_view, 8> email_markers = {"example.",  "sentry",   "wixpress",   "domain.",
                                                           "email.com", "seuemail", "seudominio", "godaddy"};
// Chat links in the order they are tried.
constexpr std::array<std::string_view, 4> whatsapp_links = {
    "wa.me/", "whatsapp.com/send?phone=", "whatsapp.com/send/?phone=", "whatsapp://send?phone="};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool local_part_char(char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

std::optional<std::string> instagram_find(std::string_view low) {
  constexpr std::string_view link = "instagram.com/";
  for (size_t at = low.find(link); at != std::string_view::npos; at = low.find(link, at + 1)) {
    std::string handle = text_take_handle(low.substr(at + link.size()));
    while (!handle.empty() && handle.back() == '.') handle.pop_back();
    if (handle.size() < 2) continue;
    if (std::find(instagram_paths.begin(), instagram_paths.end(), handle) != instagram_paths.end()) continue;
    return "@" + handle;
  }
  return std::nullopt;
}

// The host as the e-mail order compares it: "www." dropped, port and fragment kept.
std::string site_host(std::string_view url) {
  std::string_view rest = url;
  if (size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find("://"));
  rest = rest.substr(0, rest.find_first_of("/?"));
  while (starts_with(rest, "www.")) rest.remove_prefix(4);
  return lower_full(rest);
}

// The domain part is usable: a dot, and a last label of two ASCII letters or more.
bool domain_usable(std::string_view domain) {
  const size_t dot = domain.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view last = domain.substr(dot + 1);
  return last.size() >= 2 && std::all_of(last.begin(), last.end(), ascii_letter);
}

// The kept candidates in page order, stably sorted with those at the site's host first, give
// the first at the host, else the first of all: the scan stops as soon as that one is known.
std::optional<std::string> email_find(std::string_view low, std::string_view host) {
  std::optional<std::string> first;
  for (size_t at = low.find('@'); at != std::string_view::npos; at = low.find('@', at + 1)) {
    size_t begin = at;
    while (begin > 0 && at - begin <= 64 && local_part_char(low[begin - 1])) --begin;
    if (begin == at || at - begin > 64) continue;
    std::string domain = text_take_domain(low.substr(at + 1));
    while (!domain.empty() && domain.back() == '.') domain.pop_back();
    if (!domain_usable(domain)) continue;
    std::string_view local = low.substr(begin, at - begin);
    local.remove_prefix(std::min(local.find_first_not_of(".-"), local.size()));
    if (local.empty()) continue;
    // The candidate ends with its domain, which holds no "@": both tests can look at the domain.
    if (std::any_of(asset_endings.begin(), asset_endings.end(),
                    [&](std::string_view e) { return ends_with(domain, e); }))
      continue;
    if (std::any_of(email_markers.begin(), email_markers.end(),
                    [&](std::string_view m) { return domain.find(m) != std::string::npos; }))
      continue;
    std::string candidate = std::string(local) + "@" + domain;
    if (host.empty() || ends_with(candidate, host)) return candidate;
    if (!first) first = std::move(candidate);
  }
  return first;
}

// "+" for every "%2b", in place: the text only shrinks, so what is left to read is never written.
void plus_decode(std::string& low) {
  size_t from = low.find("%2b");
  if (from == std::string::npos) return;
  size_t out = from;
  while (from != std::string::npos) {
    low[out++] = '+';
    const size_t rest = from + 3;
    const size_t next = low.find("%2b", rest);
    const size_t end = next == std::string::npos ? low.size() : next;
    std::memmove(low.data() + out, low.data() + rest, end - rest);
    out += end - rest;
    from = next;
  }
  low.resize(out);
}

std::atomic<bool> test_seams{false};

bool loopback(const IpAddress& ip) {
  if (!ip.v6) return ip.bytes[0] == 127;
  return std::all_of(ip.bytes.begin(), ip.bytes.begin() + 15, [](uint8_t b) { return b == 0; }) && ip.bytes[15] == 1;
}

// The guard, with the hosts of QUORVELLE_TEST_SITE_HOSTS answered first when the seam is open.
Result<std::vector<SocketAddress>> lead_site_resolve(const std::string& location) {
  const char* hosts = test_seams.load() ? std::getenv("QUORVELLE_TEST_SITE_HOSTS") : nullptr;
  if (hosts && *hosts) {
    const size_t colon = location.rfind(':');
    auto map = json_parse(hosts);
    if (colon != std::string::npos && map.ok() && map->is_object()) {
      auto named = map->find(lower_full(location.substr(0, colon)));
      if (named != map->end() && named->is_string()) {
        auto ip = ip_parse(named->get<std::string>());
        const std::string port = location.substr(colon + 1);
        if (!ip || port.empty() || port.size() > 5) return fail(std::string(guard_refused));
        const unsigned long n = std::stoul(port);
        if (n > 65535 || !(loopback(*ip) || ip_is_public(*ip))) return fail(std::string(guard_refused));
        return std::vector{SocketAddress{*ip, uint16_t(n)}};
      }
    }
  }
  return public_only_resolve(location);
}

}  // namespace

void to_json(OJson& j, const EnrichResult& r) {
  j = OJson::object();
  j["checked"] = r.checked;
  j["instagram"] = r.instagram;
  j["email"] = r.email;
  j["whatsapp"] = r.whatsapp;
  j["failed"] = r.failed;
}

Result<std::string> lead_site_fetch(const std::string& url) {
  GuardedClient client = guarded_client_make(lead_site_resolve);
  client.deadline_ms = 12000;
  client.connect_timeout_ms = 8000;
  client.user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Quorvelle";
  client.max_bytes = 1500000;
  client.max_redirects = 4;
  client.status_errors = true;
  client.utf8_only = true;
  auto page = client.get(url);
  if (!page) return std::move(page).take_error();
  return std::move(page->body);
}

SiteContacts site_contacts_extract(std::string_view body, std::string_view url) {
  const std::string low = lower_full(body);
  return SiteContacts{instagram_find(low), email_find(low, site_host(url))};
}

std::optional<std::string> site_whatsapp_extract(std::string_view body) {
  std::string low = lower_full(body);
  plus_decode(low);
  const std::string_view text = low;
  for (std::string_view link : whatsapp_links)
    for (size_t at = text.find(link); at != std::string_view::npos; at = text.find(link, at + 1))
      if (auto phone = phone_br_written(text_take_phone_digits(text.substr(at + link.size())))) return phone;
  return std::nullopt;
}

Result<EnrichResult> enrich_run(AppDb& db, const std::vector<int64_t>& ids, std::chrono::milliseconds pause) {
  std::vector<Lead> leads;
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    for (size_t i = 0; i < ids.size() && i < leads_max; ++i) {
      auto lead = lead_load(conn, ids[i]);
      if (!lead) continue;
      if (lead->status == "crm" || (!lead->instagram.empty() && !lead->email.empty() && !lead->whatsapp.empty()))
        continue;
      leads.push_back(std::move(*lead));
    }
    return {};
  }));

  EnrichResult r;
  for (size_t i = 0; i < leads.size(); ++i) {
    const Lead& lead = leads[i];
    auto url = site_url_normalize(lead.site);
    if (!url) continue;
    auto body = lead_site_fetch(*url);
    ++r.checked;
    if (!body) {
      ++r.failed;
      continue;
    }
    const SiteContacts found = site_contacts_extract(*body, *url);
    if (found.instagram || found.email) {
      // The lead as it stands now: an edit saved during the fetch is kept.
      TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
        auto now = lead_load(conn, lead.id);
        if (!now) return std::move(now).take_error();
        LeadIn in = lead_in_from_lead(*now);
        const bool instagram = found.instagram && in.instagram.empty();
        const bool email = found.email && in.email.empty();
        if (instagram) in.instagram = *found.instagram;
        if (email) in.email = *found.email;
        if (!instagram && !email) return {};
        TRY(lead_update(conn, lead.id, in));
        r.instagram += instagram;
        r.email += email;
        return {};
      }));
    }
    if (lead.whatsapp.empty()) {
      if (auto number = site_whatsapp_extract(*body)) {
        TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
          Stmt s(conn, "UPDATE leads SET whatsapp = ?1 WHERE id = ?2");
          return s.bind(1, *number).bind(2, lead.id).run();
        }));
        ++r.whatsapp;
      }
    }
    if (i + 1 < leads.size()) std::this_thread::sleep_for(pause);
  }

  TRY(with_db_lock(db, [&](sqlite3* conn) {
    return audit_write(
        conn, "prospect.enrich",
        Json{{"checked", r.checked}, {"email", r.email}, {"instagram", r.instagram}, {"whatsapp", r.whatsapp}});
  }));
  return r;
}

Result<EnrichResult> prospect_enrich(AppDb& db, const std::vector<int64_t>& ids) {
  return enrich_run(db, ids, std::chrono::milliseconds(400));
}

void site_test_seams_allow(bool allowed) { test_seams.store(allowed); }
