#include "korvid/ui/kit/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <unistd.h>

namespace korvid::ui::kit {
namespace {

namespace fs = std::filesystem;

TEST(KitRecords, CopiesAreDeepAndComplete) {
  auto p = model::PanelState::make(7, model::PanelKind::BubbleDom, "BTCUSDT");
  p.bubble_dom_settings.emplace();
  p.bubble_dom_settings->bubble_dom.order_profiles.push_back({});
  p.bubble_dom_settings->bubble_dom.volume_choices["BTCUSDT"] = {settings::VolumeChoiceUnit::Notional, 2};
  auto copy = panel_state_clone(p);
  EXPECT_EQ(copy, p);
  copy.bubble_dom_settings->bubble_dom.order_profiles.clear();
  copy.bubble_dom_settings->bubble_dom.volume_choices.clear();
  EXPECT_EQ(p.bubble_dom_settings->bubble_dom.order_profiles.size(), 1u);
  EXPECT_EQ(p.bubble_dom_settings->bubble_dom.volume_choices.size(), 1u);
  EXPECT_FALSE(panel_state_clone(model::PanelState::make(1, model::PanelKind::Clock)).dom_settings);

  settings::DomSettings empty;
  empty.columns.clear();
  empty.max_levels = 77;
  EXPECT_EQ(column_configs_clone(empty), empty);
}

TEST(KitRecords, JournalFilesAndPanelWalks) {
  const fs::path dir = fs::temp_directory_path() / ("korvid-journal-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "trade-x.tsv");
  for (const char* n : {"trade-2024-01-02.tsv", "trade-.tsv", "Trade-2024-01-02.tsv", "trade-2024-01-02.csv"})
    std::ofstream(dir / n) << "x";
  fs::create_symlink(dir / "trade-.tsv", dir / "trade-link.tsv");
  auto names = journal_file_names(dir);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"trade-.tsv", "trade-2024-01-02.tsv"}));
  EXPECT_TRUE(journal_file_names(dir / "missing").empty());
  fs::remove_all(dir);

  model::Workspace ws;
  model::WindowState w;
  w.panels[1] = model::PanelState::make(1, model::PanelKind::Chart, "BTCUSDT");
  w.panels[2] = model::PanelState::make(2, model::PanelKind::Clock);
  w.panels[3] = model::PanelState::make(3, model::PanelKind::Dom, "");
  ws.windows.push_back(w);
  EXPECT_EQ(market_panel_symbols(ws), (std::vector<std::string>{"BTCUSDT"}));
  auto ids = colliding_panel_ids(w, {2, 3, 9});
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uint64_t>{2, 3}));

  std::map<uint64_t, int> frame = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
  EXPECT_EQ(listed_panel_keys(frame, {4, 2, 3}, {3}), (std::vector<uint64_t>{2, 4}));
}

TEST(KitRecords, ActiveTabOfTheFirstListingTabSet) {
  using model::DockNode;
  const DockNode tree = DockNode::split(model::SplitAxis::Horizontal, {0.5f, 0.5f},
                                        {DockNode::tabs({1, 2}, 7), DockNode::tabs({3, 2}, 1)});
  EXPECT_EQ(tabs_active_panel(tree, 2), std::nullopt);  // the first set listing 2 shows nothing
  EXPECT_EQ(tabs_active_panel(tree, 3), 2u);
  EXPECT_EQ(tabs_active_panel(tree, 9), std::nullopt);
  EXPECT_EQ(tabs_active_panel(DockNode::leaf(3), 3), std::nullopt);
}

TEST(KitRecords, IdSetUnionAndNotebooks) {
  const std::map<std::uint64_t, std::string> texts{{1, "a"}, {2, "b"}};
  const std::unordered_set<std::uint64_t> ids{2, 3};
  const auto u = id_set_union(texts, ids);
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u.at(1), (std::pair<std::string, bool>{"a", false}));
  EXPECT_EQ(u.at(2), (std::pair<std::string, bool>{"b", true}));
  EXPECT_EQ(u.at(3), (std::pair<std::string, bool>{"", true}));

  std::vector<model::WindowState> windows(2);
  windows[0].panels.emplace(4, model::PanelState::make(4, model::PanelKind::Dom, "SBER"));
  auto notes = model::PanelState::make(6, model::PanelKind::Notes);
  notes.notes = model::notebook_new();
  windows[1].panels.emplace(6, notes);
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
  model::NotePage p = page_of(1, "\n  \n  План на день \nвторая", "", "");
  EXPECT_EQ(note_page_title(p), "План на день");
  p.caption = " Вход ";
  EXPECT_EQ(note_page_title(p), "Вход");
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
  EXPECT_EQ(matching_note_pages(nb, 1, ""), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(matching_note_pages(nb, 0, "sber"), (std::vector<size_t>{0}));
  EXPECT_EQ(matching_note_pages(nb, 0, "gazp"), (std::vector<size_t>{1}));
  EXPECT_EQ(matching_note_pages(nb, 0, "на день"), (std::vector<size_t>{2}));
}

}  // namespace
}  // namespace korvid::ui::kit
