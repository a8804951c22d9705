// The screener's geometry over a content rectangle and the hit test on the same rectangles
// (pure: drawing and presses share one layout).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "korvid/ui/panels/screener/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::screener {

using render::Rect;

struct ScreenerLayout {
  std::vector<std::pair<ScreenerSection, Rect>> sections;  // while the list is open
  std::vector<std::pair<ScreenerColumn, Rect>> headers;
  std::vector<std::pair<ScreenerColumn, Rect>> handles;
  std::vector<std::pair<size_t, Rect>> rows;
  std::vector<std::pair<size_t, Rect>> stars;
  Rect section_button, search, list_area;
  std::optional<Rect> clear;
  bool list_open = false;
  Rect section_list;
  std::optional<std::pair<Rect, Rect>> scrollbar;  // track, thumb
};

enum class HitKind : uint8_t { None, ToggleMenu, Section, Search, ClearSearch, Sort, Resize, Star, Row };
struct ScreenerHit {
  HitKind kind = HitKind::None;
  uint8_t value = 0;  // section or column
  size_t row = 0;     // Star, Row
  friend bool operator==(const ScreenerHit&, const ScreenerHit&) = default;
};
std::string hit_text(const ScreenerHit& h);  // for the press log

ScreenerLayout screener_layout(const Rect& content, const ScreenerState& s, size_t rows);
ScreenerHit screener_hit(const ScreenerLayout& l, float x, float y);

// What one use of a panel works on: its state, its sorted rows, their layout.
struct ScreenerView {
  ScreenerState state;
  std::vector<ScreenerRow> rows;
  ScreenerLayout layout;
};
ScreenerView screener_build_view(const ScreenerState& state, const core::InstrumentRowsTable& table,
                                 const std::vector<std::string>& favorites, const Rect& content);

// A panel's sorted rows kept between frames: when the table (its address, its catalogue and
// revision) or the order changed they are refreshed and re-sorted, rebuilt only when the
// favourites, the section, the query or the section's entries and their texts changed.
struct ScreenerRowsCache {
  const core::InstrumentRowsTable* table = nullptr;
  const core::CatalogEntry* catalog = nullptr;
  size_t catalog_size = 0;
  uint64_t revision = 0;
  std::vector<std::string> favorites;
  ScreenerSection section = ScreenerSection::Futures;
  std::string search;
  ScreenerColumn sort = ScreenerColumn::Volume;
  bool ascending = false;
  bool valid = false;
  std::vector<ScreenerRow> rows;
  ScreenerUpperTexts upper;
};
// The rows `screener_build_view` would give for this state, from the cache when it is current.
const std::vector<ScreenerRow>& screener_rows_cached(ScreenerRowsCache& cache, const ScreenerState& state,
                                                     const core::InstrumentRowsTable& table,
                                                     const std::vector<std::string>& favorites);

// The rows the list shows at once (at least 1), the page of the keys and the wheel.
size_t screener_page(const ScreenerLayout& l);
// The wheel: the first row moved by the rounded lines (one at least), kept within the rows.
void screener_wheel(ScreenerState& s, float lines, size_t rows, size_t page);

}  // namespace korvid::ui::panels::screener
