#pragma once
// Prospecting: the ideal-customer profile of each scope, its leads with their 0–100 score, and
// the text and address helpers the rest of Prospecting relies on.
//
// Functions that take a `sqlite3*` run on the connection they are handed: the caller holds
// db_lock for the whole call (none takes it). Database failures come back as the database's own
// text, with no lead-in. Command bodies (the functions that take `AppDb&`) take db_lock first
// ("banco indisponível" when it is poisoned) and hold it to their end.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "db.h"

// One signal setting of the profile.
struct SignalCfg {
  std::string id;
  bool on;
  int64_t weight;
  std::string value;
};

struct Profile {
  std::string scope;
  std::string offer;
  std::vector<std::string> segments;
  std::vector<std::string> cities;
  std::vector<SignalCfg> signals;
  std::vector<std::string> sources;
  Json approach;
  int64_t step;
  bool exists;
};

struct LeadIn {
  std::string name;
  std::string category;
  std::string city;
  std::string district;
  std::string address;
  std::string phone;
  std::string email;
  std::string site;
  std::string instagram;
  std::optional<double> rating;
  std::optional<int64_t> reviews;
  std::optional<int64_t> employees;
  std::string source_ref;
};

template <>
struct decode::Record<SignalCfg> {
  static constexpr std::string_view name = "SignalCfg";
  static constexpr auto fields =
      std::make_tuple(field("id", &SignalCfg::id), field("on", &SignalCfg::on), field("weight", &SignalCfg::weight),
                      field("value", &SignalCfg::value, Rule::defaulted));
};

template <>
struct decode::Record<Profile> {
  static constexpr std::string_view name = "Profile";
  static constexpr auto fields = std::make_tuple(
      field("scope", &Profile::scope), field("offer", &Profile::offer, Rule::defaulted),
      field("segments", &Profile::segments, Rule::defaulted), field("cities", &Profile::cities, Rule::defaulted),
      field("signals", &Profile::signals, Rule::defaulted), field("sources", &Profile::sources, Rule::defaulted),
      field("approach", &Profile::approach, Rule::defaulted), field("step", &Profile::step, Rule::defaulted),
      field("exists", &Profile::exists, Rule::defaulted));
};

template <>
struct decode::Record<LeadIn> {
  static constexpr std::string_view name = "LeadIn";
  static constexpr auto fields = std::make_tuple(
      field("name", &LeadIn::name, Rule::defaulted), field("category", &LeadIn::category, Rule::defaulted),
      field("city", &LeadIn::city, Rule::defaulted), field("district", &LeadIn::district, Rule::defaulted),
      field("address", &LeadIn::address, Rule::defaulted), field("phone", &LeadIn::phone, Rule::defaulted),
      field("email", &LeadIn::email, Rule::defaulted), field("site", &LeadIn::site, Rule::defaulted),
      field("instagram", &LeadIn::instagram, Rule::defaulted),
      field("rating", &LeadIn::rating, Rule::optional_defaulted),
      field("reviews", &LeadIn::reviews, Rule::optional_defaulted),
      field("employees", &LeadIn::employees, Rule::optional_defaulted),
      field("sourceRef", &LeadIn::source_ref, Rule::defaulted));
};

// --- lead records ---

// One line of the explanation of a lead's score.
struct Criterion {
  std::string id;
  std::string label;
  int64_t points;
  int64_t max;
  std::string state;  // "yes", "no" or "unknown" (the lead lacks the datum)
};

// A lead as the page receives it; only ever written to JSON.
struct Lead {
  int64_t id;
  std::string scope;
  std::optional<int64_t> campaign_id;
  std::string name;
  std::string category;
  std::string city;
  std::string district;
  std::string address;
  std::string phone;
  std::string email;
  std::string site;
  std::string instagram;
  std::optional<double> rating;
  std::optional<int64_t> reviews;
  std::optional<int64_t> employees;
  std::string source;
  std::string source_ref;
  int64_t score;
  std::vector<Criterion> criteria;
  std::string status;
  std::optional<int64_t> dup_of;
  std::optional<std::string> dup_name;  // the name of the lead `dup_of` names
  std::optional<int64_t> company_id;
  std::string legal_basis;
  std::string created_at;
  std::string whatsapp;
};

