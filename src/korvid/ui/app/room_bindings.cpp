/*
 * Builds one compile-time table, indexed by panel kind, of the functions through which the
 * application draws, prepares, dumps and feeds input to its panels and dialogs. Captureless
 * adapters pick the App's members that each room works on and pass them to the panel or dialog
 * code, so the table holds no state and everything mutable stays in the App. A kind sets only the
 * slots it needs, and the walks at the end test a slot before they call it. Those walks hand every
 * bound room the same input, and the room filters out what is not its own.
 */
#include "korvid/ui/app/room_bindings.h"

#include <algorithm>

#include <fmt/format.h>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/panels/bubble/body.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/panels/chart/body.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/dom/a11y.h"
#include "korvid/ui/panels/dom/body.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/panels/dom/wheel.h"
#include "korvid/ui/panels/heatmap/body.h"
#include "korvid/ui/panels/heatmap/input.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/panels/notes/ops.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/tape/body.h"
#include "korvid/ui/panels/tape/wheel.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/settings_files_dump.h"

namespace korvid::ui::app {

using model::PanelKind;
using render::Rect;

namespace {

// ---- the market rooms: one views member gives the body, forget and prune ----

// A market room's body over the room's own views, which the App keeps; false, or a bare frame:
// the placeholder.
template <auto Views, auto Body>
void market_body(App* app, const PanelBody& b) {
  // The order of the test matters: the App pointer is checked before its member is reached, and
  // the body draws only when both exist. A body that returns false has the placeholder drawn in
  // its place.
  if (!app || !Body(b, app->*Views)) panel_placeholder_body(b);
}
template <auto Views>
void forget_views(App& app, uint64_t id) {
  (app.*Views).forget(id);
}
template <auto Views>
void prune_views(App& app, std::span<const uint64_t> live) {
  (app.*Views).prune(live);
}

// A market room's entry: its views kept by the App go with its body, so none is left unpruned.
template <auto Views, auto Body>
constexpr RoomBinding market_room(PanelKind kind) {
  // Views and Body are template arguments, so each instantiation is a plain function that captures
  // nothing and can sit in a constexpr table. For the tape, the three slots all work on
  // App::tape_views, which keeps drawing and cleaning up on the same views.
  RoomBinding r{.kind = kind};
  r.body = &market_body<Views, Body>;
  r.forget = &forget_views<Views>;
  r.prune = &prune_views<Views>;
  return r;
}

// A kind's stored settings through the App's loader; a failed load leaves the kind's own.
template <auto Load, auto Slot>
void stored_defaults(App& app, model::PanelState& p, std::string_view loader) {
  // Load names the loader slot in panel_ops and Slot the settings member it fills. A successful
  // load replaces that member whole; the loader text only serves the log line.
  if (auto loaded = (app.panel_ops.*Load)()) {
    p.*Slot = std::move(*loaded);
  } else {
    log::get("korvid::ui::render::app::new_panel_ops").warn("{} failed: {}", loader, loaded.error().message);
  }
}

// ---- bodies ----

void clock_body(App*, const PanelBody& b) {
  // Both pointers are tested before the fill dereferences the metrics.
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  // The background goes down first; filled after the body it would cover the text.
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::clock::clock_panel_body(b);
}

void timer_body(App*, const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::timer::timer_panel_body(b);
}

// A bare frame (no App) draws from a scratch room.
void screener_body(App* app, const PanelBody& b) {
  // This room also needs the instrument rows, so a frame without them shows the placeholder
  // instead of an empty list.
  if (!b.frame.ui_metrics || !b.frame.settings || !b.frame.instrument_rows) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  // Built anew on each call, so a frame without an App carries nothing over from the frame before.
  const panels::screener::ScreenerRoom scratch;
  panels::screener::screener_panel_body(b, app ? app->screener_room : scratch);
}

void journal_body(App* app, const PanelBody& b) {
  if (!app || !b.frame.ui_metrics) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::journal::journal_panel_body(b, *app, app->journal);
}

void notes_body(App* app, const PanelBody& b) {
  if (!app || !panels::notes::notes_panel_body(b, app->notes_room)) panel_placeholder_body(b);
}

// The trading panel and the order-confirm dialog draw over the trade entry's state.
void trading_body(App* app, const PanelBody& b) {
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::trading::trading_panel_body(b, app->trading_ui);
}

void order_confirm_body(App* app, const PanelBody& b) {
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  const trade_entry::TradingUi& t = app->trading_ui;
  // The dialog belongs to the panel recorded in confirm_panel. With no order pending, or one that
  // belongs to another panel, only the background is drawn, so the body never reads an empty
  // pending_order.
  if (!t.pending_order || t.confirm_panel != b.panel.id) return panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  dialogs::order_confirm::trade_confirm_body(b, t);
}

// A clock's or timer's settings are a page of their own, not the settings window's tabs.
void panel_settings_body(App* app, const PanelBody& b) {
  // Decided before the App is tested, because the clock and timer page works without one.
  if (b.panel.target_kind == PanelKind::Clock || b.panel.target_kind == PanelKind::Timer) {
    if (!panels::clock::clock_timer_page_body(b)) panel_placeholder_body(b);
    return;
  }
  if (!app || !dialogs::panel_settings::panel_settings_body(b, app->panel_settings_room)) panel_placeholder_body(b);
}

void connections_body(App* app, const PanelBody& b) {
  if (!app) return panel_placeholder_body(b);
  // Four kinds share this body: connections, connection settings, instrument picker and account
  // picker. It receives the whole panel in b and can tell them apart by that.
  connections_dialog_body(b, *app, app->handles, dialog_rooms(*app));
}

void columns_body(App* app, const PanelBody& b) {
  if (!app || !dialogs::columns_add::columns_add_body(b, columns_add_room(*app))) panel_placeholder_body(b);
}
void color_picker_body(App* app, const PanelBody& b) {
  if (!app || !dialogs::color_picker::color_picker_body(b, app->color_picker_room)) panel_placeholder_body(b);
}
void global_settings_body(App* app, const PanelBody& b) {
  if (!app || !dialogs::global_settings::global_settings_body(b, dialog_rooms(*app))) panel_placeholder_body(b);
}
void first_run_body(App* app, const PanelBody& b) {
  if (!app || !dialogs::first_run::first_run_body(b, app->first_run_room)) panel_placeholder_body(b);
}
void drawing_properties_body(App* app, const PanelBody& b) {
  if (!app || !dialogs::drawing_properties::drawing_properties_body(b, app->drawing_properties_room))
    panel_placeholder_body(b);
}

// ---- the model dump ----

// A chart panel's view as the dump reads it: its counters, and its bars checked against the
// footprint cells it holds. A panel without a view keeps the dump's defaults.
void chart_view_dump(App& app, PanelDump& panel, std::vector<InvariantViolation>& out) {
  // The dump walk calls this for every panel, not only for charts, so finding no view is the
  // normal way out for other kinds.
  const panels::chart::ChartViewState* v = app.chart_views.find(panel.id);
  if (v == nullptr) return;
  const panels::chart::ChartModel& m = v->model;
  panel.interval = m.interval;
  panel.interval_label = interval_label(m.interval);
  // Both dump fields receive the same count of visible slots.
  panel.visible = panel.columns = m.visible_slots;
  panel.offset = v->offset;
  panel.future = v->future;
  panel.candles_total = m.total;
  // A footprint window fetch of the chart's instrument and interval shows its progress.
  if (panel.venue && m.interval != 0) {
    const std::string key = history::footprint_key(*panel.venue, panel.symbol, m.interval);
    panel.loading = history::footprint_fetch_progress(app.history_state(), key);
  }
  std::vector<ChartCandle> candles;
  candles.reserve(m.bars.size());
  for (const core::Bar& b : m.bars) candles.push_back({b.time, b.open, b.high, b.low, b.close, b.volume});
  // One inner list for each footprint column, in column order, holding prices only. Two columns
  // with 3 and 1 cells give lists of 3 and 1 prices.
  std::vector<std::vector<uint64_t>> cells(m.footprint_columns.size());
  for (size_t i = 0; i < cells.size(); ++i)
    for (const core::FootprintCell& c : m.footprint_columns[i].cells) cells[i].push_back(c.price);
  // The check reads the two local lists together with the tick and footprint scale they were built
  // under, and adds what it finds to the list shared by the whole dump.
  model_dump_check_bars({candles, cells, m.tick, m.footprint_scale}, panel, out);
}

// ---- accessibility ----

// The leaf less the header shown: at least 1 px high with `floor`, else what is left.
Rect below_header(const RoomA11yPanel& s, bool floor) {
  const float header = s.panel.header_hidden ? 0 : dock::kPanelHeaderHeight;
  // For a leaf 10 px shorter than its visible header this is -10: with floor the result is 1 px
  // high, without it the -10 is returned, and the caller has to cope with that.
  const float h = s.frame.h - header;
  return Rect{s.frame.x, s.frame.y + header, s.frame.w, floor ? std::max(h, 1.0f) : h};
}

// The DOM panels' book labels under one read of the market store, then the price notes and
// order bands where the ladder draws them and its presses find them.
void dom_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  auto has_book = [](const RoomA11yPanel& s) { return s.panel.kind == PanelKind::Dom && !s.panel.symbol.empty(); };
  // Leaves before any lock is taken or the settings are copied when no DOM panel with a symbol is
  // shown.
  if (std::none_of(shown.begin(), shown.end(), has_book)) return;
  settings::Settings snapshot;
  {
    // The settings are copied and their lock is released before the market store is read, so the
    // two locks are not held together here. If this lock is poisoned, the DOM panels add no items
    // at all.
    auto st = app.handles.settings->read();
    if (st.poisoned()) return;
    snapshot = *st;
  }
  {
    // A poisoned market store costs only the book labels; the loop after this block still adds
    // notes and order bands. The guard ends with the block, so those calls run without it.
    auto m = app.handles.market_store->read();
    if (!m.poisoned())
      for (const RoomA11yPanel& s : shown)
        if (has_book(s))
          panels::dom::dom_book_labels(*m, s.panel, model::effective_dom_settings(s.panel, snapshot).dom, s.frame,
                                       t.loose_texts);
  }
  for (const RoomA11yPanel& s : shown) {
    if (!has_book(s)) continue;
    // The rectangle leaves out the header and is at least 1 px high, while the book labels above
    // are given the whole frame.
    const panels::dom::DomHit hit{s.panel, below_header(s, true), s.window_id};
    panels::dom::price_note_a11y_items(app, app.dom_views, app.price_notes, hit, t.loose_texts);
    panels::dom::dom_band_a11y_items(app, app.dom_views, app.trading_ui, hit, t.loose_texts);
  }
}

void trading_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Trading) continue;
    // No minimum height is applied here, so a leaf no taller than its header passes a height of 0
    // or less.
    for (auto& item : panels::trading::trading_panel_a11y_items(app, app.trading_ui, s.panel.id, below_header(s, false)))
      t.loose_texts.push_back(std::move(item));
  }
}

