#pragma once
// Contact enrichment: one page of each chosen lead's own web site, read for an Instagram handle,
// an e-mail address and a WhatsApp number that the lead still lacks. Every connection of the
// fetch, redirects included, goes through the local-address guard.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business/prospect.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// What a page gave: "@" and the handle; the address. Both lower case.
struct SiteContacts {
  std::optional<std::string> instagram;
  std::optional<std::string> email;
};

// The answer of a run: how many leads were fetched, got each contact, and failed to fetch.
struct EnrichResult {
  uint64_t checked = 0;
  uint64_t instagram = 0;
  uint64_t email = 0;
  uint64_t whatsapp = 0;
  uint64_t failed = 0;
};
void to_json(OJson& j, const EnrichResult& r);

// One GET of the page at `url` as a browser would ask for it, every host through the guard: one
// 12 s limit for the whole fetch (8 s to connect), at most 4 redirects, the body cut at 1,500,000
// bytes. A status of 400 or above, or a body that is not UTF-8, is an error.
Result<std::string> lead_site_fetch(const std::string& url);

// The first Instagram profile link of the page (posts, reels and the site's own paths passed
// over) and its best e-mail address: one at the site's own domain first, else the first in the
// page; image names and placeholder, monitoring and hosting addresses are passed over.
SiteContacts site_contacts_extract(std::string_view body, std::string_view url);

// The first Brazilian number of 10 or 11 digits (the country code dropped) behind a WhatsApp
// chat link of the page, written "(19) 99876-5432"; none when no link gives one.
std::optional<std::string> site_whatsapp_extract(std::string_view body);

// The first 200 ids in their order: each lead outside the CRM that lacks a contact and has a site
// that may be fetched is fetched, `pause` between fetched leads; only empty contacts are filled,
// on the lead as it stands at the write. A fetch error is counted and passed over; a database
// error ends the run. Audit "prospect.enrich" {checked, email, instagram, whatsapp}.
Result<EnrichResult> enrich_run(AppDb& db, const std::vector<int64_t>& ids, std::chrono::milliseconds pause);

// The command: enrich_run with 400 ms between fetched leads.
Result<EnrichResult> prospect_enrich(AppDb& db, const std::vector<int64_t>& ids);

// Lets QUORVELLE_TEST_SITE_HOSTS take effect in this process: a JSON object of host name → IP
// address that the fetch consults before the system's lookup. A named host may be given a
// loopback address; any other address still has to be public. Called by the set-up with the
// test-mode flag, and by tests.
void site_test_seams_allow(bool allowed);
