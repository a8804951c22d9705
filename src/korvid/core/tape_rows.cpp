/*
 * Turns a market's print ring into tape rows in two stages. build_tape_row_values has
 * tape_aggregate_prints copy, filter and join the prints, then computes each row's numbers and
 * marks; tape_rows_fill_texts later formats a requested range with the display settings the first
 * stage left in TapeRows. Volume and delta come from the ring's running sums, so the period and
 * the filters do not change them.
 */
#include "korvid/core/tape_rows.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "korvid/core/level_rows.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

namespace {

// 0001-01-01T00:00:00Z .. 9999-12-31T23:59:59Z: what every zone here can print.
constexpr int64_t kMinTime = -62135596800;
constexpr int64_t kMaxTime = 253402300799;

bool in_range(int64_t t) { return t >= kMinTime && t <= kMaxTime; }

class SystemZone final : public LocalZone {
 public:
  std::optional<LocalHms> to_local(int64_t t) const override {
    // Tested first, so that extreme values such as INT64_MAX do not reach localtime_r.
    if (!in_range(t)) return std::nullopt;
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (localtime_r(&tt, &tm) == nullptr) return std::nullopt;
    return LocalHms{tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

struct RowKey {
  uint64_t price_key;
  uint8_t side;
  friend bool operator==(const RowKey&, const RowKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const RowKey& k) {
    return H::combine(std::move(h), k.price_key, k.side);
  }
};

// 128 bits, because a large uint64_t time multiplied by 1000 would overflow 64. The clamp keeps a
// print inside its own second.
unsigned __int128 time_ms(uint64_t time, uint16_t millis) {
  return static_cast<unsigned __int128>(time) * 1000 + std::min<uint16_t>(millis, 999);
}

}  // namespace

const LocalZone& system_local_zone() {
  static const SystemZone zone;
  return zone;
}

std::vector<TapePrint> tape_aggregate_prints(const MarketState& m, const TapeSettings& s, uint64_t window_ms,
                                             bool aggregate) {
  std::vector<RingPrint> prints = print_ring_collect(m.prints, UINT64_MAX);
  if (s.tape_period_sec && !prints.empty()) {
    // The period counts back from the newest print (the last one, as the list is oldest first),
    // not from the clock, so a quiet market keeps its last prints.
    const uint64_t cut = sat_sub(prints.back().time, *s.tape_period_sec);
    std::erase_if(prints, [&](const RingPrint& p) { return p.time < cut; });
  }
  // Raw drops small prints before joining, Aggregated tests the joined quantity at the end. With a
  // minimum of 10, two joinable prints of 6 vanish under Raw but stay as one row of 12 under
  // Aggregated.
  if (s.filter_mode == TapeFilterMode::Raw)
    std::erase_if(prints, [&](const RingPrint& p) { return p.qty < s.min_qty_filter; });
  std::vector<TapePrint> out;
  if (prints.empty()) return out;
  out.reserve(prints.size());
  if (!aggregate) {
    for (const RingPrint& p : prints) out.push_back({p.time, p.price, p.qty, p.qty, 1, p.millis, p.side});
  } else {
    // Index in out of the latest row for each price and side. Prints at other prices in between do
    // not close a row.
    absl::flat_hash_map<RowKey, size_t> open;
    open.reserve(prints.size());
    for (const RingPrint& p : prints) {
      const RowKey key{price_key(p.price), p.side};
      auto it = open.find(key);
      if (it != open.end()) {
        TapePrint& row = out[it->second];
        const auto now = time_ms(p.time, p.millis);
        const auto then = time_ms(row.time, row.millis);
        // Measured from the last print joined, not the first: with a window of 10 ms, prints at 0,
        // 8 and 16 ms form one row. A print timed before the row's counts as gap 0 and joins too.
        const auto gap = now > then ? now - then : 0;
        if (gap <= window_ms) {
          row.qty = sat_add<uint64_t>(row.qty, p.qty);
          row.max_qty = std::max(row.max_qty, p.qty);
          row.trades = sat_add<uint32_t>(row.trades, 1);
          row.time = p.time;
          row.millis = p.millis;
          continue;
        }
      }
      out.push_back({p.time, p.price, p.qty, p.qty, 1, p.millis, p.side});
      // Replaces the index of a row whose window has passed, so later prints join the new row.
      open.insert_or_assign(key, out.size() - 1);
    }
  }
  if (s.filter_mode == TapeFilterMode::Aggregated)
    std::erase_if(out, [&](const TapePrint& r) { return r.qty < s.min_qty_filter; });
  return out;
}

std::string tape_time_text(int64_t unix_seconds, uint16_t millis, bool with_millis, const LocalZone& zone) {
  std::string text;
  if (auto hms = zone.to_local(unix_seconds)) {
    text = fmt::format("{:02}:{:02}:{:02}", hms->hour, hms->minute, hms->second);
  } else {
    text = "??:??:??";
  }
  if (with_millis) text += fmt::format(".{:03}", std::min<uint16_t>(millis, 999));
  return text;
}

TapeRows build_tape_row_values(const MarketState& m, const TapeSettings& s) {
  const std::vector<TapePrint> joined = tape_aggregate_prints(m, s, s.aggregate_window_ms, s.aggregate_enabled);
  TapeRows out;
  out.symbol = m.symbol;
  out.columns = s.columns;
  out.volume = m.prints.volume;
  out.delta = m.prints.delta;
  out.live = m.live;
  out.qty_decimals = m.qty_decimals;
  out.price_digits = m.price_precision;
  out.volume_display = s.volume_display;
  out.volume_digits = s.digits_after_decimal;
  // Taken over the same narrowed quantities the rows get, so bar cannot exceed 1.
  for (const TapePrint& p : joined) out.max_qty = std::max(out.max_qty, sat_narrow<uint32_t>(p.qty));
  for (const TapeColumnConfig& c : s.columns) {
    // The first Time column decides for the whole tape; without one, with_millis stays false.
    if (c.kind == TapeColumnKind::Time) {
      out.with_millis = c.show_milliseconds;
      break;
    }
  }
  const uint64_t sep = s.time_separator_sec == 0 ? 1 : s.time_separator_sec;
  out.rows.resize(joined.size());
  for (size_t i = 0; i < joined.size(); ++i) {
    const TapePrint& p = joined[i];
    TapeRow& r = out.rows[joined.size() - 1 - i];  // newest first
    r.time = p.time;
    r.millis = p.millis;
    r.price = p.price;
    r.trades = p.trades;
    r.qty = sat_narrow<uint32_t>(p.qty);
    r.bar = out.max_qty == 0 ? 0.0f : static_cast<float>(r.qty) / static_cast<float>(out.max_qty);
    r.side = p.side;
    r.large = s.large_trade_enabled && r.qty >= s.large_trade_qty;
    // Marks a row whose time falls in another interval than the next older row's: with sep 60,
    // times 119 and 120 give 1 and 2, so the row at 120 is marked. The oldest row has nothing to
    // compare with and gets no mark.
    r.separator = s.time_separator_enabled && i > 0 && p.time / sep != joined[i - 1].time / sep;
  }
  return out;
}

void tape_rows_fill_texts(TapeRows& rows, size_t first, size_t end, const LocalZone& zone) {
  end = std::min(end, rows.rows.size());
  // Neighbouring prints mostly share their second and often their price: a text is made once per
  // run of equal values (the zone's conversion is the dearest part of a row).
  for (size_t i = first; i < end; ++i) {
    TapeRow& r = rows.rows[i];
    // A filled time text is never empty, so it serves as the mark that all three texts are made.
    if (!r.time_text.empty()) continue;
    // Looks back only within the range: the row before first may not have its texts yet, while
    // those from first on were filled by earlier turns.
    const TapeRow* newer = i > first ? &rows.rows[i - 1] : nullptr;
    if (newer && newer->time == r.time && (!rows.with_millis || newer->millis == r.millis)) {
      r.time_text = newer->time_text;
    } else {
      // Seconds past the signed range cannot be printed; the zone reports them out of range.
      const int64_t t = r.time > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(r.time);
      r.time_text = tape_time_text(t, r.millis, rows.with_millis, zone);
    }
    r.price_text = newer && newer->price == r.price ? newer->price_text : texts::format_price(r.price, rows.price_digits);
    r.volume_text = texts::format_volume(r.qty, rows.volume_display, rows.volume_digits, rows.qty_decimals);
  }
}

}  // namespace korvid::core
