// The map scraper: the digest check, the release download from a fake over HTTPS, the status and
// pacing, and the search run as a child process (a fake scraper script) through the dispatcher.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "business/externa.h"
#include "business/prospect.h"
#include "common/text.h"
#include "fakes/fake_release.h"
#include "fixtures/live.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// Computes the expected digest with OpenSSL directly, so the program's own hashing is compared
// against a separate path. The high half of each byte comes first: the byte 0xba gives index 11
// and then 10, which appends "ba".
std::string sha256_hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += {digits[md[i] >> 4], digits[md[i] & 15]};
  return out;
}

// The two refusals the tests tell apart by exact text. This one answers a path that can't be run
// at all: nothing there, a folder, no execute permission, a NUL inside. The one below answers a
// file that could run but has another digest.
const std::string pick = "escolha o arquivo google-maps-scraper";
const std::string wrong =
    "esse arquivo não é a versão conferida (v1.18.1). Baixe a v1.18.1 oficial do kavdi/google-maps-scraper no "
    "GitHub.";

// The children of the calling thread still known to the system (running or not yet reaped).
std::string own_children() { return file_text("/proc/thread-self/children"); }

// Whether process `pid` still runs (a zombie does not).
bool alive(pid_t pid) {
  // The state letter is the field after the command name, which sits in parentheses and may itself
  // hold spaces or parentheses. Searching for the last ")" copes with that: in "123 (a) b) S 1"
  // the letter is still found two characters later. A text with no ")" counts as not running.
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Waits, up to ten seconds, for `check` to hold.
template <class F>
bool eventually(F check) {
  // 500 rounds of 20 ms make the ten seconds. The extra check after the loop counts a condition
  // that came true during the last sleep.
  for (int i = 0; i < 500; ++i) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

// Fixture shared by every test here. It makes a fake scraper script pass for the checked release:
// the expected digest, the download address, the CA file and the temporary folder are all
// redirected through environment variables, while requests still go through the real dispatcher.
struct Gmaps : LiveApp {
  // Holds the scraper and the small files through which a test and the fake script talk: "mode"
  // goes in, while "args", "cwd", "pid" and "started" come out. It is kept apart from tmpdir so
  // that an empty tmpdir proves a search removed its work folder.
  TempDir tools{"gmaps-tools"};
  TempDir tmpdir{"gmaps-tmp"};
  // Initialised from tools.path, so it must stay declared after tools.
  fs::path scraper = tools.path / "scraper";
  std::string scraper_bytes;
  std::unique_ptr<fakes::FakeRelease> release;

  // The digest is taken from the copied script, so the copy has to exist before the variables are
  // set. The release server must also be up by then, because its address and CA file go into the
  // environment.
  void SetUp() override {
    LiveApp::SetUp();
    fs::copy_file(fs::path(QUORVELLE_SOURCE_DIR) / "tests/fakes/fake-gmaps-scraper", scraper);
    fs::permissions(scraper, fs::perms::owner_all);
    scraper_bytes = file_text(scraper);
    mode("ok");
    release = std::make_unique<fakes::FakeRelease>();
    // Without this the variables below are ignored; ThisBuildNamesNoDigest shows a correct digest
    // being passed over once it is off.
    external_test_seams_allow(true);
    setenv("QUORVELLE_TEST_GMAPS_SHA256", sha256_hex(scraper_bytes).c_str(), 1);
    setenv("QUORVELLE_TEST_GMAPS_URL", release->url("/release").c_str(), 1);
    setenv("QUORVELLE_TEST_EXTERNAL_CA_FILE", release->ca_file().c_str(), 1);
    setenv("TMPDIR", tmpdir.path.c_str(), 1);
    setenv("FAKE_GMAPS_DIR", tools.path.c_str(), 1);
  }
  // The environment, the seam switch and the running flag belong to the whole process, not to the
  // fixture. They are put back here so that a test that stopped halfway can't change the outcome
  // of the next one.
  void TearDown() override {
    for (const char* v : {"QUORVELLE_TEST_GMAPS_SHA256", "QUORVELLE_TEST_GMAPS_URL", "QUORVELLE_TEST_EXTERNAL_CA_FILE",
                          "TMPDIR", "FAKE_GMAPS_DIR"})
      unsetenv(v);
    external_test_seams_allow(false);
    gmaps_search_running_clear();
    release.reset();
    LiveApp::TearDown();
  }

  // The temporary stream closes at the end of the statement, so the new mode is on disk before the
  // next search starts. Each call replaces the former mode.
  void mode(const std::string& m) { std::ofstream(tools.path / "mode") << m; }
  void set_path(const std::string& p) { EXPECT_EQ(ok("prospect_gmaps_set", json_write(Json{{"path", p}})), "null"); }
  // Segment and city are padded with spaces on purpose: the stored campaign and the query text are
  // later expected without them. Keys in `extra` are merged over the defaults.
  Answer search(const Json& extra = Json::object(), const std::string& scope = "personal") {
    Json args{{"scope", scope}, {"segment", " academias "}, {"city", " Americana, SP "}};
    args.update(extra);
    return send_json("prospect_gmaps_search", args);
  }
  Json status(const std::string& scope = "personal") {
    return Json::parse(ok("prospect_gmaps_status", json_write(Json{{"scope", scope}})));
  }
  // A search stamps its campaign even when the scraper fails, and the next one in that scope is
  // then refused for a while. Clearing the stamps lets a test search again at once.
  void unpace() { exec("UPDATE prospect_campaigns SET searched_at = NULL"); }
  fs::path target() const { return dir / "bin" / "google-maps-scraper-v1.18.1"; }
  // The fake's arguments, one per line in the order given, so index 1 is the input path and index
  // 5 the depth.
  std::vector<std::string> args_seen() {
    std::vector<std::string> out;
    std::istringstream in(file_text(tools.path / "args"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(Gmaps, FreshDataHasNoScraper) {
  EXPECT_EQ(ok("prospect_gmaps_status", R"({"scope":"personal"})"),
            R"({"path":null,"ready":false,"error":null,"version":"v1.18.1","running":false,"waitSecs":0})");
  EXPECT_EQ(search().text, "aponte o executável do Google Maps primeiro");
  // The refusal comes before anything is stored, so no campaign is left behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns"), 0);
  // A stored value that isn't text counts as no path at all: same message, and the status reports
  // null instead of an error.
  setting_raw("prospect.gmapsPath", "42");
  EXPECT_EQ(search().text, "aponte o executável do Google Maps primeiro");
  EXPECT_EQ(status()["path"], nullptr);
}

TEST_F(Gmaps, ThisBuildNamesNoDigest) {
  unsetenv("QUORVELLE_TEST_GMAPS_SHA256");
  EXPECT_EQ(gmaps_expected_sha256(), "");
  // The server has the right file ready, so an empty request list shows that the refusal happens
  // before any network access.
  release->body("/release", scraper_bytes);
  EXPECT_EQ(err("prospect_gmaps_download"),
            "esta versão do Quorvelle não traz o SHA-256 conferido da v1.18.1; nada foi baixado");
  EXPECT_TRUE(release->requests().empty());
  EXPECT_FALSE(fs::exists(dir / "bin"));
  EXPECT_EQ(err("prospect_gmaps_set", json_write(Json{{"path", scraper.string()}})), wrong);
  // A digest seam of another form is not taken.
  setenv("QUORVELLE_TEST_GMAPS_SHA256", sha256_hex(scraper_bytes).substr(1).c_str(), 1);
  // Dropping the first character leaves 63 hex digits where a SHA-256 has 64, and the whole value
  // is ignored.
  EXPECT_EQ(gmaps_expected_sha256(), "");
  external_test_seams_allow(false);
  setenv("QUORVELLE_TEST_GMAPS_SHA256", sha256_hex(scraper_bytes).c_str(), 1);
  EXPECT_EQ(gmaps_expected_sha256(), "");
}

TEST_F(Gmaps, FileDigest) {
  std::ofstream(tools.path / "abc") << "abc";
  std::ofstream(tools.path / "empty");
  // 3 MiB of data. i * 31 cut to one byte runs 0, 31, 62 and so on, and since 31 is odd it passes
  // through all 256 values before repeating, so NULs and high bytes are hashed too.
  std::string big(size_t{3} << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  std::ofstream(tools.path / "big", std::ios::binary) << big;
  // Literal digests for the two short inputs keep these checks independent of sha256_hex; only the
  // big file is compared with the helper.
  EXPECT_EQ(*file_sha256(tools.path / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(*file_sha256(tools.path / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*file_sha256(tools.path / "big"), sha256_hex(big));
  EXPECT_EQ(file_sha256(tools.path / "nada").error(), "não deu para conferir o arquivo: o arquivo ou a pasta não existe");
  EXPECT_EQ(file_sha256(tools.path).error(), "não deu para conferir o arquivo: o caminho é uma pasta");
}

TEST_F(Gmaps, ChoosingTheExecutable) {
  fs::create_directory(tools.path / "pasta");
  fs::copy_file(scraper, tools.path / "outro-nome");
  fs::copy_file(scraper, tools.path / "sem-x");
  // The right bytes without the execute bit. The answer is the "pick" message, so good contents
  // don't make up for a file that can't run.
  fs::permissions(tools.path / "sem-x", fs::perms::owner_read | fs::perms::owner_write);
  // One added newline is enough to change the digest. The file is made executable, so the digest
  // is the only thing left to refuse it for.
  std::ofstream(tools.path / "outro") << scraper_bytes << "\n";
  fs::permissions(tools.path / "outro", fs::perms::owner_all);
  fs::create_symlink(scraper, tools.path / "atalho");
  struct Case {
    std::string path;
    std::string want;  // empty: accepted
  } cases[] = {
      {"  " + scraper.string() + "  ", ""},
      {(tools.path / "outro-nome").string(), ""},
      {(tools.path / "atalho").string(), ""},
      {(tools.path / "pasta").string(), pick},
      {(tools.path / "sem-x").string(), pick},
      {(tools.path / "nada").string(), pick},
      {"   ", pick},
      {(tools.path / "outro").string(), wrong},
      // The system would read only the text before the NUL, which names the accepted file.
      {scraper.string() + std::string("\0.txt", 5), pick},
      {scraper.string() + std::string("\0", 1), pick},
  };
  for (const auto& c : cases) {
    Answer a = send_json("prospect_gmaps_set", Json{{"path", c.path}});
    if (c.want.empty()) {
      EXPECT_TRUE(a.ok) << c.path << " " << a.text;
      // What gets stored is the trimmed path as typed. For the symbolic link that is the link's
      // own path, not the file it leads to.
      EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'prospect.gmapsPath'"),
                json_write(Json(trim_unicode_space(c.path))));
    } else {
      EXPECT_EQ(a.text, c.want) << c.path;
    }
  }
  // Three of the cases are accepted, which gives three rows; refused choices leave no trace in the
  // audit log.
  EXPECT_EQ(column("SELECT detail FROM audit_log WHERE action = 'prospect.gmaps.set'"),
            std::vector<std::string>(3, R"({"version":"v1.18.1"})"));

  set_path(scraper.string());
  Json s = status();
  EXPECT_EQ(s["ready"], true);
  EXPECT_EQ(s["error"], nullptr);
  // The choice outlives the file: the path is still reported, but the check is made again on each
  // status call, so ready turns false.
  fs::remove(scraper);
  s = status();
  EXPECT_EQ(s["path"], scraper.string());
  EXPECT_EQ(s["ready"], false);
  EXPECT_EQ(s["error"], pick);

  // A stored path holding a NUL is not the file before it.
  fs::copy_file(tools.path / "outro-nome", scraper);
  // The length is passed because a plain literal would end at its first NUL and quietly turn this
  // into the valid path.
  setting_raw("prospect.gmapsPath", json_write(Json(scraper.string() + std::string("\0x", 2))));
  EXPECT_EQ(status()["ready"], false);
  EXPECT_EQ(status()["error"], pick);
  EXPECT_EQ(search().text, pick);
  EXPECT_TRUE(fs::is_empty(tmpdir.path));

  // An empty text counts as set, and fails the check.
  setting_raw("prospect.gmapsPath", R"("")");
  EXPECT_EQ(status()["error"], pick);
  EXPECT_EQ(search().text, pick);
  // Unlike a search with no path set, the two searches refused by the file check have already
  // created their campaign. They share scope, segment and city, so there is one row and not two.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns"), 1);
}

TEST_F(Gmaps, DownloadInstallsTheCheckedFileOnce) {
  release->redirect("/release", "/hop1");
  release->redirect("/hop1", "/final");
  release->body("/final", scraper_bytes);
  EXPECT_EQ(ok("prospect_gmaps_download"), json_write(Json(target().string())));
  EXPECT_EQ(file_text(target()), scraper_bytes);
  EXPECT_EQ(fs::status(target()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(dir / "bin" / "download.tmp"));
  EXPECT_EQ(text("SELECT value FROM settings WHERE key = 'prospect.gmapsPath'"), json_write(Json(target().string())));
  // One request for each step: /release, /hop1 and /final.
  EXPECT_EQ(release->requests().size(), 3u);
  for (const auto& r : release->requests()) EXPECT_EQ(r.user_agent, "") << r.path;

  // The installed file already has the right digest, so the second call answers without any
  // request. It still writes its own audit row, hence two below.
  EXPECT_EQ(ok("prospect_gmaps_download"), json_write(Json(target().string())));
  EXPECT_EQ(release->requests().size(), 3u);
  EXPECT_EQ(column("SELECT detail FROM audit_log WHERE action = 'prospect.gmaps.download'"),
            std::vector<std::string>(2, R"({"version":"v1.18.1"})"));
  EXPECT_EQ(status()["ready"], true);

  // Another file in place of the target is replaced by a fresh download.
  std::ofstream(target()) << "velho";
  EXPECT_TRUE(send("prospect_gmaps_download").ok);
  EXPECT_EQ(file_text(target()), scraper_bytes);
  // The three earlier requests plus three new ones: a target with other contents goes through the
  // full download again.
  EXPECT_EQ(release->requests().size(), 6u);
}

TEST_F(Gmaps, DownloadRefusals) {
  // 120 * 1024 * 1024 bytes. A body of exactly this size passes the size check and fails on its
  // digest; one byte more is refused for its size. The two different messages pin the boundary.
  const size_t limit = 125829120;
  release->sized("/exact", limit);
  release->sized("/over", limit + 1);
  release->status("/missing", 404);
  release->cut("/cut", 1 << 20, 300000);
  // Builds the chain /r1 to /r7. Starting at /r1 takes six redirects to reach the file and is
  // refused; starting at /r2 takes five and succeeds at the end of the test.
  for (int i = 1; i <= 6; ++i) release->redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
  release->body("/r7", scraper_bytes);
  struct Case {
    const char* path;
    std::string want;
    bool prefix;
  } cases[] = {
      {"/exact", "o arquivo baixado não bate com a versão conferida; ele foi apagado e nada foi instalado", false},
      {"/over", "o arquivo baixado é maior do que o esperado; nada foi instalado", false},
      {"/missing", "não deu para baixar do GitHub: ", true},
      {"/r1", "não deu para baixar do GitHub: ", true},  // six redirects
      {"/cut", "o download parou no meio: ", true},
      {"/full", "o download parou no meio: o disco está cheio", false},
  };
  release->body("/full", scraper_bytes);
  for (const auto& c : cases) {
    setenv("QUORVELLE_TEST_GMAPS_URL", release->url(c.path).c_str(), 1);
    // A disk that fills up: the half file is written where every write fails.
    if (std::string(c.path) == "/full") {
      // /dev/full accepts being opened and fails each write with "no space left". Placing a link
      // to it where the half file goes makes the disk look full without filling one. This case is
      // last in the table.
      fs::create_directories(dir / "bin");
      fs::create_symlink("/dev/full", dir / "bin" / "download.tmp");
    }
    Answer a = send("prospect_gmaps_download");
    EXPECT_FALSE(a.ok) << c.path;
    if (c.prefix)
      EXPECT_EQ(a.text.rfind(c.want, 0), 0u) << c.path << " → " << a.text;
    else
      EXPECT_EQ(a.text, c.want) << c.path;
    EXPECT_FALSE(fs::exists(target())) << c.path;
    // symlink_status looks at the link itself. A plain exists would follow it and say nothing
    // about a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "bin" / "download.tmp"))) << c.path;
  }
  EXPECT_EQ(text("SELECT COUNT(*) FROM settings WHERE key = 'prospect.gmapsPath'"), "0");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  // Five redirects are followed.
  setenv("QUORVELLE_TEST_GMAPS_URL", release->url("/r2").c_str(), 1);
  EXPECT_TRUE(send("prospect_gmaps_download").ok);
}

TEST_F(Gmaps, StartClearsAHalfDownloadNobodyWrites) {
  const fs::path half = dir / "bin" / "download.tmp";
  fs::create_directories(half.parent_path());
  std::ofstream(half) << "metade";
  {
    // A download still running (here or in another process) holds it.
    const int held = ::open(half.c_str(), O_RDONLY | O_CLOEXEC);
    // flock ties the lock to this open of the file, not to the process, so another open in the
    // same process is blocked as well. That lets the test play the part of a second program.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    gmaps_leftovers_clear(dir);
    ::close(held);
    EXPECT_EQ(file_text(half), "metade");
  }
  gmaps_leftovers_clear(dir);
  EXPECT_FALSE(fs::exists(half));
  // Clearing must remove the link and leave what it points to alone, which the check on /dev/full
  // confirms.
  fs::create_symlink("/dev/full", half);
  gmaps_leftovers_clear(dir);
  EXPECT_FALSE(fs::exists(fs::symlink_status(half)));
  EXPECT_TRUE(fs::exists("/dev/full"));
  gmaps_leftovers_clear(dir / "nada");  // no folder: nothing to do
}

TEST_F(Gmaps, OneDownloadAtATime) {
  release->body("/release", scraper_bytes, 1500);
  auto first = std::async(std::launch::async, [&] { return send("prospect_gmaps_download"); });
  // Up to four seconds for the first request to arrive. Calling again before that might find no
  // download under way.
  for (int i = 0; i < 200 && release->requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(release->requests().size(), 1u);
  EXPECT_EQ(err("prospect_gmaps_download"), "já tem um download rodando; espere ele terminar");
  EXPECT_TRUE(first.get().ok);
  // Still one request, so the refused call never reached the server.
  EXPECT_EQ(release->requests().size(), 1u);
  EXPECT_TRUE(send("prospect_gmaps_download").ok);  // the flag is clear again
}

// Two programs on one data folder downloading at once: the second is told at once that a download
// is running and never touches the first one's half file; the first installs the checked file.
TEST_F(Gmaps, OneDownloadAtATimeAcrossPrograms) {
  // The server holds back the rest of the body until let_go, so the first program stays midway for
  // as long as the test needs.
  release->held("/release", scraper_bytes, scraper_bytes.size() / 2);
  TempDir home{"gmaps-dois"};
  const fs::path data = home.path / "dev.quorvelle.app.teste";
  // Files used as signals between the test and the shell script: the test creates the first to let
  // the second program start, and the script creates the other once that program has ended.
  const fs::path go = home.path / "segue", second_done = home.path / "segundo-fim";
  auto in_home = [&](const std::string& name) { return "'" + (home.path / name).string() + "'"; };
  const std::string call = std::string(QUORVELLE_BIN) + " --test-mode call prospect_gmaps_download";
  const fs::path script = home.path / "dois.sh";
  // The first call runs in the background. The script then waits for the signal, at most 3000 *
  // 0.02 = 60 seconds, runs the second call in the foreground, signals its end and waits for the
  // first. Each exit code goes to a file, because the script's own status comes from the final
  // wait and says nothing about either call.
  std::ofstream(script) << "(" << call << " >" << in_home("saida1") << " 2>" << in_home("erros1") << "; echo $? >"
                        << in_home("status1") << ") &\n"
                        << "n=0; until [ -e " << in_home("segue")
                        << " ] || [ $n -ge 3000 ]; do sleep 0.02; n=$((n+1)); "
                        << "done\n"
                        << call << " >" << in_home("saida2") << " 2>" << in_home("erros2") << "; echo $? >"
                        << in_home("status2") << "\n"
                        << "touch " << in_home("segundo-fim") << "\nwait\n";
  // The shell returns only when both programs have ended, so it runs on another thread while this
  // one steers them.
  auto run = std::async(std::launch::async, [&] { return keyring_shell(home.path, "sh '" + script.string() + "'"); });
  auto within_a_minute = [](const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  // The first is midway: its half file holds the first bytes.
  EXPECT_TRUE(within_a_minute([&] { return fs::exists(data / "bin" / "download.tmp"); }));
  std::ofstream(go) << "";
  EXPECT_TRUE(within_a_minute([&] { return fs::exists(second_done); }));
  // Released only after the second program has ended, so the two surely overlapped. The waits
  // above use EXPECT and not ASSERT, so this line is reached even when one of them fails and the
  // first program isn't left hanging.
  release->let_go();
  Outcome r = run.get();
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path installed = data / "bin" / "google-maps-scraper-v1.18.1";
  EXPECT_EQ(file_text(home.path / "status1"), "0\n") << file_text(home.path / "erros1");
  EXPECT_EQ(file_text(home.path / "saida1"), json_write(Json(installed.string())) + "\n");
  EXPECT_EQ(file_text(home.path / "status2"), "1\n") << file_text(home.path / "saida2");
  EXPECT_EQ(file_text(home.path / "erros2"), "já tem um download rodando; espere ele terminar\n");
  EXPECT_EQ(file_text(installed), scraper_bytes);
  EXPECT_EQ(release->requests().size(), 1u) << "the second never downloaded";
}

TEST_F(Gmaps, Pacing) {
  set_path(scraper.string());
  const int64_t id = ok_id("prospect_campaign_ensure", R"({"scope":"personal","segment":"a","city":"b"})");
  // A campaign of another scope, stamped 1000 seconds ago. Its wait must stay 0 whatever happens
  // in "personal", as pacing is counted per scope.
  ok_id("prospect_campaign_ensure", R"({"scope":"org:x","segment":"a","city":"b"})");
  exec("UPDATE prospect_campaigns SET searched_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1000 seconds')");
  // The pause is 120 seconds from the latest search: 30 seconds ago leaves 90, and 120 or more
  // leaves 0. A stamp 60 seconds in the future gives 120 + 60 = 180, so it isn't cut down to 120.
  struct Case {
    const char* offset;
    int64_t low, high;  // the wait, allowing a second for a slow machine
  } cases[] = {{"-30 seconds", 89, 90}, {"-120 seconds", 0, 0}, {"-500 seconds", 0, 0}, {"+60 seconds", 179, 180}};
  for (const auto& c : cases) {
    exec("UPDATE prospect_campaigns SET searched_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '" + std::string(c.offset) +
         "') WHERE id = " + std::to_string(id));
    const int64_t wait = status()["waitSecs"];
    EXPECT_GE(wait, c.low) << c.offset;
    EXPECT_LE(wait, c.high) << c.offset;
    EXPECT_EQ(status("org:x")["waitSecs"], 0) << c.offset;
    if (c.high > 0) {
      // The stamped campaign is "a" in "b" while this search is for another segment and city, and
      // it is refused all the same: the pause covers the whole scope.
      Answer a = search();
      EXPECT_TRUE(std::regex_match(a.text, std::regex("espere [0-9]+ s antes da próxima busca \\(ritmo para o Google "
                                                      "não bloquear\\)")))
          << a.text;
      // Reads the number right after "espere "; atoll stops at the space that follows it.
      const int64_t told = std::atoll(a.text.c_str() + std::string("espere ").size());
      EXPECT_GE(told, c.low) << a.text;
      EXPECT_LE(told, c.high) << a.text;
    }
  }
  EXPECT_EQ(send_json("prospect_gmaps_status", Json{{"scope", "ninguém"}}).text, "escopo inválido");
}

TEST_F(Gmaps, SearchRunsTheScraperInAFreshWorkFolder) {
  set_path(scraper.string());
  EXPECT_EQ(search().text, R"({"inserted":2,"already":0,"similar":0,"skipped":0})");
  const std::vector<std::string> args = args_seen();
  ASSERT_EQ(args.size(), 12u);
  // The work folder's name is random, so it is taken from the value of -input and then checked for
  // its parent and its 24 hex digits.
  const fs::path folder = fs::path(args[1]).parent_path();
  EXPECT_EQ(folder.parent_path(), tmpdir.path);
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("quorvelle-gmaps-[0-9a-f]{24}"))) << folder;
  EXPECT_EQ(args, (std::vector<std::string>{"-input", (folder / "busca.txt").string(), "-results",
                                            (folder / "resultado.csv").string(), "-depth", "5", "-lang", "pt", "-c",
                                            "2", "-exit-on-inactivity", "2m"}));
  EXPECT_EQ(file_text(tools.path / "cwd"), folder.string() + "\n");
  // Read from the copy the fake leaves in tools, since the work folder is already deleted by now.
  // The query is the trimmed segment and city joined by " em ".
  EXPECT_EQ(file_text(tools.path / "busca.txt"), "academias em Americana, SP\n");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::is_empty(tmpdir.path));

  EXPECT_EQ(text("SELECT segment || '|' || city || '|' || (searched_at IS NOT NULL) FROM prospect_campaigns"),
            "academias|Americana, SP|1");
  const std::string campaign = text("SELECT id FROM prospect_campaigns");
  EXPECT_EQ(column("SELECT name || '|' || city || '|' || district || '|' || source || '|' || campaign_id FROM leads "
                   "ORDER BY id"),
            (std::vector<std::string>{"Academia Fit|Americana|Centro|gmaps|" + campaign,
                                      "Corpo Livre|Americana|Jardim|gmaps|" + campaign}));
  EXPECT_EQ(text("SELECT detail FROM audit_log WHERE action = 'prospect.gmaps.search'"),
            R"({"found":2,"inserted":2,"scope":"personal"})");
  EXPECT_EQ(status()["running"], false);
}

TEST_F(Gmaps, Depth) {
  set_path(scraper.string());
  // Null stands for leaving the field out, which gives 5. Other whole numbers are brought into 1
  // to 20: 0 and -1 become 1, and 50 becomes 20.
  struct Case {
    Json depth;
    const char* want;
  } cases[] = {{nullptr, "5"}, {0, "1"}, {-1, "1"}, {1, "1"}, {2, "2"}, {20, "20"}, {50, "20"}};
  for (const auto& c : cases) {
    unpace();
    Json extra = Json::object();
    if (!c.depth.is_null()) extra["depth"] = c.depth;
    ASSERT_TRUE(search(extra).ok) << c.depth;
    EXPECT_EQ(args_seen().at(5), c.want) << c.depth;
  }
  unpace();
  // A fraction is refused rather than rounded, and 1e19 is beyond the largest 64-bit signed
  // integer, about 9.2e18, so it is refused rather than clamped to 20. Both messages name the
  // field.
  EXPECT_NE(search(Json{{"depth", 2.5}}).text.find("depth"), std::string::npos);
  EXPECT_NE(search(Json{{"depth", 1e19}}).text.find("depth"), std::string::npos);
}

TEST_F(Gmaps, ScraperOutcomes) {
  set_path(scraper.string());
  // A heading with no rows. Reading it counts as a search that worked and found nothing, which is
  // a different answer from having no usable result.
  std::ofstream(tools.path / "fixture.csv") << "title,phone\n";
  struct Case {
    const char* mode;
    std::string want;
  } cases[] = {
      {"fail-file", R"({"inserted":0,"already":0,"similar":0,"skipped":0})"},
      {"fail", "a busca no Google Maps falhou. Tente de novo em alguns minutos."},
      {"empty", "a busca terminou sem resultado. Talvez o Google tenha limitado: espere alguns minutos."},
      {"bad-utf8", "a busca terminou sem resultado. Talvez o Google tenha limitado: espere alguns minutos."},
  };
  for (const auto& c : cases) {
    unpace();
    mode(c.mode);
    EXPECT_EQ(search().text, c.want) << c.mode;
    // Failed runs are stamped too, so the search right after is told to wait instead of starting
    // the scraper again.
    EXPECT_EQ(text("SELECT searched_at IS NOT NULL FROM prospect_campaigns"), "1") << c.mode;
    EXPECT_EQ(search().text.rfind("espere ", 0), 0u) << c.mode;
    EXPECT_TRUE(fs::is_empty(tmpdir.path)) << c.mode;
    EXPECT_FALSE(gmaps_search_running()) << c.mode;
  }
  // Four runs but one row: only the run that ended with a count is written to the audit log.
  EXPECT_EQ(column("SELECT detail FROM audit_log WHERE action = 'prospect.gmaps.search'"),
            std::vector<std::string>{R"({"found":0,"inserted":0,"scope":"personal"})"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM leads"), 0);
}

TEST_F(Gmaps, RunLimitKillsAndReapsTheChild) {
  mode("sleep");
  const auto started = std::chrono::steady_clock::now();
  // Called directly and not through the dispatcher, so that the run can be given a short limit and
  // the child belongs to this thread, which own_children relies on. The message still says twelve
  // minutes, as its text doesn't follow the limit passed in.
  auto r = gmaps_run(scraper.string(), "academias em Rio", 5, 300, 20);
  EXPECT_EQ(r.ok() ? "" : r.error(), "a busca passou de 12 minutos e foi interrompida");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(own_children(), "");
  EXPECT_TRUE(fs::is_empty(tmpdir.path));

  auto missing = gmaps_run((tools.path / "nada").string(), "x em y", 5, 300, 20);
  EXPECT_EQ(missing.ok() ? "" : missing.error(), "não deu para abrir o executável: o arquivo ou a pasta não existe");
  EXPECT_TRUE(fs::is_empty(tmpdir.path));

  setenv("TMPDIR", (tmpdir.path / "nada").c_str(), 1);
  auto no_tmp = gmaps_run(scraper.string(), "x em y", 5, 300, 20);
  EXPECT_EQ(no_tmp.ok() ? "" : no_tmp.error(),
            "não deu para usar a pasta temporária do sistema: o arquivo ou a pasta não existe");
}

TEST_F(Gmaps, TheSearchRunsTheBytesItChecked) {
  // Another program is renamed over the checked one again and again while searches run.
  const fs::path ran = tools.path / "impostor-ran";
  const fs::path impostor = tools.path / "impostor";
  // The impostor's only act is to create a file, so that file's existence tells whether it was
  // ever run, even once.
  std::ofstream(impostor) << "#!/bin/sh\n: >'" << ran.string() << "'\n";
  fs::permissions(impostor, fs::perms::owner_all);
  const fs::path good = tools.path / "good";
  fs::copy_file(scraper, good);
  set_path(scraper.string());
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const fs::path next = tools.path / "next";
    for (bool flip = false; !done; flip = !flip) {
      std::error_code ec;
      // Linking under a spare name and renaming over the target swaps the file in one step, so the
      // path names one whole program or the other, never a half-written one. The sources must
      // alternate: a rename between two links to the same file does nothing and would leave "next"
      // in the way.
      fs::create_hard_link(flip ? impostor : good, next, ec);
      fs::rename(next, scraper, ec);
    }
  });
  int searched = 0, refused = 0;
  for (int i = 0; i < 40; ++i) {
    unpace();
    Answer a = search();
    // Either answer is right, depending on which file was in place when it was checked. How the 40
    // split depends on timing, so only the sum is tested; the real proof is that the impostor
    // never ran.
    if (a.ok)
      ++searched;
    else if (a.text == wrong)
      ++refused;
    else
      ADD_FAILURE() << a.text;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(searched + refused, 40);
  EXPECT_FALSE(fs::exists(ran));
}

TEST_F(Gmaps, AStopEndsTheScraperAndItsFolder) {
  set_path(scraper.string());
  mode("sleep");
  auto running = std::async(std::launch::async, [&] { return search(); });
  ASSERT_TRUE(eventually([&] { return fs::exists(tools.path / "pid") && !fs::is_empty(tmpdir.path); }));
  const pid_t pid = std::atoi(file_text(tools.path / "pid").c_str());
  // The pid file appears before the arguments are written, so waiting for both makes sure the
  // script is well under way when it is stopped.
  ASSERT_TRUE(eventually([&] { return file_text(tools.path / "args") != ""; }));
  // Returns only once the child is reaped and the folder deleted, so the checks below don't wait.
  // A zombie would still have its /proc entry and fail the first one.
  gmaps_search_stop();
  // Ended and reaped at once, its folder gone.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
  EXPECT_TRUE(fs::is_empty(tmpdir.path));
  EXPECT_EQ(running.get().text, "a busca foi interrompida porque o Quorvelle está fechando");
  EXPECT_FALSE(gmaps_search_running());
  gmaps_search_stop();  // nothing running: nothing to do
  unpace();
  mode("ok");
  // A stop ends the running search only; it doesn't block later ones.
  EXPECT_TRUE(search().ok);
}

TEST_F(Gmaps, TheScraperDiesWithTheProgram) {
  mode("sleep");
  // A program that starts the scraper and, once the scraper runs, ends without stopping it, as a
  // kill -9 would. Ending before the scraper got as far as its pid file would prove nothing.
  const std::string pid_file = (tools.path / "pid").string();
  const pid_t program = fork();
  if (program == 0) {
    // _exit leaves without running destructors, so `child` gets no chance to stop the scraper, and
    // its death must come from the system. The loop waits at most 3000 * 10 ms = 30 seconds for
    // the pid file to have contents.
    auto child = platform::Child::start({scraper.string()}, tools.path);
    struct stat st {};
    for (int i = 0; child && i < 3000 && !(::stat(pid_file.c_str(), &st) == 0 && st.st_size > 0); ++i) ::usleep(10000);
    ::_exit(child ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(eventually([&] { return file_text(tools.path / "pid") != ""; }));
  const pid_t pid = std::atoi(file_text(tools.path / "pid").c_str());
  // The scraper is a grandchild, so this process can't wait on it and has to poll. A zombie counts
  // as dead, since reaping it is up to whichever process adopted it.
  EXPECT_TRUE(eventually([&] { return !alive(pid); })) << pid;
}

TEST_F(Gmaps, StartClearsTheWorkFoldersOfSearchesKilledMidway) {
  const fs::path left = tmpdir.path / "quorvelle-gmaps-0123456789abcdef01234567";
  const fs::path held = tmpdir.path / "quorvelle-gmaps-fedcba9876543210fedcba98";
  // This name lacks the 24 hex digits of a work folder, so it must survive both clearings even
  // though it starts the same way and nobody holds it.
  const fs::path other = tmpdir.path / "quorvelle-gmaps-outra";
  for (const fs::path& f : {left, held, other}) {
    fs::create_directory(f);
    std::ofstream(f / "busca.txt") << "academias em Americana\n";
  }
  // The link's name does look like a work folder. Clearing must not follow it and delete the
  // contents of the held folder behind it.
  fs::create_directory_symlink(held, tmpdir.path / "quorvelle-gmaps-aaaaaaaaaaaaaaaaaaaaaaaa");
  // A search still running in another process holds its folder.
  const int hold = ::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(hold, LOCK_EX), 0);
  gmaps_leftovers_clear(dir);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(held / "busca.txt"));
  EXPECT_TRUE(fs::exists(other / "busca.txt"));
  ::close(hold);
  gmaps_leftovers_clear(dir);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(Gmaps, OneSearchAtATime) {
  set_path(scraper.string());
  mode("hold");
  auto first = std::async(std::launch::async, [&] { return search(); });
  for (int i = 0; i < 500 && !fs::exists(tools.path / "started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(tools.path / "started"));
  EXPECT_TRUE(status()["running"]);
  EXPECT_EQ(err("prospect_gmaps_download"), "tem uma busca rodando; espere ela terminar");
  // The download is refused before it creates its folder or sends a request.
  EXPECT_FALSE(fs::exists(dir / "bin"));
  EXPECT_TRUE(release->requests().empty());
  EXPECT_EQ(search(Json::object(), "org:outra").text, "já tem uma busca rodando; espere ela terminar");
  // The refused search had already stored its campaign, but it isn't stamped: the same scope can
  // search further down without being told to wait.
  EXPECT_EQ(count("SELECT COUNT(*) FROM prospect_campaigns WHERE scope = 'org:outra'"), 1);
  // An empty file with this name tells the fake to stop holding and finish.
  std::ofstream(tools.path / "release");
  EXPECT_TRUE(first.get().ok);
  EXPECT_FALSE(status()["running"]);

  // Clear after a failed run too.
  mode("fail");
  EXPECT_EQ(search(Json::object(), "org:outra").text,
            "a busca no Google Maps falhou. Tente de novo em alguns minutos.");
  EXPECT_FALSE(gmaps_search_running());
  mode("ok");
  // A scope not used before, because "personal" and "org:outra" were both stamped by the runs
  // above and would be paced.
  EXPECT_TRUE(search(Json::object(), "org:terceira").ok);
}

}  // namespace
