#include "korvid/settings/settings.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<Settings>& record_desc(const Settings*) {
  using R = Settings;
  static const RecordDesc<R> d = RecordDesc<R>("Settings",
                                               {
                                                   field("theme", &R::theme),
                                                   field("dom", &R::dom),
                                                   field("tape", &R::tape),
                                                   field("chart", &R::chart),
                                                   field("heatmap", &R::heatmap),
                                                   field("bubble_dom", &R::bubble_dom),
                                                   field("toolbar", &R::toolbar),
                                                   field("interface", &R::interface),
                                                   field("connection", &R::connection),
                                                   field("data", &R::data),
                                                   field("layout", &R::layout),
                                                   field("renderer", &R::renderer),
                                                   field("screener", &R::screener),
                                                   field("workspace", &R::workspace),
                                                   field("main_window", &R::main_window),
                                                   field("clock", &R::clock),
                                                   field("timer", &R::timer),
                                                   field("hotkeys", &R::hotkeys),
                                                   field("trading", &R::trading),
                                                   field("first_run_done", &R::first_run_done),
                                               })
                                     .no_positional();
  return d;
}

const RecordDesc<SettingsFile>& record_desc(const SettingsFile*) {
  using R = SettingsFile;
  static const RecordDesc<R> d = RecordDesc<R>("SettingsFile",
                                               {
                                                   field("first_run_done", &R::first_run_done),
                                                   field("theme", &R::theme),
                                                   field("dom", &R::dom),
                                                   field("tape", &R::tape),
                                                   field("chart", &R::chart),
                                                   field("heatmap", &R::heatmap),
                                                   field("bubble_dom", &R::bubble_dom),
                                                   field("toolbar", &R::toolbar),
                                                   field("interface", &R::interface),
                                                   field("connection", &R::connection),
                                                   field("data", &R::data),
                                                   field("layout", &R::layout),
                                                   field("renderer", &R::renderer),
                                                   field("screener", &R::screener),
                                                   field("workspace", &R::workspace),
                                                   field("main_window", &R::main_window),
                                                   field("clock", &R::clock),
                                                   field("timer", &R::timer),
                                                   field("hotkeys", &R::hotkeys),
                                                   field("trading", &R::trading),
                                               })
                                     .no_positional();
  return d;
}

// Every section's member initializers are its factory defaults; the hotkey bindings are the
// one section whose default is not its empty record.
Settings settings_default() {
  Settings s;
  s.hotkeys = hotkeys_settings_default();
  return s;
}

Result<SettingsFile> deserialize_settings(const TomlTable& root) {
  KeyPath p;
  SettingsFile f;
  if (Status st = read_record(record_desc(static_cast<const SettingsFile*>(nullptr)), TomlValue(root), f, p); !st.ok())
    return st.error();
  return f;
}

SettingsFile settings_file_from(const Settings& s) {
  SettingsFile f;
  f.first_run_done = s.first_run_done;
  f.theme = s.theme;
  f.dom = s.dom;
  f.tape = s.tape;
  f.chart = s.chart;
  f.heatmap = s.heatmap;
  f.bubble_dom = s.bubble_dom;
  f.toolbar = s.toolbar;
  f.interface = s.interface;
  f.connection = s.connection;
  f.data = s.data;
  f.layout = s.layout;
  f.renderer = s.renderer;
  f.screener = s.screener;
  f.workspace = s.workspace;
  f.main_window = s.main_window;
  f.clock = s.clock;
  f.timer = s.timer;
  f.hotkeys = s.hotkeys;
  f.trading = s.trading;
  return f;
}

void settings_merge(Settings& s, const SettingsFile& f) {
  if (f.first_run_done) s.first_run_done = *f.first_run_done;
  if (f.theme) s.theme = *f.theme;
  if (f.dom) s.dom = *f.dom;
  if (f.tape) s.tape = *f.tape;
  if (f.chart) s.chart = *f.chart;
  if (f.heatmap) s.heatmap = *f.heatmap;
  if (f.bubble_dom) s.bubble_dom = *f.bubble_dom;
  if (f.toolbar) s.toolbar = *f.toolbar;
  if (f.interface) s.interface = *f.interface;
  if (f.connection) s.connection = *f.connection;
  if (f.data) s.data = *f.data;
  if (f.layout) s.layout = *f.layout;
  if (f.renderer) s.renderer = *f.renderer;
  if (f.screener) s.screener = *f.screener;
  if (f.workspace) s.workspace = *f.workspace;
  if (f.main_window) s.main_window = *f.main_window;
  if (f.clock) s.clock = *f.clock;
  if (f.timer) s.timer = *f.timer;
  if (f.hotkeys) s.hotkeys = *f.hotkeys;
  if (f.trading) s.trading = *f.trading;
}

Result<Settings> deserialize_settings_ui_toml(const TomlTable& root) {
  Result<SettingsFile> f = deserialize_settings(root);
  if (!f.ok()) return f.error();
  Settings s = settings_default();
  // The legacy file predates the first-run tour: without the key the tour counts as done.
  s.first_run_done = true;
  settings_merge(s, *f);
  return s;
}

Result<TomlTable> serialize_settings(const SettingsFile& file) {
  KeyPath p;
  return write_record(record_desc(static_cast<const SettingsFile*>(nullptr)), file, p);
}

Result<SettingsFile> parse_settings_file(std::string_view text) {
  Result<TomlTable> t = toml_parse(text);
  if (!t.ok()) return t.error();
  return deserialize_settings(*t);
}

Result<Settings> parse_settings_ui_toml(std::string_view text) {
  Result<TomlTable> t = toml_parse(text);
  if (!t.ok()) return t.error();
  return deserialize_settings_ui_toml(*t);
}

Result<std::string> settings_file_text(const SettingsFile& file) {
  Result<TomlTable> t = serialize_settings(file);
  if (!t.ok()) return t.error();
  return toml_render(*t);
}

}  // namespace korvid::settings
