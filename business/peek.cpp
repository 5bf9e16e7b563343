/*
 * Lets a user look inside one backup version without restoring it, compare it with the live data
 * and bring single deleted items back. Opening a version writes its plain database to a temporary
 * copy and records that in `view`; listing, counting and bringing take the path from there and
 * fail when none is open. Reads use a fresh connection where the copy is `main` and the live file
 * is `now`, while bringing works on the app's own connection, with the live data as `main` and the
 * copy as `peek`. The select of each kind is a template over the schema name, so one text
 * describes an item on both sides.
 */
#include "business/peek.h"

#include <algorithm>

#include "business/cloud/config.h"
#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/cloud/temp.h"
#include "common/files.h"
#include "common/poison.h"
#include "common/text.h"
#include "extras.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* lock_broken = "consulta do backup indisponível (trava quebrada)";
// Applied after sorting deleted and changed rows first, so a long list loses its unchanged rows
// before those.
constexpr size_t list_limit = 300;

struct PeekView {
  std::string file;
  fs::path copy;
  std::string at;
};

// Held for the whole of an opening, with view_lock taken inside it; view_lock itself is held only
// for short reads and swaps of `view`.
PoisonMutex open_lock;
PoisonMutex view_lock;
std::optional<PeekView> view;  // guarded by view_lock

// The token is the copy's file name without its extension, so a new copy brings a new token.
std::string token_of(const fs::path& copy) { return copy.stem().string(); }

