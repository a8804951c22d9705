// The tape's wheel: pixel scroll, clamped to the tape's own rows.
#pragma once

#include <cstdint>

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::panels::tape {

struct TapeViews;

// A wheel turn of `d` notches over tape `panel` at `speed`; `font` is the row height when the
// tape has not been laid out yet.
void tape_wheel(kit::UiContext& ui, TapeViews& views, uint64_t panel, float d, float speed, float font);

}  // namespace korvid::ui::panels::tape
