/*
 * Builds a meeting briefing for one client from the CRM database and an optional linked note, then
 * stores it, reads it back and prints it as JSON. dossier_gather turns rows into dated, numbered
 * facts, and briefing_rules writes lines from them. When allowed, a language model is shown the
 * facts and its lines replace those, provided briefing_line_read can tie each one to facts and
 * figures. The fact ids hold this together: they are given after sorting and trimming and must
 * stay fixed from the prompt to the stored lines. briefing_build_body runs the steps under two
 * separate database locks, with none held during the AI call.
 */
#include "business/briefing.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ai.h"
#include "business/crm.h"
#include "common/json_strict.h"
#include "common/rows.h"
#include "common/text.h"
#include "lib/ai_settings.h"
#include "lib/settings.h"
#include "notes.h"

namespace {

constexpr size_t max_facts = 80;
constexpr size_t note_max_chars = 600;
constexpr size_t fact_text_chars = 280;
constexpr size_t title_source_chars = 60;
constexpr size_t markdown_max_bytes = 200'000;
constexpr size_t after_text_chars = 4'000;

// --- small text pieces ---

bool ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Byte offsets of the first `n` characters of UTF-8 `s` and of the end of the n-th; fewer when
// the text is shorter.
std::vector<size_t> char_starts(std::string_view s, size_t n) {
  // Continuation bytes have the form 10xxxxxx, so a byte of another form starts a character. A
  // text with at least n characters yields n + 1 offsets, a shorter one its count plus one, so
  // at.size() - 1 is the number of characters seen, capped at n. Example: "abc" with n = 7 gives
  // 0, 1, 2, 3, a count of 3; an empty text gives just 0.
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size() && at.size() <= n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
  if (at.size() <= n) at.push_back(s.size());
  return at;
}

// Characters [from, to) of `s`, counted from 0, given enough starts.
std::string_view chars(std::string_view s, const std::vector<size_t>& at, size_t from, size_t to) {
  // Both indexes must lie inside `at`: operator[] does not check, so callers test the character
  // count first.
  return s.substr(at[from], at[to] - at[from]);
}

std::string in_quotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// --- page writers ---

void key(std::string& out, std::string_view k) { out += k; }
void flag_json(std::string& out, bool v) { out += v ? "true" : "false"; }
void unsigned_json(std::string& out, uint64_t v) { out += std::to_string(v); }

template <class T>
void list_json(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write_json(items[i], out);
  }
  out += ']';
}

// --- stored values ---

Json fact_value(const Fact& f) {
  // The *_value functions build the form kept in the database, apart from the write_json page
  // writers. Their key names must match the JsonShape tables below, because briefing_data_read
  // reads back what briefing_data_text wrote; a key renamed on one side alone no longer lines up
  // with its member.
  Json j = Json::object();
  j["at"] = f.at;
  j["id"] = f.id;
  j["kind"] = f.kind;
  j["label"] = f.label;
  j["link"] = f.link;
  j["source"] = f.source;
  j["text"] = f.text;
  return j;
}

Json money_value(const Money& m) {
  Json j = Json::object();
  j["late"] = m.late;
  j["lateCount"] = m.late_count;
  j["nextDue"] = m.next_due;
  j["oldestLate"] = m.oldest_late;
  j["paid"] = m.paid;
  j["upcoming"] = m.upcoming;
  return j;
}

Json opp_value(const Opp& o) {
  Json j = Json::object();
  j["chance"] = o.chance;
  j["followUp"] = o.follow_up;
  j["followUpAt"] = o.follow_up_at;
  j["id"] = o.id;
  j["monthly"] = o.monthly;
  j["stage"] = o.stage;
  j["stageAt"] = o.stage_at;
  j["title"] = o.title;
  j["value"] = o.value;
  return j;
}

Json project_value(const ProjectInfo& p) {
  Json j = Json::object();
  j["done"] = p.done;
  j["id"] = p.id;
  j["name"] = p.name;
  j["total"] = p.total;
  return j;
}

Json line_value(const Line& l) {
  Json j = Json::object();
  j["sources"] = l.sources;
  j["text"] = l.text;
  return j;
}

template <class T, class F>
Json list_value(const std::vector<T>& items, F&& one) {
  Json a = Json::array();
  for (const auto& i : items) a.push_back(one(i));
  return a;
}

Json gathered_value(const Gathered& g) {
  Json j = Json::object();
  j["city"] = g.city;
  j["client"] = g.client;
  j["closedCount"] = g.closed_count;
  j["closedTotal"] = g.closed_total;
  j["companyId"] = g.company_id;
  j["contact"] = g.contact;
  j["email"] = g.email;
  j["facts"] = list_value(g.facts, fact_value);
  j["lastMeeting"] = g.last_meeting;
  j["minutesMonth"] = g.minutes_month;
  j["money"] = money_value(g.money);
  j["note"] = g.note;
  j["notePath"] = g.note_path;
  j["opps"] = list_value(g.opps, opp_value);
  j["phone"] = g.phone;
  j["projects"] = list_value(g.projects, project_value);
  j["role"] = g.role;
  j["scope"] = g.scope;
  j["segment"] = g.segment;
  j["since"] = g.since;
  return j;
}

// --- field tables of the stored records (common/json_strict.h) ---

}  // namespace

// Keys and members are parallel lists: the name at position i belongs to the member pointer at
// position i. Swapping two entries in just one list pairs a name with the wrong member, and
// between members of one type, such as label and text, the compiler would not notice.
template <>
struct JsonShape<Fact> {
  static constexpr std::array<std::string_view, 7> keys = {"id", "kind", "at", "label", "text", "source", "link"};
  static constexpr auto members =
      std::make_tuple(&Fact::id, &Fact::kind, &Fact::at, &Fact::label, &Fact::text, &Fact::source, &Fact::link);
};

template <>
struct JsonShape<Money> {
  static constexpr std::array<std::string_view, 6> keys = {"paid",      "late",       "upcoming",
                                                           "lateCount", "oldestLate", "nextDue"};
  static constexpr auto members = std::make_tuple(&Money::paid, &Money::late, &Money::upcoming, &Money::late_count,
                                                  &Money::oldest_late, &Money::next_due);
};

template <>
struct JsonShape<Opp> {
  static constexpr std::array<std::string_view, 9> keys = {"id",     "title",   "stage",      "value",   "monthly",
                                                           "chance", "stageAt", "followUpAt", "followUp"};
  static constexpr auto members = std::make_tuple(&Opp::id, &Opp::title, &Opp::stage, &Opp::value, &Opp::monthly,
                                                  &Opp::chance, &Opp::stage_at, &Opp::follow_up_at, &Opp::follow_up);
};

template <>
struct JsonShape<ProjectInfo> {
  static constexpr std::array<std::string_view, 4> keys = {"id", "name", "done", "total"};
  static constexpr auto members =
      std::make_tuple(&ProjectInfo::id, &ProjectInfo::name, &ProjectInfo::done, &ProjectInfo::total);
};

template <>
struct JsonShape<Line> {
  static constexpr std::array<std::string_view, 2> keys = {"text", "sources"};
  static constexpr auto members = std::make_tuple(&Line::text, &Line::sources);
};

template <>
struct JsonShape<Gathered> {
  static constexpr std::array<std::string_view, 20> keys = {
      "companyId", "scope",        "client",      "city",        "segment",     "since", "contact",
      "role",      "phone",        "email",       "closedTotal", "closedCount", "money", "opps",
      "projects",  "minutesMonth", "lastMeeting", "notePath",    "note",        "facts"};
  static constexpr auto members = std::make_tuple(
      &Gathered::company_id, &Gathered::scope, &Gathered::client, &Gathered::city, &Gathered::segment, &Gathered::since,
      &Gathered::contact, &Gathered::role, &Gathered::phone, &Gathered::email, &Gathered::closed_total,
      &Gathered::closed_count, &Gathered::money, &Gathered::opps, &Gathered::projects, &Gathered::minutes_month,
      &Gathered::last_meeting, &Gathered::note_path, &Gathered::note, &Gathered::facts);
};

// Names the whole record, although briefing_data_text stores six of these keys. The other six have
// columns of their own and are set from the row in briefing_from_row.
template <>
struct JsonShape<Briefing> {
  static constexpr std::array<std::string_view, 12> keys = {"id",        "companyId", "meetingAt", "meetingTitle",
                                                            "summary",   "bring",     "provider",  "aiError",
                                                            "completed", "bringByAi", "gathered",  "createdAt"};
  static constexpr auto members =
      std::make_tuple(&Briefing::id, &Briefing::company_id, &Briefing::meeting_at, &Briefing::meeting_title,
                      &Briefing::summary, &Briefing::bring, &Briefing::provider, &Briefing::ai_error,
                      &Briefing::completed, &Briefing::bring_by_ai, &Briefing::gathered, &Briefing::created_at);
};

