// Meeting briefings: the dossier gathered about one client, the store of briefings, the strict
// reader of their stored text, the synchronous briefing commands, the writing of briefings by
// rules and from an AI answer, and the build against a fake local AI server and a fake external
// provider, on a real encrypted database and a temporary notes folder through the command
// dispatcher.
#include "business/briefing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "ai.h"
#include "ai_local.h"
#include "business/externa.h"
#include "common/sql.h"
#include "common/text.h"
#include "fakes/fake_ollama.h"
#include "fakes/fake_openai.h"
#include "fixtures/live.h"
#include "fixtures/live_ai.h"
#include "platform/vault.h"

namespace {

// The day handed to the commands as their `today`. Because it travels as an argument, lateness,
// month totals and "há N dias" texts come out the same whatever day the tests run. Many expected
// texts below are worked out from it, so moving it means recomputing them.
const std::string today = "2025-03-05";

std::string s(int64_t v) { return std::to_string(v); }

// Seconds from 1970 to midday UTC of a day AAAA-MM-DD.
int64_t midday(const std::string& day) {
  using namespace std::chrono;
  // The parts are cut by position, so the text must already be AAAA-MM-DD: characters 0-3 are the
  // year, 5-6 the month and 8-9 the day. For "2025-03-05" that gives 2025, 3 and 5. A part that
  // isn't a number makes `std::stoi` throw and fails the test.
  const year_month_day d{year{std::stoi(day.substr(0, 4))}, month{unsigned(std::stoi(day.substr(5, 2)))},
                         std::chrono::day{unsigned(std::stoi(day.substr(8, 2)))}};
  // Midday rather than midnight keeps the calendar day stable: read back in a time zone up to
  // almost twelve hours from UTC, the instant still falls on the same date. The tests set file
  // times with it and then expect an exact day in the note's fact.
  return duration_cast<seconds>(sys_days{d}.time_since_epoch()).count() + 12 * 3600;
}

// The day `n` days after 2024-01-01.
std::string day_after(int n) {
  using namespace std::chrono;
  // Counting goes through `sys_days`, so month ends and the leap day of 2024 are handled by the
  // calendar: 0 gives 2024-01-01, 59 gives 2024-02-29 and 200 gives 2024-07-19.
  const year_month_day d{sys_days{year{2024} / January / 1} + days{n}};
  char out[11];
  // Eleven bytes hold the ten characters of the day plus the closing zero. The padding matters,
  // since stored days are compared and sorted as text and must have two-digit months and days.
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return out;
}

// Adds to the notes fixture one small inserter per table the dossier draws on. They write rows
// straight through SQL instead of through commands, so a test can plant states, dates and ids
// freely and the audit log stays empty until the command under test writes to it.
struct Briefings : LiveNotes {
  // Runs one statement with its values bound from ?1 on; the new row's id.
  template <class... A>
  int64_t put(const std::string& sql, const A&... args) {
    // A failed prepare or run is reported together with its SQL text but doesn't stop the helper,
    // so the caller goes on with whatever row id the connection last had. Read the first failure
    // of a test; later ones may only follow from it.
    Stmt st(conn(), sql);
    EXPECT_TRUE(st.ok()) << st.error() << " in " << sql;
    int i = 0;
    auto one = [&](const auto& v) {
      using T = std::remove_cvref_t<decltype(v)>;
      // Integers and flags are widened to one 64-bit bind, so `bool`, `int` and `int64_t`
      // arguments share a path. Other types go to the matching `bind` as they are, and an empty
      // optional is how the callers here write NULL.
      if constexpr (std::is_integral_v<T>)
        st.bind(++i, static_cast<int64_t>(v));
      else
        st.bind(++i, v);
    };
    (one(args), ...);
    // The comma fold above runs from left to right, so the first argument lands on ?1, the second
    // on ?2 and so on. The SQL must therefore number its placeholders in the order of the call.
    auto r = st.run();
    EXPECT_TRUE(r.ok()) << r.error() << " in " << sql;
    return sqlite3_last_insert_rowid(conn());
  }

