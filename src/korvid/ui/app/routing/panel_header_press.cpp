/*
 * Turns a press at a point into a header action in three stages: the dock tree gives the window's
 * header strips, the strip under the point is laid out, and the hit test on that layout gives a
 * number which the switch maps to an action. The workspace lock is taken for short reads and
 * released between stages, so each stage looks the window or panel up again by id and copes with
 * its absence. What a press opens (the tick editor, the more menu, an armed title click) is left
 * as state in MenuState for later events to act on.
 */
#include "korvid/ui/app/routing/panel_header_press.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/settings/settings.h"
#include "korvid/ui/app/routing/menus.h"
#include "korvid/ui/app/routing/panel_header_actions.h"
#include "korvid/ui/dock/header_draw.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/common/header_items.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::app {

using dock::HeaderButtonKind;

render::TextContext* header_text_context(kit::UiContext& ui) { return ui.text_layer(); }

std::optional<dock::HeaderLayout> panel_header_geometry(kit::UiContext& ui, uint64_t os_window_id,
                                                      const dock::HeaderEntry& e) {
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  if (!wid) return std::nullopt;
  // The guard lives to the end of the function because w points into the workspace and the layout
  // is computed from its panels.
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (w == nullptr) return std::nullopt;
  return dock::panel_header_layout(e, w->panels, ui.theme_metrics().font_size_small, header_text_context(ui));
}

std::vector<std::pair<std::string, uint8_t>> header_more_menu_items(const dock::HeaderLayout& l,
                                                                    const model::PanelState& panel,
                                                                    const settings::ConnectionsSettings& c) {
  std::vector<uint8_t> kinds;
  for (HeaderButtonKind k : l.hidden) kinds.push_back(static_cast<uint8_t>(k));
  std::vector<std::pair<std::string, uint8_t>> out;
  for (auto& item : panels::common::panel_header_items(kinds, l.panel_count, panel.account, c))
    out.emplace_back(std::move(item.label), item.action.value_or(255));  // 255: a plain text
  return out;
}

namespace {

// Builds the whole menu before touching any state: each early return leaves the menus that are
// already open as they were and lets the press go on.
bool open_more_menu(kit::UiContext& ui, MenuState& menus, const DockFrameWindow& window, uint64_t os_window_id,
                    uint64_t wid, const dock::HeaderLayout& l, uint64_t panel_id) {
  if (!l.more_rect) return false;
  // The connections are copied and the settings lock released before the workspace lock is taken,
  // so the two are not held together here. A poisoned lock gives one default connection at index
  // 0, so the active index still points at an existing entry.
  settings::ConnectionsSettings connections;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) {
      connections.items = {settings::ConnectionSettings{}};
      connections.active = 0;
    } else {
      connections = s->connection;
    }
  }
  std::vector<std::pair<std::string, uint8_t>> items;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(wid);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel_id) : nullptr;
    if (p == nullptr) return false;
    items = header_more_menu_items(l, *p, connections);
  }
  if (items.empty()) return false;
  // Empty means that nothing could be measured, which menu_width_in_window can tell from a
  // measured width of 0.
  std::optional<float> widest;
  if (render::TextContext* text = header_text_context(ui)) {
    widest = 0.0f;
    for (const auto& [label, action] : items)
      widest = std::fmax(*widest, render::text_width_cached(*text, label, ui.theme_metrics().font_size_normal));
  }
  // A scale of zero or less would break the divisions below, so it counts as 1. At scale 2 a
  // physical width of 2400 gives 1200 logical units.
  const float scale = window.scale > 0 ? window.scale : 1.0f;
  const float inner_w = window.physical_width / scale, inner_h = window.physical_height / scale;
  const float width = dock::menu_width_in_window(widest, inner_w);
  const float height = dock::menu_rows_height(items.size());
  const render::Rect& b = *l.more_rect;
  const render::Rect placed = dock::popup_place_in_rect(b.x, b.y + b.h, width, height, {0, 0, inner_w, inner_h});
  ui.dock_views().panel_list_open.reset();
  menus.popup_menu.reset();
  menus.context_menu.reset();
  // The button's rect is kept beside the menu's own: a row chosen later passes it on as the anchor
  // of its action.
  menus.header_more_menu = MenuState::HeaderMoreMenu{std::move(items), placed, b, os_window_id, panel_id};
  return true;
}

}  // namespace

