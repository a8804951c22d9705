// The trading panel's geometry. Its drawing and its press handling both take every field,
// button and order row from these three functions with the same inputs, so they agree to the
// pixel. Lengths are logical pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/settings/panel_style.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::trading {

using render::Rect;

struct TradingPanelMetrics {
  float scale = 1;
  float font_size = 13;
  float small_font_size = 11;
};

inline constexpr size_t kTradingPanelOrderRows = 6;
// A notice takes up to this many lines of the panel's foot, its last one cut with "…".
inline constexpr size_t kTradingNoticeLines = 4;
// More of a notice than its lines can show is never laid out: it is cut to this many characters.
inline constexpr size_t kTradingNoticeChars = 400;

struct TradingPanelLayout {
  std::vector<Rect> order_rows;  // top to bottom, at most kTradingPanelOrderRows
  Rect title;
  Rect volume_label, volume_field, volume_minus, volume_plus, tif_button;
  Rect price_label, price_field, price_minus, price_plus, reduce_only_button, lock_button;
  // [row][0 BUY, 1 SELL]; rows: market, limit at the opposite quote, at the own quote, at the typed price.
  Rect order_buttons[4][2];
  Rect cancel_buys, cancel_sells, cancel_all;
  Rect protection_button, template_button;
  Rect position_line, info_box;
  Rect close_position, reverse_position;
  Rect orders_title;
  Rect cancel_selected, modify_selected;
  Rect confirm_mode_button;
  Rect status_line;
  float font_size = 13;
};

struct TradingPanelHit {
  enum class Kind : uint8_t {
    None,
    VolumeField,
    VolumeMinus,
    VolumePlus,
    PriceField,
    PriceMinus,
    PricePlus,
    TifButton,
    ReduceOnlyButton,
    LockButton,
    OrderButton,  // row, side
    CancelSide,   // side
    CancelAll,
    ProtectionButton,
    TemplateButton,
    ClosePosition,
    ReversePosition,
    OrderRow,  // index
    CancelSelected,
    ModifySelected,
    ConfirmModeButton,
  };
  Kind kind = Kind::None;
  uint8_t row = 0;   // order button: 0 market .. 3 typed price
  uint8_t side = 0;  // 0 BUY, 1 SELL
  size_t index = 0;  // order row
  friend bool operator==(const TradingPanelHit&, const TradingPanelHit&) = default;
};

// The order buttons' texts by row (market, limit at the far side, limit at the near side, typed
// price) and side (BUY, SELL): drawn on the buttons and named in the accessibility tree.
inline constexpr const char* kOrderButtonLabels[4][2] = {{"▲ Маркет", "▼ Маркет"},
                                                         {"▲ Лимит · Ask", "▼ Лимит · Bid"},
                                                         {"▲ Лимит · Bid", "▼ Лимит · Ask"},
                                                         {"▲ Лимит · цена", "▼ Лимит · цена"}};

TradingPanelMetrics trading_panel_metrics(const settings::PanelStyle& style, float content_width);
// None when the content is narrower than 404 or lower than 520 scaled pixels. `rows_wanted` is
// the number of live orders of the panel's snapshot before its list was cut; `notice_lines`
// (1 to kTradingNoticeLines) the status line's lines, which lift the foot's buttons above them.
std::optional<TradingPanelLayout> trading_panel_layout(const Rect& content, const TradingPanelMetrics& metrics,
                                                       size_t rows_wanted, size_t notice_lines = 1);
// Edges count as inside; the first element in the fixed order wins.
TradingPanelHit trading_panel_hit(const TradingPanelLayout& layout, float x, float y);

}  // namespace korvid::ui::panels::trading
