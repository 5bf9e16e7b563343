// Campaigns, and the one import every lead comes in by.
#include <algorithm>
#include <unordered_map>

#include "business/prospect.h"
#include "common/rows.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {

constexpr size_t campaign_text_max = 80;
// A longer list is refused whole, not cut to this length.
constexpr size_t import_rows_max = 5000;

// A stored lead as look-alikes are compared.
struct Known {
  int64_t id;
  std::string city;  // text_fold of the city
};

// The scope's leads by lead_name_fold of their names, read once per import; each name keeps its
// leads in id order, so the look-alike named is the oldest that fits.
class LookAlikes {
 public:
  Result<void> load(sqlite3* conn, std::string_view scope) {
    // Set before the read, so a failed load is not tried again; leads_import gives up on that
    // error anyway.
    loaded_ = true;
    Stmt s(conn, "SELECT id, name, city FROM leads WHERE scope = ?1 ORDER BY id");
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope);
    by_name_.reserve(1024);
    while (s.step()) {
      if (s.kind(0) != SQLITE_INTEGER) continue;
      add(s.int64(0), s.text(1), s.text(2));
    }
    // step() answers false both at the end and on an error. Without this check a partly read index
    // would pass for the whole scope, and look-alikes would be missed.
    if (s.failed()) return fail(s.error());
    return {};
  }
  bool loaded() const { return loaded_; }

  // Called for each stored lead during load and again after each insert, so rows of one import are
  // also compared with each other.
  void add(int64_t id, std::string_view name, std::string_view city) {
    // Leads come in runs of one city; its fold is made once per run.
    if (!same_name(city, last_city_)) {
      last_city_ = city;
      last_city_fold_ = text_fold(city);
    }
    by_name_[lead_name_fold(name)].push_back({id, last_city_fold_});
  }

  // The first lead of that folded name whose folded city equals `city`, any city when it is empty.
  std::optional<int64_t> find(const std::string& name, const std::string& city) const {
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    // A stored lead without a city fits only a search without one: a row with a city is not
    // matched to it by name alone.
    for (const auto& k : it->second)
      if (city.empty() || k.city == city) return k.id;
    return std::nullopt;
  }

 private:
  bool loaded_ = false;
  std::string last_city_, last_city_fold_;
  std::unordered_map<std::string, std::vector<Known>> by_name_;
};

// Trimming comes first, so leading blanks don't use up the limit.
std::string capped(std::string_view text, size_t n) { return text_take_chars(trim_unicode_space(text), n); }

}  // namespace

// --- campaigns ---

void to_json(OJson& j, const ProspectCampaign& c) {
  j = OJson::object();
  j["id"] = c.id;
  j["scope"] = c.scope;
  j["segment"] = c.segment;
  j["city"] = c.city;
  j["searchedAt"] = c.searched_at;
  j["leads"] = c.leads;
  j["good"] = c.good;
  j["inCrm"] = c.in_crm;
  j["replied"] = c.replied;
  j["avg"] = c.avg;
}

// Gives the id of the existing campaign or of a new one. Case is ignored in the search: "Padaria"
// finds "padaria", and the spelling stored first stays.
Result<int64_t> prospect_campaign_find_or_create(sqlite3* conn, std::string_view scope, std::string_view segment,
                                                 std::string_view city) {
  if (!scope_is_valid(scope)) return fail("escopo inválido");
  // The texts are cut before the search, not just before the insert, so an overlong name finds the
  // campaign stored under its cut form.
  const std::string seg = capped(segment, campaign_text_max);
  const std::string town = capped(city, campaign_text_max);
  if (seg.empty() || town.empty()) return fail("informe o segmento e a cidade");
  Stmt find(conn,
            "SELECT id FROM prospect_campaigns WHERE scope = ?1 AND lower(segment) = lower(?2) AND lower(city) = "
            "lower(?3)");
  if (!find.ok()) return fail(find.error());
  find.bind(1, scope).bind(2, seg).bind(3, town);
  if (find.step()) return find.int64(0);
  // No row and a failed read both end step() with false; only the first may go on to the insert.
  if (find.failed()) return fail(find.error());
  Stmt add(conn, "INSERT INTO prospect_campaigns (scope, segment, city) VALUES (?1, ?2, ?3)");
  TRY(add.bind(1, scope).bind(2, seg).bind(3, town).run());
  // Read straight after the insert, because the connection remembers only its latest one.
  return sqlite3_last_insert_rowid(conn);
}

