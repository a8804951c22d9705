#include "korvid/ui/panels/bubble/views.h"

namespace korvid::ui::panels::bubble {

void bubble_view_follow_live(BubblePanelView& v) {
  v.input.view.anchor_row.reset();
  v.input.view.manual_row_scroll = 0;
  v.input.view.scrolled_by_user = false;
}

}  // namespace korvid::ui::panels::bubble
