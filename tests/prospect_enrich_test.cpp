// Contact enrichment: the readers of a page's Instagram handle, e-mail and WhatsApp number, the
// guarded fetch against fake sites on 127.0.0.1 reached through a host map, and the run on a real
// encrypted database through the command dispatcher.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "business/prospect/enrich.h"
#include "common/text.h"
#include "fakes/fake_sites.h"
#include "fixtures/live.h"
#include "security/guard.h"

namespace {

using std::chrono::milliseconds;

const std::string browser = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Quorvelle";

// The body, or the error after "erro: ".
std::string body_of(const Result<std::string>& r) { return r.ok() ? *r : "erro: " + r.error(); }

// --- the readers ---

TEST(SiteContacts, InstagramHandle) {
  struct Case {
    std::string body;
    const char* want;  // null: none
  } cases[] = {
      {R"(<a href="https://www.instagram.com/p/CxYz9Q/">post</a> <a href="https://instagram.com/Padaria.Doce/">)",
       "@padaria.doce"},
      {"siga: https://www.instagram.com/explore/tags/pao/", nullptr},
      {"INSTAGRAM.COM/PadariaSol?hl=pt", "@padariasol"},
      {"instagram.com/sol.pao... e mais", "@sol.pao"},
      {"instagram.com/a instagram.com/?x instagram.com/.. instagram.com", nullptr},
      {"instagram.com/tv instagram.com/reel instagram.com/reels instagram.com/share instagram.com/about "
       "instagram.com/legal instagram.com/sharer instagram.com/explore instagram.com/stories "
       "instagram.com/accounts/login instagram.com/developer instagram.com/ok_",
       "@ok_"},
      {"instagram.com/storiesdasol", "@storiesdasol"},  // a reserved path only as the whole handle
      {"instagram.com/padaria-doce", "@padaria"},       // a hyphen ends the handle
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = site_contacts_extract(c.body, "https://padaria.com.br").instagram;
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.body;
    else
      EXPECT_FALSE(got) << c.body << " → " << *got;
  }
}

TEST(SiteContacts, Email) {
  const std::string site = "https://www.padaria.com.br/contato";
  struct Case {
    std::string body;
    std::string url;
    const char* want;  // null: none
  } cases[] = {
      {"<img src=logo@2x.png> 7f3a@o450.ingest.sentry.io vendas@outra.com.br Contato@Padaria.com.br", site,
       "contato@padaria.com.br"},
      {"vendas@outra.com.br e contato@padaria.com.br", "https://loja.com.br", "vendas@outra.com.br"},
      {"vendas@outra.com.br e contato@padaria.com.br", "http://www.www.padaria.com.br:80/x",
       "vendas@outra.com.br"},  // the port stays in the host
      {"vendas@outra.com.br e contato@padaria.com.br", "http://www.www.padaria.com.br?x", "contato@padaria.com.br"},
      {"a@x.com.br b@minhapadaria.com.br", site, "b@minhapadaria.com.br"},  // a plain suffix test
      {"vendas@outra.com.br", "", "vendas@outra.com.br"},
      {"..-joao@loja.com.br", site, "joao@loja.com.br"},
      {"fale: .-@loja.com.br", site, nullptr},
      {"fale@loja.com.br.", site, "fale@loja.com.br"},
      {"a@host.c1 b@host.c c@localhost d@-.", site, nullptr},
      {"icon@3x.webp app@1.2.min.js tema@2.css foto@x.jpeg a@b.gif c@d.jpg e@f.svg", site, nullptr},
      {"voce@example.com x@sentry.io a@wixpress.com nome@domain.com seu@email.com a@seuemail.com.br "
       "c@seudominio.com.br a@secureserver.godaddy.com",
       site, nullptr},
      {"example.joao@loja.com.br", site, "example.joao@loja.com.br"},  // markers count in the domain only
      {"joão@loja.com.br", site, "o@loja.com.br"},                     // a letter outside ASCII ends the run
      {"@loja.com.br sem nome", site, nullptr},
      {"", site, nullptr},
  };
  for (const auto& c : cases) {
    auto got = site_contacts_extract(c.body, c.url).email;
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.body;
    else
      EXPECT_FALSE(got) << c.body << " → " << *got;
  }
  // The local part holds 1 to 64 characters.
  EXPECT_EQ(site_contacts_extract(std::string(64, 'x') + "@loja.com.br", site).email,
            std::string(64, 'x') + "@loja.com.br");
  EXPECT_FALSE(site_contacts_extract(std::string(65, 'x') + "@loja.com.br", site).email);
}

TEST(SiteContacts, WhatsApp) {
  struct Case {
    const char* body;
    const char* want;  // null: none
  } cases[] = {
      {"https://wa.me/%2B5519998765432?text=oi", "(19) 99876-5432"},
      {"https://wa.me/1934567890", "(19) 3456-7890"},
      {"wa.me/199876543 e wa.me/19998765432", "(19) 99876-5432"},  // 9 digits: the next one
      {"https://api.whatsapp.com/send?phone=551934567890", "(19) 3456-7890"},
      {"whatsapp.com/send/?phone=+5511987654321", "(11) 98765-4321"},
      {"whatsapp://send?phone=11987654321", "(11) 98765-4321"},
      {"whatsapp://send?phone=1134567890 WA.ME/19998765432", "(19) 99876-5432"},  // patterns in order
      {"wa.me/1234567890123 wa.me/55 wa.me/", nullptr},
      {"wa.me/55199876543", "(55) 19987-6543"},  // 11 digits keep their 55
      {"wa.me/08001234567 wa.me/5530078900001 wa.me/19998765432", "(19) 99876-5432"},  // no area codes
      {"ligue (19) 99876-5432", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = site_whatsapp_extract(c.body);
    if (c.want)
      EXPECT_EQ(got, std::optional<std::string>(c.want)) << c.body;
    else
      EXPECT_FALSE(got) << c.body << " → " << *got;
  }
}

// --- the fetch ---

// Fake sites reached by name through the test host map.
struct Sites : ::testing::Test {
  fakes::FakeSites sites;

  void SetUp() override {
    site_test_seams_allow(true);
    hosts({{"loja.test", "127.0.0.1"}, {"outra.test", "127.0.0.1"}, {"rede.test", "192.168.1.20"}});
  }
  void TearDown() override {
    unsetenv("QUORVELLE_TEST_SITE_HOSTS");
    site_test_seams_allow(false);
  }
  void hosts(const std::vector<std::pair<std::string, std::string>>& map) {
    Json j = Json::object();
    for (const auto& [host, ip] : map) j[host] = ip;
    setenv("QUORVELLE_TEST_SITE_HOSTS", json_write(j).c_str(), 1);
  }
  // A chain of `n` redirects from /r0 to /fim, the odd ones relative.
  void chain(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string next = i + 1 == n ? "/fim" : "/r" + std::to_string(i + 1);
      sites.set("loja.test", "/r" + std::to_string(i),
                {302, "", "text/html", i % 2 ? next.substr(1) : sites.url("loja.test", next)});
    }
    sites.set("loja.test", "/fim", {200, "fim"});
  }
};

TEST_F(Sites, AsksAsABrowserAndFollowsFourRedirects) {
  sites.set("loja.test", "/", {200, "<p>Olá, São João</p>"});
  auto page = lead_site_fetch(sites.url("loja.test"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(*page, "<p>Olá, São João</p>");

  chain(4);
  page = lead_site_fetch(sites.url("loja.test", "/r0"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(*page, "fim");
  for (const auto& r : sites.requests()) EXPECT_EQ(r.user_agent, browser) << r.path;
  EXPECT_EQ(sites.requests().size(), 6u);
}

TEST_F(Sites, FailedFetches) {
  chain(5);
  sites.set("loja.test", "/falta", {404, "não achei"});
  sites.set("loja.test", "/erro", {500, "caiu"});
  sites.set("loja.test", "/latin1", {200, "Padaria S\xe3o Jo\xe3o", "text/html; charset=windows-1252"});
  struct Case {
    std::string url;
    const char* error;  // the start of the message
  } cases[] = {
      {sites.url("loja.test", "/r0"), "redirecionamentos demais"},
      {sites.url("loja.test", "/falta"), "falha ao ler"},
      {sites.url("loja.test", "/erro"), "falha ao ler"},
      {sites.url("loja.test", "/latin1"), "a página não está em UTF-8"},
      {sites.url("rede.test"), "endereço da rede local recusado"},
  };
  for (const auto& c : cases) {
    auto page = lead_site_fetch(c.url);
    ASSERT_FALSE(page.ok()) << c.url;
    EXPECT_EQ(page.error().rfind(c.error, 0), 0u) << c.url << " → " << page.error();
  }
  const auto hits = sites.hits();
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "loja.test /fim"), 0);  // the fifth redirect is not followed
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "loja.test /r4"), 1);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const std::string& h) { return h.rfind("rede", 0) == 0; }), 0);
}

