#include "business/sync/merge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "business/cloud/temp.h"
#include "business/sync/local_settings.h"
#include "common/files.h"
#include "common/sql.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view versions_differ =
    "os dois computadores estão em versões diferentes do Quorvelle; atualize nos dois e tente de novo";

Result<Conn> file_open(const fs::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Conn conn(raw);
  if (rc != SQLITE_OK) return fail(raw ? sql_error(raw) : std::string(sqlite3_errstr(rc)));
  return conn;
}

Result<std::vector<SqlRow>> table_rows(sqlite3* conn, std::string_view schema, const SyncTable& t) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + sql_ident_quote(t.columns[i]);
  sql += " FROM " + std::string(schema) + "." + sql_ident_quote(t.name);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::string e = sql_error(conn);
    sqlite3_finalize(s);
    return fail(e);
  }
  std::vector<SqlRow> rows;
  const int n = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    SqlRow row;
    row.reserve(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) row.push_back(sql_value_read(s, c));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return fail(sql_error(conn));
  return rows;
}

using IdMap = std::unordered_map<int64_t, int64_t>;

// The rows of a table by their integer key; rows whose key is no integer are passed over.
std::unordered_map<int64_t, const SqlRow*> rows_by_id(const std::vector<SqlRow>& rows, size_t pos, int64_t& top,
                                                      bool& any) {
  std::unordered_map<int64_t, const SqlRow*> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    if (r[pos].type == SQLITE_INTEGER) {
      out[r[pos].i] = &r;
      if (!any || r[pos].i > top) top = r[pos].i;
      any = true;
    }
  return out;
}

// The key column is also a reference to a parent's key (a client's rate, a task's schedule): the
// row belongs to its parent and follows the parent's ids only.
bool key_is_reference(const SyncTable& t) {
  if (!t.rowid_key) return false;
  for (const auto& fk : t.foreign_keys)
    if (fk.column == t.key[0]) return true;
  return false;
}

// Two rows under one id are two records when the table keeps when each was made and the times
// differ: one computer deleted the row and made another that took the freed id.
bool other_record(const std::optional<size_t>& created, const SqlRow& a, const SqlRow& b) {
  if (!created) return false;
  const SqlValue &x = a[*created], &y = b[*created];
  return x.type != SQLITE_NULL && y.type != SQLITE_NULL && !(x == y);
}

struct Loaded {
  std::vector<SqlRow> base, local, remote;
};

// New ids of one table: for the local rows, and for the base rows whose id the other computer gave
// to another record.
struct Moves {
  IdMap local, base;
};
using MoveMaps = std::map<std::string, Moves, std::less<>>;

