// REST access against the loopback fake exchange: the rate-limit gate, error texts, signing,
// time sync with the -1021 repeat, and the mapping of place/cancel replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/depth.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/binance/rest.h"
#include "support/fake_binance.h"
#include "support/manual_clock.h"

namespace kb = korvid::adapters::binance;
namespace tr = korvid::core::trading;
using korvid::adapters::BinanceMarket;
using korvid::test::FakeHttpServer;
using korvid::test::FakeResponse;

namespace {

// Uses EXPECT rather than ASSERT because a function with a return value cannot use ASSERT. The
// agent is then moved out of the result that held it.
kb::HttpAgent agent(uint64_t timeout_seconds = 5) {
  auto a = kb::make_http_agent(timeout_seconds);
  EXPECT_TRUE(a.ok());
  return std::move(*a);
}

// The tests start from this plain market order and then set kind, price, stop or symbol on their
// copy. The id passed here ends up as the tail of the client order id, so 7 gives the run tag plus
// "-7".
tr::Order market_buy(uint32_t id, double qty) {
  tr::Order o;
  o.local_id = id;
  o.symbol = "BTCUSDT";
  o.quantity = qty;
  o.side = tr::OrderSide::Buy;
  o.kind = tr::OrderKind::Market;
  return o;
}

// Returns the parameter names in the order they stand in the query, so a comparison with a fixed
// list checks the sorting as well as the presence. A part without '=' is kept whole, since substr
// with npos takes the rest. Splitting on '&' relies on the values being percent-encoded.
std::vector<std::string> keys_of(const std::string& query) {
  std::vector<std::string> keys;
  size_t pos = 0;
  while (pos < query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string part = query.substr(pos, amp - pos);
    keys.push_back(part.substr(0, part.find('=')));
    // After the last part amp equals the size, so this steps one past the end and stops the loop:
    // for "a=1", amp is 3 and pos becomes 4.
    pos = amp + 1;
  }
  return keys;
}

}  // namespace

// The manual clock moves only when told to, so pauses of minutes are checked without sleeping and
// the boundaries are exact. remaining() is empty while the gate is open and holds whole seconds
// while it is closed.
TEST(RateLimitGate, ExtendsForwardOnlyAndReopens) {
  korvid::ManualClock clock;
  kb::RateLimitGate gate(clock);
  EXPECT_FALSE(gate.remaining());
  gate.extend(0);
  EXPECT_EQ(gate.remaining(), 1u);
  // The gate is open again at the deadline itself, not one tick after it.
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(gate.remaining());
  gate.extend(120);
  gate.extend(5);  // an earlier deadline does not shorten the pause
  EXPECT_EQ(gate.remaining(), 120u);
  // Of 120 s, 119.5 are gone, and the 0.5 s left is rounded up to 1. Rounding down would report 0
  // while requests are still refused.
  clock.advance(std::chrono::milliseconds(119500));
  EXPECT_EQ(gate.remaining(), 1u);  // never below 1 while closed
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(gate.remaining());
  gate.extend(UINT64_MAX);  // bounded, no overflow
  EXPECT_EQ(gate.remaining(), kb::kMaxThrottleSeconds);
}

// An empty result tells the caller to fall back on the default of the status. A leading plus is
// accepted and 0 is raised to 1; signs without digits, negative values, units and the HTTP date
// form are refused, as is the last value, which does not fit in 64 bits.
TEST(RateLimitGate, RetryAfterValues) {
  EXPECT_EQ(kb::parse_retry_after("+7"), 7u);
  EXPECT_EQ(kb::parse_retry_after("0"), 1u);
  for (const char* bad : {"", "+", "-", "-7", "7s", "Wed, 21 Oct 2015 07:28:00 GMT", "99999999999999999999"}) {
    EXPECT_FALSE(kb::parse_retry_after(bad)) << bad;
  }
}

