/*
 * Lets the frame, the accessibility tree, the panel menu and the model dump reach the rooms
 * through tables of functions. One table holds the frame steps, one the accessibility steps, and
 * one the optional hooks indexed by panel kind. The tables hold no room state: every step gets the
 * App and works on the views and rooms it keeps. Accessibility steps each pick their own kinds
 * from the shown panels and append to one shared tree input, so the order of that table decides
 * the order of the items.
 */
#include "korvid/ui/app/room_frames.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/settings_files_dump.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/dom/a11y.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/panels/heatmap/body.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/panels/trading/input.h"

namespace korvid::ui::app {

using model::PanelKind;
using render::Rect;

namespace {

// The ladders' order bands read the trading state, which takes the store locks itself.
const RoomFrameSteps kSteps[] = {
    {.take = [](App& app,
                uint64_t os) { app.dom_trading.views = panels::dom::dom_trading_views(app, app.trading_ui, os); },
     .prepare = [](App& app, const kit::RoomFrame& f) { panels::dom::dom_frame_prepare(app, app.dom_views, f); },
     .prepare_market =
         [](App& app, const kit::RoomFrame& f, const core::MarketStore& m) {
           panels::dom::dom_frame_prepare_market(app, app.dom_views, f, m);
         },
     .animating = [](App& app, const kit::RoomFrame& f,
                     kit::RoomFollowUp& out) { panels::dom::dom_frame_animating(app, f, out); }},
    {.take =
         [](App& app, uint64_t os) {
           // The result replaces one App member rather than an entry per window, so it describes
           // the window of the latest call only. The same holds for the ladder's views above.
           app.bubble_trading_views = panels::bubble::bubble_trading_views(app, app.trading_ui, os);
         }},
    {.prepare = [](App& app, const kit::RoomFrame& f) { panels::heatmap::heatmap_frame_prepare(app.heatmap_views, f); },
     .animating = [](App& app, const kit::RoomFrame& f,
                     kit::RoomFollowUp& out) { panels::heatmap::heatmap_frame_animating(app.heatmap_views, f, out); }},
    {.prepare =
         [](App& app, const kit::RoomFrame& f) {
           panels::trading::trading_frame_prepare(app.trading_ui, f.os_window, f.window, f.settings);
         }},
    {.prepare_market = [](App& app, const kit::RoomFrame& f,
                          const core::MarketStore&) { panels::notes::notes_frame_prepare(app.notes_room, f); }},
};

// A chart panel's view as the dump reads it: its counters, and its bars checked against the
// footprint cells it holds. A panel without a view keeps the dump's defaults.
void chart_view_dump(App& app, PanelDump& panel, std::vector<InvariantViolation>& out) {
  // This lookup is the only filter: room_view_dump offers panels of every kind, and those with no
  // chart view under their id leave here untouched.
  const panels::chart::ChartViewState* v = app.chart_views.find(panel.id);
  if (v == nullptr) return;
  const panels::chart::ChartModel& m = v->model;
  panel.interval = m.interval;
  panel.interval_label = interval_label(m.interval);
  panel.visible = panel.columns = m.visible_slots;
  panel.offset = v->offset;
  panel.future = v->future;
  panel.candles_total = m.total;
  // A footprint window fetch of the chart's instrument and interval shows its progress.
  if (panel.venue && m.interval != 0) {
    // The key combines venue, symbol and interval, so a panel lacking a venue, or a chart whose
    // interval is still 0, has no fetch to look up and keeps its loading value.
    const std::string key = chart_history::footprint_key(*panel.venue, panel.symbol, m.interval);
    panel.loading = chart_history::footprint_fetch_progress(app.history_state(), key);
  }
  std::vector<ChartCandle> candles;
  candles.reserve(m.bars.size());
  for (const core::Bar& b : m.bars) candles.push_back({b.time, b.open, b.high, b.low, b.close, b.volume});
  // One list per footprint column, kept even when the column is empty so that indexes stay
  // aligned. Columns of 2, 0 and 4 cells give lists of 2, 0 and 4 prices.
  std::vector<std::vector<uint64_t>> cells(m.footprint_columns.size());
  for (size_t i = 0; i < cells.size(); ++i)
    for (const core::FootprintCell& c : m.footprint_columns[i].cells) cells[i].push_back(c.price);
  // Runs last, when the panel's fields above are already filled in.
  model_dump_check_bars({candles, cells, m.tick, m.footprint_scale}, panel, out);
}

// The DOM panels' book labels, under one read of the market store.
void book_labels(App& app, std::span<const RoomA11yPanel> shown, std::vector<a11y::LabelItem>& out) {
  auto has_book = [](const RoomA11yPanel& s) { return s.panel.kind == PanelKind::Dom && !s.panel.symbol.empty(); };
  // Leaves before touching the store, so a window with no DOM panel that has a symbol never takes
  // the market lock.
  if (std::none_of(shown.begin(), shown.end(), has_book)) return;
  // Held until the function returns, so all labels of this pass come from the same state of the
  // store.
  auto m = app.handles.market_store->read();
  // A poisoned store yields no labels, while the other accessibility steps still run.
  if (m.poisoned()) return;
  for (const RoomA11yPanel& s : shown)
    if (has_book(s)) panels::dom::dom_book_labels(*m, s.panel, s.frame, out);
}

// The leaf less the header shown: at least 1 px high with `floor`, else what is left.
Rect below_header(const RoomA11yPanel& s, bool floor) {
  const float header = s.panel.header_hidden ? 0 : dock::kPanelHeaderHeight;
  // Goes to zero or below when the leaf is no higher than its header. A leaf exactly as high as
  // its header gives 0, which `floor` raises to 1; the rectangle then ends 1 px below the leaf.
  const float h = s.frame.h - header;
  return Rect{s.frame.x, s.frame.y + header, s.frame.w, floor ? std::max(h, 1.0f) : h};
}

void trading_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Trading) continue;
    // The returned items live until the loop ends, so their contents can be moved out. The height
    // is passed without the floor and may be zero or negative here.
    for (auto& item : panels::trading::trading_panel_a11y_items(app, app.trading_ui, s.panel.id, below_header(s, false)))
      t.loose_texts.push_back(std::move(item));
  }
}

