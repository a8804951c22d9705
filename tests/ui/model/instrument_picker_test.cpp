/*
 * Exercises the instrument picker model without a window: catalog tables become picker rows, which
 * are then filtered, searched, sorted and driven through the state's operations. The helpers form
 * a chain, from a Spec list to a table to PickerRows, and the picker's answers, which are indices
 * into those rows, are turned back into ticker and class text for comparison. The free functions
 * are tested first, with each input passed explicitly. Later tests change fields of an
 * InstrumentPickerState directly and then call refilter, tabs or refresh, which have to notice the
 * change.
 */
#include "korvid/ui/model/instrument_picker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace korvid::ui::model {
namespace {

using Kind = InstrumentFilter::Kind;

// Name and price have defaults so that a case states just what it tests. A missing price and a NaN
// price are separate inputs, and the sort tests use both.
struct Spec {
  const char* symbol;
  const char* class_;
  const char* name = nullptr;
  std::optional<double> price = std::nullopt;
};

core::InstrumentRowsTable table_of(const std::vector<Spec>& specs) {
  core::InstrumentRowsTable t;
  for (const Spec& s : specs) {
    core::CatalogEntry e;
    e.symbol = s.symbol;
    e.class_code = s.class_;
    if (s.name) e.display_name = s.name;
    // Slot 0 is the value that PickerColumn::Price sorts by in the tests below.
    e.values[0] = s.price;
    t.catalog.push_back(e);
    // Classes are listed once, in order of first appearance, and the expected tab order rests on
    // that. Classes CETS, TQBR, CETS give CETS, TQBR.
    if (std::find(t.classes.begin(), t.classes.end(), e.class_code) == t.classes.end()) t.classes.push_back(e.class_code);
  }
  return t;
}

PickerRows rows_of(const std::vector<Spec>& specs) { return instrument_picker_build_rows(table_of(specs), {}); }

// The class is part of the text because two rows can differ in little else, such as A/X and a/Y.
// The indices must be valid for rows.
std::vector<std::string> symbols(const PickerRows& rows, const std::vector<uint32_t>& idx) {
  std::vector<std::string> out;
  for (uint32_t i : idx) out.push_back(rows.rows[i].symbol + "/" + rows.rows[i].class_);
  return out;
}

TEST(InstrumentPickerTexts, UpperAndTrim) {
  EXPECT_EQ(unicode_upper("sber"), "SBER");
  // Cyrillic has to map too: a search for "сбер" must find a display name written "Сбербанк".
  EXPECT_EQ(unicode_upper("Сбербанк"), "СБЕРБАНК");
  EXPECT_EQ(unicode_upper("straße"), "STRASSE");  // full mapping, not one char to one char
}

// The two filters are not exclusive: TQFUT passes both, while CETS passes neither. Case matters as
// well, so "tqbr" is not a stock although "TQBR" is.
TEST(InstrumentPickerFilter, ClassTests) {
  struct Case {
    const char* c;
    bool stocks, futures;
  } cases[] = {{"TQBR", true, false}, {"SPOTX", true, false}, {"STOCK", true, false}, {"SPBFUT", false, true},
               {"TQFUT", true, true}, {"CETS", false, false}, {"tqbr", false, false}, {"T", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(instrument_filter_matches({Kind::Stocks, {}}, c.c), c.stocks) << c.c;
    EXPECT_EQ(instrument_filter_matches({Kind::Futures, {}}, c.c), c.futures) << c.c;
    EXPECT_TRUE(instrument_filter_matches({Kind::All, {}}, c.c));
  }
  // Other compares the class code exactly, so CETS and cets would be two different tabs.
  EXPECT_TRUE(instrument_filter_matches({Kind::Other, "CETS"}, "CETS"));
  EXPECT_FALSE(instrument_filter_matches({Kind::Other, "CETS"}, "cets"));
}

// All comes first, then Stocks and Futures, then one Other tab for each class that neither of them
// covers. The second CETS adds nothing, TQFUT needs no tab of its own, and tqbr gets one because
// it fails the case-sensitive stock test.
TEST(InstrumentPickerFilter, TabsInOrderOfFirstAppearance) {
  const PickerRows rows = rows_of({{"A", "CETS"}, {"B", "TQBR"}, {"C", "tqbr"}, {"D", "SPBFUT"}, {"E", "CETS"},
                                   {"F", "TQFUT"}});
  const auto tabs = instrument_picker_filter_tabs(rows, nullptr);
  const std::vector<InstrumentFilter> want = {
      {Kind::All, {}}, {Kind::Stocks, {}}, {Kind::Futures, {}}, {Kind::Other, "CETS"}, {Kind::Other, "tqbr"}};
  EXPECT_EQ(tabs, want);
  // A null key list means no restriction, while an empty one allows no class at all, so All is the
  // single tab left.
  const std::vector<std::string> empty;
  EXPECT_EQ(instrument_picker_filter_tabs(rows, &empty), (std::vector<InstrumentFilter>{{Kind::All, {}}}));
  const std::vector<std::string> fut = {"SPBFUT"};
  EXPECT_EQ(instrument_picker_filter_tabs(rows, &fut),
            (std::vector<InstrumentFilter>{{Kind::All, {}}, {Kind::Futures, {}}}));
}

// The text is looked for anywhere in the ticker or the display name. "  sber " finds SBER and
// SBERP by ticker and BTCUSDT by its name "bitcoin sber"; the result is then sorted by ticker,
// which puts BTCUSDT first.
TEST(InstrumentPickerVisible, SearchTrimsAndIgnoresCase) {
  const PickerRows rows = rows_of({{"SBER", "TQBR", "Сбербанк"}, {"GAZP", "TQBR", "Газпром"}, {"SBERP", "TQBR"},
                                   {"BTCUSDT", "FUT", "bitcoin sber"}});
  const InstrumentFilter all{};
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "  sber ", all, true, PickerColumn::Ticker, nullptr)),
            (std::vector<std::string>{"BTCUSDT/FUT", "SBER/TQBR", "SBERP/TQBR"}));
  // SBERP has no display name and its Latin letters do not match the Cyrillic ones, so one row is
  // left.
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "сбер", all, true, PickerColumn::Ticker, nullptr)),
            (std::vector<std::string>{"SBER/TQBR"}));
  // Text that is blank after trimming counts as no search.
  EXPECT_EQ(instrument_picker_visible_rows(rows, " \t", all, true, PickerColumn::Ticker, nullptr).size(), 4u);
  // Unicode white space is trimmed too.
  EXPECT_EQ(instrument_picker_visible_rows(rows, "\u00a0gazp\u3000", all, true, PickerColumn::Ticker, nullptr).size(),
            1u);
  const std::vector<std::string> keys = {"FUT"};
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "", all, true, PickerColumn::Ticker, &keys)),
            (std::vector<std::string>{"BTCUSDT/FUT"}));
  // As with the tabs, an empty key list hides every row, even under the All filter.
  const std::vector<std::string> none;
  EXPECT_TRUE(instrument_picker_visible_rows(rows, "", all, true, PickerColumn::Ticker, &none).empty());
}