void chart_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Chart) continue;
    // The chart takes its content rectangle from the dock code instead of below_header. Its nodes
    // go to the separate control and model lists of the tree, not to the loose texts.
    const Rect content = dock::to_rect(dock::panel_content_rect(s.panel, {s.frame.x, s.frame.y, s.frame.w, s.frame.h}));
    panels::chart::chart_a11y_nodes(app, app.chart_views, s.panel.id, model::panel_symbol(s.panel), content, t.chart_controls,
                                     t.chart_model);
  }
}

void notes_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != PanelKind::Notes) continue;
    // Like the trading panel, this passes the height without a minimum, then moves the items into
    // the list shared by all rooms.
    for (auto& item : panels::notes::notes_panel_a11y_items(app, app.notes_room, s.panel.id, below_header(s, false)))
      t.loose_texts.push_back(std::move(item));
  }
}

// The labelled texts of one information panel kind (journal, clock, timer, screener).
template <PanelKind Kind>
void info_a11y(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  for (const RoomA11yPanel& s : shown) {
    if (s.panel.kind != Kind) continue;
    const uint64_t id = s.panel.id;
    const Rect content = below_header(s, true);
    // Each branch may return a different list type. The branches not taken are discarded at
    // compile time, so the lambda has one return type for each Kind. The last branch is the
    // timer's: a further kind used with this template needs its own branch, or it would be read as
    // a timer.
    auto items = [&] {
      if constexpr (Kind == PanelKind::Journal) return panels::journal::journal_a11y_items(app, app.journal, id, content);
      else if constexpr (Kind == PanelKind::Clock) return panels::clock::clock_a11y_items(app, content);
      else if constexpr (Kind == PanelKind::Screener)
        return panels::screener::screener_a11y_items(app, app.screener_room, id, content);
      else return panels::timer::timer_a11y_items(app, id, content);
    }();
    // The list is local, so the labels can be moved out of it; the rectangle is rebuilt from its
    // four fields for the tree.
    for (auto& [label, r] : items) t.loose_texts.push_back({std::move(label), {r.x, r.y, r.w, r.h}});
  }
}

