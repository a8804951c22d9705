// The colour picker, the global settings dialog and the first-run wizard on a fixture App:
// what each operation writes where it lives, saves and logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "fixture.h"
#include "korvid/adapters/control.h"
#include "korvid/common/config_dir.h"
#include "korvid/runtime/channel.h"
#include "korvid/settings/files.h"
#include "korvid/settings/loader.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/app/roll/persistence.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/dialogs/color_picker/room.h"
#include "korvid/ui/dialogs/color_picker/targets.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/dialogs/first_run/a11y.h"
#include "korvid/ui/dialogs/first_run/room.h"
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/panels/chart/indicators_frame.h"
#include "korvid/ui/history/pump.h"
#include "support/fault_file_ops.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using testing::Fixture;
namespace cp = dialogs::color_picker;
namespace gs = dialogs::global_settings;

// Checks the dialogs by calling their operations on a Fixture App and reading what they leave in
// the shared settings or workspace, in the dialog's own room and in the captured log. A test
// usually opens a dialog, edits its state directly in place of the user, and applies it. Poisoned
// locks and injected file faults drive the failing paths, and empty OS windows registered under
// invented ids stand for real ones. Colours travel packed, with red in the low byte as here, but
// are stored and compared as settings::Rgba.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

// One window holding one DOM with id 1; the tests that use it name that id literally.
model::Workspace dom_workspace() {
  return testing::workspace_of({testing::window_of({testing::panel(1, model::PanelKind::Dom, "BTCUSDT")})});
}

// Counts over every window, because an open dialog is a panel in a window of its own. Each
// comparison adds 0 or 1.
size_t panels_of_kind(Fixture& f, model::PanelKind k) {
  size_t n = 0;
  auto ws = f.app->handles.workspace->read();
  for (const auto& w : ws->windows)
    for (const auto& [id, p] : w.panels) n += p.kind == k;
  return n;
}

TEST(ColorPicker, ThemeColourAppliesSavesAndShowsAtOnce) {
  Fixture f;
  korvid::testing::LogCapture logs;
  // Theme colour 15 is the one kept as theme.warning, which the checks below read back.
  ASSERT_TRUE(cp::open_color_picker_for_theme_color(*f.app, f.app->color_picker_room, 15));
  cp::ColorPickerState& s = f.app->color_picker_room.state;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.target, cp::PickerTarget::Global);
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::ColorPicker), 1u);
  // Stands for the user's pick: the same target with a new colour.
  cp::picker_retarget(s, s.target, 0, s.color_target, rgba(0, 255, 0, 128));
  // The counter is static and shared between fixtures, so only the difference from here on means
  // anything.
  const int saves = Fixture::saves();
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  // A theme colour keeps the picked alpha, 128 here; the panel setting tested further down does
  // not.
  EXPECT_EQ(f.app->handles.settings->read()->theme.warning, (settings::Rgba{0, 255, 0, 128}));
  EXPECT_EQ(f.app->ui_metrics.warning, rgba(0, 255, 0, 128));  // the metrics drawing reads follow
  EXPECT_GT(Fixture::saves(), saves);
  EXPECT_FALSE(f.app->color_picker_room.state.open());
}

TEST(ColorPicker, PoisonedSettingsWriteNothing) {
  Fixture f;
  ASSERT_TRUE(cp::open_color_picker_for_theme_color(*f.app, f.app->color_picker_room, 2));
  korvid::testing::LogCapture logs;
  // Poisoned only after the picker has opened, so it is the apply that meets the bad lock.
  testing::poison(f.app->handles.settings);
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  EXPECT_TRUE(logs.contains_level(spdlog::level::warn, "theme color Рамки not applied: settings lock poisoned"));
}

TEST(ColorPicker, PanelSettingStartsFromTheThemeAndStoresOpaque) {
  Fixture f(dom_workspace());
  const kit::ColorTarget marked{kit::ColorTargetKind::SettingColor, 10, 0};  // DomMarked, unset: reads alpha 0
  ASSERT_TRUE(cp::open_color_picker_for_setting(*f.app, f.app->color_picker_room, 1, marked));
  cp::ColorPickerState& s = f.app->color_picker_room.state;
  // An unset colour reads as alpha 0, and the picker then starts from the theme colour the panel
  // falls back to.
  EXPECT_EQ(cp::picker_color(s), f.app->ui_metrics.warning);
  // Picked with alpha 40 and stored with 255: this setting holds no transparency.
  cp::picker_retarget(s, s.target, s.target_panel, s.color_target, rgba(10, 20, 30, 40));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  auto ws = f.app->handles.workspace->read();
  const model::PanelState* p = model::workspace_panel(*ws, 1);
  ASSERT_TRUE(p && p->dom_settings && p->dom_settings->colors.marked);
  EXPECT_EQ(*p->dom_settings->colors.marked, (settings::Rgba{10, 20, 30, 255}));
  EXPECT_FALSE(cp::open_color_picker_for_setting(*f.app, f.app->color_picker_room, 99, marked));  // no such panel
}

TEST(ColorPicker, RoomColoursGoToTheirRooms) {
  Fixture f(dom_workspace());
  korvid::testing::LogCapture logs;
  // Notes and drawing colours go to their rooms (a DOM is neither: nothing changes there);
  // an indicator colour on a DOM has no indicator to write and leaves the record alone.
  ASSERT_TRUE(cp::open_color_picker(*f.app, f.app->color_picker_room, 1, {kit::ColorTargetKind::NotesColor, 0, 0}, rgba(1, 2, 3)));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  ASSERT_TRUE(cp::open_color_picker(*f.app, f.app->color_picker_room, 1, {kit::ColorTargetKind::DrawingColor, 0, 0}, rgba(1, 2, 3)));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  ASSERT_TRUE(cp::open_color_picker(*f.app, f.app->color_picker_room, 1, {kit::ColorTargetKind::IndicatorColor, 0, 0}, rgba(1, 2, 3)));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  EXPECT_FALSE(logs.contains("not applied"));
  // The panel began without a record of its own, so a stray write would show as dom_settings
  // coming into being.
  EXPECT_FALSE(f.app->handles.workspace->read()->windows[0].panels.at(1).dom_settings);
}

// The panel's own record of its kind after the picker wrote into it, as the panel draws it.
std::optional<settings::Rgba> stored_colour(Fixture& f, uint64_t id, const kit::ColorTarget& t) {
  // The two early returns keep a shared colour from passing for a stored one: the lookup below is
  // also given the shared settings, so it could answer for a panel that has no record.
  auto ws = f.app->handles.workspace->read();
  auto st = f.app->handles.settings->read();
  const model::PanelState* p = model::workspace_panel(*ws, id);
  if (!p) return std::nullopt;
  if (p->kind == model::PanelKind::Chart && !p->chart_settings) return std::nullopt;
  if (p->kind == model::PanelKind::BubbleDom && !p->bubble_dom_settings) return std::nullopt;
  auto r = cp::color_picker_target_settings(*p, *st);
  auto c = r ? cp::color_target_read(*r, t) : std::nullopt;
  // A packed 0 stands for unset. Opaque black is not confused with it, since rgba(0, 0, 0) packs
  // to 0xFF000000.
  if (!c || *c == 0) return std::nullopt;
  return settings::Rgba{render::rgba_red(*c), render::rgba_green(*c), render::rgba_blue(*c), render::rgba_alpha(*c)};
}