// Quotes inside the name are doubled: a"b becomes "a""b".
std::string ident_quote(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// Cents as "1234,50": two decimals, a comma, no thousands separator.
std::string money(const std::string& cents) {
  // The cast makes both the division and the remainder integer ones. The sign is written apart
  // because it would be lost below one unit: -5 gives '-', then 0 and 05, so "-0,05".
  const std::string x = "CAST(" + cents + " AS INTEGER)";
  return "(CASE WHEN " + x + " < 0 THEN '-' ELSE '' END || printf('%d,%02d', abs(" + x + ") / 100, abs(" + x +
         ") % 100))";
}

// The elements of a JSON array column, or none when the text is not an array.
std::string json_items(const std::string& column) {
  // json_type raises an error on malformed text, so json_valid is tested first. The empty array
  // stands in for bad or null text, and the row is still listed, without items.
  return "json_each(CASE WHEN json_valid(" + column + ") AND json_type(" + column + ") = 'array' THEN " + column +
         " ELSE '[]' END)";
}

// Every select must yield id, title, sub, body and ord, the names peek_compare_sql reads. The
// texts lean on null: `||` with a null part gives null and concat_ws skips it, so a label such as
// 'prazo ' disappears together with its missing value.
std::vector<PeekKind> build_kinds() {
  const std::string lf = "char(10)";
  std::vector<PeekKind> k;
  // A finished, archived project with three tasks gets the sub "concluído · 3 tarefa(s) ·
  // arquivado".
  k.push_back({"projects",
               {"name", "description", "status", "archived_at"},
               false,
               false,
               "SELECT p.id AS id, p.name AS title, "
               "NULLIF(concat_ws(' · ', replace(p.status, 'concluido', 'concluído'), "
               "(SELECT count(*) FROM {s}.tasks t WHERE t.project_id = p.id) || ' tarefa(s)', "
               "CASE WHEN p.archived_at IS NOT NULL THEN 'arquivado' END), '') AS sub, "
               "NULLIF(p.description, '') AS body, lower(p.name) AS ord FROM {s}.projects p"});
  // Project and column names are looked up in the task's own schema, so the old side shows the old
  // names. Checklist entries become "[x] text" or "[ ] text" in array order; only a JSON true
  // counts as done, and entries without a text are left out.
  k.push_back({"tasks",
               {"title", "notes", "project_id", "column_id", "due", "done_at", "priority", "checklist"},
               true,
               false,
               "SELECT t.id AS id, t.title AS title, "
               "NULLIF(concat_ws(' · ', COALESCE((SELECT name FROM {s}.projects WHERE id = t.project_id), "
               "'projeto apagado'), COALESCE((SELECT name FROM {s}.board_columns WHERE id = t.column_id), "
               "'sem coluna'), 'prazo ' || t.due, CASE WHEN t.done_at IS NOT NULL THEN 'concluída' END), '') AS sub, "
               "NULLIF(concat_ws(" +
                   lf + " || " + lf +
                   ", NULLIF(t.notes, ''), "
                   "(SELECT group_concat(CASE WHEN json_type(value, '$.done') = 'true' THEN '[x] ' ELSE '[ ] ' END || "
                   "json_extract(value, '$.text'), " +
                   lf + " ORDER BY key) FROM " + json_items("t.checklist") +
                   " WHERE type = 'object' AND json_extract(value, '$.text') IS NOT NULL)), '') AS body, "
                   "lower(t.title) AS ord FROM {s}.tasks t"});
  // The 'Contatos:' heading is joined to the list with `||`, so it goes away when there are no
  // contacts. Contacts appear in the body but are not among the compared columns: an edited
  // contact alone leaves its company 'same'.
  k.push_back({"companies",
               {"name", "segment", "city", "phone", "site", "instagram", "notes"},
               true,
               false,
               "SELECT c.id AS id, c.name AS title, "
               "NULLIF(concat_ws(' · ', NULLIF(c.segment, ''), NULLIF(c.city, ''), "
               "(SELECT count(*) FROM {s}.contacts k WHERE k.company_id = c.id) || ' contato(s)'), '') AS sub, "
               "NULLIF(concat_ws(" +
                   lf +
                   ", 'Telefone: ' || NULLIF(c.phone, ''), 'Site: ' || NULLIF(c.site, ''), "
                   "'Instagram: ' || NULLIF(c.instagram, ''), NULLIF(c.notes, ''), 'Contatos:' || " +
                   lf +
                   " || (SELECT group_concat(concat_ws(' · ', k.name, NULLIF(k.role, ''), NULLIF(k.phone, ''), "
                   "NULLIF(k.email, '')), " +
                   lf +
                   " ORDER BY k.id) FROM {s}.contacts k WHERE k.company_id = c.id)), "
                   "'') AS body, lower(c.name) AS ord FROM {s}.companies c"});
  // Kind "proposta", number 7 and title "Site" give "Proposta nº 0007 · Site"; an item of quantity
  // 2, name "Logo" and value 15000 gives "2 × Logo · R$ 150,00". Items lacking any of the three
  // keys are skipped.
  k.push_back({"documents",
               {"title", "status", "body", "items", "version", "client_name"},
               false,
               true,
               "SELECT d.id AS id, upper(substr(d.kind, 1, 1)) || substr(d.kind, 2) || ' nº ' || "
               "printf('%04d', d.number) || ' · ' || d.title AS title, "
               "NULLIF(concat_ws(' · ', d.status, NULLIF(d.client_name, ''), 'v' || d.version, d.issued_at), '') "
               "AS sub, NULLIF(concat_ws(" +
                   lf + " || " + lf +
                   ", (SELECT group_concat(json_extract(value, '$.qty') "
                   "|| ' × ' || json_extract(value, '$.name') || ' · R$ ' || " +
                   money("json_extract(value, '$.value')") + ", " + lf + " ORDER BY key) FROM " +
                   json_items("d.items") +
                   " WHERE type = 'object' AND json_type(value, '$.qty') IS NOT NULL AND json_type(value, '$.name') "
                   "IS NOT NULL AND json_type(value, '$.value') IS NOT NULL), NULLIF(d.body, '')), '') AS body, "
                   "d.id AS ord FROM {s}.documents d"});
  // The sign comes from `kind`, not from the amount: 'in' gives "+ R$ " and anything else "− R$ ".
  k.push_back({"transactions",
               {"description", "kind", "amount", "due", "paid_at", "category", "account", "notes"},
               true,
               true,
               "SELECT x.id AS id, x.description AS title, "
               "NULLIF(concat_ws(' · ', CASE WHEN x.kind = 'in' THEN '+ R$ ' ELSE '− R$ ' END || " +
                   money("x.amount") +
                   ", 'vence ' || x.due, CASE WHEN x.paid_at IS NULL THEN 'previsto' ELSE 'pago em ' || x.paid_at "
                   "END, NULLIF(x.account, ''), NULLIF(x.category, '')), '') AS sub, NULLIF(x.notes, '') AS body, "
                   "x.due AS ord FROM {s}.transactions x"});
  return k;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty one matches everywhere.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The link label of a reference whose target is gone.
std::string link_label(std::string_view table) {
  // Each label is the start of the refusal that peek_row_copy completes with "também foi apagado".
  if (table == "projects") return "O projeto desta tarefa";
  if (table == "companies") return "O cliente deste item";
  if (table == "board_columns") return "A coluna desta tarefa";
  return "Um item ligado a este";
}

// SQLITE_TRANSIENT has SQLite take its own copy of texts and blobs, so the value need not outlive
// the call. Types not listed bind as null.
int value_bind(sqlite3_stmt* s, int i, const SqlValue& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      return sqlite3_bind_int64(s, i, v.i);
    case SQLITE_FLOAT:
      return sqlite3_bind_double(s, i, v.d);
    case SQLITE_TEXT:
      return sqlite3_bind_text(s, i, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    case SQLITE_BLOB:
      return sqlite3_bind_blob(s, i, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
    default:
      return sqlite3_bind_null(s, i);
  }
}

// Owns one statement for reading and binding values with their SQLite type. `s` stays null when
// preparing fails, so callers test it before use; finalizing null does nothing. Copying is barred
// because two owners would finalize the same statement.
struct RawStmt {
  sqlite3_stmt* s = nullptr;
  RawStmt(sqlite3* conn, const std::string& sql) { sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr); }
  ~RawStmt() { sqlite3_finalize(s); }
  RawStmt(const RawStmt&) = delete;
  RawStmt& operator=(const RawStmt&) = delete;
};

// Removes every "consulta-" copy of `tmp` (left by an ended process). Failures are ignored.
void stale_copies_remove(const fs::path& tmp) {
  std::error_code ec;
  // Paths are collected before anything is removed, since it is unspecified whether a directory
  // iterator notices entries deleted during the walk.
  std::vector<fs::path> gone;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("consulta-")) gone.push_back(it->path());
  for (const auto& p : gone) fs::remove(p, ec);
}

OJson tabs_json(const std::vector<PeekKindCount>& counts) {
  OJson out = OJson::array();
  for (const auto& c : counts) out.push_back(peek_kind_count_json(c));
  return out;
}

}  // namespace

