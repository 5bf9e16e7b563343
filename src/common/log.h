#pragma once
// Diagnostic log, one logger per target ("app_lib", "app_lib::sync", …), all to standard error.
// The level comes from QUORVELLE_LOG (trace, debug, info, warn, error, off; default info).
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

std::shared_ptr<spdlog::logger> logger(const std::string& target);
