/*
 * Turns the dialogs shown in a non-main window into accessibility output, either as a list of
 * control sets or as one finished tree. Both entry points start from the window's panels and their
 * rectangles and pass them to a small gatherer per dialog, which answers nothing when its dialog
 * has nothing to show. The tree function then picks one result by priority, ranking the panel
 * settings and global settings windows, which build trees of their own, between the two groups of
 * gathered dialogs. Nothing is kept here between calls, so the workspace and the rooms are read
 * afresh each time.
 */
#include "korvid/ui/app/a11y_dialogs.h"

#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/dialogs_state.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/dialogs/account_picker/a11y.h"
#include "korvid/ui/dialogs/color_picker/a11y.h"
#include "korvid/ui/dialogs/columns_add/a11y.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/connections/a11y.h"
#include "korvid/ui/dialogs/drawing_properties/a11y.h"
#include "korvid/ui/dialogs/first_run/a11y.h"
#include "korvid/ui/dialogs/global_settings/a11y.h"
#include "korvid/ui/dialogs/instrument_picker/a11y.h"
#include "korvid/ui/dialogs/order_confirm/a11y.h"
#include "korvid/ui/dialogs/panel_settings/a11y.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/panels/clock/panel.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/trade_entry/state.h"

namespace korvid::ui::app {

using model::PanelKind;

namespace {

// What the gatherers read: the room contract, the dialog rooms and the order path's state.
struct Sources {
  // Holds references only, so it must not outlive the call that builds it. Bundling them gives the
  // gatherers one signature, which the function-pointer table below depends on.
  kit::UiContext& ui;
  DialogsState& rooms;
  const trade_entry::TradingUi& trading;
};

using dialogs::common::ShownDialog;

// Copies ids, kinds and rectangles out, so the list stays usable after the workspace guard is
// gone. An empty answer can mean a poisoned workspace, an unknown window or no panel with a frame.
std::vector<ShownDialog> shown_dialogs(kit::UiContext& ui, uint64_t window_id, const FrameInput& in) {
  std::vector<ShownDialog> out;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return out;
  const model::WindowState* w = ws->window_by_id(window_id);
  if (!w) return out;
  // The area must come from the frame's own size and flags, or the nodes would sit away from the
  // controls they name.
  const render::Rect area = render::dock_area_rect(in.width, in.height, in.is_main, in.has_title_bar);
  for (const PanelFrame& f : window_panel_frames(*w, area)) {
    const model::PanelState* p = model::panel_by_id(w->panels, f.panel_id);
    // A frame carries just the panel's id; without a state under that id there is no kind to match
    // a dialog by.
    if (!p) continue;
    out.push_back({f.panel_id, p->kind, p->target_kind, {f.rect.x, f.rect.y, f.rect.w, f.rect.h}});
  }
  return out;
}

// The confirmation lives in the trading state and not in a dialog room, which is why the entry
// points take `trading` separately.
std::optional<DialogControls> trade_confirmation(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::order_confirm::trade_confirm_dialog_controls(src.trading, shown);
}

std::optional<DialogControls> drawing_properties(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::drawing_properties::drawing_properties_dialog_controls(src.rooms.drawing_properties_room, shown);
}

// The panel settings window of this window: the first settings panel shown whose state is open.
const ShownDialog* settings_window(const DialogsState& dialogs_state, const std::vector<ShownDialog>& shown) {
  // Both tests count: a PanelSettings panel without an entry in `settings_windows` is passed over.
  // The pointer returned leads into `shown` and lives only as long as that vector.
  for (const auto& d : shown) {
    if (d.kind == PanelKind::PanelSettings && dialogs_state.settings_windows.count(d.panel_id)) return &d;
  }
  return nullptr;
}

// The clock or timer settings page, with the items the clock room draws on it.
std::optional<DialogControls> clock_page(const Sources& src, const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = dialogs::panel_settings::clock_page_shown(shown);
  if (!s) return std::nullopt;
  return dialogs::panel_settings::clock_page_dialog_controls(
      *s, panels::clock::clock_page_items(src.ui, s->panel_id, {s->rect.x, s->rect.y, s->rect.w, s->rect.h}));
}

// The columns-add dialog: its two buttons and the rows its list shows, each pressable.
std::optional<DialogControls> columns_add(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::columns_add::columns_add_dialog_controls(src.ui, columns_add_room(src.rooms), shown);
}

std::optional<a11y::TreeUpdate> panel_settings(const Sources& src, const std::vector<ShownDialog>& shown,
                                               const a11y::TreeGeometry& geo) {
  // Yields a finished tree rather than DialogControls, so it cannot join the gatherer table and is
  // called on its own.
  const ShownDialog* s = settings_window(src.rooms, shown);
  if (!s) return std::nullopt;
  return dialogs::panel_settings::panel_settings_a11y_tree(src.ui, src.rooms.panel_settings_room, *s, geo);
}

std::optional<DialogControls> connections(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::connections::connections_dialog_controls(src.ui, src.rooms.connections_room, shown);
}

std::optional<DialogControls> instrument_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::instrument_picker::instrument_picker_dialog_controls(src.rooms.instrument_picker_room, shown);
}

std::optional<DialogControls> account_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::account_picker::account_picker_dialog_controls(src.rooms.account_picker_room, shown);
}