TEST(ColorPicker, ChartBubbleAndIndicatorColoursAreWrittenByTheirRules) {
  using K = kit::ColorTargetKind;
  using C = settings::ColorSettingId;
  const auto slot = [](C c) { return static_cast<uint8_t>(c); };
  // For IndicatorColor the second number of the target is the colour within the indicator and the
  // third is the indicator's index. The cases show 0 and 3 as valid colours and 4 as past the end;
  // index 0 exists on a new chart and 7 does not.
  struct Case {
    const char* what;
    model::PanelKind kind;
    kit::ColorTarget target;
    uint32_t picked;
    std::optional<settings::Rgba> stored;  // none: nothing written
  } cases[] = {
      {"chart grid, opaque", model::PanelKind::Chart, {K::SettingColor, slot(C::ChartGrid), 0}, rgba(1, 2, 3, 40),
       settings::Rgba{1, 2, 3, 255}},
      {"chart muted, the last chart slot", model::PanelKind::Chart, {K::SettingColor, slot(C::ChartMuted), 0},
       rgba(9, 8, 7), settings::Rgba{9, 8, 7, 255}},
      {"bubble row tint keeps alpha", model::PanelKind::BubbleDom, {K::SettingColor, slot(C::BubbleRowBgSell), 0},
       rgba(5, 6, 7, 30), settings::Rgba{5, 6, 7, 30}},
      {"bubble buy, the first bubble slot", model::PanelKind::BubbleDom, {K::SettingColor, slot(C::BubbleBuy), 0},
       rgba(200, 0, 0), settings::Rgba{200, 0, 0, 255}},
      {"a DOM slot on a chart", model::PanelKind::Chart, {K::SettingColor, slot(C::DomBid), 0}, rgba(1, 1, 1),
       std::nullopt},
      {"a chart slot on a bubble DOM", model::PanelKind::BubbleDom, {K::SettingColor, slot(C::ChartGrid), 0},
       rgba(1, 1, 1), std::nullopt},
      {"indicator line, opaque", model::PanelKind::Chart, {K::IndicatorColor, 0, 0}, rgba(10, 20, 30, 99),
       settings::Rgba{10, 20, 30, 255}},
      {"indicator value area low", model::PanelKind::Chart, {K::IndicatorColor, 3, 0}, rgba(4, 5, 6),
       settings::Rgba{4, 5, 6, 255}},
      {"indicator out of range", model::PanelKind::Chart, {K::IndicatorColor, 0, 7}, rgba(1, 1, 1), std::nullopt},
      {"indicator colour number out of range", model::PanelKind::Chart, {K::IndicatorColor, 4, 0}, rgba(1, 1, 1),
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh App for each case, so a colour written by one case cannot satisfy the next.
    Fixture f(testing::workspace_of({testing::window_of({testing::panel(1, c.kind, "BTCUSDT")})}));
    ASSERT_TRUE(cp::open_color_picker(*f.app, f.app->color_picker_room, 1, c.target, c.picked)) << c.what;
    cp::apply_picked_color(*f.app, f.app->color_picker_room);
    EXPECT_EQ(stored_colour(f, 1, c.target), c.stored) << c.what;
    // The picker closes even when the target does not fit the panel and nothing was written.
    EXPECT_FALSE(f.app->color_picker_room.state.open()) << c.what;
  }
}

TEST(ColorPicker, TransparentIndicatorColourGivesItBackToTheKind) {
  Fixture f(testing::workspace_of({testing::window_of({testing::panel(1, model::PanelKind::Chart, "BTCUSDT")})}));
  const kit::ColorTarget line{kit::ColorTargetKind::IndicatorColor, 0, 0};
  // Unset: the picker starts from the colour the chart draws the volume indicator in.
  ASSERT_TRUE(cp::open_color_picker_for_setting(*f.app, f.app->color_picker_room, 1, line));
  // A reference to the room's single state object, which the second opening fills again; that is
  // why s can still be used after the picker has been closed and reopened.
  cp::ColorPickerState& s = f.app->color_picker_room.state;
  EXPECT_EQ(cp::picker_color(s), panels::chart::indicator_default_color(settings::IndicatorKind::Volume,
                                                                        f.app->ui_metrics));
  cp::picker_retarget(s, s.target, s.target_panel, s.color_target, rgba(1, 2, 3));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  ASSERT_EQ(stored_colour(f, 1, line), (settings::Rgba{1, 2, 3, 255}));
  ASSERT_TRUE(cp::open_color_picker_for_setting(*f.app, f.app->color_picker_room, 1, line));
  EXPECT_EQ(cp::picker_color(f.app->color_picker_room.state), rgba(1, 2, 3));  // now its own colour
  // Alpha 0 is the request to drop the colour. Stored as it stands it would be {1, 2, 3, 0}, an
  // invisible line.
  cp::picker_retarget(s, s.target, s.target_panel, s.color_target, rgba(1, 2, 3, 0));
  cp::apply_picked_color(*f.app, f.app->color_picker_room);
  auto ws = f.app->handles.workspace->read();
  const model::PanelState* p = model::workspace_panel(*ws, 1);
  ASSERT_TRUE(p && p->chart_settings && !p->chart_settings->chart.indicators.empty());
  // The optional is emptied, so the indicator goes back to its kind's default colour. The colour
  // set in between is what makes this visible: the field was empty at the start as well.
  EXPECT_FALSE(p->chart_settings->chart.indicators[0].color);
}

// Opens the dialog while constructing, so a test that poisons the settings does so with the dialog
// already up. st() dereferences the dialog's state and is valid only while the dialog is open.
// now() returns a copy, so no read guard is left over when the next operation writes.
struct GlobalFixture : Fixture {
  GlobalFixture() { gs::open_global_settings(*app, dialog_rooms(*app)); }
  gs::GlobalSettingsState& st() { return *dialog_rooms(*app).global_settings; }
  settings::Settings now() { return *app->handles.settings->read(); }
};

TEST(GlobalSettings, OpensWithTheValuesAtOpen) {
  GlobalFixture f;
  ASSERT_TRUE(dialog_rooms(*f.app).global_settings);
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::GlobalSettings), 1u);
  EXPECT_EQ(f.st().page, 0);
  EXPECT_EQ(f.st().opened_hotkeys, f.now().hotkeys);
}

