#pragma once
// Command catalogue rows and the adapters that serve them.
//
// A row is data: the name, how it runs, the argument keys in reading order, and an adapter made
// from the body's signature. The adapter fetches the state objects the body takes (AppDb&, Sec&,
// AppMode&, App&), decodes each other parameter from its key, calls the body and encodes its
// result; the first failure answers the call and the body does not run.
//
//   cmd<&db_info>("db_info", Runs::call, {})
//   cmd<&org_save>("org_save", Runs::call, {"id", "name"})
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "common/decode.h"
#include "common/json.h"
#include "common/log.h"
#include "common/result.h"
#include "db.h"
#include "lib/app.h"
#include "platform/secrets.h"
#include "security.h"

enum class Runs { call, task };

struct CommandRow;
using Adapter = Answer (*)(App& app, const Call& call, const CommandRow& row);

inline constexpr size_t max_command_keys = 8;

struct CommandRow {
  std::string_view name;
  Runs runs = Runs::call;
  std::array<std::string_view, max_command_keys> keys{};
  size_t key_count = 0;
  size_t arg_count = 0;  // parameters the adapter decodes; equals key_count in a sound row
  Adapter adapter = nullptr;
  bool secret = false;  // the body takes the security state: its texts are passwords and codes
};

namespace command_detail {

template <class T>
inline constexpr bool is_state_v = std::is_same_v<T, AppDb> || std::is_same_v<T, Sec> ||
                                   std::is_same_v<T, AppMode> || std::is_same_v<T, App>;

template <class T>
using Slot = std::conditional_t<is_state_v<T>, T*, std::optional<T>>;

template <class T>
constexpr std::string_view state_param() {
  if constexpr (std::is_same_v<T, AppDb>) return "s";
  else if constexpr (std::is_same_v<T, Sec>) return "sec";
  else if constexpr (std::is_same_v<T, AppMode>) return "m";
  else return "app";
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// The longest name or title a person types into a form; the screens show far less.
inline constexpr size_t text_name_max = 1000;
// What no screen sends, refused at the door whatever the command: a name or a title (the
// argument, or a member `name` or `title` of its objects, lists left out: they carry what files
// bring) longer than text_name_max characters or holding a NUL, and a text `scope` that is no
// scope key ("escopo inválido"). The reason, or empty when the value passes.
std::string door_refusal(std::string_view key, const Json& value, bool is_text);
std::string missing_state(std::string_view param, std::string_view command);

template <class T>
bool fill(Slot<T>& slot, App& app, const Call& call, const CommandRow& row, size_t& key_index, std::string& err) {
  if constexpr (is_state_v<T>) {
    if constexpr (std::is_same_v<T, App>) slot = &app;
    else if constexpr (std::is_same_v<T, AppDb>) slot = app.db;
    else if constexpr (std::is_same_v<T, Sec>) slot = app.sec;
    else slot = app.mode;
    if (!slot) err = missing_state(state_param<T>(), row.name);
    return slot != nullptr;
  } else {
    std::string_view key = key_index < row.key_count ? row.keys[key_index] : std::string_view{};
    ++key_index;
    if (call.bytes_payload) {
      err = invalid_args(key, row.name, "precisa vir num objeto JSON de argumentos, não em bytes");
      return false;
    }
    const Json* value = nullptr;
    if (call.args.is_object()) {
      auto it = call.args.find(std::string(key));
      if (it != call.args.end()) value = &*it;
    }
    if (!value) {
      if constexpr (is_optional<T>::value) {
        slot = T{};
        return true;
      } else {
        err = invalid_args(key, row.name, "é obrigatório");
        return false;
      }
    }
    if (std::string why = door_refusal(key, *value, std::is_same_v<T, std::string>); !why.empty()) {
      err = why;
      return false;
    }
    auto r = decode::read<T>(*value);
    if (!r) {
      err = invalid_args(key, row.name, r.error());
      return false;
    }
    slot = std::move(*r);
    return true;
  }
}

template <class T>
void slot_wipe(T&) {}
inline void slot_wipe(std::optional<std::string>& s) {
  if (s) platform::secret_wipe(*s);
}

template <class T>
decltype(auto) unwrap(T* p) {
  return *p;
}
template <class T>
decltype(auto) unwrap(std::optional<T>& o) {
  return *o;
}

// A result type may write its JSON text itself (`void write_json(const T&, std::string& out)`,
// found by argument-dependent lookup) when building a JSON tree first would cost more than the
// query behind it; the text must follow the same encoding rules.
template <class T>
concept WritesJsonText = requires(const T& v, std::string& out) { write_json(v, out); };

template <class T>
Answer encode(Result<T>&& r) {
  if (!r) return Answer{false, r.error()};
  if constexpr (std::is_same_v<T, Json>) {
    return Answer{true, json_write(*r)};
  } else if constexpr (std::is_same_v<T, JsonText>) {
    return Answer{true, std::move(r->text)};
  } else if constexpr (WritesJsonText<T>) {
    std::string out;
    write_json(*r, out);
    return Answer{true, std::move(out)};
  } else {
    return Answer{true, json_write(OJson(std::move(*r)))};
  }
}
inline Answer encode(Result<void>&& r) { return r ? Answer{true, "null"} : Answer{false, r.error()}; }

// Runs the whole adapter for parameter types P... and a callable body.
template <class... P, class F>
Answer run(App& app, const Call& call, const CommandRow& row, F&& body) {
  std::tuple<Slot<P>...> slots;
  std::string err;
  size_t key_index = 0;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (void)(fill<P>(std::get<I>(slots), app, call, row, key_index, err) && ...);
  }(std::index_sequence_for<P...>{});
  // A password or code decoded here is wiped before its memory goes back to the heap.
  struct Wipe {
    std::tuple<Slot<P>...>& slots;
    ~Wipe() {
      if constexpr ((std::is_same_v<P, Sec> || ...)) std::apply([](auto&... s) { (slot_wipe(s), ...); }, slots);
    }
  } wipe{slots};
  if (!err.empty()) return Answer{false, err};
  try {
    return std::apply([&](auto&... s) { return encode(body(unwrap(s)...)); }, slots);
  } catch (const std::exception& e) {
    logger("app_lib")->error("comando {} falhou: {}", row.name, e.what());
    return Answer{false, "erro interno em " + std::string(row.name) + ": " + e.what()};
  } catch (...) {
    logger("app_lib")->error("comando {} falhou", row.name);
    return Answer{false, "erro interno em " + std::string(row.name)};
  }
}

template <auto Body>
struct BodyTraits;
template <class R, class... A, R (*Body)(A...)>
struct BodyTraits<Body> {
  static Answer adapt(App& app, const Call& call, const CommandRow& row) {
    return run<std::remove_cvref_t<A>...>(app, call, row, Body);
  }
  static constexpr size_t args = (0 + ... + (is_state_v<std::remove_cvref_t<A>> ? 0 : 1));
  static constexpr bool secret = (std::is_same_v<std::remove_cvref_t<A>, Sec> || ...);
};

constexpr CommandRow make_row(std::string_view name, Runs runs, std::initializer_list<std::string_view> keys,
                              size_t args, Adapter adapter, bool secret = false) {
  CommandRow row{};
  row.secret = secret;
  row.name = name;
  row.runs = runs;
  for (auto k : keys) row.keys[row.key_count++] = k;
  row.arg_count = args;
  row.adapter = adapter;
  return row;
}

}  // namespace command_detail

// A catalogue row: parameter types come from the body's signature.
template <auto Body>
constexpr CommandRow cmd(std::string_view name, Runs runs, std::initializer_list<std::string_view> keys) {
  using B = command_detail::BodyTraits<Body>;
  return command_detail::make_row(name, runs, keys, B::args, &B::adapt, B::secret);
}
