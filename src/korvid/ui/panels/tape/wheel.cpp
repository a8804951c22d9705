/*
 * Turns a wheel movement into a new pixel scroll for one tape panel. The panel is first measured
 * with the zoomed layout that the drawing uses, and its prints are aggregated to count the rows;
 * the offset is then moved and clamped to those rows. The result stays in the panel's view, where
 * the next turn starts from it.
 */
#include "korvid/ui/panels/tape/wheel.h"

#include <optional>

#include "korvid/core/tape_rows.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/laid_out.h"
#include "korvid/ui/panels/tape/layout.h"
#include "korvid/ui/panels/tape/views.h"

namespace korvid::ui::panels::tape {
namespace {

// The tape's row height at its last width and its number of built rows; none without them.
struct TapeWheel {
  float row_height = 18;
  uint64_t rows = 0;
  uint64_t visible = 0;
};
std::optional<TapeWheel> tape_wheel_context(kit::UiContext& ui, uint64_t panel) {
  return common::with_laid_out_panel(ui, panel,
                                     [&](const render::Rect& content, const settings::Settings& s,
                                         const model::Workspace& ws, const model::PanelState& p) {
                                       const settings::TapePanelSettings eff = model::effective_tape_settings(p, s);
                                       // The zoom matters here because the row height comes from
                                       // the layout; the aggregation below reads the settings
                                       // before zoom.
                                       const TapeLayout layout = tape_layout(content.w, tape_zoomed(eff));
                                       TapeWheel out{layout.row_height, 0, 0};
                                       {
                                         // The read guard lives only in this inner block, so the
                                         // store is released before the list layout is computed.
                                         auto store = ui.shared_handles().market_store->read();
                                         // With a poisoned store or no instrument the row count
                                         // stays 0, but the row height is still returned.
                                         if (!store.poisoned()) {
                                           if (const core::MarketState* m = kit::panel_instrument(s, ws, *store, p))
                                             out.rows = core::tape_aggregate_prints(*m, eff.tape, eff.tape.aggregate_window_ms, eff.tape.aggregate_enabled).size();
                                         }
                                       }
                                       // Only the visible count is taken from this layout, so a
                                       // scroll of 0 is passed.
                                       out.visible = tape_list_layout(content, layout, out.rows, 0).visible;
                                       return out;
                                     });
}

}  // namespace

void tape_wheel(kit::UiContext& ui, TapeViews& views, uint64_t panel, float d, float speed, float font) {
  // The tape clamps with its own rows, so the oldest built row stays in reach.
  const std::optional<TapeWheel> t = tape_wheel_context(ui, panel);
  TapePanelView& r = views[panel];
  // Without a layout, the font size stands in for the row height.
  const float row = t ? t->row_height : font;
  const float next = input::wheel_pixel_offset(r.scroll, d, speed, row);
  // Without a layout there is no row count to clamp to, so the offset is kept as computed; a later
  // turn that finds the layout clamps it.
  r.scroll = t ? input::tape_scroll_clamp(next, row, t->rows, t->visible) : next;
}

}  // namespace korvid::ui::panels::tape
