#include "business/sync/merge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <future>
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

// Two rows made at the same moment, to the millisecond: one record.
bool same_moment(const std::optional<size_t>& created, const SqlRow& a, const SqlRow& b) {
  if (!created) return false;
  const SqlValue &x = a[*created], &y = b[*created];
  return x.type == SQLITE_TEXT && x == y;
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

// One row of one side under a hash of its identity: its moment's text, or its values but the ids.
struct Mark {
  uint64_t hash;
  int64_t id;
  uint32_t row;
  uint8_t side;
  bool values;
};

uint64_t hash_mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

uint64_t text_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

// Text that JSON writes as it is, between its quotes.
bool text_plain(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  return true;
}

// A hash of the values outside `left_out` on which rows whose texts (merge_key_text) are equal
// agree: a text hashes as JSON writes it, a number that is not finite as null, as JSON writes it.
uint64_t values_hash(const SqlRow& r, const std::vector<bool>& left_out, std::string& scratch) {
  uint64_t h = 0;
  for (size_t c = 0; c < r.size(); ++c) {
    if (left_out[c]) continue;
    const SqlValue& v = r[c];
    switch (v.type) {
      case SQLITE_INTEGER:
        h = hash_mix(hash_mix(h, 1), static_cast<uint64_t>(v.i));
        break;
      case SQLITE_FLOAT:
        if (std::isfinite(v.d)) {
          uint64_t bits;
          std::memcpy(&bits, &v.d, sizeof bits);
          h = hash_mix(hash_mix(h, 2), bits);
        } else {
          h = hash_mix(h, 0);
        }
        break;
      case SQLITE_TEXT:
        if (text_plain(v.s)) {
          h = hash_mix(hash_mix(h, 3), text_hash(v.s));
        } else {
          scratch.clear();
          text_json(scratch, v.s);
          h = hash_mix(hash_mix(h, 3), text_hash(std::string_view(scratch).substr(1, scratch.size() - 2)));
        }
        break;
      case SQLITE_BLOB:
        h = hash_mix(hash_mix(h, 4), text_hash(v.s));
        break;
      default:
        h = hash_mix(h, 0);
    }
  }
  return h;
}

bool value_same(const SqlValue& a, const SqlValue& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case SQLITE_INTEGER:
      return a.i == b.i;
    case SQLITE_FLOAT:
      return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return a.s == b.s;
    default:
      return true;
  }
}

// Rows alike in their text outside `left_out`: the same values, or else the same text.
bool values_alike(const SqlRow& a, const SqlRow& b, const std::vector<bool>& left_out) {
  bool same = true;
  for (size_t c = 0; c < a.size() && same; ++c) same = left_out[c] || value_same(a[c], b[c]);
  if (same) return true;
  std::string x, y;
  merge_key_text_append(x, a, &left_out);
  merge_key_text_append(y, b, &left_out);
  return x == y;
}

// Calls `each` with every run of marks alike by `alike`, whose hashes agree. Sorting beats hashing
// into maps here: the tables are large and most identities come once, or once per side.
template <typename Alike, typename Each>
void alike_each(std::vector<Mark>& marks, Alike alike, Each each) {
  // Stable, so that a run's rows stay in the order they were read, near each other in memory.
  std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.hash < b.hash; });
  std::vector<Mark> run;
  for (size_t i = 0; i < marks.size();) {
    size_t end = i + 1;
    bool one = true;
    for (; end < marks.size() && marks[end].hash == marks[i].hash; ++end) one = one && alike(marks[i], marks[end]);
    if (one) {
      each(std::span<const Mark>(marks.data() + i, end - i));
    } else {
      // Different identities under one hash: each with its own.
      std::vector<bool> taken(end - i, false);
      for (size_t a = i; a < end; ++a) {
        if (taken[a - i]) continue;
        run.clear();
        for (size_t b = a; b < end; ++b)
          if (!taken[b - i] && (b == a || alike(marks[a], marks[b]))) {
            taken[b - i] = true;
            run.push_back(marks[b]);
          }
        each(std::span<const Mark>(run));
      }
    }
    i = end;
  }
}

