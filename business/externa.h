#pragma once
// External AI providers: the fixed table of OpenAI-compatible providers, their keys in the
// credential vault, and the one road every request to them takes, `external_chat`, behind the
// process-wide guard of allowed hosts and a monthly call limit.
//
// The guard starts not loaded. Until the set-up loads it (ai_guard_init) or the preferences give it
// its values (ai_guard_prefs_set), every call to a host that is not a loopback host is refused:
// the guard never fails open. Its count of the month is kept in `ia-uso.json` in the data folder,
// rewritten whole through a temporary sibling after each counted call.
//
// A key is sent only in the Authorization header of the request to the provider it belongs to;
// it is never logged, audited or returned, and an answer or message that would carry it has it
// masked. No function here takes db_lock except the two key commands, and none holds it while it
// waits on the network.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/ai_settings.h"

struct Curl_URL;  // libcurl's parsed address (CURLU)

// --- providers and keys ---

// `provider` when it is exactly one of "groq", "gemini", "openrouter", "custom" (byte for byte);
// otherwise "provedor de IA desconhecido".
Result<std::string> provider_check(std::string_view provider);

// The base address of `provider`: the fixed HTTPS address of the three built-in providers, the
// text of `ai.externalBase` for "custom", empty text for any other name. Not validated here.
// In test mode or test builds (external_test_seams_allow), QUORVELLE_TEST_EXTERNAL_BASE replaces
// the three fixed addresses when it names a loopback host.
std::string external_base_url(const AiSettings& settings, std::string_view provider);

// external_pick with the real credential vault (credential_read): the external provider for a
// request, or none. Never fails.
std::optional<AiChoice> external_pick(const AiSettings& settings);

// `ai_key_set`: checks the provider, stores the key (trimmed, 1 to 400 bytes) in the vault under
// the provider's name, replacing an earlier one, then writes the audit entry `ai.key.set` with
// {provider} under db_lock. The vault change stays when the lock or the audit write fails.
Result<void> ai_key_set(AppDb& db, const std::string& provider, const std::string& key);

// `ai_key_clear`: checks the provider, deletes its key (an absent key counts as deleted), then
// writes the audit entry `ai.key.clear` with {provider} under db_lock.
Result<void> ai_key_clear(AppDb& db, const std::string& provider);

// --- addresses ---

// A base address that passed external_base_check.
struct ExternalBase {
  std::string text;       // trimmed, every trailing "/" removed
  std::string host;       // lower case; IPv4 dotted decimal; IPv6 in its standard form within "[" "]"
  bool loopback = false;  // host is exactly "localhost", "127.0.0.1" or "[::1]"
  // The parsed address, already pointing at the chat path; the request is sent with this very
  // handle, so what was checked is what is fetched.
  std::shared_ptr<Curl_URL> url;
};

// Validates a provider's base address: parses it once and refuses a user name or password,
// "?" or "#" anywhere, a missing host, and any scheme but https (http only to a loopback host).
// Fails with the user's messages ("endereço do provedor inválido", …).
Result<ExternalBase> external_base_check(std::string_view base);

// --- the call ---

// Sends one chat request (POST base + "/chat/completions", Bearer `key`, {model, messages,
// temperature 0.2}; 3 s to connect, 120 s in all, no redirect, no retry) after the guard passed
// it, and returns the `content` of the first choice's message (possibly empty). `messages` is a
// JSON array of {role, content}, sent unchanged. A call to a non-loopback host is checked
// against the allowed hosts and the monthly limit and counted before it is sent; a refusal sends
// nothing and counts nothing. Provider failures are worded as "Provedor: …".
// Blocking: the caller must not hold db_lock.
Result<std::string> external_chat(std::string_view base, const std::string& key, const std::string& model,
                                  const Json& messages);

// Reads the key of `choice.id` from the vault ("chave não encontrada" when there is none), takes
// its base address with external_base_url and returns external_chat. Blocking, as above.
Result<std::string> external_ask(const AiSettings& settings, const AiChoice& choice, const Json& messages);

// --- the guard ---

// Loads the guard: limit and hosts from extras_prefs_read (none and empty if it fails), the
// count from `data_dir`/ia-uso.json when that file is of the current UTC month (else 0), and the
// file's path for later writes. Never fails. Requires db_lock held by the caller.
void ai_guard_init(sqlite3* conn, const std::filesystem::path& data_dir);

// The month (AAAA-MM, UTC) and the calls counted in it, as the guard holds them; the current
// month and 0 when the guard is not loaded. The month moves on only at the next counted call.
AiUsage ai_guard_usage();

// Replaces the guard's limit and hosts (after the preferences were saved). A guard not yet loaded
// is loaded with the current month, no calls and no usage file.
void ai_guard_prefs_set(std::optional<int64_t> limit, std::vector<std::string> hosts);

// --- seams for tests ---

// Lets the test-only environment variables take effect in this process: QUORVELLE_TEST_EXTERNAL_BASE
// (see external_base_url) and QUORVELLE_TEST_EXTERNAL_CA_FILE, a PEM file of certificates trusted
// for HTTPS to loopback hosts only. Called by the set-up with the test-mode flag, and by tests.
void external_test_seams_allow(bool allowed);
// Whether those seams are allowed now; the other outside calls' seams follow the same switch.
bool external_test_seams_allowed();

// Puts the guard back in its not-loaded state. For tests.
void ai_guard_unload();

// Makes the guard's clock answer `month` (AAAA-MM) instead of the system's UTC month; none
// restores the system clock. For tests of the month's roll-over.
void ai_guard_month_override(std::optional<std::string> month);
