#pragma once
// The local-address guard of outside fetches whose address comes from outside data (a lead's web
// site): it hands over only public addresses, so such a fetch never reaches this machine or its
// local network. The guarded client takes the addresses of every connection it makes, redirects
// included, from it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/net.h"
#include "common/result.h"

// One address to connect to.
struct SocketAddress {
  IpAddress ip;
  uint16_t port = 0;
  // "1.2.3.4:80" or "[2001:db8::1]:443".
  std::string text() const;
};

inline constexpr std::string_view guard_refused = "endereço da rede local recusado";

// The name lookup the guard asks for a host that is not a literal: the host's addresses with
// that port, or the lookup's own error. system_name_lookup asks the system resolver.
using NameLookup = std::function<Result<std::vector<SocketAddress>>(const std::string& host, const std::string& port)>;
Result<std::vector<SocketAddress>> system_name_lookup(const std::string& host, const std::string& port);

// `location` is host and port joined by a colon (an IPv6 address in brackets). A literal socket
// address is the answer without any lookup; otherwise the host is looked up. Keeps, in their
// order, only the public addresses (ip_is_public); none left fails with guard_refused. Lookup
// failures pass through unchanged. No state: callable from any thread.
Result<std::vector<SocketAddress>> public_only_resolve(const std::string& location,
                                                       const NameLookup& lookup = system_name_lookup);

// The addresses a guarded client may connect to for one location.
using Resolver = std::function<Result<std::vector<SocketAddress>>(const std::string& location)>;

// What a guarded fetch read.
struct GuardedPage {
  long status = 0;
  std::string url;  // the address finally read, after redirects
  std::string content_type;
  std::string body;
};

// A blocking HTTP(S) client for fetches of outside addresses, made by guarded_client_make. Every
// connection, the first and each redirect's, goes only to the addresses its resolver gave, never
// through a proxy. Only http and https. A response of status 300 to 398 with a Location header is
// followed (a relative one resolved against the address just read); any other is the final one.
struct GuardedClient {
  Resolver resolve;
  long timeout_secs = 15;       // for each hop, when there is no deadline
  long deadline_ms = 0;         // one time limit for the whole fetch, every hop included; 0: none
  long connect_timeout_ms = 0;  // for each connection, cut to what is left of the deadline; 0: curl's
  std::string user_agent = "Quorvelle/" QUORVELLE_VERSION;
  size_t max_bytes = 2 * 1024 * 1024;  // a longer body is cut here
  int max_redirects = 4;               // followed in a row; the next redirect response fails
  bool status_errors = false;          // a final status of 400 or above fails
  bool utf8_only = false;              // a body (as cut) that is not UTF-8 fails

  // GET `url`. Fails with the resolver's error (guard_refused for a local address), curl's text,
  // or a message about a bad address, too many redirects, the status or the encoding.
  Result<GuardedPage> get(const std::string& url) const;
};

// The client of the lead-site fetch: its resolver is public_only_resolve. Tests give another.
GuardedClient guarded_client_make(Resolver resolve = [](const std::string& location) {
  return public_only_resolve(location);
});
