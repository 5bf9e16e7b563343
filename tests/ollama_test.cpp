// The local AI server client: the model list, chat and embedding answers, the message of a failed
// exchange, the model download with its progress events, the test address seam, and the AI
// status command, against the fake server of tests/fakes on a free loopback port and a real
// encrypted database migrated to the latest schema.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "ai.h"
#include "ai_local.h"
#include "common/transfer.h"
#include "db.h"
#include "lib/gate.h"
#include "platform/vault.h"
#include "security.h"
#include "tests/fakes/fake_ollama.h"

namespace fs = std::filesystem;

namespace {

// A port where nothing listens: a fake that was started and stopped.
int closed_port() {
  // The port number is copied out while the fake still runs, so nothing here rests on what port()
  // answers after stop().
  fakes::FakeOllama gone;
  int port = gone.port();
  gone.stop();
  return port;
}

// GoogleTest builds a new fixture object for each test, so the replies queued in one test and the
// requests recorded there do not reach the next. The environment variable and the seam belong to
// the whole process instead, which is why TearDown has to undo both.
struct LocalAi : ::testing::Test {
  fakes::FakeOllama fake;

  void SetUp() override {
    local_ai_test_seams_allow(true);
    point_at(fake.url());
  }
  void TearDown() override {
    unsetenv("QUORVELLE_TEST_OLLAMA_URL");
    local_ai_test_seams_allow(false);
  }
  // The last argument 1 overwrites an earlier value, so a test can point the client elsewhere
  // halfway through. setenv copies the text, so a temporary string may be passed.
  static void point_at(const std::string& url) { setenv("QUORVELLE_TEST_OLLAMA_URL", url.c_str(), 1); }
  // Works on its own copy of the recorded requests and drops them from the back until the path
  // matches, so the newest request for that path wins. The body must be valid JSON, because the
  // parse result is dereferenced unchecked. With no match the answer is a null Json.
  Json last_body(const std::string& path) {
    for (auto r = fake.requests(); !r.empty(); r.pop_back())
      if (r.back().path == path) return *json_parse(r.back().body);
    return nullptr;
  }
};

// An address counts if it is plain http to a numeric loopback host, with nothing after the port
// but one slash, which is dropped. Any other row falls back to the default address: the name
// localhost, another host, https, a path, a query or a user and password.
TEST(LocalAiAddress, TheTestAddressIsHonouredOnlyForLoopbackAndOnlyWhenAllowed) {
  struct Case {
    const char* env;
    const char* want;
  } cases[] = {
      {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},       {"http://127.0.0.1:5000/", "http://127.0.0.1:5000"},
      {"http://127.9.8.7:5000", "http://127.9.8.7:5000"},       {"http://[::1]:5000", "http://[::1]:5000"},
      {"http://localhost:5000", "http://127.0.0.1:11434"},      {"http://192.168.0.2:5000", "http://127.0.0.1:11434"},
      {"http://example.com", "http://127.0.0.1:11434"},         {"https://127.0.0.1:5000", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:5000/api", "http://127.0.0.1:11434"},  {"http://u:p@127.0.0.1:5000", "http://127.0.0.1:11434"},
      {"http://127.0.0.1:5000/?x=1", "http://127.0.0.1:11434"}, {"nada", "http://127.0.0.1:11434"},
  };
  local_ai_test_seams_allow(true);
  for (const auto& c : cases) {
    setenv("QUORVELLE_TEST_OLLAMA_URL", c.env, 1);
    EXPECT_EQ(local_ai_base(), c.want) << c.env;
  }
  // With the permission withdrawn, even an address from the accepted rows has no effect. The
  // variable is then removed as well, to show that the default does not depend on it.
  local_ai_test_seams_allow(false);
  setenv("QUORVELLE_TEST_OLLAMA_URL", "http://127.0.0.1:5000", 1);
  EXPECT_EQ(local_ai_base(), "http://127.0.0.1:11434") << "ignored unless allowed";
  unsetenv("QUORVELLE_TEST_OLLAMA_URL");
  EXPECT_EQ(local_ai_base(), "http://127.0.0.1:11434");
}

// The detail is the text of `error`, else the text of `error.message`, else the raw body. The
// answers 401, 403 and 429 have fixed words and leave the detail out, and a transport failure has
// no status to show, so its own text goes between the brackets.
TEST(LocalAiErrors, FailedExchangesBecomeTheUsersMessages) {
  const std::string html = "<html>" + std::string(994, 'x');  // 1,000 characters
  struct Case {
    const char* name;
    HttpFailure failure;
    // Details stop at 200 characters, counted as characters and not bytes: 199 times 'a' plus
    // "ção" keeps the whole two-byte "ç" and gives 201 bytes. Text taken out of a JSON error gets
    // "…" when it is cut, while a raw body is cut without a sign.
    std::string want;
  } cases[] = {
      {"transport",
       {std::string("Connection refused"), 0, ""},
       "Ollama: não foi possível conectar (Connection refused)"},
      {"401 whatever the body",
       {std::nullopt, 401, R"({"error":"x"})"},
       "Ollama: chave recusada (401). Confira a chave em Configurações."},
      {"403", {std::nullopt, 403, ""}, "Ollama: chave recusada (403). Confira a chave em Configurações."},
      {"404 with an error text",
       {std::nullopt, 404, R"({"error":"model 'x' not found"})"},
       "Ollama: modelo ou endereço não encontrado (404). model 'x' not found"},
      {"404 with an empty body", {std::nullopt, 404, ""}, "Ollama: modelo ou endereço não encontrado (404). "},
      {"429 shows no detail",
       {std::nullopt, 429, R"({"error":"slow down"})"},
       "Ollama: limite de uso atingido (429). Tente mais tarde ou troque de provedor."},
      {"400 with error.message",
       {std::nullopt, 400, R"({"error":{"message":"contexto longo","code":1}})"},
       "Ollama: erro 400. contexto longo"},
      {"400 with an error object without a message text",
       {std::nullopt, 400, R"({"error":{"message":7}})"},
       std::string("Ollama: erro 400. ") + R"({"error":{"message":7}})"},
      {"500 with a long HTML page", {std::nullopt, 500, html}, "Ollama: erro 500. " + html.substr(0, 200)},
      {"503 counts characters, not bytes",
       {std::nullopt, 503, std::string(250, 'a') + "ção"},
       "Ollama: erro 503. " + std::string(200, 'a')},
      {"400 with a huge error.message",
       {std::nullopt, 400, R"({"error":{"message":")" + std::string(1u << 20, 'm') + R"("}})"},
       "Ollama: erro 400. " + std::string(200, 'm') + "…"},
      {"404 with a huge error text",
       {std::nullopt, 404, R"({"error":")" + std::string(300, 'e') + R"("})"},
       "Ollama: modelo ou endereço não encontrado (404). " + std::string(200, 'e') + "…"},
      {"502 with a multi-byte cut",
       {std::nullopt, 502, std::string(199, 'a') + "ção"},
       "Ollama: erro 502. " + std::string(199, 'a') + "ç"},
  };
  for (const auto& c : cases) EXPECT_EQ(ai_http_error("Ollama", c.failure), c.want) << c.name;
  // The first argument is the prefix of the message, and a status with no words of its own, such
  // as 418, takes the general "erro" form.
  EXPECT_EQ(ai_http_error("Provedor", HttpFailure{std::nullopt, 418, "teapot"}), "Provedor: erro 418. teapot");
}

// The limit is tried from both sides at the start, the middle and the end of the key: 8 bytes in a
// row are found, 7 are not. The middle piece starts at offset 11, so it is "789abcde" with 8 bytes
// and "789abcd" with 7.
TEST(LocalAiErrors, AnyEightBytesOfTheKeyInADetailLeaveItOut) {
  const std::string key = "gsk_0123456789abcdefghijklmnop";  // 30 bytes
  const std::string omitted = "Provedor: erro 400. (detalhe omitido: repetia parte da chave)";
  struct Case {
    const char* name;
    std::string quoted;
    bool part;
  } cases[] = {
      {"the whole key", key, true},
      {"its first 8", key.substr(0, 8), true},
      {"8 from the middle", key.substr(11, 8), true},
      {"its last 8", key.substr(key.size() - 8), true},
      {"its first 7", key.substr(0, 7), false},
      {"its last 7", key.substr(key.size() - 7), false},
      {"7 from the middle", key.substr(11, 7), false},
  };
  for (const auto& c : cases) {
    // The spaces around the quoted piece matter: they are not part of the key, so the neighbouring
    // text cannot stretch a match of 7 bytes into one of 8.
    const std::string detail = "chave ruim: " + c.quoted + " (confira)";
    EXPECT_EQ(secret_part_in(detail, key), c.part) << c.name;
    // A whole copy is masked before the check; any piece of 8 leaves the detail out.
    const std::string got = ai_http_error("Provedor", HttpFailure{std::nullopt, 400, detail}, key);
    // For the whole key secret_part_in says true on the raw detail, yet the message keeps its
    // words, because after masking no eight bytes of the key are left in it.
    if (c.quoted == key)
      EXPECT_EQ(got, "Provedor: erro 400. chave ruim: [chave] (confira)") << c.name;
    else
      EXPECT_EQ(got, c.part ? omitted : "Provedor: erro 400. " + detail) << c.name;
  }
  // The text does contain "1234567", so the false answer comes from the length of the key and not
  // from a search that found nothing.
  EXPECT_FALSE(secret_part_in(key, "1234567")) << "a key under 8 bytes is never looked for";
}

// A model counts as embedding when its capabilities hold "embedding" without "completion". When
// both are there, the family or the name can still decide: "mix" is refused, "mix-bert" passes by
// its family bert and "nomic-embed-text" by its name. Fields of the wrong type are passed over
// without failing the list, and an element without a name is left out.
TEST_F(LocalAi, TheModelListFollowsTheEmbeddingRules) {
  struct Case {
    const char* name;
    const char* tags;
    std::vector<std::pair<std::string, bool>> want;
  } cases[] = {
      {"three elements, one without a name",
       R"({"models":[{"name":"bge-m3:567m"},{"name":"llama3.2:3b","capabilities":["completion"]},{"size":1}]})",
       {{"bge-m3:567m", true}, {"llama3.2:3b", false}}},
      {"embedding and completion is not the first rule",
       R"({"models":[{"name":"mix","capabilities":["embedding","completion"]},)"
       R"({"name":"mix-bert","capabilities":["embedding","completion"],"details":{"family":"bert"}},)"
       R"({"name":"nomic-embed-text","capabilities":["embedding","completion"]}]})",
       {{"mix", false}, {"mix-bert", true}, {"nomic-embed-text", true}}},
      {"capability embedding alone", R"({"models":[{"name":"x","capabilities":["embedding",3]}]})", {{"x", true}}},
      {"non-text capabilities and family",
       R"({"models":[{"name":"y","capabilities":"embedding","details":{"family":1}}]})",
       {{"y", false}}},
      {"an empty object", "{}", {}},
      {"models not an array", R"({"models":{}})", {}},
  };
  for (const auto& c : cases) {
    fake.set_tags({200, c.tags});
    auto r = ollama_models();
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& m : *r) got.emplace_back(m.name, m.embedding);
    EXPECT_EQ(got, c.want) << c.name;
  }
  // The page gets the name before the flag. OJson keeps that order, whereas Json sorts its keys
  // and would put "embedding" first.
  EXPECT_EQ(json_write(OJson(LocalModel{"bge-m3", true})), R"({"name":"bge-m3","embedding":true})");

  // A 200 answer that is not JSON gives the parser's own error with no "Ollama" prefix. Comparing
  // with json_parse keeps the parser's wording out of this test.
  fake.set_tags({200, "não é json", "text/plain"});
  auto bad = ollama_models();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), json_parse("não é json").error());

  // The status is judged before the body is parsed, so text that is not JSON ends up as the detail
  // and not as a parse error.
  fake.set_tags({500, "falhou", "text/plain"});
  EXPECT_EQ(ollama_models().error(), "Ollama: erro 500. falhou");
}

