#pragma once
// The client of the local AI server ("servidor local de IA") at the fixed address
// http://127.0.0.1:11434: its installed models, one complete chat answer, embedding vectors, a
// model download with progress, and the message for a failed HTTP exchange that the external
// providers share. Also the AI status command and the download command.
//
// Every call is a plain blocking function: it builds its own HTTP client (libcurl) with its own
// time-outs, sends one request without following redirects or any proxy, reads the whole answer
// and returns its result or one message. Nothing is cached, nothing retried, no state survives
// between calls, and no call here touches the database: callers release db_lock before calling.
// Messages of a failed exchange begin with "Ollama:", the name the user knows the server by.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/ai_settings.h"
#include "lib/app.h"

// The server's fixed address; request addresses are it followed directly by the path.
inline constexpr std::string_view local_ai_address = "http://127.0.0.1:11434";

// The model of every embedding request, of every stored vector and of the status's `embedReady`.
inline constexpr std::string_view embed_model = "bge-m3";

// The address requests go to: local_ai_address, or, once local_ai_test_seams_allow(true) was
// called, the value of QUORVELLE_TEST_OLLAMA_URL when it is "http://" with a loopback IP literal
// (127.0.0.0/8 or [::1]), an optional port and no path. Read afresh at every call; any other
// value is ignored with a warning in the log.
std::string local_ai_base();

// Lets QUORVELLE_TEST_OLLAMA_URL take effect in this process. Called by the set-up with the
// test-mode flag, and by tests; production never calls it with true.
void local_ai_test_seams_allow(bool allowed);

// One model installed on the local server. JSON: {name, embedding} in that order.
struct LocalModel {
  std::string name;        // as the server lists it, tag included ("llama3.2:3b")
  bool embedding = false;  // makes embeddings rather than chat answers
};
void to_json(OJson& j, const LocalModel& m);

// A failed HTTP exchange with an AI server: either no status arrived (`transport` holds the
// transport's own error text: refused, timed out, broken) or the answer's status is 400 or above,
// with its body.
struct HttpFailure {
  std::optional<std::string> transport;
  long status = 0;
  std::string body;
};

// The user's message for a failed exchange, headed by `label` ("Ollama" for the local server,
// "Provedor" for external providers):
//   transport           "{label}: não foi possível conectar ({text})"
//   401, 403            "{label}: chave recusada ({status}). Confira a chave em Configurações."
//   404                 "{label}: modelo ou endereço não encontrado (404). {detail}"
//   429                 "{label}: limite de uso atingido (429). Tente mais tarde ou troque de provedor."
//   any other status    "{label}: erro {status}. {detail}"
// The detail is the text `error.message` of a JSON body, else a text `error`, else the body's
// first 200 characters (ill-formed UTF-8 replaced by U+FFFD first).
std::string ai_http_error(std::string_view label, const HttpFailure& failure);

// ai_http_error for an exchange that carried `secret` (a key of 8 bytes or more): every copy of it
// in the detail becomes "[chave]" before the detail is cut, and a detail that still holds 8 or
// more consecutive bytes of it (a provider that repeats part of the key) is left out whole.
std::string ai_http_error(std::string_view label, const HttpFailure& failure, std::string_view secret);

// `text` with every copy of `secret` replaced by "[chave]"; unchanged for a secret under 8 bytes.
std::string secret_masked(std::string text, std::string_view secret);
// Whether `text` holds 8 or more consecutive bytes of `secret` (never for a secret under 8 bytes).
bool secret_part_in(std::string_view text, std::string_view secret);

// One element of the server's model list; none without a text `name`. `embedding` is true when
// the texts of `capabilities` hold "embedding" and not "completion"; else when `details.family`
// is "bert"; else when the name contains "embed" or begins with "bge". Comparisons are exact.
std::optional<LocalModel> local_model_read(const Json& element);

// The installed models in the server's order (GET /api/tags; 3 s to connect, 4 s in all). A
// missing or non-array `models` gives an empty list; each element goes through local_model_read
// and those that give none are skipped. Fails with ai_http_error("Ollama", …) or the JSON
// reader's text for a body that is not JSON.
Result<std::vector<LocalModel>> ollama_models();

