// The DOM's price notes: the double click, the one-line editor, note and mark changes on a
// market, what a symbol's file is written from, and the column under a point.
#include <gtest/gtest.h>

#include "korvid/ui/panels/dom/price_note.h"

namespace korvid::ui::panels::dom {
namespace {

TEST(PriceNoteClick, DoubleWithin400msOnTheSameCell) {
  struct Case {
    uint64_t dt;
    uint64_t panel, key;
    bool twice;
  };
  const Case cases[] = {{400, 1, 7, true}, {401, 1, 7, false}, {10, 2, 7, false}, {10, 1, 8, false}};
  for (const Case& c : cases) {
    // A new state for each case, so that the first click has no earlier click to pair with.
    PriceNoteState st;
    EXPECT_FALSE(price_note_click_is_double(st, {1000, 1, 7}));
    EXPECT_EQ(price_note_click_is_double(st, {1000 + c.dt, c.panel, c.key}), c.twice) << c.dt;
    // A completed double click leaves no last click behind, so a third quick click starts a new
    // pair instead of counting as another double.
    EXPECT_EQ(st.last_click.has_value(), !c.twice);  // a missed second click becomes the first
  }
  PriceNoteState st;
  (void)price_note_click_is_double(st, {1000, 1, 7});
  EXPECT_TRUE(price_note_click_is_double(st, {900, 1, 7}));  // a clock gone backwards: 0 ms
}

TEST(PriceNoteEditor, OneLineOf200Characters) {
  const auto ed = price_note_editor_new(std::string(250, 'z') + "\n");
  EXPECT_EQ(ed.doc.text, std::string(200, 'z'));
  EXPECT_EQ(ed.caret, 200u);
  const auto two = price_note_editor_new("уровень\nстоп");
  EXPECT_EQ(two.doc.text, "уровень стоп");
  // The caret counts characters, not bytes: the text has 12 characters but takes 23 bytes in
  // UTF-8.
  EXPECT_EQ(two.caret, 12u);
  // Blanks go from the right end only, the wide space U+3000 among them. A text of nothing but
  // blanks becomes empty, which price_note_store takes as a removal.
  EXPECT_EQ(price_note_editor_text(price_note_editor_new("  план  \u3000")), "  план");
  EXPECT_EQ(price_note_editor_text(price_note_editor_new("   ")), "");
}

TEST(PriceNoteMarket, StoreRemoveAndToggle) {
  core::MarketState m;
  const uint64_t rev = m.revision;
  EXPECT_TRUE(price_note_store(m, 9950000, "уровень"));
  EXPECT_FALSE(price_note_store(m, 9950000, "уровень"));  // unchanged
  EXPECT_GT(m.revision, rev);
  EXPECT_TRUE(price_note_store(m, 9950000, ""));
  EXPECT_FALSE(m.price_notes.contains(9950000));
  EXPECT_FALSE(price_note_store(m, 9950000, ""));
  // The result tells whether the price is marked after the call, not whether anything changed: the
  // second call changes the set too, yet returns false.
  EXPECT_TRUE(price_note_toggle_mark(m, 100));
  EXPECT_FALSE(price_note_toggle_mark(m, 100));
  EXPECT_TRUE(m.marked_prices.empty());
}

TEST(PriceNoteMarket, SnapshotIsTheUnionOfTheSymbolsMarketsOwnWinning) {
  core::MarketStore store;
  // The references are kept while further entries are added, so an entry must stay where it is as
  // the store grows.
  core::MarketState& own = core::market_store_entry(store, core::MarketSource::BinanceFutures, "TEST", "");
  core::MarketState& other = core::market_store_entry(store, core::MarketSource::Quik, "TEST", "");
  core::MarketState& unrelated = core::market_store_entry(store, core::MarketSource::Quik, "OTHER", "");
  own.price_notes[1] = "свой";
  own.marked_prices.insert(2);
  other.price_notes[1] = "чужой";
  other.price_notes[3] = "только там";
  unrelated.price_notes[4] = "нет";
  const PriceNoteSnapshot snap = price_note_snapshot(store, own);
  // Price 1 is in both TEST markets and keeps its own text, price 2 has a mark without a note,
  // price 3 comes from the other source, and price 4 is left out because its symbol differs.
  const PriceNoteSnapshot want{{1, {"свой", false}}, {2, {"", true}}, {3, {"только там", false}}};
  EXPECT_EQ(snap, want);
}

TEST(PriceNoteColumns, ColumnUnderX) {
  settings::DomPanelSettings s;
  s.dom.columns.clear();
  for (auto k : {settings::DomColumnKind::Price, settings::DomColumnKind::Note, settings::DomColumnKind::Marked}) {
    settings::ColumnConfig c;
    c.kind = k;
    s.dom.columns.push_back(c);
  }
  common::DomLadderLayout l;
  l.xs = {10, 60, 210};
  l.widths = {50, 150, 20};
  EXPECT_EQ(dom_column_at(l, s, 10), settings::DomColumnKind::Price);
  // A column includes its left edge and excludes its right one: x 60 ends Price and begins Note,
  // and 230, which is 210 + 20, is past the last column.
  EXPECT_EQ(dom_column_at(l, s, 60), settings::DomColumnKind::Note);
  EXPECT_EQ(dom_column_at(l, s, 229.5f), settings::DomColumnKind::Marked);
  EXPECT_EQ(dom_column_at(l, s, 230), std::nullopt);
  EXPECT_EQ(dom_column_at(l, s, 5), std::nullopt);
}

}  // namespace
}  // namespace korvid::ui::panels::dom
