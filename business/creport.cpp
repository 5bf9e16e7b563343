/*
 * Keeps numbered client reports and monthly hour packages in SQLite, and writes a finished HTML
 * page to disk. The bodies that take an AppDb first get the guard from db_lock and keep it until
 * they return, so the checks, the numbering and the write of one save belong together. Reports are
 * read along one path: reports_select adds a condition to the shared column list, creport_row
 * decodes each row by position, and report_to_json turns it into JSON. A report can change or be
 * deleted only while sent_at is null; creport_sent_body sets it once, and from then on saving and
 * deleting refuse.
 */
#include "business/creport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"
#include "pick.h"

namespace {

// The order is a contract with creport_row, which reads by index: id is 0, data is 10, created_at
// is 13. A column added in the middle shifts every index after it.
constexpr std::string_view report_columns =
    "SELECT id, scope, kind, number, project_id, company_id, title, period_from, period_to, note, data, sent_at, "
    "channel, created_at FROM client_reports";

// The limit applies to characters, not bytes: 4000 times "ã" is 8000 bytes and still passes.
constexpr size_t note_max = 4000;                 // Unicode scalar values
// That makes 44640 minutes. The message in creport_package_set_body repeats the 744, so change
// both together.
constexpr int64_t package_minutes_max = 744 * 60;  // 31 days of 24 hours

// Unicode scalar values of well-formed UTF-8: every byte that does not continue a sequence.
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  // Continuation bytes look like 10xxxxxx, so the mask leaves 0x80 for them and they add 0. "ção"
  // is the five bytes C3 A7 C3 A3 6F and counts 3.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Used only to word an error. SQLite has five storage classes, so the default branch stands for
// SQLITE_NULL.
const char* kind_name(int kind) {
  switch (kind) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

// Reads column by column; the first column of an unexpected kind is the error.
struct Cols {
  // Borrowed: the caller owns the statement, keeps it on a row while this reads, and finalizes it.
  sqlite3_stmt* s;
  // Stays empty while all reads fit. After a mismatch the getters go on and return "" or 0, so the
  // caller must look here before using any value.
  std::string err;

  // Compares the stored type and lets SQLite convert nothing: a real in column 3 gives "Invalid
  // column type real at index: 3, name: number" instead of a rounded number.
  bool want(int c, int kind, bool nullable) {
    const int k = sqlite3_column_type(s, c);
    if (k == kind || (nullable && k == SQLITE_NULL)) return true;
    // Later mismatches don't overwrite the first, which is the lowest index because creport_row
    // reads in ascending order.
    if (err.empty())
      err = "Invalid column type " + std::string(kind_name(k)) + " at index: " + std::to_string(c) + ", name: " +
            sqlite3_column_name(s, c);
    return false;
  }
  std::string text(int c) {
    if (!want(c, SQLITE_TEXT, false)) return {};
    // The text is fetched before its byte count, so that the count belongs to the UTF-8 form. The
    // copy is needed because the pointer dies with the next step of the statement.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
    return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, c)));
  }
  // Null is a valid answer here and records no error. Any other wrong type still goes through
  // text() and does.
  std::optional<std::string> opt_text(int c) {
    if (sqlite3_column_type(s, c) == SQLITE_NULL) return std::nullopt;
    return text(c);
  }
  int64_t integer(int c) { return want(c, SQLITE_INTEGER, false) ? sqlite3_column_int64(s, c) : 0; }
  std::optional<int64_t> opt_integer(int c) {
    if (sqlite3_column_type(s, c) == SQLITE_NULL) return std::nullopt;
    return integer(c);
  }
};

// The scope column of a project or company row; "" when there is no row.
Result<std::optional<std::string>> owner_scope(sqlite3* conn, std::string_view sql, int64_t id) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  // A step that returns false means either no row or a failure, so failed() decides. A missing row
  // is a success holding an empty optional, which lets report_check tell "not found" from a
  // database error.
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return std::optional<std::string>{};
  }
  return std::optional<std::string>(s.text(0));
}

