#include "common/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "common/crypto.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace {

std::atomic<bool> crash_points{false};

// Owner-only form of a mode: 0700 for a folder, the owner's bits alone for anything else.
mode_t private_mode(mode_t mode, bool folder) { return folder ? 0700 : (mode & 0700); }

// One entry, never followed when it is a link; true when its mode changed.
bool make_private(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  mode_t now = st.st_mode & 07777;
  mode_t want = private_mode(now, S_ISDIR(st.st_mode));
  return now != want && ::chmod(path.c_str(), want) == 0;
}

}  // namespace

std::string sys_error_text(int err) {
  switch (err) {
    case ENOSPC: return "o disco está cheio";
    case EDQUOT: return "a cota de disco deste usuário acabou";
    case EROFS: return "o disco só permite leitura";
    case EACCES:
    case EPERM: return "sem permissão para gravar ali";
    case EIO: return "o disco falhou ao ler ou gravar";
    case ENOENT: return "o arquivo ou a pasta não existe";
    case ENOTDIR: return "um trecho do caminho não é uma pasta";
    case EISDIR: return "o caminho é uma pasta";
    case EEXIST: return "já existe um arquivo com esse nome";
    case ENAMETOOLONG: return "o caminho é longo demais";
    case ENOMEM: return "memória insuficiente";
    case EMFILE:
    case ENFILE: return "há arquivos abertos demais";
    case EFBIG: return "o arquivo ficou grande demais para o disco";
    case ELOOP: return "um trecho do caminho é um atalho (link simbólico)";
    default: return "erro do sistema número " + std::to_string(err);
  }
}

namespace {

// Makes each missing folder of `folder` with `mode` less the write bits of group and others: 0,
// or the errno of the first failure, with `at` the folder it failed on.
int folders_make(const fs::path& folder, unsigned mode, fs::path& at) {
  const mode_t own = static_cast<mode_t>(mode) & 0755;
  at.clear();
  for (const fs::path& part : folder) {
    at /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(at.c_str(), own) == 0) continue;
    const int err = errno;
    std::error_code ec;
    if (err == EEXIST && fs::is_directory(at, ec)) continue;
    return err == EEXIST ? ENOTDIR : err;
  }
  return 0;
}

}  // namespace

Result<void> folders_create(const fs::path& folder, unsigned mode) {
  fs::path at;
  if (int err = folders_make(folder, mode, at)) return fail(sys_error_text(err) + ": " + at.string());
  return {};
}

Result<void> folder_make_private(const fs::path& folder) {
  fs::path at;
  if (int err = folders_make(folder, 0700, at)) return fail(sys_error_text(err) + ": " + at.string());
  if (::chmod(folder.c_str(), 0700) != 0) return fail(sys_error_text(errno) + ": " + folder.string());
  return {};
}

size_t tree_make_private(const fs::path& root) {
  size_t changed = make_private(root) ? 1 : 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (make_private(it->path())) ++changed;
  return changed;
}

fs::path path_tmp_sibling(const fs::path& path) {
  auto parent = path.parent_path();
  if (path.empty() || parent.empty() || path == path.root_path()) {
    std::error_code ec;
    auto tmp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : tmp;
  }
  return parent / "tmp";
}

Result<void> path_flush(const fs::path& path, bool folder) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return fail("não deu para abrir " + path.string() + ": " + sys_error_text(errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) return fail("não deu para gravar " + path.string() + " no disco: " + sys_error_text(err));
  return {};
}

int fd_write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

namespace {

// The writer's process id in a sibling named `stem` + "." + pid + "-" + tag + `suffix`, or 0 when
// `name` is not such a sibling.
long replace_sibling_writer(std::string_view name, std::string_view stem, std::string_view suffix) {
  if (name.size() <= stem.size() + 1 + suffix.size() || !name.starts_with(stem) || !name.ends_with(suffix) ||
      name[stem.size()] != '.')
    return 0;
  std::string_view middle = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - suffix.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size()) return 0;
  long pid = 0;
  for (char c : middle.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : middle.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  return pid;
}

// What writers of `path` that ended before their rename (killed, or cut by a power loss) left:
// their siblings go once their process is gone. A live writer's sibling is its own.
void replace_siblings_sweep(const fs::path& path, std::string_view suffix) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string stem = path.filename().string();
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const long pid = replace_sibling_writer(it->path().filename().string(), stem, suffix);
    if (pid > 0 && !process_alive(pid)) ::unlink(it->path().c_str());
  }
}

}  // namespace