TEST_F(LocalAi, WithNoServerTheModelListFailsQuicklyWithTheConnectMessage) {
  const int port = closed_port();
  point_at("http://127.0.0.1:" + std::to_string(port));
  // steady_clock cannot jump when the system time is changed, so the limit of four seconds
  // measures the call alone.
  const auto start = std::chrono::steady_clock::now();
  auto r = ollama_models();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  // The address is this computer's own and tells the user nothing: the words say what to do.
  EXPECT_EQ(r.error(), "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.");
  EXPECT_LT(took, std::chrono::seconds(4));
}

// A server that takes each connection, reads the request and closes it without a word.
struct HangUp {
  int fd = -1;
  int port = 0;
  // Atomic because the destructor sets it on the test's thread while the loop reads it on the
  // server's thread.
  std::atomic<bool> stop = false;
  std::thread thread;
  HangUp() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed structure leaves sin_port at 0, which asks the kernel for any free port.
    // getsockname then writes the chosen one back into the same structure, and only after that can
    // the port be read.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Started last, once the socket listens and fd and port are set, because the loop uses fd from
    // its first step.
    thread = std::thread([this] {
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // Waiting 50 ms at a time lets the loop look at stop again soon. A plain blocking accept
        // could hold the join in the destructor for ever when no more clients come.
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        // The whole request is read first: closing on unread bytes would be a reset, not a hang-up.
        char buf[65536];
        // Reading ends after 200 ms of silence, or when the client closes or recv fails. A client
        // that waits for its answer therefore sees the connection close about 200 ms after its
        // last byte.
        for (pollfd q{c, POLLIN, 0}; ::poll(&q, 1, 200) > 0 && ::recv(c, buf, sizeof buf, 0) > 0;) {
        }
        ::close(c);
      }
    });
  }
  // The order matters: the flag lets the loop end, join waits for it, and only then is the socket
  // closed. Closing it earlier would leave the thread polling a descriptor number that the process
  // may already have given to something else.
  ~HangUp() {
    stop = true;
    thread.join();
    ::close(fd);
  }
};