// Every check of a save that needs no stored report, in their order.
Result<void> report_check(sqlite3* conn, const ClientReport& r, const std::string& title, const std::string& data) {
  if (!scope_key_check(r.scope)) return fail("escopo inválido");
  if (r.kind != "projeto" && r.kind != "extrato") return fail("tipo de relatório inválido");
  if (title.empty()) return fail("dê um título ao relatório");
  // Dates written as AAAA-MM-DD sort as text in calendar order, but only once both have passed the
  // format check, hence the order of the conditions. A period of one day, with equal ends, is
  // accepted.
  if (!date_ymd_check(r.period_from) || !date_ymd_check(r.period_to) || r.period_from > r.period_to)
    return fail("período inválido");
  // Each kind demands its own owner, but the other one may be set too; whichever ids are present
  // are verified below.
  if (r.kind == "projeto" && !r.project_id) return fail("escolha o projeto");
  if (r.kind == "extrato" && !r.company_id) return fail("escolha o cliente");
  if (scalar_count(r.note) > note_max) return fail("recado longo demais");
  // The size is that of the compact JSON in bytes, the form that gets stored.
  if (!r.data.is_object() || data.size() > creport_data_max) return fail("conteúdo do relatório inválido");
  // The owner must exist and share the report's scope; otherwise a report could show up in one
  // scope while pointing at a project of another. The three tests peel the result in turn: query
  // failed, no row, different scope.
  if (r.project_id) {
    auto scope = owner_scope(conn, "SELECT scope FROM projects WHERE id = ?1", *r.project_id);
    if (!scope) return std::move(scope).take_error();
    if (!*scope) return fail("projeto não encontrado");
    if (**scope != r.scope) return fail("o projeto é de outro escopo");
  }
  if (r.company_id) {
    auto scope = owner_scope(conn, "SELECT scope FROM companies WHERE id = ?1", *r.company_id);
    if (!scope) return std::move(scope).take_error();
    if (!*scope) return fail("cliente não encontrado");
    if (**scope != r.scope) return fail("o cliente é de outro escopo");
  }
  return {};
}

}  // namespace

// --- JSON ---

void report_to_json(const ClientReport& r, std::string& out) {
  out += "{\"id\":";
  value_json(out, r.id);
  out += ",\"scope\":";
  text_json(out, r.scope);
  out += ",\"kind\":";
  text_json(out, r.kind);
  out += ",\"number\":";
  number_json(out, r.number);
  out += ",\"projectId\":";
  value_json(out, r.project_id);
  out += ",\"companyId\":";
  value_json(out, r.company_id);
  out += ",\"title\":";
  text_json(out, r.title);
  out += ",\"periodFrom\":";
  text_json(out, r.period_from);
  out += ",\"periodTo\":";
  text_json(out, r.period_to);
  out += ",\"note\":";
  text_json(out, r.note);
  out += ",\"data\":";
  // The data goes in as a nested JSON object, not as a quoted string, so a reader needs no second
  // parse.
  out += json_write(r.data);
  out += ",\"sentAt\":";
  value_json(out, r.sent_at);
  out += ",\"channel\":";
  text_json(out, r.channel);
  out += ",\"createdAt\":";
  value_json(out, r.created_at);
  out += '}';
}

void write_json(const ClientReportList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    // The comma precedes each element except the first, so an empty list comes out as "[]".
    if (i) out += ',';
    report_to_json(l.rows[i], out);
  }
  out += ']';
}

void write_json(const PackageList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    const Package& p = l.rows[i];
    if (i) out += ',';
    out += "{\"companyId\":";
    number_json(out, p.company_id);
    out += ",\"name\":";
    text_json(out, p.name);
    out += ",\"minutes\":";
    number_json(out, p.minutes);
    out += ",\"fee\":";
    number_json(out, p.fee);
    out += '}';
  }
  out += ']';
}

// --- on a held connection ---

