// Social posts and assisted publishing, on a real encrypted database through the command
// dispatcher; the browser opener is a recording fake, so nothing real is ever opened.
#include "business/social.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sql.h"
#include "fakes/fake_opener.h"
#include "fixtures/live.h"

namespace {

// The commands take the current time as an argument, so a fixed value lets the tests compare
// publication times exactly.
const std::string now = "2025-03-10T14:05";

// Fixture whose helpers go through the dispatcher, except row, which reads the table directly so
// that stored values can be compared without the list's own conversions.
struct Social : LiveApp {
  Answer save(Json post, const std::string& at = now) {
    return send_json("social_post_save", Json{{"post", std::move(post)}, {"now", at}});
  }
  // The keys in extra replace the defaults or add to them, so each test names only what matters to
  // it. A refusal is recorded and gives 0, as std::stoll would throw on the error text.
  int64_t create(Json extra = Json::object()) {
    Json p = {{"scope", "personal"}, {"title", "Post"}, {"status", "ideia"}};
    p.update(extra);
    Answer a = save(p);
    EXPECT_TRUE(a.ok) << a.text;
    return a.ok ? std::stoll(a.text) : 0;
  }
  Json list(const std::string& scope = "personal") {
    auto parsed = json_parse(ok("social_posts", json_write(Json{{"scope", scope}})));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? *parsed : Json::array();
  }
  // Looks only in the personal list, so a post moved to another scope can't be loaded this way. A
  // post that isn't found is recorded as a failure and gives an empty object.
  Json load(int64_t id) {
    for (const auto& p : list())
      if (p["id"] == id) return p;
    ADD_FAILURE() << "post " << id << " não listado";
    return Json::object();
  }
  // "status|scheduled_at|published_at|networks|updated_at" of a row.
  std::string row(int64_t id) {
    // The coalesce calls are needed because || with a NULL date would make the entire row NULL.
    return text(
        "SELECT status || '|' || coalesce(scheduled_at, 'NULL') || '|' || coalesce(published_at, 'NULL') || "
        "'|' || networks || '|' || updated_at FROM social_posts WHERE id = " +
        std::to_string(id));
  }
};

std::string id_text(int64_t id) { return std::to_string(id); }

// Needs no database. Caption and hashtags are trimmed, no-break spaces included, and joined by a
// blank line. Blank hashtags drop the separator, but an empty caption keeps it, so "#a" alone
// becomes "\n\n#a". Line breaks inside the caption stay.
TEST(SocialText, PublishTextAndShapes) {
  struct Case {
    const char* caption;
    const char* hashtags;
    const char* want;
  } cases[] = {
      {" Olá \n", "  #a #b ", "Olá\n\n#a #b"},
      {"Olá", " \u00a0 ", "Olá"},
      {"", "#a", "\n\n#a"},
      {"\n Linha 1\nLinha 2 \n\n", "\n#x\n", "Linha 1\nLinha 2\n\n#x"},
  };
  for (const auto& c : cases) {
    Post p;
    p.caption = c.caption;
    p.hashtags = c.hashtags;
    EXPECT_EQ(publish_text(p), c.want) << c.caption;
  }
  // The date-time must be written in full and exist: 2024 is a leap year, so its 29 February
  // passes, while the same day in 2025 fails below, as do month 13 and a trailing space.
  for (const char* t : {"2025-03-01T09:00", "2024-02-29T23:30"}) EXPECT_TRUE(date_time_check(t)) << t;
  for (const char* t : {"2025-3-1T9:00", "2025-03-01 09:00", "2025-03-01T09:00 ", "2025-03-01T0900", "",
                        "2025-13-45T09:00", "2025-02-29T09:00"})
    EXPECT_FALSE(date_time_check(t)) << t;
  EXPECT_EQ(network_name("linkedin"), "LinkedIn");
  // Keys match exactly, capitals included. A single unknown key has no name, and in a list it is
  // dropped without an error, so only x and youtube are left of the four below.
  EXPECT_EQ(network_name("LinkedIn"), std::nullopt);
  EXPECT_EQ(network_names({"x", "Instagram", "youtube", " x"}), (std::vector<std::string>{"X", "YouTube"}));
  // The key isn't trimmed, so a leading space makes it unknown.
  EXPECT_EQ(network_publish_url(" x").error(), "rede desconhecida");
  for (const auto& n : social_networks) EXPECT_EQ(n.publish_url.substr(0, 8), "https://") << n.key;
}

// Each case shows where its check stands: scope, title, status, networks, date format, then what
// scheduling requires, with the date asked for before the network. The lookup of the row comes
// last. An empty scheduledAt isn't the same as none and is refused even for an idea. Title
// trimming covers the wide space U+3000.
TEST_F(Social, SaveChecksInOrder) {
  struct Case {
    const char* name;
    Json post;
    const char* want;
  } cases[] = {
      {"org without id before a blank title", {{"scope", "org:"}, {"title", " "}}, "escopo inválido"},
      {"title of spaces", {{"scope", "personal"}, {"title", " \u3000 "}}, "dê um título ao post"},
      {"status missing", {{"scope", "personal"}, {"title", "T"}}, "etapa desconhecida"},
      {"status with a capital", {{"scope", "personal"}, {"title", "T"}, {"status", "Ideia"}}, "etapa desconhecida"},
      {"network with a capital",
       {{"scope", "personal"}, {"title", "T"}, {"status", "ideia"}, {"networks", {"Instagram"}}},
       "rede desconhecida"},
      {"network with a space",
       {{"scope", "personal"}, {"title", "T"}, {"status", "ideia"}, {"networks", {" x"}}},
       "rede desconhecida"},
      {"network before the date",
       {{"scope", "personal"}, {"title", "T"}, {"status", "agendado"}, {"networks", {"orkut"}}, {"scheduledAt", "x"}},
       "rede desconhecida"},
      {"short date-time while scheduling",
       {{"scope", "personal"}, {"title", "T"}, {"status", "agendado"}, {"scheduledAt", "2025-3-1T9:00"}},
       "data e hora no formato AAAA-MM-DDTHH:MM"},
      {"empty date-time of an idea",
       {{"scope", "personal"}, {"title", "T"}, {"status", "ideia"}, {"scheduledAt", ""}},
       "data e hora no formato AAAA-MM-DDTHH:MM"},
      {"scheduled without a date or network",
       {{"scope", "personal"}, {"title", "T"}, {"status", "agendado"}},
       "para agendar, escolha o dia e a hora"},
      {"scheduled without a network",
       {{"scope", "personal"}, {"title", "T"}, {"status", "agendado"}, {"scheduledAt", "2025-03-01T09:00"}},
       "para agendar, escolha pelo menos uma rede"},
      {"update of no row",
       {{"id", 99999}, {"scope", "personal"}, {"title", "T"}, {"status", "ideia"}},
       "post não encontrado"},
  };
  for (const auto& c : cases) EXPECT_EQ(save(c.post).text, c.want) << c.name;
  // Every case was refused, so nothing may have been stored.
  EXPECT_EQ(count("SELECT count(*) FROM social_posts"), 0);

  // An idea may carry a date and no network; a scheduled post with both passes.
  create({{"scheduledAt", "2025-03-01T09:00"}});
  // A date and one network are enough to schedule.
  create({{"status", "agendado"}, {"scheduledAt", "2025-03-01T09:00"}, {"networks", {"tiktok"}}});
  EXPECT_EQ(count("SELECT count(*) FROM social_posts"), 2);

  // Errors of type come before the save checks: this post also lacks scope and title, yet the
  // complaint is about networks.
  EXPECT_EQ(err("social_post_save", R"({"post":{"networks":null},"now":""})"),
            "`post.networks` precisa ser uma lista");
  EXPECT_EQ(err("social_post_save", R"({"post":{"caption":null},"now":""})"),
            "`post.caption` precisa ser um texto");
  EXPECT_EQ(err("social_post_save", R"({"post":"x","now":""})"),
            "`post` precisa ser um objeto");
  // Null is accepted for these four fields, so reading succeeds and the missing scope is what gets
  // reported.
  EXPECT_EQ(err("social_post_save", R"({"post":{"id":null,"scheduledAt":null,"publishedAt":null,"metrics":null},
    "now":""})"),
            "escopo inválido");
}