// The model list, chat and embedding calls must give the same words for the same failure. A
// refused connection gets the advice to open Ollama, without an address; a server that accepted
// and then said nothing is named with its address.
TEST_F(LocalAi, AFailedConnectionIsToldInPortugueseWithTheAddress) {
  HangUp hang_up;
  const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
  const std::string rude = "127.0.0.1:" + std::to_string(hang_up.port);
  struct Case {
    const char* name;
    std::string where;
    std::string want;
  } cases[] = {
      {"nobody listening", closed, "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo."},
      {"a server that hangs up", rude,
       "Ollama: não foi possível conectar (o servidor fechou a conexão sem responder em " + rude + ")"},
  };
  for (const auto& c : cases) {
    point_at("http://" + c.where);
    auto models = ollama_models();
    ASSERT_FALSE(models.ok()) << c.name;
    EXPECT_EQ(models.error(), c.want) << c.name;
    auto chat = ollama_chat("m", Json::array(), false);
    ASSERT_FALSE(chat.ok()) << c.name;
    EXPECT_EQ(chat.error(), c.want) << c.name;
    auto vectors = ollama_embed({"x"});
    ASSERT_FALSE(vectors.ok()) << c.name;
    EXPECT_EQ(vectors.error(), c.want) << c.name;
  }
}

