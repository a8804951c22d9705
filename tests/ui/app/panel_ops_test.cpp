/*
 * Runs the panel operations (opening, focusing, closing, toggling headers, zooming) on a small
 * workspace and checks what each leaves behind. Tests start from `Ops`, which holds one main
 * window with one panel, drops the start-up commands and sets the save count to zero, so later
 * counts belong to the operation under test. Operations then act on `app`, and the tests read back
 * the workspace, the log, the queued adapter commands and the number of saves. Two kinds of window
 * id are in play: workspace ids such as 1, and OS window ids such as 100 and 200, joined by the
 * window registry. An operation that takes an OS id finds its window only after that link is
 * registered.
 */
#include "korvid/ui/app/panel_ops.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/settings/enums.h"
#include "korvid/settings/panel_kinds.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/dock/menus.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using model::PanelKind;

// Takes the place of the template loader. The tests look at whether a new chart owns a settings
// record, not at the height of 21.
Result<settings::ChartPanelSettings> chart_template() {
  settings::ChartPanelSettings c;
  c.style.row_height = 21;
  return c;
}
// The message matters: the table in the first test expects it after "load_default_chart failed: "
// in the log.
Result<settings::ChartPanelSettings> chart_template_missing() { return Error(ErrorKind::NotFound, "no _default"); }

// A fixture whose main window (id 1) shows a DOM of BTCUSDT with an account, linked to OS window 100.
struct Ops : Fixture {
  Ops() : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "BTCUSDT")})})) {
    // Panel 1 gets account 3/4 so that a trading panel opened from it has an account to inherit
    // and to be matched by.
    ws_mut().windows[0].panels.at(1).account = settings::AccountRef{3, 4};
    app->panel_ops.load_default_chart = chart_template;
    // Links OS window 100 to workspace window 1. Header toggles and closes are called with 100 and
    // depend on this entry.
    window_registry_insert(app->windows, 100, 1, render::OsWindow{});
    sync_subscriptions(*app, *app);  // the first run adopts what the panels need
    (void)sent();
    // The counter is static and outlives a fixture, so without this reset a test would also count
    // the saves of earlier ones.
    saves() = 0;
  }
  // The read guard ends with this statement, so the reference is used without the lock and shows
  // later changes to the workspace.
  const model::Workspace& ws() { return *app->handles.workspace->read(); }
  // A new window is appended, so right after an opening this is the window just made. The next
  // opening changes the answer.
  const model::WindowState& last_window() { return ws().windows.back(); }
};

TEST(PanelOps, NewPanelOpensAChildWindowOfItsOwn) {
  struct Case {
    const char* name;
    PanelKind kind;
    bool template_loads;
    // Counts the main window too: 2 means that one child opened, 1 that the call was refused.
    size_t windows;  // after the call
    int saves;
    const char* log;
  };
  const Case cases[] = {
      {"chart with its template", PanelKind::Chart, true, 2, 1, "new panel: Chart for ETHUSDT (account 7/8, panel_id=2)"},
      {"chart without a template", PanelKind::Chart, false, 2, 1, "load_default_chart failed: no _default"},
      // The factory template's record becomes the new panel's own, as any default template's.
      {"bubble DOM with the factory template", PanelKind::BubbleDom, true, 2, 1,
       "new panel: BubbleDom for ETHUSDT (account 7/8, panel_id=2)"},
      {"a timer has no instrument", PanelKind::Timer, true, 1, 0, "new panel: Timer has no symbol, use the Window list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the fixture so that it is already capturing when the operation logs.
    korvid::testing::LogCapture logs;
    Ops f;
    if (!c.template_loads) f.app->panel_ops.load_default_chart = chart_template_missing;
    // The log gives the new panel id 2 because the fixture's DOM already holds id 1.
    new_panel(*f.app, c.kind, "ETHUSDT", settings::AccountRef{7, 8});
    ASSERT_EQ(f.ws().windows.size(), c.windows);
    // An opening saves once, and the refused timer saves nothing.
    EXPECT_EQ(Fixture::saves(), c.saves);
    EXPECT_TRUE(logs.contains(c.log));
    // The refused kind made no window, and `last_window()` would be the main one here.
    if (c.windows == 1) continue;
    const model::WindowState& w = f.last_window();
    EXPECT_EQ(w.name, "ETHUSDT");
    EXPECT_TRUE(w.child);
    // `active` is a position, not an id: the main window is at 0 and the new one at 1, so opening
    // also activates it.
    EXPECT_EQ(f.ws().active, 1u);
    ASSERT_EQ(w.panels.size(), 1u);
    const model::PanelState& p = w.panels.begin()->second;
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.symbol, "ETHUSDT");
    EXPECT_EQ(p.account, (settings::AccountRef{7, 8}));
    // Each kind keeps its record in a field of its own. The timer has already left the loop, so a
    // kind other than Chart is BubbleDom here.
    const bool own = c.kind == PanelKind::Chart ? p.chart_settings.has_value() : p.bubble_dom_settings.has_value();
    // A missing template does not stop the opening: the chart still gets its window, just without
    // a settings record.
    EXPECT_EQ(own, c.template_loads);
    // The dock tree and the panel map must name the same single panel.
    EXPECT_EQ(model::dock_node_panel_ids(w.dock), std::vector<uint64_t>{p.id});
    // The new instrument is subscribed at once.
    auto out = f.sent();
    // One command and no more: the subscription of BTCUSDT was already taken from the queue by the
    // fixture's constructor.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<adapters::Subscribe>(out[0].command).symbol, "ETHUSDT");
  }
}

