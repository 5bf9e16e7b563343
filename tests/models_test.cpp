// Business models: the contents check, saving, listing and deleting the user's models, on a real
// encrypted database through the command dispatcher.
#include "business/models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/sql.h"
#include "fixtures/live.h"
#include "pick.h"
#include "platform/dialogs.h"

namespace {

// The smallest contents that pass: one stage with one task.
Json package() { return Json::parse(R"({"stages":[{"name":"Briefing","tasks":[{"title":"Reunião","min":60}]}]})"); }

// Contents of one stage "  Briefing  " with these tasks.
Json briefing(const Json& tasks) { return Json{{"stages", {{{"name", "  Briefing  "}, {"tasks", tasks}}}}}; }

// Contents whose compact text is exactly `bytes` long, padded with accented letters in `about`.
Json package_of_bytes(size_t bytes, bool with_stages = true) {
  // With `with_stages` false the contents break the stages rule as well, so a caller can see
  // whether size or stages is refused first.
  Json d = with_stages ? package() : Json::object();
  d["about"] = "";
  // Measured with the empty `about` already in place, so its key, colon and quotes are in the base
  // and only the padding remains to be counted.
  const size_t base = json_write(d).size();
  std::string about;
  while (base + about.size() + 2 <= bytes) about += "é";
  // Each "é" takes two bytes in UTF-8, so an odd gap leaves one byte over. With 5 bytes to fill,
  // the loop adds two letters and this adds one "a".
  if (base + about.size() < bytes) about += "a";
  d["about"] = about;
  return d;
}

// Shared helpers for the tests below. They go through the dispatcher as the screen would, while
// `row` reads the table directly, so an answer can be compared with what was really stored.
struct Models : LiveApp {
  // Builds a new personal model that passes the checks, then lets `extra` replace members. A test
  // therefore names only what it breaks, and the refusal it sees comes from that member.
  Json model(const std::string& name, Json extra = Json::object()) {
    Json m = {{"id", nullptr}, {"scope", "personal"}, {"area", "design"},
              {"name", name},  {"origin", "zero"},    {"data", package()}};
    // The merge is shallow: an `extra` with `data` replaces the whole contents, it does not add to
    // the default package.
    m.update(extra);
    return m;
  }
  // Gives back the answer whether it is a refusal or an id, for tests that compare the text.
  Answer save(const Json& m) { return send_json("model_save", Json{{"model", m}}); }
  // For saves that must succeed. A refusal fails the test with its text and gives -1, so the
  // message is not handed to `stoll`, which would throw on it.
  int64_t saved(const Json& m) {
    Answer a = save(m);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : -1;
  }
  // "scope|area|name|origin|data|created_at|updated_at" of a stored model.
  std::string row(int64_t id) {
    // `updated_at` comes last so that a test can cut it off at the final bar. In SQL a NULL
    // operand makes the whole concatenation NULL, so this suits rows with all seven columns
    // filled.
    return text(
        "SELECT scope || '|' || area || '|' || name || '|' || origin || '|' || data || '|' || created_at || '|' || "
        "updated_at FROM biz_models WHERE id = " +
        std::to_string(id));
  }
  // Keeps the order of the answer, which is what the ordering test compares.
  std::vector<std::string> names(const std::string& scope) {
    auto list = json_parse(ok("models_list", json_write(Json{{"scope", scope}})));
    std::vector<std::string> out;
    if (list)
      for (const auto& m : *list) out.push_back(m["name"].get<std::string>());
    return out;
  }
};

// Sends one set of contents per case. Where a case breaks two rules, the expected text shows which
// is checked first: a blank title with `min` 100001 must answer about the title, not the time.
TEST_F(Models, ContentsCheckedInOrder) {
  const Json task = {{"title", "Reunião"}};
  struct Case {
    const char* name;
    Json data;
    const char* want;  // the refusal, or nullptr for contents that pass
  } cases[] = {
      {"an array", Json::array(), "modelo inválido"},
      {"a text", "x", "modelo inválido"},
      {"null", nullptr, "modelo inválido"},
      {"no stages", Json::object(), "o modelo precisa de etapas"},
      {"stages an object", {{"stages", Json::object()}}, "o modelo precisa de etapas"},
      {"extras do not count as stages",
       {{"stages", Json::array()}, {"extras", {{{"name", "Extra"}, {"tasks", Json::array({task})}}}}},
       "o modelo precisa de pelo menos uma etapa"},
      {"stage without a name", {{"stages", {{{"tasks", Json::array({task})}}}}}, "toda etapa precisa de nome"},
      {"stage named by a number",
       {{"stages", {{{"name", 5}, {"tasks", Json::array({task})}}}}},
       "toda etapa precisa de nome"},
      {"stage that is no object", {{"stages", {"Briefing"}}}, "toda etapa precisa de nome"},
      {"extra with a blank name",
       {{"stages", package()["stages"]}, {"extras", {{{"name", " \u00a0\t"}, {"tasks", Json::array({task})}}}}},
       "toda etapa precisa de nome"},
      {"tasks an object", briefing(Json::object()), "a etapa \"Briefing\" precisa de tarefas"},
      {"tasks missing", {{"stages", {{{"name", "  Briefing  "}}}}}, "a etapa \"Briefing\" precisa de tarefas"},
      {"tasks empty", briefing(Json::array()), "a etapa \"Briefing\" precisa de pelo menos uma tarefa"},
      {"title before time", briefing({{{"title", "   "}, {"min", 100001}}}),
       "toda tarefa da etapa \"Briefing\" precisa de título"},
      {"task without a title", briefing(Json::array({Json::object()})),
       "toda tarefa da etapa \"Briefing\" precisa de título"},
      {"task that is no object", briefing({"Reunião"}), "toda tarefa da etapa \"Briefing\" precisa de título"},
      {"min -1", briefing({{{"title", "T"}, {"min", -1}}}), "tempo inválido numa tarefa da etapa \"Briefing\""},
      {"min 100001", briefing({{{"title", "T"}, {"min", 100001}}}), "tempo inválido numa tarefa da etapa \"Briefing\""},
      {"second task checked", briefing({task, {{"title", "T"}, {"min", -5}}}),
       "tempo inválido numa tarefa da etapa \"Briefing\""},
      {"extra checked after the stages",
       {{"stages", package()["stages"]}, {"extras", {{{"name", " Extra "}, {"tasks", Json::array()}}}}},
       "a etapa \"Extra\" precisa de pelo menos uma tarefa"},
      {"min 0", briefing({{{"title", "T"}, {"min", 0}}}), nullptr},
      {"min 100000", briefing({{{"title", "T"}, {"min", 100000}}}), nullptr},
      {"min 90.5", briefing({{{"title", "T"}, {"min", 90.5}}}), nullptr},
      {"min a text", briefing({{{"title", "T"}, {"min", "60"}}}), nullptr},
      {"min missing", briefing(Json::array({task})), nullptr},
      {"min beyond 64 bits", briefing({{{"title", "T"}, {"min", 18446744073709551615ull}}}), nullptr},
      {"extras not a list", {{"stages", package()["stages"]}, {"extras", "nenhum"}}, nullptr},
      {"other members as they come", {{"stages", package()["stages"]}, {"pay", 3}, {"kind", nullptr}}, nullptr},
  };
  // The limits 0 and 100000 pass while -1 and 100001 do not. A `min` of 90.5, "60" or
  // 18446744073709551615 is accepted too, so the range does not reach every kind of value.
  for (const auto& c : cases) {
    // `model` puts the case's data in place of the default package. The other members stay valid,
    // so only the contents can cause a refusal.
    Answer a = save(model("M", {{"data", c.data}}));
    if (c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_TRUE(a.ok) << c.name << " → " << a.text;
  }
  // One row is expected for each case that passes, eight in this table. A refused save that still
  // wrote its row would push the count above that.
  int passing = 0;
  for (const auto& c : cases) passing += c.want == nullptr;
  EXPECT_EQ(count("SELECT count(*) FROM biz_models"), passing);
}

// The name has 250 characters and the stage has no tasks, which provokes a message that quotes it.
// The first 200 are kept, 150 "a" and 50 "b", and an ellipsis marks the cut.
TEST_F(Models, MessageQuotesAtMost200CharactersOfTheStage) {
  const std::string long_name = std::string(150, 'a') + std::string(100, 'b');
  EXPECT_EQ(save(model("M", {{"data", Json{{"stages", {{{"name", long_name}}}}}}})).text,
            "a etapa \"" + std::string(150, 'a') + std::string(50, 'b') + "…\" precisa de tarefas");
}

// The limit is 200,000 bytes inclusive. The two cases without stages show the order: one byte over
// gives the size message, exactly at the limit the check goes on to the stages.
TEST_F(Models, SizeIsTheCompactTextWhateverTheFormSent) {
  struct Case {
    const char* name;
    Json data;
    const char* want;
  } cases[] = {
      {"200,000 bytes", package_of_bytes(200000), nullptr},
      {"200,001 bytes", package_of_bytes(200001), "modelo grande demais"},
      {"200,001 bytes without stages", package_of_bytes(200001, false), "modelo grande demais"},
      {"200,000 bytes without stages", package_of_bytes(200000, false), "o modelo precisa de etapas"},
  };
  for (const auto& c : cases) {
    // The start of the case name tells the expected size. This stops the test if the padding
    // missed its target, since one byte either way would change what the case proves.
    ASSERT_EQ(json_write(c.data).size(), std::string(c.name).find("200,000") == 0 ? 200000u : 200001u);
    // Indented, the argument is far above the limit; the check measures what is stored.
    const std::string args = Json{{"model", model("M", {{"data", c.data}})}}.dump(4);
    // Makes sure the indented argument really exceeds the limit; otherwise the accepted case would
    // not show that only the compact text is measured.
    ASSERT_GT(args.size(), 200010u);
    Answer a = send("model_save", args);
    if (c.want) {
      EXPECT_EQ(a.text, c.want) << c.name;
    } else {
      ASSERT_TRUE(a.ok) << c.name << " → " << a.text;
      // SQLite's `length` counts characters in a text but bytes in a blob. The padding is made of
      // two-byte letters, so without the cast the result would be far below 200,000.
      EXPECT_EQ(count("SELECT length(CAST(data AS BLOB)) FROM biz_models WHERE id = " + a.text), 200000);
    }
  }
}

// Most cases break a later rule too, so the messages fix the order: name, scope, area, contents,
// then whether the id exists.
TEST_F(Models, SaveRefusesInCheckOrder) {
  // 120 characters but 240 bytes. The name is accepted below at this length and refused with one
  // more letter, which shows that the limit counts characters, not bytes.
  const std::string accented = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "ã";
    return s;
  }();
  struct Case {
    const char* name;
    Json model;
    const char* want;
  } cases[] = {
      {"blank name before anything",
       {{"name", " \u3000 "}, {"scope", "x"}, {"area", "x"}, {"data", nullptr}},
       "dê um nome ao modelo"},
      {"empty name", {{"name", ""}}, "dê um nome ao modelo"},
      {"121 characters", {{"name", accented + "a"}, {"scope", "x"}}, "nome longo demais (até 120 caracteres)"},
      {"scope org: before the area", {{"name", "M"}, {"scope", "org:"}, {"area", "x"}}, "escopo inválido"},
      {"scope with an underscore", {{"name", "M"}, {"scope", "org:a_b"}}, "escopo inválido"},
      {"scope trimmed is not a scope", {{"name", "M"}, {"scope", " personal"}}, "escopo inválido"},
      {"area by its label", {{"name", "M"}, {"area", "Design"}, {"data", nullptr}}, "área desconhecida"},
      {"area with a blank", {{"name", "M"}, {"area", "design "}}, "área desconhecida"},
      {"contents after the area", {{"name", "M"}, {"data", Json::array()}}, "modelo inválido"},
      {"no such id", {{"name", "M"}, {"id", 999}}, "modelo não encontrado"},
  };
  // Members a case leaves out keep the valid values from `model`, so "no such id" gets through the
  // earlier checks and fails only on the id.
  for (const auto& c : cases) EXPECT_EQ(save(model("M", c.model)).text, c.want) << c.name;
  // The refusal for an unknown id matters here: a save with an id must not fall back to inserting
  // a new row.
  EXPECT_EQ(count("SELECT count(*) FROM biz_models"), 0);

  // Read by the record's rules: a wrong JSON type is refused before the body runs.
  EXPECT_EQ(save(model("M", {{"name", nullptr}})).text,
            "`model.name` precisa ser um texto");
  EXPECT_EQ(save(model("M", {{"id", 1.5}})).text,
            "`model.id` precisa ser um número inteiro, sem casas decimais");
  // This record has no `data` at all and gets the same answer as a null `data`. The area "outro"
  // is accepted, otherwise the area message would have come first.
  EXPECT_EQ(send_json("model_save", Json{{"model", {{"name", "M"}, {"scope", "personal"}, {"area", "outro"}}}}).text,
            "modelo inválido");

  // Also shows that a member the record does not know is ignored, not refused, and that a scope
  // may hold digits and a hyphen after "org:".
  const int64_t id = saved(model(accented, {{"scope", "org:acme-2"}, {"area", "outro"}, {"unknown", true}}));
  EXPECT_EQ(text("SELECT name FROM biz_models WHERE id = " + std::to_string(id)), accented);
  // Neither the refused saves nor the accepted one leaves an audit entry, unlike applying a model,
  // which is logged even when refused.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

// A new model keeps its origin if it is a known one. An update changes area, name and data but
// leaves origin, scope and creation time as they were.
TEST_F(Models, OriginKeptAndUpdateStaysInItsScope) {
  // "importado" is not a known origin and is stored as "zero", the name loses its outer blanks,
  // and the sent `createdAt` is ignored.
  const int64_t id = saved(model("  Site  ", {{"origin", "importado"}, {"createdAt", "ontem"}}));
  EXPECT_EQ(text("SELECT name || '|' || origin FROM biz_models WHERE id = " + std::to_string(id)), "Site|zero");
  for (const char* origin : {"copia", "projeto", "arquivo", "zero"})
    EXPECT_EQ(
        text("SELECT origin FROM biz_models WHERE id = " + std::to_string(saved(model("O", {{"origin", origin}})))),
        origin);
  // Moves the stamp far into the past. Two saves close together could get the same time, and then
  // the check that an update renews it would fail by chance.
  exec("UPDATE biz_models SET updated_at = '2020-01-01T00:00:00.000Z' WHERE id = " + std::to_string(id));
  const std::string created = text("SELECT created_at FROM biz_models WHERE id = " + std::to_string(id));

  // Another scope, or an id that does not exist, changes nothing.
  const std::string before = row(id);
  // An id that exists in another scope gets the same answer as one that does not exist, so the
  // reply does not reveal the row.
  EXPECT_EQ(save(model("Outro", {{"id", id}, {"scope", "org:acme"}})).text, "modelo não encontrado");
  EXPECT_EQ(save(model("Outro", {{"id", id + 100}})).text, "modelo não encontrado");
  // Compares the whole row, stamps included, so a refused update that only touched `updated_at`
  // would be noticed.
  EXPECT_EQ(row(id), before);

  // The contents arrive with blanks and keys out of order; they are stored compact, keys sorted.
  const std::string args = R"({"model": {"id": )" + std::to_string(id) +
                           R"(, "scope": "personal", "area": "dev", "name": " Loja ", "origin": "arquivo",
      "data": {"stages": [{"tasks": [{"title": "Layout", "min": 90}], "name": "Etapa 1"}], "about": "é", "area": "dev"}}})";
  // An update answers the id it was given; a different number would mean that a second row was
  // inserted.
  EXPECT_EQ(ok_id("model_save", args), id);
  // The text is cut at the last bar, which drops `updated_at`, a time that cannot be known
  // beforehand. The origin is still "zero" although "arquivo" was sent.
  EXPECT_EQ(row(id).substr(0, row(id).rfind('|')),
            "personal|dev|Loja|zero|"
            R"({"about":"é","area":"dev","stages":[{"name":"Etapa 1","tasks":[{"min":90,"title":"Layout"}]}]})"
            "|" +
                created);
  // Only a change from the backdated value is checked, since the exact time depends on the clock.
  EXPECT_NE(text("SELECT updated_at FROM biz_models WHERE id = " + std::to_string(id)), "2020-01-01T00:00:00.000Z");
  // Saving the same contents again still answers the id.
  EXPECT_EQ(ok_id("model_save", args), id);
}