std::optional<DialogControls> color_picker(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::color_picker::color_picker_dialog_controls(src.rooms.color_picker_room, shown);
}

std::optional<DialogControls> first_run(const Sources& src, const std::vector<ShownDialog>& shown) {
  return dialogs::first_run::first_run_dialog_controls(src.ui, src.rooms.first_run_room, shown);
}

}  // namespace

// The table's order is part of the result, because the tree function falls back to the first
// element. The panel settings and global settings windows do not appear in this list.
std::vector<DialogControls> a11y_dialog_nodes(kit::UiContext& ui, DialogsState& dialogs_state,
                                              const trade_entry::TradingUi& trading, uint64_t window_id,
                                              const FrameInput& in) {
  std::vector<DialogControls> out;
  if (in.is_main) return out;
  const std::vector<ShownDialog> shown = shown_dialogs(ui, window_id, in);
  if (shown.empty()) return out;
  const Sources src{ui, dialogs_state, trading};
  using Gather = std::optional<DialogControls> (*)(const Sources&, const std::vector<ShownDialog>&);
  // The panel settings window's own tree comes between the clock page and the connections.
  for (Gather g : {trade_confirmation, drawing_properties, clock_page, connections, instrument_picker, account_picker,
                   color_picker, columns_add, first_run}) {
    // A dialog without buttons is left out, so it cannot hide a later one: connections with no
    // buttons and a color picker with two yield the color picker alone.
    if (auto c = g(src, shown); c && !c->buttons.empty()) out.push_back(std::move(*c));
  }
  return out;
}

std::optional<a11y::TreeUpdate> a11y_dialog_window_tree(kit::UiContext& ui, DialogsState& dialogs_state,
                                                        const trade_entry::TradingUi& trading, uint64_t window_id,
                                                        const FrameInput& in) {
  if (in.is_main) return std::nullopt;
  // Width and height become physical here, so 800 by 600 at scale 1.5 gives 1200 by 900. Key tag 1
  // marks the OS id as present, which the replay needs to find the window again.
  const a11y::TreeGeometry geo{static_cast<double>(in.width) * in.scale, static_cast<double>(in.height) * in.scale,
                               in.scale, a11y::WindowKey{1, in.os_id}};
  std::vector<DialogControls> found = a11y_dialog_nodes(ui, dialogs_state, trading, window_id, in);
  auto tree_of = [&](const DialogControls& c) {
    return a11y::a11y_dialog_tree(geo, c.rect, c.title, c.caption, c.kind, c.buttons, c.labels);
  };
  // Trade confirmation, drawing properties and the clock page come before the settings window.
  for (const DialogControls& c : found) {
    // Kinds 4 to 6 outrank both settings windows; other kinds wait in `found` for the fallback at
    // the end.
    if (c.kind >= 4 && c.kind <= 6) return tree_of(c);
  }
  if (auto t = panel_settings({ui, dialogs_state, trading}, shown_dialogs(ui, window_id, in), geo)) return t;
  for (const ShownDialog& s : shown_dialogs(ui, window_id, in)) {
    if (s.kind != PanelKind::GlobalSettings) continue;
    // A GlobalSettings panel that yields no tree does not end the search; the next one is tried.
    if (auto t = dialogs::global_settings::global_settings_a11y_tree(ui, dialog_rooms(dialogs_state), geo, s.panel_id, s.rect))
      return t;
  }
  // Reached with kinds outside 4 to 6 only, so the front is the first of them in table order.
  if (!found.empty()) return tree_of(found.front());
  return std::nullopt;
}

}  // namespace korvid::ui::app