TEST(PanelOps, TradingModuleCreatesThenFocusesTheSymbolsTradingPanel) {
  korvid::testing::LogCapture logs;
  Ops f;
  // The argument is the panel the module is opened from. With no trading panel for its symbol and
  // account yet, one is created with both copied from panel 1.
  trading_module_focus(*f.app, 1);
  ASSERT_EQ(f.ws().windows.size(), 2u);
  const model::PanelState& t = f.last_window().panels.begin()->second;
  EXPECT_EQ(t.kind, PanelKind::Trading);
  EXPECT_EQ(f.last_window().name, "BTCUSDT");
  EXPECT_EQ(t.account, (settings::AccountRef{3, 4}));
  // Copied, because `t` refers into the window list, which a later opening may grow.
  const uint64_t trading_id = t.id;
  // Creating leaves no focus request; one is set when an existing panel is found, as the second
  // call shows.
  EXPECT_FALSE(f.app->trading_focus_panel);

  trading_module_focus(*f.app, 1);
  EXPECT_EQ(f.ws().windows.size(), 2u);
  EXPECT_EQ(f.app->trading_focus_panel, trading_id);
  EXPECT_TRUE(logs.contains("trading module: focused panel=" + std::to_string(trading_id) + " for BTCUSDT"));
  // The module entry follows the focused panel from then on.
  open_aux_panel(*f.app, PanelKind::Trading);
  EXPECT_EQ(f.ws().windows.size(), 2u);

  // On another account, the symbol's trading panel is not this panel's module: a new one opens on its own.
  f.app->handles.workspace->write()->windows[0].panels.at(1).account = settings::AccountRef{3, 5};
  // The match needs both symbol and account. The open panel has BTCUSDT on 3/4 and panel 1 is now
  // on 3/5, so a third window appears.
  trading_module_focus(*f.app, 1);
  ASSERT_EQ(f.ws().windows.size(), 3u);
  EXPECT_EQ(f.last_window().panels.begin()->second.account, (settings::AccountRef{3, 5}));
}