Result<ClientReport> creport_row(sqlite3_stmt* row) {
  Cols c{row, {}};
  ClientReport r;
  r.id = c.integer(0);
  r.scope = c.text(1);
  r.kind = c.text(2);
  r.number = c.integer(3);
  r.project_id = c.opt_integer(4);
  r.company_id = c.opt_integer(5);
  r.title = c.text(6);
  r.period_from = c.text(7);
  r.period_to = c.text(8);
  r.note = c.text(9);
  const std::string data = c.text(10);
  r.sent_at = c.opt_text(11);
  r.channel = c.text(12);
  r.created_at = c.opt_text(13);
  // One check covers all fourteen reads. It comes before the parse, so a placeholder "" in data is
  // never taken for stored content.
  if (!c.err.empty()) return fail(c.err);
  // Written by this module as compact JSON, but a text that does not read is not fatal.
  r.data = Json::parse(data, nullptr, false);
  // Only text that fails to parse is replaced by an empty object. Valid JSON of another kind, such
  // as an array, is kept as it is.
  if (r.data.is_discarded()) r.data = Json::object();
  return r;
}

namespace {

// A bare prepared statement: creport_row reads the row straight from it.
struct RawStmt {
  // Null after construction means the prepare failed and error holds the reason; reports_select
  // tests this before binding.
  sqlite3_stmt* s = nullptr;
  std::string error;
  RawStmt(sqlite3* conn, std::string_view sql) {
    if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
      // Read at once, because the next call on the connection can replace the message.
      error = sql_error(conn);
      s = nullptr;
    }
  }
  // Runs on every early return of reports_select as well. Finalizing a null statement does
  // nothing, so a failed prepare needs no special case.
  ~RawStmt() { sqlite3_finalize(s); }
  // A copy would finalize the same statement twice.
  RawStmt(const RawStmt&) = delete;
  RawStmt& operator=(const RawStmt&) = delete;
};

