// What a press, a named key and typed text do to a screener panel's state; the caller holds
// the locks, saves the favourites and opens the rows the outcome names.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/screener/layout.h"

namespace korvid::ui::panels::screener {

struct ScreenerOutcome {
  bool handled = false;
  bool redraw = true;
  std::optional<size_t> toggle_favourite;  // a row of the view
  std::optional<size_t> open_row;          // a row of the view, opened as a chart
};

inline constexpr int64_t kDoublePressMs = 400;

ScreenerOutcome screener_press(ScreenerState& s, const ScreenerView& v, const ScreenerHit& hit, float x, Instant now);

enum class ScreenerKey : uint8_t { Enter, Down, Up, PageDown, PageUp, End, Home, Escape, Backspace, Other };
ScreenerKey screener_key_of(const kit::KeyEvent& e);

// A named key on the panel under the pointer.
ScreenerOutcome screener_key(ScreenerState& s, const ScreenerView& v, ScreenerKey key);
// A key while the panel's search is focused (the caller checks the focus): typed text goes into
// the search, the list keys move the selection.
ScreenerOutcome screener_text(ScreenerState& s, const ScreenerView& v, const kit::KeyEvent& e, uint32_t modifiers);

// The resize drag: the column's width follows the pointer, within 44 and 320.
void screener_drag_to(ScreenerState& s, float x);

}  // namespace korvid::ui::panels::screener
