// The Apify lead search: the user's key in the vault, the month's usage with its blocking rule,
// and one run of the Google Maps places actor imported into the scope's campaign.
#include <cmath>
#include <cstdio>

#include "ai.h"
#include "business/prospect.h"
#include "business/prospect/web.h"
#include "common/text.h"
#include "lib/settings.h"

#ifndef QUORVELLE_APIFY_BASE
// The request paths begin with a slash, so the base carries none at its end. The `#ifndef` lets a
// build supply another address.
#define QUORVELLE_APIFY_BASE "https://api.apify.com"
#endif

namespace {

// Name of the vault entry. Storing, deleting and reading the key all go through it, so changing it
// would leave a key that is already stored out of reach.
constexpr std::string_view account = "apify";
// The run is synchronous: the reply to this one request carries the dataset items. The 120-second
// run timeout stays below the 150 seconds that `apify_places_fetch` waits, so the service can end
// a slow run and still answer.
constexpr std::string_view actor_path =
    "/v2/acts/compass~crawler-google-places/run-sync-get-dataset-items?timeout=120&memory=1024";
constexpr double reserve_usd = 0.25;
constexpr int64_t places_default = 40;
constexpr int64_t places_max = 200;

const std::string refused_key = "o Apify recusou a chave. Confira em Prospecção › Seu ICP › Fontes.";
const std::string odd_answer = "o Apify devolveu um formato inesperado";

// Well above the answers read here: the month's usage is a few kilobytes, 200 places without
// reviews, images or detail pages about a megabyte. Reading JSON takes many times its size.
constexpr size_t max_usage_bytes = size_t{1} << 20;
constexpr size_t max_places_bytes = size_t{8} << 20;

// Explains a request whose `sent` is false. `max_body` must be the cap given to that same request;
// the shift turns bytes into whole MiB, so 8388608 reads as 8.
std::string unreachable(const WebReply& r, size_t max_body) {
  if (r.too_big)
    return "o Apify devolveu uma resposta grande demais (mais de " + std::to_string(max_body >> 20) + " MiB)";
  return "não deu para falar com o Apify (" + r.transport + ")";
}

// A dollar amount as JSON: a whole amount without a fraction (5, not 5.0).
Json usd_json(double v) {
  // The bound is 2^53: below it the cast to `int64_t` is exact and in range. The finite test comes
  // first, so NaN and infinities never reach the cast.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
  return v;
}

// A JSON number of any form as a double; 0 for anything else.
double number_or_zero(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

// The member path of `v`, or null when a step is missing or not an object.
const Json* path_of(const Json& v, std::initializer_list<const char*> names) {
  // The result points into `v`, so it is valid only while that document lives unchanged. Nothing
  // is copied on the way down.
  const Json* at = &v;
  for (const char* name : names) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(name);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// Day and month from a date such as "2031-03-14", which gives "14/03". An empty or missing date
// has the wrong length and falls back to a general phrase.
std::string renewal_text(const std::string& cycle_end) {
  if (cycle_end.size() != 10) return "o próximo ciclo";
  // The length counts bytes, so a ten-byte text could still hold multi-byte characters; slicing
  // one would put invalid UTF-8 in the message.
  for (unsigned char c : cycle_end)
    if (c >= 0x80) return "o próximo ciclo";
  return cycle_end.substr(8, 2) + "/" + cycle_end.substr(5, 2);
}

// Two different failures: the vault could not be read, or it was read and holds no key. The outer
// result carries the first, the inner optional the second.
Result<std::string> key_or_fail() {
  auto key = credential_read(account);
  if (!key) return std::move(key).take_error();
  if (!*key) return fail("guarde a chave do Apify em Seu ICP › Fontes");
  return std::move(**key);
}

}  // namespace

void to_json(OJson& j, const ApifyUsage& u) {
  j = OJson::object();
  j["usedUsd"] = usd_json(u.used_usd);
  j["limitUsd"] = usd_json(u.limit_usd);
  j["cycleEnd"] = u.cycle_end;
  j["blocked"] = u.blocked;
}

// Always two decimals with a decimal comma and no thousands separator: 1234.5 becomes "US$
// 1234,50".
std::string usd_text(double usd) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", usd);
  std::string out = "US$ ";
  for (const char* p = buf; *p; ++p) out += *p == '.' ? ',' : *p;
  return out;
}

std::string apify_base_url() {
  // A test address, when there is one, wins over the compiled base. Both requests build their URL
  // here, so they go to the same server.
  if (auto seam = web_test_address("QUORVELLE_TEST_APIFY_BASE")) return *seam;
  return QUORVELLE_APIFY_BASE;
}

Result<ApifyUsage> apify_usage_fetch(const std::string& key) {
  // A key stored before control characters were refused must not add headers of its own.
  if (secret_has_control(key)) return fail(std::string(secret_control_message));
  WebRequest request;
  request.url = apify_base_url() + "/v2/users/me/limits";
  request.headers = {"Authorization: Bearer " + key};
  request.connect_secs = 8;
  request.total_secs = 20;
  request.max_body = max_usage_bytes;
  const WebReply reply = web_fetch(std::move(request));
  if (!reply.sent) return fail(unreachable(reply, max_usage_bytes));
  // These statuses must be tested before the general `>= 400` case, which would otherwise hide the
  // advice to check the key.
  if (reply.status == 401 || reply.status == 403) return fail(refused_key);
  if (reply.status >= 400)
    return fail("o Apify respondeu com erro " + std::to_string(reply.status) + " ao consultar o uso");
  auto body = json_parse(reply.body);
  if (!body) return fail(odd_answer);
  // Fields that are missing or of another type keep these defaults, so a partial answer still
  // yields a usable record.
  ApifyUsage usage{0, 0, "", std::nullopt};
  if (const Json* v = path_of(*body, {"data", "current", "monthlyUsageUsd"})) usage.used_usd = number_or_zero(*v);
  if (const Json* v = path_of(*body, {"data", "limits", "maxMonthlyUsageUsd"})) usage.limit_usd = number_or_zero(*v);
  if (const Json* v = path_of(*body, {"data", "monthlyUsageCycle", "endAt"}); v && v->is_string())
    usage.cycle_end = text_take_chars(v->get_ref<const std::string&>(), 10);
  // A limit of zero, which also stands for one that was not reported, never blocks. `blocked`
  // holds the full text for the user, and its presence is the flag that `prospect_apify_search`
  // tests.
  if (usage.limit_usd > 0 && usage.limit_usd - usage.used_usd < reserve_usd)
    usage.blocked = "Você chegou ao limite do Apify neste mês: usou " + usd_text(usage.used_usd) + " de " +
                    usd_text(usage.limit_usd) + ". As buscas pelo Apify ficam travadas até " +
                    renewal_text(usage.cycle_end) +
                    ", quando o ciclo do Apify renova, ou até você aumentar o limite na sua conta do Apify. "
                    "Enquanto isso, use o Google Maps no seu computador, uma planilha ou o cadastro manual.";
  return usage;
}

Result<std::vector<LeadIn>> apify_places_fetch(const std::string& key, std::string_view segment, std::string_view city,
                                               int64_t limit) {
  // Checked here too, because this function builds its own authorization header and does not
  // depend on a usage check having run before it.
  if (secret_has_control(key)) return fail(std::string(secret_control_message));
  // One search string and one location per run. The limit is clamped to 1 through `places_max`: 0
  // asks for 1 and 500 asks for 200. Reviews, images, detail pages and contacts stay off, which
  // keeps the answer within the size that `max_places_bytes` allows for.
  const Json input = {
      {"searchStringsArray", Json::array({trim_unicode_space(segment)})},
      {"locationQuery", trim_unicode_space(city)},
      {"maxCrawledPlacesPerSearch", std::clamp<int64_t>(limit, 1, places_max)},
      {"language", "pt-BR"},
      {"maxReviews", 0},
      {"maxImages", 0},
      {"scrapePlaceDetailPage", false},
      {"scrapeContacts", false},
      {"maximumLeadsEnrichmentRecords", 0},
      {"verifyLeadsEnrichmentEmails", false},
      {"scrapeSocialMediaProfiles",
       {{"facebooks", false}, {"instagrams", false}, {"youtubes", false}, {"tiktoks", false}, {"twitters", false}}},
  };
  WebRequest request;
  request.url = apify_base_url() + std::string(actor_path);
  request.post = true;
  request.headers = {"Authorization: Bearer " + key, "Content-Type: application/json"};
  request.body = json_write(input);
  request.connect_secs = 8;
  request.total_secs = 150;
  request.max_body = max_places_bytes;
  const WebReply reply = web_fetch(std::move(request));
  if (!reply.sent) return fail(unreachable(reply, max_places_bytes));
  if (reply.status == 401 || reply.status == 403) return fail(refused_key);
  // The account can run out of credit even after the usage check let the search through, so this
  // status gets its own message ahead of the general one.
  if (reply.status == 402)
    return fail(
        "Você chegou ao limite do Apify: a conta está sem saldo para esta busca. As buscas pelo Apify ficam travadas "
        "até o ciclo do Apify renovar ou até você aumentar o limite na sua conta do Apify.");
  if (reply.status >= 400)
    return fail("o Apify respondeu com erro " + std::to_string(reply.status) +
                ". Veja as execuções no painel do Apify.");
  auto body = json_parse(reply.body);
  if (!body) return fail(odd_answer);
  std::vector<LeadIn> rows;
  // Items that `apify_item_to_lead` turns down are skipped, so the list can be shorter than the
  // answer, or empty without being an error.
  if (body->is_array())
    for (const Json& item : *body)
      if (auto lead = apify_item_to_lead(item, city)) rows.push_back(std::move(*lead));
  return rows;
}

Result<bool> prospect_apify_key(AppDb& db, const std::optional<std::string>& key) {
  // An absent key and one of only whitespace both become empty, and empty means delete.
  const std::string trimmed = key ? trim_unicode_space(*key) : std::string();
  if (!trimmed.empty())
    TRY(credential_store(account, trimmed));
  else
    TRY(credential_delete(account));
  // Audited only once the vault change has succeeded, with an empty object so that the key never
  // enters the audit log.
  TRY(with_db_lock(db, [](sqlite3* conn) { return audit_write(conn, "prospect.apify.key", Json::object()); }));
  // The answer comes from reading the vault again, so it reflects what is stored and not what was
  // asked for.
  auto stored = credential_read(account);
  if (!stored) return std::move(stored).take_error();
  return stored->has_value();
}

Result<bool> prospect_apify_status() {
  auto stored = credential_read(account);
  // A vault that cannot be read counts as having no key here, whereas `prospect_apify_usage`
  // passes that failure on.
  return stored && stored->has_value();
}

Result<std::optional<ApifyUsage>> prospect_apify_usage() {
  auto key = credential_read(account);
  if (!key) return std::move(key).take_error();
  // No stored key is a normal state: the result is an empty optional, and no request is made.
  if (!*key) return std::optional<ApifyUsage>();
  auto usage = apify_usage_fetch(**key);
  if (!usage) return std::move(usage).take_error();
  return std::optional<ApifyUsage>(std::move(*usage));
}

Result<LeadImportResult> prospect_apify_search(AppDb& db, const std::string& scope, const std::string& segment,
                                               const std::string& city, const std::optional<int64_t>& limit) {
  // The database lock is taken separately for each step and released in between, so it is not held
  // during the two web requests, which may take up to 20 and 150 seconds. The campaign is settled
  // first, so it exists even when the search later fails.
  auto campaign = with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    return prospect_campaign_find_or_create(conn, scope, segment, city);
  });
  if (!campaign) return std::move(campaign).take_error();
  auto key = key_or_fail();
  if (!key) return std::move(key).take_error();
  auto usage = apify_usage_fetch(*key);
  if (!usage) return std::move(usage).take_error();
  // Must come before the places request, which is the one that spends credit. The refusal is
  // audited with both amounts, then returned with the text built by `apify_usage_fetch`.
  if (usage->blocked) {
    TRY(with_db_lock(db, [&](sqlite3* conn) {
      return audit_write(conn, "prospect.apify.blocked",
                         Json{{"limit", usd_json(usage->limit_usd)}, {"used", usd_json(usage->used_usd)}});
    }));
    return fail(*usage->blocked);
  }
  auto rows = apify_places_fetch(*key, segment, city, limit.value_or(places_default));
  if (!rows) return std::move(rows).take_error();
  // Touching the campaign, importing and auditing share one hold of the lock. In the audit,
  // `found` counts the rows converted to leads, not the raw items, and `inserted` comes from the
  // import.
  return with_db_lock(db, [&](sqlite3* conn) -> Result<LeadImportResult> {
    TRY(prospect_campaign_touch(conn, *campaign));
    auto imported = leads_import(conn, scope, *campaign, "apify", *rows);
    if (!imported) return imported;
    TRY(audit_write(
        conn, "prospect.apify.search",
        Json{{"found", static_cast<int64_t>(rows->size())}, {"inserted", imported->inserted}, {"scope", scope}}));
    return imported;
  });
}
