// Chart drawings behind the real event loop: a trend line placed with Alt+T and two presses,
// dragged, undone and redone with the keys, its properties window, each change written to the
// panel's drawings file.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>

#include "gl_env.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/panels/chart/a11y.h"
#include "korvid/ui/panels/chart/links.h"
#include "korvid/ui/app/routing/input_handlers.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/shell.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/dialogs/drawing_properties/properties.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/render/geometry.h"
#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "chart_fixture.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
namespace chart = panels::chart;

using chart_fixture::bar_market;
using chart_fixture::chart_workspace;
using chart_fixture::kBars;

std::string read_text(const std::filesystem::path& p) { return korvid::testing::slurp(p); }

class DrawingsSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    gpu = render::testing::test_gpu(&why);
    if (!gpu) GTEST_SKIP() << why;
    auto s = settings::settings_default();
    s.main_window = settings::MainWindowGeometry{0, 0, 1200, 800, false};
    s.chart.drawing_magnet = false;  // anchors where the pointer is, not on the bar's prices
    AppHandles h;
    h.market_store = core::market_store_new();
    h.market_store->write()->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, bar_market());
    h.settings = make_shared_value<settings::Settings>(std::move(s));
    h.workspace = make_shared_value<model::Workspace>(chart_workspace());
    h.connection_status = std::make_shared<adapters::ConnectionStatusTable>();
    config = dir / "config/ui.toml";
    app = app_new(0, std::move(h), config);
    app->settings_writer = [](const std::filesystem::path&, const settings::Settings&) -> Status { return {}; };
    app->gpu = *gpu;
    sync_os_windows(*app, *app);
    ASSERT_EQ(app->windows.os_windows.size(), 1u);
    os_id = app->windows.os_windows.begin()->first;
    ev.window = static_cast<uint32_t>(os_id);
    pump();
    draw();
    file = dir / "config/drawings/panel-1-BTCUSDT.toml";
    (void)load_chart_drawings(*app);  // the roll's step: the chart's file read before any drawing
  }
  void TearDown() override {
    if (!app) return;
    app->windows.os_windows.clear();
    render::gpu_make_current(*gpu, nullptr);
  }
  void pump() {
    korvid::testing::sdl_pump([&](const SDL_Event& e) { handle_event(*app, e, 0); });
    flush_pending_key(*app);
    draw();
  }
  void draw() {
    app->force_frames.insert(os_id);
    redraw(*app, os_id);
  }
  render::OsWindow& os() { return app->windows.os_windows.at(os_id); }
  chart::ChartViewState& view() { return app->chart_views[1]; }
  chart::ChartPlacement at() { return *chart::chart_layout_for_panel(*app, app->chart_views, os(), 1, os_id); }
  void ctrl_key(SDL_Scancode code, SDL_Keycode sym) {
    ev.key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, "", KMOD_LCTRL);
    ev.key(code, sym, "", KMOD_LCTRL);
    ev.key_up(code, sym, KMOD_LCTRL);
    ev.key_up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
    pump();
  }
  // A trend line from 30 % to 70 % of the plot, placed with Alt+T and two presses.
  void draw_trend(float top = 0.3f, float bottom = 0.6f) {
    const render::Rect p = at().layout.plot;
    a = {static_cast<int>(p.x + p.w * 0.3f), static_cast<int>(p.y + p.h * top)};
    b = {static_cast<int>(p.x + p.w * 0.7f), static_cast<int>(p.y + p.h * bottom)};
    ev.motion(a.first, a.second);
    ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
    ev.key(SDL_SCANCODE_T, SDLK_t, "", KMOD_LALT);
    ev.key_up(SDL_SCANCODE_T, SDLK_t, KMOD_LALT);
    ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
    pump();
    ev.click(a.first, a.second);
    ev.motion(b.first, b.second);
    ev.click(b.first, b.second);
    pump();
  }

  // A press on the middle of the last trend line drawn: it is selected.
  void select_trend() {
    const int mx = (a.first + b.first) / 2, my = (a.second + b.second) / 2;
    ev.motion(mx, my);
    ev.click(mx, my);
    pump();
  }
  // The selected drawing's toolbar button by its tooltip; false when it is not shown.
  bool press_toolbar(std::string_view label) {
    for (const auto& [name, r] : chart::chart_drawing_a11y_buttons(view(), at().layout)) {
      if (name != label) continue;
      ev.motion(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
      ev.click(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
      pump();
      return true;
    }
    return false;
  }
  // "Свойства" on the selected drawing's toolbar: the properties window's OS window and content
  // (none when it did not open).
  std::optional<std::pair<uint64_t, render::Rect>> open_properties() {
    if (!press_toolbar("Свойства") || !app->drawing_properties_room.open_panel) return std::nullopt;
    sync_os_windows(*app, *app);
    for (const auto& [id, w] : app->windows.os_windows) {
      if (id == os_id) continue;
      if (auto r = panel_rect_in_window(*app, w, id, *app->drawing_properties_room.open_panel)) return std::pair{id, *r};
    }
    return std::nullopt;
  }
  // A press on the middle of `r` in the OS window `window`.
  void press_in(uint64_t window, const render::Rect& r) {
    korvid::testing::SdlEvents dev;
    dev.window = static_cast<uint32_t>(window);
    const int x = static_cast<int>(r.x + r.w / 2), y = static_cast<int>(r.y + r.h / 2);
    dev.motion(x, y);
    dev.click(x, y);
    pump();
  }
  void key(SDL_Scancode code, SDL_Keycode sym) {
    ev.key(code, sym, "");
    ev.key_up(code, sym);
    pump();
  }
  // A press on the rail's line tools: their flyout opens.
  void open_line_tools() {
    const chart::RailSlots slots = chart::drawing_rail_slots(chart::chart_drawing_geometry(at().layout));
    const auto lines = std::find_if(slots.begin(), slots.end(),
                                    [](const chart::RailSlot& s) { return s.item == chart::DrawingRailItem::Lines; });
    ASSERT_NE(lines, slots.end());
    ev.click(static_cast<int>(lines->rect.x + lines->rect.w / 2), static_cast<int>(lines->rect.y + lines->rect.h / 2));
    pump();
  }
  // The middle y of the line tools' row of `kind` (heading and separator come first).
  std::optional<float> line_tool_row(chart::DrawingKind kind) {
    const chart::ChartGeometry g = chart::chart_drawing_geometry(at().layout);
    const kit::MenuMetrics m = chart::tool_flyout_metrics(13);
    auto popup = chart::tool_flyout_popup(g, 0, m, m.min_width, g.content, chart::kNoDrawingKind);
    if (!popup) return std::nullopt;
    float y = popup->menu.y;
    for (const auto& it : popup->items) {
      const float h = kit::menu_row_height(it, popup->metrics);
      if (auto* act = std::get_if<chart::ToolMenuItem::Action>(&it.v); act && act->action == static_cast<uint8_t>(kind))
        return y + h / 2;
      y += h;
    }
    return std::nullopt;
  }

  korvid::testing::TempDir dir;
  std::filesystem::path config, file;
  const render::GpuContext* gpu = nullptr;
  std::unique_ptr<App> app;
  uint64_t os_id = 0;
  korvid::testing::SdlEvents ev;
  std::pair<int, int> a, b;
};

TEST_F(DrawingsSdl, AltTAndTwoPressesWriteTheTrendLine) {
  korvid::testing::LogCapture logs;
  draw_trend();
  ASSERT_EQ(view().drawings.items.size(), 1u);
  EXPECT_EQ(view().drawings.items[0].kind, chart::DrawingKind::TrendLine);
  EXPECT_EQ(view().drawing_ui.active_tool, chart::kNoDrawingKind);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(read_text(file).find("kind = \"trend\""), std::string::npos) << read_text(file);
  EXPECT_TRUE(logs.contains("chart drawings: panel 1 BTCUSDT saved 1 object(s)"));
  // The anchors are where the presses were: the first on the bar under the pointer.
  const chart::ChartPlacement p = at();
  const chart::DrawingPoint first =
      chart::chart_point_at(view(), p.layout, p.settings, static_cast<float>(a.first), static_cast<float>(a.second), false);
  EXPECT_EQ(view().drawings.items[0].points[0], first);
  // Loaded back from the file as written.
  auto again = chart::load_chart_drawings(config, 1, "BTCUSDT");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, view().drawings.items);
}

