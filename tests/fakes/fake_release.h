#pragma once
// A fake release download over HTTPS on 127.0.0.2, for the tests of the map scraper's download.
// It listens on a free port from its construction to its destruction, with the self-signed
// certificate of fake_openai.h, trusted by the client through QUORVELLE_TEST_EXTERNAL_CA_FILE
// (ca_file()); the client reaches it through QUORVELLE_TEST_GMAPS_URL (url(path)).
//
// Each path answers what was set for it: a body given whole, a body of an exact size generated on
// the fly (never held in memory), a connection cut after some bytes of a longer declared body, a
// bare status, a redirect to another path, or a body whose first request stops midway until the
// test lets it go; optionally after a delay. Other paths answer 404.
// Every request is recorded with its path and User-Agent.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_openai.h"

namespace fakes {

// The byte at `offset` of every generated body.
inline char release_byte(size_t offset) { return static_cast<char>('a' + offset % 26); }

struct ReleaseRequest {
  std::string path;
  std::string user_agent;
};

class FakeRelease {
 public:
  FakeRelease() {
    char tmpl[] = "/tmp/quorvelle-fake-release-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    self_signed_certificate(ca_file(), cert_, key_);
    server_ = std::make_unique<httplib::SSLServer>(cert_, key_);
    if (!server_->is_valid()) throw std::runtime_error("SSLServer");
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.2");
    if (port_ <= 0) throw std::runtime_error("bind 127.0.0.2");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~FakeRelease() {
    server_->stop();
    thread_.join();
    server_.reset();
    X509_free(cert_);
    EVP_PKEY_free(key_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeRelease(const FakeRelease&) = delete;
  FakeRelease& operator=(const FakeRelease&) = delete;

  std::string url(const std::string& path) const { return "https://127.0.0.2:" + std::to_string(port_) + path; }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }

  void body(const std::string& path, std::string bytes, int delay_ms = 0) {
    set(path, Route{Kind::whole, 200, std::move(bytes), 0, 0, "", delay_ms});
  }
  void sized(const std::string& path, size_t size) { set(path, Route{Kind::sized, 200, "", size, size, "", 0}); }
  // Declares `declared` bytes, sends `sent` of them, then drops the connection.
  void cut(const std::string& path, size_t declared, size_t sent) {
    set(path, Route{Kind::sized, 200, "", declared, sent, "", 0});
  }
  void status(const std::string& path, int code) { set(path, Route{Kind::whole, code, "nada aqui", 0, 0, "", 0}); }
  void redirect(const std::string& path, const std::string& to) {
    set(path, Route{Kind::redirect, 302, "", 0, 0, to, 0});
  }

  // The first request of `path` gets the first `split` bytes of `bytes` and then waits (a minute
  // at most) for let_go() before the rest; every later request gets the whole body at once.
  void held(const std::string& path, std::string bytes, size_t split) {
    set(path, Route{Kind::held, 200, std::move(bytes), split, 0, "", 0});
  }
  void let_go() {
    {
      std::lock_guard<std::mutex> g(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }

  std::vector<ReleaseRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }

 private:
  enum class Kind { whole, sized, redirect, held };
  struct Route {
    Kind kind;
    int status;
    std::string bytes;
    size_t declared;
    size_t sent;
    std::string to;
    int delay_ms;
  };

  void set(const std::string& path, Route r) {
    std::lock_guard<std::mutex> g(mutex_);
    routes_[path] = std::move(r);
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    Route route{Kind::whole, 404, "não encontrado", 0, 0, "", 0};
    bool first = false;
    {
      std::lock_guard<std::mutex> g(mutex_);
      requests_.push_back(ReleaseRequest{req.path, req.get_header_value("User-Agent")});
      if (auto it = routes_.find(req.path); it != routes_.end()) route = it->second;
      first = held_seen_.insert(req.path).second;
    }
    if (route.kind == Kind::held && !first) route.kind = Kind::whole;
    if (route.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delay_ms));
    res.status = route.status;
    switch (route.kind) {
      case Kind::whole:
        res.set_content(route.bytes, "application/octet-stream");
        break;
      case Kind::redirect:
        res.set_header("Location", url(route.to));
        break;
      case Kind::held: {
        const std::string bytes = route.bytes;
        const size_t split = std::min(route.declared, bytes.size());
        res.set_content_provider(bytes.size(), "application/octet-stream",
                                 [this, bytes, split](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset >= split) {
                                     std::unique_lock<std::mutex> g(mutex_);
                                     released_cv_.wait_for(g, std::chrono::minutes(1), [this] { return released_; });
                                   }
                                   const size_t end = offset < split ? split : bytes.size();
                                   return sink.write(bytes.data() + offset, end - offset);
                                 });
        break;
      }
      case Kind::sized: {
        const size_t sent = route.sent;
        res.set_content_provider(route.declared, "application/octet-stream",
                                 [sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                   if (offset >= sent) return false;  // drops the connection
                                   char chunk[16384];
                                   const size_t n = std::min({length, sizeof chunk, sent - offset});
                                   for (size_t i = 0; i < n; ++i) chunk[i] = release_byte(offset + i);
                                   return sink.write(chunk, n);
                                 });
        break;
      }
    }
  }

  std::filesystem::path dir_;
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<ReleaseRequest> requests_;
  std::set<std::string> held_seen_;
  std::condition_variable released_cv_;
  bool released_ = false;
};

}  // namespace fakes
