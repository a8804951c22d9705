// What completes a footprint chart over its cells: the cell numbers fitted into each cell, the
// footer rows under the plot, the hovered cell's read-out, a column's point-of-control text, the
// settings gear, and the boxes stacked in the plot's top-left corner with the data-start marker.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/price.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/chart/price_map.h"
#include "korvid/ui/panels/common.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

// Left edge of visible bar i's slot, and the drawn column width. Inline, as the cell extent
// below: the frame asks them for every column and cell.
inline float footprint_column_x(const ChartLayout& l, uint64_t i) {
  return l.plot.x + static_cast<float>(i + chart_first_slot(l)) * l.slot_width;
}
inline float footprint_column_width(const ChartLayout& l) { return std::max(l.slot_width - 1, 1.0f); }
// The room an entry's list holds (what recycling it keeps).
inline size_t footprint_kept_room(const FootprintCellRows& e) { return e.rects.capacity(); }
inline size_t footprint_kept_room(const FootprintColumnRuns& e) { return e.texts.capacity(); }
// Moves the entries of `from` that hold room into `spare` (up to its bound) and empties `from`.
template <class Entry>
void footprint_kept_recycle(std::vector<Entry>& spare, std::vector<Entry>& from) {
  for (Entry& e : from)
    if (spare.size() < kKeptSpareEntries && footprint_kept_room(e) > 0) spare.push_back(std::move(e));
  from.clear();
}
// Starts a frame of a per-column cache of the footprint: its newest key becomes `key` (taken
// back from the recent keys, else new, the oldest then dropped), whose entries the frame takes
// from; all of it is dropped when the model's columns carry no stamps (null then).
template <class Key, class Entry>
std::vector<Entry>* footprint_kept_begin(FootprintKeptColumns<Key, Entry>& kept, const Key& key, const ChartModel& m) {
  footprint_kept_recycle(kept.spare, kept.next);  // the last frame's entries it did not take
  if (m.footprint_stamps.size() != m.footprint_columns.size()) {
    kept.keys.clear();
    return nullptr;
  }
  const auto it = std::find_if(kept.keys.begin(), kept.keys.end(), [&](const auto& k) { return k.key == key; });
  if (it != kept.keys.end()) {
    std::rotate(kept.keys.begin(), it, it + 1);
  } else {
    if (kept.keys.size() >= kKeptDrawnKeys) {
      footprint_kept_recycle(kept.spare, kept.keys.back().columns);
      kept.keys.pop_back();
    }
    kept.keys.insert(kept.keys.begin(), {key, {}});
  }
  return &kept.keys.front().columns;
}
// A new entry at the end of `next`, a spare one when any is left (its list to be cleared).
template <class Key, class Entry>
Entry& footprint_kept_add(FootprintKeptColumns<Key, Entry>& kept) {
  if (kept.spare.empty()) return kept.next.emplace_back();
  kept.next.push_back(std::move(kept.spare.back()));
  kept.spare.pop_back();
  return kept.next.back();
}
// Ends the frame: its entries replace the newest key's.
template <class Key, class Entry>
void footprint_kept_end(FootprintKeptColumns<Key, Entry>& kept) {
  if (!kept.keys.empty()) kept.keys.front().columns.swap(kept.next);
}
// The kept entry of the column of `time` and `stamp` left in place, or null; `j` walks `kept`
// as footprint_kept_take does.
template <class Entry>
const Entry* footprint_kept_find(const std::vector<Entry>& kept, size_t& j, uint64_t time, uint64_t stamp) {
  while (j < kept.size() && kept[j].time < time) ++j;
  if (stamp == 0 || j == kept.size() || kept[j].time != time || kept[j].stamp != stamp) return nullptr;
  return &kept[j];
}

// The kept entry of the column of `time` and `stamp` (0: unknown) moved to the end of `next`, or
// null when none holds it; `j` walks `kept`, which ascends in time as the frame's columns do.
template <class Entry>
Entry* footprint_kept_take(std::vector<Entry>& kept, std::vector<Entry>& next, size_t& j, uint64_t time,
                           uint64_t stamp) {
  if (footprint_kept_find(kept, j, time, stamp) == nullptr) return nullptr;
  return &next.emplace_back(std::move(kept[j++]));
}

