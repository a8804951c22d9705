// The bubble DOM's input inside the App: its lookups and layout in the window, presses through
// the press chain, zone edits and their saves, working volumes, presets and profiles, orders
// from its rows and bands (what the confirmation holds is what the venue gets), the ruler,
// levels and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/app/fixture.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/panels/bubble/edits.h"
#include "korvid/ui/panels/bubble/input.h"
#include "korvid/ui/panels/bubble/lookups.h"
#include "korvid/ui/panels/bubble/orders.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_venue.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace panels::bubble;

namespace tr = core::trading;
namespace kt = korvid::trading;
namespace bb = panels::bubble;
using model::PanelKind;
using testing::Fixture;
using testing::panel;
using testing::window_of;
using testing::workspace_of;
using K = WindowEvent::Kind;

constexpr uint64_t kDemo = 1, kBinance = 3;
// Panel ids inside the one window. The DOM panel is there as the wrong kind of panel for lookups
// and presses that must leave it alone.
constexpr uint64_t kBubble = 1, kDom = 2;
// The key of the OS window, kept different from the workspace window id 1 so that mixing up the
// two ids shows.
constexpr uint64_t kOs = 10;
const uint64_t kT0 = 1767225600000;  // unix ms

// Lots entry 0 is 2 and money entry 1 is 1000, with TEST set to lots entry 0. That is why an order
// placed without touching the volume has quantity 2 in the tests below. The mode decides whether
// an order waits in pending_order or goes out at once.
settings::Settings bubble_settings(settings::ConfirmMode mode) {
  settings::Settings s = settings::settings_default();
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  auto binance =
      settings::default_connection_entry(settings::ConnectionKind::Binance, settings::ConnectionMarket::Futures);
  binance.id = kBinance;
  binance.api_key = "key";
  binance.api_secret = "secret";
  s.connection.items = {demo, binance};
  s.trading.confirm = mode;
  s.bubble_dom.work_volumes.lots[0] = 2;
  s.bubble_dom.work_volumes.notional[1] = 1000;
  s.bubble_dom.volume_choices["TEST"] = {settings::VolumeChoiceUnit::Lots, 0};
  return s;
}

// Just the bubble panel is given an account, with the connection chosen by the test, so the same
// layout trades on demo or on a fake venue.
model::Workspace bubble_workspace(uint64_t connection) {
  auto b = panel(kBubble, PanelKind::BubbleDom, "TEST");
  b.account = settings::AccountRef{connection, 1};
  auto d = panel(kDom, PanelKind::Dom, "TEST");
  return workspace_of({window_of({std::move(b), std::move(d)})});
}

// Main window 1200 x 800: the bubble DOM on the left half, a DOM on the right. The bubble
// DOM's model rows are 40 prices from 100.10 down by 0.01.
struct Bubble : Fixture {
  // Each fixture writes its journal to a directory of its own, so two fixtures in one test do not
  // share trades.
  korvid::testing::TempDir journal_dir;
  explicit Bubble(settings::ConfirmMode mode = settings::ConfirmMode::Always, uint64_t connection = kDemo)
      : Fixture(bubble_workspace(connection), bubble_settings(mode)) {
    // The clock counts milliseconds and the app's copy counts seconds; both are set to the same
    // instant.
    clock.set_system(SystemTime{} + std::chrono::milliseconds(kT0));
    app->now_unix_secs = kT0 / 1000;
    st().journal = std::make_shared<tr::TradeJournal>(journal_dir.path());
    // The state and the book share one journal object, so what either records lands in the same
    // place.
    st().book.journal = st().journal;
    {
      // The braces end the write access before the window and rows are set up.
      auto w = app->handles.market_store->write();
      // The quotes sit under the Binance futures source for the demo connection as well, so a test
      // that changes the instrument must look it up there.
      auto& m = core::market_store_entry(*w, core::MarketSource::BinanceFutures, "TEST", "");
      m.tick_size = 0.01;
      m.price_precision = 2;
      // Bid 99.49, ask 100.00 and last trade 99.5 differ on purpose of the checks: 150 in money is
      // 1.5 at 100.00 but 1.508 at 99.5, so a quantity shows which price it was divided by.
      core::book_replace_sides(m.partial_book, {{99.49, 10}}, {{100.00, 10}}, 1);
      core::print_ring_push(m.prints, core::TradePrint{1, 99.5, 1, 1}, 0);
    }
    render::OsWindow main;
    main.is_main = main.has_title_bar = true;
    main.config.width = 1200;
    main.config.height = 800;
    window_registry_insert(app->windows, kOs, 1, std::move(main));
    // Row n is 100.10 minus n hundredths: row 10 is 100.00 and row 20 is 99.90. Rounding to cents
    // removes the binary error of the subtraction, which lets the tests compare some prices for
    // exact equality.
    for (int i = 0; i < 40; ++i) bubble().row_values.push_back(std::round((100.10 - i * 0.01) * 100) / 100);
  }
  kt::TradingState& st() { return *app->trading_ui.state; }
  PanelRuntime& rt() { return panel_runtime_new(app->panel_views, kBubble, clock.system_now()); }
  bb::BubblePanelView& bubble() { return app->bubble_views[kBubble]; }
  bb::BubbleInputState& in() { return bubble().input; }
  render::OsWindow& os() { return app->windows.os_windows.at(kOs); }
  // Computed anew on each call from the current settings, header, rows and drags, so a test keeps
  // an earlier result to compare with. It dereferences without a check: call it only while the
  // panel has a layout, not behind another tab or with unreadable settings.
  BubblePanelGeometry geo() { return *bubble_dom_layout_for_panel(*app, app->bubble_views, os(), kBubble, kOs); }
  bb::BubbleDomLayout lay() { return geo().layout; }
  // A copy of the panel's own record, empty while the panel still follows the global section.
  // Changing the copy changes nothing in the app; tests that edit the record go through ws_mut().
  std::optional<settings::BubbleDomPanelSettings> own() {
    return app->handles.workspace->read()->windows[0].panels.at(kBubble).bubble_dom_settings;
  }
  // Time moves only when a test says so, which makes the gap between two presses exact. Without a
  // call here two clicks have no time between them.
  void advance_ms(int64_t ms) { clock.advance(std::chrono::milliseconds(ms)); }
  void move_to(float x, float y) {
    WindowEvent ev;
    ev.kind = K::CursorMoved;
    ev.x = x;
    ev.y = y;
    window_event(*app, kOs, ev);
  }
  // The event carries no position: the press lands where move_to last put the pointer. Button 1 is
  // the primary one, 3 the secondary.
  void button(bool pressed, uint8_t which = 1) {
    WindowEvent ev;
    ev.kind = K::MouseInput;
    ev.pressed = pressed;
    ev.button = which;
    window_event(*app, kOs, ev);
  }
  void click(float x, float y) {
    move_to(x, y);
    button(true);
    button(false);
  }
  // Half a row is added to aim at the middle of the row, so rounding at an edge cannot hit its
  // neighbour.
  float row_y(uint64_t row) { auto l = lay(); return l.rows_start_y + (static_cast<float>(row) + 0.5f) * l.row_pitch; }
  // The side of an order follows from the x of the press: inside the volume column buys, near the
  // right edge of the price column sells.
  float buy_x() { auto l = lay(); return l.volume_x + 30; }
  float sell_x() { auto l = lay(); return l.price_x + l.price_w - 10; }
  // Calls the panel's key handler directly, past the window-event router, and returns whether the
  // key was taken. Modifiers and the hovered place come from app state set beforehand. The two
  // named arguments fill separate fields of the event: the arrows are given through the logical
  // one, Escape through the plain one and Enter through both.
  bool key(std::string_view code, std::optional<settings::NamedKeyKind> named = std::nullopt,
           NamedKey plain = NamedKey::None) {
    KeyEvent e;
    e.code = code;
    e.named = plain;
    if (named) e.logical_named = settings::HotkeyNamedKey{*named, 0};
    return bubble_dom_key_input(*app, app->bubble_views, app->trading_ui, e, kOs, os());
  }
  // Null both when nothing is pending and when the pending action is not a placement. The pointer
  // looks into pending_order, so copy the request before confirming or cancelling.
  const kt::order_actions::Place* pending_place() {
    if (!app->trading_ui.pending_order) return nullptr;
    return std::get_if<kt::order_actions::Place>(&app->trading_ui.pending_order->action);
  }
};