TEST(GlobalSettings, CornerRadiusStepsAndRevertsToTheStoredValue) {
  GlobalFixture f;
  f.app->handles.settings->write()->theme.corner_radius = 6.4f;
  const uint64_t panel = f.st().panel;
  // The dialog was opened before 6.4 was written, so its state is rebuilt from the current
  // settings. The new state does not know its panel, hence the id saved above and put back below.
  dialog_rooms(*f.app).global_settings = gs::global_settings_state_new(f.now(), 1);  // opened at 6.4
  f.st().panel = panel;
  gs::step_corner_radius(*f.app, dialog_rooms(*f.app), 1);
  // A step goes to the next whole number instead of adding 1: 6.4 becomes 7, not 7.4.
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 7);
  const gs::GlobalSettingsLayout l = gs::global_settings_layout({0, 0, 560, 420});
  const auto rows = gs::global_settings_row_layout(f.st(), l.viewport);
  // Pins the row's position, because the presses below use rows[1] by index.
  ASSERT_EQ(rows[1].what.kind, gs::RowKind::CornerRadius);
  gs::GlobalSettingsRoom& room = dialog_rooms(*f.app);
  ASSERT_TRUE(gs::global_settings_click(*f.app, room, l.panel, rows[1].revert.x + 2, rows[1].revert.y + 2));
  // Back to 6.4, the value at opening, although no whole step could reach it.
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 6.4f);
  // 90 pixels into the control is its raising end, so the press repeats the step from 6.4 to 7.
  ASSERT_TRUE(gs::global_settings_click(*f.app, room, l.panel, rows[1].control.x + 90, rows[1].control.y + 5));
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 7);
}

TEST(GlobalSettings, SchemeRendererAndChecks) {
  GlobalFixture f;
  // Scheme 0 is the dark palette. Applying it also marks the scheme as chosen, which is stored
  // apart from the colours.
  gs::apply_color_scheme(*f.app, dialog_rooms(*f.app), 0);
  EXPECT_EQ(settings::theme_colors(f.now().theme), settings::dark_palette());
  EXPECT_TRUE(f.now().interface.scheme_chosen);
  gs::set_renderer(*f.app, dialog_rooms(*f.app), 3);
  EXPECT_EQ(f.now().renderer.backend, settings::RendererBackend::Dx12);
  // The dialog keeps its own index of the chosen backend beside the stored enum, and both have to
  // move together.
  EXPECT_EQ(f.st().chosen_backend, 3);
  gs::set_global_checkbox(*f.app, dialog_rooms(*f.app), 1, true);
  EXPECT_TRUE(f.now().interface.tooltips);
  // The neighbouring check, number 0, must stay as it was; this catches a write to the wrong flag.
  EXPECT_FALSE(f.now().interface.dim_inactive);
}

TEST(GlobalSettings, HotkeysAssignClearAndConflict) {
  GlobalFixture f;
  auto combo = settings::parse_hotkey("Ctrl+K");
  ASSERT_TRUE(combo);
  // Puts the dialog in the state of waiting for a key for action 0; assigning has to end that
  // wait.
  f.st().capture = 0;
  gs::assign_hotkey(*f.app, dialog_rooms(*f.app), 0, *combo);
  EXPECT_EQ(settings::hotkey_binding_text(f.now().hotkeys, settings::HotkeyAction::OpenConnections), "Ctrl+K");
  EXPECT_EQ(f.st().capture, std::nullopt);
  // The dialog draws from its own copy of the hotkeys, so the copy has to follow the stored ones.
  EXPECT_EQ(f.st().current_hotkeys.get(), f.now().hotkeys);
  // A key already bound: both keep it, the note names them.
  gs::assign_hotkey(*f.app, dialog_rooms(*f.app), 2, *combo);
  f.st().page = 2;
  // The rows are built from the state alone, so the conflict note shows up without drawing
  // anything. It comes last on the hotkeys page.
  EXPECT_EQ(gs::global_settings_rows(f.st(), 1).back(), (gs::GlobalRow{gs::RowKind::Note, 4}));
  gs::clear_hotkey(*f.app, dialog_rooms(*f.app), 0);
  // The fallback "?" tells an action with no entry from one whose entry is empty: clearing must
  // leave an empty entry.
  EXPECT_EQ(settings::hotkey_binding_text(f.now().hotkeys, settings::HotkeyAction::OpenConnections).value_or("?"), "");
  settings::HotkeysSettings h = f.now().hotkeys;
  // Filling in gaps adds defaults for actions that have no entry. A cleared action has an empty
  // one and must stay cleared, or the default key would come back after a reload.
  settings::hotkeys_fill_missing(h);
  EXPECT_EQ(settings::hotkey_binding_text(h, settings::HotkeyAction::OpenConnections).value_or("?"), "");
}

TEST(GlobalSettings, PoisonedSettingsLogTheirText) {
  // Each operation takes a number and its message gives the name that number stands for, so the
  // table also pins the numbering. The lambdas capture nothing, which lets them convert to plain
  // function pointers.
  struct Case {
    void (*op)(App&);
    const char* text;
  } cases[] = {
      {[](App& a) { gs::set_language(a, dialog_rooms(a), 1); }, "language En not set: settings lock poisoned"},
      {[](App& a) { gs::set_renderer(a, dialog_rooms(a), 1); }, "renderer Glow not set: settings lock poisoned"},
      {[](App& a) { gs::set_archive_mode(a, dialog_rooms(a), 1); }, "archive mode Fetch not set: settings lock poisoned"},
      {[](App& a) { gs::set_global_checkbox(a, dialog_rooms(a), 0, true); }, "global check DimInactive not set: settings lock poisoned"},
      {[](App& a) { gs::step_corner_radius(a, dialog_rooms(a), 1); }, "corner radius not stepped: settings lock poisoned"},
      {[](App& a) { gs::apply_color_scheme(a, dialog_rooms(a), 1); }, "color scheme Графит not applied: settings lock poisoned"},
      {[](App& a) { gs::clear_hotkey(a, dialog_rooms(a), 3); }, "hotkey ClosePanel not cleared: settings lock poisoned"},
  };
  for (const Case& c : cases) {
    GlobalFixture f;
    testing::poison(f.app->handles.settings);
    korvid::testing::LogCapture logs;
    const int saves = Fixture::saves();
    c.op(*f.app);
    EXPECT_TRUE(logs.contains_level(spdlog::level::warn, c.text)) << c.text;
    // A refused change must not reach the disk either, so the save counter stays where it was.
    EXPECT_EQ(Fixture::saves(), saves) << c.text;
  }
}

TEST(GlobalSettings, StorageSummaryComesBackFromTheJob) {
  GlobalFixture f;
  // Runs the job at once on this thread, so its result is ready when refresh returns and the test
  // needs no waiting. Handing the result over is still a separate step.
  f.app->history_pump.run_off_ui = [](history::HistoryPumpState&, std::function<void()> work) { work(); };
  ASSERT_TRUE(f.app->history_pump.history_root);
  const auto day = *f.app->history_pump.history_root / "binance" / "BTCUSDT";
  std::filesystem::create_directories(day);
  // Two one-byte files for two different days: the summary should count 2 damaged days and 2
  // bytes.
  std::ofstream(day / "2026-12-01.gaps") << "x";
  std::ofstream(day / "2026-12-02.gaps") << "x";
  gs::refresh_storage_summary(*f.app, dialog_rooms(*f.app));
  EXPECT_EQ(f.st().storage_text, "—");  // until the job's result is taken
  // Moves the finished result into the dialog's state and returns true if it did; the text changes
  // only here.
  EXPECT_TRUE(gs::global_settings_storage_take(*f.app, dialog_rooms(*f.app)));
  EXPECT_EQ(f.st().damaged_days_text, "2 дня");
  EXPECT_EQ(f.st().storage_text, "2 Б");
  // A result that comes after the dialog closed is dropped.
  gs::refresh_storage_summary(*f.app, dialog_rooms(*f.app));
  // Removes the state between the job and the take, which then has nowhere to put the result and
  // returns false.
  dialog_rooms(*f.app).global_settings.reset();
  EXPECT_FALSE(gs::global_settings_storage_take(*f.app, dialog_rooms(*f.app)));
}

