// The screener's rows, search, sort, favourites, selection moves, layout, hit test and press,
// key and typed-text outcomes, over small tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>

#include "korvid/ui/panels/screener/input.h"
#include "korvid/ui/panels/screener/layout.h"
#include "korvid/ui/panels/screener/model.h"

namespace korvid::ui::panels::screener {
namespace {

using core::MarketSource;
using Col = ScreenerColumn;

// The slots are positional: 0 price, 1 change, 2 volume. An argument left out stays an empty
// optional, which the sorts treat as absent rather than as zero.
core::CatalogEntry entry(std::string symbol, MarketSource src, std::optional<double> price = std::nullopt,
                         std::optional<double> change = std::nullopt, std::optional<double> volume = std::nullopt,
                         std::optional<std::string> name = std::nullopt) {
  core::CatalogEntry e;
  e.symbol = std::move(symbol);
  e.source = src;
  e.values[0] = price;
  e.values[1] = change;
  e.values[2] = volume;
  e.display_name = std::move(name);
  return e;
}

core::InstrumentRowsTable table_of(std::vector<core::CatalogEntry> rows) {
  core::InstrumentRowsTable t;
  t.catalog = std::move(rows);
  return t;
}

// Source 2 is spot and gets a suffix, so that the same symbol from futures and from spot can be
// told apart in the expected lists; other sources show the bare symbol.
std::vector<std::string> symbols(const std::vector<ScreenerRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.symbol() + (r.source() == 2 ? "@spot" : ""));
  return out;
}

// The order matters: unsorted results are expected in it, and tests address rows by index (0
// ETHUSDT, 1 BTCUSDT, 3 SOLBTC). WBTCUSDT lacks a volume and SOLBTC a change, to exercise absent
// values in the sorts.
const core::InstrumentRowsTable kTable = table_of({
    entry("ETHUSDT", MarketSource::BinanceFutures, 3000, -3.0, 500),
    entry("BTCUSDT", MarketSource::BinanceFutures, 50000, 1.2, 900),
    entry("WBTCUSDT", MarketSource::BinanceFutures, 49990, 5.0, std::nullopt),
    entry("SOLBTC", MarketSource::BinanceFutures, 0.002, std::nullopt, 10, "Solana"),
    entry("BTCUSDT", MarketSource::BinanceSpot, 50001, 1.0, 800),
});

TEST(ScreenerModel, SectionsAndFavouritesKeys) {
  // Two of the six keys are malformed: one has nothing after the slash, the other names an options
  // market. The four others give rows in the order of the keys, not of the table.
  const std::vector<std::string> favs = {"quik/SBER", "binance:spot/", "binance:options/X", "binance:futures/BTCUSDT",
                                         "binance:spot/BTCUSDT", "binance:futures/BTCUSDT"};
  EXPECT_EQ(symbols(screener_rows_by_market(kTable, favs, ScreenerSection::Futures, "")),
            (std::vector<std::string>{"ETHUSDT", "BTCUSDT", "WBTCUSDT", "SOLBTC"}));
  EXPECT_EQ(symbols(screener_rows_by_market(kTable, favs, ScreenerSection::Spot, "")),
            (std::vector<std::string>{"BTCUSDT@spot"}));
  EXPECT_TRUE(screener_rows_by_market(kTable, favs, ScreenerSection::Moex, "").empty());
  const auto fav = screener_rows_by_market(kTable, favs, ScreenerSection::Favorites, "");
  // quik/SBER is listed without numbers; the malformed keys are skipped; a key twice gives two rows.
  ASSERT_EQ(symbols(fav), (std::vector<std::string>{"SBER", "BTCUSDT", "BTCUSDT@spot", "BTCUSDT"}));
  // Source 0 is the Quik market; its symbol is not in the table, so the row comes from the key
  // alone and has no numbers.
  EXPECT_EQ(fav[0].source(), 0);
  EXPECT_FALSE(fav[0].cells.price || fav[0].cells.volume || fav[0].cells.change_pct);
  EXPECT_EQ(fav[1].cells.price, 50000);
  for (const auto& r : fav) EXPECT_TRUE(r.favorite);
  const auto fut = screener_rows_by_market(kTable, favs, ScreenerSection::Futures, "");
  // Rows of a market section keep the table's order, so index 1 is BTCUSDT, which is among the
  // favourites, and index 0 is ETHUSDT, which is not.
  EXPECT_TRUE(fut[1].favorite);
  EXPECT_FALSE(fut[0].favorite);
  // An empty table still lists every valid favourite, each without numbers.
  const auto none = screener_rows_by_market(core::InstrumentRowsTable{}, favs, ScreenerSection::Favorites, "");
  EXPECT_EQ(none.size(), 4u);
  EXPECT_FALSE(none[1].cells.price);
  // Keys alone produce rows just in the favourites section; a market section needs table entries.
  EXPECT_TRUE(screener_rows_by_market(core::InstrumentRowsTable{}, favs, ScreenerSection::Futures, "").empty());
}

// The query matches anywhere in a row's text: "btc" finds WBTCUSDT in the middle and SOLBTC at the
// end. A query of blanks trims to nothing and filters nothing.
TEST(ScreenerModel, SearchTrimsAndUpperCases) {
  struct Case {
    std::string search;
    std::vector<std::string> want;
  } cases[] = {
      {"  btc ", {"BTCUSDT", "WBTCUSDT", "SOLBTC"}},
      {"usdt", {"ETHUSDT", "BTCUSDT", "WBTCUSDT"}},
      {"   ", {"ETHUSDT", "BTCUSDT", "WBTCUSDT", "SOLBTC"}},
      {"solana", {"SOLBTC"}},  // the row's text is searched
      {"3000", {}},            // prices are not
      {"фьюч", {}},            // nor the market label
  };
  for (const auto& c : cases)
    EXPECT_EQ(symbols(screener_rows_by_market(kTable, {}, ScreenerSection::Futures, c.search)), c.want) << c.search;
  // Trimming covers the no-break space and the ideographic space as well as the ASCII one, and
  // upper-casing reaches beyond ASCII: é becomes É.
  EXPECT_EQ(screener_query("\u00a0 éth\u3000"), "ÉTH");
}

// The one vector is sorted again and again, each case starting from the order the last one left,
// so an expected order must not depend on the incoming one. Absent values stay last in both
// directions: by volume, 900, 500, 10, absent, and then 10, 500, 900, absent.
TEST(ScreenerModel, SortOrders) {
  auto rows = screener_rows_by_market(kTable, {}, ScreenerSection::Futures, "");
  struct Case {
    Col col;
    bool asc;
    std::vector<std::string> want;
  } cases[] = {
      {Col::Volume, false, {"BTCUSDT", "ETHUSDT", "SOLBTC", "WBTCUSDT"}},
      {Col::Volume, true, {"SOLBTC", "ETHUSDT", "BTCUSDT", "WBTCUSDT"}},
      {Col::ChangePct, false, {"WBTCUSDT", "BTCUSDT", "ETHUSDT", "SOLBTC"}},
      {Col::ChangePct, true, {"ETHUSDT", "BTCUSDT", "WBTCUSDT", "SOLBTC"}},
      {Col::Ticker, true, {"BTCUSDT", "ETHUSDT", "SOLBTC", "WBTCUSDT"}},
      {Col::Ticker, false, {"WBTCUSDT", "SOLBTC", "ETHUSDT", "BTCUSDT"}},
      {Col::Price, false, {"BTCUSDT", "WBTCUSDT", "ETHUSDT", "SOLBTC"}},
  };
  for (const auto& c : cases) {
    screener_sort(rows, c.asc, c.col);
    EXPECT_EQ(symbols(rows), c.want) << static_cast<int>(c.col) << c.asc;
  }
  // The same symbol from futures and spot: futures first in both directions.
  auto fav = screener_rows_by_market(kTable, {"binance:spot/BTCUSDT", "binance:futures/BTCUSDT"},
                                     ScreenerSection::Favorites, "");
  // The keys list spot first, so the expected futures-first order has to come from the sort and
  // not from the input.
  for (bool asc : {true, false}) {
    screener_sort(fav, asc, Col::Ticker);
    EXPECT_EQ(symbols(fav), (std::vector<std::string>{"BTCUSDT", "BTCUSDT@spot"}));
  }
  // Non-ASCII symbols after ASCII ones either way; NaN sorts as absent.
  std::vector<ScreenerRow> mixed(3);
  // Symbol and upper are set together because these rows are made by hand, without the builder
  // that would fill both.
  mixed[0].cells.symbol = mixed[0].upper = "СБЕР";
  mixed[1].cells.symbol = mixed[1].upper = "ZZ";
  mixed[2].cells.symbol = mixed[2].upper = "AA";
  mixed[2].cells.volume = std::nan("");
  mixed[0].cells.volume = 1;
  for (bool asc : {true, false}) {
    screener_sort(mixed, asc, Col::Ticker);
    // Descending is therefore not the ascending order reversed: the Cyrillic symbol stays at the
    // end while AA and ZZ change places.
    EXPECT_EQ(mixed.back().symbol(), "СБЕР");
  }
  // Volumes are 1, absent and NaN, so СБЕР comes first for having the one real number, although it
  // is last by symbol.
  screener_sort(mixed, false, Col::Volume);
  EXPECT_EQ(mixed.front().symbol(), "СБЕР");
  EXPECT_EQ(mixed[1].symbol(), "AA");  // NaN and absent tie: by symbol
  // Venue: "MOEX" < "Спот" < "Фьючерсы" ascending.
  std::vector<ScreenerRow> venues(3);
  // The label decides, not the number: markets 1, 2, 0 must come out as 0, 2, 1, where a sort by
  // number would give 0, 1, 2.
  venues[0].cells.market = 1;
  venues[1].cells.market = 2;
  venues[2].cells.market = 0;
  screener_sort(venues, true, Col::Venue);
  EXPECT_EQ(venues[0].source(), 0);
  EXPECT_EQ(venues[1].source(), 2);
  EXPECT_EQ(venues[2].source(), 1);
}

// The sort by a number column equals a stable sort by the row order itself, over rows with
// equal, absent and NaN values (the ties fall back on the symbols).
TEST(ScreenerModel, NumberSortMatchesRowOrder) {
  // A fixed seed, so that a failing run can be repeated.
  std::mt19937 rng(11);
  std::vector<ScreenerRow> rows(400);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& r = rows[i];
    // Five letters, seven digits and two markets give 70 combinations for 400 rows, so repeated
    // symbol and market pairs are certain.
    r.cells.symbol = r.upper = std::string(1, static_cast<char>('A' + rng() % 5)) + std::to_string(rng() % 7);
    r.cells.market = static_cast<uint8_t>(1 + rng() % 2);
    auto value = [&]() -> std::optional<double> {
      switch (rng() % 4) {
        case 0: return std::nullopt;
        case 1: return std::nan("");
        // Gives -2 to 3. The cast comes before the subtraction, because 0 - 2 on the unsigned
        // remainder would wrap to a huge number.
        default: return static_cast<double>(rng() % 6) - 2;
      }
    };
    r.cells.price = value();
    r.cells.change_pct = value();
    r.cells.volume = value();
  }
  for (Col col : {Col::Price, Col::ChangePct, Col::Volume}) {
    for (bool asc : {true, false}) {
      std::vector<ScreenerRow> want = rows;
      // The row order serves as a strict "comes before" test. A bare < on NaN would break the
      // ordering std::stable_sort requires, so this also relies on NaN being ranked like an absent
      // value.
      std::stable_sort(want.begin(), want.end(),
                       [&](const ScreenerRow& a, const ScreenerRow& b) { return screener_row_cmp(asc, col, a, b); });
      // Both sorts start from the same untouched rows, since a stable sort leaves full ties in
      // their incoming order.
      std::vector<ScreenerRow> got = rows;
      screener_sort(got, asc, col);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].symbol(), want[i].symbol()) << static_cast<int>(col) << asc << " at " << i;
        EXPECT_EQ(got[i].source(), want[i].source()) << static_cast<int>(col) << asc << " at " << i;
      }
    }
  }
}

