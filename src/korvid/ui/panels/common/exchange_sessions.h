// The 67 exchanges the clock shows: their trading sessions in local civil time, their city's
// time zone, and the state of an exchange at an instant (open or closed, where in its cycle).
// Offsets come from the zone database; a row's own offsets and summer-time rule answer only
// when its zone is missing there. Pure over built-in data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/clock.h"

namespace korvid::ui::panels::common {

struct TradingSession {
  uint16_t start_minute = 0, end_minute = 0;  // end up to 1440
  uint8_t weekdays = 0;                       // bit 0 Monday .. bit 6 Sunday
};

enum class DstRule : uint8_t { None, European, NorthAmerican, Australian, NewZealand };
enum class ExchangeKind : uint8_t { Stocks, Derivatives, Crypto };
enum class ExchangeRegion : uint8_t { Europe, NorthAmerica, LatinAmerica, AsiaPacific, MiddleEast, Africa, Crypto };

struct OffsetRule {
  int32_t std_offset = 0, summer_offset = 0;  // seconds east of UTC
  DstRule dst_rule = DstRule::None;
};

struct ExchangeInfo {
  std::string_view code, name, country, city;
  std::span<const TradingSession> sessions;  // empty: round the clock
  std::string_view hours, description;
  OffsetRule offsets;
  ExchangeKind kind = ExchangeKind::Stocks;
  ExchangeRegion region = ExchangeRegion::Europe;
  std::string_view zone;  // IANA name
};

struct ExchangeStatus {
  double span_fraction = 0, progress = 0;
  int64_t cycle_secs = 0;
  int64_t next_change = 0;
  uint16_t local_minute = 0;
  uint8_t local_weekday = 0;  // Monday 0
  bool is_open = false;
};

struct PickerRow {
  std::string id, label;
  bool is_header = false;
};

inline constexpr size_t kExchangeCount = 67;
std::span<const ExchangeInfo> exchange_table();
const ExchangeInfo& exchange_info(settings::Exchange e);  // out of range: row 0
std::string_view region_header(ExchangeRegion r);
std::string_view exchange_kind_label(ExchangeKind k);

// The offset of the row's rule alone (what the zone stands in for when it is missing).
int32_t rule_offset_at(const OffsetRule& r, int64_t t);
// The offset in effect at t: the zone's, else the rule's.
int32_t utc_offset_at(const ExchangeInfo& e, int64_t t);
int64_t local_hour_to_utc(int32_t year, uint32_t month, uint32_t day, uint32_t hour, int32_t offset);
ExchangeStatus exchange_status(settings::Exchange e, uint64_t now);
std::vector<PickerRow> exchange_picker_rows();

// The operating system's local offset at t (seconds east of UTC).
int32_t system_offset_at(int64_t t);
std::string clock_time_text(const settings::ClockSettings& s, int64_t unix_seconds);
std::string clock_date_text(const settings::ClockSettings& s, int64_t unix_seconds);

}  // namespace korvid::ui::panels::common
