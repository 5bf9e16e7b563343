// Passage vectors and the searches that use them: the vector encoding, the embedding step, the
// ranking (against a plain scan of the table after every kind of change), fusion, hybrid search,
// retrieval, loading passages and the e-mail local-part scan. On a real encrypted database
// migrated to the latest schema, with a notes folder indexed by the real `brain_index`, the fake
// local AI server of tests/fakes, and the commands through the dispatcher.
#include "semantic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "ai_local.h"
#include "backup.h"
#include "db.h"
#include "index.h"
#include "lib/gate.h"
#include "lib/settings.h"
#include "restore.h"
#include "security.h"
#include "tests/fakes/fake_ollama.h"

namespace fs = std::filesystem;

namespace {

// db_open gets this key in SetUp and again for the second connection, and the restore gets it too,
// so they all work on the same encrypted content.
const std::string key(64, 'c');

// Every test gets its own server, temporary folder and database, so none sees rows or requests
// left by another. The commands run against `app`, which holds plain pointers to the members `db`,
// `sec` and `mode`; the fixture owns those and must outlive any call.
struct Semantic : ::testing::Test {
  fakes::FakeOllama fake;
  fs::path dir;
  fs::path root;
  AppMode mode;
  AppDb db;
  Sec sec;
  App app;

  void SetUp() override {
    // The switch and the environment variable both apply to the whole process, so TearDown has to
    // undo them or later tests would run with them still set.
    local_ai_test_seams_allow(true);
    setenv("QUORVELLE_TEST_OLLAMA_URL", fake.url().c_str(), 1);
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quorvelle-semantic-XXXXXX";
    dir = mkdtemp(tmpl);
    root = dir / "Notas";
    fs::create_directories(root);
    db.db_path = dir / "quorvelle.db";
    db.backups_dir = dir / "backups";
    auto c = db_open(db.db_path, key);
    ASSERT_TRUE(c.ok()) << c.error();
    // The connection is migrated before it moves into `db`, because the setting written below and
    // all helpers need the tables to exist.
    ASSERT_TRUE(db_migrate(c->get()).ok());
    db.conn = std::move(*c);
    mode.data_dir = dir.string();
    app.db = &db;
    app.sec = &sec;
    app.mode = &mode;
    // Written straight to the settings table: the `setting_set` command would also clear the
    // index, as the ranking test relies on further down.
    ASSERT_TRUE(setting_put(conn(), "vault.path", Json(root.string())).ok());
  }
  void TearDown() override {
    // The connection is closed first, because the next line deletes the folder that holds its
    // database file.
    db.conn.reset();
    fs::remove_all(dir);
    unsetenv("QUORVELLE_TEST_OLLAMA_URL");
    local_ai_test_seams_allow(false);
  }

