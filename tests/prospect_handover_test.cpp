// Prospecting's hand-overs: a lead into the CRM, the profile as a note of the knowledge base, a
// lead's site in the browser and a message in WhatsApp, through the command dispatcher on a real
// encrypted database, with a recording opener first on PATH and a temporary notes folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "fakes/fake_opener.h"
#include "fixtures/live.h"

namespace {

// The day is an argument of the commands, so a fixed one keeps the expected texts, rows and file
// names independent of the clock.
constexpr const char* kToday = "2026-12-15";

// Helpers of two kinds: some place or read rows with plain SQL, so the starting state does not
// depend on the commands under test, and the others send one command through the dispatcher and
// return its answer for the test to judge.
struct Handover : LiveNotes {
  // A lead placed with SQL, `set` (an SQL assignment list) applied after the insert; its id.
  int64_t lead(const std::string& name, const std::string& set = "", const std::string& scope = "personal") {
    // The name doubles as match_key, so a lead placed here does not carry the key that the import
    // would compute from a phone or a folded name.
    Stmt s(conn(), "INSERT INTO leads (scope, name, source, match_key) VALUES (?1, ?2, 'csv', ?2)");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a function returning void.
    EXPECT_TRUE(s.bind(1, scope).bind(2, name).run().ok());
    // The rowid belongs to the connection and the next insert replaces it, so it is read before
    // anything else runs.
    const int64_t id = sqlite3_last_insert_rowid(conn());
    // The list is pasted into the statement as it is, so callers quote their own values. It may
    // also replace a column of the insert, as one test does with the scope.
    if (!set.empty()) exec("UPDATE leads SET " + set + " WHERE id = " + std::to_string(id));
    return id;
  }
  // The segment and phone get values that no lead here carries, so a hand-over that rewrote an
  // existing company would show up in company_row.
  int64_t company(const std::string& name, const std::string& scope = "personal") {
    Stmt s(conn(), "INSERT INTO companies (scope, name, segment, phone, notes) VALUES (?1, ?2, 'Antigo', '1', 'n')");
    EXPECT_TRUE(s.bind(1, scope).bind(2, name).run().ok());
    return sqlite3_last_insert_rowid(conn());
  }
  int64_t opportunity(int64_t company_id) {
    return insert("INSERT INTO opportunities (company_id, title, stage, stage_at) VALUES (" +
                  std::to_string(company_id) + ", 'Site', 'identificado', '2026-12-01')");
  }
  // On success the text of the answer is the id of the company the lead ended up in, and on a
  // refusal it is the message for the user.
  Answer to_crm(int64_t id, const std::string& segment = "", const std::string& today = kToday) {
    return send_json("prospect_to_crm", Json{{"id", id}, {"today", today}, {"segment", segment}});
  }
  // One NULL would turn the whole concatenation into NULL, so the two nullable columns are spelled
  // out as the word NULL.
  std::string lead_state(int64_t id) {
    return text(
        "SELECT status || '|' || COALESCE(company_id, 'NULL') || '|' || COALESCE(decided_at, 'NULL') FROM "
        "leads WHERE id = " +
        std::to_string(id));
  }
  // Joins the row into one string so that a single comparison covers it. The notes are left out
  // and compared on their own where they matter.
  std::string company_row(int64_t id) {
    return text(
        "SELECT scope || '|' || name || '|' || segment || '|' || city || '|' || site || '|' || instagram || '|' || "
        "phone || '|' || source || '|' || COALESCE(icp_score, 'NULL') || '|' || legal_basis || '|' || "
        "COALESCE(note_path, 'NULL') FROM companies WHERE id = " +
        std::to_string(id));
  }
  // The setting holds JSON, so the path is written as a JSON string. A test that skips this call
  // runs with no knowledge base connected.
  void connect_notes() { setting_raw("vault.path", json_write(Json(root.string()))); }
  // The scope decides the file name and the stored profile, while the scope name ends up in the
  // heading of the note.
  Answer note(const std::string& scope = "personal", const std::string& scope_name = "Pessoal",
              const std::string& today = kToday) {
    return send_json("prospect_icp_note", Json{{"scope", scope}, {"scopeName", scope_name}, {"today", today}});
  }
  // The defaults send JSON null for both ids, which is a message to a number that belongs to no
  // company in the CRM.
  Answer whatsapp(const std::string& phone, const std::string& message, Json company = nullptr,
                  Json opportunity = nullptr) {
    return send_json("outreach_whatsapp", Json{{"phone", phone},
                                               {"text", message},
                                               {"companyId", company},
                                               {"opportunityId", opportunity},
                                               {"today", kToday}});
  }
};

// --- lead to CRM ---

TEST_F(Handover, LeadJoinsTheScopesCompanyOfTheSameFoldedName) {
  // Placed first, so choosing the match by lowest id would pick this one. Ignoring case, a space
  // (0x20) sorts before a hyphen (0x2D), which makes the plain name the expected choice.
  const int64_t hyphen = company("Padaria-São João");  // folds the same, sorts after by name
  const int64_t plain = company("padaria sao joao");
  // The exact spelling of the lead's name, but in another scope: it must not win over a folded
  // match in the lead's own scope.
  const int64_t other = company("Padaria São João", "org:outra");
  const std::string before = company_row(plain) + company_row(hyphen) + company_row(other);
  const int64_t l = lead("Padaria São João", "email = 'vendas@padaria.com', whatsapp = '11987654321', score = 70");

  // The segment is given on purpose. The joined company must keep 'Antigo', because the data of a
  // lead fills new companies and leaves existing ones alone.
  Answer a = to_crm(l, "Padarias");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, std::to_string(plain));
  EXPECT_EQ(company_row(plain) + company_row(hyphen) + company_row(other), before);
  EXPECT_EQ(count("SELECT count(*) FROM companies"), 3);
  // The lead has a usable e-mail, which would give a new company its contact. Joining an existing
  // company adds none.
  EXPECT_EQ(count("SELECT count(*) FROM contacts"), 0);
  // The title takes the name as the lead spells it, not as the joined company does. The deal
  // starts at the first stage with a chance of 5 and no amounts, contact or follow-up.
  EXPECT_EQ(text("SELECT company_id || '|' || title || '|' || stage || '|' || chance || '|' || value || '|' || "
                 "monthly || '|' || COALESCE(contact_id, 'NULL') || '|' || COALESCE(follow_up_at, 'NULL') FROM "
                 "opportunities"),
            std::to_string(plain) + "|Prospecção: Padaria São João|identificado|5|0|0|NULL|NULL");
  // Cut at the last bar: status and company must match exactly, while decided_at only has to be
  // set, since its value is not known beforehand.
  const std::string state = lead_state(l);
  EXPECT_EQ(state.substr(0, state.rfind('|')), "crm|" + std::to_string(plain));
  EXPECT_NE(state.substr(state.rfind('|') + 1), "NULL");
  EXPECT_EQ(audit(),
            "prospect.to_crm {\"company\":" + std::to_string(plain) + ",\"lead\":" + std::to_string(l) + "}\n");

