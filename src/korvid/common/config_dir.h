// Where the terminal keeps its files. `resolve_config_dir` returns the config path, the legacy
// settings file "config/ui.toml" inside the base directory; the configuration directory is its
// parent. Nothing is cached and nothing is created here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvid::common {

enum class OsFamily : uint8_t { Windows = 0, Linux = 1, MacOs = 2 };

// The family this build runs on.
OsFamily current_os_family();

// Inputs of the base choice. A variable that is set counts, even when it is empty.
struct ConfigBaseSources {
  std::optional<std::filesystem::path> override_dir;    // ZELK_CONFIG_DIR, else KORVID_CONFIG_DIR
  std::optional<std::filesystem::path> exe_dir;         // parent of the running executable
  std::optional<std::filesystem::path> dev_base;        // dev_project_config_base result
  std::optional<std::filesystem::path> local_app_data;  // LOCALAPPDATA
  std::optional<std::filesystem::path> xdg_data_home;   // XDG_DATA_HOME
  std::optional<std::filesystem::path> home;            // HOME, else USERPROFILE
  OsFamily os_family = OsFamily::Linux;
  bool portable = false;  // a regular file portable.txt lies in exe_dir
};

// Pure: the first matching rule gives the base directory, "." when none does.
std::filesystem::path config_base_dir(const ConfigBaseSources& sources);

// Whether the path has a "target" component followed directly by "debug" or "release".
bool is_build_output_path(const std::filesystem::path& path);

// The project directory when the executable runs from its build output and the project has a
// `config` directory; an empty project directory disables the rule.
std::optional<std::filesystem::path> dev_project_config_base(const std::filesystem::path& exe_dir,
                                                             const std::filesystem::path& project_dir);

// Reads the environment, the executable path and portable.txt.
ConfigBaseSources gather_config_base_sources();

// The launcher's inputs: KORVID_CONFIG_DIR trimmed (blank or not UTF-8 counts as unset), never
// ZELK_CONFIG_DIR, and no build-output rule; LOCALAPPDATA only where the OS is Windows.
std::optional<std::filesystem::path> launcher_override_dir(const char* korvid_config_dir);
ConfigBaseSources gather_launcher_config_base_sources();
// The launcher's configuration directory: base / "config". Nothing is created or logged.
std::filesystem::path resolve_launcher_config_dir();

// The config path: base / "config" / "ui.toml". Logs a warning when the base is ".".
std::filesystem::path resolve_config_dir();

// The configuration directory of a config path (its parent; "." for a bare file name).
std::filesystem::path config_dir_of(const std::filesystem::path& config_path);
// The data folder of a config path: the base its configuration directory lies in, where side
// files go when the configuration directory cannot take them; empty when there is none.
std::filesystem::path data_dir_of(const std::filesystem::path& config_path);

}  // namespace korvid::common
