// The states of the colour picker, the global settings dialog and the first-run wizard, one
// set per App (`App::dialog_rooms_state`), so that these dialogs' headers do not reach every
// file of the application; app_new gives each new App a fresh set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "korvid/ui/dialogs/color_picker/picker.h"
#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/dialogs/global_settings/model.h"

namespace korvid::ui::app {

struct App;

struct DialogRooms {
  dialogs::color_picker::ColorPickerState color_picker;                // closed until opened
  std::optional<dialogs::global_settings::GlobalSettingsState> global_settings;  // present while open
  dialogs::first_run::WizardState first_run;                            // closed until opened
  uint64_t tour_step = 0;  // the tour's step while `App::first_run.os_window` is set
};

// UI thread only.
DialogRooms& dialog_rooms(const App& app);
// A fresh set for a new App (called by app_new).
void dialog_rooms_reset(const App& app);
// Closes each of these dialogs whose panel is gone (closed with its window from outside, by
// the window manager or with the window's last panel): no state says open for a panel that
// no input can reach.
void dialog_rooms_drop_gone(App& app, const std::function<bool(uint64_t panel)>& gone);

}  // namespace korvid::ui::app
