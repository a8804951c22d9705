/*
 * Checks what the header drawing leaves behind: text runs in the context's queues and rectangles
 * in the draw list, compared by text, colour, position and clip, with no window opened.
 * HeaderScene holds the panels, connections and metrics; its draw() computes a layout and paints
 * with that same layout, so a test can compare the painted cells with the returned rectangles.
 * Runs and rectangles pile up in a scene, which is why tests that compare several states build a
 * new scene for each. The last tests cover the fills between split panels and the popup list of
 * tabs.
 */
#include "korvid/ui/dock/header_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvid/core/market.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {
namespace {

using model::PanelKind;
using model::PanelMap;
using model::PanelState;

// The colours all differ, so comparing a run's colour tells which role it was drawn in.
render::UiMetrics metrics() {
  render::UiMetrics m{};
  m.text_primary = 0xffeeeeee;
  m.text_muted = 0xff777777;
  m.text_secondary = 0xffaaaaaa;
  m.panel_background = 0xff101010;
  m.border = 0xff303030;
  m.background = 0xff050505;
  m.font_size_small = 11;
  m.font_size_normal = 13;
  m.corner_radius = 6;
  return m;
}

struct HeaderScene {
  PanelMap panels;
  settings::ConnectionsSettings connections;
  render::UiMetrics m = metrics();
  render::DrawList list;
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();

