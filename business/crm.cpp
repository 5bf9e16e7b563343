/*
 * Keeps a sales pipeline in SQLite: the companies of a scope, their contacts, a log of
 * interactions and the opportunities that move through a fixed table of stages. The command bodies
 * at the end take the database lock and pass its connection to the functions above them, which
 * take no lock themselves, check the input and then write. Each creation or stage change of an
 * opportunity also adds an "estagio" entry to the log, which serves as the deal's history. A deal
 * becomes won or lost only through the win and lose commands, and a win can also put expected
 * income in the finance ledger. Lists are read with columns in field-table order and go out as
 * JSON text appended by hand.
 */
#include "business/crm.h"

#include <array>

#include "common/rows.h"
#include "common/sql.h"
#include "common/text.h"
#include "db.h"
#include "finance.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// The limit itself is accepted; crm_opp_upsert refuses only what lies above it or below zero.
constexpr int64_t max_value = 100'000'000'000;  // cents: one billion reais

// One step of the pipeline, from first identification to a closed deal.
struct Stage {
  // Stored as is in opportunities.stage and used as the key under "stages" in the ui.vocab
  // setting, so renaming one orphans stored deals and custom names alike.
  std::string_view key;
  // Built-in name, shown unless ui.vocab gives the stage another one.
  std::string_view label;
  // Percent given to a deal that is dragged into this stage; a deal keeps its own chance
  // afterwards and may differ from it.
  int64_t chance;
};

// The array size is written out: an entry removed without lowering the 10 would leave a blank
// stage at the end that matches an empty key. The keys "ganho" and "perdido" are also spelled out
// in stage_closed and in several SQL statements, which must change along with this table.
constexpr std::array<Stage, 10> stages = {{
    {"identificado", "Identificado", 5},
    {"qualificado", "Qualificado", 10},
    {"contato", "Primeiro contato", 15},
    {"conversa", "Em conversa", 25},
    {"reuniao", "Reunião marcada", 35},
    {"diagnostico", "Diagnóstico", 45},
    {"proposta", "Proposta enviada", 60},
    {"negociacao", "Negociação", 75},
    {"ganho", "Ganho", 100},
    {"perdido", "Perdido", 0},
}};

// Answers null for an unknown key. The pointer leads into the constant table, so it stays valid
// after the call.
const Stage* stage_find(std::string_view key) {
  for (const auto& s : stages)
    if (same_name(s.key, key)) return &s;
  return nullptr;
}

// Closed means won or lost. The SQL that sums open deals, and the update that clears closing data,
// repeat these two keys as literals and must agree with this test.
bool stage_closed(std::string_view key) { return key == "ganho" || key == "perdido"; }

// Columns in the order of the field table of Opportunity (row_read).
constexpr std::string_view opp_select =
    "SELECT o.id, o.company_id, o.contact_id, o.title, o.value, o.monthly, o.stage, o.chance, o.stage_at, "
    "o.follow_up_at, o.follow_up, o.lost_reason, o.closed_at, o.finance_tx, o.note_path, o.ord, o.created_at, "
    "co.name, ct.name, co.scope FROM opportunities o JOIN companies co ON co.id = o.company_id "
    "LEFT JOIN contacts ct ON ct.id = o.contact_id";

// Writes the rows as a JSON array, an empty list as []. `guess` is the expected number of bytes
// per row and only sizes the buffer up front: 10 companies at 300 reserve 3,000 more bytes, and a
// poor guess costs reallocations, not correctness.
template <class L, class F>
void list_json(const L& l, std::string& out, F&& one, size_t guess) {
  out.reserve(out.size() + l.rows.size() * guess);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    one(l.rows[i], out);
  }
  out += ']';
}

// The text is appended without escaping, so it must already be valid JSON: brace or comma, quoted
// key and colon together.
void key_json(std::string& out, const char* key_and_colon) { out += key_and_colon; }

void bool_json(std::string& out, bool v) { out += v ? "true" : "false"; }

}  // namespace

// --- records ---

void to_json(OJson& j, const Company& c) {
  // The same keys in the same sequence as company_to_json below. The two are written separately,
  // so a field added to one has to be added to the other for both forms to agree.
  j = OJson::object();
  j["id"] = c.id;
  j["scope"] = c.scope;
  j["name"] = c.name;
  j["segment"] = c.segment;
  j["city"] = c.city;
  j["site"] = c.site;
  j["instagram"] = c.instagram;
  j["phone"] = c.phone;
  j["notes"] = c.notes;
  j["source"] = c.source;
  j["icpScore"] = c.icp_score;
  j["legalBasis"] = c.legal_basis;
  j["notePath"] = c.note_path;
  j["openValue"] = c.open_value;
  j["openCount"] = c.open_count;
  j["lastContact"] = c.last_contact;
}

// Pairs with contact_to_json; keep the keys of both equal.
void to_json(OJson& j, const Contact& c) {
  j = OJson::object();
  j["id"] = c.id;
  j["companyId"] = c.company_id;
  j["name"] = c.name;
  j["role"] = c.role;
  j["phone"] = c.phone;
  j["email"] = c.email;
  j["decides"] = c.decides;
  j["notes"] = c.notes;
}

