#include "shell/serve.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "common/log.h"
#include "platform/notices.h"
#include "shell/assets.h"
#include "shell/doors.h"

namespace shell {

namespace {

using namespace std::chrono_literals;

// Request threads, in two pools: one for requests that carry the token (calls and event streams),
// one for the rest (the page's files, and whatever a stranger sends), so that strangers can never
// hold every thread that a call needs. Each open event stream holds a call thread while open.
constexpr size_t call_threads = 32;
constexpr size_t page_threads = 16;
constexpr size_t max_streams = 16;
// A request head must arrive whole this soon after the connection opened (or, on a kept-alive
// connection, after the previous answer); it is read before any request thread sees it.
constexpr auto head_limit = 5s;
constexpr size_t max_head_bytes = 64u << 10;
// Connections not known to carry the token (heads still arriving, kept-alive connections of the
// page's files): at most this many, and at most a quarter of the process's descriptors, so that
// the rest stays for calls; beyond it the oldest is dropped. One peer address may hold half.
constexpr size_t max_pending_heads = 256;
// Requests for the page's files waiting for a page thread; beyond this a new one is dropped.
constexpr size_t max_page_queue = 64;
constexpr int keep_alive_requests = 100;
// Each wait for a read or write of a request already under way (its body, its answer).
constexpr int io_timeout_ms = 5000;
// A call's body must have arrived whole this soon after its head, and every answer (but an event
// stream's) must have gone out this soon after its first byte did.
constexpr auto body_limit = 60s;
constexpr auto answer_limit = 30s;
// A stream whose reader fell this far behind is ended; its page reconnects on its own.
constexpr size_t max_pending_events = 4096;
// A comment line is sent on a quiet stream this often, so a gone reader is noticed.
constexpr auto stream_heartbeat = 15s;
constexpr size_t max_request_body = 64u << 20;

// One open /events response.
struct Stream {
  std::deque<std::string> pending;
  bool greeted = false;
  bool ended = false;
};

// Fans events out to the open streams. Shared with every copy of App.emit.
struct EventHub {
  std::mutex m;
  std::condition_variable wake;
  std::list<std::shared_ptr<Stream>> streams;
  bool closed = false;

  void emit(const std::string& event, const Json& payload) {
    // A line break in the name would end the field early; our names never hold one.
    std::string name;
    for (char c : event) name += (c == '\r' || c == '\n') ? ' ' : c;
    std::string message = "event: " + name + "\ndata: " + json_write(payload) + "\n\n";
    {
      std::lock_guard g(m);
      if (closed) return;
      for (auto& s : streams) {
        if (s->ended) continue;
        if (s->pending.size() >= max_pending_events) {
          s->ended = true;
          s->pending.clear();
        } else {
          s->pending.push_back(message);
        }
      }
    }
    wake.notify_all();
  }

  std::shared_ptr<Stream> open() {
    std::lock_guard g(m);
    if (closed || streams.size() >= max_streams) return nullptr;
    streams.push_back(std::make_shared<Stream>());
    return streams.back();
  }

  void drop(const std::shared_ptr<Stream>& s) {
    std::lock_guard g(m);
    streams.remove(s);
  }