// ---- lookups and layout ----

TEST(BubbleLookups, KindEffectiveValuesAndAbsence) {
  // A panel of another kind and an id that does not exist are treated alike: empty results, with
  // 255 standing for no mode and 2 for no flag, values apart from the real answers checked below.
  Bubble f;
  EXPECT_FALSE(bubble_dom_panel_state(*f.app, kDom));
  EXPECT_FALSE(bubble_dom_panel_state(*f.app, 99));
  EXPECT_EQ(bubble_dom_effective_mode(*f.app, kDom), 255);
  EXPECT_EQ(bubble_dom_effective_flag(*f.app, 99), 2);
  EXPECT_FALSE(bubble_dom_order_profile_view(*f.app, kDom));
  EXPECT_FALSE(bubble_dom_layout_for_panel(*f.app, f.app->bubble_views, f.os(), kDom, kOs));
  // Without its own record the global section answers.
  struct Case {
    settings::ClusterVisibility clusters;
    uint8_t flag;
  };
  // The flag has two real values for three settings: Auto counts as shown, just as Always does.
  for (Case c : {Case{settings::ClusterVisibility::Always, 1}, Case{settings::ClusterVisibility::Auto, 1},
                 Case{settings::ClusterVisibility::Never, 0}}) {
    {
      auto s = f.app->handles.settings->write();
      s->bubble_dom.show_clusters = c.clusters;
      s->bubble_dom.order_preset = settings::OrderPreset::Cscalp;
    }
    EXPECT_EQ(bubble_dom_effective_flag(*f.app, kBubble), c.flag);
    EXPECT_EQ(bubble_dom_effective_mode(*f.app, kBubble), 2);
  }
  EXPECT_EQ(bubble_dom_order_profile_view(*f.app, kBubble), "нет");
  f.app->handles.settings->write()->bubble_dom.active_profile = "P";
  EXPECT_EQ(bubble_dom_order_profile_view(*f.app, kBubble), "P");
  // With the settings unreadable the lookups fall back to their absent answers, 255 and no layout,
  // although the same panel answered a moment ago.
  testing::poison(f.app->handles.settings);
  EXPECT_EQ(bubble_dom_effective_mode(*f.app, kBubble), 255);
  EXPECT_FALSE(bubble_dom_layout_for_panel(*f.app, f.app->bubble_views, f.os(), kBubble, kOs));
}

TEST(BubbleLookups, LayoutFollowsTheDockHeaderTabsAndDrags) {
  Bubble f;
  const BubblePanelGeometry g = f.geo();
  EXPECT_FLOAT_EQ(g.content.x, 0);
  EXPECT_EQ(g.window_id, 1u);
  // Two limits apply, the rows that fit the height and the 40 rows of the model; the smaller one
  // wins.
  EXPECT_EQ(g.layout.rows_used, std::min<uint64_t>(g.layout.rows_fit, 40));
  f.bubble().row_values.resize(10);  // the model's rows, not all that fit
  EXPECT_EQ(f.lay().rows_used, 10u);
  f.ws_mut().windows[0].panels.at(kBubble).header_hidden = true;
  // The hidden header gives its 22 pixels back: the content starts that much higher and grows by
  // the same amount, so its bottom edge stays put.
  EXPECT_FLOAT_EQ(f.geo().content.h, g.content.h + 22);
  EXPECT_FLOAT_EQ(f.geo().content.y, g.content.y - 22);
  // A drag in progress moves the zones.
  panels::bubble::ZoneShares z;
  z.ladder = 0.45f;
  // The shares are planted in the drag state and no setting is written, so a wider ladder can come
  // only from the layout reading the drag.
  f.in().splitter_drag = bb::SplitterDrag{1, {}, z, 1, false};
  EXPECT_GT(f.lay().volume_w + f.lay().price_w, g.layout.volume_w + g.layout.price_w);
  f.in().splitter_drag.reset();
  // An inactive tab has no layout and takes no press.
  {
    auto& w = f.ws_mut().windows[0];
    // Index 0 makes the DOM the active tab and leaves the bubble panel behind it.
    w.dock = model::DockNode::tabs({kDom, kBubble}, 0);
    model::window_snapshot_dock(w);
  }
  EXPECT_FALSE(bubble_dom_layout_for_panel(*f.app, f.app->bubble_views, f.os(), kBubble, kOs));
}

// ---- zone edits ----

