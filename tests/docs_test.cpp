// Documents: saving and numbering, status changes with their receivables and CRM effects,
// receipts, deletion, versions and the brand, on a real encrypted database through the dispatcher.
#include "business/docs.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/sql.h"
#include "fixtures/live.h"

namespace {

// Passed as an argument in the requests, so the expected days do not depend on the clock. It
// differs from the 2026-03-01 that draft() uses as issue day, which lets a test tell which of the
// two ended up in a column.
const std::string today = "2026-03-10";

// `value` is the price of one unit in cents and `qty` a double, so a quantity of 1 is written back
// as 1.0 in the texts compared below.
Json item(const std::string& name, double qty, int64_t value) {
  return Json{{"name", name}, {"qty", qty}, {"value", value}};
}
// Leaves out the key `n`: the installments are numbered on saving by their place in the list.
Json inst(const std::string& due, int64_t amount, const std::string& description = "") {
  return Json{{"due", due}, {"amount", amount}, {"description", description}};
}

// The helpers come in two sorts. save, status and receipt return the raw answer, for tests that
// expect a refusal. saved, status_ok and listed expect success and record a failure themselves, so
// a test can use them as setup without checking each call.
struct Docs : LiveApp {
  // A draft with one line worth `value`, with `extra` keys over the defaults.
  Json draft(const std::string& kind = "proposta", Json extra = Json::object(), const std::string& scope = "personal") {
    Json d = {{"id", nullptr},        {"scope", scope},
              {"kind", kind},         {"title", "Site novo"},
              {"status", "rascunho"}, {"issuedAt", "2026-03-01"},
              {"validDays", 15},      {"items", Json::array({item("Projeto", 1, 90000)})}};
    // update replaces whole top-level keys, so an `items` in `extra` takes the place of the
    // default line instead of being added to it. The total then changes too, and installments
    // given along with it have to match the new one.
    d.update(extra);
    return d;
  }
  Answer save(const Json& d) { return send_json("doc_save", Json{{"doc", d}}); }
  // The command answers a new document's id as decimal text. On a refusal the failure is recorded
  // and -1 returned, an id that no later query will find, so the test goes on instead of throwing
  // in stoll.
  int64_t saved(const Json& d) {
    Answer a = save(d);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : -1;
  }
  Answer status(int64_t id, const std::string& to, const std::string& day = today) {
    return send_json("doc_status", Json{{"id", id}, {"status", to}, {"today", day}});
  }
  // ASSERT_TRUE in a helper returns from the helper only. A test whose step failed here carries
  // on, so its later mismatches may be consequences of this one.
  void status_ok(int64_t id, const std::string& to) {
    Answer a = status(id, to);
    ASSERT_TRUE(a.ok) << to << " → " << a.text;
  }
  Answer receipt(int64_t installment, const std::string& day = today) {
    return send_json("doc_receipt", Json{{"installment", installment}, {"today", day}});
  }
  // Reads through doc_list instead of the table, so the tests see what a client gets, including
  // keys such as dealInLedger that are worked out for the listing. A document of another scope is
  // not found unless its scope is passed. A miss records a failure and returns an empty object,
  // whose keys read as null.
  Json listed(int64_t id, const std::string& scope = "personal") {
    Answer a = send_json("doc_list", Json{{"scope", scope}});
    EXPECT_TRUE(a.ok) << a.text;
    const Json list = a.ok ? *json_parse(a.text) : Json::array();
    for (const auto& d : list)
      if (d["id"] == id) return d;
    ADD_FAILURE() << "documento " << id << " não listado";
    return Json::object();
  }
  // `n` counts from 1. The fixture's count() serves here, as in many tests below, to read any
  // single integer and not just a count(*). Ask again after a save or a cancellation, since both
  // can replace or move installment rows.
  int64_t installment_id(int64_t doc, int n) {
    return count("SELECT id FROM installments WHERE document_id = " + std::to_string(doc) +
                 " AND n = " + std::to_string(n));
  }
  std::string s(int64_t v) { return std::to_string(v); }
  int64_t company(const std::string& name) {
    return ok_id("crm_company_save", json_write(Json{{"company", {{"scope", "personal"}, {"name", name}}}}));
  }
  // The chance of 7 is unlike the 60 and 100 that the CRM effects write, so a 7 found later shows
  // that the deal was left alone. The deal is dated 2026-01-02, before the days on which documents
  // act.
  int64_t opp(int64_t company_id, const std::string& stage) {
    Json o = {{"companyId", company_id}, {"title", "Negócio"}, {"stage", stage}, {"chance", 7}};
    return ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-02"}}));
  }
};

// --- saving ---

TEST_F(Docs, SaveChecksInOrder) {
  struct Case {
    const char* what;
    Json doc;
    std::string message;
  };
  // The empty object decodes and is stopped by the scope, before kind or title are looked at. A
  // title of blanks and a non-breaking space counts as empty, and the item name is quoted trimmed.
  // The quantity 1e6 and the value 100,000,000,001 lie just past the accepted bounds. The three
  // large installments add up to 2^64, which a plain 64-bit sum would wrap to 0, so the addition
  // has to guard against overflow.
  const Case cases[] = {
      {"nothing", Json::object(), "escopo inválido"},
      {"bad scope", draft("proposta", {{"scope", "org:"}}), "escopo inválido"},
      {"bad kind", draft("fatura"), "tipo de documento desconhecido"},
      {"blank title", draft("proposta", {{"title", " \u00a0 "}}), "dê um título ao documento"},
      {"day shape", draft("proposta", {{"issuedAt", "2024-1-05"}}), "data no formato AAAA-MM-DD"},
      {"month 13", draft("proposta", {{"issuedAt", "2024-13-45"}}), "data no formato AAAA-MM-DD"},
      {"validity low", draft("proposta", {{"validDays", -1}}), "validade de 0 a 365 dias"},
      {"validity high", draft("proposta", {{"validDays", 366}}), "validade de 0 a 365 dias"},
      {"nameless line", draft("proposta", {{"items", {item("  ", 1, 1)}}}), "todo item precisa de um nome"},
      {"qty zero", draft("proposta", {{"items", {item(" Logo ", 0, 1)}}}), "quantidade ou valor inválido em \"Logo\""},
      {"qty million", draft("proposta", {{"items", {item("Logo", 1e6, 1)}}}),
       "quantidade ou valor inválido em \"Logo\""},
      {"value negative", draft("proposta", {{"items", {item("Logo", 1, -1)}}}),
       "quantidade ou valor inválido em \"Logo\""},
      {"value too high", draft("proposta", {{"items", {item("Logo", 1, 100'000'000'001)}}}),
       "quantidade ou valor inválido em \"Logo\""},
      {"receipt with installment", draft("recibo", {{"installments", {inst("2026-04-01", 90000)}}}),
       "recibo não tem parcelas"},
      {"installment zero", draft("proposta", {{"installments", {inst("2026-04-01", 0)}}}),
       "cada parcela precisa de vencimento e valor"},
      {"installment day", draft("proposta", {{"installments", {inst("01/04/2026", 90000)}}}),
       "cada parcela precisa de vencimento e valor"},
      {"installment on a day February lacks", draft("proposta", {{"installments", {inst("2027-02-31", 90000)}}}),
       "cada parcela precisa de vencimento e valor"},
      {"installment in a five-digit year", draft("proposta", {{"installments", {inst("22027-02-03", 90000)}}}),
       "cada parcela precisa de vencimento e valor"},
      {"sum differs", draft("proposta", {{"installments", {inst("2026-04-01", 89999)}}}),
       "a soma das parcelas precisa ser igual ao total"},
      {"sum past 64 bits",
       draft("proposta",
             {{"installments", {inst("2026-04-01", INT64_MAX), inst("2026-04-02", INT64_MAX), inst("2026-04-03", 2)}}}),
       "a soma das parcelas precisa ser igual ao total"},
      {"born sent", draft("proposta", {{"status", "enviada"}}), "todo documento começa como rascunho"},
      {"unknown id", draft("proposta", {{"id", 999}}), "documento não encontrado"},
  };
  for (const auto& c : cases) {
    Answer a = save(c.doc);
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(a.text, c.message) << c.what;
  }
  // The refusals must come before anything is written: after the whole table there is still no
  // document, not even a partly saved one.
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 0);
}

// The stored item list reads the same whether it is spelled as the writer spells it or not; a
// list that is not one gives no items.
TEST_F(Docs, StoredItemsReadTheSameHoweverSpelled) {
  // One saved draft serves all rows; only its items text is exchanged before each reading.
  const int64_t id = saved(draft());
  struct Case {
    const char* stored;
    const char* listed;
  };
  // A quantity is read as a double, so 2 and 1e2 come back as 2.0 and 100.0, and an item in array
  // form is accepted. The value must be an integer: one past the 64-bit maximum, 1.5 or 01 empties
  // the whole list, not just that item. A negative value still reads, because the bounds belong to
  // saving and not to reading.
  const Case cases[] = {
      {R"([{"name":"Site","qty":1.5,"value":1000}])", R"([{"name":"Site","qty":1.5,"value":1000}])"},
      {R"([ {"name": "Site", "qty": 1.5, "value": 1000} ])", R"([{"name":"Site","qty":1.5,"value":1000}])"},
      {R"([{"qty":2,"name":"A","value":-5}])", R"([{"name":"A","qty":2.0,"value":-5}])"},
      {R"([{"name":"A","qty":2,"value":-5}])", R"([{"name":"A","qty":2.0,"value":-5}])"},
      {R"([{"name":"Diz \"oi\"\u00e7","qty":1e2,"value":0}])", R"([{"name":"Diz \"oi\"ç","qty":100.0,"value":0}])"},
      {R"([{"name":"Ç","qty":0.1,"value":9223372036854775807}])",
       R"([{"name":"Ç","qty":0.1,"value":9223372036854775807}])"},
      {R"([["Lista",3,7]])", R"([{"name":"Lista","qty":3.0,"value":7}])"},
      {R"([])", R"([])"},
      {R"([{"name":"A","qty":1,"value":9223372036854775808}])", R"([])"},
      {R"([{"name":"A","qty":1,"value":1.5}])", R"([])"},
      {R"([{"name":"A","qty":1,"value":01}])", R"([])"},
      {R"([{"name":"A","qty":1,"value":1}]x)", R"([])"},
      {R"([{"name":"A","qty":1,"value":1},])", R"([])"},
      {R"({"name":"A"})", R"([])"},
      {"", R"([])"},
  };
  for (const auto& c : cases) {
    // Written straight to the table because doc_save would store its own spelling and the odd ones
    // could never be tested.
    Stmt u(conn(), "UPDATE documents SET items = ?1 WHERE id = ?2");
    ASSERT_TRUE(u.bind(1, c.stored).bind(2, id).run().ok());
    // Compared as written text, not as trees: Json equality treats 2 and 2.0 as the same number
    // and would miss a change in how the quantity is written. Parsing `listed` first also keeps
    // the expectation in the writer's own spelling.
    EXPECT_EQ(json_write(listed(id)["items"]), json_write(*json_parse(c.listed))) << c.stored;
  }
}

// A stored snapshot is the JSON writer's text of the document's tree, whatever its texts hold.
TEST_F(Docs, SnapshotIsTheWritersTextOfTheTree) {
  // Holds what a hand-written serializer gets wrong: a quote, a backslash, a line break, a tab, a
  // control character and letters of two, three and four bytes. The space after \x01 ends the hex
  // escape.
  const std::string odd = "Aspas \" barra \\ linha\n tab\t \x01 ç€😀";
  // 2.25 × 1001 is 2252.25 and counts 2252, and 0.1 × 7 is 0.7 and counts 1. Each line is rounded
  // before adding, so the total is 2253, which the installments of 2252 and 1 must match for the
  // save to pass.
  const int64_t id =
      saved(draft("proposta", {{"title", odd},
                               {"body", odd},
                               {"clientName", odd},
                               {"payment", odd},
                               {"items", {item(odd, 2.25, 1001), item("B", 0.1, 7)}},
                               {"installments", {inst("2026-04-01", 2252, odd), inst("2026-05-01", 1)}}}));
  status_ok(id, "enviada");
  // The expected tree has what the client was shown and leaves out status, number and scope.
  // Fields never filled, such as clientDoc, are still present as empty texts. The installments
  // carry the numbers given on saving.
  const Json want{{"body", odd},
                  {"clientDoc", ""},
                  {"clientName", odd},
                  {"installments",
                   {{{"amount", 2252}, {"description", odd}, {"due", "2026-04-01"}, {"n", 1}},
                    {{"amount", 1}, {"description", ""}, {"due", "2026-05-01"}, {"n", 2}}}},
                  {"issuedAt", "2026-03-01"},
                  {"items", {item(odd, 2.25, 1001), item("B", 0.1, 7)}},
                  {"payment", odd},
                  {"title", odd},
                  {"total", 2253},
                  {"validDays", 15}};
  // Compared byte for byte, so key order, escapes and number format of the stored text all count.
  EXPECT_EQ(text("SELECT snapshot FROM document_versions WHERE document_id = " + s(id)), json_write(want));
}

TEST_F(Docs, SaveAcceptsTheBounds) {
  // The inside edges of the bounds refused in the previous tests: validity of 0 and 365 days, a
  // real leap day, the smallest and largest quantity and the largest value. A receipt may be saved
  // as a draft without items. In the last one 1.5 × 333 is 499.5, counted as 500, so two
  // installments of 250 fit.
  const Json good[] = {
      draft("proposta", {{"validDays", 0}}),
      draft("proposta", {{"validDays", 365}, {"issuedAt", "2024-02-29"}}),
      draft("proposta", {{"items", {item("a", 0.01, 0), item("b", 999999.99, 100'000'000'000)}}}),
      draft("recibo", {{"items", Json::array()}}),
      draft("proposta", {{"items", {item("Logo", 1.5, 333)}},
                         {"installments", {inst("2026-04-01", 250), inst("2026-05-01", 250)}}}),
  };
  for (const auto& d : good) EXPECT_TRUE(save(d).ok) << d.dump();
}

TEST_F(Docs, NumbersRunPerScopeAndKind) {
  // Three series start at 1 side by side: the contract does not use up a proposal number, nor does
  // a proposal of another scope. Only the second personal proposal gets 2.
  const int64_t p1 = saved(draft("proposta"));
  const int64_t c1 = saved(draft("contrato"));
  const int64_t o1 = saved(draft("proposta", Json::object(), "org:acme"));
  const int64_t p2 = saved(draft("proposta"));
  auto number = [&](int64_t id) { return count("SELECT number FROM documents WHERE id = " + s(id)); };
  EXPECT_EQ(number(p1), 1);
  EXPECT_EQ(number(c1), 1);
  EXPECT_EQ(number(o1), 1);
  EXPECT_EQ(number(p2), 2);
  // The next number follows the highest one still stored. With number 2 deleted the highest is 1,
  // so 2 is given again; with number 1 deleted the highest is still 2, so the next is 3 and 1 is
  // not reused.
  ASSERT_TRUE(send_json("doc_delete", Json{{"id", p2}}).ok);
  EXPECT_EQ(number(saved(draft("proposta"))), 2);  // the newest's number comes back
  ASSERT_TRUE(send_json("doc_delete", Json{{"id", p1}}).ok);
  EXPECT_EQ(number(saved(draft("proposta"))), 3);  // an older one leaves a gap
  // The audit line is the command name and its details as compact JSON with keys in alphabetical
  // order. Any change of spelling there breaks this search.
  EXPECT_NE(audit().find("docs.create {\"id\":" + s(p1) + ",\"kind\":\"proposta\",\"scope\":\"personal\"}"),
            std::string::npos);
}

TEST_F(Docs, SaveStoresTrimmedAndRenumbersInstallments) {
  // The installments arrive numbered 7, 3 and 5 and are stored as 1, 2 and 3 in the order of the
  // list: the sent numbers are neither kept nor used for sorting. The three amounts of 300 match
  // the one line of 900.
  Json d = draft("proposta", {{"title", "  Site novo "},
                              {"clientName", " Ana "},
                              {"items", {item(" Projeto ", 1, 900)}},
                              {"installments",
                               {Json{{"n", 7}, {"due", "2026-04-01"}, {"amount", 300}, {"description", " Entrada "}},
                                Json{{"n", 3}, {"due", "2026-05-01"}, {"amount", 300}},
                                Json{{"n", 5}, {"due", "2026-06-01"}, {"amount", 300}}}}});
  const int64_t id = saved(d);
  // Title and client name are stored trimmed, but the item's name keeps its blanks: trimming there
  // serves the emptiness check and the error message, not the stored text.
  EXPECT_EQ(text("SELECT title || '|' || client_name || '|' || items FROM documents WHERE id = " + s(id)),
            "Site novo|Ana|[{\"name\":\" Projeto \",\"qty\":1.0,\"value\":900}]");
  EXPECT_EQ(column("SELECT n || ' ' || due || ' ' || description FROM installments ORDER BY id"),
            (std::vector<std::string>{"1 2026-04-01 Entrada", "2 2026-05-01 ", "3 2026-06-01 "}));
  d["id"] = id;
  // Saving again replaces the list of installments instead of adding to it, so one row is left of
  // the three. Its amount has to cover the full 900. The version stays at 1, because a document
  // that was never sent has no sent version to keep apart.
  d["installments"] = Json::array({inst("2026-07-01", 900)});
  ASSERT_TRUE(save(d).ok);
  EXPECT_EQ(column("SELECT n || ' ' || due FROM installments"), (std::vector<std::string>{"1 2026-07-01"}));
  EXPECT_EQ(count("SELECT version FROM documents WHERE id = " + s(id)), 1);
  // A stored items text that does not read gives no items.
  exec("UPDATE documents SET items = 'nada' WHERE id = " + s(id));
  EXPECT_EQ(listed(id)["items"], Json::array());
}

TEST_F(Docs, EditRulesFollowTheStatus) {
  const int64_t id = saved(draft());
  Json d = draft("proposta", {{"id", id}});
  // Scope and kind are fixed from the first save, since the number was given within that pair. The
  // refusal holds even for a draft, and even though both new values would be valid in themselves.
  Json moved = d;
  moved["kind"] = "contrato";
  EXPECT_EQ(save(moved).text, "o escopo e o tipo não mudam depois de criado");
  moved = d;
  moved["scope"] = "org:x";
  EXPECT_EQ(save(moved).text, "o escopo e o tipo não mudam depois de criado");

  status_ok(id, "enviada");
  // Saving a sent document is allowed but undoes the sending: it is a draft again, its version
  // goes up to 2 and its sent day is cleared. It must be sent anew before it counts as sent.
  ASSERT_TRUE(save(d).ok);
  Json after = listed(id);
  EXPECT_EQ(after["status"], "rascunho");
  EXPECT_EQ(after["version"], 2);
  EXPECT_TRUE(after["sentAt"].is_null());

  status_ok(id, "aceita");
  // Once accepted, the document is frozen: its receivables are in the ledger, so neither an edit
  // nor a deletion may pull the ground from under them. Cancelling is the way out.
  EXPECT_EQ(save(d).text, "documento aceito, assinado, emitido ou cancelado não muda mais; crie outro");
  EXPECT_EQ(send_json("doc_delete", Json{{"id", id}}).text, "cancele antes de apagar: as parcelas estão em Finanças");
}

TEST_F(Docs, RecordReaderNamesThePlaceOfTheFault) {
  struct Case {
    Json doc;
    std::string needle;
  };
  // The needles begin at a dot or at the closing backquote, because the place starts with the name
  // of the command's argument, which this test leaves open. The first row has no field to name:
  // the document itself is not an object.
  const Case cases[] = {
      {Json(5), "` precisa ser um objeto"},
      {draft("proposta", {{"items", {Json("x")}}}), ".items[0]` precisa ser um objeto"},
      {draft("proposta", {{"installments", {Json(true)}}}), ".installments[0]` precisa ser um objeto"},
      {draft("proposta", {{"title", nullptr}}), ".title` precisa ser um texto"},
      {draft("proposta", {{"validDays", 1.5}}), ".validDays` precisa ser um número inteiro, sem casas decimais"},
      {draft("proposta", {{"items", Json::array({Json{{"name", "a"}, {"qty", 1}, {"value", 1.5}}})}}),
       ".items[0].value` precisa ser um número inteiro, sem casas decimais"},
      {draft("proposta", {{"items", Json::array({Json::array({"a", 1, 2, 3})})}}), ".items[0]` precisa ser uma lista de"},
  };
  for (const auto& c : cases) {
    Answer a = save(c.doc);
    EXPECT_FALSE(a.ok) << c.doc.dump();
    EXPECT_NE(a.text.find(c.needle), std::string::npos) << a.text;
  }
  // The array form: values in key order, the rest defaulted.
  Answer a = save(Json::array({nullptr, "personal", "proposta", 0, "Arr", "rascunho", nullptr, nullptr, nullptr, "", "",
                               Json::array({Json::array({"x", 2, 10})}), "", 15, "", "", 0, "2026-01-01"}));
  // The array gives 18 values, fewer than the record has keys, and the rest take their defaults.
  // The nested item ["x",2,10] is in array form too, and both are listed back in object form.
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(listed(std::stoll(a.text))["items"], Json::parse(R"([{"name":"x","qty":2.0,"value":10}])"));
}

// --- status changes ---

TEST_F(Docs, TransitionTable) {
  // kind, the path to reach `from`, the target, allowed
  struct Case {
    std::string kind;
    std::vector<std::string> path;
    std::string to;
    bool allowed;
  };
  const std::vector<std::string> none;
  // Each kind closes with its own status: aceita for a proposal, assinado for a contract, emitido
  // for a receipt. Closing straight from a draft is allowed, while a refusal needs the document to
  // have been sent. Cancelling is tried from a closed status, and a draft refuses it. An unknown
  // status gets the same message as a forbidden step.
  const Case cases[] = {
      {"proposta", none, "enviada", true},         {"proposta", none, "aceita", true},
      {"proposta", none, "recusada", false},       {"proposta", none, "assinado", false},
      {"proposta", none, "rascunho", false},       {"proposta", none, "cancelado", false},
      {"proposta", {"enviada"}, "aceita", true},   {"proposta", {"enviada"}, "recusada", true},
      {"proposta", {"enviada"}, "enviada", false}, {"proposta", {"enviada", "recusada"}, "enviada", false},
      {"proposta", {"aceita"}, "cancelado", true}, {"proposta", {"aceita", "cancelado"}, "aceita", false},
      {"contrato", none, "enviada", true},         {"contrato", none, "assinado", true},
      {"contrato", none, "aceita", false},         {"contrato", {"enviada"}, "assinado", true},
      {"contrato", {"enviada"}, "recusada", true}, {"contrato", {"assinado"}, "cancelado", true},
      {"recibo", none, "emitido", true},           {"recibo", none, "enviada", false},
      {"recibo", {"emitido"}, "cancelado", true},  {"recibo", {"emitido"}, "emitido", false},
      {"proposta", none, "qualquer", false},
  };
  for (const auto& c : cases) {
    // A new document for each row, tied to no deal, so the path walked by one row cannot change
    // what another is allowed.
    const int64_t id = saved(draft(c.kind));
    for (const auto& step : c.path) status_ok(id, step);
    // Read back from the table instead of taken from the path, so the message is compared with the
    // status that was really stored.
    const std::string from = text("SELECT status FROM documents WHERE id = " + s(id));
    Answer a = status(id, c.to);
    EXPECT_EQ(a.ok, c.allowed) << c.kind << " " << from << " → " << c.to << ": " << a.text;
    if (!c.allowed) {
      EXPECT_EQ(a.text, "não dá para passar de \"" + from + "\" para \"" + c.to + "\"");
    }
  }
}

TEST_F(Docs, StatusChecksBeforeAnyChange) {
  // One unit at a value of 0 passes saving, where 0 is a valid price, but leaves the document
  // without any worth.
  const int64_t zero = saved(draft("proposta", {{"items", {item("Brinde", 1, 0)}}}));
  // From a draft this refusal is forbidden too, so the answer shows that the day is checked before
  // the transition. The same check knows the calendar: 2026-02-31 has the right shape and is
  // refused below, while the leap day of 2028 passes.
  EXPECT_EQ(status(zero, "recusada", "2026-3-10").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(status(999, "aceita").text, "documento não encontrado");
  // Only closing needs money: the document of no worth may still be sent two lines below, and none
  // of these calls has left a transaction behind.
  EXPECT_EQ(status(zero, "aceita").text, "o documento precisa de pelo menos um item com valor");
  EXPECT_EQ(status(zero, "enviada", "2026-02-31").text, "data no formato AAAA-MM-DD");
  EXPECT_TRUE(status(zero, "enviada", "2028-02-29").ok);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 0);
  // Inside a caller's transaction the change refuses to start.
  exec("BEGIN");
  // Called directly on the connection, since the enclosing transaction is open there. The document
  // is sent by now and the day is good, so the step itself would be allowed and the open
  // transaction is the one thing left to refuse.
  EXPECT_FALSE(doc_status_apply(conn(), zero, "recusada", today).ok());
  exec("ROLLBACK");
}

TEST_F(Docs, AcceptingWritesReceivables) {
  const int64_t id = saved(draft(
      "proposta", {{"account", "Nubank"},
                   {"clientName", "  Ana Lima "},
                   {"items", {item("Projeto", 1, 9000)}},
                   {"installments", {inst("2026-04-01", 3000), inst("2026-05-01", 3000), inst("2026-06-01", 3000)}}}));
  status_ok(id, "aceita");
  // One open income per installment, in the account chosen on the document. The client's name,
  // trimmed, becomes the description, and the title with the place in the series becomes the
  // notes.
  EXPECT_EQ(column("SELECT kind || '|' || category || '|' || account || '|' || description || '|' || amount || '|' "
                   "|| due || '|' || notes || '|' || coalesce(paid_at, 'NULL') FROM transactions ORDER BY id"),
            (std::vector<std::string>{"in|Serviços|Nubank|Ana Lima|3000|2026-04-01|Site novo (1/3)|NULL",
                                      "in|Serviços|Nubank|Ana Lima|3000|2026-05-01|Site novo (2/3)|NULL",
                                      "in|Serviços|Nubank|Ana Lima|3000|2026-06-01|Site novo (3/3)|NULL"}));
  // Checks the link in the other direction: each installment must point at the transaction with
  // its own due day, not just at any of the three.
  EXPECT_EQ(count("SELECT count(*) FROM installments i JOIN transactions t ON t.id = i.finance_tx "
                  "WHERE i.document_id = " +
                  s(id) + " AND t.due = i.due"),
            3);
  Json d = listed(id);
  EXPECT_EQ(d["status"], "aceita");
  EXPECT_EQ(d["closedAt"], today);
  // The text is cut from the first docs.status to the end of the log, so the comparison also shows
  // that the acceptance wrote one line and nothing after it.
  EXPECT_EQ(audit().substr(audit().find("docs.status")), "docs.status {\"id\":" + s(id) + ",\"status\":\"aceita\"}\n");
}

TEST_F(Docs, AcceptingWithoutInstallmentsMakesOneAtSight) {
  // A client name made of blanks counts as absent, so the transaction takes the document's title
  // as its description. The line is worth 500, 499.5 rounded up.
  const int64_t id = saved(draft("contrato", {{"clientName", "   "}, {"items", {item("Logo", 1.5, 333)}}}));
  status_ok(id, "assinado");
  // Closing a document without installments creates one for the whole total, due on the day of the
  // closing and not on the issue day.
  EXPECT_EQ(
      text("SELECT n || '|' || description || '|' || due || '|' || amount FROM installments WHERE document_id = " +
           s(id)),
      "1|À vista|" + today + "|500");
  EXPECT_EQ(text("SELECT description || '|' || notes || '|' || amount FROM transactions"),
            "Site novo|Site novo (1/1)|500");
}

TEST_F(Docs, BilledHoursAreWorthTheirTimeOnTheSheetAndInTheLedger) {
  // 69 min, 1 min and 24 h at R$ 27,50/h, as the billing panel writes them: 1,15 h, a lump of
  // 46 cents (0,02 h would be 55) and 24 h. The time is worth 3163 + 46 + 66000 cents.
  const Json lines = {item("Revisão (1h 09)", 1.15, 2750), item("Ajuste (0h 01)", 1, 46),
                      item("Plantão (24h 00)", 24, 2750)};
  // 1.15 × 2750 is 3162.5. Counted in hundredths that is 115 × 2750 = 316250, plus 50, divided by
  // 100: 3163. As 1.15 has no exact binary form, multiplying the double could land on either side
  // of the half. With 46 and 66000 the total is 69209.
  const int64_t receipt_id = saved(draft("recibo", {{"items", lines}}));
  status_ok(receipt_id, "emitido");
  Json versions = *json_parse(send_json("doc_versions", Json{{"id", receipt_id}}).text);
  EXPECT_EQ(versions[0]["snapshot"]["total"], 69209);

  // Installments must sum to the line's own worth, and the receivable carries it.
  const Json one = {item("Revisão (1h 09)", 1.15, 2750)};
  // 3162 is what rounding down would give. It is one cent short and refused, so the sum check and
  // the ledger have to use the same rounding.
  EXPECT_EQ(save(draft("proposta", {{"items", one}, {"installments", {inst("2026-04-01", 3162)}}})).text,
            "a soma das parcelas precisa ser igual ao total");
  const int64_t p = saved(draft("proposta", {{"items", one}, {"installments", {inst("2026-04-01", 3163)}}}));
  const int64_t at_sight = saved(draft("proposta", {{"items", one}}));
  // One proposal brings its own installment and the other gets one at sight. Both must arrive in
  // the ledger as 3163, since the two amounts take different ways there.
  status_ok(p, "aceita");
  status_ok(at_sight, "aceita");
  EXPECT_EQ(column("SELECT amount FROM transactions ORDER BY id"), (std::vector<std::string>{"3163", "3163"}));
}

TEST_F(Docs, AQuantityWithAnExactHalfHundredthIsWorthWhatThePageShows) {
  // 0,125 is 12.5 hundredths exactly: the page rounds it up to 13, so the line is R$ 130,00 on
  // its screen, and the installment the user types to match must be accepted.
  struct Case {
    double qty;
    int64_t worth;
  };
  // These quantities are exact in binary, so the half is a real one and the direction of rounding
  // decides: 12.5 becomes 13, 37.5 becomes 38 and 112.5 becomes 113 hundredths, each worth 1000
  // cents here.
  for (const Case c : {Case{0.125, 13'000}, Case{0.375, 38'000}, Case{1.125, 113'000}}) {
    SCOPED_TRACE(c.qty);
    const Json line = {item("Consultoria", c.qty, 100'000)};
    EXPECT_EQ(item_value(Item{"x", c.qty, 100'000}), c.worth);
    const Answer matching = save(draft("proposta", {{"items", line}, {"installments", {inst("2026-04-01", c.worth)}}}));
    EXPECT_TRUE(matching.ok) << matching.text;
    // 1000 cents less is the worth with the half hundredth rounded down, 12,000 for 0.125. It must
    // be refused, or both roundings would be accepted.
    EXPECT_EQ(save(draft("proposta", {{"items", line}, {"installments", {inst("2026-04-01", c.worth - 1000)}}})).text,
              "a soma das parcelas precisa ser igual ao total");
  }
}

TEST(ItemValue, EveryRateAndDurationTheBillingPanelWritesIsWorthItsTime) {
  // The panel keeps {h hundredths of an hour, rate} when, counted in integers, it is worth the
  // time, else it writes {1, the time's worth}; the back end must value either line the same.
  int off = 0;
  // Rates from 0 to 100,000 cents in steps of 50, each with every minute count up to a full day:
  // 2001 × 1440 pairs.
  for (int64_t r = 0; r <= 100'000; r += 50)
    for (int64_t m = 1; m <= 1440; ++m) {
      // Adding 30 before dividing by 60 rounds halves up. For 69 min at 2750, h is 6930 / 60 = 115
      // and exact is 189780 / 60 = 3163, and 115 hundredths give 3163 again, so the hours are
      // kept. For 1 min h is 2, worth 55, while exact is 46, so the line becomes a lump of 46.
      const int64_t h = (m * 100 + 30) / 60, exact = (m * r + 30) / 60;
      const Item line =
          (h * r + 50) / 100 == exact ? Item{"x", static_cast<double>(h) / 100, r} : Item{"x", 1.0, exact};
      // `off` counts every mismatch but only the first five are printed, so a rounding error that
      // hits many pairs does not flood the output. The increment sits behind the && and runs for
      // mismatches only.
      if (item_value(line) != exact && ++off <= 5)
        ADD_FAILURE() << m << " min a " << r << ": " << item_value(line) << " ≠ " << exact;
    }
  EXPECT_EQ(off, 0);
  // Single values at the edges: 499.5 rounds up, 0.49 rounds down to nothing, and the largest line
  // that can be saved still fits in 64 bits. A quantity far beyond any bound is held at the
  // maximum instead of overflowing, since items read from the table are not checked against the
  // bounds.
  EXPECT_EQ(item_value(Item{"x", 1.5, 333}), 500);
  EXPECT_EQ(item_value(Item{"x", 0.49, 1}), 0);
  EXPECT_EQ(item_value(Item{"x", 999'999.99, 100'000'000'000}), 99'999'999'000'000'000);
  EXPECT_EQ(item_value(Item{"x", 1e300, 100'000'000'000}), std::numeric_limits<int64_t>::max());
}

TEST_F(Docs, CancellingDropsOnlyOpenReceivables) {
  const int64_t id = saved(draft(
      "proposta", {{"items", {item("Projeto", 1, 900)}},
                   {"installments", {inst("2026-04-01", 300), inst("2026-05-01", 300), inst("2026-06-01", 300)}}}));
  status_ok(id, "aceita");
  // The first installment is marked as received and given a receipt before the cancellation. It is
  // the one of the three whose money has really come in.
  const int64_t tx1 = count("SELECT finance_tx FROM installments WHERE document_id = " + s(id) + " AND n = 1");
  exec("UPDATE transactions SET paid_at = '2026-04-02' WHERE id = " + s(tx1));
  const int64_t rec = std::stoll(receipt(installment_id(id, 1)).text);
  status_ok(id, "cancelado");
  // The received transaction stays and stays linked. The two open ones are deleted and their
  // installments lose the link, but the installment rows themselves remain as part of the
  // cancelled document.
  EXPECT_EQ(column("SELECT n || '|' || coalesce(finance_tx, 'NULL') FROM installments WHERE document_id = " + s(id) +
                   " ORDER BY n"),
            (std::vector<std::string>{"1|" + s(tx1), "2|NULL", "3|NULL"}));
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  // The paid day shown on an installment comes from its linked transaction, so keeping that link
  // is what keeps the day and the receipt visible after the cancellation.
  Json first = listed(id)["installments"][0];
  EXPECT_EQ(first["paidAt"], "2026-04-02");
  EXPECT_EQ(first["receiptId"], rec);
  // A cancelled document may go; its received receivable stays, its receipt loses the link.
  ASSERT_TRUE(send_json("doc_delete", Json{{"id", id}}).ok);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(text("SELECT coalesce(receipt_of, 'NULL') FROM documents WHERE id = " + s(rec)), "NULL");
}

TEST_F(Docs, OneDealEntersTheLedgerOnce) {
  const int64_t co = company("Acme");
  const int64_t o = opp(co, "negociacao");
  // Both documents belong to one deal. The proposal closes first and brings in the money; the
  // contract then closes without any, and not even the installment at sight is created for it.
  const int64_t p = saved(draft("proposta", {{"opportunityId", o}}));
  const int64_t c = saved(draft("contrato", {{"opportunityId", o}}));
  status_ok(p, "aceita");
  status_ok(c, "assinado");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE document_id = " + s(c)), 0);
  // A proposal cancelled before the contract is signed no longer holds the deal's receivables.
  const int64_t o2 = opp(co, "negociacao");
  const int64_t p2 = saved(draft("proposta", {{"opportunityId", o2}}));
  const int64_t c2 = saved(draft("contrato", {{"opportunityId", o2}}));
  status_ok(p2, "aceita");
  status_ok(p2, "cancelado");
  status_ok(c2, "assinado");
  // The cancellation took out the second proposal's open receivable, so the contract brings in its
  // own. With the one of the first deal, the ledger has two rows.
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE finance_tx IS NOT NULL AND document_id = " + s(c2)), 1);
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 2);
}

// A deal won in the CRM with its expected income already has its money in the ledger: the
// acceptance of its proposal adds none, and the listing says so before the user accepts.
TEST_F(Docs, AWinsIncomeIsTheDealsReceivableLikeAnotherDocuments) {
  const int64_t co = company("Acme");
  const Json halves = {inst("2026-04-01", 175000), inst("2026-05-01", 175000)};
  const Json items = {item("Site", 1, 350000)};
  // Creates a deal and wins it. Without the `income` key the win changes the deal but records no
  // money, which is the difference the two halves of the test turn on.
  auto deal = [&](bool with_income) {
    Json o = {{"companyId", co}, {"title", "Site"}, {"stage", "negociacao"}, {"chance", 7}, {"value", 350000}};
    const int64_t id = ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-02"}}));
    Json win = {{"id", id}, {"today", today}};
    if (with_income) win["income"] = {{"due", today}};
    EXPECT_TRUE(send_json("crm_opp_win", win).ok);
    return id;
  };
  auto proposal = [&](int64_t o) {
    return saved(draft("proposta", {{"opportunityId", o}, {"items", items}, {"installments", halves}}));
  };
  // "count sum" in one text, so one comparison catches both a doubled row and a wrong amount.
  // coalesce turns the NULL sum of an empty table into 0.
  auto ledger = [&] { return text("SELECT count(*) || ' ' || coalesce(sum(amount), 0) FROM transactions"); };

  const int64_t won = deal(true);
  ASSERT_EQ(ledger(), "1 350000");
  const int64_t p = proposal(won);
  // The flag is already true while the proposal is a draft, and the acceptance must then do what
  // it announced: the status changes, no installment is linked and the ledger stays at one row of
  // 350000.
  EXPECT_EQ(listed(p)["dealInLedger"], true);
  status_ok(p, "aceita");
  EXPECT_EQ(ledger(), "1 350000") << "the deal's money entered the ledger twice";
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE finance_tx IS NOT NULL AND document_id = " + s(p)), 0);
  EXPECT_EQ(text("SELECT status FROM documents WHERE id = " + s(p)), "aceita");
  // Cancelling the proposal takes nothing out: the income is the win's.
  status_ok(p, "cancelado");
  EXPECT_EQ(ledger(), "1 350000");

  // A win without income leaves the proposal to bring the money in.
  exec("DELETE FROM transactions");
  const int64_t bare = proposal(deal(false));
  EXPECT_EQ(listed(bare)["dealInLedger"], false);
  status_ok(bare, "aceita");
  // Two rows, one per installment of 175000, where the win's income would have been a single row
  // of 350000. The shape of the ledger thus tells who brought the money.
  EXPECT_EQ(ledger(), "2 350000");

  // The win's income removed from the ledger no longer holds the deal.
  exec("DELETE FROM transactions");
  const int64_t again = deal(true);
  exec("DELETE FROM transactions");
  // The deal was won with income, but the row is gone. What counts is the money in the ledger now,
  // not that a win once recorded some, so the proposal is free to bring in its own.
  const int64_t q = proposal(again);
  EXPECT_EQ(listed(q)["dealInLedger"], false);
  status_ok(q, "aceita");
  EXPECT_EQ(ledger(), "2 350000");
}

// The other order: the deal's closing document brought the money in, the deal was reopened and
// won again with its income ticked; the win adds nothing and answers that it recorded none,
// whichever kind of document closed it.
TEST_F(Docs, AWinAfterTheDealsDocumentClosedAddsNoIncome) {
  struct Case {
    const char* name;
    const char* kind;
    const char* closing;
  };
  const Case cases[] = {
      {"an accepted proposal", "proposta", "aceita"},
      {"a signed contract", "contrato", "assinado"},
  };
  const int64_t co = company("Acme");
  auto ledger = [&] { return text("SELECT count(*) || ' ' || coalesce(sum(amount), 0) FROM transactions"); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties documents and ledger between the rows. Companies and deals are left, which does not
    // disturb the sums, since each row makes a deal of its own.
    exec("DELETE FROM documents; DELETE FROM transactions");
    Json o = {{"companyId", co}, {"title", "Site"}, {"stage", "negociacao"}, {"chance", 7}, {"value", 350000}};
    const int64_t opp = ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-02"}}));
    const int64_t d =
        saved(draft(c.kind, {{"opportunityId", opp},
                             {"items", {item("Site", 1, 350000)}},
                             {"installments", {inst("2026-04-01", 175000), inst("2026-05-01", 175000)}}}));
    status_ok(d, c.closing);
    ASSERT_EQ(ledger(), "2 350000");
    // Closing the document has already moved the deal to won, so it must first be moved back to a
    // negotiation before it can be won a second time, now with the income ticked.
    auto reopen_and_win = [&] {
      EXPECT_TRUE(
          send_json("crm_opp_move", Json{{"id", opp}, {"stage", "negociacao"}, {"ord", 0}, {"today", today}}).ok);
      return send_json("crm_opp_win", Json{{"id", opp}, {"today", today}, {"income", {{"due", today}}}});
    };
    Answer won = reopen_and_win();
    ASSERT_TRUE(won.ok) << won.text;
    // The answer "null" tells the caller that the win recorded no transaction. The win itself
    // still goes through, as the stage checked below shows.
    EXPECT_EQ(won.text, "null");
    EXPECT_EQ(ledger(), "2 350000") << "the deal's money entered the ledger twice";
    EXPECT_EQ(text("SELECT stage FROM opportunities WHERE id = " + s(opp)), "ganho");

    // Once the document is cancelled its open installments go, and a win brings the money in.
    status_ok(d, "cancelado");
    // The document's two open installments left the ledger with it, so nothing holds the deal any
    // more and the next win records one row with the deal's full value of 350000.
    ASSERT_EQ(ledger(), "0 0");
    EXPECT_NE(reopen_and_win().text, "null");
    EXPECT_EQ(ledger(), "1 350000");
  }
}

// The listing answers what the acceptance will do: another document of the deal holding
// receivables holds it for every other one, never for itself; no deal, nothing held.
TEST_F(Docs, TheListingTellsWhetherTheDealsReceivablesAreInTheLedger) {
  const int64_t co = company("Acme");
  const int64_t o = opp(co, "negociacao");
  const int64_t p = saved(draft("proposta", {{"opportunityId", o}}));
  const int64_t c = saved(draft("contrato", {{"opportunityId", o}}));
  const int64_t alone = saved(draft("proposta"));
  EXPECT_EQ(listed(p)["dealInLedger"], false);
  EXPECT_EQ(listed(c)["dealInLedger"], false);
  status_ok(p, "aceita");
  // After the acceptance the money is the proposal's own, so its flag stays false while the
  // contract's turns true. Without leaving out the document itself, a proposal would appear
  // blocked by its own receivables.
  EXPECT_EQ(listed(p)["dealInLedger"], false);
  EXPECT_EQ(listed(c)["dealInLedger"], true);
  EXPECT_EQ(listed(alone)["dealInLedger"], false);
  status_ok(c, "assinado");
  EXPECT_EQ(count("SELECT count(*) FROM transactions"), 1);
}

// One job booked in the ledger once, whichever of its documents close and in what order: the
// client's R$ 10.000,00 leave R$ 10.000,00 to receive, and the deal is worth what was accepted.
TEST_F(Docs, OneJobMoneyOnce) {
  const Json items = {item("Site", 1, 1'000'000)};
  // 1,000,000 does not divide by three, so the first installment carries the extra cent: 333,334 +
  // 333,333 + 333,333. A different split would be refused on saving.
  const Json three = {inst("2026-04-01", 333'334), inst("2026-05-01", 333'333), inst("2026-06-01", 333'333)};
  struct Step {
    char doc;  // 'P' the proposal, 'C' the contract
    const char* to;
  };
  struct Case {
    const char* name;
    bool contract_on_deal;  // the contract tied to the deal, as the proposal is
    bool won_with_income;   // the deal won in the CRM with its income before any document closes
    std::vector<Step> steps;
    const char* ledger;  // "count sum" of the open receivables afterwards
    int64_t deal_value;
  };
  // The deal starts at 1,850,000, so the value column shows whether the accepted documents
  // replaced it with their 1,000,000. When the win brought the income first, neither document
  // does, and both ledger and deal keep 1,850,000. Cancelling the contract changes nothing, since
  // the money is held by the proposal. Cancelling both empties the ledger but does not restore the
  // deal's former value. A contract not tied to the deal cannot be recognised as the same job and
  // books three more rows.
  const Case cases[] = {
      {"proposal alone", true, false, {{'P', "aceita"}}, "3 1000000", 1'000'000},
      {"contract alone", true, false, {{'C', "assinado"}}, "3 1000000", 1'000'000},
      {"proposal then the contract tied to its won deal",
       true,
       false,
       {{'P', "aceita"}, {'C', "assinado"}},
       "3 1000000",
       1'000'000},
      {"proposal and contract drafted together on the deal (the Modelos pair)",
       true,
       false,
       {{'C', "enviada"}, {'P', "aceita"}, {'C', "assinado"}},
       "3 1000000",
       1'000'000},
      {"the tied contract signed then cancelled",
       true,
       false,
       {{'P', "aceita"}, {'C', "assinado"}, {'C', "cancelado"}},
       "3 1000000",
       1'000'000},
      {"both cancelled",
       true,
       false,
       {{'P', "aceita"}, {'C', "assinado"}, {'C', "cancelado"}, {'P', "cancelado"}},
       "0 0",
       1'000'000},
      {"the deal's win brought its income first",
       true,
       true,
       {{'P', "aceita"}, {'C', "assinado"}},
       "1 1850000",
       1'850'000},
      {"a contract left off the deal books again",
       false,
       false,
       {{'P', "aceita"}, {'C', "assinado"}},
       "6 2000000",
       1'000'000},
  };
  const int64_t co = company("Acme");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM documents; DELETE FROM transactions");
    Json o = {{"companyId", co}, {"title", "Site"}, {"stage", "negociacao"}, {"chance", 7}, {"value", 1'850'000}};
    const int64_t deal = ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-02"}}));
    if (c.won_with_income) {
      ASSERT_TRUE(send_json("crm_opp_win", Json{{"id", deal}, {"today", today}, {"income", {{"due", today}}}}).ok);
    }
    const int64_t p = saved(
        draft("proposta", {{"companyId", co}, {"opportunityId", deal}, {"items", items}, {"installments", three}}));
    Json contract = draft("contrato", {{"companyId", co}, {"items", items}, {"installments", three}});
    // Left out, the contract shares only the company with the proposal. That is not enough to join
    // them, which is why the last row of the table ends with six receivables.
    if (c.contract_on_deal) contract["opportunityId"] = deal;
    const int64_t k = saved(contract);
    for (const Step& step : c.steps) status_ok(step.doc == 'P' ? p : k, step.to);
    // Only open receivables are counted. No row of this test pays one, so this is also the whole
    // ledger.
    EXPECT_EQ(text("SELECT count(*) || ' ' || coalesce(sum(amount), 0) FROM transactions WHERE paid_at IS NULL"),
              c.ledger);
    EXPECT_EQ(count("SELECT value FROM opportunities WHERE id = " + s(deal)), c.deal_value);
  }
}

// The accepted document sets the value of the deal whose money it brought in, once; a monthly deal
// keeps its value of one month.
TEST_F(Docs, TheAcceptedProposalSetsItsDealsValue) {
  const int64_t co = company("Acme");
  struct Case {
    const char* name;
    bool monthly;
    int64_t value;
    int64_t after;
  };
  // 1,665,000 is the worth of the accepted proposal. It replaces a higher value as well as a
  // missing one, but a monthly deal keeps its 200,000, which stands for one month and not for the
  // whole of the document.
  const Case cases[] = {
      {"a deal of another value", false, 1'850'000, 1'665'000},
      {"a deal of no value", false, 0, 1'665'000},
      {"a monthly deal", true, 200'000, 200'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json o = {{"companyId", co}, {"title", "Site"},  {"stage", "proposta"},
              {"chance", 7},     {"value", c.value}, {"monthly", c.monthly}};
    const int64_t deal = ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-02"}}));
    const int64_t p = saved(draft("proposta", {{"opportunityId", deal}, {"items", {item("Site", 1, 1'665'000)}}}));
    status_ok(p, "aceita");
    EXPECT_EQ(count("SELECT value FROM opportunities WHERE id = " + s(deal)), c.after);
    // The stage goes to won for the monthly deal too: its value is spared, the win is not.
    EXPECT_EQ(text("SELECT stage FROM opportunities WHERE id = " + s(deal)), "ganho");
  }
}

// Where billed hours leave their money, counted once: 5 h 01 at R$ 180,00/h is R$ 903,00.
TEST_F(Docs, BilledHoursLeaveTheirMoneyWhereItIsTracked) {
  // The three places where billed hours can leave their money: a receipt that records its own
  // income, a receipt tied to an income already in the ledger, and a proposal whose acceptance
  // makes a receivable.
  enum Target { receipt_new, receipt_tied, proposal_accepted };
  struct Case {
    const char* name;
    Target target;
    bool cancel_after;
    const char* ledger;  // "received paid-day | owed" of the `in` rows afterwards
    bool billed;
  };
  const Case cases[] = {
      {"a new receipt records what was received on its day", receipt_new, false, "90300 2026-03-09 | 0", true},
      {"a receipt tied to the statement's row adds nothing", receipt_tied, false, "90300 2026-03-07 | 0", true},
      {"hours on a proposal are owed once it is accepted", proposal_accepted, false, " | 90300", true},
      {"a cancelled receipt takes out what it recorded", receipt_new, true, " | 0", false},
      {"a cancelled tied receipt leaves the statement's row", receipt_tied, true, "90300 2026-03-07 | 0", false},
      {"a cancelled proposal takes out what is owed", proposal_accepted, true, " | 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM time_entries; DELETE FROM documents; DELETE FROM transactions");
    Json entry = {{"scope", "personal"}, {"title", "Layout"}, {"day", "2026-03-05"},
                  {"minutes", 301},      {"billable", true},  {"rate", 18'000}};
    const int64_t e = ok_id("hours_save", json_write(Json{{"entry", entry}}));
    // A lump and not hours: 301 minutes round to 5.02 h, worth 90,360 at this rate, while the time
    // is worth 301 × 18,000 / 60 = 90,300.
    const Json lines = {item("Layout (5h 01)", 1, 90'300)};
    const bool receipt = c.target != proposal_accepted;
    const int64_t d = saved(draft(receipt ? "recibo" : "proposta", {{"issuedAt", "2026-03-09"}, {"items", lines}}));
    // The hours are attached while the document is still a draft. The closing below relies on
    // that: it is what makes issuing a receipt record money at all.
    ASSERT_TRUE(send_json("hours_bill", Json{{"ids", {e}}, {"document", d}}).ok);
    EXPECT_EQ(listed(d)["billsHours"], true);
    // 0 stands for no tied row. The `income` key is then left out of the request further down
    // instead of being sent as 0.
    int64_t row = 0;
    if (c.target == receipt_tied) {
      Json tx = {{"scope", "personal"}, {"kind", "in"},        {"description", "PIX Acme"},
                 {"amount", 90'300},    {"due", "2026-03-07"}, {"paidAt", "2026-03-07"}};
      row = ok_id("finance_save", json_write(Json{{"tx", tx}}));
    }
    // The day of the request is 2026-03-10, but the new receipt's income is expected on
    // 2026-03-09, the document's issue day. The tied row keeps its own 2026-03-07, so the three
    // days tell the sources apart.
    Json args = {{"id", d}, {"status", receipt ? "emitido" : "aceita"}, {"today", today}};
    if (row) args["income"] = row;
    Answer a = send_json("doc_status", args);
    ASSERT_TRUE(a.ok) << a.text;
    if (c.cancel_after) status_ok(d, "cancelado");
    // Builds one text from two queries: the received rows with their days and the sum still owed.
    // With nothing received the first part is empty, hence expectations that begin with a blank,
    // such as " | 0".
    EXPECT_EQ(text("SELECT coalesce(group_concat(amount || ' ' || paid_at), '') FROM transactions WHERE kind = 'in' "
                   "AND paid_at IS NOT NULL") +
                  " | " +
                  text("SELECT coalesce(sum(amount), 0) FROM transactions WHERE kind = 'in' AND paid_at IS NULL"),
              c.ledger);
    // Hours count as billed while their document is not cancelled, so a cancellation frees them to
    // be billed again without the entry being touched by this test.
    EXPECT_EQ(count("SELECT count(*) FROM time_entries t JOIN documents x ON x.id = t.document_id "
                    "WHERE x.status <> 'cancelado'"),
              c.billed ? 1 : 0);
  }
}

// The income a receipt of hours is tied to is the receipt's money: received, of this scope, of its
// amount and of no other document.
TEST_F(Docs, AReceiptOfHoursTiesOnlyToAReceivedIncomeOfItsAmount) {
  // By default an income that would fit: received, personal and of 90,300 cents, the worth of the
  // hours. Each case spoils one of these with `extra`, so a refusal can have only that one cause.
  auto income = [&](Json extra) {
    Json tx = {{"scope", "personal"}, {"kind", "in"},        {"description", "PIX"},
               {"amount", 90'300},    {"due", "2026-03-07"}, {"paidAt", "2026-03-07"}};
    tx.update(extra);
    return ok_id("finance_save", json_write(Json{{"tx", tx}}));
  };
  // Every call makes its own time entry as well as its own receipt, so a second receipt does not
  // have to share the hours of the first.
  auto hours_receipt = [&] {
    Json entry = {{"scope", "personal"}, {"title", "Layout"}, {"day", "2026-03-05"},
                  {"minutes", 301},      {"billable", true},  {"rate", 18'000}};
    const int64_t e = ok_id("hours_save", json_write(Json{{"entry", entry}}));
    const int64_t d = saved(draft("recibo", {{"items", {item("Layout (5h 01)", 1, 90'300)}}}));
    EXPECT_TRUE(send_json("hours_bill", Json{{"ids", {e}}, {"document", d}}).ok);
    return d;
  };
  auto issue = [&](int64_t d, int64_t tx) {
    return send_json("doc_status", Json{{"id", d}, {"status", "emitido"}, {"today", today}, {"income", tx}});
  };
  const int64_t d = hours_receipt();
  struct Case {
    const char* name;
    int64_t tx;
    std::string message;
  };
  // The incomes are created while the table is being built, so all of them exist before the first
  // attempt. One receipt serves all rows, since a refusal leaves it a draft. The message about
  // another amount names both sums, 90,000 and 90,300 cents written as reais.
  const Case cases[] = {
      {"no such row", 999'999, "lançamento não encontrado"},
      {"not yet received", income({{"paidAt", nullptr}}), "escolha uma entrada já recebida deste escopo"},
      {"an expense", income({{"kind", "out"}}), "escolha uma entrada já recebida deste escopo"},
      {"another scope", income({{"scope", "org:acme"}}), "escolha uma entrada já recebida deste escopo"},
      {"another amount", income({{"amount", 90'000}}),
       "o lançamento é de R$ 900,00 e o recibo de R$ 903,00: escolha um do mesmo valor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(issue(d, c.tx).text, c.message) << c.name;
    EXPECT_EQ(text("SELECT status FROM documents WHERE id = " + s(d)), "rascunho") << c.name;
  }
  const int64_t row = income(Json::object());
  ASSERT_TRUE(issue(d, row).ok);
  // The row now belongs to the first receipt. The second one has hours of the same worth and would
  // fit in every other respect, so this refusal comes from the existing link alone.
  EXPECT_EQ(issue(hours_receipt(), row).text, "este lançamento já está ligado a outro documento");
  // A receipt of no hours records nothing and ties to nothing.
  const int64_t plain = saved(draft("recibo"));
  EXPECT_EQ(issue(plain, income(Json::object())).text, "só um recibo de horas faturadas se liga a um lançamento");
  // The refusal above left the receipt a draft, so it can still be issued without an income. It
  // then makes no installment, unlike a proposal or contract, which would get one at sight.
  status_ok(plain, "emitido");
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE document_id = " + s(plain)), 0);
  // Nor does an acceptance.
  const int64_t proposal = saved(draft("proposta"));
  EXPECT_EQ(
      send_json("doc_status", Json{{"id", proposal}, {"status", "aceita"}, {"today", today}, {"income", row}}).text,
      "só um recibo de horas faturadas se liga a um lançamento");
  EXPECT_EQ(text("SELECT status FROM documents WHERE id = " + s(proposal)), "rascunho");
}

TEST_F(Docs, CancellingTheHolderHandsTheDealsReceivablesToTheDocumentThatStands) {
  const Json three = {inst("2026-04-01", 300), inst("2026-05-01", 300), inst("2026-06-01", 300)};
  const Json items = {item("Projeto", 1, 900)};
  struct Case {
    const char* name;
    Json contract_installments;
    // "document n tx receipt" of every installment of the two documents after the cancel
    std::vector<std::string> links;
  };
  // Rows are matched by due day and amount. In the last case the 300 of April matches and takes
  // over the link. The 600 of May matches nothing, so the proposal's second and third installments
  // move to the contract with their numbers, and number 2 appears there twice. The proposal keeps
  // a row only where the contract had one of its own to link.
  const Case cases[] = {
      {"a contract without installments takes the proposal's",
       Json::array(),
       {"C 1 tx1 receipt", "C 2 tx2 -", "C 3 tx3 -"}},
      {"a contract of the same schedule links its own",
       three,
       {"C 1 tx1 receipt", "C 2 tx2 -", "C 3 tx3 -", "P 1 - -", "P 2 - -", "P 3 - -"}},
      {"a contract of another schedule links what matches and takes the rest",
       Json{inst("2026-04-01", 300), inst("2026-05-01", 600)},
       {"C 1 tx1 receipt", "C 2 - -", "C 2 tx2 -", "C 3 tx3 -", "P 1 - -"}},
  };
  const int64_t co = company("Acme");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM documents; DELETE FROM transactions");
    const int64_t o = opp(co, "negociacao");
    const int64_t p = saved(draft("proposta", {{"opportunityId", o}, {"items", items}, {"installments", three}}));
    const int64_t k =
        saved(draft("contrato", {{"opportunityId", o}, {"items", items}, {"installments", c.contract_installments}}));
    // The order decides who holds the money: the proposal closes first and makes the three
    // receivables, and the contract is signed without any. In the first case the contract has no
    // installment at all at this point.
    status_ok(p, "aceita");
    status_ok(k, "assinado");
    const std::vector<std::string> txs = column("SELECT id FROM transactions ORDER BY id");
    ASSERT_EQ(txs.size(), 3u);
    // One receivable is paid and has a receipt, so the handover has to carry over the payment and
    // the receipt's link as well as open rows.
    exec("UPDATE transactions SET paid_at = '2026-04-02' WHERE id = " + txs[0]);
    const int64_t rec = std::stoll(receipt(installment_id(p, 1)).text);

    status_ok(p, "cancelado");
    // Cancelling normally deletes the open receivables. As the signed contract still stands, the
    // same three ids must be left, not deleted and written anew.
    EXPECT_EQ(column("SELECT id FROM transactions ORDER BY id"), txs) << "no receivable leaves the ledger";
    // Transaction ids differ from one pass of the loop to the next, so they are turned into the
    // names tx1 to tx3 that the table can state in advance.
    const std::string tx_name = "CASE i.finance_tx WHEN " + txs[0] + " THEN 'tx1' WHEN " + txs[1] +
                                " THEN 'tx2' WHEN " + txs[2] + " THEN 'tx3' ELSE '-' END";
    // Sorted so that the result is fixed: the contract's rows first, because the comparison with
    // the proposal's id gives 0 for them, then by number, and an unlinked row before a linked one
    // of the same number.
    EXPECT_EQ(
        column("SELECT CASE i.document_id WHEN " + s(p) + " THEN 'P' ELSE 'C' END || ' ' || i.n || ' ' || " + tx_name +
               " || ' ' || CASE WHEN r.id IS NULL THEN '-' ELSE 'receipt' END "
               "FROM installments i LEFT JOIN documents r ON r.receipt_of = i.id "
               "WHERE i.document_id IN (" +
               s(p) + ", " + s(k) + ") ORDER BY i.document_id = " + s(p) + ", i.n, i.finance_tx IS NOT NULL"),
        c.links);
    EXPECT_EQ(count("SELECT count(*) FROM documents WHERE id = " + s(rec) + " AND status = 'emitido'"), 1);
    // The receipt now counts for the contract's first installment. Without moving its link, the
    // same payment could be given a second receipt here.
    EXPECT_EQ(receipt(installment_id(k, 1)).text, "esta parcela já tem recibo");

    // The contract now holds the deal: a third document makes none, and cancelling the contract
    // with nothing else standing takes the open ones out.
    const int64_t third = saved(draft("contrato", {{"opportunityId", o}, {"items", items}}));
    status_ok(third, "assinado");
    // Still three: the contract counts as the holder just as the proposal did. Cancelling the
    // third document takes nothing out, and cancelling the contract then removes the open two and
    // leaves the paid one.
    EXPECT_EQ(count("SELECT count(*) FROM transactions"), 3);
    status_ok(third, "cancelado");
    status_ok(k, "cancelado");
    EXPECT_EQ(column("SELECT id FROM transactions ORDER BY id"), std::vector<std::string>{txs[0]});
  }
}

TEST_F(Docs, CrmFollowsSendingAndAcceptance) {
  const int64_t co = company("Acme");
  struct Case {
    std::string stage, kind, to, after;
  };
  // Sending lifts a deal that has not got that far to the proposal stage with a chance of 60. A
  // deal already in negotiation is not pulled back and keeps its 7. Closing wins the deal with 100
  // from whatever open stage, by a proposal or a contract alike.
  const Case cases[] = {
      {"diagnostico", "contrato", "enviada", "proposta|60"}, {"identificado", "proposta", "enviada", "proposta|60"},
      {"negociacao", "contrato", "enviada", "negociacao|7"}, {"negociacao", "proposta", "aceita", "ganho|100"},
      {"contato", "contrato", "assinado", "ganho|100"},
  };
  for (const auto& c : cases) {
    const int64_t o = opp(co, c.stage);
    const int64_t ord = count("SELECT ord FROM opportunities WHERE id = " + s(o));
    const int64_t id = saved(draft(c.kind, {{"opportunityId", o}}));
    status_ok(id, c.to);
    EXPECT_EQ(text("SELECT stage || '|' || chance FROM opportunities WHERE id = " + s(o)), c.after) << c.stage;
    // The place within the column is left as it was, even when the stage changes.
    EXPECT_EQ(count("SELECT ord FROM opportunities WHERE id = " + s(o)), ord);
  }
  // A lost deal stays lost; the receivables are still made.
  const int64_t lost = opp(co, "negociacao");
  ASSERT_TRUE(send_json("crm_opp_lose", Json{{"id", lost}, {"today", today}, {"reason", "preço"}}).ok);
  const int64_t id = saved(draft("proposta", {{"opportunityId", lost}}));
  status_ok(id, "aceita");
  EXPECT_EQ(text("SELECT stage FROM opportunities WHERE id = " + s(lost)), "perdido");
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE finance_tx IS NOT NULL AND document_id = " + s(id)), 1);
}

// --- receipts ---

TEST_F(Docs, ReceiptOfAReceivedInstallment) {
  // Six contracts go first so that the tested one is number 7, which the receipt's text must show
  // filled up to four digits as 0007.
  for (int i = 0; i < 6; ++i) saved(draft("contrato"));
  const int64_t id = saved(draft(
      "contrato", {{"title", "Manutenção"},
                   {"items", {item("Mensal", 3, 1000)}},
                   {"installments", {inst("2026-04-01", 1000), inst("2026-05-01", 1000), inst("2026-06-01", 1000)}}}));
  ASSERT_EQ(count("SELECT number FROM documents WHERE id = " + s(id)), 7);
  EXPECT_EQ(receipt(installment_id(id, 2)).text,
            "a parcela ainda não foi recebida: marque \"Recebi\" em Finanças antes");  // no receivable yet
  status_ok(id, "assinado");
  const int64_t inst2 = installment_id(id, 2);
  // The contract is signed now and the receivable exists, but it has no paid day. The answer is
  // the same as before the signing, when there was no receivable at all.
  EXPECT_EQ(receipt(inst2).text, "a parcela ainda não foi recebida: marque \"Recebi\" em Finanças antes");
  EXPECT_EQ(receipt(999999).text, "parcela não encontrada");
  exec("UPDATE transactions SET paid_at = '2026-05-03' WHERE id = (SELECT finance_tx FROM installments WHERE id = " +
       s(inst2) + ")");
  Answer a = receipt(inst2);
  ASSERT_TRUE(a.ok) << a.text;
  const int64_t rid = std::stoll(a.text);
  Json r = listed(rid);
  // The receipt is built from the installment: its number starts the receipts' own series at 1,
  // although seven contracts exist, and its single line is worth that installment. It is issued on
  // the day the money came in, 2026-05-03, and closed on the day of the request.
  EXPECT_EQ(r["title"], "Recibo · Manutenção");
  EXPECT_EQ(r["kind"], "recibo");
  EXPECT_EQ(r["number"], 1);
  // The raw string needs the delimiter j because the text itself contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(r["items"],
            Json::parse(R"j([{"name":"Parcela 2/3 de \"Manutenção\" (contrato nº 0007)","qty":1.0,"value":1000}])j"));
  EXPECT_EQ(r["issuedAt"], "2026-05-03");
  EXPECT_EQ(r["status"], "emitido");
  EXPECT_EQ(r["closedAt"], today);
  EXPECT_EQ(r["receiptOf"], inst2);
  EXPECT_EQ(listed(id)["installments"][1]["receiptId"], rid);
  EXPECT_EQ(receipt(inst2).text, "esta parcela já tem recibo");
  EXPECT_NE(audit().find("docs.receipt {\"id\":" + s(rid) + ",\"installment\":" + s(inst2) + "}"), std::string::npos);
  // An issued receipt is not deleted; cancelled, it frees the installment.
  EXPECT_EQ(send_json("doc_delete", Json{{"id", rid}}).text, "cancele antes de apagar: as parcelas estão em Finanças");
  status_ok(rid, "cancelado");
  // The cancelled receipt no longer counts, so the installment shows none and a new one can be
  // made for the same payment.
  EXPECT_TRUE(listed(id)["installments"][1]["receiptId"].is_null());
  EXPECT_TRUE(receipt(inst2).ok);
}

TEST_F(Docs, ReceiptThatFailsToIssueStaysADraftThatTheNextCallIssues) {
  const int64_t id = saved(draft("proposta"));
  status_ok(id, "aceita");
  const int64_t i1 = installment_id(id, 1);
  exec("UPDATE transactions SET paid_at = '2026-04-02'");
  // Making a receipt takes two steps: a draft linked to the installment is stored, then it is
  // issued. A malformed day fails in the second step, so the draft stays behind with its link.
  EXPECT_EQ(receipt(i1, "10/03/2026").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(text("SELECT status FROM documents WHERE receipt_of = " + s(i1)), "rascunho");
  const int64_t rid = count("SELECT id FROM documents WHERE receipt_of = " + s(i1));
  Answer again = receipt(i1);
  ASSERT_TRUE(again.ok) << again.text;
  // The next call finds the linked draft and issues it instead of making another, hence the same
  // id and a single receipt. The refusal for an existing receipt applies only once it has been
  // issued, as the last line shows.
  EXPECT_EQ(again.text, s(rid));
  EXPECT_EQ(count("SELECT count(*) FROM documents WHERE kind = 'recibo'"), 1);
  EXPECT_EQ(text("SELECT status || ' ' || closed_at FROM documents WHERE id = " + s(rid)), "emitido " + today);
  EXPECT_NE(audit().find("docs.receipt {\"id\":" + s(rid) + ",\"installment\":" + s(i1) + "}"), std::string::npos);
  EXPECT_EQ(receipt(i1).text, "esta parcela já tem recibo");
}

TEST_F(Docs, ReceiptIsCreatedLinkedOrNotAtAll) {
  const int64_t id = saved(draft("proposta"));
  status_ok(id, "aceita");
  const int64_t i1 = installment_id(id, 1);
  exec("UPDATE transactions SET paid_at = '2026-04-02'");
  // The link fails after the receipt's row was written, as a crash there would leave it.
  exec(
      "CREATE TEMP TRIGGER link_fails BEFORE UPDATE OF receipt_of ON documents "
      "BEGIN SELECT RAISE(ABORT, 'falha simulada'); END");
  EXPECT_EQ(receipt(i1).text, "falha simulada");
  // The row had been inserted when the trigger stopped the link, so it can only be absent because
  // both were undone together. A receipt left without its link could not be found by the next
  // call, which would then make a second one.
  EXPECT_EQ(count("SELECT count(*) FROM documents WHERE kind = 'recibo'"), 0);
  exec("DROP TRIGGER temp.link_fails");
  Answer a = receipt(i1);
  ASSERT_TRUE(a.ok) << a.text;
  // Number 1 shows that the failed attempt has not used up a number.
  EXPECT_EQ(column("SELECT number || ' ' || status || ' ' || receipt_of FROM documents WHERE kind = 'recibo'"),
            std::vector<std::string>{"1 emitido " + s(i1)});
}

TEST_F(Docs, DeleteOfAnUnknownIdIsAudited) {
  // Deleting what does not exist is a success, so repeating a deletion does no harm to the caller.
  // It is still logged, and the comparison with the whole log shows that this is the only line.
  EXPECT_TRUE(send_json("doc_delete", Json{{"id", 4242}}).ok);
  EXPECT_EQ(audit(), "docs.delete {\"id\":4242}\n");
}

// --- versions ---

TEST_F(Docs, VersionsKeepWhatWasSent) {
  const int64_t id = saved(draft("proposta", {{"items", {item("Projeto", 1.5, 333)}}}));
  status_ok(id, "enviada");
  // The edit of a sent document opens version 2 with a total of 700, while version 1 must keep the
  // 500 that was sent, 1.5 × 333 rounded. The second sending has another day so that the two notes
  // can be told apart.
  Json edited = draft("proposta", {{"id", id}, {"title", "Site novo v2"}, {"items", {item("Projeto", 1, 700)}}});
  ASSERT_TRUE(save(edited).ok);
  ASSERT_TRUE(status(id, "enviada", "2026-03-12").ok);
  Answer a = send_json("doc_versions", Json{{"id", id}});
  ASSERT_TRUE(a.ok) << a.text;
  Json list = *json_parse(a.text);
  ASSERT_EQ(list.size(), 2u);
  // The newest version comes first, so index 1 is the older one throughout this test.
  EXPECT_EQ(list[0]["version"], 2);
  EXPECT_EQ(list[0]["note"], "Enviada em 2026-03-12");
  EXPECT_EQ(list[1]["version"], 1);
  EXPECT_EQ(list[1]["note"], "Enviada em " + today);
  EXPECT_EQ(list[1]["snapshot"]["total"], 500);
  EXPECT_EQ(list[1]["snapshot"]["title"], "Site novo");
  // Stored compact with keys in alphabetical order.
  EXPECT_EQ(text("SELECT snapshot FROM document_versions WHERE version = 1"),
            "{\"body\":\"\",\"clientDoc\":\"\",\"clientName\":\"\",\"installments\":[],\"issuedAt\":\"2026-03-01\","
            "\"items\":[{\"name\":\"Projeto\",\"qty\":1.5,\"value\":333}],\"payment\":\"\",\"title\":\"Site novo\","
            "\"total\":500,\"validDays\":15}");
  // Acceptance replaces the row of the same version.
  status_ok(id, "aceita");
  list = *json_parse(send_json("doc_versions", Json{{"id", id}}).text);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["note"], "Aceita em " + today);
  // The snapshot includes the installment at sight, so it must be taken after the acceptance has
  // created it.
  EXPECT_EQ(list[0]["snapshot"]["installments"][0]["description"], "À vista");
  exec("UPDATE document_versions SET snapshot = 'quebrado' WHERE version = 1");
  list = *json_parse(send_json("doc_versions", Json{{"id", id}}).text);
  // A snapshot that does not parse is answered as null in its place, so one damaged row does not
  // hide the other versions. A document that does not exist gives an empty list instead of an
  // error.
  EXPECT_TRUE(list[1]["snapshot"].is_null());
  EXPECT_EQ(send_json("doc_versions", Json{{"id", 999}}).text, "[]");
}

// --- brand ---

TEST_F(Docs, BrandChecksInOrder) {
  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  struct Case {
    const char* what;
    std::string scope;
    Json data;
    std::string message;  // empty: accepted
  };
  // Each row sends a brand of its own, and an empty colour is accepted as none chosen. An image
  // needs at least one character after its prefix, and a blank inside is refused. A font that is a
  // text must not be empty, but the number 3 passes. The last row has two faults and answers with
  // the size, so that check comes before the colour's.
  const Case cases[] = {
      {"colour", "personal", {{"color", "#2238c4"}, {"color2", ""}}, ""},
      {"short colour", "personal", {{"color", "#2238C"}}, "cor no formato #2238C4"},
      {"support colour", "personal", {{"color2", "2238C4a"}}, "cor no formato #2238C4"},
      {"bad scope", "org:", Json::object(), "escopo inválido"},
      {"not an object", "personal", Json::array(), "marca inválida"},
      {"logo", "personal", {{"logo", png}, {"signature", "data:image/svg+xml;base64,PHN2Zz4="}}, ""},
      {"jpg short form",
       "personal",
       {{"logoDark", "data:image/jpg;base64,AAAA"}},
       "imagem inválida: use PNG, JPG, WEBP ou SVG de até 1 MB"},
      {"prefix alone",
       "personal",
       {{"logo", "data:image/png;base64,"}},
       "imagem inválida: use PNG, JPG, WEBP ou SVG de até 1 MB"},
      {"bad char",
       "personal",
       {{"logo", "data:image/png;base64,AA AA"}},
       "imagem inválida: use PNG, JPG, WEBP ou SVG de até 1 MB"},
      {"image too long",
       "personal",
       {{"logo", "data:image/png;base64," + std::string(1'400'001, 'A')}},
       "imagem inválida: use PNG, JPG, WEBP ou SVG de até 1 MB"},
      {"font", "personal", {{"font", ""}}, "letra dos títulos inválida"},
      {"font number", "personal", {{"font", 3}}, ""},
      {"templates null", "personal", {{"templates", nullptr}}, "modelo de folha inválido"},
      {"templates key", "personal", {{"templates", {{"fatura", "faixa"}}}}, "modelo de folha inválido"},
      {"templates ok", "personal", {{"templates", {{"recibo", "minimal"}, {"proposta", "faixa"}}}}, ""},
      {"too big", "personal", {{"x", std::string(4'499'993, 'a')}}, "marca grande demais: use imagens de até 1 MB"},
      {"size before colour",
       "personal",
       {{"color", "x"}, {"x", std::string(4'500'000, 'a')}},
       "marca grande demais: use imagens de até 1 MB"},
  };
  for (const auto& c : cases) {
    Answer a = send_json("doc_brand_save", Json{{"scope", c.scope}, {"data", c.data}});
    // An empty message stands for acceptance, so one table can hold both outcomes, and the text is
    // compared only for refusals.
    EXPECT_EQ(a.ok, c.message.empty()) << c.what << ": " << a.text;
    if (!c.message.empty()) {
      EXPECT_EQ(a.text, c.message) << c.what;
    }
  }
  // {"x":"…"} with 4,499,993 letters is 4,500,001 bytes; one fewer fits.
  EXPECT_TRUE(send_json("doc_brand_save", Json{{"scope", "org:a"}, {"data", {{"x", std::string(4'499'992, 'a')}}}}).ok);
}

TEST_F(Docs, BrandRoundTrip) {
  // A scope that never saved a brand answers an empty object, not an error, so a reader needs no
  // special case for it.
  EXPECT_EQ(send_json("doc_brand_get", Json{{"scope", "org:nunca"}}).text, "{}");
  ASSERT_TRUE(
      send_json("doc_brand_save", Json{{"scope", "personal"}, {"data", {{"name", "Ana"}, {"color", "#2238c4"}}}}).ok);
  EXPECT_EQ(text("SELECT data FROM doc_brands WHERE scope = 'personal'"), "{\"color\":\"#2238c4\",\"name\":\"Ana\"}");
  EXPECT_EQ(send_json("doc_brand_get", Json{{"scope", "personal"}}).text, "{\"color\":\"#2238c4\",\"name\":\"Ana\"}");
  // Saving replaces the whole brand: the colour stored before is gone, as it was not sent again. A
  // caller that changes one key has to send the others along.
  ASSERT_TRUE(send_json("doc_brand_save", Json{{"scope", "personal"}, {"data", {{"name", "Bia"}}}}).ok);
  EXPECT_EQ(send_json("doc_brand_get", Json{{"scope", "personal"}}).text, "{\"name\":\"Bia\"}");
  exec("UPDATE doc_brands SET data = 'quebrado'");
  // A stored text that does not parse is answered like a missing brand, with an empty object.
  EXPECT_EQ(send_json("doc_brand_get", Json{{"scope", "personal"}}).text, "{}");
}

}  // namespace

namespace {

TEST_F(Docs, ListIsNewestWrittenFirst) {
  const int64_t a = saved(draft("proposta"));
  const int64_t b = saved(draft("contrato"));
  // Moves the older document's time of change far ahead. It was created first, so it can only come
  // first in the list if the order follows updated_at and not the id.
  exec("UPDATE documents SET updated_at = '2030-01-01T00:00:00.000Z' WHERE id = " + s(a));
  Json list = *json_parse(send_json("doc_list", Json{{"scope", "personal"}}).text);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], a);
  EXPECT_EQ(list[1]["id"], b);
  EXPECT_EQ(list[0].size(), 25u);  // the record's 23 keys, then dealInLedger and billsHours
  EXPECT_EQ(list[0]["dealInLedger"], false);
  EXPECT_EQ(list[0]["billsHours"], false);
  EXPECT_EQ(send_json("doc_list", Json{{"scope", "org:"}}).text, "escopo inválido");
}

TEST_F(Docs, FailedAuditIsTheAnswerButTheWorkStays) {
  // Without its table the audit entry cannot be written, while the tables the command works on are
  // intact.
  exec("DROP TABLE audit_log");
  Answer a = save(draft());
  EXPECT_FALSE(a.ok);
  // The document was committed before the audit was tried, so a failed answer does not mean that
  // nothing happened. A caller that simply repeats the save with a null id would create a second
  // document.
  EXPECT_EQ(count("SELECT count(*) FROM documents"), 1);
  const int64_t id = count("SELECT id FROM documents");
  EXPECT_FALSE(status(id, "enviada").ok);
  // The same holds for a status change: the answer is a failure, but the document is stored as
  // sent.
  EXPECT_EQ(text("SELECT status FROM documents"), "enviada");
}

}  // namespace
