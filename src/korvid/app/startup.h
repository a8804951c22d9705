// Pieces of start-up that are worth testing on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvid::app {

// The symbol named by the first "--symbol" argument, or a copy of `fallback`. A "--symbol"
// that is last, or followed by an empty argument or by one that starts with "--" (and is
// longer than one character), names nothing; later "--symbol"s do not count.
std::string symbol_from_args(const std::vector<std::string>& args, std::string_view fallback);

// The renderer backend's name for the start-up log.
std::string_view renderer_backend_name(uint8_t backend);

}  // namespace korvid::app