TEST(BubbleZones, SplitterDoubleClickResetsAllFourSharesAndDragsStore) {
  Bubble f;
  {
    auto s = f.app->handles.settings->write();
    // The panel has no record yet, so the drag has to start from these global shares. The
    // footprint's 0.2 must turn up unchanged in the record that the drag creates.
    s->bubble_dom.footprint_share = 0.2f;
    s->bubble_dom.prints_share = 0.5f;
    s->bubble_dom.ladder_share = 0.3f;
    s->bubble_dom.price_share = 0.6f;
  }
  const float y = f.row_y(3);
  const float d1 = f.lay().divider_ladder;
  f.move_to(d1, y);
  f.button(true);
  ASSERT_TRUE(f.in().splitter_drag);
  // Splitter 1 is the divider of the ladder.
  EXPECT_EQ(f.in().splitter_drag->splitter, 1);
  f.move_to(d1 - 100, y);  // the ladder widens as the pointer goes left
  // The release ends the drag and writes the shares to the panel's own record.
  f.button(false);
  EXPECT_FALSE(f.in().splitter_drag);
  ASSERT_TRUE(f.own());
  EXPECT_GT(f.own()->bubble_dom.ladder_share, 0.3f);
  EXPECT_FLOAT_EQ(f.own()->bubble_dom.footprint_share, 0.2f);
  // The baseline is taken after the drag's own save. The local name hides the fixture's method,
  // hence the qualified calls here and below.
  const int saves = Fixture::saves();

  f.advance_ms(100);
  // The divider is looked up again because the drag moved it; d1 is now out of date.
  f.click(f.lay().divider_ladder, y);
  f.advance_ms(400);
  f.click(f.lay().divider_ladder, y);  // 400 ms: a double click
  // The second press of a double click must not open a drag.
  EXPECT_FALSE(f.in().splitter_drag);
  const settings::BubbleDomSettings b = f.own()->bubble_dom;
  const panels::bubble::ZoneShares reset{b.footprint_share, b.prints_share, b.ladder_share, b.price_share};
  EXPECT_EQ(reset, panels::bubble::ZoneShares{});
  EXPECT_EQ(Fixture::saves(), saves + 2);  // the first press's drag, then the reset

  // 401 ms apart, or splitter 0 then 1: two single presses.
  f.advance_ms(1000);
  f.move_to(f.lay().divider_ladder, y);
  f.button(true);
  // One millisecond past the 400 that counted as a double click above, so this press begins a drag
  // of its own.
  f.advance_ms(401);
  f.button(true);
  EXPECT_TRUE(f.in().splitter_drag);
  f.button(false);
  f.advance_ms(1000);
  f.move_to(f.lay().divider_footprint, y);
  f.button(true);
  f.move_to(f.lay().divider_ladder, y);
  // Only 100 ms pass, so it is the change of divider and not the time that keeps these two presses
  // from being a double click.
  f.advance_ms(100);
  f.button(true);
  ASSERT_TRUE(f.in().splitter_drag);
  EXPECT_EQ(f.in().splitter_drag->splitter, 1);
}

TEST(BubbleZones, ColumnAndFooterDragsStoreClampedValues) {
  struct Case {
    float width;
    uint32_t stored;
  };
  // The width is rounded to whole pixels and held between 24 and 200: 99.6 becomes 100, 10.4 is
  // raised to 24 and 250 cut to 200.
  for (Case c : {Case{250, 200}, Case{10.4f, 24}, Case{99.6f, 100}}) {
    Bubble f;
    // The drag is planted instead of made with the pointer, which allows exact fractional widths.
    f.in().column_drag = bb::LengthDrag{1, 50, 0, c.width};
    EXPECT_TRUE(bubble_footprint_width_drag_end(*f.app, f.app->bubble_views, f.os()));
    EXPECT_EQ(f.own()->bubble_dom.footprint_col_px, c.stored) << c.width;
    // Ending consumed the drag, so a second end finds nothing and reports false.
    EXPECT_FALSE(bubble_footprint_width_drag_end(*f.app, f.app->bubble_views, f.os()));
  }
  Bubble f;
  // The footer divider grabbed and dragged below the rows: its height goes negative, 0 is stored.
  const bb::BubbleDomLayout l = f.lay();
  f.move_to(l.footprint_x + 20, l.stats_y);
  f.button(true);
  ASSERT_TRUE(f.in().footer_drag);
  f.move_to(l.footprint_x + 20, l.rows_bottom + 50);
  f.button(false);
  EXPECT_FLOAT_EQ(f.own()->bubble_dom.footer_h, 0);
  // Its double click resets it.
  f.ws_mut().windows[0].panels.at(kBubble).bubble_dom_settings->bubble_dom.footer_h = 80;
  // A full second separates this from the press that began the drag, so that press cannot pair
  // with the next click.
  f.advance_ms(1000);
  // The footer of 80 has moved the divider, so its position is read again before each click.
  f.click(l.footprint_x + 20, f.lay().stats_y);
  f.advance_ms(200);
  f.click(l.footprint_x + 20, f.lay().stats_y);
  EXPECT_FLOAT_EQ(f.own()->bubble_dom.footer_h, 0);
}

TEST(BubbleZones, ToggleClustersStatusStripAndShareKeys) {
  Bubble f;
  const bb::BubbleDomLayout l = f.lay();
  // Zone 1 from the zone band: the panel gets the global section with the prints collapsed.
  f.click(l.prints_x + 40, l.header.y + 4);
  // The whole section is compared, which shows that the toggle copied the global values and
  // changed one flag.
  settings::BubbleDomSettings expect = bubble_settings(settings::ConfirmMode::Always).bubble_dom;
  expect.collapse_prints = true;
  ASSERT_TRUE(f.own());
  EXPECT_EQ(f.own()->bubble_dom, expect);
  // Zones 2 and 3 do not toggle.
  EXPECT_FALSE(bubble_zone_toggle(*f.app, 1, kBubble, f.own()->bubble_dom, 3));

  using settings::ClusterVisibility;
  // Toggling does not return to where it began: Always goes to Never, and Never goes to Auto.
  for (auto [from, to] : {std::pair{ClusterVisibility::Always, ClusterVisibility::Never},
                          std::pair{ClusterVisibility::Never, ClusterVisibility::Auto}}) {
    // The dereference relies on the record that the zone click above created.
    f.ws_mut().windows[0].panels.at(kBubble).bubble_dom_settings->bubble_dom.show_clusters = from;
    bubble_zone_menu_apply(*f.app, kBubble);
    EXPECT_EQ(f.own()->bubble_dom.show_clusters, to);
  }

  f.ws_mut().windows[0].panels.at(kBubble).bubble_dom_settings->bubble_dom.profit_display =
      settings::ProfitDisplay::Percent;
  // Collapsing the prints changed the layout, so the earlier copy is not reused.
  const bb::BubbleDomLayout l2 = f.lay();
  f.click(l2.content.x + 50, l2.status_strip.y + 2);
  EXPECT_EQ(f.own()->bubble_dom.profit_display, settings::ProfitDisplay::Money);

  // The key handler is given a window and no panel, so the pointer is placed on the bubble DOM
  // first.
  f.move_to(f.buy_x(), f.row_y(2));
  const float fp = f.own()->bubble_dom.footprint_share, price = f.own()->bubble_dom.price_share;
  EXPECT_TRUE(f.key("BracketRight"));
  // One press moves a share by 0.02; the small tolerance covers float rounding.
  EXPECT_NEAR(f.own()->bubble_dom.footprint_share, fp + 0.02f, 1e-6);
  f.app->modifiers = kModShift;
  const float ladder = f.own()->bubble_dom.ladder_share;
  EXPECT_TRUE(f.key("BracketLeft"));  // wide: the ladder share
  EXPECT_NEAR(f.own()->bubble_dom.ladder_share, ladder - 0.02f, 1e-6);
  // The same bracket with Shift must leave the price share alone.
  EXPECT_FLOAT_EQ(f.own()->bubble_dom.price_share, price);
}