TEST(PanelOps, AuxPanelsClockRepeatsNotesFocusesTheOneNotebook) {
  korvid::testing::LogCapture logs;
  Ops f;
  open_aux_panel(*f.app, PanelKind::Clock);
  open_aux_panel(*f.app, PanelKind::Clock);
  // The main window and two clocks: the second call does not look for an open clock.
  ASSERT_EQ(f.ws().windows.size(), 3u);
  EXPECT_EQ(f.ws().windows[1].name, "Часы");
  EXPECT_EQ(f.ws().windows[2].name, "Часы");
  EXPECT_EQ(logs.count("clock-timer: Clock window opened"), 2u);

  open_aux_panel(*f.app, PanelKind::Notes);
  ASSERT_EQ(f.ws().windows.size(), 4u);
  const model::PanelState& notes = f.last_window().panels.begin()->second;
  EXPECT_EQ(f.last_window().name, "Заметки");
  ASSERT_TRUE(notes.notes);
  EXPECT_TRUE(notes.notes->editor_focus);
  EXPECT_EQ(f.app->notes_room.focus_panel, notes.id);
  open_aux_panel(*f.app, PanelKind::Notes);
  EXPECT_EQ(f.ws().windows.size(), 4u);
  // Both flags are false because the notebook's window was the last one opened and the notebook is
  // the only panel in it, so there is nothing to switch.
  EXPECT_TRUE(logs.contains("notes-pages: focused the existing notebook (panel_id=" + std::to_string(notes.id) +
                            ", window_switched=false, tab_activated=false)"))
     ;

  // Kinds without an own window go to the instrument picker.
  static std::vector<PanelKind> picked;
  // `picked` is static so that the lambda can fill it without a capture.
  f.app->panel_ops.instrument_picker_open_create = [](App&, PanelKind k) { picked.push_back(k); };
  open_aux_panel(*f.app, PanelKind::Heatmap);
  EXPECT_EQ(picked, std::vector<PanelKind>{PanelKind::Heatmap});
}

// What a kind is known by, as every reader of its row answers it: a kind appended after the last
// one that lacks a name, a stored text, a Window-menu row, an open rule or a size fails here, not
// in a log line that says "Dialog", a Window menu without its row, or the instrument picker
// opening in its place.
TEST(PanelOps, EveryKindIsNamedStoredListedOpenedAndSized) {
  using O = settings::PanelOpens;
  // The next expected row of the Window menu. It moves on only for kinds that are not dialogs, so
  // the menu must follow the order of the enum: if kind 3 were a dialog, kind 4 would take the row
  // after kind 2's.
  size_t listed = 0;
  for (uint8_t i = 0; i < model::PANEL_KIND_COUNT; ++i) {
    const auto k = static_cast<PanelKind>(i);
    const settings::PanelKindRow& row = settings::panel_kind_row(k);
    SCOPED_TRACE(fmt::format("kind {} ({})", i, model::panel_kind_log_name(k)));
    // The row carries its own kind, so a row placed out of the enum's order shows here and not as
    // another kind's settings.
    EXPECT_EQ(row.kind, k);
    EXPECT_EQ(room_binding(k).kind, k);
    model::PanelState alone;
    alone.kind = k;
    alone.target_kind = PanelKind::Dom;
    EXPECT_FALSE(model::panel_title(alone).empty()) << "its window's name";

    // The kinds that take the plain child size, and those with no least size of their own.
    const bool no_size = k == PanelKind::Dom || k == PanelKind::Tape || k == PanelKind::Screener ||
                         k == PanelKind::PanelSettings || k == PanelKind::Columns;
    // Shorter than the list above: PanelSettings and Columns open at the plain child size yet have
    // a least size.
    const bool no_minimum = k == PanelKind::Dom || k == PanelKind::Tape || k == PanelKind::Screener;
    model::PanelMap one;
    one[1] = alone;
    // Compared both ways: a new kind left at 600 x 400 fails, and so does a listed kind that gains
    // another size, until the list above is updated.
    EXPECT_EQ(child_default_size(one) == (SizeF{600, 400}), no_size) << "a size of its own";
    EXPECT_EQ(content_minimum(one).has_value(), !no_minimum) << "a least size of its own";

    // Dialogs leave the loop before `listed` moves on, so they take no menu row.
    if (model::panel_kind_is_dialog(k)) {
      EXPECT_EQ(model::panel_kind_log_name(k), "Dialog");
      EXPECT_FALSE(model::panel_kind_to_stored(k)) << "a dialog is never stored";
      EXPECT_TRUE(row.menu_row.empty()) << "nor listed";
      EXPECT_EQ(row.opens, O::NotListed);
      continue;
    }
    EXPECT_NE(model::panel_kind_log_name(k), "Dialog");
    EXPECT_FALSE(model::panel_kind_name(k).empty());
    // Its stored text reads back as the kind.
    const auto stored = model::panel_kind_to_stored(k);
    // An assertion and not an expectation, since the value is dereferenced below.
    ASSERT_TRUE(stored);
    EXPECT_EQ(model::panel_kind_from_stored(*stored), k);
    EXPECT_EQ(settings::enum_text(*stored), row.stored);
    ASSERT_FALSE(row.stored.empty());
    EXPECT_EQ(settings::enum_from_text<settings::StoredPanelKind>(row.stored).value(), *stored);
    // Its row of the Window menu opens it.
    ASSERT_LT(listed, dock::kWindowTypeRows) << "its row of the Window menu";
    EXPECT_EQ(dock::window_type_list_kind(listed), i);
    EXPECT_EQ(dock::window_type_list_label(listed), model::panel_kind_name(k));
    ++listed;

    korvid::testing::LogCapture logs;
    Ops f;
    static std::vector<PanelKind> picked;
    // The list is static and would otherwise still hold the picks of earlier kinds.
    picked.clear();
    f.app->panel_ops.instrument_picker_open_create = [](App&, PanelKind kind) { picked.push_back(kind); };
    const size_t windows = f.ws().windows.size();
    open_aux_panel(*f.app, k);
    ASSERT_NE(row.opens, O::NotListed) << "its row opens it";
    // The picker is asked and the loop goes on, because no window exists until an instrument is
    // chosen.
    if (row.opens == O::AskInstrument) {
      EXPECT_TRUE(model::panel_kind_is_market(k));
      EXPECT_EQ(picked, std::vector<PanelKind>{k}) << "a market panel asks for its instrument first";
      continue;
    }
    EXPECT_TRUE(picked.empty());
    ASSERT_EQ(f.ws().windows.size(), windows + 1) << "opened in a window of its own";
    const model::WindowState& w = f.last_window();
    ASSERT_EQ(w.panels.size(), 1u);
    EXPECT_EQ(w.panels.begin()->second.kind, k);
    // The trading module names its window after the symbol, BTCUSDT in the test above, so the
    // row's title does not apply to it.
    if (row.opens != O::TradingModule) {
      EXPECT_EQ(w.name, row.title);
      EXPECT_EQ(w.name, model::panel_title(w.panels.begin()->second));
    }
  }
  // With the bound checked in the loop, this makes the match exact: a menu row left over without a
  // kind fails here.
  EXPECT_EQ(listed, dock::kWindowTypeRows) << "every row opens a kind";
}