  // The city, the segment and the creation time are fixed, which is why expected dossiers repeat
  // "Campinas", "Alimentação" and a `since` of 2024-01-15. Without a note the column holds NULL,
  // and the dossier then shows `notePath` as null rather than as an empty text.
  int64_t company(const std::string& name, const std::string& phone = "",
                  const std::optional<std::string>& note = std::nullopt, const std::string& scope = "personal") {
    return put(
        "INSERT INTO companies (scope, name, city, segment, phone, note_path, created_at) "
        "VALUES (?1, ?2, 'Campinas', 'Alimentação', ?3, ?4, '2024-01-15T10:00:00.000Z')",
        scope, name, phone, note);
  }
  int64_t contact(int64_t co, const std::string& name, const std::string& role, const std::string& phone,
                  const std::string& email, bool decides) {
    return put("INSERT INTO contacts (company_id, name, role, phone, email, decides) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
               co, name, role, phone, email, decides);
  }
  int64_t interaction(int64_t co, const std::string& kind, const std::string& text, const std::string& at) {
    return put("INSERT INTO interactions (company_id, kind, text, at) VALUES (?1, ?2, ?3, ?4)", co, kind, text, at);
  }
  // `value` is in cents: 150000 appears as "R$ 1.500,00". `stage_at` dates the funnel fact, while
  // `follow_at` is the meeting day that `briefing_meetings` looks at; leaving it out stores NULL
  // and keeps the opportunity out of that list.
  int64_t opp(int64_t co, const std::string& title, const std::string& stage, int64_t value, bool monthly,
              int64_t chance, const std::string& stage_at, const std::optional<std::string>& follow_at = std::nullopt,
              const std::string& follow = "") {
    return put(
        "INSERT INTO opportunities (company_id, title, stage, value, monthly, chance, stage_at, follow_up_at, "
        "follow_up) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        co, title, stage, value, monthly, chance, stage_at, follow_at, follow);
  }
  // The three dates play different parts: a closing day, when set, dates the document's fact ahead
  // of the issue day. `items` holds the priced lines as JSON text, from which the amount is taken
  // for a document that has no installments.
  int64_t doc(const std::optional<int64_t>& co, const std::string& kind, int64_t number, const std::string& title,
              const std::string& status, const std::string& issued, const std::optional<std::string>& sent,
              const std::optional<std::string>& closed, const std::string& items = "[]") {
    return put(
        "INSERT INTO documents (scope, kind, number, title, status, company_id, items, issued_at, sent_at, "
        "closed_at) VALUES ('personal', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        kind, number, title, status, co, items, issued, sent, closed);
  }
  // An installment with its ledger entry (open, or paid on `paid`) unless `ledger` is false; the
  // ledger entry's id, 0 without one.
  int64_t installment(int64_t document, int64_t n, const std::string& due, int64_t amount,
                      const std::optional<std::string>& paid = std::nullopt, bool ledger = true) {
    // Stays empty when no ledger entry is wanted, which stores NULL in `finance_tx`. Payment is
    // recorded on the ledger entry, not on the installment, so an installment without one can be
    // neither paid nor late in the dossier.
    std::optional<int64_t> tx;
    if (ledger)
      tx =
          put("INSERT INTO transactions (scope, kind, description, amount, due, paid_at) "
              "VALUES ('personal', 'in', 'Parcela', ?1, ?2, ?3)",
              amount, due, paid);
    put("INSERT INTO installments (document_id, n, due, amount, finance_tx) VALUES (?1, ?2, ?3, ?4, ?5)", document, n,
        due, amount, tx);
    // The ledger id is returned rather than the installment's because `reminder` hangs its events
    // on the ledger entry. A 0 from here must not be passed on to it.
    return tx.value_or(0);
  }
  void reminder(int64_t tx, const std::string& at, const std::string& channel, const std::string& tone) {
    put("INSERT INTO charge_events (tx_id, tone, channel, at) VALUES (?1, ?2, ?3, ?4)", tx, tone, channel, at);
  }
  int64_t project(const std::string& name, const std::optional<std::string>& archived = std::nullopt) {
    return put("INSERT INTO projects (scope, name, archived_at) VALUES ('personal', ?1, ?2)", name, archived);
  }
  void task(int64_t project_id, const std::optional<std::string>& done_at) {
    put("INSERT INTO tasks (project_id, title, ord, done_at) VALUES (?1, 'Tarefa', 1.0, ?2)", project_id, done_at);
  }
  void hours(int64_t co, const std::optional<int64_t>& project_id, const std::string& day, int64_t minutes,
             bool running = false) {
    // A running timer is a row whose `running_since` is set, here to 08:00 of its day; a finished
    // one has NULL there. Both carry minutes, so it is that column and not the amount that tells
    // them apart.
    put("INSERT INTO time_entries (scope, company_id, project_id, title, day, minutes, running_since) "
        "VALUES ('personal', ?1, ?2, 'Trabalho', ?3, ?4, ?5)",
        co, project_id, day, minutes, running ? std::optional<std::string>(day + "T08:00:00") : std::nullopt);
  }
  // The setting holds JSON, so the path is stored as a quoted text. Nothing checks or creates the
  // folder here, which lets a test connect one that doesn't exist and watch how the command
  // answers.
  void connect(const std::filesystem::path& folder) { setting_raw("vault.path", json_write(Json(folder.string()))); }

  // Returns the raw answer for tests that expect an error or compare the exact text. `gather` is
  // the variant for tests that need a successful dossier.
  Answer gather_answer(int64_t co, const std::string& day = today) {
    return send_json("briefing_gather", Json{{"company", co}, {"today", day}});
  }
  Json gather(int64_t co, const std::string& day = today) {
    Answer a = gather_answer(co, day);
    EXPECT_TRUE(a.ok) << a.text;
    auto j = json_parse(a.text);
    // After a failure an empty object is returned, so the caller keeps running and reports its own
    // mismatches beside the refused command's text.
    return j ? *j : Json::object();
  }
};

// --- gathering ---

TEST_F(Briefings, GatherChecksTheDayShapeBeforeTheCompany) {
  // The company exists, so the cases that use it isolate the day. Those with 999999 show the order
  // of the checks: a badly shaped day is reported even when the client is unknown too, and the
  // missing client shows up only once the day is good.
  const int64_t co = company("Padaria Sol");
  struct Case {
    int64_t company;
    const char* day;
    const char* want;  // the error, or "" for a dossier
  };
  // The day must have exactly the ten-character shape and also exist in the calendar. "2025-03-05
  // " fails for one trailing blank, 2025-02-29 fails because 2025 has no leap day, and 2024-02-29
  // passes.
  const Case cases[] = {
      {co, "2025-3-5", "data inválida"},
      {co, "05/03/2025", "data inválida"},
      {co, "2025-03-05 ", "data inválida"},
      {999999, "2025-3-5", "data inválida"},
      {999999, "2025-03-05", "cliente não encontrado no CRM"},
      {co, "2025-13-45", "data inválida"},
      {co, "2025-02-29", "data inválida"},
      {co, "2024-02-29", ""},
  };
  for (const auto& c : cases) {
    Answer a = gather_answer(c.company, c.day);
    EXPECT_EQ(a.ok, std::string(c.want).empty()) << c.day << " → " << a.text;
    if (!a.ok) {
      EXPECT_EQ(a.text, c.want) << c.day;
    }
  }
}

// Compares the entire text, which pins the order of the keys and the empty form of each field:
// null for a day or path that isn't there, "" for missing text, 0 for amounts and [] for lists.
// Without contacts the phone falls back to the company's own, and `since` is the day part of the
// creation time.
TEST_F(Briefings, ACompanyWithNothingGivesAnEmptyDossier) {
  const int64_t co = company("Nova", "(11) 1234-5678");
  EXPECT_EQ(gather_answer(co).text,
            "{\"companyId\":" + s(co) +
                ",\"scope\":\"personal\",\"client\":\"Nova\",\"city\":\"Campinas\",\"segment\":\"Alimentação\","
                "\"since\":\"2024-01-15\",\"contact\":\"\",\"role\":\"\",\"phone\":\"(11) 1234-5678\",\"email\":\"\","
                "\"closedTotal\":0,\"closedCount\":0,\"money\":{\"paid\":0,\"late\":0,\"upcoming\":0,\"lateCount\":0,"
                "\"oldestLate\":null,\"nextDue\":null},\"opps\":[],\"projects\":[],\"minutesMonth\":0,"
                "\"lastMeeting\":null,\"notePath\":null,\"note\":\"\",\"facts\":[]}");
}

// One client with every kind of fact: the texts, sources, links, money and the order of a day.
TEST_F(Briefings, GatherNumbersEveryKindOfFactNewestFirst) {
  connect(root);
  write("Clientes/Padaria Sol.md", "---\ntags: [cliente]\n---\n# Padaria Sol\nTexto do cliente\n");
  // The file's modification time is what dates the note fact, so it is set by hand; otherwise the
  // fact would carry the day of the test run and sort differently.
  set_mtime("Clientes/Padaria Sol.md", midday("2025-03-02"));
  const int64_t co = company("Padaria Sol", "(19) 3333-0000", "Clientes/Padaria Sol.md");
  contact(co, "Ana", "gerente", "11 99999-0000", "ana@sol.com", false);
  // João is added second but marked as deciding, so he is chosen over Ana. His phone is just
  // blanks, which counts as missing, and the company's number takes its place while his e-mail
  // stays.
  contact(co, "João", "sócio", "   ", "joao@sol.com", true);

  // These rows cover what an interaction can turn into. The blank WhatsApp message yields no fact,
  // the "estagio" row becomes a "funil" fact instead of a conversation, runs of blanks are
  // collapsed, and the meeting held today is a fact but doesn't count as the last meeting.
  interaction(co, "reuniao", "Reunião de hoje cedo.", "2025-03-05T09:00");
  interaction(co, "reuniao", "Pediu orçamento do site.", "2025-03-04T16:00");
  interaction(co, "ligacao", "Ligou para   confirmar.\n", "2025-03-04T18:00");
  interaction(co, "nota", "Prefere falar de manhã.", "2025-03-01");
  interaction(co, "whatsapp", "   ", "2025-02-20");
  interaction(co, "email", "Mandou o briefing.", "2025-02-10");
  interaction(co, "estagio", "Movida: Conversa → Proposta", "2025-02-01");

  const int64_t site_novo =
      opp(co, "Site novo", "proposta", 150000, true, 60, "2025-03-04", "2025-03-10T14:00", "Renovação");
  // A won opportunity still yields a funnel fact but is left out of `opps`, which lists the two
  // that are still open. Its 300000 isn't added to `closedTotal` either; that figure comes from
  // documents.
  opp(co, "Logo", "ganho", 300000, false, 100, "2025-02-10");
  const int64_t site = opp(co, "Site", "conversa", 0, false, 40, "2025-01-20");

  // Accepted on 2025-01-10 after being issued on the 5th and sent on the 6th; its fact carries the
  // closing day. Its three installments cover the three money states on 2025-03-05: paid, late and
  // still to come.
  const int64_t proposal = doc(co, "proposta", 1, "Site novo", "aceita", "2025-01-05", "2025-01-06", "2025-01-10");
  installment(proposal, 1, "2025-01-10", 150000, "2025-01-12");
  const int64_t late_tx = installment(proposal, 2, "2025-02-10", 150000);
  installment(proposal, 3, "2025-03-10", 150000);
  // With no installments the contract's amount comes from its items: 2 × 1500 = 3000 cents. The
  // closed total is then 450000 + 3000 + 80000 = 533000 over three closed documents.
  doc(co, "contrato", 2, "Manutenção", "assinado", "2025-02-01", std::nullopt, "2025-02-03",
      R"([{"name":"Mês","qty":2,"value":1500}])");
  const int64_t menu = doc(co, "proposta", 3, "Cardápio", "aceita", "2025-02-20", std::nullopt, "2025-02-21");
  installment(menu, 1, "2025-03-01", 80000);
  const int64_t extra = doc(co, "proposta", 4, "Extra", "rascunho", "2025-02-25", std::nullopt, std::nullopt);
  installment(extra, 1, "2025-02-28", 5000, std::nullopt, false);  // no ledger entry: counts nowhere
  // A cancelled document disappears altogether: no document fact, no "Recebido" fact for its paid
  // installment, and its 99900 isn't in the paid total. The receipt two lines below yields no fact
  // either.
  const int64_t cancelled = doc(co, "proposta", 5, "Antiga", "cancelado", "2025-02-26", std::nullopt, std::nullopt);
  installment(cancelled, 1, "2025-02-27", 99900, "2025-02-27");
  doc(co, "recibo", 6, "Recibo", "emitido", "2025-02-27", std::nullopt, std::nullopt);
  reminder(late_tx, "2025-02-15", "whatsapp", "lembrete");
  reminder(late_tx, "2025-02-25", "email", "segunda");

  const int64_t shop = project("Loja virtual");
  task(shop, std::nullopt);
  // A project without tasks is listed in `projects` with 0 of 0 but gives no "projeto" fact, since
  // there is no progress to state. The archived one has an open task and still appears in neither
  // place.
  const int64_t empty = project("Vazio");
  const int64_t old = project("Arquivo", "2025-01-01T00:00:00Z");
  task(old, std::nullopt);
  // The month's total is 400 + 350 = 750 minutes, shown as 12h30. The zero-minute rows in February
  // link the other two projects to this client without adding time. The hours fact is dated by the
  // newest counted entry, the 3rd, and not by the timer running on the 4th.
  hours(co, shop, "2025-03-02", 400);
  hours(co, shop, "2025-03-03", 350);
  hours(co, empty, "2025-02-11", 0);
  hours(co, old, "2025-02-12", 0);
  hours(co, std::nullopt, "2025-03-04", 30, true);  // a running timer never counts

  const std::string answer = gather_answer(co).text;
  // The text before the facts is compared as one prefix, order of keys included. `late` is 150000
  // + 80000 = 230000 over two installments and `oldestLate` is the earlier due day of the two.
  const std::string head =
      "{\"companyId\":" + s(co) +
      ",\"scope\":\"personal\",\"client\":\"Padaria Sol\",\"city\":\"Campinas\",\"segment\":\"Alimentação\","
      "\"since\":\"2024-01-15\",\"contact\":\"João\",\"role\":\"sócio\",\"phone\":\"(19) 3333-0000\","
      "\"email\":\"joao@sol.com\",\"closedTotal\":533000,\"closedCount\":3,\"money\":{\"paid\":150000,"
      "\"late\":230000,\"upcoming\":150000,\"lateCount\":2,\"oldestLate\":\"2025-02-10\",\"nextDue\":\"2025-03-10\"},"
      "\"opps\":[{\"id\":" +
      s(site_novo) +
      ",\"title\":\"Site novo\",\"stage\":\"proposta\",\"value\":150000,\"monthly\":true,\"chance\":60,"
      "\"stageAt\":\"2025-03-04\",\"followUpAt\":\"2025-03-10T14:00\",\"followUp\":\"Renovação\"},{\"id\":" +
      s(site) +
      ",\"title\":\"Site\",\"stage\":\"conversa\",\"value\":0,\"monthly\":false,\"chance\":40,"
      "\"stageAt\":\"2025-01-20\",\"followUpAt\":null,\"followUp\":\"\"}],\"projects\":[{\"id\":" +
      s(shop) + ",\"name\":\"Loja virtual\",\"done\":0,\"total\":1},{\"id\":" + s(empty) +
      ",\"name\":\"Vazio\",\"done\":0,\"total\":0}],\"minutesMonth\":750,\"lastMeeting\":\"2025-03-04\","
      "\"notePath\":\"Clientes/Padaria Sol.md\",\"note\":\"Texto do cliente\",\"facts\":[";
  ASSERT_EQ(answer.substr(0, head.size()), head);

  struct Want {
    const char *kind, *at, *label, *text, *source, *link;
  };
  const std::string doc_link = "/contratos?doc=";
  // The expected facts, newest day first, with ids counted from 1 in this order. The "A vencer"
  // fact leads because its day is still ahead. On equal days a fixed order of sources decides, as
  // on 2025-03-04: conversations, then funnel. Within the conversations of that day, 18:00 comes
  // before 16:00.
  const Want want[] = {
      {"dinheiro", "2025-03-10", "A vencer", "A parcela 3 de 3 de \"Site novo\" (R$ 1.500,00) vence em 10/03/2025.",
       "Cobrança · Proposta nº 0001, parcela 3 de 3", "/cobranca"},
      {"conversa", "2025-03-05", "Reunião", "Reunião de hoje cedo.", "CRM · reunião de 05/03/2025", "/crm"},
      {"projeto", "2025-03-05", "Projeto", "Projeto \"Loja virtual\": 0 de 1 tarefas feitas.",
       "Projetos · Loja virtual", "/projetos"},
      {"conversa", "2025-03-04", "Ligação", "Ligou para confirmar.", "CRM · ligação de 04/03/2025", "/crm"},
      {"conversa", "2025-03-04", "Reunião", "Pediu orçamento do site.", "CRM · reunião de 04/03/2025", "/crm"},
      {"funil", "2025-03-04", "Funil", "Oportunidade \"Site novo\" em Proposta, R$ 1.500,00 por mês, chance de 60%.",
       "CRM · oportunidade \"Site novo\"", "/crm"},
      {"horas", "2025-03-03", "Horas", "12h30 de trabalho em março de 2025.", "Horas · março de 2025", "/horas"},
      {"nota", "2025-03-02", "Nota", "Texto do cliente", "Conhecimento · Clientes/Padaria Sol.md",
       "brain:Clientes/Padaria Sol.md"},
      {"nota", "2025-03-01", "Nota", "Prefere falar de manhã.", "CRM · nota de 01/03/2025", "/crm"},
      {"dinheiro", "2025-03-01", "Venceu",
       "A pagamento de \"Cardápio\" (R$ 800,00) venceu em 01/03/2025 e não foi paga.",
       "Cobrança · Proposta nº 0003, parcela 1 de 1", "/cobranca"},
      {"documento", "2025-02-25", "Proposta", "Proposta nº 0004 \"Extra\", R$ 50,00, em rascunho.",
       "Contratos · Proposta nº 0004", "extra"},
      {"dinheiro", "2025-02-25", "Cobrança", "Você mandou 2ª cobrança por e-mail.", "Cobrança · 25/02/2025",
       "/cobranca"},
      {"documento", "2025-02-21", "Proposta", "Proposta nº 0003 \"Cardápio\", R$ 800,00, aceita.",
       "Contratos · Proposta nº 0003", "menu"},
      {"dinheiro", "2025-02-15", "Cobrança", "Você mandou lembrete por WhatsApp.", "Cobrança · 15/02/2025",
       "/cobranca"},
      {"conversa", "2025-02-10", "E-mail", "Mandou o briefing.", "CRM · e-mail de 10/02/2025", "/crm"},
      {"funil", "2025-02-10", "Funil", "Oportunidade \"Logo\" em Ganho, R$ 3.000,00, chance de 100%.",
       "CRM · oportunidade \"Logo\"", "/crm"},
      {"dinheiro", "2025-02-10", "Venceu",
       "A parcela 2 de 3 de \"Site novo\" (R$ 1.500,00) venceu em 10/02/2025 e não foi paga.",
       "Cobrança · Proposta nº 0001, parcela 2 de 3", "/cobranca"},
      {"documento", "2025-02-03", "Contrato", "Contrato nº 0002 \"Manutenção\", R$ 30,00, assinado.",
       "Contratos · Contrato nº 0002", "contract"},
      {"funil", "2025-02-01", "Funil", "Movida: Conversa → Proposta", "CRM · funil de 01/02/2025", "/crm"},
      {"funil", "2025-01-20", "Funil", "Oportunidade \"Site\" em Conversa, chance de 40%.",
       "CRM · oportunidade \"Site\"", "/crm"},
      {"recebido", "2025-01-12", "Recebido", "Recebido R$ 1.500,00: parcela 1 de 3 de \"Site novo\".",
       "Finanças · recebido em 12/01/2025", "/financas"},
      {"documento", "2025-01-10", "Proposta", "Proposta nº 0001 \"Site novo\", R$ 4.500,00, aceita.",
       "Contratos · Proposta nº 0001", "proposal"},
  };
  const Json facts = (*json_parse(answer))["facts"];
  ASSERT_EQ(facts.size(), std::size(want));
  const std::string contract_id = text("SELECT id FROM documents WHERE number = 2");
  for (size_t i = 0; i < facts.size(); ++i) {
    const Want& w = want[i];
    // Document ids are known only at run time, so the table holds the words "extra", "menu",
    // "proposal" and "contract" in their place, swapped here for the real link. The contract's id
    // wasn't kept when it was inserted and is looked up by its number.
    std::string link = w.link;
    if (link == "extra") link = doc_link + s(extra);
    if (link == "menu") link = doc_link + s(menu);
    if (link == "proposal") link = doc_link + s(proposal);
    if (link == "contract") link = doc_link + contract_id;
    const Json expected = {{"id", i + 1},    {"kind", w.kind},     {"at", w.at},  {"label", w.label},
                           {"text", w.text}, {"source", w.source}, {"link", link}};
    EXPECT_EQ(facts[i], expected) << "fato " << i + 1;
  }
}

// Everything is dated today, so the day can't decide and the order of the sources shows by itself:
// conversation, funnel, document, received, charge, hours, project, note. Summaries cite facts by
// number and the prompt shows a limited count, so changing this order changes both.
TEST_F(Briefings, FactsOfOneDayKeepTheOrderOfTheirSources) {
  connect(root);
  write("sol.md", "Conversa boa.");
  set_mtime("sol.md", midday(today));
  const int64_t co = company("Sol", "", "sol.md");
  const int64_t prj = project("Site");
  task(prj, std::nullopt);
  hours(co, prj, today, 60);
  const int64_t d = doc(co, "proposta", 1, "Site", "enviada", today, std::nullopt, std::nullopt);
  // Due in January but paid today: the "recebido" fact takes the day of payment, which is what
  // brings it into the tie.
  const int64_t tx = installment(d, 1, "2025-01-01", 1000, today);
  reminder(tx, today, "manual", "venceu");
  opp(co, "Site", "reuniao", 0, false, 35, today);
  interaction(co, "visita", "Visitou a loja.", today);

  const Json facts = gather(co)["facts"];
  std::vector<std::string> kinds;
  for (const auto& f : facts) kinds.push_back(f["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"conversa", "funil", "documento", "recebido", "dinheiro", "horas",
                                             "projeto", "nota"}));
  EXPECT_EQ(facts[4]["text"], "Você mandou cobrança de parcela vencida (marcada à mão).");
}

// Two limits act one after the other. The 40 newest interactions are taken first, then the 80
// newest facts of the merged list. Here 40 calls and 60 opportunities make 100 candidates, and the
// 20 oldest opportunities, days 100 to 119, fall out.
TEST_F(Briefings, OnlyTheEightyNewestFactsStayNumberedFromTheNewest) {
  const int64_t co = company("Muitos");
  // Five old meetings fall outside the 40 newest interactions and so never count.
  for (int i = 0; i < 5; ++i) interaction(co, "reuniao", "Reunião antiga", day_after(i));
  for (int i = 0; i < 40; ++i) interaction(co, "ligacao", "Ligação " + s(i), day_after(200 + i));
  for (int i = 0; i < 60; ++i) opp(co, "Oportunidade " + s(i), "perdido", 0, false, 0, day_after(100 + i));

  const Json g = gather(co);
  const Json& facts = g["facts"];
  ASSERT_EQ(facts.size(), 80u);
  // The five old meetings were already cut by the limit on interactions, so the dossier knows of
  // no meeting at all, although the table holds some. The opportunities are lost ones, hence the
  // empty `opps` beside their facts.
  EXPECT_TRUE(g["lastMeeting"].is_null());
  EXPECT_TRUE(g["opps"].empty());
  for (size_t i = 0; i < facts.size(); ++i) EXPECT_EQ(facts[i]["id"], i + 1);
  // The calls cover days 200 to 239 and fill facts 1 to 40. The opportunities follow from day 159
  // downwards, so fact 80 is day 120: 159 − 39.
  EXPECT_EQ(facts[0]["at"], day_after(239));
  EXPECT_EQ(facts[39]["at"], day_after(200));
  EXPECT_EQ(facts[40]["at"], day_after(159));
  EXPECT_EQ(facts[79]["at"], day_after(120));
}

// Today is excluded because the briefing may be for that very meeting, and later days haven't
// happened yet. A visit counts like a meeting, a call doesn't, and a row with blank text is
// skipped so that an older visit is found behind it. The answer is the day without the hour.
TEST_F(Briefings, LastMeetingIsTheNewestMeetingOrVisitBeforeToday) {
  struct Row {
    const char *kind, *text, *at;
  };
  struct Case {
    std::vector<Row> rows;
    const char* want;  // "" for none
  };
  const Case cases[] = {
      {{{"reuniao", "Hoje", "2025-03-05T09:00"}}, ""},
      {{{"reuniao", "Hoje", "2025-03-05T09:00"}, {"reuniao", "Ontem", "2025-03-04T16:00"}}, "2025-03-04"},
      {{{"ligacao", "Ligou", "2025-03-04"}, {"visita", "Visitou", "2025-02-10"}}, "2025-02-10"},
      {{{"ligacao", "Ligou", "2025-03-01"}}, ""},
      {{{"reuniao", "  \n ", "2025-03-03"}, {"visita", "Visitou", "2025-02-10"}}, "2025-02-10"},
      {{{"reuniao", "Amanhã", "2025-03-06"}}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const int64_t co = company("Cliente " + s(++n));
    for (const auto& r : c.rows) interaction(co, r.kind, r.text, r.at);
    const Json last = gather(co)["lastMeeting"];
    if (std::string(c.want).empty())
      EXPECT_TRUE(last.is_null()) << "caso " << n << ": " << last;
    else
      EXPECT_EQ(last, c.want) << "caso " << n;
  }
}

// An installment is late only from the day after its due day: one due today is still to come.
TEST_F(Briefings, AnInstallmentDueTodayIsNotLate) {
  // An installment adds its amount to one of paid, late or upcoming, and yields one money fact to
  // match. The day boundary is tested from both sides: with today at 2025-03-05, the 4th is late
  // while the 5th and the 6th are upcoming. Payment wins over the due day.
  struct Case {
    const char* name;
    const char* due;
    std::optional<std::string> paid;
    const char* fact;   // "label|at|text" of the installment's one money fact
    const char* money;  // the dossier's money figures
  };
  const Case cases[] = {
      {"unpaid, due yesterday", "2025-03-04", std::nullopt,
       "Venceu|2025-03-04|A pagamento de \"Site\" (R$ 1.000,00) venceu em 04/03/2025 e não foi paga.",
       R"({"paid":0,"late":100000,"upcoming":0,"lateCount":1,"oldestLate":"2025-03-04","nextDue":null})"},
      {"unpaid, due today", "2025-03-05", std::nullopt,
       "A vencer|2025-03-05|A pagamento de \"Site\" (R$ 1.000,00) vence em 05/03/2025.",
       R"({"paid":0,"late":0,"upcoming":100000,"lateCount":0,"oldestLate":null,"nextDue":"2025-03-05"})"},
      {"unpaid, due tomorrow", "2025-03-06", std::nullopt,
       "A vencer|2025-03-06|A pagamento de \"Site\" (R$ 1.000,00) vence em 06/03/2025.",
       R"({"paid":0,"late":0,"upcoming":100000,"lateCount":0,"oldestLate":null,"nextDue":"2025-03-06"})"},
      {"paid, due today", "2025-03-05", "2025-03-05",
       "Recebido|2025-03-05|Recebido R$ 1.000,00: pagamento de \"Site\".",
       R"({"paid":100000,"late":0,"upcoming":0,"lateCount":0,"oldestLate":null,"nextDue":null})"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t co = company("Cliente " + s(++n));
    const int64_t d = doc(co, "proposta", n, "Site", "aceita", "2025-02-01", std::nullopt, "2025-02-01");
    installment(d, 1, c.due, 100000, c.paid);
    const Json g = gather(co);
    std::vector<std::string> money_facts;
    for (const auto& f : g["facts"])
      if (f["kind"] == "dinheiro" || f["kind"] == "recebido")
        money_facts.push_back(f["label"].get<std::string>() + "|" + f["at"].get<std::string>() + "|" +
                              f["text"].get<std::string>());
    // A single installment is worded "pagamento" instead of "parcela 1 de 1", and the list must
    // hold exactly one entry, so a paid installment can't also show up as late or upcoming.
    EXPECT_EQ(money_facts, std::vector<std::string>{c.fact});
    EXPECT_EQ(g["money"], *json_parse(c.money));
  }
}

// With nobody marked as deciding, the first contact added is taken, even though the second has a
// phone and the first doesn't. The gap is filled from the company, not from the other contact, so
// the name and the number never mix two people.
TEST_F(Briefings, ContactWithoutDecidingIsTheOldestAndTheCompanyPhoneFillsAGap) {
  const int64_t co = company("Dois", "(11) 4000-0000");
  contact(co, "Primeiro", "dono", "", "p@x.com", false);
  contact(co, "Segundo", "sócio", "11 9", "s@x.com", false);
  const Json g = gather(co);
  EXPECT_EQ(g["contact"], "Primeiro");
  EXPECT_EQ(g["phone"], "(11) 4000-0000");
}

// A stored path is followed only when it is relative and stays inside the notes folder. The
// refusals are quiet: the dossier is still built, `notePath` is shown as stored, and just the text
// and its fact are absent.
TEST_F(Briefings, LinkedNoteIsReadOnlyInsideTheConnectedFolder) {
  struct Case {
    const char* name;
    const char* path;     // stored note_path
    const char* content;  // written at `path` under the notes folder when not null
    bool connected;
    const char* note;  // the dossier's note; its fact exists exactly when it is not empty
  };
  const std::string long_text(700, 'a');
  // The colon and backslash rows do create their file, so an empty note there comes from the shape
  // of the path and not from a missing file. The first row shows the cleaning: the heading, the
  // blank line and the CRLF go, and the remaining lines are joined by one blank.
  const Case cases[] = {
      {"read", "n/ok.md", "Linha um\n\n  # título\nLinha dois\r\n", true, "Linha um Linha dois"},
      {"not connected", "n/ok2.md", "Texto", false, ""},
      {"dot dot", "../fora.md", nullptr, true, ""},
      {"colon", "c:nota.md", "Texto", true, ""},
      {"leading slash", "/etc/passwd", nullptr, true, ""},
      {"leading backslash", "\\nota.md", "Texto", true, ""},
      {"missing", "n/nada.md", nullptr, true, ""},
      {"only headings", "n/titulos.md", "# Um\n## Dois\n   #tag", true, ""},
      {"not utf-8", "n/bin.md", "\xff\xfe", true, ""},
  };
  for (const auto& c : cases) {
    if (c.content) write(c.path, c.content);
    if (c.connected)
      connect(root);
    else
      exec("DELETE FROM settings WHERE key = 'vault.path'");
    const int64_t co = company(c.name, "", std::string(c.path));
    const Json g = gather(co);
    EXPECT_EQ(g["notePath"], c.path) << c.name;
    EXPECT_EQ(g["note"], c.note) << c.name;
    bool fact = false;
    for (const auto& f : g["facts"]) fact = fact || f["label"] == "Nota";
    EXPECT_EQ(fact, !std::string(c.note).empty()) << c.name;
  }
  connect(root);
  write("n/longa.md", long_text);
  set_mtime("n/longa.md", -86400);  // before 1970: the note's day is today
  const Json g = gather(company("Longa", "", std::string("n/longa.md")));
  // Two cuts apply to the same note: 600 characters in the dossier and 280 in the fact, each
  // followed by "…". A text of 700 letters exceeds both, so both marks are visible.
  EXPECT_EQ(g["note"], std::string(600, 'a') + "…");
  EXPECT_EQ(g["facts"][0]["text"], std::string(280, 'a') + "…");
  EXPECT_EQ(g["facts"][0]["at"], today);
}

// --- text operations ---

TEST(BriefingText, MoneyDaysMonthsHoursAndNames) {
  // Amounts are whole cents, with a dot between thousands and a comma before two digits: 123456
  // gives 1.234,56. The smallest 64-bit value has no positive counterpart in its own type, so this
  // case breaks a version that simply negates the amount before splitting it.
  EXPECT_EQ(money_text(123456), "R$ 1.234,56");
  EXPECT_EQ(money_text(5), "R$ 0,05");
  EXPECT_EQ(money_text(100000000), "R$ 1.000.000,00");
  EXPECT_EQ(money_text(0), "R$ 0,00");
  EXPECT_EQ(money_text(-150), "-R$ 1,50");
  EXPECT_EQ(money_text(std::numeric_limits<int64_t>::min()), "-R$ 92.233.720.368.547.758,08");

  struct Pair {
    const char *in, *want;
  };
  // The first ten characters are turned around and an hour after them is dropped. A text too short
  // to hold a day comes back as it is instead of failing.
  for (const Pair& c : std::initializer_list<Pair>{
           {"2025-03-04", "04/03/2025"}, {"2025-03-04T16:00", "04/03/2025"}, {"2025-03", "2025-03"}, {"", ""}})
    EXPECT_EQ(day_display(c.in), c.want) << c.in;
  // The month is brought into the range 1 to 12, so "00" reads as January and "13" as December. A
  // month that can't be read also gives January; "2025-3" is such a case because two digits are
  // expected.
  for (const Pair& c : std::initializer_list<Pair>{{"2025-03", "março de 2025"},
                                                   {"2025-12", "dezembro de 2025"},
                                                   {"2025-00", "janeiro de 2025"},
                                                   {"2025-13", "dezembro de 2025"},
                                                   {"2025-xx", "janeiro de 2025"},
                                                   {"2025-3", "janeiro de 2025"},
                                                   {"20", "janeiro de "}})
    EXPECT_EQ(month_label(c.in), c.want) << c.in;
  // Minutes are padded to two digits and hours aren't: 125 is 2 × 60 + 5, so "2h05". Document
  // numbers below are padded to four digits but never cut, as 12345 shows.
  EXPECT_EQ(hours_text(125), "2h05");
  EXPECT_EQ(hours_text(45), "0h45");
  EXPECT_EQ(hours_text(750), "12h30");
  EXPECT_EQ(doc_display_name("proposta", 12), "Proposta nº 0012");
  EXPECT_EQ(doc_display_name("contrato", 12345), "Contrato nº 12345");
  EXPECT_EQ(doc_display_name("recibo", 1), "Recibo nº 0001");
  EXPECT_EQ(briefing_stage_label("conversa"), "Conversa");
  // Stage keys are compared exactly, so a capital letter is enough to miss and fall back to the
  // general word. An unknown interaction kind has a fallback of its own, "Contato".
  EXPECT_EQ(briefing_stage_label("Proposta"), "Funil");
  EXPECT_EQ(interaction_kind_label("ligacao"), "Ligação");
  EXPECT_EQ(interaction_kind_label("sms"), "Contato");
}

// Blanks are collapsed and trimmed before the length is measured, so a text may fit thanks to that
// alone. The no-break space and the em space count as blanks. The limit is on characters, not
// bytes: "ação" is six bytes in UTF-8 and still fits within 4. The added "…" isn't counted.
TEST(BriefingText, ShortenCollapsesUnicodeSpaceAndCutsByCharacters) {
  struct Case {
    const char* in;
    size_t n;
    const char* want;
  };
  const Case cases[] = {
      {"  um \t\n dois  ", 20, "um dois"},
      {"um\u00a0\u2003dois", 20, "um dois"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef…"},
      {"abcde fgh", 6, "abcde…"},  // the cut's trailing blank goes
      {"ação ação", 4, "ação…"},
      {"   ", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text_shorten(c.in, c.n), c.want) << c.in;
}

// A front matter block is removed only if it opens the text on a line of its own and is closed;
// the blank lines after it go too. A "---" further down is ordinary text and must survive. For
// headings, "#" as the first visible character drops the line, so "#tag" goes as well.
TEST(BriefingText, NoteBodyLosesFrontMatterAndHeadings) {
  EXPECT_EQ(front_matter_strip("---\na: 1\n---\r\n\nCorpo"), "Corpo");
  EXPECT_EQ(front_matter_strip("---sem fim"), "---sem fim");
  EXPECT_EQ(front_matter_strip("Texto\n---\nmais"), "Texto\n---\nmais");
  // The lines are views into the argument, not copies, so the text must outlive them; here it is a
  // literal. The carriage return is removed from the end, while the leading tab of "\tb" is kept.
  EXPECT_EQ(note_plain_lines("a\r\n # h\n\tb\n#tag"), (std::vector<std::string_view>{"a", "\tb"}));
}

// Stored items may be old or damaged, so nothing here is an error: a text that isn't a JSON list
// totals 0, an entry that isn't an object is skipped, a missing or non-numeric quantity counts as
// 1 and a missing value as 0.
TEST(BriefingText, ItemsTotalReadsTheStoredTextLeniently) {
  struct Case {
    const char* items;
    int64_t want;
  };
  // Halves round away from zero for each item: 0.5 × 3 = 1.5 becomes 2 and its negative twin
  // becomes -2, so they cancel. Rounding halves upwards would give 2 − 1 = 1. A product too large
  // for 64 bits stops at the largest value instead of wrapping.
  const Case cases[] = {
      {R"([{"name":"a","qty":2,"value":1500}])", 3000},
      {R"([{"value":1500}])", 1500},                              // qty missing: 1
      {R"([{"qty":"2","value":1500}])", 1500},                    // qty not a number: 1
      {R"([{"qty":2}])", 0},                                      // value missing: 0
      {R"([{"qty":0.5,"value":3}, {"qty":0.5,"value":-3}])", 0},  // 1.5 → 2, -1.5 → -2
      {R"([{"qty":1.5,"value":1},"x",null])", 2},
      {R"([{"qty":1e300,"value":1e300}])", std::numeric_limits<int64_t>::max()},
      {R"({"qty":1,"value":5})", 0},
      {"não é JSON", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_items_total(std::string_view(c.items)), c.want) << c.items;
}

// The slug becomes part of a file name, so it is reduced to lower-case ASCII letters and digits,
// with a run of other characters turned into one "-". The common Portuguese accents are folded to
// their base letter; "ñ" and "Ü" aren't among them and act as separators. With nothing left,
// "cliente" is used.
TEST(BriefingText, ClientSlug) {
  struct Pair {
    const char *in, *want;
  };
  const Pair cases[] = {
      {"Café & Cia. Ltda", "cafe-cia-ltda"},
      {"ÁGUA VIVA", "agua-viva"},
      {"Muñoz", "mu-oz"},
      {"***", "cliente"},
      {"", "cliente"},
      {"  São  João--do Açaí ", "sao-joao-do-acai"},
      {"Ünica Ótica", "nica-otica"},
  };
  for (const auto& c : cases) EXPECT_EQ(client_slug(c.in), c.want) << c.in;
  EXPECT_EQ(client_slug(std::string(70, 'a')), std::string(60, 'a'));
  // Edge dashes are trimmed before the cut to 60, not after it. The full slug is 59 letters, a
  // dash and "b"; cutting it at 60 leaves the dash at the end, and the test fixes that form.
  EXPECT_EQ(client_slug(std::string(59, 'a') + " b"), std::string(59, 'a') + "-");
}

// --- the stored text ---

TEST(BriefingStored, ReaderIsStrictAndSkipsUnknownKeys) {
  // The 200 nested lists sit under an unknown key. Skipping such a key still walks through its
  // value, so the limit on depth holds there as well. The text must live as long as the table,
  // which keeps just a pointer to it.
  const std::string too_deep = R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  struct Case {
    const char* name;
    const char* data;
    bool reads;
  };
  // What makes a text unreadable is a known key that is repeated or holds the wrong type, plus
  // broken syntax or text after the end. Missing keys take their defaults and unknown ones are
  // skipped. Null is accepted only by fields that may be absent, such as `aiError` and
  // `followUpAt`, not by `followUp` or `completed`.
  const Case cases[] = {
      {"empty object", "{}", true},
      {"blank after", "{} \n\t\r", true},
      {"empty text", "", false},
      {"not JSON", "briefing", false},
      {"null", "null", false},
      {"text after", "{} x", false},
      {"summary null", R"({"summary":null})", false},
      {"bring twice", R"({"bring":[],"bring":[]})", false},
      {"negative source", R"({"summary":[{"text":"a","sources":[-1]}]})", false},
      {"text source", R"({"summary":[{"text":"a","sources":["1"]}]})", false},
      {"line with text only", R"({"summary":[{"text":"a"}]})", true},
      {"line as array", R"({"summary":[["a",[1,2]]]})", true},
      {"line array too long", R"({"summary":[["a",[1],3]]})", false},
      {"money with paid only", R"({"gathered":{"money":{"paid":5}}})", true},
      {"follow-up day null", R"({"gathered":{"opps":[{"followUpAt":null}]}})", true},
      {"follow-up text null", R"({"gathered":{"opps":[{"followUp":null}]}})", false},
      {"monthly number", R"({"gathered":{"opps":[{"monthly":1}]}})", false},
      {"monthly flag", R"({"gathered":{"opps":[{"monthly":true}]}})", true},
      {"value with fraction", R"({"gathered":{"opps":[{"value":1500.0}]}})", false},
      {"value with exponent", R"({"gathered":{"opps":[{"value":15e2}]}})", false},
      {"negative value", R"({"gathered":{"opps":[{"value":-5}]}})", true},
      {"largest signed", R"({"gathered":{"opps":[{"value":9223372036854775807}]}})", true},
      {"above signed", R"({"gathered":{"opps":[{"value":9223372036854775808}]}})", false},
      {"fact number -1", R"({"gathered":{"facts":[{"id":-1}]}})", false},
      {"fact number largest", R"({"gathered":{"facts":[{"id":18446744073709551615}]}})", true},
      {"fact number above", R"({"gathered":{"facts":[{"id":18446744073709551616}]}})", false},
      {"project name twice", R"({"gathered":{"projects":[{"name":"a","name":"b"}]}})", false},
      {"unknown nested", R"({"gathered":{"projects":[{"x":{"y":[1,{"z":null}]}}]},"extra":[1]})", true},
      {"project as one number", R"({"gathered":{"projects":[[7]]}})", true},
      {"project of five values", R"({"gathered":{"projects":[[1,"a",2,3,4]]}})", false},
      {"third fact bad", R"({"gathered":{"facts":[{},{},{"id":"3"}]}})", false},
      {"facts null", R"({"gathered":{"facts":null}})", false},
      {"id text", R"({"id":"7"})", false},
      {"id integer", R"({"id":7})", true},
      {"gathered lacking keys", R"({"gathered":{"city":"x"}})", true},
      {"gathered as array", R"({"gathered":[5,"personal"]})", true},
      {"gathered as text", R"({"gathered":"x"})", false},
      {"ai error null", R"({"aiError":null})", true},
      {"completed null", R"({"completed":null})", false},
      {"meeting day number", R"({"meetingAt":5})", false},
      {"sources object", R"({"bring":[{"sources":{}}]})", false},
      {"minus zero", R"({"gathered":{"closedTotal":-0}})", true},
      {"too deep", too_deep.c_str(), false},
  };
  for (const auto& c : cases) {
    auto r = briefing_data_read(c.data);
    EXPECT_EQ(r.ok(), c.reads) << c.name << (r.ok() ? "" : ": " + r.error());
  }

  auto money = briefing_data_read(R"({"gathered":{"money":{"paid":5}}})");
  ASSERT_TRUE(money.ok());
  std::string out;
  write_json(money->gathered.money, out);
  // Reading alone doesn't show what the absent fields became, so the money is written out again:
  // the one key given is kept, and the others appear as 0 or null.
  EXPECT_EQ(out, "{\"paid\":5,\"late\":0,\"upcoming\":0,\"lateCount\":0,\"oldestLate\":null,\"nextDue\":null}");
  auto line = briefing_data_read(R"({"summary":[["Pagou",[1,2]],{"text":"Só texto"}]})");
  ASSERT_TRUE(line.ok());
  out.clear();
  write_json(line->summary[0], out);
  write_json(line->summary[1], out);
  // A line may be stored as an object or as a bare list of its values in order, and both are
  // written back in the object form. A list shorter than the fields fills the first ones and
  // leaves the rest at their defaults.
  EXPECT_EQ(out, "{\"text\":\"Pagou\",\"sources\":[1,2]}{\"text\":\"Só texto\",\"sources\":[]}");
  auto project = briefing_data_read(R"({"gathered":{"projects":[[7]],"facts":[{"id":18446744073709551615}]}})");
  ASSERT_TRUE(project.ok());
  EXPECT_EQ(project->gathered.projects[0].id, 7);
  // Fact numbers are unsigned, so the largest 64-bit one must come back whole. Company,
  // opportunity and project ids are signed, which is why the two kinds have different upper limits
  // in the table above.
  EXPECT_EQ(project->gathered.facts[0].id, std::numeric_limits<uint64_t>::max());
}

// Keys are written in alphabetical order at each level shown here, unlike in the answer to the
// page, where they follow the order of the fields. What has a column of its own is left out of the
// text, so the row can't hold two versions of the same value.
TEST(BriefingStored, DataTextIsSortedAndHoldsNoColumn) {
  Briefing b;
  b.id = 3;
  b.company_id = 9;
  b.meeting_at = "2025-03-10T14:00";
  b.meeting_title = "Renovação";
  b.provider = "ollama:x";
  b.created_at = "2025-03-01T00:00:00.000Z";
  b.summary = {{"Pagou.", {1}}};
  b.gathered.opps = {Opp{4, "Site", "proposta", 100, true, 60, "2025-03-04", std::nullopt, ""}};
  // Building a fact cuts the time off its day and leaves its number at 0; numbers are given later,
  // once the facts are sorted.
  b.gathered.facts = {fact_new("nota", "2025-03-04T10:00", "Nota", "T", "S", "/crm")};
  const std::string data = briefing_data_text(b);
  // `rfind` with position 0 is a test for "starts with": it can match only at the beginning, so 0
  // means the prefix is right and `npos` means it isn't.
  EXPECT_EQ(data.rfind("{\"aiError\":null,\"bring\":[],\"bringByAi\":false,\"completed\":false,\"gathered\":{", 0), 0u)
      << data;
  EXPECT_NE(data.find("\"opps\":[{\"chance\":60,\"followUp\":\"\",\"followUpAt\":null,\"id\":4,\"monthly\":true,"
                      "\"stage\":\"proposta\",\"stageAt\":\"2025-03-04\",\"title\":\"Site\",\"value\":100}]"),
            std::string::npos)
      << data;
  EXPECT_NE(
      data.find("\"facts\":[{\"at\":\"2025-03-04\",\"id\":0,\"kind\":\"nota\",\"label\":\"Nota\",\"link\":\"/crm\","
                "\"source\":\"S\",\"text\":\"T\"}]"),
      std::string::npos)
      << data;
  EXPECT_NE(data.find("\"summary\":[{\"sources\":[1],\"text\":\"Pagou.\"}]}"), std::string::npos) << data;
  EXPECT_EQ(data.find("\"gathered\":{\"city\""), data.find("\"gathered\":"));
  // `companyId` can't be on this list, because the dossier inside the text carries a key of that
  // name. The opportunity above has id 4 so that the search for the briefing's own id 3 can't hit
  // it by accident.
  for (const char* column : {"\"meetingAt\"", "\"meetingTitle\"", "\"provider\"", "\"createdAt\"", "\"id\":3"})
    EXPECT_EQ(data.find(column), std::string::npos) << column;
  auto back = briefing_data_read(data);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->gathered.opps[0].title, "Site");
  // The id read from the text is absent, not 0. It belongs to the row and is filled in from there
  // when the briefing is loaded.
  EXPECT_FALSE(back->id.has_value());
}

// --- the store and briefing_latest ---

struct Store : Briefings {
  // Fills the content fields with values that differ from the defaults, including an AI error and
  // `completed`, so that a field lost in storing or loading shows up. The dossier is a real one,
  // gathered from the company's rows.
  Briefing built(int64_t co, const std::string& title, const std::optional<std::string>& at = std::nullopt) {
    auto g = dossier_gather(conn(), std::nullopt, co, today);
    EXPECT_TRUE(g.ok()) << g.error();
    Briefing b;
    b.company_id = co;
    b.meeting_at = at;
    b.meeting_title = title;
    b.summary = {{"Resumo " + title, {1}}};
    b.bring = {{"Levar proposta", {}}};
    b.ai_error = "a IA não respondeu";
    b.completed = true;
    b.gathered = g.ok() ? *g : Gathered{};
    return b;
  }
  int64_t store(const Briefing& b) {
    auto id = briefing_store(conn(), b);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? *id : 0;
  }
  std::string latest(int64_t co) { return ok("briefing_latest", json_write(Json{{"company", co}})); }
};

// No briefing is an ordinary answer, the JSON null, and so is an unknown company. This command
// doesn't check that the client exists, unlike `briefing_gather`, which refuses the same id.
TEST_F(Store, LatestOfACompanyWithoutBriefingsIsNull) {
  EXPECT_EQ(latest(company("Sem")), "null");
  EXPECT_EQ(latest(999999), "null");
}

// Storing also prunes: ten briefings are kept per company, so the eleventh pushes out the first,
// and ids[1] to ids[10] must remain. The other company's briefing is older than all of these and
// stays, which shows that the limit isn't shared. Deleting a company removes its briefings too.
TEST_F(Store, TheEleventhBriefingDropsTheOldestOfThatCompanyOnly) {
  const int64_t a = company("A"), b = company("B");
  const int64_t other = store(built(b, "Outra"));
  std::vector<int64_t> ids;
  for (int i = 0; i < 11; ++i) ids.push_back(store(built(a, "Reunião " + s(i))));
  EXPECT_EQ(column("SELECT id FROM briefings WHERE company_id = " + s(a) + " ORDER BY id"), [&] {
    std::vector<std::string> want;
    for (size_t i = 1; i < ids.size(); ++i) want.push_back(s(ids[i]));
    return want;
  }());
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings WHERE id = " + s(other)), 1);
  exec("DELETE FROM companies WHERE id = " + s(a));
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings WHERE company_id = " + s(a)), 0);
}

// Follows a briefing through store, row and load. The title is trimmed on storing, the no-break
// space included, so the in-memory copy has to be corrected before the comparison. The id and the
// creation time exist only after the insert and are taken from the row.
TEST_F(Store, ReloadGivesWhatWasStoredWithTheRowsColumns) {
  const int64_t co = company("Padaria Sol");
  interaction(co, "reuniao", "Pediu orçamento.", "2025-03-04");
  Briefing b = built(co, "  Renovação \u00a0", "2025-03-10T14:00");
  b.provider = "ollama:llama3.2:3b";
  const int64_t id = store(b);
  EXPECT_EQ(text("SELECT meeting_title || '|' || meeting_at || '|' || provider || '|' || scope FROM briefings"),
            "Renovação|2025-03-10T14:00|ollama:llama3.2:3b|personal");

  auto loaded = briefing_load_latest(conn(), co);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  b.id = id;
  b.meeting_title = "Renovação";
  b.created_at = text("SELECT created_at FROM briefings WHERE id = " + s(id));
  std::string want;
  write_json(b, want);
  // The page text must equal the direct writing of the corrected briefing, character for
  // character. The next line fixes the order of three neighbouring keys, which the sorted form
  // kept in the database would give differently.
  EXPECT_EQ(latest(co), want);
  EXPECT_NE(want.find("\"aiError\":\"a IA não respondeu\",\"completed\":true,\"bringByAi\":false"), std::string::npos);

  // Without a meeting: NULL in the column, null for the page; a blank title is stored empty.
  Briefing plain = built(co, "   ");
  store(plain);
  EXPECT_EQ(text("SELECT coalesce(meeting_at, 'NULL') || '|' || meeting_title || '|' || provider FROM briefings "
                 "ORDER BY id DESC LIMIT 1"),
            "NULL||");
  const Json page = *json_parse(latest(co));
  EXPECT_TRUE(page["meetingAt"].is_null());
  EXPECT_EQ(page["meetingTitle"], "");
}

// A briefing whose content can't be read is still shown with its title, provider and creation
// time, with the content reset as a whole to its defaults. The load doesn't fail and no half-read
// content gets through. A readable "{}" gives the same page, so the two can't be told apart here.
TEST_F(Store, StoredTextThatDoesNotReadLeavesTheColumnsAndEmptyContent) {
  const int64_t co = company("Sol");
  for (const char* data : {"{}", "", "não é JSON", "null", "{} x", R"({"summary":null})", R"({"id":"3"})"}) {
    // The table is emptied for each text so that the row just inserted is the latest one, and its
    // id is the one to expect.
    exec("DELETE FROM briefings");
    const int64_t id =
        put("INSERT INTO briefings (scope, company_id, meeting_at, meeting_title, data, provider, created_at) "
            "VALUES ('personal', ?1, NULL, 'Título', ?2, 'ollama:x', '2025-03-01T10:00:00.000Z')",
            co, std::string(data));
    EXPECT_EQ(latest(co),
              "{\"id\":" + s(id) + ",\"companyId\":" + s(co) +
                  ",\"meetingAt\":null,\"meetingTitle\":\"Título\",\"summary\":[],\"bring\":[],"
                  "\"provider\":\"ollama:x\",\"aiError\":null,\"completed\":false,\"bringByAi\":false,"
                  "\"gathered\":{\"companyId\":0,\"scope\":\"\",\"client\":\"\",\"city\":\"\",\"segment\":\"\","
                  "\"since\":\"\",\"contact\":\"\",\"role\":\"\",\"phone\":\"\",\"email\":\"\",\"closedTotal\":0,"
                  "\"closedCount\":0,\"money\":{\"paid\":0,\"late\":0,\"upcoming\":0,\"lateCount\":0,"
                  "\"oldestLate\":null,\"nextDue\":null},\"opps\":[],\"projects\":[],\"minutesMonth\":0,"
                  "\"lastMeeting\":null,\"notePath\":null,\"note\":\"\",\"facts\":[]},"
                  "\"createdAt\":\"2025-03-01T10:00:00.000Z\"}")
        << data;
  }
  // Values the text holds for columns give way to the columns.
  exec("DELETE FROM briefings");
  // The text claims id 99, company 5 and provider "x". The row decides for each of them, while the
  // summary, which has no column, is taken from the text.
  const int64_t id =
      put("INSERT INTO briefings (scope, company_id, meeting_title, data) VALUES ('personal', ?1, '', "
          "'{\"id\":99,\"companyId\":5,\"provider\":\"x\",\"summary\":[[\"Ok\",[1]]]}')",
          co);
  const Json page = *json_parse(latest(co));
  EXPECT_EQ(page["id"], id);
  EXPECT_EQ(page["companyId"], co);
  EXPECT_EQ(page["provider"], "");
  EXPECT_EQ(page["summary"][0]["text"], "Ok");
}

// Unlike unreadable JSON, a value of the wrong storage type is an error of the load. SQLite keeps
// a blob as a blob even in a column meant for text, so such a row can exist. The message names the
// column and its index in the query, so reordering the selected columns changes these texts.
TEST_F(Store, AColumnOfTheWrongKindFailsTheLoad) {
  const int64_t co = company("Sol");
  put("INSERT INTO briefings (scope, company_id, data) VALUES ('personal', ?1, X'7B7D')", co);
  EXPECT_EQ(err("briefing_latest", json_write(Json{{"company", co}})),
            "Invalid column type blob at index: 4, name: data");
  exec("UPDATE briefings SET data = '{}', meeting_title = X'00'");
  EXPECT_EQ(err("briefing_latest", json_write(Json{{"company", co}})),
            "Invalid column type blob at index: 3, name: meeting_title");
}

// --- briefing_meetings ---

TEST_F(Briefings, MeetingsOfThePeriodInOrderWithTheLatestBriefing) {
  const int64_t sol = company("Padaria Sol");
  const int64_t lua = company("Lua");
  const int64_t org = company("Outra", "", std::nullopt, "org:abc");
  // The end of the period covers its whole day: 18:00 on the 17th is inside a period that ends on
  // "2025-03-17", although as plain text the longer value sorts after it. The rows below sit just
  // outside: 23:59 on the 9th and the 18th.
  const int64_t late = opp(sol, "Renovação", "proposta", 0, false, 60, today, "2025-03-17T18:00", "Fechar contrato");
  // The follow-up text is blank, so the opportunity's own title stands in for it. This row was
  // inserted second but is expected first, because the list is ordered by meeting time.
  const int64_t first = opp(lua, "Site", "conversa", 0, false, 25, today, "2025-03-10", "   ");
  opp(sol, "Ganha", "ganho", 0, false, 100, today, "2025-03-12");
  opp(sol, "Perdida", "perdido", 0, false, 0, today, "2025-03-12");
  opp(sol, "Depois", "proposta", 0, false, 60, today, "2025-03-18");
  opp(sol, "Antes", "proposta", 0, false, 60, today, "2025-03-09T23:59");
  opp(sol, "Sem", "proposta", 0, false, 60, today);
  opp(org, "Outro escopo", "proposta", 0, false, 60, today, "2025-03-11");
  // Inserted by hand because the test needs two known creation times; the newer one must appear as
  // `builtAt`. The other company has no briefing and gets null, so a meeting is listed whether or
  // not it was prepared.
  put("INSERT INTO briefings (scope, company_id, data, created_at) VALUES ('personal', ?1, '{}', "
      "'2025-03-01T10:00:00.000Z')",
      sol);
  put("INSERT INTO briefings (scope, company_id, data, created_at) VALUES ('personal', ?1, '{}', "
      "'2025-03-02T10:00:00.000Z')",
      sol);

  auto meetings = [&](const std::string& from, const std::string& to, const std::string& scope = "personal") {
    return send_json("briefing_meetings", Json{{"scope", scope}, {"from", from}, {"to", to}});
  };
  EXPECT_EQ(meetings("2025-03-10", "2025-03-17").text,
            "[{\"opportunityId\":" + s(first) + ",\"companyId\":" + s(lua) +
                ",\"client\":\"Lua\",\"at\":\"2025-03-10\",\"title\":\"Site\",\"builtAt\":null},"
                "{\"opportunityId\":" +
                s(late) + ",\"companyId\":" + s(sol) +
                ",\"client\":\"Padaria Sol\",\"at\":\"2025-03-17T18:00\",\"title\":\"Fechar contrato\","
                "\"builtAt\":\"2025-03-02T10:00:00.000Z\"}]");
  // A period that ends before it begins is simply empty. It isn't an error, in contrast to a badly
  // shaped day at either end.
  EXPECT_EQ(meetings("2025-03-17", "2025-03-10").text, "[]");
  EXPECT_EQ(meetings("2025-03-10", "2025-03-17", "qualquer").text, "escopo inválido");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"2025-3-17", "2025-03-17"}, {"2025-03-10", "2025-3-17"}, {"2025-03-10", "17/03/2025"}}) {
    Answer a = meetings(from, to);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "período inválido") << from << " " << to;
  }
}

// --- briefing_note ---

TEST_F(Briefings, NoteSavesNewFilesByteForByteAndNeverOverwrites) {
  connect(root);
  // The mixed line ending, the accents, the long dash and the two final line breaks are there to
  // catch a change on the way to the disk: the file must hold these exact bytes.
  const std::string markdown = "# Briefing\r\nCafé às 14h — **ok**\n\n";
  auto note = [&](const std::string& client, const std::string& md, const std::string& day = "2025-03-10") {
    return send_json("briefing_note", Json{{"client", client}, {"markdown", md}, {"today", day}});
  };
  // A name already taken gets "-2", then "-3", so three saves on one day leave three files. The
  // answer is the path inside the notes folder, and the audit line records that path and nothing
  // of the text.
  const std::vector<std::string> want = {"briefings/cafe-cia-ltda-2025-03-10.md",
                                         "briefings/cafe-cia-ltda-2025-03-10-2.md",
                                         "briefings/cafe-cia-ltda-2025-03-10-3.md"};
  for (const auto& path : want) {
    Answer a = note("Café & Cia. Ltda", markdown);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, json_write(Json(path)));
    EXPECT_EQ(file_text(root / path), markdown);
  }
  EXPECT_EQ(audit(), "briefing.note {\"path\":\"" + want[0] + "\"}\nbriefing.note {\"path\":\"" + want[1] +
                         "\"}\nbriefing.note {\"path\":\"" + want[2] + "\"}\n");

