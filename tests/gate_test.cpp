// The command boundary: both catalogues, the lock gate, routing and the adapters' answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>

#include "business/commands.h"
#include "fixtures/live.h"
#include "lib/gate.h"

namespace {

// The core set in catalogue order.
const std::vector<std::string_view> core_names = {
    "app_mode", "app_notify", "app_page_error", "app_welcome_done", "backup_now", "backup_restore", "backups_list", "db_info",
    "org_archive", "org_save", "orgs_list", "setting_set", "settings_all", "update_check", "update_install",
    "workspace_seed", "ai_ram", "ai_pull", "ai_status", "brain_check_root", "brain_create", "brain_embed_step",
    "brain_index", "brain_read", "brain_resolve", "brain_search", "brain_search_hybrid", "brain_stats",
    "chat_prepare", "chat_send", "note_create", "note_daily", "note_links", "note_write", "notes_graph",
    "notes_list", "notes_plugins", "vault_check", "board_get", "calendar_range", "calendar_unscheduled",
    "columns_save", "cycle_close", "cycle_save", "cycles_list", "gantt_dep_add", "gantt_dep_remove", "gantt_plan",
    "gantt_start", "kr_delete", "kr_save", "objective_delete", "objective_save", "okr_list", "project_archive",
    "project_methods", "project_para", "project_review_done", "project_save", "projects_list", "report_delete",
    "report_save", "reports_list", "scope_delete", "scope_move", "scope_save", "scopes_list", "sprint_close",
    "sprint_delete", "sprint_save", "sprints_list", "task_delete", "task_log_time", "task_move", "task_save",
    "task_schedule", "tasks_open", "finance_delete", "finance_list", "finance_names", "finance_overdue",
    "finance_paid", "finance_save", "template_delete", "template_save", "templates_list", "extras_capture_open",
    "extras_company_anonymize", "extras_company_export", "extras_export_all", "extras_ics_save", "extras_prefs",
    "extras_prefs_set", "pick_folder", "pick_open", "pick_save", "sec_back", "sec_change_password", "sec_codes_new",
    "sec_codes_regen", "sec_disable", "sec_hello_check", "sec_hello_set", "sec_lock", "sec_prefs",
    "sec_setup_cancel", "sec_setup_finish", "sec_setup_password", "sec_status", "sec_totp_check", "sec_totp_new",
    "sec_totp_save", "sec_unlock_code", "sec_unlock_hello", "sec_unlock_password", "sec_unlock_recovery",
};

// The business set in the order of its routing list.
const std::vector<std::string_view> business_names = {
    "ai_key_set", "ai_key_clear", "finance_import", "finance_import_preview", "auto_list", "auto_save",
    "auto_delete", "auto_runs",
    "auto_rehearse", "auto_run_now", "auto_undo", "auto_rerun", "auto_confirm", "doc_list", "doc_save",
    "doc_status", "doc_receipt", "doc_delete", "doc_versions", "doc_brand_get", "doc_brand_save", "crm_companies",
    "crm_lost_counts", "crm_company_save", "crm_company_delete", "crm_contacts", "crm_contact_save",
    "crm_contact_delete", "crm_opportunities", "crm_opp_save", "crm_opp_move", "crm_opp_win", "crm_opp_lose",
    "crm_opp_delete", "crm_interactions", "crm_interaction_add", "crm_interaction_delete", "prospect_profile",
    "prospect_profile_save", "prospect_campaigns", "prospect_campaign_ensure", "prospect_campaign_delete",
    "prospect_leads", "prospect_import", "prospect_lead_update", "prospect_decide", "prospect_merge",
    "prospect_keep_separate", "prospect_delete", "prospect_to_crm", "prospect_gmaps_status", "prospect_gmaps_set",
    "prospect_gmaps_search", "outreach_prepare", "outreach_generate", "outreach_whatsapp",
    "prospect_gmaps_download", "prospect_apify_key", "prospect_apify_status", "prospect_apify_usage",
    "prospect_apify_search", "prospect_enrich", "prospect_icp_note", "prospect_open", "social_posts",
    "social_post_save", "social_post_move", "social_post_reschedule", "social_post_delete", "social_publish_open",
    "social_variations_prepare", "social_variations", "mkt_data", "mkt_campaign_save", "mkt_campaign_delete",
    "mkt_spend_add", "mkt_spend_delete", "mkt_link_save", "mkt_link_delete", "mkt_touch_save", "mkt_touch_delete",
    "mkt_match_url", "hours_list", "hours_unbilled", "hours_running", "hours_start", "hours_stop", "hours_save",
    "hours_delete", "hours_cell", "hours_bill", "hours_rates", "hours_rate_set", "creport_list", "creport_save",
    "creport_sent", "creport_delete", "creport_packages", "creport_package_set", "creport_write_html",
    "charge_items", "charge_history", "charge_log", "charge_undo", "charge_whatsapp", "charge_email",
    "briefing_meetings", "briefing_gather", "briefing_latest", "briefing_build", "briefing_after", "briefing_note",
    "import_matches", "import_run", "import_batches", "import_undo", "models_list", "model_save", "model_delete",
    "model_apply", "model_stats", "model_from_project", "model_export", "cloud_status", "cloud_detect",
    "cloud_setup", "cloud_set", "cloud_backup_now", "cloud_versions", "cloud_verify", "cloud_restore",
    "cloud_restore_from", "cloud_password", "cloud_peek_open", "cloud_peek_list", "cloud_peek_tabs",
    "cloud_peek_bring", "cloud_peek_close", "sync_status", "sync_enable", "sync_disable", "sync_now",
    "sync_handoff", "sync_rename", "sync_remove", "sync_pair_code", "sync_join", "sync_resolve",
    "sync_conflicts_done", "bots_list", "bot_save", "bot_examples_save", "bot_reset", "bot_archive", "bot_prepare",
    "bot_run", "bot_runs", "bot_recs", "rec_decide", "rec_rate", "rec_to_task",
};

// The first eighteen names belong to the core set and the other twelve to the business set. Moving
// a command into or out of `Runs::task` needs the same change here.
const std::set<std::string_view> task_names = {
    "ai_pull", "ai_status", "brain_create", "brain_embed_step", "brain_index", "brain_search_hybrid",
    "chat_prepare", "chat_send", "vault_check", "extras_capture_open", "pick_folder", "pick_open", "pick_save",
    "sec_hello_check", "sec_hello_set", "sec_unlock_hello", "update_check", "update_install", "bot_prepare",
    "bot_run", "briefing_build", "outreach_generate", "prospect_apify_search", "prospect_apify_usage",
    "prospect_enrich", "prospect_gmaps_download", "prospect_gmaps_search", "prospect_gmaps_set",
    "prospect_gmaps_status", "social_variations",
};

// Order and repeats are kept, so comparing the result with a list also catches a moved or doubled
// row. The views point at the rows' own names and copy no text.
std::vector<std::string_view> row_names(std::span<const CommandRow> rows) {
  std::vector<std::string_view> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(Catalogue, BothSetsHoldExactlyTheirNames) {
  // The sizes guard the lists above: dropping a name from both a list and its table would
  // otherwise go unnoticed.
  EXPECT_EQ(core_names.size(), 116u);
  EXPECT_EQ(business_names.size(), 161u);
  // Both sides are vectors, so the order counts as well as the names.
  EXPECT_EQ(row_names(core_commands()), core_names);
  auto routing = business_command_names();
  EXPECT_EQ(std::vector<std::string_view>(routing.begin(), routing.end()), business_names);

  // The business dispatcher's table is grouped by owner; as a set it must equal the routing list.
  auto dispatcher = row_names(business_commands());
  // Sorting both sides removes the order from the comparison but keeps repeats, so a row entered
  // twice in the table still fails.
  std::sort(dispatcher.begin(), dispatcher.end());
  auto listed = business_names;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(dispatcher, listed);

  // 116 + 161 = 277. A set keeps one of each name, so a shared or repeated name makes the total
  // smaller.
  std::set<std::string_view> all(core_names.begin(), core_names.end());
  all.insert(business_names.begin(), business_names.end());
  EXPECT_EQ(all.size(), 277u) << "a name occurs in both sets or twice";
  for (auto n : business_names) {
    // Both bounds are reached: `bot_run` has 7 characters and `social_variations_prepare` has 25.
    // A business name outside that range fails here.
    EXPECT_GE(n.size(), 7u) << n;
    EXPECT_LE(n.size(), 25u) << n;
  }
}

TEST(Catalogue, ThirtyTaskCommandsAndSoundRows) {
  std::set<std::string_view> tasks;
  for (auto rows : {core_commands(), business_commands()})
    for (const auto& r : rows) {
      // Names are gathered from both tables, so the comparison at the end fails for a task command
      // that is not listed as well as for a listed one that does not run as a task.
      if (r.runs == Runs::task) tasks.insert(r.name);
      // Each decoded parameter needs its key. With unequal counts a parameter would have no name
      // to be read by, or a key would feed nothing.
      EXPECT_EQ(r.key_count, r.arg_count) << r.name << ": keys and decoded parameters disagree";
      EXPECT_NE(r.adapter, nullptr) << r.name;
    }
  EXPECT_EQ(tasks, task_names);
}

// A process-like handle with every state registered; the lock flag is set per test.
struct Fixture : ::testing::Test, AppHarness {
  // No database is opened here. A command that reaches its body and needs one answers "banco
  // indisponível", which the tests use as proof that the gate and the arguments were passed.
  AppDb db;
  void SetUp() override {
    // The folder's name comes back in the `app_mode` answer, which a test below compares in full.
    mode.data_dir = "/tmp/quorvelle-sem-dados";
    attach(db);
  }
  // The flag is changed under its own lock, and the guard is released on return, before the test
  // sends a command. `SetUp` does not touch the flag, so a test that depends on it calls this
  // first.
  void lock(bool on) {
    auto g = sec.lock.lock();
    sec.locked = on;
  }
};

using Gate = Fixture;

TEST_F(Gate, LockedLetsOnlyAppModeAndSecPrefixThrough) {
  lock(true);
  const std::string travado = "o Quorvelle está travado";
  // `passes` means only that the answer is not the locked one. `app_mode` must match whole and in
  // the same case, so "app_modex" and "APP_MODE" stay out. For the rest the prefix "sec_" decides,
  // underscore included, so "sec" stays out too.
  struct Case {
    const char* name;
    bool passes;
  } cases[] = {
      {"app_mode", true},          {"sec_status", true},        {"sec_unlock_password", true},
      {"sec_", true},              {"settings_all", false},     {"update_check", false},
      {"crm_companies", false},    {"APP_MODE", false},         {"app_modex", false},
      {"Sec_status", false},       {"sec", false},              {"sem_nome", false},
  };
  for (const auto& c : cases) {
    Answer a = send(c.name);
    EXPECT_EQ(a.text != travado, c.passes) << c.name << " → " << a.text;
  }
  // The bare prefix passes the gate and then fails at routing. An unknown name without it, such as
  // "sem_nome", gets the locked message instead: the gate answers before anyone looks the name up.
  EXPECT_EQ(send("sec_").text, "o comando `sec_` não existe");
  EXPECT_EQ(send("app_mode").text, R"({"test":false,"dataDir":"/tmp/quorvelle-sem-dados","freshInstall":false,"installModel":null})");
  // No business name starts with "sec_", so the whole set must be refused while locked.
  for (auto n : business_names) EXPECT_EQ(send(std::string(n)).text, travado) << n;
}

TEST_F(Gate, PoisonedLockStateCountsAsLocked) {
  try {
    // The exception unwinds through the guard while it holds the lock, and that is what poisons
    // it. The guard must therefore be declared inside the try block.
    auto g = sec.lock.lock();
    throw std::runtime_error("falha com a trava na mão");
  } catch (const std::runtime_error&) {
  }
  // After a holder failed halfway the flag cannot be relied on, so the answer falls on the closed
  // side.
  EXPECT_TRUE(sec_is_locked(sec));
  EXPECT_EQ(send("settings_all").text, "o Quorvelle está travado");
  // `app_mode` is let through by its name, so a poisoned lock does not stop it.
  EXPECT_TRUE(send("app_mode").ok);
}

TEST_F(Gate, RoutingAndNotFound) {
  // While locked every name here would get the same message, which would say nothing about
  // routing.
  lock(false);
  // These are near misses of real names: one letter more, another case, one letter less, a
  // trailing space. Routing takes a name only when it matches whole, and the empty name gets the
  // ordinary message with nothing between the quotes.
  for (const char* name : {"task_savex", "bot_runx", "Bot_run", "bot_ru", "bot_run ", "", "x"})
    EXPECT_EQ(send(name).text, "o comando `" + std::string(name) + "` não existe") << name;
  // No arguments are sent, so the complaint about `botId` shows that the call reached this
  // command's own decoder.
  EXPECT_EQ(send("bot_run").text, "`botId` é obrigatório");
  EXPECT_EQ(send("sync_pair_code").text, "banco indisponível") << "routed to its body, which needs the database";
}

// Words of the reader's or the library's English that no answer at the door may hold.
bool holds_english(const std::string& text) {
  // The search is for plain substrings in this exact case. "inválido" does not trip on "invalid",
  // because á is a different letter, nor "comando" on "command". An answer containing "mapa" would
  // trip on "map", so new messages have to avoid such words.
  static const char* const words[] = {"invalid", "expected", "missing", "command", "not found", "type:", "string",
                                      "integer", "sequence", "struct", "field", "floating", "length", "payload",
                                      "parse", "error", "variant", "unknown", "map", "tuple", "No space"};
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

TEST_F(Gate, ArgumentErrorsNameTheFirstFailingKeyInPortuguese) {
  // The gate runs before the arguments are read, so the app must be unlocked or every row would
  // get the locked message.
  lock(false);
  // One character over the limit, the shortest title that must be refused.
  const std::string long_title(command_detail::text_name_max + 1, 'a');
  // Accented letters count as one character each.
  std::string widest;
  // "ç" takes two bytes in UTF-8, so this text is twice as many bytes as the limit and still
  // exactly as many characters. A check that counted bytes would refuse it.
  for (size_t i = 0; i < command_detail::text_name_max; ++i) widest += "ç";
  // A complete record that decodes as it stands. The ledger rows below change only `amount`, so a
  // refusal can come from nothing else.
  const Json tx = {{"id", nullptr}, {"scope", "personal"}, {"kind", "in"}, {"description", "Site"},
                   {"category", ""}, {"account", ""}, {"amount", 100}, {"due", "2026-03-01"},
                   {"paidAt", nullptr}, {"notes", ""}};
  // The record is taken by value, so each row changes its own copy and `tx` stays valid for the
  // next. The amount 9223372036854775808 is one more than the largest signed 64-bit integer, the
  // closest value that must be called too big.
  auto with = [](Json record, const char* key, Json value) {
    record[key] = std::move(value);
    return record;
  };
  // An empty `want` means the arguments passed the door and the body ran, whatever it answered.
  struct Case {
    const char* cmd;
    Json args;
    // Paths inside the quotes say where the fault is: `task.title` is a key inside an object, and
    // `rows[1].name` belongs to the second item, counting from 0. Keys are matched in their exact
    // case, so "Task" leaves `task` missing, and an unknown key such as "extra" is ignored.
    std::string want;
  } cases[] = {
      {"task_save", Json::object(), "`task` é obrigatório"},
      {"task_save", Json{{"Task", Json::object()}}, "`task` é obrigatório"},
      {"task_save", Json{{"task", Json::object()}, {"extra", 1}}, "`task.projectId` é obrigatório"},
      {"task_save", Json{{"task", "x"}}, "`task` precisa ser um objeto"},
      {"task_save", Json{{"task", {{"projectId", 1}, {"title", 7}}}}, "`task.title` precisa ser um texto"},
      {"task_save", Json{{"task", {{"projectId", 1}, {"title", long_title}}}},
       "`task.title` pode ter no máximo 1000 caracteres"},
      {"task_save", Json{{"task", {{"projectId", 1}, {"title", widest}}}}, ""},
      {"objective_save", Json{{"projectId", 1}, {"title", "Crescer"}}, ""},
      {"objective_save", Json{{"projectId", 1}, {"id", nullptr}, {"title", "Crescer"}}, ""},
      {"objective_save", Json{{"projectId", 1}, {"title", std::string("Cres\0cer", 8)}},
       "`title` não pode conter o caractere nulo"},
      {"org_save", Json{{"id", nullptr}}, "`name` é obrigatório"},
      {"org_save", Json{{"id", nullptr}, {"name", 3}}, "`name` precisa ser um texto"},
      {"org_save", Json{{"id", nullptr}, {"name", long_title}}, "`name` pode ter no máximo 1000 caracteres"},
      {"crm_company_save", Json{{"company", {{"name", std::string("A\0", 2)}}}},
       "`company.name` não pode conter o caractere nulo"},
      {"prospect_lead_update", Json{{"id", "a"}, {"lead", 5}}, "`id` precisa ser um número inteiro"},
      {"prospect_campaign_ensure", Json{{"scope", "personal"}, {"segment", "x"}}, "`city` é obrigatório"},
      {"prospect_campaign_ensure", Json{{"scope", "personal"}, {"segment", "x"}, {"city", ""}}, ""},
      {"cloud_set", Json{{"everyHours", 7}}, "`enabled` é obrigatório"},
      {"sync_resolve", Json{{"index", -1}, {"takeLocal", true}}, "`index` não pode ser negativo"},
      {"sync_resolve", Json{{"index", 1.5}, {"takeLocal", true}},
       "`index` precisa ser um número inteiro, sem casas decimais"},
      {"sync_resolve", Json{{"index", 1}, {"takeLocal", "sim"}}, "`takeLocal` precisa ser verdadeiro ou falso"},
      {"workspace_seed", Json{{"orgs", nullptr}}, "`orgs` precisa ser uma lista"},
      {"prospect_import", Json{{"scope", "personal"}, {"source", "csv"}, {"rows", {Json::object(), {{"name", 1}}}}},
       "`rows[1].name` precisa ser um texto"},
      // Lists carry what files bring: a long name there is no door's business.
      {"prospect_import", Json{{"scope", "personal"}, {"source", "csv"}, {"rows", {{{"name", long_title}}}}}, ""},
      {"bot_run", Json{{"botId", 1}, {"today", "2026-12-21"}, {"history", {{"a"}}}, {"consent", false}},
       "`history[0]` precisa ser uma lista de 2 itens"},
      {"calendar_unscheduled", Json::object(), "banco indisponível"},  // the optional key may be absent
      {"app_notify", Json{{"title", "Oi"}}, "`body` é obrigatório"},
      // Money arrives in whole cents; the limit is told in reais by the ledger itself.
      {"finance_save", Json{{"tx", with(tx, "amount", 12.5)}},
       "`tx.amount` precisa ser um número inteiro, sem casas decimais"},
      {"finance_save", Json{{"tx", with(tx, "amount", 1e20)}}, "`tx.amount` é um número grande demais"},
      {"finance_save", Json{{"tx", with(tx, "amount", Json::parse("99999999999999999999"))}},
       "`tx.amount` é um número grande demais"},
      {"finance_save", Json{{"tx", with(tx, "amount", Json::parse("9223372036854775808"))}},
       "`tx.amount` é um número grande demais"},
      {"finance_save", Json{{"tx", with(tx, "amount", "100")}}, "`tx.amount` precisa ser um número inteiro"},
      {"mkt_spend_add", Json{{"spend", {{"amount", 0.5}}}, {"toFinance", false}},
       "`spend.amount` precisa ser um número inteiro, sem casas decimais"},
      // A scope and a day are checked by every command alike.
      {"finance_list", Json{{"scope", "qualquer"}, {"from", "2026-01-01"}, {"to", "2026-01-31"}}, "escopo inválido"},
      {"crm_companies", Json{{"scope", ""}}, "escopo inválido"},
      {"crm_companies", Json{{"scope", "org:acme"}}, "banco indisponível"},
      {"finance_overdue", Json{{"scope", "personal"}, {"today", "ontem"}}, "data no formato AAAA-MM-DD"},
      {"finance_overdue", Json{{"scope", "personal"}, {"today", "2026-02-30"}}, "data no formato AAAA-MM-DD"},
      {"finance_overdue", Json{{"scope", "personal"}, {"today", "2026-02-28"}}, "banco indisponível"},
  };
  for (const auto& c : cases) {
    Answer a = send_json(c.cmd, c.args);
    // Argument errors put the key between backquotes. For an empty `want`, a text without any
    // backquote therefore shows that the refusal, if there was one, came from further in.
    if (!c.want.empty()) EXPECT_EQ(a.text, c.want) << c.cmd << " " << c.args.dump().substr(0, 200);
    else EXPECT_EQ(a.text.find('`'), std::string::npos) << c.cmd << " → " << a.text.substr(0, 200);
    // This holds for every row, including those where the body answers, so a library's own message
    // must not leak through from there either.
    EXPECT_FALSE(holds_english(a.text)) << c.cmd << " → " << a.text.substr(0, 200);
  }
}

TEST_F(Gate, AHugeWrongValueGivesAShortArgumentError) {
  lock(false);
  // 10u << 20 is 10,485,760, so this is ten million digits inside a text. Digits in a text are not
  // read as a number, and the message must not repeat them.
  Answer a = send_json("task_delete", Json{{"id", std::string(10u << 20, '7')}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "`id` precisa ser um número inteiro");
}

// A message repeats at most 200 characters of any value it was given, then "…": a 10 MB argument
// never makes a message over 1 KB, through whichever check refuses it.
using HugeArguments = LiveApp;

TEST_F(HugeArguments, NeverMakeAMessageOverOneKilobyte) {
  const std::string big(10u << 20, 'x');
  // The limit counts characters of the value. The "…" comes on top and takes three bytes in UTF-8,
  // so the quoted part is 203 bytes here.
  const std::string quoted = std::string(200, 'x') + "…";
  // The draft is valid, so it can be saved first. Its status "rascunho" is the starting point that
  // the status message below names.
  const Json draft = {
      {"id", nullptr},        {"scope", "personal"},
      {"kind", "proposta"},   {"title", "Site"},
      {"status", "rascunho"}, {"issuedAt", "2026-03-01"},
      {"validDays", 15},      {"items", Json::array({Json{{"name", "Projeto"}, {"qty", 1}, {"value", 100}}})}};
  const int64_t doc = ok_id("doc_save", json_write(Json{{"doc", draft}}));
  // The quantity of 0 is what gets the document refused. The long name is there because that
  // message quotes it.
  Json big_item = draft;
  big_item["items"] = Json::array({Json{{"name", big}, {"qty", 0}, {"value", 100}}});
  // The folder exists before the setting points to it, so the note command below has a real base
  // and refuses the path itself.
  std::filesystem::create_directories(dir / "Notas");
  ok("setting_set", json_write(Json{{"key", "vault.path"}, {"value", (dir / "Notas").string()}}));
  // A title past the save path's bound, as another computer's copy may bring it.
  const int64_t unbillable = ok_id("hours_save", json_write(Json{{"entry",
                                                                  {{"scope", "personal"},
                                                                   {"title", "Reunião"},
                                                                   {"day", "2026-03-02"},
                                                                   {"minutes", 30},
                                                                   {"billable", false},
                                                                   {"source", "manual"},
                                                                   {"billed", false}}}}));
  {
    // The update has no WHERE because the entry saved above is the only one this test makes. The
    // block ends the statement's life before the commands run.
    Stmt up(conn(), "UPDATE time_entries SET title = ?1");
    ASSERT_TRUE(up.bind(1, big).run().ok());
  }
  struct Case {
    // Owned strings are used because one row sends the ten-megabyte text as the command's name. In
    // the backup row the argument limit refuses the name first, so its message quotes nothing.
    std::string name;
    std::string cmd;
    Json args;
    std::string want;  // the message, with the quoted value in it
  };
  const Case cases[] = {
      {"a status",
       "doc_status",
       {{"id", doc}, {"status", big}, {"today", "2026-03-10"}},
       "não dá para passar de \"rascunho\" para \"" + quoted + "\""},
      {"an item name", "doc_save", {{"doc", big_item}}, "quantidade ou valor inválido em \"" + quoted + "\""},
      {"a setting key", "setting_set", {{"key", big}, {"value", 1}}, "configuração desconhecida: " + quoted},
      {"a command name", big, Json::object(), "o comando `" + quoted + "` não existe"},
      {"a backup name", "backup_restore", {{"name", "quorvelle-" + big + ".db"}},
       "`name` pode ter no máximo 1000 caracteres"},
      {"a note path",
       "note_write",
       {{"path", big + ".md"}, {"content", ""}, {"base", nullptr}},
       "caminho de nota inválido: " + quoted},
      {"a folder of a new base",
       "brain_create",
       {{"root", (dir / "Base").string()}, {"dirs", Json::array({big})}, {"files", Json::array()}},
       "caminho inválido: " + quoted},
      {"a time entry's title",
       "hours_bill",
       {{"ids", Json::array({unbillable})}, {"document", doc}},
       "\"" + quoted + "\" está como não cobrável"},
      {"a wrong argument",
       "task_delete",
       {{"id", big}},
       "`id` precisa ser um número inteiro"},
  };
  for (const auto& c : cases) {
    Answer a = send_json(c.cmd, c.args);
    EXPECT_FALSE(a.ok) << c.name;
    // `size` counts bytes, so accents and the "…" weigh in full. The failure output is cut to 300
    // so that a broken limit does not flood the log.
    EXPECT_LE(a.text.size(), 1024u) << c.name << ": " << a.text.substr(0, 300);
    EXPECT_EQ(a.text, c.want) << c.name;
  }
  // A value stored by one command and repeated by another.
  ok("setting_set", json_write(Json{{"key", "vault.path"}, {"value", "/" + big}}));
  // The slash is one of the 200 characters, which leaves room for 199 of the x.
  EXPECT_EQ(send("brain_index").text, "pasta do Conhecimento não encontrada: /" + std::string(199, 'x') + "…");
}

TEST_F(Gate, ArgumentsFromABytesPayloadFail) {
  lock(false);
  // The call is built by hand because the bytes flag has to be set on it.
  Call c;
  c.name = "brain_read";
  c.bytes_payload = true;
  // With no JSON object to read, the message names the command's first key, `path`, and says what
  // form the arguments must take.
  EXPECT_EQ(serve_wait(app, std::move(c)).text, "`path` precisa vir num objeto JSON de argumentos, não em bytes");
}

TEST_F(Gate, MissingStateIsNamedAndStatelessCommandsStillAnswer) {
  lock(false);
  // A null pointer stands for a state that was never registered, which is different from a
  // database that is registered but not open.
  app.db = nullptr;
  Answer a = send("db_info");
  EXPECT_FALSE(a.ok);
  // The message has to name both the state and the command that wanted it.
  EXPECT_NE(a.text.find("`s`"), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("db_info"), std::string::npos) << a.text;
  // This command needs no database: it gets as far as judging the address and refuses that.
  EXPECT_EQ(send("prospect_open", R"({"url":"https://x"})").text, "endereço inválido");
  EXPECT_EQ(send("cloud_peek_close").text, "null");  // nothing open: nothing to close
  EXPECT_TRUE(send("ai_ram").ok);
}

TEST_F(Gate, TaskAdmittedBeforeTheLockStillAnswers) {
  lock(false);
  std::promise<Answer> done;
  // The future is taken before the call starts, so the answer can arrive at any moment, even
  // before the lock below.
  auto f = done.get_future();
  Call c;
  c.name = "prospect_apify_usage";
  // The callback holds `done` by reference, so the test must not return before the answer has
  // come. `f.get()` below makes sure of that.
  c.respond = [&done](Answer a) { done.set_value(std::move(a)); };
  // True means the gate admitted the call. The answer itself comes through `respond`.
  EXPECT_TRUE(invoke_gate(app, c));
  lock(true);
  // The gate is asked once, on entry, so a lock that comes later does not turn the answer into the
  // locked message. The wait ends only when `respond` has been called.
  EXPECT_NE(f.get().text, "o Quorvelle está travado");
  // The same command sent after the lock is a new entry and is refused.
  EXPECT_EQ(send("prospect_apify_usage").text, "o Quorvelle está travado");
}

}  // namespace
