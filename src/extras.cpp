#include "extras.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "ai.h"
#include "common/files.h"
#include "common/rows.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"
#include "pick.h"
#include "platform/names.h"

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The allowed hosts as the guard compares them. The scheme is matched in any case: a pasted
// "HTTPS://" must not leave "https:" behind, which would refuse every call.
Result<std::vector<std::string>> prefs_hosts_normalise(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    const std::string trimmed = trim_unicode_space(entry);
    std::string_view h = trimmed;
    if (h.empty()) continue;
    while (starts_with_nocase(h, "https://")) h.remove_prefix(8);
    while (starts_with_nocase(h, "http://")) h.remove_prefix(7);
    h = h.substr(0, h.find('/'));
    std::string host(h);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool good = !host.empty() && host.size() < 200;
    for (unsigned char c : host)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) && c != '*' && c != '-' && c != '.' && c != ':')
        good = false;
    if (!good) return fail("endereço inválido: " + entry);
    if (!out.empty() && out.back() == host) continue;
    out.push_back(std::move(host));
  }
  return out;
}

}  // namespace

std::string device_name() {
  for (const char* var : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* v = std::getenv(var);
    if (v && utf8_valid(v)) return v;
  }
  // HOSTNAME is rarely exported on Linux; the kernel's host name is the usual answer there.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] && utf8_valid(host)) return host;
  return "este computador";
}

std::optional<std::string> text_if_not_blank(const std::optional<std::string>& text) {
  if (!text || trim_unicode_space(*text).empty()) return std::nullopt;
  return text;
}

OJson prefs_json(const Prefs& p) {
  OJson j = OJson::object();
  j["notify"] = p.notify;
  j["notifyFollowups"] = p.notifyFollowups;
  j["notifyTasks"] = p.notifyTasks;
  j["notifyBlocks"] = p.notifyBlocks;
  j["notifyMoney"] = p.notifyMoney;
  j["aiMonthlyLimit"] = p.aiMonthlyLimit ? OJson(*p.aiMonthlyLimit) : OJson(nullptr);
  j["aiAllowHosts"] = p.aiAllowHosts;
  j["captureProject"] = p.captureProject ? OJson(*p.captureProject) : OJson(nullptr);
  return j;
}

Result<Prefs> extras_prefs_read(sqlite3* conn) {
  auto stored = setting_get(conn, "extras.prefs");
  if (!stored) return std::move(stored).take_error();
  if (!*stored) return Prefs{};
  auto prefs = decode::read<Prefs>(**stored);
  return prefs ? std::move(*prefs) : Prefs{};
}

Result<Json> extras_capture_open(App& app) {
  if (app.capture_open) app.capture_open();
  return Json(nullptr);
}

Result<Json> extras_prefs(AppDb& db) {
  auto prefs = with_db_lock(db, [](sqlite3* conn) { return extras_prefs_read(conn); });
  if (!prefs) return std::move(prefs).take_error();
  AiUsage usage = ai_external_usage();
  // Through the sorted map: the keys leave in byte order.
  Json stored = Json(prefs_json(*prefs));
  return Json{{"prefs", stored}, {"aiMonth", usage.month}, {"aiUsed", usage.used}};
}

Result<OJson> extras_prefs_set(AppDb& db, Prefs prefs) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OJson> {
    if (prefs.aiMonthlyLimit && (*prefs.aiMonthlyLimit < 0 || *prefs.aiMonthlyLimit > 1'000'000))
      return fail("limite de 0 a 1.000.000 chamadas por mês");
    auto hosts = prefs_hosts_normalise(prefs.aiAllowHosts);
    if (!hosts) return std::move(hosts).take_error();
    prefs.aiAllowHosts = std::move(*hosts);
    OJson answer = prefs_json(prefs);
    TRY(setting_put(conn, "extras.prefs", Json(answer)));
    ai_external_prefs_set(prefs.aiMonthlyLimit, prefs.aiAllowHosts);
    return answer;
  });
}

Json export_value_json(Stmt& s, int col) {
  switch (s.kind(col)) {
    case SQLITE_INTEGER:
      return s.int64(col);
    case SQLITE_FLOAT: {
      double v = s.real(col);
      return std::isfinite(v) ? Json(v) : Json(nullptr);
    }
    case SQLITE_TEXT: {
      std::string t = s.text(col);
      size_t i = t.find_first_not_of(" \t\r\n");
      if (i != std::string::npos && (t[i] == '{' || t[i] == '[')) {
        if (auto parsed = json_parse(t)) return *parsed;
      }
      return t;
    }
    default:
      return nullptr;
  }
}

Result<Json> export_rows(sqlite3* conn, Stmt& s) {
  if (!s.ok()) return fail(s.error());
  int n = s.columns();
  std::vector<std::string> names;
  for (int c = 0; c < n; ++c) names.emplace_back(s.name(c));
  Json rows = Json::array();
  while (s.step()) {
    Json row = Json::object();
    for (int c = 0; c < n; ++c) row[names[c]] = export_value_json(s, c);
    rows.push_back(std::move(row));
  }
  if (s.failed()) return fail(s.error());
  (void)conn;
  return rows;
}

std::string export_json_pretty(const Json& v) { return v.dump(2, ' ', false, Json::error_handler_t::replace); }

Result<Json> extras_company_export(AppDb& db, int64_t id, const std::string& path) {
  auto file = save_path_check(path, "json");
  if (!file) return std::move(file).take_error();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    auto query = [&](const char* sql) -> Result<Json> {
      Stmt s(conn, sql);
      if (s.ok()) s.bind(1, id);
      return export_rows(conn, s);
    };
    auto company = query("SELECT * FROM companies WHERE id = ?1");
    if (!company) return std::move(company).take_error();
    if (company->empty()) return fail("empresa não encontrada");
    auto contacts = query("SELECT * FROM contacts WHERE company_id = ?1");
    if (!contacts) return std::move(contacts).take_error();
    auto deals = query("SELECT * FROM opportunities WHERE company_id = ?1");
    if (!deals) return std::move(deals).take_error();
    auto history = query("SELECT * FROM interactions WHERE company_id = ?1 ORDER BY at");
    if (!history) return std::move(history).take_error();
    // The documents are a courtesy of the file: without them the rest still answers the request.
    auto docs =
        query("SELECT id, kind, number, title, status, client_name, issued_at FROM documents WHERE company_id = ?1");
    Json out = {{"contatos", *contacts},
                {"documentos", docs ? *docs : Json::array()},
                {"empresa", (*company)[0]},
                {"historico", *history},
                {"oportunidades", *deals}};
    if (auto written = file_write_replace(*file, export_json_pretty(out)); !written)
      return std::move(written).take_error();
    if (auto logged = audit_write(conn, "lgpd.export", Json{{"company", id}}); !logged)
      return std::move(logged).take_error();
    return Json(nullptr);
  });
}