  // The list is given its size before anything is drawn into it.
  HeaderScene() { list.reset(1000, 600); }
  // emplace keeps a panel that already has this id, so clear the map before adding another kind
  // under the same id. The reference lets a test adjust the stored panel in place.
  PanelState& add(uint64_t id, PanelKind kind, std::string symbol = "BTCUSDT") {
    return panels.emplace(id, PanelState::make(id, kind, std::move(symbol))).first->second;
  }
  // Draws the header of `entry` and returns the layout it used.
  HeaderLayout draw(const HeaderEntry& entry, float px = -1, float py = -1, const HeaderTickEdit* edit = nullptr) {
    // The input borrows the scene's members by pointer and lives for this call. The default
    // pointer of -1, -1 lies outside the headers used here, which start at 0 or further in.
    HeaderDrawInput in{&panels, &connections, &m, px, py, edit};
    HeaderLayout l = panel_header_layout(entry, panels, m.font_size_small, text.get());
    draw_panel_header(entry, l, in, list, *text);
    return l;
  }
  // Finds the first run with exactly this text, or null. The pointer leads into the queue, so take
  // it after the last draw. Popup text sits in the overlay queue and is found only with `overlay`
  // set.
  const render::TextRun* run(std::string_view t, bool overlay = false) const {
    for (const auto& r : overlay ? text->queues.overlay : text->queues.main)
      if (r.text == t) return &r;
    return nullptr;
  }
};

TEST(HeaderDraw, TitlesAndAccounts) {
  HeaderScene s;
  PanelMap none;
  // An id without a panel still gets a title, built from the number.
  EXPECT_EQ(header_title_text(none, 7), "Panel 7");
  s.add(1, PanelKind::Dom);
  s.connections.items[0].id = 5;
  s.connections.items[0].accounts = {{}, {}};
  s.connections.items[0].accounts[0].name = "Первый";
  // The first account keeps its default id; this one needs an id of its own for the reference {5,
  // 2} to pick it.
  s.connections.items[0].accounts[1].id = 2;
  s.connections.items[0].accounts[1].name = "Второй";
  const HeaderEntry e{{}, 1, {0, 0, 600, 300}};
  bool own = true;
  EXPECT_EQ(header_account_name(e, s.panels, s.connections, &own), "Первый");  // the active connection's first
  EXPECT_FALSE(own);
  s.panels.at(1).account = settings::AccountRef{5, 2};
  EXPECT_EQ(header_account_name(e, s.panels, s.connections, &own), "Второй");
  EXPECT_TRUE(own);
  s.panels.at(1).account = settings::AccountRef{5, 99};  // a deleted account
  EXPECT_EQ(header_account_name(e, s.panels, s.connections, &own), "Первый");
  // The panel's reference is stale and now no connection is active either, so both sources of a
  // name are gone. The header drawn next shows a muted dash instead.
  s.connections.active = 3;
  EXPECT_EQ(header_account_name(e, s.panels, s.connections), std::nullopt);

  s.draw(e);
  const render::TextRun* dash = s.run("—");
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(dash->color, s.m.text_muted);
  const render::TextRun* title = s.run("DOM BTCUSDT");
  ASSERT_NE(title, nullptr);
  // The header starts at x 0, so this is the 6 px left padding itself.
  EXPECT_EQ(title->x, 6);
  EXPECT_EQ(title->color, s.m.text_primary);
  EXPECT_TRUE(title->clip);
}

// The title cell holds the drawn title: measured, not estimated (the estimate cut "DOM").
TEST(HeaderDraw, MeasuredTitleFitsItsCell) {
  // One scene serves all the kinds, since this test measures layouts and draws nothing.
  HeaderScene s;
  const PanelKind kinds[] = {PanelKind::Dom, PanelKind::Tape, PanelKind::Clock, PanelKind::Notes, PanelKind::Journal};
  for (PanelKind k : kinds) {
    s.panels.clear();
    s.add(1, k, "");
    for (float width : {600.0f, 160.0f}) {
      const HeaderEntry e{{}, 1, {0, 28, width, 300}};
      const HeaderLayout l = panel_header_layout(e, s.panels, s.m.font_size_small, s.text.get());
      const std::string title = model::panel_title(s.panels.at(1));
      // Measured at the font the layout chose, which may be smaller than the base font when room
      // is short.
      const float need = render::text_width_cached(*s.text, title, l.title_font_size);
      if (width > 200) {
        EXPECT_GE(l.title_rect.w, need) << title;
      }
      // Narrow: the title may be cut, but only where the buttons begin.
      EXPECT_LE(l.title_rect.x + l.title_rect.w + kHeaderGap, l.close_rect.x) << title;
    }
  }
  // Without a context the estimate stands (same layout as the fitting alone gives).
  s.panels.clear();
  // With an empty symbol the title is just "DOM", hence the 3 characters in the estimate below.
  s.add(1, PanelKind::Dom, "");
  const HeaderLayout est = panel_header_layout({{}, 1, {0, 28, 600, 300}}, s.panels, 11);
  EXPECT_FLOAT_EQ(est.title_rect.w, (3 * kTitleEmPerChar + kTitleEmFixed) * 11);
}

TEST(HeaderDraw, TickStepperStates) {
  // A tick of 0 reads and behaves as 1, the lower end, where minus is muted; 100000 is the upper
  // end, where plus is muted. In between both signs are live.
  struct Case {
    uint32_t tick;
    std::string value;
    bool minus_muted, plus_muted;
  } cases[] = {{1, "×1", true, false}, {0, "×1", true, false}, {3, "×3", false, false}, {100000, "×100000", false, true}};
  for (const Case& c : cases) {
    HeaderScene s;
    s.add(1, PanelKind::Dom).tick_group = c.tick;
    HeaderLayout l = s.draw({{}, 1, {0, 0, 600, 300}});
    ASSERT_TRUE(l.tick_stepper);
    const render::TextRun* minus = nullptr;
    const render::TextRun* plus = nullptr;
    // Each sign is told by its text and by a clip that starts at its own cell: 0 is minus, 1 the
    // value, 2 plus. The minus is the typographic sign, not a hyphen, and must match the drawing
    // code.
    for (const auto& r : s.text->queues.main) {
      if (r.text == "−" && r.clip && r.clip->x0 == (*l.tick_stepper)[0].x) minus = &r;
      if (r.text == "+" && r.clip && r.clip->x0 == (*l.tick_stepper)[2].x) plus = &r;
    }
    ASSERT_TRUE(minus && plus) << c.tick;
    EXPECT_EQ(minus->color, c.minus_muted ? s.m.text_muted : s.m.text_primary) << c.tick;
    EXPECT_EQ(plus->color, c.plus_muted ? s.m.text_muted : s.m.text_primary) << c.tick;
    EXPECT_NE(s.run(c.value), nullptr) << c.tick;
  }
}

TEST(HeaderDraw, EditBoxHoverAndBadge) {
  HeaderScene s;
  s.add(1, PanelKind::BubbleDom, "SBER");
  s.add(2, PanelKind::Tape);
  // Twelve tabs but two panels in the map: the badge counts the ids in the entry, not the panels
  // found.
  const HeaderEntry e{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, {0, 0, 700, 300}};
  HeaderTickEdit edit{1, ""};
  HeaderLayout l = s.draw(e, -1, -1, &edit);
  // No hover without a pointer; the edit box with its caret at round(x + w / 2 + 1), no value.
  const Rect v = (*l.tick_stepper)[1];
  // The edit box takes the place of the value, so an empty edit leaves no value text at all.
  EXPECT_EQ(s.run("×1"), nullptr);
  // The caret is the 1 px wide rectangle. For a value cell at x 474 and 34 wide it stands at 474 +
  // 17 + 1 = 492.
  auto caret = std::find_if(s.list.rects.begin(), s.list.rects.end(), [&](const render::RectInstance& r) {
    return r.size[0] == 1 && r.pos[0] == std::round(v.x + v.w / 2 + 1);
  });
  EXPECT_NE(caret, s.list.rects.end());
  for (const auto& r : s.list.rects) EXPECT_NE(r.color[3], 10.0f / 255) << "highlight without pointer";
  // The badge "(12)" at the count font 9, at most 24 x 22.
  const render::TextRun* badge = s.run("(12)");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->size, 9);

