#pragma once
// A fake local AI server on 127.0.0.1 for tests and benchmarks. It starts on a free port when
// constructed and stops when destroyed (or at stop()); point the client at it with
//
//   local_ai_test_seams_allow(true);
//   setenv("QUORVELLE_TEST_OLLAMA_URL", fake.url().c_str(), 1);
//
// Routes:
//   GET  /api/tags   the reply set with set_tags; by default the models "bge-m3:latest"
//                    (capability "embedding") and "llama3.2:3b" (capability "completion").
//   POST /api/chat   the next reply of the chat queue (push_chat, push_chat_text), after its
//                    delay; an empty queue answers 500 {"error":"sem resposta roteirizada"}.
//   POST /api/embed  the next reply of the embed queue (push_embed) if any; otherwise
//                    {"model", "embeddings"} with FakeOllama::embedding of each text of `input`
//                    (a text or an array of texts).
//   POST /api/pull   the script set with set_pull: a status, then (for status 200) each line
//                    followed by "\n" after its delay, and then either the end of the answer or,
//                    with `cut`, a broken connection.
// Every request is recorded (method, path, body) in arrival order; requests() gives a copy.
//
// The fake embedding is deterministic and carries some meaning: the text is folded to lower-case
// ASCII (Portuguese accents removed), cut into runs of letters and digits, stripped of a few
// stop words; words of one synonym group count as one concept ("custa", "custo", "preço",
// "valor", "orçamento", … are all "custo"; "reunião", "encontro", … are all "reunião"); each
// word adds ±1 at a hashed position of 1,024, and the sum is L2-normalised (a text without words
// gives the zero vector).
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

struct AiReply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  int delay_ms = 0;  // waited before answering (a slow model)
};

struct PullLine {
  std::string text;  // sent followed by "\n"
  int delay_ms = 0;  // waited before the line is sent
};

struct AiRequest {
  std::string method;
  std::string path;
  std::string body;
};

class FakeOllama {
 public:
  static constexpr size_t dims = 1024;