const std::vector<PeekKind>& peek_kinds() {
  // Built once, on first use, and never changed, so the pointers given out by peek_kind_find stay
  // valid while the program runs.
  static const std::vector<PeekKind> kinds = build_kinds();
  return kinds;
}

// The key is also the table name put into the SQL, so text from a caller has to pass through here
// first; the query builders take the PeekKind, not the raw key.
Result<const PeekKind*> peek_kind_find(std::string_view key) {
  for (const auto& k : peek_kinds())
    if (k.key == key) return &k;
  return fail("tipo inválido");
}

// With schema "now", "{s}.tasks" becomes "now.tasks", in the subqueries as well.
std::string peek_kind_select(const PeekKind& kind, std::string_view schema) {
  return replace_all(kind.select, "{s}", schema);
}

// Gives an empty list for a table that does not exist and for a failed read, so callers see both
// as having no columns.
std::vector<std::string> peek_table_columns(sqlite3* conn, std::string_view schema, std::string_view table) {
  Stmt s(conn, "SELECT name FROM pragma_table_info(?1, ?2)");
  std::vector<std::string> out;
  if (!s.ok()) return out;
  s.bind(1, table).bind(2, schema);
  while (s.step()) out.push_back(s.text(0));
  // A read that broke off halfway would pass for a table with fewer columns, so nothing is
  // returned instead.
  if (s.failed()) out.clear();
  return out;
}

