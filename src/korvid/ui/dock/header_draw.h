// Drawing of the header strips of one window: title, account label, buttons with hover
// highlights, the panel count badge, the tick-group stepper and its edit box. Rebuilt from the
// current state every frame; rects go to the given list, texts to the context's main queue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/connections.h"
#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

// The open tick-group edit of a header: its panel and the digits typed so far.
struct HeaderTickEdit {
  uint64_t panel_id = 0;
  std::string text;
};

struct HeaderDrawInput {
  const model::PanelMap* panels = nullptr;
  const settings::ConnectionsSettings* connections = nullptr;
  const render::UiMetrics* metrics = nullptr;
  float cursor_x = -1, cursor_y = -1;
  const HeaderTickEdit* tick_edit = nullptr;  // only for the window that owns it
};

// The panel's title, or "Panel " and the id for a panel not in the map.
std::string header_title_text(const model::PanelMap& panels, uint64_t panel_id);
// The account a market panel with a symbol shows: its own when it resolves (`own` set), else
// the first of the active connection; none without either.
std::optional<std::string> header_account_name(const HeaderEntry& entry, const model::PanelMap& panels,
                                               const settings::ConnectionsSettings& connections, bool* own = nullptr);

void draw_panel_header(const HeaderEntry& entry, const HeaderLayout& layout, const HeaderDrawInput& in,
                       render::DrawList& list, render::TextContext& text);
void draw_panel_headers(const std::vector<HeaderEntry>& entries, const HeaderDrawInput& in, render::DrawList& list,
                        render::TextContext& text);


}  // namespace korvid::ui::dock
