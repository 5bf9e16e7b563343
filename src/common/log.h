#pragma once
// Diagnostic log, one logger per target ("app_lib", "app_lib::sync", …), to standard error and,
// once log_file_open was called, to a rotating file as well. The level comes from QUORVELLE_LOG
// (trace, debug, info, warn, error, off; default info).
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>

std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Every record from now on, of every target, also goes to `folder`/quorvelle.log, which is
// rotated at 1 MiB into quorvelle.1.log and quorvelle.2.log (3 MiB in all). Makes the folder
// (readable by this user only). Once per process: later calls change nothing. Fails with the
// Portuguese text of what could not be made or opened.
std::string log_file_open(const std::filesystem::path& folder);
