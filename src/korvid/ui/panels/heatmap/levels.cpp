/*
 * Applies bid and ask changes to a map keyed by price, places the heatmap image on its plot, and
 * tests a level's size against a threshold. Placement clips the rectangle and the texture range
 * together, so a partly visible image isn't squeezed.
 */
#include "korvid/ui/panels/heatmap/levels.h"

#include <algorithm>
#include <cmath>

#include "korvid/core/price.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::heatmap {

void apply_level_changes(LevelMap& levels, std::span<const LevelChange> changes) {
  for (const auto& c : changes) {
    // A level stays while either side has size; only both at zero remove it.
    if (c.bid != 0 || c.ask != 0) levels.insert_or_assign(c.price, std::pair{c.bid, c.ask});
    else levels.erase(c.price);
  }
}

ImagePlacement heatmap_image_rect(const PriceView& view, const RasterGeometry& g, std::uint64_t tick) {
  ImagePlacement out;
  if (g.rows == 0 || g.columns == 0) return out;
  const std::uint64_t group = std::max<std::uint32_t>(g.price_group, 1);
  const std::uint64_t t = std::max<std::uint64_t>(tick, 1);
  const std::uint64_t top = sat_add<std::uint64_t>(g.top_index, 1);
  // Top index 109 with 5 rows of group 2 spans ticks 110 down to 100, stopping at 0.
  const std::uint64_t bottom = sat_sub(top, sat_mul<std::uint64_t>(g.rows, group));
  const double hi = core::key_price(sat_mul(top, t));
  const double lo = core::key_price(sat_mul(bottom, t));
  const double span = view.high - view.low;
  const bool spans = span > 0 && std::isfinite(span);
  auto frac = [&](double edge) {
    // An unusable range puts both edges at the middle, and the empty height below then returns not
    // found.
    if (!spans || std::isinf(edge)) return 0.5;
    return (view.high - edge) / span;
  };
  const render::Rect& p = view.plot;
  const float y_hi = p.y + p.h * static_cast<float>(frac(hi));
  const float y_lo = p.y + p.h * static_cast<float>(frac(lo));
  if (!(y_lo > y_hi)) return out;
  const float tt = std::max(y_hi, p.y), b = std::min(y_lo, p.y + p.h);
  if (!(tt < b)) return out;
  out.found = true;
  out.rect = {p.x, tt, p.w, b - tt};
  out.v_top = (tt - y_hi) / (y_lo - y_hi);
  out.v_bottom = (b - y_hi) / (y_lo - y_hi);
  out.u_left = 0;
  const float cols = static_cast<float>(g.columns);
  // Ten columns with the newest 0.25 filled end at 9.25 / 10 = 0.925.
  out.u_right = std::clamp((cols - 1 + g.filled) / cols, 0.0f, 1.0f);
  return out;
}

bool heatmap_level_over_threshold(const HeatLevel& level, std::uint64_t threshold) {
  if (threshold == 0 || level.samples < 6) return false;
  const float big = static_cast<float>(std::max(level.bid, level.ask));
  return big / static_cast<float>(threshold) >= 1.0f;
}

}  // namespace korvid::ui::panels::heatmap
