// Readers of exchange documents and stream messages, fed small fixtures in the exchange's own
// formats, plus malformed input that must be dropped without a crash.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/depth.h"
#include "korvid/adapters/binance/history.h"
#include "korvid/adapters/binance/stream.h"
#include "korvid/util/numeric.h"
#include "support/scoped_env.h"
#include "support/manual_clock.h"

namespace kb = korvid::adapters::binance;
using korvid::adapters::BinanceMarket;
namespace ev = korvid::core::events;

namespace {

kb::BinanceInstrumentTable table_of(BinanceMarket m, std::vector<kb::BinanceInstrument> recs) {
  return kb::build_instrument_table(m, std::move(recs));
}

kb::BinanceInstrumentTable btc_table(BinanceMarket m = BinanceMarket::Futures) {
  return table_of(m, {{"BTCUSDT", 0.1, 100, 1, 3}, {"ETHUSDT", 0.01, 20, 2, 4}});
}

std::string entry(const std::string& extra, const std::string& tick = "0.01000000",
                  const std::string& more_filters = "") {
  return R"({"symbol":"AAAUSDT","status":"TRADING","quoteAsset":"USDT")" + extra +
         R"(,"filters":[{"filterType":"PRICE_FILTER","tickSize":")" + tick + "\"}" + more_filters + "]}";
}

std::string info(const std::string& e) { return R"({"symbols":[)" + e + "]}"; }

}  // namespace

// ------------------------------------------------------------------ exchange information

TEST(ExchangeInfo, FiltersAndDecimals) {
  struct Case {
    const char* name;
    BinanceMarket market;
    std::string body;
    bool kept;
    uint8_t price_dec, qty_dec;
    double min_notional;
  };
  const Case cases[] = {
      {"spot lot size step", BinanceMarket::Spot,
       info(entry("", "0.01000000", R"(,{"filterType":"LOT_SIZE","stepSize":"0.00001000"})")), true, 2, 5, 5},
      {"spot base asset precision", BinanceMarket::Spot, info(entry(R"(,"baseAssetPrecision":3)")), true, 2, 3, 5},
      {"spot nothing gives 5", BinanceMarket::Spot, info(entry("")), true, 2, 5, 5},
      {"futures no precision gives 5", BinanceMarket::Futures, info(entry("")), true, 2, 5, 5},
      {"precision 300 becomes 5", BinanceMarket::Futures, info(entry(R"(,"quantityPrecision":300)")), true, 2, 5, 5},
      {"precision text counts as absent", BinanceMarket::Spot,
       info(entry(R"(,"quantityPrecision":"2","baseAssetPrecision":1)")), true, 2, 1, 5},
      {"tick of six decimals dropped", BinanceMarket::Futures, info(entry("", "0.00000100")), false, 0, 0, 0},
      {"tick of five decimals kept", BinanceMarket::Futures, info(entry("", "0.00001000")), true, 5, 5, 5},
      {"tick zero dropped", BinanceMarket::Futures, info(entry("", "0")), false, 0, 0, 0},
      {"status BREAK dropped", BinanceMarket::Futures,
       info(
           R"({"symbol":"X","status":"BREAK","quoteAsset":"USDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"1"}]})"),
       false, 0, 0, 0},
      {"no status kept", BinanceMarket::Futures,
       info(R"({"symbol":"X","quoteAsset":"USDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"1"}]})"), true, 0,
       5, 5},
      {"quote BTC dropped", BinanceMarket::Spot,
       info(R"({"symbol":"X","quoteAsset":"BTC","filters":[{"filterType":"PRICE_FILTER","tickSize":"1"}]})"), false, 0,
       0, 0},
      {"futures quarterly dropped", BinanceMarket::Futures, info(entry(R"(,"contractType":"CURRENT_QUARTER")")), false,
       0, 0, 0},
      {"spot never asked for contract type", BinanceMarket::Spot, info(entry(R"(,"contractType":"CURRENT_QUARTER")")),
       true, 2, 5, 5},
      {"futures MIN_NOTIONAL", BinanceMarket::Futures,
       info(entry("", "0.01", R"(,{"filterType":"MIN_NOTIONAL","notional":"100"})")), true, 2, 5, 100},
      {"spot NOTIONAL", BinanceMarket::Spot,
       info(entry("", "0.01", R"(,{"filterType":"NOTIONAL","minNotional":"1.00000000"})")), true, 2, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = kb::parse_exchange_info(c.market, c.body);
    if (!c.kept) {
      ASSERT_FALSE(t.ok());
      EXPECT_EQ(t.error().message, "справочник не дал ни одного USDT-инструмента");
      continue;
    }
    ASSERT_TRUE(t.ok()) << t.error().message;
    ASSERT_EQ(t->records.size(), 1u);
    EXPECT_EQ(t->records[0].price_decimals, c.price_dec);
    EXPECT_EQ(t->records[0].qty_decimals, c.qty_dec);
    EXPECT_DOUBLE_EQ(t->records[0].min_notional, c.min_notional);
  }
}

TEST(ExchangeInfo, DocumentErrors) {
  EXPECT_EQ(kb::parse_exchange_info(BinanceMarket::Spot, "[]").error().message, "нет поля symbols");
  EXPECT_EQ(kb::parse_exchange_info(BinanceMarket::Spot, R"({"symbols":{}})").error().message, "нет поля symbols");
  EXPECT_EQ(kb::parse_exchange_info(BinanceMarket::Spot, R"({"symbols":[]})").error().message,
            "справочник не дал ни одного USDT-инструмента");
  auto bad = kb::parse_exchange_info(BinanceMarket::Spot, "{\"symbols\":[");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("json: ", 0), 0u);
}