TEST_F(Social, StoredValuesAreAsTheWritePreparesThem) {
  // Twelve entries with the third one blank. The blank is dropped before the limit of ten applies,
  // so 1, 2 and 4 to 11 remain and 12 is cut. Cutting first would have left only nine.
  Json media = Json::array();
  for (int i = 1; i <= 12; ++i) media.push_back(i == 3 ? " \t" : " /fotos/" + std::to_string(i) + ".jpg");
  // Title, hashtags and note are trimmed, while the caption keeps its outer spaces and line break.
  // The repeated network is stored once, with instagram ahead of x. The createdAt sent here and
  // the unknown key are ignored.
  const int64_t id = create({{"title", "  Lançamento  "},
                             {"caption", "  legenda  \n"},
                             {"hashtags", " #a #b "},
                             {"networks", {"x", "instagram", "x"}},
                             {"approvalNote", " ok do cliente "},
                             {"media", media},
                             {"metrics", {{"curtidas", 12}, {"alcance", 300}}},
                             {"createdAt", "ignorado"},
                             {"extra", true}});
  EXPECT_EQ(text("SELECT title || '|' || caption || '|' || hashtags || '|' || networks || '|' || approval_note || "
                 "'|' || metrics || '|' || ord FROM social_posts WHERE id = " +
                 id_text(id)),
            "Lançamento|  legenda  \n|#a #b|[\"instagram\",\"x\"]|ok do cliente|{\"alcance\":300,\"curtidas\":12}|1.0");
  Json kept = Json::array();
  // The leading space stays: media paths aren't trimmed, only blank ones are removed.
  for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}) kept.push_back(" /fotos/" + std::to_string(i) + ".jpg");
  EXPECT_EQ(text("SELECT media FROM social_posts WHERE id = " + id_text(id)), json_write(kept));
  // Compares the whole audit text, so exactly one entry was written.
  EXPECT_EQ(audit(), "social.post.create {\"id\":" + id_text(id) + ",\"scope\":\"personal\"}\n");

  // Metrics that aren't an object are replaced by an empty one without refusing the post. Each
  // pass creates a post, which counts in the audit total at the end.
  for (const Json& m : {Json::array({1, 2}), Json(7), Json("x"), Json(nullptr)}) {
    const int64_t other = create({{"metrics", m}});
    EXPECT_EQ(text("SELECT metrics FROM social_posts WHERE id = " + id_text(other)), "{}") << m.dump();
  }

  // The listed record, every key in order.
  const std::string created = text("SELECT created_at FROM social_posts WHERE id = " + id_text(id));
  const std::string listed = ok("social_posts", R"({"scope":"personal"})");
  // The first "},{" marks the border between two records, and adding 1 keeps the closing brace.
  // The metrics object inside the record is followed by a key, so it can't match early.
  EXPECT_EQ(listed.substr(0, listed.find("},{") + 1),
            "[{\"id\":" + id_text(id) +
                ",\"scope\":\"personal\",\"title\":\"Lançamento\",\"caption\":\"  legenda  \\n\",\"hashtags\":\"#a "
                "#b\",\"networks\":[\"instagram\",\"x\"],\"status\":\"ideia\",\"scheduledAt\":null,"
                "\"publishedAt\":null,\"media\":" +
                json_write(kept) +
                ",\"approvalNote\":\"ok do cliente\",\"metrics\":{\"alcance\":300,\"curtidas\":12},\"createdAt\":\"" +
                created + "\"}");

  // An update keeps ord and created_at, sets updated_at, may change the scope, writes no entry.
  exec("UPDATE social_posts SET updated_at = 'antes' WHERE id = " + id_text(id));
  // The post has to be loaded before its scope changes, because load searches only the personal
  // list.
  Json p = load(id);
  p["scope"] = "org:acme";
  EXPECT_EQ(save(p).text, id_text(id));
  EXPECT_EQ(text("SELECT scope || '|' || ord || '|' || created_at FROM social_posts WHERE id = " + id_text(id)),
            "org:acme|1.0|" + created);
  // The marker text set above makes the change visible even if the update falls within the same
  // clock tick as the creation.
  EXPECT_NE(text("SELECT updated_at FROM social_posts WHERE id = " + id_text(id)), "antes");
  // One entry for the first post and four from the metrics loop; the update added none.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action = 'social.post.create'"), 5);
}

