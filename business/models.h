#pragma once
// Business models: the user's own packages of stages with timed tasks, extras, texts and a way of
// charging, kept per scope in `biz_models`, and the one check every package passes before it is
// stored, exported or applied.
//
// Command bodies take db_lock for their whole work and write no audit entry. Database failures
// come back as the database's own text, with no Portuguese lead-in.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// --- records ---

// One user model. Read with every key optional (`id` and `data` null when missing, texts empty),
// unknown keys skipped, a value of another JSON type refusing the argument. `createdAt` and
// `updatedAt` are the stored timestamps; a save ignores them.
struct UserModel {
  std::optional<int64_t> id;
  std::string scope;
  std::string area;  // one of model_areas
  std::string name;
  std::string origin;  // one of model_origins
  Json data;           // the package; null when missing, or when the stored text does not parse
  std::string created_at;
  std::string updated_at;
};

template <>
struct decode::Record<UserModel> {
  static constexpr std::string_view name = "UserModel";
  static constexpr auto fields = std::make_tuple(
      field("id", &UserModel::id, Rule::optional_defaulted), field("scope", &UserModel::scope, Rule::defaulted),
      field("area", &UserModel::area, Rule::defaulted), field("name", &UserModel::name, Rule::defaulted),
      field("origin", &UserModel::origin, Rule::defaulted), field("data", &UserModel::data, Rule::defaulted),
      field("createdAt", &UserModel::created_at, Rule::defaulted),
      field("updatedAt", &UserModel::updated_at, Rule::defaulted));
};

// Compact JSON appended to `out`: every key in record order, `data` as compact text.
void user_model_to_json(const UserModel& m, std::string& out);

struct UserModelList {
  std::vector<UserModel> rows;
};
void write_json(const UserModelList& l, std::string& out);

// The area keys, in the order the screen offers them.
inline constexpr std::string_view model_areas[] = {"design", "consultoria", "dev", "social", "outro"};
// How a model came to be; written at creation, never changed by an update.
inline constexpr std::string_view model_origins[] = {"copia", "projeto", "zero", "arquivo"};

// Largest compact JSON text of a package, in UTF-8 bytes.
inline constexpr size_t model_data_max_bytes = 200000;
// Longest model name once trimmed, in characters (code points).
inline constexpr size_t model_name_max_chars = 120;

// --- checks (no state, callable anywhere) ---

// Accepts `data` as a model's contents or gives the first fault, in this order: not an object
// ("modelo inválido"); compact text over model_data_max_bytes ("modelo grande demais"), measured
// before any stage is looked at; `stages` not an array ("o modelo precisa de etapas") or empty
// ("o modelo precisa de pelo menos uma etapa"); then each stage, and each element of `extras`
// when it is an array: a name that is not a text or trims to nothing ("toda etapa precisa de
// nome"), `tasks` not an array or empty, a task title that trims to nothing, a `min` that is a
// 64-bit integer outside 0 to 100,000; those messages name the trimmed stage. A `min` that is
// missing, fractional or of another type is not checked, and nothing else is.
Result<void> model_data_check(const Json& data);

// True for `personal` and `org:` followed by one or more ASCII letters, digits or hyphens.
bool model_scope_check(std::string_view scope);

// --- command bodies ---

// The models whose scope equals `scope` (an unknown or malformed one gives none), by name without
// regard to ASCII case, then id.
Result<UserModelList> models_list_body(AppDb& db, const std::string& scope);

// Creates (no id) or updates a model; answers its id. Refuses in order: "dê um nome ao modelo",
// "nome longo demais (até 120 caracteres)", "escopo inválido", "área desconhecida", the message
// of model_data_check, then "modelo não encontrado" when an update matches no row of that id and
// scope. The name is stored trimmed and `data` as compact text with keys in byte order. A new
// model takes its origin when it is one of model_origins, else `zero`; an update keeps origin,
// scope and created_at and sets updated_at.
Result<int64_t> model_save_body(AppDb& db, const UserModel& model);

// Deletes the model with that id whatever its scope; an unknown id is no error. Its recorded uses
// and what it created stay.
Result<void> model_delete_body(AppDb& db, int64_t id);
