// The settings file set: six area files in the configuration directory, seven panel-kind files
// and one file per panel with own settings in its `panels` sub-directory. Every file is written
// whole under a temporary name (the extension replaced by "tmp"), fsynced and renamed into place.
//
// Sections: file tables and paths; section split; reading; writing; repair helpers (.broken,
// stale panel files, legacy archive); atomic writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/settings.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::settings {

// ---- File tables ----

enum class SettingsFileKind : uint8_t {
  App = 0,
  Theme,
  Connections,
  Hotkeys,
  Trading,
  Workspace,
  Dom,
  Tape,
  Chart,
  Heatmap,
  BubbleDom,
  Clock,
  Timer,
};

struct SettingsFileEntry {
  std::string_view name;
  SettingsFileKind kind;
  bool in_panels_dir;
};

// Read and write order.
inline constexpr SettingsFileEntry AREA_FILES[] = {
    {"app.toml", SettingsFileKind::App, false},
    {"theme.toml", SettingsFileKind::Theme, false},
    {"connections.toml", SettingsFileKind::Connections, false},
    {"hotkeys.toml", SettingsFileKind::Hotkeys, false},
    {"trading.toml", SettingsFileKind::Trading, false},
    {"workspace.toml", SettingsFileKind::Workspace, false},
};
inline constexpr SettingsFileEntry PANEL_KIND_FILES[] = {
    {"dom.toml", SettingsFileKind::Dom, true},
    {"tape.toml", SettingsFileKind::Tape, true},
    {"chart.toml", SettingsFileKind::Chart, true},
    {"heatmap.toml", SettingsFileKind::Heatmap, true},
    {"bubble_dom.toml", SettingsFileKind::BubbleDom, true},
    {"clock.toml", SettingsFileKind::Clock, true},
    {"timer.toml", SettingsFileKind::Timer, true},
};

// Two lines, 129 bytes, in front of every settings and per-panel file.
inline constexpr std::string_view SETTINGS_FILE_HEADER =
    "# KORVID settings — created and rewritten by the program.\n"
    "# Change settings in the UI; manual edits are lost on the next save.\n";

std::filesystem::path settings_file_path(const std::filesystem::path& dir, const SettingsFileEntry& entry);
std::filesystem::path panel_file_path(const std::filesystem::path& dir, uint64_t panel_id);

// Whether all six area files exist (anything with that name counts).
bool split_config_present(const std::filesystem::path& dir);

// "123", "+12", "007" -> the id; anything else -> nothing.
std::optional<uint64_t> parse_panel_file_stem(std::string_view stem);

// ---- Section split ----

// The content of a per-panel file: the panel's kind (dom when the key is absent) and its own
// settings overrides.
struct PanelSettingsFile {
  settings::StoredPanelKind kind = settings::StoredPanelKind::Dom;
  std::optional<settings::DomPanelSettings> dom_settings;
  std::optional<settings::TapePanelSettings> tape_settings;
  std::optional<settings::ChartPanelSettings> chart_settings;
  std::optional<settings::HeatmapPanelSettings> heatmap_settings;
  std::optional<settings::BubbleDomPanelSettings> bubble_dom_settings;
  std::optional<settings::TradingPanelSettings> trading_settings;
  friend bool operator==(const PanelSettingsFile&, const PanelSettingsFile&) = default;
};
const settings::RecordDesc<PanelSettingsFile>& record_desc(const PanelSettingsFile*);

// The sections of `s` that the file of `kind` holds (main_window only when present).
settings::SettingsFile settings_file_for_kind(const settings::Settings& s, SettingsFileKind kind);
// Every section the file holds replaces that section of `s`.
void merge_settings_file(settings::Settings& s, const settings::SettingsFile& file);
// None when the panel has no override.
std::optional<PanelSettingsFile> extract_panel_file(const settings::PanelSettings& panel);
// False (panel unchanged) when the file names another kind.
bool apply_panel_file(settings::PanelSettings& panel, const PanelSettingsFile& file);
// Parses a per-panel file's text.
Result<PanelSettingsFile> parse_panel_file(std::string_view text);

// ---- Reading ----

// The whole record from the file set. Never fails: missing, empty and unusable files take
// their defaults and are written anew (unusable ones, also those that are not UTF-8 or not
// readable as a file at all, are set aside as ".broken" first). A file whose read failed for a
// passing reason takes its defaults and is written by a later save only once it reads again.
settings::Settings read_settings_files(const std::filesystem::path& dir, fs::FileOps& ops = fs::real_file_ops());

// write_settings_file; a failure is logged.
void write_defaults_file(const std::filesystem::path& path, const settings::SettingsFile& file);

// ---- Writing ----

// The header and the present sections, written atomically.
Status write_settings_file(const std::filesystem::path& path, const settings::SettingsFile& file,
                           fs::FileOps& ops = fs::real_file_ops());

enum class WriteOrder : uint8_t {
  Normal,
  // Panel-kind files first, the area files last and among them the missing ones last: used
  // by the legacy migration, so that the set counts as present only once it is complete.
  AreaFilesLast,
};

