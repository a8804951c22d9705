// 64-bit FNV-1a: the hash stored in print-day headers and used for text width keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvid {

inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

constexpr uint64_t fnv1a64_continue(uint64_t h, std::string_view bytes) {
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

constexpr uint64_t fnv1a64(std::string_view bytes) { return fnv1a64_continue(kFnvOffset, bytes); }

}  // namespace korvid
