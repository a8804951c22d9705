/*
 * Pins down the header geometry, from dock tree to pointer hit, as plain numbers and without
 * drawing. A tree becomes header entries, an entry and its panel give the list of button kinds,
 * fitting that list to a width decides what is hidden and how large the title is, and the layout
 * turns the rest into rectangles that the hit test reads. The tests follow the same path, so when
 * several fail the earliest one is usually the place to start. No text context is passed here, so
 * title widths come from the per-character estimate.
 */
#include "korvid/ui/dock/header_layout.h"

#include <cmath>

#include <gtest/gtest.h>

namespace korvid::ui::dock {
namespace {

using model::DockNode;
using model::DockRect;
using model::PanelKind;
using model::PanelMap;
using model::PanelState;
using K = HeaderButtonKind;

// A map with a single panel; other ids in an entry are then unknown panels, which the layout has
// to accept.
PanelMap one(uint64_t id, PanelKind kind, std::string symbol = "BTCUSDT", bool hidden = false) {
  PanelMap m;
  PanelState p = PanelState::make(id, kind, std::move(symbol));
  p.header_hidden = hidden;
  m.emplace(id, std::move(p));
  return m;
}

TEST(HeaderLayout, EntriesOfATree) {
  const DockRect dock{0, 0, 100, 50};
  // A lone panel has an empty tab list and fills the whole rectangle.
  EXPECT_EQ(dock_header_entries(DockNode::leaf(1), dock, {}), (std::vector<HeaderEntry>{{{}, 1, dock}}));
  // The active index 7 is past the end and falls to the last tab, panel 3.
  EXPECT_EQ(dock_header_entries(DockNode::tabs({1, 2, 3}, 7), dock, {}),
            (std::vector<HeaderEntry>{{{1, 2, 3}, 3, dock}}));
  // A set of one tab gives the same entry as a leaf, with an empty tab list.
  EXPECT_EQ(dock_header_entries(DockNode::tabs({4}), dock, {}), (std::vector<HeaderEntry>{{{}, 4, dock}}));
  const DockNode split = DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                         {DockNode::leaf(1), DockNode::leaf(2), DockNode::leaf(3)});
  auto e = dock_header_entries(split, dock, {});
  // Two ratios for three children give two entries, yet both gaps between the three are still
  // taken off: (100 - 8) * 0.5 = 46 wide, and the second starts at 46 + 4 = 50.
  ASSERT_EQ(e.size(), 2u);  // the third child has no ratio
  EXPECT_EQ(e[1].rect.x, 50.0f);
  EXPECT_EQ(e[1].rect.width, 46.0f);
  // A hidden header drops its entry, whatever the other tabs; an unknown panel keeps its own.
  auto m = one(2, PanelKind::Dom, "X", true);
  EXPECT_TRUE(dock_header_entries(DockNode::tabs({1, 2}, 1), dock, m).empty());
  // The map knows nothing of panel 9, and that does not count as hidden.
  EXPECT_EQ(dock_header_entries(DockNode::leaf(9), dock, m).size(), 1u);
}

TEST(HeaderLayout, KindsByPanelKind) {
  // `want` is compared in order as well as content. The account label needs a symbol, as the two
  // Dom rows show, and a tab set adds the count and the list just before the gear.
  struct Case {
    PanelKind kind;
    std::string symbol;
    bool tabset;
    std::vector<K> want;
  } cases[] = {
      {PanelKind::Dom, "BTCUSDT", false, {K::AccountLabel, K::TickStepper, K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::Dom, "", false, {K::TickStepper, K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::BubbleDom, "SBER", true,
       {K::AccountLabel, K::TickStepper, K::CenterLadder, K::ZoomPair, K::PanelCount, K::TabList,
        K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::Notes, "", false,
       {K::NotesNavigator, K::NewPage, K::NoteFontPair, K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::Tape, "BTCUSDT", false, {K::AccountLabel, K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::Clock, "", true, {K::PanelCount, K::TabList, K::InstrumentSettings, K::ClosePanel}},
      {PanelKind::Journal, "", false, {K::InstrumentSettings, K::ClosePanel}},
  };
  for (const Case& c : cases) {
    // The kinds are what the panel calls for before any fitting, so the width of 500 plays no part
    // here.
    HeaderEntry e{c.tabset ? std::vector<uint64_t>{1, 2} : std::vector<uint64_t>{}, 1, {0, 0, 500, 300}};
    EXPECT_EQ(header_button_kinds(e, one(1, c.kind, c.symbol)), c.want) << int(c.kind);
  }
  // A one-tab set counts as a lone panel; an unknown panel gets only the always-there kinds.
  EXPECT_EQ(header_button_kinds({{}, 9, {}}, {}), (std::vector<K>{K::InstrumentSettings, K::ClosePanel}));
}

TEST(HeaderLayout, HideOrders) {
  // Both lists are in the order header_button_kinds gives; the hidden lists below are in the order
  // of giving way, which differs.
  const std::vector<K> bubble{K::AccountLabel, K::TickStepper, K::CenterLadder, K::ZoomPair,
                              K::PanelCount,   K::TabList,     K::InstrumentSettings, K::ClosePanel};
  const std::vector<K> notes{K::NotesNavigator, K::NewPage,  K::NoteFontPair, K::PanelCount,
                             K::TabList,        K::InstrumentSettings, K::ClosePanel};
  // At width 0 everything that can go has gone, so `hidden` shows the full order. The close button
  // is not in it.
  EXPECT_EQ(fit_header_buttons(0, 11, 10, bubble).hidden,
            (std::vector<K>{K::AccountLabel, K::ZoomPair, K::CenterLadder, K::TickStepper, K::PanelCount, K::TabList,
                            K::InstrumentSettings}));
  // A note gives up the new page button before the navigator, although the navigator comes first
  // in the list.
  EXPECT_EQ(fit_header_buttons(0, 11, 10, notes).hidden,
            (std::vector<K>{K::NewPage, K::NotesNavigator, K::NoteFontPair, K::PanelCount, K::TabList,
                            K::InstrumentSettings}));
  // Narrowing step by step hides in that order, one kind at a time.
  std::vector<K> seen;
  // The list from the previous, wider step must be a prefix of the new one: a kind once hidden
  // stays hidden as the width falls, and later ones are added at the end.
  for (float w = 600; w >= 0; w -= 1) {
    auto fit = fit_header_buttons(w, 11, 10, bubble);
    ASSERT_GE(fit.hidden.size(), seen.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), fit.hidden.begin())) << w;
    seen = fit.hidden;
    EXPECT_EQ(fit.any_hidden, !fit.hidden.empty());
    // Holds down to width 0: a panel can be closed however narrow it gets.
    EXPECT_EQ(fit.visible.back(), K::ClosePanel);
  }
  // Wide: nothing hidden and the title at the base font.
  auto wide = fit_header_buttons(900, 11, 10, bubble);
  EXPECT_TRUE(wide.hidden.empty());
  EXPECT_EQ(wide.title_font_size, 11);
  // The natural title width is a part per character plus a fixed part, both in ems, times the
  // font.
  EXPECT_FLOAT_EQ(wide.title_width, (10 * kTitleEmPerChar + kTitleEmFixed) * 11);
}

TEST(HeaderLayout, TitleFontLimits) {
  const std::vector<K> close{K::ClosePanel};
  // With 60 px the title has 60 - 6 - 22 - 2 = 30 px for 20 characters, far too little at 13, and
  // the font stops at 9.
  struct Case {
    float width, base;
    float want;
  } cases[] = {
      {1000, 0, 9}, {1000, -3, 9}, {1000, std::nanf(""), 9},  // an unusable base font is 9
      {60, 13, 9},                                             // never below 9 for a base of 13
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(fit_header_buttons(c.width, c.base, 20, close).title_font_size, c.want) << c.width << " " << c.base;
  }
  // A base of 7 may shrink below 7: room 40 - 6 - 22 - 2 = 10 for 20 characters.
  const float t = 20 * kTitleEmPerChar + kTitleEmFixed;
  // The font that just fits is the room divided by the title's width in ems.
  EXPECT_FLOAT_EQ(fit_header_buttons(40, 7, 20, close).title_font_size, 10 / t);
  // No room at all: the base font, not shrunk; a width that is not finite hides everything.
  EXPECT_FLOAT_EQ(fit_header_buttons(10, 13, 20, close).title_font_size, 13);
  // Comparisons with NaN are false, so a width like this needs handling of its own; here the close
  // button alone remains.
  auto nan = fit_header_buttons(std::nanf(""), 11, 5, {K::TickStepper, K::InstrumentSettings, K::ClosePanel});
  EXPECT_EQ(nan.visible, (std::vector<K>{K::ClosePanel}));
}

TEST(HeaderLayout, PlacesTheCells) {
  // A bubble DOM in a tab set of two with room for everything.
  PanelMap m = one(1, PanelKind::BubbleDom, "SBER");
  // The right edge is 100 + 600 = 700, and the cells below are given as distances from it.
  const HeaderEntry e{{1, 2}, 1, {100, 50, 600, 300}};
  HeaderLayout l = panel_header_layout(e, m, 11);
  const float r = 700;
  EXPECT_TRUE(l.hidden.empty());
  EXPECT_FALSE(l.more_rect);
  // Cells are packed leftwards from the right edge with 2 px between them: close at 700 - 22 =
  // 678, then the gear at 678 - 2 - 22 = 654. Changing one width moves every cell to its left.
  EXPECT_EQ(l.close_rect, (Rect{r - 22, 50, 22, 22}));
  EXPECT_EQ(l.instrument_settings_rect, (Rect{r - 46, 50, 22, 22}));
  ASSERT_TRUE(l.zoom_pair);
  EXPECT_EQ((*l.zoom_pair)[0].x, r - 94);
  EXPECT_EQ((*l.zoom_pair)[1].x, r - 70);
  EXPECT_EQ(l.tab_list_rect->x, r - 118);
  EXPECT_EQ(*l.panel_count_rect, (Rect{r - 144, 50, 24, 22}));
  EXPECT_EQ(l.center_ladder_rect->x, r - 168);
  ASSERT_TRUE(l.tick_stepper);
  // The stepper is three cells with 2 px gaps, 20 + 2 + 34 + 2 + 20 = 78 px in all, from 452 to
  // 530.
  EXPECT_EQ((*l.tick_stepper)[0], (Rect{r - 248, 50, 20, 22}));
  EXPECT_EQ((*l.tick_stepper)[1], (Rect{r - 226, 50, 34, 22}));
  EXPECT_EQ((*l.tick_stepper)[2], (Rect{r - 190, 50, 20, 22}));
  EXPECT_EQ(l.title_rect.x, 106);
  // The label follows the title from the left, so it moves with the title's width and not with the
  // right edge.
  EXPECT_EQ(l.account_label_rect->x, l.title_rect.x + l.title_rect.w + 2);
  EXPECT_EQ(l.panel_count, 2u);

  // Narrow: kinds hidden behind the more button, the title ending 2 px before the cells.
  HeaderLayout n = panel_header_layout({{1, 2}, 1, {0, 0, 120, 300}}, m, 11);
  ASSERT_TRUE(n.more_rect);
  // The more button takes the slot beside the close button, where the gear stands in a wide
  // header.
  EXPECT_EQ(n.more_rect->x, 120 - 46);
  EXPECT_FALSE(n.hidden.empty());
  // Which cells survive at this width is left open: the search starts at the more button and looks
  // at the optional cells that are present.
  float leftmost = n.more_rect->x;
  for (const auto& c : {n.instrument_settings_rect, n.tab_list_rect, n.panel_count_rect})
    if (c) leftmost = std::min(leftmost, c->x);
  EXPECT_LE(n.title_rect.x + n.title_rect.w, leftmost - 2);
  EXPECT_GE(n.title_rect.w, 0);
  // Too narrow for the more button: none, though kinds are hidden; the title is 0 wide.
  HeaderLayout tiny = panel_header_layout({{}, 1, {0, 0, 30, 300}}, m, 11);
  // The close button covers x 8 to 30, and the 8 px left over cannot hold another 22 px cell.
  EXPECT_FALSE(tiny.hidden.empty());
  EXPECT_FALSE(tiny.more_rect);
  EXPECT_EQ(tiny.title_rect.w, 0);

  // Notes: navigator and new page after the title.
  PanelMap nm = one(5, PanelKind::Notes, "");
  HeaderLayout nl = panel_header_layout({{}, 5, {0, 0, 600, 300}}, nm, 11);
  ASSERT_TRUE(nl.notes_navigator_rect && nl.new_page_rect && nl.note_font_pair);
  // 24 is one 22 px cell plus the 2 px gap.
  EXPECT_EQ(nl.new_page_rect->x, nl.notes_navigator_rect->x + 24);
}

TEST(HeaderLayout, HalfOpenHits) {
  PanelMap m = one(1, PanelKind::BubbleDom, "SBER");
  HeaderLayout l = panel_header_layout({{1, 2}, 1, {100, 50, 600, 300}}, m, 11);
  const float r = 700;
  // `want` is the raw hit code, with 255 where no cell is hit. Left and top edges belong to a
  // cell, right and bottom edges do not: r - 22 hits the close button while r does not, and y 72,
  // which is 50 + 22, is already outside. The gaps hit nothing, as r - 24 shows between the gear
  // and the close button.
  struct Case {
    float x, y;
    HeaderHit want;
  } cases[] = {
      {r - 22, 50, 16},     {r - 0.01f, 71.9f, 16}, {r, 60, 255},        {r - 22, 72, 255},
      {r - 24, 60, 255},    {r - 46, 60, 14},       {r - 24.01f, 60, 14},  {r - 94, 60, 5},
      {r - 70, 60, 6},      {r - 118, 60, 13},      {r - 144, 60, 12},   {r - 168, 60, 7},
      {r - 248, 60, 2},     {r - 226, 60, 3},       {r - 190, 60, 4},    {r - 228, 60, 255},
      {107, 60, 0},         {99.9f, 60, 255},
      {l.account_label_rect->x, 60, 1},
      {l.title_rect.x + l.title_rect.w, 60, 255},  // the gap after the title
  };
  for (const Case& c : cases) EXPECT_EQ(header_hit_test(l, c.x, c.y), c.want) << c.x << "," << c.y;
  PanelMap nm = one(5, PanelKind::Notes, "");
  HeaderLayout nl = panel_header_layout({{}, 5, {0, 0, 600, 300}}, nm, 11);
  EXPECT_EQ(header_hit_test(nl, nl.notes_navigator_rect->x, 1), 8);
  // 21.9 is just inside the 22 px cell.
  EXPECT_EQ(header_hit_test(nl, nl.new_page_rect->x + 21.9f, 1), 9);
  EXPECT_EQ(header_hit_test(nl, (*nl.note_font_pair)[0].x, 1), 10);
  EXPECT_EQ(header_hit_test(nl, (*nl.note_font_pair)[1].x, 1), 11);
  // At 120 px some kinds are hidden, which is what brings up the more button and its code 15.
  HeaderLayout narrow = panel_header_layout({{1, 2}, 1, {0, 0, 120, 300}}, m, 11);
  EXPECT_EQ(header_hit_test(narrow, narrow.more_rect->x + 1, 1), 15);
}

}  // namespace
}  // namespace korvid::ui::dock