// The steps share one gate and one clock, so each reply that closes the gate has to be followed by
// an advance of the full pause. Without it the next request would be refused by the gate and the
// step would test the wrong thing.
TEST(RestGet, StatusesThrottleAndBodies) {
  FakeHttpServer server;
  korvid::ManualClock clock;
  kb::RateLimitGate gate(clock);
  auto a = agent();
  const std::string base = server.base();

  server.route("GET", "/ok", FakeResponse::json("[1,2]"));
  // The fake matches the route by path alone, so the query may differ from call to call.
  auto ok = kb::binance_rest_get(a, base + "/ok?symbol=BTCUSDT", gate);
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_EQ(*ok, "[1,2]");

  server.route("GET", "/missing", FakeResponse::json("{}", 404));
  auto nf = kb::binance_rest_get(a, base + "/missing?secret=1", gate);
  EXPECT_EQ(nf.error().message, base + "/missing: status code 404");  // no query in the text
  // An ordinary error status leaves the gate open.
  EXPECT_FALSE(gate.remaining());

  server.route("GET", "/utf", FakeResponse::json("\xff\xfe"));
  // The byte 0xff cannot occur in UTF-8, so the body is turned into an error instead of being
  // handed on as text.
  EXPECT_EQ(kb::binance_rest_get(a, base + "/utf", gate).error().message,
            base + "/utf: stream did not contain valid UTF-8");

  // 429 with "retry-after: 0" closes the gate for one second.
  server.script("GET", "/busy", FakeResponse{429, "", {{"Retry-After", "0"}}});
  // The text has a fixed shape: the marker, the status, the pause in seconds, then the URL without
  // its query. The seconds are the value after the raise to 1, not the 0 that the header held.
  EXPECT_EQ(kb::binance_rest_get(a, base + "/busy", gate).error().message, "binance-throttle:429:1:" + base + "/busy");
  EXPECT_EQ(gate.remaining(), 1u);
  // While closed nothing is sent.
  size_t before = server.requests().size();
  // Status 0 marks a refusal made by the gate itself, with no reply behind it. The seconds are
  // what remains of the pause, and the unchanged request count shows that the server saw nothing.
  EXPECT_EQ(kb::binance_rest_get(a, base + "/ok", gate).error().message, "binance-throttle:0:1:" + base + "/ok");
  EXPECT_EQ(server.requests().size(), before);
  clock.advance(std::chrono::seconds(1));

  // 418 without the header: 120 s; a later 429 of 5 s leaves it.
  server.script("GET", "/ban", FakeResponse{418, "", {}});
  EXPECT_EQ(kb::binance_rest_get(a, base + "/ban", gate).error().message, "binance-throttle:418:120:" + base + "/ban");
  gate.extend(5);
  EXPECT_EQ(gate.remaining(), 120u);
  clock.advance(std::chrono::seconds(120));

  // A "retry-after" that is not plain seconds gives the default of the status.
  server.script("GET", "/busy", FakeResponse{429, "", {{"retry-after", "7s"}}});
  // "7s" does not parse, so the pause is the 10 s that belong to 429, against 120 s for the 418
  // above.
  EXPECT_EQ(kb::binance_rest_get(a, base + "/busy", gate).error().message, "binance-throttle:429:10:" + base + "/busy");
  clock.advance(std::chrono::seconds(10));
  // The header is found in lower case here and as "Retry-After" earlier, so the lookup ignores
  // case. The earlier 0 gave 1 s and not the default 10, which shows that it was read.
  server.script("GET", "/busy", FakeResponse{429, "", {{"retry-after", "+7"}}});
  EXPECT_EQ(kb::binance_rest_get(a, base + "/busy", gate).error().message, "binance-throttle:429:7:" + base + "/busy");
  clock.advance(std::chrono::seconds(7));

  // Transport failure: a port nobody listens on.
  auto dead = kb::binance_rest_get(a, "http://127.0.0.1:1/x", gate);
  ASSERT_FALSE(dead.ok());
  // Only the start of the text is compared, because the reason after the URL comes from the
  // transport and can differ between systems.
  EXPECT_EQ(dead.error().message.rfind("http://127.0.0.1:1/x: ", 0), 0u);
  // Plain http to a non-loopback host is refused before any connection.
  auto plain = kb::binance_rest_get(a, "http://example.com/x", gate);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message.rfind("http://example.com/x: ", 0), 0u);
}

