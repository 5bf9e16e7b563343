#include "common/log.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <mutex>

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  static std::mutex m;
  std::lock_guard lock(m);
  if (auto l = spdlog::get(target)) return l;
  static auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto l = std::make_shared<spdlog::logger>(target, sink);
  const char* level = std::getenv("QUORVELLE_LOG");
  l->set_level(level ? spdlog::level::from_str(level) : spdlog::level::info);
  l->set_pattern("[%Y-%m-%dT%H:%M:%S%z %l %n] %v");
  spdlog::register_logger(l);
  return l;
}
