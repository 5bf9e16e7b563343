/*
 * Talks to the AI server on this computer over HTTP: lists models, chats, embeds texts and
 * downloads models, and words the failures for the user. Each call goes through local_exchange and
 * gets an Exchange back; outside downloads it is tested for size, then for failure, and only then
 * parsed. A download's body is fed line by line to a PullStream while it arrives. Error texts can
 * also be masked for a caller that passes a secret. ai_status joins the model list, the vector
 * counts and the stored keys into one answer.
 */
#include "ai_local.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "ai.h"
#include "common/log.h"
#include "common/net.h"
#include "common/text.h"
#include "common/transfer.h"
#include "semantic.h"

namespace {

// Off at start, so the test address in the environment is not even read until
// local_ai_test_seams_allow turns it on. Atomic because requests on other threads may read it
// meanwhile.
std::atomic<bool> test_seams{false};

// Largest answer bodies kept in memory, each well above what its answer needs: a model list and a
// chat answer of a context of 8192 tokens are kilobytes, 24 vectors of 1024 numbers under 1 MiB.
// Reading a JSON text takes many times its size, so a larger body is refused before it is read.
constexpr size_t max_list_bytes = size_t{1} << 20;
constexpr size_t max_chat_bytes = size_t{2} << 20;
constexpr size_t max_embed_bytes = size_t{8} << 20;
// The part of an error page kept while a download streams.
constexpr size_t max_error_bytes = size_t{64} << 10;
// Longest stream line kept while a download runs; a longer one is dropped as "not JSON".
constexpr size_t max_line_bytes = 1u << 20;

void curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The test address when it is acceptable: "http://" + a loopback IP literal + an optional port,
// with no path, query or credentials.
std::optional<std::string> test_base(const std::string& text) {
  Url u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string path = url_part(u.get(), CURLUPART_PATH);
  std::string scheme = url_part(u.get(), CURLUPART_SCHEME);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" || !loopback_literal(url_part(u.get(), CURLUPART_HOST)) || (!path.empty() && path != "/") ||
      !url_part(u.get(), CURLUPART_QUERY).empty() || !url_part(u.get(), CURLUPART_USER).empty() ||
      !url_part(u.get(), CURLUPART_FRAGMENT).empty())
    return std::nullopt;
  // The end slashes go because the request paths used here start with one; keeping them would give
  // "//api/tags".
  std::string base = text;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// One request's limits, filled by position at the call sites, so the order of the fields matters.
// The values 3000, 4000, 0 mean three seconds to connect, four in all and no idle limit.
struct Limits {
  long connect_ms = 3000;
  long total_ms = 0;   // 0: no overall limit
  long idle_secs = 0;  // 0: no limit on a read that brings nothing
  size_t max_body = max_chat_bytes;
};

// Receives the answer's body as it arrives; false stops the transfer.
using BodySink = std::function<bool(long status, std::string_view data)>;
// Told once, when the first header line of the answer arrives.
using AnswerStart = std::function<void()>;

// What one request ended with. A status and a transport text can both be set, when an answer began
// and then broke; failure_of decides which counts.
struct Exchange {
  std::optional<std::string> transport;  // no status arrived, or the transfer broke
  long status = 0;
  bool stopped = false;  // the sink ended the transfer
  bool too_big = false;
  bool refused = false;  // nothing listened at the address
  std::string body;      // what the default sink kept
};

// The state the curl callbacks share, reached through their user pointer. It owns nothing: all it
// points at lives in local_exchange or its caller until curl_easy_perform returns.
struct Transfer {
  CURL* easy = nullptr;
  const BodySink* sink = nullptr;
  Exchange* out = nullptr;
  const AnswerStart* start = nullptr;
  size_t max_body = 0;
  bool started = false;
};

// curl calls this once for every header line, the status line among them; `started` keeps the
// notice to the first. A return other than the full size would abort the transfer.
size_t on_header(char*, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->started) {
    t->started = true;
    if (t->start && *t->start) (*t->start)();
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (t->sink && *t->sink) {
    if (!(*t->sink)(status, std::string_view(data, n))) {
      t->out->stopped = true;
      // Taking fewer bytes than offered makes curl end with a write error. `stopped` tells
      // local_exchange that this end was wanted.
      return 0;
    }
    return n;
  }
  if (status >= 400) {
    if (t->out->body.size() < max_error_bytes)
      t->out->body.append(data, std::min(n, max_error_bytes - t->out->body.size()));
    // The whole piece is reported as taken even when part of it was dropped, so a long error page
    // still finishes and keeps its status.
    return n;
  }
  // Tested before the append, so the kept body does not pass max_body. A body of exactly that size
  // is still accepted.
  if (t->out->body.size() + n > t->max_body) {
    t->out->too_big = true;
    return 0;
  }
  t->out->body.append(data, n);
  return n;
}

// One request to the local server: `path` appended to local_ai_base(), parsed once and sent with
// the parsed handle. A body makes it a POST of JSON. Redirects are never followed and no proxy
// is used (the server is this computer).
Exchange local_exchange(std::string_view path, const std::optional<std::string>& body, const Limits& limits,
                        const BodySink& sink = {}, const AnswerStart& start = {}) {
  curl_ready();
  Exchange out;
  const std::string address = local_ai_base() + std::string(path);
  Url url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    out.transport = "endereço inválido: " + text_in_message(address);
    return out;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) {
    out.transport = "não deu para preparar a conexão";
    return out;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (body) {
    // The empty Expect line removes the header curl adds to larger posts, which would make it wait
    // for a go-ahead before sending the body.
    for (const char* h : {"Content-Type: application/json", "Expect:"}) {
      curl_slist* next = curl_slist_append(headers.get(), h);
      if (!next) {
        out.transport = "sem memória";
        return out;
      }
      // curl_slist_append returns the head of the same list, so the pointer is released before it
      // is set again; a plain reset would free the list just extended. On failure the old list is
      // untouched and still owned.
      headers.release();
      headers.reset(next);
    }
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t{easy.get(), &sink, &out, &start, limits.max_body};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_CURLU, url.get());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
  if (limits.total_ms > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.total_ms);
  if (limits.idle_secs > 0) {
    // Fewer than one byte a second over idle_secs ends the transfer, which catches a silent server
    // without limiting a long download.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.idle_secs);
  }
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 8192L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Quorvelle/" QUORVELLE_VERSION);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  if (body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // curl does not copy these bytes. The body belongs to the caller and outlives the transfer;
    // its length is given apart, so curl does not look for a zero byte to find the end.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  }
  CURLcode rc = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &out.status);
  // A stop by the sink also arrives here as an error code and is left out. A body over the limit
  // does set the text, which is why callers ask too_big_message first.
  if (rc != CURLE_OK && !out.stopped) out.transport = transfer_failure_text(rc, url_where(url.get()), errbuf);
  out.refused = rc == CURLE_COULDNT_CONNECT;
  return out;
}

