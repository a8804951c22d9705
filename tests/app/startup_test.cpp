/*
 * Checks two start-up steps: picking a symbol out of the argument list, and queueing subscriptions
 * for the panels of a workspace. The argument cases are a table run through one loop. The
 * subscription tests share a fixture that owns the settings, the workspace and a bounded channel.
 * They fill settings and workspace first, then call the queueing function and compare the count it
 * returns; one of them also drains the channel to see the messages.
 */
#include "korvid/app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid::app {
namespace {

TEST(SymbolFromArgs, Table) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  // The first "--symbol" decides. Its value is refused when missing, empty or starting with "--",
  // and the search does not go on: "--symbol --x --symbol B" gives the fallback, not B. A lone "-"
  // passes, spaces are kept and the flag is case-sensitive.
  const Case cases[] = {
      {{"Korvid"}, "FALLBACK"},
      {{"Korvid", "--symbol", "BTCUSDT"}, "BTCUSDT"},
      {{"Korvid", "--symbol"}, "FALLBACK"},
      {{"Korvid", "--symbol", "--other"}, "FALLBACK"},
      {{"Korvid", "--symbol", ""}, "FALLBACK"},
      {{"Korvid", "--symbol", "-"}, "-"},
      {{"Korvid", "--symbol", " SiH5 "}, " SiH5 "},
      {{"Korvid", "--symbol", "A", "--symbol", "B"}, "A"},
      {{"Korvid", "--symbol", "--x", "--symbol", "B"}, "FALLBACK"},
      {{"Korvid", "--SYMBOL", "A"}, "FALLBACK"},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Brackets keep empty and space-padded arguments visible in a failure message, as in
    // [Korvid][--symbol][].
    for (auto& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(symbol_from_args(c.args, "FALLBACK"), c.expected) << joined;
  }
  EXPECT_EQ(symbol_from_args({"Korvid"}, ""), "");
}

}  // namespace
}  // namespace korvid::app

namespace korvid::app {
namespace {

using ui::model::PanelKind;
using ui::model::PanelState;

struct SubscriptionFixture {
  Shared<settings::Settings> settings{settings::settings_default()};
  Shared<ui::model::Workspace> workspace;
  std::pair<rt::Sender<adapters::AdapterCommandMessage>, rt::Receiver<adapters::AdapterCommandMessage>> ch =
      rt::channel<adapters::AdapterCommandMessage>(1000);

  void add_connection(uint64_t id, settings::ConnectionKind kind) {
    settings::ConnectionSettings c;
    c.id = id;
    c.kind = kind;
    settings.write()->connection.items.push_back(c);
  }
  void add_panel(uint64_t id, PanelKind kind, std::string symbol, std::optional<uint64_t> connection = {}) {
    auto w = workspace.write();
    // The first panel creates the window and later ones join it. Ids must differ within a test,
    // since a repeated id overwrites the earlier panel.
    if (w->windows.empty()) w->windows.emplace_back();
    auto p = PanelState::make(id, kind, std::move(symbol));
    if (connection) p.account = settings::AccountRef{*connection, 1};
    w->windows[0].panels[id] = p;
  }
  // Empties the channel, so a second call returns just what was queued since. A command other than
  // Subscribe makes std::get throw, which fails the test. Sorting frees the comparison from the
  // order in which panels are visited.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    while (auto m = ch.second.try_recv()) {
      out.push_back(adapters::debug_text(m->target) + " " + std::get<adapters::Subscribe>(m->command).symbol);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(InitialSubscriptions, DedupesByTargetAndIgnoresNonMarketPanels) {
  SubscriptionFixture f;
  f.add_connection(7, settings::ConnectionKind::Binance);
  f.add_connection(8, settings::ConnectionKind::Binance);
  f.add_connection(9, settings::ConnectionKind::Demo);
  f.add_panel(1, PanelKind::Dom, "BTCUSDT");
  f.add_panel(2, PanelKind::Tape, "BTCUSDT");  // same key: one Subscribe
  f.add_panel(3, PanelKind::Chart, "ETHUSDT", 7);
  f.add_panel(4, PanelKind::Dom, "ETHUSDT", 8);      // another connection: another Subscribe
  f.add_panel(5, PanelKind::Trading, "SOLUSDT", 9);  // demo: Any
  f.add_panel(6, PanelKind::Clock, "XRPUSDT");       // not a market panel
  f.add_panel(7, PanelKind::Screener, "ADAUSDT");
  f.add_panel(8, PanelKind::Heatmap, "");                // no symbol
  f.add_panel(9, PanelKind::BubbleDom, "DOGEUSDT", 42);  // unknown connection: Any
  // Nine panels give five messages: 1 and 2 share one key, and 6, 7 and 8 are skipped, so 9 - 1 -
  // 3 = 5.
  EXPECT_EQ(queue_initial_subscriptions(f.settings, f.workspace, f.ch.first), 5u);
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"Any BTCUSDT", "Any DOGEUSDT", "Any SOLUSDT", "Session(7) ETHUSDT",
                                                "Session(8) ETHUSDT"}));
}

TEST(InitialSubscriptions, FullChannelRefusesTheRest) {
  SubscriptionFixture f;
  f.ch = rt::channel<adapters::AdapterCommandMessage>(2);
  // Four different symbols, so merging equal keys cannot explain a result of 2. The count covers
  // accepted messages, not attempted ones.
  for (uint64_t i = 1; i <= 4; ++i) f.add_panel(i, PanelKind::Dom, "S" + std::to_string(i));
  EXPECT_EQ(queue_initial_subscriptions(f.settings, f.workspace, f.ch.first), 2u);
}

}  // namespace
}  // namespace korvid::app