  void close() {
    {
      std::lock_guard g(m);
      closed = true;
    }
    wake.notify_all();
  }
};

// Whether `path` is a page file named by its content (Vite's "/assets/name-XXXXXXXX.ext"): such a
// file never changes under its name, so the browser may keep it for as long as it likes.
bool named_by_content(std::string_view path) {
  if (!path.starts_with("/assets/") || path.find('/', 8) != std::string_view::npos) return false;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < 8 + 10) return false;
  std::string_view hash = path.substr(dot - 8, 8);
  if (path[dot - 9] != '-') return false;
  return std::all_of(hash.begin(), hash.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

// No cache keeps an answer, except a file named by its content, which never changes (`immutable`).
void security_headers(httplib::Response& res, bool immutable = false) {
  res.set_header("Cache-Control", immutable ? "max-age=31536000, immutable" : "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
}

// Sends `body` as it is (it must outlive the response). The server library would otherwise
// compress every answer anew, at its slowest setting, for each request.
void send_as_is(httplib::Response& res, std::string_view body, std::string_view content_type,
                std::string_view encoding = {}) {
  if (!encoding.empty()) res.set_header("Content-Encoding", std::string(encoding));
  res.set_content_provider(body.size(), std::string(content_type),
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body.data() + offset, length);
                           });
}

// The same for a body made for this answer.
void send_owned(httplib::Response& res, std::string body, std::string_view content_type) {
  auto kept = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(kept->size(), std::string(content_type),
                           [kept](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(kept->data() + offset, length);
                           });
}

// Whether the request's Accept-Encoding admits a Brotli answer.
bool accepts_brotli(const httplib::Request& req) {
  std::string accepted = req.get_header_value("Accept-Encoding");
  for (size_t at = 0; (at = accepted.find("br", at)) != std::string::npos; at += 2) {
    bool starts = at == 0 || accepted[at - 1] == ' ' || accepted[at - 1] == ',';
    size_t end = at + 2;
    while (end < accepted.size() && accepted[end] == ' ') ++end;
    if (!starts || (end < accepted.size() && accepted[end] != ',' && accepted[end] != ';')) continue;
    // "br;q=0" refuses it.
    std::string rest = accepted.substr(end, accepted.find(',', end) - end);
    rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
    return rest != ";q=0" && rest != ";q=0.0" && rest != ";q=0.00" && rest != ";q=0.000";
  }
  return false;
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  security_headers(res);
  send_owned(res, json_write(Json{{"err", message}}), "application/json");
}

bool same_secret(const std::string& given, const std::string& token) {
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The page with the bridge script first in its head, so that it runs before any page script.
std::string with_bridge(std::string_view html) {
  std::string tag = "<script src=\"" + std::string(bridge_http_path) + "\"></script>";
  std::string lower(html);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t head = lower.find("<head");
  size_t at = head == std::string::npos ? std::string::npos : lower.find('>', head);
  std::string out(html);
  if (at == std::string::npos) return tag + out;
  return out.insert(at + 1, tag);
}

// Whether `head` (a whole request head) carries `token`: in the header X-Quorvelle-Token or, for
// event streams, as the query parameter `token`. Only sorts the request into a pool; the route
// itself checks the token again.
bool head_carries_token(std::string_view head, const std::string& token) {
  size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  size_t target_at = line.find(' ');
  if (target_at != std::string_view::npos) {
    std::string_view target = line.substr(target_at + 1);
    target = target.substr(0, target.find(' '));
    size_t query_at = target.find('?');
    for (size_t at = query_at; at != std::string_view::npos && at < target.size();) {
      size_t end = target.find('&', at + 1);
      std::string_view param = target.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
      if (param.starts_with("token=") && same_secret(std::string(param.substr(6)), token)) return true;
      at = end;
    }
  }
  static constexpr std::string_view name = "x-quorvelle-token:";
  while (line_end != std::string_view::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    if (line.size() < name.size()) continue;
    bool same_name = true;
    for (size_t i = 0; i < name.size() && same_name; ++i)
      same_name = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
    if (!same_name) continue;
    std::string_view value = line.substr(name.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (same_secret(std::string(value), token)) return true;
  }
  return false;
}

// Where a whole request head ends in `buffer`, or npos while it is still arriving.
size_t head_end(std::string_view buffer) {
  size_t at = buffer.find("\r\n\r\n");
  return at == std::string_view::npos ? at : at + 4;
}

// The head's request target up to its query, and its method.
std::string_view head_path(std::string_view head) {
  std::string_view line = head.substr(0, head.find("\r\n"));
  size_t at = line.find(' ');
  if (at == std::string_view::npos) return {};
  std::string_view target = line.substr(at + 1);
  target = target.substr(0, target.find(' '));
  return target.substr(0, target.find('?'));
}
std::string_view head_method(std::string_view head) { return head.substr(0, head.find(' ')); }

// Whether the head announces a body: a Content-Length other than 0, or any Transfer-Encoding.
bool head_has_body(std::string_view head) {
  size_t line_end = head.find("\r\n");
  while (line_end != std::string_view::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (name == "transfer-encoding") return true;
    if (name == "content-length" && value.find_first_not_of('0') != std::string_view::npos) return true;
  }
  return false;
}

// Waits up to `timeout_ms` for `events` on `sock`; true when they came.
bool wait_socket(int sock, short events, int timeout_ms) {
  pollfd p{sock, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

std::string address_text(const sockaddr_storage& a, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

// A connection whose head was read by the gate: the server library reads the bytes the gate
// already took first, then the socket, each wait bounded.
//
// What a request may cost is bounded by what it is: one without the token may read nothing past
// what the gate took (the page's files carry no body), one with the token must have its body
// whole by its read deadline; an answer must be out within answer_limit of its first byte, except
// an event stream's, which lasts while its reader reads.
class GatedStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  // `read_until`: the read deadline; none: the socket is never read (only `taken` is).
  GatedStream(int sock, std::string taken, std::optional<Clock::time_point> read_until, bool endless_answer)
      : sock_(sock), taken_(std::move(taken)), read_until_(read_until), endless_answer_(endless_answer) {}

  bool is_readable() const override { return at_ < taken_.size() || wait_socket(sock_, POLLIN, read_wait()); }
  bool is_writable() const override {
    if (!wait_socket(sock_, POLLOUT, write_wait())) return false;
    // A reader that hung up is seen here, before an event stream waits on it again.
    char probe;
    if (wait_socket(sock_, POLLIN, 0) && ::recv(sock_, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    return true;
  }
  ssize_t read(char* ptr, size_t size) override {
    if (at_ < taken_.size()) {
      size_t n = std::min(size, taken_.size() - at_);
      std::memcpy(ptr, taken_.data() + at_, n);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!wait_socket(sock_, POLLIN, read_wait())) return -1;
    for (;;) {
      ssize_t n = ::recv(sock_, ptr, size, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_socket(sock_, POLLOUT, write_wait())) return -1;
    for (;;) {
      ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip = ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? address_text(a, port) : "";
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip = ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? address_text(a, port) : "";
  }
  socket_t socket() const override { return sock_; }

  // What the gate took that no request has read yet: the start of the next request.
  std::string leftover() && { return taken_.substr(at_); }

 private:
  // The wait allowed for the next read or write of the socket, in ms; 0 once its deadline passed
  // (or, for reads, when the socket may not be read at all).
  static int wait_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, io_timeout_ms));
  }
  int read_wait() const { return read_until_ ? wait_until(*read_until_) : 0; }
  int write_wait() const {
    if (endless_answer_) return io_timeout_ms;
    if (!write_until_) write_until_ = Clock::now() + answer_limit;
    return wait_until(*write_until_);
  }

  int sock_;
  std::string taken_;
  size_t at_ = 0;
  std::optional<Clock::time_point> read_until_;
  bool endless_answer_;
  mutable std::optional<Clock::time_point> write_until_;
};

// The server library with a gate in front of its request threads. The library's listener hands
// each accepted connection over at once (its task queue runs the hand-over inline); one gate thread
// reads the heads of all connections together, drops those whose head is not whole within
// head_limit, and gives each whole head to the call pool when it carries the token, else to the
// page pool. A slow or silent stranger therefore never holds a request thread while its head
// trickles in, and never one that calls need.
class GatedServer final : public httplib::Server {
 public:
  explicit GatedServer(std::string token) : token_(std::move(token)) {
    new_task_queue = [this] { return new HandOver(*this); };
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    gate_ = std::thread([this] { run_gate(); });
  }
  ~GatedServer() override { shut_gate(); }

  // The library listens with a backlog of 5, so a burst of connections (a page load beside a few
  // strangers) would have its connects dropped and retried a second later; Linux lets a second
  // listen() on the bound socket widen it.
  void widen_backlog() {
    if (svr_sock_ != INVALID_SOCKET) (void)::listen(svr_sock_, SOMAXCONN);
  }

  // Stops the gate (closing connections whose head has not arrived) and waits for the request
  // threads to finish what they were given. Called when the listener ends; idempotent.
  void shut_gate() {
    {
      std::lock_guard g(m_);
      if (closed_) return;
      closed_ = true;
    }
    wake();
    gate_.join();
    calls_.shutdown();
    pages_.shutdown();
    std::lock_guard g(m_);
    for (auto& p : inbox_) close_socket(p.sock);
    inbox_.clear();
    ::close(wake_);
  }

 private:
  struct Pending {
    int sock = -1;
    std::string taken;  // bytes read so far
    std::chrono::steady_clock::time_point deadline;
    int served = 0;        // requests answered on this connection
    bool trusted = false;  // its last request carried the token
    std::string peer;      // the peer's address
  };

  struct HandOver final : httplib::TaskQueue {
    GatedServer& server;
    explicit HandOver(GatedServer& s) : server(s) {}
    void enqueue(std::function<void()> fn) override { fn(); }  // calls process_and_close_socket
    void shutdown() override { server.shut_gate(); }
  };

  bool process_and_close_socket(socket_t sock) override {
    // An answer goes out in two writes (head, body); without this the body of every answer after
    // the first on a connection waits for the browser's delayed acknowledgement (some 40 ms).
    int on = 1;
    (void)::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int port = 0;
    std::string peer = ::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? address_text(a, port) : "";
    admit(Pending{sock, {}, std::chrono::steady_clock::now() + head_limit, 0, false, std::move(peer)});
    return true;
  }

  static void close_socket(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }

  void wake() {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }

  void admit(Pending p) {
    {
      std::lock_guard g(m_);
      if (!closed_) {
        inbox_.push_back(std::move(p));
        p.sock = -1;
      }
    }
    if (p.sock >= 0)
      close_socket(p.sock);
    else
      wake();
  }

  void dispatch(Pending p) {
    auto kept = std::make_shared<Pending>(std::move(p));
    std::string_view head = std::string_view(kept->taken).substr(0, head_end(kept->taken));
    kept->trusted = head_carries_token(head, token_);
    if (kept->trusted) {
      calls_.enqueue([this, kept] { serve(std::move(*kept)); });
      return;
    }
    // A stranger's flood waits in a short queue, never in an endless one of open descriptors.
    if (pages_waiting_.fetch_add(1) >= max_page_queue) {
      --pages_waiting_;
      close_socket(kept->sock);
      return;
    }
    pages_.enqueue([this, kept] {
      --pages_waiting_;
      serve(std::move(*kept));
    });
  }

  // Answers one request whose head is whole, then hands a kept-alive connection back to the gate.
  // A request without the token that announces a body is answered (refused, by its route) and the
  // connection closed: its body is never read.
  void serve(Pending p) {
    std::string_view head = std::string_view(p.taken).substr(0, head_end(p.taken));
    const bool endless = p.trusted && head_method(head) == "GET" && head_path(head) == "/events";
    const bool unread_body = !p.trusted && head_has_body(head);
    std::optional<std::chrono::steady_clock::time_point> read_until;
    if (p.trusted) read_until = std::chrono::steady_clock::now() + body_limit;
    GatedStream stream(p.sock, std::move(p.taken), read_until, endless);
    const bool last = ++p.served >= keep_alive_requests || unread_body;
    bool client_closed = false;
    bool answered = process_request(stream, last, client_closed, nullptr);
    if (!answered || last || client_closed) {
      close_socket(p.sock);
      return;
    }
    p.taken = std::move(stream).leftover();
    p.deadline = std::chrono::steady_clock::now() + head_limit;
    admit(std::move(p));
  }

  // Connections not known to carry the token that the gate may hold, all peers together.
  static size_t untrusted_limit() {
    rlimit r{};
    size_t quarter = ::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY ? r.rlim_cur / 4 : SIZE_MAX;
    return std::max<size_t>(16, std::min(max_pending_heads, quarter));
  }

  // Closes the oldest connections not known to carry the token beyond the limits, in all and per
  // peer; those that carried it last time are left alone.
  void trim(std::vector<Pending>& pending) const {
    const size_t limit = untrusted_limit(), per_peer = limit / 2;
    size_t untrusted = 0;
    std::map<std::string, size_t> by_peer;
    for (const auto& p : pending)
      if (!p.trusted) {
        ++untrusted;
        ++by_peer[p.peer];
      }
    for (auto& p : pending) {  // oldest first
      if (p.trusted || p.sock < 0) continue;
      size_t& mine = by_peer[p.peer];
      if (untrusted <= limit && mine <= per_peer) continue;
      close_socket(p.sock);
      p.sock = -1;
      --untrusted;
      --mine;
    }
    std::erase_if(pending, [](const Pending& p) { return p.sock < 0; });
  }

  void run_gate() {
    std::vector<Pending> pending;
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard g(m_);
        if (closed_) break;
        for (auto& p : inbox_) pending.push_back(std::move(p));
        inbox_.clear();
      }
      auto now = std::chrono::steady_clock::now();
      // Heads already whole (a kept-alive connection's next request), heads too slow, too many.
      std::vector<Pending> waiting;
      for (auto& p : pending) {
        if (head_end(p.taken) != std::string::npos) {
          dispatch(std::move(p));
        } else if (now >= p.deadline || p.taken.size() > max_head_bytes) {
          close_socket(p.sock);
        } else {
          waiting.push_back(std::move(p));
        }
      }
      pending = std::move(waiting);
      trim(pending);

      polled.assign(1, pollfd{wake_, POLLIN, 0});
      auto soonest = std::chrono::steady_clock::time_point::max();
      for (const auto& p : pending) {
        polled.push_back(pollfd{p.sock, POLLIN, 0});
        soonest = std::min(soonest, p.deadline);
      }
      int timeout = -1;
      if (!pending.empty())
        timeout =
            static_cast<int>(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count()));
      if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) std::this_thread::sleep_for(1ms);
      if (polled[0].revents) {
        uint64_t count;
        (void)!::read(wake_, &count, sizeof count);
      }
      for (size_t i = 0; i < pending.size(); ++i) {
        if (!polled[i + 1].revents) continue;
        Pending& p = pending[i];
        char chunk[4096];
        ssize_t n = ::recv(p.sock, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
          p.taken.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          close_socket(p.sock);  // gone before its head was whole
          p.sock = -1;
        }
      }
      std::erase_if(pending, [](const Pending& p) { return p.sock < 0; });
    }
    for (auto& p : pending) close_socket(p.sock);
  }

  const std::string token_;
  httplib::ThreadPool calls_{call_threads};
  httplib::ThreadPool pages_{page_threads};
  std::atomic<size_t> pages_waiting_ = 0;
  int wake_ = -1;
  std::mutex m_;
  std::vector<Pending> inbox_;
  bool closed_ = false;
  std::thread gate_;
};

}  // namespace

Result<std::string> serve_token_make() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return fail("não foi possível gerar o token de acesso");
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct LoopbackServer::State {
  CommandThread& commands;
  std::string token;
  GatedServer http;
  int port = -1;
  std::shared_ptr<EventHub> hub = std::make_shared<EventHub>();
  std::map<std::string, std::string, std::less<>> pages;  // HTML paths -> body with the bridge
  std::string bridge_script;
  std::string policy = content_policy();
  std::thread listener;
  std::atomic<bool> stopping = false;
  std::promise<void> finished;
  std::shared_future<void> finished_future = finished.get_future().share();

  State(CommandThread& c, std::string t) : commands(c), token(std::move(t)), http(token) {}

  // Host and Origin: the checks every request passes before its route.
  bool admitted(const httplib::Request& req, httplib::Response& res) const {
    const std::string port_text = std::to_string(port);
    if (req.get_header_value_count("Host") != 1) {
      refuse(res, 403, "endereço não permitido");
      return false;
    }
    std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port_text && host != "localhost:" + port_text) {
      refuse(res, 403, "endereço não permitido");
      return false;
    }
    size_t origins = req.get_header_value_count("Origin");
    if (origins > 1 || (origins == 1 && req.get_header_value("Origin") != "http://" + host)) {
      refuse(res, 403, "origem não permitida");
      return false;
    }
    // Only the page's own files go without the token; the rest is refused here, before the
    // server library reads any body.
    const bool page_file = (req.method == "GET" || req.method == "HEAD") && req.path != "/events";
    if (!page_file) {
      const std::string given =
          req.path == "/events" ? req.get_param_value("token") : req.get_header_value("X-Quorvelle-Token");
      if (!same_secret(given, token)) {
        refuse(res, 403, "token de acesso ausente ou inválido");
        return false;
      }
    }
    return true;
  }

