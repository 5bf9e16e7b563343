#pragma once
// Fake lead web sites on 127.0.0.1 for the enrichment tests. Pages are chosen by the Host header
// (its port left out) and the path; any other page answers 404. Every request is recorded with
// its host, path and User-Agent. It starts on a free port when constructed and stops when
// destroyed. Point the fetch at it with a host map:
//
//   site_test_seams_allow(true);
//   setenv("QUORVELLE_TEST_SITE_HOSTS", R"({"www.padaria.com.br":"127.0.0.1"})", 1);
//
// A page marked `held` answers only once release() was called (a slow site the test controls).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakes {

struct SitePage {
  int status = 200;
  std::string body;
  std::string type = "text/html; charset=utf-8";
  std::string location = {};  // a Location header
  bool held = false;          // answers after release()
  int delay_ms = 0;           // waited before answering
};

struct SiteRequest {
  std::string host;  // without the port
  std::string path;
  std::string user_agent;
};

class FakeSites {
 public:
  FakeSites() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeSites() {
    release();
    server_.stop();
    thread_.join();
  }
  FakeSites(const FakeSites&) = delete;
  FakeSites& operator=(const FakeSites&) = delete;

  int port() const { return port_; }
  // "http://<host>:<port><path>".
  std::string url(const std::string& host, const std::string& path = "/") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

  void set(const std::string& host, const std::string& path, SitePage page) {
    std::lock_guard<std::mutex> g(mutex_);
    pages_[{host, path}] = std::move(page);
  }
  std::vector<SiteRequest> requests() const {
    std::lock_guard<std::mutex> g(mutex_);
    return requests_;
  }
  // "host path" of every request, in arrival order.
  std::vector<std::string> hits() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.host + " " + r.path);
    return out;
  }
  // Waits (up to 10 s) until a held page was asked for; true when one was.
  bool wait_held() {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::seconds(10), [this] { return holding_ > 0; });
  }
  void release() {
    std::lock_guard<std::mutex> g(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    if (size_t colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
    SitePage page;
    {
      std::unique_lock<std::mutex> g(mutex_);
      requests_.push_back({host, req.path, req.get_header_value("User-Agent")});
      auto it = pages_.find({host, req.path});
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      page = it->second;
      if (page.held) {
        ++holding_;
        changed_.notify_all();
        changed_.wait(g, [this] { return released_; });
      }
    }
    if (page.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(page.delay_ms));
    res.status = page.status;
    if (!page.location.empty()) res.set_header("Location", page.location);
    res.set_content(page.body, page.type.c_str());
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, SitePage> pages_;
  std::vector<SiteRequest> requests_;
  int holding_ = 0;
  bool released_ = false;
};

}  // namespace fakes
