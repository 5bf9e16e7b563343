/*
 * Turns stored settings into decisions: which folder holds the notes and which AI is to answer.
 * The two readers take a connection and give back plain values; ai_pick and external_pick then
 * work only on the settings map and the callbacks handed to them, so choosing needs no connection.
 * Failures travel as a Result with a text. The remaining functions stand alone: a capped count of
 * Markdown files, clock time in seconds, and the first vector of a batch.
 */
#include "lib/ai_settings.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

// ai_settings_read copies these keys and no others, so a key looked up through setting_of must be
// listed here or it reads as empty.
constexpr std::string_view ai_keys[] = {"ai.mode",         "ai.localModel",    "ai.provider",
                                        "ai.externalBase", "ai.externalModel", "profile.name"};

// The model a provider uses when the user named none; empty for `custom` and unknown names.
std::string default_model(std::string_view provider) {
  if (provider == "groq") return "llama-3.3-70b-versatile";
  if (provider == "gemini") return "gemini-2.0-flash";
  if (provider == "openrouter") return "meta-llama/llama-3.3-70b-instruct:free";
  return {};
}

// The reference points into `settings` or to the static empty string, so the map must outlive it.
// An absent key and an empty value look the same to callers.
const std::string& setting_of(const AiSettings& settings, const std::string& key) {
  static const std::string empty;
  auto it = settings.find(key);
  return it == settings.end() ? empty : it->second;
}

// Folds ASCII letters only: "Nota.MD" gives the tail ".MD", then ".md", and matches.
bool ends_with_md(const std::string& name) {
  if (name.size() < 3) return false;
  std::string tail = name.substr(name.size() - 3);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return tail == ".md";
}

// Walks one folder into `counter`; a folder that cannot be listed gives its error.
Result<void> count_in(const fs::path& folder, uint64_t& counter) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // The counter is shared by all levels of the recursion, so reaching the cap stops every one of
    // them.
    if (counter >= vault_count_cap) return {};
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    // The status of the link itself is read, so a linked folder is not entered and a link cycle
    // cannot trap the recursion.
    fs::file_status st = entry.symlink_status(e2);
    if (e2) continue;
    // A subfolder's error is dropped; only the folder first asked for can make the count fail.
    if (fs::is_directory(st)) {
      (void)count_in(entry.path(), counter);
    } else if (ends_with_md(name)) {
      ++counter;
    }
  }
  return {};
}

}  // namespace

Result<VaultSettings> vault_settings_read(sqlite3* conn) {
  auto path = setting_get(conn, "vault.path");
  if (!path) return std::move(path).take_error();
  if (!*path || !(*path)->is_string() || (*path)->get_ref<const std::string&>().empty())
    return fail("nenhuma base de conhecimento conectada");
  auto sensitive = setting_get(conn, "vault.sensitive");
  if (!sensitive) return std::move(sensitive).take_error();
  VaultSettings out;
  out.path = (*path)->get<std::string>();
  // Only a stored JSON true turns this on; a missing value, the text "true" or the number 1 all
  // read as false.
  out.sensitive = *sensitive && (*sensitive)->is_boolean() && (*sensitive)->get<bool>();
  return out;
}

Result<AiSettings> ai_settings_read(sqlite3* conn) {
  AiSettings out;
  for (std::string_view key : ai_keys) {
    auto text = setting_get_text(conn, key);
    if (!text) return std::move(text).take_error();
    out.emplace(std::string(key), std::move(*text));
  }
  return out;
}

std::string settings_profile_name(const AiSettings& settings) { return setting_of(settings, "profile.name"); }

void to_json(OJson& j, const AiChoice& c) {
  j = OJson::object();
  j["kind"] = c.kind;
  j["id"] = c.id;
  j["model"] = c.model;
}

// With nothing set, the provider becomes "groq" and the model its default. "custom" without a
// model gives none before any credential is read. The key is only checked for presence and is not
// part of the choice.
std::optional<AiChoice> external_pick(const AiSettings& settings, const CredentialRead& credential_read) {
  std::string provider = setting_of(settings, "ai.provider");
  if (provider.empty()) provider = "groq";
  std::string model = setting_of(settings, "ai.externalModel");
  if (model.empty()) model = default_model(provider);
  if (model.empty() || !credential_read) return std::nullopt;
  auto key = credential_read(provider);
  if (!key || !*key) return std::nullopt;
  return AiChoice{"external", provider, model};
}

namespace {

constexpr const char* local_silent_text =
    "A IA local não respondeu: o Ollama parece parado. Abra o Ollama (ou rode \"ollama serve\" num terminal) e tente "
    "de novo.";

}  // namespace

// Mode "external" never tries the local model, and "local" never falls back to a provider. Any
// other text behaves as "auto": local first, then external.
Result<AiChoice> ai_pick(const AiSettings& settings, const AiPeers& peers) {
  std::string mode = setting_of(settings, "ai.mode");
  if (mode.empty()) mode = "auto";
  if (mode == "external") {
    if (auto choice = external_pick(settings, peers.credential_read)) return *choice;
    return fail("Provedor externo sem chave ou sem modelo. Configure em Configurações > IA e privacidade.");
  }
  const std::string& local = setting_of(settings, "ai.localModel");
  // A chosen model whose server does not answer is a stopped server, not a missing choice: the
  // user is told how to start it rather than sent to choose again.
  bool server_silent = false;
  if (!local.empty() && peers.local_models) {
    auto installed = peers.local_models();
    if (installed && std::find(installed->begin(), installed->end(), local) != installed->end())
      return AiChoice{"local", "ollama", local};
    // Only a failed listing counts as silence; a server that answers without the chosen model
    // leaves this false.
    server_silent = !installed;
  }
  if (mode == "local") {
    if (server_silent) return fail(local_silent_text);
    return fail(
        "Nenhum modelo local pronto. Instale um no Ollama (ex.: ollama pull llama3.2:3b) e escolha em Configurações.");
  }
  if (auto choice = external_pick(settings, peers.credential_read)) return *choice;
  // In automatic mode a silent server is reported only once the external choice has failed too.
  if (server_silent) return fail(local_silent_text);
  return fail("Nenhuma IA configurada. Escolha um modelo local ou um provedor em Configurações > IA e privacidade.");
}

Result<void> vault_count_notes(const fs::path& folder, uint64_t& counter) { return count_in(folder, counter); }

uint64_t unix_secs_at(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  // A negative count cast to unsigned would wrap to a huge number, so times before 1970 become 0.
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

uint64_t unix_now_secs() { return unix_secs_at(std::chrono::system_clock::now()); }

std::optional<Embedding> embeddings_first(std::vector<Embedding> batch) {
  if (batch.empty()) return std::nullopt;
  return std::move(batch.front());
}

// A missing batch and an empty one both give none.
std::optional<Embedding> embeddings_first_opt(std::optional<std::vector<Embedding>> batch) {
  if (!batch) return std::nullopt;
  return embeddings_first(std::move(*batch));
}