// Positions are counted over all scopes: after three personal posts the first org post gets 4, not
// 1.
TEST_F(Social, OrdIsOneAboveTheWholeTable) {
  for (int i = 0; i < 3; ++i) create();
  const int64_t org = create({{"scope", "org:acme"}});
  EXPECT_EQ(text("SELECT ord FROM social_posts WHERE id = " + id_text(org)), "4.0");
  // The next position is the largest plus one without rounding, so 10.5 leads to 11.5.
  exec("UPDATE social_posts SET ord = 10.5 WHERE id = 1");
  EXPECT_EQ(text("SELECT ord FROM social_posts WHERE id = " + id_text(create())), "11.5");
}

// A post saved as published without a time takes the now of the request. Later saves keep a time
// that is already there, and leaving the published status clears it.
TEST_F(Social, PublicationTimeFollowsTheStatus) {
  const int64_t id = create({{"status", "publicado"}, {"publishedAt", nullptr}});
  EXPECT_EQ(text("SELECT published_at FROM social_posts WHERE id = " + id_text(id)), now);
  Json p = load(id);
  // Saved again three weeks later with its publication time in the record: the first time must
  // survive the newer now.
  EXPECT_EQ(save(p, "2025-04-01T08:00").text, id_text(id));
  EXPECT_EQ(text("SELECT published_at FROM social_posts WHERE id = " + id_text(id)), now);
  const Json moved = json_parse(ok("social_post_move",
                                   json_write(Json{{"id", id}, {"status", "aprovacao"}, {"now", "2025-04-02T08:00"}})))
                         .value();
  EXPECT_TRUE(moved["publishedAt"].is_null());
  EXPECT_EQ(moved["status"], "aprovacao");
  // An idea sent with a publication time stores none.
  const int64_t idea = create({{"publishedAt", "2025-01-01T10:00"}});
  EXPECT_EQ(text("SELECT coalesce(published_at, 'NULL') FROM social_posts WHERE id = " + id_text(idea)), "NULL");
}

