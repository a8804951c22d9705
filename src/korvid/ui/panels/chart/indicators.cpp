#include "korvid/ui/panels/chart/indicators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/util/fnv.h"

namespace korvid::ui::panels::chart {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Steps after which a sliding window sum is summed afresh.
constexpr size_t kReseed = 128;

void begin(std::vector<double>& out, size_t n) {
  out.clear();
  out.reserve(n);
}

// The larger of two numbers, a NaN skipped in favour of a number.
double max_skip_nan(double a, double b) { return std::fmax(a, b); }

// The highest high and lowest low of the last `n` candles, NaNs skipped (NaN when all are),
// kept by monotonic queues of indexes so each candle is looked at a bounded number of times.
class WindowHighLow {
 public:
  WindowHighLow(std::span<const core::Bar> candles, uint32_t n) : c_(candles), n_(n) {
    hi_.reserve(std::min<size_t>(candles.size(), n + 1));
    lo_.reserve(std::min<size_t>(candles.size(), n + 1));
  }
  // Takes candle i in (in order) and gives the extremes of candles i − n + 1 .. i.
  std::pair<double, double> push(size_t i) {
    const double h = c_[i].high, l = c_[i].low;
    if (!std::isnan(h)) {
      while (hi_.size() > hi_head_ && c_[hi_.back()].high <= h) hi_.pop_back();
      hi_.push_back(i);
    }
    if (!std::isnan(l)) {
      while (lo_.size() > lo_head_ && c_[lo_.back()].low >= l) lo_.pop_back();
      lo_.push_back(i);
    }
    const size_t first = i + 1 >= n_ ? i + 1 - n_ : 0;
    while (hi_head_ < hi_.size() && hi_[hi_head_] < first) ++hi_head_;
    while (lo_head_ < lo_.size() && lo_[lo_head_] < first) ++lo_head_;
    compact(hi_, hi_head_);
    compact(lo_, lo_head_);
    return {hi_head_ < hi_.size() ? c_[hi_[hi_head_]].high : kNaN, lo_head_ < lo_.size() ? c_[lo_[lo_head_]].low : kNaN};
  }

 private:
  static void compact(std::vector<size_t>& q, size_t& head) {
    if (head > 512 && head * 2 > q.size()) {
      q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  }
  std::span<const core::Bar> c_;
  size_t n_;
  std::vector<size_t> hi_, lo_;
  size_t hi_head_ = 0, lo_head_ = 0;
};

// The Wilder average of RSI and ATR: `n` finite inputs seed it with their mean, then
// avg = (avg × (n − 1) + x) / n. A non-finite input gives NaN and starts a new seed.
struct WilderAverage {
  uint32_t n;
  uint32_t count = 0;
  double sum = 0;
  double avg = kNaN;
  bool seeded() const { return count >= n; }
  void reset() {
    count = 0;
    sum = 0;
    avg = kNaN;
  }
  // Returns false while not seeded (or on a reset).
  bool push(double x) {
    if (!std::isfinite(x)) {
      reset();
      return false;
    }
    if (seeded()) {
      avg = (avg * (n - 1) + x) / n;
      return true;
    }
    ++count;
    if (count < n) {
      sum += x;
      return false;
    }
    avg = (sum + x) / n;
    return true;
  }
};

}  // namespace

void IndicatorSeries::clear() {
  main.clear();
  first.clear();
  second.clear();
  closes.clear();
  aux1.clear();
  aux2.clear();
}

uint32_t indicator_window(uint32_t n) { return std::clamp<uint32_t>(n, 2, 400); }

void moving_average_series(std::span<const double> values, uint32_t window, AverageKind kind,
                           std::vector<double>& out) {
  const uint32_t n = indicator_window(window);
  begin(out, values.size());
  if (kind == AverageKind::Simple) {
    // The sum holds the window's finite values; while a non-finite one is inside the value is
    // NaN, and once it has left the window is summed afresh.
    double sum = 0;
    size_t bad = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      if (std::isfinite(v)) {
        sum += v;
      } else {
        ++bad;
      }
      if (i >= n) {
        const double old = values[i - n];
        if (std::isfinite(old)) {
          sum -= old;
        } else if (--bad == 0) {
          sum = 0;
          for (size_t j = i + 1 - n; j <= i; ++j) sum += values[j];
        }
      }
      out.push_back(i + 1 < n || bad > 0 ? kNaN : sum / n);
    }
    return;
  }
  const double alpha = 2.0 / (n + 1.0);
  uint32_t count = 0;
  double sum = 0;
  double prev = kNaN;
  for (const double v : values) {
    if (!std::isfinite(v)) {
      count = 0;
      sum = 0;
      prev = kNaN;
      out.push_back(kNaN);
      continue;
    }
    if (count >= n) {
      prev = prev * (1.0 - alpha) + v * alpha;
      out.push_back(prev);
      continue;
    }
    sum += v;
    ++count;
    if (count == n) {
      prev = sum / n;
      out.push_back(prev);
    } else {
      out.push_back(kNaN);
    }
  }
}