TEST_F(DrawingsSdl, DragSavesOnceOnReleaseAndTheKeysUndoAndRedo) {
  draw_trend();
  const std::vector<chart::DrawingPoint> placed = view().drawings.items[0].points;
  korvid::testing::LogCapture logs;
  // Press on the line's middle (the selected drawing's body) and drag it down 40 px.
  const int mx = (a.first + b.first) / 2, my = (a.second + b.second) / 2;
  ev.motion(mx, my);
  ev.button(mx, my, true);
  for (int k = 1; k <= 4; ++k) ev.motion(mx, my + 10 * k);
  pump();
  EXPECT_EQ(logs.count("saved"), 0u);  // nothing written while the button is held
  ev.button(mx, my + 40, false);
  pump();
  EXPECT_EQ(logs.count("chart drawings: panel 1 BTCUSDT saved 1 object(s)"), 1u);
  const std::vector<chart::DrawingPoint> moved = view().drawings.items[0].points;
  ASSERT_NE(moved, placed);
  EXPECT_EQ(moved[0].time, placed[0].time);
  EXPECT_LT(moved[0].price, placed[0].price);
  // Ctrl+Z: the drag undone; Ctrl+Z again: no drawing, no file; Ctrl+Y: written again.
  ctrl_key(SDL_SCANCODE_Z, SDLK_z);
  EXPECT_EQ(view().drawings.items[0].points, placed);
  ctrl_key(SDL_SCANCODE_Z, SDLK_z);
  EXPECT_TRUE(view().drawings.items.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  ctrl_key(SDL_SCANCODE_Y, SDLK_y);
  ASSERT_EQ(view().drawings.items.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DrawingsSdl, RailFlyoutArmsTheToolAndDeleteRemovesTheSelection) {
  ASSERT_TRUE(chart::chart_drawing_geometry(at().layout).rail);
  open_line_tools();
  ASSERT_EQ(view().drawing_ui.popup_group, 0);
  const std::optional<float> row = line_tool_row(chart::DrawingKind::HorizontalLine);
  ASSERT_TRUE(row);
  const std::optional<render::Rect> menu = chart::chart_drawing_flyout_rect(view(), at().layout, app->text_layer());
  ASSERT_TRUE(menu);
  ev.click(static_cast<int>(menu->x + 30), static_cast<int>(*row));
  pump();
  EXPECT_EQ(view().drawing_ui.active_tool, static_cast<uint8_t>(chart::DrawingKind::HorizontalLine));
  EXPECT_EQ(view().drawing_ui.popup_group, 255);
  const render::Rect p = at().layout.plot;
  const int x = static_cast<int>(p.x + p.w / 2), yy = static_cast<int>(p.y + p.h / 2);
  ev.motion(x, yy);
  ev.click(x, yy);
  pump();
  ASSERT_EQ(view().drawings.items.size(), 1u);
  EXPECT_EQ(view().drawings.items[0].kind, chart::DrawingKind::HorizontalLine);
  // Select it with a press on it, then Delete.
  ev.click(x + 40, yy);
  pump();
  ASSERT_EQ(view().drawing_ui.selected, std::optional<size_t>(0));
  ev.key(SDL_SCANCODE_DELETE, SDLK_DELETE, "");
  ev.key_up(SDL_SCANCODE_DELETE, SDLK_DELETE);
  pump();
  EXPECT_TRUE(view().drawings.items.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The tools flyout is as wide as its widest label on the window's text layer: each label is
// drawn whole inside it, a press at its right end takes the row, one just past it closes it.
TEST_F(DrawingsSdl, ToolFlyoutIsAsWideAsItsMeasuredLabels) {
  open_line_tools();
  render::TextContext* text = app->text_layer();
  ASSERT_NE(text, nullptr);
  const std::optional<render::Rect> menu = chart::chart_drawing_flyout_rect(view(), at().layout, text);
  ASSERT_TRUE(menu);
  std::vector<std::string> labels;
  float widest = 0;
  for (const chart::ToolMenuItem& it : chart::tool_group_items(0, chart::kNoDrawingKind))
    if (const std::string* l = it.label()) {
      labels.push_back(*l);
      widest = std::max(widest, render::text_width_cached(*text, *l, 13));
    }
  EXPECT_NEAR(menu->w, std::clamp(widest + 2 * 8 + 16 + 14, 160.0f, 320.0f), 0.01f);
  size_t drawn = 0;
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (std::find(labels.begin(), labels.end(), r.text) == labels.end()) continue;
    ++drawn;
    EXPECT_LE(r.x + render::text_width_cached(*text, r.text, r.size), menu->x + menu->w) << r.text;
  }
  EXPECT_EQ(drawn, labels.size());
  const std::optional<float> row = line_tool_row(chart::DrawingKind::HorizontalRay);
  ASSERT_TRUE(row);
  const int right = static_cast<int>(std::floor(menu->x + menu->w));
  ev.motion(right + 4, static_cast<int>(*row));
  ev.click(right + 4, static_cast<int>(*row));
  pump();
  EXPECT_EQ(view().drawing_ui.popup_group, 255);
  EXPECT_EQ(view().drawing_ui.active_tool, chart::kNoDrawingKind);
  open_line_tools();
  ev.motion(right - 3, static_cast<int>(*row));
  ev.click(right - 3, static_cast<int>(*row));
  pump();
  EXPECT_EQ(view().drawing_ui.active_tool, static_cast<uint8_t>(chart::DrawingKind::HorizontalRay));
}

TEST_F(DrawingsSdl, PropertiesWindowWritesTheWidthOnOk) {
  draw_trend();
  select_trend();
  ASSERT_EQ(view().drawing_ui.selected, std::optional<size_t>(0));
  const auto dialog = open_properties();
  ASSERT_TRUE(dialog);
  ASSERT_EQ(app->windows.os_windows.size(), 2u);
  namespace dp = dialogs::drawing_properties;
  std::optional<render::Rect> plus;
  for (const dp::PropertiesNode& n : dp::drawing_properties_nodes(dialog->second, view().drawings.items[0]))
    if (n.name == "Толщина: +") plus = n.rect;
  ASSERT_TRUE(plus);
  press_in(dialog->first, *plus);
  press_in(dialog->first, *plus);
  EXPECT_EQ(view().drawings.items[0].width, 1.5f);  // the copy changes, the drawing waits for ОК
  press_in(dialog->first, dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine).ok);
  EXPECT_FALSE(app->drawing_properties_room.open_panel);
  EXPECT_EQ(view().drawings.items[0].width, 2.5f);
  EXPECT_NE(read_text(file).find("width = 2.5"), std::string::npos) << read_text(file);
  // One undo step brings the old width back.
  ev.motion((a.first + b.first) / 2, (a.second + b.second) / 2);
  ctrl_key(SDL_SCANCODE_Z, SDLK_z);
  EXPECT_EQ(view().drawings.items[0].width, 1.5f);
}

// The Escape that closes the colour picker opened from "Цвет" is the picker's alone: an Escape
// within 400 ms does not cancel the properties window too (its edits would go); a later one does.
TEST_F(DrawingsSdl, EscapeRightAfterThePickerKeepsThePropertiesWindow) {
  ManualClock clock;
  app->clock = &clock;
  draw_trend();
  select_trend();
  const auto dialog = open_properties();
  ASSERT_TRUE(dialog);
  namespace dp = dialogs::drawing_properties;
  press_in(dialog->first, dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine).rows[0]);
  sync_os_windows(*app, *app);
  ASSERT_TRUE(app->color_picker_room.open_panel);
  std::optional<uint64_t> picker;
  for (const auto& [id, w] : app->windows.os_windows)
    if (id != os_id && id != dialog->first) picker = id;
  ASSERT_TRUE(picker);
  const auto escape_in = [&](uint64_t window) {
    korvid::testing::SdlEvents dev{static_cast<uint32_t>(window)};
    dev.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "");
    dev.key_up(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    pump();
  };
  escape_in(*picker);
  EXPECT_FALSE(app->color_picker_room.open_panel);
  clock.advance(std::chrono::milliseconds(300));
  escape_in(dialog->first);
  EXPECT_TRUE(app->drawing_properties_room.open_panel) << "the picker's Escape closed the properties too";
  clock.advance(std::chrono::milliseconds(200));
  escape_in(dialog->first);
  EXPECT_FALSE(app->drawing_properties_room.open_panel);
}

// The window keeps its body the 320 x 332 it is drawn in under the title strip; a body made
// smaller anyway is blank and its presses change nothing, ОК included.
TEST_F(DrawingsSdl, APropertiesBodyTooSmallToDrawTakesNoPress) {
  draw_trend();
  select_trend();
  const auto dialog = open_properties();
  ASSERT_TRUE(dialog);
  SDL_Window* w = app->windows.os_windows.at(dialog->first).window.get();
  int mw = 0, mh = 0;
  SDL_GetWindowMinimumSize(w, &mw, &mh);
  EXPECT_EQ(mw, 320);
  EXPECT_EQ(mh, 332 + static_cast<int>(render::kTitleBarHeight));
  namespace dp = dialogs::drawing_properties;
  const dp::DrawingPropertiesLayout full = dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine);
  ASSERT_TRUE(full.plus[1]);
  SDL_SetWindowMinimumSize(w, 200, 150);
  SDL_SetWindowSize(w, 360, 300);
  pump();
  const auto small = panel_rect_in_window(*app, app->windows.os_windows.at(dialog->first), dialog->first,
                                          *app->drawing_properties_room.open_panel);
  ASSERT_TRUE(small);
  ASSERT_LT(small->h, dp::kMinHeight);
  const chart::ChartDrawing before = view().drawings.items[0];
  // Where the steppers and ОК stand in a body of full height, and where ОК lies in this one.
  press_in(dialog->first, *full.plus[1]);
  press_in(dialog->first, {small->x + small->w - 100, small->y + small->h - 30, 90, 24});
  EXPECT_TRUE(app->drawing_properties_room.open_panel);
  EXPECT_EQ(view().drawings.items[0], before);
  EXPECT_TRUE(dp::drawing_properties_nodes(*small, before).empty());
}

