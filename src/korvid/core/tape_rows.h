// Tape rows: the print ring of one market turned into display rows, newest first, with
// aggregation of prints at one price and side, filters, large-trade and time-separator marks.
// Runs on the UI thread under the market store's read lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/tape.h"
#include "korvid/util/result.h"

namespace korvid::core {

// The tape panel's own records, as the settings store them.
using settings::TapeColumnConfig;
using settings::TapeColumnKind;
using settings::TapeFilterMode;
using settings::TapeSettings;

struct LocalHms {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Local-time conversion for the tape's time texts; tests hand in a fixed zone.
class LocalZone {
 public:
  virtual ~LocalZone() = default;
  // None when the time is outside the representable date range.
  virtual std::optional<LocalHms> to_local(int64_t unix_seconds) const = 0;
};

// The operating system's zone (TZ, else /etc/localtime).
const LocalZone& system_local_zone();

struct TapePrint {
  uint64_t time = 0;  // seconds of the newest print joined
  double price = 0;   // price of the first print of the row
  uint64_t qty = 0;
  uint32_t max_qty = 0;
  uint32_t trades = 0;
  uint16_t millis = 0;
  uint8_t side = 0;
  friend bool operator==(const TapePrint&, const TapePrint&) = default;
};
static_assert(sizeof(TapePrint) == 40);

// A row's texts are made only for the rows drawn (tape_rows_fill_texts): a new print rebuilds
// the rows, and the ring holds a thousand prints of which a tape shows a few dozen.
struct TapeRow {
  std::string time_text;    // empty until filled
  std::string price_text;
  std::string volume_text;  // the quantity as the tape's volume display shows it
  uint64_t time = 0;
  double price = 0;
  uint32_t trades = 0;
  float bar = 0;  // qty / max_qty of the result
  uint32_t qty = 0;
  uint16_t millis = 0;
  uint8_t side = 0;
  bool large = false;
  bool separator = false;
};

struct TapeRows {
  std::string symbol;
  std::vector<TapeRow> rows;  // newest first
  std::vector<TapeColumnConfig> columns;
  uint64_t volume = 0;
  int64_t delta = 0;
  uint32_t max_qty = 0;
  bool live = false;
  bool flag = false;  // always false here
  uint8_t qty_decimals = 0;
  // What the texts are made with.
  bool with_millis = false;
  uint8_t price_digits = 0;
  settings::VolumeDisplayMode volume_display = settings::VolumeDisplayMode::Raw;
  uint8_t volume_digits = 2;
};

std::vector<TapePrint> tape_aggregate_prints(const MarketState& m, const TapeSettings& s, uint64_t window_ms,
                                             bool aggregate);
// The rows without their texts.
TapeRows build_tape_row_values(const MarketState& m, const TapeSettings& s);
// The texts of rows [first, end) that have none yet.
void tape_rows_fill_texts(TapeRows& rows, size_t first, size_t end, const LocalZone& zone = system_local_zone());
// "HH:MM:SS" in the zone, "??:??:??" out of range; ".mmm" appended with milliseconds.
std::string tape_time_text(int64_t unix_seconds, uint16_t millis, bool with_millis,
                           const LocalZone& zone = system_local_zone());

}  // namespace korvid::core
