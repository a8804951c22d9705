/*
 * Checks that the global settings dialog draws the same frame from its kept data as it does from
 * nothing. One state lives through the whole test and is changed step by step, in its own fields
 * or in the inputs around it. After each change a copy without kept data is drawn, and three
 * frames of the long-lived state are compared with it. A change that fails to renew the kept data
 * shows up as a difference in rectangles or text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "korvid/ui/dialogs/global_settings/draw.h"
#include "ui/kit/kit_fixture.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

// What one frame pushed, in order.
struct Pushed {
  std::vector<render::RectInstance> main, overlay;
  std::vector<render::TextRun> text, text_overlay;
};

// What a frame reads besides the dialog's state: settings, pointer, metrics and panel. A step may
// change any of them without touching the state, so the kept frame has to notice that by itself.
struct Inputs {
  settings::Settings s = settings::settings_default();
  float px = 200, py = 150;
  render::UiMetrics m = kit::testing::test_metrics();
  Rect panel{0, 0, 560, 420};
};

// A frame after other pushes, as a window draws it below its other panels.
Pushed draw(const GlobalSettingsState& st, const Inputs& in, render::TextContext& text) {
  render::DrawList list, overlay;
  list.reset(560, 420);
  overlay.reset(560, 420);
  // The text context is shared by all the frames, so its queues are emptied to hold the runs of
  // this one alone.
  text.queues = {};
  // One rectangle and one run are already present when the dialog draws. Its kept content must be
  // added behind them, not take their place or count from index 0.
  render::fill_rect_push(list, {1, 1, 2, 2}, 7);
  render::push_text_run_at(text, "before", 0, 0, 12, 7, std::nullopt);
  global_settings_render(st, in.s, in.panel, in.px, in.py, in.m, list, overlay, text);
  return {list.rects, overlay.rects, text.queues.main, text.queues.overlay};
}

void expect_same(const Pushed& got, const Pushed& want, const std::string& what) {
  auto rects = [&](const std::vector<render::RectInstance>& g, const std::vector<render::RectInstance>& w,
                   const char* list) {
    // Guards the indexing below. A failed assertion leaves just this lambda, so the remaining
    // lists are still compared and reported.
    ASSERT_EQ(g.size(), w.size()) << what << ", " << list;
    for (size_t i = 0; i < g.size(); ++i)
      EXPECT_EQ(std::memcmp(&g[i], &w[i], sizeof g[i]), 0) << what << ", " << list << " rect " << i;
  };
  auto runs = [&](const std::vector<render::TextRun>& g, const std::vector<render::TextRun>& w, const char* queue) {
    ASSERT_EQ(g.size(), w.size()) << what << ", " << queue;
    for (size_t i = 0; i < g.size(); ++i) {
      // Runs are compared field by field, while rectangles are compared by their bytes. A field
      // added to TextRun is not checked until it gets a line here.
      EXPECT_EQ(g[i].text, w[i].text) << what << ", " << queue << " run " << i;
      EXPECT_EQ(g[i].x, w[i].x) << what << ", " << queue << " run " << i;
      EXPECT_EQ(g[i].y, w[i].y) << what << ", " << queue << " run " << i;
      EXPECT_EQ(g[i].size, w[i].size) << what << ", " << queue << " run " << i;
      EXPECT_EQ(g[i].color, w[i].color) << what << ", " << queue << " run " << i;
      EXPECT_EQ(g[i].clip, w[i].clip) << what << ", " << queue << " run " << i;
    }
  };
  rects(got.main, want.main, "main");
  rects(got.overlay, want.overlay, "overlay");
  runs(got.text, want.text, "text");
  runs(got.text_overlay, want.text_overlay, "overlay text");
}

// Every frame, the first after a change and the ones kept after it, pushes what a dialog
// never drawn before pushes from the same inputs.
TEST(GlobalSettingsDraw, KeptFrameFollowsEveryInput) {
  auto text = render::text_measure_context_new();
  Inputs in;
  GlobalSettingsState st = global_settings_state_new(in.s, 1);
  // Page 2 holds the key bindings, which the first steps change.
  global_settings_set_page(st, 2);
  const auto check = [&](const std::string& what) {
    // The copy is taken after the change, and only the copy loses its kept data. st goes into its
    // first frame with whatever it kept before the change, which is the case under test.
    GlobalSettingsState fresh = st;
    fresh.frame_kept.reset();
    fresh.rows_kept.reset();
    fresh.hotkey_groups.reset();
    const Pushed want = draw(fresh, in, *text);
    // Frame 0 has to notice the change; frames 1 and 2 have the same inputs as the one before and
    // can use what it kept.
    for (int frame = 0; frame < 3; ++frame)
      expect_same(draw(st, in, *text), want, what + ", frame " + std::to_string(frame));
  };
  check("opened");
  const GlobalSettingsLayout l = global_settings_layout(in.panel);
  // Taken while the list is unscrolled and its groups are open, since later steps move the rows.
  const GlobalRowRect field = global_settings_row_layout(st, l.viewport)[1];  // a binding's field
  // Steps add up: each one starts from the state and inputs that the earlier ones left, so their
  // order matters. The lambdas capture nothing, as a plain function pointer requires, and work
  // through their two arguments.
  struct Step {
    const char* what;
    void (*change)(GlobalSettingsState&, Inputs&);
  } steps[] = {
      {"binding changed", [](GlobalSettingsState& s, Inputs&) {
         ASSERT_TRUE(settings::hotkey_binding_set(s.current_hotkeys.edit(), settings::HotkeyAction::AddTape,
                                                  *settings::parse_hotkey("Ctrl+Q")));
       }},
      {"key bound twice", [](GlobalSettingsState& s, Inputs&) {
         // The step before gave Ctrl+Q to AddTape, so two actions now share one key.
         ASSERT_TRUE(settings::hotkey_binding_set(s.current_hotkeys.edit(), settings::HotkeyAction::ClearDomColumn,
                                                  *settings::parse_hotkey("Ctrl+Q")));
       }},
      {"scroll", [](GlobalSettingsState& s, Inputs&) { s.scroll = 44; }},
      {"capture", [](GlobalSettingsState& s, Inputs&) { s.capture = 3; }},
      {"collapsed", [](GlobalSettingsState& s, Inputs&) { s.collapsed[0] = true; }},
      {"pointer moved", [](GlobalSettingsState&, Inputs& i) { i.px = 420, i.py = 100; }},
      {"window size", [](GlobalSettingsState&, Inputs& i) { i.panel.w = 600; }},
      {"theme metrics", [](GlobalSettingsState&, Inputs& i) { i.m.text_primary = render::packed_rgba(1, 2, 3, 255); }},
      {"interface page", [](GlobalSettingsState& s, Inputs&) { global_settings_set_page(s, 0), s.collapsed = {}; }},
      {"radius", [](GlobalSettingsState&, Inputs& i) { i.s.theme.corner_radius = 9; }},
      {"tooltips", [](GlobalSettingsState&, Inputs& i) { i.s.interface.tooltips = !i.s.interface.tooltips; }},
      {"scheme list open", [](GlobalSettingsState& s, Inputs&) { s.open_dropdown = Dropdown::Scheme; }},
      {"system page", [](GlobalSettingsState& s, Inputs&) { global_settings_set_page(s, 1); }},
      {"storage summary", [](GlobalSettingsState& s, Inputs&) { s.storage_text = "12.5 МБ"; }},
      {"archive mode", [](GlobalSettingsState&, Inputs& i) { i.s.data.archive_mode = settings::ArchiveMode::Fetch; }},
      {"backend chosen", [](GlobalSettingsState& s, Inputs& i) {
         s.chosen_backend = 0, i.s.renderer.backend = settings::RendererBackend::Auto;
       }},
  };
  // The pointer on a binding's field: its hover tint shows.
  const size_t away = draw(st, in, *text).main.size();
  // The pointer stays on this field through the next steps, until one of them moves it. The first
  // comparison makes sure that hovering really adds rectangles; without it the check after it
  // could pass with no tint at all.
  in.px = field.control.x + 5, in.py = field.control.y + 5;
  EXPECT_GT(draw(st, in, *text).main.size(), away);
  check("hovered field");
  for (const Step& step : steps) {
    step.change(st, in);
    check(step.what);
  }
}

}  // namespace
}  // namespace korvid::ui::dialogs::global_settings
