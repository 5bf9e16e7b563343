// Updates: minisign verification, versions, placeholders, the check against a fake service,
// and the install modes with a recording fake installer and a recording fake xdg-open.
#include "update.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "fakes/update_server.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

// Tests compare this whole text, so one constant serves every signature refusal during an install:
// wrong key, altered bytes, malformed signature, or a kept file that changed later.
const std::string signature_message =
    "a assinatura da atualização não confere: o arquivo baixado não é o original. Nada foi instalado.";

// Truncates an existing file. The temporary stream closes at the end of the statement, so the
// bytes are on disk before minisign or a started script reads them. A new file gets no execute
// permission, which some tests rely on and others must add.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string base64(const std::string& bytes) {
  // The encoded length counts a terminating NUL: 3 bytes give 4 characters plus the NUL, so 5.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// ASSERT_EQ needs a function returning void, hence the separate helper. On failure it records a
// fatal failure and leaves this function, not its caller. The command's output is dropped, so the
// message carries the command itself.
void run_or_fail(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A minisign key pair made with the minisign tool in `dir`.
struct Keys {
  // Both paths go unquoted into shell commands, so the folder and the name must hold no spaces or
  // shell characters.
  fs::path pub, sec;
  Keys(const fs::path& dir, const std::string& name) : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
    // -W makes a secret key without a password; otherwise minisign would stop and prompt for one.
    run_or_fail("minisign -G -W -p " + pub.string() + " -s " + sec.string());
  }
  std::string pub_file() const { return file_text(pub); }
  // The form the build setting holds: the Base64 text of the public-key file.
  std::string pub_base64() const { return base64(pub_file()); }
  // The bare key line.
  std::string pub_line() const {
    // The key is the second line, after the comment line. For "ab\ncdef\n" the first newline is at
    // 2 and the next at 7, so the result is 7 - 2 - 1 = 4 characters from position 3: "cdef".
    std::string f = pub_file();
    auto nl = f.find('\n');
    return f.substr(nl + 1, f.find('\n', nl + 1) - nl - 1);
  }
  // The signature file text of `file`; `legacy` signs the file itself instead of its hash.
  std::string sign(const fs::path& file, bool legacy = false, const std::string& comment = "lançamento") const {
    // The signature path is the same for each signing of one file, so a second call replaces the
    // first signature. Callers therefore get the text, not the path, and can hold several
    // signatures of one file at once.
    fs::path sig = file;
    sig += ".minisig";
    fs::remove(sig);
    // The comment sits between single quotes in the shell command, so it must not contain one
    // itself.
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sec.string() + " -m " +
                      file.string() + " -x " + sig.string() + " -t '" + comment + "'";
    // A failed signing gives an empty string, which callers can check before using it.
    if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return {};
    return file_text(sig);
  }
};

