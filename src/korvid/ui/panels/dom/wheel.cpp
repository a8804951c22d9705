#include "korvid/ui/panels/dom/wheel.h"

#include <algorithm>
#include <optional>

#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/laid_out.h"
#include "korvid/ui/panels/dom/ladder.h"
#include "korvid/ui/panels/dom/ladder_rows.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/panels/dom/views.h"

namespace korvid::ui::panels::dom {
namespace {

// The ladder a DOM drew last: its row height, rows built and rows in view, and the anchor it
// drew with when it has none of its own.
struct DomWheel {
  float row_height = 18;
  uint64_t levels = 0;
  uint64_t visible = 0;
  std::optional<int64_t> centre;
};
std::optional<DomWheel> dom_wheel_context(kit::UiContext& ui, uint64_t panel) {
  auto out = common::with_laid_out_panel(
      ui, panel,
      [&](const render::Rect& content, const settings::Settings& s, const model::Workspace& ws,
          const model::PanelState& p) -> std::optional<DomWheel> {
        const settings::DomPanelSettings eff = model::effective_dom_settings(p, s);
        const common::DomLadderLayout l = common::dom_ladder_layout(content, eff, 0);
        const common::DomRowCount count = l.count;
        DomWheel w{l.row_h, count.n, count.fit, std::nullopt};
        if (!(w.row_height > 0) || w.levels == 0) return std::nullopt;
        auto store = ui.shared_handles().market_store->read();
        if (!store.poisoned()) {
          const core::MarketState* m = kit::panel_instrument(s, ws, *store, p);
          if (m != nullptr && !m->partial_book.asks.empty())
            w.centre = ladder_center_anchor(std::max<uint32_t>(p.tick_group, 1), m, count.n, count.fit);
        }
        return w;
      });
  return out ? *out : std::nullopt;
}

}  // namespace

void dom_wheel(kit::UiContext& ui, DomViews& views, uint64_t panel, float d, float speed, float font) {
  // Away from the user (d > 0) moves the ladder towards higher prices, one row a notch. Held
  // within the rows the ladder builds: past its first or last row the anchor moves instead,
  // so every row in view is a built row with the book's levels.
  const std::optional<DomWheel> w = dom_wheel_context(ui, panel);
  DomPanelView& r = views[panel];
  const float row = w ? w->row_height : font;
  const float next = input::wheel_pixel_offset(r.ladder_scroll, d, speed, row);
  if (!r.ladder_anchor && w) r.ladder_anchor = w->centre;
  if (r.ladder_anchor) {
    LadderScroll l = w ? ladder_scroll_normalize(next, *r.ladder_anchor, row, w->levels, w->visible)
                       : ladder_scroll_normalize(next, *r.ladder_anchor, row, UINT64_MAX / 2, 0);
    r.ladder_anchor = l.index;
    r.ladder_scroll = l.offset;
  } else {
    r.ladder_scroll = next;
  }
  // The dock frame holds the anchor back while this re-centre waits.
  (void)dom_view_mark_scrolled(views, panel, ui.time_source());
}

}  // namespace korvid::ui::panels::dom