  // Handing over the same lead twice must not open a second opportunity, so the repeat is refused
  // and the counts below stay at one.
  EXPECT_EQ(to_crm(l).text, "esse lead já está no CRM");
  EXPECT_EQ(count("SELECT count(*) FROM opportunities"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 1);
}

TEST_F(Handover, NewCompanyTakesTheLeadsData) {
  // One criterion for each state: yes prints its points, no prints "não", unknown prints "sem
  // dado". The points add up to 20 while the lead's score is 60, so the note must quote the stored
  // score and not a sum.
  const std::string criteria =
      R"([{"id":"site","label":"Tem site próprio","points":20,"max":20,"state":"yes"},)"
      R"({"id":"rating","label":"Avaliação mínima no Google","points":0,"max":25,"state":"no"},)"
      R"({"id":"email","label":"Tem e-mail","points":0,"max":10,"state":"unknown"}])";
  // The first case has two different numbers: WhatsApp becomes the phone and the other number goes
  // into the note. In the second, +55 11 98765-4321 is the WhatsApp number with its country code,
  // so the note gets no extra line. In the third, the phone stands in for the missing WhatsApp. A
  // blank segment falls back to the lead's category, "Pães".
  struct Case {
    const char* segment;
    const char* whatsapp;
    const char* phone;
    const char* source;
    const char* want_segment;
    const char* want_phone;
    const char* want_note;
  } cases[] = {
      {" Padarias ", "(11) 98765-4321", "(11) 3333-4444", "gmaps", "Padarias", "(11) 98765-4321",
       "Nota ICP 60 na prospecção (Google Maps).\nTem site próprio: +20\nAvaliação mínima no Google: não\nTem "
       "e-mail: sem dado\nRua A, 10\nTelefone na fonte (Google Maps): (11) 3333-4444. O WhatsApp acima veio do site."},
      {"  ", "(11) 98765-4321", "+55 11 98765-4321", "apify", "Pães", "(11) 98765-4321",
       "Nota ICP 60 na prospecção (Apify).\nTem site próprio: +20\nAvaliação mínima no Google: não\nTem e-mail: sem "
       "dado\nRua A, 10"},
      {"", "", "(11) 3333-4444", "gmaps", "Pães", "(11) 3333-4444",
       "Nota ICP 60 na prospecção (Google Maps).\nTem site próprio: +20\nAvaliação mínima no Google: não\nTem "
       "e-mail: sem dado\nRua A, 10"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_note);
    // Each case needs a name of its own, or the second lead would join the company made for the
    // first instead of creating one.
    const std::string name = "Padaria " + std::to_string(++n);
    const int64_t l = lead(name,
                           "scope = 'org:acme-7', category = 'Pães', city = 'Santos', site = 'padaria.com', "
                           "instagram = '@padaria', address = 'Rua A, 10', score = 60, criteria = " +
                               sql_quote(criteria) + ", whatsapp = " + sql_quote(c.whatsapp) +
                               ", phone = " + sql_quote(c.phone) + ", source = " + sql_quote(c.source));
    Answer a = to_crm(l, c.segment);
    ASSERT_TRUE(a.ok) << a.text;
    const int64_t id = std::stoll(a.text);
    // The company's source is "Prospecção" whichever source the lead came from; the lead's own
    // source appears in the note instead.
    EXPECT_EQ(company_row(id), "org:acme-7|" + name + "|" + c.want_segment + "|Santos|padaria.com|@padaria|" +
                                   c.want_phone + "|Prospecção|60|Legítimo interesse (prospecção)|NULL");
    EXPECT_EQ(text("SELECT notes FROM companies WHERE id = " + std::to_string(id)), c.want_note);
  }

  // Nothing but score and source: one line, the empty lines after it trimmed away.
  Answer a = to_crm(lead("Bar"));
  ASSERT_TRUE(a.ok) << a.text;
  // The lead was placed with source 'csv', which the note shows as "planilha".
  EXPECT_EQ(text("SELECT notes FROM companies WHERE id = " + a.text), "Nota ICP 0 na prospecção (planilha).");
}

// Usable means, in these cases, an @ with a dot somewhere after it. Spaces around the address are
// trimmed and do not disqualify it.
TEST_F(Handover, ContactOnlyForAUsableEmail) {
  struct Case {
    const char* email;
    const char* want;  // "<nenhuma linha>" without a contact
  } cases[] = {
      {" vendas@padaria.com ", "Contato de Padaria São João||11987654321|vendas@padaria.com|0|"},
      {"vendas@padaria", "<nenhuma linha>"},
      {"vendas.padaria.com", "<nenhuma linha>"},
      {"", "<nenhuma linha>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    // The name is the same in each case, so the company of the previous one has to go. Otherwise
    // the lead would join it, and a joined company gets no contact.
    exec("DELETE FROM leads; DELETE FROM companies");
    const int64_t l =
        lead("Padaria São João", "whatsapp = '11987654321', phone = '1133334444', email = " + sql_quote(c.email));
    Answer a = to_crm(l);
    ASSERT_TRUE(a.ok) << a.text;
    // The contact takes the WhatsApp number rather than the phone, and its role and notes stay
    // empty. Without a contact the query finds no row, which text() reports as "<nenhuma linha>".
    EXPECT_EQ(text("SELECT name || '|' || role || '|' || phone || '|' || email || '|' || decides || '|' || notes "
                   "FROM contacts WHERE company_id = " +
                   a.text),
              c.want);
  }
}

TEST_F(Handover, RefusalsAndFailuresLeaveNothing) {
  // The status is set to skipped so that a failed hand-over can be seen to leave it alone. The end
  // of the test shows that a skipped lead may still go to the CRM.
  const int64_t l = lead("Padaria", "email = 'a@b.com', status = 'skipped'");
  // Month and day need two digits each, so 2026-1-5 is refused even though it names a real day.
  EXPECT_EQ(to_crm(l, "", "2026-1-5").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(to_crm(l + 100).text, "lead não encontrado");

  // The opportunity needs the id of its company, so the hand-over is already under way when this
  // insert fails. ABORT undoes only the failing statement and leaves a transaction open, so the
  // earlier writes disappear only if the command rolls back itself.
  exec(
      "CREATE TEMP TRIGGER opp_fails BEFORE INSERT ON main.opportunities BEGIN SELECT RAISE(ABORT, 'disco cheio'); "
      "END");
  EXPECT_EQ(to_crm(l).text, "disco cheio");
  // Counts cannot be negative, so a sum of zero means that each of the four tables is empty.
  EXPECT_EQ(count("SELECT count(*) FROM companies") + count("SELECT count(*) FROM contacts") +
                count("SELECT count(*) FROM interactions") + count("SELECT count(*) FROM audit_log"),
            0);
  EXPECT_EQ(lead_state(l), "skipped|NULL|NULL");
  // Autocommit is back on, meaning that no transaction was left open to swallow the next command's
  // writes.
  EXPECT_EQ(sqlite3_get_autocommit(conn()), 1);
  exec("DROP TRIGGER temp.opp_fails");

  // A refusal of the CRM's own checks comes back unchanged.
  EXPECT_EQ(to_crm(lead("   ")).text, "dê um nome à empresa");
  EXPECT_EQ(count("SELECT count(*) FROM companies"), 0);

  // The lead that failed before goes through now, so the failure left nothing behind that blocks a
  // retry.
  Answer a = to_crm(l);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(lead_state(l).substr(0, 4), "crm|");
}

// --- ICP note ---

TEST_F(Handover, NoteNamesNeverOverwriteAnOlderNote) {
  connect_notes();
  // The order in which names are tried on one day: the plain name, then the name with the date,
  // then the date with a counter that starts at 2.
  const char* want[] = {"prospeccao/icp.md", "prospeccao/icp-2026-12-15.md", "prospeccao/icp-2026-12-15-2.md",
                        "prospeccao/icp-2026-12-15-3.md"};
  for (const char* path : want) {
    Answer a = note();
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text, json_write(Json(path)));
    // After the first note the user's own text replaces it, so the check after the loop can tell
    // whether a later note wrote over that file.
    if (std::string(path) == want[0]) write("prospeccao/icp.md", "minha versão");
  }
  EXPECT_EQ(file_text(root / "prospeccao/icp.md"), "minha versão");
  EXPECT_NE(file_text(root / "prospeccao/icp-2026-12-15-3.md").find("# ICP · Pessoal\n"), std::string::npos);
  // One audit row for each note, in the order written, with the path relative to the notes folder.
  EXPECT_EQ(column("SELECT detail FROM audit_log WHERE action = 'prospect.icp.note' ORDER BY id"),
            (std::vector<std::string>{R"({"path":"prospeccao/icp.md"})", R"({"path":"prospeccao/icp-2026-12-15.md"})",
                                      R"({"path":"prospeccao/icp-2026-12-15-2.md"})",
                                      R"({"path":"prospeccao/icp-2026-12-15-3.md"})"}));

  // A name taken by a link to nowhere is not free: nothing is written through it.
  std::filesystem::create_symlink(root / "fora.md", root / "prospeccao/icp-acme-7.md");
  // The link's target does not exist, and a check that follows links would report the name as
  // free. Writing there would create fora.md, so the dated name is expected instead.
  Answer a = note("org:acme-7", "Acme");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "\"prospeccao/icp-acme-7-2026-12-15.md\"");
  EXPECT_FALSE(std::filesystem::exists(root / "fora.md"));
  // The plain name is taken or free for each scope separately, so this first note of another scope
  // needs no date.
  Answer b = note("org:beta", "Beta");
  EXPECT_EQ(b.text, "\"prospeccao/icp-beta.md\"");
}

// Compares whole files, so a changed heading, blank line or trailing newline fails here too.
TEST_F(Handover, NoteTexts) {
  connect_notes();
  const std::string table = "\n## Sinais de bom cliente (nota de 0 a 100)\n\n| Sinal | Peso |\n|---|---|\n";
  // The unsaved profile prints the defaults. The blank one keeps its empty lists, so the table has
  // no rows and no source is named. In the full one the signal that is off disappears, a blank
  // value loses its parentheses, the unknown source "outra" reads "cadastro manual", and the odd
  // channel and cadence come out as whatsapp and 3. Its message loses the outer line breaks and is
  // quoted line by line, the empty line included.
  struct Case {
    const char* scope;
    const char* scope_name;
    const char* row;  // the stored profile as SQL values, none for a profile never saved
    std::string want;
  } cases[] = {
      {"org:default", "  Pessoal ", nullptr,
       "# ICP · Pessoal\n\nAtualizado em 2026-12-15 pelo Quorvelle (Prospecção › Seu ICP).\n\n## O que vendo e para "
       "quem\n\n(a definir)\n\n## Onde procurar\n\n- Segmentos: (a definir)\n- Cidades: (a definir)\n" +
           table +
           "| Tem site próprio | 20 |\n| Avaliação mínima no Google (4.5) | 25 |\n| Mais avaliações que (50) | 15 "
           "|\n| Tem Instagram | 20 |\n| No bairro-alvo | 20 |\n\n## Abordagem\n\n- Canal: whatsapp\n- Follow-up a "
           "cada 3 dias\n- Fontes: planilha, cadastro manual\n\n### Primeira mensagem (modelo)\n\n(a definir)\n"},
      {"org:vazio", "Vazio", R"('  ', '[]', '[]', '[]', '[]', '{"channel":"e-mail","cadenceDays":-2,"message":" "}')",
       "# ICP · Vazio\n\nAtualizado em 2026-12-15 pelo Quorvelle (Prospecção › Seu ICP).\n\n## O que vendo e para "
       "quem\n\n(a definir)\n\n## Onde procurar\n\n- Segmentos: (a definir)\n- Cidades: (a definir)\n" +
           table +
           "\n## Abordagem\n\n- Canal: e-mail\n- Follow-up a cada -2 dias\n- Fontes: \n\n### Primeira mensagem "
           "(modelo)\n\n(a definir)\n"},
      {"org:cheio", "Cheio",
       R"(' Sites para padarias ', '["Padarias","Cafés"]', '["São Paulo"]', )"
       R"('[{"id":"site","on":false,"weight":20,"value":""},{"id":"rating","on":true,"weight":40,"value":"  "},)"
       R"({"id":"email","on":true,"weight":10,"value":" x "}]', '["gmaps","apify","outra"]', )"
       R"('{"channel":7,"cadenceDays":2.5,"message":"\nOi, tudo bem?\r\n\r\nPosso ajudar?\n"}')",
       "# ICP · Cheio\n\nAtualizado em 2026-12-15 pelo Quorvelle (Prospecção › Seu ICP).\n\n## O que vendo e para "
       "quem\n\nSites para padarias\n\n## Onde procurar\n\n- Segmentos: Padarias, Cafés\n- Cidades: São Paulo\n" +
           table +
           "| Avaliação mínima no Google | 40 |\n| Tem e-mail (x) | 10 |\n\n## Abordagem\n\n- Canal: whatsapp\n- "
           "Follow-up a cada 3 dias\n- Fontes: Google Maps, Apify, cadastro manual\n\n### Primeira mensagem "
           "(modelo)\n\n> Oi, tudo bem?\n> \n> Posso ajudar?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    // The row text goes into the statement unquoted because it already is a list of SQL values;
    // only the scope needs quoting.
    if (c.row)
      exec("INSERT INTO prospect_profiles (scope, offer, segments, cities, signals, sources, approach) VALUES (" +
           sql_quote(c.scope) + ", " + c.row + ")");
    Answer a = note(c.scope, c.scope_name);
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(file_text(root / json_parse(a.text)->get<std::string>()), c.want);
  }
}

TEST_F(Handover, NoteRefusalsWriteNothing) {
  // No notes folder is connected yet, so getting the date message shows that the date is checked
  // before the folder.
  EXPECT_EQ(note("personal", "Pessoal", "15/12/2026").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(note().text, "nenhuma base de conhecimento conectada");
  connect_notes();
  EXPECT_EQ(note("org:", "X").text, "escopo inválido");
  // The setting still points at the old path, so this is a folder that was connected and then
  // moved away.
  std::filesystem::rename(root, dir / "Movida");
  EXPECT_EQ(note().text, "a pasta do Conhecimento não foi encontrada");
  EXPECT_EQ(audit(), "");
  // Looks in the moved folder, where a note would have created the prospeccao subfolder.
  EXPECT_FALSE(std::filesystem::exists(dir / "Movida" / "prospeccao"));
}

// --- the lead's site ---

TEST_F(Handover, OpenHandsOnlyAPublicAddressToTheBrowser) {
  FakeOpener opener(dir);
  // A private IP address, a space in the host, a space and a quote in the path, a local host name
  // with a port, and no address.
  for (const char* bad : {"192.168.0.10", "padaria .com.br", "https://padaria.com.br/a b",
                          "https://padaria.com.br/\"x\"", "localhost:8080", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(send_json("prospect_open", Json{{"url", bad}}).text, "endereço inválido");
  }
  EXPECT_TRUE(opener.untouched());
  EXPECT_EQ(ok("prospect_open", R"({"url":" www.padaria.com.br "})"), "null");
  EXPECT_EQ(opener.wait(1), "1:https://www.padaria.com.br\n");

  opener.without();
  const std::string e = send("prospect_open", R"({"url":"www.padaria.com.br"})").text;
  // rfind with position 0 tests for the prefix only. What follows is the reason of the failure,
  // which this test does not pin down.
  EXPECT_EQ(e.rfind("não deu para abrir o navegador: ", 0), 0u) << e;
  // Opening a site is not audited, so the log stays empty even after the successful call above.
  EXPECT_EQ(audit(), "");
}

// --- WhatsApp ---

TEST_F(Handover, WhatsappOpensTheChatThenRecordsIt) {
  FakeOpener opener(dir);
  EXPECT_EQ(whatsapp("11987654321", "   \n ").text, "escreva a mensagem antes");
  // The number has nine digits but no area code, so no international number can be built from it.
  EXPECT_EQ(whatsapp("98765-4321", "Oi").text,
            "telefone sem DDD ou incompleto; corrija o número para abrir no WhatsApp");
  EXPECT_TRUE(opener.untouched());
  EXPECT_EQ(audit(), "");

  Answer a = whatsapp("011 98765-4321", " Olá, tudo bem? ");
  EXPECT_EQ(a.text, "null");
  // The leading 0 of 011 is dropped and 55 put in front, giving 5511987654321. The message is
  // trimmed and then percent-encoded byte by byte, so á becomes %C3%A1.
  EXPECT_EQ(opener.wait(1), "1:https://wa.me/5511987654321?text=Ol%C3%A1%2C%20tudo%20bem%3F\n");
  EXPECT_EQ(audit(), "outreach.whatsapp {\"company\":null}\n");
  // An interaction belongs to a company, so a message without one leaves only the audit row.
  EXPECT_EQ(count("SELECT count(*) FROM interactions"), 0);

  const int64_t co = company("Padaria");
  const int64_t opp = opportunity(co);
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "á";
  a = whatsapp("(11) 98765-4321", long_text, co, opp);
  ASSERT_TRUE(a.ok) << a.text;
  opener.wait(2);
  EXPECT_EQ(text("SELECT company_id || '|' || opportunity_id || '|' || kind || '|' || at FROM interactions WHERE "
                 "kind = 'whatsapp'"),
            std::to_string(co) + "|" + std::to_string(opp) + "|whatsapp|" + kToday);
  // The history keeps 280 characters of the message. Each á takes two bytes in UTF-8, hence 280 *
  // 2 bytes here; a cut at 280 bytes would keep only 140 letters.
  EXPECT_EQ(text("SELECT text FROM interactions WHERE kind = 'whatsapp'"),
            "Mensagem de prospecção aberta no WhatsApp: " + long_text.substr(0, 280 * 2));
  EXPECT_EQ(audit(),
            "outreach.whatsapp {\"company\":null}\noutreach.whatsapp {\"company\":" + std::to_string(co) + "}\n");

  // Every refusal comes before WhatsApp opens, and writes nothing.
  std::filesystem::remove(opener.record);
  const int64_t other = opportunity(company("Outra"));
  std::string accented;
  // Each á grows to the six characters %C3%A1, so 25,000 letters make 150,000 characters of link.
  for (int i = 0; i < 25000; ++i) accented += "á";
  // The helper whatsapp() fixes the day, so these cases carry their own and are sent directly. The
  // long text comes both with and without a company, as the refusal must not depend on there being
  // something to record.
  struct Refusal {
    std::string message;
    Json company, opportunity;
    const char* today;
    std::string want;
  } refusals[] = {
      {"Oi", co, other, kToday, "a oportunidade precisa ser da mesma empresa"},
      {"Oi", co, nullptr, "15/12/2026", "data no formato AAAA-MM-DD"},
      {accented, nullptr, nullptr, kToday, "a mensagem ficou longa demais para abrir no WhatsApp; encurte o texto"},
      {accented, co, opp, kToday, "a mensagem ficou longa demais para abrir no WhatsApp; encurte o texto"},
  };
  for (const Refusal& r : refusals) {
    Answer a = send_json("outreach_whatsapp", Json{{"phone", "11987654321"},
                                                   {"text", r.message},
                                                   {"companyId", r.company},
                                                   {"opportunityId", r.opportunity},
                                                   {"today", r.today}});
    EXPECT_EQ(a.text, r.want) << r.today;
    EXPECT_TRUE(opener.untouched()) << r.want;
  }
  EXPECT_EQ(count("SELECT count(*) FROM interactions WHERE kind = 'whatsapp'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 2);

  // No opener, and one that starts but finds no program: neither chat counts as opened.
  for (void (FakeOpener::*broken)() : {&FakeOpener::without, &FakeOpener::failing}) {
    (opener.*broken)();
    // A company is given, so an interaction would be written if the chat counted as opened.
    const std::string e = whatsapp("11987654321", "Oi", co).text;
    EXPECT_EQ(e.rfind("não deu para abrir o WhatsApp: ", 0), 0u) << e;
    EXPECT_EQ(count("SELECT count(*) FROM interactions WHERE kind = 'whatsapp'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM audit_log"), 2);
  }
}

// The opener may take seconds to answer: the database is not held meanwhile, and the chat is
// recorded only once the opener said it opened.
TEST_F(Handover, WhatsappLetsTheDatabaseGoWhileTheOpenerAnswers) {
  FakeOpener opener(dir);
  const int64_t co = company("Padaria");
  const int64_t opp = opportunity(co);
  // The failing exit code comes first: its check expects no interaction at all, which would no
  // longer hold after the successful round.
  struct Case {
    int exit_code;
    bool opened;
  } cases[] = {{3, false}, {0, true}};
  // Counts the starts over both rounds, because wait() is given the total so far and not the
  // number of the round.
  size_t started = 0;
  for (const Case& c : cases) {
    opener.blocking(c.exit_code);
    // The async policy forces a second thread. A deferred call would not start until get(), and
    // the wait for the opener below would have nothing to wait for.
    auto pending = std::async(std::launch::async, [&] { return whatsapp("11987654321", "Oi", co, opp); });
    // Only once the opener is running is the first command surely at the point where it must not
    // hold the database.
    opener.wait(++started);
    // A write, sent while the opener still waits for release(). If the first command held the
    // database, this one could not finish before the opener gave up.
    Answer other = send_json("crm_company_save", Json{{"company", {{"scope", "personal"}, {"name", "Outra"}}}});
    EXPECT_TRUE(other.ok) << other.text;
    // A wait of zero seconds only asks for the state. Timeout means that the first command is
    // still running, so the save above did not have to wait for its end.
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the other command waited for the opener";
    opener.release();
    Answer a = pending.get();
    EXPECT_EQ(a.ok, c.opened) << a.text;
    EXPECT_EQ(count("SELECT count(*) FROM interactions WHERE kind = 'whatsapp'"), c.opened ? 1 : 0);
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'outreach.whatsapp'"), c.opened ? 1 : 0);
    // Removes the company saved in this round, so that the next round starts from the same rows.
    exec("DELETE FROM companies WHERE name = 'Outra'");
  }
}

TEST_F(Handover, BrokenLockComesAfterTheChecksThatNeedNoDatabase) {
  FakeOpener opener(dir);
  // The exception leaves the block while the guard holds the lock, which marks the lock as broken.
  // The commands after it that need the database are answered with "banco indisponível".
  try {
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(to_crm(1).text, "banco indisponível");
  // A bad date is still reported as such, so this check runs before the lock is tried; the same
  // call with a good date then meets the broken lock.
  EXPECT_EQ(note("personal", "Pessoal", "15/12/2026").text, "data no formato AAAA-MM-DD");
  EXPECT_EQ(note().text, "banco indisponível");
  EXPECT_EQ(whatsapp("11987654321", " ").text, "escreva a mensagem antes");
  EXPECT_TRUE(opener.untouched());
  // Nothing opens that could not be recorded.
  EXPECT_EQ(whatsapp("11987654321", "Oi").text, "banco indisponível");
  EXPECT_TRUE(opener.untouched());
}

}  // namespace
