/*
 * Wraps each room's drawing function in the checks it needs and puts the wrappers in one table
 * indexed by panel kind. A wrapper receives the App, null in a bare frame, and the PanelBody. It
 * tests the pointers first, then hands the matching App state to the room or falls back to
 * panel_placeholder_body. The wrappers keep nothing between calls: what a panel remembers lives in
 * the App's rooms and views.
 */
#include "korvid/ui/app/room_bodies.h"

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/drawing_properties/room.h"
#include "korvid/ui/dialogs/order_confirm/form.h"
#include "korvid/ui/dialogs/panel_settings/room.h"
#include "korvid/ui/panels/bubble/body.h"
#include "korvid/ui/panels/chart/body.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/panels/dom/body.h"
#include "korvid/ui/panels/heatmap/body.h"
#include "korvid/ui/panels/journal/panel.h"
#include "korvid/ui/panels/notes/panel.h"
#include "korvid/ui/panels/screener/panel.h"
#include "korvid/ui/panels/tape/body.h"
#include "korvid/ui/panels/timer/panel.h"
#include "korvid/ui/panels/trading/input.h"

namespace korvid::ui::app {

namespace {

// A market room's body over the room's own views, which the App keeps; false, or a bare frame:
// the placeholder.
template <auto Views, auto Body>
void market_body(App* app, const PanelBody& b) {
  // The order of the test matters: without an App the right side is never evaluated, so the member
  // pointer is not applied to null.
  if (!app || !Body(b, app->*Views)) panel_placeholder_body(b);
}

// Ignores the App, so a clock draws in a bare frame too, provided the frame carries metrics and
// settings.
void clock_body(App*, const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::clock::clock_panel_body(b);
}

// Needs no App either; the guard is the clock's.
void timer_body(App*, const PanelBody& b) {
  if (!b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::timer::timer_panel_body(b);
}

// A bare frame (no App) draws from a scratch room.
void screener_body(App* app, const PanelBody& b) {
  // The instrument rows are required as well, even when only the scratch room is drawn.
  if (!b.frame.ui_metrics || !b.frame.settings || !b.frame.instrument_rows) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  // Lives for this call only, so the body must not keep a reference to it. Being const, it also
  // makes the conditional below yield a const room in both cases: the body cannot take a mutable
  // one.
  const panels::screener::ScreenerRoom scratch;
  panels::screener::screener_panel_body(b, app ? app->screener_room : scratch);
}

// The body takes the App itself besides the journal, so there is no bare-frame drawing here.
void journal_body(App* app, const PanelBody& b) {
  if (!app || !b.frame.ui_metrics) return panel_placeholder_body(b);
  panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  panels::journal::journal_panel_body(b, *app, app->journal);
}

// No fill here, unlike the journal: the notes body is called straight away, and its false result
// selects the placeholder.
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
  // The App holds one pending order, tied to one panel by confirm_panel. With confirm_panel 7,
  // panel 9 gets only the plain fill, as does every confirm panel once nothing is pending.
  if (!t.pending_order || t.confirm_panel != b.panel.id) return panel_body_fill(b.content, *b.frame.ui_metrics, b.main);
  dialogs::order_confirm::trade_confirm_body(b, t);
}

// A clock's or timer's settings are a page of their own, not the settings window's tabs.
void panel_settings_body(App* app, const PanelBody& b) {
  // Must come before the App test below, since this page is drawn without the App and so also
  // works in a bare frame.
  if (b.panel.target_kind == model::PanelKind::Clock || b.panel.target_kind == model::PanelKind::Timer) {
    if (!panels::clock::clock_timer_page_body(b)) panel_placeholder_body(b);
    return;
  }
  if (!app || !dialogs::panel_settings::panel_settings_body(b, app->panel_settings_room)) panel_placeholder_body(b);
}

void connections_body(App* app, const PanelBody& b) {
  if (!app) return panel_placeholder_body(b);
  connections_dialog_body(b, *app, app->handles, dialog_rooms(*app));
}

}  // namespace

// The table is built on the first call, which the language guards against concurrent callers;
// later calls return the same object.
const PanelRendererTable& default_panel_renderers() {
  using model::PanelKind;
  static const PanelRendererTable table = [] {
    PanelRendererTable t;
    // Has to run before the bindings: t starts with indeterminate pointers, and a later fill would
    // overwrite what was bound. A kind not bound below keeps this placeholder instead of a wild
    // pointer.
    t.fill([](App*, const PanelBody& b) { panel_placeholder_body(b); });
    // Indexes without a bounds check, so a kind's value must be below PANEL_KIND_COUNT.
    const auto at = [&t](PanelKind k) -> RoomBody& { return t[static_cast<size_t>(k)]; };
    at(PanelKind::Dom) = &market_body<&App::dom_views, &panels::dom::dom_body>;
    at(PanelKind::Tape) = &market_body<&App::tape_views, &panels::tape::tape_body>;
    at(PanelKind::Heatmap) = &market_body<&App::heatmap_views, &panels::heatmap::heatmap_body>;
    at(PanelKind::BubbleDom) = &market_body<&App::bubble_views, &panels::bubble::bubble_body>;
    at(PanelKind::Chart) = &market_body<&App::chart_views, &panels::chart::chart_body>;
    for (auto k : {PanelKind::Connections, PanelKind::ConnectionSettings, PanelKind::InstrumentPicker,
                   PanelKind::AccountPicker})
      at(k) = &connections_body;
    at(PanelKind::Trading) = &trading_body;
    at(PanelKind::Journal) = &journal_body;
    at(PanelKind::Clock) = &clock_body;
    at(PanelKind::Timer) = &timer_body;
    at(PanelKind::Screener) = &screener_body;
    // The null test comes first because columns_add_room(*app) dereferences the App; the dialog
    // entries below follow the same pattern.
    at(PanelKind::Columns) = [](App* app, const PanelBody& b) {
      if (!app || !dialogs::columns_add::columns_add_body(b, columns_add_room(*app))) panel_placeholder_body(b);
    };
    at(PanelKind::OrderConfirm) = &order_confirm_body;
    at(PanelKind::Notes) = &notes_body;
    at(PanelKind::PanelSettings) = &panel_settings_body;
    at(PanelKind::ColorPicker) = [](App* app, const PanelBody& b) {
      if (!app || !dialogs::color_picker::color_picker_body(b, app->color_picker_room)) panel_placeholder_body(b);
    };
    at(PanelKind::GlobalSettings) = [](App* app, const PanelBody& b) {
      if (!app || !dialogs::global_settings::global_settings_body(b, dialog_rooms(*app))) panel_placeholder_body(b);
    };
    at(PanelKind::FirstRun) = [](App* app, const PanelBody& b) {
      if (!app || !dialogs::first_run::first_run_body(b, app->first_run_room)) panel_placeholder_body(b);
    };
    at(PanelKind::DrawingProperties) = [](App* app, const PanelBody& b) {
      if (!app || !dialogs::drawing_properties::drawing_properties_body(b, app->drawing_properties_room))
        panel_placeholder_body(b);
    };
    return t;
  }();
  return table;
}

}  // namespace korvid::ui::app