struct CellExtent {
  float top = 0, h = 0;
  bool visible = false;
};
inline CellExtent footprint_cell_extent(const ChartLayout& l, const PriceToY& to_y, uint64_t price, uint64_t step) {
  CellExtent e;
  const float y0 = to_y(core::key_price(price));
  const float y1 = to_y(core::key_price(sat_add(price, step)));
  if (!std::isfinite(y0) || !std::isfinite(y1)) return e;
  e.top = y1 < y0 ? y1 : y0;
  e.h = std::max(std::fabs(y0 - y1), 1.0f);
  e.visible = !(e.top > l.plot.y + l.plot.h) && !(e.top + e.h < l.plot.y);
  return e;
}
// The run [first, last) of a column's cells that may meet the plot: cells ascend in price and
// rows move one way with it, so the cells wholly below and wholly above the plot are runs at
// either end (the cells inside still test their extent).
std::pair<size_t, size_t> footprint_cells_in_plot(const ChartLayout& l, const PriceToY& to_y,
                                                  std::span<const core::FootprintCell> cells, uint64_t step);

struct CellText {
  enum class Kind : uint8_t { None, Single, Pair } kind = Kind::None;
  std::string first, second;
};
// Volumes are fixed-point quantities of `qty_decimals` decimals, written in the instrument's units.
CellText footprint_cell_text(settings::FootprintContent content, const core::FootprintCell& cell, uint8_t qty_decimals);
// The numbers footprint_cell_text_for reads of a cell: cells of equal keys have equal texts.
CellTextKey footprint_cell_text_key(const settings::FootprintSettings& f, const core::FootprintCell& cell);
// The mode decides for the two bid/ask modes; else the content.
CellText footprint_cell_text_for(const settings::FootprintSettings& f, const core::FootprintCell& cell,
                                  uint8_t qty_decimals);
// The size a text fits at and its width there (measured once: the frame fits thousands).
struct FitText {
  float size = 0, width = 0;
};
// The first of V, 0.85 V, 0.7 V and min(V, 6) at which the text fits `avail` in `height`.
std::optional<FitText> footprint_fit_size(const TextMeasure& m, std::string_view text, float v, float height,
                                          float avail);
void draw_footprint_cell_texts(const ChartModel& m, const ChartLayout& l, const settings::ChartSettings& s, float v,
                               const UiMetrics& t, const PanelText& text, std::span<const Rect> keep_clear);

// A fixed-point quantity compact in the instrument's units ("0" for none), and a signed one.
std::string format_count_or_zero(uint64_t n, uint8_t qty_decimals);
std::string format_signed_count(int64_t d, uint8_t qty_decimals);
std::array<std::string, 3> footprint_footer_texts(const FootprintColumn& c, uint8_t qty_decimals);
void draw_footprint_footer(const ChartModel& m, const ChartLayout& l, float v, const UiMetrics& t, DrawList& list,
                           const PanelText& text);

// (column, cell) under the pointer in the plot.
std::optional<std::pair<size_t, size_t>> footprint_cell_at(const ChartModel& m, const ChartLayout& l, uint64_t step,
                                                           float x, float y);
std::string footprint_cell_hover_text(const core::FootprintCell& c, uint64_t step, uint8_t decimals,
                                      uint8_t qty_decimals);
struct FootprintHoverBox {
  Rect rect;
  std::string text;
};
std::optional<FootprintHoverBox> footprint_hover_box(const ChartModel& m, const ChartLayout& l, float v, float x,
                                                     float y, float top, const PanelText& text);
void draw_footprint_hover(const ChartModel& m, const ChartLayout& l, float v, float x, float y, float top,
                          const UiMetrics& t, DrawList& list, const PanelText& text);
std::optional<std::string> footprint_poc_va_text(const FootprintColumn& c, uint8_t decimals);
void draw_footprint_gear(const Rect& r, float v, const UiMetrics& t, DrawList& list, const PanelText& text);

// The legend stacking, the tooltip of the legend bar's column, the cell texts kept clear of
// the boxes and the data-start marker; returns the top of the hover box.
float draw_footprint_additions(const ChartViewState& v, const ChartLayout& l, const settings::ChartSettings& s,
                               const UiMetrics& t, float font, const std::optional<Rect>& profile_label,
                               DrawList& list, const PanelText& text);
// "сессия", "биржа", "архив", "биржа + архив" by the footprint source byte (255: none recorded).
std::string_view footprint_source_name(uint8_t source);

}  // namespace korvid::ui::panels::chart