// The id each side gave a record can differ from the other side's and from the base's: two merges
// made at once, each of the other's older version, moved different rows. A row of the base or of
// this computer made at the very moment a row of the other computer was made (the table keeps
// when, to the millisecond) is that record, and takes the other computer's id; where rows of one
// side share a moment (an import's), the one alike in every value but the ids both sides give
// (its own, its number, its references) is. A row in the way moves above every id, to the same new
// id on both sides. The other computer's rows keep theirs.
std::optional<Moves> table_align(const SyncTable& t, Loaded& rows) {
  std::string scratch;
  if (!t.rowid_key || key_is_reference(t)) return std::nullopt;
  auto at = std::find(t.columns.begin(), t.columns.end(), "created_at");
  if (at == t.columns.end()) return std::nullopt;
  const size_t k = t.key[0], created = static_cast<size_t>(at - t.columns.begin());
  std::vector<SqlRow>* sides[3] = {&rows.base, &rows.local, &rows.remote};
  auto row_of = [&](const Mark& m) -> const SqlRow& { return (*sides[m.side])[m.row]; };
  auto moment = [&](const SqlRow& r) { return std::string_view(r[created].s); };
  auto counted = [&](const SqlRow& r) { return r[k].type == SQLITE_INTEGER && r[created].type == SQLITE_TEXT; };
  // A moment is shared where two rows of one side were made at it.
  auto same_moment_mark = [&](const Mark& a, const Mark& b) { return moment(row_of(a)) == moment(row_of(b)); };
  std::vector<bool> at_shared[3];
  std::vector<Mark> marks;
  for (uint8_t s = 0; s < 3; ++s) {
    at_shared[s].assign(sides[s]->size(), false);
    for (size_t j = 0; j < sides[s]->size(); ++j)
      if (const SqlRow& r = (*sides[s])[j]; r[created].type == SQLITE_TEXT)
        marks.push_back({text_hash(moment(r)), 0, static_cast<uint32_t>(j), s, false});
  }
  alike_each(marks, same_moment_mark, [&](std::span<const Mark> one) {
    size_t count[3] = {0, 0, 0};
    for (const Mark& m : one) ++count[m.side];
    if (count[0] < 2 && count[1] < 2 && count[2] < 2) return;
    for (const Mark& m : one) at_shared[m.side][m.row] = true;
  });
  std::vector<bool> ids_only(t.columns.size(), false);
  ids_only[k] = true;
  if (auto number = merge_number_column(t)) ids_only[*number] = true;
  if (t.updated_col) ids_only[*t.updated_col] = true;
  for (const auto& fk : t.foreign_keys) ids_only[fk.column] = true;
  // Each row's identity: its moment, or where rows share that moment its values but the ids, as
  // text (starting with "["). A moment alone that starts so could be such a text: then the
  // values are compared as text throughout.
  bool as_text = false;
  for (int s = 0; s < 3 && !as_text; ++s)
    for (size_t j = 0; j < sides[s]->size() && !as_text; ++j)
      as_text = counted((*sides[s])[j]) && !at_shared[s][j] && moment((*sides[s])[j]).starts_with('[');
  std::vector<std::string> texts[3];
  auto identity = [&](int s, size_t j) -> std::string {
    const SqlRow& r = (*sides[s])[j];
    if (!at_shared[s][j]) return std::string(moment(r));
    if (as_text) return texts[s][j];
    std::string text;
    merge_key_text_append(text, r, &ids_only);
    return text;
  };
  auto text_of = [&](const Mark& m) -> std::string_view {
    return m.values ? std::string_view(texts[m.side][m.row]) : moment(row_of(m));
  };
  // A row whose values are, one by one, those of the row under its id on the other computer (or,
  // for the base, here) has that row's identity and hash: found in id order, where the rows lie
  // near each other, and not looked for again when the rows are grouped. The identity's text
  // decides where the values differ.
  auto same_values = [&](int s, size_t j, int o, size_t r) {
    const SqlRow &a = (*sides[s])[j], &b = (*sides[o])[r];
    if (!counted(b) || at_shared[s][j] != at_shared[o][r]) return false;
    if (!at_shared[s][j]) return moment(a) == moment(b);
    for (size_t c = 0; c < a.size(); ++c)
      if (!ids_only[c] && !value_same(a[c], b[c])) return false;
    return true;
  };
  auto by_id = [&](int s) {
    std::vector<std::pair<int64_t, uint32_t>> ids;
    ids.reserve(sides[s]->size());
    for (size_t j = 0; j < sides[s]->size(); ++j)
      if ((*sides[s])[j][k].type == SQLITE_INTEGER) ids.emplace_back((*sides[s])[j][k].i, static_cast<uint32_t>(j));
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    return ids;
  };
  auto find_id = [](const std::vector<std::pair<int64_t, uint32_t>>& ids, int64_t id) -> std::optional<size_t> {
    auto it = std::lower_bound(ids.begin(), ids.end(), std::pair<int64_t, uint32_t>{id, 0});
    if (it == ids.end() || it->first != id) return std::nullopt;
    return it->second;
  };
  std::vector<bool> same_there[2], same_here;
  std::vector<uint64_t> hashes[3];
  marks.clear();
  std::vector<std::pair<int64_t, uint32_t>> there_ids;
  if (!as_text) there_ids = by_id(2);
  for (uint8_t s : {uint8_t{2}, uint8_t{0}, uint8_t{1}}) {
    const std::vector<SqlRow>& side = *sides[s];
    if (as_text) texts[s].resize(side.size());
    hashes[s].assign(side.size(), 0);
    if (s < 2) same_there[s].assign(side.size(), false);
    for (size_t j = 0; j < side.size(); ++j) {
      const SqlRow& r = side[j];
      if (!counted(r)) continue;
      const bool values = at_shared[s][j];
      uint64_t& h = hashes[s][j];
      std::optional<size_t> twin;
      if (s < 2 && !as_text) twin = find_id(there_ids, r[k].i);
      if (twin && same_values(s, j, 2, *twin)) {
        same_there[s][j] = true;
        h = hashes[2][*twin];
      } else if (!values) {
        h = text_hash(moment(r));
      } else if (as_text) {
        merge_key_text_append(texts[s][j], r, &ids_only);
        h = text_hash(texts[s][j]);
      } else {
        h = values_hash(r, ids_only, scratch);
      }
      marks.push_back({h, r[k].i, static_cast<uint32_t>(j), s, values});
    }
  }
  if (!as_text) {
    const auto here_ids = by_id(1);
    same_here.assign(sides[0]->size(), false);
    for (size_t j = 0; j < sides[0]->size(); ++j) {
      const SqlRow& r = (*sides[0])[j];
      if (!counted(r)) continue;
      auto twin = find_id(here_ids, r[k].i);
      if (!twin) continue;
      // Both alike to the one row under this id there, or else compared.
      same_here[j] = (same_there[0][j] && same_there[1][*twin]) || same_values(0, j, 1, *twin);
    }
  }
  auto alike = [&](const Mark& a, const Mark& b) {
    if (as_text) return text_of(a) == text_of(b);
    if (a.values != b.values) return false;
    if (a.id == b.id && a.side != b.side) {
      const Mark& x = a.side < b.side ? a : b;
      const Mark& y = a.side < b.side ? b : a;
      if (y.side == 2 ? same_there[x.side][x.row] : same_here[x.row]) return true;
    }
    return a.values ? values_alike(row_of(a), row_of(b), ids_only) : moment(row_of(a)) == moment(row_of(b));
  };
  int64_t top = 0;
  for (const auto* side : sides)
    for (const auto& r : *side)
      if (r[k].type == SQLITE_INTEGER) top = std::max(top, r[k].i);
  // The base's and this computer's rows that take the other computer's id, and the ids they take;
  // for the pairing by moment below, the rows each side leaves unpaired and the other computer's
  // rows it has not met; and which rows hold an identity no other row of their side holds.
  IdMap to[2];
  std::unordered_set<int64_t> arriving[2];
  std::vector<size_t> unpaired[2], not_met[2];
  std::vector<bool> unique[3];
  for (int s = 0; s < 3; ++s) unique[s].assign(sides[s]->size(), false);
  alike_each(marks, alike, [&](std::span<const Mark> one) {
    size_t count[3] = {0, 0, 0}, row[3] = {0, 0, 0};
    for (const Mark& m : one) {
      ++count[m.side];
      row[m.side] = m.row;
    }
    for (const Mark& m : one)
      if (count[m.side] == 1) unique[m.side][m.row] = true;
    for (int s = 0; s < 2; ++s) {
      const bool paired = count[s] == 1 && count[2] == 1;
      if (paired) {
        const int64_t id = (*sides[s])[row[s]][k].i, rid = (*sides[2])[row[2]][k].i;
        if (id != rid) {
          to[s][id] = rid;
          arriving[s].insert(rid);
        }
      }
      for (const Mark& m : one)
        if (m.side == s && !paired && at_shared[s][m.row]) unpaired[s].push_back(m.row);
      // Met: the side's one row of the identity is at a shared moment and paired.
      if (!(paired && at_shared[s][row[s]]))
        for (const Mark& m : one)
          if (m.side == 2) not_met[s].push_back(m.row);
    }
  });
  // Of one moment's rows, the one each side leaves unpaired (changed since on one side) is the
  // other's one left.
  for (int s = 0; s < 2; ++s) {
    if (unpaired[s].empty()) continue;
    std::unordered_map<std::string_view, std::vector<size_t>> left, left_there;
    for (size_t j : unpaired[s]) left[moment((*sides[s])[j])].push_back(j);
    for (size_t j : not_met[s])
      if (auto m = moment((*sides[2])[j]); left.contains(m)) left_there[m].push_back(j);
    for (const auto& [when, here] : left) {
      auto t2 = left_there.find(when);
      if (here.size() != 1 || t2 == left_there.end() || t2->second.size() != 1) continue;
      const int64_t id = (*sides[s])[here[0]][k].i, rid = (*sides[2])[t2->second[0]][k].i;
      if (id == rid) continue;
      to[s][id] = rid;
      arriving[s].insert(rid);
    }
  }
  if (to[0].empty() && to[1].empty()) return std::nullopt;
  // A record in the way on either side moves on both, known by its identity or else by its id.
  auto name = [&](int s, size_t j) {
    return unique[s][j] ? identity(s, j) : "#" + std::to_string((*sides[s])[j][k].i);
  };
  std::set<std::pair<int64_t, std::string>> in_way;
  for (int s = 0; s < 2; ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      const SqlValue& id = (*sides[s])[j][k];
      if (id.type == SQLITE_INTEGER && !to[s].contains(id.i) && arriving[s].contains(id.i))
        in_way.emplace(id.i, name(s, j));
    }
  std::unordered_map<std::string, int64_t> above;
  int64_t next = top + 1;
  for (const auto& [id, whom] : in_way)
    if (!above.contains(whom)) above.emplace(whom, next++);
  for (int s = 0; s < 2 && !above.empty(); ++s)
    for (size_t j = 0; j < sides[s]->size(); ++j) {
      const SqlValue& id = (*sides[s])[j][k];
      if (id.type != SQLITE_INTEGER || to[s].contains(id.i)) continue;
      auto a = above.find(name(s, j));
      if (a != above.end()) to[s][id.i] = a->second;
    }
  return Moves{std::move(to[1]), std::move(to[0])};
}

