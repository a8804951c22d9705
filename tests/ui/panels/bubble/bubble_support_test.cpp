#include <gtest/gtest.h>

#include <limits>

#include "korvid/ui/panels/bubble/bubble_support.h"
#include "korvid/ui/trade_entry/work_volume.h"

namespace korvid::ui::kit {
namespace {

using trade_entry::bubble_volume_choice;
using trade_entry::bubble_work_values;
using trade_entry::bubble_work_volume;

TEST(KitBubble, VolumesChoicesAndBuckets) {
  using settings::VolumeChoiceUnit;
  struct Case {
    const char* text;
    std::optional<VolumeChoiceUnit> unit;
    uint8_t slot;
  } cases[] = {{"LOTS:7", VolumeChoiceUnit::Lots, 4}, {" notional: 2", VolumeChoiceUnit::Notional, 2},
               {"lots:+1", VolumeChoiceUnit::Lots, 1}, {"usd:1", std::nullopt, 0}, {"lots:-1", std::nullopt, 0},
               {"lots", std::nullopt, 0}, {"lots:99999999999999999999", std::nullopt, 0}};
  for (const auto& c : cases) {
    auto v = parse_volume_choice(c.text);
    ASSERT_EQ(v.has_value(), c.unit.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(v->unit, *c.unit) << c.text;
      EXPECT_EQ(v->slot, c.slot) << c.text;
    }
  }

  settings::BubbleDomSettings s;
  s.work_volumes.notional[3] = 1000;
  s.volume_choices["BTCUSDT"] = {VolumeChoiceUnit::Notional, 3};
  EXPECT_DOUBLE_EQ(*bubble_work_volume(s, "BTCUSDT", true, 65000, 3, 0), 0.015);
  EXPECT_EQ(bubble_work_volume(s, "BTCUSDT", false, 65000, 3, -1), std::nullopt);
  EXPECT_EQ(bubble_work_volume(s, "BTCUSDT", true, 1e9, 3, 2.0), 2.0);  // rounds to 0: the fallback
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
  EXPECT_EQ(bubble_work_values(s, 3, 1)[5 + 3], 1000);  // money amounts as stored
  EXPECT_EQ(bubble_work_values(settings::BubbleDomSettings{}, 3, 1)[5], 100);

  set_bubble_volume_unit(s, VolumeChoiceUnit::Lots);
  EXPECT_EQ(s.volume_choices["BTCUSDT"].unit, VolumeChoiceUnit::Lots);
  EXPECT_EQ(s.volume_choices["BTCUSDT"].slot, 3);
  EXPECT_EQ(bubble_volume_choice(s, "X").unit, VolumeChoiceUnit::Lots);

  struct Step {
    uint64_t sec;
    int step;
    uint64_t want;
  } steps[] = {{180, 1, 300}, {0, 0, 60}, {600, 0, 300}, {601, 0, 900}, {7200, 1, 900}, {300, -5, 60}};
  for (const auto& c : steps) {
    s.footprint_sec = c.sec;
    EXPECT_EQ(step_footprint_bucket(s, c.step), c.want) << c.sec;
  }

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

TEST(KitBubble, SmallPrintsFoldUntilTheBubbleIsFull) {
  auto mk = [](int64_t ms, uint32_t qty) {
    PrintMarker p;
    p.time = ms / 1000;
    p.ms = static_cast<uint16_t>(ms % 1000);
    p.qty = qty;
    p.count = 1;
    p.peak = qty;
    p.merged = 1;
    p.price = static_cast<double>(ms);
    return p;
  };
  // A large first print, then small prints 100 ms apart and one large print among them.
  std::vector<PrintMarker> m = {mk(0, 100)};
  for (int i = 1; i <= 6; ++i) m.push_back(mk(i * 100, 1));
  m.push_back(mk(700, 90));
  m.push_back(mk(800, 1));
  EXPECT_EQ(merge_small_prints(m, 100, false), 5u);
  // 100 (large, never grows), then the first small one takes four more (merge count 5),
  // the sixth starts a new bubble, then the large one, then a small one that the large
  // one (merge count 1, not small) does not take.
  EXPECT_EQ(m[0].qty, 100u);
  EXPECT_EQ(m[1].qty, 5u);
  EXPECT_EQ(m[1].merged, 5);
  EXPECT_EQ(m[1].price, 500);  // it moves to the newest print
  EXPECT_EQ(m[2].qty, 1u);
  EXPECT_EQ(m[3].qty, 90u);
  EXPECT_EQ(m[4].qty, 1u);

  std::vector<PrintMarker> far = {mk(0, 1), mk(1001, 1)};
  EXPECT_EQ(merge_small_prints(far, 100, false), 2u);  // more than a second apart
  std::vector<PrintMarker> zero = {mk(0, 1), mk(10, 1)};
  EXPECT_EQ(merge_small_prints(zero, 0, false), 2u);
}

}  // namespace
}  // namespace korvid::ui::kit
