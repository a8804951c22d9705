// The DOM clear bar and its two hotkeys: a column's button restarts what it accumulated (a
// period column gets a new baseline instead), the "R" button and `reset_dom` restart every
// accumulating column, `clear_dom_column` the column under the pointer. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "korvid/settings/dom.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::panels::dom {

using kit::KeyContext;
using kit::PressContext;
using kit::UiContext;

// A press-chain link: true when a clear-bar button (or its inert part) took the press.
bool dom_clear_bar_click(UiContext& ui, DomViews& views, const render::OsWindow& os, float x, float y, uint64_t os_id);
bool dom_clear_bar_click_link(UiContext& ui, DomViews& views, const PressContext& ctx);
// The hotkeys, at the window's last cursor position on the panel routing found there.
void dom_clear_bar_hotkey(UiContext& ui, DomViews& views, const KeyContext& k);
void dom_clear_bar_key(UiContext& ui, DomViews& views, const KeyContext& k);

void dom_reset_column(UiContext& ui, DomViews& views, uint64_t panel_id, size_t index, const settings::ColumnConfig& column);
void dom_reset_all_columns(UiContext& ui, DomViews& views, uint64_t panel_id, const std::vector<settings::ColumnConfig>& columns);
// A period column's new baseline: the market's totals now, when the panel keeps that period.
void dom_reset_period_baseline(UiContext& ui, DomViews& views, uint64_t panel_id, const ColBucketKey& key);

}  // namespace korvid::ui::panels::dom
