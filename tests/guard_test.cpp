// The local-address guard: which addresses are public, the resolver that keeps only those, and
// the guarded client against a fake site on 127.0.0.1.
#include "security/guard.h"

#include <gtest/gtest.h>

#include "fakes/fake_sites.h"
#include "fakes/update_server.h"

namespace {

TEST(Guard, PublicAddresses) {
  struct Case {
    const char* ip;
    bool is_public;
  } cases[] = {
      {"0.1.2.3", false},
      {"10.0.0.1", false},
      {"100.64.0.1", false},
      {"100.128.0.1", true},
      {"127.0.0.1", false},
      {"169.254.1.1", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.0.2.1", false},
      {"192.0.255.1", false},
      {"192.1.0.1", true},
      {"192.168.0.10", false},
      {"198.18.0.1", false},
      {"198.19.255.1", false},
      {"198.20.0.1", true},
      {"198.51.100.7", false},
      {"203.0.113.9", false},
      {"203.0.114.5", true},
      {"224.0.0.1", false},
      {"240.0.0.1", false},
      {"255.255.255.255", false},
      {"8.8.8.8", true},
      {"::", false},
      {"::1", false},
      {"fc00::1", false},
      {"fdff::1", false},
      {"fe80::1", false},
      {"fec0::1", false},
      {"ff02::1", false},
      {"64:ff9b::1", false},
      {"2001:db8::1", false},
      {"2001:4860::8888", true},
      {"::2", true},
      {"::ffff:10.0.0.1", false},
      {"::ffff:8.8.8.8", true},
  };
  for (const auto& c : cases) {
    auto ip = ip_parse(c.ip);
    ASSERT_TRUE(ip) << c.ip;
    EXPECT_EQ(ip_is_public(*ip), c.is_public) << c.ip;
  }
  // Only a bare address parses. A name is not looked up here, and the brackets of a URL do not
  // belong to the address.
  EXPECT_FALSE(ip_parse("localhost"));
  EXPECT_FALSE(ip_parse("[::1]"));
}

std::vector<std::string> texts(const std::vector<SocketAddress>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.text());
  return out;
}

// The parse result is used unchecked, so `ip` must be a valid address without brackets.
SocketAddress sa(const char* ip, uint16_t port) { return SocketAddress{*ip_parse(ip), port}; }

TEST(Guard, ResolverKeepsOnlyPublicAddresses) {
  std::vector<std::string> looked_up;
  NameLookup lookup = [&](const std::string& host, const std::string& port) -> Result<std::vector<SocketAddress>> {
    looked_up.push_back(host + " " + port);
    uint16_t p = uint16_t(std::stoi(port));
    if (host == "localhost") return std::vector{sa("127.0.0.1", p), sa("::1", p)};
    if (host == "misto.example") return std::vector{sa("10.0.0.1", p), sa("203.0.114.5", p)};
    if (host == "publico.example") return std::vector{sa("2001:4860::1", p), sa("8.8.4.4", p)};
    return fail("Name or service not known");
  };
  struct Case {
    const char* location;
    std::vector<std::string> want;  // empty: refused
    // True when the name has to be looked up. An address written as such goes straight to the
    // check, without a question.
    bool lookup;
  } cases[] = {
      {"localhost:8080", {}, true},
      {"[::ffff:10.0.0.1]:443", {}, false},
      {"192.168.0.10:80", {}, false},
      {"10.0.0.1:443", {}, false},
      {"[::1]:80", {}, false},
      {"misto.example:443", {"203.0.114.5:443"}, true},
      {"publico.example:80", {"[2001:4860::1]:80", "8.8.4.4:80"}, true},
      {"8.8.8.8:53", {"8.8.8.8:53"}, false},
      {"[2001:4860::8888]:443", {"[2001:4860::8888]:443"}, false},
  };
  for (const auto& c : cases) {
    // The note is emptied for each row, or an earlier question would count for a later address.
    looked_up.clear();
    auto r = public_only_resolve(c.location, lookup);
    if (c.want.empty()) {
      ASSERT_FALSE(r.ok()) << c.location;
      EXPECT_EQ(r.error(), "endereço da rede local recusado") << c.location;
    } else {
      ASSERT_TRUE(r.ok()) << c.location << ": " << r.error();
      EXPECT_EQ(texts(*r), c.want) << c.location;
    }
    EXPECT_EQ(looked_up.empty(), !c.lookup) << c.location;
  }
  // When the lookup itself fails, its own message passes through and is not turned into the
  // local-address refusal.
  EXPECT_EQ(public_only_resolve("nada.example:80", lookup).error(), "Name or service not known");
}

TEST(Guard, TheSystemLookupOfTheLocalHostIsRefused) {
  // Without a second argument the system's own lookup is used, so this checks the real path for
  // `localhost`.
  EXPECT_EQ(public_only_resolve("localhost:8080").error(), "endereço da rede local recusado");
  EXPECT_FALSE(system_name_lookup("localhost", "http").ok());  // ports are numbers only
}

TEST(Guard, TheGuardedClientNeverReachesALocalSite) {
  fakes::UpdateServer site;
  // A page is waiting at this path, so a failure cannot come from an empty site.
  site.set("/", {200, "<html>contato@padaria.example</html>", "text/html"});
  auto client = guarded_client_make();
  auto r = client.get(site.url("/"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "endereço da rede local recusado");
  // The same site by name: here the address appears only after the lookup, and it must be refused
  // all the same.
  auto by_name = client.get("http://localhost:" + std::to_string(site.port()) + "/");
  ASSERT_FALSE(by_name.ok());
  EXPECT_EQ(by_name.error(), "endereço da rede local recusado");
  // No hit means the refusal came before any request went out, not after an answer was thrown
  // away.
  EXPECT_TRUE(site.hits().empty());
}

// A resolver that lets one made-up name reach the fake site shows that the client connects only
// where the resolver says (the name exists in no DNS) and asks it again on every redirect.
TEST(Guard, RedirectsTakeTheirAddressesFromTheResolverToo) {
  fakes::UpdateServer site;
  const std::string origin = "http://loja.example:" + std::to_string(site.port());
  site.set("/", {200, "ola", "text/html"});
  site.set("/mudou", {302, "", "text/html", false, origin + "/"});
  // This target holds the site's literal local address, so following it would leave the one name
  // that is let through.
  site.set("/para-dentro", {302, "", "text/html", false, site.url("/")});
  site.set("/ftp", {302, "", "text/html", false, "ftp://loja.example/x"});
  std::vector<std::string> asked;
  auto client = guarded_client_make([&](const std::string& location) -> Result<std::vector<SocketAddress>> {
    asked.push_back(location);
    // The exception covers this exact host and port. Everything else goes to the real guard.
    if (location == "loja.example:" + std::to_string(site.port())) return std::vector{sa("127.0.0.1", site.port())};
    return public_only_resolve(location);
  });

  auto page = client.get(origin + "/mudou");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "ola");
  // The page reports the address it finally came from, not the one asked for.
  EXPECT_EQ(page->url, origin + "/");
  // One question for `/mudou` and one for `/`: the redirect asks again although host and port are
  // the same.
  EXPECT_EQ(asked.size(), 2u);

  auto inside = client.get(origin + "/para-dentro");
  ASSERT_FALSE(inside.ok());
  EXPECT_EQ(inside.error(), "endereço da rede local recusado");
  // The hop to `/ftp` is made, but its target has a scheme the client does not follow. A `file:`
  // address is refused at the start.
  EXPECT_FALSE(client.get(origin + "/ftp").ok());
  EXPECT_FALSE(client.get("file:///etc/passwd").ok());
  // No "/" follows "/para-dentro", so that redirect was stopped before a second request reached
  // the site.
  EXPECT_EQ(site.hits(), (std::vector<std::string>{"/mudou", "/", "/para-dentro", "/ftp"}));
}

TEST(Guard, ALongBodyIsCut) {
  fakes::UpdateServer site;
  site.set("/", {200, std::string(5000, 'x'), "text/html", true});
  auto client = guarded_client_make([&](const std::string&) -> Result<std::vector<SocketAddress>> {
    return std::vector{sa("127.0.0.1", site.port())};
  });
  // A body over the limit is not an error: of the 5000 characters the first 1000 are kept and the
  // fetch succeeds.
  client.max_bytes = 1000;
  auto page = client.get("http://loja.example:" + std::to_string(site.port()) + "/");
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->body.size(), 1000u);
}

// The deadline covers every hop: two slow hops that each fit in it fail together.
TEST(Guard, OneDeadlineForTheWholeFetch) {
  fakes::FakeSites site;
  // Each hop takes 400 ms, so the two together need about 800.
  site.set("loja.example", "/a", {302, "", "text/html", "/b", false, 400});
  site.set("loja.example", "/b", {200, "fim", "text/html", "", false, 400});
  auto client = guarded_client_make([&](const std::string&) -> Result<std::vector<SocketAddress>> {
    return std::vector{sa("127.0.0.1", site.port())};
  });
  client.timeout_secs = 5;
  auto page = client.get(site.url("loja.example", "/a"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->body, "fim");
  // 600 ms is more than one hop and less than two. A limit that started again at each hop would
  // let this fetch through.
  client.deadline_ms = 600;
  auto late = client.get(site.url("loja.example", "/a"));
  ASSERT_FALSE(late.ok());
  EXPECT_NE(late.error().find("loja.example"), std::string::npos) << late.error();
  // The late fetch also reached `/b`, so the time ran out during the second hop and not the first.
  EXPECT_EQ(site.hits(),
            (std::vector<std::string>{"loja.example /a", "loja.example /b", "loja.example /a", "loja.example /b"}));
}

}  // namespace
