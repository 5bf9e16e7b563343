// The map scraper: the one accepted release, recognised only by its SHA-256, downloaded into the
// data folder or chosen by the user; its status and the pacing between searches; and the search
// itself, run as a child process in a work folder of its own.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "business/externa.h"
#include "business/prospect.h"
#include "business/prospect/web.h"
#include "common/files.h"
#include "common/text.h"
#include "lib/settings.h"
#include "platform/names.h"
#include "platform/process.h"

#ifndef QUORVELLE_GMAPS_URL
#define QUORVELLE_GMAPS_URL \
  "https://github.com/kavdi/google-maps-scraper/releases/download/v1.18.1/google_maps_scraper-1.18.1-linux-amd64"
#endif
#ifndef QUORVELLE_GMAPS_SHA256
#define QUORVELLE_GMAPS_SHA256 ""
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view setting_key = "prospect.gmapsPath";
constexpr std::string_view target_name = "google-maps-scraper-v1.18.1";
// Where a download is written until its digest is checked; a start sweeps one a crash left.
constexpr std::string_view half_name = "download.tmp";
// Held by the download in progress, in whatever process: the half file is written by one at a time.
constexpr std::string_view download_lock_name = "download.lock";
constexpr const char* download_busy = "já tem um download rodando; espere ele terminar";
constexpr size_t hash_buffer = size_t{1} << 20;

std::atomic<bool> search_running{false};
std::atomic<bool> download_running{false};

std::string version_text() { return std::string(gmaps_version); }

bool sha256_form(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string pick_message() { return "escolha o " + std::string(platform::names::scraper_file); }

std::string wrong_version() {
  return "esse arquivo não é a versão conferida (" + version_text() + "). Baixe a " + version_text() +
         " oficial do kavdi/google-maps-scraper no GitHub.";
}

// Clears a flag on every way out.
struct FlagHold {
  std::atomic<bool>& flag;
  ~FlagHold() { flag.store(false); }
};

// The download being written, created when its first bytes arrive. Deleted on every way out
// but the install: a half file left behind can fill the disk the database needs. It stays
// locked while written, so a start-up of another process leaves it alone.
struct HalfDownload {
  fs::path path;
  int fd = -1;
  bool created = false;
  bool installed = false;
  int64_t written = 0;
  bool too_large = false;
  std::string error{};  // a creation or write failure

  ~HalfDownload() {
    close();
    std::error_code ec;
    if (created && !installed) fs::remove(path, ec);
  }
  bool open() {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) error = sys_error_text(errno);
    created = fd >= 0;
    if (created) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd >= 0;
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  bool take(std::string_view bytes) {
    if (fd < 0 && !open()) return false;
    const int64_t room = gmaps_download_max + 1 - written;
    const size_t n = std::min<size_t>(bytes.size(), static_cast<size_t>(room));
    for (size_t done = 0; done < n;) {
      ssize_t w = ::write(fd, bytes.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = sys_error_text(errno);
        return false;
      }
      done += static_cast<size_t>(w);
    }
    written += static_cast<int64_t>(n);
    if (written > gmaps_download_max) {
      too_large = true;
      return false;
    }
    return true;
  }
};

// A new folder "quorvelle-gmaps-" + 24 hex digits in the temporary folder, mode 0700.
Result<fs::path> work_folder_make() {
  unsigned char bytes[12];
  for (size_t got = 0; got < sizeof bytes;) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(sys_error_text(errno));
    got += static_cast<size_t>(n);
  }
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return fail("não deu para usar a pasta temporária do sistema: " + sys_error_text(ec.value()));
  fs::path folder =
      tmp / ("quorvelle-gmaps-" + hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)));
  if (::mkdir(folder.c_str(), 0700) != 0) return fail(sys_error_text(errno));
  return folder;
}

}  // namespace

std::string gmaps_expected_sha256() {
  if (external_test_seams_allowed()) {
    const char* seam = std::getenv("QUORVELLE_TEST_GMAPS_SHA256");
    if (seam && sha256_form(seam)) return seam;
  }
  return QUORVELLE_GMAPS_SHA256;
}

std::string gmaps_download_url() {
  if (auto seam = web_test_address("QUORVELLE_TEST_GMAPS_URL")) return *seam;
  return QUORVELLE_GMAPS_URL;
}

namespace {

// The digest of what `fd` reads from its current offset to the end.
Result<std::string> fd_sha256(int fd) {
  auto lead = [](const std::string& why) { return fail("não deu para conferir o arquivo: " + why); };
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return lead(sys_error_text(ENOMEM));
  std::unique_ptr<char[]> buf(new char[hash_buffer]);
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), hash_buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lead(sys_error_text(errno));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  return hex_lower(std::string_view(reinterpret_cast<const char*>(md), len));
}

}  // namespace

