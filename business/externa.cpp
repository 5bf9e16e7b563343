#include "business/externa.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/file.h>
#include <unicode/uidna.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "ai.h"
#include "ai_local.h"
#include "common/files.h"
#include "common/log.h"
#include "common/net.h"
#include "common/poison.h"
#include "common/text.h"
#include "common/transfer.h"
#include "extras.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view provider_names[] = {"groq", "gemini", "openrouter", "custom"};

// The providers' published OpenAI-compatible endpoints, without a trailing "/".
constexpr std::string_view groq_base = "https://api.groq.com/openai/v1";
constexpr std::string_view gemini_base = "https://generativelanguage.googleapis.com/v1beta/openai";
constexpr std::string_view openrouter_base = "https://openrouter.ai/api/v1";

constexpr long connect_timeout_secs = 3;
constexpr long exchange_timeout_secs = 120;
// A chat answer is kilobytes; reading JSON takes many times its size, so more is refused unread.
constexpr size_t max_answer_bytes = size_t{2} << 20;
// The part of an error page kept.
constexpr size_t max_error_bytes = size_t{64} << 10;
// A key shorter than this is not looked for in texts: masking it would garble ordinary words.
constexpr size_t min_masked_key = 8;
constexpr std::string_view key_mask = "[chave]";

std::atomic<bool> test_seams{false};

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Addresses: parsed once by curl's URL API; the request goes out with the parsed handle.

using Url = std::shared_ptr<CURLU>;

void curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<Url> url_parse(const std::string& text) {
  Url u(curl_url(), &curl_url_cleanup);
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  return u;
}

// One part of a parsed address; empty text when the part is absent.
bool url_has(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  CURLUcode rc = curl_url_get(u, part, &out, 0);
  if (out) curl_free(out);
  return rc == CURLUE_OK;
}

// A host name in its ASCII form (IDNA, as browsers map it), or none when it cannot be mapped.
std::optional<std::string> host_to_ascii(const std::string& host) {
  bool ascii = true;
  for (unsigned char c : host) ascii = ascii && c < 0x80;
  if (ascii) return host;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status), &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  char out[256] = {};
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t n = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<int32_t>(host.size()), out,
                                     static_cast<int32_t>(sizeof out), &info, &status);
  if (U_FAILURE(status) || info.errors != 0 || n <= 0 || n >= static_cast<int32_t>(sizeof out)) return std::nullopt;
  return std::string(out, static_cast<size_t>(n));
}

// The host as the guard compares it: lower case, IDN names in their ASCII form (written back into
// the handle, so the name compared is the name connected to). curl already writes IPv4 in dotted
// decimal and IPv6 in its standard compressed form. None when a name cannot be mapped.
std::optional<std::string> url_host(CURLU* u) {
  std::string host = url_part(u, CURLUPART_HOST);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr a6{};
    std::string inner = host.substr(1, host.size() - 2);
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && inet_ntop(AF_INET6, &a6, text, sizeof text))
      return "[" + std::string(text) + "]";
    return lower_ascii(host);
  }
  auto ascii = host_to_ascii(host);
  if (!ascii) return std::nullopt;
  if (*ascii != host && curl_url_set(u, CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) return std::nullopt;
  return lower_ascii(*ascii);
}

bool loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

