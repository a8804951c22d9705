// The stored form of a panel and the list walks with the program's own selection rules. Whole
// records are copied by value: every record here holds its lists by value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvid/settings/dom.h"
#include "korvid/settings/workspace.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/render/context_menu.h"

namespace korvid::ui::kit {

// The stored form of one content panel (kinds 0-10): symbol only for market kinds, every
// per-kind override copied whole; none for dialog kinds.
std::optional<settings::PanelSettings> panel_settings_from_state(const model::PanelState& p);
// Lower case of ASCII and Cyrillic letters (searches); invalid bytes pass through.
std::string text_lower(std::string_view s);
// Pages from `start` on whose ticker, caption or text (lower-cased) holds `search` (trimmed
// and lower-cased by the caller); an empty search matches every page.
std::vector<std::size_t> matching_note_pages(const model::Notebook& notes, std::size_t start,
                                             std::string_view search);

// Every panel id, window by window.
std::vector<std::uint64_t> all_panel_ids(const std::vector<model::WindowState>& windows);
// Ids of the panels that hold a notebook, window by window.
std::vector<std::uint64_t> notebook_panel_ids(const std::vector<model::WindowState>& windows);

// Keys of a key-to-text map and of a key set together: each key of the map with its text and
// whether the set holds it too; each key only in the set with "" and true.
template <class Map, class Set>
std::map<typename Map::key_type, std::pair<std::string, bool>> id_set_union(const Map& texts, const Set& ids) {
  std::map<typename Map::key_type, std::pair<std::string, bool>> out;
  for (const auto& [k, text] : texts) out.emplace(k, std::pair<std::string, bool>(text, ids.count(k) != 0));
  for (const auto& k : ids) out.emplace(k, std::pair<std::string, bool>(std::string(), true));
  return out;
}

// The notes page's title: its caption, else its first non-empty line, trimmed.
std::string note_page_title(const model::NotePage& page);
// The context menu of a notes page: its title ("—" when empty), a separator,
// "Переименовать" (0) and "Удалить страницу" (1).
std::vector<render::ContextMenuItem<std::uint8_t>> notes_page_menu(std::string_view title);

}  // namespace korvid::ui::kit
