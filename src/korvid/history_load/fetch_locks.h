// Process-wide locks by name: one fetching window per (source, symbol) and one download per
// target file, so that two history jobs never store the same prints twice or write into the
// same partial file at once.
#pragma once

#include <mutex>
#include <string>

namespace korvid::history_load {

// Blocks until no other holder of the same name is left.
std::unique_lock<std::mutex> lock_fetch_name(const std::string& name);

}  // namespace korvid::history_load
