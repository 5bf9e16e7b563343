#include "security/config.h"

#include <limits>
#include <set>

#include "common/sql.h"
#include "lib/settings.h"

namespace {

// One scalar as the reader met it; integers keep their sign class so that a negative count or a
// number written with a point is told apart from a fitting whole number.
struct Scalar {
  enum Kind { null, boolean, negative, unsigned_int, floating, text } kind = null;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  std::string s;
};

enum class Field {
  enabled,
  pw_salt,
  pw_hash,
  totp,
  hello,
  idle_min,
  lock_with_windows,
  code_salt,
  codes,
  fails,
  wait_until,
  last_step,
  log,
  at,
  what,
  how,
  other
};

Field record_field(const std::string& k) {
  static const std::pair<const char*, Field> names[] = {
      {"enabled", Field::enabled},
      {"pw_salt", Field::pw_salt},
      {"pw_hash", Field::pw_hash},
      {"totp", Field::totp},
      {"hello", Field::hello},
      {"idle_min", Field::idle_min},
      {"lock_with_windows", Field::lock_with_windows},
      {"code_salt", Field::code_salt},
      {"codes", Field::codes},
      {"fails", Field::fails},
      {"wait_until", Field::wait_until},
      {"last_step", Field::last_step},
      {"log", Field::log},
  };
  for (const auto& [name, f] : names)
    if (k == name) return f;
  return Field::other;
}

Field item_field(const std::string& k) {
  if (k == "at") return Field::at;
  if (k == "what") return Field::what;
  if (k == "how") return Field::how;
  return Field::other;
}

bool as_bool(const Scalar& v, bool& out) {
  if (v.kind != Scalar::boolean) return false;
  out = v.b;
  return true;
}
bool as_text(const Scalar& v, std::string& out) {
  if (v.kind != Scalar::text) return false;
  out = v.s;
  return true;
}
bool as_u64(const Scalar& v, uint64_t& out) {
  if (v.kind == Scalar::unsigned_int)
    out = v.u;
  else if (v.kind == Scalar::negative && v.i == 0)
    out = 0;  // "-0"
  else
    return false;
  return true;
}

// A SAX reader for one configuration. Any rule broken stops the parse and leaves `ok` false.
class Reader {
 public:
  Config c;
  bool ok = false;

  Reader() {
    c.idle_min.reset();
    c.lock_with_windows = false;
  }

  bool null() { return scalar(Scalar{}); }
  bool boolean(bool b) {
    Scalar v;
    v.kind = Scalar::boolean;
    v.b = b;
    return scalar(v);
  }
  bool number_integer(int64_t i) {
    Scalar v;
    v.kind = Scalar::negative;
    v.i = i;
    return scalar(v);
  }
  bool number_unsigned(uint64_t u) {
    Scalar v;
    v.kind = Scalar::unsigned_int;
    v.u = u;
    return scalar(v);
  }
  bool number_float(double, const std::string&) {
    Scalar v;
    v.kind = Scalar::floating;
    return scalar(v);
  }
  bool string(std::string& s) {
    Scalar v;
    v.kind = Scalar::text;
    v.s = std::move(s);
    return scalar(v);
  }
  bool binary(Json::binary_t&) { return false; }

  bool start_object(size_t) {
    if (skipping()) return descend();
    switch (where_) {
      case Where::start:
        where_ = Where::record;
        return true;
      case Where::record:
        if (pending_ != Field::other) return false;
        return descend();
      case Where::log:
        where_ = Where::item;
        item_ = LogItem{};
        item_keys_.clear();
        return true;
      case Where::item:
        if (pending_ != Field::other) return false;
        return descend();
      default:
        return false;
    }
  }

  bool start_array(size_t) {
    if (skipping()) return descend();
    if (where_ == Where::record) {
      if (pending_ == Field::codes) return (where_ = Where::codes), true;
      if (pending_ == Field::log) return (where_ = Where::log), true;
      if (pending_ == Field::other) return descend();
      return false;
    }
    if (where_ == Where::item && pending_ == Field::other) return descend();
    return false;
  }

  bool key(std::string& k) {
    if (skipping()) return true;
    if (where_ == Where::record) {
      if (!record_keys_.insert(k).second) return false;
      pending_ = record_field(k);
      return true;
    }
    if (where_ == Where::item) {
      if (!item_keys_.insert(k).second) return false;
      pending_ = item_field(k);
      return true;
    }
    return false;
  }

  bool end_object() {
    if (skipping()) return ascend();
    if (where_ == Where::item) {
      for (const char* k : {"at", "what", "how"})
        if (!item_keys_.count(k)) return false;
      c.log.push_back(std::move(item_));
      where_ = Where::log;
      return true;
    }
    if (where_ == Where::record) {
      where_ = Where::done;
      ok = true;
      return true;
    }
    return false;
  }

  bool end_array() {
    if (skipping()) return ascend();
    if (where_ == Where::codes || where_ == Where::log) {
      where_ = Where::record;
      return true;
    }
    return false;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
    ok = false;
    return false;
  }

 private:
  enum class Where { start, record, codes, log, item, done };
  Where where_ = Where::start;
  Field pending_ = Field::other;
  int skip_ = 0;  // depth inside a value that is ignored
  std::set<std::string> record_keys_, item_keys_;
  LogItem item_;

  bool skipping() const { return skip_ > 0; }
  bool descend() { return ++skip_ <= json_max_depth; }
  bool ascend() {
    --skip_;
    return true;
  }

