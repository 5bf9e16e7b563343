#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Result<Child> Child::start(const std::vector<std::string>& argv, const std::filesystem::path& folder, int exe_fd) {
  if (argv.empty()) return fail(std::strerror(EINVAL));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string where = folder.string();
  int report[2];  // the child's errno when it could not start the program
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::strerror(err));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec: other threads may hold any lock.
    auto give_up = [&](int err) {
      while (::write(report[1], &err, sizeof err) < 0 && errno == EINTR) {
      }
      ::_exit(127);
    };
    // Dies with the thread that started it, which waits for it: never left running under pid 1.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) give_up(ESRCH);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(where.c_str()) != 0) give_up(errno);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(1, 2) < 0) give_up(errno);
    // The report pipe and the program's descriptor move above the low numbers, then to 3 and 4.
    const int rep = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    const int exe = exe_fd >= 0 ? ::fcntl(exe_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (rep < 0 || (exe_fd >= 0 && exe < 0)) give_up(errno);
    report[1] = ::dup3(rep, 3, O_CLOEXEC);
    if (report[1] < 0) give_up(errno);
    if (exe >= 0 && ::dup3(exe, 4, O_CLOEXEC) < 0) give_up(errno);
    ::syscall(SYS_close_range, exe >= 0 ? 5U : 4U, ~0U, 0U);
    if (exe >= 0) {
      // A script's interpreter reads it through /dev/fd/4, so it must stay open across the exec.
      ::fcntl(4, F_SETFD, 0);
      ::syscall(SYS_execveat, 4, "", args.data(), environ, AT_EMPTY_PATH);
    } else {
      ::execve(args[0], args.data(), environ);
    }
    give_up(errno);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fail(std::strerror(err));
  }
  return Child(pid);
}

Child::Child(Child&& other) noexcept : pid_(other.pid_), code_(other.code_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = other.pid_;
    code_ = other.code_;
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() { kill(); }

Result<std::optional<int>> Child::poll() {
  if (pid_ < 0) return code_;
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r < 0) return fail(std::strerror(errno));
  if (r == 0) return std::optional<int>();
  pid_ = -1;
  code_ = exit_code(status);
  return code_;
}

void Child::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  code_ = exit_code(status);
}

}  // namespace platform