TEST(FirstRun, OpensOnBinanceAndWalksToTheTour) {
  Fixture f;
  korvid::testing::LogCapture logs;
  dialogs::first_run::first_run_open_at_start(*f.app, f.app->first_run_room);
  dialogs::first_run::WizardState& w = f.app->first_run_room.wizard;
  ASSERT_TRUE(w.open());
  // Source 2 is Binance, as the log line and the stored connection below confirm.
  EXPECT_EQ(w.source, 2);
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::FirstRun), 1u);
  dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
  EXPECT_TRUE(logs.contains("first run: source Binance applied"));
  EXPECT_EQ(w.page, 1);
  // Copied out, so no read guard is held while the wizard applies its next page.
  const settings::ConnectionsSettings c = f.app->handles.settings->read()->connection;
  ASSERT_LT(c.active, c.items.size());
  EXPECT_EQ(c.items[c.active].kind, settings::ConnectionKind::Binance);
  EXPECT_TRUE(c.items[c.active].autoconnect);
  // The same call serves each page: it went from 0 to 1 above, goes to 2 here, and from page 2 it
  // closes the wizard and sets first_run_done.
  dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
  EXPECT_EQ(w.page, 2);
  dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
  EXPECT_FALSE(f.app->first_run_room.wizard.open());
  EXPECT_TRUE(f.app->handles.settings->read()->first_run_done);
  EXPECT_TRUE(logs.contains("first run: tour started"));
}

// A first_run_done lost with a damaged app.toml must not reopen the wizard over real work: it
// opens only for a configuration with no workspace and no connection but a fresh start's own.
TEST(FirstRun, OpensOnlyOverAFreshConfiguration) {
  struct Case {
    const char* name;
    bool stored_workspace, own_connections, opens;
  };
  for (const Case& c : {Case{"fresh", false, false, true}, Case{"a stored workspace", true, false, false},
                        Case{"connections set up", false, true, false}, Case{"both", true, true, false}}) {
    SCOPED_TRACE(c.name);
    settings::Settings s = settings::settings_default();
    settings::connections_normalize(s.connection);  // as the loader leaves a fresh start's list
    if (c.stored_workspace) s.workspace.windows.push_back(settings::WindowSettings{});
    // An address and autoconnect of its own make this list differ from the one a fresh start gets.
    if (c.own_connections) {
      auto q = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
      q.id = 1;
      q.addr = "10.0.0.5:9001";
      q.autoconnect = true;
      s.connection.items = {q};
    }
    const settings::ConnectionsSettings before = s.connection;
    Fixture f({}, s);
    dialogs::first_run::first_run_open_at_start(*f.app, f.app->first_run_room);
    EXPECT_EQ(f.app->first_run_room.wizard.open(), c.opens);
    EXPECT_EQ(panels_of_kind(f, model::PanelKind::FirstRun), c.opens ? 1u : 0u);
    // Deciding whether to open must change no connection and send no command, in the cases that
    // open as much as in those that do not.
    EXPECT_EQ(f.app->handles.settings->read()->connection, before);
    EXPECT_TRUE(f.sent().empty());
  }
}

// The wizard says "Торговля начнётся в демо-режиме": whatever source it applies, a demo entry is
// on, and the market panels that trade on no account of their own (a new panel, the default
// layout's) trade on the demo account, not on the source just made active; a panel whose account
// the trader chose keeps it; with the demo switched off they follow the active source again.
TEST(FirstRun, EverySourceLeavesThePanelsTradingOnTheDemoAccount) {
  using testing::panel;
  for (uint8_t source : {0, 1, 2}) {
    SCOPED_TRACE(int(source));
    auto ws = testing::workspace_of({testing::window_of(
        {panel(1, model::PanelKind::Dom, "BTCUSDT"), panel(2, model::PanelKind::Trading, "BTCUSDT"),
         panel(3, model::PanelKind::Trading, "BTCUSDT")})});
    Fixture f(std::move(ws));
    dialogs::first_run::first_run_open_at_start(*f.app, f.app->first_run_room);
    ASSERT_TRUE(f.app->first_run_room.wizard.open());
    // Overrides the default source of 2, so each pass applies a different one.
    f.app->first_run_room.wizard.source = source;
    dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
    settings::ConnectionsSettings c = f.app->handles.settings->read()->connection;
    ASSERT_TRUE(settings::connections_demo_mode(c));
    ASSERT_LT(c.active, c.items.size());
    const settings::ConnectionSettings active = c.items[c.active];
    const settings::AccountRef real{active.id, active.accounts.front().id};
    // Set only now because the active connection and its account are known only after the source
    // has been applied. Panel 3 then has an explicit account, while panels 1 and 2 have none.
    f.ws_mut().windows[0].panels.at(3).account = real;  // chosen in the account picker
    // Resolves through the same function the trading code uses, with the panel's stored account
    // and symbol, so the test sees the fallback and not just the stored field.
    auto resolve = [&](uint64_t id) {
      auto w = f.app->handles.workspace->read();
      const model::PanelState* p = model::workspace_panel(*w, id);
      return korvid::trading::trading_resolve_context(*f.app->trading_ui.state, p->account, p->symbol);
    };
    for (uint64_t id : {1u, 2u}) {
      auto ctx = resolve(id);
      ASSERT_TRUE(ctx);
      EXPECT_TRUE(ctx->demo) << ctx->label;
    }
    auto chosen = resolve(3);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->connection_id, active.id);
    // When the applied source is the demo itself, the chosen account is a demo one too, so the
    // expected value follows the active entry's kind.
    EXPECT_EQ(chosen->demo, active.kind == settings::ConnectionKind::Demo);
    // The demo switched off: the panels without an account of their own take the active one.
    for (auto& e : f.app->handles.settings->write()->connection.items) e.demo_on = false;
    auto after = resolve(2);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->connection_id, active.id);
  }
}

