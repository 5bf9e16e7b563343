// The loopback door: who may reach it (Host, Origin, token), what it serves, the command road and
// the event streams. The server runs in-process against a real command thread and a handle with
// only the start-up facts and an open app lock; the last tests start the real executable.
#include "shell/serve.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "fixtures/live.h"
#include "lib/command_thread.h"
#include "security.h"
#include "shell/assets.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The page's files other than pages, whichever page folder the build packed.
std::vector<std::string> page_files_not_html() {
  std::vector<std::string> out;
  for (auto path : shell::asset_paths())
    if (path != shell::bridge_http_path && !shell::asset_find(path)->html) out.emplace_back(path);
  return out;
}

// The page's script module.
std::string page_script() {
  for (const auto& path : page_files_not_html())
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".js") == 0) return path;
  return "";
}

struct Door : ::testing::Test {
  AppMode mode;
  Sec sec;
  App app;
  std::unique_ptr<CommandThread> commands;
  std::unique_ptr<shell::LoopbackServer> server;
  int port = 0;
  std::string host;

  void SetUp() override {
    mode.test = true;
    mode.data_dir = "/tmp/quorvelle-door-test";
    app.mode = &mode;
    app.sec = &sec;
    commands = std::make_unique<CommandThread>(app);
    server = std::make_unique<shell::LoopbackServer>(*commands, token);
    ASSERT_TRUE(server->bound());
    port = server->port();
    host = "127.0.0.1:" + std::to_string(port);
    server->start();
  }
  void TearDown() override {
    server.reset();
    commands.reset();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Result invoke(const std::string& body, httplib::Headers headers = {}) {
    headers.emplace("X-Quorvelle-Token", token);
    return client().Post("/invoke", headers, body, "application/json");
  }
};

TEST_F(Door, RequestsAreAdmittedOnlyFromOurOwnHostOriginAndToken) {
  const std::string p = std::to_string(port);
  const std::string self = "http://127.0.0.1:" + p;
  const std::string call = R"({"cmd":"app_mode"})";
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    httplib::Headers headers;
    int want;
  };
  const std::string bad_token(token.size(), '0');
  const Case cases[] = {
      {"the page is public", "GET", "/", {}, 200},
      {"the page by name", "GET", "/index.html", {}, 200},
      {"a page asset", "GET", page_script(), {}, 200},
      {"the bridge script", "GET", std::string(shell::bridge_http_path), {}, 200},
      {"the page under localhost", "GET", "/", {{"Host", "localhost:" + p}}, 200},
      {"a foreign host", "GET", "/", {{"Host", "evil.example:" + p}}, 403},
      {"a rebound name without port", "GET", "/", {{"Host", "evil.example"}}, 403},
      {"our address without the port", "GET", "/", {{"Host", "127.0.0.1"}}, 403},
      {"our address with another port", "GET", "/", {{"Host", "127.0.0.1:" + std::to_string(port + 1)}}, 403},
      {"localhost in capitals", "GET", "/", {{"Host", "LOCALHOST:" + p}}, 403},
      {"an IPv6 loopback host", "GET", "/", {{"Host", "[::1]:" + p}}, 403},
      {"the host with a trailing dot", "GET", "/", {{"Host", "localhost.:" + p}}, 403},
      {"a foreign origin on the page", "GET", "/", {{"Origin", "http://evil.example"}}, 403},
      {"our origin on the page", "GET", "/", {{"Origin", self}}, 200},
      {"a call without the token", "POST", "/invoke", {}, 403},
      {"a call with a wrong token", "POST", "/invoke", {{"X-Quorvelle-Token", bad_token}}, 403},
      {"a call with part of the token", "POST", "/invoke", {{"X-Quorvelle-Token", token.substr(0, 32)}}, 403},
      {"a call with the token and more", "POST", "/invoke", {{"X-Quorvelle-Token", token + "0"}}, 403},
      {"a call with the token in capitals",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", "0123456789ABCDEF" + token.substr(16)}},
       403},
      {"a call with the token in the query", "POST", "/invoke?token=" + token, {}, 403},
      {"a call with the token", "POST", "/invoke", {{"X-Quorvelle-Token", token}}, 200},
      {"a call from our origin", "POST", "/invoke", {{"X-Quorvelle-Token", token}, {"Origin", self}}, 200},
      {"a call from a foreign origin",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", token}, {"Origin", "http://evil.example"}},
       403},
      {"a call from an opaque origin", "POST", "/invoke", {{"X-Quorvelle-Token", token}, {"Origin", "null"}}, 403},
      {"a call from our other name's origin",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", token}, {"Origin", "http://localhost:" + p}},
       403},
      {"a call from https on our address",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", token}, {"Origin", "https://127.0.0.1:" + p}},
       403},
      {"a call from a foreign host with the token",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", token}, {"Host", "evil.example:" + p}},
       403},
      {"a call with two origins",
       "POST",
       "/invoke",
       {{"X-Quorvelle-Token", token}, {"Origin", self}, {"Origin", "http://evil.example"}},
       403},
      {"events without the token", "GET", "/events", {}, 403},
      {"events with a wrong token", "GET", "/events?token=" + bad_token, {}, 403},
      {"events with the token in a header only", "GET", "/events", {{"X-Quorvelle-Token", token}}, 403},
      {"a missing asset", "GET", "/assets/nothing.js", {}, 404},
      {"an asset in other letter case", "GET", "/Index.html", {}, 404},
      {"a call by GET", "GET", "/invoke", {}, 404},
  };
  for (const auto& c : cases) {
    auto cli = client();
    auto r = c.method == "GET" ? cli.Get(c.path.c_str(), c.headers)
                               : cli.Post(c.path.c_str(), c.headers, call, "application/json");
    ASSERT_TRUE(r) << c.name << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.want) << c.name;
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << c.name;
    if (c.want == 403) {
      EXPECT_EQ(r->body.find("\"ok\""), std::string::npos) << c.name;
    }
  }
}

