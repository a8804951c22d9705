// Walks other parts drive one step at a time: each step takes the position (advanced past what
// it looked at) and the end, and yields the next item or none at the end. Header-only: the
// tables belong to their owners (workspace, window registry, screener lists).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvid/settings/app_sections.h"
#include "korvid/settings/workspace.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/venue.h"

namespace korvid::ui::kit {

// ---- workspace and windows ----

// The stored record of the next content panel of a window's panel map (dialog panels are
// passed over), in map order.
template <class It>
std::optional<settings::PanelSettings> panel_settings_records_next(It& pos, It end) {
  for (; pos != end; ++pos) {
    if (auto s = panel_settings_from_state(pos->second)) {
      ++pos;
      return s;
    }
  }
  return std::nullopt;
}

// Over the OS windows (OS id -> window): the next one linked to a workspace window whose outer
// rectangle `outer` can read, with the workspace window id put into the rectangle. Windows
// without a link or a readable position are passed over.
template <class It, class Links, class Outer>
auto window_geometry_next(It& pos, It end, const Links& workspace_of, Outer&& outer)
    -> decltype(outer(pos->second)) {
  for (; pos != end; ++pos) {
    auto link = workspace_of.find(pos->first);
    if (link == workspace_of.end()) continue;
    auto rect = outer(pos->second);
    if (!rect) continue;
    rect->window_id = link->second;
    ++pos;
    return rect;
  }
  return {};
}

// ---- trading and screener lists ----

// Whether the screener's key list (kind, name pairs) holds this kind and name.
template <class Keys>
bool screener_key_present(const Keys& keys, std::uint8_t kind, std::string_view name) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const auto& k) { return k.first == kind && k.second == name; });
}

// The screener row of the next favourite key ("source/symbol", read by parse_favorite_key;
// other texts are passed over): the numbers and name of the first instrument row of that
// source and symbol with the key list's flag; a favourite no row lists has no numbers and its
// flag set.
struct FavouriteRow {
  texts::ScreenerRow cells;          // symbol, source and the numbers
  std::optional<std::string> text;  // the instrument's display name
  bool flag = false;
};
template <class It, class Rows, class Keys>
std::optional<FavouriteRow> favourite_rows_next(It& pos, It end, const Rows& rows, const Keys& keys) {
  for (; pos != end; ++pos) {
    auto key = settings::parse_favorite_key(*pos);
    if (!key) continue;
    ++pos;
    FavouriteRow out;
    out.cells.symbol = key->symbol;
    out.cells.market = key->source;
    out.flag = true;
    for (const auto& r : rows) {
      if (static_cast<std::uint8_t>(r.source) != key->source || r.symbol != key->symbol) continue;
      out.cells.price = r.values[0];
      out.cells.change_pct = r.values[1];
      out.cells.volume = r.values[2];
      out.text = r.display_name;
      out.flag = screener_key_present(keys, key->source, key->symbol);
      break;
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace korvid::ui::kit