// The objects in field order, compact, appended to `out`.
void lead_to_json(const Lead& lead, std::string& out);
// A criteria list as stored in leads.criteria: "[]" when empty.
std::string criteria_json(const std::vector<Criterion>& criteria);

// The select list of every query that reads whole leads, always over
// "leads l LEFT JOIN leads d ON d.id = l.dup_of".
inline constexpr std::string_view LEAD_COLUMNS =
    "l.id, l.scope, l.campaign_id, l.name, l.category, l.city, l.district, l.address, l.phone, l.email, l.site, "
    "l.instagram, l.rating, l.reviews, l.employees, l.source, l.source_ref, l.score, l.criteria, l.status, "
    "l.dup_of, d.name, l.company_id, l.legal_basis, l.created_at, l.whatsapp";

// The columns for the short form: what it leaves out is selected as a constant (empty text, null,
// no criteria), so that the rows the query sorts stay small.
inline constexpr std::string_view LEAD_BRIEF_COLUMNS =
    "l.id, '', l.campaign_id, l.name, l.category, l.city, l.district, '', '', l.email, l.site, l.instagram, l.rating, "
    "l.reviews, NULL, l.source, '', l.score, '[]', l.status, l.dup_of, d.name, NULL, '', '', l.whatsapp";

// The current row of a query over LEAD_COLUMNS. A column of the wrong kind (a null where none is
// allowed, text where a number is due, text that is not UTF-8) fails the row, naming the column; a
// criteria text that is not a list of criteria reads as an empty list and the row is still read.
Result<Lead> lead_row_read(const Stmt& row);

// The stored criteria text as a list: a JSON array (white space around it only) of objects with
// the five members in any order, each once, others ignored, or of arrays of exactly the five
// values; `points` and `max` integers written without fraction or exponent. Anything else, in any
// element, gives the empty list.
std::vector<Criterion> criteria_parse(std::string_view text);

// The lead of any scope with that id; "lead não encontrado" when there is none.
Result<Lead> lead_load(sqlite3* conn, int64_t id);

// The label of a source code: "planilha", "Google Maps", "Apify", and "cadastro manual" for
// every other text; the list form labels each code in order.
std::string lead_source_label(std::string_view source);
std::vector<std::string> lead_source_label(const std::vector<std::string>& sources);

// --- lead list and triage ---

// The scope's leads (of one campaign when given), best score first, lower id first on ties; when
// `statuses` is not empty, only those whose status equals one of them byte for byte. The scope is
// not checked. A row that cannot be read is left out; a failure while stepping is the answer,
// never a shortened list.
// `id` keeps only that lead, if it passes the same filters; `brief` selects LEAD_BRIEF_COLUMNS.
Result<std::vector<Lead>> leads_query(sqlite3* conn, std::string_view scope, std::optional<int64_t> campaign,
                                      const std::vector<std::string>& statuses, std::optional<int64_t> id = std::nullopt,
                                      bool brief = false);

// leads_query's rows as the command's answer, a JSON array: in the short form with `brief`, only
// one lead (or none) with `id`, every lead of the scope otherwise. With `table`, {"columns": the
// field names once, "rows": each lead as the array of its values in that order}: a fraction of
// the text to carry and parse for thousands of leads.
Result<JsonText> prospect_leads(AppDb& db, const std::string& scope, const std::optional<int64_t>& campaign_id,
                                const std::vector<std::string>& status, const std::optional<bool>& brief,
                                const std::optional<int64_t>& id, const std::optional<bool>& table);
