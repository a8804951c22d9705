// Fixtures of the panel tests: the factory theme as drawing sees it, a small book, and lookups
// into what a frame pushed.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/settings/theme.h"
#include "korvid/ui/panels/common.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"

namespace korvid::ui::panels::testing {

// One measuring text layer (real fonts, no GL) for the test program, its queues emptied.
inline render::TextContext& fresh_text() {
  static const std::unique_ptr<render::TextContext> ctx = render::text_measure_context_new();
  ctx->queues = {};
  return *ctx;
}

inline UiMetrics factory_theme() { return render::derive_header_style(theme_values(settings::ThemeSettings{})); }

// Bids 100.00 down to 99.91 (10 + i), asks 100.01 up to 100.10 (20 + i); tick 0.01.
inline core::MarketState book_market(std::string symbol = "BTCUSDT") {
  core::MarketState m(std::move(symbol), "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  for (int i = 0; i < 10; ++i) {
    m.partial_book.bids[core::price_key(100.00 - 0.01 * i)] = static_cast<uint32_t>(10 + i);
    m.partial_book.asks[core::price_key(100.01 + 0.01 * i)] = static_cast<uint32_t>(20 + i);
  }
  m.revision = 1;
  return m;
}

inline bool same_rgb(const render::RectInstance& r, PackedRgba c) {
  const render::LinearColor l = render::rgba_to_linear(c);
  return std::abs(r.color[0] - l.r) < 1e-4f && std::abs(r.color[1] - l.g) < 1e-4f && std::abs(r.color[2] - l.b) < 1e-4f;
}
inline std::vector<render::RectInstance> rects_of(const DrawList& l, PackedRgba c) {
  std::vector<render::RectInstance> out;
  for (const auto& r : l.rects)
    if (same_rgb(r, c) && std::abs(r.color[3] - render::rgba_alpha(c) / 255.0f) < 1e-4f) out.push_back(r);
  return out;
}
inline const render::TextRun* run_with(const TextQueues& q, std::string_view text) {
  for (const auto& r : q.main)
    if (r.text == text) return &r;
  return nullptr;
}

}  // namespace korvid::ui::panels::testing
