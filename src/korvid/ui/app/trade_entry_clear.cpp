/*
 * Restarts the running volume of DOM ladder columns, from a click on the ladder's clear bar or
 * from a hotkey acting at the cursor. Both paths first turn a point into a copied panel, its
 * effective settings and its layout, then reset one column or all of them. The market's own totals
 * stay untouched: a reset takes a snapshot of the per-price totals and keeps it in the panel's
 * runtime. Columns with a period keep theirs as the baseline of a shared bucket, the others as a
 * clear recorded by column index.
 */
#include "korvid/ui/app/trade_entry_clear.h"

#include <algorithm>

#include "korvid/settings/enum_desc.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/trade_entry_common.h"
#include "korvid/ui/app/trade_entry_dom.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/dom/clear_bar.h"
#include "korvid/ui/panels/dom/layout.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

using settings::DomColumnKind;

namespace {

spdlog::logger& lg() { return log::get("korvid::ui::render::app::dom_clear_click"); }

// The kinds a reset applies to. A single reset of another kind does nothing, and a reset of all
// columns records no clear for it.
bool accumulating(DomColumnKind k) {
  return k == DomColumnKind::VolumeSession || k == DomColumnKind::Delta || k == DomColumnKind::TradesBid ||
         k == DomColumnKind::TradesAsk || k == DomColumnKind::Trades;
}

struct Cluster {
  std::string symbol;
  core::LevelVolumeMap volumes;
};

// The instrument's per-price totals now; empty without a symbol, a market or a usable lock.
Cluster cluster_snapshot(App& app, uint64_t panel_id) {
  Cluster c;
  uint8_t venue = kit::kNoVenue;
  {
    // Symbol and venue are copied out so that both locks end with this block, before the market
    // store is locked.
    auto st = app.handles.settings->read();
    auto ws = app.handles.workspace->read();
    if (st.poisoned() || ws.poisoned()) return c;
    const model::PanelState* p = model::workspace_panel(*ws, panel_id);
    if (!p || p->kind != model::PanelKind::Dom) return c;
    c.symbol = p->symbol;
    venue = kit::account_venue(st->connection.items, *p);
  }
  if (c.symbol.empty()) return c;
  auto m = app.handles.market_store->read();
  if (m.poisoned()) return c;
  if (const core::MarketState* market = kit::instrument_for_panel_locked(*m, venue, c.symbol))
    c.volumes = market->traded_volumes;
  return c;
}

panels::DomPanelData& dom_data(App& app, uint64_t panel_id) {
  return panel_runtime_new(app.panel_views, panel_id, app.clock->system_now()).dom;
}

// Columns with equal period, kind and history flag share one key, so resetting one of them resets
// its twins too. A missing period counts as 0.
dock::ColBucketKey period_key(const settings::ColumnConfig& c) {
  return dock::ColBucketKey{c.period_sec.value_or(0), c.kind, c.load_history};
}

struct DomAtPoint {
  DomHit hit;
  settings::DomPanelSettings settings;
  panels::DomLadderLayout layout;
};

std::optional<DomAtPoint> dom_at(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  auto st = settings_copy(app);
  if (!st) return std::nullopt;
  auto hit = dom_row_at_point(app, os, x, y, os_id);
  if (!hit) return std::nullopt;
  DomAtPoint d{std::move(*hit), {}, {}};
  d.settings = model::effective_dom_settings(d.hit.panel, *st);
  float scroll = 0;
  // A panel without runtime state is laid out unscrolled. The scroll has to match the ladder's,
  // because the hit tests below rely on this layout.
  if (auto it = app.panel_views.runtime.find(d.hit.panel.id); it != app.panel_views.runtime.end())
    scroll = it->second.ladder_scroll;
  const uint64_t n = panels::dom_row_count(d.hit.body, d.settings).n;
  d.layout = panels::dom_ladder_layout(d.hit.body, d.settings, n, scroll, d.settings.dom.show_clear_bar);
  return d;
}

}  // namespace

// Makes the current totals the zero point of one bucket. With 40 traded at a price now, a later
// total of 55 stands 15 above the baseline. Without a symbol, a runtime or an existing bucket
// nothing changes, and no bucket is created here.
void dom_reset_period_baseline(App& app, uint64_t panel_id, const dock::ColBucketKey& key) {
  Cluster c = cluster_snapshot(app, panel_id);
  if (c.symbol.empty()) return;
  auto rt = app.panel_views.runtime.find(panel_id);
  if (rt == app.panel_views.runtime.end()) return;
  auto b = rt->second.col_buckets.find(key);
  if (b == rt->second.col_buckets.end()) return;
  dock::ColVolumes fresh;
  // The values are positional: total, then sell, then buy.
  for (const auto& [price, v] : c.volumes) fresh[price] = dock::ColVolume{v.total, v.sell, v.buy};
  b->second.baseline = std::move(fresh);
  // What was seeded from history lies before the new baseline.
  b->second.seed.clear();
  ++rt->second.dom.period_windows_changes;
}