Result<Json> extras_company_anonymize(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    auto rollback = [&](std::string message) -> Result<Json> {
      if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail(std::move(message));
    };
    if (auto begun = sql_begin(conn); !begun) return std::move(begun).take_error();
    Stmt company(conn,
                 "UPDATE companies SET name = 'Anonimizado ' || id, segment = '', city = '', site = '', "
                 "instagram = '', phone = '', notes = '', legal_basis = 'Anonimizado a pedido', note_path = NULL "
                 "WHERE id = ?1");
    if (!company.ok()) return rollback(company.error());
    if (auto r = company.bind(1, id).run(); !r) return rollback(r.error());
    if (sqlite3_changes(conn) == 0) return rollback("empresa não encontrada");
    for (const char* sql : {
             "UPDATE contacts SET name = 'Contato anonimizado', role = '', phone = '', email = '', notes = '' "
             "WHERE company_id = ?1",
             "UPDATE interactions SET text = '[removido a pedido do titular]' WHERE company_id = ?1 "
             "AND kind <> 'estagio'",
             "UPDATE opportunities SET follow_up = '', note_path = NULL "
             "WHERE company_id = ?1",
             // The lead the client came from holds the same person's data; its score, campaign,
             // status and dates stay. The import's look-up key was made of the phone or the name.
             "UPDATE leads SET name = 'Anonimizado ' || ?1, category = '', city = '', district = '', address = '', "
             "phone = '', email = '', site = '', instagram = '', whatsapp = '', source_ref = '', "
             "match_key = 'anonimizado:' || id, legal_basis = 'Anonimizado a pedido' WHERE company_id = ?1",
         }) {
      Stmt s(conn, sql);
      if (!s.ok()) return rollback(s.error());
      if (auto r = s.bind(1, id).run(); !r) return rollback(r.error());
    }
    {
      // Unlinking the documents is best effort: the personal data is already gone above.
      Stmt s(conn,
             "UPDATE documents SET company_id = NULL, contact_id = NULL, "
             "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE company_id = ?1");
      if (s.ok()) (void)s.bind(1, id).run();
    }
    if (auto done = sql_exec(conn, "COMMIT"); !done) return rollback(done.error());
    if (auto logged = audit_write(conn, "lgpd.anonymize", Json{{"company", id}}); !logged)
      return std::move(logged).take_error();
    return Json(nullptr);
  });
}

namespace {

// The calendar's rows, read strictly: a column of another storage class ends the export.
struct CalendarTaskRow {
  int64_t id = 0;
  std::string title;
  std::optional<std::string> due, schedStart;
  std::optional<int64_t> schedMin;
  std::string project;
};
struct CalendarFollowupRow {
  int64_t id = 0;
  std::string company, title, followUpAt, followUp;
};
struct CalendarBillRow {
  int64_t id = 0;
  std::string kind, description;
  int64_t amount = 0;
  std::string due;
};

}  // namespace

template <>
struct decode::Record<CalendarTaskRow> {
  static constexpr std::string_view name = "CalendarTaskRow";
  static constexpr auto fields = std::make_tuple(
      field("id", &CalendarTaskRow::id), field("title", &CalendarTaskRow::title),
      field("due", &CalendarTaskRow::due, Rule::optional),
      field("schedStart", &CalendarTaskRow::schedStart, Rule::optional),
      field("schedMin", &CalendarTaskRow::schedMin, Rule::optional), field("project", &CalendarTaskRow::project));
};
template <>
struct decode::Record<CalendarFollowupRow> {
  static constexpr std::string_view name = "CalendarFollowupRow";
  static constexpr auto fields = std::make_tuple(
      field("id", &CalendarFollowupRow::id), field("company", &CalendarFollowupRow::company),
      field("title", &CalendarFollowupRow::title), field("followUpAt", &CalendarFollowupRow::followUpAt),
      field("followUp", &CalendarFollowupRow::followUp));
};
template <>
struct decode::Record<CalendarBillRow> {
  static constexpr std::string_view name = "CalendarBillRow";
  static constexpr auto fields =
      std::make_tuple(field("id", &CalendarBillRow::id), field("kind", &CalendarBillRow::kind),
                      field("description", &CalendarBillRow::description), field("amount", &CalendarBillRow::amount),
                      field("due", &CalendarBillRow::due));
};