// Saves an environment variable and puts it back on destruction.
struct EnvGuard {
  // An empty `saved` means the variable was not set at all, so the destructor removes it instead
  // of leaving it set to nothing. The value is copied because a later setenv may invalidate the
  // pointer from getenv.
  std::string name;
  std::optional<std::string> saved;
  explicit EnvGuard(std::string n) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) saved = v;
  }
  ~EnvGuard() {
    if (saved)
      setenv(name.c_str(), saved->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Installers and the browser opener run as separate processes, so their record files appear some
// time after the call returns. Existence is enough to wait for, because the scripts write to a
// .tmp name first and rename it when complete. The steady clock keeps the limit right if the
// system time changes.
bool wait_for(const fs::path& p, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(p)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A final newline adds no empty last item: "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------------------------------------

TEST(Minisign, VerifiesAsMinisignDoes) {
  // sodium_init returns 1 when the library was already initialised, so the check is for a
  // non-negative result and not for 0.
  ASSERT_GE(sodium_init(), 0);
  TempDir dir;
  Keys keys(dir.path, "oficial");
  Keys other(dir.path, "outra");
  const std::string content = "conteúdo do instalador\n";
  write_text(dir.path / "f", content);
  const std::string hashed = keys.sign(dir.path / "f");
  const std::string legacy = keys.sign(dir.path / "f", true);
  const std::string by_other = other.sign(dir.path / "f");
  ASSERT_FALSE(hashed.empty());
  // The comment line's key id is printed without leading zeros, so only the key line has a fixed size.
  ASSERT_EQ(keys.pub_line().size(), 56u);

  // The trusted comment changed after signing: the file signature still holds, the global one not.
  std::string forged_comment = hashed;
  // The newline in the search keeps it from matching inside "untrusted comment: " on the first
  // line; adding 1 steps past it. If nothing is found, npos + 1 wraps to 0 and the comparison
  // below fails on the first line.
  auto tc = forged_comment.find("\ntrusted comment: ") + 1;
  // The length is in bytes: 17 for "trusted comment: " and 11 for "lançamento", whose ç takes two.
  ASSERT_EQ(forged_comment.compare(tc, 28, "trusted comment: lançamento"), 0);
  forged_comment.replace(tc, std::string("trusted comment: lançamento").size(), "trusted comment: outro texto");

  // The key may come as the Base64 of the key file, the file text or the bare key line, and the
  // signature as file text or its Base64. The failing rows pin which message each kind of mismatch
  // gets, so a wrong key is told apart from an altered file.
  struct Case {
    const char* name;
    std::string pubkey, signature, bytes;
    const char* error;  // nullptr: verifies
  } cases[] = {
      {"hashed signature, Base64 key file", keys.pub_base64(), hashed, content, nullptr},
      {"legacy signature", keys.pub_base64(), legacy, content, nullptr},
      {"signature as Base64 text", keys.pub_base64(), base64(hashed), content, nullptr},
      {"key file text", keys.pub_file(), hashed, content, nullptr},
      {"bare key line", keys.pub_line(), hashed, content, nullptr},
      {"altered file", keys.pub_base64(), hashed, content + "x", "a assinatura minisign não confere com o arquivo"},
      {"altered file, legacy", keys.pub_base64(), legacy, "x" + content,
       "a assinatura minisign não confere com o arquivo"},
      {"other key", keys.pub_base64(), by_other, content, "a assinatura minisign foi feita com outra chave"},
      {"forged trusted comment", keys.pub_base64(), forged_comment, content,
       "o comentário confiável da assinatura minisign não confere"},
      {"signature not Base64", keys.pub_base64(), "isto não é uma assinatura", content,
       "assinatura minisign inválida: não é Base64"},
      {"signature of two lines", keys.pub_base64(), "untrusted comment: x\nRUQ=", content,
       "assinatura minisign inválida: formato desconhecido"},
      {"empty key", "", hashed, content, "o atualizador não tem chave pública minisign configurada"},
      {"key not Base64", "???", hashed, content, "chave pública minisign inválida: não é Base64"},
      {"key of wrong length", base64("Ed1234"), hashed, content, "chave pública minisign com tamanho inválido"},
  };
  for (const auto& c : cases) {
    auto r = minisign_verify(c.pubkey, c.signature, c.bytes);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
    } else {
      // An assertion, not an expectation: the error text can be read only from a failed result, so
      // the test must stop here if verification passed.
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
      EXPECT_NE(r.error().find("minisign"), std::string::npos) << c.name;
    }
  }
}

// The rows follow semantic version precedence. A pre-release is below its release (0.3.1-rc.1 <
// 0.3.1), numeric parts compare as numbers (beta.11 > beta.2), a word beats a number (beta > 1),
// and a longer list wins over its own prefix. Build metadata does not count. A leading v is
// accepted, but leading zeros, missing parts and trailing spaces are errors.
TEST(UpdateVersion, SemanticVersionPrecedence) {
  struct Case {
    const char* candidate;
    const char* current;
    int want;  // 1 newer, 0 not newer, -1 error
  } cases[] = {
      {"0.3.2", "0.3.1", 1},
      {"0.3.1", "0.3.1", 0},
      {"0.3.0", "0.3.1", 0},
      {"0.4.0-beta", "0.3.1", 1},
      {"0.3.1-rc.1", "0.3.1", 0},
      {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", 0},
      {"1.0.0-beta.11", "1.0.0-beta.2", 1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.0-beta", "1.0.0-1", 1},
      {"v0.3.2", "0.3.1", 1},
      {"0.3.1+build.7", "0.3.1", 0},
      {"10.0.0", "9.9.9", 1},
      {"0.3", "0.3.1", -1},
      {"01.2.3", "0.3.1", -1},
      {"x", "0.3.1", -1},
      {"", "0.3.1", -1},
      {"1.2.3-", "0.3.1", -1},
      {"1.2.3-01", "0.3.1", -1},
      {"1.2.3 ", "0.3.1", -1},
  };
  for (const auto& c : cases) {
    auto r = update_version_newer(c.candidate, c.current);
    // Rows marked -1 check only that there is an error, not its wording.
    if (c.want < 0) {
      EXPECT_FALSE(r.ok()) << c.candidate;
    } else {
      // The result is dereferenced next, so a failure has to end the test here.
      ASSERT_TRUE(r.ok()) << c.candidate << ": " << r.error();
      EXPECT_EQ(*r, c.want == 1) << c.candidate << " vs " << c.current;
    }
  }
}

TEST(UpdateEndpoint, PlaceholdersReplacedAsWrittenAndPercentEncoded) {
  // A platform written by hand keeps the wanted addresses the same on any machine; the real
  // platform is checked separately at the end.
  UpdatePlatform p{"linux-x86_64", "x86_64", "unknown"};
  struct Case {
    const char* endpoint;
    const char* want;
  } cases[] = {
      {"https://h/downloads/latest.json", "https://h/downloads/latest.json"},
      {"https://h/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}",
       "https://h/linux-x86_64/x86_64/0.3.1?k=unknown"},
      {"https://h/%7B%7Btarget%7D%7D-%7B%7Bcurrent_version%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D",
       "https://h/linux-x86_64-0.3.1/x86_64/unknown"},
      {"https://h/{{arch}}{{arch}}", "https://h/x86_64x86_64"},
      {"https://h/{{other}}/{target}", "https://h/{{other}}/{target}"},
  };
  // %7B and %7D are the encoded braces, so both spellings of a placeholder are filled. Unknown
  // names and single braces stay as they were.
  for (const auto& c : cases) EXPECT_EQ(update_endpoint_fill(c.endpoint, "0.3.1", p), c.want) << c.endpoint;
  UpdatePlatform here = update_platform();
  EXPECT_EQ(here.target, "linux-" + here.arch);
  EXPECT_FALSE(here.bundle_type.empty());
}

TEST(UpdateTodos, CleanedItemsForThePage) {
  // The parse result is dereferenced without a check, so the manifests passed here must be valid
  // JSON.
  auto todos = [](const char* manifest) { return update_todos(*json_parse(manifest)); };
  using V = std::vector<std::string>;

  // Json::array() makes an empty list that push_back can extend. With 25 items, only the first 20
  // are kept and items 21 to 25 are dropped.
  Json many = {{"novidades", {{"todos", Json::array()}}}};
  for (int i = 1; i <= 25; ++i) many["novidades"]["todos"].push_back("item " + std::to_string(i));
  V first20;
  for (int i = 1; i <= 20; ++i) first20.push_back("item " + std::to_string(i));
  EXPECT_EQ(update_todos(many), first20);

  // Each round adds a number, an object, a blank text and one usable item, 88 entries in all with
  // 22 usable. The limit must count usable items: cutting to 20 entries before cleaning would
  // leave only items 1 to 5.
  Json mixed = {{"novidades", {{"todos", Json::array()}}}};
  for (int i = 1; i <= 22; ++i) {
    mixed["novidades"]["todos"].push_back(i);
    mixed["novidades"]["todos"].push_back(Json::object());
    mixed["novidades"]["todos"].push_back("   ");
    mixed["novidades"]["todos"].push_back("item " + std::to_string(i));
  }
  EXPECT_EQ(update_todos(mixed), first20);

  // 350 characters of two bytes make 700 bytes. The surrounding spaces, including the wide U+3000,
  // are trimmed before the cut; otherwise the two leading spaces would use up two of the 300
  // characters.
  std::string long_item;
  for (int i = 0; i < 350; ++i) long_item += "é";
  Json cut = {{"novidades", {{"todos", {"  " + long_item + "\u3000"}}}}};
  auto got = update_todos(cut);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], long_item.substr(0, 600));  // 300 characters of two bytes each

  EXPECT_EQ(todos(R"({"novidades":{"todos":["  Backup na nuvem  ","\u00a0\t\n","Tema\u00a0"]}})"),
            (V{"Backup na nuvem", "Tema"}));
  // A missing list or one of the wrong type gives an empty result and no error, so odd release
  // notes cannot hide an update. A list outside `novidades` is not used.
  EXPECT_EQ(todos(R"({"version":"0.3.2"})"), V{});
  EXPECT_EQ(todos(R"({"novidades":{"todos":"não é lista"}})"), V{});
  EXPECT_EQ(todos(R"({"novidades":["a"]})"), V{});
  EXPECT_EQ(todos(R"({"todos":["no lugar errado"]})"), V{});
}

// ---------------------------------------------------------------------------------------------
// Against the fake service.

struct Updates : ::testing::Test {
  // Members are built in this order and destroyed in reverse. The folder comes first because `tmp`
  // and `bin` are derived from its path, and `mode` precedes `app`, which keeps a pointer to it.
  TempDir dir;
  fs::path tmp = dir.path / "tmp";
  fs::path bin = dir.path / "bin";
  std::unique_ptr<Keys> keys;
  fakes::UpdateServer server;
  UpdaterConfig config;
  AppMode mode{true, "/tmp/quorvelle-sem-dados", false, std::nullopt};
  App app;
  std::mutex events_mutex;
  std::vector<std::pair<uint64_t, uint64_t>> events;
  // Exit statuses asked for by the updater. Recording them keeps the test process alive, and an
  // empty list shows that no exit was requested.
  std::vector<int> exits;
  // These save the variables while the fixture is being built, before SetUp changes them, and
  // restore them even when an assertion ends the test early.
  EnvGuard url_env{"QUORVELLE_UPDATE_URL"}, tmp_env{"TMPDIR"}, path_env{"PATH"};

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    fs::create_directories(tmp);
    fs::create_directories(bin);
    keys = std::make_unique<Keys>(dir.path, "oficial");
    // An address in this variable would replace the endpoint set below.
    unsetenv("QUORVELLE_UPDATE_URL");
    // Downloaded installers are written under TMPDIR. A private folder lets tests compare its
    // exact contents.
    setenv("TMPDIR", tmp.c_str(), 1);
    // The fake folder comes first so a fake xdg-open is found before a real one, while minisign,
    // sh and mv are still found in the rest of the path.
    setenv("PATH", (bin.string() + ":" + (path_env.saved ? *path_env.saved : "/usr/bin:/bin")).c_str(), 1);
    config.endpoints = {server.url("/downloads/latest.json")};
    config.pubkey = keys->pub_base64();
    config.releases_page = "https://exemplo.invalid/releases";
    // The fake service speaks plain http on this computer, which the updater refuses unless this
    // is set.
    config.loopback_http = true;
    app.mode = &mode;
    app.emit = [this](const std::string& event, const Json& payload) {
      ASSERT_EQ(event, "update-progress");
      // Checks the written text and not just the values: `done` must be the first key of the
      // payload, which reading the fields by name would not notice.
      ASSERT_EQ(json_write(payload).find("{\"done\":"), 0u) << json_write(payload);
      std::lock_guard<std::mutex> g(events_mutex);
      events.emplace_back(payload["done"].get<uint64_t>(), payload["total"].get<uint64_t>());
    };
    app.exit = [this](int status) { exits.push_back(status); };
  }

  // A fake installer that records how it was started in `<name>.rec` beside the test folder.
  std::string installer_script(const std::string& name) {
    // The script writes its own path and then its arguments, one per line, because printf repeats
    // the format for each one. Writing to .tmp and then moving it means wait_for cannot see a
    // half-written record. The text ends in a newline, so tests can append a line of # characters
    // as harmless padding.
    fs::path rec = dir.path / (name + ".rec");
    return "#!/bin/sh\n# " + name + "\nprintf '%s\\n' \"$0\" \"$@\" > '" + rec.string() + ".tmp' && mv '" +
           rec.string() + ".tmp' '" + rec.string() + "'\n";
  }
  fs::path record(const std::string& name) { return dir.path / (name + ".rec"); }

  // Publishes `installer` at /installer as release `version`, signed by `signer` (the
  // configured key by default); `entry` overrides how the manifest carries it.
  std::string publish(const std::string& version, const std::string& installer, const Keys* signer = nullptr,
                      bool chunked = false) {
    // minisign signs a file, so the installer is written out first; the server sends the same
    // bytes from memory.
    write_text(dir.path / "payload", installer);
    std::string sig = (signer ? signer : keys.get())->sign(dir.path / "payload");
    fakes::Reply file;
    file.body = installer;
    file.type = "application/octet-stream";
    // A chunked reply announces no length, which is how the progress test gets a total of 0.
    file.chunked = chunked;
    server.set("/installer", file);
    // The entry is filed under the target of the machine running the test, so the helper works on
    // other architectures too. The signature travels as Base64 of the signature file text.
    Json manifest = {
        {"version", version},
        {"notes", "Notas da versão"},
        {"platforms", {{update_platform().target, {{"url", server.url("/installer")}, {"signature", base64(sig)}}}}}};
    // The reply is built by hand because the local variable `manifest` hides the method of that
    // name here.
    fakes::Reply m;
    m.body = manifest.dump();
    server.set("/downloads/latest.json", m);
    // The plain signature text, not the Base64 form, so a test can put it in a manifest of its
    // own.
    return sig;
  }

  // Replaces only the manifest; whatever is published at /installer stays there.
  void manifest(const std::string& body, int status = 200) {
    fakes::Reply m;
    m.status = status;
    m.body = body;
    server.set("/downloads/latest.json", m);
  }

  // The prefix tells a failure apart from a JSON answer when both are compared as text. nullopt
  // stands for a call without `probe`.
  std::string check() {
    auto r = update_check_with(config, std::nullopt);
    return r ? json_write(*r) : "erro: " + r.error();
  }

  // Success is written as "null", the same text the command row answers with; errors come without
  // a prefix, exactly as the user would read them.
  std::string install(std::optional<std::string> when) {
    auto r = update_install_with(app, config, std::move(when));
    return r ? "null" : r.error();
  }

  size_t hits(const std::string& path) {
    auto all = server.hits();
    return static_cast<size_t>(std::count(all.begin(), all.end(), path));
  }

  // Directory order is unspecified, so the names are sorted before tests compare them with a list.
  std::vector<fs::path> tmp_files() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Goes through the command table, so argument decoding is tested too. The database and secrets
  // live only for this call, so their pointers go into a copy of `app`. The handlers use the
  // settings of the build, not the fixture's `config`.
  Answer send(const std::string& name, const char* args) {
    AppDb db;
    Sec sec;
    App gate_app = app;
    gate_app.db = &db;
    gate_app.sec = &sec;
    return serve_wait(gate_app, name, *json_parse(args));
  }
};

// An older or equal version answers null even without an installer entry; the entry matters only
// once the version is newer. A platform entry without a signature is an error and does not fall
// back to the top-level url. `seguranca` counts only as a top-level true, and a leading v is
// removed from the answered version.
TEST_F(Updates, CheckAnswersTheRecordForTheVersionOnTheService) {
  struct Case {
    const char* name;
    const char* manifest;
    const char* want;
  } cases[] = {
      {"newer", R"({"version":"0.3.2","notes":"Correções","novidades":{"todos":[" Tema escuro ",""]},"seguranca":true,
                   "platforms":{"linux-x86_64":{"url":"https://h/i","signature":"s"}}})",
       R"({"channel":"oficial","available":{"version":"0.3.2","current":"0.3.1","notes":"Correções","todos":["Tema escuro"],"seguranca":true}})"},
      {"equal", R"({"version":"0.3.1","url":"https://h/i","signature":"s"})",
       R"({"channel":"oficial","available":null})"},
      {"older", R"({"version":"0.2.9","url":"https://h/i","signature":"s"})",
       R"({"channel":"oficial","available":null})"},
      {"older, without any installer entry", R"({"version":"0.3.0"})", R"({"channel":"oficial","available":null})"},
      {"top-level url and signature, no notes, leading v",
       R"({"version":"v1.0.0","url":"https://h/i","signature":"s"})",
       R"({"channel":"oficial","available":{"version":"1.0.0","current":"0.3.1","notes":null,"todos":[],"seguranca":false}})"},
      {"seguranca as a string", R"({"version":"0.3.2","url":"u","signature":"s","seguranca":"true"})",
       R"({"channel":"oficial","available":{"version":"0.3.2","current":"0.3.1","notes":null,"todos":[],"seguranca":false}})"},
      {"seguranca inside novidades",
       R"({"version":"0.3.2","url":"u","signature":"s","novidades":{"seguranca":true,"todos":5}})",
       R"({"channel":"oficial","available":{"version":"0.3.2","current":"0.3.1","notes":null,"todos":[],"seguranca":false}})"},
      {"notes not a text", R"({"version":"0.3.2","url":"u","signature":"s","notes":7,"seguranca":null})",
       R"({"channel":"oficial","available":{"version":"0.3.2","current":"0.3.1","notes":null,"todos":[],"seguranca":false}})"},
      {"no entry for this platform",
       R"({"version":"0.3.2","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})",
       "erro: não deu para procurar atualização: o manifesto não traz instalador para linux-x86_64"},
      {"entry without a signature",
       R"({"version":"0.3.2","platforms":{"linux-x86_64":{"url":"l"}},"url":"u","signature":"s"})",
       "erro: não deu para procurar atualização: o manifesto não traz instalador para linux-x86_64"},
      {"no url at all", R"({"version":"0.3.2","signature":"s"})",
       "erro: não deu para procurar atualização: o manifesto não traz instalador para linux-x86_64"},
      {"no version", R"({"url":"u","signature":"s"})",
       "erro: não deu para procurar atualização: o manifesto de atualização não traz `version`"},
      {"version not semantic", R"({"version":"0.4","url":"u","signature":"s"})",
       "erro: não deu para procurar atualização: versão inválida: \"0.4\""},
      {"not an object", R"(["0.3.2"])",
       "erro: não deu para procurar atualização: o manifesto de atualização não é um objeto JSON"},
  };
  // The expected error texts contain the platform key, so on another architecture they would fail
  // for no real reason.
  if (update_platform().target != "linux-x86_64") GTEST_SKIP() << "cases name the x86_64 platform key";
  for (const auto& c : cases) {
    manifest(c.manifest);
    EXPECT_EQ(check(), c.want) << c.name;
  }
}