// Missing and NaN prices form one group that stays last in both directions, ordered by upper-cased
// ticker: a, B, C. Just the real prices are reversed; D and E tie at 5 and keep ascending ticker
// order either way.
TEST(InstrumentPickerSort, MissingAndNanLastTiesBySymbol) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PickerRows rows = rows_of({{"D", "X", nullptr, 5.0},
                                   {"B", "X", nullptr, std::nullopt},
                                   {"A", "X", nullptr, 7.0},
                                   {"C", "X", nullptr, nan},
                                   {"E", "X", nullptr, 5.0},
                                   {"a", "Y", nullptr, std::nullopt}});
  const InstrumentFilter all{};
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "", all, false, PickerColumn::Price, nullptr)),
            (std::vector<std::string>{"A/X", "D/X", "E/X", "a/Y", "B/X", "C/X"}));
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "", all, true, PickerColumn::Price, nullptr)),
            (std::vector<std::string>{"D/X", "E/X", "A/X", "a/Y", "B/X", "C/X"}));
  // Equal upper-cased tickers keep table order.
  EXPECT_EQ(symbols(rows, instrument_picker_visible_rows(rows, "a", all, true, PickerColumn::Ticker, nullptr)),
            (std::vector<std::string>{"A/X", "a/Y"}));
}

