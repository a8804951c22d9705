// Price notes on the DOM through the window-event router: a double click on a note cell opens
// the editor, keys edit it, Enter stores the note and writes the symbol's file, Escape leaves
// both alone, a click on a marked cell toggles the mark; and the editor's keys stay in its window.
#include <gtest/gtest.h>

#include "ui/app/trade_entry_fixture.h"
#include "korvid/core/price.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/panels/notes/book.h"
#include "support/file_util.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using settings::DomColumnKind;
using namespace std::chrono_literals;

struct PriceNotes : ::testing::Test, TradeEntryFixture {
  PriceNotes() : TradeEntryFixture(Leg::Demo, settings::ConfirmMode::Always, settings::ClickTradesMode::Off) {
    {
      auto s = app->handles.settings->write();
      s->dom.columns.clear();
      for (auto k : {DomColumnKind::Price, DomColumnKind::Note, DomColumnKind::Marked}) {
        settings::ColumnConfig c;
        c.kind = k;
        s->dom.columns.push_back(c);
      }
    }
    draw_dom();
  }
  float col_x(DomColumnKind k) {
    const auto l = ladder();
    const size_t i = k == DomColumnKind::Note ? 1 : 2;
    return l.xs.at(i) + l.widths.at(i) / 2;
  }
  // Two presses `gap` apart on a note cell (the fixture's click waits a second before each).
  void press_note(double price, std::chrono::milliseconds gap = 100ms) {
    move_to(col_x(DomColumnKind::Note), row_y(price));
    button(true);
    button(false);
    clock.advance(gap);
    button(true);
    button(false);
  }
  const core::MarketState& market() {
    return *core::market_store_find(*app->handles.market_store->read(), core::MarketSource::BinanceFutures, "TEST");
  }
  // The note shown at a price, "(none)" without one (a failed check, not an exception).
  std::string note_at(double price) {
    const auto& notes = market().price_notes;
    auto it = notes.find(core::price_key(price));
    return it == notes.end() ? "(none)" : it->second;
  }
  std::filesystem::path file() { return tmp.path() / "base" / "config" / "price_notes" / "price-TEST.txt"; }
  void type(std::string_view s) {
    for (char c : s) key("", std::string(1, c));
  }
  void named(NamedKey k) {
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Key;
    ev.key.named = k;
    window_event(*app, kOs, ev);
  }
};