// `index` must be the position of `column` in the configured list, the numbering the reset of all
// columns uses as well.
void dom_reset_column(App& app, uint64_t panel_id, size_t index, const settings::ColumnConfig& column) {
  if (!accumulating(column.kind)) return;
  if (column.period_sec) return dom_reset_period_baseline(app, panel_id, period_key(column));
  const Cluster c = cluster_snapshot(app, panel_id);
  panels::DomPanelData& d = dom_data(app, panel_id);
  const bool ok = panels::dom_column_clear(d.column_clears, d.column_clears_changes, index, column, c.volumes);
  lg().info("dom clear: panel={} col={} {} symbol={} keys={} ok={}", panel_id, index, settings::enum_text(column.kind),
            c.symbol, c.volumes.size(), ok);
  request_redraw_all_windows(app);
}

void dom_reset_all_columns(App& app, uint64_t panel_id, const std::vector<settings::ColumnConfig>& columns) {
  // One snapshot serves all the indexed clears, so they start from the same totals. The period
  // resets further down take their own. A key listed twice is merely reset again.
  const Cluster c = cluster_snapshot(app, panel_id);
  std::vector<dock::ColBucketKey> periods;
  for (const auto& col : columns)
    if (col.period_sec) periods.push_back(period_key(col));
  panels::DomPanelData& d = dom_data(app, panel_id);
  for (size_t i = 0; i < columns.size(); ++i)
    if (accumulating(columns[i].kind))
      panels::dom_column_clear(d.column_clears, d.column_clears_changes, i, columns[i], c.volumes);
  lg().info("dom clear: panel={} symbol={} keys={} columns={} ok={}", panel_id, c.symbol, c.volumes.size(),
            columns.size(), !columns.empty());
  for (const auto& k : periods) dom_reset_period_baseline(app, panel_id, k);
  request_redraw_all_windows(app);
}

bool dom_clear_bar_click(App& app, const render::OsWindow& os, float x, float y, uint64_t os_id) {
  auto d = dom_at(app, os, x, y, os_id);
  if (!d || !d->settings.dom.show_clear_bar) return false;
  const auto& columns = d->settings.dom.columns;
  const auto buttons = panels::dom_clear_bar_buttons(d->layout, columns);
  const uint8_t i = panels::dom_clear_bar_hit(buttons, x, y);
  // 255 means no button was hit. Otherwise `i` counts buttons, not columns, which is why the
  // column comes from the button itself.
  if (i == 255) return false;
  const panels::ClearBarButton& b = buttons[i];
  if (b.kind == 0 && b.column < columns.size()) dom_reset_column(app, d->hit.panel.id, b.column, columns[b.column]);
  if (b.kind == 1) dom_reset_all_columns(app, d->hit.panel.id, columns);
  // A hit button takes the click even when its column has nothing to reset.
  return true;
}

bool dom_clear_bar_click_link(App& app, const PressContext& ctx) {
  return dom_clear_bar_click(app, *ctx.os, ctx.x, ctx.y, ctx.window);
}

// Resets the column under the cursor, whether or not the clear bar is displayed.
void dom_clear_bar_hotkey(App& app, const render::OsWindow& os, uint64_t os_id) {
  const float x = os.cursor[0], y = os.cursor[1];
  auto d = dom_at(app, os, x, y, os_id);
  if (!d) return;
  const auto& columns = d->settings.dom.columns;
  // The shortest of the three lists bounds the loop, so `i` is valid in each.
  const size_t n = std::min(columns.size(), std::min(d->layout.xs.size(), d->layout.widths.size()));
  for (size_t i = 0; i < n; ++i) {
    // The right edge is excluded: with columns at 40 to 80 and 80 to 120, x = 80 belongs to the
    // second.
    if (x >= d->layout.xs[i] && x < d->layout.xs[i] + d->layout.widths[i])
      return dom_reset_column(app, d->hit.panel.id, i, columns[i]);
  }
}

void dom_clear_bar_key(App& app, const render::OsWindow& os, uint64_t os_id) {
  auto d = dom_at(app, os, os.cursor[0], os.cursor[1], os_id);
  if (d) dom_reset_all_columns(app, d->hit.panel.id, d->settings.dom.columns);
}

}  // namespace korvid::ui::app