// Sorting with a comparator that is not a strict weak order is undefined behaviour, and NaN
// compared with a plain < is the usual way to break one. The loops check that no row is less than
// itself, that no pair is less both ways, and that less is transitive.
TEST(InstrumentPickerSort, StrictWeakOrderOnRandomRows) {
  // A fixed seed gives the same rows on each run, since the standard fixes the output of mt19937.
  std::mt19937 rng(7);
  std::vector<Spec> specs;
  std::vector<std::string> names;
  // All names are built before any spec is made, because specs keep c_str() pointers and growing
  // this vector later could leave them dangling. Sixty names drawn from twenty values guarantee
  // repeated tickers.
  for (int i = 0; i < 60; ++i) names.push_back("S" + std::to_string(rng() % 20));
  for (int i = 0; i < 60; ++i) {
    std::optional<double> p;
    // About a quarter of the rows have no price, a quarter have NaN, and the rest share the values
    // 0 to 4, so price ties are common.
    switch (rng() % 4) {
      case 0: break;
      case 1: p = std::numeric_limits<double>::quiet_NaN(); break;
      default: p = static_cast<double>(rng() % 5);
    }
    specs.push_back({names[i].c_str(), "X", nullptr, p});
  }
  const PickerRows rows = rows_of(specs);
  // Descending order is not the ascending one with its arguments swapped, because rows without a
  // price stay last, so both need checking.
  for (bool asc : {true, false})
    for (uint32_t i = 0; i < rows.rows.size(); ++i) {
      EXPECT_FALSE(instrument_row_less(rows, asc, PickerColumn::Price, i, i));
      for (uint32_t j = 0; j < rows.rows.size(); ++j) {
        if (!instrument_row_less(rows, asc, PickerColumn::Price, i, j)) continue;
        EXPECT_FALSE(instrument_row_less(rows, asc, PickerColumn::Price, j, i));
        for (uint32_t k = 0; k < rows.rows.size(); ++k) {
          if (instrument_row_less(rows, asc, PickerColumn::Price, j, k)) {
            // ASSERT stops at the first broken triple; a faulty order could otherwise print
            // thousands of failures.
            ASSERT_TRUE(instrument_row_less(rows, asc, PickerColumn::Price, i, k));
          }
        }
      }
    }
}

InstrumentPickerState state_of(const std::vector<Spec>& specs) {
  InstrumentPickerState s;
  s.rows = rows_of(specs);
  return s;
}

TEST(InstrumentPickerState, MoveSelection) {
  InstrumentPickerState s = state_of({{"A", "X"}, {"B", "X"}, {"C", "X"}});
  // With nothing selected, a step down takes the first row, and further below a step up takes the
  // last.
  instrument_picker_move_selection(s, 1);
  EXPECT_EQ(s.selected, "A");
  instrument_picker_move_selection(s, 1);
  instrument_picker_move_selection(s, 1);
  // This step goes past the end, so the selection stays on C and first_row stays at its index, 2.
  instrument_picker_move_selection(s, 1);
  EXPECT_EQ(s.selected, "C");
  EXPECT_EQ(s.first_row, 2u);
  s.selected.reset();
  instrument_picker_move_selection(s, -1);
  EXPECT_EQ(s.selected, "C");
  // The most negative int64_t has no positive counterpart, so the clamp must not negate the step.
  instrument_picker_move_selection(s, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.selected, "A");
  instrument_picker_select_row(s, 1);
  EXPECT_EQ(s.selected, "B");
  // Index 3 is one past the three rows and is ignored.
  instrument_picker_select_row(s, 3);
  EXPECT_EQ(s.selected, "B");
}

TEST(InstrumentPickerState, BackspaceRemovesWholeCharacter) {
  InstrumentPickerState s = state_of({{"A", "X"}});
  // Each of these letters takes two bytes in UTF-8, so removing a single byte would leave broken
  // text.
  s.search.text = "сб";
  s.first_row = 5;
  instrument_picker_backspace(s);
  EXPECT_EQ(s.search.text, "с");
  s.search.text.clear();
  // A backspace with nothing to remove still scrolls the list to the top.
  s.first_row = 5;
  instrument_picker_backspace(s);
  EXPECT_EQ(s.search.text, "");
  EXPECT_EQ(s.first_row, 0u);
}