namespace {

// One fixed pseudo-domain, so that a new export keeps every event's identifier.
constexpr std::string_view ics_uid_suffix = "agenda.quorvelle.local";

int part_number(std::string_view text, size_t from, size_t len, int otherwise) {
  if (text.size() < from + len) return otherwise;
  int v = 0;
  for (char c : text.substr(from, len)) {
    if (c < '0' || c > '9') return otherwise;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The two stored forms the calendar reads: a date "AAAA-MM-DD" and a local date-time
// "AAAA-MM-DDTHH:MM". Any other text gives no event rather than a broken one.
bool ics_day_ok(std::string_view d) { return d.size() >= 10 && text_digits_only(d.substr(0, 10)).size() == 8; }
bool ics_time_ok(std::string_view t) { return t.size() >= 16 && text_digits_only(t).size() >= 12 && ics_day_ok(t); }

std::string ics_cents(int64_t cents) {
  std::string whole = std::to_string(cents / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  char frac[8];
  std::snprintf(frac, sizeof frac, "%02d", static_cast<int>(cents % 100));
  return "R$ " + grouped + "," + frac;
}

// A number that is never negative in decimal, zero-padded to `width` digits as "%0*d" writes it.
void padded_append(std::string& out, int64_t v, int width) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  for (auto n = end - buf; n < width; ++n) out += '0';
  out.append(buf, end);
}

// A line break of any kind (LF, CR LF or a lone CR) is one "\n": a raw CR would end the line early.
void ics_escape_append(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' && c != ';' && c != ',' && c != '\n' && c != '\r') continue;
    out.append(text.data() + run, i - run);
    out += '\\';
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += c == '\n' || c == '\r' ? 'n' : c;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

// Content lines hold at most 75 octets (RFC 5545 §3.1); the space that starts a continuation
// counts on its line.
constexpr size_t ics_line_octets = 75;

void ics_fold_append(std::string& out, std::string_view line) {
  size_t octets = 0;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;  // the whole UTF-8 sequence: a fold never splits a character
    while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
    if (octets + n > ics_line_octets) {
      out += "\r\n ";
      octets = 1;
    }
    out.append(line.substr(i, n));
    octets += n;
    i += n;
  }
}

// A text value given as pieces in order, so that no caller joins them first.
using IcsPieces = std::initializer_list<std::string_view>;

// Appends the events of one calendar to its text. The line and the moments live across events,
// so a calendar of thousands of events allocates about as often as its text grows.
class IcsWriter {
 public:
  IcsWriter(std::string& out, std::string_view stamp) : out_(out), stamp_(stamp) {}
  int64_t events() const { return events_; }

  void timed(std::string_view kind, int64_t id, std::string_view at, int64_t minutes, IcsPieces summary,
             IcsPieces description) {
    start_ = ics_compact_time(at);
    end_ = ics_compact_time(ics_block_end(at, minutes));
    event(kind, id, true, summary, description);
  }
  void all_day(std::string_view kind, int64_t id, std::string_view day, IcsPieces summary, IcsPieces description) {
    start_ = text_digits_only(day).substr(0, 8);
    end_ = ics_next_day(day);
    event(kind, id, false, summary, description);
  }

 private:
  // One content line, folded when it is longer than the line's octets.
  void line_out() {
    if (line_.size() <= ics_line_octets)
      out_ += line_;
    else
      ics_fold_append(out_, line_);
    out_ += "\r\n";
  }
  void text_line(std::string_view name, IcsPieces pieces) {
    line_.assign(name);
    for (const auto p : pieces) ics_escape_append(line_, p);
    line_out();
  }
  void event(std::string_view kind, int64_t id, bool timed, IcsPieces summary, IcsPieces description) {
    out_ += "BEGIN:VEVENT\r\n";
    line_.assign("UID:").append(kind).append("-");
    padded_append(line_, id, 0);
    line_.append("@").append(ics_uid_suffix);
    line_out();
    line_.assign("DTSTAMP:").append(stamp_);
    line_out();
    line_.assign(timed ? "DTSTART:" : "DTSTART;VALUE=DATE:").append(start_);
    line_out();
    line_.assign(timed ? "DTEND:" : "DTEND;VALUE=DATE:").append(end_);
    line_out();
    text_line("SUMMARY:", summary);
    size_t described = 0;
    for (const auto p : description) described += p.size();
    if (described > 0) text_line("DESCRIPTION:", description);
    out_ += "END:VEVENT\r\n";
    ++events_;
  }

  std::string& out_;
  std::string_view stamp_;
  std::string line_, start_, end_;
  int64_t events_ = 0;
};

}  // namespace

std::string ics_block_end(std::string_view start, int64_t minutes) {
  int64_t minute = int64_t{part_number(start, 11, 2, 0)} * 60 + part_number(start, 14, 2, 0) + minutes;
  minute = std::clamp<int64_t>(minute, 0, 1439);
  std::string out(start.substr(0, std::min<size_t>(10, start.size())));
  out += 'T';
  padded_append(out, minute / 60, 2);
  out += ':';
  padded_append(out, minute % 60, 2);
  return out;
}

std::string ics_next_day(std::string_view text) {
  using namespace std::chrono;
  const year y{part_number(text, 0, 4, 2000)};
  // A stored month or day the calendar lacks is taken as the nearest one it has, so that the
  // event still ends on the day after one it can name.
  const month m{static_cast<unsigned>(std::clamp(part_number(text, 5, 2, 1), 1, 12))};
  const unsigned last = static_cast<unsigned>((y / m / std::chrono::last).day());
  const day d{std::clamp(static_cast<unsigned>(part_number(text, 8, 2, 1)), 1u, last)};
  const year_month_day next{sys_days{y / m / d} + days{1}};
  std::string out;
  padded_append(out, static_cast<int>(next.year()), 4);
  padded_append(out, static_cast<unsigned>(next.month()), 2);
  padded_append(out, static_cast<unsigned>(next.day()), 2);
  return out;
}

std::string ics_compact_time(std::string_view at) {
  std::string digits = text_digits_only(at);
  return digits.substr(0, std::min<size_t>(8, digits.size())) + "T" +
         (digits.size() > 8 ? digits.substr(8, 4) : std::string()) + "00";
}

std::string ics_escape(std::string_view text) {
  std::string out;
  ics_escape_append(out, text);
  return out;
}

std::string ics_fold(std::string_view line) {
  std::string out;
  ics_fold_append(out, line);
  return out;
}

Result<Json> extras_ics_save(AppDb& db, const std::string& path, const std::string& stamp) {
  auto file = save_path_check(path, "ics");
  if (!file) return std::move(file).take_error();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorvelle//Agenda//PT\r\nCALSCALE:GREGORIAN\r\n"
        "X-WR-CALNAME:Quorvelle\r\n";
    IcsWriter ics(text, stamp);
    // Each row becomes its events as it is read; the first row that does not read ends the
    // save before anything is written.
    Stmt task_rows(conn,
                   "SELECT t.id, t.title, t.due, t.sched_start, t.sched_min, p.name FROM tasks t "
                   "JOIN projects p ON p.id = t.project_id LEFT JOIN board_columns bc ON bc.id = t.column_id "
                   "WHERE p.archived_at IS NULL AND COALESCE(bc.done, 0) = 0 "
                   "AND (t.due IS NOT NULL OR t.sched_start IS NOT NULL)");
    auto tasks = rows_each_strict<CalendarTaskRow>(task_rows, [&](const CalendarTaskRow& t) {
      if (t.schedStart && ics_time_ok(*t.schedStart))
        ics.timed("bloco", t.id, *t.schedStart, t.schedMin.value_or(30), {t.title}, {"Projeto: ", t.project});
      if (t.due && t.due->size() == 10 && ics_day_ok(*t.due))
        ics.all_day("prazo", t.id, *t.due, {"Prazo: ", t.title}, {"Projeto: ", t.project});
    });
    if (!tasks) return std::move(tasks).take_error();
    Stmt followup_rows(conn,
                       "SELECT o.id, co.name, o.title, o.follow_up_at, o.follow_up FROM opportunities o "
                       "JOIN companies co ON co.id = o.company_id "
                       "WHERE o.follow_up_at IS NOT NULL AND o.stage NOT IN ('ganho', 'perdido')");
    auto followups = rows_each_strict<CalendarFollowupRow>(followup_rows, [&](const CalendarFollowupRow& f) {
      const auto add = [&](IcsPieces description) {
        if (f.followUpAt.size() >= 16) {
          if (ics_time_ok(f.followUpAt))
            ics.timed("followup", f.id, f.followUpAt, 15, {"Follow-up: ", f.company}, description);
        } else if (ics_day_ok(f.followUpAt)) {
          ics.all_day("followup", f.id, f.followUpAt, {"Follow-up: ", f.company}, description);
        }
      };
      if (f.followUp.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        add({f.title});
      else
        add({f.followUp, " (", f.title, ")"});
    });
    if (!followups) return std::move(followups).take_error();
    Stmt bill_rows(conn, "SELECT id, kind, description, amount, due FROM transactions WHERE paid_at IS NULL");
    auto bills = rows_each_strict<CalendarBillRow>(bill_rows, [&](const CalendarBillRow& b) {
      if (!ics_day_ok(b.due)) return;
      ics.all_day("conta", b.id, b.due,
                  {b.kind == "in" ? "A receber" : "A pagar", ": ", b.description, " (", ics_cents(b.amount), ")"}, {});
    });
    if (!bills) return std::move(bills).take_error();
    text += "END:VCALENDAR\r\n";
    if (auto written = file_write_replace(*file, text); !written) return std::move(written).take_error();
    return Json(ics.events());
  });
}

// --- the full export ---

namespace {

struct ExportProjectRow {
  int64_t id = 0;
  std::string name, scope;
};
struct ExportColumnRow {
  int64_t id = 0;
  std::string name;
};
struct ExportTaskRow {
  std::string title;
  std::optional<std::string> due, notes;
};

}  // namespace

template <>
struct decode::Record<ExportProjectRow> {
  static constexpr std::string_view name = "ExportProjectRow";
  static constexpr auto fields =
      std::make_tuple(field("id", &ExportProjectRow::id), field("name", &ExportProjectRow::name),
                      field("scope", &ExportProjectRow::scope));
};
template <>
struct decode::Record<ExportColumnRow> {
  static constexpr std::string_view name = "ExportColumnRow";
  static constexpr auto fields =
      std::make_tuple(field("id", &ExportColumnRow::id), field("name", &ExportColumnRow::name));
};
template <>
struct decode::Record<ExportTaskRow> {
  static constexpr std::string_view name = "ExportTaskRow";
  static constexpr auto fields =
      std::make_tuple(field("title", &ExportTaskRow::title), field("due", &ExportTaskRow::due, Rule::optional),
                      field("notes", &ExportTaskRow::notes, Rule::optional));
};

namespace {

bool csv_special(char c) { return c == '\n' || c == '\r' || c == '"' || c == ',' || c == ';'; }

// A text a spreadsheet would run as a formula, or one the page's reader would take for such a text
// written with its "'" (a "'" before one of those characters or another "'"): the cell gets a
// leading "'", which the spreadsheet shows as text and the page's reader takes off again.
bool csv_formula_like(std::string_view t) {
  constexpr std::string_view lead = "=+-@\t\r'";
  if (t.empty() || lead.find(t.front()) == std::string_view::npos) return false;
  return t.front() != '\'' || (t.size() > 1 && lead.find(t[1]) != std::string_view::npos);
}

// Writes `t` as one cell, quoted when it must be; a text cell (`text`) that looks like a formula
// is written as text.
void csv_append(std::string& out, std::string_view t, bool text = false) {
  if (text && csv_formula_like(t)) {
    std::string kept = "'";
    kept += t;
    csv_append(out, kept);
    return;
  }
  if (std::none_of(t.begin(), t.end(), csv_special)) {
    out += t;
    return;
  }
  out += '"';
  for (size_t from = 0;;) {
    const size_t quote = t.find('"', from);
    out.append(t.substr(from, quote == std::string_view::npos ? quote : quote + 1 - from));
    if (quote == std::string_view::npos) break;
    out += '"';
    from = quote + 1;
  }
  out += '"';
}

// Opens `path` for writing, replaced when there, owner-only (0600) whatever the umask; null with
// errno set on failure.
std::FILE* export_file_create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

// A file of the export that could not be written, said for the person: which file (with its
// folder csv/ or markdown/) and why.
std::string export_file_error(const std::filesystem::path& path, int err) {
  const std::string parent = path.parent_path().filename().string();
  const std::string shown = (parent == "csv" || parent == "markdown" ? parent + "/" : "") + path.filename().string();
  return "não deu para gravar " + shown + " na exportação: " + sys_error_text(err);
}

// Writes `bytes` as the file `path`, replacing it. The export's files are flushed together once
// the export is whole, before it takes its name.
Result<void> export_file_write(const std::filesystem::path& path, std::string_view bytes) {
  std::FILE* f = export_file_create(path);
  if (!f) return fail(export_file_error(path, errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !written) return fail(export_file_error(path, written ? errno : err));
  return {};
}

// An export is built under a hidden name that only an unfinished one has, and takes its own name
// once whole: one killed half-way leaves nothing that looks finished, and the next export into the
// same folder removes it. While this process builds one it holds a lock on its folder, so another
// export into the same folder leaves it alone.
constexpr std::string_view export_building_prefix = ".quorvelle-exportacao-incompleta-";

// The name of an unfinished export: the prefix and 16 lowercase hexadecimal digits.
bool export_building_name(std::string_view name) {
  if (!name.starts_with(export_building_prefix)) return false;
  name.remove_prefix(export_building_prefix.size());
  return name.size() == 16 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the unfinished exports in `base` whose builder has ended.
void exports_unfinished_remove(const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> left;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (export_building_name(it->path().filename().string()) && !it->is_symlink(e2) && it->is_directory(e2))
      left.push_back(it->path());
  }
  for (const fs::path& folder : left) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(folder, ec);
    ::close(fd);
  }
}

// An export's folder while it is built; removed with all it holds when dropped unless named.
class ExportBuilding {
 public:
  ExportBuilding() = default;
  ~ExportBuilding() {
    if (fd_ < 0) return;
    if (!named_) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
    ::close(fd_);
  }
  ExportBuilding(const ExportBuilding&) = delete;
  ExportBuilding& operator=(const ExportBuilding&) = delete;