// The source applied starts the chosen connection unless it is connected: an adapter that failed
// (ended, or still failing) is started again; any other connection not stopped is stopped.
TEST(FirstRun, TheChosenSourceIsStartedUnlessItIsConnected) {
  using St = adapters::ConnectionStatus;
  // An empty status means the table has no entry for the connection at all, which is different
  // from an entry that says stopped. The chosen connection is QUIK, id 2, and the other is
  // Binance, id 3.
  struct Case {
    const char* name;
    std::optional<St> chosen, other;
    bool starts, stops;
  };
  const St connected = adapters::StatusConnected{"QUIK"};
  const St failed = adapters::StatusFailed{"QUIK", "bind: address in use"};
  const St stopped = adapters::StatusStopped{};
  for (const Case& k : {Case{"never started", std::nullopt, std::nullopt, true, false},
                        Case{"connected", connected, stopped, false, false},
                        Case{"failed, still running", failed, std::nullopt, true, false},
                        Case{"failed and ended", failed, failed, true, true},
                        Case{"stopped", stopped, connected, true, true}}) {
    SCOPED_TRACE(k.name);
    settings::Settings s = settings::settings_default();
    auto quik = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
    quik.id = 2;
    auto binance =
        settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
    binance.id = 3;
    s.connection.items = {binance, quik};
    Fixture f({}, s);
    auto control = rt::channel<adapters::ControlCommand>(16);
    // Gives the App a sender whose receiver the test holds, so the commands can be read back.
    f.app->handles.control_commands.emplace(control.first);
    auto& table = *f.app->handles.connection_status;
    // The case's name decides whether its runs are ended, so renaming that case would change what
    // it tests.
    const bool ended = std::string_view(k.name) == "failed and ended";
    auto put = [&](uint64_t id, const std::optional<St>& st) {
      if (!st) return;
      // A run has to begin before it can have a status, and the later call names the same run, 1.
      // set leaves the run going with that status, while end finishes it.
      table.begin(id, 1);
      ended ? table.end(id, 1, *st) : table.set(id, 1, *st);
    };
    put(2, k.chosen);
    put(3, k.other);
    f.app->first_run_room.wizard = dialogs::first_run::WizardState{1, 0, 1};  // open, QUIK chosen
    dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
    bool started = false, stopped_other = false;
    // Takes what is queued without waiting and stops when the channel is empty. Only the presence
    // of a start for 2 and a stop for 3 is checked, not their order.
    while (auto c = control.second.try_recv()) {
      started = started || (std::holds_alternative<adapters::ControlStart>(*c) && adapters::control_id(*c) == 2);
      stopped_other = stopped_other || (std::holds_alternative<adapters::ControlStop>(*c) && adapters::control_id(*c) == 3);
    }
    EXPECT_EQ(started, k.starts);
    EXPECT_EQ(stopped_other, k.stops);
  }
}

// Each kind's settings window opens on the tab its kind is set up from first.
TEST(PanelSettings, EachKindsWindowOpensOnItsOwnFirstTab) {
  using testing::panel;
  using K = model::PanelKind;
  using T = dialogs::panel_settings::SettingsTab;
  const struct {
    K kind;
    T tab;
  } cases[] = {{K::Dom, T::Columns}, {K::Tape, T::Columns},     {K::Chart, T::Chart},
               {K::Heatmap, T::General}, {K::BubbleDom, T::Book}, {K::Trading, T::General}};
  for (const auto& c : cases) {
    Fixture f(testing::workspace_of({testing::window_of({panel(1, c.kind, "BTCUSDT")})}));
    ASSERT_TRUE(f.app->open_dialog(model::PanelKind::PanelSettings, 1));
    // With exactly one settings window in the map, begin() below is certain to be the one just
    // opened.
    ASSERT_EQ(f.app->panel_settings_room.windows.size(), 1u);
    EXPECT_EQ(f.app->panel_settings_room.windows.begin()->second.tab, c.tab) << model::panel_kind_name(c.kind);
  }
}

// The workspace window of the open settings window, given the OS window `os` as the window
// synchronisation would; none without one.
std::optional<uint64_t> settings_window_shown_as(Fixture& f, uint64_t os) {
  // Workspace window ids and OS window ids are separate numbers; this finds the first and ties the
  // second to it. The inner block ends the read guard before the registry is changed.
  std::optional<uint64_t> settings_window;
  {
    auto ws = f.app->handles.workspace->read();
    for (const model::WindowState& w : ws->windows)
      for (const auto& [id, p] : w.panels)
        if (p.kind == model::PanelKind::PanelSettings) settings_window = w.id;
  }
  if (settings_window) window_registry_insert(f.app->windows, os, *settings_window, render::OsWindow{});
  return settings_window;
}

// The accessibility action of a settings tab shows that tab, as a press on the strip does.
TEST(PanelSettings, TheAccessibilityTabActionShowsTheTab) {
  using testing::panel;
  Fixture f(testing::workspace_of({testing::window_of({panel(1, model::PanelKind::Dom, "BTCUSDT")})}));
  ASSERT_TRUE(f.app->open_dialog(model::PanelKind::PanelSettings, 1));
  ASSERT_EQ(f.app->panel_settings_room.windows.size(), 1u);
  // The action below is addressed by OS window, so window 700 has to be registered first.
  const std::optional<uint64_t> settings_window = settings_window_shown_as(f, 700);
  ASSERT_TRUE(settings_window);
  const auto& state = f.app->panel_settings_room.windows.begin()->second;
  const auto tabs = dialogs::panel_settings::settings_tab_list(model::PanelKind::Dom);
  ASSERT_GE(tabs.size(), 2u);
  korvid::testing::LogCapture logs;
  // The first and the last tab. At least two tabs are asserted above, so these differ and at least
  // one of the two actions has to change the tab.
  for (uint8_t i : {uint8_t{0}, static_cast<uint8_t>(tabs.size() - 1)}) {
    f.app->a11y_replay.set_settings_tab(*f.app, *f.app, 700, i);
    EXPECT_EQ(state.tab, tabs[i]) << "tab " << int(i);
    const uint64_t id = f.app->panel_settings_room.windows.begin()->first;
    const std::string line = fmt::format("settings: tab panel={} tab={}", id,
                                         dialogs::panel_settings::settings_tab_title(tabs[i]));
    EXPECT_TRUE(logs.contains(line)) << line;
  }
}

// Closing a settings window logs it as the settings window's own close, whether its "Закрыть"
// or the window manager closed it.
TEST(PanelSettings, ClosingTheWindowLogsASettingsClose) {
  using testing::panel;
  for (bool by_window_manager : {false, true}) {
    SCOPED_TRACE(by_window_manager ? "window manager" : "its own close");
    Fixture f(testing::workspace_of({testing::window_of({panel(1, model::PanelKind::Dom, "BTCUSDT")})}));
    ASSERT_TRUE(f.app->open_dialog(model::PanelKind::PanelSettings, 1));
    const std::optional<uint64_t> settings_window = settings_window_shown_as(f, 700);
    ASSERT_TRUE(settings_window);
    // Read before the close, which removes the entry from the map.
    const uint64_t id = f.app->panel_settings_room.windows.begin()->first;
    korvid::testing::LogCapture logs;
    // The window manager's path takes the window out of the registry first and passes it on. The
    // other path goes by the OS window id, as the accessibility action does.
    if (by_window_manager) window_close_request(*f.app, 700, window_registry_take(f.app->windows, 700));
    else ASSERT_TRUE(f.app->a11y_replay.close_panel_settings_in(*f.app, *f.app, 700));
    const std::string line = fmt::format("settings: panel closed panel={} window={}", id, *settings_window);
    EXPECT_TRUE(logs.contains(line)) << line;
    // The general message for closed panels must not appear as well, or one close would be logged
    // twice.
    EXPECT_FALSE(logs.contains("dock: panel closed"));
    EXPECT_TRUE(f.app->panel_settings_room.windows.empty());
  }
}