TEST_F(Updates, ReleaseCarriesThisPlatformsInstaller) {
  const std::string target = update_platform().target;
  Json m = {{"version", "0.3.2"},
            {"url", "https://h/top"},
            {"signature", "top-sig"},
            {"platforms",
             {{"windows-x86_64", {{"url", "https://h/w"}, {"signature", "w-sig"}}},
              {target, {{"url", "https://h/l"}, {"signature", "l-sig"}}}}}};
  manifest(m.dump());
  auto r = updater_check(config);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  // The entry for this platform wins over the top-level url and over entries for other systems.
  EXPECT_EQ((*r)->url, "https://h/l");
  EXPECT_EQ((*r)->signature, "l-sig");
  // The whole manifest is handed on unchanged, so later steps can still read fields the check
  // itself does not use.
  EXPECT_EQ((*r)->manifest, m);

  // Without `platforms`, the top-level url and signature are the installer for this machine.
  m.erase("platforms");
  manifest(m.dump());
  r = updater_check(config);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->url, "https://h/top");
}

TEST_F(Updates, CheckStatusesAndBrokenAnswers) {
  fakes::Reply none;
  // Status 204 means there is no update, so the missing body is not treated as broken JSON.
  none.status = 204;
  server.set("/downloads/latest.json", none);
  EXPECT_EQ(check(), R"({"channel":"oficial","available":null})");

  manifest("{}", 500);
  EXPECT_EQ(check(),
            "erro: não deu para procurar atualização: o serviço de atualização respondeu com o status HTTP 500");

  manifest("{\"version\":");
  // rfind with position 0 tests for a prefix; the rest of the message is the parser's own wording,
  // which is left open.
  EXPECT_EQ(check().rfind("erro: não deu para procurar atualização: o manifesto de atualização não é JSON válido: ", 0),
            0u);

  // 1100 * 1024 spaces plus two brackets are 1126402 bytes, above the limit of 1048576. The text
  // is valid JSON, so the refusal comes from its size and not from parsing.
  manifest("[" + std::string(1100 * 1024, ' ') + "]");
  EXPECT_EQ(check(), "erro: não deu para procurar atualização: a resposta passa do tamanho máximo de 1048576 bytes");

  // A service that is not there.
  config.endpoints = {"http://127.0.0.1:1/downloads/latest.json"};
  EXPECT_EQ(check().rfind("erro: não deu para procurar atualização: ", 0), 0u);

  // Several endpoints: the first that answers with a usable manifest wins.
  manifest(R"({"version":"0.3.2","url":"u","signature":"s"})");
  // The unreachable first address must not end the check or leave its error in the answer.
  config.endpoints = {"http://127.0.0.1:1/x", server.url("/downloads/latest.json")};
  EXPECT_NE(check().find("\"version\":\"0.3.2\""), std::string::npos);
}