// Names are compared with ASCII letters folded and equal names fall back to the id. Accented
// letters are not folded or treated as their base letter.
TEST_F(Models, ListedByNameIgnoringAsciiCaseThenId) {
  const int64_t beta = saved(model("beta"));
  // "alfa" is saved before "Alfa", so it has the lower id and must come first. In plain byte order
  // the capital would win.
  const int64_t alfa = saved(model("alfa"));
  saved(model("Alfa"));
  // In UTF-8 "Á" begins with byte 0xC3, above the ASCII letters, so "Ábaco" comes after "beta" and
  // not next to "alfa".
  saved(model("Ábaco"));
  saved(model("Zeta", {{"scope", "org:acme"}}));
  EXPECT_EQ(names("personal"), (std::vector<std::string>{"alfa", "Alfa", "beta", "Ábaco"}));
  EXPECT_EQ(names("org:acme"), std::vector<std::string>{"Zeta"});
  // A well-formed scope with no models gives an empty list; only a malformed one is an error.
  EXPECT_EQ(ok("models_list", R"({"scope":"org:nada"})"), "[]");
  EXPECT_EQ(err("models_list", R"({"scope":"org:"})"), "escopo inválido");

  // One element whole: the keys in record order, `data` parsed; a stored text that does not
  // parse is listed as null.
  exec("UPDATE biz_models SET data = '{\"stages\":' WHERE id = " + std::to_string(beta));
  auto list = json_parse(ok("models_list", R"({"scope":"personal"})"));
  // Stops here if the answer does not parse, because the list is dereferenced below.
  ASSERT_TRUE(list.ok());
  // The stamps are read back from the table because the clock sets them.
  const std::string stamp = text("SELECT created_at FROM biz_models WHERE id = " + std::to_string(alfa));
  const std::string updated = text("SELECT updated_at FROM biz_models WHERE id = " + std::to_string(alfa));
  const std::string answer = ok("models_list", R"({"scope":"personal"})");
  // Compared as raw text, since parsing would sort the keys and hide their order. The search finds
  // where the second element begins, and the +1 keeps the closing brace of the first.
  EXPECT_EQ(answer.substr(0, answer.find("},{\"id\"") + 1),
            "[{\"id\":" + std::to_string(alfa) +
                R"(,"scope":"personal","area":"design","name":"alfa","origin":"zero","data":)" + json_write(package()) +
                R"(,"createdAt":")" + stamp + R"(","updatedAt":")" + updated + "\"}");
  // Index 2 is "beta", after "alfa" and "Alfa". The damaged row keeps its place in the list and
  // does not make the command fail.
  EXPECT_TRUE((*list)[2]["data"].is_null());
  EXPECT_EQ((*list)[2]["id"], beta);
}