TEST_F(DrawingsSdl, ReplayedPropertiesButtonAndTypedTextReachTheFile) {
  // A Text drawing: the tool and one press.
  const render::Rect p = at().layout.plot;
  const int x = static_cast<int>(p.x + p.w * 0.4f), y = static_cast<int>(p.y + p.h * 0.5f);
  chart::chart_select_drawing_tool(*app, 1, view(), static_cast<uint8_t>(chart::DrawingKind::Text));
  ev.motion(x, y);
  ev.click(x, y);
  pump();
  ASSERT_EQ(view().drawings.items.size(), 1u);
  view().drawing_ui.selected = 0;
  draw();
  // The toolbar's "Свойства" as the accessibility bridge replays it.
  std::vector<a11y::ChartControl> controls;
  std::optional<a11y::ChartModel> model;
  chart::chart_a11y_nodes(*app, app->chart_views, 1, "BTCUSDT", at().content, controls, model);
  const auto props =
      std::find_if(controls.begin(), controls.end(), [](const auto& c) { return c.label == "График BTCUSDT: Свойства"; });
  ASSERT_NE(props, controls.end());
  a11y::A11yAction act;
  act.tag = a11y::ActionTag::ChartControl;
  act.key = {1, os_id};
  act.value = props->data;
  act.descriptor = props->descriptor;
  ASSERT_TRUE(a11y_replay_action(*app, act));
  ASSERT_TRUE(app->drawing_properties_room.open_panel);
  sync_os_windows(*app, *app);
  uint64_t dialog_os = 0;
  for (const auto& [id, w] : app->windows.os_windows)
    if (id != os_id) dialog_os = id;
  ASSERT_NE(dialog_os, 0u);
  const uint64_t dialog = *app->drawing_properties_room.open_panel;
  const std::optional<render::Rect> content =
      panel_rect_in_window(*app, app->windows.os_windows.at(dialog_os), dialog_os, dialog);
  ASSERT_TRUE(content);
  namespace dp = dialogs::drawing_properties;
  const dp::DrawingPropertiesLayout l = dp::drawing_properties_layout(*content, chart::DrawingKind::Text);
  korvid::testing::SdlEvents dev;
  dev.window = static_cast<uint32_t>(dialog_os);
  const auto press = [&](const render::Rect& r) {
    const int px = static_cast<int>(r.x + r.w / 2), py = static_cast<int>(r.y + r.h / 2);
    dev.motion(px, py);
    dev.click(px, py);
    pump();
  };
  press(l.rows[6]);  // the text row opens its field
  ASSERT_TRUE(view().drawing_ui.edit && view().drawing_ui.edit->typing);
  dev.key(SDL_SCANCODE_SPACE, SDLK_SPACE, " ");
  dev.key(SDL_SCANCODE_H, SDLK_h, "Н");
  dev.key(SDL_SCANCODE_I, SDLK_i, "и");
  dev.key(SDL_SCANCODE_X, SDLK_x, "x");
  dev.key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "");
  dev.key(SDL_SCANCODE_SPACE, SDLK_SPACE, " ");
  pump();
  EXPECT_EQ(view().drawing_ui.edit->typing, std::optional<std::string>(" Ни "));
  // Another control ends the field first: the trimmed text, then a wider line.
  press(*l.plus[1]);
  EXPECT_FALSE(view().drawing_ui.edit->typing);
  EXPECT_EQ(view().drawing_ui.edit->copy.text, std::optional<std::string>("Ни"));
  EXPECT_EQ(view().drawing_ui.edit->copy.width, 2.0f);
  EXPECT_FALSE(view().drawings.items[0].text);  // the list waits for ОК
  press(l.ok);
  EXPECT_FALSE(app->drawing_properties_room.open_panel);
  EXPECT_EQ(view().drawings.items[0].text, std::optional<std::string>("Ни"));
  EXPECT_NE(read_text(file).find("text = \"Ни\""), std::string::npos) << read_text(file);
}