TEST(ExchangeInfo, DecimalPlaces) {
  EXPECT_EQ(kb::decimal_places("0.01000000"), 2);
  EXPECT_EQ(kb::decimal_places("1.00000000"), 0);
  EXPECT_EQ(kb::decimal_places("10"), 0);
  EXPECT_EQ(kb::decimal_places("0." + std::string(300, '1')), 255);
}

TEST(InstrumentTable, SortedStableIndexedAndCaseFree) {
  auto t =
      table_of(BinanceMarket::Spot,
               {{"ETHUSDT", 1, 5, 0, 0}, {"BTCUSDT", 2, 5, 0, 0}, {"ETHUSDT", 3, 5, 0, 0}, {"ADAUSDT", 4, 5, 0, 0}});
  EXPECT_EQ(kb::instrument_table_symbols(t), (std::vector<std::string>{"ADAUSDT", "BTCUSDT", "ETHUSDT", "ETHUSDT"}));
  EXPECT_DOUBLE_EQ(t.records[2].tick_size, 1);  // equal symbols keep their order
  const auto* eth = kb::instrument_table_find(t, "ethusdt");
  ASSERT_NE(eth, nullptr);
  EXPECT_DOUBLE_EQ(eth->tick_size, 3);  // the later record is indexed
  EXPECT_EQ(kb::instrument_table_find(t, "XRPUSDT"), nullptr);
  EXPECT_EQ(kb::instrument_table_find(table_of(BinanceMarket::Spot, {}), "BTCUSDT"), nullptr);

  // More than 20 records: the same stable order.
  std::vector<kb::BinanceInstrument> many;
  for (int i = 0; i < 30; ++i)
    many.push_back({std::string(1, static_cast<char>('Z' - i % 26)) + "USDT", double(i), 5, 0, 0});
  auto big = table_of(BinanceMarket::Futures, many);
  for (size_t i = 1; i < big.records.size(); ++i) {
    ASSERT_LE(big.records[i - 1].symbol, big.records[i].symbol);
    if (big.records[i - 1].symbol == big.records[i].symbol) {
      EXPECT_LT(big.records[i - 1].tick_size, big.records[i].tick_size);
    }
  }
}

// The lookup against the plain rule: ASCII a-z in capitals, then the last record with exactly
// that symbol. Lengths around the word sizes, bytes next to the letter ranges, non-ASCII,
// NUL and a table big enough for collisions.
TEST(InstrumentTable, LookupMatchesThePlainRule) {
  std::vector<std::string> symbols = {"BTCUSDT",
                                      "ETHUSDT",
                                      "ETHUSDT",
                                      "btcusdt",
                                      "A",
                                      "AB",
                                      "ABC",
                                      "ABCD",
                                      "ABCDEFG",
                                      "ABCDEFGH",
                                      "ABCDEFGHI",
                                      "ABCDEFGHIJKLMNOP",
                                      "ABCDEFGHIJKLMNOPQ",
                                      "1000SHIBUSDT_PERP_LONGER_THAN_SIXTEEN",
                                      std::string("A\0", 2),
                                      "@[`{",
                                      "\xC3\xA9USDT",
                                      "\xE1USDT",
                                      "~",
                                      ""};
  for (int i = 0; i < 600; ++i) symbols.push_back("S" + std::to_string(i * 7919) + "USDT");
  std::vector<kb::BinanceInstrument> recs;
  for (size_t i = 0; i < symbols.size(); ++i) recs.push_back({symbols[i], double(i + 1), 5, 0, 0});
  const auto t = table_of(BinanceMarket::Futures, recs);
  const auto plain = [&](std::string_view q) -> const kb::BinanceInstrument* {
    std::string key(q);
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    const kb::BinanceInstrument* found = nullptr;
    for (const auto& r : t.records) {
      if (r.symbol == key) found = &r;
    }
    return found;
  };
  std::vector<std::string> queries;
  for (const auto& s : symbols) {
    std::string lower = s, mixed = s;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] >= 'A' && s[i] <= 'Z') {
        lower[i] = static_cast<char>(s[i] + 32);
        if (i % 2) mixed[i] = lower[i];
      }
    }
    queries.insert(queries.end(), {s, lower, mixed, s + std::string(1, '\0'), s.substr(0, s.size() / 2), s + "X"});
  }
  queries.insert(queries.end(), {"BTCUSDT@", "{", "`", "ethusdt ", "\xC3\x89USDT", "abcdefghijklmnopq"});
  for (const auto& q : queries) {
    SCOPED_TRACE(q);
    EXPECT_EQ(kb::instrument_table_find(t, q), plain(q));
  }
}

TEST(InstrumentTable, Events) {
  auto t = btc_table(BinanceMarket::Spot);
  auto list = kb::instruments_event(t);
  EXPECT_EQ(list.class_code, "BINANCE_SPOT");
  EXPECT_EQ(list.symbols, (std::vector<std::string>{"BTCUSDT", "ETHUSDT"}));
  EXPECT_EQ(list.source, korvid::core::MarketSource::BinanceSpot);
  auto spec = kb::spec_event(t.records[1], BinanceMarket::Futures);
  EXPECT_EQ(spec.symbol, "ETHUSDT");
  EXPECT_EQ(spec.lot, 1u);
  EXPECT_EQ(spec.price_precision, 2);
  EXPECT_EQ(spec.qty_decimals, 4);
  EXPECT_EQ(spec.qty_scale, 4);
  EXPECT_EQ(spec.source, korvid::core::MarketSource::BinanceFutures);
}

