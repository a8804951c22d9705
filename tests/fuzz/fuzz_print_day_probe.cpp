// A day file of any bytes: probing it, its checksum and a range read never crash, and a
// file that probes Open or Sealed reads back only blocks whose CRC matched.
#include <cstdint>
#include <cstdlib>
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
  return 0;
}