TEST_F(Updates, EndpointPlaceholdersReachTheService) {
  manifest(R"({"version":"0.3.1"})");
  const UpdatePlatform p = update_platform();
  server.set("/u/" + p.target + "/" + p.arch + "/0.3.1/" + p.bundle_type + "/latest.json",
             fakes::Reply{200, R"({"version":"0.3.1"})"});
  // Mixes plain and percent-encoded placeholders in one address to show that both are filled
  // before the request goes out.
  config.endpoints = {server.url("/u/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D/{{bundle_type}}/latest.json")};
  EXPECT_EQ(check(), R"({"channel":"oficial","available":null})");
  // Comparing the whole list also proves that exactly one request was made.
  EXPECT_EQ(server.hits(),
            std::vector<std::string>{"/u/" + p.target + "/" + p.arch + "/0.3.1/" + p.bundle_type + "/latest.json"});
}

TEST_F(Updates, EnvironmentAddressReplacesTheConfiguredOne) {
  manifest(R"({"version":"0.3.2","url":"u","signature":"s"})");
  // The two addresses offer different versions, so the answer alone shows which one was asked.
  server.set("/outro/latest.json", fakes::Reply{200, R"({"version":"0.3.1"})"});
  setenv("QUORVELLE_UPDATE_URL", server.url("/outro/latest.json").c_str(), 1);
  EXPECT_EQ(check(), R"({"channel":"oficial","available":null})");
  EXPECT_EQ(hits("/downloads/latest.json"), 0u);
  EXPECT_EQ(hits("/outro/latest.json"), 1u);

  // A value that is set but unusable is an error; it is not skipped in favour of the configured
  // address. The name localhost is refused although plain http to this computer is allowed here,
  // and ftp is refused even for 127.0.0.1.
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"", "erro: endereço de atualização: Bad scheme"},
      {"downloads/latest.json", "erro: endereço de atualização: Bad scheme"},
      {" https://h/latest.json", "erro: endereço de atualização: Bad scheme"},
      {"https://", "erro: endereço de atualização: No host part in the URL"},
      {"http://exemplo.invalid/latest.json", "erro: o atualizador só aceita endereços https"},
      {"http://localhost:1/latest.json", "erro: o atualizador só aceita endereços https"},
      {"ftp://127.0.0.1/latest.json", "erro: o atualizador só aceita endereços https"},
  };
  for (const auto& c : cases) {
    setenv("QUORVELLE_UPDATE_URL", c.value, 1);
    EXPECT_EQ(check(), c.want) << c.value;
  }

  // Outside test mode plain http is refused even on this computer.
  config.loopback_http = false;
  setenv("QUORVELLE_UPDATE_URL", server.url("/outro/latest.json").c_str(), 1);
  EXPECT_EQ(check(), "erro: o atualizador só aceita endereços https");
  config.loopback_http = true;

  // Text that is not valid Unicode leaves the configured endpoint in place.
  setenv("QUORVELLE_UPDATE_URL", "http://127.0.0.1:1/\xff", 1);
  // Version 0.3.2 comes only from the configured manifest. The single hit below also shows that
  // none of the refused values above fell back to it.
  EXPECT_NE(check().find("\"version\":\"0.3.2\""), std::string::npos);
  EXPECT_EQ(hits("/downloads/latest.json"), 1u);
}