// Ids kept outside declared references: an import item names its row by table and id, and an
// automation run names, for its undo and its event, the rows it touched and the row it ran for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> done_tables = {
    {{"project", "projects"}, {"task", "tasks"}, {"followup", "opportunities"}, {"lead", "leads"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> event_tables = {
    {{"companyId", "companies"}, {"oppId", "opportunities"}, {"projectId", "projects"}, {"leadId", "leads"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> event_key_tables = {
    {{"doc", "documents"}, {"opp", "opportunities"}, {"task", "tasks"}, {"tx", "transactions"}, {"lead", "leads"}}};

template <size_t N>
std::string_view table_for(const std::array<std::pair<std::string_view, std::string_view>, N>& list,
                           std::string_view name) {
  for (const auto& [n, table] : list)
    if (n == name) return table;
  return {};
}

// The new ids of one side: the base rows' moves, or the local rows'.
class IdsFollow {
 public:
  IdsFollow(const MoveMaps& maps, bool base_side) : maps_(maps), base_side_(base_side) {}

  std::optional<int64_t> moved(std::string_view table, int64_t id) const {
    auto m = maps_.find(table);
    if (m == maps_.end()) return std::nullopt;
    const IdMap& ids = base_side_ ? m->second.base : m->second.local;
    auto it = ids.find(id);
    if (it == ids.end()) return std::nullopt;
    return it->second;
  }
  bool value(std::string_view table, SqlValue& v) const {
    if (v.type != SQLITE_INTEGER) return false;
    auto to = moved(table, v.i);
    if (to) v.i = *to;
    return to.has_value();
  }
  // "task:41" or "opp:7:ganho:..." with the id in the second place.
  bool event_key(std::string& key) const {
    const size_t colon = key.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view table = table_for(event_key_tables, std::string_view(key).substr(0, colon));
    if (table.empty()) return false;
    size_t end = key.find(':', colon + 1);
    if (end == std::string::npos) end = key.size();
    int64_t id = 0;
    const char* first = key.data() + colon + 1;
    const char* last = key.data() + end;
    auto [at, ec] = std::from_chars(first, last, id);
    if (ec != std::errc() || at != last) return false;
    auto to = moved(table, id);
    if (!to) return false;
    key.replace(colon + 1, end - colon - 1, std::to_string(*to));
    return true;
  }
  bool json_id(std::string_view table, OJson& v) const {
    if (table.empty() || !v.is_number_integer()) return false;
    auto to = moved(table, v.get<int64_t>());
    if (to) v = *to;
    return to.has_value();
  }
  // The run's detail: what it did and the event it ran for.
  bool run_detail(SqlValue& v) const {
    if (v.type != SQLITE_TEXT) return false;
    OJson d = OJson::parse(v.s, nullptr, false);
    if (d.is_discarded() || !d.is_object()) return false;
    bool changed = false;
    if (auto done = d.find("done"); done != d.end() && done->is_array())
      for (auto& e : *done) {
        if (!e.is_object()) continue;
        auto t = e.find("t");
        if (t == e.end() || !t->is_string()) continue;
        const std::string kind = t->get<std::string>();
        if (auto id = e.find("id"); id != e.end()) changed |= json_id(table_for(done_tables, kind), *id);
        if (auto company = e.find("company"); kind == "lead" && company != e.end())
          changed |= json_id("companies", *company);
      }
    if (auto event = d.find("event"); event != d.end() && event->is_object()) {
      for (auto& [name, table] : event_tables)
        if (auto id = event->find(std::string(name)); id != event->end()) changed |= json_id(table, *id);
      if (auto key = event->find("key"); key != event->end() && key->is_string()) {
        std::string text = key->get<std::string>();
        if (event_key(text)) {
          *key = text;
          changed = true;
        }
      }
    }
    if (changed) v.s = json_write(d);
    return changed;
  }

 private:
  const MoveMaps& maps_;
  bool base_side_;
};

// Rewrites the ids that name other rows outside declared references.
void kept_ids_follow(const SyncTable& t, SqlRow& row, const IdsFollow& follow) {
  if (t.name == "import_items") {
    auto tbl = std::find(t.columns.begin(), t.columns.end(), "tbl");
    auto id = std::find(t.columns.begin(), t.columns.end(), "row_id");
    if (tbl == t.columns.end() || id == t.columns.end()) return;
    const SqlValue& table = row[static_cast<size_t>(tbl - t.columns.begin())];
    if (table.type == SQLITE_TEXT) follow.value(table.s, row[static_cast<size_t>(id - t.columns.begin())]);
  } else if (t.name == "automation_runs") {
    auto key = std::find(t.columns.begin(), t.columns.end(), "event_key");
    auto detail = std::find(t.columns.begin(), t.columns.end(), "detail");
    if (key != t.columns.end()) {
      SqlValue& v = row[static_cast<size_t>(key - t.columns.begin())];
      if (v.type == SQLITE_TEXT) follow.event_key(v.s);
    }
    if (detail != t.columns.end()) follow.run_detail(row[static_cast<size_t>(detail - t.columns.begin())]);
  }
}

bool keeps_ids(const SyncTable& t) { return t.name == "import_items" || t.name == "automation_runs"; }

// Every reference follows the moves: declared ones, and the ids that import items and automation
// runs keep; a local row unchanged since the base names what the base named, so it follows the
// base's moves. Only the loaded base and local rows change.
void moves_follow(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, const MoveMaps& maps) {
  std::map<std::string, std::string> key_column;
  for (const auto& t : cat)
    if (t.rowid_key) key_column[t.name] = t.columns[t.key[0]];
  const IdsFollow from_base(maps, true), from_local(maps, false);

  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    const bool own = maps.contains(t.name);
    std::vector<std::pair<size_t, std::string>> refs;
    for (const auto& fk : t.foreign_keys) {
      if (!maps.contains(fk.parent)) continue;
      auto kc = key_column.find(fk.parent);
      if (!fk.parent_column.empty() && (kc == key_column.end() || kc->second != fk.parent_column)) continue;
      refs.emplace_back(fk.column, fk.parent);
    }
    if (!own && refs.empty() && !keeps_ids(t)) continue;
    auto follow = [&](SqlRow& row, const IdsFollow& ids) {
      if (own) ids.value(t.name, row[t.key[0]]);
      for (const auto& [col, parent] : refs) ids.value(parent, row[col]);
      kept_ids_follow(t, row, ids);
    };
    // Only references can differ between the two sides: a key moves alike on both.
    const bool refers = !refs.empty() || keeps_ids(t);
    std::unordered_map<int64_t, const SqlRow*> base_by_id;
    std::unordered_set<std::string> base_texts;
    if (refers && t.rowid_key) {
      int64_t top = 0;
      bool any = false;
      base_by_id = rows_by_id(rows[n].base, t.key[0], top, any);
    } else if (refers) {
      base_texts.reserve(rows[n].base.size());
      for (const auto& row : rows[n].base) base_texts.insert(merge_key_text(row));
    }
    auto unchanged = [&](const SqlRow& row) {
      if (!refers) return false;
      if (!t.rowid_key) return base_texts.contains(merge_key_text(row));
      const SqlValue& id = row[t.key[0]];
      if (id.type != SQLITE_INTEGER) return false;
      auto b = base_by_id.find(id.i);
      return b != base_by_id.end() && *b->second == row;
    };
    // The local rows first, while the base rows they are compared with are as loaded.
    for (auto& row : rows[n].local) follow(row, unchanged(row) ? from_base : from_local);
    for (auto& row : rows[n].base) follow(row, from_base);
  }
}

// Where the records a merge brought in were made, as each file records it (sync_origins): by
// table, the origin text of each record and the id it holds in that file.
using OriginIds = std::unordered_map<std::string, int64_t>;
using Origins = std::map<std::string, OriginIds, std::less<>>;

Result<Origins> origins_read(sqlite3* conn, std::string_view schema) {
  Stmt s(conn, "SELECT tbl, origin, id FROM " + std::string(schema) + "." + sql_ident_quote(sync_origins_table));
  if (!s.ok()) return fail(s.error());
  Origins out;
  while (s.step())
    if (s.kind(0) == SQLITE_TEXT && s.kind(1) == SQLITE_TEXT && s.kind(2) == SQLITE_INTEGER)
      out[s.text(0)][s.text(1)] = s.int64(2);
  if (s.failed()) return fail(s.error());
  return out;
}

// The moment a row was made, as its origin ends: the text of created_at, or empty.
std::string_view made_at(const std::optional<size_t>& created, const SqlRow& r) {
  if (!created || r[*created].type != SQLITE_TEXT) return {};
  return r[*created].s;
}

// An origin names the record a computer made under an id: "<device>:<id>:<created_at>". Its
// moment only tells records apart that took a freed id; it never makes two rows one.
std::string origin_text(std::string_view device, int64_t id, std::string_view when) {
  std::string o(device);
  o += ':';
  o += std::to_string(id);
  o += ':';
  o += when;
  return o;
}

bool origin_made_at(std::string_view origin, std::string_view when) {
  const size_t second = origin.find(':', origin.find(':') + 1);
  return second != std::string_view::npos && origin.substr(second + 1) == when;
}

// The record each row of one side is, as far as the merge can prove it: the origin its file
// recorded for its id (made at the same moment, so not another record under a freed id), or, for
// a row the base lacks under its id, the one this merge gives it as that side's computer's new
// row. A base row without one is the base's record under its id ("base:<id>:<created_at>"), as
// are the rows of the two sides under that id that have none. Empty: no origin.
std::vector<std::string> side_origins(const SyncTable& t, const std::optional<size_t>& created,
                                      const std::vector<SqlRow>& rows, const OriginIds* recorded,
                                      const std::unordered_map<int64_t, const SqlRow*>* base, std::string_view device) {
  const size_t k = t.key[0];
  // An id holds the origins of every record that ever sat there; the row is the one of its moment,
  // the least of them should two share it, so that any order of the file's list names it alike.
  std::unordered_map<int64_t, std::vector<const std::string*>> by_id;
  if (recorded) {
    by_id.reserve(recorded->size());
    for (const auto& [origin, id] : *recorded) by_id[id].push_back(&origin);
  }
  auto of_moment = [&](int64_t id, std::string_view when) -> const std::string* {
    auto o = by_id.find(id);
    if (o == by_id.end()) return nullptr;
    const std::string* best = nullptr;
    for (const std::string* c : o->second)
      if (origin_made_at(*c, when) && (!best || *c < *best)) best = c;
    return best;
  };
  std::vector<std::string> out(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) {
    const SqlRow& r = rows[j];
    if (r[k].type != SQLITE_INTEGER) continue;
    const std::string_view when = made_at(created, r);
    if (const std::string* o = of_moment(r[k].i, when)) {
      out[j] = *o;
      continue;
    }
    if (!base) {
      out[j] = origin_text("base", r[k].i, when);
      continue;
    }
    auto b = base->find(r[k].i);
    if (b == base->end() || other_record(created, *b->second, r)) out[j] = origin_text(device, r[k].i, when);
  }
  return out;
}

// A row whose file records no origin for it and that holds the id it has in the base is the base's
// record, or one this side's computer made itself: a merge on the other computer that moved it
// there recorded it as its maker's new row ("<device>:<id>:<created_at>"). Where another file
// records that origin for one of the two computers, the row takes it, so the two copies meet.
void own_rows_named(const std::optional<size_t>& created, size_t k, const Loaded& rows,
                    std::vector<std::string> (&named)[3], const OriginIds* const (&recorded)[3],
                    const std::string (&device)[2]) {
  const std::vector<SqlRow>* sides[3] = {&rows.base, &rows.local, &rows.remote};
  auto held_by = [&](int s, const std::string& origin) { return recorded[s] && recorded[s]->contains(origin); };
  for (int s = 0; s < 3; ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      const SqlRow& r = (*sides[s])[j];
      const std::string_view when = made_at(created, r);
      if (r[k].type != SQLITE_INTEGER || when.empty()) continue;
      if (s == 0 ? named[s][j] != origin_text("base", r[k].i, when) : !named[s][j].empty()) continue;
      for (const auto& d : device) {
        std::string origin = origin_text(d, r[k].i, when);
        if (held_by(s, origin)) continue;
        if (held_by((s + 1) % 3, origin) || held_by((s + 2) % 3, origin)) {
          named[s][j] = std::move(origin);
          break;
        }
      }
    }
}

// Records each side holds under another id than the other computer's: the same origin recorded
// under different ids, as two merges made at once leave them. The base's and this computer's row
// of such a record take the other computer's id, or the base's where the other computer holds it
// no more; a row in the way moves above every id, to the same new id on both sides when both hold
// it. Nothing else meets across ids.
std::optional<Moves> origins_align(const SyncTable& t, const std::optional<size_t>& created, Loaded& rows,
                                   const std::vector<std::string> (&named)[3]) {
  const size_t k = t.key[0];
  std::unordered_map<std::string_view, int64_t> there;
  for (size_t j = 0; j < rows.remote.size(); ++j)
    if (!named[2][j].empty()) there.emplace(named[2][j], rows.remote[j][k].i);
  // A record the other computer no longer holds meets the base's row of it, so that its deletion there holds.
  for (size_t j = 0; j < rows.base.size(); ++j)
    if (!named[0][j].empty() && rows.base[j][k].type == SQLITE_INTEGER) there.emplace(named[0][j], rows.base[j][k].i);
  if (there.empty()) return std::nullopt;
  std::vector<SqlRow>* sides[2] = {&rows.base, &rows.local};
  IdMap to[2];
  std::unordered_set<int64_t> arriving[2];
  int64_t top = 0;
  for (const auto* side : {&rows.base, &rows.local, &rows.remote})
    for (const auto& r : *side)
      if (r[k].type == SQLITE_INTEGER) top = std::max(top, r[k].i);
  for (int s = 0; s < 2; ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      if (named[s][j].empty()) continue;
      auto r = there.find(named[s][j]);
      const int64_t id = (*sides[s])[j][k].i;
      if (r == there.end() || r->second == id) continue;
      to[s][id] = r->second;
      arriving[s].insert(r->second);
    }
  if (to[0].empty() && to[1].empty()) return std::nullopt;
  // The base's row and this computer's under one id are one record unless made at other moments
  // or recorded as other origins.
  auto name = [&](int s, size_t j) {
    if (!named[s][j].empty()) return named[s][j];
    return origin_text("base", (*sides[s])[j][k].i, made_at(created, (*sides[s])[j]));
  };
  std::set<std::pair<int64_t, std::string>> in_way;
  for (int s = 0; s < 2; ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      const SqlValue& id = (*sides[s])[j][k];
      if (id.type == SQLITE_INTEGER && !to[s].contains(id.i) && arriving[s].contains(id.i))
        in_way.emplace(id.i, name(s, j));
    }
  // A record in the way moves as a whole: its rows bound for the id it sat at go above with it.
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> above;
  int64_t next = top + 1;
  for (const auto& [id, whom] : in_way)
    if (!above.contains(whom)) above.emplace(whom, std::pair{id, next++});
  for (int s = 0; s < 2 && !above.empty(); ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      const SqlValue& id = (*sides[s])[j][k];
      if (id.type != SQLITE_INTEGER) continue;
      auto a = above.find(name(s, j));
      if (a == above.end()) continue;
      auto bound = to[s].find(id.i);
      if (bound == to[s].end())
        to[s][id.i] = a->second.second;
      else if (bound->second == a->second.first)
        bound->second = a->second.second;
    }
  return Moves{std::move(to[1]), std::move(to[0])};
}

// The origins of one table's rows, by side, in the order the rows were loaded; they stay with
// the rows as their ids move.
struct TableOrigins {
  std::vector<std::string> named[3];
};

bool origins_kept(const SyncTable& t) { return t.rowid_key && !key_is_reference(t); }

std::optional<size_t> created_column(const SyncTable& t) {
  auto at = std::find(t.columns.begin(), t.columns.end(), "created_at");
  if (at == t.columns.end()) return std::nullopt;
  return static_cast<size_t>(at - t.columns.begin());
}

// Ids of `parent` that the other computer's rows name anew: rows the base lacks or held otherwise.
std::unordered_set<int64_t> named_anew_there(const std::vector<SyncTable>& cat, const std::vector<Loaded>& rows,
                                             const SyncTable& parent) {
  std::unordered_set<int64_t> out;
  const std::string& key = parent.columns[parent.key[0]];
  for (size_t m = 0; m < cat.size(); ++m) {
    std::vector<size_t> cols;
    for (const auto& fk : cat[m].foreign_keys)
      if (fk.parent == parent.name && (fk.parent_column.empty() || fk.parent_column == key)) cols.push_back(fk.column);
    if (cols.empty()) continue;
    std::unordered_set<std::string> before;
    before.reserve(rows[m].base.size());
    for (const auto& r : rows[m].base) before.insert(merge_key_text(r));
    for (const auto& r : rows[m].remote) {
      if (before.contains(merge_key_text(r))) continue;
      for (size_t col : cols)
        if (r[col].type == SQLITE_INTEGER) out.insert(r[col].i);
    }
  }
  return out;
}

// New ids for local rows that are not the record the other computer holds under their id: new
// rows whose id the other computer used too, and rows made again here under a freed id unless the
// other computer left the old record as it was and gave it nothing new that names it (then the new
// one simply replaces it). And for base
// rows whose id the other computer gave to a record it made again: the base row moves, with this
// computer's copy of it, so the two still meet as one record and a new row here that names it
// (a contact of a client the other computer deleted) keeps naming it. The new ids lie above every
// id of the three, in id order, local rows first. Records recorded under other ids on the two
// sides meet first (`origins_align`).
void ids_remap(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, std::vector<TableOrigins>& named,
               const Origins (&recorded)[3], const std::string (&device)[2], MergeOutcome& out) {
  auto recorded_of = [&](int s, const std::string& table) -> const OriginIds* {
    auto it = recorded[s].find(table);
    return it == recorded[s].end() ? nullptr : &it->second;
  };
  MoveMaps same;
  std::vector<std::vector<int64_t>> before(cat.size());
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!origins_kept(t)) continue;
    for (const auto& r : rows[n].local) before[n].push_back(r[t.key[0]].type == SQLITE_INTEGER ? r[t.key[0]].i : 0);
    const auto created = created_column(t);
    int64_t top = 0;
    bool any = false;
    const auto base = rows_by_id(rows[n].base, t.key[0], top, any);
    named[n].named[0] = side_origins(t, created, rows[n].base, recorded_of(0, t.name), nullptr, "");
    named[n].named[1] = side_origins(t, created, rows[n].local, recorded_of(1, t.name), &base, device[0]);
    named[n].named[2] = side_origins(t, created, rows[n].remote, recorded_of(2, t.name), &base, device[1]);
    const OriginIds* const files[3] = {recorded_of(0, t.name), recorded_of(1, t.name), recorded_of(2, t.name)};
    own_rows_named(created, t.key[0], rows[n], named[n].named, files, device);
    if (auto m = origins_align(t, created, rows[n], named[n].named)) {
      out.remapped += m->local.size();
      same.emplace(t.name, std::move(*m));
    }
  }
  if (!same.empty()) moves_follow(cat, rows, same);

  MoveMaps maps;
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!origins_kept(t)) continue;
    const size_t k = t.key[0];
    const auto created = created_column(t);
    int64_t top = 0;
    bool any = false;
    const auto base = rows_by_id(rows[n].base, k, top, any);
    const auto local = rows_by_id(rows[n].local, k, top, any);
    const auto remote = rows_by_id(rows[n].remote, k, top, any);
    // A row one side holds with no origin recorded (taken in whole by a pull), named as its
    // computer's own new row, and the other side's row under that id, made at that moment, equal in
    // every value and recorded, are one record: the guess gives way to the record.
    if (created) {
      const OriginIds* files[3] = {nullptr, recorded_of(1, t.name), recorded_of(2, t.name)};
      auto known = [&](int s, const std::string& o) { return !o.empty() && files[s] && files[s]->contains(o); };
      std::unordered_map<int64_t, size_t> remote_at;
      for (size_t j = 0; j < rows[n].remote.size(); ++j)
        if (rows[n].remote[j][k].type == SQLITE_INTEGER) remote_at[rows[n].remote[j][k].i] = j;
      for (size_t j = 0; j < rows[n].local.size(); ++j) {
        const SqlRow& l = rows[n].local[j];
        if (l[k].type != SQLITE_INTEGER || base.contains(l[k].i) || made_at(created, l).empty()) continue;
        auto at = remote_at.find(l[k].i);
        if (at == remote_at.end()) continue;
        std::string &mine = named[n].named[1][j], &theirs = named[n].named[2][at->second];
        if (mine == theirs || mine.empty() || theirs.empty() || known(1, mine) == known(2, theirs)) continue;
        if (!(l == rows[n].remote[at->second])) continue;
        if (known(2, theirs))
          mine = theirs;
        else
          theirs = mine;
      }
    }
    // The origin of each remote row by id, and of each local row by the row it names.
    std::unordered_map<int64_t, const std::string*> remote_origin;
    for (size_t j = 0; j < rows[n].remote.size(); ++j)
      if (!named[n].named[2][j].empty()) remote_origin[rows[n].remote[j][k].i] = &named[n].named[2][j];
    std::unordered_map<const SqlRow*, const std::string*> local_origin;
    for (size_t j = 0; j < rows[n].local.size(); ++j)
      if (!named[n].named[1][j].empty()) local_origin[&rows[n].local[j]] = &named[n].named[1][j];
    // The two rows under one id are the one record that both files recorded or named alike.
    auto one_record = [&](int64_t id, const SqlRow* l) {
      auto r = remote_origin.find(id);
      auto o = local_origin.find(l);
      return r != remote_origin.end() && o != local_origin.end() && *r->second == *o->second;
    };
    std::vector<int64_t> fresh, moved;
    std::optional<std::unordered_set<int64_t>> named_there;
    for (const auto& [id, l] : local) {
      auto b = base.find(id);
      auto r = remote.find(id);
      // New on both under one id: two records, unless proven one.
      if (b == base.end()) {
        if (r != remote.end() && !one_record(id, l)) fresh.push_back(id);
        continue;
      }
      // Made again here: it simply replaces the old record where the other computer left that as
      // it was or holds this very record already (changed or not), and is a new row anywhere else.
      // A row the other computer made that names the old record (a contact of the client deleted
      // here) keeps naming it: the new one moves, the old one comes back for it.
      if (!other_record(created, *b->second, *l)) continue;
      const bool left_as_was = r != remote.end() && *r->second == *b->second;
      if (left_as_was) {
        if (!named_there) named_there = named_anew_there(cat, rows, t);
        if (named_there->contains(id)) fresh.push_back(id);
        continue;
      }
      if (r == remote.end() || !one_record(id, l)) fresh.push_back(id);
    }
    for (const auto& [id, b] : base) {
      auto r = remote.find(id);
      if (r != remote.end() && other_record(created, *b, *r->second)) moved.push_back(id);
    }
    if (fresh.empty() && moved.empty()) continue;
    Moves m;
    std::sort(fresh.begin(), fresh.end());
    std::sort(moved.begin(), moved.end());
    int64_t next = top + 1;
    for (int64_t id : fresh) m.local[id] = next++;
    for (int64_t id : moved) {
      m.base[id] = next;
      // This computer's copy of the old record follows it; a newer record under the id stays.
      auto l = local.find(id);
      if (l != local.end() && !m.local.contains(id) && !other_record(created, *base.at(id), *l->second))
        m.local[id] = next;
      ++next;
    }
    out.remapped += m.local.size();
    maps.emplace(t.name, std::move(m));
  }
  if (!maps.empty()) moves_follow(cat, rows, maps);
  // A base record whose row here moved keeps the name of the base's record, which the other
  // computer's merge of the same base gives it too.
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!origins_kept(t)) continue;
    const auto created = created_column(t);
    for (size_t j = 0; j < rows[n].local.size(); ++j) {
      const SqlValue& id = rows[n].local[j][t.key[0]];
      if (named[n].named[1][j].empty() && id.type == SQLITE_INTEGER && id.i != before[n][j])
        named[n].named[1][j] = origin_text("base", before[n][j], made_at(created, rows[n].local[j]));
    }
  }
}

