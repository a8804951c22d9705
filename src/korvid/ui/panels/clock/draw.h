// The clock panel drawn from the shared clock settings: the time, or the chosen exchanges as
// tiles with their local time or as dials of their trading cycle. Immediate mode: nothing is
// kept between frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korvid/settings/clock.h"
#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::panels::clock {

using render::Rect;

// n (offset, size) pairs over a length with gaps; n 0 counts as 1.
std::vector<std::pair<float, float>> split_equal(float length, size_t n, float gap);

// Where the sessions mode puts its header line and cells.
struct ClockCells {
  bool header = false;
  Rect header_rect;
  bool dials = false;
  std::vector<Rect> cells;  // the first cells.size() exchanges of the list
};
ClockCells clock_cells(const settings::ClockSettings& s, const Rect& content);

void draw_text_in_rect(const Rect& r, std::string_view text, float size, render::PackedRgba color, bool monospace,
                       bool right, render::TextContext& ctx);

// `now` in Unix seconds (before 1970 counts as 0).
void clock_panel_render(const settings::ClockSettings& s, const Rect& content, const render::UiMetrics& m,
                        int64_t now, render::DrawList& list, render::TextContext& text);

// The sessions mode in two steps: each shown exchange's state at `now` (the zones asked), then
// the cells drawn from those states.
std::vector<common::ExchangeStatus> clock_states(const settings::ClockSettings& s, const ClockCells& cells, int64_t now);
void clock_sessions_render(const settings::ClockSettings& s, const ClockCells& cells, const render::UiMetrics& m,
                           int64_t now, const std::vector<common::ExchangeStatus>& states, render::DrawList& list,
                           render::TextContext& text);

// What the panel shows, as (name, rectangle) for the accessibility tree: the time, or each
// shown exchange with its state.
std::vector<std::pair<std::string, Rect>> clock_nodes(const settings::ClockSettings& s, const Rect& content,
                                                      int64_t now);

}  // namespace korvid::ui::panels::clock