  sqlite3* conn() { return db.conn.get(); }
  void write(const std::string& rel, const std::string& text) {
    fs::path p = root / rel;
    // Creates missing folders on the way, so a path such as "Receitas/Bolo.md" can be written at
    // once.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // A failed ASSERT here returns from this helper alone; the test is marked as failed but
  // continues with its next line.
  void exec(const std::string& sql) {
    auto r = sql_exec(conn(), sql);
    ASSERT_TRUE(r.ok()) << r.error() << " in " << sql;
  }
  // Gives the first column of the first row, so it serves for min(id) or a single chunk_id as well
  // as for counts. No row at all gives -1.
  int64_t count(const std::string& sql) {
    Stmt s(conn(), sql);
    EXPECT_TRUE(s.ok()) << s.error();
    return s.step() ? s.int64(0) : -1;
  }
  // Turns the callback interface into a plain call: `respond` fills the promise and f.get() waits
  // for it. The callback holds a reference to the local promise, which is valid because this
  // function does not return before the answer is there. A command that never answers would block
  // the test here.
  Answer send(const std::string& name, const Json& args = Json::object()) {
    std::promise<Answer> done;
    auto f = done.get_future();
    Call c;
    c.name = name;
    c.args = args;
    c.respond = [&done](Answer a) { done.set_value(std::move(a)); };
    serve_call(app, std::move(c));
    return f.get();
  }
  // For commands expected to succeed. A refusal is recorded as a test failure with its text and
  // yields a null Json; tests that expect a refusal use send() instead.
  Json call(const std::string& name, const Json& args = Json::object()) {
    Answer a = send(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.text;
    return a.ok ? *json_parse(a.text) : Json();
  }
  void index() { call("brain_index"); }
  // Runs the embedding steps until one embeds nothing; gives each step's `embedded`.
  std::vector<int64_t> embed_all() {
    std::vector<int64_t> steps;
    // The bound of 100 steps ends the loop even if a step never reports 0. The closing 0 is part
    // of the returned list.
    for (int i = 0; i < 100; ++i) {
      Json p = call("brain_embed_step");
      steps.push_back(p.value("embedded", -1));
      if (p.value("embedded", -1) <= 0) break;
    }
    return steps;
  }
  // `ord` is the position of the passage inside its note, starting at 0. Gives -1 when the note or
  // the position does not exist.
  int64_t chunk_of(const std::string& path, int ord = 0) {
    Stmt s(conn(), "SELECT ch.id FROM chunks ch JOIN notes n ON n.id = ch.note_id WHERE n.path = ?1 AND ch.ord = ?2");
    s.bind(1, path).bind(2, static_cast<int64_t>(ord));
    return s.step() ? s.int64(0) : -1;
  }

  // The ranking as a plain scan of the table: every sum in index order in single precision, a
  // stable sort, non-finite similarities left out.
  std::vector<std::pair<int64_t, float>> reference_nearest(const Embedding& q, size_t n) {
    std::vector<std::pair<int64_t, float>> all;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(conn(), "SELECT chunk_id, vec FROM chunk_vectors WHERE model = 'bge-m3'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      // A value that is not a BLOB drops the row from the ranking altogether, unlike a vector of
      // the wrong length, which stays in with similarity 0.
      if (sqlite3_column_type(s, 1) != SQLITE_BLOB) continue;
      const char* p = static_cast<const char*>(sqlite3_column_blob(s, 1));
      Embedding v = vector_decode(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, 1))));
      // Stays 0 for an empty query, for a different length and when either vector is all zeros.
      // Such rows still rank, above those with a negative similarity.
      float sim = 0.0f;
      if (!q.empty() && v.size() == q.size()) {
        float dot = 0.0f, nq = 0.0f, nv = 0.0f;
        for (size_t i = 0; i < q.size(); ++i) {
          // Storing each product in a volatile float forces it to be rounded to single precision
          // before it is added. Without this the compiler could fuse the multiplication and the
          // addition, and the last bit of the sum could differ from the one compared against.
          volatile float a = q[i] * v[i];
          dot += a;
          volatile float b = q[i] * q[i];
          nq += b;
          volatile float c = v[i] * v[i];
          nv += c;
        }
        if (nq != 0.0f && nv != 0.0f) {
          // The two roots are taken separately and then multiplied; the root of the product nv *
          // nq could round differently and break the bit-for-bit comparison.
          volatile float d = std::sqrt(nv) * std::sqrt(nq);
          sim = dot / d;
        }
      }
      // Leaving out NaN also keeps the sort below valid, since NaN compares false with everything
      // and would break the ordering that the sort needs.
      if (std::isfinite(sim)) all.emplace_back(sqlite3_column_int64(s, 0), sim);
    }
    sqlite3_finalize(s);
    // Being stable, the sort leaves equal similarities in the order of the scan, which the tests
    // expect to be ascending chunk id.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (all.size() > n) all.resize(n);
    return all;
  }
  // Holds semantic_nearest to the plain scan: same length, same ids in the same order and same
  // similarities. The sizes are asserted first because the loop indexes `got` up to the length of
  // `want`.
  void expect_ranking_matches(const Embedding& q, size_t n, const std::string& when) {
    auto got = semantic_nearest(conn(), q, n);
    ASSERT_TRUE(got.ok()) << got.error();
    auto want = reference_nearest(q, n);
    ASSERT_EQ(got->size(), want.size()) << when;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ((*got)[i].first, want[i].first) << when << " at " << i;
      // Compares the bits, so that a difference in the last place, or 0.0 against -0.0, is caught
      // too.
      EXPECT_EQ(std::bit_cast<uint32_t>((*got)[i].second), std::bit_cast<uint32_t>(want[i].second))
          << when << " at " << i;
    }
    // The totals are checked at the same moments, because the changes that make a ranking stale
    // can make the counts stale as well.
    auto counts = semantic_counts(conn(), "bge-m3");
    ASSERT_TRUE(counts.ok()) << counts.error();
    EXPECT_EQ(counts->done, count("SELECT count(*) FROM chunk_vectors WHERE model = 'bge-m3'")) << when;
    EXPECT_EQ(counts->total, count("SELECT count(*) FROM chunks")) << when;
  }

  // A small knowledge base: a note that matches "quanto custa" only by meaning, a few others, and
  // a long diary of 30 passages.
  void standard_vault() {
    write("Orçamento.md", "# Orçamento do site\n\nO preço fechado ficou em cinco mil reais, com entrada de metade.\n");
    write("Reunião.md", "# Reunião semanal\n\nPauta: prazos do cliente e próximos passos.\n");
    write("Receitas/Bolo.md", "# Bolo de cenoura\n\nTrês cenouras, ovos e farinha. Forno médio.\n");
    std::string diary = "# Diário longo\n\n";
    // Each "## Dia" section becomes a passage of its own, which pushes the total above the 24 that
    // one embedding step takes.
    for (int i = 1; i <= 30; ++i)
      diary += "## Dia " + std::to_string(i) + "\n\nAnotação número " + std::to_string(i) + ".\n\n";
    write("Diário.md", diary);
    index();
  }
};

// --- encoding ---

TEST(VectorBytes, LittleEndianSinglesWithoutHeader) {
  const std::string bytes = vector_encode({1.0f, 0.0f, -2.0f});
  // 1.0f is 0x3F800000, so its lowest byte comes first and 3F last. The explicit length of 12 is
  // needed because the literal contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(bytes, std::string("\x00\x00\x80\x3F\x00\x00\x00\x00\x00\x00\x00\xC0", 12));
  EXPECT_EQ(vector_decode(bytes), (Embedding{1.0f, 0.0f, -2.0f}));
  EXPECT_EQ(vector_decode(std::string(10, '\0')).size(), 2u) << "a remainder of 1 to 3 bytes is ignored";
  EXPECT_TRUE(vector_decode("").empty());
}

// --- the embedding step ---

