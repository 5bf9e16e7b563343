#pragma once
// The diagnostic log's file in the data folder, beside standard error (common/log.h).
#include <filesystem>
#include <string>

// Every record from now on, of every target, also goes to `folder`/quorvelle.log, which is
// rotated at 1 MiB into quorvelle.1.log and quorvelle.2.log (3 MiB in all); each record is in the
// file once written. Makes the folder (readable by this user only). Once per process: later calls
// change nothing. Answers empty, or the text of what could not be made or opened.
std::string log_file_open(const std::filesystem::path& folder);