TEST_F(PriceNotes, DoubleClickTypeEnterStoresAndWrites) {
  press_note(99.9, 400ms);
  ASSERT_TRUE(app->price_notes.editor);
  EXPECT_DOUBLE_EQ(app->price_notes.editor->price, 99.9);
  type("level  ");
  named(NamedKey::Enter);
  EXPECT_FALSE(app->price_notes.editor);
  EXPECT_EQ(note_at(99.9), "level");
  EXPECT_EQ(korvid::testing::slurp(file()),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n9990000\t0\tlevel\n");
  // The stored note comes back into a new editor; spaces only remove it and its file.
  press_note(99.9);
  ASSERT_TRUE(app->price_notes.editor);
  EXPECT_EQ(app->price_notes.editor->editor.doc.text, "level");
  for (int i = 0; i < 5; ++i) named(NamedKey::Backspace);
  type("   ");
  named(NamedKey::Enter);
  EXPECT_FALSE(market().price_notes.contains(core::price_key(99.9)));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PriceNotes, SlowSecondPressOrEscapeOpensOrStoresNothing) {
  press_note(99.9, 401ms);
  EXPECT_FALSE(app->price_notes.editor);
  ASSERT_TRUE(app->price_notes.last_click);  // the late press is a new first click
  clock.advance(1s);
  press_note(99.9);
  ASSERT_TRUE(app->price_notes.editor);
  type("x");
  named(NamedKey::Escape);
  EXPECT_FALSE(app->price_notes.editor);
  EXPECT_TRUE(market().price_notes.empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PriceNotes, AnyPressCommitsTheOpenEditor) {
  press_note(99.9);
  type("a");
  click(col_x(DomColumnKind::Price), row_y(100.0));
  EXPECT_FALSE(app->price_notes.editor);
  EXPECT_EQ(note_at(99.9), "a");
}

TEST_F(PriceNotes, MarkedColumnTogglesAndWritesEachTime) {
  click(col_x(DomColumnKind::Marked), row_y(100.0));
  EXPECT_TRUE(market().marked_prices.contains(core::price_key(100.0)));
  EXPECT_EQ(korvid::testing::slurp(file()),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n10000000\t1\t\n");
  click(col_x(DomColumnKind::Marked), row_y(100.0));
  EXPECT_TRUE(market().marked_prices.empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PriceNotes, KeysOfAnotherWindowAreNotTaken) {
  press_note(99.9);
  ASSERT_TRUE(app->price_notes.editor);
  KeyContext k;
  KeyEvent e;
  e.logical = e.typed = "z";
  k.event = &e;
  k.window = kOs + 1;
  EXPECT_FALSE(panels::dom::price_note_key_link(*app, app->price_notes, k));
  k.window = kOs;
  EXPECT_TRUE(panels::dom::price_note_key_link(*app, app->price_notes, k));
  EXPECT_EQ(app->price_notes.editor->editor.doc.text, "z");
}

// The symbol's stored file: two notes and a mark.
constexpr std::string_view kStored =
    "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n9980000\t0\tстарая\n9990000\t1\t\n10000000\t0\tуровень\n";

struct StoredPriceNotes : PriceNotes {
  StoredPriceNotes() {
    korvid::testing::put_file(file(), kStored);
  }
  // A window listed before the fixture's, with a DOM of the same symbol on the QUIK connection,
  // which has no market of it: its market never comes. Its id is below the fixture's DOM's, so
  // the load looks at it first.
  void add_dom_waiting_for_its_market() {
    auto ws = app->handles.workspace->write();
    auto dom = panel(0, model::PanelKind::Dom, "TEST");
    dom.account = settings::AccountRef{kQuikConn, 1};
    auto w = window_of({std::move(dom)}, true);
    w.id = 9;
    w.name = "Окно 9";
    ws->windows.insert(ws->windows.begin(), std::move(w));
  }
  void add_note(double price, std::string_view text) {
    clock.advance(1s);
    press_note(price);
    ASSERT_TRUE(app->price_notes.editor);
    type(text);
    named(NamedKey::Enter);
  }
};

TEST_F(StoredPriceNotes, ADomWaitingForItsMarketHoldsBackNoLoadAndTheFileKeepsItsRows) {
  add_dom_waiting_for_its_market();
  roll(*app, WakeKind::Tick);
  EXPECT_EQ(note_at(99.8), "старая");
  EXPECT_TRUE(market().marked_prices.contains(core::price_key(99.9)));
  add_note(99.9, "entry");
  EXPECT_EQ(korvid::testing::slurp(file()),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n9980000\t0\tстарая\n9990000\t1\tentry\n"
            "10000000\t0\tуровень\n");
}

TEST_F(StoredPriceNotes, ANoteOrMarkBeforeTheLoadJoinsTheFileInsteadOfReplacingIt) {
  // No roll has run: the file was not read when the user writes a note and a mark.
  add_note(100.0, "new");
  EXPECT_EQ(korvid::testing::slurp(file()),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n9980000\t0\tстарая\n9990000\t1\t\n"
            "10000000\t0\tnew\n");
  EXPECT_EQ(note_at(99.8), "старая");  // shown as well
  click(col_x(DomColumnKind::Marked), row_y(99.9));  // the stored mark goes
  EXPECT_EQ(korvid::testing::slurp(file()),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n9980000\t0\tстарая\n10000000\t0\tnew\n");
  // The file is read once: the roll adds nothing back.
  roll(*app, WakeKind::Tick);
  EXPECT_FALSE(market().marked_prices.contains(core::price_key(99.9)));
}

}  // namespace
}  // namespace korvid::ui::app
