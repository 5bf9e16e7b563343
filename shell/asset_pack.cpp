// Build step: packs the built page folder (and the shell's own page scripts) into one C++ source
// that holds every file as a Brotli stream, with its path and content type, sorted by path.
//
//   quorvelle_asset_pack <out.cpp> <page-folder> [<path>=<file>]...
//
// Each file of the folder is served under "/" + its path inside the folder; each extra pair adds
// one file under the given path. A folder without index.html, two files under one path, or a page
// with an inline script (which the page policy would block) stops the build.
#include <brotli/encode.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Kind {
  const char* content_type;
  BrotliEncoderMode mode;
};

Kind kind_of(const std::string& path) {
  static const std::map<std::string, Kind> by_extension = {
      {".html", {"text/html; charset=utf-8", BROTLI_MODE_TEXT}},
      {".htm", {"text/html; charset=utf-8", BROTLI_MODE_TEXT}},
      {".js", {"text/javascript; charset=utf-8", BROTLI_MODE_TEXT}},
      {".mjs", {"text/javascript; charset=utf-8", BROTLI_MODE_TEXT}},
      {".css", {"text/css; charset=utf-8", BROTLI_MODE_TEXT}},
      {".json", {"application/json", BROTLI_MODE_TEXT}},
      {".map", {"application/json", BROTLI_MODE_TEXT}},
      {".txt", {"text/plain; charset=utf-8", BROTLI_MODE_TEXT}},
      {".svg", {"image/svg+xml", BROTLI_MODE_TEXT}},
      {".png", {"image/png", BROTLI_MODE_GENERIC}},
      {".gif", {"image/gif", BROTLI_MODE_GENERIC}},
      {".jpg", {"image/jpeg", BROTLI_MODE_GENERIC}},
      {".jpeg", {"image/jpeg", BROTLI_MODE_GENERIC}},
      {".webp", {"image/webp", BROTLI_MODE_GENERIC}},
      {".ico", {"image/x-icon", BROTLI_MODE_GENERIC}},
      {".wasm", {"application/wasm", BROTLI_MODE_GENERIC}},
      {".woff2", {"font/woff2", BROTLI_MODE_FONT}},
      {".woff", {"font/woff", BROTLI_MODE_FONT}},
      {".ttf", {"font/ttf", BROTLI_MODE_FONT}},
  };
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = by_extension.find(ext);
  return it != by_extension.end() ? it->second : Kind{"application/octet-stream", BROTLI_MODE_GENERIC};
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "quorvelle_asset_pack: %s\n", why.c_str());
  std::exit(1);
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) die("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A <script> element without a src attribute runs inline, which the page policy refuses.
void refuse_inline_scripts(const std::string& html, const fs::path& file) {
  std::string lower = html;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    size_t close = lower.find('>', at);
    std::string tag = lower.substr(at, close == std::string::npos ? std::string::npos : close - at);
    if (tag.find(" src=") == std::string::npos && tag.find("\tsrc=") == std::string::npos &&
        tag.find("\nsrc=") == std::string::npos)
      die(file.string() + ": inline script, which the page policy blocks; load it from a file instead");
  }
}

std::string compress(const std::string& plain, BrotliEncoderMode mode, const std::string& path) {
  size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    die("brotli failed on " + path);
  out.resize(size);
  return out;
}

// The bytes as a C++ string literal: printable ASCII as is, everything else as a three-digit octal
// escape (which never swallows the character after it).
void write_literal(std::ostream& out, const std::string& bytes) {
  size_t column = 0;
  out << "    \"";
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      ++column;
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out << esc;
      column += 4;
    }
  }
  out << "\"";
}

std::string cpp_text(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20 || c == 0x7f) die("control character in a path: " + s);
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorvelle_asset_pack <out.cpp> <page-folder> [<path>=<file>]...\n");
    return 2;
  }
  fs::path out_file = argv[1];
  fs::path folder = argv[2];
  std::map<std::string, fs::path> files;  // served path -> source file, in byte order of the path

  std::error_code ec;
  if (!fs::is_regular_file(folder / "index.html", ec)) die(folder.string() + " has no index.html");
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    files["/" + fs::relative(it->path(), folder).generic_string()] = it->path();
  }
  if (ec) die("cannot walk " + folder.string() + ": " + ec.message());
  for (int i = 3; i < argc; ++i) {
    std::string pair = argv[i];
    size_t eq = pair.find('=');
    if (eq == std::string::npos || pair[0] != '/') die("extra file must be /path=file: " + pair);
    std::string path = pair.substr(0, eq);
    if (!files.emplace(path, pair.substr(eq + 1)).second) die("two files under " + path);
  }

  std::ofstream out(out_file.string() + ".tmp", std::ios::binary | std::ios::trunc);
  if (!out) die("cannot write " + out_file.string());
  out << "// Generated by quorvelle_asset_pack from " << cpp_text(folder.generic_string()) << "; do not edit.\n"
      << "#include \"shell/assets.h\"\n\nnamespace shell::catalogue {\n\nnamespace {\n";
  struct Row {
    std::string path;
    const char* content_type;
    size_t stored;
    size_t plain;
  };
  // Brotli at its best setting is slow on the large files: each file compresses on its own thread.
  struct Packed {
    std::string stored;
    size_t plain_size;
  };
  std::vector<std::future<Packed>> packing;
  for (const auto& [path, file] : files) {
    std::string plain = slurp(file);
    Kind kind = kind_of(path);
    if (std::string_view(kind.content_type).rfind("text/html", 0) == 0) refuse_inline_scripts(plain, file);
    packing.push_back(std::async(std::launch::async, [plain = std::move(plain), mode = kind.mode, path = path] {
      return Packed{compress(plain, mode, path), plain.size()};
    }));
  }
  std::vector<Row> rows;
  size_t i = 0;
  for (const auto& [path, file] : files) {
    Packed packed = packing[i++].get();
    out << "// " << cpp_text(path) << "\nconst char entry_" << rows.size() << "[] =\n";
    write_literal(out, packed.stored);
    out << ";\n";
    rows.push_back({path, kind_of(path).content_type, packed.stored.size(), packed.plain_size});
  }
  out << "\n}  // namespace\n\nconst PackedAsset entries[] = {\n";
  for (size_t i = 0; i < rows.size(); ++i)
    out << "    {\"" << cpp_text(rows[i].path) << "\", \"" << rows[i].content_type << "\", entry_" << i << ", "
        << rows[i].stored << ", " << rows[i].plain << "},\n";
  out << "};\nconst std::size_t entry_count = " << rows.size() << ";\n\n}  // namespace shell::catalogue\n";
  out.close();
  if (!out) die("cannot write " + out_file.string());
  fs::rename(out_file.string() + ".tmp", out_file, ec);
  if (ec) die("cannot rename to " + out_file.string() + ": " + ec.message());
  return 0;
}