// Pairs with interaction_to_json; keep the keys of both equal.
void to_json(OJson& j, const Interaction& i) {
  j = OJson::object();
  j["id"] = i.id;
  j["companyId"] = i.company_id;
  j["opportunityId"] = i.opportunity_id;
  j["kind"] = i.kind;
  j["text"] = i.text;
  j["at"] = i.at;
}

// Pairs with opportunity_to_json; keep the keys of both equal. The last three keys are not columns
// of the opportunity but come from the joined company and contact.
void to_json(OJson& j, const Opportunity& o) {
  j = OJson::object();
  j["id"] = o.id;
  j["companyId"] = o.company_id;
  j["contactId"] = o.contact_id;
  j["title"] = o.title;
  j["value"] = o.value;
  j["monthly"] = o.monthly;
  j["stage"] = o.stage;
  j["chance"] = o.chance;
  j["stageAt"] = o.stage_at;
  j["followUpAt"] = o.follow_up_at;
  j["followUp"] = o.follow_up;
  j["lostReason"] = o.lost_reason;
  j["closedAt"] = o.closed_at;
  j["financeTx"] = o.finance_tx;
  j["notePath"] = o.note_path;
  j["ord"] = o.ord;
  j["createdAt"] = o.created_at;
  j["company"] = o.company;
  j["contact"] = o.contact;
  j["scope"] = o.scope;
}

// Builds the object by plain appending: the first key carries the opening brace and each later one
// its leading comma, so a field can be put in the middle without touching its neighbours. Fields
// that may be absent go through value_json, the rest through the writer of their own type.
void company_to_json(const Company& c, std::string& out) {
  key_json(out, "{\"id\":");
  value_json(out, c.id);
  key_json(out, ",\"scope\":");
  text_json(out, c.scope);
  key_json(out, ",\"name\":");
  text_json(out, c.name);
  key_json(out, ",\"segment\":");
  text_json(out, c.segment);
  key_json(out, ",\"city\":");
  text_json(out, c.city);
  key_json(out, ",\"site\":");
  text_json(out, c.site);
  key_json(out, ",\"instagram\":");
  text_json(out, c.instagram);
  key_json(out, ",\"phone\":");
  text_json(out, c.phone);
  key_json(out, ",\"notes\":");
  text_json(out, c.notes);
  key_json(out, ",\"source\":");
  text_json(out, c.source);
  key_json(out, ",\"icpScore\":");
  value_json(out, c.icp_score);
  key_json(out, ",\"legalBasis\":");
  text_json(out, c.legal_basis);
  key_json(out, ",\"notePath\":");
  value_json(out, c.note_path);
  key_json(out, ",\"openValue\":");
  // Sum of the open deals in cents, computed by the query in crm_companies_load and never stored.
  number_json(out, c.open_value);
  key_json(out, ",\"openCount\":");
  number_json(out, c.open_count);
  key_json(out, ",\"lastContact\":");
  value_json(out, c.last_contact);
  out += '}';
}

void contact_to_json(const Contact& c, std::string& out) {
  key_json(out, "{\"id\":");
  value_json(out, c.id);
  key_json(out, ",\"companyId\":");
  number_json(out, c.company_id);
  key_json(out, ",\"name\":");
  text_json(out, c.name);
  key_json(out, ",\"role\":");
  text_json(out, c.role);
  key_json(out, ",\"phone\":");
  text_json(out, c.phone);
  key_json(out, ",\"email\":");
  text_json(out, c.email);
  key_json(out, ",\"decides\":");
  bool_json(out, c.decides);
  key_json(out, ",\"notes\":");
  text_json(out, c.notes);
  out += '}';
}

void interaction_to_json(const Interaction& i, std::string& out) {
  key_json(out, "{\"id\":");
  value_json(out, i.id);
  key_json(out, ",\"companyId\":");
  number_json(out, i.company_id);
  key_json(out, ",\"opportunityId\":");
  value_json(out, i.opportunity_id);
  key_json(out, ",\"kind\":");
  text_json(out, i.kind);
  key_json(out, ",\"text\":");
  text_json(out, i.text);
  key_json(out, ",\"at\":");
  text_json(out, i.at);
  out += '}';
}

// `value` goes out in cents and `chance` in percent, as stored. The company's name and scope are
// present for each loaded deal, while the contact's name is optional because a deal may have no
// contact.
void opportunity_to_json(const Opportunity& o, std::string& out) {
  key_json(out, "{\"id\":");
  value_json(out, o.id);
  key_json(out, ",\"companyId\":");
  number_json(out, o.company_id);
  key_json(out, ",\"contactId\":");
  value_json(out, o.contact_id);
  key_json(out, ",\"title\":");
  text_json(out, o.title);
  key_json(out, ",\"value\":");
  number_json(out, o.value);
  key_json(out, ",\"monthly\":");
  bool_json(out, o.monthly);
  key_json(out, ",\"stage\":");
  text_json(out, o.stage);
  key_json(out, ",\"chance\":");
  number_json(out, o.chance);
  key_json(out, ",\"stageAt\":");
  text_json(out, o.stage_at);
  key_json(out, ",\"followUpAt\":");
  value_json(out, o.follow_up_at);
  key_json(out, ",\"followUp\":");
  text_json(out, o.follow_up);
  key_json(out, ",\"lostReason\":");
  text_json(out, o.lost_reason);
  key_json(out, ",\"closedAt\":");
  value_json(out, o.closed_at);
  key_json(out, ",\"financeTx\":");
  value_json(out, o.finance_tx);
  key_json(out, ",\"notePath\":");
  value_json(out, o.note_path);
  key_json(out, ",\"ord\":");
  number_json(out, o.ord);
  key_json(out, ",\"createdAt\":");
  text_json(out, o.created_at);
  key_json(out, ",\"company\":");
  text_json(out, o.company);
  key_json(out, ",\"contact\":");
  value_json(out, o.contact);
  key_json(out, ",\"scope\":");
  text_json(out, o.scope);
  out += '}';
}

