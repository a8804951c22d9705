/*
 * Checks the value helpers behind the bubble ladder: parsing a volume choice, turning it into an
 * order quantity, stepping the footprint bucket, filtering values by range and deriving the side
 * ladder's settings. One settings object runs through much of the single test, so later checks
 * build on what earlier lines stored in it. The choice saved for BTCUSDT is first used for
 * quantities and later has its unit flipped.
 */
#include <gtest/gtest.h>

#include <limits>

#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/trade_entry/work_volume.h"

namespace korvid::ui::panels::bubble {
namespace {

using trade_entry::bubble_volume_choice;
using trade_entry::bubble_work_values;
using trade_entry::bubble_work_volume;

TEST(KitBubble, VolumesChoicesAndBuckets) {
  using settings::VolumeChoiceUnit;
  // The prefix is read without regard to case or a leading space, and a slot past the end is held
  // at 4, so 7 becomes 4. An unknown unit, a missing number, a minus sign or a number too large to
  // hold gives no choice at all.
  struct Case {
    const char* text;
    std::optional<VolumeChoiceUnit> unit;
    uint8_t slot;
  } cases[] = {{"LOTS:7", VolumeChoiceUnit::Lots, 4}, {" notional: 2", VolumeChoiceUnit::Notional, 2},
               {"lots:+1", VolumeChoiceUnit::Lots, 1}, {"usd:1", std::nullopt, 0}, {"lots:-1", std::nullopt, 0},
               {"lots", std::nullopt, 0}, {"lots:99999999999999999999", std::nullopt, 0}};
  for (const auto& c : cases) {
    auto v = settings::parse_volume_choice(c.text);
    // Stops here on a mismatch, because the block below dereferences c.unit whenever the parse
    // succeeded.
    ASSERT_EQ(v.has_value(), c.unit.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(v->unit, *c.unit) << c.text;
      EXPECT_EQ(v->slot, c.slot) << c.text;
    }
  }

  settings::BubbleDomSettings s;
  s.work_volumes.notional[3] = 1000;
  s.volume_choices["BTCUSDT"] = {VolumeChoiceUnit::Notional, 3};
  // 1000 / 65000 is 0.01538; three decimals mean a step of 0.001, so the order is 0.015.
  EXPECT_DOUBLE_EQ(*bubble_work_volume(s, "BTCUSDT", true, 65000, 3, 0), 0.015);
  EXPECT_EQ(bubble_work_volume(s, "BTCUSDT", false, 65000, 3, -1), std::nullopt);
  EXPECT_DOUBLE_EQ(*bubble_work_volume(s, "BTCUSDT", true, 60000, 3, 0), 0.017);  // 0.01667: the nearer step
  EXPECT_EQ(bubble_work_volume(s, "BTCUSDT", true, 1e9, 3, 2.0), 0.001);  // below one step: one step
  EXPECT_EQ(bubble_work_volume(s, "ETHUSDT", true, 1, 3, 0), 1.0);       // no choice: lots slot 0
  // A lot button shows what a press sends: the lot on the instrument's quantity grid, at least
  // one step; an unusable lot shows and sends the trading volume.
  struct Lot {
    double stored;
    uint8_t decimals;
    double quantity;
  } lots[] = {{0.5, 3, 0.5},  {0.01, 3, 0.01}, {0.0004, 3, 0.001}, {2.4, 0, 2},   {0.5, 0, 1},
              {0, 3, 0.02},   {-3, 3, 0.02},   {std::nan(""), 3, 0.02}, {0.0123456, 12, 0.01234560}};
  for (const Lot& l : lots) {
    settings::BubbleDomSettings b;
    b.work_volumes.lots[2] = l.stored;
    b.volume_choices["BTCUSDT"] = {VolumeChoiceUnit::Lots, 2};
    const auto shown = bubble_work_values(b, l.decimals, 0.02);
    EXPECT_DOUBLE_EQ(shown[2], l.quantity) << l.stored << " " << int(l.decimals);
    EXPECT_DOUBLE_EQ(*bubble_work_volume(b, "BTCUSDT", true, 65000, l.decimals, 0.02), shown[2]) << l.stored;
  }
  // Lots fill indices 0 to 4 and money amounts start at 5, so money slot 3 is index 8.
  EXPECT_EQ(bubble_work_values(s, 3, 1)[5 + 3], 1000);  // money amounts as stored
  EXPECT_EQ(bubble_work_values(settings::BubbleDomSettings{}, 3, 1)[5], 100);

  // Changes the unit and keeps the slot, so the stored choice goes from money slot 3 to lots slot
  // 3.
  settings::set_bubble_volume_unit(s, VolumeChoiceUnit::Lots);
  EXPECT_EQ(s.volume_choices["BTCUSDT"].unit, VolumeChoiceUnit::Lots);
  EXPECT_EQ(s.volume_choices["BTCUSDT"].slot, 3);
  EXPECT_EQ(bubble_volume_choice(s, "X").unit, VolumeChoiceUnit::Lots);

  // A step of 0 snaps to the nearest bucket: 600 lies midway between 300 and 900 and goes down,
  // 601 goes up. Steps past either end stop at 60 or 900.
  struct Step {
    uint64_t sec;
    int step;
    uint64_t want;
  } steps[] = {{180, 1, 300}, {0, 0, 60}, {600, 0, 300}, {601, 0, 900}, {7200, 1, 900}, {300, -5, 60}};
  for (const auto& c : steps) {
    s.footprint_sec = c.sec;
    EXPECT_EQ(settings::step_footprint_bucket(s, c.step), c.want) << c.sec;
  }

  // The bounds may come in either order. The lower one is left out and the upper one kept, so 1 to
  // 3 yields 2 and 3, sorted; equal bounds therefore yield nothing.
  EXPECT_EQ(values_in_range({5, 1, 3, 2}, 3, 1), (std::vector<double>{2, 3}));
  EXPECT_TRUE(values_in_range({1, 2}, 2, 2).empty());
  EXPECT_TRUE(values_in_range({1, 2}, 0, std::numeric_limits<double>::infinity()).empty());

  auto side = bubble_side_ladder_settings(settings::DomSettings{}, 500, false, false, true);
  ASSERT_EQ(side.columns.size(), 2u);
  EXPECT_EQ(side.columns[0].kind, settings::DomColumnKind::BookQty);
  EXPECT_EQ(side.columns[0].text_align, settings::TextAlign::Left);
  EXPECT_TRUE(side.columns[0].show_bar);
  EXPECT_TRUE(side.columns[1].shorten_price_zeros);
  EXPECT_EQ(side.max_levels, 200u);
  EXPECT_FALSE(side.show_clear_bar);
}

}  // namespace
}  // namespace korvid::ui::panels::bubble