TEST(RestGet, BodyOverLimitFails) {
  FakeHttpServer server;
  korvid::ManualClock clock;
  kb::RateLimitGate gate(clock);
  // The limit is inclusive: a body of exactly kRestBodyLimit bytes is returned whole, and one byte
  // more is an error, not a shortened body.
  server.route("GET", "/big", FakeResponse::json(std::string(kb::kRestBodyLimit + 1, ' ')));
  server.route("GET", "/exact", FakeResponse::json(std::string(kb::kRestBodyLimit, ' ')));
  auto a = agent(60);  // 64 MB over loopback can take longer than 5 s on a busy or sanitizer build
  auto exact = kb::binance_rest_get(a, server.base() + "/exact", gate);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->size(), kb::kRestBodyLimit);
  auto big = kb::binance_rest_get(a, server.base() + "/big", gate);
  ASSERT_FALSE(big.ok());
  // The text names the limit in bytes, 64 * 1024 * 1024 = 67108864. The number is written out
  // here, so a change of the limit must also change this line.
  EXPECT_NE(big.error().message.find("67108864"), std::string::npos);
}

TEST(ExchangeInfoFetch, FromFakeServer) {
  FakeHttpServer server;
  server.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(korvid::test::fake_binance::futures_exchange_info()));
  // The base already carries the version path, and the fetch adds "/exchangeInfo" to it.
  auto t = kb::fetch_exchange_info(BinanceMarket::Futures, server.base() + "/fapi/v1");
  ASSERT_TRUE(t.ok()) << t.error().message;
  EXPECT_EQ(kb::instrument_table_symbols(*t), (std::vector<std::string>{"BTCUSDT", "ETHUSDT"}));
}

// ------------------------------------------------------------------ signing

