// Reads the writer's own layout without building a TOML document: the general reader spends
// most of an open on its tree. Every choice here declines rather than guesses, so what it
// accepts reads as the general reader reads it, and every other file goes there.
#include "korvid/ui/panels/notes/book_scan.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "korvid/ui/panels/notes/book.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

namespace {

// Bytes a string holds as they are: not a quote, a backslash or a control character (a line
// feed too, inside a multi-line string). Bytes from 0x80 are checked as UTF-8 per stretch.
constexpr std::array<bool, 256> plain_bytes(bool multi) {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = c >= 0x20 && c != '"' && c != '\\' && c != 0x7f;
  if (multi) t['\n'] = true;
  return t;
}
constexpr std::array<bool, 256> kPlainLine = plain_bytes(false);
constexpr std::array<bool, 256> kPlainMulti = plain_bytes(true);

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Scan {
 public:
  explicit Scan(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return p_ == end_; }

  bool take(std::string_view lit) {
    if (static_cast<size_t>(end_ - p_) < lit.size() || std::memcmp(p_, lit.data(), lit.size()) != 0) return false;
    p_ += lit.size();
    return true;
  }

  void skip_blank_lines() {
    while (p_ != end_ && *p_ == '\n') ++p_;
  }

  // A basic string, or a multi-line one opened with its line feed as the writer opens it.
  bool string(std::string& out) {
    out.clear();
    if (take("\"\"\"\n")) return string_body(out, true);
    if (take("\"")) return string_body(out, false);
    return false;
  }

  // Decimal digits without a sign, a leading zero or underscores, within 63 bits.
  bool integer(uint64_t& out) {
    const char* s = p_;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    if (p_ == s || (p_ - s > 1 && *s == '0')) return false;
    auto [q, ec] = std::from_chars(s, p_, out);
    return ec == std::errc() && q == p_ && out <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  }

  // A float with a point or an exponent, or nan / inf; read as a double, kept as a float.
  bool real(float& out) {
    if (take("nan") || take("-nan")) {
      out = std::numeric_limits<float>::quiet_NaN();
      return true;
    }
    if (take("inf")) {
      out = std::numeric_limits<float>::infinity();
      return true;
    }
    if (take("-inf")) {
      out = -std::numeric_limits<float>::infinity();
      return true;
    }
    const char* s = p_;
    if (p_ != end_ && *p_ == '-') ++p_;
    const char* whole = p_;
    if (!digits()) return false;
    if (p_ - whole > 1 && *whole == '0') return false;
    bool point_or_exp = false;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      point_or_exp = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      point_or_exp = true;
    }
    double d = 0;
    auto [q, ec] = std::from_chars(s, p_, d);
    if (!point_or_exp || ec != std::errc() || q != p_) return false;
    out = static_cast<float>(d);
    return true;
  }

  bool boolean(bool& out) {
    if (take("true")) return out = true, true;
    if (take("false")) return out = false, true;
    return false;
  }

 private:
  bool digits() {
    const char* s = p_;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return p_ != s;
  }

  bool string_body(std::string& out, bool multi) {
    const std::array<bool, 256>& plain = multi ? kPlainMulti : kPlainLine;
    for (;;) {
      const char* s = p_;
      bool high = false;
      while (p_ != end_ && plain[static_cast<unsigned char>(*p_)]) {
        high |= static_cast<unsigned char>(*p_) >= 0x80;
        ++p_;
      }
      // A stretch ends at an ASCII byte, so no character is cut at its edges.
      if (high && !utf8::is_valid(std::string_view(s, static_cast<size_t>(p_ - s)))) return false;
      out.append(s, p_);
      if (p_ == end_) return false;
      if (*p_ == '"') return multi ? take("\"\"\"") : take("\"");
      if (*p_ != '\\') return false;  // a raw control character
      ++p_;
      if (!escape(out)) return false;
    }
  }

  bool escape(std::string& out) {
    if (p_ == end_) return false;
    switch (*p_++) {
      case 'b': out += '\b'; return true;
      case 't': out += '\t'; return true;
      case 'n': out += '\n'; return true;
      case 'f': out += '\f'; return true;
      case 'r': out += '\r'; return true;
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'u': return scalar(out, 4);
      case 'U': return scalar(out, 8);
      default: return false;  // line-ending backslashes and escapes TOML 1.0 has not
    }
  }

  bool scalar(std::string& out, int n) {
    if (end_ - p_ < n) return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const int h = hex_value(*p_++);
      if (h < 0) return false;
      v = v << 4 | static_cast<uint32_t>(h);
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    utf8::append(out, static_cast<char32_t>(v));
    return true;
  }

  const char* p_;
  const char* end_;
};

// `key` (with its " = ") and a string ending its line.
bool string_line(Scan& s, std::string_view key, std::string& out) { return s.take(key) && s.string(out) && s.take("\n"); }

// Absent is fine; present, it must read.
bool optional_string_line(Scan& s, std::string_view key, std::optional<std::string>& out) {
  if (!s.take(key)) return true;
  return s.string(out.emplace()) && s.take("\n");
}
bool optional_bool_line(Scan& s, std::string_view key, std::optional<bool>& out) {
  if (!s.take(key)) return true;
  return s.boolean(out.emplace()) && s.take("\n");
}

bool style(Scan& s, StyleFile& st) {
  if (!optional_string_line(s, "family = ", st.family)) return false;
  if (s.take("size = ") && !(s.real(st.size.emplace()) && s.take("\n"))) return false;
  return optional_bool_line(s, "bold = ", st.bold) && optional_bool_line(s, "italic = ", st.italic) &&
         optional_bool_line(s, "underline = ", st.underline) && optional_string_line(s, "color = ", st.color) &&
         optional_string_line(s, "highlight = ", st.highlight);
}

bool page(Scan& s, PageFile& p) {
  if (!(s.take("id = ") && s.integer(p.id) && s.take("\n"))) return false;
  if (!optional_string_line(s, "date = ", p.date)) return false;
  if (!string_line(s, "ticker = ", p.ticker) || !string_line(s, "caption = ", p.caption) ||
      !string_line(s, "body = ", p.body))
    return false;
  s.skip_blank_lines();
  while (s.take("[[page.run]]\n")) {
    RunFile& r = p.run.emplace_back();
    if (!string_line(s, "text = ", r.text)) return false;
    if (s.take("[page.run.style]\n") && !style(s, r.style)) return false;
    s.skip_blank_lines();
  }
  while (s.take("[[page.para]]\n")) {
    ParaFile& a = p.para.emplace_back();
    if (!optional_string_line(s, "align = ", a.align) || !optional_string_line(s, "list = ", a.list)) return false;
    s.skip_blank_lines();
  }
  return true;
}

}  // namespace

std::optional<std::vector<PageFile>> notebook_scan_written(std::string_view text) {
  Scan s(text);
  if (!s.take(kNotebookHeader) || !s.take("\n")) return std::nullopt;
  std::vector<PageFile> pages;
  if (s.take("page = []\n")) {
    if (!s.at_end()) return std::nullopt;
    return pages;
  }
  s.skip_blank_lines();
  while (!s.at_end()) {
    if (!s.take("[[page]]\n")) return std::nullopt;
    if (!page(s, pages.emplace_back())) return std::nullopt;
  }
  return pages;
}

}  // namespace korvid::ui::panels::notes
