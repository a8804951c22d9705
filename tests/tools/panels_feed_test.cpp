// The fake futures feed of the panels screenshot: its diffs chain onto its snapshot as the
// exchange's do, its order desk answers as the exchange does, and the rectangles of the screenshot's JSON come from the accessibility dump.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "feed_book.h"
#include "feed_orders.h"
#include "rects.h"

namespace korvid::feed {
namespace {

TEST(FeedBook, DiffsChainOntoTheSnapshot) {
  FeedBook book;
  const auto snap = boost::json::parse(book.snapshot_json()).as_object();
  uint64_t last = snap.at("lastUpdateId").to_number<uint64_t>();
  EXPECT_EQ(snap.at("bids").as_array().size(), 200u);
  // Best bid first, best ask first, and the two sides never cross.
  EXPECT_EQ(snap.at("bids").as_array()[0].as_array()[0].as_string(), "49999.9");
  EXPECT_EQ(snap.at("asks").as_array()[0].as_array()[0].as_string(), "50000.0");
  for (int i = 0; i < 300; ++i) {
    const std::string text = i % 2 ? book.next_diff(1, 6) : book.set_level_diff(true, 499900, 1234, 1);
    const auto d = boost::json::parse(text).as_object().at("data").as_object();
    EXPECT_EQ(d.at("pu").to_number<uint64_t>(), last) << i;
    EXPECT_EQ(d.at("U").to_number<uint64_t>(), last + 1) << i;
    last = d.at("u").to_number<uint64_t>();
    EXPECT_GE(last, d.at("U").to_number<uint64_t>());
    EXPECT_LT(book.best_bid_ticks(), book.best_ask_ticks()) << i;
  }
  EXPECT_EQ(book.last_update_id(), last);
}

// The feed's trade rate on its 50 ms tick: whole trades per tick, none lost or gained over a long
// run, and the default rate one trade on every third tick.
TEST(TradePace, SendsTheRateAskedOnTheTick) {
  const struct {
    double per_second;
    int ticks;
    int total;
  } cases[] = {{20.0 / 3.0, 3, 1}, {20.0 / 3.0, 72000, 24000}, {15, 20, 15}, {15, 72000, 54000},
               {0, 100, 0},        {100, 1, 5},                {0.5, 39, 0},  {0.5, 40, 1}};
  for (const auto& c : cases) {
    TradePace pace(c.per_second, 0.05);
    int total = 0;
    for (int i = 0; i < c.ticks; ++i) total += pace.next_tick();
    EXPECT_EQ(total, c.total) << c.per_second << " a second over " << c.ticks << " ticks";
  }
  TradePace light(20.0 / 3.0, 0.05);
  std::vector<int> got, every_third;
  for (int i = 1; i <= 30; ++i) {
    got.push_back(light.next_tick());
    every_third.push_back(i % 3 == 0 ? 1 : 0);
  }
  EXPECT_EQ(got, every_third);
}

// One desk through a life of orders: what it holds is cancelled and looked up by either id, once
// cancelled or forgotten it answers as for an order it never had, and a small order is refused.
TEST(OrderDesk, AnswersForTheOrdersItHolds) {
  OrderDesk desk;
  const struct {
    const char* method;
    const char* query;
    int status;
    const char* field;  // "status" of an order answered, else "code"
    const char* value;
    int order;  // the orderId answered (client id "zelk-<4 + it>"), 0 for a refusal
  } steps[] = {
      {"POST", "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=0.001&price=49000.0&newClientOrderId=zelk-4", 400,
       "code", "-4164", 0},
      {"POST", "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=0.010&price=49000.0&newClientOrderId=zelk-5", 200,
       "status", "NEW", 1},
      {"GET", "symbol=BTCUSDT&orderId=1", 200, "status", "NEW", 1},
      {"GET", "symbol=BTCUSDT&origClientOrderId=zelk-5", 200, "status", "NEW", 1},
      {"GET", "symbol=ETHUSDT&orderId=1", 400, "code", "-2013", 0},
      {"GET", "symbol=BTCUSDT&origClientOrderId=zelk-4", 400, "code", "-2013", 0},
      {"DELETE", "symbol=BTCUSDT", 400, "code", "-1102", 0},
      {"DELETE", "symbol=BTCUSDT&orderId=1", 200, "status", "CANCELED", 1},
      {"DELETE", "symbol=BTCUSDT&orderId=1", 400, "code", "-2011", 0},
      {"GET", "symbol=BTCUSDT&orderId=1", 400, "code", "-2013", 0},
      {"POST", "symbol=BTCUSDT&side=SELL&type=LIMIT&quantity=0.010&price=51000.0&newClientOrderId=zelk-6", 200,
       "status", "NEW", 2},
      {"forget", "", 0, "", "1", 0},
      {"DELETE", "symbol=BTCUSDT&origClientOrderId=zelk-6", 400, "code", "-2011", 0},
      {"GET", "symbol=BTCUSDT&orderId=2", 400, "code", "-2013", 0},
      {"forget", "", 0, "", "0", 0},
  };
  for (const auto& s : steps) {
    const std::string at = std::string(s.method) + " " + s.query;
    if (std::string_view(s.method) == "forget") {
      EXPECT_EQ(std::to_string(desk.forget_all()), s.value) << at;
      continue;
    }
    const auto r = desk.answer({s.method, "/fapi/v1/order", s.query, {}});
    EXPECT_EQ(r.status, s.status) << at;
    const auto body = boost::json::parse(r.body).as_object();
    const auto& v = body.at(s.field);
    EXPECT_EQ(v.is_string() ? std::string(v.as_string()) : std::to_string(v.to_number<int64_t>()), s.value) << at;
    if (r.status != 200) continue;
    // The order as placed, nothing of it executed: the program books no fill from it.
    EXPECT_EQ(body.at("symbol").as_string(), "BTCUSDT") << at;
    EXPECT_EQ(body.at("executedQty").as_string(), "0") << at;
    EXPECT_EQ(body.at("orderId").to_number<int64_t>(), s.order) << at;
    EXPECT_EQ(body.at("clientOrderId").as_string(), "zelk-" + std::to_string(4 + s.order)) << at;
  }
}

// What another program left before the start: the account's position and two open orders, listed
// as the exchange lists them and cancelled by their exchange ids.
TEST(OrderDesk, HoldsWhatWasTradedElsewhere) {
  OrderDesk desk;
  EXPECT_EQ(desk.answer({"GET", "/fapi/v1/openOrders", "", {}}).body, "[]");
  EXPECT_EQ(desk.answer({"GET", "/fapi/v2/positionRisk", "", {}}).body, "[]");
  desk.hold_from_elsewhere();
  const auto positions = boost::json::parse(desk.answer({"GET", "/fapi/v2/positionRisk", "", {}}).body).as_array();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].at("symbol").as_string(), "BTCUSDT");
  EXPECT_EQ(positions[0].at("positionAmt").as_string(), "0.010");
  EXPECT_EQ(positions[0].at("entryPrice").as_string(), "49500.0");
  const auto open = [&] { return boost::json::parse(desk.answer({"GET", "/fapi/v1/openOrders", "", {}}).body).as_array(); };
  const auto orders = open();
  ASSERT_EQ(orders.size(), 2u);
  const struct {
    int id;
    const char *side, *type, *price, *stop;
  } want[] = {{1, "BUY", "LIMIT", "49000.0", "0"}, {2, "SELL", "STOP_MARKET", "0", "48000.0"}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& o = orders[i].as_object();
    EXPECT_EQ(o.at("orderId").to_number<int64_t>(), want[i].id);
    EXPECT_EQ(o.at("side").as_string(), want[i].side);
    EXPECT_EQ(o.at("type").as_string(), want[i].type);
    EXPECT_EQ(o.at("price").as_string(), want[i].price);
    EXPECT_EQ(o.at("stopPrice").as_string(), want[i].stop);
    EXPECT_EQ(o.at("origQty").as_string(), "0.010");
    EXPECT_EQ(o.at("status").as_string(), "NEW");
  }
  EXPECT_EQ(desk.answer({"DELETE", "/fapi/v1/order", "symbol=BTCUSDT&orderId=2", {}}).status, 200);
  ASSERT_EQ(open().size(), 1u);
  EXPECT_EQ(open()[0].at("orderId").to_number<int64_t>(), 1);
  // An order placed here takes the next id and is listed with them.
  EXPECT_EQ(desk.answer({"POST", "/fapi/v1/order",
                         "symbol=BTCUSDT&side=SELL&type=LIMIT&quantity=0.010&price=51000.0&newClientOrderId=zelk-9", {}})
                .status,
            200);
  EXPECT_EQ(open().size(), 2u);
  EXPECT_EQ(open()[1].at("orderId").to_number<int64_t>(), 3);
}