  bool scalar(const Scalar& v) {
    if (skipping()) return true;
    switch (where_) {
      case Where::record:
        return record_value(v);
      case Where::codes:
        if (v.kind != Scalar::text) return false;
        c.codes.push_back(v.s);
        return true;
      case Where::item:
        switch (pending_) {
          case Field::at:
            return as_u64(v, item_.at);
          case Field::what:
            return as_text(v, item_.what);
          case Field::how:
            return as_text(v, item_.how);
          default:
            return true;
        }
      default:
        return false;  // a bare scalar, or one inside the log list
    }
  }

  bool record_value(const Scalar& v) {
    uint64_t u = 0;
    switch (pending_) {
      case Field::enabled:
        return as_bool(v, c.enabled);
      case Field::pw_salt:
        return as_text(v, c.pw_salt);
      case Field::pw_hash:
        return as_text(v, c.pw_hash);
      case Field::totp:
        return as_bool(v, c.totp);
      case Field::hello:
        return as_bool(v, c.hello);
      case Field::lock_with_windows:
        return as_bool(v, c.lock_with_windows);
      case Field::code_salt:
        return as_text(v, c.code_salt);
      case Field::idle_min:
        if (v.kind == Scalar::null)
          c.idle_min.reset();
        else if (v.kind == Scalar::negative)
          c.idle_min = v.i;
        else if (v.kind == Scalar::unsigned_int && v.u <= uint64_t(std::numeric_limits<int64_t>::max()))
          c.idle_min = int64_t(v.u);
        else
          return false;
        return true;
      case Field::fails:
        if (!as_u64(v, u) || u > std::numeric_limits<uint32_t>::max()) return false;
        c.fails = uint32_t(u);
        return true;
      case Field::wait_until:
        return as_u64(v, c.wait_until);
      case Field::last_step:
        return as_u64(v, c.last_step);
      case Field::codes:
      case Field::log:
        return false;  // lists only
      default:
        return true;
    }
  }
};

}  // namespace

std::optional<Config> sec_config_parse(std::string_view text) {
  Reader r;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &r);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed || !r.ok) return std::nullopt;
  return std::move(r.c);
}

Result<Config> sec_config_read(sqlite3* conn) {
  Stmt s(conn, "SELECT value FROM settings WHERE key = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, "security");
  if (!s.step()) {
    if (s.failed()) return fail(s.error());
    return Config{};
  }
  if (s.is_null(0)) return Config{};
  auto c = sec_config_parse(s.text(0));
  return c ? std::move(*c) : Config{};
}

Json sec_config_json(const Config& c) {
  Json log = Json::array();
  for (const auto& item : c.log) log.push_back(Json{{"at", item.at}, {"what", item.what}, {"how", item.how}});
  Json j = Json::object();
  j["enabled"] = c.enabled;
  j["pw_salt"] = c.pw_salt;
  j["pw_hash"] = c.pw_hash;
  j["totp"] = c.totp;
  j["hello"] = c.hello;
  j["idle_min"] = c.idle_min ? Json(*c.idle_min) : Json(nullptr);
  j["lock_with_windows"] = c.lock_with_windows;
  j["code_salt"] = c.code_salt;
  j["codes"] = c.codes;
  j["fails"] = c.fails;
  j["wait_until"] = c.wait_until;
  j["last_step"] = c.last_step;
  j["log"] = std::move(log);
  return j;  // Json keeps its keys sorted, as the stored record wants
}

Result<void> sec_config_write(sqlite3* conn, const Config& c) {
  return setting_put(conn, "security", sec_config_json(c));
}

void sec_log_add(Config& c, uint64_t now, std::string what, std::string how) {
  c.log.insert(c.log.begin(), LogItem{now, std::move(what), std::move(how)});
  if (c.log.size() > sec_log_max) c.log.resize(sec_log_max);
}

uint64_t sec_codes_left(const Config& c) {
  uint64_t n = 0;
  for (const auto& code : c.codes)
    if (!code.empty()) ++n;
  return n;
}

SecStatus sec_status_build(const Config& c, bool locked, UnlockStage stage, bool hello_available, uint64_t now) {
  SecStatus s;
  s.enabled = c.enabled;
  s.locked = locked;
  s.stage = stage;
  s.totp = c.totp;
  s.hello = c.hello;
  s.hello_available = hello_available;
  s.idle_min = c.idle_min;
  s.lock_with_windows = c.lock_with_windows;
  s.codes_left = sec_codes_left(c);
  s.wait_secs = c.wait_until > now ? c.wait_until - now : 0;
  if (!locked) s.log = c.log;
  return s;
}

void to_json(OJson& j, const SecStatus& s) {
  OJson log = OJson::array();
  for (const auto& item : s.log) {
    OJson o = OJson::object();
    o["at"] = item.at;
    o["what"] = item.what;
    o["how"] = item.how;
    log.push_back(std::move(o));
  }
  j = OJson::object();
  j["enabled"] = s.enabled;
  j["locked"] = s.locked;
  j["stage"] = s.stage == UnlockStage::Password ? "senha" : "segundo";
  j["totp"] = s.totp;
  j["hello"] = s.hello;
  j["helloAvailable"] = s.hello_available;
  j["idleMin"] = s.idle_min ? OJson(*s.idle_min) : OJson(nullptr);
  j["lockWithWindows"] = s.lock_with_windows;
  j["codesLeft"] = s.codes_left;
  j["waitSecs"] = s.wait_secs;
  j["log"] = std::move(log);
}
