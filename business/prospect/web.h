#pragma once
// The blocking HTTPS client of Prospecting's web sources: the Apify API and the map scraper's
// release download. Only https, also on redirects; no header of ours beyond those given. The
// caller must not hold db_lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WebRequest {
  std::string url;
  bool post = false;
  std::vector<std::string> headers;  // "Name: value"; wiped when the request is done
  std::string body;                  // sent with a POST
  long connect_secs = 8;
  long total_secs = 20;
  long max_redirects = 5;
  // The largest body kept in the reply (without a sink); a larger one ends the transfer with
  // `too_big` set. An error page (status 400 and above) is cut to its first 4 KiB instead.
  size_t max_body = size_t{1} << 20;
  // Takes the body piece by piece; false stops the transfer. None: the body is kept in the reply.
  std::function<bool(std::string_view)> sink;
};

struct WebReply {
  bool sent = false;      // an HTTP status came back
  bool stopped = false;   // the sink stopped the transfer
  bool too_big = false;   // the body passed the request's max_body; nothing of it is kept
  std::string transport;  // libcurl's short text of the failure when nothing usable came back
  long status = 0;        // also when the transfer failed after the status line came (0 before)
  std::string body;
};

// Takes the request whole, so that its headers (a key among them) are wiped from memory after it.
WebReply web_fetch(WebRequest request);

// The value of the test seam `env` when the external-AI seams are allowed and it is an https
// address whose host is a loopback IP literal; none otherwise.
std::optional<std::string> web_test_address(const char* env);