namespace {

// --- gathering ---

constexpr std::array<std::string_view, 9> statements = {
    "SELECT scope, name, city, segment, phone, note_path, created_at FROM companies WHERE id = ?1",
    "SELECT name, role, phone, email FROM contacts WHERE company_id = ?1 ORDER BY decides DESC, id LIMIT 1",
    "SELECT kind, text, at FROM interactions WHERE company_id = ?1 ORDER BY at DESC, id DESC LIMIT 40",
    "SELECT id, title, value, monthly, stage, chance, stage_at, follow_up_at, follow_up FROM opportunities "
    "WHERE company_id = ?1 ORDER BY stage_at DESC",
    "SELECT d.id, d.kind, d.number, d.title, d.status, d.issued_at, d.sent_at, d.closed_at, d.items,\n"
    "(SELECT COALESCE(SUM(i.amount), 0) FROM installments i WHERE i.document_id = d.id)\n"
    "FROM documents d WHERE d.company_id = ?1 AND d.kind <> 'recibo' AND d.status <> 'cancelado' "
    "ORDER BY d.issued_at DESC",
    "SELECT i.n, (SELECT COUNT(*) FROM installments x WHERE x.document_id = i.document_id), i.due, i.amount, "
    "t.paid_at, d.title, d.kind, d.number, t.id\n"
    "FROM installments i JOIN documents d ON d.id = i.document_id JOIN transactions t ON t.id = i.finance_tx\n"
    "WHERE d.company_id = ?1 AND d.status <> 'cancelado' ORDER BY i.due",
    "SELECT ev.at, ev.channel, ev.tone FROM charge_events ev JOIN installments i ON i.finance_tx = ev.tx_id "
    "JOIN documents d ON d.id = i.document_id\n"
    "WHERE d.company_id = ?1 ORDER BY ev.at DESC LIMIT 10",
    "SELECT substr(day, 1, 7), SUM(minutes), MAX(day) FROM time_entries WHERE company_id = ?1 "
    "AND running_since IS NULL GROUP BY 1 ORDER BY 1 DESC LIMIT 6",
    "SELECT p.id, p.name, (SELECT COUNT(*) FROM tasks t WHERE t.project_id = p.id), "
    "(SELECT COUNT(*) FROM tasks t WHERE t.project_id = p.id AND t.done_at IS NOT NULL),\n"
    "(SELECT MAX(substr(t.done_at, 1, 10)) FROM tasks t WHERE t.project_id = p.id)\n"
    "FROM projects p WHERE p.archived_at IS NULL AND p.id IN (SELECT DISTINCT project_id FROM time_entries "
    "WHERE company_id = ?1 AND project_id IS NOT NULL) ORDER BY p.name",
};

// The enumerators are indexes into `statements`, so both lists must keep the same order. The
// columns of each SELECT are in turn read by position in dossier_gather.
enum Statement {
  company_sql,
  contact_sql,
  interactions_sql,
  opps_sql,
  documents_sql,
  installments_sql,
  reminders_sql,
  hours_sql,
  projects_sql
};

// Runs one statement of the gathering over its rows; the database's text when any step fails.
template <class Row>
Result<void> each_row(sqlite3* conn, Statement which, int64_t company_id, Row&& row) {
  // step() returns false both after the last row and on an error, so failed() is asked after the
  // loop; without it a broken query would pass for a short result. The single bind is enough
  // because all nine statements take the company id as ?1 and nothing else.
  Stmt s(conn, statements[which]);
  if (!s.ok()) return fail(s.error());
  s.bind(1, company_id);
  while (s.step()) row(s);
  if (s.failed()) return fail(s.error());
  return {};
}

bool blank(std::string_view s) { return trim_unicode_space(s).empty(); }

std::string_view status_text(std::string_view status) {
  if (status == "aceita") return "aceita";
  if (status == "enviada") return "enviada, sem resposta";
  if (status == "emitido") return "emitido";
  if (status == "rascunho") return "em rascunho";
  if (status == "recusada") return "recusada";
  if (status == "assinado") return "assinado";
  return "";
}

std::string_view tone_text(std::string_view tone) {
  if (tone == "segunda") return "2ª cobrança";
  if (tone == "lembrete") return "lembrete";
  return "cobrança de parcela vencida";
}

std::string_view channel_text(std::string_view channel) {
  if (channel == "email") return "por e-mail";
  if (channel == "copiado") return "(texto copiado)";
  if (channel == "whatsapp") return "por WhatsApp";
  return "(marcada à mão)";
}

// AAAA-MM-DD of the UTC day `secs` seconds after 1970-01-01.
std::string utc_day(int64_t secs) {
  using namespace std::chrono;
  // floor rounds towards the earlier day for negative seconds too: -1 gives 1969-12-31, where
  // truncation would give 1970-01-01. The result has the YYYY-MM-DD form by which facts are
  // sorted.
  const year_month_day d{floor<days>(sys_seconds{seconds{secs}})};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return out;
}

// The company's linked note: its plain lines joined by blanks and its day, or none.
void note_read(const std::filesystem::path& root, const std::string& rel, std::string_view today, Gathered& g,
               std::vector<Fact>& facts) {
  // The path must be relative to the notes folder. One that holds "..", a colon or a leading slash
  // or backslash ends the read without an error, as does a file that cannot be read: the briefing
  // is then built without the note.
  if (rel.find("..") != std::string::npos || rel.find(':') != std::string::npos ||
      (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')))
    return;
  auto text = note_file_read(root, rel);  // refuses what is not UTF-8
  if (!text) return;
  // Line ends become blanks here and text_shorten then folds runs of blanks, so empty lines leave
  // no trace. The joined text is cut twice, to 600 characters for the page and to 280 for the fact
  // that can reach the prompt.
  std::string joined;
  bool first = true;
  for (std::string_view line : note_plain_lines(front_matter_strip(*text))) {
    if (!first) joined += ' ';
    joined += line;
    first = false;
  }
  g.note = text_shorten(joined, note_max_chars);
  if (g.note.empty()) return;
  // The fact is dated by the file's last change, in UTC. When that time cannot be had, today
  // stands in, which sorts the note among the newest facts.
  const auto secs = note_file_mtime(root, rel);
  const std::string day = secs ? utc_day(*secs) : std::string(today);
  facts.push_back(
      fact_new("nota", day, "Nota", text_shorten(joined, fact_text_chars), "Conhecimento · " + rel, "brain:" + rel));
}

bool has_day_shape(std::string_view d) { return date_ymd_check(d); }

}  // namespace

// --- page writers ---

void write_json(const Fact& f, std::string& out) {
  // key appends its literal unchanged, so each literal brings its own comma, quotes and colon. The
  // first one carries the opening brace in place of a comma; a field added in front of it must
  // take that over.
  key(out, "{\"id\":");
  unsigned_json(out, f.id);
  key(out, ",\"kind\":");
  text_json(out, f.kind);
  key(out, ",\"at\":");
  text_json(out, f.at);
  key(out, ",\"label\":");
  text_json(out, f.label);
  key(out, ",\"text\":");
  text_json(out, f.text);
  key(out, ",\"source\":");
  text_json(out, f.source);
  key(out, ",\"link\":");
  text_json(out, f.link);
  out += '}';
}

void write_json(const Money& m, std::string& out) {
  key(out, "{\"paid\":");
  number_json(out, m.paid);
  key(out, ",\"late\":");
  number_json(out, m.late);
  key(out, ",\"upcoming\":");
  number_json(out, m.upcoming);
  key(out, ",\"lateCount\":");
  number_json(out, m.late_count);
  key(out, ",\"oldestLate\":");
  value_json(out, m.oldest_late);
  key(out, ",\"nextDue\":");
  value_json(out, m.next_due);
  out += '}';
}

void write_json(const Opp& o, std::string& out) {
  key(out, "{\"id\":");
  number_json(out, o.id);
  key(out, ",\"title\":");
  text_json(out, o.title);
  key(out, ",\"stage\":");
  text_json(out, o.stage);
  key(out, ",\"value\":");
  number_json(out, o.value);
  key(out, ",\"monthly\":");
  flag_json(out, o.monthly);
  key(out, ",\"chance\":");
  number_json(out, o.chance);
  key(out, ",\"stageAt\":");
  text_json(out, o.stage_at);
  key(out, ",\"followUpAt\":");
  value_json(out, o.follow_up_at);
  key(out, ",\"followUp\":");
  text_json(out, o.follow_up);
  out += '}';
}

void write_json(const ProjectInfo& p, std::string& out) {
  key(out, "{\"id\":");
  number_json(out, p.id);
  key(out, ",\"name\":");
  text_json(out, p.name);
  key(out, ",\"done\":");
  number_json(out, p.done);
  key(out, ",\"total\":");
  number_json(out, p.total);
  out += '}';
}

void write_json(const Line& l, std::string& out) {
  key(out, "{\"text\":");
  text_json(out, l.text);
  key(out, ",\"sources\":[");
  for (size_t i = 0; i < l.sources.size(); ++i) {
    if (i) out += ',';
    unsigned_json(out, l.sources[i]);
  }
  out += "]}";
}

void write_json(const Gathered& g, std::string& out) {
  out.reserve(out.size() + 1024 + g.facts.size() * 240);
  key(out, "{\"companyId\":");
  number_json(out, g.company_id);
  key(out, ",\"scope\":");
  text_json(out, g.scope);
  key(out, ",\"client\":");
  text_json(out, g.client);
  key(out, ",\"city\":");
  text_json(out, g.city);
  key(out, ",\"segment\":");
  text_json(out, g.segment);
  key(out, ",\"since\":");
  text_json(out, g.since);
  key(out, ",\"contact\":");
  text_json(out, g.contact);
  key(out, ",\"role\":");
  text_json(out, g.role);
  key(out, ",\"phone\":");
  text_json(out, g.phone);
  key(out, ",\"email\":");
  text_json(out, g.email);
  key(out, ",\"closedTotal\":");
  number_json(out, g.closed_total);
  key(out, ",\"closedCount\":");
  number_json(out, g.closed_count);
  key(out, ",\"money\":");
  write_json(g.money, out);
  key(out, ",\"opps\":");
  list_json(out, g.opps);
  key(out, ",\"projects\":");
  list_json(out, g.projects);
  key(out, ",\"minutesMonth\":");
  number_json(out, g.minutes_month);
  key(out, ",\"lastMeeting\":");
  value_json(out, g.last_meeting);
  key(out, ",\"notePath\":");
  value_json(out, g.note_path);
  key(out, ",\"note\":");
  text_json(out, g.note);
  key(out, ",\"facts\":");
  list_json(out, g.facts);
  out += '}';
}

void write_json(const Briefing& b, std::string& out) {
  key(out, "{\"id\":");
  value_json(out, b.id);
  key(out, ",\"companyId\":");
  number_json(out, b.company_id);
  key(out, ",\"meetingAt\":");
  value_json(out, b.meeting_at);
  key(out, ",\"meetingTitle\":");
  text_json(out, b.meeting_title);
  key(out, ",\"summary\":");
  list_json(out, b.summary);
  key(out, ",\"bring\":");
  list_json(out, b.bring);
  key(out, ",\"provider\":");
  text_json(out, b.provider);
  key(out, ",\"aiError\":");
  value_json(out, b.ai_error);
  key(out, ",\"completed\":");
  flag_json(out, b.completed);
  key(out, ",\"bringByAi\":");
  flag_json(out, b.bring_by_ai);
  key(out, ",\"gathered\":");
  write_json(b.gathered, out);
  key(out, ",\"createdAt\":");
  value_json(out, b.created_at);
  out += '}';
}

void write_json(const std::optional<Briefing>& b, std::string& out) {
  if (b)
    write_json(*b, out);
  else
    out += "null";
}

// --- stored form ---

std::string briefing_data_text(const Briefing& b) {
  // Holds just what has no column in the briefings table. Id, company, meeting, provider and
  // creation time are left out, so the row stays the one source for them.
  Json j = Json::object();
  j["aiError"] = b.ai_error;
  j["bring"] = list_value(b.bring, line_value);
  j["bringByAi"] = b.bring_by_ai;
  j["completed"] = b.completed;
  j["gathered"] = gathered_value(b.gathered);
  j["summary"] = list_value(b.summary, line_value);
  return json_write(j);
}

Result<Briefing> briefing_data_read(std::string_view text) { return json_record_parse<Briefing>(text); }

// Expects the column order of briefing_load_latest: id, company_id, meeting_at, meeting_title,
// data, provider, created_at.
Result<Briefing> briefing_from_row(const Stmt& row) {
  RowReader r(row);
  const std::string data = r.text(4);
  if (!r.ok()) return fail(r.fault());
  auto read = briefing_data_read(data);
  // Stored data that cannot be parsed does not fail the read: a default briefing comes back, with
  // its id, meeting and provider from the columns. A column that cannot be read does fail, which
  // is why ok() is asked before the data is parsed and again at the end.
  Briefing b = read ? std::move(*read) : Briefing{};
  b.id = r.integer(0);
  b.company_id = r.integer(1);
  b.meeting_at = r.opt_text(2);
  b.meeting_title = r.text(3);
  b.provider = r.text(5);
  b.created_at = r.text(6);
  if (!r.ok()) return fail(r.fault());
  return b;
}

// --- text operations ---

std::string text_shorten(std::string_view text, size_t n) {
  // Leading and trailing white space vanishes and an inner run becomes one blank, since a gap is
  // written only when more text follows. Example: "a", three blanks, "b", a line end, "c" becomes
  // "a b c", five characters. With n = 5 it is returned whole; with n = 2 the cut "a " loses its
  // blank and gives "a…", so the ellipsis comes on top of the limit.
  std::string out;
  out.reserve(text.size());
  size_t count = 0;
  bool gap = false;
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    bool space;
    if (p[i] < 0x80) {
      space = ascii_space(p[i]);
      ++i;
    } else {
      UChar32 c;
      U8_NEXT(p, i, len, c);
      space = c >= 0 && u_isUWhiteSpace(c);
    }
    if (space) {
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out += ' ';
      ++count;
      gap = false;
    }
    out.append(text.data() + start, static_cast<size_t>(i - start));
    ++count;
  }
  if (count <= n) return out;
  std::string cut = text_take_chars(out, n);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  cut += "…";
  return cut;
}

std::string_view briefing_stage_label(std::string_view stage) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> labels = {{
      {"identificado", "Identificado"},
      {"qualificado", "Qualificado"},
      {"contato", "Primeiro contato"},
      {"conversa", "Conversa"},
      {"reuniao", "Reunião"},
      {"diagnostico", "Diagnóstico"},
      {"proposta", "Proposta"},
      {"negociacao", "Negociação"},
      {"ganho", "Ganho"},
      {"perdido", "Perdido"},
  }};
  // The label is for reading. Code that decides on a stage, as in dossier_gather and
  // briefing_rules, compares the stored key instead.
  for (const auto& [k, label] : labels)
    if (same_name(k, stage)) return label;
  return "Funil";
}

