#pragma once
// Child processes: a program started from an argument vector (never a shell string) in a working
// folder, its standard output and error discarded and its standard input inherited. The caller
// asks without waiting whether it ended, and may kill it; a child is always reaped, so none is
// left behind as a zombie, also when its handle is dropped while it still runs (it is killed).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace platform {

class Child {
 public:
  // Starts argv[0] (a path; the search path is not used) with the rest as its arguments, in
  // `folder`; with `exe_fd`, the program is the file open on that descriptor instead (the bytes
  // the caller checked, whatever the path names by now) and argv[0] is only its name. The child
  // is killed when the thread that started it ends, so it never outlives the program. Fails with
  // the system's error text.
  static Result<Child> start(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                             int exe_fd = -1);
  // Its process id while it runs, -1 once reaped.
  pid_t pid() const { return pid_; }

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // Without waiting: none while it runs, else its exit code (128 + the signal's number when a
  // signal ended it). Fails with the system's error text.
  Result<std::optional<int>> poll();
  // Kills it and reaps it; nothing when it has already ended.
  void kill();

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once reaped
  std::optional<int> code_;
};

}  // namespace platform