// The server is always this computer, so a refused connection means Ollama is not open; its
// address says nothing to the user (the log keeps it).
std::string local_failure(const Exchange& x, const HttpFailure& f) {
  if (x.refused) return "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.";
  return ai_http_error("Ollama", f);
}

// The message of an answer too large to keep, if it was.
std::optional<std::string> too_big_message(const Exchange& x, const Limits& limits) {
  if (!x.too_big) return std::nullopt;
  return "Ollama: a resposta passa de " + std::to_string(limits.max_body >> 20) + " MiB; nada foi lido";
}

// The failure of a finished exchange, if it failed.
std::optional<HttpFailure> failure_of(const Exchange& x) {
  // No status, or a body cut off at the size limit, is a failure of the transfer. Otherwise a
  // status of 400 or more wins over a broken body, so a 500 cut short is still reported as a 500;
  // last comes a good status whose body broke.
  if (x.transport && (x.status == 0 || x.too_big)) return HttpFailure{x.transport, 0, {}};
  if (x.status >= 400) return HttpFailure{std::nullopt, x.status, x.body};
  if (x.transport) return HttpFailure{x.transport, 0, {}};
  return std::nullopt;
}

// The first `n` characters (Unicode scalar values) of well-formed UTF-8 text.
std::string first_chars(std::string_view s, size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  int32_t i = 0;
  // U8_NEXT moves i past one whole character, so the cut does not split one: two characters of
  // "ação" are three bytes, "aç".
  for (size_t count = 0; i < len && count < n; ++count) {
    UChar32 c;
    U8_NEXT(p, i, len, c);
    (void)c;
  }
  return std::string(s.substr(0, static_cast<size_t>(i)));
}