  // A folder of the first name is a name taken too.
  std::filesystem::create_directories(root / "briefings/agua-viva-2025-03-10.md");
  EXPECT_EQ(note("ÁGUA VIVA", "x").text, "\"briefings/agua-viva-2025-03-10-2.md\"");
  EXPECT_EQ(note("***", "x").text, "\"briefings/cliente-2025-03-10.md\"");

  // The limit includes its last value: 200000 letters are saved and 200001 are refused. The
  // refusal comes before the file is made, so no empty note stays behind.
  EXPECT_TRUE(note("Grande", std::string(200000, 'a')).ok);
  Answer big = note("Maior", std::string(200001, 'a'));
  EXPECT_EQ(big.text, "briefing grande demais");
  EXPECT_FALSE(std::filesystem::exists(root / "briefings/maior-2025-03-10.md"));
  EXPECT_EQ(note("Maior", "x", "10/03/2025").text, "data inválida");
  // Three saves in the loop, then "agua-viva", "cliente" and "Grande" make six. The refused calls
  // leave no trace in the audit log, and the count is checked again after the failures below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 6);

  connect(dir / "sumiu");
  // The oversized text fixes the order of the checks: a missing folder is reported before the
  // size. With no folder connected, the bad day a few lines down is still the error, so the day is
  // looked at first. The missing folder isn't created either.
  EXPECT_EQ(note("Maior", std::string(200001, 'a')).text, "a pasta do Conhecimento não foi encontrada");
  exec("DELETE FROM settings WHERE key = 'vault.path'");
  EXPECT_EQ(note("Maior", "x").text, "nenhuma base de conhecimento conectada");
  EXPECT_EQ(note("Maior", "x", "10/03/2025").text, "data inválida");
  EXPECT_FALSE(std::filesystem::exists(dir / "sumiu"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 6);
}

// --- briefing_after ---

TEST_F(Briefings, AfterRecordsWhatWasAgreedAsAMeeting) {
  const int64_t co = company("Sol"), other = company("Lua");
  const int64_t deal = opp(co, "Site", "proposta", 0, false, 60, today);
  const int64_t foreign = opp(other, "Logo", "proposta", 0, false, 60, today);
  auto after = [&](const Json& opportunity, const std::string& text, const std::string& day) {
    return send_json("briefing_after",
                     Json{{"company", co}, {"opportunity", opportunity}, {"text", text}, {"day", day}});
  };
  // The day here is wrong too, so this shows that the text is checked first. After the day, the
  // opportunity must belong to the same company; the three refusals leave neither an interaction
  // nor an audit line.
  EXPECT_EQ(after(nullptr, "   ", "x").text, "escreva o que ficou combinado");
  EXPECT_EQ(after(nullptr, "Fechado", "10/03/2025").text, "data inválida");
  EXPECT_EQ(after(foreign, "Fechado", "2025-03-10").text, "a oportunidade precisa ser da mesma empresa");
  EXPECT_EQ(count("SELECT COUNT(*) FROM interactions"), 0);
  EXPECT_EQ(audit(), "");

  std::string agreed;
  // Alternating one-byte and two-byte letters gives 5000 characters in 7500 bytes. A cut at 4000
  // bytes instead of characters would give a shorter text and fail. Trimming comes before the cut,
  // otherwise the two leading blanks would use up part of the 4000.
  for (int i = 0; i < 5000; ++i) agreed += i % 2 ? "ç" : "a";
  Answer a = after(deal, "  " + agreed + "\n", "2025-03-10");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(
      text("SELECT kind || '|' || at || '|' || opportunity_id || '|' || company_id FROM interactions WHERE id = " +
           a.text),
      "reuniao|2025-03-10|" + s(deal) + "|" + s(co));
  EXPECT_EQ(text("SELECT text FROM interactions WHERE id = " + a.text), text_take_chars(agreed, 4000));
  EXPECT_EQ(audit(), "briefing.after {\"company\":" + s(co) + "}\n");

  // The opportunity key is left out entirely, where the calls above send null. The meeting is then
  // recorded for the company alone, with NULL in its column.
  Answer general = send_json("briefing_after", Json{{"company", co}, {"text", "Sem oportunidade"}, {"day", today}});
  ASSERT_TRUE(general.ok) << general.text;
  EXPECT_EQ(text("SELECT coalesce(opportunity_id, 'NULL') FROM interactions WHERE id = " + general.text), "NULL");
}

// --- writing by rules and by the AI ---

Fact fact(uint64_t id, const char* kind, const char* at, const char* label, const std::string& text) {
  // Gives a fact its number directly, since these tests build dossiers without the gathering step
  // that normally numbers them. Source and link are left empty because the writing under test
  // cites facts by number.
  Fact f = fact_new(kind, at, label, text, "", "");
  f.id = id;
  return f;
}

// "text [1,2]" per line, joined by " | ".
std::string lines_text(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    if (!out.empty()) out += " | ";
    out += l.text + " [";
    for (size_t i = 0; i < l.sources.size(); ++i) out += (i ? "," : "") + s(int64_t(l.sources[i]));
    out += "]";
  }
  return out;
}

// Tokens are what a sentence and a fact are compared by. Words lose case and most accents, and
// short or common ones are dropped. Numbers are kept only when telling: amounts, days, or runs of
// at least four digits. "45", "60%" and "3" give none, so they can neither support nor refute a
// sentence.
TEST(BriefingWriting, TokensOfWordsAndNumbers) {
  using Set = std::set<std::string>;
  struct Case {
    const char* text;
    Set words, numbers;
  };
  // A full day also gives its short form, so "10/02" in a sentence matches "10/02/2025" in a fact.
  // A number straight after "parcela" becomes "parcela#2", which keeps installment 2 distinct from
  // 3 although single digits are otherwise ignored; the 3 in "2 de 3" gives nothing.
  const Case cases[] = {
      {"A parcela de R$ 2.000,00 está atrasada desde 20/10", {"parcela", "atrasada"}, {"2.000,00", "20/10"}},
      {"45 dias, 60% e 3 parcelas", {"parcelas"}, {}},
      {"Venceu em 10/02/2025.", {"venceu"}, {"10/02/2025", "10/02"}},
      {"a parcela 2 de 3 e a parcela 10", {"parcela"}, {"parcela#2", "parcela#10"}},
      {"Reunião SOBRE o orçamento em 2025", {"reuniao", "orcamento"}, {"2025"}},
      {"cliente precisa também depois", {}, {}},
      {"12345 ab1234 ...2,5.", {"ab1234"}, {"12345", "1234", "2,5"}},
      {"Müller ñandu Ótima", {"muller", "ñandu", "otima"}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    const Tokens t = text_tokens(c.text);
    EXPECT_EQ(t.words, c.words) << c.text;
    EXPECT_EQ(t.numbers, c.numbers) << c.text;
  }
}

// Differences between two of these numbers give the "há N dias" texts: from 2025-02-10 to
// 2025-03-05 is 18 + 5 = 23. The year 2100 checks the century rule, since it has no leap day while
// 2000 does. Unreadable or missing parts count as 1970, month 1 and day 1, so the function never
// fails.
TEST(BriefingWriting, DayNumbersCountGregorianDays) {
  EXPECT_EQ(day_number("2025-03-05") - day_number("2025-02-10"), 23);
  EXPECT_EQ(day_number("2024-03-01") - day_number("2024-02-28"), 2);
  EXPECT_EQ(day_number("2100-03-01") - day_number("2100-02-28"), 1);
  EXPECT_EQ(day_number("2000-03-01") - day_number("2000-02-28"), 2);
  EXPECT_EQ(day_number("1970-01-01"), 0);
  EXPECT_EQ(day_number(""), 0);
  EXPECT_EQ(day_number("2025"), day_number("2025-01-01"));
  EXPECT_EQ(day_number("abcd-03-05"), day_number("1970-03-05"));
  EXPECT_EQ(day_number("2025-03-05T14:00"), day_number("2025-03-05"));
}

// A dossier made by hand, with money figures and facts set independently of each other. That lets
// a test remove facts while the totals stay, which is also what the limit on facts can do to a
// real client.
struct RulesDossier {
  Gathered g;
  RulesDossier() {
    g.client = "Padaria Sol";
    g.money.late = 300000;
    g.money.late_count = 2;
    g.money.oldest_late = "2025-02-10";
    g.money.paid = 100000;
    g.closed_count = 1;
    g.closed_total = 300000;
    g.facts = {fact(1, "dinheiro", "2025-03-10", "A vencer", "A parcela 3 de 3 vence em 10/03/2025."),
               fact(2, "conversa", "2025-03-04", "Reunião", "Pediu   orçamento do site."),
               fact(3, "funil", "2025-02-21", "Funil", "Oportunidade \"Site novo\" em Proposta, chance de 60%."),
               fact(4, "dinheiro", "2025-02-15", "Venceu", "A parcela 2 de 3 venceu."),
               fact(5, "documento", "2025-02-12", "Proposta", "Proposta nº 0001 \"Site novo\", R$ 3.000,00, aceita."),
               fact(6, "dinheiro", "2025-02-10", "Venceu", "A parcela 1 de 3 venceu."),
               fact(7, "conversa", "2025-02-01", "Ligação", "Ligou.")};
    g.opps = {Opp{1, "Site velho", "contato", 0, false, 15, "2025-03-01", std::nullopt, ""},
              Opp{2, "Site novo", "proposta", 0, false, 60, "2025-02-21", std::nullopt, ""}};
  }
};

// The rules take amounts from the dossier's totals and look for facts to cite beside them. Facts 4
// and 6 are the "Venceu" ones; fact 1 has the same kind but is still to come and isn't cited.
// 2025-02-10 is 23 days back, and 2025-02-21 is 7 + 5 = 12.
TEST(BriefingWriting, RuleLinesFromTheDossier) {
  RulesDossier d;
  RuleLines r = briefing_rules(d.g, "Renovação", today);
  EXPECT_EQ(lines_text(r.summary),
            "R$ 3.000,00 em atraso (2 parcelas), a mais antiga há 23 dias. [4,6] | "
            "1 trabalho fechado, R$ 3.000,00 no total; R$ 1.000,00 já recebido. [5] | "
            "Última conversa (04/03/2025, reunião): Pediu orçamento do site. [2]");
  EXPECT_EQ(lines_text(r.bring),
            "Combinar a data do pagamento em atraso. [4,6] | "
            "Pedir resposta sobre \"Site novo\" (proposta há 12 dias). [3] | Pauta marcada: Renovação []");

  struct Case {
    const char* stage;
    const char* stage_at;
    const char* want;  // the second bring line, "" for none
  };
  // Just the "proposta" and "negociacao" stages ask for a reply. Zero days reads "desde hoje" and
  // one day "desde ontem". A stage day in the future is also "desde hoje", so no negative count
  // reaches the text.
  const Case stages[] = {
      {"proposta", "2025-03-05", "Pedir resposta sobre \"Site novo\" (proposta desde hoje)."},
      {"proposta", "2025-03-04", "Pedir resposta sobre \"Site novo\" (proposta desde ontem)."},
      {"proposta", "2025-03-09", "Pedir resposta sobre \"Site novo\" (proposta desde hoje)."},
      {"negociacao", "2025-02-21", "Pedir resposta sobre \"Site novo\" (negociação há 12 dias)."},
      {"reuniao", "2025-02-21", ""},
  };
  for (const auto& c : stages) {
    RulesDossier v;
    v.g.opps[1].stage = c.stage;
    v.g.opps[1].stage_at = c.stage_at;
    // The blank meeting title matters: it removes the "Pauta marcada" line, which would otherwise
    // move into second place when the opportunity gives none and be mistaken for it.
    r = briefing_rules(v.g, "", today);
    ASSERT_GE(r.bring.size(), 1u);
    EXPECT_EQ(r.bring.size() > 1 ? r.bring[1].text : "", c.want) << c.stage << " " << c.stage_at;
  }

  RulesDossier one;
  one.g.money.late_count = 1;
  one.g.money.oldest_late.reset();
  one.g.closed_count = 2;
  // Without matching facts the lines are still written, just with no sources, because the totals
  // alone support them. The line on the last conversation is different: it is made from the fact
  // itself and disappears with it.
  one.g.facts = {fact(1, "nota", "2025-03-01", "Nota", "Texto.")};  // the Venceu facts fell out of the list
  r = briefing_rules(one.g, std::string(200, 'x'), today);
  EXPECT_EQ(lines_text(r.summary),
            "R$ 3.000,00 em atraso (1 parcela), a mais antiga há 0 dias. [] | "
            "2 trabalhos fechados, R$ 3.000,00 no total; R$ 1.000,00 já recebido. []");
  EXPECT_EQ(r.bring.back().text, "Pauta marcada: " + std::string(140, 'x') + "…");

  // An empty dossier and a blank title give no lines at all, not headings or zero amounts.
  r = briefing_rules(Gathered{}, " \t ", today);
  EXPECT_TRUE(r.summary.empty());
  EXPECT_TRUE(r.bring.empty());
}

TEST(BriefingWriting, PromptShowsTheFirstFortyFacts) {
  Gathered g;
  g.client = "Padaria Sol";
  g.contact = "João";
  g.role = "sócio";
  // Fifty-five facts go past the forty that the prompt shows. The AI can therefore cite numbers 1
  // to 40, and the reader of its answer must be given the same range.
  for (uint64_t i = 1; i <= 55; ++i)
    g.facts.push_back(
        fact(i, "conversa", "2025-03-04", "Reunião", i == 2 ? "Pediu orçamento do site." : "Fato " + s(i)));

  const Json m = briefing_prompt(g, std::string("2025-03-10T14:00"), " Renovação ", "Ana");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["role"], "system");
  const std::string system = m[0]["content"];
  // Bytes and characters are both fixed, so an accidental change to the instructions is noticed
  // even outside the fragments checked below. A deliberate rewording has to update both numbers.
  // Characters are counted by skipping UTF-8 continuation bytes, whose top two bits are 10.
  EXPECT_EQ(system.size(), 694u);
  size_t chars = 0;
  for (unsigned char c : system) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 681u);
  EXPECT_EQ(system.rfind("Você prepara um briefing curto, em português do Brasil, para alguém", 0), 0u);
  EXPECT_NE(system.find("assim: \"A parcela de R$ 2.000,00 está atrasada desde 20/10 [7]\". Frase sem fato"),
            std::string::npos);
  EXPECT_NE(
      system.find("JSON: {\"resumo\":[\"frase [n]\"],\"levar\":[\"verbo + o que fazer [n]\"]}. \"resumo\": até 3"),
      std::string::npos);
  const std::string end = "\"levar\": até 3 pontos práticos para tratar na reunião.";
  EXPECT_EQ(system.substr(system.size() - end.size()), end);