  void serve_asset(const httplib::Request& req, httplib::Response& res) {
    std::string_view path = req.path == "/" ? std::string_view("/index.html") : std::string_view(req.path);
    auto asset = path == bridge_http_path ? std::nullopt : asset_find(path);
    security_headers(res, asset && !asset->html && named_by_content(path));
    if (path == bridge_http_path) {
      send_as_is(res, bridge_script, "text/javascript; charset=utf-8");
      return;
    }
    if (!asset) {
      res.status = 404;
      send_as_is(res, "não encontrado", "text/plain; charset=utf-8");
      return;
    }
    if (asset->html) {
      res.set_header("Content-Security-Policy", policy);
      auto page = pages.find(path);
      send_as_is(res, page != pages.end() ? std::string_view(page->second) : asset->body, asset->content_type);
      return;
    }
    res.set_header("Vary", "Accept-Encoding");
    if (accepts_brotli(req))
      send_as_is(res, asset->brotli, asset->content_type, "br");
    else
      send_as_is(res, asset->body, asset->content_type);
  }

  void invoke(const httplib::Request& req, httplib::Response& res) {
    if (!same_secret(req.get_header_value("X-Quorvelle-Token"), token)) {
      refuse(res, 403, "token de acesso ausente ou inválido");
      return;
    }
    Call call;
    std::string content_type = req.get_header_value("Content-Type");
    if (content_type.rfind("application/octet-stream", 0) == 0) {
      call.name = req.get_header_value("X-Quorvelle-Command");
      call.bytes_payload = true;
    } else {
      auto parsed = json_parse(req.body);
      if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
        refuse(res, 400, "pedido inválido: esperado {\"cmd\": \"nome\", \"args\": {…}}");
        return;
      }
      call.name = (*parsed)["cmd"].get<std::string>();
      if (parsed->contains("args")) call.args = std::move((*parsed)["args"]);
    }
    if (call.name.empty()) {
      refuse(res, 400, "pedido inválido: falta o nome do comando");
      return;
    }
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    call.respond = [answered](Answer a) { answered->set_value(std::move(a)); };
    commands.post(std::move(call));
    Answer a = answer.get();
    security_headers(res);
    send_owned(res, a.ok ? "{\"ok\":" + a.text + "}" : json_write(Json{{"err", a.text}}), "application/json");
  }

