// The embedded page catalogue: what the build packed comes back unchanged, under exactly its path.
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "fixtures/live.h"
#include "shell/serve.h"

namespace fs = std::filesystem;

namespace {

// Every file of the page folder the build packed, by the path the page requests it under.
std::map<std::string, fs::path> page_files() {
  std::map<std::string, fs::path> out;
  fs::path root = QUORVELLE_PAGE_SOURCE;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    // generic_string puts forward slashes on every platform, as in the paths the page asks for.
    std::string rel = fs::relative(e.path(), root).generic_string();
    // Leaves out hidden files and whatever lies in a hidden folder, at the top (".x/a") or further
    // down ("css/.x").
    if (rel[0] == '.' || rel.find("/.") != std::string::npos) continue;
    out["/" + rel] = e.path();
  }
  return out;
}

TEST(Assets, EveryPageFileComesBackByteIdentical) {
  auto files = page_files();
  // Without this an empty or wrong folder would give an empty map, and the loop would pass without
  // checking anything.
  ASSERT_TRUE(files.count("/index.html"));
  for (const auto& [path, file] : files) {
    auto asset = shell::asset_find(path);
    ASSERT_TRUE(asset) << path;
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and not two whole files, some
    // of them binary.
    EXPECT_TRUE(asset->body == file_text(file)) << path << " differs from " << file;
  }
  auto bridge = shell::asset_find(shell::bridge_http_path);
  ASSERT_TRUE(bridge);
  // The bridge script is not in the page folder; it is packed from the shell's sources and needs a
  // check of its own.
  EXPECT_EQ(bridge->body, file_text(fs::path(QUORVELLE_SOURCE_DIR) / "shell/bridge_http.js"));
}

TEST(Assets, CatalogueHoldsThePageAndTheBridgeOnlyInByteOrder) {
  std::vector<std::string> want;
  for (const auto& [path, file] : page_files()) want.push_back(path);
  want.emplace_back(shell::bridge_http_path);
  // The map is in order already, but the bridge's path was added at the end and has to move to its
  // place.
  std::sort(want.begin(), want.end());
  std::vector<std::string> got;
  for (auto p : shell::asset_paths()) got.emplace_back(p);
  // `got` is left unsorted on purpose of the comparison, so a wrong order fails just like a
  // missing or extra entry.
  EXPECT_EQ(got, want);
}

TEST(Assets, LookupIsExactAndCaseSensitive) {
  const char* missing[] = {
      "/INDEX.html",
      "/Index.html",
      "/index.HTML",
      "index.html",
      "/index.html/",
      "//index.html",
      "/./index.html",
      "/assets/../index.html",
      "/index.html?x=1",
      "/index.html#x",
      "/%69ndex.html",
      "/",
      "",
      "/index.htm",
      "/index.html ",
      " /index.html",
      "/__QUORVELLE__/bridge_http.js",
  };
  // Nothing is tidied up before the lookup: no dot segments, no query or fragment cut off, no
  // percent escape decoded (%69 is the letter i). A caller holding a raw address has to reduce it
  // to the path first.
  for (const char* p : missing) EXPECT_FALSE(shell::asset_find(p)) << "'" << p << "'";
  // The same letters in another case name nothing, for every entry.
  for (auto path : shell::asset_paths()) {
    std::string upper(path);
    // toupper takes an int that must fit an unsigned char, so the byte is converted first; a
    // negative char would be undefined.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // A path without lower-case letters equals its upper form and is rightly found, so it is left
    // out.
    if (upper != path) {
      EXPECT_FALSE(shell::asset_find(upper)) << upper;
    }
  }
  // A path with a NUL inside is not its prefix.
  EXPECT_FALSE(shell::asset_find(std::string_view("/index.html\0x", 13)));
}

TEST(Assets, ContentTypeFollowsTheKindOfFile) {
  const std::map<std::string, std::string> by_extension = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
  };
  // Notes the extensions met. A row of the table without a file, such as a page without a GIF, is
  // no failure; only the three at the end have to occur.
  std::set<std::string> seen;
  for (auto path : shell::asset_paths()) {
    std::string ext = fs::path(path).extension().string();
    auto asset = shell::asset_find(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->html, ext == ".html") << path;
    auto it = by_extension.find(ext);
    // A kind of file outside the table is passed over here, with only its html flag checked.
    if (it == by_extension.end()) continue;
    EXPECT_EQ(asset->content_type, it->second) << path;
    seen.insert(ext);
  }
  // The page, its script and its style sheet are always there.
  for (auto ext : {".html", ".js", ".css"}) EXPECT_TRUE(seen.count(ext)) << ext;
}

TEST(Assets, EntryIsDecompressedOnceAndSharedAcrossThreads) {
  auto first = shell::asset_find("/index.html");
  ASSERT_TRUE(first);
  // Addresses are compared, not contents: equal pointers mean that all threads share one unpacked
  // copy.
  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      // Eight threads walk the whole catalogue at once, so that uses of the same entry can meet.
      for (auto path : shell::asset_paths()) shell::asset_find(path);
      // Each thread writes only its own element of a vector that was sized beforehand, so no lock
      // is needed; the joins come before the reading.
      seen[i] = shell::asset_find("/index.html")->body.data();
    });
  for (auto& t : threads) t.join();
  for (const char* p : seen) EXPECT_EQ(p, first->body.data());
}

TEST(Assets, PolicyNamesTheBridgeOriginAsItsOnlyOutsideConnection) {
  const std::string base =
      "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
      "connect-src 'self'";
  EXPECT_EQ(shell::content_policy(), base);
  // 'self' is in the policy already, so naming it adds nothing. Another origin goes at the very
  // end, which works because connect-src is the last directive.
  EXPECT_EQ(shell::content_policy("'self'"), base);
  EXPECT_EQ(shell::content_policy("quorvelle://app"), base + " quorvelle://app");
}

}  // namespace