TEST_F(Sites, EveryHopGoesThroughTheGuard) {
  sites.set("loja.test", "/", {200, "dentro"});
  sites.set("loja.test", "/literal", {301, "", "text/html", sites.url("127.0.0.1", "/")});
  sites.set("loja.test", "/nome", {302, "", "text/html", sites.url("localhost", "/")});
  sites.set("loja.test", "/rede", {307, "", "text/html", sites.url("rede.test", "/")});
  sites.set("loja.test", "/outra", {308, "", "text/html", sites.url("outra.test", "/ola")});
  sites.set("outra.test", "/ola", {200, "olá"});
  for (const char* path : {"/literal", "/nome", "/rede"}) {
    auto page = lead_site_fetch(sites.url("loja.test", path));
    ASSERT_FALSE(page.ok()) << path;
    EXPECT_EQ(page.error(), "endereço da rede local recusado") << path;
  }
  EXPECT_EQ(lead_site_fetch(sites.url("127.0.0.1")).error(), "endereço da rede local recusado");
  auto page = lead_site_fetch(sites.url("loja.test", "/outra"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(*page, "olá");
  EXPECT_EQ(sites.hits(), (std::vector<std::string>{"loja.test /literal", "loja.test /nome", "loja.test /rede",
                                                    "loja.test /outra", "outra.test /ola"}));

  // Without the seam the map counts for nothing.
  site_test_seams_allow(false);
  EXPECT_EQ(lead_site_fetch(sites.url("127.0.0.1")).error(), "endereço da rede local recusado");
  EXPECT_FALSE(lead_site_fetch(sites.url("loja.test", "/outra")).ok());
  EXPECT_EQ(sites.hits().size(), 5u);
}

TEST_F(Sites, RedirectStatusesAndTheBodyCut) {
  sites.set("loja.test", "/399", {399, "fica", "text/html", sites.url("loja.test", "/")});
  sites.set("loja.test", "/sem-destino", {302, "fica também"});
  std::string big(2000000, 'a');
  big.replace(1600000, 19, "contato@loja.com.br");
  big.replace(1499999, 2, "é");  // a character across the cut
  sites.set("loja.test", "/grande", {200, big});
  EXPECT_EQ(body_of(lead_site_fetch(sites.url("loja.test", "/399"))), "fica");
  EXPECT_EQ(body_of(lead_site_fetch(sites.url("loja.test", "/sem-destino"))), "fica também");
  auto page = lead_site_fetch(sites.url("loja.test", "/grande"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->size(), 1499999u);
  EXPECT_FALSE(site_contacts_extract(*page, "http://loja.test").email);
  EXPECT_EQ(sites.hits(), (std::vector<std::string>{"loja.test /399", "loja.test /sem-destino", "loja.test /grande"}));
}

// --- the run ---

struct Enrich : LiveApp {
  fakes::FakeSites sites;

  void SetUp() override {
    LiveApp::SetUp();
    site_test_seams_allow(true);
    Json j = {{"www.padaria.com.br", "127.0.0.1"}, {"loja.test", "127.0.0.1"}, {"rede.test", "192.168.1.20"}};
    setenv("QUORVELLE_TEST_SITE_HOSTS", json_write(j).c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVELLE_TEST_SITE_HOSTS");
    site_test_seams_allow(false);
    LiveApp::TearDown();
  }
  // A lead placed with SQL, `set` (an SQL assignment list) applied after the insert; its id.
  int64_t lead(const std::string& name, const std::string& set = "") {
    Stmt s(conn(), "INSERT INTO leads (scope, name, source, match_key) VALUES ('personal', ?1, 'csv', 'k')");
    EXPECT_TRUE(s.bind(1, name).run().ok());
    const int64_t id = sqlite3_last_insert_rowid(conn());
    if (!set.empty()) exec("UPDATE leads SET " + set + " WHERE id = " + std::to_string(id));
    return id;
  }
  int64_t site_lead(const std::string& name, const std::string& host, const std::string& path,
                    const std::string& set = "") {
    return lead(name, "site = " + sql_quote(sites.url(host, path)) + (set.empty() ? "" : ", " + set));
  }
  std::string col(int64_t id, const std::string& expr) {
    return text("SELECT " + expr + " FROM leads WHERE id = " + std::to_string(id));
  }
  std::string run(const std::vector<int64_t>& ids) {
    auto r = enrich_run(db, ids, milliseconds(0));
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? json_write(OJson(*r)) : r.error();
  }
};

std::string counts(int checked, int instagram, int email, int whatsapp, int failed) {
  return json_write(OJson{
      {"checked", checked}, {"instagram", instagram}, {"email", email}, {"whatsapp", whatsapp}, {"failed", failed}});
}

TEST_F(Enrich, NoIds) {
  EXPECT_EQ(ok("prospect_enrich", R"({"ids":[]})"), R"({"checked":0,"instagram":0,"email":0,"whatsapp":0,"failed":0})");
  EXPECT_EQ(audit(), "prospect.enrich {\"checked\":0,\"email\":0,\"instagram\":0,\"whatsapp\":0}\n");
  EXPECT_NE(err("prospect_enrich", "{}"), "");
}

TEST_F(Enrich, WhatIsSkippedCostsNothing) {
  sites.set("loja.test", "/", {200, "contato@loja.com.br"});
  std::vector<int64_t> ids;
  ids.push_back(lead("Sem site"));
  ids.push_back(lead("Só nome", "site = 'padaria'"));
  ids.push_back(lead("Local", "site = " + sql_quote("http://127.0.0.1:" + std::to_string(sites.port()) + "/")));
  ids.push_back(site_lead("No CRM", "loja.test", "/", "status = 'crm'"));
  ids.push_back(site_lead("Completo", "loja.test", "/", "instagram = '@a', email = 'a@b.com', whatsapp = '(19) 1'"));
  ids.push_back(999999);
  while (ids.size() < 199) ids.push_back(999999);
  ids.push_back(site_lead("Ducentésimo", "loja.test", "/"));
  const int64_t past = site_lead("Além", "loja.test", "/");
  for (int i = 0; i < 50; ++i) ids.push_back(past);
  ASSERT_EQ(ids.size(), 250u);
  EXPECT_EQ(run(ids), counts(1, 0, 1, 0, 0));
  EXPECT_EQ(sites.hits(), std::vector<std::string>{"loja.test /"});
  EXPECT_EQ(col(ids[199], "email"), "contato@loja.com.br");
  EXPECT_EQ(col(past, "email"), "");
  EXPECT_EQ(col(ids[4], "email"), "a@b.com");
}

TEST_F(Enrich, FailuresAreCountedAndTheRunGoesOn) {
  sites.set("loja.test", "/para-dentro",
            {302, "", "text/html", "http://127.0.0.1:" + std::to_string(sites.port()) + "/x"});
  sites.set("loja.test", "/latin1", {200, "Padaria S\xe3o Jo\xe3o contato@loja.com.br", "text/html"});
  for (int i = 0; i < 5; ++i)
    sites.set("loja.test", "/r" + std::to_string(i), {302, "", "text/html", "/r" + std::to_string(i + 1)});
  sites.set("loja.test", "/r5", {200, "vendas@loja.com.br"});
  const std::vector<int64_t> ids = {
      site_lead("Rede", "rede.test", "/"),       site_lead("Para dentro", "loja.test", "/para-dentro"),
      site_lead("Falta", "loja.test", "/falta"), site_lead("Latin", "loja.test", "/latin1"),
      site_lead("Cinco", "loja.test", "/r0"),    site_lead("Quatro", "loja.test", "/r1"),
  };
  EXPECT_EQ(run(ids), counts(6, 0, 1, 0, 5));
  EXPECT_EQ(col(ids[5], "email"), "vendas@loja.com.br");
  EXPECT_EQ(col(ids[4], "email"), "");
  const auto hits = sites.hits();
  EXPECT_EQ(std::count(hits.begin(), hits.end(), "127.0.0.1 /x"), 0);
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const std::string& h) { return h.rfind("rede", 0) == 0; }), 0);
  for (const auto& r : sites.requests()) EXPECT_EQ(r.user_agent, browser) << r.path;
  EXPECT_EQ(audit(), "prospect.enrich {\"checked\":6,\"email\":1,\"instagram\":0,\"whatsapp\":0}\n");
}

TEST_F(Enrich, FoundContactsAreStoredAndScored) {
  sites.set("www.padaria.com.br", "/",
            {200, R"(<a href="https://www.instagram.com/p/CxYz9Q/">post</a> )"
                  R"(<a href="https://instagram.com/Padaria.Doce/">perfil</a> <img src="logo@2x.png"> )"
                  R"(<script>dsn="https://7f3a@o450.ingest.sentry.io/1"</script> Contato@Padaria.com.br )"
                  R"(<a href="https://api.whatsapp.com/send?phone=%2B5519998765432">zap</a>)"});
  const int64_t id = site_lead("Padaria Doce", "www.padaria.com.br", "/", "email = '', score = 0");
  EXPECT_EQ(run({id}), counts(1, 1, 1, 1, 0));
  EXPECT_EQ(col(id, "instagram || ' ' || email || ' ' || whatsapp"),
            "@padaria.doce contato@padaria.com.br (19) 99876-5432");
  Json criteria = *json_parse(col(id, "criteria"));
  bool seen = false;
  for (const auto& c : criteria)
    if (c["id"] == "instagram") {
      EXPECT_EQ(c["state"], "yes");
      seen = true;
    }
  EXPECT_TRUE(seen) << criteria;
  EXPECT_NE(col(id, "score"), "0");
}

TEST_F(Enrich, OnlyTheMissingWhatsAppGrows) {
  sites.set("loja.test", "/", {200, "instagram.com/outro novo@loja.com.br wa.me/1934567890"});
  const int64_t id = site_lead("Quase", "loja.test", "/",
                               "instagram = '@quase', email = 'quase@loja.com.br', score = 33, "
                               "criteria = '[]', match_key = 'chave'");
  EXPECT_EQ(run({id}), counts(1, 0, 0, 1, 0));
  EXPECT_EQ(col(id,
                "instagram || ' ' || email || ' ' || whatsapp || ' ' || score || ' ' || criteria || ' ' || "
                "match_key"),
            "@quase quase@loja.com.br (19) 3456-7890 33 [] chave");
}

// The write takes the lead as it stands after the fetch, not as it was loaded at the start.
TEST_F(Enrich, AnEditDuringTheFetchIsKept) {
  sites.set("loja.test", "/", {200, "contato@loja.com.br", "text/html", "", true});
  const int64_t id = site_lead("Lenta", "loja.test", "/", "phone = '(19) 1111-1111', email = ''");
  auto done =
      std::async(std::launch::async, [&] { return send("prospect_enrich", "{\"ids\":[" + std::to_string(id) + "]}"); });
  ASSERT_TRUE(sites.wait_held());
  Json edit = {{"id", id},
               {"lead", {{"name", "Lenta"}, {"phone", "(19) 2222-2222"}, {"site", sites.url("loja.test")}}}};
  Answer a = send_json("prospect_lead_update", edit);
  ASSERT_TRUE(a.ok) << a.text;
  sites.release();
  Answer r = done.get();
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, counts(1, 0, 1, 0, 0));
  EXPECT_EQ(col(id, "phone || ' ' || email"), "(19) 2222-2222 contato@loja.com.br");
}

TEST_F(Enrich, AnEmailTypedDuringTheFetchWins) {
  sites.set("loja.test", "/", {200, "contato@loja.com.br instagram.com/lenta", "text/html", "", true});
  const int64_t id = site_lead("Lenta", "loja.test", "/");
  auto done = std::async(std::launch::async, [&] { return enrich_run(db, {id}, milliseconds(0)); });
  ASSERT_TRUE(sites.wait_held());
  {
    auto g = db_lock(db);
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(
        sql_exec(g->conn(), "UPDATE leads SET email = 'dono@loja.com.br' WHERE id = " + std::to_string(id)).ok());
  }
  sites.release();
  auto r = done.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json_write(OJson(*r)), counts(1, 1, 0, 0, 0));
  EXPECT_EQ(col(id, "instagram || ' ' || email"), "@lenta dono@loja.com.br");
}

TEST_F(Enrich, ALeadDeletedDuringTheFetchEndsTheRun) {
  sites.set("loja.test", "/", {200, "contato@loja.com.br", "text/html", "", true});
  const int64_t id = site_lead("Some", "loja.test", "/");
  auto done = std::async(std::launch::async, [&] { return enrich_run(db, {id}, milliseconds(0)); });
  ASSERT_TRUE(sites.wait_held());
  ok("prospect_delete", "{\"id\":" + std::to_string(id) + "}");
  sites.release();
  auto r = done.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "lead não encontrado");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'prospect.enrich'"), 0);
}

}  // namespace