// The browser tests' key counts only in test mode and only for an update address on this computer;
// otherwise the build's own key (none in this build) stays.
TEST_F(Updates, TheTestKeyNeedsTestModeAndALoopbackAddress) {
  EnvGuard key_env{"QUORVELLE_TEST_UPDATE_PUBKEY"};
  const std::string test_key = keys->pub_base64();
  // Read before the test key is set, this is the value that rows not allowed to use the test key
  // must give.
  const std::string built_in = updater_config(App{}).pubkey;
  // The host has to match as a whole: 127.0.0.1.exemplo.invalid merely starts like a loopback
  // address and does not count.
  struct Case {
    bool test_mode;
    const char* url;  // nullptr: unset
    bool test_key_used;
  } cases[] = {
      {true, "http://127.0.0.1:9/latest.json", true},
      {true, "https://[::1]:9/latest.json", true},
      {true, "https://127.0.0.1.exemplo.invalid/latest.json", false},
      {true, "https://updates.exemplo.invalid/latest.json", false},
      {true, nullptr, false},
      {false, "http://127.0.0.1:9/latest.json", false},
  };
  setenv("QUORVELLE_TEST_UPDATE_PUBKEY", test_key.c_str(), 1);
  for (const auto& c : cases) {
    if (c.url)
      setenv("QUORVELLE_UPDATE_URL", c.url, 1);
    else
      unsetenv("QUORVELLE_UPDATE_URL");
    // Declared before the App that points to it, so it outlives that App.
    AppMode m{c.test_mode, "/tmp/quorvelle-sem-dados", false, std::nullopt};
    App a;
    a.mode = &m;
    EXPECT_EQ(updater_config(a).pubkey, c.test_key_used ? test_key : built_in) << (c.url ? c.url : "-") << c.test_mode;
  }
}

