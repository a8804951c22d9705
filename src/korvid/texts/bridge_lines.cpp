/*
 * Builds the "|"-separated lines for new orders and cancels, and reads a version text into a pair
 * of numbers. Both builders go through join_checked, which refuses the whole line when a field
 * could break it, as there is no escaping. The order of the fields in each builder is the line
 * format itself.
 */
#include "korvid/texts/bridge_lines.h"

#include <charconv>
#include <initializer_list>

#include "korvid/util/utf8.h"

namespace korvid::texts {
namespace {

// True when the field could end or split a line: "|", any C0 or C1 control, DEL, or bytes
// that are not UTF-8 (the bridge could read them as anything).
bool field_unsafe(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    auto c = utf8::decode(s, pos);
    if (!c) return true;
    // Compares decoded characters, not bytes: Cyrillic "А" is stored as D0 90, and the byte 90 on
    // its own would be mistaken for a C1 control.
    if (*c == U'|' || *c < 0x20 || (*c >= 0x7f && *c <= 0x9f)) return true;
  }
  return false;
}

// Holds a view, so the text must outlive the join_checked call; the builders keep their converted
// numbers in named locals for that. `name` goes into the error text only, not into the line.
struct NamedField {
  const char* name;
  std::string_view value;
};

Result<std::string> join_checked(std::initializer_list<NamedField> fields) {
  std::string line;
  bool first = true;
  for (const auto& f : fields) {
    if (field_unsafe(f.value))
      return Error(ErrorKind::Invalid,
                   std::string("bridge line refused: field ") + f.name + " holds \"|\" or a control character");
    // An empty value still gets its separator, which keeps later fields at their positions.
    if (!first) line += '|';
    first = false;
    line += f.value;
  }
  return line;
}

// Takes one leading "+" and then digits only. A number above 4294967295 fails in from_chars.
bool parse_u32(std::string_view s, uint32_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// With the last four fields empty, a limit buy comes out as N|7|CLS|SEC|B|L|101.5|3|ACC||||.
Result<std::string> bridge_new_order_line(const QuikOrderLine& o) {
  const std::string trans = std::to_string(o.trans_id);
  const std::string qty = std::to_string(o.quantity);
  return join_checked({{"kind", "N"},
                       {"trans_id", trans},
                       {"class_code", o.class_code},
                       {"sec_code", o.sec_code},
                       {"side", o.sell ? "S" : "B"},
                       {"type", o.market ? "M" : "L"},
                       {"price", o.price},
                       {"quantity", qty},
                       {"account", o.account},
                       {"extra1", o.extra1},
                       {"extra2", o.extra2},
                       {"tif", o.tif},
                       {"comment", o.comment}});
}

Result<std::string> bridge_cancel_line(uint64_t order_number, std::string_view class_code, std::string_view sec_code) {
  const std::string num = std::to_string(order_number);
  return join_checked({{"kind", "C"}, {"order_number", num}, {"class_code", class_code}, {"sec_code", sec_code}});
}

// "v1.12.3" gives {1, 12} and "3" gives {3, 0}. "1." gives nothing, because its minor part is
// present but empty.
std::optional<std::pair<uint32_t, uint32_t>> parse_bridge_version(std::string_view text) {
  std::string_view s = utf8::is_valid(text) ? utf8::trim(text) : text;
  while (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  const size_t dot = s.find('.');
  std::string_view major = s.substr(0, dot);
  std::string_view minor = "0";
  if (dot != std::string_view::npos) {
    std::string_view rest = s.substr(dot + 1);
    // Whatever follows a second dot is dropped unread, so "1.12.beta" still gives {1, 12}.
    minor = rest.substr(0, rest.find('.'));
  }
  uint32_t a = 0, b = 0;
  if (!parse_u32(major, a) || !parse_u32(minor, b)) return std::nullopt;
  return std::make_pair(a, b);
}

}  // namespace korvid::texts