// Any address of this computer's loopback interface (the test seams accept no other).
bool loopback_address(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr a4{};
  std::string h(host);
  return inet_pton(AF_INET, h.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

// ---------------------------------------------------------------------------------------------
// The exchange.

struct Exchange {
  bool sent = false;      // a status was received
  bool too_big = false;   // the answer passed max_answer_bytes; nothing of it is kept
  std::string transport;  // the transport failure's text when not sent
  long status = 0;
  std::string body;
  CURL* easy = nullptr;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    if (x->body.size() < max_error_bytes) x->body.append(data, std::min(n, max_error_bytes - x->body.size()));
    return n;
  }
  if (x->body.size() + n > max_answer_bytes) {
    x->too_big = true;
    x->body.clear();
    x->body.shrink_to_fit();
    return 0;
  }
  x->body.append(data, n);
  return n;
}

// POSTs `payload` to `url` with the key in the Authorization header. Redirects are never followed.
Exchange post_chat(CURLU* url, const std::string& host, const std::string& key, const std::string& payload) {
  curl_ready();
  Exchange out;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) {
    out.transport = "não deu para preparar a conexão";
    return out;
  }
  std::string auth = "Authorization: Bearer " + key;
  curl_slist* headers = nullptr;
  for (const char* h : {auth.c_str(), "Content-Type: application/json", "Expect:"}) {
    curl_slist* next = curl_slist_append(headers, h);
    if (!next) {
      curl_slist_free_all(headers);
      OPENSSL_cleanse(auth.data(), auth.size());
      out.transport = "sem memória";
      return out;
    }
    headers = next;
  }
  const bool plain = lower_ascii(url_part(url, CURLUPART_SCHEME)) == "http";
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_CURLU, url);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connect_timeout_secs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, exchange_timeout_secs);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Quorvelle/" QUORVELLE_VERSION);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, payload.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  out.easy = e;
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &out);
  // A loopback host is this computer: no proxy may stand between.
  if (loopback_address(host)) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  std::string ca_file;
  if (test_seams.load() && loopback_address(host)) ca_file = env_text("QUORVELLE_TEST_EXTERNAL_CA_FILE");
  if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());

  CURLcode rc = curl_easy_perform(e);
  curl_slist_free_all(headers);
  OPENSSL_cleanse(auth.data(), auth.size());
  if (rc != CURLE_OK) {
    out.transport = transfer_failure_text(rc, url_where(url), errbuf);
    return out;
  }
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
  out.sent = true;
  return out;
}

// `text` with every occurrence of `key` replaced by a mark.
std::string mask_key(std::string text, const std::string& key) {
  if (key.size() < min_masked_key) return text;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key_mask.size()))
    text.replace(at, key.size(), key_mask);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The guard.

struct AiGuard {
  bool loaded = false;
  std::optional<int64_t> limit;
  std::vector<std::string> hosts;
  std::string month;
  int64_t used = 0;
  std::optional<fs::path> path;
};

PoisonMutex guard_mutex;
AiGuard guard;  // guarded by guard_mutex

std::mutex month_override_mutex;
std::optional<std::string> month_override;  // guarded by month_override_mutex