// Rescheduling changes the day and keeps the hour, or sets 09:00 when the post had no date. Status
// and publication time stay as they were, and any post can be rescheduled, a published one
// included.
TEST_F(Social, MoveAndRescheduleCases) {
  const int64_t undated = create();
  const int64_t evening = create({{"scheduledAt", "2025-04-30T18:30"}, {"status", "rascunho"}});
  const int64_t published = create({{"scheduledAt", "2025-04-30T18:30"}, {"status", "publicado"}, {"networks", {"x"}}});

  EXPECT_EQ(json_parse(ok("social_post_reschedule", json_write(Json{{"id", undated}, {"day", "2025-05-02"}})))
                .value()["scheduledAt"],
            "2025-05-02T09:00");
  const Json r =
      json_parse(ok("social_post_reschedule", json_write(Json{{"id", evening}, {"day", "2025-05-02"}}))).value();
  EXPECT_EQ(r["scheduledAt"], "2025-05-02T18:30");
  EXPECT_EQ(r["status"], "rascunho");
  EXPECT_EQ(json_parse(ok("social_post_reschedule", json_write(Json{{"id", published}, {"day", "2025-05-03"}})))
                .value()["publishedAt"],
            now);

  // The snapshot includes updated_at, so the comparison after the loop shows that the refused
  // commands didn't touch the row at all.
  const std::string before = row(evening);
  // Both commands look up the post before checking their argument: id 99999 with a bad day or an
  // unknown status is answered as not found. The evening post has a date but no network, so
  // scheduling it asks for the network.
  struct Case {
    const char* command;
    Json args;
    const char* want;
  } cases[] = {
      {"social_post_reschedule", {{"id", evening}, {"day", "2/5/2025"}}, "dia no formato AAAA-MM-DD"},
      {"social_post_reschedule", {{"id", evening}, {"day", "2025-05-02 "}}, "dia no formato AAAA-MM-DD"},
      {"social_post_reschedule", {{"id", 99999}, {"day", "2/5/2025"}}, "post não encontrado"},
      {"social_post_move",
       {{"id", evening}, {"status", "agendado"}, {"now", now}},
       "para agendar, escolha pelo menos uma rede"},
      {"social_post_move", {{"id", evening}, {"status", " rascunho"}, {"now", now}}, "etapa desconhecida"},
      {"social_post_move", {{"id", 99999}, {"status", "x"}, {"now", now}}, "post não encontrado"},
  };
  for (const auto& c : cases) EXPECT_EQ(send_json(c.command, c.args).text, c.want) << c.args.dump();
  EXPECT_EQ(row(evening), before);

  EXPECT_EQ(err("social_post_move", json_write(Json{{"id", undated + 100}, {"status", "agendado"}, {"now", now}})),
            "post não encontrado");
  // This post has neither date nor network, and the date is asked for first.
  const int64_t plain = create();
  EXPECT_EQ(err("social_post_move", json_write(Json{{"id", plain}, {"status", "agendado"}, {"now", now}})),
            "para agendar, escolha o dia e a hora");
  // Already has a date and a network, so it may go back to scheduled, which clears its publication
  // time. Publishing it again below therefore takes the new now and not the old time.
  const Json out =
      json_parse(ok("social_post_move", json_write(Json{{"id", published}, {"status", "agendado"}, {"now", now}})))
          .value();
  EXPECT_EQ(out["status"], "agendado");
  EXPECT_TRUE(out["publishedAt"].is_null());
  EXPECT_EQ(json_parse(ok("social_post_move",
                          json_write(Json{{"id", published}, {"status", "publicado"}, {"now", "2025-06-01T10:00"}})))
                .value()["publishedAt"],
            "2025-06-01T10:00");
  // Moves and reschedules leave no audit entries; creation is the only action recorded here.
  EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE action <> 'social.post.create'"), 0);
}

