// The drawing properties window: one layout for its drawing, its click zones and its
// accessibility rows; the draw only pushes. It shows and edits a copy of one drawing (the
// application's pending edit); ОК writes the copy back, Отмена drops it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/panels/common/chart_drawing.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::drawing_properties {

using panels::common::ChartDrawing;
using render::Rect;

inline constexpr float kMinWidth = 320, kMinHeight = 332;
inline constexpr size_t kRows = 9;
// Whether a body of `content` is drawn: below 320 x 332 it is blank and takes no press.
inline bool drawing_properties_drawn(const Rect& content) { return content.w >= kMinWidth && content.h >= kMinHeight; }
inline constexpr size_t kTextMaxChars = 80;

// Row labels: Цвет, Толщина, Линия, Заливка, Заблокировать, Скрыть, Текст, Шаг профиля, Сторона баров.
extern const std::array<std::string_view, kRows> kRowLabels;

struct DrawingPropertiesLayout {
  Rect title;
  std::array<Rect, kRows> rows{};      // zero-sized for a row the kind lacks
  std::array<Rect, kRows> controls{};  // the right-hand 150 px of each row
  std::array<std::optional<Rect>, kRows> minus{}, plus{};  // rows 1, 3 and 7
  Rect ok, cancel;
};

bool row_exists(panels::common::DrawingKind kind, size_t row);
DrawingPropertiesLayout drawing_properties_layout(const Rect& content, panels::common::DrawingKind kind);

// Click zones: 0 colour, 1/2 width −/+, 3 line style, 4/5 fill −/+, 6/7 profile step −/+,
// 8 locked, 9 hidden, 10 text, 11 profile side, 12 ОК, 13 Отмена, 14 nothing.
inline constexpr uint8_t kZoneOk = 12, kZoneCancel = 13, kZoneNone = 14;
uint8_t drawing_properties_hit(const Rect& content, panels::common::DrawingKind kind, float x, float y);
// The copy after a click on zones 1 to 9 and 11 (other zones leave it as it is).
ChartDrawing drawing_properties_edit(uint8_t zone, const ChartDrawing& d);

// The text row's field, `typing` while it is open (a Text drawing's zone 10 opens it).
inline constexpr uint8_t kZoneText = 10;
// Opens the field on the drawing's text; false when the kind has no text row or it is open.
bool drawing_properties_text_open(std::optional<std::string>& typing, const ChartDrawing& d);
// Ends the field: its trimmed text becomes the drawing's (none when empty).
void drawing_properties_text_apply(std::optional<std::string>& typing, ChartDrawing& d);
// A key while the field is open: Escape drops it (the text stays as it was), Enter applies it,
// Backspace takes the last character, a printable character is appended up to 80 characters.
struct TextKey {
  uint32_t character = 0;
  bool backspace = false, escape = false, enter = false;
};
void drawing_properties_text_key(std::optional<std::string>& typing, ChartDrawing& d, const TextKey& k);

// The value texts of the rows as shown (and named in the accessibility tree).
std::string drawing_properties_value(size_t row, const ChartDrawing& d);

// The accessibility nodes of the rows, on the same layout: each existing row's value as a
// label ("Толщина: 1.5"), and its click zones as buttons ("Толщина: −", "Толщина: +",
// "Цвет", "Линия", ...), each with the zone a press there gives.
struct PropertiesNode {
  std::string name;
  Rect rect;
  uint8_t zone = kZoneNone;  // kZoneNone for a label, unless `row`
  bool row = false;          // a property row: a control even where only its steppers press
};
std::vector<PropertiesNode> drawing_properties_nodes(const Rect& content, const ChartDrawing& d);

// What the window shows of the pending edit.
struct PropertiesView {
  const ChartDrawing& drawing;
  std::optional<std::string> typing;  // the text being typed, while the text row edits
  bool focused = false;
};

// The text centred in the rect by the width measure and the font size.
void push_text_centered_in_rect(render::TextContext& text, std::string_view s, const Rect& r, float font_size,
                                render::PackedRgba color);
void draw_drawing_properties(const PropertiesView& edit, const Rect& content, const render::UiMetrics& theme, float px,
                             float py, float font_size, int64_t unix_ms, render::DrawList& list,
                             render::TextContext& text);

}  // namespace korvid::ui::dialogs::drawing_properties