// ------------------------------------------------------------------ paths and pages

TEST(HistoryPaths, Urls) {
  const std::string s = "https://s.example/api/v3", f = "https://f.example/fapi/v1";
  EXPECT_EQ(kb::binance_klines_url(s, "BTCUSDT", 7200, 0),
            "https://s.example/api/v3/klines?symbol=BTCUSDT&interval=1m&limit=1");
  EXPECT_EQ(kb::binance_klines_url(f, "BTCUSDT", 14400, 1000),
            "https://f.example/fapi/v1/klines?symbol=BTCUSDT&interval=4h&limit=1000");
  EXPECT_EQ(kb::binance_klines_url_until(s, "BTCUSDT", 60, 1700000000, 5),
            "https://s.example/api/v3/klines?symbol=BTCUSDT&interval=1m&endTime=1699999999999&limit=5");
  EXPECT_EQ(kb::binance_klines_url_until(s, "X", 60, 0, 5),
            "https://s.example/api/v3/klines?symbol=X&interval=1m&endTime=0&limit=5");
  EXPECT_NE(kb::binance_klines_url_until(s, "X", 60, UINT64_MAX, 5).find("endTime=18446744073709551614"),
            std::string::npos);
  EXPECT_EQ(kb::binance_agg_trades_url(f, "ETHUSDT", 123),
            "https://f.example/fapi/v1/aggTrades?symbol=ETHUSDT&endTime=123&limit=1000");
  // A symbol cannot add parameters to the query.
  EXPECT_EQ(kb::binance_agg_trades_url(f, "A&limit=1", 1),
            "https://f.example/fapi/v1/aggTrades?symbol=A%26limit%3D1&endTime=1&limit=1000");
}

// The environment is read once into a value: overrides with a trailing '/' dropped, an empty
// value ignored, and the futures stream host kept without a path.
TEST(Endpoints, FromEnvironment) {
  korvid::testing::ScopedEnv ws("KORVID_BINANCE_FUTURES_WS", "ws://127.0.0.1:9/");
  korvid::testing::ScopedEnv rest("KORVID_BINANCE_SPOT_REST", "");
  korvid::testing::ScopedEnv mirror("KORVID_BINANCE_ARCHIVE_MIRROR", "https://m.example//");
  const kb::Endpoints e = kb::endpoints_from_environment();
  EXPECT_EQ(e.futures_ws, "ws://127.0.0.1:9");
  EXPECT_EQ(e.spot_rest, "https://api.binance.com");
  EXPECT_EQ(e.rest_base(BinanceMarket::Spot), "https://api.binance.com/api/v3");
  EXPECT_EQ(e.archive_mirror, "https://m.example");
  EXPECT_EQ(e.stream_host(BinanceMarket::Futures), "ws://127.0.0.1:9");
}

TEST(HistoryPaths, Archive) {
  kb::Endpoints ep;
  ep.archive = "https://main.example";
  ep.archive_mirror = "https://mirror.example";
  auto daily = kb::binance_archive_urls(ep, BinanceMarket::Spot, kb::ArchiveKind::AggTrades, "BTCUSDT", "2024-01-05");
  ASSERT_EQ(daily.size(), 2u);
  EXPECT_EQ(daily[0], "https://mirror.example/data/spot/daily/aggTrades/BTCUSDT/BTCUSDT-aggTrades-2024-01-05.zip");
  EXPECT_EQ(daily[1], "https://main.example/data/spot/daily/aggTrades/BTCUSDT/BTCUSDT-aggTrades-2024-01-05.zip");
  auto monthly = kb::binance_archive_urls(ep, BinanceMarket::Futures, kb::ArchiveKind::Trades, "ETHUSDT", "2024-01");
  EXPECT_EQ(monthly[1], "https://main.example/data/futures/um/monthly/trades/ETHUSDT/ETHUSDT-trades-2024-01.zip");
}

TEST(HistoryPages, AggTrades) {
  auto rows = kb::parse_agg_trades_page(R"([
    {"a":5,"p":"100.5","q":"2","T":1700000000123,"m":true},
    {"a":6,"p":"0.000","q":"2","T":1700000000124},
    {"a":7,"p":101,"q":0.5,"T":1700000000125},
    {"a":8,"p":"101","q":"1"},
    {"a":-1,"p":"101","q":"1","T":1},
    {"a":9,"p":"nan","q":"1","T":1},
    "junk", [1,2]
  ])");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (kb::AggTrade{5, 1700000000123, 100.5, 2, 1}));
  EXPECT_EQ((*rows)[1], (kb::AggTrade{7, 1700000000125, 101, 0.5, 0}));
  EXPECT_EQ(kb::parse_agg_trades_page(R"({"code":-1121,"msg":"Invalid symbol."})").error().message,
            "ответ не массив aggTrades (ошибка биржи?)");
  EXPECT_EQ(kb::parse_agg_trades_page("[{").error().message.rfind("json: ", 0), 0u);
  EXPECT_TRUE(kb::parse_agg_trades_page("[]")->empty());
}

