// Small UTF-8 helpers for text that comes from outside (environment, files, the network).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::utf8 {

bool is_valid(std::string_view s);

// Decodes the code point at `pos` and advances `pos`; nullopt (pos unchanged) on a bad sequence.
std::optional<char32_t> decode(std::string_view s, size_t& pos);

// Appends the UTF-8 form of a scalar value.
void append(std::string& out, char32_t c);

// The text with each byte that starts no valid sequence replaced by U+FFFD.
std::string repaired(std::string_view s);

// Characters of a text: bytes that do not continue a sequence (a stray byte counts as one).
size_t char_count(std::string_view s);
// The first `n` characters as char_count counts them (a sequence is never cut).
std::string_view first_chars(std::string_view s, size_t n);
// Removes the last character (a whole sequence); false for an empty text.
bool pop_back(std::string& s);

// Unicode White_Space property.
bool is_space(char32_t c);

// Removes leading and trailing Unicode white space; `s` must be valid UTF-8.
std::string_view trim(std::string_view s);

}  // namespace korvid::utf8