// A record one computer made that its own side no longer holds, while the other side still holds
// it and the base knows nothing of it, was deleted there (or its import undone) after a version
// the base is older than: on such a base it would read as the other side's new row and come
// back. The base takes the row as the other side holds it, so the deletion holds, and the
// deletion waits in the review.
void deletions_named(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, std::vector<TableOrigins>& named,
                     const std::string (&device)[2], MergeOutcome& out) {
  if (device[0] == device[1]) return;
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!origins_kept(t) || !created_column(t)) continue;
    const size_t k = t.key[0];
    std::unordered_set<std::string_view> held[3];
    for (int s = 0; s < 3; ++s)
      for (const auto& o : named[n].named[s])
        if (!o.empty()) held[s].insert(o);
    std::unordered_set<int64_t> base_ids;
    for (const auto& r : rows[n].base)
      if (r[k].type == SQLITE_INTEGER) base_ids.insert(r[k].i);
    std::vector<std::pair<SqlRow, std::string>> gone;
    // Side 2 holds what side 1's computer made (device[0]), and the other way round.
    for (int s : {2, 1}) {
      const std::string maker = device[s == 2 ? 0 : 1] + ":";
      const std::vector<SqlRow>& side = s == 2 ? rows[n].remote : rows[n].local;
      for (size_t j = 0; j < side.size(); ++j) {
        const std::string& o = named[n].named[s][j];
        if (o.rfind(maker, 0) != 0 || held[3 - s].contains(o) || held[0].contains(o)) continue;
        const SqlRow& r = side[j];
        if (r[k].type != SQLITE_INTEGER || !base_ids.insert(r[k].i).second) continue;
        gone.emplace_back(r, o);
        const std::string key = merge_key_text({r[k]});
        out.conflicts.push_back(s == 2 ? conflict_make(t, key, nullptr, &r, true)
                                       : conflict_make(t, key, &r, nullptr, false));
      }
    }
    for (auto& [r, o] : gone) {
      rows[n].base.push_back(std::move(r));
      named[n].named[0].push_back(std::move(o));
    }
  }
}