TEST_F(Door, CallsGoThroughTheGateAndAnswerOkOrErr) {
  struct Case {
    const char* name;
    const char* body;
    int status;
    const char* want;
  };
  const Case cases[] = {
      {"a known command", R"({"cmd":"app_mode","args":{}})", 200,
       R"({"ok":{"test":true,"dataDir":"/tmp/quorvelle-door-test","freshInstall":false,"installModel":null}})"},
      {"arguments left out", R"({"cmd":"app_mode"})", 200,
       R"({"ok":{"test":true,"dataDir":"/tmp/quorvelle-door-test","freshInstall":false,"installModel":null}})"},
      {"an unknown command", R"({"cmd":"bot_runx","args":{}})", 200, R"({"err":"o comando `bot_runx` não existe"})"},
      {"arguments that do not decode", R"({"cmd":"app_notify","args":{"title":1,"body":"x"}})", 200, nullptr},
      {"not JSON", "{cmd", 400, nullptr},
      {"no command name", R"({"args":{}})", 400, nullptr},
      {"a command name that is not text", R"({"cmd":7})", 400, nullptr},
      {"an empty command name", R"({"cmd":""})", 400, nullptr},
      {"a list instead of an object", R"(["app_mode"])", 400, nullptr},
  };
  for (const auto& c : cases) {
    auto r = invoke(c.body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.name;
    auto answer = json_parse(r->body);
    ASSERT_TRUE(answer && answer->is_object()) << c.name << ": " << r->body;
    if (c.want)
      EXPECT_EQ(r->body, c.want) << c.name;
    else
      EXPECT_TRUE(answer->contains("err") && (*answer)["err"].is_string()) << c.name << ": " << r->body;
  }
}

TEST_F(Door, LockedAppRefusesCallsThroughTheDoorToo) {
  {
    auto g = sec.lock.lock();
    sec.locked = true;
  }
  auto r = invoke(R"({"cmd":"orgs_list"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"err":"o Quorvelle está travado"})");
  r = invoke(R"({"cmd":"app_mode"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body.rfind("{\"ok\":", 0), 0u) << r->body;
}

TEST_F(Door, RawBytesMakeABytesPayloadCall) {
  httplib::Headers h = {{"X-Quorvelle-Token", token}, {"X-Quorvelle-Command", "app_notify"}};
  auto r = client().Post("/invoke", h, std::string("\x01\x02", 2), "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body,
            R"({"err":"`title` precisa vir num objeto JSON de argumentos, não em bytes"})");
  h = {{"X-Quorvelle-Token", token}};
  r = client().Post("/invoke", h, std::string("\x01", 1), "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

TEST_F(Door, PagesCarryThePolicyAndLoadTheBridgeFirst) {
  auto r = client().Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Content-Security-Policy"), shell::content_policy());
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  size_t bridge = r->body.find("<script src=\"" + std::string(shell::bridge_http_path) + "\"></script>");
  size_t head = r->body.find("<head>");
  size_t first_module = r->body.find("type=\"module\"");
  ASSERT_NE(bridge, std::string::npos) << r->body;
  EXPECT_GT(bridge, head);
  EXPECT_LT(bridge, first_module);
  auto index = client().Get("/index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, r->body);

  auto files = page_files_not_html();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    auto a = client().Get(path.c_str());
    ASSERT_TRUE(a) << path;
    EXPECT_EQ(a->status, 200) << path;
    EXPECT_FALSE(a->has_header("Content-Security-Policy")) << path;
    EXPECT_EQ(a->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    auto asset = shell::asset_find(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(a->body, asset->body) << path;
    EXPECT_EQ(a->get_header_value("Content-Type"), asset->content_type) << path;
  }

  auto script = client().Get(std::string(shell::bridge_http_path).c_str());
  ASSERT_TRUE(script);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("const VERSION = \"" QUORVELLE_VERSION "\";"), std::string::npos);
  EXPECT_EQ(script->body.find("__QUORVELLE_VERSION__"), std::string::npos);
}

// Vite names each built file "/assets/<name>-<8 characters of its hash>.<extension>".
bool named_by_content(const std::string& path) {
  static const std::regex named(R"(^/assets/[^/]+-[A-Za-z0-9_-]{8}\.[A-Za-z0-9]+$)");
  return std::regex_match(path, named);
}

TEST_F(Door, OnlyFilesNamedByTheirContentMayBeKeptByTheBrowser) {
  const std::string kept = "max-age=31536000, immutable";
  // Pages (the bridge tag and the policy are put in per start), the bridge, misses and calls.
  const std::string never_kept[] = {"/", "/index.html", std::string(shell::bridge_http_path),
                                    "/assets/nada-12345678.js"};
  for (const auto& path : never_kept) {
    auto r = client().Get(path.c_str());
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << path;
  }
  auto call = invoke(R"({"cmd":"app_mode"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->get_header_value("Cache-Control"), "no-store");
  size_t named = 0;
  for (const auto& path : page_files_not_html()) {
    auto r = client().Get(path.c_str());
    ASSERT_TRUE(r) << path;
    if (named_by_content(path)) ++named;
    EXPECT_EQ(r->get_header_value_count("Cache-Control"), 1u) << path;
    EXPECT_EQ(r->get_header_value("Cache-Control"), named_by_content(path) ? kept : "no-store") << path;
  }
  // The stand-in page has plain names; the built page names its script, style sheet and fonts.
  if (std::string(QUORVELLE_PAGE_SOURCE).ends_with("/dist")) {
    EXPECT_GT(named, 2u);
  }
}

TEST_F(Door, FilesGoOutAsStoredWhenTheBrowserTakesBrotliElsePlain) {
  const std::string script = page_script();
  auto asset = shell::asset_find(script);
  ASSERT_TRUE(asset) << "no page script";
  struct Case {
    const char* accept;
    bool brotli;
  };
  const Case cases[] = {
      {"gzip, deflate, br", true},
      {"br", true},
      {"br;q=1", true},
      {"gzip", false},
      {"br;q=0", false},
      {"brotli", false},
      {"identity", false},
      {"", false},
      {"gzip;q=1, br ;q=0", false},
      {"deflate,br", true},
  };
  for (const auto& c : cases) {
    auto cli = client();
    cli.set_decompress(false);
    httplib::Headers h;
    if (*c.accept) h.emplace("Accept-Encoding", c.accept);
    auto r = cli.Get(script.c_str(), h);
    ASSERT_TRUE(r) << c.accept;
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.brotli ? "br" : "") << c.accept;
    EXPECT_TRUE(r->body == (c.brotli ? asset->brotli : asset->body)) << c.accept;
  }
  // Pages are rewritten for the door and go out plain.
  auto cli = client();
  cli.set_decompress(false);
  auto page = cli.Get("/", httplib::Headers{{"Accept-Encoding", "br"}});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Content-Encoding"));
  EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);
}

// Reads one event stream on a thread of its own until `stop` is set or the stream ends.
struct StreamReader {
  std::mutex m;
  std::string text;
  std::atomic<bool> stop = false;
  std::atomic<bool> ended = false;
  int status = 0;
  httplib::Client client;
  std::thread thread;

  StreamReader(int port, const std::string& query) : client("127.0.0.1", port) {
    client.set_read_timeout(30, 0);
    thread = std::thread([this, query] {
      auto r = client.Get(("/events" + query).c_str(), httplib::Headers{}, [this](const char* data, size_t len) {
        std::lock_guard g(m);
        text.append(data, len);
        return !stop.load();
      });
      if (r) status = r->status;
      ended = true;
    });
  }
  ~StreamReader() {
    stop = true;
    client.stop();
    if (thread.joinable()) thread.join();
  }
  bool wait_for(const std::string& piece, std::chrono::milliseconds limit = 5s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard g(m);
        if (text.find(piece) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::string seen() {
    std::lock_guard g(m);
    return text;
  }
};

TEST_F(Door, EveryEventReachesEveryOpenStreamInOrder) {
  auto emit = server->emitter();
  StreamReader a(port, "?token=" + token), b(port, "?token=" + token);
  ASSERT_TRUE(a.wait_for(": conectado\n\n"));
  ASSERT_TRUE(b.wait_for(": conectado\n\n"));

  emit("seguranca-travou", nullptr);
  emit("sync-changed", Json{{"action", "merged"}, {"conflicts", 0}, {"from", "linha\nnova"}});
  emit("update-progress", Json{{"done", 1}, {"total", 2}});
  const std::string want =
      "event: seguranca-travou\ndata: null\n\n"
      "event: sync-changed\ndata: {\"action\":\"merged\",\"conflicts\":0,\"from\":\"linha\\nnova\"}\n\n"
      "event: update-progress\ndata: {\"done\":1,\"total\":2}\n\n";
  for (auto* r : {&a, &b}) {
    ASSERT_TRUE(r->wait_for("update-progress")) << r->seen();
    std::string s = r->seen();
    EXPECT_NE(s.find(want), std::string::npos) << s;
  }
}

TEST_F(Door, EventNameCannotOpenANewField) {
  StreamReader a(port, "?token=" + token);
  ASSERT_TRUE(a.wait_for(": conectado\n\n"));
  server->emitter()("x\ndata: forjado\n", Json(1));
  ASSERT_TRUE(a.wait_for("data: 1\n\n")) << a.seen();
  EXPECT_NE(a.seen().find("event: x data: forjado \ndata: 1\n\n"), std::string::npos) << a.seen();
}

TEST_F(Door, StopEndsOpenStreamsAndLaterEventsAreDropped) {
  auto emit = server->emitter();
  StreamReader a(port, "?token=" + token);
  ASSERT_TRUE(a.wait_for(": conectado\n\n"));
  server->stop();
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!a.ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(a.ended);
  EXPECT_TRUE(server->wait_stopped(5s));
  server.reset();
  emit("seguranca-travou", nullptr);  // the handle outlives the door
}

// A raw connection to the door, for clients that send their request as slowly as they like.
struct RawConnection {
  int fd = -1;
  explicit RawConnection(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~RawConnection() {
    if (fd >= 0) ::close(fd);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool send(const std::string& text) { return fd >= 0 && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) > 0; }
  // What the door sends within 10 s, until it closes the connection or `enough` says so.
  std::string read(const std::function<bool(const std::string&)>& enough = nullptr) {
    std::string got;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !(enough && enough(got)) && std::chrono::steady_clock::now() < until;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True when the door closed the connection within `limit` (answering or not).
  bool closed_within(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
};

// Strangers that never finish: heads that trickle in one line at a time, and whole tokenless heads
// whose body trickles in. Each line goes out every 200 ms while the crowd lives.
struct SlowCrowd {
  std::vector<std::unique_ptr<RawConnection>> heads, bodies;
  std::atomic<bool> stop = false;
  std::thread feeder;
  SlowCrowd(int port, const std::string& host, int slow_heads, int slow_bodies) {
    for (int i = 0; i < slow_heads; ++i) {
      heads.push_back(std::make_unique<RawConnection>(port));
      heads.back()->send("POST /invoke HTTP/1.1\r\nHost: " + host + "\r\n");
    }
    for (int i = 0; i < slow_bodies; ++i) {
      bodies.push_back(std::make_unique<RawConnection>(port));
      bodies.back()->send("POST /invoke HTTP/1.1\r\nHost: " + host +
                          "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
    }
    feeder = std::thread([this] {
      for (int n = 0; !stop; ++n) {
        for (auto& c : heads) c->send("X-Lento-" + std::to_string(n) + ": 1\r\n");
        for (auto& c : bodies) c->send(" ");
        for (int k = 0; k < 20 && !stop; ++k) std::this_thread::sleep_for(10ms);
      }
    });
  }
  ~SlowCrowd() {
    stop = true;
    feeder.join();
  }
};

TEST_F(Door, SlowStrangersDoNotHoldBackACallWithTheToken) {
  // The fastest of three calls, so that one scheduling hiccup of a loaded machine is not a fault.
  const auto fastest_call = [&] {
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      auto r = invoke(R"({"cmd":"app_mode"})");
      auto took = std::chrono::steady_clock::now() - t0;
      EXPECT_TRUE(r) << httplib::to_string(r.error());
      if (!r) return fastest;
      EXPECT_EQ(r->status, 200);
      EXPECT_EQ(r->body.rfind("{\"ok\":", 0), 0u) << r->body;
      fastest = std::min(fastest, took);
    }
    return fastest;
  };
  // This machine's pace with nobody else at the door, measured apart from the crowd.
  const auto alone = fastest_call();

  // More slow heads than there are request threads, and enough slow tokenless bodies to hold
  // every thread that serves strangers.
  SlowCrowd crowd(port, host, 40, 20);
  for (const auto& c : crowd.heads) ASSERT_GE(c->fd, 0);
  std::this_thread::sleep_for(300ms);  // let every stranger be accepted and sorted first
  const auto crowded = fastest_call();
  // Before the gate each call waited for the strangers to be cut off (seconds); a call now costs
  // what it costs alone, with room for a busy machine well under that cut-off.
  const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  EXPECT_LT(crowded, alone + 1s) << ms(crowded) << " ms in the crowd, " << ms(alone) << " ms alone";
}

// The door's own ends of its connections (sockets of this process bound to its port), listener included.
size_t door_sockets(int port) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    socklen_t l = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &l) == 0 && local.sin_family == AF_INET &&
        ntohs(local.sin_port) == port)
      ++n;
  }
  return n;
}

TEST_F(Door, ARequestWithoutTheTokenIsRefusedBeforeItsBodyIsRead) {
  struct Case {
    const char* name;
    std::string head;
  } cases[] = {
      {"a call announcing a body", "POST /invoke HTTP/1.1\r\nHost: " + host +
                                       "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"},
      {"a call with a chunked body",
       "POST /invoke HTTP/1.1\r\nHost: " + host + "\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"a call with a wrong token", "POST /invoke HTTP/1.1\r\nHost: " + host + "\r\nX-Quorvelle-Token: " +
                                        std::string(token.size(), '0') + "\r\nContent-Length: 100000\r\n\r\n"},
      {"a post elsewhere", "POST /index.html HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 100000\r\n\r\n"},
      {"a page file announcing a body", "GET / HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 100000\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.send(c.head)) << c.name;
    // Nothing of the body is ever sent: the answer and the end of the connection come all the same.
    std::string got = raw.read();
    const bool page = std::string_view(c.head).starts_with("GET");
    EXPECT_EQ(got.rfind(page ? "HTTP/1.1 200" : "HTTP/1.1 403", 0), 0u) << c.name << ": " << got;
    EXPECT_TRUE(raw.closed_within(1s)) << c.name << ": the connection stays open";
  }
}

TEST_F(Door, StrangersTricklingBodiesAndFloodingHeadsLeaveThePageAndCallsAnswered) {
  // Tokenless calls whose bodies trickle in, more than there are threads for strangers, and a
  // flood of whole heads for the page that never read their answers.
  SlowCrowd crowd(port, host, 0, 40);
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (int i = 0; i < 500; ++i) {
    flood.push_back(std::make_unique<RawConnection>(port));
    flood.back()->send("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  }
  // Descriptors stay for calls: the door keeps at most a bounded number of strangers' connections.
  constexpr size_t held_at_most = 256;
  size_t held = door_sockets(port);
  for (auto until = std::chrono::steady_clock::now() + 15s;
       held > held_at_most && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    held = door_sockets(port);
  }
  EXPECT_LE(held, held_at_most);

  auto page = client().Get("/");
  ASSERT_TRUE(page) << "the page: " << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos);
  auto call = invoke(R"({"cmd":"app_mode"})");
  ASSERT_TRUE(call) << "a call: " << httplib::to_string(call.error());
  EXPECT_EQ(call->body.rfind("{\"ok\":", 0), 0u) << call->body;
}

TEST_F(Door, AHeadThatNeverEndsIsCutOffAfterAFewSecondsInAll) {
  RawConnection slow(port);
  ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\nHost: " + host + "\r\n"));
  const auto t0 = std::chrono::steady_clock::now();
  // A line every 300 ms keeps every single read short; only the whole head has a limit.
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() - t0 < 20s) {
    slow.send("X-Lento: 1\r\n");
    closed = slow.closed_within(300ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 3s) << "a head gets a few seconds, not less";
  // A silent connection is cut off too.
  RawConnection silent(port);
  EXPECT_TRUE(silent.closed_within(20s));
}

TEST_F(Door, OneConnectionCarriesSeveralRequestsAndPipelinedOnes) {
  auto cli = client();
  cli.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) {
    auto r = cli.Post("/invoke", httplib::Headers{{"X-Quorvelle-Token", token}}, R"({"cmd":"app_mode"})",
                      "application/json");
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->body.rfind("{\"ok\":", 0), 0u) << r->body;
  }
  // Two requests sent at once: both are answered, in order, on the same connection.
  RawConnection raw(port);
  const std::string call = R"({"cmd":"app_mode"})";
  const std::string one = "POST /invoke HTTP/1.1\r\nHost: " + host + "\r\nX-Quorvelle-Token: " + token +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(call.size()) +
                          "\r\n\r\n" + call;
  ASSERT_TRUE(raw.send(one + one));
  std::string got;
  auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{raw.fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      size_t answers = 0;
      for (size_t at = 0; (at = got.find("{\"ok\":", at)) != std::string::npos; ++at) ++answers;
      if (answers >= 2) break;
      continue;
    }
    char buf[4096];
    ssize_t n = ::recv(raw.fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  size_t answers = 0;
  for (size_t at = 0; (at = got.find("HTTP/1.1 200", at)) != std::string::npos; ++at) ++answers;
  EXPECT_EQ(answers, 2u) << got;
}

// The door's end of `client` (a connection of this process to the door): the socket whose own
// address is the client's peer and whose peer is the client's own address; -1 when none is open.
int door_end_of(int client) {
  sockaddr_in mine{}, theirs{};
  socklen_t len = sizeof mine;
  if (::getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
  len = sizeof theirs;
  if (::getpeername(client, reinterpret_cast<sockaddr*>(&theirs), &len) != 0) return -1;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t l = sizeof local, p = sizeof peer;
    if (fd == client || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &l) != 0 ||
        local.sin_family != AF_INET || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &p) != 0)
      continue;
    if (local.sin_port == theirs.sin_port && peer.sin_port == mine.sin_port) return fd;
  }
  return -1;
}

TEST_F(Door, AnswersGoOutAtOnceWithoutWaitingForTheBrowsersAcknowledgement) {
  RawConnection raw(port);
  ASSERT_GE(raw.fd, 0);
  const std::string call = R"({"cmd":"app_mode"})";
  ASSERT_TRUE(raw.send("POST /invoke HTTP/1.1\r\nHost: " + host + "\r\nX-Quorvelle-Token: " + token +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(call.size()) +
                       "\r\n\r\n" + call));
  std::string got = raw.read([](const std::string& got) { return got.find("{\"ok\":") != std::string::npos; });
  ASSERT_NE(got.find("{\"ok\":"), std::string::npos) << got;
  // The connection is kept open for the next request; its head and body are two small writes,
  // and the second must not wait for the first to be acknowledged (Nagle's rule).
  int door_end = door_end_of(raw.fd);
  ASSERT_GE(door_end, 0);
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(::getsockopt(door_end, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0);
}

TEST(DoorToken, IsSixtyFourLowercaseHexDigitsAndNewEachTime) {
  auto a = shell::serve_token_make();
  auto b = shell::serve_token_make();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{64}"))) << *a;
  EXPECT_NE(*a, *b);
}

// The executable: the printed address, the end on SIGTERM, and a set-up that fails.
using ServeProcess = KeyringHome;

TEST_F(ServeProcess, PrintsOneAddressServesAndEndsCleanlyOnSigterm) {
  fs::path out = home / "out.txt", status = home / "status.txt";
  // Inside the keyring wrapper: start the door, wait for its line, stop it with SIGTERM and keep
  // its exit status.
  std::string script = std::string(QUORVELLE_BIN) + " serve >'" + out.string() +
                       "' 2>/dev/null & pid=$!\n"
                       "i=0; until [ -s '" +
                       out.string() +
                       "' ] || [ $i -gt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                       "sleep 0.2; kill -TERM $pid; wait $pid; echo $? >'" +
                       status.string() + "'\n";
  fs::path script_file = home / "run.sh";
  std::ofstream(script_file) << script;
  std::string cmd = "XDG_DATA_HOME='" + home.string() + "' " + QUORVELLE_SOURCE_DIR + "/tests/fakes/with-keyring sh '" +
                    script_file.string() + "' >/dev/null 2>&1";
  std::system(cmd.c_str());
  std::string line = file_text(out);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/#token=[0-9a-f]{64}\n"))) << line;
  EXPECT_EQ(file_text(status), "0\n");
  EXPECT_TRUE(fs::exists(home / "dev.quorvelle.app" / "quorvelle.db"));
}

TEST_F(ServeProcess, FailedSetUpEndsWith101AndItsMessage) {
  // A file where the data folder's parent should be: the folder cannot be made.
  fs::path blocked = home / "blocked";
  std::ofstream(blocked) << "x";
  fs::path out = home / "out.txt", err = home / "err.txt";
  std::string cmd = "XDG_DATA_HOME='" + blocked.string() + "' " + QUORVELLE_BIN + " serve >'" + out.string() + "' 2>'" +
                    err.string() + "'";
  int raw = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 101);
  EXPECT_EQ(file_text(out), "");
  EXPECT_NE(file_text(err).find("Não foi possível abrir o banco em " + (blocked / "dev.quorvelle.app").string()),
            std::string::npos)
      << file_text(err);
}

}  // namespace