using ChartDrawingOps = DrawingsSdl;

// Each change through the chart's own input is one undo step and one save; a selection or a
// cancelled window writes nothing.
TEST_F(ChartDrawingOps, OneSavePerChange) {
  korvid::testing::LogCapture logs;
  namespace dp = dialogs::drawing_properties;
  const auto ok_unchanged = [&] {
    const auto dialog = open_properties();
    if (dialog) press_in(dialog->first, dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine).ok);
  };
  const auto cancelled = [&] {
    const auto dialog = open_properties();
    if (dialog) press_in(dialog->first, dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine).cancel);
  };
  const struct Step {
    const char* what;
    std::function<void()> act;
    size_t saves;
    size_t items;
  } steps[] = {
      {"Alt+T and two presses", [&] { draw_trend(); }, 1, 1},
      {"a press selects", [&] { select_trend(); }, 0, 1},
      {"toolbar \"Толще\"", [&] { press_toolbar("Толще"); }, 1, 1},
      {"toolbar \"Закрепить\"", [&] { press_toolbar("Закрепить"); }, 1, 1},
      {"toolbar \"Открепить\"", [&] { press_toolbar("Открепить"); }, 1, 1},
      {"Ctrl+D", [&] { ctrl_key(SDL_SCANCODE_D, SDLK_d); }, 1, 2},
      {"Ctrl+Z", [&] { ctrl_key(SDL_SCANCODE_Z, SDLK_z); }, 1, 1},
      {"Ctrl+Y", [&] { ctrl_key(SDL_SCANCODE_Y, SDLK_y); }, 1, 2},
      {"Escape drops the selection", [&] { key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }, 0, 2},
      {"a press selects again", [&] { select_trend(); }, 0, 2},
      {"properties, Отмена", cancelled, 0, 2},
      {"properties, ОК unchanged", ok_unchanged, 1, 2},
      {"Delete", [&] { key(SDL_SCANCODE_DELETE, SDLK_DELETE); }, 1, 1},
  };
  for (const Step& st : steps) {
    const size_t before = logs.count("chart drawings: panel 1 BTCUSDT saved");
    st.act();
    EXPECT_EQ(logs.count("chart drawings: panel 1 BTCUSDT saved") - before, st.saves) << st.what;
    EXPECT_EQ(view().drawings.items.size(), st.items) << st.what;
  }
  auto stored = chart::load_chart_drawings(config, 1, "BTCUSDT");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, view().drawings.items);
}