// The sentence is the words for the code, then " em " and the place, and that second part falls
// away when the place is empty. A code without words of its own shows its number, as 67 does here.
// The English detail passed in the third argument must not appear in any row.
TEST(TransferFailures, EachKindHasItsPortugueseWords) {
  struct Case {
    CURLcode code;
    const char* where;
    std::string want;
  } cases[] = {
      {CURLE_COULDNT_CONNECT, "127.0.0.1:11434", "nenhum servidor aceitou a conexão em 127.0.0.1:11434"},
      {CURLE_OPERATION_TIMEDOUT, "api.groq.com:443", "o tempo de espera acabou em api.groq.com:443"},
      {CURLE_COULDNT_RESOLVE_HOST, "nada.invalid:443", "o nome do servidor não foi encontrado em nada.invalid:443"},
      {CURLE_PEER_FAILED_VERIFICATION, "x.com:443", "o certificado do servidor não foi aceito em x.com:443"},
      {CURLE_SSL_CONNECT_ERROR, "x.com:443", "a conexão segura não se estabeleceu em x.com:443"},
      {CURLE_RECV_ERROR, "x.com:443", "a conexão caiu durante a resposta em x.com:443"},
      {CURLE_GOT_NOTHING, "", "o servidor fechou a conexão sem responder"},
      {CURLE_LOGIN_DENIED, "", "falha de rede (código 67)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transfer_failure_text(c.code, c.where, "Some English detail"), c.want) << c.code;
}

// The body is compared as exact text, so the order of its outer keys is fixed too. Inside each
// message "content" comes before "role", although the test writes them the other way round,
// because Json sorts its keys.
TEST_F(LocalAi, ChatSendsTheTableBodyAndReadsTheContent) {
  const Json messages =
      Json::array({{{"role", "system"}, {"content", "seja breve"}}, {{"role", "user"}, {"content", "oi"}}});
  fake.push_chat_text("olá!");
  auto r = ollama_chat("llama3.2:3b", messages, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "olá!");
  EXPECT_EQ(
      fake.requests().back().body,
      R"({"model":"llama3.2:3b","messages":[{"content":"seja breve","role":"system"},{"content":"oi","role":"user"}],)"
      R"("stream":false,"options":{"temperature":0.2,"num_ctx":4096}})");

  // Asking for JSON changes two things in the request: "format" is added, and the context grows
  // from 4096 to 8192. The messages go through unchanged.
  fake.push_chat_text(R"({"a":1})");
  ASSERT_TRUE(ollama_chat("m", messages, true).ok());
  Json sent = last_body("/api/chat");
  EXPECT_EQ(sent["format"], "json");
  EXPECT_EQ(sent["options"]["num_ctx"], 8192);
  EXPECT_EQ(sent["messages"], messages);

  // An empty text is a valid answer, so the client has to tell "content is empty" from "content is
  // missing or not a text". Only the second is an error.
  struct Case {
    const char* name;
    fakes::AiReply reply;
    bool ok;
    std::string want;
  } cases[] = {
      {"empty content is an answer", {200, R"({"message":{"role":"assistant","content":""}})"}, true, ""},
      {"no content", {200, R"({"message":{"role":"assistant"}})"}, false, "Ollama respondeu sem texto"},
      {"content not a text", {200, R"({"message":{"content":3}})"}, false, "Ollama respondeu sem texto"},
      {"no message", {200, R"({"done":true})"}, false, "Ollama respondeu sem texto"},
      {"a model that is missing",
       {404, R"({"error":"model \"x\" not found, try pulling it first"})"},
       false,
       R"(Ollama: modelo ou endereço não encontrado (404). model "x" not found, try pulling it first)"},
  };
  for (const auto& c : cases) {
    fake.push_chat(c.reply);
    auto got = ollama_chat("x", messages, false);
    // The assertion must stop the test here, since the next line reads the value or the error
    // according to c.ok, and the one that does not exist must not be touched.
    ASSERT_EQ(got.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? *got : got.error(), c.want) << c.name;
  }
}

TEST_F(LocalAi, EmbeddingGivesOneVectorPerTextInOrder) {
  // No reply is queued, so the fake computes a vector from each text. Comparing by position then
  // shows that the first vector belongs to the first text, which two equal canned vectors could
  // not show.
  auto r = ollama_embed({"preço do site", "reunião de segunda"});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0], fakes::FakeOllama::embedding("preço do site"));
  EXPECT_EQ((*r)[1], fakes::FakeOllama::embedding("reunião de segunda"));
  // The caller passes texts alone; the model name bge-m3 is supplied by the client.
  EXPECT_EQ(fake.requests().back().body, R"({"model":"bge-m3","input":["preço do site","reunião de segunda"]})");

  struct Case {
    const char* name;
    const char* body;
    bool ok;
    std::string want;  // the error, or the vectors written as JSON
  } cases[] = {
      {"a null entry becomes 0", R"({"embeddings":[[1.5,null,-2]]})", true, "[[1.5,0.0,-2.0]]"},
      {"a non-array element becomes empty", R"({"embeddings":[7]})", true, "[[]]"},
      {"nearest single precision", R"({"embeddings":[[0.1]]})", true, "[[0.10000000149011612]]"},
      {"no embeddings", R"({"embedding":[[1]]})", false, "Ollama respondeu sem vetores"},
      {"embeddings not an array", R"({"embeddings":{}})", false, "Ollama respondeu sem vetores"},
      {"two vectors for one text", R"({"embeddings":[[1],[2]]})", false,
       "Ollama devolveu um número diferente de vetores"},
  };
  for (const auto& c : cases) {
    fake.push_embed({200, c.body});
    auto got = ollama_embed({"um"});
    ASSERT_EQ(got.ok(), c.ok) << c.name << (got.ok() ? "" : got.error());
    if (!c.ok) {
      EXPECT_EQ(got.error(), c.want) << c.name;
      continue;
    }
    // The vectors are written back as JSON so that one string can show both shape and values.
    // Widening a float to double is exact, so the rounding to single precision becomes visible:
    // 0.1 comes out as 0.10000000149011612.
    Json written = Json::array();
    for (const auto& v : *got) {
      Json one = Json::array();
      for (float x : v) one.push_back(static_cast<double>(x));
      written.push_back(one);
    }
    EXPECT_EQ(json_write(written), c.want) << c.name;
  }

  // The count is checked in both directions: the table has two vectors for one text, and here two
  // arrive for three texts.
  fake.push_embed({200, R"({"embeddings":[[1],[2]]})"});
  EXPECT_EQ(ollama_embed({"a", "b", "c"}).error(), "Ollama devolveu um número diferente de vetores");
  fake.push_embed({500, R"({"error":"sem memória"})"});
  EXPECT_EQ(ollama_embed({"a"}).error(), "Ollama: erro 500. sem memória");
}