TEST(PanelOps, AuxPanelOnAPoisonedWorkspaceWarnsAndCreatesNothing) {
  korvid::testing::LogCapture logs;
  Ops f;
  // From here the workspace lock reports failure, so each opening has to give up with a warning
  // under its own log prefix.
  poison(f.app->handles.workspace);
  open_aux_panel(*f.app, PanelKind::Journal);
  open_aux_panel(*f.app, PanelKind::Timer);
  EXPECT_TRUE(logs.contains("journal: window not created: workspace lock poisoned"));
  EXPECT_TRUE(logs.contains("clock-timer: Timer window not created: workspace lock poisoned"));
  // A save after the failure could write a workspace that nobody was able to read properly.
  EXPECT_EQ(Fixture::saves(), 0);
}

// A journal window that received a tape and lost its journal, by a close or by a drag out, is
// not titled "Журнал сделок": it takes the title of the panel it holds. A name of the user's
// own stays.
TEST(PanelOps, AWindowNamedAfterAPanelThatLeftTakesTheTitleOfTheOneLeft) {
  for (int way : {0, 1, 2}) {  // closed, moved to the main window, torn off
    SCOPED_TRACE(way);
    Ops f;
    open_aux_panel(*f.app, PanelKind::Journal);
    // The ids are copied because the window's contents change below and the journal leaves it.
    const uint64_t wid = f.last_window().id, journal = f.last_window().panels.begin()->first;
    ASSERT_EQ(f.last_window().name, "Журнал сделок");
    {
      // The inner block ends the write guard before the operation under test runs.
      auto ws = f.app->handles.workspace->write();
      model::WindowState& w = *ws->window_by_id(wid);
      // Id 77 is free: the DOM has 1 and the journal took the next id.
      model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(77, PanelKind::Tape, "BTCUSDT"));
      (void)model::dock_insert_panel(w.dock, journal, 77, model::DockSide::Right, 0.5f);
      // Taken after the dock insert, so that the snapshot includes panel 77.
      model::window_snapshot_dock(w);
    }
    // `close_panel` is given the OS window, so the child needs an OS id of its own, 200.
    window_registry_insert(f.app->windows, 200, wid, render::OsWindow{});
    bool done = true;
    if (way == 0) close_panel(*f.app, journal, 200);
    if (way == 1) done = f.ws_mut().move_panel_to_window(journal, wid, 1, 1, 1);
    // The move and the detach report whether they worked, and `done` stops the test if they did
    // not; the close returns nothing to check.
    if (way == 2) done = model::detach_panel_to_new_window(f.ws_mut(), journal, wid, {10, 10, 300, 200}).has_value();
    ASSERT_TRUE(done);
    EXPECT_EQ(f.ws().window_by_id(wid)->name, "Tape BTCUSDT");
  }
  Ops f;
  open_aux_panel(*f.app, PanelKind::Journal);
  const uint64_t wid = f.last_window().id, journal = f.last_window().panels.begin()->first;
  {
    auto ws = f.app->handles.workspace->write();
    model::WindowState& w = *ws->window_by_id(wid);
    // The name no longer equals the journal's title, and that difference is what keeps it through
    // the close.
    w.name = "Мои сделки";
    model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(77, PanelKind::Tape, "BTCUSDT"));
    (void)model::dock_insert_panel(w.dock, journal, 77, model::DockSide::Right, 0.5f);
    model::window_snapshot_dock(w);
  }
  window_registry_insert(f.app->windows, 200, wid, render::OsWindow{});
  close_panel(*f.app, journal, 200);
  EXPECT_EQ(f.ws().window_by_id(wid)->name, "Мои сделки");
}