void wma_series(std::span<const double> values, uint32_t window, std::vector<double>& out) {
  const uint32_t n = indicator_window(window);
  begin(out, values.size());
  const double denom = static_cast<double>(static_cast<uint64_t>(n) * (n + 1) / 2);
  // The weighted sum and the plain sum of the window move by one value a step; they are summed
  // afresh every kReseed steps (the rounding never builds up) and wherever a value that is not
  // finite lies in the window (whose weighted sum then is what the direct sum gives).
  double weighted = 0, plain = 0;
  size_t bad = 0, fresh = 0;
  bool held = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) ++bad;
    if (i >= n && !std::isfinite(values[i - n])) --bad;
    if (i + 1 < n) {
      out.push_back(kNaN);
      continue;
    }
    if (bad > 0 || !held || ++fresh >= kReseed) {
      weighted = plain = 0;
      for (uint32_t j = 0; j < n; ++j) {
        weighted += static_cast<double>(n - j) * values[i - j];
        plain += values[i - j];
      }
      held = bad == 0;
      fresh = 0;
    } else {
      // Each value of the window loses one weight, the old one leaves, the new one comes in at n.
      weighted += static_cast<double>(n) * values[i] - plain;
      plain += values[i] - values[i - n];
    }
    out.push_back(weighted / denom);
  }
}

void vwap_series(std::span<const core::Bar> candles, std::vector<double>& out) {
  begin(out, candles.size());
  double pv = 0, vol = 0;
  uint64_t day = 0;
  for (size_t i = 0; i < candles.size(); ++i) {
    const core::Bar& b = candles[i];
    const uint64_t d = b.time / 86400;
    if (i == 0 || d != day) {
      pv = 0;
      vol = 0;
      day = d;
    }
    const double v = static_cast<double>(b.volume);
    pv += (b.high + b.low + b.close) / 3.0 * v;
    vol += v;
    out.push_back(vol > 0 && std::isfinite(pv) ? pv / vol : kNaN);
  }
}

void bollinger_series(std::span<const double> values, uint32_t window, double k, std::vector<double>& middle,
                      std::vector<double>& upper, std::vector<double>& lower) {
  const uint32_t n = indicator_window(window);
  if (!std::isfinite(k)) k = 0;
  k = std::clamp(k, 0.0, 10.0);
  moving_average_series(values, n, AverageKind::Simple, middle);
  begin(upper, values.size());
  begin(lower, values.size());
  // The squares are summed about an anchor near the window's values (a sliding sum of squares
  // about zero loses the deviation to cancellation): sum (x - m)^2 = sum (x - c)^2 - n (m - c)^2.
  // Summed afresh every kReseed steps and while a value that is not finite lies in the window.
  double anchor = 0, sq = 0;
  size_t bad = 0, fresh = 0;
  bool held = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) ++bad;
    if (i >= n && !std::isfinite(values[i - n])) --bad;
    if (i + 1 < n) {
      upper.push_back(kNaN);
      lower.push_back(kNaN);
      continue;
    }
    const double m = middle[i];
    double var;
    if (bad > 0 || !held || ++fresh >= kReseed) {
      double direct = 0;
      for (size_t j = i + 1 - n; j <= i; ++j) direct += (values[j] - m) * (values[j] - m);
      var = direct;
      held = bad == 0;
      fresh = 0;
      if (held) {
        anchor = m;
        sq = direct;  // about m, the anchor
      }
    } else {
      const double in = values[i] - anchor, out_ = values[i - n] - anchor;
      sq += in * in - out_ * out_;
      const double d = m - anchor;
      var = std::max(sq - n * d * d, 0.0);
    }
    const double sigma = std::sqrt(var / n);
    upper.push_back(m + k * sigma);
    lower.push_back(m - k * sigma);
  }
}