// The numbers are the per-row size guesses for list_json, so a record that grows by long fields
// may deserve a larger one.
void write_json(const CompanyList& l, std::string& out) { list_json(l, out, company_to_json, 300); }
void write_json(const ContactList& l, std::string& out) { list_json(l, out, contact_to_json, 140); }
void write_json(const InteractionList& l, std::string& out) { list_json(l, out, interaction_to_json, 120); }
void write_json(const OpportunityList& l, std::string& out) { list_json(l, out, opportunity_to_json, 400); }

// --- stages ---

std::optional<int64_t> crm_stage_chance(std::string_view stage) {
  // Doubles as the test for a known stage: callers treat an absent chance as an unknown key. A
  // chance of 0 is a real answer ("perdido"), so test for presence and not for truth of the
  // number.
  const Stage* s = stage_find(stage);
  if (!s) return std::nullopt;
  return s->chance;
}

std::string crm_stage_label(sqlite3* conn, std::string_view stage) {
  const Stage* s = stage_find(stage);
  // An unknown key gets the label of the last stage and not an error, since the label only goes
  // into history text.
  if (!s) return "Perdido";
  // A custom name is looked up at stages.<key>.name. Each level is checked for presence and type
  // because the setting is free JSON; a failed read, a missing level or a wrong type falls through
  // to the built-in label.
  auto vocab = setting_get(conn, "ui.vocab");
  if (vocab && *vocab && (*vocab)->is_object()) {
    const Json& v = **vocab;
    auto st = v.find("stages");
    if (st != v.end() && st->is_object()) {
      auto entry = st->find(std::string(s->key));
      if (entry != st->end() && entry->is_object()) {
        auto name = entry->find("name");
        if (name != entry->end() && name->is_string()) {
          std::string label = trim_unicode_space(name->get_ref<const std::string&>());
          // A name of blanks counts as not set: {"stages":{"proposta":{"name":"  "}}} still gives
          // "Proposta enviada".
          if (!label.empty()) return label;
        }
      }
    }
  }
  return std::string(s->label);
}

// --- shapes ---

bool crm_when_check(std::string_view at) {
  // Indexes without a bounds check, so it may run only after the length has been confirmed as 16.
  auto digit = [&](size_t i) { return at[i] >= '0' && at[i] <= '9'; };
  // Two shapes pass, told apart by length: 10 characters for a day (2030-05-01) and 16 for a day
  // with a time (2030-05-01T09:30). Seconds or a zone suffix change the length and are refused.
  if (at.size() == 10) return date_ymd_check(at);
  if (at.size() != 16 || !date_ymd_check(at.substr(0, 10))) return false;
  return at[10] == 'T' && digit(11) && digit(12) && at[13] == ':' && digit(14) && digit(15);
}

Result<std::optional<std::string>> crm_note_path_check(const std::optional<std::string>& path) {
  // No path and a path of blanks both answer an empty optional, which is a success and is stored
  // as NULL; only a path of the wrong shape is an error.
  if (!path) return std::optional<std::string>{};
  std::string p = trim_unicode_space(*path);
  if (p.empty()) return std::optional<std::string>{};
  // Keeps the path relative: no leading separator, no parent step, no drive letter. The test for
  // ".." looks at the whole text, so a name such as "a..b.md" is refused too.
  if (p.front() == '/' || p.front() == '\\' || p.find("..") != std::string::npos || p.find(':') != std::string::npos)
    return fail("a nota precisa ser um caminho dentro da base de conhecimento");
  // Stored with forward slashes whatever was typed: "clientes\acme.md" becomes "clientes/acme.md".
  for (char& c : p)
    if (c == '\\') c = '/';
  return std::optional<std::string>(std::move(p));
}

// --- companies and contacts ---

Result<std::vector<Company>> crm_companies_load(sqlite3* conn, std::string_view scope) {
  // Columns in the order of the field table of Company (row_read).
  Stmt s(conn,
         "SELECT co.id, co.scope, co.name, co.segment, co.city, co.site, co.instagram, co.phone, co.notes, "
         "co.source, co.icp_score, co.legal_basis, co.note_path, "
         "(SELECT COALESCE(SUM(o.value), 0) FROM opportunities o "
         "WHERE o.company_id = co.id AND o.stage NOT IN ('ganho', 'perdido')), "
         "(SELECT COUNT(*) FROM opportunities o WHERE o.company_id = co.id AND o.stage NOT IN ('ganho', 'perdido')), "
         "(SELECT MAX(i.at) FROM interactions i WHERE i.company_id = co.id AND i.kind <> 'estagio') "
         "FROM companies co WHERE co.scope = ?1 ORDER BY co.name COLLATE NOCASE");
  // The query adds three derived columns per company. Value and count cover open deals only, and
  // COALESCE turns the NULL sum of a company without any into 0. The last contact is the largest
  // `at` as text, which works because ISO dates sort as text; stage entries are left out so that
  // moving a deal does not pass for talking to the client, and a company never contacted gets
  // NULL.
  s.bind(1, scope);
  return rows_load<Company>(s);
}

