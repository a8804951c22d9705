// The navigator's order and filter, the search text, page rename and delete, and the navigator
// and page scrollbar geometry.
#include <gtest/gtest.h>

#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {
namespace {

// Numbers the pages from 1 in order, overwriting the ids they had, and leaves next_id just past
// the last: three pages get 1, 2 and 3, and next_id is 4. The delete and undo tests count on these
// numbers.
model::Notebook book(std::vector<model::NotePage> pages) {
  model::Notebook nb;
  uint64_t id = 1;
  for (auto& p : pages) p.id = id++;
  nb.pages = std::move(pages);
  nb.next_id = id;
  return nb;
}

model::NotePage page(std::string ticker, std::string caption, std::optional<model::NoteDate> date = std::nullopt,
                     std::string text = {}) {
  model::NotePage p;
  p.ticker = std::move(ticker);
  p.caption = std::move(caption);
  p.date = date;
  p.doc = model::rich_text_from_plain(text);
  return p;
}

TEST(NotesNavigator, OrderBySortAndSearch) {
  model::Notebook nb = book({page("eth", "", model::NoteDate{2024, 5, 2}), page("", "Зима"),
                             page("BTC", "", model::NoteDate{2024, 5, 3}, "Уровень 101")});
  struct Case {
    model::NotesSort sort;
    std::string search;
    // Indices into nb.pages in display order, not page ids.
    std::vector<size_t> want;
  };
  const Case cases[] = {
      {model::NotesSort::Date, "", {2, 0, 1}},        // later date first, undated last
      {model::NotesSort::Instrument, "", {2, 0, 1}},  // btc < eth, no ticker last
      {model::NotesSort::Name, "", {0, 1, 2}},        // titles "02.05.2024" < "зима" < "уровень 101"
      {model::NotesSort::Date, "  УРОВЕНЬ ", {2}},    // page text, either case, trimmed
      {model::NotesSort::Date, "зим", {1}},           // caption
      {model::NotesSort::Date, "02.05", {0}},         // the date as shown
      {model::NotesSort::Date, "нет такого", {}},
  };
  for (const Case& c : cases) {
    nb.sort = c.sort;
    nb.search = c.search;
    EXPECT_EQ(notebook_nav_order(nb), c.want) << static_cast<int>(c.sort) << " '" << c.search << "'";
  }
  // A page without a caption is titled by its text, and by its date when it has no text either:
  // page 2 has both and shows the text. An index past the end gives a dash instead of failing.
  EXPECT_EQ(notebook_page_title(nb, 0), "02.05.2024");
  EXPECT_EQ(notebook_page_title(nb, 2), "Уровень 101");
  EXPECT_EQ(notebook_page_title(nb, 7), "—");
}

TEST(NotesNavigator, SearchTextRefusesControlsAndThe61stCharacter) {
  model::Notebook nb = book({page("", "")});
  // Starts away from 0 so the check below can show that a changed search sends the list back to
  // the top.
  nb.nav_scroll = 5;
  notebook_search_push_char(nb, U'\t');
  EXPECT_EQ(nb.search, "");
  // This letter takes two bytes in UTF-8, so the 60 accepted characters are 120 bytes: the limit
  // counts characters, and pop has to remove a whole one.
  for (int i = 0; i < 61; ++i) notebook_search_push_char(nb, U'ж');
  EXPECT_EQ(utf8::char_count(nb.search), 60u);
  EXPECT_EQ(nb.nav_scroll, 0u);
  notebook_search_pop_char(nb);
  EXPECT_EQ(utf8::char_count(nb.search), 59u);
}

TEST(NotesPages, RenameTrimsAndReportsChange) {
  model::Notebook nb = book({page("", "План")});
  // Captions are compared after trimming, so padding round the same text is no change.
  EXPECT_FALSE(notebook_rename_page(nb, 0, "  План  "));
  EXPECT_TRUE(notebook_rename_page(nb, 0, " Вход "));
  EXPECT_EQ(nb.pages[0].caption, "Вход");
  EXPECT_FALSE(notebook_rename_page(nb, 3, "x"));
  // The last argument is a page id, not an index: 1 finds pages[0], and 42 matches no page.
  auto r = notes_rename_begin(nb, 9, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->field.text, "Вход");
  EXPECT_EQ(r->field.char_limit, 120u);
  EXPECT_FALSE(notes_rename_begin(nb, 9, 42));
  nb.pages[0].caption = std::string(130, 'a');
  EXPECT_EQ(notes_rename_begin(nb, 9, 1)->field.text, std::string(120, 'a'));
}

TEST(NotesPages, DeleteKeepsTheCurrentPageAndNeverEmpties) {
  model::Notebook nb = book({page("", "a"), page("", "b"), page("", "c")});
  nb.current = 2;
  // Removing a page before the current one shifts it down, so current must go from 2 to 1 to stay
  // on "c".
  EXPECT_TRUE(notebook_delete_page(nb, 0));
  EXPECT_EQ(nb.pages[nb.current].caption, "c");
  EXPECT_TRUE(notebook_delete_page(nb, 1));  // the current last page
  EXPECT_EQ(nb.current, 0u);
  EXPECT_FALSE(notebook_delete_page(nb, 5));
  // Deleting the sole page puts a blank one in its place, numbered from next_id, which book() left
  // at 4.
  EXPECT_TRUE(notebook_delete_page(nb, 0));
  ASSERT_EQ(nb.pages.size(), 1u);
  EXPECT_EQ(nb.pages[0].id, 4u);  // a new id, never 1 again
  EXPECT_EQ(nb.next_id, 5u);
}

TEST(NotesPageUndo, DeletedOnlyPageComesBackWithItsIdAndText) {
  model::Notebook nb = book({page("BTCUSDT", "план", std::nullopt, "Вход 101.5\nстоп")});
  const model::NotePage before = nb.pages[0];
  ASSERT_TRUE(notebook_delete_page(nb, 0));
  ASSERT_EQ(nb.history.snapshots.size(), 1u);
  // The replacement page took id 2 and moved next_id to 3. Undo brings back id 1 but must leave
  // next_id alone, or id 2 would be handed out twice.
  EXPECT_EQ(nb.pages[0].id, 2u);
  ASSERT_TRUE(notebook_undo(nb));
  ASSERT_EQ(nb.pages.size(), 1u);
  EXPECT_EQ(nb.pages[0], before);
  EXPECT_EQ(nb.current, 0u);
  EXPECT_EQ(nb.next_id, 3u);  // ids are not reused
  EXPECT_FALSE(notebook_undo(nb));
}

TEST(NotesPageUndo, EachChangeUndoneInTurnAndTheCurrentPageRestored) {
  model::Notebook nb = book({page("", "a"), page("", "b"), page("", "c")});
  nb.current = 1;
  const model::Notebook start = nb;
  // The new page is appended and becomes current, so the last undo must remove the page and also
  // move current back from 3 to 1.
  notebook_add_page(nb, "ETHUSDT", "", model::NoteDate{2024, 5, 1});
  EXPECT_EQ(nb.current, 3u);
  EXPECT_EQ(nb.pages[3].id, 4u);
  ASSERT_TRUE(notebook_rename_page(nb, 0, " новое "));
  EXPECT_FALSE(notebook_rename_page(nb, 0, "новое  "));  // same caption: no snapshot
  ASSERT_TRUE(notebook_delete_page(nb, 1));
  EXPECT_EQ(nb.history.snapshots.size(), 3u);
  ASSERT_TRUE(notebook_undo(nb));
  EXPECT_EQ(nb.pages[1].caption, "b");
  ASSERT_TRUE(notebook_undo(nb));
  EXPECT_EQ(nb.pages[0].caption, "a");
  ASSERT_TRUE(notebook_undo(nb));
  EXPECT_EQ(nb.pages, start.pages);
  EXPECT_EQ(nb.current, 1u);
  EXPECT_EQ(nb.next_id, 5u);
}

TEST(NotesPageUndo, FiftyLatestChangesKeptAndUnchangedPagesShared) {
  std::vector<model::NotePage> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(page("", "p" + std::to_string(i), std::nullopt, std::string(1000, 'x')));
  model::Notebook nb = book(std::move(pages));
  // Each rename saves the state before it, so 51 renames save the captions p4, r0, r1 and so on up
  // to r49. With room for 50, the p4 state drops out, and undoing as far as possible stops at r0.
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(notebook_rename_page(nb, 4, "r" + std::to_string(i)));
  ASSERT_EQ(nb.history.snapshots.size(), 50u);
  // Pages 0-3 never changed: every snapshot holds the same copy of each.
  for (const auto& snap : nb.history.snapshots)
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(snap.pages[i].get(), nb.history.snapshots.front().pages[i].get());
  int undone = 0;
  while (notebook_undo(nb)) ++undone;
  EXPECT_EQ(undone, 50);
  EXPECT_EQ(nb.pages[4].caption, "r0");  // the first rename's snapshot was dropped
  EXPECT_EQ(nb.pages[0].doc.text, std::string(1000, 'x'));
}

TEST(NotesPageUndo, AnEditedPageIsSnapshottedAsItIsNow) {
  model::Notebook nb = book({page("", "a", std::nullopt, "one"), page("", "b")});
  ASSERT_TRUE(notebook_rename_page(nb, 1, "b2"));
  input::TextEditState ed;
  // This edit does not go through the page history, whose snapshot from the rename still holds
  // "one". Delete must therefore take a new copy of page 0; sharing the older copy would make undo
  // lose the "!".
  ASSERT_TRUE(input::rich_text_insert_char(nb.pages[0].doc, ed, U'!'));
  const std::string edited = nb.pages[0].doc.text;
  ASSERT_TRUE(notebook_delete_page(nb, 0));
  ASSERT_TRUE(notebook_undo(nb));
  EXPECT_EQ(nb.pages[0].doc.text, edited);
  EXPECT_EQ(nb.pages[1].caption, "b2");
}

// The room's editors follow the page-level undo: the pages come back with the carets and text
// histories they had, which match their restored text; a deleted page's editor goes with it.
TEST(NotesPageUndo, TheRoomBringsBackTheEditorsOfTheRestoredPages) {
  model::Notebook nb = book({page("", "a", std::nullopt, "one"), page("", "b")});
  NotesRoom room;
  // Editors are found by 5 and the page id, so 1 here means pages[0]. Inserting at the initial
  // caret gives "!one" with the caret at 1.
  input::TextEditState& first = notes_page_editor(room, 5, 1);
  ASSERT_TRUE(input::rich_text_insert_char(nb.pages[0].doc, first, U'!'));
  notes_page_editor(room, 5, 2).caret = 0;
  ASSERT_TRUE(notebook_rename_page(nb, 1, "b2"));
  // Called after each page change, as notes_editors_undo is after each notebook_undo, so that
  // editor copies and page snapshots stay paired one for one.
  notes_editors_snapshot(room, 5, nb);
  // The text is now "!?one" with the caret at 2, so page one's editor differs between the two
  // copies while page two's does not.
  ASSERT_TRUE(input::rich_text_insert_char(nb.pages[0].doc, notes_page_editor(room, 5, 1), U'?'));
  ASSERT_TRUE(notebook_delete_page(nb, 1));
  notes_editors_snapshot(room, 5, nb);
  EXPECT_FALSE(room.editors.count({5, 2})) << "the deleted page's editor goes";
  const auto& copies = room.editor_history.at(5);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].at(2).get(), copies[0].at(2).get()) << "an unchanged editor is shared";
  EXPECT_NE(copies[1].at(1).get(), copies[0].at(1).get());

  ASSERT_TRUE(notebook_undo(nb));  // the delete
  notes_editors_undo(room, 5, nb);
  ASSERT_EQ(nb.pages.size(), 2u);
  EXPECT_TRUE(room.editors.count({5, 2}));
  EXPECT_EQ(notes_page_editor(std::as_const(room), 5, 1).caret, 2u);
  ASSERT_TRUE(notebook_undo(nb));  // the rename: page one's text as it was then
  notes_editors_undo(room, 5, nb);
  // This is the state at the rename, before the "?". The caret at 1 and the single text step left
  // to undo belong to this text and would not fit "!?one".
  EXPECT_EQ(nb.pages[0].doc.text, "!one");
  input::TextEditState& back = notes_page_editor(room, 5, 1);
  EXPECT_EQ(back.caret, 1u);
  ASSERT_TRUE(input::rich_text_undo(nb.pages[0].doc, back)) << "its text history came back with it";
  EXPECT_EQ(nb.pages[0].doc.text, "one");
  EXPECT_FALSE(input::rich_text_undo(nb.pages[0].doc, back));
}

