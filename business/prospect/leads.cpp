// Lead records: the one row reader, the criteria parser, the JSON writers, the list and triage.
#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include "business/prospect.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {

constexpr std::array<std::string_view, 26> lead_column_names = {
    "id",       "scope",  "campaign_id", "name",   "category",   "city",        "district",   "address",    "phone",
    "email",    "site",   "instagram",   "rating", "reviews",    "employees",   "source",     "source_ref", "score",
    "criteria", "status", "dup_of",      "name",   "company_id", "legal_basis", "created_at", "whatsapp"};

const char* kind_name(int kind) {
  switch (kind) {
    case SQLITE_INTEGER:
      return "integer";
    case SQLITE_FLOAT:
      return "real";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "blob";
    default:
      return "null";
  }
}

// Reads one row column by column; the first column of the wrong kind is remembered as the error.
struct LeadColumns {
  const Stmt& s;
  std::string err;

  bool bad(int c, const char* why = nullptr) {
    if (err.empty())
      err = why ? std::string(why) + " at index: " + std::to_string(c)
                : "Invalid column type " + std::string(kind_name(s.kind(c))) + " at index: " + std::to_string(c) +
                      ", name: " + std::string(lead_column_names[static_cast<size_t>(c)]);
    return false;
  }
  std::string text(int c) {
    if (s.kind(c) != SQLITE_TEXT) {
      bad(c);
      return {};
    }
    std::string t = s.text(c);
    if (!utf8_valid(t)) bad(c, "invalid utf-8 sequence");
    return t;
  }
  std::optional<std::string> opt_text(int c) {
    if (s.kind(c) == SQLITE_NULL) return std::nullopt;
    return text(c);
  }
  int64_t integer(int c) {
    if (s.kind(c) != SQLITE_INTEGER) {
      bad(c);
      return 0;
    }
    return s.int64(c);
  }
  std::optional<int64_t> opt_integer(int c) {
    if (s.kind(c) == SQLITE_NULL) return std::nullopt;
    return integer(c);
  }
  // A stored integer is the same number in floating point.
  std::optional<double> opt_real(int c) {
    const int k = s.kind(c);
    if (k == SQLITE_NULL) return std::nullopt;
    if (k != SQLITE_FLOAT && k != SQLITE_INTEGER) {
      bad(c);
      return std::nullopt;
    }
    return s.real(c);
  }
};

// The criteria array read event by event, so that a member given twice and a number written as
// 12.0 or 1e1 can be told apart from what a tree would hold.
class CriteriaSax : public nlohmann::json_sax<Json> {
 public:
  std::vector<Criterion> out;

  bool null() override { return value(Kind::other); }
  bool boolean(bool) override { return value(Kind::other); }
  bool number_integer(int64_t v) override { return integer(v); }
  bool number_unsigned(uint64_t v) override {
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return value(Kind::other);
    return integer(static_cast<int64_t>(v));
  }
  bool number_float(double, const std::string&) override { return value(Kind::other); }
  bool string(std::string& v) override {
    text_ = std::move(v);
    return value(Kind::text);
  }
  bool binary(binary_t&) override { return value(Kind::other); }