// Builds the select behind both the counts and the list: one row per item of the version, with
// `st` as 'deleted', 'changed' or 'same'. Items that exist only in the live data do not appear.
std::string peek_compare_sql(sqlite3* conn, const PeekKind& kind) {
  const auto in_main = peek_table_columns(conn, "main", kind.key);
  const auto in_now = peek_table_columns(conn, "now", kind.key);
  auto has = [](const std::vector<std::string>& cols, std::string_view c) {
    return std::find(cols.begin(), cols.end(), c) != cols.end();
  };
  std::string cond;
  for (std::string_view c : kind.compared) {
    // A column that one side lacks is not compared; otherwise a version with an older table layout
    // could not be compared at all.
    if (!has(in_main, c) || !has(in_now, c)) continue;
    if (!cond.empty()) cond += " OR ";
    const std::string q = ident_quote(c);
    // IS NOT treats null as a value: null against null is equal, null against an empty text is a
    // change.
    cond += "vr." + q + " IS NOT n." + q;
  }
  // Without a shared column there is nothing to differ in, and the CASE still needs a condition.
  if (cond.empty()) cond = "0";
  const std::string t = ident_quote(kind.key);
  // `v` carries the display texts and `vr` the raw row with the columns to compare. The match
  // needs created_at as well as id: when the live item 12 was created at another moment, it is a
  // different item under a reused number, and the version's item 12 counts as deleted.
  return "SELECT v.id AS id, v.title AS title, COALESCE(v.sub, '') AS sub, COALESCE(v.body, '') AS body, "
         "v.ord AS ord, CASE WHEN n.id IS NULL THEN 'deleted' WHEN " +
         cond + " THEN 'changed' ELSE 'same' END AS st FROM (" + peek_kind_select(kind, "main") + ") v JOIN main." + t +
         " vr ON vr.id = v.id LEFT JOIN now." + t + " n ON n.id = v.id AND n.created_at IS vr.created_at";
}

OJson peek_kind_count_json(const PeekKindCount& c) {
  OJson j = OJson::object();
  j["kind"] = c.kind;
  j["total"] = c.total;
  j["deleted"] = c.deleted;
  j["changed"] = c.changed;
  return j;
}

// A failure leaves the counts at their initial values and reports no error, so one unreadable kind
// does not stop the other tabs.
PeekKindCount peek_kind_count(sqlite3* conn, const PeekKind& kind) {
  PeekKindCount out{std::string(kind.key)};
  // Each comparison yields 1 or 0, so the sums count matching rows; a sum over no rows is null,
  // hence the COALESCE.
  Stmt s(conn, "SELECT count(*), COALESCE(sum(st = 'deleted'), 0), COALESCE(sum(st = 'changed'), 0) FROM (" +
                   peek_compare_sql(conn, kind) + ")");
  if (!s.ok() || !s.step()) return out;
  for (int i = 0; i < 3; ++i)
    if (s.kind(i) != SQLITE_INTEGER) return out;
  out.total = s.int64(0);
  out.deleted = s.int64(1);
  out.changed = s.int64(2);
  return out;
}

std::vector<PeekKindCount> peek_tab_counts(sqlite3* conn) {
  std::vector<PeekKindCount> out;
  for (const auto& k : peek_kinds()) out.push_back(peek_kind_count(conn, k));
  return out;
}

// Needs a copy already written to disk. The live file is attached with its current key, then
// query_only blocks writes to either database through this connection.
Result<Conn> peek_connect(const fs::path& copy, const fs::path& live) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(copy.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails, so it gets its owner before the
  // result code is looked at.
  Conn c(raw);
  if (rc != SQLITE_OK) return fail(raw ? sql_error(raw) : sql_code_text(rc));
  TRY(db_attach(c.get(), live, "now", db_key_current()));
  TRY(sql_exec(c.get(), "PRAGMA query_only = 1"));
  return c;
}

// Without a token, closes whatever is open. With one, closes only the view it names, so a late
// close from an earlier view does not remove the copy of a newer one.
void peek_close(const std::optional<std::string>& token) {
  auto g = view_lock.lock();
  if (g.poisoned() || !view) return;
  if (token && *token != token_of(view->copy)) return;
  fs::path copy = std::move(view->copy);
  view.reset();
  db_sidecars_remove(copy);
}

// Hands out a copy of the path, as the lock ends with the return.
Result<fs::path> peek_copy_path() {
  auto g = view_lock.lock();
  if (g.poisoned()) return fail(lock_broken);
  if (!view) return fail(std::string(peek_none_open));
  return view->copy;
}