  Result<void> begin(const std::filesystem::path& base) {
    std::random_device random;
    for (int tries = 0; tries < 10; ++tries) {
      char suffix[17];
      std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
      const std::filesystem::path candidate = base / (std::string(export_building_prefix) + suffix);
      // The whole workspace in plain: as private as the log, whatever the umask.
      if (::mkdir(candidate.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return fail("não deu para criar a pasta da exportação em " + text_in_message(base.string()) + ": " +
                    sys_error_text(errno));
      }
      path_ = candidate;
      fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        const int error = errno;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        return fail(std::generic_category().message(error));
      }
      return {};
    }
    return fail(std::generic_category().message(EEXIST));
  }
  const std::filesystem::path& path() const { return path_; }

  // Flushes every file and folder inside, then names the folder the first of `names` that nothing
  // takes (the name it got), and flushes the folder that holds it.
  Result<std::filesystem::path> name(const std::vector<std::filesystem::path>& names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> folders{path_};
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      const bool folder = it->is_directory(e2);
      if (folder)
        folders.push_back(it->path());
      else
        TRY(path_flush(it->path(), false));
    }
    if (ec) return fail(ec.message());
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) TRY(path_flush(*f, true));
    for (const fs::path& to : names) {
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) continue;
        return fail("não deu para dar o nome " + text_in_message(to.filename().string()) + " à exportação: " +
                    sys_error_text(errno));
      }
      named_ = true;
      TRY(path_flush(to.parent_path(), true));
      return to;
    }
    return fail("pasta de exportação já existe");
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool named_ = false;
};

// The lines of a task's notes, as the Markdown quotes them: split at line feeds, a carriage
// return before one dropped, no empty line for a final break.
std::vector<std::string_view> note_lines(std::string_view notes) {
  std::vector<std::string_view> out;
  while (!notes.empty()) {
    size_t end = notes.find('\n');
    std::string_view line = notes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    notes.remove_prefix(end + 1);
  }
  return out;
}

// A text value's JSON form when it holds JSON (export_value_json's rule for TEXT).
std::optional<Json> text_as_json(std::string_view t) {
  size_t i = t.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos || (t[i] != '{' && t[i] != '[')) return std::nullopt;
  auto parsed = json_parse(t);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The empty lists of the JSON columns, which need no parser.
bool json_empty_text(std::string_view t) { return t == "[]" || t == "{}"; }

// Text written in place at its end, growing when it must.
class TextBuffer {
 public:
  explicit TextBuffer(size_t capacity = 0) {
    if (capacity) reserve(capacity);
  }
  // Room for `n` more bytes at the end; what is written there counts once `used` gets its end.
  char* room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) grow(n);
    return at_;
  }
  void used(char* to) { at_ = to; }
  void put(std::string_view s) {
    char* p = room(s.size());
    std::memcpy(p, s.data(), s.size());
    at_ = p + s.size();
  }
  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  const char* data() const { return buf_.get(); }
  size_t size() const { return static_cast<size_t>(at_ - buf_.get()); }
  void clear() { at_ = buf_.get(); }
  void reserve(size_t capacity) {
    if (static_cast<size_t>(end_ - buf_.get()) < capacity) grow(capacity - size());
  }

 private:
  void grow(size_t n) {
    const size_t have = size(), want = std::max(2 * static_cast<size_t>(end_ - buf_.get()), have + n);
    auto bigger = std::make_unique<char[]>(want);
    if (have) std::memcpy(bigger.get(), buf_.get(), have);
    buf_ = std::move(bigger);
    at_ = buf_.get() + have;
    end_ = buf_.get() + want;
  }
  std::unique_ptr<char[]> buf_;
  char *at_ = nullptr, *end_ = nullptr;
};

