// What a press, a named key and typed text do to a screener panel's state; the caller holds
// the locks, saves the favourites and opens the rows the outcome names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/panels/screener/layout.h"

namespace korvid::ui::panels::screener {

struct ScreenerOutcome {
  bool handled = false;
  bool redraw = true;
  std::optional<size_t> toggle_favourite;  // a row of the view
  std::optional<size_t> open_row;          // a row of the view, opened as a chart
};

ScreenerOutcome screener_press(ScreenerState& s, const ScreenerView& v, const ScreenerHit& hit, float x, Instant now);

enum class ScreenerKey : uint8_t { Enter, Down, Up, PageDown, PageUp, End, Home, Escape, Backspace, Other };
ScreenerKey screener_key_of(const kit::KeyEvent& e);

// A named key on the panel under the pointer.
ScreenerOutcome screener_key(ScreenerState& s, const ScreenerView& v, ScreenerKey key);
// A key while the panel's search is focused (the caller checks the focus): typed text goes into
// the search, the list keys move the selection.
ScreenerOutcome screener_text(ScreenerState& s, const ScreenerView& v, const kit::KeyEvent& e, uint32_t modifiers);

// The right press menu of a row: open the row's instrument as a DOM, bubble DOM, tape or
// chart (row i opens as i).
inline constexpr std::array<std::string_view, 4> kScreenerRowMenu = {"Классический стакан", "Bubble стакан",
                                                                      "Лента сделок", "График"};
// The row of the view a right press at (x, y) opens the menu for; none off the rows.
std::optional<size_t> screener_menu_row(const ScreenerView& v, float x, float y);

// The resize drag: the column's width follows the pointer, within 44 and 320.
void screener_drag_to(ScreenerState& s, float x);

}  // namespace korvid::ui::panels::screener
