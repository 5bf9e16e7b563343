#pragma once
// The cloud backup file: the magic "QVLBAK1\n", the header length L (4 bytes, little-endian, at
// most 65,536), the plain `Header` as compact JSON (L bytes) and the database sealed under the
// set's data key with the header bytes as associated data. The `Meta` inside the header is sealed
// under the same key with the set text as associated data.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

inline constexpr std::string_view cloud_magic{"QVLBAK1\n", 8};
inline constexpr size_t cloud_header_max = 65536;

struct Header {
  uint32_t v = 0;
  std::string set;
  std::string wrap_pw;
  std::string wrap_rk;
  std::string meta;  // Base64 of the sealed Meta
};

struct Meta {
  std::string at;
  std::string device;
  int64_t schema = 0;
  int64_t bytes = 0;
  std::string hash;
  int64_t projects = 0;
  int64_t open_tasks = 0;
  int64_t done_tasks = 0;
  int64_t companies = 0;
  int64_t documents = 0;
  int64_t transactions = 0;
  int64_t hours_min = 0;
  std::string device_id;
  std::string base;
  // Seconds since 1970 UTC at the write; 0 in files of older builds.
  int64_t utc = 0;
  // Every version this one builds on, nearest first (bounded): what the sync orders versions by.
  std::vector<std::string> chain;
  // The computer that wrote it, by the id kept in its data folder, with sync on or off; empty in
  // files of older builds.
  std::string writer;

  bool operator==(const Meta&) const = default;
};

// Compact JSON in field order.
std::string header_json(const Header& h);
std::string meta_json(const Meta& m);

// The records from their JSON text: every Header key required, a Meta's keys optional.
Result<Header> header_parse(std::string_view text);
Result<Meta> meta_parse(std::string_view text);

// The whole file for the plain database bytes: `meta` sealed under the key with the set, the
// header {v 1, set, wraps, meta}, the database sealed with the header text. "falha ao cifrar".
Result<std::string> cloud_file_assemble(std::string_view plain, std::string_view set, std::string_view wrap_pw,
                                        std::string_view wrap_rk, const Meta& meta, std::string_view data_key);

struct CheckedFile {
  Header header;
  std::string raw;     // the L header bytes as they stand in the file
  uint64_t bytes = 0;  // the file's size when it was opened
};

// Reads at most the first 12 + 65,536 bytes. Only a regular file (links followed) is opened:
// anything else, a FIFO among them, is "arquivo de backup inválido" at once.
Result<CheckedFile> cloud_file_check(const std::filesystem::path& path);
// The same for an entry of a folder's listing, taking the type the listing gave (links followed).
Result<CheckedFile> cloud_file_check(const std::filesystem::directory_entry& entry);

// The Meta of a header under the data key, or none (a wrong key and a damaged meta look alike).
std::optional<Meta> cloud_header_read(const Header& h, std::string_view data_key);

struct OpenedFile {
  Header header;
  Meta meta;
  std::string plain;
};

// The whole file opened under the data key. A file longer than the sealed database its Meta
// gives the length of is "o arquivo foi alterado ou está corrompido" before anything of the body
// is read; one too large for this computer's memory, "memória insuficiente para abrir o backup".
Result<OpenedFile> cloud_file_open(const std::filesystem::path& path, std::string_view data_key);

struct VerifiedFile {
  Header header;
  Meta meta;
};

// What cloud_file_open checks, with the same messages, without holding the database: the body is
// read a piece at a time and let go. For callers that need only the header of a whole file.
Result<VerifiedFile> cloud_file_verify(const std::filesystem::path& path, std::string_view data_key);
