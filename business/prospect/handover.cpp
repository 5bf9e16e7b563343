// Where a lead leaves Prospecting: into the CRM, into a note of the knowledge base, into the
// browser and into WhatsApp.
#include "business/crm.h"
#include "business/prospect.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

std::string company_note(const Lead& lead) {
  std::vector<std::string> lines;
  for (const Criterion& c : lead.criteria) lines.push_back(criterion_line(c));
  const std::string label = lead_source_label(lead.source);
  std::string phone_line;
  if (!lead.whatsapp.empty() && !phone_same_number(lead.whatsapp, lead.phone) && !lead.phone.empty())
    phone_line = "\nTelefone na fonte (" + label + "): " + lead.phone + ". O WhatsApp acima veio do site.";
  return trim_unicode_space("Nota ICP " + std::to_string(lead.score) + " na prospecção (" + label + ").\n" +
                            joined(lines, "\n") + "\n" + lead.address + phone_line);
}

}  // namespace

const Company* company_match_by_name(const std::vector<Company>& companies, std::string_view name) {
  const std::string folded = text_fold(name);
  for (const Company& c : companies)
    if (text_fold(c.name) == folded) return &c;
  return nullptr;
}

std::string phone_national_digits(std::string_view phone) {
  std::string digits = text_digits_only(phone);
  if (digits.size() > 11 && digits.starts_with("55")) digits.erase(0, 2);
  return digits;
}

bool phone_same_number(std::string_view a, std::string_view b) {
  const std::string national = phone_national_digits(a);
  return !national.empty() && national == phone_national_digits(b);
}

std::string criterion_line(const Criterion& c) {
  const std::string state = c.state == "yes" ? "+" + std::to_string(c.points) : c.state == "no" ? "não" : "sem dado";
  return c.label + ": " + state;
}

Result<int64_t> prospect_lead_to_crm(sqlite3* conn, int64_t id, std::string_view today, std::string_view segment) {
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  auto found = lead_load(conn, id);
  if (!found) return std::move(found).take_error();
  const Lead& lead = *found;
  if (lead.status == "crm") return fail("esse lead já está no CRM");
  return sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
    auto companies = crm_companies_load(conn, lead.scope);
    if (!companies) return std::move(companies).take_error();
    const Company* match = company_match_by_name(*companies, lead.name);
    int64_t company_id = 0;
    if (match && match->id) {
      company_id = *match->id;
    } else {
      const std::string& phone = lead.whatsapp.empty() ? lead.phone : lead.whatsapp;
      Company c{};
      c.scope = lead.scope;
      c.name = lead.name;
      const std::string given = trim_unicode_space(segment);
      c.segment = given.empty() ? lead.category : given;
      c.city = lead.city;
      c.site = lead.site;
      c.instagram = lead.instagram;
      c.phone = phone;
      c.notes = company_note(lead);
      c.source = "Prospecção";
      c.icp_score = lead.score;
      c.legal_basis = "Legítimo interesse (prospecção)";
      auto written = crm_company_upsert(conn, c);
      if (!written) return std::move(written).take_error();
      company_id = *written;
      const std::string email = trim_unicode_space(lead.email);
      if (!email.empty() && bytes_contain('@', email) && bytes_contain('.', email)) {
        Contact k{};
        k.company_id = company_id;
        k.name = "Contato de " + lead.name;
        k.phone = phone;
        k.email = email;
        auto contact = crm_contact_upsert(conn, k);
        if (!contact) return std::move(contact).take_error();
      }
    }
    Opportunity o{};
    o.company_id = company_id;
    o.title = "Prospecção: " + lead.name;
    o.stage = "identificado";
    o.chance = 5;
    auto opp = crm_opp_upsert(conn, o, today);
    if (!opp) return std::move(opp).take_error();
    Stmt s(conn,
           "UPDATE leads SET status = 'crm', company_id = ?1, decided_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
           "WHERE id = ?2");
    TRY(s.bind(1, company_id).bind(2, id).run());
    return company_id;
  });
}

Result<int64_t> prospect_to_crm(AppDb& db, int64_t id, const std::string& today, const std::string& segment) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto company = prospect_lead_to_crm(conn, id, today, segment);
    if (!company) return company;
    TRY(audit_write(conn, "prospect.to_crm", Json{{"company", *company}, {"lead", id}}));
    return company;
  });
}
