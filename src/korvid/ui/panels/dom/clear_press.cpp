/*
 * Turns clear-bar presses and the two clear hotkeys into column resets. Each entry finds the DOM
 * under the pointer, adds its ladder through dom_at, picks one column or all of them, and calls
 * the reset functions. Those copy the market's per-price totals under short read locks and then
 * change the panel's own data. A plain column is restarted through `column_clears`; a period
 * column gets a new baseline in its entry of `col_buckets`, which refresh_col_buckets creates.
 */
#include "korvid/ui/panels/dom/clear_press.h"

#include <algorithm>

#include "korvid/settings/enum_desc.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/dom/clear_bar.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::dom {

using namespace trade_entry;

using settings::DomColumnKind;

namespace {

spdlog::logger& lg() { return log::get("korvid::ui::render::app::dom_clear_click"); }

// The same kinds for which dom_clear_bar_buttons makes an "X" and dom_column_clear returns true; a
// new clearable kind has to be added in all three places.
bool accumulating(DomColumnKind k) {
  return k == DomColumnKind::VolumeSession || k == DomColumnKind::Delta || k == DomColumnKind::TradesBid ||
         k == DomColumnKind::TradesAsk || k == DomColumnKind::Trades;
}

struct Cluster {
  std::string symbol;
  core::LevelVolumeMap volumes;
};

// The instrument's per-price totals now; empty without a symbol, a market or a usable lock.
Cluster cluster_snapshot(UiContext& ui, uint64_t panel_id) {
  // An empty symbol tells the caller that the panel was not resolved. A symbol with empty volumes
  // means the panel was found, but its market was not, could not be read, or has no trades yet.
  Cluster c;
  uint8_t venue = kit::kNoVenue;
  {
    // Both locks end with this block, before the market lock is taken; only the symbol and the
    // venue are carried out of it.
    auto st = ui.shared_handles().settings->read();
    auto ws = ui.shared_handles().workspace->read();
    if (st.poisoned() || ws.poisoned()) return c;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || p->kind != model::PanelKind::Dom) return c;
    c.symbol = p->symbol;
    venue = kit::account_venue(st->connection.items, *p);
  }
  if (c.symbol.empty()) return c;
  auto m = ui.shared_handles().market_store->read();
  if (m.poisoned()) return c;
  if (const core::MarketState* market = kit::instrument_for_panel_locked(*m, venue, c.symbol))
    c.volumes = market->traded_volumes;
  return c;
}

DomPanelData& dom_data(DomViews& views, uint64_t panel_id) {
  return views[panel_id].dom;
}

// Must match the key refresh_col_buckets builds from the same column, or the lookup in
// dom_reset_period_baseline finds no bucket.
ColBucketKey period_key(const settings::ColumnConfig& c) {
  return ColBucketKey{c.period_sec.value_or(0), c.kind, c.load_history};
}

struct DomAtPoint {
  DomHit hit;
  DomLadder ladder;
};

// Gives a value only when both the hit and its ladder exist, so callers can use the settings and
// the layout without further checks.
std::optional<DomAtPoint> dom_at(UiContext& ui, DomViews& views, std::optional<DomHit> hit) {
  if (!hit) return std::nullopt;
  auto ladder = dom_ladder_of(ui, views, *hit);
  if (!ladder) return std::nullopt;
  return DomAtPoint{std::move(*hit), std::move(*ladder)};
}

}  // namespace

// Rebases a bucket that already exists; it never creates one. `bucket_start` is left as it is, so
// refresh_col_buckets still sees the bucket as current and keeps the new baseline until the period
// turns. With a period of 3600, a reset at 5000 holds until 7200.
void dom_reset_period_baseline(UiContext& ui, DomViews& views, uint64_t panel_id, const ColBucketKey& key) {
  Cluster c = cluster_snapshot(ui, panel_id);
  if (c.symbol.empty()) return;
  DomPanelView* rt = views.find(panel_id);
  if (rt == nullptr) return;
  auto b = rt->col_buckets.find(key);
  if (b == rt->col_buckets.end()) return;
  ColVolumes fresh;
  for (const auto& [price, v] : c.volumes) fresh[price] = ColVolume{v.total, v.sell, v.buy};
  b->second.baseline = std::move(fresh);
  // What was seeded from history lies before the new baseline.
  b->second.seed.clear();
  ++rt->dom.period_windows_changes;
}

