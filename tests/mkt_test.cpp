// Marketing: campaigns, tracked links, spend, first-contact touches, the address reader and the
// marketing data, on a real encrypted database through the command dispatcher.
#include "business/mkt.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sql.h"
#include "fixtures/live.h"

namespace {

// Tests append their own query or fragment to this address, so it must itself contain neither "?"
// nor "#"; otherwise the expected addresses built by concatenation would no longer be right.
const std::string page = "https://site.com.br/lp";

// The helpers create rows by sending commands instead of inserting with SQL, so a test's setup
// passes the same checks as the saves under test. They return the new id, which tests then use in
// SQL, in JSON and to check listing orders.
struct Mkt : LiveApp {
  int64_t company(const std::string& name, const std::string& scope = "personal") {
    return ok_id("crm_company_save", json_write(Json{{"company", {{"scope", scope}, {"name", name}}}}));
  }
  // The default channel is part of several expectations: a touch saved with a campaign but no
  // channel takes this text, and a matched address reports it. Changing it here breaks those
  // tests.
  int64_t campaign(const std::string& name, const std::string& scope = "personal",
                   const std::string& channel = "Instagram orgânico") {
    return ok_id("mkt_campaign_save",
                 json_write(Json{{"campaign", {{"scope", scope}, {"name", name}, {"channel", channel}}}}));
  }
  // The content is sent raw and is turned into its slug by the save, so a stored value can differ
  // from the argument: "!!!" ends up as an empty content.
  int64_t link(int64_t campaign_id, const std::string& placement, const std::string& content = "",
               const std::string& destination = page) {
    return ok_id("mkt_link_save", json_write(Json{{"link",
                                                   {{"campaignId", campaign_id},
                                                    {"destination", destination},
                                                    {"placement", placement},
                                                    {"content", content}}}}));
  }
  // Amounts are whole cents: 150000 is R$ 1.500,00. The ledger flag travels beside the spend
  // object, not inside it, and the command refuses a request without it.
  int64_t spend(int64_t campaign_id, const std::string& day, int64_t amount, bool to_finance = false,
                const std::string& note = "") {
    return ok_id(
        "mkt_spend_add",
        json_write(Json{{"spend", {{"campaignId", campaign_id}, {"day", day}, {"amount", amount}, {"note", note}}},
                        {"toFinance", to_finance}}));
  }
  int64_t touch(Json t) { return ok_id("mkt_touch_save", json_write(Json{{"touch", std::move(t)}})); }
  // Returns the whole answer instead of expecting success, so one table can mix refused and
  // accepted touches.
  Answer touch_answer(Json t) { return send_json("mkt_touch_save", Json{{"touch", std::move(t)}}); }
  // The answer is parsed for access by member, which loses the order of the members. Tests that
  // care about that order compare the raw command text instead. An answer that does not parse is
  // reported and replaced by an empty object, so the helper never dereferences a failed result.
  Json data(const std::string& scope = "personal") {
    auto parsed = json_parse(ok("mkt_data", json_write(Json{{"scope", scope}})));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Json::object();
  }
  Json match(const std::string& url, const std::string& scope = "personal") {
    auto parsed = json_parse(ok("mkt_match_url", json_write(Json{{"scope", scope}, {"url", url}})));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Json::object();
  }
  // One member of every element of a list of the marketing data.
  std::vector<Json> pluck(const Json& list, const std::string& key) {
    // The order of the list is kept, so comparing the result with a vector of ids checks the
    // sorting as well as the contents. The key has to exist in each element, because the elements
    // are read through a const reference, which cannot add a missing member.
    std::vector<Json> out;
    for (const auto& e : list) out.push_back(e[key]);
    return out;
  }
};

std::string id_text(int64_t id) { return std::to_string(id); }

// --- slugs and addresses ---

TEST(MktText, SlugCases) {
  // These lengths sit around the 60-character limit of a slug. The 70 letters are cut to 60. With
  // 59 letters and " bx", the text becomes 59 letters plus "-bx", the cut at 60 leaves a trailing
  // hyphen, and that hyphen is dropped, giving 59. Trimming before the cut would leave the hyphen
  // in.
  const std::string a59(59, 'a'), a60(60, 'a'), a70(70, 'a');
  struct Case {
    std::string text, want;
  } cases[] = {
      {"Black Friday 2025!", "black-friday-2025"},
      {"  Promoção de Verão \u00a0", "promocao-de-verao"},
      {"Lançamento – Março/2026", "lancamento-marco-2026"},
      {"Éxito_Total", "exito-total"},
      {"Ångström", "ngstrom"},
      {"Straße", "stra-e"},
      {"ÀÉÎÕÜ Ç Ñ", "aeiou-c-n"},
      {"æøðýÿ x", "x"},
      {"a -- b", "a-b"},
      {a70, a60},
      {a59 + " bx", a59},
      {"!!!", ""},
      {"日本語のキャンペーン", ""},
      {"", ""},
  };
  // Accented letters are folded just for the set the table shows: "ö" becomes "o", while "Å", "ß"
  // and "ý" count as separators. So "Straße" gives "stra-e", and "Ångström" loses its first letter
  // because a leading hyphen is dropped. Runs of separators collapse to one hyphen, and a text
  // with nothing usable gives an empty slug.
  for (const auto& c : cases) EXPECT_EQ(mkt_slug(c.text), c.want) << c.text;
}

TEST(MktText, LinkAddressCases) {
  // The slug is passed in ready-made, so these cases test how an address is assembled apart from
  // how a slug is derived.
  const std::string d = "https://site.com.br/pagina", s = "sites-academias";
  struct Case {
    std::string destination, placement, content, want;
  } cases[] = {
      {d, "instagram-bio", "", d + "?utm_source=instagram&utm_medium=social&utm_campaign=" + s},
      {d + "?a=1", "google-ads", "anuncio-2",
       d + "?a=1&utm_source=google&utm_medium=cpc&utm_campaign=" + s + "&utm_content=anuncio-2"},
      {d + "?", "email", "", d + "?utm_source=newsletter&utm_medium=email&utm_campaign=" + s},
      {d + "?a=1&", "whatsapp", "", d + "?a=1&utm_source=whatsapp&utm_medium=mensagem&utm_campaign=" + s},
      {d + "#top", "impresso", "cartaz",
       d + "?utm_source=impresso&utm_medium=qrcode&utm_campaign=" + s + "&utm_content=cartaz#top"},
      {d + "#/a?b=1#c", "linkedin", "", d + "?utm_source=linkedin&utm_medium=social&utm_campaign=" + s + "#/a?b=1#c"},
      {d, "outro", "", d + "?utm_source=outro&utm_medium=outro&utm_campaign=" + s},
      {d, "Instagram-bio", "", d + "?utm_source=outro&utm_medium=outro&utm_campaign=" + s},
      {"  " + d + "?utm_source=x ", "instagram-ads", "",
       d + "?utm_source=x&utm_source=instagram&utm_medium=cpc&utm_campaign=" + s},
  };
  // The parameters go before the first "#", and a "?" inside the fragment does not count as a
  // query: "#/a?b=1#c" still gets its parameters after a new "?". A query that ends in "?" or "&"
  // gets no second joiner. A utm_source already in the destination stays, so the address then
  // carries two. An unknown placement, or a known one in other capitals, falls back to "outro" for
  // source and medium.
  for (const auto& c : cases)
    EXPECT_EQ(mkt_link_url(c.destination, s, c.placement, c.content), c.want) << c.destination << " " << c.placement;
}

TEST(MktText, PlacementTableInOrder) {
  std::vector<std::string> ids;
  // The table has no "outro" row, although the address builder can write that word as its
  // fallback. This is why saving a link with the placement "outro" is refused.
  for (const auto& p : mkt_placements) ids.emplace_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"instagram-bio", "instagram-ads", "google-ads", "email", "whatsapp",
                                           "linkedin", "impresso"}));
  EXPECT_EQ(mkt_placements[6].label, "Impresso (QR code)");
}

