/*
 * Decodes, checks, trims, cuts and encodes UTF-8 held in byte strings. decode is the strict core:
 * is_valid, trim and repaired step through text with it, and the last two move on by one byte when
 * it fails. char_count, first_chars and pop_back only ask whether a byte continues a sequence, so
 * they do no validation.
 */
#include "korvid/util/utf8.h"

namespace korvid::utf8 {

std::optional<char32_t> decode(std::string_view s, size_t& pos) {
  if (pos >= s.size()) return std::nullopt;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(pos);
  if (c0 < 0x80) {
    ++pos;
    return c0;
  }
  int len;
  char32_t cp;
  char32_t min;
  if ((c0 & 0xE0) == 0xC0) {
    len = 2;
    cp = c0 & 0x1F;
    // The smallest code point that needs this length. C0 80 would decode to 0, which is below 0x80
    // and so refused as overlong.
    min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    len = 3;
    cp = c0 & 0x0F;
    min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    len = 4;
    cp = c0 & 0x07;
    min = 0x10000;
  } else return std::nullopt;
  // A sequence cut off by the end of the text fails here, before its missing bytes are read.
  if (pos + static_cast<size_t>(len) > s.size()) return std::nullopt;
  for (int i = 1; i < len; ++i) {
    unsigned char c = b(pos + static_cast<size_t>(i));
    if ((c & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  pos += static_cast<size_t>(len);
  return cp;
}

bool is_valid(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (!decode(s, pos)) return false;
  }
  return true;
}

bool is_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  size_t end = s.size();
  // Find the first non-space code point.
  size_t pos = 0;
  bool found = false;
  size_t last_end = 0;
  while (pos < s.size()) {
    size_t start = pos;
    auto cp = decode(s, pos);
    if (!cp) {
      pos = start + 1;
      cp = 0xFFFD;
    }
    if (!is_space(*cp)) {
      if (!found) {
        begin = start;
        found = true;
      }
      // Spaces move pos but not last_end, so inner ones survive: " a b " gives begin 1 and end 4.
      last_end = pos;
    }
  }
  if (!found) return s.substr(0, 0);
  end = last_end;
  return s.substr(begin, end - begin);
}

std::string repaired(std::string_view s) {
  if (is_valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t start = pos;
    if (decode(s, pos)) {
      out.append(s.substr(start, pos - start));
    } else {
      out += "\xEF\xBF\xBD";
      pos = start + 1;
    }
  }
  return out;
}

size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char b : s) n += (b & 0xc0) != 0x80;
  return n;
}

std::string_view first_chars(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) continue;
    // The byte that starts character n + 1 marks the cut: with n = 1, D0 96 41 is cut at index 2.
    if (count++ == n) return s.substr(0, i);
  }
  return s;
}

bool pop_back(std::string& s) {
  if (s.empty()) return false;
  // Walks back to the byte that starts the last sequence; index 0 stops the walk when there is
  // none.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  s.erase(i);
  return true;
}

// The value picks the length: 0x416 takes two bytes, D0 96.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace korvid::utf8