// Sets "new" (clearing decided_at), "skipped" or "dropped" (stamping it); "estado inválido" for
// any other status, "lead não encontrado ou já está no CRM" when no lead outside the CRM has the
// id. No audit entry.
Result<void> prospect_decide(AppDb& db, int64_t id, const std::string& status);
// Unlinks the leads that look like this one, then deletes it ("lead não encontrado" when no row
// had the id); audit "prospect.lead.delete" {id}. Two statements, no transaction.
Result<void> prospect_delete(AppDb& db, int64_t id);
// Clears the lead's look-alike mark; an unknown id is no error. No audit entry.
Result<void> prospect_keep_separate(AppDb& db, int64_t id);

// --- the profile and its signals ---

// One signal of the built-in catalogue.
struct SignalDef {
  std::string_view id;
  std::string_view label;
  std::string_view value;
  int64_t weight;
  bool on;
};

// The seven signals in the order of every signal list and every lead's criteria.
inline constexpr std::array<SignalDef, 7> SIGNAL_CATALOG = {{
    {"site", "Tem site próprio", "", 20, true},
    {"rating", "Avaliação mínima no Google", "4.5", 25, true},
    {"reviews", "Mais avaliações que", "50", 15, true},
    {"instagram", "Tem Instagram", "", 20, true},
    {"district", "No bairro-alvo", "", 20, true},
    {"email", "Tem e-mail", "", 10, false},
    {"employees", "Mais funcionários que", "10", 10, false},
}};

// True for exactly "personal" and for "org:" followed by one or more ASCII letters, digits or
// hyphens.
bool scope_is_valid(std::string_view scope);
// The catalogue label of a signal id; "sinal" for any other id.
std::string signal_label(std::string_view id);
// The seven catalogue signals in catalogue order, each taken from the first element of `given`
// with its id (case counts); a signal missing from `given` is off at its default weight and value.
// Other ids and later repeats are dropped.
std::vector<SignalCfg> signals_merge(const std::vector<SignalCfg>& given);

void to_json(OJson& j, const SignalCfg& s);
void to_json(OJson& j, const Profile& p);

// The scope's profile, or the default one (`exists` false) when it has none; "escopo inválido"
// for a scope that fails scope_is_valid. A stored list that is not valid JSON loads empty (the
// signals then all off), an approach that is not JSON as the empty object.
Result<Profile> prospect_profile_load(sqlite3* conn, std::string_view scope);

Result<Profile> prospect_profile(AppDb& db, const std::string& scope);

// Segments or cities as a save stores them: trimmed, blanks dropped, an item whose text_fold
// equals that of one already taken dropped, each cut to 80 characters, at most the first 30.
std::vector<std::string> text_list_clean(const std::vector<std::string>& items);

// Validates the profile (scope; the weights of all seven merged signals, 0 to 100; the values of
// the switched-on rating, reviews and employees signals, numbers) before any write, then stores
// it and re-scores the scope's open leads in one transaction; audit "prospect.profile.save"
// {rescored, scope}. Answers how many leads were re-scored.
Result<int64_t> prospect_profile_save(AppDb& db, const Profile& profile);

// --- scoring ---

struct LeadScore {
  int64_t score;
  std::vector<Criterion> criteria;
};

// The lead's score from 0 to 100 and one criterion per switched-on signal of weight 1 or more, in
// the signals' order; the maxima add up to exactly 100 (the largest, the last of equals, takes
// the rounding difference). Pure; never fails.
LeadScore lead_score(const LeadIn& lead, const std::vector<SignalCfg>& signals);

// A signal value as a number: every "," read as ".", trimmed, then the whole text an optional
// sign and digits with an optional fraction and exponent, or "inf", "infinity" or "nan" in any
// case; `fallback` for any other text.
double signal_number(std::string_view value, double fallback);
// The same reading without a fallback: none when the text is not a number.
std::optional<double> signal_number_read(std::string_view value);

// The stored lead as scoring and enrichment read it.
LeadIn lead_in_from_lead(const Lead& lead);

