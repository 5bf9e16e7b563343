#include "lib/gate.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "security.h"

namespace command_detail {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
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

bool dispatch(App& app, Call& call, std::span<const CommandRow> rows) {
  const CommandRow* row = find_row(rows, call.name);
  if (!row) return false;
  if (row->runs == Runs::call) {
    Answer a = row->adapter(app, call, *row);
    call.respond(std::move(a));
    return true;
  }
  // The handle is a small value copied into the task; the state objects it points at live for
  // the whole process.
  run_task([app, call = std::move(call), row]() mutable {
    Answer a = row->adapter(app, call, *row);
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
  if (!invoke_gate(app, call)) call.respond(Answer{false, "Command " + text_in_message(call.name) + " not found"});
}
