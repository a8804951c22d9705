// The bubble DOM's geometry: the zone strip, the rows area with the footprint, prints and ladder
// zones, the statistics band, the status strip and the work block, the hit tests of a press
// over it and the zone a read-out box stays in. Drawing and the pointer handlers compute the
// same layout from the same inputs. Pure; lengths are logical pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "korvid/ui/panels/bubble/bubble_view.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::bubble {

using render::Rect;

struct BubbleLayoutInputs {
  float footprint_share = 0.42f, prints_share = 0.38f, ladder_share = 0.27f, price_share = 0.42f;
  float work_block_h = 0;     // 0: 120
  float footprint_col_w = 0;  // 0: chosen by the renderer
  float footer_h = 0;         // 0: automatic
  uint8_t show_clusters = 0;  // 0 auto, 1 always, 2 never
  bool collapse_footprint = false, collapse_prints = false;
  uint8_t price_side = 0;  // 0 right, 1 left
  bool status_strip = true;
};

struct BubbleDomLayout {
  Rect content, header, status_strip;
  uint64_t rows_fit = 1, rows_used = 1, rows_shown = 0;
  float rows_start_y = 0, rows_block_h = 0;
  float rows_top = 0, rows_h = 1, rows_bottom = 0;
  float footprint_x = 0, footprint_w = 0, footprint_col_w = 0;
  float prints_x = 0, prints_w = 0;
  float volume_x = 0, volume_w = 0, price_x = 0, price_w = 0;
  float ladder_right = 0;
  float divider_footprint = 0, divider_ladder = 0, divider_price = 0;
  float stats_y = 0, stats_h = 0;
  Rect work_block;
  float row_pitch = 20;
  uint8_t price_side = 0;
  bool footprint_collapsed = false, prints_collapsed = false, footprint_shown = false, narrow = false;
};

// `row_count` 0 fills the rows area.
BubbleDomLayout bubble_dom_layout(const Rect& content, float row_height, const BubbleLayoutInputs& in,
                                  uint64_t row_count);

// ---- hit tests ----

// The zone under x: 0 footprint, 1 prints, 2 the volume column, 3 the price column (the two
// swapped when the price column is on the left).
uint8_t bubble_zone_under(const BubbleDomLayout& l, float x);
// Footprint columns that fit, capped by `footprint_columns` (1..9; otherwise 10).
uint32_t bubble_footprint_columns_visible(const BubbleDomLayout& l, float cluster_font_px, uint32_t footprint_columns);

// The position or a working order on its ladder row.
struct BubbleOrderMarker {
  std::string label;
  uint8_t kind = 1;  // 0 the position, 1 an order
  uint32_t local_id = 0;
  uint64_t row = 0;
  double quantity = 0;
  double price = 0;
  bool picked = false;
  uint8_t side = 0;  // 0 buy (long), 1 sell (short), 2 both book columns
  uint8_t role = 0;  // 0 plain order, 1 stop-loss leg, 2 take-profit leg, 3 position
};

struct BubbleBandRect {
  float x = 0, y = 0, w = 0, h = 0;
  size_t index = 0;  // into the marker list
  friend bool operator==(const BubbleBandRect&, const BubbleBandRect&) = default;
};

// One rect per marker whose row lies wholly inside the ladder, in marker order; markers of one
// row and book column share its height in list order.
std::vector<BubbleBandRect> order_band_rects(const BubbleDomLayout& l, const std::vector<BubbleOrderMarker>& markers);

// What a press at (x, y) inside the content hits, before any tool mode.
struct BubblePress {
  enum class Kind : uint8_t {
    Splitter,      // index 0..2
    DeadBand,      // beside splitter 2: a double-click check only
    Footer,        // the footer divider
    VolumeUnit,    // the block's top strip: index 0 lots, 1 money
    VolumeEntry,   // index 0..4
    ColumnDivider, // the last footprint column's left edge
    Zone,          // the zone band or a collapsed stub: index the zone
    StatusStrip,
    Band,          // index into the band rects
    Row,           // index the row, sell for the right column
    Other,
  };
  Kind kind = Kind::Other;
  uint64_t index = 0;
  bool sell = false;
};
BubblePress bubble_press_hit(const BubbleDomLayout& l, float x, float y, uint32_t footprint_columns_visible,
                             const std::vector<BubbleBandRect>& bands);

// The row under y: inside [rows_start_y, rows_bottom) and below `rows_shown`.
std::optional<uint64_t> bubble_row_at(const BubbleDomLayout& l, float y);

// The cell under (x, y) for the hover: row, column (10 - K + i in the footprint, 9 elsewhere),
// zone (0 footprint, 1 prints, 2 and 3 the ladder columns, 4 outside the body) and the
// ladder side: `kind` holds the zone, `tag` the side (0, 1; 2 none).
// None off the rows or below `rows`.
std::optional<HoverKey> bubble_hover_at(const BubbleDomLayout& l, float x, float y, uint64_t rows,
                                             uint32_t footprint_columns_visible);

// ---- read-out placement ----

// What the tooltip area reads of the bubble-DOM layout (the drawing fills it from the full one).
struct BubbleColumnsView {
  Rect panel;
  float top = 0, header_height = 0, body_bottom = 0;
  float footprint_x = 0, footprint_w = 0, prints_x = 0, prints_w = 0;
  bool footprint_shown = false, footprint_enabled = false, prints_shown = false;
  float b1 = 0, b2 = 0, b3 = 0;  // column boundaries
  std::uint8_t side = 0;         // side selector
};
Rect bubble_dom_tooltip_area(const BubbleColumnsView& l, float anchor_x, float tooltip_w);

// The font of the columns: the largest size, shrunk until columns of these many characters fit
// `available` px, not below 9 (a largest size under 9 is kept).
float bubble_column_split(float available, float largest, std::span<const std::uint64_t> column_chars);
// Where a read-out box of bw x bh goes beside the pointer (px, py), kept 4 px inside `area`.
std::pair<float, float> place_hover_box(const Rect& area, float px, float py, float bw, float bh);

}  // namespace korvid::ui::panels::bubble
