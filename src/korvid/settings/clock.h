// The `clock` section (clock.toml): what the clock panel shows and how. Values are kept as
// read; the panel bounds size (60..160) and pad (0..24) where it draws.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"

namespace korvid::settings {

// moex, binance, nyse, lse, cme, hkex, tse.
std::vector<Exchange> clock_exchanges_default();

struct ClockSettings {
  ClockMode mode = ClockMode::Time;
  ClockLook look = ClockLook::Tiles;
  uint16_t size = 100;                                          // percent
  uint16_t pad = 8;                                             // px
  std::vector<Exchange> exchanges = clock_exchanges_default();  // display order, repeats kept
  bool use_24h = true;
  bool show_seconds = true;
  bool show_date = true;
  std::optional<int32_t> zone_minutes;  // offset from UTC; absent: the local zone
  friend bool operator==(const ClockSettings&, const ClockSettings&) = default;
};
const RecordDesc<ClockSettings>& record_desc(const ClockSettings*);

}  // namespace korvid::settings
