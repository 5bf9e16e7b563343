// The database layer on real files: the cipher build, open, probe, encryption in place,
// attachment, URIs, the key slot, and the whole schema.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "fixtures/live.h"

// Declared without a bound, so its length can't be taken here with sizeof and comes from the count
// below. The script that brings a database to version p sits at index p - 1.
extern const std::string_view migration_scripts[];
extern const size_t migration_script_count;

namespace fs = std::filesystem;

namespace {

// The key the tests below share. The tests that need a wrong key use 64 of another letter, so the
// two differ in value and not in length.
const std::string key = std::string(64, 'a');

// GoogleTest builds a new fixture object for each test, so each one starts in a temporary folder
// of its own and the same file names can be used again. `tmp` must stay declared before `dir`,
// which is initialised from it.
struct Db : ::testing::Test {
  TempDir tmp{"db"};
  const fs::path dir = tmp.path;
};

TEST_F(Db, BuildHasTheDefaultCipherAndFts5) {
  auto c = db_open(dir / "a.db", key);
  ASSERT_TRUE(c.ok()) << c.error();
  Stmt s(c->get(), "PRAGMA cipher");
  ASSERT_TRUE(s.ok() && s.step()) << s.error();
  EXPECT_EQ(s.text(0), "chacha20");
  // The stored text has "Reunião de decisão" with accents, while the query below asks for
  // "decisao". The match depends on the tokenizer's remove_diacritics option.
  ASSERT_TRUE(sql_exec(c->get(),
                       "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='unicode61 remove_diacritics 2');"
                       "INSERT INTO t VALUES ('Reunião de decisão com o cliente');")
                  .ok());
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM t WHERE t MATCH 'decisao'"), 1);
  // JSON array positions count from zero, so `$.a[1]` of [1,2] is 2.
  EXPECT_EQ(sql_count(c->get(), "SELECT json_extract('{\"a\":[1,2]}', '$.a[1]')"), 2);
}

TEST_F(Db, EncryptedFileIsUnreadableWithoutItsKey) {
  fs::path p = dir / "q.db";
  {
    // The connection lives in this inner block so that it is closed before the bytes of the file
    // are looked at. When the last connection to a WAL database closes, SQLite copies the log into
    // the main file.
    auto c = db_open(p, key);
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE x(a); INSERT INTO x VALUES (1);").ok());
  }
  // The length is given because the 16th byte of the plain header is a NUL. Without it the string
  // would stop at 15 characters and differ from any 16-byte head, so the check could not fail.
  EXPECT_NE(file_head(p, 16), std::string("SQLite format 3\0", 16));
  EXPECT_FALSE(db_file_is_plain(p));

  auto wrong = db_open(p, std::string(64, 'b'));
  ASSERT_FALSE(wrong.ok());
  // `rfind(prefix, 0)` can match at position 0 alone, which makes this a "starts with" test. The
  // rest of the message is the cause and is left open.
  EXPECT_EQ(wrong.error().rfind("não foi possível abrir o banco com a chave do chaveiro do sistema: ", 0), 0u)
      << wrong.error();

  // Debian's own sqlite3 cannot read it.
  std::string cmd = "sqlite3 '" + p.string() + "' 'SELECT count(*) FROM sqlite_master' >/dev/null 2>&1";
  // `std::system` returns a wait status, so the exit code of the command has to be taken out of it
  // first.
  EXPECT_NE(WEXITSTATUS(std::system(cmd.c_str())), 0);

  auto probe = db_open_probe(p, key);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_TRUE(probe->keyed);
  // With a wrong key the probe answers with one fixed sentence, compared whole, unlike the error
  // of `db_open`, which has a cause at its end.
  auto unkeyed = db_open_probe(p, std::string(64, 'b'));
  ASSERT_FALSE(unkeyed.ok());
  EXPECT_EQ(unkeyed.error(), "o arquivo não é um banco válido (ou está cifrado com outra chave)");
}

TEST_F(Db, ProbeAndPlainFiles) {
  fs::path missing = dir / "nada.db";
  EXPECT_EQ(db_open_probe(missing, key).error(), "arquivo não encontrado: " + missing.string());
  EXPECT_FALSE(db_file_is_plain(missing));
  std::ofstream(dir / "vazio.db").close();
  // A file of zero bytes counts as plain, though it has no SQLite header.
  EXPECT_TRUE(db_file_is_plain(dir / "vazio.db"));
  std::ofstream(dir / "texto.db") << std::string(4096, 'x');
  // Text that is no database is not plain either, so a false answer here does not prove that a
  // file is encrypted.
  EXPECT_FALSE(db_file_is_plain(dir / "texto.db"));

  {
    // Opening with no key creates an unencrypted database, which the encryption in place further
    // down then works on.
    auto c = db_open(dir / "claro.db", std::nullopt);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE x(a); INSERT INTO x VALUES ('guardado');").ok());
  }
  EXPECT_TRUE(db_file_is_plain(dir / "claro.db"));
  auto probe = db_open_probe(dir / "claro.db", key);
  ASSERT_TRUE(probe.ok());
  EXPECT_FALSE(probe->keyed);  // a caller that needs an encrypted file must check

  // The probe still holds the file open. Its connection is dropped before the encryption, so that
  // nothing else in this test has the database open while it is converted.
  probe->conn.reset();
  ASSERT_TRUE(db_encrypt_in_place(dir / "claro.db", key).ok());
  EXPECT_FALSE(db_file_is_plain(dir / "claro.db"));
  // Reopening with the key and reading the row back shows that the content survived, beyond the
  // change in the header.
  auto c = db_open(dir / "claro.db", key);
  ASSERT_TRUE(c.ok()) << c.error();
  Stmt s(c->get(), "SELECT a FROM x");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0), "guardado");
}

