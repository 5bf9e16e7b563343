#pragma once
// A fake Apify REST API over HTTPS on 127.0.0.2, for the tests of the Apify lead search. It
// listens on a free port from its construction to its destruction, with the self-signed
// certificate of fake_openai.h, trusted by the client through QUORVELLE_TEST_EXTERNAL_CA_FILE
// (ca_file()); the client reaches it through QUORVELLE_TEST_APIFY_BASE (base()).
//
// Each method and path answers its scripted reply (status, raw body, delay), or 404 without one.
// Every request is recorded with its method, path, query, Authorization, Content-Type and body.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_openai.h"

namespace fakes {

struct ApifyReply {
  int status = 200;
  std::string body;
  int delay_ms = 0;
};

struct ApifyRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw text after "?", empty without one
  std::string authorization;
  std::string content_type;
  std::string body;
};

class FakeApify {
 public:
  static constexpr const char* limits_path = "/v2/users/me/limits";
  static constexpr const char* actor_path = "/v2/acts/compass~crawler-google-places/run-sync-get-dataset-items";

  FakeApify() {
    char tmpl[] = "/tmp/quorvelle-fake-apify-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    self_signed_certificate(ca_file(), cert_, key_);
    server_ = std::make_unique<httplib::SSLServer>(cert_, key_);
    if (!server_->is_valid()) throw std::runtime_error("SSLServer");
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    port_ = server_->bind_to_any_port("127.0.0.2");
    if (port_ <= 0) throw std::runtime_error("bind 127.0.0.2");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~FakeApify() {
    stop();
    X509_free(cert_);
    EVP_PKEY_free(key_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeApify(const FakeApify&) = delete;
  FakeApify& operator=(const FakeApify&) = delete;

  // Stops listening: later requests find nobody at the port.
  void stop() {
    if (!server_) return;
    server_->stop();
    thread_.join();
    server_.reset();
  }

  std::string base() const { return "https://127.0.0.2:" + std::to_string(port_); }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }

  void script(const std::string& method, const std::string& path, ApifyReply reply) {
    std::lock_guard<std::mutex> g(mutex_);
    replies_[{method, path}] = std::move(reply);
  }
  // The usage answer with these figures; `end_at` is written as given (JSON text), none leaves it out.
  void usage(double used, double limit, const std::string& end_at = R"("2026-02-01T00:00:00.000Z")") {
    std::string cycle = end_at.empty() ? "{}" : R"({"startAt":"2026-01-01T00:00:00.000Z","endAt":)" + end_at + "}";
    script("GET", limits_path,
           {200, R"({"data":{"monthlyUsageCycle":)" + cycle + R"(,"limits":{"maxMonthlyUsageUsd":)" + number(limit) +
                     R"(},"current":{"monthlyUsageUsd":)" + number(used) + "}}}"});
  }
  void places(int status, const std::string& body) { script("POST", actor_path, {status, body}); }

  std::vector<ApifyRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  size_t count(const std::string& path) const {
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    for (const auto& r : requests_) n += r.path == path;
    return n;
  }

 private:
  static std::string number(double v) {
    std::string s = std::to_string(v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    ApifyReply reply{404, R"({"error":{"type":"page-not-found"}})"};
    {
      std::lock_guard<std::mutex> g(mutex_);
      const size_t q = req.target.find('?');
      requests_.push_back(ApifyRequest{req.method, req.path, q == std::string::npos ? "" : req.target.substr(q + 1),
                                       req.get_header_value("Authorization"), req.get_header_value("Content-Type"),
                                       req.body});
      if (auto it = replies_.find({req.method, req.path}); it != replies_.end()) reply = it->second;
    }
    if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  }

  std::filesystem::path dir_;
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, ApifyReply> replies_;
  std::vector<ApifyRequest> requests_;
};

}  // namespace fakes