TEST_F(Updates, BuildFailuresComeWithoutLeadIn) {
  UpdaterConfig no_key = config;
  no_key.pubkey = "";
  // A probe answers that nothing is available even when the build has no key; a real check with
  // the same settings reports the missing key.
  EXPECT_EQ(json_write(*update_check_with(no_key, true)), R"({"channel":"oficial","available":null})");
  auto r = update_check_with(no_key, false);
  // If the call unexpectedly succeeded, the empty text would not match, so the line fails instead
  // of reading an error that is not there.
  EXPECT_EQ(r ? "" : r.error(), "o atualizador não tem chave pública minisign configurada");
  UpdaterConfig no_endpoint = config;
  no_endpoint.endpoints.clear();
  r = update_check_with(no_endpoint, std::nullopt);
  EXPECT_EQ(r ? "" : r.error(), "o atualizador não tem endereço configurado");
  UpdaterConfig plain = config;
  plain.endpoints = {"http://updates.invalid/downloads/latest.json"};
  r = update_check_with(plain, std::nullopt);
  EXPECT_EQ(r ? "" : r.error(), "o atualizador só aceita endereços https");
  // Missing or refused settings are found before any request is sent.
  EXPECT_TRUE(server.hits().empty());
}

TEST_F(Updates, CommandRowsDecodeTheirArguments) {
  unsetenv("QUORVELLE_UPDATE_URL");
  // probe true answers at once: the configured service is never asked.
  EXPECT_EQ(send("update_check", R"({"probe":true})").text, R"({"channel":"oficial","available":null})");
  // A value of the wrong type gets a message naming the argument and is not treated as absent.
  EXPECT_EQ(send("update_check", R"({"probe":"sim"})").text,
            "`probe` precisa ser verdadeiro ou falso");
  EXPECT_EQ(send("update_install", R"({"when":1})").text,
            "`when` precisa ser um texto");
  // With an address that cannot be used, each accepted form of the arguments ends at the address
  // error. That shows the arguments were decoded, without any network traffic.
  setenv("QUORVELLE_UPDATE_URL", "", 1);
  for (const char* args : {"{}", R"({"probe":null})", R"({"probe":false})"})
    EXPECT_EQ(send("update_check", args).text, "endereço de atualização: Bad scheme") << args;
  for (const char* args : {"{}", R"({"when":null})", R"({"when":"agora"})", R"({"when":"ao-fechar"})"})
    EXPECT_EQ(send("update_install", args).text, "endereço de atualização: Bad scheme") << args;
  // Closing with nothing kept succeeds before the address is looked at, so it gives null where the
  // other modes fail.
  EXPECT_EQ(send("update_install", R"({"when":"fechando"})").text, "null");
  EXPECT_TRUE(server.hits().empty());
  EXPECT_TRUE(exits.empty());
}

// ---------------------------------------------------------------------------------------------
// Installing.

TEST_F(Updates, InstallNowWritesVerifiesStartsAndAsksToExit) {
  for (std::optional<std::string> when :
       {std::optional<std::string>{}, std::optional<std::string>{"agora"}, std::optional<std::string>{"Ao-Fechar"},
        std::optional<std::string>{"outra coisa"}}) {
    // The match is exact: "Ao-Fechar" with capitals and unknown texts install at once, just like
    // "agora" or no value.
    SCOPED_TRACE(when.value_or("(ausente)"));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    // Each round uses the same record name, so an old record would satisfy the wait before the new
    // installer had run.
    fs::remove(record("agora"));
    exits.clear();
    events.clear();
    // The 307200 padding characters make the download arrive in several chunks, and sh reads the
    // line as a comment.
    std::string script = installer_script("agora") + std::string(300 * 1024, '#') + "\n";
    publish("0.3.2", script);

    EXPECT_EQ(install(when), "null");
    const fs::path installer = tmp / "Quorvelle-Setup-0.3.2.run";
    // Exactly one file: no partial or temporary download may stay beside the installer.
    EXPECT_EQ(tmp_files(), std::vector<fs::path>{"Quorvelle-Setup-0.3.2.run"});
    EXPECT_EQ(file_text(installer), script);
    struct stat st {};
    ASSERT_EQ(::stat(installer.c_str(), &st), 0);
    // The mask drops the file type bits. The owner needs execute permission to start the file, and
    // nobody else gets access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(wait_for(record("agora")));
    // The first line is the script's own $0, so this checks both the full path it was started by
    // and that --update is its only argument.
    EXPECT_EQ(lines_of(file_text(record("agora"))), (std::vector<std::string>{installer.string(), "--update"}));
    EXPECT_EQ(exits, std::vector<int>{0});

    // One event per chunk: done grows to the whole length, total is the announced length.
    ASSERT_GE(events.size(), 2u);
    uint64_t last = 0;
    for (auto [done, total] : events) {
      // Strictly greater, so an event that brings no new bytes would fail.
      EXPECT_GT(done, last);
      EXPECT_EQ(total, script.size());
      last = done;
    }
    EXPECT_EQ(last, script.size());
  }
}