bool panel_header_press(kit::UiContext& ui, MenuState& menus, panels::notes::NotesRoom& notes, const PanelOpsHooks& ops,
                        const DockFrameWindow& window, float x, float y, uint64_t os_window_id) {
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  if (!wid) return false;
  const render::Rect area = dock_frame_area(window);
  std::vector<dock::HeaderEntry> entries;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return false;
    const model::WindowState* w = ws->window_by_id(*wid);
    if (w == nullptr) return false;
    entries = dock::dock_header_entries(w->dock, {area.x, area.y, area.w, area.h}, w->panels);
  }
  // The strip with all four edges: the first listed wins a shared edge.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const dock::HeaderEntry& e) {
    // Only kHeaderCell below the strip's top counts, so a press lower in the panel is not taken
    // for its header.
    return x >= e.rect.x && x <= e.rect.x + e.rect.width && y >= e.rect.y && y <= e.rect.y + dock::kHeaderCell;
  });
  if (it == entries.end()) return false;
  const dock::HeaderEntry entry = *it;
  auto layout = panel_header_geometry(ui, os_window_id, entry);
  if (!layout) return false;
  // A press on any laid-out header drops an open tick editor without storing its digits. Case 3
  // then opens a fresh one from the stored value.
  menus.tick_group_edit.reset();

  const uint64_t panel = entry.panel_id;
  // The panel menu hangs from its settings button, or from the whole entry when the layout has no
  // such button; other actions are anchored at the close button.
  auto act = [&](HeaderAction a) {
    const render::Rect anchor =
        a == HeaderAction::PanelMenuOpen ? layout->instrument_settings_rect.value_or(layout->entry_rect) : layout->close_rect;
    panel_header_button_action(ui, menus, notes, ops, os_window_id, panel, anchor, a);
    return true;
  };
  using A = HeaderAction;
  switch (dock::header_hit_test(*layout, x, y)) {
    case 1: return act(A::AccountPicker);
    case 2: return act(A::TickStepDown);
    case 3: {
      uint32_t tick = 1;
      {
        auto ws = ui.shared_handles().workspace->read();
        const model::WindowState* w = ws.poisoned() ? nullptr : ws->window_by_id(*wid);
        const model::PanelState* p = w ? model::panel_by_id(w->panels, panel) : nullptr;
        // A stored 0, like a missing panel or a poisoned lock, leaves the editor starting at 1.
        if (p != nullptr && p->tick_group != 0) tick = p->tick_group;
      }
      menus.tick_group_edit = TickGroupEdit{std::to_string(tick), os_window_id, panel};
      return true;
    }
    case 4: return act(A::TickStepUp);
    case 5: return act(A::BubbleZoomOut);
    case 6: return act(A::BubbleZoomIn);
    case 7: return act(A::Recenter);
    case 8: return act(A::NotesNavigatorToggle);
    case 9: return act(A::NotesNewPage);
    case 10: return act(A::PanelZoomOut);
    case 11: return act(A::PanelZoomIn);
    case 12: return true;
    case 13: return act(A::TabListToggle);
    case 14: return act(A::PanelMenuOpen);
    case 15: return open_more_menu(ui, menus, window, os_window_id, *wid, *layout, panel);
    case 16: return act(A::PanelClose);
    default: {
      // The title or no button: a market panel's title arms the instrument picker for the release.
      auto ws = ui.shared_handles().workspace->read();
      const model::PanelState* p = ws.poisoned() ? nullptr : model::workspace_panel(*ws, panel);
      if (p != nullptr && model::panel_kind_is_market(p->kind))
        menus.pending_header_click = MenuState::PendingHeaderClick{panel, x, y};
      // False even when the picker was armed, so the same press can still begin a tab drag or a
      // window move.
      return false;
    }
  }
}

}  // namespace korvid::ui::app
