// The digest of the map scraper's executable: file_sha256 of a 64 MB file, read through its fixed
// buffer, beside one OpenSSL SHA-256 pass over the same bytes held in memory, measured in the same
// run (goal: within 1.3×). The file's pages stay in the page cache, so the figure is the reading
// and hashing, not the disk.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "business/prospect.h"

namespace {

constexpr size_t file_size = size_t{64} << 20;

struct Sample {
  std::filesystem::path dir;
  std::filesystem::path file;
  std::string bytes;

  Sample() {
    char tmpl[] = "/tmp/quorvelle-bench-sha-XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir / "scraper";
    bytes.resize(file_size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(file, std::ios::binary) << bytes;
  }
  ~Sample() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Sample& sample() {
  static Sample s;
  return s;
}

void BM_FileSha256(benchmark::State& state) {
  Sample& s = sample();
  for (auto _ : state) {
    auto digest = file_sha256(s.file);
    if (!digest) state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_FileSha256)->Unit(benchmark::kMillisecond);

void BM_Sha256InMemory(benchmark::State& state) {
  Sample& s = sample();
  for (auto _ : state) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.bytes.data(), s.bytes.size(), md, &n, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_Sha256InMemory)->Unit(benchmark::kMillisecond);

}  // namespace
