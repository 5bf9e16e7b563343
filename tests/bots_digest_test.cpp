// The routine digest of the bots: each section's DATA text, labels and names, on a real encrypted
// database.
#include <gtest/gtest.h>

#include <algorithm>

#include "business/bots/bots.h"
#include "common/sql.h"
#include "common/text.h"
#include "fixtures/live.h"

namespace {

// Every offset in the tests counts from this fixed day, so the literal dates in the expected texts
// stay true whenever the tests run. It falls early in a month on purpose for the arithmetic:
// day(-10) is 2025-02-28, while day(15) is still in 2025-03. Times stamped by the save commands
// are not tied to it, and tests that depend on those overwrite or read them back.
const std::string today = "2025-03-10";

// Tests fill the database through the app's own commands where they can, and through plain SQL
// where a row needs a date or state set directly. They then call digest() and compare the text.
// Because digest() reads the database anew, a test can add rows and call it again to see what
// changed.
struct Digest : LiveApp {
  // These facts reach bot_digest as an argument and not from the database, so a test must set them
  // before the call. They keep their values between calls within one test.
  AppStateFacts facts{};

  // A bot with exactly the named permissions.
  static Bot bot_with(std::initializer_list<bool BotPerms::*> on) {
    // Value-initialised, so what the list does not name keeps the default of Bot.
    Bot b{};
    b.name = "Teste";
    // Name and role are joined with a space into the brain query, "Teste tudo", which a test of
    // the tasks section expects.
    b.role = "tudo";
    // Each element is a pointer to a bool member of BotPerms, so a test names permissions as
    // &BotPerms::finance and a misspelt one does not compile.
    for (auto field : on) b.perms.*field = true;
    return b;
  }
  // ASSERT macros need a function returning void, so this uses EXPECT and hands back an empty
  // digest on failure. The test then goes on and fails its text checks instead of reading the
  // value of a failed result. The error is streamed only when the expectation fails, so r.error()
  // is not called on a good result.
  BotDigest digest(std::initializer_list<bool BotPerms::*> on, const std::string& day = today) {
    auto r = bot_digest(conn(), bot_with(on), day, facts);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : BotDigest{};
  }
  std::string day(int offset) {
    // The date arithmetic is left to SQL. A negative number already prints its minus sign, so the
    // plus is added from zero up: day(7) asks for '+7 days' and gives 2025-03-17, day(-1) asks for
    // '-1 days' and gives 2025-03-09.
    return text("SELECT date('" + today + "', '" + (offset >= 0 ? "+" : "") + std::to_string(offset) + " days')");
  }
  // An entry of the ledger through its command; `paid` is the day it happened.
  int64_t tx(const std::string& kind, const std::string& description, int64_t amount, const std::string& due,
             const std::optional<std::string>& paid = std::nullopt) {
    // Amounts are in cents. Without `paid`, paidAt is null and the entry stays pending, which is
    // what puts it among the overdue or upcoming ones; with it, the entry counts as already
    // received or paid.
    Json t = {{"id", nullptr},
              {"scope", "personal"},
              {"kind", kind},
              {"description", description},
              {"amount", amount},
              {"due", due},
              {"paidAt", paid ? Json(*paid) : Json(nullptr)}};
    return ok_id("finance_save", json_write(Json{{"tx", t}}));
  }
  // An empty `source` matters: the marketing section counts new companies without a recorded
  // origin, so tests that do not want that line pass a source.
  int64_t company(const std::string& name, const std::string& source = "") {
    return ok_id(
        "crm_company_save",
        json_write(Json{{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", name}, {"source", source}}}}));
  }
  int64_t contact(int64_t company_id, const std::string& name) {
    return ok_id("crm_contact_save", json_write(Json{{"contact", {{"companyId", company_id}, {"name", name}}}}));
  }
  // An open opportunity that entered its stage on `since` (the day it was saved), R$ 1.000,00 at 60%.
  int64_t opp(int64_t company_id, const std::string& title, const std::string& since, Json extra = Json::object()) {
    // The value is in cents, so 100000 prints as R$ 1.000,00.
    Json o = {{"id", nullptr},       {"companyId", company_id}, {"title", title},
              {"stage", "proposta"}, {"value", 100000},         {"chance", 60}};
    // Merged last, so a key in `extra` replaces the default, as {"value", 200000} does, and a new
    // key such as followUpAt is added.
    o.update(extra);
    // `today` is what dates the entry into the stage. An opportunity saved with day(-15) reads as
    // 15 days in "proposta enviada", with no need to edit the row afterwards.
    return ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", since}}));
  }
  // A proposal or contract of one item of R$ 1.000,00 issued on `issued`, then sent and closed
  // (accepted or signed) on the days given.
  int64_t doc(const std::string& kind, const std::string& title, const std::string& issued,
              const std::optional<std::string>& sent = std::nullopt,
              const std::optional<std::string>& closed = std::nullopt) {
    // Starts as a draft, with a validity of 15 days. The end of validity is counted from the
    // sending when there is one, else from the issue: issued 2024-12-10 and never sent gives
    // 2024-12-25, sent on 2025-03-02 gives 2025-03-17.
    Json d = {{"id", nullptr},
              {"scope", "personal"},
              {"kind", kind},
              {"title", title},
              {"status", "rascunho"},
              {"clientName", "Cliente"},
              {"issuedAt", issued},
              {"validDays", 15},
              {"items", Json::array({{{"name", "Serviço"}, {"qty", 1}, {"value", 100000}}})}};
    const int64_t id = ok_id("doc_save", json_write(Json{{"doc", d}}));
    // Sending comes before closing, as in real use, and each step carries its own day. Either may
    // be left out: a contract can go from draft straight to signed.
    if (sent) ok("doc_status", json_write(Json{{"id", id}, {"status", "enviada"}, {"today", *sent}}));
    // The closing status depends on the kind: a contract is signed, a proposal is accepted.
    if (closed)
      ok("doc_status",
         json_write(Json{{"id", id}, {"status", kind == "contrato" ? "assinado" : "aceita"}, {"today", *closed}}));
    return id;
  }
  int64_t project(const std::string& name) {
    return ok_id("project_save", json_write(Json{{"scope", "personal"}, {"name", name}}));
  }
  // `fields` is taken by value, so adding the project id does not touch the caller's object.
  int64_t task(int64_t project_id, Json fields) {
    fields["projectId"] = project_id;
    return ok_id("task_save", json_write(Json{{"task", fields}}));
  }
  // Lines of `data` that contain `piece`.
  static std::vector<std::string> lines_with(const std::string& data, const std::string& piece) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < data.size()) {
      size_t nl = data.find('\n', at);
      // On a last line without a newline, nl is npos and nl - at is far past the end; substr cuts
      // the length to what is left.
      std::string line = data.substr(at, nl - at);
      if (line.find(piece) != std::string::npos) out.push_back(line);
      // Must come before the step forward: npos + 1 wraps to 0, and the loop would start over from
      // the beginning for ever.
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return out;
  }
};

// --- helpers ---

TEST(DigestHelpers, MoneyAndDays) {
  // Values are in cents. The rows cover padding below one real (5 is "R$ 0,05"), the thousands dot
  // (123456 is "R$ 1.234,56") and the sign, which goes before the currency and not before the
  // digits.
  struct Money {
    int64_t cents;
    const char* want;
  } money[] = {{0, "R$ 0,00"},
               {5, "R$ 0,05"},
               {100, "R$ 1,00"},
               {123456, "R$ 1.234,56"},
               {100000000, "R$ 1.000.000,00"},
               {-123456, "-R$ 1.234,56"},
               {-5, "-R$ 0,05"},
               {99999, "R$ 999,99"}};
  for (const auto& m : money) EXPECT_EQ(money_text(m.cents), m.want) << m.cents;
  // The lowest int64_t has no positive counterpart in its own type, so a plain negation would
  // overflow. Its size, 9223372036854775808 cents, must still print in full.
  EXPECT_EQ(money_text(INT64_MIN), "-R$ 92.233.720.368.547.758,08");

  // Besides month and year ends, the rows fix three rules. 1900 is not a leap year and 2000 is. A
  // day past its month's end carries over even when nothing is added: 2025-02-31 becomes
  // 2025-03-03. A negative count leaves the date as it is.
  struct Days {
    const char* date;
    int64_t days;
    const char* want;
  } days[] = {
      {"2024-02-20", 14, "2024-03-05"}, {"2023-02-20", 14, "2023-03-06"},  {"2023-12-25", 14, "2024-01-08"},
      {"1900-02-28", 1, "1900-03-01"},  {"2000-02-28", 1, "2000-02-29"},   {"2025-03-10", 0, "2025-03-10"},
      {"2025-02-31", 0, "2025-03-03"},  {"2025-01-31", 400, "2026-03-07"}, {"2024-02-28", 1, "2024-02-29"},
      {"2024-02-30", 0, "2024-03-01"},  {"2024-12-31", 1, "2025-01-01"},   {"2025-04-30", 1, "2025-05-01"},
      {"2025-03-10", -3, "2025-03-10"},
  };
  for (const auto& d : days) EXPECT_EQ(date_add_days(d.date, d.days), d.want) << d.date << " + " << d.days;
}

// The small pieces are checked without a database. Stage names without a step of their own fall
// back to a general one, and a missing date becomes an empty text.
TEST(DigestHelpers, SmallTexts) {
  EXPECT_EQ(digest_section_write("X", {}), "[X] PONTOS DE ATENÇÃO: nada urgente.\n");
  EXPECT_EQ(digest_section_write("X", {"a", "b"}), "[X] PONTOS DE ATENÇÃO (comece por aqui):\n- a\n- b\n");
  EXPECT_EQ(date_part(std::string("2025-03-10T10:00")), "2025-03-10");
  EXPECT_EQ(date_part(std::string("2025")), "2025");
  EXPECT_EQ(date_part(std::nullopt), "");
  EXPECT_EQ(task_moved_text("2025-03-01T12:00:00.000Z"), " · mexida em 2025-03-01");
  EXPECT_EQ(digest_stage_label("reuniao"), "reunião");
  EXPECT_EQ(digest_stage_label("ganho"), "ganho");
  EXPECT_EQ(stage_next_step("proposta"), "cobrar a resposta da proposta");
  EXPECT_EQ(stage_next_step("perdido"), "definir o próximo passo");
  EXPECT_EQ(funnel_piece("contato", {{"contato", 2, 150000}}), "primeiro contato 2 (R$ 1.500,00)");
  // A stage with no row in the totals gives no piece at all, not a piece with zero, so empty
  // stages do not appear in the funnel.
  EXPECT_EQ(funnel_piece("reuniao", {{"contato", 2, 150000}}), std::nullopt);
  // A metric is kept when it is a whole number that fits int64_t, negative ones included. Dropped
  // are fractions, 1e3 (which JSON parses as a floating number), numbers in quotes, booleans,
  // unknown keys such as "outra", and 18446744073709551615, which is past the signed range. A
  // document that is not an object gives no pieces.
  struct Metrics {
    const char* json;
    std::vector<std::string> want;
  } metrics[] = {
      {R"({"curtidas":85,"alcance":1200,"outra":3})", {"alcance 1200", "curtidas 85"}},
      {R"({"alcance":12.5})", {}},
      {R"({"alcance":1e3})", {}},
      {R"({"alcance":"1200"})", {}},
      {R"({"alcance":-4,"cliques":true})", {"alcance -4"}},
      {R"({"salvos":18446744073709551615})", {}},
      {R"({"salvos":9223372036854775807})", {"salvos 9223372036854775807"}},
      {"[1,2]", {}},
  };
  for (const auto& m : metrics) EXPECT_EQ(post_metric_pieces(*json_parse(m.json)), m.want) << m.json;
}

// The label is looked up with or without the "org:" prefix. An organization that is not in the
// table gives back the scope text itself, so a digest line still has something to show.
TEST_F(Digest, ScopeLabelsNeverFail) {
  exec("INSERT INTO organizations (id, name) VALUES ('acme', 'Acme Ltda')");
  EXPECT_EQ(scope_label(conn(), "personal"), "Pessoal");
  EXPECT_EQ(scope_label(conn(), "org:acme"), "Acme Ltda");
  EXPECT_EQ(scope_label(conn(), "org:sumiu"), "org:sumiu");
  EXPECT_EQ(scope_label(conn(), "acme"), "Acme Ltda");
}

// --- the frame ---

TEST_F(Digest, TodayOfAnotherShapeIsRefusedBeforeAnyQuery) {
  // Wrong widths, an empty text, another order of the parts, and months 00 and 13 are all refused
  // with one message.
  for (const char* day : {"2025-3-10", "", "2025-13-01", "2025-00-10", "10/03/2025"}) {
    auto r = bot_digest(conn(), bot_with({&BotPerms::finance, &BotPerms::mkt}), day, facts);
    ASSERT_FALSE(r.ok()) << day;
    EXPECT_EQ(r.error(), "data no formato AAAA-MM-DD") << day;
  }
  // A day past its month's end is read as a day of the next month, not refused.
  auto carried = bot_digest(conn(), bot_with({&BotPerms::finance}), "2025-02-30", facts);
  // The heading repeats the day as it was given; the carrying over affects the calculations, not
  // the printed text.
  ASSERT_TRUE(carried.ok()) << carried.error();
  EXPECT_NE(carried->data.find("Hoje é 2025-02-30."), std::string::npos) << carried->data;
  // A day the database cannot read fails where the marketing period is worked out.
  auto r = bot_digest(conn(), bot_with({&BotPerms::mkt}), "2025-03-00", facts);
  // This bot has marketing alone, so the failure comes from that section; the message is the same
  // as for a badly shaped day.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "data no formato AAAA-MM-DD");
}

// With no rows, each section must still say that there is nothing, since the digest is text to be
// read and a missing section would look like a missing permission.
TEST_F(Digest, EmptyDatabaseWithFinanceSalesAndProspecting) {
  auto d = digest({&BotPerms::finance, &BotPerms::crm, &BotPerms::prospect});
  // The whole text is compared, which also fixes the order of the sections. Prospecting has no
  // attention block here, because it stands beside sales; alone it opens with its own.
  EXPECT_EQ(d.data,
            "[Finanças] PONTOS DE ATENÇÃO: nada urgente.\n"
            "[Finanças] Hoje é 2025-03-10. Mês 2025-03: recebido R$ 0,00, pago R$ 0,00, ainda previsto entrar R$ "
            "0,00, previsto sair R$ 0,00; se tudo previsto acontecer, o mês fecha em R$ 0,00.\n"
            "Nenhum lançamento previsto vencido ou vencendo nos próximos 14 dias.\n"
            "[Vendas] PONTOS DE ATENÇÃO: nada urgente.\n"
            "[CRM] Funil aberto: nenhuma oportunidade. Nos últimos 30 dias: 0 ganhas, 0 perdidas.\n"
            "[Prospecção] 0 leads sem abordagem, 0 já levados ao CRM.\n");
  EXPECT_EQ(d.reads, (std::vector<std::string>{"Finanças: resumo do mês e 0 lançamentos pendentes",
                                               "CRM: nenhuma oportunidade aberta",
                                               "Prospecção: 0 melhores leads sem abordagem"}));
  EXPECT_TRUE(d.names.empty());
  // The brain permission is off, so there is no query.
  EXPECT_FALSE(d.brain_query);
  // These permissions bring no data of their own, so a bot with just them gets an empty digest and
  // no lines in reads.
  auto none = digest({&BotPerms::suggest, &BotPerms::external, &BotPerms::routine});
  EXPECT_EQ(none.data, "");
  EXPECT_TRUE(none.reads.empty());
}

// The facts have to be set first: a missing backup age would add a point and the block would no
// longer read "nada urgente". An age of 0 is written as "hoje".
TEST_F(Digest, AppStateAloneIsTwoLinesAndTheSecurityTerms) {
  facts.backup_age_days = 0;
  facts.backup_auto = true;
  facts.vault_connected = true;
  auto d = digest({&BotPerms::app});
  EXPECT_EQ(d.data,
            "[Segurança] PONTOS DE ATENÇÃO: nada urgente.\n[App] último backup hoje; backup automático ligado; "
            "conhecimento conectado; pastas sensíveis na busca: não; modo de IA: auto; chaves de provedor externo "
            "guardadas: 0; envios para provedor externo em 30 dias: 0.\n");
  EXPECT_EQ(d.reads, std::vector<std::string>{"Estado do app: backups, IA e privacidade"});
  EXPECT_EQ(d.names, std::vector<std::string>(security_terms.begin(), security_terms.end()));
}

TEST_F(Digest, AppStatePoints) {
  // Rows go straight into audit_log so that their time can lie in the past. The 30-day count of
  // external sends is made from these rows.
  auto audit_at = [&](const std::string& action, const std::string& detail, int offset) {
    exec("INSERT INTO audit_log (at, action, detail) VALUES ('" + day(offset) + "T12:00:00.000Z', '" + action + "', '" +
         detail + "')");
  };
  // Stays on for the whole test, so that in the table below just the age of the backup varies.
  facts.backup_auto = true;
  // The limit lies between 7 and 8 days: 7 is shown in the state line alone, 8 also becomes a
  // point. An age of nullopt means that no backup was found, which has a wording of its own.
  struct Case {
    std::optional<uint64_t> age;
    const char* body;
    const char* point;  // "" for none
  } cases[] = {
      {1, "último backup há 1 dia", ""},
      {7, "último backup há 7 dias", ""},
      {8, "último backup há 8 dias", "o último backup tem 8 dias: fazer um novo"},
      {std::nullopt, "nenhum backup encontrado", "não há nenhum backup: fazer o primeiro agora"},
  };
  for (const auto& c : cases) {
    facts.backup_age_days = c.age;
    auto d = digest({&BotPerms::app});
    EXPECT_NE(d.data.find("[App] " + std::string(c.body) + ";"), std::string::npos) << d.data;
    // The "nada urgente" heading and a point exclude each other, so the heading must be absent
    // exactly when the case expects a point. *c.point is the first character, which is 0 for the
    // empty text.
    EXPECT_EQ(d.data.find("PONTOS DE ATENÇÃO: nada urgente") == std::string::npos, *c.point != 0) << d.data;
    if (*c.point) {
      EXPECT_NE(d.data.find("- " + std::string(c.point) + "\n"), std::string::npos) << d.data;
    }
  }
  // Back to a fresh backup, so the points that follow come from the provider keys.
  facts.backup_age_days = 0;
  facts.provider_keys = 1;
  EXPECT_NE(
      digest({&BotPerms::app})
          .data.find("- há 1 chave de provedor externo guardada sem uso nos últimos 30 dias: apagar se não for usar\n"),
      std::string::npos);
  facts.provider_keys = 2;
  EXPECT_NE(digest({&BotPerms::app}).data.find("- há 2 chaves de provedor externo guardadas sem uso"),
            std::string::npos);
  // None of these four rows may count: the first is a day too old, the second says external is
  // false, the third does not say, and the last is an action that is not a bot or chat answer.
  audit_at("bot.run", R"({"external":true})", -31);
  audit_at("bot.run", R"({"external":false})", 0);
  audit_at("bot.run", R"({})", 0);
  audit_at("task.save", R"({"external":true})", 0);
  EXPECT_NE(digest({&BotPerms::app}).data.find("envios para provedor externo em 30 dias: 0."), std::string::npos);
  // Day -30 is the oldest that counts, one day inside the row at -31 above.
  audit_at("chat.answer", R"({"external":true})", -30);
  auto d = digest({&BotPerms::app});
  EXPECT_NE(d.data.find("- 1 envio saiu para provedor externo nos últimos 30 dias: conferir se era o esperado\n"),
            std::string::npos)
      << d.data;
  // The two keys are still stored, but one send within the period counts as use, so the advice to
  // delete them disappears. The two literals are joined by the language into one text.
  EXPECT_EQ(d.data.find("chaves de provedor externo guardada"
                        "s sem uso"),
            std::string::npos);
  EXPECT_NE(d.data.find("envios para provedor externo em 30 dias: 1."), std::string::npos);
}

// --- Finanças ---

TEST_F(Digest, FiveOverdueReceivablesGiveThreePointsAndATotal) {
  // Client i owes i times R$ 100,00, due on day(-10 + i): client 1 on 2025-03-01, 9 days late, and
  // client 5 on 2025-03-05. The sum is 100 + 200 + 300 + 400 + 500 = R$ 1.500,00.
  for (int i = 1; i <= 5; ++i) tx("in", "Cliente " + std::to_string(i), 10000 * i, day(-10 + i));
  auto d = digest({&BotPerms::finance});
  auto points = lines_with(d.data, "- cobrar");
  // ASSERT, because the lines below index into points. The three oldest debts get a point each;
  // the total line covers all five.
  ASSERT_EQ(points.size(), 3u) << d.data;
  EXPECT_EQ(points[0], "- cobrar \"Cliente 1\": R$ 100,00 venceu em 2025-03-01, há 9 dias");
  EXPECT_EQ(points[2], "- cobrar \"Cliente 3\": R$ 300,00 venceu em 2025-03-03, há 7 dias");
  EXPECT_NE(d.data.find("- ao todo, 5 recebíveis vencidos a receber somando R$ 1.500,00\n"), std::string::npos);
  EXPECT_NE(d.data.find("- VENCIDO há 9 dias (2025-03-01) · a receber · R$ 100,00 · Cliente 1 · Pessoal\n"),
            std::string::npos);
  EXPECT_EQ(d.reads[0], "Finanças: resumo do mês e 5 lançamentos pendentes");
  // Each listed entry gives a name, also the two without a point of their own.
  EXPECT_EQ(d.names.size(), 5u);
}

// Entries sit on both sides of each limit: due today is not yet late, 7 days ahead is the last
// that asks for the balance, and 15 days ahead is past the 14 days of the list.
TEST_F(Digest, FinanceBoundaryDays) {
  tx("in", "Hoje", 1000, today);
  tx("in", "Ontem", 1000, day(-1));
  tx("out", "Em sete", 2000, day(7));
  tx("out", "Em oito", 2000, day(8));
  tx("out", "Atrasada", 3000, day(-40));
  tx("in", "Longe", 3000, day(15));
  // Large enough to push the month below zero.
  tx("out", "Aluguel", 900000, day(2));
  // Already received, so it is not pending, but it counts in the month's result.
  tx("in", "Recebida", 50000, day(-3), day(-3));
  auto d = digest({&BotPerms::finance});
  EXPECT_NE(d.data.find("- vence 2025-03-10 (2025-03-10) · a receber · R$ 10,00 · Hoje · Pessoal\n"),
            std::string::npos);
  EXPECT_EQ(d.data.find("cobrar \"Hoje\""), std::string::npos);
  EXPECT_NE(d.data.find("- cobrar \"Ontem\": R$ 10,00 venceu em 2025-03-09, há 1 dia\n"), std::string::npos);
  EXPECT_NE(d.data.find("- \"Em sete\" (R$ 20,00) vence em 2025-03-17: garantir o saldo\n"), std::string::npos);
  EXPECT_EQ(d.data.find("\"Em oito\" (R$ 20,00) vence"), std::string::npos);
  EXPECT_NE(d.data.find("- pagar \"Atrasada\": R$ 30,00 venceu em 2025-01-29 (multa e juros correndo)\n"),
            std::string::npos);
  EXPECT_EQ(d.data.find("Longe"), std::string::npos);
  // The month closes below zero: the point comes after the item points, without its sign.
  const std::string negative = "- o mês 2025-03 fecha negativo em R$ 8.490,00 se tudo previsto acontecer\n";
  // Entries of March, in reais: in 10 + 10 + 30 + 500 = 550, out 20 + 20 + 9.000 = 9.040, which
  // leaves -8.490. "Longe" counts although it is too far ahead to be listed; "Atrasada" does not,
  // as it was due in January.
  ASSERT_NE(d.data.find(negative), std::string::npos) << d.data;
  // The ASSERT above matters here: if the month's line were missing, find would give npos and this
  // comparison would pass by itself.
  EXPECT_LT(d.data.find("garantir o saldo"), d.data.find(negative));
}

// --- counts ---

TEST_F(Digest, ZeroTakesThePlural) {
  // Portuguese could take zero either way; the digest writes "0 campanhas", "0 posts". Tasks use
  // the word "nenhuma" instead of a zero.
  auto d = digest({&BotPerms::mkt, &BotPerms::docs, &BotPerms::tasks});
  EXPECT_EQ(d.reads, (std::vector<std::string>{
                         "Marketing: 0 campanhas, 0 posts (0 atrasados, 0 publicados sem métricas)",
                         "Documentos: 0 propostas e contratos, 0 clientes sem base legal", "Tarefas: nenhuma aberta"}));
  EXPECT_NE(d.data.find("[Social] 0 ideias ou rascunhos sem data.\n"), std::string::npos) << d.data;
}

// The data holds one of each counted thing, to check the singular in all sections at once; further
// rows then raise some counts to two or three.
TEST_F(Digest, OneTakesTheSingularAndTwoThePlural) {
  tx("in", "Sinal", 10000, day(3));
  const int64_t acme = company("Acme");
  contact(acme, "Ana");
  opp(acme, "Aberta", today);
  // The inner opp() call runs first and its id goes into the win command. Both outcomes are dated
  // yesterday, inside the 30 days of the CRM line, and leave "Aberta" as the one open opportunity.
  ok("crm_opp_win", json_write(Json{{"id", opp(acme, "Ganha", day(-3))}, {"today", day(-1)}}));
  ok("crm_opp_lose", json_write(Json{{"id", opp(acme, "Perdida", day(-3))}, {"today", day(-1)}, {"reason", "Preço"}}));
  doc("proposta", "Orçamento", day(-2));
  // Status "new" counts as not yet approached, "crm" as already taken to the CRM.
  auto lead = [&](const std::string& name, const std::string& status) {
    exec("INSERT INTO leads (scope, name, category, city, score, status, source, match_key) VALUES ('personal', '" +
         name + "', 'Padaria', 'Recife', 50, '" + status + "', 'manual', '" + name + "')");
  };
  lead("Nova", "new");
  lead("Levada", "crm");
  const int64_t camp = insert(
      "INSERT INTO mkt_campaigns (scope, name, slug, channel, paid) VALUES ('personal', 'Feira', 'feira', 'evento', "
      "0)");
  // Has a source, so it is not counted among the companies without origin, and its touch gives the
  // campaign its one lead.
  const int64_t touched = company("Tocada", "feira");
  exec("INSERT INTO mkt_touches (company_id, channel, campaign_id, at) VALUES (" + std::to_string(touched) +
       ", 'evento', " + std::to_string(camp) + ", '" + day(-5) + "')");
  // Scheduled for yesterday and still in approval, so it counts as late.
  exec("INSERT INTO social_posts (scope, title, status, scheduled_at) VALUES ('personal', 'Atrasado', 'aprovacao', '" +
       day(-1) + "T10:00')");
  // Has no date, so it goes to the "ideias ou rascunhos sem data" line and not into the number of
  // posts.
  exec("INSERT INTO social_posts (scope, title, status) VALUES ('personal', 'Ideia', 'ideia')");
  const int64_t casa = project("Casa");
  task(casa, {{"title", "Lavar"}});
  // Companies are stamped with the real day they are saved; the digest's period is around 2025-03-10.
  exec("UPDATE companies SET created_at = '" + day(-1) + "T10:00:00.000Z'");

  // The array behind the list lives as long as this variable, so it can serve both digest calls.
  const std::initializer_list<bool BotPerms::*> all = {&BotPerms::finance, &BotPerms::crm,  &BotPerms::prospect,
                                                       &BotPerms::mkt,     &BotPerms::docs, &BotPerms::tasks};
  auto d = digest(all);
  EXPECT_EQ(d.reads, (std::vector<std::string>{
                         "Finanças: resumo do mês e 1 lançamento pendente",
                         "CRM: 1 oportunidade aberta (0 com follow-up atrasado, 0 paradas)",
                         "Prospecção: 1 melhor lead sem abordagem",
                         "Marketing: 1 campanha, 1 post (1 atrasado, 0 publicados sem métricas)",
                         "Documentos: 1 proposta ou contrato, 1 cliente sem base legal",
                         "Tarefas: 1 aberta, nenhuma com prazo próximo ou prioridade alta",
                     }));
  for (const char* piece :
       {"Nos últimos 30 dias: 1 ganha, 1 perdida.\n", "[Prospecção] 1 lead sem abordagem, 1 já levado ao CRM.\n",
        " · 1 lead · 0 clientes · ", "1 empresa nova no CRM sem origem registrada.\n",
        "[Social] 1 ideia ou rascunho sem data.\n", "- [LGPD] Acme · 1 contato guardado · SEM BASE LEGAL registrada\n",
        "· 0 parcelas · Pessoal\n", "[Tarefas] 1 tarefa aberta. Projetos: Casa.\n"})
    EXPECT_NE(d.data.find(piece), std::string::npos) << piece << "\n" << d.data;

  // Beta has no contact and Gama has one. Both lack a source, so with Acme there are 3 companies
  // without origin, but just Acme and Gama are clients who need a legal basis.
  company("Beta");
  contact(company("Gama"), "Gil");
  // The two companies just saved carry the real day again, so the stamp is repeated.
  exec("UPDATE companies SET created_at = '" + day(-1) + "T10:00:00.000Z'");
  contact(acme, "Rui");
  lead("Outra", "new");
  task(casa, {{"title", "Passar"}});
  d = digest(all);
  EXPECT_EQ(d.reads[2], "Prospecção: 2 melhores leads sem abordagem");
  EXPECT_EQ(d.reads[4], "Documentos: 1 proposta ou contrato, 2 clientes sem base legal");
  EXPECT_EQ(d.reads[5], "Tarefas: 2 abertas, nenhuma com prazo próximo ou prioridade alta");
  for (const char* piece :
       {"[Prospecção] 2 leads sem abordagem, 1 já levado ao CRM.\n", "3 empresas novas no CRM sem origem registrada.\n",
        "- [LGPD] Acme · 2 contatos guardados · SEM BASE LEGAL registrada\n",
        "[Tarefas] 2 tarefas abertas. Projetos: Casa.\n"})
    EXPECT_NE(d.data.find(piece), std::string::npos) << piece << "\n" << d.data;
}

// --- Vendas and Prospecção ---

TEST_F(Digest, OpportunitiesStallAfterFourteenDays) {
  // Fourteen days in a stage is still normal, fifteen is stalled. "Atrasada" is 20 days old and
  // has a follow-up due yesterday: it gets the follow-up point and not a second one for being
  // stalled.
  const int64_t co = company("Acme");
  opp(co, "Catorze", day(-14));
  const int64_t fifteen = opp(co, "Quinze", day(-15));
  opp(co, "Atrasada", day(-20), {{"followUpAt", day(-1) + "T09:00"}});
  auto d = digest({&BotPerms::crm});
  EXPECT_NE(d.data.find("- a Acme (Quinze, R$ 1.000,00) está parada há 15 dias em proposta enviada: cobrar a "
                        "resposta da proposta\n"),
            std::string::npos)
      << d.data;
  EXPECT_EQ(d.data.find("(Catorze, R$ 1.000,00) está parada"), std::string::npos);
  EXPECT_NE(d.data.find("- fazer o follow-up da Acme (Atrasada), atrasado desde 2025-03-09\n"), std::string::npos);
  EXPECT_EQ(d.data.find("(Atrasada, R$ 1.000,00) está parada"), std::string::npos);
  EXPECT_NE(d.data.find("- [Oportunidade #" + std::to_string(fifteen) +
                        "] Acme · Quinze · proposta enviada desde 2025-02-23 (15 dias) PARADA · próximo passo do "
                        "estágio: cobrar a resposta da proposta · R$ 1.000,00 · chance 60% · sem follow-up marcado "
                        "· último contato nenhum registrado · Pessoal\n"),
            std::string::npos)
      << d.data;
  // The counts overlap: "Atrasada" is in both, so there is 1 late follow-up and there are 2
  // stalled, even though just one "parada" point is written.
  EXPECT_EQ(d.reads[0], "CRM: 3 oportunidades abertas (1 com follow-up atrasado, 2 paradas)");
  EXPECT_NE(d.data.find("[CRM] Funil aberto: proposta enviada 3 (R$ 3.000,00)."), std::string::npos);
}

TEST_F(Digest, BestLeadsAreListedAndTheFirstTwoGoodOnesPointed) {
  // `column` names the one contact field to fill. When it is empty, both the column and its value
  // are left out of the statement, which gives a lead without contact. Of the two criteria, the
  // one with state "yes" is the one shown.
  auto lead = [&](const std::string& name, int score, const std::string& column, const std::string& value) {
    exec("INSERT INTO leads (scope, name, category, city, score, criteria, status, source, match_key" +
         (column.empty() ? "" : ", " + column) + ") VALUES ('personal', '" + name + "', 'Padaria', 'Recife', " +
         std::to_string(score) +
         ", '[{\"label\":\"tem site\",\"state\":\"yes\"},{\"label\":\"x\",\"state\":\"no\"}]', 'new', 'manual', '" +
         name + "'" + (column.empty() ? "" : ", '" + value + "'") + ")");
  };
  lead("Sessenta e nove", 69, "phone", "81 9999");
  lead("Setenta", 70, "email", "a@b.c");
  // The best score, but with no way to reach it: it is listed as "sem contato" and gets no point,
  // so the points begin with "Oitenta".
  lead("Noventa", 90, "", "");
  lead("Oitenta", 80, "whatsapp", "81 9");
  lead("Setenta e cinco", 75, "phone", "81 8");
  auto d = digest({&BotPerms::prospect});
  auto points = lines_with(d.data, "- abordar");
  ASSERT_EQ(points.size(), 2u) << d.data;
  EXPECT_EQ(points[0], "- abordar o lead \"Oitenta\" (nota ICP 80) pelo WhatsApp do site");
  EXPECT_EQ(points[1], "- abordar o lead \"Setenta e cinco\" (nota ICP 75) pelo telefone");
  EXPECT_NE(d.data.find("] Noventa · Padaria · Recife · nota ICP 90 (tem site) · contato: sem contato · entrou em "),
            std::string::npos);
  EXPECT_EQ(d.reads[0], "Prospecção: 5 melhores leads sem abordagem");
  // rfind from position 0 tests that the text starts with this. Without the sales section,
  // prospecting opens with its own attention block.
  EXPECT_EQ(d.data.rfind("[Prospecção] PONTOS DE ATENÇÃO (comece por aqui):\n", 0), 0u);
}

TEST_F(Digest, AtMostTwentyFiveOpenOpportunities) {
  const int64_t co = company("Acme");
  // Values go from R$ 10,00 for "Venda 0" to R$ 270,00 for "Venda 26", all in the same stage since
  // the same day, so value decides which are kept.
  for (int i = 0; i < 27; ++i) opp(co, "Venda " + std::to_string(i), today, {{"value", 1000 * (i + 1)}});
  auto d = digest({&BotPerms::crm});
  EXPECT_EQ(lines_with(d.data, "- [Oportunidade #").size(), 25u) << d.data;
  // This count is of the listed ones, not of all that are open.
  EXPECT_EQ(d.reads[0], "CRM: 25 oportunidades abertas (0 com follow-up atrasado, 0 paradas)");
  // The funnel counts them all; the two of least value are the ones left out of the list.
  EXPECT_NE(d.data.find("Funil aberto: proposta enviada 27 ("), std::string::npos);
  // The " ·" after the number keeps "Venda 1" from matching "Venda 10" to "Venda 19".
  EXPECT_EQ(d.data.find("Venda 1 ·"), std::string::npos);
  EXPECT_NE(d.data.find("Venda 2 ·"), std::string::npos);
}

TEST_F(Digest, LeadCriteriaThatAreNotAListOrNotTexts) {
  // Criteria that are not a list of objects are ignored without failing the digest, and then no
  // empty brackets are left. Within a list, an element needs a text label and the state "yes" in
  // exactly that form, so of the third-last shape just a and e remain. At most four labels are
  // shown.
  struct Case {
    const char* criteria;
    const char* suffix;  // what follows "nota ICP 50"
  } cases[] = {
      {R"({"label":"tem site","state":"yes"})", " · contato"},
      {R"("tem site")", " · contato"},
      {"não é JSON", " · contato"},
      {R"([{"label":"a","state":"yes"},{"label":7,"state":"yes"},{"label":"b","state":true},{"label":"c"},)"
       R"({"state":"yes"},{"label":"d","state":"YES"},{"label":"e","state":"yes"}])",
       " (a, e) · contato"},
      {R"([{"label":"a","state":"yes"},{"label":"b","state":"yes"},{"label":"c","state":"yes"},)"
       R"({"label":"d","state":"yes"},{"label":"e","state":"yes"}])",
       " (a, b, c, d) · contato"},
  };
  for (const auto& c : cases) {
    // One lead at a time, so the line found belongs to this case.
    exec("DELETE FROM leads");
    Stmt s(conn(),
           "INSERT INTO leads (scope, name, category, city, score, criteria, status, source, match_key) VALUES "
           "('personal', 'Padaria', 'Padaria', 'Recife', 50, ?1, 'new', 'manual', 'p')");
    // Bound as a parameter, so the text reaches the column unchanged, even where it is not JSON.
    ASSERT_TRUE(s.bind(1, std::string(c.criteria)).run().ok());
    auto d = digest({&BotPerms::prospect});
    EXPECT_NE(d.data.find("] Padaria · Padaria · Recife · nota ICP 50" + std::string(c.suffix) + ": "),
              std::string::npos)
        << c.criteria << "\n"
        << d.data;
  }
}

// --- Marketing and Social ---

TEST_F(Digest, PaidCampaignWithTheBestReturn) {
  const int64_t camp = insert(
      "INSERT INTO mkt_campaigns (scope, name, slug, channel, paid) VALUES ('personal', 'Verão', "
      "'verao', 'anúncios', 1)");
  // The period is 30 days with today included: day(-29), 2025-02-09, is its first day, and the R$
  // 999,99 of the day before stay out.
  exec("INSERT INTO mkt_spend (campaign_id, day, amount) VALUES (" + std::to_string(camp) + ", '" + day(-29) +
       "', 50000), (" + std::to_string(camp) + ", '" + day(-30) + "', 99999)");
  // Four leads share R$ 500,00, so R$ 125,00 each. One of them buys for R$ 2.000,00, which makes
  // the cost per client R$ 500,00 and the return 2000 / 500 = 4,0.
  for (int i = 0; i < 4; ++i) {
    const int64_t co = company("C" + std::to_string(i), "anúncio");
    exec("INSERT INTO mkt_touches (company_id, channel, campaign_id, at) VALUES (" + std::to_string(co) + ", 'ads', " +
         std::to_string(camp) + ", '" + day(-5) + "')");
    if (i == 0) {
      const int64_t won = opp(co, "Pacote", day(-4), {{"value", 200000}});
      ok("crm_opp_win", json_write(Json{{"id", won}, {"today", day(-2)}}));
    }
  }
  auto d = digest({&BotPerms::mkt});
  EXPECT_NE(d.data.find("- [Campanha #" + std::to_string(camp) +
                        "] Verão · anúncios · gasto R$ 500,00 · 4 leads · 1 cliente · receita R$ 2.000,00 · custo por "
                        "lead R$ 125,00 · custo por cliente R$ 500,00 · ROAS 4,0x · Pessoal\n"),
            std::string::npos)
      << d.data;
  EXPECT_EQ(d.data.rfind("[Marketing] PONTOS DE ATENÇÃO (comece por aqui):\n- a campanha \"Verão\" é a de melhor "
                         "retorno (ROAS 4,0x): vale manter ou reforçar\n[Marketing] Campanhas de 2025-02-09 a "
                         "2025-03-10",
                         0),
            0u)
      << d.data;
  EXPECT_EQ(d.reads[0], "Marketing: 1 campanha, 0 posts (0 atrasados, 0 publicados sem métricas)");
}

// Leads go to the campaign of each company's first touch, when that touch falls in the window;
// a won client goes to the campaign of its first touch on or before the win, else of its first one.
TEST_F(Digest, CampaignsShareLeadsAndClientsByTheirTouches) {
  auto campaign = [&](const std::string& name, int archived) {
    return insert("INSERT INTO mkt_campaigns (scope, name, slug, channel, paid, archived) VALUES ('personal', '" +
                  name + "', '" + name + "', 'anúncios', 1, " + std::to_string(archived) + ")");
  };
  const int64_t a = campaign("Alfa", 0), b = campaign("Beta", 0), gone = campaign("Gama", 1);
  // Equal spend for all three, so leads and revenue are what sets them apart.
  for (int64_t c : {a, b, gone})
    exec("INSERT INTO mkt_spend (campaign_id, day, amount) VALUES (" + std::to_string(c) + ", '" + day(-3) +
         "', 10000)");
  // Without a campaign, the word NULL goes into the statement unquoted.
  auto touch = [&](int64_t co, const std::optional<int64_t>& camp, int offset) {
    exec("INSERT INTO mkt_touches (company_id, channel, campaign_id, at) VALUES (" + std::to_string(co) + ", 'ads', " +
         (camp ? std::to_string(*camp) : "NULL") + ", '" + day(offset) + "')");
  };
  const int64_t first_a = company("Primeiro A", "anúncio");  // A, then B: a lead of A
  touch(first_a, a, -10);
  touch(first_a, b, -5);
  const int64_t first_b = company("Primeiro B", "anúncio");  // B first, then A, won after both
  touch(first_b, b, -8);
  touch(first_b, a, -4);
  const int64_t old = company("Antigo", "anúncio");  // first touched before the window
  // Too early to make it a lead in this period, and the later touch of B is not the first, so
  // neither campaign gets a lead. The sale below still goes to A: a client is credited by touch,
  // however old.
  touch(old, a, -40);
  touch(old, b, -2);
  const int64_t untagged = company("Sem campanha", "anúncio");  // first touch of no campaign
  touch(untagged, std::nullopt, -6);
  // The first touch had no campaign, so this later one does not make it a lead of B.
  touch(untagged, b, -1);
  const int64_t archived = company("Arquivada", "anúncio");
  touch(archived, gone, -3);
  const int64_t later = company("Depois", "anúncio");  // only touched after the win: its first touch
  touch(later, b, -1);
  // All three are won on day(-2). first_b goes to B, touched first; later goes to B, its sole
  // touch; old goes to A. At R$ 3.000,00 each, Alfa has 1 client and R$ 3.000,00, Beta 2 and R$
  // 6.000,00. The leads are first_a for Alfa, first_b and later for Beta.
  for (int64_t co : {first_b, later, old}) {
    const int64_t won = opp(co, "Pacote", day(-9), {{"value", 300000}});
    ok("crm_opp_win", json_write(Json{{"id", won}, {"today", day(-2)}}));
  }
  auto d = digest({&BotPerms::mkt});
  EXPECT_NE(d.data.find("] Alfa · anúncios · gasto R$ 100,00 · 1 lead · 1 cliente · receita R$ 3.000,00 · "),
            std::string::npos)
      << d.data;
  EXPECT_NE(d.data.find("] Beta · anúncios · gasto R$ 100,00 · 2 leads · 2 clientes · receita R$ 6.000,00 · "),
            std::string::npos)
      << d.data;
  EXPECT_EQ(d.data.find("Gama"), std::string::npos) << d.data;
}

TEST_F(Digest, PostsAroundToday) {
  // `sched` and `published` are pieces of SQL, so the caller writes the quotes round a date or
  // passes NULL; the other arguments are quoted here.
  auto post = [&](const std::string& title, const std::string& status, const std::string& sched,
                  const std::string& published, const std::string& metrics) {
    exec(
        "INSERT INTO social_posts (scope, title, status, scheduled_at, published_at, networks, metrics) VALUES "
        "('personal', '" +
        title + "', '" + status + "', " + sched + ", " + published + ", '[\"instagram\"]', '" + metrics + "')");
  };
  post("Ontem", "aprovacao", "'" + day(-1) + "T10:00'", "NULL", "{}");
  // Compared by day and not by hour, so a post for today is not late.
  post("Hoje", "agendado", "'" + today + "T18:00'", "NULL", "{}");
  post("Longe", "agendado", "'" + day(15) + "T18:00'", "NULL", "{}");
  post("Medido", "publicado", "NULL", "'" + day(-3) + "T09:00'", R"({"alcance":1200,"curtidas":85})");
  // A number in quotes is not a metric, so this post counts as published without metrics.
  post("Texto", "publicado", "NULL", "'" + day(-4) + "T09:00'", R"({"alcance":"1200"})");
  post("Antigo", "publicado", "NULL", "'" + day(-31) + "T09:00'", "{}");
  auto d = digest({&BotPerms::mkt});
  EXPECT_NE(d.data.find("] Ontem · instagram · ATRASADO: era para 2025-03-09 e está em aprovacao · Pessoal\n"),
            std::string::npos)
      << d.data;
  EXPECT_NE(d.data.find("- o post \"Ontem\" estava marcado para 2025-03-09 e ainda está em aprovacao\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("] Hoje · instagram · agendado para 2025-03-10 · está em agendado · Pessoal\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("] Medido · instagram · publicado em 2025-03-07 · alcance 1200, curtidas 85 · Pessoal\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("] Texto · instagram · publicado em 2025-03-06 · SEM MÉTRICAS anotadas"), std::string::npos);
  EXPECT_EQ(d.data.find("Longe"), std::string::npos);
  EXPECT_EQ(d.data.find("Antigo"), std::string::npos);
  // "Longe" is beyond 14 days and "Antigo" was published 31 days ago, which leaves four posts.
  EXPECT_EQ(d.reads[0], "Marketing: 0 campanhas, 4 posts (1 atrasado, 1 publicado sem métricas)");
}

// --- Documentos and Jurídico ---

TEST_F(Digest, ContractsBySignatureAndSending) {
  // Contracts are numbered in the order they are made: 1 and 2 wait for a signature, 3 to 6 were
  // signed too long ago to be listed, 7 on the last day that is.
  const std::string issued = day(-90);
  // Sent 8 days ago without a signature gives a point; 7 days, as in the next one, does not.
  doc("contrato", "Doc 1", issued, day(-8));
  doc("contrato", "Doc 2", issued, day(-7));
  for (int n = 3; n <= 6; ++n) doc("contrato", "Velho " + std::to_string(n), issued, std::nullopt, day(-61));
  // Signed 60 days ago is still listed, 61 is not.
  const int64_t seven = doc("contrato", "Doc 7", issued, std::nullopt, day(-60));
  const int64_t eight = doc("contrato", "Doc 8", issued, std::nullopt, day(-10));
  // Sent on 2025-02-23 with 15 days of validity, so it ends today and has not lapsed; the next,
  // sent a day earlier, ended yesterday. Proposals have their own numbering, so these are 0001 and
  // 0002.
  doc("proposta", "Doc 11", issued, day(-15));
  doc("proposta", "Doc 12", issued, day(-16));
  // The commands give every signed contract at least one installment; one that lost its own
  // (an older record) is what the alert is for.
  exec("DELETE FROM installments WHERE document_id = " + std::to_string(eight));
  auto d = digest({&BotPerms::docs});
  EXPECT_NE(d.data.find("- [Contrato nº 0007] Doc 7 · Cliente · assinado · emitido 2024-12-10 · validade até "
                        "2024-12-25 · 1 parcela · Pessoal\n"),
            std::string::npos)
      << d.data;
  EXPECT_EQ(d.data.find("Velho"), std::string::npos);
  EXPECT_NE(d.data.find("] Doc 8 · Cliente · assinado · emitido 2024-12-10 · validade até 2024-12-25 · 0 parcelas · "
                        "SEM PARCELAS · Pessoal\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("- o Contrato nº 0008 \"Doc 8\" (Cliente) foi assinado e não tem parcelas: o recebimento "
                        "não está em Finanças\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("- o Contrato nº 0001 \"Doc 1\" (Cliente) está há 8 dias como enviada, sem assinatura\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("] Doc 1 · Cliente · enviada · emitido 2024-12-10 · enviado 2025-03-02 · validade até "
                        "2025-03-17 · 0 parcelas · SEM ASSINATURA · Pessoal\n"),
            std::string::npos);
  EXPECT_NE(d.data.find("] Doc 2 · Cliente · enviada · emitido 2024-12-10 · enviado 2025-03-03 · validade até "
                        "2025-03-18 · 0 parcelas · Pessoal\n"),
            std::string::npos);
  // Points put the title in quotes and the list does not, so this checks the absence of a point,
  // while the line above shows that the contract is listed.
  EXPECT_EQ(d.data.find("\"Doc 2\""), std::string::npos);
  EXPECT_EQ(std::count(d.names.begin(), d.names.end(), "#" + std::to_string(seven)), 1);
  EXPECT_EQ(d.data.find("Proposta nº 0001 \"Doc 11\""), std::string::npos);  // valid until today
  EXPECT_NE(d.data.find("- a Proposta nº 0002 \"Doc 12\" (Cliente) venceu em 2025-03-09 sem resposta"),
            std::string::npos);
  // Doc 1, 2, 7, 8, 11 and 12; the four old contracts are not counted.
  EXPECT_EQ(d.reads[0], "Documentos: 6 propostas e contratos, 0 clientes sem base legal");
}

// --- Tarefas ---

TEST_F(Digest, TasksBesideOtherAreasHaveNoAttentionBlock) {
  const int64_t p = ok_id("project_save", R"({"scope":"personal","name":"Obra"})");
  // Hides the fixture's method of the same name. `fields` is the inside of a JSON object, without
  // its braces.
  auto task = [&](const std::string& fields) {
    return ok_id("task_save", R"({"task":{"projectId":)" + std::to_string(p) + "," + fields + "}}");
  };
  task(R"("title":"Urgente","priority":4)");
  task(R"("title":"Atrasada","priority":1,"due":")" + day(-1) + "\"");
  task(R"("title":"Hoje","priority":2,"estimateMin":30,"due":")" + today + "\"");
  // Low priority and no date: they count in the 12 open ones but not in the 3 that are listed.
  for (int i = 0; i < 9; ++i) task(R"("title":"Outra )" + std::to_string(i) + R"(","priority":1)");
  facts.backup_age_days = 0;
  facts.backup_auto = true;
  auto d = digest({&BotPerms::tasks, &BotPerms::app});
  // Beside another area, the tasks are a plain list: no attention block, no stalled mark and no
  // "está atrasada" point.
  EXPECT_EQ(d.data.find("[Tarefas] PONTOS"), std::string::npos);
  EXPECT_EQ(d.data.find("PARADA"), std::string::npos);
  EXPECT_EQ(d.data.find("está atrasada"), std::string::npos);
  EXPECT_EQ(d.reads.back(), "Tarefas: 3 de 12 abertas, com prazo próximo ou prioridade alta");
  // The save stamps the real day, so the expected date is read back from the row.
  const std::string moved = text("SELECT substr(updated_at, 1, 10) FROM tasks WHERE title = 'Urgente'");
  EXPECT_NE(
      d.data.find("- Urgente · Obra · A fazer · sem prazo · urgente · sem estimativa · mexida em " + moved + "\n"),
      std::string::npos)
      << d.data;
  // This task has an estimate, so "sem estimativa" is missing between the priority and the date.
  EXPECT_NE(d.data.find("- Hoje · Obra · A fazer · prazo 2025-03-10 · média · mexida em "), std::string::npos);

  // The brain permission does not count as another area, so here the attention block for tasks
  // appears.
  auto only = digest({&BotPerms::tasks, &BotPerms::brain});
  EXPECT_NE(only.data.find("- a tarefa \"Atrasada\" (Obra) está atrasada há 1 dia\n"), std::string::npos) << only.data;
  EXPECT_NE(only.data.find("- a tarefa \"Urgente\" (Obra) é de prioridade urgente e não tem estimativa\n"),
            std::string::npos);
  EXPECT_EQ(only.brain_query, "Teste tudo");
}

TEST_F(Digest, OnlyTasksWithNoProject) {
  auto d = digest({&BotPerms::tasks});
  EXPECT_EQ(d.data,
            "[Tarefas] PONTOS DE ATENÇÃO: nada urgente.\n[Tarefas] 0 tarefas abertas. Projetos: nenhum.\n"
            "Nenhuma tarefa aberta com prazo nos próximos 14 dias ou de prioridade alta.\n");
  EXPECT_EQ(d.reads, std::vector<std::string>{"Tarefas: nenhuma aberta"});
  EXPECT_TRUE(d.names.empty());
}

TEST_F(Digest, StalledAndWaitingTasksOfATasksOnlyBot) {
  const int64_t p = ok_id("project_save", R"({"scope":"personal","name":"Casa"})");
  // `extra` is raw JSON put after the title, so it has to begin with a comma.
  auto task = [&](const std::string& title, const std::string& extra = "") {
    return ok_id("task_save",
                 R"({"task":{"projectId":)" + std::to_string(p) + R"(,"title":")" + title + "\"" + extra + "}}");
  };
  const int64_t s15 = task("Quinze dias"), s14 = task("Catorze dias");
  task("Prazo em quinze", R"(,"due":")" + day(15) + "\"");
  // Commands stamp the real time of the save, so the age is set by hand: 15 days without change is
  // stalled, 14 is not.
  exec("UPDATE tasks SET updated_at = '" + day(-15) + "T08:00:00.000Z' WHERE id = " + std::to_string(s15));
  exec("UPDATE tasks SET updated_at = '" + day(-14) + "T08:00:00.000Z' WHERE id = " + std::to_string(s14));
  // Waiting is pointed out from 7 days on. With no waitingFor the text says "alguém"; the next
  // task names Ana but has waited 6 days, so no line for her appears.
  task("Espera sete", R"(,"gtdList":"waiting","waitingSince":")" + day(-7) + "\"");
  task("Espera seis", R"(,"gtdList":"waiting","waitingFor":"Ana","waitingSince":")" + day(-6) + "\"");
  auto d = digest({&BotPerms::tasks});
  EXPECT_NE(d.data.find("- Quinze dias · Casa · A fazer · PARADA: sem mudança há 15 dias\n"), std::string::npos)
      << d.data;
  EXPECT_NE(d.data.find("- a tarefa \"Quinze dias\" (Casa) está parada há 15 dias em A fazer\n"), std::string::npos);
  EXPECT_EQ(d.data.find("Catorze dias · Casa · A fazer · PARADA"), std::string::npos);
  EXPECT_EQ(d.data.find("Prazo em quinze ·"), std::string::npos);
  EXPECT_NE(d.data.find("- Espera sete · Casa · ESPERANDO alguém desde 2025-03-03\n"), std::string::npos);
  EXPECT_NE(d.data.find("- a tarefa \"Espera sete\" espera alguém desde 2025-03-03: cobrar ou destravar\n"),
            std::string::npos);
  EXPECT_EQ(d.data.find("ESPERANDO Ana"), std::string::npos);
  EXPECT_EQ(d.reads[0], "Tarefas: 5 abertas, nenhuma com prazo próximo ou prioridade alta");
  EXPECT_EQ(d.names.back(), "Casa");
}

}  // namespace
