// One-step walks over the owners' tables: price levels, open and vanished orders, picker rows,
// and the recentre walk over the runtime table.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/kit/steps.h"

namespace korvid::ui::kit {
namespace {

using core::trading::Order;
using core::trading::OrderStatus;

template <class Step>
auto collect(Step step) {
  std::vector<std::remove_cvref_t<decltype(*step())>> out;
  while (auto v = step()) out.push_back(*v);
  return out;
}

TEST(Steps, PriceLevelRowsHaveTheKeyAndZeroedLists) {
  const std::map<std::int64_t, int> levels{{-2, 7}, {5, 9}};
  auto pos = levels.begin();
  const auto rows = collect([&] { return price_level_rows_next(pos, levels.end(), 3); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].key, -2);
  EXPECT_EQ(rows[1].key, 5);
  EXPECT_EQ(rows[1].total, (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(rows[1].buy.size(), 3u);
}

Order order(std::uint32_t id, std::string account, std::string symbol, double qty, double filled) {
  Order o;
  o.local_id = id;
  o.account = std::move(account);
  o.symbol = std::move(symbol);
  o.quantity = qty;
  o.filled = filled;
  o.status = OrderStatus::Active;
  return o;
}

TEST(Steps, OpenOrdersOfTheAccountAndInstrumentWithSomethingLeft) {
  std::map<std::uint32_t, Order> book;
  for (const Order& o : {order(1, "A", "SBER", 10, 0), order(2, "A", "SBER", 10, 10), order(3, "B", "SBER", 5, 0),
                         order(4, "A", "GAZP", 5, 0), order(5, "A", "SBER", 4, 1), order(6, "A", "SBER", 1, 0)})
    book.emplace(o.local_id, o);
  // Entries by local id: 6 has no part, 9 is not in the book.
  const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> entries{
      {1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, std::nullopt}, {9, "z"}};
  auto pos = entries.begin();
  const auto got = collect([&] { return open_orders_next(pos, entries.end(), book, "A", "SBER"); });
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::string>>{{1, "a"}, {5, "e"}}));
}

TEST(Steps, VanishedOrdersAreOpenOlderThanNineSecondsAndUnreported) {
  struct Case {
    const char* what;
    OrderStatus status;
    std::optional<std::string> venue_id;
    std::uint64_t created;
    bool vanished;
  };
  const std::uint64_t now = 1000;
  const Case cases[] = {
      {"open, old, unreported", OrderStatus::Active, "77", 990, true},
      {"cancel pending counts", OrderStatus::CancelPending, "78", 900, true},
      {"exactly 9 s old is not older", OrderStatus::Active, "79", 991, false},
      {"reported by the venue", OrderStatus::PartiallyFilled, "500", 100, false},
      {"no venue id yet", OrderStatus::PendingNew, std::nullopt, 100, false},
      {"filled orders are not looked at", OrderStatus::Filled, "80", 100, false},
      {"an id that is not a number", OrderStatus::Active, "x81", 100, false},
      {"created after now", OrderStatus::Active, "82", 2000, false},
  };
  for (const Case& c : cases) {
    std::map<std::uint32_t, Order> orders;
    Order o = order(1, "A", "SBER", 1, 0);
    o.status = c.status;
    o.venue_order_id = c.venue_id;
    o.created = c.created;
    orders.emplace(1, o);
    Order other = o;  // another instrument never counts
    other.local_id = 2;
    other.symbol = "GAZP";
    orders.emplace(2, other);
    auto pos = orders.cbegin();
    const Order* v = vanished_orders_next(pos, orders.cend(), "A", "SBER", now, {500});
    EXPECT_EQ(v != nullptr, c.vanished) << c.what;
    EXPECT_EQ(vanished_orders_next(pos, orders.cend(), "A", "SBER", now, {500}), nullptr) << c.what;
  }
}

struct Row {
  std::string symbol, class_;
  std::optional<std::string> name;
};

TEST(Steps, PickerRowsPassTheAllowedListKindAndQuery) {
  const std::vector<Row> rows{{"SBER", "TQBR", "Сбербанк"},
                              {"SiH6", "SPBFUT", "Si-3.26"},
                              {"GAZP", "TQBR", std::nullopt},
                              {"BTCUSDT", "binance", "Bitcoin"}};
  auto run = [&](const std::vector<std::string>* allowed, InstrumentKindFilter kind, std::string_view q) {
    std::vector<std::string> out;
    auto pos = rows.begin();
    while (const Row* r = picker_rows_next(pos, rows.end(), allowed, kind, q)) out.push_back(r->symbol);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(run(nullptr, {}, ""), (V{"SBER", "SiH6", "GAZP", "BTCUSDT"}));
  EXPECT_EQ(run(nullptr, {}, "СБЕР"), (V{"SBER"}));  // the name, in any case
  EXPECT_EQ(run(nullptr, {}, "usd"), (V{"BTCUSDT"}));
  const V allowed{"GAZP", "SiH6"};
  EXPECT_EQ(run(&allowed, {}, ""), (V{"SiH6", "GAZP"}));
  EXPECT_EQ(run(nullptr, {InstrumentKindFilter::Kind::Futures, ""}, ""), (V{"SiH6"}));
}

TEST(Steps, RecenterWalkYieldsEachDuePanelOnce) {
  ManualClock clock;
  PanelViewTables t;
  for (std::uint64_t id : {1, 2, 3, 4}) panel_runtime_mut(t, id, clock);
  t.runtime[1].view_moved = true;
  t.runtime[1].view_moved_at = clock.now();
  t.runtime[2].view_moved = true;
  t.runtime[2].view_moved_at = clock.now();
  t.runtime[4].view_moved = true;  // no time: never due
  clock.advance(std::chrono::seconds(60));
  t.runtime[3].view_moved = true;
  t.runtime[3].view_moved_at = clock.now();  // just scrolled
  auto pos = t.runtime.cbegin();
  std::vector<std::uint64_t> due;
  while (auto id = recenter_due_next(pos, t.runtime.cend(), {2}, 60, clock.now())) due.push_back(*id);
  EXPECT_EQ(due, (std::vector<std::uint64_t>{1}));
  pos = t.runtime.cbegin();
  EXPECT_EQ(recenter_due_next(pos, t.runtime.cend(), {}, 0, clock.now()), std::nullopt);
}

TEST(Steps, FrameCacheIsEmptyWithItsBound) {
  using Cache = PanelRowsCache<int, int, int, int>;
  Cache c = panel_frame_cache_new<Cache>(2);
  EXPECT_EQ(c.dom.capacity(), 2u);
  EXPECT_EQ(c.tape.capacity(), 2u);
  EXPECT_EQ(c.dom.size() + c.tape.size() + c.dom_last_key.size(), 0u);
  EXPECT_EQ(c.dom.hits() + c.dom.misses(), 0u);
}

}  // namespace
}  // namespace korvid::ui::kit
