// The trading panel and the order-confirmation dialog drawn into a window's draw list and text
// queue, on the same geometry their press handling hit-tests. Immediate mode: each call draws
// this frame from the state it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/trading.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::trading {

namespace kt = korvid::trading;

// The panel's own fields this frame.
struct TradingPanelFields {
  std::string volume_text, price_text;
  bool locked = false;
  uint8_t focus = 2;  // 0 volume, 1 price, 2 none
  std::array<bool, 2> selected{};  // by field: its whole text is selected
  std::array<bool, 2> refused{};   // by field: it refused a key or paste since its text was last whole
  std::optional<std::string> notice;
  bool notice_ok = false;
  bool notice_warns = false;  // a result that carries a warning: the warning colour, ok or not
};

struct TradingPanelFrame {
  const TradingPanelFields& fields;
  const kt::PanelTradingView& view;
  const settings::TradingPanelSettings& effective;
  bool one_click = false;  // the trading section's confirm is "never"
  std::optional<uint32_t> selected;
  float px = -1, py = -1;
  int64_t now_ms = 0;  // the caret blinks on it
};

// The panel's layout with its notice wrapped at the status line's width (`lines`: the notice's
// lines, the last cut with "…"); without a text layer the notice keeps one line.
std::optional<TradingPanelLayout> trading_panel_layout_with_notice(const Rect& content, const TradingPanelMetrics& metrics,
                                                                   size_t rows_wanted, std::string_view notice,
                                                                   render::TextContext* text,
                                                                   std::vector<std::string>* lines = nullptr);

// "Мало места для панели Трейдер" when the layout gives none.
// The position box's first line: "Позиция 0", or the quantity and its average price.
std::string position_box_line(const kt::PanelTradingView& v);

// The line under "Защита": the legs' prices, the earlier run's legs nothing manages, the
// template's distances, or "Защита выключена"; `tone` says how it is inked.
enum class ProtectionLineTone : uint8_t { Muted, Text, Warning };
std::string protection_line(const kt::PanelTradingView& v, const settings::ProtectionConfig& p,
                            ProtectionLineTone* tone = nullptr);

void trading_panel_render(const TradingPanelFrame& f, const Rect& content, const render::UiMetrics& m,
                          render::DrawList& list, render::TextContext& text);

}  // namespace korvid::ui::panels::trading
