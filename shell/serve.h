#pragma once
// The loopback door's HTTP side: the embedded page and its bridge on 127.0.0.1, for a browser.
//
// What it answers, on a free port:
//   GET /, GET /index.html and every other catalogue path   the page's files, public (they are the
//       same for everyone); pages carry the content-security policy and load the bridge script
//       (bridge_http_path) before their own scripts
//   POST /invoke  {"cmd": name, "args": {…}} with the header X-Quorvelle-Token
//       -> 200 {"ok": value} or {"err": message}; raw bytes instead (Content-Type
//       application/octet-stream, the name in X-Quorvelle-Command) make a bytes-payload call
//   GET /events?token=…  server-sent events: one `event:` / `data:` (JSON payload) per event
// Every request must name the server in its Host header exactly ("127.0.0.1:<port>" or
// "localhost:<port>"), and an Origin header, when present, must be that same origin; anything else
// is answered 403 before any route runs. The token is compared in constant time. No CORS headers
// are ever sent.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "lib/command_thread.h"

namespace shell {

// Where the door serves its page-side bridge from.
inline constexpr std::string_view bridge_http_path = "/__quorvelle__/bridge_http.js";

// A fresh per-start token: 32 bytes from OpenSSL's random generator as 64 lowercase hex digits.
// Fails only when the generator does.
Result<std::string> serve_token_make();

class LoopbackServer {
 public:
  // Binds 127.0.0.1 on a port the system picks; serves nothing until start(). Every command call
  // is posted to `commands` and answered when it answers; `commands` must outlive the server.
  // bound() tells whether the bind worked.
  LoopbackServer(CommandThread& commands, std::string token);
  // Stops and waits for every request thread.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool bound() const;
  int port() const;
  // "http://127.0.0.1:<port>/#token=<token>": the page reads the token from the fragment, which
  // the browser never sends.
  std::string address() const;

  // Accepts connections on a thread of the server's own.
  void start();
  // Ends every event stream and stops accepting; returns without waiting for requests in flight.
  void stop();
  // After stop(): waits up to `limit` for the request threads to finish; true when they did.
  bool wait_stopped(std::chrono::milliseconds limit);

  // What App.emit should be: sends one event to every open event stream, from any thread. It may
  // outlive the server; events are then dropped.
  std::function<void(const std::string& event, const Json& payload)> emitter() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace shell
