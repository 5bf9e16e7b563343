// Where a lead leaves Prospecting: into the CRM, into a note of the knowledge base, into the
// browser and into WhatsApp.
#include <filesystem>

#include "business/crm.h"
#include "business/prospect.h"
#include "common/text.h"
#include "common/url.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"
#include "notes.h"
#include "platform/links.h"

namespace {

// Never more than this many characters of the message in the company's history.
constexpr size_t outreach_history_chars = 280;

// The separator goes in only once `out` holds something, so empty items at the start leave no
// stray separator: {"", "a"} with ", " gives "a". An empty list gives an empty string, which
// or_placeholder relies on.
std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// Only a truly empty string is replaced, so callers trim first where blanks should count as empty.
std::string or_placeholder(std::string text) { return text.empty() ? std::string("(a definir)") : text; }

// The trim at the end takes off the line breaks left hanging when the lead has no criteria or no
// address.
std::string company_note(const Lead& lead) {
  std::vector<std::string> lines;
  for (const Criterion& c : lead.criteria) lines.push_back(criterion_line(c));
  const std::string label = lead_source_label(lead.source);
  std::string phone_line;
  // The company's phone field takes the WhatsApp number when there is one. A different number from
  // the source would then be lost, so it is kept here in the note. Two spellings of one number add
  // no line.
  if (!lead.whatsapp.empty() && !phone_same_number(lead.whatsapp, lead.phone) && !lead.phone.empty())
    phone_line = "\nTelefone na fonte (" + label + "): " + lead.phone + ". O WhatsApp acima veio do site.";
  return trim_unicode_space("Nota ICP " + std::to_string(lead.score) + " na prospecção (" + label + ").\n" +
                            joined(lines, "\n") + "\n" + lead.address + phone_line);
}

// The outreach's trace: the company's history entry when there is a company, and the audit entry.
Result<void> outreach_record(sqlite3* conn, const std::string& message, const std::optional<int64_t>& company_id,
                             const std::optional<int64_t>& opportunity_id, const std::string& today) {
  // Without a company there is no history to write to, and only the audit entry below is made.
  if (company_id) {
    Interaction i{};
    i.company_id = *company_id;
    i.opportunity_id = opportunity_id;
    i.kind = "whatsapp";
    i.text = "Mensagem de prospecção aberta no WhatsApp: " + text_take_chars(message, outreach_history_chars);
    i.at = today;
    auto written = crm_interaction_insert(conn, i);
    if (!written) return std::move(written).take_error();
  }
  // The audit entry holds the company's id, or null, and not the message itself.
  return audit_write(conn, "outreach.whatsapp", Json{{"company", company_id ? Json(*company_id) : Json(nullptr)}});
}

}  // namespace

// The first company in list order whose folded name is equal wins; null when none is. The pointer
// points into `companies`, so it is good only while that vector lives unchanged.
const Company* company_match_by_name(const std::vector<Company>& companies, std::string_view name) {
  const std::string folded = text_fold(name);
  for (const Company& c : companies)
    if (text_fold(c.name) == folded) return &c;
  return nullptr;
}

std::string phone_national_digits(std::string_view phone) {
  std::string digits = text_digits_only(phone);
  // 55 is dropped as Brazil's country code only when more than 11 digits are there. "+55 11
  // 3333-4444" has 12 and becomes "1133334444", while an 11-digit number starting with 55 stays
  // whole, because there 55 is the area code.
  if (digits.size() > 11 && digits.starts_with("55")) digits.erase(0, 2);
  return digits;
}

bool phone_same_number(std::string_view a, std::string_view b) {
  const std::string national = phone_national_digits(a);
  // Two texts without digits would compare equal as empty strings; the first test keeps them from
  // counting as the same number.
  return !national.empty() && national == phone_national_digits(b);
}

std::string criterion_line(const Criterion& c) {
  // "yes" shows the points won, as in "+20", and "no" shows "não". Whatever else the state holds
  // reads as "sem dado".
  const std::string state = c.state == "yes" ? "+" + std::to_string(c.points) : c.state == "no" ? "não" : "sem dado";
  return c.label + ": " + state;
}

