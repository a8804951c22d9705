/*
 * Turns a comma-separated list into a set of trace switches and a line announcing them. The
 * environment is parsed on the first trace_config() call, and later calls share that result.
 */
#include "korvid/util/trace.h"

#include <cstdlib>

#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid {

TraceConfig parse_trace_spec(std::string_view spec) {
  TraceConfig config;
  size_t start = 0;
  // With "<=", a trailing comma or an empty spec gives one last empty piece, which is skipped;
  // start then becomes size + 1 and ends the loop.
  while (start <= spec.size()) {
    size_t comma = spec.find(',', start);
    if (comma == std::string_view::npos) comma = spec.size();
    std::string piece(utf8::trim(spec.substr(start, comma - start)));
    start = comma + 1;
    if (piece.empty()) continue;
    for (char& c : piece) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (piece == "*" || piece == "all") {
      config.all = true;
    } else if (piece == "0" || piece == "off" || piece == "none") {
      // An off word drops what was gathered and ends parsing, so "net,off,all" switches nothing
      // on.
      return TraceConfig{};
    } else {
      config.categories.insert(std::move(piece));
    }
  }
  return config;
}

TraceConfig trace_config_from_env() {
  const char* value = std::getenv("ZELK_TRACE");
  if (value == nullptr || !utf8::is_valid(value)) return TraceConfig{};
  return parse_trace_spec(value);
}

const TraceConfig& trace_config() {
  // Initialising a local static is thread-safe, so concurrent first callers get one parse.
  static const TraceConfig config = trace_config_from_env();
  return config;
}

std::string trace_announce_text(const TraceConfig& config) {
  if (config.all) return "trace: on (all categories)";
  if (config.categories.empty()) return {};
  std::string names;
  for (const auto& c : config.categories) {
    if (!names.empty()) names += ',';
    names += c;
  }
  return "trace: on (" + names + ")";
}

void trace_announce() {
  std::string text = trace_announce_text(trace_config());
  if (!text.empty()) log::get("korvid::trace").info("{}", text);
}

}  // namespace korvid