// Runs the report select with `tail` and one bound parameter (text or integer).
template <class P>
Result<std::vector<ClientReport>> reports_select(sqlite3* conn, std::string_view tail, const P& param) {
  // The tail becomes part of the SQL, so it has to be a literal such as "WHERE id = ?1"; values
  // belong in the bound parameter.
  const std::string sql = std::string(report_columns) + " " + std::string(tail);
  RawStmt st(conn, sql);
  if (!st.s) return fail(st.error);
  int rc;
  // The choice is made at compile time because an integer has no data() or size(), so the text
  // branch would not compile for it. SQLITE_TRANSIENT makes SQLite copy the text, which need not
  // outlive the bind.
  if constexpr (std::is_same_v<P, int64_t>)
    rc = sqlite3_bind_int64(st.s, 1, param);
  else
    rc = sqlite3_bind_text(st.s, 1, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return fail(sql_error(conn));
  std::vector<ClientReport> out;
  // The result is all or nothing: a failed step or a single row that doesn't decode drops the rows
  // read so far and returns the error.
  for (;;) {
    rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(sql_error(conn));
    auto r = creport_row(st.s);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

// Also serves as the existence check for updating, sending and deleting, which need the stored
// sent_at before they write.
Result<ClientReport> creport_load(sqlite3* conn, int64_t id) {
  auto rows = reports_select(conn, "WHERE id = ?1", id);
  if (!rows) return std::move(rows).take_error();
  if (rows->empty()) return fail("relatório não encontrado");
  return std::move(rows->front());
}

// Numbers run separately in each scope. With 1, 2 and 5 stored the next is 6, so gaps are not
// filled; in an empty scope COALESCE turns the null maximum into 0 and the first is 1. Deleting
// the highest report frees its number. The caller must hold the lock until the insert, or two
// saves could get the same number.
Result<int64_t> creport_next_number(sqlite3* conn, std::string_view scope) {
  Stmt s(conn, "SELECT COALESCE(MAX(number), 0) + 1 FROM client_reports WHERE scope = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  if (!s.step()) return fail(s.failed() ? s.error() : "relatório não encontrado");
  return s.int64(0);
}

// --- command bodies ---

Result<ClientReportList> creport_list_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // Highest number first. A scope without reports gives an empty list, not an error.
  auto rows = reports_select(g->conn(), "WHERE scope = ?1 ORDER BY number DESC", std::string_view(scope));
  if (!rows) return std::move(rows).take_error();
  return ClientReportList{std::move(*rows)};
}

Result<int64_t> creport_save_body(AppDb& db, const ClientReport& report) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // Trimmed before the check, so a title of nothing but spaces counts as empty and is refused.
  const std::string title = trim_unicode_space(report.title);
  // Json keeps object members in ascending key order, so this is the stored form as well.
  const std::string data = report.data.is_object() ? json_write(report.data) : std::string();
  TRY(report_check(conn, report, title, data));
  // An id means change that report, no id means create one. The number and the scope are settled
  // at creation and stay.
  if (report.id) {
    auto stored = creport_load(conn, *report.id);
    if (!stored) return std::move(stored).take_error();
    if (stored->sent_at)
      return fail("o relatório nº " + std::to_string(stored->number) + " já foi enviado e não muda mais: gere um novo");
    // The number was given out within the scope, so a move could collide with a number already
    // used in the other one.
    if (stored->scope != report.scope) return fail("o relatório não muda de escopo");
    // Scope, number, sent_at, channel and created_at are left out on purpose: saving never touches
    // them.
    Stmt s(conn,
           "UPDATE client_reports SET kind = ?1, project_id = ?2, company_id = ?3, title = ?4, period_from = ?5, "
           "period_to = ?6, note = ?7, data = ?8 WHERE id = ?9");
    TRY(s.bind(1, report.kind)
            .bind(2, report.project_id)
            .bind(3, report.company_id)
            .bind(4, title)
            .bind(5, report.period_from)
            .bind(6, report.period_to)
            .bind(7, report.note)
            .bind(8, data)
            .bind(9, *report.id)
            .run());
    return *report.id;
  }
  // Taken under the same guard as the insert below, which keeps the number free until it is used.
  auto number = creport_next_number(conn, report.scope);
  if (!number) return std::move(number).take_error();
  // sent_at, channel and created_at are not listed, so a new report gets whatever the table
  // defines as their defaults.
  Stmt s(conn,
         "INSERT INTO client_reports (scope, kind, number, project_id, company_id, title, period_from, period_to, "
         "note, data) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  TRY(s.bind(1, report.scope)
          .bind(2, report.kind)
          .bind(3, *number)
          .bind(4, report.project_id)
          .bind(5, report.company_id)
          .bind(6, title)
          .bind(7, report.period_from)
          .bind(8, report.period_to)
          .bind(9, report.note)
          .bind(10, data)
          .run());
  // Read while the guard is still held, before another insert on this connection can change it.
  return sqlite3_last_insert_rowid(conn);
}

Result<void> creport_sent_body(AppDb& db, int64_t id, const std::string& channel, const std::string& day) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  auto stored = creport_load(conn, id);
  if (!stored) return std::move(stored).take_error();
  // A second mark is refused, so the first date and channel stay as the record of the sending.
  if (stored->sent_at) return fail("este relatório já está marcado como enviado");
  Stmt s(conn, "UPDATE client_reports SET sent_at = ?1, channel = ?2 WHERE id = ?3");
  TRY(s.bind(1, day).bind(2, trim_unicode_space(channel)).bind(3, id).run());
  // Written last, so a refused or failed mark leaves no audit entry. Its own failure becomes the
  // result of the command.
  return audit_write(conn, "creport.sent", Json{{"channel", channel}, {"id", id}});
}

Result<void> creport_delete_body(AppDb& db, int64_t id) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  // Loading first gives a missing id its own message; a bare DELETE would match no row and raise
  // no error.
  auto stored = creport_load(conn, id);
  if (!stored) return std::move(stored).take_error();
  if (stored->sent_at) return fail("relatório enviado fica guardado como histórico");
  Stmt s(conn, "DELETE FROM client_reports WHERE id = ?1");
  return s.bind(1, id).run();
}

Result<PackageList> creport_packages_body(AppDb& db, const std::string& scope) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  // The scope lives on the company, hence the join, which also leaves out companies without a
  // package. NOCASE folds only ASCII letters, so "Ágil" sorts after "Zeta".
  Stmt s(g->conn(),
         "SELECT p.company_id, c.name, p.minutes, p.fee FROM company_packages p JOIN companies c ON c.id = "
         "p.company_id WHERE c.scope = ?1 ORDER BY c.name COLLATE NOCASE");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  PackageList out;
  while (s.step()) out.rows.push_back(Package{s.int64(0), s.text(1), s.int64(2), s.int64(3)});
  // The loop ends in the same way at the last row and on an error; without this test a cut-off
  // list would pass as complete.
  if (s.failed()) return fail(s.error());
  return out;
}