// The lead as it is stored: every text trimmed and cut to its column's length (name 160,
// category, city and district 80, address and site 240, phone 40, e-mail and Instagram 120,
// source reference 400 characters), a rating outside 0 to 5 and negative reviews or employees
// dropped. What the import and the edit score, so a score never counts a value that is thrown away.
LeadIn lead_cleaned(const LeadIn& lead);

// Recomputes and stores score and criteria of the scope's "new" and "skipped" leads; answers how
// many. Opens no transaction: the caller's holds the writes, and rolls them back on a failure.
Result<int64_t> leads_rescore(sqlite3* conn, std::string_view scope, const std::vector<SignalCfg>& signals);

// --- text and address helpers ---

// The leading run of ASCII letters, digits, "_" and "." of `text`.
std::string text_take_handle(std::string_view text);
// The leading run of ASCII letters, digits, "-" and "." of `text`.
std::string text_take_domain(std::string_view text);
// The leading run of "+" and ASCII digits of `text`, without its "+".
std::string text_take_phone_digits(std::string_view text);
// The characters of `chars` as UTF-8 text, the last one first.
std::string text_from_reversed_chars(const std::vector<char32_t>& chars);

// The address a lead's site field stands for, or none when it is refused: trimmed; "https://"
// put in front of a text that starts with neither "http://" nor "https://" (exactly those bytes)
// and holds a "." and no space; refused when the host is local or private by its text
// (localhost, *.local, 127., 10., 0., 192.168., 169.254., 172.16 to 172.31, bracketed, no dot).
// Otherwise the address unchanged.
std::optional<std::string> site_url_normalize(std::string_view text);

// --- campaigns ---

// A campaign as the page receives it, with the counts of its leads (whatever their status).
struct ProspectCampaign {
  int64_t id;
  std::string scope;
  std::string segment;
  std::string city;
  std::optional<std::string> searched_at;
  int64_t leads;
  int64_t good;     // leads scored 45 or more
  int64_t in_crm;   // leads in the CRM
  int64_t replied;  // (lead, opportunity of its company) pairs past identificado and qualificado
  std::optional<int64_t> avg;
};
void to_json(OJson& j, const ProspectCampaign& c);

// The id of the scope's campaign for the segment and city (trimmed, cut to 80 characters; the
// stored texts compared by SQL lower(), which folds only ASCII letters), created when there is
// none. "escopo inválido", then "informe o segmento e a cidade" for a blank one.
Result<int64_t> prospect_campaign_find_or_create(sqlite3* conn, std::string_view scope, std::string_view segment,
                                                 std::string_view city);
// Stamps the campaign's last search now; answers the rows changed (0 for an unknown id).
Result<int64_t> prospect_campaign_touch(sqlite3* conn, int64_t id);

// The scope's campaigns by segment, then city, ASCII case folded; the scope is not checked.
Result<std::vector<ProspectCampaign>> prospect_campaigns(AppDb& db, const std::string& scope);
Result<int64_t> prospect_campaign_ensure(AppDb& db, const std::string& scope, const std::string& segment,
                                         const std::string& city);
// Its leads stay, without a campaign. No audit entry; an unknown id is no error.
Result<void> prospect_campaign_delete(AppDb& db, int64_t id);

// --- import ---

struct LeadImportResult {
  int64_t inserted;
  int64_t already;  // a lead of the scope, maybe of this import, has the same match key
  int64_t similar;  // inserted with a look-alike (dup_of)
  int64_t skipped;  // blank name
};
void to_json(OJson& j, const LeadImportResult& r);

// The de-duplication key: "t:" and the phone's digits (a leading 55 dropped from more than 11)
// when the phone has 8 digits or more, else "n:" + text_fold(name) + "|" + text_fold(city).
std::string lead_match_key(const LeadIn& lead);
// The name as look-alikes are compared: text_fold, then trailing company-form words ("me", "sa",
// "epp", "mei", "ltda", "eireli", "s a") dropped while more than one word is left.
std::string lead_name_fold(std::string_view name);

