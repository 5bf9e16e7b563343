// Editing a stored lead, and folding one lead into another.
#include "business/prospect.h"
#include "common/text.h"

std::string text_or_fallback(std::string_view first, std::string_view second) {
  return trim_unicode_space(first).empty() ? std::string(second) : std::string(first);
}

Result<void> lead_update(sqlite3* conn, int64_t id, const LeadIn& lead) {
  auto stored = lead_load(conn, id);
  if (!stored) return std::move(stored).take_error();
  const LeadIn clean = lead_cleaned(lead);
  if (clean.name.empty()) return fail("dê um nome ao lead");
  auto profile = prospect_profile_load(conn, stored->scope);
  if (!profile) return std::move(profile).take_error();
  const LeadScore scored = lead_score(clean, profile->signals);
  Stmt s(conn,
         "UPDATE leads SET name = ?2, category = ?3, city = ?4, district = ?5, address = ?6, phone = ?7, email = ?8, "
         "site = ?9, instagram = ?10,\n       rating = ?11, reviews = ?12, employees = ?13, match_key = ?14, score = "
         "?15, criteria = ?16 WHERE id = ?1");
  return s.bind(1, id)
      .bind(2, clean.name)
      .bind(3, clean.category)
      .bind(4, clean.city)
      .bind(5, clean.district)
      .bind(6, clean.address)
      .bind(7, clean.phone)
      .bind(8, clean.email)
      .bind(9, clean.site)
      .bind(10, clean.instagram)
      .bind(11, clean.rating)
      .bind(12, clean.reviews)
      .bind(13, clean.employees)
      .bind(14, lead_match_key(lead))
      .bind(15, scored.score)
      .bind(16, criteria_json(scored.criteria))
      .run();
}

Result<void> prospect_lead_update(AppDb& db, int64_t id, const LeadIn& lead) {
  return with_db_lock(db, [&](sqlite3* conn) { return lead_update(conn, id, lead); });
}

Result<void> prospect_merge(AppDb& db, int64_t keep, int64_t drop) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    if (keep == drop) return fail("escolha dois leads diferentes");
    auto kept = lead_load(conn, keep);
    if (!kept) return std::move(kept).take_error();
    auto dropped = lead_load(conn, drop);
    if (!dropped) return std::move(dropped).take_error();
    if (!same_name(kept->scope, dropped->scope)) return fail("os dois leads precisam ser do mesmo escopo");
    if (dropped->status == "crm") return fail("o lead que sai já está no CRM; junte ao contrário");
    const Lead& k = *kept;
    const Lead& d = *dropped;
    LeadIn merged;
    merged.name = k.name;
    merged.category = text_or_fallback(k.category, d.category);
    merged.city = text_or_fallback(k.city, d.city);
    merged.district = text_or_fallback(k.district, d.district);
    merged.address = text_or_fallback(k.address, d.address);
    merged.phone = text_or_fallback(k.phone, d.phone);
    merged.email = text_or_fallback(k.email, d.email);
    merged.site = text_or_fallback(k.site, d.site);
    merged.instagram = text_or_fallback(k.instagram, d.instagram);
    merged.rating = k.rating ? k.rating : d.rating;
    merged.reviews = k.reviews ? k.reviews : d.reviews;
    merged.employees = k.employees ? k.employees : d.employees;
    TRY(lead_update(conn, keep, merged));
    Stmt whatsapp(conn, "UPDATE leads SET whatsapp = ?2 WHERE id = ?1 AND whatsapp = ''");
    TRY(whatsapp.bind(1, keep).bind(2, d.whatsapp).run());
    Stmt unlink(conn, "UPDATE leads SET dup_of = NULL WHERE id = ?1 OR dup_of = ?2");
    TRY(unlink.bind(1, keep).bind(2, drop).run());
    Stmt del(conn, "DELETE FROM leads WHERE id = ?1");
    return del.bind(1, drop).run();
  });
}