// The origins the result records: the other computer's as they are, this computer's that the
// other lacks under the ids its rows now hold, and those this merge gave new rows. An origin whose
// row is gone stays, so that a later merge still knows that record apart from a new one.
Result<void> origins_write(sqlite3* conn, const std::vector<SyncTable>& cat, const std::vector<Loaded>& rows,
                           const std::vector<TableOrigins>& named, const Origins (&recorded)[3]) {
  const std::string into =
      " INTO main." + sql_ident_quote(sync_origins_table) + " (tbl, origin, id) VALUES (?1, ?2, ?3)";
  // A row's origin takes the id the row holds now; one whose row is gone keeps the id it had.
  Stmt held(conn, "INSERT OR REPLACE" + into), gone(conn, "INSERT OR IGNORE" + into);
  if (!held.ok()) return fail(held.error());
  if (!gone.ok()) return fail(gone.error());
  bool rows_done = false;
  auto put = [&](const std::string& table, const std::string& origin, int64_t id) -> Result<void> {
    Stmt& ins = rows_done ? gone : held;
    ins.reset();
    return ins.bind(1, table).bind(2, origin).bind(3, id).run();
  };
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!origins_kept(t)) continue;
    const size_t k = t.key[0];
    for (int s : {2, 1})
      for (size_t j = 0; j < named[n].named[s].size(); ++j) {
        const SqlRow& r = s == 2 ? rows[n].remote[j] : rows[n].local[j];
        if (!named[n].named[s][j].empty()) TRY(put(t.name, named[n].named[s][j], r[k].i));
      }
  }
  // Origins of rows gone from this computer, under the ids they last held.
  rows_done = true;
  for (const auto& [table, ids] : recorded[1])
    for (const auto& [origin, id] : ids) TRY(put(table, origin, id));
  return {};
}

