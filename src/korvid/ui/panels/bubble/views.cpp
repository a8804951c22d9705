/*
 * Resets per-panel ladder state: one function drops the user's row scroll, the other empties the
 * hover key and skips ids that have no stored view.
 */
#include "korvid/ui/panels/bubble/views.h"

#include "korvid/ui/panels/bubble/bubble_view.h"

namespace korvid::ui::panels::bubble {

void bubble_view_follow_live(BubblePanelView& v) {
  v.input.view.anchor_row.reset();
  v.input.view.manual_row_scroll = 0;
  v.input.view.scrolled_by_user = false;
}

void bubble_clear_hover(BubbleViews& views, std::span<const uint64_t> bubbles) {
  for (uint64_t id : bubbles)
    if (BubblePanelView* v = views.find(id)) (void)runtime_set_hover_key(v->input.view, HoverKey{});
}

}  // namespace korvid::ui::panels::bubble
