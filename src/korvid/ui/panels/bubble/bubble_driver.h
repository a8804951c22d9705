// The bubble-DOM panel's per-frame model driver: resets on an instrument change, keeps the
// ladder centred (or where the user scrolled it), rebuilds the model only when its view key
// changes, and turns what happened since the last frame into ribbon signals (newest 64).
//
// The model, its key and its build belong to the bubble panel; the driver takes them through
// a Builder with:
//   using Market; using Model; using Key (equality compared);
//   std::optional<double> centre_price(const Market&, bool by_spread);
//   double tick(const Market&);
//   std::vector<BubblePrint> prints(const Market&);          // ring order
//   std::optional<double> last_price(const Market&);         // current bar's close, else the last bar's
//   Key view_key(const Market&, const ViewInputs&);
//   Model build(const Market&, const ViewInputs&);
// and a Model with: std::vector<BubbleRow> rows; std::vector<std::uint8_t> levels, icebergs;
// std::int64_t first_row, last_row; std::optional<std::uint64_t> reference_time;
// std::int32_t row_shift.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/price.h"
#include "korvid/settings/bubble_dom.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/panels/bubble/bubble_view.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::bubble {

using BubbleSignal = texts::RibbonNotification;
inline constexpr std::size_t kBubbleSignalsKept = 64;
inline constexpr std::uint32_t kFramesBeforeEmptyModel = 121;

struct BubblePrint {
  std::uint64_t sec = 0;
  std::uint16_t ms = 0;
  double price = 0;
  std::uint64_t qty = 0;
};
struct BubbleRow {
  double price = 0;
  std::uint32_t qty1 = 0, qty2 = 0;
};
struct ViewInputs {
  std::uint32_t tick_group = 1;
  std::uint32_t rows = 1;         // 1..200
  std::int32_t row_offset = 0;    // g
  std::uint64_t now = 0;
  std::uint32_t footprint_columns = 0;  // at most 10
  std::uint64_t scrollback = 0;
};

template <class Model, class Key>
struct BubbleRuntimeOf : BubbleViewState {
  std::optional<Model> model;  // none: not built yet
  std::optional<Key> key;
  std::string symbol;
  std::optional<std::int64_t> anchor_row;
  std::int32_t manual_row_scroll = 0;
  std::uint64_t scrollback_buckets = 0;
  std::uint32_t frames_without_market = 0;
  bool pointer_over = false;
  bool scrolled_by_user = false;
  std::optional<double> last_price;
  std::optional<BubblePrint> print_marker;
  std::map<std::uint64_t, std::uint8_t> level_flags;
  std::vector<std::uint64_t> iceberg_prices;
  std::vector<BubbleSignal> signals;  // oldest first
};

template <class Model, class Key>
void bubble_runtime_reset(BubbleRuntimeOf<Model, Key>& rt, std::string_view symbol) {
  rt = BubbleRuntimeOf<Model, Key>{};
  rt.symbol = std::string(symbol);
}

// Price in 1e-5 units, rounded, saturating.
inline std::uint64_t bubble_price_key(double price) { return core::price_key(price); }

inline std::int32_t clamp_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