// Gives null for a non-object too, so lookups can be chained on unknown JSON. The pointer aims
// into `j` and is good only while that lives unchanged; a member holding JSON null still gives a
// pointer.
const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// The nearest 32-bit float of a JSON number; `exact` turns false for a non-number or a value
// beyond the float range.
float to_float(const Json& v, bool& exact) {
  // `exact` is only ever turned off here, so one flag can gather a whole vector. A non-number
  // counts as 0 and keeps its place.
  float f = 0.0f;
  if (v.is_number_unsigned())
    f = static_cast<float>(v.get<uint64_t>());
  else if (v.is_number_integer())
    f = static_cast<float>(v.get<int64_t>());
  else if (v.is_number_float())
    f = static_cast<float>(v.get<double>());
  else {
    exact = false;
    return 0.0f;
  }
  if (!std::isfinite(f)) exact = false;
  return f;
}

// Vectors are matched to texts by position, so their number must agree in both modes. With
// `checked` a bad or uneven vector fails the batch; without it a non-number stays as 0 and an
// element that is no array as an empty vector.
Result<std::vector<Embedding>> embed(const std::vector<std::string>& texts, bool checked) {
  Json texts_json = Json::array();
  for (const auto& t : texts) texts_json.push_back(t);
  OJson request = OJson::object();
  request["model"] = embed_model;
  request["input"] = std::move(texts_json);
  const Limits limits{3000, 180'000, 0, max_embed_bytes};
  auto x = local_exchange("/api/embed", json_write(request), limits);
  if (auto big = too_big_message(x, limits)) return fail(std::move(*big));
  if (auto f = failure_of(x)) return fail(local_failure(x, *f));
  auto answer = json_parse(x.body);
  if (!answer) return std::move(answer).take_error();
  const Json* list = member(*answer, "embeddings");
  if (!list || !list->is_array()) return fail("Ollama respondeu sem vetores");
  if (list->size() != texts.size()) return fail("Ollama devolveu um número diferente de vetores");
  std::vector<Embedding> out;
  out.reserve(list->size());
  for (const auto& element : *list) {
    Embedding v;
    bool clean = element.is_array() && !element.empty();
    if (element.is_array()) {
      v.reserve(element.size());
      for (const auto& entry : element) v.push_back(to_float(entry, clean));
    }
    if (checked && !clean)
      return fail("Ollama devolveu um vetor inválido para o texto " + std::to_string(out.size() + 1));
    if (checked && !out.empty() && v.size() != out.front().size())
      return fail("Ollama devolveu vetores de tamanhos diferentes");
    out.push_back(std::move(v));
  }
  return out;
}

// Divides by 2^30: 1610612736 bytes give "1,5". The point becomes a comma for Portuguese; a locale
// that already prints a comma is unaffected.
std::string one_decimal_gib(uint64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1073741824.0);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::optional<uint64_t> non_negative_integer(const Json* v) {
  if (!v) return std::nullopt;
  // A number may be held as signed or unsigned, so both are tried; a negative number or one held
  // as a fraction, such as 2.5, gives none.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  return std::nullopt;
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The state of one download's stream: its layer table, the pending partial line and the outcome.
struct PullStream {
  const PullProgress* progress = nullptr;
  std::map<std::string, std::pair<uint64_t, uint64_t>> layers;  // digest -> (total, completed)
  std::chrono::steady_clock::time_point last_report = std::chrono::steady_clock::now();
  std::string line;
  bool line_too_long = false;
  std::optional<Result<void>> outcome;  // set by an `error` or `success` line
  std::string error_body;               // the body of an answer of status 400 or above

  // Handles one whole line; false once the download's outcome is known.
  bool take_line(std::string_view text) {
    auto j = json_parse(text);
    if (!j || !j->is_object()) return true;
    if (const Json* e = member(*j, "error"); e && e->is_string()) {
      outcome = Result<void>(fail("Ollama: " + text_in_message(utf8_lossy(e->get<std::string>()))));
      return false;
    }
    if (const Json* s = member(*j, "status"); s && s->is_string() && s->get<std::string>() == "success") {
      outcome = Result<void>();
      return false;
    }
    // Each line carries the newest figures for one layer, so they replace the earlier ones rather
    // than add to them. A line without a usable total leaves the table as it is.
    const Json* digest = member(*j, "digest");
    auto total = non_negative_integer(member(*j, "total"));
    if (digest && digest->is_string() && total)
      layers[digest->get<std::string>()] = {*total, non_negative_integer(member(*j, "completed")).value_or(0)};
    uint64_t t = 0, c = 0;
    for (const auto& [_, layer] : layers) {
      t = saturating_add(t, layer.first);
      c = saturating_add(c, layer.second);
    }
    const auto now = std::chrono::steady_clock::now();
    // Totals up to a million bytes are not reported, which also keeps the division away from zero.
    // Reports are more than 250 ms apart.
    if (t > 1'000'000 && now - last_report > std::chrono::milliseconds(250)) {
      last_report = now;
      // The product with 100 is made in 128 bits, as 64 could overflow. Layers of 4000000 and
      // 1000000 bytes, with 1000000 done in each, give 2000000 * 100 / 5000000 = 40.
      const auto pct = static_cast<uint64_t>(static_cast<unsigned __int128>(c) * 100 / t);
      if (progress && *progress) (*progress)(pct, pull_detail(c, t));
    }
    return true;
  }

  // Fed with pieces that can end anywhere in a line, so the unfinished line waits in `line` for
  // the next call.
  bool take(long status, std::string_view data) {
    if (status >= 400) {
      if (error_body.size() < max_error_bytes)
        error_body.append(data.substr(0, std::min(data.size(), max_error_bytes - error_body.size())));
      return true;
    }
    for (char ch : data) {
      if (ch != '\n') {
        if (line.size() < max_line_bytes)
          line += ch;
        else
          line_too_long = true;
        continue;
      }
      // A line over the limit is skipped whole, because its kept start is no complete JSON. Once
      // take_line reports an outcome the rest of the data is left unread and the false return ends
      // the transfer.
      const bool go_on = line_too_long || take_line(line);
      line.clear();
      line_too_long = false;
      if (!go_on) return false;
    }
    return true;
  }
};

}  // namespace

std::string local_ai_base() {
  if (!test_seams.load()) return std::string(local_ai_address);
  const char* env = std::getenv("QUORVELLE_TEST_OLLAMA_URL");
  if (!env || !*env) return std::string(local_ai_address);
  if (auto base = test_base(env)) return *base;
  logger("app_lib")->warn("QUORVELLE_TEST_OLLAMA_URL ignorado: só endereços http de loopback");
  return std::string(local_ai_address);
}

void local_ai_test_seams_allow(bool allowed) { test_seams.store(allowed); }

void to_json(OJson& j, const LocalModel& m) {
  j = OJson::object();
  j["name"] = m.name;
  j["embedding"] = m.embedding;
}

namespace {

// A secret shorter than this is not looked for in texts: masking it would garble ordinary words.
constexpr size_t min_masked_secret = 8;
constexpr std::string_view secret_mark = "[chave]";

std::string http_error_text(std::string_view label, const HttpFailure& failure, std::string_view secret) {
  const std::string who(label);
  if (failure.transport) return who + ": não foi possível conectar (" + *failure.transport + ")";
  const std::string status = std::to_string(failure.status);
  if (failure.status == 401 || failure.status == 403)
    return who + ": chave recusada (" + status + "). Confira a chave em Configurações.";
  if (failure.status == 429) return who + ": limite de uso atingido (429). Tente mais tarde ou troque de provedor.";
  std::optional<std::string> detail;
  // Two shapes are understood: "error" as an object with a "message", or as plain text. Any other
  // body, JSON or not, is quoted by its first 200 characters.
  if (auto j = json_parse(failure.body)) {
    if (const Json* error = member(*j, "error")) {
      if (const Json* m = member(*error, "message"); m && m->is_string())
        detail = secret_masked(m->get<std::string>(), secret);
      else if (error->is_string())
        detail = secret_masked(error->get<std::string>(), secret);
    }
  }
  // A peer's own text is quoted at most message_quote_max characters long, whatever it sent.
  if (detail) detail = text_in_message(utf8_lossy(*detail));
  // The key is masked in the whole body before it is cut, so that no piece of it survives the cut.
  if (!detail) detail = first_chars(secret_masked(utf8_lossy(failure.body), secret), 200);
  // Masking finds only the whole key. A peer that echoes a piece of it, eight bytes or more, loses
  // the entire detail instead.
  if (secret_part_in(*detail, secret)) detail = "(detalhe omitido: repetia parte da chave)";
  if (failure.status == 404) return who + ": modelo ou endereço não encontrado (404). " + *detail;
  return who + ": erro " + status + ". " + *detail;
}

}  // namespace

std::string secret_masked(std::string text, std::string_view secret) {
  if (secret.size() < min_masked_secret) return text;
  // The search goes on after the mark just written, so the new text is not searched again and the
  // loop ends.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + secret_mark.size()))
    text.replace(at, secret.size(), secret_mark);
  return text;
}

bool secret_part_in(std::string_view text, std::string_view secret) {
  if (secret.size() < min_masked_secret) return false;
  // Slides a window of eight bytes over the secret: a 10-byte one gives three. A longer shared
  // piece contains at least one of them, so testing that single length is enough.
  for (size_t i = 0; i + min_masked_secret <= secret.size(); ++i)
    if (text.find(secret.substr(i, min_masked_secret)) != std::string_view::npos) return true;
  return false;
}

std::string ai_http_error(std::string_view label, const HttpFailure& failure) {
  return http_error_text(label, failure, {});
}

std::string ai_http_error(std::string_view label, const HttpFailure& failure, std::string_view secret) {
  return http_error_text(label, failure, secret);
}

std::optional<LocalModel> local_model_read(const Json& element) {
  const Json* name = member(element, "name");
  if (!name || !name->is_string()) return std::nullopt;
  LocalModel model{name->get<std::string>(), false};
  bool says_embedding = false, says_completion = false;
  if (const Json* caps = member(element, "capabilities"); caps && caps->is_array()) {
    for (const auto& c : *caps) {
      if (!c.is_string()) continue;
      says_embedding = says_embedding || c.get<std::string>() == "embedding";
      says_completion = says_completion || c.get<std::string>() == "completion";
    }
  }
  const Json* details = member(element, "details");
  const Json* family = details ? member(*details, "family") : nullptr;
  // The server's own word counts first, then the family, then the name. A model listing both
  // abilities is not settled by them and falls through to the other two tests.
  if (says_embedding && !says_completion)
    model.embedding = true;
  else if (family && family->is_string() && family->get<std::string>() == "bert")
    model.embedding = true;
  else
    model.embedding = model.name.find("embed") != std::string::npos || model.name.starts_with("bge");
  return model;
}

Result<std::vector<LocalModel>> ollama_models() {
  const Limits limits{3000, 4000, 0, max_list_bytes};
  auto x = local_exchange("/api/tags", std::nullopt, limits);
  if (auto big = too_big_message(x, limits)) return fail(std::move(*big));
  if (auto f = failure_of(x)) return fail(local_failure(x, *f));
  auto answer = json_parse(x.body);
  if (!answer) return std::move(answer).take_error();
  std::vector<LocalModel> out;
  const Json* models = member(*answer, "models");
  if (!models || !models->is_array()) return out;
  for (const auto& m : *models)
    if (auto model = local_model_read(m)) out.push_back(std::move(*model));
  return out;
}

Result<std::string> ollama_chat(const std::string& model, const Json& messages, bool json_mode) {
  OJson request = OJson::object();
  request["model"] = model;
  request["messages"] = messages;
  request["stream"] = false;
  OJson options = OJson::object();
  options["temperature"] = 0.2;
  options["num_ctx"] = json_mode ? 8192 : 4096;
  request["options"] = std::move(options);
  if (json_mode) request["format"] = "json";
  const Limits limits{3000, 600'000, 0, max_chat_bytes};
  auto x = local_exchange("/api/chat", json_write(request), limits);
  if (auto big = too_big_message(x, limits)) return fail(std::move(*big));
  if (auto f = failure_of(x)) return fail(local_failure(x, *f));
  auto answer = json_parse(x.body);
  if (!answer) return std::move(answer).take_error();
  const Json* message = member(*answer, "message");
  const Json* content = message ? member(*message, "content") : nullptr;
  if (!content || !content->is_string()) return fail("Ollama respondeu sem texto");
  return content->get<std::string>();
}

Result<std::vector<Embedding>> ollama_embed(const std::vector<std::string>& texts) { return embed(texts, false); }

Result<std::vector<Embedding>> ollama_embed_checked(const std::vector<std::string>& texts) {
  return embed(texts, true);
}

std::string pull_detail(uint64_t completed, uint64_t total) {
  return one_decimal_gib(completed) + " de " + one_decimal_gib(total) + " GB";
}

Result<void> ollama_pull(const std::string& model, const PullProgress& progress) {
  OJson request = OJson::object();
  request["model"] = model;
  request["stream"] = true;
  PullStream stream;
  stream.progress = &progress;
  // No limit on the whole time, only 300 seconds of silence. The sink takes the body, so x.body
  // stays empty and the size limit passed here is not applied. The report clock restarts at the
  // first header line.
  auto x = local_exchange(
      "/api/pull", json_write(request), Limits{3000, 0, 300, max_error_bytes},
      [&stream](long status, std::string_view data) { return stream.take(status, data); },
      [&stream] { stream.last_report = std::chrono::steady_clock::now(); });
  if (x.status >= 400) {
    HttpFailure f{std::nullopt, x.status, std::move(stream.error_body)};
    return fail(ai_http_error("Ollama", f));
  }
  if (x.status == 0 && x.transport) return fail(local_failure(x, HttpFailure{x.transport, 0, {}}));
  if (stream.outcome) return std::move(*stream.outcome);
  if (x.transport) return fail("download interrompido (" + *x.transport + ")");
  // A last line without its line feed still counts.
  if (!stream.line.empty() && !stream.line_too_long && !stream.take_line(stream.line) && stream.outcome)
    return std::move(*stream.outcome);
  return fail("o download não terminou");
}

Result<void> ai_pull(App& app, AppDb&, const std::string& model) {
  const std::string name = model;
  return ollama_pull(model, [&app, &name](uint64_t pct, const std::string& detail) {
    if (!app.emit) return;
    Json payload = Json::object();
    payload["model"] = name;
    payload["pct"] = pct;
    payload["detail"] = detail;
    // This runs inside curl's write callback, so an exception let out would have to pass through C
    // code.
    try {
      app.emit("ai-pull", payload);
    } catch (...) {
      // A page that cannot hear the progress does not stop the download.
    }
  });
}

void to_json(OJson& j, const AiStatus& s) {
  j = OJson::object();
  j["ollama"] = s.ollama;
  j["ollamaError"] = s.ollamaError;
  j["models"] = s.models;
  j["embedReady"] = s.embedReady;
  j["vectorsDone"] = s.vectorsDone;
  j["vectorsTotal"] = s.vectorsTotal;
  OJson keys = OJson::object();
  for (const auto& [provider, stored] : s.keys) keys[provider] = stored;
  j["keys"] = std::move(keys);
}

Result<AiStatus> ai_status(AppDb& db) {
  AiStatus s;
  if (auto models = ollama_models()) {
    s.ollama = true;
    s.models = std::move(*models);
    for (const auto& m : s.models) {
      std::string_view base = m.name;
      // Only the part before the colon is compared, so the model counts as ready under whichever
      // tag it is installed.
      if (auto colon = base.find(':'); colon != std::string_view::npos) base = base.substr(0, colon);
      if (base == embed_model) s.embedReady = true;
    }
  } else {
    s.ollamaError = models.error();
  }
  {
    // The inner block ends the lock before the vault is read below, and the model list was fetched
    // before it was taken.
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto counts = semantic_counts(g->conn(), embed_model);
    if (!counts) return std::move(counts).take_error();
    s.vectorsDone = counts->done;
    s.vectorsTotal = counts->total;
  }
  for (const char* provider : {"groq", "gemini", "openrouter", "custom"}) {
    auto key = credential_read(provider);
    // A vault error reads as no key here and does not fail the status. The sort below then orders
    // the pairs by provider name.
    s.keys.emplace_back(provider, key.ok() && key->has_value());
  }
  std::sort(s.keys.begin(), s.keys.end());
  return s;
}