// ---- the list ----

using K = PanelKind;

constexpr RoomBinding dom_room() {
  RoomBinding r = market_room<&App::dom_views, &panels::dom::dom_body>(K::Dom);
  // Hands the stored DOM settings to a new panel state. The type of the loaded value must fit the
  // member named beside the loader.
  r.defaults = [](App& a, model::PanelState& p) {
    stored_defaults<&PanelOpsHooks::load_default_dom, &model::PanelState::dom_settings>(a, p, "load_default_dom");
  };
  // The ladders' order bands read the trading state, which takes the store locks itself.
  r.take = [](App& app, uint64_t os) { app.dom_trading.views = panels::dom::dom_trading_views(app, app.trading_ui, os); };
  r.prepare = [](App& app, const kit::RoomFrame& f) { panels::dom::dom_frame_prepare(app, app.dom_views, f); };
  r.prepare_market = [](App& app, const kit::RoomFrame& f, const core::MarketStore& m) {
    panels::dom::dom_frame_prepare_market(app, app.dom_views, f, m);
  };
  r.animating = [](App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) { panels::dom::dom_frame_animating(app, f, out); };
  r.a11y = dom_a11y;
  // The panel pointer is used unchecked, so this slot may be called only with a panel under the
  // wheel. dom_wheel is not told the window, which is why the redraw is requested here.
  r.wheel = [](App& app, const RoomWheel& w) {
    panels::dom::dom_wheel(app, app.dom_views, w.ctx.panel->panel_id, w.ctx.steps, w.speed, w.row);
    request_redraw(app, w.ctx.window);
  };
  return r;
}