void donchian_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& upper,
                     std::vector<double>& lower, std::vector<double>& middle) {
  const uint32_t n = indicator_window(window);
  begin(upper, candles.size());
  begin(lower, candles.size());
  begin(middle, candles.size());
  WindowHighLow extremes(candles, n);
  for (size_t i = 0; i < candles.size(); ++i) {
    const auto [hh, ll] = extremes.push(i);
    if (i + 1 < n) {
      upper.push_back(kNaN);
      lower.push_back(kNaN);
      middle.push_back(kNaN);
      continue;
    }
    upper.push_back(hh);
    lower.push_back(ll);
    middle.push_back((hh + ll) * 0.5);
  }
}

void rsi_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& out) {
  const uint32_t n = indicator_window(window);
  begin(out, candles.size());
  if (candles.empty()) return;
  out.push_back(kNaN);
  WilderAverage gain{n}, loss{n};
  for (size_t j = 1; j < candles.size(); ++j) {
    const double d = candles[j].close - candles[j - 1].close;
    if (!std::isfinite(d)) {
      gain.reset();
      loss.reset();
      out.push_back(kNaN);
      continue;
    }
    const bool g = gain.push(d > 0 ? d : 0.0);
    const bool l = loss.push(d < 0 ? -d : 0.0);
    if (!g || !l) {
      out.push_back(kNaN);
      continue;
    }
    if (loss.avg == 0) {
      out.push_back(gain.avg == 0 ? 50.0 : 100.0);
    } else {
      out.push_back(100.0 - 100.0 / (gain.avg / loss.avg + 1.0));
    }
  }
}

void atr_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& out) {
  const uint32_t n = indicator_window(window);
  begin(out, candles.size());
  if (candles.empty()) return;
  out.push_back(kNaN);
  WilderAverage atr{n};
  for (size_t j = 1; j < candles.size(); ++j) {
    const core::Bar& b = candles[j];
    const double prev = candles[j - 1].close;
    double tr = max_skip_nan(b.high - b.low, std::fabs(b.high - prev));
    tr = max_skip_nan(tr, std::fabs(b.low - prev));
    out.push_back(atr.push(tr) ? atr.avg : kNaN);
  }
}

void macd_series(std::span<const double> values, uint32_t fast, uint32_t slow, uint32_t signal,
                 std::vector<double>& line, std::vector<double>& signal_out, std::vector<double>& histogram,
                 std::vector<double>& short_ema, std::vector<double>& long_ema) {
  const uint32_t a = indicator_window(fast), b = indicator_window(slow);
  moving_average_series(values, std::min(a, b), AverageKind::Exponential, short_ema);
  moving_average_series(values, std::max(a, b), AverageKind::Exponential, long_ema);
  begin(line, values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const double s = short_ema[i], l = long_ema[i];
    line.push_back(std::isfinite(s) && std::isfinite(l) ? s - l : kNaN);
  }
  // The signal is the exponential average of the line: it seeds on the line's first `signal`
  // finite values, which is the mean from its first finite index.
  moving_average_series(line, signal, AverageKind::Exponential, signal_out);
  begin(histogram, values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const double h = line[i] - signal_out[i];
    histogram.push_back(std::isfinite(h) ? h : kNaN);
  }
}

void sma_after_leading_gaps(std::span<const double> values, uint32_t window, std::vector<double>& out) {
  const uint32_t n = indicator_window(window);
  size_t lead = 0;
  while (lead < values.size() && !std::isfinite(values[lead])) ++lead;
  // The running simple average; its windows that reach into the leading gap are blank.
  moving_average_series(values, n, AverageKind::Simple, out);
  const size_t blank = lead == values.size() ? values.size() : std::min(values.size(), lead + n - 1);
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(blank), kNaN);
}

void stochastic_series(std::span<const core::Bar> candles, uint32_t window, uint32_t fast, uint32_t slow,
                       std::vector<double>& k, std::vector<double>& d, std::vector<double>& raw_k) {
  const uint32_t n = indicator_window(window);
  begin(raw_k, candles.size());
  WindowHighLow extremes(candles, n);
  for (size_t i = 0; i < candles.size(); ++i) {
    const auto [hh, ll] = extremes.push(i);
    if (i + 1 < n) {
      raw_k.push_back(kNaN);
      continue;
    }
    const double span = hh - ll;
    raw_k.push_back(span > 0 ? (candles[i].close - ll) / span * 100.0 : 50.0);
  }
  sma_after_leading_gaps(raw_k, fast, k);
  sma_after_leading_gaps(k, slow, d);
}