TEST_F(Semantic, EmbeddingGoesInStepsOf24UntilAStepEmbedsNothing) {
  standard_vault();
  const int64_t total = count("SELECT count(*) FROM chunks");
  // The bounds make the step counts below hold: more than 24 passages need a second step, and
  // fewer than 48 leave that step with less than a full batch.
  ASSERT_GT(total, 30);
  ASSERT_LT(total, 48);
  Json first = call("brain_embed_step");
  // json_write on a parsed Json lists the keys alphabetically. The next check compares the raw
  // answer text instead, where the order is done, total, embedded.
  EXPECT_EQ(json_write(first), R"({"done":24,"embedded":24,"total":)" + std::to_string(total) + "}");
  EXPECT_EQ(send("brain_embed_step").text, R"({"done":)" + std::to_string(total) + R"(,"total":)" +
                                               std::to_string(total) + R"(,"embedded":)" + std::to_string(total - 24) +
                                               "}");
  const size_t embeds = fake.count("/api/embed");
  EXPECT_EQ(send("brain_embed_step").text,
            R"({"done":)" + std::to_string(total) + R"(,"total":)" + std::to_string(total) + R"(,"embedded":0})");
  EXPECT_EQ(fake.count("/api/embed"), embeds) << "nothing pending, no request";

  // The first step took the 24 lowest chunk ids, in order.
  auto sent = *json_parse(fake.requests()[0].body);
  auto pending_first = count("SELECT min(id) FROM chunks");
  EXPECT_EQ(sent["input"].size(), 24u);
  EXPECT_EQ(count("SELECT min(chunk_id) FROM chunk_vectors"), pending_first);
  // Stored exactly as the server returned them.
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors WHERE model = 'bge-m3'"), total);
  // Rebuilds from the tables the text each passage should have been embedded with, asks the fake
  // server for the vector of that text and compares it with the stored bytes.
  for (int64_t id : {chunk_of("Orçamento.md"), chunk_of("Diário.md", 3)}) {
    Stmt v(conn(), "SELECT hex(vec) FROM chunk_vectors WHERE chunk_id = ?1");
    v.bind(1, id);
    ASSERT_TRUE(v.step());
    // With a NULL heading the concatenation ' > ' || heading is NULL too, so COALESCE drops the
    // separator together with the heading.
    Stmt t(conn(),
           "SELECT n.title || COALESCE(' > ' || ch.heading, '') || char(10) || ch.text FROM chunks ch "
           "JOIN notes n ON n.id = ch.note_id WHERE ch.id = ?1");
    t.bind(1, id);
    ASSERT_TRUE(t.step());
    std::string want_hex;
    // SQLite's hex() writes upper-case digits, hence the table. The bytes are taken as unsigned
    // because a negative char would give a negative index after the shift.
    for (unsigned char c : vector_encode(fakes::FakeOllama::embedding(t.text(0)))) {
      static const char* digits = "0123456789ABCDEF";
      want_hex += digits[c >> 4];
      want_hex += digits[c & 15];
    }
    EXPECT_EQ(v.text(0), want_hex);
  }
}

TEST_F(Semantic, TheTextToEmbedIsTitleHeadingAndTextCutTo2000Characters) {
  // The rows are inserted directly so that each passage shows one form of heading (NULL, filled,
  // empty) and the last ones exceed the limit.
  exec(
      "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'plano.md', 'Plano', 0, 0), "
      "(2, 'longa.md', 'Longa', 0, 0);"
      "INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (1, 1, 0, NULL, 'sem título'), "
      "(2, 1, 1, 'Metas', 'crescer'), (3, 1, 2, '', 'vazio'), (4, 2, 0, NULL, '" +
      std::string(3000, 'x') + "ção" + std::string(2000, 'y') + "');");
  auto p = semantic_pending(conn(), "bge-m3", 24);
  ASSERT_TRUE(p.ok()) << p.error();
  ASSERT_EQ(p->size(), 4u);
  EXPECT_EQ((*p)[0].text, "Plano\nsem título");
  EXPECT_EQ((*p)[1].text, "Plano > Metas\ncrescer");
  // An empty heading is not NULL, so the separator stays with nothing after it.
  EXPECT_EQ((*p)[2].text, "Plano > \nvazio");
  // The limit covers the title line as well: "Longa" and the newline take 6 characters, which
  // leaves 1994 of the 3000 x's.
  EXPECT_EQ((*p)[3].text, "Longa\n" + std::string(1994, 'x'));
  exec("INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (5, 2, 1, NULL, 'ãéí" + std::string(2100, 'z') +
       "')");
  p = semantic_pending(conn(), "bge-m3", 24);
  // 6 characters of title line, 3 accented letters and 1991 z's make 2000 characters. In bytes
  // that is 2003, as each accented letter takes two, so a cut by bytes would end earlier.
  EXPECT_EQ((*p)[4].text, "Longa\nãéí" + std::string(1991, 'z')) << "characters, not bytes";

  // Passage 1 now has a vector of the model asked for and passage 2 has one of another model, so
  // the two lowest pending ids are 2 and 3.
  exec("INSERT INTO chunk_vectors VALUES (1, 'bge-m3', x'00'), (2, 'outro', x'00')");
  p = semantic_pending(conn(), "bge-m3", 2);
  ASSERT_EQ(p->size(), 2u);
  EXPECT_EQ((*p)[0].chunk_id, 2) << "a vector of another model does not count";
  EXPECT_EQ((*p)[1].chunk_id, 3);
}

TEST_F(Semantic, WithTheServerStoppedTheStepFailsAndStoresNothing) {
  standard_vault();
  // One successful step first, so that the failure is checked against a table that already holds
  // 24 vectors and must keep them.
  call("brain_embed_step");
  const int64_t before = count("SELECT count(*) FROM chunk_vectors");
  fake.stop();
  Answer a = send("brain_embed_step");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.");
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), before);
}

TEST_F(Semantic, ABatchWithABadVectorStoresNothingAndTheStepSaysWhy) {
  standard_vault();
  // Builds an answer with as many vectors as a step sends texts, 24, all of them good except the
  // one at index `at`. The error message counts from 1, so index 3 is reported as text 4.
  auto batch_of = [](const std::string& bad, size_t at) {
    Json list = Json::array();
    for (size_t i = 0; i < 24; ++i) list.push_back(i == at ? *json_parse(bad) : Json::array({0.5, 0.25}));
    return Json{{"embeddings", list}}.dump();
  };
  // 1e300 is a valid JSON number but becomes infinite in single precision, so it is refused like a
  // non-number. The case of another length has three good numbers among vectors of two, and the
  // last case returns one vector for 24 texts.
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  } cases[] = {
      {"a null entry", batch_of("[0.5,null]", 3), "Ollama devolveu um vetor inválido para o texto 4"},
      {"a text", batch_of(R"(["0.5",0.25])", 0), "Ollama devolveu um vetor inválido para o texto 1"},
      {"not an array", batch_of("7", 23), "Ollama devolveu um vetor inválido para o texto 24"},
      {"an empty vector", batch_of("[]", 5), "Ollama devolveu um vetor inválido para o texto 6"},
      {"beyond single precision", batch_of("[1e300,0]", 2), "Ollama devolveu um vetor inválido para o texto 3"},
      {"another length", batch_of("[1,2,3]", 9), "Ollama devolveu vetores de tamanhos diferentes"},
      {"a vector missing", Json{{"embeddings", Json::array({Json::array({1})})}}.dump(),
       "Ollama devolveu um número diferente de vetores"},
  };
  for (const auto& c : cases) {
    // The queued answer replaces what the fake server would have computed for the next embedding
    // request. Once the loop has used up the queue, the step after it gets normal vectors again.
    fake.push_embed({200, c.body});
    Answer a = send("brain_embed_step");
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_EQ(a.text, c.want) << c.name;
    // The 23 good vectors of the batch must not be stored either; otherwise the step would have
    // failed halfway through its write.
    EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), 0) << c.name;
  }
  EXPECT_EQ(call("brain_embed_step")["embedded"], 24) << "the next clean step goes on";
}

