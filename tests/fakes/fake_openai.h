#pragma once
// A fake OpenAI-compatible chat provider over HTTPS on a loopback address, for the tests of the
// external AI calls. Its certificate is self-signed, made when the fake starts (a P-256 key, valid
// for localhost, 127.0.0.1, 127.0.0.2 and ::1), kept in memory, and written to a temporary folder;
// the client trusts it only through the test seam QUORVELLE_TEST_EXTERNAL_CA_FILE (ca_file()).
//
// POST <any path> answers the next scripted reply, or, with none left, a chat answer "ok". Every
// request is recorded with its path, its Authorization header and its body, so tests can prove
// what was sent and where a key went. A reply body may hold "{authorization}", replaced by the
// request's Authorization header (a provider that echoes what it got).
//
// It listens on 127.0.0.2 by default: a loopback address that the guard does not treat as the
// loopback host, so calls to it are checked and counted like calls to a real provider.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

struct ProviderReply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  int delay_ms = 0;  // waited before answering (a slow provider)
};

// A chat answer whose first choice's message holds `content`.
inline ProviderReply provider_answer(const std::string& content) {
  std::string escaped;
  for (char c : content) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == '\n') {
      escaped += "\\n";
      continue;
    }
    escaped += c;
  }
  return ProviderReply{
      200, R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":")" + escaped + R"("}}]})"};
}

struct ProviderRequest {
  std::string path;
  std::string authorization;
  std::string body;
};

// A self-signed certificate for the fakes' HTTPS servers (a P-256 key, valid for localhost,
// 127.0.0.1, 127.0.0.2 and ::1), its PEM written to `ca_file` for the client to trust. The caller
// owns and frees `cert` and `key`.
inline void self_signed_certificate(const std::string& ca_file, X509*& cert, EVP_PKEY*& key) {
  key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  cert = X509_new();
  if (!key || !cert) throw std::runtime_error("certificate");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
                            std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:::1"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert, key, EVP_sha256()) <= 0) throw std::runtime_error("certificate signature");
  FILE* f = std::fopen(ca_file.c_str(), "w");
  if (!f) throw std::runtime_error("ca file");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

class FakeOpenAi {
 public:
  explicit FakeOpenAi(const std::string& host = "127.0.0.2") : host_(host) {
    char tmpl[] = "/tmp/quorvelle-fake-openai-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    make_certificate();
    server_ = std::make_unique<httplib::SSLServer>(cert_, key_);
    if (!server_->is_valid()) throw std::runtime_error("SSLServer");
    server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_->bind_to_any_port(host_.c_str());
    if (port_ <= 0) throw std::runtime_error("bind " + host_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~FakeOpenAi() {
    server_->stop();
    thread_.join();
    server_.reset();
    X509_free(cert_);
    EVP_PKEY_free(key_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FakeOpenAi(const FakeOpenAi&) = delete;
  FakeOpenAi& operator=(const FakeOpenAi&) = delete;

  int port() const { return port_; }
  // "https://<host>:<port>/v1", a base address in the providers' form.
  std::string base() const { return "https://" + host_ + ":" + std::to_string(port_) + "/v1"; }
  // The PEM file of the fake's certificate, to trust through QUORVELLE_TEST_EXTERNAL_CA_FILE.
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }

  void push(ProviderReply reply) {
    std::lock_guard<std::mutex> g(mutex_);
    replies_.push_back(std::move(reply));
  }
  std::vector<ProviderRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  size_t count() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_.size();
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    ProviderReply reply = provider_answer("ok");
    std::string auth = req.get_header_value("Authorization");
    {
      std::lock_guard<std::mutex> g(mutex_);
      requests_.push_back(ProviderRequest{req.path, auth, req.body});
      if (!replies_.empty()) {
        reply = std::move(replies_.front());
        replies_.pop_front();
      }
    }
    const std::string mark = "{authorization}";
    for (size_t at = reply.body.find(mark); at != std::string::npos; at = reply.body.find(mark, at + auth.size()))
      reply.body.replace(at, mark.size(), auth);
    if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    res.status = reply.status;
    res.set_content(reply.body, reply.type.c_str());
  }

  void make_certificate() { self_signed_certificate(ca_file(), cert_, key_); }

  std::string host_;
  std::filesystem::path dir_;
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::deque<ProviderReply> replies_;
  std::vector<ProviderRequest> requests_;
};

}  // namespace fakes