// The command takes only an id, so a model of an organisation is deleted without its scope being
// named.
TEST_F(Models, DeleteRemovesTheRowWhateverItsScope) {
  const int64_t id = saved(model("Site", {{"scope", "org:acme"}}));
  const int64_t kept = saved(model("Loja"));
  // A use points to its model by the text key "u:" plus the id. It is a record of its own and must
  // outlive the model, which the count of 1 below confirms.
  exec("INSERT INTO biz_model_uses (scope, model_key, model_name, data) VALUES ('org:acme', 'u:" + std::to_string(id) +
       "', 'Site', '{}')");
  // Sent twice for the same id: the second call finds no row and still answers null, so repeating
  // a delete is harmless to the caller.
  EXPECT_EQ(ok("model_delete", json_write(Json{{"id", id}})), "null");
  EXPECT_EQ(ok("model_delete", json_write(Json{{"id", id}})), "null");
  EXPECT_EQ(ok("model_delete", R"({"id":999999})"), "null");
  // Comparing the ids that remain also catches a delete that removes too much.
  EXPECT_EQ(column("SELECT id FROM biz_models"), std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(count("SELECT count(*) FROM biz_model_uses"), 1);
  EXPECT_EQ(err("model_delete", R"({"id":"1"})"),
            "`id` precisa ser um número inteiro");
}

// Once an exception has passed through a holder of the lock, each of these commands refuses before
// it looks at its arguments.
TEST_F(Models, BrokenLockAnswersFirst) {
  try {
    // The guard needs a name to live until the throw. It is then released while the exception
    // unwinds, and that leaves the lock broken for the commands below.
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  // The blank name and the bad scope would each be refused on their own, so this answer shows that
  // the lock is looked at earlier.
  EXPECT_EQ(save(model(" ", {{"scope", "x"}})).text, "banco indisponível");
  EXPECT_EQ(err("models_list", R"({"scope":"personal"})"), "banco indisponível");
  EXPECT_EQ(err("model_delete", R"({"id":1})"), "banco indisponível");
}

// --- applying a model ---

struct Applying : Models {
  // Ids of two personal companies, each with one contact. The second pair serves the cases where a
  // contact or an opportunity belongs to another client.
  int64_t acme = 0, acme_contact = 0, other = 0, other_contact = 0;

  void SetUp() override {
    // Comes first because the lines after it already send commands to the app and use the ids they
    // answer.
    Models::SetUp();
    acme = company("Acme");
    acme_contact = ok_id("crm_contact_save",
                         json_write(Json{{"contact", {{"companyId", acme}, {"name", "Ana"}, {"decides", true}}}}));
    other = company("Beta");
    other_contact = ok_id("crm_contact_save", json_write(Json{{"contact", {{"companyId", other}, {"name", "Bia"}}}}));
  }
  int64_t company(const std::string& name, const std::string& scope = "personal") {
    return ok_id("crm_company_save", json_write(Json{{"company", {{"scope", scope}, {"name", name}}}}));
  }
  // Saved through the command in an open stage. Tests that need a closed opportunity change its
  // stage afterwards with SQL.
  int64_t opp(int64_t company_id, Json extra = Json::object()) {
    // Stage "proposta" and value 7000 differ from what an application gives a new deal,
    // "diagnostico" and 2500 here, so an overwritten opportunity would be noticed.
    Json o = {{"companyId", company_id}, {"title", "Site antigo"}, {"stage", "proposta"}, {"value", 7000}};
    o.update(extra);
    return ok_id("crm_opp_save", json_write(Json{{"opp", o}, {"today", "2026-01-10"}}));
  }
  // A request that succeeds: three tasks, a rate, a proposal of two items and a contract.
  Json request() {
    // The tasks cover what gets normalised: blanks around title and stage, a stage of blanks only,
    // and a missing due date or estimate. The success test lists the rows they turn into.
    Json tasks = Json::array({
        {{"title", " Briefing "}, {"stage", " Layout "}, {"estimateMin", 60}, {"due", "2026-02-10"}},
        {{"title", "Mapa do site"}, {"stage", "  "}},
        {{"title", "Publicar"}, {"stage", "Entrega"}, {"estimateMin", 30}},
    });
    // 1.5 × 333 rounds to 500 and 2 × 1000 adds 2000, so the total is 2500. The contract uses the
    // same items, and its single installment has to equal that total.
    Json items = Json::array(
        {{{"name", "Layout"}, {"qty", 1.5}, {"value", 333}}, {{"name", "Páginas"}, {"qty", 2}, {"value", 1000}}});
    // The `status` and `receiptOf` sent here do not reach the stored proposal: the success test
    // expects a draft, "rascunho", with no receipt link.
    Json proposal = {{"kind", "proposta"},  {"title", "Proposta do site"},
                     {"items", items},      {"issuedAt", "2026-02-03"},
                     {"validDays", 15},     {"body", "Para {{cliente.nome}}: {{escopo}}"},
                     {"status", "enviada"}, {"id", 77},
                     {"receiptOf", 5}};
    Json contract = {{"kind", "contrato"},
                     {"title", "Contrato do site"},
                     {"items", items},
                     {"issuedAt", "2026-02-03"},
                     {"installments", Json::array({{{"due", "2026-03-01"}, {"amount", 2500}}})}};
    // The ids of company and contact come from `SetUp`. The rest is fixed, so two calls within one
    // test build the same request.
    return Json{{"scope", "personal"},
                {"modelKey", "p:design-site"},
                {"modelName", "  Site institucional "},
                {"data", package()},
                {"companyId", acme},
                {"contactId", acme_contact},
                {"projectName", " Site da Acme "},
                {"projectDescription", " Site novo \n"},
                {"tasks", tasks},
                {"rate", 15000},
                {"proposal", proposal},
                {"contract", contract},
                {"today", "2026-02-03"}};
  }
  Answer apply(const Json& input) { return send_json("model_apply", Json{{"input", input}}); }
  // The rows of every table an application writes, counted.
  std::string footprint() {
    // Equal strings before and after mean that no table gained or lost rows. Changed values inside
    // a row do not show, and `audit_log` is left out because refusals do write there.
    std::string out;
    for (const char* table : {"projects", "board_columns", "tasks", "project_rates", "opportunities", "interactions",
                              "documents", "installments", "biz_model_uses"})
      out += std::string(table) + "=" + std::to_string(count(std::string("SELECT count(*) FROM ") + table)) + " ";
    return out;
  }
};

// `request()` with some members replaced (a null removes the member).
Json with(Json base, const Json& changes) {
  // `base` is a copy, so the caller's request stays whole for the next case. Only top-level
  // members are replaced, each as a whole.
  for (const auto& [key, value] : changes.items()) {
    // A null in a case therefore stands for a member that was not sent, not for one sent as null.
    if (value.is_null())
      base.erase(key);
    else
      base[key] = value;
  }
  return base;
}

// These refusals come before anything is written to the business tables. Many cases carry a second
// fault from a later check, so the table also fixes the order.
TEST_F(Applying, RefusalsInCheckOrderLeaveOnlyTheAuditEntry) {
  const Json base = request();
  // One more than the 300 allowed; the linking test further down sends exactly 300 and passes.
  Json many_tasks = Json::array();
  for (int i = 0; i < 301; ++i) many_tasks.push_back({{"title", "T" + std::to_string(i)}});
  // Puts a good task before the faulty one, so a check that looked only at the first task would
  // let the case through.
  auto task = [&](Json t) { return Json::array({base["tasks"][0], t}); };
  // Otherwise a valid contract; only its kind is wrong, which shows that the `contract` slot takes
  // no proposal.
  Json contract_as_proposal = base["contract"];
  contract_as_proposal["kind"] = "proposta";
  // A company that does exist but belongs to "org:acme", while the request is personal. It gets
  // its own message, different from the one for a missing client.
  const int64_t foreign = company("Gama", "org:acme");
  struct Case {
    const char* name;
    Json changes;
    const char* want;
  } cases[] = {
      {"scope before the day", {{"scope", "org:"}, {"today", "x"}}, "escopo inválido"},
      {"day before the key", {{"today", "2026-2-03"}, {"modelKey", "p:"}}, "data no formato AAAA-MM-DD"},
      {"key p: alone", {{"modelKey", "p:"}, {"data", 1}}, "modelo desconhecido"},
      {"key of another kind", {{"modelKey", "x:site"}}, "modelo desconhecido"},
      {"no key", {{"modelKey", nullptr}}, "modelo desconhecido"},
      {"no contents", {{"data", nullptr}, {"projectName", " "}}, "modelo inválido"},
      {"contents without stages", {{"data", Json::object()}}, "o modelo precisa de etapas"},
      {"blank project name", {{"projectName", " \t"}, {"tasks", Json::array()}}, "dê um nome ao projeto"},
      {"no tasks", {{"tasks", Json::array()}}, "o projeto precisa de 1 a 300 tarefas"},
      {"301 tasks", {{"tasks", many_tasks}}, "o projeto precisa de 1 a 300 tarefas"},
      {"blank title", {{"tasks", task({{"title", " "}, {"due", "x"}})}}, "toda tarefa precisa de título"},
      {"due before estimate",
       {{"tasks", task({{"title", "Home"}, {"due", "2026-3-02"}, {"estimateMin", -1}})}},
       "prazo da tarefa no formato AAAA-MM-DD"},
      {"estimate 100001",
       {{"tasks", task({{"title", " Home "}, {"estimateMin", 100001}})}},
       "tempo inválido em \"Home\""},
      {"estimate -1", {{"tasks", task({{"title", " Home "}, {"estimateMin", -1}})}}, "tempo inválido em \"Home\""},
      {"rate above", {{"rate", 100000001}, {"proposal", nullptr}}, "valor por hora inválido"},
      {"rate below", {{"rate", -1}}, "valor por hora inválido"},
      {"no proposal", {{"proposal", nullptr}, {"companyId", nullptr}}, "tipo de documento inválido"},
      {"contract of another kind", {{"contract", contract_as_proposal}}, "tipo de documento inválido"},
      {"no company", {{"companyId", nullptr}}, "cliente não encontrado no CRM"},
      {"company of another scope", {{"companyId", foreign}}, "o cliente é de outro escopo"},
  };
  const std::string before = footprint();
  int audits = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(apply(with(base, c.changes)).text, c.want) << c.name;
    // Exactly one entry is added per refusal, even when the scope, the first check, is what fails.
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'model_apply'"), ++audits) << c.name;
    EXPECT_EQ(footprint(), before) << c.name;
  }
  // The detail is the key exactly as sent.
  EXPECT_EQ(column("SELECT detail FROM audit_log WHERE action = 'model_apply' ORDER BY id LIMIT 5"),
            (std::vector<std::string>{R"({"model":"p:design-site"})", R"({"model":"p:"})", R"({"model":"p:"})",
                                      R"({"model":"x:site"})", R"({"model":""})"}));

  // The reader refuses a fraction before the body runs: no audit entry.
  EXPECT_EQ(apply(with(base, {{"companyId", 1.5}})).text,
            "`input.companyId` precisa ser um número inteiro, sem casas decimais");
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'model_apply'"), audits);
}

// These refusals come from the opportunity, the contact or the documents. Whatever was written
// before the refusal must be gone, while the audit entry stays.
TEST_F(Applying, LateRefusalsRollEverythingBack) {
  // Saved while open and then closed directly in the table, which gives the stage needed without
  // depending on other commands.
  const int64_t won = opp(acme);
  exec("UPDATE opportunities SET stage = 'ganho', closed_at = '2026-01-20' WHERE id = " + std::to_string(won));
  const int64_t lost = opp(acme);
  exec("UPDATE opportunities SET stage = 'perdido' WHERE id = " + std::to_string(lost));
  // Wrong in two ways, another client's and already won. The expected message is about the client,
  // so that check comes before the stage.
  const int64_t foreign_won = opp(other);
  exec("UPDATE opportunities SET stage = 'ganho' WHERE id = " + std::to_string(foreign_won));
  Json unbalanced = request()["contract"];
  // One below the items' total of 2500, so the contract is refused. The proposal in the same
  // request is valid, and it must not remain either.
  unbalanced["installments"][0]["amount"] = 2499;
  Json untitled = request()["proposal"];
  untitled["title"] = " ";
  struct Case {
    const char* name;
    Json changes;
    const char* want;
  } cases[] = {
      {"won opportunity",
       {{"opportunityId", won}},
       "a oportunidade já foi fechada; escolha uma aberta ou crie uma nova"},
      {"lost opportunity",
       {{"opportunityId", lost}},
       "a oportunidade já foi fechada; escolha uma aberta ou crie uma nova"},
      {"another client's, whatever its stage", {{"opportunityId", foreign_won}}, "a oportunidade é de outro cliente"},
      {"unknown opportunity", {{"opportunityId", 999999}}, "oportunidade não encontrada"},
      {"contact of another company", {{"contactId", other_contact}}, "o contato precisa ser da mesma empresa"},
      {"proposal refused", {{"proposal", untitled}}, "dê um título ao documento"},
      {"contract refused after the proposal",
       {{"contract", unbalanced}},
       "a soma das parcelas precisa ser igual ao total"},
  };
  // Taken after the three opportunities were made, because that table is part of the count.
  const std::string before = footprint();
  for (const auto& c : cases) {
    EXPECT_EQ(apply(with(request(), c.changes)).text, c.want) << c.name;
    EXPECT_EQ(footprint(), before) << c.name;
  }
  // One entry for each of the seven cases, so the entry is not undone together with the rest.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'model_apply'"), std::size(cases));
  // Nothing was left open: the next application commits.
  EXPECT_TRUE(apply(request()).ok);
}

// Follows one request through each table it reaches: project, columns, tasks, rate, opportunity,
// interaction, documents, installments and the record of the use.
TEST_F(Applying, SuccessWritesEveryTableInOneGo) {
  const std::string answer = apply(request()).text;
  // Ids are read from the tables and not assumed. A query without a filter is enough because the
  // application is the only writer of these rows in this test.
  const std::string project = text("SELECT id FROM projects");
  const std::string opp_id = text("SELECT id FROM opportunities");
  // The proposal has the lower id, so `docs[0]` is the proposal and `docs[1]` the contract in the
  // checks below.
  const auto docs = column("SELECT id FROM documents ORDER BY id");
  // Stops the test here if a document is absent, since both positions are indexed next.
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(answer, R"({"projectId":)" + project + R"(,"proposalId":)" + docs[0] + R"(,"contractId":)" + docs[1] +
                        R"(,"opportunityId":)" + opp_id + R"(,"opportunityCreated":true})");

  EXPECT_EQ(text("SELECT scope || '|' || name || '|' || description || '|' || status FROM projects"),
            "personal|Site da Acme|Site novo|ativo");
  // `typeof` shows that positions are stored as reals, not integers. The `coalesce` is needed
  // because a NULL `wip` would turn the whole concatenated row into NULL.
  EXPECT_EQ(column("SELECT name || '|' || typeof(ord) || ':' || ord || '|' || color || '|' || coalesce(wip, 'NULL') "
                   "|| '|' || done FROM board_columns ORDER BY ord"),
            (std::vector<std::string>{"A fazer|real:1.0|#8A93B4|NULL|0", "Fazendo|real:2.0|#E0A800|3|0",
                                      "Feito|real:3.0|#1D6B45|NULL|1"}));
  const std::string todo = text("SELECT id FROM board_columns WHERE name = 'A fazer'");
  // All three tasks start in "A fazer". A stage becomes the single label, and a stage of blanks
  // gives an empty list, not a label with no text.
  EXPECT_EQ(column("SELECT title || '|' || column_id || '|' || typeof(ord) || ':' || ord || '|' || labels || '|' || "
                   "coalesce(estimate_min, 'NULL') || '|' || coalesce(due, 'NULL') FROM tasks ORDER BY ord"),
            (std::vector<std::string>{"Briefing|" + todo + "|real:1.0|[\"Layout\"]|60|2026-02-10",
                                      "Mapa do site|" + todo + "|real:2.0|[]|NULL|NULL",
                                      "Publicar|" + todo + "|real:3.0|[\"Entrega\"]|30|NULL"}));
  EXPECT_EQ(text("SELECT project_id || '|' || rate FROM project_rates"), project + "|15000");

  // 1.5 × 333 = 499.5 rounds to 500; with 2 × 1000 the new deal is worth 2,500.
  EXPECT_EQ(text("SELECT company_id || '|' || contact_id || '|' || title || '|' || stage || '|' || chance || '|' || "
                 "value || '|' || monthly FROM opportunities"),
            std::to_string(acme) + "|" + std::to_string(acme_contact) + "|Site da Acme|diagnostico|45|2500|0");
  // Creating the opportunity during an application leaves a note in its history as well.
  EXPECT_EQ(text("SELECT text FROM interactions WHERE opportunity_id = " + opp_id),
            "Oportunidade criada no estágio Diagnóstico");
  const std::string link = "|" + std::to_string(acme) + "|" + std::to_string(acme_contact) + "|" + opp_id;
  // Both documents have number 1, so numbering is counted per kind. Both are drafts and share the
  // links to company, contact and opportunity.
  EXPECT_EQ(column("SELECT kind || '|' || number || '|' || status || '|' || company_id || '|' || contact_id || '|' || "
                   "opportunity_id || '|' || coalesce(receipt_of, 'NULL') FROM documents ORDER BY id"),
            (std::vector<std::string>{"proposta|1|rascunho" + link + "|NULL", "contrato|1|rascunho" + link + "|NULL"}));
  EXPECT_EQ(count("SELECT count(*) FROM installments WHERE document_id = " + docs[1]), 1);

  // The planned minutes are 60 + 30 = 90; the task without an estimate adds nothing. The use keeps
  // its own copy of the contents, trimmed name included.
  EXPECT_EQ(text("SELECT scope || '|' || model_key || '|' || model_name || '|' || data || '|' || project_id || '|' || "
                 "proposal_id || '|' || contract_id || '|' || company_id || '|' || planned_min FROM biz_model_uses"),
            "personal|p:design-site|Site institucional|" + json_write(package()) + "|" + project + "|" + docs[0] + "|" +
                docs[1] + "|" + std::to_string(acme) + "|90");
  // Pins the literal text behind the comparison above: compact, with keys sorted, so "min" stands
  // before "title" although `package` writes them the other way round.
  EXPECT_EQ(json_write(package()), R"({"stages":[{"name":"Briefing","tasks":[{"min":60,"title":"Reunião"}]}]})");
}

// With an open opportunity given, the application links to it and leaves its value, monthly flag
// and stage alone, even though the proposal's total differs.
TEST_F(Applying, LinksAnOpenOpportunityUnchangedWithoutContractOrRate) {
  const int64_t open = opp(acme, {{"monthly", true}});
  const std::string before = text("SELECT value || '|' || monthly || '|' || stage FROM opportunities");
  Json tasks = Json::array();
  // Both limits at once: 300 tasks of 100,000 minutes each are accepted, and their sum,
  // 30,000,000, is the planned time checked at the end.
  for (int i = 0; i < 300; ++i) tasks.push_back({{"title", "T" + std::to_string(i)}, {"estimateMin", 100000}});
  // A rate of 0 is valid but stores no rate. The key "u:999" passes although no such model was
  // saved, so only its form is checked. 29 February 2028 is a real day, as 2028 is a leap year.
  const std::string answer = apply(with(request(), {{"opportunityId", open},
                                                    {"contract", nullptr},
                                                    {"rate", 0},
                                                    {"tasks", tasks},
                                                    {"modelKey", "u:999"},
                                                    {"today", "2028-02-29"}}))
                                 .text;
  const std::string project = text("SELECT id FROM projects");
  const std::string proposal = text("SELECT id FROM documents");
  // A request without a contract still has `contractId` in the answer, as null, so the caller
  // finds the same keys each time.
  EXPECT_EQ(answer, R"({"projectId":)" + project + R"(,"proposalId":)" + proposal +
                        R"(,"contractId":null,"opportunityId":)" + std::to_string(open) +
                        R"(,"opportunityCreated":false})");
  EXPECT_EQ(text("SELECT value || '|' || monthly || '|' || stage FROM opportunities"), before);
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM project_rates"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM tasks"), 300);
  EXPECT_EQ(text("SELECT model_key || '|' || coalesce(contract_id, 'NULL') || '|' || planned_min FROM biz_model_uses"),
            "u:999|NULL|30000000");
  // The proposal is tied to the existing opportunity, which is the only trace the application
  // leaves of it.
  EXPECT_EQ(text("SELECT opportunity_id FROM documents"), std::to_string(open));
}

