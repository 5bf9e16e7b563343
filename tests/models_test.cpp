// Business models: the contents check, saving, listing and deleting the user's models, on a real
// encrypted database through the command dispatcher.
#include "business/models.h"

#include <gtest/gtest.h>

#include "common/sql.h"
#include "fixtures/live.h"

namespace {

// The smallest contents that pass: one stage with one task.
Json package() { return Json::parse(R"({"stages":[{"name":"Briefing","tasks":[{"title":"Reunião","min":60}]}]})"); }

// Contents of one stage "  Briefing  " with these tasks.
Json briefing(const Json& tasks) { return Json{{"stages", {{{"name", "  Briefing  "}, {"tasks", tasks}}}}}; }

// Contents whose compact text is exactly `bytes` long, padded with accented letters in `about`.
Json package_of_bytes(size_t bytes, bool with_stages = true) {
  Json d = with_stages ? package() : Json::object();
  d["about"] = "";
  const size_t base = json_write(d).size();
  std::string about;
  while (base + about.size() + 2 <= bytes) about += "é";
  if (base + about.size() < bytes) about += "a";
  d["about"] = about;
  return d;
}

struct Models : LiveApp {
  Json model(const std::string& name, Json extra = Json::object()) {
    Json m = {{"id", nullptr}, {"scope", "personal"}, {"area", "design"},
              {"name", name},  {"origin", "zero"},    {"data", package()}};
    m.update(extra);
    return m;
  }
  Answer save(const Json& m) { return send_json("model_save", Json{{"model", m}}); }
  int64_t saved(const Json& m) {
    Answer a = save(m);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : -1;
  }
  // "scope|area|name|origin|data|created_at|updated_at" of a stored model.
  std::string row(int64_t id) {
    return text(
        "SELECT scope || '|' || area || '|' || name || '|' || origin || '|' || data || '|' || created_at || '|' || "
        "updated_at FROM biz_models WHERE id = " +
        std::to_string(id));
  }
  std::vector<std::string> names(const std::string& scope) {
    auto list = json_parse(ok("models_list", json_write(Json{{"scope", scope}})));
    std::vector<std::string> out;
    if (list)
      for (const auto& m : *list) out.push_back(m["name"].get<std::string>());
    return out;
  }
};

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
  for (const auto& c : cases) {
    Answer a = save(model("M", {{"data", c.data}}));
    if (c.want)
      EXPECT_EQ(a.text, c.want) << c.name;
    else
      EXPECT_TRUE(a.ok) << c.name << " → " << a.text;
  }
  int passing = 0;
  for (const auto& c : cases) passing += c.want == nullptr;
  EXPECT_EQ(count("SELECT count(*) FROM biz_models"), passing);
}

TEST_F(Models, MessageQuotesAtMost200CharactersOfTheStage) {
  const std::string long_name = std::string(150, 'a') + std::string(100, 'b');
  EXPECT_EQ(save(model("M", {{"data", Json{{"stages", {{{"name", long_name}}}}}}})).text,
            "a etapa \"" + std::string(150, 'a') + std::string(50, 'b') + "…\" precisa de tarefas");
}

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
    ASSERT_EQ(json_write(c.data).size(), std::string(c.name).find("200,000") == 0 ? 200000u : 200001u);
    // Indented, the argument is far above the limit; the check measures what is stored.
    const std::string args = Json{{"model", model("M", {{"data", c.data}})}}.dump(4);
    ASSERT_GT(args.size(), 200010u);
    Answer a = send("model_save", args);
    if (c.want) {
      EXPECT_EQ(a.text, c.want) << c.name;
    } else {
      ASSERT_TRUE(a.ok) << c.name << " → " << a.text;
      EXPECT_EQ(count("SELECT length(CAST(data AS BLOB)) FROM biz_models WHERE id = " + a.text), 200000);
    }
  }
}

TEST_F(Models, SaveRefusesInCheckOrder) {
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
  for (const auto& c : cases) EXPECT_EQ(save(model("M", c.model)).text, c.want) << c.name;
  EXPECT_EQ(count("SELECT count(*) FROM biz_models"), 0);

  // Read by the record's rules: a wrong JSON type is refused before the body runs.
  EXPECT_EQ(save(model("M", {{"name", nullptr}})).text,
            "invalid args `model` for command `model_save`: invalid type: null, expected a string");
  EXPECT_EQ(save(model("M", {{"id", 1.5}})).text,
            "invalid args `model` for command `model_save`: invalid type: floating point `1.5`, expected i64");
  EXPECT_EQ(send_json("model_save", Json{{"model", {{"name", "M"}, {"scope", "personal"}, {"area", "outro"}}}}).text,
            "modelo inválido");

  const int64_t id = saved(model(accented, {{"scope", "org:acme-2"}, {"area", "outro"}, {"unknown", true}}));
  EXPECT_EQ(text("SELECT name FROM biz_models WHERE id = " + std::to_string(id)), accented);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 0);
}

