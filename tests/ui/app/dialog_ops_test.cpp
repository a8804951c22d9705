// The colour picker, the global settings dialog and the first-run wizard on a fixture App:
// what each operation writes where it lives, saves and logs.
#include <gtest/gtest.h>

#include <fstream>

#include "fixture.h"
#include "korvid/ui/app/color_picker_ops.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/first_run_ops.h"
#include "korvid/ui/app/global_settings_ops.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using testing::Fixture;
namespace cp = dialogs::color_picker;
namespace gs = dialogs::global_settings;

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

model::Workspace dom_workspace() {
  return testing::workspace_of({testing::window_of({testing::panel(1, model::PanelKind::Dom, "BTCUSDT")})});
}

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
  ASSERT_TRUE(open_color_picker_for_theme_color(*f.app, 15));
  cp::ColorPickerState& s = dialog_rooms(*f.app).color_picker;
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.target, cp::PickerTarget::Global);
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::ColorPicker), 1u);
  cp::picker_retarget(s, s.target, 0, s.color_target, rgba(0, 255, 0, 128));
  const int saves = Fixture::saves();
  apply_picked_color(*f.app);
  EXPECT_EQ(f.app->handles.settings->read()->theme.warning, (settings::Rgba{0, 255, 0, 128}));
  EXPECT_EQ(f.app->ui_metrics.warning, rgba(0, 255, 0, 128));  // the metrics drawing reads follow
  EXPECT_GT(Fixture::saves(), saves);
  EXPECT_FALSE(dialog_rooms(*f.app).color_picker.open());
}

TEST(ColorPicker, PoisonedSettingsWriteNothing) {
  Fixture f;
  ASSERT_TRUE(open_color_picker_for_theme_color(*f.app, 2));
  korvid::testing::LogCapture logs;
  testing::poison(f.app->handles.settings);
  apply_picked_color(*f.app);
  EXPECT_TRUE(logs.contains_level(spdlog::level::warn, "theme color Рамки not applied: settings lock poisoned"));
}

TEST(ColorPicker, PanelSettingStartsFromTheThemeAndStoresOpaque) {
  Fixture f(dom_workspace());
  const kit::ColorTarget marked{kit::ColorTargetKind::SettingColor, 10, 0};  // DomMarked, unset: reads alpha 0
  ASSERT_TRUE(open_color_picker_for_setting(*f.app, 1, marked));
  cp::ColorPickerState& s = dialog_rooms(*f.app).color_picker;
  EXPECT_EQ(cp::picker_color(s), f.app->ui_metrics.warning);
  cp::picker_retarget(s, s.target, s.target_panel, s.color_target, rgba(10, 20, 30, 40));
  apply_picked_color(*f.app);
  auto ws = f.app->handles.workspace->read();
  const model::PanelState* p = model::workspace_panel(*ws, 1);
  ASSERT_TRUE(p && p->dom_settings && p->dom_settings->colors.marked);
  EXPECT_EQ(*p->dom_settings->colors.marked, (settings::Rgba{10, 20, 30, 255}));
  EXPECT_FALSE(open_color_picker_for_setting(*f.app, 99, marked));  // no such panel
}

TEST(ColorPicker, RoomColoursGoToTheirRooms) {
  Fixture f(dom_workspace());
  korvid::testing::LogCapture logs;
  // Notes and drawing colours go to their rooms (a DOM is neither: nothing changes there);
  // indicator colours have no writer yet and say so.
  ASSERT_TRUE(open_color_picker(*f.app, 1, {kit::ColorTargetKind::NotesColor, 0, 0}, rgba(1, 2, 3)));
  apply_picked_color(*f.app);
  ASSERT_TRUE(open_color_picker(*f.app, 1, {kit::ColorTargetKind::DrawingColor, 0, 0}, rgba(1, 2, 3)));
  apply_picked_color(*f.app);
  EXPECT_FALSE(logs.contains("not applied"));
  ASSERT_TRUE(open_color_picker(*f.app, 1, {kit::ColorTargetKind::IndicatorColor, 0, 0}, rgba(1, 2, 3)));
  apply_picked_color(*f.app);
  EXPECT_TRUE(logs.contains("colour picker: target 4 not applied"));
}