// Imports the rows into the scope in one atomic step (a savepoint inside a caller's
// transaction): a blank name is skipped, a match key the scope already has counts as already,
// every other row is stored trimmed and capped, scored against the scope's profile from the row
// as received, and marked as looking like a lead of the same folded name and city. Refuses
// "escopo inválido", "fonte desconhecida", "no máximo 5.000 linhas por vez" or the profile's
// failure before any row is looked at; any database failure writes nothing.
Result<LeadImportResult> leads_import(sqlite3* conn, std::string_view scope, std::optional<int64_t> campaign,
                                      std::string_view source, const std::vector<LeadIn>& rows);
// Audit "prospect.import" {already, inserted, scope, source} after the import.
Result<LeadImportResult> prospect_import(AppDb& db, const std::string& scope, const std::optional<int64_t>& campaign_id,
                                         const std::string& source, const std::vector<LeadIn>& rows);

// --- edit and merge ---

// `first` when it holds a character that is not white space, else `second`.
std::string text_or_fallback(std::string_view first, std::string_view second);

// Rewrites the lead's texts (trimmed, capped), numbers (out of range as null), match key, score
// and criteria from `lead`; "lead não encontrado", then "dê um nome ao lead". Never touches
// scope, campaign, source, source_ref, status, dup_of, company, legal basis, times or whatsapp.
Result<void> lead_update(sqlite3* conn, int64_t id, const LeadIn& lead);

Result<void> prospect_lead_update(AppDb& db, int64_t id, const LeadIn& lead);
// Folds `drop` into `keep` of the same scope: the kept texts, else the dropped ones; the dropped
// whatsapp when the kept has none; look-alike marks on the kept lead and toward the dropped one
// cleared; the dropped lead deleted. Statement by statement, as the edit writes.
Result<void> prospect_merge(AppDb& db, int64_t keep, int64_t drop);

// --- hand-overs: CRM, ICP note, browser, WhatsApp ---

struct Company;

// The first company of the list whose text_fold name equals that of `name`; null when none does.
const Company* company_match_by_name(const std::vector<Company>& companies, std::string_view name);
// The phone's digits, a leading "55" dropped from more than 11.
std::string phone_national_digits(std::string_view phone);
// False when `a` has no digit; otherwise whether both have the same national digits.
bool phone_same_number(std::string_view a, std::string_view b);
// "<label>: +<points>", "<label>: não" or "<label>: sem dado".
std::string criterion_line(const Criterion& c);

// Moves the lead into the CRM: the scope's company of the same folded name, or a new one (with a
// contact when the lead has a usable e-mail), an opportunity at the first stage, and the lead
// marked "crm" with that company. Refuses a `today` out of form, an unknown lead and a lead
// already in the CRM before any write; after that the step is all or nothing (a savepoint inside
// a caller's transaction) and any CRM refusal or database error comes back unchanged. Answers the
// company's id.
Result<int64_t> prospect_lead_to_crm(sqlite3* conn, int64_t id, std::string_view today, std::string_view segment);
// Audit "prospect.to_crm" {company, lead} after the step.
Result<int64_t> prospect_to_crm(AppDb& db, int64_t id, const std::string& today, const std::string& segment);

// Each line of `text` (a "\r" before "\n" dropped, no empty line after a final "\n") after "> ".
std::vector<std::string> text_quote_lines(std::string_view text);
// The profile as the Markdown note of the knowledge base.
std::string icp_note_text(const Profile& p, std::string_view scope_name, std::string_view today);
// Writes the note under prospeccao/ of the notes folder, as every note file is written (never
// through a link), in a file of a name no file has yet (icp.md, icp-<today>.md, icp-<today>-2.md …;
// icp-<id> for org:<id>); audit "prospect.icp.note"
// {path}. Answers the path relative to the notes folder.
Result<std::string> prospect_icp_note(AppDb& db, const std::string& scope, const std::string& scope_name,
                                      const std::string& today);
