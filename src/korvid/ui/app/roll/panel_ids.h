// The ids the files of a configuration name for their panels: a new panel takes none of them,
// so it never picks up, writes over or removes a file kept for a panel the layout lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korvid::ui::app {

// The largest id a file of `dir` names after `prefix` ("<prefix><id>" then the end of the name,
// a '.' or a '-'); 0 when none does or the folder cannot be listed.
uint64_t highest_panel_id_named_in(const std::filesystem::path& dir, std::string_view prefix);

// One above the largest panel id named by a file of the configuration of `config_path`:
// per-panel settings, notebooks with their view state and text, chart drawings, with their
// set-aside and side copies (also those in the data folder). 1 when none names one.
uint64_t panel_id_floor(const std::filesystem::path& config_path);

}  // namespace korvid::ui::app