TEST(Signing, HmacAndQuery) {
  // RFC 4231, test case 2.
  EXPECT_EQ(kb::hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  const std::string secret = "NhqMdurVZNhDcYAxH3XZu3Mcz5G0HFvS2l1XCnSvHtJF41MWplbaD0D1H7pFTf7v";
  // The pairs are given as symbol, side and come out sorted by name together with the two added
  // ones. The signature is computed over that sorted text and appended last, so it stays outside
  // the sort.
  std::string q = kb::binance_sign_query({{"symbol", "LTCBTC"}, {"side", "BUY"}}, 1499827319559, 5000, secret);
  const std::string body = "recvWindow=5000&side=BUY&symbol=LTCBTC&timestamp=1499827319559";
  EXPECT_EQ(q, body + "&signature=" + kb::hmac_sha256_hex(secret, body));
  // The check above uses the same function on both sides and would hold for a wrong hash too. This
  // fixed digest ties the result to a known value.
  EXPECT_EQ(kb::hmac_sha256_hex(secret, body), "074cdbe5a590b43fc52091fc578eb227619e4ae457a2db8a47f61035b8e67b6d");
  // No parameters: the two pairs only, by the sort.
  EXPECT_EQ(keys_of(kb::binance_sign_query({}, 1, 5000, "k")),
            (std::vector<std::string>{"recvWindow", "timestamp", "signature"}));
  // Values are percent-encoded before signing, so they cannot add parameters.
  std::string enc = kb::binance_sign_query({{"symbol", "A&b=c d"}}, 1, 5000, "k");
  // A space becomes %20, not a plus. Unencoded, the value would read as a symbol "A" and a second
  // parameter b. The match stops before the digest, which is covered above.
  EXPECT_EQ(enc.rfind("recvWindow=5000&symbol=A%26b%3Dc%20d&timestamp=1&signature=", 0), 0u);
}

TEST(Signing, OrderParams) {
  // Signs with a fixed time so that the list also shows the names added by signing, in the order
  // they are sent.
  auto keys = [](const kb::QueryPairs& p) { return keys_of(kb::binance_sign_query(p, 1, 5000, "s")); };
  auto value = [](const kb::QueryPairs& p, const std::string& k) -> std::string {
    for (const auto& kv : p)
      if (kv.first == k) return kv.second;
    return "<none>";
  };
  auto buy = kb::order_request_params(market_buy(7, 0.5), 3, 2);
  EXPECT_EQ(keys(buy), (std::vector<std::string>{"newClientOrderId", "quantity", "recvWindow", "side", "symbol",
                                                 "timestamp", "type", "signature"}));
  EXPECT_EQ(value(buy, "newClientOrderId"), kb::binance_run_tag() + "-7");
  // The second argument of order_request_params sets the decimals of the quantity, and zeros are
  // kept: 0.5 with 3 places gives "0.500".
  EXPECT_EQ(value(buy, "quantity"), "0.500");
  EXPECT_EQ(value(buy, "type"), "MARKET");

  tr::Order sl = market_buy(8, 2);
  sl.kind = tr::OrderKind::StopLimit;
  sl.price = 100.5;
  sl.stop = 100;
  sl.reduce_only = true;
  auto p = kb::order_request_params(sl, 2, 2);
  // The sort is by byte value, so capitals come before small letters: "timeInForce" stands before
  // "timestamp" because 'I' is less than 's'. reduceOnly appears because the flag is set; the
  // market order above has no such parameter.
  EXPECT_EQ(keys(p),
            (std::vector<std::string>{"newClientOrderId", "price", "quantity", "recvWindow", "reduceOnly", "side",
                                      "stopPrice", "symbol", "timeInForce", "timestamp", "type", "signature"}));
  EXPECT_EQ(value(p, "type"), "STOP");
  // Prices are not padded as quantities are: 100.5 stays "100.5" and 100 stays "100", while the
  // quantity 2 becomes "2.00".
  EXPECT_EQ(value(p, "price"), "100.5");
  EXPECT_EQ(value(p, "stopPrice"), "100");
  EXPECT_EQ(value(p, "quantity"), "2.00");
  EXPECT_EQ(value(p, "timeInForce"), "GTC");

  tr::Order sm = market_buy(9, 1);
  sm.kind = tr::OrderKind::StopMarket;
  sm.stop = 99;
  // A stop that turns into a market order carries no timeInForce, while the stop with a limit
  // price does.
  EXPECT_EQ(value(kb::order_request_params(sm, 0, 0), "timeInForce"), "<none>");
  tr::Order day = market_buy(10, 1);
  day.kind = tr::OrderKind::Limit;
  day.price = 1;
  day.tif = tr::TimeInForce::Day;
  // Day goes out as GTC, so the request does not tell the two apart. Ioc has its own value.
  EXPECT_EQ(value(kb::order_request_params(day, 0, 0), "timeInForce"), "GTC");
  day.tif = tr::TimeInForce::Ioc;
  EXPECT_EQ(value(kb::order_request_params(day, 0, 0), "timeInForce"), "IOC");

  tr::Order known = market_buy(11, 1);
  known.venue_order_id = "555";
  // The exchange's own id is preferred once it is known. Without it the cancel falls back on the
  // client order id, which can be rebuilt from the local id alone. The pairs are still unsorted
  // here; signing sorts them.
  EXPECT_EQ(kb::cancel_request_params(known), (kb::QueryPairs{{"symbol", "BTCUSDT"}, {"orderId", "555"}}));
  EXPECT_EQ(kb::cancel_request_params(market_buy(12, 1)),
            (kb::QueryPairs{{"symbol", "BTCUSDT"}, {"origClientOrderId", kb::binance_run_tag() + "-12"}}));
}

TEST(Signing, ClientOrderIds) {
  const std::string& tag = kb::binance_run_tag();
  // The tag is "zelk" and eight lowercase hex digits, the form that the parsers below insist on.
  ASSERT_EQ(tag.size(), 12u);
  EXPECT_EQ(tag.substr(0, 4), "zelk");
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef", 4), std::string::npos) << tag;
  EXPECT_EQ(kb::client_order_id(12), tag + "-12");
  EXPECT_EQ(kb::local_id_from_client_order_id(tag + "-12"), 12u);
  // The largest local id accepted is 2^31 - 1; the list below holds the next number, 2147483648,
  // as a refused one.
  EXPECT_EQ(kb::local_id_from_client_order_id(tag + "-2147483647"), 2147483647u);
  // Another run's orders, the untagged form and anything else belong to nobody here.
  const std::string other_run = tag.substr(0, 11) + (tag.back() == '0' ? "1" : "0");
  // Zero is not a valid id, and "--5" and "-+5" show that the part after the dash must be bare
  // digits. other_run differs from the tag in its last digit only, so the whole tag has to be
  // compared.
  for (const std::string& bad : {tag, tag + "-", tag + "-0", tag + "--5", tag + "-+5", tag + "-2147483648",
                                 tag + "-99999999999", tag + "-1a", tag + "12", other_run + "-12", std::string("zelk12"),
                                 std::string("web_12")}) {
    EXPECT_FALSE(kb::local_id_from_client_order_id(bad)) << bad;
  }
  // Of any run, the program's own: an earlier run's orders are taken back by it.
  EXPECT_EQ(kb::own_local_id_from_client_order_id(other_run + "-12"), 12u);
  EXPECT_EQ(kb::own_local_id_from_client_order_id(tag + "-7"), 7u);
  // The looser parser accepts another tag but keeps its shape: capitals, seven digits, an extra
  // letter before the dash, a different prefix and an id of zero or nothing are refused.
  for (const std::string& bad : {std::string("zelk0BADC0DE-5"), std::string("zelk0badc0d-5"), std::string("zelk0badc0dex-5"),
                                 std::string("zelk0badc0de-0"), std::string("zelk0badc0de-"), std::string("zelk12"),
                                 std::string("web_limit"), std::string("xelk0badc0de-5")}) {
    EXPECT_FALSE(kb::own_local_id_from_client_order_id(bad)) << bad;
  }
}

TEST(Replies, ErrorBodies) {
  EXPECT_EQ(kb::binance_error_from_body(R"({"code":-2019,"msg":"Margin is insufficient."})"),
            kb::BinanceError::exchange(-2019, "Margin is insufficient."));
  // Valid JSON always gives an exchange error in these cases, even when it is an array: a code
  // that is not a number becomes 0 and a missing msg becomes the fallback text. A body that is not
  // JSON gives a response error with the start of that body.
  EXPECT_EQ(kb::binance_error_from_body(R"({"code":"x"})"), kb::BinanceError::exchange(0, "нет описания"));
  EXPECT_EQ(kb::binance_error_from_body("[1]"), kb::BinanceError::exchange(0, "нет описания"));
  EXPECT_EQ(kb::binance_error_from_body(""), kb::BinanceError::response(""));
  std::string html = "<html>" + std::string(200, 'x') + "</html>";
  // The page has 6 + 200 + 7 = 213 characters and is cut to the first 160.
  EXPECT_EQ(kb::binance_error_from_body(html).text, html.substr(0, 160));
  std::string cyr;
  for (int i = 0; i < 200; ++i) cyr += "ж";
  // Each letter takes two bytes in UTF-8, so 160 of them give 320. Counting bytes instead could
  // cut a letter in half.
  EXPECT_EQ(kb::binance_error_from_body(cyr).text.size(), 320u);  // 160 characters, not bytes
  EXPECT_EQ(kb::binance_error_fmt(kb::BinanceError::exchange(-2019, "m")), "биржа -2019: m");
  EXPECT_EQ(kb::binance_error_fmt(kb::BinanceError::no_keys()), "ключи не заданы");
  EXPECT_EQ(kb::binance_error_fmt(kb::BinanceError::network("x")), "сеть: x");
  EXPECT_EQ(kb::binance_error_fmt(kb::BinanceError::response("x")), "ответ: x");
}

TEST(Replies, PlaceReplyEvents) {
  using namespace tr::venue_events;
  tr::Order o = market_buy(3, 1);
  // Binds the order with local id 3 and the time 100, which is why both numbers recur in the
  // expected events.
  auto ev = [&](const std::string& body) { return kb::order_reply_events(body, o, 100); };
  auto r = ev(R"({"orderId":42,"status":"NEW","executedQty":"0"})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), (std::vector<tr::VenueEvent>{Accepted{3, "42", 100}}));
  r = ev(R"({"orderId":42,"status":"FILLED","executedQty":"1","avgPrice":"50000","fills":[
      {"commission":"0.5","commissionAsset":"USDT","tradeId":9},{"commission":"1","commissionAsset":"BNB","tradeId":10}]})");
  ASSERT_TRUE(r.ok());
  // One reply gives two events, and acceptance must come before the fill. The fee is 0.5, the USDT
  // commission alone; the 1 in BNB is not added to it, as a sum of 1.5 would mix two currencies.
  // The trade ids are joined by a comma.
  EXPECT_EQ(r.value(), (std::vector<tr::VenueEvent>{Accepted{3, "42", 100}, Filled{3, 1, 50000, 0.5, 100, "9,10", 1.0}}));
  r = ev(R"({"orderId":42,"status":"EXPIRED"})");
  // An expired order was accepted first, so it gives acceptance and then a cancel. A rejected one
  // gives the rejection alone, although its reply also has an orderId.
  EXPECT_EQ(r.value(), (std::vector<tr::VenueEvent>{Accepted{3, "42", 100}, Cancelled{3, 100}}));
  r = ev(R"({"orderId":42,"status":"REJECTED"})");
  EXPECT_EQ(r.value(), (std::vector<tr::VenueEvent>{Rejected{3, "биржа отклонила заявку", 100}}));
  EXPECT_EQ(ev(R"({"status":"NEW"})").error(), kb::BinanceError::response("нет orderId"));
  // The id must be a JSON number. The same digits as text count as a missing id and fail the whole
  // reply, giving no events.
  EXPECT_EQ(ev(R"({"orderId":"42"})").error(), kb::BinanceError::response("нет orderId"));
}