std::optional<PeekStatus> peek_status() {
  auto g = view_lock.lock();
  if (g.poisoned() || !view) return std::nullopt;
  return PeekStatus{view->file, view->at};
}

// Puts the row's values in the order of `names`, which must be the order of the insert's column
// list. A name absent from the row gets a default SqlValue.
std::vector<SqlValue> peek_row_values(const std::vector<std::string>& names, const RowMap& row) {
  std::vector<SqlValue> out;
  out.reserve(names.size());
  for (const auto& n : names) {
    auto it = row.find(n);
    out.push_back(it == row.end() ? SqlValue{} : it->second);
  }
  return out;
}

Result<int64_t> peek_row_copy(sqlite3* conn, std::string_view table, int64_t id, const RowMap& overrides) {
  PeekShapes shapes;
  return peek_row_copy(conn, table, id, overrides, shapes);
}

// Copies one row from `peek` into `main` and answers its id there. The caller must have attached
// `peek` and owns the transaction, because a later failure may have to undo this row. `shapes`
// keeps the table layout between calls, so copying many rows of a table reads it once.
Result<int64_t> peek_row_copy(sqlite3* conn, std::string_view table, int64_t id, const RowMap& overrides,
                              PeekShapes& shapes) {
  const std::string t = ident_quote(table);
  auto known = shapes.find(table);
  if (known == shapes.end()) {
    PeekTableShape shape;
    // Only columns present on both sides are copied. Those new in the live table are left out of
    // the insert and take their defaults.
    const auto live_cols = peek_table_columns(conn, "main", table);
    const auto version_cols = peek_table_columns(conn, "peek", table);
    for (const auto& c : live_cols)
      if (std::find(version_cols.begin(), version_cols.end(), c) != version_cols.end()) shape.cols.push_back(c);
    known = shapes.emplace(std::string(table), std::move(shape)).first;
  }
  PeekTableShape& shape = known->second;
  std::vector<std::string> cols = shape.cols;
  const std::string not_found = "item não encontrado na versão";
  if (cols.empty()) return fail(not_found);

  RowMap row;
  {
    std::string list;
    for (const auto& c : cols) list += (list.empty() ? "" : ", ") + ident_quote(c);
    RawStmt s(conn, "SELECT " + list + " FROM peek." + t + " WHERE id = ?1");
    if (!s.s) return fail(not_found);
    sqlite3_bind_int64(s.s, 1, id);
    if (sqlite3_step(s.s) != SQLITE_ROW) return fail(not_found);
    for (size_t i = 0; i < cols.size(); ++i) row[cols[i]] = sql_value_read(s.s, static_cast<int>(i));
  }
  // Overrides win over the version's values, but one for a column the two sides do not share has
  // no effect, as the insert names only shared columns.
  for (const auto& [k, v] : overrides) row[k] = v;

  // Constraints and links are read only once a row has been found, and then kept in the shape for
  // the next call.
  if (!shape.read_rest) {
    {
      Stmt s(conn, "SELECT name FROM pragma_table_info(?1, 'main') WHERE \"notnull\" = 1");
      if (!s.ok()) return fail(s.error());
      s.bind(1, table);
      while (s.step()) shape.required.push_back(s.text(0));
    }
    {
      // A null "to" means the link points at the parent's primary key, taken here to be `id`.
      Stmt s(conn, "SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?1, 'main')");
      if (!s.ok()) return fail(s.error());
      s.bind(1, table);
      while (s.step()) shape.fks.push_back({s.text(0), s.text(1), s.is_null(2) ? "id" : s.text(2)});
    }
    shape.read_rest = true;
  }
  const std::vector<std::string>& required = shape.required;
  const std::vector<PeekTableShape::Fk>& fks = shape.fks;
  // Checks that what the row points at still exists in the live data. A missing target moves a
  // task to another column, refuses the copy when the link is required, or clears the link when it
  // is optional.
  for (const auto& fk : fks) {
    // An overridden link is taken as given, without a check.
    if (overrides.count(fk.from)) continue;
    auto it = row.find(fk.from);
    if (it == row.end() || it->second.type == SQLITE_NULL) continue;
    {
      RawStmt check(conn,
                    "SELECT 1 FROM main." + ident_quote(fk.table) + " WHERE " + ident_quote(fk.to) + " = ?1 LIMIT 1");
      if (!check.s) continue;
      value_bind(check.s, 1, it->second);
      int rc = sqlite3_step(check.s);
      if (rc != SQLITE_DONE) continue;  // found, or the check did not run
    }
    // A task whose column is gone goes to the first column of its project by `ord`; with no
    // project or no columns the link is left empty.
    if (table == "tasks" && fk.from == "column_id") {
      SqlValue first;
      auto project = row.find("project_id");
      if (project != row.end() && project->second.type != SQLITE_NULL) {
        RawStmt s(conn, "SELECT id FROM main.board_columns WHERE project_id = ?1 ORDER BY ord LIMIT 1");
        if (s.s) {
          value_bind(s.s, 1, project->second);
          if (sqlite3_step(s.s) == SQLITE_ROW) first = sql_value_read(s.s, 0);
        }
      }
      it->second = first;
    } else if (std::find(required.begin(), required.end(), fk.from) != required.end()) {
      return fail(link_label(fk.table) + " também foi apagado. Use \"Copiar texto\" ou restaure a versão inteira.");
    } else {
      it->second = SqlValue{};
    }
  }

  {
    // The old id is kept while it is free. When another live row has taken it, `id` is dropped
    // from the insert and SQLite assigns a new one.
    Stmt taken(conn, "SELECT count(*) FROM main." + t + " WHERE id = ?1");
    if (!taken.ok()) return fail(taken.error());
    taken.bind(1, id);
    if (!taken.step()) return fail(taken.failed() ? taken.error() : sql_error(conn));
    if (taken.int64(0) > 0) cols.erase(std::remove(cols.begin(), cols.end(), "id"), cols.end());
  }
  std::string names, marks;
  for (size_t i = 0; i < cols.size(); ++i) {
    names += (i ? ", " : "") + ident_quote(cols[i]);
    // Numbered marks match the binding positions: two columns give "?1, ?2".
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  RawStmt insert(conn, "INSERT INTO main." + t + " (" + names + ") VALUES (" + marks + ")");
  if (!insert.s) return fail(sql_error(conn));
  const auto values = peek_row_values(cols, row);
  for (size_t i = 0; i < values.size(); ++i) value_bind(insert.s, static_cast<int>(i + 1), values[i]);
  if (sqlite3_step(insert.s) != SQLITE_DONE) return fail(sql_error(conn));
  return sqlite3_last_insert_rowid(conn);
}

// Opens a version for viewing and answers its token, details and tab counts. The database lock
// covers only the reading of the settings, not the opening and writing of the file.
Result<OJson> cloud_peek_open(AppDb& db, const std::string& file) {
  auto c = with_db_lock(db, [](sqlite3* conn) -> Result<cloud::Config> { return cloud_config_read(conn); });
  if (!c) return std::move(c).take_error();
  auto key = cloud_key_load(c->set);
  if (!key) return std::move(key).take_error();
  if (!*key) return fail("a chave do backup não está neste computador");
  auto path = cloud_version_path(c->folder, file);
  if (!path) return std::move(path).take_error();

  // Held to the end, because stale_copies_remove deletes by name prefix and would take away a copy
  // that a second opening was still writing.
  auto opening = open_lock.lock();
  if (opening.poisoned()) return fail(lock_broken);
  // The previous view is closed before the new file is read, so a failure from here on leaves no
  // view open.
  peek_close(std::nullopt);
  const fs::path tmp = path_tmp_sibling(db.db_path);
  stale_copies_remove(tmp);
  auto opened = cloud_file_open(*path, **key);
  if (!opened) return std::move(opened).take_error();
  auto made = temp_db_path(tmp, "consulta-");
  if (!made) return std::move(made).take_error();
  TempDb copy = std::move(*made);
  {
    // The block frees the plain bytes as soon as they are on disk, before the counting starts.
    std::string plain = std::move(opened->plain);
    TRY(temp_db_write(copy.path(), plain));
  }
  test_crash_point("peek-copy-written");
  // The connection closes at the end of the block, before the copy is published in `view`.
  std::vector<PeekKindCount> counts;
  {
    auto conn = peek_connect(copy.path(), db.db_path);
    if (!conn) return std::move(conn).take_error();
    counts = peek_tab_counts(conn->get());
  }

  OJson out = OJson::object();
  out["token"] = token_of(copy.path());
  out["file"] = file;
  out["at"] = opened->meta.at;
  out["device"] = opened->meta.device;
  out["tabs"] = tabs_json(counts);
  {
    auto g = view_lock.lock();
    if (g.poisoned()) return fail(lock_broken);
    // Recorded last, so other calls never find a copy that is half written or that failed to open.
    view = PeekView{file, copy.keep(), opened->meta.at};
  }
  return out;
}

// Counts again against the live data of the moment, so an item brought back or deleted since the
// opening is reflected.
Result<OJson> cloud_peek_tabs(AppDb& db) {
  auto copy = peek_copy_path();
  if (!copy) return std::move(copy).take_error();
  auto conn = peek_connect(*copy, db.db_path);
  if (!conn) return std::move(conn).take_error();
  return tabs_json(peek_tab_counts(conn->get()));
}

Result<OJson> cloud_peek_list(AppDb& db, const std::string& kind_key, const std::string& filter, const std::string& q) {
  auto copy = peek_copy_path();
  if (!copy) return std::move(copy).take_error();
  auto kind = peek_kind_find(kind_key);
  if (!kind) return std::move(kind).take_error();
  const PeekKind& k = **kind;
  // An unknown filter is treated as "all", not refused.
  const std::string state = filter == "deleted" || filter == "changed" ? filter : "all";
  auto conn = peek_connect(*copy, db.db_path);
  if (!conn) return std::move(conn).take_error();
  const std::string text = trim_unicode_space(q);
  // A blank search leaves the pattern empty, which the query reads as no search; "logo" becomes
  // "%logo%" and is looked for in title, sub and body.
  const std::string pattern = text.empty() ? "" : "%" + text + "%";

  struct PeekRow {
    int64_t id;
    std::string title, sub, body, st;
  };
  std::vector<PeekRow> rows;
  {
    Stmt s(conn->get(), "SELECT id, title, sub, body, st FROM (" + peek_compare_sql(conn->get(), k) +
                            ") WHERE (?1 = 'all' OR st = ?1) AND (?2 = '' OR title LIKE ?2 OR sub LIKE ?2 OR body "
                            "LIKE ?2) ORDER BY CASE st WHEN 'deleted' THEN 0 WHEN 'changed' THEN 1 ELSE 2 END, ord " +
                            (k.newest_first ? "DESC" : "ASC") + ", id LIMIT " + std::to_string(list_limit));
    // A version without one of the tables the select names cannot prepare it, and shows an empty
    // list instead of an error.
    if (!s.ok()) return OJson::array();
    s.bind(1, state).bind(2, pattern);
    while (s.step()) {
      // sub and body are never null, thanks to the COALESCE in the comparison, but a null title
      // ends the whole list with an error.
      if (s.kind(0) != SQLITE_INTEGER) return fail(sqlite3_errstr(SQLITE_MISMATCH));
      for (int i = 1; i <= 4; ++i)
        if (s.kind(i) != SQLITE_TEXT) return fail(sqlite3_errstr(SQLITE_MISMATCH));
      rows.push_back({s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    }
    if (s.failed()) return fail(s.error());
  }

  OJson out = OJson::array();
  const std::string now_sql =
      "SELECT title, COALESCE(sub, ''), COALESCE(body, '') FROM (" + peek_kind_select(k, "now") + ") WHERE id = ?1";
  Stmt now(conn->get(), now_sql);  // unprepared: every live text null
  for (const auto& r : rows) {
    OJson item = OJson::object();
    item["id"] = r.id;
    item["title"] = r.title;
    item["sub"] = r.sub;
    item["body"] = r.body;
    item["state"] = r.st;
    item["now"] = nullptr;
    // The live texts are fetched only for changed rows. The id is enough to find them, as
    // 'changed' already means that created_at matched.
    if (r.st == "changed" && now.ok()) {
      if (now.reset().bind(1, r.id).step()) {
        OJson t = OJson::object();
        t["title"] = now.text(0);
        t["sub"] = now.text(1);
        t["body"] = now.text(2);
        item["now"] = std::move(t);
      }
    }
    item["canBring"] = k.can_bring && r.st == "deleted";
    out.push_back(std::move(item));
  }
  return out;
}

// Brings one deleted item back into the live data, a company together with its contacts, and
// answers the new id. It all runs under the database lock on the app's own connection.
Result<Json> cloud_peek_bring(AppDb& db, const std::string& kind_key, int64_t id) {
  auto copy = peek_copy_path();
  if (!copy) return std::move(copy).take_error();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<Json> {
    auto kind = peek_kind_find(kind_key);
    if (!kind) return std::move(kind).take_error();
    const PeekKind& k = **kind;
    if (!k.can_bring) return fail("este tipo só dá para copiar");
    TRY(db_attach(conn, *copy, "peek", std::nullopt));
    // The nested lambdas give every early exit the same way out: the inner one ends in the
    // rollback check, the outer one in the DETACH, which SQLite refuses inside an open
    // transaction.
    auto brought = [&]() -> Result<int64_t> {
      TRY(sql_begin(conn));
      auto work = [&]() -> Result<int64_t> {
        const std::string t = ident_quote(k.key);
        // Checked again inside the transaction, since the list on screen may be older than the
        // live data. Same id and same created_at mean that the item is still there.
        Stmt kept(conn, "SELECT count(*) FROM main." + t + " n JOIN peek." + t +
                            " v ON v.id = n.id AND n.created_at IS v.created_at WHERE n.id = ?1");
        if (!kept.ok()) return fail(kept.error());
        kept.bind(1, id);
        if (!kept.step()) return fail(kept.failed() ? kept.error() : sql_error(conn));
        if (kept.int64(0) > 0) return fail("este item ainda existe nos dados de agora");
        auto new_id = peek_row_copy(conn, k.key, id, {});
        if (!new_id) return new_id;
        if (k.key == "companies") {
          std::vector<int64_t> contacts;
          {
            Stmt s(conn, "SELECT id FROM peek.contacts WHERE company_id = ?1 ORDER BY id");
            if (!s.ok()) return fail(s.error());
            s.bind(1, id);
            while (s.step()) contacts.push_back(s.int64(0));
            if (s.failed()) return fail(s.error());
          }
          // The company may have received a new id, so its contacts are tied to that one and not
          // to the id they hold in the version.
          SqlValue company;
          company.type = SQLITE_INTEGER;
          company.i = *new_id;
          // Shared by all contacts of the company, so the table layout is read once.
          PeekShapes shapes;
          for (size_t i = 0; i < contacts.size(); ++i) {
            auto contact = peek_row_copy(conn, "contacts", contacts[i], {{"company_id", company}}, shapes);
            if (!contact) return std::move(contact).take_error();
            if (i == 0) test_crash_point("peek-bring-row-copied");
          }
        }
        TRY(sql_exec(conn, "COMMIT"));
        return new_id;
      }();
      // SQLite ends the transaction by itself on some errors, so a rollback is sent only while one
      // is still open. A failed COMMIT also arrives here.
      if (!work && !sqlite3_get_autocommit(conn)) (void)sql_exec(conn, "ROLLBACK");
      return work;
    }();
    (void)sql_exec(conn, "DETACH DATABASE peek");
    if (!brought) return std::move(brought).take_error();
    // The file name is only for the audit entry; it is null when the view was closed in the
    // meantime, and the item stays brought.
    auto status = peek_status();
    Json detail = Json::object();
    detail["file"] = status ? Json(status->file) : Json(nullptr);
    detail["id"] = id;
    detail["kind"] = kind_key;
    detail["newId"] = *brought;
    (void)audit_write(conn, "cloud.peek_bring", detail);
    return Json(*brought);
  });
}

// Succeeds even when nothing is open or the token names another view.
Result<void> cloud_peek_close(const std::optional<std::string>& token) {
  peek_close(token);
  return {};
}
