// The DOM ladder's wheel: one row a notch, held within the rows the ladder builds.
#pragma once

#include <cstdint>

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::dom {

struct DomViews;

// A wheel turn of `d` notches over DOM `panel` at `speed` rows a notch; `font` is the row
// height when the ladder has not been laid out yet.
void dom_wheel(kit::UiContext& ui, DomViews& views, uint64_t panel, float d, float speed, float font);

}  // namespace korvid::ui::panels::dom