// The frame's kept rows follow every change a fresh view would see.
TEST(ScreenerModel, KeptRowsFollowChanges) {
  // A copy, because the steps below write into the catalogue and kTable is shared by the other
  // tests.
  core::InstrumentRowsTable table = kTable;
  std::vector<std::string> favs;
  ScreenerState st;
  ScreenerRowsCache cache;
  // Builds the view from nothing on each call, so it cannot be stale and serves as the reference;
  // kept goes through the one cache that lives for the whole test.
  const auto fresh = [&] { return symbols(screener_build_view(st, table, favs, {0, 0, 600, 400}).rows); };
  const auto kept = [&] { return symbols(screener_rows_cached(cache, st, table, favs)); };
  // Also fills the cache, so that the first step meets rows kept from before and not an empty
  // cache.
  EXPECT_EQ(kept(), fresh());
  struct Step {
    const char* what;
    // The steps are cumulative: each one changes the state and table as the steps before it left
    // them, so their order is part of the test.
    std::function<void()> change;
  } steps[] = {
      {"search", [&] { st.search = "btc"; }},
      {"sort", [&] { st.sort = Col::Ticker; }},
      {"direction", [&] { st.ascending = !st.ascending; }},
      {"section", [&] { st.section = ScreenerSection::Spot; }},
      {"favourites", [&] { st.section = ScreenerSection::Favorites; (void)kept(); favs.push_back("binance:futures/SOLBTC"); }},
      {"row update", [&] {
         // Section, search and sort are set first and the rows fetched once, so that the price
         // written afterwards is the one difference the cache still has to notice.
         st.section = ScreenerSection::Futures;
         st.search.clear();
         st.sort = Col::Price;
         (void)kept();
         table.catalog[3].values[0] = 1e12;  // SOLBTC to the top, in place as a row update writes
         // An in-place write leaves the catalogue's size and buffer as they were, and the revision
         // is raised with it. The next step adds an entry without raising it, and the kept rows
         // must follow that too.
         ++table.rows_revision;
       }},
      {"catalogue grown", [&] { table.catalog.push_back(entry("AAABTC", MarketSource::BinanceFutures, 1e9)); }},
      // The kept upper-cased texts follow an entry's texts changed in place.
      {"name searched", [&] { st.search = "sol"; }},
      {"name joins", [&] {
         // With the search at "sol", ETHUSDT now matches through its name alone and has to enter
         // the list.
         table.catalog[0].display_name = "sol-eth";
         ++table.rows_revision;
       }},
      {"name changed", [&] {
         // The name no longer contains "sol", so ETHUSDT has to leave again; an upper-cased text
         // kept from the previous step would hold it in.
         table.catalog[0].display_name = "ether";
         ++table.rows_revision;
       }},
      {"name gone", [&] {
         // SOLBTC loses the name Solana but stays listed, because its symbol still matches.
         table.catalog[3].display_name.reset();
         ++table.rows_revision;
       }},
      {"symbol replaced", [&] {
         // The former BTCUSDT entry now matches by its symbol, at an index whose kept text was
         // made for another symbol.
         table.catalog[1].symbol = "SOLUSDT";
         ++table.rows_revision;
       }},
  };
  for (auto& s : steps) {
    s.change();
    EXPECT_EQ(kept(), fresh()) << s.what;
  }
}