// ollama_embed turns a null entry into 0 and a non-array into an empty vector; this checked form
// refuses both, as such a vector would otherwise be stored as if it were real. The number in the
// message counts texts from 1. The value 1e39 is valid JSON but lies above the largest float,
// about 3.4e38. Vectors of unequal length get a message of their own, without a text number.
TEST_F(LocalAi, VectorsForStorageMustBeWholeNumericFiniteAndOfOneLength) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;  // empty: accepted
  } cases[] = {
      {"clean", R"({"embeddings":[[1,2],[3,4]]})", ""},
      {"a null entry", R"({"embeddings":[[1,2],[3,null]]})", "Ollama devolveu um vetor inválido para o texto 2"},
      {"a text entry", R"({"embeddings":[["1",2],[3,4]]})", "Ollama devolveu um vetor inválido para o texto 1"},
      {"not an array", R"({"embeddings":[[1,2],{"v":1}]})", "Ollama devolveu um vetor inválido para o texto 2"},
      {"an empty vector", R"({"embeddings":[[],[]]})", "Ollama devolveu um vetor inválido para o texto 1"},
      {"beyond single precision", R"({"embeddings":[[1,1e39],[3,4]]})",
       "Ollama devolveu um vetor inválido para o texto 1"},
      {"two lengths", R"({"embeddings":[[1,2],[3,4,5]]})", "Ollama devolveu vetores de tamanhos diferentes"},
  };
  for (const auto& c : cases) {
    fake.push_embed({200, c.body});
    auto got = ollama_embed_checked({"a", "b"});
    // Tests the first character, so an empty text in the table marks the row that must be
    // accepted.
    if (!*c.want)
      EXPECT_TRUE(got.ok()) << c.name << ": " << got.error();
    else
      EXPECT_EQ(got.ok() ? "" : got.error(), c.want) << c.name;
  }
}

// --- download ---

std::string layer(const char* digest, uint64_t total, std::optional<uint64_t> completed) {
  // A missing `completed` leaves the key out altogether, which is a different line from one that
  // says 0.
  Json j = {{"status", "pulling"}, {"digest", digest}, {"total", total}};
  if (completed) j["completed"] = *completed;
  return j.dump();
}

// Each answer is refused unread once it passes what it could need; an error page is cut instead.
TEST_F(LocalAi, AnswersLargerThanTheyNeedAreRefusedUnread) {
  // Three MiB is over both the 1 MiB limit of the model list and the 2 MiB limit of a chat answer,
  // so one text serves both checks.
  const std::string pad(3u << 20, 'a');
  // The oversized answer is valid JSON with a usable model at its front, so only its size can be
  // the reason for the refusal.
  fake.set_tags({200, R"({"models":[{"name":"llama3.2:3b"}],"pad":")" + pad + R"("})"});
  auto models = ollama_models();
  ASSERT_FALSE(models.ok());
  EXPECT_EQ(models.error(), "Ollama: a resposta passa de 1 MiB; nada foi lido");

  fake.push_chat_text(pad);
  auto chat = ollama_chat("llama3.2:3b", Json::array(), false);
  ASSERT_FALSE(chat.ok());
  EXPECT_EQ(chat.error(), "Ollama: a resposta passa de 2 MiB; nada foi lido");

  // The embedding limit is higher, 8 MiB, so this padding has to be 9 MiB. The vector in front of
  // it is valid and still must not be returned.
  fake.push_embed({200, R"({"embeddings":[[0.5]],"pad":")" + std::string(9u << 20, 'a') + R"("})"});
  auto vectors = ollama_embed({"x"});
  ASSERT_FALSE(vectors.ok());
  EXPECT_EQ(vectors.error(), "Ollama: a resposta passa de 8 MiB; nada foi lido");

  // Answers of the size they need still pass.
  fake.push_chat_text(std::string(1u << 20, 'b'));
  // One MiB of text plus its JSON wrapping stays under the 2 MiB limit and must arrive complete.
  auto fits = ollama_chat("llama3.2:3b", Json::array(), false);
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->size(), 1u << 20);

  // For an error status the 2 MiB limit does not replace the message: the user still sees the
  // status and the first 200 characters, here the 6 of "<html>" and 194 times 'x'.
  fake.push_chat({500, "<html>" + std::string(5u << 20, 'x'), "text/html"});
  auto page = ollama_chat("llama3.2:3b", Json::array(), false);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "Ollama: erro 500. <html>" + std::string(194, 'x'));
}

