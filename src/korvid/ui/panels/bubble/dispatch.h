// One frame of a bubble-DOM panel: the dispatch clamps the settings, runs the model driver,
// lays the panel out, builds the work block, hover, marker and ruler records and hands them to
// the render, which only pushes into the frame's lists. It also hands back the drawn rows'
// prices, so presses hit what was drawn. No application object here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/tape.h"
#include "korvid/ui/panels/bubble/layout.h"
#include "korvid/ui/panels/bubble/model.h"
#include "korvid/ui/panels/bubble/state.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::bubble {

struct SummaryPiece {
  std::string text;
  uint8_t tag = 0;  // 0 label, 1 value, 2 profit (coloured by its sign)
};
using SummaryLine = std::vector<SummaryPiece>;

struct WorkBlockInfo {
  std::optional<std::array<SummaryLine, 3>> summary;  // full, medium, short
  std::array<double, 10> volumes{};                   // five lots, five money values
  std::array<double, 5> money_quantities{};           // what each money value sends now; 0: no price
  std::string notice;
  bool notice_ok = true;
  bool money = false;
  uint8_t selected = 0;
};

struct RowHoverLabel {
  std::string title, detail;
  uint64_t row = 0;
  uint8_t side = 2;  // 0, 1; 2 none
};

struct RulerInfo {
  std::vector<texts::RibbonNotification> recent;  // newest first, at most four
  std::optional<std::string> hover_distance;
  BubbleRuler ruler;       // state and the two prices
  std::optional<std::string> text;
  std::vector<double> marked;   // the marked values, ascending
};
// The ruler's text between its two prices, and the hovered row's distance from the reference
// price, in steps of the tick (the ladder's fallback step without one) and percent.
void bubble_ruler_texts(RulerInfo& r, const settings::BubbleDomSettings& s, double tick_size,
                        std::optional<double> hovered_price, std::optional<double> reference);

// What the application lends one frame.
struct BubbleDomFrame {
  uint64_t panel_id = 0;
  std::string_view symbol;
  uint32_t tick_group = 1;
  Rect content;
  const settings::BubbleDomPanelSettings& settings;  // effective, style clamped
  const settings::DomPanelSettings& dom;             // the panel's effective DOM settings
  const settings::TapeSettings& tape;                // the print filter
  const core::MarketState* market = nullptr;
  const UiMetrics& theme;
  BubbleLayoutInputs layout_inputs;
  float pointer_x = -1e9f, pointer_y = -1e9f;
  bool pointer_inside = false;
  uint64_t now_ms = 0;  // wall clock, Unix ms
  uint8_t price_decimals = 2;
  bool replace_selected = false;  // an order is picked for replacement
  // The markers over these row prices (highest first); none: no bands.
  std::function<std::vector<BubbleOrderMarker>(const std::vector<double>&)> markers = {};
  WorkBlockInfo work = {};
};

struct BubbleDomFrameResult {
  BubbleDomLayout layout;
  std::vector<double> row_values;  // the drawn rows' prices, highest first
  std::optional<uint64_t> reference_row;
  bool built = false;  // the model was rebuilt this frame
};

// The position summary's price and its label by `position_price_method`: "discount" the entry
// price, "fair" the middle of the book, "last" the view's or last print's price, each falling
// back to the others in the method's order; 0 when none is positive and finite.
struct BubbleSummaryPrice {
  double price = 0;
  std::string_view label;  // "вход" for "discount", else "цена"
};
BubbleSummaryPrice bubble_summary_price(settings::PositionPriceMethod method, double entry,
                                        std::optional<double> last, std::optional<double> bid,
                                        std::optional<double> ask);

// The ladder rows' view of the effective DOM settings: its price and volume columns in the
// order of `price_side`, money mode, bold and the volume shortening of the bubble DOM.
settings::DomPanelSettings bubble_dom_row_view(const settings::DomPanelSettings& dom, const settings::BubbleDomSettings& s,
                                               uint64_t rows);
// The ladder font: `ladder_font_px`, else the normal font; in `auto` mode no larger than eight
// characters fit the narrower ladder column.
float bubble_ladder_font(const settings::BubbleDomSettings& s, float font_normal, const BubbleDomLayout& l);

// Rows asked of the model: `rows_fit`, at most 2 x min(fixed_depth, 1000) + 1.
uint64_t bubble_model_rows(uint64_t rows_fit, uint32_t fixed_depth);
// Footprint columns shown (the render's n): 0 when the zone is hidden or collapsed.
uint32_t bubble_columns_shown(const BubbleDomLayout& l, const settings::BubbleDomSettings& s);
// The hover label of a hovered ladder row.
RowHoverLabel bubble_hover_label(const BubbleDomModel& m, const HoverKey& hover, uint8_t price_decimals,
                                 bool replace_selected);

BubbleDomFrameResult bubble_dom_panel_dispatch(const BubbleDomFrame& f, BubbleInputState& st, DrawList& main,
                                               DrawList& overlay, PanelText text);

// ---- render ----

struct BubbleRenderInput {
  const BubbleDomModel& model;
  const settings::BubbleDomSettings& s;
  float row_height = 18, font_normal = 13, font_small = 11;
  const UiMetrics& theme;
  const BubbleDomLayout& layout;
  uint32_t columns = 0;
  float pointer_x = -1e9f, pointer_y = -1e9f;
  bool pointer_inside = false;
  HoverKey hover;
  const WorkBlockInfo& work;
  const RowHoverLabel& hover_label;
  const std::vector<BubbleOrderMarker>& markers;
  const RulerInfo& ruler;
  uint64_t now_ms = 0;
  // The ladder rows' DOM settings (its two columns and the bubble DOM's volume flags) and font.
  const settings::DomPanelSettings* dom_view = nullptr;
  float ladder_font = 13;
  common::DomCellCache* ladder_cells = nullptr;  // the panel's, kept between frames
  FootprintFits* footprint_fits = nullptr;
  // The keyboard's cell (row, column code), the flag that lets the bracket show and the one
  // that hides it (a drag owns the pointer).
  std::optional<std::pair<uint64_t, uint64_t>> keyboard_selection = std::nullopt;
  bool selection_marks = true;
  bool suppress_selection = false;
};

// How many bubbles the last call drew (for diagnostics and the scene).
uint32_t render_bubble_dom(const BubbleRenderInput& in, DrawList& main, DrawList& overlay, PanelText text);

// Bubble sizes: radius of a quantity by the size settings (20.133 sizes), and whether it is big.
struct BubbleSize {
  float r = 2;
  bool big = false;
};
BubbleSize bubble_radius(const settings::BubbleDomSettings& s, uint32_t qty, uint32_t scale, uint32_t max_qty);

}  // namespace korvid::ui::panels::bubble
