// Fixtures shared by the print store tests: prints, blocks and raw day files.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "korvid/core/print_codec.h"
#include "korvid/core/print_day.h"
#include "support/file_util.h"

namespace korvid::core::testing {

inline constexpr uint64_t kDay = 1709596800;  // 2024-03-05 00:00 UTC

inline std::vector<Print> prints_at(uint64_t first, size_t n, uint64_t step = 1) {
  std::vector<Print> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back({static_cast<int64_t>(first + i * step), static_cast<int64_t>(4200000000 + i * 10),
                   static_cast<uint32_t>(i + 1), static_cast<uint8_t>(i & 1)});
  }
  return out;
}

inline PrintBlock block_of(const std::vector<Print>& p) {
  return PrintBlock{encode_print_block(p), static_cast<uint64_t>(p.front().time), static_cast<uint64_t>(p.back().time),
                    static_cast<uint32_t>(p.size())};
}

// A day replaced as the print store replaces it: under the day's lock, held over the
// replacement.
inline Status rewrite_day_locked(const stdfs::path& dir, const DayIdent& ident, const std::vector<PrintBlock>& blocks,
                                 fs::FileOps& ops = fs::real_file_ops()) {
  stdfs::create_directories(dir);
  auto lock = DayLock::take(day_file_path(dir, ident.day_start), ops);
  if (!lock) return lock.error();
  return rewrite_day_held(*lock, dir, ident, blocks, ops);
}

inline DayIdent ident_of(uint64_t day = kDay, uint64_t step = 1) {
  return DayIdent{day, fnv1a64("binance:futures"), fnv1a64("BTCUSDT"), step};
}

using korvid::testing::slurp;
inline void spill(const stdfs::path& p, std::string_view bytes) { korvid::testing::put_file(p, bytes); }

// Header plus the given blocks, no footer.
inline std::string open_day_bytes(const DayIdent& id, const std::vector<PrintBlock>& blocks) {
  std::string out = encode_day_header(id);
  for (const PrintBlock& b : blocks) out += build_block_bytes(b);
  return out;
}

// The prints of every block of a range, in order.
inline std::vector<Print> prints_of(const std::vector<PrintBlock>& blocks) {
  std::vector<Print> out;
  for (const PrintBlock& b : blocks) {
    auto p = decode_print_block(b.payload);
    if (p) out.insert(out.end(), p->begin(), p->end());
  }
  return out;
}

}  // namespace korvid::core::testing