// Creates without an id, rewrites with one, and answers the id either way. All checks come before
// the single write.
Result<int64_t> crm_company_upsert(sqlite3* conn, const Company& c) {
  if (!scope_key_check(c.scope)) return fail("escopo inválido");
  const std::string name = trim_unicode_space(c.name);
  if (name.empty()) return fail("dê um nome à empresa");
  if (c.icp_score && (*c.icp_score < 0 || *c.icp_score > 100)) return fail("a nota ICP vai de 0 a 100");
  auto note = crm_note_path_check(c.note_path);
  if (!note) return std::move(note).take_error();

  // lower() folds ASCII only: "acme" meets "ACME", "ação" does not meet "AÇÃO".
  Stmt taken(conn, "SELECT id FROM companies WHERE scope = ?1 AND lower(name) = lower(?2) AND id IS NOT ?3");
  // A new company binds NULL to ?3, and "id IS NOT NULL" holds for each stored row, so all are
  // compared. With an id the company's own row is skipped; otherwise saving it under an unchanged
  // name would clash with itself.
  taken.bind(1, c.scope).bind(2, name).bind(3, c.id);
  auto clash = row_exists(taken);
  if (!clash) return std::move(clash).take_error();
  if (*clash) return fail("já existe uma empresa com esse nome neste escopo");

  // Both statements share parameters 1 to 12 so that one chain of binds serves them. In the update
  // the scope stands in the WHERE clause and not in SET: a save cannot move a company to another
  // scope.
  Stmt w(conn, c.id ? "UPDATE companies SET name = ?2, segment = ?3, city = ?4, site = ?5, instagram = ?6, "
                      "phone = ?7, notes = ?8, source = ?9, icp_score = ?10, legal_basis = ?11, note_path = ?12 "
                      "WHERE id = ?13 AND scope = ?1"
                    : "INSERT INTO companies (scope, name, segment, city, site, instagram, phone, notes, source, "
                      "icp_score, legal_basis, note_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!w.ok()) return fail(w.error());
  w.bind(1, c.scope)
      .bind(2, name)
      .bind(3, trim_unicode_space(c.segment))
      .bind(4, trim_unicode_space(c.city))
      .bind(5, trim_unicode_space(c.site))
      .bind(6, trim_unicode_space(c.instagram))
      .bind(7, trim_unicode_space(c.phone))
      .bind(8, c.notes)
      .bind(9, trim_unicode_space(c.source))
      .bind(10, c.icp_score)
      .bind(11, trim_unicode_space(c.legal_basis))
      .bind(12, *note);
  // Only the update has a 13th parameter; binding it on the insert would be out of range.
  if (c.id) w.bind(13, *c.id);
  TRY(w.run());
  // Must directly follow the insert, as any later insert on this connection replaces the row id.
  if (!c.id) return sqlite3_last_insert_rowid(conn);
  // SQLite counts matched rows even when no value differs, so 0 means that the id does not exist
  // in this scope and not that nothing changed.
  if (sqlite3_changes(conn) == 0) return fail("empresa não encontrada");
  return *c.id;
}

// Same pattern as crm_company_upsert: one set of binds for insert and update, with the id as an
// extra parameter of the update alone.
Result<int64_t> crm_contact_upsert(sqlite3* conn, const Contact& c) {
  const std::string name = trim_unicode_space(c.name);
  if (name.empty()) return fail("dê um nome ao contato");
  const std::string email = trim_unicode_space(c.email);
  // The e-mail is optional; when given, it needs an "@" and a dot somewhere, and nothing more is
  // checked.
  if (!email.empty() && (email.find('@') == std::string::npos || email.find('.') == std::string::npos))
    return fail("e-mail inválido");

  Stmt w(conn, c.id ? "UPDATE contacts SET name = ?2, role = ?3, phone = ?4, email = ?5, decides = ?6, notes = ?7 "
                      "WHERE id = ?8 AND company_id = ?1"
                    : "INSERT INTO contacts (company_id, name, role, phone, email, decides, notes) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!w.ok()) return fail(w.error());
  w.bind(1, c.company_id)
      .bind(2, name)
      .bind(3, trim_unicode_space(c.role))
      .bind(4, trim_unicode_space(c.phone))
      .bind(5, email)
      .bind(6, int64_t{c.decides ? 1 : 0})
      .bind(7, c.notes);
  if (c.id) w.bind(8, *c.id);
  TRY(w.run());
  if (!c.id) return sqlite3_last_insert_rowid(conn);
  // The update also matches on company_id, so an existing contact sent with another company's id
  // ends here too: contacts do not move between companies.
  if (sqlite3_changes(conn) == 0) return fail("contato não encontrado");
  return *c.id;
}

// --- interactions ---

Result<int64_t> crm_interaction_insert(sqlite3* conn, const Interaction& i) {
  // The kinds a user may log. "estagio" is missing on purpose of the rule that stage history comes
  // only from the stage changes themselves, which call crm_interaction_store directly.
  static constexpr std::array<std::string_view, 6> kinds = {"nota",    "email",   "visita",
                                                            "ligacao", "reuniao", "whatsapp"};
  bool known = false;
  for (auto k : kinds) known = known || same_name(k, i.kind);
  if (!known) return fail("tipo de contato desconhecido");
  if (!crm_when_check(i.at)) return fail("data no formato AAAA-MM-DD");
  const std::string text = trim_unicode_space(i.text);
  if (text.empty()) return fail("escreva o que aconteceu");
  // An interaction may belong to the company alone. When it names a deal, that deal must be the
  // same company's, or the entry would show under one client and point at another.
  if (i.opportunity_id) {
    Stmt same(conn, "SELECT id FROM opportunities WHERE id = ?1 AND company_id = ?2");
    same.bind(1, *i.opportunity_id).bind(2, i.company_id);
    auto found = row_exists(same);
    if (!found) return std::move(found).take_error();
    if (!*found) return fail("a oportunidade precisa ser da mesma empresa");
  }
  return crm_interaction_store(conn, i.company_id, i.opportunity_id, i.kind, text, i.at);
}

// The bare insert, without checks of its own: crm_interaction_insert has validated user input by
// then, and the stage changes pass text they built and a day they checked.
Result<int64_t> crm_interaction_store(sqlite3* conn, int64_t company_id, std::optional<int64_t> opportunity_id,
                                      std::string_view kind, std::string_view text, std::string_view at) {
  Stmt s(conn, "INSERT INTO interactions (company_id, opportunity_id, kind, text, at) VALUES (?1, ?2, ?3, ?4, ?5)");
  TRY(s.bind(1, company_id).bind(2, opportunity_id).bind(3, kind).bind(4, text).bind(5, at).run());
  return sqlite3_last_insert_rowid(conn);
}

// --- opportunities ---

Result<Opportunity> crm_opp_load(sqlite3* conn, int64_t id) {
  Stmt s(conn, std::string(opp_select) + " WHERE o.id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  // A step without a row has two causes, told apart by failed(): a database error keeps its own
  // text, and a plain miss becomes "not found".
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return fail("oportunidade não encontrada");
  }
  RowReader r(s);
  return row_read<Opportunity>(r);
}

// Creates or edits a deal. It checks shape first, then that company and contact exist and belong
// together, and only then writes. `today` comes from the caller and dates both the stage change
// and its history entry.
Result<int64_t> crm_opp_upsert(sqlite3* conn, const Opportunity& o, std::string_view today) {
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  const std::string title = trim_unicode_space(o.title);
  if (title.empty()) return fail("dê um nome à oportunidade");
  if (!crm_stage_chance(o.stage)) return fail("estágio desconhecido");
  if (o.chance < 0 || o.chance > 100) return fail("a chance vai de 0 a 100%");
  if (o.value < 0 || o.value > max_value) return fail("valor inválido");
  if (o.follow_up_at && !crm_when_check(*o.follow_up_at))
    return fail("follow-up no formato AAAA-MM-DD ou AAAA-MM-DDTHH:MM");
  auto note = crm_note_path_check(o.note_path);
  if (!note) return std::move(note).take_error();

  // Only the existence of the row matters here; the scope it selects is not read.
  Stmt company(conn, "SELECT scope FROM companies WHERE id = ?1");
  company.bind(1, o.company_id);
  auto company_found = row_exists(company);
  if (!company_found) return std::move(company_found).take_error();
  if (!*company_found) return fail("empresa não encontrada");
  if (o.contact_id) {
    Stmt contact(conn, "SELECT id FROM contacts WHERE id = ?1 AND company_id = ?2");
    contact.bind(1, *o.contact_id).bind(2, o.company_id);
    auto contact_found = row_exists(contact);
    if (!contact_found) return std::move(contact_found).take_error();
    if (!*contact_found) return fail("o contato precisa ser da mesma empresa");
  }
  const std::string follow_up = trim_unicode_space(o.follow_up);

  if (o.id) {
    auto stored = crm_opp_load(conn, *o.id);
    if (!stored) return std::move(stored).take_error();
    if (stored->company_id != o.company_id) return fail("a oportunidade não muda de empresa");
    // Decides three things below: whether closing must be refused, whether stage_at moves to
    // today, and whether a history entry is written.
    const bool changed = !same_name(o.stage, stored->stage);
    // Only a change into a closed stage is refused, as winning and losing record more than a
    // stage. A deal that is already closed can still have its title or notes edited, because its
    // stage then stays the same.
    if (changed && stage_closed(o.stage)) return fail("use Ganho ou Perdido para fechar");

    Stmt w(conn,
           "UPDATE opportunities SET contact_id = ?2, title = ?3, value = ?4, monthly = ?5, stage = ?6, chance = ?7, "
           "stage_at = ?8, follow_up_at = ?9, follow_up = ?10, note_path = ?11, "
           "closed_at = CASE WHEN ?6 IN ('ganho', 'perdido') THEN closed_at ELSE NULL END, "
           "lost_reason = CASE WHEN ?6 = 'perdido' THEN lost_reason ELSE '' END WHERE id = ?1");
    // Expressions in SET read the old column values, so a closed deal being edited keeps its
    // closed_at and lost_reason, while one moved back to "negociacao" loses both. `ord` and
    // finance_tx are not written: the position belongs to crm_opp_reposition, and the income link
    // must outlive a reopening so that a second win can find it.
    TRY(w.bind(1, *o.id)
            .bind(2, o.contact_id)
            .bind(3, title)
            .bind(4, o.value)
            .bind(5, int64_t{o.monthly ? 1 : 0})
            .bind(6, o.stage)
            .bind(7, o.chance)
            .bind(8, changed ? std::string(today) : stored->stage_at)
            .bind(9, o.follow_up_at)
            .bind(10, follow_up)
            .bind(11, *note)
            .run());
    if (changed) {
      // With the built-in labels a won deal put back reads "Reaberta: Ganho → Negociação", and an
      // ordinary step "Movida: Diagnóstico → Proposta enviada". The stored copy still holds the
      // former stage although the row has changed.
      const std::string text = std::string(stage_closed(stored->stage) ? "Reaberta" : "Movida") + ": " +
                               crm_stage_label(conn, stored->stage) + " → " + crm_stage_label(conn, o.stage);
      TRY(crm_interaction_store(conn, o.company_id, *o.id, "estagio", text, today));
    }
    return *o.id;
  }

  if (stage_closed(o.stage)) return fail("crie a oportunidade aberta e depois marque ganho ou perdido");
  // A new deal goes to the end: with positions 3 and 7 in the table it gets 8, and 1 in an empty
  // table. The maximum runs over all scopes, so positions within one scope may have gaps.
  Stmt next(conn, "SELECT COALESCE(MAX(ord), 0) + 1 FROM opportunities");
  if (!next.ok()) return fail(next.error());
  // An aggregate without GROUP BY gives a row even for an empty table, so no row here means an
  // error.
  if (!next.step()) return fail(next.failed() ? next.error() : sql_error(conn));
  const int64_t ord = next.int64(0);

  Stmt w(conn,
         "INSERT INTO opportunities (company_id, contact_id, title, value, monthly, stage, chance, stage_at, "
         "follow_up_at, follow_up, note_path, ord) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  TRY(w.bind(1, o.company_id)
          .bind(2, o.contact_id)
          .bind(3, title)
          .bind(4, o.value)
          .bind(5, int64_t{o.monthly ? 1 : 0})
          .bind(6, o.stage)
          .bind(7, o.chance)
          .bind(8, today)
          .bind(9, o.follow_up_at)
          .bind(10, follow_up)
          .bind(11, *note)
          .bind(12, ord)
          .run());
  const int64_t id = sqlite3_last_insert_rowid(conn);
  TRY(crm_interaction_store(conn, o.company_id, id, "estagio",
                            "Oportunidade criada no estágio " + crm_stage_label(conn, o.stage), today));
  return id;
}

// Moves a deal to a stage and position. Only this deal's `ord` changes; its neighbours are not
// renumbered.
Result<void> crm_opp_reposition(sqlite3* conn, int64_t id, std::string_view stage, int64_t ord,
                                std::string_view today) {
  auto stored = crm_opp_load(conn, id);
  if (!stored) return std::move(stored).take_error();
  // Tested against the target alone, so a closed deal cannot be repositioned inside its own closed
  // column either. It comes before the chance lookup because that lookup accepts closed stages.
  if (stage_closed(stage)) return fail("use Ganho ou Perdido para fechar");
  auto chance = crm_stage_chance(stage);
  if (!chance) return fail("estágio desconhecido");
  Opportunity moved = std::move(*stored);
  // A new stage brings its default chance, a move within the same stage keeps the one set by hand:
  // a deal at 50 in "diagnostico" becomes 60 in "proposta" but stays 50 when only its position
  // changes.
  if (!same_name(stage, moved.stage)) moved.chance = *chance;
  moved.stage = std::string(stage);
  // Going through the normal save brings its checks, the new stage_at and the history entry. The
  // position needs its own update afterwards because that save leaves `ord` alone on existing
  // deals.
  auto saved = crm_opp_upsert(conn, moved, today);
  if (!saved) return std::move(saved).take_error();
  Stmt s(conn, "UPDATE opportunities SET ord = ?2 WHERE id = ?1");
  return s.bind(1, id).bind(2, ord).run();
}

// Answers the id of the income written, or none when no income was asked for or the ledger already
// holds the deal's money. A lost deal may be won directly; only one already won is refused.
Result<std::optional<int64_t>> crm_opp_mark_won(sqlite3* conn, int64_t id, std::string_view today,
                                                const std::optional<WinIncome>& income) {
  if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
  auto loaded = crm_opp_load(conn, id);
  if (!loaded) return std::move(loaded).take_error();
  const Opportunity& o = *loaded;
  if (o.stage == "ganho") return fail("já está como ganho");

  // Income, deal and history entry describe one win and are written in one sql_atomically call: an
  // income left behind by a win that failed would be written again on the next try.
  return sql_atomically<std::optional<int64_t>>(conn, [&]() -> Result<std::optional<int64_t>> {
    std::optional<int64_t> tx_id;
    // The deal's accepted document already put its installments in the ledger: that is this
    // deal's money, and a win's income beside it would count it twice.
    bool in_ledger = false;
    if (income) {
      // The inner join to transactions makes an installment count only when its ledger row exists.
      // A document with installments not yet in the ledger does not hold back the income.
      Stmt s(conn,
             "SELECT EXISTS (SELECT 1 FROM documents d JOIN installments i ON i.document_id = d.id JOIN transactions t "
             "ON t.id = i.finance_tx WHERE d.opportunity_id = ?1 AND d.status IN ('aceita', 'assinado'))");
      if (!s.ok()) return fail(s.error());
      s.bind(1, id);
      in_ledger = s.step() && s.int64(0) != 0;
      // A false from step() can also be an error; taken as "not in the ledger", it would count the
      // money twice.
      if (s.failed()) return fail(s.error());
    }
    if (income && !in_ledger) {
      // A deal may be saved and won with value 0, but an income needs at least one cent, so this
      // applies only when one is about to be written.
      if (o.value < 1) return fail("dê um valor à oportunidade para criar a receita");
      Tx tx;
      tx.scope = o.scope;
      tx.kind = "in";
      tx.description = o.company;
      tx.category = trim_unicode_space(income->category);
      if (tx.category.empty()) tx.category = "Serviços";
      tx.account = trim_unicode_space(income->account);
      tx.amount = o.value;
      tx.due = income->due;
      // The ledger gets one entry of the deal's value even for a monthly deal; the suffix in the
      // notes says that the amount is per month.
      tx.notes = o.monthly ? o.title + " (por mês)" : o.title;
      // Won again after a reopening: the income of the earlier win, while still expected, is
      // the same money and is replaced rather than counted twice.
      if (o.finance_tx) {
        Stmt open(conn, "SELECT id FROM transactions WHERE id = ?1 AND paid_at IS NULL");
        if (!open.ok()) return fail(open.error());
        open.bind(1, *o.finance_tx);
        // Setting the id turns the write below into a rewrite of that entry. If the earlier win
        // created entry 40 and it is unpaid, 40 takes the new value and due date; if it is paid or
        // gone, the id stays unset and a new entry is made.
        if (open.step()) tx.id = *o.finance_tx;
        if (open.failed()) return fail(open.error());
      }
      auto written = finance_tx_upsert(conn, tx);
      if (!written) return std::move(written).take_error();
      tx_id = *written;
    }
    // COALESCE keeps the link to an earlier income when this win wrote none, since binding the
    // empty id directly would erase it. Follow-up and lost reason are cleared because they have no
    // meaning on a won deal.
    Stmt s(conn,
           "UPDATE opportunities SET stage = 'ganho', chance = 100, stage_at = ?2, closed_at = ?2, "
           "follow_up_at = NULL, follow_up = '', lost_reason = '', finance_tx = COALESCE(?3, finance_tx) "
           "WHERE id = ?1");
    TRY(s.bind(1, id).bind(2, today).bind(3, tx_id).run());
    // `o` was loaded before the update, so its stage is still the one the deal came from.
    TRY(crm_interaction_store(conn, o.company_id, id, "estagio",
                              "Ganho (vinha de " + crm_stage_label(conn, o.stage) + ")", today));
    return tx_id;
  });
}

// Carries a value over to a one-off deal. A monthly deal keeps its own, since its value is an
// amount per month; that case and an unknown id change nothing and are not errors.
Result<void> crm_opp_value_follow(sqlite3* conn, int64_t id, int64_t value) {
  Stmt s(conn, "UPDATE opportunities SET value = ?2 WHERE id = ?1 AND monthly = 0");
  return s.bind(1, id).bind(2, value).run();
}

// --- command bodies ---

Result<CompanyList> crm_companies_body(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<CompanyList> {
    auto rows = crm_companies_load(conn, scope);
    if (!rows) return std::move(rows).take_error();
    return CompanyList{std::move(*rows)};
  });
}

Result<int64_t> crm_company_save_body(AppDb& db, const Company& company) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto id = crm_company_upsert(conn, company);
    // An error and a rewrite both leave here; only a creation goes on to the audit log.
    if (!id || company.id) return id;
    TRY(audit_write(conn, "crm.company.create", Json{{"id", *id}, {"scope", company.scope}}));
    return id;
  });
}