// --- campaigns ---

TEST_F(Mkt, CampaignSaveChecksInOrder) {
  // The two ids serve the update cases below. The slug "black-friday" is also what the duplicate
  // case runs into, so this campaign has to exist before the table is played.
  const int64_t bf = campaign("Black Friday");
  const int64_t org = campaign("Sites para academias", "org:acme-1");
  const std::string japanese = "日本語";
  // The rows share one database and run in order. The last row renames the campaign that the
  // duplicate row depends on, and the accepted row for another scope adds a campaign that the
  // final listing expects.
  struct Case {
    const char* name;
    Json campaign;
    const char* want;  // "" for an accepted save
  } cases[] = {
      {"org without id", {{"scope", "org:"}, {"name", ""}}, "escopo inválido"},
      {"org id with underscore", {{"scope", "org:a_b"}, {"name", "X"}, {"channel", "c"}}, "escopo inválido"},
      {"capital P", {{"scope", "Personal"}, {"name", "X"}, {"channel", "c"}}, "escopo inválido"},
      {"scope missing", {{"name", "X"}, {"channel", "c"}}, "escopo inválido"},
      {"blank name before channel", {{"scope", "personal"}, {"name", " \u3000"}}, "dê um nome à campanha"},
      {"blank channel", {{"scope", "personal"}, {"name", "X"}, {"channel", "\t"}}, "escolha o canal da campanha"},
      {"punctuation only",
       {{"scope", "personal"}, {"name", "!!!"}, {"channel", "c"}},
       "o nome precisa ter letras ou números"},
      {"japanese on creation",
       {{"scope", "personal"}, {"name", japanese}, {"channel", "c"}},
       "o nome precisa ter letras ou números"},
      {"same slug",
       {{"scope", "personal"}, {"name", "black friday!!"}, {"channel", "c"}},
       "já existe uma campanha com esse nome neste escopo"},
      {"same slug in another scope", {{"scope", "org:x"}, {"name", "black friday!!"}, {"channel", "c"}}, ""},
      {"update in another scope",
       {{"id", org}, {"scope", "personal"}, {"name", "Y"}, {"channel", "c"}},
       "campanha não encontrada"},
      {"update of no row",
       {{"id", 99999}, {"scope", "personal"}, {"name", "Y"}, {"channel", "c"}},
       "campanha não encontrada"},
      {"japanese on update", {{"id", bf}, {"scope", "personal"}, {"name", japanese}, {"channel", " Meta Ads "}}, ""},
  };
  // Rows with two faults show which check answers first: "org:" with an empty name reports the
  // scope, and a blank name without a channel reports the name. Letters are required on creation
  // because the slug is made then. An update makes no slug, so the Japanese name is accepted
  // there.
  for (const auto& c : cases) {
    Answer a = send_json("mkt_campaign_save", Json{{"campaign", c.campaign}});
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_TRUE(a.ok) << c.name << " → " << a.text;
  }
  // The new name would give an empty slug, yet the row still holds "black-friday" from its
  // creation. The channel is stored without the blanks around it.
  EXPECT_EQ(text("SELECT name || '|' || slug || '|' || channel FROM mkt_campaigns WHERE id = " + id_text(bf)),
            japanese + "|black-friday|Meta Ads");
  EXPECT_EQ(text("SELECT name || '|' || scope FROM mkt_campaigns WHERE id = " + id_text(org)),
            "Sites para academias|org:acme-1");
  // Two campaigns from the setup and one accepted creation make three rows, so no refused save
  // left anything behind. The same slug may exist once per scope.
  EXPECT_EQ(
      column("SELECT scope || ' ' || slug FROM mkt_campaigns ORDER BY id"),
      (std::vector<std::string>{"personal black-friday", "org:acme-1 sites-para-academias", "org:x black-friday"}));
  // A renamed campaign keeps its slug, which still blocks a new one.
  EXPECT_EQ(err("mkt_campaign_save", R"({"campaign":{"scope":"personal","name":"Black Friday","channel":"c"}})"),
            "já existe uma campanha com esse nome neste escopo");
}