  bool start_object(std::size_t) override {
    if (++depth_ > json_max_depth) return false;
    if (depth_ == 2) {
      current_ = {};
      seen_ = 0;
      positional_ = false;
      return true;
    }
    return depth_ > 2 && skipping();
  }
  bool key(std::string& k) override {
    if (depth_ != 2) return true;
    member_ = -1;
    static constexpr std::array<std::string_view, 5> names = {"id", "label", "points", "max", "state"};
    for (int i = 0; i < 5; ++i)
      if (k == names[static_cast<size_t>(i)]) member_ = i;
    if (member_ >= 0 && (seen_ & (1u << member_))) return false;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 1) return finish();
    return true;
  }
  bool start_array(std::size_t) override {
    if (++depth_ > json_max_depth) return false;
    if (depth_ == 1) return true;
    if (depth_ == 2) {
      current_ = {};
      seen_ = 0;
      positional_ = true;
      member_ = 0;
      return true;
    }
    return skipping();
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1) return finish();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Kind { text, integer, other };
  int depth_ = 0;
  bool positional_ = false;
  int member_ = -1;  // the member the next value fills; -1 for one that is ignored
  unsigned seen_ = 0;
  Criterion current_;
  std::string text_;
  int64_t number_ = 0;

  // A nested value is only allowed inside an ignored member of an object.
  bool skipping() const { return !positional_ && member_ < 0; }

  bool integer(int64_t v) {
    number_ = v;
    return value(Kind::integer);
  }
  bool value(Kind kind) {
    if (depth_ < 1) return false;   // the text must be an array
    if (depth_ == 1) return false;  // every element is an object or an array
    if (depth_ > 2) return true;    // inside an ignored member
    if (positional_ && member_ > 4) return false;
    if (member_ < 0) return true;
    const bool want_text = member_ != 2 && member_ != 3;
    if (want_text ? kind != Kind::text : kind != Kind::integer) return false;
    switch (member_) {
      case 0:
        current_.id = std::move(text_);
        break;
      case 1:
        current_.label = std::move(text_);
        break;
      case 2:
        current_.points = number_;
        break;
      case 3:
        current_.max = number_;
        break;
      default:
        current_.state = std::move(text_);
    }
    seen_ |= 1u << member_;
    if (positional_)
      ++member_;
    else
      member_ = -1;
    return true;
  }
  bool finish() {
    if (seen_ != 0x1f) return false;
    out.push_back(std::move(current_));
    return true;
  }
};

void put(std::string& out, const char* key_and_colon) { out += key_and_colon; }

void real_json(std::string& out, const std::optional<double>& v) {
  if (v)
    number_json(out, *v);
  else
    out += "null";
}

}  // namespace

std::vector<Criterion> criteria_parse(std::string_view text) {
  // The reader skips a byte-order mark; the stored text allows only white space around the array.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return {};
  CriteriaSax sax;
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) return {};
  return std::move(sax.out);
}

std::string criteria_json(const std::vector<Criterion>& criteria) {
  std::string out = "[";
  for (size_t i = 0; i < criteria.size(); ++i) {
    const Criterion& c = criteria[i];
    if (i) out += ',';
    put(out, "{\"id\":");
    text_json(out, c.id);
    put(out, ",\"label\":");
    text_json(out, c.label);
    put(out, ",\"points\":");
    number_json(out, c.points);
    put(out, ",\"max\":");
    number_json(out, c.max);
    put(out, ",\"state\":");
    text_json(out, c.state);
    out += '}';
  }
  out += ']';
  return out;
}

namespace {

// Writes a lead's fields in order: as an object (each field named) or as an array of the values
// alone, whose names `names` collects when given.
struct LeadOut {
  std::string& out;
  bool array = false;
  std::vector<std::string>* names = nullptr;
  bool first = true;
  void key(const char* name) {
    if (names) names->emplace_back(name);
    if (!first) out += ',';
    first = false;
    if (array) return;
    out += '"';
    out += name;
    out += "\":";
  }
};

// A lead as JSON; the short form leaves out what only the lead's own panel shows (address, phone,
// score reasons, record facts) and keeps the rest in the same order: what the Prospecção table,
// its filters and counts, the triage queue and the home card read.
void lead_json(const Lead& l, LeadOut w, bool brief) {
  std::string& out = w.out;
  out += w.array ? '[' : '{';
  w.key("id");
  number_json(out, l.id);
  if (!brief) {
    w.key("scope");
    text_json(out, l.scope);
  }
  w.key("campaignId");
  value_json(out, l.campaign_id);
  w.key("name");
  text_json(out, l.name);
  w.key("category");
  text_json(out, l.category);
  w.key("city");
  text_json(out, l.city);
  w.key("district");
  text_json(out, l.district);
  if (!brief) {
    w.key("address");
    text_json(out, l.address);
    w.key("phone");
    text_json(out, l.phone);
  }
  w.key("email");
  text_json(out, l.email);
  w.key("site");
  text_json(out, l.site);
  w.key("instagram");
  text_json(out, l.instagram);
  w.key("rating");
  real_json(out, l.rating);
  w.key("reviews");
  value_json(out, l.reviews);
  if (!brief) {
    w.key("employees");
    value_json(out, l.employees);
  }
  w.key("source");
  text_json(out, l.source);
  if (!brief) {
    w.key("sourceRef");
    text_json(out, l.source_ref);
  }
  w.key("score");
  number_json(out, l.score);
  if (!brief) {
    w.key("criteria");
    out += criteria_json(l.criteria);
  }
  w.key("status");
  text_json(out, l.status);
  w.key("dupOf");
  value_json(out, l.dup_of);
  w.key("dupName");
  value_json(out, l.dup_name);
  if (!brief) {
    w.key("companyId");
    value_json(out, l.company_id);
    w.key("legalBasis");
    text_json(out, l.legal_basis);
    w.key("createdAt");
    text_json(out, l.created_at);
  }
  w.key("whatsapp");
  text_json(out, l.whatsapp);
  out += w.array ? ']' : '}';
}

}  // namespace