// Deleting an id that does not exist removes no row but still runs the prune and the audit entry.
// The prune comes after the delete so that it works on the state without the company.
Result<void> crm_company_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "DELETE FROM companies WHERE id = ?1");
    TRY(s.bind(1, id).run());
    TRY(import_items_prune(conn));
    return audit_write(conn, "crm.company.delete", Json{{"id", id}});
  });
}

Result<ContactList> crm_contacts_body(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<ContactList> {
    // Columns in the order of the field table of Contact (row_read).
    Stmt s(conn,
           "SELECT ct.id, ct.company_id, ct.name, ct.role, ct.phone, ct.email, ct.decides, ct.notes FROM contacts ct "
           "JOIN companies co ON co.id = ct.company_id WHERE co.scope = ?1 "
           "ORDER BY ct.decides DESC, ct.name COLLATE NOCASE");
    // `decides` is stored as 1 or 0, so descending order puts the people who decide first, then
    // each group by name without regard to ASCII case.
    s.bind(1, scope);
    auto rows = rows_load<Contact>(s);
    if (!rows) return std::move(rows).take_error();
    return ContactList{std::move(*rows)};
  });
}

Result<int64_t> crm_contact_save_body(AppDb& db, const Contact& contact) {
  return with_db_lock(db, [&](sqlite3* conn) { return crm_contact_upsert(conn, contact); });
}

