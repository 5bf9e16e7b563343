/*
 * Performs one HTTPS request on the calling thread and reports every outcome through a WebReply.
 * web_fetch owns the request, the curl handle and the header list; while curl runs, on_body
 * receives each piece of the body and passes it to the sink or gathers it in the reply. When the
 * transfer ends, the headers are wiped, the status is read, and either `sent` is set or
 * `transport` gets the failure text. web_test_address stands apart and only vets an address taken
 * from the environment.
 */
#include "business/prospect/web.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "business/externa.h"
#include "common/net.h"
#include "common/text.h"
#include "common/transfer.h"

namespace {

// The part of an error page kept for the caller.
constexpr size_t max_error_body = 4096;

// Borrowed pointers to web_fetch's own objects, valid only while curl_easy_perform runs there.
struct Transfer {
  CURL* easy;
  const WebRequest* request;
  WebReply* reply;
};

// Returning less than `n` makes curl abort with a write error. A stop by the sink or an oversized
// body therefore also fills `transport`, and `stopped` or `too_big` tells the reason.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  // An error page never reaches the sink; a little of it is kept for the caller.
  if (t->request->sink && status < 400) {
    if (!t->request->sink(std::string_view(data, n))) {
      t->reply->stopped = true;
      return 0;
    }
    return n;
  }
  if (status >= 400) {
    // With 4000 bytes kept, a piece of 1000 adds only 96, but all of it is reported as taken so
    // that the transfer runs on.
    if (t->reply->body.size() < max_error_body)
      t->reply->body.append(data, std::min(n, max_error_body - t->reply->body.size()));
    return n;
  }
  if (t->reply->body.size() + n > t->request->max_body) {
    t->reply->too_big = true;
    t->reply->body.clear();
    t->reply->body.shrink_to_fit();
    return 0;
  }
  t->reply->body.append(data, n);
  return n;
}

// Empty when the address cannot be parsed.
std::string host_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return url_part(u.get(), CURLUPART_HOST);
}

}  // namespace

WebReply web_fetch(WebRequest request) {
  static std::once_flag once;
  // Global initialisation must happen once before any handle is made, even when several threads
  // fetch at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  WebReply reply;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) {
    reply.transport = transfer_failure_text(CURLE_FAILED_INIT, {}, {});
    return reply;
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  std::vector<std::string>& lines = request.headers;
  bool out_of_memory = false;
  bool broken_line = false;
  // The explicit length 3 below brings the NUL into the search; c_str() would otherwise cut the
  // header there unnoticed.
  for (const std::string& h : lines) {
    // A line break inside a header would send headers nobody asked for.
    if (h.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      broken_line = true;
      break;
    }
    // On failure the old list stays intact and owned. On success the returned head is usually the
    // same pointer, so it is released before the reset, which would otherwise free the list just
    // extended.
    curl_slist* next = curl_slist_append(headers.get(), h.c_str());
    if (!next) {
      out_of_memory = true;
      break;
    }
    (void)headers.release();
    headers.reset(next);
  }
  // curl_slist_append copies each line, so both the strings and the list's copies are overwritten.
  // This must run while the list still exists.
  auto wipe = [&] {
    for (std::string& h : lines) OPENSSL_cleanse(h.data(), h.size());
    for (curl_slist* s = headers.get(); s; s = s->next)
      OPENSSL_cleanse(s->data, std::char_traits<char>::length(s->data));
  };
  if (out_of_memory || broken_line) {
    wipe();
    reply.transport =
        broken_line ? "cabeçalho com quebra de linha" : transfer_failure_text(CURLE_OUT_OF_MEMORY, {}, {});
    return reply;
  }
  const std::string host = host_of(request.url);
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // With no redirects allowed, following is off and a 3xx answer is returned as the reply instead
  // of failing the transfer.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, request.connect_secs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, request.total_secs);
  if (request.post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // curl does not copy this body; `request` is held by value and so outlives the transfer. The
    // explicit size lets the body contain NUL bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  Transfer t{e, &request, &reply};
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  // This computer's own addresses: no proxy between; the test certificate only for them.
  if (loopback_literal(host)) {
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    const char* ca = external_test_seams_allowed() ? std::getenv("QUORVELLE_TEST_EXTERNAL_CA_FILE") : nullptr;
    if (ca && *ca) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  }
  const CURLcode rc = curl_easy_perform(e);
  wipe();
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
  if (rc != CURLE_OK) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    const bool parsed = u && curl_url_set(u.get(), CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK;
    reply.transport = transfer_failure_text(rc, parsed ? url_where(u.get()) : std::string(), {});
    return reply;
  }
  // Set for any completed exchange, so a 404 counts as sent too; callers look at `status` as well.
  reply.sent = true;
  return reply;
}

// An unset variable, an empty one and an unsuitable address all give none. The text is returned
// trimmed but otherwise as written.
std::optional<std::string> web_test_address(const char* env) {
  if (!external_test_seams_allowed()) return std::nullopt;
  const char* v = std::getenv(env);
  if (!v || !*v) return std::nullopt;
  std::string text = trim_unicode_space(v);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (url_part(u.get(), CURLUPART_SCHEME) != "https") return std::nullopt;
  if (!loopback_literal(url_part(u.get(), CURLUPART_HOST))) return std::nullopt;
  return text;
}
