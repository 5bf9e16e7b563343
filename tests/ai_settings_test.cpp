// The notes-folder and AI settings readers, the choice of AI for a request, note counting and
// the clock in whole seconds.
#include "lib/ai_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "fixtures/live.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own folder and a database opened in it. The folder object is a member and
// LiveDb a base, so the folder is destroyed first; TearDown therefore drops the connection
// beforehand, while the folder still exists.
struct AiDb : ::testing::Test, LiveDb {
  TempDir tmp{"ai"};
  void SetUp() override { open(tmp.path); }
  void TearDown() override { db.conn.reset(); }
};

// Stored values are JSON text: "\"\"" is an empty string, while /notas has no quotes and does not
// parse. Every one of these rows must give the same message as a missing row, so a caller sees one
// "not connected" state whatever the cause.
TEST_F(AiDb, VaultSettingsNeedANonEmptyPathText) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: no row
  } refused[] = {
      {"absent", nullptr},
      {"empty text", "\"\""},
      {"null", "null"},
      {"a number", "3"},
      {"an object", R"({"path":"/n"})"},
      {"not JSON", "/notas"},
  };
  for (const auto& c : refused) {
    // Empties the table first, so that the "absent" case really has no row and no case reads the
    // value of the one before it.
    ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings").ok());
    if (c.stored) setting_raw("vault.path", c.stored);
    auto v = vault_settings_read(conn());
    ASSERT_FALSE(v.ok()) << c.name;
    EXPECT_EQ(v.error(), "nenhuma base de conhecimento conectada") << c.name;
  }
}

TEST_F(AiDb, VaultSensitiveIsTrueOnlyForTheBooleanTrue) {
  // The blanks inside the quotes are part of the stored path. A reader that trimmed them would
  // name a different folder.
  setting_raw("vault.path", "\" /home/ana/Notas \"");
  struct Case {
    const char* stored;  // nullptr: no row
    bool sensitive;
  } cases[] = {{nullptr, false}, {"true", true}, {"false", false}, {"\"true\"", false}, {"1", false}};
  // Text "true" and the number 1 are valid JSON but not the boolean, so they read as false and are
  // not errors.
  for (const auto& c : cases) {
    // Deletes only this key. The path row has to survive the loop, because without it the read
    // fails before the flag can be compared.
    ASSERT_TRUE(sql_exec(conn(), "DELETE FROM settings WHERE key = 'vault.sensitive'").ok());
    if (c.stored) setting_raw("vault.sensitive", c.stored);
    auto v = vault_settings_read(conn());
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(v->path, fs::path(" /home/ana/Notas ")) << "the path text is kept unchanged";
    EXPECT_EQ(v->sensitive, c.sensitive) << (c.stored ? c.stored : "absent");
  }
}

// With the table gone, the readers must give the database's own text. Answering "nenhuma base de
// conhecimento conectada" or empty settings here would pass a broken database off as an
// unconfigured one.
TEST_F(AiDb, SettingsReadersPassDatabaseErrorsOn) {
  ASSERT_TRUE(sql_exec(conn(), "DROP TABLE settings").ok());
  EXPECT_EQ(vault_settings_read(conn()).error(), "no such table: settings");
  EXPECT_EQ(ai_settings_read(conn()).error(), "no such table: settings");
}

TEST_F(AiDb, AiSettingsHoldExactlyTheSixKeys) {
  setting_raw("ai.mode", "\"local\"");
  setting_raw("ai.localModel", "\"llama3.2:3b\"");
  // Valid JSON but not a text, so the key is expected to read as an empty string, just like the
  // keys that have no row.
  setting_raw("ai.provider", "7");
  setting_raw("profile.name", "\"Ana\"");
  setting_raw("profile.role", "\"dev\"");
  auto s = ai_settings_read(conn());
  ASSERT_TRUE(s.ok()) << s.error();
  AiSettings want = {{"ai.externalBase", ""}, {"ai.externalModel", ""}, {"ai.localModel", "llama3.2:3b"},
                     {"ai.mode", "local"},    {"ai.provider", ""},      {"profile.name", "Ana"}};
  // Compares the whole map, so an extra key such as profile.role fails the test as surely as a
  // missing one.
  EXPECT_EQ(*s, want);
}

// Local server and credential vault as scripted peers that count how often they are asked.
struct Peers {
  // Starts as a server that answers with no models installed. Assigning a failure instead plays a
  // server that is down, a state the choice must tell apart from an empty list.
  Result<std::vector<std::string>> models = std::vector<std::string>{};
  std::map<std::string, std::string> keys;
  bool vault_fails = false;
  int model_calls = 0;
  std::vector<std::string> key_reads;