// A column kind that does not accumulate is ignored. A period column is handed to its bucket and
// leaves `column_clears` alone.
void dom_reset_column(UiContext& ui, DomViews& views, uint64_t panel_id, size_t index, const settings::ColumnConfig& column) {
  if (!accumulating(column.kind)) return;
  if (column.period_sec) return dom_reset_period_baseline(ui, views, panel_id, period_key(column));
  const Cluster c = cluster_snapshot(ui, panel_id);
  DomPanelData& d = dom_data(views, panel_id);
  const bool ok = dom_column_clear(d.column_clears, d.column_clears_changes, index, column, c.volumes);
  lg().info("dom clear: panel={} col={} {} symbol={} keys={} ok={}", panel_id, index, settings::enum_text(column.kind),
            c.symbol, c.volumes.size(), ok);
  ui.redraw_all();
}

// One snapshot serves every column cleared in the loop, so they all restart from the same moment.
// Period columns pass through that loop too, with an empty baseline, and then have their buckets
// rebased from a fresh snapshot each.
void dom_reset_all_columns(UiContext& ui, DomViews& views, uint64_t panel_id, const std::vector<settings::ColumnConfig>& columns) {
  const Cluster c = cluster_snapshot(ui, panel_id);
  std::vector<ColBucketKey> periods;
  for (const auto& col : columns)
    if (col.period_sec) periods.push_back(period_key(col));
  DomPanelData& d = dom_data(views, panel_id);
  for (size_t i = 0; i < columns.size(); ++i)
    if (accumulating(columns[i].kind))
      dom_column_clear(d.column_clears, d.column_clears_changes, i, columns[i], c.volumes);
  lg().info("dom clear: panel={} symbol={} keys={} columns={} ok={}", panel_id, c.symbol, c.volumes.size(),
            columns.size(), !columns.empty());
  for (const auto& k : periods) dom_reset_period_baseline(ui, views, panel_id, k);
  ui.redraw_all();
}

namespace {

// False lets the press go on to other handlers: no DOM there, the bar switched off, or a point
// outside the buttons. The PnL button matches neither branch below, so it takes the press and
// resets nothing.
bool clear_bar_click(UiContext& ui, DomViews& views, std::optional<DomHit> hit, float x, float y) {
  auto d = dom_at(ui, views, std::move(hit));
  if (!d || !d->ladder.settings.dom.show_clear_bar) return false;
  const auto& columns = d->ladder.settings.dom.columns;
  const auto buttons = dom_clear_bar_buttons(d->ladder.layout, columns);
  const uint8_t i = dom_clear_bar_hit(buttons, x, y);
  if (i == 255) return false;
  const ClearBarButton& b = buttons[i];
  if (b.kind == 0 && b.column < columns.size()) dom_reset_column(ui, views, d->hit.panel.id, b.column, columns[b.column]);
  if (b.kind == 1) dom_reset_all_columns(ui, views, d->hit.panel.id, columns);
  return true;
}

}  // namespace

bool dom_clear_bar_click(UiContext& ui, DomViews& views, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  return clear_bar_click(ui, views, dom_row_at_point(ui, os, x, y, os_id), x, y);
}

bool dom_clear_bar_click_link(UiContext& ui, DomViews& views, const PressContext& ctx) {
  return clear_bar_click(ui, views, dom_hit_under(ui, ctx.panel, ctx.window, ctx.y), ctx.x, ctx.y);
}

// Works on the column under the cursor at any height the hit accepts and does not look at
// `show_clear_bar`.
void dom_clear_bar_hotkey(UiContext& ui, DomViews& views, const KeyContext& k) {
  if (!k.os) return;
  const float x = k.os->cursor[0], y = k.os->cursor[1];
  auto d = dom_at(ui, views, dom_hit_under(ui, k.panel, k.window, y));
  if (!d) return;
  const auto& columns = d->ladder.settings.dom.columns;
  // The loop stops at the shortest of the three arrays, because the columns and the layout are
  // indexed together.
  const size_t n = std::min(columns.size(), std::min(d->ladder.layout.xs.size(), d->ladder.layout.widths.size()));
  for (size_t i = 0; i < n; ++i) {
    // The right edge is excluded, so a shared border belongs to the right-hand column: with x 100
    // and width 50, a cursor at 150 is in the next one.
    if (x >= d->ladder.layout.xs[i] && x < d->ladder.layout.xs[i] + d->ladder.layout.widths[i])
      return dom_reset_column(ui, views, d->hit.panel.id, i, columns[i]);
  }
}

void dom_clear_bar_key(UiContext& ui, DomViews& views, const KeyContext& k) {
  if (!k.os) return;
  auto d = dom_at(ui, views, dom_hit_under(ui, k.panel, k.window, k.os->cursor[1]));
  if (d) dom_reset_all_columns(ui, views, d->hit.panel.id, d->ladder.settings.dom.columns);
}

}  // namespace korvid::ui::panels::dom