  void events(const httplib::Request& req, httplib::Response& res) {
    if (!same_secret(req.get_param_value("token"), token)) {
      refuse(res, 403, "token de acesso ausente ou inválido");
      return;
    }
    auto stream = hub->open();
    if (!stream) {
      refuse(res, 503, "conexões de eventos demais");
      return;
    }
    security_headers(res);
    auto hub_ref = hub;
    res.set_chunked_content_provider(
        "text/event-stream",
        [hub_ref, stream](size_t, httplib::DataSink& sink) {
          std::string out;
          {
            std::unique_lock g(hub_ref->m);
            if (!stream->greeted) {
              stream->greeted = true;
              out = "retry: 2000\n: conectado\n\n";
            } else {
              hub_ref->wake.wait_for(g, stream_heartbeat,
                                     [&] { return hub_ref->closed || stream->ended || !stream->pending.empty(); });
              if (hub_ref->closed || stream->ended) {
                g.unlock();
                sink.done();
                return true;
              }
              for (auto& m : stream->pending) out += m;
              stream->pending.clear();
            }
          }
          if (out.empty()) out = ":\n\n";
          return sink.write(out.data(), out.size());
        },
        [hub_ref, stream](bool) { hub_ref->drop(stream); });
  }
};

LoopbackServer::LoopbackServer(CommandThread& commands, std::string token)
    : s_(std::make_unique<State>(commands, std::move(token))) {
  State& s = *s_;
  s.http.set_payload_max_length(max_request_body);
  // Only for the Keep-Alive header of answers: the gate enforces both.
  s.http.set_keep_alive_max_count(keep_alive_requests);
  s.http.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(head_limit).count());
  s.http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    return s.admitted(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                : httplib::Server::HandlerResponse::Handled;
  });
  s.http.Post("/invoke", [&s](const httplib::Request& req, httplib::Response& res) { s.invoke(req, res); });
  s.http.Get("/events", [&s](const httplib::Request& req, httplib::Response& res) { s.events(req, res); });
  s.http.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.serve_asset(req, res); });

  for (auto path : asset_paths()) {
    auto asset = asset_find(path);
    if (!asset) continue;
    if (path == bridge_http_path) {
      s.bridge_script = std::string(asset->body);
      static constexpr std::string_view mark = "__QUORVELLE_VERSION__";
      for (size_t at; (at = s.bridge_script.find(mark)) != std::string::npos;)
        s.bridge_script.replace(at, mark.size(), QUORVELLE_VERSION);
    } else if (asset->html) {
      s.pages.emplace(std::string(path), with_bridge(asset->body));
    }
  }
  s.port = s.http.bind_to_any_port("127.0.0.1");
  s.http.widen_backlog();
}