// The QUIK page says so when the QUIK connection's listener could not open its address, and
// says nothing of it while the listener is open.
TEST(FirstRun, TheQuikPageSaysWhenTheBridgePortIsTaken) {
  settings::Settings s = settings::settings_default();
  auto quik = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  quik.id = 2;
  quik.addr = "127.0.0.1:9001";
  s.connection.items = {quik};
  Fixture f({}, s);
  f.app->first_run_room.wizard = dialogs::first_run::WizardState{7, 1, 1};  // open on the QUIK page
  // Collects the labels the page would show in a 680 by 520 dialog, without drawing. When the
  // dialog offers no controls the list is empty.
  auto lines = [&] {
    const std::vector<dialogs::common::ShownDialog> shown = {
        {7, model::PanelKind::FirstRun, model::PanelKind::FirstRun, {0, 0, 680, 520}}};
    std::vector<std::string> out;
    if (auto c = dialogs::first_run::first_run_dialog_controls(*f.app, f.app->first_run_room, shown))
      for (const auto& l : c->labels) out.push_back(l.label);
    return out;
  };
  const std::string said = "Адрес не открыт (порт занят?): Address already in use — смените его в «Подключениях».";
  auto& table = *f.app->handles.connection_status;
  table.begin(2, 1);
  table.set(2, 1, adapters::StatusConnected{"127.0.0.1:9001"});
  auto shown = lines();
  // An empty list would lack the sentence too, so it is ruled out before the absence is checked.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), said), shown.end());
  // Ending the run with a failure is what brings the sentence up, and the failure's own text
  // appears inside it.
  table.end(2, 1, adapters::StatusFailed{"127.0.0.1:9001", "Address already in use"});
  shown = lines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), said), shown.end());
  // The address line stays beside the complaint, so the user sees which address is meant.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Адрес моста: 127.0.0.1:9001"), shown.end());
}

TEST(FirstRun, NotOpenedOnceDone) {
  settings::Settings s = settings::settings_default();
  s.first_run_done = true;
  Fixture f({}, s);
  dialogs::first_run::first_run_open_at_start(*f.app, f.app->first_run_room);
  EXPECT_FALSE(f.app->first_run_room.wizard.open());
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::FirstRun), 0u);
}

TEST(FirstRun, PoisonedSettingsStillAdvance) {
  Fixture f;
  dialogs::first_run::first_run_open_at_start(*f.app, f.app->first_run_room);
  korvid::testing::LogCapture logs;
  // Poisoned after the opening, which has to succeed for the wizard to have a page to leave.
  testing::poison(f.app->handles.settings);
  dialogs::first_run::first_run_apply_source(*f.app, f.app->first_run_room);
  EXPECT_TRUE(logs.contains_level(spdlog::level::warn, "first run: settings lock poisoned"));
  // Moves from page 0 to 1 although nothing could be stored: a bad lock must not hold the user on
  // the first page.
  EXPECT_EQ(f.app->first_run_room.wizard.page, 1);
}

// ---- saves that fail at each write step ----

// The workspace window that holds the panel; 0 when none does.
uint64_t window_holding(App& app, uint64_t panel) {
  // Returns the workspace window's id, not the OS window's. Workspace windows never use 0 in these
  // tests, so it can mean that no window holds the panel.
  auto ws = app.handles.workspace->read();
  for (const auto& w : ws->windows)
    if (w.panels.count(panel)) return w.id;
  return 0;
}
// Gives a dialog's window an OS window, as the window synchronisation would.
void shown_as(App& app, uint64_t panel, uint64_t os) {
  window_registry_insert(app.windows, os, window_holding(app, panel), render::OsWindow{});
}

// The file operations that the next save goes through. fault_writer dereferences it, so it has to
// be set before any save. Pointing it elsewhere switches between clean, recording and failing
// saves while settings_writer stays the same.
korvid::testing::FaultFileOps* g_fault = nullptr;
Status fault_writer(const std::filesystem::path& config_path, const settings::Settings& s) {
  return settings::save_connection_secrets(config_path, s, *g_fault);
}

// Every file below the configuration directory by its relative path (the writes' own
// temporary files left out).
std::map<std::string, std::string> config_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Uses the error code forms, so a missing directory gives an empty map instead of an exception.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() == ".tmp") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[std::filesystem::relative(it->path(), dir).string()] = bytes.str();
  }
  return out;
}

// Points into s, so it is valid only as long as s is; null when no saved window has the panel.
const settings::PanelSettings* saved_panel(const settings::Settings& s, uint64_t id) {
  for (const auto& w : s.workspace.windows)
    for (const auto& p : w.panels)
      if (p.id == id) return &p;
  return nullptr;
}

// One row of the save test. op makes the change together with the saves that belong to it,
// in_memory looks for the value in the App, and in_files looks for it in settings read back from
// disk.
struct SaveOp {
  const char* what;
  model::Workspace (*workspace)();
  void (*op)(App&);
  std::vector<std::string> warns;  // the warn lines' texts before the error, one per save it makes
  bool (*in_memory)(App&);
  bool (*in_files)(const settings::Settings&);
};

model::Workspace chart_workspace() {
  return testing::workspace_of({testing::window_of({testing::panel(1, model::PanelKind::Chart, "BTCUSDT")})});
}
// Gives the DOM a record of its own, because the zoom is kept there and dom_workspace leaves it
// out.
model::Workspace own_dom_workspace() {
  model::Workspace ws = dom_workspace();
  ws.windows[0].panels.at(1).dom_settings = settings::DomPanelSettings{};
  return ws;
}
bool warning_green(const settings::Settings& s) { return s.theme.warning == settings::Rgba{0, 255, 0, 128}; }
bool radius_stepped(const settings::Settings& s) {
  // Computed with the dialog's own step from the default radius, so a new default does not break
  // the test.
  return s.theme.corner_radius == gs::corner_radius_step(settings::settings_default().theme.corner_radius, 1);
}
bool ctrl_k(const settings::Settings& s) {
  return settings::hotkey_binding_text(s.hotkeys, settings::HotkeyAction::OpenConnections) == "Ctrl+K";
}
const model::PanelState* live_panel(App& a, uint64_t id) {
  // The workspace outlives the read guard: the fixture's App owns it.
  return model::workspace_panel(*a.handles.workspace->read(), id);
}