// ОК writes back only into the drawing the window opened on: one deleted meanwhile moves the
// next into its index, and that one keeps what it was.
TEST_F(ChartDrawingOps, StaleIndexCommitIsDropped) {
  draw_trend(0.2f, 0.3f);
  const auto first_a = a, first_b = b;
  draw_trend(0.6f, 0.8f);
  ASSERT_EQ(view().drawings.items.size(), 2u);
  const chart::ChartDrawing second = view().drawings.items[1];
  a = first_a;
  b = first_b;
  select_trend();
  ASSERT_EQ(view().drawing_ui.selected, std::optional<size_t>(0));
  const auto dialog = open_properties();
  ASSERT_TRUE(dialog);
  namespace dp = dialogs::drawing_properties;
  const dp::DrawingPropertiesLayout l = dp::drawing_properties_layout(dialog->second, chart::DrawingKind::TrendLine);
  ASSERT_TRUE(l.plus[1]);
  press_in(dialog->first, *l.plus[1]);
  // The first line deleted from the chart while the window is open.
  ev.motion((a.first + b.first) / 2, (a.second + b.second) / 2);
  key(SDL_SCANCODE_DELETE, SDLK_DELETE);
  ASSERT_EQ(view().drawings.items.size(), 1u);
  korvid::testing::LogCapture logs;
  press_in(dialog->first, l.ok);
  EXPECT_FALSE(app->drawing_properties_room.open_panel);
  ASSERT_EQ(view().drawings.items.size(), 1u);
  EXPECT_EQ(view().drawings.items[0], second);
  EXPECT_TRUE(logs.contains("chart drawings: panel 1 BTCUSDT: drawing 1 changed while its properties window was open"));
  EXPECT_EQ(logs.count("saved"), 0u);
  auto stored = chart::load_chart_drawings(config, 1, "BTCUSDT");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, std::vector<chart::ChartDrawing>{second});
}