TEST(Replies, AccountSummary) {
  // Amounts are expected as text. One of another type or one that does not parse becomes 0 and
  // does not fail the rest of the summary.
  auto a = kb::parse_account_summary(R"({"totalWalletBalance":"100.5","totalUnrealizedProfit":3,
      "availableBalance":"x","positions":[{"positionAmt":"0"},{"positionAmt":"-0.001"},{"positionAmt":"2"},{}]})");
  EXPECT_DOUBLE_EQ(a.wallet_balance, 100.5);
  EXPECT_DOUBLE_EQ(a.unrealized_profit, 0);  // a number, not a text
  EXPECT_DOUBLE_EQ(a.available_balance, 0);
  // Counts the amounts that are not zero, of either sign: -0.001 and 2. The zero and the entry
  // without an amount are left out.
  EXPECT_EQ(a.open_positions, 2u);
  EXPECT_EQ(kb::parse_account_summary("[]").open_positions, 0u);
}

// ------------------------------------------------------------------ the client against the fake

class SignedClient : public ::testing::Test {
 protected:
  // Local time is fixed and the server reports 1000 ms more, so the expected offset and timestamps
  // are exact numbers. The route is a standing reply, used for every sync that has no scripted
  // one.
  void SetUp() override {
    endpoints.futures_rest = server.base();
    clock.set_system(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000000)));
    server.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1700000001000})"));
  }
  kb::BinanceClient client() {
    auto c = kb::binance_client_new(BinanceMarket::Futures, "key-1", "secret-1", clock, endpoints);
    EXPECT_TRUE(c.ok());
    return std::move(c.value());
  }
  FakeHttpServer server;
  korvid::ManualClock clock;
  kb::Endpoints endpoints;
};

