/*
 * Walks the text one code point at a time with utf8::decode, then either escapes the code point or
 * copies its original bytes unchanged.
 */
#include "korvid/util/quote.h"

#include <fmt/format.h>

#include "korvid/util/utf8.h"

namespace korvid {

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    auto cp = utf8::decode(text, pos);
    if (!cp) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
      // A failed decode leaves pos alone, so this step keeps the loop moving: bytes C3 28 give
      // \xc3, then a plain "(".
      pos = start + 1;
      continue;
    }
    switch (*cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (*cp < 0x20 || *cp == 0x7F || (*cp >= 0x80 && *cp < 0xA0)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(*cp));
        } else {
          out.append(text.substr(start, pos - start));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace korvid