constexpr RoomBinding tape_room() {
  RoomBinding r = market_room<&App::tape_views, &panels::tape::tape_body>(K::Tape);
  r.defaults = [](App& a, model::PanelState& p) {
    stored_defaults<&PanelOpsHooks::load_default_tape, &model::PanelState::tape_settings>(a, p, "load_default_tape");
  };
  // As in the DOM, the wheel step does not receive the window, so without the request below
  // nothing here would ask for the moved rows to be drawn.
  r.wheel = [](App& app, const RoomWheel& w) {
    panels::tape::tape_wheel(app, app.tape_views, w.ctx.panel->panel_id, w.ctx.steps, w.speed, w.row);
    request_redraw(app, w.ctx.window);
  };
  return r;
}

constexpr RoomBinding chart_room() {
  RoomBinding r = market_room<&App::chart_views, &panels::chart::chart_body>(K::Chart);
  r.defaults = [](App& a, model::PanelState& p) {
    stored_defaults<&PanelOpsHooks::load_default_chart, &model::PanelState::chart_settings>(a, p, "load_default_chart");
  };
  r.a11y = chart_a11y;
  r.view_dump = chart_view_dump;
  // Needs both the OS window and the panel to be present, as both are dereferenced. The result of
  // the wheel step is dropped on purpose, and no redraw is requested at this level.
  r.wheel = [](App& app, const RoomWheel& w) {
    (void)panels::chart::chart_wheel(app, app.chart_views, *w.ctx.os, w.ctx.window, w.ctx.panel->panel_id, w.ctx.steps);
  };
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    panels::chart::chart_pointer_step(app, app.chart_views, os, window);
  };
  return r;
}

constexpr RoomBinding heatmap_room() {
  RoomBinding r = market_room<&App::heatmap_views, &panels::heatmap::heatmap_body>(K::Heatmap);
  // The heat map alone among the market rooms sets no defaults slot. Its frame steps work on the
  // views and the frame data and are not given the App.
  r.prepare = [](App& app, const kit::RoomFrame& f) { panels::heatmap::heatmap_frame_prepare(app.heatmap_views, f); };
  r.animating = [](App& app, const kit::RoomFrame& f, kit::RoomFollowUp& out) {
    panels::heatmap::heatmap_frame_animating(app.heatmap_views, f, out);
  };
  r.wheel = [](App& app, const RoomWheel& w) {
    panels::heatmap::heatmap_wheel_at(app, app.heatmap_views, w.ctx.window, w.ctx.panel->panel_id, w.ctx.steps);
  };
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    panels::heatmap::heatmap_pointer_moved(app, app.heatmap_views, os, window);
  };
  return r;
}