TEST(InstrumentPickerState, RefreshKeepsOrReplacesSource) {
  InstrumentPickerState s = state_of({{"A", "TQBR"}, {"B", "SPBFUT"}});
  PickerSourceRow quik{"Q", "Основной", "", {"TQBR"}, {1, 1}};
  PickerSourceRow other{"O", "Основной", "", {"SPBFUT"}, {2, 1}};
  s.sources = {quik};
  // An AccountRef holds a connection id and then an account id; refresh looks for this pair among
  // the new sources.
  s.source = settings::AccountRef{1, 1};
  s.selected = "B";  // not in the source's classes
  s.filter = {Kind::Stocks, {}};
  s.first_row = 1;
  instrument_picker_refresh(s, rows_of({{"A", "TQBR"}, {"B", "SPBFUT"}}), {quik, other});
  EXPECT_EQ(s.source, (settings::AccountRef{1, 1}));
  EXPECT_EQ(s.filter, (InstrumentFilter{Kind::Stocks, {}}));
  EXPECT_FALSE(s.selected);
  EXPECT_EQ(s.first_row, 0u);  // clamped to the one visible row

  // The chosen source went: first source row, All, top.
  s.selected = "B";
  // Account {1, 1} is gone, so the choice moves to {2, 1}. The Stocks filter would hide that
  // source's SPBFUT rows, hence the reset to All, while B is in its classes and stays selected.
  instrument_picker_refresh(s, rows_of({{"A", "TQBR"}, {"B", "SPBFUT"}}), {other});
  EXPECT_EQ(s.source, (settings::AccountRef{2, 1}));
  EXPECT_EQ(s.filter, InstrumentFilter{});
  EXPECT_EQ(s.selected, "B");
  EXPECT_EQ(symbols(s.rows, instrument_picker_refilter(s)), std::vector<std::string>{"B/SPBFUT"});

  // A source whose row lists no classes shows nothing and drops the selection.
  PickerSourceRow empty{"E", "Основной", "", {}, {3, 1}};
  s.source = settings::AccountRef{3, 1};
  instrument_picker_refresh(s, rows_of({{"A", "TQBR"}, {"B", "SPBFUT"}}), {empty});
  EXPECT_TRUE(instrument_picker_refilter(s).empty());
  EXPECT_EQ(instrument_picker_tabs(s), (std::vector<InstrumentFilter>{{Kind::All, {}}}));
  EXPECT_FALSE(s.selected);
}

// Inputs are changed as plain fields with no call to announce it, so a remembered result must be
// compared with each of them. Search "s" leaves SBER and SI, Futures leaves SI, and descending
// order puts SI first again once the filter is reset.
TEST(InstrumentPickerState, MemoFollowsEveryInput) {
  InstrumentPickerState s = state_of({{"SBER", "TQBR"}, {"GAZP", "TQBR"}, {"SI", "SPBFUT"}});
  EXPECT_EQ(instrument_picker_refilter(s).size(), 3u);
  s.search.text = "s";
  EXPECT_EQ(instrument_picker_refilter(s).size(), 2u);
  s.filter = {Kind::Futures, {}};
  EXPECT_EQ(instrument_picker_refilter(s).size(), 1u);
  s.filter = {};
  s.ascending = false;
  EXPECT_EQ(s.rows.rows[instrument_picker_refilter(s)[0]].symbol, "SI");
  s.sources = {{"Q", "a", "", {"SPBFUT"}, {1, 1}}};
  s.source = settings::AccountRef{1, 1};
  EXPECT_EQ(instrument_picker_refilter(s).size(), 1u);
  EXPECT_EQ(instrument_picker_tabs(s).size(), 2u);
  // The keys change while the source stays the same. The number of tabs remains 2, so it is the
  // second tab that proves the recomputation.
  s.sources[0].keys = {"TQBR"};
  EXPECT_EQ(instrument_picker_tabs(s).size(), 2u);
  EXPECT_EQ(instrument_picker_tabs(s)[1], (InstrumentFilter{Kind::Stocks, {}}));
}