// --- statistics ---

TEST_F(Models, StatisticsPerModelKey) {
  // Each use may have a project: tasks in done, open or no columns, stopped and running minutes.
  struct Project {
    // Task counts by place: in the column marked done, in the open column, and in no column. Any
    // task outside a done column keeps the use from counting as finished.
    int done_tasks, open_tasks, loose_tasks;
    // Minutes of the stopped time entries, one entry per number. They are added up per project, so
    // 100 and 50 count as 150.
    std::vector<int> stopped;
    // Minutes already on a running timer, which the statistics must leave out; 0 creates no timer
    // at all.
    int running;
    bool deleted;
  };
  struct Use {
    const char* key;
    int planned;
    // Empty for a use that has no project. It still counts in `uses` but cannot be finished.
    std::optional<Project> project;
  };
  // Averages cover finished uses only: with planned times 90 and 60 and just the first finished,
  // the answer is 90, not 75. A key with no finished use gets null averages.
  struct Case {
    const char* name;
    std::vector<Use> uses;
    const char* want;
  } cases[] = {
      {"no uses", {}, "[]"},
      {"one use, not finished",
       {{"p:design-site", 90, Project{1, 1, 0, {30}, 0, false}}},
       R"([{"modelKey":"p:design-site","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
      {"one of two finished",
       {{"p:design-site", 90, Project{2, 0, 0, {100, 50}, 0, false}}, {"p:design-site", 60, std::nullopt}},
       R"([{"modelKey":"p:design-site","uses":2,"finished":1,"plannedAvgMin":90,"realAvgMin":150}])"},
      {"running minutes left out",
       {{"p:a", 60, Project{1, 0, 0, {90}, 500, false}}},
       R"([{"modelKey":"p:a","uses":1,"finished":1,"plannedAvgMin":60,"realAvgMin":90}])"},
      {"finished without time, only a running timer",
       {{"p:a", 60, Project{1, 0, 0, {}, 40, false}}},
       R"([{"modelKey":"p:a","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
      {"a task in no column",
       {{"p:a", 60, Project{1, 0, 1, {30}, 0, false}}},
       R"([{"modelKey":"p:a","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
      {"a project without tasks",
       {{"p:a", 60, Project{0, 0, 0, {30}, 0, false}}},
       R"([{"modelKey":"p:a","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
      {"a deleted project",
       {{"p:a", 60, Project{1, 0, 0, {30}, 0, true}}},
       R"([{"modelKey":"p:a","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
      {"whole-number averages",
       {{"p:a", 100, Project{1, 0, 0, {125}, 0, false}}, {"p:a", 101, Project{1, 0, 0, {130}, 0, false}}},
       R"([{"modelKey":"p:a","uses":2,"finished":2,"plannedAvgMin":100,"realAvgMin":127}])"},
      {"packages before user models, keys by bytes",
       {{"u:3", 10, std::nullopt}, {"p:b", 10, std::nullopt}, {"p:B", 10, std::nullopt}, {"u:3", 10, std::nullopt}},
       R"([{"modelKey":"p:B","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null},)"
       R"({"modelKey":"p:b","uses":1,"finished":0,"plannedAvgMin":null,"realAvgMin":null},)"
       R"({"modelKey":"u:3","uses":2,"finished":0,"plannedAvgMin":null,"realAvgMin":null}])"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A scope of its own for each case, "org:caso-1" and so on, keeps uses from earlier cases out
    // of the result without clearing the tables.
    const std::string scope = "org:caso-" + std::to_string(++n);
    for (const Use& u : c.uses) {
      // Holds SQL text, not a number, so a use without a project can put NULL into the same
      // statement.
      std::string project_id = "NULL";
      if (u.project) {
        const Project& p = *u.project;
        const int64_t id = insert("INSERT INTO projects (scope, name) VALUES ('" + scope + "', 'P')");
        project_id = std::to_string(id);
        // The flag `done` in the last value is what separates the two columns; 0 here and 1 for
        // the next one.
        const int64_t open_col =
            insert("INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + project_id + ", 'A', 1, 0)");
        const int64_t done_col =
            insert("INSERT INTO board_columns (project_id, name, ord, done) VALUES (" + project_id + ", 'F', 2, 1)");
        // `column` is SQL text too, so the same helper places tasks in a column by id or, with
        // "NULL", in none.
        auto tasks = [&](int k, const std::string& column) {
          for (int i = 0; i < k; ++i)
            exec("INSERT INTO tasks (project_id, column_id, title, ord) VALUES (" + project_id + ", " + column +
                 ", 'T', 1)");
        };
        tasks(p.done_tasks, std::to_string(done_col));
        tasks(p.open_tasks, std::to_string(open_col));
        tasks(p.loose_tasks, "NULL");
        for (int m : p.stopped)
          exec("INSERT INTO time_entries (scope, project_id, title, day, minutes) VALUES ('" + scope + "', " +
               project_id + ", 'x', '2026-01-01', " + std::to_string(m) + ")");
        // A timer counts as running when `running_since` is filled. Its minutes are set as well,
        // so a sum that forgot to skip it would come out wrong.
        if (p.running)
          exec("INSERT INTO time_entries (scope, project_id, title, day, minutes, running_since) VALUES ('" + scope +
               "', " + project_id + ", 'x', '2026-01-01', " + std::to_string(p.running) + ", '2026-01-01T10:00:00')");
      }
      exec("INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id, planned_min) VALUES ('" +
           scope + "', '" + u.key + "', 'M', '{}', " + project_id + ", " + std::to_string(u.planned) + ")");
      // Deleted only after the use has been written, as would happen with a real project. The use
      // stays in the count but no longer counts as finished.
      if (u.project && u.project->deleted) exec("DELETE FROM projects WHERE id = " + project_id);
    }
    // Averages drop the fraction: 100 and 101 give 100, and 125 and 130 give 127. Keys sort by
    // byte, so "p:B" comes before "p:b", and both before "u:3".
    EXPECT_EQ(ok("model_stats", json_write(Json{{"scope", scope}})), c.want) << c.name;
    // Only one timer may run in the whole database: drop this case's before the next.
    exec("DELETE FROM time_entries WHERE running_since IS NOT NULL");
  }
  EXPECT_EQ(err("model_stats", R"({"scope":"não é escopo"})"), "escopo inválido");
}

// --- a model from a project ---

struct FromProject : Models {
  // Ids of the project and of its first and last columns. `done` is only a position here:
  // `column_of` leaves the done flag at 0 for each column.
  int64_t project = 0, todo = 0, done = 0;

  void SetUp() override {
    Models::SetUp();
    project = insert("INSERT INTO projects (scope, name) VALUES ('org:estudio', 'Site da Padaria')");
    // Positions 1 and 3 leave room for a test to insert a column between them.
    todo = column_of(project, "A fazer", 1);
    done = column_of(project, "Feito", 3);
  }
  int64_t column_of(int64_t p, const std::string& name, double ord) {
    Stmt s(conn(), "INSERT INTO board_columns (project_id, name, ord, done) VALUES (?1, ?2, ?3, 0)");
    EXPECT_TRUE(s.bind(1, p).bind(2, name).bind(3, ord).run().ok());
    // Read straight after the insert, because SQLite keeps only the last row id of the connection
    // and another insert would replace it.
    return sqlite3_last_insert_rowid(conn());
  }
  // A task of the project; `column` 0 puts it in no column.
  int64_t task(const std::string& title, const std::string& labels, double ord, int64_t column = 0,
               std::optional<int64_t> estimate = std::nullopt, int64_t spent = 0) {
    // Values are bound and not spliced into the SQL, so labels that are not valid JSON, or that
    // contain quotes, are stored exactly as given.
    Stmt s(conn(),
           "INSERT INTO tasks (project_id, column_id, title, labels, ord, estimate_min, spent_min) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    EXPECT_TRUE(s.bind(1, project)
                    .bind(2, column ? std::optional<int64_t>(column) : std::nullopt)
                    .bind(3, title)
                    .bind(4, labels)
                    .bind(5, ord)
                    .bind(6, estimate)
                    .bind(7, spent)
                    .run()
                    .ok());
    return sqlite3_last_insert_rowid(conn());
  }
  // Minutes are stored for a running entry too; only `running_since` tells the two kinds apart.
  void entry(int64_t task_id, int minutes, bool running = false) {
    exec(
        "INSERT INTO time_entries (scope, project_id, task_id, title, day, minutes, running_since) VALUES "
        "('org:estudio', " +
        std::to_string(project) + ", " + std::to_string(task_id) + ", 'x', '2026-01-01', " + std::to_string(minutes) +
        ", " + (running ? "'2026-01-01T10:00:00'" : "NULL") + ")");
  }
  // Each call adds another use of the same project. The newest one is what the command reads, so a
  // test can call this again to replace the snapshot.
  void use(const std::string& data) {
    Stmt s(conn(),
           "INSERT INTO biz_model_uses (scope, model_key, model_name, data, project_id) VALUES ('org:estudio', "
           "'p:design-site', 'Site', ?1, ?2)");
    EXPECT_TRUE(s.bind(1, data).bind(2, project).run().ok());
  }
  Answer from(int64_t id) { return send_json("model_from_project", Json{{"project", id}}); }
  // For calls that must succeed; on a refusal the test fails with its text and the result is a
  // null value.
  Json result() {
    Answer a = from(project);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? Json::parse(a.text) : Json();
  }
  // "stage: title min, title min | stage: ..." of a result.
  static std::string stages(const Json& r) {
    // Flattens the result into one line, so a single comparison covers the order of stages, the
    // order of tasks and the minutes.
    std::string out;
    for (const auto& st : r["stages"]) {
      if (!out.empty()) out += " | ";
      out += st["name"].get<std::string>() + ":";
      for (const auto& t : st["tasks"]) out += " " + t["title"].get<std::string>() + " " + t["min"].dump();
    }
    return out;
  }
};

TEST_F(FromProject, RefusesAMissingProjectAndOneWithoutTasks) {
  // The project is looked for first; the next line shows that an existing one without tasks gets a
  // different message.
  EXPECT_EQ(from(999).text, "projeto não encontrado");
  EXPECT_EQ(from(project).text, "o projeto não tem tarefas para virar modelo");
  use("[1,2]");  // the task message comes first
  EXPECT_EQ(from(project).text, "o projeto não tem tarefas para virar modelo");
}

// With no use there is no snapshot to copy from, so the result has just the three members the
// command builds itself.
TEST_F(FromProject, WithoutAUseGivesOnlyStagesExtrasAndTheProject) {
  // Has three sources of minutes: an estimate of 120, 45 of focus and two entries of 20 and 10.
  // The entries win, giving 30.
  const int64_t a = task("Briefing", R"(["Início"])", 2, todo, 120, 45);
  task("Sem etiqueta", "[]", 1, done, std::nullopt, 0);
  // Labels that do not parse are treated like no labels, so the task goes to the default stage
  // "Etapas" and causes no error.
  task("Solta", "não é json", 5, 0, 30, 0);
  entry(a, 20);
  entry(a, 10);
  const Json r = result();
  // Exactly `stages`, `extras` and `fromProject`; a member such as `kind` or `about` would have to
  // come from a snapshot.
  EXPECT_EQ(r.size(), 3u) << r.dump();
  EXPECT_EQ(r["extras"], Json::array());
  // The minutes are the sum over the tasks: 30 for "Briefing", 0 for "Sem etiqueta" and 30 for
  // "Solta".
  EXPECT_EQ(r["fromProject"],
            (Json{{"id", project}, {"name", "Site da Padaria"}, {"scope", "org:estudio"}, {"minutes", 60}}));
  // The task in no column first; then by column position.
  EXPECT_EQ(stages(r), "Etapas: Solta 30 Sem etiqueta 0 | Início: Briefing 30");
}

// Stopped entries come first, then the task's focus minutes, then its estimate, and 0 if there is
// nothing. A source that adds up to zero passes on to the next.
TEST_F(FromProject, MinutesFallBackFromRealToFocusToEstimate) {
  struct Case {
    const char* name;
    std::optional<int64_t> estimate;
    int64_t spent;
    std::vector<int> stopped;
    int running;
    int64_t want;
  } cases[] = {
      {"stopped entries win", 120, 45, {30}, 0, 30},
      {"nothing at all", std::nullopt, 0, {}, 0, 0},
      {"only a running timer: focus minutes", 120, 45, {}, 50, 45},
      {"no focus: estimate", 120, 0, {}, 0, 120},
      {"zero estimate kept", 0, 0, {}, 0, 0},
      {"entries of zero minutes do not count", 90, 0, {0}, 0, 90},
  };
  // Rising positions in one column keep the tasks in table order, so the result can be matched to
  // the cases by index.
  double ord = 1;
  for (const auto& c : cases) {
    const int64_t t = task(c.name, R"(["Etapa"])", ord++, todo, c.estimate, c.spent);
    for (int m : c.stopped) entry(t, m);
    // Only one case has a running timer. Its 50 minutes are ignored and the 45 of focus are used.
    if (c.running) entry(t, c.running, true);
  }
  const Json r = result();
  // All the tasks share one label, so they must land in one stage; the loop below relies on that.
  ASSERT_EQ(r["stages"].size(), 1u);
  int64_t total = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(r["stages"][0]["tasks"][i]["min"], cases[i].want) << cases[i].name;
    total += cases[i].want;
  }
  EXPECT_EQ(r["fromProject"]["minutes"], total);
}

// Stages keep the order of the last use: its stages, then its extras, then names it does not have
// in the order the board first shows them. Stages without tasks are dropped.
TEST_F(FromProject, StagesFollowTheLastUsesSnapshot) {
  const int64_t extra_col = column_of(project, "Fazendo", 2);
  // An older use of the same project. "Velho" must not affect the result, because the use recorded
  // next replaces it.
  use(R"({"stages":[{"name":"Velho"}]})");
  // The snapshot holds a stage named by a number, a repeated "Layout", an unused "Vazia" and a
  // `fromProject` that is no object. None of these may reach the result as they are.
  use(R"({"area":"design","kind":"mensal","key":"design-site","about":"Sobre",)"
      R"("stages":[{"name":"Briefing","tasks":[]},{"name":7},{"name":"Layout"},{"name":"Vazia"},{"name":"Publicação"},)"
      R"({"name":"Layout"}],"extras":[{"name":"Blog"},{"name":"Textos"}],"fromProject":1})");
  // Board order differs from the snapshot's.
  task("Publicar", R"(["Publicação"])", 1, todo, 30);
  task("Post", R"(["Blog"])", 2, todo, 60);
  task("Solta", "[]", 3, todo, 15);
  // In the column at position 2, so on the board it comes after the tasks of "A fazer" although
  // its own position is 1.
  task("Home", R"(["Layout"])", 1, extra_col, 240);
  // With two labels, the first one decides the stage.
  task("Reunião", R"(["Briefing", "Outra"])", 1, done, 60);
  // Stage names are matched exactly: a small initial letter makes a separate stage.
  task("Minúscula", R"(["layout"])", 2, done, 10);
  // A label of blanks counts as no label, so the task goes to "Etapas".
  task("Espaços", R"(["  "])", 3, done, 5);
  // One element that is not a text spoils the whole list, so even the valid "Layout" before it is
  // not used.
  task("Mista", R"(["Layout", 3])", 4, done, 5);
  // Outer blanks are kept, not trimmed, so this label does not match "Layout" and becomes a stage
  // of its own.
  task("Com espaços", R"([" Layout "])", 5, done, 5);
  const Json r = result();
  EXPECT_EQ(stages(r),
            "Briefing: Reunião 60 | Layout: Home 240 | Publicação: Publicar 30 | Blog: Post 60 | "
            "Etapas: Solta 15 Espaços 5 Mista 5 | layout: Minúscula 10 |  Layout : Com espaços 5");
  // "Blog" was an extra in the snapshot, but its task was really done, so it appears among the
  // stages and the list of extras is emptied.
  EXPECT_EQ(r["extras"], Json::array());
  EXPECT_EQ(r["kind"], "mensal");
  EXPECT_EQ(r["area"], "design");
  EXPECT_EQ(r["about"], "Sobre");
  EXPECT_EQ(r["key"], "design-site");
  // The total covers all nine tasks: 60 + 240 + 30 + 60 + 15 + 5 + 5 + 10 + 5 = 430.
  EXPECT_EQ(r["fromProject"]["minutes"], 430);
}

// A snapshot that parses but is no object is refused, while one that does not parse is treated as
// if there were none.
TEST_F(FromProject, SnapshotThatIsNoObject) {
  // The project needs a task, otherwise the message about missing tasks would come first and hide
  // the one checked here.
  task("Uma", "[]", 1, todo, 10);
  for (const char* data : {"[1,2]", "\"texto\"", "42"}) {
    // Each round adds a newer use, so the earlier values no longer matter.
    use(data);
    EXPECT_EQ(from(project).text, "modelo de origem inválido") << data;
  }
  use("{não é json");
  const Json r = result();
  EXPECT_EQ(r.size(), 3u) << r.dump();
  EXPECT_EQ(stages(r), "Etapas: Uma 10");
}

TEST_F(FromProject, BrokenLockAnswersFirst) {
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  // Project 999 does not exist, yet the answer is about the database, so the lock is checked
  // before the project is looked for.
  EXPECT_EQ(from(999).text, "banco indisponível");
}

// --- model files ---

namespace fs = std::filesystem;

struct ModelFiles : Models {
  // The file from which the scripted dialogs take their answers, in place of a person choosing.
  fs::path queue;

  void SetUp() override {
    Models::SetUp();
    // Granted paths are kept outside the fixture, so a grant left by another test could let a path
    // through that should be refused.
    dialog_paths_clear();
    queue = dir / "picker.json";
    // An empty list to begin with: a dialog has no answer ready until `picked` writes one.
    std::ofstream(queue) << "[]";
    app.dialogs = platform::dialogs_scripted(queue);
  }
  // The path the save dialog answers when the person chooses `chosen`.
  std::string picked(const fs::path& chosen) {
    // Truncates the file and leaves a single answer, so one left unused earlier cannot be taken by
    // this dialog.
    std::ofstream(queue, std::ios::trunc) << json_write(Json::array({chosen.string()}));
    // The dialog does two things: it answers the path and it grants that path for one later
    // export. Tests therefore call this even when they already know the path.
    Answer a = send_json("pick_save", Json{{"title", "Exportar modelo"},
                                           {"defaultName", "Site.modelo"},
                                           {"ext", "modelo"},
                                           {"label", "Modelo do Quorvelle"}});
    EXPECT_TRUE(a.ok) << a.text;
    auto path = json_parse(a.text);
    return path && path->is_string() ? path->get<std::string>() : "";
  }
  // Sends the path and text as they are; the command itself checks both the contents and the
  // grant.
  Answer write(const std::string& path, const std::string& text) {
    return send_json("model_export", Json{{"path", path}, {"text", text}});
  }
};

// A file text as the screen writes it, indented, with `model` as the contents.
std::string file_of(const Json& model) {
  // The ordered JSON type keeps keys as inserted, so the marker stays first in the file. The plain
  // type would sort "model" ahead of it.
  OJson f;
  f["quorvelle"] = "modelo";
  f["v"] = 1;
  f["model"] = OJson::parse(model.dump());
  return f.dump(2);
}

// A file text of exactly `bytes`, padded with spaces after the opening brace.
std::string file_of_bytes(size_t bytes) {
  // Blanks after the brace are legal JSON, so the file still parses. `bytes` must not be below the
  // unpadded size, or the unsigned subtraction would wrap to a huge count.
  std::string t = file_of(package());
  return "{" + std::string(bytes - t.size(), ' ') + t.substr(1);
}

// The order is size, JSON and marker, contents, then the path. A typed path with contents that
// lack stages gets the message about the stages.
TEST_F(ModelFiles, RefusalsInCheckOrderWriteNothing) {
  const fs::path target = dir / "existente.modelo";
  // Gives the refusals something to damage: the file must still read "antes" after all the cases.
  std::ofstream(target) << "antes";
  const std::string good = file_of(package());
  struct Case {
    const char* name;
    std::string text;
    bool through_dialog;  // else typed; a path the dialog would not lengthen is granted as it answers
    const char* path;     // relative to the test folder
    const char* want;
  } cases[] = {
      {"over 400,000 bytes, before parsing", "x" + std::string(model_file_max_bytes, ' '), true, "existente.modelo",
       "modelo grande demais"},
      {"not JSON", "{quorvelle", true, "existente.modelo", "modelo inválido"},
      {"not an object", "[\"modelo\"]", true, "existente.modelo", "modelo inválido"},
      {"marker with a capital", R"({"quorvelle":"Modelo","model":)" + package().dump() + "}", true, "existente.modelo",
       "modelo inválido"},
      {"no marker", R"({"model":)" + package().dump() + "}", true, "existente.modelo", "modelo inválido"},
      {"no model", R"({"quorvelle":"modelo","v":1})", true, "existente.modelo", "modelo inválido"},
      {"no stage, before the path", file_of(Json{{"stages", Json::array()}}), false, "existente.modelo",
       "o modelo precisa de pelo menos uma etapa"},
      {"a stage without tasks", file_of(briefing(Json::array())), true, "existente.modelo",
       "a etapa \"Briefing\" precisa de pelo menos uma tarefa"},
      {"a typed path", good, false, "existente.modelo", dialog_path_refusal.data()},
      {"a dialog path ending .json", good, true, "existente.json", "salve com a extensão .modelo"},
  };
  for (const auto& c : cases) {
    dialog_paths_clear();  // a grant left by an earlier refusal would let a typed path through
    const fs::path p = dir / c.path;
    std::string path = p.string();
    // A dialog path ending in ".modelo" goes through the real dialog. The ".json" one is granted
    // directly, since the dialog would add the extension. A typed path gets no grant.
    if (c.through_dialog && p.extension() == ".modelo")
      path = picked(p);
    else if (c.through_dialog)
      dialog_path_record(path, DialogKind::Save);
    EXPECT_EQ(write(path, c.text).text, c.want) << c.name;
  }
  EXPECT_EQ(file_text(target), "antes");
  EXPECT_FALSE(fs::exists(dir / "existente.json"));
  // Checks that no ".part" file remains in the folder after the refusals.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// The text goes to disk byte for byte as the screen sent it; it is parsed only for the checks and
// not written out again.
TEST_F(ModelFiles, WritesTheTextUnchangedAndReplacesAFile) {
  // The capital extension shows that ".modelo" is compared without regard to case.
  const fs::path upper = dir / "Site.MODELO";
  std::ofstream(upper) << "um texto antigo bem mais longo que o novo, para ver que nada dele fica";
  // A newline after the closing brace would be lost if the command wrote its parsed copy, so it
  // shows that the original text is used.
  const std::string text = file_of(package()) + "\n";
  Answer a = write(picked(upper), text);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(file_text(upper), text);
  // The first 16 bytes run from the brace to the colon after the marker, so nothing precedes the
  // brace, not even a byte order mark.
  EXPECT_EQ(file_head(upper, 16), "{\n  \"quorvelle\":");
  // A grant serves once.
  EXPECT_EQ(write(upper.string(), text).text, dialog_path_refusal);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// Two limits apply to different texts: 400,000 bytes for the file as sent, and 200,000 for the
// model in compact form.
TEST_F(ModelFiles, SizeBoundsOfTheFileAndOfItsModel) {
  // Exactly 400,000 bytes go on to the next checks.
  const std::string full = file_of_bytes(model_file_max_bytes);
  // Guards the padding, since a shorter text would pass without testing the limit.
  ASSERT_EQ(full.size(), model_file_max_bytes);
  EXPECT_TRUE(write(picked(dir / "cheio.modelo"), full).ok);
  // An indented model of 300,000 bytes that is smaller once compact passes.
  Json big = package();
  Json tasks = Json::array();
  // 1,700 small tasks make a text that is mostly indentation, so the file is large while the model
  // in it is small.
  for (int i = 0; i < 1700; ++i) tasks.push_back({{"title", "Tarefa " + std::to_string(i)}, {"min", 30}});
  big["stages"][0]["tasks"] = tasks;
  OJson f;
  f["quorvelle"] = "modelo";
  f["v"] = 1;
  f["model"] = OJson::parse(big.dump());
  const std::string indented = f.dump(8);
  // These three checks confirm that the example lies where it should: the file text above the
  // model limit but below the file limit, and the compact model below its own.
  ASSERT_GT(indented.size(), 300000u);
  ASSERT_LT(indented.size(), model_file_max_bytes);
  ASSERT_LT(json_write(big).size(), model_data_max_bytes);
  EXPECT_TRUE(write(picked(dir / "grande.modelo"), indented).ok);
  EXPECT_EQ(file_text(dir / "grande.modelo"), indented);
}

TEST_F(ModelFiles, AWriteFailureSaysInPortugueseWhichFileAndWhy) {
  // The folder does not exist, yet the dialog still grants the path, so the failure comes from the
  // write itself. The message gives only the file name, not the folder.
  const fs::path missing = dir / "sem-pasta" / "a.modelo";
  EXPECT_EQ(write(picked(missing), file_of(package())).text,
            "não deu para gravar a.modelo: o arquivo ou a pasta não existe");
}

}  // namespace