TEST_F(SignedClient, CreationChecks) {
  EXPECT_EQ(kb::binance_client_new(BinanceMarket::Spot, "k", "s").error(),
            kb::BinanceError::other("спот не входит в этот шаг"));
  // A key of blanks only counts as not set, just like an empty one.
  EXPECT_EQ(kb::binance_client_new(BinanceMarket::Futures, " ", "s").error().kind, kb::BinanceError::Kind::NoKeys);
  EXPECT_EQ(kb::binance_client_new(BinanceMarket::Futures, "k", "").error().kind, kb::BinanceError::Kind::NoKeys);
  // The key is sent as a header value, where a line break would end the header and start another.
  // The error text must not repeat the key either.
  auto bad = kb::binance_client_new(BinanceMarket::Futures, "k\r\nX-Evil: 1", "s");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text.find("X-Evil"), std::string::npos);
}

TEST_F(SignedClient, SyncsThenSignsWithOffset) {
  auto c = client();
  server.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"abc123"})"));
  auto key = kb::listen_key_create(c);
  ASSERT_TRUE(key.ok()) << kb::binance_error_fmt(key.error());
  EXPECT_EQ(key.value(), "abc123");
  EXPECT_TRUE(c.time_synced);
  // The offset is server time minus local time: 1700000001000 - 1700000000000 = 1000. Adding it to
  // the local clock gives the timestamp checked below.
  EXPECT_EQ(c.time_offset_ms, 1000);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/fapi/v1/time");
  // The time request goes out without the key; the signed request after it carries one.
  EXPECT_FALSE(reqs[0].header("X-MBX-APIKEY"));
  EXPECT_EQ(reqs[1].header("X-MBX-APIKEY"), "key-1");
  EXPECT_EQ(reqs[1].param("timestamp"), "1700000001000");
  // The signature is the HMAC of the query before it.
  const std::string& q = reqs[1].query;
  size_t sig = q.find("&signature=");
  ASSERT_NE(sig, std::string::npos);
  // "&signature=" is 11 characters long. The hash is taken over the query as the server received
  // it, so any change of order or encoding after signing would show up here.
  EXPECT_EQ(q.substr(sig + 11), kb::hmac_sha256_hex("secret-1", q.substr(0, sig)));

  // Setting the route again replaces its earlier reply. A reply without the expected field is a
  // response error, not an empty key.
  server.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"other":1})"));
  EXPECT_EQ(kb::listen_key_create(c).error(), kb::BinanceError::response("нет listenKey"));
}