  EXPECT_EQ(m[1]["role"], "user");
  const std::string user = m[1]["content"];
  // The first line is made of optional parts: the role in parentheses, the meeting day, then the
  // trimmed title. The facts follow one per line behind their number, which is the number the AI
  // is asked to cite.
  EXPECT_EQ(user.rfind("Quem pede: Ana. Cliente: Padaria Sol. Contato: João (sócio). Reunião em 10/03/2025: "
                       "Renovação.\nFATOS:\n[1] 04/03/2025 · Reunião: Fato 1\n[2] 04/03/2025 · Reunião: Pediu "
                       "orçamento do site.\n",
                       0),
            0u)
      << user;
  const std::string last = "\n[40] 04/03/2025 · Reunião: Fato 40";
  // The message must end at fact 40, with no line break after it and no hint that more facts
  // exist.
  EXPECT_EQ(user.substr(user.size() - last.size()), last);

  g.role = "";
  g.facts.resize(1);
  // Without a meeting day the whole sentence about the meeting goes, the title included. A blank
  // name becomes "eu", and a contact without a role loses the parentheses. The third variant keeps
  // the day and drops the colon when the title is blank.
  EXPECT_EQ(briefing_prompt(g, std::nullopt, "Renovação", "  ")[1]["content"],
            "Quem pede: eu. Cliente: Padaria Sol. Contato: João.\nFATOS:\n[1] 04/03/2025 · Reunião: Fato 1");
  g.contact = "";
  EXPECT_EQ(briefing_prompt(g, std::string("2025-03-10"), "  ", "Ana")[1]["content"],
            "Quem pede: Ana. Cliente: Padaria Sol. Reunião em 10/03/2025.\nFATOS:\n[1] 04/03/2025 · Reunião: Fato 1");
}

