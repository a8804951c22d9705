// What a tape row shows, apart from drawing it: the row cache's key (the market and the
// settings it was built for), each cell's text and colour, and the quantity bar's span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "korvid/core/tape_rows.h"
#include "korvid/settings/tape.h"
#include "korvid/ui/panels/tape/layout.h"
#include "korvid/ui/render/color.h"

namespace korvid::ui::panels::tape {

// The market is in the key (source and symbol): a futures and a spot tape of one symbol never
// share rows.
struct TapeRowKey {
  uint8_t source = 0;
  std::string symbol;
  uint64_t revision = 0;  // the market's chart revision: prints, backfill, decimals
  uint64_t settings_fp = 0;
  float width = 0;
  bool live = false;
  friend bool operator==(const TapeRowKey&, const TapeRowKey&) = default;
};
struct TapeRowKeyHash {
  size_t operator()(const TapeRowKey& k) const noexcept;
};

// Text and colour of a cell (a column's own text colour wins).
struct TapeCell {
  std::string text;
  render::PackedRgba color = 0;
  friend bool operator==(const TapeCell&, const TapeCell&) = default;
};
TapeCell tape_cell_text(const core::TapeRow& row, const core::TapeRows& rows, const settings::TapeColumnConfig& col,
                        const settings::TapePanelSettings& s);

// The quantity bar of a row as (x0, x1); none without a bar.
struct TapeBarSpan {
  float x0 = 0, x1 = 0;
};
std::optional<TapeBarSpan> tape_row_bar(const core::TapeRow& row, const TapeListLayout& list, const TapeLayout& l,
                                        const settings::TapePanelSettings& s);

}  // namespace korvid::ui::panels::tape
