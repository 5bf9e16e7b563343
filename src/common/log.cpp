#include "common/log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "common/log_file.h"

namespace {

constexpr size_t log_file_bytes = 1u << 20;
constexpr size_t log_files_kept = 2;
constexpr const char* record_pattern = "[%Y-%m-%dT%H:%M:%S%z %l %n] %v";

// Every logger writes to this one sink, which hands each record to standard error and, later,
// to the file.
std::shared_ptr<spdlog::sinks::dist_sink_mt> all_sinks() {
  static auto sinks = [] {
    auto d = std::make_shared<spdlog::sinks::dist_sink_mt>();
    d->add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return d;
  }();
  return sinks;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  static std::mutex m;
  std::lock_guard lock(m);
  if (auto l = spdlog::get(target)) return l;
  auto l = std::make_shared<spdlog::logger>(target, all_sinks());
  const char* level = std::getenv("QUORVELLE_LOG");
  l->set_level(level ? spdlog::level::from_str(level) : spdlog::level::info);
  l->set_pattern(record_pattern);
  // A record is in the file as soon as it is written: the program may end at any moment.
  l->flush_on(spdlog::level::trace);
  spdlog::register_logger(l);
  return l;
}

std::string log_file_open(const std::filesystem::path& folder) {
  static std::mutex m;
  static bool opened = false;
  std::lock_guard lock(m);
  if (opened) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "não foi possível criar a pasta do registro " + folder.string() + ": " + ec.message();
  (void)::chmod(folder.c_str(), 0700);
  try {
    // Each file of the log, the ones its rotation starts included, is the user's alone.
    spdlog::file_event_handlers owner_only;
    owner_only.after_open = [](const spdlog::filename_t&, std::FILE* f) { (void)::fchmod(::fileno(f), 0600); };
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (folder / "quorvelle.log").string(), log_file_bytes, log_files_kept, false, owner_only);
    // The loggers' pattern reached only the sinks there were when it was set.
    file->set_pattern(record_pattern);
    all_sinks()->add_sink(file);
  } catch (const spdlog::spdlog_ex& e) {
    return "não foi possível abrir o registro em " + folder.string() + ": " + e.what();
  }
  opened = true;
  return {};
}