// Every row as a fresh build gives it: texts, numbers (NaN as NaN), favourite mark, source.
void expect_same_rows(const std::vector<ScreenerRow>& got, const std::vector<ScreenerRow>& want, int step) {
  // A fatal check, because the loop below indexes want by the positions of got.
  ASSERT_EQ(got.size(), want.size()) << "step " << step;
  // NaN is unequal to itself, so comparing the optionals directly would report two rows that both
  // hold NaN as different.
  const auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b || (std::isnan(*a) && std::isnan(*b)));
  };
  for (size_t i = 0; i < got.size(); ++i) {
    const ScreenerRow &g = got[i], &w = want[i];
    // A failed assertion returns from this helper and not from the test that called it; the caller
    // has to ask for the failure itself.
    ASSERT_TRUE(g.symbol() == w.symbol() && g.upper == w.upper && g.source() == w.source() && g.entry == w.entry &&
                g.favorite == w.favorite && same(g.cells.price, w.cells.price) &&
                same(g.cells.change_pct, w.cells.change_pct) && same(g.cells.volume, w.cells.volume))
        << "step " << step << " row " << i << ": " << g.symbol() << " / " << w.symbol();
  }
}

// Random tables under row updates (numbers, names, symbols, sources changed in place), added and
// removed instruments, rebuilt catalogues, favourites, searches, sections and orders: each
// frame's kept rows equal a fresh build. Few symbols and values, so equal rows and ties abound.
TEST(ScreenerModel, KeptRowsEqualFreshBuildUnderRandomChanges) {
  std::mt19937 rng(23);
  // Needs n above zero, as the remainder by zero is undefined; callers check for an empty
  // catalogue first.
  const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // Includes a lower-case symbol and one starting with É, so that the kept upper-cased texts
  // differ from the symbols they were made from.
  static constexpr const char* kSymbols[] = {"BTCUSDT", "ETHBTC", "SOLUSDT", "WBTC", "btcx", "ÉTHBTC", "XRP"};
  static constexpr const char* kNames[] = {"Bitcoin", "sol-eth", "ether", "Ёж btc"};
  static constexpr const char* kSearches[] = {"", "btc", " usdt", "sol", "éth", "ёж", "zz"};
  const auto value = [&]() -> std::optional<double> {
    // One draw in five is absent and one is NaN; the others are whole numbers from 0 to 3, few
    // enough for frequent ties.
    switch (pick(5)) {
      case 0: return std::nullopt;
      case 1: return std::nan("");
      default: return static_cast<double>(pick(4));
    }
  };
  const auto random_entry = [&] {
    // A quarter of the entries are spot; a sixth of the remaining three quarters, an eighth in
    // all, are Quik, and five eighths are futures.
    const auto src = pick(4) == 0 ? MarketSource::BinanceSpot : pick(6) == 0 ? MarketSource::Quik : MarketSource::BinanceFutures;
    std::optional<std::string> name;
    if (pick(3) == 0) name = kNames[pick(std::size(kNames))];
    return entry(kSymbols[pick(std::size(kSymbols))], src, value(), value(), value(), name);
  };
  core::InstrumentRowsTable table;
  // Forty entries over seven symbols make duplicates certain from the start.
  for (int i = 0; i < 40; ++i) table.catalog.push_back(random_entry());
  std::vector<std::string> favs;
  ScreenerState st;
  ScreenerRowsCache cache;
  for (int step = 0; step < 4000; ++step) {
    // Up to three changes fall between two frames, so the cache also meets combinations, such as
    // an insertion followed by a new search.
    const size_t changes = 1 + pick(3);
    for (size_t c = 0; c < changes; ++c) {
      auto& cat = table.catalog;
      // Zero for an empty catalogue, where the insert below is still valid at the beginning; the
      // cases that index or erase check for emptiness themselves.
      const size_t at = cat.empty() ? 0 : pick(cat.size());
      // Six of the sixteen draws change a number and each other kind of change has one, so number
      // updates dominate without crowding out the rest.
      switch (pick(16)) {
        case 0: case 1: case 2: case 3: case 4: case 5:  // a row update: numbers, mostly
          if (!cat.empty()) cat[at].values[pick(3)] = value();
          break;
        case 6:
          if (!cat.empty()) cat[at].display_name = pick(2) ? std::optional<std::string>(kNames[pick(std::size(kNames))]) : std::nullopt;
          break;
        case 7:
          if (!cat.empty()) cat[at].symbol = kSymbols[pick(std::size(kSymbols))];
          break;
        case 8:
          if (!cat.empty()) cat[at].source = pick(2) ? MarketSource::BinanceSpot : MarketSource::BinanceFutures;
          break;
        // The entries from this position on move up by one, so an index kept for a later entry now
        // points at its neighbour. Inserting and removing are equally likely, which keeps the size
        // from drifting steadily one way.
        case 9: cat.insert(cat.begin() + static_cast<std::ptrdiff_t>(at), random_entry()); break;
        case 10:
          if (!cat.empty()) cat.erase(cat.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        // The copy is made while the old buffer still exists, so a catalogue with entries ends up
        // at a different address with equal contents.
        case 11: cat = std::vector<core::CatalogEntry>(cat); break;  // rebuilt: another buffer, same entries
        case 12: {
          // 1 is futures and 2 is spot, the same numbers the rows report as their source.
          const auto src = pick(2) ? 1 : 2;
          screener_key_toggle(favs, static_cast<uint8_t>(src), kSymbols[pick(std::size(kSymbols))]);
          break;
        }
        case 13: st.search = kSearches[pick(std::size(kSearches))]; break;
        case 14: screener_sort_press(st, static_cast<Col>(pick(kScreenerColumns))); break;
        case 15: st.section = static_cast<ScreenerSection>(pick(4)); break;
      }
      // Raised after every change, including those that leave the table alone, such as a new
      // search or section.
      ++table.rows_revision;
    }
    const auto want = screener_build_view(st, table, favs, {0, 0, 600, 400}).rows;
    expect_same_rows(screener_rows_cached(cache, st, table, favs), want, step);
    // The helper's fatal failure ended just the helper; without this the remaining steps would go
    // on comparing and repeat the report.
    if (HasFatalFailure()) return;
  }
}

// Removing a key leaves the others in order and adding one appends it. BTCUSDT, taken out of first
// place and toggled again, therefore returns at the end, behind ETHUSDT.
TEST(ScreenerModel, FavouriteToggleKeepsOrder) {
  std::vector<std::string> favs = {"binance:futures/BTCUSDT", "quik/SBER"};
  screener_key_toggle(favs, 1, "BTCUSDT");
  EXPECT_EQ(favs, (std::vector<std::string>{"quik/SBER"}));
  screener_key_toggle(favs, 2, "ETHUSDT");
  screener_key_toggle(favs, 1, "BTCUSDT");
  EXPECT_EQ(favs, (std::vector<std::string>{"quik/SBER", "binance:spot/ETHUSDT", "binance:futures/BTCUSDT"}));
  // The rows' stars read the toggled list: ETHUSDT is a spot favourite, not a futures one.
  const auto fut = screener_rows_by_market(kTable, favs, ScreenerSection::Futures, "");
  EXPECT_FALSE(fut[0].favorite);
  EXPECT_TRUE(fut[1].favorite);
}

// Row i is named S followed by i, so a symbol tells its index as long as the rows stay unsorted;
// by text, S10 would come before S2.
std::vector<ScreenerRow> numbered(size_t n) {
  std::vector<ScreenerRow> rows(n);
  for (size_t i = 0; i < n; ++i) rows[i].cells.symbol = rows[i].upper = "S" + std::to_string(i);
  return rows;
}

TEST(ScreenerModel, SelectionMoves) {
  const auto rows = numbered(40);
  ScreenerState s;
  s.selection = ScreenerSelection{"S5", 0};
  // The step is far larger than needed: 5 - 40 is held at row 0, and further down 0 + 40 is held
  // at 39.
  screener_move_selection(s, rows, -40, 10);  // Home
  EXPECT_EQ(s.selection->symbol, "S0");
  EXPECT_EQ(s.first_row, 0u);
  screener_move_selection(s, rows, 40, 10);  // End
  EXPECT_EQ(s.selection->symbol, "S39");
  // The last argument is the number of visible rows: with 10 showing, the first must be 30 for row
  // 39 to be the last one in sight.
  EXPECT_EQ(s.first_row, 30u);
  // A selection filtered away: Down takes the first row, Up the last.
  s.selection = ScreenerSelection{"GONE", 0};
  screener_move_selection(s, rows, 1, 10);
  EXPECT_EQ(s.selection->symbol, "S0");
  s.selection = ScreenerSelection{"GONE", 0};
  screener_move_selection(s, rows, -1, 10);
  EXPECT_EQ(s.selection->symbol, "S39");
  // With no rows there is nothing to select, so the old selection is dropped instead of being left
  // on a symbol that is not listed.
  screener_move_selection(s, {}, 1, 10);
  EXPECT_FALSE(s.selection);
}

// The cap counts characters, not bytes: 32 letters ж take two bytes each in UTF-8, hence a size of
// 64.
TEST(ScreenerModel, SearchEditsCapAt32) {
  ScreenerState s;
  for (int i = 0; i < 32; ++i) screener_search_push_char(s, U'ж');
  s.selection = ScreenerSelection{"X", 1};
  s.first_row = 4;
  screener_search_push_char(s, U'a');  // the 33rd: ignored, nothing else changes
  EXPECT_EQ(s.search.size(), 64u);
  EXPECT_TRUE(s.selection);
  EXPECT_EQ(s.first_row, 4u);
  // Takes away one whole character, two bytes here, and like any real change of the search resets
  // the selection and the scroll position, which the ignored 33rd character did not.
  screener_search_backspace(s);
  EXPECT_EQ(s.search.size(), 62u);
  EXPECT_FALSE(s.selection);
  EXPECT_EQ(s.first_row, 0u);
}

TEST(ScreenerModel, LayoutWidthsAndColumns) {
  ScreenerState s;
  auto l = screener_layout({0, 0, 300, 400}, s, 0);
  // Button and search field share 282 px, the panel's width less 18. At a width of 100 they share
  // 82: the button shrinks to 1 px and the search field gets the other 81.
  EXPECT_NEAR(l.section_button.w, 120.96f, 1e-3);
  EXPECT_NEAR(l.search.w, 161.04f, 1e-3);
  EXPECT_FALSE(l.clear);
  s.search = "b";
  EXPECT_TRUE(screener_layout({0, 0, 300, 400}, s, 0).clear);
  l = screener_layout({0, 0, 100, 400}, s, 0);
  EXPECT_FLOAT_EQ(l.section_button.w, 1);
  EXPECT_FLOAT_EQ(l.search.w, 81);
  // 456 px of columns: all five, stretched by 456 / 406; 300 px: three, by 300 / 240.
  l = screener_layout({0, 0, 488 + 12, 400}, ScreenerState{}, 0);
  ASSERT_EQ(l.headers.size(), 5u);
  // The default 100 px grows to about 112.3, as the visible columns are stretched in proportion
  // until they fill the room.
  EXPECT_NEAR(l.headers[0].second.w, 100 * 456.0f / 406, 1e-3);
  l = screener_layout({0, 0, 332 + 12, 400}, ScreenerState{}, 0);
  ASSERT_EQ(l.headers.size(), 3u);
  // The three columns left have default widths summing to 240, so the factor is 1.25 and the third
  // goes from 60 to 75 px.
  EXPECT_NEAR(l.headers[2].second.w, 60 * 300.0f / 240, 1e-3);
  ScreenerState narrow;
  narrow.widths[0] = 50;
  narrow.widths[1] = 0.5f;
  l = screener_layout({0, 0, 500, 400}, narrow, 0);
  ASSERT_EQ(l.headers.size(), 1u);
  // 500 - 12 - 10 - 22 is 456, the same room as in the five-column case, here taken whole by the
  // one header that is left.
  EXPECT_FLOAT_EQ(l.headers[0].second.w, std::max(500 - 12 - 10 - 22.0f, 1.0f));  // 64, stretched to fill
}

TEST(ScreenerModel, LayoutRowsAndScrollbar) {
  ScreenerState s;
  // Beyond the last full page: with 25 rows and 7 showing the list can start no later than 18, so
  // the layout must give rows 18 to 24.
  s.first_row = 23;
  const auto l = screener_layout({0, 0, 400, 150 + 44 + 12}, s, 25);
  ASSERT_EQ(l.rows.size(), 7u);
  EXPECT_EQ(l.rows.front().first, 18u);
  EXPECT_EQ(l.rows.back().first, 24u);
  ASSERT_TRUE(l.scrollbar);
  // The thumb takes the visible share of the 150 px: 150 * 7 / 25 = 42.
  EXPECT_FLOAT_EQ(l.scrollbar->second.h, 42);
  // A hit carries the row's index in the whole list and not its place on screen: the third visible
  // row is 18 + 2 = 20. Near the left edge it is the star, further right the row.
  EXPECT_EQ(screener_hit(l, l.rows[2].second.x + 5, l.rows[2].second.y + 5), (ScreenerHit{HitKind::Star, 0, 20}));
  EXPECT_EQ(screener_hit(l, l.rows[2].second.x + 60, l.rows[2].second.y + 5), (ScreenerHit{HitKind::Row, 0, 20}));
  const Rect h = l.headers[1].second;
  EXPECT_EQ(screener_hit(l, h.x + h.w / 2, h.y + 5).kind, HitKind::Sort);
  // The right edge of a header belongs to the resize handle, which must win over sorting there.
  EXPECT_EQ(screener_hit(l, h.x + h.w - 1, h.y + 5).kind, HitKind::Resize);
}

ScreenerView view_of(ScreenerState s, std::vector<ScreenerRow> rows) {
  ScreenerView v{s, std::move(rows), {}};
  // Counts v.rows because rows was moved from on the line above.
  v.layout = screener_layout({0, 0, 500, 300}, s, v.rows.size());
  return v;
}

TEST(ScreenerModel, PressesSortSelectAndDoublePress) {
  ScreenerState s;
  auto v = view_of(s, numbered(5));
  // Hits are made by hand instead of from coordinates, so these checks do not depend on the
  // layout's sizes.
  const auto at = [&](HitKind k, uint8_t value = 0, size_t row = 0) { return ScreenerHit{k, value, row}; };
  // Times are passed in, so double presses are tested with exact gaps and without waiting.
  const Instant t0{};
  // Price on a fresh panel: descending, again ascending, then Ticker A to Z.
  screener_press(s, v, at(HitKind::Sort, 1), 0, t0);
  EXPECT_EQ(s.sort, Col::Price);
  EXPECT_FALSE(s.ascending);
  screener_press(s, v, at(HitKind::Sort, 1), 0, t0);
  EXPECT_TRUE(s.ascending);
  screener_press(s, v, at(HitKind::Sort, 0), 0, t0);
  EXPECT_EQ(s.sort, Col::Ticker);
  EXPECT_TRUE(s.ascending);
  // Two presses 300 ms apart on different rows open nothing; on one row within 400 ms they open it.
  using std::chrono::milliseconds;
  EXPECT_FALSE(screener_press(s, v, at(HitKind::Row, 0, 1), 0, t0).open_row);
  EXPECT_FALSE(screener_press(s, v, at(HitKind::Row, 0, 2), 0, t0 + milliseconds(300)).open_row);
  // The press at 600 ms comes 300 ms after the one on the same row and opens it. Row 3 is then
  // pressed at 1000 and 1500 ms, a gap of 500, which is too long.
  EXPECT_EQ(screener_press(s, v, at(HitKind::Row, 0, 2), 0, t0 + milliseconds(600)).open_row, 2u);
  EXPECT_FALSE(screener_press(s, v, at(HitKind::Row, 0, 3), 0, t0 + milliseconds(1000)).open_row);
  EXPECT_FALSE(screener_press(s, v, at(HitKind::Row, 0, 3), 0, t0 + milliseconds(1500)).open_row);
  // A press that opens nothing still selects its row.
  EXPECT_EQ(s.selection->symbol, "S3");
  // A star asks a toggle without a redraw; None with the list closed is not handled.
  const auto star = screener_press(s, v, at(HitKind::Star, 0, 4), 0, t0);
  EXPECT_EQ(star.toggle_favourite, 4u);
  EXPECT_FALSE(star.redraw);
  EXPECT_FALSE(screener_press(s, v, at(HitKind::None), 0, t0).handled);
  // With the section list open, a press on nothing closes it and counts as handled, so the same
  // hit has two outcomes depending on the state.
  s.list_open = true;
  EXPECT_TRUE(screener_press(s, v, at(HitKind::None), 0, t0).handled);
  EXPECT_FALSE(s.list_open);
  // Choosing another section resets the list; the resize drag follows the pointer within 44..320.
  s.first_row = 3;
  // The value is the section's number; 3 is the favourites.
  screener_press(s, v, at(HitKind::Section, 3), 0, t0);
  EXPECT_EQ(s.section, ScreenerSection::Favorites);
  EXPECT_EQ(s.first_row, 0u);
  EXPECT_FALSE(s.selection);
  // The press remembers where the drag began: from 100 to 130 adds 30 px to the column's 80,
  // giving 110. The drag far to the left stops at the lower bound of 44.
  screener_press(s, v, at(HitKind::Resize, 1), 100, t0);
  screener_drag_to(s, 130);
  EXPECT_FLOAT_EQ(s.widths[1], 110);
  screener_drag_to(s, -1000);
  EXPECT_FLOAT_EQ(s.widths[1], 44);
}

// Builds a key known just by its logical name, with named set to Other, to check that
// screener_key_of also reads logical_named.
kit::KeyEvent named(settings::NamedKeyKind k) {
  kit::KeyEvent e;
  e.named = kit::NamedKey::Other;
  e.logical_named = settings::HotkeyNamedKey{k, 0};
  return e;
}

kit::KeyEvent typed(std::string text) {
  kit::KeyEvent e;
  // Copied before the move on the next line, so that both fields hold the text.
  e.logical = text;
  e.typed = std::move(text);
  return e;
}

TEST(ScreenerModel, TypedTextAndKeys) {
  ScreenerState s;
  // Typed text goes into the search while the field has the focus, so the test sets it by hand.
  s.search_focused = true;
  auto v = view_of(s, numbered(5));
  EXPECT_TRUE(screener_text(s, v, typed("w"), 0).handled);
  EXPECT_EQ(s.search, "w");
  EXPECT_FALSE(screener_text(s, v, typed("w"), kit::kModControl).handled);  // Ctrl+W stays a hotkey
  // The delete control character arrives as typed text but must not enter the search.
  EXPECT_FALSE(screener_text(s, v, typed("\x7f"), 0).handled);
  EXPECT_EQ(s.search, "w");
  // Ctrl+A selects the search (the physical A, its "a" not typed); the next key replaces it.
  EXPECT_TRUE(screener_text(s, v, typed("x"), 0).handled);
  kit::KeyEvent ctrl_a = typed("a");
  // Select-all is recognised by the physical key, so the code is set along with the text.
  ctrl_a.code = "KeyA";
  EXPECT_TRUE(screener_text(s, v, ctrl_a, kit::kModControl).handled);
  EXPECT_EQ(s.search, "wx");
  EXPECT_TRUE(s.search_selected);
  EXPECT_TRUE(screener_text(s, v, typed("q"), 0).handled);
  EXPECT_EQ(s.search, "q");
  EXPECT_FALSE(s.search_selected);
  EXPECT_FALSE(screener_text(s, v, typed("h"), kit::kModAlt).handled);  // Alt+H stays a hotkey
  EXPECT_EQ(s.search, "q");
  screener_text(s, v, ctrl_a, kit::kModControl);
  screener_search_backspace(s);  // a selection goes whole
  EXPECT_EQ(s.search, "");
  screener_text(s, v, typed("w"), 0);
  kit::KeyEvent enter;
  enter.named = kit::NamedKey::Enter;
  // Enter in the field only leaves it; a second Enter (a named key now) opens the selection.
  screener_key(s, v, ScreenerKey::Down);
  EXPECT_TRUE(screener_text(s, v, enter, 0).handled);
  EXPECT_FALSE(s.search_focused);
  EXPECT_EQ(screener_key(s, v, screener_key_of(enter)).open_row, 0u);
  EXPECT_EQ(screener_key_of(named(settings::NamedKeyKind::PageDown)), ScreenerKey::PageDown);
  screener_key(s, v, ScreenerKey::End);
  EXPECT_EQ(s.selection->symbol, "S4");
  kit::KeyEvent esc;
  esc.named = kit::NamedKey::Escape;
  EXPECT_FALSE(screener_key(s, v, screener_key_of(esc)).handled);  // list closed: passes on
  s.search_focused = true;
  // In the focused field Escape is handled: it clears the remaining "w" and gives up the focus,
  // whereas just before, without focus, it was passed on.
  EXPECT_TRUE(screener_text(s, v, esc, 0).handled);
  EXPECT_TRUE(s.search.empty());
  EXPECT_FALSE(s.search_focused);
}

// A negative delta scrolls down, and even a small one moves a whole row. The first row is held
// between 0 and 18, which is 25 rows less the 7 visible; from there a delta of 3 goes back to 15.
TEST(ScreenerModel, WheelKeepsWithinRows) {
  ScreenerState s;
  screener_wheel(s, -0.2f, 25, 7);  // rounds to 0: one row down
  EXPECT_EQ(s.first_row, 1u);
  screener_wheel(s, -100, 25, 7);
  EXPECT_EQ(s.first_row, 18u);
  screener_wheel(s, 3, 25, 7);
  EXPECT_EQ(s.first_row, 15u);
  screener_wheel(s, 100, 25, 7);
  EXPECT_EQ(s.first_row, 0u);
}

}  // namespace
}  // namespace korvid::ui::panels::screener