TEST(PanelOps, ClosePanelRemovesAnEmptiedChildWindowButNeverTheMain) {
  Ops f;
  static std::vector<uint64_t> deleted;
  deleted.clear();
  // Records the ids instead of deleting files, which lets the test count the requests.
  f.app->panel_ops.notes_delete_panel_files = [](App&, uint64_t id) { deleted.push_back(id); };
  open_aux_panel(*f.app, PanelKind::Notes);
  const uint64_t notes_window = f.last_window().id, notes_id = f.last_window().panels.begin()->first;
  window_registry_insert(f.app->windows, 200, notes_window, render::OsWindow{});
  panel_runtime_new(f.app->panel_views, notes_id, f.clock.system_now());
  // State about the panel is planted in several places, some keyed by panel id and this one by OS
  // window id, so that the close has something to clear.
  f.app->panel_views.hovered_panel[200] = notes_id;
  f.app->settings_windows[notes_id] = DialogState{notes_id, std::nullopt};
  // Drops the save made by opening the notebook; the count below is then the close alone.
  Fixture::saves() = 0;

  close_panel(*f.app, notes_id, 200);
  EXPECT_EQ(f.ws().windows.size(), 1u);
  // The OS id, 200, not the workspace id of the window.
  EXPECT_EQ(f.app->closed_window, 200u);
  EXPECT_FALSE(window_registry_workspace_id(f.app->windows, 200));
  EXPECT_FALSE(f.app->panel_views.runtime.count(notes_id));
  EXPECT_FALSE(f.app->settings_windows.count(notes_id));
  EXPECT_FALSE(f.app->notes_room.focus_panel);
  EXPECT_EQ(deleted, std::vector<uint64_t>{notes_id});
  EXPECT_EQ(Fixture::saves(), 1);

  // The last panel of the main window: the window stays, empty; no notes files go.
  close_panel(*f.app, 1, 100);
  ASSERT_EQ(f.ws().windows.size(), 1u);
  EXPECT_TRUE(f.ws().windows[0].panels.empty());
  // Still one: panel 1 is a DOM, so closing it asks for no notes files to be deleted.
  EXPECT_EQ(deleted.size(), 1u);
  auto out = f.sent();
  // Covers both closes, as the queue was not read in between. The notebook had no symbol to
  // release; the DOM was the last panel on BTCUSDT.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<adapters::Unsubscribe>(out[0].command).symbol, "BTCUSDT");
}

