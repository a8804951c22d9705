// A check of two texts or files that fails with where they first differ and a line of each
// there, instead of both whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace korvid::testing {

// Up to 40 bytes of `s` each side of byte `at`, within its line, newlines shown as \n; never
// cut inside a UTF-8 sequence.
inline std::string line_around(std::string_view s, size_t at) {
  auto continuation = [&](size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  size_t begin = at == 0 ? 0 : s.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  if (at > begin + 40) begin = at - 40;
  while (continuation(begin)) ++begin;
  size_t end = s.find('\n', at);
  end = std::min({end == std::string_view::npos ? s.size() : end + 1, at + 40, s.size()});
  while (end > begin && continuation(end)) --end;
  std::string out;
  for (char c : s.substr(begin, end - begin)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

inline ::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  const size_t n = std::min(actual.size(), expected.size());
  const size_t at = std::mismatch(actual.begin(), actual.begin() + n, expected.begin()).first - actual.begin();
  if (at == n && actual.size() == expected.size()) return ::testing::AssertionSuccess();
  const size_t line = std::count(actual.begin(), actual.begin() + at, '\n') + 1;
  return ::testing::AssertionFailure() << "the " << actual.size() << " bytes differ from the " << expected.size()
                                       << " expected at byte " << at << " (line " << line << ")\n  got:      \""
                                       << line_around(actual, at) << "\"\n  expected: \""
                                       << line_around(expected, at) << "\"";
}

}  // namespace korvid::testing