void chart_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Chart) continue;
    // The content area comes from the dock's own calculation, not from below_header, hence the
    // conversion to the dock's rectangle and back.
    const Rect content = dock::to_rect(dock::panel_content_rect(s.panel, {s.frame.x, s.frame.y, s.frame.w, s.frame.h}));
    // Charts fill the tree's control and model lists, not the loose texts the other steps append
    // to.
    panels::chart::chart_a11y_nodes(app, app.chart_views, s.panel.id, content, t.chart_controls, t.chart_model);
  }
}

// The order bands where the ladder draws them and its presses find them.
void ladder_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    // The same condition as has_book in book_labels: a ladder without an instrument lists nothing.
    if (s.panel.kind != PanelKind::Dom || s.panel.symbol.empty()) continue;
    const panels::dom::DomHit hit{s.panel, below_header(s, true), s.window_id};
    // Notes go in before bands, so each ladder's price notes precede its order bands in the tree.
    panels::dom::price_note_a11y_items(app, app.dom_views, app.price_notes, hit, t.loose_texts);
    panels::dom::dom_band_a11y_items(app, app.dom_views, app.trading_ui, hit, t.loose_texts);
  }
}

// The journal, clock, timer and screener in the window's order.
void info_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  // One loop over four kinds keeps the panels' order: a clock, a journal and a timer shown in that
  // order are listed so. A loop per kind would group them by kind instead.
  for (const RoomA11yPanel& s : shown) {
    const PanelKind kind = s.panel.kind;
    // Must admit exactly the kinds handled below, because the conditional's last branch takes
    // whatever remains as a timer. Adding a kind here needs a branch there too.
    if (kind != PanelKind::Journal && kind != PanelKind::Clock && kind != PanelKind::Timer && kind != PanelKind::Screener)
      continue;
    const uint64_t id = s.panel.id;
    const Rect content = below_header(s, true);
    auto items = kind == PanelKind::Journal    ? panels::journal::journal_a11y_items(app, app.journal, id, content)
                 : kind == PanelKind::Clock    ? panels::clock::clock_a11y_items(app, content)
                 : kind == PanelKind::Screener ? panels::screener::screener_a11y_items(app, app.screener_room, id, content)
                                               : panels::timer::timer_a11y_items(app, id, content);
    // The label is moved out of the room's item and the rectangle copied field by field into the
    // tree's own item type.
    for (auto& [label, r] : items) t.loose_texts.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  }
}

