#include "korvid/ui/app/workspace_queries.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;
using namespace testing;

model::PanelState bubble(uint64_t id, uint8_t group) {
  auto p = panel(id, PanelKind::BubbleDom, "A");
  p.bubble_dom_settings = settings::BubbleDomPanelSettings{};
  p.bubble_dom_settings->bubble_dom.link_group = group;
  return p;
}

TEST(WorkspaceQueries, LinkGroupsOfBubbleDoms) {
  settings::Settings s = settings::settings_default();
  s.bubble_dom.link_group = 3;  // panels without settings of their own
  auto ws = workspace_of({window_of({bubble(1, 3), bubble(2, 3), bubble(3, 9), panel(4, PanelKind::BubbleDom, "A")}),
                          window_of({bubble(5, 8), panel(6, PanelKind::Dom, "A")}, true)});
  auto sorted = [](std::vector<uint64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(apply_instrument_to_panels(ws, s, 1, 3)), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(sorted(apply_instrument_to_panels(ws, s, 5, 8)), (std::vector<uint64_t>{3}));
  EXPECT_TRUE(apply_instrument_to_panels(ws, s, 1, 0).empty());
}

TEST(WorkspaceQueries, ContractRollMovesExpiredSymbolsOnly) {
  core::InstrumentExpiries exp;
  exp.expiries = {{"SiZ5", 100}, {"SiH6", 300}, {"SiM6", 200}, {"RiH6", 150}};
  std::vector<std::string> known = {"SiH6", "SiM6", "BRN"};
  auto ws = workspace_of(
      {window_of({panel(1, PanelKind::Dom, "SiZ5"), panel(2, PanelKind::Tape, "SiZ5"), panel(3, PanelKind::Dom, "BRN"),
                  panel(4, PanelKind::Dom, ""), panel(5, PanelKind::Chart, "GDZ5"), panel(6, PanelKind::Clock)})});
  auto moves = roll_expired_panel_symbols(ws, exp, known, 120);
  std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.panel_id < b.panel_id; });
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], (RollMove{"SiZ5", 1, "SiM6"}));
  EXPECT_EQ(moves[1], (RollMove{"SiZ5", 2, "SiM6"}));
  EXPECT_EQ(model::workspace_panel(ws, 3)->symbol, "BRN");   // listed, not in the table
  EXPECT_EQ(model::workspace_panel(ws, 5)->symbol, "GDZ5");  // unknown to the table: stays
  EXPECT_TRUE(roll_expired_panel_symbols(ws, {}, known, 120).empty());
}

TEST(WorkspaceQueries, ContractSuccessor) {
  // SiH6 expired at 100; SiM6 and SiU6 run on; RIH6 is another root; SiZ5 expired long ago.
  core::InstrumentExpiries expiries;
  expiries.expiries = {{"SiH6", 100}, {"SiM6", 200}, {"SiU6", 300}, {"RIH6", 150}, {"SiZ5", 50}};
  const std::vector<std::string> listed = {"SiH6", "SiM6", "SiU6", "RIH6", "SiZ5"};
  struct Case {
    std::vector<std::string> known;
    const char* symbol;
    uint64_t now;
    std::optional<std::string> result;
  } cases[] = {
      {listed, "SiH6", 99, std::nullopt},                                          // still current
      {listed, "SiH6", 100, "SiM6"},                                               // expired: the next to expire
      {listed, "SiH6", 250, "SiU6"},         {listed, "SiU6", 400, std::nullopt},  // nothing left to move to
      {{"SiM6"}, "SiZ6", 120, "SiM6"},        // neither listed nor in the table: its root finds one
      {{"SiZ6"}, "SiZ6", 120, std::nullopt},  // listed, but the table holds no expiry for it
      {{"SiM6"}, "SiH6", 120, "SiM6"},        // not listed: searched at once
      {{"SiM6"}, "SiH6", 50, "SiM6"},        {{"SiH6", "Si"}, "Si", 10, std::nullopt},  // listed but without an expiry
      {{}, "SiH6", 120, std::nullopt},       {listed, "", 120, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expiry_successor(expiries, c.known, c.symbol, c.now), c.result) << c.symbol << " @" << c.now;
  }
  EXPECT_EQ(expiry_successor({}, listed, "SiH6", 120), std::nullopt);
}

}  // namespace
}  // namespace korvid::ui::app