LoopbackServer::~LoopbackServer() {
  stop();
  if (s_->listener.joinable()) s_->listener.join();
}

bool LoopbackServer::bound() const { return s_->port > 0; }
int LoopbackServer::port() const { return s_->port; }

std::string LoopbackServer::address() const {
  return "http://127.0.0.1:" + std::to_string(s_->port) + "/#token=" + s_->token;
}

void LoopbackServer::start() {
  State& s = *s_;
  s.listener = std::thread([&s] {
    s.http.listen_after_bind();
    s.finished.set_value();
  });
}

void LoopbackServer::stop() {
  State& s = *s_;
  if (s.stopping.exchange(true)) return;
  s.hub->close();
  if (!s.listener.joinable()) return;
  // A stop that came before the listener got going would leave it listening for good.
  while (!s.http.is_running() && s.finished_future.wait_for(1ms) != std::future_status::ready) {
  }
  s.http.stop();
}

bool LoopbackServer::wait_stopped(std::chrono::milliseconds limit) {
  if (!s_->listener.joinable()) return true;
  return s_->finished_future.wait_for(limit) == std::future_status::ready;
}

std::function<void(const std::string&, const Json&)> LoopbackServer::emitter() const {
  std::shared_ptr<EventHub> hub = s_->hub;
  return [hub](const std::string& event, const Json& payload) { hub->emit(event, payload); };
}