TEST(NotesNavigator, LayoutRowsAndScrollbar) {
  render::UiMetrics m;
  m.row_height = 18;
  m.font_size_small = 11;
  const Rect nav{0, 100, 200, 300};
  auto few = notes_navigator_layout(nav, m, 3, 0);
  ASSERT_TRUE(few);
  EXPECT_FALSE(few->bar);  // every row fits: no thumb
  EXPECT_EQ(few->pitch, 27);
  // The part above the rows takes 46 of the 300 and the margin 4, which leaves 250; at 27 a row
  // that is 9 whole rows.
  EXPECT_EQ(few->visible, static_cast<size_t>((300 - 4 - (104 + 18 + 2 + 18 + 4 - 100)) / 27));
  // Offset 28 falls in the second row, index 1. Offset 108 would be index 4, but there are three
  // rows.
  EXPECT_EQ(notes_navigator_row_at(*few, 3, 0, few->band.y + 28), std::optional<size_t>(1));
  EXPECT_EQ(notes_navigator_row_at(*few, 3, 0, few->band.y + 27 * 4), std::nullopt);  // past the rows
  // A scroll of 100 is more than 40 rows allow, so the layout has to clamp it before placing the
  // thumb.
  auto many = notes_navigator_layout(nav, m, 40, 100);
  ASSERT_TRUE(many && many->bar);
  EXPECT_FLOAT_EQ(many->bar->thumb.y + many->bar->thumb.h, many->bar->track.y + many->bar->track.h);  // held at the end
  EXPECT_EQ(notes_navigator_max_scroll(*many, 40), 40 - many->visible);
  EXPECT_FALSE(notes_navigator_layout(Rect{0, 0, 19, 300}, m, 3, 0));
}

TEST(NotesScrollbar, OnlyWhenThePageOverflows) {
  const Rect area{10, 20, 300, 200};
  // Five rows with five visible do not overflow, and a visible count of 0 gives no bar either.
  EXPECT_FALSE(notes_scrollbar(area, 5, 5, 0));
  EXPECT_FALSE(notes_scrollbar(area, 5, 0, 0));
  auto b = notes_scrollbar(area, 100, 10, 45);
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->track.x, 303);
  // The track is 200 - 4 = 196 high. Ten visible rows of 100 make the thumb 19.6, which leaves
  // 176.4 of travel. Scroll 45 out of a possible 90 is half of that, so the thumb starts at 22 +
  // 88.2 = 110.2.
  EXPECT_FLOAT_EQ(b->thumb.h, 19.6f);
  EXPECT_FLOAT_EQ(b->thumb.y, 22 + 45 * (196 - 19.6f) / 90);
}

}  // namespace
}  // namespace korvid::ui::panels::notes