TEST_F(Semantic, StoringRefusesAWholeBatchWithAnUnfitVector) {
  standard_vault();
  const int64_t a = chunk_of("Orçamento.md"), b = chunk_of("Reunião.md");
  const float inf = std::numeric_limits<float>::infinity();
  // Every batch pairs the unfit vector with a good one, placed before or after it, so an empty
  // table shows that the check covers the whole batch before anything is kept.
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, Embedding>> pairs;
    std::string want;
  } cases[] = {
      {"empty", {{a, {1, 2}}, {b, {}}}, "vetor vazio para o trecho " + std::to_string(b)},
      {"infinite", {{a, {1, inf}}, {b, {1, 2}}}, "vetor com valor não finito para o trecho " + std::to_string(a)},
      {"not a number",
       {{a, {1, 2}}, {b, {std::nanf(""), 2}}},
       "vetor com valor não finito para o trecho " + std::to_string(b)},
      {"two lengths", {{a, {1, 2}}, {b, {1, 2, 3}}}, "vetores de tamanhos diferentes no mesmo lote"},
  };
  for (const auto& c : cases) {
    auto r = semantic_store(conn(), "bge-m3", c.pairs);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
    EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), 0) << c.name;
  }
}

TEST_F(Semantic, APassageDeletedBeforeTheWriteIsSkippedAndTheRestStored) {
  standard_vault();
  const int64_t a = chunk_of("Orçamento.md"), b = chunk_of("Reunião.md");
  auto pending = semantic_pending(conn(), "bge-m3", 24);
  ASSERT_TRUE(pending.ok());
  // Removing the file and indexing again deletes the passage whose id `b` was read earlier. This
  // is what happens when a note goes away while the server is still computing its vector.
  fs::remove(root / "Reunião.md");
  index();
  auto r = semantic_store(conn(), "bge-m3", {{a, {1, 2}}, {b, {3, 4}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), 1);
  EXPECT_EQ(count("SELECT chunk_id FROM chunk_vectors"), a);
  // The new vector has three numbers where the stored one had two; a change of length between
  // batches is allowed, while a mix within one batch is refused.
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", {{a, {5, 6, 7}}}).ok()) << "a stored vector is replaced";
  Stmt s(conn(), "SELECT length(vec) FROM chunk_vectors WHERE chunk_id = ?1");
  s.bind(1, a);
  ASSERT_TRUE(s.step());
  // Three floats of 4 bytes each.
  EXPECT_EQ(s.int64(0), 12);
}

// --- ranking ---

TEST_F(Semantic, RankingEqualsAPlainScanAfterEveryKindOfChange) {
  // semantic_nearest works from a copy of the vectors, so the danger is a copy that no longer
  // matches the table. Each block below changes the table in another way and then compares the
  // ranking again.
  standard_vault();
  embed_all();
  const Embedding q = fakes::FakeOllama::embedding("anotação número cinco do diário");
  expect_ranking_matches(q, 40, "after embedding");
  expect_ranking_matches(q, 1000, "all of them");
  expect_ranking_matches(q, 0, "none asked");

  // A changed note gets new passages; the old ones and their vectors go.
  write("Diário.md", "# Diário curto\n\n## Dia 1\n\nOutra anotação.\n");
  // Compared before the new passages are embedded: the old vectors must be gone from the ranking,
  // while the total already counts passages that have no vector yet.
  index();
  expect_ranking_matches(q, 40, "after a re-index");
  embed_all();
  expect_ranking_matches(q, 40, "after embedding the new passages");

  fs::remove(root / "Reunião.md");
  index();
  expect_ranking_matches(q, 40, "after a note was removed");

  // A transaction that is rolled back leaves everything as it was.
  exec("BEGIN");
  exec("DELETE FROM chunks_fts; DELETE FROM chunks");
  expect_ranking_matches(q, 40, "inside the transaction");
  exec("ROLLBACK");
  expect_ranking_matches(q, 40, "after the rollback");

  // A write by another connection.
  {
    // This write does not pass through the fixture's connection, so the copy has to notice a
    // change made elsewhere. The block closes the second connection before the ranking is
    // compared.
    auto other = db_open(db.db_path, key);
    ASSERT_TRUE(other.ok()) << other.error();
    ASSERT_TRUE(
        sql_exec(other->get(), "DELETE FROM chunk_vectors WHERE chunk_id = (SELECT min(chunk_id) FROM chunk_vectors)")
            .ok());
  }
  expect_ranking_matches(q, 40, "after another connection wrote");

  // Rows the ranking must skip or keep at 0, written behind its back (hence the drop).
  const int64_t a = chunk_of("Orçamento.md");
  exec("UPDATE chunk_vectors SET vec = 'texto' WHERE chunk_id = " + std::to_string(a));
  semantic_cache_drop(conn());
  expect_ranking_matches(q, 1000, "a value that is not a BLOB");
  exec("UPDATE chunk_vectors SET vec = x'0000c07f0000803f' WHERE chunk_id = " + std::to_string(a));
  semantic_cache_drop(conn());
  // The query has two numbers because the stored value decodes to two. With `q` the lengths would
  // differ, the similarity would stay 0 and the NaN would not be reached.
  expect_ranking_matches(Embedding{1.0f, 1.0f}, 1000, "a stored NaN never ranks");
  // One byte is less than a float, so it decodes to an empty vector; the row keeps its place with
  // similarity 0.
  exec("UPDATE chunk_vectors SET vec = x'00' WHERE chunk_id = " + std::to_string(a));
  semantic_cache_drop(conn());
  expect_ranking_matches(q, 1000, "an empty vector");

  // Clearing the index (a new notes folder) takes every vector with it.
  call("setting_set", {{"key", "vault.path"}, {"value", (dir / "Outra").string()}});
  expect_ranking_matches(q, 40, "after the index was cleared");
  EXPECT_EQ(semantic_nearest(conn(), q, 40)->size(), 0u);
}

TEST_F(Semantic, TheCopyIsFilledInSlicesAndFollowsLaterChanges) {
  exec("INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'a.md', 'A', 0, 0), (2, 'b.md', 'B', 0, 0)");
  std::vector<std::pair<int64_t, Embedding>> pairs;
  // A single transaction around the 9000 inserts; on their own, each would be a separate commit to
  // disk.
  exec("BEGIN");
  for (int64_t id = 1; id <= 9000; ++id) {
    // Odd ids belong to note 1 and even ids to note 2, so the deletion by note further down
    // removes every second passage and leaves 4500.
    exec("INSERT INTO chunks (id, note_id, ord, text) VALUES (" + std::to_string(id) + ", " + (id % 2 ? "1" : "2") +
         ", " + std::to_string(id) + ", 't')");
    // Unit vectors turned by 0.001 radian per id. The query (0.6, 0.8) points to about 0.927
    // radian, so the best matches lie around id 927 and, one full turn later, around 7210, and not
    // at the start of the table.
    pairs.emplace_back(id, Embedding{std::cos(0.001f * float(id)), std::sin(0.001f * float(id))});
  }
  exec("COMMIT");
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", pairs).ok());
  const Embedding q{0.6f, 0.8f};
  ASSERT_TRUE(semantic_cache_warm(db).ok());
  expect_ranking_matches(q, 40, "after warming");
  exec("DELETE FROM chunks WHERE note_id = 1");
  // Warms again after the deletion, so the comparison also covers a copy that had to follow rows
  // that went away.
  ASSERT_TRUE(semantic_cache_warm(db).ok());
  expect_ranking_matches(q, 40, "after half the passages went");
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", {{2, {0.6f, 0.8f}}}).ok());
  expect_ranking_matches(q, 3, "after a vector was replaced");
  // Passage 2 has an even id and so survived the deletion. It now holds the query itself, and its
  // similarity of 1 puts it first.
  EXPECT_EQ(semantic_nearest(conn(), q, 1)->front().first, 2);
}

TEST_F(Semantic, RankingSurvivesARestoreOfAnOlderCopy) {
  standard_vault();
  call("brain_embed_step");
  // The backup is taken with 24 vectors stored. The remaining ones are embedded afterwards, so the
  // restore has to make vectors disappear.
  auto copy = db_backup(conn(), db.backups_dir, "manual", 10);
  ASSERT_TRUE(copy.ok()) << copy.error();
  embed_all();
  const Embedding q = fakes::FakeOllama::embedding("anotação");
  // This ranking fills the copy with all the vectors, which is what makes it stale once the
  // restore has replaced the rows beneath it.
  expect_ranking_matches(q, 40, "before the restore");
  auto restored = db_restore_from_file(conn(), copy->path, db.backups_dir, 10, key);
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(count("SELECT count(*) FROM chunk_vectors"), 24);
  expect_ranking_matches(q, 40, "after the restore");
}

TEST_F(Semantic, RankingIsExactAcrossLengthsTiesAndZeroVectors) {
  // 200 passages with random vectors, a few identical ones (ties), other lengths and zeros.
  std::string notes = "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'a.md', 'A', 0, 0);";
  exec(notes);
  // The fixed seed gives the same vectors on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::normal_distribution<float> normal;
  std::vector<std::pair<int64_t, Embedding>> pairs, shorter, empty_ones;
  Embedding tie(1024);
  for (auto& x : tie) x = normal(rng);
  for (int64_t id = 1; id <= 200; ++id) {
    exec("INSERT INTO chunks (id, note_id, ord, text) VALUES (" + std::to_string(id) + ", 1, " + std::to_string(id) +
         ", 't')");
    Embedding v(1024);
    // The scale does not change a cosine similarity, but it makes these vectors much shorter than
    // `tie`, so a ranking that forgot to divide by the length would stand out.
    for (auto& x : v) x = normal(rng) * 1e-3f;
    // Up to 200 the multiples of 17, 23 and 31 do not overlap, so there are 11 ties, 8 zero
    // vectors and 6 shorter ones; the order of these tests does not matter.
    if (id % 17 == 0) v = tie;
    if (id % 23 == 0) std::fill(v.begin(), v.end(), 0.0f);
    if (id % 31 == 0)
      shorter.emplace_back(id, Embedding{1.0f, 2.0f});
    else
      pairs.emplace_back(id, v);
  }
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", pairs).ok());
  // Stored in a batch of its own, since a batch with two lengths is refused as a whole.
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", shorter).ok());
  Embedding q = tie;
  expect_ranking_matches(q, 40, "random");
  expect_ranking_matches(q, 200, "all");
  // Six passages have this length and share the top similarity. The other four places go to
  // passages of another length, which stay at 0 and follow in id order.
  expect_ranking_matches(Embedding{1.0f, 2.0f}, 10, "the shorter ones");
  expect_ranking_matches(Embedding(1024, 0.0f), 10, "a zero query: everything 0, in chunk id order");
  expect_ranking_matches(Embedding{}, 10, "an empty query");
  expect_ranking_matches(Embedding(7, 1.0f), 10, "a length nothing has");
  auto zero = semantic_nearest(conn(), Embedding(1024, 0.0f), 3);
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(*zero, (std::vector<std::pair<int64_t, float>>{{1, 0.0f}, {2, 0.0f}, {3, 0.0f}}));

  // Replacing vectors in place, and with another length.
  Embedding flipped = tie;
  for (auto& x : flipped) x = -x;
  // Passage 17 turns from a best match into the opposite of the query, and passage 31 grows from 2
  // to 1024 numbers. The copy must replace the value in the first case and also the length in the
  // second.
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", {{17, flipped}, {31, tie}}).ok());
  expect_ranking_matches(q, 40, "after replacing");
}

// --- fusion, threshold and loading ---

TEST(Fusion, ReciprocalRanksWithTiesByLowerId) {
  // In the lists {1,2,3} and {3,2,1}, 1 and 3 each get the share of a first and a third place and
  // tie, so the lower id leads. Two second places add up to slightly less, which puts 2 last. In
  // the first case 9 and 2 both have one second place, so 2 comes before 9.
  struct Case {
    const char* name;
    std::vector<std::vector<int64_t>> lists;
    std::vector<int64_t> want;
  } cases[] = {
      {"first in both beats first in one", {{5, 9}, {5, 2}}, {5, 2, 9}},
      {"first in one list each tie, lower id first", {{9}, {4}}, {4, 9}},
      {"one list keeps its order", {{30, 10, 20}}, {30, 10, 20}},
      {"both contributions add, equal sums tie", {{1, 2, 3}, {3, 2, 1}}, {1, 3, 2}},
      {"no lists", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(semantic_fuse(c.lists), c.want) << c.name;
}

TEST_F(Semantic, ASimilarityExactlyAtTheThresholdIsNotACandidate) {
  standard_vault();
  const int64_t at = chunk_of("Orçamento.md"), above = chunk_of("Reunião.md");
  // v = (0.35, y) against q = (1, 0) gives 0.35 / √(0.35² + y²); find the y that gives exactly
  // the single-precision 0.35.
  float y = 0.9367496f;
  // Repeats the rounding steps of the ranking for the query (1, 0), whose own length is 1, so the
  // value found here is the one the ranking will compute.
  auto sim_of = [](float a, float b) {
    volatile float nv = a * a;
    volatile float bb = b * b;
    float n = nv + bb;
    return a / (std::sqrt(n) * 1.0f);
  };
  // Moves y by one representable float at a time: a larger y lowers the similarity, a smaller one
  // raises it. The loop is bounded, and the assertion after it stops the test if no y gives
  // exactly 0.35.
  for (int i = 0; i < 100000 && sim_of(0.35f, y) != 0.35f; ++i)
    y = std::nextafter(y, sim_of(0.35f, y) > 0.35f ? 2.0f : 0.0f);
  ASSERT_EQ(sim_of(0.35f, y), 0.35f);
  // Starts from the y found above and shrinks it until the similarity first exceeds 0.35, so the
  // two passages lie as close to either side of the threshold as these steps allow.
  float y_above = y;
  while (sim_of(0.35f, y_above) <= 0.35f) y_above = std::nextafter(y_above, 0.0f);
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", {{at, {0.35f, y}}, {above, {0.35f, y_above}}}).ok());
  auto near = semantic_nearest(conn(), {1.0f, 0.0f}, 2);
  ASSERT_TRUE(near.ok());
  ASSERT_EQ(near->size(), 2u);
  // semantic_nearest itself applies no threshold: the passage at exactly 0.35 is ranked, second of
  // two. It is left out later, in semantic_retrieve.
  EXPECT_EQ((*near)[1], (std::pair<int64_t, float>{at, 0.35f}));

  // No note contains "zzzz", so the full-text side adds nothing and the result shows which vectors
  // alone passed the threshold.
  auto r = semantic_retrieve(conn(), "zzzz", Embedding{1.0f, 0.0f}, 6);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].chunk_id, above);
}

TEST_F(Semantic, OnlyTheNearest40CanBeSearchCandidatesAnd20RetrievalOnes) {
  // One note per passage, because a search returns one hit per note; several passages in one note
  // would hide the limit on candidates.
  std::string sql = "INSERT INTO notes (id, path, title, mtime, size) VALUES ";
  for (int i = 1; i <= 41; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) sql += ',';
    sql.append("(").append(n).append(", 'n").append(n).append(".md', 'N', 0, 0)");
  }
  exec(sql + ";");
  std::vector<std::pair<int64_t, Embedding>> pairs;
  // The similarity is 1 / √(1 + (0.01·i)²), which falls to about 0.925 for passage 41, so the
  // threshold of 0.35 excludes none of them.
  for (int i = 1; i <= 41; ++i) {
    exec("INSERT INTO chunks (id, note_id, ord, text) VALUES (" + std::to_string(i) + ", " + std::to_string(i) +
         ", 0, 't" + std::to_string(i) + "')");
    // Similarities falling with the id, all far above the threshold.
    pairs.emplace_back(i, Embedding{1.0f, 0.01f * static_cast<float>(i)});
  }
  ASSERT_TRUE(semantic_store(conn(), "bge-m3", pairs).ok());
  // The limit of 100 is above the number of passages, so the 40 hits come from the cap on
  // candidates; the one left out is the farthest, passage 41.
  auto hits = semantic_search_hybrid(conn(), "zzzz", {1.0f, 0.0f}, 100);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->size(), 40u);
  for (const auto& h : *hits) EXPECT_NE(h.path, "n41.md");
  // The same vectors and limit as for the search, but retrieval stops at 20, which here are
  // passages 1 to 20 in id order.
  auto r = semantic_retrieve(conn(), "zzzz", Embedding{1.0f, 0.0f}, 100);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 20u);
  EXPECT_EQ(r->back().chunk_id, 20);
  EXPECT_EQ(r->front().n, 1u);
  EXPECT_EQ(r->back().n, 20u);
}

