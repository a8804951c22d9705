// The screener's rows, search, sort, favourites keys and per-panel state (GL-free): rows built
// from the instrument rows and the favourites list, or brought up to a row update in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/instruments.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/clock.h"

namespace korvid::ui::panels::screener {

enum class ScreenerSection : uint8_t { Futures = 0, Spot = 1, Moex = 2, Favorites = 3 };
enum class ScreenerColumn : uint8_t { Ticker = 0, Price = 1, ChangePct = 2, Volume = 3, Venue = 4 };
inline constexpr size_t kScreenerColumns = 5;

std::string_view section_label(ScreenerSection s);  // on the section button
std::string_view section_entry(ScreenerSection s);  // in the section list
std::string_view section_name(ScreenerSection s);   // the variant, for the log
std::string_view column_title(ScreenerColumn c);
std::string_view source_key(uint8_t source);        // "quik", "binance:futures", "binance:spot"
std::string_view source_name(uint8_t source);       // "Quik", "BinanceFutures", "BinanceSpot"

struct ScreenerRow {
  texts::ScreenerRow cells;  // symbol, numbers, source (`market`)
  bool favorite = false;
  std::string upper;  // the symbol upper-cased once, for the search and the sort
  // The catalogue position a section's row came from: the last tie of the order, so equal rows
  // keep the collected order however they were ordered before (favourites: 0).
  uint32_t entry = 0;
  uint8_t source() const { return cells.market; }
  const std::string& symbol() const { return cells.symbol; }
};

struct ScreenerSelection {
  std::string symbol;
  uint8_t source = 0;
  friend bool operator==(const ScreenerSelection&, const ScreenerSelection&) = default;
};

struct ScreenerState {
  std::string search;
  bool search_selected = false;  // the whole search text (Ctrl+A): the next key replaces it
  std::optional<ScreenerSelection> selection;
  size_t first_row = 0;
  float widths[kScreenerColumns] = {100, 80, 60, 96, 70};
  bool ascending = false;
  ScreenerColumn sort = ScreenerColumn::Volume;
  bool list_open = false;
  bool search_focused = false;
  ScreenerSection section = ScreenerSection::Futures;
  // The last row press (its row and monotonic time), for double presses.
  std::optional<std::pair<ScreenerSelection, Instant>> last_press;
  // A column resize from a press on its handle until the release: start x, start width.
  std::optional<ScreenerColumn> drag_column;
  float drag_x = 0, drag_width = 0;
};

// The favourites list as (source, symbol) pairs, the keys that do not parse left out.
std::vector<std::pair<uint8_t, std::string>> favourite_pairs(const std::vector<std::string>& favorites);
// The search query: trimmed of Unicode white space, upper-cased.
std::string screener_query(std::string_view search);
// The catalogue entries' symbols and names upper-cased, by entry position, kept by a panel
// between searches: a row update changes an entry's numbers, rarely its texts, so each text is
// upper-cased again only when it differs from the one seen.
struct ScreenerUpperTexts {
  struct Entry {
    std::string symbol, upper;
    std::optional<std::string> name;
    std::string name_upper;
    uint8_t source = 255;  // the entry's source at the last look (its texts read only in a section's)
  };
  std::vector<Entry> entries;
};
// The rows of a section from the table's catalogue and the favourites, filtered by the search,
// in collected order (unsorted); `upper` keeps the upper-cased texts between calls.
std::vector<ScreenerRow> screener_rows_by_market(const core::InstrumentRowsTable& table,
                                                 const std::vector<std::string>& favorites,
                                                 ScreenerSection section, std::string_view search,
                                                 ScreenerUpperTexts* upper = nullptr);
// A section's rows (not Favorites) built with `upper` brought up to the table again, for the same
// favourites and search: false, untouched, when the section's entries or any of their texts
// changed (the caller builds afresh); else the numbers read again and the rows re-sorted, equal to
// a fresh build.
bool screener_rows_refresh(std::vector<ScreenerRow>& rows, const ScreenerUpperTexts& upper,
                           const core::InstrumentRowsTable& table, ScreenerSection section, bool ascending,
                           ScreenerColumn column);
bool screener_row_cmp(bool ascending, ScreenerColumn column, const ScreenerRow& a, const ScreenerRow& b);
void screener_sort(std::vector<ScreenerRow>& rows, bool ascending, ScreenerColumn column);

void screener_key_toggle(std::vector<std::string>& favorites, uint8_t source, std::string_view symbol);

void screener_move_selection(ScreenerState& s, const std::vector<ScreenerRow>& rows, int64_t delta, size_t page);
void screener_search_clear(ScreenerState& s);
void screener_search_backspace(ScreenerState& s);
void screener_search_push_char(ScreenerState& s, uint32_t ch);

// A press on a column title: the same column flips the direction, another starts ascending for
// the texts and descending for the numbers.
void screener_sort_press(ScreenerState& s, ScreenerColumn c);
void screener_choose_section(ScreenerState& s, ScreenerSection section);

}  // namespace korvid::ui::panels::screener
