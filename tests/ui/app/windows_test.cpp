/*
 * Checks the window layer without a running program: tables feed the size, placement and geometry
 * functions, and the other tests build a Fixture around a small workspace, call the app's
 * functions on it and read back the workspace, the registry or the produced tree. The registry
 * ties an OS window id to a workspace window id, and a test fills it by hand before calling
 * anything that looks a window up. Default-constructed OS windows are enough for most of this; one
 * test makes hidden SDL windows. Time moves only when a test advances a manual clock, so limits
 * such as 400 ms and 500 ms are checked to the millisecond. The count of saves starts again with
 * each Fixture.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "korvid/ui/a11y/node.h"
#include "korvid/ui/app/a11y_dialogs.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/windows/chrome.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/frame/frame_skip.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/frame/dock_overlays.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/dialogs/color_picker/names.h"
#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/dialogs/connection_settings/layout.h"
#include "korvid/ui/dialogs/connections/a11y.h"
#include "korvid/ui/dialogs/connections/layout.h"
#include "korvid/ui/dialogs/drawing_properties/properties.h"
#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/dialogs/panel_settings/a11y.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/trade_entry/common.h"
#include "support/manual_clock.h"
#include "support/printers.h"

namespace korvid::ui::app {
namespace {

using dialogs::color_picker::recent_color_name;
using dialogs::connections::connection_row_name;
using dialogs::panel_settings::panel_settings_tab_labels;
using model::PanelKind;
using testing::Fixture;
using testing::panel;
using testing::window_of;
using testing::workspace_of;

// A child window in an OS window of its own (one panel: no title bar).
model::WindowState child_of(std::vector<model::PanelState> panels) {
  // The second argument marks the window as a child; popped_out is a separate flag and is set on
  // top of it.
  model::WindowState w = window_of(std::move(panels), true);
  w.popped_out = true;
  return w;
}

// Makes a bare panel map, since the size functions take a map and not a window. The panels bring
// their own ids, which must differ within one map.
model::PanelMap panels_of(std::vector<model::PanelState> ps) {
  model::PanelMap m;
  uint64_t hint = 1;
  for (auto& p : ps) model::panel_map_insert(m, hint, std::move(p));
  return m;
}

// The id belongs to the settings panel itself. What the panel configures is told by target_kind,
// and the size tables tell settings windows apart by that.
model::PanelState settings_for(uint64_t id, PanelKind target) {
  auto p = panel(id, PanelKind::PanelSettings);
  p.target_kind = target;
  return p;
}

// ---- sizes, minimums, placement ----

TEST(OsWindows, DefaultSizeAndMinimumTables) {
  // An empty min means the window has no minimum. Size and minimum are looked up separately, so
  // they can come from different panels: connection settings beside a clock open at the clock's
  // 260 x 132 but take the 480 x 640 minimum of the connection settings.
  struct Case {
    std::vector<model::PanelState> panels;
    SizeF size;
    std::optional<SizeF> min;
  } cases[] = {
      {{panel(1, PanelKind::Chart), panel(2, PanelKind::Journal)}, {780, 700}, SizeF{560, 420}},
      {{panel(1, PanelKind::Notes), panel(2, PanelKind::Chart)}, {320, 260}, SizeF{200, 120}},
      {{panel(1, PanelKind::Dom), panel(2, PanelKind::Tape)}, {600, 400}, std::nullopt},
      {{panel(1, PanelKind::ColorPicker)}, {380, 500}, SizeF{300, 420}},
      {{settings_for(1, PanelKind::Timer)}, {480, 400}, SizeF{400, 340}},
      {{settings_for(1, PanelKind::Chart)}, {760, 560}, SizeF{640, 420}},
      {{settings_for(1, PanelKind::Dom)}, {600, 400}, SizeF{500, 260}},
      {{panel(1, PanelKind::ConnectionSettings), panel(2, PanelKind::Clock)}, {260, 132}, SizeF{480, 640}},
      {{panel(1, PanelKind::Columns)}, {600, 400}, SizeF{560, 300}},
      {{}, {600, 400}, std::nullopt},
  };
  // The maps hold one or two panels, or none. The empty map shows the fallback: 600 x 400 and no
  // minimum.
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto m = panels_of(cases[i].panels);
    EXPECT_EQ(child_default_size(m), cases[i].size) << i;
    EXPECT_EQ(content_minimum(m), cases[i].min) << i;
  }
}

// Every kind's two sizes as the two first-match tables give them, row by row in their order: each
// row's panel alone takes its row's size, and beside the panel of any later row (or of a kind in
// neither table) it still does. A wrong size or a row out of its place fails here.
TEST(OsWindows, EveryKindTakesItsSizesInTheTablesOrder) {
  using K = PanelKind;
  // A row's position in its vector is part of the expected data, not only its size, because an
  // earlier row must win over a later one.
  struct Row {
    model::PanelState panel;
    SizeF size;
  };
  // Order matters where two kinds meet: the settings of a clock stand before the clock itself, so
  // a window holding both opens at 480 x 400 and not at 260 x 132.
  const std::vector<Row> defaults = {
      {panel(1, K::ColorPicker), {380, 500}},
      {settings_for(1, K::Clock), {480, 400}},
      {settings_for(1, K::Timer), {480, 400}},
      {panel(1, K::Clock), {260, 132}},
      {panel(1, K::Timer), {280, 170}},
      {panel(1, K::Notes), {320, 260}},
      {panel(1, K::Journal), {780, 700}},
      {panel(1, K::Chart), {860, 560}},
      {panel(1, K::Heatmap), {860, 560}},
      {panel(1, K::BubbleDom), {760, 560}},
      {panel(1, K::Trading), {520, 660}},
      {panel(1, K::OrderConfirm), {430, 340}},  // 60 px taller: it names the connection and the account
      {panel(1, K::DrawingProperties), {360, 404}},
      {panel(1, K::FirstRun), {680, 520}},
      {panel(1, K::Connections), {720, 360}},
      {panel(1, K::ConnectionSettings), {520, 700}},
      {panel(1, K::InstrumentPicker), {760, 440}},
      {panel(1, K::AccountPicker), {560, 340}},
      {panel(1, K::GlobalSettings), {560, 420}},
      {settings_for(1, K::Chart), {760, 560}},
  };
  // This order is independent of the one above. The colour picker is first among the defaults and
  // last here, so beside a chart it decides the default size while the chart decides the minimum,
  // 320 x 200.
  const std::vector<Row> minimums = {
      {panel(1, K::ConnectionSettings), {480, 640}},
      {panel(1, K::InstrumentPicker), {640, 320}},
      {panel(1, K::AccountPicker), {460, 260}},
      {panel(1, K::Clock), {160, 80}},
      {panel(1, K::Timer), {200, 120}},
      {panel(1, K::Notes), {200, 120}},
      {panel(1, K::Journal), {560, 420}},
      {panel(1, K::Chart), {320, 200}},
      {panel(1, K::Heatmap), {320, 200}},
      {panel(1, K::BubbleDom), {208, 240}},
      {panel(1, K::Trading), {420, 536}},
      {panel(1, K::OrderConfirm), {380, 240}},
      {panel(1, K::DrawingProperties), {320, 360}},  // its 320 x 332 body under the 28-px title strip
      {panel(1, K::FirstRun), {560, 420}},
      {panel(1, K::Connections), {640, 344}},
      {settings_for(1, K::Chart), {640, 420}},
      {settings_for(1, K::Clock), {400, 340}},
      {settings_for(1, K::Timer), {400, 340}},
      {settings_for(1, K::Dom), {500, 260}},
      {settings_for(1, K::Heatmap), {500, 260}},
      {settings_for(1, K::Trading), {500, 260}},
      {panel(1, K::GlobalSettings), {460, 300}},
      {panel(1, K::Columns), {560, 300}},
      {panel(1, K::ColorPicker), {300, 420}},
  };
  // In no row of the first table (600 x 400), and of those the ones in no row of the second.
  const std::vector<model::PanelState> plain = {panel(1, K::Dom),     panel(1, K::Tape),
                                                panel(1, K::Screener), panel(1, K::Columns),
                                                settings_for(1, K::Dom), settings_for(1, K::Heatmap),
                                                settings_for(1, K::Trading)};
  // Shorter than the list above because the columns panel and the settings of a DOM, a heatmap and
  // a trading panel have a minimum although they have no default size of their own.
  const std::vector<model::PanelState> no_minimum = {panel(1, K::Dom), panel(1, K::Tape), panel(1, K::Screener)};

  using SizeOf = std::function<std::optional<SizeF>(const model::PanelMap&)>;
  // Runs one table through one size function. The argument none is the result expected for panels
  // that match no row: 600 x 400 for the defaults, an empty optional for the minimums.
  auto check = [](const char* table, const std::vector<Row>& rows, const std::vector<model::PanelState>& in_none,
                  std::optional<SizeF> none, const SizeOf& size_of) {
    // The rows all use panel id 1, and the map is keyed by id, so the second panel is renumbered
    // to 2 to stand beside the first.
    auto with = [](model::PanelState a, model::PanelState b) {
      b.id = 2;
      return panels_of({std::move(a), std::move(b)});
    };
    // Each row is paired only with later rows, since beside an earlier one it would rightly lose.
    // The 20 default rows give 20 * 19 / 2 = 190 such pairs.
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(fmt::format("{} row {}", table, i));
      EXPECT_EQ(size_of(panels_of({rows[i].panel})), rows[i].size);
      for (size_t j = i + 1; j < rows.size(); ++j)
        EXPECT_EQ(size_of(with(rows[i].panel, rows[j].panel)), rows[i].size) << "beside row " << j;
      for (const auto& p : in_none) EXPECT_EQ(size_of(with(rows[i].panel, p)), rows[i].size);
    }
    // Alone, a panel from the leftover list must get the fallback, which shows that no row matches
    // it by accident.
    for (const auto& p : in_none) EXPECT_EQ(size_of(panels_of({p})), none) << table;
  };
  // The lambdas bring both functions to one signature: the plain size of the default table is
  // wrapped into an optional here so it can be compared like a minimum.
  check("default", defaults, plain, SizeF{600, 400}, [](const model::PanelMap& m) { return child_default_size(m); });
  check("minimum", minimums, no_minimum, std::nullopt, [](const model::PanelMap& m) { return content_minimum(m); });

  // A kind added later lands in these tables or fails here.
  for (uint8_t k = 0; k < model::PANEL_KIND_COUNT; ++k) {
    // Compares the kind and not the target, so one settings row for any target is enough to cover
    // the settings kind.
    auto named = [k](const model::PanelState& p) { return static_cast<uint8_t>(p.kind) == k; };
    auto in_rows = [&](const std::vector<Row>& rows) {
      return std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return named(r.panel); });
    };
    // The kind is printed through int because a uint8_t would reach the stream as a character.
    EXPECT_TRUE(in_rows(defaults) || std::any_of(plain.begin(), plain.end(), named)) << "kind " << int{k};
    EXPECT_TRUE(in_rows(minimums) || std::any_of(no_minimum.begin(), no_minimum.end(), named)) << "kind " << int{k};
  }
}

// The limits themselves are accepted and the first value past them is refused: a main window of
// 200 x 150 passes, while 199.9 wide or 149 high does not. A NaN size is refused as well.
TEST(OsWindows, StoredGeometryAcceptedAndTitles) {
  struct Main {
    settings::MainWindowGeometry g;
    bool ok;
  } mains[] = {
      {{0, 0, 200, 150, false}, true},
      {{0, 0, 199.9f, 400, false}, false},
      {{0, 0, 400, 149, false}, false},
      {{20000.5f, 0, 400, 400, false}, false},
      {{0, 0, NAN, 400, false}, false},
  };
  for (const auto& c : mains) EXPECT_EQ(main_geometry_accepted(c.g), c.ok) << c.g.width << " " << c.g.x;
  // A child has limits of its own: positions of -8000 and 8000 and a size of 150 x 100 still pass,
  // a width of 4000.1 does not.
  EXPECT_TRUE(child_geometry_accepted({-8000, 8000, 150, 100}));
  EXPECT_FALSE(child_geometry_accepted({0, 0, 4000.1f, 300}));
  // The main window's title leaves its workspace name out. A child adds its name after a dash,
  // unless the name is empty.
  EXPECT_EQ(os_window_title(false, "Main"), "KORVID");
  EXPECT_EQ(os_window_title(true, ""), "KORVID");
  EXPECT_EQ(os_window_title(true, "Группа 1"), "KORVID — Группа 1");
}

// The cascade steps by 24 px times the scale for each place: from 100, scale 1 gives 124, scale
// 1.5 gives 136 and k = 1 gives 100 + 2 * 24 = 148. A NaN scale adds nothing, so the position
// stays a usable number.
TEST(OsWindows, Placement) {
  MonitorRect m{0, 0, 1920, 1080};
  struct Case {
    double scale;
    uint32_t k;
    Pos want;
  } cascades[] = {{1.0, 0, {124, 124}}, {1.5, 0, {136, 136}}, {1.0, 1, {148, 148}}, {NAN, 0, {100, 100}}};
  for (const auto& c : cascades) EXPECT_EQ(placement_cascade({100, 100}, 800, 600, c.scale, c.k, 500, m), c.want);
  // A 500-px dialog whose left edge would be 50 px from the right keeps 80 px on the monitor;
  // one above the monitor comes down to its top.
  EXPECT_EQ(clamp_into_monitor(1870, 500, 500, m), (Pos{1840, 500}));
  // Being above the monitor is corrected fully, but below it 40 px are left in view: 1080 - 40 =
  // 1040.
  EXPECT_EQ(clamp_into_monitor(100, -300, 500, m), (Pos{100, 0}));
  EXPECT_EQ(clamp_into_monitor(100, 5000, 500, m), (Pos{100, 1040}));
  // Half of the free space on each side: (1920 - 1280) / 2 = 320 and (1080 - 800) / 2 = 140.
  EXPECT_EQ(placement_centred(1280, 800, m), (Pos{320, 140}));
  // The point (150, 50) lies on the second monitor, which starts at x = 100. In the next check the
  // point is on no listed monitor and the rect passed as the second argument comes back.
  EXPECT_EQ(monitor_at({{0, 0, 100, 100}, {100, 0, 100, 100}}, std::nullopt, 150, 50), (MonitorRect{100, 0, 100, 100}));
  EXPECT_EQ(monitor_at({{0, 0, 100, 100}}, MonitorRect{5, 5, 5, 5}, 500, 500), (MonitorRect{5, 5, 5, 5}));
}

// A dialog that fits the work area lies wholly inside it; one that does not goes to its top-left.
TEST(OsWindows, DialogPlacementKeepsTheWholeDialogInTheWorkArea) {
  // The second area does not start at the origin, so a clamp that forgot the offset would show: it
  // spans x 1600 to 2880 and y 40 to 1024, which puts a 520 x 700 dialog at most at 2880 - 520 =
  // 2360 and 1024 - 700 = 324.
  const MonitorRect screen{0, 0, 1600, 1000}, right{1600, 40, 1280, 984};
  // When one side does not fit, both coordinates go to the area's corner: the dialog 1700 px wide
  // loses its y of 300 too, although 400 px of height would fit.
  struct Case {
    const char* what;
    Pos cascade;
    uint32_t w, h;
    MonitorRect area;
    Pos want;
  } cases[] = {
      {"a 600-px settings window from a parent at (1080, 324)", {1104, 348}, 600, 400, screen, {1000, 348}},
      {"the account picker from that parent", {1104, 348}, 560, 340, screen, {1040, 348}},
      {"near the bottom edge", {300, 900}, 430, 340, screen, {300, 660}},
      {"left of and above the area", {-50, -20}, 430, 340, screen, {0, 0}},
      {"exactly as large as the area", {24, 24}, 1600, 1000, screen, {0, 0}},
      {"inside already", {200, 100}, 430, 340, screen, {200, 100}},
      {"wider than the area", {400, 300}, 1700, 400, screen, {0, 0}},
      {"taller than the area", {400, 300}, 400, 1001, screen, {0, 0}},
      {"a second monitor's work area", {2700, 900}, 520, 700, right, {2360, 324}},
      {"too large for the second monitor", {2000, 100}, 1400, 700, right, {1600, 40}},
  };
  for (const Case& c : cases) EXPECT_EQ(dialog_into_work_area(c.cascade, c.w, c.h, c.area), c.want) << c.what;
}

TEST(OsWindows, WorkAreaClamp) {
  // An empty result means that nothing has to change, so the caller can leave the window alone.
  // The first window lies wholly inside and gives that.
  MonitorRect area{0, 0, 1920, 1040};
  EXPECT_FALSE(work_area_clamp({10, 10}, 800, 600, area));
  // 20 px beyond the right edge: same size, moved left.
  EXPECT_EQ(work_area_clamp({1140, 100}, 800, 600, area), (ClampResult{{1120, 100}, 800, 600}));
  // Larger than the area: shrinks to it at its top-left.
  EXPECT_EQ(work_area_clamp({-50, -50}, 3000, 2000, area), (ClampResult{{0, 0}, 1920, 1040}));
  // An area without size cannot hold any window, so it gives no clamp instead of shrinking the
  // window to nothing.
  EXPECT_FALSE(work_area_clamp({5000, 0}, 800, 600, MonitorRect{0, 0, 0, 0}));
}

// ---- geometry, merges, rename ----

TEST(WindowGeometry, StoredOnlyPastHalfAPixelAndInRange) {
  // Physical pixels are divided by the scale, position and size alike: 300 / 1.5 = 200 and 900 /
  // 1.5 = 600. A zero scale or a zero width gives no geometry, so neither a division by zero nor
  // an empty window gets stored.
  EXPECT_EQ(logical_geometry(300, 150, 900, 600, 1.5), (model::WindowGeometry{200, 100, 600, 400}));
  EXPECT_FALSE(logical_geometry(0, 0, 900, 600, 0));
  EXPECT_FALSE(logical_geometry(0, 0, 0, 600, 1));
  model::WindowGeometry g{100, 100, 600, 400};
  // The half-pixel tolerance holds for each number by itself: 0.4 px of movement is taken as
  // rounding, 0.6 px in x or a height that shrank from 400 to 399.4 counts as a change.
  EXPECT_FALSE(geometry_moved(g, {100.4f, 100, 600, 400}));
  EXPECT_TRUE(geometry_moved(g, {100.6f, 100, 600, 400}));
  EXPECT_TRUE(geometry_moved(g, {100, 100, 600, 399.4f}));
  // The main window may be far larger and further out than a child: 20000 wide at x = -20000 is
  // storable, while a child of 4001 is not.
  EXPECT_FALSE(child_geometry_storable({0, 0, 4001, 400}));
  EXPECT_TRUE(main_geometry_storable({-20000, 0, 20000, 150}));
}

TEST(WindowGeometry, MergeKeepsTheActiveWindowAndNeverDropsMainOrPanels) {
  // Windows get ids 1 to 4 at indices 0 to 3. Windows 2 and 3 are empty children, the kind a merge
  // removes; 1 and 4 still hold a panel. The lambda gives each case a fresh workspace.
  auto four = [] {
    return workspace_of({window_of({panel(1, PanelKind::Dom)}), window_of({}, true), window_of({}, true),
                         window_of({panel(2, PanelKind::Tape)}, true)});
  };
  // The field active is an index, while source is a window id. In the second case index 3 is
  // active and window 2 goes, so the same window is found at index 2 afterwards.
  struct Case {
    size_t active;
    uint64_t source;
    size_t windows_after, active_after;
  } cases[] = {
      {2, 3, 3, 1},  // the active window (index 2) goes: the one before it is active
      {3, 2, 3, 2},  // an earlier window goes: the active one stays the same window
      {1, 1, 4, 1},  // the main window never goes
      {0, 4, 4, 0},  // a window still holding a panel stays
  };
  for (const auto& c : cases) {
    Fixture f(four());
    f.ws_mut().active = c.active;
    // The id is read before the merge because removing a window shifts the indices behind it; the
    // id is what has to stay the same.
    uint64_t active_id = f.ws_mut().windows[c.active].id;
    merge_window_into(*f.app, *f.app, c.source, 1);
    auto& ws = f.ws_mut();
    EXPECT_EQ(ws.windows.size(), c.windows_after) << c.source;
    EXPECT_EQ(ws.active, c.active_after) << c.source;
    // When the source was the active window it is gone after the merge, so there is no identity to
    // compare and the index above is the whole check.
    if (c.source != active_id) {
      EXPECT_EQ(ws.windows[ws.active].id, active_id);
    }
    // One save is expected in each case, also in the two where no window is removed.
    EXPECT_EQ(Fixture::saves(), 1);
  }
}

// A key press that carries a character and leaves the other keys, such as Enter or Backspace, at
// their defaults.
kit::KeyEditInput typed(char32_t c) { return {.character = static_cast<uint32_t>(c)}; }

TEST(WindowRename, EditorOpensForGroupsAndCommitsTrimmed) {
  // Ten characters longer than the editor takes, to show the cut on opening.
  std::string fifty(50, 'a');
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Dom)}),
                          child_of({panel(3, PanelKind::Dom), panel(4, PanelKind::Tape)}),
                          window_of({panel(5, PanelKind::Dom), panel(6, PanelKind::GlobalSettings)}, true)});
  ws.windows[2].name = fifty;
  Fixture f(std::move(ws));
  App& app = *f.app;
  // The rename looks a window up by its OS id, so 101 to 104 are mapped to windows 1 to 4. No OS
  // window object is inserted.
  for (uint64_t id = 1; id <= 4; ++id) app.windows.workspace_of[100 + id] = id;
  EXPECT_FALSE(window_rename_begin(app, app, 101));  // main
  EXPECT_FALSE(window_rename_begin(app, app, 102));  // one panel
  EXPECT_FALSE(window_rename_begin(app, app, 104));  // holds a dialog
  ASSERT_TRUE(window_rename_begin(app, app, 103));
  // Only the editor's text is cut to 40 characters; the stored name keeps its 50 until a commit
  // changes it.
  EXPECT_EQ(app.window_rename->text, std::string(40, 'a'));
  // The key is reported as handled although the character is refused.
  EXPECT_TRUE(window_rename_key(app, app, typed(U'b')));
  EXPECT_EQ(app.window_rename->text, std::string(40, 'a'));  // the 41st is refused

  app.window_rename->text = "Ж";
  // Tab, newline, delete (127) and 0x9f are control characters, and none may get into a name.
  for (char32_t c : {U'\t', U'\n', char32_t{127}, char32_t{0x9f}}) window_rename_key(app, app, typed(c));
  EXPECT_EQ(app.window_rename->text, "Ж");
  // The letter takes two bytes in UTF-8. One backspace has to remove both, or half a character
  // would stay behind.
  window_rename_key(app, app, kit::KeyEditInput{.backspace = true});
  EXPECT_EQ(app.window_rename->text, "");

  // Spaces only: the old name stays, nothing saved.
  app.window_rename->text = "   ";
  // Enter closes the editor in any case; a name that is empty after trimming is simply not taken
  // over.
  window_rename_key(app, app, kit::KeyEditInput{.enter = true});
  EXPECT_FALSE(app.window_rename);
  EXPECT_EQ(f.ws_mut().windows[2].name, fifty);
  EXPECT_EQ(Fixture::saves(), 0);
  // Escape discards.
  window_rename_begin(app, app, 103);
  // The text differs from the stored name, so an Escape that committed would be seen in the next
  // check.
  app.window_rename->text = "Другое";
  window_rename_key(app, app, kit::KeyEditInput{.escape = true});
  EXPECT_EQ(f.ws_mut().windows[2].name, fifty);
  // Trimmed on commit, saved once.
  window_rename_begin(app, app, 103);
  app.window_rename->text = "  Группа 1 ";
  window_rename_commit(app, app);
  EXPECT_EQ(f.ws_mut().windows[2].name, "Группа 1");
  EXPECT_EQ(Fixture::saves(), 1);
  // The unchanged name only redraws.
  window_rename_begin(app, app, 103);
  // The count is still the 1 of the commit before, which shows that committing an equal name does
  // not save again.
  window_rename_commit(app, app);
  EXPECT_EQ(Fixture::saves(), 1);
}

// ---- who closes OS windows ----

TEST(OsWindows, SyncNeverClosesAWindowTheClosePathsDo) {
  // Main window 1 in OS window 10, a one-panel child 2 in OS window 20.
  struct Case {
    // Each entry is one way a window can go away, called with the same ids. A plain function
    // pointer is enough, as the lambdas capture nothing.
    const char* name;
    void (*close)(App&);
  } cases[] = {
      {"last panel closed", [](App& a) { close_panel(a, 2, 20); }},
      {"panel dropped into another window", [](App& a) { EXPECT_TRUE(drop_panel_into_window(a, a, 2, 2, 1)); }},
      {"title-bar close button", [](App& a) { mouse_window_click(a, 20); }},
      {"close request", [](App& a) { window_close_request(a, 20, window_registry_take(a.windows, 20)); }},
  };
  for (const auto& c : cases) {
    // A new fixture for each way, since the one before has already lost its child window.
    Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Tape)})}));
    App& app = *f.app;
    // The arguments are the OS id, the workspace window id and the window object. The ids 10 and
    // 20 differ from 1 and 2, so mixing the two kinds up would fail the test.
    window_registry_insert(app.windows, 10, 1, render::OsWindow{});
    window_registry_insert(app.windows, 20, 2, render::OsWindow{});
    c.close(app);
    // A closed window must leave four places: the workspace, the map of OS windows and the lookups
    // in both directions. An entry left in one of them would still tie the closed window to an id.
    EXPECT_FALSE(f.ws_mut().window_by_id(2)) << c.name;
    EXPECT_FALSE(app.windows.os_windows.count(20)) << c.name;
    EXPECT_FALSE(window_registry_os_id(app.windows, 2)) << c.name;
    EXPECT_FALSE(window_registry_workspace_id(app.windows, 20)) << c.name;
    EXPECT_TRUE(app.windows.os_windows.count(10)) << c.name;
  }

  // An OS window whose workspace window went by some other way stays open: the sync only opens.
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)})}));
  App& app = *f.app;
  window_registry_insert(app.windows, 10, 1, render::OsWindow{});
  // Workspace window 9 does not exist here, so this entry has nothing behind it.
  window_registry_insert(app.windows, 30, 9, render::OsWindow{});
  // Called twice so that a second pass over the same state is seen to change nothing either:
  // window 30 stays and no further window is opened.
  sync_os_windows(app, app);
  sync_os_windows(app, app);
  EXPECT_TRUE(app.windows.os_windows.count(30));
  EXPECT_EQ(window_registry_os_id(app.windows, 9), 30u);
  EXPECT_EQ(app.windows.os_windows.size(), 2u);
}

TEST(WindowGeometry, MergeUnderAPoisonedLockStillClosesTheSourceButNeverTheMain) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Tape)})}));
  App& app = *f.app;
  render::OsWindow main;
  // The flag lies on the OS window itself, where it can still be read when the workspace cannot.
  main.is_main = true;
  window_registry_insert(app.windows, 10, 1, std::move(main));
  window_registry_insert(app.windows, 20, 2, render::OsWindow{});
  // Done after the setup, because the workspace is not to be used through its lock from here on.
  // The checks below therefore look only at the registry and at closed_window.
  testing::poison(app.handles.workspace);
  // The source is the main window, so the call has to leave both the registry and closed_window as
  // they were.
  merge_window_into(app, app, 1, 2);
  EXPECT_TRUE(app.windows.os_windows.count(10));
  EXPECT_FALSE(app.closed_window);
  // The same call for the child does close its OS window, although the panels cannot be moved
  // under the poisoned lock.
  merge_window_into(app, app, 2, 1);
  EXPECT_FALSE(app.windows.os_windows.count(20));
  EXPECT_EQ(app.closed_window, 20u);
}

// ---- chrome ----

TEST(Chrome, CloseButtonOfChildAndMainWindows) {
  // Three windows: the main one, a child holding the instrument picker that gets closed, and a
  // child that must survive both clicks.
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom)}),
                          window_of({panel(2, PanelKind::InstrumentPicker)}, true),
                          window_of({panel(3, PanelKind::Tape)}, true)});
  Fixture f(std::move(ws));
  App& app = *f.app;
  for (uint64_t id = 1; id <= 3; ++id) app.windows.workspace_of[10 + id] = id;
  app.instrument_picker_room.open_panel = 2;
  // No window here holds panel 99, so this room stands for a dialog that closing window 2 must not
  // touch.
  app.account_picker_room.open_panel = 99;
  mouse_window_click(app, 12);
  EXPECT_FALSE(f.ws_mut().window_by_id(2));
  EXPECT_FALSE(app.instrument_picker_room.open_panel);  // the picker of the closed panel
  EXPECT_TRUE(app.account_picker_room.open_panel);      // another window's dialog stays
  EXPECT_EQ(app.closed_window, 12u);
  EXPECT_FALSE(app.exit_requested);
  // The same click means something else on the main window: it asks for the exit and closes no
  // other window.
  mouse_window_click(app, 11);
  EXPECT_TRUE(app.exit_requested);  // the loop ends; nothing exits inside the handler
  EXPECT_TRUE(f.ws_mut().window_by_id(3));
}

TEST(Chrome, TitleBarPressMovesAOnePanelWindowAndDragsFromACompositeOne) {
  // SDL's dummy video driver gives real window positions without a display.
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Has to come after the variable is set, because SDL picks its video driver when the subsystem
  // starts.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // One window for each case: the main one with two panels, a child with one content panel and a
  // child whose one panel is a dialog.
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom), panel(4, PanelKind::Tape)}),
                          child_of({panel(2, PanelKind::Tape)}), child_of({panel(3, PanelKind::InstrumentPicker)})});
  Fixture f(std::move(ws));
  App& app = *f.app;
  // Makes a hidden SDL window owned by the handle, which destroys it with SDL_DestroyWindow. The
  // config size is filled in as well, since the drawing size is kept apart from SDL's own.
  auto os_of = [](int x, int y, uint32_t w, uint32_t h, bool main) {
    render::OsWindow os;
    os.window = render::SdlWindowHandle(SDL_CreateWindow("t", x, y, static_cast<int>(w), static_cast<int>(h), SDL_WINDOW_HIDDEN),
                                        SDL_DestroyWindow);
    os.config.width = w;
    os.config.height = h;
    os.is_main = os.has_title_bar = main;
    return os;
  };
  window_registry_insert(app.windows, 10, 1, os_of(0, 0, 1000, 800, true));
  window_registry_insert(app.windows, 20, 2, os_of(300, 200, 600, 400, false));
  window_registry_insert(app.windows, 30, 3, os_of(900, 200, 600, 400, false));
  // These references are taken after the last insertion and are not used once the registry is
  // replaced at the end of the test.
  const render::OsWindow& main = app.windows.os_windows.at(10);
  const render::OsWindow& child = app.windows.os_windows.at(20);

  // One content panel: its label moves the OS window; a header button or the body does not.
  EXPECT_FALSE(mouse_title_bar_press(app, app, child, 50, 30, 20));   // below the 22-px label
  // The child is 600 px wide, so x = 590 is on the button at the header's right end, and y = 10 is
  // inside the label's height. What refuses the move is the button and not the row.
  EXPECT_FALSE(mouse_title_bar_press(app, app, child, 590, 10, 20));  // the header's close button
  EXPECT_FALSE(app.window_move_state);
  // Same height as the press before, now on the label itself, and the press is taken as a window
  // move.
  EXPECT_TRUE(mouse_title_bar_press(app, app, child, 50, 10, 20));
  ASSERT_TRUE(app.window_move_state);
  EXPECT_EQ(app.window_move_state->panel_id, 2u);
  EXPECT_EQ(app.window_move_state->window_id, 2u);
  // Cleared so that the next checks can tell a newly started move from this one.
  app.window_move_state.reset();
  // Dialog panels never start anything.
  EXPECT_FALSE(mouse_title_bar_press(app, app, app.windows.os_windows.at(30), 50, 10, 30));
  EXPECT_FALSE(app.window_move_state);

  // Two panels: nothing without the dock-merge modifier (Shift by default).
  EXPECT_FALSE(mouse_title_bar_press(app, app, main, 50, 35, 10));
  EXPECT_FALSE(app.panel_views.drag.active());
  // The position does not change between the refused press and the accepted one; what differs is
  // this modifier and, in between, a press too far to the left.
  app.modifiers = kModShift;
  EXPECT_FALSE(mouse_title_bar_press(app, app, main, 3, 35, 10));  // left of the drag strip
  EXPECT_FALSE(app.panel_views.drag.active());
  ASSERT_TRUE(mouse_title_bar_press(app, app, main, 50, 35, 10));
  const PanelDragState& d = app.panel_views.drag;
  EXPECT_EQ(d.phase, 1u);  // its screen position is known
  EXPECT_EQ(d.panel_id, 1u);
  EXPECT_EQ(d.source_window, 1u);
  EXPECT_EQ(d.current_window, 1u);
  // 255 means that no drop zone is previewed yet.
  EXPECT_EQ(d.preview_zone, 255);
  EXPECT_EQ(d.grab[0], 50);
  EXPECT_EQ(d.grab[1], 35 - 28);  // the dock starts below the title bar
  EXPECT_FALSE(app.window_move_state);
  // The windows are destroyed while SDL's video subsystem is still running. The other order would
  // hand SDL_DestroyWindow windows of a subsystem that has already shut down.
  app.windows = WindowRegistry{};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Chrome, DoubleClickOnTheTitleRenamesOnlyThere) {
  // The child holds two panels, which makes it a group that may be renamed, so the outcome depends
  // on the clicks alone.
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(3, PanelKind::Dom), panel(4, PanelKind::Tape)})});
  ws.windows[1].name = "Группа";
  Fixture f(std::move(ws));
  App& app = *f.app;
  window_registry_insert(app.windows, 20, 2, render::OsWindow{});
  render::OsWindow& os = app.windows.os_windows.at(20);
  // Here ms_later counts from the press before, not from the start. The presses fall at 0, 399,
  // 499, 599, 1099, 1499 and 1599 ms.
  struct Press {
    float x;
    int ms_later;
    bool renaming;
  } presses[] = {
      {20, 0, false},     // one click
      {20, 399, true},    // the second within 400 ms, on the title
      {20, 100, false},   // a third starts a new pair
      {20, 100, true},
      {20, 500, false},   // too late for a pair
      {20, 400, false},
      {600, 100, false},  // a pair off the title toggles maximise instead
  };
  for (const auto& p : presses) {
    // The clock moves before the press, so the stated delay is what the press sees. A gap of 399
    // ms makes a pair and one of exactly 400 ms does not.
    f.clock.advance(std::chrono::milliseconds(p.ms_later));
    mouse_title_area_press(app, app, os, p.x, 20);
    EXPECT_EQ(app.window_rename.has_value(), p.renaming) << p.x << " +" << p.ms_later;
    // Closed after each press, so that an open editor in the next row can come only from that
    // row's press.
    app.window_rename.reset();
  }
}

TEST(Chrome, DragStripEndsShortOfTheFirstButton) {
  // The header spans x 100 to 500. Of the two buttons the tab list at 430 is further left than the
  // close button at 478, and the strip ends 2 px before it, at 428.
  dock::HeaderLayout l;
  l.entry_rect = {100, 28, 400, 22};
  EXPECT_EQ(header_drag_strip_end(l), 500);  // no button: the header's right end
  l.close_rect = {478, 28, 22, 22};
  l.tab_list_rect = render::Rect{430, 28, 22, 22};
  EXPECT_EQ(header_drag_strip_end(l), 428);
}

// ---- drops and tear-off ----

TEST(DockDrag, DropTargetsFromScreenPoints) {
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Tape)}),
                          child_of({panel(3, PanelKind::Connections)})});
  Fixture f(std::move(ws));
  App& app = *f.app;
  // Each entry is a workspace window id followed by its position and size on the screen. The
  // windows stand far apart, so a point belongs to one of them at most.
  app.window_screen_rects = {{1, 0, 0, 1000, 800}, {2, 2000, 0, 600, 400}, {3, 3000, 0, 600, 400}};
  // In side, 0 is the left zone, 2 the one near the upper edge, 4 the centre and 255 no target.
  // With skip set, the window named by skip_id is passed over.
  struct Case {
    double x, y;
    bool skip;
    uint64_t skip_id;
    uint8_t side;
    uint64_t panel;
  } cases[] = {
      {500, 10, false, 0, 255, 0},    // title bar
      {500, 790, false, 0, 255, 0},   // status bar
      {500, 400, false, 0, 4, 1},     // centre of the DOM: a tab
      {20, 400, false, 0, 0, 1},      // its left quarter
      {500, 400, true, 1, 255, 0},    // the dragged window itself is skipped
      {2300, 30, false, 0, 2, 2},     // one-panel child: no title bar, its header at 0..22
      {2300, 5, false, 0, 4, 2},      // over that header: its first panel, as a tab
      {3300, 200, false, 0, 255, 0},  // dialog windows take no drops
      {9000, 0, false, 0, 255, 0},
  };
  for (const auto& c : cases) {
    // The last argument is the scale; at 1.0 the screen points and the window sizes are in the
    // same units.
    DockDropTarget t = dock_drop_target_at(app, app, c.x, c.y, c.skip, c.skip_id, 1.0);
    EXPECT_EQ(t.side, c.side) << c.x << "," << c.y;
    // Without a target the panel id means nothing, so it is compared only when a side was found.
    if (c.side != 255) {
      EXPECT_EQ(t.panel_id, c.panel);
    }
  }
  // The same point gives the centre of the DOM at scale 1. A zero scale gives no target.
  EXPECT_EQ(dock_drop_target_at(app, app, 500, 400, false, 0, 0).side, 255);
}

TEST(DockDrag, NewWindowGeometry) {
  MonitorRect a{0, 0, 1920, 1040};
  struct Case {
    // The panel's size and the grab point are logical, the cursor is in physical pixels. At scale
    // 2 the cursor (1000, 500) becomes (500, 250), and taking off the grab (50, 10) gives (450,
    // 240).
    float w, h, gx, gy;
    double cx, cy, s;
    model::WindowGeometry want;
  } cases[] = {
      {400, 300, 50, 10, 1000, 500, 1, {950, 490, 400, 300}},   // the grab point stays under the cursor
      {100, 50, 10, 10, 1000, 500, 1, {990, 490, 150, 100}},    // at least 150 x 100
      {400, 300, 0, 0, 1915, 500, 1, {1840, 500, 400, 300}},    // 80 px stay on the work area
      {400, 300, 0, 0, 500, -200, 1, {500, 0, 400, 300}},       // the top never above the area
      {400, 300, 50, 10, 1000, 500, 2, {450, 240, 400, 300}},   // logical result at scale 2
      {400, 300, 0, 0, 1000, 500, -1, {1000, 500, 400, 300}},   // a bad scale counts as 1
  };
  for (const auto& c : cases) {
    // Reported by cursor and scale, which together tell most of the rows apart.
    EXPECT_EQ(new_window_geometry(c.w, c.h, c.gx, c.gy, c.cx, c.cy, c.s, a), c.want) << c.cx << " " << c.s;
  }
}

TEST(DockDrag, ReleaseIntoAnotherWindowAndTearOff) {
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom), panel(4, PanelKind::Chart)}),
                          child_of({panel(2, PanelKind::Tape)})});
  Fixture f(std::move(ws));
  App& app = *f.app;
  app.window_screen_rects = {{1, 0, 0, 1000, 800}, {2, 2000, 0, 600, 400}};
  window_registry_insert(app.windows, 7, 2, render::OsWindow{});  // no GL: their scale only
  window_registry_insert(app.windows, 8, 1, render::OsWindow{});
  // One monitor wide enough to hold both windows and still leave free space at x = 3000, where the
  // tear-off takes place.
  app.monitor_rects = {{0, 0, 4000, 1200}};
  // Puts the app in the state of a drag whose screen position is known, which is phase 1. The
  // pointer has gone 50 px from its start, enough to count as a drag, and the screen point decides
  // where the panel lands.
  auto start = [&](uint64_t panel, uint64_t source, double sx, double sy) {
    PanelDragState& d = app.panel_views.drag;
    d = PanelDragState{};
    d.phase = 1;
    d.panel_id = panel;
    d.source_window = d.current_window = source;
    d.start[0] = 0;
    d.cursor[0] = 50;
    d.cursor_screen[0] = sx;
    d.cursor_screen[1] = sy;
  };
  // A short press moves nothing.
  start(2, 2, 2300, 200);
  // Shortens the way to 2 px, which counts as a click. The drag still ends, in phase 2, but the
  // workspace keeps its two windows.
  app.panel_views.drag.cursor[0] = 2;
  dock_drag_detach(app, app, 0);
  EXPECT_EQ(app.panel_views.drag.phase, 2u);
  EXPECT_EQ(f.ws_mut().windows.size(), 2u);
  // Dragging the only panel of the child into the main window closes the emptied child.
  start(2, 2, 500, 400);
  dock_drag_detach(app, app, 7);
  // An ASSERT because the next lines index this list; with a wrong count they would read the wrong
  // window.
  ASSERT_EQ(f.ws_mut().windows.size(), 1u);
  EXPECT_FALSE(app.windows.os_windows.count(7));  // its OS window went with it
  EXPECT_EQ(app.closed_window, 7u);
  EXPECT_TRUE(model::panel_by_id(f.ws_mut().windows[0].panels, 2));
  // Released outside every window: torn off into a new window of its own.
  app.window_screen_rects = {{1, 0, 0, 1000, 800}};
  // The point is on the monitor but in no window, since the child's rect was dropped from the list
  // just above.
  start(4, 1, 3000, 600);
  dock_drag_detach(app, app, 8);
  ASSERT_EQ(f.ws_mut().windows.size(), 2u);
  EXPECT_TRUE(model::panel_by_id(f.ws_mut().windows[1].panels, 4));
  // The new window has a stored geometry, and its width keeps the 150 px lower limit even though
  // the dragged panel was never measured.
  EXPECT_GE(f.ws_mut().windows[1].geometry->width, 150);
  // No monitor known: the panel stays (a tab that is not shown is found all the same).
  app.monitor_rects.clear();
  // The same free point as for the tear-off before, so the missing monitor is what keeps the panel
  // in place.
  start(1, 1, 3000, 600);
  dock_drag_detach(app, app, 8);
  EXPECT_TRUE(model::panel_by_id(f.ws_mut().windows[0].panels, 1));
}

TEST(DockDrag, ReleaseInsideTheWindowDocksAtTheZone) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom), panel(4, PanelKind::Chart)})}));
  App& app = *f.app;
  render::OsWindow os;
  // The zones are worked out from this size, as there is no real window to ask.
  os.config.width = 1000;
  os.config.height = 800;
  os.is_main = os.has_title_bar = true;
  window_registry_insert(app.windows, 8, 1, std::move(os));
  // Panel 1 is on the left, 4 on the right; the dragged panel is 4, never tracked on screen.
  auto release_at = [&](float x, float y) {
    PanelDragState& d = app.panel_views.drag;
    d = PanelDragState{};
    d.phase = 0;
    d.panel_id = 4;
    d.source_window = d.current_window = 1;
    d.cursor[0] = x;
    d.cursor[1] = y;
    dock_drag_detach(app, app, 8);
    EXPECT_FALSE(app.panel_views.drag.active());
    return f.ws_mut().windows[0].dock;
  };
  const model::DockNode before = f.ws_mut().windows[0].dock;
  // Dropping a panel onto itself must not rebuild the tree, so the whole dock is compared and not
  // only its ids.
  EXPECT_EQ(release_at(750, 400), before);  // over the dragged panel itself
  const model::DockNode left = release_at(20, 400);  // the left quarter of panel 1
  // The ids come out in dock order, so 4 before 1 means that the dragged panel now stands on the
  // left.
  EXPECT_EQ(model::dock_node_panel_ids(left), (std::vector<uint64_t>{4, 1}));
  // The saved layout has to follow each change of the dock, or it would still describe the old
  // arrangement.
  EXPECT_EQ(f.ws_mut().windows[0].saved_layout, model::dock_snapshot_node(left));
  // Now 1 is on the right: its centre makes a tab set with 4 shown.
  const model::DockNode tabs = release_at(750, 400);
  ASSERT_TRUE(tabs.as_tabs());
  EXPECT_EQ(tabs.as_tabs()->tabs.size(), 2u);
  // The field active is an index into tabs, not a panel id, which is why it is looked up first.
  EXPECT_EQ(tabs.as_tabs()->tabs[tabs.as_tabs()->active], 4u);
}

// ---- frame pieces ----

TEST(Frame, UnchangedFrameIsToldFromAnyChangeOfWhatItDraws) {
  // A frame with one sample of each part that is compared: a rect, an image, an overlay rect and a
  // text in both queues.
  render::DrawList main;
  main.reset(800, 600);
  main.rects.push_back(render::make_rect_instance(0, 0, 800, 600, {0.1f, 0.1f, 0.1f, 1}));
  render::ImageDraw img;
  // New pixels are told by the version under the same key, as the raster version case below shows.
  img.image_key = 5;
  img.version = 1;
  main.push_image(img);
  std::vector<render::RectInstance> overlay = {render::make_rect_instance(10, 10, 100, 22, {1, 1, 1, 1})};
  render::TextQueues text;
  render::push_text_run_at(text, "KORVID", 12, 6, 14, 0x808080ff, std::nullopt);
  render::TextRun menu;
  menu.text = "Окно";
  text.overlay.push_back(menu);
  ShownFrame shown;
  // An empty store must not equal any frame, or the first one would never be presented.
  EXPECT_FALSE(shown_frame_equal(shown, 800, 600, main, overlay, text));  // nothing shown yet
  shown_frame_store(shown, 800, 600, main, overlay, text);
  EXPECT_TRUE(shown_frame_equal(shown, 800, 600, main, overlay, text));

  // Each function makes one small change to the copies it is given. A part that the comparison
  // forgot would let its case pass as unchanged, and the window would keep showing the old
  // picture.
  struct Case {
    const char* change;
    void (*apply)(uint32_t& w, render::DrawList&, std::vector<render::RectInstance>&, render::TextQueues&);
  } cases[] = {
      {"size", [](uint32_t& w, render::DrawList&, std::vector<render::RectInstance>&, render::TextQueues&) { w = 801; }},
      {"rect colour", [](uint32_t&, render::DrawList& m, std::vector<render::RectInstance>&,
                          render::TextQueues&) { m.rects[0].color[0] = 0.2f; }},
      {"one more rect", [](uint32_t&, render::DrawList& m, std::vector<render::RectInstance>&,
                            render::TextQueues&) { m.rects.push_back(m.rects[0]); }},
      {"raster version", [](uint32_t&, render::DrawList& m, std::vector<render::RectInstance>&,
                             render::TextQueues&) { m.images[0].version = 2; }},
      {"overlay rect", [](uint32_t&, render::DrawList&, std::vector<render::RectInstance>& o,
                           render::TextQueues&) { o[0].pos[1] = 11; }},
      {"hover row gone", [](uint32_t&, render::DrawList&, std::vector<render::RectInstance>& o,
                             render::TextQueues&) { o.clear(); }},
      {"text", [](uint32_t&, render::DrawList&, std::vector<render::RectInstance>&, render::TextQueues& t) {
         t.main[0].text = "KORVID — Группа 1";
       }},
      {"text colour", [](uint32_t&, render::DrawList&, std::vector<render::RectInstance>&,
                          render::TextQueues& t) { t.main[0].color = 0xffffffff; }},
      {"overlay text bold", [](uint32_t&, render::DrawList&, std::vector<render::RectInstance>&,
                                render::TextQueues& t) { t.overlay[0].bold = true; }},
  };
  for (const auto& c : cases) {
    // Fresh copies for each case, so the changes do not add up and a failure names the one part
    // that went unnoticed.
    uint32_t w = 800;
    render::DrawList m = main;
    auto o = overlay;
    render::TextQueues t = text;
    c.apply(w, m, o, t);
    EXPECT_FALSE(shown_frame_equal(shown, w, 600, m, o, t)) << c.change;
  }
}

TEST(Frame, MenuAndCardSizes) {
  render::Rect anchor{300, 30, 20, 20};
  // Measures the menu from its entries alone, in a window of 1000 x 800. The expected heights
  // differ by whole 22-px rows: the bubble DOM's 198 is six rows more than the tape's 66.
  auto menu_rect = [&](PanelKind k) {
    return dock::panel_menu_rect(anchor, dock::panel_menu_entries(panel_menu_view_shape(k)).size(), 1000, 800);
  };
  EXPECT_EQ(menu_rect(PanelKind::Tape).h, 66);
  EXPECT_EQ(menu_rect(PanelKind::Dom).h, 88);
  EXPECT_EQ(menu_rect(PanelKind::BubbleDom).h, 198);
  // The anchor is at x = 300, so the menu opens to the left of its button.
  EXPECT_EQ(menu_rect(PanelKind::Tape).x, 120);
  const dock::PanelMenuView tape = panel_menu_view_shape(PanelKind::Tape);
  std::vector<std::string> labels;
  // The label depends on the view as well as on the entry, so both are passed.
  for (dock::PanelMenuEntry e : dock::panel_menu_entries(tape)) labels.push_back(dock::panel_menu_label(e, tape));
  EXPECT_EQ(labels, (std::vector<std::string>{"Настройки…", "Скрыть шапку"}));
  // A market panel's settings open in the settings window; a notes panel has none to open.
  EXPECT_FALSE(dock::panel_menu_entry_disabled(tape, dock::PanelMenuEntry::OpenSettings));
  EXPECT_FALSE(dock::panel_menu_entry_disabled(tape, dock::PanelMenuEntry::HeaderToggle));
  EXPECT_TRUE(dock::panel_menu_entry_disabled(panel_menu_view_shape(PanelKind::Notes), dock::PanelMenuEntry::OpenSettings));
}

TEST(Frame, TitlesAndLayerOrder) {
  // One window is changed step by step: a content panel gives the bare name, a dialog puts the
  // program's name before it, and an empty name leaves the program's name alone.
  model::WindowState w = window_of({panel(1, PanelKind::Dom)}, true);
  w.name = "N";
  EXPECT_EQ(frame_title_text(&w), "N");
  // Changes the kind in place, so the id and the dock stay and the kind alone makes the
  // difference.
  w.panels.begin()->second.kind = PanelKind::Connections;
  EXPECT_EQ(frame_title_text(&w), "KORVID — N");
  w.name.clear();
  EXPECT_EQ(frame_title_text(&w), "KORVID");
  EXPECT_EQ(frame_title_text(nullptr), "KORVID");

  auto s = settings::settings_default();
  s.interface.dim_inactive = true;
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)})}), s);
  App& app = *f.app;
  app.frame_text = render::text_measure_context_new();
  // The notice runs out 1000 ms after the fixture's present time, which lets the clock step below
  // remove it.
  app.notice = TimedNotice{unix_millis(f.clock.system_now()) + 1000, "t", {"a"}, {"!b"}};
  app.panel_menu = std::make_pair(render::Rect{300, 30, 20, 20}, uint64_t{1});
  FrameInput in;
  in.width = 800;
  in.height = 600;
  in.is_main = true;
  in.focused = false;
  // The numbers are layers from bottom to top: 1 is the panel menu, 8 the veil and 10 the notice.
  // Dimming is on and the window is unfocused, yet without a veil rect there is no layer 8.
  EXPECT_EQ(frame_overlay_layers(app, 1, in), (std::vector<uint8_t>{1, 10}));  // no veil
  in.veil = render::dock_area_rect(800, 600, true, true);
  EXPECT_EQ(frame_overlay_layers(app, 1, in), (std::vector<uint8_t>{1, 8, 10}));
  // Two seconds are past the notice's one. Its layer goes, while the menu and the veil do not
  // depend on time and stay.
  f.clock.advance(std::chrono::seconds(2));
  EXPECT_FALSE(timed_notice_current(app, app));
  EXPECT_EQ(frame_overlay_layers(app, 1, in), (std::vector<uint8_t>{1, 8}));
}

TEST(Frame, InactiveWindowVeil) {
  // The config is in physical pixels and the result is logical: 1600 x 1200 at scale 2 is 800 x
  // 600. The main window loses 28 px to the title bar and 24 px to the status bar, which leaves
  // 600 - 52 = 548.
  render::OsWindow w;
  w.config.width = 1600;
  w.config.height = 1200;
  w.scale_factor = 2;
  // A veil needs dimming turned on, a first frame already shown and no focus. Each of the last
  // three rows breaks one of these conditions and gets none.
  struct Case {
    const char* what;
    bool main, title, dim, first_frame, focused;
    std::optional<render::Rect> want;
  };
  const Case cases[] = {
      {"main window, unfocused", true, true, true, true, false, render::Rect{0, 28, 800, 548}},
      {"child without a title bar", false, false, true, true, false, render::Rect{0, 0, 800, 600}},
      {"dimming off", true, true, false, true, false, std::nullopt},
      {"before its first frame", true, true, true, false, false, std::nullopt},
      {"focused", true, true, true, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    w.is_main = c.main;
    w.has_title_bar = c.title;
    EXPECT_EQ(render::window_dock_area_rect(w, c.dim, c.first_frame, c.focused), c.want) << c.what;
  }
}

TEST(Frame, AccessibilityTreesOfMainAndChild) {
  // Both windows hold panels of the same instrument, so the book added later reaches either tree;
  // the two differ in their frame and in the second one's tabs.
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom, "BTCUSDT"), panel(2, PanelKind::Tape, "BTCUSDT")}),
                          window_of({panel(3, PanelKind::Chart, "BTCUSDT"), panel(4, PanelKind::Tape, "BTCUSDT")}, true)});
  ws.windows[1].dock = model::DockNode::tabs({3, 4});
  Fixture f(std::move(ws));
  FrameInput in;
  in.width = 1280;
  in.height = 800;
  in.is_main = in.has_title_bar = true;
  in.os_id = 5;
  auto main = frame_a11y_tree(*f.app, 1, in);
  ASSERT_TRUE(main);
  std::vector<std::string> labels;
  for (const auto& [id, n] : main->nodes) labels.push_back(n.label);
  for (const char* want : {"KORVID", "Status bar", "Свернуть окно", "Развернуть окно", "Закрыть окно",
                           "Panel DOM BTCUSDT", "Panel Tape BTCUSDT", "Close panel"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << want;
  EXPECT_TRUE(main->find(a11y::window_bits({1, 5}) + 22)->click);
  // Label nodes carry the book's text, so there must be none before the market store has an entry
  // for the instrument.
  EXPECT_EQ(std::count_if(main->nodes.begin(), main->nodes.end(),
                          [](const auto& e) { return e.second.role == a11y::Role::Label; }),
            0);  // no book yet

  {
    // The block limits the write lock. It has to be released before the next tree is built,
    // because that reads the same store.
    auto m = f.app->handles.market_store->write();
    core::MarketState& st = core::market_store_entry(*m, core::MarketSource::BinanceFutures, "BTCUSDT", "");
    core::market_apply_partial_book(st, {{100.0, 10}, {99.5, 11}}, {{100.5, 12}, {101.0, 13}, {101.5, 14}}, 1);
  }
  main = frame_a11y_tree(*f.app, 1, in);
  std::vector<std::string> texts;
  for (const auto& [id, n] : main->nodes) {
    if (n.role == a11y::Role::Label) texts.push_back(n.label);
  }
  // Asks come before bids, and each side starts at its best price, with the size after the price.
  EXPECT_EQ(texts, (std::vector<std::string>{"BTCUSDT asks: 100.50×12, 101.00×13, 101.50×14",
                                              "BTCUSDT bids: 100.00×10, 99.50×11"}));
  // Sizes in the instrument's units, as the ladder writes them, not the stored count.
  {
    auto m = f.app->handles.market_store->write();
    // Sizes are stored as whole counts: with three decimals the count 12 is read out as 0.012.
    core::market_store_entry(*m, core::MarketSource::BinanceFutures, "BTCUSDT", "").qty_decimals = 3;
  }
  main = frame_a11y_tree(*f.app, 1, in);
  texts.clear();
  for (const auto& [id, n] : main->nodes)
    if (n.role == a11y::Role::Label) texts.push_back(n.label);
  EXPECT_EQ(texts, (std::vector<std::string>{"BTCUSDT asks: 100.50×0.012, 101.00×0.013, 101.50×0.014",
                                              "BTCUSDT bids: 100.00×0.010, 99.50×0.011"}));
  // A full book in sync is what the ladder draws: the reader hears it, not the older partial.
  {
    auto m = f.app->handles.market_store->write();
    core::MarketState& st = core::market_store_entry(*m, core::MarketSource::BinanceFutures, "BTCUSDT", "");
    // An ASSERT because a snapshot that was not loaded would leave the partial book in place and
    // make the next comparison misleading.
    ASSERT_EQ(core::market_load_depth_snapshot(st, {{100.5, 20}}, {{101.0, 30}}, 2, 7).outcome,
              core::SnapshotLoad::Loaded);
  }
  main = frame_a11y_tree(*f.app, 1, in);
  texts.clear();
  for (const auto& [id, n] : main->nodes)
    if (n.role == a11y::Role::Label) texts.push_back(n.label);
  EXPECT_EQ(texts, (std::vector<std::string>{"BTCUSDT asks: 101.00×0.030", "BTCUSDT bids: 100.50×0.020"}));

  // From here the same input describes the second window, as a child with an OS id of its own.
  in.is_main = false;
  in.os_id = 6;
  auto child = frame_a11y_tree(*f.app, 2, in);
  ASSERT_TRUE(child);
  bool bar = false, pane = false;
  // The status bar belongs to the main window, so a child's tree must not name one, though it
  // still has its panels.
  for (const auto& [id, n] : child->nodes) {
    bar = bar || n.label == "Status bar";
    pane = pane || (n.role == a11y::Role::Pane && n.label.rfind("Panel ", 0) == 0);
  }
  EXPECT_FALSE(bar);
  EXPECT_TRUE(pane);
  // A workspace window that does not exist gives no tree at all, rather than an empty one.
  EXPECT_FALSE(frame_a11y_tree(*f.app, 99, in));
  // The tree's root is named as the window's X title names it.
  in.title = "KORVID — Группа 1";
  child = frame_a11y_tree(*f.app, 2, in);
  ASSERT_TRUE(child && !child->nodes.empty());
  // The root is the first node and has id 1, so a reader finds the window's name there.
  EXPECT_EQ(child->nodes.front().first, 1u);
  EXPECT_EQ(child->nodes.front().second.label, "KORVID — Группа 1");
}

// A dialog window draws no panel header, so its tree names none of the header's buttons.
TEST(Frame, ADialogWindowsTreeNamesNoHeaderItDoesNotDraw) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "BTCUSDT")}),
                          window_of({panel(2, PanelKind::ConnectionSettings, "")}, true)}));
  // The flag is_main stays false, so this is a child window with a title bar of its own.
  FrameInput in;
  in.width = 520;
  in.height = 700;
  in.has_title_bar = true;
  in.os_id = 6;
  in.title = "KORVID — Настройки подключения";
  auto tree = frame_a11y_tree(*f.app, 2, in);
  ASSERT_TRUE(tree);
  bool pane = false;
  for (const auto& [id, n] : tree->nodes) {
    pane = pane || n.label == "Panel Настройки подключения";
    // Goes through the shared table of header controls, so a control added to it later is checked
    // here too.
    for (const auto& hc : a11y::kPanelHeaderControls) EXPECT_NE(n.label, hc.label);
  }
  EXPECT_TRUE(pane);
  EXPECT_EQ(tree->nodes.front().second.label, "KORVID — Настройки подключения") << "the root named as the X title";
}

TEST(DialogA11y, NamesOfRowsSwatchesAndTabs) {
  settings::ConnectionSettings demo;
  demo.kind = settings::ConnectionKind::Demo;
  // A blank name counts as none, so the row falls back to its kind. The leading number is the
  // row's index plus one.
  demo.name = " ";
  settings::ConnectionSettings quik;
  quik.name = " QUIK ";
  EXPECT_EQ(connection_row_name(0, demo), "1 Демо");
  // The name is trimmed before it is compared with the kind. Being equal, it would only repeat the
  // kind, so the row is numbered; a different name follows the kind after a dash, without a
  // number.
  EXPECT_EQ(connection_row_name(1, quik), "2 QUIK");
  quik.name = "Брокер";
  EXPECT_EQ(connection_row_name(1, quik), "QUIK — Брокер");
  // The channels are written as two upper-case hex digits each: 255, 0 and 10 become FF, 00 and
  // 0A.
  EXPECT_EQ(recent_color_name(255, 0, 10), "Недавний цвет #FF000A");
  struct Case {
    PanelKind target;
    size_t tabs;
  } cases[] = {{PanelKind::Dom, 3}, {PanelKind::Chart, 7}, {PanelKind::BubbleDom, 6}};
  for (const auto& c : cases) {
    auto labels = panel_settings_tab_labels(c.target);
    EXPECT_EQ(labels.size(), c.tabs);
    EXPECT_EQ(labels.back(), "Шаблоны");
  }
}

TEST(DialogA11y, DialogWindowsPublishTheirDialogWithItsIdsAndTargets) {
  auto drawing = panel(5, PanelKind::DrawingProperties);
  // Window ids follow the order here, and the last two differ from their panels: window 4 holds
  // panel 5 and window 5 holds panel 4. Dialogs are opened by panel id and trees are asked for by
  // window id.
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Connections)}),
                          child_of({panel(3, PanelKind::AccountPicker)}), child_of({drawing}),
                          child_of({settings_for(4, PanelKind::Chart)})});
  settings::Settings st = settings::settings_default();
  // A second connection, so that the list has a row numbered 2 to look for.
  settings::ConnectionSettings second;
  second.name = "QUIK";
  st.connection.items.push_back(second);
  Fixture f(std::move(ws), st);
  App& app = *f.app;
  FrameInput in;
  // One pixel narrower than the 320 that the drawing properties need, which matters further down;
  // the other dialogs still show at this width.
  in.width = 319;
  in.height = 400;
  in.has_title_bar = false;
  // Reads the shared input by reference, so a later change of the width or of is_main applies to
  // the next tree.
  auto tree_of = [&](uint64_t window, uint64_t os) {
    in.os_id = os;
    return frame_a11y_tree(app, window, in);
  };
  // Finds the action that belongs to a node. A node without one gives an empty result, so a
  // missing action fails the comparison instead of passing for another tag.
  auto tag_of = [](const a11y::TreeUpdate& t, a11y::NodeId id) -> std::optional<a11y::ActionTag> {
    for (const auto& [n, a] : t.actions) {
      if (n == id) return a.tag;
    }
    return std::nullopt;
  };

  // Closed dialogs contribute nothing: the window shows its panel.
  auto closed = tree_of(2, 20);
  ASSERT_TRUE(closed);
  // The panel is in the window, but until its room is open the root does not take the dialog's
  // title.
  EXPECT_NE(closed->find(1)->label, "KORVID — Подключения");

  app.connections_room.open_panel = 2;
  auto conn = tree_of(2, 20);
  ASSERT_TRUE(conn);
  // Node ids are the window's bits plus a fixed offset for the control. The same button in two
  // windows therefore has two ids, and the checks add the offset to the bits of the window they
  // look at.
  const uint64_t H2 = a11y::window_bits({1, 20});
  EXPECT_EQ(conn->find(1)->label, "KORVID — Подключения");
  EXPECT_EQ(conn->find(H2 + 2100000)->label, "Закрыть");
  EXPECT_EQ(conn->find(H2 + 2100001)->label, "Добавить подключение");
  EXPECT_EQ(conn->find(H2 + 2100003)->label, "2 QUIK");  // its name is its kind: number and kind
  EXPECT_EQ(conn->find(H2 + 2100100)->label, "KORVID — Подключения — список");
  // Past the list, the description names the view the window shows.
  const std::pair<dialogs::connections::ConnectionsMode, std::string_view> views[] = {
      {dialogs::connections::ConnectionsKindPicker{}, "выбор вида"},
      {dialogs::connections::ConnectionsFormMode{}, "форма"},
      {dialogs::connections::ConnectionsDeleteConfirm{1}, "подтверждение"}};
  for (const auto& [mode, text] : views) {
    // A new state for each view, so nothing of the mode before is carried over. The panel id
    // matches the open panel of the room.
    app.connections_room.state = dialogs::connections::ConnectionsWindowState{};
    app.connections_room.state->panel_id = 2;
    app.connections_room.state->mode = mode;
    auto shown = tree_of(2, 20);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->find(H2 + 2100100)->label, fmt::format("KORVID — Подключения — {}", text));
  }
  app.connections_room.state.reset();
  // Looks at the tree built before the loop, while the dialog still showed its list.
  EXPECT_EQ(tag_of(*conn, H2 + 2100003), a11y::ActionTag::DialogButton0);

  app.account_picker_room.open_panel = 3;
  auto acc = tree_of(3, 30);
  ASSERT_TRUE(acc);
  const uint64_t H3 = a11y::window_bits({1, 30});
  // The sum 2100000 + 20000 + k is 2120000 and 2120001, the same OK and Cancel nodes whose labels
  // are checked next. Here they are checked for their action.
  for (uint64_t k = 0; k < 2; ++k) {
    ASSERT_TRUE(acc->find(H3 + 2100000 + 20000 + k));
    EXPECT_EQ(tag_of(*acc, H3 + 2100000 + 20000 + k), static_cast<a11y::ActionTag>(17));
  }
  EXPECT_EQ(acc->find(H3 + 2120000)->label, "ОК");
  EXPECT_EQ(acc->find(H3 + 2120001)->label, "Отмена");

  // A drawing properties window 319 px wide has no controls: the content tree instead.
  app.drawing_properties_room.open_panel = 5;
  auto small = tree_of(4, 40);
  ASSERT_TRUE(small);
  EXPECT_NE(small->find(1)->label, "KORVID — Свойства рисунка");
  // The room stays open and only the width changes, so the dialog's title now comes from the wider
  // window.
  in.width = 400;
  EXPECT_EQ(tree_of(4, 40)->find(1)->label, "KORVID — Свойства рисунка");

  // Settings windows are kept in a map keyed by the settings panel's id, which is 4, although the
  // workspace window is number 5.
  app.settings_windows[4] = DialogState{4, std::nullopt};
  in.width = 600;
  auto chart = tree_of(5, 50);
  ASSERT_TRUE(chart);
  const uint64_t H5 = a11y::window_bits({1, 50});
  EXPECT_EQ(chart->find(1)->label, "KORVID — Настройки панели");
  EXPECT_EQ(chart->find(H5 + 4000000)->label, "Закрыть");
  // Tabs are numbered from offset 4000200, so the seventh is 4000206.
  EXPECT_EQ(chart->find(H5 + 4000206)->label, "Шаблоны");  // the seventh tab of a chart
  EXPECT_EQ(chart->find(H5 + 4000400)->label, "Прокрутить вверх");
  EXPECT_EQ(tag_of(*chart, H5 + 4000401), a11y::ActionTag::PanelSettingsScroll);

  // The main window never shows a dialog's tree.
  in.is_main = in.has_title_bar = true;
  // The rooms opened above are still open, so the empty result comes from the window being the
  // main one.
  EXPECT_TRUE(a11y_dialog_nodes(app, app, app.trading_ui, 1, in).empty());
}

TEST(A11yDump, WrittenFirstThenAtMostEvery500msWhenContentChanged) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("korvid-a11y-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  A11yDumpWriter w;
  // Set together with the path, so the writer works with this file and does not depend on the
  // environment.
  w.path_read = true;
  w.path = dir / "a11y.json";
  ManualClock clock;
  auto tree = a11y::a11y_window_root_node(100, 100, false);
  a11y::a11y_record_snapshot(tree, "KORVID — dump test", {1, 777});
  // The first write does not wait for any interval.
  EXPECT_TRUE(a11y_dump_maybe_write(w, clock.now()));
  std::ifstream in(*w.path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"accessibility\""), std::string::npos);
  EXPECT_NE(text.str().find("KORVID — dump test"), std::string::npos);
  // No temporary file may be left beside the dump after a write.
  EXPECT_FALSE(std::filesystem::exists(dir / "a11y.json.tmp"));

  a11y::a11y_record_snapshot(tree, "KORVID — dump test", {1, 777});  // only seq changes
  clock.advance(std::chrono::seconds(1));
  // The interval has long passed, so it is the unchanged content that prevents the write. A new
  // sequence number by itself is not a change.
  EXPECT_FALSE(a11y_dump_maybe_write(w, clock.now()));
  a11y::a11y_record_snapshot(a11y::a11y_window_root_node(100, 200, false), "KORVID — dump test", {1, 777});
  clock.advance(std::chrono::milliseconds(100));
  // The last write was at 0 ms and the clock stands at 1100 ms, so changed content goes out at
  // once.
  EXPECT_TRUE(a11y_dump_maybe_write(w, clock.now()));
  a11y::a11y_record_snapshot(a11y::a11y_window_root_node(100, 300, false), "KORVID — dump test", {1, 777});
  // Counted from the write at 1100 ms: at 499 ms the change is held back, at exactly 500 ms it is
  // written.
  clock.advance(std::chrono::milliseconds(499));
  EXPECT_FALSE(a11y_dump_maybe_write(w, clock.now()));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(a11y_dump_maybe_write(w, clock.now()));
  // The writes at 0, 1100 and 1600 ms; the two refused calls are not counted.
  EXPECT_EQ(w.writes, 3u);
  std::filesystem::remove_all(dir);
}

TEST(A11yDump, AClosedWindowLeavesTheFileAndAHeldBackChangeIsDue) {
  auto dir = std::filesystem::temp_directory_path() / ("korvid-a11y-close-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom)}), child_of({panel(2, PanelKind::Tape)})}));
  App& app = *f.app;
  app.a11y_dump.path_read = true;
  app.a11y_dump.path = dir / "a11y.json";
  window_registry_insert(app.windows, 10, 1, render::OsWindow{});
  window_registry_insert(app.windows, 20, 2, render::OsWindow{});
  // Opens the file anew for each call, so the text is what the latest write left on disk.
  const auto read = [&] {
    std::ifstream in(dir / "a11y.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ManualClock clock;
  // The second number of the key is the OS window id used in the registry above, which lets
  // closing window 20 remove the child's snapshot.
  a11y::a11y_record_snapshot(a11y::a11y_window_root_node(100, 100, false), "KORVID — main", {1, 10});
  a11y::a11y_record_snapshot(a11y::a11y_window_root_node(50, 50, false), "KORVID — child", {1, 20});
  ASSERT_TRUE(a11y_dump_maybe_write(app.a11y_dump, clock.now()));
  EXPECT_NE(read().find("KORVID — child"), std::string::npos);
  // Nothing is waiting right after a write, so the loop has no time to wake up for.
  EXPECT_FALSE(a11y_dump_due(app.a11y_dump));

  // The child closes 100 ms after the write: too soon to write, but the loop is told when.
  clock.advance(std::chrono::milliseconds(100));
  mouse_window_click(app, 20);
  ASSERT_FALSE(app.windows.os_windows.count(20));
  EXPECT_FALSE(a11y_dump_maybe_write(app.a11y_dump, clock.now()));
  ASSERT_TRUE(a11y_dump_due(app.a11y_dump));
  // The write was at 0 ms and the next may come at 500 ms. Now is 100 ms, which leaves 400.
  EXPECT_EQ(*a11y_dump_due(app.a11y_dump), clock.now() + std::chrono::milliseconds(400));
  clock.advance(std::chrono::milliseconds(400));
  ASSERT_TRUE(a11y_dump_maybe_write(app.a11y_dump, clock.now()));
  // The closed window's tree is gone from the file while the main window's remains, so the dump
  // follows the windows that are open.
  EXPECT_EQ(read().find("KORVID — child"), std::string::npos);
  EXPECT_NE(read().find("KORVID — main"), std::string::npos);
  EXPECT_FALSE(a11y_dump_due(app.a11y_dump));

  // The snapshots are not kept in the app, so the main window's is removed by hand to keep it out
  // of the tests that run later.
  a11y::a11y_forget_snapshot({1, 10});
  std::filesystem::remove_all(dir);
}

// Every dialog's footer buttons stand where they always stood, and the accessibility tree puts
// the confirm and its neighbour on the same pixels the dialogs draw and hit.
TEST(DialogFooter, EveryDialogPlacesItsButtonsOnTheSharedFooter) {
  using render::Rect;
  // The panel ends at x 640 and y 420. The 36-px bar starts at 384 and centres its 24-px buttons
  // at 390; the confirm ends 10 px from the right, at 540, and its neighbour stands 8 px before
  // it: 540 - 8 - 90 = 442.
  const Rect p{40, 20, 600, 400};  // footer bar y 384, buttons y 390
  // Asks for step 1, where the wizard has a back button to compare; the ASSERT guards the optional
  // that is read in the table.
  const auto wizard = dialogs::first_run::wizard_layout(p, 1, 0, {});
  ASSERT_TRUE(wizard && wizard->back);
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout(p);
  struct Case {
    const char* name;
    Rect got, want;
  };
  // Two dialogs keep their own numbers. The colour picker's cancel stands at 444, 6 px before its
  // OK, and the columns dialog puts its buttons at y 380 from the left: 50 and 50 + 90 + 8 = 148.
  const Case cases[] = {
      {"dialog confirm", d.confirm, {540, 390, 90, 24}},
      {"dialog secondary", dialogs::common::dialog_secondary_button(d), {442, 390, 90, 24}},
      {"dialog footer", d.footer, {40, 384, 600, 36}},
      {"connections add", dialogs::connections::connections_add_button(d), {48, 390, 110, 24}},
      {"connection settings left", dialogs::connection_settings::settings_left_button(d), {50, 390, 90, 24}},
      {"connection form cancel",
       dialogs::common::connection_form_layout(d, settings::ConnectionKind::Demo).cancel_button,
       {442, 390, 90, 24}},
      {"colour picker ok", dialogs::color_picker::color_picker_layout(p).ok, {540, 390, 90, 24}},
      {"colour picker cancel", dialogs::color_picker::color_picker_layout(p).cancel, {444, 390, 90, 24}},
      {"colour picker bar", dialogs::color_picker::color_picker_layout(p).button_bar, {40, 384, 600, 36}},
      {"drawing ok", dialogs::drawing_properties::drawing_properties_layout(p, {}).ok, {540, 390, 90, 24}},
      {"drawing cancel", dialogs::drawing_properties::drawing_properties_layout(p, {}).cancel, {442, 390, 90, 24}},
      {"panel settings close", dialogs::panel_settings::settings_window_layout(p).close_button, {540, 390, 90, 24}},
      {"global settings close", dialogs::global_settings::global_settings_layout(p).close, {540, 390, 90, 24}},
      {"global settings bar", dialogs::global_settings::global_settings_layout(p).bottom_bar, {40, 384, 600, 36}},
      {"order confirm", dialogs::order_confirm::trade_confirm_geometry(p).confirm_button, {540, 390, 90, 24}},
      {"order cancel", dialogs::order_confirm::trade_confirm_geometry(p).cancel_button, {442, 390, 90, 24}},
      {"wizard forward", wizard->forward, {540, 390, 90, 24}},
      {"wizard back", *wizard->back, {442, 390, 90, 24}},
      {"wizard skip", wizard->skip, {50, 390, 110, 24}},
      {"columns add", dialogs::columns_add::columns_add_layout(p).add, {50, 380, 90, 24}},
      {"columns cancel", dialogs::columns_add::columns_add_layout(p).cancel, {148, 380, 90, 24}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // The accessibility code has a rect type and button functions of its own, so the same panel is
  // passed in and the results are copied back for the comparison.
  const a11y::LRect lp{p.x, p.y, p.w, p.h};
  const a11y::LRect primary = dialog_primary_button(lp), secondary = dialog_secondary_button(lp);
  EXPECT_EQ((Rect{primary.x, primary.y, primary.w, primary.h}), d.confirm);
  EXPECT_EQ((Rect{secondary.x, secondary.y, secondary.w, secondary.h}), dialogs::common::dialog_secondary_button(d));
}

// The panel under the pointer, as routing finds it once per event: a leaf's body and header
// give its panel (the content rect below the header), a tab strip gives the tab shown, the gap
// of a split and a point off the dock give none; a floating window looks in its own dock.
TEST(PointerPanel, EachPartOfAWindowGivesItsPanelOrNone) {
  model::WindowState main = window_of({panel(1, PanelKind::Dom), panel(2, PanelKind::Notes), panel(3, PanelKind::Journal)});
  // Panel 1 fills the left half. On the right are tabs 2 and 3 with index 1 active, so panel 3 is
  // the one shown and 2 must never be the answer.
  main.dock = model::DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                     {model::DockNode::leaf(1), model::DockNode::tabs({2, 3}, 1)});
  // Repeated after the dock was replaced, so the stored layout matches it before the window moves
  // into the fixture.
  model::window_snapshot_dock(main);
  Fixture f(workspace_of({std::move(main), window_of({panel(4, PanelKind::Timer)}, true)}));
  render::OsWindow main_os;
  main_os.is_main = main_os.has_title_bar = true;
  main_os.config.width = 1000;
  main_os.config.height = 800;
  render::OsWindow child_os;
  child_os.config.width = 400;
  child_os.config.height = 300;
  window_registry_insert(f.app->windows, 10, 1, std::move(main_os));
  window_registry_insert(f.app->windows, 20, 2, std::move(child_os));
  const render::OsWindow& m = f.app->windows.os_windows.at(10);
  const render::OsWindow& c = f.app->windows.os_windows.at(20);
  // Below the 28-px title bar and above the 24-px status bar: for 1000 x 800 this is 748 px high,
  // starting at y 28.
  const render::Rect area = render::dock_area_rect(1000, 800, true, true);
  // Both halves share what the gap leaves. The test points are derived from the gap constant, so
  // they stay in place if it changes.
  const float half = (area.w - model::DOCK_SPLIT_GAP) / 2;
  const float left_mid = area.x + half / 2, right_mid = area.x + half + model::DOCK_SPLIT_GAP + half / 2;
  const float body_y = area.y + area.h / 2;
  // The field in_content separates body from header: both give the same panel, but a point on the
  // header lies outside the content rect.
  struct Case {
    const char* name;
    const render::OsWindow* os;
    uint64_t os_id;
    float x, y;
    std::optional<uint64_t> panel;
    bool in_content;
  };
  // The last row uses a point that is valid in the child window, with an OS id that is not
  // registered, so the failed lookup alone gives no panel.
  const Case cases[] = {
      {"leaf body", &m, 10, left_mid, body_y, 1, true},
      {"leaf header", &m, 10, left_mid, area.y + 2, 1, false},
      {"tab strip", &m, 10, right_mid, area.y + 2, 3, false},
      {"shown tab's body", &m, 10, right_mid, body_y, 3, true},
      {"split gap", &m, 10, area.x + half + model::DOCK_SPLIT_GAP / 2, body_y, std::nullopt, false},
      {"above the dock", &m, 10, left_mid, area.y - 2, std::nullopt, false},
      {"right of the window", &m, 10, 1005, body_y, std::nullopt, false},
      {"floating window", &c, 20, 200, 150, 4, true},
      {"floating window off its dock", &c, 20, 200, 305, std::nullopt, false},
      {"unknown OS window", &c, 99, 200, 150, std::nullopt, false},
  };
  for (const Case& k : cases) {
    const auto got = pointer_panel_at(*f.app, *k.os, k.os_id, k.x, k.y);
    // Stops the test when one side has a panel and the other has none, so neither optional is read
    // while empty.
    ASSERT_EQ(got.has_value(), k.panel.has_value()) << k.name;
    if (!got) continue;
    EXPECT_EQ(got->panel_id, *k.panel) << k.name;
    // The leaf includes the header, so it contains the point in each row that finds a panel, and
    // its top is never below the content's top.
    EXPECT_TRUE(got->leaf.contains(k.x, k.y)) << k.name;
    EXPECT_EQ(got->content.contains(k.x, k.y), k.in_content) << k.name;
    EXPECT_LE(got->leaf.y, got->content.y) << k.name;
  }
}

}  // namespace
}  // namespace korvid::ui::app