// Returns the id of the company the lead ended up in, whether found or created. The call takes no
// lock itself; prospect_to_crm holds it around the whole handover.
Result<int64_t> prospect_lead_to_crm(sqlite3* conn, int64_t id, std::string_view today, std::string_view segment) {
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  auto found = lead_load(conn, id);
  if (!found) return std::move(found).take_error();
  const Lead& lead = *found;
  // A second handover would add a second opportunity for the same lead, so it is refused before
  // anything is written.
  if (lead.status == "crm") return fail("esse lead já está no CRM");
  // Company, contact, opportunity and the lead's new status stand or fall together; an error from
  // one of them ends the whole step.
  return sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
    auto companies = crm_companies_load(conn, lead.scope);
    if (!companies) return std::move(companies).take_error();
    const Company* match = company_match_by_name(*companies, lead.name);
    int64_t company_id = 0;
    // A company already in the CRM is used as it stands: its fields are not overwritten from the
    // lead, and no contact is added.
    if (match && match->id) {
      company_id = *match->id;
    } else {
      const std::string& phone = lead.whatsapp.empty() ? lead.phone : lead.whatsapp;
      Company c{};
      c.scope = lead.scope;
      c.name = lead.name;
      const std::string given = trim_unicode_space(segment);
      // A segment given by the caller wins; a blank one falls back to the lead's category.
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
      // The contact is made only for text holding both "@" and "."; otherwise the company goes in
      // without one.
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
    // The opportunity is opened for a matched company as well as for a new one.
    Opportunity o{};
    o.company_id = company_id;
    o.title = "Prospecção: " + lead.name;
    o.stage = "identificado";
    o.chance = 5;
    auto opp = crm_opp_upsert(conn, o, today);
    if (!opp) return std::move(opp).take_error();
    // The status makes the check at the top refuse this lead next time, and company_id is the link
    // by which the campaign list finds the lead's opportunities.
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

std::vector<std::string> text_quote_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The "\r" is dropped only as part of a "\r\n" ending. "a\r\n\r\nb\n" gives "> a", "> " and ">
    // b": the blank line keeps its mark, so the quote stays one block, and the final break adds no
    // line.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back("> " + std::string(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string icp_note_text(const Profile& p, std::string_view scope_name, std::string_view today) {
  std::string out = "# ICP · " + trim_unicode_space(scope_name) + "\n\nAtualizado em " + std::string(today) +
                    " pelo Quorvelle (Prospecção › Seu ICP).\n\n## O que vendo e para quem\n\n" +
                    or_placeholder(trim_unicode_space(p.offer)) + "\n\n";
  out += "## Onde procurar\n\n- Segmentos: " + or_placeholder(joined(p.segments, ", ")) +
         "\n- Cidades: " + or_placeholder(joined(p.cities, ", ")) + "\n\n";
  out += "## Sinais de bom cliente (nota de 0 a 100)\n\n| Sinal | Peso |\n|---|---|\n";
  for (const SignalCfg& s : p.signals) {
    // Signals switched off are left out of the table.
    if (!s.on) continue;
    const std::string value = trim_unicode_space(s.value);
    out += "| " + signal_label(s.id) + (value.empty() ? "" : " (" + value + ")") + " | " + std::to_string(s.weight) +
           " |\n";
  }
  // The approach is free-form JSON, so each member is checked for presence and type before it is
  // read: get would throw on a wrong type, and a const object must not be indexed by a missing
  // key. What fails the check takes its default.
  const Json& a = p.approach;
  const bool object = a.is_object();
  const std::string channel =
      object && a.contains("channel") && a["channel"].is_string() ? a["channel"].get<std::string>() : "whatsapp";
  const std::string cadence =
      object && a.contains("cadenceDays") && a["cadenceDays"].is_number_integer() ? a["cadenceDays"].dump() : "3";
  const std::string message = trim_unicode_space(
      object && a.contains("message") && a["message"].is_string() ? a["message"].get<std::string>() : "");
  out += "\n## Abordagem\n\n- Canal: " + channel + "\n- Follow-up a cada " + cadence +
         " dias\n- Fontes: " + joined(lead_source_label(p.sources), ", ") + "\n\n### Primeira mensagem (modelo)\n\n" +
         or_placeholder(joined(text_quote_lines(message), "\n")) + "\n";
  return out;
}

Result<std::string> prospect_icp_note(AppDb& db, const std::string& scope, const std::string& scope_name,
                                      const std::string& today) {
  // The date becomes part of a file name further down, not only of the text, so its form is
  // checked first.
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::string> {
    auto vault = vault_settings_read(conn);
    if (!vault) return std::move(vault).take_error();
    auto profile = prospect_profile_load(conn, scope);
    if (!profile) return std::move(profile).take_error();
    const std::string text = icp_note_text(*profile, scope_name, today);
    std::error_code ec;
    // The overload with an error code does not throw; a path that can't be examined counts as not
    // found.
    if (!std::filesystem::is_directory(vault->path, ec)) return fail("a pasta do Conhecimento não foi encontrada");
    // "org:abc" gives "icp-abc"; a scope without that prefix gives plain "icp".
    const std::string slug = scope.starts_with("org:") ? "icp-" + scope.substr(4) : "icp";
    // Created as every note is, never through a link, and only under a name still free.
    std::string rel = "prospeccao/" + slug + ".md";
    // The names tried are icp.md, then icp-TODAY.md, then icp-TODAY-2.md, icp-TODAY-3.md and so
    // on, until one is free.
    for (int64_t n = 1;; ++n) {
      auto created = note_file_create(vault->path, rel, text);
      if (created) break;
      // A taken name is recognised by this exact message. If note_file_create words it
      // differently, the loop stops with an error instead of trying the next name.
      if (created.error() != "já existe uma nota em " + rel) return std::move(created).take_error();
      // Taken: the next name of the day; an existing note is never written over.
      rel = "prospeccao/" + slug + "-" + today + (n == 1 ? "" : "-" + std::to_string(n)) + ".md";
    }
    TRY(audit_write(conn, "prospect.icp.note", Json{{"path", rel}}));
    return rel;
  });
}