constexpr RoomBinding bubble_room() {
  RoomBinding r = market_room<&App::bubble_views, &panels::bubble::bubble_body>(K::BubbleDom);
  r.defaults = [](App& a, model::PanelState& p) {
    stored_defaults<&PanelOpsHooks::load_default_bubble_dom, &model::PanelState::bubble_dom_settings>(a, p, "load_default_bubble_dom");
  };
  // The result is stored whole in the App, so the views of the previous take are replaced and not
  // merged.
  r.take = [](App& app, uint64_t os) {
    app.bubble_trading_views = panels::bubble::bubble_trading_views(app, app.trading_ui, os);
  };
  // Starting values for the menu. They have to be set before menu_state runs, which keeps them
  // where the panel has no value of its own; run afterwards, they would overwrite the panel's
  // choice.
  r.menu_shape = [](dock::PanelMenuView& view) {
    view.order_preset = 0;
    view.clusters = true;
  };
  r.menu_state = [](kit::UiContext& ui, uint64_t panel, dock::PanelMenuView& view) {
    const uint8_t flag = panels::bubble::bubble_dom_effective_flag(ui, panel);
    // The value 2 leaves clusters as it was; 1 turns it on and any other value turns it off.
    if (flag != 2) view.clusters = flag == 1;
    const uint8_t preset = panels::bubble::bubble_dom_effective_mode(ui, panel);
    // The value 255 leaves the preset as it was; any other value is copied. The order profile
    // below is assigned in every case.
    if (preset != 255) view.order_preset = preset;
    view.order_profile = panels::bubble::bubble_dom_order_profile_view(ui, panel);
  };
  r.wheel = [](App& app, const RoomWheel& w) {
    panels::bubble::bubble_dom_wheel(app, app.bubble_views, w.ctx.panel->panel_id, w.ctx.steps, w.ctx.window);
  };
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    // The drag step runs only while the left button is down. The hover step follows on every move,
    // so hovering is also updated during a drag.
    if (app.left_button_down) panels::bubble::bubble_dom_drag_moved(app, app.bubble_views, os, window);
    panels::bubble::bubble_dom_hover_step(app, app.bubble_views, os, window);
  };
  return r;
}

constexpr RoomBinding trading_room() {
  RoomBinding r{.kind = K::Trading, .body = trading_body, .a11y = trading_a11y};
  // Passes the ids of the OS window and the window together with the frame's settings, so the step
  // works on the trading state without needing the App.
  r.prepare = [](App& app, const kit::RoomFrame& f) {
    panels::trading::trading_frame_prepare(app.trading_ui, f.os_window, f.window, f.settings);
  };
  return r;
}

constexpr RoomBinding notes_room() {
  RoomBinding r{.kind = K::Notes, .body = notes_body, .a11y = notes_a11y};
  r.forget = [](App& a, uint64_t id) { panels::notes::notes_forget(a.notes_room, id); };
  r.flush = [](App& a, uint64_t id) { panels::notes::notes_flush_panel(a, a.notes_room, id); };
  // The store argument is left unnamed because the notes do not read the market; the step only
  // shares this stage of the frame.
  r.prepare_market = [](App& app, const kit::RoomFrame& f, const core::MarketStore&) {
    panels::notes::notes_frame_prepare(app.notes_room, f);
  };
  // The slot is looked up in roll_hooks when a notebook is written, not when the table is built,
  // so a writer bound at start is the one used. The result tells the roll whether something
  // visible changed.
  r.roll = [](App& app) {
    return panels::notes::notes_autosave_step(app, app.notes_room,
                                              [&app](uint64_t id) { app.roll_hooks.notes_write_notebook(app, id); });
  };
  // Only a drag is handled here; moves with the button up do nothing.
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    if (app.left_button_down) panels::notes::notes_pointer_drag_step(app, app.notes_room, os, window);
  };
  return r;
}

constexpr RoomBinding screener_room() {
  RoomBinding r{.kind = K::Screener, .body = screener_body, .a11y = info_a11y<K::Screener>};
  // Creates the panel's runtime entry in panel_views, stamped with the App's clock and not with
  // the system clock directly. The returned value is not needed.
  r.opened = [](App& app, uint64_t id) { (void)panel_runtime_new(app.panel_views, id, app.clock->system_now()); };
  // Takes the whole panel, not just its id as the other wheel steps do, so the pointer must be
  // valid here as well.
  r.wheel = [](App& app, const RoomWheel& w) {
    panels::screener::screener_wheel_at(app, app.screener_room, *w.ctx.panel, w.ctx.window, w.ctx.steps);
  };
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    if (app.left_button_down) panels::screener::screener_drag_step(app, app.screener_room, os, window);
  };
  return r;
}

