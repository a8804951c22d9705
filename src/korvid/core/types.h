// Small fixed-size records shared by the market state, the adapter events and the readers.
#pragma once

#include <cstdint>
#include <vector>

namespace korvid::core {

// One trade as adapters report it. side: 1 buyer-initiated, 0 seller-initiated.
struct TradePrint {
  uint64_t time = 0;  // Unix seconds
  double price = 0;
  uint32_t qty = 0;  // integer quantity units of the instrument
  uint8_t side = 0;
  friend bool operator==(const TradePrint&, const TradePrint&) = default;
};
static_assert(sizeof(TradePrint) == 24);

// All ones for a buy (side not 0), zero for a sell. Print intake adds by side with this mask
// instead of branching: sides alternate at random, so such a branch mispredicts half the
// time. The empty asm hides the value from the optimiser, which would otherwise turn the
// masks back into branches on the side.
[[gnu::always_inline]] inline uint64_t side_buy_mask(uint8_t side) {
  uint64_t m = 0 - static_cast<uint64_t>(side != 0);
  asm("" : "+r"(m));
  return m;
}

// One entry of the print ring: a trade plus its millisecond part (0..999).
struct RingPrint {
  uint64_t time = 0;
  double price = 0;
  uint32_t qty = 0;
  uint8_t side = 0;
  uint16_t millis = 0;
  friend bool operator==(const RingPrint&, const RingPrint&) = default;
};
static_assert(sizeof(RingPrint) == 24);

// Volume traded at one price key.
struct LevelVolume {
  uint64_t price = 0;  // price key
  uint64_t total = 0;
  uint64_t sell = 0;
  uint64_t buy = 0;
  uint32_t sell_count = 0;
  uint32_t buy_count = 0;
  friend bool operator==(const LevelVolume&, const LevelVolume&) = default;
};
static_assert(sizeof(LevelVolume) == 40);

// One candle; time is the start of its period.
struct Bar {
  uint64_t time = 0;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  uint64_t volume = 0;
  uint32_t trades = 0;
  friend bool operator==(const Bar&, const Bar&) = default;
};
static_assert(sizeof(Bar) == 56);

// Traded volume at one price (a price key, or a key rounded down to a price step).
struct FootprintCell {
  uint64_t price = 0;
  uint64_t buy = 0;
  uint64_t sell = 0;
  uint32_t buy_count = 0;
  uint32_t sell_count = 0;
  friend bool operator==(const FootprintCell&, const FootprintCell&) = default;
};
static_assert(sizeof(FootprintCell) == 32);

// Everything traded in one second; at most 64 cells, in order of first appearance.
struct SecondBucket {
  std::vector<FootprintCell> cells;
  uint64_t time = 0;
  uint64_t volume = 0;
  uint32_t trades = 0;
};
static_assert(sizeof(SecondBucket) == 48);

// A depth level as events carry it: the exchange's float price and integer quantity.
struct DepthLevel {
  double price = 0;
  uint32_t qty = 0;
  friend bool operator==(const DepthLevel&, const DepthLevel&) = default;
};

}  // namespace korvid::core
