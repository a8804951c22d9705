#include "korvid/core/timeframe.h"

#include <utility>

namespace korvid::core {

std::optional<uint64_t> timeframe_seconds(std::string_view name) {
  static constexpr std::pair<std::string_view, uint64_t> kFrames[] = {
      {"1m", 60}, {"5m", 300}, {"15m", 900}, {"30m", 1800}, {"1h", 3600}, {"4h", 14400}, {"1d", 86400}};
  for (const auto& [n, s] : kFrames)
    if (n == name) return s;
  return std::nullopt;
}

}  // namespace korvid::core
