/*
 * Divides the dialog body into the picker's rectangles and maps a point back to the part under it.
 * instrument_picker_layout sets the positions, and the column, source list and row count functions
 * derive from its result, so drawing, accessibility and hit test agree. The table and the source
 * list both use 22 px rows; that height is repeated in the drawing and accessibility code and has
 * to change everywhere together.
 */
#include "korvid/ui/dialogs/instrument_picker/hit.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace korvid::ui::dialogs::instrument_picker {

// Stacks the parts down from the body's top. The list starts at 124 and ends 10 px above the
// bottom, hence 134: a body 400 high gives a list of 266, which is 12 whole rows.
InstrumentPickerLayout instrument_picker_layout(const Rect& b, std::uint64_t buttons) {
  InstrumentPickerLayout l;
  // At least one button, so the division below is never by zero.
  const std::uint64_t n = std::max<std::uint64_t>(buttons, 1);
  const float xi = b.x + 10, wi = std::max(b.w - 20, 1.0f);
  l.search = {xi, b.y + 10, wi, 26};
  l.source = {xi, b.y + 40, wi, 26};
  l.button_row = {xi, b.y + 70, wi, 26};
  l.header = {xi, b.y + 100, wi, 24};
  l.list = {xi, b.y + 124, wi, std::max(b.h - 134, 0.0f)};
  // Equal shares after the 8 px gaps: 4 tabs in 400 px get (400 - 24) / 4 = 94 each. With 10 tabs
  // the share would be 32.8, so the minimum of 56 applies.
  const float bwd = std::clamp((wi - 8 * static_cast<float>(n - 1)) / static_cast<float>(n), 56.0f, 150.0f);
  for (std::uint64_t i = 0; i < n; ++i)
    l.buttons.push_back({xi + static_cast<float>(i) * (bwd + 8), b.y + 70, bwd, 26});
  return l;
}

namespace {
// Shares of the first seven columns, 0.89 in sum; the eighth takes the remaining 0.11 of the
// header.
constexpr std::array<float, 7> kShares = {0.11f, 0.20f, 0.11f, 0.09f, 0.11f, 0.15f, 0.12f};
}

std::string instrument_picker_hit_text(const InstrumentPickerHit& h) {
  using K = InstrumentPickerHit::Kind;
  switch (h.kind) {
    case K::Outside: return "Outside";
    case K::Choice: return fmt::format("Choice({})", h.index);
    case K::Account: return "Account";
    case K::Search: return "Search";
    case K::Filter: {
      using F = model::InstrumentFilter::Kind;
      switch (h.filter.kind) {
        case F::All: return "Filter(All)";
        case F::Stocks: return "Filter(Stocks)";
        case F::Futures: return "Filter(Futures)";
        case F::Other: return fmt::format("Filter(Other({}))", h.filter.class_text);
      }
      return "Filter";
    }
    case K::Select: return "Select";
    case K::Cancel: return "Cancel";
    case K::Header: return fmt::format("Header({})", h.index);
    case K::Row: return fmt::format("Row({})", h.index);
    case K::Inside: return "Inside";
  }
  return "Inside";
}

std::array<float, 9> instrument_picker_column_edges(const render::Rect& header) {
  std::array<float, 9> e{};
  e[0] = header.x;
  for (size_t i = 0; i < kShares.size(); ++i) e[i + 1] = e[i] + kShares[i] * header.w;
  // The last edge is set to the header's end and not summed, so rounding leaves no gap; the max
  // keeps the edges in ascending order.
  e[8] = std::max(header.x + header.w, e[7]);
  return e;
}

std::vector<render::Rect> instrument_picker_source_list_rows(const InstrumentPickerLayout& l, uint64_t sources) {
  const float top = l.source.y + l.source.h + 2;
  // The list may reach down to the table's bottom. With the 400 px body at y 0 it runs from 68 to
  // 390, room for 14 rows; sources beyond that get no row.
  const float room = std::floor((l.list.y + l.list.h - top) / 22.0f);
  // Zero or negative room is caught before the cast, since a negative float has no defined
  // unsigned value.
  const uint64_t r = room > 0 ? std::min<uint64_t>(sources, static_cast<uint64_t>(room)) : 0;
  std::vector<render::Rect> out;
  for (uint64_t k = 0; k < r; ++k) out.push_back({l.source.x, top + 22 * static_cast<float>(k), l.source.w, 22});
  return out;
}