TEST_F(Mkt, CampaignStoredValues) {
  // A null id means creation. The slug is derived from the name even when one is sent, an unknown
  // member is ignored, and a new campaign starts unarchived although the request says true.
  const int64_t id = ok_id("mkt_campaign_save", R"({"campaign":{"id":null,"scope":"personal",
    "name":"  Lançamento – Março/2026 ","slug":"ignorado","channel":" Google Ads ","notes":"  anotações  ",
    "archived":true,"extra":1}})");
  EXPECT_EQ(text("SELECT name || '|' || slug || '|' || channel || '|' || paid || '|' || notes || '|' || archived "
                 "FROM mkt_campaigns WHERE id = " +
                 id_text(id)),
            "Lançamento – Março/2026|lancamento-marco-2026|Google Ads|0|anotações|0");
  // The comparison covers the whole audit text, so it also proves that creating a campaign writes
  // exactly one entry.
  EXPECT_EQ(audit(), "mkt.campaign.create {\"id\":" + id_text(id) + ",\"scope\":\"personal\"}\n");

  // An update writes every field but slug and scope, and no audit entry.
  EXPECT_EQ(ok_id("mkt_campaign_save", json_write(Json{{"campaign",
                                                        {{"id", id},
                                                         {"scope", "personal"},
                                                         {"name", "Outro nome"},
                                                         {"slug", "x"},
                                                         {"channel", "Meta"},
                                                         {"paid", true},
                                                         {"archived", true}}}})),
            id);
  // The update sent no notes, and the stored ones were emptied: fields left out are written with
  // their defaults, not kept. A caller must therefore send the full record. Slug and scope are the
  // exceptions.
  EXPECT_EQ(text("SELECT name || '|' || slug || '|' || channel || '|' || paid || '|' || notes || '|' || archived "
                 "FROM mkt_campaigns WHERE id = " +
                 id_text(id)),
            "Outro nome|lancamento-marco-2026|Meta|1||1");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);

  // Compared as raw text, because the order of the members is part of the expected output and a
  // comparison of parsed objects would not notice a change. It also shows paid and archived,
  // stored as 1, coming back as true.
  EXPECT_EQ(ok("mkt_data", R"({"scope":"personal"})"),
            R"({"campaigns":[{"id":)" + id_text(id) +
                R"(,"scope":"personal","name":"Outro nome","slug":"lancamento-marco-2026","channel":"Meta",)"
                R"("paid":true,"notes":"","archived":true}],"spend":[],"links":[],"touches":[],"companies":[]})");
}