Result<int64_t> prospect_campaign_touch(sqlite3* conn, int64_t id) {
  Stmt s(conn, "UPDATE prospect_campaigns SET searched_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
  TRY(s.bind(1, id).run());
  // 1 when the campaign exists and 0 when the id is unknown, which is not an error here.
  return static_cast<int64_t>(sqlite3_changes(conn));
}

Result<std::vector<ProspectCampaign>> prospect_campaigns(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::vector<ProspectCampaign>> {
    // The figures are counted from the leads at each read, so nothing has to be kept in step.
    // Replies are reached through the company_id set at the handover, and count opportunities that
    // have left the first two stages.
    Stmt s(conn,
           "SELECT p.id, p.scope, p.segment, p.city, p.searched_at, "
           "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id), "
           "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id AND l.score >= 45), "
           "(SELECT COUNT(*) FROM leads l WHERE l.campaign_id = p.id AND l.status = 'crm'), "
           "(SELECT COUNT(*) FROM leads l JOIN opportunities o ON o.company_id = l.company_id WHERE l.campaign_id = "
           "p.id AND o.stage NOT IN ('identificado', 'qualificado')), "
           "(SELECT CAST(ROUND(AVG(l.score)) AS INTEGER) FROM leads l WHERE l.campaign_id = p.id) "
           "FROM prospect_campaigns p WHERE p.scope = ?1 ORDER BY p.segment COLLATE NOCASE, p.city COLLATE NOCASE");
    s.bind(1, scope);
    return rows_load<ProspectCampaign>(s, [](RowReader& r) {
      // The values fill the struct by position, so the SELECT's columns and the struct's members
      // must keep the same order. The average is optional because AVG over no leads is NULL.
      return ProspectCampaign{r.integer(0), r.text(1),    r.text(2),    r.text(3),    r.opt_text(4),
                              r.integer(5), r.integer(6), r.integer(7), r.integer(8), r.opt_integer(9)};
    });
  });
}

Result<int64_t> prospect_campaign_ensure(AppDb& db, const std::string& scope, const std::string& segment,
                                         const std::string& city) {
  return with_db_lock(db, [&](sqlite3* conn) { return prospect_campaign_find_or_create(conn, scope, segment, city); });
}

// An id that matches no campaign counts as success too.
Result<void> prospect_campaign_delete(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    Stmt s(conn, "DELETE FROM prospect_campaigns WHERE id = ?1");
    return s.bind(1, id).run();
  });
}

// --- import ---

void to_json(OJson& j, const LeadImportResult& r) {
  j = OJson::object();
  j["inserted"] = r.inserted;
  j["already"] = r.already;
  j["similar"] = r.similar;
  j["skipped"] = r.skipped;
}

// The key tells whether a lead is already stored. The prefixes keep phone keys and name keys
// apart. It is saved in match_key, so changing its form would stop new rows from matching leads
// already stored.
std::string lead_match_key(const LeadIn& lead) {
  std::string digits = text_digits_only(lead.phone);
  // Fewer than 8 digits is too little to identify a lead, so the name and city are used instead.
  if (digits.size() >= 8) {
    // "+55 11 3333-4444" and "(11) 3333-4444" both give "t:1133334444". With 11 digits or fewer, a
    // leading 55 is an area code and stays.
    if (digits.size() > 11 && digits.compare(0, 2, "55") == 0) digits.erase(0, 2);
    return "t:" + digits;
  }
  return "n:" + text_fold(lead.name) + "|" + text_fold(lead.city);
}