uint64_t instrument_picker_room(const InstrumentPickerLayout& l) {
  const float q = std::floor(l.list.h / 22.0f);
  return q > 0 ? static_cast<uint64_t>(q) : 0;
}

uint64_t instrument_picker_room_for_height(float h) {
  // Repeats the layout's arithmetic without building one, taking the body as 36 px shorter than
  // `h`: 436 gives 400, then 266, then 12 rows. The 134 must follow any change in
  // instrument_picker_layout.
  const float q = std::floor(std::max(std::max(h - 36.0f, 1.0f) - 134.0f, 0.0f) / 22.0f);
  return q > 0 ? static_cast<uint64_t>(q) : 0;
}

std::string instrument_filter_label(const model::InstrumentFilter& f) {
  using F = model::InstrumentFilter::Kind;
  switch (f.kind) {
    case F::All: return "Все";
    case F::Stocks: return "Акции";
    case F::Futures: return "Фьючерсы";
    case F::Other: break;
  }
  return f.class_text;
}

std::string_view instrument_picker_confirm_label(const model::InstrumentPickerState& s) {
  return s.target.kind == model::InstrumentPickerTarget::Kind::New ? "Создать" : "Выбрать";
}

InstrumentPickerLayout instrument_picker_layout_of(const dialogs::common::DialogLayout& d,
                                                   const model::InstrumentPickerState& s) {
  return instrument_picker_layout(d.body, model::instrument_picker_tabs(s).size());
}

InstrumentPickerHit instrument_picker_hit(const dialogs::common::DialogLayout& d, float px, float py,
                                          const model::InstrumentPickerState& s) {
  using K = InstrumentPickerHit::Kind;
  if (!d.panel.contains(px, py)) return {K::Outside, 0, {}};
  const auto& tabs = model::instrument_picker_tabs(s);
  const InstrumentPickerLayout l = instrument_picker_layout(d.body, tabs.size());
  // The open list lies over the tabs, header and table, so it is tested before them; otherwise a
  // press on a source would reach the row beneath.
  if (s.source_list_open && !s.sources.empty()) {
    const auto rows = instrument_picker_source_list_rows(l, s.sources.size());
    for (size_t k = 0; k < rows.size(); ++k)
      if (rows[k].contains(px, py)) return {K::Choice, k, {}};
  }
  if (l.source.contains(px, py)) return {K::Account, 0, {}};
  if (l.search.contains(px, py)) return {K::Search, 0, {}};
  for (size_t j = 0; j < l.buttons.size() && j < tabs.size(); ++j)
    if (l.buttons[j].contains(px, py)) return {K::Filter, 0, tabs[j]};
  if (d.confirm.contains(px, py)) return {K::Select, 0, {}};
  if (dialogs::common::dialog_secondary_button(d).contains(px, py)) return {K::Cancel, 0, {}};
  if (l.header.contains(px, py)) {
    const auto e = instrument_picker_column_edges(l.header);
    // A point at the right end that no half-open column range takes counts as the last column.
    uint64_t col = 7;
    for (uint64_t c = 0; c < 8; ++c)
      if (px >= e[c] && px < e[c + 1]) {
        col = c;
        break;
      }
    return {K::Header, col, {}};
  }
  if (l.list.contains(px, py)) {
    // With the list at y 224, a press at 270 is 46 px down, so k is 2; with first_row 10 the hit
    // is Row 12, a position among the filtered rows.
    const auto k = static_cast<uint64_t>(std::floor((py - l.list.y) / 22.0f));
    // The strip below the last whole row, 2 px in a list of 266, belongs to no row and gives
    // Inside, as does the empty space after the last match.
    if (k < instrument_picker_room(l)) {
      const uint64_t index = s.first_row + k;
      if (index < model::instrument_picker_refilter(s).size()) return {K::Row, index, {}};
    }
  }
  return {K::Inside, 0, {}};
}

}  // namespace korvid::ui::dialogs::instrument_picker
