// Preloaded into the program under test (LD_PRELOAD): records, in the order the program makes
// them, the calls that decide whether a file survives a power cut: each flush (fsync, fdatasync)
// with the path its descriptor names, and each change of name (rename, renameat, renameat2, link,
// linkat) with both paths. One line per call, appended to the file named by QUORVELLE_TRACE_FILE:
//   fsync <path>
//   rename <from> <to>
// The calls themselves go on to the system unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

std::string fd_path(int fd) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n < 0 ? std::string("?") : std::string(target, static_cast<size_t>(n));
}

std::string at_path(int dirfd, const char* path) {
  if (!path) return "?";
  if (path[0] == '/') return path;
  if (dirfd == AT_FDCWD) {
    char cwd[PATH_MAX];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "/" + path;
  }
  return fd_path(dirfd) + "/" + path;
}

void record(const std::string& line) {
  const char* file = getenv("QUORVELLE_TRACE_FILE");
  if (!file || !*file) return;
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  record("fsync " + fd_path(fd));
  static auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

int fdatasync(int fd) {
  record("fsync " + fd_path(fd));
  static auto real = next<int (*)(int)>("fdatasync");
  return real(fd);
}

int rename(const char* from, const char* to) {
  record("rename " + at_path(AT_FDCWD, from) + " " + at_path(AT_FDCWD, to));
  static auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  record("rename " + at_path(from_dir, from) + " " + at_path(to_dir, to));
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  record("rename " + at_path(from_dir, from) + " " + at_path(to_dir, to));
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return real(from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  record("rename " + at_path(AT_FDCWD, from) + " " + at_path(AT_FDCWD, to));
  static auto real = next<int (*)(const char*, const char*)>("link");
  return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  record("rename " + at_path(from_dir, from) + " " + at_path(to_dir, to));
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