// Text on its way to one export file, handed to the file in large pieces: no file of a large
// database need sit in memory whole. With `via_part` it is written under a ".part" name and
// renamed when complete. Dropped unfinished, the file goes away. One object may write several
// files in turn, keeping its buffer.
class ExportFile : public TextBuffer {
 public:
  ExportFile() : TextBuffer(spill_at + (size_t{1} << 16)) {}
  ~ExportFile() { drop(); }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  Result<void> open(const std::filesystem::path& path, bool via_part = false) {
    drop();
    clear();
    path_ = path;
    open_ = path;
    if (via_part) open_ += ".part";
    f_ = export_file_create(open_);
    if (!f_) return fail(export_file_error(path_, errno));
    return {};
  }
  // Hands the text to the file once it has grown large.
  Result<void> spill() { return size() < spill_at ? Result<void>{} : flush(); }
  // The file whole: written, closed and put under its name.
  Result<void> finish() {
    TRY(close());
    return place();
  }
  // The two halves of finish, for a file that is to take its name only once others are whole.
  Result<void> close() {
    TRY(flush());
    if (std::fclose(std::exchange(f_, nullptr)) != 0) return fail(export_file_error(path_, errno));
    return {};
  }
  Result<void> place() {
    if (open_ != path_ && std::rename(open_.c_str(), path_.c_str()) != 0) return fail(export_file_error(path_, errno));
    placed_ = true;
    test_crash_point("export-file-written");
    return {};
  }
  // Drops the file unless it was placed.
  void drop() {
    if (f_) std::fclose(std::exchange(f_, nullptr));
    if (!placed_ && !open_.empty()) {
      std::error_code ec;
      std::filesystem::remove(open_, ec);
    }
    open_.clear();
    placed_ = false;
  }

 private:
  static constexpr size_t spill_at = size_t{1} << 20;
  Result<void> flush() {
    const size_t n = size();
    if (n && std::fwrite(data(), 1, n, f_) != n) return fail(export_file_error(path_, errno));
    clear();
    test_crash_point("export-piece-written");
    return {};
  }

  std::filesystem::path path_, open_;
  std::FILE* f_ = nullptr;
  bool placed_ = false;
};

void number_put(TextBuffer& out, int64_t v) {
  char* p = out.room(24);
  out.used(std::to_chars(p, p + 24, v).ptr);
}

// What each byte of a text asks of its JSON and CSV forms, so that one look at a plain text
// decides: JSON escapes it, the CSV cell must be quoted, or it is not ASCII.
constexpr uint8_t byte_json_escaped = 1, byte_csv_quoted = 2, byte_not_ascii = 4;
constexpr std::array<uint8_t, 256> byte_classes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\') t[c] |= byte_json_escaped;
    if (c == '\n' || c == '\r' || c == '"' || c == ',' || c == ';') t[c] |= byte_csv_quoted;
    if (c >= 0x80) t[c] |= byte_not_ascii;
  }
  return t;
}();

uint8_t text_classes(std::string_view t) {
  uint8_t classes = 0;
  for (unsigned char b : t) classes |= byte_classes[b];
  return classes;
}

// A text that may hold JSON: after leading white space it begins with "{" or "[" (what
// text_as_json then parses), told at its first byte.
bool text_may_be_json(std::string_view t) {
  if (t.empty()) return false;
  const char c = t[0];
  return c == '{' || c == '[' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One stored value of a row as the reading thread hands it on: its storage class and its value,
// a text within the block that carries the row.
struct CellView {
  char kind = 'n';  // 'i' integer, 'r' real, 't' text, 'n' null, 'b' blob
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Column `c` of the current row appended to `out` as a CellView reads it back.
void cell_encode(const Stmt& s, int c, TextBuffer& out) {
  switch (s.kind(c)) {
    case SQLITE_INTEGER: {
      char* p = out.room(9);
      const int64_t v = s.int64(c);
      *p = 'i';
      std::memcpy(p + 1, &v, 8);
      out.used(p + 9);
      return;
    }
    case SQLITE_FLOAT: {
      char* p = out.room(9);
      const double v = s.real(c);
      *p = 'r';
      std::memcpy(p + 1, &v, 8);
      out.used(p + 9);
      return;
    }
    case SQLITE_TEXT: {
      const std::string_view t = s.text_view(c);
      const auto n = static_cast<uint32_t>(t.size());  // a stored value is below 2 GiB
      char* p = out.room(5 + t.size());
      *p = 't';
      std::memcpy(p + 1, &n, 4);
      std::memcpy(p + 5, t.data(), t.size());
      out.used(p + 5 + t.size());
      return;
    }
    case SQLITE_NULL:
      out.put('n');
      return;
    default:
      out.put('b');
  }
}

const char* cell_decode(const char* p, CellView& cell) {
  cell.kind = *p++;
  switch (cell.kind) {
    case 'i':
      std::memcpy(&cell.integer, p, 8);
      return p + 8;
    case 'r':
      std::memcpy(&cell.real, p, 8);
      return p + 8;
    case 't': {
      uint32_t n = 0;
      std::memcpy(&n, p, 4);
      cell.text = std::string_view(p + 4, n);
      return p + 4 + n;
    }
    default:
      return p;
  }
}

// A cell's JSON form, as export_value_json gives it and export_json_pretty writes it eight spaces
// deep; `scratch` is a buffer to reuse.
void cell_json(const CellView& cell, TextBuffer& json, std::string& scratch) {
  switch (cell.kind) {
    case 'i':
      number_put(json, cell.integer);
      return;
    case 'r':
      scratch.clear();
      number_json(scratch, cell.real);  // a value that is not finite is null
      json.put(scratch);
      return;
    case 't':
      break;
    default:
      json.put("null");
      return;
  }
  const std::string_view t = cell.text;
  if (json_empty_text(t)) {
    json.put(t);
    return;
  }
  if (text_may_be_json(t)) {
    if (auto parsed = text_as_json(t)) {
      // Its own lines after the first begin with eight more spaces.
      const std::string pretty = export_json_pretty(*parsed);
      for (size_t from = 0;;) {
        const size_t line_end = pretty.find('\n', from);
        if (line_end == std::string::npos) {
          json.put(std::string_view(pretty).substr(from));
          break;
        }
        json.put(std::string_view(pretty).substr(from, line_end + 1 - from));
        json.put("        ");
        from = line_end + 1;
      }
      return;
    }
  }
  if (text_classes(t) & (byte_json_escaped | byte_not_ascii)) {
    scratch.clear();
    text_json(scratch, t);
    json.put(scratch);
    return;
  }
  char* p = json.room(t.size() + 2);
  *p++ = '"';
  std::memcpy(p, t.data(), t.size());
  p += t.size();
  *p++ = '"';
  json.used(p);
}

// The same cell's CSV form, as csv_cell writes its value.
void cell_csv(const CellView& cell, TextBuffer& csv, std::string& scratch) {
  switch (cell.kind) {
    case 'i':
      number_put(csv, cell.integer);
      return;
    case 'r':
      if (std::isfinite(cell.real)) {
        scratch.clear();
        number_json(scratch, cell.real);
        csv.put(scratch);
      }
      return;
    case 't':
      break;
    default:
      return;
  }
  const std::string_view t = cell.text;
  if (json_empty_text(t)) {
    csv.put(t);
    return;
  }
  if (text_may_be_json(t)) {
    if (auto parsed = text_as_json(t)) {
      scratch.clear();
      csv_append(scratch, json_write(*parsed));
      csv.put(scratch);
      return;
    }
  }
  const uint8_t classes = text_classes(t);
  if (!(classes & (byte_csv_quoted | byte_not_ascii)) && !csv_formula_like(t)) {
    csv.put(t);
    return;
  }
  scratch.clear();
  if (!(classes & byte_not_ascii) || utf8_valid(t))
    csv_append(scratch, t, true);
  else
    csv_append(scratch, utf8_lossy(t), true);
  csv.put(scratch);
}

// One table as its writers need it: its name, its columns in the table's order, and each JSON
// member's name with what comes before it, in byte order of the names.
struct ExportTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<int> order;
  std::vector<std::string> keys;
  bool last = false;
};

// What the reading thread hands the writers, in order: a table's start, blocks of its rows (each
// cell as cell_encode writes it), its end; then the end of all, or a stop when the export fails.
struct ExportPiece {
  enum class Kind { table, rows, end, file, finish, stop } kind;
  std::shared_ptr<const ExportTable> table;
  TextBuffer rows;
  // A whole file to write after the tables (a project's Markdown).
  std::filesystem::path path;
  std::string text;
};

std::shared_ptr<ExportPiece> export_piece(ExportPiece::Kind kind, std::shared_ptr<const ExportTable> table = nullptr) {
  auto p = std::make_shared<ExportPiece>();
  p->kind = kind;
  p->table = std::move(table);
  return p;
}

// The pieces on their way to one writer, few enough at a time to bound the memory they hold.
class ExportQueue {
 public:
  void push(std::shared_ptr<const ExportPiece> piece) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return pieces_.size() < most; });
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
  }
  std::shared_ptr<const ExportPiece> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !pieces_.empty(); });
    auto piece = std::move(pieces_.front());
    pieces_.pop_front();
    space_.notify_one();
    return piece;
  }

 private:
  static constexpr size_t most = 16;
  std::mutex mutex_;
  std::condition_variable ready_, space_;
  std::deque<std::shared_ptr<const ExportPiece>> pieces_;
};

