/*
 * Keeps candle series ascending and unique by open time, turns candles into fixed-size records and
 * back, and checks stored candles against fresh ones. history_merge_bars is the one place here
 * that changes a series' candles; it finds each position by binary search, so the held candles
 * must already be in order. The payload functions put a count before the records. The comparison
 * only reads the tail of the series.
 */
#include "korvid/core/history_candle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "korvid/core/history_file.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

CandleSeries candle_series_new(std::string symbol, uint64_t interval, uint64_t max_len) {
  CandleSeries s;
  s.symbol = std::move(symbol);
  // The interval is a divisor in the merge, so 0 becomes 1; a max_len of 0 is kept, and each merge
  // then trims the series to empty.
  s.interval = std::max<uint64_t>(interval, 1);
  s.max_len = max_len;
  return s;
}

namespace {
bool valid(const Candle& c) {
  return c.time != 0 && std::isfinite(c.open) && std::isfinite(c.high) && std::isfinite(c.low) &&
         std::isfinite(c.close) && c.open > 0 && !(c.high < c.low);
}
}  // namespace

MergeStats history_merge_bars(CandleSeries& series, std::span<const Candle> candles, uint64_t now_sec) {
  const uint64_t p = std::max<uint64_t>(series.interval, 1);
  const uint64_t n = std::max<uint64_t>(now_sec, 1);
  // Start of the period still running: with p = 60 and n = 125 it is 125 - 5 = 120, so a candle at
  // 120 is dropped as live and one at 60 can enter.
  const uint64_t open_start = n - n % p;
  MergeStats st;
  auto& held = series.candles;
  for (const Candle& c : candles) {
    if (!valid(c)) continue;
    if (c.time >= open_start) {
      ++st.live_dropped;
      continue;
    }
    auto it =
        std::lower_bound(held.begin(), held.end(), c.time, [](const Candle& h, uint64_t t) { return h.time < t; });
    if (it != held.end() && it->time == c.time) {
      // Equal volume keeps the held candle, so sending it again is no change and does not raise
      // the revision.
      if (c.volume > it->volume) {
        *it = c;
        ++st.replaced;
      }
      continue;
    }
    held.insert(it, c);
    ++st.inserted;
  }
  // Trimming waits until all candles are in, so the order of the input does not decide which ones
  // stay; the oldest are at the front.
  if (held.size() > series.max_len) {
    st.trimmed = held.size() - series.max_len;
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(st.trimmed));
  }
  if (st.inserted + st.replaced + st.trimmed > 0) ++series.revision;
  return st;
}

void write_candle_record(unsigned char* out, const Candle& c) {
  auto f64 = [](unsigned char* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put_u64(p, bits);
  };
  put_u64(out, c.time);
  f64(out + 8, c.open);
  f64(out + 16, c.high);
  f64(out + 24, c.low);
  f64(out + 32, c.close);
  put_u64(out + 40, c.volume);
  put_u32(out + 48, c.trades);
  put_u32(out + 52, 0);
}

Candle read_candle_record(const unsigned char* in) {
  auto f64 = [](const unsigned char* p) {
    uint64_t bits = get_u64(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  };
  return Candle{get_u64(in), f64(in + 8), f64(in + 16), f64(in + 24), f64(in + 32), get_u64(in + 40), get_u32(in + 48)};
}

std::string encode_candle_payload(std::span<const Candle> candles) {
  std::string out(4 + kCandleRecordSize * candles.size(), '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  put_u32(b, static_cast<uint32_t>(candles.size()));
  for (size_t i = 0; i < candles.size(); ++i) write_candle_record(b + 4 + i * kCandleRecordSize, candles[i]);
  return out;
}

std::optional<std::vector<Candle>> decode_candle_payload(std::string_view payload) {
  if (payload.size() < 4) return std::nullopt;
  const auto* b = bytes_of(payload);
  const uint64_t count = get_u32(b);
  // The count is checked against the room before reserve, so a damaged one cannot ask for a huge
  // allocation: 116 bytes leave 112 / 56 = 2 records, and a count of 3 is refused.
  if (count == 0 || (payload.size() - 4) / kCandleRecordSize < count) return std::nullopt;
  std::vector<Candle> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) out.push_back(read_candle_record(b + 4 + i * kCandleRecordSize));
  return out;
}

namespace {
// The floor of 1.0 makes the tolerance absolute for small prices: 1e-9 up to a price of 1, but
// 5e-5 at 50000. Equal infinities agree through the first test; NaN agrees with nothing.
bool agree(double a, double b) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1.0});
}
}  // namespace

CandleComparison compare_closed_candles(const CandleSeries& stored, std::span<const Candle> fresh, uint64_t now) {
  if (stored.candles.empty()) return {CandleComparison::NothingStored, 0, 0};
  const uint64_t interval = std::max<uint64_t>(stored.interval, 1);
  auto closed = [&](const Candle& c) { return sat_add<uint64_t>(c.time, interval) <= now; };
  std::unordered_map<uint64_t, const Candle*> index;
  for (const Candle& c : fresh) {
    if (closed(c)) index[c.time] = &c;
  }
  if (index.empty()) return {CandleComparison::NothingComparable, 0, 0};
  const auto& held = stored.candles;
  size_t start = held.size() > 20 ? held.size() - 20 : 0;
  uint64_t count = 0;
  std::optional<uint64_t> diff;
  for (size_t i = start; i < held.size(); ++i) {
    const Candle& s = held[i];
    if (!closed(s)) continue;
    auto it = index.find(s.time);
    if (it == index.end()) continue;
    ++count;
    // Later candles still add to the count, while diff keeps the earliest mismatch.
    if (diff) continue;
    const Candle& f = *it->second;
    if (!agree(s.open, f.open) || !agree(s.high, f.high) || !agree(s.low, f.low) || !agree(s.close, f.close)) {
      diff = s.time;
    }
  }
  if (diff) return {CandleComparison::Mismatch, count, *diff};
  if (count == 0) return {CandleComparison::NothingComparable, 0, 0};
  return {CandleComparison::Matched, count, 0};
}

void merge_closed_candles(CandleSeries& series, const std::vector<Candle>& candles) {
  if (candles.empty()) return;
  uint64_t newest = 0;
  for (const Candle& c : candles) newest = std::max(newest, c.time);
  // With interval 60 and newest 120, now is 180 and the open period starts there, so the candle at
  // 120 is kept.
  history_merge_bars(series, candles, sat_add<uint64_t>(newest, series.interval));
}

}  // namespace korvid::core