TEST_F(SignedClient, ClockErrorResyncsOnceAndRepeatsOnce) {
  auto c = client();
  const FakeResponse clock_err = FakeResponse::json(R"({"code":-1021,"msg":"Timestamp outside recvWindow"})", 400);
  // Scripted replies are used up first, one per request, and then the standing route answers. So
  // the first attempt gets the clock error and the repeat succeeds.
  server.script("POST", "/fapi/v1/order", clock_err);
  server.route("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":1,"status":"NEW"})"));
  auto r = kb::binance_place_order(c, market_buy(1, 1), 3, 1);
  ASSERT_TRUE(r.ok()) << kb::binance_error_fmt(r.error());
  EXPECT_EQ(server.count("GET", "/fapi/v1/time"), 2u);  // first use + one resync
  EXPECT_EQ(server.count("POST", "/fapi/v1/order"), 2u);

  // Both attempts now fail, and the second error is returned instead of starting another round.
  // The totals grow by one sync, from 2 to 3, and by two orders, from 2 to 4.
  server.script("POST", "/fapi/v1/order", clock_err);
  server.script("POST", "/fapi/v1/order", clock_err);
  auto again = kb::binance_place_order(c, market_buy(2, 1), 3, 1);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, -1021);
  EXPECT_EQ(server.count("GET", "/fapi/v1/time"), 3u);
  EXPECT_EQ(server.count("POST", "/fapi/v1/order"), 4u);
}

TEST_F(SignedClient, TimeAndAccount) {
  auto c = client();
  // A serverTime given as text is refused. This call uses up the scripted reply, so a later sync
  // gets the good one from the fixture.
  server.script("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":"1"})"));
  EXPECT_EQ(kb::binance_sync_time(c).error(), kb::BinanceError::response("нет serverTime"));
  // The account is under v2 while the other paths are under v1, so the endpoint given to the
  // client holds no version.
  server.route(
      "GET", "/fapi/v2/account",
      FakeResponse::json(R"({"totalWalletBalance":"10","availableBalance":"4","positions":[{"positionAmt":"1"}]})"));
  auto a = kb::binance_account(c);
  ASSERT_TRUE(a.ok());
  EXPECT_DOUBLE_EQ(a->wallet_balance, 10);
  EXPECT_EQ(a->open_positions, 1u);
  // Error statuses map to exchange errors.
  server.route("DELETE", "/fapi/v1/order", FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400));
  auto cancel = kb::binance_cancel_order(c, market_buy(5, 1));
  EXPECT_EQ(cancel.error(), kb::BinanceError::exchange(-2011, "Unknown order sent."));
}