constexpr RoomBinding color_picker_room() {
  RoomBinding r{.kind = K::ColorPicker, .body = color_picker_body};
  // Runs on every pointer move without testing the button, unlike the notes and the screener, so
  // it is left to the step to decide whether a drag is under way.
  r.pointer_moved = [](App& app, render::OsWindow& os, uint64_t window) {
    dialogs::color_picker::color_picker_drag_step(app, app.color_picker_room, os, window);
  };
  return r;
}

// In the order of the kinds; a dialog kind has its body only.
constexpr RoomBindings kBindings = {{
    dom_room(),
    tape_room(),
    chart_room(),
    heatmap_room(),
    bubble_room(),
    trading_room(),
    {.kind = K::Clock, .body = clock_body, .a11y = info_a11y<K::Clock>},
    {.kind = K::Timer, .body = timer_body, .a11y = info_a11y<K::Timer>},
    notes_room(),
    {.kind = K::Journal,
     .opened = [](App& app, uint64_t) { app.panel_ops.journal_reload(app); },
     .body = journal_body,
     .a11y = info_a11y<K::Journal>},
    screener_room(),
    {.kind = K::PanelSettings, .body = panel_settings_body},
    {.kind = K::Columns, .body = columns_body},
    color_picker_room(),
    {.kind = K::GlobalSettings, .body = global_settings_body},
    {.kind = K::Connections, .body = connections_body},
    {.kind = K::ConnectionSettings, .body = connections_body},
    {.kind = K::InstrumentPicker, .body = connections_body},
    {.kind = K::AccountPicker, .body = connections_body},
    {.kind = K::OrderConfirm, .body = order_confirm_body},
    {.kind = K::DrawingProperties, .body = drawing_properties_body},
    {.kind = K::FirstRun, .body = first_run_body},
}};

// Every kind has its entry in its place, and every entry a body: a kind left out does not compile.
constexpr bool every_kind_bound() {
  // Both conditions are needed. With the DOM and tape entries swapped, place 0 holds the tape kind
  // and the first test fails; an entry left off the end is value-initialized and fails the test
  // for a body.
  for (size_t k = 0; k < kBindings.size(); ++k)
    if (static_cast<size_t>(kBindings[k].kind) != k || kBindings[k].body == nullptr) return false;
  return true;
}
// This is what lets room_binding use the kind as an index without searching the table.
static_assert(every_kind_bound(), "each panel kind needs its entry, in the order of the kinds");

}  // namespace

// The table has static storage, so the reference stays valid for the life of the program.
const RoomBindings& room_bindings() { return kBindings; }

const RoomBinding& room_binding(PanelKind kind) {
  // Returned for a value outside the table, so the caller always gets a valid reference. Its slots
  // are unset, so even body has to be tested before it is called on such an entry.
  static constexpr RoomBinding none{};
  const auto k = static_cast<size_t>(kind);
  return k < kBindings.size() ? kBindings[k] : none;
}

std::function<void(PanelDump&, std::vector<InvariantViolation>&)> room_view_dump(App& app) {
  // The App is captured by reference, so the returned function must not outlive it. Each call
  // passes one panel to every room that has a dump slot, and the rooms leave panels they do not
  // know unchanged.
  return [&app](PanelDump& panel, std::vector<InvariantViolation>& out) {
    for (const RoomBinding& r : kBindings)
      if (r.view_dump) r.view_dump(app, panel, out);
  };
}

void room_a11y_items(App& app, std::span<const RoomA11yPanel> shown, a11y::WorkspaceTreeInput& t) {
  // Each room receives the full list of shown panels and picks its own kind. The items are
  // therefore grouped by kind in table order, DOM first and screener last, and not by the order of
  // the panels.
  for (const RoomBinding& r : kBindings)
    if (r.a11y) r.a11y(app, shown, t);
}

render::RasterMap room_raster_map(App& app, const render::DrawList& list) {
  // Only the heat map supplies rasters; the map is made from the render cache its views keep and
  // the draw list passed in.
  return panels::heatmap::heatmap_raster_map(app.heatmap_views.render_cache, list);
}

}  // namespace korvid::ui::app