std::optional<std::string> fk_from_column(sqlite3* conn, const std::string& child, int64_t id) {
  Stmt s(conn, "PRAGMA main.foreign_key_list(" + sql_ident_quote(child) + ")");
  if (!s.ok()) return std::nullopt;
  while (s.step())
    if (s.kind(0) == SQLITE_INTEGER && s.int64(0) == id && s.kind(3) == SQLITE_TEXT) return s.text(3);
  return std::nullopt;
}

struct Violation {
  std::string table;
  int64_t rowid;
  std::string parent;
  int64_t fkid;
};

// Parents that a row of the result refers to but the result lacks come back from the local rows,
// or else from the base (the local side deleted a parent the other side gave a new child), sweep
// after sweep (a parent's own parent in the next), at most eight.
Result<void> parents_repair(sqlite3* conn, const std::vector<SyncTable>& cat,
                            const std::map<std::string, RowIndex>& saved,
                            const std::map<std::string, RowIndex>& saved_base, MergeOutcome& out) {
  std::map<std::string, const SyncTable*> by_name;
  for (const auto& t : cat) by_name[t.name] = &t;
  for (int sweep = 0; sweep < 8; ++sweep) {
    std::vector<Violation> found;
    {
      Stmt s(conn, "PRAGMA main.foreign_key_check");
      if (!s.ok()) return fail(s.error());
      while (s.step()) {
        if (s.kind(0) != SQLITE_TEXT || s.kind(2) != SQLITE_TEXT || s.kind(3) != SQLITE_INTEGER) continue;
        if (s.kind(1) != SQLITE_INTEGER) continue;
        found.push_back({s.text(0), s.int64(1), s.text(2), s.int64(3)});
      }
    }
    if (found.empty()) return {};
    int repairs = 0;
    for (const auto& v : found) {
      auto parent = by_name.find(v.parent);
      if (parent == by_name.end()) continue;
      auto col = fk_from_column(conn, v.table, v.fkid);
      if (!col) continue;
      Stmt q(conn, "SELECT " + sql_ident_quote(*col) + " FROM main." + sql_ident_quote(v.table) + " WHERE rowid = ?1");
      if (!q.ok()) return fail(q.error());
      if (q.param_count() != 1) return fail("bind or column index out of range");
      q.bind(1, v.rowid);
      SqlValue value;
      if (q.step()) {
        if (q.kind(0) == SQLITE_INTEGER) {
          value.type = SQLITE_INTEGER;
          value.i = q.int64(0);
        } else if (q.kind(0) == SQLITE_TEXT) {
          value.type = SQLITE_TEXT;
          value.s = q.text(0);
        } else if (!q.is_null(0)) {
          continue;
        }
      } else if (q.failed()) {
        return fail(q.error());
      }
      const SyncTable& p = *parent->second;
      if (p.key.size() != 1) continue;
      const std::string key = merge_key_text({value});
      const SqlRow* row = nullptr;
      bool kept_here = false;
      for (const auto* from : {&saved, &saved_base})
        if (auto rows = from->find(p.name); !row && rows != from->end()) {
          row = rows->second.find(key);
          kept_here = from == &saved;
        }
      if (!row) continue;
      if (row_insert_main(conn, p, *row)) {
        ++out.restored;
        ++repairs;
        // One side deleted it: the deletion waits in the review, where the user can make it again.
        out.conflicts.push_back(kept_here ? conflict_make(p, key, row, nullptr, true)
                                          : conflict_make(p, key, nullptr, row, false));
      }
    }
    if (repairs == 0) return {};
  }
  return {};
}

}  // namespace

