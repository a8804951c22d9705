// A day file of any bytes: probing it, its checksum and a range read never crash, and a
// file that probes Open or Sealed reads back only blocks whose CRC matched. A repair leaves
// either no day or one that proves itself and reads whole, and names lost spans only
// inside the day.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "fuzz_history_support.h"
#include "korvid/core/print_codec.h"
#include "korvid/core/print_day.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvid::fuzz::quiet_history_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvid::core;
  const auto& dir = korvid::fuzz::scratch_dir();
  if (dir.empty()) return 0;
  const auto path = dir / "2024-03-05.prints";
  korvid::fuzz::write_bytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  DayProbe p = probe_day(path);
  if ((p.state == DayState::Open || p.state == DayState::Sealed) && p.content_end() > size) std::abort();
  (void)day_content_crc(path);
  DayBlocksRead r = read_day_blocks(dir, 0, UINT64_MAX, 1 << 20);
  for (const PrintBlock& b : r.blocks) (void)decode_print_block(b.payload);

  constexpr uint64_t kDay = 1709596800;  // 2024-03-05
  auto repaired = repair_day(dir, kDay, [](std::span<const TimeSpan> spans) {
    for (const TimeSpan& s : spans) {
      if (s.start < kDay || s.end > kDay + kDaySeconds || s.start >= s.end) std::abort();
    }
    return korvid::Status{};
  });
  if (!repaired) return 0;
  DayProbe after = probe_day(path);
  if (after.state == DayState::Invalid) std::abort();
  if (after.state != DayState::Missing && read_day_blocks(dir, 0, UINT64_MAX, 1 << 20).dropped_blocks != 0) {
    std::abort();
  }
  return 0;
}
