#pragma once
// Small helpers over libcurl's URL handles, shared by every outside call.
#include <curl/curl.h>

#include <string>

// One part of a parsed URL (scheme, host, path, …), empty when it is absent.
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0);

// True when `host` is an IPv4 address in 127.0.0.0/8 or the IPv6 loopback, written as a literal
// (IPv6 in brackets). Names such as "localhost" are not literals and answer false.
bool loopback_literal(std::string host);
