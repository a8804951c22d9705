/*
 * Checks how the registry records symbols held by one session or by `any`, and which running ids
 * or symbols each change returns. Both tests carry one registry through a sequence of calls, so a
 * result depends on the calls before it.
 */
#include "korvid/adapters/registry.h"

#include <gtest/gtest.h>

namespace korvid::adapters {
namespace {

using Ids = std::vector<uint64_t>;

TEST(Registry, SubscribeAndUnsubscribeTable) {
  const auto any = CommandTarget::any();
  const auto s7 = CommandTarget::of(7);
  struct Step {
    const char* what;
    bool subscribe;
    CommandTarget target;
    const char* symbol;
    Ids expected;
  };
  const Ids running{3, 7};
  const Step steps[] = {
      {"session 7 covers only 7", true, s7, "SBER", {7}},
      {"any skips 7, which has it", true, any, "SBER", {3}},
      {"twice is nothing", true, any, "SBER", {}},
      {"session unsubscribe while any holds it", false, s7, "SBER", {}},
      {"any unsubscribe reaches both", false, any, "SBER", {3, 7}},
      {"never subscribed", false, any, "GAZP", {}},
      {"case matters", true, any, "sber", {3, 7}},
  };
  SubscriptionRegistry r;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Row order matters: row 1 gives SBER to 7, so row 2, for `any`, returns only 3 out of {3, 7}.
    Ids got = s.subscribe ? registry_subscribe(r, s.target, s.symbol, running)
                          : registry_unsubscribe(r, s.target, s.symbol, running);
    EXPECT_EQ(got, s.expected);
  }
  EXPECT_TRUE(r.sessions.empty());  // the emptied entry of 7 is gone
}

TEST(Registry, RecordsWithoutAdaptersAndForgetsSessions) {
  SubscriptionRegistry r;
  EXPECT_TRUE(registry_subscribe(r, CommandTarget::any(), "BTCUSDT", {}).empty());
  registry_subscribe(r, CommandTarget::of(5), "ETHUSDT", {});
  registry_subscribe(r, CommandTarget::of(5), "BTCUSDT", {});
  EXPECT_EQ(registry_replay_set(r, 5), (std::set<std::string>{"BTCUSDT", "ETHUSDT"}));
  // Session 6 has no entry of its own and gets just what `any` holds.
  EXPECT_EQ(registry_replay_set(r, 6), (std::set<std::string>{"BTCUSDT"}));
  // BTCUSDT is left out of the result because `any` still holds it.
  EXPECT_EQ(registry_forget_session(r, 5), (std::vector<std::string>{"ETHUSDT"}));
  EXPECT_TRUE(registry_forget_session(r, 5).empty());
  EXPECT_FALSE(registry_wants(r, 5, "ETHUSDT"));
}

}  // namespace
}  // namespace korvid::adapters
