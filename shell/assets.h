#pragma once
// The page's files, compiled into the program as one catalogue of Brotli streams keyed by the path
// the page requests them under ("/index.html", "/assets/…"). Both doors serve the page from here;
// nothing of the page is read from the disk or the network at run time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One served file. `body` stays valid until the process ends.
struct Asset {
  std::string_view body;          // the decompressed bytes
  std::string_view content_type;  // e.g. "text/javascript; charset=utf-8"
  bool html = false;              // a page: served with the content-security policy
  std::string_view brotli;        // the same bytes as the catalogue holds them, one Brotli stream
};

// The entry at exactly `path` (bytes compared as they are, letter case included; no "/" is added
// or removed and nothing is percent-decoded), or nothing. An entry is decompressed on its first
// request and kept; any thread may call this at any time.
std::optional<Asset> asset_find(std::string_view path);

// Every path of the catalogue, in byte order.
std::vector<std::string_view> asset_paths();

// The content-security policy every page is served with. `bridge_origin` is where the door's
// bridge answers the page's calls when that is not the page's own origin (for example
// "quorvelle://app"); empty when the bridge answers on the page's own origin or does not go
// through connections at all. Only the policy's connection sources depend on it.
std::string content_policy(std::string_view bridge_origin = {});

// The form in which the build's packer writes each file; read only by asset_find.
struct PackedAsset {
  const char* path;
  const char* content_type;
  const char* stored;  // one complete Brotli stream
  std::size_t stored_size;
  std::size_t plain_size;
};

namespace catalogue {
// Sorted by path in byte order; generated at build time from the page folder.
extern const PackedAsset entries[];
extern const std::size_t entry_count;
}  // namespace catalogue

}  // namespace shell