// ---- working volumes, presets, profiles ----

TEST(BubbleVolumes, BlockStripsKeysAndUnitHotkey) {
  Bubble f;
  const render::Rect b = f.lay().work_block;
  ASSERT_GT(b.h, 0);
  // Choices are kept per symbol in the global section. The at() throws if TEST has none, so a lost
  // choice fails the test too.
  const auto choice = [&] { return f.app->handles.settings->read()->bubble_dom.volume_choices.at("TEST"); };
  // The block is cut into six equal strips, the unit switch on top and five values below it. 4.5
  // sixths is the middle of the fifth strip, which is the fourth value, slot 3.
  f.click(b.x + 12, b.y + b.h * 4.5f / 6);  // the fourth value
  EXPECT_EQ(choice(), (settings::VolumeChoice{settings::VolumeChoiceUnit::Lots, 3}));
  // The top strip is split at about 0.6 of the width: 0.61 falls on money, 0.59 below falls on
  // lots. The slot stays 3 through both presses.
  f.click(b.x + 0.61f * b.w, b.y + 2);
  EXPECT_EQ(choice(), (settings::VolumeChoice{settings::VolumeChoiceUnit::Notional, 3}));
  f.click(b.x + 0.59f * b.w, b.y + 2);
  EXPECT_EQ(choice(), (settings::VolumeChoice{settings::VolumeChoiceUnit::Lots, 3}));
  EXPECT_FALSE(f.own());  // the panel had no record of its own
  // Shift picks the money unit although lots are current, and digit 2 means the second entry, slot
  // 1.
  f.app->modifiers = kModShift;
  EXPECT_TRUE(f.key("Digit2"));
  EXPECT_EQ(choice(), (settings::VolumeChoice{settings::VolumeChoiceUnit::Notional, 1}));

  // No choice and money display: the unit hotkey goes to lots, entry 0.
  {
    auto s = f.app->handles.settings->write();
    s->bubble_dom.volume_choices.clear();
    s->bubble_dom.volume_display = settings::VolumeUnit::Usd;
  }
  bubble_volume_unit_hotkey(*f.app, f.os(), kOs);
  EXPECT_EQ(choice(), (settings::VolumeChoice{settings::VolumeChoiceUnit::Lots, 0}));
}

TEST(BubbleProfiles, PresetCycleSaveAndCycle) {
  // Declared before the fixture, so it is listening while the fixture is built and used.
  korvid::testing::LogCapture logs;
  Bubble f;
  {
    auto s = f.app->handles.settings->write();
    s->bubble_dom.order_preset = settings::OrderPreset::Cscalp;
    s->bubble_dom.stop_loss_steps = 5;
    s->bubble_dom.stop_throw_steps = 7;
    s->bubble_dom.active_profile = "old";
  }
  // Copies the global section into a record for the panel and moves the preset on from Cscalp to
  // Simple. The new preset sets the stop loss to 0 and the active profile is dropped, while the
  // stop throw of 7 is kept.
  bubble_zone_edit_commit(*f.app, kBubble);
  auto b = f.own()->bubble_dom;
  EXPECT_EQ(b.order_preset, settings::OrderPreset::Simple);
  EXPECT_EQ(b.stop_loss_steps, 0u);
  EXPECT_EQ(b.stop_throw_steps, 7u);
  EXPECT_FALSE(b.active_profile);

  auto& own = f.ws_mut().windows[0].panels.at(kBubble).bubble_dom_settings->bubble_dom;
  own.order_preset = settings::OrderPreset::Qscalp;
  // Above the limit of 500 on purpose: the saved profile holds 500, and its name is built from the
  // limited value.
  own.order_throw_steps = 700;
  // Fills the list with p0 to p7, eight entries, the number it still holds after the saves.
  for (int i = 0; i < 8; ++i) own.order_profiles.push_back(settings::OrderProfile{"p" + std::to_string(i)});
  bubble_dom_order_profile_save(*f.app, kBubble);
  // The first save drops p0 to make room. The second has the same name and replaces that entry
  // instead of adding one; otherwise p1 would be gone too and p2 would be in front.
  bubble_dom_order_profile_save(*f.app, kBubble);
  b = f.own()->bubble_dom;
  ASSERT_EQ(b.order_profiles.size(), 8u);
  EXPECT_EQ(b.order_profiles.front().name, "p1");
  EXPECT_EQ(b.order_profiles.back().name, "QScalp · 500");
  EXPECT_EQ(b.order_profiles.back().order_throw_steps, 500u);
  EXPECT_EQ(b.active_profile, "QScalp · 500");
  EXPECT_TRUE(logs.contains("panel 1: профиль заявок сохранён: QScalp · 500"));

  // Past the last profile: none active.
  bubble_dom_order_profile_edit(*f.app, kBubble);
  EXPECT_FALSE(f.own()->bubble_dom.active_profile);
  EXPECT_TRUE(logs.contains("panel 1: профиль заявок -> нет"));
  // From no active profile the cycle starts over at the first entry.
  bubble_dom_order_profile_edit(*f.app, kBubble);
  EXPECT_EQ(f.own()->bubble_dom.active_profile, "p1");

  // Cycling on a panel without a record gives it one, even with no profiles.
  Bubble g;
  bubble_dom_order_profile_edit(*g.app, kBubble);
  EXPECT_TRUE(g.own());
}

