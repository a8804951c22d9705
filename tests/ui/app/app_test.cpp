
/*
 * Checks the code around the app's frame loop: parsing of colours and switches, what a new App
 * derives from its path, settings and environment, focusing and pruning of panels, the window
 * registry, frame pacing and the performance log. Tests that need a whole App build it through
 * Fixture, so whatever construction reads has to be in place before that. Pacing and the periodic
 * log lines are driven with made-up instants instead of waiting. The registry, the CPU period and
 * the wake-to-present samples carry state from call to call, so the order of calls inside those
 * tests is part of what they check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture.h"
#include "korvid/ui/app/frame/pacing.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/ui/app/frame/perf.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/history/pump.h"
#include "support/scoped_env.h"

namespace korvid::ui::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using model::PanelKind;

// One leading "#" is optional and the digit count is taken without it. Six digits get alpha 255;
// eight carry their own, so "0a0b0c80" ends in 0x80 = 128. Blanks are not trimmed here, unlike in
// the smooth frames switch below.
TEST(HexColor, ParsesSixAndEightDigitsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<PackedRgba> want;
  } cases[] = {
      {"#0a0B0c", render::packed_rgba(10, 11, 12, 255)},
      {"0a0b0c80", render::packed_rgba(10, 11, 12, 128)},
      {"#FFFFFF", render::packed_rgba(255, 255, 255, 255)},
      {"#0a0b0", std::nullopt},
      {"#0a0b0g", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"##0a0b0c", std::nullopt},
      {"0a0b0c8", std::nullopt},
      {" 0a0b0c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.want) << c.text;
}

// Off is a short list of spellings, not a case-blind compare: "false", "FALSE" and "False" turn it
// off, while "fAlse" leaves it on. An unknown word or a null pointer also means on.
TEST(Switches, SmoothFramesReadTheirWordsWithBlanksAround) {
  for (const char* off : {"0", "false", " FALSE ", "False\n"}) EXPECT_FALSE(smooth_frames_switch(off)) << off;
  for (const char* on : {"1", "no", "", "fAlse"}) EXPECT_TRUE(smooth_frames_switch(on)) << on;
  EXPECT_TRUE(smooth_frames_switch(nullptr));
}

TEST(AppNew, DerivesHistoryPlacesBesideTheConfigurationDirectory) {
  Fixture f;
  // Two levels up from the configured path: history and cache are siblings of the directory that
  // holds the configuration, not children of it.
  const std::filesystem::path base = f.app->config_dir.parent_path().parent_path();
  EXPECT_EQ(f.app->history_pump.history_root, base / "history");
  EXPECT_EQ(f.app->history_pump.archive_scratch_dir, base / "cache" / "archive");
  // None of these paths has a named directory above the one holding the file: "config/ui.toml"
  // gives "config" and then an empty path. Both places then stay unset instead of landing in the
  // working directory or the filesystem root.
  for (const char* bare : {"/ui.toml", "ui.toml", "config/ui.toml"}) {
    auto app = app_new(0, f.app->handles, bare);
    EXPECT_FALSE(app->history_pump.history_root) << bare;
    EXPECT_FALSE(app->history_pump.archive_scratch_dir) << bare;
  }
}

TEST(AppNew, MetricsComeFromTheThemeAndTheDefaultsWhenTheLockIsPoisoned) {
  settings::Settings s = settings::settings_default();
  s.theme.panel_background = settings::rgba(100, 0, 250);
  s.theme.corner_radius = 40;
  Fixture f({}, s);
  EXPECT_EQ(f.app->ui_metrics.panel_background, render::packed_rgba(100, 0, 250, 255));
  // The theme asks for 40 and the metrics hold 12: the radius is limited on its way from the
  // settings, while the colour passes through with alpha 255 added.
  EXPECT_EQ(f.app->ui_metrics.corner_radius, 12.0f);
  EXPECT_EQ(f.app->status_bar.toolbar, kit::toolbar_state_default(std::nullopt, false, false));

  // A writer that failed leaves the lock poisoned: refreshing keeps the old metrics.
  try {
    // The write guard has to be alive when the exception leaves the block, since it is the
    // unwinding through it that poisons the lock. The colour is changed before the throw, so a
    // refresh that read the half-written settings would show up as (1, 2, 3) below.
    auto w = f.app->handles.settings->write();
    w->theme.panel_background = settings::rgba(1, 2, 3);
    throw std::runtime_error("half-written");
  } catch (const std::runtime_error&) {
  }
  refresh_ui_metrics(*f.app);
  EXPECT_EQ(f.app->ui_metrics.panel_background, render::packed_rgba(100, 0, 250, 255));
}

TEST(AppNew, DemoBookSeedsEveryMarketPanelOnceAndNothingWithAutoconnect) {
  auto ws = workspace_of(
      {window_of({panel(1, PanelKind::Dom, "SiH6"), panel(2, PanelKind::Tape, "RIH6"), panel(3, PanelKind::Clock)})});
  {
    // Set before the Fixture, because the book is seeded while the App is being built; the store
    // is read straight after with no further call.
    korvid::testing::ScopedEnv env("ZELK_A11Y_DEMO_BOOK", "");
    Fixture f(ws);
    auto m = f.app->handles.market_store->read();
    // Three panels but two markets: the clock has no instrument and adds none.
    EXPECT_EQ(m->markets.size(), 2u);
    const core::MarketState* si = core::market_store_find(*m, core::MarketSource::Quik, "SiH6");
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(si->class_code, "SPBFUT");
  }
  {
    korvid::testing::ScopedEnv env("ZELK_A11Y_DEMO_BOOK", "1");
    settings::Settings s = settings::settings_default();
    // Autoconnect on a connection wins over the variable, so demo prices are not put in a store
    // that a real connection is about to fill.
    s.connection.items[0].autoconnect = true;
    Fixture f(ws, s);
    EXPECT_TRUE(f.app->handles.market_store->read()->markets.empty());
  }
  {
    korvid::testing::ScopedEnv env("ZELK_A11Y_DEMO_BOOK", nullptr);
    Fixture f(ws);
    EXPECT_TRUE(f.app->handles.market_store->read()->markets.empty());
  }
}

TEST(Notebook, FocusFindsTheFirstNotesPanelAndShowsItsTab) {
  model::Workspace none = workspace_of({window_of({panel(1, PanelKind::Dom, "A")})});
  EXPECT_FALSE(focus_existing_notebook(none));

  auto notes_window = window_of({panel(2, PanelKind::Dom, "A"), panel(3, PanelKind::Notes)}, true);
  // The DOM tab is in front and the notes tab behind it, so finding the panel is not enough: its
  // tab has to be brought forward as well.
  notes_window.dock = model::DockNode::tabs({2, 3}, 0);
  auto ws = workspace_of({window_of({panel(1, PanelKind::Dom, "A")}), notes_window});
  ws.active = 0;
  auto f = focus_existing_notebook(ws);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->window_id, 2u);
  EXPECT_EQ(f->panel_id, 3u);
  EXPECT_TRUE(f->window_switched);
  EXPECT_TRUE(f->tab_activated);
  // An index into the windows, where window_id above is an id: the window with id 2 sits at index
  // 1.
  EXPECT_EQ(ws.active, 1u);
  EXPECT_EQ(ws.windows[1].dock.as_tabs()->active, 1u);
  // The saved layout must name the notes panel too; if only the dock changed, the two would
  // disagree about which tab is in front.
  EXPECT_EQ(model::snapshot_active_panel(*ws.windows[1].saved_layout), 3u);
}

TEST(PanelState, PruneKeepsOnlyLivePanels) {
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A")})}));
  panel_runtime_new(f.app->panel_views, 1, f.clock.system_now());
  // Panel 1 is in the workspace and panel 9 is not. Panel 1's views get values such as this flag,
  // scroll 3 and offset 7, so that a view dropped and made afresh can be told from one that was
  // kept.
  f.app->dom_views[1].view_moved = true;
  f.app->dom_views[9];
  f.app->tape_views[1].scroll = 3;
  f.app->tape_views[9];
  f.app->bubble_views[1];
  f.app->bubble_views[9];
  f.app->heatmap_views[1].paused = true;
  f.app->heatmap_views[9];
  for (uint64_t id : {1, 9}) {  // the heatmap room's images and shades go with its views
    f.app->heatmap_views.render_cache.rasters[id];
    f.app->heatmap_views.render_cache.shades[id];
  }
  f.app->chart_views[1].offset = 7;
  f.app->chart_views[9];
  panel_runtime_new(f.app->panel_views, 9, f.clock.system_now());
  f.app->panel_views.layouts[9] = {};
  f.app->panel_views.row_hover[9] = {};
  // Keyed by OS window with the panel as the value, so pruning has to look at the values here: the
  // entry of window 100 goes because it points at panel 9, and that of window 200 stays.
  f.app->panel_views.hovered_panel[100] = 9;
  f.app->panel_views.hovered_panel[200] = 1;
  // A price-note editor of the pruned panel: on a symbol with no market, so nothing is written.
  f.app->price_notes.editor = panels::dom::PriceNoteEditor{panels::dom::price_note_editor_new(""), "NOSUCH", 9, 0, 1.0};
  prune_panel_state(*f.app);
  EXPECT_TRUE(f.app->panel_views.runtime.count(1));
  // Read through the inner map with at and count, because the [] of the views makes a missing
  // entry and would hide what pruning did.
  EXPECT_TRUE(f.app->dom_views.panels.at(1).view_moved);
  EXPECT_FALSE(f.app->dom_views.panels.count(9));
  EXPECT_EQ(f.app->tape_views.panels.at(1).scroll, 3);
  EXPECT_FALSE(f.app->tape_views.panels.count(9));
  EXPECT_TRUE(f.app->bubble_views.panels.count(1));
  EXPECT_FALSE(f.app->bubble_views.panels.count(9));
  EXPECT_TRUE(f.app->heatmap_views.panels.at(1).paused);
  EXPECT_FALSE(f.app->heatmap_views.panels.count(9));
  EXPECT_TRUE(f.app->heatmap_views.render_cache.rasters.count(1) && f.app->heatmap_views.render_cache.shades.count(1));
  EXPECT_FALSE(f.app->heatmap_views.render_cache.rasters.count(9) || f.app->heatmap_views.render_cache.shades.count(9));
  EXPECT_EQ(f.app->chart_views.panels.at(1).offset, 7u);
  EXPECT_FALSE(f.app->chart_views.panels.count(9));
  EXPECT_FALSE(f.app->panel_views.runtime.count(9));
  EXPECT_TRUE(f.app->panel_views.layouts.empty());
  EXPECT_TRUE(f.app->panel_views.row_hover.empty());
  EXPECT_EQ(f.app->panel_views.hovered_panel, (std::unordered_map<uint64_t, uint64_t>{{200, 1}}));
  EXPECT_FALSE(f.app->price_notes.editor);
}

TEST(PanelState, RuntimeDefaultsArmNoDrawingTool) {
  panels::chart::ChartViews views;  // a chart's view made on first use
  EXPECT_EQ(views[1].drawing_ui.active_tool, 255);  // no drawing tool armed
}

// ---- Window registry ----

TEST(WindowRegistry, LinksBothWaysAndSurvivesTakingAWindowOutForAnEvent) {
  WindowRegistry r;
  window_registry_insert(r, 100, 1, render::OsWindow{});
  window_registry_insert(r, 200, 2, render::OsWindow{});
  EXPECT_EQ(window_registry_os_id(r, 1), 100u);
  EXPECT_EQ(window_registry_workspace_id(r, 200), 2u);

  // Taking a window out moves only the OsWindow; the links between the ids stay, so lookups by
  // either id still work while an event handler holds the window.
  auto taken = window_registry_take(r, 100);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(r.os_windows.count(100));
  EXPECT_EQ(window_registry_workspace_id(r, 100), 1u);
  window_registry_put_back(r, 100, std::move(*taken));
  EXPECT_TRUE(r.os_windows.count(100));

  EXPECT_FALSE(window_registry_remove(r, 999));
  EXPECT_EQ(r.os_windows.size(), 2u);

  // A second OS window for workspace window 1: the link follows it, the first keeps its own.
  window_registry_insert(r, 300, 1, render::OsWindow{});
  EXPECT_EQ(window_registry_os_id(r, 1), 300u);
  EXPECT_EQ(window_registry_workspace_id(r, 100), 1u);
  // Removing the older one must not cut the newer one's link.
  EXPECT_TRUE(window_registry_remove(r, 100));
  // Removing 100 may clear the link of workspace window 1 only if that link still points at 100.
  // It points at 300 by now, so it stays until 300 itself is removed.
  EXPECT_EQ(window_registry_os_id(r, 1), 300u);
  EXPECT_TRUE(window_registry_remove(r, 300));
  EXPECT_FALSE(window_registry_os_id(r, 1));
  EXPECT_FALSE(window_registry_workspace_id(r, 300));
}

TEST(WindowRegistry, ScreenRectsLeaveOutWindowsWithoutAPosition) {
  WindowRegistry r;
  EXPECT_TRUE(window_screen_rects(r).empty());
  render::OsWindow placed;
  placed.scale_factor = 2.0;  // marks the one that reports a position
  window_registry_insert(r, 10, 1, std::move(placed));
  window_registry_insert(r, 20, 2, render::OsWindow{});
  // The position source is passed in, so no real window is needed. It leaves the id at 0, and the
  // result carries 1: the workspace id is filled in from the registry, not by the source.
  auto rects = window_screen_rects(r, [](const render::OsWindow& w) -> std::optional<WindowScreenRect> {
    if (w.scale_factor != 2.0) return std::nullopt;
    return WindowScreenRect{0, 5, 6, 700, 500};
  });
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], (WindowScreenRect{1, 5, 6, 700, 500}));
}

// ---- Frame pacing ----

TEST(FramePacing, SmoothFramesRedrawEveryWindowAndDrawUnservedOnesAtOnce) {
  Instant now = Instant{} + 10s;
  std::vector<PaceWindow> w(3);
  w[1].redraw_pending = true;
  w[2].redraw_pending = true;
  w[2].visible = false;
  Instant wake = frame_pacing(w, now, 12345, true);
  EXPECT_EQ(wake, now + 16ms);
  for (const auto& p : w) {
    EXPECT_TRUE(p.request_redraw);
    EXPECT_TRUE(p.follow_up);  // a look for what changed, not a frame anything asked for
    EXPECT_TRUE(p.redraw_pending);
    EXPECT_EQ(p.last_frame, now);
  }
  EXPECT_FALSE(w[0].draw_now);
  // Its earlier request was still unserved when this pass began, so it is drawn directly. Window 0
  // was asked only in this pass and gets its turn first.
  EXPECT_TRUE(w[1].draw_now);
  EXPECT_FALSE(w[2].draw_now);  // not visible
}

// The intervals are 16 ms for a fast animation and 120 ms for a slow one, and a frame is due once
// the full interval has passed. The wake is counted from now, not from the last frame: 10 ms after
// a frame it is still 16 ms away, not 6.
TEST(FramePacing, AnimatedWindowsPullTheWakeUpAndAreThrottled) {
  Instant now = Instant{} + 10s;
  struct Case {
    bool fast, slow;
    std::chrono::milliseconds since;
    bool redrawn;
    std::chrono::milliseconds wake;
  } cases[] = {
      {true, false, 10ms, false, 16ms},
      {true, false, 16ms, true, 16ms},
      {false, true, 119ms, false, 120ms},
      {false, true, 120ms, true, 120ms},
  };
  for (const auto& c : cases) {
    std::vector<PaceWindow> w(2);
    w[0].animating = c.fast;
    w[0].slow_animating = c.slow;
    w[0].last_frame = now - c.since;
    Instant wake = frame_pacing(w, now, 0, true);
    EXPECT_EQ(wake, now + c.wake) << c.since.count();
    EXPECT_EQ(w[0].request_redraw, c.redrawn) << c.since.count();
    EXPECT_FALSE(w[0].follow_up) << "an animation's frames are drawn";
    // The stamp moves only when a redraw is requested; moving it on a throttled pass would keep
    // restarting the interval.
    EXPECT_EQ(w[0].last_frame, c.redrawn ? now : now - c.since);
    EXPECT_FALSE(w[1].request_redraw);  // a still window waits while another animates
  }
  // A last frame in the future counts as none passed.
  std::vector<PaceWindow> w(1);
  w[0].animating = true;
  w[0].last_frame = now + 1s;
  frame_pacing(w, now, 0, true);
  EXPECT_FALSE(w[0].request_redraw);
}

// A window whose content next changes at a known instant (a live heatmap's next pixel step)
// is drawn then and not before, and the wake comes no later than that instant.
TEST(FramePacing, AWindowIsDrawnAtItsDueInstantAndNotBefore) {
  Instant now = Instant{} + 10s;
  struct Case {
    std::chrono::milliseconds due;  // from now
    bool smooth;
    bool drawn;
    std::chrono::milliseconds wake;
  } cases[] = {
      {40ms, false, false, 40ms},   // before the idle grid's next turn
      {900ms, false, false, 405ms}, // the grid comes first
      {0ms, false, true, 405ms},
      {-5ms, true, true, 16ms},
      {100ms, true, false, 16ms},   // smooth frames still pace at the refresh while drawing
      {8ms, true, false, 8ms},
  };
  for (const auto& c : cases) {
    std::vector<PaceWindow> w(2);
    w[0].due = now + c.due;
    // The wake is the earlier of the usual pace and a due instant still ahead: min(405, 40) = 40
    // ms with the idle grid, min(16, 8) = 8 ms with smooth frames. A due instant already reached
    // causes the draw and no longer pulls the wake.
    Instant wake = frame_pacing(w, now, 12345, c.smooth);
    EXPECT_EQ(wake, now + c.wake) << c.due.count();
    EXPECT_EQ(w[0].draw_now, c.drawn) << c.due.count();
    EXPECT_FALSE(w[1].draw_now);
  }
  // An animating window paces at the refresh rate whatever it is due.
  std::vector<PaceWindow> w(1);
  w[0].animating = true;
  w[0].due = now + 200ms;
  w[0].last_frame = now - 20ms;
  EXPECT_EQ(frame_pacing(w, now, 0, false), now + 16ms);
  EXPECT_TRUE(w[0].request_redraw);
}

TEST(FramePacing, IdleGridWithSmoothFramesOff) {
  Instant now = Instant{} + 10s;
  std::vector<PaceWindow> w(2);
  // The idle grid turns at multiples of 750 ms of the millisecond count passed in: 12345 is 345
  // past 12000, which leaves 405 to the next turn and asks for no redraw.
  EXPECT_EQ(frame_pacing(w, now, 12345, false), now + 405ms);
  EXPECT_FALSE(w[0].request_redraw);
  // 40 ms past the turn still counts as being on it: the windows are redrawn and the next wake is
  // a full 750 ms from now, not the 710 left to 12750.
  EXPECT_EQ(frame_pacing(w, now, 12040, false), now + 750ms);
  EXPECT_TRUE(w[0].request_redraw);
  EXPECT_TRUE(w[1].request_redraw);
  EXPECT_FALSE(w[0].redraw_pending);
}

}  // namespace
}  // namespace korvid::ui::app

namespace korvid::ui::app {
namespace {

// The CPU line: thread names may hold blanks and parentheses; the driver's workers are apart
// from the program's own threads; a period of a second gives shares of one core.
TEST(PerfLog, ThreadCpuOfTheProgramAndOfTheDriver) {
  // The name runs to the last closing parenthesis, and fields are counted from there; stopping at
  // the first would shift them all. The ticks are user plus system time, 120 + 30 = 150.
  auto t = task_stat_parse("4242 (io (x) 2) S 1 2 3 4 5 6 7 8 9 10 120 30 0 0 20 0 1 0 99");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "io (x) 2");
  EXPECT_EQ(t->ticks, 150u);
  EXPECT_FALSE(task_stat_parse("4242 (short) S 1 2 3"));
  EXPECT_FALSE(task_stat_parse("no name here"));
  EXPECT_TRUE(driver_thread_name("llvmpipe-3"));
  EXPECT_FALSE(driver_thread_name("Korvid"));
  // This process: the calling thread is its UI thread and has used some CPU.
  const ThreadCpu self = thread_cpu_read("/proc/self/task", static_cast<long>(gettid()));
  EXPECT_GE(self.own_threads, 1u);
  // The UI thread is counted within the program's own threads, not beside them, so its share is
  // part of theirs.
  EXPECT_GE(self.own, self.ui);

  CpuPeriod p;
  const Instant t0 = Instant{} + std::chrono::seconds(5);
  // The first call only sets the baseline. The one at 999 ms is too early and must leave that
  // baseline alone, so the line at 2 s covers the whole period: 116 - 100 = 16 ticks at 100 a
  // second is 0.16 s, or 8% of 2 s, and 70 - 10 = 60 frames make 30 fps.
  EXPECT_FALSE(cpu_period_step(p, t0, ThreadCpu{100, 50, 400, 3, 8}, 10, 100));
  EXPECT_FALSE(cpu_period_step(p, t0 + std::chrono::milliseconds(999), ThreadCpu{105, 52, 420, 3, 8}, 20, 100));
  auto line = cpu_period_step(p, t0 + std::chrono::seconds(2), ThreadCpu{116, 60, 500, 3, 8}, 70, 100);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "perf: cpu period_s=2.00 own_pct=8.0 ui_pct=5.0 driver_pct=50.0 own_threads=3 driver_threads=8 frames=60 "
            "fps=30.0");
  EXPECT_EQ(p.start, t0 + std::chrono::seconds(2));  // the next period starts there
}

TEST(WakeToPresent, PercentilesAndOneLinePerPeriod) {
  EXPECT_EQ(percentile_ms({}, 50), 0);
  std::vector<double> hundred;
  // Filled from high to low, so a percentile taken without sorting would come out wrong.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(percentile_ms(hundred, 50), 50);
  EXPECT_EQ(percentile_ms(hundred, 99), 99);
  EXPECT_EQ(percentile_ms({7}, 99), 7);

  WakeToPresent w;
  Instant t0 = Instant{} + std::chrono::seconds(5);
  EXPECT_FALSE(wake_to_present_add(w, t0, std::chrono::milliseconds(4)));
  EXPECT_FALSE(wake_to_present_add(w, t0 + std::chrono::milliseconds(500), std::chrono::microseconds(2500)));
  // The sample that completes the second is counted in its line. Sorted, the three are 2.5, 4 and
  // 12 ms; the median is the second and p99 the third, with no interpolation between samples.
  auto line = wake_to_present_add(w, t0 + std::chrono::seconds(1), std::chrono::milliseconds(12));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "perf: wake_to_present n=3 p50_ms=4.00 p99_ms=12.00 max_ms=12.00");
  EXPECT_TRUE(w.samples_ms.empty());
  // A new period began with the last line, so this sample is 100 ms into it and gives none.
  EXPECT_FALSE(wake_to_present_add(w, t0 + std::chrono::milliseconds(1100), std::chrono::milliseconds(1)));
}

TEST(WakeStamp, RoundTripsThroughTheEventWord) {
  // Nonzero down to the last nanosecond and far beyond 32 bits, so a stamp that was rounded or cut
  // short would not compare equal.
  Instant t = Instant{} + std::chrono::nanoseconds(123456789012345);
  EXPECT_EQ(ui::app::wake_stamp_decode(ui::app::wake_stamp_encode(t)), t);
}

}  // namespace
}  // namespace korvid::ui::app