TEST_F(Db, OpenCreatesAndSetsThePragmas) {
  auto c = db_open(dir / "novo.db", key);
  ASSERT_TRUE(c.ok());
  EXPECT_TRUE(fs::exists(dir / "novo.db"));
  Stmt j(c->get(), "PRAGMA journal_mode");
  ASSERT_TRUE(j.step());
  EXPECT_EQ(j.text(0), "wal");
  EXPECT_EQ(sql_count(c->get(), "PRAGMA foreign_keys"), 1);
  // The timeout is in milliseconds. The lock tests below hold their locks for 200 and 400 ms, well
  // inside it.
  EXPECT_EQ(sql_count(c->get(), "PRAGMA busy_timeout"), 5000);
}

// The wait for a lock starts with the connection: a start that meets another process's lock while
// it sets the log mode waits for it, as every later statement does, rather than failing at once.
TEST_F(Db, OpenWaitsForALockHeldWhileItSetsItsPragmas) {
  const fs::path path = dir / "ocupado.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_TRUE(sql_exec(other, "CREATE TABLE x(a); BEGIN EXCLUSIVE; INSERT INTO x VALUES (1);").ok());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    (void)sql_exec(other, "COMMIT");
  });
  auto c = db_open(path, std::nullopt);
  // The thread uses `other`, so it must end before that handle is closed. The join also comes
  // before the first fatal check on `c`: returning with a thread still joinable would end the
  // whole test program.
  release.join();
  sqlite3_close(other);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM x"), 1);
}