// Dated posts come first by time, and equal times keep the order of creation. Undated ones follow,
// also in the order of creation.
TEST_F(Social, ListOrderAndUnparseableStoredTexts) {
  const int64_t undated1 = create();
  const int64_t late = create({{"scheduledAt", "2025-02-01T08:00"}});
  const int64_t undated2 = create();
  const int64_t early = create({{"scheduledAt", "2025-01-05T10:00"}});
  const int64_t same_time = create({{"scheduledAt", "2025-01-05T10:00"}});
  // Has the earliest date of all but belongs to another scope, so it must not appear in the
  // personal list.
  create({{"scope", "org:acme"}, {"scheduledAt", "2025-01-01T10:00"}});
  std::vector<Json> ids;
  for (const auto& p : list()) ids.push_back(p["id"]);
  EXPECT_EQ(ids, (std::vector<Json>{early, same_time, late, undated1, undated2}));
  EXPECT_EQ(err("social_posts", R"({"scope":"org:"})"), "escopo inválido");

  // Stored text that can't be read falls back to an empty value for that field alone, and the post
  // is still listed. One number among the media entries empties the whole list; the text entry
  // next to it isn't kept.
  exec("UPDATE social_posts SET networks = 'nao json', media = '[1, \"a\"]', metrics = '{' WHERE id = " +
       id_text(late));
  // Networks are read as JSON, so odd spacing does no harm. An object where a media list belongs
  // gives an empty list.
  exec("UPDATE social_posts SET networks = '[ \"x\" ,\"tiktok\"]', media = '{}', metrics = '[1]' WHERE id = " +
       id_text(early));
  const Json l = load(late);
  EXPECT_EQ(l["networks"], Json::array());
  EXPECT_EQ(l["media"], Json::array());
  EXPECT_EQ(l["metrics"], Json::object());
  const Json e = load(early);
  EXPECT_EQ(e["networks"], Json::array({"x", "tiktok"}));
  EXPECT_EQ(e["media"], Json::array());
  // Any valid JSON in metrics is returned as it stands, even an array, though a save would have
  // replaced it with an empty object.
  EXPECT_EQ(e["metrics"], Json::array({1}));

  // A row whose columns are of another kind is left out; the others stay.
  exec("UPDATE social_posts SET title = X'00' WHERE id = " + id_text(undated1));
  // Must be emptied first, because the loop appends to it. Only the post whose title became a blob
  // is missing now.
  ids.clear();
  for (const auto& p : list()) ids.push_back(p["id"]);
  EXPECT_EQ(ids, (std::vector<Json>{early, same_time, late, undated2}));
}

TEST_F(Social, DeleteAndAFailedAuditWrite) {
  const int64_t id = create();
  EXPECT_EQ(ok("social_post_delete", json_write(Json{{"id", id}})), "null");
  // Deleting a post that doesn't exist succeeds and is still written to the audit log, as the
  // check below shows.
  EXPECT_EQ(ok("social_post_delete", R"({"id":99999})"), "null");
  EXPECT_EQ(count("SELECT count(*) FROM social_posts"), 0);
  EXPECT_NE(audit().find("social.post.delete {\"id\":" + id_text(id) + "}\nsocial.post.delete {\"id\":99999}\n"),
            std::string::npos);

  // From here on any insert into the audit log fails with a known message, which lets the test see
  // what becomes of the post itself.
  exec(
      "CREATE TEMP TRIGGER audit_refused BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'auditoria "
      "recusada'); END");
  EXPECT_EQ(save({{"scope", "personal"}, {"title", "T"}, {"status", "ideia"}}).text, "auditoria recusada");
  // The answer was an error, yet the post is stored: its insert isn't undone when the audit entry
  // fails. The same holds for the delete below, which removes the row and still reports the error.
  EXPECT_EQ(count("SELECT count(*) FROM social_posts"), 1);
  // The table was empty before the last save, so SQLite numbered the new post from 1 again.
  EXPECT_EQ(err("social_post_delete", R"({"id":1})"), "auditoria recusada");
  EXPECT_EQ(count("SELECT count(*) FROM social_posts"), 0);
}