TEST(DialogSaves, EachFailingWriteStepKeepsTheValueAndTheFilesWhole) {
  const SaveOp ops[] = {
      {"theme colour", dom_workspace,
       [](App& a) {
         ASSERT_TRUE(cp::open_color_picker_for_theme_color(a, a.color_picker_room, 15));
         // Applying closes the picker as well, and closing works on the OS window, so the picker
         // needs one. That makes two saves here, the settings and then the workspace, hence two
         // texts in warns.
         shown_as(a, a.color_picker_room.state.panel, 50);
         cp::ColorPickerState& s = a.color_picker_room.state;
         cp::picker_retarget(s, s.target, 0, s.color_target, rgba(0, 255, 0, 128));
         cp::apply_picked_color(a, a.color_picker_room);
       },
       {"save_settings_now after theme color Предупреждение: ", "save_workspace after close_panel: "},
       [](App& a) { return warning_green(*a.handles.settings->read()); }, warning_green},
      {"chart colour", chart_workspace,
       [](App& a) {
         // A panel's colour lives in the workspace, so the only save is the one made after the
         // picker closes.
         const auto grid = static_cast<uint8_t>(settings::ColorSettingId::ChartGrid);
         ASSERT_TRUE(cp::open_color_picker(a, a.color_picker_room, 1, {kit::ColorTargetKind::SettingColor, grid, 0}, rgba(1, 2, 3)));
         shown_as(a, a.color_picker_room.state.panel, 50);
         cp::apply_picked_color(a, a.color_picker_room);
       },
       {"save_workspace after close_panel: "},
       [](App& a) {
         const model::PanelState* p = live_panel(a, 1);
         return p && p->chart_settings && p->chart_settings->chart.colors.grid == settings::Rgba{1, 2, 3, 255};
       },
       [](const settings::Settings& s) {
         const settings::PanelSettings* p = saved_panel(s, 1);
         return p && p->chart_settings && p->chart_settings->chart.colors.grid == settings::Rgba{1, 2, 3, 255};
       }},
      {"corner radius", dom_workspace,
       [](App& a) {
         gs::open_global_settings(a, dialog_rooms(a));
         gs::step_corner_radius(a, dialog_rooms(a), 1);
       },
       {"save_settings_now after corner radius: "}, [](App& a) { return radius_stepped(*a.handles.settings->read()); },
       radius_stepped},
      {"hotkey", dom_workspace,
       [](App& a) {
         gs::open_global_settings(a, dialog_rooms(a));
         gs::assign_hotkey(a, dialog_rooms(a), 0, *settings::parse_hotkey("Ctrl+K"));
       },
       {"save_settings_now after assigning hotkey OpenConnections: "},
       [](App& a) { return ctrl_k(*a.handles.settings->read()); }, ctrl_k},
      {"first run done", dom_workspace,
       [](App& a) {
         dialogs::first_run::first_run_open_at_start(a, a.first_run_room);
         shown_as(a, a.first_run_room.wizard.panel, 50);
         dialogs::first_run::first_run_mark_done(a, a.first_run_room, false);
       },
       {"first run: save done flag: ", "save_workspace after close_panel: "},
       [](App& a) { return a.handles.settings->read()->first_run_done; },
       [](const settings::Settings& s) { return s.first_run_done; }},
      {"tick group", dom_workspace,
       [](App& a) {
         // Ties OS window 100 to workspace window 1 directly, since the tick change names the
         // panel by its OS window.
         a.windows.workspace_of[100] = 1;
         ASSERT_TRUE(set_panel_tick_group(a, 1, 100, true));
       },
       {"save_workspace after tick_group: "},
       [](App& a) {
         const model::PanelState* p = live_panel(a, 1);
         return p && p->tick_group == 2;
       },
       [](const settings::Settings& s) {
         const settings::PanelSettings* p = saved_panel(s, 1);
         return p && p->tick_group == 2;
       }},
      {"panel zoom", own_dom_workspace, [](App& a) { set_panel_zoom(a, a.notes_room, a.panel_ops, 1, 1.1f); }, {"panel zoom save: "},
       [](App& a) {
         const model::PanelState* p = live_panel(a, 1);
         return p && p->dom_settings && p->dom_settings->dom.zoom == 1.1f;
       },
       [](const settings::Settings& s) {
         const settings::PanelSettings* p = saved_panel(s, 1);
         // Compared exactly: 1.1f has to come back from the file as the same float.
         return p && p->dom_settings && p->dom_settings->dom.zoom == 1.1f;
       }},
  };
  for (const SaveOp& op : ops) {
    // The file calls the operation's saves make when nothing fails.
    std::vector<std::string> calls;
    {
      // A first run without faults learns which file calls the operation makes. The save before it
      // brings the files up to date, so the probe's log holds the operation's own calls and
      // nothing left over from the fixture.
      Fixture f(op.workspace());
      korvid::testing::FaultFileOps clean;
      g_fault = &clean;
      f.app->settings_writer = fault_writer;
      ASSERT_TRUE(save_workspace(*f.app)) << op.what;
      korvid::testing::FaultFileOps probe;
      g_fault = &probe;
      op.op(*f.app);
      calls = probe.log;
    }
    ASSERT_FALSE(calls.empty()) << op.what;
    // Each kind of step failing the first time it comes, and the last rename (the last file of
    // the last save): every call in turn would take a minute of disk syncs.
    std::vector<int> failing;
    // Keeps an index when its name has not appeared earlier. For calls a, b, rename, a, rename
    // this gives 0, 1 and 2.
    for (size_t i = 0; i < calls.size(); ++i)
      if (std::find(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i), calls[i]) ==
          calls.begin() + static_cast<std::ptrdiff_t>(i))
        failing.push_back(static_cast<int>(i));
    const auto last_rename = std::find(calls.rbegin(), calls.rend(), "rename");
    // Turns the reverse iterator into a forward index: for a rename at the end of five calls the
    // distance is 5, less 1 is 4. When there is only one rename its index is already in the list,
    // and that case simply runs twice.
    if (last_rename != calls.rend()) failing.push_back(static_cast<int>(calls.rend() - last_rename) - 1);
    for (int n : failing) {
      SCOPED_TRACE(std::string(op.what) + ", failing call " + std::to_string(n) + " (" + calls[size_t(n)] + ")");
      // Built just like the probe's App, down to the first save, so that call n here is the same
      // call as number n in the recorded log.
      Fixture f(op.workspace());
      const std::filesystem::path dir = common::config_dir_of(f.app->config_dir);
      korvid::testing::FaultFileOps clean;
      g_fault = &clean;
      f.app->settings_writer = fault_writer;
      ASSERT_TRUE(save_workspace(*f.app));
      const auto before = config_files(dir);
      korvid::testing::FaultFileOps faulty;
      // Counts from 0, like the recorded indexes. The object is new, so the setup's calls are not
      // counted.
      faulty.fail_at = n;
      g_fault = &faulty;
      korvid::testing::LogCapture logs;
      op.op(*f.app);
      bool warned = false;
      for (const auto& l : logs.lines()) {
        if (l.level != spdlog::level::warn) continue;
        for (const std::string& w : op.warns)
          warned = warned || (l.text.rfind(w, 0) == 0 && l.text.find("injected", w.size()) != std::string::npos);
      }
      // A failed save does not undo the change: the user keeps seeing the new value, and a later
      // save can still write it.
      EXPECT_TRUE(op.in_memory(*f.app)) << "the value was not kept in memory";
      const auto after = config_files(dir);
      // The next save writes it.
      g_fault = &clean;
      ASSERT_TRUE(save_workspace(*f.app));
      const auto next = config_files(dir);
      for (const auto& [name, bytes] : after) {
        // Each file is compared as a whole with its content before the operation and after the
        // next good save. A file cut short or half written matches neither.
        const bool old = before.count(name) && before.at(name) == bytes;
        const bool now = next.count(name) && next.at(name) == bytes;
        EXPECT_TRUE(old || now) << name << " is neither the old file nor the new one";
      }
      // Without a warning the fault must have hit a step the save can do without, so the files
      // have to be the final ones already.
      if (!warned) {
        EXPECT_EQ(after, next) << "a save that reported nothing left old files";
      }
      // Read back through the normal loader, which shows that the files can be parsed and not just
      // that their bytes are stable.
      EXPECT_TRUE(op.in_files(settings::read_settings_files(dir))) << "the next save did not write it";
    }
  }
  // The objects it pointed to were locals of the loop and no longer exist.
  g_fault = nullptr;
}