TEST(PanelRects, ContentRectsOfTheMarketPanes) {
  const std::string dump = R"({"accessibility":[
    {"surface":"Child","nodes":[{"role":"window","bounds":[0,0,10,10]}]},
    {"surface":"KORVID","nodes":[
      {"role":"window","label":"KORVID","bounds":[0,0,640,400]},
      {"role":"pane","label":"Status bar","bounds":[0,376,640,400]},
      {"role":"pane","label":"Panel DOM BTCUSDT","bounds":[0,28,300.4,376]},
      {"role":"button","label":"Panel DOM BTCUSDT","bounds":[0,28,10,50]},
      {"role":"pane","label":"Panel Tape BTCUSDT","bounds":[304,28,450,376]},
      {"role":"pane","label":"Panel Heatmap BTCUSDT","bounds":[454,28,640,376]},
      {"role":"pane","label":"Panel Chart BTCUSDT","bounds":[0,0,1,1]}]}]})";
  // The PNG is twice the logical size: rects scale with it; the header goes before scaling.
  const auto json = panel_rects_json(dump, 5, 7, 1280, 800);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(boost::json::parse(*json), boost::json::parse(R"({"window":[5,7,1280,800],"panels":[
      {"kind":"DOM","rect":[0,100,601,652]},{"kind":"Tape","rect":[608,100,292,652]},
      {"kind":"Heatmap","rect":[908,100,372,652]}]})"));
  EXPECT_FALSE(panel_rects_json(R"({"accessibility":[]})", 0, 0, 1, 1).has_value());

  // A chart's type from its chart-type button as the tree names it, after the chart's name; a
  // label that only ends alike names no type.
  const std::string charts = R"({"accessibility":[{"surface":"KORVID","nodes":[
      {"role":"window","label":"KORVID","bounds":[0,0,640,600]},
      {"role":"pane","label":"Panel Chart BTCUSDT","bounds":[0,28,300,376]},
      {"role":"button","label":"График BTCUSDT: Тип: Свечи","bounds":[10,60,60,80]},
      {"role":"pane","label":"Panel Chart BTCUSDT","bounds":[300,28,640,376]},
      {"role":"button","label":"График BTCUSDT: Тип: Кластеры","bounds":[310,60,360,80]},
      {"role":"pane","label":"Panel Chart ETHUSDT","bounds":[0,400,300,600]},
      {"role":"button","label":"Не Тип: Свечи","bounds":[10,430,60,450]}]}]})";
  const auto typed = panel_rects_json(charts, 0, 0, 640, 600);
  ASSERT_TRUE(typed.has_value());
  const boost::json::value doc = boost::json::parse(*typed);
  const auto& listed = doc.as_object().at("panels").as_array();
  ASSERT_EQ(listed.size(), 3u);
  const auto type_of = [&](size_t i) {
    const auto* t = listed[i].as_object().if_contains("type");
    return t ? std::string(t->as_string()) : std::string("none");
  };
  EXPECT_EQ(type_of(0), "candles");
  EXPECT_EQ(type_of(1), "footprint");
  EXPECT_EQ(type_of(2), "none");
  EXPECT_FALSE(panel_rects_json("not json", 0, 0, 1, 1).has_value());
}

}  // namespace
}  // namespace korvid::feed
