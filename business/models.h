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

#include "business/docs.h"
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

// One task of an applied model, in board order. Read like Apply.
struct ApplyTask {
  std::string title;
  std::string stage;  // the package stage it comes from; becomes its only label, trimmed
  std::optional<int64_t> estimate_min;
  std::optional<std::string> due;  // AAAA-MM-DD
};

// The request behind "Criar tudo como rascunho": everything the page worked out from the package.
// Every key optional (a missing one takes the member's empty value; `proposal` a document with
// every field empty), unknown keys skipped, a value of another JSON type or an integer with a
// fraction refusing the argument.
struct Apply {
  std::string scope;
  std::string model_key;  // p:<built-in package> or u:<user model id>, stored as sent
  std::string model_name;
  Json data;  // the package applied, kept as the use's snapshot
  int64_t company_id;
  std::optional<int64_t> contact_id;
  std::optional<int64_t> opportunity_id;  // an open one of the company to link; none creates one
  std::string project_name;
  std::string project_description;
  std::vector<ApplyTask> tasks;
  std::optional<int64_t> rate;  // cents per hour
  bool monthly;                 // marks a new opportunity's value as monthly
  Doc proposal;
  std::optional<Doc> contract;
  std::string today;  // AAAA-MM-DD
};

template <>
struct decode::Record<ApplyTask> {
  static constexpr std::string_view name = "ApplyTask";
  static constexpr auto fields = std::make_tuple(
      field("title", &ApplyTask::title, Rule::defaulted), field("stage", &ApplyTask::stage, Rule::defaulted),
      field("estimateMin", &ApplyTask::estimate_min, Rule::optional_defaulted),
      field("due", &ApplyTask::due, Rule::optional_defaulted));
};

template <>
struct decode::Record<Apply> {
  static constexpr std::string_view name = "Apply";
  static constexpr auto fields = std::make_tuple(
      field("scope", &Apply::scope, Rule::defaulted), field("modelKey", &Apply::model_key, Rule::defaulted),
      field("modelName", &Apply::model_name, Rule::defaulted), field("data", &Apply::data, Rule::defaulted),
      field("companyId", &Apply::company_id, Rule::defaulted),
      field("contactId", &Apply::contact_id, Rule::optional_defaulted),
      field("opportunityId", &Apply::opportunity_id, Rule::optional_defaulted),
      field("projectName", &Apply::project_name, Rule::defaulted),
      field("projectDescription", &Apply::project_description, Rule::defaulted),
      field("tasks", &Apply::tasks, Rule::defaulted), field("rate", &Apply::rate, Rule::optional_defaulted),
      field("monthly", &Apply::monthly, Rule::defaulted), field("proposal", &Apply::proposal, Rule::defaulted),
      field("contract", &Apply::contract, Rule::optional_defaulted), field("today", &Apply::today, Rule::defaulted));
};

// What one application created. Written with its keys in this order.
struct ApplyResult {
  int64_t project_id;
  int64_t proposal_id;
  std::optional<int64_t> contract_id;
  int64_t opportunity_id;
  bool opportunity_created;
};
void to_json(OJson& j, const ApplyResult& r);

// The uses of one model key in a scope; the averages are over the finished uses (a project whose
// every task sits in a done column, with stopped time recorded), null when there is none.
struct ModelStat {
  std::string model_key;
  int64_t uses;
  int64_t finished;
  std::optional<int64_t> planned_avg_min;
  std::optional<int64_t> real_avg_min;
};
void to_json(OJson& j, const ModelStat& s);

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

// Applies a model for one client of the CRM. First writes the audit entry "model_apply" {model:
// the key as sent}, kept whatever follows and its own failure ignored. Then refuses, in order:
// "escopo inválido", "data no formato AAAA-MM-DD" (today), "modelo desconhecido" (a key that is
// not p: or u: followed by something), the message of model_data_check, "dê um nome ao projeto",
// "o projeto precisa de 1 a 300 tarefas", per task "toda tarefa precisa de título", "prazo da
// tarefa no formato AAAA-MM-DD" and `tempo inválido em "<title>"` (0 to 100,000), "valor por
// hora inválido" (0 to 100,000,000), "tipo de documento inválido" (a proposal that is not a
// proposta, a contract that is not a contrato), "cliente não encontrado no CRM", "o cliente é de
// outro escopo". Then, in one transaction: the project with the columns "A fazer", "Fazendo" and
// "Feito" and every task in "A fazer"; the project's rate when above 0; the given opportunity
// linked unchanged ("a oportunidade é de outro cliente", "a oportunidade já foi fechada; escolha
// uma aberta ou crie uma nova") or a new one in "diagnostico" worth the proposal's items; the
// proposal and the contract as drafts of the client, contact and opportunity; and the use with
// the package as compact sorted text and the planned minutes. Any failure in there rolls all of
// it back and is answered unchanged (the CRM's, the documents', the database's).
Result<ApplyResult> model_apply_body(AppDb& db, const Apply& input);

// One row per model key used in the scope, in byte order of the key; an unknown scope gives none.
Result<std::vector<ModelStat>> model_stats_body(AppDb& db, const std::string& scope);

// The contents of a new model made from a project, stored nowhere: the project's tasks (board
// order: tasks in no column first, then by column, task position and id) grouped into stages by
// their first label ("Etapas" without one), each task with its stopped minutes, else its focus
// minutes, else its estimate; the stages of the snapshot of the project's last model use come
// first, in its order. Every other member of that snapshot is kept, `extras` is empty and
// `fromProject` holds the project's id, name, scope and the total minutes. Refuses "projeto não
// encontrado", "o projeto não tem tarefas para virar modelo" and, for a snapshot that is JSON but
// not an object, "modelo de origem inválido"; a snapshot that does not parse counts as none.
Result<Json> model_from_project_body(AppDb& db, int64_t project);

// Largest `.modelo` file text, in UTF-8 bytes.
inline constexpr size_t model_file_max_bytes = 400000;

// Writes a `.modelo` file text to a path chosen in the save dialog, byte for byte as given. Checks
// in order: size ("modelo grande demais", before any parsing), JSON holding `quorvelle`
// "modelo" ("modelo inválido"), model_data_check of `model`, then save_path_check with `modelo`.
// Written under a sibling ".part" name, flushed and renamed, so a failure leaves an existing file
// as it was; a write failure answers the system's text. Takes no lock and touches no database.
Result<void> model_export_body(const std::string& path, const std::string& text);
