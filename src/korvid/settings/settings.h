// The whole stored configuration in memory (`Settings`, twenty sections) and the record of one
// settings file (`SettingsFile`, the same twenty keys, each optional). One Settings exists per
// run, shared behind a reader-writer lock; its users copy it whole with settings_clone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvid/settings/app_sections.h"
#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/chart.h"
#include "korvid/settings/clock.h"
#include "korvid/settings/connections.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/heatmap.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/settings/record.h"
#include "korvid/settings/tape.h"
#include "korvid/settings/theme.h"
#include "korvid/settings/timer.h"
#include "korvid/settings/trading.h"
#include "korvid/settings/workspace.h"
#include "korvid/util/result.h"

namespace korvid::settings {

struct TomlTable;

// Every member is always present but main_window; the defaults are settings_default().
struct Settings {
  ThemeSettings theme;
  DomSettings dom;
  TapeSettings tape;
  ChartSettings chart;
  HeatmapSettings heatmap;
  BubbleDomSettings bubble_dom;
  ToolbarSettings toolbar;
  InterfaceSettings interface;
  ConnectionsSettings connection;
  DataSettings data;
  LayoutSettings layout;
  RendererSettings renderer;
  ScreenerSettings screener;
  WorkspaceLayoutSettings workspace;
  std::optional<MainWindowGeometry> main_window;  // absent until the window layer records it
  ClockSettings clock;
  TimerSettings timer;
  HotkeysSettings hotkeys;
  TradingSettings trading;
  bool first_run_done = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};
const RecordDesc<Settings>& record_desc(const Settings*);

// What one settings file carries: an absent member is a section the file does not hold.
// Written in this order, present members only.
struct SettingsFile {
  std::optional<bool> first_run_done;
  std::optional<ThemeSettings> theme;
  std::optional<DomSettings> dom;
  std::optional<TapeSettings> tape;
  std::optional<ChartSettings> chart;
  std::optional<HeatmapSettings> heatmap;
  std::optional<BubbleDomSettings> bubble_dom;
  std::optional<ToolbarSettings> toolbar;
  std::optional<InterfaceSettings> interface;
  std::optional<ConnectionsSettings> connection;
  std::optional<DataSettings> data;
  std::optional<LayoutSettings> layout;
  std::optional<RendererSettings> renderer;
  std::optional<ScreenerSettings> screener;
  std::optional<WorkspaceLayoutSettings> workspace;
  std::optional<MainWindowGeometry> main_window;
  std::optional<ClockSettings> clock;
  std::optional<TimerSettings> timer;
  std::optional<HotkeysSettings> hotkeys;
  std::optional<TradingSettings> trading;
  friend bool operator==(const SettingsFile&, const SettingsFile&) = default;
};
const RecordDesc<SettingsFile>& record_desc(const SettingsFile*);

Settings settings_default();
// An independent copy: every section, list, map and text duplicated; nothing checked.
inline Settings settings_clone(const Settings& s) { return s; }

// The root table of a parsed settings file -> the sections it holds (none filled in).
Result<SettingsFile> deserialize_settings(const TomlTable& root);
// The root table of the legacy single file -> a whole Settings: missing sections take their
// defaults, a missing first_run_done reads as true, a missing main_window stays absent.
Result<Settings> deserialize_settings_ui_toml(const TomlTable& root);
// The present sections as one document, in file order. Exchange keys are written empty.
Result<TomlTable> serialize_settings(const SettingsFile& file);

// Text in, record out (parse errors and record errors alike).
Result<SettingsFile> parse_settings_file(std::string_view text);
Result<Settings> parse_settings_ui_toml(std::string_view text);
// The TOML text of the present sections (without the two-line file header).
Result<std::string> settings_file_text(const SettingsFile& file);

// All twenty sections present.
SettingsFile settings_file_from(const Settings& s);
// Every section the file holds replaces that section of `s`.
void settings_merge(Settings& s, const SettingsFile& file);

}  // namespace korvid::settings