// Collects what ollama_pull reports. The lock covers a callback that runs on another thread, but
// the tests read `reports` without it, so they must do so after ollama_pull has returned.
struct Pull : LocalAi {
  std::mutex m;
  std::vector<std::pair<uint64_t, std::string>> reports;
  PullProgress progress = [this](uint64_t pct, const std::string& detail) {
    std::lock_guard<std::mutex> g(m);
    reports.emplace_back(pct, detail);
  };
};

// One GB is 2^30 bytes here, so 1,610,612,736 bytes are 1.5 and are written with a comma as "1,5".
// A total of 1,000,001 bytes, just above the size at which progress is reported at all, shows as
// "0,0".
TEST(PullDetail, GigabytesWithOneDecimalAndAComma) {
  EXPECT_EQ(pull_detail(1'610'612'736, 4'294'967'296), "1,5 de 4,0 GB");
  EXPECT_EQ(pull_detail(0, 1'000'001), "0,0 de 0,0 GB");
  EXPECT_EQ(pull_detail(107'374'182'400, 107'374'182'400), "100,0 de 100,0 GB");
}

TEST_F(Pull, ProgressReportsThePercentAndTheDetail) {
  // Of these four lines just the one with a digest and a total gives a report. 1,610,612,736 of
  // 4,294,967,296 bytes is 37.5 percent, which is rounded down to 37.
  fake.set_pull(200, {{R"({"status":"pulling manifest"})", 0},
                      {layer("sha256:a", 4'294'967'296, 1'610'612'736), 500},
                      {R"({"status":"verifying sha256 digest"})", 0},
                      {R"({"status":"success"})", 0}});
  auto r = ollama_pull("llama3.2:3b", progress);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::pair<uint64_t, std::string>{37, "1,5 de 4,0 GB"}));
  EXPECT_EQ(fake.requests().back().body, R"({"model":"llama3.2:3b","stream":true})");
}

TEST_F(Pull, LinesThatAddNothingSendNothing) {
  // Each line misses something a report needs: a digest, valid JSON, a total, a total above
  // 1,000,000, or a total that is a whole number and not negative. None of them ends the download,
  // which still succeeds. The pause of 500 on the first line keeps the 250 ms spacing from being
  // the reason for the silence.
  fake.set_pull(200, {{R"({"status":"pulling manifest"})", 500},
                      {"não é json", 0},
                      {R"({"status":"x","digest":"sha256:b","completed":5})", 0},
                      {layer("sha256:c", 1'000'000, 10), 0},
                      {R"({"status":"x","digest":"sha256:d","total":-4})", 0},
                      {R"({"status":"x","digest":"sha256:d","total":2000000.5})", 0},
                      {R"({"status":"success"})", 0}});
  auto r = ollama_pull("m", progress);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(reports.empty()) << "no digest, no total, or a known total of 1,000,000 bytes or less";
}

