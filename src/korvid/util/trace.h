// Diagnostic trace switches from ZELK_TRACE, read once per process and announced at start-up.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace korvid {

struct TraceConfig {
  bool all = false;
  std::set<std::string> categories;  // lower case, ascending byte order

  friend bool operator==(const TraceConfig&, const TraceConfig&) = default;
};

// Comma-separated categories; "*" or "all" for all; "0", "off" or "none" for none.
TraceConfig parse_trace_spec(std::string_view spec);

// ZELK_TRACE parsed; an absent variable or one that is not valid UTF-8 gives "off".
TraceConfig trace_config_from_env();

// The process-wide configuration, built once on first use.
const TraceConfig& trace_config();

// The announcement line, or empty when nothing is on.
std::string trace_announce_text(const TraceConfig& config);

// Logs the switches that are on (target "korvid::trace").
void trace_announce();

}  // namespace korvid
