// The QUIK venue over a scripted market store, account table and line sink; replies and
// order rows as the bridge adapter delivers them.
#include "korvid/adapters/quik/venue_quik.h"

#include <gtest/gtest.h>

#include "korvid/adapters/quik/venue_quik_line.h"
#include "korvid/runtime/channel.h"
#include "support/log_capture.h"

namespace korvid::core::trading {
namespace {

using namespace venue_events;
using adapters::quik::order_line_send;
using adapters::quik::OrderLineSender;
using adapters::quik::quik_order_row_events;
using adapters::quik::quik_reply_events;
using adapters::quik::quik_trans_id;
using adapters::quik::QuikVenue;
constexpr uint64_t kT = 1700000000;
constexpr uint64_t kConn = 4;

// Two futures and share classes with one account each: A1 trades SPBFUT and EQ trades TQBR, so the
// class decides which account an order line names. GAZP is left out of the market store and stands
// for an unknown class. The write handles end with the constructor, before a venue reads either
// table.
struct Fixture {
  Fixture() {
    auto w = market->write();
    market_store_entry(*w, MarketSource::Quik, "SiZ5", "SPBFUT").price_precision = 2;
    market_store_entry(*w, MarketSource::Quik, "SBER", "TQBR").price_precision = 2;
    market_store_entry(*w, MarketSource::Quik, "ODD|", "TQBR");
    auto a = accounts->write();
    (*a)[kConn] = {events::AccountInfo{"F", "A1", "", {"SPBFUT"}, 0, 0, kConn},
                   events::AccountInfo{"F", "EQ", "", {"TQBR"}, 0, 0, kConn}};
  }
  // The sink captures this, so the fixture must outlive the venue and stay where it is. It records
  // a line before answering with accept, so refused lines show up in lines too.
  QuikVenue venue() {
    return QuikVenue([this](std::string l) {
      lines.push_back(std::move(l));
      return accept;
    }, accounts, market);
  }
  SharedMarketStore market = market_store_new();
  core::SharedTradeAccounts accounts = make_shared_value<core::TradeAccountTable>();
  std::vector<std::string> lines;
  bool accept = true;
};

Order order(std::string symbol, OrderSide side, OrderKind kind, double qty, std::optional<double> price = {},
            TimeInForce tif = TimeInForce::Gtc) {
  Order o;
  o.local_id = 17;
  o.connection_id = kConn;
  o.account = "A1";
  o.symbol = std::move(symbol);
  o.side = side;
  o.kind = kind;
  o.quantity = qty;
  o.price = price;
  o.tif = tif;
  return o;
}

TEST(QuikVenue, PlaceLinesAndRefusals) {
  struct Case {
    const char* name;
    Order order;
    std::vector<std::pair<double, double>> asks;
    std::string want;  // the line, or the Rejected reason when it starts with "QUIK:"
  };
  // 5 ordered less 2.5 filled leaves 2.5, which goes out as 2 lots.
  Order with_filled = order("SiZ5", OrderSide::Buy, OrderKind::Limit, 5, 101.25);
  with_filled.filled = 2.5;
  // The order names A1, which does not trade TQBR, so the line carries EQ instead.
  Order other_account = order("SBER", OrderSide::Sell, OrderKind::Market, 1);
  Order bad_account = order("SiZ5", OrderSide::Buy, OrderKind::Limit, 1, 1);
  bad_account.account = "A\n1";
  bad_account.connection_id = 9;  // no announced accounts: its own text is used
  Order stop = order("SiZ5", OrderSide::Sell, OrderKind::StopMarket, 1);
  // The seventh field is the price. A limit order sends its own; a market order on futures sends
  // the ask with the instrument's two decimals, 95512 as 95512.00, or 0 when there are no asks. A
  // market order on shares sends 0 even with an ask of 300. A quantity of 0.99 rounds down to no
  // lots and is refused. A '|' or line feed inside a field would break the line apart, so such an
  // order is refused as well.
  const Case cases[] = {
      {"limit buy", order("SiZ5", OrderSide::Buy, OrderKind::Limit, 3, 101.25), {},
       "N|17|SPBFUT|SiZ5|B|L|101.25|3|A1|||GTC|KORVID 17"},
      {"DAY is TODAY", order("SiZ5", OrderSide::Buy, OrderKind::Limit, 3, 101.25, TimeInForce::Day), {},
       "N|17|SPBFUT|SiZ5|B|L|101.25|3|A1|||TODAY|KORVID 17"},
      {"market on futures takes the ask", order("SiZ5", OrderSide::Buy, OrderKind::Market, 1), {{95512, 1}},
       "N|17|SPBFUT|SiZ5|B|M|95512.00|1|A1|||GTC|KORVID 17"},
      {"market on futures without asks", order("SiZ5", OrderSide::Buy, OrderKind::Market, 1), {},
       "N|17|SPBFUT|SiZ5|B|M|0|1|A1|||GTC|KORVID 17"},
      {"market on shares, account that trades the class", other_account, {{300, 1}},
       "N|17|TQBR|SBER|S|M|0|1|EQ|||GTC|KORVID 17"},
      {"lots round down, never above the order", with_filled, {}, "N|17|SPBFUT|SiZ5|B|L|101.25|2|A1|||GTC|KORVID 17"},
      {"below one lot", order("SiZ5", OrderSide::Buy, OrderKind::Limit, 0.99, 1), {}, "QUIK: объём меньше одного лота"},
      {"unknown class", order("GAZP", OrderSide::Buy, OrderKind::Limit, 1, 1), {},
       "QUIK: класс GAZP неизвестен — заявка не отправлена"},
      {"stop kinds", stop, {}, "QUIK: на MOEX нет биржевых стопов — стоп ведёт терминал"},
      {"limit IOC", order("SiZ5", OrderSide::Buy, OrderKind::Limit, 1, 1, TimeInForce::Ioc), {},
       "QUIK: лимитную IOC выразить нельзя (нет поля TIF)"},
      {"LF in the account", bad_account, {}, "QUIK: недопустимый символ в поле заявки — заявка не отправлена"},
      {"bar in the symbol", order("ODD|", OrderSide::Buy, OrderKind::Limit, 1, 1), {},
       "QUIK: недопустимый символ в поле заявки — заявка не отправлена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    QuikVenue v = f.venue();
    OrderInstrument m;
    m.asks = c.asks;
    auto got = v.place(c.order, m, kT);
    // Tests for the prefix at position 0. A refusal is one Rejected event and no line offered to
    // the sink. A queued line yields no event at all, since acceptance is known only from the
    // bridge's later reply.
    if (c.want.rfind("QUIK:", 0) == 0) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0], VenueEvent(Rejected{17, c.want, kT}));
      EXPECT_TRUE(f.lines.empty());
    } else {
      EXPECT_TRUE(got.empty());
      ASSERT_EQ(f.lines.size(), 1u);
      EXPECT_EQ(f.lines[0], c.want);
    }
  }
}