std::string current_month() {
  {
    std::lock_guard<std::mutex> g(month_override_mutex);
    if (month_override) return *month_override;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m", &tm);
  return text;
}

bool host_allowed(const std::vector<std::string>& hosts, const std::string& host) {
  for (const auto& entry : hosts) {
    if (entry.size() >= 2 && entry[0] == '*' && entry[1] == '.') {
      std::string_view rest = std::string_view(entry).substr(2);
      if (host == rest) return true;
      if (host.size() > rest.size() + 1 && host.compare(host.size() - rest.size(), rest.size(), rest) == 0 &&
          host[host.size() - rest.size() - 1] == '.')
        return true;
    } else if (host.size() == entry.size() && host == entry) {
      return true;
    }
  }
  return false;
}

// Writes {month, used} whole: to a temporary sibling, flushed, then renamed over the file, and
// the folder flushed, so that a crash leaves either the old count or the new one.
bool usage_write(const fs::path& path, const std::string& month, int64_t used) {
  OJson j = OJson::object();
  j["month"] = month;
  j["used"] = used;
  return file_write_replace(path, json_write(j), 0600, ".tmp").ok();
}

// The count of `month` in the usage file: its `used` when the file's month is `month` and
// `used` is an integer in the signed 64-bit range; 0 in every other case.
int64_t usage_read(const fs::path& path, const std::string& month) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::stringstream text;
  text << in.rdbuf();
  auto j = json_parse(text.str());
  if (!j || !j->is_object()) return 0;
  auto m = j->find("month");
  if (m == j->end() || !m->is_string() || m->get_ref<const std::string&>() != month) return 0;
  auto u = j->find("used");
  if (u == j->end()) return 0;
  if (u->is_number_integer() && !u->is_number_unsigned()) return u->get<int64_t>();
  if (u->is_number_unsigned() && u->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(u->get<uint64_t>());
  return 0;
}

// An exclusive hold on the usage file's lock, shared by every process on the data folder: the
// count is read, compared and written under it, so two programs never both take the last call.
// The lock is a file of its own, since the usage file is replaced at every write.
struct UsageLock {
  int fd = -1;
  explicit UsageLock(const fs::path& usage) {
    fd = ::open((usage.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~UsageLock() {
    if (fd >= 0) ::close(fd);  // closing lets the lock go
  }
  UsageLock(const UsageLock&) = delete;
  UsageLock& operator=(const UsageLock&) = delete;
};

// Passes or refuses one call to `host` and counts it. Nothing is sent while this runs.
Result<void> guard_admit(const ExternalBase& base) {
  auto g = guard_mutex.lock();
  if (g.poisoned()) return fail("trava da IA indisponível");
  if (base.loopback) return {};
  if (!guard.loaded) return fail("a proteção da IA externa ainda não foi carregada: nada foi enviado");
  if (!guard.hosts.empty() && !host_allowed(guard.hosts, base.host))
    return fail(text_in_message(base.host) +
                " não está nos endereços permitidos para IA externa (Configurações > IA externa)");
  const std::string month = current_month();
  if (month != guard.month) {
    guard.month = month;
    guard.used = 0;
  }
  // Other programs on this data folder count in the same file: take their calls in first. The
  // count held here stays when it is higher (a write of it failed).
  std::optional<UsageLock> shared;
  if (guard.path) {
    shared.emplace(*guard.path);
    if (shared->fd < 0) logger("app_lib")->warn("não deu para travar {}", guard.path->string());
    guard.used = std::max(guard.used, usage_read(*guard.path, guard.month));
  }
  if (guard.limit && guard.used >= *guard.limit)
    return fail("limite de " + std::to_string(*guard.limit) +
                " chamadas à IA externa neste mês atingido (Configurações > IA externa)");
  guard.used += 1;
  if (guard.path && !usage_write(*guard.path, guard.month, guard.used))
    logger("app_lib")->warn("não deu para gravar {}", guard.path->string());
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Providers and keys.

Result<std::string> provider_check(std::string_view provider) {
  for (auto name : provider_names)
    if (provider.size() == name.size() && provider == name) return std::string(provider);
  return fail("provedor de IA desconhecido");
}

std::string external_base_url(const AiSettings& settings, std::string_view provider) {
  std::string_view fixed;
  if (provider == "groq")
    fixed = groq_base;
  else if (provider == "gemini")
    fixed = gemini_base;
  else if (provider == "openrouter")
    fixed = openrouter_base;
  else if (provider == "custom") {
    auto it = settings.find("ai.externalBase");
    return it == settings.end() ? std::string() : it->second;
  } else {
    return {};
  }
  if (test_seams.load()) {
    std::string over = env_text("QUORVELLE_TEST_EXTERNAL_BASE");
    if (!over.empty()) {
      auto u = url_parse(trim_unicode_space(over));
      if (u && loopback_address(url_host(u->get()).value_or(""))) return over;
    }
  }
  return std::string(fixed);
}

std::optional<AiChoice> external_pick(const AiSettings& settings) {
  return external_pick(settings, [](const std::string& account) { return credential_read(account); });
}

Result<void> ai_key_set(AppDb& db, const std::string& provider, const std::string& key) {
  TRY(provider_check(provider));
  TRY(credential_store(provider, key));
  return with_db_lock(db, [&](sqlite3* conn) { return audit_write(conn, "ai.key.set", Json{{"provider", provider}}); });
}

Result<void> ai_key_clear(AppDb& db, const std::string& provider) {
  TRY(provider_check(provider));
  TRY(credential_delete(provider));
  return with_db_lock(db, [&](sqlite3* conn) {
    return audit_write(conn, "ai.key.clear", Json{{"provider", provider}});
  });
}

// ---------------------------------------------------------------------------------------------
// Addresses.

Result<ExternalBase> external_base_check(std::string_view base) {
  std::string text = trim_unicode_space(base);
  while (!text.empty() && text.back() == '/') text.pop_back();
  curl_ready();
  auto parsed = url_parse(text);
  if (!parsed) return fail("endereço do provedor inválido");
  CURLU* u = parsed->get();
  if (url_has(u, CURLUPART_USER) || url_has(u, CURLUPART_PASSWORD))
    return fail("o endereço do provedor não pode ter usuário ou senha");
  if (url_has(u, CURLUPART_QUERY) || url_has(u, CURLUPART_FRAGMENT) || text.find_first_of("?#") != std::string::npos)
    return fail("o endereço do provedor não pode ter ? nem #");
  ExternalBase out;
  auto host = url_host(u);
  if (!host) return fail("endereço do provedor inválido");
  out.host = std::move(*host);
  if (out.host.empty()) return fail("endereço do provedor sem servidor");
  out.loopback = loopback_host(out.host);
  const std::string scheme = lower_ascii(url_part(u, CURLUPART_SCHEME));
  if (!(scheme == "https" || (scheme == "http" && out.loopback)))
    return fail("o endereço do provedor precisa começar com https://");
  std::string path = url_part(u, CURLUPART_PATH);
  while (!path.empty() && path.back() == '/') path.pop_back();
  path += "/chat/completions";
  if (curl_url_set(u, CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) return fail("endereço do provedor inválido");
  out.text = std::move(text);
  out.url = std::move(*parsed);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The call.

Result<std::string> external_chat(std::string_view base, const std::string& key, const std::string& model,
                                  const Json& messages) {
  auto checked = external_base_check(base);
  if (!checked) return std::move(checked).take_error();
  // A key stored before control characters were refused must not add headers of its own.
  if (secret_has_control(key)) return fail(std::string(secret_control_message));
  TRY(guard_admit(*checked));

  Json body = Json::object();
  body["model"] = model;
  body["messages"] = messages;
  body["temperature"] = 0.2;
  Exchange x = post_chat(checked->url.get(), checked->host, key, json_write(body));
  if (x.too_big)
    return fail("Provedor: a resposta passa de " + std::to_string(max_answer_bytes >> 20) + " MiB; nada foi lido");
  if (!x.sent || x.status >= 400) {
    HttpFailure failure;
    if (!x.sent) failure.transport = x.transport;
    failure.status = x.status;
    failure.body = std::move(x.body);
    return fail(mask_key(ai_http_error("Provedor", failure, key), key));
  }

  auto answer = json_parse(x.body);
  if (!answer) {
    // The reader's text ends with the token it last read, which may be a piece of the key.
    std::string text = mask_key(answer.error(), key);
    if (secret_part_in(text, key)) text = "o provedor respondeu algo que não é JSON";
    return fail(std::move(text));
  }
  const Json& j = *answer;
  if (j.is_object()) {
    auto choices = j.find("choices");
    if (choices != j.end() && choices->is_array() && !choices->empty() && (*choices)[0].is_object()) {
      const Json& first = (*choices)[0];
      auto message = first.find("message");
      if (message != first.end() && message->is_object()) {
        auto content = message->find("content");
        if (content != message->end() && content->is_string()) return mask_key(content->get<std::string>(), key);
      }
    }
  }
  return fail("o provedor respondeu sem texto");
}

Result<std::string> external_ask(const AiSettings& settings, const AiChoice& choice, const Json& messages) {
  auto key = credential_read(choice.id);
  if (!key) return std::move(key).take_error();
  if (!*key) return fail("chave não encontrada");
  std::string secret = std::move(**key);
  auto answer = external_chat(external_base_url(settings, choice.id), secret, choice.model, messages);
  OPENSSL_cleanse(secret.data(), secret.size());
  return answer;
}

// ---------------------------------------------------------------------------------------------
// The guard.

void ai_guard_init(sqlite3* conn, const fs::path& data_dir) {
  auto prefs = extras_prefs_read(conn);
  Prefs p = prefs ? std::move(*prefs) : Prefs{};
  if (!prefs) logger("app_lib")->warn("preferências da IA externa ilegíveis: {}", prefs.error());
  const fs::path path = data_dir / "ia-uso.json";
  const std::string month = current_month();
  const int64_t used = usage_read(path, month);
  auto g = guard_mutex.lock();
  if (g.poisoned()) return;
  guard = AiGuard{true, p.aiMonthlyLimit, std::move(p.aiAllowHosts), month, used, path};
}

AiUsage ai_guard_usage() {
  {
    auto g = guard_mutex.lock();
    if (!g.poisoned() && guard.loaded) {
      // Calls of other programs on this data folder count too.
      if (guard.path) guard.used = std::max(guard.used, usage_read(*guard.path, guard.month));
      return AiUsage{guard.month, guard.used};
    }
  }
  return AiUsage{current_month(), 0};
}

void ai_guard_prefs_set(std::optional<int64_t> limit, std::vector<std::string> hosts) {
  const std::string month = current_month();
  auto g = guard_mutex.lock();
  if (g.poisoned()) return;
  if (!guard.loaded) guard = AiGuard{true, std::nullopt, {}, month, 0, std::nullopt};
  guard.limit = limit;
  guard.hosts = std::move(hosts);
}

// ---------------------------------------------------------------------------------------------
// Seams for tests.

void external_test_seams_allow(bool allowed) { test_seams.store(allowed); }
bool external_test_seams_allowed() { return test_seams.load(); }

void ai_guard_unload() {
  auto g = guard_mutex.lock();
  guard = AiGuard{};
}

void ai_guard_month_override(std::optional<std::string> month) {
  std::lock_guard<std::mutex> g(month_override_mutex);
  month_override = std::move(month);
}