Result<void> crm_contact_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "DELETE FROM contacts WHERE id = ?1");
    TRY(s.bind(1, id).run());
    return import_items_prune(conn);
  });
}

Result<InteractionList> crm_interactions_body(AppDb& db, int64_t company_id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<InteractionList> {
    // Columns in the order of the field table of Interaction (row_read).
    Stmt s(conn,
           "SELECT id, company_id, opportunity_id, kind, text, at FROM interactions WHERE company_id = ?1 "
           "ORDER BY at DESC, id DESC");
    // Newest first, compared as text. On one day an entry with a time sorts above one with the day
    // alone (2030-05-01T09:30 before 2030-05-01), and stage entries carry just the day; equal
    // values fall back to the latest id.
    s.bind(1, company_id);
    auto rows = rows_load<Interaction>(s);
    if (!rows) return std::move(rows).take_error();
    return InteractionList{std::move(*rows)};
  });
}

Result<int64_t> crm_interaction_add_body(AppDb& db, const Interaction& interaction) {
  return with_db_lock(db, [&](sqlite3* conn) { return crm_interaction_insert(conn, interaction); });
}

Result<void> crm_interaction_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    // Stage entries are the deal's history and cannot be removed here. Asking for one, or for an
    // unknown id, deletes nothing and is not reported as an error.
    Stmt s(conn, "DELETE FROM interactions WHERE id = ?1 AND kind <> 'estagio'");
    return s.bind(1, id).run();
  });
}

