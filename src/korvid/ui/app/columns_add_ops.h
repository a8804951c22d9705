// The columns-add dialog's share of the application: its state (one per App), opening it for
// a target panel, its body, press, keys and wheel, and applying the chosen row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::app {

struct App;
using kit::PanelBody;
using kit::PressContext;

// The columns-add dialog's state, one per App (`App::info_rooms_state`).
struct InfoRoomStates {
  std::optional<dialogs::columns_add::ColumnsAddState> columns_add;
};
InfoRoomStates& info_room_states(const App& app);

// The columns-add dialog: opened for a target panel (a clock, or none, lists the clock's
// exchanges), its body, press, keys and wheel, and applying the chosen row.
void open_columns_add_dialog(App& app, dialogs::columns_add::ColumnsAddMode mode, uint8_t kind,
                             std::optional<uint64_t> target);
// By the target panel's kind: a chart's indicators, a tape's or DOM's columns, else the clock's.
void open_columns_add_for_panel(App& app, uint64_t target);
bool apply_columns_add(App& app);
void close_columns_add_dialog(App& app);
void columns_add_body(const PanelBody& body);
bool columns_add_click_link(App& app, const PressContext& p);
bool columns_add_key_link(App& app, const kit::KeyContext& k);
bool columns_add_wheel_link(App& app, float steps, render::OsWindow& os, uint64_t os_window);

}  // namespace korvid::ui::app