template <class Builder>
const typename Builder::Model* bubble_dom_frame_model(
    BubbleRuntimeOf<typename Builder::Model, typename Builder::Key>& rt, Builder& b,
    const typename Builder::Market* market, std::string_view symbol, const settings::BubbleDomSettings& s,
    std::uint32_t tick_group, std::uint32_t rows, std::uint64_t now, std::uint32_t footprint_columns) {
  if (symbol != rt.symbol) bubble_runtime_reset(rt, symbol);
  std::vector<BubbleSignal> raised;
  const auto signal = [&](double price, std::uint64_t qty, std::uint8_t kind) {
    raised.push_back({price, qty, static_cast<std::int64_t>(now), kind});
  };
  const std::uint32_t group = std::max<std::uint32_t>(tick_group, 1);

  if (!market) {
    rt.frames_without_market = sat_add<std::uint32_t>(rt.frames_without_market, 1);
    if (rt.frames_without_market >= kFramesBeforeEmptyModel && rt.model && !rt.model->rows.empty()) {
      rt.model.reset();
      rt.key.reset();
    }
  } else {
    // Centring.
    const double tick = b.tick(*market);
    std::uint64_t t = 1000;
    if (tick > 0) t = std::max<std::uint64_t>(std::isinf(tick) ? 1 : core::price_key(tick), 1);
    const std::uint64_t step = sat_mul<std::uint64_t>(t, group);
    const bool by_spread =
        s.center_method ? *s.center_method == settings::CenterMethod::BestPrices : s.center_by_spread;
    const bool autoc = s.auto_center && !rt.scrolled_by_user && !rt.pointer_over;
    std::int32_t g = rt.manual_row_scroll;
    if (auto price = b.centre_price(*market, by_spread)) {
      const double p = core::signed_price_units(*price);
      const std::int64_t mid = saturating_trunc<std::int64_t>(std::floor(p / static_cast<double>(step)));
      std::int64_t w;
      if (autoc && !rt.anchor_row) {
        w = mid;
      } else if (autoc) {
        const bool left = rt.model && !rt.model->rows.empty() && (mid > rt.model->first_row || mid < rt.model->last_row);
        w = left ? mid : *rt.anchor_row;
      } else {
        w = rt.anchor_row.value_or(mid);
      }
      rt.anchor_row = w;
      std::int64_t diff;
      if (__builtin_sub_overflow(w, mid, &diff)) diff = w > mid ? INT64_MAX : INT64_MIN;
      const std::int32_t x = clamp_i32(diff);
      g = autoc ? x : clamp_i32(static_cast<std::int64_t>(rt.manual_row_scroll) + x);
    }
    rt.frames_without_market = 0;

    // Model.
    ViewInputs in{group, std::clamp<std::uint32_t>(rows, 1, 200), g, now, std::min<std::uint32_t>(footprint_columns, 10),
                  rt.scrollback_buckets};
    auto key = b.view_key(*market, in);
    if (!(rt.model && rt.key && *rt.key == key)) {
      auto fresh = b.build(*market, in);
      if (!(fresh.rows.empty() && rt.model && !rt.model->rows.empty())) {
        const std::int32_t shift = fresh.row_shift;
        rt.model = std::move(fresh);
        rt.key = std::move(key);
        if (!autoc) rt.manual_row_scroll = clamp_i32(static_cast<std::int64_t>(rt.manual_row_scroll) + shift);
      }
    }

    // Big ticks.
    if (s.print_big_qty != 0 && rt.model) {
      const auto ref = rt.model->reference_time;
      const std::uint64_t cutoff = ref && *ref >= 180 ? *ref - 180 : 0;
      const auto prints = b.prints(*market);
      std::optional<BubblePrint> newest;
      const auto later = [](const BubblePrint& a, const BubblePrint& c) {
        return a.sec != c.sec ? a.sec > c.sec : a.ms > c.ms;
      };
      for (const auto& p : prints) {
        const bool fresh = rt.print_marker ? later(p, *rt.print_marker) : p.sec >= cutoff;
        if (fresh && p.qty >= s.print_big_qty) signal(p.price, p.qty, 4);
        if (!newest || later(p, *newest)) newest = p;
      }
      if (newest) rt.print_marker = newest;
    }
  }

  // Row flags, with or without a market.
  std::map<std::uint64_t, std::uint8_t> levels;
  std::vector<std::uint64_t> icebergs;
  if (rt.model) {
    const auto& m = *rt.model;
    for (std::size_t i = 0; i < m.rows.size(); ++i) {
      const auto& row = m.rows[i];
      const std::uint64_t key = bubble_price_key(row.price);
      const std::uint64_t qty = std::uint64_t{row.qty1} + row.qty2;
      if (i < m.levels.size() && m.levels[i] != 0) {
        levels[key] = m.levels[i];
        auto prev = rt.level_flags.find(key);
        if (m.levels[i] > (prev == rt.level_flags.end() ? 0 : prev->second))
          signal(row.price, qty, m.levels[i] == 1 ? 0 : 1);
      }
      if (i < m.icebergs.size() && m.icebergs[i] == 1) {
        icebergs.push_back(key);
        if (std::find(rt.iceberg_prices.begin(), rt.iceberg_prices.end(), key) == rt.iceberg_prices.end())
          signal(row.price, qty, 2);
      }
    }
  }

  // Signal levels crossed by the last price.
  if (market) {
    if (auto p = b.last_price(*market)) {
      if (rt.last_price)
        for (double level : values_in_range(rt.signal_levels, *rt.last_price, *p)) signal(level, 0, 3);
      rt.last_price = *p;
    }
  }

  rt.level_flags = std::move(levels);
  rt.iceberg_prices = std::move(icebergs);
  rt.signals.insert(rt.signals.end(), raised.begin(), raised.end());
  if (rt.signals.size() > kBubbleSignalsKept)
    rt.signals.erase(rt.signals.begin(), rt.signals.end() - static_cast<std::ptrdiff_t>(kBubbleSignalsKept));
  return rt.model ? &*rt.model : nullptr;
}

}  // namespace korvid::ui::panels::bubble