TEST_F(Semantic, ChunksComeBackInTheOrderGivenNumberedOverTheFoundOnes) {
  standard_vault();
  // Passage ids keep growing within a process, so the ids are taken from the first one.
  const int64_t base = count("SELECT min(id) FROM chunks");
  const int64_t seven = base + 6, three = base + 2;
  // The second id does not exist and is skipped without leaving a gap in the numbers, while the
  // repeated id is returned twice, each time with its own number.
  auto r = semantic_chunks(conn(), {seven, base + 99999, three, seven});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].chunk_id, seven);
  EXPECT_EQ((*r)[0].n, 1u);
  EXPECT_EQ((*r)[1].chunk_id, three);
  EXPECT_EQ((*r)[1].n, 2u);
  EXPECT_EQ((*r)[2].chunk_id, seven);
  EXPECT_EQ((*r)[2].n, 3u);
  const int64_t plan = chunk_of("Orçamento.md");
  auto one = semantic_chunks(conn(), {plan});
  ASSERT_TRUE(one.ok());
  // The heading equals the title because this passage sits directly under the "# " line, and that
  // line is not part of the text. The expected string also fixes the order of the fields.
  EXPECT_EQ(
      json_write(OJson((*one)[0])),
      R"({"n":1,"chunk_id":)" + std::to_string(plan) +
          R"(,"path":"Orçamento.md","title":"Orçamento do site","heading":"Orçamento do site","text":"O preço fechado ficou em cinco mil reais, com entrada de metade."})");
}

