/*
 * Shows stored conflicts as views for the page and puts the chosen side into the live tables. A
 * choice runs under the database lock: the state is read, the row is written if the side differs
 * from the one in force, and the state is saved with the new choice. Conflicts are addressed by
 * their position in the stored list, so an index is good only while that list is unchanged.
 */
#include "business/sync/resolve.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "business/sync/catalogue.h"
#include "common/base64.h"
#include "common/files.h"
#include "common/sql.h"
#include "common/text.h"

namespace {

constexpr std::string_view taken_place =
    "já há outro item no lugar deste (como um cronômetro rodando ou o mesmo número de documento); mude o outro e "
    "escolha de novo";

std::string table_label(std::string_view table) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> labels = {{
      {"tasks", "Tarefa"},
      {"projects", "Projeto"},
      {"companies", "Cliente"},
      {"contacts", "Contato"},
      {"opportunities", "Oportunidade"},
      {"documents", "Documento"},
      {"transactions", "Lançamento"},
      {"time_entries", "Horas"},
      {"board_columns", "Coluna do quadro"},
      {"settings", "Configuração"},
  }};
  for (const auto& [t, label] : labels)
    if (t == table) return std::string(label);
  // A table without a label of its own still gets a general word.
  return "Item";
}

// Same JSON type and content: an integer never equals a real of the same value, as in the data.
bool json_same(const Json& a, const Json& b) { return a.is_number_float() == b.is_number_float() && a == b; }

SqlRow side_row(const std::vector<Json>& side) {
  SqlRow row;
  row.reserve(side.size());
  for (const auto& v : side) row.push_back(sql_value_from_json(v));
  return row;
}

// Writes the kept side of a conflict into `main`; the database's text on failure.
Result<void> side_write(sqlite3* conn, const Conflict& c, bool take_local) {
  // The catalogue comes from the live database, whose tables may have changed since the conflict
  // was stored.
  auto catalogue = sync_table_catalogue(conn);
  if (!catalogue) return std::move(catalogue).take_error();
  auto entry =
      std::find_if(catalogue->begin(), catalogue->end(), [&](const SyncTable& t) { return t.name == c.table; });
  if (entry == catalogue->end()) return fail("tabela não existe mais");
  const SyncTable& t = *entry;
  // Names and order must both match, because the stored values are paired with columns by position
  // alone.
  if (t.columns != c.cols) return fail("o formato desta tabela mudou; não dá para trocar");

  const auto& kept = take_local ? c.local : c.remote;
  const auto& other = take_local ? c.remote : c.local;
  // A side with no row is one that deleted it, so keeping that side means deleting; the other
  // side's row supplies the key.
  if (!kept) {
    if (!other) return fail("conflito sem nenhum dos lados");
    return row_delete_main(conn, t, side_row(*other));
  }
  const SqlRow row = side_row(*kept);
  if (row.size() != t.columns.size()) return fail("o formato desta tabela mudou; não dá para trocar");
  // When the conflict names clashing columns, only those are overwritten and the rest of the live
  // row stays. With columns id, title, notes, key id and clash title, this runs SET "title" = ?
  // with the kept title and then the id as parameters.
  if (!c.clash.empty() && other) {
    std::string sets;
    SqlRow params;
    for (const auto& name : c.clash) {
      auto at = std::find(t.columns.begin(), t.columns.end(), name);
      if (at == t.columns.end()) continue;
      sets += (sets.empty() ? "" : ", ") + sql_ident_quote(name) + " = ?";
      params.push_back(row[static_cast<size_t>(at - t.columns.begin())]);
    }
    // The key values go last because the WHERE placeholders come after those of SET.
    for (auto& v : row_key_values(t.key, row)) params.push_back(std::move(v));
    return sql_run_values(
        conn, "UPDATE main." + sql_ident_quote(t.name) + " SET " + sets + " WHERE " + row_key_where(t), params);
  }
  // The live row may be absent, for instance after the deleted side was chosen earlier, so its
  // presence decides between update and insert.
  sqlite3_stmt* s = nullptr;
  const std::string count = "SELECT count(*) FROM main." + sql_ident_quote(t.name) + " WHERE " + row_key_where(t);
  if (sqlite3_prepare_v2(conn, count.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return fail(sql_error(conn));
  }
  int i = 1;
  for (const auto& v : row_key_values(t.key, row)) sql_value_bind(s, i++, v);
  const int rc = sqlite3_step(s);
  // A count is never negative, so -1 can stand for a failed step.
  const int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  if (n < 0) return fail(sql_error(conn));
  if (n > 0) return row_update_main(conn, t, row);
  auto inserted = row_insert_main(conn, t, row);
  // A row the merge could not fit is still refused while the one in its way stays.
  if (!inserted && sqlite3_extended_errcode(conn) == SQLITE_CONSTRAINT_UNIQUE) return fail(std::string(taken_place));
  return inserted;
}

}  // namespace

std::string conflict_value_text(const Json& v) {
  if (v.is_null()) return "vazio";
  if (v.is_string()) return text_take_chars(v.get_ref<const std::string&>(), 140);
  return json_write(v);
}

