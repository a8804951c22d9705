// OS windows follow the workspace windows: each workspace window without an OS window gets
// one, created hidden and borderless, sized and placed from its stored geometry or its
// content, given its surface and accessibility adapter, drawn once and then shown. The tables
// and placement sums are plain functions so they can be checked without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/app_sections.h"
#include "korvid/ui/model/workspace.h"

struct SDL_Window;

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct WindowLayerState;

// A monitor's rectangle in physical pixels (here: the display's usable bounds).
struct MonitorRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  bool contains(double px, double py) const;
  friend bool operator==(const MonitorRect&, const MonitorRect&) = default;
};

struct SizeF {
  double width = 0, height = 0;
  friend bool operator==(const SizeF&, const SizeF&) = default;
};

// "KORVID" for the main window and an unnamed child, else "KORVID — " + name.
std::string os_window_title(bool child, const std::string& name);

// The stored geometry a new window may use: NaN and out-of-range values refuse the record.
bool main_geometry_accepted(const settings::MainWindowGeometry& g);
bool child_geometry_accepted(const model::WindowGeometry& g);

// By content, first matching row wins.
SizeF child_default_size(const model::PanelMap& panels);
std::optional<SizeF> content_minimum(const model::PanelMap& panels);

struct Pos {
  int32_t x = 0, y = 0;
  friend bool operator==(const Pos&, const Pos&) = default;
};

// Clamps a window position of a window `w` wide into the monitor: at least 80 px of it on the
// monitor horizontally, its top within [top, bottom − 40].
Pos clamp_into_monitor(int64_t x, int64_t y, int64_t w, const MonitorRect& m);

// The monitor of a point: the first containing it, else the primary, else the first.
std::optional<MonitorRect> monitor_at(const std::vector<MonitorRect>& monitors, const std::optional<MonitorRect>& primary,
                                      double x, double y);

// Cascade below and right of the anchor: k dialog windows already on that monitor.
Pos placement_cascade(Pos anchor, uint32_t anchor_w, uint32_t anchor_h, double anchor_scale, uint32_t k, uint32_t w,
                      const MonitorRect& monitor);
// Centred in the monitor, then clamped as above.
Pos placement_centred(uint32_t w, uint32_t h, const MonitorRect& monitor);
// A dialog window's place from the one above: a window w x h that fits the work area is moved
// wholly into it (its buttons must be reachable); one that does not goes to its top-left.
Pos dialog_into_work_area(Pos p, uint32_t w, uint32_t h, const MonitorRect& area);

// The main window's work-area clamp: none when it is inside (or the area is empty), else the
// new position and size.
struct ClampResult {
  Pos pos;
  uint32_t width = 0, height = 0;
  friend bool operator==(const ClampResult&, const ClampResult&) = default;
};
std::optional<ClampResult> work_area_clamp(Pos pos, uint32_t w, uint32_t h, const MonitorRect& area);

// Creates, places and shows the OS windows the workspace lacks; refreshes the monitors and the
// title-bar flags; closes the window-name editor of a window that is gone. It never closes an
// OS window: the close paths do that when they remove a workspace window.
void sync_os_windows(kit::UiContext& ui, WindowLayerState& layer);

// Raises an OS window (during its own event it is out of the registry: its SDL window comes
// with it). A window that is no dialog takes the open dialogs up over it, so that none is left
// hidden under the window it belongs to (without a window manager nothing else keeps them up).
void raise_window_with_dialogs(kit::UiContext& ui, WindowLayerState& layer, SDL_Window* window, uint64_t os_id);

}  // namespace korvid::ui::app
