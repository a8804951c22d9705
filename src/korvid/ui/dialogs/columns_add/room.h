// The columns-add dialog's room: its state, opening it for a target panel, its body, press,
// keys and wheel, and applying the chosen row.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <optional>

#include "korvid/ui/dialogs/columns_add/model.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/window.h"

namespace korvid::ui::dialogs::columns_add {

using kit::UiContext;

struct ColumnsAddRoom {
  std::optional<ColumnsAddState> columns_add;  // while the window is open
  // Appends the catalogue entry `id` to the target panel's columns or indicators, written whole
  // under the workspace write lock. False: nothing added. The App fills it (app.cpp).
  std::function<bool(uint64_t target, const AddCatalog& catalog, std::string_view id)> add_catalog_entry;
};

// Opened for a target panel (a clock, or none, lists the clock's exchanges).
void open_columns_add_dialog(UiContext& ui, ColumnsAddRoom& room, ColumnsAddMode mode, uint8_t kind,
                             std::optional<uint64_t> target);
// By the target panel's kind: a chart's indicators, a tape's or DOM's columns, else the clock's.
void open_columns_add_for_panel(UiContext& ui, ColumnsAddRoom& room, uint64_t target);
bool apply_columns_add(UiContext& ui, ColumnsAddRoom& room);
void close_columns_add_dialog(UiContext& ui, ColumnsAddRoom& room);
// False: not this room's open window, or no theme (the caller draws the placeholder).
bool columns_add_body(const kit::PanelBody& body, const ColumnsAddRoom& room);
bool columns_add_click_link(UiContext& ui, ColumnsAddRoom& room, const kit::PressContext& p);
bool columns_add_key_link(UiContext& ui, ColumnsAddRoom& room, const kit::KeyContext& k);
bool columns_add_wheel_link(UiContext& ui, ColumnsAddRoom& room, float steps, render::OsWindow& os, uint64_t os_window);

}  // namespace korvid::ui::dialogs::columns_add
