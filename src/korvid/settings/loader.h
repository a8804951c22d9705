// Start-up side of the settings: factory defaults ("factory.toml") and, with the settings
// records, the loader with its legacy migration and one-shot upgrades.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "korvid/settings/files.h"
#include "korvid/settings/settings.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::settings {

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

// ---- Connection key saving ----

// The one way the record reaches the disk: brings secrets.bin up to date with the Binance key
// pairs in `s` (trimmed; only complete pairs count; pairs of connections no longer in the list
// are dropped), then writes every settings file from a copy with all key texts empty.
// A key file that cannot be read or parsed stops the save (nothing is written); a damaged one
// is set aside as "secrets.bin.broken" so that the next save can go on.
Status save_connection_secrets(const std::filesystem::path& config_path, const settings::Settings& s,
                               fs::FileOps& ops = fs::real_file_ops(), WriteOrder order = WriteOrder::Normal);

// ---- Record upgrades ----

// Two moving-average indicators from the earlier `show_ma` keys, when the chart has no
// indicators yet (periods clamped to 2..400); `show_ma` then becomes false.
void migrate_chart_moving_averages(settings::ChartSettings& chart);
// `show_volume` becomes false, with a volume indicator appended when there is none.
void migrate_chart_volume(settings::ChartSettings& chart);
// The chart toolbar's moving-average button: flips the first two moving averages, or adds two.
bool toggle_chart_moving_averages(settings::ChartSettings& chart);
// A tape window of the old 500 ms default becomes 10 ms, once.
void migrate_tape_window(settings::TapeSettings& tape);
// The four market switches of the bubble DOM are switched on, once.
void migrate_bubble_dom_market_switches(settings::BubbleDomSettings& b);
// Stores the current order values as the profile "<preset> · <throw>" and returns its name.
std::string order_profile_from_current(settings::BubbleDomSettings& b);

// ---- Loader ----

// The legacy single file as a whole record.
Result<settings::Settings> read_legacy_settings(const std::filesystem::path& path);

// The record at start-up: the split file set, else the legacy file (migrated and archived),
// else the defaults; then repairs, upgrades and the exchange keys from secrets.bin. Never fails.
// Leftovers of interrupted writes are removed first; a migration cut short is done again, one
// whose files were all written is finished by removing the legacy file. Keys typed into a
// settings file by hand are sealed into secrets.bin and the file rewritten without them.
// `ops` carries the writes (tests stop them at any step).
settings::Settings load_settings(const std::filesystem::path& config_path, fs::FileOps& ops = fs::real_file_ops());

// Removes "<master key>.new.<pid>" files of processes that no longer run: a creation of the
// sealing key cut short.
void remove_leftover_master_keys(const std::filesystem::path& master_key);

}  // namespace korvid::settings