TEST(QuikVenue, LineNotQueuedIsRejectedAtOnce) {
  Fixture f;
  f.accept = false;
  QuikVenue v = f.venue();
  const std::string why = "QUIK: очередь моста не приняла строку — заявка не отправлена";
  EXPECT_EQ(v.place(order("SiZ5", OrderSide::Buy, OrderKind::Limit, 1, 1), {}, kT),
            (std::vector<VenueEvent>{Rejected{17, why, kT}}));
  Order live = order("SiZ5", OrderSide::Buy, OrderKind::Limit, 1, 1);
  // Without a venue number the cancel would be refused before reaching the sink, and the queue
  // refusal would go untested.
  live.venue_order_id = "123";
  EXPECT_EQ(v.cancel(live, kT), (std::vector<VenueEvent>{Rejected{17, why, kT}}));
  EXPECT_EQ(f.lines.size(), 2u);  // each offered once, never again
}

TEST(QuikVenue, CancelLines) {
  struct Case {
    std::optional<std::string> venue_id;
    std::string symbol;
    std::string want;
  };
  // A leading plus is accepted and dropped from the line. 18446744073709551616 is 2^64, one more
  // than a uint64_t holds, and must be refused rather than wrapped to 0, which would name another
  // order.
  const Case cases[] = {
      {"+123456789", "SiZ5", "C|123456789|SPBFUT|SiZ5"},
      {std::nullopt, "SiZ5", "QUIK: у заявки ещё нет номера в бирже — отменять нечего"},
      {"12a", "SiZ5", "QUIK: номер заявки не число: 12a"},
      {"18446744073709551616", "SiZ5", "QUIK: номер заявки не число: 18446744073709551616"},
      {"5", "GAZP", "QUIK: класс инструмента неизвестен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Fixture f;
    QuikVenue v = f.venue();
    Order o = order(c.symbol, OrderSide::Buy, OrderKind::Limit, 1, 1);
    o.venue_order_id = c.venue_id;
    auto got = v.cancel(o, kT);
    if (c.want.rfind("QUIK:", 0) == 0) {
      EXPECT_EQ(got, (std::vector<VenueEvent>{Rejected{17, c.want, kT}}));
    } else {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(f.lines, std::vector<std::string>{c.want});
    }
  }
  Fixture f;
  QuikVenue v = f.venue();
  // One bare X goes out; the account passed in does not appear in the line.
  EXPECT_TRUE(v.cancel_all("A1", kConn, kT).empty());
  EXPECT_EQ(f.lines, std::vector<std::string>{"X"});
  EXPECT_FALSE(v.supports_stop_orders());
}

TEST(QuikReplies, OutcomeOfAReply) {
  Order mine = order("SiZ5", OrderSide::Buy, OrderKind::Limit, 3, 1);
  // Plays the order book: id 17 is known, any other gives null, and a reply with a null order
  // yields no events.
  auto find = [&](uint32_t id) -> const Order* { return id == 17 ? &mine : nullptr; };
  struct Case {
    const char* name;
    std::string trans;
    uint32_t status;
    std::string status_text, message;
    uint64_t adapter;
    std::vector<VenueEvent> want;
  };
  // A refusal word in the status text outweighs status 0, and does so even though the reply
  // carries order number 555. For a non-zero status the trimmed message is the reason, and the
  // code is used when the message is empty. A matching id is not enough: the reply must also come
  // from the order's own connection, and adapter 0 counts as no match.
  const Case cases[] = {
      {"accepted", " 17 ", 0, "OK", "", kConn, {Accepted{17, "555", kT}}},
      {"english word in any case", "17", 0, "ReJeCtEd", "", kConn, {Rejected{17, "QUIK: отказ (ReJeCtEd)", kT}}},
      {"cyrillic word in lower case", "17", 0, "отклонена", "", kConn, {Rejected{17, "QUIK: отказ (отклонена)", kT}}},
      {"code with a message", "17", 4, "", " нет денег ", kConn, {Rejected{17, "нет денег", kT}}},
      {"code only", "17", 4, "", "", kConn, {Rejected{17, "QUIK: отказ, код 4", kT}}},
      {"another connection's reply", "17", 0, "OK", "", kConn + 1, {}},
      {"connection unknown", "17", 0, "OK", "", 0, {}},
      {"not an order of the book", "18", 0, "OK", "", kConn, {}},
      {"id 0", "0", 0, "OK", "", kConn, {}},
      {"negative id", "-5", 0, "OK", "", kConn, {}},
      {"beyond 31 bits", "2147483648", 0, "OK", "", kConn, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events::TransactionReply r;
    r.trans_ref = c.trans;
    r.status = c.status;
    r.status_text = c.status_text;
    r.message = c.message;
    r.order_num = 555;
    r.adapter_id = c.adapter;
    EXPECT_EQ(quik_reply_events(r, find, kT), c.want);
  }
  // 2147483647 is 2^31 - 1, the largest id taken; one more is refused in the table above.
  EXPECT_EQ(quik_trans_id("+2147483647"), 2147483647u);
}

TEST(QuikReplies, OrderRows) {
  Order mine = order("SiZ5", OrderSide::Buy, OrderKind::Limit, 5, 1);
  mine.filled = 3;
  struct Case {
    const char* name;
    uint32_t filled;
    std::optional<double> price;
    std::string status;
    uint64_t adapter;
    std::vector<VenueEvent> want;
  };
  // The row's filled is a running total, so a new fill is the difference from the order: 5 - 3 =
  // 2, reported with the total 5. The fill comes before the cancel, so the last lots are counted
  // before the order closes. A total of 3 again gives no fill, and new lots without a price give
  // none either. Cyrillic cancel words match in both cases, which ASCII-only case folding would
  // not do.
  const Case cases[] = {
      {"new fills, then the cancel", 5, 99.5, "ОТМЕНЕНА", kConn,
       {Filled{17, 2, 99.5, 0, kT, {}, 5.0}, Cancelled{17, kT}}},
      {"cancel word in lower case", 3, 99.5, "отменена", kConn, {Cancelled{17, kT}}},
      {"english cancel", 3, 99.5, "canceled", kConn, {Cancelled{17, kT}}},
      {"a row seen again adds nothing", 3, 99.5, "ACTIVE", kConn, {}},
      {"fills without a price", 5, std::nullopt, "FILLED", kConn, {}},
      {"another connection", 5, 99.5, "ОТМЕНЕНА", kConn + 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events::OrderState row;
    row.filled = c.filled;
    row.has_price = c.price.has_value();
    row.price = c.price.value_or(0);
    row.status_text = c.status;
    row.adapter_id = c.adapter;
    EXPECT_EQ(quik_order_row_events(row, mine, kT), c.want);
  }
}

TEST(OrderLineSend, FullChannelDropsTheLineWithAWarning) {
  // Room for one message, so the second line finds the channel full. The call returns false at
  // once instead of waiting, and the dropped line is not delivered later: after N|1 is taken the
  // channel is empty.
  auto [tx, rx] = rt::channel<adapters::AdapterCommandMessage>(1);
  OrderLineSender sender{tx, 7};
  testing::LogCapture logs;
  EXPECT_TRUE(order_line_send(sender, "N|1"));
  EXPECT_FALSE(order_line_send(sender, "N|2"));
  EXPECT_TRUE(logs.contains("trading: order line of row 7 not delivered"));
  auto msg = rx.try_recv();
  ASSERT_TRUE(msg);
  // The row number given to the sender becomes the command's target, which decides the adapter the
  // line is meant for.
  EXPECT_EQ(msg->target, adapters::CommandTarget::of(7));
  EXPECT_EQ(std::get<adapters::BridgeOrderLine>(msg->command).line, "N|1");
  EXPECT_FALSE(rx.try_recv());
}

}  // namespace
}  // namespace korvid::core::trading