// Opens the lead's site in the browser; "endereço inválido" for an address site_url_normalize
// refuses or that holds a double quote or a space.
Result<void> prospect_open(const std::string& url);
// Opens the chat link with the message, then (under the lock) writes the company's history entry
// when a company is given and audit "outreach.whatsapp" {company}. Nothing is written when the
// link cannot be built or opened.
Result<void> outreach_whatsapp(AppDb& db, const std::string& phone, const std::string& text,
                               const std::optional<int64_t>& company_id, const std::optional<int64_t>& opportunity_id,
                               const std::string& today);

// --- place results of the two web sources ---

// The search city as a fallback: cut before its first ",", trimmed ("Campinas, SP" → "Campinas").
std::string search_city_fallback(std::string_view city);
// The district of a Google Maps address for Brazil ("R. A, 1 - Centro, Americana - SP, 13465-000"
// → "Centro"): the first part after a " - " that is two comma pieces, the first not blank and
// neither starting with a digit (the second may be blank). Empty when none is.
std::string address_district(std::string_view address);
// One element of the actor's answer as a lead row; none when it is no object or has no title.
std::optional<LeadIn> apify_item_to_lead(const Json& item, std::string_view city);

// The positions of the result file's known columns; none for a column the header lacks.
struct GmapsColumns {
  std::optional<size_t> title, category, address, website, phone, review_count, review_rating, emails, link,
      complete_address;
};
LeadIn gmaps_row_to_lead(const std::vector<std::string>& row, const GmapsColumns& columns, std::string_view city);
// The scraper's CSV result file as lead rows, in file order: leading byte-order marks skipped,
// the first row the header, rows of fewer than two cells skipped. Never fails.
std::vector<LeadIn> gmaps_results_read(std::string_view text, std::string_view city);

// --- Apify ---

// The account's usage this month; `blocked` holds why searches are refused (less than US$ 0.25
// left of a limit above 0), null while they are allowed.
struct ApifyUsage {
  double used_usd;
  double limit_usd;
  std::string cycle_end;
  std::optional<std::string> blocked;
};
void to_json(OJson& j, const ApifyUsage& u);

// "US$ " and the amount with two decimals after a comma (4.8 → "US$ 4,80").
std::string usd_text(double usd);
// The Apify API's base address: the build setting, or in test mode the loopback seam.
std::string apify_base_url();
// The usage request and its blocking rule. Blocking: the caller must not hold db_lock.
Result<ApifyUsage> apify_usage_fetch(const std::string& key);
// One run of the Google Maps places actor for the segment in the city, at most `limit` places
// (1 to 200), as lead rows. Blocking, as above.
Result<std::vector<LeadIn>> apify_places_fetch(const std::string& key, std::string_view segment, std::string_view city,
                                               int64_t limit);

// Stores the trimmed key, or deletes it when none or blank; audit "prospect.apify.key" {}.
// Answers whether a key is stored afterwards.
Result<bool> prospect_apify_key(AppDb& db, const std::optional<std::string>& key);
// Whether a key is stored; false when the vault cannot be read.
Result<bool> prospect_apify_status();
// The usage, or null when no key is stored.
Result<std::optional<ApifyUsage>> prospect_apify_usage();
// Finds or makes the campaign, checks the usage (audit "prospect.apify.blocked" {limit, used}
// when it blocks), runs the actor, then stamps the campaign and imports the places under one
// hold of db_lock; audit "prospect.apify.search" {found, inserted, scope}.
Result<LeadImportResult> prospect_apify_search(AppDb& db, const std::string& scope, const std::string& segment,
                                               const std::string& city, const std::optional<int64_t>& limit);

// --- the map scraper ---

// The accepted release.
inline constexpr std::string_view gmaps_version = "v1.18.1";
inline constexpr int64_t gmaps_download_max = 125829120;  // 120 MiB
inline constexpr int64_t gmaps_pacing_secs = 120;

