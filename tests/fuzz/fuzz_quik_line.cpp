// Arbitrary bytes as a bridge's byte stream: cut into lines at newlines (over-long ones
// skipped), decoded, and every line through the line parser, raw and decoded; the first
// line also goes through each kind's parser with every kind letter. Parsed or rejected,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvid/adapters/quik/fields.h"
#include "korvid/adapters/quik/parser_quote.h"
#include "korvid/adapters/quik/server_reader.h"
#include "korvid/texts/bridge_lines.h"

namespace kq = korvid::adapters::quik;

namespace {

void parse_all_ways(std::string_view line) {
  (void)kq::parse_bridge_line(line);
  (void)kq::line_head(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // The quote repairs log; keep the fuzzer's output readable.
    setenv("SPDLOG_LEVEL", "off", 1);
    return true;
  }();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  bool first = true;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
    const std::string_view raw = bytes.substr(pos, end - pos);
    pos = end;
    if (raw.size() > kq::kMaxLineBytes) continue;
    const std::string text = kq::decode_line_text(raw);
    parse_all_ways(raw);
    parse_all_ways(text);
    if (first) {
      first = false;
      // The same fields under every kind, so each parser sees every shape.
      const size_t bar = text.find('|');
      const std::string_view body = bar == std::string::npos ? std::string_view() : std::string_view(text).substr(bar);
      for (char k : std::string_view("MORQTYDKZHEPIVXAy")) {
        const std::string line = std::string(1, k) + std::string(body);
        parse_all_ways(line);
      }
      (void)korvid::texts::parse_bridge_version(text);
      (void)kq::parse_lenient_count(text);
      (void)kq::outbound_field_problem("field", text);
    }
  }
  return 0;
}
