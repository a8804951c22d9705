// Legacy stores of any bytes: the container reader and the legacy candle parser never crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_history_support.h"
#include "korvid/core/history_container.h"
#include "korvid/core/history_legacy_candles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvid::fuzz::quiet_history_logs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto blocks = korvid::core::read_container(bytes);
  if (blocks) {
    for (const auto& b : *blocks) {
      if (b.payload.size() > size) std::abort();
    }
  }
  (void)korvid::core::candle_store_parse(bytes, "S", 60, 20000);
  return 0;
}