Result<OpportunityList> crm_opportunities_body(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OpportunityList> {
    // The id settles equal positions, which arise because a move does not renumber the other
    // deals, and so keeps the order stable between reads.
    Stmt s(conn, std::string(opp_select) + " WHERE co.scope = ?1 ORDER BY o.ord, o.id");
    s.bind(1, scope);
    auto rows = rows_load<Opportunity>(s);
    if (!rows) return std::move(rows).take_error();
    return OpportunityList{std::move(*rows)};
  });
}

Result<int64_t> crm_opp_save_body(AppDb& db, const Opportunity& opp, const std::string& today) {
  return with_db_lock(db, [&](sqlite3* conn) { return crm_opp_upsert(conn, opp, today); });
}

Result<void> crm_opp_move_body(AppDb& db, int64_t id, const std::string& stage, int64_t ord, const std::string& today) {
  return with_db_lock(db, [&](sqlite3* conn) { return crm_opp_reposition(conn, id, stage, ord, today); });
}

Result<std::optional<int64_t>> crm_opp_win_body(AppDb& db, int64_t id, const std::string& today,
                                                const std::optional<WinIncome>& income) {
  // The guard lives to the end of the function, so the win and its audit entry run under one hold
  // of the lock.
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto tx = crm_opp_mark_won(g->conn(), id, today, income);
  if (!tx) return tx;
  Json detail{{"id", id}};
  // Two layers are opened here: the result is known to be good, and inside it the id may be
  // absent, which the audit shows as null.
  detail["financeTx"] = *tx ? Json(**tx) : Json(nullptr);
  TRY(audit_write(g->conn(), "crm.opp.win", detail));
  return tx;
}

