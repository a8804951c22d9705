/*
 * Follows a stored connection on its way to a running adapter: the order book depth is snapped,
 * the address checked, the whole entry validated, an adapter spec built and the entries to start
 * at launch picked. Most tables pair an input with a numeric code, where 255 means accepted and a
 * small number names the fault. The same code comes back from validation and from a refused spec,
 * and its text ends up in the autostart log. The text forms of commands and specs are checked for
 * leaving out keys and secrets.
 */
#include "korvid/adapters/control.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace korvid::adapters {
namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;
using settings::ConnectionSettings;

// Depths snap down to a supported step, never to the nearest: Futures 75 gives 50 and 750 gives
// 500. Below the lowest step the result is raised to 20, and above the highest it is capped, at
// 1000 for Futures and 5000 for Spot. Spot 3000 falls to 1000 because no step lies between that
// and 5000.
TEST(DepthSnap, Table) {
  struct Case {
    BinanceMarket market;
    uint32_t in, out;
  };
  const Case cases[] = {
      {BinanceMarket::Futures, 0, 20},
      {BinanceMarket::Futures, 1, 20},
      {BinanceMarket::Futures, 35, 20},
      {BinanceMarket::Futures, 75, 50},
      {BinanceMarket::Futures, 300, 100},
      {BinanceMarket::Futures, 750, 500},
      {BinanceMarket::Futures, 5000, 1000},
      {BinanceMarket::Spot, 5000, 5000},
      {BinanceMarket::Spot, 3000, 1000},
      {BinanceMarket::Spot, 9999, 5000},
      {BinanceMarket::Futures, 4294967295u, 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(binance_depth_snap(c.market, c.in), c.out) << binance_market_name(c.market) << " " << c.in;
  }
}

// The digits of a port are judged before its size: "9x" is code 6, while a run of twenty digits is
// still code 8, too large, and not a malformed number. Port 0 has its own code, 7, and 65535 is
// the last port accepted.
TEST(QuikAddressCheck, Table) {
  struct Case {
    const char* addr;
    uint8_t code;
  };
  const Case cases[] = {
      {"127.0.0.1:9001", 255},
      {"", 0},
      {"127.0.0.1 :9001", 1},
      {"localhost", 2},
      {":9001", 3},
      {"ho$t:1", 4},
      {"[::1]:9001", 255},
      {"[]:1", 4},
      {"[::g]:1", 4},
      {"host:", 5},
      {"host:9x", 6},
      {"host:0", 7},
      {"host:65536", 8},
      {"host:65535", 255},
      {"host:99999999999999999999", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(quik_address_check(c.addr), c.code) << c.addr;
}

// Fields not set here keep their defaults, so a test changes just the one it is about.
ConnectionSettings binance(std::string key, std::string secret) {
  ConnectionSettings c;
  c.kind = ConnectionKind::Binance;
  c.name = "Binance фьючерсы";
  c.api_key = std::move(key);
  c.api_secret = std::move(secret);
  return c;
}

TEST(ConnectionValidate, Table) {
  auto blank_name = binance("", "");
  blank_name.name = "   ";
  auto bad_dust = binance("", "");
  bad_dust.dust_usd = -1;
  ConnectionSettings demo;
  demo.kind = ConnectionKind::Demo;
  demo.name = "Демо (Sim)";
  struct Case {
    const char* what;
    ConnectionSettings entry;
    uint8_t code;
  };
  // Both keys empty is valid; one without the other is not, and the code names the missing half: a
  // key alone gives 12, a secret alone gives 11.
  const Case cases[] = {
      {"no keys", binance("", ""), 255},      {"key only", binance("K", ""), 12},
      {"secret only", binance("", "S"), 11},  {"inner space", binance("a b", "s"), 13},
      {"cyrillic", binance("ключ", "s"), 13}, {"blank name", blank_name, 9},
      {"negative dust", bad_dust, 14},        {"demo", demo, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(connection_settings_validate(c.entry), c.code) << c.what;
  EXPECT_EQ(connection_error_text(12), "заполните секрет API");
  EXPECT_EQ(connection_error_text(1), "в адресе пробел");
  // Codes 1 to 8 are those of the address check, shown wrapped in Addr(...).
  EXPECT_EQ(connection_error_name(2), "Addr(NoPort)");
  EXPECT_EQ(connection_error_name(8), "Addr(PortTooLarge)");
  EXPECT_EQ(connection_error_name(11), "MissingKey");
  EXPECT_EQ(connection_error_name(17), "Demo");
}

TEST(AdapterSpecFromConnection, TrimsSnapsAndRefusesDemo) {
  auto b = binance("  KEY\n", "\tSECRET ");
  b.binance_depth = 0;
  auto spec = adapter_spec_from_connection(b);
  ASSERT_TRUE(std::holds_alternative<AdapterSpec>(spec));
  const auto& bs = std::get<BinanceSpec>(std::get<AdapterSpec>(spec));
  EXPECT_EQ(bs.api_key, "KEY");
  EXPECT_EQ(bs.api_secret, "SECRET");
  EXPECT_EQ(bs.depth, 20u);

  // The address check runs on the stored text and refuses white space anywhere in it, so
  // surrounding spaces fail validation instead of being trimmed away.
  ConnectionSettings q1, q2;
  q1.addr = " 127.0.0.1:9001 ";
  q2.addr = "127.0.0.1:9001";
  // A refusal is held as the uint8_t alternative; std::get throws if a spec came back instead,
  // which fails the test.
  EXPECT_EQ(std::get<uint8_t>(adapter_spec_from_connection(q1)), 1);
  EXPECT_EQ(std::get<QuikSpec>(std::get<AdapterSpec>(adapter_spec_from_connection(q2))).addr, "127.0.0.1:9001");
  q2.allowed_peers = {"10.0.0.5"};
  EXPECT_EQ(std::get<QuikSpec>(std::get<AdapterSpec>(adapter_spec_from_connection(q2))).allowed_peers,
            std::vector<std::string>{"10.0.0.5"});

  ConnectionSettings demo;
  demo.kind = ConnectionKind::Demo;
  EXPECT_EQ(std::get<uint8_t>(adapter_spec_from_connection(demo)), kErrorDemo);

  // Specs differing only in the secret are different specs.
  auto other = b;
  other.api_secret = "OTHER";
  EXPECT_FALSE(std::get<AdapterSpec>(adapter_spec_from_connection(other)) == std::get<AdapterSpec>(spec));
}

TEST(TextForms, NeverShowKeysOrSecrets) {
  // The same marker goes into both the key and the secret, so a single search of the text covers
  // both.
  const std::string sentinel = "SENTINEL-7f3a";
  AdapterSpec spec = BinanceSpec{BinanceMarket::Spot, sentinel, sentinel + "-secret", 50};
  ControlCommand start = ControlStart{4, spec};
  EXPECT_EQ(debug_text(start), "Start { id: 4, target: Binance { market: Spot, depth: 50 } }");
  EXPECT_EQ(debug_text(spec).find(sentinel), std::string::npos);
  EXPECT_EQ(debug_text(ControlCommand{ControlForget{4}}), "Forget { id: 4 }");
  EXPECT_EQ(debug_text(AdapterSpec{QuikSpec{"127.0.0.1:9001"}}), "Quik { addr: \"127.0.0.1:9001\" }");
  EXPECT_EQ(debug_text(AdapterCommand{BridgeCandles{"SiH5", 60}}),
            "BridgeCandles { symbol: \"SiH5\", interval_sec: 60 }");
  EXPECT_EQ(debug_text(AdapterCommand{BridgeRefreshAccounts{}}), "BridgeRefreshAccounts");
  EXPECT_EQ(debug_text(CommandTarget::of(7)), "Session(7)");
  EXPECT_EQ(debug_text(CommandTarget::any()), "Any");
}

TEST(Autostart, KeepsOrderAndLogsEachOutcome) {
  testing::LogCapture logs;
  std::vector<ConnectionSettings> list;
  // The ids are deliberately out of order: a list sorted by id would start with 2 and fail the
  // checks below.
  for (uint64_t id : {5, 2, 9}) {
    ConnectionSettings q;
    q.id = id;
    q.autoconnect = true;
    q.addr = "127.0.0.1:900" + std::to_string(id);
    list.push_back(q);
  }
  ConnectionSettings off;
  off.id = 1;
  list.push_back(off);
  ConnectionSettings demo;
  demo.id = 3;
  demo.kind = ConnectionKind::Demo;
  demo.name = "Демо \"A\"";
  demo.autoconnect = true;
  list.push_back(demo);
  // A key without a secret is code 12, and the text of that code is what the log line must quote.
  auto half = binance("KEY", "");
  half.id = 8;
  half.autoconnect = true;
  list.push_back(half);

  auto specs = autostart_specs(list);
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[0].first, 5u);
  EXPECT_EQ(specs[1].first, 2u);
  EXPECT_EQ(specs[2].first, 9u);
  EXPECT_TRUE(logs.contains("connection 5 (\"QUIK\"): autoconnect (user ticked the flag), starting"));
  EXPECT_TRUE(logs.contains("connection 3 (\"Демо \\\"A\\\"\"): demo, adapter not started"));
  EXPECT_TRUE(
      logs.contains("connection 8 (\"Binance фьючерсы\"): settings rejected (заполните секрет API), not started"));
  // An entry without autoconnect is passed over silently; the space after the 1 keeps longer ids
  // from matching.
  EXPECT_FALSE(logs.contains("connection 1 "));
  EXPECT_TRUE(autostart_specs({off}).empty());
}

}  // namespace
}  // namespace korvid::adapters