Result<int64_t> db_file_user_version(const fs::path& path) {
  auto conn = file_open(path);
  if (!conn) return std::move(conn).take_error();
  Stmt s(conn->get(), "PRAGMA user_version");
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : sql_error(conn->get()));
  return s.int64(0);
}

Result<MergeOutcome> sync_merge(const fs::path& base, const fs::path& here, const fs::path& there,
                                const fs::path& result, bool there_yields, const MergeSides& sides) {
  // The side whose rows yield is merged into a copy of the other, which keeps its ids and numbers.
  const fs::path& local = there_yields ? there : here;
  const fs::path& remote = there_yields ? here : there;
  const std::string here_device = sides.here.empty() ? "aqui" : sides.here;
  const std::string there_device = sides.there.empty() ? "la" : sides.there;
  const std::string device[2] = {there_yields ? there_device : here_device, there_yields ? here_device : there_device};
  int64_t versions[3];
  const fs::path* inputs[3] = {&base, &local, &remote};
  for (int i = 0; i < 3; ++i) {
    auto v = db_file_user_version(*inputs[i]);
    if (!v) return std::move(v).take_error();
    versions[i] = *v;
  }
  if (versions[0] != versions[1] || versions[1] != versions[2]) return fail(std::string(versions_differ));

  // A cut-short earlier merge may have left a journal beside the file, which must not be played
  // back onto the new copy.
  db_sidecars_remove(result);
  std::error_code ec;
  if (!fs::copy_file(remote, result, fs::copy_options::overwrite_existing, ec)) return fail(ec.message());
  auto opened = file_open(result);
  if (!opened) return std::move(opened).take_error();
  sqlite3* conn = opened->get();

  TRY(sql_exec(conn, "PRAGMA foreign_keys = OFF;"));
  for (auto [path, alias] : {std::pair{&base, "b"}, std::pair{&local, "l"}}) {
    Stmt a(conn, std::string("ATTACH DATABASE ?1 AS ") + alias);
    if (!a.ok()) return fail(a.error());
    TRY(a.bind(1, path->string()).run());
  }
  auto catalogue = sync_table_catalogue(conn);
  if (!catalogue) return std::move(catalogue).take_error();
  const std::vector<SyncTable>& cat = *catalogue;

  std::vector<Loaded> rows(cat.size());
  for (size_t n = 0; n < cat.size(); ++n) {
    auto b = table_rows(conn, "b", cat[n]);
    if (!b) return std::move(b).take_error();
    auto l = table_rows(conn, "l", cat[n]);
    if (!l) return std::move(l).take_error();
    auto r = table_rows(conn, "main", cat[n]);
    if (!r) return std::move(r).take_error();
    rows[n] = {std::move(*b), std::move(*l), std::move(*r)};
  }

  Origins recorded[3];
  for (auto [s, schema] : {std::pair{0, "b"}, std::pair{1, "l"}, std::pair{2, "main"}}) {
    auto o = origins_read(conn, schema);
    if (!o) return std::move(o).take_error();
    recorded[s] = std::move(*o);
  }

  MergeOutcome out;
  std::vector<TableOrigins> named(cat.size());
  ids_remap(cat, rows, named, recorded, device, out);
  deletions_named(cat, rows, named, device, out);

  TRY(sql_exec(conn, "BEGIN"));
  TRY(origins_write(conn, cat, rows, named, recorded));
  std::map<std::string, RowIndex> saved, saved_base;
  for (size_t n = 0; n < cat.size(); ++n) {
    RowIndex b;
    auto l = merge_table(conn, cat[n], std::move(rows[n].base), std::move(rows[n].local), std::move(rows[n].remote),
                         out, &b);
    if (!l) return std::move(l).take_error();
    saved.emplace(cat[n].name, std::move(*l));
    saved_base.emplace(cat[n].name, std::move(b));
  }
  // A copy of this computer's file already holds its own settings and notes index.
  if (!there_yields) TRY(settings_merge(conn));
  TRY(parents_repair(conn, cat, saved, saved_base, out));
  test_crash_point("merge-rows-written");
  TRY(sql_exec(conn, "COMMIT"));
  TRY(sql_exec(conn, "DETACH DATABASE b; DETACH DATABASE l;"));

  Stmt check(conn, "PRAGMA integrity_check");
  if (!check.ok()) return fail(check.error());
  if (!check.step()) return fail(check.failed() ? check.error() : sql_error(conn));
  const std::string verdict = check.is_null(0) ? "" : check.text(0);
  if (verdict != "ok") return fail("a junção deu um banco com problema: " + verdict);
  if (there_yields) {
    // The review speaks of this computer's side and the other's, whichever yielded.
    for (auto& c : out.conflicts) {
      std::swap(c.local, c.remote);
      c.chosen = c.chosen == "local" ? "remote" : "local";
    }
    out.theirs_yielded = true;
  }
  return out;
}