Result<void> crm_opp_lose_body(AppDb& db, int64_t id, const std::string& today, const std::string& reason) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    if (!date_ymd_check(today)) return fail("data no formato AAAA-MM-DD");
    const std::string why = trim_unicode_space(reason);
    // The reason is mandatory because crm_lost_counts_body groups lost deals by it and skips empty
    // ones. Trimming makes " Preço" and "Preço" one group.
    if (why.empty()) return fail("diga o motivo: ele aparece no relatório");
    // Loaded before the update for two reasons: an unknown id is reported instead of updating
    // nothing, and the history entry needs the stage in which the deal was lost.
    auto o = crm_opp_load(conn, id);
    if (!o) return std::move(o).take_error();
    Stmt s(conn,
           "UPDATE opportunities SET stage = 'perdido', chance = 0, stage_at = ?2, closed_at = ?2, "
           "follow_up_at = NULL, follow_up = '', lost_reason = ?3 WHERE id = ?1");
    TRY(s.bind(1, id).bind(2, today).bind(3, why).run());
    auto entry = crm_interaction_store(conn, o->company_id, id, "estagio",
                                       "Perdido em " + crm_stage_label(conn, o->stage) + ": " + why, today);
    if (!entry) return std::move(entry).take_error();
    return {};
  });
}

Result<void> crm_opp_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "DELETE FROM opportunities WHERE id = ?1");
    TRY(s.bind(1, id).run());
    return audit_write(conn, "crm.opp.delete", Json{{"id", id}});
  });
}

// Counts lost deals per reason over all scopes, most frequent first. Reasons are compared as exact
// text, so "Preço" and "preço" are counted apart.
Result<std::vector<std::pair<std::string, int64_t>>> crm_lost_counts_body(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::vector<std::pair<std::string, int64_t>>> {
    Stmt s(conn,
           "SELECT lost_reason, count(*) FROM opportunities WHERE stage = 'perdido' AND lost_reason <> '' "
           "GROUP BY lost_reason ORDER BY 2 DESC");
    if (!s.ok()) return fail(s.error());
    std::vector<std::pair<std::string, int64_t>> out;
    while (s.step()) out.emplace_back(s.text(0), s.int64(1));
    // The loop ends the same way at the last row and on an error; without this test a partial
    // count would pass for a complete one.
    if (s.failed()) return fail(s.error());
    return out;
  });
}