// --- hybrid search ---

TEST_F(Semantic, QuantoCustaFindsTheNoteThatMatchesOnlyByMeaning) {
  standard_vault();
  embed_all();
  EXPECT_EQ(call("brain_search", {{"query", "quanto custa"}}), Json::array()) << "no word of it is in any note";
  Json r = call("brain_search_hybrid", {{"query", "quanto custa"}, {"limit", 30}});
  EXPECT_EQ(r["semantic"], true);
  ASSERT_GE(r["hits"].size(), 1u);
  EXPECT_EQ(r["hits"][0]["path"], "Orçamento.md");
  EXPECT_EQ(r["hits"][0]["title"], "Orçamento do site");
  EXPECT_EQ(r["hits"][0]["snippet"], "O preço fechado ficou em cinco mil reais, com entrada de metade.");
  EXPECT_EQ(r["hits"].size(), 1u) << "the other notes are not similar enough";
  // The last request received must be the query alone and unchanged, without the title line that
  // passages are given.
  EXPECT_EQ(json_parse(fake.requests().back().body)->at("input"), Json::array({"quanto custa"}));
}

TEST_F(Semantic, WithTheServerStoppedTheAnswerIsTheFullTextSearch) {
  standard_vault();
  // The vectors are there, so the fallback below is caused by the query that cannot be embedded
  // and not by an empty table.
  embed_all();
  fake.stop();
  for (const char* query : {"cenoura", "quanto custa", "anotação", "dia"}) {
    Json hybrid = call("brain_search_hybrid", {{"query", query}});
    EXPECT_EQ(hybrid["semantic"], false) << query;
    EXPECT_EQ(hybrid["hits"], call("brain_search", {{"query", query}})) << query;
  }
}

