// Walks other parts drive one step at a time: each step takes the position (advanced past what
// it looked at) and the end, and yields the next item or none at the end. Header-only: the
// tables belong to their owners (market state, trading book, instrument picker, workspace,
// window registry, trading and screener lists).
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvid/core/trading/book_types.h"
#include "korvid/settings/app_sections.h"
#include "korvid/settings/workspace.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/venue.h"

namespace korvid::ui::kit {

// ---- price levels ----

// A ladder row to fill: the level's key and three counters per row, all zero.
template <class Key>
struct PriceLevelRowSeed {
  Key key;
  std::vector<std::uint64_t> total, sell, buy;
};

// One row per entry of a price-level map, with lists of `len` zeros.
template <class It>
auto price_level_rows_next(It& pos, It end, std::size_t len)
    -> std::optional<PriceLevelRowSeed<std::remove_cvref_t<decltype(pos->first)>>> {
  if (pos == end) return std::nullopt;
  PriceLevelRowSeed<std::remove_cvref_t<decltype(pos->first)>> row{pos->first, {}, {}, {}};
  row.total.assign(len, 0);
  row.sell.assign(len, 0);
  row.buy.assign(len, 0);
  ++pos;
  return row;
}

// ---- orders ----

// An order of `account` on `symbol` with something left to fill.
inline bool order_open_for(const core::trading::Order& o, std::string_view account, std::string_view symbol) {
  return o.account == account && o.symbol == symbol && o.quantity - o.filled > 0;
}

// Entries (local order id, optional part) whose order in `orders` (the book's orders by local
// id) belongs to the account and instrument and still has a positive remaining quantity; an
// entry without its part, or whose order the book no longer holds, is passed over.
template <class It, class Orders>
auto open_orders_next(It& pos, It end, const Orders& orders, std::string_view account, std::string_view symbol)
    -> std::optional<std::pair<std::uint32_t, typename std::remove_cvref_t<decltype(pos->second)>::value_type>> {
  for (; pos != end; ++pos) {
    if (!pos->second) continue;
    auto o = orders.find(pos->first);
    if (o == orders.end() || !order_open_for(o->second, account, symbol)) continue;
    auto out = std::make_pair(static_cast<std::uint32_t>(pos->first), *pos->second);
    ++pos;
    return out;
  }
  return std::nullopt;
}

// The next order (over the book's orders by local id) of the account and instrument that is
// open, has a venue id, is more than 9 s old at `now` (unix seconds) and whose venue id the
// venue no longer reports. A venue id that does not read as a number is never taken for
// vanished: nothing says the venue lost it.
template <class It>
const core::trading::Order* vanished_orders_next(It& pos, It end, std::string_view account, std::string_view symbol,
                                                 std::uint64_t now, const std::unordered_set<std::uint64_t>& reported) {
  for (; pos != end; ++pos) {
    const core::trading::Order& o = pos->second;
    if (o.account != account || o.symbol != symbol || !core::trading::order_status_open(o.status)) continue;
    if (!o.venue_order_id || now < o.created || now - o.created <= 9) continue;
    const std::string& v = *o.venue_order_id;
    std::uint64_t id = 0;
    const auto [end_ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
    if (v.empty() || ec != std::errc() || end_ptr != v.data() + v.size() || reported.count(id)) continue;
    ++pos;
    return &o;
  }
  return nullptr;
}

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

// The next row whose kind byte is `kind` (none at all for 255), copied, with whether the
// screener's keys hold its kind and name.
template <class It, class Keys>
auto rows_of_kind_next(It& pos, It end, std::uint8_t kind, const Keys& keys)
    -> std::optional<std::pair<std::remove_cvref_t<decltype(*pos)>, bool>> {
  if (kind == 255) {
    pos = end;
    return std::nullopt;
  }
  for (; pos != end; ++pos) {
    if (pos->kind != kind) continue;
    auto out = std::make_pair(*pos, screener_key_present(keys, pos->kind, pos->name));
    ++pos;
    return out;
  }
  return std::nullopt;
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