TEST_F(Updates, ProgressWithoutContentLengthHasTotalZero) {
  std::string script = installer_script("sem-tamanho") + std::string(64 * 1024, '#') + "\n";
  publish("0.3.2", script, nullptr, true);
  EXPECT_EQ(install("ao-fechar"), "null");
  ASSERT_GE(events.size(), 2u);
  for (auto [done, total] : events) EXPECT_EQ(total, 0u);
  // The count of received bytes still reaches the full size when the total is unknown.
  EXPECT_EQ(events.back().first, script.size());
  // "ao-fechar" only kept the installer; this call starts it.
  EXPECT_EQ(install("fechando"), "null");
  ASSERT_TRUE(wait_for(record("sem-tamanho")));
}

TEST_F(Updates, InstallOnCloseKeepsTheLaterInstallerForTheClose) {
  EXPECT_EQ(install("fechando"), "null");  // nothing kept

  publish("0.3.2", installer_script("primeiro"));
  EXPECT_EQ(install("ao-fechar"), "null");
  publish("0.3.3", installer_script("segundo"));
  EXPECT_EQ(install("ao-fechar"), "null");
  // Keeping a later installer leaves the earlier file on disk; only the kept slot changes.
  EXPECT_EQ(tmp_files(), (std::vector<fs::path>{"Quorvelle-Setup-0.3.2.run", "Quorvelle-Setup-0.3.3.run"}));
  // The pause gives a script started too early time to write its record; without it the checks
  // below could pass merely by running first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record("primeiro")));
  EXPECT_FALSE(fs::exists(record("segundo")));
  EXPECT_TRUE(exits.empty());

  EXPECT_EQ(install("fechando"), "null");
  ASSERT_TRUE(wait_for(record("segundo")));
  EXPECT_EQ(lines_of(file_text(record("segundo"))),
            (std::vector<std::string>{(tmp / "Quorvelle-Setup-0.3.3.run").string(), "--update"}));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(fs::exists(record("primeiro")));

  // The slot is empty again.
  EXPECT_EQ(install("fechando"), "null");
  // Still the one exit from the first close: an empty slot asks for none.
  EXPECT_EQ(exits, std::vector<int>{0});

  // The same release twice: the second download overwrites the first file.
  publish("0.3.4", installer_script("mesma-a"));
  EXPECT_EQ(install("ao-fechar"), "null");
  publish("0.3.4", installer_script("mesma-b"));
  EXPECT_EQ(install("ao-fechar"), "null");
  // Both downloads share a file name because the version is the same, so the content is what shows
  // the overwrite.
  EXPECT_EQ(file_text(tmp / "Quorvelle-Setup-0.3.4.run"), installer_script("mesma-b"));
  EXPECT_EQ(install("fechando"), "null");
  ASSERT_TRUE(wait_for(record("mesma-b")));
  EXPECT_FALSE(fs::exists(record("mesma-a")));
}

TEST_F(Updates, ClosingAfterTheKeptFileWasDeletedOrChangedStartsNothing) {
  publish("0.3.2", installer_script("apagado"));
  EXPECT_EQ(install("ao-fechar"), "null");
  fs::remove(tmp / "Quorvelle-Setup-0.3.2.run");
  // A kept file that has vanished is not an error: closing goes on with nothing started and no
  // exit requested.
  EXPECT_EQ(install("fechando"), "null");
  EXPECT_TRUE(exits.empty());

  // A kept installer that changed on disk after its check is not started.
  publish("0.3.2", installer_script("trocado"));
  EXPECT_EQ(install("ao-fechar"), "null");
  // The file passed its check when it was downloaded and changes only afterwards, so this shows it
  // is verified again just before it would start.
  write_text(tmp / "Quorvelle-Setup-0.3.2.run", installer_script("trocado") + "echo outro\n");
  EXPECT_EQ(install("fechando"), signature_message);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record("trocado")));
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(install("fechando"), "null");  // the slot was emptied
}

TEST_F(Updates, BadSignaturesWriteAndStartNothing) {
  Keys other(dir.path, "outra");
  const std::string script = installer_script("falso");
  // Each `arrange` sets up the service when its row runs and captures by reference, so `other` and
  // `script` must outlive the loop.
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"signed by another key", [&] { publish("0.3.2", script, &other); }},
      {"file altered after signing",
       [&] {
         // Signs and publishes the good script first; only the served bytes are replaced below, so
         // the manifest keeps a signature of different content.
         publish("0.3.2", script);
         fakes::Reply altered;
         altered.body = script + "echo extra\n";
         server.set("/installer", altered);
       }},
      {"signature malformed",
       [&] {
         publish("0.3.2", script);
         manifest(Json{{"version", "0.3.2"}, {"url", server.url("/installer")}, {"signature", "bm8gc2ln"}}.dump());
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    for (const char* when : {"agora", "ao-fechar"}) {
      EXPECT_EQ(install(when), signature_message) << c.name << " " << when;
      // The folder is empty because the signature is checked on the downloaded bytes before any
      // file is written.
      EXPECT_TRUE(tmp_files().empty()) << c.name;
    }
  }
  // A refused download must not be kept for the close either.
  EXPECT_EQ(install("fechando"), "null");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(record("falso")));
  EXPECT_TRUE(exits.empty());
}