// ---- orders ----

kt::SnapshotOrderRow order_row(uint32_t id, double price, tr::OrderSide side = tr::OrderSide::Buy,
                               tr::OrderKind kind = tr::OrderKind::Limit, std::optional<double> trigger = {}) {
  kt::SnapshotOrderRow r;
  r.local_id = id;
  r.price = price;
  r.trigger = trigger;
  r.side = side;
  r.kind = kind;
  // 3 ordered and 1 filled leave 2, the number that the marker labels show.
  r.quantity = 3;
  r.filled = 1;
  return r;
}

TEST(BubbleMarkers, RowsKindsOrderAndLabels) {
  const std::vector<double> rows = {100.02, 100.01, 100.00, 99.99, 99.98};
  kt::PanelTradingView v;
  v.qty_decimals = 0;
  v.position.quantity = 2;
  v.position.avg_price = 100.00;
  v.price = 100.02;
  // The profit in the position's label is (100.02 - 100.00) * 2 * 10 = 0.40.
  v.point_value = 10;
  v.stop_price = 99.98;
  // Ids 7 and 4 share a row and are given in reverse, so the expected 4 before 7 shows that the
  // result does not just follow the input.
  v.orders = {order_row(7, 100.00), order_row(4, 100.00),
              order_row(5, 99.0, tr::OrderSide::Sell, tr::OrderKind::StopLimit, 100.01),  // by its trigger
              order_row(6, 99.98, tr::OrderSide::Sell),                                   // at the stop level
              order_row(8, 100.014),  // nearer 100.01, within half a step
              order_row(9, 100.5),    // on no row
              order_row(10, 0, tr::OrderSide::Buy, tr::OrderKind::Market)};
  // A market order has no price to place it by, so it gets no marker.
  v.orders.back().price.reset();
  const auto m = bubble_markers_of_view(rows, 0.01, 1, v, 4);
  struct Want {
    uint64_t row;
    // 0 marks an order, 3 the position and 1 the stop. The stop level and order 6, which rests on
    // it, appear as one marker with that order's id.
    uint8_t role;
    uint32_t id;
    std::string label;
    bool picked;
  };
  const std::vector<Want> want = {{1, 0, 8, "2", false}, {1, 0, 5, "2", false}, {2, 3, 0, "2 · +0.40", false},
                                  {2, 0, 4, "2", true},  {2, 0, 7, "2", false}, {4, 1, 6, "SL 2", false}};
  // Sizes are checked with an assert because the loop indexes both lists by the same number.
  ASSERT_EQ(m.size(), want.size());
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].row, want[i].row) << i;
    EXPECT_EQ(m[i].role, want[i].role) << i;
    EXPECT_EQ(m[i].local_id, want[i].id) << i;
    EXPECT_EQ(m[i].label, want[i].label) << i;
    EXPECT_EQ(m[i].picked, want[i].picked) << i;
  }
  EXPECT_EQ(m[2].kind, 0);
  EXPECT_DOUBLE_EQ(m[1].quantity, 2);  // remaining
}

TEST(BubbleOrders, LimitThrowAndMoneyVolume) {
  struct Case {
    uint32_t throw_steps;
    bool sell;
    double price;
  };
  // A throw moves a buy down and a sell up from the row's price, 0.01 per step. 900 steps are held
  // at 500, so 100.00 becomes 95.00 or 105.00.
  for (Case c : {Case{3, false, 99.97}, Case{3, true, 100.03}, Case{0, false, 100.00}, Case{900, false, 95.00},
                 Case{900, true, 105.00}}) {
    Bubble f;
    f.app->handles.settings->write()->bubble_dom.order_throw_steps = c.throw_steps;
    bubble_dom_row_order(*f.app, f.app->bubble_views, f.app->trading_ui, kBubble, 10, c.sell, true);  // row 10: 100.00
    const auto* p = f.pending_place();
    // The fixture's default mode asks for confirmation, so the request is still pending and can be
    // read here.
    ASSERT_TRUE(p) << c.throw_steps;
    EXPECT_EQ(p->request.kind, tr::OrderKind::Limit);
    EXPECT_EQ(p->request.tif, tr::TimeInForce::Gtc);
    EXPECT_DOUBLE_EQ(*p->request.price, c.price) << c.throw_steps << c.sell;
  }
  // 1000 in money at 100.00: 10 lots, for a market order too.
  Bubble f;
  // Entry 1 is the 1000 that the shared settings put there.
  f.app->handles.settings->write()->bubble_dom.volume_choices["TEST"] = {settings::VolumeChoiceUnit::Notional, 1};
  bubble_dom_row_order(*f.app, f.app->bubble_views, f.app->trading_ui, kBubble, 10, false, false);
  ASSERT_TRUE(f.pending_place());
  EXPECT_DOUBLE_EQ(f.pending_place()->request.quantity, 10);
  EXPECT_EQ(f.pending_place()->request.kind, tr::OrderKind::Market);
  EXPECT_EQ(f.pending_place()->request.tif, tr::TimeInForce::Ioc);
  EXPECT_FALSE(f.pending_place()->request.price);
  // Without a trading account: the notice, nothing pending.
  Bubble g;
  // Both go, the panel's own account and the list of connections, so that no account is left to
  // trade on.
  g.ws_mut().windows[0].panels.at(kBubble).account.reset();
  g.app->handles.settings->write()->connection.items.clear();
  bubble_dom_row_order(*g.app, g.app->bubble_views, g.app->trading_ui, kBubble, 10, false, false);
  EXPECT_FALSE(g.app->trading_ui.pending_order);
  EXPECT_EQ(g.rt().notice, "Не выбран торговый счёт");
}

// A key through the window-event router, as the hotkeys get it.
void router_key(Bubble& f, std::string_view code, std::string text) {
  WindowEvent ev;
  ev.kind = K::Key;
  ev.key.code = code;
  // Copied before the next line moves the text away.
  ev.key.logical = text;
  ev.key.typed = std::move(text);
  window_event(*f.app, kOs, ev);
}

