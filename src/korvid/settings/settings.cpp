/*
 * Describes the whole settings file as one record and moves it between TOML text, SettingsFile and
 * Settings. Reading goes from text to a TomlTable to a SettingsFile, and writing runs the same
 * steps backwards through the same descriptor. Only the legacy reader goes on to a whole Settings,
 * by merging what it read over the defaults. Each step hands on the first error it meets.
 */
#include "korvid/settings/settings.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<SettingsFile>& record_desc(const SettingsFile*) {
  using R = SettingsFile;
  // Filled by the same section walk that settings_merge uses, so a section added there is read,
  // written and merged without a change here. The pointer parameter only selects the overload,
  // which is why callers pass null.
  static const RecordDesc<R> d = [] {
    RecordDesc<R> r("SettingsFile", {});
    for_each_settings_section([&](std::string_view key, auto, auto file_member) { r.fields.push_back(FieldDesc<R>(field(key, file_member))); });
    r.no_positional();
    return r;
  }();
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

void settings_merge(Settings& s, const SettingsFile& f) {
  for_each_settings_section([&](std::string_view, auto member, auto file_member) {
    // The test asks whether the section is present, not what it holds: a stored first_run_done =
    // false still overwrites true. An absent section cannot clear anything, so a main_window
    // already in s stays.
    if (f.*file_member) s.*member = *(f.*file_member);
  });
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
