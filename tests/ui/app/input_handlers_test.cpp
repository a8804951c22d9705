// The input handlers through the window-event router: the hovered panel from cursor moves,
// hotkeys on it (recentre, repeats of order keys, conflicts) and the wheel over a DOM.
#include "korvid/ui/app/input_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.h"
#include "korvid/ui/app/app.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;
using K = WindowEvent::Kind;

// Main window (OS 10): a DOM on the left half, a tape on the right, 1000 x 800 px.
struct Input : Fixture {
  Input() : Fixture(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), panel(2, PanelKind::Tape, "A")})})) {
    render::OsWindow main;
    main.is_main = main.has_title_bar = true;
    main.config.width = 1000;
    main.config.height = 800;
    window_registry_insert(app->windows, 10, 1, std::move(main));
  }
  void move_to(double x, double y) {
    WindowEvent ev;
    ev.kind = K::CursorMoved;
    ev.x = x;
    ev.y = y;
    window_event(*app, 10, ev);
  }
  void key(std::string_view code, std::string text, bool repeat = false) {
    WindowEvent ev;
    ev.kind = K::Key;
    ev.key.code = code;
    ev.key.logical = text;
    ev.key.typed = std::move(text);
    ev.key.repeat = repeat;
    window_event(*app, 10, ev);
  }
  void wheel(double y) {
    WindowEvent ev;
    ev.kind = K::Wheel;
    ev.wheel.y = y;
    window_event(*app, 10, ev);
  }
  std::optional<uint64_t> hovered() {
    auto it = app->panel_views.hovered_panel.find(10);
    if (it == app->panel_views.hovered_panel.end()) return std::nullopt;
    return it->second;
  }
  PanelRuntime& rt(uint64_t id) { return app->panel_views.runtime[id]; }
};

TEST(HoveredPanel, FollowsTheCursorAndSkipsTheTitleStrip) {
  Input f;
  f.move_to(100, 300);
  EXPECT_EQ(f.hovered(), 1u);
  f.move_to(900, 300);
  EXPECT_EQ(f.hovered(), 2u);
  f.move_to(100, 20);  // the title strip hovers nothing
  EXPECT_EQ(f.hovered(), std::nullopt);
}

TEST(Hotkeys, RecenterActsOnTheLadderUnderThePointer) {
  Input f;
  korvid::testing::LogCapture logs;
  f.rt(1).ladder_anchor = 40;
  f.rt(1).ladder_scroll = 7;
  f.rt(1).view_moved = true;
  f.move_to(900, 300);  // over the tape: recentre does nothing, yet the key is handled
  f.key("KeyC", "c");
  EXPECT_EQ(f.rt(1).ladder_anchor, 40);
  f.move_to(100, 300);
  f.key("KeyC", "с");  // Cyrillic layout: the C position still recentres
  EXPECT_EQ(f.rt(1).ladder_anchor, std::nullopt);
  EXPECT_EQ(f.rt(1).ladder_scroll, 0);
  EXPECT_TRUE(logs.contains("hotkey: Char('c') -> Recenter"));
  // Shift+C is not C: it is the default of recentre-all.
  korvid::testing::LogCapture shifted;
  f.app->modifiers = kModShift;
  f.key("KeyC", "C");
  EXPECT_TRUE(shifted.contains("hotkey: Char('c') -> RecenterAll"));
  EXPECT_EQ(shifted.lines().size(), 1u);
}

TEST(Hotkeys, ConflictsWarnAndOrderKeysDoNotRepeat) {
  Input f;
  {
    auto s = f.app->handles.settings->write();
    ASSERT_TRUE(settings::hotkey_binding_set(s->hotkeys, settings::HotkeyAction::RecenterAll,
                                             *settings::parse_hotkey("C")));
  }
  korvid::testing::LogCapture logs;
  f.move_to(100, 300);
  f.key("KeyC", "c");
  EXPECT_TRUE(logs.contains("hotkey conflict: Recenter also bound to [RecenterAll]"));

  korvid::testing::LogCapture held;
  f.key("KeyW", "w", true);  // an auto-repeat of the market-buy key runs nothing
  EXPECT_FALSE(held.contains("-> TradeBuyMarket"));
  f.key("KeyW", "w");
  EXPECT_TRUE(held.contains("hotkey: Char('w') -> TradeBuyMarket"));
  f.key("KeyC", "c", true);  // recentre repeats
  EXPECT_TRUE(held.contains("hotkey: Char('c') -> Recenter"));
}

TEST(Wheel, DomStepsItsLadderAndSetsTheManualMark) {
  Input f;
  f.move_to(100, 300);
  f.wheel(1);
  const float row = f.app->ui_metrics.row_height > 0 ? f.app->ui_metrics.row_height : 16.0f;
  EXPECT_FLOAT_EQ(f.rt(1).ladder_scroll, -row);
  EXPECT_TRUE(f.rt(1).view_moved);
  // A delta that is not finite never reaches the offset.
  f.wheel(std::numeric_limits<double>::quiet_NaN());
  f.wheel(std::numeric_limits<double>::infinity());
  EXPECT_FLOAT_EQ(f.rt(1).ladder_scroll, -row);
  // With an anchored ladder the offset folds into whole rows.
  f.rt(1).ladder_anchor = 10;
  f.rt(1).ladder_scroll = 0;
  f.wheel(1);
  EXPECT_EQ(f.rt(1).ladder_anchor, 11);
  EXPECT_FLOAT_EQ(f.rt(1).ladder_scroll, 0);
}

}  // namespace
}  // namespace korvid::ui::app
