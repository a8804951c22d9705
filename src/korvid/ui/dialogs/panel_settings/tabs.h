// The indicators and templates tabs' per-window state, kept beside the room's windows by the
// settings panel's id (one application per process: the App is its only user), and the
// window's accessibility items with those tabs included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/dialogs/panel_settings/indicators_tab.h"
#include "korvid/ui/dialogs/panel_settings/templates_tab.h"
#include "korvid/ui/dialogs/panel_settings/window.h"

namespace korvid::ui::dialogs::panel_settings {

struct TabsState {
  IndicatorsTabState indicators;
  TemplatesTabState templates;
  std::optional<IndicatorEntry> typed;  // the parameter the window's text entry types into
};

// Created empty (no selection, no form, first rows 0) at first use.
TabsState& tabs_state(uint64_t settings_panel);
// A new window or one whose panel is gone: its tabs start afresh.
void tabs_state_drop(uint64_t settings_panel);
// A retarget: the open indicator list and a typed parameter of the old target go.
void tabs_state_retarget(uint64_t settings_panel);

// The chart's and the add dialog's names the indicators tab shows (the App sets them).
IndicatorNames& indicator_names();

// Every hit target of the current tab, named as a user reads it (settings_window_click_items
// with the indicators and templates tabs); a field with the text it shows, the typed one while typed.
std::vector<ClickItem> settings_window_items(const SettingsWindowState& s, uint64_t settings_panel,
                                             const Rect& content, const std::optional<SettingsDraft>& draft);
// The texts the window shows besides its controls: the templates tab's failure and form message.
std::vector<ClickItem> settings_window_text_items(const SettingsWindowState& s, uint64_t settings_panel,
                                                  const Rect& content);

}  // namespace korvid::ui::dialogs::panel_settings