Result<std::string> file_sha256(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("não deu para conferir o arquivo: " + sys_error_text(errno));
  auto digest = fd_sha256(fd);
  ::close(fd);
  return digest;
}

GmapsExe::GmapsExe(GmapsExe&& other) noexcept : path(std::move(other.path)), fd(other.fd) { other.fd = -1; }
GmapsExe& GmapsExe::operator=(GmapsExe&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    path = std::move(other.path);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}
GmapsExe::~GmapsExe() {
  if (fd >= 0) ::close(fd);
}

Result<GmapsExe> gmaps_exe_open(std::string_view text) {
  GmapsExe exe;
  exe.path = trim_unicode_space(text);
  // The system reads a path up to its first NUL: the file checked would not be the one named.
  if (exe.path.empty() || exe.path.find('\0') != std::string::npos) return fail(pick_message());
  // Not blocking: a FIFO under the name must not hold the check.
  exe.fd = ::open(exe.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (exe.fd < 0 || ::fstat(exe.fd, &st) != 0 || !S_ISREG(st.st_mode) || ::access(exe.path.c_str(), X_OK) != 0)
    return fail(pick_message());
  const std::string expected = gmaps_expected_sha256();
  if (expected.empty()) return fail(wrong_version());
  auto digest = fd_sha256(exe.fd);
  if (!digest) return std::move(digest).take_error();
  if (*digest != expected) return fail(wrong_version());
  return exe;
}

Result<std::string> gmaps_exe_check(std::string_view text) {
  auto exe = gmaps_exe_open(text);
  if (!exe) return std::move(exe).take_error();
  return exe->path;
}

Result<std::string> gmaps_download_install(const fs::path& data_dir) {
  const fs::path bin = data_dir / "bin";
  TRY(folders_create(bin, 0700));
  std::error_code ec;
  struct DownloadLock {
    int fd = -1;
    ~DownloadLock() {
      if (fd >= 0) ::close(fd);
    }
  } held;
  held.fd = ::open((bin / download_lock_name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (held.fd < 0) return fail(sys_error_text(errno));
  if (::flock(held.fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno == EWOULDBLOCK ? std::string(download_busy) : sys_error_text(errno));
  const fs::path target = bin / target_name;
  const std::string expected = gmaps_expected_sha256();
  if (fs::is_regular_file(target, ec)) {
    auto digest = file_sha256(target);
    if (digest && *digest == expected) return target.string();
  }

  HalfDownload half{bin / half_name};
  WebRequest request;
  request.url = gmaps_download_url();
  request.connect_secs = 8;
  request.total_secs = 600;
  request.max_redirects = 5;
  request.sink = [&half](std::string_view bytes) { return half.take(bytes); };
  const WebReply reply = web_fetch(std::move(request));
  if (half.too_large) {
    return fail("o arquivo baixado é maior do que o esperado; nada foi instalado");
  }
  if (!half.error.empty()) {
    if (half.fd < 0) return fail(half.error);  // it could not be created
    return fail("o download parou no meio: " + half.error);
  }
  if (!reply.sent) {
    if (reply.status >= 200 && reply.status < 300) return fail("o download parou no meio: " + reply.transport);
    return fail("não deu para baixar do GitHub: " + reply.transport);
  }
  if (reply.status >= 400) return fail("não deu para baixar do GitHub: HTTP " + std::to_string(reply.status));
  if (half.fd < 0 && !half.open()) return fail(half.error);  // an empty body
  if (::fsync(half.fd) != 0) return fail("o download parou no meio: " + sys_error_text(errno));
  half.close();

  auto digest = file_sha256(half.path);
  if (!digest) return std::move(digest).take_error();
  if (expected.empty() || *digest != expected)
    return fail("o arquivo baixado não bate com a versão conferida; ele foi apagado e nada foi instalado");
  if (::chmod(half.path.c_str(), 0700) != 0) return fail(sys_error_text(errno));
  if (::rename(half.path.c_str(), target.c_str()) != 0) return fail(sys_error_text(errno));
  half.installed = true;
  if (int folder = ::open(bin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return target.string();
}

void gmaps_leftovers_clear(const fs::path& data_dir) {
  const fs::path leftover = data_dir / "bin" / half_name;
  int fd = ::open(leftover.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Held by a download still running in another process: its own to delete.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(leftover.c_str());
    ::close(fd);
  } else if (errno == ELOOP) {
    ::unlink(leftover.c_str());
  }

  // This user's work folders of searches killed midway; a folder held is a search still running.
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  if (ec) return;
  fs::directory_iterator it(tmp, ec);
  if (ec) return;
  static const std::regex name("quorvelle-gmaps-[0-9a-f]{24}");
  for (const auto& entry : it) {
    if (!std::regex_match(entry.path().filename().string(), name)) continue;
    int folder = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat st {};
    if (::fstat(folder, &st) == 0 && st.st_uid == ::geteuid() && ::flock(folder, LOCK_EX | LOCK_NB) == 0) {
      std::error_code e2;
      fs::remove_all(entry.path(), e2);
    }
    ::close(folder);
  }
}

Result<int64_t> gmaps_pacing_wait(sqlite3* conn, std::string_view scope) {
  Stmt s(conn,
         "SELECT CAST(strftime('%s', 'now') - strftime('%s', MAX(searched_at)) AS INTEGER) FROM prospect_campaigns "
         "WHERE scope = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  const bool row = s.step();
  if (s.failed()) return fail(s.error());
  if (!row || s.is_null(0)) return int64_t{0};
  const int64_t elapsed = s.int64(0);
  return elapsed < gmaps_pacing_secs ? gmaps_pacing_secs - elapsed : int64_t{0};
}

bool gmaps_search_running_test_and_set() { return search_running.exchange(true); }
void gmaps_search_running_clear() { search_running.store(false); }
bool gmaps_search_running() { return search_running.load(); }

namespace {

// The scraper run in progress, so that a stop of the program can end it: every use of its child
// takes the mutex, and a stop that ended it leaves `child` null.
std::mutex run_mu;
platform::Child* run_child = nullptr;
fs::path run_folder;

}  // namespace

void gmaps_search_stop() {
  std::lock_guard lock(run_mu);
  if (!run_child) return;
  run_child->kill();
  run_child = nullptr;
  std::error_code ec;
  fs::remove_all(run_folder, ec);
}

Result<std::string> gmaps_run(const std::string& exe, const std::string& search, int64_t depth, int64_t limit_ms,
                              int64_t poll_ms) {
  GmapsExe file;
  file.path = exe;
  file.fd = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return fail("não deu para abrir o executável: " + sys_error_text(errno));
  return gmaps_run(file, search, depth, limit_ms, poll_ms);
}

Result<std::string> gmaps_run(const GmapsExe& exe, const std::string& search, int64_t depth, int64_t limit_ms,
                              int64_t poll_ms) {
  auto made = work_folder_make();
  if (!made) return std::move(made).take_error();
  const fs::path folder = *made;
  struct Cleanup {
    fs::path folder;
    int lock = -1;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(folder, ec);
      if (lock >= 0) ::close(lock);
    }
  } cleanup{folder};
  // Held while the search runs: a start-up of another process takes only folders nobody holds.
  cleanup.lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cleanup.lock >= 0) ::flock(cleanup.lock, LOCK_EX | LOCK_NB);

  const fs::path input = folder / "busca.txt";
  const fs::path results = folder / "resultado.csv";
  {
    std::ofstream out(input, std::ios::binary);
    out << search << '\n';
    out.flush();
    if (!out) return fail(sys_error_text(errno ? errno : EIO));
  }
  const int64_t clamped = std::clamp<int64_t>(depth, 1, 20);
  // Started and made known under one hold of the mutex: a stop in between waits for the child and
  // ends it, where it would otherwise find nothing and leave the scraper running.
  std::unique_lock starting(run_mu);
  // Started from the descriptor that was checked: a file renamed over the path since is not run.
  auto child = platform::Child::start({exe.path, "-input", input.string(), "-results", results.string(), "-depth",
                                       std::to_string(clamped), "-lang", "pt", "-c", "2", "-exit-on-inactivity", "2m"},
                                      folder, exe.fd);
  if (!child) return fail("não deu para abrir o executável: " + child.error());
  struct Registration {
    Registration(platform::Child* c, const fs::path& f) {  // under run_mu
      run_child = c;
      run_folder = f;
    }
    ~Registration() {
      std::lock_guard lock(run_mu);
      run_child = nullptr;
      run_folder.clear();
    }
  } registration(&*child, folder);
  starting.unlock();
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(run_mu);
      if (!run_child) return fail("a busca foi interrompida porque o Quorvelle está fechando");
      auto ended = child->poll();
      if (!ended) return std::move(ended).take_error();
      std::error_code ec;
      if (*ended) {
        if (**ended != 0 && !fs::exists(results, ec))
          return fail("a busca no Google Maps falhou. Tente de novo em alguns minutos.");
        std::ifstream in(results, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (!in.is_open() || in.bad() || !utf8_valid(text))
          return fail("a busca terminou sem resultado. Talvez o Google tenha limitado: espere alguns minutos.");
        return text;
      }
      if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(limit_ms)) {
        child->kill();
        return fail("a busca passou de 12 minutos e foi interrompida");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

void to_json(OJson& j, const GmapsStatus& s) {
  j = OJson::object();
  j["path"] = s.path;
  j["ready"] = s.ready;
  j["error"] = s.error;
  j["version"] = s.version;
  j["running"] = s.running;
  j["waitSecs"] = s.wait_secs;
}

Result<std::string> prospect_gmaps_download(AppDb& db) {
  const fs::path data_dir = db.db_path.parent_path();
  if (data_dir.empty()) return fail("pasta do app não encontrada");
  if (search_running.load()) return fail("tem uma busca rodando; espere ela terminar");
  if (gmaps_expected_sha256().empty())
    return fail("esta versão do Quorvelle não traz o SHA-256 conferido da " + version_text() + "; nada foi baixado");
  if (download_running.exchange(true)) return fail(download_busy);
  FlagHold hold{download_running};
  auto path = gmaps_download_install(data_dir);
  if (!path) return path;
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    TRY(setting_put(conn, setting_key, Json(*path)));
    return audit_write(conn, "prospect.gmaps.download", Json{{"version", version_text()}});
  }));
  return path;
}

Result<void> prospect_gmaps_set(AppDb& db, const std::string& path) {
  auto checked = gmaps_exe_check(path);
  if (!checked) return std::move(checked).take_error();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    TRY(setting_put(conn, setting_key, Json(*checked)));
    return audit_write(conn, "prospect.gmaps.set", Json{{"version", version_text()}});
  });
}

Result<GmapsStatus> prospect_gmaps_status(AppDb& db, const std::string& scope) {
  GmapsStatus status{std::nullopt, false, std::nullopt, version_text(), false, 0};
  TRY(with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    auto stored = setting_get(conn, setting_key);
    if (!stored) return std::move(stored).take_error();
    if (*stored && (*stored)->is_string()) status.path = (*stored)->get<std::string>();
    auto wait = gmaps_pacing_wait(conn, scope);
    if (!wait) return std::move(wait).take_error();
    status.wait_secs = *wait;
    return {};
  }));
  if (status.path) {
    auto checked = gmaps_exe_check(*status.path);
    status.ready = checked.ok();
    if (!checked) status.error = checked.error();
  }
  status.running = search_running.load();
  return status;
}