int serve_main(Process& p, bool test_mode) {
  // Every thread started from here on inherits the mask, so only the wait below sees the signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto token = serve_token_make();
  if (!token) {
    std::fprintf(stderr, "%s\n", token.error().c_str());
    return 1;
  }
  static CommandThread commands(p.app);
  static LoopbackServer server(commands, std::move(*token));
  if (!server.bound()) {
    std::fprintf(stderr, "quorvelle serve: não foi possível escutar em 127.0.0.1\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  // Set before the set-up: the background threads it starts keep copies of the handle.
  static std::atomic<int> exit_status = 0;
  p.app.emit = server.emitter();
  p.app.notify = [](const std::string& title, const std::string& body) { return platform::notice_show(title, body); };
  p.app.exit = [](int status) {
    exit_status = status;
    kill(getpid(), SIGTERM);
  };
  if (auto r = setup_app(p, test_mode); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  server.start();
  std::printf("%s\n", server.address().c_str());
  std::fflush(stdout);
  logger("app_lib")->info("porta de navegador em http://127.0.0.1:{}/", server.port());

  // SIGINT, SIGTERM, or App.exit (which sends SIGTERM after keeping its status).
  int got = 0;
  sigwait(&stop_signals, &got);
  server.stop();
  if (p.stopping) p.stopping();
  // A command still running gets a moment to finish; detached background threads never end.
  server.wait_stopped(2s);
  db_wal_trim_at_exit(p.db, 2s);
  std::fflush(stdout);
  std::_Exit(exit_status);
}

}  // namespace shell