TEST(BriefingWriting, AnswerKeepsOnlySentencesWhoseFactsHoldUp) {
  std::vector<Fact> facts = {
      fact(1, "conversa", "2025-03-04", "Reunião", "Pediu orçamento do site."),
      fact(2, "recebido", "2025-03-01", "Recebido", "Recebido R$ 1.500,00: parcela 1 de 3 de \"Site novo\"."),
      fact(3, "conversa", "2025-02-20", "Ligação", "Pagou a primeira parte."),
      fact(4, "conversa", "2025-02-19", "E-mail", "Pediu mais prazo."),
      fact(5, "nota", "2025-02-18", "Nota", "Gosta de reuniões curtas."),
      fact(6, "dinheiro", "2025-02-10", "Venceu", "A parcela 2 de 3 de \"Site novo\" venceu em 10/02/2025."),
      fact(7, "funil", "2025-02-05", "Funil", "Oportunidade \"Loja\" em Proposta, chance de 60%."),
      fact(8, "nota", "2025-02-04", "Nota", "Pediu orçamento detalhado do site novo."),
      fact(9, "conversa", "2025-02-03", "Reunião", "Prazo combinado para março."),
  };
  for (uint64_t i = 10; i <= 45; ++i) facts.push_back(fact(i, "nota", "2025-01-01", "Nota", "Assunto " + s(i)));
  // Gives fact 41 wording that nothing else shares. A sentence repeating it must still be refused,
  // because the AI was shown forty facts and can't have it from there. The span below is a view
  // into this vector, so nothing may be appended after it is taken.
  facts[40].text = "Quer cardápio impresso.";  // fact 41: outside what the AI saw
  const std::span<const Fact> shown(facts.data(), 40);
  // Numbers a sentence may use without a fact behind them: the meeting day and today, each in its
  // long and short form. The bare year isn't included, so "2025" by itself has to come from a
  // cited fact.
  const std::set<std::string> allowed = {"10/03/2025", "10/03", "05/03/2025", "05/03"};

  struct Case {
    const char* name;
    const char* element;  // JSON
    const char* want;     // the line as "text [sources]", "" for none
  };
  // Citations are checked, not believed. A cited fact counts if it shares a token with the
  // sentence; when none does, the shown facts are searched for a better match, so "Gosta de
  // reuniões curtas [1]" ends with source 5. After that, each telling number must be in those
  // facts or in the allowed set, or the sentence is dropped.
  const Case cases[] = {
      {"citation kept", R"("Pediu orçamento do site [1].")", "Pediu orçamento do site. [1]"},
      {"groups from the end", R"("Pagou [3] e pediu prazo [4, 9]")", "Pagou e pediu prazo. [3,4,9]"},
      {"literal n stays", R"("Pediu orçamento do site [n]")", "Pediu orçamento do site [n]. [1,8]"},
      {"citation without a shared token", R"("Gosta de reuniões curtas [1]")", "Gosta de reuniões curtas. [5]"},
      {"nothing to attribute", R"("Tudo certo [1]")", ""},
      {"amount of the cited fact", R"("Cliente pagou R$ 1.500,00 [2]")", "Cliente pagou R$ 1.500,00. [2]"},
      {"invented amount", R"("Pediu orçamento do site de R$ 9.999,00 [1]")", ""},
      {"invented day", R"("Pediu orçamento do site até 15/08 [1]")", ""},
      {"meeting day", R"("Pediu orçamento do site para 10/03 [1]")", "Pediu orçamento do site para 10/03. [1]"},
      {"today", R"("Pediu orçamento do site em 05/03/2025 [1]")", "Pediu orçamento do site em 05/03/2025. [1]"},
      {"year alone", R"("Pediu orçamento do site em 2025 [1]")", ""},
      {"installment number", R"("A parcela 2 de \"Site novo\" venceu [6]")",
       "A parcela 2 de \"Site novo\" venceu. [6]"},
      {"invented installment", R"("A parcela 3 de \"Site novo\" venceu [6]")", ""},
      {"two digits pass", R"("Proposta da Loja parada há 23 dias, chance de 60% [7]")",
       "Proposta da Loja parada há 23 dias, chance de 60%. [7]"},
      {"question kept", R"("Pediu orçamento do site? [1]")", "Pediu orçamento do site?. [1]"},
      {"fact 41 dropped", R"("Quer cardápio impresso [41]")", ""},
      {"object with texto", R"({"texto":"Pagou a primeira parte","fontes":[3,-1,2.5,"4"]})",
       "Pagou a primeira parte. [3]"},
      {"object with text", R"({"text":"Pagou a primeira parte","sources":[3]})", "Pagou a primeira parte. [3]"},
      {"texto not a text", R"({"texto":5,"text":"Pagou a primeira parte [3]"})", "Pagou a primeira parte. [3]"},
      {"object without text", R"({"fontes":[3]})", ""},
      {"number element", "3", ""},
      {"only a citation", R"("[1]. ")", ""},
      {"trailing dots and blanks", R"("  Pediu orçamento do site . . [1] ")", "Pediu orçamento do site. [1]"},
  };
  for (const auto& c : cases) {
    // The reader takes one element of the AI's list, either a text or an object with Portuguese or
    // English keys, and gives nothing when the sentence doesn't hold up. In an object's sources
    // just whole positive numbers are used: [3,-1,2.5,"4"] leaves 3.
    auto line = briefing_line_read(*json_parse(c.element), shown, allowed);
    EXPECT_EQ(line ? lines_text({*line}) : "", c.want) << c.name;
  }

  auto read = [&](const std::string& answer) {
    return briefing_answer_read(answer, shown, "10/03/2025", "Renovação", "05/03/2025");
  };
  // The JSON is found between the first and the last brace, so the greeting and the code fence
  // don't matter. Of five sentences "Tudo certo" falls for lack of a source, and the remaining
  // four are cut to three, which is why "Prazo combinado" is missing from the result.
  auto fenced = read(
      "Claro! Segue:\n```json\n{\"resumo\":[\"Pediu orçamento do site [1]\",\"Tudo certo\","
      "\"Pagou a primeira parte [3]\",\"Pediu mais prazo [4]\",\"Prazo combinado [9]\"],"
      "\"levar\":[\"Levar o orçamento do site [1]\"]}\n```");
  ASSERT_TRUE(fenced);
  EXPECT_EQ(lines_text(fenced->summary),
            "Pediu orçamento do site. [1] | Pagou a primeira parte. [3] | Pediu mais prazo. [4]");
  EXPECT_EQ(lines_text(fenced->bring), "Levar o orçamento do site. [1]");
  // An answer without one surviving summary sentence is refused as a whole, even if its "levar"
  // part is good. The reverse is fine: an empty or absent "levar" is accepted, and the caller
  // decides what to put there.
  EXPECT_FALSE(read(R"({"resumo":["Tudo certo [1]"],"levar":["Levar o orçamento do site [1]"]})"));
  EXPECT_FALSE(read(R"({"resumo":"Pediu orçamento do site [1]"})"));
  EXPECT_FALSE(read("sem JSON nenhum"));
  EXPECT_FALSE(read("} antes {"));
  // An unfinished answer still has a closing brace missing, so it doesn't parse and is refused
  // instead of being repaired; unquoted keys are treated the same way.
  EXPECT_FALSE(read("{\"resumo\":[\"Pediu orçamento do site [1]\"]"));
  EXPECT_FALSE(read("{resumo: []}"));
  auto no_bring = read(R"({"resumo":["Pediu orçamento do site [1]"],"levar":[]})");
  ASSERT_TRUE(no_bring);
  EXPECT_TRUE(no_bring->bring.empty());
  // The meeting's day and title lend their numbers to every sentence.
  auto meeting = read(R"({"resumo":["Orçamento do site pedido para 10/03 [1]"]})");
  ASSERT_TRUE(meeting);
  EXPECT_EQ(lines_text(meeting->summary), "Orçamento do site pedido para 10/03. [1]");
  const std::string in_2025 = R"({"resumo":["Pediu orçamento do site em 2025 [1]"]})";
  EXPECT_FALSE(read(in_2025));
  // The same sentence is refused with the title "Renovação" and accepted with "Renovação 2025",
  // because the number 2025 is now among those the meeting lends.
  EXPECT_TRUE(briefing_answer_read(in_2025, shown, "10/03/2025", "Renovação 2025", "05/03/2025"));
}