// "Свойства рисунка" takes every press of its window but its title bar's: a drag there moves
// the window by the pointer's travel, as every dialog's does.
TEST_F(ChartDrawingOps, ThePropertiesWindowMovesByItsTitleBar) {
  draw_trend();
  select_trend();
  const auto dialog = open_properties();
  ASSERT_TRUE(dialog);
  SDL_Window* w = app->windows.os_windows.at(dialog->first).window.get();
  korvid::testing::SdlEvents dev{static_cast<uint32_t>(dialog->first)};
  int x0 = 0, y0 = 0;
  SDL_GetWindowPosition(w, &x0, &y0);
  const int px = 60, py = 10;
  SDL_WarpMouseGlobal(x0 + px, y0 + py);
  dev.motion(px, py);
  dev.button(px, py, true);
  pump();
  for (auto [dx, dy] : {std::pair{3, 0}, {20, 6}, {45, 17}}) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    SDL_WarpMouseGlobal(x0 + px + dx, y0 + py + dy);
    dev.motion(x0 + px + dx - wx, y0 + py + dy - wy);
    pump();
  }
  dev.button(px + 45, py + 17, false);
  pump();
  int x1 = 0, y1 = 0;
  SDL_GetWindowPosition(w, &x1, &y1);
  EXPECT_EQ(x1 - x0, 45);
  EXPECT_EQ(y1 - y0, 17);
  EXPECT_TRUE(app->drawing_properties_room.open_panel);
}

// The toolbar's colour button alike: the picked colour goes to the drawing it was opened on.
TEST_F(ChartDrawingOps, PickedColourGoesOnlyToItsDrawing) {
  const render::PackedRgba magenta = render::packed_rgba(255, 0, 255, 255), green = render::packed_rgba(0, 255, 0, 255);
  draw_trend();
  select_trend();
  ASSERT_TRUE(press_toolbar("Цвет"));
  ASSERT_TRUE(view().drawing_ui.color_target);
  const chart::ChartDrawing before = view().drawings.items[0];
  ctrl_key(SDL_SCANCODE_D, SDLK_d);  // a copy after it, selected; the list changed, the first did not
  ASSERT_EQ(view().drawings.items.size(), 2u);
  ASSERT_TRUE(chart::chart_apply_picked_color(*app, app->chart_views, 1, magenta));
  EXPECT_EQ(view().drawings.items[0].color, magenta);
  EXPECT_EQ(view().drawings.items[1].color, before.color);
  // Opened again, then the line moved by undo: the colour is dropped.
  view().drawing_ui.selected = 0;
  draw();
  ASSERT_TRUE(press_toolbar("Цвет"));
  ctrl_key(SDL_SCANCODE_Z, SDLK_z);
  korvid::testing::LogCapture logs;
  EXPECT_FALSE(chart::chart_apply_picked_color(*app, app->chart_views, 1, green));
  EXPECT_TRUE(logs.contains("changed while its colour picker was open"));
  for (const chart::ChartDrawing& d : view().drawings.items) EXPECT_NE(d.color, green);
}

