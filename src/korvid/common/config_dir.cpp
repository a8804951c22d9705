/*
 * Finds the config directory in two steps: the gather functions collect environment variables, the
 * executable's directory and the portable marker into ConfigBaseSources, then config_base_dir
 * chooses from that struct alone, without touching the system. The resolve functions append the
 * "config" part to the chosen base. The launcher reuses the common gathering but sets its own
 * override and drops the development base. The last two functions go the other way, from a config
 * file's path back to its directories.
 */
#include "korvid/common/config_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::common {
namespace stdfs = std::filesystem;

namespace {

// Our build directories are never named like the rule's output directories, so the rule
// stays off unless a build sets a project directory.
const char* const kProjectDir = "";

std::optional<stdfs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return stdfs::path(v);
}

std::optional<stdfs::path> executable_dir() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error and adds no terminator, so a completely filled
  // buffer may hold a truncated path and is rejected.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  stdfs::path exe(buf);
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

bool is_regular_file_followed(const stdfs::path& p) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  return stdfs::is_regular_file(p, ec) && !ec;
}

}  // namespace

OsFamily current_os_family() {
#if defined(_WIN32)
  return OsFamily::Windows;
#elif defined(__APPLE__)
  return OsFamily::MacOs;
#else
  return OsFamily::Linux;
#endif
}

// The first source present wins: override, portable, development base, then the system's user
// directory. An override is used as it stands, with no program name appended. On Linux,
// XDG_DATA_HOME=/x gives /x/korvid, while HOME=/h alone gives /h/.local/share/korvid.
stdfs::path config_base_dir(const ConfigBaseSources& s) {
  if (s.override_dir) return *s.override_dir;
  if (s.portable && s.exe_dir) return *s.exe_dir / "data";
  if (s.dev_base) return *s.dev_base;
  switch (s.os_family) {
    case OsFamily::Windows:
      if (s.local_app_data) return *s.local_app_data / "KORVID";
      if (s.home) return *s.home / "AppData" / "Local" / "KORVID";
      break;
    case OsFamily::Linux:
      if (s.xdg_data_home) return *s.xdg_data_home / "korvid";
      if (s.home) return *s.home / ".local" / "share" / "korvid";
      break;
    case OsFamily::MacOs:
      if (s.home) return *s.home / "Library" / "Application Support" / "KORVID";
      break;
  }
  // resolve_config_dir compares the result with this exact value to decide on its warning, so the
  // two must change together.
  return stdfs::path(".");
}

bool is_build_output_path(const stdfs::path& path) {
  bool after_target = false;
  for (const auto& part : path) {
    const std::string& name = part.native();
    // Root, "." and ".." are not normal components.
    bool normal = !name.empty() && name != "/" && name != "." && name != "..";
    if (!normal) {
      after_target = false;
      continue;
    }
    if (after_target && (name == "debug" || name == "release")) return true;
    // Set anew for each component, so debug or release must come directly after target:
    // /p/target/debug/deps matches, /p/target/x/release does not.
    after_target = name == "target";
  }
  return false;
}

std::optional<stdfs::path> dev_project_config_base(const stdfs::path& exe_dir, const stdfs::path& project_dir) {
  if (project_dir.empty() || !is_build_output_path(exe_dir)) return std::nullopt;
  std::error_code ec;
  // Returns the project directory and not its config subdirectory, because the resolve functions
  // append "config" themselves.
  if (stdfs::is_directory(project_dir / "config", ec) && !ec) return project_dir;
  return std::nullopt;
}

ConfigBaseSources gather_config_base_sources() {
  ConfigBaseSources s;
  s.override_dir = env_path("ZELK_CONFIG_DIR");
  if (!s.override_dir) s.override_dir = env_path("KORVID_CONFIG_DIR");
  s.exe_dir = executable_dir();
  if (s.exe_dir) {
    s.portable = is_regular_file_followed(*s.exe_dir / "portable.txt");
    s.dev_base = dev_project_config_base(*s.exe_dir, stdfs::path(kProjectDir));
  }
  s.local_app_data = env_path("LOCALAPPDATA");
  s.xdg_data_home = env_path("XDG_DATA_HOME");
  s.home = env_path("HOME");
  if (!s.home) s.home = env_path("USERPROFILE");
  s.os_family = current_os_family();
  return s;
}

// Blank text or invalid UTF-8 counts as no override, so the choice falls to the next source.
// Surrounding whitespace is cut: " /opt/k " becomes "/opt/k".
std::optional<stdfs::path> launcher_override_dir(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view v(value);
  if (!utf8::is_valid(v)) return std::nullopt;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  if (v.empty()) return std::nullopt;
  return stdfs::path(std::string(v));
}

ConfigBaseSources gather_launcher_config_base_sources() {
  ConfigBaseSources s = gather_config_base_sources();
  // Assigned even when the result is empty, so a value the common gathering took from
  // ZELK_CONFIG_DIR does not reach the launcher.
  s.override_dir = launcher_override_dir(std::getenv("KORVID_CONFIG_DIR"));
  s.dev_base = std::nullopt;
  return s;
}

stdfs::path resolve_launcher_config_dir() { return config_base_dir(gather_launcher_config_base_sources()) / "config"; }

stdfs::path resolve_config_dir() {
  stdfs::path base = config_base_dir(gather_config_base_sources());
  if (base == stdfs::path(".")) {
    log::get("korvid::ui::settings_loader")
        .warn("settings: no user directory found; the working directory is used for the config");
  }
  return base / "config" / "ui.toml";
}

stdfs::path config_dir_of(const stdfs::path& config_path) {
  stdfs::path parent = config_path.parent_path();
  // A bare "ui.toml" has an empty parent, which becomes "." here.
  return parent.empty() ? stdfs::path(".") : parent;
}

// Undoes the "config/ui.toml" of resolve_config_dir: /a/config/ui.toml gives /a. A relative
// config/ui.toml gives an empty path, not ".".
stdfs::path data_dir_of(const stdfs::path& config_path) { return config_path.parent_path().parent_path(); }

}  // namespace korvid::common
