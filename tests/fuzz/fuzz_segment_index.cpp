// A segment pair of any bytes (the first two input bytes split index from data): loading,
// repairing and reading blocks never crash and never index bytes past the data file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_history_support.h"
#include "korvid/core/history_segment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvid::fuzz::quiet_history_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvid::core;
  if (size < 2) return 0;
  size_t split = (size_t{data[0]} | size_t{data[1]} << 8) % (size - 1);
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto& dir = korvid::fuzz::scratch_dir();
  if (dir.empty()) return 0;
  const auto data_path = dir / "2024-03.candles.zelk";
  const auto index_path = dir / "2024-03.candles.idx";
  korvid::fuzz::write_bytes(index_path, rest.substr(0, split));
  korvid::fuzz::write_bytes(data_path, rest.substr(split));
  auto entries = segment_read_index(index_path, SegmentKind::Candles);
  (void)entries;
  for (const SegmentBlock& b : segment_read_blocks(dir, SegmentKind::Candles)) {
    if (b.payload.size() > size) std::abort();
  }
  (void)segment_file_stats(dir, SegmentKind::Candles);
  return 0;
}
