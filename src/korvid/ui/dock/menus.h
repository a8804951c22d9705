// Popups of the frame drawn on the overlay pass: the panel menu under a header's gear and the
// main window's window-type list. Drawing, the pointer-ownership rect and the click share the
// geometry functions here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

using render::Rect;

// The shared popup look: three soft shadows, a 1-px border and the fill.
void popup_frame_push(render::DrawList& list, const Rect& r, const render::UiMetrics& m, render::PackedRgba fill);

enum class PanelMenuEntry : uint8_t {
  OpenSettings = 0,
  TradingModule = 1,
  HeaderToggle = 2,
  ClustersToggle = 3,
  OrderPresetEntry = 4,
  OrderProfileEntry = 5,
  SaveProfile = 6,
  KeyBindings = 7,
};

struct PanelMenuView {
  std::optional<float> zoom;
  bool header_hidden = false;
  std::optional<bool> clusters;  // bubble DOM only
  bool trading_module = false;
  uint8_t order_preset = 255;  // 0..3, 255 absent
  std::optional<std::string> order_profile;
  // One bit per entry code: entries whose window is not there yet, drawn muted and inert.
  uint8_t disabled = 0;
};

inline bool panel_menu_entry_disabled(const PanelMenuView& v, PanelMenuEntry e) {
  return (v.disabled >> static_cast<uint8_t>(e)) & 1u;
}

inline constexpr float kPanelMenuWidth = 200.0f;
inline constexpr float kMenuRow = 22.0f;

std::vector<PanelMenuEntry> panel_menu_entries(const PanelMenuView& view);
std::string panel_menu_label(PanelMenuEntry e, const PanelMenuView& view);
// Hangs under the anchor, right edges aligned, kept 4 px inside the window.
Rect panel_menu_rect(const Rect& anchor, size_t entries, float window_w, float window_h);
// -1 outside the menu, 0 the zoom row, i for entry row i (from 1).
int panel_menu_row_at(const Rect& menu, float x, float y);
void panel_menu_render(const render::UiMetrics& m, float px, float py, const Rect& menu, const PanelMenuView& view,
                       render::DrawList& overlay, render::TextContext& text);

inline constexpr float kWindowTypeListWidth = 120.0f;
inline constexpr size_t kWindowTypeRows = 11;
// The list under the toolbar button `anchor` (main window only).
Rect window_type_list_rect(const Rect& anchor);
// The row (the panel kind 0..10) under a click, none outside the rows.
std::optional<uint8_t> window_type_list_row_at(const Rect& list, float x, float y);
void window_type_list_render(const render::UiMetrics& m, float px, float py, const Rect& list,
                             render::DrawList& overlay, render::TextContext& text);

}  // namespace korvid::ui::dock
