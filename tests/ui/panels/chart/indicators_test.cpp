/*
 * Checks the indicator calculations against hand-worked tables, a brute-force rescan and pinned
 * hashes. Small builders turn lists of closes or high/low/close triples into bars,
 * compute_indicator fills an IndicatorSeries from them, and expect_series compares each output
 * with the expected one, where NaN marks a bar that has no value yet. Further tests cover the
 * limits on periods, gaps in the input, the vertical range chosen for a set of values and which
 * settings change the hash of a configuration. The tests share no mutable state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvid/ui/panels/chart/indicators.h"

namespace korvid::ui::panels::chart {
namespace {

// Stands for "no value at this bar". NaN is unequal to itself, so a plain vector comparison would
// fail on it and expect_series has to test for it apart.
constexpr double N = std::numeric_limits<double>::quiet_NaN();

// Values within 4 ulp (the hand values are exact fractions); NaN matches only NaN.
void expect_series(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  // Keeps the loop from reading past the end of got. A failed ASSERT leaves this helper only; the
  // calling test goes on to its next line.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
    } else {
      EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " [" << i << "]";
    }
  }
}

// Open, high, low and close are all equal and the volume is 1, with bars a minute apart, so only
// the close can influence a result.
std::vector<core::Bar> closes(std::initializer_list<double> cs) {
  std::vector<core::Bar> out;
  uint64_t t = 1700000000;
  for (double c : cs) {
    out.push_back(core::Bar{t, c, c, c, c, 1, 0});
    t += 60;
  }
  return out;
}

struct Hlc {
  double h, l, c;
};
// The open repeats the close; the range indicators under test are worked from high, low and close.
std::vector<core::Bar> hlc(std::initializer_list<Hlc> xs) {
  std::vector<core::Bar> out;
  uint64_t t = 1700000000;
  for (auto x : xs) {
    out.push_back(core::Bar{t, x.c, x.h, x.l, x.c, 1, 0});
    t += 60;
  }
  return out;
}

IndicatorParams period(uint32_t n) {
  IndicatorParams p;
  p.period = n;
  return p;
}

// The meaning depends on the kind. Bollinger and Donchian put the middle in main, the upper band
// in first and the lower in second. MACD has its line, signal and histogram there, and its fast
// and slow averages in aux1 and aux2; the stochastic's unsmoothed values go to aux2. A member left
// out means that the series must be empty, not filled with NaN.
struct Expect {
  std::vector<double> main = {}, first = {}, second = {}, aux1 = {}, aux2 = {};
};

struct Case {
  const char* name;
  IndicatorKind kind;
  IndicatorParams params;
  std::vector<core::Bar> candles;
  Expect want;
};

IndicatorParams macd_params(uint32_t fast, uint32_t slow, uint32_t signal) {
  IndicatorParams p;
  p.fast = fast;
  p.slow = slow;
  p.signal = signal;
  return p;
}

// The stochastic borrows the MACD's fields: period is the window of the extremes, fast and slow
// are the two smoothings. In the table raw values 75 and 25 average to 50, then 50 and 52.5 to
// 51.25.
IndicatorParams stoch_params() {
  IndicatorParams p;
  p.period = 3;
  p.fast = 2;
  p.slow = 2;
  return p;
}

IndicatorParams bollinger_params(uint32_t n, uint32_t std_x10) {
  IndicatorParams p;
  p.period = n;
  p.std_x10 = std_x10;
  return p;
}

TEST(IndicatorMath, HandComputedTables) {
  const double s23 = std::sqrt(2.0 / 3.0);  // population deviation of 1, 2, 3
  // Typical prices 2 and 5 with volumes 10 and 30 give (20 + 150) / 40 = 4.25. The third bar opens
  // a new day, which restarts the sums, and its zero volume leaves no average; the fourth gives 9
  // with nothing carried over from the day before.
  std::vector<core::Bar> vwap_bars = {
      core::Bar{86400 * 3 + 60, 2, 3, 1, 2, 10, 0},
      core::Bar{86400 * 3 + 120, 5, 6, 4, 5, 30, 0},
      core::Bar{86400 * 4, 5, 6, 4, 5, 0, 0},
      core::Bar{86400 * 4 + 60, 9, 9, 9, 9, 5, 0},
  };
  std::vector<core::Bar> volumes = closes({1, 2, 3});
  // A bar without volume is expected as 0, not as NaN.
  volumes[0].volume = 7;
  volumes[1].volume = 0;
  volumes[2].volume = 12;

  // Averages are seeded with the plain mean of the first full window. "ema 3 on a jump" starts at
  // 3 and moves half the distance each time: 5, 6, 8.5. "rsi 2" has average gain and loss 1 and 0,
  // then 0.5 and 0.5, then 0.75 and 0.25, hence 100, 50, 75. "atr 2" needs a previous close, so
  // its first range is at the second bar: ranges 2 and 5 give 3.5, and then (3.5 + 1) / 2 = 2.25.
  const Case cases[] = {
      {"sma 3", IndicatorKind::Sma, period(3), closes({1, 2, 3, 4, 5}), {{N, N, 2, 3, 4}}},
      {"ema 3", IndicatorKind::Ema, period(3), closes({1, 2, 3, 4, 5}), {{N, N, 2, 3, 4}}},
      {"ema 3 on a jump", IndicatorKind::Ema, period(3), closes({3, 3, 3, 7, 7, 11}), {{N, N, 3, 5, 6, 8.5}}},
      {"wma 3", IndicatorKind::Wma, period(3), closes({1, 2, 3, 4, 5}), {{N, N, 14.0 / 6, 20.0 / 6, 26.0 / 6}}},
      {"rsi 2", IndicatorKind::Rsi, period(2), closes({1, 2, 3, 2, 3}), {{N, N, 100, 50, 75}}},
      {"rsi flat", IndicatorKind::Rsi, period(2), closes({4, 4, 4, 4}), {{N, N, 50, 50}}},
      {"rsi rising", IndicatorKind::Rsi, period(2), closes({1, 2, 4, 8}), {{N, N, 100, 100}}},
      {"rsi one candle", IndicatorKind::Rsi, period(14), closes({1}), {{N}}},
      {"atr 2",
       IndicatorKind::Atr,
       period(2),
       hlc({{10, 8, 9}, {11, 9, 10}, {15, 13, 14}, {14, 13, 13.5}}),
       {{N, N, 3.5, 2.25}}},
      {"vwap by day", IndicatorKind::Vwap, {}, vwap_bars, {{2, 4.25, N, 9}}},
      {"bollinger 3 x2",
       IndicatorKind::Bollinger,
       bollinger_params(3, 20),
       closes({1, 2, 3, 4}),
       {{N, N, 2, 3}, {N, N, 2 + 2 * s23, 3 + 2 * s23}, {N, N, 2 - 2 * s23, 3 - 2 * s23}}},
      {"bollinger std 0 is 0.5",
       IndicatorKind::Bollinger,
       bollinger_params(3, 0),
       closes({1, 2, 3}),
       {{N, N, 2}, {N, N, 2 + 0.5 * s23}, {N, N, 2 - 0.5 * s23}}},
      {"bollinger std 255 is 5",
       IndicatorKind::Bollinger,
       bollinger_params(3, 255),
       closes({1, 2, 3}),
       {{N, N, 2}, {N, N, 2 + 5 * s23}, {N, N, 2 - 5 * s23}}},
      {"donchian 3",
       IndicatorKind::Donchian,
       period(3),
       hlc({{5, 1, 3}, {6, 2, 3}, {4, 0, 3}, {7, 3, 5}, {3, 2, 2}}),
       {{N, N, 3, 3.5, 3.5}, {N, N, 6, 7, 7}, {N, N, 0, 0, 0}}},
      {"donchian skips a NaN high",
       IndicatorKind::Donchian,
       period(2),
       hlc({{N, 1, 1}, {4, 2, 3}}),
       {{N, 2.5}, {N, 4}, {N, 1}}},
      {"stochastic 3/2/2",
       IndicatorKind::Stochastic,
       stoch_params(),
       hlc({{10, 8, 9}, {11, 9, 10}, {12, 10, 11}, {13, 9, 10}, {12, 8, 12}, {11, 9, 10}}),
       {{N, N, N, 50, 52.5, 60}, {N, N, N, N, 51.25, 56.25}, {}, {N, N, 75, 25, 80, 40}}},
      {"stochastic flat", IndicatorKind::Stochastic, stoch_params(), closes({5, 5, 5, 5, 5}),
       {{N, N, N, 50, 50}, {N, N, N, N, 50}, {}, {N, N, 50, 50, 50}}},
      {"macd 2/3/2",
       IndicatorKind::Macd,
       macd_params(2, 3, 2),
       closes({1, 3, 2, 6, 4}),
       {{N, N, 0, 2.0 / 3, 2.0 / 9},
        {N, N, N, 1.0 / 3, 7.0 / 27},
        {N, N, N, 1.0 / 3, -1.0 / 27},
        {N, 2, 2, 14.0 / 3, 38.0 / 9},
        {N, N, 2, 4, 4}}},
      {"macd equal periods",
       IndicatorKind::Macd,
       macd_params(2, 2, 2),
       closes({1, 3, 2}),
       {{N, 0, 0}, {N, N, 0}, {N, N, 0}, {N, 2, 2}, {N, 2, 2}}},
      {"volume", IndicatorKind::Volume, {}, volumes, {{7, 0, 12}}},
      {"volume profile", IndicatorKind::VolumeProfile, {}, closes({1, 2}), {}},
      {"sma period 1 is 2", IndicatorKind::Sma, period(1), closes({1, 2, 3}), {{N, 1.5, 2.5}}},
      {"sma period 0 is 2", IndicatorKind::Sma, period(0), closes({1, 2, 3}), {{N, 1.5, 2.5}}},
      {"wma too few", IndicatorKind::Wma, period(5), closes({1, 2, 3}), {{N, N, N}}},
      {"donchian too few", IndicatorKind::Donchian, period(5), closes({1, 2}), {{N, N}, {N, N}, {N, N}}},
      {"empty", IndicatorKind::Rsi, period(5), {}, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndicatorSeries s;
    s.aux2 = {99};  // a stale value from an earlier build must go
    compute_indicator(c.kind, c.params, c.candles, s);
    expect_series(s.main, c.want.main, "main");
    expect_series(s.first, c.want.first, "first");
    expect_series(s.second, c.want.second, "second");
    expect_series(s.aux1, c.want.aux1, "aux1");
    expect_series(s.aux2, c.want.aux2, "aux2");
    // The closes are kept for every kind in the table, even for the volume profile, whose other
    // series stay empty.
    ASSERT_EQ(s.closes.size(), c.candles.size());
    if (c.kind == IndicatorKind::Macd) {  // a fast period above the slow one is swapped
      IndicatorParams swapped = c.params;
      std::swap(swapped.fast, swapped.slow);
      IndicatorSeries t;
      compute_indicator(c.kind, swapped, c.candles, t);
      expect_series(t.main, c.want.main, "swapped main");
      expect_series(t.first, c.want.first, "swapped signal");
    }
  }
}

TEST(IndicatorMath, PeriodAbove400Is400) {
  std::vector<core::Bar> bars;
  // The closes are 1 to 401, one bar more than the longest window, so a period held at 400 yields
  // exactly two values and an unlimited one would yield none.
  for (int i = 0; i < 401; ++i) bars.push_back(core::Bar{uint64_t(i) * 60, 0, 0, 0, double(i + 1), 0, 0});
  IndicatorSeries s;
  compute_indicator(IndicatorKind::Sma, period(5000), bars, s);
  EXPECT_TRUE(std::isnan(s.main[398]));
  EXPECT_DOUBLE_EQ(s.main[399], 200.5);  // mean of 1..400
  EXPECT_DOUBLE_EQ(s.main[400], 201.5);
}

TEST(IndicatorMath, Macd12_26_9StartsAt25And33) {
  std::vector<core::Bar> bars;
  for (int i = 0; i < 40; ++i) bars.push_back(core::Bar{uint64_t(i) * 60, 0, 0, 0, 100 + std::sin(i), 0, 0});
  IndicatorSeries s;
  compute_indicator(IndicatorKind::Macd, IndicatorParams{}, bars, s);
  // The slow average of 26 has its first value at index 25, and the signal needs nine MACD values:
  // 25 + 8 = 33. The histogram needs both and starts with the signal.
  EXPECT_TRUE(std::isnan(s.main[24]));
  EXPECT_TRUE(std::isfinite(s.main[25]));
  EXPECT_TRUE(std::isnan(s.first[32]));
  EXPECT_TRUE(std::isfinite(s.first[33]));
  EXPECT_TRUE(std::isfinite(s.second[33]));
  EXPECT_TRUE(std::isnan(s.second[32]));
}

// A non-finite close blanks only the windows holding it.
TEST(IndicatorMath, NonFiniteInputBlanksOnlyItsWindows) {
  // One series object serves all four calculations, so each must replace what the previous one
  // left.
  IndicatorSeries s;
  compute_indicator(IndicatorKind::Sma, period(2), closes({1, N, 3, 4, 5}), s);
  expect_series(s.main, {N, N, N, 3.5, 4.5}, "sma");
  // A running sum that took in the infinity could not shed it again, since infinity minus infinity
  // is NaN; the last value shows that the average recovers.
  compute_indicator(IndicatorKind::Sma, period(2), closes({1, INFINITY, 3, 5}), s);
  expect_series(s.main, {N, N, N, 4}, "sma inf");
  // The average starts over after the gap: 4 and 6 seed it with 5, then 8 moves it two thirds of
  // the way to 7.
  compute_indicator(IndicatorKind::Ema, period(2), closes({1, 2, N, 4, 6, 8}), s);
  expect_series(s.main, {N, 1.5, N, N, 5, 7}, "ema");
  // The gap spoils two changes, the one into it and the one out of it. Two new changes are then
  // needed, so the first value comes at index 5, and the change before the gap no longer counts.
  compute_indicator(IndicatorKind::Rsi, period(2), closes({1, 2, N, 3, 4, 5, 4}), s);
  expect_series(s.main, {N, N, N, N, N, 100, 50}, "rsi");
}

// The sliding extremes equal a rescan of every window, NaN highs and lows included.
TEST(IndicatorMath, DonchianAndStochasticMatchARescan) {
  std::vector<core::Bar> bars;
  uint64_t seed = 12345;
  auto next = [&] {
    // A fixed seed makes a failure repeatable. The unsigned product wraps by definition, and the
    // top 24 bits divided by 2^24 give a value from 0 up to but not including 1.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 40) / static_cast<double>(1 << 24);
  };
  for (int i = 0; i < 600; ++i) {
    const double c = 100 + 10 * next();
    double h = c + next(), l = c - next();
    // Missing highs are 37 bars apart and missing lows 41, so even a window of 2 holds at least
    // one real high and one real low. Without that the expected value would be NaN, which
    // ASSERT_EQ never accepts.
    if (i % 37 == 5) h = N;
    if (i % 41 == 7) l = N;
    bars.push_back(core::Bar{uint64_t(i) * 60, c, h, l, c, 1, 0});
  }
  for (uint32_t n : {2u, 5u, 20u, 400u}) {
    std::vector<double> upper, lower, middle, k, d, raw;
    donchian_series(bars, n, upper, lower, middle);
    stochastic_series(bars, n, 3, 3, k, d, raw);
    // Starts at the first full window, which also keeps i + 1 - n from wrapping below zero.
    for (size_t i = n - 1; i < bars.size(); ++i) {
      // NaN is a neutral start here, because fmax and fmin return the other operand when one is
      // NaN.
      double hh = N, ll = N;
      for (size_t j = i + 1 - n; j <= i; ++j) {
        hh = std::fmax(hh, bars[j].high);
        ll = std::fmin(ll, bars[j].low);
      }
      // Exact equality is right for the extremes, as they are values picked from the bars and not
      // computed.
      ASSERT_EQ(upper[i], hh) << n << " " << i;
      ASSERT_EQ(lower[i], ll) << n << " " << i;
      const double want = hh - ll > 0 ? (bars[i].close - ll) / (hh - ll) * 100.0 : 50.0;
      ASSERT_EQ(raw[i], want) << n << " " << i;
    }
  }
}

TEST(IndicatorMath, ValueRanges) {
  using R = std::optional<std::pair<double, double>>;
  const std::vector<double> tens = {N, 10, 10}, hundreds = {100, 100}, nans = {N, N};
  // Equal values would give a range of no height, so it is widened: by 0.5 around 10 and around 0,
  // by 2 around 100.
  EXPECT_EQ(indicator_value_range(IndicatorKind::Sma, tens, {}, {}), (R{{9.5, 10.5}}));
  EXPECT_EQ(indicator_value_range(IndicatorKind::Sma, hundreds, {}, {}), (R{{98, 102}}));
  // With no finite value there is no range at all, although the RSI otherwise has the fixed range
  // 0 to 100.
  EXPECT_EQ(indicator_value_range(IndicatorKind::Rsi, nans, {}, {}), std::nullopt);
  EXPECT_EQ(indicator_value_range(IndicatorKind::Rsi, std::vector<double>{N, 42}, {}, {}), (R{{0, 100}}));
  EXPECT_EQ(indicator_value_range(IndicatorKind::Stochastic, std::vector<double>{3}, {}, {}), (R{{0, 100}}));
  EXPECT_EQ(indicator_value_range(IndicatorKind::Volume, {}, {}, {}), (R{{0, 1}}));
  auto macd = indicator_value_range(IndicatorKind::Macd, std::vector<double>{1, 2}, std::vector<double>{1.5},
                                    std::vector<double>{0.5});
  ASSERT_TRUE(macd);
  // The MACD's range takes in zero: 0 to 2, widened by a tenth of its height at both ends, gives
  // -0.2 to 2.2.
  EXPECT_DOUBLE_EQ(macd->first, -0.2);
  EXPECT_DOUBLE_EQ(macd->second, 2.2);
  // The MACD histogram is scanned, the lower band of the others is not.
  auto hist = indicator_value_range(IndicatorKind::Macd, std::vector<double>{1}, {}, std::vector<double>{-3});
  // From -3 to 1 the height is 4, so the margin is 0.4.
  EXPECT_DOUBLE_EQ(hist->first, -3.4);
  auto bands = indicator_value_range(IndicatorKind::Bollinger, std::vector<double>{5}, std::vector<double>{6},
                                     std::vector<double>{-100});
  ASSERT_TRUE(bands);
  // The -100 in the lower band is left out, so the range is 5 to 6 with a margin of 0.1.
  EXPECT_DOUBLE_EQ(bands->first, 4.9);
  EXPECT_DOUBLE_EQ(bands->second, 6.1);
  EXPECT_EQ(indicator_value_range(IndicatorKind::Sma, std::vector<double>{0, 0}, {}, {}), (R{{-0.5, 0.5}}));
}

TEST(IndicatorMath, ConfigsHash) {
  // The literals pin the hash itself: a change in the hashed fields, their order or the mixing
  // shows up here even when the comparisons below still hold. An empty list has a hash of its own,
  // not zero.
  EXPECT_EQ(indicator_configs_hash({}), 0xa8c7f832281a39c5ull);
  std::vector<IndicatorConfig> one = {IndicatorConfig{}};
  EXPECT_EQ(indicator_configs_hash(one), 0xb5945d66f00a541cull);
  auto recoloured = one;
  recoloured[0].color = settings::Rgba{1, 2, 3, 4};
  recoloured[0].width = 4;
  recoloured[0].params.profile_side = settings::ProfileSide::Right;
  // Colour, line width and the profile's side affect how an indicator looks and not its values, so
  // they must leave the hash alone.
  EXPECT_EQ(indicator_configs_hash(recoloured), indicator_configs_hash(one));
  auto hidden = one;
  hidden[0].visible = false;
  EXPECT_NE(indicator_configs_hash(hidden), indicator_configs_hash(one));
  auto pane = one;
  pane[0].pane = settings::IndicatorPane::Pane;
  EXPECT_NE(indicator_configs_hash(pane), indicator_configs_hash(one));
  IndicatorConfig rsi;
  rsi.kind = IndicatorKind::Rsi;
  std::vector<IndicatorConfig> ab = {IndicatorConfig{}, rsi}, ba = {rsi, IndicatorConfig{}};
  // The order of the list counts, so swapping two indicators changes the hash.
  EXPECT_NE(indicator_configs_hash(ab), indicator_configs_hash(ba));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