TEST_F(Models, OriginKeptAndUpdateStaysInItsScope) {
  const int64_t id = saved(model("  Site  ", {{"origin", "importado"}, {"createdAt", "ontem"}}));
  EXPECT_EQ(text("SELECT name || '|' || origin FROM biz_models WHERE id = " + std::to_string(id)), "Site|zero");
  for (const char* origin : {"copia", "projeto", "arquivo", "zero"})
    EXPECT_EQ(
        text("SELECT origin FROM biz_models WHERE id = " + std::to_string(saved(model("O", {{"origin", origin}})))),
        origin);
  exec("UPDATE biz_models SET updated_at = '2020-01-01T00:00:00.000Z' WHERE id = " + std::to_string(id));
  const std::string created = text("SELECT created_at FROM biz_models WHERE id = " + std::to_string(id));

  // Another scope, or an id that does not exist, changes nothing.
  const std::string before = row(id);
  EXPECT_EQ(save(model("Outro", {{"id", id}, {"scope", "org:acme"}})).text, "modelo não encontrado");
  EXPECT_EQ(save(model("Outro", {{"id", id + 100}})).text, "modelo não encontrado");
  EXPECT_EQ(row(id), before);

  // The contents arrive with blanks and keys out of order; they are stored compact, keys sorted.
  const std::string args = R"({"model": {"id": )" + std::to_string(id) +
                           R"(, "scope": "personal", "area": "dev", "name": " Loja ", "origin": "arquivo",
      "data": {"stages": [{"tasks": [{"title": "Layout", "min": 90}], "name": "Etapa 1"}], "about": "é", "area": "dev"}}})";
  EXPECT_EQ(ok_id("model_save", args), id);
  EXPECT_EQ(row(id).substr(0, row(id).rfind('|')),
            "personal|dev|Loja|zero|"
            R"({"about":"é","area":"dev","stages":[{"name":"Etapa 1","tasks":[{"min":90,"title":"Layout"}]}]})"
            "|" +
                created);
  EXPECT_NE(text("SELECT updated_at FROM biz_models WHERE id = " + std::to_string(id)), "2020-01-01T00:00:00.000Z");
  // Saving the same contents again still answers the id.
  EXPECT_EQ(ok_id("model_save", args), id);
}

TEST_F(Models, ListedByNameIgnoringAsciiCaseThenId) {
  const int64_t beta = saved(model("beta"));
  const int64_t alfa = saved(model("alfa"));
  saved(model("Alfa"));
  saved(model("Ábaco"));
  saved(model("Zeta", {{"scope", "org:acme"}}));
  EXPECT_EQ(names("personal"), (std::vector<std::string>{"alfa", "Alfa", "beta", "Ábaco"}));
  EXPECT_EQ(names("org:acme"), std::vector<std::string>{"Zeta"});
  EXPECT_EQ(ok("models_list", R"({"scope":"org:nada"})"), "[]");
  EXPECT_EQ(ok("models_list", R"({"scope":"org:"})"), "[]");

  // One element whole: the keys in record order, `data` parsed; a stored text that does not
  // parse is listed as null.
  exec("UPDATE biz_models SET data = '{\"stages\":' WHERE id = " + std::to_string(beta));
  auto list = json_parse(ok("models_list", R"({"scope":"personal"})"));
  ASSERT_TRUE(list.ok());
  const std::string stamp = text("SELECT created_at FROM biz_models WHERE id = " + std::to_string(alfa));
  const std::string updated = text("SELECT updated_at FROM biz_models WHERE id = " + std::to_string(alfa));
  const std::string answer = ok("models_list", R"({"scope":"personal"})");
  EXPECT_EQ(answer.substr(0, answer.find("},{\"id\"") + 1),
            "[{\"id\":" + std::to_string(alfa) +
                R"(,"scope":"personal","area":"design","name":"alfa","origin":"zero","data":)" + json_write(package()) +
                R"(,"createdAt":")" + stamp + R"(","updatedAt":")" + updated + "\"}");
  EXPECT_TRUE((*list)[2]["data"].is_null());
  EXPECT_EQ((*list)[2]["id"], beta);
}

TEST_F(Models, DeleteRemovesTheRowWhateverItsScope) {
  const int64_t id = saved(model("Site", {{"scope", "org:acme"}}));
  const int64_t kept = saved(model("Loja"));
  exec("INSERT INTO biz_model_uses (scope, model_key, model_name, data) VALUES ('org:acme', 'u:" + std::to_string(id) +
       "', 'Site', '{}')");
  EXPECT_EQ(ok("model_delete", json_write(Json{{"id", id}})), "null");
  EXPECT_EQ(ok("model_delete", json_write(Json{{"id", id}})), "null");
  EXPECT_EQ(ok("model_delete", R"({"id":999999})"), "null");
  EXPECT_EQ(column("SELECT id FROM biz_models"), std::vector<std::string>{std::to_string(kept)});
  EXPECT_EQ(count("SELECT count(*) FROM biz_model_uses"), 1);
  EXPECT_EQ(err("model_delete", R"({"id":"1"})"),
            "invalid args `id` for command `model_delete`: invalid type: string \"1\", expected i64");
}

TEST_F(Models, BrokenLockAnswersFirst) {
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(save(model(" ", {{"scope", "x"}})).text, "banco indisponível");
  EXPECT_EQ(err("models_list", R"({"scope":"personal"})"), "banco indisponível");
  EXPECT_EQ(err("model_delete", R"({"id":1})"), "banco indisponível");
}

}  // namespace