// One writer thread's work: the pieces it takes, in order, and the first failure (with the table
// it came in) after which it only takes the rest.
struct ExportWriter {
  ExportQueue queue;
  std::thread thread;
  std::atomic<bool> failed = false;
  std::string error;
  size_t failed_at = 0;

  ~ExportWriter() { stop(); }
  // Stops the writer after the pieces already given and waits for it; nothing once it has ended.
  void stop() {
    if (!thread.joinable()) return;
    queue.push(export_piece(ExportPiece::Kind::stop));
    thread.join();
  }
  // Waits for a writer that was given the end of all.
  void wait() {
    if (thread.joinable()) thread.join();
  }

  // Takes pieces until the end or a stop, handing each to `write`, which answers whether the
  // writer goes on.
  template <class Write>
  void run(Write&& write) {
    size_t table = 0;
    for (;;) {
      auto piece = queue.pop();
      const auto kind = piece->kind;
      if (kind == ExportPiece::Kind::stop) return;
      if (!failed) {
        if (auto r = write(*piece); !r) {
          error = r.error();
          failed_at = table;
          failed = true;
        }
      }
      if (kind == ExportPiece::Kind::end) ++table;
      if (kind == ExportPiece::Kind::finish) return;
    }
  }
};

// Writes quorvelle.json from the pieces, byte for byte what export_json_pretty gives for the
// whole tree; `json` holds the document's head.
Result<void> export_json_piece(const ExportPiece& piece, ExportFile& json, int64_t& count, std::string& scratch,
                               std::vector<CellView>& cells) {
  const ExportTable* table = piece.table.get();
  switch (piece.kind) {
    case ExportPiece::Kind::table:
      scratch.assign("    ");
      text_json(scratch, table->name);
      scratch += ": [";
      json.put(scratch);
      count = 0;
      return {};
    case ExportPiece::Kind::rows: {
      const size_t n = table->columns.size();
      cells.resize(n);
      for (const char *p = piece.rows.data(), *end = p + piece.rows.size(); p < end;) {
        for (size_t c = 0; c < n; ++c) p = cell_decode(p, cells[c]);
        json.put(count ? std::string_view(",\n      {") : std::string_view("\n      {"));
        for (size_t k = 0; k < n; ++k) {
          const int c = table->order[k];
          json.put(std::string_view(table->keys[c]).substr(k ? 0 : 1));
          cell_json(cells[c], json, scratch);
        }
        json.put(n ? "\n      }" : "}");
        ++count;
        TRY(json.spill());
      }
      return {};
    }
    case ExportPiece::Kind::end:
      json.put(count ? "\n    ]" : "]");
      json.put(table->last ? "\n  }" : ",\n");
      return {};
    default:
      json.put("\n}");
      return json.close();  // named once every file is whole
  }
}

// Writes csv/<table>.csv from the pieces: the byte-order mark, the header, CR LF after each line.
Result<void> export_csv_piece(const ExportPiece& piece, const std::filesystem::path& folder, ExportFile& csv,
                              std::string& scratch, std::vector<CellView>& cells) {
  const ExportTable* table = piece.table.get();
  switch (piece.kind) {
    case ExportPiece::Kind::table:
      TRY(csv.open(folder / (table->name + ".csv")));
      csv.put("\xEF\xBB\xBF");
      for (size_t c = 0; c < table->columns.size(); ++c) {
        if (c) csv.put(',');
        scratch.clear();
        csv_append(scratch, table->columns[c]);
        csv.put(scratch);
      }
      csv.put("\r\n");
      return {};
    case ExportPiece::Kind::rows: {
      const size_t n = table->columns.size();
      cells.resize(n);
      for (const char *p = piece.rows.data(), *end = p + piece.rows.size(); p < end;) {
        for (size_t c = 0; c < n; ++c) {
          p = cell_decode(p, cells[c]);
          if (c) csv.put(',');
          cell_csv(cells[c], csv, scratch);
        }
        csv.put("\r\n");
        TRY(csv.spill());
      }
      return {};
    }
    case ExportPiece::Kind::end:
      return csv.finish();
    case ExportPiece::Kind::file:
      return export_file_write(piece.path, piece.text);
    default:
      return {};
  }
}

// The title, due date and notes of the tasks, kept as the tasks table is exported so that each
// project's Markdown need not read the table again. A task whose three values would not read
// strictly is not kept: its column is then read from the table, which reports it.
class TaskTexts {
 public:
  // Columns of the tasks table, found by name; none found keeps nothing.
  void columns(const std::vector<std::string>& names) {
    cells_.resize(names.size());
    for (int c = 0; c < static_cast<int>(names.size()); ++c) {
      const std::string& n = names[static_cast<size_t>(c)];
      if (n == "id") id_ = c;
      if (n == "title") title_ = c;
      if (n == "due") due_ = c;
      if (n == "notes") notes_ = c;
    }
  }
  // The current row of the tasks table, as cell_encode wrote it from `row` on.
  void keep(const char* row) {
    if (id_ < 0 || title_ < 0 || due_ < 0 || notes_ < 0) return;
    for (CellView& cell : cells_) row = cell_decode(row, cell);
    if (cells_[id_].kind != 'i') return;
    uint32_t lengths[3];
    int at = 0;
    for (int c : {title_, due_, notes_}) {
      const CellView& cell = cells_[c];
      if (cell.kind == 'n' && c != title_) {
        lengths[at++] = absent;
        continue;
      }
      if (cell.kind != 't' || cell.text.size() >= absent || !utf8_valid(cell.text)) return;
      lengths[at++] = static_cast<uint32_t>(cell.text.size());
    }
    const int64_t id = cells_[id_].integer;
    if (!tasks_.empty() && tasks_.back().id >= id) sorted_ = false;
    tasks_.push_back({id, bytes_.size(), lengths[0], lengths[1], lengths[2]});
    for (int c : {title_, due_, notes_})
      if (cells_[c].kind == 't') bytes_.append(cells_[c].text);
  }
  // Ready for lookups once the table is read.
  void done() {
    if (!sorted_) std::sort(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) { return a.id < b.id; });
    sorted_ = true;
    // Ids are mostly dense: then each finds its task by its place, without a search.
    slots_.clear();
    if (tasks_.empty() || tasks_.size() >= absent) return;
    const uint64_t span = static_cast<uint64_t>(tasks_.back().id) - static_cast<uint64_t>(tasks_.front().id);
    if (span > 4 * uint64_t{tasks_.size()} + 1024) return;
    slots_.assign(static_cast<size_t>(span) + 1, absent);
    for (size_t i = 0; i < tasks_.size(); ++i)
      slots_[static_cast<size_t>(tasks_[i].id - tasks_.front().id)] = static_cast<uint32_t>(i);
  }
  struct View {
    std::string_view title;
    std::optional<std::string_view> due, notes;
  };
  std::optional<View> find(int64_t id) const {
    auto it = tasks_.end();
    if (!slots_.empty()) {
      const uint64_t slot = static_cast<uint64_t>(id) - static_cast<uint64_t>(tasks_.front().id);
      if (slot < slots_.size() && slots_[static_cast<size_t>(slot)] != absent)
        it = tasks_.begin() + slots_[static_cast<size_t>(slot)];
    } else {
      it = std::lower_bound(tasks_.begin(), tasks_.end(), id, [](const Task& t, int64_t v) { return t.id < v; });
    }
    if (it == tasks_.end() || it->id != id) return std::nullopt;
    View v;
    size_t at = it->at;
    auto take = [&](uint32_t length) -> std::optional<std::string_view> {
      if (length == absent) return std::nullopt;
      std::string_view text = std::string_view(bytes_).substr(at, length);
      at += length;
      return text;
    };
    v.title = *take(it->title);
    v.due = take(it->due);
    v.notes = take(it->notes);
    return v;
  }

 private:
  static constexpr uint32_t absent = UINT32_MAX;
  struct Task {
    int64_t id;
    size_t at;
    uint32_t title, due, notes;
  };
  int id_ = -1, title_ = -1, due_ = -1, notes_ = -1;
  std::vector<Task> tasks_;
  std::vector<CellView> cells_;
  std::vector<uint32_t> slots_;  // by id less the first, the task's place; absent where none
  std::string bytes_;
  bool sorted_ = true;
};

