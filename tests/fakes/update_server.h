#pragma once
// A fake update service on 127.0.0.1 for the updater's tests. Each path answers what the test
// set for it (404 otherwise); the server records every path it was asked for. It starts on a
// free port when constructed and stops when destroyed.
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  bool chunked = false;       // sent in pieces without a Content-Length
  std::string location = {};  // a Location header, for redirects
};

class UpdateServer {
 public:
  UpdateServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void set(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> g(mutex_);
    replies_[path] = std::move(reply);
  }
  // The decoded paths asked for, in arrival order.
  std::vector<std::string> hits() const {
    std::lock_guard<std::mutex> g(mutex_);
    return hits_;
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      std::lock_guard<std::mutex> g(mutex_);
      hits_.push_back(req.path);
      auto it = replies_.find(req.path);
      if (it == replies_.end()) {
        res.status = 404;
        return;
      }
      reply = it->second;
    }
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    if (reply.status == 204) return;
    if (!reply.chunked) {
      res.set_content(reply.body, reply.type.c_str());
      return;
    }
    auto body = std::make_shared<std::string>(std::move(reply.body));
    res.set_chunked_content_provider(reply.type.c_str(), [body](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      size_t n = std::min<size_t>(4096, body->size() - offset);
      return sink.write(body->data() + offset, n);
    });
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> hits_;
};

}  // namespace fakes
