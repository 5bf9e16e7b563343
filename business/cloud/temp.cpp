/*
 * Names, writes and deletes short-lived database files. temp_db_path hands out a name that a
 * TempDb already owns, temp_db_write can then create the file there, and db_sidecars_remove clears
 * it with its side files when the owner goes.
 */
#include "business/cloud/temp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/crypto.h"
#include "common/files.h"
#include "common/text.h"

void db_sidecars_remove(const std::filesystem::path& db_path) {
  std::error_code ec;
  std::filesystem::remove(db_path, ec);
  for (const char* ending : {"-journal", "-wal", "-shm"})
    std::filesystem::remove(std::filesystem::path(db_path.string() + ending), ec);
}

Result<TempDb> temp_db_path(const std::filesystem::path& folder, std::string_view prefix) {
  TRY(folders_create(folder, 0700));
  auto raw = random_bytes(6);
  if (!raw) return std::move(raw).take_error();
  return TempDb(folder / (std::string(prefix) + hex_lower(*raw) + ".db"));
}

Result<void> temp_db_write(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(sys_error_text(errno));
  // The descriptor is closed even after a failed write, and the first error is the one reported. A
  // partly written file stays for the path's owner to delete.
  int err = fd_write_all(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return fail(sys_error_text(err));
  return {};
}