// The SHA-256 the accepted file must have (the build setting, or in test mode its seam); empty
// when this build names none, and then no file passes the check.
std::string gmaps_expected_sha256();
// The release's download address (the build setting, or in test mode the loopback seam).
std::string gmaps_download_url();
// The SHA-256 of a file as 64 lower-case hex digits, read through a fixed buffer;
// "não deu para conferir o arquivo: {}" when it cannot be opened or read.
Result<std::string> file_sha256(const std::filesystem::path& path);
// The trimmed path when it names a regular file (links followed) the user may execute whose
// digest is the accepted one; "escolha o arquivo google-maps-scraper" or the version message.
Result<std::string> gmaps_exe_check(std::string_view text);
// The accepted scraper held open: its trimmed path and the descriptor its digest was read from,
// which is what a search runs.
struct GmapsExe {
  std::string path;
  int fd = -1;
  GmapsExe() = default;
  GmapsExe(GmapsExe&& other) noexcept;
  GmapsExe& operator=(GmapsExe&& other) noexcept;
  GmapsExe(const GmapsExe&) = delete;
  GmapsExe& operator=(const GmapsExe&) = delete;
  ~GmapsExe();
};
// The check of gmaps_exe_check, on a descriptor opened once and kept.
Result<GmapsExe> gmaps_exe_open(std::string_view text);
// Downloads the release into `data_dir`/bin (unless the accepted file is already there), checks
// its size and digest, and puts it in place executable in one rename. Answers its path. One
// download at a time per data folder, whatever process runs it: while another holds
// `data_dir`/bin/download.lock, fails with "já tem um download rodando; espere ele terminar".
Result<std::string> gmaps_download_install(const std::filesystem::path& data_dir);
// At start-up: what a map-scraper download or search killed midway left behind, unless another
// process is still at it.
void gmaps_leftovers_clear(const std::filesystem::path& data_dir);
// Seconds before the scope's next map search may start: 120 after its latest web search.
Result<int64_t> gmaps_pacing_wait(sqlite3* conn, std::string_view scope);

// The process-wide flag of a running map search: the former value of an atomic test-and-set,
// its clearing, and its value.
bool gmaps_search_running_test_and_set();
void gmaps_search_running_clear();
bool gmaps_search_running();

// Runs the scraper on the search text in a new work folder of the temporary folder (removed
// afterwards) and answers the text of its result file. The child is asked every `poll_ms` and
// killed after `limit_ms`.
Result<std::string> gmaps_run(const GmapsExe& exe, const std::string& search, int64_t depth, int64_t limit_ms = 720000,
                              int64_t poll_ms = 500);
// The same with the file at `exe`, opened here and not checked.
Result<std::string> gmaps_run(const std::string& exe, const std::string& search, int64_t depth,
                              int64_t limit_ms = 720000, int64_t poll_ms = 500);
// At a clean stop of the program: kills and reaps the scraper of a search still running and
// deletes its work folder; that search then answers that it was interrupted.
void gmaps_search_stop();

struct GmapsStatus {
  std::optional<std::string> path;
  bool ready;
  std::optional<std::string> error;
  std::string version;
  bool running;
  int64_t wait_secs;
};
void to_json(OJson& j, const GmapsStatus& s);

// Audit "prospect.gmaps.download" {version}; answers the installed path.
Result<std::string> prospect_gmaps_download(AppDb& db);
// Audit "prospect.gmaps.set" {version} once the file passed the check.
Result<void> prospect_gmaps_set(AppDb& db, const std::string& path);
Result<GmapsStatus> prospect_gmaps_status(AppDb& db, const std::string& scope);
// Pacing, the stored scraper and the campaign under db_lock; the check and the run without it;
// then the stamp, the import and audit "prospect.gmaps.search" {found, inserted, scope}.
Result<LeadImportResult> prospect_gmaps_search(AppDb& db, const std::string& scope, const std::string& segment,
                                               const std::string& city, const std::optional<int64_t>& depth);
