#include "lib/gate.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <memory>
#include <mutex>

#include "common/decode.h"
#include "common/log.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "platform/secrets.h"
#include "security.h"

namespace command_detail {

// The page shows the reason as it stands; the command's name goes only to the log.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = decode::at(key, reason);
  logger("app_lib")->debug("argumento recusado pelo comando {}: {}", command, out);
  return out;
}

namespace {

bool is_name_key(std::string_view key) { return key == "name" || key == "title"; }

size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The first name or title under `place` that fails, as a reason naming its place; empty if none.
std::string names_check(const std::string& place, const Json& value, bool named) {
  if (value.is_string()) {
    if (!named) return {};
    const auto& s = value.get_ref<const std::string&>();
    if (s.find('\0') != std::string::npos) return decode::at(place, "não pode conter o caractere nulo");
    if (characters(s) > text_name_max)
      return decode::at(place, "pode ter no máximo " + std::to_string(text_name_max) + " caracteres");
    return {};
  }
  // Lists are what files and imports bring, whose texts may be as long as the file made them.
  if (value.is_object())
    for (auto it = value.begin(); it != value.end(); ++it)
      if (auto why = names_check(place + "." + it.key(), it.value(), is_name_key(it.key())); !why.empty()) return why;
  return {};
}

}  // namespace

std::string door_refusal(std::string_view key, const Json& value, bool is_text) {
  if (is_text && key == "scope" && value.is_string() && !scope_key_check(value.get_ref<const std::string&>()))
    return "escopo inválido";
  return names_check(std::string(key), value, is_name_key(key));
}

std::string missing_state(std::string_view param, std::string_view command) {
  return "estado `" + std::string(param) + "` do comando `" + std::string(command) +
         "` não registrado: registre-o na aplicação antes de usar este comando";
}

}  // namespace command_detail

namespace {

// Long outside calls (AI, scraping, downloads) must not starve the others.
constexpr size_t task_threads = 16;

// Set once before any call is served and only read afterwards.
constinit CommandSets command_sets{};

const CommandRow* find_row(std::span<const CommandRow> rows, std::string_view name) {
  for (const auto& row : rows)
    if (same_name(row.name, name)) return &row;
  return nullptr;
}

// The texts of a security command's arguments are passwords and codes: none stays on the heap.
void args_wipe(Json& value) {
  if (value.is_string())
    platform::secret_wipe(value.get_ref<std::string&>());
  else if (value.is_structured())
    for (auto& item : value) args_wipe(item);
}

bool dispatch(App& app, Call& call, std::span<const CommandRow> rows) {
  const CommandRow* row = find_row(rows, call.name);
  if (!row) return false;
  if (row->runs == Runs::call) {
    Answer a = row->adapter(app, call, *row);
    if (row->secret) args_wipe(call.args);
    call.respond(std::move(a));
    return true;
  }
  // The handle is a small value copied into the task; the state objects it points at live for
  // the whole process.
  run_task([app, call = std::move(call), row]() mutable {
    Answer a = row->adapter(app, call, *row);
    if (row->secret) args_wipe(call.args);
    call.respond(std::move(a));
  });
  return true;
}

bool is_business_name(std::string_view name) {
  if (name.size() < 7 || name.size() > 25) return false;
  for (auto n : command_sets.business_names)
    if (same_name(n, name)) return true;
  return false;
}

}  // namespace

void run_task(std::function<void()> work) {
  static std::once_flag once;
  static std::unique_ptr<asio::thread_pool> pool;
  std::call_once(once, [] { pool = std::make_unique<asio::thread_pool>(task_threads); });
  asio::post(*pool, std::move(work));
}

void commands_register(CommandSets sets) { command_sets = sets; }

bool dispatch_base(App& app, Call& call) { return dispatch(app, call, command_sets.core); }

bool dispatch_business(App& app, Call& call) {
  if (call.name.size() < 7 || call.name.size() > 25) return false;
  return dispatch(app, call, command_sets.business);
}

bool invoke_gate(App& app, Call& call) {
  std::string_view name = call.name;
  bool exempt = (name.size() >= 4 && name.substr(0, 4) == "sec_") || same_name(name, "app_mode");
  if (!exempt && (!app.sec || sec_is_locked(*app.sec))) {
    call.respond(Answer{false, "o Quorvelle está travado"});
    return true;
  }
  if (is_business_name(name)) return dispatch_business(app, call);
  return dispatch_base(app, call);
}

void serve_call(App& app, Call call) {
  if (!invoke_gate(app, call))
    call.respond(Answer{false, "o comando `" + text_in_message(call.name) + "` não existe"});
}