TEST(HistoryPages, Klines) {
  kb::BinanceInstrument inst{"BTCUSDT", 0.1, 5, 1, 3};
  auto rows = kb::parse_klines_page(R"([
    [1700000000000,"100","110","90","105","1.2345",0,"0",42],
    [1700000060000,"100","89","90","105","1",0,"0",1],
    [1700000120000,"0","110","90","105","1",0,"0",1],
    [1700000180000,"100","110","90","105","1",0,"0"],
    [-5,"100","110","90","105","1",0,"0",1],
    [1700000240000,"100","110","90","105","-1",0,"0",-1],
    [1700000300000,100,110,90,105,2,0,"0",2.5],
    [1700000360000,"100","1e999","90","105","1",0,"0",1]
  ])",
                                    inst);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0], (korvid::core::Bar{1700000000, 100, 110, 90, 105, 1235, 42}));
  EXPECT_EQ((*rows)[1].volume, 0u);  // not positive
  EXPECT_EQ((*rows)[1].trades, 0u);  // -1
  EXPECT_EQ((*rows)[2].trades, 0u);  // 2.5
  EXPECT_EQ((*rows)[2].volume, 2000u);
  EXPECT_EQ(kb::parse_klines_page("{}", inst).error().message, "ответ не массив klines (ошибка биржи?)");
}

TEST(HistoryPaths, CsvAndThrottleTexts) {
  EXPECT_EQ(kb::csv_field_u64(" 123 "), 123u);
  EXPECT_EQ(kb::csv_field_u64("+5"), 5u);
  for (const char* bad : {"-5", "1.0", "", "+", "-", "agg_trade_id", "123456789012345678901", "\xff"}) {
    EXPECT_FALSE(kb::csv_field_u64(bad).has_value()) << bad;
  }
  using P = std::pair<uint16_t, uint64_t>;
  EXPECT_EQ(kb::binance_throttle_parse("binance-throttle:429:10:https://x/y?z=1"), (P{429, 10}));
  EXPECT_EQ(kb::binance_throttle_parse("binance-throttle:0:3:"), (P{0, 3}));
  EXPECT_FALSE(kb::binance_throttle_parse("binance-throttle:70000:3:u"));
  EXPECT_FALSE(kb::binance_throttle_parse("binance-throttle:429:10"));
  EXPECT_FALSE(kb::binance_throttle_parse("binance-throttle::10:u"));
  EXPECT_FALSE(kb::binance_throttle_parse("throttle:429:10:u"));
}

// ------------------------------------------------------------------ REST depth and tickers

TEST(DepthReader, LevelsLimitAndErrors) {
  std::string bids;
  for (int i = 0; i < 1000; ++i) bids += (i ? "," : "") + std::string("[\"") + std::to_string(1000 - i) + "\",\"1\"]";
  auto big = kb::parse_depth_snapshot(R"({"lastUpdateId":77,"bids":[)" + bids + R"(],"asks":[]})", 3, 100);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->bids.size(), 100u);
  EXPECT_EQ(big->bids.front().price, 1000);
  EXPECT_EQ(big->bids.front().qty, 1000u);
  EXPECT_EQ(big->last_update_id, 77u);

  auto s = kb::parse_depth_snapshot(R"({"bids":[["10","0"],["9","0.0001"],["8"],["7","2"]],"asks":[[11,1.5]]})", 3, 10);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->bids, (std::vector<korvid::core::DepthLevel>{{7, 2000}}));
  EXPECT_EQ(s->asks, (std::vector<korvid::core::DepthLevel>{{11, 1500}}));
  EXPECT_EQ(s->last_update_id, 0u);

  EXPECT_EQ(kb::parse_depth_snapshot(R"({"code":-1121,"msg":"bad"})", 3, 10).error().message,
            "ответ depth без поля bids");
  EXPECT_EQ(kb::parse_depth_snapshot(R"({"bids":[]})", 3, 10).error().message, "ответ depth без поля asks");
  EXPECT_EQ(kb::parse_depth_snapshot("[]", 3, 10).error().message, "ответ depth не объект (ошибка биржи?)");
}

TEST(TickerReader, RowsAndEvents) {
  auto rows = kb::parse_ticker_24h(R"([
    {"symbol":"BTCUSDT","lastPrice":"50000","priceChangePercent":"-1.5","quoteVolume":"123"},
    {"symbol":"ETHUSDT","lastPrice":"2000","quoteVolume":"-4"},
    {"symbol":"XRPUSDT","lastPrice":"0"},
    {"symbol":"DOGEUSDT","lastPrice":"abc"},
    {"symbol":"USDT","lastPrice":"1"},
    {"symbol":"ETHBTC","lastPrice":"0.05"}
  ])");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_DOUBLE_EQ((*rows)[1].change_pct, 0);
  EXPECT_DOUBLE_EQ((*rows)[1].quote_volume, 0);
  auto table =
      table_of(BinanceMarket::Futures,
               {{"BTCUSDT", 0.1, 5, 1, 3}, {"ETHUSDT", 0.1, 5, 1, 3}, {"USDT", 1, 5, 0, 0}, {"ETHBTC", 1, 5, 0, 0}});
  auto events = kb::instrument_row_events(table, *rows);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].display_name, "BTC/USDT");
  EXPECT_EQ(events[0].class_code, "BINANCE_FUT");
  EXPECT_DOUBLE_EQ(*events[0].change_pct, -1.5);
  EXPECT_FALSE(events[0].value4.has_value());
  EXPECT_EQ(events[2].display_name, "USDT");
  EXPECT_EQ(events[3].display_name, "ETHBTC");
  EXPECT_EQ(kb::parse_ticker_24h("{}").error().message, "ответ ticker/24hr не список (ошибка биржи?)");
}

