// The clock and timer settings page: its rows by target and mode, the edits each control makes
// to the global clock or timer record, the page geometry, its hit test and the named items the
// accessibility tree shows (GL-free; the drawing is in page_draw.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::clock {

using render::Rect;

inline constexpr uint8_t kPageClock = 6, kPageTimer = 7;
inline constexpr uint8_t kHitExchanges = 4, kHitClose = 25, kHitInside = 26, kHitOutside = 27;

std::string_view clock_timer_setting_name(uint8_t code);  // "SizePlus"

enum class RowKind : uint8_t { Choice = 0, Toggle = 1, Stepper = 2, Button = 3 };
struct ClockTimerRow {
  RowKind kind = RowKind::Choice;
  uint8_t first = 0, second = 0;
  friend bool operator==(const ClockTimerRow&, const ClockTimerRow&) = default;
};

std::vector<ClockTimerRow> clock_timer_settings_rows(uint8_t target, uint8_t clock_mode, uint8_t timer_mode);
std::string_view clock_timer_row_label(uint8_t target, const ClockTimerRow& row);
// The two segment labels of a choice row ("Время" / "Биржи").
std::pair<std::string_view, std::string_view> clock_timer_choice_labels(uint8_t first_code);
bool clock_timer_choice_active(uint8_t code, const settings::Settings& s);

struct ClockTimerPageRects {
  Rect page, body, footer, close;
};
ClockTimerPageRects clock_timer_page_rects(const Rect& page);

// Row i's control rectangles (those its kind has).
struct RowRects {
  float left = 0, right = 0, top = 0;  // L, S and R
  Rect minus, plus, chip, seg1, seg2, toggle_row;
};
RowRects clock_timer_row_rects(const ClockTimerPageRects& r, size_t i);

uint8_t clock_timer_settings_hit(uint8_t target, uint8_t clock_mode, uint8_t timer_mode, const ClockTimerPageRects& r,
                                 float x, float y);
// One edit of the live record; whether a value changed.
bool clock_timer_settings_edit(uint8_t code, settings::Settings& s);

struct PageItem {
  std::string text;
  Rect rect;
};
std::vector<PageItem> clock_timer_settings_layout(uint8_t target, uint8_t clock_mode, uint8_t timer_mode,
                                                  const ClockTimerPageRects& r);

// The timer's hint under the rows; empty for the clock.
std::string_view clock_timer_hint(uint8_t target, uint8_t timer_mode);

}  // namespace korvid::ui::panels::clock