TEST_F(Pull, ReportsAreAtLeast250MsApartAndCoverTheLayersKnownSoFar) {
  // The number beside a line is the pause before it is sent, so the second line follows the first
  // at once and is held back. Its bytes still count: the next report adds 1.5 billion for layer a
  // and 0 for layer b over 4 billion, which is 37.5 percent, shown as 37. Had the held line been
  // dropped, the share would be 25.
  fake.set_pull(200, {{layer("sha256:a", 2'000'000'000, 1'000'000'000), 500},
                      {layer("sha256:a", 2'000'000'000, 1'500'000'000), 0},
                      {layer("sha256:b", 2'000'000'000, 0), 500},
                      {R"({"status":"success"})", 0}});
  auto r = ollama_pull("m", progress);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(reports.size(), 2u) << "the second line came too soon";
  EXPECT_EQ(reports[0].first, 50u);
  EXPECT_EQ(reports[1].first, 37u) << "a new layer makes the share go down";
  EXPECT_EQ(reports[1].second, "1,4 de 3,7 GB");
}

// A download succeeds when a line with the status "success" arrives; a stream that merely ends is
// a failure, even with status 200. An error line gives its text after the prefix "Ollama: ", and
// an error status at the start gives the same messages as the other calls.
TEST_F(Pull, EndingsOfADownload) {
  struct Case {
    const char* name;
    int status;
    std::vector<fakes::PullLine> lines;
    bool cut;
    std::string error_body;
    std::string want;  // empty: success
  } cases[] = {
      {"success", 200, {{R"({"status":"success"})", 0}}, false, "", ""},
      {"an empty stream", 200, {}, false, "", "o download não terminou"},
      {"an error line after layers",
       200,
       {{layer("sha256:a", 5, 5), 0}, {R"({"error":"pull model manifest: file does not exist"})", 0}},
       false,
       "",
       "Ollama: pull model manifest: file does not exist"},
      {"the stream ends without success",
       200,
       {{R"({"status":"verifying sha256 digest"})", 0}, {R"({"status":"writing manifest"})", 0}},
       false,
       "",
       "o download não terminou"},
      {"a status of 404 at the start",
       404,
       {},
       false,
       R"({"error":"model not found"})",
       "Ollama: modelo ou endereço não encontrado (404). model not found"},
      {"a status of 500", 500, {}, false, "boom", "Ollama: erro 500. boom"},
  };
  for (const auto& c : cases) {
    fake.set_pull(c.status, c.lines, c.cut, c.error_body);
    auto r = ollama_pull("m", progress);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.want) << c.name;
  }

  // The connection breaks in the middle of the stream. The words between the brackets depend on
  // how the network reports it, so rfind at position 0 checks just the beginning of the message.
  fake.set_pull(200, {{layer("sha256:a", 5, 1), 0}}, true);
  auto cut = ollama_pull("m", progress);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().rfind("download interrompido (", 0), 0u) << cut.error();

  // A server that was never reached is a different ending from a broken download, and it gets the
  // same advice as the other calls.
  point_at("http://127.0.0.1:" + std::to_string(closed_port()));
  auto absent = ollama_pull("m", progress);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error(), "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.");
}

// --- the commands ---

struct AiCommands : LocalAi {
  fs::path dir;
  AppMode mode;
  AppDb db;
  Sec sec;
  // Holds plain pointers to db, sec and mode. It is declared after them, so it is destroyed first
  // and its pointers do not outlive what they point to.
  App app;
  // Commands may emit from a thread other than the test's, so the list is filled under this lock.
  // The tests read it after the answer has come.
  std::mutex m;
  std::vector<std::pair<std::string, Json>> events;

  void SetUp() override {
    // GoogleTest calls only the overriding SetUp, so the address and the permission of the base
    // fixture must be set up by hand, before any command can run.
    LocalAi::SetUp();
    // Keeps the keys stored by these tests out of the real vault of the machine, and keeps the
    // user's own keys out of the expected answers.
    platform::vault_use_memory();
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a string literal. Each test gets a directory of its own.
    char tmpl[] = "/tmp/quorvelle-ai-XXXXXX";
    dir = mkdtemp(tmpl);
    db.db_path = dir / "quorvelle.db";
    db.backups_dir = dir / "backups";
    auto c = db_open(db.db_path, std::string(64, 'c'));
    // A failed assertion here skips the body of the test, but TearDown still runs and removes the
    // directory.
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(db_migrate(c->get()).ok());
    // The connection changes owner here, so the migration above has to use it through `c` first.
    // From now on it lives until TearDown resets it.
    db.conn = std::move(*c);
    mode.data_dir = dir.string();
    app.db = &db;
    app.sec = &sec;
    app.mode = &mode;
    app.emit = [this](const std::string& event, const Json& payload) {
      std::lock_guard<std::mutex> g(m);
      events.emplace_back(event, payload);
    };
  }
  void TearDown() override {
    // The database is closed before its files are removed. The vault and then the base fixture
    // follow, the reverse of the order in SetUp.
    db.conn.reset();
    fs::remove_all(dir);
    platform::vault_use_system();
    LocalAi::TearDown();
  }
  // Turns a command that answers through a callback into a call that waits. The callback refers to
  // the local promise, which stays alive because get() blocks until the answer is set. A command
  // must answer exactly once: with no answer the test would hang, and a second set_value would
  // throw.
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
};

TEST_F(AiCommands, StatusWithTheServerListsModelsCountsAndKeys) {
  // Three chunks and two vectors, of which one belongs to another model, so vectorsDone must be 1
  // and vectorsTotal 3. A count that ignored the model would give 2.
  ASSERT_TRUE(sql_exec(db.conn.get(),
                       "INSERT INTO notes (id, path, title, mtime, size) VALUES (1, 'a.md', 'A', 0, 0);"
                       "INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (1, 1, 0, NULL, 'x'), (2, 1, 1, "
                       "NULL, 'y'), (3, 1, 2, NULL, 'z');"
                       "INSERT INTO chunk_vectors VALUES (1, 'bge-m3', x'0000803f'), (2, 'outro', x'0000803f');")
                  .ok());
  // One provider gets a key, so the answer must show true for groq and false for the other three.
  // It tells whether a key exists and does not carry the key itself.
  ASSERT_TRUE(credential_store("groq", "gsk-teste").ok());
  auto a = send("ai_status");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, R"({"ollama":true,"ollamaError":null,"models":[{"name":"bge-m3:latest","embedding":true},)"
                    R"({"name":"llama3.2:3b","embedding":false}],"embedReady":true,"vectorsDone":1,"vectorsTotal":3,)"
                    R"("keys":{"custom":false,"gemini":false,"groq":true,"openrouter":false}})");
}