Result<void> creport_package_set_body(AppDb& db, int64_t company, const std::optional<int64_t>& minutes,
                                      int64_t fee) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  sqlite3* conn = g->conn();
  {
    // Comes before both branches, so an unknown company is an error even when its package is being
    // removed. The block ends the life of this statement before the write is prepared.
    Stmt s(conn, "SELECT id FROM companies WHERE id = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, company);
    if (!s.step()) return fail(s.failed() ? s.error() : "cliente não encontrado");
  }
  // No minutes means remove the package; the fee is ignored in that case.
  if (!minutes) {
    Stmt s(conn, "DELETE FROM company_packages WHERE company_id = ?1");
    return s.bind(1, company).run();
  }
  // 44640 minutes pass and 44641 do not. A fee of 0 is allowed.
  if (*minutes < 1 || *minutes > package_minutes_max || fee < 0)
    return fail("pacote inválido: horas por mês entre 1 e 744");
  // A company has at most one package, so setting it again replaces minutes and fee. SQLite
  // accepts this conflict target only with a unique index or primary key on company_id.
  Stmt s(conn,
         "INSERT INTO company_packages (company_id, minutes, fee) VALUES (?1, ?2, ?3) ON CONFLICT(company_id) DO "
         "UPDATE SET minutes = excluded.minutes, fee = excluded.fee");
  return s.bind(1, company).bind(2, *minutes).bind(3, fee).run();
}

Result<void> creport_write_html_body(const std::string& path, const std::string& html) {
  auto checked = save_path_check(path, "html");
  if (!checked) return std::move(checked).take_error();
  const std::string& target = *checked;
  // The lowered copy serves only the comparison, so "Maio.HTML" passes and keeps its spelling on
  // disk.
  std::string lower = target;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The length is tested first because the unsigned subtraction would wrap for a path shorter than
  // five characters.
  if (lower.size() < 5 || lower.compare(lower.size() - 5, 5, ".html") != 0) return fail("salve com a extensão .html");
  if (html.size() > creport_html_max) return fail("página inválida");
  // Whitespace before the doctype is tolerated. A byte order mark is not whitespace here, so a
  // page that starts with one is refused.
  size_t start = 0;
  while (start < html.size() && (html[start] == ' ' || html[start] == '\t' || html[start] == '\n' ||
                                 html[start] == '\r' || html[start] == '\f' || html[start] == '\v'))
    ++start;
  constexpr std::string_view doctype = "<!doctype html";
  // start never exceeds the size, so the subtraction can't wrap. The doctype text has 14
  // characters; an empty or all-blank page has 0 left and fails here, which keeps the loop below
  // within bounds.
  if (html.size() - start < doctype.size()) return fail("página inválida");
  for (size_t i = 0; i < doctype.size(); ++i) {
    char ch = html[start + i];
    // Only the page is lowered, as the pattern is lowercase already: "<!DOCTYPE html>" passes,
    // while two spaces before "html" do not.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != doctype[i]) return fail("página inválida");
  }
  // Takes the error number as an argument so that errno is read at the failing call, before the
  // string work here can change it. The message shows only the file name, not the folder.
  auto failed = [&](int err) {
    const std::string name = std::filesystem::path(target).filename().string();
    return fail("não deu para gravar " + text_in_message(name) + ": " + sys_error_text(err));
  };
  // O_TRUNC empties an existing file right here, which is why every check of path and content has
  // to come earlier.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno);
  if (const int err = fd_write_all(fd, html); err != 0) {
    ::close(fd);
    // Reports the error saved from the write, which the close just before could not overwrite.
    return failed(err);
  }
  // Some file systems report a failed write only on close, so success is not claimed until it
  // returns 0.
  if (::close(fd) != 0) return failed(errno);
  return {};
}