void lead_to_json(const Lead& l, std::string& out) { lead_json(l, LeadOut{out}, false); }

namespace {

// The previous row's criteria text and list: rows of equal score mostly share their criteria,
// so a list reads each run of equal texts once.
struct CriteriaMemo {
  std::string text;
  std::vector<Criterion> parsed;
  bool valid = false;
};

Result<Lead> lead_row_read_with(const Stmt& row, CriteriaMemo* memo) {
  LeadColumns c{row, {}};
  Lead l;
  const std::string criteria = c.text(18);
  l.id = c.integer(0);
  l.scope = c.text(1);
  l.campaign_id = c.opt_integer(2);
  l.name = c.text(3);
  l.category = c.text(4);
  l.city = c.text(5);
  l.district = c.text(6);
  l.address = c.text(7);
  l.phone = c.text(8);
  l.email = c.text(9);
  l.site = c.text(10);
  l.instagram = c.text(11);
  l.rating = c.opt_real(12);
  l.reviews = c.opt_integer(13);
  l.employees = c.opt_integer(14);
  l.source = c.text(15);
  l.source_ref = c.text(16);
  l.score = c.integer(17);
  l.status = c.text(19);
  l.dup_of = c.opt_integer(20);
  l.dup_name = c.opt_text(21);
  l.company_id = c.opt_integer(22);
  l.legal_basis = c.text(23);
  l.created_at = c.text(24);
  l.whatsapp = c.text(25);
  if (!c.err.empty()) return fail(c.err);
  if (!memo) {
    l.criteria = criteria_parse(criteria);
  } else {
    if (!memo->valid || memo->text != criteria) {
      memo->parsed = criteria_parse(criteria);
      memo->text = criteria;
      memo->valid = true;
    }
    l.criteria = memo->parsed;
  }
  return l;
}

}  // namespace

Result<Lead> lead_row_read(const Stmt& row) { return lead_row_read_with(row, nullptr); }