// Takes company forms off the end of the folded name, so "padaria sol ltda me" and "padaria sol"
// compare equal. Forms in the middle of a name stay.
std::string lead_name_fold(std::string_view name) {
  static constexpr std::string_view forms[] = {"me", "sa", "epp", "mei", "ltda", "eireli"};
  const std::string folded = text_fold(name);
  // These are views into `folded`, which must stay alive and unchanged until the words are joined
  // again.
  std::vector<std::string_view> words;
  std::string_view rest = folded;
  while (!rest.empty()) {
    const size_t space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  // At least one word is left, so a business called just "Ltda" keeps its name and does not match
  // every other name made only of forms.
  while (words.size() > 1) {
    const size_t n = words.size();
    // Handles the form split into two words: "padaria sol s a" loses both. The minimum of three
    // words keeps a bare "s a" from becoming empty.
    if (n >= 3 && words[n - 2] == "s" && words[n - 1] == "a") {
      words.resize(n - 2);
      continue;
    }
    if (std::find(std::begin(forms), std::end(forms), words.back()) != std::end(forms)) {
      words.pop_back();
      continue;
    }
    break;
  }
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// Texts are trimmed and cut. Numbers out of range are left unknown rather than moved to the
// nearest limit: a rating of 7 becomes no rating, not 5.
LeadIn lead_cleaned(const LeadIn& lead) {
  LeadIn out;
  out.name = capped(lead.name, 160);
  out.category = capped(lead.category, 80);
  out.city = capped(lead.city, 80);
  out.district = capped(lead.district, 80);
  out.address = capped(lead.address, 240);
  out.phone = capped(lead.phone, 40);
  out.email = capped(lead.email, 120);
  out.site = capped(lead.site, 240);
  out.instagram = capped(lead.instagram, 120);
  if (lead.rating && *lead.rating >= 0 && *lead.rating <= 5) out.rating = lead.rating;
  if (lead.reviews && *lead.reviews >= 0) out.reviews = lead.reviews;
  if (lead.employees && *lead.employees >= 0) out.employees = lead.employees;
  out.source_ref = capped(lead.source_ref, 400);
  return out;
}

// Takes no lock and writes no audit entry; prospect_import adds both around it.
Result<LeadImportResult> leads_import(sqlite3* conn, std::string_view scope, std::optional<int64_t> campaign,
                                      std::string_view source, const std::vector<LeadIn>& rows) {
  if (!scope_is_valid(scope)) return fail("escopo inválido");
  if (source != "csv" && source != "manual" && source != "gmaps" && source != "apify")
    return fail("fonte desconhecida");
  if (rows.size() > import_rows_max) return fail("no máximo 5.000 linhas por vez");
  // The profile is read once, so all rows of an import are scored by the same signals.
  auto profile = prospect_profile_load(conn, scope);
  if (!profile) return std::move(profile).take_error();
  const std::vector<SignalCfg>& signals = profile->signals;

  // One row that fails to be written ends the import with an error, and the rows before it are not
  // kept.
  return sql_atomically<LeadImportResult>(conn, [&]() -> Result<LeadImportResult> {
    // Each row counts once as inserted, already or skipped; similar is a part of inserted. Ten
    // rows with one unnamed, three known and six new, two of them look-alikes, give inserted 6,
    // already 3, similar 2, skipped 1.
    LeadImportResult out{0, 0, 0, 0};
    Stmt match(conn, "SELECT id FROM leads WHERE scope = ?1 AND match_key = ?2 LIMIT 1");
    Stmt insert(conn,
                "INSERT INTO leads (scope, campaign_id, name, category, city, district, address, phone, email, site, "
                "instagram, rating, reviews, employees, source, source_ref, match_key, score, criteria, dup_of)\n"
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
    if (!match.ok()) return fail(match.error());
    if (!insert.ok()) return fail(insert.error());
    LookAlikes alike;
    for (const LeadIn& row : rows) {
      const LeadIn stored = lead_cleaned(row);
      const std::string& name = stored.name;
      if (name.empty()) {
        ++out.skipped;
        continue;
      }
      // The key is made from the row as given, not the cut one, so long names that differ only
      // past the limit still get different keys.
      const std::string key = lead_match_key(row);
      match.reset().bind(1, scope).bind(2, key);
      // Rows inserted earlier in this import are visible to the query, so a lead listed twice is
      // stored once and then counted as already there.
      auto found = row_exists(match);
      if (!found) return std::move(found).take_error();
      if (*found) {
        ++out.already;
        continue;
      }
      // Loaded at the first row that is really new, so importing a list of known leads never reads
      // the whole scope. It comes before the first insert, so no lead enters the index twice.
      if (!alike.loaded()) TRY(alike.load(conn, scope));
      // A look-alike is still stored; dup_of only points to the older lead, and
      // prospect_keep_separate can clear it.
      const std::optional<int64_t> dup_of = alike.find(lead_name_fold(name), text_fold(row.city));
      const LeadScore scored = lead_score(stored, signals);
      insert.reset()
          .bind(1, scope)
          .bind(2, campaign)
          .bind(3, name)
          .bind(4, stored.category)
          .bind(5, stored.city)
          .bind(6, stored.district)
          .bind(7, stored.address)
          .bind(8, stored.phone)
          .bind(9, stored.email)
          .bind(10, stored.site)
          .bind(11, stored.instagram)
          .bind(12, stored.rating)
          .bind(13, stored.reviews)
          .bind(14, stored.employees)
          .bind(15, source)
          .bind(16, stored.source_ref)
          .bind(17, key)
          .bind(18, scored.score)
          .bind(19, criteria_json(scored.criteria))
          .bind(20, dup_of);
      TRY(insert.run());
      // The new id must be read before another insert on this connection replaces it.
      alike.add(sqlite3_last_insert_rowid(conn), name, stored.city);
      ++out.inserted;
      if (dup_of) ++out.similar;
    }
    return out;
  });
}

Result<LeadImportResult> prospect_import(AppDb& db, const std::string& scope, const std::optional<int64_t>& campaign_id,
                                         const std::string& source, const std::vector<LeadIn>& rows) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<LeadImportResult> {
    auto r = leads_import(conn, scope, campaign_id, source, rows);
    if (!r) return r;
    // The audit entry keeps the counts, scope and source, not the imported rows.
    TRY(audit_write(conn, "prospect.import",
                    Json{{"already", r->already}, {"inserted", r->inserted}, {"scope", scope}, {"source", source}}));
    return r;
  });
}