// ---- dialogs closed from outside ----

// A dialog whose window the window manager closed, or whose panel went with close_panel, no
// longer says open: no key or press could reach it, and the next opening starts afresh.
TEST(DialogClose, AClosedDialogWindowTakesTheDialogsStateAlong) {
  struct Dialog {
    const char* what;
    void (*open)(App&);
    // Each of these asks the dialog's state first and then the panel id kept beside it, so 0 means
    // both were cleared. Either one left behind would count as still open.
    uint64_t (*panel)(App&);  // 0: not open
  } dialogs[] = {
      {"colour picker", [](App& a) { (void)cp::open_color_picker_for_theme_color(a, a.color_picker_room, 3); },
       [](App& a) -> uint64_t {
         if (a.color_picker_room.state.open()) return a.color_picker_room.state.panel;
         return a.color_picker_room.open_panel.value_or(0);
       }},
      {"global settings", [](App& a) { gs::open_global_settings(a, dialog_rooms(a)); },
       [](App& a) -> uint64_t {
         if (dialog_rooms(a).global_settings) return dialog_rooms(a).global_settings->panel;
         return a.global_settings_dialog ? a.global_settings_dialog->panel_id : 0;
       }},
      {"first run", [](App& a) { dialogs::first_run::first_run_open_at_start(a, a.first_run_room); },
       [](App& a) -> uint64_t {
         if (a.first_run_room.wizard.open()) return a.first_run_room.wizard.panel;
         return a.first_run_room.panel_id.value_or(0);
       }},
  };
  for (const Dialog& d : dialogs) {
    for (bool by_window_manager : {true, false}) {
      SCOPED_TRACE(std::string(d.what) + (by_window_manager ? ", window manager" : ", close_panel"));
      Fixture f(dom_workspace());
      // Registers the main window too, so the dialog's is not the only OS window and closing it
      // must not ask the program to exit.
      window_registry_insert(f.app->windows, 10, 1, render::OsWindow{});
      d.open(*f.app);
      const uint64_t panel = d.panel(*f.app);
      ASSERT_NE(panel, 0u);
      shown_as(*f.app, panel, 50);
      // The window manager's path hands over a window already taken from the registry; close_panel
      // starts from the panel and is given the OS window's id.
      if (by_window_manager) window_close_request(*f.app, 50, window_registry_take(f.app->windows, 50));
      else close_panel(*f.app, panel, 50);
      EXPECT_EQ(window_holding(*f.app, panel), 0u);
      EXPECT_EQ(d.panel(*f.app), 0u);
      EXPECT_FALSE(f.app->exit_requested);
    }
  }
  // The picker opened again is a new one: its recent colours start empty.
  Fixture f(dom_workspace());
  ASSERT_TRUE(cp::open_color_picker_for_theme_color(*f.app, f.app->color_picker_room, 3));
  // Leaves a mark in the old state; if it were still there after reopening, the state would have
  // survived the close.
  kit::recent_colors_push(f.app->color_picker_room.state.recent, rgba(1, 2, 3));
  const uint64_t panel = f.app->color_picker_room.state.panel;
  shown_as(*f.app, panel, 50);
  window_close_request(*f.app, 50, window_registry_take(f.app->windows, 50));
  ASSERT_TRUE(cp::open_color_picker_for_theme_color(*f.app, f.app->color_picker_room, 3));
  EXPECT_TRUE(f.app->color_picker_room.state.recent.empty());
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::ColorPicker), 1u);
}

// An Escape that closes the picker arms the one Escape guard, 400 ms on the monotonic clock: an
// Escape before then is swallowed by the next picker, whatever the wall clock does.
TEST(ColorPicker, EscapeGuardRunsOnTheMonotonicClock) {
  Fixture f(dom_workspace());
  // Each opening takes the next id, 51 and then 52, so the second picker does not share a window
  // with the first. escape reads the same variable and always addresses the latest picker.
  uint64_t os = 50;
  auto open = [&] {
    // A failed assertion here returns from the lambda only; the test itself goes on.
    ASSERT_TRUE(cp::open_color_picker_for_theme_color(*f.app, f.app->color_picker_room, 3));
    shown_as(*f.app, f.app->color_picker_room.state.panel, ++os);
  };
  auto escape = [&] {
    kit::KeyEvent e;
    e.named = kit::NamedKey::Escape;
    kit::KeyContext k{os, nullptr, &e, {0, false, true, false}};
    return cp::color_picker_key_link(*f.app, f.app->color_picker_room, k);
  };
  open();
  EXPECT_TRUE(escape());
  EXPECT_FALSE(f.app->color_picker_room.state.open());
  open();
  // A guard measured on the wall clock would have run out an hour ago, so the swallowed Escape
  // below shows that the monotonic clock is used.
  f.clock.set_system(f.clock.system_now() + std::chrono::hours(1));  // the wall clock jumps
  // The last millisecond inside the guard. One more makes 400, where the guard is over, so the
  // limit itself is no longer guarded.
  f.clock.advance(std::chrono::milliseconds(399));
  // True means the key was taken, not that the picker closed: it stays open, and the key goes no
  // further.
  EXPECT_TRUE(escape()) << "taken while guarded";
  EXPECT_TRUE(f.app->color_picker_room.state.open()) << "an Escape within 400 ms closes nothing";
  f.clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(escape());
  EXPECT_FALSE(f.app->color_picker_room.state.open());
}

// ---- shared queries ----

TEST(PanelMenu, PanelKindByIdAnswersForPanelsOnly) {
  Fixture f(testing::workspace_of({testing::window_of(
      {testing::panel(1, model::PanelKind::Dom, "A"), testing::panel(2, model::PanelKind::Clock),
       testing::panel(3, model::PanelKind::Screener), testing::panel(4, model::PanelKind::ColorPicker)})}));
  // The dialog, panel 4, and the unknown id 99 give the same answer, so a caller cannot tell a
  // dialog from a missing panel.
  const std::pair<uint64_t, uint8_t> cases[] = {{1, 0}, {2, 6}, {3, 10}, {4, kNoPanelKind}, {99, kNoPanelKind}};
  for (auto [id, kind] : cases) EXPECT_EQ(panel_kind_by_id(*f.app, id), kind) << id;
  testing::poison(f.app->handles.workspace);
  // A workspace that cannot be read answers as if the panel did not exist, although panel 1 was
  // found just before.
  EXPECT_EQ(panel_kind_by_id(*f.app, 1), kNoPanelKind);
}

}  // namespace
}  // namespace korvid::ui::app
