// Access to the per-panel view state the App keeps in its dock state: runtimes created on
// first use, row hover marks, the last layout of a body, the panel under the pointer per
// window and the panel's notice line. Readers never
// create entries; nothing here fails or locks. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/dock/state.h"
#include "korvid/util/clock.h"

namespace korvid::ui::kit {

using PanelViewTables = dock::DockState;
using PanelRuntime = dock::PanelRuntime;
using PanelLayoutMetrics = render::PanelLayoutMetrics;
using PanelLayoutRecord = dock::PanelLayoutRecord;

PanelRuntime& panel_runtime_mut(PanelViewTables& t, std::uint64_t panel, const Clock& clock);
const PanelRuntime* panel_runtime_get(const PanelViewTables& t, std::uint64_t panel);

// The row metrics of a panel laid out at size `h` (18 when it is not a number above 0), in
// units of h / 18: fonts 13 and 11, row h, header band 18, paddings 6 and 4, the unit itself.
PanelLayoutMetrics panel_row_metrics_at(float h);
// What the panel's last frame laid out with when it left a record, else `panel_row_metrics_at`.
PanelLayoutMetrics panel_row_metrics(const PanelViewTables& t, std::uint64_t panel, float h);

// Replaces the panel's record as one unit.
void panel_layout_cache_put(PanelViewTables& t, std::uint64_t panel, const render::Rect& content,
                            const PanelLayoutMetrics& m);

// Marks rows 0 .. n-1: 1 for `hovered` when `flag`, 0 for every other row. A row is stamped
// only when its target changes, so its fade runs from that moment; a row first seen unlit
// counts as faded out long ago.
void row_hover_update(PanelViewTables& t, std::uint64_t panel, std::uint64_t hovered, bool flag, std::uint64_t n,
                      const Clock& clock);

// Some: the window's hovered panel; none: the window has none.
void window_hover_panel_set(PanelViewTables& t, std::uint64_t os_window, std::optional<std::uint64_t> panel);
std::optional<std::uint64_t> window_hover_panel(const PanelViewTables& t, std::uint64_t os_window);

// The panel's one-line notice. `put` is informational; `set` is a prompt or refusal.
void panel_notice_put(PanelViewTables& t, std::uint64_t panel, std::string text, const Clock& clock);
void panel_notice_set_flagged(PanelViewTables& t, std::uint64_t panel, std::string_view text, bool info,
                              const Clock& clock);
void panel_notice_set(PanelViewTables& t, std::uint64_t panel, std::string_view text, const Clock& clock);

}  // namespace korvid::ui::kit