// One task's lines in its project's Markdown.
void markdown_task_append(std::string& md, std::string_view title, std::optional<std::string_view> due,
                          std::optional<std::string_view> notes) {
  md.append("- ").append(title);
  if (due) md.append(" (prazo ").append(*due).append(")");
  md += '\n';
  if (notes && !trim_unicode_space(*notes).empty())
    for (std::string_view line : note_lines(*notes)) md.append("  > ").append(line).append("\n");
}

std::string export_readme() {
  const std::string lines[] = {
      "Exportação do Quorvelle.",
      "",
      "quorvelle.json: todos os dados, tabela por tabela.",
      "csv/: uma planilha por tabela (abre no Excel ou no Google Planilhas).",
      "markdown/: um arquivo por projeto, com as tarefas por coluna.",
      "",
      "Não vão aqui: o índice de busca do Conhecimento (é refeito a partir das suas notas) e as chaves de IA (ficam "
      "no " +
          std::string(platform::names::vault) + ").",
      // This computer's own settings stay out, the app lock's password and the backup keys with them.
      "Também não vão as configurações que são só deste computador, como a senha que trava o Quorvelle e as chaves "
      "do backup na nuvem.",
      "As suas notas da base de conhecimento já são arquivos Markdown na pasta delas.",
  };
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace

std::vector<std::string> export_table_names(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) {
    return n.starts_with("sqlite_") || n.starts_with("chunks") || n.starts_with("chunk_") ||
           n.find("_fts") != std::string::npos;
  });
  return names;
}

std::string csv_cell(const Json& v) {
  std::string out;
  if (v.is_null()) return out;
  if (v.is_string())
    csv_append(out, utf8_lossy(v.get_ref<const std::string&>()), true);
  else
    csv_append(out, json_write(v));
  return out;
}

std::string export_file_slug(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const size_t from = i;
    UChar32 c = 0;
    U8_NEXT(name.data(), i, name.size(), c);
    if (c >= 0 && (u_isalnum(c) || c == ' ' || c == '-' || c == '_'))
      out.append(name, from, i - from);
    else
      out += '-';
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "sem-nome";
  out = text_take_chars(std::string_view(out).substr(first, out.find_last_not_of(' ') - first + 1), 80);
  return out;
}