SqlValue sql_value_from_json(const Json& v) {
  SqlValue out;
  // The JSON library reports unsigned numbers as integers too, hence the second test.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out.type = SQLITE_INTEGER;
    out.i = v.get<int64_t>();
  } else if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // SQLite integers are signed 64-bit: 9223372036854775807 stays an integer, while
    // 9223372036854775808 becomes a real.
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out.type = SQLITE_INTEGER;
      out.i = static_cast<int64_t>(u);
    } else {
      out.type = SQLITE_FLOAT;
      out.d = static_cast<double>(u);
    }
  } else if (v.is_number()) {
    out.type = SQLITE_FLOAT;
    out.d = v.get<double>();
  } else if (v.is_string()) {
    out.type = SQLITE_TEXT;
    out.s = v.get<std::string>();
  } else if (v.is_object()) {
    out.type = SQLITE_BLOB;
    // Bytes are stored as an object with base64 text under "blob"; if that is missing or does not
    // decode, the value stays a blob with no bytes.
    auto it = v.find("blob");
    if (it != v.end() && it->is_string())
      if (auto bytes = base64_decode(it->get_ref<const std::string&>())) out.s = std::move(*bytes);
  } else if (!v.is_null()) {
    // Booleans and arrays become their JSON text, so true is stored as the text "true"; null falls
    // through and leaves the default value.
    out.type = SQLITE_TEXT;
    out.s = json_write(v);
  }
  return out;
}

ConflictView conflict_view_make(uint64_t index, const Conflict& c) {
  ConflictView v;
  v.index = index;
  v.table = c.table;
  v.what = table_label(c.table);
  v.chosen = c.chosen;
  v.local_deleted = !c.local;
  v.remote_deleted = !c.remote;
  // The title comes from this computer's row, or from the other's when this one was deleted.
  const auto& looked = c.local ? c.local : c.remote;
  if (looked)
    for (std::string_view name : {"title", "name", "description", "key"}) {
      // The first of these names that the table has wins, even if its value is null, which then
      // reads "vazio".
      auto at = std::find(c.cols.begin(), c.cols.end(), name);
      if (at == c.cols.end()) continue;
      const size_t i = static_cast<size_t>(at - c.cols.begin());
      if (i >= looked->size()) continue;
      v.title = conflict_value_text((*looked)[i]);
      break;
    }
  // With one side deleted there is nothing to compare, so the diff stays empty and the deleted
  // flags tell the story.
  if (!c.local || !c.remote) return v;
  const auto& l = *c.local;
  const auto& r = *c.remote;
  for (size_t i = 0; i < c.cols.size(); ++i) {
    const std::string& name = c.cols[i];
    // Timestamps would only add noise to the comparison.
    if (name == "created_at" || name == "updated_at") continue;
    // Columns outside the clash are not touched by a choice, so they are not shown as differing.
    if (!c.clash.empty() && std::find(c.clash.begin(), c.clash.end(), name) == c.clash.end()) continue;
    const bool has_l = i < l.size(), has_r = i < r.size();
    if (!has_l && !has_r) continue;
    if (has_l && has_r && json_same(l[i], r[i])) continue;
    // A row too short for the column gives an empty text, distinct from a stored null, shown as
    // "vazio".
    v.diff.push_back({name, has_l ? conflict_value_text(l[i]) : "", has_r ? conflict_value_text(r[i]) : ""});
  }
  return v;
}

OJson conflict_view_json(const ConflictView& v) {
  OJson diff = OJson::array();
  for (const auto& d : v.diff) diff.push_back(OJson::array({d[0], d[1], d[2]}));
  OJson j = OJson::object();
  j["index"] = v.index;
  j["table"] = v.table;
  j["what"] = v.what;
  j["title"] = v.title;
  j["diff"] = diff;
  j["localDeleted"] = v.local_deleted;
  j["remoteDeleted"] = v.remote_deleted;
  j["chosen"] = v.chosen;
  return j;
}

Result<void> sync_resolve(AppDb& db, uint64_t index, bool take_local) {
  return with_db_lock<void>(db, [&](sqlite3* conn) -> Result<void> {
    SyncState s = sync_state_read(conn);
    if (index >= s.conflicts.size()) return fail("conflito não encontrado");
    Conflict& c = s.conflicts[index];
    const std::string wanted = take_local ? "local" : "remote";
    if (c.chosen != wanted) {
      TRY(sql_exec(conn, "PRAGMA foreign_keys = OFF"));
      Result<void> outcome = side_write(conn, c, take_local);
      // Enforcement comes back before the outcome is looked at, so a refused write does not leave
      // it off for the connection.
      auto on = sql_exec(conn, "PRAGMA foreign_keys = ON");
      if (!on) return on;
      if (!outcome) return outcome;
      test_crash_point("resolve-row-written");
    }
    // The choice is recorded only after the row is written. If the run stops in between, the old
    // choice remains and choosing again repeats the write.
    c.chosen = wanted;
    return sync_state_write(conn, s);
  });
}

Result<void> sync_conflicts_done(AppDb& db) {
  return with_db_lock<void>(db, [&](sqlite3* conn) -> Result<void> {
    SyncState s = sync_state_read(conn);
    // Only the list goes; the live rows keep whichever side was last written.
    s.conflicts.clear();
    return sync_state_write(conn, s);
  });
}
