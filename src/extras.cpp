#include "extras.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ai.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"
#include "pick.h"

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
    std::string_view h = entry;
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.front()))) h.remove_prefix(1);
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.back()))) h.remove_suffix(1);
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

std::filesystem::path path_tmp_sibling(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  if (path.empty() || parent.empty() || path == path.root_path()) {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
  }
  return parent / "tmp";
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

struct IcsEvent {
  std::string key;
  bool timed;
  std::string start, end, summary, description;
};

std::string ics_event_text(const IcsEvent& e, std::string_view stamp) {
  std::vector<std::string> lines = {"BEGIN:VEVENT", "UID:" + e.key + "@" + std::string(ics_uid_suffix),
                                    "DTSTAMP:" + std::string(stamp)};
  if (e.timed) {
    lines.push_back("DTSTART:" + e.start);
    lines.push_back("DTEND:" + e.end);
  } else {
    lines.push_back("DTSTART;VALUE=DATE:" + e.start);
    lines.push_back("DTEND;VALUE=DATE:" + e.end);
  }
  lines.push_back("SUMMARY:" + ics_escape(e.summary));
  if (!e.description.empty()) lines.push_back("DESCRIPTION:" + ics_escape(e.description));
  lines.push_back("END:VEVENT");
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += ics_fold(lines[i]);
  }
  return out;
}

IcsEvent ics_all_day(std::string key, std::string_view day, std::string summary, std::string description) {
  return {std::move(key),        false, text_digits_only(day).substr(0, 8), ics_next_day(day), std::move(summary),
          std::move(description)};
}

IcsEvent ics_timed(std::string key, std::string_view at, int64_t minutes, std::string summary,
                   std::string description) {
  return {std::move(key),       true,
          ics_compact_time(at), ics_compact_time(ics_block_end(at, minutes)),
          std::move(summary),   std::move(description)};
}

}  // namespace

std::string ics_block_end(std::string_view start, int64_t minutes) {
  int64_t minute = int64_t{part_number(start, 11, 2, 0)} * 60 + part_number(start, 14, 2, 0) + minutes;
  minute = std::clamp<int64_t>(minute, 0, 1439);
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%02d:%02d", static_cast<int>(minute / 60), static_cast<int>(minute % 60));
  return std::string(start.substr(0, std::min<size_t>(10, start.size()))) + buf;
}

std::string ics_next_day(std::string_view day) {
  int y = part_number(day, 0, 4, 2000), m = part_number(day, 5, 2, 1), d = part_number(day, 8, 2, 1);
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int length = m == 2 ? (leap ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
  if (++d > length) {
    d = 1;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

std::string ics_compact_time(std::string_view at) {
  std::string digits = text_digits_only(at);
  return digits.substr(0, std::min<size_t>(8, digits.size())) + "T" +
         (digits.size() > 8 ? digits.substr(8, 4) : std::string()) + "00";
}

std::string ics_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ics_fold(std::string_view line) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) != 0x80) {  // a scalar value starts here
      if (count == 73) {
        out += "\r\n ";
        count = 0;
      }
      ++count;
    }
    out += line[i];
  }
  return out;
}

Result<Json> extras_ics_save(AppDb& db, const std::string& path, const std::string& stamp) {
  auto file = save_path_check(path, "ics");
  if (!file) return std::move(file).take_error();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    std::vector<std::string> events;
    auto add = [&](const IcsEvent& e) { events.push_back(ics_event_text(e, stamp)); };
    {
      Stmt s(conn,
             "SELECT t.id, t.title, t.due, t.sched_start, t.sched_min, p.name FROM tasks t "
             "JOIN projects p ON p.id = t.project_id LEFT JOIN board_columns c ON c.id = t.column_id "
             "WHERE p.archived_at IS NULL AND coalesce(c.done, 0) = 0 "
             "AND (t.due IS NOT NULL OR t.sched_start IS NOT NULL)");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        const std::string id = std::to_string(s.int64(0)), title = s.text(1), project = "Projeto: " + s.text(5);
        if (auto start = s.opt_text(3); start && ics_time_ok(*start))
          add(ics_timed("bloco-" + id, *start, s.opt_int64(4).value_or(30), title, project));
        if (auto due = s.opt_text(2); due && due->size() == 10 && ics_day_ok(*due))
          add(ics_all_day("prazo-" + id, *due, "Prazo: " + title, project));
      }
      if (s.failed()) return fail(s.error());
    }
    {
      Stmt s(conn,
             "SELECT o.id, o.title, o.follow_up_at, o.follow_up, c.name FROM opportunities o "
             "JOIN companies c ON c.id = o.company_id "
             "WHERE o.follow_up_at IS NOT NULL AND o.stage NOT IN ('ganho', 'perdido')");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        const std::string key = "followup-" + std::to_string(s.int64(0)), title = s.text(1), at = s.text(2),
                          next = s.text(3), summary = "Follow-up: " + s.text(4);
        const bool blank = next.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
        const std::string description = blank ? title : next + " (" + title + ")";
        if (at.size() >= 16) {
          if (ics_time_ok(at)) add(ics_timed(key, at, 15, summary, description));
        } else if (ics_day_ok(at)) {
          add(ics_all_day(key, at, summary, description));
        }
      }
      if (s.failed()) return fail(s.error());
    }
    {
      Stmt s(conn, "SELECT id, kind, description, amount, due FROM transactions WHERE paid_at IS NULL");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        const std::string due = s.text(4);
        if (!ics_day_ok(due)) continue;
        const std::string label = s.text(1) == "in" ? "A receber" : "A pagar";
        add(ics_all_day("conta-" + std::to_string(s.int64(0)), due,
                        label + ": " + s.text(2) + " (" + ics_cents(s.int64(3)) + ")", ""));
      }
      if (s.failed()) return fail(s.error());
    }
    std::string text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quorvelle//Agenda//PT\r\nCALSCALE:GREGORIAN\r\n"
        "X-WR-CALNAME:Quorvelle\r\n";
    for (size_t i = 0; i < events.size(); ++i) {
      if (i) text += "\r\n";
      text += events[i];
    }
    if (!events.empty()) text += "\r\n";
    text += "END:VCALENDAR\r\n";
    if (auto written = file_write_replace(*file, text); !written) return std::move(written).take_error();
    return Json(static_cast<int64_t>(events.size()));
  });
}
