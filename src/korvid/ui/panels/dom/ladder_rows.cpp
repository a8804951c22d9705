/*
 * Keeps the DOM ladders' per-frame row state: which row is hovered, how far its fade has run and
 * which anchor each ladder is drawn from. Hit tests and anchoring go through the same leaf layout,
 * built from the panel's effective settings and stored scroll. The hover pass writes the dock's
 * hover table before the bodies, and the animation pass reads its time stamps afterwards to decide
 * whether another frame is needed. Scroll normalizing stands apart and trades pixel offset for
 * whole index rows.
 */
#include "korvid/ui/panels/dom/ladder_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/panels/dom/views.h"

namespace korvid::ui::panels::dom {

namespace {

// The ladder of DOM panel `p` laid out in its whole leaf `leaf`, as the body draws it.
common::DomLadderLayout leaf_ladder(const DomViews& views, const model::PanelState& p, const render::Rect& leaf,
                                    const settings::DomPanelSettings& s) {
  // The chrome is taken off the leaf first, so hit tests and row counts work on the content rect
  // and not on the whole leaf.
  const render::Rect content = dock::to_rect(dock::panel_content_rect(p, {leaf.x, leaf.y, leaf.w, leaf.h}));
  return common::dom_ladder_layout(content, s, dom_view_scroll(views, p.id));
}

constexpr std::int64_t kIndexMax = std::numeric_limits<std::int64_t>::max();

// Whole rows to move so that `excess` px (> 0) are used up: ceil(excess / b), at least 1,
// saturated to the index range.
std::int64_t rows_for(double excess, double b) {
  // The floor of 1 covers a quotient so small that it underflows to 0; the cap comes before a cast
  // that would overflow.
  const double k = std::max(1.0, std::ceil(excess / b));
  return k >= 9.2e18 ? kIndexMax : static_cast<std::int64_t>(k);
}

}  // namespace

bool dom_price_out_of_view(const DomPanelView* rt, uint32_t tick_group, double price, double step, float row_h,
                           uint64_t rows, uint64_t levels) {
  if (rt == nullptr || !rt->ladder_anchor || !(row_h > 0)) return false;
  // In wide integers: anchors and levels can lie anywhere in their ranges.
  const double scrolled = std::floor(static_cast<double>(rt->ladder_scroll) / row_h);
  // The clamp keeps the cast defined for a huge scroll; a scroll that is not finite counts as
  // none.
  const __int128 rows_scrolled =
      std::isfinite(scrolled) ? static_cast<__int128>(std::clamp(scrolled, -9.0e18, 9.0e18)) : 0;
  const __int128 row = ladder_price_row(price, step, tick_group);
  // Rows run downward from the highest price, and scrolling down lowers the top. With anchor
  // 12306, 50 levels, 20 rows and a scroll of 36 px at 18 px a row, top is 12306 - 2 - 1 + 50 =
  // 12353, so rows 12334 to 12353 count as in view.
  const __int128 top = static_cast<__int128>(*rt->ladder_anchor) - rows_scrolled - 1 + static_cast<__int128>(levels);
  return row > top || row < top - static_cast<__int128>(rows) + 1;
}

std::optional<uint64_t> dom_frame_hovered_row(const DomViews& views, const model::PanelState& p,
                                              const render::Rect& leaf, const settings::Settings& s, float px,
                                              float py) {
  return common::dom_row_under(leaf_ladder(views, p, leaf, model::effective_dom_settings(p, s)), px, py);
}

void ladder_anchors(kit::UiContext& ui, DomViews& views, const model::Workspace& ws, const model::WindowState& w,
                    const std::vector<model::DockLeafRect>& leaves, const settings::Settings& snapshot,
                    const core::MarketStore& market) {
  std::unordered_set<uint64_t> done;
  for (const model::DockLeafRect& leaf : leaves) {
    // Visibility is tested first, so a hidden leaf does not mark its panel as done and a later
    // visible leaf of the same panel still gets its turn.
    if (!leaf.visible || !done.insert(leaf.panel_id).second) continue;
    const model::PanelState* p = model::panel_by_id(w.panels, leaf.panel_id);
    if (p == nullptr || p->kind != model::PanelKind::Dom) continue;
    const core::MarketState* m = kit::panel_instrument(snapshot, ws, market, *p);
    // Without partial-book asks the stored anchor stays as it is. With them, this is the same ask
    // that ladder_center_anchor picks, since it looks at the partial book first.
    if (m == nullptr || m->partial_book.asks.empty()) continue;
    const double price = core::key_price(m->partial_book.asks.begin()->first);
    const settings::DomPanelSettings s = model::effective_dom_settings(*p, snapshot);
    const common::DomLadderLayout l = leaf_ladder(views, *p, dock::to_rect(leaf.rect), s);
    // One row or none fits: nothing to centre.
    if (l.count.fit < 2) continue;
    const uint64_t rows = l.count.fit, levels = l.count.n;
    auto anchor_now = [&] { views[p->id].ladder_anchor = ladder_center_anchor(p->tick_group, m, levels, rows); };
    DomPanelView* v = views.find(p->id);
    if (v != nullptr && v->view_moved) {
      if (s.dom.auto_center_delay_sec > 0) {
        // Until the delay after the user's scroll has run out, the panel is skipped whole, so
        // neither auto-centring nor the out-of-view test below can pull the ladder back.
        if (!dom_view_take_due(views, p->id, s.dom.auto_center_delay_sec, 0, ui.time_source())) continue;
      } else {
        v->view_moved = false;
        v->view_moved_at.reset();
      }
      // Tested against the scroll the user left. A price still among the rows leaves the view's
      // transient state alone.
      if (dom_price_out_of_view(v, p->tick_group, price, m->tick_size, l.row_h, rows, levels))
        dom_view_clear_transient(*v);
    }
    const DomPanelView* rt = v;
    // The same view entry, read again below with whatever the step above changed in it; null when
    // the panel has no entry yet, which leads to a first anchor.
    if (s.dom.auto_center) {
      anchor_now();
    } else if (rt == nullptr || !rt->ladder_anchor ||
               dom_price_out_of_view(rt, p->tick_group, price, m->tick_size, l.row_h, rows, levels)) {
      anchor_now();
    }
  }
}

// The rows are equal, so whole-row steps are counted by division instead of walked one by
// one (a wild offset or a tiny row would otherwise loop for ages), and the index saturates.
LadderScroll ladder_scroll_normalize(float offset, std::int64_t index, float row_extent, std::uint64_t total,
                                     std::uint64_t visible) {
  if (!(row_extent > 0) || !std::isfinite(row_extent) || total == 0 || !std::isfinite(offset)) return {index, 0};
  const double b = row_extent;
  // The largest offset, with the last full page showing: 50 rows, 20 visible, 18 px each give 540.
  // It is 0 when the whole list fits.
  const double g = static_cast<double>(total > visible ? total - visible : 0) * b;
  double f = offset;
  if (f > g) {
    // Past the end, the index drops by k rows and the offset by k row heights, so the picture does
    // not jump. With that limit of 540, offset 600 at index 100 has 60 px too much: k is 4, giving
    // index 96 and offset 528.
    const std::int64_t k = rows_for(f - g, b);
    // Too few rows are left to step down: the index stops at 0, or stays where it is when already
    // negative, and the offset rests at its limit. From index 2 the example above ends at 0 and
    // 540.
    if (index <= 0 || k > index) return {std::min<std::int64_t>(0, index), static_cast<float>(g)};
    index -= k;
    f -= static_cast<double>(k) * b;
  }
  if (f < 0) {
    // The mirror case: offset -10 at index 100 becomes index 101 and offset 8.
    const std::int64_t k = rows_for(-f, b);
    f = std::max(0.0, f + static_cast<double>(k) * b);  // 0 only when the count saturated
    // Only a positive index can overflow here, as k is at most the index maximum.
    index = index > 0 && k > kIndexMax - index ? kIndexMax : index + k;
  }
  return {index, static_cast<float>(f)};
}

namespace {
constexpr uint64_t kHoverRows = 200;
}

float row_hover_intensity(const dock::RowHover& h, Instant now, uint32_t anim_ms) {
  const float target = h.target >= 0.5f ? 1.0f : 0.0f;
  if (anim_ms == 0) return target;
  const double elapsed_ms = std::chrono::duration<double, std::milli>(now - h.at).count();
  // With a fade of 100 ms, 25 ms after the change a row lighting up is at 0.25 and one going dark
  // at 0.75. The clamp also covers a stamp later than now.
  const float f = static_cast<float>(std::clamp(elapsed_ms / anim_ms, 0.0, 1.0));
  return target == 1.0f ? f : 1.0f - f;
}

void dom_frame_prepare(kit::UiContext& ui, const DomViews& dom, const kit::RoomFrame& f) {
  dock::DockState& views = ui.dock_views();
  const model::WindowState& w = f.window;
  // A pending drag counts as well, so rows stop lighting up before the drag itself is active.
  const bool gesture = views.drag.active() || views.pending_drag.has_value() || views.divider_drag.has_value();
  std::unordered_set<uint64_t> visible;
  for (const model::DockLeafRect& leaf : f.leaves) {
    if (!leaf.visible) continue;
    const model::PanelState* p = model::panel_by_id(w.panels, leaf.panel_id);
    if (p == nullptr) continue;
    visible.insert(p->id);
    std::optional<uint64_t> row;
    if (!f.pointer_owned && !gesture && p->kind == model::PanelKind::Dom)
      row = dom_frame_hovered_row(dom, *p, dock::to_rect(leaf.rect), f.settings, f.pointer[0], f.pointer[1]);
    // Runs for panels of other kinds and with no row too: that is what starts the fade-out of a
    // row lit earlier.
    kit::row_hover_update(views, p->id, row.value_or(0), row.has_value(), kHoverRows, ui.time_source());
  }
  // Collected first and updated afterwards, because the update works on the very table being
  // walked. Ids that are not panels of this window are left alone.
  std::vector<uint64_t> hidden;
  for (const auto& [id, table] : views.row_hover)
    if (!visible.count(id) && w.panels.count(id)) hidden.push_back(id);
  for (uint64_t id : hidden) kit::row_hover_update(views, id, 0, false, kHoverRows, ui.time_source());
}

void dom_frame_animating(kit::UiContext& ui, const kit::RoomFrame& f, kit::RoomFollowUp& out) {
  const uint32_t anim_ms = f.settings.dom.row_hover_anim_ms;
  // The flag is only ever raised here, so a request made by an earlier step is kept.
  if (anim_ms == 0 || out.soon) return;
  const Instant now = ui.time_source().now();
  const auto window = std::chrono::milliseconds(anim_ms);
  const dock::DockState& views = ui.dock_views();
  for (const auto& [id, p] : f.window.panels) {
    if (p.kind != model::PanelKind::Dom) continue;
    const auto table = views.row_hover.find(id);
    if (table == views.row_hover.end()) continue;
    for (const auto& [row, h] : table->second) {
      // The same span after which row_hover_intensity reaches its end value; one row still inside
      // it is enough to ask for a frame.
      if (now - h.at >= window) continue;
      out.soon = true;
      return;
    }
  }
}

void dom_frame_prepare_market(kit::UiContext& ui, DomViews& views, const kit::RoomFrame& f,
                              const core::MarketStore& market) {
  ladder_anchors(ui, views, f.workspace, f.window, f.leaves, f.settings, market);
}

}  // namespace korvid::ui::panels::dom
