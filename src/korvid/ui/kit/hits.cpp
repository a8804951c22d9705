#include "korvid/ui/kit/hits.h"

#include <algorithm>

#include "korvid/ui/dock/popup.h"

namespace korvid::ui::kit {

PopupPlacement popup_menu_place(const Rect& anchor, float requested_width, float height, const Rect& container) {
  const float w = std::min(requested_width, std::max(container.w - 8, 1.0f));
  return {anchor, container, dock::popup_place_in_rect(anchor.x, anchor.y, w, height, container)};
}

Rect submenu_place(const Rect& menu, float item_top, float height, const Rect& c) {
  const float w = menu.w;
  const float left = c.x + 4, right = c.x + c.w - 4, top = c.y + 4, bottom = c.y + c.h - 4;
  float x = menu.x + menu.w;
  if (x + w > right) x = menu.x - w;
  float y = item_top;
  if (y + height > bottom) y = bottom - height;
  x = std::clamp(x, left, std::max(right - w, left));
  y = std::clamp(y, top, std::max(bottom - height, top));
  return {x, y, w, height};
}

}  // namespace korvid::ui::kit