void notes_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Notes) continue;
    // Takes the unfloored rectangle, as the trading panel does.
    for (auto& item : panels::notes::notes_panel_a11y_items(app, app.notes_room, s.panel.id, below_header(s, false)))
      t.loose_texts.push_back(std::move(item));
  }
}

using RoomA11yStep = void (*)(App&, std::span<const RoomA11yPanel>, a11y::WorkspaceTreeInput&);
// In the order the tree lists them; a DOM in a window of its own has its book too.
const RoomA11yStep kA11ySteps[] = {
    [](App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) { book_labels(app, shown, t.loose_texts); },
    trading_a11y, chart_a11y, ladder_a11y, info_a11y, notes_a11y};

// Value-initialised first, so a kind that sets no hook has empty entries, and callers have to test
// a hook before calling it.
const std::array<RoomKindHooks, model::PANEL_KIND_COUNT> kKindHooks = [] {
  std::array<RoomKindHooks, model::PANEL_KIND_COUNT> t{};
  t[static_cast<size_t>(model::PanelKind::BubbleDom)] = {
      .menu_shape = [](dock::PanelMenuView& view) {
        // Starting values that menu_state then adjusts; its "leave as is" results rely on these
        // being set before.
        view.order_preset = 0;
        view.clusters = true;
      },
      .menu_state = [](kit::UiContext& ui, uint64_t panel, dock::PanelMenuView& view) {
        const uint8_t flag = panels::bubble::bubble_dom_effective_flag(ui, panel);
        // A flag of 2 leaves clusters as it was, 1 turns it on and any other value turns it off.
        // After menu_shape, 2 therefore still shows it on.
        if (flag != 2) view.clusters = flag == 1;
        const uint8_t preset = panels::bubble::bubble_dom_effective_mode(ui, panel);
        // 255 means no preset to apply, so the earlier value stays; any other value replaces it.
        // The order profile below is assigned unconditionally.
        if (preset != 255) view.order_preset = preset;
        view.order_profile = panels::bubble::bubble_dom_order_profile_view(ui, panel);
      }};
  t[static_cast<size_t>(model::PanelKind::Chart)] = {.view_dump = chart_view_dump};
  t[static_cast<size_t>(model::PanelKind::Notes)] = {.roll = [](App& app) {
    // The step decides when a notebook is written; the callback looks up the writer in roll_hooks
    // at that moment and passes the id on. The step's result becomes the roll's answer.
    return panels::notes::notes_autosave_step(app, app.notes_room,
                                              [&app](uint64_t id) { app.roll_hooks.notes_write_notebook(app, id); });
  }};
  return t;
}();

}  // namespace

// The span points at a static array, so it stays valid after the call.
std::span<const RoomFrameSteps> room_frame_steps() { return kSteps; }

const RoomKindHooks& room_kind_hooks(model::PanelKind kind) {
  static const RoomKindHooks none{};
  const auto k = static_cast<size_t>(kind);
  // A kind outside the table, such as the value PANEL_KIND_COUNT, gets the empty record instead of
  // a read past the end. That record is static, so the returned reference stays valid.
  return k < kKindHooks.size() ? kKindHooks[k] : none;
}

std::function<void(PanelDump&, std::vector<InvariantViolation>&)> room_view_dump(App& app) {
  // Captures the App by reference, so the returned function must not outlive it.
  return [&app](PanelDump& panel, std::vector<InvariantViolation>& out) {
    // Calls each hook that is set, whatever the panel's kind. A new view_dump must therefore
    // recognise its own panels, as chart_view_dump does by id, or it would overwrite another
    // kind's fields.
    for (const RoomKindHooks& h : kKindHooks)
      if (h.view_dump) h.view_dump(app, panel, out);
  };
}

void room_a11y_items(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  // Steps only add to t, one after another; moving an entry in the table moves its items in the
  // tree.
  for (const RoomA11yStep step : kA11ySteps) step(app, shown, t);
}

render::RasterMap room_raster_map(App& app, const render::DrawList& list) {
  // Only the heatmap's render cache supplies images; the list tells which draw commands they are
  // matched against.
  return panels::heatmap::heatmap_raster_map(app.heatmap_views.render_cache, list);
}

}  // namespace korvid::ui::app
