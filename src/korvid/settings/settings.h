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

// Every section once, in the file's order: f(key, member of Settings, member of SettingsFile).
template <class F>
void for_each_settings_section(F&& f) {
  f("first_run_done", &Settings::first_run_done, &SettingsFile::first_run_done);
  f("theme", &Settings::theme, &SettingsFile::theme);
  f("dom", &Settings::dom, &SettingsFile::dom);
  f("tape", &Settings::tape, &SettingsFile::tape);
  f("chart", &Settings::chart, &SettingsFile::chart);
  f("heatmap", &Settings::heatmap, &SettingsFile::heatmap);
  f("bubble_dom", &Settings::bubble_dom, &SettingsFile::bubble_dom);
  f("toolbar", &Settings::toolbar, &SettingsFile::toolbar);
  f("interface", &Settings::interface, &SettingsFile::interface);
  f("connection", &Settings::connection, &SettingsFile::connection);
  f("data", &Settings::data, &SettingsFile::data);
  f("layout", &Settings::layout, &SettingsFile::layout);
  f("renderer", &Settings::renderer, &SettingsFile::renderer);
  f("screener", &Settings::screener, &SettingsFile::screener);
  f("workspace", &Settings::workspace, &SettingsFile::workspace);
  f("main_window", &Settings::main_window, &SettingsFile::main_window);
  f("clock", &Settings::clock, &SettingsFile::clock);
  f("timer", &Settings::timer, &SettingsFile::timer);
  f("hotkeys", &Settings::hotkeys, &SettingsFile::hotkeys);
  f("trading", &Settings::trading, &SettingsFile::trading);
}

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

// Every section the file holds replaces that section of `s`.
void settings_merge(Settings& s, const SettingsFile& file);

}  // namespace korvid::settings
