#pragma once
// The notes-folder and AI settings that many modules read, the choice of the AI that answers one
// request, and two small shared helpers (note counting, the clock in whole seconds).
//
// The readers take a connection whose db_lock the caller holds and take no lock themselves.
// ai_pick touches no database but may wait on the local AI server and on the credential vault:
// read AiSettings under the lock, release it, then pick.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"

// The connected notes folder.
struct VaultSettings {
  std::filesystem::path path;  // the `vault.path` text, unchanged
  bool sensitive = false;      // `vault.sensitive` when it is a JSON boolean, else false
};

// The folder and its sensitive flag. Fails with "nenhuma base de conhecimento conectada" unless
// `vault.path` holds a non-empty JSON string; database errors are passed on.
Result<VaultSettings> vault_settings_read(sqlite3* conn);

// Exactly the six keys `ai.mode`, `ai.localModel`, `ai.provider`, `ai.externalBase`,
// `ai.externalModel` and `profile.name`, each always present: the setting's text, or empty text
// when it is absent or not a JSON string.
using AiSettings = std::map<std::string, std::string>;

// The six settings; the first database error is the answer.
Result<AiSettings> ai_settings_read(sqlite3* conn);

// The user's own name (`profile.name`), the empty text when none was given.
std::string settings_profile_name(const AiSettings& settings);

// The AI that answers one request.
struct AiChoice {
  std::string kind;   // "local" or "external"
  std::string id;     // "ollama" for local; the provider name for external
  std::string model;  // the model to ask for
};
void to_json(OJson& j, const AiChoice& c);

// The secret stored under an account of the credential vault: none when there is no entry, or the
// vault's error text.
using CredentialRead = std::function<Result<std::optional<std::string>>(const std::string& account)>;

// The names of the models installed on the local AI server, or the error text when it cannot be
// reached or answers badly.
using LocalModels = std::function<Result<std::vector<std::string>>()>;

// What ai_pick asks outside the process. Both must be set.
struct AiPeers {
  LocalModels local_models;
  CredentialRead credential_read;
};

// The external provider for a request: `ai.provider` (or `groq` when empty) with `ai.externalModel`
// (or the provider's default model; `custom` and unknown providers have none), when a key is
// stored under the provider's name. None when there is no model, no key, or the vault fails;
// never an error.
std::optional<AiChoice> external_pick(const AiSettings& settings, const CredentialRead& credential_read);

// The AI for one request. Mode "external" asks only external_pick. Otherwise a set `ai.localModel`
// that the local server lists byte for byte wins; failing that, mode "local" fails, and any other
// mode (empty, "auto", any other text, letter case included) falls back to external_pick. The
// failures are user-facing messages: with a model chosen but a local server that does not answer,
// one that says so and how to start it; otherwise the ones that point to the settings screen.
Result<AiChoice> ai_pick(const AiSettings& settings, const AiPeers& peers);

// Highest count vault_count_notes reaches.
inline constexpr uint64_t vault_count_cap = 50'000;

// Adds to `counter` the notes in `folder` and its sub-folders: entries that are not folders whose
// name ends in ".md" in any letter case. Names starting with "." are skipped, files and folders
// alike; symbolic links are never followed (they count by their own name). Stops once the counter
// reaches vault_count_cap. Fails only when `folder` itself cannot be listed, with the counter
// unchanged; unreadable entries and sub-folders are passed over.
Result<void> vault_count_notes(const std::filesystem::path& folder, uint64_t& counter);

// Whole seconds from 1970-01-01 00:00:00 UTC to `t`, rounded down; 0 for any earlier instant.
uint64_t unix_secs_at(std::chrono::system_clock::time_point t);
// The same for the current time of the system clock.
uint64_t unix_now_secs();

// One embedding vector as the local AI server gives it.
using Embedding = std::vector<float>;

// The first vector of a batch (the rest are dropped); none for an empty batch or none at all.
std::optional<Embedding> embeddings_first(std::vector<Embedding> batch);
std::optional<Embedding> embeddings_first_opt(std::optional<std::vector<Embedding>> batch);