// The money mode reaches every order path of the bubble DOM: a symbol without its own choice
// takes the unit of `volume_display`, so 150 $ at 100.00 is 1.5, not the 2 lots of entry 0.
TEST(BubbleOrders, MoneyModeGivesTheVolumeOfEveryOrderPath) {
  struct Path {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets its
    // fixture as an argument.
    void (*act)(Bubble&);
    double price;  // the price the money is divided by
  };
  const Path paths[] = {
      {"row press (market)", [](Bubble& f) { f.click(f.buy_x(), f.row_y(10)); }, 99.5},  // the last price
      {"secondary press (limit)",
       [](Bubble& f) {
         f.move_to(f.buy_x(), f.row_y(10));
         f.button(true, 3);
         f.button(false, 3);
       },
       100.00},
      {"hotkey buy market",
       [](Bubble& f) {
         f.move_to(f.buy_x(), f.row_y(10));
         router_key(f, "KeyW", "w");
       },
       99.5},  // the last price
      {"hotkey buy at bid",
       [](Bubble& f) {
         f.move_to(f.buy_x(), f.row_y(10));
         router_key(f, "KeyA", "a");
       },
       99.49},
  };
  // The lots pass is the control: the same presses give 2 there, so the unit alone accounts for
  // the other quantities.
  for (const settings::VolumeUnit unit : {settings::VolumeUnit::Usd, settings::VolumeUnit::Lots}) {
    for (const Path& path : paths) {
      SCOPED_TRACE(fmt::format("{} {}", unit == settings::VolumeUnit::Usd ? "usd" : "lots", path.name));
      Bubble f;
      {
        auto s = f.app->handles.settings->write();
        // The fixture's own choice for TEST would win over volume_display, so it is removed first.
        s->bubble_dom.volume_choices.clear();
        s->bubble_dom.volume_display = unit;
        s->bubble_dom.work_volumes.lots[0] = 2;
        s->bubble_dom.work_volumes.notional[0] = 150;
      }
      // Three decimals make the step 0.001, fine enough to carry 1.5 and 1.508.
      core::market_store_find(*f.app->handles.market_store->write(), core::MarketSource::BinanceFutures, "TEST")
          ->qty_decimals = 3;
      path.act(f);
      const auto* p = f.pending_place();
      ASSERT_TRUE(p) << f.rt().notice;
      // Money goes out as the step multiple nearest to it.
      const double want = unit == settings::VolumeUnit::Lots ? 2 : std::round(150 / path.price * 1000) / 1000;
      EXPECT_DOUBLE_EQ(p->request.quantity, want);
      if (unit == settings::VolumeUnit::Usd) {
        EXPECT_LT(p->request.quantity, 2);
      }
    }
  }
}

// What the confirmation holds is what the venue gets, and nothing reaches it before confirm.
TEST(TradeConfirmMatchesVenue, BubbleRows) {
  struct Case {
    bool sell;
    uint64_t row;
  };
  for (Case c : {Case{false, 12}, Case{true, 5}}) {
    Bubble f(settings::ConfirmMode::Always, kBinance);
    // Allocated here and owned by the app once the start hook has handed it over; the test keeps
    // the bare pointer to look at what arrived. The hook may run once per fixture, since a second
    // run would give the same object to two owners.
    auto* venue = new korvid::testing::FakeVenue;
    f.st().start_binance = [venue](const settings::ConnectionSettings&, const std::string&) -> Result<std::unique_ptr<tr::Venue>> {
      return std::unique_ptr<tr::Venue>(venue);
    };
    f.click(c.sell ? f.sell_x() : f.buy_x(), f.row_y(c.row));
    const auto* p = f.pending_place();
    ASSERT_TRUE(p) << f.rt().notice;
    EXPECT_TRUE(venue->placed.empty());
    // A copy, because confirming uses up the pending order that p points into.
    const tr::OrderRequest shown = p->request;
    EXPECT_EQ(shown.symbol, "TEST");
    EXPECT_EQ(shown.side, c.sell ? tr::OrderSide::Sell : tr::OrderSide::Buy);
    EXPECT_EQ(shown.kind, tr::OrderKind::Market);
    EXPECT_DOUBLE_EQ(shown.quantity, 2);
    // The confirm call below names no panel.
    EXPECT_EQ(f.app->trading_ui.active_trading_panel, kBubble);
    trade_form_confirm(*f.app, f.app->trading_ui);
    ASSERT_EQ(venue->placed.size(), 1u);
    const tr::Order& got = venue->placed[0];
    EXPECT_EQ(got.symbol, shown.symbol);
    EXPECT_EQ(got.side, shown.side);
    EXPECT_EQ(got.kind, shown.kind);
    EXPECT_EQ(got.price, shown.price);
    EXPECT_EQ(got.stop, shown.stop);
    EXPECT_DOUBLE_EQ(got.quantity, shown.quantity);
    EXPECT_EQ(got.tif, shown.tif);
    EXPECT_EQ(got.reduce_only, shown.reduce_only);
  }
  // On demo: the book's order is the one shown; a cancel sends nothing.
  Bubble d;
  d.click(d.buy_x(), d.row_y(12));
  ASSERT_TRUE(d.pending_place());
  const tr::OrderRequest shown = d.pending_place()->request;
  // The demo book stays empty for as long as the confirmation is open.
  EXPECT_TRUE(d.st().book.orders.empty());
  trade_form_confirm(*d.app, d.app->trading_ui);
  ASSERT_EQ(d.st().book.orders.size(), 1u);
  const tr::Order& o = d.st().book.orders.all().begin()->second;
  EXPECT_EQ(o.symbol, shown.symbol);
  EXPECT_EQ(o.side, shown.side);
  EXPECT_EQ(o.kind, shown.kind);
  EXPECT_DOUBLE_EQ(o.quantity, shown.quantity);
  EXPECT_EQ(o.tif, shown.tif);
  // Keeps the next click on the same spot from counting as the second half of a double click.
  d.advance_ms(1000);
  d.click(d.buy_x(), d.row_y(12));
  trade_form_cancel(*d.app, d.app->trading_ui);
  EXPECT_EQ(d.st().book.orders.size(), 1u);
}