Result<void> prospect_open(const std::string& url) {
  const std::optional<std::string> address = site_url_normalize(url);
  // Quotes and spaces are looked for in the normalized address, since that is the text handed to
  // the system's opener.
  if (!address || bytes_contain('"', *address) || bytes_contain(' ', *address)) return fail("endereço inválido");
  return platform::link_open(*address, "não deu para abrir o navegador: ");
}

Result<void> outreach_whatsapp(AppDb& db, const std::string& phone, const std::string& text,
                               const std::optional<int64_t>& company_id, const std::optional<int64_t>& opportunity_id,
                               const std::string& today) {
  const std::string message = trim_unicode_space(text);
  if (message.empty()) return fail("escreva a mensagem antes");
  auto link = whatsapp_url_build(phone, message);
  if (!link) return std::move(link).take_error();
  // Every refusal comes before anything opens: the record is written once and taken back. The
  // opener's answer can take seconds, so the database is let go meanwhile, and the record is
  // written again, from a fresh look, only once WhatsApp opened.
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // Nothing releases this savepoint, so leaving the block undoes the trial record even when it
    // succeeded.
    SqlSavepoint trial(conn, "outreach_trial");
    TRY(trial.begin());
    return outreach_record(conn, message, company_id, opportunity_id, today);
  }));
  // A failed opening returns here, so the history gets no entry for a message that was never
  // shown.
  TRY(platform::link_open(*link, "não deu para abrir o WhatsApp: "));
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    // The history entry and the audit entry are kept together or not at all.
    return sql_atomically<void>(conn,
                                [&] { return outreach_record(conn, message, company_id, opportunity_id, today); });
  });
}
