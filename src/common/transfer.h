#pragma once
// What a failed libcurl transfer means, in the user's words, shared by every outside call.
#include <curl/curl.h>

#include <string>
#include <string_view>

// Where a parsed URL points, as "host:port" (the scheme's port when the URL names none); empty
// for a URL without a host.
std::string url_where(CURLU* u);

// The user's words for a failed libcurl transfer to `where` ("host:port"): what went wrong, in
// Portuguese, then " em " and the place ("nenhum servidor aceitou a conexão em
// 127.0.0.1:11434"); without a place, the words alone. libcurl's own text (`detail`, English;
// its error text for `code` when empty) is never part of it: it goes to the log instead, as a
// warning of `target`.
std::string transfer_failure_text(CURLcode code, std::string_view where, std::string_view detail,
                                  const std::string& target = "app_lib");