TEST(BubbleOrders, PickMoveAndDrag) {
  // One-click mode skips the confirmation, so each press shows in the book right away.
  Bubble f(settings::ConfirmMode::OneClick);
  // A resting buy at 99.90 (row 20).
  bubble_dom_row_order(*f.app, f.app->bubble_views, f.app->trading_ui, kBubble, 20, false, true);
  ASSERT_EQ(f.st().book.orders.size(), 1u);
  const uint32_t id = f.st().book.orders.all().begin()->first;
  // A modify replaces the order: follow the open limit.
  const auto limit_price = [&]() -> std::optional<double> {
    for (const auto& [i, o] : f.st().book.orders.all())
      if (tr::order_is_open(o) && o.kind == tr::OrderKind::Limit) return o.price;
    return std::nullopt;
  };
  // Built anew on each call from the current book and settings.
  auto markers = [&] { return bubble_order_markers(*f.app, f.app->bubble_views, f.app->trading_ui, *bubble_dom_panel_state(*f.app, kBubble), "TEST"); };
  ASSERT_EQ(markers().size(), 1u);
  // The same x serves for bands and for bare rows. What a press means here depends on whether an
  // order rests on the row: row 20 has one, row 25 does not.
  const float band_x = f.buy_x();
  // Press the band: picked; a drag that ends on its own row modifies nothing.
  f.click(band_x, f.row_y(20));
  // The pick is kept as the order's id in pending_modify, which the next press on a row reads.
  EXPECT_EQ(f.st().pending_modify, id);
  EXPECT_FALSE(f.in().order_drag);
  EXPECT_EQ(limit_price(), 99.90);
  // Press it again: unpicked; a row press then places a new order.
  f.advance_ms(1000);
  f.click(band_x, f.row_y(20));
  EXPECT_FALSE(f.st().pending_modify);
  f.advance_ms(1000);
  f.click(f.buy_x(), f.row_y(25));
  EXPECT_EQ(f.st().book.orders.size(), 2u);  // a market order, filled at once on demo
  // Picked, then a row press moves it.
  f.advance_ms(1000);
  f.click(band_x, f.row_y(20));
  f.advance_ms(1000);
  f.click(f.buy_x(), f.row_y(22));
  // Row 22 is 100.10 - 0.22 = 99.88. The move also uses up the pick.
  EXPECT_EQ(limit_price(), 99.88);
  EXPECT_FALSE(f.st().pending_modify);
  // Dragged from its band to row 24.
  f.advance_ms(1000);
  f.move_to(band_x, f.row_y(22));
  // The press alone starts the drag; the new price takes effect on release, after the pointer has
  // moved to row 24.
  f.button(true);
  ASSERT_TRUE(f.in().order_drag);
  f.move_to(band_x, f.row_y(24));
  f.button(false);
  EXPECT_FALSE(f.in().order_drag);
  EXPECT_EQ(limit_price(), 99.86);
  // With the bands off every press on the ladder is a row press.
  f.app->handles.settings->write()->bubble_dom.show_order_bands = false;
  EXPECT_TRUE(markers().empty());
}

TEST(BubbleOrders, SecondaryPressPlacesALimitAndCancelsItsBand) {
  Bubble f(settings::ConfirmMode::OneClick);
  // Two steps put the order two rows below the pressed one, so its band is on row 22 and not on
  // row 20.
  f.app->handles.settings->write()->bubble_dom.order_throw_steps = 2;
  const auto open_limits = [&] {
    std::vector<double> out;
    for (const auto& [i, o] : f.st().book.orders.all())
      if (tr::order_is_open(o) && o.kind == tr::OrderKind::Limit) out.push_back(*o.price);
    return out;
  };
  f.move_to(f.buy_x(), f.row_y(20));
  // No release is needed: the secondary button acts on the press.
  f.button(true, 3);
  EXPECT_EQ(open_limits(), std::vector<double>{99.88});  // 99.90 thrown two ticks down
  f.advance_ms(1000);
  f.move_to(f.buy_x(), f.row_y(22));
  // The band takes this press as a cancel. Had it counted as a row press, a second limit at 99.86
  // would be open.
  f.button(true, 3);
  EXPECT_TRUE(open_limits().empty());
}

