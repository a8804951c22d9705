// Arbitrary text as a market stream message (and as a stream name): parsed or dropped, never
// a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korvid/adapters/binance/stream.h"
#include "korvid/adapters/binance/user_stream.h"

namespace kb = korvid::adapters::binance;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kb::BinanceInstrumentTable table = kb::build_instrument_table(
      korvid::adapters::BinanceMarket::Futures, {{"BTCUSDT", 0.1, 100, 1, 3}, {"ETHUSDT", 0.01, 20, 2, 5}});
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)kb::stream_text_event(table, korvid::adapters::BinanceMarket::Futures, text);
  (void)kb::user_event_parse(text, {"a", 1}, 0);
  // The input buffer is exactly `size` long: the name check must not read past it.
  (void)kb::is_diff_stream_name(text);
  return 0;
}
