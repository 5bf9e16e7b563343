// Collection charges: the receivables list with its installment, document, client and contact,
// the charge log with undo, and e-mail and WhatsApp charges handed to a recording xdg-open, on a
// real encrypted database through the dispatcher.
#include "business/charge.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/url.h"
#include "fakes/fake_opener.h"
#include "fixtures/live.h"

namespace {

// Sits inside the default March period of items(), and is the day that email() and whatsapp() send
// and that log() uses by default. The e-mail test also expects it as the day of the CRM
// interaction.
const std::string day = "2024-03-10";

// Records are made through the app's own commands, while checks read the tables with SQL to see
// what was really stored. The log, email and whatsapp helpers return the raw Answer, so one helper
// serves both accepted and refused charges.
struct Charges : LiveApp {
  FakeOpener opener{dir};

  std::string s(int64_t v) { return std::to_string(v); }
  // Kind "in" is a receivable and "out" an expense. Leaving out paid sends a JSON null for paidAt,
  // which makes the record an open one. The fixed amount and the default description reappear in
  // the exact JSON text one of the tests compares.
  int64_t tx(const std::string& kind, const std::string& due, const std::optional<std::string>& paid = {},
             const std::string& scope = "personal", const std::string& description = "Consultoria") {
    Json t = {{"id", nullptr},
              {"scope", scope},
              {"kind", kind},
              {"description", description},
              {"amount", 15000},
              {"due", due},
              {"paidAt", paid ? Json(*paid) : Json(nullptr)}};
    return ok_id("finance_save", json_write(Json{{"tx", t}}));
  }
  int64_t company(const std::string& name, const std::string& phone = "") {
    return ok_id("crm_company_save",
                 json_write(Json{{"company", {{"scope", "personal"}, {"name", name}, {"phone", phone}}}}));
  }
  int64_t contact(int64_t company_id, const std::string& name, const std::string& phone, bool decides = false,
                  const std::string& email = "") {
    Json c = {{"companyId", company_id}, {"name", name}, {"phone", phone}, {"email", email}, {"decides", decides}};
    return ok_id("crm_contact_save", json_write(Json{{"contact", c}}));
  }
  // An accepted proposal with one installment of 1,000.00 per due day; the receivables' ids by n.
  std::vector<int64_t> accepted(Json extra, const std::vector<std::string>& dues = {"2024-03-20"}) {
    Json inst = Json::array();
    // The single item below is priced at 100000 per due day, so the installments add up to the
    // document's total: three due days give 3 × 100000 against an item of 300000. Change both
    // amounts together.
    for (const auto& d : dues) inst.push_back({{"due", d}, {"amount", 100000}});
    Json d = {{"id", nullptr},
              {"scope", "personal"},
              {"kind", "proposta"},
              {"title", "Site novo"},
              {"status", "rascunho"},
              {"issuedAt", "2024-03-01"},
              {"validDays", 15},
              {"items",
               Json::array({{{"name", "Projeto"}, {"qty", 1}, {"value", static_cast<int64_t>(100000 * dues.size())}}})},
              {"installments", inst}};
    // Merges at the top level only: a key in extra replaces the whole value set above, and an
    // empty object changes nothing. Tests use it to attach companyId, contactId or clientName.
    d.update(extra);
    const int64_t id = ok_id("doc_save", json_write(Json{{"doc", d}}));
    // The receivables' ids are read back only after acceptance, from the finance_tx of each
    // installment. Ordering by n makes index 0 of the result installment 1, which the tests rely
    // on when they write txs[0] or with_blank_phone[1].
    ok("doc_status", json_write(Json{{"id", id}, {"status", "aceita"}, {"today", "2024-03-02"}}));
    std::vector<int64_t> out;
    for (const auto& v : column("SELECT finance_tx FROM installments WHERE document_id = " + s(id) + " ORDER BY n"))
      out.push_back(std::stoll(v));
    return out;
  }
  Json items(const std::string& from = "2024-03-01", const std::string& to = "2024-03-31") {
    return *json_parse(ok("charge_items", json_write(Json{{"scope", "personal"}, {"from", from}, {"to", to}})));
  }
  // Looks only in items()'s default March period, so a closed receivable that was neither due nor
  // paid in March 2024 would not be found. A miss is reported with ADD_FAILURE because the ASSERT
  // macros cannot be used in a function that returns a value.
  Json item(int64_t tx_id) {
    for (const auto& i : items())
      if (i["txId"] == tx_id) return i;
    ADD_FAILURE() << "recebível " << tx_id << " não listado";
    return Json::object();
  }
  Answer log(int64_t tx_id, const std::string& tone = "lembrete", const std::string& channel = "copiado",
             const std::string& message = "Oi", const std::string& at = day) {
    return send_json("charge_log",
                     Json{{"tx", tx_id}, {"tone", tone}, {"channel", channel}, {"message", message}, {"day", at}});
  }
  Answer email(int64_t tx_id, const std::string& to, const std::string& subject = "Lembrete",
               const std::string& text = "Oi", const std::string& tone = "lembrete") {
    return send_json(
        "charge_email",
        Json{{"tx", tx_id}, {"to", to}, {"subject", subject}, {"text", text}, {"tone", tone}, {"day", day}});
  }
  Answer whatsapp(int64_t tx_id, const std::string& phone, const std::string& text = "Oi",
                  const std::string& tone = "lembrete") {
    return send_json("charge_whatsapp",
                     Json{{"tx", tx_id}, {"phone", phone}, {"text", text}, {"tone", tone}, {"day", day}});
  }
  int64_t events() { return count("SELECT COUNT(*) FROM charge_events"); }
  // Rows of kind 'estagio' are left out so that the exact lists compared in the tests hold only
  // the other interactions. Ordering by id makes back() the newest one.
  std::vector<std::string> interactions(int64_t company_id) {
    return column("SELECT kind || ' ' || text FROM interactions WHERE company_id = " + s(company_id) +
                  " AND kind <> 'estagio' ORDER BY id");
  }
};

// --- the list ---

TEST_F(Charges, PeriodIsTwoDaysOfTheRightShapeInOrder) {
  struct Case {
    const char *from, *to;
    bool ok;
  };
  // Shape, order and calendar are each broken in turn. "2024-02-30" and "2023-02-29" have the
  // right shape and sort before their end day, so only a calendar check can refuse them;
  // "2024-02-29" passes because 2024 is a leap year. Equal days are a valid period.
  const Case cases[] = {
      {"2024-03-31", "2024-03-01", false}, {"2024-3-01", "2024-03-31", false},  {"2024-03-01", "31/03/2024", false},
      {"", "2024-03-31", false},           {"2024-02-30", "2024-03-01", false}, {"2024-03-05", "2024-03-05", true},
      {"2024-02-29", "2024-03-01", true},  {"2023-02-29", "2023-03-01", false},
  };
  const int64_t one_day = tx("in", "2024-03-05");
  for (const auto& c : cases) {
    Answer a = send_json("charge_items", Json{{"scope", "personal"}, {"from", c.from}, {"to", c.to}});
    EXPECT_EQ(a.ok, c.ok) << c.from << " " << c.to << " → " << a.text;
    if (!c.ok) {
      EXPECT_EQ(a.text, "período inválido");
    }
  }
  // A receivable due on the single day of the period is listed, so both ends of the period are
  // inclusive.
  const Json same_day = items("2024-03-05", "2024-03-05");
  ASSERT_EQ(same_day.size(), 1u);
  EXPECT_EQ(same_day[0]["txId"], one_day);
}

TEST_F(Charges, ListsOpenOnesHoweverOldAndWhatFellDueOrWasPaidInThePeriod) {
  const int64_t old_open = tx("in", "2022-03-01");
  tx("in", "2024-02-10", "2024-02-20");  // paid and due before the period
  // Due in May, so it is listed only because its payment falls in the period.
  const int64_t paid_inside = tx("in", "2024-05-01", "2024-03-15");
  // The reverse case: paid after the period, but due on its last day, which still counts.
  const int64_t due_inside_paid_later = tx("in", "2024-03-31", "2024-04-02");
  tx("in", "2024-04-01");                           // open, due after the period
  tx("out", "2024-03-10");                          // an expense never
  tx("in", "2024-03-10", {}, "org:outra-empresa");  // another scope
  // Created last yet due before every listed one but the 2022 receivable, so an order by id would
  // put it in the wrong place.
  const int64_t due_first = tx("in", "2024-03-01");
  std::vector<int64_t> listed;
  for (const auto& i : items()) listed.push_back(i["txId"]);
  // The order is by due day: 2022-03-01, 2024-03-01, 2024-03-31, 2024-05-01. The one paid on
  // 2024-03-15 comes last because its payment day plays no part in sorting.
  EXPECT_EQ(listed, (std::vector<int64_t>{old_open, due_first, due_inside_paid_later, paid_inside}));
}

TEST_F(Charges, ATypedReceivableHasNoDocumentNorPersonAndAllKeysInOrder) {
  const int64_t id = tx("in", "2024-03-20");
  const std::string text = ok("charge_items", R"({"scope":"personal","from":"2024-03-01","to":"2024-03-31"})");
  // Comparing the whole text pins the order of the keys and the two kinds of "nothing": absent
  // ids, numbers and days are null, while client, contact, phone and email are empty strings.
  EXPECT_EQ(text, "[{\"txId\":" + s(id) +
                      ",\"description\":\"Consultoria\",\"amount\":15000,\"due\":\"2024-03-20\",\"paidAt\":null,"
                      "\"installmentId\":null,\"n\":null,\"of\":null,\"documentId\":null,\"docKind\":null,"
                      "\"docNumber\":null,\"docTitle\":null,\"companyId\":null,\"client\":\"\",\"contact\":\"\","
                      "\"phone\":\"\",\"email\":\"\",\"receiptId\":null,\"charges\":0,\"lastAt\":null,"
                      "\"lastChannel\":null,\"lastTone\":null}]");
  // Its e-mail charge is recorded but has no company to write to.
  ASSERT_TRUE(email(id, "ana@cliente.com.br").ok);
  opener.wait(1);
  EXPECT_EQ(events(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM interactions"), 0);
}

TEST_F(Charges, TheContactIsTheDocumentsOrTheCompanysMainOne) {
  const int64_t acme = company("Acme", "(11) 3333-0000");
  const int64_t blank = contact(acme, "Bruno", "", false, "bruno@acme.com");
  // Written straight to the table to get a phone made only of spaces and a tab. The list must
  // treat it as no phone at all, or the charge would be offered a blank number instead of the
  // company's.
  exec("UPDATE contacts SET phone = ' \t ' WHERE id = " + s(blank));  // the CRM's own save trims it
  const int64_t first = contact(acme, "Carla", "11 91111-1111");
  const int64_t boss = contact(acme, "Diana", "11 92222-2222", true, "diana@acme.com");
  const int64_t lone = company("Solo");
  contact(lone, "Eva", "11 93333-3333");
  const int64_t later = contact(lone, "Fábio", "11 94444-4444");

  // The third installment is due in April, outside the listed period, yet it still counts towards
  // "of": the second one is expected as 2 of 3. The document's clientName differs from the
  // company's name on purpose, to show which one wins.
  const auto with_blank_phone = accepted({{"companyId", acme}, {"contactId", blank}, {"clientName", "Outro nome"}},
                                         {"2024-03-05", "2024-03-06", "2024-04-07"});
  const auto to_decider = accepted({{"companyId", acme}});
  const auto to_oldest = accepted({{"companyId", lone}});
  const auto named_only = accepted({{"clientName", "Cliente avulso"}});
  const auto nobody = accepted(Json::object());
  (void)first, (void)later;

  Json i = item(with_blank_phone[1]);
  EXPECT_EQ(i["installmentId"].is_number(), true);
  EXPECT_EQ(i["n"], 2);
  EXPECT_EQ(i["of"], 3);
  EXPECT_EQ(i["docKind"], "proposta");
  EXPECT_EQ(i["docTitle"], "Site novo");
  EXPECT_EQ(i["companyId"], acme);
  // The linked company's name wins over the "Outro nome" typed in the document.
  EXPECT_EQ(i["client"], "Acme");
  EXPECT_EQ(i["contact"], "Bruno");
  // Only the phone falls back, and it goes to the company's own number, not to another contact:
  // Diana has a phone and decides, but the document names Bruno, so his name and e-mail stay.
  EXPECT_EQ(i["phone"], "(11) 3333-0000");
  EXPECT_EQ(i["email"], "bruno@acme.com");

  // With no contact on the document, the one who decides is chosen even though Bruno and Carla
  // were saved earlier.
  i = item(to_decider[0]);
  EXPECT_EQ(i["contact"], "Diana");
  EXPECT_EQ(i["phone"], "11 92222-2222");
  EXPECT_EQ(i["email"], "diana@acme.com");
  // Nobody decides at this company, so the contact saved first is used: Eva, not Fábio.
  i = item(to_oldest[0]);
  EXPECT_EQ(i["contact"], "Eva");
  EXPECT_EQ(i["client"], "Solo");
  EXPECT_EQ(i["phone"], "11 93333-3333");
  // Without a company the name typed in the document is still shown, but there is nobody to take a
  // contact or phone from.
  i = item(named_only[0]);
  EXPECT_EQ(i["client"], "Cliente avulso");
  EXPECT_EQ(i["contact"], "");
  EXPECT_EQ(i["phone"], "");
  EXPECT_TRUE(i["companyId"].is_null());
  i = item(nobody[0]);
  EXPECT_EQ(i["client"], "");
  EXPECT_EQ(i["of"], 1);
  (void)boss;
}

TEST_F(Charges, ACancelledReceiptIsNeverTheInstallmentsReceipt) {
  const auto txs = accepted(Json::object());
  const int64_t installment = count("SELECT id FROM installments WHERE finance_tx = " + s(txs[0]));
  EXPECT_TRUE(item(txs[0])["receiptId"].is_null());
  ok("finance_paid", json_write(Json{{"id", txs[0]}, {"day", "2024-03-15"}}));
  const int64_t receipt = ok_id("doc_receipt", json_write(Json{{"installment", installment}, {"today", "2024-03-15"}}));
  EXPECT_EQ(item(txs[0])["receiptId"], receipt);
  // A receipt is itself a document, so it is cancelled through the same doc_status command by the
  // id doc_receipt gave. The installment then shows no receipt again, as before one was issued.
  ok("doc_status", json_write(Json{{"id", receipt}, {"status", "cancelado"}, {"today", "2024-03-16"}}));
  EXPECT_TRUE(item(txs[0])["receiptId"].is_null());
}

// --- the log ---

TEST_F(Charges, LogAnswersTheIdAndUndoRemovesItOnce) {
  const int64_t id = tx("in", "2024-03-20");
  // An empty message is accepted here; the commands that open a link refuse one.
  Answer a = log(id, "venceu", "manual", "");
  ASSERT_TRUE(a.ok) << a.text;
  const int64_t event = std::stoll(a.text);
  // The whole audit is compared, so an extra entry would fail too. The detail of a charge holds
  // the channel, tone and receivable but not the message.
  EXPECT_EQ(audit(), "finance.create {\"id\":" + s(id) + ",\"scope\":\"personal\"}\n" +
                         "charge.log {\"channel\":\"manual\",\"tone\":\"venceu\",\"tx\":" + s(id) + "}\n");
  EXPECT_EQ(item(id)["charges"], 1);
  EXPECT_EQ(ok("charge_undo", "{\"id\":" + s(event) + "}"), "null");
  // A second undo of the same id is an error, not a silent success, so the caller learns that
  // nothing was removed.
  EXPECT_EQ(err("charge_undo", "{\"id\":" + s(event) + "}"), "cobrança não encontrada");
  EXPECT_EQ(item(id)["charges"], 0);
  EXPECT_EQ(ok("charge_history", "{\"tx\":" + s(id) + "}"), "[]");
}

TEST_F(Charges, LogChecksInOrderAndWritesNothingWhenOneFails) {
  const int64_t income = tx("in", "2024-03-20");
  const int64_t expense = tx("out", "2024-03-20");
  struct Case {
    int64_t tx;
    const char *tone, *channel, *day, *want;
  };
  // The third row has an unknown receivable, a wrong channel and a bad day at once, and the tone
  // and channel message must win. The names are case-sensitive: "Lembrete" and "Email" are
  // refused. Each other row breaks one rule only.
  const Case cases[] = {
      {income, "Lembrete", "copiado", "2024-03-10", "tom ou canal inválido"},
      {income, "lembrete", "sms", "2024-03-10", "tom ou canal inválido"},
      {999999, "lembrete", "Email", "bad", "tom ou canal inválido"},
      {income, "segunda", "manual", "10/03/2024", "data inválida"},
      {999999, "segunda", "manual", "2024-03-10", "parcela não encontrada"},
      {expense, "venceu", "copiado", "2024-03-10", "só dá para cobrar o que é a receber"},
  };
  for (const auto& c : cases) {
    Answer a = log(c.tx, c.tone, c.channel, "Oi", c.day);
    EXPECT_FALSE(a.ok) << c.tone << " " << c.channel << " " << c.day;
    EXPECT_EQ(a.text, c.want) << c.tone << " " << c.channel << " " << c.day;
  }
  EXPECT_EQ(events(), 0);
  // A refused charge leaves no audit entry either.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'charge.log'"), 0);
}

TEST_F(Charges, TheMessageIsTrimmedAndCutAtTwoThousandCharacters) {
  const int64_t id = tx("in", "2024-03-20");
  std::string long_text;
  // 1999 two-byte letters and then 501 one-byte ones. A cut at 2000 characters keeps every "ç" and
  // a single "x", 3999 bytes in all, so a cut counted in bytes would give a different text.
  for (int i = 0; i < 2500; ++i) long_text += i < 1999 ? "ç" : "x";
  // The leading blanks must be trimmed before the cut; if they were counted, three characters of
  // the real text would be lost.
  ASSERT_TRUE(log(id, "lembrete", "copiado", "  \n" + long_text).ok);
  ASSERT_TRUE(log(id, "lembrete", "email", " \u00a0 ").ok);  // by hand: no link, no interaction
  EXPECT_EQ(column("SELECT message FROM charge_events ORDER BY id"),
            (std::vector<std::string>{text_take_chars(long_text, 2000), ""}));
  // SQLite's length() counts characters of a text value, which checks the limit without relying on
  // text_take_chars as the comparison above does.
  EXPECT_EQ(count("SELECT length(message) FROM charge_events ORDER BY id LIMIT 1"), 2000);
  EXPECT_TRUE(opener.untouched());
}

TEST_F(Charges, TheLatestChargeIsTheLatestDayThenTheHighestId) {
  const int64_t id = tx("in", "2024-03-20");
  // The first two share a day, so the higher id, "b", has to win. The third has the highest id but
  // an earlier day, so it must not be taken as the latest.
  ASSERT_TRUE(log(id, "lembrete", "copiado", "a", "2024-03-12").ok);
  ASSERT_TRUE(log(id, "venceu", "manual", "b", "2024-03-12").ok);
  ASSERT_TRUE(log(id, "segunda", "copiado", "c", "2024-03-11").ok);  // later id, earlier day
  const Json i = item(id);
  EXPECT_EQ(i["charges"], 3);
  EXPECT_EQ(i["lastAt"], "2024-03-12");
  EXPECT_EQ(i["lastChannel"], "manual");
  EXPECT_EQ(i["lastTone"], "venceu");
  const std::string raw = ok("charge_history", "{\"tx\":" + s(id) + "}");
  std::vector<std::string> order;
  // Kept in a variable so that it outlives the loop: before C++23, a range-for over the
  // dereferenced temporary would read a destroyed object.
  const Json history = *json_parse(raw);
  for (const auto& e : history) order.push_back(e["message"]);
  // The history runs newest first by the same rule as the list's last charge, day and then id, so
  // its first entry is the one that lastAt, lastChannel and lastTone describe.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(raw.find("[{\"id\":"), 0u) << raw;
  EXPECT_NE(raw.find(",\"tone\":\"venceu\",\"channel\":\"manual\",\"message\":\"b\",\"at\":\"2024-03-12\"}"),
            std::string::npos)
      << raw;

  ok("finance_delete", "{\"id\":" + s(id) + "}");  // its history goes with it
  EXPECT_EQ(events(), 0);
  EXPECT_EQ(ok("charge_history", "{\"tx\":" + s(id) + "}"), "[]");
}

// --- e-mail ---

TEST_F(Charges, TheAddressIsCheckedBeforeAnythingOpens) {
  const int64_t id = tx("in", "2024-03-20");
  // It has one "@" and a dot in the domain, like an accepted address, so only its length can get
  // it refused.
  const std::string long_address = "a@" + std::string(247, 'b') + ".com.b";  // 255 bytes
  ASSERT_EQ(long_address.size(), 255u);
  // The last few matter most for the link: in a mailto address "?" starts the header fields, so
  // "?cc=x" would add a copy, and a comma would add a second recipient.
  for (const std::string& bad : std::vector<std::string>{
           "ana@clientecombr", "ana@@cliente.com", "ana@b@cliente.com", "@cliente.com", "ana.cliente.com@",
           "ana souza@cliente.com", "ana<x@cliente.com", "ana@cliente.com\u00a0x", "ana@cliente.com?cc=x",
           "ana@cliente.com,b@c.d", "", long_address}) {
    Answer a = email(id, bad);
    EXPECT_FALSE(a.ok) << bad;
    EXPECT_EQ(a.text, "e-mail inválido; corrija o endereço do contato") << bad;
  }
  EXPECT_TRUE(opener.untouched());
  EXPECT_EQ(events(), 0);

  ASSERT_TRUE(email(id, "  ana@cliente.com.br \t").ok);
  // The domain needs a dot but nothing after it, so this one is accepted. The check catches typing
  // slips; it does not prove that the domain exists.
  ASSERT_TRUE(email(id, "ana@cliente.").ok);
  const std::string opened = opener.wait(2);
  EXPECT_EQ(opened,
            "1:mailto:ana@cliente.com.br?subject=Lembrete&body=Oi\n1:mailto:ana@cliente.?subject=Lembrete&body=Oi\n");
  EXPECT_EQ(events(), 2);
}

TEST_F(Charges, TheEmailCarriesTheEncodedTextAndWritesTheCompanysHistory) {
  const int64_t acme = company("Acme");
  const auto txs = accepted({{"companyId", acme}});
  ASSERT_TRUE(
      email(txs[0], "ana+cobranca@acme.com.br", "  Parcela 1/1: Site novo ", "Olá, Ana!\nSegue a cobrança.\n", "venceu")
          .ok);
  // The address goes in as typed, with its "+" and "@", while subject and text are
  // percent-encoded: "/" becomes %2F, a line break %0A and "á" its two UTF-8 bytes %C3%A1. The
  // blanks around the subject and the final line break are gone.
  EXPECT_EQ(opener.wait(1),
            "1:mailto:ana+cobranca@acme.com.br?subject=Parcela%201%2F1%3A%20Site%20novo"
            "&body=Ol%C3%A1%2C%20Ana%21%0ASegue%20a%20cobran%C3%A7a.\n");
  EXPECT_EQ(column("SELECT tone || ' ' || channel || ' ' || at || ' ' || message FROM charge_events"),
            (std::vector<std::string>{"venceu email 2024-03-10 Olá, Ana!\nSegue a cobrança."}));
  // The company's history gets the subject, while the charge's own record above keeps the message.
  EXPECT_EQ(interactions(acme), (std::vector<std::string>{"email Cobrança por e-mail: Parcela 1/1: Site novo"}));
  EXPECT_EQ(text("SELECT at FROM interactions WHERE kind = 'email'"), day);
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'charge.email'"),
            "{\"tone\":\"venceu\",\"tx\":" + s(txs[0]) + "}");

  // An empty subject: the CRM trims the lead-in's space.
  ASSERT_TRUE(email(txs[0], "ana@acme.com.br", "   ").ok);
  // An empty subject does not stop an e-mail charge; only an empty text does.
  EXPECT_EQ(interactions(acme).back(), "email Cobrança por e-mail:");
  // Undoing leaves the interaction.
  ok("charge_undo", "{\"id\":" + text("SELECT MAX(id) FROM charge_events") + "}");
  EXPECT_EQ(interactions(acme).size(), 2u);
}

// --- WhatsApp ---

TEST_F(Charges, WhatsAppOpensTheNumberWithItsCountryCodeAndRecordsTheCharge) {
  const int64_t acme = company("Acme");
  const auto txs = accepted({{"companyId", acme}});
  ASSERT_TRUE(whatsapp(txs[0], "(11) 98765-4321", " Oi, Ana: tudo bem?\nSegue o Pix. ").ok);
  EXPECT_EQ(opener.wait(1), "1:https://wa.me/5511987654321?text=Oi%2C%20Ana%3A%20tudo%20bem%3F%0ASegue%20o%20Pix.\n");
  EXPECT_EQ(text("SELECT channel || ' ' || message FROM charge_events"), "whatsapp Oi, Ana: tudo bem?\nSegue o Pix.");
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'charge.whatsapp'"),
            "{\"tone\":\"lembrete\",\"tx\":" + s(txs[0]) + "}");

  std::string long_text;
  // Plain ASCII, so one byte is one character and substr can stand for the expected cut. The
  // letters repeat every 26, so the 280 kept end in "t" (index 279 = 10 × 26 + 19), and a cut one
  // place off would show.
  for (int i = 0; i < 500; ++i) long_text += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(whatsapp(txs[0], "11987654321", long_text).ok);
  // The interaction keeps 280 characters of the message, not counting the lead-in, while the
  // charge record still holds all 500.
  EXPECT_EQ(interactions(acme).back(), "whatsapp Cobrança aberta no WhatsApp: " + long_text.substr(0, 280));
  EXPECT_EQ(text("SELECT length(message) FROM charge_events ORDER BY id DESC LIMIT 1"), "500");
}

TEST_F(Charges, WhatsAppRefusesAnUnusableNumberOrAnEmptyText) {
  const int64_t id = tx("in", "2024-03-20");
  Answer a = whatsapp(id, "123");
  EXPECT_EQ(a.text, "telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp");
  a = whatsapp(id, "(11) 98765-4321", " \n\t ");
  // The number is valid here, so the refusal comes from the text, which counts as empty once
  // trimmed.
  EXPECT_EQ(a.text, "escreva a mensagem antes");
  a = email(id, "ana@cliente.com", "Assunto", "   ");
  EXPECT_EQ(a.text, "escreva a mensagem antes");
  EXPECT_TRUE(opener.untouched());
  EXPECT_EQ(events(), 0);
}

// The record's checks run before the link opens, so nothing opens that is then refused.
TEST_F(Charges, NothingOpensForAChargeThatWouldBeRefused) {
  const int64_t income = tx("in", "2024-03-20");
  const int64_t expense = tx("out", "2024-03-20");
  struct Case {
    int64_t tx;
    const char* tone;
    const char* want;
  };
  // The channel is fixed by the command in both calls below, so the first row's message can only
  // come from the capital letter in the tone.
  const Case cases[] = {
      {income, "Lembrete", "tom ou canal inválido"},
      {expense, "lembrete", "só dá para cobrar o que é a receber"},
      {424242, "lembrete", "parcela não encontrada"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whatsapp(c.tx, "11987654321", "Oi", c.tone).text, c.want);
    EXPECT_EQ(email(c.tx, "ana@cliente.com", "Assunto", "Oi", c.tone).text, c.want);
  }
  // Sent by hand because the email helper always passes the valid shared day.
  Answer bad_day = send_json("charge_email", Json{{"tx", income},
                                                  {"to", "ana@cliente.com"},
                                                  {"subject", ""},
                                                  {"text", "Oi"},
                                                  {"tone", "venceu"},
                                                  {"day", "2024/03/10"}});
  EXPECT_EQ(bad_day.text, "data inválida");
  EXPECT_TRUE(opener.untouched());
  EXPECT_EQ(events(), 0);
}

TEST_F(Charges, ALinkThatDidNotOpenFailsTheChargeAndIsNotRecorded) {
  const int64_t id = tx("in", "2024-03-20");
  struct Case {
    const char* name;
    // A pointer to the member that sets the fake up, so both ways of failing go through the same
    // checks.
    void (FakeOpener::*opener)();
  };
  // No opener on PATH at all, and one that starts but finds no program (the desktop's own failure).
  for (const Case c : {Case{"no opener", &FakeOpener::without}, Case{"opener fails", &FakeOpener::failing}}) {
    (opener.*c.opener)();
    Answer a = whatsapp(id, "11987654321");
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text.rfind("não deu para abrir o WhatsApp: ", 0), 0u) << c.name << ": " << a.text;
    // The reason after the prefix may differ between the two failures, so the test asks only that
    // there is one.
    EXPECT_GT(a.text.size(), std::string("não deu para abrir o WhatsApp: ").size()) << c.name;
    a = email(id, "ana@cliente.com");
    EXPECT_EQ(a.text.rfind("não deu para abrir o e-mail: ", 0), 0u) << c.name << ": " << a.text;
    EXPECT_EQ(events(), 0) << c.name;
    // The pattern leaves out the finance.create entry that making the receivable wrote.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'charge.%'"), 0) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM interactions"), 0) << c.name;
  }
}