TEST_F(Semantic, WithoutVectorsOrWithAShortQueryNothingIsEmbedded) {
  standard_vault();
  Json none = call("brain_search_hybrid", {{"query", "cenoura"}});
  EXPECT_EQ(none["semantic"], false);
  EXPECT_EQ(none["hits"], call("brain_search", {{"query", "cenoura"}}));
  EXPECT_EQ(fake.count("/api/embed"), 0u) << "no stored vector";
  EXPECT_NE(none["hits"][0]["snippet"].get<std::string>().find('\x02'), std::string::npos) << "markers kept";

  call("brain_embed_step");
  const size_t before = fake.count("/api/embed");
  // The query needs three characters after trimming, where the no-break space and the ideographic
  // space count as white space. "ção" has three characters in five bytes and is embedded; "ab"
  // between such spaces has two and is not.
  struct Case {
    const char* query;
    bool embeds;
  } cases[] = {{"di", false}, {"  di  ", false}, {"\u00a0ab\u3000", false},
               {"dia", true}, {" dia ", true},   {"ção", true}};
  size_t expected = before;
  for (const auto& c : cases) {
    Json r = call("brain_search_hybrid", {{"query", c.query}});
    // The bool adds one expected request for a query that is embedded and none for the others.
    expected += c.embeds;
    EXPECT_EQ(fake.count("/api/embed"), expected) << c.query;
    EXPECT_EQ(r["semantic"], c.embeds) << c.query;
  }
  EXPECT_EQ(json_parse(fake.requests().back().body)->at("input"), Json::array({"ção"})) << "sent untrimmed";
  call("brain_search_hybrid", {{"query", " dia "}});
  EXPECT_EQ(json_parse(fake.requests().back().body)->at("input"), Json::array({" dia "}));
}

TEST_F(Semantic, LimitsOfTheHybridSearch) {
  // 105 matching notes are more than any of the limits checked here: 80 candidates with vectors
  // and 100 hits without.
  for (int i = 1; i <= 105; ++i)
    write("Projetos/p" + std::to_string(i) + ".md",
          "# Projeto " + std::to_string(i) + "\n\nprojeto alfa em andamento.\n");
  index();
  // A single step is enough: 24 stored vectors already switch the search to its hybrid form.
  call("brain_embed_step");
  struct Case {
    Json args;
    size_t semantic_hits;
  } cases[] = {{{{"query", "projeto"}}, 20},
               {{{"query", "projeto"}, {"limit", nullptr}}, 20},
               {{{"query", "projeto"}, {"limit", 0}}, 0},
               {{{"query", "projeto"}, {"limit", 5}}, 5}};
  for (const auto& c : cases) {
    Json r = call("brain_search_hybrid", c.args);
    EXPECT_EQ(r["semantic"], true) << c.args;
    EXPECT_EQ(r["hits"].size(), c.semantic_hits) << c.args;
  }
  Json big = call("brain_search_hybrid", {{"query", "projeto"}, {"limit", 500}});
  EXPECT_LE(big["hits"].size(), 80u) << "40 + 40 candidates at most";
  fake.stop();
  // Without the server the full-text search answers alone, so the 80 no longer applies and the
  // requested 500 is cut to 100.
  EXPECT_EQ(call("brain_search_hybrid", {{"query", "projeto"}, {"limit", 500}})["hits"].size(), 100u);
  EXPECT_EQ(call("brain_search_hybrid", {{"query", "projeto"}})["hits"].size(), 20u);
  EXPECT_EQ(call("brain_search_hybrid", {{"query", "projeto"}, {"limit", 0}})["hits"].size(), 0u);

  // `want` is the beginning of the message, which the rfind at position 0 checks, so the rest of
  // the wording for a bad limit is left open.
  struct Bad {
    Json args;
    std::string want;
  } bad[] = {
      {Json::object(),
       "`query` é obrigatório"},
      {{{"query", "x"}, {"limit", -1}}, "`limit"},
      {{{"query", "x"}, {"limit", 2.5}}, "`limit"},
      {{{"query", "x"}, {"limit", "3"}}, "`limit"},
  };
  for (const auto& b : bad) {
    Answer a = send("brain_search_hybrid", b.args);
    EXPECT_FALSE(a.ok) << b.args;
    EXPECT_EQ(a.text.rfind(b.want, 0), 0u) << a.text;
  }
}

