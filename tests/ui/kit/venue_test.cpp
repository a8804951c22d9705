/*
 * Checks which venue and which market a panel shows. The connection of the panel's account decides
 * first; without a deciding account the store is searched for the symbol. Settings, workspace and
 * store each sit behind their own lock, and the functions ending in _locked differ in what they
 * take: one locks all three itself, the other works on a store the caller has already locked. A
 * venue code of 255 means none.
 */
#include "korvid/ui/kit/venue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvid::ui::kit {
namespace {

using core::MarketSource;
using settings::ConnectionKind;
using settings::ConnectionMarket;

settings::ConnectionSettings connection(uint64_t id, ConnectionKind kind, ConnectionMarket market) {
  settings::ConnectionSettings c;
  c.id = id;
  c.kind = kind;
  c.market = market;
  return c;
}

// A market with a book (so it counts as having data) or without one (present, empty).
void add_market(core::MarketStore& store, MarketSource s, const std::string& symbol, bool with_book) {
  auto& m = core::market_store_entry(store, s, symbol, "");
  if (with_book) core::market_apply_partial_book(m, {{100.0, 5}}, {{101.0, 3}}, 1);
}

// Leaves the lock poisoned: the exception is thrown while the write guard is alive, so the guard
// is destroyed during unwinding. The guard needs a name, as a temporary would be released before
// the throw.
template <class T>
void poison(Shared<T>& shared) {
  try {
    auto g = shared.write();
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
}

struct VenueResolution : ::testing::Test {
  Shared<settings::Settings> settings;
  Shared<model::Workspace> workspace;
  Shared<core::MarketStore> store;

  // Both guards are held until this function ends and are released before the test body takes its
  // own locks. SBER is present in two sources but has data in neither, while the other symbols
  // have a book in exactly one.
  void SetUp() override {
    auto s = settings.write();
    s->connection.items = {connection(1, ConnectionKind::Quik, ConnectionMarket::Futures),
                           connection(2, ConnectionKind::Binance, ConnectionMarket::Spot),
                           connection(3, ConnectionKind::Binance, ConnectionMarket::Futures),
                           connection(4, ConnectionKind::Demo, ConnectionMarket::Futures)};
    auto m = store.write();
    add_market(*m, MarketSource::BinanceFutures, "BTCUSDT", true);
    add_market(*m, MarketSource::BinanceSpot, "ETHUSDT", true);
    add_market(*m, MarketSource::Quik, "SBER", false);
    add_market(*m, MarketSource::BinanceFutures, "SBER", false);
  }

  // Ids count up from 1 with the size of the map, which keeps them unique as long as no panel is
  // removed. The write lock is released on return, before the caller resolves the panel.
  uint64_t add_panel(model::PanelKind kind, std::string symbol, std::optional<uint64_t> conn) {
    auto w = workspace.write();
    if (w->windows.empty()) w->windows.emplace_back();
    const uint64_t id = w->windows[0].panels.size() + 1;
    auto p = model::PanelState::make(id, kind, std::move(symbol));
    if (conn) p.account = settings::AccountRef{*conn, 1};
    w->windows[0].panels[id] = p;
    return id;
  }
  // The panel must exist, since the lookup is dereferenced directly. The pointer outlives the read
  // lock and stays usable only because the tests do not change the store afterwards.
  const core::MarketState* instrument(uint64_t id) {
    auto s = settings.read();
    auto w = workspace.read();
    auto m = store.read();
    return panel_instrument(*s, *w, *m, *model::workspace_panel(*w, id));
  }
};

// Account x store: the account's venue wins and is never swapped for another source.
TEST_F(VenueResolution, AccountVenueThenTheStore) {
  // Venue codes here are 0 for Quik, 1 for Binance futures and 2 for Binance spot. Venue and
  // market are separate answers: BTCUSDT with the spot connection 2 has venue 2 but no market,
  // because the store has it only as futures, and SBER without an account has a market but venue
  // 255.
  struct Case {
    const char* symbol;
    std::optional<uint64_t> conn;
    uint8_t venue;
    std::optional<MarketSource> market;  // none: no market
  } cases[] = {
      {"BTCUSDT", std::nullopt, 1, MarketSource::BinanceFutures},  // by the store
      {"BTCUSDT", 4, 1, MarketSource::BinanceFutures},             // demo account: as without one
      {"BTCUSDT", 2, 2, std::nullopt},                             // spot account, no spot market
      {"ETHUSDT", 3, 1, std::nullopt},
      {"ETHUSDT", 4, 2, MarketSource::BinanceSpot},
      {"SBER", 1, 0, MarketSource::Quik},
      {"SBER", std::nullopt, 255, MarketSource::Quik},  // no data anywhere: the first present
      {"GAZP", std::nullopt, 255, std::nullopt},
      {"BTCUSDT", 99, 1, MarketSource::BinanceFutures},  // unknown connection
  };
  for (const auto& c : cases) {
    const uint64_t id = add_panel(model::PanelKind::Dom, c.symbol, c.conn);
    EXPECT_EQ(panel_venue_locked(settings, workspace, store, id), c.venue) << c.symbol;
    const core::MarketState* m = instrument(id);
    ASSERT_EQ(m != nullptr, c.market.has_value()) << c.symbol;
    if (m) {
      // Compares addresses, so the answer has to be the store's own entry and not an equal one
      // from another source.
      EXPECT_EQ(m, core::market_store_find(*store.read(), *c.market, c.symbol)) << c.symbol;
    }
  }
  // Panels without an instrument resolve nothing.
  EXPECT_EQ(instrument(add_panel(model::PanelKind::Clock, "BTCUSDT", std::nullopt)), nullptr);
  // An empty symbol resolves to nothing even when the account names a venue.
  EXPECT_EQ(instrument(add_panel(model::PanelKind::Chart, "", 3)), nullptr);
  EXPECT_EQ(panel_venue_locked(settings, workspace, store, 777), 255);

  // The caller that holds only the store passes the account venue it read before.
  auto m = store.read();
  EXPECT_EQ(instrument_for_panel_locked(*m, 2, "BTCUSDT"), nullptr);
  EXPECT_NE(instrument_for_panel_locked(*m, kNoVenue, "BTCUSDT"), nullptr);
}

TEST_F(VenueResolution, PoisonedLocksAnswerNoVenue) {
  const uint64_t id = add_panel(model::PanelKind::Dom, "BTCUSDT", 3);
  // The panel answers 1 before any lock is poisoned, so the 255 below can only come from the
  // poisoning.
  ASSERT_EQ(panel_venue_locked(settings, workspace, store, id), 1);
  poison(store);
  EXPECT_EQ(panel_venue_locked(settings, workspace, store, id), 255);
  // A new store takes the poisoned one out of play. It is empty, but the account alone would still
  // give venue 1, so 255 shows the effect of the settings lock.
  Shared<core::MarketStore> fresh;
  poison(settings);
  EXPECT_EQ(panel_venue_locked(settings, workspace, fresh, id), 255);
}

TEST(InstrumentKinds, Labels) {
  EXPECT_EQ(instrument_kind_label("SPBFUT"), "Фьючерс");
  EXPECT_EQ(instrument_kind_label("TQBR"), "Акция");
  EXPECT_EQ(instrument_kind_label(""), "");
  // A class code without a label of its own is shown as it is.
  EXPECT_EQ(instrument_kind_label("CETS"), "CETS");
}

}  // namespace
}  // namespace korvid::ui::kit
