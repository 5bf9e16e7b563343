#pragma once
// The AI of the knowledge base: the credential entries of the outside services' keys, the
// choice of the AI for one request with the real peers, the routing of one request to the local
// server or an external provider, and question answering over the notes with numbered citations.
//
// Nothing here holds db_lock while it waits on the network, the local AI server or the vault:
// the commands take the lock only around their own database steps.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/ai_settings.h"
#include "semantic.h"

// --- credential entries ---
//
// One entry per secret in the system's credential vault (platform/vault.h), under the service
// `dev.quorvelle.app` and an account name of 1 to 40 ASCII letters, digits or hyphens. Secrets are
// stored trimmed and hold 1 to 400 bytes. Nothing is cached: every call goes to the vault. Plain
// blocking calls with no state; any thread may make them; they take no lock of the system's.

// A checked account name of the vault.
struct CredentialEntry {
  std::string account;
};

// The entry of `account`; "provedor inválido" for an empty name, one over 40 bytes, or one holding
// anything but ASCII letters, digits and "-" (for every kind of account, not only providers).
Result<CredentialEntry> credential_entry(std::string_view account);

// The secret of `account` exactly as stored, none when there is no entry, or the vault's own
// error text unchanged.
Result<std::optional<std::string>> credential_read(std::string_view account);

// The message for a secret that holds a control character (C0, DEL or C1, a line break among them),
// which would break the request header it is sent in.
inline constexpr std::string_view secret_control_message =
    "a chave não pode ter quebra de linha nem outro caractere de controle";

// True when `secret` holds a control character: a byte below 0x20, 0x7F, or U+0080 to U+009F.
bool secret_has_control(std::string_view secret);

// Stores `secret` trimmed of Unicode white space under `account`, replacing an earlier one.
// "chave vazia ou longa demais" for a trimmed secret that is empty or over 400 bytes, then
// secret_control_message for one holding a control character (both checked before the account
// name); then credential_entry's failure; then the vault's error text.
Result<void> credential_store(std::string_view account, std::string_view secret);

// Deletes the entry of `account`; an entry that does not exist counts as deleted. Fails with
// credential_entry's message or the vault's error text.
Result<void> credential_delete(std::string_view account);

// --- the AI for one request ---

// What ai_pick asks outside the process, as this process has it: the names of the models the local
// AI server lists (ollama_models) and the credential vault (credential_read).
AiPeers ai_peers();

// ai_pick with ai_peers(): the AI that answers one request, or the message that points the user to
// the settings. Blocking (the local server, the vault): the caller must not hold db_lock.
Result<AiChoice> ai_pick(const AiSettings& settings);

// Sends `messages` (a JSON array of {role, content}) to the AI of `choice` and returns its answer.
// A choice of kind exactly "local" goes to the local server with `json_mode`; any other goes to
// the external provider `choice.id` through ai_external_ask, where JSON mode has no effect.
// Consent is the caller's to check before. Blocking: no db_lock held.
Result<std::string> ai_ask(const AiChoice& choice, const AiSettings& settings, const Json& messages, bool json_mode);

// --- the external providers ---
//
// The providers' table, their keys, the guard of allowed hosts and monthly calls and the requests
// themselves belong to a higher floor (business/externa.h). The core reaches them only through
// this road, which the composition root hands it before any call is served.

// The month (AAAA-MM, UTC) and the calls counted in it, as the guard holds them.
struct AiUsage {
  std::string month;
  int64_t used = 0;
};

struct AiExternal {
  // Sends `messages` to the external provider `choice.id` at its base address with its key from
  // the vault ("chave não encontrada" without one, before anything is sent or counted), behind the
  // guard. Blocking: no db_lock held.
  std::function<Result<std::string>(const AiSettings& settings, const AiChoice& choice, const Json& messages)> ask;
  // The guard's month and count.
  std::function<AiUsage()> usage;
  // Gives the guard a newly saved limit and allowed hosts.
  std::function<void(std::optional<int64_t> limit, std::vector<std::string> hosts)> prefs_set;
};

// Hands the core its road to the external providers. Called once, before any call is served.
void ai_external_set(AiExternal external);

// The road's `ask`; "provedor externo indisponível" while none is set.
Result<std::string> ai_external_ask(const AiSettings& settings, const AiChoice& choice, const Json& messages);

// The road's `usage`; no month and no calls while none is set.
AiUsage ai_external_usage();

// The road's `prefs_set`; nothing while none is set.
void ai_external_prefs_set(std::optional<int64_t> limit, std::vector<std::string> hosts);

// --- question answering over the notes ---

// One earlier turn of the conversation: the question, then the answer given to it.
using HistoryPair = std::pair<std::string, std::string>;

// The messages of one question: a system message with the rules (owned by `name` trimmed, or "da
// pessoa" when that is empty), the last three history pairs as user and assistant messages,
// oldest first, and a user message with the numbered passages (each cited by its `n`) followed
// by the question unchanged. A JSON array of {role, content}.
Json chat_prompt_build(std::string_view name, std::string_view question, const std::vector<ChunkHit>& sources,
                       const std::vector<HistoryPair>& history);

// What `chat_prepare` answers, written with the keys in this order. Exactly one of `provider` and
// `providerError` is set.
struct ChatPrepared {
  std::vector<ChunkHit> sources;
  std::optional<AiChoice> provider;
  std::optional<std::string> providerError;
};
void to_json(OJson& j, const ChatPrepared& p);

// `chat_prepare`: the (up to) 6 passages the question would be answered from and the AI that would
// answer it. The question is embedded by the local server only when vectors are stored, and a
// failed embedding leaves retrieval to full text alone. Nothing leaves the computer. Fails only
// with "banco indisponível" or the database's text; no AI available is `providerError`.
Result<ChatPrepared> chat_prepare(AppDb& db, const std::string& question);

// `chat_send`: picks the AI afresh, loads the passages of `chunk_ids` from the index (in that
// order, missing ones skipped), asks the AI with chat_prompt_build's messages and writes the audit
// entry `chat.answer` {external, model, provider, sources}. An external AI is asked only with
// `consent` true ("envio para provedor externo sem consentimento" otherwise, before anything is
// sent). A failed pick or AI call is the answer and writes no audit entry; so is a failed audit
// write, which drops the answer. Returns the answer text unchanged.
Result<std::string> chat_send(AppDb& db, const std::string& question, const std::vector<int64_t>& chunk_ids,
                              const std::vector<HistoryPair>& history, bool consent);
