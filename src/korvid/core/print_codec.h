// Print block codec: a run of trade prints as a compact "PRC1" payload and back.
//
//   offset 0   "PRC1"
//   offset 4   u32 count
//   offset 8   per print: zigzag LEB128 time delta, zigzag LEB128 price delta, LEB128 qty
//   tail       side bitmap, ceil(count / 8) bytes, print j at bit 7 - j % 8 of byte j / 8
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::core {

// One trade print. Shared with the market state.
struct Print {
  int64_t time = 0;   // Unix seconds, UTC; never negative in a stored block
  int64_t price = 0;  // price x 100000; never negative in a stored block
  uint32_t qty = 0;   // quantity in the writer's integer units
  uint8_t side = 0;   // 0 or 1; any other value is stored as 1
  friend bool operator==(const Print&, const Print&) = default;
};

inline constexpr std::string_view kPrintBlockTag = "PRC1";
inline constexpr size_t kPrintBlockPrefix = 8;
inline constexpr size_t kVarintMax = 10;

// Never fails; the count field holds prints.size() as u32.
std::string encode_print_block(std::span<const Print> prints);
// The same payload after the bytes already in `out`.
void encode_print_block_append(std::string& out, std::span<const Print> prints);

// Nothing when the payload is malformed; never a partial list.
std::optional<std::vector<Print>> decode_print_block(std::string_view payload);

// Decodes into `out` (cleared first), reusing its storage; false when malformed.
bool decode_print_block_into(std::string_view payload, std::vector<Print>& out);
// Appends the decoded prints to `out`; on a malformed payload `out` is left as it was.
bool decode_print_block_append(std::string_view payload, std::vector<Print>& out);

}  // namespace korvid::core