TEST(BriefingWriting, SummaryIsCompletedWithRuleLinesOfNewFacts) {
  // The first and third rules cite fact 4, which the AI's line already covers, so just the second
  // adds something new. The result is two lines, not three: repeating a fact isn't a way to fill
  // the space.
  const std::vector<Line> rules = {{"Atraso.", {4}}, {"Trabalho.", {9, 12}}, {"Conversa.", {4}}};
  CompletedSummary c = summary_complete({{"Da IA.", {4}}}, rules);
  EXPECT_EQ(lines_text(c.summary), "Da IA. [4] | Trabalho. [9,12]");
  EXPECT_TRUE(c.completed);

  // Three lines are the most a summary has, so a full one is left alone and not marked as
  // completed. The mark means that at least one rule line was really added.
  c = summary_complete({{"Um.", {1}}, {"Dois.", {2}}, {"Três.", {3}}}, rules);
  EXPECT_EQ(c.summary.size(), 3u);
  EXPECT_FALSE(c.completed);

  // One new fact is enough: the rule citing 4 and 5 is added for the 5. A rule line without
  // sources can't be shown to bring anything new and is passed over.
  c = summary_complete({{"Da IA.", {4}}}, {{"Sem fontes.", {}}, {"Atraso.", {4, 5}}, {"Mais.", {6}}});
  EXPECT_EQ(lines_text(c.summary), "Da IA. [4] | Atraso. [4,5] | Mais. [6]");
  EXPECT_TRUE(c.completed);

  c = summary_complete({{"Da IA.", {4, 9, 12}}}, rules);
  EXPECT_EQ(c.summary.size(), 1u);
  EXPECT_FALSE(c.completed);
}

