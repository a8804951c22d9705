// What a bubble-DOM panel keeps between presses, keys and frames for its input: the drags of
// its splitters, footprint column and footer, their double-click trackers, the order drag, the
// ruler and levels with the keyboard cursor (the kit's view state), the reference row and
// the last press of the ladder area. Kept in the bubble DOM room's table (views.h); not stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/panels/bubble/bubble_driver.h"
#include "korvid/ui/panels/bubble/bubble_view.h"
#include "korvid/ui/panels/common/dom_row.h"
#include "korvid/ui/panels/bubble/model.h"

namespace korvid::ui::panels::bubble {

struct SplitterDrag {
  uint8_t splitter = 0;     // 0 footprint | prints, 1 prints | ladder, 2 the ladder's two columns
  ZoneShares start;    // at the grab, clamped
  ZoneShares current;  // follows the pointer
  uint64_t window_id = 0;   // workspace window
  bool narrow = false;
};

struct LengthDrag {
  uint64_t window_id = 0;
  float start = 0;    // the width or height at the grab
  float grab = 0;     // pointer minus the divider
  float current = 0;  // follows the pointer
};

struct ClickTracker {
  bool armed = false;
  uint8_t index = 0;
  uint64_t at_ms = 0;
};

struct OrderDrag {
  uint64_t start_row = 0, row = 0;
  uint64_t window_id = 0;
  uint32_t local_id = 0;
};

// What the per-frame driver holds: the model and the driver's row view of it.
struct BubbleFrameModel {
  BubbleDomModel dom;
  std::vector<BubbleRow> rows;
  std::vector<uint8_t> levels, icebergs;
  int64_t first_row = 0, last_row = 0;  // keys of the top and bottom rows
  std::optional<uint64_t> reference_time;
  int32_t row_shift = 0;
};
using BubbleRuntime = BubbleRuntimeOf<BubbleFrameModel, BubbleDomModelKey>;

// A footprint text's fit (size and width) kept by cell and side from frame to frame: the same
// text in the same room on the same text layer is not measured again.
struct FootprintFit {
  std::string text;
  float avail = 0, base = 0, cell_h = 0;
  float size = 0, width = 0;
  bool fits = false;
  bool valid = false;
};
struct FootprintFits {
  const void* context = nullptr;    // the text layer the widths came from
  std::vector<FootprintFit> cells;  // (row * columns + column) * 2 + side
};

struct BubbleInputState {
  std::optional<SplitterDrag> splitter_drag;
  std::optional<LengthDrag> column_drag;
  std::optional<LengthDrag> footer_drag;
  ClickTracker splitter_click, column_click, footer_click;
  std::optional<OrderDrag> order_drag;
  // Ruler, levels, keyboard cursor and hovered cell (the driver's view state, with its model,
  // scroll and anchor); `ruler_armed` is the tool switch, the ruler's points live in `view.ruler`.
  BubbleRuntime view;
  uint64_t scrolled_at_ms = 0;  // the last wheel scroll, for the return to live
  BubbleProfileCache profile;
  common::DomCellCache ladder_cells;  // the ladder's finished cells, frame to frame
  FootprintFits footprint_fits;
  bool ruler_armed = false;
  bool cursor_by_key = false;
  uint64_t last_press_ms = 0;
  // The row the model marks as the reference (Home); the row prices are the panel view's
  // `row_values`, highest first.
  std::optional<uint64_t> reference_row;
  bool status_strip = true;  // the renderer shows the position strip
};

}  // namespace korvid::ui::panels::bubble
