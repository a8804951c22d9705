// The global settings dialog's operations and input links over the room contract: opening and
// closing its window, the edits that write one setting and save it at once, the storage summary
// walk, the press, key and wheel links and its panel body.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "korvid/settings/hotkeys.h"
#include "korvid/ui/dialogs/global_settings/model.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::global_settings {

using kit::KeyContext;
using kit::PressContext;
using kit::UiContext;

// Where the storage walk, run off the UI thread, leaves its result (room.cpp).
struct StorageBox;

// What the window asks of the App alone; the App fills these (app.cpp).
struct GlobalSettingsHooks {
  // Marks the window open with its panel among the App's dialogs (routing and the
  // accessibility replay read the mark); none: closed.
  std::function<void(std::optional<uint64_t> panel)> marked;
  // The hotkey action the window binds now (none: no binding), on its mark.
  std::function<void(std::optional<uint32_t> action)> capture_marked;
  // Opens (or retargets) the colour picker on theme colour `slot`. False: it could not open.
  std::function<bool(uint8_t slot)> open_theme_picker;
  // The stored history's root folder; none without one.
  std::function<std::optional<std::filesystem::path>()> history_root;
  // Runs `work` with the history jobs, off the UI thread (at once where they run none).
  std::function<void(std::function<void()> work)> run_history_job;
  // Starts the check, or runs the clear, of the stored history data.
  std::function<void()> check_stored_data, clear_stored_data;
};

struct GlobalSettingsRoom {
  std::optional<GlobalSettingsState> global_settings;  // present while open
  std::shared_ptr<StorageBox> storage_walk;            // the walk in flight; shared with its job
  GlobalSettingsHooks hooks;
};

void open_global_settings(UiContext& ui, GlobalSettingsRoom& room);
// The dialog on its hotkeys page.
void open_hotkey_settings(UiContext& ui, GlobalSettingsRoom& room);
void close_global_settings(UiContext& ui, GlobalSettingsRoom& room, uint64_t panel_id, uint64_t os_window);
// Drops the state when its panel is gone (closed with its window from outside, by the window
// manager or with the window's last panel); true when it went.
bool global_settings_drop_gone(GlobalSettingsRoom& room, const std::function<bool(uint64_t panel)>& gone);

// ---- edits: each writes one setting and saves at once ----
void set_language(UiContext& ui, GlobalSettingsRoom& room, uint8_t language);
void set_renderer(UiContext& ui, GlobalSettingsRoom& room, uint8_t backend);
void set_archive_mode(UiContext& ui, GlobalSettingsRoom& room, uint8_t mode);
void set_global_checkbox(UiContext& ui, GlobalSettingsRoom& room, uint8_t check, bool on);
void step_corner_radius(UiContext& ui, GlobalSettingsRoom& room, int step);
void apply_color_scheme(UiContext& ui, GlobalSettingsRoom& room, uint8_t scheme);
void assign_hotkey(UiContext& ui, GlobalSettingsRoom& room, uint8_t action, const settings::KeyCombo& combo);
void clear_hotkey(UiContext& ui, GlobalSettingsRoom& room, uint8_t action);

// Starts the walk of the history root off the UI thread; "—" until it is back.
void refresh_storage_summary(UiContext& ui, GlobalSettingsRoom& room);
// Takes a finished walk into the open dialog (a closed dialog drops it). True when taken.
bool global_settings_storage_take(UiContext& ui, GlobalSettingsRoom& room);

// ---- input ----
// A row press at (x, y) of the dialog's panel rectangle.
bool global_settings_click(UiContext& ui, GlobalSettingsRoom& room, const render::Rect& panel, float x, float y);
// Option `option` of the open list, pressed where the list shows it in the dialog at `dialog`.
void global_settings_option_press(UiContext& ui, GlobalSettingsRoom& room, const render::Rect& dialog,
                                  uint64_t option);
void global_settings_set_tab(UiContext& ui, GlobalSettingsRoom& room, uint8_t tab);
void global_settings_scroll(UiContext& ui, GlobalSettingsRoom& room, float delta_px);
bool global_settings_mouse_down_link(UiContext& ui, GlobalSettingsRoom& room, const PressContext& ctx);
// "Проверить данные" (clear false) or "Очистить данные" (clear true), by mouse or by the
// accessibility action: "Очистить данные" asks, and the stored history is deleted only by the
// question's "Да, удалить" (clear true), pressed after the double-click time; "Отмена" (clear
// false) keeps it. After a delete the size is read again and a notice says what went.
void global_settings_data_press(UiContext& ui, GlobalSettingsRoom& room, bool clear);
bool global_settings_key_link(UiContext& ui, GlobalSettingsRoom& room, const KeyContext& ctx);
bool global_settings_wheel_link(UiContext& ui, GlobalSettingsRoom& room, float lines, render::OsWindow& os,
                                uint64_t window);

// False: not this room's open dialog (the caller draws the placeholder).
bool global_settings_body(const kit::PanelBody& b, const GlobalSettingsRoom& room);

}  // namespace korvid::ui::dialogs::global_settings
