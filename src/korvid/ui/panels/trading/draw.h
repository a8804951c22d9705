// The trading panel and the order-confirmation dialog drawn into a window's draw list and text
// queue, on the same geometry their press handling hit-tests. Immediate mode: each call draws
// this frame from the state it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/trading.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::trading {

namespace kt = ui::trading;

// The panel's own fields this frame.
struct TradingPanelFields {
  std::string volume_text, price_text;
  bool locked = false;
  uint8_t focus = 2;  // 0 volume, 1 price, 2 none
  std::optional<std::string> notice;
  bool notice_ok = false;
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

// "Мало места для панели Трейдер" when the layout gives none.
void trading_panel_render(const TradingPanelFrame& f, const Rect& content, const render::UiMetrics& m,
                          render::DrawList& list, render::TextContext& text);

// A 12-px box centred at the rect's left edge with its label 17 px in.
void draw_checkbox(const Rect& r, bool checked, std::string_view label, float size, const render::UiMetrics& m,
                   render::DrawList& list, render::TextContext& text);

// ---- confirmation dialog ----

// What the dialog shows of the waiting order.
struct ConfirmContent {
  std::string title;
  std::vector<std::string> lines;     // every line, before the dialog cuts them
  std::optional<std::string> notice;  // the venue note; none: the demo notice
  bool one_click = false;
};

// The order's lines: symbol, side and kind, trigger, price, volume, time in force, then the
// extra line; the fewer lines of a modify or cancel.
std::vector<std::string> trade_confirm_lines(const kt::OrderAction& action, const std::optional<std::string>& extra);

// Where the dialog puts its parts in a content rect.
struct ConfirmGeometry {
  bool room = false;  // at least 380 x 240
  float line_top = 0, line_width = 0;
  size_t lines_fit = 0;
  Rect check_box;
  Rect confirm_button, cancel_button;
  float notice_y = 0;
};
ConfirmGeometry trade_confirm_geometry(const Rect& content);

// True when the dialog can show the whole order: room and every line drawn.
bool trade_confirm_whole(const ConfirmGeometry& g, size_t lines);

inline constexpr const char* kDemoNotice = "Заявка уйдёт на демо-счёт (Sim), не брокеру";

// Draws the dialog; "Подтвердить" is disabled when not every line fits. Returns whether the
// whole order was drawn.
bool trade_confirm_render(const ConfirmContent& c, const Rect& content, const render::UiMetrics& m,
                          float font_size_large, float px, float py, render::DrawList& list,
                          render::TextContext& text);

}  // namespace korvid::ui::panels::trading