Result<OJson> extras_export_all(AppDb& db, const std::string& dir, const std::string& day) {
  auto chosen = dialog_path_check(dir, DialogKind::Folder);
  if (!chosen) return std::move(chosen).take_error();
  // The day becomes part of a path: only a date may, or "/../x" would leave the chosen folder.
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  namespace fs = std::filesystem;
  return with_db_lock(db, [&](sqlite3* conn) -> Result<OJson> {
    std::error_code ec;
    const fs::path base = *chosen;
    if (!fs::is_directory(base, ec)) return fail("escolha uma pasta que exista");
    const std::string stem = "quorvelle-exportacao-" + day;
    std::vector<fs::path> names;
    for (int n = 0; n < 100; ++n) {
      fs::path candidate = base / (n == 0 ? stem : stem + "-" + std::to_string(n));
      if (!fs::exists(fs::symlink_status(candidate, ec))) names.push_back(std::move(candidate));
    }
    if (names.empty()) return fail("pasta de exportação já existe");
    exports_unfinished_remove(base);
    // Dropped last, after the writers have ended, on every way out.
    ExportBuilding building;
    TRY(building.begin(base));
    const fs::path& folder = building.path();
    for (const char* sub : {"csv", "markdown"})
      if (::mkdir((folder / sub).c_str(), 0700) != 0)
        return fail("não deu para criar a pasta " + std::string(sub) + " da exportação: " + sys_error_text(errno));

    std::vector<std::string> all;
    {
      Stmt s(conn, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
      if (!s.ok()) return fail(s.error());
      while (s.step()) all.push_back(s.text(0));
      if (s.failed()) return fail(s.error());
    }
    const std::vector<std::string> tables = export_table_names(std::move(all));

    int64_t rows = 0;
    // This thread reads the tables; two others write quorvelle.json and csv/ from the rows it
    // hands them, so that reading and writing overlap. Only this thread uses the database.
    ExportFile json, csv;
    TRY(json.open(folder / "quorvelle.json", true));
    {
      std::string head = "{\n  \"app\": \"Quorvelle\",\n  \"exportedAt\": ";
      text_json(head, day);
      auto version = db_schema_version(conn);
      if (!version) return std::move(version).take_error();
      head += ",\n  \"schemaVersion\": " + std::to_string(*version) + ",\n  \"tables\": ";
      head += tables.empty() ? "{}" : "{\n";
      json.put(head);
    }
    const fs::path csv_folder = folder / "csv";
    // The writers end (and their threads with them) before what they use goes out of scope, also
    // on a failure.
    ExportWriter json_writer, csv_writer;
    json_writer.thread = std::thread([&] {
      int64_t count = 0;
      std::string scratch;
      std::vector<CellView> cells;
      json_writer.run([&](const ExportPiece& p) { return export_json_piece(p, json, count, scratch, cells); });
    });
    csv_writer.thread = std::thread([&] {
      std::string scratch;
      std::vector<CellView> cells;
      csv_writer.run([&](const ExportPiece& p) { return export_csv_piece(p, csv_folder, csv, scratch, cells); });
    });
    auto send = [&](std::shared_ptr<const ExportPiece> piece) {
      json_writer.queue.push(piece);
      csv_writer.queue.push(std::move(piece));
    };
    auto piece = [](ExportPiece::Kind kind, std::shared_ptr<const ExportTable> table = nullptr) {
      return export_piece(kind, std::move(table));
    };
    auto writers_failed = [&] { return json_writer.failed || csv_writer.failed; };
    // The first failure of a writer, by the table it came in; the JSON's first within one table.
    auto writer_error = [&] {
      return json_writer.failed && (!csv_writer.failed || json_writer.failed_at <= csv_writer.failed_at)
                 ? json_writer.error
                 : csv_writer.error;
    };

    constexpr size_t block_at = size_t{1} << 18;
    TaskTexts task_texts;
    for (size_t t = 0; t < tables.size() && !writers_failed(); ++t) {
      const std::string& table = tables[t];
      std::string quoted;
      for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      Stmt s(conn, "SELECT * FROM \"" + quoted + "\"");
      if (!s.ok()) return fail(s.error());
      const int n = s.columns();
      auto info = std::make_shared<ExportTable>();
      info->name = table;
      info->last = t + 1 == tables.size();
      std::vector<std::string>& names = info->columns;
      for (int c = 0; c < n; ++c) names.emplace_back(s.name(c) ? s.name(c) : "");
      // JSON members go in byte order of their names, the CSV's cells in the table's order.
      info->order.resize(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c) info->order[static_cast<size_t>(c)] = c;
      std::stable_sort(info->order.begin(), info->order.end(), [&](int a, int b) { return names[a] < names[b]; });
      // Each member's name with what comes before it: a line end, after a comma unless it is first.
      info->keys.resize(static_cast<size_t>(n));
      for (int c = 0; c < n; ++c) {
        std::string& key = info->keys[static_cast<size_t>(c)];
        key = ",\n        ";
        text_json(key, names[c]);
        key += ": ";
      }
      // This computer's own settings (the app lock, the backup keys, ...) never leave with the data.
      int local_key = -1;
      if (table == "settings")
        for (int c = 0; c < n; ++c)
          if (names[c] == "key") local_key = c;
      const bool tasks = table == "tasks";
      if (tasks) task_texts.columns(names);

      std::shared_ptr<const ExportTable> shared = info;
      send(piece(ExportPiece::Kind::table, shared));
      auto block = piece(ExportPiece::Kind::rows, shared);
      block->rows.reserve(block_at + (size_t{1} << 16));
      int64_t count = 0;
      while (s.step()) {
        if (local_key >= 0 && s.kind(local_key) == SQLITE_TEXT && setting_is_local(s.text_view(local_key))) continue;
        const size_t row = block->rows.size();
        for (int c = 0; c < n; ++c) cell_encode(s, c, block->rows);
        if (tasks) task_texts.keep(block->rows.data() + row);
        ++count;
        if (block->rows.size() >= block_at) {
          send(std::move(block));
          block = piece(ExportPiece::Kind::rows, shared);
          block->rows.reserve(block_at + (size_t{1} << 16));
        }
      }
      if (s.failed()) return fail(s.error());
      if (block->rows.size()) send(std::move(block));
      send(piece(ExportPiece::Kind::end, shared));
      rows += count;
    }
    if (writers_failed()) {
      json_writer.stop();
      csv_writer.stop();
      return fail(writer_error());
    }
    json_writer.queue.push(piece(ExportPiece::Kind::finish));
    task_texts.done();

    // The projects' Markdown is made here while the writers end; the CSV writer writes each file
    // once quorvelle.json is whole.
    bool json_ended = false;
    auto send_file = [&](fs::path path, std::string text) {
      if (!std::exchange(json_ended, true)) json_writer.wait();
      if (json_writer.failed) return;
      auto p = piece(ExportPiece::Kind::file);
      p->path = std::move(path);
      p->text = std::move(text);
      csv_writer.queue.push(std::move(p));
    };
    auto markdown = [&]() -> Result<int64_t> {
      Stmt project_rows(conn, "SELECT id, name, scope FROM projects ORDER BY id");
      auto projects = rows_load_strict<ExportProjectRow>(project_rows);
      if (!projects) return std::move(projects).take_error();
      Stmt column_rows(conn, "SELECT id, name FROM board_columns WHERE project_id = ?1 ORDER BY ord");
      // A column's tasks in order from the index alone; their texts were kept as the table was written.
      Stmt task_ids(conn, "SELECT id FROM tasks WHERE project_id = ?1 AND column_id = ?2 ORDER BY ord, id");
      Stmt task_rows(conn,
                     "SELECT title, due, notes FROM tasks WHERE project_id = ?1 AND column_id = ?2 ORDER BY ord, id");
      if (!column_rows.ok()) return fail(column_rows.error());
      if (!task_ids.ok()) return fail(task_ids.error());
      if (!task_rows.ok()) return fail(task_rows.error());
      std::vector<TaskTexts::View> kept;
      // Names that give the same file name (also in another letter case, which some disks do not
      // tell apart) take " (2)", " (3)", ... after the name: a slug never holds a parenthesis.
      std::unordered_map<std::string, int64_t> file_names;
      for (const auto& p : *projects) {
        std::string md = "# " + p.name + "\n\nEscopo: " + p.scope + "\n";
        auto columns = rows_load_strict<ExportColumnRow>(column_rows.reset().bind(1, p.id));
        if (!columns) return std::move(columns).take_error();
        for (const auto& col : *columns) {
          md += "\n## " + col.name + "\n\n";
          kept.clear();
          bool whole = true;
          task_ids.reset().bind(1, p.id).bind(2, col.id);
          while (whole && task_ids.step()) {
            auto task = task_texts.find(task_ids.int64(0));
            if (task)
              kept.push_back(*task);
            else
              whole = false;
          }
          if (task_ids.failed()) return fail(task_ids.error());
          if (whole) {
            if (kept.empty()) md += "_vazia_\n";
            for (const auto& task : kept) markdown_task_append(md, task.title, task.due, task.notes);
            continue;
          }
          // A task not kept (it would not read strictly, or came since): the column from the table.
          auto tasks = rows_load_strict<ExportTaskRow>(task_rows.reset().bind(1, p.id).bind(2, col.id));
          if (!tasks) return std::move(tasks).take_error();
          if (tasks->empty()) md += "_vazia_\n";
          for (const auto& task : *tasks) markdown_task_append(md, task.title, task.due, task.notes);
        }
        std::string file = export_file_slug(p.name);
        if (const int64_t seen = ++file_names[lower_full(file)]; seen > 1) file += " (" + std::to_string(seen) + ")";
        send_file(folder / "markdown" / (file + ".md"), std::move(md));
      }
      return static_cast<int64_t>(projects->size());
    };
    auto projects = markdown();
    json_writer.wait();
    csv_writer.queue.push(piece(ExportPiece::Kind::finish));
    csv_writer.wait();
    // A table's failure first, then quorvelle.json's, then a Markdown file's, then the Markdown's own.
    if (json_writer.failed || (csv_writer.failed && csv_writer.failed_at < tables.size())) return fail(writer_error());
    TRY(json.place());
    if (csv_writer.failed) return fail(csv_writer.error);
    if (!projects) return std::move(projects).take_error();
    if (auto w = export_file_write(folder / "LEIA-ME.txt", export_readme()); !w) return std::move(w).take_error();
    test_crash_point("export-built");
    auto named = building.name(names);
    if (!named) return std::move(named).take_error();
    if (auto logged = audit_write(conn, "export.all", Json{{"rows", rows}}); !logged)
      return std::move(logged).take_error();
    OJson answer = OJson::object();
    answer["folder"] = named->string();
    answer["tables"] = static_cast<int64_t>(tables.size());
    answer["rows"] = rows;
    answer["projects"] = *projects;
    return answer;
  });
}
