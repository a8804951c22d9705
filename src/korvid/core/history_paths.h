// Where history lives: the root ("history" beside the configuration directory), instrument
// directories, legacy candle file names, the archive cache, and clearing the root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::core {

namespace stdfs = std::filesystem;

// ASCII letters, digits, '-', '_' and '.' stay; every other character becomes one '_'; an
// empty result is "_". The names "." and ".." become "_" and "__" so a name never points
// at a directory itself or its parent.
std::string sanitize_file_name(std::string_view text);

// The history root for a configuration directory: its parent / "history"; nothing when the
// configuration directory has no parent.
std::optional<stdfs::path> history_root_for(const stdfs::path& config_dir);

stdfs::path history_instrument_dir(const stdfs::path& root, std::string_view source, std::string_view symbol);
stdfs::path history_timeframe_path(const stdfs::path& root, std::string_view symbol, uint64_t interval_sec);
// "1m" ... "1d" for the standard intervals, else the seconds and "s"; followed by ".bin".
std::string timeframe_file_name(uint64_t interval_sec);
std::string timeframe_name(uint64_t interval_sec);
std::vector<uint64_t> history_legacy_intervals(const stdfs::path& root, std::string_view symbol);
std::optional<stdfs::path> history_archive_dir(const stdfs::path& root);
// Set-aside stores ("x.stale", "x.stale.3") are skipped by every walk of the root; names
// that are not valid UTF-8 pass.
bool history_walk_name_passes(const std::string& name);
// Removes the whole root; the number of removed entries that were not directories.
Result<uint64_t> history_root_clear(const stdfs::path& root);

}  // namespace korvid::core