  // The callbacks capture this object by pointer, so it must outlive what is returned. In
  // exchange, later changes to the models, the keys or the failure flag reach callbacks already
  // handed out.
  AiPeers make() {
    return AiPeers{[this]() -> Result<std::vector<std::string>> {
                     ++model_calls;
                     return models;
                   },
                   [this](const std::string& account) -> Result<std::optional<std::string>> {
                     // Recorded before the failure check, so a read that fails is counted too.
                     key_reads.push_back(account);
                     if (vault_fails) return fail("chaveiro trancado");
                     auto it = keys.find(account);
                     // A missing key is a successful answer holding nothing, distinct from a vault
                     // that fails.
                     if (it == keys.end()) return std::optional<std::string>{};
                     return std::optional<std::string>(it->second);
                   }};
  }
};

AiSettings settings(std::string mode, std::string local = "", std::string provider = "", std::string model = "") {
  return {{"ai.mode", mode},       {"ai.localModel", local},    {"ai.provider", provider},
          {"ai.externalBase", ""}, {"ai.externalModel", model}, {"profile.name", ""}};
}

// Expected when the mode is "external" and no external choice can be made; an installed local
// model does not change that.
const std::string msg_external =
    "Provedor externo sem chave ou sem modelo. Configure em Configurações > IA e privacidade.";
// Expected in "local" mode when no model is set, or when the server answered and its list lacks
// the model. An external key is no way out in this mode.
const std::string msg_local =
    "Nenhum modelo local pronto. Instale um no Ollama (ex.: ollama pull llama3.2:3b) e escolha em Configurações.";
const std::string msg_none =
    "Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.";
// Takes precedence over the other two local outcomes once the server was asked and failed, in
// "local" mode and also in automatic mode when no external choice is left.
const std::string msg_silent =
    "A IA local não respondeu: o Ollama parece parado. Abra o Ollama (ou rode \"ollama serve\" num terminal) e tente "
    "de novo.";