void compute_indicator(IndicatorKind kind, const IndicatorParams& params, std::span<const core::Bar> candles,
                       IndicatorSeries& s) {
  s.clear();
  s.closes.reserve(candles.size());  // appended, not zero-filled first
  for (const core::Bar& b : candles) s.closes.push_back(b.close);
  const uint32_t n = indicator_window(params.period);
  const uint32_t fast = indicator_window(params.fast), slow = indicator_window(params.slow);
  switch (kind) {
    case IndicatorKind::Sma:
      moving_average_series(s.closes, n, AverageKind::Simple, s.main);
      break;
    case IndicatorKind::Ema:
      moving_average_series(s.closes, n, AverageKind::Exponential, s.main);
      break;
    case IndicatorKind::Wma:
      wma_series(s.closes, n, s.main);
      break;
    case IndicatorKind::Vwap:
      vwap_series(candles, s.main);
      break;
    case IndicatorKind::Bollinger:
      bollinger_series(s.closes, n, std::clamp<uint32_t>(params.std_x10, 5, 50) / 10.0, s.main, s.first, s.second);
      break;
    case IndicatorKind::Donchian:
      donchian_series(candles, n, s.first, s.second, s.main);
      break;
    case IndicatorKind::Rsi:
      rsi_series(candles, n, s.main);
      break;
    case IndicatorKind::Macd:
      macd_series(s.closes, fast, slow, indicator_window(params.signal), s.main, s.first, s.second, s.aux1, s.aux2);
      break;
    case IndicatorKind::Atr:
      atr_series(candles, n, s.main);
      break;
    case IndicatorKind::Stochastic:
      stochastic_series(candles, n, fast, slow, s.main, s.first, s.aux1);
      break;
    case IndicatorKind::VolumeProfile:
      break;
    case IndicatorKind::Volume:
      s.main.reserve(candles.size());
      for (const core::Bar& b : candles) s.main.push_back(static_cast<double>(b.volume));
      break;
  }
}

std::optional<std::pair<double, double>> indicator_value_range(IndicatorKind kind, std::span<const double> main,
                                                               std::span<const double> first,
                                                               std::span<const double> second) {
  if (kind == IndicatorKind::Volume) return std::pair{0.0, 1.0};
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  bool any = false;
  auto scan = [&](std::span<const double> v) {
    for (const double x : v) {
      if (!std::isfinite(x)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      any = true;
    }
  };
  scan(main);
  scan(first);
  if (kind == IndicatorKind::Macd) scan(second);
  if (!any) return std::nullopt;
  if (kind == IndicatorKind::Rsi || kind == IndicatorKind::Stochastic) return std::pair{0.0, 100.0};
  if (kind == IndicatorKind::Macd) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  const double span = hi - lo;
  const double pad = span > 0 ? span * 0.1 : std::max(0.02 * std::fabs(hi), 0.5);
  return std::pair{lo - pad, hi + pad};
}

namespace {

uint64_t profile_period_code(settings::ProfilePeriod p) {
  switch (p) {
    case settings::ProfilePeriod::Day:
      return 1;
    case settings::ProfilePeriod::Week:
      return 2;
    case settings::ProfilePeriod::Month:
      return 3;
    case settings::ProfilePeriod::Session:
      return 0;
  }
  return 0;
}

}  // namespace

uint64_t fnv1a64_u64(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xff;
    h *= kFnvPrime;
  }
  return h;
}

uint64_t indicator_configs_hash(std::span<const IndicatorConfig> configs) {
  uint64_t h = kFnvOffset;
  for (const IndicatorConfig& c : configs) {
    const IndicatorParams& p = c.params;
    h = fnv1a64_u64(h, static_cast<uint8_t>(c.kind));
    for (uint32_t v : {p.period, p.std_x10, p.fast, p.slow, p.signal, p.level_low, p.level_high, p.profile_scale,
                       p.profile_width, p.value_area}) {
      h = fnv1a64_u64(h, v);
    }
    h = fnv1a64_u64(h, static_cast<uint8_t>(p.profile_mode));
    h = fnv1a64_u64(h, profile_period_code(p.profile_period));
    h = fnv1a64_u64(h, static_cast<uint8_t>(p.va_algorithm));
    h = fnv1a64_u64(h, c.visible ? 1 : 0);
    h = fnv1a64_u64(h, c.pane == settings::IndicatorPane::Pane ? 1 : 0);
  }
  return fnv1a64_u64(h, configs.size());
}

}  // namespace korvid::ui::panels::chart
