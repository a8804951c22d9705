// The colour picker dialog: one picker at a time, editing one colour (its ColorTarget) as
// hue, saturation, value and alpha. One layout serves the drawing, the press hit test and the
// drags; the operations here change the picker's own state only, the application writes the
// colour where it lives (OK / Enter) and closes the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/kit/color_fields.h"
#include "korvid/ui/kit/color_target.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::color_picker {

using render::PackedRgba;
using render::Rect;

enum class PickerTarget : uint8_t { None, Panel, Global };

inline constexpr uint8_t kDragSquare = 0, kDragHue = 1, kDragAlpha = 2, kDragNone = 255;

struct ColorPickerState {
  uint64_t panel = 0;                        // the picker's own panel (kind 13)
  PickerTarget target = PickerTarget::None;  // None: closed
  uint64_t target_panel = 0;                 // target Panel: whose colour
  kit::ColorTarget color_target;
  kit::ColorPickerFields fields;             // hue, saturation, value, alpha, the typed field
  std::vector<PackedRgba> recent;            // newest first, at most 8
  uint8_t drag = kDragNone;
  bool open() const { return target != PickerTarget::None; }
};

// The 24 presets, two rows of 12.
extern const std::array<PackedRgba, 24> kPresets;

// Opens (or retargets, keeping the recent list) the picker on a colour.
void picker_retarget(ColorPickerState& s, PickerTarget target, uint64_t target_panel, kit::ColorTarget ct,
                     PackedRgba initial);
PackedRgba picker_color(const ColorPickerState& s);

struct ColorPickerLayout {
  Rect panel, square, alpha_bar, alpha_field, hue_bar, hue_label, preview, hex_label, hex_field;
  std::array<Rect, 3> channel_labels{}, channel_fields{};  // R, G, B
  Rect recent_label, presets_label;
  std::array<Rect, 8> recent{};
  std::array<Rect, 24> presets{};
  Rect button_bar, cancel, ok;
};
ColorPickerLayout color_picker_layout(const Rect& content);

enum class PickerHit : uint8_t {
  Outside, Ok, Cancel, Square, AlphaBar, AlphaField, HueBar, HexField, RedField, GreenField, BlueField, Recent,
  Preset, Inside
};
struct PickerHitResult {
  PickerHit hit = PickerHit::Outside;
  size_t index = 0;
};
PickerHitResult color_picker_hit(const ColorPickerLayout& l, float x, float y, size_t recent_count);

// What a press asks of the application after the picker's own state changed.
enum class PickerAction : uint8_t { None, Apply, Close };
// A press at (x, y) in the picker's content: commits an open field first, then by element.
// Not handled (nullopt) outside the panel.
std::optional<PickerAction> picker_press(ColorPickerState& s, const Rect& content, float x, float y);
// The cursor moved with the left button held: the dragged control follows it.
bool picker_drag(ColorPickerState& s, const Rect& content, float x, float y);
// A key: Enter commits and asks Apply, Escape asks Close, Backspace and characters edit an
// open field. Nullopt when the key is not the picker's.
std::optional<PickerAction> picker_key(ColorPickerState& s, const kit::KeyEditInput& k);

// The accessible names of the controls, on the same layout.
struct PickerNode {
  std::string name;
  Rect rect;
};
std::vector<PickerNode> color_picker_nodes(const ColorPickerState& s, const Rect& content);

void color_picker_render(const ColorPickerState& s, const Rect& content, const render::UiMetrics& m, float px,
                         float py, uint64_t unix_ms, render::DrawList& list, render::TextContext& text);

}  // namespace korvid::ui::dialogs::color_picker