Result<Lead> lead_load(sqlite3* conn, int64_t id) {
  Stmt s(conn,
         "SELECT " + std::string(LEAD_COLUMNS) + " FROM leads l LEFT JOIN leads d ON d.id = l.dup_of WHERE l.id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  if (!s.step()) return fail(s.failed() ? s.error() : "lead não encontrado");
  return lead_row_read(s);
}

std::string lead_source_label(std::string_view source) {
  if (source == "csv") return "planilha";
  if (source == "gmaps") return "Google Maps";
  if (source == "apify") return "Apify";
  return "cadastro manual";
}

std::vector<std::string> lead_source_label(const std::vector<std::string>& sources) {
  std::vector<std::string> out;
  out.reserve(sources.size());
  for (const auto& s : sources) out.push_back(lead_source_label(s));
  return out;
}

// --- lead list and triage ---

namespace {

// leads_query's rows, each handed to `each` as it is read.
Result<void> leads_visit(sqlite3* conn, std::string_view scope, std::optional<int64_t> campaign,
                         const std::vector<std::string>& statuses, std::optional<int64_t> id, bool brief,
                         const std::function<void(Lead&&)>& each) {
  // With an id the lead is found by its key. A scope's short list is read from leads_list, which
  // holds its columns in its order: a fraction of the table's pages, and no sort. Whole rows are
  // visited in key order, which reads the file's pages in sequence, instead of in the scope index's.
  const bool listed = brief && !id;
  Stmt s(conn, "SELECT " + std::string(brief ? LEAD_BRIEF_COLUMNS : LEAD_COLUMNS) + " FROM leads l" +
                   (listed ? " INDEXED BY leads_list" : "") + " LEFT JOIN leads d ON d.id = l.dup_of WHERE " +
                   (id ? "l.id = ?3 AND " : "") +
                   (listed ? "l.scope = ?1" : "l.id IN (SELECT id FROM leads WHERE scope = ?1)") +
                   " AND (?2 IS NULL OR l.campaign_id = ?2) ORDER BY l.score DESC, l.id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope).bind(2, campaign);
  if (id) s.bind(3, *id);
  CriteriaMemo memo;
  while (s.step()) {
    auto lead = lead_row_read_with(s, &memo);
    if (!lead) continue;
    if (!statuses.empty() && std::none_of(statuses.begin(), statuses.end(),
                                          [&](const std::string& st) { return same_name(st, lead->status); }))
      continue;
    each(std::move(*lead));
  }
  // A list cut short by a failed step would pass for the whole scope (and a re-scoring would
  // commit half done), so the failure is the answer.
  if (s.failed()) return fail(s.error());
  return {};
}

}  // namespace

Result<std::vector<Lead>> leads_query(sqlite3* conn, std::string_view scope, std::optional<int64_t> campaign,
                                      const std::vector<std::string>& statuses, std::optional<int64_t> id, bool brief) {
  std::vector<Lead> out;
  TRY(leads_visit(conn, scope, campaign, statuses, id, brief, [&](Lead&& l) { out.push_back(std::move(l)); }));
  return out;
}

Result<JsonText> prospect_leads(AppDb& db, const std::string& scope, const std::optional<int64_t>& campaign_id,
                                const std::vector<std::string>& status, const std::optional<bool>& brief,
                                const std::optional<int64_t>& id, const std::optional<bool>& table) {
  const bool short_form = brief.value_or(false);
  const bool as_table = table.value_or(false);
  // Each lead is written as it is read: thousands of them are never held as records.
  return with_db_lock(db, [&](sqlite3* conn) -> Result<JsonText> {
    std::string out;
    if (as_table) {
      // The names once, from a lead written aside.
      std::vector<std::string> names;
      std::string aside;
      lead_json(Lead{}, LeadOut{aside, true, &names}, short_form);
      out += "{\"columns\":[";
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ',';
        text_json(out, names[i]);
      }
      out += "],\"rows\":";
    }
    out += '[';
    bool first = true;
    TRY(leads_visit(conn, scope, campaign_id, status, id, short_form, [&](Lead&& l) {
      if (!first) out += ',';
      first = false;
      lead_json(l, LeadOut{out, as_table}, short_form);
    }));
    out += ']';
    if (as_table) out += '}';
    return JsonText{std::move(out)};
  });
}

Result<void> prospect_decide(AppDb& db, int64_t id, const std::string& status) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    if (status != "new" && status != "skipped" && status != "dropped") return fail("estado inválido");
    Stmt s(conn,
           "UPDATE leads SET status = ?1, decided_at = CASE WHEN ?1 = 'new' THEN NULL ELSE "
           "strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END WHERE id = ?2 AND status <> 'crm'");
    TRY(s.bind(1, status).bind(2, id).run());
    if (sqlite3_changes(conn) == 0) return fail("lead não encontrado ou já está no CRM");
    return {};
  });
}

Result<void> prospect_delete(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt unlink(conn, "UPDATE leads SET dup_of = NULL WHERE dup_of = ?1");
    TRY(unlink.bind(1, id).run());
    Stmt del(conn, "DELETE FROM leads WHERE id = ?1");
    TRY(del.bind(1, id).run());
    if (sqlite3_changes(conn) == 0) return fail("lead não encontrado");
    return audit_write(conn, "prospect.lead.delete", Json{{"id", id}});
  });
}

Result<void> prospect_keep_separate(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    Stmt s(conn, "UPDATE leads SET dup_of = NULL WHERE id = ?1");
    return s.bind(1, id).run();
  });
}