Result<void> file_write_replace(const fs::path& path, std::string_view bytes, unsigned mode, std::string_view suffix) {
  auto tag = random_bytes(4);
  if (!tag) return std::move(tag).take_error();
  replace_siblings_sweep(path, suffix);
  // The sibling is this writer's own (its process and a random tag), so two writers of one name,
  // in this process or another, never remove or rename each other's.
  fs::path part = path;
  part += "." + std::to_string(::getpid()) + "-" + hex_lower(*tag) + std::string(suffix);
  // Made anew, so a FIFO put there can never make the open wait for a reader.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(sys_error_text(errno));
  int err = fd_write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    test_crash_point("file-part-written");
    if (::rename(part.c_str(), path.c_str()) != 0) err = errno;
  }
  if (err != 0) {
    ::unlink(part.c_str());
    return fail(sys_error_text(err));
  }
  fs::path folder = path.parent_path();
  // The file is whole under its name already; a folder that cannot be flushed changes nothing.
  (void)path_flush(folder.empty() ? fs::path(".") : folder, true);
  return {};
}

// Moves `from` to `to` unless `to` exists: 0, EEXIST, or the errno of the failure. Where the file
// system cannot refuse a replacement itself, a hard link stands in; where it has no links either,
// a look before the rename is the best left.
int file_rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

std::string part_owner_mark(std::string_view owner, long pid) {
  return "." + std::string(owner) + "-" + std::to_string(pid) + "-";
}

}  // namespace

void file_parts_stale_remove(const fs::path& folder, std::string_view owner) {
  if (owner.empty()) return;
  const std::string head = "." + std::string(owner) + "-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".part")) continue;
    const size_t at = name.find(head);
    if (at == std::string::npos) continue;
    const size_t digits = at + head.size();
    const size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits) continue;
    const std::string pid = name.substr(digits, dash - digits);
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    if (process_alive(std::stol(pid))) continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
}

Result<std::string> file_write_new(const fs::path& folder, std::string_view bytes,
                                   const std::function<std::string(int)>& name_for, unsigned mode,
                                   std::string_view owner) {
  auto tag = random_bytes(6);
  if (!tag) return std::move(tag).take_error();
  // The tag before the name's extension keeps the sibling recognisable by its ending (".qbak.part").
  const fs::path first = name_for(0);
  const std::string mark = owner.empty() ? "." : part_owner_mark(owner, static_cast<long>(::getpid()));
  const fs::path part =
      folder / (first.stem().string() + mark + hex_lower(*tag) + first.extension().string() + ".part");
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(sys_error_text(errno));
  int err = fd_write_all(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  std::string taken;
  if (err == 0) {
    test_crash_point("file-part-written");
    err = EEXIST;
    for (int i = 0; i < 100 && err == EEXIST; ++i) {
      taken = name_for(i);
      err = file_rename_no_replace(part, folder / taken);
    }
  }
  if (err != 0) {
    ::unlink(part.c_str());
    return fail(sys_error_text(err));
  }
  (void)path_flush(folder.empty() ? fs::path(".") : folder, true);
  return taken;
}

bool process_alive(long pid) {
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void test_crash_points_allow(bool allowed) { crash_points.store(allowed); }

void test_crash_point(std::string_view point) {
  if (!crash_points.load()) return;
  const char* at = std::getenv("QUORVELLE_TEST_CRASH_AT");
  if (at && point == at) ::_exit(test_crash_status);
  // QUORVELLE_TEST_KILL_AT "<point>#<n>": killed outright with SIGKILL the n-th time the process
  // gets there, as a kill -9 from outside would at that moment.
  if (const char* kill_at = std::getenv("QUORVELLE_TEST_KILL_AT")) {
    const std::string_view k(kill_at);
    const size_t hash = k.rfind('#');
    if (k.substr(0, hash) != point) return;
    static std::atomic<long> reached{0};
    const long n = hash == std::string_view::npos ? 1 : std::atol(std::string(k.substr(hash + 1)).c_str());
    if (++reached >= n) ::kill(::getpid(), SIGKILL);
  }
}
