// Start-up side of the settings: factory defaults ("factory.toml") and, with the settings
// records, the loader with its legacy migration and one-shot upgrades.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "korvid/util/result.h"

namespace korvid::ui {

// ---- Factory defaults ----

// Eleven comment lines (840 bytes) in front of a factory.toml the program creates.
extern const std::string_view FACTORY_FILE_HEADER;

// factory.toml beside the config path.
std::filesystem::path factory_file_path(const std::filesystem::path& config_path);

// The factory symbol, trimmed; empty when `workspace` or `symbol` is absent.
Result<std::string> read_factory_file(const std::filesystem::path& path);

// Writes the header and `[workspace] symbol = ...` (atomically).
Status write_factory_file(const std::filesystem::path& path, std::string_view symbol);

// Creates factory.toml when missing, else reads it; never fails (failures are logged and give "").
std::string load_factory_symbol(const std::filesystem::path& config_path);

}  // namespace korvid::ui