TEST_F(Charges, ArgumentsAreReadBeforeAnythingRuns) {
  const int64_t id = tx("in", "2024-03-20");
  // The day is missing, and the error must name it so that the caller can tell which argument is
  // at fault.
  Answer a =
      send_json("charge_email",
                Json{{"tx", id}, {"to", "ana@cliente.com"}, {"subject", "s"}, {"text", "Oi"}, {"tone", "lembrete"}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find("day"), std::string::npos) << a.text;
  // The right digits, but in a JSON string: an id is not converted from text. The next call does
  // the same with a fraction, which must be refused rather than rounded to some other receivable.
  a = send_json("charge_whatsapp",
                Json{{"tx", s(id)}, {"phone", "11987654321"}, {"text", "Oi"}, {"tone", "lembrete"}, {"day", day}});
  EXPECT_EQ(a.text.find("precisa ser"), 2 + std::string("day").size()) << a.text;
  a = send_json("charge_whatsapp",
                Json{{"tx", 12.5}, {"phone", "11987654321"}, {"text", "Oi"}, {"tone", "lembrete"}, {"day", day}});
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(opener.untouched());
  // Keys besides the command's are ignored.
  EXPECT_EQ(ok("charge_history", "{\"tx\":" + s(id) + ",\"extra\":true}"), "[]");
}

// --- the link helpers ---

TEST(ChargeLinks, PercentEncodingKeepsOnlyTheUnreservedBytes) {
  EXPECT_EQ(url_percent_encode("Az09-._~"), "Az09-._~");
  // A space becomes %20, not "+", and a letter outside ASCII is encoded byte by byte in capital
  // hex: "ç" gives %C3%A7.
  EXPECT_EQ(url_percent_encode(" :\n/?&=+%ç"), "%20%3A%0A%2F%3F%26%3D%2B%25%C3%A7");
  // The length is passed because a NUL would otherwise end the string at once and leave nothing to
  // encode.
  EXPECT_EQ(url_percent_encode(std::string("\0\x7f", 2)), "%00%7F");
}

TEST(ChargeLinks, ForbiddenCharactersOfAnAddress) {
  // Each one is placed between two letters, so it is found inside the address, where trimming the
  // ends would not remove it.
  for (const char* bad : {" ", "\t", "\u0085", "\u00a0", "\u1680", "\u2003", "\u200a", "\u2028", "\u202f", "\u205f",
                          "\u3000", "<", ">", "?", "&", ";", ",", "\"", "'"})
    EXPECT_TRUE(address_has_forbidden_char(std::string("a") + bad + "b")) << bad;
  EXPECT_FALSE(address_has_forbidden_char("ana.souza+x_y-z!#$%*/=^`{|}~@ção.com.br."));
  EXPECT_FALSE(address_has_forbidden_char("\u200b"));  // zero width space is not White_Space
}

TEST(WhatsAppLinks, NumbersAreKeptAsBrazilianWithTheirCountryCode) {
  struct Case {
    const char* phone;
    const char* number;  // empty: refused
  };
  // Leading zeros are dropped: "011 98765-4321" becomes 11987654321 and then gets 55 in front. A
  // number that already starts with 55 and has 12 digits is not given a second one. Nine digits
  // lack the area code, and 13 digits starting with 44 are refused without a "+". With a "+", 7
  // and 16 digits are refused, and a number starting with 55 must still pass the Brazilian checks.
  const Case cases[] = {
      {"(11) 98765-4321", "5511987654321"},
      {"1133334444", "551133334444"},
      {"011 98765-4321", "5511987654321"},
      {"+55 11 98765-4321", "5511987654321"},
      {"55 11 3333-4444", "551133334444"},
      {"0055 11 3333 4444", "551133334444"},
      {"123", ""},
      {"", ""},
      {"000", ""},
      {"44 11 98765-4321", ""},
      {"551198765432100", ""},
      {"98765-4321", ""},
      {"(11) ９８７６５-4321", ""},  // full-width digits are not ASCII
      // A leading "+" keeps the number's own country code.
      {"+1 (415) 555-0100", "14155550100"},
      {" +351 912 345 678", "351912345678"},
      {"+44 20 7946 0958", "442079460958"},
      {"+55 (11) 3333-4444", "551133334444"},
      {"+55 11 9876", ""},
      {"+1234567", ""},
      {"+1234567890123456", ""},
      {"1 (415) 555-0100", "5514155550100"},  // without "+", an area code and number
      // Service numbers and short ones are phones, never a chat: 80, 30, 50, 90 are no area codes.
      {"0800 123 4567", ""},
      {"0300 789 0000", ""},
      {"0500 123 4567", ""},
      {"0900 123 4567", ""},
      {"+55 800 123 4567", ""},
      {"(20) 3333-4444", ""},
      {"(10) 98765-4321", ""},
      {"190", ""},
      {"(99) 98765-4321", "5599987654321"},
      {"(21) 2222-3333", "552122223333"},
  };
  for (const auto& c : cases) {
    auto r = whatsapp_url_build(c.phone, "Oi");
    if (*c.number) {
      // ASSERT rather than EXPECT, because the next line reads the value. The streamed r.error()
      // is evaluated only when the assertion fails, so it is not called on a good result.
      ASSERT_TRUE(r) << c.phone << " → " << r.error();
      EXPECT_EQ(*r, std::string("https://wa.me/") + c.number + "?text=Oi") << c.phone;
    } else {
      ASSERT_FALSE(r) << c.phone;
      EXPECT_EQ(r.error(), "telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp");
    }
  }
  EXPECT_EQ(*whatsapp_url_build("11987654321", "  Olá, tudo bem?\n "),
            "https://wa.me/5511987654321?text=Ol%C3%A1%2C%20tudo%20bem%3F");

  // A link longer than the desktop's opener can take is refused; one at the limit is built.
  const std::string head = "https://wa.me/5511987654321?text=";
  // An "a" stays one byte when encoded, so this text brings the link to exactly the limit.
  const std::string fits(whatsapp_link_max - head.size(), 'a');
  EXPECT_EQ(whatsapp_url_build("11987654321", fits)->size(), whatsapp_link_max);
  // Both links are one byte over the limit. In the second, "ç" takes six bytes as %C3%A7 in place
  // of five letters, although the raw text is three bytes shorter than the one that fits: the
  // limit applies to the encoded link, not to the message.
  for (const std::string& text : {fits + "a", "ç" + fits.substr(5)}) {
    auto r = whatsapp_url_build("11987654321", text);
    ASSERT_FALSE(r) << text.size();
    EXPECT_EQ(r.error(), "a mensagem ficou longa demais para abrir no WhatsApp; encurte o texto");
  }
}

TEST(TextTakeChars, CountsCharactersNotBytes) {
  struct Case {
    const char* text;
    size_t n;
    const char* want;
  };
  // A limit past the end returns the whole text. The emoji is four bytes in UTF-8 but counts as
  // one character, so two characters of "a😀b" are five bytes, and no character is cut in half.
  const Case cases[] = {
      {"", 3, ""}, {"abc", 0, ""}, {"abc", 2, "ab"}, {"abc", 5, "abc"}, {"ção", 2, "çã"}, {"a😀b", 2, "a😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_take_chars(c.text, c.n), c.want) << c.text << " " << c.n;
}

}  // namespace
