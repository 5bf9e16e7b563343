/*
 * Fetches pages from outside addresses while keeping each connection on addresses the resolver
 * approved. GuardedClient::get runs one loop turn per hop: it parses the URL, asks the resolver
 * for addresses, pins them in a new curl handle and performs the request. public_only_resolve is
 * the usual resolver and drops addresses that are not public. The curl callbacks report back
 * through a Transfer, which says whether the body was cut or a socket refused. Redirects return to
 * the top of the loop, so the next address meets the same checks as the first.
 */
#include "security/guard.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "common/text.h"
#include "common/transfer.h"

std::string SocketAddress::text() const {
  std::string host = ip.text();
  return (ip.v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

namespace {

std::optional<uint16_t> port_parse(const std::string& s) {
  // Five digits at most keep stoul from overflowing; 99999 still gets through here and is turned
  // down by the range test below.
  if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned long n = std::stoul(s);
  if (n > 65535) return std::nullopt;
  return uint16_t(n);
}

// "1.2.3.4:80" or "[::1]:443" as one socket address; none for anything else.
std::optional<SocketAddress> literal_socket(const std::string& location) {
  std::string host, port;
  if (!location.empty() && location.front() == '[') {
    size_t close = location.find("]:");
    if (close == std::string::npos) return std::nullopt;
    // For "[::1]:443", close is 4: the host is the three characters after the bracket, and the
    // port starts two places after close.
    host = location.substr(1, close - 1);
    port = location.substr(close + 2);
    auto ip = ip_parse(host);
    auto p = port_parse(port);
    if (!ip || !ip->v6 || !p) return std::nullopt;
    return SocketAddress{*ip, *p};
  }
  size_t colon = location.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  auto ip = ip_parse(location.substr(0, colon));
  auto p = port_parse(location.substr(colon + 1));
  // An IPv6 address without brackets is not taken as a literal, since its last colon could belong
  // to the address or to the port.
  if (!ip || ip->v6 || !p) return std::nullopt;
  return SocketAddress{*ip, *p};
}

}  // namespace

Result<std::vector<SocketAddress>> system_name_lookup(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) return fail(std::string(gai_strerror(rc)));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
  std::vector<SocketAddress> out;
  for (addrinfo* a = found; a; a = a->ai_next) {
    SocketAddress s;
    if (a->ai_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
      // The address bytes are copied in network order as they are, but the port is turned into
      // host order, the form SocketAddress keeps.
      std::memcpy(s.ip.bytes.data(), &in->sin_addr, 4);
      s.port = ntohs(in->sin_port);
    } else if (a->ai_family == AF_INET6) {
      auto* in = reinterpret_cast<sockaddr_in6*>(a->ai_addr);
      s.ip.v6 = true;
      std::memcpy(s.ip.bytes.data(), &in->sin6_addr, 16);
      s.port = ntohs(in->sin6_port);
    } else {
      continue;
    }
    out.push_back(s);
  }
  return out;
}

Result<std::vector<SocketAddress>> public_only_resolve(const std::string& location, const NameLookup& lookup) {
  std::vector<SocketAddress> found;
  if (auto literal = literal_socket(location)) {
    found.push_back(*literal);
  } else {
    size_t colon = location.rfind(':');
    std::string host = colon == std::string::npos ? location : location.substr(0, colon);
    std::string port = colon == std::string::npos ? std::string() : location.substr(colon + 1);
    auto r = lookup(host, port);
    if (!r) return std::move(r).take_error();
    found = std::move(*r);
  }
  std::vector<SocketAddress> kept;
  for (const auto& a : found)
    if (ip_is_public(a.ip)) kept.push_back(a);
  if (kept.empty()) return fail(std::string(guard_refused));
  return kept;
}

namespace {

// What one hop shares with its curl callbacks. It must outlive curl_easy_perform, as must the
// address list that allowed points to.
struct Transfer {
  std::string body;
  size_t max_bytes = 0;
  bool cut = false;
  // The addresses the resolver gave for this hop; curl may connect to no other.
  const std::vector<SocketAddress>* allowed = nullptr;
  bool refused = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  size_t room = t->max_bytes > t->body.size() ? t->max_bytes - t->body.size() : 0;
  // With max_bytes 100 and 90 held, a chunk of 30 adds 10 bytes and sets cut. A body of exactly
  // max_bytes is not cut. Returning less than n makes curl stop with CURLE_WRITE_ERROR, which get
  // tells from a real failure by the cut flag.
  if (n > room) {
    t->body.append(data, room);
    t->cut = true;
    return 0;  // ends the transfer; what came so far is kept
  }
  t->body.append(data, n);
  return n;
}

// Refuses any socket to an address the resolver did not give: the last line behind the pinned
// addresses of CURLOPT_RESOLVE.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  SocketAddress seen;
  if (address->family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address->addr);
    std::memcpy(seen.ip.bytes.data(), &in->sin_addr, 4);
    seen.port = ntohs(in->sin_port);
  } else if (address->family == AF_INET6) {
    auto* in = reinterpret_cast<sockaddr_in6*>(&address->addr);
    seen.ip.v6 = true;
    std::memcpy(seen.ip.bytes.data(), &in->sin6_addr, 16);
    seen.port = ntohs(in->sin6_port);
  } else {
    t->refused = true;
    return CURL_SOCKET_BAD;
  }
  bool listed = std::any_of(t->allowed->begin(), t->allowed->end(), [&](const SocketAddress& a) {
    return a.ip.v6 == seen.ip.v6 && a.ip.bytes == seen.ip.bytes && a.port == seen.port;
  });
  if (!listed) {
    // The flag stays set for the rest of the hop, so get fails even if curl goes on to connect to
    // a listed address.
    t->refused = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

}  // namespace

namespace {

// A cut body may end inside a character; those last bytes are the cut's, not the page's.
void drop_cut_character(std::string& body) {
  size_t i = body.size(), back = 0;
  while (i > 0 && back < 3 && (static_cast<unsigned char>(body[i - 1]) & 0xC0) == 0x80) --i, ++back;
  if (i == 0) return;
  const auto lead = static_cast<unsigned char>(body[i - 1]);
  const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // back + 1 is the number of bytes present, want the number the lead byte calls for. If E2 82 AC
  // is cut after 82, that is 2 against 3, so both bytes go; a complete character stays.
  if (want > 1 && back + 1 < want) body.resize(i - 1);
}

// The Location header of the last response, none when it has none.
std::optional<std::string> location_header(CURL* e) {
  curl_header* h = nullptr;
  // The index 0 asks for the first such header and -1 for the last request. The value belongs to
  // the curl handle, so it is copied out.
  if (curl_easy_header(e, "Location", 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value) return std::nullopt;
  return std::string(h->value);
}

}  // namespace

Result<GuardedPage> GuardedClient::get(const std::string& first_url) const {
  using Clock = std::chrono::steady_clock;
  // A steady clock, so that a change of the system time neither stretches nor shortens the
  // deadline.
  const auto started = Clock::now();
  std::string url = first_url;
  for (int hop = 0;; ++hop) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
      return fail("endereço inválido: " + text_in_message(url));
    std::string scheme = url_part(u.get(), CURLUPART_SCHEME);
    // Runs on each hop, so a redirect cannot switch to another scheme.
    if (scheme != "http" && scheme != "https") return fail("só endereços http e https: " + text_in_message(url));
    std::string host = url_part(u.get(), CURLUPART_HOST);
    // A URL without a port gets its scheme's default, such as 443 for https, because both the
    // resolver and the pinned entry need a number.
    std::string port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (host.empty() || port.empty()) return fail("endereço inválido: " + text_in_message(url));
    auto addresses = resolve(host + ":" + port);
    if (!addresses) return std::move(addresses).take_error();
    long left_ms = 0;
    if (deadline_ms > 0) {
      left_ms =
          deadline_ms - long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
      // Time spent on earlier hops and on this lookup counts: a deadline of 10000 with 7000 gone
      // leaves 3000. Zero must not go further, since curl reads a timeout of 0 as no limit.
      if (left_ms <= 0) return fail("tempo esgotado ao ler " + text_in_message(first_url));
    }

    // The guard's addresses, pinned for this host and port: curl does no lookup of its own.
    std::string bare = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    std::string pinned = bare + ":" + port + ":";
    for (size_t i = 0; i < addresses->size(); ++i) {
      const auto& ip = (*addresses)[i].ip;
      pinned += (i ? "," : "") + (ip.v6 ? "[" + ip.text() + "]" : ip.text());
    }
    // curl does not copy this list. It is declared before the easy handle, so it is freed after
    // it.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_list(curl_slist_append(nullptr, pinned.c_str()),
                                                                             curl_slist_free_all);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return fail("não foi possível preparar a conexão");
    CURL* e = easy.get();
    Transfer t;
    t.max_bytes = max_bytes;
    t.allowed = &*addresses;
    char errbuf[CURL_ERROR_SIZE] = {};
    // curl gets the URL as parsed above, so it connects for the same host and port that were
    // resolved. The handle u must live until the transfer ends.
    curl_easy_setopt(e, CURLOPT_CURLU, u.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // curl must not follow redirects itself: it would go to the next host without asking the
    // resolver.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The empty text turns off proxies, those from environment variables too. Through a proxy, the
    // socket check would see the proxy's address and not the site's.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_RESOLVE, resolve_list.get());
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (deadline_ms > 0)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, left_ms);
    else
      curl_easy_setopt(e, CURLOPT_TIMEOUT, timeout_secs);
    if (connect_timeout_ms > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                       deadline_ms > 0 ? std::min(connect_timeout_ms, left_ms) : connect_timeout_ms);
    curl_easy_setopt(e, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    CURLcode rc = curl_easy_perform(e);
    // Comes before the curl result, so that a refused socket is reported as guard_refused and not
    // as a failed connection.
    if (t.refused) return fail(std::string(guard_refused));
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.cut))
      return fail("falha ao ler " + text_in_message(url) + ": " +
                  transfer_failure_text(rc, url_where(u.get()), errbuf));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status <= 398) {
      if (auto location = location_header(e)) {
        // hop counts from 0, so with max_redirects 4 up to five requests are made, and a redirect
        // in the fifth response fails.
        if (hop >= max_redirects) return fail("redirecionamentos demais: " + text_in_message(first_url));
        // Setting a relative address on a copy of the current URL resolves it against that URL:
        // "/b" keeps the scheme and host and replaces the path.
        std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> next(curl_url_dup(u.get()), curl_url_cleanup);
        if (!next || curl_url_set(next.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK)
          return fail("endereço inválido: " + text_in_message(*location));
        url = url_part(next.get(), CURLUPART_URL);
        continue;
      }
    }
    if (status_errors && status >= 400)
      return fail("falha ao ler " + text_in_message(url) + ": o site respondeu " + std::to_string(status));
    GuardedPage page;
    page.status = status;
    page.url = url;
    char* type = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) page.content_type = type;
    page.body = std::move(t.body);
    // Must come before the UTF-8 test, or a valid page cut inside a character would be rejected.
    if (t.cut) drop_cut_character(page.body);
    if (utf8_only && !utf8_valid(page.body)) return fail("a página não está em UTF-8: " + text_in_message(url));
    return page;
  }
}

GuardedClient guarded_client_make(Resolver resolve) {
  GuardedClient c;
  c.resolve = std::move(resolve);
  return c;
}