  // The pointer on the close button: one highlight inset by 1 px.
  HeaderScene h;
  // A second scene, so that rectangles of the first header cannot match.
  h.add(1, PanelKind::Tape);
  // The close cell spans x 678 to 700, so 690, 10 is inside it. The highlight starts at 679 and is
  // 22 - 2 = 20 wide.
  HeaderLayout hl = h.draw({{}, 1, {0, 0, 700, 300}}, 690, 10);
  const auto hi = std::find_if(h.list.rects.begin(), h.list.rects.end(),
                               [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
  ASSERT_NE(hi, h.list.rects.end());
  EXPECT_EQ(hi->pos[0], hl.close_rect.x + 1);
  EXPECT_EQ(hi->size[0], 20);
  EXPECT_EQ(hi->shape[0], float(render::ShapeMode::RoundedBox));
}

TEST(HeaderDraw, NoteFontEnds) {
  // 0.75 and 1.25 are the two ends of the zoom; at an end the button that would go further is
  // muted.
  struct Case {
    float zoom;
    bool smaller_on, larger_on;
  } cases[] = {{0.75f, false, true}, {1.25f, true, false}, {1.0f, true, true}};
  for (const Case& c : cases) {
    HeaderScene s;
    // Relies on make() filling `notes` for this kind.
    s.add(1, PanelKind::Notes, "").notes->zoom = c.zoom;
    s.draw({{}, 1, {0, 0, 600, 300}});
    ASSERT_TRUE(s.run("A−") && s.run("A+"));
    EXPECT_EQ(s.run("A−")->color, c.smaller_on ? s.m.text_primary : s.m.text_muted) << c.zoom;
    EXPECT_EQ(s.run("A+")->color, c.larger_on ? s.m.text_primary : s.m.text_muted) << c.zoom;
  }
}

TEST(SplitGaps, OneFillPerGap) {
  render::DrawList list;
  list.reset(1000, 1000);
  using model::DockNode;
  const DockNode tree = DockNode::split(
      model::SplitAxis::Horizontal, {0.5f, 0.5f},
      {DockNode::leaf(1), DockNode::split(model::SplitAxis::Vertical, {0.5f, 0.5f}, {DockNode::leaf(2), DockNode::leaf(3)})});
  // Across, 1004 - 4 = 1000 splits into 500 and 500, so the gap starts at 500. Down, 604 - 4 = 600
  // puts the inner gap at 300. The outer split's fill comes first in the list.
  dock_draw_split_gaps(tree, {0, 0, 1004, 604}, 0xff000000, list);
  ASSERT_EQ(list.rects.size(), 2u);
  EXPECT_EQ(list.rects[0].pos[0], 500);
  EXPECT_EQ(list.rects[0].size[0], 4);
  EXPECT_EQ(list.rects[1].pos[1], 300);
  EXPECT_EQ(list.rects[1].size[1], 4);
}

TEST(SplitGaps, TabListRowsAndCloseColumn) {
  HeaderScene s;
  s.add(1, PanelKind::Dom);
  const HeaderEntry e{{1, 2}, 2, {500, 100, 400, 300}};
  // The list hangs from the right end of the header: 900 - 200 = 700. It starts below the 22 px
  // header at 122 and has two rows of 22.
  EXPECT_EQ(dock_tab_list_rect(e), (Rect{700, 122, 200, 44}));
  dock_tab_list_draw(e, s.panels, s.m, 880, 130, s.list, *s.text);  // on the first row's close mark
  // The titles are drawn over the popup's own rectangles, on the overlay pass, left of "×".
  EXPECT_EQ(s.run("DOM BTCUSDT"), nullptr);
  // Panel 1 is not the active tab, so its title has the secondary colour.
  ASSERT_NE(s.run("DOM BTCUSDT", true), nullptr);
  EXPECT_EQ(s.run("DOM BTCUSDT", true)->color, s.m.text_secondary);
  ASSERT_TRUE(s.run("DOM BTCUSDT", true)->clip);
  // The close column takes the last 32 px, from 868 to 900, and the title stops 4 px before it.
  EXPECT_EQ(s.run("DOM BTCUSDT", true)->clip->x1, 864);
  // Panel 2 is not in the map, so its row falls back to the numbered title.
  ASSERT_NE(s.run("Panel 2", true), nullptr);
  EXPECT_EQ(s.run("Panel 2", true)->color, s.m.text_primary);  // the active tab
  EXPECT_EQ(s.run("Panel 2", true)->y - s.run("DOM BTCUSDT", true)->y, kTabListRow);
  // The pointer at 880, 130 is in the first row (122 to 144) and in the close column, so that cell
  // gets its own 32 x 22 fill.
  const auto close_cell = std::find_if(s.list.rects.begin(), s.list.rects.end(), [](const render::RectInstance& r) {
    return r.pos[0] == 868 && r.size[0] == 32 && r.size[1] == 22;
  });
  EXPECT_NE(close_cell, s.list.rects.end());
}

}  // namespace
}  // namespace korvid::ui::dock