TEST_F(Updates, DownloadFailuresAndNoRelease) {
  const std::string script = installer_script("falha");
  publish("0.3.2", script);
  // The manifest still answers normally, so the failure belongs to the download step, and the
  // message says so.
  server.set("/installer", fakes::Reply{404, "não há"});
  EXPECT_EQ(install("agora"), "download da atualização: o servidor respondeu com o status HTTP 404");

  std::string sig = publish("0.3.2", script);
  // The installer address from the manifest is held to the same https rule as the update address.
  // `sig` goes in as plain text here, a form the updater also takes.
  manifest(Json{{"version", "0.3.2"}, {"url", "http://exemplo.invalid/installer"}, {"signature", sig}}.dump());
  EXPECT_EQ(install("agora"), "download da atualização: o atualizador só aceita endereços https");

  // Redirects are followed on the same server only.
  server.set("/fora", fakes::Reply{302, "", "text/plain", false,
                                   "http://127.0.0.2:" + std::to_string(server.port()) + "/installer"});
  // The redirect goes to another loopback address on the same port, so the changed host, not the
  // http rule, is the reason for the refusal.
  manifest(Json{{"version", "0.3.2"}, {"url", server.url("/fora")}, {"signature", sig}}.dump());
  EXPECT_EQ(install("agora"), "download da atualização: o servidor redirecionou para outro servidor");
  // A relative location stays on the same server and is followed; the file comparison below proves
  // that the target's bytes were saved.
  server.set("/aqui", fakes::Reply{302, "", "text/plain", false, "/installer"});
  manifest(Json{{"version", "0.3.2"}, {"url", server.url("/aqui")}, {"signature", sig}}.dump());
  EXPECT_EQ(install("ao-fechar"), "null");
  EXPECT_EQ(file_text(tmp / "Quorvelle-Setup-0.3.2.run"), script);
  EXPECT_EQ(install("fechando"), "null");
  ASSERT_TRUE(wait_for(record("falha")));
  // Clears the file and exit left by the successful install, so the empty checks below speak only
  // of what follows.
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  exits.clear();

  // Nothing newer: no download and no event.
  events.clear();
  // With an equal version there is nothing to install, which is an error for an install request
  // although the check calls it a normal answer.
  manifest(R"({"version":"0.3.1","url":"u","signature":"s"})");
  EXPECT_EQ(install("agora"), "nenhuma atualização disponível");
  EXPECT_EQ(install("ao-fechar"), "nenhuma atualização disponível");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(tmp_files().empty());

  // The check's own message passes unchanged.
  setenv("QUORVELLE_UPDATE_URL", "", 1);
  EXPECT_EQ(install(std::nullopt), "endereço de atualização: Bad scheme");
  unsetenv("QUORVELLE_UPDATE_URL");
  // A failed check keeps its own lead-in and gets no download prefix, because the download never
  // began.
  manifest("{}", 503);
  EXPECT_EQ(install("agora"),
            "não deu para procurar atualização: o serviço de atualização respondeu com o status HTTP 503");
  EXPECT_TRUE(exits.empty());
}

TEST_F(Updates, InstallerFileThatCannotBeWrittenAnswersTheSystemText) {
  publish("0.3.2", installer_script("sem-pasta"));
  // The folder is not created on demand: the write fails and the bare system text is the answer.
  setenv("TMPDIR", (dir.path / "não-existe").c_str(), 1);
  EXPECT_EQ(install("agora"), std::string(std::strerror(ENOENT)));
  EXPECT_TRUE(exits.empty());
}

TEST_F(Updates, InstallerThatCannotStart) {
  auto r = installer_run(app, (dir.path / "não-existe").string());
  EXPECT_EQ(r ? "" : r.error(), "não deu para abrir o instalador: " + std::string(std::strerror(ENOENT)));
  // The file exists but has no execute permission, so starting it fails with EACCES instead of
  // ENOENT.
  write_text(dir.path / "sem-permissao", "#!/bin/sh\n");
  r = installer_run(app, (dir.path / "sem-permissao").string());
  EXPECT_EQ(r ? "" : r.error(), "não deu para abrir o instalador: " + std::string(std::strerror(EACCES)));
  // Exit is requested only after the installer has started, so the application stays open when it
  // cannot.
  EXPECT_TRUE(exits.empty());
}

TEST_F(Updates, GithubOpensTheReleasesPageOnly) {
  fs::path rec = dir.path / "xdg-open.rec";
  write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + rec.string() + ".tmp' && mv '" + rec.string() +
                                   ".tmp' '" + rec.string() + "'\n");
  // write_text creates a file without execute permission, and the search through PATH needs it.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  EXPECT_EQ(install("github"), "null");
  ASSERT_TRUE(wait_for(rec));
  EXPECT_EQ(lines_of(file_text(rec)), std::vector<std::string>{"https://exemplo.invalid/releases"});
  // Opening the page needs no manifest and does not close the application.
  EXPECT_TRUE(server.hits().empty());
  EXPECT_TRUE(exits.empty());

  // Through the command row, with the page of this build.
  fs::remove(rec);
  EXPECT_EQ(send("update_install", R"({"when":"github"})").text, "null");
  ASSERT_TRUE(wait_for(rec));
  // The command row uses the build's own page, so the wanted text comes from updater_config and
  // not from the fixture.
  EXPECT_EQ(lines_of(file_text(rec)), std::vector<std::string>{updater_config(app).releases_page});

  // PATH now holds just the fake folder, which is emptied next, so an xdg-open installed on the
  // machine cannot be found either.
  setenv("PATH", bin.c_str(), 1);
  fs::remove(bin / "xdg-open");
  EXPECT_EQ(install("github"), "não deu para abrir o navegador: " + std::string(std::strerror(ENOENT)));
}

}  // namespace