  FakeOllama() {
    tags_.body = R"({"models":[{"name":"bge-m3:latest","details":{"family":"bert"},"capabilities":["embedding"]},)"
                 R"({"name":"llama3.2:3b","details":{"family":"llama"},"capabilities":["completion"]}]})";
    server_.Get("/api/tags", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::lock_guard<std::mutex> g(mutex_);
      send(res, tags_);
    });
    server_.Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      AiReply r{500, R"({"error":"sem resposta roteirizada"})"};
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (!chat_.empty()) {
          r = chat_.front();
          chat_.pop_front();
        }
      }
      if (r.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delay_ms));
      send(res, r);
    });
    server_.Post("/api/embed", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (!embed_.empty()) {
          AiReply r = embed_.front();
          embed_.pop_front();
          send(res, r);
          return;
        }
      }
      auto body = nlohmann::json::parse(req.body, nullptr, false);
      std::vector<std::string> texts;
      if (body.is_object() && body.contains("input")) {
        const auto& in = body["input"];
        if (in.is_string()) texts.push_back(in.get<std::string>());
        if (in.is_array())
          for (const auto& t : in)
            if (t.is_string()) texts.push_back(t.get<std::string>());
      }
      nlohmann::json out = {{"model", "bge-m3"}, {"embeddings", nlohmann::json::array()}};
      for (const auto& t : texts) out["embeddings"].push_back(embedding(t));
      res.set_content(out.dump(), "application/json");
    });
    server_.Post("/api/pull", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      int status;
      std::shared_ptr<std::vector<PullLine>> lines;
      bool cut;
      std::string error_body;
      {
        std::lock_guard<std::mutex> g(mutex_);
        status = pull_status_;
        lines = std::make_shared<std::vector<PullLine>>(pull_lines_);
        cut = pull_cut_;
        error_body = pull_error_body_;
      }
      res.status = status;
      if (status != 200) {
        res.set_content(error_body, "application/json");
        return;
      }
      res.set_chunked_content_provider("application/x-ndjson", [lines, cut](size_t, httplib::DataSink& sink) {
        for (const auto& line : *lines) {
          if (line.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(line.delay_ms));
          std::string text = line.text + "\n";
          if (!sink.write(text.data(), text.size())) return false;
        }
        if (cut) return false;
        sink.done();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeOllama() { stop(); }
  FakeOllama(const FakeOllama&) = delete;
  FakeOllama& operator=(const FakeOllama&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Stops listening; later requests find nothing at the port. Safe to call twice.
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  void set_tags(AiReply r) {
    std::lock_guard<std::mutex> g(mutex_);
    tags_ = std::move(r);
  }
  void push_chat(AiReply r) {
    std::lock_guard<std::mutex> g(mutex_);
    chat_.push_back(std::move(r));
  }
  // A 200 answer whose message content is `content`, sent after `delay_ms`.
  void push_chat_text(const std::string& content, int delay_ms = 0) {
    nlohmann::json body = {
        {"model", "llama3.2:3b"}, {"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}};
    push_chat(AiReply{200, body.dump(), "application/json", delay_ms});
  }
  void push_embed(AiReply r) {
    std::lock_guard<std::mutex> g(mutex_);
    embed_.push_back(std::move(r));
  }
  // The answer of every later /api/pull: for status 200 the lines; otherwise `error_body`.
  void set_pull(int status, std::vector<PullLine> lines, bool cut = false, std::string error_body = {}) {
    std::lock_guard<std::mutex> g(mutex_);
    pull_status_ = status;
    pull_lines_ = std::move(lines);
    pull_cut_ = cut;
    pull_error_body_ = std::move(error_body);
  }

  std::vector<AiRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  // How many requests reached `path`.
  size_t count(const std::string& path) const {
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    for (const auto& r : requests_) n += r.path == path;
    return n;
  }

  // The words the fake embedding counts, after folding, stop words and synonyms.
  static std::vector<std::string> words(std::string_view text) {
    static const std::set<std::string> stop = {"a",  "o",  "e",  "de",  "do",  "da",   "dos", "das", "em",
                                               "no", "na", "um", "uma", "que", "para", "com", "os",  "as"};
    static const std::map<std::string, std::string> synonyms = {
        {"custa", "custo"},      {"custam", "custo"},     {"custo", "custo"},      {"custos", "custo"},
        {"custar", "custo"},     {"preco", "custo"},      {"precos", "custo"},     {"valor", "custo"},
        {"valores", "custo"},    {"orcamento", "custo"},  {"orcamentos", "custo"}, {"reuniao", "reuniao"},
        {"reunioes", "reuniao"}, {"encontro", "reuniao"}, {"encontros", "reuniao"}};
    std::string folded = fold(text);
    std::vector<std::string> out;
    std::string word;
    auto close = [&] {
      if (word.empty()) return;
      if (!stop.count(word)) {
        auto it = synonyms.find(word);
        out.push_back(it == synonyms.end() ? word : it->second);
      }
      word.clear();
    };
    for (char c : folded) {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        word += c;
      else
        close();
    }
    close();
    return out;
  }

  static std::vector<float> embedding(std::string_view text) {
    std::vector<double> sum(dims, 0.0);
    for (const auto& w : words(text)) {
      uint64_t h = 1469598103934665603ull;
      for (unsigned char c : w) {
        h ^= c;
        h *= 1099511628211ull;
      }
      sum[h % dims] += (h >> 40) & 1 ? 1.0 : -1.0;
    }
    double norm = 0.0;
    for (double x : sum) norm += x * x;
    norm = std::sqrt(norm);
    std::vector<float> out(dims, 0.0f);
    if (norm > 0)
      for (size_t i = 0; i < dims; ++i) out[i] = static_cast<float>(sum[i] / norm);
    return out;
  }

 private:
  // Lower-case ASCII with the Portuguese accented letters (UTF-8) folded to their base letter.
  static std::string fold(std::string_view text) {
    static const std::map<std::string, char> accents = {
        {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ã", 'a'}, {"é", 'e'}, {"ê", 'e'}, {"í", 'i'}, {"ó", 'o'}, {"ô", 'o'},
        {"õ", 'o'}, {"ú", 'u'}, {"ü", 'u'}, {"ç", 'c'}, {"Á", 'a'}, {"À", 'a'}, {"Â", 'a'}, {"Ã", 'a'}, {"É", 'e'},
        {"Ê", 'e'}, {"Í", 'i'}, {"Ó", 'o'}, {"Ô", 'o'}, {"Õ", 'o'}, {"Ú", 'u'}, {"Ç", 'c'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        ++i;
        continue;
      }
      if (i + 1 < text.size()) {
        auto it = accents.find(std::string(text.substr(i, 2)));
        if (it != accents.end()) {
          out += it->second;
          i += 2;
          continue;
        }
      }
      out += ' ';
      ++i;
    }
    return out;
  }

  void record(const httplib::Request& req) {
    std::lock_guard<std::mutex> g(mutex_);
    requests_.push_back(AiRequest{req.method, req.path, req.body});
  }
  static void send(httplib::Response& res, const AiReply& r) {
    res.status = r.status;
    res.set_content(r.body, r.type.c_str());
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  AiReply tags_;
  std::deque<AiReply> chat_;
  std::deque<AiReply> embed_;
  int pull_status_ = 200;
  std::vector<PullLine> pull_lines_ = {{R"({"status":"success"})", 0}};
  bool pull_cut_ = false;
  std::string pull_error_body_;
  std::vector<AiRequest> requests_;
};

}  // namespace fakes