TEST(PanelOps, HeaderTogglesOfOneWindow) {
  Ops f;
  {
    auto& w = f.ws_mut().windows[0];
    model::panel_map_insert(w.panels, w.panel_id_hint, panel(2, PanelKind::Tape, "BTCUSDT"));
    model::panel_map_insert(w.panels, w.panel_id_hint, panel(3, PanelKind::Chart, "BTCUSDT"));
    // Leaves panel 3 as the only one with a visible header, a mixed state for the first toggle.
    w.panels.at(1).header_hidden = w.panels.at(2).header_hidden = true;
  }
  auto hidden = [&] {
    std::vector<bool> out;
    for (uint64_t id : {1, 2, 3}) out.push_back(f.ws().windows[0].panels.at(id).header_hidden);
    return out;
  };
  toggle_window_headers(*f.app, 100);  // one of three shows its header: all hide
  EXPECT_EQ(hidden(), (std::vector<bool>{true, true, true}));
  // With no header left visible, the same call shows them all.
  toggle_window_headers(*f.app, 100);
  EXPECT_EQ(hidden(), (std::vector<bool>{false, false, false}));
  toggle_panel_header(*f.app, 2);
  EXPECT_EQ(hidden(), (std::vector<bool>{false, true, false}));
  // One save for each of the three toggles, however many panels a toggle changed.
  EXPECT_EQ(Fixture::saves(), 3);
  toggle_window_headers(*f.app, 999);  // no such OS window
  EXPECT_EQ(Fixture::saves(), 3);
}

TEST(PanelOps, BubbleZoomStepsWithinItsLimits) {
  struct Case {
    // The order is row height, normal font, small font.
    settings::PanelStyle from;
    int32_t step;
    settings::PanelStyle to;
  };
  // The limits hold for each size by itself. In the second case the row goes from 31 to 32 and the
  // small font from 13 to 14, while the normal font is already at its top of 14 and stays. In the
  // first, 8 is the floor of all three.
  const Case cases[] = {
      {{8, 8, 8}, -1, {8, 8, 8}},
      {{31, 14, 13}, +1, {32, 14, 14}},
      {{18, 13, 11}, -1, {17, 12, 10}},
  };
  for (const Case& c : cases) {
    Ops f;
    {
      auto& w = f.ws_mut().windows[0];
      model::PanelState b = panel(5, PanelKind::BubbleDom, "BTCUSDT");
      b.bubble_dom_settings = settings::BubbleDomPanelSettings{};
      b.bubble_dom_settings->style = c.from;
      model::panel_map_insert(w.panels, w.panel_id_hint, std::move(b));
    }
    // Takes the panel, its workspace window and the step; panel 5 must be in window 1 for the step
    // to apply.
    header_menu_bubble_zoom(*f.app, 5, 1, c.step);
    EXPECT_EQ(f.ws().windows[0].panels.at(5).bubble_dom_settings->style, c.to);
  }
  // Without its own record the global section and the theme's sizes are the base.
  Ops f;
  {
    auto& w = f.ws_mut().windows[0];
    model::panel_map_insert(w.panels, w.panel_id_hint, panel(5, PanelKind::BubbleDom, "BTCUSDT"));
  }
  // The panel has no record yet, so this step has to create one before there is a style to change.
  header_menu_bubble_zoom(*f.app, 5, 1, +1);
  const auto theme = settings::settings_default().theme;
  EXPECT_EQ(f.ws().windows[0].panels.at(5).bubble_dom_settings->style,
            (settings::PanelStyle{theme.row_height + 1, theme.font_size_normal + 1, theme.font_size_small + 1}));
  header_menu_bubble_zoom(*f.app, 5, 2, +1);  // not that panel's window
  // The single save belongs to the first step; the call with the wrong window changed nothing and
  // saved nothing.
  EXPECT_EQ(Fixture::saves(), 1);
}

}  // namespace
}  // namespace korvid::ui::app
