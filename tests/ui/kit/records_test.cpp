/*
 * Checks the small lookups the kit makes over stored records: ids joined with their texts, panels
 * that hold a notebook, and the titles, menu and search of note pages. Each works on plain values
 * built in the test, so no window or file takes part.
 */
#include "korvid/ui/kit/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <unistd.h>

namespace korvid::ui::kit {
namespace {

namespace fs = std::filesystem;

TEST(KitRecords, IdSetUnionAndNotebooks) {
  const std::map<std::uint64_t, std::string> texts{{1, "a"}, {2, "b"}};
  const std::unordered_set<std::uint64_t> ids{2, 3};
  const auto u = id_set_union(texts, ids);
  // The result holds the ids of both inputs once each. The flag tells whether the id was in the
  // set: 1 has only a text, 2 is in both, and 3 is only in the set and gets an empty text.
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u.at(1), (std::pair<std::string, bool>{"a", false}));
  EXPECT_EQ(u.at(2), (std::pair<std::string, bool>{"b", true}));
  EXPECT_EQ(u.at(3), (std::pair<std::string, bool>{"", true}));

  std::vector<model::WindowState> windows(2);
  windows[0].panels.emplace(4, model::PanelState::make(4, model::PanelKind::Dom, "SBER"));
  auto notes = model::PanelState::make(6, model::PanelKind::Notes);
  notes.notes = model::notebook_new();
  windows[1].panels.emplace(6, notes);
  // The search goes through the panels of both windows and skips the Dom panel 4.
  EXPECT_EQ(notebook_panel_ids(windows), std::vector<std::uint64_t>{6});
}

model::NotePage page_of(uint64_t id, std::string_view text, std::string ticker, std::string caption) {
  model::NotePage p;
  p.id = id;
  model::note_page_set_text(p, text);
  p.ticker = std::move(ticker);
  p.caption = std::move(caption);
  return p;
}

TEST(KitRecords, NotesPageMenu) {
  // Without a caption the title is the first line that is not blank, trimmed; a caption wins over
  // the text and is trimmed too.
  model::NotePage p = page_of(1, "\n  \n  План на день \nвторая", "", "");
  EXPECT_EQ(note_page_title(p), "План на день");
  p.caption = " Вход ";
  EXPECT_EQ(note_page_title(p), "Вход");
  // A blank title would leave an empty menu entry, so a dash is shown instead.
  auto menu = notes_page_menu("  ");
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(*menu[0].label(), "—");
  EXPECT_EQ(menu[1].kind(), 1);
  EXPECT_EQ(std::get<render::ContextMenuItem<uint8_t>::Action>(menu[3].v).action, 1);
  EXPECT_EQ(*menu[3].label(), "Удалить страницу");
}

TEST(KitRecords, NotesSearch) {
  model::Notebook nb;
  nb.pages = {page_of(1, "Вход по SBER", "", ""), page_of(2, "", "GAZP", ""), page_of(3, "", "", "План НА день")};
  // The answer holds indices into nb.pages, not page ids: with 1 passed, the page of id 1, at
  // index 0, is not listed.
  EXPECT_EQ(matching_note_pages(nb, 1, ""), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(matching_note_pages(nb, 0, "sber"), (std::vector<size_t>{0}));
  EXPECT_EQ(matching_note_pages(nb, 0, "gazp"), (std::vector<size_t>{1}));
  // Text, ticker and caption are all searched, and case is ignored for Cyrillic as well as Latin
  // letters.
  EXPECT_EQ(matching_note_pages(nb, 0, "на день"), (std::vector<size_t>{2}));
}

}  // namespace
}  // namespace korvid::ui::kit