// --- briefing_build ---

const std::string groq_key = "gsk_briefing-KEY-1a2b3c";

// The build against a fake local AI server and a fake external provider on loopback, with an
// in-memory credential vault of the process's own.
struct Build : LiveAiOn<Briefings> {
  void SetUp() override {
    // The base set-up has to come first, because the setting below needs the database it opens.
    // The name is stored as JSON text and reaches the prompt as "Quem pede: Ana".
    LiveAiOn::SetUp();
    setting_raw("profile.name", "\"Ana\"");
  }

  void use_groq() {
    // Choosing the external mode alone isn't enough; the key must be in the credential vault as
    // well. A failure to store it stops this helper, so the later request would lack the key.
    setting_raw("ai.mode", "\"external\"");
    ASSERT_TRUE(credential_store("groq", groq_key).ok());
  }

  // Padaria Sol: facts 1 conversa, 2 funil ("Site novo"), 3 Venceu, 4 documento, 5 recebido.
  int64_t padaria() {
    // The rows are dated so that the order in the comment above follows from them: 2025-03-04,
    // 02-21, 02-10, 01-20 and 01-15. The expected source numbers in this group depend on it, so a
    // row added here shifts them.
    const int64_t co = company("Padaria Sol");
    contact(co, "João", "sócio", "11 9", "", true);
    interaction(co, "reuniao", "Pediu orçamento do site.", "2025-03-04T16:00");
    opp(co, "Site novo", "proposta", 300000, false, 60, "2025-02-21");
    const int64_t d = doc(co, "proposta", 1, "Site novo", "aceita", "2025-01-05", std::nullopt, "2025-01-20");
    installment(d, 1, "2025-01-10", 150000, "2025-01-15");
    installment(d, 2, "2025-02-10", 150000);
    return co;
  }
  Answer build(int64_t co, bool use_ai, bool consent = false, const std::string& title = "Renovação",
               const Json& meeting_at = "2025-03-10T14:00", const std::string& day = today) {
    Json args = {{"company", co}, {"meetingTitle", title}, {"today", day}, {"consent", consent}, {"useAi", use_ai}};
    // A null meeting is sent as a missing key, which the command accepts. `consent` and `useAi`
    // are always sent, so a test that needs one of them absent has to build its own arguments.
    if (!meeting_at.is_null()) args["meetingAt"] = meeting_at;
    return send_json("briefing_build", args);
  }
  Json built(int64_t co, bool use_ai, bool consent = false) {
    Answer a = build(co, use_ai, consent);
    EXPECT_TRUE(a.ok) << a.text;
    auto j = json_parse(a.text);
    return j ? *j : Json::object();
  }
  static std::string lines_of(const Json& lines) {
    std::string out;
    for (const auto& l : lines) {
      if (!out.empty()) out += " | ";
      out += l["text"].get<std::string>() + " " + json_write(l["sources"]);
    }
    return out;
  }
  // The user message of the last chat request that reached the local server.
  Json last_chat() {
    // Later chats overwrite earlier ones, so the newest remains, and other requests to the local
    // server are passed over. If no chat arrived the result is a JSON null. What is returned is
    // the whole request body, with the model and format beside the messages.
    Json body;
    for (const auto& r : local->requests())
      if (r.path == "/api/chat") body = Json::parse(r.body);
    return body;
  }
};