// ------------------------------------------------------------------ stream messages

TEST(StreamDiff, UpdateIds) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t prev;
  };
  const Case cases[] = {
      {"spot U-1",
       R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":5,"s":"BTCUSDT","U":157,"u":160,"b":[["1","1"]],"a":[]}})",
       156},
      {"futures pu",
       R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":5,"s":"BTCUSDT","U":157,"u":160,"pu":149,"b":[["1","1"]],"a":[]}})",
       149},
      {"U zero",
       R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":0,"u":3,"b":[["1","1"]],"a":[]}})",
       0},
  };
  const auto table = btc_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = kb::stream_text_event(table, BinanceMarket::Futures, c.text);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(std::get<ev::DepthDiff>(*d).prev_final_id, c.prev);
  }
}

TEST(StreamText, Events) {
  korvid::ManualClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000100)));
  auto table = btc_table();
  auto run = [&](const std::string& text) { return kb::stream_text_event(table, BinanceMarket::Futures, text, clock); };

  // Diff: symbol as the table spells it, zero-quantity level kept, dust dropped.
  auto diff = run(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1700000000500,"T":1,"s":"btcusdt","U":10,"u":12,"pu":9,
      "b":[["100.5","0.000"],["100.4","0.0001"],["100.3","1.5"]],"a":[["101","2"]]}})");
  ASSERT_TRUE(diff.has_value());
  auto& d = std::get<ev::DepthDiff>(*diff);
  EXPECT_EQ(d.symbol, "BTCUSDT");
  EXPECT_EQ(d.bids, (std::vector<korvid::core::DepthLevel>{{100.5, 0}, {100.3, 1500}}));
  EXPECT_EQ(d.asks, (std::vector<korvid::core::DepthLevel>{{101, 2000}}));
  EXPECT_EQ(d.event_time_ms, 1700000000500u);
  EXPECT_EQ(d.time, 1700000100u);
  EXPECT_EQ(d.first_id, 10u);
  EXPECT_EQ(d.final_id, 12u);
  EXPECT_EQ(d.prev_final_id, 9u);

  // Partial book without "s" takes the stream's symbol in capitals.
  auto pb = run(
      R"({"stream":"ethusdt@depth20@100ms","data":{"lastUpdateId":1,"bids":[["10","1"],[10,0.00001]],"asks":[["11",2]]}})");
  ASSERT_TRUE(pb.has_value());
  auto& p = std::get<ev::PartialBook>(*pb);
  EXPECT_EQ(p.symbol, "ETHUSDT");
  EXPECT_EQ(p.bids, (std::vector<korvid::core::DepthLevel>{{10, 10000}}));
  EXPECT_EQ(p.asks, (std::vector<korvid::core::DepthLevel>{{11, 20000}}));

  // The futures partial-book stream calls its events "depthUpdate" and sends "b" and "a": a
  // partial book inside the wrapper, while the same object unwrapped is not one.
  const std::string futures_top =
      R"({"e":"depthUpdate","E":1,"T":1,"s":"BTCUSDT","U":5,"u":9,"pu":4,"b":[["100.3","1.5"]],"a":[["101","2"]]})";
  auto fpb = run(R"({"stream":"btcusdt@depth20@100ms","data":)" + futures_top + "}");
  ASSERT_TRUE(fpb.has_value());
  ASSERT_TRUE(std::holds_alternative<ev::PartialBook>(*fpb));
  EXPECT_EQ(std::get<ev::PartialBook>(*fpb).bids, (std::vector<korvid::core::DepthLevel>{{100.3, 1500}}));
  EXPECT_FALSE(run(futures_top).has_value());

  // Trade: aggTrade "m" true is a sell; units from quantity decimals.
  auto tr = run(
      R"({"stream":"btcusdt@aggTrade","data":{"e":"aggTrade","s":"BTCUSDT","p":"50000.1","q":"0.0125","T":1700000000999,"m":true}})");
  ASSERT_TRUE(tr.has_value());
  auto& t = std::get<ev::Trade>(*tr);
  EXPECT_EQ(t.qty, 13u);  // 12.5 rounds away from zero
  EXPECT_EQ(t.time, 1700000000u);
  EXPECT_EQ(t.millis, 999);
  EXPECT_EQ(t.side, 0);
  auto tr2 = run(R"({"e":"trade","s":"ETHUSDT","p":"1","q":"0.0004"})");
  ASSERT_TRUE(tr2.has_value());
  EXPECT_EQ(std::get<ev::Trade>(*tr2).qty, 4u);  // ETH has 4 quantity decimals
  EXPECT_EQ(std::get<ev::Trade>(*tr2).time, 0u);
  EXPECT_EQ(std::get<ev::Trade>(*tr2).side, 1);

  // Kline.
  auto kl = run(
      R"({"stream":"btcusdt@kline_1m","data":{"e":"kline","s":"BTCUSDT","k":{"t":1700000040000,"i":"1m","o":"1","h":"3","l":"0.5","c":"2","v":"1.5","x":true}}})");
  ASSERT_TRUE(kl.has_value());
  auto& k = std::get<ev::Kline>(*kl);
  EXPECT_EQ(k.period, 60u);
  EXPECT_EQ(k.candle, (korvid::core::Bar{1700000040, 1, 3, 0.5, 2, 1500, 0}));
}