// The moment an origin `o.origin` ends with, after its device and id.
constexpr const char* origin_moment_sql =
    "substr(o.origin, instr(o.origin, ':') + instr(substr(o.origin, instr(o.origin, ':') + 1), ':') + 1)";

Result<void> sync_origins_taken(sqlite3* conn, std::string_view maker) {
  if (maker.empty()) return {};
  auto catalogue = sync_table_catalogue(conn);
  if (!catalogue) return std::move(catalogue).take_error();
  const std::string origins = "main." + sql_ident_quote(sync_origins_table);
  for (const SyncTable& t : *catalogue) {
    if (!origins_kept(t) || !created_column(t)) continue;
    const std::string key = sql_ident_quote(t.columns[t.key[0]]);
    const std::string table = sql_ident_quote(t.name);
    // Rows this computer lacked and no merge recorded: the maker's, under the ids it gave them. An
    // origin recorded under the id for another moment is an older record's.
    Stmt s(conn, "INSERT OR IGNORE INTO " + origins + " (tbl, origin, id) SELECT ?1, ?2 || ':' || r." + key +
                     " || ':' || r.created_at, r." + key + " FROM main." + table +
                     " r WHERE typeof(r.created_at) = 'text' AND NOT EXISTS (SELECT 1 FROM l." + table + " x WHERE x." +
                     key + " = r." + key + " AND x.created_at IS r.created_at) AND NOT EXISTS (SELECT 1 FROM " +
                     origins + " o WHERE o.tbl = ?1 AND o.id = r." + key + " AND " + origin_moment_sql +
                     " = r.created_at)");
    if (!s.ok()) return fail(s.error());
    TRY(s.bind(1, t.name).bind(2, std::string(maker)).run());
  }
  return {};
}