// An armed tool is disarmed by a right press (no context menu then) and by a wheel step (no
// zoom then).
TEST_F(DrawingsSdl, RightPressOrWheelDisarmsTheTool) {
  const render::Rect p = at().layout.plot;
  const int x = static_cast<int>(p.x + p.w / 2), y = static_cast<int>(p.y + p.h / 2);
  const auto arm = [&] {
    ev.motion(x, y);
    ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
    ev.key(SDL_SCANCODE_T, SDLK_t, "", KMOD_LALT);
    ev.key_up(SDL_SCANCODE_T, SDLK_t, KMOD_LALT);
    ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
    pump();
    ASSERT_EQ(view().drawing_ui.active_tool, static_cast<uint8_t>(chart::DrawingKind::TrendLine));
  };
  arm();
  ev.button(x, y, true, SDL_BUTTON_RIGHT);
  ev.button(x, y, false, SDL_BUTTON_RIGHT);
  pump();
  EXPECT_EQ(view().drawing_ui.active_tool, chart::kNoDrawingKind);
  EXPECT_FALSE(app->context_menu);
  arm();
  const uint32_t before = chart::chart_visible_count(view(), at().settings);
  ev.wheel(1);
  pump();
  EXPECT_EQ(view().drawing_ui.active_tool, chart::kNoDrawingKind);
  EXPECT_EQ(chart::chart_visible_count(view(), at().settings), before);
  // Unarmed, the same steps do their own work again.
  ev.wheel(1);
  pump();
  EXPECT_LT(chart::chart_visible_count(view(), at().settings), before);
  ev.button(x, y, true, SDL_BUTTON_RIGHT);
  ev.button(x, y, false, SDL_BUTTON_RIGHT);
  pump();
  EXPECT_TRUE(app->context_menu);
}

// With a tool armed a press on the legend, its instrument row or an indicator's, places the
// drawing's point there: no menu, no settings window; unarmed the same press is the legend's.
TEST_F(DrawingsSdl, AnArmedToolTakesAPressOnTheLegend) {
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1,
      [](settings::ChartSettings& c, uint64_t) {
        c.indicators.assign(2, settings::IndicatorConfig{});
        for (auto& i : c.indicators) i.kind = settings::IndicatorKind::Sma;
      },
      0));
  pump();
  const std::optional<render::Rect> legend = chart::chart_legend_box(at().layout.plot, 2);
  ASSERT_TRUE(legend);
  // Points of the legend and what a press there does unarmed.
  std::vector<std::pair<std::pair<int, int>, chart::ChartOverlayPress>> places;
  for (float y = legend->y + 2; y < legend->y + legend->h; y += 4) {
    const int px = static_cast<int>(legend->x + 12), py = static_cast<int>(y);
    const auto hit = chart::chart_overlay_press(view(), at().layout, at().settings, false, float(px), float(py)).what;
    if (hit == chart::ChartOverlayPress::Legend || hit == chart::ChartOverlayPress::IndicatorRow) {
      if (places.empty() || places.back().second != hit) places.push_back({{px, py}, hit});
    }
  }
  ASSERT_GE(places.size(), 2u) << "the fixture's legend has its own row and an indicator row";
  const render::Rect p = at().layout.plot;
  const int bx = static_cast<int>(p.x + p.w * 0.7f), by = static_cast<int>(p.y + p.h * 0.7f);
  for (const auto& [pt, hit] : places) {
    SCOPED_TRACE(static_cast<int>(hit));
    const size_t before = view().drawings.items.size();
    ev.motion(pt.first, pt.second);
    ev.key(SDL_SCANCODE_LALT, SDLK_LALT, "", KMOD_LALT);
    ev.key(SDL_SCANCODE_T, SDLK_t, "", KMOD_LALT);
    ev.key_up(SDL_SCANCODE_T, SDLK_t, KMOD_LALT);
    ev.key_up(SDL_SCANCODE_LALT, SDLK_LALT);
    pump();
    ASSERT_EQ(view().drawing_ui.active_tool, static_cast<uint8_t>(chart::DrawingKind::TrendLine));
    ev.click(pt.first, pt.second);
    pump();
    EXPECT_FALSE(app->context_menu);
    EXPECT_TRUE(app->panel_settings_room.windows.empty());
    ASSERT_EQ(view().drawing_ui.pending_points.size(), 1u) << "the press placed the first point";
    ev.motion(bx, by);
    ev.click(bx, by);
    pump();
    ASSERT_EQ(view().drawings.items.size(), before + 1);
    const chart::ChartPlacement at_now = at();
    EXPECT_EQ(view().drawings.items.back().points[0],
              chart::chart_point_at(view(), at_now.layout, at_now.settings, float(pt.first), float(pt.second), false));
  }
  // Unarmed, a press on an indicator's row opens its settings again.
  const auto row = std::find_if(places.begin(), places.end(),
                                [](const auto& e) { return e.second == chart::ChartOverlayPress::IndicatorRow; });
  ASSERT_NE(row, places.end());
  ev.motion(row->first.first, row->first.second);
  ev.click(row->first.first, row->first.second);
  pump();
  EXPECT_FALSE(app->panel_settings_room.windows.empty());
}

