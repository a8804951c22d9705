/*
 * Checks the instrument catalog, contract expiries, the account store and the market sections
 * through their free functions. Expiries live in a table apart from the instrument rows; a catalog
 * update reads both and takes the current time as an argument, so an expiry must be applied before
 * the update that should drop its contract. Row values arrive separately and are joined to the
 * catalog by class and symbol.
 */
#include <gtest/gtest.h>

#include "korvid/core/instruments.h"
#include "korvid/core/sections.h"

namespace korvid::core {
namespace {

InstrumentRowValues row(double last, std::optional<std::string> name = std::nullopt) {
  InstrumentRowValues v;
  v.values[0] = last;
  v.display_name = std::move(name);
  return v;
}

TEST(InstrumentCatalog, UpdateRebuildAndExpiry) {
  auto shared = instrument_rows_new();
  auto expiries_shared = instrument_expiries_new();
  EXPECT_TRUE(shared->read()->catalog.empty());
  EXPECT_EQ(shared->read()->changed_at, 0u);
  auto table = shared->write();
  auto expiries = expiries_shared->write();
  instrument_expiry_apply(*expiries, "SiH5", 1000);
  instrument_expiry_apply(*expiries, "SiM5", 1001);
  // At time 1000 SiH5, which expires at 1000, is dropped. SiM5 with 1001 stays, and so does RIH5,
  // for which no expiry is known.
  instrument_catalog_update(*table, *expiries, MarketSource::Quik, "SPBFUT", {"SiH5", "SiM5", "RIH5"}, 1000);
  EXPECT_EQ(instrument_catalog_symbols(*table), (std::vector<std::string>{"SiM5", "RIH5"}));
  EXPECT_EQ(table->changed_at, 1000u);
  // Same class from another source: one class entry, new source and symbols.
  instrument_catalog_update(*table, *expiries, MarketSource::BinanceSpot, "SPBFUT", {"A"}, 1001);
  EXPECT_EQ(table->classes.size(), 1u);
  EXPECT_EQ(instrument_catalog_symbols_of(*table, MarketSource::BinanceSpot), (std::vector<std::string>{"SPBFUT"}));
  EXPECT_TRUE(instrument_catalog_symbols_of(*table, MarketSource::Quik).empty());
  instrument_catalog_update(*table, *expiries, MarketSource::BinanceFutures, "USDT", {"A", "B"}, 1001);
  EXPECT_EQ(instrument_catalog_symbols(*table), (std::vector<std::string>{"A", "A", "B"}));
  // An empty symbol stores nothing, and an expiry of 0 erases the stored one, which leaves SiM5
  // alone.
  instrument_expiry_apply(*expiries, "", 5);
  instrument_expiry_apply(*expiries, "SiH5", 0);
  EXPECT_FALSE(expiries->expiries.contains("SiH5"));
  EXPECT_EQ(expiries->expiries.size(), 1u);
}

TEST(InstrumentCatalog, RowsPatchAndAppearOnRebuild) {
  InstrumentRowsTable t;
  InstrumentExpiries e;
  instrument_catalog_update(t, e, MarketSource::Quik, "TQBR", {"SBER", "GAZP"}, 1);
  instrument_catalog_update(t, e, MarketSource::Quik, "SMAL", {"SBER"}, 1);
  instrument_rows_upsert(t, "SMAL", "SBER", row(2.0, "Сбер"), 5);
  EXPECT_FALSE(t.catalog[0].values[0]);  // TQBR's SBER is another entry
  EXPECT_EQ(t.catalog[2].values[0], 2.0);
  EXPECT_EQ(t.catalog[2].display_name, "Сбер");
  EXPECT_EQ(t.changed_at, 5u);
  instrument_rows_upsert(t, "TQBR", "LKOH", row(3.0), 6);  // not listed yet
  EXPECT_EQ(t.catalog.size(), 3u);
  // The row for LKOH was kept while unlisted, and this update joins it to the catalog. TQBR keeps
  // its place before SMAL, so LKOH takes index 1, where GAZP was.
  instrument_catalog_update(t, e, MarketSource::Quik, "TQBR", {"SBER", "LKOH"}, 7);
  EXPECT_EQ(t.catalog[1].symbol, "LKOH");
  EXPECT_EQ(t.catalog[1].values[0], 3.0);
  // After a rebuild the index still finds the right entry.
  const uint64_t before = t.rows_revision;
  instrument_rows_upsert(t, "TQBR", "SBER", row(4.0), 8);
  EXPECT_EQ(t.catalog[0].values[0], 4.0);
  // Every write moves the revision, even within one second.
  EXPECT_EQ(t.rows_revision, before + 1);
  instrument_rows_upsert(t, "TQBR", "SBER", row(5.0), 8);
  instrument_catalog_rebuild(t, e, 8);
  EXPECT_EQ(t.rows_revision, before + 3);
}

TEST(InstrumentCatalog, ExpiryBoundaryIsInclusive) {
  InstrumentRowsTable t;
  InstrumentExpiries e;
  instrument_expiry_apply(e, "A", 100);
  instrument_expiry_apply(e, "B", 101);
  instrument_catalog_update(t, e, MarketSource::Quik, "C", {"A", "B"}, 100);
  EXPECT_EQ(instrument_catalog_symbols(t), (std::vector<std::string>{"B"}));
}

TEST(InstrumentCatalog, NextContract) {
  InstrumentExpiries e;
  instrument_expiry_apply(e, "SiH5", 1000);
  instrument_expiry_apply(e, "SiM5", 2000);
  instrument_expiry_apply(e, "SiU5", 3000);
  // RiM5 expires sooner than the Si contracts still open at 1500, so it would be picked if the
  // roots were not compared.
  instrument_expiry_apply(e, "RiM5", 1600);
  EXPECT_EQ(instrument_next_contract(e, "SiH5", 1500), "SiM5");
  EXPECT_EQ(instrument_next_contract(e, "SiH5", 2500), "SiU5");
  EXPECT_EQ(instrument_next_contract(e, "SiH5", 3500), std::nullopt);
}

// The root is what remains after cutting one letter and one final digit. H5 stays whole because
// nothing would be left, and Si55 because a digit stands before the last one. Si5 gives S, so the
// letter may be lower case.
TEST(FuturesRoot, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"SiH5", "Si"},   {"RIM5", "RI"}, {"H5", "H5"}, {"Si5", "S"}, {"BTCUSDT", "BTCUSDT"},
      {"Si55", "Si55"}, {"ЯH5", "Я"},   {"", ""},     {"5H5", "5"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(futures_root(in), out) << in;
}

TEST(AccountStore, VersionsAndSecondId) {
  auto shared = account_store_new();
  auto store = shared->write();
  AccountRowLists rows;
  rows.money = {MoneyRow{}};
  rows.margins = {MarginRow{"SPBFUT", "SiH5", 1.5, 2.5, 10}, MarginRow{"X", "SiH5", 9, 9, 11}};
  rows.orders = {OrderRow{}};
  // Both numbers are account ids that receive the same lists. A second id equal to the first, or 0
  // as in the third call, adds no second copy, so 7 reaches version 3 and 9 only version 1.
  account_state_store_lists(*store, 7, 7, rows, 100);
  EXPECT_EQ(store->accounts.size(), 1u);
  account_state_store_lists(*store, 7, 9, rows, 101);
  account_state_store_lists(*store, 7, 0, rows, 102);
  EXPECT_EQ(store->accounts.at(7).version, 3u);
  EXPECT_EQ(store->accounts.at(9).version, 1u);
  EXPECT_EQ(store->accounts.at(7).received_at, 102u);
  EXPECT_EQ(store->accounts.at(9).margins.size(), 2u);
  EXPECT_EQ(store->accounts.at(7).orders.size(), 1u);
  // The lookup is by symbol alone, and both margin rows hold SiH5; the first in list order wins.
  const auto m = account_margin_row(*store, 7, "SiH5");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->class_code, "SPBFUT");
  EXPECT_FALSE(account_margin_row(*store, 7, "RIH5"));
  EXPECT_FALSE(account_margin_row(*store, 8, "SiH5"));
}

TEST(MarketSections, Classifier) {
  // Spaces around a code are ignored, but case matters. CETS_MTL falls in with CETS, yet SMALL
  // does not follow SMAL, so a shared beginning is not enough by itself. An empty expected text
  // stands for no section.
  const std::pair<const char*, const char*> cases[] = {
      {" TQBR ", "МОЕХ"},     {"tqbr", ""},      {"SPBXM", "СПБ"},     {"SPBFUT", "ФОРТС"},  {"CETS", "Валюта"},
      {"CETS_MTL", "Валюта"}, {"FIX", "Валюта"}, {"FI", ""},           {"TRANEX", "Валюта"}, {"TRANS", "МОЕХ"},
      {"BQ", "МОЕХ"},         {"QB", ""},        {"SMAL", "МОЕХ"},     {"SMALL", ""},        {"", ""},
      {"PSFUT", "ФОРТС"},     {"SPRUS", "СПБ"},  {"PBS_BOND", "МОЕХ"}, {"INDXC", "Валюта"},  {"SPEQX", "МОЕХ"},
  };
  for (auto [in, out] : cases) {
    const auto s = market_section_of_class(in);
    EXPECT_EQ(s.value_or(""), std::string_view(out)) << in;
  }
  // The labels do not follow the order of the classes passed in, and TQBR, given twice, yields one
  // label.
  EXPECT_EQ(market_sections_label({"CETS", "TQBR", "SPBFUT", "TQBR"}),
            (std::vector<std::string>{"ФОРТС", "МОЕХ", "Валюта"}));
  EXPECT_TRUE(market_sections_label({"XYZ"}).empty());
}

}  // namespace
}  // namespace korvid::core
