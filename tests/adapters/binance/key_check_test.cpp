// Key checks against the loopback fake exchange.
#include "korvid/adapters/binance/key_check.h"

#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "support/fake_binance.h"
#include "support/log_capture.h"

namespace korvid::adapters::binance {
namespace {

namespace kb = adapters::binance;
using test::FakeResponse;

class KeyCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoints.futures_rest = server.base();
    server.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1700000000000})"));
    server.route("GET", "/fapi/v2/account", FakeResponse::json(R"({"totalWalletBalance":"12.5"})"));
  }
  // Waits for the check thread (not for time): bounded polling.
  std::vector<std::pair<uint64_t, KeyCheckResult>> wait(KeyChecks& checks) {
    for (int i = 0; i < 5000; ++i) {
      auto got = checks.take_finished();
      if (!got.empty()) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
  }
  test::FakeHttpServer server{std::chrono::seconds(20)};
  kb::Endpoints endpoints;
};

TEST_F(KeyCheckTest, OneCheckPerConnectionWithTrimmedKeys) {
  KeyChecks checks(endpoints);
  testing::LogCapture logs;
  EXPECT_TRUE(checks.spawn({3, adapters::BinanceMarket::Futures, "  key1 ", "\tsecret1 "}));
  EXPECT_FALSE(checks.spawn({3, adapters::BinanceMarket::Futures, "key1", "secret1"}));
  auto got = wait(checks);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 3u);
  ASSERT_TRUE(got[0].second.ok());
  EXPECT_EQ(got[0].second.value().wallet_balance, 12.5);
  EXPECT_FALSE(checks.in_flight(3));
  EXPECT_EQ(server.count("GET", "/fapi/v2/account"), 1u);
  EXPECT_EQ(server.requests().back().header("X-MBX-APIKEY"), "key1");
  EXPECT_TRUE(logs.contains("trading: key check of connection 3 started"));
  for (const auto& l : logs.texts()) {
    EXPECT_EQ(l.find("key1"), std::string::npos) << l;
    EXPECT_EQ(l.find("secret1"), std::string::npos) << l;
  }
  // Taken: the connection may be checked again, and a refused key comes back as the error.
  server.route("GET", "/fapi/v2/account", FakeResponse::json(R"({"code":-2015,"msg":"Invalid API-key"})", 401));
  EXPECT_TRUE(checks.spawn({3, adapters::BinanceMarket::Futures, "key1", "secret1"}));
  got = wait(checks);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second.error(), kb::BinanceError::exchange(-2015, "Invalid API-key"));
}

TEST_F(KeyCheckTest, RefusalsNeverReachTheExchange) {
  KeyChecks checks(endpoints);
  testing::LogCapture logs;
  EXPECT_FALSE(checks.spawn({1, adapters::BinanceMarket::Spot, "k", "s"}));
  EXPECT_FALSE(checks.spawn({2, adapters::BinanceMarket::Futures, " ", "s"}));
  EXPECT_FALSE(checks.spawn({2, adapters::BinanceMarket::Futures, "k", ""}));
  EXPECT_TRUE(logs.contains("trading: key check refused for connection 1 (спот не входит в этот шаг)"));
  EXPECT_TRUE(logs.contains("trading: key check refused for connection 2 (ключи не заданы)"));
  EXPECT_TRUE(checks.take_finished().empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(KeyCheckTest, AThreadThatCannotStartOrEndsSilentlyIsAFailure) {
  const ThreadStarter starters[] = {
      [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
      [](std::function<void()>) {},  // the work is dropped unrun
  };
  for (const auto& start : starters) {
    KeyChecks checks(endpoints, start);
    EXPECT_TRUE(checks.spawn({5, adapters::BinanceMarket::Futures, "k", "s"}));
    auto got = checks.take_finished();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.error(), kb::BinanceError::network("проверка прервана"));
    EXPECT_FALSE(checks.in_flight(5));
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace korvid::adapters::binance