MoveMaps records_align(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, MergeOutcome& out) {
  // Tables are aligned apart from each other, the large ones at once, each on a thread of its own.
  constexpr size_t large = 20000;
  std::vector<std::optional<Moves>> moves(cat.size());
  std::vector<std::future<std::optional<Moves>>> pending(cat.size());
  for (size_t n = 0; n < cat.size(); ++n)
    if (rows[n].base.size() + rows[n].local.size() + rows[n].remote.size() >= large) {
      try {
        pending[n] = std::async(std::launch::async, [&cat, &rows, n] { return table_align(cat[n], rows[n]); });
      } catch (const std::system_error&) {
        // No thread to be had: the table is aligned here, below.
      }
    }
  for (size_t n = 0; n < cat.size(); ++n) moves[n] = pending[n].valid() ? pending[n].get() : table_align(cat[n], rows[n]);
  MoveMaps maps;
  for (size_t n = 0; n < cat.size(); ++n)
    if (moves[n]) {
      out.remapped += moves[n]->local.size();
      maps.emplace(cat[n].name, std::move(*moves[n]));
    }
  return maps;
}

// New ids for local rows that are not the record the other computer holds under their id: new
// rows whose id the other computer used too, and rows made again here under a freed id unless the
// other computer left the old record as it was (then the new one simply replaces it). And for base
// rows whose id the other computer gave to a record it made again: the base row moves, with this
// computer's copy of it, so the two still meet as one record and a new row here that names it
// (a contact of a client the other computer deleted) keeps naming it. The new ids lie above every
// id of the three, in id order, local rows first. The records each side holds under another id
// than the other's meet first (`records_align`).
void ids_remap(const std::vector<SyncTable>& cat, std::vector<Loaded>& rows, MergeOutcome& out) {
  if (MoveMaps same = records_align(cat, rows, out); !same.empty()) moves_follow(cat, rows, same);
  MoveMaps maps;
  for (size_t n = 0; n < cat.size(); ++n) {
    const SyncTable& t = cat[n];
    if (!t.rowid_key || key_is_reference(t)) continue;
    const size_t k = t.key[0];
    std::optional<size_t> created;
    if (auto at = std::find(t.columns.begin(), t.columns.end(), "created_at"); at != t.columns.end())
      created = static_cast<size_t>(at - t.columns.begin());
    int64_t top = 0;
    bool any = false;
    const auto base = rows_by_id(rows[n].base, k, top, any);
    const auto local = rows_by_id(rows[n].local, k, top, any);
    const auto remote = rows_by_id(rows[n].remote, k, top, any);
    std::vector<int64_t> fresh, moved;
    for (const auto& [id, l] : local) {
      auto b = base.find(id);
      auto r = remote.find(id);
      // New on both under one id: two records, unless the two rows are alike in every value, as
      // when both computers merged the same versions at once, or were made at the same moment:
      // one record that a base older than both merges lacks, changed since on one side.
      if (b == base.end()) {
        if (r != remote.end() && !(*r->second == *l) && !same_moment(created, *r->second, *l)) fresh.push_back(id);
        continue;
      }
      // Made again here: it simply replaces the old record where the other computer left that as
      // it was or holds this very record already (changed or not), and is a new row anywhere else.
      if (other_record(created, *b->second, *l) && (r == remote.end() || !(*r->second == *b->second)) &&
          (r == remote.end() || (!(*r->second == *l) && !same_moment(created, *r->second, *l))))
        fresh.push_back(id);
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
      for (const auto* from : {&saved, &saved_base})
        if (auto rows = from->find(p.name); !row && rows != from->end()) row = rows->second.find(key);
      if (!row) continue;
      if (row_insert_main(conn, p, *row)) {
        ++out.restored;
        ++repairs;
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
                                const fs::path& result, bool there_yields) {
  // The side whose rows yield is merged into a copy of the other, which keeps its ids and numbers.
  const fs::path& local = there_yields ? there : here;
  const fs::path& remote = there_yields ? here : there;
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

  MergeOutcome out;
  ids_remap(cat, rows, out);

  TRY(sql_exec(conn, "BEGIN"));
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