// With indicators the legend reaches under the line tools' flyout: the flyout takes the press
// on "Тренд" and the legend's texts under it are cut at its edges.
TEST_F(DrawingsSdl, FlyoutOverTheLegendTakesItsPresses) {
  ASSERT_TRUE(chart::chart_settings_apply(
      *app, 1,
      [](settings::ChartSettings& c, uint64_t) {
        c.indicators.assign(6, settings::IndicatorConfig{});
        for (auto& i : c.indicators) i.kind = settings::IndicatorKind::Sma;
      },
      0));
  pump();
  open_line_tools();
  const std::optional<render::Rect> menu = chart::chart_drawing_flyout_rect(view(), at().layout, app->text_layer());
  ASSERT_TRUE(menu);
  const std::optional<render::Rect> legend = chart::chart_legend_box(at().layout.plot, 6);
  ASSERT_TRUE(legend);
  ASSERT_LT(menu->x, legend->x + legend->w) << "the fixture's flyout overlaps the legend";
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (r.text.rfind("SMA", 0) != 0 || !(r.y < menu->y + menu->h && r.y + r.size > menu->y) || r.x >= menu->x + menu->w)
      continue;
    ASSERT_TRUE(r.clip) << r.text;
    EXPECT_TRUE(r.clip->x1 <= menu->x || r.clip->x0 >= menu->x + menu->w) << r.text;
  }
  const std::optional<float> row = line_tool_row(chart::DrawingKind::TrendLine);
  ASSERT_TRUE(row);
  ev.motion(static_cast<int>(menu->x + 20), static_cast<int>(*row));
  ev.click(static_cast<int>(menu->x + 20), static_cast<int>(*row));
  pump();
  EXPECT_EQ(view().drawing_ui.active_tool, static_cast<uint8_t>(chart::DrawingKind::TrendLine));
  EXPECT_TRUE(app->panel_settings_room.windows.empty());
}

// A drawings file can not paint outside its chart: a 1e9-px line comes back 6 px wide and a
// 3,000-character text is cut at the chart's content.
TEST_F(DrawingsSdl, HostileDrawingsFileStaysInsideItsChart) {
  const render::Rect p = at().layout.plot;
  const chart::ChartPlacement pl = at();
  const chart::DrawingPoint mid = chart::chart_point_at(view(), pl.layout, pl.settings, p.x + p.w / 2, p.y + p.h / 2, false);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "version = 1\n\n[[drawing]]\nkind = \"horizontal\"\npoints = [[" << mid.time << ", " << mid.price
                      << "]]\ncolor = \"#12FE34\"\nwidth = 1e9\n\n[[drawing]]\nkind = \"text\"\npoints = [["
                      << mid.time << ", " << mid.price << "]]\ncolor = \"#12FE34\"\ntext = \"" << std::string(3000, 'W')
                      << "\"\n";
  app->chart_drawings.erase(1);
  (void)load_chart_drawings(*app);
  pump();
  ASSERT_EQ(view().drawings.items.size(), 2u) << read_text(file).substr(0, 200);
  EXPECT_EQ(view().drawings.items[0].width, 6.0f);
  const render::Rect c = at().content;
  const render::LinearColor green = render::rgba_to_linear(render::packed_rgba(0x12, 0xFE, 0x34, 255));
  size_t drawn = 0;
  for (const render::RectInstance& r : app->shown_frames[os_id].rects) {
    if (r.color[0] != green.r || r.color[1] != green.g || r.color[2] != green.b) continue;
    ++drawn;
    EXPECT_GE(r.pos[0], c.x);
    EXPECT_GE(r.pos[1], c.y);
    EXPECT_LE(r.pos[0] + r.size[0], c.x + c.w + 0.01f);
    EXPECT_LE(r.pos[1] + r.size[1], c.y + c.h + 0.01f);
  }
  EXPECT_GT(drawn, 0u);
  bool text = false;
  for (const render::TextRun& r : app->shown_frames[os_id].text) {
    if (r.text.size() != 3000) continue;
    text = true;
    ASSERT_TRUE(r.clip);
    EXPECT_LE(r.clip->x1, c.x + c.w);
    EXPECT_GE(r.clip->x0, c.x);
  }
  EXPECT_TRUE(text);
}

// A drawing made on a new instrument before its file was read is not written over that file:
// the read keeps the file's drawings and adds the new one after them.
TEST_F(DrawingsSdl, DrawingBeforeTheNewInstrumentsFileIsReadKeepsThatFile) {
  {
    auto m = app->handles.market_store->write();
    core::MarketState eth = bar_market();
    eth.symbol = "ETHUSDT";
    m->markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "ETHUSDT"}, std::move(eth));
  }
  const std::filesystem::path eth = dir / "config/drawings/panel-1-ETHUSDT.toml";
  std::filesystem::create_directories(eth.parent_path());
  std::ofstream(eth) << "version = 1\n\n[[drawing]]\nkind = \"horizontal\"\npoints = [[" << view().model.bars.front().time
                     << ", 104]]\n\n[[drawing]]\nkind = \"vertical\"\npoints = [[" << view().model.bars.front().time
                     << ", 104]]\n";
  const std::string before = read_text(eth);
  {
    auto ws = app->handles.workspace->write();
    model::workspace_panel(*ws, 1)->symbol = "ETHUSDT";
  }
  pump();
  draw_trend();  // before the roll reads the new file
  ASSERT_EQ(view().drawings.items.size(), 1u);
  EXPECT_EQ(read_text(eth), before);
  (void)load_chart_drawings(*app);
  ASSERT_EQ(view().drawings.items.size(), 3u);
  EXPECT_EQ(view().drawings.items[2].kind, chart::DrawingKind::TrendLine);
  auto again = chart::load_chart_drawings(config, 1, "ETHUSDT");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 3u);
}

}  // namespace
}  // namespace korvid::ui::app
