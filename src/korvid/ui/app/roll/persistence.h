// Carrying the workspace and the global settings to disk. Both entry points run at once on
// the UI thread, take their locks themselves (the caller holds none) and end in
// save_connection_secrets; neither logs: the caller writes "save_workspace after <label>: ..."
// and keeps the change in memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/result.h"
#include "korvid/util/shared.h"

namespace korvid::ui::app {

struct App;

// Writes the settings files (and the key file) from a whole record; tests replace it.
using SettingsWriter = Status (*)(const std::filesystem::path& config_path, const settings::Settings& s);

// Kinds 0-10 only, ascending by id.
std::vector<settings::PanelSettings> window_panels_to_settings(const model::PanelMap& panels);
settings::WorkspaceLayoutSettings workspace_to_layout_settings(const model::Workspace& ws);
void settings_replace_workspace(settings::WorkspaceLayoutSettings section, settings::Settings& s);

// Repairs of a workspace as loaded: a window id that an earlier window already has (or 0)
// gets the next free id, and without a main window the first window becomes it. Returns how
// many repairs were made.
size_t workspace_repair_windows(model::Workspace& ws);

// The live workspace the start builds from the stored layout: windows stored without panels
// (and the window of a fresh base) get the default panels showing `start_symbol`, then the
// window repairs above. With `config_path`, no panel the build adds, nor any later new one,
// takes an id a file of that configuration names (panel_id_floor).
model::Workspace restore_workspace(const settings::WorkspaceLayoutSettings& stored, const std::string& start_symbol,
                                   const std::filesystem::path& config_path = {});

Status save_workspace(Shared<model::Workspace>& workspace, Shared<settings::Settings>& settings,
                      const std::filesystem::path& config_path, SettingsWriter write = nullptr);
Status save_settings_now(const Shared<settings::Settings>& settings, const std::filesystem::path& config_path,
                         SettingsWriter write = nullptr);

Status save_workspace(App& app);
Status save_settings_now(App& app);

}  // namespace korvid::ui::app