TEST(StreamText, DroppedMessages) {
  auto table = btc_table();
  const char* dropped[] = {
      // trade below one unit at 3 decimals
      R"({"e":"trade","s":"BTCUSDT","p":"1","q":"0.0004"})",
      // unknown symbol
      R"({"e":"trade","s":"XRPUSDT","p":"1","q":"1"})",
      // diff without the combined wrapper
      R"({"e":"depthUpdate","s":"BTCUSDT","U":1,"u":2,"b":[["1","1"]],"a":[]})",
      // diff with empty sides, and with only dust
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":1,"u":2,"b":[],"a":[]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":1,"u":2,"b":[["1","0.0001"]],"a":[]}})",
      // kline with an unknown interval
      R"({"e":"kline","s":"BTCUSDT","k":{"t":1,"i":"2m","o":"1","h":"1","l":"1","c":"1","v":"1"}})",
      // subscription reply
      R"({"result":null,"id":1})",
      // malformed and wrong types
      "",
      "{",
      "[1,2,3]",
      "null",
      R"({"e":5})",
      R"({"e":"trade","s":7,"p":"1","q":"1"})",
      R"({"e":"trade","s":"BTCUSDT","p":"x","q":"1"})",
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":-1,"u":2,"b":[["1","1"]]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":1e30,"u":2,"b":[["1","1"]]}})",
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":123456789012345678901234567890,"u":2,"b":[["1","1"]]}})",
      R"({"e":"trade","s":"BTCUSDT","p":"1","q":"1e400"})",
      R"({"stream":"@depth20","data":{"bids":[["1","1"]],"asks":[]}})",
  };
  for (const char* text : dropped) {
    EXPECT_FALSE(kb::stream_text_event(table, BinanceMarket::Futures, text).has_value()) << text;
  }
  // Huge quantities saturate instead of overflowing.
  auto big = kb::stream_text_event(table, BinanceMarket::Futures, R"({"e":"trade","s":"BTCUSDT","p":"1","q":"1e300"})");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(std::get<ev::Trade>(*big).qty, 4294967295u);
}

// Every form a book level can take: a pair of numbers or numeric texts, price above 0,
// quantity at least 0; anything else is stepped over.
TEST(StreamText, LevelPairForms) {
  const auto table = btc_table();
  auto a = kb::stream_text_event(
      table, BinanceMarket::Futures,
      R"({"s":"BTCUSDT","bids":[["1.5","2"],[1.5,2],[0,1],["1","-1"],["1"],"x",[true,1]],"asks":[]})");
  ASSERT_TRUE(a.has_value());
  const auto& p = std::get<ev::PartialBook>(*a);
  EXPECT_EQ(p.bids, (std::vector<korvid::core::DepthLevel>{{1.5, 2000}, {1.5, 2000}}));
  EXPECT_TRUE(p.asks.empty());
}

// Diff quantities read straight into units must be what the quantity's number rounds to
// (halves away from zero) at every number of quantity decimals: 0 stays as a removal, below
// one unit or negative the level goes.
TEST(StreamText, DiffUnitsMatchTheRoundedNumber) {
  struct Quantity {
    const char* json;
    std::optional<double> value;  // the number the text or literal holds; none when unreadable
  };
  const Quantity quantities[] = {
      {R"("0")", 0},
      {R"("-0.000")", -0.0},
      {R"("0.0004")", 0.0004},
      {R"("0.0005")", 0.0005},
      {R"("0.00050000")", 0.0005},
      {R"("1.5")", 1.5},
      {R"("+1.5")", 1.5},
      {R"("1.")", 1},
      {R"(".5")", 0.5},
      {R"("-1")", -1},
      {R"("12345678.901")", 12345678.901},
      {R"("4294967.295")", 4294967.295},
      {R"("4294967.2955")", 4294967.2955},
      {R"("99999999999.999")", 99999999999.999},
      {R"("9007199254740993")", 9007199254740993.0},
      {R"("1234567890123456789")", 1234567890123456789.0},
      {R"("1e2")", 100},
      {R"(" 1")", std::nullopt},
      {R"("0.1234567890123")", 0.1234567890123},
      {"1.5", 1.5},
      {"0", 0},
      {"7", 7},
  };
  for (uint8_t d : {0, 1, 3, 8, 12, 13}) {
    const auto table = table_of(BinanceMarket::Futures, {{"BTCUSDT", 0.1, 100, 1, d}});
    for (const auto& q : quantities) {
      SCOPED_TRACE(std::string(q.json) + " at " + std::to_string(d));
      const std::string text =
          std::string(
              R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","s":"BTCUSDT","U":1,"u":2,"b":[["100",)") +
          q.json + R"(]],"a":[["101","1"]]}})";
      std::vector<korvid::core::DepthLevel> want;
      if (q.value && *q.value == 0) {
        want.push_back({100, 0});
      } else if (q.value && *q.value > 0) {
        const auto units = korvid::saturating_round<uint32_t>(*q.value * std::pow(10.0, d));
        if (units != 0) want.push_back({100, units});
      }
      const auto fast = kb::stream_text_event(table, BinanceMarket::Futures, text);
      ASSERT_TRUE(fast.has_value());
      EXPECT_EQ(std::get<ev::DepthDiff>(*fast).bids, want);
    }
  }
}