TEST_F(Semantic, ANoteGivesOneSearchHitAndAtMostTwoPassagesForAQuestion) {
  std::string text = "# Cinco\n\n";
  // Every section repeats the same word, so one note could fill several places both in the search
  // and in the passages for a question.
  for (int i = 1; i <= 5; ++i)
    text += "## Parte " + std::to_string(i) + "\n\nfoguete número " + std::to_string(i) + "\n\n";
  write("cinco.md", text);
  write("outra.md", "# Outra\n\nfoguete também\n");
  index();
  embed_all();
  Json r = call("brain_search_hybrid", {{"query", "foguete"}});
  EXPECT_EQ(r["semantic"], true);
  ASSERT_EQ(r["hits"].size(), 2u);
  EXPECT_NE(r["hits"][0]["path"], r["hits"][1]["path"]);

  // semantic_retrieve takes a ready vector, so the question is embedded here first; the commands
  // used above do that themselves.
  auto q = ollama_embed({"foguete"});
  ASSERT_TRUE(q.ok());
  auto got = semantic_retrieve(conn(), "foguete", (*q)[0], 6);
  ASSERT_TRUE(got.ok()) << got.error();
  // Six were asked for, but the five passages of cinco.md are cut to two and outra.md has one,
  // which makes three.
  ASSERT_EQ(got->size(), 3u);
  int from_cinco = 0;
  for (size_t i = 0; i < got->size(); ++i) {
    EXPECT_EQ((*got)[i].n, i + 1);
    from_cinco += (*got)[i].path == "cinco.md";
  }
  EXPECT_EQ(from_cinco, 2);
  // Without a vector the passages come from the full-text ranking alone, and the limit of two per
  // note still holds.
  auto text_only = semantic_retrieve(conn(), "foguete", std::nullopt, 6);
  ASSERT_TRUE(text_only.ok());
  EXPECT_EQ(text_only->size(), 3u);
  auto nothing = semantic_retrieve(conn(), "!!", std::nullopt, 6);
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing->empty()) << "no searchable word and no vector";
}

TEST_F(Semantic, SnippetsCollapseWhiteSpaceAndKeep220Characters) {
  // Three spaces, a tab and a no-break space: each run must turn into one plain space in the
  // snippet.
  write("espacos.md", "# Espaços\n\nsolitário   um\tdois\u00a0três\n\n");
  write("longo.md", "# Longo\n\n" + std::string(300, 'w') + "\n");
  index();
  call("brain_embed_step");
  Json r = call("brain_search_hybrid", {{"query", "solitário"}});
  ASSERT_EQ(r["semantic"], true);
  ASSERT_GE(r["hits"].size(), 1u);
  EXPECT_EQ(r["hits"][0]["snippet"], "solitário um dois três");
  r = call("brain_search_hybrid", {{"query", std::string(300, 'w')}});
  ASSERT_GE(r["hits"].size(), 1u);
  EXPECT_EQ(r["hits"][0]["path"], "longo.md");
  // The passage has 300 characters and is cut to 220, with no ellipsis added.
  EXPECT_EQ(r["hits"][0]["snippet"], std::string(220, 'w'));

  // The two paragraphs of one passage, separated by a blank line, are joined by one space.
  write("paragrafos.md", "# P\n\nsolitário\n\n   segundo\tparágrafo\n");
  index();
  embed_all();
  r = call("brain_search_hybrid", {{"query", "parágrafo segundo"}});
  ASSERT_GE(r["hits"].size(), 1u);
  EXPECT_EQ(r["hits"][0]["path"], "paragrafos.md");
  EXPECT_EQ(r["hits"][0]["snippet"].get<std::string>().find("  "), std::string::npos);
}

// --- e-mail local parts ---

TEST(EmailLocalPart, TheRunOfAllowedCharactersBeforeTheAtSign) {
  // The scan goes back from the at sign and stops at the first character that is not allowed. In
  // "joão@" the ã stops it, which leaves "o"; in "(ZE99)@x" the closing bracket stops it at once
  // and the result is empty.
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"Contato: ana.silva+vendas@empresa.com.br", "ana.silva+vendas"},
      {"joão@x.com", "o"},
      {"@inicio.com", ""},
      {"fale com @fulano", ""},
      {"a_b%c-d@e", "a_b%c-d"},
      {"(ZE99@x", "ZE99"},
      {"(ZE99)@x", ""},
      {"ação@", "o"},
      {"ã@", ""},
  };
  // The second argument is the byte offset of the at sign, here the first one in the text.
  for (const auto& c : cases) EXPECT_EQ(email_local_part_scan(c.text, c.text.find('@')), c.want) << c.text;
  EXPECT_EQ(email_local_part_scan("abc", 99), "abc") << "an offset past the end counts as the end";
  EXPECT_EQ(email_local_part_scan("", 0), "");
}

}  // namespace