std::string_view interaction_kind_label(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> labels = {{
      {"nota", "Nota"},
      {"email", "E-mail"},
      {"visita", "Visita"},
      {"ligacao", "Ligação"},
      {"reuniao", "Reunião"},
      {"estagio", "Funil"},
      {"whatsapp", "WhatsApp"},
  }};
  for (const auto& [k, label] : labels)
    if (same_name(k, kind)) return label;
  return "Contato";
}

std::string doc_display_name(std::string_view kind, int64_t number) {
  std::string out = kind == "contrato" ? "Contrato" : kind == "recibo" ? "Recibo" : "Proposta";
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return out + " nº " + digits;
}

std::string month_label(std::string_view month) {
  static constexpr std::array<std::string_view, 12> names = {"janeiro",  "fevereiro", "março",    "abril",
                                                             "maio",     "junho",     "julho",    "agosto",
                                                             "setembro", "outubro",   "novembro", "dezembro"};
  // Gives a name for unusable input too. Example: "2024-03" reads the digits "03", picks names[2]
  // and gives "março de 2024". "2024-13" is clamped to 12, dezembro; an unreadable or too short
  // month falls back to janeiro, and a text of fewer than four characters leaves the year off.
  const auto at = char_starts(month, 7);
  const size_t count = at.size() - 1;  // characters seen, at most 7
  unsigned number = 1;
  if (count >= 7) {
    std::string_view digits = chars(month, at, 5, 7);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    unsigned v = 0;
    bool reads = !digits.empty();
    for (char c : digits) {
      if (c < '0' || c > '9')
        reads = false;
      else
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (reads) number = std::clamp(v, 1u, 12u);
  }
  std::string out(names[number - 1]);
  out += " de ";
  if (count >= 4) out += chars(month, at, 0, 4);
  return out;
}

std::string day_display(std::string_view date) {
  // Works by position and does not check that the parts are digits: "2024-10-20 14:30" gives
  // "20/10/2024", dropping the time, and a text under ten characters comes back unchanged.
  const auto at = char_starts(date, 10);
  if (at.size() - 1 < 10) return std::string(date);
  std::string out;
  out += chars(date, at, 8, 10);
  out += '/';
  out += chars(date, at, 5, 7);
  out += '/';
  out += chars(date, at, 0, 4);
  return out;
}

std::string_view front_matter_strip(std::string_view text) {
  // A block counts as front matter when the text opens with three dashes at its first byte and a
  // later line begins with three dashes. Without that closing line the entire text is kept. The
  // skip of end + 4 steps over the line end and the three dashes.
  if (text.substr(0, 3) != "---") return text;
  const size_t end = text.find("\n---", 3);
  if (end == std::string_view::npos) return text;
  std::string_view rest = text.substr(end + 4);
  while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
  return rest;
}

std::vector<std::string_view> note_plain_lines(std::string_view body) {
  // The returned views point into body, so the text behind it must outlive them.
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t nl = body.find('\n', from);
    std::string_view line = body.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string lead = trim_unicode_space(line);
    // A line is dropped when its first character after white space is #, whatever follows, so a
    // line opening with a tag goes as well as a heading. Lines that stay are kept untrimmed.
    if (lead.empty() || lead.front() != '#') out.push_back(line);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return out;
}

int64_t doc_items_total(std::string_view items) {
  auto parsed = json_parse(items);
  if (!parsed || !parsed->is_array()) return 0;
  int64_t total = 0;
  for (const Json& item : *parsed) {
    // An item without a numeric qty counts once, and one without a numeric value adds 0, as does
    // an element that is no object. Example: value 1001 with qty 2.5 is 2502.5, which std::round
    // takes away from zero to 2503.
    double qty = 1, value = 0;
    if (item.is_object()) {
      auto q = item.find("qty");
      if (q != item.end() && q->is_number()) qty = q->get<double>();
      auto v = item.find("value");
      if (v != item.end() && v->is_number()) value = v->get<double>();
    }
    const double r = std::round(value * qty);
    int64_t line = 0;
    // Converting a double outside the int64_t range is undefined in C++, so these cases are
    // settled first. The literal 9223372036854775807.0 is held as 2 to the 63rd, one above the
    // largest int64_t, which is why the test uses >=.
    if (std::isnan(r))
      line = 0;
    else if (r >= 9223372036854775807.0)
      line = std::numeric_limits<int64_t>::max();
    else if (r <= -9223372036854775808.0)
      line = std::numeric_limits<int64_t>::min();
    else
      line = static_cast<int64_t>(r);
    // A sum can overflow only when both terms have the same sign, so the sign of line tells at
    // which end to hold the total.
    if (__builtin_add_overflow(total, line, &total))
      total = line > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return total;
}

// Cuts `at` to its first ten characters, so a timestamp and a plain day become the same kind of
// key for the sort in dossier_gather. No id is assigned here; that happens there, once the order
// is final.
Fact fact_new(std::string kind, std::string_view at, std::string label, std::string text, std::string source,
              std::string link) {
  Fact f;
  f.kind = std::move(kind);
  f.at = text_take_chars(at, 10);
  f.label = std::move(label);
  f.text = std::move(text);
  f.source = std::move(source);
  f.link = std::move(link);
  return f;
}

// Example: "São João & Cia" becomes "sao-joao---cia" and then "sao-joao-cia", as runs of dashes
// shrink to one and none stays at the start. The mapped text is plain ASCII, so the cut at 60
// bytes cannot split a character. A name without a usable character gives "cliente", which keeps
// the file name from having an empty part.
std::string client_slug(std::string_view client) {
  const std::string lower = lower_full(client);
  std::string mapped;
  mapped.reserve(lower.size());
  const auto* p = reinterpret_cast<const uint8_t*>(lower.data());
  const auto len = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(p, i, len, c);
    char out = '-';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out = static_cast<char>(c);
    else if (c >= 0xE0 && c <= 0xE3)
      out = 'a';  // à á â ã
    else if (c == 0xE7)
      out = 'c';  // ç
    else if (c == 0xE9 || c == 0xEA)
      out = 'e';  // é ê
    else if (c == 0xED)
      out = 'i';  // í
    else if (c >= 0xF3 && c <= 0xF5)
      out = 'o';  // ó ô õ
    else if (c == 0xFA)
      out = 'u';  // ú
    mapped += out;
  }
  std::string slug;
  for (size_t i = 0; i < mapped.size();) {
    const size_t dash = mapped.find('-', i);
    const size_t end = dash == std::string::npos ? mapped.size() : dash;
    if (end > i) {
      if (!slug.empty()) slug += '-';
      slug.append(mapped, i, end - i);
    }
    i = end + 1;
  }
  if (slug.empty()) return "cliente";
  return slug.substr(0, 60);
}

// --- gathering ---

std::span<const std::string_view> dossier_statements() { return statements; }

Result<Gathered> dossier_gather(sqlite3* conn, const std::optional<std::filesystem::path>& notes, int64_t company_id,
                                std::string_view today) {
  // The date tests below are plain string comparisons, which agree with the calendar only while
  // both sides begin with YYYY-MM-DD, so a malformed today is refused before anything is read.
  if (!has_day_shape(today)) return fail("data inválida");
  Gathered g;
  g.company_id = company_id;
  std::vector<Fact> facts;

  // Company.
  std::string company_phone;
  {
    Stmt s(conn, statements[company_sql]);
    if (!s.ok()) return fail(s.error());
    if (!s.bind(1, company_id).step()) {
      // A missing row and a database error both make step() return false; failed() tells them
      // apart, so a broken query is not reported as an unknown client.
      if (s.failed()) return fail(s.error());
      return fail("cliente não encontrado no CRM");
    }
    g.scope = s.text(0);
    g.client = s.text(1);
    g.city = s.text(2);
    g.segment = s.text(3);
    company_phone = s.text(4);
    g.note_path = s.opt_text(5);
    g.since = text_take_chars(s.text(6), 10);
  }

  // Main contact: the one who decides, else the oldest.
  TRY(each_row(conn, contact_sql, company_id, [&](const Stmt& s) {
    g.contact = s.text(0);
    g.role = s.text(1);
    g.phone = s.text(2);
    g.email = s.text(3);
  }));
  if (blank(g.phone)) g.phone = company_phone;

  // Interactions, newest first.
  TRY(each_row(conn, interactions_sql, company_id, [&](const Stmt& s) {
    const std::string kind = s.text(0), text = s.text(1), at = s.text(2);
    if (blank(text)) return;
    // Only meetings and visits before today count. A timestamp of today is left out too, because
    // "2024-05-10 09:00" is longer than "2024-05-10" and so compares greater than it.
    if ((kind == "reuniao" || kind == "visita") && at < today && (!g.last_meeting || at > *g.last_meeting))
      g.last_meeting = text_take_chars(at, 10);
    const std::string_view label = interaction_kind_label(kind);
    // The kind set here decides later use: briefing_rules takes its latest conversation from
    // "conversa" facts, so notes and stage changes must stay apart from them.
    facts.push_back(fact_new(kind == "nota"      ? "nota"
                             : kind == "estagio" ? "funil"
                                                 : "conversa",
                             at, std::string(label), text_shorten(text, fact_text_chars),
                             "CRM · " + lower_full(label) + " de " + day_display(at), "/crm"));
  }));

  // Opportunities: every one makes a fact; the open ones are listed.
  TRY(each_row(conn, opps_sql, company_id, [&](const Stmt& s) {
    Opp o;
    o.id = s.int64(0);
    o.title = s.text(1);
    o.value = s.int64(2);
    o.monthly = s.int64(3) == 1;
    o.stage = s.text(4);
    o.chance = s.int64(5);
    o.stage_at = s.text(6);
    o.follow_up_at = s.opt_text(7);
    o.follow_up = s.text(8);
    // The quoted title goes in whole and must keep this form: briefing_rules finds the facts of an
    // opportunity by searching their text for the title in double quotes.
    std::string text = "Oportunidade " + in_quotes(o.title) + " em " + std::string(briefing_stage_label(o.stage));
    if (o.value > 0) {
      text += ", " + money_text(o.value);
      if (o.monthly) text += " por mês";
    }
    text += ", chance de " + std::to_string(o.chance) + "%.";
    facts.push_back(fact_new("funil", o.stage_at, "Funil", std::move(text),
                             "CRM · oportunidade " + in_quotes(text_shorten(o.title, title_source_chars)), "/crm"));
    // This must be the last use of o, since its fields are moved away with it. Won and lost
    // opportunities keep their fact but are not listed as open.
    if (o.stage != "ganho" && o.stage != "perdido") g.opps.push_back(std::move(o));
  }));

  // Proposals and contracts that are not cancelled.
  TRY(each_row(conn, documents_sql, company_id, [&](const Stmt& s) {
    const int64_t id = s.int64(0);
    const std::string kind = s.text(1), status = s.text(4);
    // The sum of the installments takes precedence; the item list is added up only when that sum
    // is not above 0, as with a document that has no installments.
    const int64_t installments = s.int64(9);
    const int64_t amount = installments > 0 ? installments : doc_items_total(s.text(8));
    if (status == "aceita" || status == "assinado") {
      if (__builtin_add_overflow(g.closed_total, amount, &g.closed_total))
        g.closed_total = amount > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
      ++g.closed_count;
    }
    const std::string name = doc_display_name(kind, s.int64(2));
    // The fact is dated by the furthest step the document has a date for: closing, else sending,
    // else issue.
    const std::string at = !s.is_null(7) ? s.text(7) : !s.is_null(6) ? s.text(6) : s.text(5);
    facts.push_back(fact_new(
        "documento", at, kind == "contrato" ? "Contrato" : "Proposta",
        name + " " + in_quotes(s.text(3)) + ", " + money_text(amount) + ", " + std::string(status_text(status)) + ".",
        "Contratos · " + name, "/contratos?doc=" + std::to_string(id)));
  }));

  // Installments with a ledger entry, by due day.
  bool upcoming_told = false;
  TRY(each_row(conn, installments_sql, company_id, [&](const Stmt& s) {
    const int64_t n = s.int64(0), of = s.int64(1), amount = s.int64(3);
    const std::string due = s.text(2), title = s.text(5);
    const std::string name = doc_display_name(s.text(6), s.int64(7));
    // Example: the second of six installments reads "parcela 2 de 6 de" and the quoted title, a
    // single one "pagamento de" and the title. text_tokens later turns "parcela 2" into the mark
    // parcela#2, so this wording takes part in checking the AI's sentences.
    const std::string what =
        of < 2 ? "pagamento de " + in_quotes(title)
               : "parcela " + std::to_string(n) + " de " + std::to_string(of) + " de " + in_quotes(title);
    const std::string reminder_source =
        "Cobrança · " + name + ", parcela " + std::to_string(n) + " de " + std::to_string(of);
    // Paid is tested first, so an installment paid after its due day counts as received, not as
    // late. One due today is not less than today and falls under upcoming.
    if (!s.is_null(4)) {
      const std::string paid_at = s.text(4);
      g.money.paid += amount;
      facts.push_back(fact_new("recebido", paid_at, "Recebido", "Recebido " + money_text(amount) + ": " + what + ".",
                               "Finanças · recebido em " + day_display(paid_at), "/financas"));
    } else if (due < today) {
      g.money.late += amount;
      ++g.money.late_count;
      // Rows come by ascending due day, so the first late one is the oldest, and the first open
      // one below is the next due.
      if (!g.money.oldest_late) g.money.oldest_late = due;
      facts.push_back(
          fact_new("dinheiro", due, "Venceu",
                   "A " + what + " (" + money_text(amount) + ") venceu em " + day_display(due) + " e não foi paga.",
                   reminder_source, "/cobranca"));
    } else {
      g.money.upcoming += amount;
      if (!g.money.next_due) g.money.next_due = due;
      // Later installments enter the sum, but just the nearest one makes a fact, so a long payment
      // plan does not crowd the fact list.
      if (!upcoming_told) {
        upcoming_told = true;
        facts.push_back(fact_new("dinheiro", due, "A vencer",
                                 "A " + what + " (" + money_text(amount) + ") vence em " + day_display(due) + ".",
                                 reminder_source, "/cobranca"));
      }
    }
  }));

  // Reminders sent, newest first.
  TRY(each_row(conn, reminders_sql, company_id, [&](const Stmt& s) {
    const std::string at = s.text(0);
    facts.push_back(
        fact_new("dinheiro", at, "Cobrança",
                 "Você mandou " + std::string(tone_text(s.text(2))) + " " + std::string(channel_text(s.text(1))) + ".",
                 "Cobrança · " + day_display(at), "/cobranca"));
  }));

  // Hours per month, the six newest months.
  const std::string_view this_month = today.substr(0, 7);
  TRY(each_row(conn, hours_sql, company_id, [&](const Stmt& s) {
    const std::string month = s.text(0);
    const int64_t minutes = s.int64(1);
    if (month == this_month) g.minutes_month = minutes;
    if (minutes <= 0) return;
    const std::string label = month_label(month);
    facts.push_back(fact_new("horas", s.text(2), "Horas", hours_text(minutes) + " de trabalho em " + label + ".",
                             "Horas · " + label, "/horas"));
  }));

  // Projects the client's hours went to.
  TRY(each_row(conn, projects_sql, company_id, [&](const Stmt& s) {
    ProjectInfo p;
    p.id = s.int64(0);
    p.name = s.text(1);
    p.total = s.int64(2);
    p.done = s.int64(3);
    // A project without tasks is listed but makes no fact. One whose tasks are all open has no
    // last done day, so its fact is dated today.
    if (p.total > 0)
      facts.push_back(fact_new("projeto", s.is_null(4) ? std::string(today) : s.text(4), "Projeto",
                               "Projeto " + in_quotes(p.name) + ": " + std::to_string(p.done) + " de " +
                                   std::to_string(p.total) + " tarefas feitas.",
                               "Projetos · " + text_shorten(p.name, title_source_chars), "/projetos"));
    g.projects.push_back(std::move(p));
  }));

  if (notes && g.note_path) note_read(*notes, *g.note_path, today, g, facts);

  // Newest day first; a day keeps the order the facts were made in.
  std::stable_sort(facts.begin(), facts.end(), [](const Fact& a, const Fact& b) { return b.at < a.at; });
  if (facts.size() > max_facts) facts.resize(max_facts);
  // The list is cut to 80 before it is numbered, so the facts of the oldest days fall away and ids
  // run 1, 2, 3 without gaps. The prompt and the sources of the lines refer to these ids;
  // numbering anew after this point would make lines cite the wrong facts.
  for (size_t i = 0; i < facts.size(); ++i) facts[i].id = i + 1;
  g.facts = std::move(facts);
  return g;
}

// --- the store ---

Result<int64_t> briefing_store(sqlite3* conn, const Briefing& b) {
  const std::string data = briefing_data_text(b);
  Stmt insert(conn,
              "INSERT INTO briefings (scope, company_id, meeting_at, meeting_title, data, provider) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  TRY(insert.bind(1, b.gathered.scope)
          .bind(2, b.company_id)
          .bind(3, b.meeting_at)
          .bind(4, trim_unicode_space(b.meeting_title))
          .bind(5, data)
          .bind(6, b.provider)
          .run());
  const int64_t id = sqlite3_last_insert_rowid(conn);
  // Runs after the insert, so the new row is one of the ten kept: an eleventh briefing for a
  // client removes the one with the lowest id. Both the outer and the inner query filter by
  // company, which leaves the rows of other clients alone.
  Stmt prune(conn,
             "DELETE FROM briefings WHERE company_id = ?1 AND id NOT IN "
             "(SELECT id FROM briefings WHERE company_id = ?1 ORDER BY id DESC LIMIT 10)");
  TRY(prune.bind(1, b.company_id).run());
  return id;
}

Result<std::optional<Briefing>> briefing_load_latest(sqlite3* conn, int64_t company_id) {
  Stmt s(conn,
         "SELECT id, company_id, meeting_at, meeting_title, data, provider, created_at"
         " FROM briefings WHERE company_id = ?1 ORDER BY id DESC LIMIT 1");
  if (!s.ok()) return fail(s.error());
  // An empty optional means that the client has no briefing, which is no error; failed() keeps a
  // database fault from being taken for that.
  if (!s.bind(1, company_id).step()) {
    if (s.failed()) return fail(s.error());
    return std::optional<Briefing>{};
  }
  auto b = briefing_from_row(s);
  if (!b) return std::move(b).take_error();
  return std::optional<Briefing>(std::move(*b));
}

// --- writing ---

namespace {

// Compared after accent_fold, so entries must be in lower case without accents, as "tambem" shows.
// Words under five characters do not get as far as this list.
constexpr std::array<std::string_view, 23> stop_words = {
    "sobre", "entre", "ainda", "antes", "fazer", "seria",  "estar",  "sendo",  "desde",  "foram",   "nossa",  "nosso",
    "essas", "esses", "outra", "outro", "mesmo", "quando", "porque", "depois", "tambem", "cliente", "precisa"};

constexpr size_t rule_conversation_chars = 160;
constexpr size_t rule_title_chars = 140;
constexpr size_t answer_line_chars = 300;
// Applies to the rule lines, to both lists of the AI's answer and to the completed summary. The
// instruction in system_text asks for up to 3 as well, so the two belong together.
constexpr size_t lines_kept = 3;

// Lower case, then the Portuguese accents folded to their letters; other characters unchanged.
std::string accent_fold(std::string_view text) {
  // Lets a sentence match a fact with or without accents: "Reunião" and "reuniao" both become
  // "reuniao". Lower-casing comes first, so the ranges below need no capitals. Ill-formed bytes
  // are copied unchanged, as no range holds a negative c.
  const std::string lower = lower_full(text);
  std::string out;
  out.reserve(lower.size());
  const auto* p = reinterpret_cast<const uint8_t*>(lower.data());
  const auto len = static_cast<int32_t>(lower.size());
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    char folded = 0;
    if (c >= 0xE0 && c <= 0xE3)
      folded = 'a';
    else if (c == 0xE7)
      folded = 'c';
    else if (c == 0xE9 || c == 0xEA)
      folded = 'e';
    else if (c == 0xED)
      folded = 'i';
    else if (c >= 0xF3 && c <= 0xF5)
      folded = 'o';
    else if (c == 0xFA || c == 0xFC)
      folded = 'u';
    if (folded)
      out += folded;
    else
      out.append(lower, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return out;
}

bool letter_or_digit(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool number_mark(char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.' || c == '/'; }

// An unsigned decimal integer with an optional leading "+", nothing else.
std::optional<uint64_t> unsigned_read(std::string_view s) {
  // Examples: "+7" gives 7, while an empty text, "+", "7a" and a value that does not fit 64 bits
  // give none. Overflow is checked at each digit, so a long run of digits is refused instead of
  // wrapping.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<uint64_t>(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// A signed decimal integer with an optional sign, nothing else.
std::optional<int64_t> signed_read(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  auto v = unsigned_read(s);
  // unsigned_read accepts a plus sign of its own, so "-+5" would pass as -5 without this test.
  if (!v || (s.size() && s.front() == '+')) return std::nullopt;
  // Holding the magnitude to the largest int64_t keeps the negation below from overflowing; the
  // smallest int64_t itself is therefore refused.
  if (*v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return negative ? -static_cast<int64_t>(*v) : static_cast<int64_t>(*v);
}

size_t shared(const std::set<std::string>& a, const std::set<std::string>& b) {
  size_t n = 0;
  for (const auto& t : a) n += b.count(t);
  return n;
}

// Ids of the first three facts that pass `pick`, in list order.
template <class Pick>
std::vector<uint64_t> first_three(const std::vector<Fact>& facts, Pick&& pick) {
  // Facts run newest first, so these are the three newest that match; when none does, the line
  // simply gets no sources.
  std::vector<uint64_t> out;
  for (const Fact& f : facts) {
    if (out.size() == 3) break;
    if (pick(f)) out.push_back(f.id);
  }
  return out;
}

Json message(std::string_view role, std::string content) {
  return Json{{"role", std::string(role)}, {"content", std::move(content)}};
}

// The fixed instruction: fifteen pieces joined by double quotation marks.
std::string system_text() {
  // The pieces alternate between plain text and text in quotes, so their number must stay odd for
  // the quotation marks to close: fifteen pieces take fourteen marks. "resumo" and "levar" are the
  // keys briefing_answer_read looks up, and the [n] form is what briefing_line_read takes apart,
  // so a change here needs one there.
  static constexpr std::array<std::string_view, 15> pieces = {
      "Você prepara um briefing curto, em português do Brasil, para alguém que vai se reunir com um cliente. Use "
      "SOMENTE os FATOS numerados abaixo. Cada frase termina com o número do fato que a sustenta entre colchetes, "
      "assim: ",
      "A parcela de R$ 2.000,00 está atrasada desde 20/10 [7]",
      ". Frase sem fato que a sustente será apagada. Não misture fatos que falam de coisas diferentes e não invente "
      "datas, valores nem pedidos. Responda só com JSON: {",
      "resumo",
      ":[",
      "frase [n]",
      "],",
      "levar",
      ":[",
      "verbo + o que fazer [n]",
      "]}. ",
      "resumo",
      ": até 3 frases curtas com o mais importante agora (dinheiro em atraso, pedidos do cliente, propostas paradas, "
      "andamento). ",
      "levar",
      ": até 3 pontos práticos para tratar na reunião.",
  };
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += '"';
    out += pieces[i];
  }
  return out;
}

// The lines of one answer list, the first three that hold up.
std::vector<Line> answer_lines(const Json& answer, const char* key, std::span<const Fact> facts,
                               const std::set<std::string>& allowed) {
  std::vector<Line> out;
  // A missing key or a value that is no list gives no lines. Elements that fail their check are
  // passed over without counting, so a later good line can take the place of an earlier bad one.
  auto list = answer.find(key);
  if (list == answer.end() || !list->is_array()) return out;
  for (const Json& element : *list) {
    if (out.size() == lines_kept) break;
    if (auto line = briefing_line_read(element, facts, allowed)) out.push_back(std::move(*line));
  }
  return out;
}

}  // namespace

// Reduces a text to two sets that briefing_line_read compares: longer words, which tie a sentence
// to a fact, and figures, which must be borne out. Example: "Parcela 2 de R$ 2.000,00 venceu em
// 20/10/2024." gives the words parcela and venceu, and the numbers 2.000,00, 20/10/2024, 20/10 and
// parcela#2.
Tokens text_tokens(std::string_view text) {
  Tokens t;
  const std::string folded = accent_fold(text);
  const auto* p = reinterpret_cast<const uint8_t*>(folded.data());
  const auto len = static_cast<int32_t>(folded.size());
  auto word = [&](int32_t from, int32_t to, size_t chars) {
    if (chars < 5) return;
    std::string piece = folded.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    if (std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    for (auto stop : stop_words)
      if (same_name(stop, piece)) return;
    t.words.insert(std::move(piece));
  };
  int32_t start = 0;
  size_t chars = 0;
  for (int32_t i = 0; i < len;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c >= 0 && letter_or_digit(c)) {
      if (chars == 0) start = at;
      ++chars;
    } else {
      word(start, at, chars);
      chars = 0;
    }
  }
  // The loop closes a word at the next separator, so a word that ends the text needs this last
  // call.
  word(start, len, chars);

  // Goes byte by byte: the marks are ASCII, and no byte of a multi-byte UTF-8 character falls in
  // that range.
  for (size_t i = 0; i < folded.size();) {
    if (!number_mark(folded[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < folded.size() && number_mark(folded[end])) ++end;
    std::string_view run(folded.data() + i, end - i);
    while (!run.empty() && (run.front() == ',' || run.front() == '.' || run.front() == '/')) run.remove_prefix(1);
    while (!run.empty() && (run.back() == ',' || run.back() == '.' || run.back() == '/')) run.remove_suffix(1);
    const bool digit = std::any_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit && run.size() >= 3) {
      t.numbers.insert(std::string(run));
      // A full date also enters as day and month, so a sentence that says 20/10 is borne out by a
      // fact whose text holds 20/10/2024.
      if (run.size() == 10 && std::count(run.begin(), run.end(), '/') == 2)
        t.numbers.insert(std::string(run.substr(0, 5)));
    }
    i = end;
  }

  // A one-digit or two-digit installment number is too short for the pass above. The mark
  // parcela#2 keeps it apart from other small figures, so a sentence about installment 3 cannot
  // rest on a fact that names installment 2 alone.
  static constexpr std::string_view installment = "parcela ";
  for (size_t at = folded.find(installment); at != std::string::npos; at = folded.find(installment, at + 1)) {
    size_t end = at + installment.size();
    while (end < folded.size() && folded[end] >= '0' && folded[end] <= '9') ++end;
    if (end > at + installment.size())
      t.numbers.insert("parcela#" + folded.substr(at + installment.size(), end - at - installment.size()));
  }
  return t;
}

// Missing or unreadable parts fall back to year 1970, month 1 and day 1, so there is a result for
// any text. briefing_rules subtracts two results to get the days between dates.
int64_t day_number(std::string_view date) {
  const auto at = char_starts(date, 10);
  const size_t count = at.size() - 1;
  auto part = [&](size_t from, size_t to, int64_t missing) {
    if (count < to) return missing;
    return signed_read(chars(date, at, from, to)).value_or(missing);
  };
  int64_t y = part(0, 4, 1970);
  const int64_t m = part(5, 7, 1), d = part(8, 10, 1);
  // Days from 1970-01-01 on the proleptic Gregorian calendar.
  y -= m <= 2;
  // The year is made to start in March, so a leap day falls at its end. Example 1970-01-01: the
  // year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Makes the lines that stand without any AI: up to three on the state of affairs and up to three
// to raise in the meeting. The order of the pushes is the order in which they are listed, and
// summary_complete also takes its fillers in that order.
RuleLines briefing_rules(const Gathered& g, std::string_view meeting_title, std::string_view today) {
  RuleLines r;
  const int64_t now = day_number(today);
  // Found by label, because reminders and upcoming installments share the kind "dinheiro" with the
  // overdue ones.
  const std::vector<uint64_t> late_sources = first_three(g.facts, [](const Fact& f) { return f.label == "Venceu"; });

  if (g.money.late > 0) {
    const int64_t days = g.money.oldest_late ? now - day_number(*g.money.oldest_late) : 0;
    r.summary.push_back({money_text(g.money.late) + " em atraso (" + std::to_string(g.money.late_count) + " parcela" +
                             (g.money.late_count == 1 ? "" : "s") + "), a mais antiga há " + std::to_string(days) +
                             " dias.",
                         late_sources});
  }
  if (g.closed_count >= 1) {
    const char* plural = g.closed_count == 1 ? "" : "s";
    r.summary.push_back({std::to_string(g.closed_count) + " trabalho" + plural + " fechado" + plural + ", " +
                             money_text(g.closed_total) + " no total; " + money_text(g.money.paid) + " já recebido.",
                         first_three(g.facts, [](const Fact& f) { return f.kind == "documento"; })});
  }
  for (const Fact& f : g.facts) {
    if (f.kind != "conversa") continue;
    r.summary.push_back({"Última conversa (" + day_display(f.at) + ", " + lower_full(f.label) +
                             "): " + text_shorten(f.text, rule_conversation_chars),
                         {f.id}});
    break;
  }

  if (g.money.late > 0) r.bring.push_back({"Combinar a data do pagamento em atraso.", late_sources});
  // Opportunities keep the order of their query, latest stage change first, so this takes the
  // proposal or negotiation that moved last. A stage dated today or later reads "desde hoje", one
  // day ago "desde ontem", five days ago "há 5 dias".
  for (const Opp& o : g.opps) {
    if (o.stage != "proposta" && o.stage != "negociacao") continue;
    const int64_t d = now - day_number(o.stage_at);
    const std::string since = d <= 0 ? "desde hoje" : d == 1 ? "desde ontem" : "há " + std::to_string(d) + " dias";
    const std::string title = "\"" + o.title + "\"";
    r.bring.push_back(
        {"Pedir resposta sobre " + title + " (" + lower_full(briefing_stage_label(o.stage)) + " " + since + ").",
         first_three(g.facts,
                     [&](const Fact& f) { return f.kind == "funil" && f.text.find(title) != std::string::npos; })});
    break;
  }
  if (!blank(meeting_title)) r.bring.push_back({"Pauta marcada: " + text_shorten(meeting_title, rule_title_chars), {}});

  if (r.summary.size() > lines_kept) r.summary.resize(lines_kept);
  if (r.bring.size() > lines_kept) r.bring.resize(lines_kept);
  return r;
}

Json briefing_prompt(const Gathered& g, const std::optional<std::string>& meeting_at, std::string_view meeting_title,
                     std::string_view requester) {
  const std::string who = trim_unicode_space(requester);
  std::string user = "Quem pede: " + (who.empty() ? std::string("eu") : who) + ". Cliente: " + g.client + ".";
  if (!g.contact.empty()) {
    user += " Contato: " + g.contact;
    if (!g.role.empty()) user += " (" + g.role + ")";
    user += ".";
  }
  if (meeting_at) {
    user += " Reunião em " + day_display(*meeting_at);
    const std::string title = trim_unicode_space(meeting_title);
    if (!title.empty()) user += ": " + title;
    user += ".";
  }
  user += "\nFATOS:\n";
  // The ids in brackets are those the model is told to cite. briefing_ai_write hands the same
  // first prompt_facts facts to briefing_answer_read, so a citation of a fact that was not shown
  // finds nothing. Days appear in day_display form, the same as the days whose figures are
  // permitted there.
  for (size_t i = 0; i < g.facts.size() && i < prompt_facts; ++i) {
    const Fact& f = g.facts[i];
    if (i) user += '\n';
    user += "[" + std::to_string(f.id) + "] " + day_display(f.at) + " · " + f.label + ": " + f.text;
  }
  return Json::array({message("system", system_text()), message("user", std::move(user))});
}

// Turns one element of the model's answer into a line, or refuses it. The steps build on each
// other: citations are collected and cut from the text, the remaining sentence is split into
// tokens, the cited facts are filtered, replacements are sought when none is left, and last the
// figures are checked against the facts that were kept.
std::optional<Line> briefing_line_read(const Json& element, std::span<const Fact> facts,
                                       const std::set<std::string>& allowed_numbers) {
  std::string text;
  std::vector<uint64_t> cited;
  if (element.is_string()) {
    text = element.get<std::string>();
  } else if (element.is_object()) {
    // An object may bring its text as "texto" or "text" and its sources as "fontes" or "sources";
    // the Portuguese name is tried first. Source entries that are not whole numbers from 0 up are
    // skipped.
    auto texto = element.find("texto"), plain = element.find("text");
    if (texto != element.end() && texto->is_string())
      text = texto->get<std::string>();
    else if (plain != element.end() && plain->is_string())
      text = plain->get<std::string>();
    else
      return std::nullopt;
    auto declared = element.find("fontes");
    if (declared == element.end() || !declared->is_array()) declared = element.find("sources");
    if (declared != element.end() && declared->is_array())
      for (const Json& n : *declared) {
        if (n.is_number_unsigned())
          cited.push_back(n.get<uint64_t>());
        else if (n.is_number_integer() && n.get<int64_t>() >= 0)
          cited.push_back(static_cast<uint64_t>(n.get<int64_t>()));
      }
  } else {
    return std::nullopt;
  }

  // Citation groups, from the last one back, while a group holds a number.
  while (true) {
    // Example: "Parcela atrasada [7, 9] [3]" first yields 3, then 7 and 9, and leaves "Parcela
    // atrasada". A group without a number, such as [sic], stops the loop; it stays in the text,
    // and so do the groups before it.
    const size_t open = text.rfind('['), close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    std::vector<uint64_t> group;
    std::string_view inside(text.data() + open + 1, close - open - 1);
    while (true) {
      const size_t comma = inside.find(',');
      if (auto n = unsigned_read(trim_unicode_space(inside.substr(0, comma)))) group.push_back(*n);
      if (comma == std::string_view::npos) break;
      inside.remove_prefix(comma + 1);
    }
    if (group.empty()) break;
    cited.insert(cited.end(), group.begin(), group.end());
    text.erase(open, close - open + 1);
  }

  // Closing full stops are taken off and one is put back at the end, so a stop before or after the
  // removed citation does not double. Example: "Valor em atraso. [7]." comes out as "Valor em
  // atraso" and gets its one stop in the result.
  std::string clean = trim_unicode_space(text);
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  clean = text_shorten(trim_unicode_space(clean), answer_line_chars);
  if (clean.empty()) return std::nullopt;
  const Tokens sentence = text_tokens(clean);

  std::vector<Tokens> fact_tokens;
  fact_tokens.reserve(facts.size());
  for (const Fact& f : facts) fact_tokens.push_back(text_tokens(f.text));
  auto fact_index = [&](uint64_t id) -> std::optional<size_t> {
    for (size_t i = 0; i < facts.size(); ++i)
      if (facts[i].id == id) return i;
    return std::nullopt;
  };

  // cited_facts_filter: a cited fact must share a word or a number with the sentence.
  std::vector<uint64_t> kept;
  for (uint64_t id : cited) {
    auto i = fact_index(id);
    // An id that matches no shown fact is dropped here, as is a real one whose fact has no word or
    // figure in common with the sentence.
    if (i &&
        (shared(fact_tokens[*i].words, sentence.words) > 0 || shared(fact_tokens[*i].numbers, sentence.numbers) > 0))
      kept.push_back(id);
  }

  // Citing nothing that holds: the facts that match best (fact_match_score), at most two.
  if (kept.empty()) {
    std::vector<std::pair<uint64_t, uint64_t>> candidates;  // score, id
    for (size_t i = 0; i < facts.size(); ++i) {
      const size_t w = shared(fact_tokens[i].words, sentence.words);
      const size_t n = shared(fact_tokens[i].numbers, sentence.numbers);
      // One common word is too little by itself: a fact qualifies with two words, or with one word
      // and one figure. In the score a figure weighs as much as three words.
      if (w >= 2 || (w >= 1 && n >= 1)) candidates.emplace_back(w + 3 * n, facts[i].id);
    }
    if (candidates.empty()) return std::nullopt;
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Example: scores 5, 3 and 2 keep the first two, since 3 * 2 reaches 5 and 2 * 2 does not.
    // Ties go to the lower id, the fact earlier in the list, so the same answer gives the same
    // sources.
    const uint64_t top = candidates.front().first;
    for (const auto& [score, id] : candidates) {
      if (kept.size() == 2) break;
      if (score * 2 >= top) kept.push_back(id);
    }
  }
  // The sort must come first: std::unique drops only neighbouring duplicates, and the model may
  // cite one fact twice.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

  // Numbers the sentence names must come from its facts or the allowed texts.
  std::set<std::string> known = allowed_numbers;
  for (uint64_t id : kept)
    if (auto i = fact_index(id)) known.insert(fact_tokens[*i].numbers.begin(), fact_tokens[*i].numbers.end());
  for (const auto& n : sentence.numbers)
    if (!known.count(n)) return std::nullopt;

  return Line{clean + ".", std::move(kept)};
}

std::optional<AiAnswer> briefing_answer_read(std::string_view answer, std::span<const Fact> facts,
                                             std::string_view meeting_day, std::string_view meeting_title,
                                             std::string_view today_day) {
  // A model may put other text around the JSON; cutting from the first opening brace to the last
  // closing one drops it.
  const size_t open = answer.find('{'), close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  auto value = json_parse(answer.substr(open, close - open + 1));
  if (!value || !value->is_object()) return std::nullopt;
  // The meeting's day and title and today's date are no facts, but a sentence may name them, so
  // their figures are permitted. The caller passes days in day_display form, whose full date also
  // yields the short form, such as 20/10.
  std::set<std::string> allowed;
  for (std::string_view text : {meeting_day, meeting_title, today_day}) {
    auto numbers = text_tokens(text).numbers;
    allowed.insert(numbers.begin(), numbers.end());
  }
  AiAnswer a;
  a.summary = answer_lines(*value, "resumo", facts, allowed);
  // A summary without a surviving line rejects the whole answer, so the rule lines stay; an empty
  // bring list alone does not.
  if (a.summary.empty()) return std::nullopt;
  a.bring = answer_lines(*value, "levar", facts, allowed);
  return a;
}

// Fills the AI's summary up to three lines with rule lines that bring in something new. Example:
// if the AI's lines cite 1 and 2, a rule citing 2 and 5 is added for the sake of 5, and one citing
// 1 alone is skipped. Lines added earlier count as well, since the check runs over the growing
// summary.
CompletedSummary summary_complete(std::vector<Line> ai, const std::vector<Line>& rules) {
  CompletedSummary out{std::move(ai), false};
  for (const Line& rule : rules) {
    if (out.summary.size() >= lines_kept) break;
    if (rule.sources.empty()) continue;
    bool fresh = out.summary.empty();
    for (uint64_t id : rule.sources) {
      bool cited = false;
      for (const Line& l : out.summary)
        cited = cited || std::find(l.sources.begin(), l.sources.end(), id) != l.sources.end();
      fresh = fresh || !cited;
    }
    if (!fresh) continue;
    out.summary.push_back(rule);
    out.completed = true;
  }
  return out;
}

// --- commands ---

const std::string_view briefing_meetings_select =
    "SELECT o.id, o.company_id, co.name, o.follow_up_at, CASE WHEN TRIM(o.follow_up) <> '' THEN o.follow_up ELSE "
    "o.title END,\n"
    "              (SELECT b.created_at FROM briefings b WHERE b.company_id = o.company_id ORDER BY b.id DESC "
    "LIMIT 1)\n"
    "       FROM opportunities o JOIN companies co ON co.id = o.company_id\n"
    "       WHERE co.scope = ?1 AND o.follow_up_at IS NOT NULL AND substr(o.follow_up_at, 1, 10) BETWEEN ?2 AND ?3 "
    "AND o.stage NOT IN ('ganho', 'perdido')\n"
    "       ORDER BY o.follow_up_at, o.id";

void write_json(const MeetingList& l, std::string& out) {
  out.reserve(out.size() + l.rows.size() * 160 + 2);
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    const MeetingItem& m = l.rows[i];
    if (i) out += ',';
    key(out, "{\"opportunityId\":");
    number_json(out, m.opportunity_id);
    key(out, ",\"companyId\":");
    number_json(out, m.company_id);
    key(out, ",\"client\":");
    text_json(out, m.client);
    key(out, ",\"at\":");
    text_json(out, m.at);
    key(out, ",\"title\":");
    text_json(out, m.title);
    key(out, ",\"builtAt\":");
    value_json(out, m.built_at);
    out += '}';
  }
  out += ']';
}

Result<MeetingList> briefing_meetings_body(AppDb& db, const std::string& scope, const std::string& from,
                                           const std::string& to) {
  return with_db_lock<MeetingList>(db, [&](sqlite3* conn) -> Result<MeetingList> {
    // The bounds are bare days and both inclusive, as the query compares the first ten characters
    // of follow_up_at with BETWEEN. A `from` later than `to` matches nothing and gives an empty
    // list.
    if (!has_day_shape(from) || !has_day_shape(to)) return fail("período inválido");
    Stmt s(conn, briefing_meetings_select);
    if (!s.ok()) return fail(s.error());
    s.bind(1, scope).bind(2, from).bind(3, to);
    MeetingList list;
    while (s.step()) {
      MeetingItem m;
      m.opportunity_id = s.int64(0);
      m.company_id = s.int64(1);
      m.client = s.text(2);
      m.at = s.text(3);
      m.title = s.text(4);
      m.built_at = s.opt_text(5);
      list.rows.push_back(std::move(m));
    }
    if (s.failed()) return fail(s.error());
    return list;
  });
}

Result<Gathered> briefing_gather_body(AppDb& db, int64_t company, const std::string& today) {
  return with_db_lock<Gathered>(db, [&](sqlite3* conn) {
    auto vault = vault_settings_read(conn);
    std::optional<std::filesystem::path> notes;
    // Without readable vault settings the dossier is built all the same, with no note;
    // briefing_note_body, which has to write there, fails instead.
    if (vault) notes = vault->path;
    return dossier_gather(conn, notes, company, today);
  });
}

Result<std::optional<Briefing>> briefing_latest_body(AppDb& db, int64_t company) {
  return with_db_lock<std::optional<Briefing>>(db, [&](sqlite3* conn) { return briefing_load_latest(conn, company); });
}

namespace {

// The AI step of a build: on success the AI's lines replace the rule lines they may replace; any
// failure is kept in `ai_error` and leaves the rule lines.
void briefing_ai_write(Briefing& b, const RuleLines& rules, const AiSettings& settings, const std::string& today,
                       bool consent) {
  auto choice = ai_pick(settings);
  if (!choice) {
    b.ai_error = choice.error();
    return;
  }
  const Json messages = briefing_prompt(b.gathered, b.meeting_at, b.meeting_title, settings_profile_name(settings));
  // Facts go to a model of a kind other than "local" only with consent. The messages built above
  // have not been sent at this point, since ai_ask comes after the test.
  if (choice->kind != "local" && !consent) {
    b.ai_error = "a IA configurada é externa: confirme o envio para usar";
    return;
  }
  auto answer = ai_ask(*choice, settings, messages, true);
  if (!answer) {
    b.ai_error = answer.error();
    return;
  }
  // The same cut as in briefing_prompt: an id beyond it was not shown to the model, so a citation
  // of it must not hold. The min keeps the span inside a shorter list.
  const std::span<const Fact> shown(b.gathered.facts.data(), std::min(b.gathered.facts.size(), prompt_facts));
  auto read = briefing_answer_read(*answer, shown, b.meeting_at ? day_display(*b.meeting_at) : std::string(),
                                   b.meeting_title, day_display(today));
  if (!read) {
    b.ai_error = "a IA respondeu sem citar as fontes; o resumo saiu pelas regras";
    return;
  }
  // The lines change only after the answer has been accepted, so the failures above leave
  // everything but ai_error as it was. The bring list is replaced only when the AI gave one, and
  // is not topped up from the rules.
  CompletedSummary done = summary_complete(std::move(read->summary), rules.summary);
  b.summary = std::move(done.summary);
  b.completed = done.completed;
  if (!read->bring.empty()) {
    b.bring = std::move(read->bring);
    b.bring_by_ai = true;
  }
  b.provider = choice->id + ":" + choice->model;
}

}  // namespace

// Works in three stages: gather under the lock, write without it, store under it again. The
// settings are copied out in the first stage so that the AI step needs no connection. A failed AI
// step is kept in the briefing and does not fail the build, unlike errors from gathering,
// settings, storing or the audit entry.
Result<Briefing> briefing_build_body(AppDb& db, int64_t company, const std::optional<std::string>& meeting_at,
                                     const std::string& meeting_title, const std::string& today, bool consent,
                                     bool use_ai) {
  Briefing b;
  b.company_id = company;
  b.meeting_at = meeting_at;
  b.meeting_title = meeting_title;
  AiSettings settings;
  TRY(with_db_lock<void>(db, [&](sqlite3* conn) -> Result<void> {
    auto vault = vault_settings_read(conn);
    std::optional<std::filesystem::path> notes;
    if (vault) notes = vault->path;
    auto g = dossier_gather(conn, notes, company, today);
    if (!g) return std::move(g).take_error();
    b.gathered = std::move(*g);
    auto read = ai_settings_read(conn);
    if (!read) return std::move(read).take_error();
    settings = std::move(*read);
    return {};
  }));

  // No lock from here until the briefing is stored: the AI may take minutes.
  const RuleLines rules = briefing_rules(b.gathered, meeting_title, today);
  b.summary = rules.summary;
  b.bring = rules.bring;
  if (use_ai && !b.gathered.facts.empty()) briefing_ai_write(b, rules, settings, today, consent);

  return with_db_lock<Briefing>(db, [&](sqlite3* conn) -> Result<Briefing> {
    auto id = briefing_store(conn, b);
    if (!id) return std::move(id).take_error();
    TRY(audit_write(
        conn, "briefing.build",
        Json{
            {"company", company}, {"facts", static_cast<int64_t>(b.gathered.facts.size())}, {"provider", b.provider}}));
    // Read back to return what the table holds, created_at included, which the insert does not
    // supply. The lock is held since the insert, so the client's newest row is expected to be this
    // one; another id is reported as a failure to save.
    auto stored = briefing_load_latest(conn, company);
    if (!stored) return std::move(stored).take_error();
    if (!*stored || (*stored)->id != *id) return fail("briefing não foi salvo");
    return std::move(**stored);
  });
}

Result<std::string> briefing_note_body(AppDb& db, const std::string& client, const std::string& markdown,
                                       const std::string& today) {
  if (!has_day_shape(today)) return fail("data inválida");
  return with_db_lock<std::string>(db, [&](sqlite3* conn) -> Result<std::string> {
    auto vault = vault_settings_read(conn);
    if (!vault) return std::move(vault).take_error();
    const std::filesystem::path& root = vault->path;
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) return fail("a pasta do Conhecimento não foi encontrada");
    if (markdown.size() > markdown_max_bytes) return fail("briefing grande demais");
    const std::string base = "briefings/" + client_slug(client) + "-" + today;
    // The note is created only while its name is free, so a name taken meanwhile moves on to the
    // next number and nothing is ever overwritten.
    std::string path;
    // Example: for the client "Padaria Sol" the names tried are
    // briefings/padaria-sol-2024-05-10.md, then the same with -2 and with -3 before the extension.
    for (uint64_t n = 1;; ++n) {
      path = base + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".md";
      auto made = note_file_create(root, path, markdown);
      if (made) break;
      // The wording of the error is what tells a taken name from another failure, so this text and
      // that of note_file_create must change together; a different error ends the loop.
      if (made.error() != "já existe uma nota em " + path) return std::move(made).take_error();
    }
    TRY(audit_write(conn, "briefing.note", Json{{"path", path}}));
    return path;
  });
}

Result<int64_t> briefing_after_body(AppDb& db, int64_t company, const std::optional<int64_t>& opportunity,
                                    const std::string& text, const std::string& day) {
  const std::string agreed = trim_unicode_space(text);
  if (agreed.empty()) return fail("escreva o que ficou combinado");
  if (!has_day_shape(day)) return fail("data inválida");
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) -> Result<int64_t> {
    Interaction i;
    i.company_id = company;
    i.opportunity_id = opportunity;
    // With this kind dossier_gather treats the entry as a meeting: its text becomes a conversation
    // fact of the next briefing, and once its day has passed it can set last_meeting.
    i.kind = "reuniao";
    i.text = text_take_chars(agreed, after_text_chars);
    i.at = day;
    auto id = crm_interaction_insert(conn, i);
    if (!id) return id;
    TRY(audit_write(conn, "briefing.after", Json{{"company", company}}));
    return id;
  });
}