TEST_F(AiCommands, StatusWithAHugeModelListReportsItAndLivesOn) {
  // Sixty MiB of blanks inside a valid, empty model list: parsed, it would be a good answer, so
  // the size alone makes it fail. The command itself still succeeds and reports the trouble in
  // ollamaError.
  fake.set_tags({200, R"({"models":[)" + std::string(60u << 20, ' ') + "]}"});
  auto a = send("ai_status");
  ASSERT_TRUE(a.ok) << a.text;
  auto j = json_parse(a.text);
  ASSERT_TRUE(j.ok());
  EXPECT_EQ((*j)["ollama"], false);
  EXPECT_EQ((*j)["ollamaError"], "Ollama: a resposta passa de 1 MiB; nada foi lido");
}

TEST_F(AiCommands, StatusWithTheServerStoppedStillCountsAndAnswersWithinFourSeconds) {
  // The client still points at the port of the stopped fake, so its connection is refused. The
  // counts come from the database and not from the server; they are 0 because this one has just
  // been created.
  fake.stop();
  const auto start = std::chrono::steady_clock::now();
  auto a = send("ai_status");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_LT(took, std::chrono::seconds(4));
  Json s = *json_parse(a.text);
  EXPECT_EQ(s["ollama"], false);
  EXPECT_EQ(s["ollamaError"], "O Ollama não está aberto neste computador. Abra o Ollama e tente de novo.");
  EXPECT_EQ(s["models"], Json::array());
  EXPECT_EQ(s["embedReady"], false);
  EXPECT_EQ(s["vectorsDone"], 0);
  EXPECT_EQ(s["vectorsTotal"], 0);
  EXPECT_EQ(json_write(s["keys"]), R"({"custom":false,"gemini":false,"groq":false,"openrouter":false})");
}

// The part before the colon must equal "bge-m3" exactly, with the same case. A longer name that
// merely starts or ends with it, such as "bge-m3-large" or "xbge-m3", does not count.
TEST_F(AiCommands, EmbedReadyNeedsAModelNamedExactlyBgeM3BeforeItsTag) {
  struct Case {
    const char* name;
    bool ready;
  } cases[] = {{"bge-m3", true},        {"bge-m3:latest", true}, {"bge-m3:567m", true}, {"bge-m3x:latest", false},
               {"bge-m3-large", false}, {"BGE-M3", false},       {"xbge-m3", false}};
  for (const auto& c : cases) {
    fake.set_tags({200, Json{{"models", Json::array({{{"name", c.name}}})}}.dump()});
    auto a = send("ai_status");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ((*json_parse(a.text))["embedReady"], c.ready) << c.name;
  }
}

TEST_F(AiCommands, StatusCountsAVaultThatCannotBeReadAsNoKey) {
  // A key is really stored first, so the false for gemini below comes from the failed read and not
  // from an empty vault.
  ASSERT_TRUE(credential_store("gemini", "k").ok());
  platform::vault_memory_fail_with("chaveiro trancado");
  auto a = send("ai_status");
  // The failure is switched off before the first assertion, because an assertion that fails leaves
  // the test at once and the setting would stay on for the tests that follow.
  platform::vault_memory_fail_with(std::nullopt);
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json_write((*json_parse(a.text))["keys"]),
            R"({"custom":false,"gemini":false,"groq":false,"openrouter":false})");
}

TEST_F(AiCommands, PullSendsProgressEventsAndAnswersNull) {
  fake.set_pull(200, {{R"({"status":"pulling manifest"})", 0},
                      {layer("sha256:a", 4'294'967'296, 1'610'612'736), 500},
                      {R"({"status":"success"})", 0}});
  // The command answers after the download has ended, so by then its single progress event has
  // been collected.
  auto a = send("ai_pull", {{"model", "qwen2.5:7b"}});
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "null");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "ai-pull");
  // Compared as Json values and not as text, so the order of the keys does not matter here.
  EXPECT_EQ(events[0].second, (Json{{"model", "qwen2.5:7b"}, {"pct", 37}, {"detail", "1,5 de 4,0 GB"}}));

  fake.set_pull(200, {{R"({"error":"disco cheio"})", 0}});
  a = send("ai_pull", {{"model", "x"}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Ollama: disco cheio");

  // Without a model name the command fails with its own message before any download.
  a = send("ai_pull", {});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "`model` é obrigatório");
}

TEST_F(AiCommands, APageThatCannotHearTheProgressDoesNotStopTheDownload) {
  // Replaces the recording callback with one that throws on each event. The layer below is large
  // enough, and late enough, to cause a report, so the throw does happen; the command has to
  // contain it and go on to the success line.
  app.emit = [](const std::string&, const Json&) { throw std::runtime_error("sem página"); };
  fake.set_pull(200, {{layer("sha256:a", 4'294'967'296, 1), 500}, {R"({"status":"success"})", 0}});
  auto a = send("ai_pull", {{"model", "m"}});
  EXPECT_TRUE(a.ok) << a.text;
}

}  // namespace