Result<LeadImportResult> prospect_gmaps_search(AppDb& db, const std::string& scope, const std::string& segment,
                                               const std::string& city, const std::optional<int64_t>& depth) {
  std::string stored;
  auto campaign = with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    auto wait = gmaps_pacing_wait(conn, scope);
    if (!wait) return std::move(wait).take_error();
    if (*wait >= 1)
      return fail("espere " + std::to_string(*wait) + " s antes da próxima busca (ritmo para o Google não bloquear)");
    auto value = setting_get(conn, setting_key);
    if (!value) return std::move(value).take_error();
    if (!*value || !(*value)->is_string()) return fail("aponte o executável do Google Maps primeiro");
    stored = (*value)->get<std::string>();
    return prospect_campaign_find_or_create(conn, scope, segment, city);
  });
  if (!campaign) return std::move(campaign).take_error();
  auto exe = gmaps_exe_open(stored);
  if (!exe) return std::move(exe).take_error();
  if (gmaps_search_running_test_and_set()) return fail("já tem uma busca rodando; espere ela terminar");
  Result<std::string> text = [&] {
    FlagHold hold{search_running};
    return gmaps_run(*exe, trim_unicode_space(segment) + " em " + trim_unicode_space(city), depth.value_or(5));
  }();
  return with_db_lock(db, [&](sqlite3* conn) -> Result<LeadImportResult> {
    TRY(prospect_campaign_touch(conn, *campaign));
    if (!text) return std::move(text).take_error();
    const std::vector<LeadIn> rows = gmaps_results_read(*text, city);
    auto imported = leads_import(conn, scope, *campaign, "gmaps", rows);
    if (!imported) return imported;
    TRY(audit_write(
        conn, "prospect.gmaps.search",
        Json{{"found", static_cast<int64_t>(rows.size())}, {"inserted", imported->inserted}, {"scope", scope}}));
    return imported;
  });
}