// Sorts, index builds, materialised subqueries and statement journals past the page cache keep
// their work in memory: SQLite's temporary files are not encrypted, so a spill would write the
// rows in the clear outside the data folder. Checked on our own connections and on a bare one
// (the throw-away copies open theirs so), with SQLite's temporary folder pointed at a watched one.
TEST_F(Db, WorkBeyondThePageCacheOpensNoTemporaryFile) {
  TempDir watched{"db-temp"};
  // This is a global of the SQLite library, shared by all connections in the process. The old
  // value is kept and put back at the end for the tests that follow.
  char* const was = sqlite3_temp_directory;
  // SQLite requires this string to come from its own allocator, hence `sqlite3_mprintf` here and
  // `sqlite3_free` at the end.
  sqlite3_temp_directory = sqlite3_mprintf("%s", watched.path.c_str());
  // Non-blocking, so that a read with no events waiting returns at once and ends the loop in
  // `opened`. A blocking descriptor would hang there whenever no file had been opened.
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(inotify_add_watch(events, watched.path.c_str(), IN_CREATE | IN_OPEN), 0);
  // The names of what was opened in the watched folder since the last look.
  auto opened = [&] {
    std::vector<std::string> names;
    // The buffer is read as `inotify_event` records, so it needs their alignment.
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(events, buf, sizeof buf)) > 0;)
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        // `len` is zero when the event is about the watched folder itself and carries no name. The
        // "?" keeps such an event in the list.
        names.emplace_back(e->len ? e->name : "?");
        // Records vary in size: a fixed header, then `len` bytes of name with its padding. Both
        // must be added to reach the next record.
        p += sizeof(inotify_event) + e->len;
      }
    return names;
  };
  struct Case {
    const char* connection;
    std::function<Conn()> open;
  };
  const Case cases[] = {
      {"our own", [&] { return db_open(dir / "nosso.db", key).value(); }},
      {"a bare one",
       [&] {
         sqlite3* raw = nullptr;
         EXPECT_EQ(sqlite3_open_v2((dir / "cru.db").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                   SQLITE_OK);
         return Conn(raw);
       }},
  };
  // `substr(notes, 17)` skips the 16 characters of "Nota do cliente ", so the unique index on
  // `notes` can't supply the order and a real sort is needed. The UPDATE runs inside a transaction
  // on a unique column, where a conflict halfway must undo that statement alone, which takes a
  // statement journal.
  const char* work[] = {
      "SELECT notes FROM t ORDER BY substr(notes, 17)",
      "SELECT count(*) FROM (SELECT DISTINCT substr(notes, 17) FROM t)",
      "CREATE INDEX t_notes ON t(notes)",
      "BEGIN; UPDATE t SET notes = notes || 'x'; INSERT INTO t SELECT notes || 'y' FROM t; COMMIT",
  };
  for (const Case& c : cases) {
    Conn conn = c.open();
    // A negative cache size is in KiB, so the cache holds about 256 KiB. Each row has some 420
    // characters (400 of them from the hex of 200 random bytes), and 20000 rows make over 8 MB,
    // far past the cache.
    ASSERT_TRUE(sql_exec(conn.get(),
                         "PRAGMA cache_size = -256; CREATE TABLE t (notes TEXT UNIQUE);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                         "INSERT INTO t SELECT 'Nota do cliente ' || i || hex(randomblob(200)) FROM n")
                    .ok());
    (void)opened();
    // The events of the setup have just been drained, so what `opened` returns after each
    // statement belongs to that statement.
    for (const char* sql : work) {
      auto done = sql_exec(conn.get(), sql);
      ASSERT_TRUE(done.ok()) << done.error();
      const auto names = opened();
      // The text after the check is built just when it fails, so `front()` is not called on an
      // empty list.
      EXPECT_TRUE(names.empty()) << c.connection << " connection, " << sql << ": opened " << names.front();
    }
  }
  close(events);
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = was;
}

// Two connections to one file, as two processes on one data folder have: `writer` holds the write
// lock while `other` runs work that reads before it writes.
struct TwoConnections : Db {
  Conn writer, other;
  void SetUp() override {
    // Both connections are open before the table exists. It is then created through `writer`, and
    // `other` sees it as soon as that statement has committed.
    auto a = db_open(dir / "dois.db", key);
    auto b = db_open(dir / "dois.db", key);
    ASSERT_TRUE(a.ok() && b.ok());
    writer = std::move(*a);
    other = std::move(*b);
    ASSERT_TRUE(sql_exec(writer.get(), "CREATE TABLE t (x INTEGER)").ok());
  }
  // The read-then-write of `other`, as one unit of work.
  Result<void> read_then_write() {
    // The lock has to be taken at the begin. In WAL mode a transaction that starts as a reader and
    // finds, on its first write, that another connection has committed since gets SQLITE_BUSY at
    // once, without the busy timeout being used.
    return sql_atomically<void>(other.get(), [&]() -> Result<void> {
      Stmt n(other.get(), "SELECT count(*) FROM t");
      if (!n.step()) return fail(n.error());
      Stmt ins(other.get(), "INSERT INTO t VALUES (?1)");
      // The value is the count just read plus one, so it is right only if no other row gets in
      // between the read and the write.
      return ins.bind(1, n.int64(0) + 1).run();
    });
  }
};

TEST_F(TwoConnections, WorkThatReadsFirstWaitsForTheOtherWriter) {
  // Every way a module begins writing work takes the write lock at its begin.
  struct Case {
    const char* name;
    std::function<void(sqlite3*)> begin;
  };
  // Held outside the cases because the savepoint must outlive the function that begins it. Whether
  // it is set also tells the thread below which way to commit.
  std::optional<SqlSavepoint> sp;
  const Case cases[] = {
      {"sql_begin", [](sqlite3* c) { ASSERT_TRUE(sql_begin(c).ok()); }},
      {"the outermost savepoint",
       [&](sqlite3* c) {
         sp.emplace(c, "fora");
         ASSERT_TRUE(sp->begin().ok());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Begins on `writer` before the thread starts, so the lock is surely held when
    // `read_then_write` runs.
    c.begin(writer.get());
    ASSERT_TRUE(sql_exec(writer.get(), "INSERT INTO t VALUES (100)").ok());
    // The writer commits a moment later; the other side's read-then-write waits and then passes.
    std::thread later([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (sp) {
        EXPECT_TRUE(sp->commit().ok());
        sp.reset();
      } else {
        EXPECT_TRUE(sql_exec(writer.get(), "COMMIT").ok());
      }
    });
    auto r = read_then_write();
    later.join();
    EXPECT_TRUE(r.ok()) << r.error();
    // Autocommit is on when no transaction is open, so this shows that the commit really closed
    // the writer's work before the next case.
    EXPECT_TRUE(sqlite3_get_autocommit(writer.get()));
  }
  // Each case adds two rows. The first leaves 100 and then 1 + 1 = 2; the second adds 100 and then
  // 3 + 1 = 4. That makes four rows with 100 as the largest.
  EXPECT_EQ(sql_count(writer.get(), "SELECT count(*) FROM t"), 4);
  EXPECT_EQ(sql_count(writer.get(), "SELECT max(x) FROM t"), 100);
}

TEST_F(TwoConnections, AWaitThatRunsOutAnswersInPortugueseAndLeavesNothingOpen) {
  // Shortens the wait to 50 ms, so the test meets the timeout without sitting through the usual
  // five seconds.
  ASSERT_TRUE(sql_exec(other.get(), "PRAGMA busy_timeout = 50").ok());
  // The writer inserts nothing: the begin alone is enough to make the other side wait.
  ASSERT_TRUE(sql_begin(writer.get()).ok());
  auto r = read_then_write();
  EXPECT_EQ(r.error(), sql_busy_message);
  // The failed unit must not leave a transaction open on `other`, or its later work would run
  // inside it.
  EXPECT_TRUE(sqlite3_get_autocommit(other.get()));
  {
    Stmt ins(other.get(), "INSERT INTO t VALUES (1)");
    EXPECT_EQ(ins.run().error(), sql_busy_message);
  }
  ASSERT_TRUE(sql_exec(writer.get(), "COMMIT").ok());
  auto after = read_then_write();
  EXPECT_TRUE(after.ok()) << after.error();
}

// A full disk reaches the user in Portuguese by every road of the layer; the page limit fills
// the database as a full disk would.
TEST_F(Db, AFullDatabaseAnswersInPortuguese) {
  auto c = db_open(dir / "cheio.db", key);
  ASSERT_TRUE(c.ok()) << c.error();
  sqlite3* conn = c->get();
  ASSERT_TRUE(sql_exec(conn, "CREATE TABLE t (x BLOB)").ok());
  // The limit is set to the size the file has now, so an insert that needs one more page fails. A
  // blob of 1000000 bytes needs many.
  const int64_t pages = sql_count(conn, "PRAGMA page_count");
  ASSERT_TRUE(sql_exec(conn, "PRAGMA max_page_count = " + std::to_string(pages)).ok());
  EXPECT_EQ(sql_exec(conn, "INSERT INTO t VALUES (zeroblob(1000000))").error(), sql_full_message);
  {
    Stmt ins(conn, "INSERT INTO t VALUES (zeroblob(?1))");
    EXPECT_EQ(ins.bind(1, int64_t{1000000}).run().error(), sql_full_message);
  }
  auto atomic = sql_atomically<void>(conn, [&] { return sql_exec(conn, "INSERT INTO t VALUES (zeroblob(1000000))"); });
  EXPECT_EQ(atomic.error(), sql_full_message);
  // None of the three failed inserts left a row behind.
  EXPECT_EQ(sql_count(conn, "SELECT count(*) FROM t"), 0);
  EXPECT_EQ(sql_code_text(SQLITE_FULL), sql_full_message);
  // Other codes keep SQLite's own English text.
  EXPECT_EQ(sql_code_text(SQLITE_CONSTRAINT), "constraint failed");
}

// A nested savepoint rolls back only its own work and leaves the caller's transaction open.
TEST_F(Db, NestedSavepointKeepsTheCallersTransaction) {
  auto c = db_open(dir / "s.db", key);
  ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE t (x INTEGER)").ok());
  // With no transaction open, this savepoint starts one and is the outermost. The `sql_atomically`
  // calls below then nest inside it.
  SqlSavepoint outer(c->get(), "fora");
  ASSERT_TRUE(outer.begin().ok());
  ASSERT_TRUE(sql_exec(c->get(), "INSERT INTO t VALUES (1)").ok());
  auto failed = sql_atomically<void>(c->get(), [&]() -> Result<void> {
    TRY(sql_exec(c->get(), "INSERT INTO t VALUES (2)"));
    return fail("desfeito");
  });
  EXPECT_EQ(failed.error(), "desfeito");
  // Autocommit is still off: the inner failure undid row 2 and left the outer transaction, with
  // row 1, as it was.
  EXPECT_FALSE(sqlite3_get_autocommit(c->get()));
  ASSERT_TRUE(sql_atomically<void>(c->get(), [&] { return sql_exec(c->get(), "INSERT INTO t VALUES (3)"); }).ok());
  ASSERT_TRUE(outer.commit().ok());
  EXPECT_TRUE(sqlite3_get_autocommit(c->get()));
  EXPECT_EQ(sql_text(c->get(), "SELECT group_concat(x, ',') FROM t ORDER BY x"), "1,3");
}

TEST_F(Db, NewFilesAreOwnerOnlyWhateverTheUmask) {
  // With a zero umask nothing is masked out, so the mode found on each file is the one it was
  // created with. A usual umask could hide a file created too open.
  mode_t before = umask(0);
  {
    auto c = db_open(dir / "modo.db", key);
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE x(a); INSERT INTO x VALUES (1);").ok());
    Stmt v(c->get(), "VACUUM INTO ?1");
    ASSERT_TRUE(v.bind(1, (dir / "copia.db").string()).run().ok());
    // Checked while the connection is open, since SQLite normally removes the -wal and -shm files
    // when the last connection closes.
    for (const char* name : {"modo.db", "modo.db-wal", "modo.db-shm", "copia.db"}) {
      struct stat st {};
      ASSERT_EQ(stat((dir / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
  }
  umask(before);
}

TEST_F(Db, ProbeNeverOpensWhatIsNotARegularFile) {
  // Opening a FIFO for reading blocks until someone opens it for writing, so a probe that opened
  // it first and checked its type later could hang here.
  ASSERT_EQ(mkfifo((dir / "fila.db").c_str(), 0600), 0);
  fs::create_directory(dir / "pasta.db");
  {
    auto c = db_open(dir / "claro.db", std::nullopt);
    ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE x(a);").ok());
  }
  fs::create_symlink(dir / "claro.db", dir / "elo.db");
  const std::string unreadable = "o arquivo não é um banco válido (ou está cifrado com outra chave)";
  for (const char* name : {"fila.db", "pasta.db"}) {
    EXPECT_EQ(db_open_probe(dir / name, key).error(), unreadable) << name;
    EXPECT_FALSE(db_file_is_plain(dir / name)) << name;
  }
  EXPECT_TRUE(db_open_probe(dir / "elo.db", std::nullopt).ok()) << "a link to a file is followed";
}

TEST_F(Db, WalTrimEmptiesTheLogAndTheLimitBoundsIt) {
  auto c = db_open(dir / "grande.db", key);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(sql_count(c->get(), "PRAGMA journal_size_limit"), db_wal_size_limit);
  const fs::path wal = dir / "grande.db-wal";
  // One transaction of about 24 MB: the log holds all of it until a checkpoint.
  ASSERT_TRUE(sql_exec(c->get(),
                       "CREATE TABLE b(x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 1500) INSERT INTO b SELECT randomblob(16000) FROM n;")
                  .ok());
  // 1500 blobs of 16000 bytes are 24000000 bytes. The size limit does not hold back a single
  // transaction: the log grows as far as the transaction needs.
  EXPECT_GT(fs::file_size(wal), static_cast<uintmax_t>(db_wal_size_limit));
  // The checkpoint copies the log into the database but does not shorten the file. The next write
  // starts the log again from its beginning, and it is then that SQLite cuts it to the limit.
  ASSERT_TRUE(sql_exec(c->get(), "PRAGMA wal_checkpoint(PASSIVE); INSERT INTO b VALUES (x'00');").ok());
  EXPECT_LE(fs::file_size(wal), static_cast<uintmax_t>(db_wal_size_limit)) << "cut back once the log restarts";
  db_wal_trim(*c);
  EXPECT_EQ(fs::file_size(wal), 0u);
  // The 1500 blobs and the one-byte row are all there, so emptying the log lost nothing.
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM b"), 1501);

  // A database in memory can't use WAL, so there is no log file to trim.
  auto plain = db_open(":memory:", std::nullopt);
  db_wal_trim(plain->get());  // no log: nothing to do
  db_wal_trim(nullptr);
}

TEST_F(Db, AttachChecksTheAliasBeforeTouchingTheDatabase) {
  auto c = db_open(dir / "main.db", key);
  ASSERT_TRUE(c.ok());
  {
    auto other = db_open(dir / "outro.db", key);
    ASSERT_TRUE(sql_exec(other->get(), "CREATE TABLE y(a); INSERT INTO y VALUES (7);").ok());
  }
  // An empty alias, punctuation, spaces and accented letters are all refused, the last because
  // "ação" is not plain ASCII. The accepted alias below has lowercase letters, an underscore and a
  // digit.
  for (const char* bad : {"", "a-b", "a b", "a.b", "ação", "x;DROP"})
    EXPECT_EQ(db_attach(c->get(), dir / "outro.db", bad, key).error(), "apelido de banco inválido") << bad;
  ASSERT_TRUE(db_attach(c->get(), dir / "outro.db", "peek_2", key).ok());
  EXPECT_EQ(sql_count(c->get(), "SELECT a FROM peek_2.y"), 7);
}

TEST_F(Db, UriEscapesOnlyWhatItMust) {
  struct Case {
    const char* path;
    std::optional<std::string> key;
    const char* want;
  } cases[] = {
      {"/dados/q.db", std::string("ab12"), "file:/dados/q.db?key=ab12"},
      {"/meus dados/#1%&=?.db", std::nullopt, "file:/meus%20dados/%231%25%26%3D%3F.db?key="},
      {"/Área/ç.db", std::string("a b"), "file:/Área/ç.db?key=a%20b"},
      {"C:\\x\\y.db", std::string(""), "file:C:/x/y.db?key="},
  };
  // The slashes and the accented letters stay as they are, while a space, `#`, `%`, `&`, `=` and
  // `?` become percent codes and backslashes turn into slashes. No key and an empty key both give
  // a bare `key=`.
  for (const auto& c : cases) EXPECT_EQ(db_uri_with_key(c.path, c.key), c.want) << c.path;
}

TEST_F(Db, VacuumIntoAKeyedUriStaysEncrypted) {
  auto c = db_open(dir / "live.db", key);
  ASSERT_TRUE(sql_exec(c->get(), "CREATE TABLE x(a); INSERT INTO x VALUES (1);").ok());
  Stmt v(c->get(), "VACUUM INTO ?1");
  v.bind(1, db_uri_with_key(dir / "copia.db", key));
  ASSERT_TRUE(v.run().ok()) << v.error();
  EXPECT_FALSE(db_file_is_plain(dir / "copia.db"));
  EXPECT_TRUE(db_open_probe(dir / "copia.db", key)->keyed);
  Stmt plain(c->get(), "VACUUM INTO ?1");
  // The source is encrypted, yet the copy is plain: the empty `key=` in the URI decides for the
  // new file, and the key of the source is not carried over.
  plain.bind(1, db_uri_with_key(dir / "claro.db", std::nullopt));
  ASSERT_TRUE(plain.run().ok()) << plain.error();
  EXPECT_TRUE(db_file_is_plain(dir / "claro.db"));
}

// The slot belongs to the process and not to a connection. A second call is ignored without an
// error, so the first key given stays.
TEST(DbKeySlot, WrittenOnce) {
  db_key_remember("primeira");
  db_key_remember("segunda");
  EXPECT_EQ(db_key_current(), "primeira");
}

TEST_F(Db, FullSchema) {
  ASSERT_EQ(migration_script_count, db_latest_schema);
  auto c = db_open(dir / "s.db", key);
  ASSERT_TRUE(c.ok());
  // A new file is at version 0, so all 42 scripts are pending. A new script moves this number and,
  // if it adds tables or indexes, the counts below.
  EXPECT_EQ(*db_pending_migrations(c->get()), 42u);
  auto applied = db_migrate(c->get());
  ASSERT_TRUE(applied.ok()) << applied.error();
  EXPECT_EQ(*applied, 42u);
  EXPECT_EQ(*db_schema_version(c->get()), 42u);
  // `_` matches any character in LIKE, hence the escapes. Left out of the count are SQLite's own
  // tables and the ones FTS5 creates beside `chunks_fts` for its index.
  EXPECT_EQ(sql_count(c->get(),
                      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                      "ESCAPE '\\' AND name NOT LIKE 'chunks\\_fts\\_%' ESCAPE '\\'"),
            54);
  EXPECT_EQ(
      sql_count(c->get(),
                "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
      54);
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM sqlite_master WHERE name LIKE '%\\_old' ESCAPE '\\'"), 0);
  // `sql_count` gives -1 when the query returns no row, which is how a clean `foreign_key_check`
  // answers.
  EXPECT_EQ(sql_count(c->get(), "PRAGMA foreign_key_check"), -1);  // no violations: no rows
  // Nothing left to do on the next run.
  EXPECT_EQ(*db_migrate(c->get()), 0u);
  EXPECT_EQ(*db_pending_migrations(c->get()), 0u);
}

TEST_F(Db, NewerSchemaIsRefusedAndNothingRuns) {
  auto c = db_open(dir / "n.db", key);
  const uint64_t latest = db_latest_schema;
  // The schema version is kept in `user_version`. One above the latest, 43 when the latest is 42,
  // stands for a file written by a newer app.
  ASSERT_TRUE(sql_exec(c->get(), "PRAGMA user_version = " + std::to_string(latest + 1)).ok());
  const std::string want = "O banco está na versão " + std::to_string(latest + 1) +
                           " do esquema, mais nova que esta versão do Quorvelle (" + std::to_string(latest) +
                           "). Atualize o app.";
  EXPECT_EQ(db_pending_migrations(c->get()).error(), want);
  EXPECT_EQ(db_migrate(c->get()).error(), want);
  // An empty `sqlite_master` shows that the refusal came before the first script.
  EXPECT_EQ(sql_count(c->get(), "SELECT count(*) FROM sqlite_master"), 0);
}

// Two processes starting on a new file at once: the one that waits for the write lock must not
// run again what the other has just applied.
TEST_F(Db, ScriptsAppliedWhileWaitingAreNotRunAgain) {
  auto a = db_open(dir / "dois.db", key);
  auto b = db_open(dir / "dois.db", key);
  ASSERT_TRUE(a.ok() && b.ok());
  // Takes the write lock and still lets others read, so the migration on `a` can see version 0 and
  // then has to wait to write.
  ASSERT_TRUE(sql_exec(b->get(), "BEGIN IMMEDIATE").ok());
  // Starts as a failure, so a thread that never assigned it would not pass for success. It is read
  // again only after the join.
  Result<uint64_t> waited = fail(std::string("não rodou"));
  std::thread other([&] { waited = db_migrate(a->get()); });
  // Give the other side time to read version 0 and queue for the lock; on a slow machine it
  // may read later, which only makes the test less strict.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (uint64_t p = 1; p <= db_latest_schema; ++p) ASSERT_TRUE(sql_exec(b->get(), migration_scripts[p - 1]).ok()) << p;
  // Set inside the same transaction as the scripts, so the waiting side sees both the tables and
  // their version, or neither.
  ASSERT_TRUE(sql_exec(b->get(), "PRAGMA user_version = " + std::to_string(db_latest_schema)).ok());
  ASSERT_TRUE(sql_exec(b->get(), "COMMIT").ok());
  other.join();
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(*waited, 0u);
  EXPECT_EQ(*db_schema_version(a->get()), db_latest_schema);
}

TEST_F(Db, FailingScriptRollsBackAndKeepsTheVersionBefore) {
  auto c = db_open(dir / "f.db", key);
  for (size_t p = 1; p <= 20; ++p) ASSERT_TRUE(sql_exec(c->get(), migration_scripts[p - 1]).ok()) << p;
  // The first 20 scripts were run by hand, so the version is set by hand too. The table made here
  // takes the name `social_posts` in advance, which makes script 21 fail.
  ASSERT_TRUE(sql_exec(c->get(), "PRAGMA user_version = 20; CREATE TABLE social_posts(x);").ok());
  auto r = db_migrate(c->get());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("migração 21: ", 0), 0u) << r.error();
  // The version is still 20 and, as checked next, no transaction is left open, so a later run
  // would begin again at script 21.
  EXPECT_EQ(*db_schema_version(c->get()), 20u);
  EXPECT_TRUE(sqlite3_get_autocommit(c->get()));
}

TEST_F(Db, DefaultColumnsForExistingProjects) {
  auto c = db_open(dir / "p.db", key);
  // Stops at version 3 so that the project below is already there when the remaining scripts run.
  // They must give it its columns, since no code that creates projects runs here.
  for (size_t p = 1; p <= 3; ++p) ASSERT_TRUE(sql_exec(c->get(), migration_scripts[p - 1]).ok()) << p;
  ASSERT_TRUE(
      sql_exec(c->get(), "PRAGMA user_version = 3; INSERT INTO projects (scope, name) VALUES ('personal', 'Site');")
          .ok());
  ASSERT_TRUE(db_migrate(c->get()).ok());
  // Read in `ord` order, so the comparison checks the order of the default columns as well as
  // their names and colours.
  Stmt s(c->get(), "SELECT name, color FROM board_columns ORDER BY ord");
  std::vector<std::pair<std::string, std::string>> got;
  while (s.step()) got.emplace_back(s.text(0), s.text(1));
  std::vector<std::pair<std::string, std::string>> want = {
      {"A fazer", "#8A93B4"}, {"Fazendo", "#E0A800"}, {"Feito", "#1D6B45"}};
  EXPECT_EQ(got, want);
}

}  // namespace
