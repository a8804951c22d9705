// Logging into a file instead of standard error (the launcher's launcher.log).
#pragma once

#include <string>

namespace korvid::log {

// Sends every line to this file instead of standard error (appended, created when missing, never
// truncated). False, and standard error kept, when the file cannot be opened; its directory is
// never created here.
bool log_to_file(const std::string& path);

}  // namespace korvid::log
