// The journal panel's geometry: the fit of its fonts and table columns to the width, the
// rectangles of every part, and the hit test the press handler runs on the same layout the
// drawing used. Pure; no fonts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::journal {

using render::Rect;

struct JournalFit {
  std::array<float, 8> columns{};
  float font = 13, small_font = 11, scale = 1, row_height = 20, header_height = 18;
};

struct JournalLayout {
  std::vector<std::optional<uint32_t>> cells;
  std::vector<Rect> cell_rects;
  std::vector<Rect> rows;
  Rect prev, title, next, exportb;
  std::array<Rect, 5> chips{};  // account, symbol, side, result, reset
  std::array<Rect, 7> weekdays{};
  Rect table_header;
  std::array<std::pair<float, float>, 8> columns{};  // left, width
  Rect summary, status;
};

JournalFit journal_fit(float content_width, const render::UiMetrics& m);
// None below 544 x 404.
std::optional<JournalLayout> journal_layout(const Rect& content, const std::vector<std::optional<uint32_t>>& cells,
                                            const JournalFit& fit);

struct JournalHit {
  enum class Kind : uint8_t { PrevMonth, NextMonth, Export, Account, Symbol, Side, Result, Reset, Day };
  Kind kind = Kind::PrevMonth;
  uint32_t day = 0;
  friend bool operator==(const JournalHit&, const JournalHit&) = default;
};
// "PrevMonth" ... "Day(15)".
std::string journal_hit_text(const JournalHit& h);
std::optional<JournalHit> journal_hit_test(const JournalLayout& l, float px, float py);

}  // namespace korvid::ui::panels::journal