// Opening the publishing page returns the text to paste, starts the browser opener and writes an
// audit entry. The post's status and dates don't change; marking it as published is a separate
// step.
TEST_F(Social, PublishOpenStartsTheOpenerAndChangesNothing) {
  FakeOpener opener(dir);
  const int64_t id = create({{"caption", " Olá \n"},
                             {"hashtags", "  #a #b "},
                             {"networks", {"instagram"}},
                             {"scheduledAt", "2025-03-01T09:00"},
                             {"status", "agendado"}});
  const std::string before = row(id);
  // LinkedIn isn't among the post's networks, which is allowed: the command accepts any known
  // network. The answer is the trimmed caption and hashtags, as built by publish_text.
  EXPECT_EQ(ok("social_publish_open", json_write(Json{{"id", id}, {"network", "linkedin"}})), "\"Olá\\n\\n#a #b\"");
  EXPECT_EQ(opener.wait(1), "1:https://www.linkedin.com/feed/?shareActive=true\n");
  EXPECT_EQ(row(id), before);
  EXPECT_NE(audit().find("social.publish.open {\"id\":" + id_text(id) + ",\"network\":\"linkedin\"}\n"),
            std::string::npos);

  // The post is looked up before the network; a bad network starts nothing.
  EXPECT_EQ(err("social_publish_open", R"({"id":99999,"network":"Orkut"})"), "post não encontrado");
  // Network keys aren't folded to lower case here either.
  EXPECT_EQ(err("social_publish_open", json_write(Json{{"id", id}, {"network", "LinkedIn"}})), "rede desconhecida");
  // A post of another scope with no networks can be opened too. Its hashtags are blank, so the
  // text is the caption alone with no separator.
  const int64_t blank = create({{"caption", "  Só legenda "}, {"hashtags", "  "}, {"scope", "org:acme"}});
  EXPECT_EQ(ok("social_publish_open", json_write(Json{{"id", blank}, {"network", "x"}})), "\"Só legenda\"");
  // Exactly two records: the two refused calls in between started nothing.
  EXPECT_EQ(opener.wait(2), "1:https://www.linkedin.com/feed/?shareActive=true\n1:https://x.com/compose/post\n");

  const int64_t entries = count("SELECT count(*) FROM audit_log");
  // Pointers to member functions let one loop put the fake into each of its two failing states and
  // expect the same from both: a fixed opening text followed by some reason.
  for (void (FakeOpener::*broken)() : {&FakeOpener::without, &FakeOpener::failing}) {
    (opener.*broken)();
    const std::string answer = err("social_publish_open", json_write(Json{{"id", id}, {"network", "youtube"}}));
    EXPECT_EQ(answer.rfind("não deu para abrir o navegador: ", 0), 0u) << answer;
    // Checks that a reason follows the prefix without fixing its wording.
    EXPECT_GT(answer.size(), std::string("não deu para abrir o navegador: ").size());
    // A failed start leaves no audit entry, so the log holds only pages that were really opened.
    EXPECT_EQ(count("SELECT count(*) FROM audit_log"), entries);
  }
}

// After an exception is thrown while the database lock is held, each of these commands answers
// that the database is unavailable. Several arguments are invalid as well, such as scope "x" or
// day "x", so the answer proves that the lock is taken before they are checked.
TEST_F(Social, BrokenLockAnswersFirst) {
  FakeOpener opener(dir);
  try {
    // The guard must still be alive at the throw: its release while the exception unwinds is what
    // marks the lock as broken.
    auto g = db.lock.lock();
    throw std::runtime_error("falha com o banco na mão");
  } catch (const std::runtime_error&) {
  }
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"social_posts", R"({"scope":"personal"})"},
      {"social_post_save", R"({"post":{"scope":"x"},"now":""})"},
      {"social_post_move", R"({"id":1,"status":"x","now":""})"},
      {"social_post_reschedule", R"({"id":1,"day":"x"})"},
      {"social_post_delete", R"({"id":1})"},
      {"social_publish_open", R"({"id":1,"network":"x"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), "banco indisponível") << c.command;
  // The publish command had a valid network, yet it must stop at the lock and never reach the
  // opener.
  EXPECT_TRUE(opener.untouched());
}

}  // namespace