struct GlobalFixture : Fixture {
  GlobalFixture() { open_global_settings(*app); }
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
  dialog_rooms(*f.app).global_settings = gs::global_settings_state_new(f.now(), 1);  // opened at 6.4
  f.st().panel = panel;
  step_corner_radius(*f.app, 1);
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 7);
  const gs::GlobalSettingsLayout l = gs::global_settings_layout({0, 0, 560, 420});
  const auto rows = gs::global_settings_row_layout(f.st(), l.viewport);
  ASSERT_EQ(rows[1].what.kind, gs::RowKind::CornerRadius);
  ASSERT_TRUE(global_settings_click(*f.app, l.panel, rows[1].revert.x + 2, rows[1].revert.y + 2));
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 6.4f);
  ASSERT_TRUE(global_settings_click(*f.app, l.panel, rows[1].control.x + 90, rows[1].control.y + 5));
  EXPECT_FLOAT_EQ(f.now().theme.corner_radius, 7);
}

TEST(GlobalSettings, SchemeRendererAndChecks) {
  GlobalFixture f;
  apply_color_scheme(*f.app, 0);
  EXPECT_EQ(settings::theme_colors(f.now().theme), settings::dark_palette());
  EXPECT_TRUE(f.now().interface.scheme_chosen);
  set_renderer(*f.app, 3);
  EXPECT_EQ(f.now().renderer.backend, settings::RendererBackend::Dx12);
  EXPECT_EQ(f.st().chosen_backend, 3);
  set_global_checkbox(*f.app, 1, true);
  EXPECT_TRUE(f.now().interface.tooltips);
  EXPECT_FALSE(f.now().interface.dim_inactive);
}

TEST(GlobalSettings, HotkeysAssignClearAndConflict) {
  GlobalFixture f;
  auto combo = settings::parse_hotkey("Ctrl+K");
  ASSERT_TRUE(combo);
  f.st().capture = 0;
  assign_hotkey(*f.app, 0, *combo);
  EXPECT_EQ(settings::hotkey_binding_text(f.now().hotkeys, settings::HotkeyAction::OpenConnections), "Ctrl+K");
  EXPECT_EQ(f.st().capture, std::nullopt);
  EXPECT_EQ(f.st().current_hotkeys, f.now().hotkeys);
  assign_hotkey(*f.app, 2, *combo);  // a key already bound: both keep it, the note names them
  f.st().page = 2;
  EXPECT_EQ(gs::global_settings_rows(f.st(), 1).back(), (gs::GlobalRow{gs::RowKind::Note, 4}));
  clear_hotkey(*f.app, 0);
  EXPECT_EQ(settings::hotkey_binding_text(f.now().hotkeys, settings::HotkeyAction::OpenConnections).value_or("?"), "");
  settings::HotkeysSettings h = f.now().hotkeys;
  settings::hotkeys_fill_missing(h);
  EXPECT_EQ(settings::hotkey_binding_text(h, settings::HotkeyAction::OpenConnections).value_or("?"), "");
}