namespace {

std::string num(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string levels_text(const std::vector<korvid::core::DepthLevel>& levels) {
  std::string out = "[";
  for (const auto& l : levels) out += (out.size() > 1 ? " " : "") + num(l.price) + ":" + std::to_string(l.qty);
  return out + "]";
}

// An event as one line of text, so a table of cases can give every field it must have.
std::string event_text(const std::optional<korvid::core::AdapterEvent>& e) {
  if (!e) return "none";
  if (const auto* d = std::get_if<ev::DepthDiff>(&*e)) {
    return "diff " + d->symbol + " b" + levels_text(d->bids) + " a" + levels_text(d->asks) + " E" +
           std::to_string(d->event_time_ms) + " U" + std::to_string(d->first_id) + " u" + std::to_string(d->final_id) +
           " pu" + std::to_string(d->prev_final_id) + " t" + std::to_string(d->time);
  }
  if (const auto* p = std::get_if<ev::PartialBook>(&*e)) {
    return "book " + p->symbol + " b" + levels_text(p->bids) + " a" + levels_text(p->asks);
  }
  if (const auto* t = std::get_if<ev::Trade>(&*e)) {
    return "trade " + t->symbol + " " + num(t->price) + " x" + std::to_string(t->qty) + " at " +
           std::to_string(t->time) + "." + std::to_string(t->millis) + " side" + std::to_string(t->side);
  }
  if (const auto* k = std::get_if<ev::Kline>(&*e)) {
    const auto& c = k->candle;
    return "kline " + k->symbol + " " + std::to_string(k->period) + " at " + std::to_string(c.time) + " " +
           num(c.open) + "/" + num(c.high) + "/" + num(c.low) + "/" + num(c.close) + " v" + std::to_string(c.volume) +
           " n" + std::to_string(c.trades);
  }
  return "other";
}

}  // namespace

// Messages that put values in the forms where a reader could go wrong: number kinds,
// duplicate and escaped keys, containers to step over, wrong types, values out of range.
TEST(StreamText, AwkwardFormsOfEveryKind) {
  korvid::ManualClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000100)));
  const auto table = btc_table();
  const std::string w = R"({"stream":"btcusdt@depth@100ms","data":)";
  struct Case {
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {w + R"({"e":"depthUpdate","s":"BTCUSDT","U":18446744073709551000,"u":18446744073709551615,"b":[["1","1"]],"a":[]}})",
       "diff BTCUSDT b[1:1000] a[] E0 U18446744073709551000 u18446744073709551615 pu18446744073709550999 t1700000100"},
      {w + R"({"e":"depthUpdate","s":"BTCUSDT","U":1.0,"u":2,"b":[["1","1"]],"a":[]}})", "none"},
      {w + R"({"e":"depthUpdate","s":"BTCUSDT","U":0,"u":2,"T":77,"b":[[5,0.5],[5.25,"1"],["-1","1"],[1e2,2e-1]],"a":[[7,3]]}})",
       "diff BTCUSDT b[5:500 5.25:1000 100:200] a[7:3000] E77 U0 u2 pu0 t1700000100"},
      {w + R"({"e":"depthUpdate","E":"9","T":8,"s":"BTCUSDT","U":3,"u":4,"pu":2,"b":[],"a":[["1","2"]]}})",
       "diff BTCUSDT b[] a[1:2000] E8 U3 u4 pu2 t1700000100"},
      {w + R"({"e":"depthUpdate","e":"x","U":5,"U":6,"u":7,"s":"ETHUSDT","s":"BTCUSDT","b":[["1","1"]],"b":[],"a":[]}})",
       "diff ETHUSDT b[1:10000] a[] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"\u0065":"depthUpdate","\u0055":5,"u":7,"s":"BTCUSDT","b":[["1","1"]],"a":[]}})",
       "diff BTCUSDT b[1:1000] a[] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"x":{"a":[1,{"b":2.5}],"c":"d"},"y":[[1,2],[3]],"z":-4,"e":"depthUpdate","U":5,"u":7,"s":"BTCUSDT","b":[["1","1"]],"a":[]}})",
       "diff BTCUSDT b[1:1000] a[] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"e":"depthUpdate","U":5,"u":7,"s":"BTCUSDT","b":[["1"],"x",[true,1],["1.5","2",9],[],["2",null],{"p":1}],"a":[["3","4",[5]]]}})",
       "diff BTCUSDT b[1.5:2000] a[3:4000] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"e":"depthUpdate","U":5,"u":7,"s":5,"b":[["1","1"]],"a":[]}})",
       "diff BTCUSDT b[1:1000] a[] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"e":"depthUpdate","U":5,"u":7,"b":[["1","1"]],"a":{}}})",
       "diff BTCUSDT b[1:1000] a[] E0 U5 u7 pu4 t1700000100"},
      {w + R"({"e":"depthUpdate","U":-5,"u":7,"s":"BTCUSDT","b":[["1","1"]],"a":[]}})", "none"},
      {w + R"(5})", "none"},
      {R"({"e":"trade","s":"BTCUSDT","p":50000.5,"q":0.5,"T":1700000000123.0,"m":"true"})",
       "trade BTCUSDT 50000.5 x500 at 0.0 side1"},
      {R"({"e":"aggTrade","s":"btcusdt","p":"+1.5","q":"1e-3","T":1700000000123,"m":true})",
       "trade BTCUSDT 1.5 x1 at 1700000000.123 side0"},
      {R"({"e":"trade","s":"BTCUSDT","p":"-5","q":2,"T":-1,"m":false})", "trade BTCUSDT -5 x2000 at 0.0 side1"},
      {R"({"stream":"btcusdt@trade","data":{"e":"trade","e":"kline","s":"BTCUSDT","p":"1","p":"2","q":"3","k":{}}})",
       "trade BTCUSDT 1 x3000 at 0.0 side1"},
      {R"({"data":{"x":[{"y":[1,2]},3.5],"e":"trade","s":"ETHUSDT","p":"1.25","q":"0.00015","T":18446744073709551615}})",
       "trade ETHUSDT 1.25 x1 at 18446744073709551.615 side1"},
      {R"({"e":"trade","s":"BTCUSDT","p":"1","q":"4294967.2955"})", "trade BTCUSDT 1 x4294967295 at 0.0 side1"},
      {R"({"e":"trade","s":"BTCUSDT","p":null,"q":"1"})", "none"},
      {R"({"e":"kline","s":"BTCUSDT","k":{"t":1700000040000,"i":"5m","o":1,"h":2.5,"l":"0.5","c":"2","v":"1.2345","n":18446744073709551615,"x":true}})",
       "kline BTCUSDT 300 at 1700000040 1/2.5/0.5/2 v1235 n4294967295"},
      {R"({"e":"kline","k":{"s":"ethusdt","t":1700000040000,"i":"1h","o":"1","h":"3","l":"0.5","c":"2","v":"0","n":-3,"x":1}})",
       "kline ETHUSDT 3600 at 1700000040 1/3/0.5/2 v0 n0"},
      {R"({"e":"kline","s":"BTCUSDT","k":{"\u0074":1700000040000,"t":5,"i":"1m","i":"2m","o":"1","h":"1","l":"1","c":"1","v":"-1"}})",
       "kline BTCUSDT 60 at 1700000040 1/1/1/1 v0 n0"},
      {R"({"e":"kline","s":"BTCUSDT","k":{"t":-1,"i":"1m","o":"1","h":"1","l":"1","c":"1","v":"1"}})", "none"},
      {R"({"e":"kline","s":"BTCUSDT","k":[{"t":1,"i":"1m","o":"1","h":"1","l":"1","c":"1","v":"1"}]})", "none"},
      {R"({"e":"kline","s":"BTCUSDT","k":{"t":1,"i":"1m","o":"1","h":"1","l":"1","c":"x","v":"1"}})", "none"},
      {R"({"stream":"ethusdt@depth20@100ms","data":{"s":"btcusdt","bids":[["10","1"]],"asks":[]}})",
       "book BTCUSDT b[10:1000] a[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_text(kb::stream_text_event(table, BinanceMarket::Futures, c.text, clock)), c.want) << c.text;
  }
}