// Every file of the set: per-panel files, workspace.toml (without the overrides that went to
// per-panel files), stale per-panel files of known panels removed (none in a run whose layout
// was reset, see layout_reset_this_run), the other area files, the panel-kind files.
// Stops at the first error and returns it. A file that is passed over because it has not read
// since start-up does not stop the save; it is logged and its error returned at the end.
Status write_settings_files(const std::filesystem::path& dir, const settings::Settings& s,
                            fs::FileOps& ops = fs::real_file_ops(), WriteOrder order = WriteOrder::Normal);

// ---- Repair helpers ----

// Moves an unusable file to its name + ".broken" (".broken.2", ... when taken: no copy is
// replaced), mode 0600. Exchange key texts in it are blanked first, so a set-aside copy never
// holds a key in the clear. Returns whether the file was moved; failures are logged.
bool keep_broken_file(const std::filesystem::path& path, fs::FileOps& ops = fs::real_file_ops());

// Every file set aside as ".broken", or read with a copy kept as ".kept", since the last take,
// in order: the start-up notice names each with its copy.
struct SetAsideFile {
  std::filesystem::path file;
  std::filesystem::path copy;
  bool still_read = false;  // only copied: the file stays and was read as it stands
  // What the notice says of a file read as it stands; empty: it lacks what the program writes.
  std::string held;
};
// Writes `text`, the bytes of `path`, key-blanked to a copy of its own beside it ("<name>.kept",
// numbered as the set-aside copies are) and names it on the notice; the file itself stays.
// `held`: what the notice says the file holds, when it lacks nothing.
Result<std::filesystem::path> keep_copy_of_file(const std::filesystem::path& path, std::string_view text,
                                                std::string held = {}, fs::FileOps& ops = fs::real_file_ops());
std::vector<SetAsideFile> set_aside_files_take();
bool was_set_aside(const std::filesystem::path& path);

// Whether the layout of `dir` did not read whole in this run (workspace.toml set aside,
// unreadable, empty, or read with the marks of a cut): the saves of such a run remove no
// per-panel file, so putting the copy back restores them all.
bool layout_reset_this_run(const std::filesystem::path& dir);
void mark_layout_reset(const std::filesystem::path& dir);

// Removes the per-panel files of `panels_dir` whose panel is in `read_whole` (files this run
// read back whole or wrote) but not in `keep`; any other file stays (a panel of a window of a
// layout cut short, a file that did not read). Failures are logged.
void remove_stale_panel_files(const std::filesystem::path& panels_dir, const std::set<uint64_t>& keep,
                              const std::set<uint64_t>& read_whole);

// Moves the legacy config file to "ui.toml.prev" beside it (mode 0600), with key texts
// blanked. When the archive was staged already, only the legacy file is removed.
void archive_legacy_settings(const std::filesystem::path& config_path, fs::FileOps& ops = fs::real_file_ops());

// The first half of the archive, written before the migration's files: "ui.toml.prev" as the
// key-blanked legacy file, which stays in place.
Status stage_legacy_archive(const std::filesystem::path& config_path, fs::FileOps& ops = fs::real_file_ops());
// Whether "ui.toml.prev" is the staged archive of the legacy file as it stands: beside a
// complete file set, the migration then wrote everything and only the removal is left.
bool legacy_archive_staged(const std::filesystem::path& config_path);

// Removes what interrupted writes of ours leave behind: the temporary files of the settings
// files, of their set-aside copies, of the factory file and of the key file.
void remove_leftover_temp_files(const std::filesystem::path& dir);

// The text with every exchange key and secret replaced by "". A text that parses is blanked
// in its tree (any spelling of the key names, inline tables, connection entries written as
// arrays of their values) and rendered again; a text that does not parse is blanked by a
// scan for `api_key = ...` / `api_secret = ...`. Returns the text unchanged when there is
// nothing to blank.
std::string blank_key_texts(std::string_view toml_text);
// The scan alone.
std::string blank_key_texts_in_text(std::string_view toml_text);

// ---- Atomic writes ----

// The temporary path of a settings file: the extension replaced by "tmp".
std::filesystem::path settings_temp_path(const std::filesystem::path& path);

// Creates the parent directory, writes `bytes` to the temporary path, fsyncs and renames it over
// `path`. On failure the target is untouched and the temporary file removed.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         fs::FileOps& ops = fs::real_file_ops());

// Files a save must not replace yet, so that no error turns into lost settings: one whose read
// failed for a passing reason is written once it reads again; an unusable one that could not
// be set aside as ".broken" is written once a save manages to set it aside.
enum class ProtectReason : uint8_t { ReadFailed, NotSetAside };
void protect_unreadable_file(const std::filesystem::path& path, ProtectReason why = ProtectReason::ReadFailed);
std::optional<ProtectReason> protection_of(const std::filesystem::path& path);
bool is_protected_file(const std::filesystem::path& path);
void unprotect_file(const std::filesystem::path& path);
void clear_protected_files();  // tests

}  // namespace korvid::settings