TEST(GlobalSettings, PoisonedSettingsLogTheirText) {
  struct Case {
    void (*op)(App&);
    const char* text;
  } cases[] = {
      {[](App& a) { set_language(a, 1); }, "language En not set: settings lock poisoned"},
      {[](App& a) { set_renderer(a, 1); }, "renderer Glow not set: settings lock poisoned"},
      {[](App& a) { set_archive_mode(a, 1); }, "archive mode Fetch not set: settings lock poisoned"},
      {[](App& a) { set_global_checkbox(a, 0, true); }, "global check DimInactive not set: settings lock poisoned"},
      {[](App& a) { step_corner_radius(a, 1); }, "corner radius not stepped: settings lock poisoned"},
      {[](App& a) { apply_color_scheme(a, 1); }, "color scheme Графит not applied: settings lock poisoned"},
      {[](App& a) { clear_hotkey(a, 3); }, "hotkey ClosePanel not cleared: settings lock poisoned"},
  };
  for (const Case& c : cases) {
    GlobalFixture f;
    testing::poison(f.app->handles.settings);
    korvid::testing::LogCapture logs;
    const int saves = Fixture::saves();
    c.op(*f.app);
    EXPECT_TRUE(logs.contains_level(spdlog::level::warn, c.text)) << c.text;
    EXPECT_EQ(Fixture::saves(), saves) << c.text;
  }
}

TEST(GlobalSettings, StorageSummaryComesBackFromTheJob) {
  GlobalFixture f;
  f.app->history_pump.run_off_ui = [](HistoryPumpState&, std::function<void()> work) { work(); };
  ASSERT_TRUE(f.app->history_pump.history_root);
  const auto day = *f.app->history_pump.history_root / "binance" / "BTCUSDT";
  std::filesystem::create_directories(day);
  std::ofstream(day / "2026-12-01.gaps") << "x";
  std::ofstream(day / "2026-12-02.gaps") << "x";
  refresh_storage_summary(*f.app);
  EXPECT_EQ(f.st().storage_text, "—");  // until the job's result is taken
  EXPECT_TRUE(global_settings_storage_take(*f.app));
  EXPECT_EQ(f.st().damaged_days_text, "2 дня");
  EXPECT_EQ(f.st().storage_text, "2 Б");
  // A result that comes after the dialog closed is dropped.
  refresh_storage_summary(*f.app);
  dialog_rooms(*f.app).global_settings.reset();
  EXPECT_FALSE(global_settings_storage_take(*f.app));
}

TEST(FirstRun, OpensOnBinanceAndWalksToTheTour) {
  Fixture f;
  korvid::testing::LogCapture logs;
  first_run_open_at_start(*f.app);
  dialogs::first_run::WizardState& w = dialog_rooms(*f.app).first_run;
  ASSERT_TRUE(w.open());
  EXPECT_EQ(w.source, 2);
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::FirstRun), 1u);
  first_run_apply_source(*f.app);
  EXPECT_TRUE(logs.contains("first run: source Binance applied"));
  EXPECT_EQ(w.page, 1);
  const settings::ConnectionsSettings c = f.app->handles.settings->read()->connection;
  ASSERT_LT(c.active, c.items.size());
  EXPECT_EQ(c.items[c.active].kind, settings::ConnectionKind::Binance);
  EXPECT_TRUE(c.items[c.active].autoconnect);
  first_run_apply_source(*f.app);
  EXPECT_EQ(w.page, 2);
  first_run_apply_source(*f.app);
  EXPECT_FALSE(dialog_rooms(*f.app).first_run.open());
  EXPECT_TRUE(f.app->handles.settings->read()->first_run_done);
  EXPECT_TRUE(logs.contains("first run: tour started"));
}

TEST(FirstRun, NotOpenedOnceDone) {
  settings::Settings s = settings::settings_default();
  s.first_run_done = true;
  Fixture f({}, s);
  first_run_open_at_start(*f.app);
  EXPECT_FALSE(dialog_rooms(*f.app).first_run.open());
  EXPECT_EQ(panels_of_kind(f, model::PanelKind::FirstRun), 0u);
}

TEST(FirstRun, PoisonedSettingsStillAdvance) {
  Fixture f;
  first_run_open_at_start(*f.app);
  korvid::testing::LogCapture logs;
  testing::poison(f.app->handles.settings);
  first_run_apply_source(*f.app);
  EXPECT_TRUE(logs.contains_level(spdlog::level::warn, "first run: settings lock poisoned"));
  EXPECT_EQ(dialog_rooms(*f.app).first_run.page, 1);
}

}  // namespace
}  // namespace korvid::ui::app