TEST(InstrumentPickerSources, PairsLabelsAndKeys) {
  settings::ConnectionsSettings c;
  c.items.clear();
  // Kind and accounts keep their defaults, which the checks below take as a Quik connection with
  // an account of id 1.
  settings::ConnectionSettings quik;
  quik.id = 1;
  quik.addr = "127.0.0.1:9001";
  settings::ConnectionSettings fut;
  fut.id = 2;
  fut.kind = settings::ConnectionKind::Binance;
  fut.market = settings::ConnectionMarket::Futures;
  fut.accounts = {settings::default_account_for(fut.kind, fut.market)};
  settings::ConnectionSettings demo;
  demo.id = 3;
  demo.kind = settings::ConnectionKind::Demo;
  demo.demo_balance = 100000;
  demo.accounts = {settings::default_account_for(demo.kind, demo.market)};
  c.items = {quik, fut, demo};

  core::InstrumentRowsTable t;
  t.classes = {"TQBR", "USDT-M", "SPBFUT"};
  // A connection gets the classes of its own market source, in table order: Quik takes TQBR and
  // SPBFUT and skips USDT-M between them.
  t.class_lists = {{"TQBR", core::MarketSource::Quik, {}},
                   {"USDT-M", core::MarketSource::BinanceFutures, {}},
                   {"SPBFUT", core::MarketSource::Quik, {}}};
  auto rows = instrument_picker_source_rows(t, c, std::nullopt);
  ASSERT_EQ(rows.size(), 2u);  // demo left out unless chosen
  EXPECT_EQ(rows[0].keys, (std::vector<std::string>{"TQBR", "SPBFUT"}));
  EXPECT_EQ(rows[0].venue_label, "127.0.0.1:9001");
  EXPECT_EQ(rows[1].keys, std::vector<std::string>{"USDT-M"});
  EXPECT_EQ(rows[1].venue_label, "Фьючерсы USDT-M");
  // Choosing the demo account brings its row in, and it offers every class in the table.
  rows = instrument_picker_source_rows(t, c, settings::AccountRef{3, 1});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].keys, t.classes);
  EXPECT_EQ(rows[2].venue_label, "100 000 USD");
  // One pair per account, in list order; a connection without accounts gives none.
  settings::ConnectionSettings two = quik;
  two.accounts = {settings::Account{}, settings::Account{}};
  two.accounts[1].id = 2;
  settings::ConnectionSettings none = fut;
  none.accounts.clear();
  const std::vector<settings::ConnectionSettings> list = {two, none, demo};
  const auto pairs = connection_account_pairs(list, std::nullopt);
  // Two accounts from the first connection, none from the second, and the demo left out because it
  // is not chosen; choosing it below makes three.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].account->id, 2u);
  EXPECT_EQ(connection_account_pairs(list, settings::AccountRef{3, 1}).size(), 3u);

  // active is a position in items, not an id: 1 is the futures connection, whose id is 2.
  c.active = 1;
  EXPECT_EQ(instrument_picker_source_connection(c, true, false, std::nullopt), (settings::AccountRef{2, 1}));
  EXPECT_EQ(instrument_picker_source_connection(c, false, true, settings::AccountRef{1, 1}), (settings::AccountRef{1, 1}));
  // Connection 1 has no account 9, so the answer falls back to the active connection. With both
  // flags false, the next call gives nothing even for a valid choice.
  EXPECT_EQ(instrument_picker_source_connection(c, false, true, settings::AccountRef{1, 9}), (settings::AccountRef{2, 1}));
  EXPECT_EQ(instrument_picker_source_connection(c, false, false, settings::AccountRef{1, 1}), std::nullopt);
  EXPECT_EQ(instrument_picker_target_text({InstrumentPickerTarget::Kind::New, 0, 4}), "New(BubbleDom)");
  EXPECT_EQ(instrument_picker_target_text({InstrumentPickerTarget::Kind::Panel, 7, 0}), "Panel(7)");
}

TEST(InstrumentPickerRows, CollectCopiesRowsAndExpiries) {
  auto rows = core::instrument_rows_new();
  auto expiries = core::instrument_expiries_new();
  rows->write().get() = table_of({{"SiH7", "SPBFUT", "Si-3.27"}, {"SBER", "TQBR"}});
  expiries->write().get().expiries["SiH7"] = 1'800'000'000;
  const PickerRows got = instrument_picker_collect_rows(rows, expiries);
  ASSERT_EQ(got.rows.size(), 2u);
  // Expiries are joined to rows by symbol; SBER has no entry, so its expiry stays empty instead of
  // becoming zero.
  EXPECT_EQ(got.rows[0].expiry, 1'800'000'000u);
  EXPECT_EQ(got.rows[0].name_upper, "SI-3.27");
  EXPECT_FALSE(got.rows[1].expiry);
  EXPECT_EQ(got.classes, (std::vector<std::string>{"SPBFUT", "TQBR"}));
}

}  // namespace
}  // namespace korvid::ui::model
