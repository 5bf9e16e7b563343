#include "business/models.h"

#include <algorithm>
#include <limits>

#include "common/sql.h"
#include "common/text.h"
#include "lib/orgs.h"

namespace {

// Messages quote at most this many characters of what the page sent.
constexpr size_t quoted_chars = 200;

std::string shortened(std::string_view text) {
  std::string kept = text_take_chars(text, quoted_chars);
  if (kept.size() < text.size()) kept += "…";
  return kept;
}

size_t code_points(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A member's value, or null for a missing member or a value that is not an object.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A task's time counts only as a JSON integer that fits 64 signed bits.
bool minutes_out_of_range(const Json& min) {
  constexpr int64_t most = 100000;
  if (min.is_number_unsigned()) {
    const auto u = min.get<uint64_t>();
    return u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && u > static_cast<uint64_t>(most);
  }
  if (min.is_number_integer()) {
    const auto i = min.get<int64_t>();
    return i < 0 || i > most;
  }
  return false;
}

Result<void> stage_check(const Json& stage) {
  const Json* name = member(stage, "name");
  const std::string trimmed = name && name->is_string() ? trim_unicode_space(name->get_ref<const std::string&>()) : "";
  if (trimmed.empty()) return fail("toda etapa precisa de nome");
  const std::string named = "\"" + shortened(trimmed) + "\"";
  const Json* tasks = member(stage, "tasks");
  if (!tasks || !tasks->is_array()) return fail("a etapa " + named + " precisa de tarefas");
  if (tasks->empty()) return fail("a etapa " + named + " precisa de pelo menos uma tarefa");
  for (const Json& task : *tasks) {
    const Json* title = member(task, "title");
    if (!title || !title->is_string() || trim_unicode_space(title->get_ref<const std::string&>()).empty())
      return fail("toda tarefa da etapa " + named + " precisa de título");
    const Json* min = member(task, "min");
    if (min && minutes_out_of_range(*min)) return fail("tempo inválido numa tarefa da etapa " + named);
  }
  return {};
}

UserModel model_from_row(const Stmt& s) {
  UserModel m;
  m.id = s.int64(0);
  m.scope = s.text(1);
  m.area = s.text(2);
  m.name = s.text(3);
  m.origin = s.text(4);
  if (auto parsed = json_parse(s.text(5))) m.data = std::move(*parsed);
  m.created_at = s.text(6);
  m.updated_at = s.text(7);
  return m;
}

bool is_one_of(std::string_view text, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), text) != keys.end();
}

Result<UserModelList> models_load(sqlite3* conn, const std::string& scope) {
  Stmt s(conn,
         "SELECT id, scope, area, name, origin, data, created_at, updated_at FROM biz_models WHERE scope = ?1 "
         "ORDER BY name COLLATE NOCASE, id");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  UserModelList out;
  while (s.step()) out.rows.push_back(model_from_row(s));
  if (s.failed()) return fail(s.error());
  return out;
}

Result<int64_t> model_store(sqlite3* conn, const UserModel& m) {
  const std::string name = trim_unicode_space(m.name);
  if (name.empty()) return fail("dê um nome ao modelo");
  if (code_points(name) > model_name_max_chars) return fail("nome longo demais (até 120 caracteres)");
  if (!model_scope_check(m.scope)) return fail("escopo inválido");
  if (!is_one_of(m.area, model_areas)) return fail("área desconhecida");
  TRY(model_data_check(m.data));
  const std::string data = json_write(m.data);

  if (!m.id) {
    const std::string_view origin = is_one_of(m.origin, model_origins) ? std::string_view(m.origin) : "zero";
    Stmt insert(conn, "INSERT INTO biz_models (scope, area, name, origin, data) VALUES (?1, ?2, ?3, ?4, ?5)");
    TRY(insert.bind(1, m.scope).bind(2, m.area).bind(3, name).bind(4, origin).bind(5, data).run());
    return sqlite3_last_insert_rowid(conn);
  }
  Stmt update(conn,
              "UPDATE biz_models SET area = ?3, name = ?4, data = ?5, "
              "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1 AND scope = ?2");
  TRY(update.bind(1, *m.id).bind(2, m.scope).bind(3, m.area).bind(4, name).bind(5, data).run());
  if (sqlite3_changes(conn) == 0) return fail("modelo não encontrado");
  return *m.id;
}

}  // namespace

void user_model_to_json(const UserModel& m, std::string& out) {
  auto text = [&](const char* key, const std::string& v) {
    out += key;
    text_json(out, v);
  };
  out += "{\"id\":";
  value_json(out, m.id);
  text(",\"scope\":", m.scope);
  text(",\"area\":", m.area);
  text(",\"name\":", m.name);
  text(",\"origin\":", m.origin);
  out += ",\"data\":";
  out += json_write(m.data);
  text(",\"createdAt\":", m.created_at);
  text(",\"updatedAt\":", m.updated_at);
  out += '}';
}

void write_json(const UserModelList& l, std::string& out) {
  out += '[';
  for (size_t i = 0; i < l.rows.size(); ++i) {
    if (i) out += ',';
    user_model_to_json(l.rows[i], out);
  }
  out += ']';
}

Result<void> model_data_check(const Json& data) {
  if (!data.is_object()) return fail("modelo inválido");
  if (json_write(data).size() > model_data_max_bytes) return fail("modelo grande demais");
  const Json* stages = member(data, "stages");
  if (!stages || !stages->is_array()) return fail("o modelo precisa de etapas");
  if (stages->empty()) return fail("o modelo precisa de pelo menos uma etapa");
  for (const Json& stage : *stages) TRY(stage_check(stage));
  if (const Json* extras = member(data, "extras"); extras && extras->is_array())
    for (const Json& extra : *extras) TRY(stage_check(extra));
  return {};
}

bool model_scope_check(std::string_view scope) { return scope_key_check(scope); }

Result<UserModelList> models_list_body(AppDb& db, const std::string& scope) {
  return with_db_lock<UserModelList>(db, [&](sqlite3* conn) { return models_load(conn, scope); });
}

Result<int64_t> model_save_body(AppDb& db, const UserModel& model) {
  return with_db_lock<int64_t>(db, [&](sqlite3* conn) { return model_store(conn, model); });
}

Result<void> model_delete_body(AppDb& db, int64_t id) {
  return with_db_lock<void>(db, [&](sqlite3* conn) {
    Stmt del(conn, "DELETE FROM biz_models WHERE id = ?1");
    return del.bind(1, id).run();
  });
}
