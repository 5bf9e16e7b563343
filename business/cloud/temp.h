#pragma once
// Temporary database copies: each is owned by one TempDb, which deletes the file and its side
// files when it goes, on every way out of the work. Copies left by a run that was cut short are
// swept at the next start.
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/result.h"

// Deletes the file, then its "-journal", "-wal" and "-shm" files; every failure is ignored.
void db_sidecars_remove(const std::filesystem::path& db_path);

class TempDb {
 public:
  explicit TempDb(std::filesystem::path path) : path_(std::move(path)) {}
  TempDb(const TempDb&) = delete;
  TempDb& operator=(const TempDb&) = delete;
  TempDb(TempDb&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDb& operator=(TempDb&& other) noexcept {
    if (this != &other) {
      release();
      path_ = std::move(other.path_);
      other.path_.clear();
    }
    return *this;
  }
  ~TempDb() { release(); }

  const std::filesystem::path& path() const { return path_; }
  // Gives the file up: it stays when this owner goes.
  std::filesystem::path keep() { return std::exchange(path_, {}); }

 private:
  std::filesystem::path path_;
  void release() {
    if (!path_.empty()) db_sidecars_remove(path_);
    path_.clear();
  }
};

// Makes `folder` with its parents and names a new copy in it: prefix, 12 random lower-case hex
// digits, ".db". Creates no file. The system's error text when the folder cannot be made.
Result<TempDb> temp_db_path(const std::filesystem::path& folder, std::string_view prefix);

// Writes the bytes of a decrypted copy as a new owner-only file (never over an existing one); the
// system's text on failure. Not flushed: a copy lives for one command or one browsing view, and
// the next start or opening sweeps what a kill leaves.
Result<void> temp_db_write(const std::filesystem::path& path, std::string_view bytes);
