/*
 * Sizes and places a popup menu, leaving 8 px of container width free; containers under 9 px still
 * allow 1.
 */
#include "korvid/ui/kit/hits.h"

#include <algorithm>

#include "korvid/ui/dock/popup.h"

namespace korvid::ui::kit {

PopupPlacement popup_menu_place(const Rect& anchor, float requested_width, float height, const Rect& container) {
  const float w = std::min(requested_width, std::max(container.w - 8, 1.0f));
  return {anchor, container, dock::popup_place_in_rect(anchor.x, anchor.y, w, height, container)};
}

}  // namespace korvid::ui::kit