// What the rules write for `padaria()`. Installment 2 is late by 150000 cents since 2025-02-10, 23
// days before today; the accepted proposal totals 2 × 150000 and half of it is paid. The failure
// tests compare against the same text, since a failed AI must leave exactly this.
const char* const rule_summary =
    "R$ 1.500,00 em atraso (1 parcela), a mais antiga há 23 dias. [3] | "
    "1 trabalho fechado, R$ 3.000,00 no total; R$ 1.500,00 já recebido. [4] | "
    "Última conversa (04/03/2025, reunião): Pediu orçamento do site. [1]";
const char* const rule_bring =
    "Combinar a data do pagamento em atraso. [3] | Pedir resposta sobre \"Site novo\" (proposta há 12 dias). [2] | "
    "Pauta marcada: Renovação []";

// A local AI is configured and ready, so the absence of requests comes from `useAi` being false
// and not from missing settings. Consent is tried both ways to show that it doesn't switch the AI
// on by itself.
TEST_F(Build, WithoutTheAiTheRulesWriteAndNoAiIsAsked) {
  use_local();
  const int64_t co = padaria();
  for (bool consent : {false, true}) {
    const Json b = built(co, false, consent);
    EXPECT_EQ(lines_of(b["summary"]), rule_summary);
    EXPECT_EQ(lines_of(b["bring"]), rule_bring);
    EXPECT_EQ(b["provider"], "");
    EXPECT_TRUE(b["aiError"].is_null());
    EXPECT_EQ(b["completed"], false);
    EXPECT_EQ(b["bringByAi"], false);
  }
  // A dossier without facts asks no AI either.
  const Json empty = built(company("Nova"), true);
  EXPECT_TRUE(empty["summary"].empty());
  EXPECT_TRUE(empty["aiError"].is_null());
  EXPECT_TRUE(local->requests().empty());
  EXPECT_EQ(provider->count(), 0u);
}

// The AI's single sentence cites fact 1. The rules add the lines citing 3 and 4 and leave out the
// conversation line, which cites 1 again, so the summary reaches three. The "bring" list isn't
// topped up in this way: the AI's one line replaces the rule lines entirely.
TEST_F(Build, AnAcceptedLocalAnswerIsCompletedWithRuleLines) {
  use_local();
  const int64_t co = padaria();
  local->push_chat_text(
      "Aqui está: {\"resumo\":[\"Pediu orçamento do site [1]\"],\"levar\":[\"Levar o orçamento do site [1]\"]}");
  const Json b = built(co, true, true);  // consent plays no part with a local model
  EXPECT_EQ(lines_of(b["summary"]),
            "Pediu orçamento do site. [1] | "
            "R$ 1.500,00 em atraso (1 parcela), a mais antiga há 23 dias. [3] | "
            "1 trabalho fechado, R$ 3.000,00 no total; R$ 1.500,00 já recebido. [4]");
  EXPECT_EQ(lines_of(b["bring"]), "Levar o orçamento do site. [1]");
  EXPECT_EQ(b["provider"], "ollama:llama3.2:3b");
  EXPECT_TRUE(b["aiError"].is_null());
  EXPECT_EQ(b["completed"], true);
  EXPECT_EQ(b["bringByAi"], true);

  // Looks at what was really sent: the JSON format is requested from the server, and the facts
  // carry the numbers that the answer then cites.
  const Json request = last_chat();
  EXPECT_EQ(request["model"], "llama3.2:3b");
  EXPECT_EQ(request["format"], "json");
  EXPECT_EQ(request["messages"][0]["role"], "system");
  const std::string user = request["messages"][1]["content"];
  EXPECT_EQ(user.rfind("Quem pede: Ana. Cliente: Padaria Sol. Contato: João (sócio). Reunião em 10/03/2025: "
                       "Renovação.\nFATOS:\n[1] 04/03/2025 · Reunião: Pediu orçamento do site.\n",
                       0),
            0u)
      << user;
  EXPECT_EQ(provider->count(), 0u);
  EXPECT_NE(audit().find("briefing.build {\"company\":" + s(co) + ",\"facts\":5,\"provider\":\"ollama:llama3.2:3b\"}"),
            std::string::npos);

  // An empty bring list keeps the rule lines.
  local->push_chat_text(R"({"resumo":["Pediu orçamento do site [1]"],"levar":[]})");
  const Json kept = built(co, true);
  EXPECT_EQ(lines_of(kept["bring"]), rule_bring);
  EXPECT_EQ(kept["bringByAi"], false);
  EXPECT_EQ(kept["provider"], "ollama:llama3.2:3b");
}

// Whatever goes wrong with the AI, the command succeeds and gives the briefing written by the
// rules, with `aiError` holding the reason and the provider left empty. The good "levar" line in
// the second case is dropped too: nothing from a refused answer is mixed in.
TEST_F(Build, AiFailuresLeaveTheRuleBriefingWithTheReason) {
  const int64_t co = padaria();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* error;
  };
  // The order of the rows matters. The first needs the state before an AI is set up, and the
  // second switches on the local one, which the later rows go on using without saying so. An
  // `error` of null means that the text is only searched for the server's own message.
  const Case cases[] = {
      {"no AI configured", [] {},
       "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade."},
      {"answer without sources",
       [&] {
         use_local();
         local->push_chat_text(R"({"resumo":["Tudo certo por aqui."],"levar":["Levar o orçamento do site [1]"]})");
       },
       "a IA respondeu sem citar as fontes; o resumo saiu pelas regras"},
      {"answer not JSON", [&] { local->push_chat_text("Não sei responder."); },
       "a IA respondeu sem citar as fontes; o resumo saiu pelas regras"},
      {"local server error",
       [&] {
         local->push_chat({500, R"({"error":"modelo sem memória"})"});
       },
       nullptr},
  };
  for (const auto& c : cases) {
    c.arrange();
    const Json b = built(co, true);
    EXPECT_EQ(lines_of(b["summary"]), rule_summary) << c.name;
    EXPECT_EQ(lines_of(b["bring"]), rule_bring) << c.name;
    EXPECT_EQ(b["provider"], "") << c.name;
    EXPECT_EQ(b["completed"], false) << c.name;
    ASSERT_TRUE(b["aiError"].is_string()) << c.name;
    if (c.error) {
      EXPECT_EQ(b["aiError"], c.error) << c.name;
    } else {
      EXPECT_NE(b["aiError"].get<std::string>().find("modelo sem memória"), std::string::npos) << b["aiError"];
    }
  }
  // The failed attempts are audited like the others, with an empty provider. Four cases make four
  // rows, so a briefing is logged once and not again for the fallback.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE action = 'briefing.build' AND "
                  "json_extract(detail, '$.provider') = ''"),
            4);
}

TEST_F(Build, AnExternalAiIsAskedOnlyWithConsent) {
  use_groq();
  const int64_t co = company("Muitos");
  // Forty-five lost opportunities give forty-five facts, five more than the prompt may show. Being
  // lost, they produce no rule lines, so the summary after consent holds just the AI's sentence.
  // Fact 1 is the newest, number 44, which is the one that the scripted answer cites.
  for (int i = 0; i < 45; ++i) opp(co, "Oportunidade " + s(i), "perdido", 0, false, 0, day_after(i));
  // Without consent neither server receives a request: the external one isn't contacted and the
  // command doesn't quietly turn to the local one. The briefing is still built, with the reason in
  // `aiError`.
  const Json refused = built(co, true, false);
  EXPECT_EQ(refused["aiError"], "a IA configurada é externa: confirme o envio para usar");
  EXPECT_EQ(refused["provider"], "");
  EXPECT_EQ(provider->count(), 0u);
  EXPECT_EQ(local->count("/api/chat"), 0u);

  provider->push(fakes::provider_answer(R"({"resumo":["A Oportunidade 44 foi perdida [1]"],"levar":[]})"));
  const Json sent = built(co, true, true);
  ASSERT_EQ(provider->count(), 1u);
  const auto request = provider->requests()[0];
  EXPECT_EQ(request.authorization, "Bearer " + groq_key);
  const Json body = Json::parse(request.body);
  EXPECT_EQ(body["model"], "llama-3.3-70b-versatile");
  const std::string user = body["messages"][1]["content"];
  // The limit of forty is checked on the message that left the program, not just on the prompt
  // builder, since this is the text that an outside service would receive.
  EXPECT_NE(user.find("\n[40] "), std::string::npos);
  EXPECT_EQ(user.find("\n[41] "), std::string::npos);
  EXPECT_EQ(lines_of(sent["summary"]), "A Oportunidade 44 foi perdida. [1]");
  EXPECT_EQ(sent["provider"], "groq:llama-3.3-70b-versatile");
  EXPECT_TRUE(sent["aiError"].is_null());
  EXPECT_EQ(audit().find(groq_key), std::string::npos);
}

// The answer of a build is the briefing as read back from the database, so it carries the row's
// id, the creation time and the trimmed title, and equals what `briefing_latest` returns. Refused
// builds store nothing and write no audit line.
TEST_F(Build, TheAnswerIsTheStoredRow) {
  const int64_t co = padaria(), other = company("Outra");
  EXPECT_EQ(build(co, false, false, "Renovação", nullptr, "2025-3-5").text, "data inválida");
  EXPECT_EQ(build(999999, false).text, "cliente não encontrado no CRM");
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings"), 0);
  EXPECT_EQ(audit(), "");
  // `consent` has no default. A caller that leaves it out gets an error naming it, so it can't be
  // taken as given or refused by accident.
  Answer missing = send_json("briefing_build", Json{{"company", co}, {"meetingTitle", ""}, {"today", today}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text.rfind("`consent", 0), 0u) << missing.text;

  put("INSERT INTO briefings (scope, company_id, data) VALUES ('personal', ?1, '{}')", other);
  Answer first = build(co, false, false, "  Renovação  ", nullptr);
  ASSERT_TRUE(first.ok) << first.text;
  const Json b = *json_parse(first.text);
  EXPECT_EQ(b["meetingTitle"], "Renovação");
  EXPECT_TRUE(b["meetingAt"].is_null());
  EXPECT_EQ(b["id"], std::stoll(text("SELECT MAX(id) FROM briefings")));
  EXPECT_EQ(b["createdAt"], text("SELECT created_at FROM briefings WHERE id = " + b["id"].dump()));
  EXPECT_EQ(ok("briefing_latest", json_write(Json{{"company", co}})), first.text);
  // Ten more builds after the first make eleven, and the limit of ten per company removes the
  // first one. The other company's row, put in by hand before them, must still be there.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(build(co, false).ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings WHERE company_id = " + s(co)), 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings WHERE id = " + b["id"].dump()), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM briefings WHERE company_id = " + s(other)), 1);

  const int64_t twelve = company("Doze");
  for (int i = 0; i < 12; ++i) interaction(twelve, "nota", "Nota " + s(i), day_after(i));
  ASSERT_TRUE(build(twelve, false).ok);
  // The audit records how many facts the dossier had, twelve here, and the client's id, but none
  // of their text.
  EXPECT_EQ(text("SELECT detail FROM audit_log ORDER BY id DESC LIMIT 1"),
            "{\"company\":" + s(twelve) + ",\"facts\":12,\"provider\":\"\"}");
}

// The build waits for the AI in a second thread while this one sends another command. Both go
// through the same dispatcher and database, so this passes only if the build doesn't hold them
// while it waits.
TEST_F(Build, OtherCommandsRunWhileTheAiThinks) {
  use_local();
  const int64_t co = padaria();
  local->push_chat_text(R"({"resumo":["Pediu orçamento do site [1]"],"levar":[]})", 1500);
  auto pending = std::async(std::launch::async, [&] { return build(co, true); });
  while (local->count("/api/chat") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above ends once the chat request has reached the server, so the build is in the
  // middle of its AI call when the clock starts. Measuring earlier could catch it before the call
  // and prove nothing.
  const auto start = std::chrono::steady_clock::now();
  Answer other = send_json("briefing_gather", Json{{"company", co}, {"today", today}});
  EXPECT_TRUE(other.ok) << other.text;
  // The limit of 1000 ms is below the 1500 given with the scripted answer, so a gather that had to
  // queue behind the build would exceed it. The gap leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // Collecting the result also joins the thread, which uses this test's locals by reference and so
  // must finish before they go. The build itself must succeed as well, with the AI's answer
  // accepted.
  Answer done = pending.get();
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ((*json_parse(done.text))["provider"], "ollama:llama3.2:3b");
}

}  // namespace