// Every request that carries a symbol refuses one outside [A-Z0-9]{1,32} before anything
// is sent, whatever percent-encoding would have made of it.
TEST_F(SignedClient, BadSymbolsAreRefusedUnsent) {
  auto c = client();
  // Syncing here keeps a time request from slipping in between the counts taken below.
  ASSERT_TRUE(kb::binance_sync_time(c).ok());
  // The standing replies are good ones, so a call that fails below fails because of its symbol.
  server.route("GET", "/fapi/v1/depth", FakeResponse::json(R"({"lastUpdateId":1,"bids":[["1","1"]],"asks":[]})"));
  server.route("GET", "/fapi/v1/aggTrades", FakeResponse::json("[]"));
  server.route("GET", "/fapi/v1/klines", FakeResponse::json("[]"));
  server.route("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":1,"status":"NEW"})"));
  server.route("DELETE", "/fapi/v1/order", FakeResponse::json("{}"));
  const kb::HttpAgent http = agent();
  const std::string base = server.base() + "/fapi/v1";
  const auto order_for = [](const std::string& sym) {
    tr::Order o = market_buy(1, 1);
    o.symbol = sym;
    return o;
  };
  // Each call gives its error text, or none when it went through.
  using Call = std::function<std::optional<std::string>(const std::string&)>;
  // The fetch functions and the client calls have different error types. Each entry reduces its
  // own to an optional text, so a single loop can check them.
  const std::pair<const char*, Call> calls[] = {
      {"depth",
       [&](const std::string& s) -> std::optional<std::string> {
         auto r = kb::fetch_depth_snapshot(http, base, s, 3, 20);
         return r ? std::nullopt : std::optional(r.error().message);
       }},
      {"aggTrades",
       [&](const std::string& s) -> std::optional<std::string> {
         auto r = kb::fetch_agg_trades_page(http, base, s, 1700000000000);
         return r ? std::nullopt : std::optional(r.error().message);
       }},
      {"klines",
       [&](const std::string& s) -> std::optional<std::string> {
         auto r = kb::fetch_klines_page(http, base, {s, 0.1, 100, 1, 3}, 60, 1000);
         return r ? std::nullopt : std::optional(r.error().message);
       }},
      {"place",
       [&](const std::string& s) -> std::optional<std::string> {
         auto r = kb::binance_place_order(c, order_for(s), 3, 1);
         return r ? std::nullopt : std::optional(r.error().text);
       }},
      {"cancel",
       [&](const std::string& s) -> std::optional<std::string> {
         auto r = kb::binance_cancel_order(c, order_for(s));
         return r ? std::nullopt : std::optional(r.error().text);
       }},
  };
  // Covers lower case, the empty text, 33 characters as one past the limit, characters with a
  // meaning in a URL, and a trailing newline, which a loose pattern match could let through.
  const std::string bad[] = {"btcusdt", "", std::string(33, 'A'), "BTC/USDT", "A&B", "BTC USDT", "BTCUSDT\n"};
  const std::string good[] = {"BTCUSDT", std::string(32, 'A'), "1000PEPEUSDT"};
  for (const auto& [name, call] : calls) {
    for (const auto& sym : bad) {
      SCOPED_TRACE(std::string(name) + " " + sym);
      // Counted afresh for each symbol, because the good symbols of the previous call have added
      // requests.
      const size_t before = server.requests().size();
      auto err = call(sym);
      // Must be an ASSERT, since the lines below read the text through err.
      ASSERT_TRUE(err.has_value());
      EXPECT_NE(err->find("не годится для запроса"), std::string::npos) << *err;
      EXPECT_EQ(err->find('&'), std::string::npos) << *err;  // shown encoded
      EXPECT_EQ(server.requests().size(), before);
    }
    for (const auto& sym : good) {
      SCOPED_TRACE(std::string(name) + " " + sym);
      auto err = call(sym);
      // The message part runs only when the check fails, that is when err holds a text, so an
      // empty optional is not read.
      EXPECT_FALSE(err.has_value()) << *err;
      auto reqs = server.requests();
      ASSERT_FALSE(reqs.empty());
      // The last request is the one this call made, and its symbol has to arrive unchanged.
      EXPECT_EQ(reqs.back().param("symbol"), sym);
    }
  }
}
