#pragma once
// The stored half of the app lock: the configuration kept in the setting "security", its
// security log, and the status the page sees.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

// One entry of the security log.
struct LogItem {
  uint64_t at = 0;  // seconds since 1970 (0 when the clock read earlier)
  std::string what;
  std::string how;  // the factor, the reason or a remark; may be empty
};

// The security configuration. A default-made record is the whole-record default: the lock off,
// 15 idle minutes, locking with the session on.
struct Config {
  bool enabled = false;
  std::string pw_salt;  // 32 lower-case hex digits
  std::string pw_hash;  // 64 lower-case hex digits
  bool totp = false;
  bool hello = false;
  std::optional<int64_t> idle_min = 15;  // none: the page never locks for idleness
  bool lock_with_windows = true;
  std::string code_salt;           // 32 lower-case hex digits, shared by every recovery code
  std::vector<std::string> codes;  // 64 hex digits each; a spent code is the empty text
  uint32_t fails = 0;
  uint64_t wait_until = 0;
  uint64_t last_step = 0;
  std::vector<LogItem> log;  // newest first, at most sec_log_max
};

inline constexpr size_t sec_log_max = 30;

// Reads one stored configuration strictly: the text must be one JSON object whose known keys
// each occur once with the right type and a number that fits (integers written without a
// decimal point or exponent), with every log item holding `at`, `what` and `how`. Keys not known
// are ignored; a known key missing takes the empty value of its type (false, 0, "", empty list,
// and none for `idle_min`). None when the text does not read as a configuration.
std::optional<Config> sec_config_parse(std::string_view text);

// The stored configuration. No setting, or one that does not read as a configuration, gives the
// default record. A database failure comes back as the database's text, so that a passing error
// can never be taken for a lock that is off. Requires the database lock.
Result<Config> sec_config_read(sqlite3* conn);

// Stores the whole record under "security", keys in alphabetical order (log items too).
// Requires the database lock. Fails with the database's text.
Result<void> sec_config_write(sqlite3* conn, const Config& c);

// The record as it is stored.
Json sec_config_json(const Config& c);

// Puts {now, what, how} at the front of the log and keeps the newest sec_log_max. In memory only.
void sec_log_add(Config& c, uint64_t now, std::string what, std::string how);

enum class UnlockStage { Password, SecondFactor };

// The app lock as the page sees it; written with its keys in the order below.
struct SecStatus {
  bool enabled = false;
  bool locked = false;
  UnlockStage stage = UnlockStage::Password;
  bool totp = false;
  bool hello = false;
  bool hello_available = false;
  std::optional<int64_t> idle_min;
  bool lock_with_windows = false;
  uint64_t codes_left = 0;
  uint64_t wait_secs = 0;
  std::vector<LogItem> log;   // empty while locked
  bool cloud_backup = false;  // automatic cloud backups are on
};
void to_json(OJson& j, const SecStatus& s);

// Builds the status from the record and the live state at `now` (seconds since 1970).
SecStatus sec_status_build(const Config& c, bool locked, UnlockStage stage, bool hello_available, uint64_t now);

// Recovery codes not spent yet.
uint64_t sec_codes_left(const Config& c);
