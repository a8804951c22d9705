// The order-confirm dialog drawn into a window's draw list and text queue, on the same
// geometry its press handling hit-tests. Immediate mode.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "korvid/trading/panel_snapshot.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dialogs::order_confirm {

namespace kt = korvid::trading;
using render::Rect;

// What the dialog shows of the waiting order.
struct ConfirmContent {
  std::string title;
  std::vector<std::string> lines;     // every line, before the dialog cuts them
  std::optional<std::string> notice;  // the venue note; none: the demo notice
  bool one_click = false;
  bool last_line_warns = false;  // the last line is a warning (a stale book), in the warning colour
};

// The order's lines: symbol, side and kind, trigger, price, volume, time in force, then the
// extra line; the fewer lines of a modify or cancel. Prices as the ladder writes them with the
// instrument's `price_decimals`, when known.
std::vector<std::string> trade_confirm_lines(const kt::OrderAction& action, const std::optional<std::string>& extra,
                                             std::optional<uint8_t> price_decimals = std::nullopt);
// The lines the form shows: where the order goes first, then the order's own lines, then the
// stale book's warning.
std::vector<std::string> trade_confirm_shown_lines(const std::string& venue, const kt::OrderAction& action,
                                                   const std::optional<std::string>& extra,
                                                   const std::optional<std::string>& stale = std::nullopt,
                                                   std::optional<uint8_t> price_decimals = std::nullopt);

// Where the dialog puts its parts in a content rect.
struct ConfirmGeometry {
  bool room = false;  // at least 380 x 240
  float line_top = 0, line_width = 0;
  size_t lines_fit = 0;
  Rect check_box;
  Rect confirm_button, cancel_button;
  float notice_y = 0;  // the top of the notice's first line
};
// `notice_lines`: how many lines the wrapped notice takes (1 or 2); the order's lines end above it.
ConfirmGeometry trade_confirm_geometry(const Rect& content, size_t notice_lines = 1);

// True when the dialog can show the whole order: room and every line drawn.
bool trade_confirm_whole(const ConfirmGeometry& g, size_t lines);

inline constexpr const char* kDemoNotice = "Заявка уйдёт на демо-счёт (Sim), не брокеру";

// Draws the dialog; "Подтвердить" is disabled when not every line fits. Returns whether the
// whole order was drawn.
bool trade_confirm_render(const ConfirmContent& c, const Rect& content, const render::UiMetrics& m,
                          float font_size_large, float px, float py, render::DrawList& list,
                          render::TextContext& text);

}  // namespace korvid::ui::dialogs::order_confirm