// One complete chat answer (POST /api/chat, `stream` false, temperature 0.2, a context of 4096
// tokens, or 8192 and `format` "json" in JSON mode; 3 s to connect, 600 s in all). `messages` is
// the caller's JSON array of {role, content}, sent unchanged. Gives the answer's
// `message.content` exactly as received (empty text included); "Ollama respondeu sem texto" when
// it is not a text; ai_http_error("Ollama", …) or the JSON reader's text otherwise. Callers in JSON
// mode parse the text themselves.
Result<std::string> ollama_chat(const std::string& model, const Json& messages, bool json_mode);

// One vector per text, in the texts' order (POST /api/embed with the model bge-m3; 3 s to
// connect, 180 s in all). "Ollama respondeu sem vetores" without an `embeddings` array, "Ollama
// devolveu um número diferente de vetores" when its length differs from the texts'. Each number
// becomes the nearest 32-bit float; an entry that is not a number becomes 0 and an element that is
// not an array an empty vector (use ollama_embed_checked where that must not pass).
Result<std::vector<Embedding>> ollama_embed(const std::vector<std::string>& texts);

// ollama_embed for vectors that will be stored: also fails, with "Ollama devolveu um vetor
// inválido para o texto {n}" (n from 1), when an element is not an array, is empty, holds an entry
// that is not a number or a number beyond the 32-bit float range, or when the vectors are not all
// of one length ("Ollama devolveu vetores de tamanhos diferentes").
Result<std::vector<Embedding>> ollama_embed_checked(const std::vector<std::string>& texts);

// --- model download ---

// Called with the completed share in whole percent and a text such as "1,5 de 4,0 GB".
using PullProgress = std::function<void(uint64_t pct, const std::string& detail)>;

// "{C} de {T} GB": both byte counts in GiB with one decimal place (rounded to nearest by the
// C library) and a comma as decimal separator.
std::string pull_detail(uint64_t completed, uint64_t total);

// Downloads `model` into the local server (POST /api/pull with `stream` true; 3 s to connect, no
// overall limit, 300 s at most without any data). The answer's lines are read through an 8 KiB
// buffer: lines that are not JSON are skipped; an `error` text ends with "Ollama: {text}"; a
// `status` "success" ends with success; a line with a text `digest` and a non-negative integer
// `total` sets that layer's (total, completed). `progress` is called, from the calling thread,
// when the known total exceeds 1,000,000 bytes and more than 250 ms passed since the last call
// (or since the answer began). Fails with ai_http_error("Ollama", …) before the stream, "download
// interrompido ({text})" when reading breaks, "o download não terminou" when the stream ends
// without "success". Blocks until the download ends.
Result<void> ollama_pull(const std::string& model, const PullProgress& progress);

// `ai_pull`: ollama_pull with `model`, each progress sent to every page as the event `ai-pull`
// {model, pct, detail} (a failed send is ignored). Null on success, else its message. Touches
// neither the database nor the settings; writes no audit entry. The database handle is unused.
Result<void> ai_pull(App& app, AppDb& db, const std::string& model);

// --- status ---

// What `ai_status` answers, written with the keys in this order.
struct AiStatus {
  bool ollama = false;                             // the server answered the model list
  std::optional<std::string> ollamaError;          // the list's failure, null when it answered
  std::vector<LocalModel> models;                  // empty when it did not answer
  bool embedReady = false;                         // a model named bge-m3 (before any ":") is installed
  int64_t vectorsDone = 0;                         // passages with a bge-m3 vector
  int64_t vectorsTotal = 0;                        // passages of the index
  std::vector<std::pair<std::string, bool>> keys;  // custom, gemini, groq, openrouter: a key is stored
};
void to_json(OJson& j, const AiStatus& s);

// `ai_status`: ollama_models without any lock; then, under db_lock, the vector counts
// (semantic_counts for bge-m3); then whether the credential vault holds a key for each external
// provider (a vault that cannot be read counts as no key). Fails only with "banco indisponível"
// or the database's text of a count. Waits at most 4 s for the local server.
Result<AiStatus> ai_status(AppDb& db);