// A venue that takes orders and never answers a cancel: the picked order's secondary-button
// cancel releases the pick, so the next row press is an order of its own; and a modify of an
// order whose cancel is on the way sends nothing.
TEST(BubbleOrders, SecondaryCancelReleasesThePickAndNoModifyTargetsIt) {
  Bubble f(settings::ConfirmMode::OneClick, kBinance);
  auto* venue = new korvid::testing::FakeVenue;
  // Accepts at once and never fills, so the order rests and has a band to press.
  venue->on_place = [](const tr::Order& o, uint64_t now) {
    return std::vector<tr::VenueEvent>{tr::venue_events::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
  };
  // With no answer the cancel stays under way, which is the state the rest of the test needs.
  venue->cancel_answer = korvid::testing::FakeVenue::Answer::Never;
  f.st().start_binance = [venue](const settings::ConnectionSettings&, const std::string&) -> Result<std::unique_ptr<tr::Venue>> {
    return std::unique_ptr<tr::Venue>(venue);
  };
  bubble_dom_row_order(*f.app, f.app->bubble_views, f.app->trading_ui, kBubble, 20, false, true);
  ASSERT_EQ(venue->placed.size(), 1u);
  const uint32_t id = venue->placed[0].local_id;
  const float band_x = f.buy_x();
  f.advance_ms(1000);
  f.click(band_x, f.row_y(20));
  ASSERT_EQ(f.st().pending_modify, id);
  f.advance_ms(1000);
  f.move_to(band_x, f.row_y(20));
  f.button(true, 3);
  f.button(false, 3);
  ASSERT_EQ(venue->cancelled.size(), 1u);
  // The order is still in the book, since the venue has not confirmed the cancel.
  EXPECT_EQ(f.st().book.orders.find(id)->status, tr::OrderStatus::CancelPending);
  // The pick goes when the cancel is sent, not when it is answered. A pick that stayed would turn
  // the next row press into a modify of an order that is leaving.
  EXPECT_FALSE(f.st().pending_modify);
  f.advance_ms(1000);
  f.click(f.buy_x(), f.row_y(25));
  ASSERT_EQ(venue->placed.size(), 2u);
  EXPECT_EQ(venue->placed[1].kind, tr::OrderKind::Market);
  // Nothing waits for the cancel either: the press became a market order of its own.
  EXPECT_TRUE(f.st().book.deferred_replacements.empty());
  // A modify of it however it comes (a pick made before, a form confirmed late) is refused.
  app_submit_order(*f.app, f.app->trading_ui, kBubble, kt::order_actions::Modify{99.80, 2, id});
  // Neither count has moved since the row press, so the refused modify sent neither a new order
  // nor a second cancel.
  EXPECT_EQ(venue->placed.size(), 2u);
  EXPECT_EQ(venue->cancelled.size(), 1u);
  EXPECT_TRUE(f.st().book.deferred_replacements.empty());
  EXPECT_EQ(f.rt().notice, fmt::format("Заявка {} уже снимается: не изменена", id));
}

// ---- ruler, levels, keys ----

TEST(BubbleTools, LevelsAndRuler) {
  Bubble f;
  // The toggle is told the window only, so the pointer has to be over the bubble DOM.
  f.move_to(f.buy_x(), f.row_y(3));
  bubble_level_mode_toggle(*f.app, f.app->bubble_views, f.os(), kOs);
  EXPECT_EQ(f.rt().notice, "Уровень: клик по книге");
  // Toggling again before a press calls the mode off and leaves no level behind.
  bubble_level_mode_toggle(*f.app, f.app->bubble_views, f.os(), kOs);
  EXPECT_FALSE(f.in().view.level_mode);
  EXPECT_FALSE(f.in().ruler_armed);
  EXPECT_EQ(f.rt().notice, "Уровень: отменено");

  bubble_level_mode_toggle(*f.app, f.app->bubble_views, f.os(), kOs);
  f.click(f.buy_x(), f.row_y(3));
  // Row 3 is 100.10 - 0.03 = 100.07.
  EXPECT_EQ(f.in().view.signal_levels, std::vector<double>{100.07});
  EXPECT_EQ(f.rt().notice, "Уровень: 100.07 · всего 1");
  EXPECT_FALSE(f.app->trading_ui.pending_order);  // a tool press places no order
  bubble_level_mode_toggle(*f.app, f.app->bubble_views, f.os(), kOs);
  // A press on a price that already has a level removes it.
  f.click(f.buy_x(), f.row_y(3));
  EXPECT_TRUE(f.in().view.signal_levels.empty());
  EXPECT_EQ(f.rt().notice, "Уровень снят: 100.07");

  bubble_dom_hotkey_action(*f.app, f.app->bubble_views, f.os(), kOs);
  EXPECT_EQ(f.rt().notice, "Линейка: первая точка");
  f.click(f.buy_x(), f.row_y(3));
  EXPECT_EQ(f.rt().notice, "Линейка: вторая точка · 100.07");
  f.click(f.buy_x(), f.row_y(8));
  EXPECT_EQ(f.rt().notice, "Линейка: Esc — сброс");
  // The second point ends the measuring, so presses trade again, while the finished ruler stays on
  // view.
  EXPECT_FALSE(f.in().ruler_armed);
  EXPECT_TRUE(f.in().view.ruler.second_set);
  // Disarmed: the next press is an order.
  f.advance_ms(1000);
  f.click(f.buy_x(), f.row_y(8));
  EXPECT_TRUE(f.app->trading_ui.pending_order);

  // Armed again, a press beside the rows drops the ruler.
  bubble_dom_hotkey_action(*f.app, f.app->bubble_views, f.os(), kOs);
  f.click(f.lay().prints_x + 100, f.lay().header.y + 2);
  EXPECT_EQ(f.in().view.ruler.state, panels::bubble::BubbleRuler::State::Off);
  EXPECT_FALSE(f.in().ruler_armed);
  EXPECT_EQ(f.rt().notice, "Уровень: отменено");
}

TEST(BubbleKeys, CursorEscapeAndRecentre) {
  using N = settings::NamedKeyKind;
  Bubble f;
  f.move_to(f.lay().prints_x + 100, f.row_y(3));
  // The row that keyboard movement starts from while no cell is selected: ArrowDown goes from 6 to
  // 7.
  f.in().reference_row = 6;
  EXPECT_EQ(f.in().view.hover_key.kind, 1);  // the pointer hovers the prints zone
  EXPECT_TRUE(f.key("Escape", std::nullopt, NamedKey::Escape));  // the hover cleared
  // False tells the caller that the key was not used here.
  EXPECT_FALSE(f.key("Escape", std::nullopt, NamedKey::Escape));  // nothing left to clear
  EXPECT_TRUE(f.key("ArrowDown", N::ArrowDown));
  EXPECT_EQ(f.in().view.cell_selection, std::make_pair(uint64_t{7}, uint64_t{9}));
  EXPECT_TRUE(f.key("End", N::End));
  // End goes to the last row on screen, counted from zero.
  EXPECT_EQ(f.in().view.cell_selection->first, f.lay().rows_shown - 1);
  EXPECT_FALSE(f.key("ArrowDown", N::ArrowDown));  // already on the last row
  EXPECT_FALSE(f.key("End", N::End));
  // Home returns to the reference row 6, not to the top row.
  EXPECT_TRUE(f.key("Home", N::Home));
  EXPECT_EQ(f.in().view.cell_selection, std::make_pair(uint64_t{6}, uint64_t{9}));
  EXPECT_TRUE(f.key("Enter", N::Enter, NamedKey::Enter));
  EXPECT_FALSE(f.in().view.selection_shown);
  EXPECT_TRUE(f.key("PageUp", N::PageUp));  // from the reference row again
  // A page up from row 6 stops at row 0.
  EXPECT_EQ(f.in().view.cell_selection->first, 0u);
  // Planted without a real order: one Escape must clear both the shown selection and the pick.
  f.st().pending_modify = 3;
  EXPECT_TRUE(f.key("Escape", std::nullopt, NamedKey::Escape));
  EXPECT_FALSE(f.in().view.selection_shown);
  EXPECT_FALSE(f.st().pending_modify);
  EXPECT_FALSE(f.key("KeyQ"));

  // Two presses on nothing 400 ms apart recentre; 401 ms apart they do not.
  const float x = f.lay().prints_x + 100, y = f.row_y(3);
  // Planted so that recentring is visible: it clears the anchor.
  f.in().view.anchor_row = 5;
  f.click(x, y);
  f.advance_ms(401);
  f.click(x, y);
  EXPECT_EQ(f.in().view.anchor_row, 5);
  // The clicks fall at 0, 401 and 801 ms. The late second click counts as a new first one, and the
  // third, 400 ms after it, completes the pair.
  f.advance_ms(400);
  f.click(x, y);
  EXPECT_FALSE(f.in().view.anchor_row);
}

TEST(BubblePresses, OtherPanelsAndOutsidePassOn) {
  Bubble f;
  // The DOM on the right half: the bubble link does not take it.
  f.move_to(900, 300);
  // False lets the press go on to the next link of the chain; x 900 is past the middle of the 1200
  // wide window.
  EXPECT_FALSE(bubble_dom_pointer_press(*f.app, f.app->bubble_views, f.app->trading_ui, f.os(), 900, 300, kOs));
  f.move_to(f.buy_x(), f.row_y(3));
  EXPECT_TRUE(bubble_dom_pointer_press(*f.app, f.app->bubble_views, f.app->trading_ui, f.os(), f.buy_x(), f.row_y(3), kOs));
  // The press chain's link is filled.
  EXPECT_EQ(default_press_chain()[27].name, "bubble_dom_pointer_press");
}

}  // namespace
}  // namespace korvid::ui::app