TEST_F(Mkt, RecordsAreReadByTheirFieldTables) {
  // Requests are checked in two stages: the types of the fields first, then the rules of the
  // command. Most rows stop at the first stage with a message that names the path, such as
  // `spend.amount`. A record may also be sent as a list of values by position: nine values are too
  // many for the campaign's eight fields, while an empty list takes the defaults and fails later
  // on its empty scope.
  struct Case {
    const char* command;
    const char* args;
    const char* want;
  } cases[] = {
      {"mkt_spend_add", R"({"spend":"x","toFinance":false})",
       "`spend` precisa ser um objeto"},
      {"mkt_spend_add", R"({"spend":{"amount":1.5},"toFinance":false})",
       "`spend.amount` precisa ser um número inteiro, sem casas decimais"},
      {"mkt_spend_add", R"({"spend":{"note":null},"toFinance":false})",
       "`spend.note` precisa ser um texto"},
      {"mkt_spend_add", R"({"spend":{}})",
       "`toFinance` é obrigatório"},
      {"mkt_campaign_save", R"({"campaign":{"paid":1}})",
       "`campaign.paid` precisa ser verdadeiro ou falso"},
      {"mkt_campaign_save", R"({"campaign":[null,"personal","n","s","c",false,"",false,1]})",
       "`campaign` precisa ser uma lista de 0 a 8 itens"},
      {"mkt_link_save", R"({"link":7})",
       "`link` precisa ser um objeto"},
      {"mkt_touch_save", R"({"touch":{"campaignId":"3"}})",
       "`touch.campaignId` precisa ser um número inteiro"},
      {"mkt_touch_save", R"({"touch":null})",
       "`touch` precisa ser um objeto"},
      // Nulls where the records take them reach the body, which answers its own check.
      {"mkt_touch_save", R"({"touch":{"id":null,"campaignId":null,"linkId":null}})", "data no formato AAAA-MM-DD"},
      {"mkt_spend_add", R"({"spend":{"id":null,"financeTx":null},"toFinance":true})", "data no formato AAAA-MM-DD"},
      {"mkt_campaign_save", R"({"campaign":[]})", "escopo inválido"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.want) << c.args;
}

// --- links ---

TEST_F(Mkt, LinkSaveChecksInOrder) {
  // This is the sole campaign in the database, so camp + 1 is an id without a row.
  const int64_t camp = campaign("Sites Academias");
  struct Case {
    std::string destination, placement;
    int64_t campaign;
    const char* want;  // "" for an accepted save
  } cases[] = {
      {"site.com.br", "x", 0, "a página de destino precisa ser um endereço completo (https://…)"},
      {"HTTPS://site.com.br", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://a b.com.br", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://a\u00a0b.com.br", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://a\u2028b.com.br", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://a\u0085b.com.br", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://abc", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"https://abcd", "email", camp, ""},
      {"http://abcd", "email", camp, "a página de destino precisa ser um endereço completo (https://…)"},
      {"http://abcde", "email", camp, ""},
      {" \u3000https://site.com.br/x\t", "email", camp, ""},
      {page, "Instagram-bio", 0, "escolha onde o link vai aparecer"},
      {page, "instagram-bio ", camp, "escolha onde o link vai aparecer"},
      {page, "outro", camp, "escolha onde o link vai aparecer"},
      {page, "instagram-bio", 0, "campanha não encontrada"},
      {page, "instagram-bio", camp + 1, "campanha não encontrada"},
  };
  // The first row is wrong in destination, placement and campaign, and the destination answers.
  // With a good destination, a wrong placement answers before a missing campaign. Unlike the
  // destination, the placement is not trimmed, so "instagram-bio " with its trailing blank is
  // refused.
  for (const auto& c : cases) {
    // An id is sent with every link and has no effect. The three accepted saves create three rows,
    // where an update by id could not have.
    Answer a = send_json(
        "mkt_link_save",
        Json{{"link",
              {{"id", 5}, {"campaignId", c.campaign}, {"destination", c.destination}, {"placement", c.placement}}}});
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.destination << " " << c.placement;
    else
      EXPECT_TRUE(a.ok) << c.destination << " → " << a.text;
  }
  EXPECT_EQ(column("SELECT destination FROM mkt_links ORDER BY id"),
            (std::vector<std::string>{"https://abcd", "http://abcde", "https://site.com.br/x"}));
}

TEST_F(Mkt, LinkContentIsStoredAsItsSlugAndTheAddressIsBuiltOnRead) {
  const int64_t camp = campaign("Sites Academias");
  const int64_t a = link(camp, "google-ads", "anuncio-2", page + "?a=1");
  const int64_t b = link(camp, "linkedin", "", page + "#/a?b=1#c");
  const int64_t c = link(camp, "instagram-bio", "!!!");
  // This link and the next are identical on purpose: links have no uniqueness rule, so saving the
  // same data twice gives two rows with different ids.
  const int64_t d = link(camp, "email", " Variação 2! ");
  const int64_t e = link(camp, "email", " Variação 2! ");
  EXPECT_NE(d, e);
  EXPECT_EQ(column("SELECT content FROM mkt_links ORDER BY id"),
            (std::vector<std::string>{"anuncio-2", "", "", "variacao-2", "variacao-2"}));
  // Links are listed newest first, so index 4 is the first one saved, 3 the second and 2 the
  // third. The address checks below rely on these positions.
  const Json links = data()["links"];
  EXPECT_EQ(pluck(links, "id"), (std::vector<Json>{e, d, c, b, a}));
  EXPECT_EQ(links[4]["url"], page +
                                 "?a=1&utm_source=google&utm_medium=cpc&utm_campaign=sites-academias&"
                                 "utm_content=anuncio-2");
  EXPECT_EQ(links[3]["url"], page + "?utm_source=linkedin&utm_medium=social&utm_campaign=sites-academias#/a?b=1#c");
  // The content "!!!" was reduced to nothing when saved, so the address has no utm_content
  // parameter at all, not an empty one.
  EXPECT_EQ(links[2]["url"], page + "?utm_source=instagram&utm_medium=social&utm_campaign=sites-academias");
  // Renaming the campaign changes no address.
  ok("mkt_campaign_save",
     json_write(Json{{"campaign", {{"id", camp}, {"scope", "personal"}, {"name", "Novo"}, {"channel", "c"}}}}));
  // The address is built from the campaign's slug, which a rename does not touch. If the slug
  // followed the name, links already handed out would stop matching their campaign.
  EXPECT_EQ(data()["links"][2]["url"], links[2]["url"]);
  const Json first = links[4];
  // The raw text is searched because it fixes the order of the members, with the address placed
  // right after the five stored fields.
  const std::string raw = ok("mkt_data", R"({"scope":"personal"})");
  EXPECT_NE(raw.find("{\"id\":" + id_text(a) + ",\"campaignId\":" + id_text(camp) + ",\"destination\":\"" + page +
                     "?a=1\",\"placement\":\"google-ads\",\"content\":\"anuncio-2\",\"url\":\""),
            std::string::npos)
      << raw;
  EXPECT_EQ(first["createdAt"], text("SELECT created_at FROM mkt_links WHERE id = " + id_text(a)));
}

// --- spend ---

TEST_F(Mkt, SpendAddChecksInOrder) {
  const int64_t camp = campaign("Verão");
  struct Case {
    Json spend;
    const char* want;  // "" for an accepted entry
  } cases[] = {
      {{{"campaignId", camp}, {"day", "2025-2-3"}, {"amount", 100}}, "data no formato AAAA-MM-DD"},
      {{{"campaignId", camp}, {"day", " 2025-02-03"}, {"amount", 100}}, "data no formato AAAA-MM-DD"},
      {{{"campaignId", camp}, {"day", "x"}, {"amount", 0}}, "data no formato AAAA-MM-DD"},
      {{{"campaignId", camp}, {"day", "2025-02-03"}, {"amount", 0}}, "o valor precisa ser maior que zero"},
      {{{"campaignId", camp}, {"day", "2025-02-03"}, {"amount", -5}}, "o valor precisa ser maior que zero"},
      {{{"campaignId", camp}, {"day", "2025-02-03"}, {"amount", 100000000001}},
       "o valor precisa ser de no máximo R$ 1.000.000.000,00"},
      {{{"day", "2025-02-03"}, {"amount", 100}}, "campanha não encontrada"},
      {{{"campaignId", camp}, {"day", "2025-02-30"}, {"amount", 100}}, "data no formato AAAA-MM-DD"},
      {{{"campaignId", camp}, {"day", "2024-02-29"}, {"amount", 100000000000}}, ""},
  };
  // The ledger is asked for in every case, so the counts below also prove that a refused entry
  // leaves no expense behind: one accepted row, one transaction.
  for (const auto& c : cases) {
    Answer a = send_json("mkt_spend_add", Json{{"spend", c.spend}, {"toFinance", true}});
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.spend.dump();
    else
      EXPECT_TRUE(a.ok) << c.spend.dump() << " → " << a.text;
  }
  EXPECT_EQ(count("SELECT count(*) FROM mkt_spend"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
}

TEST_F(Mkt, SpendToFinanceWritesOnePaidExpenseInTheCampaignScope) {
  const int64_t camp = campaign("Sites para academias", "org:acme");
  // A second campaign in the personal scope makes the test able to fail: an expense that took its
  // scope or name from the wrong campaign would show up in the comparison below.
  campaign("Outra");
  // Archiving the campaign first shows that an archived campaign still accepts spend.
  ok("mkt_campaign_save", json_write(Json{{"campaign",
                                           {{"id", camp},
                                            {"scope", "org:acme"},
                                            {"name", "Sites para academias"},
                                            {"channel", "c"},
                                            {"archived", true}}}}));
  // The id and financeTx in the request are ignored. The entry gets its own id, and its ledger
  // link is set from the expense the command creates. Were financeTx believed, a caller could tie
  // an entry to an expense of its choosing.
  const int64_t id = ok_id("mkt_spend_add", json_write(Json{{"spend",
                                                             {{"id", 7},
                                                              {"campaignId", camp},
                                                              {"day", "2025-03-10"},
                                                              {"amount", 150000},
                                                              {"note", " \u00a0pago no cartão\n"},
                                                              {"financeTx", 9}}},
                                                            {"toFinance", true}}));
  EXPECT_NE(id, 7);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  // The expense's id is kept as text to compare with the entry's link here and to delete the
  // expense further down.
  const std::string tx = text("SELECT id FROM transactions");
  // The day of the spend becomes both the due date and the payment date, so the expense is already
  // settled. The account stays empty, which is the gap between the two bars, and the trimmed note
  // is copied into the expense.
  EXPECT_EQ(text("SELECT scope || '|' || kind || '|' || description || '|' || category || '|' || account || '|' || "
                 "amount || '|' || due || '|' || paid_at || '|' || notes FROM transactions"),
            "org:acme|out|Marketing: Sites para academias|Marketing||150000|2025-03-10|2025-03-10|pago no cartão");
  EXPECT_EQ(
      text("SELECT day || '|' || amount || '|' || note || '|' || finance_tx FROM mkt_spend WHERE id = " + id_text(id)),
      "2025-03-10|150000|pago no cartão|" + tx);
  // Taking the text from the last occurrence to its end proves two things at once: what the entry
  // holds, and that nothing was logged after it.
  EXPECT_EQ(audit().substr(audit().rfind("mkt.spend.add")),
            "mkt.spend.add {\"campaign\":" + id_text(camp) + ",\"finance\":true,\"id\":" + id_text(id) + "}\n");

  // Without the ledger: no expense, no link, finance false.
  const int64_t plain = spend(camp, "2025-03-11", 500);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  // The column is selected alone because joining a null with || would turn the whole SQL result
  // into null.
  EXPECT_EQ(text("SELECT finance_tx FROM mkt_spend WHERE id = " + id_text(plain)), "NULL");
  EXPECT_EQ(audit().substr(audit().rfind("mkt.spend.add")),
            "mkt.spend.add {\"campaign\":" + id_text(camp) + ",\"finance\":false,\"id\":" + id_text(plain) + "}\n");

  // The ledger expense deleted: the entry stays with its amount and no link.
  ok("finance_delete", "{\"id\":" + tx + "}");
  // Entries come with the latest day first: index 0 is the plain entry of the 11th, and index 1 is
  // the entry of the 10th whose expense was just deleted.
  const Json listed = data("org:acme")["spend"];
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], Json::parse(R"({"id":)" + id_text(id) + R"(,"campaignId":)" + id_text(camp) +
                                   R"(,"day":"2025-03-10","amount":150000,"note":"pago no cartão","financeTx":null})"));
  // Deleting an entry keeps its ledger row; an unknown id is no error.
  const int64_t again = spend(camp, "2025-03-12", 700, true);
  EXPECT_EQ(ok("mkt_spend_delete", "{\"id\":" + id_text(again) + "}"), "null");
  EXPECT_EQ(ok("mkt_spend_delete", R"({"id":99999})"), "null");
  // The count works out like this: the first expense was deleted, the plain entry never had one,
  // and the last entry added one that outlived it. So one transaction remains, beside the two
  // entries that were not deleted.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM mkt_spend"), 2);
}

TEST_F(Mkt, FailedSpendInsertTakesTheExpenseWithIt) {
  const int64_t camp = campaign("Verão");
  // The trigger forces a failure at the insert of the entry, which no valid request could cause.
  // Being temporary, it belongs to this connection and leaves the stored schema alone.
  exec(
      "CREATE TEMP TRIGGER spend_refused BEFORE INSERT ON mkt_spend BEGIN SELECT RAISE(ABORT, 'gasto recusado'); "
      "END");
  EXPECT_EQ(
      err("mkt_spend_add", json_write(Json{{"spend", {{"campaignId", camp}, {"day", "2025-03-10"}, {"amount", 100}}},
                                           {"toFinance", true}})),
      "gasto recusado");
  // The entry stores the id of its expense, so the two must succeed or fail together. A remaining
  // transaction here would mean a ledger expense with no marketing entry behind it.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM mkt_spend"), 0);
  EXPECT_EQ(audit().find("mkt.spend.add"), std::string::npos);
  // The connection is left with no transaction open.
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1);
}

TEST_F(Mkt, FailedAuditWriteIsTheAnswerWhileTheWritesStay) {
  // Created before the trigger exists, because creating a campaign writes an audit entry and would
  // otherwise answer with the error. The later spend and delete need this row.
  const int64_t kept = campaign("Antes");
  exec(
      "CREATE TEMP TRIGGER audit_refused BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'auditoria "
      "recusada'); END");
  EXPECT_EQ(err("mkt_campaign_save", R"({"campaign":{"scope":"personal","name":"Nova","channel":"c"}})"),
            "auditoria recusada");
  // The audit entry is written outside the transaction of the data, so an error answer does not
  // prove that nothing was saved. The same holds for the spend and the delete below. A caller has
  // to read the data again before repeating the command: a second creation would meet the slug
  // already taken.
  EXPECT_EQ(count("SELECT count(*) FROM mkt_campaigns WHERE slug = 'nova'"), 1);
  EXPECT_EQ(
      err("mkt_spend_add", json_write(Json{{"spend", {{"campaignId", kept}, {"day", "2025-03-10"}, {"amount", 100}}},
                                           {"toFinance", true}})),
      "auditoria recusada");
  EXPECT_EQ(count("SELECT count(*) FROM mkt_spend"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(err("mkt_campaign_delete", "{\"id\":" + id_text(kept) + "}"), "auditoria recusada");
  EXPECT_EQ(count("SELECT count(*) FROM mkt_campaigns WHERE id = " + id_text(kept)), 0);
  // The commands that write no entry do not notice.
  EXPECT_TRUE(send("mkt_spend_delete", R"({"id":1})").ok);
}

// --- touches and matching ---

TEST_F(Mkt, TouchSaveChecksInOrder) {
  const int64_t co = company("Academia Forte");
  const int64_t other_co = company("Outra", "org:acme");
  // Its channel differs from the default of the helper, so the update at the end can show that a
  // blank channel is filled from the campaign chosen there and not from another one.
  const int64_t camp = campaign("Verão", "personal", "Meta Ads");
  const int64_t camp2 = campaign("Inverno");
  const int64_t far = campaign("Longe", "org:acme");
  const int64_t lnk = link(camp, "instagram-ads");
  const int64_t lnk2 = link(camp2, "email");
  // Saved with a channel and no campaign, which is allowed. The update later gives this row a
  // campaign and a link.
  const int64_t existing = touch({{"companyId", co}, {"channel", "Indicação"}, {"at", "2025-01-01"}});
  // A link is valid just together with its own campaign: giving it without a campaign, with
  // another campaign or with an unknown id yields the same message. A campaign must share the
  // scope of the company, which is why the campaign "Longe" fails for one company and passes for
  // the other.
  struct Case {
    const char* name;
    Json touch;
    const char* want;  // "" for an accepted save
  } cases[] = {
      {"at missing before company", {{"companyId", 0}}, "data no formato AAAA-MM-DD"},
      {"at with a blank", {{"companyId", co}, {"at", "2025-01-01 "}}, "data no formato AAAA-MM-DD"},
      {"company missing", {{"at", "2025-01-01"}, {"channel", "x"}}, "empresa não encontrada"},
      {"campaign missing", {{"companyId", co}, {"at", "2025-01-01"}, {"campaignId", 99999}}, "campanha não encontrada"},
      {"campaign of another scope",
       {{"companyId", co}, {"at", "2025-01-01"}, {"campaignId", far}},
       "a campanha precisa ser do mesmo escopo da empresa"},
      {"blank channel without campaign",
       {{"companyId", co}, {"at", "2025-01-01"}, {"channel", " \u2003"}},
       "diga o canal (de onde veio)"},
      {"link without campaign",
       {{"companyId", co}, {"at", "2025-01-01"}, {"channel", "x"}, {"linkId", lnk}},
       "o link precisa ser da campanha escolhida"},
      {"link of another campaign",
       {{"companyId", co}, {"at", "2025-01-01"}, {"campaignId", camp}, {"linkId", lnk2}},
       "o link precisa ser da campanha escolhida"},
      {"link that is not there",
       {{"companyId", co}, {"at", "2025-01-01"}, {"campaignId", camp}, {"linkId", 99999}},
       "o link precisa ser da campanha escolhida"},
      {"update of no touch",
       {{"id", 99999}, {"companyId", co}, {"at", "2025-01-01"}, {"channel", "x"}},
       "toque não encontrado"},
      {"the other scope's own campaign", {{"companyId", other_co}, {"at", "2025-01-01"}, {"campaignId", far}}, ""},
  };
  for (const auto& c : cases) {
    Answer a = touch_answer(c.touch);
    if (*c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_TRUE(a.ok) << c.name << " → " << a.text;
  }
  // One touch from the setup plus the one accepted case. The case that updates an unknown id did
  // not turn into an insert.
  EXPECT_EQ(count("SELECT count(*) FROM mkt_touches"), 2);
  // The accepted case sent no channel, so the newest row holds the text taken from its campaign.
  EXPECT_EQ(text("SELECT channel FROM mkt_touches ORDER BY id DESC LIMIT 1"), "Instagram orgânico");

  // A blank channel with a campaign takes the campaign's; an update rewrites all six columns.
  EXPECT_EQ(touch({{"id", existing},
                   {"companyId", co},
                   {"channel", "  "},
                   {"campaignId", camp},
                   {"linkId", lnk},
                   {"at", "2024-02-29"},
                   {"note", " veio pelo anúncio \n"}}),
            existing);
  // The date, note and channel are replaced together with the new campaign and link. Joining the
  // columns works because none of them is null after this update.
  EXPECT_EQ(text("SELECT company_id || '|' || channel || '|' || campaign_id || '|' || link_id || '|' || at || '|' || "
                 "note FROM mkt_touches WHERE id = " +
                 id_text(existing)),
            id_text(co) + "|Meta Ads|" + id_text(camp) + "|" + id_text(lnk) + "|2024-02-29|veio pelo anúncio");
  EXPECT_EQ(ok("mkt_touch_delete", "{\"id\":" + id_text(existing) + "}"), "null");
  EXPECT_EQ(ok("mkt_touch_delete", R"({"id":99999})"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM mkt_touches"), 1);
  // Touches were created, updated and deleted by now, and none of these commands writes an audit
  // entry.
  EXPECT_EQ(audit().find("mkt.touch"), std::string::npos);
}

TEST_F(Mkt, MatchUrlCases) {
  const int64_t camp = campaign("Sites Academias", "personal", "Instagram orgânico");
  const int64_t bio = link(camp, "instagram-bio");
  // The id is not kept because this older twin of the next link must never be the answer: of two
  // links with equal parameters, the newer one wins.
  link(camp, "google-ads", "anuncio-2");
  const int64_t newer = link(camp, "google-ads", "anuncio-2");
  const int64_t poster = link(camp, "impresso", "cartaz");
  // The same slug in another scope, with another channel, would be visible in the answers if the
  // lookup ignored the scope.
  campaign("Sites Academias", "org:acme", "Outro canal");
  // From here on the campaign is archived, so the table also shows that old addresses still lead
  // to archived campaigns.
  ok("mkt_campaign_save", json_write(Json{{"campaign",
                                           {{"id", camp},
                                            {"scope", "personal"},
                                            {"name", "Sites Academias"},
                                            {"channel", "Instagram orgânico"},
                                            {"archived", true}}}}));
  const Json none = nullptr;
  // The campaign is found by its slug alone, while a link needs source, medium and content to
  // agree too. For example, instagram with social finds the bio link, instagram with cpc finds the
  // campaign but no link, and google without utm_content finds none because both google links have
  // one. Names and values are compared in lower case and trimmed, but not decoded:
  // "sites%2Dacademias" stays as it is and matches nothing. Of two utm_campaign parameters the
  // last counts.
  struct Case {
    std::string url;
    Json campaign_id, link_id;
    std::string utm;
    std::string scope = "personal";
  } cases[] = {
      {page + "?utm_source=instagram&utm_medium=social&utm_campaign=sites-academias", camp, bio, "sites-academias"},
      {page + "?utm_source=instagram&utm_medium=cpc&utm_campaign=sites-academias", camp, none, "sites-academias"},
      {page + "?UTM_CAMPAIGN=Sites-Academias", camp, none, "sites-academias"},
      {page + "?utm_campaign=outra&utm_campaign=sites-academias", camp, none, "sites-academias"},
      {page + "?utm_campaign=x#contato", none, none, "x"},
      {page + "#contato?utm_campaign=x", none, none, "x"},
      {page + "?utm_source=facebook&utm_medium=cpc&utm_campaign=sites-academias", camp, none, "sites-academias"},
      {page + "?a=1&utm_source=google&utm_medium=cpc&utm_campaign=sites-academias&utm_content=anuncio-2", camp, newer,
       "sites-academias"},
      {page + "?utm_source=google&utm_medium=cpc&utm_campaign=sites-academias", camp, none, "sites-academias"},
      {page + "?utm_source= IMPRESSO &utm_medium=QRcode&utm_campaign= sites-academias\u00a0&utm_content=Cartaz", camp,
       poster, "sites-academias"},
      {page + "?utm_campaign=sites%2Dacademias", none, none, "sites%2dacademias"},
      {page + "?utm_campaign=sites+academias", none, none, "sites+academias"},
      {page + "?utm_campaign=sites-academias", none, none, "sites-academias", "org:zzz"},
  };
  // The parameters are also read from a "?" that follows "#", and a value ends at "#". An unknown
  // campaign is not an error: the answer has three nulls and still carries the utm_campaign that
  // was read.
  for (const auto& c : cases) {
    const Json m = match(c.url, c.scope);
    EXPECT_EQ(m["campaignId"], c.campaign_id) << c.url;
    EXPECT_EQ(m["linkId"], c.link_id) << c.url;
    EXPECT_EQ(m["channel"], c.campaign_id.is_null() ? none : Json("Instagram orgânico")) << c.url;
    EXPECT_EQ(m["utmCampaign"], c.utm) << c.url;
  }
  EXPECT_EQ(ok("mkt_match_url", json_write(Json{{"scope", "org:acme"}, {"url", page + "?utm_campaign=x"}})),
            R"({"campaignId":null,"linkId":null,"channel":null,"utmCampaign":"x"})");
  // An absent, empty or blank utm_campaign is refused, unlike an unknown one, because there is
  // nothing to look up. The empty address takes the same path.
  for (const std::string& url : {page + "?utm_campaign=", page, page + "?utm_campaign", page + "?utm_campaign= \t",
                                 page + "#?utm_source=x", std::string()})
    EXPECT_EQ(err("mkt_match_url", json_write(Json{{"scope", "personal"}, {"url", url}})),
              "esse link não tem utm_campaign")
        << url;
  // Saving links, updating the campaign and reading addresses left no marketing entry besides the
  // creations.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action LIKE 'mkt.%' AND action <> 'mkt.campaign.create'"), 0);
}

// --- deletes ---

TEST_F(Mkt, DeletesFollowTheSchemaRules) {
  const int64_t co = company("Academia");
  const int64_t camp = campaign("Verão");
  const int64_t lnk = link(camp, "instagram-bio");
  // One entry has an expense and the other has none, so the counts after the campaign is deleted
  // can tell the entries, which go, from the ledger, which stays.
  spend(camp, "2025-03-10", 100, true);
  spend(camp, "2025-03-11", 200);
  const int64_t t = touch({{"companyId", co}, {"campaignId", camp}, {"linkId", lnk}, {"at", "2025-03-10"}});

  // A link deleted: the touch keeps its campaign.
  const int64_t lnk2 = link(camp, "email");
  const int64_t t2 = touch({{"companyId", co}, {"campaignId", camp}, {"linkId", lnk2}, {"at", "2025-03-12"}});
  EXPECT_EQ(ok("mkt_link_delete", "{\"id\":" + id_text(lnk2) + "}"), "null");
  EXPECT_EQ(ok("mkt_link_delete", R"({"id":99999})"), "null");
  // Each nullable column goes through coalesce before being joined, since a single null would
  // otherwise make the whole result null.
  EXPECT_EQ(text("SELECT coalesce(campaign_id, 'NULL') || '|' || coalesce(link_id, 'NULL') FROM mkt_touches "
                 "WHERE id = " +
                 id_text(t2)),
            id_text(camp) + "|NULL");

  EXPECT_EQ(ok("mkt_campaign_delete", "{\"id\":" + id_text(camp) + "}"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM mkt_links"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM mkt_spend"), 0);
  // The expense belongs to the ledger and survives the campaign, just as it survives the deletion
  // of a single entry.
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  const Json touches = data()["touches"];
  // An assertion that stops the test, because the next lines index into the list.
  ASSERT_EQ(touches.size(), 2u);
  // The touch was saved without a channel, and the campaign's text was copied into it then. That
  // copy is why the origin is still known once the campaign and link are null.
  EXPECT_EQ(touches[0], Json::parse(R"({"id":)" + id_text(t) + R"(,"companyId":)" + id_text(co) +
                                    R"(,"channel":"Instagram orgânico","campaignId":null,"linkId":null,)"
                                    R"("at":"2025-03-10","note":""})"));
  EXPECT_TRUE(touches[1]["campaignId"].is_null());

  // An unknown id still writes its entry; the slug is free again.
  EXPECT_EQ(ok("mkt_campaign_delete", R"({"id":99999})"), "null");
  // The two entries are searched as one text, which proves that they follow each other with
  // nothing between them.
  EXPECT_NE(audit().find("mkt.campaign.delete {\"id\":" + id_text(camp) + "}\nmkt.campaign.delete {\"id\":99999}\n"),
            std::string::npos)
      << audit();
  // The helper expects success, so this line fails if the deleted campaign still held its slug.
  campaign("Verão");

  // A company deleted takes its touches.
  ok("crm_company_delete", "{\"id\":" + id_text(co) + "}");
  EXPECT_EQ(count("SELECT count(*) FROM mkt_touches"), 0);
}

// --- the marketing data ---

TEST_F(Mkt, DataListsTheScopeInItsOrders) {
  // A scope without rows gives five empty lists, not missing members or nulls, so a reader can
  // loop over them without checking.
  EXPECT_EQ(ok("mkt_data", R"({"scope":"personal"})"),
            R"({"campaigns":[],"spend":[],"links":[],"touches":[],"companies":[]})");

  // The companies are created out of alphabetical order and with mixed capitals, so neither the
  // order of ids nor a comparison by bytes would give the expected list.
  const int64_t carla = company("carla");
  const int64_t ana = company("ana");
  const int64_t bruno = company("Bruno");
  const int64_t far = company("Ana de fora", "org:acme");
  // The time is chosen so that the two calendars disagree. The expected "2025-03-11" shows that
  // the day is taken from the stored UTC text without conversion to local time.
  exec("UPDATE companies SET source = 'Indicação', created_at = '2025-03-11T02:30:00.000Z' WHERE id = " +
       id_text(bruno));  // 23:30 of the 10th, three hours behind UTC
  const int64_t zeta = campaign("zeta");
  const int64_t alfa = campaign("Alfa");
  const int64_t beta = campaign("beta");
  ok("mkt_campaign_save",
     json_write(Json{
         {"campaign", {{"id", alfa}, {"scope", "personal"}, {"name", "Alfa"}, {"channel", "c"}, {"archived", true}}}}));
  // The other scope gets a campaign, an entry, a link and a touch as well, so a list that forgets
  // its scope filter would contain an extra id.
  const int64_t far_camp = campaign("Longe", "org:acme");
  spend(far_camp, "2025-03-10", 1);
  const int64_t s1 = spend(zeta, "2025-03-10", 100);
  const int64_t s2 = spend(beta, "2025-03-12", 200);
  const int64_t s3 = spend(alfa, "2025-03-10", 300);
  link(far_camp, "email");
  const int64_t l1 = link(zeta, "email");
  const int64_t l2 = link(alfa, "whatsapp", "grupo");
  touch({{"companyId", far}, {"channel", "x"}, {"at", "2025-01-01"}});
  const int64_t t1 = touch({{"companyId", ana}, {"channel", "x"}, {"at", "2025-03-10"}});
  const int64_t t2 = touch({{"companyId", carla}, {"channel", "x"}, {"at", "2025-03-01"}});
  const int64_t t3 = touch({{"companyId", bruno}, {"channel", "x"}, {"at", "2025-03-10"}});

  const Json d = data();
  for (const char* k : {"campaigns", "spend", "links", "touches", "companies"}) EXPECT_TRUE(d.contains(k)) << k;
  EXPECT_EQ(ok("mkt_data", R"({"scope":"personal"})").rfind("{\"campaigns\":[", 0), 0u);
  // Capitals do not count in the order: a comparison by bytes would put "Bruno" ahead of "ana".
  EXPECT_EQ(pluck(d["companies"], "name"), (std::vector<Json>{"ana", "Bruno", "carla"}));
  // Read back from the row instead of from the clock, so the test does not fail when midnight
  // passes between the insert and the check.
  const std::string today = text("SELECT substr(created_at, 1, 10) FROM companies WHERE id = " + id_text(ana));
  EXPECT_EQ(d["companies"][1], Json::parse(R"({"id":)" + id_text(bruno) +
                                           R"(,"name":"Bruno","source":"Indicação","created":"2025-03-11"})"));
  EXPECT_EQ(d["companies"][0]["created"], today);
  EXPECT_EQ(d["companies"][0]["source"], "");
  // The archived campaign comes last, although it would be first by name and in the middle by id.
  EXPECT_EQ(pluck(d["campaigns"], "id"), (std::vector<Json>{beta, zeta, alfa}));
  // The latest day comes first, and within one day the newest entry: the 12th, then the two
  // entries of the 10th with the later saved ahead.
  EXPECT_EQ(pluck(d["spend"], "id"), (std::vector<Json>{s2, s3, s1}));
  EXPECT_EQ(pluck(d["links"], "id"), (std::vector<Json>{l2, l1}));
  EXPECT_EQ(d["links"][0]["url"],
            page + "?utm_source=whatsapp&utm_medium=mensagem&utm_campaign=alfa&utm_content=grupo");
  // Touches run the other way, from the oldest day up, and by id within one day. So the first
  // touch of a company is the first one met when reading the list.
  EXPECT_EQ(pluck(d["touches"], "id"), (std::vector<Json>{t2, t1, t3}));
  EXPECT_EQ(d["touches"][1],
            Json::parse(R"({"id":)" + id_text(t1) + R"(,"companyId":)" + id_text(ana) +
                        R"(,"channel":"x","campaignId":null,"linkId":null,"at":"2025-03-10","note":""})"));
  EXPECT_EQ(data("org:acme")["companies"].size(), 1u);
  EXPECT_EQ(ok("mkt_data", R"({"scope":"org:nada"})"),
            R"({"campaigns":[],"spend":[],"links":[],"touches":[],"companies":[]})");
}

// One row in each of the four tables read below is enough for its damaged value to be reached. No
// link is needed, since no case damages one.
TEST_F(Mkt, DataFailsWholeOnAStoredValueOfAnotherKind) {
  const int64_t co = company("ana");
  const int64_t camp = campaign("Verão");
  spend(camp, "2025-03-10", 100);
  touch({{"companyId", co}, {"channel", "x"}, {"at", "2025-03-10"}});
  // The index in a message counts the columns read from zero, in the order of the members in the
  // answer. For a spend entry these are id, campaignId, day, amount, note and financeTx, which
  // puts finance_tx at 5. Adding or moving a column in a query changes these numbers.
  struct Case {
    const char* corrupt;
    const char* repair;
    const char* want;
  } cases[] = {
      {"UPDATE companies SET source = X'00'", "UPDATE companies SET source = ''",
       "Invalid column type blob at index: 2, name: source"},
      {"UPDATE mkt_campaigns SET notes = X'01'", "UPDATE mkt_campaigns SET notes = ''",
       "Invalid column type blob at index: 6, name: notes"},
      {"UPDATE mkt_spend SET finance_tx = 'x'", "UPDATE mkt_spend SET finance_tx = NULL",
       "Invalid column type text at index: 5, name: finance_tx"},
      {"UPDATE mkt_touches SET note = X'02'", "UPDATE mkt_touches SET note = ''",
       "Invalid column type blob at index: 6, name: note"},
  };
  for (const auto& c : cases) {
    // The text put into finance_tx refers to no transaction, so the update would be refused with
    // foreign keys enforced. SQLite ignores this setting while a transaction is open, so it has to
    // be changed outside one.
    exec("PRAGMA foreign_keys = OFF");
    exec(c.corrupt);
    EXPECT_EQ(err("mkt_data", R"({"scope":"personal"})"), c.want) << c.corrupt;
    // Repaired before the next case, since a damaged value left in place could answer in place of
    // the one under test.
    exec(c.repair);
    exec("PRAGMA foreign_keys = ON");
  }
  EXPECT_TRUE(send("mkt_data", R"({"scope":"personal"})").ok);
}

TEST_F(Mkt, BrokenLockAnswersFirst) {
  try {
    // The exception leaves the block while the guard is still held, and that is what marks the
    // lock as broken. Releasing the guard before the throw would leave the database usable and the
    // cases below would get other answers.
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  // Several requests would fail a check of their own on a working database, such as the scope "x"
  // or a touch without a date. Getting the lock's message instead shows that the lock is taken
  // before the command looks at its values.
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"mkt_data", R"({"scope":"personal"})"}, {"mkt_campaign_save", R"({"campaign":{"scope":"x"}})"},
      {"mkt_campaign_delete", R"({"id":1})"},  {"mkt_link_save", R"({"link":{}})"},
      {"mkt_link_delete", R"({"id":1})"},      {"mkt_spend_add", R"({"spend":{},"toFinance":true})"},
      {"mkt_spend_delete", R"({"id":1})"},     {"mkt_touch_save", R"({"touch":{}})"},
      {"mkt_touch_delete", R"({"id":1})"},     {"mkt_match_url", R"({"scope":"personal","url":"x"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), "banco indisponível") << c.command;
}

}  // namespace