// Which stream names make a diff, against the rule read byte by byte: '@' on both sides of
// the eight-byte steps of the search, several of them, and bytes that look like '@' to a
// word-wide search.
TEST(StreamText, DiffStreamNames) {
  const auto rule = [](std::string_view n) {
    bool diff = false;
    for (size_t i = 0; i < n.size(); ++i) {
      if (n[i] != '@') continue;
      if (n.substr(i).starts_with("@depth20")) return false;
      if (n.substr(i).starts_with("@depth@")) diff = true;
    }
    return diff;
  };
  const auto table = btc_table();
  struct Name {
    std::string json, plain;
  };
  std::vector<Name> names = {{R"(btcusdt\u0040depth@100ms)", "btcusdt@depth@100ms"}};
  for (const char* n :
       {"btcusdt@depth@100ms", "btcusdt@depth", "btcusdt@depth20@100ms", "x@depth@100ms@depth20", "@depth20@depth@",
        "@depth@", "abcdefg@depth@1", "abcdefgh@depth@", "abcdefghijklmno@depth@100ms", "abcdefghijklmnop@depth@",
        "@A@depth@", "a@@depth@", "aaaaaaa@", "btcusdt@depth2@x", "btcusdt@depth200@x", "\xc3\x80\xc3\x80@depth@",
        "AAAAAAA@depth@AAAAAAAAAAAAAAAA@depth20", ""}) {
    names.push_back({n, n});
  }
  for (const auto& n : names) {
    SCOPED_TRACE(n.plain);
    const std::string text =
        R"({"stream":")" + n.json + R"(","data":{"e":"depthUpdate","s":"BTCUSDT","U":1,"u":2,"b":[["1","1"]],"a":[]}})";
    // A name that is no diff stream reads the same object as a partial book.
    const auto event = kb::stream_text_event(table, BinanceMarket::Futures, text);
    EXPECT_EQ(event.has_value() && std::holds_alternative<ev::DepthDiff>(*event), rule(n.plain));
    // Every prefix on its own in a buffer of exactly its size (an over-read shows under ASan).
    for (size_t len = 0; len <= n.plain.size(); ++len) {
      auto bytes = std::make_unique<char[]>(len);
      std::memcpy(bytes.get(), n.plain.data(), len);
      const std::string_view view(bytes.get(), len);
      EXPECT_EQ(kb::is_diff_stream_name(view), rule(view)) << len;
    }
  }
}
