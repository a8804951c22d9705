// The tooltip that names the header button under a resting pointer, drawn in the overlay
// layer below the header strip (above it when there is no room below).
#pragma once

#include <optional>
#include <string_view>

#include "korvid/ui/dock/header_layout.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

struct HeaderTooltip {
  Rect cell;
  std::string_view label;
};

std::optional<HeaderTooltip> header_button_tooltip(const HeaderLayout& layout, float px, float py);
void draw_tooltip(const HeaderTooltip& tip, float pointer_x, const Rect& area, const render::UiMetrics& m,
                  render::DrawList& overlay, render::TextContext& text);

}  // namespace korvid::ui::dock