// Any mode other than "external" and "local" is automatic: the local model first, then the
// external provider. An empty provider means groq. Thus mode "auto" with model "qwen", the server
// down and only a gemini key looks for a groq key, finds none and ends with the message about the
// silent server.
TEST(AiPick, OrderOfChoice) {
  struct Case {
    const char* name;
    AiSettings s;
    std::vector<std::string> installed;
    bool server_down;
    std::map<std::string, std::string> keys;
    std::string want;  // the choice as JSON, or the message
  } cases[] = {
      {"external mode ignores an installed local model",
       settings("external", "llama3.2:3b"),
       {"llama3.2:3b"},
       false,
       {},
       msg_external},
      {"external mode with a key",
       settings("external", "llama3.2:3b"),
       {"llama3.2:3b"},
       false,
       {{"groq", "k"}},
       R"({"kind":"external","id":"groq","model":"llama-3.3-70b-versatile"})"},
      {"local mode, model not listed", settings("local", "qwen"), {"llama3.2:3b"}, false, {{"groq", "k"}}, msg_local},
      {"local mode, server down", settings("local", "qwen"), {}, true, {{"groq", "k"}}, msg_silent},
      {"local mode, no model set", settings("local"), {"qwen"}, false, {{"groq", "k"}}, msg_local},
      {"local mode, installed",
       settings("local", "qwen"),
       {"llama", "qwen"},
       false,
       {},
       R"({"kind":"local","id":"ollama","model":"qwen"})"},
      {"empty mode, installed local wins over a key",
       settings("", "qwen"),
       {"qwen"},
       false,
       {{"groq", "k"}},
       R"({"kind":"local","id":"ollama","model":"qwen"})"},
      {"names compare byte for byte", settings("", "qwen"), {"Qwen", "qwen "}, false, {}, msg_none},
      {"automatic falls back to groq's default model",
       settings(""),
       {},
       false,
       {{"groq", "k"}},
       R"({"kind":"external","id":"groq","model":"llama-3.3-70b-versatile"})"},
      {"automatic with no usable key says the server is down",
       settings("auto", "qwen"),
       {},
       true,
       {{"gemini", "k"}},
       msg_silent},
      {"automatic falls back to a key when the server is down",
       settings("", "qwen"),
       {},
       true,
       {{"groq", "k"}},
       R"({"kind":"external","id":"groq","model":"llama-3.3-70b-versatile"})"},
      {"gemini default model",
       settings("auto", "", "gemini"),
       {},
       false,
       {{"gemini", "k"}},
       R"({"kind":"external","id":"gemini","model":"gemini-2.0-flash"})"},
      {"openrouter default model",
       settings("", "", "openrouter"),
       {},
       false,
       {{"openrouter", "k"}},
       R"({"kind":"external","id":"openrouter","model":"meta-llama/llama-3.3-70b-instruct:free"})"},
      {"custom has no default model", settings("", "", "custom"), {}, false, {{"custom", "k"}}, msg_none},
      {"custom with a model",
       settings("", "", "custom", "m1"),
       {},
       false,
       {{"custom", "k"}},
       R"({"kind":"external","id":"custom","model":"m1"})"},
      {"an unknown provider with a model and a key",
       settings("", "", "outro", "m"),
       {},
       false,
       {{"outro", "k"}},
       R"({"kind":"external","id":"outro","model":"m"})"},
      {"the named model replaces the default",
       settings("", "", "", "mixtral"),
       {},
       false,
       {{"groq", "k"}},
       R"({"kind":"external","id":"groq","model":"mixtral"})"},
      {"Local with a capital L is automatic",
       settings("Local", "qwen"),
       {},
       false,
       {{"groq", "k"}},
       R"({"kind":"external","id":"groq","model":"llama-3.3-70b-versatile"})"},
      {"any other mode text is automatic", settings("qualquer"), {}, false, {}, msg_none},
      {"nothing configured", settings(""), {}, false, {}, msg_none},
  };
  for (auto& c : cases) {
    Peers p;
    if (c.server_down)
      p.models = fail("servidor local fora do ar");
    else
      p.models = c.installed;
    p.keys = c.keys;
    auto r = ai_pick(c.s, p.make());
    // Folds the choice and the error into one string, so a single column of the table can expect
    // either.
    std::string got = r.ok() ? json_write(OJson(*r)) : r.error();
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(AiPick, ExternalModeNeverAsksTheLocalServer) {
  Peers p;
  p.models = std::vector<std::string>{"qwen"};
  (void)ai_pick(settings("external", "qwen"), p.make());
  EXPECT_EQ(p.model_calls, 0);
  // The empty provider is resolved to groq before the vault is asked, and the vault is asked just
  // once.
  EXPECT_EQ(p.key_reads, std::vector<std::string>{"groq"});
}

// The local model settles the choice, so a locked vault cannot get in its way.
TEST(AiPick, AnInstalledLocalModelNeedsNoVault) {
  Peers p;
  p.models = std::vector<std::string>{"qwen"};
  ASSERT_TRUE(ai_pick(settings("", "qwen"), p.make()).ok());
  EXPECT_EQ(p.model_calls, 1);
  EXPECT_TRUE(p.key_reads.empty());
}

TEST(AiPick, NoLocalModelSetMeansTheServerIsNotAsked) {
  Peers p;
  (void)ai_pick(settings("local"), p.make());
  (void)ai_pick(settings(""), p.make());
  // The counter covers both calls above. With no model name there is nothing to look up in the
  // server's list.
  EXPECT_EQ(p.model_calls, 0);
}

TEST(ExternalPick, NoneWithoutModelKeyOrVault) {
  Peers p;
  // The custom provider has a key here, so the first refusal below can only come from its missing
  // model.
  p.keys = {{"groq", "k"}, {"custom", "k"}};
  EXPECT_FALSE(external_pick(settings("", "", "custom"), p.make().credential_read)) << "no model";
  EXPECT_EQ(p.key_reads, std::vector<std::string>{}) << "no model: the vault is not asked";
  EXPECT_FALSE(external_pick(settings("", "", "gemini"), p.make().credential_read)) << "no key";
  // From here on groq has both a key and a default model, so only the failing vault explains the
  // refusal.
  p.vault_fails = true;
  EXPECT_FALSE(external_pick(settings(""), p.make().credential_read)) << "vault failure";
  // An empty callback must be noticed before it is called, as calling an empty std::function
  // throws.
  EXPECT_FALSE(external_pick(settings(""), CredentialRead{})) << "no vault at all";
  EXPECT_FALSE(ai_pick(settings("external"), p.make()).ok());
}

TEST(VaultCount, CountsMarkdownNamesSkippingDotNamesAndLinks) {
  TempDir tmp("notas");
  const fs::path root = tmp.path;
  auto touch = [&](const fs::path& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
  };
  touch("a.md");
  touch("B.MD");
  touch("c.Md");
  touch("notas.txt");
  // The whole name is "md", with no dot before it, so it has no Markdown extension.
  touch("md");
  touch(".escondida.md");
  touch(".obsidian/plugins/x.md");
  touch("sub/d.md");
  touch("sub/mais/e.md");
  touch("sub/.oculta/f.md");
  fs::create_directories(root / "pasta.md");  // a folder is never a note, whatever its name
  fs::create_directories(root / "fora");
  touch("fora/g.md");
  fs::create_directory_symlink(root / "fora", root / "sub/atalho");  // not followed
  fs::create_symlink(root / "notas.txt", root / "sub/ligacao.md");   // counts by its own name
  fs::create_symlink(root / "nada", root / "sub/quebrada.md");       // a dangling link too
  uint64_t n = 0;
  ASSERT_TRUE(vault_count_notes(root / "sub", n).ok());
  // Counted are d.md, mais/e.md, ligacao.md and quebrada.md. Following atalho would add g.md and
  // give 5.
  EXPECT_EQ(n, 4u);
  n = 0;
  ASSERT_TRUE(vault_count_notes(root, n).ok());
  // Three files at the top, the four under sub, and fora/g.md, which counts once although a link
  // also leads to it.
  EXPECT_EQ(n, 3u + 4u + 1u);
  n = 10;
  ASSERT_TRUE(vault_count_notes(root / "fora", n).ok());
  EXPECT_EQ(n, 11u) << "adds to the counter";
}

TEST(VaultCount, AFolderThatCannotBeListedIsAnErrorAndCountsNothing) {
  uint64_t n = 0;
  auto r = vault_count_notes("/tmp/quorvelle-pasta-que-nao-existe", n);
  ASSERT_FALSE(r.ok());
  // Only the presence of a text is checked, not its wording.
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(n, 0u);
}

TEST(VaultCount, StopsAtTheCap) {
  TempDir tmp("muitas");
  const fs::path root = tmp.path;
  // Six folders of 10,000 make 60,000 notes, above the cap, while no single folder reaches it. The
  // limit must therefore hold across folders, in whatever order they are listed.
  for (int d = 0; d < 6; ++d) {
    fs::path sub = root / ("p" + std::to_string(d));
    fs::create_directory(sub);
    for (int i = 0; i < 10'000; ++i) {
      int fd = ::open((sub / (std::to_string(i) + ".md")).c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  uint64_t n = 0;
  // Reaching the cap is a success, not an error.
  ASSERT_TRUE(vault_count_notes(root, n).ok());
  EXPECT_EQ(n, vault_count_cap);
  // The literal pins the value itself; the comparison with the constant alone would still pass if
  // the constant changed.
  EXPECT_EQ(n, 50'000u);
  // The cap limits the running total, not what one call adds: from 49,999 only one more note fits.
  n = 49'999;
  ASSERT_TRUE(vault_count_notes(root, n).ok());
  EXPECT_EQ(n, 50'000u);
}

TEST(Clock, WholeSecondsSinceTheEpochRoundedDown) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(unix_secs_at(epoch), 0u);
  EXPECT_EQ(unix_secs_at(epoch - hours(24 * 200)), 0u) << "1969";
  // Rounding down alone would give -1 here, which an unsigned result cannot hold, so times before
  // the epoch become 0.
  EXPECT_EQ(unix_secs_at(epoch - milliseconds(1)), 0u);
  EXPECT_EQ(unix_secs_at(epoch + milliseconds(1999)), 1u);
  EXPECT_EQ(unix_secs_at(epoch + seconds(1'767'225'600)), 1'767'225'600u);
  // Read before the call under test, so it is a lower bound; the two seconds of slack allow for a
  // slow run.
  uint64_t before = static_cast<uint64_t>(std::time(nullptr));
  uint64_t now = unix_now_secs();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
}

TEST(Embeddings, FirstVectorOrNone) {
  EXPECT_FALSE(embeddings_first({}));
  EXPECT_FALSE(embeddings_first_opt(std::nullopt));
  // A missing list and an empty list both give none.
  EXPECT_FALSE(embeddings_first_opt(std::vector<Embedding>{}));
  // Two vectors go in and only the first comes out, whole; the second is ignored.
  auto one = embeddings_first({{1.5f, 2.0f}, {3.0f}});
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (Embedding{1.5f, 2.0f}));
  EXPECT_EQ(*embeddings_first_opt(std::vector<Embedding>{{4.0f}}), Embedding{4.0f});
}

TEST(AiChoiceJson, FieldsInOrder) {
  // Compared as text because the order of the fields matters here, and comparing parsed objects
  // could miss a change in it.
  EXPECT_EQ(json_write(OJson(AiChoice{"local", "ollama", "qwen"})), R"({"kind":"local","id":"ollama","model":"qwen"})");
}

}  // namespace
